// 点密度: its groups stand; density creation and the range tools arrive with their commands.

#include <imgui.h>

#include "panels/tabs/tab_frame.h"
#include "panels/titled_group.h"
#include "state/tool_tabs.h"

namespace zelphar {

void DensityTab::draw(TabFrame&) {
  GroupRow groups;
  groups.next();
  titled_group("作成", [&] {
    GroupRow row;
    row.next();
    if (tool_button_if(true, "点密度作成")) create_window = true;
    row.next();
    later_buttons({{"点密度の結果"}});
  });
  groups.next();
  titled_group("範囲（なければ全体）", [] { later_buttons({{"四角"}, {"円"}, {"多角形"}, {"範囲を消す"}}); });
  groups.next();
  titled_group("点を選ぶ（3D）", [] {
    later_buttons(
        {{"四角"}, {"円"}, {"多角形"}, {"手書き"}, {"全て外す", "選んだ点（マゼンタ色）をすべて外します"}});
  });
  groups.next();
  titled_group("選んだ点の分類を変える", [] { later_buttons({{"分類にする"}, {"新しい分類へ"}}); });
}

}  // namespace zelphar
