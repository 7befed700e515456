#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "commands/overlay_panel_commands.h"
#include "jobs/underlay_job.h"
#include "shell/update_services.h"
#include "state/app_state.h"
#include "support/app_fixture.h"
#include "zelphar/tpk_format.h"

namespace zelphar {
namespace {

// A 10 m square of ground at 3 m (world 53) east of the origin, nothing elsewhere.
PointCloud ground_square() {
  PointCloud c;
  c.origin = {1000, 2000, 50};
  for (int y = 0; y <= 10; ++y)
    for (int x = 0; x <= 10; ++x)
      c.positions.push_back({static_cast<float>(x + 100), static_cast<float>(y), 3.0f});
  c.classes.assign(c.positions.size(), 2);
  return c;
}

UnderlayImage image_over(double x0, double y0, double x1, double y1, bool exchanged) {
  UnderlayImage u;
  const auto corner = [exchanged](double x, double y) {
    return exchanged ? PlanCorner{y, x} : PlanCorner{x, y};
  };
  u.corners = {corner(x0, y1), corner(x1, y1), corner(x0, y0), corner(x1, y0)};
  u.swap_east_north = exchanged;
  return u;
}

TEST(UnderlayDrape, HeightsUnderTheImageWithItsCornersAsTheFlagSays) {
  struct Case {
    bool exchanged;
    double x0;
    bool draped;
  };
  for (const Case c : {Case{false, 1100, true}, Case{true, 1100, true}, Case{false, 1500, false}}) {
    AppState app;
    app.work.cloud = ground_square();
    app.work.underlays.push_back(image_over(c.x0, 2000, c.x0 + 10, 2010, c.exchanged));
    ViewUploads view;
    std::vector<size_t> sizes;
    view.set_underlay_mesh = [&sizes](size_t, uint32_t cells, std::span<const float> h) {
      EXPECT_EQ(cells, 256u);
      sizes.push_back(h.size());
    };
    EXPECT_EQ(rebuild_underlay_drape(app, view, 0), c.draped) << c.x0 << c.exchanged;
    ASSERT_EQ(sizes.size(), 1u);
    EXPECT_EQ(sizes[0], c.draped ? 257u * 257u : 0u);
    EXPECT_FALSE(rebuild_underlay_drape(app, view, 1));  // no such underlay: nothing uploaded
    EXPECT_EQ(sizes.size(), 1u);
  }
}

TEST(UnderlayControls, HeightsAndReadingTheGroundAgain) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const struct Case {
    bool draped_before;
    UnderlaySettings change;
    double offset, flat;  // stored afterwards
    int drapes;           // ground heights read again
  } cases[] = {
      // 高さのずれ while draped: stored, no new drape.
      {true, {true, true, false, 1, 0.25, 40, false}, 0.25, 40, 0},
      // 読み直す while draped reads the ground again.
      {true, {true, true, false, 1, 0, 40, true}, 0, 40, 1},
      // 貼る高さ while flat; 読み直す has nothing to read while flat.
      {false, {true, false, false, 1, 0, 12.5, true}, 0, 12.5, 0},
      // Heights the work file could not hold are cut to its limit; not a number keeps the old value.
      {false, {true, false, false, 1, nan, 1e15, false}, 0, kMaxStoredCoordinate, 0},
      {false, {true, false, false, 1, -1e15, nan, false}, -kMaxStoredCoordinate, 40, 0},
      // Choosing 地形に沿わせる drapes once.
      {false, {true, true, false, 1, 0, 40, false}, 0, 40, 1},
  };
  for (const Case& c : cases) {
    AppState app;
    app.work.cloud = ground_square();
    app.work.underlays.push_back(image_over(1100, 2000, 1110, 2010, false));
    app.work.underlays[0].draped = c.draped_before;
    app.work.underlays[0].flat_height = 40;
    int drapes = 0;
    ViewUploads view;
    view.set_underlay_mesh = [&drapes](size_t, uint32_t, std::span<const float>) { ++drapes; };
    set_underlay(app, view, 0, c.change);
    const UnderlayImage& u = app.work.underlays[0];
    EXPECT_EQ(u.height_offset, c.offset) << c.change.height_offset;
    EXPECT_EQ(u.flat_height, c.flat) << c.change.flat_height;
    EXPECT_EQ(drapes, c.drapes) << c.change.redrape << c.change.draped;
  }
}

}  // namespace
}  // namespace zelphar
