#pragma once
// The copy a user would otherwise make: read, write, flush to disk, in 8 MiB pieces.

#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <vector>

// Seconds the copy of `from` to the new file `to` took.
inline double plain_copy(const std::filesystem::path& from, const std::filesystem::path& to) {
  const auto t0 = std::chrono::steady_clock::now();
  const int in = ::open(from.c_str(), O_RDONLY);
  const int out = ::open(to.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0600);
  std::vector<uint8_t> piece(8u << 20);
  ssize_t n;
  while ((n = ::read(in, piece.data(), piece.size())) > 0)
    if (::write(out, piece.data(), static_cast<size_t>(n)) != n) std::perror("write");
  ::fsync(out);
  ::close(in);
  ::close(out);
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}
