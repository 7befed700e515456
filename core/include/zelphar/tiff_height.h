#pragma once
// Elevation TIFFs read as points: one point per pixel that holds a height.

#include <filesystem>

#include "zelphar/point_cloud.h"

namespace zelphar {

LoadResult<PointCloud> load_height_tiff(const std::filesystem::path& path, const LoadLimits& limits,
                                        const ProgressSink& progress);

}  // namespace zelphar
