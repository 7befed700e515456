// 分類設定: per listed class its point size, the colour of its selected points and
// whether range selection picks it, and すべて初期に戻す.

#include "dialogs/tool_window_widgets.h"
#include "dialogs/ui_dialogs.h"
#include "state/app_state.h"
#include "state/choice_lists.h"

namespace zelphar {
namespace {

constexpr float kWindowWidth = 330;

void style_row(DialogFrame& f, uint8_t code) {
  const AppState& app = f.state;
  const ClassEntry& e = app.work.class_table[code];
  ClassStyle style = app.work.class_styles[code];
  bool changed = false;
  ImGui::PushID(code);
  const ImVec2 at = ImGui::GetCursorScreenPos();
  ImGui::GetWindowDrawList()->AddRectFilled(at, ImVec2(at.x + 10, at.y + 10),
                                            IM_COL32(e.colour.r, e.colour.g, e.colour.b, 255), 2);
  ImGui::Dummy(ImVec2(10, 10));
  ImGui::SameLine();
  ImGui::TextUnformatted(e.name.c_str());
  ImGui::TableNextColumn();
  const Choices sizes = point_size_choices();
  const int64_t size_value = style.size_index > 9 ? kFollowGeneralPointSize : style.size_index;
  ImGui::SetNextItemWidth(100);
  if (ImGui::BeginCombo("##look_size", chosen_label(sizes, size_value).c_str())) {
    for (const Choice& c : sizes)
      if (ImGui::Selectable(c.label.c_str(), c.value == size_value)) {
        style.size_index = static_cast<uint8_t>(c.value);
        changed = true;
      }
    ImGui::EndCombo();
  }
  ImGui::TableNextColumn();
  float colour[3] = {style.selected_colour.r / 255.f, style.selected_colour.g / 255.f,
                     style.selected_colour.b / 255.f};
  if (ImGui::ColorEdit3("##selected", colour, ImGuiColorEditFlags_NoInputs | ImGuiColorEditFlags_NoLabel)) {
    auto byte = [](float v) { return static_cast<uint8_t>(v * 255.f + 0.5f); };
    style.selected_colour = Rgb{byte(colour[0]), byte(colour[1]), byte(colour[2])};
    changed = true;
  }
  ImGui::TableNextColumn();
  changed |= ImGui::Checkbox("##selectable", &style.selectable);
  if (ImGui::IsItemHovered()) ImGui::SetTooltip("外すと、表示したまま範囲選択で選ばれません");
  ImGui::PopID();
  if (changed) f.commands.push_back(SetClassStyle{code, style});
}

}  // namespace

void draw_class_settings_window(DialogFrame& f) {
  if (!f.state.view.class_settings_open) return;
  bool open = true;
  if (begin_tool_window("分類設定", kWindowWidth, {WindowPlace::FromLeft, 270, 120}, &open, true)) {
    ImGui::PushStyleVar(ImGuiStyleVar_CellPadding, ImVec2(8, 4));
    if (ImGui::BeginTable("class_looks", 4)) {
      for (const char* head : {"分類", "点サイズ", "選んだ点の色", "点群選択"}) {
        ImGui::TableNextColumn();
        ImGui::TextUnformatted(head);
      }
      for (uint8_t code : present_class_codes(f.state.work.class_counts, f.state.work.extra_classes)) {
        ImGui::TableNextColumn();
        style_row(f, code);
      }
      ImGui::EndTable();
    }
    ImGui::PopStyleVar();
    if (ImGui::Button("すべて初期に戻す")) f.commands.push_back(ResetClassStyles{});
  }
  end_tool_window(true);
  if (!open) f.commands.push_back(ShowToolWindow{ToolWindow::ClassSettings, false});
}

}  // namespace zelphar
