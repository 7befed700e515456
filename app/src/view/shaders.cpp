/*
 * Assembles GLSL 3.30 sources from string literals: version line, uniform blocks, shared helpers,
 * then each program's own body. The scene programs write reversed depth through the shared
 * helpers, and the eye-dome pass turns it back into distance and darkens pixels that lie behind
 * their neighbours. The helpers test CLIP_CONTROL, so a source that contains them needs that
 * define: point_vertex_source writes it for the point program, and scene_source inserts it into
 * the finished constants. The blocks use std140 layout, so the buffers filled on the CPU side must
 * keep the same member order and sizes.
 */
#include "view/shaders.h"

#include <string>
#include <string_view>

namespace zelphar::shaders {
namespace {

// Depth is reversed, 1 at the near plane and 0 at the far plane, and a perspective one is
// taken from the eye distance w alone: the projection's own z / w, 1 - near / w, rounds in
// 32 bits to steps of a few per cent of the distance, which eye-dome lighting drew as
// bands across flat ground, while near / w keeps a float's full relative precision. The
// near and far planes come from the eye-dome block, so the depth written and the depth
// read agree. With CLIP_CONTROL the clip z runs over [0, w]; without it OpenGL's [-w, w]
// holds only 24 bits next to the far end, so a perspective fragment writes its depth.
#define ZEL_HEADER "#version 330 core\n"
// As the shaders here read it, p holds the near distance, the far distance, a flag above 0.5 for
// linear depth and the eye-dome strength; q.xy is the target size in pixels, which keeps neighbour
// lookups inside the image. Both the depth writers and the eye-dome pass use these values, so they
// must be the same for the scene and for the pass that follows it.
#define ZEL_EDL_BLOCK "layout(std140) uniform Edl { vec4 p; vec4 q; } e;\n"
// For linear depth, c.w - c.z simply reverses a clip z that runs over [0, w]. Otherwise z / w is
// near * (far - w) / ((far - near) * w), which is 1 at near and 0 at far: near 1, far 101 and w =
// 2 give 99 / 200 = 0.495. The function lin in the eye-dome shader is the exact inverse, 101 / (1
// + 49.5) = 2, so a change to one needs the same change in the other. The offset is multiplied by
// w so that it is a constant in depth after the divide.
#define ZEL_VERTEX_DEPTH                                                             \
  ZEL_EDL_BLOCK                                                                      \
  "vec4 to_depth(vec4 c, float nearer) {\n"                                          \
  "  float z = e.p.z > 0.5 ? c.w - c.z : e.p.x * (e.p.y - c.w) / (e.p.y - e.p.x);\n" \
  "  z += nearer * c.w;\n"                                                           \
  "#if !CLIP_CONTROL\n"                                                              \
  "  z = 2.0 * z - c.w;\n"                                                           \
  "#endif\n"                                                                         \
  "  return vec4(c.xy, z, c.w);\n"                                                   \
  "}\n"
// gl_FragCoord.w holds 1 / w, so its inverse is the eye distance and the formula gives the same
// depth as the vertex helper after its divide. It starts afresh from w, which is why the offset
// has to be passed again here. The linear branch keeps the interpolated depth, which already
// includes the offset, but must still assign gl_FragDepth: a shader that writes it on one path has
// to write it on every path. With CLIP_CONTROL the function is empty and the fixed depth stands.
#define ZEL_FRAGMENT_DEPTH                                                   \
  ZEL_EDL_BLOCK                                                              \
  "#if CLIP_CONTROL\n"                                                       \
  "void write_depth(float nearer) {}\n"                                      \
  "#else\n"                                                                  \
  "void write_depth(float nearer) {\n"                                       \
  "  if (e.p.z > 0.5) {\n"                                                   \
  "    gl_FragDepth = gl_FragCoord.z;\n"                                     \
  "    return;\n"                                                            \
  "  }\n"                                                                    \
  "  float w = 1.0 / gl_FragCoord.w;\n"                                      \
  "  gl_FragDepth = e.p.x * (e.p.y - w) / ((e.p.y - e.p.x) * w) + nearer;\n" \
  "}\n"                                                                      \
  "#endif\n"
// clip_a holds the shape (0 none, 1 rectangle, 2 circle, otherwise polygon), a flag, and the
// lowest and highest z. With the flag set, what lies outside the selection is clipped; without it,
// the inside is. clip_b holds the rectangle's low and high corners, the circle's centre and
// radius, or the polygon's vertex count, at most 64. The polygon test flips at each side crossed
// to the right of the point. Comparing the two ends with p.y first skips level sides, so the
// division never meets a zero height, and counts a shared vertex once.
#define ZEL_UNIFORMS                                                                                       \
  "layout(std140) uniform Uniforms {\n"                                                                    \
  "  mat4 view_proj; vec2 screen; float point_px; float use_rgb;\n"                                        \
  "  vec4 palette[512]; vec4 clip_a; vec4 clip_b; vec4 poly[64];\n"                                        \
  "  vec4 zrange; vec4 eye;\n"                                                                             \
  "} u;\n"                                                                                                 \
  "bool in_rect(vec2 p) {\n"                                                                               \
  "  return p.x >= u.clip_b.x && p.x <= u.clip_b.z && p.y >= u.clip_b.y && p.y <= u.clip_b.w;\n"           \
  "}\n"                                                                                                    \
  "bool in_circle(vec2 p) {\n"                                                                             \
  "  vec2 d = p - u.clip_b.xy;\n"                                                                          \
  "  return dot(d, d) <= u.clip_b.z * u.clip_b.z;\n"                                                       \
  "}\n"                                                                                                    \
  "bool in_poly(vec2 p) {\n"                                                                               \
  "  bool inside = false;\n"                                                                               \
  "  uint n = uint(u.clip_b.x);\n"                                                                         \
  "  uint j = n - 1u;\n"                                                                                   \
  "  for (uint i = 0u; i < n; i++) {\n"                                                                    \
  "    vec2 a = u.poly[i].xy; vec2 b = u.poly[j].xy;\n"                                                    \
  "    if (((a.y > p.y) != (b.y > p.y)) && (p.x < (b.x - a.x) * (p.y - a.y) / (b.y - a.y) + a.x)) inside " \
  "= !inside;\n"                                                                                           \
  "    j = i;\n"                                                                                           \
  "  }\n"                                                                                                  \
  "  return inside;\n"                                                                                     \
  "}\n"                                                                                                    \
  "bool clipped_by(bool inside, float z) {\n"                                                              \
  "  bool selected = inside && z >= u.clip_a.z && z <= u.clip_a.w;\n"                                      \
  "  return (u.clip_a.y > 0.5) != selected;\n"                                                             \
  "}\n"                                                                                                    \
  "bool clipped(vec3 p) {\n"                                                                               \
  "  float shape = u.clip_a.x;\n"                                                                          \
  "  if (shape < 0.5) return false;\n"                                                                     \
  "  if (shape < 1.5) return clipped_by(in_rect(p.xy), p.z);\n"                                            \
  "  if (shape < 2.5) return clipped_by(in_circle(p.xy), p.z);\n"                                          \
  "  return clipped_by(in_poly(p.xy), p.z);\n"                                                             \
  "}\n"

// A software rasteriser runs both sides of every branch, uniform or not, so the point
// program is built once per clip shape and colour mode with the others left out.
const char* const kPointBody = R"(
layout(location = 0) in vec3 center;
layout(location = 1) in uint class_id;
#if COLOUR_MODE == 1
layout(location = 2) in uint rgb;
#endif
flat out vec3 v_colour;
bool point_clipped(vec3 p) {
#if CLIP_SHAPE == 0
  return false;
#elif CLIP_SHAPE == 1
  return clipped_by(in_rect(p.xy), p.z);
#elif CLIP_SHAPE == 2
  return clipped_by(in_circle(p.xy), p.z);
#else
  return clipped_by(in_poly(p.xy), p.z);
#endif
}
void main() {
  vec4 c = u.palette[class_id & 511u];
  if (c.a < 0.002 || point_clipped(center)) {
    gl_Position = vec4(2.0, 2.0, 2.0, 1.0);
    gl_PointSize = 1.0;
    v_colour = vec3(0.0);
    return;
  }
  // A point sprite is the screen-constant square itself: side = size code / 25 pixels,
  // one depth for the whole square, as a quad of six vertices would be, at a sixth of
  // the vertex work.
  vec4 clip = u.view_proj * vec4(center, 1.0);
  gl_PointSize = c.a * 255.0 / 25.0;
  vec3 colour = c.rgb;
#if COLOUR_MODE == 2
  if (class_id < 255u) {
    float t = clamp((center.z - u.zrange.x) / max(u.zrange.y - u.zrange.x, 0.001), 0.0, 1.0);
    colour = vec3(clamp(1.5 - abs(4.0 * t - 3.0), 0.0, 1.0), clamp(1.5 - abs(4.0 * t - 2.0), 0.0, 1.0),
                  clamp(1.5 - abs(4.0 * t - 1.0), 0.0, 1.0));
  }
#elif COLOUR_MODE == 1
  if (class_id < 255u)
    colour = vec3(float((rgb >> 16) & 255u), float((rgb >> 8) & 255u), float(rgb & 255u)) / 255.0;
#endif
  v_colour = colour;
  gl_Position = to_depth(clip, 0.0);
}
)";

// The name is defined either way because the shaders test its value with #if, and GLSL rejects an
// undefined name there.
const char* clip_control_define(bool clip_control) {
  return clip_control ? "#define CLIP_CONTROL 1\n" : "#define CLIP_CONTROL 0\n";
}

}  // namespace

// Clipping and colouring are fixed when this source is built, so a change of either needs another
// program. A clipped point, or one whose palette alpha is about 0, is moved to (2, 2, 2), outside
// the clip volume, and draws nothing. The alpha otherwise gives the size: code 50 makes a square
// of 2 pixels. gl_PointSize takes effect only while program point size is enabled in the OpenGL
// state.
std::string point_vertex_source(int clip_shape, int colour_mode, bool clip_control) {
  std::string s = ZEL_HEADER;
  // 0 is none, 1 rectangle, 2 circle and anything else polygon. The program does not read the
  // shape from clip_a, so this number must match what clip_b holds.
  s += "#define CLIP_SHAPE " + std::to_string(clip_shape) + "\n";
  // 1 takes the colour from a third vertex attribute and 2 from height; other values keep the
  // palette colour. Height runs from blue through green to red: the middle of the range gives
  // (0.5, 1, 0.5). Class ids of 255 and above keep their palette colour in both modes.
  s += "#define COLOUR_MODE " + std::to_string(colour_mode) + "\n";
  s += clip_control_define(clip_control);
  // The defines above have to come first, since the preprocessor decides each #if as it reads it.
  s += ZEL_UNIFORMS ZEL_VERTEX_DEPTH;
  s += kPointBody;
  return s;
}

// The source must start with its version line, and the define goes in right after it. In a text
// with no line break, npos + 1 wraps to 0 and the define lands in front.
std::string scene_source(const char* source, bool clip_control) {
  const std::string_view all(source);
  const size_t body = all.find('\n') + 1;  // a define must follow the #version line
  std::string s(all.substr(0, body));
  s += clip_control_define(clip_control);
  s += all.substr(body);
  return s;
}

// The sprite is left as a full square, with one flat colour. Its input has to match the point
// program's output in name, type and flat qualifier.
const char* const kPointFragment = ZEL_HEADER ZEL_FRAGMENT_DEPTH R"(
flat in vec3 v_colour;
out vec4 out_colour;
void main() {
  out_colour = vec4(v_colour, 1.0);
  write_depth(0.0);
}
)";

// The untransformed position is passed on because the fragment stage clips and finds the normal in
// those coordinates. The packed colour is flat because integers cannot be interpolated.
const char* const kFaceVertex = ZEL_HEADER ZEL_UNIFORMS ZEL_VERTEX_DEPTH R"(
layout(location = 0) in vec3 position;
layout(location = 1) in uint colour;
out vec3 v_world;
flat out uint v_colour;
void main() {
  v_world = position;
  v_colour = colour;
  gl_Position = to_depth(u.view_proj * vec4(position, 1.0), 0.0);
}
)";

// The face normal comes from how the position changes between neighbouring pixels, so no normals
// are stored. Those derivatives are taken before the discard, as they are undefined once
// neighbouring pixels take different paths. A zero normal becomes straight up, and the others are
// turned to point up, so a negative product with the eye direction means the face is seen from
// below and is painted red. eye.w is 1 for an eye position and 0 for a plain direction. Shading
// stays between 0.3 and 1.
const char* const kFaceFragment = ZEL_HEADER ZEL_UNIFORMS ZEL_FRAGMENT_DEPTH R"(
in vec3 v_world;
flat in uint v_colour;
out vec4 out_colour;
void main() {
  vec3 n = cross(dFdx(v_world), dFdy(v_world));
  float len = length(n);
  n = len > 0.0 ? n / len : vec3(0.0, 0.0, 1.0);
  if (n.z < 0.0) n = -n;
  if (clipped(v_world)) discard;
  vec3 colour = vec3(float((v_colour >> 16) & 255u), float((v_colour >> 8) & 255u), float(v_colour & 255u)) / 255.0;
  if (dot(n, u.eye.xyz - v_world * u.eye.w) < 0.0) colour = vec3(0.78, 0.22, 0.2);
  float shade = 0.3 + 0.7 * abs(dot(n, normalize(vec3(-0.5, -0.5, 0.7))));
  out_colour = vec4(colour * shade, 1.0);
  write_depth(0.0);
}
)";

// An edge lies this much nearer in depth than its face, so the face does not hide it.
#define ZEL_EDGE_NEARER "const float edge_nearer = 2.4e-7;\n"

// The edge is pulled 0.002 of the way towards the eye, 0.2 units at a distance of 100, on top of
// the depth offset. v_world keeps the unmoved position, so an edge is clipped at the same place as
// its face.
const char* const kEdgeVertex = ZEL_HEADER ZEL_UNIFORMS ZEL_VERTEX_DEPTH ZEL_EDGE_NEARER R"(
layout(location = 0) in vec3 position;
layout(location = 1) in uint colour;
out vec3 v_world;
flat out uint v_colour;
void main() {
  v_world = position;
  v_colour = colour;
  vec3 pulled = position + 0.002 * (u.eye.xyz - position * u.eye.w);
  gl_Position = to_depth(u.view_proj * vec4(pulled, 1.0), edge_nearer);
}
)";

// The top byte of the colour is a switch, not an alpha: 0x01FF8000 is drawn at full strength and
// 0x00FF8000 at a quarter of it. The offset is given again because a perspective depth computed
// here from w would otherwise lose it.
const char* const kEdgeFragment = ZEL_HEADER ZEL_UNIFORMS ZEL_FRAGMENT_DEPTH ZEL_EDGE_NEARER R"(
in vec3 v_world;
flat in uint v_colour;
out vec4 out_colour;
void main() {
  if (clipped(v_world)) discard;
  vec3 colour = vec3(float((v_colour >> 16) & 255u), float((v_colour >> 8) & 255u), float(v_colour & 255u)) / 255.0;
  out_colour = vec4(colour * ((v_colour >> 24) != 0u ? 1.0 : 0.25), 1.0);
  write_depth(edge_nearer);
}
)";

// The corners run top left, top right, bottom left, bottom right, and only their xy is read. In
// params, x is the base height, y the opacity and z the factor on vertex heights.
#define ZEL_OVERLAY                                   \
  "layout(std140) uniform Overlay {\n"                \
  "  mat4 view_proj; vec4 corners[4]; vec4 params;\n" \
  "} o;\n"

// Blends the four corners across u and then down v, so the image may be turned or skewed in plan.
// With top corners at x = 0 and 100, u = 0.25 on the top edge lands at 25. A vertex height of 2
// with factor 3 and base 10 ends at z = 16.
const char* const kUnderlayVertex = ZEL_HEADER ZEL_OVERLAY ZEL_VERTEX_DEPTH R"(
layout(location = 0) in vec3 uvh;
out vec2 v_uv;
void main() {
  vec2 top = mix(o.corners[0].xy, o.corners[1].xy, uvh.x);
  vec2 bottom = mix(o.corners[2].xy, o.corners[3].xy, uvh.x);
  vec2 xy = mix(top, bottom, uvh.y);
  float z = uvh.z * o.params.z + o.params.x;
  gl_Position = to_depth(o.view_proj * vec4(xy, z, 1.0), 0.0);
  v_uv = uvh.xy;
}
)";

// The opacity multiplies the image's own alpha, so it shows only when blending is on. The colour
// is not premultiplied.
const char* const kUnderlayFragment = ZEL_HEADER ZEL_OVERLAY ZEL_FRAGMENT_DEPTH R"(
uniform sampler2D image;
in vec2 v_uv;
out vec4 out_colour;
void main() {
  vec4 c = texture(image, v_uv);
  out_colour = vec4(c.rgb, c.a * o.params.y);
  write_depth(0.0);
}
)";

// Three vertices without any buffer make one triangle over the whole target; its long side just
// passes through the corner (1, 1). The core profile still needs a vertex array bound for the
// draw.
const char* const kCoverVertex = ZEL_HEADER R"(
void main() {
  vec2 p = gl_VertexID == 0 ? vec2(-1.0, -1.0) : gl_VertexID == 1 ? vec2(3.0, -1.0) : vec2(-1.0, 3.0);
  gl_Position = vec4(p, 0.0, 1.0);
}
)";

// Depth is reversed (1 near, 0 far; see above): 0 is the cleared background.
const char* const kEdlFragment = ZEL_HEADER ZEL_EDL_BLOCK R"(
uniform sampler2D colour_target;
uniform sampler2D depth_target;
out vec4 out_colour;
float lin(float d) {
  float near = e.p.x, far = e.p.y;
  if (e.p.z > 0.5) return near + (1.0 - d) * (far - near);
  return near * far / (near + d * (far - near));
}
void main() {
  ivec2 xy = ivec2(gl_FragCoord.xy);
  vec4 c = texelFetch(colour_target, xy, 0);
  float d0 = texelFetch(depth_target, xy, 0).r;
  float strength = e.p.w;
  if (strength <= 0.0 || d0 <= 0.0) {
    out_colour = c;
    return;
  }
  ivec2 size = ivec2(e.q.xy);
  float zc = log2(max(lin(d0), 1e-6));
  const ivec2 offsets[8] = ivec2[8](ivec2(1, 0), ivec2(-1, 0), ivec2(0, 1), ivec2(0, -1), ivec2(2, 2),
                                    ivec2(-2, 2), ivec2(2, -2), ivec2(-2, -2));
  float response = 0.0;
  for (int i = 0; i < 8; i++) {
    ivec2 n = clamp(xy + offsets[i], ivec2(0), size - 1);
    float dn = texelFetch(depth_target, n, 0).r;
    if (dn > 0.0) response += max(0.0, zc - log2(max(lin(dn), 1e-6)));
  }
  float shade = exp(-response * 60.0 * strength);
  out_colour = vec4(c.rgb * shade, c.a);
}
)";

}  // namespace zelphar::shaders
