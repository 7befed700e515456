#pragma once
// The order in which CGAL's 2-D triangulations insert a range of points, computed on all
// cores. CGAL sorts such a range on one core before inserting it: a fixed shuffle, then
// Hilbert curve order by medians at several scales. The steps here are the same ones, with
// the same comparisons on the same sequence, so the order and with it every face of the
// triangulation are those of CGAL's own range insertion; the parts of each split are
// independent ranges and run side by side.
// Only for the units that include CGAL.

#include <CGAL/algorithm.h>
#include <tbb/blocked_range.h>
#include <tbb/parallel_for.h>
#include <tbb/parallel_invoke.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <span>
#include <utility>
#include <vector>

#include "zelphar/triangulation.h"

namespace zelphar::cgal_order {

struct Entry {
  double x = 0, y = 0;
  uint32_t index = 0;  // position in the caller's list
};

// CGAL's defaults for a range of 2-D points.
constexpr std::ptrdiff_t kHilbertLeaf = 4;
constexpr std::ptrdiff_t kMultiscaleMin = 16;
constexpr double kMultiscaleRatio = 0.25;
// Below this a range is sorted on the calling thread; the order does not depend on it.
constexpr std::ptrdiff_t kSideBySide = 8192;

template <int axis, bool reversed>
struct Less {
  bool operator()(const Entry& p, const Entry& q) const {
    if constexpr (reversed) return Less<axis, false>{}(q, p);
    if constexpr (axis == 0) return p.x < q.x;
    return p.y < q.y;
  }
};

template <int axis, bool reversed>
Entry* split(Entry* begin, Entry* end) {
  if (begin >= end) return begin;
  Entry* middle = begin + (end - begin) / 2;
  std::nth_element(begin, middle, end, Less<axis, reversed>{});
  return middle;
}

template <int x, bool upx, bool upy>
void hilbert(Entry* begin, Entry* end) {
  constexpr int y = (x + 1) % 2;
  if (end - begin <= kHilbertLeaf) return;
  Entry* m2 = split<x, upx>(begin, end);
  if (end - begin <= kSideBySide) {
    Entry* m1 = split<y, upy>(begin, m2);
    Entry* m3 = split<y, !upy>(m2, end);
    hilbert<y, upy, upx>(begin, m1);
    hilbert<x, upx, upy>(m1, m2);
    hilbert<x, upx, upy>(m2, m3);
    hilbert<y, !upy, !upx>(m3, end);
    return;
  }
  Entry *m1 = nullptr, *m3 = nullptr;
  tbb::parallel_invoke([&] { m1 = split<y, upy>(begin, m2); }, [&] { m3 = split<y, !upy>(m2, end); });
  tbb::parallel_invoke([&] { hilbert<y, upy, upx>(begin, m1); }, [&] { hilbert<x, upx, upy>(m1, m2); },
                       [&] { hilbert<x, upx, upy>(m2, m3); }, [&] { hilbert<y, !upy, !upx>(m3, end); });
}

// The indices of `points` (all finite) in CGAL's insertion order, with their positions.
inline std::vector<Entry> insertion_order(std::span<const PlanPoint> points) {
  const size_t n = points.size();
  std::vector<uint32_t> shuffled(n);
  for (size_t i = 0; i < n; ++i) shuffled[i] = static_cast<uint32_t>(i);
  CGAL::cpp98::random_shuffle(shuffled.begin(), shuffled.end());
  std::vector<Entry> order(n);
  tbb::parallel_for(tbb::blocked_range<size_t>(0, n), [&](const tbb::blocked_range<size_t>& r) {
    for (size_t i = r.begin(); i != r.end(); ++i) {
      const PlanPoint& p = points[shuffled[i]];
      order[i] = {p.x, p.y, shuffled[i]};
    }
  });
  // The multiscale pass: the last three quarters in Hilbert order, then the same again on
  // the first quarter, down to a short head. The ranges are disjoint.
  std::vector<std::pair<Entry*, Entry*>> levels;
  Entry* begin = order.data();
  Entry* end = begin + n;
  while (true) {
    Entry* middle = begin;
    if (end - begin >= kMultiscaleMin)
      middle = begin + static_cast<std::ptrdiff_t>(static_cast<double>(end - begin) * kMultiscaleRatio);
    levels.emplace_back(middle, end);
    if (middle == begin) break;
    end = middle;
  }
  tbb::parallel_for(size_t{0}, levels.size(),
                    [&](size_t k) { hilbert<0, false, false>(levels[k].first, levels[k].second); });
  return order;
}

}  // namespace zelphar::cgal_order
