/*
 * Checks the catalog helpers in three groups: a 64-bit hash with its hex form, the rules for
 * embedded file names, and name lookup that ignores letter case. The hash is compared with fixed
 * FNV-1a values, the name rules run from a table of accepted and refused names, and lookup reads a
 * hand-made entry list.
 */
#include "zelphar/tpk_catalog.h"

#include <gtest/gtest.h>

namespace zelphar {
namespace {

std::span<const uint8_t> bytes(std::string_view s) {
  return {reinterpret_cast<const uint8_t*>(s.data()), s.size()};
}

TEST(TpkCatalog, Fnv1a64) {
  EXPECT_EQ(fnv1a64({}), 0xcbf29ce484222325ULL);
  EXPECT_EQ(fnv1a64(bytes("a")), 0xaf63dc4c8601ec8cULL);
  EXPECT_EQ(fnv1a64(bytes("foobar")), 0x85944171f73967e8ULL);
  // Passing an earlier hash as the second argument continues it, so hashing foo and then bar must
  // equal hashing foobar in one call.
  EXPECT_EQ(fnv1a64(bytes("bar"), fnv1a64(bytes("foo"))), fnv1a64(bytes("foobar")));
  EXPECT_EQ(fingerprint_hex(0xAB), "00000000000000ab");
}

TEST(TpkCatalog, NameRules) {
  struct Case {
    std::string name;
    bool ok;
  };
  // The length limit is 1000 bytes. A device name is refused in either case, with an extension, or
  // with a space before the dot, while COM10 and CON_1 only resemble one.
  const Case cases[] = {
      {"cloud.las", true},
      {"console.las", true},
      {"COM10", true},
      {"CON_1.las", true},
      {"現場の点群.las", true},
      {std::string(1000, 'a'), true},
      {"", false},
      {std::string(1001, 'a'), false},
      {"con.las", false},
      {"Com1.txt", false},
      {"LPT9", false},
      {"nul .txt", false},
      {"CONOUT$", false},
      {"a.las ", false},
      {"a.las.", false},
      {"..", false},
      {".", false},
      {"a/b.las", false},
      {"a\\b.las", false},
      {"C:x.las", false},
      {"/etc/passwd", false},
      {"a\tb", false},
      {"a\x7f", false},
      {"a\xc2\x85.las", false},
      {"a*b", false},
      {"a?b", false},
      {"a\"b", false},
      {"a<b>", false},
      {"a|b", false},
  };
  for (const Case& c : cases) EXPECT_EQ(check_embedded_name(c.name).ok(), c.ok) << c.name;
}

TEST(TpkCatalog, NamesThatDifferOnlyInCaseAreTheSameFile) {
  // Two such files cannot stand side by side in a folder where case does not count.
  std::vector<WorkFileCatalogEntry> entries = {{"a.las", 0, 0}, {"点群Ａ.LAS", 0, 0}};
  EXPECT_TRUE(catalog_has_name(entries, "a.las"));
  EXPECT_TRUE(catalog_has_name(entries, "A.LAS"));
  // Case folding reaches full-width letters too, not only ASCII.
  EXPECT_TRUE(catalog_has_name(entries, "点群ａ.las"));
  EXPECT_FALSE(catalog_has_name(entries, "b.las"));
  EXPECT_FALSE(catalog_has_name(entries, "a.las2"));
  EXPECT_TRUE(same_file_name("ÄΣЖ", "äσж"));
}

}  // namespace
}  // namespace zelphar
