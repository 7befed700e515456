#include "zelphar/drawing_io.h"

#include <cmath>
#include <map>
#include <unordered_map>
#include <unordered_set>

#include "dxf/dxf.h"
#include "io/input_file.h"
#include "os/files.h"
#include "zelphar/file_bytes.h"
#include "zelphar/safe_publish.h"
#include "zelphar/text_format.h"
#include "zelphar/utf8.h"

namespace zelphar {

namespace {

constexpr const char* kReadFailedText = "図面を読み込めませんでした: {}";
constexpr const char* kSaveFailedText = "図面を保存できませんでした: {}";
constexpr std::string_view kCadForbidden = "<>/\\\":;?*|=`,";

bool finite_and_bounded(const dxf::Point& p) {
  for (double v : {p.x, p.y, p.z})
    if (!std::isfinite(v) || std::fabs(v) >= kMaxDrawingCoordinate) return false;
  return true;
}

// The layer table's colour: a true colour, else an index colour; white counts as none,
// since it only means "the screen's foreground" in CAD programs.
std::string upper_ascii(std::string_view s) {
  std::string out(s);
  for (char& c : out) c = static_cast<char>(c >= 'a' && c <= 'z' ? c - 32 : c);
  return out;
}

// The layer table by name, letter case ignored; the first entry of a name wins, as in
// find_layer. Built once: a drawing of many layers would otherwise be searched once per
// used layer through the whole table.
std::unordered_map<std::string, const dxf::Layer*> index_layers(const dxf::Document& doc) {
  std::unordered_map<std::string, const dxf::Layer*> index;
  index.reserve(doc.layers.size());
  for (const dxf::Layer& l : doc.layers) index.emplace(upper_ascii(l.name), &l);
  return index;
}

std::optional<Rgb> layer_colour(const std::unordered_map<std::string, const dxf::Layer*>& index,
                                const std::string& name) {
  const auto it = index.find(upper_ascii(name));
  if (it == index.end()) return std::nullopt;
  const dxf::Layer* layer = it->second;
  std::optional<uint32_t> rgb = layer->true_colour;
  // A negative index is the same colour on a layer that is switched off. The range check
  // comes first: the file may hold any integer, and the most negative has no opposite.
  const int aci = layer->colour_index;
  if (!rgb && aci > -256 && aci < 256) rgb = dxf::aci_rgb(std::abs(aci));
  if (!rgb || *rgb == 0xFFFFFF) return std::nullopt;
  return Rgb{static_cast<uint8_t>(*rgb >> 16), static_cast<uint8_t>(*rgb >> 8), static_cast<uint8_t>(*rgb)};
}

// The points a model-space entity contributes, or none when it is not a 3-D line.
bool take_entity_points(const dxf::Entity& e, std::vector<dxf::Point>& points, bool& closed) {
  closed = false;
  switch (e.kind) {
    case dxf::EntityKind::Line:
      points = e.points;
      return true;
    case dxf::EntityKind::Polyline:
      if ((e.flags & dxf::kPolyline3d) == 0 || (e.flags & (dxf::kPolygonMesh | dxf::kPolyfaceMesh)) != 0)
        return false;
      points = e.points;
      closed = (e.flags & dxf::kPolylineClosed) != 0;
      return true;
    default:
      return false;
  }
}

Result<Drawing> convert(const dxf::Document& doc) {
  Drawing out;
  std::map<std::string, std::vector<Polyline3d>> by_layer;  // std::string orders bytes as unsigned
  size_t total_points = 0;
  std::vector<dxf::Point> points;
  for (const dxf::Entity& e : doc.entities) {
    bool closed = false;
    if (!take_entity_points(e, points, closed)) {
      ++out.skipped_entity_count;
      continue;
    }
    Polyline3d line;
    line.reserve(points.size() + 1);
    for (const dxf::Point& p : points)
      if (finite_and_bounded(p)) line.push_back({p.x, p.y, p.z});
    if (line.size() < 2) {
      ++out.skipped_entity_count;
      continue;
    }
    bool all_flat = true;
    for (const Vec3d& p : line) all_flat = all_flat && p.z == 0;
    if (all_flat) {
      ++out.flat_line_count;
      continue;
    }
    if (closed) line.push_back(line.front());
    total_points += line.size();
    if (total_points > kMaxDrawingReadPoints)
      return Error{format_text(kDrawingTooManyPointsText, in_man(kMaxDrawingReadPoints))};
    by_layer[e.layer].push_back(std::move(line));
  }
  const auto index = index_layers(doc);
  for (auto& [name, lines] : by_layer)
    out.layers.push_back({name, std::move(lines), layer_colour(index, name)});
  return out;
}

}  // namespace

bool is_dwg_path(const std::filesystem::path& path) {
  return lower_extension(path) == "dwg";
}

Result<Drawing> load_drawing(const std::filesystem::path& path) {
  // A missing file gets the system's text alone; anything else that is there is read (or
  // refused) below.
  const zos::EntryInfo there = zos::query_path(path_utf8(path), true);
  if (there.kind == zos::EntryKind::Missing) return Error{kInputMissingText};
  if (there.size > kMaxDrawingFileBytes)
    return Error{format_text(kDrawingTooLargeText, kMaxDrawingFileBytes >> 20)};
  if (is_dwg_path(path)) return Error{format_text(kReadFailedText, kDwgReadUnsupportedText)};
  auto bytes = read_file_bytes(path, kMaxDrawingFileBytes + 1);
  if (!bytes) return Error{format_text(kReadFailedText, error_text(bytes))};
  return read_drawing_bytes(*bytes);
}

Result<Drawing> read_drawing_bytes(std::string_view bytes) {
  // Also catches a file that grew after the size check.
  if (bytes.size() > kMaxDrawingFileBytes)
    return Error{format_text(kDrawingTooLargeText, kMaxDrawingFileBytes >> 20)};
  const dxf::ReadResult read = dxf::read_dxf(bytes);
  if (!read.ok) return Error{format_text(kReadFailedText, read.error)};
  return convert(read.document);
}

std::string clean_cad_name(std::string_view name) {
  std::string out;
  out.reserve(name.size());
  for (size_t i = 0; i < name.size();) {
    const auto b = static_cast<unsigned char>(name[i]);
    if (b < 0x80) {
      const bool bad =
          b < 0x20 || b == 0x7F || kCadForbidden.find(static_cast<char>(b)) != std::string_view::npos;
      out += bad ? '_' : static_cast<char>(b);
      ++i;
      continue;
    }
    size_t len = b >= 0xF0 ? 4 : b >= 0xE0 ? 3 : b >= 0xC0 ? 2 : 1;
    bool valid = len > 1 && i + len <= name.size();
    for (size_t k = 1; valid && k < len; ++k)
      valid = (static_cast<unsigned char>(name[i + k]) & 0xC0) == 0x80;
    if (!valid) {
      out += '_';  // a stray byte is no character a CAD program could keep
      ++i;
      continue;
    }
    // U+0080..U+009F, the C1 controls, are C2 80..C2 9F.
    const bool c1 = len == 2 && b == 0xC2 && static_cast<unsigned char>(name[i + 1]) <= 0x9F;
    if (c1) {
      out += '_';
    } else {
      out.append(name.substr(i, len));
    }
    i += len;
  }
  return out;
}

namespace {

// Fills a writer with the layers under unique cleaned names.
Status build_document(const std::vector<LayerToSave>& layers, dxf::Writer& w) {
  std::unordered_set<std::string> taken;
  // Per cleaned name the first number not yet tried: every one below it is taken, so
  // many layers of one name do not each count up from 2 again.
  std::unordered_map<std::string, int> next_number;
  for (const LayerToSave& layer : layers) {
    std::string name = clean_cad_name(layer.name);
    if (name.empty()) name.push_back('0');  // CAD programs have no unnamed layer
    std::string chosen = name;
    if (taken.count(chosen)) {
      int& n = next_number.try_emplace(name, 2).first->second;
      do chosen = format_text("{}（{}）", name, n++);
      while (taken.count(chosen));
    }
    taken.insert(chosen);
    const uint32_t rgb = (uint32_t{layer.colour.r} << 16) | (uint32_t{layer.colour.g} << 8) | layer.colour.b;
    if (auto refused = w.add_layer(chosen, rgb)) return Error{*refused};
    std::vector<dxf::Point> points;
    for (const Polyline3d& line : layer.polylines) {
      if (line.size() < 2) continue;
      points.clear();
      for (const Vec3d& p : line) points.push_back({p.x, p.y, p.z});
      if (auto refused = w.add_3d_polyline(chosen, points)) return Error{*refused};
    }
  }
  return {};
}

}  // namespace

Status save_drawing(const std::filesystem::path& path, const std::vector<LayerToSave>& layers) {
  if (is_dwg_path(path)) return Error{format_text(kSaveFailedText, kDwgWriteUnsupportedText)};
  dxf::Writer writer;
  if (Status s = build_document(layers, writer); !s) return s;
  const std::string text = writer.to_ascii();

  const NewFileOptions options{.temp_extension = "dxf",
                               .exists_text = format_text(kSaveFailedText, kDrawingExistsText),
                               .create_format = kSaveFailedText,
                               .finish_format = kSaveFailedText,
                               .publish_format = kSaveFailedText};
  return write_new_file(path, options, text);
}

}  // namespace zelphar
