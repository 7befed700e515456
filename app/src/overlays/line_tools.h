#pragma once
// The line tools' operations on drawing layers: picking a line on screen, grabbing and
// moving a vertex, cutting a line in two, moving a line to another layer, deleting it and
// committing a drawn line. Each edit goes into the work's undo history; the 3-D view
// turns clicks into these calls. GUI-free.

#include <array>
#include <cstddef>
#include <optional>
#include <string>
#include <utility>

#include "overlays/cad_layers.h"
#include "zelphar/camera.h"

namespace zelphar {

inline constexpr double kPickRadius = 8.0;   // points: a line, a cut at a vertex
inline constexpr double kGrabRadius = 12.0;  // points: a vertex to move
inline constexpr const char* kCutAtEndText = "線の端では切れません";
inline constexpr const char* kCutDoneText = "線を切断しました（「1つ戻す」で戻せます）";

using ScreenPos = std::array<double, 2>;

// The 3-D view's rectangle (screen points) and its view-projection matrix.
struct ScreenView {
  double left = 0, top = 0, width = 0, height = 0;
  Mat4 view_proj{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
};

// Whether the TIN exists and was changed by hand (then rebuilding it asks first).
struct TinState {
  bool exists = false, edited = false;
};

// A drawing point on screen, or none when it lies behind the eye.
std::optional<ScreenPos> project_drawing_point(const ScreenView& view, const DrawingFrame& frame,
                                               const Vec3d& p);

// The segment of a visible line nearest to the cursor within 8 points; ties keep the first.
struct SegmentHit {
  LineRef line;
  size_t segment = 0;
  double t = 0;  // of the nearest point, on screen
  double distance = 0;
};
std::optional<SegmentHit> nearest_segment(std::span<const CadLayer> layers, const DrawingFrame& frame,
                                          const ScreenView& view, ScreenPos cursor);
std::optional<LineRef> pick_cad_polyline(std::span<const CadLayer> layers, const DrawingFrame& frame,
                                         const ScreenView& view, ScreenPos cursor);

// The line-editing click: selects the line under the cursor (or none). True when the
// selection changed; the grabbed vertex is then let go and the caller switches the
// layer-change and vertex-move modes off.
bool select_line_at_cursor(DrawingLayers d, const DrawingFrame& frame, const ScreenView& view,
                           ScreenPos cursor);

// The first vertex-move click: takes the selected line's vertex nearest to the cursor
// within 12 points (ties keep the lower index), or lets go when none is that close.
void grab_vertex_at_cursor(DrawingLayers d, const DrawingFrame& frame, const ScreenView& view,
                           ScreenPos cursor);
// Moving the grabbed vertex to this target asks first (breakline layer, hand-edited TIN).
bool vertex_move_asks(const DrawingLayers& d, TinState tin);
// Moves the grabbed vertex (both ends of a closed line together) to a point in drawing
// coordinates. True when the line is on a breakline layer (the TIN then follows).
bool move_cad_vertex(DrawingLayers d, const Vec3d& target);

// Appends a clicked point (local frame) to the line being drawn unless it repeats the last.
void append_drawn_point(DrawingEditState& edit, const Vec3d& local);
bool line_commit_asks(const DrawingLayers& d, TinState tin);
// Takes the drawn line into the target layer ("追加線" is made when missing). True when
// the target is a breakline layer.
bool commit_drawn_line(DrawingLayers d, const DrawingFrame& frame);

// The cut: at index k, or inside segment `index` at t. Two pieces sharing the cut vertex,
// or none when the cut is at an end.
struct PolylineCut {
  bool inside_segment = false;
  size_t index = 0;
  double t = 0;
};
std::optional<std::pair<Polyline3d, Polyline3d>> split_polyline_at(const Polyline3d& points, PolylineCut cut);
// Cuts the line under the cursor; the message for the user, none when no line is there.
std::optional<std::string> cut_cad_line_at_cursor(DrawingLayers d, const DrawingFrame& frame,
                                                  const ScreenView& view, ScreenPos cursor);

bool layer_move_asks(const DrawingLayers& d, size_t target, TinState tin);
// Moves the selected line to the end of another layer. True when the two layers differ
// in their breakline use.
bool move_polyline_to_layer(DrawingLayers d, size_t target);
// Deletes the selected line. True when it was on a breakline layer.
bool delete_selected_line(DrawingLayers d);

void insert_polyline(std::vector<Polyline3d>& lines, size_t index, Polyline3d line);

// Whether undoing the newest applied drawing edit changes a breakline layer.
bool drawing_undo_changes_breaklines(const EditHistory& history, const std::vector<CadLayer>& layers);
bool drawing_undo_asks(const EditHistory& history, const std::vector<CadLayer>& layers, TinState tin);
// Undoes the newest applied drawing edit (1つ戻す), even with edits of other kinds after
// it; the selection and grab go either way.
// True when a step was undone.
bool undo_drawing_edit(DrawingLayers d);

}  // namespace zelphar
