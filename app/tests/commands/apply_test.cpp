// Every button and dialog choice, carried out as the command it queues.

#include "commands/apply.h"

#include <gtest/gtest.h>

#include <fstream>

#include "shell/messages.h"
#include "state/app_state.h"
#include "support/app_fixture.h"

namespace zelphar {
namespace {

using zelphar_test::frames_until_loaded;
using zelphar_test::line_cloud;
using zelphar_test::open_dialog;
using zelphar_test::TestServices;

class ApplyTest : public zelphar_test::HomeTest {
 protected:
  FrameRequests run(const Command& c) {
    FrameRequests r;
    apply(app, t.services, r, c);
    return r;
  }
  AppState app;
  TestServices t;
};

TEST_F(ApplyTest, OpenChosenFileFollowsTheFileDialog) {
  const std::string las = file("a.las");
  ChosenFile answer;
  t.services.choose_point_file = [&] { return answer; };
  run(OpenChosenFile{});  // cancelled: nothing
  EXPECT_FALSE(app.dialog);
  EXPECT_FALSE(app.messages.pending_message);
  answer.error = "ダイアログを開けませんでした";
  run(OpenChosenFile{});
  EXPECT_EQ(app.messages.pending_message, "ダイアログを開けませんでした");
  EXPECT_EQ(app.messages.status_text, "ダイアログを開けませんでした");
  answer = {las, std::nullopt};
  run(OpenChosenFile{});
  ASSERT_TRUE(open_dialog<CrsChoiceDialog>(app));
  EXPECT_EQ(open_dialog<CrsChoiceDialog>(app)->path, las);
}

TEST_F(ApplyTest, MessagesAndWindowsClose) {
  run(ShowHelp{});
  EXPECT_EQ(app.messages.pending_message, std::string(kMouseHelpText));
  EXPECT_STREQ(message_window_title(*app.messages.pending_message), "ヘルプ");
  run(CloseMessage{});
  EXPECT_FALSE(app.messages.pending_message);

  app.messages.status_text = "保存しました";
  app.messages.tool_message = "点を選んでください";
  run(CloseNotice{});
  EXPECT_TRUE(app.messages.status_text.empty());
  EXPECT_TRUE(app.messages.tool_message.empty());

  app.messages.notice_text = "読めませんでした";
  run(CloseLoadError{});
  EXPECT_FALSE(app.messages.notice_text);

  app.dialog = OpenOtherDialog{"/d/b.las"};
  run(CloseDialog{});
  EXPECT_FALSE(app.dialog);
}

TEST_F(ApplyTest, DialogOpenButtonsStartTheLoadOrKeepTheDialogWhileBusy) {
  const std::string las = file("c.las");
  app.dialog = make_crs_dialog(las, 0);
  open_dialog<CrsChoiceDialog>(app)->zone = 7;
  app.jobs.save.emplace();  // busy: the dialog stays and says why
  run(ConfirmCrsChoice{});
  ASSERT_TRUE(open_dialog<CrsChoiceDialog>(app));
  EXPECT_EQ(open_dialog<CrsChoiceDialog>(app)->zone, 7);
  EXPECT_EQ(app.messages.status_text, kJobsBusyText);
  app.jobs.save.reset();
  run(ConfirmCrsChoice{});
  EXPECT_FALSE(app.dialog);
  EXPECT_EQ(app.session.plane_zone, 7);
  frames_until_loaded(app, t);
  EXPECT_EQ(app.work.source_path, las);

  TextColumnsDialog text;
  text.path = file("p.txt");
  text.roles = {TxtRole::North, TxtRole::East, TxtRole::Elevation};
  app.dialog = text;
  run(ConfirmTextColumns{});
  EXPECT_FALSE(app.dialog);
  frames_until_loaded(app, t);
  EXPECT_EQ(app.work.source_path, text.path);
  EXPECT_EQ(t.log->taken().back(), "text");
}

TEST_F(ApplyTest, YesOfTheQuestionRunsItsAction) {
  app.work.drawing_layers.resize(2);
  app.work.drawing_layers[1].name = "道路";
  app.dialog = PendingConfirm{ConfirmKind::DeleteLayer, 0};
  run(AnswerConfirm{});
  EXPECT_FALSE(app.dialog);
  ASSERT_EQ(app.work.drawing_layers.size(), 1u);
  EXPECT_EQ(app.work.drawing_layers[0].name, "道路");
  run(AnswerConfirm{});  // nothing asked: nothing happens
  EXPECT_EQ(app.work.drawing_layers.size(), 1u);
}

TEST_F(ApplyTest, OpenWithoutSavingAndCloseWithoutSaving) {
  const std::string las = file("d.las");
  app.work.cloud = line_cloud(3);
  app.work.edits.class_generation = 1;  // unsaved
  app.dialog = OpenOtherDialog{las};
  run(OpenWithoutSaving{});
  ASSERT_TRUE(open_dialog<CrsChoiceDialog>(app)) << "the question is not asked again";
  EXPECT_FALSE(app.session.confirm_bypass);

  app.dialog = ExitConfirmDialog{};
  EXPECT_FALSE(run(CloseDialog{}).close);
  app.dialog = ExitConfirmDialog{};
  const FrameRequests r = run(CloseWithoutSaving{});
  EXPECT_TRUE(r.close);
  EXPECT_FALSE(app.dialog);
  EXPECT_TRUE(app.session.close_confirmed);
}

TEST_F(ApplyTest, SavingCommandsCloseTheQuestionOnlyWhenTheyExist) {
  app.dialog = ExitConfirmDialog{};
  run(SaveWorkFile{});
  EXPECT_TRUE(open_dialog<ExitConfirmDialog>(app)) << "no saving command yet: nothing happens";
  int saved = 0;
  t.services.save_points_as = [&](AppState&) { ++saved; };
  app.dialog = OpenOtherDialog{"/d/e.las"};
  run(SavePointsAs{});
  EXPECT_EQ(saved, 1);
  EXPECT_FALSE(app.dialog);
}

TEST_F(ApplyTest, CancelJobSetsItsCancelCell) {
  app.jobs.work_file.emplace();
  app.jobs.work_file->progress = make_job_progress();
  app.jobs.load.emplace();
  app.jobs.load->progress = make_job_progress();
  run(CancelJob{JobKind::WorkFile});
  EXPECT_TRUE(app.jobs.work_file->progress->cancel.load());
  EXPECT_FALSE(app.jobs.load->progress->cancel.load());
  run(CancelJob{JobKind::Load});
  EXPECT_TRUE(app.jobs.load->progress->cancel.load());
  app.jobs.load.reset();
  run(CancelJob{JobKind::Load});  // no job: nothing to do
}

TEST_F(ApplyTest, UndoAndRedoWalkOneHistoryOfEveryKind) {
  app.work.cloud = line_cloud(4);
  reset_history(app.work.edits, 4);
  app.work.active_tin.emplace();
  app.work.active_tin->tin.vertices = {{0, 0, 0}};
  app.work.active_tin_key = 3;
  const std::vector<uint32_t> first = {0, 1};
  ASSERT_EQ(edit_classes(app.work.edits, app.work.cloud->classes, first, 6), 2u);
  Tin before = app.work.active_tin->tin;
  app.work.active_tin->tin.vertices.push_back({1, 1, 1});  // a hand edit of the TIN
  record_edit(app.work.edits, TinEditStep{3, before});
  app.work.drawing_layers.emplace_back();
  app.work.drawing_layers[0].polylines.push_back({{0, 0, 0}, {1, 0, 0}});  // a drawn line
  record_edit(app.work.edits, line_added(0, 0));

  run(Undo{});  // newest first: the drawing
  EXPECT_TRUE(app.work.drawing_layers[0].polylines.empty());
  EXPECT_EQ(app.work.active_tin->tin.vertices.size(), 2u);
  run(Undo{});
  EXPECT_EQ(app.work.active_tin->tin.vertices.size(), 1u);
  EXPECT_EQ(app.work.active_tin->stats.triangles, 0u);
  EXPECT_EQ(app.work.cloud->classes[0], 6);
  run(Undo{});
  EXPECT_EQ(app.work.cloud->classes[0], 2);
  EXPECT_EQ(app.messages.operation_message, "2 点を元に戻しました");
  EXPECT_EQ(t.uploads.size(), 1u) << "the class undo redraws the points";
  EXPECT_EQ(app.work.class_counts, (std::vector<std::pair<uint8_t, uint64_t>>{{2, 4}}));
  run(Undo{});  // nothing left
  EXPECT_EQ(app.messages.operation_message, "これ以上できません");
  EXPECT_EQ(app.work.cloud->classes[1], 2);

  run(Redo{});
  EXPECT_EQ(app.work.cloud->classes[1], 6);
  EXPECT_EQ(app.messages.operation_message, "2 点をやり直しました");
  run(Redo{});
  EXPECT_EQ(app.work.active_tin->tin.vertices.size(), 2u);
  // A new edit drops what could be redone.
  edit_classes(app.work.edits, app.work.cloud->classes, std::vector<uint32_t>{3}, 9);
  run(Redo{});
  EXPECT_TRUE(app.work.drawing_layers[0].polylines.empty());
  EXPECT_EQ(app.work.edits.class_generation, 4u);  // two class edits, their undo and their redo
}

TEST_F(ApplyTest, UndoRecordsOfAnotherTinAreDropped) {
  app.work.active_tin.emplace();
  app.work.active_tin->tin.vertices = {{0, 0, 0}};
  app.work.active_tin_key = 1;
  record_edit(app.work.edits, TinEditStep{1, Tin{}});
  app.work.active_tin_key = 2;  // rebuilt since
  run(Undo{});
  EXPECT_EQ(app.work.active_tin->tin.vertices.size(), 1u);
  EXPECT_TRUE(app.work.edits.records.empty());
  EXPECT_EQ(app.messages.operation_message, "これ以上できません");
}

}  // namespace
}  // namespace zelphar
