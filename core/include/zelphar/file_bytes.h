#pragma once
// Reading a whole input file into memory, with an upper bound chosen by the caller, and
// what a file's name says of its kind.

#include <cstdint>
#include <filesystem>
#include <string>

#include "zelphar/result.h"

namespace zelphar {

// At most `limit` bytes from the start of the file. A result of exactly `limit` bytes
// lets the caller tell a file that is too large (ask for one byte more than allowed).
// Only plain files are read (a FIFO or device may never end). Failures give the
// system's error text alone.
Result<std::string> read_file_bytes(const std::filesystem::path& path, uint64_t limit);

// The same from an open descriptor (left open), with the size expected for reserving.
Result<std::string> read_fd_bytes(int fd, uint64_t limit, uint64_t expected_size);

// The extension of the file's name without its dot, ASCII letters in lower case; "" for
// none. A name whose only dot leads it (".tif") has none.
std::string lower_extension(const std::filesystem::path& path);

}  // namespace zelphar
