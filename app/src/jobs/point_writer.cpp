/*
 * Decides where saved points come from and passes them to the matching writer. `point_source_of`
 * either names the original LAS or LAZ file or takes the points from the cloud in memory, and
 * `write_points` follows that choice, testing the file path first. Text output uses memory,
 * because a source path is set only when `text` is false.
 */
#include "jobs/point_writer.h"

#include <cctype>
#include <span>

#include "state/app_state.h"
#include "zelphar/txt_save.h"
#include "zelphar/utf8.h"

namespace zelphar {
bool is_las_path(const std::string& path) {
  std::string ext = path_utf8(utf8_path(path).extension());
  // std::tolower is undefined for negative values, hence the cast to unsigned char.
  for (char& c : ext) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return ext == ".las" || ext == ".laz";
}

PointSource point_source_of(const AppState& app, bool text) {
  PointSource s;
  const WorkState& w = app.work;
  s.text = text;
  s.x_is_north = !app.view.x_is_east && !app.view.source_without_axes;
  // A thinned load holds fewer points than its file, so it is saved from memory instead.
  const bool read_whole = w.load_thin_step <= 1 && !w.thinned_on_load;
  if (!text && w.source_path && is_las_path(*w.source_path) && read_whole) {
    s.source_path = w.source_path;
    s.imported = w.imported_sets;
    return s;
  }
  // Without a cloud the source goes back with no points filled in.
  if (!w.cloud) return s;
  s.origin = w.cloud->origin;
  s.positions = w.cloud->positions;
  if (w.cloud->has_colour) s.colours = w.cloud->colours;
  return s;
}

Result<uint64_t> write_points(const PointSource& source, const std::filesystem::path& destination,
                              const std::vector<uint8_t>& classes, const std::vector<uint8_t>* mask,
                              const ProgressSink& progress) {
  if (source.source_path)
    return save_las_from_source(utf8_path(*source.source_path), destination, classes, mask, source.imported,
                                progress);
  if (source.text) {
    TextSaveInput in;
    in.origin = source.origin;
    in.positions = source.positions;
    in.classes = classes;
    if (source.colours) in.colours = std::span<const Rgba>(*source.colours);
    if (mask) in.selection = std::span<const uint8_t>(*mask);
    in.x_is_north = source.x_is_north;
    return save_points_text(destination, in, progress);
  }
  return save_las_from_memory(destination, source.origin, source.positions, classes,
                              source.colours ? &*source.colours : nullptr, mask, progress);
}

}  // namespace zelphar
