#include "zelphar/region.h"

#include <gtest/gtest.h>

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
