#pragma once
// Inputs that are not files, for the readers that must refuse them at once.

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>

#include "os/special_files.h"
#include "zelphar/utf8.h"

namespace zelphar::test {

// A FIFO nobody writes into (on Windows a named pipe, whose path is not in `dir`); it
// lives as long as the returned object.
inline zos::Fifo make_fifo(const std::filesystem::path& dir, const std::string& name) {
  std::string error;
  std::optional<zos::Fifo> fifo = zos::make_fifo(path_utf8(dir), name, error);
  if (!fifo) {
    ADD_FAILURE() << "no FIFO: " << error;
    return zos::Fifo({}, -1);
  }
  return std::move(*fifo);
}

inline std::filesystem::path path_of(const zos::Fifo& fifo) {
  return utf8_path(fifo.path());
}

}  // namespace zelphar::test
