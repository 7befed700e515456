/*
 * Keeps a GPU texture and a height mesh for each density result and paints them as a grid of
 * projected quads. Syncing matches the results to the stored items by key and colours, moves over
 * those that still fit, builds the others and deletes the textures left behind. Painting only
 * looks items up by key, so a new result appears once a sync has run. The items own their texture
 * names, so a name must not stay in two of them.
 */
#include "view/density_textures.h"

#include <epoxy/gl.h>

#include <algorithm>

#include "view/gl_program.h"
#include "view/premultiplied_paint.h"

namespace zelphar {
namespace {

unsigned upload_texture(const DensityImage& img) {
  GLuint t = 0;
  glGenTextures(1, &t);
  glBindTexture(GL_TEXTURE_2D, t);
  // Rows of the image are tightly packed with 4 bytes per pixel. Both settings are context state,
  // and a row length left by other code would make the driver read the rows at wrong offsets.
  glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
  glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
  glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, static_cast<GLsizei>(img.width), static_cast<GLsizei>(img.height),
               0, GL_RGBA, GL_UNSIGNED_BYTE, img.rgba.data());
  // One pixel per block of cells: sharp blocks, no mipmaps.
  set_bound_texture_sampling(GL_NEAREST);
  glBindTexture(GL_TEXTURE_2D, 0);
  return t;
}

DensityTexture build(const DensityEntry& e, const DensityColours& colours) {
  const DensityGrid& g = e.result.grid;
  DensityTexture t;
  t.key = e.display_key;
  t.colours = colours;
  const DensityImage img = density_image(g, e.result.target_density, e.result.region, colours);
  // An empty image leaves the texture at 0. The item is stored all the same, so later syncs do not
  // build it again, and painting passes over it.
  if (img.width > 0 && img.height > 0) t.texture = upload_texture(img);
  t.width = img.width;
  t.height = img.height;
  t.mesh = density_mesh(g);
  t.origin_x = g.origin_x;
  t.origin_y = g.origin_y;
  t.extent_x = g.cell * g.ncols;
  t.extent_y = g.cell * g.nrows;
  return t;
}

void free_texture(DensityTexture& t) {
  // The name is zeroed after deletion, so a second call on the same item does nothing.
  if (t.texture) glDeleteTextures(1, &t.texture);
  t.texture = 0;
}

}  // namespace

DensityTextures::~DensityTextures() {
  for (DensityTexture& t : items_) free_texture(t);
}

void DensityTextures::sync(std::span<const DensityEntry> results, const DensityColours& colours) {
  std::vector<DensityTexture> next;
  next.reserve(results.size());
  for (const DensityEntry& e : results) {
    auto it = std::find_if(items_.begin(), items_.end(), [&](const DensityTexture& t) {
      // Colours are part of the match, so a new legend makes every result fail here and be built
      // again.
      return t.key == e.display_key && t.colours == colours;
    });
    if (it != items_.end()) {
      next.push_back(std::move(*it));
      // Moving an integer only copies it. Without this reset the loop below would delete the
      // texture that the new list now uses.
      it->texture = 0;
      continue;
    }
    next.push_back(build(e, colours));
    ++built_;
  }
  // What still has a texture here was not taken over: its result is gone or its colours changed.
  for (DensityTexture& t : items_) free_texture(t);
  items_ = std::move(next);
}

const DensityTexture* DensityTextures::find(uint64_t key) const {
  for (const DensityTexture& t : items_)
    if (t.key == key) return &t;
  return nullptr;
}

void paint_density_results(ImDrawList* dl, std::span<const DensityEntry> results,
                           const DensityTextures& textures, const ViewFrame& f) {
  for (const DensityEntry& e : results) {
    const DensityTexture* t = e.visible ? textures.find(e.display_key) : nullptr;
    if (!t || !t->texture) continue;
    const uint32_t cols = t->mesh.columns, rows = t->mesh.rows;
    // The loops divide by cols and rows and index heights by vertex, so a mesh of another size is
    // passed over.
    if (cols == 0 || rows == 0 || t->mesh.heights.size() != size_t{cols + 1} * (rows + 1)) continue;
    std::vector<ProjectedEntry> nodes;
    nodes.reserve(t->mesh.heights.size());
    for (uint32_t r = 0; r <= rows; ++r)
      for (uint32_t c = 0; c <= cols; ++c) {
        // Vertex 0 lies on the origin and vertex cols on the far edge, so the mesh covers the
        // grid's whole rectangle.
        const double x = t->origin_x + static_cast<double>(c) / cols * t->extent_x;
        const double y = t->origin_y + static_cast<double>(r) / rows * t->extent_y;
        // Every vertex is projected once here, then shared by up to four quads.
        nodes.push_back(projected_entry(f, Vec3f{static_cast<float>(x), static_cast<float>(y),
                                                 t->mesh.heights[size_t{r} * (cols + 1) + c]}));
      }
    const auto node = [&](uint32_t c, uint32_t r) -> const ProjectedEntry& {
      return nodes[size_t{r} * (cols + 1) + c];
    };
    const auto pos = [](const ProjectedEntry& p) { return ImVec2(p.pos.x, p.pos.y); };
    begin_premultiplied(dl);
    dl->PushTextureID(reinterpret_cast<ImTextureID>(static_cast<intptr_t>(t->texture)));
    for (uint32_t r = 0; r < rows; ++r)
      for (uint32_t c = 0; c < cols; ++c) {
        const ProjectedEntry &a = node(c, r), &b = node(c + 1, r), &d = node(c + 1, r + 1),
                             &e4 = node(c, r + 1);
        // A quad with a corner that does not project is left out whole; it is not cut at the
        // view's edge.
        if (!a.projects || !b.projects || !d.projects || !e4.projects) continue;
        const float u0 = static_cast<float>(c) / cols, u1 = static_cast<float>(c + 1) / cols;
        const float v0 = static_cast<float>(r) / rows, v1 = static_cast<float>(r + 1) / rows;
        // Two triangles with four shared corners; the reserved counts must equal what PrimQuadUV
        // writes.
        dl->PrimReserve(6, 4);
        dl->PrimQuadUV(pos(a), pos(b), pos(d), pos(e4), ImVec2(u0, v0), ImVec2(u1, v0), ImVec2(u1, v1),
                       ImVec2(u0, v1), IM_COL32_WHITE);
      }
    dl->PopTextureID();
    end_premultiplied(dl);
  }
}

}  // namespace zelphar
