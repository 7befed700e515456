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

// Temporary names say whose they are: ".tmp_zelphar_<process id>_<counter>.<ext>". A
// killed writer's temporary is then known for a leftover once that process is gone.
std::string temp_file_name(uint32_t process_id, uint64_t counter, const std::string& ext);
// The writer's process id when the name is one of those; none for any other name.
std::optional<uint32_t> temp_file_writer(const std::string& name);
// The process-wide counter of temporary names (from 0; one step per name handed out).
uint64_t next_temp_counter();

// Removes the temporaries of ours in the folder whose writers no longer run: only
// regular files (never a link or what it points to) with one of our names, never one of
// this process or of a process that may still run; nothing when the folder itself is a
// link. The number removed.
size_t remove_stale_temps(const std::string& folder);

// A new file with a temporary name of this process in the target's folder, after the
// stale temporaries there were removed; the counter moves on past names already taken.
// `owner_only`: readable by the user alone (on Windows the folder's access rules apply).
std::optional<TempFile> create_temp_beside(const std::string& target, const std::string& ext,
                                           std::string& error, bool owner_only = false);

enum class PublishOutcome { Published, DestinationExists, Failed };

struct PublishResult {
  PublishOutcome outcome = PublishOutcome::Failed;
  std::string error;  // the system's text, when Failed
};

// Gives the closed temporary file the destination's name unless something (a dangling
// link included) is already there: a hard link then removing the temporary name, or,
// where the file system has no hard links, a rename that refuses to replace. The
// temporary file is left in place unless Published. `to_disk` waits for the new name to
// reach the disk (false only for the program's own copies that a crash may lose).
PublishResult publish_no_replace(const std::string& temp, const std::string& destination,
                                 bool to_disk = true);

// Puts the closed temporary file in the destination's place in one step, replacing the
// file there (the work file's overwrite). The temporary file is left in place on failure.
bool replace_file(const std::string& temp, const std::string& destination, std::string& error);

// The whole sequence for bytes in memory: temporary file, all bytes, flushed, closed and
// published without replacing. Nothing is left behind unless Published.
PublishResult write_new_file(const std::string& destination, std::string_view bytes);

}  // namespace zos
