#include "dialogs/confirm_logic.h"

#include "commands/density_commands.h"
#include "commands/drawing_commands.h"
#include "commands/drawing_tools.h"
#include "commands/layer_commands.h"
#include "commands/overlay_panel_commands.h"
#include "commands/tin_commands.h"
#include "commands/undo_commands.h"
#include "overlays/cad_layers.h"
#include "state/app_state.h"

namespace zelphar {

// The TIN and density kinds and the drawing-line kinds need records that arrive with the
// TIN, density and drawing editing; until then no such question can be valid.
std::optional<ConfirmQuestion> pending_question(const AppState& app, const PendingConfirm& p) {
  const std::vector<CadLayer>& layers = app.work.drawing_layers;
  switch (p.kind) {
    case ConfirmKind::DeleteTin:
      if (p.index >= app.work.tins.size()) return std::nullopt;
      return ConfirmQuestion{"三角網「" + app.work.tins[p.index].name + "」を削除しますか？",
                             "元に戻せません。", "削除する"};
    case ConfirmKind::DeleteDensity:
      if (p.index >= app.work.density_results.size()) return std::nullopt;
      return ConfirmQuestion{app.work.density_results[p.index].name + "を削除しますか？", "元に戻せません。",
                             "削除する"};
    case ConfirmKind::MoveLineToLayer: {
      const std::optional<LineRef>& line = app.overlays.drawing.selected_line;
      if (!line || line->layer >= layers.size() || line->line >= layers[line->layer].polylines.size() ||
          p.index >= layers.size())
        return std::nullopt;
      return ConfirmQuestion{"選んだ線をレイヤ「" + layers[p.index].name + "」へ移しますか？",
                             "ブレイクラインの有無が変わるので、三角網を作り直します（手直しは消えます）。",
                             "作り直す"};
    }
    case ConfirmKind::DeleteAllLayers:
      if (layers.empty()) return std::nullopt;
      return ConfirmQuestion{
          "外部図形を全部消しますか？",
          "ブレイクラインにしていたレイヤがあれば、三角網を作り直します（手直しは消えます）。", "削除する"};
    case ConfirmKind::DeleteLayer: {
      if (p.index >= layers.size()) return std::nullopt;
      const CadLayer& layer = layers[p.index];
      return ConfirmQuestion{"レイヤ「" + layer.name + "」を消しますか？",
                             layer.breakline
                                 ? "ブレイクラインにしているので、三角網を作り直します（手直しは消えます）。"
                                 : "元の図面ファイルは変わりません。",
                             "削除する"};
    }
    case ConfirmKind::DeleteLine: {
      const std::optional<LineRef>& line = app.overlays.drawing.selected_line;
      if (!line || line->layer >= layers.size() || line->line >= layers[line->layer].polylines.size())
        return std::nullopt;
      return ConfirmQuestion{
          "選んだ線を削除しますか？",
          layers[line->layer].breakline
              ? "ブレイクラインなので、三角網を作り直します（手直しは消えます）。「1つ戻す」で戻せます。"
              : "「1つ戻す」で戻せます。元の図面ファイルは変わりません。",
          "削除する"};
    }
    case ConfirmKind::UndoDrawingEdit:
      if (!newest_applied(app.work.edits, EditKind::Drawing)) return std::nullopt;
      return ConfirmQuestion{"1つ戻しますか？",
                             "ブレイクラインが変わるので、三角網を作り直します（手直しは消えます）。",
                             "作り直す"};
    case ConfirmKind::MoveVertex:
      if (!app.overlays.drawing.pending_vertex_move || !app.overlays.drawing.grabbed_vertex)
        return std::nullopt;
      return ConfirmQuestion{
          "点を動かして、三角網を作り直しますか？",
          "ブレイクラインのレイヤなので、手直しした内容があれば消えます。「1つ戻す」で戻せます。",
          "作り直す"};
    case ConfirmKind::AutoBreaklines:
      if (!app.work.active_tin || layers.empty()) return std::nullopt;
      return ConfirmQuestion{"図面の線で、三角網を作り直しますか？", "手直しした内容があれば消えます。",
                             "作り直す"};
    case ConfirmKind::BreaklineChange:
      if (!app.work.active_tin || !app.overlays.drawing.parked_breakline_change) return std::nullopt;
      return ConfirmQuestion{"三角網を作り直しますか？", "手直しした内容があれば消えます。", "作り直す"};
    case ConfirmKind::CommitLine:
      if (app.overlays.drawing.drawn_line.size() < 2) return std::nullopt;
      return ConfirmQuestion{"線を確定して、三角網を作り直しますか？", "手直しした内容があれば消えます。",
                             "作り直す"};
    default:
      return std::nullopt;
  }
}

void confirm_pending(AppState& app, const PendingConfirm& p) {
  if (!pending_question(app, p)) return;
  if (p.kind == ConfirmKind::DeleteTin) delete_tin(app, p.index);
  if (p.kind == ConfirmKind::DeleteDensity) delete_density_result(app, p.index);
  if (p.kind == ConfirmKind::MoveLineToLayer) move_polyline_to_layer(app, p.index);
  // Through the layer operations, so the line edits that pointed into them go too.
  if (p.kind == ConfirmKind::DeleteAllLayers)
    after_line_edit(app, remove_all_cad_layers(drawing_layers_of(app)));
  if (p.kind == ConfirmKind::DeleteLayer)
    after_line_edit(app, delete_cad_layer(drawing_layers_of(app), p.index));
  if (p.kind == ConfirmKind::DeleteLine) delete_selected_cad_line(app);
  if (p.kind == ConfirmKind::UndoDrawingEdit) undo_cad_edit(app);
  if (p.kind == ConfirmKind::MoveVertex) move_pending_vertex(app);
  if (p.kind == ConfirmKind::CommitLine) commit_drawn_line(app);
  if (p.kind == ConfirmKind::AutoBreaklines) use_drawing_lines_as_breaklines(app);
  if (p.kind == ConfirmKind::BreaklineChange) apply_parked_breakline_change(app);
}

}  // namespace zelphar
