/*
 * Sets per-point flags through the class-edit functions and puts them back: set_flags makes the
 * record, keep_whole_flags must run while the mask still matches that record, and restore_flags
 * uses it up.
 */
#include "state/flag_undo.h"

#include <utility>

namespace zelphar {

FlagUndo set_flags(std::vector<uint8_t>& mask, uint64_t total, std::span<const uint32_t> ids, uint8_t value) {
  // A mask of another length is zeroed first, so the flags recorded as the earlier ones are zeros.
  if (mask.size() != total) mask.assign(total, 0);
  FlagUndo undo;
  undo.changed = change_classes(mask, ids, value);
  return undo;
}

namespace {

// A selection that took the last flag away leaves no mask: the flags it left were zeros.
std::vector<uint8_t> flags_before(ClassEdit& changed, std::span<const uint8_t> mask, uint64_t total) {
  std::vector<uint8_t> flags =
      mask.size() == total ? std::vector<uint8_t>(mask.begin(), mask.end()) : std::vector<uint8_t>(total, 0);
  write_class_edit(changed, flags, true);
  return flags;
}

}  // namespace

void keep_whole_flags(std::optional<FlagUndo>& undo, std::span<const uint8_t> mask, uint64_t total) {
  if (!undo || undo->whole) return;
  // The change list is read here, so it may be emptied only afterwards.
  undo->whole = flags_before(undo->changed, mask, total);
  undo->changed = ClassEdit{};
}

void restore_flags(FlagUndo&& undo, std::vector<uint8_t>& mask, uint64_t total) {
  if (undo.whole) {
    mask = std::move(*undo.whole);
    return;
  }
  if (mask.size() != total) mask.assign(total, 0);
  write_class_edit(undo.changed, mask, true);
}

}  // namespace zelphar
