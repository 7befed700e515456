// 1つ戻す of the drawing tools: asked first only when the step changes an active TIN's
// breaklines; the question is valid only while a drawing step is left to undo.

#include <gtest/gtest.h>

#include "commands/undo_commands.h"
#include "dialogs/confirm_logic.h"
#include "state/app_state.h"

namespace zelphar {
namespace {

void add_line(AppState& app, bool breakline) {
  CadLayer layer;
  layer.name = "道路";
  layer.breakline = breakline;
  layer.polylines.push_back({{0, 0, 1}, {5, 0, 1}});
  app.work.drawing_layers.push_back(layer);
  CadEdit added;
  added.kind = CadEditKind::LineAdded;
  added.lines_now = 1;
  record_edit(app.work.edits, added);
}

TEST(UndoDrawingConfirm, AskedOnlyWhenBreaklinesChangeAndValidWhileAStepIsLeft) {
  const PendingConfirm question{ConfirmKind::UndoDrawingEdit, 0};
  const AppState empty;
  EXPECT_FALSE(pending_question(empty, question));

  AppState plain;
  add_line(plain, false);
  request_cad_undo(plain);  // no breaklines: undone at once
  EXPECT_FALSE(plain.dialog);
  EXPECT_TRUE(plain.work.drawing_layers[0].polylines.empty());

  AppState breaks;
  add_line(breaks, true);
  const std::optional<ConfirmQuestion> q = pending_question(breaks, question);
  ASSERT_TRUE(q);
  EXPECT_EQ(q->question, "1つ戻しますか？");
  EXPECT_EQ(q->detail, "ブレイクラインが変わるので、三角網を作り直します（手直しは消えます）。");
  EXPECT_EQ(q->first_button, "作り直す");
  confirm_pending(breaks, question);
  EXPECT_TRUE(breaks.work.drawing_layers[0].polylines.empty());
  EXPECT_FALSE(pending_question(breaks, question));  // nothing left to undo
}

}  // namespace
}  // namespace zelphar
