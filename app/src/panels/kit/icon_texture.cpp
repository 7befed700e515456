/*
 * Makes an OpenGL texture from decoded pixels and returns its name as the GUI's texture handle.
 * Needs a current OpenGL context.
 */
#include <epoxy/gl.h>

#include <string>

#include "panels/kit/icon_cache.h"

namespace zelphar {

std::optional<ImTextureID> upload_icon_texture(std::string_view name, const DecodedImage& image) {
  // The caller's 2D binding is put back after the upload, so code that relies on it is not
  // disturbed.
  GLint previous = 0;
  glGetIntegerv(GL_TEXTURE_BINDING_2D, &previous);
  GLuint texture = 0;
  glGenTextures(1, &texture);
  if (texture == 0) return std::nullopt;
  glBindTexture(GL_TEXTURE_2D, texture);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
  // Rows are tightly packed; an alignment or row length left by other code would make OpenGL read
  // them at wrong offsets.
  glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
  glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
  glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, static_cast<GLsizei>(image.width),
               static_cast<GLsizei>(image.height), 0, GL_RGBA, GL_UNSIGNED_BYTE, image.rgba.data());
  glBindTexture(GL_TEXTURE_2D, static_cast<GLuint>(previous));
  // The name shows in GPU debuggers.
  if (epoxy_gl_version() >= 43 || epoxy_has_gl_extension("GL_KHR_debug")) {
    const std::string label = "icon_" + std::string(name);
    glObjectLabel(GL_TEXTURE, texture, static_cast<GLsizei>(label.size()), label.c_str());
  }
  // Widened to pointer size first, as a GLuint may be narrower than the handle.
  return reinterpret_cast<ImTextureID>(static_cast<intptr_t>(texture));
}

}  // namespace zelphar
