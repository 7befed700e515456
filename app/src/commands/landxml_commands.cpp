/*
 * Writes the active TIN to a LandXML file and reads the surfaces of such a file into the TIN list.
 * The two functions with a file dialog only pick a path; the ones taking a path do the work and
 * check the state again, so they can be called directly. An import reads and parses the whole file
 * before it touches the list, so a failed read changes nothing there. Both directions pass the
 * cloud's origin and the same axis order, which keeps written and read coordinates in agreement.
 */
#include "commands/landxml_commands.h"

#include <algorithm>
#include <filesystem>

#include "commands/file_choice.h"
#include "commands/list_names.h"
#include "commands/tin_commands.h"
#include "jobs/save_errors.h"
#include "shell/messages.h"
#include "state/app_state.h"
#include "zelphar/file_bytes.h"
#include "zelphar/landxml.h"
#include "zelphar/safe_publish.h"
#include "zelphar/text_format.h"
#include "zelphar/utf8.h"

namespace zelphar {
namespace {

const std::pair<std::string, std::vector<std::string>> kLandXmlFilter{"LandXML", {"*.xml", "*.XML"}};

std::string path_stem(const std::string& path) {
  return path_utf8(utf8_path(path).stem());
}

}  // namespace

// A source "/data/site.las" gives "site", so the export dialog proposes "site_三角網.xml". Without a
// source, or with an empty stem, kTinNamePrefix stands in and the name is never blank.
std::string landxml_stem(const AppState& app) {
  const std::optional<std::string>& source = app.work.source_path;
  const std::string stem = source ? path_stem(*source) : std::string();
  return stem.empty() ? std::string(kTinNamePrefix) : stem;
}

// Either flag alone is enough to say no: x counts as north only when the source has axes and x is
// not east.
bool cloud_north_is_x(const AppState& app) {
  return !app.view.source_without_axes && !app.view.x_is_east;
}

void export_landxml(AppState& app, UpdateServices& s) {
  if (!app.work.active_tin) return;
  FileRequest request;
  request.save = true;
  request.filters = {{"LandXML", {"*.xml"}}};
  request.default_name = landxml_stem(app) + "_三角網.xml";
  if (const auto path = choose_path(app, s, request)) export_landxml_to(app, *path);
}

void export_landxml_to(AppState& app, const std::string& path) {
  const WorkState& w = app.work;
  if (!w.active_tin || !w.cloud) return;
  // The index is checked because the active TIN need not have a list entry; the surface is then
  // named after the cloud's file.
  const std::string name =
      w.active_tin_index < w.tins.size() ? w.tins[w.active_tin_index].name : landxml_stem(app);
  const std::string text = write_landxml(w.active_tin->tin, w.cloud->origin, name, cloud_north_is_x(app));
  // Created as a new file in one step: an existing file stays as it was, and a failed
  // write leaves no partial file behind.
  const Status written =
      write_new_file(utf8_path(path), {.temp_extension = "xml", .exists_text = kNewFileExistsText}, text);
  app.messages.analysis_message =
      written ? "LandXMLに書き出しました: " + path : save_error_text(written.err().text);
}

void import_landxml(AppState& app, UpdateServices& s) {
  if (!app.work.cloud) {
    show_message(app, kOpenCloudFirstText);
    return;
  }
  FileRequest request;
  request.filters = {kLandXmlFilter};
  if (const auto path = choose_path(app, s, request)) import_landxml_from(app, *path);
}

void import_landxml_from(AppState& app, const std::string& path) {
  WorkState& w = app.work;
  if (!w.cloud) {
    show_message(app, kOpenCloudFirstText);
    return;
  }
  // One byte past the limit is asked for, so the size tells a file of exactly kMaxLandXmlBytes,
  // which is accepted, from a longer one.
  Result<std::string> text = read_file_bytes(utf8_path(path), kMaxLandXmlBytes + 1);
  if (text && text->size() > kMaxLandXmlBytes)
    text = Error{format_text("{} バイトを超えています", kMaxLandXmlBytes)};
  if (!text) {
    show_message(app, "読めませんでした: " + error_text(text));
    return;
  }
  // The scanner knows only the five predefined entities: a DOCTYPE's entities, external
  // or not, are never expanded.
  Result<std::vector<LandXmlSurface>> surfaces =
      read_landxml(*text, w.cloud->origin, cloud_north_is_x(app), kLandXmlVertexLimit);
  if (!surfaces) {
    show_message(app, error_text(surfaces));
    return;
  }
  std::string default_name = path_stem(path);
  if (default_name.empty()) default_name = "LandXML";
  uint64_t unread = 0;
  for (LandXmlSurface& surface : *surfaces) {
    unread += surface.faces_not_read;
    TinData data;
    data.edges = tin_edges(surface.tin);
    data.stats = tin_stats(surface.tin);
    data.tin = std::move(surface.tin);
    data.generation = next_tin_generation();
    // The edited mark makes request_line_move ask before a line's move would rebuild this TIN.
    data.edited = true;
    // Must come before active_tin is overwritten below. From the second surface on, the TIN parked
    // here is the one added in the turn before.
    park_active_tin(w);
    // Colour and name are chosen against the list as it grows, so surfaces of the same file count
    // too: two surfaces named "A" become "A" and "A(2)".
    const Rgb colour = first_unused_colour(kTinPalette, w.tins, [](const TinEntry& e) { return e.colour; });
    const std::string base = trim_blanks(surface.name).empty() ? default_name : surface.name;
    auto taken = [&](const std::string& n) {
      return std::any_of(w.tins.begin(), w.tins.end(), [&](const TinEntry& e) { return e.name == n; });
    };
    // The entry goes in with an empty TinData; the real data is held in active_tin, and
    // active_tin_index ties the two together. These three lines have to stay in step.
    w.tins.push_back(TinEntry{unique_name(base, taken, "(", ")"), TinData{}, true, colour});
    w.active_tin_index = w.tins.size() - 1;
    w.active_tin = std::move(data);
  }
  // Done once after the loop, for the last surface read, which is the one left active. The tool
  // and the pending edits belonged to the TIN that was active before.
  app.tabs.of<TinTab>().tool = TinTool::None;
  rebuild_tin_edges(app);
  forget_tin_edits(app);
  app.messages.analysis_message =
      format_text("LandXMLを読み込みました（{}面）。読まなかった三角形: {}", surfaces->size(), unread);
}

}  // namespace zelphar
