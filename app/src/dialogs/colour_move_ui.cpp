// 色で分類を移す: the colour picked with the eyedropper or a colour button, its ゆるさ, the
// class the points of that colour move to, and the run.

#include <imgui.h>

#include <algorithm>
#include <array>
#include <cstring>

#include "commands/class_commands.h"
#include "dialogs/class_windows_logic.h"
#include "dialogs/tool_window_widgets.h"
#include "dialogs/tool_windows.h"
#include "panels/class_widgets.h"
#include "panels/kit/text_styles.h"
#include "panels/kit/tool_buttons.h"
#include "panels/panel_widgets.h"
#include "state/app_state.h"

namespace zelphar {
namespace {

constexpr float kWindowWidth = 230;
constexpr float kClassComboWidth = 190;
constexpr int kMaxTolerance = 128;
constexpr size_t kNameBytes = 256;

void colour_pick_row(ToolWindowFrame& f, FilterTab& tab) {
  ImGui::AlignTextToFramePadding();
  ImGui::TextUnformatted("色");
  ImGui::SameLine();
  colour_button("##pick_colour", tab.picked_colour);
  ImGui::SameLine();
  if (tool_button("スポイト", tab.colour_picking))
    f.commands.push_back(SetColourPicking{!tab.colour_picking});
  if (tab.colour_picking) caption_label(kPickColourCaption);
}

void colour_pick_tolerance(FilterTab& tab) {
  ImGui::AlignTextToFramePadding();
  ImGui::TextUnformatted("ゆるさ");
  ImGui::SameLine();
  int tolerance = tab.colour_tolerance;
  if (ImGui::SliderInt("##tolerance", &tolerance, 0, kMaxTolerance, "%d", ImGuiSliderFlags_AlwaysClamp))
    tab.colour_tolerance = static_cast<uint8_t>(std::clamp(tolerance, 0, kMaxTolerance));
}

void colour_target(const AppState& app, FilterTab& tab) {
  ImGui::TextUnformatted("移す先の分類");
  const int64_t selected = tab.colour_new_class ? kNewClassChoice : tab.colour_target_class;
  int64_t chosen = 0;
  if (choice_combo("##cm_to", kClassComboWidth, colour_target_label(tab, app.work.class_table),
                   class_target_choices(present_class_codes(app), app.work.class_table), selected, chosen)) {
    tab.colour_new_class = chosen == kNewClassChoice;
    if (!tab.colour_new_class) tab.colour_target_class = static_cast<uint8_t>(chosen);
  }
  if (tab.colour_new_class) {
    ImGui::SetNextItemWidth(kClassComboWidth);
    std::array<char, kNameBytes> name{};
    std::memcpy(name.data(), tab.colour_new_class_name.data(),
                std::min(tab.colour_new_class_name.size(), kNameBytes - 1));
    if (ImGui::InputTextWithHint("##cm_name", kNewClassHint, name.data(), name.size()))
      tab.colour_new_class_name = name.data();
  }
}

}  // namespace

void draw_colour_move_window(ToolWindowFrame& f) {
  FilterTab& tab = f.tabs.of<FilterTab>();
  if (!tab.colour_move_open) return;
  bool open = true;
  if (begin_tool_window("色で分類を移す", kWindowWidth, {WindowPlace::FromLeft, 545, 420}, &open, true)) {
    ImGui::BeginDisabled(!can_run(f.state));
    colour_pick_row(f, tab);
    colour_pick_tolerance(tab);
    colour_target(f.state, tab);
    if (tool_button("実行", true)) f.commands.push_back(MoveClassByColour{});
    ImGui::EndDisabled();
    if (!tab.colour_move_message.empty()) caption_label(tab.colour_move_message.c_str());
  }
  end_tool_window(true);
  if (!open) {
    tab.colour_move_open = false;
    tab.colour_picking = false;
  }
}

}  // namespace zelphar
