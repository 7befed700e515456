#include "state/result_texts.h"

#include <gtest/gtest.h>

#include <vector>

namespace zelphar {
namespace {

TEST(MeasurementValueText, EachKindAndTooFewPoints) {
  using K = MeasurementKind;
  struct Case {
    K kind;
    std::vector<Vec3d> points;
    std::string text;
  };
  const Case cases[] = {
      {K::Angle, {{1, 0, 0}, {0, 0, 0}, {0, 1, 0}}, "90.00°（水平では 90.00°）"},
      {K::Angle, {{0, 0, 1}, {0, 0, 0}, {1, 0, 0}}, "90.00°（水平では －）"},  // one arm straight up
      {K::Angle, {{0, 0, 0}, {0, 0, 0}, {1, 0, 0}}, "角度: －（同じ位置の点があります）"},
      {K::Angle, {{0, 0, 0}, {1, 0, 0}}, "－"},
      {K::Length, {{0, 0, 0}, {3, 4, 0}, {3, 4, 12}}, "合計 17.000 m（水平 5.000 m、2区間）"},
      {K::Length, {{0, 0, 0}}, "－"},
      {K::Area, {{0, 0, 0}, {2, 0, 0}, {2, 3, 0}, {0, 3, 0}}, "平面 6.000 m²　斜面 6.000 m²　外周 10.000 m"},
      {K::Area, {{0, 0, 0}, {2, 0, 0}}, "面積: －（3点以上が必要です）"},
      {K::None, {{0, 0, 0}, {2, 0, 0}}, "－"},
  };
  for (const Case& c : cases) EXPECT_EQ(measurement_value_text(c.kind, c.points), c.text) << c.text;
}

TEST(DensitySummaryText, FiveLinesAndNoCells) {
  DensityStats s;
  s.cells = 8, s.points = 123, s.below = 2;
  const std::array<std::string, 5> lines = density_summary_text(s, 0.5);
  EXPECT_EQ(lines[0], "点数: 123 点");
  EXPECT_EQ(lines[1], "格子数: 8");
  EXPECT_EQ(lines[2], "密度を満たさない格子数: 2");
  EXPECT_EQ(lines[3], "達成率: 75.0 %");
  EXPECT_EQ(lines[4], "面積: 2.00 ㎡（0.0002 ha）");
  EXPECT_EQ(density_summary_text(DensityStats{}, 1.0)[3], "達成率: 0.0 %");
}

}  // namespace
}  // namespace zelphar
