/*
 * Loads parcel rings around the cloud, drapes them on a ground grid and packs them as one drawing
 * layer with a message for the user. Ring points pass from east and north to the cloud's axis
 * order, then to the local frame where heights are read, and leave as world coordinates. Limits
 * apply to the drawing as a whole, so the points and lines of present layers are subtracted first.
 * overlay_parcel_boundaries only builds the layer; add_parcel_layer puts it into the drawing, and
 * the two must agree on the X/Y exchange.
 */
#include "overlays/parcels.h"

#include <cmath>

#include "overlays/cloud_axes.h"
#include "zelphar/text_format.h"
#include "zelphar/tpk_ext.h"

namespace zelphar {

namespace {

// Builds one parcel's lines, counting the points made so far over all rings.
class RingDraper {
 public:
  // The grid and scene are held by reference and must outlive the draper. Passing in the count
  // made so far lets the densification limit run across parcels.
  RingDraper(const DrapeGrid& grid, const ParcelScene& scene, uint64_t made)
      : grid_(grid), scene_(scene), made_(made) {}

  // Puts the in-between points ahead of each ring point after the first. The line closes only if
  // the ring already repeats its first point.
  Polyline3d drape(const std::vector<PlanPoint>& ring) {
    Polyline3d line;
    line.reserve(ring.size());
    std::optional<PlanPoint> previous;
    for (const PlanPoint& p : ring) {
      const PlanPoint local = to_local(p);
      if (previous) insert_pieces(*previous, local, line);
      add(local, line);
      previous = local;
    }
    return line;
  }

  uint64_t made() const { return made_; }

 private:
  PlanPoint to_local(const PlanPoint& east_north) const {
    const PlanPoint c = cloud_plan_from_east_north(scene_.x_is_north, {east_north.x, east_north.y});
    return {c.x - scene_.origin_x, c.y - scene_.origin_y};
  }

  // The densification limit holds at every point, not only where a ring starts.
  void insert_pieces(PlanPoint a, PlanPoint b, Polyline3d& line) {
    const double length = std::hypot(b.x - a.x, b.y - a.y);
    // A 5 m side gives ceil(2.5) = 3 pieces, so points go in at 1/3 and 2/3; a side of 2 m or less
    // gets none. A length that is not finite counts as one piece, since casting it to an integer
    // would be undefined.
    const double pieces = std::isfinite(length) ? std::max(1.0, std::ceil(length / kParcelPieceLength)) : 1.0;
    const auto n = static_cast<uint64_t>(std::min(pieces, static_cast<double>(kParcelDensifyPoints)));
    // Starts at 1 and stops before n because drape adds the corners itself. Past the limit only
    // these extra points stop; corners are still added.
    for (uint64_t k = 1; k < n && made_ < kParcelDensifyPoints; ++k) {
      const double f = static_cast<double>(k) / static_cast<double>(n);
      add({a.x + (b.x - a.x) * f, a.y + (b.y - a.y) * f}, line);
    }
  }

  void add(PlanPoint local, Polyline3d& line) {
    // The height is looked up with local coordinates, while the stored point gets the origin back.
    const double z = drape_height(grid_, local.x, local.y) + scene_.z_offset;
    line.push_back({local.x + scene_.origin_x, local.y + scene_.origin_y, z});
    ++made_;
  }

  const DrapeGrid& grid_;
  const ParcelScene& scene_;
  uint64_t made_;
};

uint64_t points_of(std::span<const CadLayer> layers) {
  uint64_t n = 0;
  for (const CadLayer& l : layers)
    for (const Polyline3d& line : l.polylines) n += line.size();
  return n;
}

uint64_t lines_of(std::span<const CadLayer> layers) {
  uint64_t n = 0;
  for (const CadLayer& l : layers) n += l.polylines.size();
  return n;
}

uint64_t room(uint64_t limit, uint64_t used) {
  // Unsigned subtraction would wrap: with limit 10 and 12 used, the result must be 0 and not a
  // huge number.
  return used < limit ? limit - used : 0;
}

}  // namespace

PlanExtent parcel_extent(const PointCloud& cloud, bool x_is_north) {
  const EastNorth lo = east_north_from_cloud_plan(x_is_north, {cloud.bounds_min.x, cloud.bounds_min.y});
  const EastNorth hi = east_north_from_cloud_plan(x_is_north, {cloud.bounds_max.x, cloud.bounds_max.y});
  return {lo.east - kParcelExtentMargin, lo.north - kParcelExtentMargin, hi.east + kParcelExtentMargin,
          hi.north + kParcelExtentMargin};
}

DrapedParcels drape_parcel_rings(std::span<const ParcelBoundary> parcels, const DrapeGrid& grid,
                                 const ParcelScene& scene, uint64_t point_room, uint64_t line_room) {
  DrapedParcels out;
  uint64_t made = 0;
  for (const ParcelBoundary& parcel : parcels) {
    // A parcel is draped on trial from the accepted total, and that total moves on only once the
    // parcel fits.
    RingDraper draper(grid, scene, made);
    std::vector<Polyline3d> lines;
    for (const std::vector<PlanPoint>& ring : parcel.rings) lines.push_back(draper.drape(ring));
    // With room for 100 points, 90 made and a parcel of 15, the total of 105 ends the loop. None
    // of that parcel's rings are kept, and later, smaller parcels are not tried.
    if (draper.made() > point_room || out.lines.size() + lines.size() > line_room) {
      out.cut_short = true;
      break;
    }
    made = draper.made();
    for (Polyline3d& line : lines) out.lines.push_back(std::move(line));
    ++out.parcels;
  }
  return out;
}

Result<ParcelOverlay> overlay_parcel_boundaries(const ParcelScene& scene, std::span<const CadLayer> layers,
                                                bool swap_xy) {
  if (scene.cloud == nullptr) return Error{kParcelNeedsCloudText};
  if (!scene.data_dir) return Error{kNoBorvaneDataText};
  const PointCloud& cloud = *scene.cloud;
  const PlanExtent extent = parcel_extent(cloud, scene.x_is_north);
  const ProgressSink never_cancel = [](uint64_t, uint64_t) { return true; };
  auto load = load_parcel_boundaries(*scene.data_dir, scene.zone, extent, kMaxOverlayParcels, never_cancel);
  if (!load) return load.err();
  // Tells an area whose cells were read but hold no parcels from one where no cell was read.
  if (load->parcels.empty()) return Error{load->cells_read > 0 ? kNoParcelsHereText : kNoParcelCellsText};

  // The grid limits go through the same axis change and origin shift as the ring points, so both
  // meet in one local frame.
  const PlanPoint lo = cloud_plan_from_east_north(scene.x_is_north, {extent.min_east, extent.min_north});
  const PlanPoint hi = cloud_plan_from_east_north(scene.x_is_north, {extent.max_east, extent.max_north});
  const auto grid = drape_grid(cloud.positions, cloud.classes, {lo.x - scene.origin_x, lo.y - scene.origin_y},
                               {hi.x - scene.origin_x, hi.y - scene.origin_y});
  if (!grid) return Error{kNoGroundForParcelsText};

  DrapedParcels draped =
      drape_parcel_rings(load->parcels, *grid, scene, room(kMaxDrawingPoints, points_of(layers)),
                         room(kMaxDrawingPolylines, lines_of(layers)));
  // Exchanged only after draping, as the ground lookup needs the cloud's own axis order. An empty
  // drawing is left alone because add_parcel_layer turns the exchange off in that case.
  if (!layers.empty() && swap_xy)
    for (Polyline3d& line : draped.lines)
      for (Vec3d& p : line) std::swap(p.x, p.y);

  ParcelOverlay out;
  out.layer.name = unique_layer_name(kParcelLayerName, layers);
  out.layer.colour = kParcelLayerColour;
  // The line count is read here, before the lines are moved into the layer below.
  out.message = format_text(kParcelsAddedText, draped.parcels, draped.lines.size());
  if (load->truncated || draped.cut_short) out.message += format_text(kParcelsTruncatedText, draped.parcels);
  if (scene.zone != kParcelDataZone) out.message += format_text(kParcelZoneText, unsigned{scene.zone});
  out.layer.polylines = std::move(draped.lines);
  return out;
}

void add_parcel_layer(DrawingLayers d, bool& swap_xy, CadLayer layer) {
  // Tested before the push, after which the list is no longer empty.
  if (d.layers.empty()) swap_xy = false;
  d.layers.push_back(std::move(layer));
}

}  // namespace zelphar
