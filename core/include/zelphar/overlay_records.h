#pragma once
// Plain records of the overlays that several modules share (the KML reader fills the
// flight routes, the drawing reader the layers, the work file stores all of them).
// Behaviour lives in the modules that own each record.

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "zelphar/class_table.h"
#include "zelphar/point_cloud.h"

namespace zelphar {

struct Waypoint {
  std::string name;
  std::string point_type;
  double x = 0;  // as read: longitude; after the import: easting (plane Y)
  double y = 0;  // as read: latitude; after the import: northing (plane X)
  double z = 0;  // altitude as written in the file
  std::optional<double> heading;
  std::optional<double> speed;
};

struct FlightRoute {
  std::string name;
  Rgb colour;
  bool visible = true;
  bool heights_above_take_off = true;
  bool survey_axes = false;
  double take_off_elevation = 0;
  std::optional<Vec3d> take_off_point;
  std::optional<double> altitude;
  std::vector<Waypoint> waypoints;
  std::vector<Vec3d> path;
  std::vector<std::optional<double>> ground_heights;  // derived; never stored
};

using Polyline3d = std::vector<Vec3d>;

// One drawing layer, in the drawing's own coordinates (world metres, file axis order).
struct CadLayer {
  std::string name;
  std::vector<Polyline3d> polylines;
  std::optional<float> line_width;
  bool visible = true;
  bool breakline = false;
  Rgb colour;
  // Changes whenever `polylines` is replaced or edited (never stored); the view's hover
  // caches key on it rather than on the list's address, which a new list can reuse.
  uint64_t polylines_generation = 0;
};

struct PlanCorner {
  double x = 0, y = 0;
};

// One georeferenced underlay image. The RGBA pixels are kept as one zlib stream so a
// save needs no recompression; the buffer is shared with saves in progress.
struct UnderlayImage {
  std::string name;
  std::shared_ptr<const std::vector<uint8_t>> pixels;  // zlib-compressed RGBA, rows top to bottom
  double flat_height = 0;
  double height_offset = 0;
  std::array<PlanCorner, 4> corners{};  // top-left, top-right, bottom-left, bottom-right
  float opacity = 1.0f;
  uint32_t width = 0;
  uint32_t height = 0;
  bool visible = true;
  bool swap_east_north = false;
  bool draped = false;
};

// A registered two-point measurement as the work file stores it (world coordinates).
struct Measurement {
  Vec3d from;
  Vec3d to;
};

// A multi-point measurement: kind 1 angle (3 points), 2 length (2+), 3 area (3+).
struct MeasurementLine {
  uint8_t kind = 0;
  std::vector<Vec3d> points;
};

}  // namespace zelphar
