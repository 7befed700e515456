#include "dxf/dxf.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

namespace dxf {
namespace {

// A drawing as (code, value) pairs, written out as ASCII or binary DXF.
using Pairs = std::vector<std::pair<int, std::string>>;

std::string ascii(const Pairs& pairs, const char* eol = "\n") {
  std::string s;
  for (const auto& [code, value] : pairs) s += std::to_string(code) + eol + value + eol;
  return s;
}

bool is_real(int c) {
  return (c >= 10 && c <= 59) || (c >= 110 && c <= 149) || (c >= 210 && c <= 239);
}
bool is_int16(int c) {
  return (c >= 60 && c <= 79) || (c >= 270 && c <= 289) || (c >= 370 && c <= 389);
}
bool is_int32(int c) {
  return (c >= 90 && c <= 99) || (c >= 420 && c <= 429);
}

std::string binary(const Pairs& pairs, bool wide_codes) {
  std::string s("AutoCAD Binary DXF\r\n\x1a\0", 22);
  for (const auto& [code, value] : pairs) {
    if (wide_codes) {
      s += static_cast<char>(code & 0xFF);
      s += static_cast<char>(code >> 8);
    } else if (code < 255) {
      s += static_cast<char>(code);
    } else {
      s += '\xff';
      s += static_cast<char>(code & 0xFF);
      s += static_cast<char>(code >> 8);
    }
    auto put = [&s](uint64_t bits, int bytes) {
      for (int i = 0; i < bytes; ++i) s += static_cast<char>((bits >> (8 * i)) & 0xFF);
    };
    if (is_real(code)) {
      const double d = std::stod(value);
      uint64_t bits;
      std::memcpy(&bits, &d, 8);
      put(bits, 8);
    } else if (is_int16(code)) {
      put(static_cast<uint64_t>(std::stoll(value)), 2);
    } else if (is_int32(code)) {
      put(static_cast<uint64_t>(std::stoll(value)), 4);
    } else {
      s += value;
      s += '\0';
    }
  }
  return s;
}

// An R12-style drawing: header with a code page, a layer table, model-space entities,
// one paper-space line, a block whose contents are not model space.
Pairs r12_drawing(const std::string& layer_name, const std::string& codepage) {
  return {{0, "SECTION"},  {2, "HEADER"},   {9, "$ACADVER"}, {1, "AC1009"},     {9, "$DWGCODEPAGE"},
          {3, codepage},   {0, "ENDSEC"},   {0, "SECTION"},  {2, "TABLES"},     {0, "TABLE"},
          {2, "LTYPE"},    {70, "1"},       {0, "LTYPE"},    {2, "CONTINUOUS"}, {70, "0"},
          {0, "ENDTAB"},   {0, "TABLE"},    {2, "LAYER"},    {70, "2"},         {0, "LAYER"},
          {2, layer_name}, {70, "0"},       {62, "1"},       {6, "CONTINUOUS"}, {0, "LAYER"},
          {2, "Off"},      {70, "0"},       {62, "-3"},      {6, "CONTINUOUS"}, {0, "ENDTAB"},
          {0, "ENDSEC"},   {0, "SECTION"},  {2, "BLOCKS"},   {0, "BLOCK"},      {8, "0"},
          {2, "B"},        {70, "0"},       {10, "0"},       {20, "0"},         {30, "0"},
          {0, "LINE"},     {8, "0"},        {10, "0"},       {20, "0"},         {30, "0"},
          {11, "1"},       {21, "1"},       {31, "1"},       {0, "ENDBLK"},     {0, "ENDSEC"},
          {0, "SECTION"},  {2, "ENTITIES"}, {0, "LINE"},     {8, layer_name},   {10, "1.5"},
          {20, "2"},       {30, "3"},       {11, "4"},       {21, "5"},         {31, "6"},
          {0, "LINE"},     {8, "0"},        {67, "1"},       {10, "0"},         {20, "0"},
          {30, "0"},       {11, "9"},       {21, "9"},       {31, "9"},         {0, "POLYLINE"},
          {8, "Off"},      {66, "1"},       {10, "0"},       {20, "0"},         {30, "7"},
          {70, "1"},       {0, "VERTEX"},   {8, "Off"},      {10, "1"},         {20, "1"},
          {30, "0"},       {70, "0"},       {0, "VERTEX"},   {8, "Off"},        {10, "2"},
          {20, "1"},       {30, "0"},       {70, "0"},       {0, "SEQEND"},     {8, "Off"},
          {0, "POLYLINE"}, {8, "Off"},      {66, "1"},       {10, "0"},         {20, "0"},
          {30, "0"},       {70, "8"},       {0, "VERTEX"},   {8, "Off"},        {10, "1"},
          {20, "2"},       {30, "3"},       {70, "32"},      {0, "VERTEX"},     {8, "Off"},
          {10, "4"},       {20, "5"},       {30, "6"},       {70, "32"},        {0, "SEQEND"},
          {8, "Off"},      {0, "INSERT"},   {8, "0"},        {2, "B"},          {10, "0"},
          {20, "0"},       {30, "0"},       {0, "ENDSEC"},   {0, "EOF"}};
}

void expect_r12_content(const Document& doc, const std::string& expected_layer) {
  ASSERT_EQ(doc.layers.size(), 2u);
  EXPECT_EQ(doc.layers[0].name, expected_layer);
  EXPECT_EQ(doc.layers[0].colour_index, 1);
  EXPECT_EQ(doc.layers[1].colour_index, -3);
  ASSERT_EQ(doc.entities.size(), 4u);  // the paper-space line and block contents are not here
  const Entity& line = doc.entities[0];
  EXPECT_EQ(line.kind, EntityKind::Line);
  EXPECT_EQ(line.layer, expected_layer);
  ASSERT_EQ(line.points.size(), 2u);
  EXPECT_DOUBLE_EQ(line.points[0].x, 1.5);
  EXPECT_DOUBLE_EQ(line.points[1].z, 6);
  const Entity& flat = doc.entities[1];
  EXPECT_EQ(flat.kind, EntityKind::Polyline);
  EXPECT_EQ(flat.flags, 1);
  ASSERT_EQ(flat.points.size(), 2u);
  EXPECT_DOUBLE_EQ(flat.points[0].z, 7);  // a 2-D polyline's vertices lie at its elevation
  const Entity& spatial = doc.entities[2];
  EXPECT_EQ(spatial.flags, kPolyline3d);
  ASSERT_EQ(spatial.points.size(), 2u);
  EXPECT_DOUBLE_EQ(spatial.points[1].y, 5);
  EXPECT_DOUBLE_EQ(spatial.points[1].z, 6);
  EXPECT_EQ(doc.entities[3].type, "INSERT");
  EXPECT_EQ(doc.entities[3].kind, EntityKind::Other);
}

TEST(DxfRead, R12InAsciiAndBothBinaryForms) {
  const Pairs pairs = r12_drawing("Road", "ANSI_1252");
  struct Case {
    const char* name;
    std::string bytes;
  } cases[] = {{"ascii lf", ascii(pairs)},
               {"ascii crlf, padded codes",
                [&] {
                  std::string s;
                  for (const auto& [c, v] : pairs) s += "  " + std::to_string(c) + "\r\n" + v + "\r\n";
                  return s + "\r\n";
                }()},
               {"binary r12", binary(pairs, false)},
               {"binary r13+", binary(pairs, true)}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const ReadResult r = read_dxf(c.bytes);
    ASSERT_TRUE(r.ok) << r.error;
    EXPECT_EQ(r.document.version, "AC1009");
    expect_r12_content(r.document, "Road");
  }
}

TEST(DxfRead, ShiftJisNamesOfOldDrawingsBecomeUtf8) {
  const std::string sjis_road = "\x93\xb9\x98\x48";  // 道路
  const std::string sjis_so =
      "\x83\x5c"
      "abc";  // ソabc: the second byte is a backslash
  for (const char* codepage : {"ANSI_932", ""}) {
    SCOPED_TRACE(codepage);
    ReadResult r = read_dxf(ascii(r12_drawing(sjis_road, codepage)));
    ASSERT_TRUE(r.ok) << r.error;
    expect_r12_content(r.document, "道路");
    r = read_dxf(binary(r12_drawing(sjis_so, codepage), false));
    ASSERT_TRUE(r.ok) << r.error;
    expect_r12_content(r.document, "ソabc");
  }
  // \U+ escapes of pre-2007 drawings, and UTF-8 of later ones taken as is.
  Pairs escaped = r12_drawing("A\\U+6CB3B", "ANSI_1252");
  ReadResult r = read_dxf(ascii(escaped));
  ASSERT_TRUE(r.ok) << r.error;
  EXPECT_EQ(r.document.layers[0].name, "A河B");
  Pairs modern = r12_drawing("境界", "ANSI_932");
  modern[3].second = "AC1032";
  r = read_dxf(ascii(modern));
  ASSERT_TRUE(r.ok) << r.error;
  EXPECT_EQ(r.document.layers[0].name, "境界");
}

TEST(DxfRead, LwPolylineTrueColourAndCaseInsensitiveLayerLookup) {
  const Pairs pairs = {{0, "SECTION"},
                       {2, "TABLES"},
                       {0, "TABLE"},
                       {2, "LAYER"},
                       {5, "2"},
                       {100, "AcDbSymbolTable"},
                       {70, "1"},
                       {0, "LAYER"},
                       {5, "10"},
                       {100, "AcDbSymbolTableRecord"},
                       {100, "AcDbLayerTableRecord"},
                       {2, "Kerb"},
                       {70, "0"},
                       {62, "3"},
                       {420, "1193046"},
                       {0, "ENDTAB"},
                       {0, "ENDSEC"},
                       {0, "SECTION"},
                       {2, "ENTITIES"},
                       {0, "LWPOLYLINE"},
                       {5, "20"},
                       {100, "AcDbEntity"},
                       {8, "KERB"},
                       {100, "AcDbPolyline"},
                       {90, "3"},
                       {70, "1"},
                       {38, "12.5"},
                       {10, "0"},
                       {20, "0"},
                       {10, "1"},
                       {20, "0"},
                       {42, "0.5"},
                       {10, "1"},
                       {20, "1"},
                       {0, "ENDSEC"},
                       {0, "EOF"}};
  for (bool bin : {false, true}) {
    const ReadResult r = read_dxf(bin ? binary(pairs, true) : ascii(pairs));
    ASSERT_TRUE(r.ok) << r.error;
    const Document& d = r.document;
    ASSERT_EQ(d.entities.size(), 1u);
    EXPECT_EQ(d.entities[0].kind, EntityKind::LwPolyline);
    EXPECT_EQ(d.entities[0].flags, 1);
    ASSERT_EQ(d.entities[0].points.size(), 3u);
    EXPECT_DOUBLE_EQ(d.entities[0].points[2].y, 1);
    EXPECT_DOUBLE_EQ(d.entities[0].points[2].z, 12.5);
    const Layer* l = d.find_layer("kerb");
    ASSERT_NE(l, nullptr);
    EXPECT_EQ(l->true_colour, 0x123456u);
    EXPECT_EQ(d.find_layer("kerbs"), nullptr);
  }
}

TEST(DxfRead, BrokenFilesGiveAReason) {
  const std::string good = ascii(r12_drawing("L", "ANSI_1252"));
  const std::string bin = binary(r12_drawing("L", "ANSI_1252"), true);
  struct Case {
    const char* name;
    std::string bytes;
    const char* expected;
  } cases[] = {
      {"empty", "", "DXFの中身がありません"},
      {"not a dxf", "hello\nworld\n", "グループコード"},
      {"bad number", "0\nSECTION\n2\nENTITIES\n0\nLINE\n10\nx1\n0\nENDSEC\n0\nEOF\n", "8行目"},
      // Integers written as reals must be whole and within 64 bits.
      {"integer far out of range", "0\nSECTION\n2\nENTITIES\n0\nLINE\n70\n2.2e105\n0\nENDSEC\n", "8行目"},
      {"integer just past 64 bits", "0\nSECTION\n2\nENTITIES\n0\nLINE\n70\n9.3e18\n0\nENDSEC\n", "8行目"},
      {"integer nan", "0\nSECTION\n2\nENTITIES\n0\nLINE\n70\nnan\n0\nENDSEC\n", "8行目"},
      {"integer inf", "0\nSECTION\n2\nENTITIES\n0\nLINE\n70\n-inf\n0\nENDSEC\n", "8行目"},
      {"integer with a fraction", "0\nSECTION\n2\nENTITIES\n0\nLINE\n70\n1.5\n0\nENDSEC\n", "8行目"},
      {"cut inside a section", good.substr(0, good.find("ENDSEC\n0\nEOF")), "途中で切れて"},
      {"odd number of lines", "0\nSECTION\n2", "途中で切れて"},
      {"blank line inside", "0\nSECTION\n\n2\nENTITIES\n0\nENDSEC\n", "空です"},
      {"binary cut", bin.substr(0, bin.size() / 2), "途中で切れて"},
      {"pairs outside a section", "2\nHEADER\n0\nEOF\n", "DXFの形になっていません"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const ReadResult r = read_dxf(c.bytes);
    ASSERT_FALSE(r.ok);
    EXPECT_NE(r.error.find(c.expected), std::string::npos) << r.error;
  }
  // Bare entity records, a few bytes each in the file, stop at the cap.
  std::string bare = "0\nSECTION\n2\nENTITIES\n";
  for (int i = 0; i < 11; ++i) bare += "0\nA\n";
  bare += "0\nENDSEC\n0\nEOF\n";
  const ReadResult capped = read_dxf(bare, 10);
  EXPECT_FALSE(capped.ok);
  EXPECT_EQ(capped.error, "図形が多すぎます（10個まで）");
  EXPECT_TRUE(read_dxf(bare, 11).ok);
  // A whole real in an integer group is taken.
  const ReadResult whole = read_dxf("0\nSECTION\n2\nENTITIES\n0\nLWPOLYLINE\n70\n1.0\n0\nENDSEC\n0\nEOF\n");
  ASSERT_TRUE(whole.ok) << whole.error;
  ASSERT_EQ(whole.document.entities.size(), 1u);
  EXPECT_EQ(whole.document.entities[0].flags, 1);
  // A file that stops right after its last section is complete.
  const ReadResult no_eof = read_dxf(good.substr(0, good.size() - std::strlen("0\nEOF\n")));
  EXPECT_TRUE(no_eof.ok) << no_eof.error;
}

TEST(DxfColour, IndexPaletteAndNearestIndex) {
  const std::pair<int, uint32_t> known[] = {
      {1, 0xFF0000},  {5, 0x0000FF},  {7, 0xFFFFFF},   {10, 0xFF0000},  {11, 0xFF7F7F},  {12, 0xA50000},
      {13, 0xA55252}, {19, 0x261313}, {20, 0xFF3F00},  {21, 0xFF9F7F},  {30, 0xFF7F00},  {50, 0xFFFF00},
      {60, 0xBFFF00}, {90, 0x00FF00}, {130, 0x00FFFF}, {170, 0x0000FF}, {250, 0x333333}, {255, 0xFFFFFF}};
  for (const auto& [index, rgb] : known) EXPECT_EQ(aci_rgb(index), rgb) << index;
  EXPECT_FALSE(aci_rgb(0));
  EXPECT_FALSE(aci_rgb(256));
  EXPECT_EQ(nearest_aci(0xFF0000), 1);
  EXPECT_EQ(nearest_aci(0xA50000), 12);
}

TEST(DxfWrite, RoundTripThroughTheReader) {
  Writer w;
  ASSERT_FALSE(w.add_layer("境界", 0x12AB34));
  ASSERT_FALSE(w.add_layer("0", 0x00FF00));  // the standard layer takes the colour once
  const std::vector<Point> line = {{1e5 + 0.125, -2e5, 12.5}, {1e5 + 1, -2e5 + 1, 13}, {0, 0, -1e-3}};
  ASSERT_FALSE(w.add_3d_polyline("境界", line));
  ASSERT_FALSE(w.add_3d_polyline("0", {{0, 0, 1}, {1, 1, 1}}));
  const std::string text = w.to_ascii();
  EXPECT_NE(text.find("AC1032"), std::string::npos);
  for (const char* section : {"HEADER", "CLASSES", "TABLES", "BLOCKS", "ENTITIES", "OBJECTS"})
    EXPECT_NE(text.find(std::string("\r\n") + section + "\r\n"), std::string::npos) << section;
  for (const char* table :
       {"VPORT", "LTYPE", "LAYER", "STYLE", "VIEW", "UCS", "APPID", "DIMSTYLE", "BLOCK_RECORD"})
    EXPECT_NE(text.find(std::string("TABLE\r\n  2\r\n") + table + "\r\n"), std::string::npos) << table;

  const ReadResult r = read_dxf(text);
  ASSERT_TRUE(r.ok) << r.error;
  EXPECT_EQ(r.document.version, "AC1032");
  ASSERT_EQ(r.document.entities.size(), 2u);
  const Entity& e = r.document.entities[0];
  EXPECT_EQ(e.layer, "境界");
  EXPECT_EQ(e.flags, kPolyline3d);
  ASSERT_EQ(e.points.size(), line.size());
  for (size_t i = 0; i < line.size(); ++i) {
    EXPECT_EQ(e.points[i].x, line[i].x);  // exact: numbers are written to round-trip
    EXPECT_EQ(e.points[i].y, line[i].y);
    EXPECT_EQ(e.points[i].z, line[i].z);
  }
  const Layer* l = r.document.find_layer("境界");
  ASSERT_NE(l, nullptr);
  EXPECT_EQ(l->true_colour, 0x12AB34u);
  EXPECT_EQ(r.document.find_layer("0")->true_colour, 0x00FF00u);

  // Handles are unique and below the seed the header announces.
  const size_t seed_at = text.find("$HANDSEED\r\n  5\r\n") + 16;
  std::vector<std::string> handles;
  size_t pos = 0;
  while ((pos = text.find("\r\n  5\r\n", pos)) != std::string::npos) {
    pos += 7;
    if (pos == seed_at) continue;
    handles.push_back(text.substr(pos, text.find("\r\n", pos) - pos));
  }
  const unsigned long seed =
      std::stoul(text.substr(seed_at, text.find("\r\n", seed_at) - seed_at), nullptr, 16);
  std::sort(handles.begin(), handles.end());
  EXPECT_EQ(std::adjacent_find(handles.begin(), handles.end()), handles.end());
  for (const std::string& h : handles) EXPECT_LT(std::stoul(h, nullptr, 16), seed) << h;
}

// Any finite coordinate is written as a number that reads back exactly: fixed notation
// needs more room than the writer keeps for the largest and smallest magnitudes.
TEST(DxfWrite, ExtremeCoordinatesStayNumbers) {
  Writer w;
  ASSERT_FALSE(w.add_layer("L", 0x102030));
  const double big = std::numeric_limits<double>::max();
  const std::vector<Point> line = {{1e100, -1e-200, 5}, {-big, big, 4.9e-324}, {1e64, -1e-70, 0}};
  ASSERT_FALSE(w.add_3d_polyline("L", line));
  const std::string text = w.to_ascii();
  for (const char* word : {"inf", "nan"}) EXPECT_EQ(text.find(word), std::string::npos) << word;
  const ReadResult r = read_dxf(text);
  ASSERT_TRUE(r.ok) << r.error;
  ASSERT_EQ(r.document.entities.size(), 1u);
  const std::vector<Point>& got = r.document.entities[0].points;
  ASSERT_EQ(got.size(), line.size());
  for (size_t i = 0; i < line.size(); ++i) {
    EXPECT_EQ(got[i].x, line[i].x) << i;
    EXPECT_EQ(got[i].y, line[i].y) << i;
    EXPECT_EQ(got[i].z, line[i].z) << i;
  }
}

TEST(DxfWrite, RefusesWhatCadProgramsWouldNotOpen) {
  Writer w;
  ASSERT_FALSE(w.add_layer("Road", 0xFF0000));
  const struct {
    const char* name;
    std::string layer;
  } bad_layers[] = {
      {"duplicate", "Road"}, {"case duplicate", "ROAD"},          {"empty", ""},        {"slash", "a/b"},
      {"tab", "a\tb"},       {"too long", std::string(256, 'x')}, {"bad utf-8", "\xff"}};
  for (const auto& c : bad_layers) EXPECT_TRUE(w.add_layer(c.layer, 0)) << c.name;
  EXPECT_FALSE(w.add_layer("0", 0));
  EXPECT_TRUE(w.add_layer("0", 0)) << "the standard layer is given once";
  EXPECT_FALSE(w.add_layer(std::string(255, 'x'), 0));
  EXPECT_TRUE(w.add_3d_polyline("Road", {{0, 0, 0}}));
  EXPECT_TRUE(w.add_3d_polyline("Road", {{0, 0, 0}, {1, std::nan(""), 0}}));
  EXPECT_TRUE(w.add_3d_polyline("Nowhere", {{0, 0, 0}, {1, 1, 1}}));
}

}  // namespace
}  // namespace dxf

namespace dxf {
namespace {

// Coordinates come back exactly as the C library reads the same text, whichever way
// the reader takes to parse them.
TEST(DxfRead, NumbersReadAsStrtodReadsThem) {
  std::vector<std::string> texts = {"0",
                                    "-0.0",
                                    "0.",
                                    ".5",
                                    "-.5",
                                    "+1.5",
                                    " 1.5",
                                    "1.5 ",
                                    "1e5",
                                    "-2.5E-3",
                                    "123456789012345",
                                    "1234567890123456",
                                    "0.000000000000001",
                                    "99999.99999999999",
                                    "-12345.678901",
                                    "30972.926",
                                    "9007199254740993"};
  uint64_t s = 7;
  for (int i = 0; i < 20000; ++i) {
    s = s * 6364136223846793005ULL + 1442695040888963407ULL;
    const int digits = 1 + static_cast<int>((s >> 33) % 17);
    const int point = static_cast<int>((s >> 20) % static_cast<uint64_t>(digits + 1));
    std::string t = (s & 1) ? "-" : "";
    uint64_t r = s;
    for (int d = 0; d < digits; ++d) {
      if (d == point && d > 0) t += '.';
      r = r * 6364136223846793005ULL + 1442695040888963407ULL;
      t += static_cast<char>('0' + (r >> 40) % 10);
    }
    texts.push_back(t);
  }
  std::string text = "0\nSECTION\n2\nENTITIES\n";
  for (const std::string& t : texts) text += "0\nLINE\n8\n0\n10\n" + t + "\n";
  text += "0\nENDSEC\n0\nEOF\n";
  const ReadResult r = read_dxf(text);
  ASSERT_TRUE(r.ok) << r.error;
  ASSERT_EQ(r.document.entities.size(), texts.size());
  for (size_t i = 0; i < texts.size(); ++i) {
    const double expected = std::strtod(texts[i].c_str(), nullptr);
    const double got = r.document.entities[i].points[0].x;
    EXPECT_EQ(std::memcmp(&got, &expected, sizeof got), 0) << texts[i] << " " << got << " " << expected;
  }
}

}  // namespace
}  // namespace dxf
