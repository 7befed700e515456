#pragma once
// The median of repeated timings, the figure the benchmarks judge by on a shared machine.

#include <algorithm>
#include <chrono>
#include <functional>
#include <vector>

namespace bench {

// The wall-clock seconds one call of f takes.
inline double seconds_of(const std::function<void()>& f) {
  const auto t0 = std::chrono::steady_clock::now();
  f();
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

// The median of the times, or a negative value when any run failed.
inline double median_of(std::vector<double> t) {
  if (t.empty() || *std::min_element(t.begin(), t.end()) < 0) return -1;
  std::sort(t.begin(), t.end());
  return t.size() % 2 ? t[t.size() / 2] : (t[t.size() / 2 - 1] + t[t.size() / 2]) / 2;
}

}  // namespace bench
