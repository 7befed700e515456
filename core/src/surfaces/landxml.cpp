/*
 * Turns a TIN into LandXML text and reads such text back by plain string search, without an XML
 * parser. Points in the file are northing, easting, height in world coordinates, while a Tin holds
 * floats relative to origin; north_is_x says which local axis is north, and both directions must
 * apply it alike. Reading goes Surface by Surface: the points are read first and fill the id
 * table, then the faces look their corners up in it. Broken points and faces are passed over, but
 * too many vertices, or no surface with a triangle, fails the whole read.
 */
#include "zelphar/landxml.h"

#include <charconv>
#include <cmath>
#include <unordered_map>
#include <utility>

#include "zelphar/text_format.h"

namespace zelphar {

namespace {

// Applied to the numbers as they stand in the file, before the origin is subtracted.
constexpr double kMaxCoordinate = 1e9;
// Compared with the cross product of two sides, which is twice the plan area of the face.
constexpr double kMinFaceCross = 1e-9;
constexpr const char* kNoSurfaceText = "LandXMLに、読める三角網（Surface の Pnts と Faces）がありません";

// ---- writing ----

// Fixed three decimals with room for any finite double.
void append_fixed3(std::string& out, double v) {
  // The largest finite double has 309 digits before the point; with sign, point and three decimals
  // that makes 314 characters.
  char buf[400];
  const auto [end, ec] = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::fixed, 3);
  if (ec == std::errc()) out.append(buf, end);
}

// Length of the valid UTF-8 sequence at s[i] whose code point XML 1.0 allows in an
// attribute we write, or 0 (byte dropped).
size_t xml_char_length(std::string_view s, size_t i) {
  const auto b = [&](size_t k) { return static_cast<unsigned char>(s[k]); };
  const unsigned char c = b(i);
  if (c < 0x80) return c >= 0x20 ? 1 : 0;  // control characters are not allowed or get normalised
  size_t len = 0;
  uint32_t cp = 0;
  if ((c & 0xE0) == 0xC0) {
    len = 2;
    cp = c & 0x1F;
  } else if ((c & 0xF0) == 0xE0) {
    len = 3;
    cp = c & 0x0F;
  } else if ((c & 0xF8) == 0xF0) {
    len = 4;
    cp = c & 0x07;
  } else {
    return 0;
  }
  // Checked before the loop below, so a sequence cut off by the end of the string is never read
  // past it.
  if (i + len > s.size()) return 0;
  for (size_t k = 1; k < len; ++k) {
    if ((b(i + k) & 0xC0) != 0x80) return 0;
    cp = (cp << 6) | (b(i + k) & 0x3F);
  }
  // Smallest code point that needs each length, indexed by len. The bytes C0 AF decode to 0x2F,
  // which is under 0x80, so they are refused.
  const uint32_t min_for_len[] = {0, 0, 0x80, 0x800, 0x10000};
  if (cp < min_for_len[len] || cp > 0x10FFFF) return 0;                          // overlong or beyond Unicode
  if ((cp >= 0xD800 && cp <= 0xDFFF) || cp == 0xFFFE || cp == 0xFFFF) return 0;  // not XML characters
  if (cp >= 0x80 && cp <= 0x9F) return 0;  // C1 controls: allowed but discouraged; a name never needs them
  return len;
}

// The name with quotes, ampersands, apostrophes and angle brackets dropped, and anything
// that would make the file ill-formed XML (control bytes, broken UTF-8) dropped as well.
std::string attribute_safe(std::string_view name) {
  std::string out;
  for (size_t i = 0; i < name.size();) {
    const char c = name[i];
    if (c == '"' || c == '&' || c == '\'' || c == '<' || c == '>') {
      ++i;
      continue;
    }
    const size_t len = xml_char_length(name, i);
    if (len == 0) {
      // Only one byte is skipped. Continuation bytes left behind match no lead pattern and are
      // dropped in turn, while a valid character right after a broken lead byte is kept.
      ++i;
      continue;
    }
    out.append(name.substr(i, len));
    i += len;
  }
  return out;
}

// ---- reading ----

bool name_terminator(char c) {
  // Requiring one of these after the name keeps a search for "P" from stopping at "<Pnts", or one
  // for "Surface" at "<Surfaces".
  return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '/' || c == '>';
}

// Length of the Unicode white space at s[i] (UTF-8), or 0.
size_t white_space_length(std::string_view s, size_t i) {
  const unsigned char c = static_cast<unsigned char>(s[i]);
  if (c == ' ' || (c >= 0x09 && c <= 0x0D)) return 1;
  // Near the end substr returns a shorter piece, which then compares unequal, so no bounds check
  // is needed.
  const auto starts = [&](std::string_view seq) { return s.substr(i, seq.size()) == seq; };
  if (starts("\xC2\x85") || starts("\xC2\xA0")) return 2;
  static constexpr std::string_view kThreeByte[] = {
      "\xE1\x9A\x80", "\xE2\x80\x80", "\xE2\x80\x81", "\xE2\x80\x82", "\xE2\x80\x83", "\xE2\x80\x84",
      "\xE2\x80\x85", "\xE2\x80\x86", "\xE2\x80\x87", "\xE2\x80\x88", "\xE2\x80\x89", "\xE2\x80\x8A",
      "\xE2\x80\xA8", "\xE2\x80\xA9", "\xE2\x80\xAF", "\xE2\x81\x9F", "\xE3\x80\x80"};
  for (std::string_view seq : kThreeByte)
    if (starts(seq)) return 3;
  return 0;
}

// Passes each run of bytes between white space to f until f returns false. The tokens are views
// into s, so they are valid only as long as its text; read_faces relies on this to look ids up
// without copying.
template <class F>
void for_each_token(std::string_view s, F&& f) {
  size_t i = 0;
  while (i < s.size()) {
    size_t w = white_space_length(s, i);
    if (w > 0) {
      i += w;
      continue;
    }
    const size_t start = i;
    while (i < s.size() && white_space_length(s, i) == 0) ++i;
    if (!f(s.substr(start, i - start))) return;
  }
}

// The whole token must be a number: "12.5" parses, "12.5m" gives none. from_chars takes no leading
// plus, hence the strip. It does accept "inf" and "nan", so callers must test for finite values
// themselves.
std::optional<double> parse_number(std::string_view t) {
  if (!t.empty() && t.front() == '+') t.remove_prefix(1);
  double v = 0;
  const auto [end, ec] = std::from_chars(t.data(), t.data() + t.size(), v);
  if (ec != std::errc() || end != t.data() + t.size() || t.empty()) return std::nullopt;
  return v;
}

// The predefined entities, decoded in one pass so that "&amp;lt;" stays "&lt;".
std::string decode_name(std::string_view raw) {
  static constexpr std::pair<std::string_view, char> kEntities[] = {
      {"&lt;", '<'}, {"&gt;", '>'}, {"&quot;", '"'}, {"&apos;", '\''}, {"&amp;", '&'}};
  std::string s;
  s.reserve(raw.size());
  size_t i = 0;
  while (i < raw.size()) {
    // An ampersand that starts none of the listed entities is copied as it is, one byte at a time,
    // so "&#65;" comes out unchanged.
    size_t length = 1;
    char c = raw[i];
    if (c == '&') {
      for (const auto& [name, decoded] : kEntities) {
        if (raw.substr(i, name.size()) == name) {
          length = name.size();
          c = decoded;
          break;
        }
      }
    }
    s += c;
    i += length;
  }
  return s;
}

// Holds the state for one Surface element. read_points must run before read_faces, which needs
// both the vertices and the ids.
struct SurfaceReader {
  const Vec3d& origin;
  bool north_is_x;
  uint64_t limit;
  LandXmlSurface surface;
  // The keys are views into the text being read, which must outlive the reader.
  std::unordered_map<std::string_view, uint32_t> ids;

  Status read_points(std::string_view body) {
    size_t pos = 0;
    while (auto tag = landxml_next_tag(body, pos, "P")) {
      const size_t close = body.find("</P>", tag->end);
      // Without an end tag the extent of the point is unknown, so reading stops here and keeps the
      // points found so far.
      if (close == std::string_view::npos) break;
      pos = close + 4;
      double n[3];
      int got = 0;
      // Tokens that are not numbers are skipped without being counted. Stopping at the third
      // number also keeps n from being overrun.
      for_each_token(body.substr(tag->end, close - tag->end), [&](std::string_view t) {
        if (auto v = parse_number(t)) n[got++] = *v;
        return got < 3;
      });
      if (got < 3) continue;
      bool usable = true;
      for (double v : n) usable = usable && std::isfinite(v) && std::abs(v) <= kMaxCoordinate;
      if (!usable) continue;
      // The limit holds for each surface separately, as every Surface gets its own reader. The
      // test comes before the duplicate check, so a repeated id met at the limit is also an error.
      if (surface.tin.vertices.size() >= limit)
        return Error{format_text("頂点が多すぎます（{}個まで）", limit)};
      const std::string_view id = landxml_attr(tag->attributes, "id").value_or(std::string_view{});
      // Stores the index the vertex is about to get, so this must come before the push_back. For a
      // repeated id the first point stays and the later one is dropped.
      if (!ids.emplace(id, static_cast<uint32_t>(surface.tin.vertices.size())).second) continue;
      // The origin is subtracted in double, before narrowing to float, to keep the decimals of
      // large coordinates. With north_is_x and origin (1000, 2000, 0), the point "1010 2005 3" has
      // north 10 and east 5 and becomes (10, 5, 3).
      const double east = n[1] - (north_is_x ? origin.y : origin.x);
      const double north = n[0] - (north_is_x ? origin.x : origin.y);
      const double x = north_is_x ? north : east, y = north_is_x ? east : north;
      surface.tin.vertices.push_back(
          {static_cast<float>(x), static_cast<float>(y), static_cast<float>(n[2] - origin.z)});
    }
    return {};
  }

  void read_faces(std::string_view body) {
    size_t pos = 0;
    const auto& v = surface.tin.vertices;
    while (auto tag = landxml_next_tag(body, pos, "F")) {
      const size_t close = body.find("</F>", tag->end);
      if (close == std::string_view::npos) break;
      pos = close + 4;
      // A missing attribute compares unequal, so only faces that carry i="1" are left out here.
      if (landxml_attr(tag->attributes, "i") == std::string_view("1")) {
        ++surface.faces_not_read;
        continue;
      }
      uint32_t idx[4];
      int tokens = 0;
      bool known = true;
      // Scanning goes on to a fourth token just to tell a triangle from a longer list; idx has
      // four slots so that this token can be stored too.
      for_each_token(body.substr(tag->end, close - tag->end), [&](std::string_view t) {
        auto it = ids.find(t);
        if (it == ids.end()) {
          known = false;
        } else {
          idx[tokens] = it->second;
        }
        ++tokens;
        return tokens < 4;
      });
      if (tokens != 3 || !known) {
        ++surface.faces_not_read;
        continue;
      }
      const Vec3f &a = v[idx[0]], &b = v[idx[1]], &c = v[idx[2]];
      const float bx = b.x - a.x, by = b.y - a.y, cx = c.x - a.x, cy = c.y - a.y;
      const double cross = static_cast<double>(bx) * cy - static_cast<double>(by) * cx;
      // A face with no plan area has no turning sense to bring into line below.
      if (std::abs(cross) <= kMinFaceCross) {
        ++surface.faces_not_read;
        continue;
      }
      auto& t = surface.tin.triangles;
      // A positive cross product means counter-clockwise in x and y; swapping the last two corners
      // makes every stored triangle clockwise. Corners (0,0), (1,0), (0,1) give 1 and are stored
      // as first, third, second.
      if (cross > 0) {
        t.insert(t.end(), {idx[0], idx[2], idx[1]});
      } else {
        t.insert(t.end(), {idx[0], idx[1], idx[2]});
      }
    }
  }
};

}  // namespace

std::string write_landxml(const Tin& tin, const Vec3d& origin, std::string_view name, bool north_is_x) {
  std::string out;
  // A size estimate that only spares reallocations; the string still grows if it falls short.
  out.reserve(1024 + 48 * tin.vertices.size() + 12 * tin.triangles.size());
  out +=
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
      "<LandXML xmlns=\"http://www.landxml.org/schema/LandXML-1.2\" version=\"1.2\" language=\"Japanese\" "
      "readOnly=\"false\">\n"
      "  <Units>\n"
      "    <Metric areaUnit=\"squareMeter\" linearUnit=\"meter\" volumeUnit=\"cubicMeter\" "
      "temperatureUnit=\"celsius\" pressureUnit=\"milliBars\" angularUnit=\"decimal degrees\" "
      "directionUnit=\"decimal degrees\"/>\n"
      "  </Units>\n"
      "  <Surfaces>\n"
      "    <Surface name=\"";
  out += attribute_safe(name);
  out +=
      "\">\n"
      "      <Definition surfType=\"TIN\">\n"
      "        <Pnts>\n";
  for (size_t i = 0; i < tin.vertices.size(); ++i) {
    const Vec3f& p = tin.vertices[i];
    const double wx = static_cast<double>(p.x) + origin.x, wy = static_cast<double>(p.y) + origin.y;
    out += "          <P id=\"";
    // Ids count from 1, and the faces below add the same 1 to their indices.
    out += format_text("{}", i + 1);
    out += "\">";
    append_fixed3(out, north_is_x ? wx : wy);
    out += ' ';
    append_fixed3(out, north_is_x ? wy : wx);
    out += ' ';
    append_fixed3(out, static_cast<double>(p.z) + origin.z);
    out += "</P>\n";
  }
  out +=
      "        </Pnts>\n"
      "        <Faces>\n";
  // Written as k + 2 < size so that an empty list does not underflow and an incomplete last triple
  // is left out.
  for (size_t k = 0; k + 2 < tin.triangles.size(); k += 3) {
    // Adding 1ull widens to 64 bits, so the largest 32-bit index does not wrap to 0.
    const uint64_t a = tin.triangles[k] + 1ull, b = tin.triangles[k + 1] + 1ull,
                   c = tin.triangles[k + 2] + 1ull;
    // Exchanging the axes mirrors the plan; swapping two corners keeps the turning sense.
    out += north_is_x ? format_text("          <F>{} {} {}</F>\n", a, c, b)
                      : format_text("          <F>{} {} {}</F>\n", a, b, c);
  }
  out +=
      "        </Faces>\n"
      "      </Definition>\n"
      "    </Surface>\n"
      "  </Surfaces>\n"
      "</LandXML>\n";
  return out;
}

// Matches start tags only, since in an end tag a slash follows the bracket. For <P id="7"> the
// attributes are the text from the space up to the closing bracket, and the last offset lies just
// past that bracket, where the body begins.
std::optional<LandXmlTag> landxml_next_tag(std::string_view text, size_t from, std::string_view name) {
  size_t pos = from;
  while (true) {
    const size_t lt = text.find('<', pos);
    if (lt == std::string_view::npos) return std::nullopt;
    const size_t after = lt + 1 + name.size();
    if (text.substr(lt + 1, name.size()) == name && after < text.size() && name_terminator(text[after])) {
      const size_t gt = text.find('>', lt);
      if (gt == std::string_view::npos) return std::nullopt;
      return LandXmlTag{text.substr(after, gt - after), lt, gt + 1};
    }
    pos = lt + 1;
  }
}

// The value is returned raw, with entities still encoded. An attribute that is present but empty
// gives an empty view, not none.
std::optional<std::string_view> landxml_attr(std::string_view attributes, std::string_view name) {
  std::string pattern(name);
  pattern += "=\"";
  const size_t at = attributes.find(pattern);
  if (at == std::string_view::npos) return std::nullopt;
  const size_t start = at + pattern.size();
  const size_t end = attributes.find('"', start);
  if (end == std::string_view::npos) return std::nullopt;
  return attributes.substr(start, end - start);
}

Result<std::vector<LandXmlSurface>> read_landxml(std::string_view text, const Vec3d& origin, bool north_is_x,
                                                 uint64_t vertex_limit) {
  std::vector<LandXmlSurface> out;
  size_t pos = 0;
  while (auto tag = landxml_next_tag(text, pos, "Surface")) {
    size_t body_end = text.find("</Surface>", tag->end);
    // A Surface without an end tag takes the rest of the text as its body.
    if (body_end == std::string_view::npos) body_end = text.size();
    const std::string_view body = text.substr(tag->end, body_end - tag->end);
    pos = body_end;
    SurfaceReader reader{origin, north_is_x, vertex_limit, {}, {}};
    reader.surface.name = decode_name(landxml_attr(tag->attributes, "name").value_or(std::string_view{}));
    if (auto s = reader.read_points(body); !s) return s.err();
    reader.read_faces(body);
    // A surface left without triangles is dropped, together with its count of unread faces.
    if (!reader.surface.tin.triangles.empty()) out.push_back(std::move(reader.surface));
  }
  if (out.empty()) return Error{kNoSurfaceText};
  return out;
}

}  // namespace zelphar
