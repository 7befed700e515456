/*
 * Saves a WorkFile, together with copies of outside files, as one file on disk. Checks come first:
 * the contents against the storage limits, then the target, the embed names and the source files,
 * so that bad input is refused before a temporary file is made. The work is then serialized whole
 * in memory, and write_new_file calls back into write_payload, which sends the image, an embed
 * count and each embed through one buffer to the new file. Errors travel as Status values, and the
 * first one ends the save. The source handles opened during the checks are the ones copied later,
 * paired with the embed requests by index.
 */
#include "zelphar/tpk_write.h"

#include <cmath>
#include <cstring>
#include <memory>
#include <span>

#include "base/memory.h"
#include "hashed_copy.h"
#include "io/input_file.h"
#include "zelphar/safe_publish.h"
#include "zelphar/text_format.h"
#include "zelphar/tpk_catalog.h"
#include "zelphar/tpk_ext.h"
#include "zelphar/utf8.h"

namespace zelphar {

namespace fs = std::filesystem;

namespace {

// Used both when a source grows and when it shrinks during the copy.
constexpr const char* kSourceChangedText = "{} が保存の途中で変わりました。もう一度保存してください";
constexpr const char* kSourceOpenText = "{}: {}";

// Texts of the save-side limits: each names what is over and by how much it may be.
constexpr const char* kSaveTinLayersText = "三角網が多すぎて保存できません（{}個まで）";
constexpr const char* kSaveTinVerticesText = "三角網「{}」の点が多すぎて保存できません（{}点まで）";
// Takes a number of triangles, while the limit itself counts indices, so the caller divides by
// three.
constexpr const char* kSaveTinTrianglesText = "三角網「{}」の三角形が多すぎて保存できません（{}個まで）";
constexpr const char* kSaveTinBrokenText =
    "三角網「{}」の中身が正しくないので保存できません（三角形か点群との結びつき）";
constexpr const char* kSaveTinCoordinateText = "三角網「{}」の座標が正しくないので保存できません";
constexpr const char* kSaveDensityText = "点密度の結果が正しくないので保存できません（格子は{}升まで）";
constexpr const char* kSaveDensityRegionText = "点密度の範囲が正しくないので保存できません: {}";
constexpr const char* kSaveMeasurementsText = "計測が多すぎて保存できません（{}件まで）";
constexpr const char* kSaveImportsText = "インポートの記録が多すぎて保存できません（{}件まで）";
constexpr const char* kSaveImportBrokenText = "インポートの記録の色の数が点の数と合わないので保存できません";
constexpr const char* kSaveCloudStateText =
    "点群の記録が正しくないので保存できません（分類の数、範囲、色の数）";
constexpr const char* kSaveLinesText = "計測の線が多すぎて保存できません（{}本、合わせて{}点まで）";
// The number shown counts from 1.
constexpr const char* kSaveLineContentText = "{}本目の計測の線の中身が正しくないので保存できません";
constexpr const char* kSaveDrawingCoordinateText =
    "外部図形「{}」の座標が正しくないので保存できません（絶対値は{}まで）";
constexpr const char* kSaveUnderlayText =
    "下敷き「{}」の位置か大きさが正しくないので保存できません（1〜{}画素）";

// The limit itself is allowed, on either side of zero. NaN fails too, because a comparison with
// NaN is false, so no separate finite test is needed.
bool coordinate_ok(double v) {
  return std::fabs(v) <= kMaxStoredCoordinate;
}
bool finite(const Vec3d& p) {
  return std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(p.z);
}

// The reader checks a name after decoding it lossily, which can change it: each byte that
// is not UTF-8 becomes U+FFFD, three bytes long.
std::string name_as_read(std::string_view name) {
  return utf8_lossy(name);
}

// Both forms must pass: the raw bytes are what gets written, the decoded form is what the reader
// judges. A name with 100 invalid bytes grows by 200 when decoded, so it can pass the first check
// and fail the second.
Status check_name_as_read(std::string_view name) {
  if (auto s = check_embedded_name(name); !s.ok()) return s;
  return check_embedded_name(name_as_read(name));
}

// The index tests rely on the counts: with 4 vertices a triangle index may be 0 to 3, and with
// none any index is refused.
Status check_tins(const WorkFile& w) {
  if (w.tin_layers.size() > kMaxTinLayers) return Error{format_text(kSaveTinLayersText, kMaxTinLayers)};
  for (const TinLayer& t : w.tin_layers) {
    if (t.vertices.size() > kMaxTinLayerVertices)
      return Error{format_text(kSaveTinVerticesText, t.name, grouped(kMaxTinLayerVertices))};
    // triangles is a flat list of vertex indices, three for each triangle, so its size is compared
    // with the index limit.
    if (t.triangles.size() > kMaxTinLayerIndices)
      return Error{format_text(kSaveTinTrianglesText, t.name, grouped(kMaxTinLayerIndices / 3))};
    // source_links is either empty or holds one link for each vertex; a partly filled list would
    // leave vertices without a partner.
    bool broken = t.triangles.size() % 3 != 0 ||
                  (!t.source_links.empty() && t.source_links.size() != t.vertices.size());
    for (uint32_t i : t.triangles) broken = broken || i >= t.vertices.size();
    // kNoSourcePoint marks a vertex without a source point and is exempt from the range test;
    // other links must point into the cloud's point_count points.
    for (uint32_t link : t.source_links) broken = broken || (link != kNoSourcePoint && link >= w.point_count);
    if (broken) return Error{format_text(kSaveTinBrokenText, t.name)};
    for (const Vec3f& v : t.vertices)
      if (!is_finite(v)) return Error{format_text(kSaveTinCoordinateText, t.name)};
  }
  return {};
}

// Limits the number of lines and the points of each single line, not their sum. Both cases give
// the same text.
Status check_breaklines(const WorkFile& w) {
  if (w.breaklines.size() > kMaxBreaklines) return Error{kSaveBreaklinesText};
  for (const auto& line : w.breaklines)
    if (line.size() > kMaxBreaklinePoints) return Error{kSaveBreaklinesText};
  return {};
}

// A missing result is fine. A present one needs a count and a mean height for each cell: a grid of
// 20 by 30 must have 600 entries in both arrays.
Status check_density(const WorkFile& w) {
  if (!w.density_result) return {};
  const DensityGrid& g = w.density_result->grid;
  // Widened before multiplying: 65536 by 65536 would wrap to 0 in 32 bits and slip under the cell
  // limit.
  const uint64_t cells = uint64_t{g.ncols} * g.nrows;
  if (cells > kMaxDensityCells || g.counts.size() != cells || g.mean_z.size() != cells ||
      !std::isfinite(g.origin_x) || !std::isfinite(g.origin_y) || !std::isfinite(g.cell) || !(g.cell > 0))
    return Error{format_text(kSaveDensityText, grouped(kMaxDensityCells))};
  if (w.density_result->region)
    if (Status s = validate_region(*w.density_result->region); !s)
      return Error{format_text(kSaveDensityRegionText, s.err().text)};
  return {};
}

// Embedded names are checked just when present; an empty one is accepted. They pass the same
// two-step check as the names of the embeds themselves.
Status check_cloud_records(const WorkFile& w) {
  if (w.cloud_source && !w.cloud_source->embedded_name.empty())
    if (auto s = check_name_as_read(w.cloud_source->embedded_name); !s.ok()) return s;
  if (w.import_records.size() > kMaxImportRecords)
    return Error{format_text(kSaveImportsText, grouped(kMaxImportRecords))};
  for (const ImportRecord& rec : w.import_records) {
    if (!rec.embedded_name.empty())
      if (auto s = check_name_as_read(rec.embedded_name); !s.ok()) return s;
    // Colours without positions are dropped by the format; with them they must pair up.
    if (rec.positions && rec.colours && rec.colours->size() != rec.positions->size())
      return Error{kSaveImportBrokenText};
  }
  // One class is needed for each of the point_count points, while appended colours, if present,
  // pair with the appended positions alone.
  if (const auto& s = w.cloud_state) {
    if (s->classes.size() != s->point_count || !finite(s->bounds_min) || !finite(s->bounds_max) ||
        (s->appended_colours && s->appended_colours->size() != s->appended_positions.size()))
      return Error{kSaveCloudStateText};
  }
  return {};
}

Status check_measurements(const WorkFile& w) {
  if (w.two_point_measurements.size() > kMaxTwoPointMeasurements)
    return Error{format_text(kSaveMeasurementsText, grouped(kMaxTwoPointMeasurements))};
  // The writer would cut lines past these limits, possibly below their kind's minimum.
  uint64_t points = 0;
  // The budget is shared by all lines, so the points are summed first: many short lines can exceed
  // it although no single one is long.
  for (const MeasurementLine& line : w.measurement_lines) points += line.points.size();
  if (w.measurement_lines.size() > kMaxMeasurementLines || points > kMeasurementPointBudget)
    return Error{
        format_text(kSaveLinesText, grouped(kMaxMeasurementLines), grouped(kMeasurementPointBudget))};
  for (size_t i = 0; i < w.measurement_lines.size(); ++i)
    if (!measurement_line_valid(w.measurement_lines[i]))
      return Error{format_text(kSaveLineContentText, i + 1)};
  return {};
}

// The shared overlay limits run first; what follows adds the ranges of coordinates and image
// sizes.
Status check_overlays(const WorkFile& w) {
  if (auto s = check_overlay_save_limits(w.drawing_layers, w.underlays); !s.ok()) return s;
  for (const CadLayer& layer : w.drawing_layers)
    for (const Polyline3d& line : layer.polylines)
      for (const Vec3d& p : line)
        if (!coordinate_ok(p.x) || !coordinate_ok(p.y) || !coordinate_ok(p.z))
          return Error{format_text(kSaveDrawingCoordinateText, layer.name,
                                   grouped(static_cast<uint64_t>(kMaxStoredCoordinate)))};
  for (const UnderlayImage& u : w.underlays) {
    bool ok = coordinate_ok(u.flat_height) && coordinate_ok(u.height_offset) && u.width >= 1 &&
              u.width <= kMaxUnderlaySide && u.height >= 1 && u.height <= kMaxUnderlaySide;
    // Keeps the earlier verdict, so one bad corner is enough to refuse the underlay.
    for (const PlanCorner& c : u.corners) ok = ok && coordinate_ok(c.x) && coordinate_ok(c.y);
    if (!ok) return Error{format_text(kSaveUnderlayText, u.name, kMaxUnderlaySide)};
  }
  return {};
}

// Small writes gather in one 8 MiB buffer; pieces that fill it go straight through.
class BufferedFile {
 public:
  // Reserving the full size once means the inserts below never reallocate, since the buffer is
  // flushed before it would exceed kTpkCopyPiece. The sink is held by reference and must outlive
  // this object.
  explicit BufferedFile(const NewFileSink& out) : out_(out) { buf_.reserve(kTpkCopyPiece); }
  Status write(const void* data, size_t n) {
    const auto* p = static_cast<const uint8_t*>(data);
    // With 5 MiB held, 2 MiB more is simply added, but 4 MiB more would make 9, so the 5 are
    // flushed and the 4 start a new buffer. A full 8 MiB piece is copied in when the buffer is
    // empty and bypasses it otherwise.
    if (buf_.size() + n <= kTpkCopyPiece) {
      buf_.insert(buf_.end(), p, p + n);
      return {};
    }
    // Held bytes must go out before a large piece is written directly, or the file would be out of
    // order.
    if (auto s = flush(); !s.ok()) return s;
    if (n >= kTpkCopyPiece) return out_.write(p, n);
    buf_.insert(buf_.end(), p, p + n);
    return {};
  }
  // No destructor does this, so the owner must call it after the last write or the tail is lost.
  // The buffer is emptied even when the write fails, so a failed save cannot be resumed.
  Status flush() {
    auto s = out_.write(buf_.data(), buf_.size());
    buf_.clear();
    return s;
  }

 private:
  const NewFileSink& out_;
  std::vector<uint8_t> buf_;
};

// Every source is opened (and refused unless a regular file) before the temporary file
// is made, so that a bad source leaves nothing behind.
Result<std::vector<zos::File>> open_embed_sources(const std::vector<EmbedRequest>& embeds) {
  std::vector<zos::File> sources;
  for (const EmbedRequest& e : embeds) {
    Result<zos::File> f = open_input_file(e.source_path);
    if (!f) return Error{format_text(kSourceOpenText, e.name, f.err().text)};
    sources.push_back(std::move(*f));
  }
  return sources;
}

// Writes one catalogue entry: name length in 4 bytes, name, data length in 8 bytes, data, digest
// in 8 bytes. The digest comes last because it is computed while the data passes through, and
// extraction looks for it directly behind the data.
Status copy_embed(BufferedFile& out, const EmbedRequest& e, const zos::File& source,
                  std::vector<uint8_t>& piece, uint64_t& done, uint64_t total, const ProgressSink& progress) {
  const int src = source.fd();
  // The length is written ahead of the data and can't be corrected afterwards, so the copy must
  // deliver exactly this many bytes.
  const uint64_t length = zos::query_open(src).size;
  const uint32_t name_length = static_cast<uint32_t>(e.name.size());
  if (auto s = out.write(&name_length, 4); !s.ok()) return s;
  if (auto s = out.write(e.name.data(), e.name.size()); !s.ok()) return s;
  if (auto s = out.write(&length, 8); !s.ok()) return s;
  uint64_t copied = 0, digest = 0;
  Status st = copy_hashed(
      piece,
      [&](std::span<uint8_t> buffer, size_t& got) -> Status {
        std::string error;
        if (!zos::read_some(src, buffer.data(), buffer.size(), got, error)) return Error{error};
        copied += got;
        // Stops a growing source early: with a length of 100, reads of 60 and then 50 bytes make
        // 110 and fail before the second piece is written.
        if (copied > length) return Error{format_text(kSourceChangedText, e.name)};
        return {};
      },
      [&](std::span<const uint8_t> bytes) -> Status {
        if (auto s = out.write(bytes.data(), bytes.size()); !s.ok()) return s;
        // done runs on across all embeds, so progress is measured against their joint total.
        done += bytes.size();
        if (!progress(done, total)) return Error{kWorkFileCancelledText};
        return {};
      },
      digest);
  if (!st) return st;
  // Growth was caught while reading; this catches a source that ended short.
  if (copied != length) return Error{format_text(kSourceChangedText, e.name)};
  return out.write(&digest, 8);
}

uint64_t embedded_total(const std::vector<zos::File>& sources) {
  uint64_t total = 0;
  for (const zos::File& f : sources) total += zos::query_open(f.fd()).size;
  return total;
}

// Keeps an overwrite from replacing something that is not a work file. Links are not followed, so
// a link is refused even if it leads to one. Just the 4 magic bytes are compared, so the format
// version does not matter.
Status check_overwrite_target(const fs::path& target) {
  const std::string p = path_utf8(target);
  const zos::EntryKind kind = zos::query_path(p, false).kind;
  if (kind == zos::EntryKind::Missing) return Error{kOverwriteMissingText};
  if (kind != zos::EntryKind::Regular) return Error{kOverwriteNotWorkFileText};
  std::string error;
  std::optional<zos::File> file = zos::open_for_reading(p, error, false);
  if (!file) return Error{kOverwriteNotWorkFileText};
  uint32_t magic = 0;
  size_t got = 0;
  if (!zos::read_at(file->fd(), 0, &magic, 4, got, error) || got != 4 || magic != kTpkMagic)
    return Error{kOverwriteNotWorkFileText};
  return {};
}

// Compared as the reader will see them: two names that differ only in bytes that are not
// UTF-8 would read back as one.
Status check_embeds(const std::vector<EmbedRequest>& embeds) {
  // Checked first, which also bounds the pairwise name comparison below.
  if (embeds.size() > kMaxEmbeddedFiles) return Error{kTooManyEmbedsText};
  std::vector<std::string> as_read;
  for (const EmbedRequest& e : embeds) {
    if (auto s = check_name_as_read(e.name); !s.ok()) return s;
    std::string name = name_as_read(e.name);
    for (const std::string& earlier : as_read)
      if (same_file_name(earlier, name)) return Error{kDuplicateEmbedText};
    as_read.push_back(std::move(name));
  }
  return {};
}

// The image, then the catalogue with each embed's bytes and digest.
Status write_payload(const NewFileSink& sink, std::span<const uint8_t> image,
                     const std::vector<EmbedRequest>& embeds, const std::vector<zos::File>& sources,
                     const ProgressSink& progress) {
  BufferedFile out(sink);
  if (auto s = out.write(image.data(), image.size()); !s.ok()) return s;
  const uint32_t count = static_cast<uint32_t>(embeds.size());
  // Written even when it is 0, so the catalogue is present in a file without embeds.
  if (auto s = out.write(&count, 4); !s.ok()) return s;
  if (!embeds.empty()) {
    std::vector<uint8_t> piece(kTpkCopyPiece, 0);
    const uint64_t total = embedded_total(sources);
    uint64_t done = 0;
    for (size_t k = 0; k < embeds.size(); ++k)
      if (auto s = copy_embed(out, embeds[k], sources[k], piece, done, total, progress); !s.ok()) return s;
  }
  return out.flush();
}

}  // namespace

// Runs the checks in the listed order and returns the first failure. It only reads the work, so it
// can be called ahead of a save.
Status check_work_file_save_limits(const WorkFile& w) {
  for (auto check :
       {check_breaklines, check_tins, check_density, check_measurements, check_cloud_records, check_overlays})
    if (auto s = check(w); !s.ok()) return s;
  return {};
}

Status write_work_file(const fs::path& target, const WorkFile& work, const std::vector<EmbedRequest>& embeds,
                       const ProgressSink& progress, bool overwrite) {
  if (auto s = check_work_file_save_limits(work); !s.ok()) return s;
  if (overwrite) {
    if (auto s = check_overwrite_target(target); !s.ok()) return s;
  } else if (destination_taken(target)) {
    // Refuses early, before the costly steps; the same text is handed to write_new_file as
    // exists_text.
    return Error{kSaveTargetExistsText};
  }
  if (auto s = check_embeds(embeds); !s.ok()) return s;
  Result<std::vector<zos::File>> sources = open_embed_sources(embeds);
  if (!sources) return sources.err();

  // The estimate is tested before serializing, so a work too large for memory is refused at once.
  // An allocation can still fail later, and the catch below turns that into the same kind of
  // error.
  if (Status s = check_reservation(estimated_image_size(work)); !s) return s;
  std::vector<uint8_t> image;
  try {
    image = serialize_work_file(work);
  } catch (const std::bad_alloc&) {
    return Error{reservation_error_text(estimated_image_size(work))};
  }

  // An overwrite replaces the old work file in one step: it is either the old or the new.
  const NewFileOptions options{
      .temp_extension = "tpk", .exists_text = kSaveTargetExistsText, .replace = overwrite};
  return write_new_file(target, options, [&](const NewFileSink& out) {
    return write_payload(out, image, embeds, *sources, progress);
  });
}

}  // namespace zelphar
