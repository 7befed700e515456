// 計測: its tools arrive with the measurement window.

#include "panels/tabs/tab_frame.h"
#include "panels/titled_group.h"
#include "state/tool_tabs.h"

namespace zelphar {

void MeasureTab::draw(TabFrame&) {
  titled_group("距離と角度", [] {
    later_buttons({{"2点間距離"}, {"角度"}, {"長さ（多点）"}, {"面積"}, {"登録"}, {"描き直す"}, {"終了"}});
  });
}

}  // namespace zelphar
