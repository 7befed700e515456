/*
 * Asks for one GeoTIFF path and passes it to the underlay loader, provided that a loader callback
 * is set.
 */
#include "commands/underlay_choice.h"

#include "commands/file_choice.h"

namespace zelphar {

void choose_underlay_file(AppState& app, UpdateServices& s) {
  FileRequest request;
  request.filters = {{"GeoTIFF（色の画像）", {"*.tif", "*.tiff"}}};
  const std::optional<std::string> path = choose_path(app, s, request);
  if (path && s.open.start_underlay_load) s.open.start_underlay_load(app, *path);
}

}  // namespace zelphar
