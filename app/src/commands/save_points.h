#pragma once
// 名前を付けて保存…: the saving rules, the destination's name and folder, and the start
// of the save job. The name rules are plain functions the export and import share.

#include <optional>
#include <string>

namespace zelphar {

struct AppState;
struct UpdateServices;

inline constexpr const char* kThinnedRefusalText =
    "点群が大きくて間引いて読んだので、この保存・書き出し・取り込みはできません（元の点群と点の番号が合わない"
    "ため）。"
    "できるのは作業保存（.tqk）だけです";
inline constexpr const char* kTempAreaRefusalText =
    "そこは一時ファイルの置き場で、アプリを終了すると消えます。別のフォルダに保存してください";

// The file name without the text from its last dot on ("." first and ".." stay whole);
// "点群" for a path without a file name.
std::string file_stem_of(const std::string& path);
// The destination as written: unchanged with a las, laz, txt or csv extension (any case),
// else with ".laz" appended to the whole path.
std::string save_destination(const std::string& chosen);
bool is_text_points_path(const std::string& path);
// The folder a save dialog starts in: the cloud's folder, or for a cloud taken out of a
// work file the work file's folder, else the home folder's Documents.
std::optional<std::string> default_save_folder(const AppState& app, const std::string& cloud_path);

// Refused with the failure window for a cloud thinned on load; nothing while a save runs
// or without a cloud read from a file. Without a destination the save dialog asks.
void save_points_as(AppState& app, UpdateServices& services, std::optional<std::string> destination);

}  // namespace zelphar
