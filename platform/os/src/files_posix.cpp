#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "os/files.h"

namespace zos {
namespace {

EntryKind kind_of(mode_t mode) {
  if (S_ISREG(mode)) return EntryKind::Regular;
  if (S_ISDIR(mode)) return EntryKind::Folder;
  if (S_ISLNK(mode)) return EntryKind::Link;
  return EntryKind::Other;
}

EntryInfo info_of(const struct stat& st) {
  EntryInfo info;
  info.kind = kind_of(st.st_mode);
  if (info.kind == EntryKind::Regular) info.size = static_cast<uint64_t>(st.st_size);
  info.modified_ns = static_cast<int64_t>(st.st_mtim.tv_sec) * 1'000'000'000 + st.st_mtim.tv_nsec;
  return info;
}

std::string text_of(int err) {
  return std::strerror(err);
}

}  // namespace

std::string last_error_text() {
  return text_of(errno);
}

EntryInfo query_path(const std::string& path, bool follow_links) {
  struct stat st {};
  const int r = follow_links ? ::stat(path.c_str(), &st) : ::lstat(path.c_str(), &st);
  return r == 0 ? info_of(st) : EntryInfo{};
}

EntryInfo query_open(int fd) {
  struct stat st {};
  return ::fstat(fd, &st) == 0 ? info_of(st) : EntryInfo{};
}

bool File::close() {
  if (fd_ < 0) return true;
  const bool ok = ::close(fd_) == 0;
  fd_ = -1;
  return ok;
}

std::optional<File> open_for_reading(const std::string& path, std::string& error, bool follow_links,
                                     EntryKind* refused) {
  if (refused != nullptr) *refused = EntryKind::Missing;
  const int flags = O_RDONLY | O_NONBLOCK | O_CLOEXEC | (follow_links ? 0 : O_NOFOLLOW);
  File file(::open(path.c_str(), flags));
  if (!file.is_open()) {
    const int err = errno;
    error = text_of(err);
    if (refused != nullptr && err == ELOOP) *refused = EntryKind::Link;  // O_NOFOLLOW met a link
    if (refused != nullptr && err == EISDIR) *refused = EntryKind::Folder;
    return std::nullopt;
  }
  struct stat st {};
  if (::fstat(file.fd(), &st) != 0) {
    error = text_of(errno);
    return std::nullopt;
  }
  if (!S_ISREG(st.st_mode)) {
    error = text_of(S_ISDIR(st.st_mode) ? EISDIR : EINVAL);
    if (refused != nullptr) *refused = kind_of(st.st_mode);
    return std::nullopt;
  }
  // Reads from here on may wait for the disk like any other.
  const int fl = ::fcntl(file.fd(), F_GETFL);
  if (fl >= 0) ::fcntl(file.fd(), F_SETFL, fl & ~O_NONBLOCK);
  return file;
}

std::optional<File> create_new_file(const std::string& path, std::string& error, bool* exists,
                                    bool owner_only) {
  File file(
      ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, owner_only ? 0600 : 0644));
  if (exists != nullptr) *exists = !file.is_open() && errno == EEXIST;
  if (!file.is_open()) {
    error = text_of(errno);
    return std::nullopt;
  }
  return file;
}

std::optional<File> open_for_writing(const std::string& path, std::string& error) {
  File file(::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0644));
  if (!file.is_open()) {
    error = text_of(errno);
    return std::nullopt;
  }
  return file;
}

bool read_some(int fd, void* out, size_t n, size_t& got, std::string& error) {
  got = 0;
  for (;;) {
    const ssize_t r = ::read(fd, out, n);
    if (r < 0 && errno == EINTR) continue;
    if (r < 0) {
      error = text_of(errno);
      return false;
    }
    got = static_cast<size_t>(r);
    return true;
  }
}

bool read_at(int fd, uint64_t offset, void* out, size_t n, size_t& got, std::string& error) {
  got = 0;
  auto* p = static_cast<char*>(out);
  while (got < n) {
    const ssize_t r = ::pread(fd, p + got, n - got, static_cast<off_t>(offset + got));
    if (r < 0 && errno == EINTR) continue;
    if (r < 0) {
      error = text_of(errno);
      return false;
    }
    if (r == 0) break;
    got += static_cast<size_t>(r);
  }
  return true;
}

bool write_all(int fd, const void* data, size_t n, std::string& error) {
  const auto* p = static_cast<const char*>(data);
  while (n > 0) {
    const ssize_t put = ::write(fd, p, n);
    if (put < 0 && errno == EINTR) continue;
    if (put < 0) {
      error = text_of(errno);
      return false;
    }
    p += put;
    n -= static_cast<size_t>(put);
  }
  return true;
}

bool flush_to_disk(int fd, std::string& error) {
  if (::fsync(fd) == 0) return true;
  error = text_of(errno);
  return false;
}

bool seek_to(int fd, uint64_t offset, std::string& error) {
  if (::lseek(fd, static_cast<off_t>(offset), SEEK_SET) >= 0) return true;
  error = text_of(errno);
  return false;
}

std::optional<uint64_t> current_position(int fd) {
  const off_t at = ::lseek(fd, 0, SEEK_CUR);
  if (at < 0) return std::nullopt;
  return static_cast<uint64_t>(at);
}

std::optional<File> duplicate(int fd, std::string& error) {
  File copy(::fcntl(fd, F_DUPFD_CLOEXEC, 0));
  if (!copy.is_open()) {
    error = text_of(errno);
    return std::nullopt;
  }
  return copy;
}

std::FILE* open_stream(File file, const char* mode, std::string& error) {
  std::FILE* stream = ::fdopen(file.fd(), mode);
  if (stream == nullptr) {
    error = text_of(errno);
    return nullptr;
  }
  file.release();
  return stream;
}

bool seek_stream(std::FILE* stream, uint64_t offset) {
  return ::fseeko(stream, static_cast<off_t>(offset), SEEK_SET) == 0;
}

int64_t tell_stream(std::FILE* stream) {
  return static_cast<int64_t>(::ftello(stream));
}

int stream_descriptor(std::FILE* stream) {
  return ::fileno(stream);
}

std::optional<std::vector<FolderEntry>> list_folder(const std::string& path, std::string& error) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  DIR* dir = fd >= 0 ? ::fdopendir(fd) : nullptr;
  if (dir == nullptr) {
    error = text_of(errno);
    if (fd >= 0) ::close(fd);
    return std::nullopt;
  }
  std::vector<FolderEntry> entries;
  while (const dirent* e = ::readdir(dir)) {
    const std::string name = e->d_name;
    if (name == "." || name == "..") continue;
    struct stat st {};
    const EntryKind kind = ::fstatat(::dirfd(dir), e->d_name, &st, AT_SYMLINK_NOFOLLOW) == 0
                               ? kind_of(st.st_mode)
                               : EntryKind::Missing;
    entries.push_back({name, kind});
  }
  ::closedir(dir);
  return entries;
}

bool remove_file(const std::string& path) {
  return ::unlink(path.c_str()) == 0;
}

bool remove_empty_folder(const std::string& path) {
  return ::rmdir(path.c_str()) == 0;
}

}  // namespace zos
