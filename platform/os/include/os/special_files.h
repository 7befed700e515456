#pragma once
// Things at a path that are not files, for the tests of readers that must refuse them at
// once instead of waiting on them: a FIFO (on Windows a named pipe) and a device.

#include <cstdint>
#include <optional>
#include <string>

namespace zos {

// A FIFO nobody writes into; it goes when dropped. On POSIX it is made in the folder;
// on Windows named pipes live in the system's pipe space (\\.\pipe\), so the name is
// made unique there and the folder is not used.
class Fifo {
 public:
  Fifo(std::string path, intptr_t handle) : path_(std::move(path)), handle_(handle) {}
  Fifo(Fifo&& other) noexcept : path_(std::move(other.path_)), handle_(other.handle_) { other.path_.clear(); }
  Fifo& operator=(Fifo&&) = delete;
  Fifo(const Fifo&) = delete;
  Fifo& operator=(const Fifo&) = delete;
  ~Fifo();

  const std::string& path() const { return path_; }

 private:
  std::string path_;
  intptr_t handle_ = -1;  // the pipe's server end on Windows
};

std::optional<Fifo> make_fifo(const std::string& folder, const std::string& name, std::string& error);

// A device that gives bytes for ever: /dev/zero on POSIX, the null device on Windows.
std::string endless_device_path();

}  // namespace zos
