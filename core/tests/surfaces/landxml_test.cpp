/*
 * Checks the LandXML writer against exact text, the reader against both the writer's output and
 * hand-made fragments, and the tag scanner on its own. Coordinates in the file are local ones plus
 * the origin, with northing first; the axis flag decides whether local y or local x is the
 * northing. Both directions must be given the same origin and flag, or the mesh does not come back
 * as it was. Faces are expected clockwise in local coordinates, and the reader turns those that
 * are not.
 */
#include "zelphar/landxml.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "support/temp_dir.h"

namespace zelphar {
namespace {

// Three different offsets, so an exchanged axis or a forgotten offset shows in the numbers.
const Vec3d kOrigin{100, 200, 10};

// Both triangles run clockwise in local x and y. The reader stores faces in that sense, so the
// round trip can compare the indices directly. The last list holds source links, which do not come
// back from the file.
Tin two_faces() {
  return Tin{{{1.5f, 2.25f, 3.0f}, {11.5f, 2.25f, 4.0f}, {1.5f, 12.25f, 5.0f}, {11.5f, 12.25f, 6.5f}},
             {0, 2, 1, 1, 2, 3},
             {7, 8, 9, 10}};
}

// A LandXML text with one surface of the given point and face lines.
std::string surface_text(const std::string& pnts, const std::string& faces,
                         const std::string& attrs = " name=\"s\"") {
  return "<LandXML><Surfaces><Surface" + attrs + "><Definition><Pnts>" + pnts + "</Pnts><Faces>" + faces +
         "</Faces></Definition></Surface></Surfaces></LandXML>";
}

// With local y as northing, a is at local (0, 0), b at (10, 0) and c at (0, 10), so the order a b
// c runs anticlockwise.
const std::string kThreePoints = "<P id=\"a\">0 0 0</P><P id=\"b\">0 10 0</P><P id=\"c\">10 0 0</P>";

TEST(LandXmlWrite, LinesNumbersAndAxisOrder) {
  const Tin t = two_faces();
  const std::string math = write_landxml(t, kOrigin, "面", false);
  EXPECT_EQ(math.rfind("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<LandXML "
                       "xmlns=\"http://www.landxml.org/schema/LandXML-1.2\" version=\"1.2\"",
                       0),
            0u);
  EXPECT_NE(math.find("\n    <Surface name=\"面\">\n      <Definition surfType=\"TIN\">\n        <Pnts>\n"),
            std::string::npos);
  // The first vertex (1.5, 2.25, 3) plus the origin (100, 200, 10): northing 202.25, then easting
  // 101.5, then height 13.
  EXPECT_NE(math.find("\n          <P id=\"1\">202.250 101.500 13.000</P>\n"), std::string::npos);
  // Ids in the file start at 1, so the triangle 0, 2, 1 is written as 1 3 2.
  EXPECT_NE(math.find("\n          <F>1 3 2</F>\n"), std::string::npos);
  EXPECT_TRUE(
      std::string_view(math).ends_with("      </Definition>\n    </Surface>\n  </Surfaces>\n</LandXML>\n"));
  const std::string survey = write_landxml(t, kOrigin, "面", true);
  EXPECT_NE(survey.find("<P id=\"1\">101.500 202.250 13.000</P>"), std::string::npos);
  // Taking x as north mirrors the plan, which would reverse the turning sense. Exchanging two
  // corners of each face makes up for that, so 1 3 2 becomes 1 2 3.
  EXPECT_NE(survey.find("<F>1 2 3</F>"), std::string::npos);

  // A mesh without vertices still gets both of its blocks, each left empty.
  const std::string empty = write_landxml(Tin{}, kOrigin, "x", false);
  EXPECT_EQ(empty.find("<P "), std::string::npos);
  EXPECT_EQ(empty.find("<F>"), std::string::npos);
  EXPECT_NE(empty.find("        <Pnts>\n        </Pnts>\n        <Faces>\n        </Faces>\n"),
            std::string::npos);

  // Markup characters and quotes are dropped from the name, not escaped.
  EXPECT_NE(write_landxml(t, kOrigin, "a<b>c&\"'", false).find("<Surface name=\"abc\">"), std::string::npos);
}

TEST(LandXmlWrite, WellFormedXmlEvenForHostileNames) {
  const test::TempDir dir("landxml");
  // Covers markup, control characters, broken UTF-8, the non-character U+FFFF and the end mark of
  // a CDATA section. The length of 13 takes in the literal's closing zero, so that name contains a
  // NUL as well.
  const std::string names[] = {"三角網1",
                               "a<b>&\"'c",
                               std::string("ctl\x01\x1f\ttab\nnl", 13),
                               "bad\xff\xfeutf8\xc3",
                               "\xef\xbf\xbfnon-char",
                               "]]>"};
  int n = 0;
  for (const std::string& name : names) {
    const std::filesystem::path p = dir / ('s' + std::to_string(n++) + ".xml");
    // The stream is a temporary that closes at the end of the statement, so the file is complete
    // before xmllint reads it. n has already been raised by one here, so the axis order alternates
    // from name to name.
    std::ofstream(p) << write_landxml(two_faces(), kOrigin, name, n % 2 == 0);
    // Needs xmllint on the path; without it the shell returns a non-zero status and the test
    // fails.
    const std::string cmd = "xmllint --noout '" + p.string() + "' 2>/dev/null";
    EXPECT_EQ(std::system(cmd.c_str()), 0) << "not well-formed for name #" << n;
  }
}

TEST(LandXmlRead, RoundTripKeepsSurfaceAndTurningSense) {
  for (bool north_is_x : {false, true}) {
    const Tin t = two_faces();
    auto r = read_landxml(write_landxml(t, kOrigin, "名前", north_is_x), kOrigin, north_is_x, 3'000'000);
    ASSERT_TRUE(r) << r.err().text;
    ASSERT_EQ(r->size(), 1u);
    const LandXmlSurface& s = (*r)[0];
    EXPECT_EQ(s.name, "名前");
    EXPECT_EQ(s.faces_not_read, 0u);
    EXPECT_TRUE(s.tin.source.empty());
    ASSERT_EQ(s.tin.vertices.size(), t.vertices.size());
    for (size_t i = 0; i < t.vertices.size(); ++i) {
      // The text has three decimals, so a coordinate can come back slightly rounded.
      EXPECT_NEAR(s.tin.vertices[i].x, t.vertices[i].x, 1e-3);
      EXPECT_NEAR(s.tin.vertices[i].y, t.vertices[i].y, 1e-3);
      EXPECT_NEAR(s.tin.vertices[i].z, t.vertices[i].z, 1e-3);
    }
    // Equal for both axis orders, since the reader undoes the exchange of corners that the writer
    // made.
    EXPECT_EQ(s.tin.triangles, t.triangles) << north_is_x;
  }
}

TEST(LandXmlRead, LenientPointsAndFaces) {
  // Mixed tokens, a repeated id, a point beyond the coordinate limit, one with two numbers.
  const std::string pnts = kThreePoints +
                           "<P id=\"d\">12.5 abc 3.0 4.0 5.0</P><P id=\"a\">9 9 9</P>"
                           "<P id=\"e\">1e10 0 0</P><P id=\"f\">1 2</P>";
  // Five of the seven are not read: four corners, two corners, the one with an i attribute, the
  // unknown id zz and the repeated corner. That leaves a b c and c b a.
  const std::string faces =
      "<F>a b c</F><F>a b c d</F><F>a b</F><F i=\"1\">a b c</F><F>a b zz</F>"
      "<F>a a b</F><F>c b a</F>";
  auto r = read_landxml(surface_text(pnts, faces), {0, 0, 0}, false, 100);
  ASSERT_TRUE(r) << r.err().text;
  const LandXmlSurface& s = (*r)[0];
  // Only a, b, c and d remain. The second a does not replace the first, and e and f are left out.
  ASSERT_EQ(s.tin.vertices.size(), 4u);
  // For d the word abc is skipped and the first three numbers, 12.5, 3.0 and 4.0, are used; the
  // 5.0 is ignored.
  EXPECT_EQ(s.tin.vertices[3], (Vec3f{3.0f, 12.5f, 4.0f}));  // northing 12.5 is local y
  EXPECT_EQ(s.faces_not_read, 5u);
  // Both readable faces are stored clockwise whatever their order in the file.
  EXPECT_EQ(s.tin.triangles, (std::vector<uint32_t>{0, 2, 1, 2, 1, 0}));
  // a = (0,0), c = local (0, 10), b = local (10, 0): (c - a) x (b - a) < 0 already.
}

TEST(LandXmlRead, SurfacesErrorsAndNames) {
  const std::string no_faces = "<Surface name=\"p\"><Pnts>" + kThreePoints + "</Pnts></Surface>";
  const std::string with_faces = surface_text(kThreePoints, "<F>a b c</F>", " name=\"&amp;lt;x&lt;\"");
  // The two pieces have no common root element, which the reader accepts. The surface without
  // faces is left out of the result without an error, as long as another one can be read.
  auto r = read_landxml(no_faces + with_faces, {0, 0, 0}, false, 10);
  ASSERT_TRUE(r);
  ASSERT_EQ(r->size(), 1u);
  // Entities are decoded once: &amp;lt; becomes &lt; and is not decoded again to a bare bracket.
  EXPECT_EQ((*r)[0].name, "&lt;x<");

  // The limit of 2 is below the surface's three points, so the whole reading fails instead of
  // returning a part.
  auto too_many = read_landxml(with_faces, {0, 0, 0}, false, 2);
  ASSERT_FALSE(too_many);
  EXPECT_EQ(too_many.err().text, "頂点が多すぎます（2個まで）");

  auto none = read_landxml(no_faces, {0, 0, 0}, false, 10);
  ASSERT_FALSE(none);
  EXPECT_EQ(none.err().text, "LandXMLに、読める三角網（Surface の Pnts と Faces）がありません");

  // Single-quoted ids are not recognised: all share the empty id and only the first counts.
  const std::string single = "<P id='a'>0 0 0</P><P id='b'>0 10 0</P><P id='c'>10 0 0</P>";
  auto q = read_landxml(surface_text(single, "<F>a b c</F>"), {0, 0, 0}, false, 10);
  EXPECT_FALSE(q);

  // A P without its end tag stops the points there.
  auto cut =
      read_landxml(surface_text(kThreePoints + "<P id=\"z\">1 1 1", "<F>a b c</F>"), {0, 0, 0}, false, 10);
  ASSERT_TRUE(cut);
  // The unfinished point is dropped, while the three before it and their face are still read.
  EXPECT_EQ((*cut)[0].tin.vertices.size(), 3u);
}

TEST(LandXmlScanner, TagsAndAttributes) {
  const std::string_view text = "<Pnts><P id=\"1\">x</P><Faces/><F>1</F><F\n i=\"1\">";
  auto p = landxml_next_tag(text, 0, "P");
  ASSERT_TRUE(p);
  // The name must match as a whole: Pnts at position 0 is passed over and P is found at 6. The end
  // is the position just after the closing bracket, where the content begins.
  EXPECT_EQ(p->begin, 6u);
  EXPECT_EQ(p->attributes, " id=\"1\"");
  EXPECT_EQ(text.substr(p->end, 1), "x");
  auto f = landxml_next_tag(text, 0, "F");
  ASSERT_TRUE(f);
  EXPECT_EQ(f->attributes, "");
  // Searching on from the end of the last match finds the next tag. Here a newline, not a space,
  // separates the name from its attribute.
  auto f2 = landxml_next_tag(text, f->end, "F");
  ASSERT_TRUE(f2);
  EXPECT_EQ(landxml_attr(f2->attributes, "i"), std::string_view("1"));
  // A tag that is never closed gives no match, and neither does an end tag.
  EXPECT_FALSE(landxml_next_tag("<P id=\"1\"", 0, "P"));
  EXPECT_FALSE(landxml_next_tag("</P>", 0, "P"));
  EXPECT_EQ(landxml_attr(" xid=\"5\"", "id"), std::string_view("5"));  // plain substring search
  EXPECT_FALSE(landxml_attr(" id='5'", "id"));
  EXPECT_FALSE(landxml_attr(" id=\"5", "id"));
}

}  // namespace
}  // namespace zelphar
