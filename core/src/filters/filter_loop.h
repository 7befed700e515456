#pragma once
// Data-parallel loops of the filter tools. Work is cut into fixed chunks whose results do
// not depend on the schedule; the sink is called between chunks on the calling thread, so
// progress and cancel stay on the pass's own thread.

#include <tbb/blocked_range.h>
#include <tbb/parallel_for.h>

#include <algorithm>
#include <cstdint>
#include <span>
#include <vector>

#include "base/parallel.h"
#include "zelphar/point_cloud.h"

namespace zelphar::detail {

inline constexpr size_t kChunk = size_t{1} << 18;

// flags[j] = flag(j) for j < n. After each chunk the sink gets (i + 1, n) for the last i of
// the chunk that is a multiple of `every`. False when the sink cancelled.
template <class Flag>
bool parallel_flags(size_t n, size_t every, const ProgressSink& sink, std::vector<uint8_t>& flags,
                    const Flag& flag) {
  flags.assign(n, 0);
  for (size_t begin = 0; begin < n; begin += kChunk) {
    const size_t end = begin + kChunk < n ? begin + kChunk : n;
    tbb::parallel_for(tbb::blocked_range<size_t>(begin, end, 256), [&](const tbb::blocked_range<size_t>& r) {
      for (size_t j = r.begin(); j != r.end(); ++j) flags[j] = flag(j) ? 1 : 0;
    });
    const size_t last = (end - 1) / every * every;
    if (last >= begin && !sink(last + 1, n)) return false;
  }
  return true;
}

// values[j] = value(j), reported as parallel_flags does. A FreshVector is not zeroed first:
// every entry is written before it is read.
template <class Values, class Value>
bool parallel_values(size_t n, size_t every, const ProgressSink& sink, Values& values, const Value& value) {
  values.clear();
  values.resize(n);
  for (size_t begin = 0; begin < n; begin += kChunk) {
    const size_t end = begin + kChunk < n ? begin + kChunk : n;
    tbb::parallel_for(tbb::blocked_range<size_t>(begin, end, 256), [&](const tbb::blocked_range<size_t>& r) {
      for (size_t j = r.begin(); j != r.end(); ++j) values[j] = value(j);
    });
    const size_t last = (end - 1) / every * every;
    if (last >= begin && !sink(last + 1, n)) return false;
  }
  return true;
}

// ids[j] for the j < n that keep(j) accepts, in list order.
template <class Keep>
std::vector<uint32_t> ids_where(std::span<const uint32_t> ids, size_t n, const Keep& keep) {
  std::vector<uint32_t> out = parallel_collect_indices(n, keep);
  tbb::parallel_for(tbb::blocked_range<size_t>(0, out.size(), 16384),
                    [&](const tbb::blocked_range<size_t>& r) {
                      for (size_t k = r.begin(); k != r.end(); ++k) out[k] = ids[out[k]];
                    });
  return out;
}

// The listed indices whose flag is set, in list order.
inline std::vector<uint32_t> flagged(std::span<const uint32_t> ids, const std::vector<uint8_t>& flags) {
  return ids_where(ids, std::min(ids.size(), flags.size()), [&](size_t j) { return flags[j] != 0; });
}

}  // namespace zelphar::detail
