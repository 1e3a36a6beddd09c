#pragma once
// The arithmetic of lengths read from headers, shared by the readers.
#include <cstdint>
#include <limits>
#include <optional>
#include <string_view>

namespace MediaHeaders {

// The player counts time in 32-bit milliseconds (about 24.8 days): a header that claims
// more describes no file anyone plays, so its length is unknown.
constexpr int64_t kMaxLengthMs = std::numeric_limits<int32_t>::max();

// count * per / divisor milliseconds, worked out without overflow; nullopt for a divisor
// of 0 or a length past kMaxLengthMs.
inline std::optional<int64_t> ScaledMs(uint64_t count, uint64_t per, uint64_t divisor)
{
    __extension__ using Wide = unsigned __int128;
    if (divisor == 0)
        return std::nullopt;
    const Wide ms = Wide(count) * per / divisor;
    if (ms > Wide(kMaxLengthMs))
        return std::nullopt;
    return int64_t(ms);
}

// The size of the ID3v2 tag that starts at at, its header and any footer with it; 0 when
// none starts there.
uint64_t Id3v2SizeAt(std::string_view bytes, uint64_t at);

}  // namespace MediaHeaders
