/*
 * Wraps the OpenGL calls for shader programs, texture sampling, buffers and offscreen image
 * targets. A program is compiled stage by stage and then linked, and a failure at any step
 * releases what was made so far and returns 0. The other functions do not check for GL errors.
 * Bindings and render state are changed without being restored, so callers must set what they need
 * afterwards.
 */
#include "view/gl_program.h"

#include <epoxy/gl.h>

namespace zelphar {
namespace {

GLuint compile(GLenum stage, const char* source, std::string* error) {
  const GLuint s = glCreateShader(stage);
  glShaderSource(s, 1, &source, nullptr);
  glCompileShader(s);
  GLint ok = 0;
  glGetShaderiv(s, GL_COMPILE_STATUS, &ok);
  if (!ok) {
    // Zero-filled, so the text is terminated even if the driver writes nothing; longer logs are
    // cut to fit.
    char log[2048] = {};
    glGetShaderInfoLog(s, sizeof(log), nullptr, log);
    if (error) *error = std::string("シェーダーを作れませんでした: ") + log;
    glDeleteShader(s);
    return 0;
  }
  return s;
}

}  // namespace

unsigned link_gl_program(const char* vs_source, const char* fs_source, std::string* error) {
  const GLuint vs = compile(GL_VERTEX_SHADER, vs_source, error);
  if (!vs) return 0;
  const GLuint fs = compile(GL_FRAGMENT_SHADER, fs_source, error);
  if (!fs) {
    glDeleteShader(vs);
    return 0;
  }
  const GLuint p = glCreateProgram();
  glAttachShader(p, vs);
  glAttachShader(p, fs);
  glLinkProgram(p);
  // Attached shaders are only marked for deletion here. They live as long as the program and go
  // with it, so neither outcome of the link has to release them.
  glDeleteShader(vs);
  glDeleteShader(fs);
  GLint ok = 0;
  glGetProgramiv(p, GL_LINK_STATUS, &ok);
  if (!ok) {
    char log[2048] = {};
    glGetProgramInfoLog(p, sizeof(log), nullptr, log);
    if (error) *error = std::string("シェーダーを作れませんでした: ") + log;
    glDeleteProgram(p);
    return 0;
  }
  return p;
}

void set_bound_texture_sampling(int filter) {
  // These parameters are stored in the texture object, so they outlast the binding.
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, filter);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, filter);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, 0);
}

unsigned make_gl_buffer(unsigned target, const void* data, size_t bytes, unsigned usage) {
  GLuint b = 0;
  glGenBuffers(1, &b);
  // The buffer stays bound on return. For an element array buffer, the binding is also recorded in
  // the current vertex array object.
  glBindBuffer(target, b);
  glBufferData(target, static_cast<GLsizeiptr>(bytes), data, usage);
  return b;
}

void make_image_target(std::array<uint32_t, 2> pixels, unsigned& framebuffer, unsigned& texture) {
  // The names are overwritten below, so the old objects must be deleted first. On the first call
  // both must be 0.
  if (framebuffer) glDeleteFramebuffers(1, &framebuffer);
  if (texture) glDeleteTextures(1, &texture);
  glGenTextures(1, &texture);
  glBindTexture(GL_TEXTURE_2D, texture);
  // Null data only reserves storage; the pixels are undefined until something is drawn or cleared.
  glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, static_cast<GLsizei>(pixels[0]), static_cast<GLsizei>(pixels[1]),
               0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
  set_bound_texture_sampling(GL_LINEAR);
  glBindTexture(GL_TEXTURE_2D, 0);
  glGenFramebuffers(1, &framebuffer);
  glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
  glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, texture, 0);
  // Returns to framebuffer 0, not to the one that was bound before the call.
  glBindFramebuffer(GL_FRAMEBUFFER, 0);
}

void bind_image_target(unsigned framebuffer, std::array<uint32_t, 2> pixels) {
  glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
  glViewport(0, 0, static_cast<GLsizei>(pixels[0]), static_cast<GLsizei>(pixels[1]));
  glDisable(GL_SCISSOR_TEST);
  glDisable(GL_DEPTH_TEST);
  glDisable(GL_BLEND);
  glDisable(GL_CULL_FACE);
  glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
}

}  // namespace zelphar
