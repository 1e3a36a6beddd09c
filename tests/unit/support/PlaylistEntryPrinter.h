#pragma once
#include "core/PlaylistFile.h"

#include <ostream>

// Shows an entry in a failed expectation as its two byte strings, escapes for anything odd.
inline void PrintTo(const PlaylistEntry& entry, std::ostream* out)
{
    const auto put = [out](const std::string& text) {
        *out << '"';
        for (const unsigned char c : text) {
            if (c >= 0x20 && c < 0x7F && c != '"' && c != '\\') {
                *out << char(c);
            } else {
                static const char digits[] = "0123456789ABCDEF";
                *out << "\\x" << digits[c >> 4] << digits[c & 15];
            }
        }
        *out << '"';
    };
    *out << '{';
    put(entry.path);
    *out << ", ";
    put(entry.caption);
    *out << '}';
}
