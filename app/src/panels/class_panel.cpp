// 分類・レイヤ: the classes of the open cloud, each with its visibility, colour, name,
// count and delete button, then ＋ 新しい分類, the display limit and 分類設定.

#include <algorithm>
#include <array>
#include <cstring>

#include "commands/class_commands.h"
#include "panels/kit/text_styles.h"
#include "panels/overlay_panel.h"
#include "panels/panel_widgets.h"
#include "panels/ui_side.h"
#include "state/app_state.h"
#include "state/choice_lists.h"
#include "zelphar/decimate.h"
#include "zelphar/text_format.h"

namespace zelphar {
namespace {

constexpr float kClassPanelWidth = 250;
constexpr size_t kNameBytes = 256;

std::string with_commas(uint64_t n) {
  std::string digits = format_text("{}", n), out;
  for (size_t i = 0; i < digits.size(); ++i) {
    if (i > 0 && (digits.size() - i) % 3 == 0) out += ',';
    out += digits[i];
  }
  return out;
}

void class_row(PanelFrame& f, uint8_t code) {
  const ClassEntry& e = f.state.work.class_table[code];
  ImGui::PushID(code);
  bool visible = e.visible;
  if (ImGui::Checkbox("##visible", &visible)) f.commands.push_back(SetClassVisible{code, visible});
  if (ImGui::IsItemHovered()) ImGui::SetTooltip(e.visible ? "この分類を隠す" : "この分類を見せる");
  ImGui::SameLine();
  ImGui::TextDisabled("%u", unsigned{code});
  ImGui::SameLine();
  float colour[3] = {e.colour.r / 255.f, e.colour.g / 255.f, e.colour.b / 255.f};
  if (ImGui::ColorEdit3("##colour", colour, ImGuiColorEditFlags_NoInputs | ImGuiColorEditFlags_NoLabel)) {
    auto byte = [](float v) { return static_cast<uint8_t>(std::clamp(v, 0.f, 1.f) * 255.f + 0.5f); };
    f.commands.push_back(SetClassColour{code, Rgb{byte(colour[0]), byte(colour[1]), byte(colour[2])}});
  }
  ImGui::SameLine();
  // Every edit is taken at once, so the field's text and the class's name never differ.
  std::array<char, kNameBytes> name{};
  std::memcpy(name.data(), e.name.data(), std::min(e.name.size(), kNameBytes - 1));
  ImGui::SetNextItemWidth(std::max(60.f, ImGui::GetContentRegionAvail().x - 70));
  if (ImGui::InputText("##name", name.data(), name.size()))
    f.commands.push_back(RenameClass{code, name.data()});
  ImGui::SameLine();
  const std::string count = with_commas(class_point_count(f.state, code));
  ImGui::TextDisabled("%s", count.c_str());
  ImGui::SameLine();
  if (ImGui::SmallButton("×")) f.commands.push_back(AskDeleteClass{code});
  if (ImGui::IsItemHovered()) ImGui::SetTooltip("この分類を削除（点は別の分類へ移します）");
  ImGui::PopID();
}

std::string limit_label(uint64_t limit) {
  return limit >= kMaxDisplayPoints ? std::string("全点") : format_text("{}万点", limit / 10'000);
}

void class_settings_section(PanelFrame& f) {
  if (ImGui::Button("＋ 新しい分類")) f.commands.push_back(AddNewClass{});
  ImGui::SameLine();
  ImGui::SetNextItemWidth(70);
  const uint64_t limit = f.view.display_point_limit;
  if (ImGui::BeginCombo("##target_points", limit_label(limit).c_str())) {
    for (const Choice& c : display_limit_choices())
      if (ImGui::Selectable(c.label.c_str(), display_point_cap(c.value) == limit))
        f.commands.push_back(SetDisplayLimit{c.value});
    ImGui::EndCombo();
  }
  ImGui::SameLine();
  if (ImGui::Button("分類設定"))
    f.commands.push_back(ShowToolWindow{ToolWindow::ClassSettings, !f.view.class_settings_open});
  if (ImGui::IsItemHovered()) ImGui::SetTooltip("分類ごとの点の大きさ・選んだ点の見え方・選べるかどうか");
}

}  // namespace

void draw_class_panel(PanelFrame& f) {
  ViewArea& a = f.view.area;
  const float w = std::min(kClassPanelWidth, a.w);
  if (begin_panel("##class_panel", a.x, a.y, w, a.h)) {
    ImGui::TextUnformatted("分類・レイヤ");
    if (f.state.work.thinned_on_load)
      warning_label(format_text("間引き読込 {}個に1個", f.state.work.load_thin_step).c_str());
    for (uint8_t code : present_class_codes(f.state)) class_row(f, code);
    class_settings_section(f);
    ImGui::Separator();
    uint64_t total = 0;
    for (const auto& [c, n] : f.state.work.class_counts) total += n;
    const std::string sum = with_commas(total);
    ImGui::Text("合計  %s", sum.c_str());
    draw_overlay_panel(f);
  }
  end_panel();
  a.x += w;
  a.w -= w;
}

}  // namespace zelphar
