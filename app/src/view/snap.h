#pragma once
// Snapping the cursor to drawing geometry while lines are drawn or edited: first a vertex,
// else the crossing of two segments, else the nearest point on a segment.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "view/view_coords.h"
#include "zelphar/overlay_records.h"

namespace zelphar {

struct AppState;

// Ends in view coordinates.
struct SnapSegment {
  Vec3d a, b;
};

enum class SnapKind : uint8_t { Vertex = 0, Crossing = 1, OnSegment = 2, None = 255 };

struct SnapHit {
  Vec3d point;            // view coordinates
  double height_gap = 0;  // a crossing: how far apart the two segments' heights are there
  SnapKind kind = SnapKind::None;
};

// A polyline of a drawing layer, by position.
struct PolylineRef {
  size_t layer = 0, polyline = 0;
  friend bool operator==(const PolylineRef&, const PolylineRef&) = default;
};

inline constexpr double kSnapRadius = 10;        // vertices, crossings, segment reach
inline constexpr double kSegmentSnapRadius = 8;  // the point on the nearest segment
inline constexpr size_t kMaxCrossingSegments = 512;
inline constexpr int kSegmentSearchRounds = 40;

struct SnapReach {
  double distance = 0;
  size_t index = 0;
};

Vec3d segment_point_at(const SnapSegment& s, double t);

// Screen distance from the cursor to the projected segment when both ends project and it
// is within the snap radius.
std::optional<SnapReach> snap_segment_reach(const SnapSegment& s, size_t index, const ViewFrame& frame,
                                            ScreenPoint cursor);

// Of the ends of the reached segments (by distance, a then b), the nearest within the snap
// radius; the earlier on equal distances.
std::optional<Vec3d> nearest_vertex_within_snap_radius(std::span<const SnapReach> sorted,
                                                       std::span<const SnapSegment> segments,
                                                       const ViewFrame& frame, ScreenPoint cursor);

SnapHit snap_search(std::span<const SnapSegment> segments, const ViewFrame& frame, ScreenPoint cursor);

// Every segment of every visible layer's polylines in view coordinates (the dragged
// polyline left out), then those of the line being drawn (already in view coordinates).
std::vector<SnapSegment> collect_snap_segments(std::span<const CadLayer> layers, const ViewOrigin& origin,
                                               std::optional<PolylineRef> dragged,
                                               std::span<const Vec3d> line_points);

// The search over the App's drawing layers and its line being drawn.
SnapHit snap_cursor(const AppState& app, std::optional<PolylineRef> dragged, ScreenPoint cursor,
                    const ViewFrame& frame);

}  // namespace zelphar
