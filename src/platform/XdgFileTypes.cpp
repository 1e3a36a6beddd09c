/*
 * Ties the playlist file type to this program on a freedesktop desktop, through a MIME package,
 * icons, a desktop entry and a line in mimeapps.list. Reads look at the user's own files first
 * and, for all but the default program, fall back to what the system data folders hold. Writes
 * touch only files below the user's data and config folders and note which caches have gone stale.
 * Release then starts the cache updaters on a background thread, and destruction waits for it. The
 * free functions know the file formats; the class knows the paths and decides whose file counts.
 */
#include "core/FileTypes.h"

#include "core/Errors.h"
#include "core/Files.h"
#include "platform/EntryMimeTypes.h"
#include "platform/XdgFileTypes.h"

#include <QByteArray>
#include <QXmlStreamReader>

#include <cerrno>
#include <chrono>
#include <algorithm>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <pwd.h>
#include <signal.h>
#include <spawn.h>
#include <system_error>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace {

const char* const kPackageName = "quinlet.xml";
const char* const kDefaultSection = "[Default Applications]";
// A hung cache rebuild must not hold up the start.
constexpr auto kUpdaterTimeout = std::chrono::seconds(10);

// HOME wins when it is set and not empty, then the password database; /tmp is the last resort that
// keeps the paths built from it absolute.
std::string HomeFolder()
{
    const char* home = std::getenv("HOME");
    if (home && *home)
        return home;
    const passwd* user = ::getpwuid(::getuid());
    return user && user->pw_dir ? user->pw_dir : "/tmp";
}

// An XDG base folder: the variable when it holds an absolute path, else the default below
// the home folder.
std::string XdgFolder(const char* variable, const char* belowHome)
{
    // A relative value is ignored: XDG_DATA_HOME=data still gives the default below the home
    // folder.
    const char* value = std::getenv(variable);
    if (value && value[0] == '/')
        return value;
    return HomeFolder() + belowHome;
}

// Takes the first match in PATH order, as a shell would, except that empty entries, which a shell
// reads as the current folder, are skipped. Empty when nothing matches, which the callers take as
// "not installed".
std::string FindProgram(const std::string& name)
{
    const char* path = std::getenv("PATH");
    std::string folders = path && *path ? path : "/usr/local/bin:/usr/bin:/bin";
    size_t start = 0;
    // The test is <= so that a trailing colon ends the loop cleanly: for "a:" the second pass
    // starts at 2, finds an empty entry and moves start to 3.
    while (start <= folders.size()) {
        size_t end = folders.find(':', start);
        if (end == std::string::npos)
            end = folders.size();
        const std::string folder = folders.substr(start, end - start);
        if (!folder.empty()) {
            const std::string candidate = folder + "/" + name;
            if (FileExists(candidate) && ::access(candidate.c_str(), X_OK) == 0)
                return candidate;
        }
        start = end + 1;
    }
    return {};
}

// The file's bytes; empty when there is no file. Something in its place that cannot be
// read as a file is an error.
std::string ReadStored(const std::string& path)
{
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) {
        // ENOTDIR means that a parent of the path is no folder, so the file cannot exist either.
        if (errno == ENOENT || errno == ENOTDIR)
            return {};
        throw EQuinletError(ErrorText("Cannot read", path, errno));
    }
    if (S_ISDIR(st.st_mode))
        throw EQuinletError(ErrorText("Cannot read", path, EISDIR));
    std::optional<std::string> bytes = ReadFileBytes(path);
    // The file can still vanish or be unreadable after the stat succeeded. EIO stands in when no
    // error number was left.
    if (!bytes)
        throw EQuinletError(ErrorText("Cannot read", path, errno ? errno : EIO));
    return *bytes;
}

// The path must contain a slash, since everything before the last one is created as the folder.
// Any failure throws, so a caller that gets past this may set its "written" flag.
void WriteStored(const std::string& path, const std::string& bytes)
{
    const std::string folder = path.substr(0, path.rfind('/'));
    if (const int error = MakeFolders(folder))
        throw EQuinletError(ErrorText("Cannot create the folder", folder, error));
    // Cleared so that an old error number is not reported as the reason for this failure.
    errno = 0;
    if (WriteFileAtomic(path, bytes) != WriteResult::Ok)
        throw EQuinletError(ErrorText("Cannot write", path, errno ? errno : EIO));
}

// --- The shared-mime-info package: which type "*.qnl" gets, our type's comment and icon.

struct Package {
    // The type that gets the playlist glob, ours or another program's; empty when the package maps
    // it to none. The comment and icon below are those of our type whichever type has the glob.
    std::string globType;
    std::string comment;
    std::string icon;
};

// A package that is not well-formed reads as empty, so that it is written afresh.
Package ParsePackage(const std::string& bytes)
{
    // The variable type holds the mime-type element being read and is cleared at its end, so
    // elements outside one are not counted. The first playlist glob and the first plain comment
    // win, while a later icon replaces an earlier one.
    Package package;
    QXmlStreamReader xml(QByteArray::fromStdString(bytes));
    QString type;
    bool haveGlob = false;
    bool haveComment = false;
    while (!xml.atEnd()) {
        xml.readNext();
        if (xml.isEndElement() && xml.name() == u"mime-type") {
            type.clear();
            continue;
        }
        if (!xml.isStartElement())
            continue;
        const QXmlStreamAttributes attributes = xml.attributes();
        if (xml.name() == u"mime-type") {
            type = attributes.value(QStringLiteral("type")).toString();
        } else if (xml.name() == u"glob" && !type.isEmpty() && !haveGlob &&
                   attributes.value(QStringLiteral("pattern")) == QLatin1String(PlaylistGlob)) {
            package.globType = type.toStdString();
            haveGlob = true;
        } else if (type == QLatin1String(PlaylistMimeType)) {
            // Comments with a lang attribute are translations; only the one without it is the text
            // that Write stores.
            bool localised = false;
            for (const QXmlStreamAttribute& attribute : attributes)
                localised = localised || attribute.name() == u"lang";
            // readElementText moves past the end tag. It raises an error on a nested element,
            // which makes the whole package read as empty.
            if (xml.name() == u"comment" && !localised && !haveComment) {
                package.comment = xml.readElementText().toStdString();
                haveComment = true;
            } else if (xml.name() == u"icon") {
                package.icon = attributes.value(QStringLiteral("name")).toString().toStdString();
            }
        }
    }
    // Empty input ends here as well, as a premature end of the document, so a missing file gives
    // an empty Package.
    if (xml.hasError())
        return {};
    return package;
}

// Quotes are escaped too, because the results also go inside attribute values. Working character
// by character keeps an ampersand just added from being escaped again.
std::string XmlEscape(const std::string& text)
{
    std::string out;
    for (const char c : text) {
        switch (c) {
        case '&': out += "&amp;"; break;
        case '<': out += "&lt;"; break;
        case '>': out += "&gt;"; break;
        case '"': out += "&quot;"; break;
        default: out += c;
        }
    }
    return out;
}

// The inverse of ParsePackage for the three fields it keeps; anything else in a package does not
// survive a rewrite. Our type is declared even when the glob belongs to another, so its comment
// and icon are kept.
std::string PackageText(const Package& package)
{
    const std::string ours = PlaylistMimeType;
    const std::string glob = std::string("    <glob pattern=\"") + PlaylistGlob + "\"/>\n";
    std::string text =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
        "<mime-info xmlns=\"http://www.freedesktop.org/standards/shared-mime-info\">\n"
        "  <mime-type type=\"" + ours + "\">\n";
    if (!package.comment.empty())
        text += "    <comment>" + XmlEscape(package.comment) + "</comment>\n";
    if (!package.icon.empty())
        text += "    <icon name=\"" + XmlEscape(package.icon) + "\"/>\n";
    if (package.globType == ours)
        text += glob;
    text += "  </mime-type>\n";
    // The glob goes to exactly one type: inside our element above, or in a second element here
    // when another type was chosen. With an empty globType it appears nowhere.
    if (!package.globType.empty() && package.globType != ours)
        text += "  <mime-type type=\"" + XmlEscape(package.globType) + "\">\n" + glob +
                "  </mime-type>\n";
    text += "</mime-info>\n";
    return text;
}

// --- The desktop entry.

// The string escapes of desktop entry values.
std::string EscapeEntryValue(const std::string& value)
{
    std::string out;
    for (const char c : value) {
        switch (c) {
        case '\\': out += "\\\\"; break;
        case '\n': out += "\\n"; break;
        case '\t': out += "\\t"; break;
        case '\r': out += "\\r"; break;
        default: out += c;
        }
    }
    return out;
}

// Undoes EscapeEntryValue exactly, which the comparison of whole entries in ReadExec depends on.
// It also reads \s as a space, which the writer does not produce.
std::string UnescapeEntryValue(const std::string& value)
{
    std::string out;
    for (size_t i = 0; i < value.size(); ++i) {
        // A backslash at the very end has nothing to escape and stays as it is.
        if (value[i] != '\\' || i + 1 == value.size()) {
            out += value[i];
            continue;
        }
        switch (value[++i]) {
        case 's': out += ' '; break;
        case 'n': out += '\n'; break;
        case 't': out += '\t'; break;
        case 'r': out += '\r'; break;
        case '\\': out += '\\'; break;
        // An unknown escape keeps both characters, so \q stays \q.
        default: out += '\\'; out += value[i];
        }
    }
    return out;
}

// The entry opens what the installed one opens, lists and audio; only the playlist type is
// made its default (mimeapps.list).
std::string DesktopEntryText(const std::string& exec, const std::string& mimeTypes = EntryMimeTypes)
{
    // ReadExec and OurExec recognise an entry by rebuilding this text and comparing every byte.
    // Changing a line here makes entries already on disk look foreign unless OurExec is taught the
    // former text as well.
    return std::string("[Desktop Entry]\n"
                       "Type=Application\n"
                       "Name=Quinlet\n"
                       "Icon=") + ProgramIconName + "\n"
           "Exec=" + EscapeEntryValue(exec) + "\n"
           "Terminal=false\n"
           "MimeType=" + mimeTypes + "\n";
}

// Takes the first Exec line in any group. The newline in the key keeps TryExec from matching. The
// result proves nothing about who wrote the entry; the callers check that by rebuilding it.
std::string EntryExec(const std::string& entry)
{
    const std::string key = "\nExec=";
    const size_t at = entry.find(key);
    if (at == std::string::npos)
        return {};
    const size_t start = at + key.size();
    const size_t end = entry.find('\n', start);
    return UnescapeEntryValue(entry.substr(start, end == std::string::npos ? end : end - start));
}

// The Exec value of an entry that is exactly the one this program writes; any other entry,
// or none, reads as empty.
std::string ReadExec(const std::string& entry)
{
    const std::string exec = EntryExec(entry);
    // One added line, such as Categories, is enough to make the entry count as someone else's.
    return DesktopEntryText(exec) == entry ? exec : std::string();
}

// The same for the entry this program writes now and the one it wrote before, which opened
// the playlist type only: either is ours to replace or remove.
std::string OurExec(const std::string& entry)
{
    const std::string exec = EntryExec(entry);
    const bool ours = DesktopEntryText(exec) == entry ||
                      DesktopEntryText(exec, std::string(PlaylistMimeType) + ";") == entry;
    return ours ? exec : std::string();
}

// The value of a key in the main group of a desktop entry, string escapes undone; empty
// when the key is missing.
std::string EntryValue(const std::string& entry, const std::string& key)
{
    // Only spaces are trimmed, so "Exec = quinlet" and "Exec=quinlet" give the same value.
    const auto trimmed = [](const std::string& text) {
        const size_t first = text.find_first_not_of(' ');
        return first == std::string::npos
                   ? std::string()
                   : text.substr(first, text.find_last_not_of(' ') - first + 1);
    };
    bool main = false;
    size_t start = 0;
    while (start < entry.size()) {
        size_t end = entry.find('\n', start);
        if (end == std::string::npos)
            end = entry.size();
        const std::string line = entry.substr(start, end - start);
        start = end + 1;
        if (!line.empty() && line[0] == '[') {
            // Any other heading switches matching off, so the Exec of a desktop action is not
            // taken for the program's own.
            main = line == "[Desktop Entry]";
            continue;
        }
        const size_t equals = line.find('=');
        // The first match wins. The whole key is compared, so a translated key such as Name[de]
        // does not answer for Name.
        if (main && equals != std::string::npos && trimmed(line.substr(0, equals)) == key)
            return UnescapeEntryValue(trimmed(line.substr(equals + 1)));
    }
    return {};
}

// The program an Exec value starts: its first word, unquoted.
std::string ExecProgram(const std::string& exec)
{
    // "/opt/My App/q" in quotes followed by %f gives /opt/My App/q, and a bare quinlet %U gives
    // quinlet. Inside quotes a backslash makes the next character literal. A quote that is not
    // closed gives an empty result, which the caller treats as no program.
    std::string word;
    if (exec.empty() || exec[0] != '"')
        return exec.substr(0, exec.find(' '));
    for (size_t i = 1; i < exec.size(); ++i) {
        if (exec[i] == '"')
            return word;
        if (exec[i] == '\\' && i + 1 < exec.size())
            ++i;
        word += exec[i];
    }
    return {};
}

// Compares device and inode after following links, so a symbolic link and its target are the same
// program. False when either path cannot be examined.
bool SameFile(const std::string& a, const std::string& b)
{
    struct stat sa {}, sb {};
    return ::stat(a.c_str(), &sa) == 0 && ::stat(b.c_str(), &sb) == 0 &&
           sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}

// The order is kept because it is the order of precedence: the lookups below stop at the first
// folder that answers. Empty and relative entries are dropped.
std::vector<std::string> SystemDataDirs()
{
    const char* value = std::getenv("XDG_DATA_DIRS");
    const std::string dirs = value && *value ? value : "/usr/local/share:/usr/share";
    std::vector<std::string> out;
    size_t start = 0;
    while (start <= dirs.size()) {
        size_t end = dirs.find(':', start);
        if (end == std::string::npos)
            end = dirs.size();
        const std::string dir = dirs.substr(start, end - start);
        if (!dir.empty() && dir[0] == '/')
            out.push_back(dir);
        start = end + 1;
    }
    return out;
}

// Something, of whatever kind, stands at the path.
bool Present(const std::string& path)
{
    // lstat does not follow links, so a dangling link counts as present although ReadStored finds
    // no bytes there.
    struct stat st {};
    return ::lstat(path.c_str(), &st) == 0;
}

// An empty result makes InstalledCommand report nothing, since no entry can then be compared with
// this program.
std::string RunningProgram()
{
    try {
        return ExecutablePath();
    } catch (const EQuinletError&) {
        return {};
    }
}

// --- mimeapps.list: one key of one section, every other line kept as it stands.

std::string Trimmed(const std::string& text)
{
    // Carriage returns are trimmed too, so headings and keys are still recognised in a file with
    // CRLF line ends.
    const size_t first = text.find_first_not_of(" \t\r");
    if (first == std::string::npos)
        return {};
    return text.substr(first, text.find_last_not_of(" \t\r") - first + 1);
}

// A final newline adds no empty line: "a\nb\n" and "a\nb" both give two lines. WithDefault puts a
// newline after each, so the rewritten file ends with one either way.
std::vector<std::string> SplitLines(const std::string& text)
{
    std::vector<std::string> lines;
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos)
            end = text.size();
        lines.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    return lines;
}

bool IsSection(const std::string& line)
{
    return !Trimmed(line).empty() && Trimmed(line)[0] == '[';
}

// The line of our type's key in the default section, and where that section starts.
struct DefaultLine {
    // Indexes into the lines, with -1 for not found; this one is the line just below the heading.
    long section = -1;
    long key = -1;
    long sectionEnd = -1;  // one past its last non-blank line
};

// Searches the first default section only and stops at the next heading. For the heading, one
// entry, a blank line and another heading, section is 1 and sectionEnd is 2, so a new key lands
// above the blank line.
DefaultLine FindDefault(const std::vector<std::string>& lines)
{
    DefaultLine found;
    bool inside = false;
    for (size_t i = 0; i < lines.size(); ++i) {
        if (IsSection(lines[i])) {
            if (inside)
                break;
            inside = Trimmed(lines[i]) == kDefaultSection;
            // Both start just below the heading, so in an empty section the key is inserted right
            // there.
            if (inside)
                found.section = found.sectionEnd = long(i) + 1;
            continue;
        }
        if (!inside)
            continue;
        if (!Trimmed(lines[i]).empty())
            found.sectionEnd = long(i) + 1;
        const size_t equals = lines[i].find('=');
        // With duplicate keys the first counts for reading and for replacing; later ones stay as
        // they are.
        if (found.key < 0 && equals != std::string::npos &&
            Trimmed(lines[i].substr(0, equals)) == PlaylistMimeType)
            found.key = long(i);
    }
    return found;
}

// The value comes back whole, so a list of several desktop ids is not split. Empty when the key is
// missing.
std::string ReadDefault(const std::string& text)
{
    const std::vector<std::string> lines = SplitLines(text);
    const DefaultLine found = FindDefault(lines);
    if (found.key < 0)
        return {};
    const std::string& line = lines[size_t(found.key)];
    return Trimmed(line.substr(line.find('=') + 1));
}

std::string WithDefault(const std::string& text, const std::string& value)
{
    std::vector<std::string> lines = SplitLines(text);
    const DefaultLine found = FindDefault(lines);
    const std::string line = std::string(PlaylistMimeType) + "=" + value;
    // An existing line is replaced where it stands, a missing key goes to the end of its section,
    // and a missing section is added at the end of the file. Empty text becomes just the heading
    // and the key.
    if (found.key >= 0) {
        lines[size_t(found.key)] = line;
    } else if (found.section >= 0) {
        lines.insert(lines.begin() + found.sectionEnd, line);
    } else {
        // A blank line sets the new section off from the text before it, unless one is already
        // there.
        if (!lines.empty() && !Trimmed(lines.back()).empty())
            lines.emplace_back();
        lines.emplace_back(kDefaultSection);
        lines.push_back(line);
    }
    std::string out;
    for (const std::string& l : lines)
        out += l + "\n";
    return out;
}

// --- The MIME cache.

// Runs the program with the argument, without a shell, for a bounded time; its output is
// dropped. The result does not matter: the desktop works without the cache, only slower
// to learn the type.
void RunBounded(const std::string& program, const std::string& argument)
{
    posix_spawn_file_actions_t actions;
    if (posix_spawn_file_actions_init(&actions) != 0)
        return;
    // The child gets /dev/null for input and both outputs, so it can neither wait for input nor
    // write to this program's terminal.
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    // posix_spawn takes non-const pointers but leaves the strings alone; they stay alive for the
    // call, and the null ends the list.
    std::vector<char*> argv{const_cast<char*>(program.c_str()),
                            const_cast<char*>(argument.c_str()), nullptr};
    pid_t pid = 0;
    const int spawned = posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0)
        return;
    // The steady clock keeps a change of the system time from stretching or cutting the wait.
    const auto deadline = std::chrono::steady_clock::now() + kUpdaterTimeout;
    int status = 0;
    // waitpid gives 0 while the child runs; its pid once it has ended, or -1 on an error, leaves
    // the loop.
    while (::waitpid(pid, &status, WNOHANG) == 0) {
        if (std::chrono::steady_clock::now() >= deadline) {
            ::kill(pid, SIGKILL);
            // The killed child must still be collected, or it would stay as a zombie. A signal
            // that interrupts the wait only repeats it.
            while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
            }
            return;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
}

}  // namespace

// Looks up the real environment once, so later changes to PATH or the XDG variables do not move
// the folders or updaters kept here.
XdgFileTypes::XdgFileTypes()
    : XdgFileTypes(XdgFolder("XDG_DATA_HOME", "/.local/share"),
                   XdgFolder("XDG_CONFIG_HOME", "/.config"), FindProgram("update-mime-database"),
                   {SystemDataDirs(), RunningProgram(), FindProgram("update-desktop-database")})
{
}

// Only stores what it is given. An empty updater path turns that cache rebuild off, and an empty
// executable turns off recognition of an installed entry.
XdgFileTypes::XdgFileTypes(std::string dataHome, std::string configHome, std::string mimeUpdater,
                           XdgSystem system)
    : dataHome_(std::move(dataHome)), configHome_(std::move(configHome)),
      mimeUpdater_(std::move(mimeUpdater)), system_(std::move(system))
{
}

XdgFileTypes::~XdgFileTypes()
{
    // Destroying a thread that has not been joined would end the program. Each updater still to
    // run can hold this up for about kUpdaterTimeout.
    WaitForUpdates();
}

// The first installed package of ours (quinlet*.xml), as bytes; empty when there is none.
std::string XdgFileTypes::InstalledPackage() const
{
    for (const std::string& dir : system_.dataDirs) {
        const std::string folder = dir + "/mime/packages";
        DIR* listing = ::opendir(folder.c_str());
        if (!listing)
            continue;
        std::vector<std::string> names;
        while (const dirent* item = ::readdir(listing)) {
            const std::string name = item->d_name;
            if (name.rfind("quinlet", 0) == 0 && name.size() > 4 &&
                name.compare(name.size() - 4, 4, ".xml") == 0)
                names.push_back(name);
        }
        ::closedir(listing);
        // readdir gives names in no fixed order; sorting makes the choice the same on every run.
        std::sort(names.begin(), names.end());
        for (const std::string& name : names) {
            const std::optional<std::string> bytes = ReadFileBytes(folder + "/" + name);
            // A broken package, or one that does not map the playlist glob, is passed over for the
            // next one.
            if (bytes && !ParsePackage(*bytes).globType.empty())
                return *bytes;
        }
    }
    return {};
}

// Size 32 looks in icons/hicolor/32x32/apps below each data folder and returns the first file that
// can be read; empty when there is none.
std::string XdgFileTypes::InstalledIcon(int size) const
{
    const std::string pixels = std::to_string(size);
    for (const std::string& dir : system_.dataDirs) {
        const std::string path = dir + "/icons/hicolor/" + pixels + "x" + pixels + "/apps/" +
                                 ProgramIconName + ".png";
        if (const std::optional<std::string> bytes = ReadFileBytes(path))
            return *bytes;
    }
    return {};
}

// The desktop uses the first entry of the id it finds; it stands for this program when it
// starts this same program file and opens the playlist type.
std::string XdgFileTypes::InstalledCommand() const
{
    if (system_.executable.empty())
        return {};
    for (const std::string& dir : system_.dataDirs) {
        const std::optional<std::string> entry =
            ReadFileBytes(dir + "/applications/" + ProgramDesktopId);
        if (!entry)
            continue;
        // A bare name is looked up in PATH and then compared by file, so an entry with just the
        // name still matches the full path of this executable.
        std::string program = ExecProgram(EntryValue(*entry, "Exec"));
        if (!program.empty() && program.find('/') == std::string::npos)
            program = FindProgram(program);
        // Semicolons on both sides make the search match a whole item: a longer type that merely
        // contains ours does not count, and ours is found in first or last place too.
        const std::string types = ";" + EntryValue(*entry, "MimeType");
        const bool opensLists =
            (types + ";").find(std::string(";") + PlaylistMimeType + ";") != std::string::npos;
        // The answer is built from this program's own path, not copied from the entry, so
        // different spellings of the same program read alike.
        if (opensLists && !program.empty() && SameFile(program, system_.executable))
            return OpenCommand(system_.executable);
        // Lower-ranking folders are not tried once an entry was read, even if one of them would
        // match, because the desktop would not use it either.
        return {};
    }
    return {};
}

// An entry of ours under the home folder hides the installed one of the same name, which
// has the categories and actions: it goes once the installed one stands for this program.
// A program run from elsewhere writes its own over it, so none is left that starts a program
// that is gone once either kind has run.
bool XdgFileTypes::GivesWay(const std::string& entry) const
{
    // Both parts are needed: a foreign or hand-edited entry is never given up, and ours stays
    // until an installed one can take its place.
    return !OurExec(entry).empty() && !InstalledCommand().empty();
}

std::string XdgFileTypes::PackagePath() const
{
    return dataHome_ + "/mime/packages/" + kPackageName;
}

std::string XdgFileTypes::IconPath(int size) const
{
    const std::string pixels = std::to_string(size);
    return dataHome_ + "/icons/hicolor/" + pixels + "x" + pixels + "/apps/" + ProgramIconName +
           ".png";
}

std::string XdgFileTypes::DesktopEntryPath() const
{
    return dataHome_ + "/applications/" + ProgramDesktopId;
}

std::string XdgFileTypes::MimeAppsPath() const
{
    return configHome_ + "/mimeapps.list";
}

std::string XdgFileTypes::FolderOf(FileTypeItem item) const
{
    std::string path;
    switch (item) {
    case FileTypeItem::Glob:
    case FileTypeItem::Comment:
    case FileTypeItem::Icon: path = PackagePath(); break;
    case FileTypeItem::IconImage: path = IconPath(32); break;
    case FileTypeItem::IconImage2x: path = IconPath(64); break;
    case FileTypeItem::Command: path = DesktopEntryPath(); break;
    case FileTypeItem::DefaultApplication: path = MimeAppsPath(); break;
    }
    // The cut at the last slash turns the item's file into the folder that Open must be able to
    // write to.
    return path.substr(0, path.rfind('/'));
}

// Creates the folder when it is missing, so asking has a lasting effect. Adding a file to a folder
// takes both write and search permission on it.
bool XdgFileTypes::Open(FileTypeItem item)
{
    const std::string folder = FolderOf(item);
    return MakeFolders(folder) == 0 && ::access(folder.c_str(), W_OK | X_OK) == 0;
}

std::string XdgFileTypes::Read(FileTypeItem item)
{
    switch (item) {
    case FileTypeItem::Glob:
    case FileTypeItem::Comment:
    case FileTypeItem::Icon: {
        std::string bytes = ReadStored(PackagePath());
        // The installed package answers only when nothing stands at the user's path. An empty or
        // broken file there hides it and reads as empty.
        if (bytes.empty() && !Present(PackagePath()))
            bytes = InstalledPackage();
        const Package package = ParsePackage(bytes);
        return item == FileTypeItem::Glob      ? package.globType
               : item == FileTypeItem::Comment ? package.comment
                                               : package.icon;
    }
    case FileTypeItem::IconImage:
    case FileTypeItem::IconImage2x: {
        const int size = item == FileTypeItem::IconImage ? 32 : 64;
        const std::string bytes = ReadStored(IconPath(size));
        // The same rule as for the package: an empty file of the user's own is returned as empty
        // and not replaced by the installed icon.
        return bytes.empty() && !Present(IconPath(size)) ? InstalledIcon(size) : bytes;
    }
    case FileTypeItem::Command: {
        if (!Present(DesktopEntryPath()))
            return InstalledCommand();
        const std::string entry = ReadStored(DesktopEntryPath());
        // Reading can delete a file here: an entry of ours that an installed one makes needless is
        // removed, and the installed command is the answer.
        if (GivesWay(entry)) {
            // ENOENT means that another process removed it first, which is the wanted result.
            if (::unlink(DesktopEntryPath().c_str()) != 0 && errno != ENOENT)
                throw EQuinletError(ErrorText("Cannot remove", DesktopEntryPath(), errno));
            // A removal leaves the desktop cache as stale as a write does, so Release has to know
            // of it.
            entryWritten_ = true;
            return InstalledCommand();
        }
        // An entry in the earlier form, and any foreign one, reads as empty here, since only the
        // text written now is accepted.
        return ReadExec(entry);
    }
    case FileTypeItem::DefaultApplication: return ReadDefault(ReadStored(MimeAppsPath()));
    }
    return {};
}

void XdgFileTypes::Write(FileTypeItem item, const std::string& value)
{
    switch (item) {
    case FileTypeItem::Glob:
    case FileTypeItem::Comment:
    case FileTypeItem::Icon: {
        // Three items share one file, so the other two are carried over from the user's package.
        // The installed package is not consulted, and a broken file starts again from empty
        // fields.
        Package package = ParsePackage(ReadStored(PackagePath()));
        if (item == FileTypeItem::Glob)
            package.globType = value;
        else if (item == FileTypeItem::Comment)
            package.comment = value;
        else
            package.icon = value;
        WriteStored(PackagePath(), PackageText(package));
        packageWritten_ = true;
        break;
    }
    // The value is the image's raw bytes, stored unchanged. Icons set no flag, as neither updater
    // run by Release deals with them.
    case FileTypeItem::IconImage: WriteStored(IconPath(32), value); break;
    case FileTypeItem::IconImage2x: WriteStored(IconPath(64), value); break;
    case FileTypeItem::Command:
        // The value is the unescaped Exec command; the entry already there is replaced whole,
        // whoever wrote it.
        WriteStored(DesktopEntryPath(), DesktopEntryText(value));
        entryWritten_ = true;
        break;
    case FileTypeItem::DefaultApplication:
        // The current file is read just before writing so that its other sections and keys are
        // carried over.
        WriteStored(MimeAppsPath(), WithDefault(ReadStored(MimeAppsPath()), value));
        break;
    }
}

void XdgFileTypes::Release()
{
    // Copied and cleared first, so that a second Release without new writes starts a rebuild only
    // for a cache that does not know the type.
    const bool packageWritten = packageWritten_;
    const bool entryWritten = entryWritten_;
    packageWritten_ = entryWritten_ = false;
    // Each cache is rebuilt after a change, and also when it has never learnt the type (the
    // updater may have been installed after the file was written).
    std::vector<std::pair<std::string, std::string>> runs;
    const std::string mimeFolder = dataHome_ + "/mime";
    if (!mimeUpdater_.empty() && FileExists(PackagePath())) {
        const std::optional<std::string> globs = ReadFileBytes(mimeFolder + "/globs2");
        // Lines in globs2 read weight:type:glob, so the colon in front makes the whole type match
        // and not the tail of a longer one.
        const bool known = globs && globs->find(std::string(":") + PlaylistMimeType + ":" +
                                                PlaylistGlob) != std::string::npos;
        if (packageWritten || !known)
            runs.emplace_back(mimeUpdater_, mimeFolder);
    }
    // File managers list "Open With" programs from mimeinfo.cache.
    const std::string applications = dataHome_ + "/applications";
    // The flag counts as well as the file because Read may just have removed the entry, and the
    // cache must then forget it.
    if (!system_.desktopUpdater.empty() && (FileExists(DesktopEntryPath()) || entryWritten)) {
        const std::optional<std::string> cache = ReadFileBytes(applications + "/mimeinfo.cache");
        // The newline in front ties the match to the start of a line, so a longer type ending in
        // ours is not taken for it.
        const std::string line = std::string("\n") + PlaylistMimeType + "=";
        const bool known = cache && cache->find(line) != std::string::npos;
        if (entryWritten || !known)
            runs.emplace_back(system_.desktopUpdater, applications);
    }
    if (runs.empty())
        return;
    try {
        // The list is captured by value and nothing of this object is, so the thread shares no
        // state with later calls. Both updaters run one after the other on the same thread.
        updates_.emplace_back([runs] {
            for (const auto& [program, argument] : runs)
                RunBounded(program, argument);
        });
    } catch (const std::system_error&) {
        // No thread to be had: the caches stay as they are, as without the updaters.
    }
}

void XdgFileTypes::WaitForUpdates()
{
    // Threads pile up here, one for each Release that had work to do, until this joins them.
    // Clearing the list afterwards makes a second call do nothing.
    for (std::thread& update : updates_)
        update.join();
    updates_.clear();
}
