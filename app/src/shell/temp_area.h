#pragma once
// The temporary area for files the user never names (a point file taken out of an
// archive, a work file's extracted source) with one private folder per running process,
// and the clean-up of folders that earlier runs left behind.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace zelphar {

inline constexpr const char* kTempAreaName = "zelphar_一時";
inline constexpr const char* kProcessFolderPrefix = "zel_";

// The per-user cache folder joined with "zelphar"; not created here.
std::optional<std::string> local_data_dir();

struct TempAreaInputs {
  std::optional<std::string> folder_setting;  // the temporary-folder setting
  std::optional<std::string> executable_folder;
  std::optional<std::string> local_data;
  uint32_t pid = 0;
};

// The preferred area (setting or executable folder, joined with zelphar_一時) when it can
// be created private and written; else the local data folder.
std::optional<std::string> choose_temp_area(const TempAreaInputs& in);
// The same for this process and its settings.
std::optional<std::string> init_temp_area();

// This process's folder in the area (zel_ + pid), fixed on first use; not created.
std::optional<std::string> process_temp_folder_path();
// Creates it private; false when that fails.
bool ensure_process_temp_folder();

std::string canonical_path_lenient(const std::string& path);
// True when the path lies in the local data folder or the area holding this process's
// folder; save targets there are refused.
bool is_inside_temp_area(const std::string& path);
bool is_inside_any(const std::string& path, const std::vector<std::string>& roots);

using ProcessProbe = std::function<bool(uint32_t pid)>;

// Removes zel_<pid> folders of processes that no longer run from the area and the local
// data folder, and 16-hex-digit folders from the local data folder. Only folders of this
// user are looked into; links are never followed; a process that may run keeps its folder.
void remove_stale_folders(const std::vector<std::string>& folders,
                          const std::optional<std::string>& local_data, uint32_t pid,
                          const ProcessProbe& may_run);

// Parses the number after "zel_": unsigned 32-bit decimal, optional "+".
std::optional<uint32_t> process_folder_id(const std::string& name);

struct TempFileRecord {
  std::string path;
  uint64_t size = 0;
  std::optional<int64_t> modified_ns;  // last write, nanoseconds since 1970
};

// The record of a file as it is now; none when it is not a regular file.
std::optional<TempFileRecord> record_temp_file(const std::string& path);

// Deletes each recorded file that is still the same regular file (size and last-write
// time), then its folder when empty; then removes the per-process folder. Failures are
// ignored.
void cleanup_temp_files(const std::vector<TempFileRecord>& records);
void remove_process_folder(const std::optional<std::string>& folder);

}  // namespace zelphar
