// What the status bar, the notice bar and the right column show.

#include "panels/panel_logic.h"

#include <gtest/gtest.h>

#include "state/app_state.h"

namespace zelphar {
namespace {

TEST(StatusBar, CountsThinningAndZone) {
  AppState app;
  StatusBarTexts t = status_bar_texts(app);
  EXPECT_EQ(t.counts, kNoCloudStatusText);
  EXPECT_FALSE(t.thinning);
  EXPECT_EQ(t.zone, "指定しない");

  app.work.cloud_info.emplace();
  app.work.cloud_info->point_total = 1234567;
  app.work.cloud_info->points_shown = 1000;
  app.session.plane_zone = 9;
  t = status_bar_texts(app);
  EXPECT_EQ(t.counts, "全 1234567 点（表示 1000）");
  EXPECT_FALSE(t.thinning);
  EXPECT_EQ(t.zone, "平面直角座標 第9系");

  app.work.thinned_on_load = true;
  app.work.load_thin_step = 3;
  t = status_bar_texts(app);
  EXPECT_EQ(t.thinning, "間引いて読込（3個に1個）。作業保存（.tqk）だけ可");
}

TEST(NoticeBar, TextAndWhichBarsExist) {
  EXPECT_EQ(notice_bar_text("  読み込みました\n", ""), "読み込みました");
  EXPECT_EQ(notice_bar_text("保存しました", "点を選んでください"), "保存しました 点を選んでください");
  EXPECT_EQ(notice_bar_text("", "\t"), "");

  AppState app;
  EXPECT_FALSE(notice_bar_shown(app));  // the right column shows the texts
  EXPECT_TRUE(right_column_shown(app));
  app.view.right_column_visible = false;
  EXPECT_FALSE(notice_bar_shown(app)) << "no text";
  EXPECT_FALSE(right_column_shown(app));
  app.messages.tool_message = "範囲を描いてください";
  EXPECT_TRUE(notice_bar_shown(app));
  app.jobs.save.emplace();  // a running save brings the column back
  EXPECT_TRUE(right_column_shown(app));
}

}  // namespace
}  // namespace zelphar
