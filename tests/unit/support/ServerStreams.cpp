/*
 * Runs pactl, splits its list into one block per sink input, and keeps those that carry this
 * process's id. Without pactl or a server the result is empty.
 */
#include "support/ServerStreams.h"

#include <array>
#include <cstdio>

#include <unistd.h>

std::vector<std::string> OurStreamTexts()
{
    FILE* pipe = ::popen("pactl list sink-inputs 2>/dev/null", "r");
    if (!pipe)
        return {};
    // The closing quote keeps process 12 from matching 123.
    const std::string mine = "application.process.id = \"" + std::to_string(::getpid()) + "\"";
    std::string text;
    std::array<char, 4096> buffer{};
    while (size_t got = std::fread(buffer.data(), 1, buffer.size(), pipe))
        text.append(buffer.data(), got);
    ::pclose(pipe);
    std::vector<std::string> ours;
    for (size_t at = text.find("Sink Input #"); at != std::string::npos;) {
        // Searching from at + 1 skips this block's own heading.
        const size_t next = text.find("Sink Input #", at + 1);
        const std::string block = text.substr(at, next == std::string::npos ? std::string::npos : next - at);
        if (block.find(mine) != std::string::npos)
            ours.push_back(block);
        at = next;
    }
    return ours;
}
