/*
 * Draws the two density windows: one to set cell size and target and start a run, one to read,
 * save or delete a result. Number edits go straight into the density tab, while running, saving
 * and deleting are queued as commands. Both windows take the centimetre choice from the measure
 * tab and read the same analysis message.
 */
#include <imgui.h>

#include "dialogs/density_windows_logic.h"
#include "dialogs/tin_windows_logic.h"
#include "dialogs/tool_window_widgets.h"
#include "dialogs/tool_windows.h"
#include "state/app_state.h"

namespace zelphar {

void draw_density_create_window(ToolWindowFrame& f) {
  DensityTab& tab = f.tabs.of<DensityTab>();
  if (!tab.create_window) return;
  const bool in_cm = f.tabs.of<MeasureTab>().lengths_in_cm;
  if (begin_tool_window("点密度作成", 140, {WindowPlace::CentreStart}, &tab.create_window, false)) {
    ImGui::TextUnformatted("格子");
    ImGui::SameLine();
    length_drag_value("##density_cell", tab.cell, in_cm, kDensityCellMin, kDensityCellMax);
    ImGui::TextUnformatted("基準");
    ImGui::SameLine();
    ImGui::SetNextItemWidth(100);
    // DragScalar takes its bounds by address, hence the named variables; AlwaysClamp also holds
    // typed numbers to 0..kDensityTargetMax.
    const double lo = 0, hi = kDensityTargetMax;
    ImGui::DragScalar("##density_target", ImGuiDataType_Double, &tab.target, 0.1f, &lo, &hi, "%.1f 点/㎡",
                      ImGuiSliderFlags_AlwaysClamp);
    if (accent_button("実行", can_run(f.state))) f.commands.push_back(RunDensity{});
    // Only failures appear here; the result window shows any message that is not empty.
    if (is_failure_message(f.state.messages.analysis_message))
      tool_caption(f.state.messages.analysis_message);
  }
  end_tool_window(false);
}

void draw_density_result_window(ToolWindowFrame& f) {
  DensityTab& tab = f.tabs.of<DensityTab>();
  const std::vector<DensityEntry>& results = f.state.work.density_results;
  if (!tab.result_window) return;
  if (results.empty()) {
    tab.result_window = false;
    return;
  }
  // A selection past the end of the list skips the body. end_tool_window still runs, with the same
  // last flag as begin_tool_window.
  if (begin_tool_window("点密度の結果", 230, {WindowPlace::FromRight, 250, 140}, &tab.result_window, true) &&
      tab.selected < results.size()) {
    const DensityEntry& entry = results[tab.selected];
    ImGui::TextUnformatted(density_heading(entry, f.tabs.of<MeasureTab>().lengths_in_cm).c_str());
    for (const std::string& line : density_figure_lines(entry)) ImGui::TextUnformatted(line.c_str());
    if (density_drawn_coarse(entry)) tool_caption(kCoarseDensityText);
    if (ImGui::Button("CSV保存…")) f.commands.push_back(SaveDensityCsv{});
    ImGui::SameLine();
    if (ImGui::Button("消す")) f.commands.push_back(AskDeleteDensity{tab.selected});
    if (!f.state.messages.analysis_message.empty()) tool_caption(f.state.messages.analysis_message);
  }
  end_tool_window(true);
}

}  // namespace zelphar
