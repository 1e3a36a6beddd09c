/*
 * Gives GoogleTest a readable text for MediaTags, which it finds through the argument's type when
 * an expectation fails.
 */
#pragma once
#include "core/MediaTags.h"

#include <ostream>

// Shows tags in a failed expectation as their texts, escapes for anything odd.
inline void PrintTo(const MediaTags& tags, std::ostream* out)
{
    const auto put = [out](const std::string& text) {
        *out << '"';
        // Unsigned, so that bytes from 0x80 up give valid digit indexes: 0xE9 prints as \xE9, and
        // a quote as \x22.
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
    *out << "{title ";
    put(tags.title);
    *out << ", artist ";
    put(tags.artist);
    *out << ", album ";
    put(tags.album);
    *out << ", track " << tags.track << '}';
}
