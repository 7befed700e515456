/*
 * Changes point classes from a confirmed range, the flagged points or a picked colour. The changes
 * made here collect point indices, pass them with the edit history to edit_classes, report the
 * returned count and end in show_changed_classes. undo_invalid_points differs: it restores flags
 * from flag_undo and leaves classes alone. For the eyedropper, set_colour_picking arms it,
 * take_picked_colour stores the colour in the filter tab, and move_class_by_colour reads it from
 * there on a later call.
 */
#include "commands/class_change_commands.h"

#include <string>
#include <vector>

#include "commands/class_commands.h"
#include "commands/cloud_install.h"
#include "commands/tin_commands.h"
#include "commands/undo_commands.h"
#include "state/app_lists.h"
#include "state/app_state.h"
#include "state/record_lists.h"
#include "view/view_pick.h"
#include "zelphar/text_format.h"

namespace zelphar {
namespace {

ClassMask only_class(uint8_t code) {
  ClassMask m{};
  m[code] = 1;
  return m;
}

}  // namespace

void apply_class_change(AppState& app, const ViewUploads& view) {
  if (!app.work.cloud) return;
  const std::optional<Region> region = clip_region(app);
  if (!region) {
    app.messages.operation_message = kNoConfirmedRangeText;
    return;
  }
  const ClassChoices& choice = app.tabs.class_choices;
  PointCloud& cloud = *app.work.cloud;
  // Without a source class the mask lets every class through; with change_from 2, only entry 2 is
  // set. The visibility mask is passed separately, so it still applies in both cases.
  const ClassMask from = choice.change_from ? only_class(*choice.change_from) : all_classes_mask();
  const Result<IndexList> inside = select_in_region(cloud, *region, class_visibility(app), &from);
  if (!inside) {
    app.messages.operation_message = format_text(kClassChangeFailedText, inside.err().text);
    return;
  }
  const uint64_t changed = edit_classes(app.work.edits, cloud.classes, *inside, choice.target);
  app.messages.operation_message = format_text(kClassChangedText, changed);
  show_changed_classes(app, view);
}

void undo_invalid_points(AppState& app, const ViewUploads& view) {
  if (!app.work.flag_undo || !app.work.cloud) return;
  restore_flags(std::move(*app.work.flag_undo), app.work.selection_mask, app.work.cloud->size());
  // Moving out of an optional leaves it engaged, so the reset is what makes a second call stop at
  // the guard above. There is one step of flag undo, not a stack.
  app.work.flag_undo.reset();
  app.messages.operation_message = kMarksRestoredText;
  refresh_point_display(app, view);
}

void reclass_to_new_class(AppState& app, const ViewUploads& view) {
  const std::optional<uint8_t> code = add_new_class(app);
  if (!code) {
    app.messages.operation_message = kNoMoreClassesText;
    return;
  }
  // The target is stored before any points move, so the choice stays on the new class even when no
  // point is flagged.
  app.tabs.class_choices.target = *code;
  reclass_invalid_points(app, view, *code);
}

void move_class_by_colour(AppState& app, const ViewUploads& view) {
  if (!app.work.cloud) return;
  FilterTab& tab = app.tabs.of<FilterTab>();
  PointCloud& cloud = *app.work.cloud;
  // A colour array shorter than the cloud is refused, since points past its end would have no
  // colour to compare.
  if (!cloud.has_colour || cloud.colours.size() < cloud.size()) {
    tab.colour_move_message = kNoColoursText;
    return;
  }
  uint8_t target = tab.colour_target_class;
  if (tab.colour_new_class) {
    const std::optional<uint8_t> code = add_new_class(app);
    if (!code) {
      tab.colour_move_message = kNoMoreClassesText;
      return;
    }
    if (!tab.colour_new_class_name.empty()) rename_class(app, *code, tab.colour_new_class_name);
    target = *code;
    tab.colour_target_class = *code;
    // Clearing the switch and keeping the code as target makes a second run reuse this class
    // instead of adding another. The class remains even when no point matches the colour.
    tab.colour_new_class = false;
  }
  const std::vector<uint32_t> near = ids_by_colour(cloud.colours, tab.picked_colour, tab.colour_tolerance);
  const uint64_t moved = edit_classes(app.work.edits, cloud.classes, near, target);
  tab.colour_move_message = format_text(kColourMovedText, moved, app.work.class_table[target].name);
  show_changed_classes(app, view);
}

void set_colour_picking(AppState& app, bool on) {
  app.tabs.of<FilterTab>().colour_picking = on;
  if (!on) return;
  app.tabs.select_shape = SelectShape::None;
  app.view.tools.select_stroke.clear();
  app.view.tools.line_draw_mode = false;
  set_tin_tool(app, TinTool::None);  // rebuilds the TIN's edge caches
}

void take_picked_colour(AppState& app, uint32_t point) {
  FilterTab& tab = app.tabs.of<FilterTab>();
  const PointCloud* cloud = app.work.cloud ? &*app.work.cloud : nullptr;
  // Disarmed before the checks, so a failed pick also ends picking. A cloud without colours fails
  // the next test for every index, as its array size is 0.
  tab.colour_picking = false;
  if (!cloud || point >= cloud->colours.size()) {
    tab.colour_move_message = kNoColoursText;
    return;
  }
  const Rgba& c = cloud->colours[point];
  tab.picked_colour = Rgb{c[0], c[1], c[2]};
}

}  // namespace zelphar
