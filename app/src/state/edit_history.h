#pragma once
// The one undo history of the work: class edits, hand edits of a TIN and drawing edits,
// undone and redone newest first whatever their kind. Class edits keep their points in
// the core's history; the other kinds keep what they replaced.

#include <cstdint>
#include <span>
#include <variant>
#include <vector>

#include "zelphar/edit.h"
#include "zelphar/overlay_records.h"
#include "zelphar/tin.h"

namespace zelphar {

struct ClassEditStep {};  // its points are the newest applied record of `classes`
struct TinEditStep {
  size_t tin = 0;  // index in the TIN list
  Tin other;       // the TIN on the other side of the step
};
struct DrawingEditStep {
  std::vector<CadLayer> other;  // the layers on the other side of the step
};
using EditStep = std::variant<ClassEditStep, TinEditStep, DrawingEditStep>;

struct EditHistory {
  ClassEditHistory classes;
  std::vector<EditStep> done, undone;  // newest last
};

// What an undo or redo needs to change besides the history.
struct EditTargets {
  std::span<uint8_t> classes;
  std::vector<Tin*> tins;
  std::vector<CadLayer>* layers = nullptr;
};

// Sets the classes with undo and records the step; returns how many points changed.
uint64_t edit_classes(EditHistory& history, std::span<uint8_t> classes, std::span<const uint32_t> indices,
                      uint8_t new_class);
// Records one step per class edit the core's history took since it stood at
// `generation` (passes that write the core's history themselves: the filter chains).
void record_class_edits_since(EditHistory& history, uint64_t generation);
// Records a step of another kind whose `other` side is what it replaced.
void record_edit(EditHistory& history, EditStep step);

// What an undo or redo changed: nothing, point classes (the drawn points need redrawing)
// or another kind of record.
enum class EditChange : uint8_t { Nothing, Classes, Other };
EditChange undo_edit(EditHistory& history, const EditTargets& targets);
EditChange redo_edit(EditHistory& history, const EditTargets& targets);

}  // namespace zelphar
