#pragma once
#include <cstdint>
#include <string>

// The bytes of a file that its length is read from: the first bytes and the last ones.
// When the file is no longer than head and tail together, head holds all of it and tail
// is empty; otherwise tail ends at the end of the file and starts at size - tail.size().
struct FileSample {
    std::string head;
    std::string tail;
    uint64_t size = 0;
    int64_t modifiedNs = 0;  // the file's modification time, in ns since 1970

    uint64_t TailOffset() const { return size - tail.size(); }
    bool Whole() const { return tail.empty() && head.size() == size; }
};

// What reading a file for its length gave.
struct FileRead {
    enum class Status {
        Ok,
        Missing,     // no such file, or a folder
        CannotRead,  // there, but no regular file or not readable
    };
    Status status = Status::CannotRead;
    FileSample sample;
};
