#pragma once
// The class changes of the change-class panel, the invalid-point window and the colour
// move: each point change is one undoable class edit through the edit history.

#include <cstdint>
#include <string>

#include "shell/update_services.h"

namespace zelphar {

struct AppState;

inline constexpr const char* kNoConfirmedRangeText = "先に、範囲（四角・円・多角形）を決めてください";
inline constexpr const char* kMarksRestoredText = "無効点を直前の状態に戻しました";
inline constexpr const char* kClassChangedText = "{} 点の分類を変えました";
inline constexpr const char* kClassChangeFailedText = "できませんでした: {}";
inline constexpr const char* kNoColoursText = "この点群には色がありません";
inline constexpr const char* kColourMovedText = "色の近い {} 点を「{}」へ移しました";

// 実行 of 分類を変える（範囲ぜんぶ）: the visible points of the confirmed range (of the
// chosen source class only, when one is chosen) go to the chosen target class.
void apply_class_change(AppState& app, const ViewUploads& view);
// 直前に戻す: the flags as they were before the last range or outline selection.
void undo_invalid_points(AppState& app, const ViewUploads& view);
// 新しい分類へ: a new class becomes the target and takes the flagged points; with no free
// code nothing changes.
void reclass_to_new_class(AppState& app, const ViewUploads& view);
// 実行 of 色で分類を移す: every point whose R, G and B each lie within ゆるさ of the picked
// colour goes to the target class, or to a new class named as typed.
void move_class_by_colour(AppState& app, const ViewUploads& view);
// スポイト: arming it switches off the tools that also take the next click.
void set_colour_picking(AppState& app, bool on);
// The colour of a clicked point becomes the colour to move, and the eyedropper disarms.
void take_picked_colour(AppState& app, uint32_t point);

}  // namespace zelphar
