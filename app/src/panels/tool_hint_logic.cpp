#include "panels/tool_hint_logic.h"

#include "overlays/cad_layers.h"
#include "state/app_state.h"

namespace zelphar {
namespace {

std::string count_text(size_t n) {
  return std::to_string(n);
}

std::optional<std::string> select_hint(const AppState& app) {
  switch (app.tabs.select_shape) {
    case SelectShape::Rectangle:
    case SelectShape::Circle:
      return "点を選ぶ: ドラッグして形を引く（離すと選ばれる。Escでやめる）";
    case SelectShape::Polygon:
      return "点を選ぶ: クリックで頂点（" + count_text(app.view.tools.select_stroke.size()) +
             "点）。ダブルクリックかEnterで確定、Escでやめる";
    case SelectShape::Freehand:
      return "点を選ぶ: ドラッグして囲む（離すと選ばれる。Escでやめる）";
    case SelectShape::None:
      break;
  }
  return std::nullopt;
}

std::optional<std::string> clip_hint(const ClipTab& clip) {
  const bool started = !clip.range_points.empty();
  switch (clip.clip_shape) {
    case ClipShape::Rectangle:
      return started ? "四角: 2つ目の角をクリック（Escでやめる）" : "四角: 1つ目の角をクリック";
    case ClipShape::Circle:
      return started ? "円: 半径の位置をクリック（Escでやめる）" : "円: 中心をクリック";
    case ClipShape::Polygon:
      return "多角形: 頂点を順にクリック（" + count_text(clip.range_points.size()) +
             "点）。ダブルクリックかEnterで確定、Escでやめる";
    case ClipShape::Section:
      return started ? "断面: 線の終点をクリック（Shiftを押すとX／Yにそろう。Escでやめる）"
                     : "断面: 線の始点をクリック（終点はShiftでX／Yにそろう）";
    case ClipShape::None:
      break;
  }
  return std::nullopt;
}

std::optional<std::string> line_hint(const AppState& app) {
  const LineToolModes& modes = app.overlays.line_tools;
  const DrawingEditState& edit = app.overlays.drawing;
  if (modes.cut)
    return "線を切断: 切りたい線の、切る所をクリック（折れ点の近くなら折れ点で切れます）。Escでやめる";
  if (modes.edit) {
    if (modes.vertex_move && edit.grabbed_vertex)
      return "点の移動: 移す先をクリック（吸い付きます）。Escでやめる";
    if (modes.vertex_move) return "点の移動: 動かす点（四角）をクリック。Escでやめる";
    return "外部図形の線を修正: 線をクリックで選ぶ（選んだ線は白く光る）。Escでやめる";
  }
  if (app.view.tools.line_draw_mode)
    return "線を引く（入れ先: " + line_target_layer_name(app.work.drawing_layers, edit) +
           "）: 点をクリックで順に追加（" + count_text(edit.drawn_line.size()) +
           "点）。ダブルクリックかEnterで確定、Escでやめる";
  return std::nullopt;
}

std::optional<std::string> measure_hint(const MeasureTab& m) {
  if (!m.measure_pick_mode) return std::nullopt;
  const size_t n = m.picks.size();
  switch (m.measure_kind) {
    case 0:
      return "2点間距離: " + count_text(n == 1 ? 2 : 1) + "点目をクリック（Escでやめる）";
    case 1:
      return "角度: " + count_text(n % 3 + 1) + "点目をクリック（2点目が頂点。Escでやめる）";
    case 2:
      return "長さ: 点を順にクリック（" + count_text(n) + "点）。ダブルクリックかEnterで登録、Escでやめる";
    case 3:
      return "面積: 点を順にクリック（" + count_text(n) + "点）。ダブルクリックかEnterで登録、Escでやめる";
    default:
      return std::nullopt;
  }
}

}  // namespace

std::string tool_hint_text(const AppState& app) {
  if (auto hint = select_hint(app)) return *hint;
  if (auto hint = clip_hint(app.tabs.of<ClipTab>())) return *hint;
  if (app.view.tools.take_off_pick)
    return "離陸地点: 点群の、ドローンが離陸した場所をクリックしてください（Escでやめる）";
  if (auto hint = line_hint(app)) return *hint;
  if (auto hint = measure_hint(app.tabs.of<MeasureTab>())) return *hint;
  return app.view.view_locked ? kLockedMouseHintText : kMouseHintText;
}

}  // namespace zelphar
