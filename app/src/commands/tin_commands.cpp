/*
 * Builds, switches and deletes the TINs of the work's list and decides when one may be edited. The
 * active mesh is moved out of its list entry into active_tin, so a switch first parks it back and
 * then moves the other one out. A command that changes the list or replaces the active mesh ends
 * in after_tin_change, which switches the tool off, empties the hole-filling caches and drops the
 * TIN undo steps. build_tin adds an entry, lets rebuild_tin fill it, and takes it off again when
 * no mesh came out.
 */
#include "commands/tin_commands.h"

#include <algorithm>
#include <variant>

#include "commands/range_region.h"
#include "state/app_state.h"
#include "zelphar/text_format.h"
#include "zelphar/tin_edit.h"

namespace zelphar {
namespace {

// Continues the sentence that tin_edit_limit_message opens, directly after the limit's number.
constexpr const char* kEdgeLimitTail =
    " 本）を超えています。\n\n"
    "【対処】点密度・クリッピングで範囲を絞ってから「三角網作成」で作るか、格子を大きくしてください。\n\n"
    "【パソコンの目安】三角網の編集は、高性能なパソコン向けです。\n"
    "・測定した環境（メモリ24GBのノートパソコン）では、辺が16万本で約34fps、61万本で約14fps、80万本ではさらに"
    "重くなります。\n"
    "・メモリは16GB以上、グラフィックは専用または高性能な内蔵のものをおすすめします。\n"
    "・ほかのパソコンでの速さは、確認していません。";

// Codes that class_counts does not list stay at zero.
ClassHistogram present_classes(const WorkState& w) {
  ClassHistogram h{};
  for (const auto& [code, count] : w.class_counts) h[code] = count;
  return h;
}

void after_tin_change(AppState& app) {
  // The tool is switched off before rebuild_tin_edges, which refills the boundary caches only for
  // FillHole; here it therefore just clears them and the picked face vertices.
  app.tabs.of<TinTab>().tool = TinTool::None;
  rebuild_tin_edges(app);
  forget_tin_edits(app);
}

// The entry's data becomes the active TIN.
void activate(WorkState& w, size_t index) {
  w.active_tin_index = index;
  w.active_tin = std::move(w.tins[index].data);
  w.tins[index].data = TinData{};
}

}  // namespace

std::vector<Polyline3d> local_breaklines(const WorkState& w, const Vec3d& origin) {
  std::vector<Polyline3d> out;
  for (const CadLayer& layer : w.drawing_layers) {
    if (!layer.breakline) continue;
    for (const Polyline3d& line : layer.polylines) {
      Polyline3d local;
      local.reserve(line.size());
      for (Vec3d p : line) {
        // The swap comes before the subtraction because the origin is in the cloud's axis order: a
        // stored (10, 200) with origin (100, 5) becomes (200, 10) and then (100, 5). The point is
        // a copy, so the layer itself stays unswapped.
        if (w.drawing_axes_swapped) std::swap(p.x, p.y);
        local.push_back({p.x - origin.x, p.y - origin.y, p.z - origin.z});
      }
      out.push_back(std::move(local));
    }
  }
  return out;
}

// Zero means no limit was set and gives the maximum; another value is clamped, so it can lower the
// limit but not raise it past kMaxEditableEdges.
uint64_t editable_edge_limit(const AppState& app) {
  const uint64_t set = app.selftest.plan.max_edges;
  return set == 0 ? kMaxEditableEdges : std::clamp(set, kMinEditableEdges, kMaxEditableEdges);
}

void park_active_tin(WorkState& w) {
  if (w.active_tin && w.active_tin_index < w.tins.size())
    w.tins[w.active_tin_index].data = std::move(*w.active_tin);
  // Needed after the move too: a moved-from optional still holds a value, and other commands test
  // active_tin to learn whether there is a mesh.
  w.active_tin.reset();
}

// A TIN built, rebuilt, chosen or dropped is another TIN: no hand edit of the old one applies.
void forget_tin_edits(AppState& app) {
  forget_kind(app.work.edits, EditKind::Tin);
  // The key is stored in each TinEditStep and handed to the history by edit_targets, so a step of
  // the former mesh carries a different number.
  ++app.work.active_tin_key;
}

void rebuild_tin(AppState& app) {
  WorkState& w = app.work;
  if (!w.cloud) return;
  TinTab& tab = app.tabs.of<TinTab>();
  const PointCloud& cloud = *w.cloud;
  const std::vector<Polyline3d> breaklines = local_breaklines(w, cloud.origin);
  TinRebuildInput in;
  in.positions = cloud.positions;
  in.classes = cloud.classes;
  in.class_flags = tin_class_flags(w.class_table, present_classes(w), tab.settings.ground_only);
  in.region = range_region(app.tabs.of<ClipTab>(), cloud.origin.z);
  in.settings = tab.settings;
  in.breaklines = breaklines;
  in.max_edges = editable_edge_limit(app);
  in.origin_z = cloud.origin.z;
  Result<TinRebuild> built = rebuild_tin_data(in);
  // Returning before active_tin is touched keeps the old mesh, and lets build_tin, which emptied
  // it beforehand, recognise the failure.
  if (!built) {
    app.messages.analysis_message = kFailedPrefix + error_text(built);
    return;
  }
  app.messages.analysis_message.clear();
  // The elevation that the build settled on goes back into the settings and so is an input of the
  // next rebuild.
  tab.settings.base_elevation = built->base_elevation;
  w.active_tin = std::move(built->data);
  // The first entry is made only after a successful build, so a failed one leaves the list empty.
  if (w.tins.empty()) {
    w.tins.push_back(TinEntry{std::string(kTinNamePrefix) + "1", TinData{}, true, kTinPalette[0]});
    w.active_tin_index = 0;
  }
  after_tin_change(app);
}

void build_tin(AppState& app) {
  WorkState& w = app.work;
  if (!w.cloud) return;
  if (w.tins.empty()) {
    rebuild_tin(app);
    return;
  }
  const size_t earlier = w.active_tin_index;
  park_active_tin(w);
  const size_t before = w.tins.size();
  // With two entries in the list, the new one is number 3, takes kTinPalette[2] and becomes index
  // 2; from the sixth entry on the colours repeat.
  w.tins.push_back(TinEntry{format_text("{}{}", kTinNamePrefix, before + 1), TinData{}, true,
                            kTinPalette[before % kTinPalette.size()]});
  w.active_tin_index = before;
  rebuild_tin(app);
  if (w.active_tin) return;
  w.tins.pop_back();
  w.active_tin_index = earlier;
  // The parked mesh moves back without after_tin_change, so a failed build costs neither the tool
  // nor the undo steps.
  if (earlier < w.tins.size()) activate(w, earlier);
}

void select_tin(AppState& app, size_t index) {
  WorkState& w = app.work;
  // Choosing the active TIN again must stop here, or after_tin_change would drop its undo steps.
  if (index == w.active_tin_index || index >= w.tins.size()) return;
  park_active_tin(w);
  activate(w, index);
  after_tin_change(app);
}

void delete_tin(AppState& app, size_t index) {
  WorkState& w = app.work;
  if (index >= w.tins.size()) return;
  const bool was_active = index == w.active_tin_index;
  if (was_active) w.active_tin.reset();
  w.tins.erase(w.tins.begin() + static_cast<ptrdiff_t>(index));
  if (w.tins.empty()) {
    w.active_tin_index = 0;
    w.active_tin.reset();
  } else if (was_active) {
    // The entry that slid into the gap takes over, or the last one: deleting index 2 of three
    // activates index 1.
    activate(w, std::min(index, w.tins.size() - 1));
  } else if (index < w.active_tin_index) {
    // Entries behind the erased one move down by one, so the index follows its mesh: deleting 0
    // while 2 is active gives 1.
    --w.active_tin_index;
  }
  after_tin_change(app);
}

void set_tin_tool(AppState& app, TinTool tool) {
  TinTab& tab = app.tabs.of<TinTab>();
  const std::optional<TinData>& tin = app.work.active_tin;
  // Without a TIN, or with one whose edges are past the editable limit (only a coarse
  // copy is drawn; editing the full one would stall the window), the tool stays as it was.
  if (tool != TinTool::None && (!tin || tin->display || tin->edges.size() > editable_edge_limit(app))) {
    app.messages.tin_popup_text = tin_edit_limit_message(app);
    return;
  }
  tab.tool = tool;
  // Also runs for tools without boundary caches, because it clears the face vertices picked so
  // far.
  rebuild_tin_edges(app);
}

void rebuild_tin_edges(AppState& app) {
  TinTab& tab = app.tabs.of<TinTab>();
  tab.face_vertices.clear();
  tab.boundary_edges.clear();
  tab.boundary_neighbours.clear();
  if (!app.work.active_tin || tab.tool != TinTool::FillHole) return;
  tab.boundary_edges = tin_boundary_edges(app.work.active_tin->tin);
  for (const auto& [a, b] : tab.boundary_edges) {
    // Each edge is entered from both ends so that walk_hole_rim can go round in either direction.
    tab.boundary_neighbours[a].push_back(b);
    tab.boundary_neighbours[b].push_back(a);
  }
}

std::string tin_edit_limit_message(const AppState& app) {
  if (!app.work.active_tin) return kNoTinText;
  return format_text("この三角網は辺が {} 本あり、編集できる上限（{}", app.work.active_tin->edges.size(),
                     editable_edge_limit(app)) +
         kEdgeLimitTail;
}

}  // namespace zelphar
