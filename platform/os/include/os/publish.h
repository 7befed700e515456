#pragma once
// Writing files so that a reader never sees half of one: the bytes go into a temporary
// file beside the target, are flushed to the disk, and only then take the target's
// name. A new file never replaces anything; only `replace_file` replaces, in one step.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "os/files.h"

namespace zos {

struct TempFile {
  std::string path;
  File file;
};

// A new file named ".tmp_<process id>_<counter>.<ext>" in the target's folder; the
// counter moves on past names already taken.
std::optional<TempFile> create_temp_beside(const std::string& target, const std::string& ext,
                                           std::string& error);

enum class PublishOutcome { Published, DestinationExists, Failed };

struct PublishResult {
  PublishOutcome outcome = PublishOutcome::Failed;
  std::string error;  // the system's text, when Failed
};

// Gives the closed temporary file the destination's name unless something (a dangling
// link included) is already there: a hard link then removing the temporary name, or,
// where the file system has no hard links, a rename that refuses to replace. The
// temporary file is left in place unless Published.
PublishResult publish_no_replace(const std::string& temp, const std::string& destination);

// Puts the closed temporary file in the destination's place in one step, replacing the
// file there (the work file's overwrite). The temporary file is left in place on failure.
bool replace_file(const std::string& temp, const std::string& destination, std::string& error);

// The whole sequence for bytes in memory: temporary file, all bytes, flushed, closed and
// published without replacing. Nothing is left behind unless Published.
PublishResult write_new_file(const std::string& destination, std::string_view bytes);

}  // namespace zos
