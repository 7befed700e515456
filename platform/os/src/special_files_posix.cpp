#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "os/folders.h"
#include "os/special_files.h"

namespace zos {

Fifo::~Fifo() {
  if (!path_.empty()) ::unlink(path_.c_str());
}

std::optional<Fifo> make_fifo(const std::string& folder, const std::string& name, std::string& error) {
  std::string path = join_path(folder, name);
  if (::mkfifo(path.c_str(), 0600) != 0) {
    error = std::strerror(errno);
    return std::nullopt;
  }
  return Fifo(std::move(path), -1);
}

std::string endless_device_path() {
  return "/dev/zero";
}

}  // namespace zos
