#pragma once
// Writing files the user chose without ever replacing an existing one: the data goes to
// a temporary file in the destination's folder, which is then linked (or renamed with
// no-replace) to its final name in one step.

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

#include "zelphar/result.h"

namespace zelphar {

// The next value of the process-wide counter of temporary names (starts at 0).
uint64_t next_temp_counter();

// ".tmp_{pid}_{counter}.{ext}" in the destination's folder (or the current folder).
std::filesystem::path temp_path_beside(const std::filesystem::path& destination, uint64_t counter,
                                       const std::string& ext_lower);

struct TempFile {
  std::filesystem::path path;
  int fd = -1;  // open for writing; the caller closes it
};

inline constexpr int kTempNameAttempts = 100;

// Creates a new temporary file exclusively, trying up to 100 names. A failure other than
// a taken name gives the system's text at once; 100 taken names give
// "一時ファイルを作成できませんでした".
Result<TempFile> create_temp_beside(const std::filesystem::path& destination, const std::string& ext_lower);

enum class PublishOutcome { Published, DestinationExists, Failed };

struct PublishResult {
  PublishOutcome outcome = PublishOutcome::Failed;
  std::string system_text;  // for Failed
};

// Puts `temp` in place as `destination` unless that exists: hard link (then the
// temporary name is removed), falling back to a rename that refuses to replace.
// On any outcome but Published the temporary file is left for the caller to remove.
PublishResult publish_no_replace(const std::filesystem::path& temp, const std::filesystem::path& destination);

inline constexpr const char* kNewFileExistsText =
    "同じ名前のファイルがあります。別の名前にしてください（上書きはしません）";

// Writes `bytes` as a new file at `destination`: a temporary file beside it, forced to
// disk, then published without replacing. An existing destination (before or at the
// publish) gives kNewFileExistsText and leaves it untouched; no partial file stays.
Status write_new_file(const std::filesystem::path& destination, std::string_view bytes,
                      const std::string& ext_lower);

// Removes a file, ignoring failures (cleanup after a failed save).
void remove_quietly(const std::filesystem::path& p);

// The system's text for errno value `err`.
std::string system_error_text(int err);

}  // namespace zelphar
