#pragma once
// Order-keeping parallel loops on the oneTBB pool: results are the same as a
// one-thread run whatever the number of cores.

#include <tbb/blocked_range.h>
#include <tbb/parallel_for.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "zelphar/index_list.h"

namespace zelphar {

// Indices below n for which keep(i) is true, ascending. The range is split into fixed
// blocks (not the scheduler's split), each block collected on its own, then the blocks
// are joined in index order.
// `Out` is a std::vector of uint32_t or an IndexList (not zeroed before it is filled).
template <class Out = std::vector<uint32_t>, class Keep>
Out parallel_collect_indices(size_t n, const Keep& keep) {
  constexpr size_t kBlock = size_t{1} << 16;
  const size_t blocks = (n + kBlock - 1) / kBlock;
  std::vector<IndexList> parts(blocks);
  tbb::parallel_for(size_t{0}, blocks, [&](size_t b) {
    const size_t begin = b * kBlock;
    const size_t end = begin + kBlock < n ? begin + kBlock : n;
    // Every index is stored and the cursor moves past the kept ones: no branch on a
    // choice that is often a coin toss, and one exactly sized copy a block.
    thread_local IndexList scratch;
    scratch.resize(kBlock);
    size_t kept = 0;
    for (size_t i = begin; i < end; ++i) {
      scratch[kept] = static_cast<uint32_t>(i);
      kept += keep(i) ? 1 : 0;
    }
    parts[b].assign(scratch.begin(), scratch.begin() + static_cast<std::ptrdiff_t>(kept));
  });
  std::vector<size_t> start(blocks + 1, 0);
  for (size_t b = 0; b < blocks; ++b) start[b + 1] = start[b] + parts[b].size();
  Out out(start[blocks]);
  tbb::parallel_for(size_t{0}, blocks, [&](size_t b) {
    std::copy(parts[b].begin(), parts[b].end(), out.begin() + static_cast<std::ptrdiff_t>(start[b]));
    IndexList().swap(parts[b]);
  });
  return out;
}

// Ids 0..n-1 grouped by bucket[id], ascending within each bucket (a stable counting sort):
// `start` gets buckets + 1 offsets into `ids`. Fixed blocks count and place their own ids
// on the pool, so the result is the one-pass result; the per-block counts are kept to at
// most four entries per id, else one pass does it all.
// `Ids` is a std::vector of uint32_t or an IndexList (every slot is written).
template <class Ids>
void bucket_in_order(std::span<const uint32_t> bucket, size_t buckets, std::vector<uint32_t>& start,
                     Ids& ids) {
  constexpr size_t kMinBlock = size_t{1} << 16, kMaxBlocks = 16;
  const size_t n = bucket.size();
  const size_t blocks =
      std::min({(n + kMinBlock - 1) / kMinBlock, kMaxBlocks, buckets ? 4 * n / buckets : 0});
  start.assign(buckets + 1, 0);
  ids.resize(n);
  if (blocks < 2) {
    for (size_t i = 0; i < n; ++i) ++start[bucket[i] + 1];
    for (size_t b = 0; b < buckets; ++b) start[b + 1] += start[b];
    std::vector<uint32_t> next(start.begin(), start.end() - 1);
    for (size_t i = 0; i < n; ++i) ids[next[bucket[i]]++] = static_cast<uint32_t>(i);
    return;
  }
  const size_t block = (n + blocks - 1) / blocks;
  std::vector<uint32_t> at(blocks * buckets, 0);  // per block and bucket: count, then next slot
  tbb::parallel_for(size_t{0}, blocks, [&](size_t k) {
    uint32_t* c = at.data() + k * buckets;
    for (size_t i = k * block; i < std::min(n, (k + 1) * block); ++i) ++c[bucket[i]];
  });
  uint32_t total = 0;
  for (size_t b = 0; b < buckets; ++b) {
    start[b] = total;
    for (size_t k = 0; k < blocks; ++k) {
      const uint32_t c = at[k * buckets + b];
      at[k * buckets + b] = total;
      total += c;
    }
  }
  start[buckets] = total;
  tbb::parallel_for(size_t{0}, blocks, [&](size_t k) {
    uint32_t* next = at.data() + k * buckets;
    for (size_t i = k * block; i < std::min(n, (k + 1) * block); ++i)
      ids[next[bucket[i]]++] = static_cast<uint32_t>(i);
  });
}

// f(i) for every i below n on the pool; for loops whose iterations write only their own slots.
template <class F>
void parallel_for_each_index(size_t n, F&& f) {
  tbb::parallel_for(tbb::blocked_range<size_t>(0, n), [&](const tbb::blocked_range<size_t>& r) {
    for (size_t i = r.begin(); i != r.end(); ++i) f(i);
  });
}

}  // namespace zelphar
