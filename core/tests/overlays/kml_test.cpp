/*
 * Checks the flight-route reader from its smallest parts upward: one coordinate tuple, the text
 * between two tags, a whole document and finally a file. Point placemarks become waypoints and
 * LineString placemarks add to one shared path, with both counted against the same point limit.
 * Bad tuples and unrecognised elements are dropped without an error, so a parse fails only when
 * nothing usable remains or the limit is passed. Reading from disk adds a size limit, the repair
 * of invalid bytes and the system's errors for names that are no plain files.
 */
#include "zelphar/kml.h"

#include <gtest/gtest.h>

#include <fstream>

#include "support/special_files.h"
#include "support/temp_dir.h"
#include "zelphar/text_format.h"

namespace zelphar {
namespace {

namespace fs = std::filesystem;

// The extra elements come before the Point, inside the placemark. The id attribute shows that a
// Placemark tag may carry attributes.
std::string point_placemark(const std::string& coords, const std::string& extra = "") {
  return "<Placemark id=\"p\">" + extra + "<Point><coordinates>" + coords +
         "</coordinates></Point></Placemark>\n";
}

TEST(KmlCoordinates, TuplesAndTheirLimits) {
  // The order is longitude, latitude, altitude. An absent or unreadable altitude becomes 0 and
  // fields after the third are ignored, but an infinite altitude rejects the whole tuple.
  const struct {
    const char* text;
    std::optional<Vec3d> expected;
  } cases[] = {
      {" 139.5 , 35.25 ", Vec3d{139.5, 35.25, 0}},
      {"139.5,35.25,", Vec3d{139.5, 35.25, 0}},
      {"139.5,35.25,abc", Vec3d{139.5, 35.25, 0}},
      {"139.5,35.25,40,99", Vec3d{139.5, 35.25, 40}},
      {"\xE3\x80\x80"
       "1,2,3\n",
       Vec3d{1, 2, 3}},  // ideographic space trims like any blank
      {"-180,-90,-5", Vec3d{-180, -90, -5}},
      {"200,35", std::nullopt},
      {"139,95", std::nullopt},
      {"139.5", std::nullopt},
      {"x,35", std::nullopt},
      {"inf,35", std::nullopt},
      {"139,35,1e999", std::nullopt},  // an altitude too large for 64 bits is infinite
  };
  for (const auto& c : cases) {
    const auto got = parse_kml_coordinates(c.text);
    // Presence is compared first and the values only when both exist, so a mismatch is reported
    // without reading an empty optional.
    EXPECT_EQ(got.has_value(), c.expected.has_value()) << c.text;
    if (got && c.expected) {
      EXPECT_EQ(*got, *c.expected) << c.text;
    }
  }
}

TEST(KmlText, BetweenAndUnescape) {
  // The first pair of tags is taken and its blanks are kept. An end tag before the start tag does
  // not count.
  EXPECT_EQ(kml_between("a<b> x </b><b>y</b>", "<b>", "</b>"), " x ");
  EXPECT_FALSE(kml_between("</b><b>", "<b>", "</b>"));
  EXPECT_FALSE(kml_between("<b>", "<b>", "</b>"));
  // Entities are replaced in a single pass: the input &amp;amp;lt; loses one level and becomes
  // &amp;lt;, not a bare sign. Numeric references stay as written, and the outer blanks are
  // trimmed.
  EXPECT_EQ(unescape_xml("  &lt;A&gt; &quot;B&quot; &apos;C&apos; &amp;amp;lt; &#65; "),
            "<A> \"B\" 'C' &amp;lt; &#65;");
}

TEST(KmlParse, WaypointsPathAndMissionElements) {
  const std::string kml =
      "<kml><Document><mis:altitude> 60.5 </mis:altitude>\n"
      "<Placemark><altitudeMode>  </altitudeMode><name>start</name>"
      "<LineString><coordinates>139.1,35.1,10 bad 139.2,35.2\n\t139.3,35.3,30</coordinates></LineString>"
      "<LineString><coordinates>1,1</coordinates></LineString></Placemark>\n" +
      point_placemark("139.4,35.4,50",
                      "<altitudeMode> relativeToGround </altitudeMode><name> WP &amp;amp; 1 &lt;a&gt; </name>"
                      "<mis:heading>90.5</mis:heading><mis:speed>abc</mis:speed>"
                      "<mis:pointType>Turn&amp;Go</mis:pointType>"
                      "<LineString><coordinates>2,2</coordinates></LineString>") +
      point_placemark("200,35") +  // invalid: adds nothing
      "<Placemark><Point id=\"x\"><coordinates>1,1</coordinates></Point></Placemark>" +  // not recognised
      point_placemark("139.5,35.5",
                      "<altitudeMode>absolute</altitudeMode><mis:heading>inf</mis:heading>"
                      "<mis:speed> 7 </mis:speed>") +
      "<Placemark><LineString><coordinates>139.6,35.6,60</coordinates></LineString></Placemark>"
      "<Placemark><Point><coordinates>0,0</coordinates></Point>";  // unterminated: ignored
  auto r = parse_flight_route_kml(kml);
  ASSERT_TRUE(r.ok()) << error_text(r);
  EXPECT_EQ(r->altitude, 60.5);
  EXPECT_EQ(r->altitude_mode, "relativeToGround") << "the first non-empty mode, trimmed";
  // Of the five Point placemarks, one has a longitude out of range, one has an attribute on its
  // Point tag and one is unterminated, which leaves two.
  ASSERT_EQ(r->waypoints.size(), 2u);
  const Waypoint& w = r->waypoints[0];
  EXPECT_EQ(w.name, "WP &amp; 1 <a>");
  EXPECT_EQ(w.point_type, "Turn&Go");
  EXPECT_EQ(w.heading, 90.5);
  // Text that is no number, and infinity for the heading below, leave the value unset without
  // dropping the waypoint.
  EXPECT_FALSE(w.speed);
  EXPECT_EQ(w.x, 139.4);
  EXPECT_EQ(w.z, 50);
  EXPECT_FALSE(r->waypoints[1].heading);
  EXPECT_EQ(r->waypoints[1].speed, 7);
  EXPECT_EQ(r->waypoints[1].name, "");
  // The word "bad" between the tuples is dropped and its neighbours stay. The second tuple has no
  // altitude and gets 0.
  const std::vector<Vec3d> path = {{139.1, 35.1, 10}, {139.2, 35.2, 0}, {139.3, 35.3, 30}, {139.6, 35.6, 60}};
  EXPECT_EQ(r->path, path) << "only the first LineString of a placemark; Point placemarks add none";
}

TEST(KmlParse, ModesLimitsAndEmptyRoutes) {
  auto plain = parse_flight_route_kml(point_placemark("1,2"));
  ASSERT_TRUE(plain.ok());
  EXPECT_EQ(plain->altitude_mode, "clampToGround");
  EXPECT_FALSE(plain->altitude);

  // In the second case "1 2 3" is three tuples of one number each, because blanks separate tuples
  // and commas separate their parts.
  const struct {
    const char* name;
    std::string text;
  } empty[] = {
      {"no placemarks", "<kml></kml>"},
      {"only bad coordinates", point_placemark("500,1") + point_placemark("x") +
                                   "<Placemark><LineString><coordinates>1 2 3</coordinates></LineString>"
                                   "</Placemark>"}};
  for (const auto& c : empty)
    EXPECT_EQ(error_text(parse_flight_route_kml(c.text)), kKmlNothingText) << c.name;

  std::string coords;
  // One short of the limit, so a single waypoint fills it exactly and a second one exceeds it.
  for (size_t i = 0; i < kMaxKmlPoints - 1; ++i) coords += "1,1 ";
  const std::string line =
      "<Placemark><LineString><coordinates>" + coords + "</coordinates></LineString></Placemark>";
  auto at_limit = parse_flight_route_kml(line + point_placemark("1,1"));
  ASSERT_TRUE(at_limit.ok()) << error_text(at_limit);
  EXPECT_EQ(at_limit->path.size() + at_limit->waypoints.size(), kMaxKmlPoints);
  EXPECT_EQ(error_text(parse_flight_route_kml(line + point_placemark("1,1") + point_placemark("2,2"))),
            kKmlTooManyPointsText);
}

TEST(KmlRead, FileSizeLimitAndBadBytes) {
  const test::TempDir tmp("kml");
  const fs::path& dir = tmp.path();
  // Exactly the limit (zero bytes after a valid placemark, as a sparse file); one more
  // byte is refused.
  const std::string text = point_placemark("139,35", "<name>\xff</name>");
  auto sized = [&](const char* name, uint64_t size) {
    // The text is written first and the file then grown, so the placemark stays at the start with
    // zeros behind it.
    std::ofstream(dir / name, std::ios::binary) << text;
    fs::resize_file(dir / name, size);
    return read_flight_route_kml(dir / name);
  };
  auto at = sized("at.kml", kMaxKmlBytes);
  ASSERT_TRUE(at.ok()) << error_text(at);
  EXPECT_EQ(at->waypoints[0].name, "\xEF\xBF\xBD") << "invalid bytes become U+FFFD";
  EXPECT_EQ(error_text(sized("over.kml", kMaxKmlBytes + 1)), kKmlTooLargeText);
  // A name that is no plain file fails at once with the system's text: a FIFO without
  // a writer must not block the reader.
  const zos::Fifo fifo = test::make_fifo(dir, "fifo.kml");
  fs::create_directory(dir / "folder.kml");
  // Joining an absolute path to dir gives that path unchanged, so a full FIFO path and the bare
  // names can share one expression.
  for (const fs::path& name : {fs::path("none.kml"), test::path_of(fifo), fs::path("folder.kml")}) {
    auto r = read_flight_route_kml(dir / name);
    ASSERT_FALSE(r.ok()) << name;
    EXPECT_FALSE(error_text(r).empty()) << name;
    // These errors must come without the reader's own wording, so the word KML may not appear.
    EXPECT_EQ(error_text(r).find("KML"), std::string::npos) << name << ": " << error_text(r);
  }
}

}  // namespace
}  // namespace zelphar
