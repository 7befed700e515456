#pragma once
// The one undo history of the work: class edits, hand edits of the active TIN and edits
// of the drawing lines, in one list oldest first with a cursor, undone and redone newest
// first whatever their kind. Each kind keeps its own bound (50 class edits, 20 TIN
// snapshots, drawing edits unbounded); a record that falls off its bound is gone from the
// list, so no step can refer to it. Records never outlive what they point at: a history
// bound to another number of points, a TIN other than the one edited, or layers whose
// lines no longer fit drop the records concerned instead of applying them.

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
  ClassEdit edit;          // exactly sized, in its smallest form
  std::bitset<256> codes;  // every class the record mentions
};

// A hand edit of the active TIN: the mesh before it.
struct TinEditStep {
  uint64_t tin_key = 0;  // which TIN: WorkState::active_tin_key when it was edited
  Tin other;             // the mesh on the other side of the step
};
// A drawing edit: the lines it replaced, not a copy of the layers.
using DrawingEditStep = CadEdit;

// What a caller records besides class edits (which edit_classes records itself).
using EditStep = std::variant<TinEditStep, DrawingEditStep>;
using EditRecord = std::variant<ClassEditRecord, TinEditStep, DrawingEditStep>;

struct EditHistory {
  std::vector<EditRecord> records;  // oldest first
  size_t position = 0;              // records applied; later ones can be redone
  uint64_t class_generation = 0;    // +1 on every class edit, undo and redo (the unsaved-work test)
  uint64_t point_count = 0;         // the cloud the class records index

  bool can_undo() const { return position > 0; }
  bool can_redo() const { return position < records.size(); }
};

// What an undo or redo changes besides the history.
struct EditTargets {
  std::span<uint8_t> classes;  // the cloud's class bytes; empty without a cloud
  Tin* tin = nullptr;          // the active TIN and its key
  uint64_t tin_key = 0;
  std::vector<CadLayer>* layers = nullptr;
};

// What an undo or redo changed: nothing, point classes (the drawn points need redrawing)
// or another kind of record.
enum class EditChange : uint8_t { Nothing, Classes, Other };

struct StepOutcome {
  std::optional<EditKind> kind;     // none: nothing was undone or redone
  uint64_t points = 0;              // class steps: points written
  bool breaklines_changed = false;  // drawing steps: rebuild the TIN when there is one

  EditChange change() const {
    if (!kind) return EditChange::Nothing;
    return *kind == EditKind::Classes ? EditChange::Classes : EditChange::Other;
  }
  friend bool operator==(const StepOutcome& o, EditChange c) { return o.change() == c; }
};

// Sets the class of the listed points and records the points that changed; returns their
// number (0 records nothing).
uint64_t edit_classes(EditHistory& history, std::span<uint8_t> classes, std::span<const uint32_t> indices,
                      uint8_t new_class);
// Takes over the applied edits of a pass that wrote a history of its own (the filter
// chains, through the core), oldest first, as if each had been made by edit_classes.
void record_applied_class_edits(EditHistory& history, uint64_t point_count, ClassEditHistory&& applied);
// Records a TIN or drawing step whose `other` side is what it replaced; drops what could
// be redone.
void record_edit(EditHistory& history, EditStep step);

// The newest applied record, whatever its kind (戻る, Ctrl+Z); redo the oldest undone.
StepOutcome undo_edit(EditHistory& history, const EditTargets& targets);
StepOutcome redo_edit(EditHistory& history, const EditTargets& targets);
// The newest applied record of one kind (the TIN group's 元に戻す, the drawing tools'
// 1つ戻す). Undone out of turn, it cannot be redone: the redo records are dropped.
StepOutcome undo_newest_of(EditHistory& history, const EditTargets& targets, EditKind kind);
// The record undo_newest_of would undo, to decide whether to ask first.
const EditRecord* newest_applied(const EditHistory& history, EditKind kind);

// A new cloud or a restored work: nothing of the history applies any more.
void reset_history(EditHistory& history, uint64_t point_count);
// Points appended after the existing ones (an import): the records stay valid.
void note_points_appended(EditHistory& history, uint64_t point_count);
// Codes given a new meaning (a merge naming them anew): class records mentioning one are
// dropped with every record that depends on them.
void forget_class_codes(EditHistory& history, const std::bitset<256>& codes);
void forget_kind(EditHistory& history, EditKind kind);  // TIN commands, layer deletions

// "<n> 点を元に戻しました" / "<n> 点をやり直しました", or kNothingLeftText.
std::string class_step_message(const StepOutcome& outcome, bool undo);

}  // namespace zelphar
