#include "core/CommandLine.h"

#include <QFileInfo>
#include <QString>

bool FileInWorkingFolder(const std::string& name)
{
    // A dangling link is a file of that name too: the user meant the playlist.
    const QFileInfo info(QString::fromLocal8Bit(name.data(), qsizetype(name.size())));
    return info.exists() || info.isSymLink();
}

std::string VersionText()
{
    return std::string("Quinlet ") + QUINLET_VERSION + "\n";
}

std::string UsageText()
{
    return "Usage: quinlet [/M] [PLAYLIST]\n"
           "       quinlet --help | --version\n"
           "\n"
           "Plays the playlist file PLAYLIST (a .qnl list), or the list saved at the last exit.\n"
           "When Quinlet already runs, the playlist is handed to that instance.\n"
           "\n"
           "  /M         start minimized\n"
           "  --help     show this text and exit\n"
           "  --version  show the version and exit\n";
}

std::optional<std::string> CommandLineAnswer(const std::vector<std::string>& arguments,
                                             const FileExistsCheck& exists)
{
    if (arguments.size() != 1)
        return std::nullopt;
    const std::string& argument = arguments.front();
    if (argument != "--help" && argument != "--version")
        return std::nullopt;
    if (exists(argument))
        return std::nullopt;
    return argument == "--help" ? UsageText() : VersionText();
}
