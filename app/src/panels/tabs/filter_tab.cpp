// フィルタ: the filter tools in their groups; the filter window arrives with the filters.

#include "panels/tabs/tab_frame.h"
#include "panels/titled_group.h"
#include "state/tool_tabs.h"

namespace zelphar {

void FilterTab::draw(TabFrame&) {
  GroupRow groups;
  groups.next();
  titled_group("分類", [] {
    later_buttons({{"自動分類", "自動分類（地面→擁壁→要確認まで）"},
                   {"自動", "自動（ノイズ→地表面）"},
                   {"地物分類", "地物の自動分類（建物・電線・草・木）"}});
  });
  groups.next();
  titled_group("地面", [] {
    later_buttons({{"地表面", "地表面（地面でない点を印）"},
                   {"浮いた地面", "浮いた地面（木・屋根を印）"},
                   {"擁壁", "擁壁・斜面を地面に（地面にする点を印）"},
                   {"要確認", "要確認（岩などの穴の候補を印）"},
                   {"構造物", "構造物の面（擁壁・急斜面を印）"}});
  });
  groups.next();
  titled_group("不要な点", [] {
    later_buttons({{"半径ノイズ", "ノイズ（半径内の点数）"},
                   {"統計ノイズ", "ノイズ（統計：SOR）"},
                   {"低位ノイズ", "低位ノイズ（地下の点）"},
                   {"重複点", "重複点"}});
  });
  groups.next();
  titled_group("地物", [] {
    later_buttons({{"建物", "建物（屋根のなめらかな面を印）"},
                   {"電線", "電線（細く水平に伸びる点を印）"},
                   {"高さ", "地面からの高さ（草・木の分け用に範囲を印）"}});
  });
  groups.next();
  titled_group("間引き・色", [] {
    later_buttons({{"格子", "格子（1格子に1点残す）"},
                   {"近傍点", "近傍点（間隔をそろえる）"},
                   {"均等", "均等間引き"},
                   {"色指定", "カラー（指定した色の点を印）"}});
  });
  groups.next();
  titled_group("色で分類", [] { later_buttons({{"色で分類を移す"}}); });
}

}  // namespace zelphar
