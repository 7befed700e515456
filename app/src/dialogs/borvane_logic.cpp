#include "dialogs/borvane_logic.h"

#include <chrono>

#include "commands/drawing_tools.h"
#include "commands/file_choice.h"
#include "commands/open_events.h"
#include "jobs/archive_job.h"
#include "os/files.h"
#include "os/folders.h"
#include "os/path_text.h"
#include "os/private_folder.h"
#include "os/spawn.h"
#include "overlays/cloud_axes.h"
#include "overlays/parcels.h"
#include "shell/messages.h"
#include "shell/update_services.h"
#include "state/app_state.h"
#include "view/view_coords.h"
#include "zelphar/borvane.h"
#include "zelphar/text_format.h"

namespace zelphar {
namespace {

constexpr int kZipFolderAttempts = 16;

bool is_regular(const std::string& path) {
  return zos::query_path(path, true).kind == zos::EntryKind::Regular;  // links followed
}

int64_t now_ms() {
  const auto since = std::chrono::system_clock::now().time_since_epoch();
  const int64_t ms = std::chrono::duration_cast<std::chrono::milliseconds>(since).count();
  return ms < 0 ? 0 : ms;
}

std::string downloads_folder() {
  const std::optional<std::string> home = zos::home_folder();
  if (!home) return {};
  const std::string downloads = zos::join_path(*home, "Downloads");
  return zos::query_path(downloads, true).kind == zos::EntryKind::Folder ? downloads : std::string();
}

}  // namespace

std::optional<std::filesystem::path> borvane_data_dir(const AppState& app) {
  const std::optional<std::string>& setting = app.selftest.plan.borvane_dir;
  const std::optional<std::string> local = zos::local_app_data_folder();
  return find_borvane_data_dir(setting ? std::optional(zos::fs_path(*setting)) : std::nullopt,
                               local ? std::optional(zos::fs_path(*local)) : std::nullopt);
}

std::optional<std::string> launch_borvane(const std::optional<std::string>& local_app_data) {
  if (!local_app_data) return kNoLocalAppDataText;
  const std::string folder = zos::join_path(zos::join_path(*local_app_data, "Programs"), "Borvane");
  const std::string interpreter = zos::join_path(zos::join_path(folder, "python"), "pythonw.exe");
  const std::string launcher = zos::join_path(folder, "launcher.py");
  if (!is_regular(interpreter) || !is_regular(launcher)) return kBorvaneMissingText;
  // Both sit in a folder of the user's: whoever else could change them would run their
  // own code as this user.
  if (!zos::is_trusted_program_file(interpreter) || !zos::is_trusted_program_file(launcher))
    return kBorvaneUnsafeText;
  std::string error;
  if (!zos::start_program(interpreter, {"-I", launcher}, folder, error))
    return format_text(kBorvaneStartFailedText, error);
  return std::nullopt;
}

Result<std::string> make_zip_output_folder(const std::string& temp, int64_t ms) {
  // The shared temporary folder: our folder in it must be ours alone, and each archive's
  // folder new, so nobody can have prepared a link or a file where the archive goes.
  const std::string parent = zos::join_path(temp, "zelphar");
  if (!zos::create_private_folder(parent)) return error(format_text(kZipFolderFailedText, parent));
  for (int i = 0; i < kZipFolderAttempts; ++i) {
    const std::string folder = zos::join_path(parent, "zip_" + std::to_string(ms + i));
    if (zos::create_new_private_folder(folder)) return folder;
  }
  return error(format_text(kZipFolderFailedText, parent));
}

void open_borvane_zip(AppState& app, UpdateServices& s) {
  if (app.jobs.archive) return;
  FileRequest request;
  request.title = kZipFilterLabel;
  request.filters = {{kZipFilterLabel, {"*.zip", "*.ZIP"}}};
  request.start_folder = downloads_folder();
  const std::optional<std::string> archive = choose_path(app, s, request);
  if (!archive) return;
  Result<std::string> folder = make_zip_output_folder(zos::system_temp_folder(), now_ms());
  if (!folder) {
    app.messages.notice_text = folder.err().text;
    return;
  }
  if (!start_zip_extract_job(app, *archive, *folder)) {
    zos::remove_empty_folder(*folder);
    app.messages.notice_text = kZipInternalFailureText;
    return;
  }
  app.overlays.borvane.zip_folder = *folder;
  app.messages.tool_message = kZipExtractingText;
}

Result<std::string> overlay_parcels_on_cloud(AppState& app) {
  const ViewOrigin o = view_origin_of(app);
  ParcelScene scene;
  scene.cloud = app.work.cloud ? &*app.work.cloud : nullptr;
  scene.origin_x = o.x;
  scene.origin_y = o.y;
  scene.z_offset = o.z;
  scene.x_is_north = cloud_x_is_north(app.view.source_without_axes, app.view.x_is_east);
  scene.zone = app.session.plane_zone;
  scene.data_dir = borvane_data_dir(app);
  Result<ParcelOverlay> made = overlay_parcel_boundaries(scene, app.work.drawing_layers, o.drawing_swapped);
  if (!made) return made.err();
  add_parcel_layer(drawing_layers_of(app), app.work.drawing_axes_swapped, std::move(made->layer));
  after_line_edit(app, false);
  return made->message;
}

void take_zip_result_for_window(AppState& app, UpdateServices& s) {
  BorvaneLinkState& b = app.overlays.borvane;
  if (!b.zip_result) return;
  const Result<std::string> result = std::move(*b.zip_result);
  b.zip_result.reset();
  if (!result) {
    app.messages.notice_text = result.err().text;
    return;
  }
  b.open = false;
  open_file(app, *result, s.open);
}

void carry_out_borvane_requests(AppState& app, UpdateServices& s, const BorvaneRequests& asked) {
  BorvaneLinkState& b = app.overlays.borvane;
  if (asked.launch) {
    if (std::optional<std::string> failed = launch_borvane(zos::local_app_data_folder()))
      app.messages.notice_text = *failed;
  }
  if (asked.zip) open_borvane_zip(app, s);
  if (asked.overlay) {
    Result<std::string> done = overlay_parcels_on_cloud(app);
    if (done) {
      b.open = false;
      show_message(app, *done);
    } else {
      app.messages.notice_text = done.err().text;
    }
  }
  if (!asked.open) b.open = false;
}

}  // namespace zelphar
