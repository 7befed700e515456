/*
 * Loads a delimited text file into a PointCloud by parsing it twice, in chunks that workers handle
 * in parallel. The first pass counts the points and finds their bounds and largest colour; the
 * second writes each point straight into arrays of that size. Between the passes the results of
 * the first become the array sizes, the origin, the colour shift and each chunk's starting index,
 * so the passes cannot be swapped or merged. Workers put their results into slots, and a second
 * callback takes the slots in file order to add totals, report progress and choose the error to
 * return.
 */
#include "zelphar/txt_load.h"

#include <tbb/blocked_range.h>
#include <tbb/enumerable_thread_specific.h>
#include <tbb/parallel_for.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

#include "base/memory.h"
#include "io/text_chunks.h"
#include "io/text_scan.h"
#include "zelphar/txt_io.h"

namespace zelphar {

namespace {

constexpr uint64_t kProgressEveryPoints = 100'000;
constexpr uint8_t kDefaultClass = 1;
constexpr uint64_t kMissingColour = 128;
// The clamp to this value comes before the cast to an integer, because converting a double outside
// the integer's range is undefined.
constexpr double kMaxColourValue = 4'294'967'295.0;
constexpr double kMaxClassValue = 254.0;
constexpr size_t kSmallIntegerDigits = 9;  // below 2^32, so no clamp
// As the largest size_t, this also compares as past the end of any field list.
constexpr size_t kNone = std::numeric_limits<size_t>::max();

// Zero-based column of each role, with kNone for a role the file does not have.
struct Columns {
  size_t north = kNone, east = kNone, elevation = kNone;
  size_t red = kNone, green = kNone, blue = kNone, cls = kNone;
  size_t last_coordinate = 0;  // a line needs more fields than this
  size_t fields_needed = 0;    // no column past these is read
  // Colour counts only as a full set: with red and green but no blue, the cloud is loaded without
  // colour.
  bool colours() const { return red != kNone && green != kNone && blue != kNone; }
};

// Turns the list of roles into column numbers, or nothing when a coordinate is missing. North,
// East, Elevation, Skip, Class gives north 0, east 1, elevation 2 and cls 4, so last_coordinate is
// 2 and fields_needed is 5.
std::optional<Columns> resolve_roles(std::span<const TxtRole> roles) {
  Columns c;
  for (size_t i = 0; i < roles.size(); ++i) {
    size_t* slot = nullptr;
    switch (roles[i]) {
      case TxtRole::North:
        slot = &c.north;
        break;
      case TxtRole::East:
        slot = &c.east;
        break;
      case TxtRole::Elevation:
        slot = &c.elevation;
        break;
      case TxtRole::Red:
        slot = &c.red;
        break;
      case TxtRole::Green:
        slot = &c.green;
        break;
      case TxtRole::Blue:
        slot = &c.blue;
        break;
      case TxtRole::Class:
        slot = &c.cls;
        break;
      default:
        break;  // Skip and values of 8 and above
    }
    if (slot && *slot == kNone) *slot = i;  // the leftmost column of a role wins
  }
  if (c.north == kNone || c.east == kNone || c.elevation == kNone) return std::nullopt;
  c.last_coordinate = std::max({c.north, c.east, c.elevation});
  c.fields_needed = c.last_coordinate + 1;
  // Colour and class columns widen the split but do not become required: a line that ends after
  // its coordinates is still a point and gets default values.
  for (size_t col : {c.red, c.green, c.blue, c.cls})
    if (col != kNone) c.fields_needed = std::max(c.fields_needed, col + 1);
  return c;
}

// Splits the line and reads its coordinates into (east, north, elevation).
bool read_point(std::string_view line, TxtDelimiter d, const Columns& c,
                std::vector<std::string_view>& fields, Vec3d& p) {
  // The caller's vector is filled again for each line, so its storage can be reused instead of
  // allocated per line.
  split_text_fields_into(line, d, fields, c.fields_needed);
  if (fields.size() <= c.last_coordinate) return false;
  // A failed parse can leave p partly overwritten, so callers use p only after a true result.
  // Header lines whose coordinate fields are not numbers drop out here.
  if (!text_scan::parse_decimal(fields[c.east], p.x) || !text_scan::parse_decimal(fields[c.north], p.y) ||
      !text_scan::parse_decimal(fields[c.elevation], p.z))
    return false;
  // One infinite coordinate would make the bounds infinite, so such a line is not a point in
  // either pass.
  return std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(p.z);
}

// Colour and class fields are mostly a few plain digits, whose value needs no
// floating-point parse; the result is the one the parse gives.
bool small_integer(std::string_view s, uint64_t& out) {
  // An empty field is refused here and left to the full parse, which decides what it means.
  if (s.empty() || s.size() > kSmallIntegerDigits) return false;
  uint64_t v = 0;
  for (char ch : s) {
    // A character below '0' gives a negative difference that the cast turns into a large number,
    // so one comparison rejects both sides: '-' gives 253.
    if (static_cast<unsigned char>(ch - '0') >= 10) return false;
    v = v * 10 + static_cast<uint64_t>(ch - '0');
  }
  out = v;
  return true;
}

// Reads a colour without scaling it. A field holding 300.7 gives 300, -5 gives 0 and a value of
// 1e12 gives 4294967295; an absent or unparsable field gives kMissingColour.
uint64_t colour_value(const std::vector<std::string_view>& fields, size_t column) {
  if (column >= fields.size()) return kMissingColour;
  if (uint64_t n; small_integer(fields[column], n)) return n;
  double v;
  if (!text_scan::parse_decimal(fields[column], v)) return kMissingColour;
  if (!(v > 0)) return 0;  // negative and not-a-number
  return static_cast<uint64_t>(std::min(v, kMaxColourValue));
}

uint8_t class_value(const std::vector<std::string_view>& fields, size_t column) {
  if (column >= fields.size()) return kDefaultClass;
  if (uint64_t n; small_integer(fields[column], n))
    return n <= kMaxClassValue ? static_cast<uint8_t>(n) : kDefaultClass;
  double v;
  if (!text_scan::parse_decimal(fields[column], v)) return kDefaultClass;
  // The range is tested before the fraction is cut off, so 254.0 is class 254 while 254.5 and -0.5
  // both become kDefaultClass.
  if (!(v >= 0 && v <= kMaxClassValue)) return kDefaultClass;
  return static_cast<uint8_t>(v);
}

// What the first pass learns from a run of lines. The bounds start inverted, so the first point
// sets both of them and merging a part without points changes nothing.
struct FirstPass {
  uint64_t count = 0;
  Vec3d min{std::numeric_limits<double>::infinity(), std::numeric_limits<double>::infinity(),
            std::numeric_limits<double>::infinity()};
  Vec3d max{-std::numeric_limits<double>::infinity(), -std::numeric_limits<double>::infinity(),
            -std::numeric_limits<double>::infinity()};
  uint64_t max_colour = 0;
};

// Calls f(trimmed line) for every data line of a run of whole lines.
template <class F>
void for_each_data_line(std::string_view lines, F&& f) {
  // Each turn takes one line off the front. When no newline is left, the rest is the last line,
  // and removing it empties the view and ends the loop.
  while (!lines.empty()) {
    const void* hit = std::memchr(lines.data(), '\n', lines.size());
    const size_t n = hit ? static_cast<size_t>(static_cast<const char*>(hit) - lines.data()) : lines.size();
    const std::string_view t = text_scan::trim(lines.substr(0, n));
    lines.remove_prefix(hit ? n + 1 : n);
    // The markers are looked for after trimming, so an indented comment line is skipped too.
    if (!t.empty() && t[0] != '#' && !t.starts_with("//")) f(t);  // a data line
  }
}

void merge(FirstPass& into, const FirstPass& part) {
  into.count += part.count;
  into.min = {std::min(into.min.x, part.min.x), std::min(into.min.y, part.min.y),
              std::min(into.min.z, part.min.z)};
  into.max = {std::max(into.max.x, part.max.x), std::max(into.max.y, part.max.y),
              std::max(into.max.z, part.max.z)};
  into.max_colour = std::max(into.max_colour, part.max_colour);
}

// Accepts lines through read_point, as fill_lines does. The two must keep the same rule, or the
// counted room would not match the points stored.
void count_lines(std::string_view lines, TxtDelimiter d, const Columns& c, FirstPass& r) {
  std::vector<std::string_view> fields;
  Vec3d p;
  for_each_data_line(lines, [&](std::string_view t) {
    if (!read_point(t, d, c, fields, p)) return;
    ++r.count;
    r.min = {std::min(r.min.x, p.x), std::min(r.min.y, p.y), std::min(r.min.z, p.z)};
    r.max = {std::max(r.max.x, p.x), std::max(r.max.y, p.y), std::max(r.max.z, p.z)};
    // The maximum serves only to choose the colour shift, so no colour is parsed in this pass
    // unless the cloud will have colours.
    if (c.colours()) {
      for (size_t col : {c.red, c.green, c.blue})
        if (col < fields.size()) r.max_colour = std::max(r.max_colour, colour_value(fields, col));
    }
  });
}

// A progress report is due when the count passed a multiple of 100,000 (or is still 0).
bool report_due(uint64_t before, uint64_t after) {
  // Integer division numbers the blocks of 100,000: going from 99,990 to 100,020 changes the
  // quotient from 0 to 1, so a report is due even though the exact multiple was never a total.
  return after == 0 || before / kProgressEveryPoints != after / kProgressEveryPoints;
}

// Chunks are read and parsed on the pool; their results are taken in file order, so
// the points, their order and the first error are those of a one-thread read.
constexpr size_t kChunkBytes = 1u << 20;
constexpr size_t kTouchBlockBytes = 1u << 20;

using ChunkBuffers = tbb::enumerable_thread_specific<std::vector<char>>;

// One slot of the window: the parsing callback fills it and the ordered callback reads it.
struct CountedChunk {
  FirstPass part;
  std::optional<LoadError> error;
};

struct FirstPassResult {
  FirstPass total;
  std::vector<uint64_t> chunk_points;  // points of each chunk, for pass 2's offsets
};

// Runs the first pass. The ordered callback stores an error in failure and returns false to end
// the run, so the error returned is the earliest one in the file and not the one that happened
// first.
LoadResult<FirstPassResult> count_and_bound(const TextChunkFile& file, TxtDelimiter d, const Columns& c,
                                            const LoadLimits& limits, const ProgressSink& progress) {
  FirstPassResult out;
  out.chunk_points.assign(file.chunk_count(), 0);
  const size_t window = chunk_window();
  std::vector<CountedChunk> slots(window);
  ChunkBuffers buffers;
  std::optional<LoadError> failure;
  run_chunks_in_order(
      file.chunk_count(), window,
      [&](size_t k, size_t slot) {
        CountedChunk& r = slots[slot];
        // Slots are used again for later chunks, so the counts and error of the previous chunk
        // must be cleared first.
        r = CountedChunk{};
        try {
          // Each thread has its own buffer, so chunks read at the same time do not overwrite each
          // other's bytes.
          LoadResult<std::string_view> lines = file.read_chunk(k, buffers.local());
          if (!lines) {
            r.error = lines.err();
            return;
          }
          count_lines(*lines, d, c, r.part);
        } catch (const std::bad_alloc&) {
          // Running out of memory becomes the chunk's error here, so it is reported in file order
          // like the others.
          r.error = LoadError::bad_content(reservation_error_text(kChunkBytes));
        }
      },
      [&](size_t k, size_t slot) {
        const CountedChunk& r = slots[slot];
        if (r.error) {
          failure = r.error;
          return false;
        }
        const uint64_t before = out.total.count;
        merge(out.total, r.part);
        out.chunk_points[k] = r.part.count;
        // The count stops at the first point over the limit, as a line-by-line pass would.
        if (out.total.count > limits.max_points) {
          // The count given is the limit plus one and not the running total, which depends on
          // where the chunk ends: with a limit of 1,000 and a total of 1,400, the error says
          // 1,001.
          failure = LoadError::too_many_points(limits.max_points + 1, limits.max_points);
          return false;
        }
        // This pass covers the first half of the progress: a chunk ending at 4 MB of a 10 MB file
        // reports 2 of 10. A false answer from progress cancels the load.
        if (report_due(before, out.total.count) && !progress(file.chunk_end(k) / 2, file.size())) {
          failure = LoadError::cancelled();
          return false;
        }
        return true;
      });
  if (failure) return *failure;
  if (out.total.count == 0) return LoadError::bad_content(kTxtNoPointText);
  return out;
}

// Linux maps a large reservation's pages on first touch. Touched by one thread in the
// zero fill of resize, they cost more than the parse of pass 2: touch them on all threads
// first. Only bytes of the vector's own, not yet used storage are written.
template <class T>
void touch_pages(std::vector<T>& v) {
  auto* bytes = reinterpret_cast<unsigned char*>(v.data());
  tbb::parallel_for(
      tbb::blocked_range<size_t>(0, v.capacity() * sizeof(T), kTouchBlockBytes),
      [bytes](const tbb::blocked_range<size_t>& r) { std::memset(bytes + r.begin(), 0, r.size()); });
}

std::optional<LoadError> size_arrays(PointCloud& cloud, uint64_t n, bool colours) {
  const auto fit = [n](auto& v) -> std::optional<LoadError> {
    // The order matters: the pages exist only after the reservation, and touch_pages zeroes the
    // whole capacity, so it has to run while the vector has no elements.
    if (auto s = reserve_checked(v, n); !s) return LoadError::bad_content(s.err().text);
    touch_pages(v);
    v.resize(static_cast<size_t>(n));
    return std::nullopt;
  };
  // Without colours that array stays empty, and close_gaps relies on this to know whether there
  // are colours to move.
  if (auto e = fit(cloud.positions)) return e;
  if (auto e = fit(cloud.classes)) return e;
  if (colours) return fit(cloud.colours);
  return std::nullopt;
}

struct FilledChunk {
  uint64_t stored = 0;
  bool non_finite = false;
  ClassHistogram histogram{};
  std::optional<LoadError> error;
};

// Parses the lines into the cloud's arrays from index `at`, at most `room` points.
void fill_lines(std::string_view lines, TxtDelimiter d, const Columns& c, unsigned colour_shift,
                PointCloud& cloud, size_t at, uint64_t room, FilledChunk& out) {
  std::vector<std::string_view> fields;
  Vec3d p;
  const bool colours = c.colours();
  // Each chunk writes only from its own offset and within its own room, so workers share the
  // arrays without a lock.
  Vec3f* positions = cloud.positions.data() + at;
  uint8_t* classes = cloud.classes.data() + at;
  Rgba* rgba = colours ? cloud.colours.data() + at : nullptr;
  const Vec3d origin = cloud.origin;
  size_t i = 0;
  for_each_data_line(lines, [&](std::string_view t) {
    // The file may have grown since it was counted. Without the test against room, extra points
    // would run into the next chunk's range or past the end of the arrays.
    if (i == room || !read_point(t, d, c, fields, p)) return;
    const Vec3f local = to_local(origin, p);
    // A value far from the rest overflows the 32-bit local float; the LAS loader refuses it too.
    if (!is_finite(local)) out.non_finite = true;
    positions[i] = local;
    const uint8_t cls = c.cls == kNone ? kDefaultClass : class_value(fields, c.cls);
    classes[i] = cls;
    ++out.histogram[cls];
    if (colours) {
      const auto channel = [&](size_t col) {
        // With a shift of 8, a value of 51,200 becomes 200, and 70,000 becomes 273 and is held at
        // 255. With a shift of 0, values up to 255 pass unchanged.
        return static_cast<uint8_t>(std::min<uint64_t>(colour_value(fields, col) >> colour_shift, 255));
      };
      rgba[i] = Rgba{channel(c.red), channel(c.green), channel(c.blue), 255};
    }
    ++i;
  });
  out.stored = i;
}

// Moves each chunk's points down to close the gaps left by chunks that gave fewer points
// than counted (the file changed between the passes).
void close_gaps(PointCloud& cloud, const std::vector<uint64_t>& offsets,
                const std::vector<uint64_t>& stored) {
  // The target never lies after the source, because no chunk stores more than was counted, so
  // copying forwards is correct even when the ranges overlap. With offsets 0, 5, 10 and stored
  // counts 5, 3, 5, the third chunk moves from 10 to 8 and the arrays end at 13.
  size_t to = 0;
  for (size_t k = 0; k < stored.size(); ++k) {
    const size_t from = static_cast<size_t>(offsets[k]);
    const size_t n = static_cast<size_t>(stored[k]);
    if (to != from) {
      std::copy_n(cloud.positions.begin() + from, n, cloud.positions.begin() + to);
      std::copy_n(cloud.classes.begin() + from, n, cloud.classes.begin() + to);
      if (!cloud.colours.empty()) std::copy_n(cloud.colours.begin() + from, n, cloud.colours.begin() + to);
    }
    to += n;
  }
  cloud.positions.resize(to);
  cloud.classes.resize(to);
  if (!cloud.colours.empty()) cloud.colours.resize(to);
}

std::optional<LoadError> fill_points(const TextChunkFile& file, TxtDelimiter d, const Columns& c,
                                     const FirstPassResult& first, unsigned colour_shift,
                                     const ProgressSink& progress, PointCloud& cloud) {
  const size_t chunks = first.chunk_points.size();
  std::vector<uint64_t> offsets(chunks, 0), stored(chunks, 0);
  // Each chunk starts where the counted points of those before it end: counts of 3, 0 and 4 give
  // offsets 0, 3 and 3.
  for (size_t k = 1; k < chunks; ++k) offsets[k] = offsets[k - 1] + first.chunk_points[k - 1];
  const size_t window = chunk_window();
  std::vector<FilledChunk> slots(window);
  ChunkBuffers buffers;
  std::optional<LoadError> failure;
  uint64_t total = 0;
  run_chunks_in_order(
      chunks, window,
      [&](size_t k, size_t slot) {
        FilledChunk& r = slots[slot];
        r = FilledChunk{};
        // A chunk that had no points has no room in the arrays, so it is not read again.
        if (first.chunk_points[k] == 0) return;
        try {
          LoadResult<std::string_view> lines = file.read_chunk(k, buffers.local());
          if (!lines) {
            r.error = lines.err();
            return;
          }
          fill_lines(*lines, d, c, colour_shift, cloud, static_cast<size_t>(offsets[k]),
                     first.chunk_points[k], r);
        } catch (const std::bad_alloc&) {
          r.error = LoadError::bad_content(reservation_error_text(kChunkBytes));
        }
      },
      [&](size_t k, size_t slot) {
        const FilledChunk& r = slots[slot];
        if (r.error) {
          failure = r.error;
          return false;
        }
        if (r.non_finite) {
          failure = LoadError::bad_content(kNonFiniteCoordinateText);
          return false;
        }
        stored[k] = r.stored;
        // Each chunk brings its own histogram, so workers never update the cloud's counters at the
        // same time.
        for (size_t i = 0; i < r.histogram.size(); ++i) cloud.class_histogram[i] += r.histogram[i];
        const uint64_t before = total;
        total += r.stored;
        // report_due is also true while the total is 0, so the first test silences leading chunks
        // without points. The reported position starts at half the file size, where the first pass
        // ended.
        if (total > 0 && report_due(before, total) &&
            !progress(file.size() / 2 + file.chunk_end(k) / 2, file.size())) {
          failure = LoadError::cancelled();
          return false;
        }
        return true;
      });
  if (failure) return failure;
  // The counts differ only when a chunk gave fewer points than before; otherwise the arrays are
  // already packed.
  if (stored != first.chunk_points) close_gaps(cloud, offsets, stored);
  return std::nullopt;
}

}  // namespace

LoadResult<PointCloud> load_text_points(const std::filesystem::path& path, TxtDelimiter delimiter,
                                        std::span<const TxtRole> roles, const LoadLimits& limits,
                                        const ProgressSink& progress) {
  const std::optional<Columns> columns = resolve_roles(roles);
  if (!columns) return LoadError::bad_content(kTxtRolesMissingText);
  TextChunkFile file;
  if (auto e = file.open(path, kChunkBytes)) return *e;

  LoadResult<FirstPassResult> first = count_and_bound(file, delimiter, *columns, limits, progress);
  if (!first) return first.err();

  PointCloud cloud;
  const bool colours = columns->colours();
  // The arrays need their full size before the second pass, which writes through raw pointers and
  // never grows them.
  if (auto e = size_arrays(cloud, first->total.count, colours)) return *e;
  // 16-bit colour files are brought down to 8 bits by their high byte.
  const unsigned colour_shift = first->total.max_colour >= 256 ? 8 : 0;
  cloud.bounds_min = first->total.min;
  cloud.bounds_max = first->total.max;
  // The origin has to be set before fill_points, since each stored position is relative to it.
  cloud.origin = origin_of_bounds(first->total.min, first->total.max);
  if (auto e = fill_points(file, delimiter, *columns, *first, colour_shift, progress, cloud)) return *e;

  // Taken from the array and not from the first count, because closing gaps can shorten it.
  cloud.source_point_count = cloud.positions.size();
  cloud.las_version = LasVersion{1, 2};
  // In LAS, point format 2 is the basic record of format 0 with red, green and blue added.
  cloud.point_format = colours ? 2 : 0;
  cloud.has_colour = colours;
  return cloud;
}

}  // namespace zelphar
