/*
 * Keeps the text-column dialog's sample lines, split fields and roles in step. Lines are first
 * made readable as UTF-8, and each new delimiter splits those same lines again, without going back
 * to the file.
 */
#include "dialogs/text_columns_logic.h"

#include <algorithm>

#include "os/text_convert.h"
#include "zelphar/utf8.h"

namespace zelphar {

bool text_roles_valid(const std::vector<TxtRole>& roles) {
  // Only the three coordinate roles are counted; others, such as Skip, may repeat.
  const auto count = [&](TxtRole r) { return std::count(roles.begin(), roles.end(), r); };
  return count(TxtRole::North) == 1 && count(TxtRole::East) == 1 && count(TxtRole::Elevation) == 1;
}

namespace {

constexpr unsigned kShiftJisCodePage = 932;

std::vector<std::vector<std::string>> split_lines(const std::vector<std::string>& lines,
                                                  TxtDelimiter delimiter) {
  std::vector<std::vector<std::string>> out;
  for (const std::string& line : lines) {
    std::vector<std::string> fields;
    // The fields come as views, so each is copied into a string of its own.
    for (std::string_view f : split_text_fields(line, delimiter)) fields.emplace_back(f);
    out.push_back(std::move(fields));
  }
  return out;
}

}  // namespace

TextPreview readable_text_preview(TextPreview preview) {
  bool decoded = false;
  for (std::string& line : preview.lines) {
    if (utf8_valid(line)) continue;
    // A line that cannot be converted either still gets a readable form from utf8_lossy.
    line = zos::code_page_to_utf8(line, kShiftJisCodePage).value_or(utf8_lossy(line));
    decoded = true;
  }
  // Shift_JIS never has a blank, tab, comma or semicolon inside a character, so the
  // decoded lines split into the same fields.
  if (decoded) preview.fields = split_lines(preview.lines, preview.delimiter);
  return preview;
}

void change_text_delimiter(TextColumnsDialog& dialog, TxtDelimiter delimiter) {
  dialog.delimiter = delimiter;
  dialog.preview.delimiter = delimiter;
  dialog.preview.fields = split_lines(dialog.preview.lines, delimiter);
  size_t columns = 0;
  for (const std::vector<std::string>& fields : dialog.preview.fields)
    columns = std::max(columns, fields.size());
  // Roles stay with their position: going from three columns to five adds two Skip, going to two
  // drops the third.
  dialog.roles.resize(columns, TxtRole::Skip);
}

}  // namespace zelphar
