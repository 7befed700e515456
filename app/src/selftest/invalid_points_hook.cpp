#include "selftest/invalid_points_hook.h"

#include "commands/class_change_commands.h"
#include "commands/class_commands.h"
#include "commands/class_settings_file.h"
#include "commands/import_codes.h"
#include "commands/selection_commands.h"
#include "commands/undo_commands.h"
#include "selftest/update_hooks.h"
#include "state/app_state.h"
#include "zelphar/text_format.h"

namespace zelphar {
namespace {

constexpr uint8_t kDeletedClassTarget = 1;

std::string entry_text(const AppState& app, uint8_t code) {
  for (const auto& [c, n] : app.work.class_counts)
    if (c == code) return format_text("Some(({}, {}))", c, n);
  return "None";
}

std::string listed_text(const AppState& app) {
  std::string out = "[";
  for (uint8_t code : app.work.extra_classes) out += (out.size() > 1 ? ", " : "") + std::to_string(code);
  return out + "]";
}

}  // namespace

void run_invalid_points_test(AppState& app, UpdateServices& s) {
  if (!app.work.cloud) return;
  const size_t marked = marked_points(app);
  select_range_inside_outside(app, s.view, false);
  const size_t after_range = marked_points(app);
  undo_invalid_points(app, s.view);
  print_hook_line(
      s, format_text("無効点 {} → 範囲で外す {} → 戻す {}\n", marked, after_range, marked_points(app)));

  const WorkState& w = app.work;
  const std::optional<uint8_t> code = next_free_class_code(
      ClassCodesInUse{w.class_counts, w.extra_classes, &w.class_table, cloud_class_code_limit(app)});
  const std::optional<std::string> settings =
      w.source_path ? class_settings_path(*w.source_path) : std::optional<std::string>();
  print_hook_line(
      s, format_text("新しい分類: {} 設定ファイル {}\n", optional_text(code), optional_text(settings)));
  if (!code) return;
  reclass_invalid_points(app, s.view, *code);
  print_hook_line(s, "移した後: " + entry_text(app, *code) + "\n");
  delete_class(app, s.view, *code, kDeletedClassTarget);
  print_hook_line(s, "削除後: " + entry_text(app, *code) + " / 一覧 " + listed_text(app) + "\n");
  undo_redo(app, s.view, true);
  print_hook_line(s, "削除を元に戻した: " + entry_text(app, *code) + "\n");
}

}  // namespace zelphar
