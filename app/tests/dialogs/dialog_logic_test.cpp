// The texts and the yes-button rules of the dialogs, without drawing them.

#include <gtest/gtest.h>

#include "dialogs/confirm_logic.h"
#include "dialogs/exit_confirm_logic.h"
#include "dialogs/work_file_progress_logic.h"
#include "state/app_state.h"
#include "support/app_fixture.h"

namespace zelphar {
namespace {

// Checks the wording and the effect of the dialogs directly on an AppState, with no window. The
// confirm test asks pending_question for the text and then calls confirm_pending with the same
// request, so the question and the deletion are held to the same target. The exit test changes one
// piece of state at a time and watches the text switch between its two forms. The progress test
// covers rounding and limits.
CadLayer layer(const std::string& name, bool breakline) {
  CadLayer l;
  l.name = name;
  l.breakline = breakline;
  return l;
}

TEST(ConfirmQuestion, TextsNeedTheirTargetAndYesDeletesOnlyWhatStillExists) {
  AppState app;
  struct Case {
    ConfirmKind kind;
    uint64_t index;
    std::optional<std::string> question;
    size_t layers_after;  // of two layers
  };
  const Case cases[] = {
      {ConfirmKind::DeleteLayer, 1, "レイヤ「道路」を消しますか？", 1},
      {ConfirmKind::DeleteLayer, 2, std::nullopt, 2},  // gone meanwhile: nothing happens
      {ConfirmKind::DeleteAllLayers, 0, "外部図形を全部消しますか？", 0},
      {ConfirmKind::DeleteTin, 0, std::nullopt, 2},  // arrives with the TIN commands
      {ConfirmKind::CommitLine, 0, std::nullopt, 2},
  };
  for (const Case& c : cases) {
    // Rebuilt for each case, since the case before may have deleted layers.
    app.work.drawing_layers = {layer("境界", false), layer("道路", true)};
    const PendingConfirm p{c.kind, c.index};
    const std::optional<ConfirmQuestion> q = pending_question(app, p);
    EXPECT_EQ(q ? std::optional<std::string>(q->question) : std::nullopt, c.question);
    // Confirmed even when there was no question: a request whose target is gone must leave both
    // layers alone.
    confirm_pending(app, p);
    EXPECT_EQ(app.work.drawing_layers.size(), c.layers_after) << static_cast<int>(c.kind);
  }
  app.work.drawing_layers = {layer("境界", false), layer("道路", true)};
  EXPECT_EQ(pending_question(app, {ConfirmKind::DeleteLayer, 0})->detail, "元の図面ファイルは変わりません。");
  EXPECT_EQ(pending_question(app, {ConfirmKind::DeleteLayer, 1})->detail,
            "ブレイクラインにしているので、三角網を作り直します（手直しは消えます）。");
  EXPECT_EQ(pending_question(app, {ConfirmKind::DeleteLayer, 1})->first_button, "削除する");
  confirm_pending(app, {ConfirmKind::DeleteLayer, 0});
  ASSERT_EQ(app.work.drawing_layers.size(), 1u);
  EXPECT_EQ(app.work.drawing_layers[0].name, "道路");  // the one asked about went, not another
  app.work.drawing_layers.clear();
  EXPECT_FALSE(pending_question(app, {ConfirmKind::DeleteAllLayers, 0}));
}

TEST(ExitConfirm, AsksAboutUnsavedEditsAndImports) {
  AppState app;
  const std::string saved = "終了します。作業を保存しますか？";
  const std::string unsaved = "保存していない編集があります。保存しますか？";
  EXPECT_EQ(exit_confirm_text(app), saved);
  // Generation 3 now differs from the saved one, yet without a cloud this does not count as
  // unsaved.
  app.work.edits.class_generation = 3;
  EXPECT_EQ(exit_confirm_text(app), saved) << "no cloud: nothing to lose";
  app.work.cloud = zelphar_test::line_cloud(2);
  EXPECT_EQ(exit_confirm_text(app), unsaved);
  app.work.saved_edit_generation = 3;
  EXPECT_EQ(exit_confirm_text(app), saved);
  // One imported set against none saved; the text changes back once the saved count is 1 as well.
  app.work.imported_sets.emplace_back();
  EXPECT_EQ(exit_confirm_text(app), unsaved);
  app.work.saved_imported_sets = 1;
  EXPECT_EQ(exit_confirm_text(app), saved);
}

TEST(WorkFileProgress, MegabytesAndFraction) {
  // Whole millions of bytes, rounded down: 10,999,999 shows as 10, not 11.
  EXPECT_EQ(progress_megabytes(2'500'000, 10'999'999), "2 / 10 MB");
  // A total of zero gives 0 instead of a division by zero.
  EXPECT_EQ(progress_fraction(5, 0), 0.0f);
  EXPECT_EQ(progress_fraction(5, 10), 0.5f);
  // 50 of 10 would be 5.0; the fraction stops at 1.
  EXPECT_EQ(progress_fraction(50, 10), 1.0f);
}

}  // namespace
}  // namespace zelphar
