// Reading the ENTITIES section in pieces at once gives exactly what reading it in one
// go gives: the same entities and points bit for bit, and the same message for a fault.
#include <gtest/gtest.h>
#include <tbb/global_control.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "../src/reader.h"
#include "dxf/dxf.h"

namespace dxf {
namespace {

constexpr size_t kOneGo = SIZE_MAX;

// Compares everything the reader gives; points by their bits.
void expect_same(const ReadResult& a, const ReadResult& b) {
  ASSERT_EQ(a.ok, b.ok) << a.error << " / " << b.error;
  EXPECT_EQ(a.error, b.error);
  const Document& x = a.document;
  const Document& y = b.document;
  EXPECT_EQ(x.version, y.version);
  ASSERT_EQ(x.layers.size(), y.layers.size());
  ASSERT_EQ(x.entities.size(), y.entities.size());
  for (size_t i = 0; i < x.entities.size(); ++i) {
    const Entity& e = x.entities[i];
    const Entity& f = y.entities[i];
    ASSERT_EQ(e.type, f.type) << i;
    ASSERT_EQ(e.kind, f.kind) << i;
    ASSERT_EQ(e.layer, f.layer) << i;
    ASSERT_EQ(e.flags, f.flags) << i;
    ASSERT_EQ(e.points.size(), f.points.size()) << i;
    if (!e.points.empty()) {
      ASSERT_EQ(std::memcmp(e.points.data(), f.points.data(), e.points.size() * sizeof(Point)), 0) << i;
    }
  }
}

std::string section(const std::string& name, const std::string& body) {
  return "  0\nSECTION\n  2\n" + name + "\n" + body + "  0\nENDSEC\n";
}

const std::string kHeader =
    section("HEADER", "  9\n$ACADVER\n  1\nAC1009\n  9\n$DWGCODEPAGE\n  3\nANSI_932\n");
const std::string kTables = section("TABLES",
                                    "  0\nTABLE\n  2\nLAYER\n 70\n1\n  0\nLAYER\n  2\nA\n 70\n0\n 62\n1\n"
                                    "  0\nENDTAB\n");

// Entities of every kind the reader treats apart, with values "0" that are not codes.
const std::string kEntities =
    "  0\nPOLYLINE\n  8\nA\n 66\n1\n 10\n0\n 20\n0\n 30\n0\n 70\n8\n"
    "  0\nVERTEX\n  8\nA\n 10\n1.5\n 20\n-2.25\n 30\n3.125\n 70\n0\n"
    "  0\nVERTEX\n  8\nA\n 10\n0\n 20\n0\n 30\n0\n 70\n0\n"
    "  0\nVERTEX\n  8\nA\n 10\n9\n 20\n9\n 30\n9\n 70\n16\n"  // a frame point: not on the line
    "  0\nVERTEX\n  8\nA\n 10\n123456.789012345678\n 20\n1e3\n 30\n-0.1\n 70\n32\n"
    "  0\nSEQEND\n  8\nA\n"
    "  0\nPOLYLINE\n  8\n\x93\x99\x8d\x82\x90\xfc\n 10\n0\n 20\n0\n 30\n7.5\n 70\n0\n"  // 2-D at 7.5
    "  0\nVERTEX\n  8\nA\n 10\n4\n 20\n5\n 30\n6\n"
    "  0\nVERTEX\n  8\nA\n 10\n7\n 20\n8\n 30\n0\n"
    "  0\nLINE\n  8\nA\n 62\n0\n 10\n1\n 20\n2\n 30\n3\n 11\n4\n 21\n5\n 31\n6\n"  // ends it: no SEQEND
    "  0\nVERTEX\n  8\nA\n 10\n1\n 20\n1\n 30\n1\n"  // no POLYLINE open: dropped
    "  0\nLINE\n  8\nA\n 67\n1\n 10\n1\n 20\n2\n 30\n3\n 11\n4\n 21\n5\n 31\n6\n"  // paper space
    "  0\nPOLYLINE\n  8\nA\n 67\n1\n 70\n8\n  0\nVERTEX\n 10\n1\n 20\n2\n 30\n3\n  0\nSEQEND\n"
    "  0\nLWPOLYLINE\n  8\nA\n 90\n3\n 70\n1\n 38\n2.5\n 10\n1\n 20\n2\n 10\n3\n 20\n4\n 10\n5\n 20\n6\n"
    "  0\nTEXT\n  8\nA\n  1\n0\n 10\n0\n 20\n0\n"
    "0\r\nLINE\r\n8\r\nA\r\n10\r\n1\r\n20\r\n2\r\n30\r\n3\r\n11\r\n4\r\n21\r\n5\r\n31\r\n6\r\n"
    "  0\nPOLYLINE\n  8\nA\n 70\n8\n  0\nVERTEX\n 10\n1\n 20\n2\n 30\n3\n";  // open at the end

// The valid drawings and faults the pieces must agree on. Each holds enough entity
// bytes that small pieces cut it in many places.
std::vector<std::pair<const char*, std::string>> cases() {
  const std::string doc = kHeader + kTables + section("ENTITIES", kEntities);
  return {
      {"valid", doc + section("OBJECTS", "  0\nDICTIONARY\n  5\nC\n") + "  0\nEOF\n"},
      {"no EOF", doc},
      {"bytes after EOF", doc + "  0\nEOF\nLINE\n  0\n  0\nLINE\n"},
      // The POLYLINE left open at the end of one section takes the VERTEX of the next.
      {"two entity sections", doc + section("ENTITIES", "  0\nVERTEX\n 10\n5\n 20\n6\n 30\n7\n" + kEntities)},
      {"no ENDSEC", kHeader + kTables + "  0\nSECTION\n  2\nENTITIES\n" + kEntities},
      {"cut in a value", doc.substr(0, doc.size() - 200) + " 10\n"},
      {"fault after the section", doc + "  0\nSECTION\n  2\nOBJECTS\n 10\nx\n"},
      {"bad number", kHeader + section("ENTITIES", kEntities + "  0\nLINE\n 10\n1.5x\n" + kEntities)},
      {"blank line", kHeader + section("ENTITIES", kEntities + "\n" + kEntities)},
      {"bad code", kHeader + section("ENTITIES", kEntities + "  0\nLINE\n1x\n1\n" + kEntities)},
      // A value "0" before a line that is no code looks like an entity start.
      {"value 0 then a name",
       kHeader + section("ENTITIES", kEntities + "  0\nLINE\n 70\n0\nLINE\n" + kEntities)},
  };
}

TEST(DxfPieces, EveryCutPositionGivesTheOneGoResult) {
  // Piece sizes from 1 byte up put a cut at every position of the section: between a
  // code and its value, inside lines, at a "0" that is a value and at entity starts.
  for (const auto& [name, bytes] : cases()) {
    for (size_t max_entities : {kMaxEntities, size_t{3}}) {
      SCOPED_TRACE(std::string(name) + ", cap " + std::to_string(max_entities));
      const ReadResult one_go = detail::read_dxf_in_pieces(bytes, max_entities, kOneGo);
      for (size_t piece = 1; piece <= bytes.size() / 2; ++piece) {
        SCOPED_TRACE(piece);
        expect_same(detail::read_dxf_in_pieces(bytes, max_entities, piece), one_go);
        if (testing::Test::HasFailure()) return;
      }
    }
  }
}

TEST(DxfPieces, OneGoReadsTheCasesAsMeant) {
  // The cases above must exercise what they claim, or the comparison proves little.
  const auto all = cases();
  const ReadResult valid = detail::read_dxf_in_pieces(all[0].second, kMaxEntities, kOneGo);
  ASSERT_TRUE(valid.ok) << valid.error;
  const auto& e = valid.document.entities;
  ASSERT_EQ(e.size(), 7u);
  EXPECT_EQ(e[0].points.size(), 3u);  // the frame point left out
  EXPECT_EQ(e[0].points[2].x, 123456.789012345678);
  EXPECT_EQ(e[1].layer, "等高線");
  EXPECT_EQ(e[1].points[1].z, 7.5);  // 2-D: at the POLYLINE's elevation
  EXPECT_EQ(e[6].points.size(), 1u);
  const ReadResult two = detail::read_dxf_in_pieces(all[3].second, kMaxEntities, kOneGo);
  ASSERT_TRUE(two.ok);
  EXPECT_EQ(two.document.entities[6].points.size(), 2u);
  for (size_t i = 4; i < all.size(); ++i)
    EXPECT_FALSE(detail::read_dxf_in_pieces(all[i].second, kMaxEntities, kOneGo).ok) << all[i].first;
}

// A drawing of several megabytes: 3-D and 2-D polylines of up to 400
// vertices (many span pieces), lines and light polylines on a few layers.
std::string large_drawing() {
  std::string s = kHeader + kTables + "  0\nSECTION\n  2\nENTITIES\n";
  uint64_t r = 7;
  auto next = [&r] {
    r = r * 6364136223846793005ULL + 1442695040888963407ULL;
    return r >> 33;
  };
  auto number = [&] {
    const uint64_t v = next();
    // Short decimals mostly; some long ones and exponents take the general way.
    switch (v % 8) {
      case 0:
        return std::to_string(static_cast<double>(v) / 3.0);
      case 1:
        return std::to_string(v % 1000) + "e-2";
      default:
        return std::to_string(-static_cast<int64_t>(v % 100000)) + "." + std::to_string(v % 1000);
    }
  };
  const char* layers[] = {"A", "Breaklines", "\x93\x99\x8d\x82\x90\xfc"};
  while (s.size() < (size_t{9} << 20)) {
    const std::string layer = layers[next() % 3];
    switch (next() % 4) {
      case 0:
      case 1: {
        s += "  0\nPOLYLINE\n  8\n" + layer + "\n 30\n" + number() + "\n 70\n" + (next() % 2 ? "8" : "0") +
             "\n";
        const uint64_t n = next() % 400;
        for (uint64_t i = 0; i < n; ++i)
          s += "  0\nVERTEX\n  8\n" + layer + "\n 10\n" + number() + "\n 20\n" + number() + "\n 30\n" +
               number() + "\n 70\n32\n";
        if (next() % 4) s += "  0\nSEQEND\n  8\n" + layer + "\n";
        break;
      }
      case 2:
        s += "  0\nLINE\n  8\n" + layer + "\n 10\n" + number() + "\n 20\n" + number() + "\n 30\n" + number() +
             "\n 11\n" + number() + "\n 21\n" + number() + "\n 31\n" + number() + "\n";
        break;
      default:
        s += "  0\nLWPOLYLINE\n  8\n" + layer + "\n 38\n" + number() + "\n";
        for (int i = 0; i < 5; ++i) s += " 10\n" + number() + "\n 20\n" + number() + "\n";
        break;
    }
  }
  return s + "  0\nENDSEC\n  0\nEOF\n";
}

TEST(DxfPieces, LargeDrawingReadsAlikeOnAllThreadsAndOnOne) {
  const std::string bytes = large_drawing();
  const ReadResult one_go = detail::read_dxf_in_pieces(bytes, kMaxEntities, kOneGo);
  ASSERT_TRUE(one_go.ok) << one_go.error;
  ASSERT_GT(one_go.document.entities.size(), 1000u);
  const ReadResult parallel = read_dxf(bytes);  // in pieces of the default size
  expect_same(parallel, one_go);
  expect_same(detail::read_dxf_in_pieces(bytes, kMaxEntities, 50'000), one_go);
  {
    tbb::global_control one_thread(tbb::global_control::max_allowed_parallelism, 1);
    expect_same(read_dxf(bytes), parallel);
  }

  // A fault deep inside is told with its line, and a cap below the count is kept.
  std::string broken = bytes;
  const size_t at = broken.find(" 20\n", broken.size() * 2 / 3) + 4;
  broken.insert(at, "x");
  const ReadResult fault = detail::read_dxf_in_pieces(broken, kMaxEntities, kOneGo);
  ASSERT_FALSE(fault.ok);
  EXPECT_NE(fault.error.find("行目の数値"), std::string::npos) << fault.error;
  expect_same(read_dxf(broken), fault);
  const size_t cap = one_go.document.entities.size() - 1;
  expect_same(read_dxf(bytes, cap), detail::read_dxf_in_pieces(bytes, cap, kOneGo));
  EXPECT_FALSE(read_dxf(bytes, cap).ok);
}

TEST(DxfPieces, PointsTakeNoMoreRoomThanTheyNeed) {
  const std::string bytes = large_drawing();
  const ReadResult r = read_dxf(bytes);
  ASSERT_TRUE(r.ok);
  for (const Entity& e : r.document.entities) ASSERT_EQ(e.points.capacity(), e.points.size()) << e.type;
}

}  // namespace
}  // namespace dxf
