#pragma once
// A small JSON reader over the raw bytes of a file: builds a tree of values and reports
// the first fault in one Japanese sentence. Lenient where the parcel files need it
// (control bytes in strings, unknown escapes, leading zeros), strict elsewhere.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "zelphar/result.h"

namespace zelphar {

struct JsonMember;

struct JsonValue {
  enum class Kind : uint8_t { Null, Bool, Number, String, Array, Object };
  Kind kind = Kind::Null;
  bool boolean = false;
  double number = 0;
  std::string text;                 // String
  std::vector<JsonValue> items;     // Array, in document order
  std::vector<JsonMember> members;  // Object; names may repeat

  bool is_array() const { return kind == Kind::Array; }
  bool is_object() const { return kind == Kind::Object; }
  bool is_string() const { return kind == Kind::String; }
  bool is_number() const { return kind == Kind::Number; }
  // The first member of that name, or null.
  const JsonValue* member(std::string_view name) const;
};

// A named value of an object (a struct, not a pair: a pair of an incomplete type does
// not compile everywhere).
struct JsonMember {
  std::string name;
  JsonValue value;
};

// A value inside 17 nested containers is refused; that bounds the recursion.
inline constexpr int kMaxJsonDepth = 17;
inline constexpr const char* kJsonTooDeepText = "JSONの入れ子が深すぎます";
// Each value costs about a hundred bytes of tree, so a document of small numbers would
// take twenty times its own size: the number of values and the bytes are budgeted.
inline constexpr size_t kMaxJsonValues = 2'000'000;
inline constexpr const char* kJsonTooManyValuesText = "JSONが大きすぎます（値が{}個を超えています）";
inline constexpr size_t kMaxJsonBytes = 67'108'864;
inline constexpr const char* kJsonTooLargeText = "JSONが大きすぎます（{}MBまで）";
inline constexpr const char* kJsonTrailingText = "JSONの終わりのあとに、余分な文字があります";

struct JsonCursor {
  std::string_view bytes;
  size_t pos = 0;
  size_t values = 0;  // values read so far, against kMaxJsonValues
};

// Reads one value at the cursor (depth 0 for the document's top value) and leaves the
// cursor just after it.
Result<JsonValue> parse_json_value(JsonCursor& cursor, int depth);

// A whole document: one value, then nothing but white space.
Result<JsonValue> parse_json_document(std::string_view bytes);

}  // namespace zelphar
