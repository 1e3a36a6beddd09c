#pragma once
#include <functional>
#include <optional>
#include <string>
#include <vector>

// Whether a name stands for a file in the working folder.
using FileExistsCheck = std::function<bool(const std::string& name)>;
bool FileInWorkingFolder(const std::string& name);

// The text that answers "--help" or "--version" when that is the only argument and no file
// of that name is at hand; nothing when the arguments are the player's (playlist or media
// paths and "/M"), which is every other case.
std::optional<std::string> CommandLineAnswer(const std::vector<std::string>& arguments,
                                             const FileExistsCheck& exists = FileInWorkingFolder);

// "Quinlet <version>", the version the build was made with.
std::string VersionText();
std::string UsageText();
