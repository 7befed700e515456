#pragma once
// The first step of the TIN's constrained path: vertices on the same millimetre become one
// (the first one's place and source, the mean of their heights), and the keys of the
// merged vertices stay at hand for the vertices the triangulation makes at crossings.

#include <cstdint>
#include <optional>
#include <vector>

#include "surfaces/plan_keys.h"
#include "zelphar/result.h"
#include "zelphar/tin_build.h"

namespace zelphar {

// Millimetre keys to vertex indices: the keys of the merged vertices in one sorted list,
// the few entered later in a map beside it. A key keeps the first vertex entered for it.
class MillimetreKeys {
 public:
  struct Entry {
    plan_keys::CellKey key;
    uint32_t vertex = 0;
  };
  MillimetreKeys() = default;
  explicit MillimetreKeys(std::vector<Entry> sorted) : sorted_(std::move(sorted)) {}

  std::optional<uint32_t> find(const plan_keys::CellKey& k) const;
  void try_emplace(const plan_keys::CellKey& k, uint32_t vertex);

 private:
  std::vector<Entry> sorted_;
  plan_keys::KeyIndexMap later_{16};
};

struct MergedVertices {
  TinWorkLists lists;
  std::vector<uint32_t> remap;  // input index to merged index
  MillimetreKeys keys;
};

// Merged vertices in the order of their first input vertex. A non-finite plan coordinate
// or height gives kBreaklineTriangulationFailedText.
Result<MergedVertices> merge_at_millimetre(const TinWorkLists& in);

}  // namespace zelphar
