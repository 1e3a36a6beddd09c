#pragma once
#include "core/TagReader.h"

#include <QString>

#include <string>

// The picture that shows an entry to the desktop, as a file:// URL: the file's embedded
// cover, written once into the art folder under a name made from its bytes, else cover.jpg
// or folder.jpg beside the file; empty when there is none (and for a URL entry).
std::string CoverArtUrl(const std::string& path, TagReader& reader, const QString& artFolder);

// $XDG_CACHE_HOME/quinlet/art (or ~/.cache/quinlet/art).
QString DefaultArtFolder();
