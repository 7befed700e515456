#include <windows.h>
// After windows.h:
#include <fcntl.h>
#include <io.h>

#include "os/instance_lock.h"
#include "os/wide.h"

namespace zos {

void InstanceLock::release() {
  if (fd_ >= 0) _close(fd_);  // closing the handle ends the lock
  fd_ = -1;
}

LockAttempt try_instance_lock(const std::string& path) {
  // The link itself is opened, if one is there, and then refused. Others may read and
  // write the file; the lock alone keeps a second instance out.
  const HANDLE h = CreateFileW(widen(path).c_str(), GENERIC_READ | GENERIC_WRITE,
                               FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_ALWAYS,
                               FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
  if (h == INVALID_HANDLE_VALUE) return {};
  BY_HANDLE_FILE_INFORMATION fi{};
  if (GetFileType(h) != FILE_TYPE_DISK || !GetFileInformationByHandle(h, &fi) ||
      (fi.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT)) != 0) {
    CloseHandle(h);
    return {};
  }
  const int fd = _open_osfhandle(reinterpret_cast<intptr_t>(h), _O_RDWR | _O_BINARY | _O_NOINHERIT);
  if (fd < 0) {
    CloseHandle(h);
    return {};
  }
  InstanceLock lock(fd);
  OVERLAPPED whole{};
  // The whole range a file can have, however long it grows.
  if (LockFileEx(h, LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, MAXDWORD, MAXDWORD, &whole))
    return {LockOutcome::Granted, std::move(lock)};
  if (GetLastError() == ERROR_LOCK_VIOLATION) return {LockOutcome::HeldByOther, {}};
  return {};
}

}  // namespace zos
