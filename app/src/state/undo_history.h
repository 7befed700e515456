#pragma once
// One undo history for the work: class edits, hand edits of the active TIN and edits of
// the drawing lines, oldest first, with a cursor so undone records can be redone. Each
// kind keeps its own bound (50 class edits, 20 TIN snapshots, drawing edits unbounded).
// Records never outlive what they point at: a history bound to another number of points,
// a TIN other than the one edited, or layers whose lines no longer fit drop the records
// concerned instead of applying them.

#include <bitset>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <variant>
#include <vector>

#include "state/drawing_edit.h"
#include "zelphar/edit.h"
#include "zelphar/tin.h"

namespace zelphar {

inline constexpr size_t kMaxTinSnapshots = 20;
inline constexpr const char* kNothingLeftText = "これ以上できません";

enum class EditKind : uint8_t { Classes, Tin, Drawing };

struct ClassEditRecord {
  ClassEdit edit;          // exactly sized: 5 bytes a changed point
  std::bitset<256> codes;  // every class the record mentions
};

struct TinEditRecord {
  uint64_t tin_key = 0;  // which TIN: changes when a TIN is built, rebuilt, restored or deleted
  Tin other;             // the mesh on the other side of the step
};

using EditRecord = std::variant<ClassEditRecord, TinEditRecord, CadEdit>;

struct UndoHistory {
  std::vector<EditRecord> records;  // oldest first
  size_t position = 0;              // records applied; later ones can be redone
  uint64_t class_generation = 0;    // +1 on every class edit, undo and redo (the unsaved-work test)
  uint64_t point_count = 0;         // the cloud the class records index

  bool can_undo() const { return position > 0; }
  bool can_redo() const { return position < records.size(); }
};

// What an undo or redo changes besides the history.
struct UndoTargets {
  std::span<uint8_t> classes;  // the cloud's class bytes; empty without a cloud
  Tin* tin = nullptr;          // the active TIN and its key
  uint64_t tin_key = 0;
  std::vector<CadLayer>* layers = nullptr;
};

struct StepOutcome {
  std::optional<EditKind> kind;     // none: nothing was undone or redone
  uint64_t points = 0;              // class steps: points written
  bool breaklines_changed = false;  // drawing steps: rebuild the TIN when there is one
};

// Sets the class of the listed points and records the points that changed; returns their
// number (0 records nothing).
uint64_t edit_classes(UndoHistory& history, std::span<uint8_t> classes, std::span<const uint32_t> indices,
                      uint8_t new_class);
// The mesh of the TIN `tin_key` as it was before a successful hand edit.
void record_tin_edit(UndoHistory& history, uint64_t tin_key, Tin before);
void record_drawing_edit(UndoHistory& history, CadEdit edit);

// The newest applied record, whatever its kind (元に戻す, Ctrl+Z); redo the oldest undone.
StepOutcome undo_edit(UndoHistory& history, const UndoTargets& targets);
StepOutcome redo_edit(UndoHistory& history, const UndoTargets& targets);
// The newest applied record of one kind (the TIN group's 元に戻す, the drawing tools'
// 1つ戻す). Undone out of turn, it cannot be redone: the redo records are dropped.
StepOutcome undo_newest_of(UndoHistory& history, const UndoTargets& targets, EditKind kind);
// The record undo_newest_of would undo, to decide whether to ask first.
const EditRecord* newest_applied(const UndoHistory& history, EditKind kind);

// A new cloud or a restored work: nothing of the history applies any more.
void reset_history(UndoHistory& history, uint64_t point_count);
// Points appended after the existing ones (an import): the records stay valid.
void note_points_appended(UndoHistory& history, uint64_t point_count);
// Codes given a new meaning (a merge naming them anew): class records mentioning one are
// dropped with every record that depends on them.
void forget_class_codes(UndoHistory& history, const std::bitset<256>& codes);
void forget_kind(UndoHistory& history, EditKind kind);  // TIN commands, layer deletions

// "<n> 点を元に戻しました" / "<n> 点をやり直しました", or kNothingLeftText.
std::string class_step_message(const StepOutcome& outcome, bool undo);

}  // namespace zelphar
