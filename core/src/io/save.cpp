/*
 * Saves point clouds as new LAS or LAZ files, either by copying the records of a source file with
 * new classes or by building points from memory. Points are numbered through the source first and
 * then each imported set in order, and that number indexes both classes and route. A split save
 * reads the source once and feeds several open writers through Targets. Files go through
 * write_new_file(), so a cancelled or failed save leaves no partial file under the final name.
 */
#include "zelphar/save.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <optional>

#include "las/header.h"
#include "las/reader.h"
#include "las/writer.h"
#include "os/files.h"
#include "zelphar/file_bytes.h"
#include "zelphar/safe_publish.h"
#include "zelphar/text_format.h"
#include "zelphar/utf8.h"

namespace zelphar {

namespace {

namespace fs = std::filesystem;

// Bounds the memory of one read: with 34-byte records a chunk takes 34 MB.
constexpr uint64_t kChunkPoints = 1'000'000;
constexpr uint64_t kMemoryProgressEvery = 200'000;
// The classic point formats 0 to 5 keep the class in five bits, hence 0 to 31.
constexpr uint8_t kClassicMaxClass = 31;
constexpr double kMemoryScale = 0.001;

constexpr const char* kSameFile = "元ファイルと保存先が同じです";
constexpr const char* kClassCount = "分類数が点数と一致しません（点数: {}）";
constexpr const char* kMaskLength = "書き出す点の指定が点数と一致しません";
constexpr const char* kClassicClasses = "点形式0〜5では分類に0〜{}を指定してください";
constexpr const char* kBadExtension = "保存先の拡張子は.lasまたは.lazにしてください";
constexpr const char* kBadName = "保存先の名前が不正です";
constexpr const char* kSourceEnded = "元ファイルの点データが途中で終わっています";
constexpr const char* kImportChanged = "取り込んだ点群の点数が取り込んだときと違います";

// "las" or "laz" for a valid destination, else the refusal.
Result<std::string> destination_extension(const fs::path& dest) {
  std::string ext = lower_extension(dest);
  if (ext != "las" && ext != "laz") return Error{kBadExtension};
  if (dest.filename().empty()) return Error{kBadName};
  return ext;
}

bool flag_set(const std::vector<uint8_t>* mask, uint64_t i) {
  // No mask means that every point is wanted. With a mask, i must be below its size, which the
  // caller checks beforehand.
  return !mask || (*mask)[i] != 0;
}

// The LAS writer owns a stdio stream and closes it; the temporary file's own descriptor
// stays with write_new_file, which syncs and closes it after.
Result<std::unique_ptr<las::Writer>> writer_on(const NewFileSink& out, const las::Header& header,
                                               bool compress) {
  std::string error;
  std::optional<zos::File> copy = zos::duplicate(out.descriptor(), error);
  std::FILE* f = copy ? zos::open_stream(std::move(*copy), "wb", error) : nullptr;
  if (!f) return Error{error};
  auto w = las::Writer::create(f, header, compress, error);
  if (!w) return Error{error};
  return w;
}

Status finish(std::unique_ptr<las::Writer> writer, uint64_t& written) {
  // The count is taken before the writer is closed. A file without points is an error, which makes
  // write_new_file() discard it. Closing here also pushes out what the stream still buffers before
  // write_new_file() flushes and closes its own descriptor.
  written = writer->points_written();
  if (written == 0) return Error{kSaveNothingText};
  std::string error;
  if (!writer->close(error)) return Error{error};
  return {};
}

// A new LAS/LAZ file whose points `fill` writes; the number of points written.
Result<uint64_t> write_las_file(const fs::path& destination, const std::string& ext,
                                const las::Header& header, const std::function<Status(las::Writer&)>& fill) {
  uint64_t written = 0;
  const NewFileOptions options{.temp_extension = ext, .exists_text = kSaveDestinationExistsText};
  Status saved = write_new_file(destination, options, [&](const NewFileSink& out) -> Status {
    auto writer = writer_on(out, header, ext == "laz");
    if (!writer) return writer.err();
    if (Status s = fill(**writer); !s) return s;
    return finish(std::move(*writer), written);
  });
  if (!saved) return saved.err();
  return written;
}

Result<void> check_not_same_file(const fs::path& source_canonical, const fs::path& dest) {
  std::error_code ec;
  // canonical() resolves symbolic links, so a link to the source is recognised. A path that cannot
  // be resolved or compared counts as a different file.
  const fs::path d = fs::canonical(dest, ec);
  if (!ec && d == source_canonical) return Error{kSameFile};
  // A hard link or bind mount is the same file under another name.
  if (fs::equivalent(source_canonical, dest, ec) && !ec) return Error{kSameFile};
  return {};
}

// The files one pass over the source fills, each with its writer; a target that failed
// takes no more points, nor does any after it.
class Targets {
 public:
  // The writers start as null and must be attached before a point is routed to them.
  explicit Targets(size_t n) : writers_(n, nullptr), status_(n) {}
  size_t size() const { return writers_.size(); }
  void attach(size_t k, las::Writer* w) { writers_[k] = w; }
  // The target of point `number`, or none (also for a target past a failed one).
  std::optional<size_t> target_of(std::span<const uint8_t> route, uint64_t number) const {
    // An empty route sends every point to target 0. A value at or above open_ means no target:
    // with four targets and target 2 failed, open_ is 2, so points for 0 and 1 are still written
    // and those for 2 and 3 are dropped.
    const size_t t = route.empty() ? 0 : route[number];
    if (t >= open_) return std::nullopt;
    return t;
  }
  size_t open_count() const { return open_; }
  las::Writer& writer(size_t k) { return *writers_[k]; }
  void fail(size_t k, std::string text) {
    status_[k] = Error{std::move(text)};
    // Taking the smaller value means that a later failure cannot reopen a target that was already
    // shut.
    open_ = std::min(open_, k);
  }
  const Status& status(size_t k) const { return status_[k]; }

 private:
  std::vector<las::Writer*> writers_;
  std::vector<Status> status_;
  // Must stay declared after writers_, since members are initialised in the order of declaration.
  size_t open_ = writers_.size();
};

// Source records in chunks, each with its class patched, handed to the target its route
// names; records without a target dropped.
Result<void> copy_source_records(las::Reader& reader, Targets& targets, std::span<const uint8_t> classes,
                                 std::span<const uint8_t> route, const ProgressSink& progress) {
  const las::Header& h = reader.header();
  const bool extended = las::is_extended_format(h.point_format);
  const size_t rl = h.record_length;
  std::vector<uint8_t> buf, kept_records;
  std::string error;
  uint64_t done = 0;
  while (done < h.point_count) {
    uint64_t n = 0;
    // The last request is cut to what the header still promises: 2,500,000 points are asked for as
    // 1,000,000, 1,000,000 and 500,000 if each read is filled.
    if (!reader.read(std::min(h.point_count - done, kChunkPoints), buf, n, error)) return Error{error};
    if (n == 0) return Error{kSourceEnded};
    kept_records.resize(n * rl);
    // write_records() takes one contiguous block, so the chunk is gone through once per open
    // target and that target's records are packed together in their source order. The same buffer
    // serves each target in turn. A failure lowers open_count(), which also ends this loop.
    for (size_t t = 0; t < targets.open_count(); ++t) {
      uint64_t kept = 0;
      for (uint64_t i = 0; i < n; ++i) {
        if (targets.target_of(route, done + i) != t) continue;
        uint8_t* dst = kept_records.data() + kept * rl;
        std::memcpy(dst, buf.data() + i * rl, rl);
        // The class is patched in the copy, so the rest of the record keeps the source's bytes.
        // classes is indexed by the point's number in the whole source, not in the chunk.
        las::set_record_class(dst, extended, classes[done + i]);
        ++kept;
      }
      if (kept > 0 &&
          !targets.writer(t).write_records(std::span(kept_records.data(), kept * rl), kept, error))
        targets.fail(t, error);
    }
    done += n;
    // Cancelling makes the whole pass fail, so none of the targets is put in place.
    if (!progress(done, h.point_count)) return Error{kSaveCancelledText};
  }
  return {};
}

las::Point point_from_memory(const Vec3d& world, uint8_t cls, const Rgba* colour) {
  las::Point p;
  p.x = world.x;
  p.y = world.y;
  p.z = world.z;
  p.classification = cls;
  // Points from memory carry no return data, so each is written as return 1 of 1.
  p.return_number = 1;
  p.number_of_returns = 1;
  if (colour) {
    p.has_colour = true;
    // Multiplying by 257 spreads 0 to 255 over the full 16-bit range: 255 becomes 65535 and 128
    // becomes 32896.
    p.red = static_cast<uint16_t>((*colour)[0] * 257);
    p.green = static_cast<uint16_t>((*colour)[1] * 257);
    p.blue = static_cast<uint16_t>((*colour)[2] * 257);
  }
  return p;
}

void write_to_target(Targets& targets, std::span<const uint8_t> route, uint64_t number, const las::Point& p) {
  const std::optional<size_t> t = targets.target_of(route, number);
  std::string error;
  // A write error is recorded on its target and not returned, so the pass goes on for the targets
  // before it.
  if (t && !targets.writer(*t).write_point(p, error)) targets.fail(*t, error);
}

Result<void> write_points_set(const ImportedSet& set, uint64_t& number, Targets& targets,
                              std::span<const uint8_t> classes, std::span<const uint8_t> route) {
  const ImportedPoints& pts = *set.points;
  // The counts must match before anything is written: a set with more or fewer points would shift
  // the numbers of the sets after it and give their points the wrong classes.
  if (pts.world.size() != set.point_count || (!pts.colours.empty() && pts.colours.size() != pts.world.size()))
    return Error{kImportChanged};
  // number advances in the loop header so that points without a target, skipped by the continue
  // below, are still counted.
  for (size_t i = 0; i < pts.world.size(); ++i, ++number) {
    if (!targets.target_of(route, number)) continue;
    const Rgba* c = pts.colours.empty() ? nullptr : &pts.colours[i];
    write_to_target(targets, route, number, point_from_memory(pts.world[i], classes[number], c));
  }
  return {};
}

// A set read again from its file: only the classes the import took are numbered.
Result<void> write_file_set(const ImportedSet& set, uint64_t& number, Targets& targets,
                            std::span<const uint8_t> classes, std::span<const uint8_t> route) {
  std::string error;
  auto reader = las::Reader::open(set.source_path, true, error);
  if (!reader) reader = las::Reader::open(set.source_path, false, error);
  if (!reader) return Error{error};
  const las::Header& h = reader->header();
  const uint64_t end = number + set.point_count;
  std::vector<uint8_t> buf;
  las::Point p;
  uint64_t n = 0;
  while (reader->read(kChunkPoints, buf, n, error) && n > 0) {
    for (uint64_t i = 0; i < n; ++i) {
      las::decode_point(buf.data() + i * h.record_length, reader->layout(), h.scaling, p);
      // The filter looks at the class stored in the file, so it must come before that class is
      // overwritten. Points it rejects take no number.
      if (!set.class_mask[p.classification]) continue;
      // Tested before classes is indexed. For a set of 5 points starting at number 10, end is 15:
      // a sixth accepted point stops here, and a file with just four ends at 14 and is refused
      // after the loop.
      if (number == end) return Error{kImportChanged};
      p.classification = classes[number];
      write_to_target(targets, route, number, p);
      ++number;
    }
  }
  if (!error.empty()) return Error{error};
  if (number != end) return Error{kImportChanged};
  return {};
}

}  // namespace

SplitSaveOutcome save_las_split_from_source(const fs::path& source, std::span<const fs::path> destinations,
                                            std::span<const uint8_t> classes, std::span<const uint8_t> route,
                                            std::span<const ImportedSet> imported,
                                            const ProgressSink& progress) {
  SplitSaveOutcome out;
  // Returns what has been gathered so far, so a failure still lists the counts of the files
  // already put in place.
  auto fail = [&out](std::string text) {
    out.failure = Error{std::move(text)};
    return out;
  };
  if (destinations.empty() || destinations.size() > kMaxSplitTargets) return fail(kSaveLengthMismatchText);
  std::error_code ec;
  const fs::path src = fs::canonical(source, ec);
  if (ec) return fail(system_error_text(ec.value()));
  // A refused destination ends the list there: the files before it are still written.
  std::optional<Error> refused;
  size_t usable = 0;
  for (; usable < destinations.size() && !refused; ++usable) {
    const fs::path& d = destinations[usable];
    // An existing destination is refused in either case; the comparison with the source just picks
    // the more precise message.
    if (destination_taken(d)) {
      auto same = check_not_same_file(src, d);
      refused = same ? Error{kSaveDestinationExistsText} : same.err();
    } else if (auto ext = destination_extension(d); !ext) {
      refused = ext.err();
    }
    // Leaves before usable is incremented, so it counts the accepted destinations: if the second
    // of three exists, usable is 1, the first file is written and the refusal is reported at the
    // end.
    if (refused) break;
  }
  if (usable == 0) return fail(refused->text);
  std::string error;
  auto reader = las::Reader::open(path_utf8(src), true, error);
  if (!reader) reader = las::Reader::open(path_utf8(src), false, error);
  if (!reader) return fail(error);
  const las::Header& h = reader->header();

  uint64_t total = h.point_count;
  // A source of 100 points with imported sets of 20 and 5 gives 125 numbers: the sets take 100 to
  // 119 and 120 to 124. classes needs one entry for each.
  for (const ImportedSet& s : imported) total += s.point_count;
  if (classes.size() != total) return fail(format_text(kClassCount, total));
  if (!route.empty() && route.size() != classes.size()) return fail(kMaskLength);
  // The output keeps the source's header and point format, so classes too large for a classic
  // format are refused before a file is created. Points that the route leaves out are checked too.
  if (!las::is_extended_format(h.point_format) &&
      std::any_of(classes.begin(), classes.end(), [](uint8_t c) { return c > kClassicMaxClass; }))
    return fail(format_text(kClassicClasses, kClassicMaxClass));

  Targets targets(usable);
  const auto pass = [&]() -> Status {
    if (auto st = copy_source_records(*reader, targets, classes, route, progress); !st) return st;
    // Imported points are numbered from the end of the source; each set moves number on for the
    // next one.
    uint64_t number = h.point_count;
    for (const ImportedSet& set : imported) {
      auto st = set.points ? write_points_set(set, number, targets, classes, route)
                           : write_file_set(set, number, targets, classes, route);
      if (!st) return st;
      if (!progress(classes.size(), classes.size())) return Error{kSaveCancelledText};
    }
    return {};
  };
  std::vector<uint64_t> written(usable, 0);
  // Each target's file is opened around those before it, so that they are put in place
  // first and in order; the pass runs once every writer is open.
  std::function<Status(size_t)> open_target = [&](size_t k) -> Status {
    const fs::path& d = destinations[k];
    const std::string ext = lower_extension(d);
    const NewFileOptions options{.temp_extension = ext, .exists_text = kSaveDestinationExistsText};
    Status st = write_new_file(d, options, [&](const NewFileSink& sink) -> Status {
      auto writer = writer_on(sink, h, ext == "laz");
      if (!writer) return writer.err();
      // Targets holds a plain pointer. The writer belongs to this call, which stays on the stack
      // until the pass is over.
      targets.attach(k, writer->get());
      // With three targets the calls nest as 2, 1, 0 and the pass runs innermost. On the way back
      // file 0 is finished and put in place, then 1, then 2. An error from below stops this target
      // too, which is why Targets needs no status for those past a failed one.
      Status before = k == 0 ? pass() : open_target(k - 1);
      if (!before) return before;
      // The pass itself succeeds when a single target fails, so the target's own error has to be
      // looked up here. Returning it discards this file and those after it, while the earlier ones
      // stay.
      if (!targets.status(k)) return targets.status(k);
      return finish(std::move(*writer), written[k]);
    });
    // Inner calls return first, so the counts are added in the order of the destinations.
    if (st) out.written.push_back(written[k]);
    return st;
  };
  if (Status st = open_target(usable - 1); !st) return fail(st.err().text);
  if (refused) out.failure = refused;
  return out;
}

Result<uint64_t> save_las_from_source(const fs::path& source, const fs::path& destination,
                                      std::span<const uint8_t> classes, const std::vector<uint8_t>* mask,
                                      std::span<const ImportedSet> imported, const ProgressSink& progress) {
  std::vector<uint8_t> route;
  if (mask) {
    route.resize(mask->size());
    // The mask becomes a route with a single target: a mask of 1, 0, 1 gives 0, kNoSplitTarget, 0.
    // Without a mask the route stays empty and every point is written.
    for (size_t i = 0; i < mask->size(); ++i) route[i] = (*mask)[i] ? 0 : kNoSplitTarget;
  }
  SplitSaveOutcome out =
      save_las_split_from_source(source, {&destination, 1}, classes, route, imported, progress);
  if (out.failure) return *out.failure;
  // No failure means that the one destination was written, so there is a count to return.
  return out.written.front();
}

Result<uint64_t> save_las_from_memory(const fs::path& destination, const Vec3d& origin,
                                      std::span<const Vec3f> positions, std::span<const uint8_t> classes,
                                      const std::vector<Rgba>* colours, const std::vector<uint8_t>* mask,
                                      const ProgressSink& progress) {
  if (destination_taken(destination)) return Error{kSaveDestinationExistsText};
  const size_t n = positions.size();
  if (classes.size() != n || (colours && colours->size() != n) || (mask && mask->size() != n))
    return Error{kSaveLengthMismatchText};
  auto ext = destination_extension(destination);
  if (!ext) return ext.err();

  // Classes above 31 do not fit the classic formats: LAS 1.4 keeps the whole byte. Only
  // the points written count, so exporting the low classes still gives LAS 1.2.
  bool wide_classes = false;
  for (size_t i = 0; i < n && !wide_classes; ++i)
    wide_classes = flag_set(mask, i) && classes[i] > kClassicMaxClass;
  // One written point of class 40 gives format 7 with colours or 6 without, in LAS 1.4. If the
  // highest written class is 31, the formats are 2 and 0, in LAS 1.2.
  const uint8_t format = wide_classes ? (colours ? 7 : 6) : (colours ? 2 : 0);
  las::Header h = las::default_header(format, wide_classes ? 4 : 2);
  const double o[3] = {origin.x, origin.y, origin.z};
  for (int a = 0; a < 3; ++a) {
    h.scaling.scale[a] = kMemoryScale;
    // LAS stores a coordinate as a 32-bit integer times the scale plus the offset. An offset near
    // the origin keeps those integers small: with origin 1234.7 the offset is 1234, and x =
    // 1236.25 is stored as 2250.
    h.scaling.offset[a] = std::floor(o[a]);
  }

  return write_las_file(destination, *ext, h, [&](las::Writer& writer) -> Status {
    std::string error;
    for (size_t i = 0; i < n; ++i) {
      if (flag_set(mask, i)) {
        const las::Point p =
            point_from_memory(to_world(origin, positions[i]), classes[i], colours ? &(*colours)[i] : nullptr);
        if (!writer.write_point(p, error)) return Error{error};
      }
      // The test uses the index of the input point, so masked-out points also count as progress.
      // The first call comes at i = 0, and n itself is never reported from here.
      if (i % kMemoryProgressEvery == 0 && !progress(i, n)) return Error{kSaveCancelledText};
    }
    return {};
  });
}

}  // namespace zelphar
