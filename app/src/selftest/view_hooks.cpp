#include "selftest/view_hooks.h"

#include <algorithm>

#include "commands/class_commands.h"
#include "commands/export_by_class.h"
#include "commands/view_commands.h"
#include "dialogs/export_by_class_logic.h"
#include "selftest/update_hooks.h"
#include "state/app_state.h"
#include "view/screen_lists.h"
#include "view/view_pick.h"
#include "zelphar/text_format.h"

namespace zelphar {
namespace {

constexpr size_t kStrokePoints = 40;
constexpr uint8_t kInvalidClass = 9;

void log(const UpdateServices& s, const std::string& line) {
  if (s.log) s.log(line);
}

void select_ellipse(AppState& app, UpdateServices& s, const ViewFrame& frame, ScreenPoint c, float rx,
                    float ry, bool adds) {
  ViewTools& tools = app.view.tools;
  tools.select_adds = adds;
  tools.select_stroke = screen_ellipse(c, rx, ry, kStrokePoints);
  select_in_shape(app, SelectInShape{SelectShape::Freehand, tools.select_stroke, frame, adds}, s.view);
}

std::string rows_text(const ExportByClassDialog* d) {
  if (!d) return "None";
  std::string out = "[";
  for (const auto& [code, n] : d->rows) {
    if (out.size() > 1) out += ", ";
    out += format_text("({}, {})", code, n);
  }
  return out + "]";
}

void selection_test(AppState& app, UpdateServices& s, const ViewFrame& frame, ScreenPoint c) {
  app.selftest.hooks.selection_pending = false;
  app.tabs.select_shape = SelectShape::Freehand;
  select_ellipse(app, s, frame, c, 150, 100, true);
  const size_t s1 = marked_points(app);
  log(s, format_text("手書き選択: {} 点 / {}", s1, app.messages.operation_message));
  select_ellipse(app, s, frame, c, 60, 40, false);
  log(s, format_text("外す: {} → {} 点", s1, marked_points(app)));
  app.view.tools.select_adds = true;
  app.tabs.select_shape = SelectShape::None;

  if (const std::optional<std::string>& folder = app.selftest.plan.export_dir) {
    ExportByClassDialog d;
    d.range = ExportRange::Marked;
    app.dialog = d;
    ExportByClassDialog* open = dialog_as<ExportByClassDialog>(app.dialog);
    if (open) count_classes_in_range(app, *open);
    log(s, "書き出し対象: " + rows_text(dialog_as<ExportByClassDialog>(app.dialog)));
    export_by_class_to(app, s, *folder);
    app.selftest.hooks.export_waiting = true;  // a small export may be done by the next look
    return;
  }
  const uint64_t k1 = class_point_count(app, kInvalidClass);
  reclass_invalid_points(app, s.view, kInvalidClass);
  log(s, format_text("移動後: 分類9 {} → {}", k1, class_point_count(app, kInvalidClass)));
}

void auto_pick(AppState& app, const ViewFrame& frame, ScreenPoint c) {
  const std::string text = *app.selftest.plan.auto_pick;
  app.selftest.plan.auto_pick.reset();  // taken: it runs once
  if (text == "measure") {
    const auto i = pick_point_at_cursor(app, {c.x - 120, c.y + 40}, frame, kAutoPickRadius);
    const auto j = pick_point_at_cursor(app, {c.x + 160, c.y - 30}, frame, kAutoPickRadius);
    if (!i || !j) return;
    MeasureTab& tab = app.tabs.of<MeasureTab>();
    tab.picks = {*i, *j};
    tab.measure_kind = 0;
    app.tabs.current = ToolTab::Measure;
    return;
  }
  const std::optional<uint32_t> i = pick_point_at_cursor(app, c, frame, kAutoPickRadius);
  app.view.selected_point = i;
  app.view.hovered_point = i;
}

}  // namespace

void run_view_self_tests(AppState& app, UpdateServices& s) {
  const bool selection = app.selftest.plan.selection_test && app.selftest.hooks.selection_pending;
  if (!selection && !app.selftest.plan.auto_pick) return;
  const ViewFrame frame = view_frame_of(app);
  if (frame.rect.width() <= kViewTestMinSide || frame.rect.height() <= kViewTestMinSide) return;
  if (!app.work.cloud_info || !app.work.cloud) return;
  const ScreenPoint c{(frame.rect.min_x + frame.rect.max_x) / 2, (frame.rect.min_y + frame.rect.max_y) / 2};
  if (selection) selection_test(app, s, frame, c);
  if (app.selftest.plan.auto_pick) auto_pick(app, frame, c);
}

}  // namespace zelphar
