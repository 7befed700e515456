// 点密度: the creation and result windows, the range the grid covers (the whole cloud
// without one), the 3-D selection, and moving the selected points to a class.

#include <imgui.h>

#include "panels/tabs/range_tools.h"
#include "panels/tabs/tab_frame.h"
#include "panels/titled_group.h"
#include "state/app_state.h"
#include "state/tool_tabs.h"

namespace zelphar {

void DensityTab::draw(TabFrame& f) {
  GroupRow groups;
  groups.next();
  titled_group("作成", [&] {
    GroupRow row;
    row.next();
    if (tool_button_if(true, "点密度作成", create_window)) create_window = !create_window;
    row.next();
    if (tool_button_if(!f.state.work.density_results.empty(), "点密度の結果", result_window))
      result_window = !result_window;
  });
  groups.next();
  titled_group("範囲（なければ全体）", [&] {
    range_shape_buttons(
        f, {{"四角", ClipShape::Rectangle}, {"円", ClipShape::Circle}, {"多角形", ClipShape::Polygon}});
    ImGui::SameLine();
    range_confirm_button(f);
    range_clear_button(f);
  });
  groups.next();
  titled_group("点を選ぶ（3D）", [&] { range_select_toolbar(f); });
  groups.next();
  titled_group("選んだ点の分類を変える", [&] { selected_points_class_row(f); });
}

}  // namespace zelphar
