#pragma once
// The underlay job: reading a georeferenced colour image.

#include <string>

#include "jobs/jobs.h"
#include "zelphar/overlay_records.h"

namespace zelphar {

struct UnderlayJobHandle {
  Receiver<Result<UnderlayImage>> receiver;
  std::string name;
};

inline constexpr int kUnderlayDrapeCells = 256;

struct AppState;
struct ViewUploads;

// Drapes underlay `index` over the ground of the open cloud (its corners exchanged first
// when the image's east/north flag is set); true when ground heights were found under it.
// Without them the image is laid flat.
bool rebuild_underlay_drape(AppState& app, const ViewUploads& view, size_t index);

}  // namespace zelphar
