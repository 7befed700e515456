#include "filters/slope.h"

#include <gtest/gtest.h>

#include <cmath>

#include "filters/tool_texts.h"

namespace zelphar {
namespace {

struct Masks {
  std::vector<Vec3f> pos;
  std::vector<uint8_t> strict, lenient;
};

// A 30 m square plane of the given gradient along x, points every 0.5 m. Strict ground is
// every point on even rows, lenient ground everything: the odd rows are the candidates.
Masks striped_plane(double gradient) {
  Masks m;
  for (int r = 0; r < 60; ++r) {
    for (int c = 0; c < 60; ++c) {
      const double x = c * 0.5, y = r * 0.5;
      m.pos.push_back({static_cast<float>(x), static_cast<float>(y), static_cast<float>(gradient * x)});
      m.strict.push_back(r % 2 == 0);
      m.lenient.push_back(1);
    }
  }
  return m;
}

size_t reclaimed_count(const std::vector<uint8_t>& out) {
  size_t n = 0;
  for (uint8_t v : out) n += v != 0;
  return n;
}

TEST(SlopeStage, SteepPatchIsGivenBack) {
  // 0.5 gradient ≈ 26.6° ≥ 15°: the odd-row candidates form one large steep patch.
  const Masks m = striped_plane(0.5);
  const auto out = slope_pass(m.pos, m.strict, m.lenient);
  ASSERT_TRUE(out) << out.err().text;
  for (size_t i = 0; i < m.pos.size(); ++i) {
    const bool inside_hull = m.pos[i].y < 29.5f;  // the top odd row lies outside the strict TIN
    if (!m.strict[i] && inside_hull) {
      EXPECT_TRUE((*out)[i]) << i;
    }
    if (m.strict[i]) {
      EXPECT_FALSE((*out)[i]) << i;
    }
  }
}

TEST(SlopeStage, GentleOrFlatPlaneKeepsItsMarks) {
  // Below 15° no steep patch seeds, nothing is reclaimed near it, and a flat plane has no
  // height range for the lowest-layer test.
  const Masks m = striped_plane(0.0);
  const auto out = slope_pass(m.pos, m.strict, m.lenient);
  ASSERT_TRUE(out);
  EXPECT_EQ(reclaimed_count(*out), 0u);
}

TEST(SlopeStage, CandidatesMustLieNearTheStrictSurface) {
  // Lenient-only points 1.0 m and 1.01 m above a steep strict surface: only the first is a candidate.
  Masks m = striped_plane(0.5);
  for (size_t i = 0; i < m.pos.size(); ++i) {
    if (!m.strict[i]) m.pos[i].z += (m.pos[i].x < 15 ? 1.0f : 1.01f);
  }
  const auto out = slope_pass(m.pos, m.strict, m.lenient);
  ASSERT_TRUE(out);
  size_t near = 0, far = 0;
  for (size_t i = 0; i < m.pos.size(); ++i) {
    if (m.strict[i] || m.pos[i].y >= 29.5f) continue;
    if (m.pos[i].x < 14) near += (*out)[i];
    if (m.pos[i].x > 22) far += (*out)[i];
  }
  EXPECT_GT(near, 0u);
  EXPECT_EQ(far, 0u);
}

TEST(SlopeStage, InputChecks) {
  const std::vector<Vec3f> pos = {{0, 0, 0}, {1, 1, 1}};
  const std::vector<uint8_t> two = {1, 0}, one = {1};
  EXPECT_EQ(slope_pass(pos, one, two).err().text, "点の数が合いません");
  EXPECT_TRUE(slope_pass({}, {}, {})->empty());
  const std::vector<Vec3f> bad = {{0, 0, NAN}, {1, 1, 1}};
  EXPECT_EQ(slope_pass(bad, two, two).err().text, "座標に数値でない点があります");
  const std::vector<uint8_t> none = {0, 0};
  EXPECT_EQ(*slope_pass(pos, none, two), none);
}

TEST(SlopeStage, TooWideRefusedAndTheTileEdgeFits) {
  // The 45° direction grid of a square about 3,870 m on a side exceeds the cap.
  const std::vector<uint8_t> mask = {1, 1, 0};
  const std::vector<Vec3f> wide = {{0, 0, 0}, {3900, 3900, 0}, {10, 10, 5}};
  EXPECT_EQ(slope_pass(wide, mask, mask).err().text, kTooWideText);
  const float e = static_cast<float>(kMaxSlopeTileEdge);
  const std::vector<Vec3f> fits = {{0, 0, 0}, {e, e, 0}, {10, 10, 5}};
  EXPECT_TRUE(slope_pass(fits, mask, mask));
}

}  // namespace
}  // namespace zelphar
