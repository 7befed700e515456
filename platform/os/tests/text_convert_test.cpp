// One table of cases for both sides: iconv on POSIX, the system's code pages on Windows.

#include "os/text_convert.h"

#include <gtest/gtest.h>

namespace zos {
namespace {

// The replacement character U+FFFD in UTF-8, expected wherever bytes cannot be decoded.
constexpr std::string_view kFffd = "\xEF\xBF\xBD";

struct Decode {
  const char* what;
  unsigned code_page;
  std::string bytes;
  std::string utf8;
};

// Joins up to three pieces; nested calls make longer texts, as with the five marks expected for
// five undefined bytes.
std::string r(std::string_view a, std::string_view b = {}, std::string_view c = {}) {
  return std::string(a) + std::string(b) + std::string(c);
}

TEST(TextConvert, CodePagesToUtf8) {
  // Decoding never gives up on bad bytes, it marks them and goes on. After the lead byte 0x93 a
  // space is no valid trail, so one mark stands for the lead and the space survives. In the same
  // way 0x85 0x40 gives a mark and then "@", which is 0x40 read by itself.
  const Decode cases[] = {
      {"kanji", 932, "\x93\xb9\x98\x48", "道路"},
      {"ascii with yen sign byte", 932, "a\\b~", "a\\b~"},
      {"half-width katakana", 932, "\xb1\xb2", "ｱｲ"},
      {"full-width backslash, wave dash, minus as Windows has them", 932, "\x81\x5f\x81\x60\x81\x7c",
       "＼～－"},
      {"NEC special row", 932, "\x87\x40\x87\x90", "①≒"},
      {"IBM extension", 932, "\xfa\x40\xed\x40", "ⅰ纊"},
      {"user-defined area", 932, "\xf0\x40\xf9\xfc", "\xee\x80\x80\xee\x9d\x97"},
      {"lone lead byte at the end", 932, "a\x93", r("a", kFffd)},
      {"lead byte with a bad trail: only the lead is lost", 932, "\x93 x", r(kFffd, " x")},
      {"unassigned row", 932, "\x85\x40", r(kFffd, "@")},
      {"bytes no table defines", 932, "\x80\xa0\xfd\xfe\xff", r(kFffd, kFffd, r(kFffd, kFffd, kFffd))},
      {"Western", 1252, "caf\xe9 \x80", "café €"},
      {"Western gaps", 1252, "\x81\x8d\x8f\x90\x9d", r(kFffd, kFffd, r(kFffd, kFffd, kFffd))},
      {"empty", 932, "", ""},
  };
  for (const Decode& c : cases) EXPECT_EQ(code_page_to_utf8(c.bytes, c.code_page), c.utf8) << c.what;
  // An unknown code page gives no value at all, unlike empty input, which gives an empty string.
  EXPECT_EQ(code_page_to_utf8("x", 12345), std::nullopt);
}

TEST(TextConvert, Utf8ToCodePages) {
  struct Encode {
    const char* what;
    unsigned code_page;
    std::string utf8;
    std::optional<std::string> bytes;
  };
  // Encoding is strict where decoding is lenient: one character without an exact counterpart, or
  // input that is not UTF-8, makes the whole result empty of a value. So "é" in 932 must not
  // quietly become "e".
  const Encode cases[] = {
      {"kanji", 932, "等高線_主曲線", "\x93\x99\x8d\x82\x90\xfc_\x8e\xe5\x8b\xc8\x90\xfc"},
      {"round trip of the Windows forms", 932, "＼～－①ｱ", "\x81\x5f\x81\x60\x81\x7c\x87\x40\xb1"},
      {"no look-alike for a missing character", 932, "é", std::nullopt},
      {"no look-alike for the yen sign", 932, "¥", std::nullopt},
      {"C1 control", 932, "\xc2\x80", std::nullopt},
      {"not UTF-8", 932, "\xff", std::nullopt},
      {"Western", 1252, "café €", "caf\xe9 \x80"},
      {"Japanese in Western", 1252, "道", std::nullopt},
  };
  for (const Encode& c : cases) EXPECT_EQ(utf8_to_code_page(c.utf8, c.code_page), c.bytes) << c.what;
  EXPECT_EQ(utf8_to_code_page("x", 12345), std::nullopt);
}

}  // namespace
}  // namespace zos
