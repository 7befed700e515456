#include "os/files.h"

namespace zos {

File& File::operator=(File&& other) noexcept {
  if (this != &other) {
    close();
    fd_ = other.release();
  }
  return *this;
}

int File::release() {
  const int fd = fd_;
  fd_ = -1;
  return fd;
}

std::FILE* open_reading_stream(const std::string& path, std::string& error) {
  std::optional<File> file = open_for_reading(path, error);
  if (!file) return nullptr;
  return open_stream(std::move(*file), "rb", error);
}

}  // namespace zos
