#pragma once
// Writing the cloud's classes as a new LAS/LAZ file: from the source file (its records
// copied with only the class changed, then the imported points) or from memory. Both
// write a temporary file beside the destination and never replace an existing file.

#include <array>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "zelphar/point_cloud.h"
#include "zelphar/result.h"

namespace zelphar {

// Texts the point writers (LAS/LAZ and text) share.
inline constexpr const char* kSaveDestinationExistsText = "保存先は既に存在します";
inline constexpr const char* kSaveLengthMismatchText = "点の情報の長さがそろっていません";
inline constexpr const char* kSaveNothingText = "書き出す点がありません";

struct ImportedPoints {
  std::vector<Vec3d> world;
  std::vector<Rgba> colours;  // empty, or one per point
};

// A point set that an import appended to the cloud. Its points are numbered after the
// source file's, sets in list order.
struct ImportedSet {
  std::string source_path;
  std::array<bool, 256> class_mask{};  // the classes of that file the import took
  uint64_t point_count = 0;
  std::shared_ptr<const ImportedPoints> points;  // none: read again from source_path
};

// `classes`: one per point of the source and the imported sets; `mask` (optional, one
// flag per point): only points whose flag is nonzero are written. Returns the number
// of points written.
Result<uint64_t> save_las_from_source(const std::filesystem::path& source,
                                      const std::filesystem::path& destination,
                                      std::span<const uint8_t> classes, const std::vector<uint8_t>* mask,
                                      std::span<const ImportedSet> imported, const ProgressSink& progress);

// Several files from one pass over the source (reading a compressed source costs several
// times what writing a part of it does): point i goes to destinations[route[i]], or to
// none for kNoSplitTarget; an empty route sends every point to the first. Files are put in
// place in order, each only when all before it were: a failure, or a destination refused
// before the pass, keeps the files before it and writes none after.
inline constexpr uint8_t kNoSplitTarget = 0xFF;
inline constexpr size_t kMaxSplitTargets = kNoSplitTarget;

struct SplitSaveOutcome {
  std::vector<uint64_t> written;  // points of each file put in place, in order
  std::optional<Error> failure;   // why the next destination was not written
};

SplitSaveOutcome save_las_split_from_source(const std::filesystem::path& source,
                                            std::span<const std::filesystem::path> destinations,
                                            std::span<const uint8_t> classes, std::span<const uint8_t> route,
                                            std::span<const ImportedSet> imported,
                                            const ProgressSink& progress);

// Classes 0..31 give LAS 1.2 in format 0 (2 with colour); any higher class among the
// points written gives LAS 1.4 in format 6 (7 with colour), so that no class is lost.
Result<uint64_t> save_las_from_memory(const std::filesystem::path& destination, const Vec3d& origin,
                                      std::span<const Vec3f> positions, std::span<const uint8_t> classes,
                                      const std::vector<Rgba>* colours, const std::vector<uint8_t>* mask,
                                      const ProgressSink& progress);

}  // namespace zelphar
