#pragma once
// The TINs the view shows, kept on the GPU: their vertex, face and edge buffers are
// uploaded once per change of the shown list or of a TIN's generation, and drawn by the
// renderer as faces, or as lines alone while the faces are off.

#include <vector>

#include "zelphar/class_table.h"
#include "zelphar/tin_build.h"

namespace zelphar {

struct AppState;
class Renderer;

inline constexpr const char* kTinTooLargeText = "三角網が大きすぎて、一部の面は出せません（線で表示します）";

struct ShownTin {
  const Tin* tin;
  const std::vector<TinEdge>* edges;
  uint64_t generation;
  Rgb colour;
};

// Every visible entry in list order: the active TIN for the entry being edited, else the
// entry's own data (entries without data are skipped), through its display copy if any.
std::vector<ShownTin> shown_tins(const AppState& app);

// Uploads when the generations differ from the last upload, sets the colours and the
// face and edge switches. A failed upload turns the faces off with kTinTooLargeText.
void sync_tin_surfaces(AppState& app, Renderer& renderer, const std::array<float, 4>& eye);

}  // namespace zelphar
