#include "zelphar/safe_publish.h"

#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>

#include "io/fd_write.h"
#include "zelphar/text_format.h"

namespace zelphar {

uint64_t next_temp_counter() {
  static std::atomic<uint64_t> counter{0};
  return counter.fetch_add(1);
}

std::filesystem::path temp_path_beside(const std::filesystem::path& destination, uint64_t counter,
                                       const std::string& ext_lower) {
  const std::string name =
      format_text(".tmp_{}_{}.{}", static_cast<long long>(::getpid()), counter, ext_lower);
  const std::filesystem::path folder = destination.parent_path();
  return folder.empty() ? std::filesystem::path(name) : folder / name;
}

std::string system_error_text(int err) {
  return std::strerror(err);
}

Result<TempFile> create_temp_beside(const std::filesystem::path& destination, const std::string& ext_lower) {
  for (int attempt = 0; attempt < kTempNameAttempts; ++attempt) {
    const std::filesystem::path p = temp_path_beside(destination, next_temp_counter(), ext_lower);
    const int fd = ::open(p.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
    if (fd >= 0) return TempFile{p, fd};
    if (errno != EEXIST) return Error{system_error_text(errno)};
  }
  return Error{"一時ファイルを作成できませんでした"};
}

PublishResult publish_no_replace(const std::filesystem::path& temp,
                                 const std::filesystem::path& destination) {
  struct stat st;
  if (::lstat(destination.c_str(), &st) == 0) return {PublishOutcome::DestinationExists, {}};
  if (::link(temp.c_str(), destination.c_str()) == 0) {
    ::unlink(temp.c_str());
    return {PublishOutcome::Published, {}};
  }
  if (errno == EEXIST) return {PublishOutcome::DestinationExists, {}};
  // No hard links on this file system: a rename that refuses to replace.
  if (::renameat2(AT_FDCWD, temp.c_str(), AT_FDCWD, destination.c_str(), RENAME_NOREPLACE) == 0)
    return {PublishOutcome::Published, {}};
  if (errno == EEXIST) return {PublishOutcome::DestinationExists, {}};
  return {PublishOutcome::Failed, system_error_text(errno)};
}

Status write_new_file(const std::filesystem::path& destination, std::string_view bytes,
                      const std::string& ext_lower) {
  struct stat st;
  if (::lstat(destination.c_str(), &st) == 0) return Error{kNewFileExistsText};
  auto temp = create_temp_beside(destination, ext_lower);
  if (!temp) return temp.err();
  Status written = write_fd_all(temp->fd, bytes.data(), bytes.size());
  if (written && ::fsync(temp->fd) != 0) written = Error{system_error_text(errno)};
  if (::close(temp->fd) != 0 && written) written = Error{system_error_text(errno)};
  if (!written) {
    remove_quietly(temp->path);
    return written;
  }
  const PublishResult published = publish_no_replace(temp->path, destination);
  if (published.outcome == PublishOutcome::Published) return {};
  remove_quietly(temp->path);
  if (published.outcome == PublishOutcome::DestinationExists) return Error{kNewFileExistsText};
  return Error{published.system_text};
}

void remove_quietly(const std::filesystem::path& p) {
  std::error_code ec;
  std::filesystem::remove(p, ec);
}

}  // namespace zelphar
