#pragma once
#include <cstdint>
#include <string_view>

// Integers read from bytes; callers check the bounds first.
namespace ByteOrder {

inline uint32_t U8(std::string_view b, size_t at)
{
    return uint8_t(b[at]);
}

inline uint32_t Le16(std::string_view b, size_t at)
{
    return U8(b, at) | U8(b, at + 1) << 8;
}

inline uint32_t Le32(std::string_view b, size_t at)
{
    return Le16(b, at) | Le16(b, at + 2) << 16;
}

inline uint32_t Be16(std::string_view b, size_t at)
{
    return U8(b, at) << 8 | U8(b, at + 1);
}

inline uint32_t Be24(std::string_view b, size_t at)
{
    return U8(b, at) << 16 | Be16(b, at + 1);
}

inline uint32_t Be32(std::string_view b, size_t at)
{
    return Be16(b, at) << 16 | Be16(b, at + 2);
}

// True when b holds count bytes from at on.
inline bool Has(std::string_view b, uint64_t at, uint64_t count)
{
    return at <= b.size() && count <= b.size() - at;
}

}  // namespace ByteOrder
