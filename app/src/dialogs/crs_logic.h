#pragma once
// 座標系を選んでください: the LAS/LAZ file waiting for its zone and axis order.

#include <array>
#include <cstdint>
#include <optional>
#include <string>

#include "state/codes.h"

namespace zelphar {

struct DialogFrame;

struct CrsChoiceDialog {
  std::string path;
  std::optional<uint8_t> zone_in_file;          // 1..19 named by the file's records
  uint8_t zone = 0;                             // 0 = 指定しない
  AxisChoice axis = AxisChoice::XEast;          // survey order (X north) or X east
  std::optional<std::array<double, 2>> centre;  // of the header bounds, x and y
  void draw(DialogFrame& frame);
};

// The dialog for a LAS/LAZ file: the zone its records name, else the last chosen one.
CrsChoiceDialog make_crs_dialog(const std::string& path, uint8_t last_zone);

std::string crs_file_line(const CrsChoiceDialog& d);
std::string crs_caption(const CrsChoiceDialog& d);
std::string zone_choice_text(uint8_t zone);
std::string crs_axis_label(const CrsChoiceDialog& d, AxisChoice axis);

}  // namespace zelphar
