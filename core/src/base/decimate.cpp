#include "zelphar/decimate.h"

#include <algorithm>

#include "base/parallel.h"

namespace zelphar {

namespace {

constexpr uint64_t kMaxIndexCount = 4'294'967'295ULL;
constexpr uint64_t kSampleBlock = uint64_t{1} << 16;

uint64_t splitmix64(uint64_t state) {
  uint64_t h = state + 0x9E3779B97F4A7C15ULL;
  h ^= h >> 30;
  h *= 0xBF58476D1CE4E5B9ULL;
  h ^= h >> 27;
  h *= 0x94D049BB133111EBULL;
  h ^= h >> 31;
  return h;
}

__extension__ typedef unsigned __int128 Wide;

// a % d by multiplication (Lemire's direct remainder with 128 fractional bits), exact for
// every 64-bit a and every divisor below 2^32; a division costs several times more.
struct FastModulo {
  explicit FastModulo(uint64_t d) : d(d), inverse(~Wide{0} / d + 1) {}
  uint64_t operator()(uint64_t a) const {
    const Wide low = inverse * a;
    const Wide t = (static_cast<Wide>(static_cast<uint64_t>(low)) * d) >> 64;
    return static_cast<uint64_t>(((low >> 64) * d + t) >> 64);
  }
  uint64_t d;
  Wide inverse;
};

}  // namespace

std::vector<uint32_t> sample_indices(uint64_t count, uint64_t n) {
  const uint64_t m = std::min(count, kMaxIndexCount);
  if (n >= m) {
    std::vector<uint32_t> out(static_cast<size_t>(m));
    tbb::parallel_for(tbb::blocked_range<size_t>(0, out.size(), size_t{1} << 16),
                      [&](const tbb::blocked_range<size_t>& r) {
                        for (size_t j = r.begin(); j != r.end(); ++j) out[j] = static_cast<uint32_t>(j);
                      });
    return out;
  }
  if (n == 0) return {};
  // Each index is kept or not on its own hash: fixed blocks count their kept indices, then
  // write them at their offsets, which gives the one-pass list on any number of threads.
  const FastModulo mod(m);
  auto keep = [mod, n](uint64_t j) { return mod(splitmix64(j)) < n; };
  const size_t blocks = static_cast<size_t>((m + kSampleBlock - 1) / kSampleBlock);
  std::vector<size_t> start(blocks + 1, 0);
  tbb::parallel_for(size_t{0}, blocks, [&](size_t b) {
    size_t c = 0;
    const uint64_t end = std::min(m, (b + 1) * kSampleBlock);
    for (uint64_t j = b * kSampleBlock; j < end; ++j) c += keep(j);
    start[b + 1] = c;
  });
  for (size_t b = 0; b < blocks; ++b) start[b + 1] += start[b];
  // Written without a data-dependent branch (a quarter-random one costs more than the
  // hash): every index is stored and the cursor moves on only past the kept ones; a block
  // stops at its last kept index, as the next store would land in the next block.
  std::vector<uint32_t> out(start[blocks]);
  tbb::parallel_for(size_t{0}, blocks, [&](size_t b) {
    uint32_t* at = out.data() + start[b];
    uint32_t* const last = out.data() + start[b + 1];
    const uint64_t end = std::min(m, (b + 1) * kSampleBlock);
    for (uint64_t j = b * kSampleBlock; j < end && at != last; ++j) {
      *at = static_cast<uint32_t>(j);
      at += keep(j);
    }
  });
  return out;
}

SampledIndices region_indices_sampled(std::span<const Vec3f> positions, const Region& local_region,
                                      uint64_t max, const PointBlocks* blocks) {
  const size_t n = static_cast<size_t>(std::min<uint64_t>(positions.size(), kMaxIndexCount));
  std::vector<uint32_t> list = points_in_region(positions.first(n), local_region, blocks);
  if (list.size() <= max) return {std::move(list), false};
  std::vector<uint32_t> s = sample_indices(list.size(), max);
  for (uint32_t& i : s) i = list[i];
  return {std::move(s), true};
}

}  // namespace zelphar
