/*
 * Checks the JSON parser through whole documents: the exact sentence given for each fault, the
 * values it accepts beyond strict JSON, and its limits on depth, number of values and bytes. A
 * result either carries an error text or a tree of values, whose objects keep their members in
 * document order. Callers see fault positions counted from 1.
 */
#include "zelphar/json.h"

#include <gtest/gtest.h>

#include <cmath>

namespace zelphar {
namespace {

std::string nested(int n, const std::string& inner) {
  return std::string(n, '[') + inner + std::string(n, ']');
}

TEST(Json, FaultsGiveTheirSentence) {
  // A fault at the end of the text is placed one past the last character: two spaces and a newline
  // give position 4. In the case with the kanji, x is the 7th character although it is the 9th
  // byte.
  const std::pair<std::string, std::string> cases[] = {
      {"", "JSONの1文字目が正しくありません"},
      {"  \n", "JSONの4文字目が正しくありません"},
      {"[1,]", "JSONの4文字目が正しくありません"},
      {"[\"道\", x]", "JSONの7文字目が正しくありません"},  // positions count characters
      {"[1 2]", "JSONの配列が閉じていません"},
      {"[1", "JSONの配列が閉じていません"},
      {"{1:2}", "JSONの名前が文字ではありません"},
      {"{\"a\" 2}", "JSONの6文字目に、「:」が必要です"},
      {"{\"a\"", "JSONの5文字目に、「:」が必要です"},
      {"{\"a\":1 \"b\":2}", "JSONの{}が閉じていません"},
      {"{\"a\":1", "JSONの{}が閉じていません"},
      {"\"abc", "JSONの文字列が閉じていません"},
      {"\"abc\\", "JSONの文字列が途中で切れています"},
      {"\"\\u12zz\"", "JSONの文字が正しくありません"},
      {"\"\\u12", "JSONの文字が途中で切れています"},
      {"\"\\u-123\"", "JSONの文字が正しくありません"},
      {"-+1", "JSONの数値が正しくありません"},
      {"-", "JSONの数値が正しくありません"},
      {"1e", "JSONの数値が正しくありません"},
      {"1.2.3", "JSONの数値が正しくありません"},
      {"tru", "JSONの1文字目が正しくありません"},
      {"[nul]", "JSONの2文字目が正しくありません"},
      {"1 x", "JSONの終わりのあとに、余分な文字があります"},
      {nested(17, "1"), "JSONの入れ子が深すぎます"},
  };
  for (const auto& [doc, expected] : cases) {
    auto r = parse_json_document(doc);
    ASSERT_FALSE(r.ok()) << doc;
    EXPECT_EQ(error_text(r), expected) << doc;
  }
}

TEST(Json, ValuesAndTheLenientCorners) {
  // The depth is judged when a value is read. The innermost of 17 empty arrays reads none, while a
  // number inside it, as in the fault cases, would be one level too deep.
  EXPECT_TRUE(parse_json_document(nested(17, "")).ok()) << "17 empty containers are accepted";
  EXPECT_TRUE(parse_json_document("[1] \r\n\t").ok());

  auto r = parse_json_document(R"({"a":1,"b":[true,false,null,-0.5e1,007],"a":"x"})");
  ASSERT_TRUE(r.ok()) << error_text(r);
  ASSERT_EQ(r->members.size(), 3u);
  EXPECT_EQ(r->members[2].name, "a") << "repeated names are all kept, in order";
  // Looking up a repeated name finds the first member, here 1 and not the later "x".
  EXPECT_EQ(r->member("a")->number, 1);
  const auto& b = r->member("b")->items;
  ASSERT_EQ(b.size(), 5u);
  EXPECT_TRUE(b[0].boolean);
  EXPECT_EQ(b[2].kind, JsonValue::Kind::Null);
  EXPECT_EQ(b[3].number, -5);
  EXPECT_EQ(b[4].number, 7);

  const std::pair<std::string, double> numbers[] = {
      {"1e999", INFINITY}, {"-1e999", -INFINITY}, {"1e-999", 0}, {"0.5", 0.5}, {"12E+2", 1200}};
  // Numbers out of range are no fault: too large gives an infinity of the same sign, too small
  // gives 0.
  for (const auto& [text, value] : numbers) {
    auto n = parse_json_document(text);
    ASSERT_TRUE(n.ok()) << text;
    EXPECT_EQ(n->number, value) << text;
  }

  const std::pair<std::string, std::string> strings[] = {
      {R"("a\bb\fc")", "a b c"},
      {R"("\x\/\"\\")", "x/\"\\"},
      {R"("\n\r\t")", "\n\r\t"},
      {R"("\u00e9\u+0e9")", "éé"},
      {R"("\uD83D\uDE00")", "\xF0\x9F\x98\x80"},
      {R"("\uD83Dx")", "\xEF\xBF\xBDx"},
      {R"("\uD83D\u0041")",
       "\xEF\xBF\xBD"
       "A"},
      {"\"\xff\x41\"",
       "\xEF\xBF\xBD"
       "A"},
      {"\"\xE3\x81"
       "A\xE0\x80\"",  // a sequence cut short is one character; an overlong start is not
       "\xEF\xBF\xBD"
       "A\xEF\xBF\xBD\xEF\xBF\xBD"},
      {"\"tab\there\"", "tab\there"},  // control bytes are taken as they are
  };
  for (const auto& [doc, text] : strings) {
    auto s = parse_json_document(doc);
    ASSERT_TRUE(s.ok()) << doc << ": " << error_text(s);
    EXPECT_EQ(s->text, text) << doc;
  }

  // A literal is not checked after its last letter: the cursor stops there.
  JsonCursor c{"nullx", 0, 0};
  auto v = parse_json_value(c, 0);
  ASSERT_TRUE(v.ok());
  EXPECT_EQ(c.pos, 4u);
}

TEST(Json, SizeIsBudgeted) {
  // Small values cost far more as a tree than as text: the count of values is bounded.
  std::string many = "[";
  // The array counts as a value too, so this many elements make one more than the limit.
  for (size_t i = 0; i < kMaxJsonValues; ++i) many += "0,";
  many.back() = ']';
  auto r = parse_json_document(many);
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(error_text(r), "JSONが大きすぎます（値が200万個を超えています）");
  // Cutting two characters removes the last "0]" and leaves a comma at the end, which the next
  // line turns into the bracket.
  many.resize(many.size() - 2);  // one value fewer: the array and its elements fit
  many.back() = ']';
  EXPECT_TRUE(parse_json_document(many).ok());

  // Blanks alone would otherwise give a character position fault, so the size must be checked
  // before the content.
  const std::string huge(kMaxJsonBytes + 1, ' ');
  auto h = parse_json_document(huge);
  ASSERT_FALSE(h.ok());
  EXPECT_EQ(error_text(h), "JSONが大きすぎます（64MBまで）");
}

}  // namespace
}  // namespace zelphar
