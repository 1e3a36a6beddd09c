#pragma once
#include <string>
#include <string_view>
#include <vector>

// Text helpers shared by the readers of other programs' playlist formats. They work on bytes:
// nothing is decoded here.

// The text without a leading UTF-8 byte order mark.
std::string_view WithoutBom(std::string_view text);

// Splits text into lines at CR LF, a lone CR or a lone LF; a last line without a line end
// still counts. NUL bytes are kept: each reader decides what a line holding one means.
std::vector<std::string_view> ListLines(std::string_view text);

// The text without leading and trailing blanks (space, tab, vertical tab, form feed).
std::string_view TrimBlanks(std::string_view text);

// ASCII case-insensitive comparisons; other bytes must match exactly.
bool EqualsNoCase(std::string_view a, std::string_view b);
bool StartsWithNoCase(std::string_view text, std::string_view prefix);

// The same rule the program uses to show bytes: valid UTF-8 is shown as UTF-8, anything
// else as Latin-1.
bool IsValidUtf8(std::string_view bytes);
std::string Latin1ToUtf8(std::string_view bytes);
