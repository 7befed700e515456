/*
 * Gathers what a LAS/LAZ file says about itself into the starting values of the coordinate dialog,
 * and words its lines. make_crs_dialog does the file reading up front; the text functions then
 * work from the stored values, so they are cheap enough for every frame.
 */
#include "dialogs/crs_logic.h"

#include <cmath>

#include "commands/open_events.h"
#include "zelphar/las_io.h"
#include "zelphar/plane_zone.h"
#include "zelphar/text_format.h"
#include "zelphar/utf8.h"

namespace zelphar {
namespace {

// Rounding -0.4 gives negative zero, whose text "-0" is turned into "0".
std::string whole(double v) {
  std::string s = fixed(std::round(v), 0);
  return s == "-0" ? "0" : s;
}

}  // namespace

CrsChoiceDialog make_crs_dialog(const std::string& path, uint8_t last_zone) {
  CrsChoiceDialog d;
  d.path = path;
  if (const auto zone = las_plane_zone(utf8_path(path)); zone && *zone >= 1 && *zone <= kZoneCount)
    d.zone_in_file = *zone;
  d.zone = d.zone_in_file.value_or(last_zone);
  d.axis = is_trend_point_las(utf8_path(path)) ? AxisChoice::SurveyOrder : AxisChoice::XEast;
  // Halving before adding keeps two huge bounds from overflowing. Without a readable header the
  // centre stays empty and the labels carry no coordinates.
  if (const auto info = read_las_info(utf8_path(path)))
    d.centre = std::array<double, 2>{0.5 * info->bounds_min.x + 0.5 * info->bounds_max.x,
                                     0.5 * info->bounds_min.y + 0.5 * info->bounds_max.y};
  return d;
}

std::string crs_file_line(const CrsChoiceDialog& d) {
  return "ファイル: " + file_name_of(d.path);
}

std::string crs_caption(const CrsChoiceDialog& d) {
  if (d.zone_in_file)
    return format_text("ファイルの中に、平面直角座標 第{}系 と書かれていました。", unsigned{*d.zone_in_file});
  return "ファイルの中に座標系の情報は見つかりませんでした。";
}

std::string zone_choice_text(uint8_t zone) {
  return zone == 0 ? "指定しない" : format_text("平面直角座標 第{}系", unsigned{zone});
}

std::string crs_axis_label(const CrsChoiceDialog& d, AxisChoice axis) {
  const bool survey = axis == AxisChoice::SurveyOrder;
  std::string label = survey ? "測量座標\u3000北X" : "数学座標\u3000東X";
  if (d.centre) {
    // X is north here: the file's first value in survey order, else its second. A centre of (10,
    // 200) reads X=10 Y=200 or X=200 Y=10.
    const double a = survey ? (*d.centre)[0] : (*d.centre)[1];
    const double b = survey ? (*d.centre)[1] : (*d.centre)[0];
    label += "\u3000X=" + whole(a) + "\u3000Y=" + whole(b);
  }
  return label;
}

}  // namespace zelphar
