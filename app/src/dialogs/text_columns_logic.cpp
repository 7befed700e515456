#include "dialogs/text_columns_logic.h"

#include <algorithm>

namespace zelphar {

bool text_roles_valid(const std::vector<TxtRole>& roles) {
  const auto count = [&](TxtRole r) { return std::count(roles.begin(), roles.end(), r); };
  return count(TxtRole::North) == 1 && count(TxtRole::East) == 1 && count(TxtRole::Elevation) == 1;
}

void change_text_delimiter(TextColumnsDialog& dialog, TxtDelimiter delimiter) {
  dialog.delimiter = delimiter;
  dialog.preview.delimiter = delimiter;
  dialog.preview.fields.clear();
  size_t columns = 0;
  for (const std::string& line : dialog.preview.lines) {
    std::vector<std::string> fields;
    for (std::string_view f : split_text_fields(line, delimiter)) fields.emplace_back(f);
    columns = std::max(columns, fields.size());
    dialog.preview.fields.push_back(std::move(fields));
  }
  dialog.roles.resize(columns, TxtRole::Skip);
}

}  // namespace zelphar
