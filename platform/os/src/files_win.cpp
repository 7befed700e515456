/*
 * Implements file access on Windows by opening paths with CreateFileW and wrapping the handle in a
 * C runtime descriptor. Callers hold the int, while reads, writes and seeks turn it back into the
 * handle and go straight to the system. open_for_reading and open_for_writing classify what they
 * opened through the handle, not the path, and refuse anything but a regular file before a
 * descriptor is made. read_some, write_all, seek_to and current_position share the handle's one
 * file position, whereas read_at names its own offset. Error texts mostly come from the thread's
 * last error code, which must be read before another system call replaces it.
 */
#include <windows.h>
// After windows.h:
#include <fcntl.h>
#include <io.h>

#include <climits>

#include "os/files.h"
#include "os/wide.h"

namespace zos {
namespace {

// Whole reads and writes go through in pieces the API's 32-bit counts can hold.
constexpr DWORD kMaxPieceBytes = 1u << 30;
// Not in MinGW's headers: "An operation is not supported on a directory."
constexpr DWORD kErrorDirectoryNotSupported = 336;
// 100 ns ticks between 1601-01-01 and 1970-01-01.
constexpr int64_t kUnixEpochTicks = 116444736000000000;

// The descriptor keeps ownership: the returned handle must not go to CloseHandle, and it ends when
// the descriptor is closed.
HANDLE handle_of(int fd) {
  return reinterpret_cast<HANDLE>(_get_osfhandle(fd));
}

std::string text_of(DWORD code) {
  return windows_error_text(code);
}

int64_t unix_ns(FILETIME t) {
  // The high half is widened before the shift, since shifting a 32-bit value by 32 is undefined.
  // High 1 and low 5 give 4294967301.
  const int64_t ticks = (static_cast<int64_t>(t.dwHighDateTime) << 32) | t.dwLowDateTime;
  // One second after the epoch is 10000000 ticks and gives 1000000000 ns; times before 1970 come
  // out negative.
  return (ticks - kUnixEpochTicks) * 100;
}

// A name surrogate (symbolic link, junction) points elsewhere; other reparse points
// (deduplicated or cloud files) are the file itself.
bool is_link_handle(HANDLE h, DWORD attributes) {
  if ((attributes & FILE_ATTRIBUTE_REPARSE_POINT) == 0) return false;
  FILE_ATTRIBUTE_TAG_INFO tag{};
  // An entry whose tag cannot be read counts as a link, so callers that refuse links refuse it
  // too.
  if (!GetFileInformationByHandleEx(h, FileAttributeTagInfo, &tag, sizeof tag)) return true;
  return IsReparseTagNameSurrogate(tag.ReparseTag);
}

// Pass `links_count` as true when the handle was opened with FILE_FLAG_OPEN_REPARSE_POINT. Without
// that flag the open has already followed the link, and the handle describes the target.
EntryInfo info_of_handle(HANDLE h, bool links_count) {
  EntryInfo info;
  BY_HANDLE_FILE_INFORMATION fi{};
  // Pipes and consoles have no file information to query, so they are sorted out first and keep
  // the default size and time.
  if (GetFileType(h) != FILE_TYPE_DISK) {
    info.kind = EntryKind::Other;
    return info;
  }
  if (!GetFileInformationByHandle(h, &fi)) return info;
  info.modified_ns = unix_ns(fi.ftLastWriteTime);
  // Links are tested before folders because a link to a folder carries the directory attribute as
  // well.
  if (links_count && is_link_handle(h, fi.dwFileAttributes)) {
    info.kind = EntryKind::Link;
  } else if (fi.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
    info.kind = EntryKind::Folder;
  } else {
    info.kind = EntryKind::Regular;
    info.size = (static_cast<uint64_t>(fi.nFileSizeHigh) << 32) | fi.nFileSizeLow;
  }
  return info;
}

// An open must share the access that others already hold, so this lets us open a file someone is
// writing. It also leaves others free to write, rename or delete it meanwhile.
constexpr DWORD kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

// Hands the handle to the C runtime; closes it when that fails.
std::optional<File> adopt(HANDLE h, int flags, std::string& error) {
  // On success the descriptor owns the handle, on failure it is closed below, so callers must not
  // use `h` after this call. _O_BINARY stops the runtime from translating line ends.
  const int fd = _open_osfhandle(reinterpret_cast<intptr_t>(h), flags | _O_BINARY | _O_NOINHERIT);
  if (fd < 0) {
    error = text_of(ERROR_TOO_MANY_OPEN_FILES);
    CloseHandle(h);
    return std::nullopt;
  }
  return File(fd);
}

}  // namespace

// Call this directly after the failing call: even a CloseHandle in between may replace the code.
std::string last_error_text() {
  return text_of(GetLastError());
}

EntryInfo query_path(const std::string& path, bool follow_links) {
  // CreateFileW opens a folder only with FILE_FLAG_BACKUP_SEMANTICS. open_for_reading leaves the
  // flag out, which is why folders fail there.
  const DWORD flags = FILE_FLAG_BACKUP_SEMANTICS | (follow_links ? 0 : FILE_FLAG_OPEN_REPARSE_POINT);
  const HANDLE h = CreateFileW(widen(path).c_str(), FILE_READ_ATTRIBUTES, kShareAll, nullptr, OPEN_EXISTING,
                               flags, nullptr);
  // Every failed open, a denied one included, gives the same default EntryInfo.
  if (h == INVALID_HANDLE_VALUE) return {};
  const EntryInfo info = info_of_handle(h, !follow_links);
  CloseHandle(h);
  return info;
}

EntryInfo query_open(int fd) {
  const HANDLE h = handle_of(fd);
  if (h == INVALID_HANDLE_VALUE) return {};
  return info_of_handle(h, false);
}

bool File::close() {
  if (fd_ < 0) return true;
  const bool ok = _close(fd_) == 0;
  // The number is forgotten even when _close fails: the runtime may hand it out again, and a
  // second close would then hit another file.
  fd_ = -1;
  return ok;
}

std::optional<File> open_for_reading(const std::string& path, std::string& error, bool follow_links,
                                     EntryKind* refused) {
  // Missing stays in place for failures that have nothing to do with the entry's kind, such as a
  // sharing violation.
  if (refused != nullptr) *refused = EntryKind::Missing;
  const DWORD flags = FILE_ATTRIBUTE_NORMAL | (follow_links ? 0 : FILE_FLAG_OPEN_REPARSE_POINT);
  const HANDLE h =
      CreateFileW(widen(path).c_str(), GENERIC_READ, kShareAll, nullptr, OPEN_EXISTING, flags, nullptr);
  if (h == INVALID_HANDLE_VALUE) {
    // Saved now because query_path below makes system calls that can replace the last error.
    DWORD code = GetLastError();
    // A folder cannot be opened as a file at all; say so rather than "access denied".
    if (code == ERROR_ACCESS_DENIED && query_path(path, follow_links).kind == EntryKind::Folder) {
      code = kErrorDirectoryNotSupported;
      if (refused != nullptr) *refused = EntryKind::Folder;
    }
    error = text_of(code);
    return std::nullopt;
  }
  // The check looks at the handle that will be read, so replacing the path after the open cannot
  // change the answer.
  const EntryInfo info = info_of_handle(h, !follow_links);
  if (info.kind != EntryKind::Regular) {
    CloseHandle(h);
    if (refused != nullptr) *refused = info.kind;
    error = text_of(info.kind == EntryKind::Folder ? kErrorDirectoryNotSupported : ERROR_NOT_SUPPORTED);
    return std::nullopt;
  }
  return adopt(h, _O_RDONLY, error);
}

std::optional<File> create_new_file(const std::string& path, std::string& error, bool* exists, bool) {
  // CREATE_NEW tests and creates in one step, so of two callers racing for a name only one
  // succeeds. Leaving out FILE_SHARE_WRITE keeps other writers away while the handle is open. The
  // unnamed last parameter has no effect here.
  const HANDLE h =
      CreateFileW(widen(path).c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_DELETE, nullptr,
                  CREATE_NEW, FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
  if (h == INVALID_HANDLE_VALUE) {
    const DWORD code = GetLastError();
    if (exists != nullptr) *exists = code == ERROR_FILE_EXISTS || code == ERROR_ALREADY_EXISTS;
    error = text_of(code);
    return std::nullopt;
  }
  if (exists != nullptr) *exists = false;
  return adopt(h, _O_WRONLY, error);
}

std::optional<File> open_for_writing(const std::string& path, std::string& error) {
  // The link itself is opened, if one is there, and then refused: no gap for a swap.
  const HANDLE h =
      CreateFileW(widen(path).c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_DELETE, nullptr,
                  OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
  if (h == INVALID_HANDLE_VALUE) {
    error = last_error_text();
    return std::nullopt;
  }
  const EntryInfo info = info_of_handle(h, true);
  if (info.kind != EntryKind::Regular) {
    CloseHandle(h);
    error = text_of(ERROR_NOT_SUPPORTED);
    return std::nullopt;
  }
  // The position is still 0 after the open, so this empties the file. It waits for the kind check,
  // which is why the open uses OPEN_ALWAYS and not a truncating mode: a refused entry keeps its
  // content.
  if (!SetEndOfFile(h)) {
    error = last_error_text();
    CloseHandle(h);
    return std::nullopt;
  }
  return adopt(h, _O_WRONLY, error);
}

bool read_some(int fd, void* out, size_t n, size_t& got, std::string& error) {
  got = 0;
  DWORD r = 0;
  // A request for 3 GiB is cut to 1 GiB, so callers must go by `got` and ask again for the rest.
  const DWORD want = n > kMaxPieceBytes ? kMaxPieceBytes : static_cast<DWORD>(n);
  if (!ReadFile(handle_of(fd), out, want, &r, nullptr)) {
    const DWORD code = GetLastError();
    // A pipe whose writer has closed reports a broken pipe; that is the end of the data, told as
    // success with `got` 0.
    if (code == ERROR_HANDLE_EOF || code == ERROR_BROKEN_PIPE) return true;
    error = text_of(code);
    return false;
  }
  got = r;
  return true;
}

// Repeats until `n` bytes are in or the file ends, so success with `got` below `n` means the end
// was reached. After a failure `got` still counts the bytes already stored in `out`.
bool read_at(int fd, uint64_t offset, void* out, size_t n, size_t& got, std::string& error) {
  got = 0;
  auto* p = static_cast<char*>(out);
  const HANDLE h = handle_of(fd);
  while (got < n) {
    OVERLAPPED at{};
    const uint64_t from = offset + got;
    // The 64-bit offset is split in two: 4294967301 becomes Offset 5 and OffsetHigh 1.
    at.Offset = static_cast<DWORD>(from);
    at.OffsetHigh = static_cast<DWORD>(from >> 32);
    const size_t left = n - got;
    const DWORD want = left > kMaxPieceBytes ? kMaxPieceBytes : static_cast<DWORD>(left);
    DWORD r = 0;
    if (!ReadFile(h, p + got, want, &r, &at)) {
      const DWORD code = GetLastError();
      if (code == ERROR_HANDLE_EOF) break;
      error = text_of(code);
      return false;
    }
    // A read of zero bytes also means the end; without this the loop would not finish.
    if (r == 0) break;
    got += r;
  }
  return true;
}

// Writes at the handle's position and moves it on. After a failure, part of the data may already
// be in the file, and how much is not reported.
bool write_all(int fd, const void* data, size_t n, std::string& error) {
  const auto* p = static_cast<const char*>(data);
  const HANDLE h = handle_of(fd);
  while (n > 0) {
    const DWORD want = n > kMaxPieceBytes ? kMaxPieceBytes : static_cast<DWORD>(n);
    DWORD put = 0;
    if (!WriteFile(h, p, want, &put, nullptr)) {
      error = last_error_text();
      return false;
    }
    p += put;
    n -= put;
  }
  return true;
}

// The system demands write access for this, so a descriptor from open_for_reading fails. Data
// still in a stream's own buffer is not covered and needs fflush first.
bool flush_to_disk(int fd, std::string& error) {
  if (FlushFileBuffers(handle_of(fd))) return true;
  error = last_error_text();
  return false;
}

bool seek_to(int fd, uint64_t offset, std::string& error) {
  LARGE_INTEGER to;
  to.QuadPart = static_cast<LONGLONG>(offset);
  if (SetFilePointerEx(handle_of(fd), to, nullptr, FILE_BEGIN)) return true;
  error = last_error_text();
  return false;
}

std::optional<uint64_t> current_position(int fd) {
  LARGE_INTEGER zero{}, at{};
  if (!SetFilePointerEx(handle_of(fd), zero, &at, FILE_CURRENT)) return std::nullopt;
  return static_cast<uint64_t>(at.QuadPart);
}

// Both descriptors refer to the same open file, so a read or seek through one moves the position
// of the other.
std::optional<File> duplicate(int fd, std::string& error) {
  // Child programs inherit only the handles they are given (spawn_win.cpp).
  File copy(_dup(fd));
  if (!copy.is_open()) {
    error = last_error_text();
    return std::nullopt;
  }
  return copy;
}

std::FILE* open_stream(File file, const char* mode, std::string& error) {
  std::FILE* stream = _fdopen(file.fd(), mode);
  if (stream == nullptr) {
    error = text_of(ERROR_TOO_MANY_OPEN_FILES);
    return nullptr;
  }
  // From here fclose closes the descriptor, so the File gives it up. Releasing it before the check
  // would leave it without an owner when _fdopen fails.
  file.release();
  return stream;
}

// Goes through the runtime because the stream buffers data; moving the handle with seek_to would
// leave that buffer out of step.
bool seek_stream(std::FILE* stream, uint64_t offset) {
  return _fseeki64(stream, static_cast<__int64>(offset), SEEK_SET) == 0;
}

int64_t tell_stream(std::FILE* stream) {
  return _ftelli64(stream);
}

int stream_descriptor(std::FILE* stream) {
  return _fileno(stream);
}

std::optional<std::vector<FolderEntry>> list_folder(const std::string& path, std::string& error) {
  std::string pattern = path;
  // "C:\data" becomes "C:\data\*", while "C:\" becomes "C:\*" without a doubled separator.
  if (pattern.empty() || (pattern.back() != '\\' && pattern.back() != '/')) pattern += '\\';
  pattern += '*';
  WIN32_FIND_DATAW data{};
  const HANDLE find = FindFirstFileExW(widen(pattern).c_str(), FindExInfoBasic, &data, FindExSearchNameMatch,
                                       nullptr, FIND_FIRST_EX_LARGE_FETCH);
  if (find == INVALID_HANDLE_VALUE) {
    error = last_error_text();
    return std::nullopt;
  }
  std::vector<FolderEntry> entries;
  do {
    const std::wstring name = data.cFileName;
    // In a do-while loop, continue still runs the condition, so FindNextFileW moves on to the next
    // entry.
    if (name == L"." || name == L"..") continue;
    FolderEntry e;
    e.name = narrow(name);
    // dwReserved0 holds a reparse tag only when the attribute is set, so the attribute must be
    // tested first.
    if ((data.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) &&
        IsReparseTagNameSurrogate(data.dwReserved0)) {
      e.kind = EntryKind::Link;
    } else if (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
      e.kind = EntryKind::Folder;
    } else {
      e.kind = EntryKind::Regular;
    }
    entries.push_back(std::move(e));
  } while (FindNextFileW(find, &data));
  // The loop ends the same way at the last entry and on a failure; only this code tells them
  // apart, and it must be read before FindClose.
  const DWORD code = GetLastError();
  FindClose(find);
  if (code != ERROR_NO_MORE_FILES) {
    error = text_of(code);
    return std::nullopt;
  }
  return entries;
}

bool remove_file(const std::string& path) {
  const std::wstring w = widen(path);
  // A link to a folder is removed as a folder entry; what it points to stays.
  const DWORD attributes = GetFileAttributesW(w.c_str());
  // INVALID_FILE_ATTRIBUTES has all bits set, so without the first test a missing path would pass
  // for a folder.
  if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY)) {
    if ((attributes & FILE_ATTRIBUTE_REPARSE_POINT) == 0) return false;
    return RemoveDirectoryW(w.c_str()) != 0;
  }
  return DeleteFileW(w.c_str()) != 0;
}

bool remove_empty_folder(const std::string& path) {
  return RemoveDirectoryW(widen(path).c_str()) != 0;
}

}  // namespace zos
