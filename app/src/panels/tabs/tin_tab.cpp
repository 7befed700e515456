// 三角網: drawing layers, the TIN windows, LandXML, the TIN edit tools, drawing new lines
// into a layer and editing drawing lines.

#include <imgui.h>

#include <string>
#include <utility>
#include <vector>

#include "overlays/cad_layers.h"
#include "panels/kit/tool_buttons.h"
#include "panels/panel_widgets.h"
#include "panels/tabs/tab_frame.h"
#include "panels/titled_group.h"
#include "panels/tool_tabs_logic.h"
#include "state/app_state.h"
#include "state/choice_lists.h"
#include "state/record_lists.h"
#include "state/tool_tabs.h"

namespace zelphar {
namespace {

constexpr float kLayerComboWidth = 110;

// The tools behave as one choice: the active one is drawn selected, and tin_tool_after_click works
// out the next tool from the current and the clicked one.
void draw_tin_edit_buttons(TabFrame& f, const TinPageButtons& b, TinTool current) {
  const std::pair<const char*, TinTool> tools[] = {{"辺の入れ替え", TinTool::FlipEdge},
                                                   {"点の削除", TinTool::DeleteVertex},
                                                   {"面の削除", TinTool::DeleteFace},
                                                   {"面の作成", TinTool::CreateFace},
                                                   {"穴埋め", TinTool::FillHole}};
  GroupRow row;
  for (const auto& [label, tool] : tools) {
    row.next();
    if (tool_button(label, current == tool))
      f.commands.push_back(SetTinTool{tin_tool_after_click(current, tool)});
  }
  // Undo is the last item, so leaving early only shortens the row.
  if (!b.undo_tin_edit_shown) return;
  row.next();
  if (tool_button("元に戻す", false)) f.commands.push_back(UndoTinEdit{});
}

void draw_drawing_buttons(TabFrame& f, const TinPageButtons& b) {
  const bool adding = f.state.overlays.new_layer_window;
  GroupRow row;
  row.next();
  if (tool_button_if(b.import_drawing, "外部図形読込")) f.commands.push_back(ImportDrawing{});
  row.next();
  // The command carries the wanted state rather than a toggle: with the window open it sends
  // false.
  if (tool_button_if(b.add_layer, "レイヤを追加", adding)) f.commands.push_back(SetNewLayerWindow{!adding});
  row.next();
  if (tool_button_if(b.save_drawing, "図形を保存")) f.commands.push_back(SaveDrawing{});
}

// These flags belong to the page itself, so a click flips them at once instead of queuing a
// command.
void draw_create_buttons(TinTab& tab, const TinPageButtons& b) {
  GroupRow row;
  row.next();
  if (tool_button("三角網作成", tab.create_window)) tab.create_window = !tab.create_window;
  row.next();
  if (tool_button_if(b.tin_results, "三角網の結果", tab.result_window))
    tab.result_window = !tab.result_window;
}

void draw_target_layer_combo(TabFrame& f) {
  const AppState& app = f.state;
  const std::string shown = line_target_layer_name(app.work.drawing_layers, app.overlays.drawing);
  const std::vector<std::string> names = cad_layer_names(app.work.drawing_layers);
  // The label over the list keeps the page within the window's width.
  ImGui::BeginGroup();
  ImGui::TextUnformatted("選択レイヤ");
  ImGui::SetNextItemWidth(kLayerComboWidth);
  if (ImGui::BeginCombo("##cad_target_combo", shown.c_str())) {
    for (const Choice& c : layer_target_choices(names)) {
      // Keeps entries with equal labels apart; ImGui would otherwise derive the same ID for both.
      ImGui::PushID(static_cast<int>(c.value));
      // The highlight goes by name, and the new-layer entry is left out so that it is not marked
      // even if its label equals the shown name. On a click that entry has to be told apart before
      // the cast to size_t; a value of 2 is sent as layer 2. Both branches are wrapped in Command
      // because the conditional needs one type.
      if (ImGui::Selectable(c.label.c_str(), c.value != kNewLayerChoice && c.label == shown))
        f.commands.push_back(c.value == kNewLayerChoice
                                 ? Command{SetNewLayerWindow{true}}
                                 : Command{SetLineTargetLayer{static_cast<size_t>(c.value)}});
      ImGui::PopID();
    }
    // Belongs inside the branch, since ImGui expects EndCombo only after a BeginCombo that
    // returned true.
    ImGui::EndCombo();
  }
  ImGui::EndGroup();
  // The group just closed counts as one item, so the text shows over the label as well as the
  // list.
  item_hover_text("線の入れ先のレイヤ");
}

void draw_line_creation_buttons(TabFrame& f, const TinPageButtons& b) {
  const bool drawing = f.state.view.tools.line_draw_mode;
  GroupRow row;
  row.next();
  if (tool_button_if(b.auto_lines, "自動作成")) f.commands.push_back(AutoBreaklines{});
  row.next();
  if (tool_button_if(b.draw_line, "線を引く", drawing)) f.commands.push_back(SetLineDrawing{!drawing});
  if (b.confirm_line_shown) {
    row.next();
    if (tool_button("確定", false)) f.commands.push_back(CommitDrawnLine{});
  }
  // Height of the label line with its spacing plus the list below it, for example 14 + 4 + 20 =
  // 38.
  row.next(ImGui::GetTextLineHeightWithSpacing() + ImGui::GetFrameHeight());
  draw_target_layer_combo(f);
}

// Edit and cut are asked for through one LineTool value: while cutting, a click on 線を修正 asks for
// Edit and a click on 線を切断 asks for None.
void draw_line_edit_buttons(TabFrame& f, const TinPageButtons& b) {
  const LineToolModes& m = f.state.overlays.line_tools;
  GroupRow row;
  row.next();
  if (tool_button_if(b.edit_lines, "線を修正", m.edit))
    f.commands.push_back(SetLineTool{m.edit ? LineTool::None : LineTool::Edit});
  row.next();
  if (tool_button_if(b.edit_lines, "線を切断", m.cut))
    f.commands.push_back(SetLineTool{m.cut ? LineTool::None : LineTool::Cut});
  // These are left out rather than greyed out, so the row grows and shrinks with the flag.
  if (b.line_sub_tools_shown) {
    row.next();
    if (tool_button("線を削除", false)) f.commands.push_back(AskDeleteLine{});
    row.next();
    if (tool_button("点を移動", m.vertex_move)) f.commands.push_back(SetVertexMove{!m.vertex_move});
    row.next();
    // Unlike its neighbour, this button sends the same opening command when it is already drawn
    // selected.
    if (tool_button("レイヤ変更", m.layer_change)) f.commands.push_back(OpenLayerChange{});
  }
  if (b.undo_line_edit_shown) {
    row.next();
    if (tool_button("1つ戻す", false)) f.commands.push_back(UndoCadEdit{});
  }
}

}  // namespace

void TinTab::draw(TabFrame& f) {
  // Worked out once and handed to the groups, so they agree within a frame. Clicks are queued
  // rather than applied to f.state, so an early group cannot change what a later one shows.
  const TinPageButtons b = tin_page_buttons(f.state);
  GroupRow groups;
  groups.next();
  titled_group("外部図形", [&] { draw_drawing_buttons(f, b); });
  groups.next();
  titled_group("作成", [&] { draw_create_buttons(*this, b); });
  groups.next();
  titled_group("LandXML", [&] {
    GroupRow row;
    row.next();
    if (tool_button_if(b.import_landxml, "LandXML読込")) f.commands.push_back(ImportLandXml{});
    row.next();
    if (tool_button_if(b.export_landxml, "LandXML書出")) f.commands.push_back(ExportLandXml{});
  });
  groups.next();
  // `tool` is only read here; a click asks for the change through SetTinTool.
  titled_group("三角網の編集", [&] { draw_tin_edit_buttons(f, b, tool); });
  groups.next();
  titled_group("線の作成", [&] { draw_line_creation_buttons(f, b); });
  groups.next();
  titled_group("外部図形の修正", [&] { draw_line_edit_buttons(f, b); });
}

}  // namespace zelphar
