// The self-test plan and the user's settings, as one reading of an environment gives them.

#include "selftest/self_test_plan.h"

#include <gtest/gtest.h>

#include "support/app_fixture.h"

namespace zelphar {
namespace {

using zelphar_test::plan_of;

TEST(SelfTestPlan, ReadsEveryHookOnce) {
  const SelfTestPlan none = plan_of({"HOME=/h", "ZELPHAR_MAXEDGES=5000"});
  EXPECT_FALSE(none.any);
  EXPECT_FALSE(none.shot);
  EXPECT_FALSE(none.direct_load);
  EXPECT_EQ(none.tab, ToolTab::View);
  EXPECT_EQ(none.max_edges, 5000u);
  EXPECT_EQ(none.tile_points, kDefaultTilePoints);
  EXPECT_FALSE(none.borvane_dir);

  const SelfTestPlan p = plan_of({"ZELPHAR_SHOT=/t/s.png", "ZELPHAR_TAB=dens", "ZELPHAR_EDL=0.5",
                                  "ZELPHAR_HEIGHT=", "ZELPHAR_CRSDLG", "ZELPHAR_TILE_POINTS=200000",
                                  "ZELPHAR_BORVANE_DIR=/opt/b", "ZELPHAR_CLIPTEST=circle"});
  EXPECT_TRUE(p.any);
  EXPECT_EQ(p.shot, "/t/s.png");
  EXPECT_EQ(p.tab, ToolTab::Density);
  EXPECT_EQ(p.edl_strength, 0.5f);
  EXPECT_TRUE(p.height_colours);  // set, even when empty
  EXPECT_TRUE(p.crs_dialog);
  EXPECT_TRUE(p.direct_load);
  EXPECT_FALSE(p.text_auto);
  EXPECT_EQ(p.clip_test, "circle");
  EXPECT_EQ(p.tile_points, 200'000u);
  EXPECT_EQ(p.borvane_dir, "/opt/b");
  EXPECT_EQ(p.max_edges, 1'000'000u);

  // Each hook that loads the given file at once, and only those.
  for (const char* hook : {"ZELPHAR_SAVETEST", "ZELPHAR_EXPORTDIR", "ZELPHAR_IMPORTTEST", "ZELPHAR_TXTAUTO"})
    EXPECT_TRUE(plan_of({hook}).direct_load) << hook;
  EXPECT_FALSE(plan_of({"ZELPHAR_FPS"}).direct_load);
  // The first of two entries counts, as for the C library's lookup.
  EXPECT_EQ(plan_of({"ZELPHAR_TAB=file", "ZELPHAR_TAB=edit"}).tab, ToolTab::File);
}

}  // namespace
}  // namespace zelphar
