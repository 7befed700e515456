// The GUI-free steps of the per-frame update: their order, the busy rules of opening,
// applying finished loads, the display limit of the editing pages, the self-test hooks
// of the frame start and the closing question.

#include "shell/frame_update.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <thread>
#include <tuple>

#include "commands/cloud_install.h"
#include "dialogs/exit_confirm_logic.h"
#include "shell/messages.h"
#include "support/app_fixture.h"
#include "zelphar/decimate.h"

namespace zelphar {
namespace {

using zelphar_test::frames_until_loaded;
using zelphar_test::line_cloud;
using zelphar_test::open_dialog;
using zelphar_test::TestServices;
using zelphar_test::use_hooks;

class UpdateTest : public zelphar_test::HomeTest {
 protected:
  FrameRequests frame(FrameInput in = {}) {
    FrameRequests r;
    update_before_panels(app, in, t.services, r);
    return r;
  }
  AppState app;
  TestServices t;
};

TEST_F(UpdateTest, OneOpenRequestPerFrameAndOnlyWhileNoJobRuns) {
  use_hooks(app, {"ZELPHAR_SHOT"});  // loads start at once, without the coordinate dialog
  const std::string a = file("a.las"), b = file("b.las");
  t.queue = {a, b};
  frame();
  // A small load may finish, and be applied, within the frame that started it.
  if (app.jobs.load) {
    EXPECT_EQ(app.jobs.load->source_path, a);
  } else {
    EXPECT_EQ(app.work.source_path, a);
  }
  EXPECT_EQ(t.queue, std::vector<std::string>{b});  // one request per frame
  frames_until_loaded(app, t);
  EXPECT_EQ(app.work.source_path, a);
  // The frame that took the result left the second request for the next one.
  frame();
  frames_until_loaded(app, t);
  EXPECT_EQ(app.work.source_path, b);
  EXPECT_TRUE(t.queue.empty());

  // Each busy slot keeps the queue waiting.
  t.queue = {a};
  app.jobs.save.emplace();
  frame();
  EXPECT_EQ(t.queue.size(), 1u);
  app.jobs.save.reset();
  app.jobs.work_file.emplace();
  frame();
  EXPECT_EQ(t.queue.size(), 1u);
}

TEST_F(UpdateTest, OpenRequestsForFoldersAndVanishedPathsAreDropped) {
  const std::string target = file("real.las");
  const std::string link = home.file("link.las");
  const bool links = zos_test::make_link(target, link, false);
  std::filesystem::create_directory(home.file("folder.las"));
  t.queue = {home.file("folder.las"), home.file("gone.las")};
  if (links) t.queue.push_back(link);
  frame();
  frame();
  EXPECT_FALSE(app.dialog);
  EXPECT_TRUE(app.messages.status_text.empty());
  if (!links) GTEST_SKIP() << "this system lets the user make no symbolic links";
  frame();
  ASSERT_TRUE(open_dialog<CrsChoiceDialog>(app));
  EXPECT_EQ(open_dialog<CrsChoiceDialog>(app)->path, link);
}

TEST_F(UpdateTest, PendingPathFirstThenDroppedFilesOnlyTheFirst) {
  app.session.pending_open_path = file("start.las");
  FrameInput in;
  in.dropped_files = {file("d1.las"), file("d2.las"), file("d3.las")};
  frame(in);
  EXPECT_FALSE(app.session.pending_open_path);
  ASSERT_TRUE(open_dialog<CrsChoiceDialog>(app));
  EXPECT_EQ(open_dialog<CrsChoiceDialog>(app)->path,
            home.file("d1.las"));  // the drop replaced the start file's dialog
}

TEST_F(UpdateTest, FailedLoadKeepsTheCloudAndOpensTheFailureWindow) {
  app.work.cloud = line_cloud(3);
  app.session.axis_choice = AxisChoice::SurveyOrder;
  t.services.open.loaders.las = [](const std::string&, uint64_t, const LoadLimits&,
                                   const ProgressSink&) -> LoadResult<PointCloud> {
    return LoadError::bad_content("壊れています");
  };
  use_hooks(app, {"ZELPHAR_SHOT"});
  app.session.pending_open_path = file("bad.las");
  frame();
  frames_until_loaded(app, t);
  EXPECT_EQ(app.messages.notice_text, "ファイルの中身が正しくありません: 壊れています");
  EXPECT_EQ(app.work.cloud->size(), 3u);
  EXPECT_EQ(app.session.axis_choice, AxisChoice::NotChosen);
  EXPECT_EQ(app.session.pending_load_step, 1u);
  EXPECT_TRUE(t.uploads.empty());
}

TEST_F(UpdateTest, PollingAsksForAFrameWhileTheLoadRuns) {
  auto release = std::make_shared<std::atomic<bool>>(false);
  t.services.open.loaders.las = [release](const std::string&, uint64_t, const LoadLimits&,
                                          const ProgressSink&) -> LoadResult<PointCloud> {
    while (!release->load()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    return line_cloud(4);
  };
  use_hooks(app, {"ZELPHAR_SHOT"});
  app.session.pending_open_path = file("slow.las");
  frame();
  const FrameRequests r = frame();
  EXPECT_EQ(r.repaint_after_ms, kJobPollMs);
  release->store(true);
  frames_until_loaded(app, t);
  EXPECT_EQ(app.work.cloud->size(), 4u);
}

TEST_F(UpdateTest, InstallReplacesTheWorkButKeepsFlightRoutes) {
  app.work.flight_routes.emplace_back();
  app.work.drawing_layers.emplace_back();
  app.work.measurements.emplace_back();
  app.work.edits.class_generation = 7;
  app.messages.status_text = "前の知らせ";
  app.view.view_size = {800, 600};
  LoadedCloud loaded;
  loaded.source_path = home.file("new.las");
  loaded.cloud = std::make_unique<PointCloud>(line_cloud(10));
  loaded.seconds = 1.5f;
  install_loaded_cloud(app, std::move(loaded), 3, t.services.view);
  EXPECT_EQ(app.work.flight_routes.size(), 1u);
  EXPECT_TRUE(app.work.drawing_layers.empty());
  EXPECT_TRUE(app.work.measurements.empty());
  EXPECT_EQ(app.work.edits.class_generation, 0u);
  EXPECT_TRUE(app.messages.status_text.empty());
  EXPECT_TRUE(app.view.fit_pending);
  EXPECT_EQ(app.view.cloud_origin[0], 1000);
  EXPECT_EQ(app.view.display_z_offset, 50);
  EXPECT_EQ(app.view.cloud_box.min.z, -1);
  EXPECT_EQ(app.view.cloud_box.max.x, 10);
  ASSERT_TRUE(app.work.cloud_info);
  EXPECT_EQ(app.work.cloud_info->file_name, "new.las");
  EXPECT_EQ(app.work.cloud_info->points_shown, 10u);
  EXPECT_EQ(app.work.cloud_info->las_version, "1.2");
  EXPECT_TRUE(app.work.thinned_on_load);
  EXPECT_EQ(app.work.load_thin_step, 3u);
  ASSERT_TRUE(app.messages.pending_message);
  EXPECT_EQ(app.messages.pending_message->rfind("点群が大きくてメモリに入らないため、3個に1個に", 0), 0u);
  EXPECT_EQ(app.work.class_counts, (std::vector<std::pair<uint8_t, uint64_t>>{{2, 10}}));
  EXPECT_EQ(app.view.camera.target, (Vec3d{5, 5, 0}));  // framed on the box
}

TEST_F(UpdateTest, DisplayLimitFollowsTheCloudSizeAndTheEditingPages) {
  app.view.display_point_limit_default = 100;
  app.view.display_point_limit = 100;
  const auto install = [&](size_t n) {
    LoadedCloud l;
    l.source_path = home.file("c.las");
    l.cloud = std::make_unique<PointCloud>(line_cloud(n));
    install_loaded_cloud(app, std::move(l), 1, t.services.view);
  };
  install(170);  // at most twice the target: every point
  EXPECT_EQ(t.uploads.back(), 170u);
  install(250);
  EXPECT_NEAR(static_cast<double>(t.uploads.back()), 100, 10);
  const size_t uploads = t.uploads.size();

  app.tabs.current = ToolTab::Filter;  // フィルタ: every point drawn and picked
  app.view.selected_point = 5;
  frame();
  EXPECT_EQ(t.uploads.back(), 250u);
  EXPECT_FALSE(app.view.selected_point);
  frame();
  EXPECT_EQ(t.uploads.size(), uploads + 1) << "the display is rebuilt only when the limit changes";
  app.tabs.current = ToolTab::View;
  frame();
  EXPECT_NEAR(static_cast<double>(t.uploads.back()), 100, 10);
  EXPECT_EQ(app.view.display_point_limit, 100u);
  frame();
  EXPECT_EQ(t.uploads.size(), uploads + 2);

  app.tabs.current = ToolTab::Clip;  // a cloud installed while the limit is lifted keeps it lifted
  frame();
  install(250);
  EXPECT_EQ(t.uploads.back(), 250u);
  app.tabs.current = ToolTab::View;
  frame();
  EXPECT_NEAR(static_cast<double>(t.uploads.back()), 100, 10);
}

TEST_F(UpdateTest, InstallTakesTheGuessedSubsetOnlyWhenItFitsTheCloud) {
  app.view.display_point_limit_default = 100;
  app.view.display_point_limit = 100;
  EXPECT_EQ(install_subset_size(app, 250), 100u);
  EXPECT_EQ(install_subset_size(app, 170), kMaxDisplayPoints);  // at most twice the target: every point
  const std::vector<uint32_t> marked = {3, 1, 4, 1, 5};         // not what sample_indices gives
  const auto install = [&](size_t n, uint64_t count, uint64_t size, bool done) {
    app.view.subset_guess = std::make_shared<SubsetGuess>();
    app.view.subset_guess->count = count;
    app.view.subset_guess->size = size;
    app.view.subset_guess->ids = marked;
    app.view.subset_guess->done = done;
    LoadedCloud l;
    l.source_path = home.file("c.las");
    l.cloud = std::make_unique<PointCloud>(line_cloud(n));
    install_loaded_cloud(app, std::move(l), 1, t.services.view);
    EXPECT_FALSE(app.view.subset_guess);  // used or not, it is spent
  };
  install(250, 250, 100, true);
  EXPECT_EQ(app.view.display_subset, marked);
  // A guess for another count or size, or one still being chosen, is passed over.
  for (const auto& [count, size, done] : {std::tuple{251, 100, true}, {250, 99, true}, {250, 100, false}}) {
    install(250, count, size, done);
    EXPECT_EQ(app.view.display_subset, sample_indices(250, 100)) << count << " " << size << " " << done;
  }
  // While a page lifts the limit, every point is drawn whatever the cloud's size.
  app.tabs.current = ToolTab::Filter;
  frame();
  EXPECT_EQ(install_subset_size(app, 1000), kMaxDisplayPoints);
}

TEST_F(UpdateTest, ARunningLoadOfAKnownCountGetsItsSubsetChosenOnce) {
  app.view.display_point_limit_default = 1000;
  app.view.display_point_limit = 1000;
  app.jobs.load.emplace();  // a load that never answers
  frame();
  EXPECT_FALSE(app.view.subset_guess);  // the header gave no count
  app.jobs.load->expected_points = 50'000;
  frame();
  ASSERT_TRUE(app.view.subset_guess);
  const std::shared_ptr<SubsetGuess> first = app.view.subset_guess;
  EXPECT_EQ(first->count, 50'000u);
  EXPECT_EQ(first->size, 1000u);
  frame();
  EXPECT_EQ(app.view.subset_guess, first);  // not chosen again
  for (int i = 0; i < 2000 && !first->done; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  ASSERT_TRUE(first->done);
  EXPECT_EQ(first->ids, sample_indices(50'000, 1000));
  // The limit changed while the load runs: chosen again for the new size.
  app.view.display_point_limit_default = 500;
  frame();
  ASSERT_TRUE(app.view.subset_guess);
  EXPECT_EQ(app.view.subset_guess->size, 500u);
  app.jobs.load.reset();
}

TEST_F(UpdateTest, EscapeDropsThePendingQuestion) {
  app.dialog = PendingConfirm{ConfirmKind::DeleteLayer, 0};
  frame();
  ASSERT_TRUE(open_dialog<PendingConfirm>(app));
  EXPECT_EQ(open_dialog<PendingConfirm>(app)->kind, ConfirmKind::DeleteLayer);
  FrameInput in;
  in.escape_presses = 1;
  frame(in);
  EXPECT_FALSE(app.dialog);
}

TEST_F(UpdateTest, ScreenshotAfterEightIdleFrames) {
  app.selftest.plan.shot = home.file("shot.png");
  auto [running_job, receiver] = make_channel<FilterJobOutcome>();  // a job that has not answered
  app.jobs.filter.emplace().receiver = std::move(receiver);         // not idle: no count
  for (int i = 0; i < 5; ++i) EXPECT_TRUE(frame().repaint);
  EXPECT_EQ(app.selftest.idle_frames, 0u);
  app.jobs.filter.reset();
  int shots = 0;
  for (int i = 0; i < 12; ++i) shots += frame().screenshot;
  EXPECT_EQ(shots, 1);
  EXPECT_EQ(app.selftest.idle_frames, 12u);

  AppState waiting;
  waiting.selftest.plan.shot = home.file("overlay.png");
  use_hooks(waiting, {"ZELPHAR_OVERLAY"});  // no underlay yet: not ready
  for (int i = 0; i < 10; ++i)
    update_before_panels(waiting, {}, t.services, *std::make_unique<FrameRequests>());
  EXPECT_EQ(waiting.selftest.idle_frames, 0u);
  use_hooks(waiting, {"ZELPHAR_TINBENCH"});
  shots = 0;
  for (int i = 0; i < 10; ++i) {
    FrameRequests r;
    update_before_panels(waiting, {}, t.services, r);
    shots += r.screenshot;
    EXPECT_TRUE(r.repaint);
  }
  EXPECT_EQ(shots, 0);
}

TEST_F(UpdateTest, FrameRateBenchmarkTurnsTheViewAndReportsAfterFiveSeconds) {
  app.selftest.plan.fps = true;
  FrameInput in;
  in.now = 100;
  frame(in);
  EXPECT_TRUE(t.printed.empty()) << "nothing loaded yet";
  app.messages.notice_text = "読めませんでした";
  app.view.camera.yaw = 359.5;
  app.view.camera.pitch = 95;
  t.uploads = {1234};
  in.dt = 0.1f;
  frame(in);
  EXPECT_NEAR(app.view.camera.yaw, 0.3, 1e-9);
  EXPECT_EQ(app.view.camera.pitch, kPitchLimit);
  FrameRequests r;
  for (int i = 1; i <= 9; ++i) {
    in.now = 100 + 0.5 * i;
    r = frame(in);
  }
  EXPECT_FALSE(r.close);
  in.now = 105;
  r = frame(in);
  EXPECT_TRUE(r.close);
  ASSERT_EQ(t.printed.size(), 1u);
  EXPECT_EQ(t.printed[0], "fps: 2.2（表示点数 1234）\n");
  const double keep = std::pow(0.9, 11);  // eleven frames of 0.1 s after the first
  EXPECT_NEAR(app.view.fps_estimate, 60 * keep + 10 * (1 - keep), 0.01);
}

TEST(CloseQuestion, OnlySelfTestVariablesSkipIt) {
  AppState app;
  app.work.cloud = line_cloud(1);
  struct Case {
    std::vector<std::string> env;
    bool asks;
  };
  const Case cases[] = {
      {{"HOME=/h"}, true},
      {{"ZELPHAR_TILE_POINTS=100000"}, true},
      {{"ZELPHAR_MAXEDGES=5000", "ZELPHAR_BORVANE_DIR=/opt/b"}, true},
      {{"ZELPHAR_SOMETHING=1"}, true},
      {{"ZELPHAR_SHOT=/t/s.png"}, false},
      {{"ZELPHAR_MAXEDGES=5000", "ZELPHAR_FPS"}, false},
  };
  for (const Case& c : cases) {
    std::vector<std::string> storage = c.env;
    std::vector<char*> env;
    for (std::string& s : storage) env.push_back(s.data());
    env.push_back(nullptr);
    app.selftest.plan = read_self_test_plan(env.data());
    EXPECT_EQ(close_needs_question(app), c.asks) << c.env[0];
  }
  app.selftest.plan = SelfTestPlan{};
  app.session.close_confirmed = true;
  EXPECT_FALSE(close_needs_question(app));
  AppState empty;
  EXPECT_FALSE(close_needs_question(empty));
}

}  // namespace
}  // namespace zelphar
