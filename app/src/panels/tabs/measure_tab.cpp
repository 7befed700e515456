// 計測: the four measuring tools, whose clicks the 3-D view takes, and the buttons that
// register, restart and end a measurement.

#include "panels/tabs/tab_frame.h"
#include "panels/titled_group.h"
#include "state/tool_tabs.h"

namespace zelphar {

void MeasureTab::draw(TabFrame& f) {
  titled_group("距離と角度", [&] {
    const char* tools[] = {"2点間距離", "角度", "長さ（多点）", "面積"};
    GroupRow row;
    for (uint8_t kind = 0; kind < 4; ++kind) {
      row.next();
      if (tool_button_if(true, tools[kind], measure_pick_mode && measure_kind == kind))
        f.commands.push_back(SwitchMeasureTool{kind});
    }
    row.next();
    if (tool_button_if(true, "登録")) f.commands.push_back(FinishMeasurement{});
    row.next();
    if (tool_button_if(true, "描き直す")) f.commands.push_back(RestartMeasurement{});
    row.next();
    if (tool_button_if(true, "終了")) f.commands.push_back(StopMeasuring{});
  });
}

}  // namespace zelphar
