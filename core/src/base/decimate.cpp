#include "zelphar/decimate.h"

#include <algorithm>

#include "base/parallel.h"

namespace zelphar {

namespace {

constexpr uint64_t kMaxIndexCount = 4'294'967'295ULL;

uint64_t splitmix64(uint64_t state) {
  uint64_t h = state + 0x9E3779B97F4A7C15ULL;
  h ^= h >> 30;
  h *= 0xBF58476D1CE4E5B9ULL;
  h ^= h >> 27;
  h *= 0x94D049BB133111EBULL;
  h ^= h >> 31;
  return h;
}

}  // namespace

std::vector<uint32_t> sample_indices(uint64_t count, uint64_t n) {
  const uint64_t m = std::min(count, kMaxIndexCount);
  std::vector<uint32_t> out;
  if (n >= m) {
    out.resize(static_cast<size_t>(m));
    for (uint64_t j = 0; j < m; ++j) out[j] = static_cast<uint32_t>(j);
    return out;
  }
  if (n == 0) return out;
  out.reserve(static_cast<size_t>(n));
  for (uint64_t j = 0; j < m; ++j) {
    if (splitmix64(j) % m < n) out.push_back(static_cast<uint32_t>(j));
  }
  return out;
}

SampledIndices region_indices_sampled(std::span<const Vec3f> positions, const Region& local_region,
                                      uint64_t max) {
  const size_t n = static_cast<size_t>(std::min<uint64_t>(positions.size(), kMaxIndexCount));
  std::vector<uint32_t> list = parallel_collect_indices(n, [&](size_t j) {
    const Vec3f& p = positions[j];
    return region_matches_point(local_region, p.x, p.y, p.z);
  });
  if (list.size() <= max) return {std::move(list), false};
  std::vector<uint32_t> s = sample_indices(list.size(), max);
  for (uint32_t& i : s) i = list[i];
  return {std::move(s), true};
}

}  // namespace zelphar
