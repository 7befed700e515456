#pragma once
// What the panels show, without drawing it: which bars exist and their texts.

#include <cstdint>
#include <optional>
#include <string>

#include "panels/tool_hint_logic.h"

namespace zelphar {

struct AppState;

inline constexpr const char* kNoCloudStatusText = "点群を開いてください（ファイル → 開く）";

// The notice bar's label: status text and tool message joined by a space, trimmed.
std::string notice_bar_text(const std::string& status_text, const std::string& tool_message);
// The notice bar exists only while the right column is off and there is a text.
bool notice_bar_shown(const AppState& app);
// The right column: on by the toggle, or while a load, save or export runs.
bool right_column_shown(const AppState& app);

struct StatusBarTexts {
  std::string counts;                   // the points of the work, or the open hint
  std::optional<std::string> thinning;  // the thinned-on-load warning
  std::string zone;
};
StatusBarTexts status_bar_texts(const AppState& app);

// The status bar's readout in world metres, X and Y in the cloud's axis order: the snap
// point of the drawing tools while they show it, else the point under the cursor (else
// the one last picked), else the tool hint.
std::string cursor_readout_text(const AppState& app);
// "点サイズ 5.0 px" for a point-size index (above the list: its last entry), and the
// menu's entries "{:.1} px".
std::string point_size_label(uint32_t index);
std::string point_size_item(uint32_t index);
std::string frame_rate_text(float frame_rate);

// No load, filter, save or export job runs: the edit history may step.
bool editing_idle(const AppState& app);
// The work file can be overwritten in place: a regular file at the path itself, not a
// link to one (the save would write through it) and not a folder.
bool work_file_overwritable(const std::string& path);

// Which of the File group's buttons may be pressed now.
struct FileButtonsEnabled {
  bool import_points = false, export_by_class = false, save_points_as = false, save_work_file = false;
  bool overwrite_work_file = false, underlay = false;
};
FileButtonsEnabled file_buttons_enabled(const AppState& app);

}  // namespace zelphar
