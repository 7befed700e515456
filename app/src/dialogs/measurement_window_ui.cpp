// 計測: the measurement in progress, the registered ones with their check boxes and ×,
// and the report button, in a scroll area.

#include <imgui.h>

#include <algorithm>
#include <string>
#include <vector>

#include "dialogs/measurement_window_logic.h"
#include "dialogs/tool_window_widgets.h"
#include "dialogs/tool_windows.h"
#include "state/app_state.h"

namespace zelphar {
namespace {

// The texts of one frame, built once and used both to size the scroll area and to fill it.
struct Rows {
  std::vector<std::string> progress, shapes, distances;
};

// Each label keeps the position of its record, so index i in `shapes` or `distances` is also the
// index in the matching app.work list.
Rows rows_of(const AppState& app) {
  Rows r;
  r.progress = measurement_progress_lines(app);
  for (size_t i = 0; i < app.work.measurements.size(); ++i)
    r.shapes.push_back(measurement_row_label(app.work.measurements[i], i));
  for (size_t j = 0; j < app.work.two_point_measurements.size(); ++j)
    r.distances.push_back(distance_row_label(app.work.two_point_measurements[j], j));
  return r;
}

// A check box over the record's flag and its ×; true when × was pressed.
bool record_row(const char* scope, size_t index, const std::string& label, bool visible, bool distance,
                std::vector<Command>& out) {
  // Both lists count from 0, so the scope name is needed to keep, say, shape 0 and distance 0 from
  // sharing an ImGui ID.
  ImGui::PushID(scope);
  ImGui::PushID(static_cast<int>(index));
  // The box toggles a copy; the record changes through SetMeasurementVisible.
  bool shown = visible;
  if (ImGui::Checkbox(label.c_str(), &shown)) out.push_back(SetMeasurementVisible{distance, index, shown});
  ImGui::SameLine();
  const bool deleted = ImGui::SmallButton("×");
  // Only queued, so the records stay in place and the indices remain valid while the rest of the
  // list is drawn.
  if (deleted) out.push_back(DeleteMeasurement{distance, index});
  ImGui::PopID();
  ImGui::PopID();
  return deleted;
}

// Draws the progress lines, then the shape rows, then the distance rows. The save button and the
// status message follow only if a record remains.
void measurement_list(const AppState& app, const Rows& rows, std::vector<Command>& out) {
  for (const std::string& line : rows.progress) ImGui::TextUnformatted(line.c_str());
  size_t deleted = 0;
  for (size_t i = 0; i < rows.shapes.size(); ++i)
    deleted += record_row("shape", i, rows.shapes[i], app.work.measurements[i].visible, false, out);
  for (size_t j = 0; j < rows.distances.size(); ++j)
    deleted +=
        record_row("distance", j, rows.distances[j], app.work.two_point_measurements[j].visible, true, out);
  // The deletions of this frame count already: the last one takes the button with it.
  if (rows.shapes.size() + rows.distances.size() == deleted) return;
  if (ImGui::Button(kSaveMeasurementsLabel)) out.push_back(SaveMeasurementReport{});
  if (!app.messages.operation_message.empty()) tool_caption(app.messages.operation_message);
}

// Measures the same rows that measurement_list draws, so a change to a row's layout there needs a
// matching change here.
ImVec2 list_size(const Rows& rows, float screen_width) {
  const ImGuiStyle& style = ImGui::GetStyle();
  const float box = ImGui::GetFrameHeight() + style.ItemInnerSpacing.x;
  // The width starts from the space the window has, so the list never asks for less than that.
  float wanted = ImGui::GetContentRegionAvail().x, height = style.WindowPadding.y * 2;
  for (const std::string& line : rows.progress) {
    wanted = std::max(wanted, ImGui::CalcTextSize(line.c_str()).x + style.WindowPadding.x * 2);
    height += ImGui::GetTextLineHeightWithSpacing();
  }
  for (const std::vector<std::string>* list : {&rows.shapes, &rows.distances})
    for (const std::string& label : *list) {
      // A row needs the check box square with its gap, the label, 40 more and the padding on both
      // sides.
      wanted = std::max(wanted, box + ImGui::CalcTextSize(label.c_str()).x + 40 + style.WindowPadding.x * 2);
      height += ImGui::GetFrameHeightWithSpacing();
    }
  // One button row and three text lines are added even when the save button or message is not
  // drawn.
  height += ImGui::GetFrameHeightWithSpacing() + 3 * ImGui::GetTextLineHeightWithSpacing();
  const float most = ImGui::GetMainViewport()->WorkSize.y - 200;
  // The lower limit is applied last and wins: a work area 1080 high allows up to 880, but one 240
  // high would allow 40 and still gets 60.
  return {measurement_scroll_width(wanted, screen_width), std::max(std::min(height, most), 60.0f)};
}

}  // namespace

void draw_measurement_window(ToolWindowFrame& f) {
  if (!measurement_window_shown(f.state)) return;
  MeasureTab& tab = f.tabs.of<MeasureTab>();
  if (begin_tool_window("計測", kMeasureWindowWidth, {WindowPlace::FromRight, 345, 140},
                        &tab.measure_window_open, true)) {
    // Sizing and drawing share these rows, and they are built only when the window's contents are
    // drawn.
    const Rows rows = rows_of(f.state);
    ImGui::BeginChild("##measurements", list_size(rows, ImGui::GetMainViewport()->WorkSize.x));
    measurement_list(f.state, rows, f.commands);
    // EndChild is due whatever BeginChild returned.
    ImGui::EndChild();
  }
  end_tool_window(true);
}

}  // namespace zelphar
