/*
 * Checks that ReadHeadTail returns the start and the end of a file as two separate pieces, and
 * which status it gives for paths that are not readable regular files. The first test compares
 * both pieces with slices of a known pattern; the second needs nothing but the status.
 */
#include "platform/FileHeadTail.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <string>

namespace {

using Status = FileRead::Status;

std::string Numbered(size_t size)
{
    // i * 7 alone would repeat every 256 bytes. Adding i / 251 shifts the pattern, so offset 0
    // holds 0 and offset 256 holds 1, and a piece read from the wrong place does not match.
    std::string bytes(size, '\0');
    for (size_t i = 0; i < size; ++i)
        bytes[i] = char(i * 7 + i / 251);
    return bytes;
}

TEST(FileHeadTailTest, ReadsTheStartAndTheEndWithoutOverlap)
{
    TempDir dir;
    const struct {
        size_t size, head, tail;
        // The later of head and size - tail, but at most size: for 150 bytes with 100 + 100 the
        // tail would start at 50, inside the head, so it starts at 100.
        size_t tailStart;  // == size: no tail
    } cases[] = {
        {0, 100, 100, 0},
        {50, 100, 100, 50},        // all in the head
        {150, 100, 100, 100},      // the tail is what the head left
        {200, 100, 100, 100},
        {1000, 100, 100, 900},
        {1000, 100, 0, 1000},
        {1000, 0, 100, 900},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.size) + " bytes, " + std::to_string(c.head) + " + " +
                     std::to_string(c.tail));
        const std::string bytes = Numbered(c.size);
        const FileRead read = ReadHeadTail(dir.Write("f.bin", bytes), c.head, c.tail);
        ASSERT_EQ(read.status, Status::Ok);
        EXPECT_EQ(read.sample.size, c.size);
        EXPECT_EQ(read.sample.head, bytes.substr(0, std::min(c.head, c.size)));
        // substr accepts a start equal to the size and gives an empty string, which covers the
        // rows without a tail. A larger start would throw.
        EXPECT_EQ(read.sample.tail, bytes.substr(c.tailStart));
        EXPECT_EQ(read.sample.TailOffset(), c.tailStart);
    }
}

// A normal open of a FIFO for reading blocks until a writer comes, which would hang the test, and
// /dev/zero has no end. A folder and an empty path count as missing, not as unreadable.
TEST(FileHeadTailTest, OnlyRegularFilesAreRead)
{
    TempDir dir;
    const std::string fifo = dir.File("pipe");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const std::string locked = dir.Write("locked.wav", "RIFF");
    ::chmod(locked.c_str(), 0);
    const bool root = ::geteuid() == 0;  // reads anything regardless of permissions
    const struct {
        std::string path;
        Status status;
    } cases[] = {
        {fifo, Status::CannotRead},  // without waiting for a writer
        {"/dev/zero", Status::CannotRead},
        {"/dev/null", Status::CannotRead},
        {dir.File("none.wav"), Status::Missing},
        {dir.File("none/deeper.wav"), Status::Missing},
        {dir.Path(), Status::Missing},
        {"", Status::Missing},
        {locked, root ? Status::Ok : Status::CannotRead},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        EXPECT_EQ(ReadHeadTail(c.path, 4096, 4096).status, c.status);
    }
}

}  // namespace
