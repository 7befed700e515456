/*
 * Marks and unmarks points in the selection mask, from a list of indices or from the drawn range.
 * The range command turns its region into indices and hands them to select_points_by_index, which
 * changes the mask, keeps the undo record, writes the message and refreshes the display. An empty
 * mask means that nothing is marked.
 */
#include "commands/selection_commands.h"

#include <cstring>
#include <vector>

#include "commands/class_commands.h"
#include "commands/cloud_install.h"
#include "commands/view_commands.h"
#include "state/app_state.h"
#include "view/view_pick.h"

namespace zelphar {

bool any_marked(std::span<const uint8_t> mask) {
  // memchr looks for the byte 1 exactly, so marks have to be stored as 1.
  return !mask.empty() && std::memchr(mask.data(), 1, mask.size()) != nullptr;
}

size_t select_points_by_index(AppState& app, const ViewUploads& view, std::span<const uint32_t> ids,
                              bool adds, const std::string& shape_name) {
  if (!app.work.cloud) return 0;
  const size_t total = app.work.cloud->size();
  std::vector<uint8_t>& mask = app.work.selection_mask;
  app.work.flag_undo = set_flags(mask, total, ids, adds ? 1 : 0);
  // Counts points whose mark really changed, not the indices given: marking an already marked
  // point adds nothing.
  const size_t changed = app.work.flag_undo->changed.indices.size();
  // Once the last mark is gone the mask returns to its empty form.
  if (!adds && changed > 0 && !any_marked(mask)) mask.clear();
  if (adds && changed > 0 && app.tabs.current == ToolTab::Clip) app.view.change_class_open = true;
  app.messages.operation_message = selection_message(shape_name, changed, adds, total, total);
  refresh_point_display(app, view);
  return changed;
}

void select_range_inside_outside(AppState& app, const ViewUploads& view, bool adds) {
  const std::optional<Region> region = clip_region(app);
  if (!region) {
    app.messages.operation_message = kDrawRangeFirstText;
    return;
  }
  if (!app.work.cloud) return;
  ClassMask classes = all_classes_mask();
  // Adding respects the classes' selectable flag, while removing reaches every class, so points of
  // a class locked later can still be unmarked.
  if (adds) {
    for (size_t c = 0; c < classes.size() && c < app.work.class_styles.size(); ++c)
      classes[c] = app.work.class_styles[c].selectable ? 1 : 0;
  }
  const PointCloud& cloud = *app.work.cloud;
  const Result<IndexList> inside = select_in_region(cloud, *region, classes);
  if (!inside) return;
  select_points_by_index(app, view, *inside, adds, kRangeShapeName);
}

void clear_marks(AppState& app) {
  // The marks must be recorded for undo before the mask is cleared on the next line.
  if (app.work.cloud) keep_whole_flags(app.work.flag_undo, app.work.selection_mask, app.work.cloud->size());
  app.work.selection_mask.clear();
}

void clear_range_shape(AppState& app) {
  ClipTab& clip = app.tabs.of<ClipTab>();
  clip.clip_shape = ClipShape::None;
  clip.range_points.clear();
  clip.range_shape.reset();
}

}  // namespace zelphar
