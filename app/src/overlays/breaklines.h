#pragma once
// Drawing layers as TIN breaklines: what a change of the breakline checkboxes or of the
// X/Y exchange asks of the TIN, the parked change that waits for the user's answer, and
// turning the visible layers into breaklines. The TIN rebuild itself is the caller's.

#include <string>

#include "overlays/drawing_files.h"
#include "overlays/line_tools.h"

namespace zelphar {

inline constexpr const char* kNoTinForBreaklinesText =
    "三角網がありません。先に「三角網作成」で作ってください。";
inline constexpr const char* kNoVisibleLinesText =
    "表示している図面の線がありません。左の「外部図形」の目のマークを確かめてください。";
inline constexpr const char* kNoLinesOverCloudText =
    "点群の範囲に重なる線がありません。左の「外部図形」の「XとYを入れ替え」を確かめてください。";
inline constexpr const char* kBreaklinesRebuiltText =
    "図面の線 {}本をブレイクラインにして、三角網を作り直しました。";

enum class BreaklineFollow : uint8_t {
  Nothing,
  Rebuild,   // rebuild the TIN; on failure restore_breakline_state with `before`
  AskFirst,  // the change is parked and undone: ask (kind 9), then apply_parked_breakline_change
};

struct BreaklineChange {
  BreaklineFollow follow = BreaklineFollow::Nothing;
  bool no_tin_notice = false;  // a checkbox went on without a TIN: show kNoTinForBreaklinesText
};

// After the drawing-layer section was drawn: compares the layers and the swap with the
// state taken before it. A swap counts only when some layer is a breakline layer.
BreaklineChange settle_breakline_change(DrawingLayers d, bool& swap_xy, const BreaklineState& before,
                                        TinState tin);
// The parked change becomes current (when it still holds one flag per layer); returns the
// state just before, for a failed rebuild to go back to.
std::optional<BreaklineState> apply_parked_breakline_change(DrawingLayers d, bool& swap_xy);
// After a rebuild that failed: the swap and the flags as they were.
void restore_breakline_state(DrawingLayers d, bool& swap_xy, const BreaklineState& before);

// "自動作成": what the button does with the TIN and the layers there are.
enum class AutoBreaklineStep : uint8_t { NoTin, ImportFirst, AskFirst, UseNow };
AutoBreaklineStep auto_breaklines_step(std::span<const CadLayer> layers, TinState tin);

// Sets the breakline flag of every visible layer when one of their lines meets the
// cloud; the flags before, to restore after a failed rebuild. Errors are the notices.
Result<BreaklineState> mark_visible_layers_as_breaklines(DrawingLayers d, bool swap_xy,
                                                         const CloudExtent& extent);
// The message after a successful rebuild: the lines of all breakline layers.
std::string breaklines_rebuilt_message(std::span<const CadLayer> layers);

}  // namespace zelphar
