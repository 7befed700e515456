#pragma once
// Writing files the user chose without ever replacing an existing one: the data goes to
// a temporary file in the destination's folder, which is then linked (or renamed with
// no-replace) to its final name in one step.

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <span>
#include <string>
#include <string_view>

#include "zelphar/result.h"

namespace zelphar {

// The next value of the process-wide counter of temporary names (starts at 0).
uint64_t next_temp_counter();

// ".tmp_zelphar_{pid}_{counter}.{ext}" in the destination's folder (or the current folder).
std::filesystem::path temp_path_beside(const std::filesystem::path& destination, uint64_t counter,
                                       const std::string& ext_lower);

struct TempFile {
  std::filesystem::path path;
  int fd = -1;  // open for writing; the caller closes it
};

inline constexpr int kTempNameAttempts = 100;

// Creates a new temporary file exclusively, trying up to 100 names; private_file makes it
// readable by the user alone. A failure other than a taken name gives the system's text
// at once; 100 taken names give "一時ファイルを作成できませんでした".
Result<TempFile> create_temp_beside(const std::filesystem::path& destination, const std::string& ext_lower,
                                    bool private_file = false);

enum class PublishOutcome { Published, DestinationExists, Failed };

struct PublishResult {
  PublishOutcome outcome = PublishOutcome::Failed;
  std::string system_text;  // for Failed
};

// Puts `temp` in place as `destination` unless that exists: hard link (then the
// temporary name is removed), falling back to a rename that refuses to replace.
// On any outcome but Published the temporary file is left for the caller to remove.
PublishResult publish_no_replace(const std::filesystem::path& temp, const std::filesystem::path& destination,
                                 bool to_disk = true);

// The temporary file a writer fills; each write puts all its bytes (short writes resumed).
class NewFileSink {
 public:
  explicit NewFileSink(int fd) : fd_(fd) {}
  Status write(const void* data, size_t n) const;
  Status write(std::string_view bytes) const { return write(bytes.data(), bytes.size()); }
  // For a writer that needs the descriptor itself (a stdio stream over a dup of it); it
  // must not close this one.
  int descriptor() const { return fd_; }

 private:
  int fd_;
};

// The refusal of a destination that is already there, as every export and save words it.
inline constexpr const char* kNewFileExistsText =
    "同じ名前のファイルがあります。別の名前にしてください（上書きはしません）";

// Fills the temporary file. Its error is returned unchanged and the temporary file goes.
using NewFileWriter = std::function<Status(const NewFileSink&)>;

// How write_new_file puts a file in place and how its own failures read. The formats
// take the system's text for "{}".
struct NewFileOptions {
  std::string temp_extension{};            // of the temporary name, lower case
  std::string exists_text{};               // the destination is there, before writing or at publishing
  std::string_view create_format = "{}";   // the temporary file could not be made
  std::string_view finish_format = "{}";   // writing (the bytes form), syncing or closing failed
  std::string_view publish_format = "{}";  // it could not be put in place
  // Replaces the destination in one step instead of refusing it (files the program owns).
  bool replace = false;
  bool private_file = false;  // readable by the user alone (settings)
  // False for a copy the program makes for itself in its own per-run folder and checks
  // before every use (extracted embedded files): waiting for the disk gains nothing there.
  bool to_disk = true;
  // Asked when the destination appeared meanwhile: true when what is there will do.
  std::function<bool()> existing_will_do{};
};

// Writes a new file at `destination` without ever replacing one (unless told to): a
// temporary file beside it gets the whole content from `write`, reaches the disk, and only
// then takes the final name in one step; on every failure it is removed again.
Status write_new_file(const std::filesystem::path& destination, const NewFileOptions& options,
                      const NewFileWriter& write);
Status write_new_file(const std::filesystem::path& destination, const NewFileOptions& options,
                      std::string_view bytes);
inline Status write_new_file(const std::filesystem::path& destination, const NewFileOptions& options,
                             std::span<const uint8_t> bytes) {
  return write_new_file(destination, options,
                        std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
}

// True when something is at `p` (a dangling link counts): a destination that must not be
// written.
bool destination_taken(const std::filesystem::path& p);

// Removes a file, ignoring failures (cleanup after a failed save).
void remove_quietly(const std::filesystem::path& p);

// The system's text for errno value `err`.
std::string system_error_text(int err);

}  // namespace zelphar
