// The REGEDIT4 text form of the store.
//
// Strings are quoted; besides REGEDIT4's own \\ and \" the control bytes are escaped
// (\b, \t, \n, \r, \xHH) so that a value survives the trip through a line-based file
// byte for byte. Other bytes, also those from 0x80 up, are written as they are.
#include "core/Registry.h"
#include "core/Text.h"

#include "core/Errors.h"

#include <string_view>

namespace {

const char kHexDigits[] = "0123456789abcdef";
// Serialize writes this line and Parse requires it, in exactly this spelling.
const std::string_view kHeader = "REGEDIT4";
// regedit wraps hex lists before this column.
const size_t kHexLineWidth = 77;

void AppendHexByte(std::string& out, unsigned char byte)
{
    out += kHexDigits[byte >> 4];
    out += kHexDigits[byte & 0x0f];
}

// Takes an unsigned char, because bytes from 0x80 up would be negative in a signed char and count
// as control bytes.
bool NeedsEscape(unsigned char byte)
{
    return byte < 0x20 || byte == 0x7f || byte == '\\' || byte == '"';
}

void AppendQuoted(std::string& out, const std::string& text)
{
    out += '"';
    size_t pos = 0;
    while (pos < text.size()) {
        size_t run = pos;
        while (run < text.size() && !NeedsEscape(static_cast<unsigned char>(text[run])))
            ++run;
        // Copies the stretch that needs no escaping in one go; the byte at run is then escaped on
        // its own.
        out.append(text, pos, run - pos);
        if (run == text.size())
            break;
        const char c = text[run];
        switch (c) {
        case '\\': out += "\\\\"; break;
        case '"': out += "\\\""; break;
        case '\b': out += "\\b"; break;
        case '\t': out += "\\t"; break;
        case '\n': out += "\\n"; break;
        case '\r': out += "\\r"; break;
        default:
            // Two digits are written even for small bytes, as ParseQuoted reads exactly two. Byte
            // 1 followed by the letter "f" becomes \x01f and is read back as the same two bytes.
            out += "\\x";
            AppendHexByte(out, static_cast<unsigned char>(c));
        }
        pos = run + 1;
    }
    out += '"';
}

// "01,02,..." with ",\" line continuations where the line grows too long.
void AppendHexList(std::string& out, std::string_view bytes, size_t lineStart)
{
    for (size_t i = 0; i < bytes.size(); ++i) {
        if (i > 0) {
            // The 3 is a comma and two digits. On a continuation line, 25 bytes take 2 blanks, 50
            // digits and 24 commas, which is 76 characters; a 26th would make 79, so the line
            // breaks first. The first line holds fewer, since its name and type prefix count too.
            if (out.size() - lineStart + 3 > kHexLineWidth) {
                out += ",\\\n  ";
                // The new line starts at its two blanks, which are already in out.
                lineStart = out.size() - 2;
            } else {
                out += ',';
            }
        }
        AppendHexByte(out, static_cast<unsigned char>(bytes[i]));
    }
}

bool IsBlank(char c)
{
    // CR counts as a blank, so files with CR LF line ends read the same: LineReader cuts at LF and
    // Trimmed drops the CR.
    return c == ' ' || c == '\t' || c == '\r';
}

std::string_view Trimmed(std::string_view text)
{
    while (!text.empty() && IsBlank(text.front()))
        text.remove_prefix(1);
    while (!text.empty() && IsBlank(text.back()))
        text.remove_suffix(1);
    return text;
}

// Only text is lowered, so prefix must be given in lower case.
bool StartsWithNoCase(std::string_view text, std::string_view prefix)
{
    if (text.size() < prefix.size())
        return false;
    for (size_t i = 0; i < prefix.size(); ++i) {
        char c = text[i];
        if (c >= 'A' && c <= 'Z')
            c = char(c - 'A' + 'a');
        if (c != prefix[i])
            return false;
    }
    return true;
}

// Hands out views into the text it was given, which must outlive them. One reader is shared by
// Parse and ParseData, so lines taken for a continued hex list are not seen again by Parse.
class LineReader {
public:
    explicit LineReader(std::string_view text) : text_(text) {}

    bool Next(std::string_view& line)
    {
        // A line end at the very end of the text starts no further line. After a last line without
        // LF, pos_ is one past the size, hence >= and not ==.
        if (pos_ >= text_.size())
            return false;
        size_t stop = text_.find('\n', pos_);
        if (stop == std::string_view::npos)
            stop = text_.size();
        line = text_.substr(pos_, stop - pos_);
        pos_ = stop + 1;
        return true;
    }

private:
    std::string_view text_;
    size_t pos_ = 0;
};

// Reads a quoted string starting at text[pos] == '"'; pos ends after the closing quote.
bool ParseQuoted(std::string_view text, size_t& pos, std::string& out)
{
    if (pos >= text.size() || text[pos] != '"')
        return false;
    ++pos;
    out.clear();
    while (pos < text.size()) {
        size_t run = pos;
        while (run < text.size() && text[run] != '"' && text[run] != '\\')
            ++run;
        // The text ran out before a closing quote. Strings cannot go on over lines, since line
        // breaks are written as escapes.
        if (run == text.size())
            return false;
        out.append(text.substr(pos, run - pos));
        pos = run + 1;
        if (text[run] == '"')
            return true;
        if (pos >= text.size())
            return false;
        const char escape = text[pos++];
        switch (escape) {
        case '\\': out += '\\'; break;
        case '"': out += '"'; break;
        case 'b': out += '\b'; break;
        case 't': out += '\t'; break;
        case 'n': out += '\n'; break;
        case 'r': out += '\r'; break;
        // Accepted on reading only; AppendQuoted writes a NUL as \x00.
        case '0': out += '\0'; break;
        case 'x': {
            if (pos + 2 > text.size())
                return false;
            const int high = HexDigitValue(text[pos]);
            const int low = HexDigitValue(text[pos + 1]);
            if (high < 0 || low < 0)
                return false;
            // For \x41 this is 4 * 16 + 1 = 65, the letter "A".
            out += char(high * 16 + low);
            pos += 2;
            break;
        }
        default:
            // An unknown escape is refused rather than kept as text, and Parse then fails for the
            // whole file.
            return false;
        }
    }
    return false;
}

bool ParseHexList(std::string_view text, std::string& out)
{
    out.clear();
    text = Trimmed(text);
    // An empty list is valid: it is how binary data of no bytes is written.
    if (text.empty())
        return true;
    size_t pos = 0;
    for (;;) {
        while (pos < text.size() && IsBlank(text[pos]))
            ++pos;
        int value = 0;
        size_t digits = 0;
        // Stops after a third digit, which is enough to refuse the item below. One digit is
        // accepted, so "5,0a" gives the bytes 5 and 10.
        while (pos < text.size() && digits < 3 && HexDigitValue(text[pos]) >= 0) {
            value = value * 16 + HexDigitValue(text[pos]);
            ++pos;
            ++digits;
        }
        // No digits also covers a comma at the end of the list or two in a row.
        if (digits == 0 || digits > 2)
            return false;
        out += char(value);
        while (pos < text.size() && IsBlank(text[pos]))
            ++pos;
        if (pos == text.size())
            return true;
        if (text[pos] != ',')
            return false;
        ++pos;
    }
}

// The data of a value line, after the "=". Hex lists may go on over "\"-ended lines.
bool ParseData(std::string_view data, LineReader& lines, RegValue& value)
{
    if (!data.empty() && data.front() == '"') {
        size_t pos = 0;
        value.type = RegType::String;
        // Nothing but blanks may follow the closing quote.
        return ParseQuoted(data, pos, value.data) && Trimmed(data.substr(pos)).empty();
    }
    if (StartsWithNoCase(data, "dword:")) {
        const std::string_view digits = Trimmed(data.substr(6));
        // Eight hex digits fill 32 bits exactly, so number cannot overflow. Fewer are accepted:
        // "dword:1f" gives 31.
        if (digits.empty() || digits.size() > 8)
            return false;
        uint32_t number = 0;
        for (const char c : digits) {
            const int digit = HexDigitValue(c);
            if (digit < 0)
                return false;
            number = number * 16 + uint32_t(digit);
        }
        value.type = RegType::DWord;
        value.dword = number;
        return true;
    }
    size_t prefix = 0;
    if (StartsWithNoCase(data, "hex:")) {
        value.type = RegType::Binary;
        prefix = 4;
    } else if (StartsWithNoCase(data, "hex(2):")) {
        value.type = RegType::ExpandString;
        prefix = 7;
    } else if (StartsWithNoCase(data, "hex(1):")) {
        value.type = RegType::String;
        prefix = 7;
    } else {
        return false;
    }
    // A copy, because a list spread over several lines is not one stretch of the text.
    std::string list(Trimmed(data.substr(prefix)));
    while (!list.empty() && list.back() == '\\') {
        list.pop_back();
        std::string_view next;
        if (!lines.Next(next))
            return false;
        // The backslash is gone and the indent is trimmed, so "01,\" and "  02" join to "01,02".
        // If this line ends in a backslash too, the loop goes on; a backslash on the file's last
        // line fails above.
        list += Trimmed(next);
    }
    if (!ParseHexList(list, value.data))
        return false;
    // String data is stored with its terminating NUL; a reader takes it with or without.
    if (value.type != RegType::Binary && !value.data.empty() && value.data.back() == '\0')
        value.data.pop_back();
    return true;
}

bool ParseValueLine(std::string_view line, LineReader& lines, std::string& name, RegValue& value)
{
    size_t pos = 0;
    // The line must not be empty here, which Parse ensures. "@" is the value with the empty name;
    // name is cleared because Parse reuses it from line to line.
    if (line.front() == '@') {
        name.clear();
        pos = 1;
    } else if (!ParseQuoted(line, pos, name)) {
        return false;
    }
    while (pos < line.size() && IsBlank(line[pos]))
        ++pos;
    if (pos >= line.size() || line[pos] != '=')
        return false;
    ++pos;
    while (pos < line.size() && IsBlank(line[pos]))
        ++pos;
    return ParseData(line.substr(pos), lines, value);
}

}  // namespace

std::string RegistryData::Serialize() const
{
    // Only a reservation to save regrowing the string; a wrong estimate changes nothing in the
    // result.
    size_t estimate = 16;
    for (const auto& [path, key] : keys_) {
        estimate += path.size() + 4;
        for (const auto& [name, value] : key.values)
            estimate += name.size() + value.data.size() * 3 / 2 + 24;
    }
    std::string out;
    out.reserve(estimate);
    out += kHeader;
    out += '\n';
    for (const auto& [path, key] : keys_) {
        out += "\n[";
        out += path;
        out += "]\n";
        for (const auto& [name, value] : key.values) {
            // Taken before the name is written, so that the name counts towards the width of a hex
            // line.
            const size_t lineStart = out.size();
            if (name.empty())
                out += '@';
            else
                AppendQuoted(out, name);
            out += '=';
            switch (value.type) {
            case RegType::String:
                AppendQuoted(out, value.data);
                break;
            case RegType::ExpandString:
                out += "hex(2):";
                // One NUL is added here and ParseData removes one, so data that itself ends in a
                // NUL comes back whole. "ab" is written as hex(2):61,62,00.
                AppendHexList(out, value.data + '\0', lineStart);
                break;
            case RegType::DWord:
                out += "dword:";
                // From the highest digit down, always eight: 31 becomes "0000001f".
                for (int shift = 28; shift >= 0; shift -= 4)
                    out += kHexDigits[(value.dword >> shift) & 0x0f];
                break;
            case RegType::Binary:
                out += "hex:";
                AppendHexList(out, value.data, lineStart);
                break;
            }
            out += '\n';
        }
    }
    out += '\n';
    return out;
}

bool RegistryData::Parse(const std::string& text)
{
    LineReader lines(text);
    std::string_view line;
    if (!lines.Next(line))
        return false;
    if (line.substr(0, 3) == "\xEF\xBB\xBF")
        line.remove_prefix(3);
    if (Trimmed(line) != kHeader)
        return false;

    // Everything is read into a separate object and moved over at the end, so a failure at some
    // later line leaves this one unchanged.
    RegistryData parsed;
    // The section being filled. It stays valid while CreateKey adds more keys, as they are nodes
    // of a list.
    RegKey* key = nullptr;
    std::string name;
    try {
        while (lines.Next(line)) {
            line = Trimmed(line);
            // Lines starting with ";" are skipped and not remembered, so the next Serialize writes
            // the file without them.
            if (line.empty() || line.front() == ';')
                continue;
            if (line.front() == '[') {
                if (line.size() < 3 || line.back() != ']')
                    return false;
                // A section that appears twice goes on filling the same key. A name CreateKey
                // refuses throws, which the handler below turns into false.
                key = &parsed.CreateKey(std::string(line.substr(1, line.size() - 2)));
                continue;
            }
            RegValue value;
            // A value before the first section has no key to go to and makes the text invalid.
            if (!key || !ParseValueLine(line, lines, name, value))
                return false;
            // Of two lines with the same name the later data wins, in the place of the first.
            key->Set(name, std::move(value));
        }
    } catch (const EQuinletError&) {
        return false;
    }
    *this = std::move(parsed);
    return true;
}
