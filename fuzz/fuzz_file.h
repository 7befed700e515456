#pragma once
// The readers under test take paths: each input is written to one file in a private
// temporary folder, made once per fuzzing process and removed when it ends.

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>

#include "os/folders.h"
#include "os/private_folder.h"

namespace zelphar::fuzzing {

struct PrivateFolder {
  std::filesystem::path path;
  PrivateFolder() {
    const std::optional<std::string> made =
        zos::create_unique_private_folder(zos::system_temp_folder(), "zelphar_fuzz_");
    if (!made) std::abort();
    path = *made;
  }
  ~PrivateFolder() {
    std::error_code ec;
    std::filesystem::remove_all(path, ec);
  }
};

inline std::filesystem::path input_file(const char* name, const uint8_t* data, size_t size) {
  static const PrivateFolder dir;
  const std::filesystem::path p = dir.path / name;
  std::ofstream out(p, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
  if (!out.flush()) std::abort();
  return p;
}

}  // namespace zelphar::fuzzing
