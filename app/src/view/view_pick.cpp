/*
 * Gathers from the app state what picking and the drawn-shape test work on: the display subset, a
 * class mask and the optional clip region. The single-point picks all go through
 * pick_point_at_cursor, while points_in_drawn_shape hands the same pieces to the region test and
 * apply_selection writes ids into a mask. Positions and clip heights are both relative to the
 * cloud's origin, so they can be compared directly.
 */
#include "view/view_pick.h"

#include <algorithm>

#include "state/app_state.h"

namespace zelphar {

std::span<const uint32_t> shown_candidates(const AppState& app) {
  // The clipped subset, once the clipping page builds one, goes before the display subset.
  return app.view.display_subset;
}

ClassMask class_visibility(const AppState& app) {
  ClassMask m = all_classes_mask();
  // Classes without a table row stay visible, and rows past the mask's end are ignored.
  const size_t rows = std::min<size_t>(app.work.class_table.size(), m.size());
  for (size_t c = 0; c < rows; ++c) m[c] = app.work.class_table[c].visible ? 1 : 0;
  return m;
}

ClassMask selectable_classes(const AppState& app) {
  // Starting from visibility and only clearing entries keeps a hidden class out even when its
  // style is selectable.
  ClassMask m = class_visibility(app);
  for (size_t c = 0; c < m.size() && c < app.work.class_styles.size(); ++c)
    if (!app.work.class_styles[c].selectable) m[c] = 0;
  return m;
}

std::optional<Region> clip_region(const AppState& app) {
  const ClipTab& clip = app.tabs.of<ClipTab>();
  if (!clip.range_shape) return std::nullopt;
  // The clip heights are world values, so the origin's height comes off: a lower limit of 105 with
  // an origin at 100 becomes 5. Without a cloud the display offset stands in. A limit that is
  // switched off leaves the region's default bound.
  const double z0 = app.work.cloud ? app.work.cloud->origin.z : app.view.display_z_offset;
  Region r;
  r.shape = *clip.range_shape;
  if (clip.range_lower_on) r.z_min = clip.range_lower - z0;
  if (clip.range_upper_on) r.z_max = clip.range_upper - z0;
  r.select_inside = clip.range_keep_inside;
  return r;
}

std::optional<uint32_t> pick_point_at_cursor(const AppState& app, ScreenPoint cursor, const ViewFrame& frame,
                                             float radius) {
  if (!app.work.cloud) return std::nullopt;
  // The scene below holds a pointer into this local, so it has to live until the pick returns.
  const std::optional<Region> region = clip_region(app);
  const PickScene scene{app.work.cloud->positions, app.work.cloud->classes, class_visibility(app),
                        region ? &*region : nullptr};
  const PickQuery q{frame.view_proj,    cursor.x - frame.rect.min_x, cursor.y - frame.rect.min_y,
                    frame.rect.width(), frame.rect.height(),         radius};
  return pick_nearest_point_parallel(scene, shown_candidates(app), q);
}

std::optional<uint32_t> pick_index_or_else(std::optional<uint32_t> given, const AppState& app,
                                           ScreenPoint cursor, const ViewFrame& frame) {
  if (given) return given;
  return pick_point_at_cursor(app, cursor, frame, kClickPickRadius);
}

std::optional<Vec3d> pick_position_or_else(std::optional<Vec3d> given, const AppState& app,
                                           ScreenPoint cursor, const ViewFrame& frame) {
  if (given) return given;
  // An id comes back only when there is a cloud, which is why the position can be read below
  // without another test.
  const std::optional<uint32_t> id = pick_point_at_cursor(app, cursor, frame, kClickPickRadius);
  if (!id) return std::nullopt;
  return to_double_triple(app.work.cloud->positions[*id]);
}

Result<std::vector<uint32_t>> points_in_drawn_shape(const AppState& app, uint8_t kind,
                                                    std::span<const ScreenPoint> stroke,
                                                    const ViewFrame& frame, bool adds) {
  // No cloud is an empty success, not an error.
  if (!app.work.cloud) return std::vector<uint32_t>{};
  const std::optional<Region> region = clip_region(app);
  RegionTestInput in;
  in.positions = app.work.cloud->positions;
  in.classes = app.work.cloud->classes;
  in.candidates = shown_candidates(app);
  // Removal goes by visibility alone, so points of a class that is not selectable can still be
  // taken out of the selection.
  in.visible = adds ? selectable_classes(app) : class_visibility(app);
  in.frame = frame;
  in.kind = kind;
  in.shape = stroke;
  in.region = region ? &*region : nullptr;
  return run_scoped_region_test(in);
}

void apply_selection(std::vector<uint8_t>& mask, size_t point_count, std::span<const uint32_t> ids,
                     bool adds) {
  // The mask grows but never shrinks, and new entries start unselected. Ids past its end are
  // skipped, and a repeated id does no harm.
  if (mask.size() < point_count) mask.resize(point_count, 0);
  for (uint32_t id : ids)
    if (id < mask.size()) mask[id] = adds ? 1 : 0;
}

}  // namespace zelphar
