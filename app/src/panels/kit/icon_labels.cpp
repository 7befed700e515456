/*
 * Maps the text of a button to its icon name and to the caption written under it. Both lookups
 * scan small constant tables from the front. The visible label is itself the key, so rewording a
 * button means changing its row here too; otherwise it loses its icon and any short caption.
 */
#include "panels/kit/icon_labels.h"

namespace zelphar {
namespace {

// Several labels may share an icon, but a label should appear once, because the scan stops at its
// first row. The text must match the button byte for byte, including … and full-width brackets.
constexpr LabelIcon kLabelIcons[] = {
    {"開く…", "open"},
    {"図形を保存", "save"},
    {"名前を付けて保存…", "save"},
    {"LandXML読込", "import_pts"},
    {"インポート…", "import_pts"},
    {"戻る", "undo"},
    {"1つ戻す", "undo"},
    {"元に戻す", "undo"},
    {"直前に戻す", "undo"},
    {"進む", "redo"},
    {"四角", "rect"},
    {"円", "circle"},
    {"多角形", "polygon"},
    {"2点間距離", "measure"},
    {"上", "view_top"},
    {"正面", "view_front"},
    {"背面", "view_back"},
    {"左", "view_left"},
    {"右", "view_right"},
    {"斜め", "view_iso"},
    {"全体", "view_fit"},
    {"固定中", "view_lock"},
    {"固定", "view_unlock"},
    {"点を移動", "pan"},
    {"遠近", "proj_persp"},
    {"平行", "proj_ortho"},
    {"分類色", "color_class"},
    {"レイヤ変更", "color_class"},
    {"RGB", "color_rgb"},
    {"標高", "color_elev"},
    {"長さ（多点）", "measure_length"},
    {"角度", "measure_angle"},
    {"面積", "measure_area"},
    {"点密度の結果", "measure_area"},
    {"三角網の結果", "measure_area"},
    {"断面", "section"},
    {"線を切断", "section"},
    {"三角網作成", "tin"},
    {"点密度作成", "density"},
    {"LandXML書出", "export"},
    {"分類別にエクスポート…", "export"},
    {"上書き保存（.tqk）", "tpk"},
    {"作業を開く（.tqk）…", "tpk"},
    {"作業を保存（.tqk）…", "tpk"},
    {"飛行ルート（KML）…", "kml"},
    {"自動分類", "f_chain"},
    {"自動", "f_auto"},
    {"色指定", "f_color"},
    {"色で分類を移す", "f_color"},
    {"地表面", "f_ground"},
    {"構造物", "f_steep"},
    {"要確認", "f_review"},
    {"擁壁", "f_wall"},
    {"半径ノイズ", "f_noise"},
    {"統計ノイズ", "f_noise2"},
    {"低位ノイズ", "f_lownoise"},
    {"重複点", "f_dup"},
    {"浮いた地面", "f_floating"},
    {"高さ", "f_height"},
    {"建物", "f_building"},
    {"電線", "f_wire"},
    {"格子", "f_grid"},
    {"近傍点", "f_neighbor"},
    {"均等", "f_uniform"},
    {"地物分類", "f_features"},
    {"GeoTIFF…", "geotiff"},
    {"Borvane連携…", "borvane"},
    {"外部図形読込", "cad_import"},
    {"確定", "check"},
    {"分類にする", "check"},
    {"終了", "close"},
    {"印を外す", "close"},
    {"範囲を消す", "close"},
    {"実行", "play"},
    {"登録", "plus"},
    {"範囲外を足す", "plus"},
    {"範囲内を足す", "plus"},
    {"新しい分類へ", "plus"},
    {"レイヤを追加", "plus"},
    {"線を削除", "minus"},
    {"範囲外を外す", "minus"},
    {"範囲内を外す", "minus"},
    {"手書き", "freehand"},
    {"線を修正", "freehand"},
    {"描き直す", "line_draw"},
    {"線を引く", "line_draw"},
    {"自動作成", "auto_line"},
    {"辺の入れ替え", "flip_edge"},
    {"点の削除", "del_vertex"},
    {"面の削除", "del_face"},
    {"面の作成", "make_face"},
    {"穴埋め", "fill_hole"},
};

// Pairs a full button label with the shorter text that replaces it.
struct LabelCaption {
  std::string_view label, caption;
};

// Needed where dropping the trailing … is not enough: 上書き保存（.tqk） has none, and 作業を保存（.tqk）… would
// keep its bracketed part.
constexpr LabelCaption kShortCaptions[] = {
    {"上書き保存（.tqk）", "上書き"},      {"名前を付けて保存…", "保存"},
    {"飛行ルート（KML）…", "KML"},         {"作業を保存（.tqk）…", "作業保存"},
    {"作業を開く（.tqk）…", "作業を開く"}, {"分類別にエクスポート…", "エクスポート"},
};

// Removed by its byte length, 3 in UTF-8, not as one character.
constexpr std::string_view kEllipsis = "…";

}  // namespace

std::span<const LabelIcon> label_icon_table() {
  return kLabelIcons;
}

std::optional<std::string_view> tool_icon_for_label(std::string_view label) {
  // Whole-label equality keeps 固定中 (view_lock) apart from 固定 (view_unlock).
  for (const LabelIcon& e : kLabelIcons)
    if (e.label.size() == label.size() && e.label == label) return e.icon;
  return std::nullopt;
}

// Short captions are tried before trimming, since some of their keys include the …. A label
// without a short form comes back as a view into the caller's text, which must outlive it.
std::string_view tool_caption_for_label(std::string_view label) {
  for (const LabelCaption& e : kShortCaptions)
    if (e.label == label) return e.caption;
  while (label.ends_with(kEllipsis)) label.remove_suffix(kEllipsis.size());
  return label;
}

}  // namespace zelphar
