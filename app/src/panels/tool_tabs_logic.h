#pragma once
// What the clipping, filter, density and TIN pages decide without drawing: which buttons
// are offered or enabled, what a click chooses, and the filter tools' groups.

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "state/codes.h"
#include "zelphar/filter_types.h"

namespace zelphar {

struct AppState;

// 確定 of a polygon being drawn: offered once it has more than 2 vertices.
bool polygon_closable(bool polygon_tool, size_t vertices);

struct FilterToolGroup {
  const char* title;
  std::span<const FilterKind> tools;
};
// 分類, 地面, 不要な点, 地物, 間引き・色, each with its tools in button order.
std::span<const FilterToolGroup> filter_tool_groups();

struct FilterWindowChoice {
  bool open = false;
  FilterKind kind = FilterKind::Chain;
  friend bool operator==(const FilterWindowChoice&, const FilterWindowChoice&) = default;
};
// A filter button opens the window on its tool; the second click on the tool shown closes it.
FilterWindowChoice filter_button_click(bool window_open, FilterKind shown, FilterKind clicked);

// Which buttons of the TIN page are offered (shown) and which may be pressed.
struct TinPageButtons {
  bool import_drawing = false, add_layer = false, save_drawing = false;
  bool tin_results = false, import_landxml = false, export_landxml = false;
  bool undo_tin_edit_shown = false;
  bool auto_lines = false, draw_line = false, confirm_line_shown = false;
  bool edit_lines = false, line_sub_tools_shown = false, undo_line_edit_shown = false;
  friend bool operator==(const TinPageButtons&, const TinPageButtons&) = default;
};
TinPageButtons tin_page_buttons(const AppState& app);
// A TIN tool's button: the shown tool switches editing off, another one is asked for.
TinTool tin_tool_after_click(TinTool current, TinTool clicked);

}  // namespace zelphar
