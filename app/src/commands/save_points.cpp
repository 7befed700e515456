/*
 * Works out where edited points are saved and starts the save job. save_points_as refuses or
 * ignores what cannot be saved, takes the given destination or asks for one, completes its
 * extension and rejects the temp area before any job starts. The name helpers work on UTF-8
 * strings and leave the disk alone.
 */
#include "commands/save_points.h"

#include <algorithm>
#include <cctype>
#include <filesystem>

#include "commands/file_choice.h"
#include "jobs/save_job.h"
#include "shell/messages.h"
#include "shell/settings.h"
#include "shell/temp_area.h"
#include "state/app_state.h"
#include "zelphar/utf8.h"

namespace zelphar {
namespace {

constexpr const char* kNoNameStem = "点群";

// The text after the last dot of the file name; none without a dot, for a name whose only
// dot is its first character, and for "..".
std::optional<std::string> extension_of(const std::string& name) {
  if (name == "..") return std::nullopt;
  const size_t dot = name.rfind('.');
  if (dot == std::string::npos || dot == 0) return std::nullopt;
  return name.substr(dot + 1);
}

std::string lowered(std::string s) {
  // Bytes from 0x80 up pass unchanged, so the characters of a Japanese UTF-8 name are not damaged.
  std::transform(s.begin(), s.end(), s.begin(),
                 [](unsigned char c) { return c < 0x80 ? std::tolower(c) : c; });
  return s;
}

std::string file_name_of(const std::string& path) {
  return path_utf8(utf8_path(path).filename());
}

}  // namespace

std::string file_stem_of(const std::string& path) {
  const std::string name = file_name_of(path);
  if (name.empty()) return kNoNameStem;
  if (!extension_of(name)) return name;
  // Only the last extension goes: "site.v2.las" gives "site.v2".
  return name.substr(0, name.rfind('.'));
}

// An extension that is not known is kept as part of the name, so "plan.v2" becomes "plan.v2.laz"
// and not "plan.laz".
std::string save_destination(const std::string& chosen) {
  const std::optional<std::string> ext = extension_of(file_name_of(chosen));
  if (ext) {
    const std::string e = lowered(*ext);
    if (e == "las" || e == "laz" || e == "txt" || e == "csv") return chosen;
  }
  return chosen + ".laz";
}

bool is_text_points_path(const std::string& path) {
  const std::optional<std::string> ext = extension_of(file_name_of(path));
  return ext && (lowered(*ext) == "txt" || lowered(*ext) == "csv");
}

std::optional<std::string> default_save_folder(const AppState& app, const std::string& cloud_path) {
  namespace fs = std::filesystem;
  if (!is_inside_temp_area(cloud_path)) {
    const fs::path parent = utf8_path(cloud_path).parent_path();
    // A bare file name has no parent, so no folder is suggested.
    if (parent.empty()) return std::nullopt;
    return path_utf8(parent);
  }
  if (app.work.work_file_path) {
    const fs::path parent = utf8_path(*app.work.work_file_path).parent_path();
    // The work file may itself lie in the temp area; suggesting that folder would lead straight to
    // the refusal in save_points_as.
    if (!parent.empty() && !is_inside_temp_area(path_utf8(parent))) return path_utf8(parent);
  }
  const std::optional<std::string> home = home_dir();
  if (!home) return std::nullopt;
  return path_utf8(utf8_path(*home) / "Documents");
}

void save_points_as(AppState& app, UpdateServices& s, std::optional<std::string> destination) {
  WorkState& w = app.work;
  // Tested before the silent conditions below, so the user learns why a thinned cloud cannot be
  // saved.
  if (w.thinned_on_load) {
    app.messages.notice_text = kThinnedRefusalText;
    return;
  }
  if (app.jobs.save || !w.source_path || !w.cloud) return;
  if (!destination) {
    FileRequest request;
    request.save = true;
    request.filters = {
        {"LAZ（圧縮）", {"*.laz"}}, {"LAS", {"*.las"}}, {"テキスト（北 東 標高 …）", {"*.txt", "*.csv"}}};
    request.start_folder = default_save_folder(app, *w.source_path).value_or("");
    // "site.las" is offered as "site_編集後.laz", a name that differs from the source.
    request.default_name = file_stem_of(*w.source_path) + "_編集後.laz";
    destination = choose_path(app, s, request);
    if (!destination) return;
  }
  const std::string path = save_destination(*destination);
  // Checked on the final path, so it covers a destination passed in as well as one chosen in the
  // dialog.
  if (is_inside_temp_area(path)) {
    show_message(app, kTempAreaRefusalText);
    return;
  }
  // The old status text goes only when a job really started.
  if (start_save_points_job(app, s, path, is_text_points_path(path))) app.messages.status_text.clear();
}

}  // namespace zelphar
