// Times sample_indices (the display subset) on all cores and on one thread and checks that
// both give the same indices. Usage: decimate_bench [points] [kept] (default 20000000, 5000000).

#include <tbb/global_control.h>
#include <tbb/info.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "zelphar/decimate.h"

using namespace zelphar;

namespace {

template <class F>
double median_seconds(int runs, const F& f) {
  std::vector<double> t;
  for (int k = 0; k < runs; ++k) {
    const auto t0 = std::chrono::steady_clock::now();
    f();
    t.push_back(std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count());
  }
  std::sort(t.begin(), t.end());
  return t[t.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
  const uint64_t count = argc > 1 ? std::strtoull(argv[1], nullptr, 10) : 20'000'000;
  const uint64_t kept = argc > 2 ? std::strtoull(argv[2], nullptr, 10) : 5'000'000;
  std::vector<uint32_t> many, one;
  // Interleaved runs: one of each per round, medians of seven rounds.
  std::vector<double> t_many, t_one;
  for (int round = 0; round < 7; ++round) {
    t_many.push_back(median_seconds(1, [&] { many = sample_indices(count, kept); }));
    tbb::global_control single(tbb::global_control::max_allowed_parallelism, 1);
    t_one.push_back(median_seconds(1, [&] { one = sample_indices(count, kept); }));
  }
  std::sort(t_many.begin(), t_many.end());
  std::sort(t_one.begin(), t_one.end());
  const double m = t_many[3], o = t_one[3];
  std::printf("sample_indices %llu of %llu: all cores (%d) %.1f ms, one thread %.1f ms, ratio %.2fx%s\n",
              static_cast<unsigned long long>(many.size()), static_cast<unsigned long long>(count),
              tbb::info::default_concurrency(), m * 1e3, o * 1e3, o / m, many == one ? "" : "  DIFFERENT");
  return many == one ? 0 : 1;
}
