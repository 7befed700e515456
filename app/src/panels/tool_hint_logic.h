#pragma once
// The status bar's hint for the tool in use, its last resort being the mouse help.

#include <string>

namespace zelphar {

struct AppState;

inline constexpr const char* kMouseHintText =
    "右ドラッグ: 回転（Shift=水平 / Ctrl=見回し） / 中ドラッグ: 移動 / ホイール: 拡大 / クリック: 点を選択 / "
    "ダブルクリック: 全体";
inline constexpr const char* kLockedMouseHintText =
    "向きを固定中（左上の錠のボタンで解除） / 中ドラッグ: 移動 / ホイール: 拡大 / クリック: 点を選択";

// The first tool that is in use tells what its next click does: selection shapes,
// clipping shapes, the take-off click, the line tools, then measuring; with none, the
// mouse help (shorter while the view is locked).
std::string tool_hint_text(const AppState& app);

}  // namespace zelphar
