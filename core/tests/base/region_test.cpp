#include "zelphar/region.h"

#include <gtest/gtest.h>
#include <tbb/global_control.h>

#include <cmath>
#include <limits>

namespace zelphar {
namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

PolygonShape triangle() {
  return PolygonShape{{{0, 0}, {10, 0}, {0, 10}}};
}

TEST(Region, ContainsTable) {
  struct Case {
    const char* what;
    RegionShape shape;
    double x, y;
    bool inside;
  };
  const Case cases[] = {
      {"rect corners reversed, far corner", RectangleShape{10, 10, 0, 0}, 0, 0, true},
      {"rect corners reversed, edge", RectangleShape{10, 10, 0, 0}, 10, 5, true},
      {"rect outside", RectangleShape{10, 10, 0, 0}, 10.001, 5, false},
      {"rect NaN", RectangleShape{0, 0, 10, 10}, kNaN, 5, false},
      {"circle on rim", CircleShape{5, 0, 0}, 3, 4, true},
      {"circle outside", CircleShape{5, 0, 0}, 3, 4.01, false},
      {"circle radius 0", CircleShape{0, 0, 0}, 0, 0, false},
      {"circle infinite radius", CircleShape{kInf, 0, 0}, 0, 0, false},
      {"polygon inside", triangle(), 1, 1, true},
      {"polygon on edge", triangle(), 5, 5, true},
      {"polygon on bottom edge", triangle(), 5, 0, true},
      {"polygon on vertex", triangle(), 10, 0, true},
      {"polygon outside", triangle(), 6, 6, false},
      {"polygon infinite point", triangle(), kInf, 1, false},
      {"polygon of two vertices", PolygonShape{{{0, 0}, {1, 1}}}, 0, 0, false},
      {"polygon with NaN vertex", PolygonShape{{{0, 0}, {10, 0}, {kNaN, 10}}}, 1, 1, false},
      {"concave notch outside", PolygonShape{{{0, 0}, {10, 0}, {10, 10}, {5, 2}, {0, 10}}}, 5, 5, false},
      {"concave arm inside", PolygonShape{{{0, 0}, {10, 0}, {10, 10}, {5, 2}, {0, 10}}}, 9, 8, true},
  };
  for (const Case& c : cases) EXPECT_EQ(region_contains_xy(c.shape, c.x, c.y), c.inside) << c.what;
}

TEST(Region, MatchesWithHeightsAndInversion) {
  Region r{0.0, 5.0, RectangleShape{0, 0, 10, 10}, true};
  EXPECT_TRUE(region_matches_point(r, 1, 1, 0));
  EXPECT_TRUE(region_matches_point(r, 1, 1, 5));
  EXPECT_FALSE(region_matches_point(r, 1, 1, 5.01));
  r.select_inside = false;
  EXPECT_TRUE(region_matches_point(r, 1, 1, 6));
  EXPECT_TRUE(region_matches_point(r, 20, 1, 1));
  EXPECT_FALSE(region_matches_point(r, 1, 1, 1));
  EXPECT_FALSE(region_matches_point(r, 1, 1, kNaN));  // never matches, even outside
  EXPECT_FALSE(region_matches_point(r, kNaN, 1, 1));
}

// GCC 12 at -O3 warns that the clean-up path of this table (run when building a later case throws)
// reads the index of a variant never set; only cases already fully built are destroyed there.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif
TEST(Region, ValidationOrderAndTexts) {
  struct Case {
    Region region;
    std::optional<std::string> text;
  };
  std::vector<PlanPoint> many(65, PlanPoint{0, 0});
  const Case cases[] = {
      {{std::nullopt, std::nullopt, RectangleShape{0, 0, 1, 1}, true}, std::nullopt},
      {{std::nullopt, std::nullopt, RectangleShape{0, kInf, 1, 1}, true},
       "四角形の座標は有限の数にしてください"},
      {{std::nullopt, std::nullopt, CircleShape{kNaN, 0, 0}, true}, "円の座標と半径は有限の数にしてください"},
      {{std::nullopt, std::nullopt, CircleShape{0, 0, 0}, true}, "円の半径は0より大きくしてください"},
      {{std::nullopt, std::nullopt, CircleShape{-1, 0, 0}, true}, "円の半径は0より大きくしてください"},
      {{std::nullopt, std::nullopt, PolygonShape{{{0, 0}, {1, 1}}}, true},
       "多角形の頂点数は3〜64個にしてください"},
      {{std::nullopt, std::nullopt, PolygonShape{many}, true}, "多角形の頂点数は3〜64個にしてください"},
      {{std::nullopt, std::nullopt, PolygonShape{{{0, 0}, {1, kNaN}, {1, 1}}}, true},
       "多角形の座標は有限の数にしてください"},
      {{kInf, std::nullopt, RectangleShape{0, 0, 1, 1}, true}, "高さの範囲は有限の数にしてください"},
      {{2.0, 1.0, RectangleShape{0, 0, 1, 1}, true}, "高さの下限は上限以下にしてください"},
      // Shape problems come before height problems.
      {{2.0, 1.0, CircleShape{0, 0, 0}, true}, "円の半径は0より大きくしてください"},
  };
  for (const Case& c : cases) {
    const Status s = validate_region(c.region);
    EXPECT_EQ(s.ok() ? std::optional<std::string>() : s.err().text, c.text);
  }
}
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic pop
#endif

TEST(Region, SelectInRegionAppliesMasksAndOffset) {
  const Vec3d origin{1000, 2000, 100};
  std::vector<Vec3f> pos;
  std::vector<uint8_t> cls;
  for (int i = 0; i < 200000; ++i) {
    pos.push_back({static_cast<float>(i % 100) - 50, static_cast<float>(i / 1000) - 100, 0});
    cls.push_back(static_cast<uint8_t>(i % 3));
  }
  pos[7].z = std::numeric_limits<float>::quiet_NaN();
  // World rectangle 990..1000 by 1900..1910 (local -10..0, -100..-90).
  Region r{std::nullopt, std::nullopt, RectangleShape{990, 1900, 1000, 1910}, true};
  ClassMask mask = all_classes_mask();
  mask[1] = 0;
  auto got = select_in_region(pos, cls, origin, r, mask);
  ASSERT_TRUE(got.ok());
  IndexList expect;
  for (uint32_t i = 0; i < pos.size(); ++i) {
    const Vec3d w = to_world(origin, pos[i]);
    if (cls[i] != 1 && region_matches_point(r, w.x, w.y, w.z)) expect.push_back(i);
  }
  EXPECT_EQ(*got, expect);
  EXPECT_FALSE(expect.empty());

  ClassMask second{};
  second[2] = 1;
  got = select_in_region(pos, cls, origin, r, mask, &second);
  ASSERT_TRUE(got.ok());
  for (uint32_t i : *got) EXPECT_EQ(cls[i], 2);

  // Only min(positions, classes) points are looked at.
  std::vector<uint8_t> short_cls(cls.begin(), cls.begin() + 10);
  got = select_in_region(pos, short_cls, origin, Region{{}, {}, RectangleShape{-1e9, -1e9, 1e9, 1e9}, true},
                         all_classes_mask());
  ASSERT_TRUE(got.ok());
  EXPECT_EQ(got->size(), 9u);  // point 7 has a NaN height
}

// The whole-cloud selection prepares each shape once; point by point it must decide as
// region_matches_point does, also on edges, vertices, the rim and beyond a band.
TEST(Region, SelectInRegionDecidesAsThePointTest) {
  const Vec3d origin{500, -300, 10};
  std::vector<Vec3f> pos;
  // A grid at quarter metres over -12..12 (edges and vertices fall on it), a ring of points
  // on and just off a circle's rim, and points that are not finite.
  for (int i = -48; i <= 48; ++i)
    for (int j = -48; j <= 48; ++j)
      pos.push_back({static_cast<float>(i) / 4, static_cast<float>(j) / 4, static_cast<float>((i + j) % 7)});
  for (int k = 0; k < 720; ++k) {
    const double a = k * 3.14159265358979 / 360;
    for (const double r : {5.0, std::nextafter(5.0, 0.0), std::nextafter(5.0, 9.0)})
      pos.push_back({static_cast<float>(r * std::cos(a)), static_cast<float>(r * std::sin(a)), 0});
  }
  pos.push_back({std::numeric_limits<float>::quiet_NaN(), 0, 0});
  pos.push_back({0, std::numeric_limits<float>::infinity(), 0});
  std::vector<uint8_t> cls(pos.size(), 2);
  const PolygonShape concave{{{-10, -10}, {10, -10}, {10, 10}, {0, 0}, {-10, 10}}};
  const struct {
    const char* what;
    Region region;
  } cases[] = {
      {"rectangle", Region{{}, {}, RectangleShape{507, -295, 495, -305.5}, true}},
      {"rectangle outside, band", Region{11.0, 13.0, RectangleShape{495, -305, 505, -295}, false}},
      {"circle", Region{{}, {}, CircleShape{5, 500, -300}, true}},
      {"circle off centre, outside", Region{{}, 12.0, CircleShape{3.25, 501, -299.5}, false}},
      {"triangle", Region{{}, {}, PolygonShape{{{500, -300}, {510, -300}, {500, -290}}}, true}},
      {"concave", Region{{}, {}, shift_region(Region{{}, {}, concave, true}, {-500, 300, 0}).shape, true}},
      {"concave outside, band",
       Region{9.0, 14.0, shift_region(Region{{}, {}, concave, true}, {-500, 300, 0}).shape, false}},
      {"polygon with a NaN vertex",
       Region{{}, {}, PolygonShape{{{500, -300}, {kNaN, 0}, {500, -290}}}, false}},
      {"zero circle", Region{{}, {}, CircleShape{0, 500, -300}, false}},
  };
  for (const auto& c : cases) {
    IndexList expect;
    for (uint32_t i = 0; i < pos.size(); ++i) {
      const Vec3d w = to_world(origin, pos[i]);
      if (region_matches_point(c.region, w.x, w.y, w.z)) expect.push_back(i);
    }
    const auto got = select_in_region(pos, cls, origin, c.region, all_classes_mask());
    ASSERT_TRUE(got.ok()) << c.what;
    EXPECT_EQ(*got, expect) << c.what;
    EXPECT_FALSE(expect.empty()) << c.what;
    EXPECT_LE(expect.size(), pos.size() - 2) << c.what;  // never a point that is not finite
  }
}

// A cloud stored tile by tile as scanned clouds are: 8 x 8 tiles of 64 x 64 points at
// quarter metres, each a step of heights higher than the last, one run of boxes a tile, so
// that runs lie wholly inside, wholly outside and across the shapes and bands below, whose
// edges and vertices fall on points and on runs' edges.
struct TiledCloud {
  std::vector<Vec3f> pos;
  std::vector<uint8_t> cls;
  PointBlocks blocks;
};

TiledCloud tiled_cloud() {
  TiledCloud c;
  for (int t = 0; t < 64; ++t)
    for (int k = 0; k < 4096; ++k) {
      const int i = (t % 8) * 64 + k % 64, j = (t / 8) * 64 + k / 64;
      c.pos.push_back({static_cast<float>(i) / 4 - 64, static_cast<float>(j) / 4 - 64,
                       static_cast<float>(2 * (t % 8 + t / 8)) + static_cast<float>((i + j) % 4) / 4});
      c.cls.push_back(static_cast<uint8_t>(1 + (i + j) % 3));
    }
  c.pos[5 * 4096 + 17].x = std::numeric_limits<float>::quiet_NaN();  // one run is not all finite
  c.pos[9 * 4096 + 3].z = std::numeric_limits<float>::infinity();
  update_point_blocks(c.blocks, c.pos);
  return c;
}

IndexList point_by_point(const TiledCloud& c, const Vec3d& origin, const Region& region,
                         const ClassMask& mask) {
  IndexList expect;
  for (uint32_t i = 0; i < c.pos.size(); ++i) {
    const Vec3d w = to_world(origin, c.pos[i]);
    if (mask[c.cls[i]] && region_matches_point(region, w.x, w.y, w.z)) expect.push_back(i);
  }
  return expect;
}

// With the run boxes the selection must still decide every point as the point test does,
// on one thread and on many, with the cloud far from the world's origin.
TEST(Region, SelectWithRunBoxesDecidesAsThePointTest) {
  const TiledCloud c = tiled_cloud();
  const Vec3d origin{-45000.5, 120000.25, 30};
  const auto world = [&](const RegionShape& local) {
    return shift_region(Region{{}, {}, local, true}, {-origin.x, -origin.y, -origin.z}).shape;
  };
  const PolygonShape concave{{{-48, -48}, {48, -48}, {48, 48}, {0, 0}, {-48, 48}}};
  const PolygonShape on_runs{{{-64, -64}, {-16, -64}, {-16, -16}, {-32, 0}, {-64, -16}}};
  PolygonShape many;
  for (int k = 0; k < 64; ++k) {
    const double a = k * 3.14159265358979 / 32, r = k % 2 ? 60 : 41.25;
    many.vertices.push_back({r * std::cos(a), r * std::sin(a)});
  }
  ClassMask two_classes = all_classes_mask();
  two_classes[2] = 0;
  const struct {
    const char* what;
    Region region;
    ClassMask mask;
  } cases[] = {
      {"rectangle on runs' edges", Region{{}, {}, world(RectangleShape{-48, -32, 16, 63.75}), true},
       all_classes_mask()},
      {"rectangle outside, classes", Region{{}, {}, world(RectangleShape{-40, -40, 40, 40}), false},
       two_classes},
      {"rectangle in a band", Region{34.5, 42.0, world(RectangleShape{-64, -64, 64, 64}), true},
       all_classes_mask()},
      {"circle", Region{{}, {}, world(CircleShape{50, 0, 0}), true}, all_classes_mask()},
      {"circle just inside a run's corner",
       Region{{}, {}, world(CircleShape{std::nextafter(16 * std::sqrt(2.0), 0.0), 0, 0}), true},
       all_classes_mask()},
      {"circle just reaching a run's corner",
       Region{{}, {}, world(CircleShape{std::nextafter(16 * std::sqrt(2.0), 99.0), 0, 0}), true},
       all_classes_mask()},
      {"circle through runs' corners, outside",
       Region{{}, 44.0, world(CircleShape{16 * std::sqrt(2.0), 0, 0}), false}, two_classes},
      {"concave", Region{{}, {}, world(concave), true}, all_classes_mask()},
      {"concave outside, band", Region{31.0, 45.0, world(concave), false}, all_classes_mask()},
      {"polygon along runs' edges", Region{{}, {}, world(on_runs), true}, two_classes},
      {"star of 64 vertices", Region{{}, {}, world(many), true}, all_classes_mask()},
      {"empty band", Region{100.0, 200.0, world(concave), true}, all_classes_mask()},
  };
  for (const auto& k : cases) {
    const IndexList expect = point_by_point(c, origin, k.region, k.mask);
    const auto many_threads = select_in_region(c.pos, c.cls, origin, k.region, k.mask, nullptr, &c.blocks);
    Result<IndexList> one_thread = Error{""};
    {
      tbb::global_control single(tbb::global_control::max_allowed_parallelism, 1);
      one_thread = select_in_region(c.pos, c.cls, origin, k.region, k.mask, nullptr, &c.blocks);
    }
    ASSERT_TRUE(many_threads.ok() && one_thread.ok()) << k.what;
    EXPECT_EQ(*many_threads, expect) << k.what;
    EXPECT_EQ(*one_thread, expect) << k.what;
    if (std::string(k.what) != "empty band") {
      EXPECT_FALSE(expect.empty()) << k.what;
    }
  }
}

// Points appended after the boxes were made are tested one by one until the boxes are
// updated; boxes of a longer cloud than the one given are not used at all.
TEST(Region, RunBoxesCoverOnlyThePointsTheyWereMadeFrom) {
  TiledCloud c = tiled_cloud();
  const Region region{{}, {}, RectangleShape{-64, -64, 0, 0}, true};
  const PointBlocks before = c.blocks;
  // The last run, short when its box is made, gets points inside the rectangle, far from
  // its box, and then runs of their own.
  c.pos.resize(63 * 4096 + 100), c.cls.resize(63 * 4096 + 100);
  c.blocks = PointBlocks{};
  update_point_blocks(c.blocks, c.pos);
  for (int k = 0; k < 9000; ++k) {
    c.pos.push_back({-1.0f - static_cast<float>(k % 60), -1.0f - static_cast<float>(k / 600), 1});
    c.cls.push_back(1);
  }
  EXPECT_EQ(*select_in_region(c.pos, c.cls, Vec3d{}, region, all_classes_mask(), nullptr, &c.blocks),
            point_by_point(c, Vec3d{}, region, all_classes_mask()));
  update_point_blocks(c.blocks, c.pos);
  EXPECT_EQ(c.blocks.covered, c.pos.size());
  EXPECT_EQ(c.blocks.boxes.size(), (c.pos.size() + kPointBlockSize - 1) / kPointBlockSize);
  EXPECT_EQ(*select_in_region(c.pos, c.cls, Vec3d{}, region, all_classes_mask(), nullptr, &c.blocks),
            point_by_point(c, Vec3d{}, region, all_classes_mask()));

  // A shorter cloud: the boxes are of other points.
  TiledCloud shorter = tiled_cloud();
  shorter.pos.resize(3 * 4096), shorter.cls.resize(3 * 4096);
  for (Vec3f& p : shorter.pos) p.x = -p.x;
  EXPECT_EQ(
      *select_in_region(shorter.pos, shorter.cls, Vec3d{}, region, all_classes_mask(), nullptr, &before),
      point_by_point(shorter, Vec3d{}, region, all_classes_mask()));
  update_point_blocks(shorter.blocks, shorter.pos);
  EXPECT_EQ(shorter.blocks.covered, shorter.pos.size());
  EXPECT_EQ(shorter.blocks.boxes.size(), 3 * 4096 / kPointBlockSize);
  EXPECT_EQ(shorter.blocks.boxes[0].min.x, 48.25f);  // made again from the mirrored points
}

// A run the region holds wholly by its box is taken without its points being read: a box
// that lies about its points shows it.
TEST(Region, RunWhollyInsideIsTakenByItsBox) {
  TiledCloud c = tiled_cloud();
  c.blocks.boxes[0].min = {1000, 1000, 0}, c.blocks.boxes[0].max = {1001, 1001, 1};
  const auto got =
      select_in_region(c.pos, c.cls, Vec3d{}, Region{{}, {}, RectangleShape{999, 999, 1002, 1002}, true},
                       all_classes_mask(), nullptr, &c.blocks);
  ASSERT_TRUE(got.ok());
  EXPECT_EQ(got->size(), kPointBlockSize);
}

TEST(Region, ShiftMovesPlanAndHeights) {
  Region r{10.0, 20.0, PolygonShape{{{100, 200}, {110, 200}, {100, 210}}}, false};
  Region s = shift_region(r, {100, 200, 5});
  EXPECT_EQ(std::get<PolygonShape>(s.shape).vertices[1], (PlanPoint{10, 0}));
  EXPECT_EQ(*s.z_min, 5.0);
  EXPECT_EQ(*s.z_max, 15.0);
  EXPECT_FALSE(s.select_inside);
}

}  // namespace
}  // namespace zelphar
