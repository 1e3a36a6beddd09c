#pragma once
#include "core/FileSample.h"

#include <cstddef>
#include <cstdint>
#include <string>

// Up to head bytes from the start of a regular file and up to tail bytes from its end
// (see FileSample). A folder or a name that does not exist is Missing; a FIFO, socket or
// device is CannotRead at once, without blocking.
FileRead ReadHeadTail(const std::string& path, size_t head, size_t tail);
// Up to count bytes of a regular file from offset; empty when there are none or it cannot be read.
std::string ReadBytesAt(const std::string& path, uint64_t offset, size_t count);
