#pragma once
#include <QString>
#include <string>
#include <vector>

// Text is kept as bytes end to end; it becomes a QString only to be shown.
using StringList = std::vector<std::string>;

// UTF-8 where the bytes are valid UTF-8, Latin-1 otherwise. (Not named Display: X11's
// Display typedef is in scope wherever QGuiApplication is included.)
QString DisplayText(const std::string& bytes);
// What the user typed, as bytes (UTF-8).
std::string Bytes(const QString& text);

// Splits text into lines: CR LF, a lone CR or a lone LF ends a line, a NUL byte ends the
// text, and a last line without a line end still counts.
StringList SplitLines(const std::string& bytes);

// The value of one hexadecimal digit, or -1.
int HexDigitValue(char c);
