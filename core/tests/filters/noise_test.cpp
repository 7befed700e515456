#include "filters/noise.h"

#include <gtest/gtest.h>
#include <tbb/global_control.h>

#include <cmath>

#include "support/scenes.h"

namespace zelphar {
namespace {

using test::Jitter;
using test::Scene;
using test::Truth;

Scene ground_with_noise() {
  Scene s;
  Jitter j;
  test::add_ground(
      s, 0, 0, 60, 60, 0.5, [](double x, double) { return 0.05 * x; }, j);
  for (int k = 0; k < 12; ++k) s.add(5 + 4 * k, 7 + 3.5 * k, 25 + k, Truth::Noise);  // birds
  for (int k = 0; k < 6; ++k) s.add(9 + 7 * k, 50 - 6 * k, -15 - k, Truth::Noise);   // below ground
  return s;
}

TEST(RadiusNoise, MarksIsolatedPointsOnly) {
  const Scene s = ground_with_noise();
  // Corners of the 0.5 m grid have five neighbours within 1 m before jitter.
  const MarkResult r = find_radius_noise(s.positions, s.all(), 1.0, 3, no_progress());
  ASSERT_TRUE(r) << r.err().text;
  EXPECT_EQ(*r, s.of(Truth::Noise));
}

TEST(RadiusNoise, CountRulesAtTheEdges) {
  // Two points at one position are each other's neighbour; with n = 1 a single
  // neighbour within r keeps a point; a point just below a cell layer finds one just above.
  const std::vector<Vec3f> pos = {{0, 0, 0}, {0, 0, 0}, {10, 10, 0.999f}, {10, 10, 1.001f}, {30, 30, 30}};
  const std::vector<uint32_t> all = {0, 1, 2, 3, 4};
  const MarkResult r = find_radius_noise(pos, all, 1.0, 1, no_progress());
  ASSERT_TRUE(r);
  EXPECT_EQ(*r, std::vector<uint32_t>{4});
  const MarkResult two = find_radius_noise(pos, all, 1.0, 2, no_progress());
  ASSERT_TRUE(two);
  EXPECT_EQ(*two, (std::vector<uint32_t>{0, 1, 2, 3, 4}));
}

TEST(NoiseTools, SettingsAreCheckedBeforeTheCandidates) {
  const std::vector<Vec3f> pos = {{0, 0, 0}};
  const std::vector<uint32_t> bad = {3, 1};  // would fail the candidate check
  struct Case {
    MarkResult got;
    const char* text;
  };
  const Case cases[] = {
      {find_radius_noise(pos, bad, 0, 5, no_progress()), "半径と近傍数は0より大きい値にしてください"},
      {find_radius_noise(pos, bad, NAN, 5, no_progress()), "半径と近傍数は0より大きい値にしてください"},
      {find_radius_noise(pos, bad, 1, 0, no_progress()), "半径と近傍数は0より大きい値にしてください"},
      {find_sor_noise(pos, bad, 0, 2, no_progress()), "kと倍率は0より大きい値にしてください"},
      {find_sor_noise(pos, bad, 8, -1, no_progress()), "kと倍率は0より大きい値にしてください"},
      {find_sor_noise(pos, bad, 8, INFINITY, no_progress()), "kと倍率は0より大きい値にしてください"},
      {find_low_noise(pos, bad, 0, 0.5, no_progress()), "格子幅と閾値は0より大きい値にしてください"},
      {find_low_noise(pos, bad, 1, -0.5, no_progress()), "格子幅と閾値は0より大きい値にしてください"},
      {find_radius_noise(pos, bad, 1, 5, no_progress()), "candidatesは昇順かつ重複なしで指定してください"},
  };
  for (const Case& c : cases) {
    ASSERT_FALSE(c.got) << c.text;
    EXPECT_EQ(c.got.err().text, c.text);
  }
}

TEST(SorNoise, MarksFarPointsAndKeepsTheSurface) {
  const Scene s = ground_with_noise();
  const MarkResult r = find_sor_noise(s.positions, s.all(), 8, 2.0, no_progress());
  ASSERT_TRUE(r) << r.err().text;
  EXPECT_EQ(*r, s.of(Truth::Noise));
}

TEST(SorNoise, FlatSetUsesItsPlanarSpacing) {
  // A perfectly flat set: the cube rule alone would give cells of about a millimetre and
  // thousands of rings per point. The cell edge follows the real spacing instead.
  EXPECT_NEAR(sor_cell_edge(100, 100, 0, 10000), 1.0, 1e-12);
  EXPECT_NEAR(sor_cell_edge(100, 0, 0, 100), 1.0, 1e-12);
  EXPECT_NEAR(sor_cell_edge(10, 10, 10, 1000), 1.0, 1e-12);
  Scene s;
  for (int y = 0; y < 400; ++y) {
    for (int x = 0; x < 400; ++x) s.add(x * 0.5, y * 0.5, 3.0, Truth::Ground);
  }
  s.add(50, 50, 3.0, Truth::Ground);  // a duplicate position: no special case
  const MarkResult r = find_sor_noise(s.positions, s.all(), 8, 2.0, no_progress());
  ASSERT_TRUE(r) << r.err().text;
  // On a regular grid the only points with a larger mean distance are the edges and corners.
  for (uint32_t id : *r) {
    const Vec3f p = s.positions[id];
    EXPECT_TRUE(p.x < 1 || p.y < 1 || p.x > 198 || p.y > 198) << p.x << " " << p.y;
  }
}

TEST(SorNoise, SmallSets) {
  const std::vector<Vec3f> pos = {{0, 0, 0}, {3, 0, 0}};
  const MarkResult two = find_sor_noise(pos, std::vector<uint32_t>{0, 1}, 50, 0.1, no_progress());
  ASSERT_TRUE(two);
  EXPECT_TRUE(two->empty());  // equal mean distances, σ = 0
  const MarkResult one = find_sor_noise(pos, std::vector<uint32_t>{1}, 8, 2, no_progress());
  ASSERT_TRUE(one);
  EXPECT_TRUE(one->empty());
}

TEST(LowNoise, LowestPointOfACellWithAGap) {
  const std::vector<Vec3f> pos = {
      {0.1f, 0.1f, 5.0f},                                            // alone in its cell: never marked
      {2.1f, 0.1f, 1.0f},  {2.5f, 0.5f, 1.5f},                       // gap exactly t = 0.5: lowest marked
      {4.1f, 0.1f, 1.0f},  {4.5f, 0.5f, 1.4f},                       // gap below t
      {6.2f, 0.1f, -3.0f}, {6.5f, 0.5f, 1.0f}, {6.6f, 0.6f, -2.0f},  // only the lowest
  };
  const MarkResult r =
      find_low_noise(pos, std::vector<uint32_t>{0, 1, 2, 3, 4, 5, 6, 7}, 1.0, 0.5, no_progress());
  ASSERT_TRUE(r);
  EXPECT_EQ(*r, (std::vector<uint32_t>{1, 5}));
}

TEST(NoiseTools, OneThreadGivesTheSameMarks) {
  const Scene s = ground_with_noise();
  const auto run = [&] {
    return std::make_pair(*find_radius_noise(s.positions, s.all(), 0.6, 4, no_progress()),
                          *find_sor_noise(s.positions, s.all(), 6, 1.0, no_progress()));
  };
  const auto many = run();
  tbb::global_control one(tbb::global_control::max_allowed_parallelism, 1);
  EXPECT_EQ(run(), many);
}

TEST(NoiseTools, CancelStopsWithTheCancelText) {
  const Scene s = ground_with_noise();
  int calls = 0;
  const ProgressSink stop_second = [&](uint64_t, uint64_t) { return ++calls < 2; };
  const MarkResult r = find_radius_noise(s.positions, s.all(), 1.0, 5, stop_second);
  ASSERT_FALSE(r);
  EXPECT_EQ(r.err().text, kCancelledText);
}

}  // namespace
}  // namespace zelphar
