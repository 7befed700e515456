#pragma once
// Drawing files (DXF) to and from the program's reduced model: per layer the 3-D lines
// of the model space and the layer's colour.

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "zelphar/class_table.h"
#include "zelphar/overlay_records.h"
#include "zelphar/result.h"

namespace zelphar {

struct DrawingLayer {
  std::string name;  // as stored in the file
  std::vector<Polyline3d> polylines;
  std::optional<Rgb> colour;
};

struct Drawing {
  std::vector<DrawingLayer> layers;  // layers that received a line, in byte order of the name
  size_t flat_line_count = 0;        // lines dropped because all their points have z = 0
  size_t skipped_entity_count = 0;   // model-space entities not taken
};

inline constexpr uint64_t kMaxDrawingFileBytes = 209'715'200;
inline constexpr const char* kDrawingTooLargeText = "図面が大きすぎます（{}MBまで）";
inline constexpr size_t kMaxDrawingReadPoints = 200'000;
inline constexpr const char* kDrawingTooManyPointsText =
    "線の点が多すぎます（{}点まで）。CADで必要な線だけにして出力してください";
inline constexpr double kMaxDrawingCoordinate = 1e9;
inline constexpr const char* kDwgReadUnsupportedText =
    "DWG形式には対応していません。CADで図面をDXF形式で保存してから読み込んでください";
inline constexpr const char* kDwgWriteUnsupportedText =
    "DWG形式では保存できません。拡張子を「.dxf」にしてDXF形式で保存してください";
inline constexpr const char* kDrawingExistsText =
    "同じ名前のファイルがあります。別の名前にしてください（上書きはしません）";

// Reads a DXF drawing (ASCII or binary); DWG files are refused with a message.
Result<Drawing> load_drawing(const std::filesystem::path& path);
// The same for a DXF held in memory (the file's bytes).
Result<Drawing> read_drawing_bytes(std::string_view bytes);

struct LayerToSave {
  std::string name;
  std::vector<Polyline3d> polylines;
  Rgb colour;
};

// Writes the layers as a new AC1032 ASCII DXF, one open 3-D polyline per line. The file
// is written beside the target and put in place only when complete; an existing file
// is never replaced.
Status save_drawing(const std::filesystem::path& path, const std::vector<LayerToSave>& layers);

// The name with the characters CAD programs refuse in layer names, and control
// characters, replaced by "_"; the length in characters stays the same.
std::string clean_cad_name(std::string_view name);

// True when the file name's extension is "dwg" in any letter case.
bool is_dwg_path(const std::filesystem::path& path);

}  // namespace zelphar
