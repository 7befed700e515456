#pragma once
// The extension area "EXT1" at the end of a version-3 work-file body: drawing layers and
// underlay images (their pixels as the zlib stream kept since loading), the limits both
// the reader and the save command apply, and the inflation of stored underlay pixels.

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "zelphar/overlay_records.h"
#include "zelphar/result.h"
#include "zelphar/tpk_format.h"

namespace zelphar {

inline constexpr uint32_t kMaxDrawingLayers = 256;
inline constexpr uint64_t kMaxDrawingPolylines = 500'000;
inline constexpr uint64_t kMaxDrawingPoints = 5'000'000;
inline constexpr uint32_t kMaxUnderlays = 16;
inline constexpr uint64_t kMaxUnderlayPixelBytes = 536'870'912;
inline constexpr uint32_t kMaxUnderlaySide = 8192;

inline constexpr const char* kExtTruncatedText =
    "作業ファイルの追加の欄が途中で終わっています（壊れている可能性があります）";
inline constexpr const char* kExtCountText =
    "作業ファイルの中身の数が大きすぎます（壊れている可能性があります）";
inline constexpr const char* kExtValueText =
    "作業ファイルの数値が正しくありません（壊れている可能性があります）";
inline constexpr const char* kUnderlaySizeText = "下敷きの画像の大きさが正しくありません";
inline constexpr const char* kTooMuchDrawingText =
    "外部図形が多すぎて、作業ファイルに保存できません。使わないレイヤを消してから保存してください";
inline constexpr const char* kTooManyUnderlaysText =
    "下敷きの画像が多すぎて（大きすぎて）、作業ファイルに保存できません。使わない下敷きを外してから保存してく"
    "ださい";
inline constexpr const char* kUnderlayMemoryText = "メモリが足りず、下敷きの画像を戻せません";
inline constexpr const char* kUnderlayBrokenText = "下敷きの画像が壊れています";

struct WorkFileExtension {
  uint8_t drawing_swap_xy = 0;
  std::vector<CadLayer> drawing_layers;
  std::vector<UnderlayImage> underlays;
};

// The bytes after the tag, to the end of the body.
// `used`, when given, gets how many of the bytes the area took.
Result<WorkFileExtension> parse_work_file_extension(std::span<const uint8_t> bytes, size_t* used = nullptr);

// Appends the tag and the area for work.drawing_layers, work.underlays, work.drawing_swap_xy.
void write_work_file_extension(BodyWriter& out, const WorkFile& work);

// What the reader would refuse for its counts and sizes, before a save starts.
Status check_overlay_save_limits(const std::vector<CadLayer>& layers,
                                 const std::vector<UnderlayImage>& underlays);

// The RGBA bytes (width * height * 4) of a stored pixel stream.
Result<std::vector<uint8_t>> decode_underlay_pixels(std::span<const uint8_t> stream, uint32_t width,
                                                    uint32_t height);

}  // namespace zelphar
