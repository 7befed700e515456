/*
 * Draws the overlay sections for one frame, with input blocked while jobs.busy() holds. The work
 * state is read-only here: a row copies the values it edits into locals, lets the widgets change
 * the copies and pushes a command with the row index and the new values. Display choices held in
 * the tool tabs, such as the chosen density result, the legend colours and the TIN switches, are
 * written in place instead. Rows repeat the same widget labels, so the ImGui id pushed around a
 * row is what tells them apart.
 */
#include "panels/overlay_panel.h"

#include <imgui.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <string>

#include "commands/overlay_panel_commands.h"
#include "dialogs/density_windows_logic.h"
#include "dialogs/layer_windows_logic.h"
#include "panels/panel_widgets.h"
#include "state/app_state.h"
#include "view/density_display.h"
#include "zelphar/text_format.h"

namespace zelphar {
namespace {

constexpr size_t kNameBytes = 256;
constexpr std::array<const char*, 4> kDensityLegend = {"基準の半分未満", "基準未満", "基準以上",
                                                       "基準の2倍以上"};

// The checkbox writes to visible at once, so the old value is kept to choose the hover text: a row
// that was visible offers to hide it. Callers pass a local copy and send the result as a command
// or with their settings.
bool eye_checkbox(bool& visible, const char* show_text, const char* hide_text) {
  const bool was = visible;
  const bool changed = ImGui::Checkbox("##visible", &visible);
  item_hover_text(was ? hide_text : show_text);
  return changed;
}

// A small "×" without a frame.
bool small_close_button(const char* hover) {
  ImGui::PushStyleColor(ImGuiCol_Button, ImVec4(0, 0, 0, 0));
  const bool clicked = ImGui::SmallButton("×");
  ImGui::PopStyleColor();
  item_hover_text(hover);
  return clicked;
}

// kDensityLegend is indexed by the position in tab.colours, so the colours must not outnumber its
// four texts, and both must keep the same order.
void density_legend(PanelFrame& f) {
  DensityTab& tab = f.tabs.of<DensityTab>();
  for (size_t k = 0; k < tab.colours.size(); ++k) {
    ImGui::PushID(static_cast<int>(k));
    colour_button("##legend", tab.colours[k]);
    ImGui::SameLine();
    ImGui::TextUnformatted(kDensityLegend[k]);
    ImGui::PopID();
  }
  // The view rebuilds the images whenever the colours differ from the ones they were drawn with.
  if (ImGui::Button("色を初期に戻す") && tab.colours != kDefaultDensityColours)
    tab.colours = kDefaultDensityColours;
}

void density_section(PanelFrame& f) {
  const std::vector<DensityEntry>& results = f.state.work.density_results;
  if (results.empty() || !ImGui::CollapsingHeader("点密度レイヤ", ImGuiTreeNodeFlags_DefaultOpen)) return;
  DensityTab& tab = f.tabs.of<DensityTab>();
  const bool cm = f.tabs.of<MeasureTab>().lengths_in_cm;
  ImGui::PushID("density_rows");
  for (size_t i = 0; i < results.size(); ++i) {
    const DensityEntry& e = results[i];
    ImGui::PushID(static_cast<int>(i));
    bool visible = e.visible;
    if (eye_checkbox(visible, "このレイヤを見せる", "このレイヤを隠す"))
      f.commands.push_back(SetDensityShown{i, visible});
    ImGui::SameLine();
    // RadioButton only reports the click; the assignment stores the choice. Rows already drawn
    // compared against the old value, so their marks change in the next frame.
    if (ImGui::RadioButton("##active", tab.selected == i)) tab.selected = i;
    item_hover_text("結果の表示と、CSV保存の対象にする");
    ImGui::SameLine();
    const std::string label = format_text("{}（{}・{}点）", e.name, density_cell_text(e.result.grid.cell, cm),
                                          shortest(e.result.target_density));
    ImGui::TextUnformatted(label.c_str());
    ImGui::SameLine();
    if (small_close_button("このレイヤを削除")) f.commands.push_back(AskDeleteDensity{i});
    ImGui::PopID();
  }
  density_legend(f);
  ImGui::PopID();
}

// One command carries visibility, colour and name together, so a change to one of them resends the
// other two from their current copies.
void tin_row(PanelFrame& f, size_t i) {
  const TinEntry& e = f.state.work.tins[i];
  ImGui::PushID(static_cast<int>(i));
  bool visible = e.visible;
  Rgb colour = e.colour;
  bool changed = eye_checkbox(visible, "この三角網を見せる", "この三角網を隠す");
  ImGui::SameLine();
  if (ImGui::RadioButton("##active", f.state.work.active_tin_index == i && f.state.work.active_tin))
    f.commands.push_back(SelectTin{i});
  item_hover_text("この三角網を選ぶ");
  ImGui::SameLine();
  // The |= form still draws the widget after an earlier change; a short-circuiting || would leave
  // it out for that frame.
  changed |= colour_button("##colour", colour);
  ImGui::SameLine();
  std::array<char, kNameBytes> name{};
  // Copies at most 255 bytes into the zeroed array, so the last byte stays zero and InputText gets
  // a terminated string.
  std::memcpy(name.data(), e.name.data(), std::min(e.name.size(), kNameBytes - 1));
  // What is left of the row less the delete button, so that stays inside the panel.
  const ImGuiStyle& style = ImGui::GetStyle();
  // A small button keeps the horizontal padding, so the width is the glyph, padding on both sides
  // and the gap before it. With 200 left, a glyph 10 wide, padding 6 and spacing 6, that is 28 and
  // the name field gets 172.
  const float close_width = ImGui::CalcTextSize("×").x + 2 * style.FramePadding.x + style.ItemSpacing.x;
  ImGui::SetNextItemWidth(std::max(60.f, ImGui::GetContentRegionAvail().x - std::max(24.f, close_width)));
  changed |= ImGui::InputText("##name", name.data(), name.size());
  if (changed) f.commands.push_back(SetTinEntry{i, visible, colour, name.data()});
  ImGui::SameLine();
  if (small_close_button("この三角網を削除")) f.commands.push_back(AskDeleteTin{i});
  ImGui::PopID();
}

void tin_section(PanelFrame& f) {
  TinTab& tab = f.tabs.of<TinTab>();
  // Without a TIN nothing would be left to see.
  if (f.state.work.tins.empty()) tab.show_cloud = true;
  if (f.state.work.tins.empty() || !ImGui::CollapsingHeader("三角網レイヤ", ImGuiTreeNodeFlags_DefaultOpen))
    return;
  ImGui::Checkbox("三角網を表示", &tab.show_tins);
  ImGui::SameLine();
  ImGui::Checkbox("点群を表示", &tab.show_cloud);
  ImGui::Checkbox("面", &tab.tin_faces_shown);
  ImGui::SameLine();
  ImGui::Checkbox("線", &tab.tin_edges_shown);
  ImGui::PushID("tin_rows");
  for (size_t i = 0; i < f.state.work.tins.size(); ++i) tin_row(f, i);
  ImGui::PopID();
}

void layer_rows(PanelFrame& f, size_t i) {
  const WorkState& w = f.state.work;
  const CadLayer& layer = w.drawing_layers[i];
  ImGui::PushID(static_cast<int>(i));
  bool visible = layer.visible, breakline = layer.breakline;
  // SetLayerFlags carries both flags, so this box and the breakline box below share the two locals
  // and each sends the pair.
  if (eye_checkbox(visible, "このレイヤを見せる", "このレイヤを隠す"))
    f.commands.push_back(SetLayerFlags{i, visible, breakline});
  ImGui::SameLine();
  Rgb colour = layer.colour;
  float width = layer_line_width(layer);
  if (colour_button("##colour", colour)) f.commands.push_back(SetLayerStyle{i, colour, width});
  ImGui::SameLine();
  if (small_close_button("このレイヤを消す")) f.commands.push_back(AskDeleteLayer{i});
  ImGui::SameLine();
  const std::optional<std::string>& target = f.state.overlays.drawing.line_target_layer;
  if (ImGui::RadioButton(layer.name.c_str(), target && *target == layer.name))
    f.commands.push_back(SetLineTargetLayer{i});
  item_hover_text("線を追加するときの追加先にする");

  const std::string label = format_text("ブレイクライン（{}本）", layer.polylines.size());
  if (ImGui::Checkbox(label.c_str(), &breakline)) f.commands.push_back(SetLayerFlags{i, visible, breakline});
  ImGui::SameLine();
  ImGui::TextUnformatted("線の太さ");
  ImGui::SameLine();
  ImGui::SetNextItemWidth(60);
  // AlwaysClamp holds typed values to the range as well; without it a width entered by keyboard
  // could leave the range.
  if (ImGui::DragFloat("##width", &width, 0.1f, kMinLineWidth, kMaxLineWidth, "%.1f",
                       ImGuiSliderFlags_AlwaysClamp))
    f.commands.push_back(SetLayerStyle{i, layer.colour, width});
  ImGui::PopID();
}

void drawing_section(PanelFrame& f) {
  const WorkState& w = f.state.work;
  if (w.drawing_layers.empty() || !ImGui::CollapsingHeader("外部図形", ImGuiTreeNodeFlags_DefaultOpen))
    return;
  bool swap = w.drawing_axes_swapped;
  if (ImGui::Checkbox("XとYを入れ替え", &swap)) f.commands.push_back(SetDrawingSwap{swap});
  ImGui::PushID("layer_rows");
  for (size_t i = 0; i < w.drawing_layers.size(); ++i) layer_rows(f, i);
  ImGui::PopID();
  if (ImGui::Button("全部消す")) f.commands.push_back(AskDeleteAllLayers{});
}

// The drape choice, its height and 読み直す; true when something changed.
bool drape_controls(UnderlaySettings& s) {
  bool changed = false;
  // The button is tested first so that it is drawn in either mode. The second test ignores a click
  // on the mode already chosen, which would otherwise count as a change.
  if (ImGui::RadioButton("地形に沿わせる", s.draped) && !s.draped) {
    s.draped = true;
    changed = true;
  }
  item_hover_text("点群の地面の高さに沿わせて貼ります");
  ImGui::SameLine();
  if (ImGui::RadioButton("平らに貼る", !s.draped) && s.draped) {
    s.draped = false;
    changed = true;
  }
  ImGui::SetNextItemWidth(100);
  if (s.draped) {
    changed |= ImGui::DragScalar("高さのずれ", ImGuiDataType_Double, &s.height_offset, 0.05f, nullptr,
                                 nullptr, "%.2f m");
    ImGui::SameLine();
    // The request to read the heights again travels inside the settings, so changed must be set
    // with it or the caller would not send them.
    if (ImGui::Button("読み直す")) s.redrape = changed = true;
    item_hover_text("点群の分類を変えたあとなどに、地面の高さを読み直します");
  } else {
    changed |=
        ImGui::DragScalar("貼る高さ", ImGuiDataType_Double, &s.flat_height, 0.5f, nullptr, nullptr, "%.2f m");
  }
  return changed;
}

// Works on a copy of the settings and sends it once at the end, after the header row and the body
// have both had their say in changed.
void underlay_block(PanelFrame& f, size_t i) {
  const UnderlayImage& u = f.state.work.underlays[i];
  UnderlaySettings s = underlay_settings(u);
  const int id = static_cast<int>(i);
  ImGui::Indent();
  ImGui::PushID("overlay");
  ImGui::PushID(id);
  bool changed = eye_checkbox(s.visible, "この下敷きを見せる", "この下敷きを隠す");
  ImGui::SameLine();
  ImGui::TextUnformatted(u.name.c_str());
  ImGui::SameLine();
  if (small_close_button("この下敷きを外す")) f.commands.push_back(RemoveUnderlay{i});
  ImGui::PopID();
  ImGui::PopID();
  ImGui::PushID("overlay_body");
  ImGui::PushID(id);
  changed |= drape_controls(s);
  ImGui::SetNextItemWidth(120);
  changed |= ImGui::SliderFloat("濃さ", &s.opacity, 0, 1);
  changed |= ImGui::Checkbox("東と北を入れ替える", &s.swap_east_north);
  item_hover_text("位置がずれるときに使います");
  ImGui::PopID();
  ImGui::PopID();
  ImGui::Unindent();
  if (changed) f.commands.push_back(SetUnderlay{i, s});
}

void underlay_section(PanelFrame& f) {
  const WorkState& w = f.state.work;
  // A running underlay job opens the section even with no images yet, so that the loading text has
  // a place.
  if ((w.underlays.empty() && !f.state.jobs.underlay) ||
      !ImGui::CollapsingHeader("下敷きレイヤ（GeoTIFF）", ImGuiTreeNodeFlags_DefaultOpen))
    return;
  if (f.state.jobs.underlay) ImGui::TextUnformatted("画像を読み込んでいます…");
  for (size_t i = 0; i < w.underlays.size(); ++i) underlay_block(f, i);
}

// A toggle showing whether the flight-route window is open; a click flips it.
void flight_route_row(PanelFrame& f) {
  const size_t routes = f.state.work.flight_routes.size();
  if (routes == 0) return;
  const bool open = f.state.overlays.flight_route_window;
  const std::string label = format_text("飛行ルート（{}本）…", routes);
  if (ImGui::Selectable(label.c_str(), open)) f.commands.push_back(SetFlightRoutePanel{!open});
}

}  // namespace

// The sections return early on their own, so BeginDisabled and EndDisabled stay paired here. The
// scope stops clicks but not the code inside it: tin_section still turns the cloud on when no TIN
// is left.
void draw_overlay_panel(PanelFrame& f) {
  ImGui::BeginDisabled(f.state.jobs.busy());
  flight_route_row(f);
  density_section(f);
  tin_section(f);
  drawing_section(f);
  underlay_section(f);
  ImGui::EndDisabled();
}

}  // namespace zelphar
