#pragma once
// The eight pages of the tool panel, each with the settings of its tools. A page is one
// struct here with its label, its self-test name and a `draw` its panel file defines;
// the list below is where a page is added.

#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <utility>
#include <vector>

#include "state/class_choices.h"
#include "state/codes.h"
#include "zelphar/class_table.h"
#include "zelphar/filter.h"
#include "zelphar/region.h"
#include "zelphar/tin.h"
#include "zelphar/tin_build.h"

namespace zelphar {

enum class ToolTab : uint8_t {
  File = 0,
  View = 1,
  Clip = 2,
  Filter = 3,
  Measure = 4,
  Density = 5,
  Tin = 6,
  Settings = 7
};

struct TabFrame;

struct FileTab {
  static constexpr ToolTab kTab = ToolTab::File;
  static constexpr const char* kLabel = "ファイル";
  static constexpr const char* kName = "file";
  void draw(TabFrame& frame);
};

struct ViewTab {
  static constexpr ToolTab kTab = ToolTab::View;
  static constexpr const char* kLabel = "表示";
  static constexpr const char* kName = "view";
  void draw(TabFrame& frame);
};

struct ClipTab {
  static constexpr ToolTab kTab = ToolTab::Clip;
  static constexpr const char* kLabel = "クリッピング";
  static constexpr const char* kName = "edit";
  void draw(TabFrame& frame);

  ClipShape clip_shape = ClipShape::None;
  double plane_height = 0;
  double section_width = 2.0;
  uint8_t target_class = 2;
  std::vector<PlanPoint> range_points;
  std::optional<RegionShape> range_shape;
  bool range_keep_inside = true;
  bool range_lower_on = false, range_upper_on = false;
  double range_lower = 0, range_upper = 0, range_reference = 0;  // world heights
};

struct FilterTab {
  static constexpr ToolTab kTab = ToolTab::Filter;
  static constexpr const char* kLabel = "フィルタ";
  static constexpr const char* kName = "filter";
  void draw(TabFrame& frame);

  FilterKind kind = FilterKind::RadiusNoise;
  FilterParams params;
  Rgb picked_colour{128, 128, 128};
  uint8_t colour_tolerance = 30;
  bool invalid_window_open = false;  // 無効点: the marks of the last single tool
  bool window_open = false;          // the filter window of `kind`
  // 色で分類を移す: picked_colour and colour_tolerance above are its colour and ゆるさ.
  bool colour_move_open = false;
  bool colour_picking = false;  // the next click in the 3-D view takes its colour
  uint8_t colour_target_class = kDefaultClassTarget;
  bool colour_new_class = false;
  std::string colour_new_class_name;
  std::string colour_move_message;
};

struct MeasureTab {
  static constexpr ToolTab kTab = ToolTab::Measure;
  static constexpr const char* kLabel = "計測";
  static constexpr const char* kName = "measure";
  void draw(TabFrame& frame);

  std::vector<uint32_t> picks;
  bool lengths_in_cm = false;  // lengths in the dialogs shown in centimetres
  bool measure_pick_mode = false;
  uint8_t measure_kind = 0;  // 0 2点間距離, 1 角度, 2 長さ, 3 面積
  // 計測: opened by the tools, closed in the window itself.
  bool measure_window_open = false;
};

struct DensityTab {
  static constexpr ToolTab kTab = ToolTab::Density;
  static constexpr const char* kLabel = "点密度";
  static constexpr const char* kName = "dens";
  void draw(TabFrame& frame);

  std::array<Rgb, 4> colours{Rgb{230, 60, 60}, Rgb{255, 160, 40}, Rgb{200, 220, 60}, Rgb{60, 190, 90}};

  double cell = 1.0;    // metres
  double target = 100;  // points per square metre
  size_t selected = 0;  // the density result the result window shows
  bool create_window = false, result_window = false;
};

// Cut and fill of the whole TIN for one base, kept while neither changes.
struct CutFillCache {
  uint64_t generation = 0;
  double base = 0;  // local height
  CutFill volumes;
};

struct TinTab {
  static constexpr ToolTab kTab = ToolTab::Tin;
  static constexpr const char* kLabel = "三角網";
  static constexpr const char* kName = "analysis";
  void draw(TabFrame& frame);

  TinSettings settings;
  TinTool tool = TinTool::None;
  std::vector<uint32_t> face_vertices;  // the clicks of 面の作成 so far
  // Hole filling: edges used by one face, and each rim vertex's neighbours on the rim.
  std::vector<TinEdge> boundary_edges;
  std::map<uint32_t, std::vector<uint32_t>> boundary_neighbours;
  bool create_window = false, result_window = false;
  std::optional<CutFillCache> cut_fill;
  bool show_tins = true;
  bool tin_faces_shown = false;  // TINs are drawn as lines until the renderer takes their faces
  bool show_cloud = true;        // 点群を表示: on again whenever no TIN is left
  bool tin_edges_shown = false;  // 線: edges over the faces
};

struct SettingsTab {
  static constexpr ToolTab kTab = ToolTab::Settings;
  static constexpr const char* kLabel = "設定";
  static constexpr const char* kName = "settings";
  void draw(TabFrame& frame);
};

// The pages in tab-bar order; each page's position is its ToolTab.
using ToolTabPages =
    std::tuple<FileTab, ViewTab, ClipTab, FilterTab, MeasureTab, DensityTab, TinTab, SettingsTab>;

struct ToolTabs {
  ToolTab current = ToolTab::View;
  SelectShape select_shape = SelectShape::None;  // shared by the pages that select
  ClassChoices class_choices;                    // shared by the class-changing windows
  ToolTabPages pages;

  template <class Page>
  Page& of() {
    return std::get<Page>(pages);
  }
  template <class Page>
  const Page& of() const {
    return std::get<Page>(pages);
  }
};

// Calls `f(page)` for every page in tab-bar order.
template <class Pages, class F>
void for_each_tab(Pages& pages, F&& f) {
  std::apply([&](auto&... page) { (f(page), ...); }, pages);
}

// The page a self-test names ("file", "edit", ...); the View page for none or an unknown name.
ToolTab tool_tab_from(std::optional<std::string_view> name);

}  // namespace zelphar
