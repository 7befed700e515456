/*
 * Feeds each id to the hash as four bytes, lowest first, so the value does not depend on the
 * machine's byte order.
 */
#include "support/hashes.h"

namespace zelphar::test {

uint64_t marks_hash(const std::vector<uint32_t>& marks) {
  uint64_t h = 14695981039346656037ULL;
  for (uint32_t id : marks) {
    for (int b = 0; b < 4; ++b) h = (h ^ ((id >> (8 * b)) & 0xff)) * 1099511628211ULL;
  }
  return h;
}

}  // namespace zelphar::test
