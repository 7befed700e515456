// The self-test hooks without a window: the raw-input sequences, the screenshot's bound on
// waiting, the TIN message and the plan's reading of the hook variables.

#include <gtest/gtest.h>

#include "commands/tin_commands.h"
#include "selftest/raw_input_hook.h"
#include "selftest/self_test_exit.h"
#include "selftest/update_hooks.h"
#include "support/app_fixture.h"

namespace zelphar {
namespace {

using zelphar_test::line_cloud;
using zelphar_test::plan_of;
using zelphar_test::TestServices;

// One triangle, as the TIN-click and zoom scenarios need a TIN to be active.
TinData one_triangle() {
  TinData d;
  d.tin.vertices = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}};
  d.tin.triangles = {0, 1, 2};
  d.edges = tin_edges(d.tin);
  return d;
}

class InjectTest : public testing::Test {
 protected:
  void SetUp() override {
    app.view.view_rect = {100, 50, 900, 650};
    app.work.active_tin = one_triangle();
  }
  std::vector<InjectKind> step() {
    std::vector<InjectKind> kinds;
    for (const InjectEvent& e : raw_input_hook(app, state, t.services)) {
      kinds.push_back(e.kind);
      EXPECT_EQ(e.at, (ScreenPoint{500, 350}));  // the view's centre
    }
    return kinds;
  }
  AppState app;
  InjectState state;
  TestServices t;
};

TEST_F(InjectTest, ZoomIsThreeNotchesAQuietFrameAndOneLine) {
  app.selftest.plan.inject = "zoom";
  app.view.camera.distance = 80;
  using K = InjectKind;
  const std::vector<std::vector<K>> expected = {{K::Move}, {K::Wheel}, {K::Wheel}, {K::Wheel},
                                                {},        {},         {},         {}};
  for (size_t f = 0; f < expected.size(); ++f) {
    if (f == 4) app.view.camera.distance = 50;  // the notches have taken effect
    EXPECT_EQ(step(), expected[f]) << "frame " << f;
  }
  ASSERT_EQ(t.printed.size(), 1u);
  EXPECT_EQ(t.printed[0], "ホイール拡大: 距離 80.00 → 50.00（速さ設定 3）\n");
}

TEST_F(InjectTest, NothingWithoutATinOrOnANarrowViewAndTheSequenceGoesOnLater) {
  app.selftest.plan.inject = "";  // any other value: the TIN click
  app.work.active_tin.reset();
  EXPECT_TRUE(step().empty());
  app.work.active_tin = one_triangle();
  app.view.view_rect = {100, 50, 107, 650};
  EXPECT_TRUE(step().empty());
  EXPECT_EQ(state.step, 0u);
  app.view.view_rect = {100, 50, 900, 650};
  app.view.tools.line_draw_mode = true;
  using K = InjectKind;
  EXPECT_EQ(step(), std::vector<K>{K::Move});
  EXPECT_EQ(app.tabs.of<TinTab>().tool, TinTool::DeleteFace);
  EXPECT_FALSE(app.view.tools.line_draw_mode);
  EXPECT_EQ(step(), std::vector<K>{K::Press});
  EXPECT_EQ(step(), std::vector<K>{K::Release});
  app.work.active_tin->tin.triangles.clear();  // the click deleted the face
  EXPECT_TRUE(step().empty());
  EXPECT_TRUE(step().empty());
  ASSERT_EQ(t.printed.size(), 1u);
  EXPECT_EQ(t.printed[0].rfind("本物のクリック: 三角形 1 → 0 (", 0), 0u) << t.printed[0];

  // The GUI's pointer stays where the sequence put it, pressed between press and release.
  InjectedPointer p;
  p.take({K::Move, {3, 4}});
  p.take({K::Press, {3, 4}});
  EXPECT_TRUE(p.down);
  p.take({K::Release, {3, 4}});
  EXPECT_FALSE(p.down);
  EXPECT_EQ(p.at, (ScreenPoint{3, 4}));
}

TEST_F(InjectTest, TakeOffWaitsUntilAPointIsAwaited) {
  app.selftest.plan.inject = "takeoff";
  app.work.active_tin.reset();
  EXPECT_TRUE(step().empty());
  app.view.tools.take_off_pick = 0;
  using K = InjectKind;
  EXPECT_EQ(step(), std::vector<K>{K::Move});
  app.view.tools.take_off_pick.reset();  // the sequence goes on once begun
  EXPECT_EQ(step(), std::vector<K>{K::Press});
  EXPECT_EQ(step(), std::vector<K>{K::Release});
  EXPECT_TRUE(step().empty());
  ASSERT_EQ(t.printed.size(), 1u);
  EXPECT_EQ(t.printed[0], "離陸地点のクリック: 標高 None / 離陸 None / 指定待ち None / \n");
}

class UpdateHooksTest : public zelphar_test::HomeTest {
 protected:
  FrameRequests frame(double now) {
    FrameInput in;
    in.now = now;
    FrameRequests r;
    run_update_hooks(app, in, t.services, r);
    return r;
  }
  AppState app;
  TestServices t;
};

TEST_F(UpdateHooksTest, AScreenshotWaitingForAnUnderlayThatNeverComesGivesUp) {
  app.selftest.plan.any = true;
  app.selftest.plan.shot = home.file("shot.png");
  app.selftest.plan.overlay = true;
  app.work.cloud = line_cloud(10);
  EXPECT_FALSE(frame(10).close);
  EXPECT_FALSE(frame(10 + kShotWaitSeconds - 1).close);
  EXPECT_TRUE(t.logged.empty());
  EXPECT_TRUE(frame(10 + kShotWaitSeconds).close);
  ASSERT_EQ(t.logged.size(), 1u);
  EXPECT_NE(t.logged[0].find("画面保存をやめました"), std::string::npos);
  EXPECT_EQ(self_test_exit_code(), kSelfTestFailedExit);
}

TEST_F(UpdateHooksTest, TheTinMessageKeepsItsAdviceAndNamesNoProduct) {
  app.selftest.plan.any = true;
  app.selftest.plan.tin_popup = true;
  frame(0);
  EXPECT_FALSE(app.messages.tin_popup_text) << "no TIN yet";
  app.work.active_tin = one_triangle();
  frame(0);
  ASSERT_TRUE(app.messages.tin_popup_text);
  const std::string& text = *app.messages.tin_popup_text;
  EXPECT_EQ(text.rfind("この三角網は辺が 3 本あり、編集できる上限（1000000 本）を超えています。", 0), 0u)
      << text;
  EXPECT_NE(text.find("・測定した環境（"), std::string::npos);
  EXPECT_NE(text.find("では、辺が16万本で約34fps、61万本で約14fps"), std::string::npos);
  EXPECT_EQ(text.find("Apple"), std::string::npos);
  EXPECT_EQ(text.find("M4"), std::string::npos);
}

TEST_F(UpdateHooksTest, TheSectionTestDrawsItsBandOncePerInstall) {
  app.selftest.plan.any = true;
  app.selftest.plan.section_test = true;
  app.work.cloud = line_cloud(10);
  frame(0);
  EXPECT_FALSE(app.tabs.of<ClipTab>().range_shape) << "no install yet";
  ++app.selftest.hooks.installs;
  frame(0);
  const auto* band = std::get_if<PolygonShape>(&*app.tabs.of<ClipTab>().range_shape);
  ASSERT_NE(band, nullptr);
  EXPECT_EQ(band->vertices.size(), 4u);
  app.tabs.of<ClipTab>().range_shape.reset();
  frame(0);
  EXPECT_FALSE(app.tabs.of<ClipTab>().range_shape) << "the same install again";
}

TEST_F(UpdateHooksTest, TheBreaklineTestDrawsAcrossTheSampledCloudBeforeTheAnalysis) {
  app.selftest.plan.any = app.selftest.plan.analysis = app.selftest.plan.break_test = true;
  app.work.cloud = line_cloud(300);      // points (i, i, 0.5): every 97th is 0, 97, 194, 291
  app.view.cloud_origin = {1000, 2000};  // the view's origin, as the install sets it
  app.view.display_z_offset = 50;
  frame(0);
  ASSERT_EQ(app.work.drawing_layers.size(), 1u);
  ASSERT_EQ(app.work.drawing_layers[0].polylines.size(), 1u);
  const Polyline3d& line = app.work.drawing_layers[0].polylines[0];
  ASSERT_EQ(line.size(), 2u);
  // West to east at the middle northing, at the sampled heights' sum over 300 / 97 = 3, 2 m up.
  const double z = 4 * 0.5 / 3;
  const Vec3d expected[] = {{1000, 2145.5, 50 + z}, {1291, 2145.5, 52 + z}};
  for (size_t i = 0; i < 2; ++i) {
    EXPECT_NEAR(line[i].x, expected[i].x, 1e-9) << i;
    EXPECT_NEAR(line[i].y, expected[i].y, 1e-9) << i;
    EXPECT_NEAR(line[i].z, expected[i].z, 1e-6) << i;
  }
  ASSERT_FALSE(t.printed.empty());
  EXPECT_EQ(t.printed[0].rfind("点密度: ", 0), 0u) << "the line comes before the analysis's lines";
}

TEST(HookPlan, TheHookVariablesAsTheHooksUseThem) {
  const SelfTestPlan p = plan_of({"ZELPHAR_SAVETEST=/t/a.laz", "ZELPHAR_FILTERTEST=3",
                                  "ZELPHAR_TPKTEST=/t/w.tqk", "ZELPHAR_TPKOVER", "ZELPHAR_INJECT=zoom",
                                  "ZELPHAR_CELL=2.5", "ZELPHAR_SELTEST=1", "ZELPHAR_OVERLAY=/t/u.png"});
  EXPECT_EQ(p.save_test, "/t/a.laz");
  EXPECT_EQ(p.filter_test, 3u);
  EXPECT_EQ(p.work_save, "/t/w.tqk");
  EXPECT_TRUE(p.work_overwrite);
  EXPECT_FALSE(p.work_edit);
  EXPECT_EQ(p.inject, "zoom");
  EXPECT_EQ(p.analysis_cell, 2.5);
  EXPECT_TRUE(p.selection_test);
  EXPECT_EQ(p.overlay_path, "/t/u.png");
  EXPECT_TRUE(p.overlay);
  // Not a number: no filter test; text that is no valid UTF-8: the TIN click.
  const SelfTestPlan q = plan_of({"ZELPHAR_FILTERTEST=x", "ZELPHAR_INJECT=\xff"});
  EXPECT_FALSE(q.filter_test);
  EXPECT_EQ(q.inject, "");
  EXPECT_FALSE(plan_of({}).inject);

  const SelfTestPlan r =
      plan_of({"ZELPHAR_EDITTEST=2", "ZELPHAR_INVTEST", "ZELPHAR_TINTOOL=", "ZELPHAR_KMLFIT=1",
               "ZELPHAR_BREAKTEST", "ZELPHAR_CAD=/t/site.dxf"});
  EXPECT_EQ(r.edit_test, "2");
  EXPECT_TRUE(r.invalid_test && r.tin_tool && r.kml_fit && r.break_test);
  EXPECT_EQ(r.cad, "/t/site.dxf");
  const SelfTestPlan none = plan_of({"ZELPHAR_CAD=\xff.dxf", "ZELPHAR_EDITTEST=\xfe"});
  EXPECT_FALSE(none.cad);
  EXPECT_FALSE(none.edit_test);
  EXPECT_FALSE(none.invalid_test || none.tin_tool || none.kml_fit || none.break_test);
}

}  // namespace
}  // namespace zelphar
