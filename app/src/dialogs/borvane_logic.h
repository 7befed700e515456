#pragma once
// The Borvane連携 window without drawing: starting Borvane, opening a point-cloud ZIP it
// downloaded, laying its parcel boundaries over the cloud, and the steps the frame takes
// while the window is open.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

#include "zelphar/result.h"

namespace zelphar {

struct AppState;
struct UpdateServices;

inline constexpr const char* kBorvaneWindowTitle = "Borvane連携";
inline constexpr const char* kNoLocalAppDataText = "場所を調べられません";
inline constexpr const char* kBorvaneMissingText =
    "Borvane（ローカル版）が見つかりません。インストールされているか確かめてください";
inline constexpr const char* kBorvaneUnsafeText =
    "Borvane（ローカル版）のファイルを、ほかのユーザーが書き換えられるようになっています。"
    "安全のため起動しませんでした";
inline constexpr const char* kBorvaneStartFailedText = "Borvaneを起動できませんでした: {}";
inline constexpr const char* kZipFilterLabel = "Borvaneの点群（zip）";
inline constexpr const char* kZipFolderFailedText = "zipを取り出す場所を作れませんでした: {}";

// What the window's body asked for in this frame, and whether it is still open.
struct BorvaneRequests {
  bool launch = false, zip = false, overlay = false;
  bool open = true;
};

// Borvane's data folder: the user's ZELPHAR_BORVANE_DIR, else the local application data's.
std::optional<std::filesystem::path> borvane_data_dir(const AppState& app);

// Starts <local app data>/Programs/Borvane/python/pythonw.exe with "-I" and launcher.py
// in that folder, without a shell, when both are regular files that only their owner
// (this user or the system) may change; otherwise, or when it fails, the text to show.
std::optional<std::string> launch_borvane(const std::optional<std::string>& local_app_data);

// <temp>/zelphar/zip_<ms>, made new and private; a name already taken is never used
// (the next millisecond's is tried).
Result<std::string> make_zip_output_folder(const std::string& temp, int64_t ms);

// ダウンロードしたzipを開く…: the file dialog, then the extraction into a new folder.
void open_borvane_zip(AppState& app, UpdateServices& services);

// The overlay of the parcels on the open cloud as a new drawing layer: its message, or
// the error text (then nothing changed).
Result<std::string> overlay_parcels_on_cloud(AppState& app);

// Before the window is drawn: a waiting extraction result opens its file (and closes the
// window) or becomes the notice.
void take_zip_result_for_window(AppState& app, UpdateServices& services);
// After it is drawn: what its body asked for.
void carry_out_borvane_requests(AppState& app, UpdateServices& services, const BorvaneRequests& asked);

}  // namespace zelphar
