/*
 * Adds the checked classes of an import to the open cloud in one pass. The codes are planned and
 * the points counted first, and both early returns come before the first change to the cloud or
 * the class table. After that the class records, points, bounds, view box, selection and import
 * record are brought up to date together, because they all describe the same cloud. Saving the
 * class settings and refreshing the view come last, when everything agrees.
 */
#include "commands/merge_import.h"

#include <cmath>
#include <memory>

#include "commands/class_commands.h"
#include "commands/cloud_install.h"
#include "commands/open_events.h"
#include "commands/undo_commands.h"
#include "state/app_state.h"
#include "zelphar/text_format.h"

namespace zelphar {
namespace {

constexpr Rgba kImportGrey{128, 128, 128, 255};

// Counted ahead of the append so that a merge without points can stop early; the same number sizes
// the reservations and goes into the record and the message.
uint64_t points_taken(const ImportCodePlan& plan, const PointCloud& points) {
  uint64_t n = 0;
  for (uint8_t c : points.classes) n += plan.code_of_source[c].has_value();
  return n;
}

// The codes that now mean another class than before: records mentioning them go.
std::bitset<256> renamed_codes(const ImportCodePlan& plan, const ClassTable& before) {
  std::bitset<256> codes;
  // If code 12 was "A" and the plan names it "B", it is set; a row that joins a class of the same
  // name leaves its records alone.
  for (const ChosenImportCode& c : plan.chosen)
    if (before[c.code].name != c.name) codes.set(c.code);
  return codes;
}

void widen_bounds(PointCloud& cloud, const PointCloud& imported) {
  // A NaN bound of the import is skipped, so it can't spoil the cloud's own. The limits are those
  // of the whole import and may reach beyond the points actually taken.
  auto widen = [](double& low, double& high, double other_low, double other_high) {
    if (!std::isnan(other_low)) low = std::min(low, other_low);
    if (!std::isnan(other_high)) high = std::max(high, other_high);
  };
  widen(cloud.bounds_min.x, cloud.bounds_max.x, imported.bounds_min.x, imported.bounds_max.x);
  widen(cloud.bounds_min.y, cloud.bounds_max.y, imported.bounds_min.y, imported.bounds_max.y);
  widen(cloud.bounds_min.z, cloud.bounds_max.z, imported.bounds_min.z, imported.bounds_max.z);
}

// Appends the taken points after the cloud's own; the kept copy in world coordinates.
void append_points(PointCloud& cloud, const ImportMerge& merge, const ImportCodePlan& plan, uint64_t n,
                   ImportedPoints* kept) {
  const PointCloud& in = merge.points;
  // Positions are stored relative to each cloud's origin. With import origin x 1000 and cloud
  // origin x 900 the shift is 100, and a stored 5 becomes 105. The sum is made in double and
  // narrowed last, so large world coordinates never pass through a float.
  const Vec3d shift{in.origin.x - cloud.origin.x, in.origin.y - cloud.origin.y, in.origin.z - cloud.origin.z};
  const bool in_colour = in.has_colour && in.colours.size() == in.size();
  cloud.positions.reserve(cloud.size() + n);
  cloud.classes.reserve(cloud.size() + n);
  for (size_t i = 0; i < in.size() && i < in.classes.size(); ++i) {
    const std::optional<uint8_t> code = plan.code_of_source[in.classes[i]];
    if (!code) continue;
    const Vec3f& p = in.positions[i];
    cloud.positions.push_back({static_cast<float>(shift.x + p.x), static_cast<float>(shift.y + p.y),
                               static_cast<float>(shift.z + p.z)});
    cloud.classes.push_back(*code);
    histogram_add(cloud.class_histogram, *code);
    // A coloured cloud needs one colour per point, so points without their own get grey. In a
    // cloud without colours the array is left alone.
    if (cloud.has_colour) cloud.colours.push_back(in_colour ? in.colours[i] : kImportGrey);
    if (!kept) continue;
    // The kept copy uses the import's own origin and colours, so it doesn't depend on the cloud's
    // origin or on whether the cloud has colours.
    kept->world.push_back({in.origin.x + p.x, in.origin.y + p.y, in.origin.z + p.z});
    if (in_colour) kept->colours.push_back(in.colours[i]);
  }
  update_point_blocks(cloud.blocks, cloud.positions);
}

ImportedSet import_record(const ImportMerge& merge, const ImportCodePlan& plan, uint64_t n) {
  ImportedSet set;
  set.source_path = merge.path;
  // The mask is indexed by the codes of the imported file, not by the codes the points received in
  // the cloud.
  for (size_t c = 0; c < 256; ++c) set.class_mask[c] = plan.code_of_source[c].has_value();
  set.point_count = n;
  return set;
}

}  // namespace

void merge_imported_points(AppState& app, const ViewUploads& view, const ImportMerge& merge) {
  if (!app.work.cloud) return;
  WorkState& w = app.work;
  const Result<ImportCodePlan> plan = choose_import_codes(
      merge.rows,
      ClassCodesInUse{w.class_counts, w.extra_classes, &w.class_table, cloud_class_code_limit(app)});
  if (!plan) {
    app.messages.operation_message = plan.err().text;
    return;
  }
  const uint64_t n = points_taken(*plan, merge.points);
  if (n == 0) {
    app.messages.operation_message = kNothingToImportText;
    return;
  }
  // Has to run before apply_import_codes: renamed_codes compares the plan with the old names, and
  // after the table is renamed it would find no difference.
  forget_class_codes(w.edits, renamed_codes(*plan, w.class_table));
  apply_import_codes(*plan, w.class_table, w.extra_classes);

  PointCloud& cloud = *w.cloud;
  ImportedSet set = import_record(merge, *plan, n);
  std::shared_ptr<ImportedPoints> kept = merge.keep_points ? std::make_shared<ImportedPoints>() : nullptr;
  // The copy is filled through the plain pointer while it can still be changed here; the next line
  // hands its ownership to the record.
  append_points(cloud, merge, *plan, n, kept.get());
  set.points = std::move(kept);
  widen_bounds(cloud, merge.points);
  // The view box is relative to the origin, while the bounds are world coordinates. It must follow
  // widen_bounds to include the new points.
  app.view.cloud_box.min = {cloud.bounds_min.x - cloud.origin.x, cloud.bounds_min.y - cloud.origin.y,
                            cloud.bounds_min.z - cloud.origin.z};
  app.view.cloud_box.max = {cloud.bounds_max.x - cloud.origin.x, cloud.bounds_max.y - cloud.origin.y,
                            cloud.bounds_max.z - cloud.origin.z};
  cloud.source_point_count += n;
  if (w.cloud_info) w.cloud_info->point_total = cloud.source_point_count;
  // An empty mask stays empty. Otherwise it needs one entry per point, and the new points start
  // with 0.
  if (!w.selection_mask.empty()) w.selection_mask.resize(cloud.size(), 0);
  w.imported_sets.push_back(std::move(set));
  note_points_appended(w.edits, cloud.size());
  app.messages.operation_message = format_text("{} 点を取り込みました（{}）", n, file_name_of(merge.path));
  save_class_settings(app);
  show_changed_classes(app, view);
}

}  // namespace zelphar
