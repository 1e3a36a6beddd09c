/*
 * Builds the Exec value with which a desktop entry starts this program on a playlist, quoting the
 * program's path where needed.
 */
#include "core/FileTypes.h"

#include "core/FileSystem.h"

std::string DesktopExecArgument(const std::string& path)
{
    // The characters that need quoting in an Exec argument.
    static const std::string reserved = " \t\n\"'\\><~|&;$*?#()`";
    const bool quoted = path.find_first_of(reserved) != std::string::npos;
    std::string out = quoted ? "\"" : "";
    for (const char c : path) {
        if (quoted && (c == '"' || c == '`' || c == '$' || c == '\\'))
            out += '\\';
        if (c == '%')
            out += '%';
        out += c;
    }
    return quoted ? out + "\"" : out;
}

std::string OpenCommand(const std::string& executable)
{
    // The field code is added after the escaping, which would otherwise double its percent sign
    // and make it plain text.
    return DesktopExecArgument(executable) + " %f";
}

std::string ExecutablePath() { return Files().ExecutablePath(); }
