#pragma once
// The readers under test take paths: each input is written to one file in a private
// temporary folder, made once per fuzzing process and removed when it ends. The folder
// is in memory where the system has such a place: a disk file system costs more in
// creating, reading and removing a small file than most readers take on its bytes.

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
  bool in_memory = false;
  PrivateFolder() {
    std::error_code ec;
    in_memory = std::filesystem::is_directory("/dev/shm", ec);
    const std::string parent = in_memory ? "/dev/shm" : zos::system_temp_folder();
    const std::optional<std::string> made = zos::create_unique_private_folder(parent, "zelphar_fuzz_");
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
  // On disk a new file each time: ext4 writes a truncated-and-rewritten file out to disk on
  // close, which would make every run wait for the disk. In memory truncating is cheaper.
  std::error_code ignored;
  if (!dir.in_memory) std::filesystem::remove(p, ignored);
  std::ofstream out(p, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
  if (!out.flush()) std::abort();
  return p;
}

}  // namespace zelphar::fuzzing
