/*
 * Chooses the TINs to show and brings the renderer in line with them. The list is rebuilt on each
 * sync, but geometry is sent again just when its sequence of generations changes; colours and
 * switches are passed on each time. The upload comes before the switches because its failure can
 * turn the faces off.
 */
#include "view/tin_surfaces.h"

#include "state/app_state.h"
#include "view/render.h"

namespace zelphar {

// The result points into the app's own TIN data, so it must be used before that data is changed or
// replaced.
std::vector<ShownTin> shown_tins(const AppState& app) {
  std::vector<ShownTin> out;
  const WorkState& w = app.work;
  if (!app.tabs.of<TinTab>().show_tins) return out;
  for (size_t i = 0; i < w.tins.size(); ++i) {
    const TinEntry& e = w.tins[i];
    if (!e.visible) continue;
    const TinData& d = i == w.active_tin_index && w.active_tin ? *w.active_tin : e.data;
    const Tin& tin = d.display ? d.display->tin : d.tin;
    if (tin.vertices.empty()) continue;
    out.push_back({&tin, d.display ? &d.display->edges : &d.edges, d.generation, e.colour});
  }
  return out;
}

void sync_tin_surfaces(AppState& app, Renderer& renderer, const std::array<float, 4>& eye) {
  TinTab& tab = app.tabs.of<TinTab>();
  const std::vector<ShownTin> shown = shown_tins(app);
  std::vector<uint64_t> generations;
  std::vector<Rgb> colours;
  for (const ShownTin& s : shown) {
    generations.push_back(s.generation);
    colours.push_back(s.colour);
  }
  std::optional<std::vector<uint64_t>>& uploaded = app.view.surface_generations;
  // Order and count matter too: hiding the first of generations {4, 7} leaves {7} and causes an
  // upload, while a colour change does not.
  if (!uploaded || *uploaded != generations) {
    std::vector<std::vector<std::array<uint32_t, 2>>> edges(shown.size());
    std::vector<SurfaceUpload> uploads;
    for (size_t i = 0; i < shown.size(); ++i) {
      edges[i].reserve(shown[i].edges->size());
      for (const auto& [a, b] : *shown[i].edges) edges[i].push_back({a, b});
      uploads.push_back({shown[i].tin->vertices, shown[i].tin->triangles, edges[i]});
    }
    if (!renderer.upload_surfaces(uploads) && tab.tin_faces_shown) {
      tab.tin_faces_shown = false;
      app.messages.tool_message = kTinTooLargeText;
    }
    // Recorded after a failed upload as well, so the same oversized TINs are not sent again on the
    // next sync.
    uploaded = std::move(generations);
  }
  renderer.set_show_faces(tab.tin_faces_shown);
  // Without faces a TIN is its edges; over faces they follow the 線 switch.
  const bool edges_shown = !tab.tin_faces_shown || tab.tin_edges_shown || tab.tool != TinTool::None;
  // The cloud flag is also set when there are no TIN entries; hidden entries still count as
  // entries here.
  renderer.set_surface_colors(colours, eye, tab.show_cloud || app.work.tins.empty(), edges_shown);
}

}  // namespace zelphar
