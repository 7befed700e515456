#pragma once
// The readers under test take paths: each input is written to one file in a private
// temporary folder, made once per fuzzing process and removed when it ends.

#include <fcntl.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>

namespace zelphar::fuzzing {

struct PrivateFolder {
  std::filesystem::path path;
  PrivateFolder() {
    std::string tmpl = (std::filesystem::temp_directory_path() / "zelphar_fuzz_XXXXXX").string();
    if (!::mkdtemp(tmpl.data())) std::abort();
    path = tmpl;
  }
  ~PrivateFolder() {
    std::error_code ec;
    std::filesystem::remove_all(path, ec);
  }
};

inline std::filesystem::path input_file(const char* name, const uint8_t* data, size_t size) {
  static const PrivateFolder dir;
  const std::filesystem::path p = dir.path / name;
  // A new file each time: ext4 writes a truncated-and-rewritten file out to disk on close,
  // which would make every run wait for the disk.
  ::unlink(p.c_str());
  const int fd = ::open(p.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
  if (fd < 0) std::abort();
  for (size_t done = 0; done < size;) {
    const ssize_t n = ::write(fd, data + done, size - done);
    if (n <= 0) std::abort();
    done += static_cast<size_t>(n);
  }
  ::close(fd);
  return p;
}

}  // namespace zelphar::fuzzing
