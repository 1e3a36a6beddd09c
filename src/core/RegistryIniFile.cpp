// TRegIniFile: sections and idents over the keys of one block.
#include "core/Registry.h"
#include "core/Text.h"

#include "core/Errors.h"

#include <limits>

namespace {

const char kRoot[] = "HKEY_CURRENT_USER";

// Takes no sign and needs at least one digit from position from on.
bool ReadHex(const std::string& text, size_t from, int64_t& value)
{
    if (from >= text.size())
        return false;
    value = 0;
    for (size_t i = from; i < text.size(); ++i) {
        const int digit = HexDigitValue(text[i]);
        if (digit < 0)
            return false;
        value = value * 16 + digit;
        // Checked after each digit, so a long text cannot overflow the 64-bit sum. "$7FFFFFFF"
        // passes, while "$80000000" fails at its last digit rather than turning negative.
        if (value > std::numeric_limits<int32_t>::max())
            return false;
    }
    return true;
}

bool ReadDecimal(const std::string& text, int64_t& value)
{
    size_t pos = 0;
    bool negative = false;
    if (pos < text.size() && (text[pos] == '+' || text[pos] == '-')) {
        negative = text[pos] == '-';
        ++pos;
    }
    // A sign alone, like an empty text, is not a number.
    if (pos >= text.size())
        return false;
    // The negative range reaches one further: "-2147483648" is accepted, "2147483648" is not.
    const int64_t limit = int64_t(std::numeric_limits<int32_t>::max()) + (negative ? 1 : 0);
    value = 0;
    for (; pos < text.size(); ++pos) {
        if (text[pos] < '0' || text[pos] > '9')
            return false;
        value = value * 10 + (text[pos] - '0');
        if (value > limit)
            return false;
    }
    if (negative)
        value = -value;
    return true;
}

// A string value is read up to its first NUL, as the system hands it to a program.
std::string StringData(const RegValue& value)
{
    const size_t nul = value.data.find('\0');
    return nul == std::string::npos ? value.data : value.data.substr(0, nul);
}

}  // namespace

bool StrToIntStrict(const std::string& text, int32_t& value)
{
    int64_t number = 0;
    bool ok = false;
    // A bare "0x" goes on to ReadDecimal, which refuses it at the "x".
    if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X'))
        ok = ReadHex(text, 2, number);
    else if (!text.empty() && text[0] == '$')
        ok = ReadHex(text, 1, number);
    else
        ok = ReadDecimal(text, number);
    // On failure value is left alone, so a caller may preset it.
    if (ok)
        value = int32_t(number);
    return ok;
}

// The block is built before the body runs, so the store is already locked and loaded when the key
// is created. Errors from loading, or from a key name that CreateKey refuses, leave the
// constructor as exceptions.
TRegIniFile::TRegIniFile(Registry& registry, const std::string& key) : block_(registry), key_(key)
{
    // Opening the key creates it, as the system's registry does; it reaches the disk
    // only with UpdateFile.
    block_.Data().CreateKey(KeyPath(""));
}

// Destroying the block releases the lock without a commit: changes since the last UpdateFile are
// lost.
TRegIniFile::~TRegIniFile() = default;

// With key "Soft\App" and section "Main" this gives "HKEY_CURRENT_USER\Soft\App\Main". An empty
// section stands for the key itself.
std::string TRegIniFile::KeyPath(const std::string& section) const
{
    std::string path = kRoot;
    if (!key_.empty())
        path += '\\' + key_;
    if (!section.empty())
        path += '\\' + section;
    return path;
}

std::string TRegIniFile::ReadString(const std::string& section, const std::string& ident,
                                    const std::string& def)
{
    const RegKey* key = block_.Data().FindKey(KeyPath(section));
    const RegValue* value = key ? key->Find(ident) : nullptr;
    // A missing key and a missing value both give def; a value that exists but is empty gives the
    // empty string.
    if (!value)
        return def;
    if (value->type != RegType::String && value->type != RegType::ExpandString)
        throw EQuinletError("Invalid data type for '" + ident + "'");
    return StringData(*value);
}

int32_t TRegIniFile::ReadInteger(const std::string& section, const std::string& ident, int32_t def)
{
    const RegKey* key = block_.Data().FindKey(KeyPath(section));
    // Tested before ReadString, so that its default never counts here. What remains is a value
    // that exists: def for text that is no number, an exception for a value that is not a string.
    if (!key || !key->Find(ident))
        return def;
    int32_t value = def;
    if (!StrToIntStrict(ReadString(section, ident, ""), value))
        return def;
    return value;
}

bool TRegIniFile::ReadBool(const std::string& section, const std::string& ident, bool def)
{
    // Numbers other than 0 are true, so "2" is true; "yes" is no number and gives def.
    return ReadInteger(section, ident, def ? 1 : 0) != 0;
}

void TRegIniFile::WriteString(const std::string& section, const std::string& ident,
                              const std::string& s)
{
    // Creates the section on its first write. A value of another type under the same name becomes
    // a string.
    block_.Data().CreateKey(KeyPath(section)).Set(ident, RegValue{RegType::String, s, 0});
}

void TRegIniFile::WriteInteger(const std::string& section, const std::string& ident, int32_t n)
{
    // Stored as decimal text, since ReadInteger takes its number from a string value and would
    // throw on a DWord.
    WriteString(section, ident, std::to_string(n));
}

void TRegIniFile::WriteBool(const std::string& section, const std::string& ident, bool b)
{
    WriteString(section, ident, b ? "1" : "0");
}

void TRegIniFile::ReadSectionValues(const std::string& section, StringList& lines)
{
    ReadSection(section, [&](const std::string& name, std::string text) {
        lines.push_back(name + '=' + text);
    });
}

void TRegIniFile::ReadSectionTexts(const std::string& section, StringList& texts)
{
    ReadSection(section, [&](const std::string&, std::string text) {
        texts.push_back(std::move(text));
    });
}

void TRegIniFile::ReadSection(const std::string& section,
                              const std::function<void(const std::string&, std::string)>& add)
{
    const RegKey* key = block_.Data().FindKey(KeyPath(section));
    if (!key)
        return;
    for (const auto& [name, value] : key->values) {
        // Values are handed on one by one, so a wrong type halfway throws after the earlier ones
        // have reached the caller's list.
        if (value.type != RegType::String && value.type != RegType::ExpandString)
            throw EQuinletError("Invalid data type for '" + name + "'");
        std::string text = StringData(value);
        // The callback must not write to this section: adding a value could move the vector being
        // walked.
        if (!text.empty())
            add(name, std::move(text));
    }
}

void TRegIniFile::EraseSection(const std::string& section)
{
    // Takes the subkeys along. An empty section deletes the ini file's own key; a later write
    // creates it again.
    block_.Data().DeleteTree(KeyPath(section));
}

void TRegIniFile::UpdateFile()
{
    // The lock is kept after the commit, so further changes and another UpdateFile may follow.
    block_.Commit();
}
