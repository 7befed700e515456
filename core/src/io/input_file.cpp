#include "io/input_file.h"

#include "zelphar/utf8.h"

namespace zelphar {

Result<zos::File> open_input_file(const std::filesystem::path& path) {
  const std::string p = path_utf8(path);
  std::string error;
  zos::EntryKind refused = zos::EntryKind::Missing;
  if (std::optional<zos::File> file = zos::open_for_reading(p, error, true, &refused))
    return std::move(*file);
  // The system's words for these are vague ("Invalid argument"); ours name the cause.
  if (refused == zos::EntryKind::Folder) return Error{kInputIsFolderText};
  if (refused == zos::EntryKind::Other) return Error{kInputNotFileText};
  // A link whose target is gone.
  if (zos::query_path(p, false).kind == zos::EntryKind::Link) return Error{kInputMissingText};
  return Error{error};
}

}  // namespace zelphar
