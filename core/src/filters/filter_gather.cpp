/*
 * Gathers positions, classes and index subsets for lists of point indices. Results described as
 * parallel have one entry per listed index, so position j in one belongs to position j in the
 * others. Most helpers index the cloud arrays without a bounds check, so the listed indices must
 * be in range. The larger position passes run in parallel, and the filtering ones keep the input
 * order.
 */
#include "filters/filter_gather.h"

#include <tbb/parallel_reduce.h>

#include <algorithm>

#include "base/parallel.h"

namespace zelphar {

// Minima and maxima are exact in any order, so the box is taken on all cores.
PositionBox box_of(std::span<const Vec3f> positions, std::span<const uint32_t> ids) {
  auto join = [](PositionBox a, const PositionBox& b) {
    // The argument order matters: std::min and std::max return their first argument when the
    // second is NaN, so the accumulated box must stay on the left for bad coordinates to be passed
    // over.
    a.lo = {std::min(a.lo.x, b.lo.x), std::min(a.lo.y, b.lo.y), std::min(a.lo.z, b.lo.z)};
    a.hi = {std::max(a.hi.x, b.hi.x), std::max(a.hi.y, b.hi.y), std::max(a.hi.z, b.hi.z)};
    return a;
  };
  return tbb::parallel_reduce(
      tbb::blocked_range<size_t>(0, ids.size(), 4096), PositionBox{},
      [&](const tbb::blocked_range<size_t>& r, PositionBox b) {
        for (size_t j = r.begin(); j != r.end(); ++j) {
          const Vec3f& p = positions[ids[j]];
          b = join(b, {p, p});
        }
        return b;
      },
      join);
}

std::vector<Vec3f> gather_positions(std::span<const Vec3f> positions, std::span<const uint32_t> ids) {
  std::vector<Vec3f> out(ids.size());
  // Each task writes only its own slots of the presized output, so no locking is needed.
  tbb::parallel_for(tbb::blocked_range<size_t>(0, ids.size(), 16384),
                    [&](const tbb::blocked_range<size_t>& r) {
                      for (size_t j = r.begin(); j != r.end(); ++j) out[j] = positions[ids[j]];
                    });
  return out;
}

std::vector<uint8_t> gather_classes(std::span<const uint8_t> classes, std::span<const uint32_t> ids) {
  std::vector<uint8_t> out(ids.size());
  for (size_t j = 0; j < ids.size(); ++j) out[j] = classes[ids[j]];
  return out;
}

std::vector<uint8_t> class_flags(std::span<const uint8_t> classes, std::span<const uint32_t> ids,
                                 ClassTest test) {
  std::vector<uint8_t> out(ids.size());
  for (size_t j = 0; j < ids.size(); ++j) {
    const uint8_t c = classes[ids[j]];
    // BelowGround accepts both class 0 and class 1, while IsNonGround accepts class 1 alone.
    out[j] = test == ClassTest::IsNonGround ? c == 1 : test == ClassTest::IsGround ? c == 2 : c < 2;
  }
  return out;
}

std::vector<uint32_t> ground_ids(std::span<const uint8_t> classes, std::span<const uint32_t> ids) {
  std::vector<uint32_t> out;
  for (uint32_t id : ids) {
    if (classes[id] == 2) out.push_back(id);
  }
  return out;
}

std::vector<uint32_t> ids_with_flag(std::span<const uint32_t> ids, std::span<const uint8_t> flags) {
  std::vector<uint32_t> out;
  const size_t n = std::min(ids.size(), flags.size());
  for (size_t j = 0; j < n; ++j) {
    // Only the value 1 counts here, whereas remove_flagged_ids accepts any nonzero flag.
    if (flags[j] == 1) out.push_back(ids[j]);
  }
  return out;
}

// Only the searched list has to be ascending, as each index is found by binary search. With sorted
// 2, 5, 9 and flags 0, 1, 0, the list 9, 5, 7 becomes 9, 7. An index whose flag lies past the end
// of the flags is kept.
void remove_flagged_ids(std::vector<uint32_t>& ids, std::span<const uint32_t> sorted,
                        std::span<const uint8_t> flags) {
  std::erase_if(ids, [&](uint32_t id) {
    const auto it = std::lower_bound(sorted.begin(), sorted.end(), id);
    if (it == sorted.end() || *it != id) return false;
    const size_t k = static_cast<size_t>(it - sorted.begin());
    return k < flags.size() && flags[k] != 0;
  });
}

std::vector<uint32_t> ids_not_in_sorted(std::span<const uint32_t> ids, std::span<const uint32_t> sorted) {
  std::vector<uint32_t> out;
  out.reserve(ids.size());
  for (uint32_t id : ids) {
    if (!std::binary_search(sorted.begin(), sorted.end(), id)) out.push_back(id);
  }
  return out;
}

std::vector<uint32_t> ids_of_classes(std::span<const uint8_t> classes, std::span<const uint32_t> ids,
                                     std::span<const uint8_t, 256> table) {
  std::vector<uint32_t> out;
  for (uint32_t id : ids) {
    // A class is one byte and the table has 256 entries, so the table lookup cannot go out of
    // range.
    if (table[classes[id]]) out.push_back(id);
  }
  return out;
}

std::vector<uint32_t> all_ids_of_classes(std::span<const uint8_t> classes,
                                         std::span<const uint8_t, 256> table) {
  return parallel_collect_indices(classes.size(), [&](size_t i) { return table[classes[i]] != 0; });
}

}  // namespace zelphar
