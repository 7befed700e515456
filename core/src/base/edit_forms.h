#pragma once
// Undo and redo of the marked and whole forms of a class edit (zelphar/edit.h).

#include <cstdint>
#include <span>

#include "zelphar/edit.h"

namespace zelphar {

uint64_t write_compact_edit(ClassEdit& edit, std::span<uint8_t> classes, bool undo);

}  // namespace zelphar
