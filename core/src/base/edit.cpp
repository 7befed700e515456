#include "zelphar/edit.h"

#include <algorithm>

namespace zelphar {

uint64_t set_classes_with_undo(ClassEditHistory& history, std::span<uint8_t> classes,
                               std::span<const uint32_t> indices, uint8_t new_class) {
  ClassEdit record;
  record.new_class = new_class;
  for (uint32_t i : indices) {
    if (i >= classes.size() || classes[i] == new_class) continue;
    record.indices.push_back(i);
    record.previous_classes.push_back(classes[i]);
    classes[i] = new_class;
  }
  const uint64_t changed = record.indices.size();
  if (changed == 0) return 0;
  history.records.resize(static_cast<size_t>(std::min<uint64_t>(history.position, history.records.size())));
  history.records.push_back(std::move(record));
  if (history.records.size() > kMaxClassEdits) history.records.erase(history.records.begin());
  history.position = history.records.size();
  ++history.generation;
  return changed;
}

UndoOutcome undo_class_edit(ClassEditHistory& history, std::span<uint8_t> classes) {
  if (history.position == 0 || history.records.empty()) return {};
  history.position = std::min<uint64_t>(history.position, history.records.size()) - 1;
  ++history.generation;
  const ClassEdit& r = history.records[static_cast<size_t>(history.position)];
  uint64_t written = 0;
  const size_t n = std::min(r.indices.size(), r.previous_classes.size());
  for (size_t k = 0; k < n; ++k) {
    if (r.indices[k] < classes.size()) {
      classes[r.indices[k]] = r.previous_classes[k];
      ++written;
    }
  }
  return {true, written};
}

std::optional<uint64_t> redo_class_edit(ClassEditHistory& history, std::span<uint8_t> classes) {
  if (history.position >= history.records.size()) return std::nullopt;
  const ClassEdit& r = history.records[static_cast<size_t>(history.position)];
  uint64_t written = 0;
  for (uint32_t i : r.indices) {
    if (i < classes.size()) {
      classes[i] = r.new_class;
      ++written;
    }
  }
  ++history.position;
  ++history.generation;
  return written;
}

}  // namespace zelphar
