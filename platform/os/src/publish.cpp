#include "os/publish.h"

#include <atomic>

#include "os/folders.h"
#include "os/process.h"

namespace zos {
namespace {

// Names taken by earlier runs of the same process id are stepped over, up to this many.
constexpr int kTempNameAttempts = 1000;

uint64_t next_temp_counter() {
  static std::atomic<uint64_t> counter{0};
  return counter.fetch_add(1);
}

}  // namespace

std::optional<TempFile> create_temp_beside(const std::string& target, const std::string& ext,
                                           std::string& error) {
  const std::string folder = parent_folder(target);
  for (int attempt = 0; attempt < kTempNameAttempts; ++attempt) {
    const std::string name = ".tmp_" + std::to_string(current_process_id()) + "_" +
                             std::to_string(next_temp_counter()) + "." + ext;
    const std::string path = folder.empty() ? name : join_path(folder, name);
    bool exists = false;
    if (std::optional<File> f = create_new_file(path, error, &exists)) return TempFile{path, std::move(*f)};
    if (!exists) return std::nullopt;
  }
  return std::nullopt;
}

PublishResult write_new_file(const std::string& destination, std::string_view bytes) {
  PublishResult result;
  std::optional<TempFile> temp = create_temp_beside(destination, "tmp", result.error);
  if (!temp) return result;
  const bool written = write_all(temp->file.fd(), bytes.data(), bytes.size(), result.error) &&
                       flush_to_disk(temp->file.fd(), result.error);
  const bool closed = temp->file.close();
  if (written && !closed) result.error = last_error_text();
  if (written && closed) result = publish_no_replace(temp->path, destination);
  if (result.outcome != PublishOutcome::Published) remove_file(temp->path);
  return result;
}

}  // namespace zos
