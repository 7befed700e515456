#pragma once
// Loading a text point file: read twice (count and bounds, then fill), in parallel chunks.

#include <filesystem>
#include <span>

#include "zelphar/point_cloud.h"
#include "zelphar/txt_io.h"

namespace zelphar {

inline constexpr const char* kTxtRolesMissingText = "「北」「東」「標高」の列を、1つずつ選んでください";
inline constexpr const char* kTxtNoPointText = "点が1つも読めませんでした。列の設定を確かめてください";
inline constexpr const char* kNonFiniteCoordinateText = "点の座標が有限値ではありません";

LoadResult<PointCloud> load_text_points(const std::filesystem::path& path, TxtDelimiter delimiter,
                                        std::span<const TxtRole> roles, const LoadLimits& limits,
                                        const ProgressSink& progress);

}  // namespace zelphar
