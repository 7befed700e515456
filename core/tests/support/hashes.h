#pragma once
// Fingerprints of results, for tests that pin a large output without listing it.

#include <cstdint>
#include <vector>

namespace zelphar::test {

// FNV-1a over the marks: a change of any mark or of their order changes it.
uint64_t marks_hash(const std::vector<uint32_t>& marks);

}  // namespace zelphar::test
