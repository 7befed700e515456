#include "io/input_file.h"

#include "zelphar/utf8.h"

namespace zelphar {

Result<zos::File> open_input_file(const std::filesystem::path& path) {
  const std::string p = path_utf8(path);
  std::string error;
  if (std::optional<zos::File> file = zos::open_for_reading(p, error)) return std::move(*file);
  // The system's words for these are vague ("Invalid argument"); ours name the cause.
  switch (zos::query_path(p, true).kind) {
    case zos::EntryKind::Folder:
      return Error{kInputIsFolderText};
    case zos::EntryKind::Other:
      return Error{kInputNotFileText};
    case zos::EntryKind::Missing:
      if (zos::query_path(p, false).kind != zos::EntryKind::Missing) return Error{kInputMissingText};
      break;
    default:
      break;
  }
  return Error{error};
}

}  // namespace zelphar
