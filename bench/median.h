#pragma once
// The median of repeated timings, the figure the benchmarks judge by on a shared machine.

#include <algorithm>
#include <vector>

namespace bench {

// The median of the times, or a negative value when any run failed.
inline double median_of(std::vector<double> t) {
  if (t.empty() || *std::min_element(t.begin(), t.end()) < 0) return -1;
  std::sort(t.begin(), t.end());
  return t.size() % 2 ? t[t.size() / 2] : (t[t.size() / 2 - 1] + t[t.size() / 2]) / 2;
}

}  // namespace bench
