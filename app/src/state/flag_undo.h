#pragma once
// The flags before the last range or outline selection, what 直前に戻す puts back: kept
// as the flags the selection changed with their values before (five bytes a changed
// point, not a copy of every flag); once the flags are replaced as a whole, as all of them.

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "zelphar/edit.h"

namespace zelphar {

struct FlagUndo {
  ClassEdit changed;                          // indices, flags before, the flag set
  std::optional<std::vector<uint8_t>> whole;  // every flag, once `changed` no longer applies
};

// Sets the flags of `ids` (a mask of `total` points, made when empty) to `value` and
// returns what undoes it; `changed.indices.size()` is the number of flags changed.
FlagUndo set_flags(std::vector<uint8_t>& mask, uint64_t total, std::span<const uint32_t> ids, uint8_t value);

// Before the flags are replaced as a whole (cleared, marked by a filter, resized): turns
// the change list into the flags it stands for.
void keep_whole_flags(std::optional<FlagUndo>& undo, std::span<const uint8_t> mask, uint64_t total);

// The flags before the selection, into `mask`.
void restore_flags(FlagUndo&& undo, std::vector<uint8_t>& mask, uint64_t total);

}  // namespace zelphar
