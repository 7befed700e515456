#pragma once
// Integer plan cells for the TIN's proximity questions: grid cells and millimetre keys,
// a hash map of cells to lists and a flat map of keys to vertex indices.

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <optional>
#include <unordered_map>
#include <utility>
#include <vector>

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

template <class V>
using CellMap = std::unordered_map<CellKey, V, CellKeyHash>;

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

}  // namespace zelphar::plan_keys
