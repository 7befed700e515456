#pragma once
// Group-code pairs of a DXF file, from ASCII text or from the binary form.

#include <cstdint>
#include <string>
#include <string_view>

namespace dxf::detail {

enum class ValueType { String, Real, Int, Bool, Binary };

ValueType value_type(int code);

struct Group {
  int code = 0;
  std::string_view text;  // String values (raw bytes of the file's code page)
  double real = 0;        // Real values
  int64_t integer = 0;    // Int and Bool values
};

// Pulls the groups of one file in order. next() returns false at the end of the data
// or on a fault; failed() tells which, error() gives the Japanese reason.
class GroupSource {
 public:
  explicit GroupSource(std::string_view bytes);
  // The ASCII groups of bytes[begin, end), `begin` being the start of a group: one piece
  // of a section read on its own. A blank line there is a fault, whatever follows it.
  GroupSource(std::string_view bytes, size_t begin, size_t end);

  bool next(Group& g) {
    if (!error_.empty()) return false;
    return binary_ ? next_binary(g) : next_ascii(g);
  }
  bool failed() const { return !error_.empty(); }
  const std::string& error() const { return error_; }
  // Where the last group came from, for messages ("12行目" / "340バイト目").
  std::string where() const;

  bool binary() const { return binary_; }
  size_t pos() const { return pos_; }     // offset of the next group
  size_t lines() const { return line_; }  // ASCII: lines consumed so far
  // Goes on from a group start reached by other means, `lines` lines into the file.
  void resume_at(size_t pos, size_t lines) {
    pos_ = pos;
    line_ = lines;
  }

 private:
  bool next_ascii(Group& g);
  bool next_ascii_general(Group& g);
  bool next_binary(Group& g);
  bool fail(std::string text);

  std::string_view data_;
  size_t pos_ = 0;
  size_t line_ = 0;         // ASCII: lines consumed so far
  size_t group_start_ = 0;  // ASCII: line of the last code; binary: its byte offset
  bool binary_ = false;
  bool wide_codes_ = false;  // binary R13 and later: 2-byte group codes
  bool piece_ = false;       // reading one piece of a section
  std::string error_;
};

inline constexpr std::string_view kBinarySentinel("AutoCAD Binary DXF\r\n\x1a\0", 22);

}  // namespace dxf::detail
