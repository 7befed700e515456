#include "zelphar/point_cloud.h"

#include <algorithm>
#include <vector>

#include "base/parallel.h"

namespace zelphar {

// Fixed blocks counted on all cores, then summed: a recount after every class edit of a
// large cloud is one pass over its class bytes.
ClassHistogram count_classes(const std::vector<uint8_t>& classes) {
  constexpr size_t kBlock = size_t{1} << 20;
  const size_t blocks = (classes.size() + kBlock - 1) / kBlock;
  std::vector<ClassHistogram> partial(blocks, ClassHistogram{});
  tbb::parallel_for(size_t{0}, blocks, [&](size_t b) {
    ClassHistogram& h = partial[b];
    const size_t end = std::min(classes.size(), (b + 1) * kBlock);
    for (size_t i = b * kBlock; i < end; ++i) ++h[classes[i]];
  });
  ClassHistogram total{};
  for (const ClassHistogram& h : partial)
    for (size_t c = 0; c < total.size(); ++c)
      total[c] = h[c] > UINT64_MAX - total[c] ? UINT64_MAX : total[c] + h[c];
  return total;
}

}  // namespace zelphar
