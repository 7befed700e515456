// The marked and whole forms of a class edit: what a step that changes a large share of the
// cloud keeps instead of an index and a class for every changed point.

#include "base/edit_forms.h"

#include <algorithm>
#include <bit>
#include <cstdint>
#include <utility>

#include "base/parallel.h"

namespace zelphar {
namespace {

constexpr size_t kBlockWords = 1024;  // 65536 points a block
constexpr size_t kBlockPoints = kBlockWords * 64;

// Calls f(point, rank) for every set bit, rank counting the set bits before it, on all
// cores: each block starts at the rank its predecessors' counts give it.
template <class F>
void for_each_marked(std::span<const uint64_t> bits, const F& f) {
  const size_t blocks = (bits.size() + kBlockWords - 1) / kBlockWords;
  std::vector<uint64_t> start(blocks + 1, 0);
  tbb::parallel_for(size_t{0}, blocks, [&](size_t b) {
    const size_t end = std::min(bits.size(), (b + 1) * kBlockWords);
    uint64_t count = 0;
    for (size_t w = b * kBlockWords; w < end; ++w) count += static_cast<uint64_t>(std::popcount(bits[w]));
    start[b + 1] = count;
  });
  for (size_t b = 0; b < blocks; ++b) start[b + 1] += start[b];
  tbb::parallel_for(size_t{0}, blocks, [&](size_t b) {
    const size_t end = std::min(bits.size(), (b + 1) * kBlockWords);
    uint64_t rank = start[b];
    for (size_t w = b * kBlockWords; w < end; ++w) {
      for (uint64_t word = bits[w]; word; word &= word - 1)
        f(w * 64 + static_cast<size_t>(std::countr_zero(word)), rank++);
    }
  });
}

// Every point's class before a listed edit, from the classes after it.
ByteList classes_before(const ClassEdit& e, std::span<const uint8_t> after) {
  ByteList before(after.begin(), after.end());
  const size_t n = e.indices.size();
  tbb::parallel_for(size_t{0}, (n + kBlockPoints - 1) / kBlockPoints, [&](size_t b) {
    const size_t end = std::min(n, (b + 1) * kBlockPoints);
    for (size_t k = b * kBlockPoints; k < end; ++k) before[e.indices[k]] = e.previous_classes[k];
  });
  return before;
}

// A listed edit changes each point it lists once, so the changed points are exactly where
// the classes before and after differ.
std::vector<uint64_t> changed_bits(std::span<const uint8_t> before, std::span<const uint8_t> after) {
  std::vector<uint64_t> bits(marked_words(after.size()), 0);
  tbb::parallel_for(size_t{0}, (bits.size() + kBlockWords - 1) / kBlockWords, [&](size_t b) {
    const size_t end = std::min(bits.size(), (b + 1) * kBlockWords);
    for (size_t w = b * kBlockWords; w < end; ++w) {
      const size_t first = w * 64, last = std::min(after.size(), first + 64);
      uint64_t word = 0;
      for (size_t i = first; i < last; ++i)
        word |= static_cast<uint64_t>(before[i] != after[i]) << (i - first);
      bits[w] = word;
    }
  });
  return bits;
}

// The points whose classes differ on the two sides are the ones the step changed.
uint64_t exchange_whole(ClassEdit& e, std::span<uint8_t> classes) {
  const size_t n = std::min(e.previous_classes.size(), classes.size());
  std::vector<uint64_t> changed((n + kBlockPoints - 1) / kBlockPoints, 0);
  tbb::parallel_for(size_t{0}, changed.size(), [&](size_t b) {
    const size_t end = std::min(n, (b + 1) * kBlockPoints);
    uint64_t count = 0;
    for (size_t i = b * kBlockPoints; i < end; ++i) {
      count += classes[i] != e.previous_classes[i];
      std::swap(classes[i], e.previous_classes[i]);
    }
    changed[b] = count;
  });
  uint64_t total = 0;
  for (uint64_t c : changed) total += c;
  return total;
}

// Set bits of the points below n.
uint64_t marked_below(std::span<const uint64_t> bits, size_t n) {
  uint64_t count = 0;
  for (size_t w = 0; w < bits.size() && w * 64 < n; ++w) {
    const size_t left = n - w * 64;
    const uint64_t word = left >= 64 ? bits[w] : bits[w] & ((uint64_t{1} << left) - 1);
    count += static_cast<uint64_t>(std::popcount(word));
  }
  return count;
}

}  // namespace

ClassEditForm smallest_form(uint64_t changed, uint64_t points) {
  const uint64_t listed = changed * (sizeof(uint32_t) + 1);
  const uint64_t marked = marked_words(points) * sizeof(uint64_t) + changed;
  if (listed <= marked && listed <= points) return ClassEditForm::Listed;
  return points <= marked ? ClassEditForm::Whole : ClassEditForm::Marked;
}

size_t marked_words(size_t points) {
  return (points + 63) / 64;
}

uint64_t changed_points(const ClassEdit& edit) {
  return edit.form == ClassEditForm::Listed ? edit.indices.size() : edit.marked_points;
}

uint64_t class_edit_bytes(const ClassEdit& edit) {
  return edit.indices.capacity() * sizeof(uint32_t) + edit.previous_classes.capacity() +
         edit.marked.capacity() * sizeof(uint64_t);
}

void compact_class_edit(ClassEdit& edit, std::span<const uint8_t> classes) {
  if (edit.form != ClassEditForm::Listed) return;
  const uint64_t k = edit.indices.size(), n = classes.size();
  const ClassEditForm form = smallest_form(k, n);
  if (form == ClassEditForm::Listed) return;
  // An edit made on these classes names none beyond them; one that does stays listed.
  if (std::any_of(edit.indices.begin(), edit.indices.end(), [n](uint32_t i) { return i >= n; })) return;
  ByteList before = classes_before(edit, classes);
  edit.indices = IndexList{};
  edit.previous_classes = ByteList{};
  edit.marked_points = k;
  if (form == ClassEditForm::Whole) {
    edit.form = ClassEditForm::Whole;
    edit.previous_classes = std::move(before);
    return;
  }
  edit.form = ClassEditForm::Marked;
  edit.marked = changed_bits(before, classes);
  edit.previous_classes.resize(k);
  for_each_marked(edit.marked, [&](size_t i, uint64_t rank) { edit.previous_classes[rank] = before[i]; });
}

uint64_t write_compact_edit(ClassEdit& edit, std::span<uint8_t> classes, bool undo) {
  if (edit.form == ClassEditForm::Whole) return exchange_whole(edit, classes);
  const size_t n = classes.size();
  for_each_marked(edit.marked, [&](size_t i, uint64_t rank) {
    if (i >= n) return;
    classes[i] = undo ? edit.previous_classes[rank] : edit.new_class;
  });
  return n >= edit.marked.size() * 64 ? edit.marked_points : marked_below(edit.marked, n);
}

}  // namespace zelphar
