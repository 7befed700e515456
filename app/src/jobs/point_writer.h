#pragma once
// What the save and export jobs write points from, and the writer each form takes: the
// source form copies the records of the cloud's LAS/LAZ file (and the imported sets)
// with the classes changed; the memory form writes the positions the program holds.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "zelphar/point_cloud.h"
#include "zelphar/progress.h"
#include "zelphar/result.h"
#include "zelphar/save.h"

namespace zelphar {

// A .las or .laz name, in any letter case.
bool is_las_path(const std::string& path);

struct AppState;

struct PointSource {
  std::optional<std::string> source_path;  // the source form; imported sets follow its points
  std::vector<ImportedSet> imported;
  Vec3d origin;  // the memory form
  std::vector<Vec3f> positions;
  std::optional<std::vector<Rgba>> colours;
  bool text = false;  // a text point file (memory form only)
  bool x_is_north = false;
};

// The open cloud's points as the save and export jobs take them along: the source form
// for LAS output of a cloud read whole from a LAS/LAZ file, else the memory form.
PointSource point_source_of(const AppState& app, bool text);

// The writer the form and the text flag choose; `mask` (one flag per point) limits the
// points written. A new file, never replacing one.
Result<uint64_t> write_points(const PointSource& source, const std::filesystem::path& destination,
                              const std::vector<uint8_t>& classes, const std::vector<uint8_t>* mask,
                              const ProgressSink& progress);

}  // namespace zelphar
