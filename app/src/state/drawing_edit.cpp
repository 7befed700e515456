/*
 * Makes undo records for edits already carried out on the drawing layers, and swaps their contents
 * with the layers' lines. A record names a run of lines by layer, first line and count, and holds
 * the lines that belong in its place. Each exchange leaves the record describing the opposite
 * step, so calling it again reverses it. Indices are positions at the time of the edit, so records
 * must be exchanged in history order.
 */
#include "state/drawing_edit.h"

#include <iterator>
#include <utility>

namespace zelphar {
namespace {

CadEdit lines_replaced(CadEditKind kind, size_t layer, size_t line, size_t lines_now,
                       std::vector<Polyline3d> other) {
  CadEdit e;
  e.kind = kind, e.layer = layer, e.line = line, e.lines_now = lines_now, e.other = std::move(other);
  return e;
}

bool exchange_lines(CadEdit& e, std::vector<CadLayer>& layers) {
  if (e.layer >= layers.size()) return false;
  std::vector<Polyline3d>& lines = layers[e.layer].polylines;
  // Compared by subtraction, since line + lines_now could wrap around. The first test keeps the
  // subtraction from going below zero.
  if (e.line > lines.size() || e.lines_now > lines.size() - e.line) return false;
  const auto first = lines.begin() + static_cast<std::ptrdiff_t>(e.line);
  const auto last = first + static_cast<std::ptrdiff_t>(e.lines_now);
  std::vector<Polyline3d> now(std::make_move_iterator(first), std::make_move_iterator(last));
  // The erase invalidates `first` and `last`, so the insertion uses the iterator it returns.
  const auto at = lines.erase(first, last);
  lines.insert(at, std::make_move_iterator(e.other.begin()), std::make_move_iterator(e.other.end()));
  e.lines_now = e.other.size();
  e.other = std::move(now);
  return true;
}

// Here lines_now is a flag for where the line is, and `other` stays empty because the line itself
// travels between the layers.
bool exchange_move(CadEdit& e, std::vector<CadLayer>& layers) {
  if (e.layer >= layers.size() || e.target_layer >= layers.size() || e.layer == e.target_layer) return false;
  std::vector<Polyline3d>& source = layers[e.layer].polylines;
  std::vector<Polyline3d>& target = layers[e.target_layer].polylines;
  const auto at = static_cast<std::ptrdiff_t>(e.line);
  if (e.lines_now == 0) {  // the line sits at the end of the target: put it back
    if (target.empty() || e.line > source.size()) return false;
    // Relies on the moved line still being the last of the target layer. A line index equal to the
    // source size is valid and appends.
    source.insert(source.begin() + at, std::move(target.back()));
    target.pop_back();
    e.lines_now = 1;
  } else {
    if (e.line >= source.size()) return false;
    target.push_back(std::move(source[e.line]));
    source.erase(source.begin() + at);
    e.lines_now = 0;
  }
  return true;
}

}  // namespace

// The line is already gone from the layer, so the record covers 0 lines and the exchange only
// inserts.
CadEdit line_deleted(size_t layer, size_t line, Polyline3d removed) {
  return lines_replaced(CadEditKind::LineDeleted, layer, line, 0, {std::move(removed)});
}

CadEdit line_added(size_t layer, size_t line) {
  return lines_replaced(CadEditKind::LineAdded, layer, line, 1, {});
}

CadEdit line_cut(size_t layer, size_t line, Polyline3d former) {
  return lines_replaced(CadEditKind::LineCut, layer, line, 2, {std::move(former)});
}

CadEdit vertex_moved(size_t layer, size_t line, Polyline3d former) {
  return lines_replaced(CadEditKind::VertexMoved, layer, line, 1, {std::move(former)});
}

CadEdit line_moved_to_layer(size_t source_layer, size_t line_in_source, size_t target_layer) {
  CadEdit e = lines_replaced(CadEditKind::LineMovedToLayer, source_layer, line_in_source, 0, {});
  e.target_layer = target_layer;
  return e;
}

bool exchange_cad_edit(CadEdit& edit, std::vector<CadLayer>& layers) {
  return edit.kind == CadEditKind::LineMovedToLayer ? exchange_move(edit, layers)
                                                    : exchange_lines(edit, layers);
}

// Looks only at the layers' breakline flags, which an exchange leaves alone, so the answer is the
// same for undo and redo.
bool cad_edit_changes_breaklines(const CadEdit& edit, const std::vector<CadLayer>& layers) {
  if (edit.layer >= layers.size()) return false;
  switch (edit.kind) {
    case CadEditKind::LineCut:
      return false;
    case CadEditKind::LineMovedToLayer:
      return edit.target_layer < layers.size() &&
             layers[edit.layer].breakline != layers[edit.target_layer].breakline;
    default:
      return layers[edit.layer].breakline;
  }
}

}  // namespace zelphar
