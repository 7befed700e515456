#include "filters/ground.h"

#include <gtest/gtest.h>
#include <tbb/global_control.h>

#include <algorithm>
#include <cmath>

#include "filters/noise.h"
#include "support/scenes.h"

namespace zelphar {
namespace {

using test::Jitter;
using test::Scene;
using test::Truth;

double terrain(double x, double y) {
  return 4.0 * std::sin(x / 35.0) * std::cos(y / 45.0) + 0.03 * x;
}

// Rolling terrain with a house, a few trees, birds and points below the ground.
Scene village() {
  Scene s;
  Jitter j;
  test::add_ground(s, 0, 0, 120, 120, 0.5, terrain, j);
  test::add_box_building(s, 40, 50, 20, 14, terrain(50, 57), 7.0, 0.5, j);
  for (int t = 0; t < 6; ++t) {
    const double cx = 15 + 17 * t, cy = 20 + 13 * (t % 3);
    test::add_tree(s, cx, cy, 2.5, terrain(cx, cy), 2.0, 9.0, 300, j);
  }
  for (int k = 0; k < 20; ++k)
    s.add(3 + 5.7 * k, 110 - 5.1 * k, terrain(3 + 5.7 * k, 110 - 5.1 * k) + 40 + k, Truth::Noise);
  for (int k = 0; k < 8; ++k)
    s.add(10 + 12 * k, 90 - 9 * k, terrain(10 + 12 * k, 90 - 9 * k) - 12, Truth::Noise);
  return s;
}

double hillside(double x, double y) {
  // A 37° embankment across the scene, a ditch and a 4 m dyke along it, gentle rolling elsewhere.
  return 12.0 / (1.0 + std::exp(-(x - 80.0) / 4.0)) - 2.0 * std::exp(-std::pow((y - 40.0) / 2.0, 2)) +
         4.0 * std::max(0.0, 1.0 - std::abs(y - 130.0) / 5.0) + 1.5 * std::sin(y / 23.0);
}

// Steep ground with houses, trees on the slope, a deck over the ditch, birds and low points:
// every test of the slope stage reclaims something here.
Scene hillside_scene() {
  Scene s;
  Jitter j;
  test::add_ground(s, 0, 0, 160, 150, 0.5, hillside, j);
  test::add_box_building(s, 20, 90, 18, 12, hillside(20, 90), 6.0, 0.5, j);
  test::add_box_building(s, 110, 100, 15, 15, hillside(110, 100), 9.0, 0.5, j);
  for (int t = 0; t < 10; ++t) {
    const double cx = 60 + 4.5 * t, cy = 15 + 11 * t;
    test::add_tree(s, cx, cy, 3.0, hillside(cx, cy), 1.5, 10.0, 400, j);
  }
  for (double x = 30; x < 50; x += 0.5) {
    for (double y = 36; y < 44; y += 0.5) s.add(x + 0.1 * j(), y, hillside(x, 36.0) + 0.4, Truth::Building);
  }
  for (int k = 0; k < 20; ++k) s.add(5 + 7.5 * k, 140 - 6.5 * k, 60.0 + k, Truth::Noise);
  for (int k = 0; k < 8; ++k)
    s.add(12 + 17 * k, 120 - 13 * k, hillside(12 + 17 * k, 120 - 13 * k) - 9, Truth::Noise);
  return s;
}

TEST(GroundFilter, OpeningRadii) {
  struct Case {
    double g, w;
    std::vector<int64_t> radii;
  };
  const Case cases[] = {
      {1.0, 18.0, {1, 2, 4, 8, 9}},          {1.0, 2.0, {1, 1}},
      {1.0, 64.0, {1, 2, 4, 8, 16, 32, 32}}, {1.0, 1e9, {1, 2, 4, 8, 16, 32, 10000}},
      {0.7, 18.0, {1, 2, 4, 8, 13}},
  };
  for (const Case& c : cases) EXPECT_EQ(opening_radii(c.g, c.w), c.radii) << c.g << " " << c.w;
}

TEST(GroundFilter, HeightLimitUsesTheWindowSetting) {
  // One occupied cell: the surface is its lowest point; h = s·w + t = 0.0625·18 + 0.125.
  const std::vector<Vec3f> pos = {{0.2f, 0.2f, 10.0f}, {0.4f, 0.4f, 11.25f}, {0.6f, 0.6f, 11.2499f}};
  const std::vector<uint32_t> all = {0, 1, 2};
  const MarkResult r = find_non_ground(pos, all, 1.0, 0.0625, 18.0, 0.125, no_progress());
  ASSERT_TRUE(r);
  EXPECT_EQ(*r, std::vector<uint32_t>{1});
  // g = 0.7 gives radius 13 but the limit still reads w; a slope of −0 is 0, so h = t.
  const MarkResult flat = find_non_ground(pos, all, 0.7, -0.0, 18.0, 1.25, no_progress());
  ASSERT_TRUE(flat);
  EXPECT_EQ(*flat, std::vector<uint32_t>{1});
}

TEST(GroundFilter, SettingsAndInputs) {
  const std::vector<Vec3f> pos = {{0, 0, 0}};
  const std::vector<uint32_t> one = {0};
  const char* settings = "格子幅・窓幅・閾値は正、傾きは0以上にしてください";
  EXPECT_EQ(find_non_ground(pos, one, 0, 0.06, 18, 0.15, no_progress()).err().text, settings);
  EXPECT_EQ(find_non_ground(pos, one, 1, -0.01, 18, 0.15, no_progress()).err().text, settings);
  EXPECT_EQ(find_non_ground(pos, one, 1, 0.06, INFINITY, 0.15, no_progress()).err().text, settings);
  EXPECT_EQ(find_non_ground(pos, one, 1, 0.06, 18, 0, no_progress()).err().text, settings);
  EXPECT_EQ(find_non_ground(pos, std::vector<uint32_t>{1}, 1, 0.06, 18, 0.15, no_progress()).err().text,
            "点の添字が範囲外です");
  EXPECT_TRUE(find_non_ground(pos, std::vector<uint32_t>{}, 1, 0.06, 18, 0.15, no_progress())->empty());
}

TEST(GroundFilter, MarksRoofsAndCrownsOverRollingTerrain) {
  // Without its noise step: points below the ground would pull the surface down.
  const Scene s = village();
  std::vector<uint32_t> cand;
  for (uint32_t i = 0; i < s.positions.size(); ++i) {
    if (s.truth[i] != Truth::Noise) cand.push_back(i);
  }
  const MarkResult r = find_non_ground(s.positions, cand, 1.0, 0.06, 18.0, 0.15, no_progress());
  ASSERT_TRUE(r) << r.err().text;
  size_t ground_marked = 0, high_kept = 0, high = 0;
  for (uint32_t i = 0; i < s.positions.size(); ++i) {
    const bool marked = std::binary_search(r->begin(), r->end(), i);
    const double above = s.positions[i].z - terrain(s.positions[i].x, s.positions[i].y);
    // At the very edge of a slope the opening has only uphill or downhill cells: that is
    // what the tile overlap is for.
    const Vec3f q = s.positions[i];
    const bool edge = q.x < 10 || q.y < 10 || q.x > 110 || q.y > 110;
    if (s.truth[i] == Truth::Ground && marked && !edge) ++ground_marked;
    if (s.truth[i] != Truth::Ground && s.truth[i] != Truth::Noise && above > 1.5) {
      ++high;
      if (!marked) ++high_kept;
    }
  }
  EXPECT_EQ(ground_marked, 0u);
  EXPECT_EQ(high_kept, 0u) << "of " << high;
}

TEST(GroundFilter, SparseBoxGivesTheDenseMarks) {
  // A second village 6 km away makes the plan box too large for the dense grid; windows
  // never reach across, so each village keeps the marks it has alone.
  const Scene near = village();
  Scene both = near;
  for (const Vec3f& q : near.positions) both.add(q.x + 6000.0, q.y + 6000.0, q.z, Truth::Ground);
  const MarkResult alone = find_non_ground(near.positions, near.all(), 1.0, 0.06, 18.0, 0.15, no_progress());
  const MarkResult far = find_non_ground(both.positions, both.all(), 1.0, 0.06, 18.0, 0.15, no_progress());
  ASSERT_TRUE(alone && far);
  ASSERT_GT(6000.0, ground_max_dense_extent(1.0));
  std::vector<uint32_t> twice = *alone;
  for (uint32_t id : *alone) twice.push_back(id + static_cast<uint32_t>(near.positions.size()));
  EXPECT_EQ(*far, twice);
}

TEST(GroundTile, NoiseStepAndTruthErrors) {
  const Scene s = village();
  const FilterParams p;
  const MarkResult r = ground_tile(s.positions, s.all(), p, no_progress());
  ASSERT_TRUE(r) << r.err().text;
  size_t type1 = 0, type2 = 0, ground = 0;
  for (uint32_t i = 0; i < s.positions.size(); ++i) {
    const bool marked = std::binary_search(r->begin(), r->end(), i);
    const double above = s.positions[i].z - terrain(s.positions[i].x, s.positions[i].y);
    if (s.truth[i] == Truth::Ground) {
      ++ground;
      type1 += marked;
    } else if (std::abs(above) > 0.5) {
      type2 += !marked;
    }
  }
  for (uint32_t id : s.of(Truth::Noise)) EXPECT_TRUE(std::binary_search(r->begin(), r->end(), id)) << id;
  EXPECT_LT(static_cast<double>(type1 + type2) / s.positions.size(), 0.01) << type1 << " " << type2;
  EXPECT_GT(ground, 0u);
}

TEST(GroundTile, AllNoiseTileGivesTheNoiseMarks) {
  const std::vector<Vec3f> pos = {{0, 0, 0}, {50, 50, 50}, {100, 0, 7}};
  FilterParams p;
  p.noise_min_count = 1;
  const MarkResult r = auto_ground_tile(pos, std::vector<uint32_t>{0, 1, 2}, p, no_progress());
  ASSERT_TRUE(r) << r.err().text;
  EXPECT_EQ(*r, (std::vector<uint32_t>{0, 1, 2}));
}

TEST(GroundTile, OneThreadGivesTheSameMarks) {
  for (const Scene& s : {village(), hillside_scene()}) {
    const FilterParams p;
    const MarkResult many = ground_tile(s.positions, s.all(), p, no_progress());
    tbb::global_control one(tbb::global_control::max_allowed_parallelism, 1);
    const MarkResult single = ground_tile(s.positions, s.all(), p, no_progress());
    ASSERT_TRUE(many && single);
    EXPECT_EQ(*many, *single);
  }
}

TEST(GroundTile, MarksStayAsTheyWere) {
  // Marks recorded from the straightforward implementation: quicker code must give the very
  // same marks. The strict run alone marks more, so the slope stage gives points back here.
  const Scene s = hillside_scene();
  const FilterParams p;
  std::vector<uint32_t> cand;
  for (uint32_t i = 0; i < s.positions.size(); ++i) {
    if (s.truth[i] != Truth::Noise) cand.push_back(i);
  }
  const MarkResult strict = find_non_ground(s.positions, cand, p.grid_size, p.ground_slope, p.ground_window,
                                            p.ground_threshold, no_progress());
  const MarkResult kind8 = ground_tile(s.positions, s.all(), p, no_progress());
  const MarkResult kind13 = auto_ground_tile(s.positions, s.all(), p, no_progress());
  // A thinned copy with one full strip, spread over a far larger box by a lone far point:
  // the slope stage keeps its grids sparse there.
  Scene thin;
  for (size_t i = 0; i < s.positions.size(); ++i) {
    const Vec3f q = s.positions[i];
    if (i % 25 == 0 || (q.x >= 100 && q.x < 106)) thin.add(q.x, q.y, q.z, s.truth[i]);
  }
  thin.add(1200, 1200, 5, Truth::Ground);
  const MarkResult sparse = ground_tile(thin.positions, thin.all(), p, no_progress());
  ASSERT_TRUE(strict && kind8 && kind13 && sparse);

  struct Golden {
    const MarkResult& marks;
    size_t count;
    uint64_t hash;
  };
  const Golden golden[] = {{strict, 13062, 4005658020884172936ULL},
                           {kind8, 9262, 2401702600587479197ULL},
                           {kind13, 9309, 1918485036728871233ULL},
                           {sparse, 932, 17830463122812484968ULL}};
  for (const Golden& g : golden) {
    EXPECT_EQ(g.marks->size(), g.count);
    EXPECT_EQ(marks_hash(*g.marks), g.hash) << g.count;
  }
}

TEST(NoiseStep, MarksStayAsTheyWere) {
  // The noise tools on the village and on every other point or so of it, marks recorded from
  // the straightforward search: few and many neighbours (K 1 to 200), birds far above
  // whose search runs over many rings, and the radius count.
  const Scene s = village();
  std::vector<uint32_t> some;
  for (uint32_t i = 0; i < s.positions.size(); i += 1 + i % 2) some.push_back(i);
  struct Golden {
    uint64_t k;
    double m;
    size_t all_count;
    uint64_t all_hash;
    size_t some_count;
    uint64_t some_hash;
  };
  const Golden golden[] = {{8, 2.0, 28, 11388647308047746613ULL, 14, 17663425797155697875ULL},
                           {40, 1.0, 43, 3577574024676740950ULL, 37, 1014160484343532418ULL},
                           {1, 0.5, 1475, 9948788942951893472ULL, 1259, 7045953787278718636ULL},
                           {200, 3.0, 31, 11484129809121335802ULL, 31, 4082598790141269351ULL}};
  for (const Golden& g : golden) {
    const MarkResult all = find_sor_noise(s.positions, s.all(), g.k, g.m, no_progress());
    const MarkResult part = find_sor_noise(s.positions, some, g.k, g.m, no_progress());
    ASSERT_TRUE(all && part);
    EXPECT_EQ(all->size(), g.all_count) << g.k;
    EXPECT_EQ(marks_hash(*all), g.all_hash) << g.k;
    EXPECT_EQ(part->size(), g.some_count) << g.k;
    EXPECT_EQ(marks_hash(*part), g.some_hash) << g.k;
  }
  const MarkResult radius = find_radius_noise(s.positions, s.all(), 0.6, 4, no_progress());
  ASSERT_TRUE(radius);
  EXPECT_EQ(radius->size(), 13933u);
  EXPECT_EQ(marks_hash(*radius), 9054760760934768652ULL);
}

}  // namespace
}  // namespace zelphar

namespace zelphar {
namespace {

// A wider stretch: several tiles, each wide enough for the short triangles to be made in
// strips, on rolling ground with houses, trees and noise above and below.
Scene survey_stretch() {
  Scene s;
  Jitter j;
  test::add_ground(s, 0, 0, 330, 330, 0.9, terrain, j);
  for (int h = 0; h < 6; ++h) {
    const double x = 20 + 50 * h, y = 30 + 45 * (h % 4);
    test::add_box_building(s, x, y, 14 + 3 * h, 10 + 2 * h, terrain(x, y), 5.0 + h, 0.9, j);
  }
  for (int t = 0; t < 30; ++t) {
    const double cx = 10 + 10.7 * t, cy = 300 - 9.3 * t;
    test::add_tree(s, cx, cy, 3.0, terrain(cx, cy), 1.5, 11.0, 200, j);
  }
  for (int k = 0; k < 60; ++k) {
    const double x = 5 + 5.3 * k, y = 7 + 5.1 * k;
    s.add(x, y, terrain(x, y) + (k % 3 == 0 ? -6.0 : 35.0 + k), Truth::Noise);
  }
  return s;
}

TEST(GroundDriver, TiledAndWholeRunsGiveTheSameMarksOnOneThreadAndMany) {
  const PointCloud c = survey_stretch().cloud();
  for (uint64_t tile_points : {uint64_t{30'000}, kDefaultTilePoints}) {
    ProgressCells cells;
    auto run = [&] {
      return run_filter_with(c, FilterKind::Ground, FilterParams{}, std::nullopt, all_classes_mask(), cells,
                             tile_points);
    };
    const MarkResult many = run();
    tbb::global_control one(tbb::global_control::max_allowed_parallelism, 1);
    const MarkResult single = run();
    ASSERT_TRUE(many && single) << tile_points;
    EXPECT_TRUE(std::is_sorted(many->begin(), many->end()));
    EXPECT_EQ(std::adjacent_find(many->begin(), many->end()), many->end());
    EXPECT_EQ(*many, *single) << tile_points;
    EXPECT_GT(many->size(), 0u);
    if (tile_points < kDefaultTilePoints) {
      EXPECT_GT(cells.total.load(), 1u);
    }
  }
}

}  // namespace
}  // namespace zelphar
