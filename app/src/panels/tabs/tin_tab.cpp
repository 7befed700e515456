// 三角網: its groups stand; the TIN, LandXML and drawing tools arrive with their commands.

#include <imgui.h>

#include <utility>

#include "panels/tabs/tab_frame.h"
#include "panels/titled_group.h"
#include "state/app_state.h"
#include "state/tool_tabs.h"

namespace zelphar {
namespace {

// A chosen tool's button switches it off again.
void draw_tin_edit_buttons(TabFrame& f, TinTool current) {
  const bool editable = f.state.work.active_tin.has_value();
  const std::pair<const char*, TinTool> tools[] = {{"辺の入れ替え", TinTool::FlipEdge},
                                                   {"点の削除", TinTool::DeleteVertex},
                                                   {"面の削除", TinTool::DeleteFace},
                                                   {"面の作成", TinTool::CreateFace},
                                                   {"穴埋め", TinTool::FillHole}};
  GroupRow row;
  for (const auto& [label, tool] : tools) {
    row.next();
    if (tool_button_if(editable, label, current == tool))
      f.commands.push_back(SetTinTool{current == tool ? TinTool::None : tool});
  }
  row.next();
  if (tool_button_if(editable && newest_applied(f.state.work.edits, EditKind::Tin), "元に戻す"))
    f.commands.push_back(UndoTinEdit{});
}

void draw_drawing_buttons(TabFrame& f) {
  const AppState& app = f.state;
  GroupRow row;
  row.next();
  if (tool_button_if(app.work.cloud && !app.jobs.drawing_import, "外部図形読込"))
    f.commands.push_back(ImportDrawing{});
  row.next();
  later_buttons({{"レイヤを追加"}});
  row.next();
  if (tool_button_if(!app.work.drawing_layers.empty(), "図形を保存")) f.commands.push_back(SaveDrawing{});
}

void draw_line_creation_buttons(TabFrame& f) {
  const AppState& app = f.state;
  const bool drawing = app.view.tools.line_draw_mode;
  GroupRow row;
  row.next();
  if (tool_button_if(app.work.active_tin.has_value(), "自動作成")) f.commands.push_back(AutoBreaklines{});
  row.next();
  if (tool_button_if(app.work.cloud.has_value(), "線を引く", drawing))
    f.commands.push_back(SetLineDrawing{!drawing});
  row.next();
  if (tool_button_if(drawing && app.overlays.drawing.drawn_line.size() >= 2, "確定"))
    f.commands.push_back(CommitDrawnLine{});
}

void draw_line_edit_buttons(TabFrame& f) {
  const AppState& app = f.state;
  const LineToolModes& m = app.overlays.line_tools;
  const bool layers = !app.work.drawing_layers.empty();
  const bool picked = m.edit && app.overlays.drawing.selected_line.has_value();
  GroupRow row;
  row.next();
  if (tool_button_if(layers, "線を修正", m.edit))
    f.commands.push_back(SetLineTool{m.edit ? LineTool::None : LineTool::Edit});
  row.next();
  if (tool_button_if(layers, "線を切断", m.cut))
    f.commands.push_back(SetLineTool{m.cut ? LineTool::None : LineTool::Cut});
  row.next();
  if (tool_button_if(picked, "線を削除")) f.commands.push_back(AskDeleteLine{});
  row.next();
  if (tool_button_if(picked, "点を移動", m.vertex_move)) f.commands.push_back(SetVertexMove{!m.vertex_move});
  row.next();
  if (tool_button_if(picked, "レイヤ変更", m.layer_change)) f.commands.push_back(OpenLayerChange{});
  row.next();
  if (tool_button_if(newest_applied(app.work.edits, EditKind::Drawing) != nullptr, "1つ戻す"))
    f.commands.push_back(UndoCadEdit{});
}

}  // namespace

void TinTab::draw(TabFrame& f) {
  GroupRow groups;
  groups.next();
  titled_group("外部図形", [&] { draw_drawing_buttons(f); });
  groups.next();
  titled_group("作成", [&] {
    GroupRow row;
    row.next();
    if (tool_button_if(true, "三角網作成")) create_window = true;
    row.next();
    later_buttons({{"三角網の結果"}});
  });
  groups.next();
  titled_group("LandXML", [&] {
    GroupRow row;
    row.next();
    if (tool_button_if(true, "LandXML読込")) f.commands.push_back(ImportLandXml{});
    row.next();
    if (tool_button_if(true, "LandXML書出")) f.commands.push_back(ExportLandXml{});
  });
  groups.next();
  titled_group("三角網の編集", [&] { draw_tin_edit_buttons(f, tool); });
  groups.next();
  titled_group("線の作成", [&] { draw_line_creation_buttons(f); });
  groups.next();
  titled_group("外部図形の修正", [&] { draw_line_edit_buttons(f); });
}

}  // namespace zelphar
