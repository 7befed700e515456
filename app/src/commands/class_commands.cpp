/*
 * Edits the class table, the list of extra codes and the classes of points, all held in app.work.
 * Name and colour edits change the table and then write it through save_class_settings, while
 * point moves go through edit_classes and finish with show_changed_classes. Retiring a code takes
 * three steps together: its row returns to the default, it leaves the extra list, and
 * forget_choices_of redirects the panels that still name it.
 */
#include "commands/class_commands.h"

#include <algorithm>

#include "commands/class_settings_file.h"
#include "commands/cloud_install.h"
#include "commands/import_codes.h"
#include "commands/selection_commands.h"
#include "commands/undo_commands.h"
#include "state/app_lists.h"
#include "state/app_state.h"
#include "state/choice_lists.h"
#include "zelphar/text_format.h"

namespace zelphar {
namespace {

// Compares the last four characters in lower case, so "A.LAZ" matches. The lambda takes unsigned
// char because tolower is undefined for negative values.
bool is_las_source(const std::optional<std::string>& path) {
  if (!path || path->size() < 4) return false;
  std::string ext = path->substr(path->size() - 4);
  std::transform(ext.begin(), ext.end(), ext.begin(), [](unsigned char c) { return std::tolower(c); });
  return ext == ".las" || ext == ".laz";
}

ClassCodesInUse codes_in_use(const AppState& app) {
  return ClassCodesInUse{app.work.class_counts, app.work.extra_classes, &app.work.class_table,
                         cloud_class_code_limit(app)};
}

void unlist(AppState& app, uint8_t code) {
  std::erase(app.work.extra_classes, code);
}

// The class choices that named a code which no longer means what it did.
void forget_choices_of(AppState& app, uint8_t code, uint8_t replacement) {
  // The replacement reaches only the clip tab. After deleting 12 into 5, a clip target of 12
  // becomes 5, but a change or colour target of 12 becomes kDefaultClassTarget, and a source of 12
  // becomes no source.
  ClipTab& clip = app.tabs.of<ClipTab>();
  if (clip.target_class == code) clip.target_class = replacement;
  ClassChoices& choices = app.tabs.class_choices;
  if (choices.change_from == code) choices.change_from.reset();
  if (choices.target == code) choices.target = kDefaultClassTarget;
  FilterTab& filter = app.tabs.of<FilterTab>();
  if (filter.colour_target_class == code) filter.colour_target_class = kDefaultClassTarget;
}

}  // namespace

std::vector<uint8_t> present_class_codes(const AppState& app) {
  // Resolves to the two-argument overload, so this is not recursion.
  return zelphar::present_class_codes(app.work.class_counts, app.work.extra_classes);
}

uint64_t class_point_count(const AppState& app, uint8_t code) {
  for (const auto& [c, n] : app.work.class_counts)
    if (c == code) return n;
  return 0;
}

uint8_t cloud_class_code_limit(const AppState& app) {
  // With no cloud loaded, point format 0 is assumed.
  const uint8_t format = app.work.cloud ? app.work.cloud->point_format : 0;
  return class_code_limit(is_las_source(app.work.source_path), format);
}

void save_class_settings(AppState& app) {
  const auto path = cloud_class_settings_path(app.work.source_path, app.session.class_settings_off);
  // No path means the edit stays in memory only: the cloud has no usable source path, or settings
  // files are switched off.
  if (!path) return;
  (void)save_class_settings_file(*path, format_class_settings(app.work.class_table, app.work.extra_classes));
}

void rename_class(AppState& app, uint8_t code, const std::string& name) {
  std::string cleaned = clean_class_name(name);
  // The cleaned form is compared, so input that cleans to the current name causes no file write.
  if (app.work.class_table[code].name == cleaned) return;
  app.work.class_table[code].name = std::move(cleaned);
  save_class_settings(app);
}

void set_class_colour(AppState& app, uint8_t code, Rgb colour) {
  if (app.work.class_table[code].colour == colour) return;
  app.work.class_table[code].colour = colour;
  save_class_settings(app);
}

void set_class_visible(AppState& app, uint8_t code, bool visible) {
  // Visibility is not part of the settings text, so there is nothing to save here.
  app.work.class_table[code].visible = visible;
}

void reset_class_to_default(AppState& app, uint8_t code) {
  // Points are not touched: those with this code keep it, and the class then stays in the class
  // lists through its counts.
  app.work.class_table[code] = default_class_table()[code];
  unlist(app, code);
  forget_choices_of(app, code, kDefaultClassTarget);
  save_class_settings(app);
}

void delete_class(AppState& app, const ViewUploads& view, uint8_t code, uint8_t target) {
  // Deleting a class into itself would reset its row while its points stayed.
  if (code == target || !app.work.cloud) return;
  const std::vector<uint32_t> points = indices_of_class(app.work.cloud->classes, code);
  // The history entry covers the class codes of the points; the row reset below is done outside
  // it.
  const uint64_t moved = edit_classes(app.work.edits, app.work.cloud->classes, points, target);
  app.messages.operation_message =
      format_text("分類を削除し、{} 点を「{}」へ移しました", moved, app.work.class_table[target].name);
  app.work.class_table[code] = default_class_table()[code];
  unlist(app, code);
  forget_choices_of(app, code, target);
  save_class_settings(app);
  show_changed_classes(app, view);
}

void reclass_invalid_points(AppState& app, const ViewUploads& view, uint8_t code) {
  if (!app.work.cloud) return;
  // The indices are taken out of the mask first, because clear_marks empties it below.
  const std::vector<uint32_t> marked = marked_indices(app.work.selection_mask);
  const uint64_t changed = edit_classes(app.work.edits, app.work.cloud->classes, marked, code);
  app.messages.operation_message = format_text("無効点 {} 点の分類を変えました", changed);
  clear_marks(app);
  show_changed_classes(app, view);
}

std::optional<uint8_t> add_new_class(AppState& app) {
  const std::optional<uint8_t> code = next_free_class_code(codes_in_use(app));
  if (!code) return std::nullopt;
  app.work.class_table[*code] = new_class_entry(*code);
  // A new class has no points yet, so this entry is what makes it appear in the lists.
  // codes_in_use also hands the list to the next search for a free code.
  app.work.extra_classes.push_back(*code);
  save_class_settings(app);
  return code;
}

void reset_class_styles(AppState& app) {
  // Styles are kept apart from the class table and are not written to the settings file.
  app.work.class_styles.fill(ClassStyle{});
}

}  // namespace zelphar
