/*
 * Runs the filter driver on the test's own thread. start_filter_run picks the tool or chain step,
 * run_filter_job computes the marks from the cloud, and apply_filter_result turns them into
 * classes and undo entries or into a selection, and says whether a next step should start. Work
 * holds the state these three calls share, and its loop repeats them until the run ends or fails.
 * The results are held against the core's own chain run, a single-threaded run, and snapshots
 * taken before failed or cancelled runs. Some tests hand prepared marks or errors straight to
 * apply_filter_result.
 */
#include "jobs/filter_results.h"

#include <gtest/gtest.h>
#include <tbb/global_control.h>

#include <string>
#include <vector>

#include "filter_scene.h"
#include "zelphar/text_format.h"

namespace zelphar {
namespace {

using zelphar_test::filter_scene;

// The text of a finished step, counting the points whose class really changed.
std::string expected_step_text(uint8_t step, const std::vector<uint8_t>& before,
                               const std::vector<uint8_t>& after) {
  // Counts the points that have class c now and did not have it before. With before {2, 1} and
  // after {2, 2}, changed_to(2) is 1, because the first point was ground already.
  auto changed_to = [&](uint8_t c) {
    uint64_t n = 0;
    for (size_t i = 0; i < after.size(); ++i) n += before[i] != c && after[i] == c;
    return n;
  };
  // Step 1 reports two counts, so it is handled apart from the one-count table below.
  if (step == 1) return format_text("地面 {} 点、地面以外 {} 点に分けました", changed_to(2), changed_to(1));
  struct StepText {
    uint8_t step;
    const char* pattern;
    uint8_t cls;
  };
  // The step numbers jump from 4 to 11 between the two chains, so an entry is found by its number
  // and not by its index.
  constexpr StepText kTexts[] = {
      {2, "擁壁・斜面 {} 点を地面にしました", 2},
      {3, "要確認（19）{} 点", 19},
      {4, "浮いた地面（木・屋根）{} 点を地面以外(1)に戻しました", 1},
      {11, "建物（6）{} 点", 6},
      {12, "電線（14）{} 点", 14},
      {13, "草（3）{} 点", 3},
      {14, "中くらいの植生（4）{} 点", 4},
      {15, "高い植生（5）{} 点", 5},
  };
  for (const StepText& t : kTexts) {
    if (t.step == step) return format_text(t.pattern, changed_to(t.cls));
  }
  ADD_FAILURE() << "no step " << int{step};
  return {};
}

// The work the program keeps, and the loop the update runs: start a step's job, run it
// here and now, apply its result, and start the next one while the chain asks for it.
struct Work {
  Work() : cloud(filter_scene().cloud) {}

  PointCloud cloud;
  ClassEditHistory history;
  std::vector<uint8_t> selection;
  FilterChainState chain;
  FilterParams params;
  std::optional<Region> target;
  ClassMask visibility = all_classes_mask();
  ProgressCells cells;

  // Both lists keep growing over several calls of run, so a test that checks a second chain by
  // itself clears them first.
  std::vector<uint8_t> steps_run;
  std::vector<std::string> expected_texts;

  // Carries a run to its end and returns the result of its last step. A chain goes round the loop
  // once per step; calling start_filter_run again with the same chain state gives the following
  // step.
  FilterApplied run(FilterKind kind, uint64_t tile_points = kDefaultTilePoints) {
    Result<FilterStart> start = start_filter_run(chain, kind, params, target, visibility, cloud, history);
    EXPECT_TRUE(start) << start.err().text;
    if (!start) return {};
    for (;;) {
      // Copied after the start, because starting the feature chain may already move earlier
      // features back to class 1, and those changes do not belong in the step's counts. It must
      // also come before the apply, which edits the classes in place.
      const std::vector<uint8_t> before = cloud.classes;
      FilterMarks marks = run_filter_job(cloud, start->run, cells, tile_points);
      const std::optional<uint8_t> step = start->run.chain_step;
      FilterApplied applied =
          apply_filter_result(chain, std::move(marks), cloud, history, selection, params, true);
      if (step) {
        steps_run.push_back(*step);
        // A step that fails is still listed in steps_run but adds no expected text.
        if (marks_ok(applied)) expected_texts.push_back(expected_step_text(*step, before, cloud.classes));
        // The chain drops its texts when it ends, so they can be compared only while it runs; the
        // last step's text is checked through the final message.
        if (chain.running) {
          EXPECT_EQ(chain.texts.back(), expected_texts.back());
        }
      }
      if (!applied.start_next_step) return applied;
      start = start_filter_run(chain, kind, params, target, visibility, cloud, history);
      EXPECT_TRUE(start);
    }
  }
  // For a chain step, a message without chain_finished means failure: a step in the middle gives
  // no message, and the last one gives a message with the flag set.
  bool marks_ok(const FilterApplied& a) const { return !a.message || a.chain_finished; }
  std::string joined_texts() const {
    std::string s;
    for (const std::string& t : expected_texts) s += (s.empty() ? "" : " / ") + t;
    return s;
  }
};

TEST(FilterChainDriver, GroundChainStepByStepThenUndoneToTheStart) {
  for (const bool floating_last : {true, false}) {
    Work w;
    w.params.chain_floating_last = floating_last;
    const std::vector<uint8_t> start = w.cloud.classes;
    const FilterApplied end = w.run(FilterKind::Chain);
    // Step 4 belongs to the chain only while chain_floating_last is on.
    EXPECT_EQ(w.steps_run,
              floating_last ? (std::vector<uint8_t>{1, 2, 3, 4}) : (std::vector<uint8_t>{1, 2, 3}));
    ASSERT_TRUE(end.chain_finished);
    EXPECT_EQ(*end.message, "自動分類が終わりました: " + w.joined_texts() +
                                "。全部戻すときは、上の「戻る」を、変わった分だけ（地面の段階は2回分）");
    EXPECT_FALSE(w.chain.running);
    EXPECT_TRUE(w.chain.texts.empty());
    EXPECT_EQ(w.cloud.class_histogram, count_classes(w.cloud.classes));
    // Most of the ground is ground, the birds are not.
    const zelphar_test::FilterScene s = filter_scene();
    size_t ground = 0, right = 0;
    for (size_t i = 0; i < s.is_ground.size(); ++i) {
      // The comma keeps both counts under the if, so right counts only points that are ground in
      // the scene.
      if (s.is_ground[i]) ++ground, right += w.cloud.classes[i] == 2;
    }
    EXPECT_GT(right, ground * 95 / 100);
    // The scene adds its six birds last, so they are the last six points of the cloud.
    for (size_t i = w.cloud.size() - 6; i < w.cloud.size(); ++i) EXPECT_NE(w.cloud.classes[i], 2) << i;

    while (w.history.can_undo()) ASSERT_TRUE(undo_class_edit(w.history, w.cloud.classes).undone);
    EXPECT_EQ(w.cloud.classes, start);
  }
}

TEST(FilterChainDriver, FeatureChainAfterTheGroundChainMatchesTheWholeChainRun) {
  Work w;
  w.run(FilterKind::Chain);
  const std::vector<uint8_t> after_ground = w.cloud.classes;
  // The place in the history where the ground chain ended; undoing down to it takes back the
  // feature chain alone.
  const uint64_t entries = w.history.position;
  w.steps_run.clear();
  w.expected_texts.clear();
  const FilterApplied end = w.run(FilterKind::FeatureChain);
  EXPECT_EQ(w.steps_run, (std::vector<uint8_t>{11, 12, 13, 14, 15}));
  ASSERT_TRUE(end.chain_finished);
  EXPECT_EQ(*end.message,
            "地物の自動分類が終わりました: " + w.joined_texts() +
                "。全部戻すときは、上の「戻る」を、変わった分だけ（最初に前の地物を1へ戻した分を含む）");
  size_t roof = 0, roof6 = 0;
  for (size_t i = 0; i < w.cloud.size(); ++i) {
    // A box around the roof, half a metre inside its edges. The roof lies about 6 above
    // scene_terrain(26, 20), which is 0.78 + sin(1) = 1.62, so its points are near z 7.62, while
    // the terrain stays below 2.8.
    if (w.cloud.positions[i].z > 5.5 && w.cloud.positions[i].z < 8 && w.cloud.positions[i].x > 20.5 &&
        w.cloud.positions[i].x < 31.5 && w.cloud.positions[i].y > 15.5 && w.cloud.positions[i].y < 24.5) {
      ++roof, roof6 += w.cloud.classes[i] == 6;
    }
  }
  EXPECT_GT(roof6, roof * 8 / 10) << roof6 << " of " << roof;

  // The step-by-step driver and the core's whole-chain run agree on every class.
  PointCloud whole = filter_scene().cloud;
  // One history and one cloud serve both runs, since the feature chain needs the ground classes
  // that the first run leaves.
  ClassEditHistory h;
  ProgressCells cells;
  ASSERT_TRUE(run_chain_to_end(h, whole, kGroundChainFirstStep, FilterParams{}, std::nullopt,
                               all_classes_mask(), cells, kDefaultTilePoints));
  const Result<std::string> msg =
      run_chain_to_end(h, whole, kFeatureChainFirstStep, FilterParams{}, std::nullopt, all_classes_mask(),
                       cells, kDefaultTilePoints);
  ASSERT_TRUE(msg);
  EXPECT_EQ(*msg, *end.message);
  EXPECT_EQ(whole.classes, w.cloud.classes);

  while (w.history.position > entries) ASSERT_TRUE(undo_class_edit(w.history, w.cloud.classes).undone);
  EXPECT_EQ(w.cloud.classes, after_ground);
}

TEST(FilterChainDriver, OneThreadAndSmallTilesGiveTheSameClasses) {
  auto classes = [] {
    Work w;
    w.run(FilterKind::Chain, 2000);
    w.run(FilterKind::FeatureChain, 2000);
    return w.cloud.classes;
  };
  const std::vector<uint8_t> many = classes();
  // The limit lasts as long as this object, so it is made only after the many-thread result has
  // been computed.
  tbb::global_control one(tbb::global_control::max_allowed_parallelism, 1);
  EXPECT_EQ(classes(), many);
}

TEST(FilterChainDriver, FailureMidChainKeepsEarlierStepsAndTheNextRunStartsAfresh) {
  Work w;
  Result<FilterStart> start =
      start_filter_run(w.chain, FilterKind::Chain, w.params, w.target, w.visibility, w.cloud, w.history);
  ASSERT_TRUE(start);
  // Only the first step is run by hand here, which leaves the chain waiting at step 2 for the
  // failure below.
  FilterApplied a =
      apply_filter_result(w.chain, run_filter_job(w.cloud, start->run, w.cells, kDefaultTilePoints), w.cloud,
                          w.history, w.selection, w.params, true);
  ASSERT_TRUE(a.start_next_step);
  EXPECT_EQ(w.chain.step, 2);
  const std::vector<uint8_t> after_step_one = w.cloud.classes;
  const uint64_t entries = w.history.position;

  // The error stands in for the marks of step 2. The classes and undo entries of step 1 must stay,
  // while the chain state is cleared.
  a = apply_filter_result(w.chain, Error{"途中の問題"}, w.cloud, w.history, w.selection, w.params, true);
  EXPECT_EQ(*a.message, "できませんでした: 途中の問題（ここまでの分類は反映済みです。「戻す」で戻せます）");
  EXPECT_FALSE(a.start_next_step);
  EXPECT_FALSE(a.classes_changed);
  EXPECT_FALSE(w.chain.running);
  EXPECT_TRUE(w.chain.texts.empty());
  EXPECT_EQ(w.cloud.classes, after_step_one);
  EXPECT_EQ(w.history.position, entries);

  // The same chain object is used again: since the failure stopped it, the run begins at step 1
  // and does not resume at step 2.
  start = start_filter_run(w.chain, FilterKind::Chain, w.params, w.target, w.visibility, w.cloud, w.history);
  ASSERT_TRUE(start);
  EXPECT_EQ(start->run.chain_step, std::optional<uint8_t>(1));
  EXPECT_EQ(start->run.kind, FilterKind::Ground);
}

TEST(FilterChainDriver, FeatureChainWithoutGroundStopsAtItsFirstStep) {
  Work w;
  w.cloud.classes[0] = 3;  // an earlier feature: moved to 1 before the chain's first step
  const std::vector<uint8_t> start = w.cloud.classes;
  const FilterApplied end = w.run(FilterKind::FeatureChain);
  EXPECT_EQ(w.steps_run, (std::vector<uint8_t>{11}));
  EXPECT_EQ(*end.message,
            "できませんでした: 分類2（地面）の点がありません。先に地面の分類をしてください"
            "（ここまでの分類は反映済みです。「戻す」で戻せます）");
  // The move of the earlier feature to class 1 happens at the start, so it stays although the step
  // itself failed, and it has its own undo entry.
  EXPECT_EQ(w.cloud.classes[0], 1);
  ASSERT_TRUE(undo_class_edit(w.history, w.cloud.classes).undone);
  EXPECT_EQ(w.cloud.classes, start);
}

TEST(FilterChainDriver, FailedAndCancelledRunsLeaveTheCloudByteIdentical) {
  struct Case {
    const char* name;
    FilterKind kind;
    bool cancel;
    bool hide_all;
    const char* text;
  };
  // A null text means that the wording is not compared, only that there is one.
  const Case cases[] = {
      {"cancelled chain", FilterKind::Chain, true, false, "中断しました"},
      {"cancelled tool", FilterKind::Ground, true, false, "中断しました"},
      {"every class hidden", FilterKind::Building, false, true, nullptr},
  };
  for (const Case& c : cases) {
    Work w;
    w.run(FilterKind::Chain);  // some classes and history to keep
    const PointCloud before = w.cloud;
    const uint64_t entries = w.history.records.size(), generation = w.history.generation;
    w.selection = {1, 0, 1};
    // With every class masked out there are no candidate points, and the tool refuses to run.
    if (c.hide_all) w.visibility.fill(0);
    // Set before the job begins, so the outcome does not depend on timing.
    w.cells.cancel = c.cancel;
    Result<FilterStart> start =
        start_filter_run(w.chain, c.kind, w.params, w.target, w.visibility, w.cloud, w.history);
    ASSERT_TRUE(start) << c.name;
    FilterMarks marks = run_filter_job(w.cloud, start->run, w.cells, 2000);
    ASSERT_FALSE(marks) << c.name;
    if (c.text) {
      EXPECT_EQ(marks.err().text, c.text) << c.name;
    }
    EXPECT_FALSE(marks.err().text.empty()) << c.name;
    const FilterApplied a =
        apply_filter_result(w.chain, std::move(marks), w.cloud, w.history, w.selection, w.params, true);
    EXPECT_NE(a.message->find("できませんでした: "), std::string::npos) << c.name;
    EXPECT_EQ(w.cloud.positions, before.positions) << c.name;
    EXPECT_EQ(w.cloud.classes, before.classes) << c.name;
    EXPECT_EQ(w.cloud.class_histogram, before.class_histogram) << c.name;
    EXPECT_EQ(w.history.records.size(), entries) << c.name;
    EXPECT_EQ(w.history.generation, generation) << c.name;
    EXPECT_EQ(w.selection, (std::vector<uint8_t>{1, 0, 1})) << c.name;
    EXPECT_FALSE(w.chain.running) << c.name;
  }
}

TEST(FilterChainDriver, StepThatMarksNothingAddsItsZeroTextAndNoUndoEntry) {
  PointCloud c;
  c.positions.assign(4, Vec3f{});
  c.classes = {2, 2, 19, 1};
  ClassEditHistory h;
  std::vector<uint8_t> sel = {1, 1, 0, 0};
  // A chain caught at step 3 with the texts of two steps already collected. With
  // chain_floating_last off, this step is the last, so applying it also builds the final message.
  FilterChainState chain{true, 3, 1, {"a", "b"}};
  FilterParams p;
  p.chain_floating_last = 0;
  // Point 2 already has class 19: it is no change and not counted.
  const FilterApplied a = apply_filter_result(chain, ChainStepRun{{}, {2}}, c, h, sel, p, true);
  EXPECT_TRUE(a.chain_finished);
  EXPECT_EQ(*a.message,
            "自動分類が終わりました: a / b / 要確認（19）0 点。全部戻すときは、上の「戻る」を、"
            "変わった分だけ（地面の段階は2回分）");
  EXPECT_TRUE(h.records.empty());
  // The chain step empties the selection even though it changed no class.
  EXPECT_TRUE(sel.empty());
}

TEST(FilterSingleTool, MarksBecomeTheSelectionAndOpenTheWindowOnTheFilterPage) {
  Work w;
  w.params.keep_ratio = 0.5;
  Result<FilterStart> start =
      start_filter_run(w.chain, FilterKind::RatioThin, w.params, w.target, w.visibility, w.cloud, w.history);
  ASSERT_TRUE(start);
  // Without a chain step, the marks become a selection and the classes stay as they are.
  EXPECT_FALSE(start->run.chain_step);
  FilterMarks marks = run_filter_job(w.cloud, start->run, w.cells, kDefaultTilePoints);
  ASSERT_TRUE(marks);
  // Taken now, because the marks are moved into apply_filter_result below.
  const size_t m = marks->marks.size();
  ASSERT_GT(m, 0u);
  const std::vector<uint8_t> classes = w.cloud.classes;
  const FilterApplied a =
      apply_filter_result(w.chain, std::move(marks), w.cloud, w.history, w.selection, w.params, true);
  EXPECT_EQ(*a.message, format_text("無効点: {} 点", m));
  EXPECT_EQ(a.marked, m);
  EXPECT_TRUE(a.open_invalid_window);
  ASSERT_EQ(w.selection.size(), w.cloud.size());
  size_t selected = 0;
  for (uint8_t b : w.selection) selected += b;
  EXPECT_EQ(selected, m);
  EXPECT_EQ(w.cloud.classes, classes);
  EXPECT_TRUE(w.history.records.empty());
}

TEST(FilterSingleTool, MarksBeyondTheCloudAreSkippedAndOtherPagesKeepTheWindowShut) {
  PointCloud c;
  c.positions.assign(3, Vec3f{});
  c.classes = {0, 0, 0};
  ClassEditHistory h;
  std::vector<uint8_t> sel;
  FilterChainState chain;
  // The cloud has points 0 to 2, so marks 7 and 4000000000 select nothing and the mask is {0, 1,
  // 1}. The message still says 4, as it counts the marks and not the points selected.
  const FilterApplied a =
      apply_filter_result(chain, ChainStepRun{{}, {1, 2, 7, 4000000000u}}, c, h, sel, FilterParams{}, false);
  EXPECT_EQ(sel, (std::vector<uint8_t>{0, 1, 1}));
  EXPECT_EQ(*a.message, "無効点: 4 点");
  EXPECT_FALSE(a.open_invalid_window);
  // A run without marks replaces the old selection with zeros, one per point, and keeps the window
  // shut although the last argument allows it.
  const FilterApplied none = apply_filter_result(chain, ChainStepRun{}, c, h, sel, FilterParams{}, true);
  EXPECT_FALSE(none.open_invalid_window);
  EXPECT_EQ(sel, (std::vector<uint8_t>{0, 0, 0}));
}

TEST(FilterSingleTool, AnEmptyErrorReadsAsTheInternalFailure) {
  PointCloud c;
  ClassEditHistory h;
  std::vector<uint8_t> sel;
  FilterChainState chain;
  // An error without text must not give a message with a blank reason, so a fixed text takes its
  // place.
  const FilterApplied a = apply_filter_result(chain, Error{}, c, h, sel, FilterParams{}, true);
  EXPECT_EQ(*a.message,
            "できませんでした: "
            "フィルタの途中で予期しない問題が起きました（ここまでの分類は反映済みです。「戻す」で戻せます）");
}

}  // namespace
}  // namespace zelphar
