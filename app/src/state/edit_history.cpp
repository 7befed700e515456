#include "state/edit_history.h"

#include <utility>

namespace zelphar {
namespace {

// Exchanges the recorded side with the current one, so the same step serves undo and redo.
bool swap_sides(EditStep& step, const EditTargets& t) {
  if (auto* tin = std::get_if<TinEditStep>(&step)) {
    if (tin->tin >= t.tins.size() || t.tins[tin->tin] == nullptr) return false;
    std::swap(*t.tins[tin->tin], tin->other);
    return true;
  }
  if (auto* drawing = std::get_if<DrawingEditStep>(&step)) {
    if (t.layers == nullptr) return false;
    std::swap(*t.layers, drawing->other);
    return true;
  }
  return false;
}

}  // namespace

uint64_t edit_classes(EditHistory& history, std::span<uint8_t> classes, std::span<const uint32_t> indices,
                      uint8_t new_class) {
  const uint64_t changed = set_classes_with_undo(history.classes, classes, indices, new_class);
  if (changed != 0) record_edit(history, ClassEditStep{});
  return changed;
}

void record_class_edits_since(EditHistory& history, uint64_t generation) {
  for (uint64_t g = generation; g < history.classes.generation; ++g) record_edit(history, ClassEditStep{});
}

void record_edit(EditHistory& history, EditStep step) {
  history.done.push_back(std::move(step));
  history.undone.clear();
}

namespace {

// Moves the newest step of `from` to `to`, carrying it out in the given direction.
EditChange move_step(ClassEditHistory& classes, std::vector<EditStep>& from, std::vector<EditStep>& to,
                     const EditTargets& targets, bool undo) {
  if (from.empty()) return EditChange::Nothing;
  EditStep step = std::move(from.back());
  from.pop_back();
  const bool is_classes = std::holds_alternative<ClassEditStep>(step);
  // The core keeps a bounded number of class edits: a step whose record it dropped is gone.
  bool ok = false;
  if (!is_classes) {
    ok = swap_sides(step, targets);
  } else if (undo) {
    ok = undo_class_edit(classes, targets.classes).undone;
  } else {
    ok = redo_class_edit(classes, targets.classes).has_value();
  }
  if (!ok) return EditChange::Nothing;
  to.push_back(std::move(step));
  return is_classes ? EditChange::Classes : EditChange::Other;
}

}  // namespace

EditChange undo_edit(EditHistory& history, const EditTargets& targets) {
  return move_step(history.classes, history.done, history.undone, targets, true);
}

EditChange redo_edit(EditHistory& history, const EditTargets& targets) {
  return move_step(history.classes, history.undone, history.done, targets, false);
}

}  // namespace zelphar
