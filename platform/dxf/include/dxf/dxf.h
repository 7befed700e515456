#pragma once
// A small DXF layer: reads the lines and the layer table of ASCII and binary DXF files
// (R12 to R2018) and writes new AC1032 ASCII drawings of layers and 3-D polylines.
// Texts come out as UTF-8 whatever the drawing's code page.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace dxf {

struct Point {
  double x = 0, y = 0, z = 0;
};

struct Layer {
  std::string name;
  int colour_index = 7;                 // group 62; negative when the layer is off
  std::optional<uint32_t> true_colour;  // group 420: 0xRRGGBB
};

enum class EntityKind { Line, Polyline, LwPolyline, Other };

// POLYLINE flag bits (group 70).
inline constexpr int kPolylineClosed = 1;
inline constexpr int kPolyline3d = 8;
inline constexpr int kPolygonMesh = 16;
inline constexpr int kPolyfaceMesh = 64;

// One model-space entity in stored order (an INSERT's ATTRIBs are part of it and not
// listed). Points: LINE start and end; POLYLINE and LWPOLYLINE their vertices (2-D ones
// at their elevation); nothing for other kinds.
struct Entity {
  EntityKind kind = EntityKind::Other;
  std::string type;   // the DXF entity name, "LINE", "INSERT", ...
  std::string layer;  // as stored, converted to UTF-8
  int flags = 0;      // group 70 of POLYLINE and LWPOLYLINE
  std::vector<Point> points;
};

struct Document {
  std::string version;  // $ACADVER, empty when the file has no header
  std::vector<Layer> layers;
  std::vector<Entity> entities;  // model space only

  // The layer of that name, letter case ignored (as CAD programs compare layer names).
  const Layer* find_layer(std::string_view name) const;
};

struct ReadResult {
  bool ok = false;
  std::string error;  // Japanese, for the user
  Document document;
};

// Each entity costs about a hundred bytes held, many times the few bytes a bare "0\nA\n"
// takes in the file: a cap keeps a damaged or hostile file from exhausting memory. Real
// drawings spend far more than 20 bytes on an entity, so 200 MB of them stay below it.
inline constexpr size_t kMaxEntities = 10'000'000;

// Reads a whole DXF held in memory; binary when it starts with the binary sentinel.
// More than `max_entities` model-space entities fail the read.
ReadResult read_dxf(std::string_view bytes, size_t max_entities = kMaxEntities);

// RGB (0xRRGGBB) of an AutoCAD Color Index 1..255; nullopt outside that range.
std::optional<uint32_t> aci_rgb(int index);
// The colour index nearest to an RGB colour (1..255), for readers without true colour.
int nearest_aci(uint32_t rgb);

namespace detail {
struct LayerEntry {
  std::string name;
  uint32_t rgb = 0xFFFFFF;
  bool given = false;
};
struct PolylineEntry {
  size_t layer = 0;
  std::vector<Point> points;
};
}  // namespace detail

// A new drawing being written: the standard tables plus the layers and polylines added.
class Writer {
 public:
  Writer();

  // Adds a layer with a true colour. Refuses (returns the Japanese reason) an empty or
  // over-long name, a name with characters CAD programs do not allow, or a name already
  // held (letter case ignored). Layer "0" exists from the start and may be given once.
  std::optional<std::string> add_layer(std::string_view name, uint32_t rgb);

  // Adds an open 3-D polyline on a layer added before. Refuses fewer than 2 points,
  // coordinates that are not finite, and an unknown layer.
  std::optional<std::string> add_3d_polyline(std::string_view layer, const std::vector<Point>& points);

  // The whole drawing as ASCII DXF, AC1032.
  std::string to_ascii() const;

 private:
  using LayerEntry = detail::LayerEntry;
  using PolylineEntry = detail::PolylineEntry;
  std::vector<LayerEntry> layers_;
  std::unordered_map<std::string, size_t> layer_by_upper_name_;  // ASCII letters upper-cased
  std::vector<PolylineEntry> polylines_;
};

}  // namespace dxf
