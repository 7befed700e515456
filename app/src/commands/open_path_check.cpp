/*
 * Finds the first reason why a path cannot be opened and returns it as a finished message, or
 * nothing when the file can be read. The tests run from existence to kind to access, so a missing
 * DWG is reported as missing.
 */
#include "commands/open_path_check.h"

#include <filesystem>

#include "os/files.h"
#include "zelphar/drawing_io.h"
#include "zelphar/text_format.h"
#include "zelphar/utf8.h"

namespace zelphar {

std::optional<std::string> open_path_problem(const std::string& path) {
  namespace fs = std::filesystem;
  // With an error code, status() reports failures here instead of throwing.
  std::error_code ec;
  const fs::file_status st = fs::status(utf8_path(path), ec);
  if (ec || !fs::exists(st)) {
    if (st.type() == fs::file_type::not_found || ec == std::errc::no_such_file_or_directory)
      return format_text("ファイルが見つかりません: {}", path);
    return format_text("ファイルの場所を調べられません（途中のフォルダを見る権限がないかもしれません）: {}",
                       path);
  }
  if (fs::is_directory(st))
    return format_text("フォルダは開けません。中のファイルを選んでください: {}", path);
  if (!fs::is_regular_file(st)) return format_text("ふつうのファイルではないため開けません: {}", path);
  if (is_dwg_path(utf8_path(path))) return std::string(kDwgReadUnsupportedText);
  std::string unreadable;
  // Permissions and locks show only when the file is really opened, so this comes last.
  if (!zos::open_for_reading(path, unreadable))
    return format_text("ファイルを読めません（読む権限がないか、ほかのプログラムが使っています）: {}", path);
  return std::nullopt;
}

}  // namespace zelphar
