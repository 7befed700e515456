/*
 * Picks the listed points that are to go: those too close to a kept point, those dropped by a hash
 * of their index, and those sharing an exact position with another. The results hold point indices
 * in the order of the input list, and nothing is deleted here. Spacing first sorts the candidates
 * into numbered cubes in parallel, then decides point by point in one thread, because each
 * decision depends on the earlier ones. The duplicate searches hash the bit patterns of the
 * coordinates, so they use no tolerance.
 */
#include "filters/thinning.h"

#include <tbb/parallel_for.h>
#include <tbb/parallel_sort.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <unordered_map>
#include <unordered_set>

#include "filters/cell_index.h"

namespace zelphar {

namespace {

constexpr const char* kSpacingParamText = "間隔は0より大きい値にしてください";
constexpr const char* kRatioParamText = "保持率は0より大きく1以下にしてください";
// Candidates between two calls of the sink. The sink also reports cancellation, so a larger value
// makes a cancelled run stop later.
constexpr size_t kSpacingEvery = 2048;
constexpr size_t kRatioEvery = 16384;
constexpr size_t kDupEvery = 16384;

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
  // Copying the bytes reads a float's bits without breaking the aliasing rules.
  std::memcpy(&k.x, &v[0], 4);
  std::memcpy(&k.y, &v[1], 4);
  std::memcpy(&k.z, &v[2], 4);
  return k;
}

}  // namespace

namespace {

// Serves both as "no such cell" in `around` and as the end of a list in `head` and `link`.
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
  // Cell numbers run from 0 to count - 1 in key order; the block of cell c starts at c * kAround
  // in `around`.
  std::vector<uint32_t> of;      // per candidate
  std::vector<uint32_t> around;  // kAround per occupied cell
  size_t count = 0;
};

// Sorts (cell key, candidate position) pairs, numbers the distinct keys in one pass, then looks up
// the block of each cell in the sorted keys. Candidate positions, not point indices, are stored,
// so `of` can be read beside the candidate list.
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
  // The candidate position makes every pair distinct, so the sorted order is the same whatever the
  // thread count.
  tbb::parallel_sort(order.begin(), order.end());
  std::vector<CellKey> keys;
  SpacingCells cells;
  cells.of.resize(n);
  for (size_t k = 0; k < n; ++k) {
    // A new number starts where the key changes: sorted keys A, A, B give their candidates the
    // numbers 0, 0, 1.
    if (k == 0 || order[k].first != order[k - 1].first) keys.push_back(order[k].first);
    cells.of[order[k].second] = static_cast<uint32_t>(keys.size() - 1);
  }
  // Swapping with an empty vector gives the memory back before `around` is allocated; clear()
  // would keep the capacity.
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
                // At an end of the range two layers have the same key. The iterator then stays
                // where it is and the cell is entered twice, which costs a second scan but changes
                // no result.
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
  // The candidate kept last in each cell, from which `link` leads to the earlier ones.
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
        // Squares are compared to spare the root, and a point at exactly s is kept. In 3-D with s
        // = 1, points at 0, 0.6 and 1.2 along one axis lose only the middle one: the third is
        // measured against the first, since marked points enter no list.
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

// Each step can be undone (adding a constant, xor with a right shift, multiplying by an odd
// number), so distinct indices give distinct values. Unsigned wrap-around is intended.
uint64_t splitmix64(uint64_t i) {
  uint64_t z = i + 0x9E3779B97F4A7C15ULL;
  z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
  z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
  return z ^ (z >> 31);
}

MarkResult thin_by_ratio(std::span<const uint32_t> candidates, double r, const ProgressSink& sink) {
  if (!(std::isfinite(r) && r > 0 && r <= 1)) return Error{kRatioParamText};
  // Equal neighbours are refused too, so an index cannot be marked twice.
  for (size_t j = 1; j < candidates.size(); ++j) {
    if (candidates[j - 1] >= candidates[j]) return Error{kCandidatesOrderText};
  }
  if (!sink(0, 0)) return Error{kCancelledText};
  std::vector<uint32_t> marks;
  // Returning here keeps every point. The threshold below tops out at UINT64_MAX, and an index
  // hashing to just that value would be marked.
  if (r == 1.0) return marks;
  // The factor is 2^64, so r = 0.25 gives b = 2^62 and about three quarters of the hashes reach
  // it.
  const double scaled = r * 18446744073709551616.0;
  const uint64_t b = scaled >= 18446744073709551615.0 ? UINT64_MAX : static_cast<uint64_t>(scaled);
  for (size_t j = 0; j < candidates.size(); ++j) {
    // Nothing but the index and r decides, so a point kept at one ratio is also kept at any larger
    // one, whichever other candidates are listed.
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
    // insert reports false when the position is already there, so the first listed copy stays.
    if (!seen.insert(key_of(positions[checked[j]])).second) marks.push_back(checked[j]);
    if (j % kDupEvery == 0 && !sink(j + 1, checked.size())) return Error{kCancelledText};
  }
  return marks;
}

// Counts the compared points at each position, then how many of them are not checked, and marks
// only when both counts are complete. If points 4 and 9 share a position and are in both lists,
// the counts are 2 and 0, so 4 stays and 9 is marked. If point 12, compared only, lies there too,
// they are 3 and 1 and both 4 and 9 are marked.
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
    // The binary search relies on `compared` being in ascending order.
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
      // A point that is itself compared was counted in the tally and must not pass for its own
      // duplicate.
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
