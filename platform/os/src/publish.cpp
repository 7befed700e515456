/*
 * Writes a file under a temporary name beside its destination and gives it the final name only
 * when the bytes are complete and on disk. The temporary name carries the writer's process id, so
 * a later run can tell whose file it is and delete those of ended processes. create_temp_beside
 * does this cleanup before it makes a new file, and write_new_file takes the steps in order:
 * create, write, flush, close, publish.
 */
#include "os/publish.h"

#include <atomic>
#include <string_view>
#include <vector>

#include "os/folders.h"
#include "os/process.h"

namespace zos {
namespace {

// Names taken by earlier runs of the same process id are stepped over, up to this many.
constexpr int kTempNameAttempts = 1000;

// temp_file_name and temp_file_writer must agree on this prefix; files named with another one are
// no longer cleaned up.
constexpr std::string_view kTempPrefix = ".tmp_zelphar_";

// Decimal digits up to the next '_' or '.', advancing past them; none without any.
std::optional<uint64_t> number_at(std::string_view name, size_t& at) {
  uint64_t value = 0;
  const size_t start = at;
  // Nineteen digits always fit in 64 bits. A twentieth makes the test below reject the number
  // instead of letting it wrap.
  while (at < name.size() && name[at] >= '0' && name[at] <= '9' && at - start < 19)
    value = value * 10 + static_cast<uint64_t>(name[at++] - '0');
  if (at == start || (at < name.size() && name[at] >= '0' && name[at] <= '9')) return std::nullopt;
  return value;
}

}  // namespace

std::string temp_file_name(uint32_t process_id, uint64_t counter, const std::string& ext) {
  return std::string(kTempPrefix) + std::to_string(process_id) + "_" + std::to_string(counter) + "." + ext;
}

// Accepts only the exact shape temp_file_name makes: ".tmp_zelphar_123_7.tmp" gives 123, while a
// missing counter or a process id above 32 bits gives none.
std::optional<uint32_t> temp_file_writer(const std::string& name) {
  if (!name.starts_with(kTempPrefix)) return std::nullopt;
  size_t at = kTempPrefix.size();
  const std::optional<uint64_t> pid = number_at(name, at);
  if (!pid || *pid > UINT32_MAX || at >= name.size() || name[at] != '_') return std::nullopt;
  ++at;
  if (!number_at(name, at) || at >= name.size() || name[at] != '.') return std::nullopt;
  return static_cast<uint32_t>(*pid);
}

// Atomic, so two threads never get the same number and their names cannot collide.
uint64_t next_temp_counter() {
  static std::atomic<uint64_t> counter{0};
  return counter.fetch_add(1);
}

size_t remove_stale_temps(const std::string& folder) {
  const std::string where = folder.empty() ? "." : folder;
  if (query_path(where, false).kind != EntryKind::Folder) return 0;
  std::string error;
  const std::optional<std::vector<FolderEntry>> entries = list_folder(where, error);
  if (!entries) return 0;
  const uint32_t self = current_process_id();
  size_t removed = 0;
  for (const FolderEntry& e : *entries) {
    if (e.kind != EntryKind::Regular) continue;
    const std::optional<uint32_t> writer = temp_file_writer(e.name);
    // Files of this process may still be in use by another thread. The process lookup comes last
    // because it can be costly: on Windows it runs a program.
    if (!writer || *writer == self || process_may_be_running(*writer)) continue;
    if (remove_file(join_path(where, e.name))) ++removed;
  }
  return removed;
}

std::optional<TempFile> create_temp_beside(const std::string& target, const std::string& ext,
                                           std::string& error, bool owner_only) {
  const std::string folder = parent_folder(target);
  remove_stale_temps(folder);
  for (int attempt = 0; attempt < kTempNameAttempts; ++attempt) {
    const std::string name = temp_file_name(current_process_id(), next_temp_counter(), ext);
    const std::string path = folder.empty() ? name : join_path(folder, name);
    bool exists = false;
    if (std::optional<File> f = create_new_file(path, error, &exists, owner_only))
      return TempFile{path, std::move(*f)};
    // The failure was not a taken name, so another number would not help; error says why.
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
  // Closed before publishing, as closing can still report a failed write. The error text is
  // replaced only if writing had succeeded, which keeps the first cause.
  const bool closed = temp->file.close();
  if (written && !closed) result.error = last_error_text();
  if (written && closed) result = publish_no_replace(temp->path, destination);
  // Publishing uses up the temporary name; after any other outcome the file is still there and
  // must go.
  if (result.outcome != PublishOutcome::Published) remove_file(temp->path);
  return result;
}

}  // namespace zos
