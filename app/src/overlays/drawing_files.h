#pragma once
// Drawings in and out: installing a read drawing as new layers (with the first drawing's
// X/Y exchange chosen from the cloud's extent), and writing the visible layers to a new
// DXF file without ever replacing one. GUI-free.

#include <cstddef>
#include <filesystem>
#include <span>
#include <string>
#include <vector>

#include "overlays/cad_layers.h"
#include "zelphar/drawing_io.h"
#include "zelphar/result.h"

namespace zelphar {

inline constexpr const char* kDefaultDrawingFileName = "外部図形.dxf";
inline constexpr const char* kDrawingLoadingText = "図面を読み込んでいます";
inline constexpr const char* kDrawingJobStoppedText = "図面の読み込みが途中で止まりました";
inline constexpr const char* kNoLinesInDrawingText =
    "読み込める3Dの線がありません（高さ0の線 {}本、対象外 {}個）";
inline constexpr const char* kDrawingInstalledText =
    "外部図形: レイヤ {}、線 {}本（高さ0の線 {}本と対象外 {}個は除きました）";
inline constexpr const char* kNoOverlapSuffix = "。点群の範囲に重なる線がありません";
inline constexpr const char* kNoVisibleLayersText = "表示しているレイヤがありません";
inline constexpr const char* kDrawingSavedText = "外部図形を保存しました（レイヤ {}、線 {}本）";

// The cloud's plan extent from its header bounds (world) and the cloud origin.
struct CloudExtent {
  double min_x = 0, min_y = 0, max_x = 0, max_y = 0;
  double origin_x = 0, origin_y = 0;
};

// Vertices inside the extent (bounds inclusive, heights not tested), x and y exchanged
// first when `swap_xy`: every layer of a read drawing, or the visible drawing layers.
size_t count_3d_line_vertices_in_cloud_extent(std::span<const DrawingLayer> layers, bool swap_xy,
                                              const CloudExtent& extent);
size_t count_drawing_vertices_in_cloud_extent(std::span<const CadLayer> layers, bool swap_xy,
                                              const CloudExtent& extent);

struct DrawingInstall {
  std::string message;      // for show_message
  size_t layers_added = 0;  // when not 0 the caller drops pending layer questions (kinds 2, 3, 8, 9)
};

// Installs a read drawing: its layers become new visible layers under unique names, the
// first drawing into an empty list choosing the X/Y exchange that puts more vertices
// over the cloud (a tie keeps it off).
DrawingInstall add_loaded_drawing(DrawingLayers d, bool& swap_xy, Drawing drawing, const CloudExtent& extent);

// The chosen path with "dxf" for an extension that is neither dxf nor dwg (letter case
// ignored); a chosen name that is empty or ".." becomes the default name.
std::filesystem::path drawing_save_path(const std::filesystem::path& chosen);
std::vector<LayerToSave> visible_layers_to_save(std::span<const CadLayer> layers);
// Writes the visible layers to a new file at the fixed-up path; the message on success.
// An existing file is refused with "同じ名前のファイルがあります。…" and left as it was.
Result<std::string> save_drawing_layers(std::span<const CadLayer> layers,
                                        const std::filesystem::path& chosen);

}  // namespace zelphar
