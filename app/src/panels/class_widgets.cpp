/*
 * Draws the class controls that several windows share. invalid_target_combo builds on choice_combo
 * to pick the target class, then adds the move buttons from reclass_buttons. The target is written
 * straight into the shared choices, while a move goes out as a command. WrapRow decides before an
 * item is drawn whether it still fits beside the last one.
 */
#include "panels/class_widgets.h"

#include "commands/class_commands.h"
#include "panels/kit/text_styles.h"
#include "panels/kit/tool_buttons.h"
#include "panels/panel_widgets.h"
#include "state/app_state.h"

namespace zelphar {
namespace {

constexpr float kTargetComboWidth = 150;
constexpr float kSmallIconRoom = 18;
constexpr float kSectionSpace = 4;

}  // namespace

// Leaves chosen untouched when nothing is picked, so callers must test the result before using it.
bool choice_combo(const char* id, float width, const std::string& closed, const Choices& entries,
                  int64_t selected, int64_t& chosen) {
  bool picked = false;
  ImGui::SetNextItemWidth(width);
  if (ImGui::BeginCombo(id, closed.c_str())) {
    for (size_t i = 0; i < entries.size(); ++i) {
      // The index serves as the ID, so two entries with the same label still work apart.
      ImGui::PushID(static_cast<int>(i));
      if (ImGui::Selectable(entries[i].label.c_str(), entries[i].value == selected)) {
        chosen = entries[i].value;
        picked = true;
      }
      ImGui::PopID();
    }
    ImGui::EndCombo();
  }
  return picked;
}

void invalid_target_combo(const AppState& app, ClassChoices& choices, bool enabled, ReclassForm form,
                          std::vector<Command>& out) {
  const ClassTable& table = app.work.class_table;
  const Choices entries = change_target_choices(present_class_codes(app), table);
  int64_t chosen = 0;
  // A target beyond the table shows an empty text instead of reading past the end.
  const std::string closed = choices.target < table.size() ? table[choices.target].name : std::string();
  if (choice_combo("##inv_to", kTargetComboWidth, closed, entries, choices.target, chosen))
    choices.target = static_cast<uint8_t>(chosen);
  if (form == ReclassForm::Small) ImGui::Separator();
  if (form == ReclassForm::Large) ImGui::SameLine();  // one row of the tool panel
  reclass_buttons(choices, enabled, form, out);
}

void reclass_buttons(const ClassChoices& choices, bool enabled, ReclassForm form, std::vector<Command>& out) {
  // A disabled button does not report a press, so no command is queued while enabled is false.
  ImGui::BeginDisabled(!enabled);
  const auto button = form == ReclassForm::Large ? tool_button : small_tool_button;
  if (button("分類にする", false)) out.push_back(ReclassMarked{choices.target});
  ImGui::SameLine();
  if (button("新しい分類へ", false)) out.push_back(ReclassToNewClass{});
  ImGui::EndDisabled();
}

// ImGui starts a new line by itself, so wrapping means leaving SameLine out. If the last item ends
// at 200, the spacing is 8 and the width 60, the item stays on the row when the edge is at 268 or
// further. It measures from the last item drawn, so call it directly before the new one.
void WrapRow::next(float width) {
  if (!first_) {
    const float right = ImGui::GetItemRectMax().x + ImGui::GetStyle().ItemSpacing.x + width;
    const float edge = ImGui::GetWindowPos().x + ImGui::GetWindowContentRegionMax().x;
    if (right <= edge) ImGui::SameLine();
  }
  first_ = false;
}

void WrapRow::next_button(const char* label, bool with_icon) {
  // The true leaves out the part of the label after ##, which is not shown.
  const float text = ImGui::CalcTextSize(label, nullptr, true).x + ImGui::GetStyle().FramePadding.x * 2;
  next(text + (with_icon ? kSmallIconRoom : 0));
}

void titled_section_title(const char* title) {
  ImGui::Dummy(ImVec2(0, kSectionSpace));
  caption_label(title);
}

}  // namespace zelphar
