#pragma once
// One undoable edit of the drawing-line tools. Each record keeps the lines on the other
// side of the step, so the same exchange undoes it and redoes it.

#include <cstddef>
#include <cstdint>
#include <vector>

#include "zelphar/overlay_records.h"

namespace zelphar {

enum class CadEditKind : uint8_t { LineDeleted, LineMovedToLayer, VertexMoved, LineAdded, LineCut };

struct CadEdit {
  CadEditKind kind = CadEditKind::LineAdded;
  size_t layer = 0;               // the layer, or the source layer of a move
  size_t line = 0;                // the first line concerned in that layer
  size_t lines_now = 0;           // lines [line, line + lines_now) that `other` replaces
  std::vector<Polyline3d> other;  // the lines on the other side of the step
  size_t target_layer = 0;        // of a move; lines_now 0: the line is in the target
};

CadEdit line_deleted(size_t layer, size_t line, Polyline3d removed);
CadEdit line_added(size_t layer, size_t line);
CadEdit line_cut(size_t layer, size_t line, Polyline3d former);  // the line became two pieces
CadEdit vertex_moved(size_t layer, size_t line, Polyline3d former);
CadEdit line_moved_to_layer(size_t source_layer, size_t line_in_source, size_t target_layer);

// Exchanges the recorded side with the layers' (undo, then redo, then undo ...). False,
// with nothing changed, when an index no longer fits.
bool exchange_cad_edit(CadEdit& edit, std::vector<CadLayer>& layers);

// Whether undoing the edit changes a breakline layer (the TIN is then rebuilt): a move
// between layers of different breakline use, any other edit but a cut on a breakline
// layer. Indices out of range change nothing.
bool cad_edit_changes_breaklines(const CadEdit& edit, const std::vector<CadLayer>& layers);

}  // namespace zelphar
