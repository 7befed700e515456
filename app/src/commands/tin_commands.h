#pragma once
// The TIN list and its commands: build, rebuild, select, delete, the edit tool and the
// hole-filling caches. The active TIN's data lives in the work's active_tin; its list
// entry holds none.

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "state/codes.h"
#include "zelphar/class_table.h"
#include "zelphar/overlay_records.h"
#include "zelphar/point_cloud.h"

namespace zelphar {

struct AppState;
struct WorkState;

inline constexpr std::array<Rgb, 5> kTinPalette{Rgb{80, 220, 255}, Rgb{255, 170, 60}, Rgb{120, 230, 120},
                                                Rgb{230, 110, 230}, Rgb{255, 230, 80}};
inline constexpr const char* kTinNamePrefix = "三角網";
inline constexpr const char* kFailedPrefix = "できませんでした: ";
inline constexpr const char* kNoTinText = "三角網がありません。先に「三角網作成」で作ってください。";

// The active TIN from the cloud with the current settings; on failure the analysis
// message says why and the previous TIN stays.
void rebuild_tin(AppState& app);
// A new entry of the list, built and made active; a failed build leaves the list as it was.
void build_tin(AppState& app);
void select_tin(AppState& app, size_t index);
void delete_tin(AppState& app, size_t index);
void set_tin_tool(AppState& app, TinTool tool);
// The hole-filling caches of the active TIN and tool; clears the tools' clicks.
void rebuild_tin_edges(AppState& app);

// Puts the active TIN back into its entry (dropped when the entry does not exist).
void park_active_tin(WorkState& work);
// Drops the TIN hand edits from the undo history (their list indices no longer hold).
void forget_tin_edits(AppState& app);

// The breakline layers' polylines in the cloud's local frame.
std::vector<Polyline3d> local_breaklines(const WorkState& w, const Vec3d& origin);

uint64_t editable_edge_limit(const AppState& app);
// Shown in place of the edit tools when the active TIN cannot be edited.
std::string tin_edit_limit_message(const AppState& app);

}  // namespace zelphar
