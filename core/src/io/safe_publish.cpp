/*
 * Writes a file so that its final name appears once the content is complete. write_new_file()
 * creates a temporary file in the destination's folder, lets the caller fill it, closes it and
 * then puts it in place, with or without replacing an existing file. An error at one step skips
 * the later ones, and the temporary file is removed. The functions before it turn the results of
 * the zos layer into this library's own types.
 */
#include "zelphar/safe_publish.h"

#include <cstring>

#include "os/files.h"
#include "os/process.h"
#include "os/publish.h"
#include "zelphar/text_format.h"
#include "zelphar/utf8.h"

namespace zelphar {

uint64_t next_temp_counter() {
  return zos::next_temp_counter();
}

std::filesystem::path temp_path_beside(const std::filesystem::path& destination, uint64_t counter,
                                       const std::string& ext_lower) {
  const std::string name = zos::temp_file_name(zos::current_process_id(), counter, ext_lower);
  const std::filesystem::path folder = destination.parent_path();
  // A bare name such as "out.las" has an empty parent path; the temporary name then stands alone
  // and, like the destination, is relative to the current directory.
  return folder.empty() ? utf8_path(name) : folder / utf8_path(name);
}

std::string system_error_text(int err) {
  return std::strerror(err);
}

Result<TempFile> create_temp_beside(const std::filesystem::path& destination, const std::string& ext_lower,
                                    bool private_file) {
  std::string error;
  std::optional<zos::TempFile> temp =
      zos::create_temp_beside(path_utf8(destination), ext_lower, error, private_file);
  if (!temp) return Error{error.empty() ? "一時ファイルを作成できませんでした" : error};
  // release() gives up ownership of the descriptor, so whoever receives the TempFile must close
  // it; fill_and_close() does so here.
  return TempFile{utf8_path(temp->path), temp->file.release()};
}

PublishResult publish_no_replace(const std::filesystem::path& temp, const std::filesystem::path& destination,
                                 bool to_disk) {
  const zos::PublishResult r = zos::publish_no_replace(path_utf8(temp), path_utf8(destination), to_disk);
  switch (r.outcome) {
    case zos::PublishOutcome::Published:
      return {PublishOutcome::Published, {}};
    case zos::PublishOutcome::DestinationExists:
      return {PublishOutcome::DestinationExists, {}};
    case zos::PublishOutcome::Failed:
      break;
  }
  return {PublishOutcome::Failed, r.error};
}

Status NewFileSink::write(const void* data, size_t n) const {
  std::string error;
  if (!zos::write_all(fd_, data, n, error)) return Error{error};
  return {};
}

bool destination_taken(const std::filesystem::path& p) {
  // Anything but a missing entry counts as taken, a folder included.
  return zos::query_path(path_utf8(p), false).kind != zos::EntryKind::Missing;
}

namespace {

Status fill_and_close(TempFile& temp, const NewFileOptions& options, const NewFileWriter& write) {
  zos::File file(temp.fd);
  // The local File owns the descriptor from here on; clearing the field keeps it from being closed
  // a second time through temp.
  temp.fd = -1;
  Status written = write(NewFileSink(file.fd()));
  // The data reaches the disk before the file shows under its final name, where it must.
  std::string error;
  if (written && options.to_disk && !zos::flush_to_disk(file.fd(), error))
    written = Error{format_text(options.finish_format, error)};
  // close() runs even after an earlier error, but its own failure is reported just when nothing
  // failed before, so the first cause is kept.
  if (!file.close() && written) written = Error{format_text(options.finish_format, zos::last_error_text())};
  return written;
}

Status put_in_place(const std::filesystem::path& temp, const std::filesystem::path& destination,
                    const NewFileOptions& options) {
  if (options.replace) {
    std::string error;
    if (!zos::replace_file(path_utf8(temp), path_utf8(destination), error))
      return Error{format_text(options.publish_format, error)};
    return {};
  }
  const PublishResult published = publish_no_replace(temp, destination, options.to_disk);
  if (published.outcome == PublishOutcome::Published) return {};
  if (published.outcome == PublishOutcome::Failed)
    return Error{format_text(options.publish_format, published.system_text)};
  // The destination can appear while the temporary file is being filled, after the check in
  // write_new_file(), so the caller is asked again whether the existing file will do.
  if (options.existing_will_do && options.existing_will_do()) return {};
  return Error{options.exists_text};
}

}  // namespace

Status write_new_file(const std::filesystem::path& destination, const NewFileOptions& options,
                      const NewFileWriter& write) {
  // This early check spares the work of filling a file that would be refused. It does not settle
  // the matter: without replace, the publishing step still reports a destination that appeared
  // since.
  if (!options.replace && destination_taken(destination)) {
    if (options.existing_will_do && options.existing_will_do()) return {};
    return Error{options.exists_text};
  }
  Result<TempFile> temp = create_temp_beside(destination, options.temp_extension, options.private_file);
  if (!temp) return Error{format_text(options.create_format, error_text(temp))};
  Status result = fill_and_close(*temp, options, write);
  if (result) result = put_in_place(temp->path, destination, options);
  if (result) return {};
  remove_quietly(temp->path);  // the partial copy, or the complete one that was refused
  return result;
}

Status write_new_file(const std::filesystem::path& destination, const NewFileOptions& options,
                      std::string_view bytes) {
  return write_new_file(destination, options, [&](const NewFileSink& out) -> Status {
    // The system's text is put into finish_format here because write_new_file() passes on a
    // writer's error unchanged.
    if (Status s = out.write(bytes); !s) return Error{format_text(options.finish_format, s.err().text)};
    return {};
  });
}

void remove_quietly(const std::filesystem::path& p) {
  zos::remove_file(path_utf8(p));
}

}  // namespace zelphar
