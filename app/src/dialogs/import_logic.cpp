/*
 * Builds the import dialog from a file's points and checks its rows against the open work.
 * make_import_dialog makes one checked row per class code that has points, keeping rows and counts
 * parallel. The checks are run on the rows as they stand, so they follow later edits to names and
 * checkmarks.
 */
#include "dialogs/import_logic.h"

#include <algorithm>
#include <array>
#include <filesystem>

#include "commands/class_commands.h"
#include "commands/class_settings_file.h"
#include "jobs/point_writer.h"
#include "state/app_state.h"
#include "zelphar/utf8.h"

namespace zelphar {
namespace {

constexpr uint8_t kSimaCode = 20;
constexpr Rgb kSimaColour{255, 120, 0};

bool code_listed(const AppState& app, uint8_t code) {
  const std::vector<uint8_t> present = present_class_codes(app);
  return std::find(present.begin(), present.end(), code) != present.end();
}

}  // namespace

ImportDialog make_import_dialog(std::string path, PointCloud points, bool from_sima) {
  ImportDialog d;
  ClassTable table = default_class_table();
  if (const std::optional<std::string> beside = class_settings_path(path)) {
    std::vector<uint8_t> listed;
    // Changes only the local table, and has to run before the rows take their names and colours
    // from it.
    apply_class_settings(read_class_settings_file(*beside), table, {}, listed);
  }
  std::array<uint64_t, 256> counts{};
  for (const uint8_t c : points.classes) ++counts[c];
  const std::string stem = path_utf8(utf8_path(path).stem());
  for (size_t code = 0; code < counts.size(); ++code) {
    if (counts[code] == 0) continue;
    ImportClassRow row;
    row.source_code = static_cast<uint8_t>(code);
    row.checked = true;
    // A code beyond the table is named by its number and shown in grey.
    row.name = code < table.size() ? table[code].name : std::to_string(code);
    row.colour = code < table.size() ? table[code].colour : Rgb{200, 200, 200};
    if (from_sima && code == kSimaCode) {
      row.name = "SIMA " + stem;
      row.colour = kSimaColour;
    }
    d.rows.push_back(std::move(row));
    d.counts.push_back(counts[code]);
  }
  // Reads path, so it must stay above the move on the next line.
  d.keep_points = from_sima || !is_las_path(path);
  d.path = std::move(path);
  d.points = std::move(points);
  return d;
}

// No value means no objection, which is also the answer for an unchecked row or an index out of
// range. Names are compared trimmed, so "Road " collides with "Road".
std::optional<std::string> validate_class_name(const AppState& app, const ImportDialog& d, size_t i) {
  if (i >= d.rows.size() || !d.rows[i].checked) return std::nullopt;
  const ImportClassRow& row = d.rows[i];
  const std::string name = trimmed_class_name(row.name);
  if (name.empty()) return std::string(kImportNameEmptyText);
  const ClassTable& table = app.work.class_table;
  // A class already present under the row's own code may have the same name.
  for (const uint8_t code : present_class_codes(app))
    if (code != row.source_code && code < table.size() && table[code].name == name)
      return std::string(kImportNameTakenText);
  for (size_t j = 0; j < d.rows.size(); ++j)
    if (j != i && d.rows[j].checked && d.rows[j].source_code != row.source_code &&
        trimmed_class_name(d.rows[j].name) == name)
      return std::string(kImportNamesCollideText);
  return std::nullopt;
}

// True when the code is in use under another name. import_allowed does not consult this, so a
// clash alone does not block the import.
bool import_code_clashes(const AppState& app, const ImportDialog& d, size_t i) {
  if (i >= d.rows.size()) return false;
  const uint8_t code = d.rows[i].source_code;
  const ClassTable& table = app.work.class_table;
  return code_listed(app, code) && code < table.size() &&
         table[code].name != trimmed_class_name(d.rows[i].name);
}

bool import_allowed(const AppState& app, const ImportDialog& d) {
  bool any = false;
  for (size_t i = 0; i < d.rows.size(); ++i) {
    if (!d.rows[i].checked) continue;
    if (validate_class_name(app, d, i)) return false;
    any = true;
  }
  // With no row checked there is nothing to import, so the answer is false.
  return any;
}

}  // namespace zelphar
