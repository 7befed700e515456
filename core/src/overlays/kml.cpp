/*
 * Reads a flight route from KML by searching for literal tags instead of building an XML tree. The
 * file reader bounds the size and hands the text to parse_flight_route_kml, which walks the
 * placemarks in file order: those with a point become waypoints, those with a line string extend
 * the path. Positions stay in degrees, longitude in x and latitude in y. Unreadable numbers and
 * tuples are passed over; parsing fails only when there are too many points or none at all.
 */
#include "zelphar/kml.h"

#include <charconv>
#include <cmath>

#include "zelphar/file_bytes.h"
#include "zelphar/utf8.h"

namespace zelphar {

namespace {

// Unicode white space (the White_Space property), as UTF-8 at s[i]; its length or 0.
size_t space_length(std::string_view s, size_t i) {
  const auto b = static_cast<unsigned char>(s[i]);
  if (b == ' ' || (b >= 0x09 && b <= 0x0D)) return 1;
  if (b < 0x80) return 0;
  const size_t len = utf8_sequence_length(s, i);
  if (len < 2) return 0;
  uint32_t cp = 0;
  if (len == 2) cp = ((b & 0x1Fu) << 6) | (static_cast<unsigned char>(s[i + 1]) & 0x3Fu);
  if (len == 3)
    cp = ((b & 0x0Fu) << 12) | ((static_cast<unsigned char>(s[i + 1]) & 0x3Fu) << 6) |
         (static_cast<unsigned char>(s[i + 2]) & 0x3Fu);
  // The ideographic space E3 80 80 decodes to 0x3000 and gives 3. A four-byte character leaves cp
  // at 0 and so is not a space, which is right because no white space lies that high.
  const bool space = cp == 0x85 || cp == 0xA0 || cp == 0x1680 || (cp >= 0x2000 && cp <= 0x200A) ||
                     cp == 0x2028 || cp == 0x2029 || cp == 0x202F || cp == 0x205F || cp == 0x3000;
  return space ? len : 0;
}

// Length of the white space that ends at s[end) (one character), or 0.
size_t space_length_before(std::string_view s, size_t end) {
  // The length must match exactly, so that a space further left is not taken for the last
  // character: in " a" the try with 2 bytes finds a space of length 1 and is refused.
  for (size_t len = 1; len <= 3 && len <= end; ++len)
    if (space_length(s, end - len) == len) return len;
  return 0;
}

// The result is a view into the caller's text, not a copy.
std::string_view trim(std::string_view s) {
  size_t n;
  while (!s.empty() && (n = space_length(s, 0)) > 0) s.remove_prefix(n);
  while (!s.empty() && (n = space_length_before(s, s.size())) > 0) s.remove_suffix(n);
  return s;
}

// A decimal number in the usual notation; infinity and NaN read but are not finite.
std::optional<double> read_number(std::string_view s) {
  s = trim(s);
  // from_chars takes no leading plus, so it is removed here. A second sign is refused, otherwise
  // "+-5" would read as -5.
  if (!s.empty() && s.front() == '+') {
    s.remove_prefix(1);
    if (!s.empty() && (s.front() == '-' || s.front() == '+')) return std::nullopt;
  }
  if (s.empty()) return std::nullopt;
  double v = 0;
  const auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
  // The whole text has to be used up, so "12m" is no number. This also catches text with no number
  // at all, where end stays at the start.
  if (end != s.data() + s.size()) return std::nullopt;
  if (ec == std::errc::result_out_of_range) {
    // from_chars reports too large and too small by the same error and leaves v alone, so a
    // negative exponent is taken to mean too small: "1e-999" gives 0 and "-1e999" gives minus
    // infinity.
    const bool tiny = s.find("e-") != std::string_view::npos || s.find("E-") != std::string_view::npos;
    return tiny ? 0.0 : (s.front() == '-' ? -INFINITY : INFINITY);
  }
  if (ec != std::errc()) return std::nullopt;
  return v;
}

std::optional<double> finite_number(std::string_view s) {
  auto v = read_number(s);
  if (!v || !std::isfinite(*v)) return std::nullopt;
  return v;
}

// Takes the first such element in the body. A missing tag, unreadable text and a value that is not
// finite all give the same empty result.
std::optional<double> element_number(std::string_view body, const std::string& element) {
  auto text = kml_between(body, "<" + element + ">", "</" + element + ">");
  if (!text) return std::nullopt;
  return finite_number(*text);
}

// Works in one pass and never searches the text it has inserted. from must not be empty, or the
// position would stop advancing.
void replace_all(std::string& s, std::string_view from, std::string_view to) {
  std::string out;
  size_t pos = 0;
  for (size_t hit; (hit = s.find(from, pos)) != std::string::npos; pos = hit + from.size()) {
    out.append(s, pos, hit - pos);
    out += to;
  }
  out.append(s, pos);
  s = std::move(out);
}

// Counts accepted points against the limit.
struct PointCounter {
  size_t count = 0;
  bool take() { return ++count <= kMaxKmlPoints; }
};

}  // namespace

// Returns the text between the first open and the first close after it, as a view into text. Tags
// must match to the letter, so one with attributes is not found. An empty element gives an empty
// view, which differs from no result.
std::optional<std::string_view> kml_between(std::string_view text, std::string_view open,
                                            std::string_view close) {
  const size_t start = text.find(open);
  if (start == std::string_view::npos) return std::nullopt;
  const size_t from = start + open.size();
  const size_t end = text.find(close, from);
  if (end == std::string_view::npos) return std::nullopt;
  return text.substr(from, end - from);
}

std::string unescape_xml(std::string_view text) {
  std::string s(trim(text));
  replace_all(s, "&lt;", "<");
  replace_all(s, "&gt;", ">");
  replace_all(s, "&quot;", "\"");
  replace_all(s, "&apos;", "'");
  // The ampersand comes last so that nothing is unescaped twice: "&amp;lt;" has to end as "&lt;",
  // not as "<".
  replace_all(s, "&amp;", "&");
  return s;
}

std::optional<Vec3d> parse_kml_coordinates(std::string_view tuple) {
  tuple = trim(tuple);
  std::string_view fields[3];
  size_t n = 0;
  // Stops after three fields and ignores the rest. "139.5,35.2" leaves n at 2, which is enough, as
  // the height is optional.
  for (size_t pos = 0; n < 3;) {
    const size_t comma = tuple.find(',', pos);
    fields[n++] = tuple.substr(pos, comma == std::string_view::npos ? std::string_view::npos : comma - pos);
    if (comma == std::string_view::npos) break;
    pos = comma + 1;
  }
  if (n < 2) return std::nullopt;
  const auto lon = read_number(fields[0]);
  const auto lat = read_number(fields[1]);
  if (!lon || !lat) return std::nullopt;
  // A missing or unreadable height counts as 0, but one that reads as infinite or NaN rejects the
  // whole tuple below.
  const double alt = n == 3 ? read_number(fields[2]).value_or(0.0) : 0.0;
  if (!std::isfinite(*lon) || !std::isfinite(*lat) || !std::isfinite(alt)) return std::nullopt;
  if (std::fabs(*lat) > 90 || std::fabs(*lon) > 180) return std::nullopt;
  return Vec3d{*lon, *lat, alt};
}

Result<KmlRoute> parse_flight_route_kml(std::string_view text) {
  KmlRoute route;
  bool mode_recorded = false;
  PointCounter counter;
  constexpr std::string_view kOpen = "<Placemark", kClose = "</Placemark>";
  for (size_t pos = 0;;) {
    const size_t start = text.find(kOpen, pos);
    if (start == std::string_view::npos) break;
    const size_t end = text.find(kClose, start);
    if (end == std::string_view::npos) break;  // an unterminated last placemark is ignored
    const std::string_view body = text.substr(start, end - start);
    pos = end + kClose.size();

    // The first altitude mode that is not blank holds for the whole route, even if its placemark
    // yields no point; later ones are ignored.
    if (!mode_recorded) {
      if (auto mode = kml_between(body, "<altitudeMode>", "</altitudeMode>"); mode && !trim(*mode).empty()) {
        route.altitude_mode = std::string(trim(*mode));
        mode_recorded = true;
      }
    }
    // A point takes precedence: whether or not its coordinates can be used, a line string in the
    // same placemark is not looked at.
    if (auto point = kml_between(body, "<Point>", "</Point>")) {
      auto coords = kml_between(*point, "<coordinates>", "</coordinates>");
      if (!coords) continue;
      auto tuple = parse_kml_coordinates(*coords);
      if (!tuple) continue;
      if (!counter.take()) return Error{kKmlTooManyPointsText};
      Waypoint w;
      if (auto name = kml_between(body, "<name>", "</name>")) w.name = unescape_xml(*name);
      w.heading = element_number(body, "mis:heading");
      w.speed = element_number(body, "mis:speed");
      if (auto type = kml_between(body, "<mis:pointType>", "</mis:pointType>"))
        w.point_type = unescape_xml(*type);
      w.x = tuple->x;
      w.y = tuple->y;
      w.z = tuple->z;
      route.waypoints.push_back(std::move(w));
      continue;
    }
    auto line = kml_between(body, "<LineString>", "</LineString>");
    if (!line) continue;
    auto coords = kml_between(*line, "<coordinates>", "</coordinates>");
    if (!coords) continue;
    const std::string_view c = *coords;
    // White space separates tuples, so none may stand inside one: "139.5, 35.2" splits into two
    // pieces that are both refused.
    for (size_t i = 0; i < c.size();) {
      if (size_t n = space_length(c, i)) {
        i += n;
        continue;
      }
      size_t j = i;
      while (j < c.size() && space_length(c, j) == 0) ++j;
      if (auto tuple = parse_kml_coordinates(c.substr(i, j - i))) {
        if (!counter.take()) return Error{kKmlTooManyPointsText};
        route.path.push_back(*tuple);
      }
      i = j;
    }
  }
  if (route.waypoints.empty() && route.path.empty()) return Error{kKmlNothingText};
  // Searched in the whole text, not just in placemarks, and the first one counts.
  if (auto alt = kml_between(text, "<mis:altitude>", "</mis:altitude>")) route.altitude = finite_number(*alt);
  return route;
}

Result<KmlRoute> read_flight_route_kml(const std::filesystem::path& path) {
  // The extra byte reveals a file over the limit without reading all of it.
  auto bytes = read_file_bytes(path, kMaxKmlBytes + 1);
  if (!bytes) return bytes.err();
  if (bytes->size() > kMaxKmlBytes) return Error{kKmlTooLargeText};
  return parse_flight_route_kml(utf8_lossy(*bytes));
}

}  // namespace zelphar
