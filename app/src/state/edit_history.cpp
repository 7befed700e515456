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

void record_edit(EditHistory& history, EditStep step) {
  history.done.push_back(std::move(step));
  history.undone.clear();
}

bool undo_edit(EditHistory& history, const EditTargets& targets) {
  if (history.done.empty()) return false;
  EditStep step = std::move(history.done.back());
  history.done.pop_back();
  // The core keeps a bounded number of class edits: a step whose record it dropped is gone.
  const bool ok = std::holds_alternative<ClassEditStep>(step)
                      ? undo_class_edit(history.classes, targets.classes).undone
                      : swap_sides(step, targets);
  if (ok) history.undone.push_back(std::move(step));
  return ok;
}

bool redo_edit(EditHistory& history, const EditTargets& targets) {
  if (history.undone.empty()) return false;
  EditStep step = std::move(history.undone.back());
  history.undone.pop_back();
  const bool ok = std::holds_alternative<ClassEditStep>(step)
                      ? redo_class_edit(history.classes, targets.classes).has_value()
                      : swap_sides(step, targets);
  if (ok) history.done.push_back(std::move(step));
  return ok;
}

}  // namespace zelphar
