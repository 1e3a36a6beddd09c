/*
 * Keeps playlists as text with one entry a line, the path and the caption parted by
 * PlaylistSeparator. Reading loads the whole file, cuts it into lines and splits each one; writing
 * joins the pairs again and replaces the file in one step. A file that cannot be read raises
 * EQuinletError in ReadPlaylistFile but counts as an empty list in ReadLinesOrNone.
 */
#include "editor/PlaylistFile.h"

#include "platform/Errors.h"
#include "platform/Files.h"

PlaylistEntry SplitEntry(const std::string& line)
{
    // The first separator decides, so a caption may hold more of them but a path must hold none.
    const size_t p = line.find(PlaylistSeparator);
    // Without a separator the whole line becomes the second part and the first stays empty.
    if (p == std::string::npos)
        return {std::string(), line};
    return {line.substr(0, p), line.substr(p + 1)};
}

std::string JoinEntry(const std::string& path, const std::string& caption)
{
    std::string line;
    line.reserve(path.size() + 1 + caption.size());
    line += path;
    line += PlaylistSeparator;
    line += caption;
    return line;
}

std::string ExtractCaption(const std::string& path)
{
    // "C:\a\01.Intro.mp3" gives "01.Intro": the folders go first, then only what follows the last
    // dot.
    const size_t cut = path.find_last_of("/\\:");
    std::string name = cut == std::string::npos ? path : path.substr(cut + 1);
    const size_t dot = name.rfind('.');
    if (dot != std::string::npos)
        name.resize(dot);
    return name;
}

std::vector<PlaylistEntry> ReadPlaylistFile(const std::string& fileName)
{
    const auto bytes = ReadFileBytes(fileName);
    if (!bytes)
        throw EQuinletError("Cannot open file " + fileName);
    std::vector<PlaylistEntry> entries;
    for (const std::string& line : SplitLines(*bytes))
        entries.push_back(SplitEntry(line));
    return entries;
}

StringList ReadLinesOrNone(const std::string& fileName)
{
    const auto bytes = ReadFileBytes(fileName);
    return bytes ? SplitLines(*bytes) : StringList();
}

void WritePlaylistFile(const std::string& fileName, const StringList& files,
                       const StringList& captions)
{
    std::string text;
    for (size_t i = 0; i < files.size(); ++i) {
        // A missing caption is written as empty; captions beyond the last file are dropped.
        text += JoinEntry(files[i], i < captions.size() ? captions[i] : std::string());
        text += "\r\n";
    }
    switch (WriteFileAtomic(fileName, text)) {
    case WriteResult::Ok:
        return;
    case WriteResult::CannotCreate:
        throw EQuinletError("Cannot create file " + fileName);
    case WriteResult::WriteError:
        throw EQuinletError("Stream write error");
    }
}
