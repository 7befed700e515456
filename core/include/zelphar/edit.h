#pragma once
// Undoable class edits: the history keeps only the points that really changed, each step
// in the smallest of three forms.

#include <bitset>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "zelphar/index_list.h"

namespace zelphar {

// Listed: each changed point's index and class before (5 bytes a point, the form a few
// changes take). Marked: a bit a point of the cloud, set where the class changed, and the
// classes before in point order (1/8 byte a point plus 1 a change). Whole: every point's
// class on the other side of the step, exchanged with the cloud's at undo and redo
// (1 byte a point, the form of a step that changes nearly everything).
enum class ClassEditForm : uint8_t { Listed, Marked, Whole };

struct ClassEdit {
  IndexList indices;          // Listed: points whose class changed, in the order given
  ByteList previous_classes;  // Listed, Marked: their classes before; Whole: see above
  uint8_t new_class = 0;
  ClassEditForm form = ClassEditForm::Listed;
  uint64_t marked_points = 0;    // Marked, Whole: points whose class changed
  std::vector<uint64_t> marked;  // Marked: the changed points' bits
};

// Points whose class the edit changed.
uint64_t changed_points(const ClassEdit& edit);
// What the edit holds, in bytes (its lists' capacities).
uint64_t class_edit_bytes(const ClassEdit& edit);
// Turns a listed edit just made on `classes` (the classes after it) into its smallest form.
void compact_class_edit(ClassEdit& edit, std::span<const uint8_t> classes);

inline constexpr size_t kMaxClassEdits = 50;

struct ClassEditHistory {
  std::vector<ClassEdit> records;  // oldest first
  uint64_t position = 0;           // records applied; later ones can be redone
  uint64_t generation = 0;         // +1 on every edit, undo and redo

  bool can_undo() const { return position > 0; }
  bool can_redo() const { return position < records.size(); }
};

// Sets the class of the listed points and returns the edit of those that changed, exactly
// sized, a repeated index once; `codes` (when given) gets every class the edit mentions.
// Ascending indices are worked on all cores.
ClassEdit change_classes(std::span<uint8_t> classes, std::span<const uint32_t> indices, uint8_t new_class,
                         std::bitset<256>* codes = nullptr);
// The same, the edit in its smallest form (for the undo history).
ClassEdit change_classes_compact(std::span<uint8_t> classes, std::span<const uint32_t> indices,
                                 uint8_t new_class, std::bitset<256>* codes = nullptr);
// Every class an edit mentions: its new class and the classes before.
std::bitset<256> class_edit_codes(const ClassEdit& edit);
// Writes an edit's classes before (undo) or its new class (redo); returns the points written.
// A whole edit changes too: it then holds the side the classes left.
uint64_t write_class_edit(ClassEdit& edit, std::span<uint8_t> classes, bool undo);

// Sets the class of the listed points, recording the edit in its smallest form; returns
// how many changed (0 records nothing).
uint64_t set_classes_with_undo(ClassEditHistory& history, std::span<uint8_t> classes,
                               std::span<const uint32_t> indices, uint8_t new_class);

struct UndoOutcome {
  bool undone = false;
  uint64_t restored = 0;
};

UndoOutcome undo_class_edit(ClassEditHistory& history, std::span<uint8_t> classes);

// Re-applies the record at `position`; none when there is nothing to redo.
std::optional<uint64_t> redo_class_edit(ClassEditHistory& history, std::span<uint8_t> classes);

}  // namespace zelphar
