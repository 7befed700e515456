/*
 * Supplies titles, a hash and default selections shared by the filter kinds. The functions are
 * independent of each other and keep no state.
 */
#include "zelphar/filter_types.h"

#include "zelphar/tpk_catalog.h"

namespace zelphar {

namespace {

// Half the side of the square that stands for the whole plane.
constexpr double kWholePlane = 1e12;

// Indexed by the numeric value of FilterKind, so the rows must keep the order of the enum.
constexpr FilterToolTitles kTitles[kFilterKindCount] = {
    {"f_chain", "自動分類（地面→擁壁→要確認まで）", "自動分類"},
    {"f_noise", "ノイズ（半径内の点数）", "半径ノイズ"},
    {"f_noise2", "ノイズ（統計：SOR）", "統計ノイズ"},
    {"f_lownoise", "低位ノイズ（地下の点）", "低位ノイズ"},
    {"f_grid", "格子（1格子に1点残す）", "格子"},
    {"f_neighbor", "近傍点（間隔をそろえる）", "近傍点"},
    {"f_uniform", "均等間引き", "均等"},
    {"f_dup", "重複点", "重複点"},
    {"f_ground", "地表面（地面でない点を印）", "地表面"},
    {"f_steep", "構造物の面（擁壁・急斜面を印）", "構造物"},
    {"f_review", "要確認（岩などの穴の候補を印）", "要確認"},
    {"f_wall", "擁壁・斜面を地面に（地面にする点を印）", "擁壁"},
    {"f_color", "カラー（指定した色の点を印）", "色指定"},
    {"f_auto", "自動（ノイズ→地表面）", "自動"},
    {"f_floating", "浮いた地面（木・屋根を印）", "浮いた地面"},
    {"f_height", "地面からの高さ（草・木の分け用に範囲を印）", "高さ"},
    {"f_building", "建物（屋根のなめらかな面を印）", "建物"},
    {"f_wire", "電線（細く水平に伸びる点を印）", "電線"},
    {"f_features", "地物の自動分類（建物・電線・草・木）", "地物分類"},
};

}  // namespace

// A value outside the enum falls back to the first row instead of reading past the table.
const FilterToolTitles& filter_tool_titles(FilterKind kind) {
  const auto k = static_cast<size_t>(kind);
  return kTitles[k < static_cast<size_t>(kFilterKindCount) ? k : 0];
}

// Ids are fed low byte first, so the hash does not depend on the machine's byte order. It does
// depend on the order of the ids.
uint64_t marks_hash(std::span<const uint32_t> marks) {
  uint64_t h = kFnvOffsetBasis;
  for (uint32_t id : marks) {
    const uint8_t bytes[4] = {static_cast<uint8_t>(id), static_cast<uint8_t>(id >> 8),
                              static_cast<uint8_t>(id >> 16), static_cast<uint8_t>(id >> 24)};
    h = fnv1a64(bytes, h);
  }
  return h;
}

Region whole_plane_region() {
  return Region{std::nullopt, std::nullopt,
                RectangleShape{-kWholePlane, -kWholePlane, kWholePlane, kWholePlane}, true};
}

// Classes beyond the end of the flags count as visible: {1, 0} hides class 1 alone.
ClassMask class_visibility(std::span<const uint8_t> visible_flags) {
  ClassMask m;
  for (size_t c = 0; c < m.size(); ++c) m[c] = c < visible_flags.size() ? (visible_flags[c] ? 1 : 0) : 1;
  return m;
}

}  // namespace zelphar
