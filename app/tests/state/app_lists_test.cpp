// The display records built from a cloud: every field, the selection flag, and ids past
// the end of the cloud left out with the order of the rest kept.

#include "state/app_lists.h"

#include <gtest/gtest.h>

namespace zelphar {
namespace {

PointCloud coloured_cloud(size_t n) {
  PointCloud c;
  for (size_t i = 0; i < n; ++i) {
    c.positions.push_back({static_cast<float>(i), 0.5f * static_cast<float>(i), -1.0f});
    c.classes.push_back(static_cast<uint8_t>(i % 7));
    c.colours.push_back({static_cast<uint8_t>(i), static_cast<uint8_t>(i >> 8), 9, 0});
  }
  c.has_colour = true;
  return c;
}

void expect_vertex(const PointVertex& v, uint32_t id, bool selected) {
  EXPECT_EQ(v.center[0], static_cast<float>(id));
  EXPECT_EQ(v.center[1], 0.5f * static_cast<float>(id));
  EXPECT_EQ(v.center[2], -1.0f);
  EXPECT_EQ(v.class_id, id % 7 + (selected ? 256u : 0u));
  EXPECT_EQ(v.rgb, ((id & 0xFFu) << 16) | (((id >> 8) & 0xFFu) << 8) | 9u);
}

TEST(PointVertices, EveryFieldInTheOrderOfTheIds) {
  const size_t n = 200'000;  // large enough to be split between threads
  const PointCloud cloud = coloured_cloud(n);
  std::vector<uint8_t> selected(n / 2, 0);  // a mask shorter than the cloud
  for (size_t i = 0; i < selected.size(); i += 3) selected[i] = 1;
  std::vector<uint32_t> ids;
  for (uint32_t i = 0; i < n; ++i) ids.push_back((i * 7919u) % n);  // scattered, each once
  const PointVertexList v = build_point_vertices(ids, cloud, selected);
  ASSERT_EQ(v.size(), ids.size());
  size_t wrong = 0;
  for (size_t k = 0; k < ids.size(); ++k) {
    const uint32_t id = ids[k];
    const bool sel = id < selected.size() && selected[id] != 0;
    const PointVertex& x = v[k];
    wrong += x.center[0] != static_cast<float>(id) || x.class_id != id % 7 + (sel ? 256u : 0u) ||
             x.rgb != (((id & 0xFFu) << 16) | (((id >> 8) & 0xFFu) << 8) | 9u);
  }
  EXPECT_EQ(wrong, 0u);
  expect_vertex(v[3], ids[3], ids[3] < selected.size() && selected[ids[3]] != 0);
}

TEST(PointVertices, IdsPastTheCloudAreLeftOutAndColourlessCloudsAreGrey) {
  PointCloud cloud = coloured_cloud(10);
  const std::vector<uint32_t> ids = {9, 10, 2, 4000000000u, 0};
  const PointVertexList v = build_point_vertices(ids, cloud, {});
  ASSERT_EQ(v.size(), 3u);
  expect_vertex(v[0], 9, false);
  expect_vertex(v[1], 2, false);
  expect_vertex(v[2], 0, false);

  cloud.has_colour = false;
  const PointVertexList grey = build_point_vertices(std::vector<uint32_t>{1, 2}, cloud, {});
  ASSERT_EQ(grey.size(), 2u);
  EXPECT_EQ(grey[0].rgb, kNoColourRgb);
  EXPECT_EQ(grey[1].class_id, 2u);
}

}  // namespace
}  // namespace zelphar
