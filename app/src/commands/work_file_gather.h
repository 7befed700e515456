#pragma once
// What a work-file save takes from the work: the record the writer serialises and the
// files it embeds (the source cloud, a TIFF's world file, imported files), with the
// embedded names made unique so that no legitimate piece of work is unsaveable.

#include <cstdint>
#include <string>
#include <vector>

#include "zelphar/result.h"
#include "zelphar/work_records.h"

namespace zelphar {

struct AppState;

inline constexpr const char* kMissingImportText =
    "インポートした元のファイルが見つからないので、保存できません: ";
inline constexpr const char* kDefaultCloudName = "点群";

struct WorkSavePlan {
  WorkFile model;
  std::vector<EmbedRequest> embeds;
};

// `name`, or name with "_2", "_3", ... before its extension, whichever is not yet in
// `taken` (compared as the catalogue compares names).
std::string unique_embed_name(const std::string& name, const std::vector<EmbedRequest>& taken);

// The stem of the source's file name followed by ".tqk" ("作業.tqk" without a stem).
std::string default_work_file_name(const std::string& source_path);

// Everything the work file keeps of the open cloud; an error when an imported file that
// must be embedded is gone or the overlays break the save limits.
Result<WorkSavePlan> gather_work_file(const AppState& app, std::string class_settings_text);

// A summary of the contents besides classes and imports (TINs, their hand edits, drawing
// lines, measurements, density results, routes, underlays), to tell unsaved work.
uint64_t work_contents_stamp(const AppState& app);

}  // namespace zelphar
