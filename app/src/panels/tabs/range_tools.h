#pragma once
// The range and selection tools the clipping and density pages share: the range shape
// buttons, 確定 and 範囲を消す of the range, the 3-D selection toolbar and the row that
// moves the selected points to a class.

#include <initializer_list>

#include "state/codes.h"

namespace zelphar {

struct TabFrame;

struct RangeShapeButton {
  const char* label;
  ClipShape shape;
};
// Each drawn chosen while its tool is active; a click chooses the tool.
void range_shape_buttons(TabFrame& f, std::initializer_list<RangeShapeButton> buttons);
// 確定, only while a polygon of more than 2 vertices is drawn.
void range_confirm_button(TabFrame& f);
void range_clear_button(TabFrame& f);
// 点を選ぶ（3D）: 選ぶ / 外す, the outline tools, 確定, 全て外す and 終了.
void range_select_toolbar(TabFrame& f);
// 選んだ点の分類を変える: the shared target list inv_to and 分類にする / 新しい分類へ,
// pressed only while points are selected.
void selected_points_class_row(TabFrame& f);

}  // namespace zelphar
