/*
 * Resets a class that no point uses at once, and otherwise opens a dialog with a suggested new
 * class for its points.
 */
#include "dialogs/delete_class_logic.h"

#include "commands/class_commands.h"
#include "state/app_state.h"
#include "zelphar/text_format.h"

namespace zelphar {
namespace {

constexpr uint8_t kFallbackTarget = 1;
constexpr uint8_t kFallbackForClassOne = 0;

}  // namespace

void ask_delete_class(AppState& app, uint8_t code) {
  if (class_point_count(app, code) == 0) {
    reset_class_to_default(app, code);
    return;
  }
  app.dialog = DeleteClassDialog{code, delete_class_target(present_class_codes(app), code)};
}

// Takes the first listed code other than the deleted one, which is the lowest only if the list
// ascends. Deleting 2 from {2, 5} gives 5, deleting 1 from {1} gives 0, deleting 7 from {7} gives
// 1.
uint8_t delete_class_target(std::span<const uint8_t> listed, uint8_t deleted) {
  for (uint8_t c : listed)
    if (c != deleted) return c;
  return deleted == kFallbackTarget ? kFallbackForClassOne : kFallbackTarget;
}

std::string delete_class_question(const AppState& app, const DeleteClassDialog& d) {
  return "「" + app.work.class_table[d.code].name + "」を削除します。";
}

std::string delete_class_detail(const AppState& app, const DeleteClassDialog& d) {
  return format_text("この分類の点 {} 点は、消さずに次の分類へ移します（元に戻せます）。",
                     class_point_count(app, d.code));
}

}  // namespace zelphar
