#pragma once
// The copy a user would otherwise make: read, write, flush to disk, in 8 MiB pieces.

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "os/files.h"
#include "os/path_text.h"

// Seconds the copy of `from` to the new file `to` took.
inline double plain_copy(const std::filesystem::path& from, const std::filesystem::path& to) {
  const auto t0 = std::chrono::steady_clock::now();
  std::string error;
  std::optional<zos::File> in = zos::open_for_reading(zos::path_text(from), error);
  std::optional<zos::File> out = zos::create_new_file(zos::path_text(to), error);
  if (!in || !out) {
    std::fprintf(stderr, "%s\n", error.c_str());
    return 0;
  }
  std::vector<uint8_t> piece(8u << 20);
  size_t n = 0;
  while (zos::read_some(in->fd(), piece.data(), piece.size(), n, error) && n > 0)
    if (!zos::write_all(out->fd(), piece.data(), n, error)) std::fprintf(stderr, "%s\n", error.c_str());
  zos::flush_to_disk(out->fd(), error);
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}
