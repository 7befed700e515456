#pragma once
// The three shader programs of the 3-D view as GLSL source text.

#include <string>

namespace zelphar::shaders {

// Points, TIN faces and TIN edges share the `Uniforms` block; each stage pair is built
// from the common part plus its own entry points.
// The point program's vertex stage for one clip shape (0 none, 1 rectangle, 2 circle,
// 3 polygon) and colour mode (0 class, 1 RGB, 2 elevation ramp).
inline constexpr int kClipShapes = 4, kColourModes = 3;
// With clip_control the clip z runs over [0, w] (glClipControl); without it the scene's
// fragment stages write their depth.
std::string point_vertex_source(int clip_shape, int colour_mode, bool clip_control);
// A scene program's stage (points' fragment, faces, edges, underlays) for either depth path.
std::string scene_source(const char* source, bool clip_control);
extern const char* const kPointFragment;
extern const char* const kFaceVertex;
extern const char* const kFaceFragment;
extern const char* const kEdgeVertex;
extern const char* const kEdgeFragment;
extern const char* const kUnderlayVertex;
extern const char* const kUnderlayFragment;
// One triangle over the whole target, for the passes that fill every pixel of it.
extern const char* const kCoverVertex;
extern const char* const kEdlFragment;

}  // namespace zelphar::shaders
