/*
 * Answers a lone request for help or for the version with a text that the caller prints, and
 * leaves other command lines to the player. The check for a file of that name is passed in, with
 * FileInWorkingFolder as its default, so the decision itself need not touch the disk.
 */
#include "core/CommandLine.h"

#include <QFileInfo>
#include <QString>

bool FileInWorkingFolder(const std::string& name)
{
    // A dangling link is a file of that name too: the user meant the playlist.
    const QFileInfo info(QString::fromLocal8Bit(name.data(), qsizetype(name.size())));
    // exists() follows links and is false for a dangling one, so isSymLink() has to be asked as
    // well.
    return info.exists() || info.isSymLink();
}

std::string VersionText()
{
    // Starting from a std::string makes + join the parts; two string literals cannot be added.
    return std::string("Quinlet ") + QUINLET_VERSION + "\n";
}

std::string UsageText()
{
    return "Usage: quinlet [/M] [PLAYLIST | MEDIA...]\n"
           "       quinlet --help | --version\n"
           "\n"
           "Plays the playlist file PLAYLIST, or the list saved at the last exit. Playlists\n"
           "are .qnl lists of Quinlet and M3U, M3U8, PLS and XSPF lists of other players,\n"
           "known by their content (#EXTM3U, [playlist], <playlist>) or their name; a file\n"
           "of no known kind is read as a .qnl list.\n"
           "Audio and video files, known by their content (WAV, AVI, MIDI, MPEG, MP3, AAC,\n"
           "FLAC, Ogg, MP4, Matroska, WebM) or their name, and http or https streams given\n"
           "instead become the list, in their order, and the first of them plays. When a\n"
           "playlist is among the arguments, the media files are ignored and the last\n"
           "playlist plays. When Quinlet already runs, the first playlist (or the media\n"
           "files) is handed to that instance.\n"
           "\n"
           "  /M         start minimized\n"
           "  --help     show this text and exit\n"
           "  --version  show the version and exit\n";
}

std::optional<std::string> CommandLineAnswer(const std::vector<std::string>& arguments,
                                             const FileExistsCheck& exists)
{
    // "/M --help" has two arguments, so neither is answered here and both go to the player.
    if (arguments.size() != 1)
        return std::nullopt;
    const std::string& argument = arguments.front();
    if (argument != "--help" && argument != "--version")
        return std::nullopt;
    // Asked last, so the file check runs only for the two option names.
    if (exists(argument))
        return std::nullopt;
    return argument == "--help" ? UsageText() : VersionText();
}
