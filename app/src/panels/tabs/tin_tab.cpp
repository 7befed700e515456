// 三角網: its groups stand; the TIN, LandXML and drawing tools arrive with their commands.

#include <imgui.h>

#include "panels/tabs/tab_frame.h"
#include "panels/titled_group.h"
#include "state/tool_tabs.h"

namespace zelphar {

void TinTab::draw(TabFrame& f) {
  GroupRow groups;
  groups.next();
  titled_group("外部図形", [] { later_buttons({{"外部図形読込"}, {"レイヤを追加"}, {"図形を保存"}}); });
  groups.next();
  titled_group("作成", [&] {
    GroupRow row;
    row.next();
    if (tool_button_if(true, "三角網作成")) create_window = true;
    row.next();
    later_buttons({{"三角網の結果"}});
  });
  groups.next();
  titled_group("LandXML", [&] {
    GroupRow row;
    row.next();
    if (tool_button_if(true, "LandXML読込")) f.commands.push_back(ImportLandXml{});
    row.next();
    if (tool_button_if(true, "LandXML書出")) f.commands.push_back(ExportLandXml{});
  });
  groups.next();
  titled_group("三角網の編集", [] {
    later_buttons({{"辺の入れ替え"}, {"点の削除"}, {"面の削除"}, {"面の作成"}, {"穴埋め"}});
  });
  groups.next();
  titled_group("線の作成", [] { later_buttons({{"自動作成"}, {"線を引く"}}); });
  groups.next();
  titled_group("外部図形の修正", [] { later_buttons({{"線を修正"}, {"線を切断"}}); });
}

}  // namespace zelphar
