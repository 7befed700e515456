#include <windows.h>

#include <atomic>

#include "os/process.h"
#include "os/special_files.h"
#include "os/wide.h"

namespace zos {

Fifo::~Fifo() {
  if (!path_.empty() && handle_ != 0) CloseHandle(reinterpret_cast<HANDLE>(handle_));
}

std::optional<Fifo> make_fifo(const std::string&, const std::string& name, std::string& error) {
  static std::atomic<unsigned> counter{0};
  std::string path = "\\\\.\\pipe\\zelphar_" + std::to_string(current_process_id()) + "_" +
                     std::to_string(counter.fetch_add(1)) + "_" + name;
  const HANDLE h =
      CreateNamedPipeW(widen(path).c_str(), PIPE_ACCESS_OUTBOUND | FILE_FLAG_FIRST_PIPE_INSTANCE,
                       PIPE_TYPE_BYTE | PIPE_WAIT, PIPE_UNLIMITED_INSTANCES, 4096, 4096, 0, nullptr);
  if (h == INVALID_HANDLE_VALUE) {
    error = windows_error_text(GetLastError());
    return std::nullopt;
  }
  return Fifo(std::move(path), reinterpret_cast<intptr_t>(h));
}

std::string endless_device_path() {
  return "\\\\.\\NUL";
}

}  // namespace zos
