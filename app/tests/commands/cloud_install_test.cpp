// The drawn list reaches the renderer a piece at a time: the pieces together must be the
// list built whole, for a cloud of several pieces, with colours and a selection, sampled
// or not; a list that has to be built whole goes as it is.

#include "commands/cloud_install.h"

#include <gtest/gtest.h>

#include <cstring>

#include "state/app_lists.h"
#include "state/app_state.h"
#include "support/app_fixture.h"

namespace zelphar {
namespace {

TEST(PointDisplay, ThePiecesTogetherAreTheListBuiltWhole) {
  const size_t n = 2 * kPointFillBatch + 12345;
  PointCloud c = zelphar_test::line_cloud(n);
  c.has_colour = true;
  c.colours.resize(n);
  for (size_t i = 0; i < n; ++i) {
    c.classes[i] = static_cast<uint8_t>(i % 7);
    c.colours[i] = {static_cast<uint8_t>(i), static_cast<uint8_t>(i >> 8), static_cast<uint8_t>(i >> 16),
                    255};
  }
  struct Case {
    uint64_t limit;
    bool selection;
  };
  for (const Case& k : {Case{UINT64_MAX, true}, Case{kPointFillBatch + 7, false}}) {
    AppState app;
    zelphar_test::TestServices t;
    app.work.cloud = c;
    app.work.cloud_info.emplace();
    app.view.display_point_limit = k.limit;
    if (k.selection) {
      app.work.selection_mask.assign(n, 0);
      for (size_t i = 0; i < n; i += 3) app.work.selection_mask[i] = 1;
    }
    refresh_point_display(app, t.services.view);
    const PointVertexList whole =
        build_point_vertices(app.view.display_subset, *app.work.cloud, app.work.selection_mask);
    ASSERT_EQ(t.drawn.size(), whole.size()) << k.limit;
    EXPECT_EQ(0, std::memcmp(t.drawn.data(), whole.data(), whole.size() * sizeof(PointVertex))) << k.limit;
    EXPECT_EQ(t.uploads.back(), whole.size());
    EXPECT_EQ(app.work.cloud_info->points_shown, whole.size());
    EXPECT_EQ(whole.size() < n, k.limit < n);  // sampled below the limit, or every point
  }
}

// A drawn list naming points the cloud no longer has is built whole without them and goes
// to the renderer as it is.
TEST(PointDisplay, IdsBeyondTheCloudAreLeftOutOfTheWholeList) {
  const size_t n = 1000;
  AppState app;
  zelphar_test::TestServices t;
  app.work.cloud = zelphar_test::line_cloud(n);
  app.work.cloud_info.emplace();
  app.view.display_point_limit = n;
  app.view.display_subset = {0, 5, static_cast<uint32_t>(n + 3), 999};
  app.view.display_subset_of = {n, n};
  refresh_point_display(app, t.services.view);
  const uint32_t inside[] = {0, 5, 999};
  const PointVertexList expect = build_point_vertices(inside, *app.work.cloud, {});
  ASSERT_EQ(t.drawn.size(), 3u);
  EXPECT_EQ(0, std::memcmp(t.drawn.data(), expect.data(), expect.size() * sizeof(PointVertex)));
  EXPECT_EQ(t.uploads, std::vector<size_t>{3});
  EXPECT_EQ(app.work.cloud_info->points_shown, 3u);
}

}  // namespace
}  // namespace zelphar
