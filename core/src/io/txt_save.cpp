/*
 * Writes points as lines of three coordinates with three decimals, an optional colour and a class,
 * separated by spaces. save_points_text checks the input and gives write_new_file a callback, in
 * which write_lines formats each point into a LineBuffer that goes to the sink whenever the next
 * line might not fit. A failed write is remembered in the buffer, so write_lines looks for it
 * after each line and at the last flush.
 */
#include "zelphar/txt_save.h"

#include <charconv>
#include <cstring>

#include "zelphar/safe_publish.h"
#include "zelphar/utf8.h"

namespace zelphar {

namespace {

constexpr size_t kWriteBufferBytes = 1u << 20;
// The largest double needs 309 digits before the point; three of them and four bytes.
constexpr size_t kFixedRoom = 320;
// Comes to 984 bytes: 960 for the coordinates, 16 for colour and class with their separators, and
// 8 spare.
constexpr size_t kLongestLine = 3 * kFixedRoom + 4 * 4 + 8;
constexpr uint64_t kProgressEveryPoints = 200'000;

// Lines are put straight into one large buffer that goes out whole.
class LineBuffer {
 public:
  explicit LineBuffer(const NewFileSink& out) : out_(out) { buf_.resize(kWriteBufferBytes); }
  // Gives space for n bytes, where n must not exceed the buffer size. The caller writes there and
  // then passes the end of its text to commit, before asking for room again.
  char* room(size_t n) {
    if (used_ + n > buf_.size()) flush();  // a failure stays in failure_
    return buf_.data() + used_;
  }
  void commit(char* end) { used_ = static_cast<size_t>(end - buf_.data()); }
  bool flush() {
    // After the first failure nothing more is written and its text is kept, but used_ is still
    // reset so that room keeps returning valid space.
    if (failure_.empty())
      if (Status s = out_.write(buf_.data(), used_); !s) failure_ = s.err().text;
    used_ = 0;
    return failure_.empty();
  }
  const std::string& failure() const { return failure_; }

 private:
  const NewFileSink& out_;
  std::vector<char> buf_;
  size_t used_ = 0;
  std::string failure_;
};

char* put_fixed3(char* p, double v) {
  char* end = p + kFixedRoom;
  auto r = std::to_chars(p, end, v, std::chars_format::fixed, 3);
  return r.ec == std::errc() ? r.ptr : p;
}

char* put_uint(char* p, unsigned v) {
  return std::to_chars(p, p + 4, v).ptr;
}

std::string temp_extension(const std::filesystem::path& destination) {
  std::string ext = path_utf8(destination.extension());
  if (!ext.empty()) ext.erase(0, 1);
  if (ext.empty() || !utf8_valid(ext)) return "txt";
  return ext;
}

bool lengths_agree(const TextSaveInput& in) {
  const size_t n = in.positions.size();
  // The arrays are read with one shared index, so each one present must be as long as the
  // positions.
  return in.classes.size() == n && (!in.colours || in.colours->size() == n) &&
         (!in.selection || in.selection->size() == n);
}

// Writes every selected point; returns how many, or the error text.
Result<uint64_t> write_lines(LineBuffer& out, const TextSaveInput& in, const ProgressSink& progress) {
  const size_t n = in.positions.size();
  uint64_t written = 0;
  for (size_t i = 0; i < n; ++i) {
    if (in.selection && (*in.selection)[i] == 0) continue;
    const Vec3d w = to_world(in.origin, in.positions[i]);
    const double first = in.x_is_north ? w.x : w.y;
    const double second = in.x_is_north ? w.y : w.x;
    char* p = out.room(kLongestLine);
    p = put_fixed3(p, first);
    *p++ = ' ';
    p = put_fixed3(p, second);
    *p++ = ' ';
    p = put_fixed3(p, w.z);
    *p++ = ' ';
    if (in.colours) {
      const Rgba& c = (*in.colours)[i];
      for (int k = 0; k < 3; ++k) {
        p = put_uint(p, c[k]);
        *p++ = ' ';
      }
    }
    p = put_uint(p, in.classes[i]);
    *p++ = '\n';
    out.commit(p);
    if (!out.failure().empty()) return Error{out.failure()};
    ++written;
    if (i % kProgressEveryPoints == 0 && !progress(i, n)) return Error{kSaveCancelledText};
  }
  // The last lines are still in the buffer here, and a failure to write them would otherwise go
  // unnoticed.
  if (!out.flush()) return Error{out.failure()};
  return written;
}

}  // namespace

Result<uint64_t> save_points_text(const std::filesystem::path& destination, const TextSaveInput& input,
                                  const ProgressSink& progress) {
  if (destination_taken(destination)) return Error{kSaveDestinationExistsText};
  if (!lengths_agree(input)) return Error{kSaveLengthMismatchText};

  uint64_t written = 0;
  const NewFileOptions options{.temp_extension = temp_extension(destination),
                               .exists_text = kSaveDestinationExistsText};
  Status saved = write_new_file(destination, options, [&](const NewFileSink& sink) -> Status {
    LineBuffer out(sink);
    Result<uint64_t> lines = write_lines(out, input, progress);
    if (!lines) return lines.err();
    // A selection without points is an error, so the caller is not told that an empty file was
    // saved.
    if (*lines == 0) return Error{kSaveNothingText};
    written = *lines;
    return {};
  });
  if (!saved) return saved.err();
  return written;
}

}  // namespace zelphar
