#pragma once
// Undoable class edits: the history keeps only the points that really changed.

#include <bitset>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "zelphar/index_list.h"

namespace zelphar {

struct ClassEdit {
  IndexList indices;          // points whose class changed, in the order given
  ByteList previous_classes;  // their classes before
  uint8_t new_class = 0;
};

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
// Every class an edit mentions: its new class and the classes before.
std::bitset<256> class_edit_codes(const ClassEdit& edit);
// Writes an edit's classes before (undo) or its new class (redo); returns the points written.
uint64_t write_class_edit(const ClassEdit& edit, std::span<uint8_t> classes, bool undo);

// Sets the class of the listed points; returns how many changed (0 records nothing).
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
