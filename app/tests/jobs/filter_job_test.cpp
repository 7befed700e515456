// The filter job as the program runs it: started by its command, carried on a thread of
// its own with the whole cloud, and applied frame by frame by the update loop.

#include "jobs/filter_job.h"

#include <gtest/gtest.h>
#include <tbb/global_control.h>

#include <chrono>
#include <cstring>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "commands/apply.h"
#include "filter_scene.h"
#include "state/app_lists.h"
#include "support/app_fixture.h"
#include "zelphar/filter_chain.h"

namespace zelphar {
namespace {

using zelphar_test::filter_scene;
using zelphar_test::TestServices;

struct FilterApp {
  FilterApp() {
    app.work.cloud = filter_scene().cloud;
    app.tabs.current = ToolTab::Filter;
  }

  void command(Command c) {
    FrameRequests r;
    apply(app, t.services, r, c);
  }

  // Frames of the update until no filter job runs; returns how many jobs the frames took.
  int frames_until_idle() {
    int jobs = 0;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (app.jobs.filter && std::chrono::steady_clock::now() < deadline) {
      // Held, so that the next step's cells cannot take the freed address and hide a step.
      const std::shared_ptr<ProgressCells> running = app.jobs.filter->cells;
      FrameRequests r;
      update_before_panels(app, {}, t.services, r);
      if (!app.jobs.filter || app.jobs.filter->cells != running) ++jobs;
      if (app.jobs.filter) {
        EXPECT_FALSE(app.work.cloud) << "the job has the cloud while it runs";
        EXPECT_TRUE(app.jobs.busy());
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
      }
    }
    EXPECT_FALSE(app.jobs.filter) << "the filter job did not answer";
    return jobs;
  }

  int run(FilterKind kind) {
    app.tabs.of<FilterTab>().kind = kind;
    command(RunFilterTool{});
    return frames_until_idle();
  }

  AppState app;
  TestServices t;
};

void expect_same_cloud(const PointCloud& a, const PointCloud& b, const char* what) {
  ASSERT_EQ(a.positions.size(), b.positions.size()) << what;
  EXPECT_EQ(0, std::memcmp(a.positions.data(), b.positions.data(), a.positions.size() * sizeof(Vec3f)))
      << what;
  EXPECT_EQ(a.classes, b.classes) << what;
  EXPECT_EQ(a.class_histogram, b.class_histogram) << what;
  EXPECT_EQ(a.origin.x, b.origin.x) << what;
}

TEST(FilterJob, BothChainsThroughTheUpdateLoopMatchTheDriverAndUndoToTheStart) {
  FilterApp f;
  const PointCloud start = *f.app.work.cloud;
  EXPECT_EQ(f.run(FilterKind::Chain), 4);  // the floating-ground step is on by default
  const std::string ground_message = f.app.messages.operation_message;
  EXPECT_EQ(f.run(FilterKind::FeatureChain), 5);
  ASSERT_TRUE(f.app.work.cloud);
  EXPECT_FALSE(f.app.jobs.filter_chain.running);

  // The same chains run here and now by the core give the same classes and texts.
  PointCloud direct = filter_scene().cloud;
  ClassEditHistory h;
  ProgressCells cells;
  const Result<std::string> ground =
      run_chain_to_end(h, direct, kGroundChainFirstStep, FilterParams{}, std::nullopt, all_classes_mask(),
                       cells, kDefaultTilePoints);
  ASSERT_TRUE(ground);
  EXPECT_EQ(*ground, ground_message);
  const Result<std::string> features =
      run_chain_to_end(h, direct, kFeatureChainFirstStep, FilterParams{}, std::nullopt, all_classes_mask(),
                       cells, kDefaultTilePoints);
  ASSERT_TRUE(features);
  EXPECT_EQ(*features, f.app.messages.operation_message);
  EXPECT_EQ(direct.classes, f.app.work.cloud->classes);
  EXPECT_EQ(f.app.work.class_counts, nonzero_class_counts(count_classes(direct.classes)));
  EXPECT_FALSE(f.t.uploads.empty());
  // The drawn list shows the last step's classes.
  const PointVertexList whole =
      build_point_vertices(f.app.view.display_subset, *f.app.work.cloud, f.app.work.selection_mask);
  ASSERT_EQ(f.t.drawn.size(), whole.size());
  EXPECT_EQ(0, std::memcmp(f.t.drawn.data(), whole.data(), whole.size() * sizeof(PointVertex)));

  // Every class edit of both chains is one step of the program's undo.
  size_t undos = 0;
  while (f.app.work.edits.can_undo()) {
    f.command(Undo{});
    ++undos;
  }
  EXPECT_EQ(undos, h.records.size());
  expect_same_cloud(*f.app.work.cloud, start, "undone");
  EXPECT_EQ(f.app.work.class_counts, nonzero_class_counts(start.class_histogram));
}

TEST(FilterJob, OneThreadAndManyGiveTheSameClasses) {
  auto classes = [] {
    FilterApp f;
    f.app.selftest.plan.tile_points = 3000;
    f.run(FilterKind::Chain);
    f.run(FilterKind::FeatureChain);
    return f.app.work.cloud->classes;
  };
  const std::vector<uint8_t> many = classes();
  tbb::global_control one(tbb::global_control::max_allowed_parallelism, 1);
  EXPECT_EQ(classes(), many);
}

TEST(FilterJob, ASingleToolSelectsItsMarksAndOpensTheWindowOnlyOnTheFilterPage) {
  for (const ToolTab page : {ToolTab::Filter, ToolTab::View}) {
    FilterApp f;
    f.app.tabs.current = page;
    const PointCloud start = *f.app.work.cloud;
    EXPECT_EQ(f.run(FilterKind::RadiusNoise), 1);
    ProgressCells cells;
    const MarkResult marks =
        run_filter(start, FilterKind::RadiusNoise, FilterParams{}, std::nullopt, all_classes_mask(), cells);
    ASSERT_TRUE(marks);
    ASSERT_FALSE(marks->empty());
    EXPECT_EQ(f.app.messages.operation_message, single_tool_message(marks->size()));
    EXPECT_EQ(f.app.work.selection_mask, mark_mask_of(*marks, start.size()));
    EXPECT_EQ(f.app.tabs.of<FilterTab>().invalid_window_open, page == ToolTab::Filter);
    expect_same_cloud(*f.app.work.cloud, start, "a single tool only selects");
    EXPECT_FALSE(f.app.work.edits.can_undo());
  }
}

TEST(FilterJob, CancelledAndRefusedRunsLeaveTheCloudAndItsClassesByteIdentical) {
  struct Case {
    const char* name;
    FilterKind kind;
    bool cancel;
    bool hide_all;
  };
  const Case cases[] = {
      {"cancelled chain", FilterKind::Chain, true, false},
      {"cancelled tool", FilterKind::Ground, true, false},
      {"every class hidden", FilterKind::Building, false, true},
      {"every class hidden, chain", FilterKind::Chain, false, true},
  };
  for (const Case& c : cases) {
    FilterApp f;
    f.run(FilterKind::Chain);               // classes and undo steps to keep
    f.app.selftest.plan.tile_points = 200;  // many tiles: the cancel is seen between them
    f.app.work.selection_mask = {1, 0, 1};
    if (c.hide_all)
      for (ClassEntry& e : f.app.work.class_table) e.visible = false;
    const PointCloud before = *f.app.work.cloud;
    const size_t steps = f.app.work.edits.position;
    const uint64_t generation = f.app.work.edits.class_generation;

    f.app.tabs.of<FilterTab>().kind = c.kind;
    f.command(RunFilterTool{});
    ASSERT_TRUE(f.app.jobs.filter) << c.name;
    if (c.cancel) f.command(CancelJob{JobKind::Filter});
    f.frames_until_idle();

    ASSERT_TRUE(f.app.work.cloud) << c.name;
    expect_same_cloud(*f.app.work.cloud, before, c.name);
    EXPECT_EQ(f.app.work.edits.position, steps) << c.name;
    EXPECT_EQ(f.app.work.edits.class_generation, generation) << c.name;
    EXPECT_FALSE(f.app.jobs.filter_chain.running) << c.name;
    std::string text = kCancelledText;
    // Without candidates the ground steps change nothing (and empty the selection); the
    // first step that needs ground points refuses.
    const bool steps_ran = c.hide_all && c.kind == FilterKind::Chain;
    const std::vector<uint8_t> kept_selection = {1, 0, 1};
    EXPECT_EQ(f.app.work.selection_mask, steps_ran ? std::vector<uint8_t>() : kept_selection) << c.name;
    if (c.hide_all) {
      ProgressCells cells;
      const FilterKind tool = steps_ran ? FilterKind::Review : c.kind;
      const MarkResult direct = run_filter(before, tool, FilterParams{}, std::nullopt, ClassMask{}, cells);
      ASSERT_FALSE(direct) << c.name;
      text = direct.err().text;
    }
    EXPECT_EQ(f.app.messages.operation_message, chain_failure_message(text)) << c.name;
  }
}

TEST(FilterJob, RefusedWhileAJobRunsAndWithoutACloud) {
  FilterApp f;
  f.app.tabs.of<FilterTab>().kind = FilterKind::Ground;
  f.command(RunFilterTool{});
  ASSERT_TRUE(f.app.jobs.filter);
  const ProgressCells* first = f.app.jobs.filter->cells.get();
  f.command(RunFilterTool{});  // no cloud now, and the slot is taken
  EXPECT_EQ(f.app.jobs.filter->cells.get(), first);
  EXPECT_EQ(f.frames_until_idle(), 1);
  EXPECT_TRUE(f.app.work.cloud);

  AppState empty;
  TestServices t;
  FrameRequests r;
  apply(empty, t.services, r, RunFilterTool{});
  EXPECT_FALSE(empty.jobs.filter);
}

}  // namespace
}  // namespace zelphar
