#pragma once
#include "core/Text.h"

#include <cstdint>
#include <functional>
#include <list>
#include <map>
#include <memory>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

// A per-user store of keys and typed values, kept as a REGEDIT4 text file.
enum class RegType { String, ExpandString, DWord, Binary };

struct RegValue {
    RegType type = RegType::String;
    std::string data;     // String/ExpandString: the bytes; Binary: raw bytes
    uint32_t dword = 0;   // DWord only
};

// One key: its values in the order they were first written. Names compare without
// regard to ASCII case and keep the spelling of their first write.
struct RegKey {
    std::vector<std::pair<std::string, RegValue>> values;
    const RegValue* Find(const std::string& name) const;
    void Set(const std::string& name, RegValue value);

private:
    // Name -> position in values, so that large keys stay fast. It is rebuilt when
    // values has been changed other than through Set.
    struct NameHash {
        size_t operator()(const std::string& name) const;
    };
    struct NameEqual {
        bool operator()(const std::string& a, const std::string& b) const;
    };
    size_t IndexOf(const std::string& name) const;
    void Reindex() const;
    mutable std::unordered_map<std::string, size_t, NameHash, NameEqual> index_;
    mutable size_t indexed_ = 0;
};

// The whole content of a store file. Key paths are full paths such as
// "HKEY_CURRENT_USER\Software\Velmorin Soft\Quinlet\Settings"; keys keep the order
// in which they were created. Compared without regard to case, so that a hand-edited store
// with other capitals still finds its keys.
class RegistryData {
public:
    // The store's own limits: a longer name part or a deeper key is refused.
    static constexpr size_t MaxKeyNameLength = 255;
    static constexpr size_t MaxKeyDepth = 512;  // levels below the root

    RegistryData() = default;
    RegistryData(const RegistryData& other);
    RegistryData& operator=(const RegistryData& other);
    RegistryData(RegistryData&&) = default;
    RegistryData& operator=(RegistryData&&) = default;

    RegKey* FindKey(const std::string& path);
    const RegKey* FindKey(const std::string& path) const;
    RegKey& CreateKey(const std::string& path);
    // Deletes the key and every key below it; a missing key is no error.
    void DeleteTree(const std::string& path);
    std::vector<std::string> KeyPaths() const;

    std::string Serialize() const;
    // False when the text is not a store file.
    bool Parse(const std::string& text);

private:
    using Keys = std::list<std::pair<std::string, RegKey>>;
    void Reindex();

    // A list, so that a key reference stays valid while other keys come and go.
    Keys keys_;
    // Lower-cased normal path -> its key, so that lookups do not scan every key.
    std::unordered_map<std::string, Keys::iterator> index_;
};

// A store file on disk. A block opens it under an exclusive lock, reads it,
// and writes it back atomically (temporary file, fsync, rename, mode 0600).
class Registry {
public:
    // readOnly: never written (the machine-wide store).
    explicit Registry(std::string path, bool readOnly = false);
    const std::string& Path() const { return path_; }
    bool ReadOnly() const { return readOnly_; }

    // Locking and loading: a file that does not parse is moved aside to
    // "<path>.bad" and the block starts on empty data.
    class Block {
    public:
        explicit Block(Registry& registry);
        ~Block();
        Block(const Block&) = delete;
        Block& operator=(const Block&) = delete;
        RegistryData& Data() { return data_; }
        // Writes the data atomically; throws EQuinletError on failure, leaving the old file.
        void Commit();

    private:
        void Load();
        void Unlock();

        Registry& registry_;
        RegistryData data_;
        int lock_ = -1;      // the lock file's handle from Files().LockFile, or -1
        int lockError_ = 0;  // why there is no lock, for the failed commit to tell
        bool moveAside_ = false;  // an unparsable file still waits to become "<path>.bad"
    };

private:
    std::string path_;
    bool readOnly_;
};

// The ini-file view of one key: sections are subkeys, idents are value names.
// Reads convert string values only; a value of another type raises EQuinletError.
// Nothing reaches the disk until UpdateFile.
class TRegIniFile {
public:
    TRegIniFile(Registry& registry, const std::string& key);
    ~TRegIniFile();

    std::string ReadString(const std::string& section, const std::string& ident,
                           const std::string& def);
    int32_t ReadInteger(const std::string& section, const std::string& ident, int32_t def);
    bool ReadBool(const std::string& section, const std::string& ident, bool def);
    void WriteString(const std::string& section, const std::string& ident, const std::string& s);
    void WriteInteger(const std::string& section, const std::string& ident, int32_t n);
    void WriteBool(const std::string& section, const std::string& ident, bool b);
    // Adds "name=text" per value in the order of writing; empty texts add no line.
    void ReadSectionValues(const std::string& section, StringList& lines);
    // The same values' texts alone, without their names.
    void ReadSectionTexts(const std::string& section, StringList& texts);
    void EraseSection(const std::string& section);
    // Writes the block's changes atomically; throws EQuinletError on failure.
    void UpdateFile();

private:
    std::string KeyPath(const std::string& section) const;
    // Each string value of the section with a text, in the order of writing.
    void ReadSection(const std::string& section,
                     const std::function<void(const std::string& name, std::string text)>& add);

    Registry::Block block_;
    std::string key_;
};

// The text-to-integer rule of the store: "0x"/"0X" hex when longer than two
// characters, "$" hex, optional sign and decimal digits; anything else fails.
bool StrToIntStrict(const std::string& text, int32_t& value);
