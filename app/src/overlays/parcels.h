#pragma once
// The parcel overlay: Borvane's parcel boundaries around the open cloud, draped on its
// ground and made one new drawing layer. GUI-free; the parcel window asks for it.

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "overlays/cad_layers.h"
#include "zelphar/borvane.h"
#include "zelphar/drape.h"
#include "zelphar/point_cloud.h"

namespace zelphar {

inline constexpr const char* kParcelLayerName = "筆界（Borvane）";
inline constexpr Rgb kParcelLayerColour{255, 200, 0};
inline constexpr double kParcelExtentMargin = 20.0;  // metres around the cloud
inline constexpr size_t kMaxOverlayParcels = 20'000;
inline constexpr size_t kParcelDensifyPoints = 2'000'000;  // no more inserted points from here on
inline constexpr double kParcelPieceLength = 2.0;          // metres
inline constexpr PlaneZone kParcelDataZone = 8;

inline constexpr const char* kParcelNeedsCloudText = "先に点群を開いてください";
inline constexpr const char* kNoBorvaneDataText =
    "Borvaneの筆界データが見つかりません。Borvane（ローカル版）をインストールしてください";
inline constexpr const char* kNoParcelsHereText = "この範囲に、筆界がありません";
inline constexpr const char* kNoParcelCellsText =
    "この範囲の筆界ファイルが、Borvaneに見つかりません（Borvaneの対象の範囲の外か、座標系が違う可能性がありま"
    "す）";
inline constexpr const char* kNoGroundForParcelsText =
    "この範囲に点群の点が無いので、地面の高さを読めませんでした";
inline constexpr const char* kParcelsAddedText = "Borvaneの筆界を重ねました: {}筆（線 {}本）";
inline constexpr const char* kParcelsTruncatedText = "。多いため、先頭の{}筆までにしました";
inline constexpr const char* kParcelZoneText =
    "。点群の座標系は{}系です（筆界と座標系が違うと、重なりません）";

// What the overlay needs of the open cloud and the machine.
struct ParcelScene {
  const PointCloud* cloud = nullptr;
  double origin_x = 0, origin_y = 0, z_offset = 0;  // the cloud origin of the local frame
  bool x_is_north = false;                          // cloud_x_is_north
  PlaneZone zone = 0;
  std::optional<std::filesystem::path> data_dir;  // find_borvane_data_dir
};

// The cloud's header bounds widened by 20 m, as easting and northing.
PlanExtent parcel_extent(const PointCloud& cloud, bool x_is_north);

// The rings as lines of world points in the cloud's axis order with ground heights;
// pieces longer than 2 m are split while fewer than 2,000,000 points were made (checked at
// every point), and the lines never hold more than `point_room` points or `line_room`
// lines: a parcel that does not fit whole ends the list.
struct DrapedParcels {
  std::vector<Polyline3d> lines;
  size_t parcels = 0;
  bool cut_short = false;
};
DrapedParcels drape_parcel_rings(std::span<const ParcelBoundary> parcels, const DrapeGrid& grid,
                                 const ParcelScene& scene, uint64_t point_room, uint64_t line_room);

struct ParcelOverlay {
  CadLayer layer;
  std::string message;
};
// Reads, drapes and names the layer (unique among `layers`); with layers present and their
// X/Y exchange on, the points are exchanged so the layer shows in place.
Result<ParcelOverlay> overlay_parcel_boundaries(const ParcelScene& scene, std::span<const CadLayer> layers,
                                                bool swap_xy);
// Appends the layer; with no layer before it the exchange goes off.
void add_parcel_layer(DrawingLayers d, bool& swap_xy, CadLayer layer);

}  // namespace zelphar
