#pragma once
// Integer plan cells for the TIN's proximity questions: grid cells and millimetre keys,
// a flat map of keys to vertex indices, and indices bucketed by cell.

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <optional>
#include <span>
#include <utility>
#include <vector>

#include "base/parallel.h"

namespace zelphar::plan_keys {

inline int64_t saturating_i64(double v) {
  if (std::isnan(v)) return 0;
  if (v >= 9.2e18) return std::numeric_limits<int64_t>::max();
  if (v <= -9.2e18) return std::numeric_limits<int64_t>::min();
  return static_cast<int64_t>(v);
}

struct CellKey {
  int64_t x = 0, y = 0;
  friend bool operator==(const CellKey&, const CellKey&) = default;
};

struct CellKeyHash {
  size_t operator()(const CellKey& k) const {
    uint64_t h = static_cast<uint64_t>(k.x) * 0x9E3779B97F4A7C15ull;
    h ^= static_cast<uint64_t>(k.y) + 0x7F4A7C159E3779B9ull + (h << 6) + (h >> 2);
    return static_cast<size_t>(h ^ (h >> 29));
  }
};

// Millimetre key to vertex index for millions of vertices: open addressing in one flat
// array (a node per entry would cost an allocation and a cache miss each).
class KeyIndexMap {
 public:
  explicit KeyIndexMap(size_t expected) {
    size_t cap = 16;
    while (cap < expected * 2) cap *= 2;
    slots_.resize(cap);
    mask_ = cap - 1;
  }

  // The index stored under k, or `value` after storing it when k is new.
  std::pair<uint32_t, bool> try_emplace(const CellKey& k, uint32_t value) {
    if (2 * (size_ + 1) > slots_.size()) grow();
    Slot& s = find_slot(k);
    if (s.used) return {s.value, false};
    s = Slot{k, value, true};
    ++size_;
    return {value, true};
  }

  std::optional<uint32_t> find(const CellKey& k) const {
    const Slot& s = const_cast<KeyIndexMap*>(this)->find_slot(k);
    if (!s.used) return std::nullopt;
    return s.value;
  }

 private:
  struct Slot {
    CellKey key;
    uint32_t value = 0;
    bool used = false;
  };

  Slot& find_slot(const CellKey& k) {
    for (size_t i = CellKeyHash{}(k)&mask_;; i = (i + 1) & mask_) {
      Slot& s = slots_[i];
      if (!s.used || s.key == k) return s;
    }
  }

  void grow() {
    std::vector<Slot> old = std::move(slots_);
    slots_.assign(old.size() * 2, Slot{});
    mask_ = slots_.size() - 1;
    for (const Slot& s : old)
      if (s.used) find_slot(s.key) = s;
  }

  std::vector<Slot> slots_;
  size_t mask_ = 0;
  size_t size_ = 0;
};

inline CellKey grid_cell(double x, double y, double grid) {
  return {saturating_i64(std::floor(x / grid)), saturating_i64(std::floor(y / grid))};
}

// Halves away from zero.
inline CellKey millimetre_key(double x, double y) {
  return {saturating_i64(std::round(x * 1000.0)), saturating_i64(std::round(y * 1000.0))};
}

// The cell moved by d along one axis, or none past the end of the integer range.
inline std::optional<int64_t> step(int64_t v, int d) {
  if (d > 0 && v == std::numeric_limits<int64_t>::max()) return std::nullopt;
  if (d < 0 && v == std::numeric_limits<int64_t>::min()) return std::nullopt;
  return v + d;
}

// Calls f(key) for the 3 x 3 cells around k, x offset outer, y offset inner, until f says stop.
template <class F>
void for_neighbour_cells(const CellKey& k, F&& f) {
  for (int dx = -1; dx <= 1; ++dx) {
    const auto x = step(k.x, dx);
    if (!x) continue;
    for (int dy = -1; dy <= 1; ++dy) {
      const auto y = step(k.y, dy);
      if (!y) continue;
      if (!f(CellKey{*x, *y})) return;
    }
  }
}

// Indices grouped by their integer cell, ascending within each cell, for lookups from many
// threads: a flat map from cell to bucket and one list of all indices.
class CellBuckets {
 public:
  // cells[i] is the cell of index i.
  explicit CellBuckets(const std::vector<CellKey>& cells) : bucket_of_(cells.size()) {
    std::vector<uint32_t> bucket(cells.size());
    for (size_t i = 0; i < cells.size(); ++i) {
      const auto [b, fresh] = bucket_of_.try_emplace(cells[i], static_cast<uint32_t>(distinct_.size()));
      if (fresh) distinct_.push_back(cells[i]);
      bucket[i] = b;
    }
    bucket_in_order(bucket, distinct_.size(), start_, ids_);
  }

  std::span<const uint32_t> find(const CellKey& k) const {
    const auto b = bucket_of_.find(k);
    if (!b) return {};
    return std::span<const uint32_t>(ids_).subspan(start_[*b], start_[*b + 1] - start_[*b]);
  }

  // Each cell that holds an index, once.
  const std::vector<CellKey>& cells() const { return distinct_; }

 private:
  KeyIndexMap bucket_of_;
  std::vector<CellKey> distinct_;
  std::vector<uint32_t> start_, ids_;
};

}  // namespace zelphar::plan_keys
