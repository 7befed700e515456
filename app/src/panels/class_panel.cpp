// 分類・レイヤ: the classes of the open cloud, each with its visibility, colour, name,
// count and delete button, then ＋ 新しい分類, the display limit and 分類設定, the removal
// of empty added classes and the total.

#include <algorithm>
#include <array>
#include <cstring>

#include "commands/class_commands.h"
#include "panels/class_panel_logic.h"
#include "panels/kit/text_styles.h"
#include "panels/kit/tool_buttons.h"
#include "panels/overlay_panel.h"
#include "panels/panel_widgets.h"
#include "panels/ui_side.h"
#include "state/app_state.h"
#include "state/choice_lists.h"
#include "zelphar/text_format.h"

namespace zelphar {
namespace {

constexpr float kClassPanelWidth = 250;
// Includes the ending zero, so the field holds up to 255 bytes of name.
constexpr size_t kNameBytes = 256;
constexpr float kCodeBox = 18;
constexpr float kRowSpacing = 4;
// kNameRoomLeft is the width kept free to the right of the name field for the count and the ×.
constexpr float kNameRoomLeft = 70, kMinNameWidth = 60;
constexpr float kLimitComboWidth = 70;

// Where an item right of the last one may start, in window coordinates.
float after_last_item() {
  // The item's edge is in screen coordinates while SameLine counts from the window's left, hence
  // the subtraction.
  return ImGui::GetItemRectMax().x - ImGui::GetWindowPos().x + kRowSpacing;
}

// The code in caption style, centred in its box.
void code_box(uint8_t code) {
  const ImVec2 at = ImGui::GetCursorScreenPos();
  const std::string text = format_text("{}", code);
  ImVec2 size;
  {
    // Measured in the size the caption is drawn in; the normal text size would put it off centre.
    const ScopedTextSize caption(kTextSizes.caption);
    size = ImGui::CalcTextSize(text.c_str());
  }
  ImGui::SetCursorScreenPos(ImVec2(at.x + (kCodeBox - size.x) / 2, at.y + (kCodeBox - size.y) / 2));
  caption_label(text.c_str());
  // The text was placed freely inside the box. Going back and claiming the full box with Dummy
  // gives codes of one, two or three digits the same width, so the name fields line up.
  ImGui::SetCursorScreenPos(at);
  ImGui::Dummy(ImVec2(kCodeBox, kCodeBox));
}

// The count and a frameless ×, at the row's right end.
void delete_class_entry(PanelFrame& f, uint8_t code, uint64_t count) {
  const std::string text = with_commas(count);
  float width = 0;
  {
    const ScopedTextSize caption(kTextSizes.caption);
    width = ImGui::CalcTextSize(text.c_str()).x + kRowSpacing + ImGui::CalcTextSize("×").x +
            ImGui::GetStyle().FramePadding.x * 2;
  }
  // Right-aligned, unless the name field already reaches that far; then the count follows it
  // instead of overlapping.
  ImGui::SameLine(std::max(after_last_item(), ImGui::GetWindowContentRegionMax().x - width));
  ImGui::AlignTextToFramePadding();
  caption_label(text.c_str());
  ImGui::SameLine(0, kRowSpacing);
  const ScopedTextSize caption(kTextSizes.caption);
  ImGui::PushStyleColor(ImGuiCol_Button, ImVec4(0, 0, 0, 0));
  ImGui::PushStyleColor(ImGuiCol_Text, ImGui::GetStyle().Colors[ImGuiCol_TextDisabled]);
  if (ImGui::SmallButton("×")) f.commands.push_back(AskDeleteClass{code});
  ImGui::PopStyleColor(2);
  item_hover_text(kDeleteClassHover);
}

// Draws one class and changes nothing itself: its controls queue commands, and the row goes on
// showing the table's values until those are carried out.
void class_visibility_row(PanelFrame& f, uint8_t code) {
  const ClassEntry& e = f.state.work.class_table[code];
  // The rows repeat the same widget labels, so the class code is what keeps their ImGui IDs apart.
  ImGui::PushID(code);
  ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, ImVec2(kRowSpacing, ImGui::GetStyle().ItemSpacing.y));
  if (legend_icon_row(e.visible ? "eye_on" : "eye_off", e.visible ? kHideClassHover : kShowClassHover))
    f.commands.push_back(SetClassVisible{code, !e.visible});
  ImGui::SameLine();
  code_box(code);
  ImGui::SameLine();
  // The button works on a copy; a new colour leaves this row through the command.
  Rgb colour = e.colour;
  if (colour_button("##colour", colour)) f.commands.push_back(SetClassColour{code, colour});
  ImGui::SameLine();
  // Every edit is taken at once, so the field's text and the class's name never differ.
  std::array<char, kNameBytes> name{};
  // Copies at most 255 bytes into a zeroed array, so the text ends in a zero even when the name is
  // longer.
  std::memcpy(name.data(), e.name.data(), std::min(e.name.size(), kNameBytes - 1));
  // With 170 points left the field takes 100; in a narrow panel it stops shrinking at 60.
  ImGui::SetNextItemWidth(std::max(kMinNameWidth, ImGui::GetContentRegionAvail().x - kNameRoomLeft));
  if (ImGui::InputText("##name", name.data(), name.size()))
    f.commands.push_back(RenameClass{code, name.data()});
  delete_class_entry(f, code, class_point_count(f.state, code));
  ImGui::PopStyleVar();
  ImGui::PopID();
}

void class_settings_section(PanelFrame& f) {
  if (ImGui::Button("＋ 新しい分類")) f.commands.push_back(AddNewClass{});
  ImGui::SameLine();
  ImGui::SetNextItemWidth(kLimitComboWidth);
  const uint64_t limit = f.view.display_point_limit;
  if (ImGui::BeginCombo("##target_points", display_limit_label(limit).c_str())) {
    // A choice goes through display_point_cap before it is compared with the current limit, while
    // the command carries the choice's own value.
    for (const Choice& c : display_limit_choices())
      if (ImGui::Selectable(c.label.c_str(), display_point_cap(c.value) == limit))
        f.commands.push_back(SetDisplayLimit{c.value});
    ImGui::EndCombo();
  }
  item_hover_text(display_limit_hover(f.state).c_str());
  ImGui::SameLine();
  // Works as a toggle: it sends the opposite of the window's present state.
  if (ImGui::Button("分類設定"))
    f.commands.push_back(ShowToolWindow{ToolWindow::ClassSettings, !f.view.class_settings_open});
  item_hover_text(kClassSettingsHover);
}

// Shown while at least one added class is empty. A press queues one ResetClass for each code in
// the list worked out this frame.
void empty_classes_button(PanelFrame& f) {
  const WorkState& w = f.state.work;
  const std::vector<uint8_t> empty = empty_added_classes(w.extra_classes, w.class_counts);
  if (empty.empty()) return;
  if (ImGui::Button(remove_empty_classes_label(empty.size()).c_str()))
    for (uint8_t code : empty) f.commands.push_back(ResetClass{code});
}

void class_total_row(PanelFrame& f) {
  const std::string sum = with_commas(class_total(f.state.work.class_counts));
  ImGui::TextUnformatted("合計");
  ImGui::SameLine(
      std::max(after_last_item(), ImGui::GetWindowContentRegionMax().x - ImGui::CalcTextSize(sum.c_str()).x));
  ImGui::TextUnformatted(sum.c_str());
}

}  // namespace

void draw_class_panel(PanelFrame& f) {
  ViewArea& a = f.view.area;
  // Never wider than the area that is left, so the subtraction at the end cannot make the width
  // negative.
  const float w = std::min(kClassPanelWidth, a.w);
  if (begin_panel("##class_panel", a.x, a.y, w, a.h)) {
    heading_label("分類・レイヤ");
    if (f.state.work.thinned_on_load)
      warning_label(format_text("間引き読込 {}個に1個", f.state.work.load_thin_step).c_str());
    // Only the rows in sight are laid out: a cloud may list all 255 codes.
    const std::vector<uint8_t> codes = present_class_codes(f.state);
    // The clipper works out which rows are in sight from a single row height, so the class rows
    // must all be equally tall.
    ImGuiListClipper rows;
    rows.Begin(static_cast<int>(codes.size()));
    while (rows.Step())
      for (int i = rows.DisplayStart; i < rows.DisplayEnd; ++i)
        class_visibility_row(f, codes[static_cast<size_t>(i)]);
    class_settings_section(f);
    empty_classes_button(f);
    ImGui::Separator();
    class_total_row(f);
    draw_overlay_panel(f);
  }
  // Called whatever begin_panel returned, so it belongs outside the block.
  end_panel();
  // Takes the column off the left of the shared area, so what is laid out afterwards starts beside
  // it: an area at 0 that is 1000 wide becomes one at 250 that is 750 wide. This happens even when
  // the panel's contents were not drawn.
  a.x += w;
  a.w -= w;
}

}  // namespace zelphar
