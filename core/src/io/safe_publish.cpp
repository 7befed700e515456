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

Result<TempFile> create_temp_beside(const std::filesystem::path& destination, const std::string& ext_lower,
                                    bool private_file) {
  for (int attempt = 0; attempt < kTempNameAttempts; ++attempt) {
    const std::filesystem::path p = temp_path_beside(destination, next_temp_counter(), ext_lower);
    const int fd =
        ::open(p.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, private_file ? 0600 : 0644);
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

Status NewFileSink::write(const void* data, size_t n) const {
  return write_fd_all(fd_, data, n);
}

bool destination_taken(const std::filesystem::path& p) {
  struct stat st;
  return ::lstat(p.c_str(), &st) == 0;
}

namespace {

// A rename or link is only durable once the folder holding the new name is on disk too.
void sync_folder_of(const std::filesystem::path& target) {
  const std::filesystem::path folder = target.parent_path().empty() ? "." : target.parent_path();
  const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  ::fsync(fd);
  ::close(fd);
}

Status fill_and_close(const TempFile& temp, const NewFileOptions& options, const NewFileWriter& write) {
  Status written = write(NewFileSink(temp.fd));
  // The data reaches the disk before the file shows under its final name.
  if (written && ::fsync(temp.fd) != 0)
    written = Error{format_text(options.finish_format, system_error_text(errno))};
  if (::close(temp.fd) != 0 && written)
    written = Error{format_text(options.finish_format, system_error_text(errno))};
  return written;
}

Status put_in_place(const std::filesystem::path& temp, const std::filesystem::path& destination,
                    const NewFileOptions& options) {
  if (options.replace) {
    if (::rename(temp.c_str(), destination.c_str()) != 0)
      return Error{format_text(options.publish_format, system_error_text(errno))};
    return {};
  }
  const PublishResult published = publish_no_replace(temp, destination);
  if (published.outcome == PublishOutcome::Published) return {};
  if (published.outcome == PublishOutcome::Failed)
    return Error{format_text(options.publish_format, published.system_text)};
  if (options.existing_will_do && options.existing_will_do()) return {};
  return Error{options.exists_text};
}

}  // namespace

Status write_new_file(const std::filesystem::path& destination, const NewFileOptions& options,
                      const NewFileWriter& write) {
  if (!options.replace && destination_taken(destination)) {
    if (options.existing_will_do && options.existing_will_do()) return {};
    return Error{options.exists_text};
  }
  Result<TempFile> temp = create_temp_beside(destination, options.temp_extension, options.private_file);
  if (!temp) return Error{format_text(options.create_format, error_text(temp))};
  Status result = fill_and_close(*temp, options, write);
  if (result) result = put_in_place(temp->path, destination, options);
  if (result) {
    sync_folder_of(destination);
    return {};
  }
  remove_quietly(temp->path);  // the partial copy, or the complete one that was refused
  return result;
}

Status write_new_file(const std::filesystem::path& destination, const NewFileOptions& options,
                      std::string_view bytes) {
  return write_new_file(destination, options, [&](const NewFileSink& out) -> Status {
    if (Status s = out.write(bytes); !s) return Error{format_text(options.finish_format, s.err().text)};
    return {};
  });
}

void remove_quietly(const std::filesystem::path& p) {
  std::error_code ec;
  std::filesystem::remove(p, ec);
}

}  // namespace zelphar
