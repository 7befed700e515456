#pragma once
// The OpenGL steps every GPU part of the view shares: a program from its two stages and a
// buffer filled at once. Need a current context.

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>

namespace zelphar {

// 0 with the driver's log in `error` (when given) when a stage or the link fails.
unsigned link_gl_program(const char* vertex_source, const char* fragment_source, std::string* error);
// The bound 2-D texture sampled with `filter` (GL_NEAREST or GL_LINEAR), clamped at its
// edges, its one level complete without mipmaps.
void set_bound_texture_sampling(int filter);
// A new buffer bound to `target` and filled with `bytes` of `data` (null: left undefined).
unsigned make_gl_buffer(unsigned target, const void* data, size_t bytes, unsigned usage);

// An RGBA image of `pixels` with a framebuffer drawing into it, replacing (and deleting)
// the ones in `framebuffer` and `texture` when they are not 0.
void make_image_target(std::array<uint32_t, 2> pixels, unsigned& framebuffer, unsigned& texture);

// Binds `framebuffer` to draw all of its `pixels` in every channel, with no scissor, depth
// test, blending or culling left from the passes before.
void bind_image_target(unsigned framebuffer, std::array<uint32_t, 2> pixels);

}  // namespace zelphar
