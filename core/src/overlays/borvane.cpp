/*
 * Collects parcel outlines from a folder of JSON cell files and returns them in plane coordinates,
 * with x as east and y as north. load_parcel_boundaries turns the wanted extent into a range of
 * cells, reads each cell in turn, parses it and drops parcels already seen. A cell without a
 * usable file is only counted, while one that fails to open, read or parse ends the whole load
 * with an error. Elements inside a cell are judged one by one, so a malformed parcel is left out
 * without harm to its neighbours.
 */
#include "zelphar/borvane.h"

#include <cmath>
#include <cstdlib>
#include <unordered_set>

#include "os/files.h"
#include "zelphar/file_bytes.h"
#include "zelphar/json.h"
#include "zelphar/text_format.h"
#include "zelphar/utf8.h"

namespace zelphar {

namespace fs = std::filesystem;

namespace {

constexpr const char* kBadExtentText = "範囲が正しくありません";
constexpr const char* kNoLatLonText =
    "この範囲の経緯度を求められませんでした。平面直角座標の系を確かめてください";
constexpr const char* kTooManyCellsText = "範囲が広すぎるか、正しくありません";
constexpr const char* kCellReadText = "筆界のファイルを読めませんでした: {}";
constexpr const char* kNotArrayText = "筆界のファイルの形が違います（配列ではありません）";

bool is_real_directory(const fs::path& p) {
  return zos::query_path(path_utf8(p), false).kind == zos::EntryKind::Folder;
}

struct CellRange {
  int64_t lon_first = 0, lon_last = 0, lat_first = 0, lat_last = 0;
  // Both ends belong to the range, hence the + 1: longitudes 13976 to 13978 with latitudes 3568 to
  // 3569 make 3 * 2 = 6 cells.
  int64_t count() const { return (lon_last - lon_first + 1) * (lat_last - lat_first + 1); }
};

// Cells are a hundredth of a degree wide, so 139.767 falls in cell 13976. Rounding down rather
// than towards zero keeps cells equally wide below zero: -0.001 gives -1, not 0.
int64_t cell_index(double degrees) {
  return static_cast<int64_t>(std::floor(degrees * 100));
}

Result<CellRange> cells_of_extent(PlaneZone zone, const PlanExtent& e) {
  // A straight edge in the plane is generally curved in longitude and latitude, so its extreme may
  // lie between two corners. The middle of each edge is therefore probed too, and the margin added
  // below allows for what bulges between the probes.
  const double mid_e = (e.min_east + e.max_east) / 2, mid_n = (e.min_north + e.max_north) / 2;
  const PlanPoint probes[] = {{e.min_east, e.min_north}, {e.max_east, e.min_north}, {e.min_east, e.max_north},
                              {e.max_east, e.max_north}, {mid_e, e.min_north},      {mid_e, e.max_north},
                              {e.min_east, mid_n},       {e.max_east, mid_n}};
  double lon_min = INFINITY, lon_max = -INFINITY, lat_min = INFINITY, lat_max = -INFINITY;
  for (const PlanPoint& p : probes) {
    // The conversion takes north before east, the reverse of PlanPoint, so y is passed first. One
    // probe that cannot be converted fails the whole extent, as the range would otherwise be too
    // small.
    const auto ll = plane_to_latlon(zone, p.y, p.x);
    if (!ll || !std::isfinite(ll->lon) || !std::isfinite(ll->lat)) return Error{kNoLatLonText};
    lon_min = std::min(lon_min, ll->lon), lon_max = std::max(lon_max, ll->lon);
    lat_min = std::min(lat_min, ll->lat), lat_max = std::max(lat_max, ll->lat);
  }
  CellRange r{cell_index(lon_min - kCellMarginDegrees), cell_index(lon_max + kCellMarginDegrees),
              cell_index(lat_min - kCellMarginDegrees), cell_index(lat_max + kCellMarginDegrees)};
  // The order tests must stand beside the count: two reversed spans of -1 each would multiply to a
  // plausible count of 1.
  if (r.lon_last < r.lon_first || r.lat_last < r.lat_first || r.count() < 1 || r.count() > kMaxParcelCells)
    return Error{kTooManyCellsText};
  return r;
}

enum class CellOutcome { Missing, Read };

// Reads a cell file that is a plain file of at most 64 MiB; anything else counts as
// missing. Opening without following links keeps a link swapped in late from being read.
Result<CellOutcome> read_cell(const fs::path& path, std::string& bytes) {
  const std::string p = path_utf8(path);
  const zos::EntryInfo there = zos::query_path(p, false);
  // Only plain files: a FIFO or device under that name would block or never end.
  if (there.kind != zos::EntryKind::Regular || there.size > kMaxCellFileBytes) return CellOutcome::Missing;
  std::string error;
  std::optional<zos::File> file = zos::open_for_reading(p, error, false);
  if (!file) return Error{format_text(kCellReadText, error)};
  // Asking for one byte more than allowed lets a file that is exactly at the limit be told from
  // one that went over it.
  auto r = read_fd_bytes(file->fd(), kMaxCellFileBytes + 1, there.size);
  if (!r) return Error{format_text(kCellReadText, error_text(r))};
  if (r->size() > kMaxCellFileBytes) return CellOutcome::Missing;  // grew after the check
  bytes = std::move(*r);
  return CellOutcome::Read;
}

// Bounding box that starts inside out, so the first point sets all four sides and a box without
// points meets no extent.
struct Box {
  double min_e = INFINITY, min_n = INFINITY, max_e = -INFINITY, max_n = -INFINITY;
  void add(const PlanPoint& p) {
    min_e = std::min(min_e, p.x), max_e = std::max(max_e, p.x);
    min_n = std::min(min_n, p.y), max_n = std::max(max_n, p.y);
  }
  // Touching edges count as meeting. Only boxes are compared, so a parcel may be kept although its
  // outline passes just outside the extent.
  bool meets(const PlanExtent& e) const {
    return !(max_e < e.min_east || min_e > e.max_east || max_n < e.min_north || min_n > e.max_north);
  }
};

// Rings of a geometry "g": each element is a ring (array of positions) or a polygon
// (array of rings), told apart by the nesting of its first element.
std::vector<const JsonValue*> rings_of(const JsonValue& g) {
  // The pointers lead into g and hold only as long as the parsed document does.
  std::vector<const JsonValue*> rings;
  for (const JsonValue& part : g.items) {
    if (!part.is_array()) continue;
    // For a ring [[1,2],[3,4]] the first element of the first element is the number 1; for a
    // polygon [[[1,2],[3,4]]] it is the array [1,2]. An empty part passes as a ring and is dropped
    // later for having no points.
    const bool polygon = !part.items.empty() && part.items.front().is_array() &&
                         !part.items.front().items.empty() && part.items.front().items.front().is_array();
    if (polygon) {
      for (const JsonValue& ring : part.items)
        if (ring.is_array()) rings.push_back(&ring);
    } else {
      rings.push_back(&part);
    }
  }
  return rings;
}

// Turns positions of longitude and latitude into east and north, and widens the box that all rings
// of the parcel share. A position that is malformed or cannot be converted is skipped, which joins
// its two neighbours directly.
std::vector<PlanPoint> convert_ring(const JsonValue& ring, PlaneZone zone, Box& box) {
  std::vector<PlanPoint> out;
  for (const JsonValue& pos : ring.items) {
    if (!pos.is_array() || pos.items.size() < 2 || !pos.items[0].is_number() || !pos.items[1].is_number())
      continue;
    const double lon = pos.items[0].number, lat = pos.items[1].number;
    if (!std::isfinite(lon) || !std::isfinite(lat)) continue;
    const auto p = latlon_to_plane(zone, lon, lat);
    if (!p || !std::isfinite(p->x_north) || !std::isfinite(p->y_east)) continue;
    out.push_back({p->y_east, p->x_north});
    box.add(out.back());
  }
  return out;
}

std::string parcel_label(const JsonValue& parcel) {
  const JsonValue* props = parcel.member("p");
  if (!props || !props->is_object()) return {};
  std::string label;
  // Looping over the keys on the outside fixes the order of the label, whatever the order in the
  // file. The first string under a key is used, and an empty one adds no space: 甲市, an empty text
  // and 12 give "甲市 12".
  for (const char* key : {"市町村", "大字名", "地番"}) {
    for (const auto& [name, value] : props->members) {
      if (name != key || !value.is_string()) continue;
      if (!value.text.empty()) {
        if (!label.empty()) label += ' ';
        label += value.text;
      }
      break;
    }
  }
  return label;
}

std::optional<ParcelBoundary> parcel_of(const JsonValue& element, PlaneZone zone, const PlanExtent& extent) {
  if (!element.is_object()) return std::nullopt;
  const JsonValue* g = element.member("g");
  if (!g || !g->is_array()) return std::nullopt;
  ParcelBoundary parcel;
  Box box;
  for (const JsonValue* ring : rings_of(*g)) {
    std::vector<PlanPoint> pts = convert_ring(*ring, zone, box);
    // A single point draws no line. This test also guarantees that each kept ring has a first
    // point, which load_parcel_boundaries reads unchecked.
    if (pts.size() >= 2) parcel.rings.push_back(std::move(pts));
  }
  if (parcel.rings.empty() || !box.meets(extent)) return std::nullopt;
  parcel.label = parcel_label(element);
  return parcel;
}

}  // namespace

Result<std::vector<ParcelBoundary>> parse_parcel_cell(std::string_view json, PlaneZone zone,
                                                      const PlanExtent& extent) {
  auto doc = parse_json_document(json);
  if (!doc) return doc.err();
  if (!doc->is_array()) return Error{kNotArrayText};
  std::vector<ParcelBoundary> out;
  for (const JsonValue& element : doc->items)
    if (auto parcel = parcel_of(element, zone, extent)) out.push_back(std::move(*parcel));
  return out;
}

// A given setting is final: if it has no "cells" folder the search ends there and the local
// application folder is not tried. The result is the parent of "cells", since the loader adds that
// name itself.
std::optional<fs::path> find_borvane_data_dir(const std::optional<fs::path>& setting,
                                              const std::optional<fs::path>& local_app_data) {
  fs::path candidate;
  if (setting) {
    candidate = *setting;
  } else if (local_app_data) {
    candidate = *local_app_data / "Programs" / "Borvane" / "public";
  } else {
    return std::nullopt;
  }
  if (!is_real_directory(candidate / "cells")) return std::nullopt;
  return candidate;
}

Result<ParcelLoad> load_parcel_boundaries(const fs::path& data_dir, PlaneZone zone, const PlanExtent& extent,
                                          size_t max_parcels, const ProgressSink& progress) {
  const PlanExtent& e = extent;
  // NaN has to be refused here, because each comparison with it is false and it would pass the
  // order test that follows.
  for (double v : {e.min_east, e.min_north, e.max_east, e.max_north})
    if (!std::isfinite(v)) return Error{kBadExtentText};
  if (e.min_east > e.max_east || e.min_north > e.max_north) return Error{kBadExtentText};
  auto cells = cells_of_extent(zone, extent);
  if (!cells) return cells.err();

  ParcelLoad out;
  std::unordered_set<std::string> keys;
  const uint64_t total = static_cast<uint64_t>(cells->count());
  uint64_t visited = 0;
  std::string bytes;
  for (int64_t i = cells->lon_first; i <= cells->lon_last; ++i) {
    for (int64_t j = cells->lat_first; j <= cells->lat_last; ++j) {
      // Reports the cells finished so far, from 0 to total - 1, before each cell is read. A false
      // answer cancels the load and discards the parcels gathered up to then.
      if (!progress(visited++, total)) return Error{kCancelledText};
      const fs::path file = data_dir / "cells" / utf8_path(format_text("{}_{}.json", i, j));
      auto outcome = read_cell(file, bytes);
      if (!outcome) return outcome.err();
      if (*outcome == CellOutcome::Missing) {
        ++out.cells_missing;
        continue;
      }
      ++out.cells_read;
      auto parcels = parse_parcel_cell(bytes, zone, extent);
      if (!parcels) return parcels.err();
      for (ParcelBoundary& parcel : *parcels) {
        // Parcels on a cell border are stored in both cells.
        const PlanPoint& first = parcel.rings.front().front();
        // The key joins the label with the first point at two decimals, so unlabelled parcels are
        // told apart by position alone. It must be built before the parcel is moved into the
        // result, since first refers into it.
        if (!keys.insert(format_text("{}|{}|{}", parcel.label, fixed(first.x, 2), fixed(first.y, 2))).second)
          continue;
        // Tested after the repeats are dropped, so truncated means that one more distinct parcel
        // was found: with a limit of 2, two parcels load in full and the third sets the flag. The
        // cell counts then cover only the cells visited.
        if (out.parcels.size() >= max_parcels) {
          out.truncated = true;
          return out;
        }
        out.parcels.push_back(std::move(parcel));
      }
    }
  }
  return out;
}

}  // namespace zelphar
