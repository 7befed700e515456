#include "zelphar/las_io.h"

#include <tbb/blocked_range.h>
#include <tbb/enumerable_thread_specific.h>
#include <tbb/parallel_for.h>
#include <tbb/parallel_invoke.h>
#include <tbb/parallel_reduce.h>
#include <tbb/task_group.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <memory>
#include <new>
#include <string_view>

#include "base/memory.h"
#include "io/input_file.h"
#include "las/laz_codec.h"
#include "las/reader.h"
#include "os/memory.h"
#include "zelphar/utf8.h"

namespace zelphar {

namespace {

// Points read and converted between two progress reports.
constexpr uint64_t kChunkPoints = 1'000'000;
// Records one positioned read of an uncompressed file brings in: enough blocks a chunk
// for every core.
constexpr uint64_t kReadBlockPoints = 8'192;
constexpr uint64_t kConvertGrain = 16'384;
constexpr size_t kTrendHeadBytes = 90;
constexpr std::string_view kTrendPoint = "TREND-POINT";
constexpr size_t kGeneratingSoftwareAt = 58;
constexpr uint64_t kMaxGeoKeys = 200;
constexpr uint16_t kProjectedCrsKey = 3072;
constexpr uint32_t kVariableLazChunks = 0xFFFFFFFF;  // the chunk size of a LAZ with chunks of any length

constexpr const char* kBadScale = "scaleが0または有限値ではありません";
constexpr const char* kBadBounds = "範囲の最小値・最大値が不正です";
constexpr const char* kTruncated = "ファイルが途中で切れています";
constexpr const char* kPointDataTooLong = "点データの長さが大きすぎます";
constexpr const char* kBadStep = "間引く数が正しくありません";
constexpr const char* kBadSize = "点データの大きさが不正です";
constexpr const char* kNotFinite = "点の座標が有限値ではありません";

bool mul_overflows(uint64_t a, uint64_t b, uint64_t& out) {
  return __builtin_mul_overflow(a, b, &out);
}

Vec3d vec(const double v[3]) {
  return {v[0], v[1], v[2]};
}

las::FileWindow las_window(FileWindow w) {
  return {w.offset, w.length};
}

// Size of the LAS file (of its window), or the system's text.
Result<uint64_t> file_size_of(const std::filesystem::path& path, FileWindow window) {
  // A FIFO under the chosen name must be refused, not waited on.
  Result<zos::File> file = open_input_file(path);
  if (!file) return file.err();
  const uint64_t outer = zos::query_open(file->fd()).size;
  const uint64_t base = std::min(window.offset, outer);
  return std::min(window.length, outer - base);
}

std::optional<LoadError> check_scales_and_bounds(const las::Header& h) {
  for (double s : h.scaling.scale)
    if (s == 0 || !std::isfinite(s)) return LoadError::bad_content(kBadScale);
  for (int a = 0; a < 3; ++a)
    if (!std::isfinite(h.min[a]) || !std::isfinite(h.max[a]) || h.min[a] > h.max[a])
      return LoadError::bad_content(kBadBounds);
  return std::nullopt;
}

// Every LAZ chunk opens with one whole raw record, so a count that needs more chunks than
// the file has room for is damage, not a large cloud (and must not read as one).
bool laz_chunks_fit(const las::Header& h, uint64_t file_size) {
  las::LazParams params;
  std::string error;
  const las::Vlr* v = nullptr;
  for (const las::Vlr& c : h.vlrs)
    if (c.user_id == las::kLazVlrUserId && c.record_id == las::kLazVlrRecordId) v = &c;
  if (!v || !las::parse_laz_params(v->data, params, error)) return true;  // the reader says why
  if (params.chunk_size == 0 || params.chunk_size == kVariableLazChunks) return true;
  const uint64_t chunks = h.point_count / params.chunk_size + (h.point_count % params.chunk_size != 0);
  uint64_t least = 0;
  if (mul_overflows(chunks, h.record_length, least)) return false;
  return h.offset_to_point_data <= file_size && least <= file_size - h.offset_to_point_data;
}

std::optional<LoadError> check_point_data_fits(const las::Header& h, uint64_t file_size) {
  if (h.compressed) {
    if (!laz_chunks_fit(h, file_size)) return LoadError::bad_content(kTruncated);
    return std::nullopt;
  }
  uint64_t bytes = 0, end = 0;
  if (mul_overflows(h.point_count, h.record_length, bytes) ||
      __builtin_add_overflow(bytes, h.offset_to_point_data, &end))
    return LoadError::bad_content(kPointDataTooLong);
  if (end > file_size) return LoadError::bad_content(kTruncated);
  return std::nullopt;
}

LasInfo summary_of(const las::Header& h, uint64_t file_size) {
  LasInfo info;
  info.point_count = h.point_count;
  info.bounds_min = vec(h.min);
  info.bounds_max = vec(h.max);
  info.version_major = h.version_major;
  info.version_minor = h.version_minor;
  info.point_format = h.point_format;
  info.has_colour = las::format_has_colour(h.point_format);
  info.file_size = file_size;
  info.point_record_length = h.record_length;
  info.compressed = h.compressed;
  return info;
}

}  // namespace

LoadResult<LasInfo> read_las_info(const std::filesystem::path& path, FileWindow window) {
  auto size = file_size_of(path, window);
  if (!size) return LoadError::read_failed(size.err().text);
  las::Header h;
  std::string error;
  if (!las::read_header(path_utf8(path), h, error, las_window(window))) return LoadError::bad_content(error);
  if (auto e = check_scales_and_bounds(h)) return *e;
  if (auto e = check_point_data_fits(h, *size)) return *e;
  return summary_of(h, *size);
}

std::optional<PlaneZone> zone_from_epsg(uint64_t code) {
  struct Range {
    uint64_t first, last;
  };
  // JGD2011, JGD2000 and Tokyo: zones 1..19 in order.
  constexpr Range kRanges[] = {{6669, 6687}, {2443, 2461}, {30161, 30179}};
  for (const Range& r : kRanges)
    if (code >= r.first && code <= r.last) return static_cast<PlaneZone>(code - r.first + 1);
  return std::nullopt;
}

std::optional<PlaneZone> zone_from_wkt(std::span<const uint8_t> data) {
  const std::string_view text(reinterpret_cast<const char*>(data.data()), data.size());
  constexpr std::string_view kKey = "\"EPSG\",\"";
  const size_t at = text.rfind(kKey);
  if (at == std::string_view::npos) return std::nullopt;
  uint64_t code = 0;
  size_t i = at + kKey.size(), digits = 0;
  for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i, ++digits) {
    code = code * 10 + static_cast<uint64_t>(text[i] - '0');
    if (code > UINT32_MAX) return std::nullopt;
  }
  if (digits == 0) return std::nullopt;
  return zone_from_epsg(code);
}

std::optional<PlaneZone> zone_from_geokeys(std::span<const uint8_t> data, bool& stop) {
  stop = false;
  auto word = [&](uint64_t i, uint16_t& out) {
    if ((i + 1) * 2 > data.size()) return false;
    std::memcpy(&out, data.data() + 2 * i, 2);
    return true;
  };
  uint16_t count = 0;
  if (data.size() < 8 || !word(3, count)) {
    stop = true;
    return std::nullopt;
  }
  const uint64_t keys = count < kMaxGeoKeys ? count : kMaxGeoKeys;
  for (uint64_t k = 0; k < keys; ++k) {
    const uint64_t at = 4 + 4 * k;
    uint16_t id = 0, location = 0, value = 0;
    if (!word(at, id)) {
      stop = true;
      return std::nullopt;
    }
    if (id != kProjectedCrsKey) continue;
    if (!word(at + 1, location) || !word(at + 3, value)) {
      stop = true;
      return std::nullopt;
    }
    if (location != 0) continue;
    if (auto z = zone_from_epsg(value)) return z;
  }
  return std::nullopt;
}

std::optional<PlaneZone> las_plane_zone(const std::filesystem::path& path) {
  las::Header h;
  std::string error;
  if (!las::read_header(path_utf8(path), h, error)) return std::nullopt;
  for (const auto* list : {&h.vlrs, &h.evlrs}) {
    for (const las::Vlr& v : *list) {
      if (v.record_id == las::kWktRecordId) {
        if (auto z = zone_from_wkt(v.data)) return z;
      } else if (v.record_id == las::kGeoKeyRecordId) {
        bool stop = false;
        auto z = zone_from_geokeys(v.data, stop);
        if (z || stop) return z;
      }
    }
  }
  return std::nullopt;
}

bool is_trend_point_las(const std::filesystem::path& path) {
  Result<zos::File> file = open_input_file(path);
  if (!file) return false;
  char head[kTrendHeadBytes];
  size_t got = 0;
  std::string error;
  if (!zos::read_at(file->fd(), 0, head, sizeof head, got, error) || got < sizeof head) return false;
  return std::memcmp(head, "LASF", 4) == 0 &&
         std::string_view(head + kGeneratingSoftwareAt, kTrendPoint.size()) == kTrendPoint;
}

uint64_t thinning_step_for(uint64_t n, const LoadLimits& limits) {
  const uint64_t m = limits.max_points, b = limits.memory_budget;
  if (b == 0) return 1;
  uint64_t c = 0;
  if (mul_overflows(n, kBytesPerKeptPoint, c)) c = UINT64_MAX;
  if (c <= b && (m == 0 || n <= m)) return 1;
  const uint64_t a = m > 0 ? n / m + (n % m != 0) : 1;
  const uint64_t cb = c / b + (c % b != 0);
  const uint64_t step = a > cb ? a : cb;
  return step < 2 ? 2 : step;
}

LoadResult<uint64_t> auto_thinning_step(const std::filesystem::path& path, const LoadLimits& limits) {
  auto info = read_las_info(path);
  if (!info) return info.err();
  return thinning_step_for(info->point_count, limits);
}

namespace {

using LowBytes = std::array<uint8_t, 3>;

struct LoadState {
  PointCloud cloud;
  // The colours' low bytes, needed only when every value of the file fits in 8 bits. Left
  // unset and untouched: once a 16-bit value is seen nobody writes them, so most files
  // never back them with pages.
  std::unique_ptr<LowBytes[]> low;
  std::atomic<bool> wide_seen{false};
  bool sixteen_bit = false;
};

// Large pages cost a fraction of the page faults, but only as many as the system holds
// free: where free memory is in pieces (the page cache fills it on a desktop that has run
// a while) the kernel compacts memory for more under locks every core waits on, and a
// first load on all cores took three times as long. So they are asked for at the front of
// the lists only, as far as half the free ones reach.
// `populate`: back the whole list with pages now; else the caller does it as it goes.
template <class T>
std::optional<LoadError> reserve_list(std::vector<T>& v, uint64_t kept, uint64_t& large_budget,
                                      bool populate) {
  if (auto st = reserve_checked(v, kept); !st) return LoadError::bad_content(st.err().text);
  const size_t bytes = v.capacity() * sizeof(T);
  const size_t large = static_cast<size_t>(std::min<uint64_t>(bytes, large_budget));
  if (large > 0) zos::advise_large_pages(v.data(), large);
  large_budget -= large;
  // The lists grow a round ahead on one thread each; with their pages already there, that
  // growth is a plain fill that keeps up with the conversion on every core.
  if (populate) populate_in_parallel(v.data(), bytes);
  return std::nullopt;
}

std::optional<LoadError> reserve_lists(LoadState& s, uint64_t kept, bool colour, bool populate) {
  uint64_t large = zos::free_large_page_bytes() / 2;
  if (auto e = reserve_list(s.cloud.positions, kept, large, populate)) return e;
  if (auto e = reserve_list(s.cloud.classes, kept, large, populate)) return e;
  if (!colour) return std::nullopt;
  if (auto e = reserve_list(s.cloud.colours, kept, large, populate)) return e;
  const uint64_t low_bytes = kept * sizeof(LowBytes);
  if (auto st = check_reservation(low_bytes); !st) return LoadError::bad_content(st.err().text);
  s.low.reset(new (std::nothrow) LowBytes[static_cast<size_t>(kept)]);
  if (!s.low) return LoadError::bad_content(reservation_error_text(low_bytes));
  return std::nullopt;
}

std::unique_ptr<las::Reader> open_reader(const std::filesystem::path& path, bool parallel, std::string& error,
                                         FileWindow window = {}) {
  auto r = las::Reader::open(path_utf8(path), parallel, error, las_window(window));
  if (!r && parallel) {
    error.clear();
    r = las::Reader::open(path_utf8(path), false, error, las_window(window));
  }
  return r;
}

// What turns a record into a kept point.
struct Conversion {
  las::RecordLayout layout;
  bool colour = false, extended = false;
  size_t record_length = 0;
  double scale[3] = {}, offset[3] = {};
  Vec3d origin;
};

// What a block of records adds besides its points; blocks are merged in any order.
struct BlockTally {
  ClassHistogram classes{};
  bool sixteen_bit = false, not_finite = false;
  void merge(const BlockTally& o) {
    for (size_t c = 0; c < classes.size(); ++c)
      classes[c] = o.classes[c] > UINT64_MAX - classes[c] ? UINT64_MAX : classes[c] + o.classes[c];
    sixteen_bit |= o.sixteen_bit;
    not_finite |= o.not_finite;
  }
};

// Where kept points go: the lists' storage, reserved in full before loading, so it never
// moves while they grow and threads can fill slots below their size meanwhile.
struct Slots {
  Vec3f* positions;
  uint8_t* classes;
  Rgba* colours;
  LowBytes* low;
  std::atomic<bool>* wide_seen;
};

Slots slots_of(LoadState& s) {
  return {s.cloud.positions.data(), s.cloud.classes.data(), s.cloud.colours.data(), s.low.get(),
          &s.wide_seen};
}

uint64_t kept_before(uint64_t index, uint64_t step) {
  return index / step + (index % step != 0);
}

// Converts records of file indices [first, first + n) into the slots of the kept ones
// (kept number = index / step): each kept point has its own slot, so blocks run side by side.
void convert_records(const Slots& out, const Conversion& c, const uint8_t* records, uint64_t first,
                     uint64_t n, uint64_t step, BlockTally& tally) {
  Vec3f* positions = out.positions;
  uint8_t* classes = out.classes;
  Rgba* colours = out.colours;
  // A block started after a 16-bit value was seen keeps no low bytes: they will not be read.
  LowBytes* low = c.colour && !out.wide_seen->load(std::memory_order_relaxed) ? out.low : nullptr;
  bool wide = false, bad = false;
  for (uint64_t i = 0; i < n; ++i) {
    const uint8_t* rec = records + i * c.record_length;
    uint16_t rgb[3] = {0, 0, 0};
    if (c.colour) {
      std::memcpy(rgb, rec + c.layout.rgb, 6);
      wide |= (rgb[0] | rgb[1] | rgb[2]) > 255;
    }
    const uint64_t index = first + i;
    if (step != 1 && index % step != 0) continue;
    const size_t slot = static_cast<size_t>(step == 1 ? index : index / step);
    // world = raw × scale + offset, then minus origin, all in 64-bit floats.
    const double x = las::read_i32(rec) * c.scale[0] + c.offset[0];
    const double y = las::read_i32(rec + 4) * c.scale[1] + c.offset[1];
    const double z = las::read_i32(rec + 8) * c.scale[2] + c.offset[2];
    const Vec3f p{static_cast<float>(x - c.origin.x), static_cast<float>(y - c.origin.y),
                  static_cast<float>(z - c.origin.z)};
    bad |= !is_finite(p);
    positions[slot] = p;
    classes[slot] = las::record_class(rec, c.extended);
    histogram_add(tally.classes, classes[slot]);
    if (c.colour) {
      colours[slot] = {static_cast<uint8_t>(rgb[0] >> 8), static_cast<uint8_t>(rgb[1] >> 8),
                       static_cast<uint8_t>(rgb[2] >> 8), 255};
      if (low)
        low[slot] = {static_cast<uint8_t>(rgb[0] & 0xFF), static_cast<uint8_t>(rgb[1] & 0xFF),
                     static_cast<uint8_t>(rgb[2] & 0xFF)};
    }
  }
  if (wide) out.wide_seen->store(true, std::memory_order_relaxed);
  tally.sixteen_bit |= wide;
  tally.not_finite |= bad;
}

// Makes room for the kept points of file indices below `end`, the lists side by side:
// their zeroing is what one thread cannot keep up with.
void grow_lists(LoadState& s, uint64_t end, uint64_t step, bool colour) {
  const size_t kept = static_cast<size_t>(kept_before(end, step));
  tbb::parallel_invoke([&] { s.cloud.positions.resize(kept); }, [&] { s.cloud.classes.resize(kept); },
                       [&] {
                         if (colour) s.cloud.colours.resize(kept);
                       });
}

// The tally of one round, which fails with the first error in file order.
std::optional<LoadError> apply_tally(LoadState& s, const BlockTally& t) {
  if (t.not_finite) return LoadError::bad_content(kNotFinite);
  if (t.sixteen_bit) s.sixteen_bit = true;
  BlockTally whole;
  whole.classes = s.cloud.class_histogram;
  whole.merge(t);
  s.cloud.class_histogram = whole.classes;
  return std::nullopt;
}

// Converts one decoded chunk whose first record has file index `first` on the thread pool.
std::optional<LoadError> convert_chunk(LoadState& s, const Conversion& c, const std::vector<uint8_t>& buf,
                                       uint64_t first, uint64_t n, uint64_t step) {
  grow_lists(s, first + n, step, c.colour);
  const Slots out = slots_of(s);
  const BlockTally tally = tbb::parallel_reduce(
      tbb::blocked_range<uint64_t>(0, n, kConvertGrain), BlockTally{},
      [&](const tbb::blocked_range<uint64_t>& r, BlockTally t) {
        convert_records(out, c, buf.data() + r.begin() * c.record_length, first + r.begin(), r.size(), step,
                        t);
        return t;
      },
      [](BlockTally a, const BlockTally& b) {
        a.merge(b);
        return a;
      });
  return apply_tally(s, tally);
}

constexpr uintptr_t kPageBytes = 4096;
// Large-page multiples, see split_at_multiples.
constexpr uintptr_t kPieceBytes = 2u << 20;

char* page_ceil(char* p) {
  return reinterpret_cast<char*>((reinterpret_cast<uintptr_t>(p) + kPageBytes - 1) & ~(kPageBytes - 1));
}

// The pages under slots [from, to) of `list` (room for `capacity`), in pieces. Both ends
// are rounded up to a page, so the pieces of neighbouring slot ranges meet exactly and
// never touch a page holding slots below `from`, which another thread may be filling.
template <class T>
void add_page_pieces(std::vector<MemorySpan>& out, T* list, size_t capacity, size_t from, size_t to) {
  char* end =
      std::min(page_ceil(reinterpret_cast<char*>(list + to)), reinterpret_cast<char*>(list + capacity));
  split_at_multiples(page_ceil(reinterpret_cast<char*>(list + from)), end, kPieceBytes, out);
}

// The pieces under the kept points of file indices [from, to).
std::vector<MemorySpan> page_pieces(LoadState& s, uint64_t from, uint64_t to, uint64_t step, bool colour) {
  const size_t a = static_cast<size_t>(kept_before(from, step)),
               b = static_cast<size_t>(kept_before(to, step));
  std::vector<MemorySpan> pieces;
  auto add = [&](auto& list) { add_page_pieces(pieces, list.data(), list.capacity(), a, b); };
  add(s.cloud.positions);
  add(s.cloud.classes);
  if (colour) add(s.cloud.colours);
  return pieces;
}

// Uncompressed records: blocks read with positioned reads and converted side by side, a
// round at a time so that progress is told and cancelling is heard between rounds. The
// lists grow for the next round while this one is converted, into pages backed while the
// round before was: faulting fresh pages is the kernel's work under its own locks, so it
// goes on beside the reads and conversions instead of before them all.
std::optional<LoadError> load_uncompressed(LoadState& s, const las::Reader& reader, const Conversion& c,
                                           uint64_t n_total, uint64_t step, const ProgressSink& progress) {
  tbb::enumerable_thread_specific<std::vector<uint8_t>> buffers;
  const Slots out = slots_of(s);
  auto round_end = [&](uint64_t done, uint64_t rounds) {
    return std::min(n_total, done + rounds * kChunkPoints);
  };
  populate_spans(page_pieces(s, 0, round_end(0, 2), step, c.colour));
  grow_lists(s, round_end(0, 1), step, c.colour);
  for (uint64_t done = 0; done < n_total;) {
    const uint64_t round = std::min(n_total - done, kChunkPoints);
    const uint64_t blocks = (round + kReadBlockPoints - 1) / kReadBlockPoints;
    const std::vector<MemorySpan> pieces =
        page_pieces(s, round_end(done, 2), round_end(done, 3), step, c.colour);
    std::vector<BlockTally> tallies(blocks);
    std::vector<std::string> errors(blocks);
    tbb::task_group growing;
    growing.run([&] { grow_lists(s, round_end(done, 2), step, c.colour); });
    // The pieces are spread evenly over the tasks: task t is a piece where the count of
    // pieces up to it steps up, else record block t minus the pieces before it.
    const uint64_t n_pieces = pieces.size(), tasks = blocks + n_pieces;
    tbb::parallel_for(tbb::blocked_range<uint64_t>(0, tasks, 1), [&](const tbb::blocked_range<uint64_t>& r) {
      std::vector<uint8_t>& buf = buffers.local();
      for (uint64_t t = r.begin(); t != r.end(); ++t) {
        const uint64_t pieces_before = t * n_pieces / tasks;
        if ((t + 1) * n_pieces / tasks > pieces_before) {
          populate_span(pieces[pieces_before]);
          continue;
        }
        const uint64_t b = t - pieces_before;
        const uint64_t first = done + b * kReadBlockPoints;
        const uint64_t n = std::min(kReadBlockPoints, done + round - first);
        buf.resize(static_cast<size_t>(n * c.record_length));
        if (reader.read_records_at(first, n, buf.data(), errors[b]))
          convert_records(out, c, buf.data(), first, n, step, tallies[b]);
      }
    });
    growing.wait();
    for (uint64_t b = 0; b < blocks; ++b) {
      if (!errors[b].empty()) return LoadError::bad_content(errors[b]);
      if (tallies[b].not_finite) return LoadError::bad_content(kNotFinite);
    }
    BlockTally t;
    for (const BlockTally& b : tallies) t.merge(b);
    if (auto e = apply_tally(s, t)) return e;
    done += round;
    if (!progress(done, n_total)) return LoadError::cancelled();
  }
  return std::nullopt;
}

std::optional<LoadError> load_compressed(LoadState& s, las::Reader& reader, const Conversion& c,
                                         uint64_t n_total, uint64_t step, const ProgressSink& progress) {
  std::vector<uint8_t> buf;
  std::string error;
  uint64_t done = 0;
  while (done < n_total) {
    const uint64_t want = std::min(n_total - done, kChunkPoints);
    uint64_t n = 0;
    if (!reader.read(want, buf, n, error)) return LoadError::bad_content(error);
    if (n == 0) return LoadError::bad_content(kTruncated);
    if (auto e = convert_chunk(s, c, buf, done, n, step)) return e;
    done += n;
    if (!progress(done, n_total)) return LoadError::cancelled();
  }
  return std::nullopt;
}

// Sets the colours from the high bytes already there, or from the low bytes when every
// value of the file fits in 8 bits.
void finish_colours(LoadState& s) {
  if (s.sixteen_bit) return;
  Rgba* colours = s.cloud.colours.data();
  const LowBytes* low = s.low.get();
  tbb::parallel_for(tbb::blocked_range<size_t>(0, s.cloud.colours.size(), kConvertGrain),
                    [&](const tbb::blocked_range<size_t>& r) {
                      for (size_t i = r.begin(); i != r.end(); ++i)
                        colours[i] = {low[i][0], low[i][1], low[i][2], 255};
                    });
}

LoadResult<PointCloud> load_attempt(const std::filesystem::path& path, FileWindow window, uint64_t step,
                                    const LoadLimits& limits, const ProgressSink& progress, bool parallel) {
  if (step == 0) return LoadError::bad_content(kBadStep);
  auto info = read_las_info(path, window);
  if (!info) return info.err();
  const uint64_t n_total = info->point_count;
  const uint64_t kept = n_total / step + (n_total % step != 0);
  uint64_t bytes = 0;
  if (mul_overflows(kept, kBytesPerKeptPoint, bytes)) return LoadError::bad_content(kBadSize);
  // The loader answers to the memory budget only; the step chosen on open keeps the
  // point limit.
  if (auto e = check_load_limits(kept, LoadLimits{UINT64_MAX, limits.memory_budget})) return *e;

  LoadState s;
  if (auto e = reserve_lists(s, kept, info->has_colour, info->compressed)) return *e;
  std::string error;
  auto reader = open_reader(path, parallel, error, window);
  if (!reader) return LoadError::bad_content(error);
  const las::Header& h = reader->header();
  s.cloud.origin = origin_of_bounds(info->bounds_min, info->bounds_max);
  Conversion c;
  if (!las::make_layout(h.point_format, h.record_length, c.layout, error))
    return LoadError::bad_content(error);
  c.colour = las::format_has_colour(h.point_format);
  c.extended = las::is_extended_format(h.point_format);
  c.record_length = h.record_length;
  for (int a = 0; a < 3; ++a) {
    c.scale[a] = h.scaling.scale[a];
    c.offset[a] = h.scaling.offset[a];
  }
  c.origin = s.cloud.origin;
  if (auto e = h.compressed ? load_compressed(s, *reader, c, n_total, step, progress)
                            : load_uncompressed(s, *reader, c, n_total, step, progress))
    return *e;

  PointCloud& cloud = s.cloud;
  if (info->has_colour) finish_colours(s);
  s.low.reset();
  cloud.source_point_count = n_total;
  cloud.bounds_min = info->bounds_min;
  cloud.bounds_max = info->bounds_max;
  cloud.las_version = {info->version_major, info->version_minor};
  cloud.point_format = info->point_format;
  cloud.has_colour = info->has_colour;
  return std::move(cloud);
}

}  // namespace

LoadResult<PointCloud> load_las(const std::filesystem::path& path, uint64_t step, const LoadLimits& limits,
                                const ProgressSink& progress, FileWindow window) {
  auto first = load_attempt(path, window, step, limits, progress, true);
  if (first || first.err().kind != LoadError::Kind::BadContent) return first;
  // A parallel LAZ decode that went wrong is retried once in file order.
  auto info = read_las_info(path, window);
  if (info && info->compressed) return load_attempt(path, window, step, limits, progress, false);
  return first;
}

}  // namespace zelphar
