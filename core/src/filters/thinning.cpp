#include "filters/thinning.h"

#include <tbb/parallel_for.h>
#include <tbb/parallel_reduce.h>
#include <tbb/parallel_sort.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <unordered_map>
#include <unordered_set>

#include "base/parallel.h"
#include "filters/cell_index.h"
#include "filters/filter_loop.h"
#include "filters/noise.h"

namespace zelphar {

namespace {

constexpr const char* kGridParamText = "格子幅は0より大きい値にしてください";
constexpr const char* kSpacingParamText = "間隔は0より大きい値にしてください";
constexpr const char* kRatioParamText = "保持率は0より大きく1以下にしてください";
constexpr size_t kGridEvery = 4096;
constexpr size_t kSpacingEvery = 2048;
constexpr size_t kRatioEvery = 16384;
constexpr size_t kDupEvery = 16384;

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

// Sorts the candidates by cube (keyed by `key_of`) and marks all but the chosen one of each.
template <class Key, class KeyOf>
MarkResult thin_cubes(std::span<const Vec3f> positions, std::span<const uint32_t> candidates, uint8_t mode,
                      const ProgressSink& sink, const KeyOf& key_of) {
  const size_t n = candidates.size();
  std::vector<CubeEntry<Key>> entries(n);
  parallel_for_each_index(n, [&](size_t j) {
    const Vec3f& p = positions[candidates[j]];
    entries[j] = {key_of(p), height_order(p.z, j)};
  });
  tbb::parallel_sort(entries.begin(), entries.end());
  const IndexList first = parallel_collect_indices<IndexList>(
      n, [&](size_t k) { return k == 0 || entries[k].cube != entries[k - 1].cube; });
  const std::span<const CubeEntry<Key>> all(entries);
  std::vector<uint32_t> kept;
  if (!detail::parallel_values(first.size(), kGridEvery, sink, kept, [&](size_t c) {
        const size_t end = c + 1 < first.size() ? first[c + 1] : n;
        return kept_of_cube(positions, candidates, all.subspan(first[c], end - first[c]), mode);
      }))
    return Error{kCancelledText};
  std::vector<uint8_t> marked(n, 1);
  parallel_for_each_index(kept.size(), [&](size_t c) { marked[kept[c]] = 0; });
  return detail::flagged(candidates, marked);
}

CellKey cube_of(const Vec3f& p, double g) {
  return {saturating_floor(p.x / g), saturating_floor(p.y / g), saturating_floor(p.z / g)};
}

// The smallest and largest cube along each axis.
struct CubeBox {
  int64_t min[3] = {INT64_MAX, INT64_MAX, INT64_MAX};
  int64_t max[3] = {INT64_MIN, INT64_MIN, INT64_MIN};
};

CubeBox cube_box(std::span<const Vec3f> positions, std::span<const uint32_t> candidates, double g) {
  return tbb::parallel_reduce(
      tbb::blocked_range<size_t>(0, candidates.size(), 4096), CubeBox{},
      [&](const tbb::blocked_range<size_t>& r, CubeBox b) {
        for (size_t j = r.begin(); j != r.end(); ++j) {
          const CellKey k = cube_of(positions[candidates[j]], g);
          const int64_t v[3] = {k.x, k.y, k.z};
          for (int a = 0; a < 3; ++a) {
            b.min[a] = std::min(b.min[a], v[a]);
            b.max[a] = std::max(b.max[a], v[a]);
          }
        }
        return b;
      },
      [](CubeBox a, const CubeBox& b) {
        for (int a_ = 0; a_ < 3; ++a_) {
          a.min[a_] = std::min(a.min[a_], b.min[a_]);
          a.max[a_] = std::max(a.max[a_], b.max[a_]);
        }
        return a;
      });
}

// Bits for the cube offsets along one axis, 64 when the whole range is used.
int offset_bits(int64_t min, int64_t max) {
  const uint64_t span = static_cast<uint64_t>(max) - static_cast<uint64_t>(min);
  return span == UINT64_MAX ? 64 : static_cast<int>(std::bit_width(span));
}
struct PositionKey {
  uint32_t x, y, z;
  friend bool operator==(const PositionKey&, const PositionKey&) = default;
};

struct PositionKeyHash {
  size_t operator()(const PositionKey& k) const {
    uint64_t h = (uint64_t{k.x} << 32 | k.y) * 0x9E3779B97F4A7C15ULL;
    h ^= (h >> 31) + uint64_t{k.z} * 0xC2B2AE3D27D4EB4FULL;
    return static_cast<size_t>(h ^ (h >> 29));
  }
};

// Adding +0.0 makes −0 and +0 one position.
PositionKey key_of(const Vec3f& p) {
  const float v[3] = {p.x + 0.0f, p.y + 0.0f, p.z + 0.0f};
  PositionKey k;
  std::memcpy(&k.x, &v[0], 4);
  std::memcpy(&k.y, &v[1], 4);
  std::memcpy(&k.z, &v[2], 4);
  return k;
}

}  // namespace

MarkResult thin_by_grid(std::span<const Vec3f> positions, std::span<const uint32_t> candidates, double g,
                        uint8_t keep_mode, const ProgressSink& sink) {
  if (!(std::isfinite(g) && g > 0)) return Error{kGridParamText};
  if (Status s = check_candidates(positions, candidates, sink); !s) return s.err();
  const uint8_t mode = std::min<uint8_t>(keep_mode, 3);
  if (candidates.empty()) return std::vector<uint32_t>{};
  // The cube offsets from the box corner packed into one word sort fastest; which order the
  // cubes come in does not matter, each one keeps its own point.
  const CubeBox box = cube_box(positions, candidates, g);
  const int bx = offset_bits(box.min[0], box.max[0]), by = offset_bits(box.min[1], box.max[1]),
            bz = offset_bits(box.min[2], box.max[2]);
  if (bx + by + bz <= 64) {
    return thin_cubes<uint64_t>(positions, candidates, mode, sink, [&](const Vec3f& p) {
      const CellKey k = cube_of(p, g);
      const uint64_t ox = static_cast<uint64_t>(k.x) - static_cast<uint64_t>(box.min[0]),
                     oy = static_cast<uint64_t>(k.y) - static_cast<uint64_t>(box.min[1]),
                     oz = static_cast<uint64_t>(k.z) - static_cast<uint64_t>(box.min[2]);
      return (by + bz < 64 ? ox << (by + bz) : 0) | (bz < 64 ? oy << bz : 0) | oz;
    });
  }
  return thin_cubes<CellKey>(positions, candidates, mode, sink,
                             [&](const Vec3f& p) { return cube_of(p, g); });
}

namespace {

constexpr uint32_t kNoCell = UINT32_MAX;
constexpr size_t kAround = 27;

// The neighbour of a cell one step along each axis, staying put at the ends of the range.
CellKey step(const CellKey& c, int dx, int dy, int dz) {
  auto move = [](int64_t v, int d) {
    return (d > 0 && v == INT64_MAX) || (d < 0 && v == INT64_MIN) ? v : v + d;
  };
  return {move(c.x, dx), move(c.y, dy), move(c.z, dz)};
}

// The spacing cells of the candidates: each candidate's occupied cell, and for each occupied
// cell the cells of its 3 × 3 × 3 block (kNoCell where empty). Built on all cores.
struct SpacingCells {
  std::vector<uint32_t> of;      // per candidate
  std::vector<uint32_t> around;  // kAround per occupied cell
  size_t count = 0;
};

SpacingCells spacing_cells(std::span<const Vec3f> positions, std::span<const uint32_t> candidates, double s) {
  const size_t n = candidates.size();
  std::vector<std::pair<CellKey, uint32_t>> order(n);
  tbb::parallel_for(tbb::blocked_range<size_t>(0, n, 4096), [&](const tbb::blocked_range<size_t>& r) {
    for (size_t j = r.begin(); j != r.end(); ++j) {
      const Vec3f& a = positions[candidates[j]];
      order[j] = {{saturating_floor(a.x / s), saturating_floor(a.y / s), saturating_floor(a.z / s)},
                  static_cast<uint32_t>(j)};
    }
  });
  tbb::parallel_sort(order.begin(), order.end());
  std::vector<CellKey> keys;
  SpacingCells cells;
  cells.of.resize(n);
  for (size_t k = 0; k < n; ++k) {
    if (k == 0 || order[k].first != order[k - 1].first) keys.push_back(order[k].first);
    cells.of[order[k].second] = static_cast<uint32_t>(keys.size() - 1);
  }
  std::vector<std::pair<CellKey, uint32_t>>().swap(order);
  cells.count = keys.size();
  cells.around.resize(keys.size() * kAround);
  tbb::parallel_for(
      tbb::blocked_range<size_t>(0, keys.size(), 1024), [&](const tbb::blocked_range<size_t>& r) {
        for (size_t c = r.begin(); c != r.end(); ++c) {
          uint32_t* out = cells.around.data() + c * kAround;
          for (int dx = -1; dx <= 1; ++dx) {
            for (int dy = -1; dy <= 1; ++dy) {
              // The three layers of one column follow each other in key order.
              auto it = std::lower_bound(keys.begin(), keys.end(), step(keys[c], dx, dy, -1));
              for (int dz = -1; dz <= 1; ++dz) {
                const CellKey k = step(keys[c], dx, dy, dz);
                while (it != keys.end() && *it < k) ++it;
                *out++ = it != keys.end() && *it == k ? static_cast<uint32_t>(it - keys.begin()) : kNoCell;
              }
            }
          }
        }
      });
  return cells;
}

}  // namespace

MarkResult thin_by_spacing(std::span<const Vec3f> positions, std::span<const uint32_t> candidates, double s,
                           bool three_d, const ProgressSink& sink) {
  if (!(std::isfinite(s) && s > 0)) return Error{kSpacingParamText};
  if (Status st = check_candidates(positions, candidates, sink); !st) return st.err();
  const SpacingCells cells = spacing_cells(positions, candidates, s);
  // The kept candidates of each cube as a list through `link`, each entry beside its
  // position so that one look at a kept point touches one place; a point is kept when no
  // kept point of its block lies closer than s, taken in candidate order.
  struct Link {
    Vec3f at;
    uint32_t next;
  };
  std::vector<Link> link(candidates.size());
  tbb::parallel_for(tbb::blocked_range<size_t>(0, candidates.size(), 4096),
                    [&](const tbb::blocked_range<size_t>& r) {
                      for (size_t j = r.begin(); j != r.end(); ++j)
                        link[j] = {positions[candidates[j]], kNoCell};
                    });
  std::vector<uint32_t> head(cells.count, kNoCell);
  const double s2 = s * s;
  std::vector<uint32_t> marks;
  for (size_t j = 0; j < candidates.size(); ++j) {
    const Vec3f a = link[j].at;
    const uint32_t* around = cells.around.data() + size_t{cells.of[j]} * kAround;
    bool close = false;
    for (size_t t = 0; t < kAround && !close; ++t) {
      if (around[t] == kNoCell) continue;
      for (uint32_t q = head[around[t]]; q != kNoCell; q = link[q].next) {
        const Vec3f& b = link[q].at;
        const double ddx = double{a.x} - b.x, ddy = double{a.y} - b.y, ddz = double{a.z} - b.z;
        const double d2 = three_d ? ddx * ddx + ddy * ddy + ddz * ddz : ddx * ddx + ddy * ddy;
        if (d2 < s2) {
          close = true;
          break;
        }
      }
    }
    if (close) {
      marks.push_back(candidates[j]);
    } else {
      link[j].next = head[cells.of[j]];
      head[cells.of[j]] = static_cast<uint32_t>(j);
    }
    if (j % kSpacingEvery == 0 && !sink(j + 1, candidates.size())) return Error{kCancelledText};
  }
  return marks;
}

uint64_t splitmix64(uint64_t i) {
  uint64_t z = i + 0x9E3779B97F4A7C15ULL;
  z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
  z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
  return z ^ (z >> 31);
}

MarkResult thin_by_ratio(std::span<const uint32_t> candidates, double r, const ProgressSink& sink) {
  if (!(std::isfinite(r) && r > 0 && r <= 1)) return Error{kRatioParamText};
  for (size_t j = 1; j < candidates.size(); ++j) {
    if (candidates[j - 1] >= candidates[j]) return Error{kCandidatesOrderText};
  }
  if (!sink(0, 0)) return Error{kCancelledText};
  std::vector<uint32_t> marks;
  if (r == 1.0) return marks;
  const double scaled = r * 18446744073709551616.0;
  const uint64_t b = scaled >= 18446744073709551615.0 ? UINT64_MAX : static_cast<uint64_t>(scaled);
  for (size_t j = 0; j < candidates.size(); ++j) {
    if (splitmix64(candidates[j]) >= b) marks.push_back(candidates[j]);
    if (j % kRatioEvery == 0 && !sink(j + 1, candidates.size())) return Error{kCancelledText};
  }
  return marks;
}

MarkResult find_duplicates(std::span<const Vec3f> positions, std::span<const uint32_t> checked,
                           const ProgressSink& sink) {
  if (Status s = check_candidates(positions, checked, sink); !s) return s.err();
  std::unordered_set<PositionKey, PositionKeyHash> seen;
  seen.reserve(checked.size());
  std::vector<uint32_t> marks;
  for (size_t j = 0; j < checked.size(); ++j) {
    if (!seen.insert(key_of(positions[checked[j]])).second) marks.push_back(checked[j]);
    if (j % kDupEvery == 0 && !sink(j + 1, checked.size())) return Error{kCancelledText};
  }
  return marks;
}

MarkResult find_duplicates_against(std::span<const Vec3f> positions, std::span<const uint32_t> checked,
                                   std::span<const uint32_t> compared, const ProgressSink& sink) {
  if (Status s = check_candidates(positions, checked, sink); !s) return s.err();
  if (Status s = check_candidates(positions, compared, sink); !s) return s.err();
  struct Tally {
    uint64_t compared = 0;
    uint64_t compared_not_checked = 0;
    uint32_t first_both = UINT32_MAX;  // smallest index that is checked and compared
  };
  std::unordered_map<PositionKey, Tally, PositionKeyHash> tally;
  tally.reserve(compared.size());
  for (uint32_t q : compared) ++tally[key_of(positions[q])].compared;
  std::vector<uint8_t> is_compared(checked.size(), 0);
  for (size_t j = 0; j < checked.size(); ++j) {
    is_compared[j] = std::binary_search(compared.begin(), compared.end(), checked[j]) ? 1 : 0;
    if (is_compared[j]) {
      Tally& t = tally[key_of(positions[checked[j]])];
      t.first_both = std::min(t.first_both, checked[j]);
    }
  }
  for (auto& [key, t] : tally) {
    (void)key;
    t.compared_not_checked = t.compared;
  }
  for (size_t j = 0; j < checked.size(); ++j) {
    if (is_compared[j]) --tally[key_of(positions[checked[j]])].compared_not_checked;
  }
  std::vector<uint32_t> marks;
  for (size_t j = 0; j < checked.size(); ++j) {
    const auto it = tally.find(key_of(positions[checked[j]]));
    if (it != tally.end()) {
      const Tally& t = it->second;
      const uint64_t others = t.compared - (is_compared[j] ? 1 : 0);
      // When every compared copy is also checked, one of them must survive.
      const bool keeper = t.compared_not_checked == 0 && checked[j] == t.first_both;
      if (others != 0 && !keeper) marks.push_back(checked[j]);
    }
    if (j % kDupEvery == 0 && !sink(j + 1, checked.size())) return Error{kCancelledText};
  }
  return marks;
}

}  // namespace zelphar
