#include "panels/tool_tabs_logic.h"

#include <algorithm>
#include <array>

#include "state/app_state.h"
#include "state/edit_history.h"

namespace zelphar {
namespace {

using K = FilterKind;

constexpr K kClassTools[] = {K::Chain, K::AutoGround, K::FeatureChain};
constexpr K kGroundTools[] = {K::Ground, K::FloatingGround, K::Wall, K::Review, K::StructureFaces};
constexpr K kUnwantedTools[] = {K::RadiusNoise, K::SorNoise, K::LowNoise, K::Duplicates};
constexpr K kFeatureTools[] = {K::Building, K::Wire, K::HeightBand};
constexpr K kThinTools[] = {K::GridThin, K::SpacingThin, K::RatioThin, K::Colour};

constexpr FilterToolGroup kGroups[] = {{"分類", kClassTools},
                                       {"地面", kGroundTools},
                                       {"不要な点", kUnwantedTools},
                                       {"地物", kFeatureTools},
                                       {"間引き・色", kThinTools}};

}  // namespace

bool polygon_closable(bool polygon_tool, size_t vertices) {
  return polygon_tool && vertices > 2;
}

std::span<const FilterToolGroup> filter_tool_groups() {
  return kGroups;
}

FilterWindowChoice filter_button_click(bool window_open, FilterKind shown, FilterKind clicked) {
  return {!(window_open && shown == clicked), clicked};
}

TinPageButtons tin_page_buttons(const AppState& app) {
  const WorkState& w = app.work;
  const JobSlots& j = app.jobs;
  const bool cloud = w.cloud.has_value(), tin = w.active_tin.has_value();
  const bool layers = !w.drawing_layers.empty();
  const bool line_tools_idle =
      !j.drawing_import && !j.load && !j.filter && !j.save && !j.export_files && !j.work_file;
  const LineToolModes& m = app.overlays.line_tools;
  TinPageButtons b;
  b.import_drawing = !j.drawing_import;
  b.add_layer = cloud;
  b.save_drawing = std::any_of(w.drawing_layers.begin(), w.drawing_layers.end(),
                               [](const CadLayer& l) { return l.visible; });
  b.tin_results = tin;
  b.import_landxml = cloud;
  b.export_landxml = tin;
  b.undo_tin_edit_shown = newest_applied(w.edits, EditKind::Tin) != nullptr;
  b.auto_lines = cloud && line_tools_idle;
  b.draw_line = cloud;
  b.confirm_line_shown = app.view.tools.line_draw_mode;
  b.edit_lines = layers;
  b.line_sub_tools_shown = m.edit && app.overlays.drawing.selected_line.has_value();
  b.undo_line_edit_shown = newest_applied(w.edits, EditKind::Drawing) != nullptr;
  return b;
}

TinTool tin_tool_after_click(TinTool current, TinTool clicked) {
  return current == clicked ? TinTool::None : clicked;
}

}  // namespace zelphar
