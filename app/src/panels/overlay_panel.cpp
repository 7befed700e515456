#include "panels/overlay_panel.h"

#include <imgui.h>

#include <string>

#include "commands/overlay_panel_commands.h"
#include "state/app_state.h"
#include "zelphar/text_format.h"

namespace zelphar {
namespace {

void tin_section(PanelFrame& f) {
  const TinTab& tab = f.tabs.of<TinTab>();
  if (f.state.work.tins.empty() || !ImGui::CollapsingHeader("三角網レイヤ", ImGuiTreeNodeFlags_DefaultOpen))
    return;
  bool shown = tab.show_tins, faces = tab.tin_faces_shown;
  if (ImGui::Checkbox("三角網を表示", &shown)) f.commands.push_back(SetTinDisplay{shown, faces});
  if (ImGui::Checkbox("面", &faces)) f.commands.push_back(SetTinDisplay{shown, faces});
}

void drawing_section(PanelFrame& f) {
  const WorkState& w = f.state.work;
  if (w.drawing_layers.empty() || !ImGui::CollapsingHeader("外部図形", ImGuiTreeNodeFlags_DefaultOpen))
    return;
  bool swap = w.drawing_axes_swapped;
  if (ImGui::Checkbox("XとYを入れ替え", &swap)) f.commands.push_back(SetDrawingSwap{swap});
  for (size_t i = 0; i < w.drawing_layers.size(); ++i) {
    const CadLayer& layer = w.drawing_layers[i];
    ImGui::PushID(static_cast<int>(i));
    bool visible = layer.visible, breakline = layer.breakline;
    if (ImGui::Checkbox("##visible", &visible)) f.commands.push_back(SetLayerFlags{i, visible, breakline});
    if (ImGui::IsItemHovered()) ImGui::SetTooltip("%s", visible ? "このレイヤを隠す" : "このレイヤを見せる");
    ImGui::SameLine();
    ImGui::TextUnformatted(layer.name.c_str());
    const std::string label = format_text("ブレイクライン（{}本）", layer.polylines.size());
    if (ImGui::Checkbox(label.c_str(), &breakline))
      f.commands.push_back(SetLayerFlags{i, visible, breakline});
    ImGui::PopID();
  }
  if (ImGui::Button("全部消す")) f.commands.push_back(AskDeleteAllLayers{});
}

void underlay_section(PanelFrame& f) {
  const WorkState& w = f.state.work;
  if ((w.underlays.empty() && !f.state.jobs.underlay) ||
      !ImGui::CollapsingHeader("下敷きレイヤ（GeoTIFF）", ImGuiTreeNodeFlags_DefaultOpen))
    return;
  if (f.state.jobs.underlay) ImGui::TextUnformatted("画像を読み込んでいます…");
  for (size_t i = 0; i < w.underlays.size(); ++i) {
    UnderlaySettings s = underlay_settings(w.underlays[i]);
    ImGui::PushID(static_cast<int>(i));
    bool changed = ImGui::Checkbox("##visible", &s.visible);
    if (ImGui::IsItemHovered())
      ImGui::SetTooltip("%s", s.visible ? "この下敷きを隠す" : "この下敷きを見せる");
    ImGui::SameLine();
    ImGui::TextUnformatted(w.underlays[i].name.c_str());
    ImGui::SameLine();
    if (ImGui::SmallButton("×")) f.commands.push_back(RemoveUnderlay{i});
    if (ImGui::IsItemHovered()) ImGui::SetTooltip("この下敷きを外す");
    if (ImGui::RadioButton("地形に沿わせる", s.draped)) {
      s.draped = true;
      changed = true;
    }
    if (ImGui::IsItemHovered()) ImGui::SetTooltip("点群の地面の高さに沿わせて貼ります");
    ImGui::SameLine();
    if (ImGui::RadioButton("平らに貼る", !s.draped)) {
      s.draped = false;
      changed = true;
    }
    changed |= ImGui::SliderFloat("濃さ", &s.opacity, 0, 1);
    changed |= ImGui::Checkbox("東と北を入れ替える", &s.swap_east_north);
    if (changed) f.commands.push_back(SetUnderlay{i, s});
    ImGui::PopID();
  }
}

}  // namespace

void draw_overlay_panel(PanelFrame& f) {
  ImGui::BeginDisabled(f.state.jobs.busy());
  tin_section(f);
  drawing_section(f);
  underlay_section(f);
  ImGui::EndDisabled();
}

}  // namespace zelphar
