#pragma once
// テキストの列の設定: what each column of a text point file holds.

#include <string>
#include <vector>

#include "zelphar/txt_io.h"

namespace zelphar {

struct DialogFrame;

inline constexpr const char* kTextRolesWarning = "⚠ 北・東・標高の列を、1つずつ選んでください";

struct TextColumnsDialog {
  std::string path;
  TextPreview preview;
  std::vector<TxtRole> roles;  // one per column
  bool import_mode = false;
  TxtDelimiter delimiter = TxtDelimiter::Whitespace;
  void draw(DialogFrame& frame);
};

// Exactly one north, one east and one elevation column.
bool text_roles_valid(const std::vector<TxtRole>& roles);
// The sample lines as the user reads them: a line that is not valid UTF-8 is taken for
// Shift_JIS (code page 932), as Japanese survey files usually are.
TextPreview readable_text_preview(TextPreview preview);
// Splits the sample lines again and fits the roles to the new column count.
void change_text_delimiter(TextColumnsDialog& dialog, TxtDelimiter delimiter);

}  // namespace zelphar
