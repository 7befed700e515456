#include "filters/cell_index.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <tuple>

namespace zelphar {
namespace {

TEST(CellIndex, GroupsByCellInCandidateOrderDenseAndSparse) {
  // The same points, once in a small box (dense lookup) and once spread so far apart that
  // the box exceeds the dense cap (sparse lookup): same cells, same contents.
  for (const float far : {3.0f, 1e7f}) {
    const std::vector<Vec3f> pos = {{0.5f, 0.5f, 0.5f}, {far, 0.2f, 0.1f}, {0.1f, 0.9f, 0.3f}, {-0.5f, 0, 0}};
    const std::vector<uint32_t> cand = {0, 1, 2, 3};
    const VoxelIndex ix = build_voxel_index(pos, cand, 1.0);
    EXPECT_EQ(ix.dense, far < 10) << far;
    ASSERT_EQ(ix.cells.size(), 3u);
    EXPECT_EQ(ix.cells[0].ix, -1);  // increasing x first
    const auto c0 = voxel_cell_points(ix, {0, 0, 0});
    ASSERT_EQ(c0.size(), 2u);
    EXPECT_EQ(c0[0], 0u);
    EXPECT_EQ(c0[1], 2u);
    EXPECT_TRUE(voxel_cell_points(ix, {5, 5, 5}).empty());
    EXPECT_TRUE(voxel_cell_points(ix, {0, 0, -3}).empty());
  }
}

TEST(CellIndex, ThreeLayoutsGroupAlike) {
  // Many points in a small box (dense lookup), then with one more point far above (cells by
  // column) or far aside (cell map): every cell of the small box holds the same points, in
  // candidate order, and each grouped entry names its place in the candidate list.
  std::vector<Vec3f> base;
  uint64_t s = 12345;
  auto rnd = [&] {
    s = s * 6364136223846793005ULL + 1442695040888963407ULL;
    return static_cast<float>(s >> 40) / 16777216.0f;
  };
  for (int i = 0; i < 20000; ++i) base.push_back({40 * rnd() - 20, 30 * rnd(), 8 * rnd() - 4});
  const VoxelIndex none = build_voxel_index(base, std::vector<uint32_t>(0), 1.0);
  std::vector<uint32_t> cand;
  for (uint32_t i = 0; i < base.size(); i += 1 + i % 3) cand.push_back(i);
  const VoxelIndex reference = build_voxel_index(base, cand, 0.7);
  ASSERT_TRUE(reference.dense);
  EXPECT_TRUE(none.cells.empty());
  for (const Vec3f far : {Vec3f{0, 0, 1e7f}, Vec3f{1e6f, 1e6f, 0}}) {
    std::vector<Vec3f> pos = base;
    pos.push_back(far);
    std::vector<uint32_t> with_far = cand;
    with_far.push_back(static_cast<uint32_t>(base.size()));
    const VoxelIndex ix = build_voxel_index(pos, with_far, 0.7);
    EXPECT_FALSE(ix.dense);
    EXPECT_EQ(ix.column_start.empty(), far.x > 0);
    ASSERT_EQ(ix.cells.size(), reference.cells.size() + 1);
    for (size_t c = 1; c < ix.cells.size(); ++c) {
      const OccupiedCell &a = ix.cells[c - 1], &b = ix.cells[c];
      EXPECT_LT(std::tie(a.ix, a.iy, a.iz), std::tie(b.ix, b.iy, b.iz));
    }
    for (const OccupiedCell& c : reference.cells) {
      const auto want = occupied_points(reference, c);
      const auto got = voxel_cell_points(ix, {c.ix, c.iy, c.iz});
      ASSERT_TRUE(std::equal(want.begin(), want.end(), got.begin(), got.end()))
          << c.ix << " " << c.iy << " " << c.iz;
    }
    for (size_t g = 0; g < ix.points.size(); ++g) ASSERT_EQ(with_far[ix.slots[g]], ix.points[g]);
  }
}

TEST(CellIndex, SaturatingFloor) {
  EXPECT_EQ(saturating_floor(-0.5), -1);
  EXPECT_EQ(saturating_floor(std::nan("")), 0);
  EXPECT_EQ(saturating_floor(1e300), INT64_MAX);
  EXPECT_EQ(saturating_floor(-1e300), INT64_MIN);
}

TEST(CellIndex, CandidateCheckInOrder) {
  const std::vector<Vec3f> pos = {{0, 0, 0}, {1, 1, 1}, {2, 2, 2}};
  std::vector<Vec3f> with_nan = pos;
  with_nan[2].z = NAN;  // not a candidate, still refused
  struct Case {
    std::vector<Vec3f> pos;
    std::vector<uint32_t> cand;
    const char* text;
  };
  const Case cases[] = {
      {pos, {1, 1}, kCandidatesOrderText},
      {pos, {2, 1}, kCandidatesOrderText},
      {pos, {0, 3}, kIndexRangeText},
      {with_nan, {0, 1}, kNonFiniteText},
  };
  for (const Case& c : cases) {
    const Status s = check_candidates(c.pos, c.cand, no_progress());
    ASSERT_FALSE(s) << c.text;
    EXPECT_EQ(s.err().text, c.text);
  }
  EXPECT_TRUE(check_candidates(pos, std::vector<uint32_t>{0, 2}, no_progress()));
  const Status cancelled =
      check_candidates(pos, std::vector<uint32_t>{0}, [](uint64_t, uint64_t) { return false; });
  ASSERT_FALSE(cancelled);
  EXPECT_EQ(cancelled.err().text, kCancelledText);
}

TEST(CellIndex, NeighbourSampleTakesFirstThenEveryStep) {
  std::vector<uint32_t> cell(130);
  for (uint32_t i = 0; i < cell.size(); ++i) cell[i] = i;
  std::vector<uint32_t> seen;
  for_neighbour_sample(cell, [&](uint32_t q) { seen.push_back(q); });
  // 130 points, 64 taken at most: step ⌈130 / 64⌉ = 3.
  ASSERT_EQ(seen.size(), 44u);
  EXPECT_EQ(seen[1], 3u);
  seen.clear();
  for_neighbour_sample(std::span(cell).first(10), [&](uint32_t q) { seen.push_back(q); });
  EXPECT_EQ(seen.size(), 10u);
}

}  // namespace
}  // namespace zelphar
