#include <imgui.h>

#include "dialogs/tin_windows_logic.h"
#include "dialogs/tool_window_widgets.h"
#include "dialogs/tool_windows.h"
#include "state/app_state.h"

namespace zelphar {
namespace {

constexpr float kInfoMinWidth = 400;

void analysis_caption(const AppState& app) {
  if (!app.messages.analysis_message.empty()) tool_caption(app.messages.analysis_message);
}

}  // namespace

void draw_tin_info_window(ToolWindowFrame& f) {
  const std::optional<std::string>& text = f.state.messages.tin_popup_text;
  if (!text) return;
  bool open = true;
  if (begin_tool_window("三角網", 120, {WindowPlace::Centred}, &open, true)) {
    ImGui::Dummy(ImVec2(kInfoMinWidth, 0));
    ImGui::TextUnformatted(text->c_str());
  }
  end_tool_window(true);
  if (!open) f.commands.push_back(CloseTinInfo{});
}

void draw_tin_create_window(ToolWindowFrame& f) {
  TinTab& tab = f.tabs.of<TinTab>();
  if (!tab.create_window) return;
  const bool in_cm = f.tabs.of<MeasureTab>().lengths_in_cm;
  const bool runnable = can_run(f.state);
  if (begin_tool_window("三角網作成", 140, {WindowPlace::CentreStart}, &tab.create_window, false)) {
    ImGui::TextUnformatted("格子");
    ImGui::SameLine();
    length_drag_value("##tin_grid", tab.settings.grid, in_cm, kTinGridMin, kTinGridMax);
    ImGui::TextUnformatted("最長辺");
    ImGui::SameLine();
    length_drag_value("##tin_edge", tab.settings.max_edge, in_cm, kTinEdgeMin, kTinEdgeMax);
    ImGui::Checkbox("地面だけ", &tab.settings.ground_only);
    if (accent_button("作成", runnable)) f.commands.push_back(BuildTin{});
    if (f.state.work.active_tin) {
      ImGui::SameLine();
      ImGui::BeginDisabled(!runnable);
      if (ImGui::Button("作り直す")) f.commands.push_back(RebuildTin{});
      ImGui::EndDisabled();
    }
    if (is_failure_message(f.state.messages.analysis_message))
      tool_caption(f.state.messages.analysis_message);
  }
  end_tool_window(false);
}

void draw_tin_result_window(ToolWindowFrame& f) {
  TinTab& tab = f.tabs.of<TinTab>();
  const WorkState& w = f.state.work;
  if (!tab.result_window) return;
  if (!w.active_tin || !w.cloud) {
    tab.result_window = false;
    return;
  }
  const double origin_z = w.cloud->origin.z;
  if (begin_tool_window("三角網の結果", 230, {WindowPlace::FromRight, 250, 140}, &tab.result_window, true)) {
    if (w.active_tin_index < w.tins.size()) ImGui::TextUnformatted(w.tins[w.active_tin_index].name.c_str());
    for (const std::string& line : tin_figure_lines(*w.active_tin, origin_z))
      ImGui::TextUnformatted(line.c_str());
    double base = tab.settings.base_elevation.value_or(0.0);
    ImGui::TextUnformatted("基準標高");
    ImGui::SameLine();
    ImGui::SetNextItemWidth(100);
    if (ImGui::DragScalar("##tin_base", ImGuiDataType_Double, &base, 0.1f, nullptr, nullptr, "%.2f m"))
      tab.settings.base_elevation = base;
    const CutFill volumes = cached_cut_fill(tab.cut_fill, *w.active_tin, base - origin_z);
    for (const std::string& line : tin_volume_lines(volumes)) ImGui::TextUnformatted(line.c_str());
    if (w.active_tin->display) tool_caption(kCoarseTinText);
    analysis_caption(f.state);
  }
  end_tool_window(true);
}

}  // namespace zelphar
