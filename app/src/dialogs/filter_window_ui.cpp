// The filter window: the selected tool's parameter rows and its run button, or the running
// job's progress.

#include <imgui.h>

#include <algorithm>
#include <numeric>

#include "commands/class_commands.h"
#include "dialogs/filter_params_logic.h"
#include "dialogs/tool_window_widgets.h"
#include "dialogs/tool_windows.h"
#include "panels/kit/text_styles.h"
#include "panels/kit/tool_buttons.h"
#include "state/app_state.h"
#include "state/range_region.h"
#include "zelphar/text_format.h"

namespace zelphar {
namespace {

constexpr float kRowFieldWidth = 110;

// Works on a local copy read through row_value, and only a change reported by the widget goes to
// set_row_value, which clamps or refuses it. The unit becomes part of a printf format, so a
// percent sign in it has to be doubled.
void value_field(const FilterRow& row, FilterParams& p) {
  double v = row_value(row, p);
  const std::string format = std::string("%.3f") + row.unit;
  ImGui::SetNextItemWidth(kRowFieldWidth);
  // AlwaysClamp holds typed numbers to the limits too, not just dragged ones.
  if (ImGui::DragScalar("##v", ImGuiDataType_Double, &v, static_cast<float>(row.step), &row.min, &row.max,
                        format.c_str(), ImGuiSliderFlags_AlwaysClamp))
    set_row_value(p, row, v);
}

void count_field(const FilterRow& row, FilterParams& p) {
  uint64_t v = p.*row.count;
  // DragScalar reads the limits through untyped pointers as the stated data type, so the row's
  // double limits need uint64_t copies here.
  const uint64_t lo = static_cast<uint64_t>(row.min), hi = static_cast<uint64_t>(row.max);
  ImGui::SetNextItemWidth(kRowFieldWidth);
  if (ImGui::DragScalar("##n", ImGuiDataType_U64, &v, 1.0f, &lo, &hi, "%llu", ImGuiSliderFlags_AlwaysClamp))
    set_row_value(p, row, static_cast<double>(v));
}

// Writes the flags directly instead of through set_row_value. Only listed classes get a checkbox,
// so flags of other codes keep whatever they held.
void class_checks(const FilterRow& row, FilterParams& p, const AppState& app) {
  std::array<uint8_t, 256>& flags = p.*row.classes;
  for (const auto& [code, name] : duplicate_class_checks(app.work.class_counts, app.work.class_table)) {
    // Names may be empty or equal, so the class code is what keeps the checkbox IDs apart.
    ImGui::PushID(code);
    bool on = flags[code] != 0;
    if (ImGui::Checkbox(name.c_str(), &on)) flags[code] = on ? 1 : 0;
    ImGui::PopID();
  }
}

void filter_row(const FilterRow& row, FilterParams& p, const AppState& app) {
  // A disabled row is still drawn, greyed, so switching its checkbox does not change the panel's
  // height and rows_height need not look at it.
  ImGui::BeginDisabled(!row_enabled(row, p));
  switch (row.kind) {
    case FilterRowKind::Label:
      ImGui::TextUnformatted(row.label);
      break;
    case FilterRowKind::Value:
      ImGui::TextUnformatted(row.label);
      value_field(row, p);
      break;
    case FilterRowKind::Count:
      ImGui::TextUnformatted(row.label);
      count_field(row, p);
      break;
    case FilterRowKind::Check: {
      bool on = p.*row.byte != 0;
      if (ImGui::Checkbox(row.label, &on)) set_row_value(p, row, on ? 1 : 0);
      break;
    }
    case FilterRowKind::KeepMode:
      for (size_t i = 0; i < kGridKeepModeLabels.size(); ++i) {
        if (i > 0) ImGui::SameLine();
        // The button's position is the stored value: 0 for 最高 up to 3 for 最頻値. Reordering the
        // labels would change the meaning of stored settings.
        if (ImGui::RadioButton(kGridKeepModeLabels[i], p.*row.byte == i)) set_row_value(p, row, double(i));
      }
      break;
    case FilterRowKind::Ratio: {
      ImGui::TextUnformatted(row.label);
      double v = p.*row.real;
      ImGui::SetNextItemWidth(kRowFieldWidth + 60);
      if (ImGui::SliderScalar("##r", ImGuiDataType_Double, &v, &row.min, &row.max, "%.2f",
                              ImGuiSliderFlags_AlwaysClamp))
        set_row_value(p, row, v);
      break;
    }
    case FilterRowKind::Colour: {
      ImGui::TextUnformatted(row.label);
      ImGui::SameLine();
      // The picker works in 0..1 floats and the parameters hold bytes. A byte of 128 becomes about
      // 0.502, then 128.0 + 0.5 on the way back, which truncates to 128 again. The clamp keeps the
      // cast within a byte: 1.0 gives 255.5, stored as 255.
      float rgb[3] = {p.colour_rgb[0] / 255.0f, p.colour_rgb[1] / 255.0f, p.colour_rgb[2] / 255.0f};
      if (ImGui::ColorEdit3("##c", rgb, ImGuiColorEditFlags_NoInputs))
        for (int i = 0; i < 3; ++i)
          p.colour_rgb[i] = static_cast<uint8_t>(std::clamp(rgb[i], 0.0f, 1.0f) * 255 + 0.5f);
      break;
    }
    case FilterRowKind::Tolerance: {
      ImGui::TextUnformatted(row.label);
      // SliderInt needs an int to point at, so the byte is widened here and goes back through
      // set_row_value.
      int v = p.*row.byte;
      ImGui::SetNextItemWidth(kRowFieldWidth + 60);
      if (ImGui::SliderInt("##t", &v, static_cast<int>(row.min), static_cast<int>(row.max), "%d",
                           ImGuiSliderFlags_AlwaysClamp))
        set_row_value(p, row, v);
      break;
    }
    case FilterRowKind::ClassChecks:
      class_checks(row, p, app);
      break;
  }
  ImGui::EndDisabled();
}

void filter_params_panel(FilterKind kind, FilterParams& p, const AppState& app) {
  int id = 0;
  for (const FilterRow& row : filter_param_rows(kind)) {
    // Rows of one kind share a hidden label such as "##v"; the row's position as ID keeps them
    // from acting as one widget.
    ImGui::PushID(id++);
    filter_row(row, p, app);
    ImGui::PopID();
  }
}

void operation_caption(const AppState& app) {
  if (!app.messages.operation_message.empty()) tool_caption(app.messages.operation_message);
}

// The rows' own height, so that a short panel takes no more room than it needs.
float rows_height(FilterKind kind, const AppState& app) {
  // These must follow what filter_row draws: plain text takes a line, anything with a frame takes
  // a field. A change to a row's layout there needs the same change here.
  const float line = ImGui::GetTextLineHeightWithSpacing(), field = ImGui::GetFrameHeightWithSpacing();
  // The child's padding above and below the rows.
  float h = ImGui::GetStyle().WindowPadding.y * 2;
  for (const FilterRow& row : filter_param_rows(kind)) {
    switch (row.kind) {
      case FilterRowKind::Label:
        h += line;
        break;
      case FilterRowKind::Check:
      case FilterRowKind::KeepMode:
      // The label and the button share one line, so only the taller field counts.
      case FilterRowKind::Colour:
        h += field;
        break;
      case FilterRowKind::ClassChecks:
        h += field * static_cast<float>(app.work.class_counts.size());
        break;
      // Value, Count, Ratio and Tolerance put the label on its own line above the field. A new row
      // kind is also measured this way until it gets its own case.
      default:
        h += line + field;
    }
  }
  return h;
}

void filter_idle_body(ToolWindowFrame& f, FilterTab& tab) {
  const float most = filter_rows_height(ImGui::GetMainViewport()->WorkSize.y);
  // Rows needing 200 under a cap of 330 get 200; rows needing 500 get 330 and scroll. A width of 0
  // takes the rest of the window.
  ImGui::BeginChild("##filter_rows", ImVec2(0, std::min(rows_height(tab.kind, f.state), most)));
  filter_params_panel(tab.kind, tab.params, f.state);
  ImGui::EndChild();
  tool_caption(filter_target_caption(range_region(f.tabs.of<ClipTab>()).has_value()));
  // The run is only queued as a command here; nothing is computed while drawing.
  if (accent_button(kRunFilterLabel, can_run(f.state))) f.commands.push_back(RunFilterTool{});
  ImGui::SameLine();
  if (small_tool_button(kInvalidPointsToggleLabel, tab.invalid_window_open))
    tab.invalid_window_open = !tab.invalid_window_open;
}

void filter_running_body(ToolWindowFrame& f, const FilterJobHandle& job) {
  ImGui::TextUnformatted((std::string(kFilterRunningPrefix) + job.title).c_str());
  // Relaxed loads are enough because the counters only feed the bar. The two are read separately
  // and may not match exactly, hence the cap at 1 below.
  const uint64_t done = job.cells->done.load(std::memory_order_relaxed);
  const uint64_t total = job.cells->total.load(std::memory_order_relaxed);
  // A total of 0 shows an empty bar instead of dividing by zero; 30 of 120 gives 0.25.
  const float part = total == 0 ? 0.0f : std::min(1.0f, static_cast<float>(done) / static_cast<float>(total));
  ImGui::ProgressBar(part, ImVec2(-1, 0));
  if (ImGui::Button(kFilterStopLabel)) f.commands.push_back(CancelJob{JobKind::Filter});
}

}  // namespace

// A job keeps the window up even when its flag is off, and replaces the parameter rows with the
// progress body, so parameters cannot be edited here during a run.
void draw_filter_window(ToolWindowFrame& f) {
  FilterTab& tab = f.tabs.of<FilterTab>();
  const std::optional<FilterJobHandle>& job = f.state.jobs.filter;
  if (!tab.window_open && !job) return;
  // One window identity whatever the tool, so that it keeps its place when the tool changes.
  const std::string title = std::string(filter_tool_titles(tab.kind).title) + "###filter_window";
  bool open = true;
  // While a job runs, a null pointer is passed in place of the open flag, so `open` stays true and
  // window_open is left as it was.
  if (begin_tool_window(title.c_str(), 260, {WindowPlace::FromRight, 280, 140}, job ? nullptr : &open,
                        true)) {
    if (job) {
      filter_running_body(f, *job);
    } else {
      filter_idle_body(f, tab);
    }
    operation_caption(f.state);
  }
  // Called whether or not begin_tool_window returned true.
  end_tool_window(true);
  if (!open) tab.window_open = false;
}

}  // namespace zelphar
