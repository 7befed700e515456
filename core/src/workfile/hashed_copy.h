#pragma once
// Copying an embedded file while its digest is taken. The digest is serial (one byte after
// the other), slower than reading and writing from the page cache: each piece is hashed on
// the thread pool while it is written and the next one is read, so a copy costs about the
// hashing alone instead of the sum of all three.

#include <tbb/task_group.h>

#include <cstdint>
#include <span>
#include <utility>
#include <vector>

#include "zelphar/result.h"
#include "zelphar/tpk_catalog.h"

namespace zelphar {

// read(buffer, got) fills up to buffer.size() bytes and sets got (0 at the end);
// write(bytes) takes them. The first failure of either ends the copy. `digest` is the
// FNV-1a digest of all bytes read, once the copy succeeds.
template <class Read, class Write>
Status copy_hashed(std::vector<uint8_t>& piece, Read&& read, Write&& write, uint64_t& digest) {
  std::vector<uint8_t> other(piece.size());
  uint64_t hash = kFnvOffsetBasis;
  tbb::task_group hashing;
  Status result;
  for (;;) {
    size_t got = 0;
    result = read(std::span<uint8_t>(piece), got);
    if (!result || got == 0) break;
    hashing.wait();  // the previous piece, in `other`, is hashed
    const std::span<const uint8_t> bytes(piece.data(), got);
    hashing.run([&hash, bytes] { hash = fnv1a64(bytes, hash); });
    result = write(bytes);
    if (!result) break;
    std::swap(piece, other);  // the next read goes into the buffer no task reads
  }
  hashing.wait();
  if (result) digest = hash;
  return result;
}

}  // namespace zelphar
