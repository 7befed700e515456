#pragma once
// Undo and redo of the marked and whole forms of a class edit (zelphar/edit.h).

#include <atomic>
#include <cstdint>
#include <span>

#include "zelphar/edit.h"

namespace zelphar {

uint64_t write_compact_edit(ClassEdit& edit, std::span<uint8_t> classes, bool undo);

// The form that keeps `changed` points of a cloud of `points` in the fewest bytes.
ClassEditForm smallest_form(uint64_t changed, uint64_t points);
size_t marked_words(size_t points);

// Sets the bits of ascending points a word at a time. Runs of points from blocks of
// indices worked side by side meet only in a word at their ends, which is or-ed in.
struct AscendingBits {
  std::span<uint64_t> bits;
  size_t word = SIZE_MAX;
  uint64_t pending = 0;

  void add(size_t point) {
    const size_t w = point >> 6;
    if (w != word) {
      flush();
      word = w;
      pending = 0;
    }
    pending |= uint64_t{1} << (point & 63);
  }
  void flush() {
    if (word != SIZE_MAX) std::atomic_ref<uint64_t>(bits[word]).fetch_or(pending, std::memory_order_relaxed);
  }
};

}  // namespace zelphar
