#include <gtest/gtest.h>

#include "jobs/underlay_job.h"
#include "shell/update_services.h"
#include "state/app_state.h"
#include "support/app_fixture.h"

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

}  // namespace
}  // namespace zelphar
