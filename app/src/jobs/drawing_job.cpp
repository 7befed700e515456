#include "jobs/drawing_job.h"

#include <memory>

#include "commands/drawing_commands.h"
#include "overlays/drawing_files.h"
#include "shell/messages.h"
#include "shell/update_services.h"
#include "state/app_state.h"
#include "zelphar/utf8.h"

namespace zelphar {
namespace {

struct DrawingJobInputs {
  std::string path;
  ViewOrigin origin;  // with the exchange of the layers already there
  // Where the list was empty at the start: the cloud's extent, which the first drawing's
  // exchange is chosen by.
  std::optional<CloudExtent> first_drawing_over;
};

Result<ReadDrawing> read_drawing(const DrawingJobInputs& in) {
  Result<Drawing> read = load_drawing(utf8_path(in.path));
  if (!read) return read.err();
  ViewOrigin origin = in.origin;
  if (in.first_drawing_over) {
    const std::array<size_t, 2> over = vertices_over_cloud(read->layers, *in.first_drawing_over);
    origin.drawing_swapped = over[0] < over[1];
  }
  std::vector<const std::vector<Polyline3d>*> lines;
  for (const DrawingLayer& layer : read->layers) lines.push_back(&layer.polylines);
  std::vector<LayerDisplay> displays = make_layer_displays(lines, origin);
  return ReadDrawing{std::move(*read), std::move(displays)};
}

// The displays go to the view when the drawing's layers were installed one for one and
// nothing has changed them since.
void offer_displays(AppState& app, size_t layers_before, std::vector<LayerDisplay>& displays) {
  const std::vector<CadLayer>& layers = app.work.drawing_layers;
  if (layers.size() != layers_before + displays.size()) return;
  for (size_t k = 0; k < displays.size(); ++k) {
    displays[k].generation = layers[layers_before + k].polylines_generation;
    app.view.made_layer_displays.push_back(std::make_shared<const LayerDisplay>(std::move(displays[k])));
  }
}

}  // namespace

bool start_drawing_job(AppState& app, UpdateServices& s, const std::string& path) {
  DrawingJobInputs in{path, view_origin_of(app), std::nullopt};
  if (app.work.drawing_layers.empty() && app.work.cloud) in.first_drawing_over = cloud_extent_of(app);
  auto [sender, receiver] = make_channel<Result<ReadDrawing>>();
  const bool not_started =
      start_job(
          app.jobs.threads, nullptr, std::move(in), std::move(sender), read_drawing,
          [](DrawingJobInputs&&, const std::string& text) { return Result<ReadDrawing>(error(text)); },
          kDrawingInternalFailureText, s.open.repaint)
          .has_value();
  if (not_started) {
    show_message(app, kJobStartFailedText);
    return false;
  }
  app.jobs.drawing_import = std::move(receiver);
  app.messages.analysis_message = kDrawingLoadingText;
  return true;
}

void poll_drawing_job(AppState& app, UpdateServices&, FrameRequests&) {
  if (!app.jobs.drawing_import) return;
  Result<ReadDrawing> message = error(std::string());
  const Poll got = app.jobs.drawing_import->try_receive(message);
  if (got == Poll::Empty) return;
  app.jobs.drawing_import.reset();
  if (got == Poll::Closed) message = error(std::string(kDrawingJobStoppedText));
  if (!message) {
    install_drawing_result(app, message.err());
    return;
  }
  const size_t layers_before = app.work.drawing_layers.size();
  install_drawing_result(app, std::move(message->drawing));
  offer_displays(app, layers_before, message->displays);
}

}  // namespace zelphar
