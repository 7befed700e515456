/*
 * Checks two ways of thinning points to a subset of indices. sample_indices keeps an index when
 * its hash, reduced modulo the count, falls below the wanted number, so the subset's size is only
 * near that number, but the same input gives the same indices. region_indices_sampled first
 * matches points against a region and thins when the matches exceed the limit. Both must give
 * ascending indices that do not depend on the thread count.
 */
#include "zelphar/decimate.h"

#include <gtest/gtest.h>
#include <tbb/global_control.h>

#include <algorithm>
#include <numeric>

namespace zelphar {
namespace {

std::vector<uint32_t> iota(uint32_t n) {
  std::vector<uint32_t> v(n);
  std::iota(v.begin(), v.end(), 0u);
  return v;
}

TEST(SampleIndices, SmallCases) {
  // Asking for as many indices as there are, or more, gives the whole range.
  EXPECT_EQ(sample_indices(10, 10), iota(10));
  EXPECT_EQ(sample_indices(10, 20), iota(10));
  EXPECT_TRUE(sample_indices(10, 0).empty());
  EXPECT_TRUE(sample_indices(0, 5).empty());
}

TEST(SampleIndices, ExactSplitMixSubset) {
  // SplitMix64 outputs for states 0..9, reduced mod 10, kept when below 3.
  EXPECT_EQ(sample_indices(10, 3), (std::vector<uint32_t>{2, 6, 8}));
}

TEST(SampleIndices, SpreadAndRepeatable) {
  const auto a = sample_indices(1000000, 100000);
  EXPECT_EQ(a, sample_indices(1000000, 100000));
  // Each index is kept with a chance of one tenth, so the size has a standard deviation of about
  // 300; the tolerance is five of them.
  EXPECT_NEAR(static_cast<double>(a.size()), 100000.0, 1500.0);
  EXPECT_TRUE(std::is_sorted(a.begin(), a.end()));
  // In a sorted list equal values are neighbours, so this finds any duplicate.
  EXPECT_TRUE(std::adjacent_find(a.begin(), a.end()) == a.end());
  // Every tenth of the range holds about a tenth of the subset.
  for (uint32_t k = 0; k < 10; ++k) {
    const auto lo = std::lower_bound(a.begin(), a.end(), k * 100000u);
    const auto hi = std::lower_bound(a.begin(), a.end(), (k + 1) * 100000u);
    EXPECT_NEAR(static_cast<double>(hi - lo), 10000.0, 600.0) << k;
  }
}

TEST(SampleIndices, SameOnOneThreadAndMany) {
  // Sizes that end inside, at and just past the parallel blocks of 2^16 indices.
  for (uint64_t count : {uint64_t{65535}, uint64_t{65536}, uint64_t{65537}, uint64_t{3'000'001}}) {
    for (uint64_t n : {count / 7, count - 1, count}) {
      const std::vector<uint32_t> many = sample_indices(count, n);
      std::vector<uint32_t> one;
      {
        // The limit lasts as long as this object lives, so the inner block confines it to the one
        // call.
        tbb::global_control single(tbb::global_control::max_allowed_parallelism, 1);
        one = sample_indices(count, n);
      }
      EXPECT_EQ(many, one) << count << " " << n;
      EXPECT_TRUE(std::is_sorted(many.begin(), many.end())) << count << " " << n;
      if (n == count) {
        EXPECT_EQ(many, iota(static_cast<uint32_t>(count)));
      }
    }
  }
}

std::vector<Vec3f> grid_points(int n) {
  std::vector<Vec3f> pos;
  // Point i lies at x = i % 1000, y = i / 1000 in whole numbers, so point 1000 starts the second
  // row.
  for (int i = 0; i < n; ++i) pos.push_back({static_cast<float>(i % 1000), static_cast<float>(i / 1000), 0});
  return pos;
}

TEST(RegionIndicesSampled, SmallMatchIsNotThinned) {
  auto pos = grid_points(100000);
  // x 0..9, y 0..4: 50 points.
  Region r{std::nullopt, std::nullopt, RectangleShape{0, 0, 9.5, 4.5}, true};
  auto got = region_indices_sampled(pos, r, kMaxDisplayPoints);
  EXPECT_FALSE(got.thinned);
  ASSERT_EQ(got.indices.size(), 50u);
  EXPECT_EQ(got.indices[0], 0u);
  EXPECT_EQ(got.indices[10], 1000u);
  // Point 1 is inside the rectangle; an infinite height drops it although the region sets no
  // height limits.
  pos[1].z = std::numeric_limits<float>::infinity();
  EXPECT_EQ(region_indices_sampled(pos, r, kMaxDisplayPoints).indices.size(), 49u);
}

TEST(RegionIndicesSampled, ThinnedSubsetIsTheSameOnAnyCoreCount) {
  auto pos = grid_points(700000);
  // The radius comes first: 300 around (500, 350), which holds roughly 283,000 grid points, far
  // above the limit of 10,000.
  Region r{std::nullopt, std::nullopt, CircleShape{300, 500, 350}, true};
  auto many = region_indices_sampled(pos, r, 10000);
  EXPECT_TRUE(many.thinned);
  SampledIndices one;
  {
    tbb::global_control single(tbb::global_control::max_allowed_parallelism, 1);
    one = region_indices_sampled(pos, r, 10000);
  }
  EXPECT_EQ(many.indices, one.indices);
  // The run boxes change nothing, thinned or not.
  PointBlocks blocks;
  update_point_blocks(blocks, pos);
  EXPECT_EQ(region_indices_sampled(pos, r, 10000, &blocks).indices, many.indices);
  const SampledIndices all = region_indices_sampled(pos, r, kMaxDisplayPoints);
  EXPECT_FALSE(all.thinned);
  EXPECT_EQ(region_indices_sampled(pos, r, kMaxDisplayPoints, &blocks).indices, all.indices);
  EXPECT_TRUE(std::is_sorted(many.indices.begin(), many.indices.end()));
  for (uint32_t i : many.indices) {
    EXPECT_TRUE(region_matches_point(r, pos[i].x, pos[i].y, pos[i].z));
  }
}

}  // namespace
}  // namespace zelphar
