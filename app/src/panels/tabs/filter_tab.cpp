// フィルタ: its tools arrive with their commands.

#include "panels/tabs/tab_frame.h"
#include "state/tool_tabs.h"

namespace zelphar {

void FilterTab::draw(TabFrame& f) {
  draw_tools_not_yet(f);
}

}  // namespace zelphar
