/*
 * Changes the class codes of listed points while recording what they were, and keeps those records
 * in a history that can be stepped back and forward. A change runs in one ordered pass when the
 * list is short or not strictly ascending, and otherwise in parallel blocks that count first and
 * write second. The history's position is the number of records now applied: undo writes the
 * record just below it, redo the one at it, and a new change drops the records from it upward. The
 * class array and the history are changed in place, so both must belong to the same cloud.
 */
#include "zelphar/edit.h"

#include <algorithm>
#include <array>

#include "base/edit_forms.h"
#include "base/parallel.h"

namespace zelphar {
namespace {

constexpr size_t kEditBlock = size_t{1} << 16;

using CodeFlags = std::array<uint8_t, 256>;

void add_codes(std::bitset<256>* codes, const CodeFlags& seen) {
  if (!codes) return;
  for (size_t c = 0; c < seen.size(); ++c)
    if (seen[c]) codes->set(c);
}

// One pass in the order given; a point seen again already has the new class.
ClassEdit change_in_order(std::span<uint8_t> classes, std::span<const uint32_t> indices, uint8_t new_class,
                          CodeFlags& seen) {
  // Counted before anything is written, so a repeated index counts each time: {5, 5} may count 2
  // although the loop below records point 5 once. The count is therefore an upper bound, good
  // enough for reserving.
  size_t changing = 0;
  for (uint32_t i : indices) changing += i < classes.size() && classes[i] != new_class;
  ClassEdit e;
  e.new_class = new_class;
  e.indices.reserve(changing);
  e.previous_classes.reserve(changing);
  for (uint32_t i : indices) {
    if (i >= classes.size() || classes[i] == new_class) continue;
    e.indices.push_back(i);
    e.previous_classes.push_back(classes[i]);
    seen[classes[i]] = 1;
    classes[i] = new_class;
  }
  if (e.indices.size() != changing) {  // repeated indices
    e.indices.shrink_to_fit();
    e.previous_classes.shrink_to_fit();
  }
  return e;
}

// `compact`: a large ascending edit whose smallest form is the marked one is written in
// it at once, the listed form never made.
ClassEdit change_classes_as(std::span<uint8_t> classes, std::span<const uint32_t> indices, uint8_t new_class,
                            std::bitset<256>* codes, bool compact) {
  // Set even when no point changes. Codes are only ever added here, so bits the caller already had
  // stay set.
  if (codes) codes->set(new_class);
  CodeFlags seen{};
  // Rounded up: 65,536 indices make one block and 65,537 make two. An empty list makes none and
  // takes the ordered path, giving an empty edit.
  const size_t blocks = (indices.size() + kEditBlock - 1) / kEditBlock;
  if (blocks < 2) {
    ClassEdit e = change_in_order(classes, indices, new_class, seen);
    add_codes(codes, seen);
    return e;
  }
  // Fixed blocks count their changing points, which also tells whether the indices
  // strictly ascend (no point twice, so blocks never meet); then each writes its share.
  std::vector<size_t> start(blocks + 1, 0);
  // One byte per block, not vector<bool>, whose neighbouring elements share a word and could not
  // be written by different threads.
  std::vector<uint8_t> ascending(blocks, 1);
  tbb::parallel_for(size_t{0}, blocks, [&](size_t b) {
    const size_t begin = b * kEditBlock, end = std::min(indices.size(), begin + kEditBlock);
    size_t count = 0;
    // Each block compares its first index with the last one of the block before, and the loop
    // skips its own last pair, so every neighbouring pair is checked exactly once.
    bool up = begin == 0 || indices[begin - 1] < indices[begin];
    for (size_t k = begin; k < end; ++k) {
      const uint32_t i = indices[k];
      up = up && (k + 1 == end || i < indices[k + 1]);
      count += i < classes.size() && classes[i] != new_class;
    }
    start[b + 1] = count;
    ascending[b] = up;
  });
  // A repeated or descending index could put one point in two blocks, which would then race on its
  // class. Nothing has been written yet, so the ordered pass can still start from the untouched
  // classes.
  if (std::find(ascending.begin(), ascending.end(), 0) != ascending.end()) {
    ClassEdit e = change_in_order(classes, indices, new_class, seen);
    add_codes(codes, seen);
    return e;
  }
  // Running sums turn the counts into offsets: 3, 0 and 2 give starts 0, 3, 3 and a total of 5.
  // The fill must apply the same test as the count, or a block would write outside its share.
  for (size_t b = 0; b < blocks; ++b) start[b + 1] += start[b];
  ClassEdit e;
  e.new_class = new_class;
  const bool mark = compact && smallest_form(start[blocks], classes.size()) == ClassEditForm::Marked;
  if (mark) {
    e.form = ClassEditForm::Marked;
    e.marked_points = start[blocks];
    e.marked.assign(marked_words(classes.size()), 0);
  } else {
    e.indices.resize(start[blocks]);
  }
  // In either form the old classes lie in ascending point order, since the indices were found to
  // ascend.
  e.previous_classes.resize(start[blocks]);
  std::vector<CodeFlags> block_seen(codes ? blocks : 0, CodeFlags{});
  tbb::parallel_for(size_t{0}, blocks, [&](size_t b) {
    const size_t begin = b * kEditBlock, end = std::min(indices.size(), begin + kEditBlock);
    uint32_t* out_index = mark ? nullptr : e.indices.data() + start[b];
    uint8_t* out_class = e.previous_classes.data() + start[b];
    AscendingBits bits{e.marked};
    CodeFlags local{};
    for (size_t k = begin; k < end; ++k) {
      const uint32_t i = indices[k];
      if (i >= classes.size() || classes[i] == new_class) continue;
      if (mark) {
        bits.add(i);
      } else {
        *out_index++ = i;
      }
      *out_class++ = classes[i];
      // The old class must be noted before the next line overwrites it.
      local[classes[i]] = 1;
      classes[i] = new_class;
    }
    if (mark) bits.flush();
    // Flags are gathered per block and merged after the loop, so threads never write the same set.
    if (codes) block_seen[b] = local;
  });
  for (const CodeFlags& f : block_seen)
    for (size_t c = 0; c < f.size(); ++c) seen[c] |= f[c];
  add_codes(codes, seen);
  return e;
}

}  // namespace

ClassEdit change_classes(std::span<uint8_t> classes, std::span<const uint32_t> indices, uint8_t new_class,
                         std::bitset<256>* codes) {
  return change_classes_as(classes, indices, new_class, codes, false);
}

ClassEdit change_classes_compact(std::span<uint8_t> classes, std::span<const uint32_t> indices,
                                 uint8_t new_class, std::bitset<256>* codes) {
  ClassEdit e = change_classes_as(classes, indices, new_class, codes, true);
  compact_class_edit(e, classes);
  return e;
}

// Needs only the old classes and the new one, so the indices are not looked at.
std::bitset<256> class_edit_codes(const ClassEdit& edit) {
  const std::span<const uint8_t> before(edit.previous_classes);
  const size_t blocks = (before.size() + kEditBlock - 1) / kEditBlock;
  std::vector<CodeFlags> block_seen(blocks, CodeFlags{});
  tbb::parallel_for(size_t{0}, blocks, [&](size_t b) {
    const size_t end = std::min(before.size(), (b + 1) * kEditBlock);
    for (size_t k = b * kEditBlock; k < end; ++k) block_seen[b][before[k]] = 1;
  });
  std::bitset<256> codes;
  codes.set(edit.new_class);
  for (const CodeFlags& f : block_seen) add_codes(&codes, f);
  return codes;
}

// An edit never lists a point twice (change_classes drops repeats), so its entries can be
// written on all cores in any order.
uint64_t write_class_edit(ClassEdit& edit, std::span<uint8_t> classes, bool undo) {
  if (edit.form != ClassEditForm::Listed) return write_compact_edit(edit, classes, undo);
  // Undo needs an old class for each index, so it stops at the shorter list; redo writes one class
  // everywhere and needs only the indices.
  const size_t n = undo ? std::min(edit.indices.size(), edit.previous_classes.size()) : edit.indices.size();
  const size_t blocks = (n + kEditBlock - 1) / kEditBlock;
  std::vector<uint64_t> written(blocks, 0);
  tbb::parallel_for(size_t{0}, blocks, [&](size_t b) {
    const size_t begin = b * kEditBlock, end = std::min(n, begin + kEditBlock);
    uint64_t w = 0;
    for (size_t k = begin; k < end; ++k) {
      const uint32_t i = edit.indices[k];
      // Points beyond the end of the array are skipped and left out of the returned count.
      if (i >= classes.size()) continue;
      classes[i] = undo ? edit.previous_classes[k] : edit.new_class;
      ++w;
    }
    written[b] = w;
  });
  uint64_t total = 0;
  for (uint64_t w : written) total += w;
  return total;
}

uint64_t set_classes_with_undo(ClassEditHistory& history, std::span<uint8_t> classes,
                               std::span<const uint32_t> indices, uint8_t new_class) {
  ClassEdit record = change_classes_compact(classes, indices, new_class);
  const uint64_t changed = changed_points(record);
  // A change that alters nothing leaves the history as it was, so undone records can still be
  // redone.
  if (changed == 0) return 0;
  // With 5 records and position 3, records 3 and 4 are dropped and the new one becomes record 3,
  // leaving position 4.
  history.records.resize(static_cast<size_t>(std::min<uint64_t>(history.position, history.records.size())));
  history.records.push_back(std::move(record));
  // Dropping the oldest record shifts the others down, which is why the position is taken from the
  // size afterwards.
  if (history.records.size() > kMaxClassEdits) history.records.erase(history.records.begin());
  history.position = history.records.size();
  ++history.generation;
  return changed;
}

UndoOutcome undo_class_edit(ClassEditHistory& history, std::span<uint8_t> classes) {
  if (history.position == 0 || history.records.empty()) return {};
  // The position is first held to the number of records, then lowered, so that it names the record
  // to undo: from 4 it becomes 3, and record 3 is written back.
  history.position = std::min<uint64_t>(history.position, history.records.size()) - 1;
  ++history.generation;
  return {true, write_class_edit(history.records[static_cast<size_t>(history.position)], classes, true)};
}

std::optional<uint64_t> redo_class_edit(ClassEditHistory& history, std::span<uint8_t> classes) {
  if (history.position >= history.records.size()) return std::nullopt;
  const uint64_t written =
      write_class_edit(history.records[static_cast<size_t>(history.position)], classes, false);
  // Moved on only after the write, because the record to redo is the one at the old position.
  ++history.position;
  ++history.generation;
  return written;
}

}  // namespace zelphar
