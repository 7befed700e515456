#include <tbb/parallel_for.h>
#include <tbb/parallel_sort.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <optional>
#include <vector>

#include "base/parallel.h"
#include "filters/cell_index.h"
#include "filters/filter_gather.h"
#include "filters/filter_loop.h"
#include "filters/noise.h"
#include "filters/thinning.h"

namespace zelphar {

namespace {

constexpr const char* kGridParamText = "格子幅は0より大きい値にしてください";
constexpr size_t kGridEvery = 4096;

// Round half away from zero, saturating.
int64_t mode_height_bin(float z) {
  const double v = std::round(static_cast<double>(z) * 10.0);
  if (v >= 9.2233720368547758e18) return INT64_MAX;
  if (v < -9.2233720368547758e18) return INT64_MIN;
  return static_cast<int64_t>(v);
}

// A candidate in its cube: the cube's key, then its height order and place in the candidate
// list, so that sorting the entries groups each cube's points by height, candidate order
// among equal heights.
template <class Key>
struct CubeEntry {
  Key cube;
  uint64_t order;
  friend bool operator<(const CubeEntry& a, const CubeEntry& b) {
    return a.cube != b.cube ? a.cube < b.cube : a.order < b.order;
  }
};

uint64_t height_order(float z, size_t j) {
  return uint64_t{static_cast<uint32_t>(float_order_key(z)) ^ 0x80000000u} << 32 | j;
}

uint32_t slot_of(uint64_t order) {
  return static_cast<uint32_t>(order);
}

// The kept slot of one cube from its entries in height order.
template <class Key>
uint32_t kept_of_cube(std::span<const Vec3f> positions, std::span<const uint32_t> candidates,
                      std::span<const CubeEntry<Key>> e, uint8_t mode) {
  switch (mode) {
    case 0:
      return slot_of(e.back().order);
    case 1:
      return slot_of(e.front().order);
    case 2:
      return slot_of(e[(e.size() - 1) / 2].order);
    default: {
      // Ordered by height, so equal bins are adjacent and ascend.
      int64_t best_bin = 0;
      size_t best_count = 0;
      uint32_t best = slot_of(e.front().order);
      for (size_t i = 0; i < e.size();) {
        auto bin_at = [&](size_t k) { return mode_height_bin(positions[candidates[slot_of(e[k].order)]].z); };
        const int64_t bin = bin_at(i);
        size_t end = i;
        uint32_t smallest = UINT32_MAX;
        while (end < e.size() && bin_at(end) == bin) {
          smallest = std::min(smallest, slot_of(e[end].order));
          ++end;
        }
        if (end - i > best_count || (end - i == best_count && bin < best_bin)) {
          best_count = end - i;
          best_bin = bin;
          best = smallest;
        }
        i = end;
      }
      return best;
    }
  }
}

// saturating_floor without a library call over the range where a cast is exact.
int64_t cube_index(double v) {
  if (v >= -9.2233720368547758e18 && v < 9.2233720368547758e18) {
    const int64_t i = static_cast<int64_t>(v);
    return static_cast<double>(i) > v ? i - 1 : i;
  }
  return saturating_floor(v);
}

CellKey cube_of(const Vec3f& p, double g) {
  return {cube_index(p.x / g), cube_index(p.y / g), cube_index(p.z / g)};
}

// The smallest and largest cube along each axis.
struct CubeBox {
  int64_t min[3] = {0, 0, 0};
  int64_t max[3] = {0, 0, 0};
};

// The cubes of the corners of the candidates' box: the cube of a coordinate never falls as
// the coordinate grows, so they are the extreme cubes.
CubeBox cube_box(std::span<const Vec3f> positions, std::span<const uint32_t> candidates, double g) {
  const PositionBox c = box_of(positions, candidates);
  const CellKey lo = cube_of(c.lo, g), hi = cube_of(c.hi, g);
  return {{lo.x, lo.y, lo.z}, {hi.x, hi.y, hi.z}};
}

// Bits for the cube offsets along one axis, 64 when the whole range is used.
int offset_bits(int64_t min, int64_t max) {
  const uint64_t span = static_cast<uint64_t>(max) - static_cast<uint64_t>(min);
  return span == UINT64_MAX ? 64 : static_cast<int>(std::bit_width(span));
}

// Marks all but the chosen point of each cube; the entries are sorted.
template <class Key>
MarkResult keep_one_per_cube(std::span<const Vec3f> positions, std::span<const uint32_t> candidates,
                             std::span<const CubeEntry<Key>> entries, uint8_t mode,
                             const ProgressSink& sink) {
  const size_t n = entries.size();
  const IndexList first = parallel_collect_indices<IndexList>(
      n, [&](size_t k) { return k == 0 || entries[k].cube != entries[k - 1].cube; });
  std::vector<uint32_t> kept;
  if (!detail::parallel_values(first.size(), kGridEvery, sink, kept, [&](size_t c) {
        const size_t end = c + 1 < first.size() ? first[c + 1] : n;
        return kept_of_cube(positions, candidates, entries.subspan(first[c], end - first[c]), mode);
      }))
    return Error{kCancelledText};
  std::vector<uint8_t> marked(n, 1);
  parallel_for_each_index(kept.size(), [&](size_t c) { marked[kept[c]] = 0; });
  return detail::flagged(candidates, marked);
}

// The entries keyed by `key_of` and sorted as a whole.
template <class Key, class KeyOf>
MarkResult thin_sorted(std::span<const Vec3f> positions, std::span<const uint32_t> candidates, uint8_t mode,
                       const ProgressSink& sink, const KeyOf& key_of) {
  std::vector<CubeEntry<Key>> entries(candidates.size());
  parallel_for_each_index(entries.size(), [&](size_t j) {
    const Vec3f& p = positions[candidates[j]];
    entries[j] = {key_of(p), height_order(p.z, j)};
  });
  tbb::parallel_sort(entries.begin(), entries.end());
  return keep_one_per_cube<Key>(positions, candidates, entries, mode, sink);
}

constexpr uint64_t kMaxColumns = uint64_t{1} << 24;
constexpr int kColumnShift = 40;
constexpr double kBucketPoints = 32;  // a bucket of columns holds about this many points

// The candidates counted into buckets of neighbouring (x, y) columns in candidate order,
// then each bucket's few sorted by column, height cube and height order: the whole sort
// without comparing across buckets. None when the plan box holds too many columns or a
// column too many cubes.
std::optional<FreshVector<CubeEntry<uint64_t>>> entries_by_columns(std::span<const Vec3f> positions,
                                                                   std::span<const uint32_t> candidates,
                                                                   double g, const CubeBox& box) {
  const uint64_t sx = static_cast<uint64_t>(box.max[0]) - static_cast<uint64_t>(box.min[0]),
                 sy = static_cast<uint64_t>(box.max[1]) - static_cast<uint64_t>(box.min[1]);
  if (sx >= kMaxColumns || sy >= kMaxColumns || (sx + 1) * (sy + 1) > kMaxColumns ||
      offset_bits(box.min[2], box.max[2]) > kColumnShift)
    return std::nullopt;
  const size_t n = candidates.size();
  const uint64_t ey = sy + 1;
  // Sparse columns share a bucket, a square of f × f of them.
  const double per_column = static_cast<double>(n) / static_cast<double>((sx + 1) * ey);
  const uint64_t f = per_column >= kBucketPoints
                         ? 1
                         : static_cast<uint64_t>(std::ceil(std::sqrt(kBucketPoints / per_column)));
  const uint64_t by = sy / f + 1, buckets = (sx / f + 1) * by;
  IndexList bucket(n);
  FreshVector<CubeEntry<uint64_t>> in_order(n);
  parallel_for_each_index(n, [&](size_t j) {
    const Vec3f& p = positions[candidates[j]];
    const CellKey k = cube_of(p, g);
    const uint64_t ox = static_cast<uint64_t>(k.x) - static_cast<uint64_t>(box.min[0]),
                   oy = static_cast<uint64_t>(k.y) - static_cast<uint64_t>(box.min[1]),
                   oz = static_cast<uint64_t>(k.z) - static_cast<uint64_t>(box.min[2]);
    bucket[j] = static_cast<uint32_t>(ox / f * by + oy / f);
    in_order[j] = {(ox * ey + oy) << kColumnShift | oz, height_order(p.z, j)};
  });
  std::vector<uint32_t> start;
  IndexList ids;
  bucket_in_order(std::span<const uint32_t>(bucket), buckets, start, ids);
  IndexList().swap(bucket);
  FreshVector<CubeEntry<uint64_t>> entries(n);
  tbb::parallel_for(tbb::blocked_range<size_t>(0, buckets, 64), [&](const tbb::blocked_range<size_t>& r) {
    for (size_t c = r.begin(); c != r.end(); ++c) {
      for (uint32_t at = start[c]; at < start[c + 1]; ++at) entries[at] = in_order[ids[at]];
      std::sort(entries.begin() + start[c], entries.begin() + start[c + 1]);
    }
  });
  return entries;
}

}  // namespace

MarkResult thin_by_grid(std::span<const Vec3f> positions, std::span<const uint32_t> candidates, double g,
                        uint8_t keep_mode, const ProgressSink& sink) {
  if (!(std::isfinite(g) && g > 0)) return Error{kGridParamText};
  if (Status s = check_candidates(positions, candidates, sink); !s) return s.err();
  const uint8_t mode = std::min<uint8_t>(keep_mode, 3);
  if (candidates.empty()) return std::vector<uint32_t>{};
  // Which order the cubes come in does not matter, each one keeps its own point: by columns
  // where the plan box allows, else one sort of the cube offsets packed into a word, else of
  // the full cube keys.
  const CubeBox box = cube_box(positions, candidates, g);
  if (const auto entries = entries_by_columns(positions, candidates, g, box))
    return keep_one_per_cube<uint64_t>(positions, candidates, *entries, mode, sink);
  const int bx = offset_bits(box.min[0], box.max[0]), by = offset_bits(box.min[1], box.max[1]),
            bz = offset_bits(box.min[2], box.max[2]);
  if (bx + by + bz <= 64) {
    return thin_sorted<uint64_t>(positions, candidates, mode, sink, [&](const Vec3f& p) {
      const CellKey k = cube_of(p, g);
      const uint64_t ox = static_cast<uint64_t>(k.x) - static_cast<uint64_t>(box.min[0]),
                     oy = static_cast<uint64_t>(k.y) - static_cast<uint64_t>(box.min[1]),
                     oz = static_cast<uint64_t>(k.z) - static_cast<uint64_t>(box.min[2]);
      return (by + bz < 64 ? ox << (by + bz) : 0) | (bz < 64 ? oy << bz : 0) | oz;
    });
  }
  return thin_sorted<CellKey>(positions, candidates, mode, sink,
                              [&](const Vec3f& p) { return cube_of(p, g); });
}

}  // namespace zelphar
