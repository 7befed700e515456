#include "state/record_lists.h"

#include <gtest/gtest.h>

namespace zelphar {
namespace {

TEST(RecordLists, PointFilters) {
  const std::vector<Rgba> colours{{10, 20, 30, 255}, {12, 20, 30, 255}, {10, 20, 31, 255}};
  const std::vector<uint32_t> ids{0, 1, 2, 7};
  EXPECT_EQ(retain_ids_by_colour(ids, colours, {10, 20, 30}, 0), (std::vector<uint32_t>{0}));
  EXPECT_EQ(retain_ids_by_colour(ids, colours, {11, 20, 30}, 1), (std::vector<uint32_t>{0, 1, 2}));
  const std::vector<uint8_t> classes{3, 2, 14, 6};
  EXPECT_EQ(feature_class_candidates(ids, classes), (std::vector<uint32_t>{0, 2}));
  const std::vector<PlanPoint> pts{{0, 0}, {5, 30}, {30, 5}};
  EXPECT_EQ(count_in_cloud_extent(pts, {100, 200}, {100, 200, 0}, {110, 240, 0}, false), 2u);
  EXPECT_EQ(count_in_cloud_extent(pts, {100, 200}, {200, 100, 0}, {240, 110, 0}, true), 2u)
      << "exchanged: y against the x range";
}

TEST(RecordLists, MeasureRowAndDensityMeans) {
  const MeasureRow r = measure_row({1, 1, 2}, {1, 1, -1});
  EXPECT_FALSE(r.values.slope_valid);
  EXPECT_EQ(r.values.distance_3d, 3);
  const std::vector<uint32_t> counts{2, 0, 4, 1};
  const std::vector<double> sums{3, 9, 10, 7};
  const std::vector<std::array<int64_t, 2>> cells{{-1, 0}, {1, 0}, {0, 1}, {0, 0}, {2, 0}};
  EXPECT_EQ(density_cell_means(cells, {2, 2, counts, sums}), (std::vector<double>{2.5, 1.5}));
}

TEST(RecordLists, LayersAndClasses) {
  std::vector<CadLayer> layers(3);
  layers[0].line_width = 2.0f;
  layers[1].line_width = 0.0f;
  restore_cad_layers_in_place(layers);
  EXPECT_EQ((std::vector<bool>{layers[0].visible, layers[1].visible, layers[2].visible}),
            (std::vector<bool>{true, false, false}));
  EXPECT_EQ(collect_visible_cad_layers(layers).size(), 1u);
  const std::vector<Polyline3d> lines{{{1, 2, 3}}, {}};
  const std::vector<Polyline3d> world = collect_points_relative(lines, {100, 200}, 10);
  EXPECT_EQ(world[0][0], (Vec3d{101, 202, 13}));
  EXPECT_TRUE(world[1].empty());
  const ClassTable table = default_class_table();
  const std::vector<uint8_t> present{2, 6};
  EXPECT_TRUE(class_name_taken(present, 6, table, table[2].name));
  EXPECT_FALSE(class_name_taken(present, 2, table, table[2].name));
}

}  // namespace
}  // namespace zelphar
