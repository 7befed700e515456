#include "zelphar/txt_save.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cstring>

#include "io/text_scan.h"
#include "zelphar/safe_publish.h"

namespace zelphar {

namespace {

constexpr size_t kWriteBufferBytes = 1u << 20;
// The largest double needs 309 digits before the point; three of them and four bytes.
constexpr size_t kFixedRoom = 320;
constexpr size_t kLongestLine = 3 * kFixedRoom + 4 * 4 + 8;
constexpr uint64_t kProgressEveryPoints = 200'000;

class FdWriter {
 public:
  explicit FdWriter(int fd) : fd_(fd) { buf_.resize(kWriteBufferBytes); }
  char* room(size_t n) {
    if (used_ + n > buf_.size() && !flush()) used_ = 0;  // the error stays in err_
    return buf_.data() + used_;
  }
  void commit(char* end) { used_ = static_cast<size_t>(end - buf_.data()); }
  bool flush() {
    size_t off = 0;
    while (off < used_ && err_ == 0) {
      const ssize_t n = ::write(fd_, buf_.data() + off, used_ - off);
      if (n < 0 && errno == EINTR) continue;
      if (n < 0)
        err_ = errno;
      else
        off += static_cast<size_t>(n);
    }
    used_ = 0;
    return err_ == 0;
  }
  int error() const { return err_; }

 private:
  int fd_;
  std::vector<char> buf_;
  size_t used_ = 0;
  int err_ = 0;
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
  std::string ext = destination.extension().string();
  if (!ext.empty()) ext.erase(0, 1);
  if (ext.empty() || !text_scan::is_valid_utf8(ext)) return "txt";
  return ext;
}

bool exists_at(const std::filesystem::path& p) {
  struct stat st;
  return ::lstat(p.c_str(), &st) == 0;
}

bool lengths_agree(const TextSaveInput& in) {
  const size_t n = in.positions.size();
  return in.classes.size() == n && (!in.colours || in.colours->size() == n) &&
         (!in.selection || in.selection->size() == n);
}

// Writes every selected point; returns how many, or the error text.
Result<uint64_t> write_lines(FdWriter& out, const TextSaveInput& in, const ProgressSink& progress) {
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
    if (out.error()) return Error{system_error_text(out.error())};
    ++written;
    if (i % kProgressEveryPoints == 0 && !progress(i, n)) return Error{kSaveCancelledText};
  }
  if (!out.flush()) return Error{system_error_text(out.error())};
  return written;
}

}  // namespace

Result<uint64_t> save_points_text(const std::filesystem::path& destination, const TextSaveInput& input,
                                  const ProgressSink& progress) {
  if (exists_at(destination)) return Error{kSaveDestinationExistsText};
  if (!lengths_agree(input)) return Error{kSaveLengthMismatchText};

  Result<TempFile> temp = create_temp_beside(destination, temp_extension(destination));
  if (!temp) return temp.err();
  const auto fail = [&](std::string text) -> Result<uint64_t> {
    ::close(temp->fd);
    remove_quietly(temp->path);
    return Error{std::move(text)};
  };

  FdWriter out(temp->fd);
  Result<uint64_t> written = write_lines(out, input, progress);
  if (!written) return fail(written.err().text);
  // The data reaches the disk before the file shows under its final name.
  if (::fsync(temp->fd) != 0) return fail(system_error_text(errno));
  if (::close(temp->fd) != 0) {
    const int err = errno;
    remove_quietly(temp->path);
    return Error{system_error_text(err)};
  }
  const auto drop = [&](std::string text) -> Result<uint64_t> {
    remove_quietly(temp->path);
    return Error{std::move(text)};
  };
  if (*written == 0) return drop(kSaveNothingText);

  const PublishResult pub = publish_no_replace(temp->path, destination);
  switch (pub.outcome) {
    case PublishOutcome::Published:
      return *written;
    case PublishOutcome::DestinationExists:
      return drop(kSaveDestinationExistsText);
    case PublishOutcome::Failed:
      return drop(pub.system_text);
  }
  return drop(pub.system_text);
}

}  // namespace zelphar
