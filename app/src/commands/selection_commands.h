#pragma once
// Marking points: by index, by the drawn range, and the range's own small commands. A
// marking keeps the mask before it so the invalid-point window can put it back once.

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "shell/update_services.h"

namespace zelphar {

struct AppState;

inline constexpr const char* kDrawRangeFirstText = "先に、範囲（四角・円・多角形）を引いてください";
inline constexpr const char* kRangeShapeName = "範囲内";

// A mask without marks is kept empty, so this is cheap every frame in the common case.
bool any_marked(std::span<const uint8_t> mask);

// Writes the value into the mark mask (grown to the cloud's size), keeps the former mask,
// says what changed and refreshes the display; the number of points changed. Marking on
// the clipping page opens 分類を変える.
size_t select_points_by_index(AppState& app, const ViewUploads& view, std::span<const uint32_t> ids,
                              bool adds, const std::string& shape_name);
// The points of the drawn range (inside or outside as chosen): added from the selectable
// classes, removed from every class.
void select_range_inside_outside(AppState& app, const ViewUploads& view, bool adds);
// 全て外す: no flags; 直前に戻す still puts back the flags before the last selection.
void clear_marks(AppState& app);
// 範囲を消す: no range, no range tool.
void clear_range_shape(AppState& app);

}  // namespace zelphar
