#pragma once
// The drawing-layer windows' rules: 新しいレイヤ, 移すレイヤ and the line-width row.

#include <cstddef>
#include <string>
#include <vector>

#include "zelphar/overlay_records.h"

namespace zelphar {

struct AppState;

inline constexpr float kBreaklineWidth = 3.0f, kPlainLineWidth = 1.8f;
inline constexpr float kMinLineWidth = 0.5f, kMaxLineWidth = 10.0f;

// The layer's own width, else the default of its kind.
float layer_line_width(const CadLayer& layer);
// The layers the selected line may move to: all but its own, in layer order.
std::vector<size_t> move_target_layers(const AppState& app);
// A name that makes a layer: something besides blanks.
bool layer_name_usable(const std::string& text);

}  // namespace zelphar
