/*
 * Projects drawing vertices through the view matrix to screen points, measures them against the
 * cursor there, and edits the polylines that selection, grab or cut finds. A selection is a pair
 * of indices, so the edits that use it look the line up again through line_at and drop the
 * selection once they have changed the list. Edits record their history step before they touch the
 * layers, so the step is built from the old state. The functions ending in "asks" change nothing
 * and are meant to be read before the matching edit, whose bool result tells whether breaklines
 * were affected.
 */
#include "overlays/line_tools.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace zelphar {

namespace {

// Lower bound for clip w, which keeps the perspective divide away from zero and drops points
// behind the eye.
constexpr float kMinClipW = 1e-6f;

double screen_distance(ScreenPos a, ScreenPos b) {
  return std::hypot(a[0] - b[0], a[1] - b[1]);
}

// Turns the stored indices into a pointer, or null when there is no selection or an index is past
// the end, as can happen after lines were removed. The pointer holds only until the layer or line
// lists change.
Polyline3d* line_at(std::vector<CadLayer>& layers, const std::optional<LineRef>& ref) {
  if (!ref || ref->layer >= layers.size() || ref->line >= layers[ref->layer].polylines.size()) return nullptr;
  return &layers[ref->layer].polylines[ref->line];
}

// Closed means the last point repeats the first exactly. A two-point line with equal ends does not
// count.
bool is_closed(const Polyline3d& line) {
  return line.size() >= 3 && line.front() == line.back();
}

// Parameter of the point of segment a-b nearest to c, on screen.
double segment_parameter(ScreenPos a, ScreenPos b, ScreenPos c) {
  const double dx = b[0] - a[0], dy = b[1] - a[1];
  const double len2 = dx * dx + dy * dy;
  // Both ends fall on one screen spot, for instance when looking along the segment; dividing by
  // zero would give NaN, so the start stands for the whole segment.
  if (len2 == 0) return 0;
  return std::clamp(((c[0] - a[0]) * dx + (c[1] - a[1]) * dy) / len2, 0.0, 1.0);
}

void end_selection(DrawingEditState& edit) {
  edit.selected_line.reset();
  edit.grabbed_vertex.reset();
}

}  // namespace

std::optional<ScreenPos> project_drawing_point(const ScreenView& view, const DrawingFrame& frame,
                                               const Vec3d& p) {
  const Vec3d l = drawing_to_local(frame, p);
  // Narrowing to float comes after the move to the local frame: a float keeps about seven digits,
  // so a coordinate such as 123456.789 would lose its millimetres.
  const auto x = static_cast<float>(l.x), y = static_cast<float>(l.y), z = static_cast<float>(l.z);
  const Mat4& m = view.view_proj;
  // The matrix is stored by columns, with the translation in elements 12 to 15. Clip z is left out
  // because depth plays no part in picking.
  const float cx = m[0] * x + m[4] * y + m[8] * z + m[12];
  const float cy = m[1] * x + m[5] * y + m[9] * z + m[13];
  const float cw = m[3] * x + m[7] * y + m[11] * z + m[15];
  // Written as a negated comparison so that a NaN w is rejected too.
  if (!(cw > kMinClipW)) return std::nullopt;
  const float nx = cx / cw, ny = cy / cw;
  if (!std::isfinite(nx) || !std::isfinite(ny)) return std::nullopt;
  // Screen y grows downwards, so ny = 1 lands on the top edge and ny = -1 on the bottom. With left
  // 0 and width 800, nx = 0.5 gives 600. Points outside the rectangle are still returned, which
  // lets a segment with one end off screen be picked.
  return ScreenPos{view.left + (nx * 0.5 + 0.5) * view.width, view.top + (0.5 - ny * 0.5) * view.height};
}

std::optional<SegmentHit> nearest_segment(std::span<const CadLayer> layers, const DrawingFrame& frame,
                                          const ScreenView& view, ScreenPos cursor) {
  std::optional<SegmentHit> best;
  for (size_t li = 0; li < layers.size(); ++li) {
    if (!layers[li].visible) continue;
    const std::vector<Polyline3d>& lines = layers[li].polylines;
    for (size_t pi = 0; pi < lines.size(); ++pi) {
      const Polyline3d& line = lines[pi];
      if (line.size() < 2) continue;
      // The projected end of one segment is carried over as the start of the next, so a vertex is
      // projected once per search.
      std::optional<ScreenPos> a = project_drawing_point(view, frame, line[0]);
      for (size_t s = 0; s + 1 < line.size(); ++s) {
        const std::optional<ScreenPos> b = project_drawing_point(view, frame, line[s + 1]);
        // A segment with an end behind the eye is skipped whole, not clipped.
        if (a && b) {
          const double t = segment_parameter(*a, *b, cursor);
          const ScreenPos q{(*a)[0] + ((*b)[0] - (*a)[0]) * t, (*a)[1] + ((*b)[1] - (*a)[1]) * t};
          const double dist = screen_distance(q, cursor);
          if (dist <= kPickRadius && (!best || dist < best->distance))
            best = SegmentHit{{li, pi}, s, t, dist};
        }
        a = b;
      }
    }
  }
  return best;
}

std::optional<LineRef> pick_cad_polyline(std::span<const CadLayer> layers, const DrawingFrame& frame,
                                         const ScreenView& view, ScreenPos cursor) {
  const auto hit = nearest_segment(layers, frame, view, cursor);
  if (!hit) return std::nullopt;
  return hit->line;
}

bool select_line_at_cursor(DrawingLayers d, const DrawingFrame& frame, const ScreenView& view,
                           ScreenPos cursor) {
  const std::optional<LineRef> picked = pick_cad_polyline(d.layers, frame, view, cursor);
  // Clicking the same line again, or empty space with nothing selected, counts as no change and
  // keeps the grabbed vertex.
  if (picked == d.edit.selected_line) return false;
  d.edit.selected_line = picked;
  d.edit.grabbed_vertex.reset();
  return true;
}

void grab_vertex_at_cursor(DrawingLayers d, const DrawingFrame& frame, const ScreenView& view,
                           ScreenPos cursor) {
  const Polyline3d* line = line_at(d.layers, d.edit.selected_line);
  if (line == nullptr) return;
  // An earlier grab is dropped before the search, so a click out of reach lets go. Without a valid
  // selection the function has already returned and the grab is untouched.
  d.edit.grabbed_vertex.reset();
  double best = std::numeric_limits<double>::infinity();
  for (size_t i = 0; i < line->size(); ++i) {
    const auto p = project_drawing_point(view, frame, (*line)[i]);
    if (!p) continue;
    const double dist = screen_distance(*p, cursor);
    // The strict comparison keeps the lower index on a tie. On a closed line the first and last
    // vertex project to the same spot, so index 0 is grabbed and move_cad_vertex carries the last
    // one along.
    if (dist <= kGrabRadius && dist < best) {
      best = dist;
      d.edit.grabbed_vertex = i;
    }
  }
}

bool vertex_move_asks(const DrawingLayers& d, TinState tin) {
  const Polyline3d* line = line_at(d.layers, d.edit.selected_line);
  return line != nullptr && d.layers[d.edit.selected_line->layer].breakline && tin.exists && tin.edited;
}

bool move_cad_vertex(DrawingLayers d, const Vec3d& target) {
  const Polyline3d* found = line_at(d.layers, d.edit.selected_line);
  // The vertex index is checked against the present length, since the line may have changed after
  // the grab.
  if (found == nullptr || !d.edit.grabbed_vertex || *d.edit.grabbed_vertex >= found->size()) return false;
  // Copied out because end_selection empties the optional, while the return value still needs the
  // layer.
  const LineRef ref = *d.edit.selected_line;
  const size_t v = *d.edit.grabbed_vertex;
  Polyline3d& line = d.layers[ref.layer].polylines[ref.line];
  record_edit(d.history, vertex_moved(ref.layer, ref.line, line));
  // Must be worked out before the write, as moving one end makes the ends differ and the line
  // would no longer test as closed. In a square of 5 points, both vertex 0 and vertex 4 count as
  // the shared corner.
  const bool both_ends = is_closed(line) && (v == 0 || v + 1 == line.size());
  line[v] = target;
  if (both_ends) line.front() = line.back() = target;
  end_selection(d.edit);
  d.edit.pending_vertex_move.reset();
  return d.layers[ref.layer].breakline;
}

void append_drawn_point(DrawingEditState& edit, const Vec3d& local) {
  // Only the last point is compared, so a later click may return to the first point and close the
  // line.
  if (!edit.drawn_line.empty() && edit.drawn_line.back() == local) return;
  edit.drawn_line.push_back(local);
}

namespace {

std::optional<size_t> find_layer(std::span<const CadLayer> layers, const std::string& name) {
  for (size_t i = 0; i < layers.size(); ++i)
    if (layers[i].name == name) return i;
  return std::nullopt;
}

}  // namespace

bool line_commit_asks(const DrawingLayers& d, TinState tin) {
  if (d.edit.drawn_line.size() < 2 || !tin.exists || !tin.edited) return false;
  // Looks up the layer by the same name that commit_drawn_line uses. A target that is yet to be
  // created does not ask.
  const auto target = find_layer(d.layers, line_target_layer_name(d.layers, d.edit));
  return target && d.layers[*target].breakline;
}

bool commit_drawn_line(DrawingLayers d, const DrawingFrame& frame) {
  std::vector<Vec3d> drawn = std::move(d.edit.drawn_line);
  // A moved-from vector has unspecified contents, so it is cleared explicitly. The drawn points
  // are gone from here on, even when there were too few for a line.
  d.edit.drawn_line.clear();
  if (drawn.size() < 2) return false;
  Polyline3d line;
  line.reserve(drawn.size());
  for (const Vec3d& p : drawn) line.push_back(local_to_drawing(frame, p));
  const std::string name = line_target_layer_name(d.layers, d.edit);
  std::optional<size_t> target = find_layer(d.layers, name);
  if (!target) {
    CadLayer layer;
    layer.name = name;
    layer.colour = next_layer_colour(d.layers, {}, d.layers.size());
    d.layers.push_back(std::move(layer));
    target = d.layers.size() - 1;
  }
  // Taken only after the possible push_back above, which may reallocate the layers and leave an
  // earlier reference dangling.
  CadLayer& layer = d.layers[*target];
  layer.visible = true;
  // The size before the push is the index the new line is about to get.
  record_edit(d.history, line_added(*target, layer.polylines.size()));
  layer.polylines.push_back(std::move(line));
  d.edit.parked_breakline_change.reset();
  return layer.breakline;
}

// Works on a copy, adding a vertex first when the cut lies inside a segment. Cutting A B C in
// segment 1 at t = 0.5 inserts Q to give A B Q C with k = 2, and the pieces are A B Q and Q C.
std::optional<std::pair<Polyline3d, Polyline3d>> split_polyline_at(const Polyline3d& points,
                                                                   PolylineCut cut) {
  Polyline3d line = points;
  size_t k = cut.index;
  if (cut.inside_segment) {
    if (cut.index + 1 >= line.size()) return std::nullopt;
    const Vec3d a = line[cut.index], b = line[cut.index + 1];
    const double t = cut.t;
    const Vec3d q{a.x + (b.x - a.x) * t, a.y + (b.y - a.y) * t, a.z + (b.z - a.z) * t};
    line.insert(line.begin() + static_cast<ptrdiff_t>(cut.index + 1), q);
    k = cut.index + 1;
  }
  const size_t n = line.size();
  // A cut at the first or last vertex would leave a piece with a single point.
  if (n < 2 || k == 0 || k >= n - 1) return std::nullopt;
  Polyline3d first(line.begin(), line.begin() + static_cast<ptrdiff_t>(k + 1));
  Polyline3d second(line.begin() + static_cast<ptrdiff_t>(k), line.end());
  return std::pair{std::move(first), std::move(second)};
}

std::optional<std::string> cut_cad_line_at_cursor(DrawingLayers d, const DrawingFrame& frame,
                                                  const ScreenView& view, ScreenPos cursor) {
  const std::optional<SegmentHit> hit = nearest_segment(d.layers, frame, view, cursor);
  if (!hit) return std::nullopt;
  const Polyline3d& line = d.layers[hit->line.layer].polylines[hit->line.line];
  // A cut this close to an existing vertex uses that vertex, which avoids a tiny extra segment
  // beside it. The segment's start is tried first and wins when both ends are in reach.
  const auto near_vertex = [&](size_t i) {
    const auto p = project_drawing_point(view, frame, line[i]);
    return p && screen_distance(*p, cursor) <= kPickRadius;
  };
  PolylineCut cut{true, hit->segment, hit->t};
  if (near_vertex(hit->segment)) {
    cut = {false, hit->segment, 0};
  } else if (near_vertex(hit->segment + 1)) {
    cut = {false, hit->segment + 1, 0};
  }
  auto pieces = split_polyline_at(line, cut);
  // Returns before anything is recorded, so a refused cut leaves no undo step. The shared corner
  // of a closed line counts as an end as well.
  if (!pieces) return std::string(kCutAtEndText);
  std::vector<Polyline3d>& lines = d.layers[hit->line.layer].polylines;
  // The whole line goes into the step before the first piece overwrites it.
  record_edit(d.history, line_cut(hit->line.layer, hit->line.line, lines[hit->line.line]));
  lines[hit->line.line] = std::move(pieces->first);
  // The second piece sits right after the first, so later lines of this layer move up by one
  // index.
  insert_polyline(lines, hit->line.line + 1, std::move(pieces->second));
  d.edit.selected_line.reset();
  return std::string(kCutDoneText);
}

bool layer_move_asks(const DrawingLayers& d, size_t target, TinState tin) {
  const Polyline3d* line = line_at(d.layers, d.edit.selected_line);
  // The target is checked against the layer count before it is used as an index below.
  if (line == nullptr || target >= d.layers.size() || target == d.edit.selected_line->layer) return false;
  return d.layers[target].breakline != d.layers[d.edit.selected_line->layer].breakline && tin.exists &&
         tin.edited;
}

bool move_polyline_to_layer(DrawingLayers d, size_t target) {
  const Polyline3d* found = line_at(d.layers, d.edit.selected_line);
  if (found == nullptr || target >= d.layers.size() || target == d.edit.selected_line->layer) return false;
  const LineRef ref = *d.edit.selected_line;
  record_edit(d.history, line_moved_to_layer(ref.layer, ref.line, target));
  std::vector<Polyline3d>& source = d.layers[ref.layer].polylines;
  // The line is moved out before its slot is erased; lines after it then move down by one. Source
  // and target are different layers here, as the check at the top ensures, so the append cannot
  // disturb the source list.
  Polyline3d line = std::move(source[ref.line]);
  source.erase(source.begin() + static_cast<ptrdiff_t>(ref.line));
  d.layers[target].polylines.push_back(std::move(line));
  end_selection(d.edit);
  return d.layers[target].breakline != d.layers[ref.layer].breakline;
}

bool delete_selected_line(DrawingLayers d) {
  if (line_at(d.layers, d.edit.selected_line) == nullptr) return false;
  const LineRef ref = *d.edit.selected_line;
  std::vector<Polyline3d>& lines = d.layers[ref.layer].polylines;
  // The step receives the line itself, because the erase destroys the only copy in the layer.
  record_edit(d.history, line_deleted(ref.layer, ref.line, lines[ref.line]));
  lines.erase(lines.begin() + static_cast<ptrdiff_t>(ref.line));
  end_selection(d.edit);
  return d.layers[ref.layer].breakline;
}

void insert_polyline(std::vector<Polyline3d>& lines, size_t index, Polyline3d line) {
  // An index past the end is capped and appends; an iterator beyond end() would be undefined
  // behaviour.
  lines.insert(lines.begin() + static_cast<ptrdiff_t>(std::min(index, lines.size())), std::move(line));
}

bool drawing_undo_changes_breaklines(const EditHistory& history, const std::vector<CadLayer>& layers) {
  // get_if yields null both for a null pointer and for a step of another type, so one test below
  // covers both.
  const auto* step = std::get_if<DrawingEditStep>(newest_applied(history, EditKind::Drawing));
  return step != nullptr && cad_edit_changes_breaklines(*step, layers);
}

bool drawing_undo_asks(const EditHistory& history, const std::vector<CadLayer>& layers, TinState tin) {
  return tin.exists && tin.edited && drawing_undo_changes_breaklines(history, layers);
}

bool undo_drawing_edit(DrawingLayers d) {
  // Dropped first because an undo can add, remove or reorder lines and make the indices point
  // elsewhere.
  end_selection(d.edit);
  EditTargets targets;
  targets.layers = &d.layers;
  return undo_newest_of(d.history, targets, EditKind::Drawing).kind.has_value();
}

}  // namespace zelphar
