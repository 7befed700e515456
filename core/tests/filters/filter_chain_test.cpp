#include "zelphar/filter_chain.h"

#include <gtest/gtest.h>
#include <tbb/global_control.h>

#include <cmath>

#include "support/scenes.h"

namespace zelphar {
namespace {

using test::Jitter;
using test::Scene;
using test::Truth;

double terrain(double x, double y) {
  return 0.04 * x + 1.5 * std::sin(y / 25.0);
}

// Sloped terrain with a flat-roof house, trees, a wire between two poles and birds.
Scene town() {
  Scene s;
  Jitter j;
  test::add_ground(s, 0, 0, 90, 70, 0.5, terrain, j, 0.2);
  test::add_box_building(s, 30, 25, 14, 10, terrain(37, 30), 6.0, 0.25, j);
  for (int t = 0; t < 4; ++t)
    test::add_tree(s, 10 + 20 * t, 58, 2.5, terrain(10 + 20 * t, 58), 2.0, 8.0, 400, j);
  test::add_wire(s, {5, 12, terrain(5, 12) + 9}, {85, 12, terrain(85, 12) + 9}, 0.1);
  for (int k = 0; k < 8; ++k) s.add(7 + 10 * k, 40 + 3 * k, terrain(7 + 10 * k, 40) + 45, Truth::Noise);
  return s;
}

TEST(FilterChains, StepTable) {
  struct Case {
    uint8_t step;
    FilterKind kind;
    uint8_t cls;
  };
  const Case cases[] = {{1, FilterKind::Ground, 1},        {2, FilterKind::Wall, 2},
                        {3, FilterKind::Review, 19},       {4, FilterKind::FloatingGround, 1},
                        {11, FilterKind::Building, 6},     {12, FilterKind::Wire, 14},
                        {13, FilterKind::HeightBand, 3},   {15, FilterKind::HeightBand, 5},
                        {7, FilterKind::FloatingGround, 1}};
  for (const Case& c : cases) {
    EXPECT_EQ(chain_step_info(c.step).kind, c.kind) << int{c.step};
    EXPECT_EQ(chain_step_info(c.step).new_class, c.cls) << int{c.step};
  }
  FilterParams p;
  EXPECT_EQ(chain_step_params(13, p).band_min, -100.0);
  EXPECT_EQ(chain_step_params(13, p).band_max, 0.5);
  EXPECT_EQ(chain_step_params(14, p).band_max, 2.0);
  EXPECT_EQ(chain_step_params(15, p).band_max, 100000.0);
  EXPECT_EQ(chain_step_params(2, p), p);
  EXPECT_EQ(next_chain_step(2, false), std::optional<uint8_t>(3));
  EXPECT_EQ(next_chain_step(3, true), std::optional<uint8_t>(4));
  EXPECT_EQ(next_chain_step(3, false), std::nullopt);
  EXPECT_EQ(next_chain_step(4, true), std::nullopt);
  EXPECT_EQ(next_chain_step(14, false), std::optional<uint8_t>(15));
  EXPECT_EQ(next_chain_step(15, true), std::nullopt);
}

TEST(FilterChains, StepOneClassifiesTheCandidatesItRanOn) {
  // The view may have changed since the job started: only the points the filter saw become ground.
  PointCloud c;
  c.positions.assign(5, Vec3f{});
  c.classes = {1, 1, 1, 1, 1};
  ClassEditHistory h;
  const ChainStepRun run{{0, 1, 2}, {1}};
  EXPECT_EQ(apply_chain_step(h, c, 1, run), "地面 2 点、地面以外 0 点に分けました");
  EXPECT_EQ(c.classes, (std::vector<uint8_t>{2, 1, 2, 1, 1}));
  EXPECT_EQ(c.class_histogram[2], 2u);
  EXPECT_EQ(h.records.size(), 1u);  // nothing changed to 1: no second entry
}

TEST(FilterChains, GroundChainEndToEndAndUndoneToTheStart) {
  for (const bool floating_last : {true, false}) {
    const Scene s = town();
    PointCloud c = s.cloud(1);
    const std::vector<uint8_t> before = c.classes;
    ClassEditHistory h;
    FilterParams p;
    p.chain_floating_last = floating_last;
    ProgressCells cells;
    const Result<std::string> msg = run_chain_to_end(h, c, kGroundChainFirstStep, p, std::nullopt,
                                                     all_classes_mask(), cells, kDefaultTilePoints);
    ASSERT_TRUE(msg) << msg.err().text;
    EXPECT_EQ(msg->rfind("自動分類が終わりました: 地面 ", 0), 0u) << *msg;
    size_t sections = 1;
    for (size_t at = msg->find(" / "); at != std::string::npos; at = msg->find(" / ", at + 1)) ++sections;
    EXPECT_EQ(sections, floating_last ? 4u : 3u) << *msg;
    // The ground is ground and the house is not.
    size_t ground_right = 0, ground = 0, roof_wrong = 0;
    for (uint32_t i = 0; i < c.size(); ++i) {
      if (s.truth[i] == Truth::Ground) {
        ++ground;
        ground_right += c.classes[i] == 2;
      }
      if (s.truth[i] == Truth::Building &&
          s.positions[i].z > terrain(s.positions[i].x, s.positions[i].y) + 3) {
        roof_wrong += c.classes[i] == 2;
      }
    }
    EXPECT_GT(ground_right, ground * 98 / 100);
    EXPECT_EQ(roof_wrong, 0u);
    while (h.can_undo()) ASSERT_TRUE(undo_class_edit(h, c.classes).undone);
    EXPECT_EQ(c.classes, before);
  }
}

TEST(FilterChains, FeatureChainAfterTheGroundChain) {
  const Scene s = town();
  PointCloud c = s.cloud(1);
  ClassEditHistory h;
  FilterParams p;
  ProgressCells cells;
  ASSERT_TRUE(run_chain_to_end(h, c, kGroundChainFirstStep, p, std::nullopt, all_classes_mask(), cells,
                               kDefaultTilePoints));
  const std::vector<uint8_t> after_ground = c.classes;
  const size_t ground_entries = h.records.size();
  const Result<std::string> msg = run_chain_to_end(h, c, kFeatureChainFirstStep, p, std::nullopt,
                                                   all_classes_mask(), cells, kDefaultTilePoints);
  ASSERT_TRUE(msg) << msg.err().text;
  EXPECT_EQ(msg->rfind("地物の自動分類が終わりました: 建物（6）", 0), 0u) << *msg;
  size_t roof = 0, roof6 = 0, wire = 0, wire14 = 0, crown = 0, crown_veg = 0;
  for (uint32_t i = 0; i < c.size(); ++i) {
    const double above = s.positions[i].z - terrain(s.positions[i].x, s.positions[i].y);
    if (s.truth[i] == Truth::Building && above > 5.9) ++roof, roof6 += c.classes[i] == 6;
    if (s.truth[i] == Truth::Wire) ++wire, wire14 += c.classes[i] == 14;
    if (s.truth[i] == Truth::Tree && above > 2.5) ++crown, crown_veg += c.classes[i] == 5;
  }
  EXPECT_GT(roof6, roof * 9 / 10) << roof6 << " of " << roof;
  EXPECT_GT(wire14, wire * 9 / 10) << wire14 << " of " << wire;
  EXPECT_GT(crown_veg, crown * 8 / 10) << crown_veg << " of " << crown;
  while (h.position > ground_entries) ASSERT_TRUE(undo_class_edit(h, c.classes).undone);
  EXPECT_EQ(c.classes, after_ground);
}

TEST(FilterChains, OneThreadGivesTheSameClasses) {
  const Scene s = town();
  auto run = [&] {
    PointCloud c = s.cloud(1);
    ClassEditHistory h;
    ProgressCells cells;
    EXPECT_TRUE(run_chain_to_end(h, c, kGroundChainFirstStep, FilterParams{}, std::nullopt,
                                 all_classes_mask(), cells, 20000));
    EXPECT_TRUE(run_chain_to_end(h, c, kFeatureChainFirstStep, FilterParams{}, std::nullopt,
                                 all_classes_mask(), cells, 20000));
    return c.classes;
  };
  const std::vector<uint8_t> many = run();
  tbb::global_control one(tbb::global_control::max_allowed_parallelism, 1);
  EXPECT_EQ(run(), many);
}

TEST(FilterChains, FailureKeepsTheStepsDone) {
  // No ground at all: the feature chain's first step is refused.
  const Scene s = town();
  PointCloud c = s.cloud(1);
  ClassEditHistory h;
  ProgressCells cells;
  const Result<std::string> msg = run_chain_to_end(h, c, kFeatureChainFirstStep, FilterParams{}, std::nullopt,
                                                   all_classes_mask(), cells, 1000);
  ASSERT_FALSE(msg);
  EXPECT_EQ(msg.err().text,
            "できませんでした: "
            "分類2（地面）の点がありません。先に地面の分類をしてください（ここまでの分類は反映済みです。「戻"
            "す」で戻せます）");
}

TEST(FilterChains, FeatureResetTouchesOnlyVisibleCandidates) {
  PointCloud c;
  c.positions = {{0, 0, 0}, {1, 0, 0}, {2, 0, 0}, {50, 0, 0}, {3, 0, 0}};
  c.classes = {3, 4, 14, 6, 2};
  ClassMask visible = all_classes_mask();
  visible[4] = 0;
  const Region near{std::nullopt, std::nullopt, RectangleShape{-1, -1, 10, 1}, true};
  ClassEditHistory h;
  const Result<uint64_t> reset = reset_feature_classes(h, c, near, visible);
  ASSERT_TRUE(reset) << reset.err().text;
  EXPECT_EQ(*reset, 2u);
  EXPECT_EQ(c.classes, (std::vector<uint8_t>{1, 4, 1, 6, 2}));
  Region bad = near;
  bad.shape = CircleShape{-1, 0, 0};
  EXPECT_EQ(reset_feature_classes(h, c, bad, visible).err().text,
            "範囲の指定が正しくないため、始められませんでした");
}

TEST(FilterChains, SingleToolResult) {
  EXPECT_EQ(mark_mask_of(std::vector<uint32_t>{1, 3, 9}, 4), (std::vector<uint8_t>{0, 1, 0, 1}));
  EXPECT_EQ(single_tool_message(0), "無効点: 0 点");
  EXPECT_EQ(
      chain_finished_message(1, {"a", "b"}),
      "自動分類が終わりました: a / b。全部戻すときは、上の「戻る」を、変わった分だけ（地面の段階は2回分）");
}

TEST(FilterDriver, TileWithoutGroundGivesNoMarks) {
  // Two clusters 300 m apart: one with ground and low plants, one of forest only.
  Scene s;
  Jitter j;
  test::add_ground(
      s, 0, 0, 40, 40, 0.5, [](double, double) { return 0.0; }, j);
  PointCloud c = s.cloud(2);
  for (int k = 0; k < 400; ++k) {
    c.positions.push_back({static_cast<float>(5 + 0.07 * k), 5.0f, 0.3f});
    c.classes.push_back(1);
  }
  for (int k = 0; k < 3000; ++k) {
    c.positions.push_back(
        {static_cast<float>(300 + (k % 50) * 0.8), static_cast<float>((k / 50) * 0.8), 0.2f});
    c.classes.push_back(1);
  }
  ProgressCells cells;
  for (FilterKind kind : {FilterKind::HeightBand, FilterKind::Building, FilterKind::Wire}) {
    const MarkResult r =
        run_filter_with(c, kind, FilterParams{}, std::nullopt, all_classes_mask(), cells, 2000);
    ASSERT_TRUE(r) << int(kind) << ": " << r.err().text;
    EXPECT_GT(cells.total.load(), 1u);
    for (uint32_t id : *r) EXPECT_LT(c.positions[id].x, 100.0f);
    if (kind == FilterKind::HeightBand) {
      EXPECT_EQ(r->size(), 400u);
    }
  }
}

TEST(FilterDriver, LargeSparseSceneRunsEveryDetector) {
  // 4 km × 4 km, one point every 8 m: few points, a wide area. Every detector's grid must
  // fit its cap within each tile. The dense grids make this cost by area, which the
  // sanitizer build cannot afford.
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "too slow under the address sanitizer";
#endif
  PointCloud c;
  for (int j = 0; j < 500; ++j) {
    for (int i = 0; i < 500; ++i) {
      c.positions.push_back({static_cast<float>(-2000 + 8 * i), static_cast<float>(-2000 + 8 * j),
                             static_cast<float>(0.01 * i + ((i * 7 + j * 3) % 11 == 0 ? 4.0 : 0.0))});
      c.classes.push_back((i * 7 + j * 3) % 11 == 0 ? 1 : 2);
    }
  }
  ProgressCells cells;
  for (FilterKind kind :
       {FilterKind::Ground, FilterKind::AutoGround, FilterKind::Review, FilterKind::Wall,
        FilterKind::FloatingGround, FilterKind::HeightBand, FilterKind::Building, FilterKind::Wire}) {
    const MarkResult r =
        run_filter_with(c, kind, FilterParams{}, std::nullopt, all_classes_mask(), cells, kDefaultTilePoints);
    EXPECT_TRUE(r) << filter_tool_titles(kind).tool_id << ": " << (r ? "" : r.err().text);
  }
}

}  // namespace
}  // namespace zelphar
