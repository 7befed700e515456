#include "jobs/underlay_job.h"

#include <array>

#include "shell/update_services.h"
#include "state/app_state.h"
#include "zelphar/drape.h"
#include "zelphar/utf8.h"

namespace zelphar {
namespace {

// The image texture's side limit: the work file's, which no GPU of ours is below.
constexpr uint32_t kUnderlayTextureSide = 8192;

double lowest_cloud_z(const AppState& app) {
  const PointCloud& c = *app.work.cloud;
  return c.bounds_min.z - c.origin.z;
}

}  // namespace

void start_underlay_load_job(AppState& app, RepaintFn repaint, const std::string& path) {
  if (!app.work.cloud) {
    app.messages.notice_text = kUnderlayNeedsCloudText;
    return;
  }
  if (app.jobs.underlay) return;
  auto [sender, receiver] = make_channel<Result<LoadedUnderlay>>();
  const double lowest_z = lowest_cloud_z(app);
  const bool not_started =
      start_job(
          app.jobs.threads, nullptr, path, std::move(sender),
          [lowest_z](const std::string& p) {
            return load_underlay(utf8_path(p), kUnderlayTextureSide, lowest_z, progress_always_continue());
          },
          [](std::string&&, const std::string& text) { return Result<LoadedUnderlay>(error(text)); },
          kUnderlayInternalFailureText, std::move(repaint))
          .has_value();
  if (not_started) {
    app.messages.notice_text = kJobStartFailedText;
    return;
  }
  app.jobs.underlay = UnderlayJobHandle{std::move(receiver), underlay_name(utf8_path(path))};
}

void poll_underlay_job(AppState& app, UpdateServices& s, FrameRequests&) {
  if (!app.jobs.underlay) return;
  Result<LoadedUnderlay> message = error(std::string());
  const Poll got = app.jobs.underlay->receiver.try_receive(message);
  if (got == Poll::Empty) return;
  app.jobs.underlay.reset();
  if (got == Poll::Closed) message = error(std::string(kUnderlayJobStoppedText));
  if (!message) {
    app.messages.notice_text = message.err().text;
    return;
  }
  UnderlayImage& image = message->image;
  if (!s.view.add_underlay || !s.view.add_underlay(image, message->rgba)) {
    app.messages.notice_text = kUnderlayTooLargeText;
    return;
  }
  message->rgba = {};
  app.work.underlays.push_back(std::move(image));
  const size_t index = app.work.underlays.size() - 1;
  if (const auto notice = drape_result(app.work.underlays[index], rebuild_underlay_drape(app, s.view, index)))
    app.messages.notice_text = *notice;
}

bool rebuild_underlay_drape(AppState& app, const ViewUploads& view, size_t index) {
  if (!app.work.cloud || index >= app.work.underlays.size()) return false;
  const PointCloud& cloud = *app.work.cloud;
  const UnderlayImage& image = app.work.underlays[index];
  std::array<PlanPoint, 4> corners;
  for (size_t k = 0; k < corners.size(); ++k) {
    const PlanCorner& c = image.corners[k];
    corners[k] = image.swap_east_north ? PlanPoint{c.y, c.x} : PlanPoint{c.x, c.y};
  }
  const std::optional<std::vector<float>> heights =
      drape_quad_heights(cloud.positions, cloud.classes, PlanPoint{cloud.origin.x, cloud.origin.y}, corners,
                         kUnderlayDrapeCells);
  if (view.set_underlay_mesh)
    view.set_underlay_mesh(index, kUnderlayDrapeCells,
                           heights ? std::span<const float>(*heights) : std::span<const float>());
  return heights.has_value();
}

}  // namespace zelphar
