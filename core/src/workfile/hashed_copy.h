#pragma once
// Copying an embedded file while its digest is taken. The digest is serial (one byte after
// the other), slower than reading and writing from the page cache: each piece is hashed on
// a thread of its own while it is written and the next one is read, so a copy costs about
// the hashing alone instead of the sum of all three. Not on the pool: a reopened work
// file's cloud is read in place meanwhile, and its load keeps every pool thread busy.

#include <cstdint>
#include <future>
#include <span>
#include <system_error>
#include <utility>
#include <vector>

#include "zelphar/result.h"
#include "zelphar/tpk_catalog.h"

namespace zelphar {

// read(buffer, got) fills up to buffer.size() bytes and sets got (0 at the end);
// write(bytes) takes them. The first failure of either ends the copy. `digest` is the
// FNV-1a digest of all bytes read, once the copy succeeds.
// The digest of `bytes` carried on from `state`, on a thread of its own (or, when none can
// be started, when it is asked for).
inline std::future<uint64_t> hash_aside(std::span<const uint8_t> bytes, uint64_t state) {
  const auto hash = [bytes, state] { return fnv1a64(bytes, state); };
  try {
    return std::async(std::launch::async, hash);
  } catch (const std::system_error&) {
    return std::async(std::launch::deferred, hash);
  }
}

template <class Read, class Write>
Status copy_hashed(std::vector<uint8_t>& piece, Read&& read, Write&& write, uint64_t& digest) {
  std::vector<uint8_t> other(piece.size());
  uint64_t hash = kFnvOffsetBasis;
  std::future<uint64_t> hashing;
  Status result;
  for (;;) {
    size_t got = 0;
    result = read(std::span<uint8_t>(piece), got);
    if (!result || got == 0) break;
    if (hashing.valid()) hash = hashing.get();  // the previous piece, in `other`, is hashed
    const std::span<const uint8_t> bytes(piece.data(), got);
    hashing = hash_aside(bytes, hash);
    result = write(bytes);
    if (!result) break;
    std::swap(piece, other);  // the next read goes into the buffer no thread reads
  }
  if (hashing.valid()) hash = hashing.get();
  if (result) digest = hash;
  return result;
}

}  // namespace zelphar
