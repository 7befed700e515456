// The measuring tools, the measurement window's texts and the report 計測値.csv.

#include "commands/measurement_commands.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>

#include "commands/view_commands.h"
#include "dialogs/measurement_window_logic.h"
#include "state/app_state.h"
#include "support/temp_dir.h"
#include "zelphar/safe_publish.h"
#include "zelphar/utf8.h"

namespace zelphar {
namespace {

// The UTF-8 byte order mark. The report starts with it, ahead of the header.
constexpr const char* kBom = "\xEF\xBB\xBF";
constexpr const char* kHeader =
    "番号,点1 X,点1 Y,点1 標高,点2 X,点2 Y,点2 標高,距離(m),水平距離(m),高低差(m),勾配(%),勾配(度)\r\n";

// Sets only the two end points; the remaining fields keep their defaults. Lengths and slopes are
// worked out from the points when the report or a label is made.
TwoPointRecord distance(Vec3d a, Vec3d b) {
  TwoPointRecord r;
  r.from = a;
  r.to = b;
  return r;
}

// The tests use kind 2 for a length and kind 3 for an area.
MeasurementRecord shape(uint8_t kind, std::vector<Vec3d> points) {
  MeasurementRecord r;
  r.kind = kind;
  r.points = std::move(points);
  return r;
}

TEST(MeasurementReport, DistanceLinesAreWrittenByteForByte) {
  // In the first case the steps are 3, 4 and 2: horizontal 5, distance the root of 29 = 5.385,
  // slope 2 / 5 = 40 % and 21.801 degrees. A vertical pair has no horizontal distance to divide
  // by, so its percentage stays empty, while the angle is 90 or -90 by the sign of the height
  // difference.
  struct Case {
    Vec3d a, b;
    bool north_first;
    std::string line;
  } cases[] = {
      {{100, 200, 10},
       {103, 204, 12},
       false,
       "1,100.000,200.000,10.000,103.000,204.000,12.000,5.385,5.000,2.000,40.000,21.801\r\n"},
      {{100, 200, 10},
       {100, 200, 13},
       false,
       "1,100.000,200.000,10.000,100.000,200.000,13.000,3.000,0.000,3.000,,90.000\r\n"},
      {{100, 200, 13},
       {100, 200, 10},
       false,
       "1,100.000,200.000,13.000,100.000,200.000,10.000,3.000,0.000,-3.000,,-90.000\r\n"},
      // Survey order: the X columns hold the north coordinate; the header still says X.
      {{100, 200, 10},
       {103, 204, 12},
       true,
       "1,200.000,100.000,10.000,204.000,103.000,12.000,5.385,5.000,2.000,40.000,21.801\r\n"},
  };
  for (const Case& c : cases) {
    const TwoPointRecord d[] = {distance(c.a, c.b)};
    // Compares the whole report, so a change in the mark, the header, the decimals or the line
    // ends fails here.
    EXPECT_EQ(measurement_report(d, {}, c.north_first), std::string(kBom) + kHeader + c.line) << c.line;
  }
}

TEST(MeasurementReport, ShapesFollowABlankLineAndTheirOwnHeader) {
  // A level 3-4-5 triangle: area 6, the same on the slope as on the plane, and perimeter 12. The
  // line from (0, 0) to (3, 4) is one section of length 5.
  const MeasurementRecord shapes[] = {shape(3, {{0, 0, 0}, {4, 0, 0}, {0, 3, 0}}),
                                      shape(2, {{0, 0, 1}, {3, 4, 1}})};
  // The distance header is written even with no distances to put under it.
  const std::string report = measurement_report({}, shapes, false);
  EXPECT_EQ(
      report,
      std::string(kBom) + kHeader +
          "\r\n番号,種類,結果,点の座標（順に）\r\n"
          "1,面積,\"平面 6.000 m²　斜面 6.000 m²　外周 12.000 m\","
          "\"(0.000 0.000 0.000) (4.000 0.000 0.000) (0.000 3.000 0.000)\"\r\n"
          "2,長さ,\"合計 5.000 m（水平 5.000 m、1区間）\",\"(0.000 0.000 1.000) (3.000 4.000 1.000)\"\r\n");
  // The second header's bytes: CR LF, the header, CR LF.
  EXPECT_EQ(std::string("\r\n番号,種類,結果,点の座標（順に）\r\n").size(), 49u);
  const TwoPointRecord d[] = {distance({0, 0, 0}, {3, 4, 0})};
  EXPECT_EQ(measurement_report(d, {}, false).find("番号,種類"), std::string::npos)
      << "no second header without shapes";
}

// Ten points 10 m apart on a diagonal, origin (1000, 2000, 50).
void install(AppState& app) {
  // Point i lies at world (1000 + 10i, 2000, 50 + i), which gives the coordinates and slopes
  // expected below.
  PointCloud c;
  c.origin = {1000, 2000, 50};
  for (int i = 0; i < 10; ++i) {
    c.positions.push_back({10.0f * static_cast<float>(i), 0, static_cast<float>(i)});
    c.classes.push_back(2);
  }
  app.work.cloud = std::move(c);
  // The view's origin and height offset repeat the cloud's origin. Change them together, or the
  // displayed coordinates no longer fit the points.
  app.view.cloud_origin = {1000, 2000};
  app.view.display_z_offset = 50;
  app.view.x_is_east = true;
}

TEST(MeasureTools, TheToolButtonsSwitchMeasuringAndTheRangeTool) {
  AppState app;
  install(app);
  MeasureTab& m = app.tabs.of<MeasureTab>();
  ClipTab& clip = app.tabs.of<ClipTab>();
  clip.clip_shape = ClipShape::Polygon;
  // A half-drawn range, there to show that switching on a measuring tool clears its points as well
  // as its shape.
  clip.range_points = {{0, 0}, {1, 0}};
  switch_measure_tool(app, 0);
  EXPECT_TRUE(m.measure_pick_mode);
  EXPECT_TRUE(m.measure_window_open);
  EXPECT_EQ(clip.clip_shape, ClipShape::None) << "switching on ends the range tool";
  EXPECT_TRUE(clip.range_points.empty());

  m.picks = {1, 2};
  // Choosing another kind keeps measuring on, but drops the two picks, which were made for the
  // distance tool.
  switch_measure_tool(app, 1);  // 角度 while 2点間距離 is on
  EXPECT_TRUE(m.measure_pick_mode);
  EXPECT_EQ(m.measure_kind, 1);
  EXPECT_TRUE(m.picks.empty());

  m.picks = {1};
  m.measure_window_open = false;
  // The range tool is set again here so that the last check can tell switching off from switching
  // on.
  clip.clip_shape = ClipShape::Polygon;
  // Choosing the kind that is already active switches measuring off and discards the pick.
  switch_measure_tool(app, 1);  // the active tool
  EXPECT_FALSE(m.measure_pick_mode);
  EXPECT_TRUE(m.measure_window_open) << "the window opens either way";
  EXPECT_TRUE(m.picks.empty());
  EXPECT_EQ(clip.clip_shape, ClipShape::Polygon) << "switching off leaves the range tool";
}

TEST(MeasureWindow, ShowsTheMeasurementInProgress) {
  AppState app;
  install(app);
  MeasureTab& m = app.tabs.of<MeasureTab>();
  start_measuring(app, 0);
  // A distance needs two points, so after one pick there is nothing to show.
  m.picks = {0};
  EXPECT_TRUE(measurement_progress_lines(app).empty());
  EXPECT_FALSE(measurement_to_show(app));
  m.picks = {0, 3};  // (1000, 2000, 50) to (1030, 2000, 53)
  // 30 m along and 3 m up: the distance is the root of 909 = 30.150, and the slope 3 / 30 is 10 %
  // or 5.71 degrees.
  EXPECT_EQ(measurement_progress_lines(app),
            (std::vector<std::string>{"距離: 30.150 m", "水平距離: 30.000 m", "高低差: 3.000 m",
                                      "勾配: 10.00 %（5.71°）", "点1: X 1000.000　Y 2000.000　Z 50.000",
                                      "点2: X 1030.000　Y 2000.000　Z 53.000"}));
  // Only the printed order of the coordinates changes; the picks and the measured values stay as
  // they were.
  app.view.x_is_east = false;  // survey order: X is the north coordinate
  EXPECT_EQ(measurement_progress_lines(app)[4], "点1: X 2000.000　Y 1000.000　Z 50.000");

  m.measure_kind = 1;
  m.picks = {0, 1, 2};
  EXPECT_EQ(measurement_progress_lines(app).size(), 1u);
  EXPECT_TRUE(measurement_progress_lines(app)[0].starts_with("角度: ")) << measurement_progress_lines(app)[0];
  // The cloud has ten points, so index 20 must be caught before its position is read.
  m.picks = {0, 1, 20};
  EXPECT_TRUE(measurement_progress_lines(app).empty()) << "a pick the cloud no longer has shows nothing";

  // A narrow space holds the width to 120 although 284 is wanted. In a space of 1200 a width of
  // 2000 is cut to 900, while 284 fits unchanged.
  EXPECT_EQ(measurement_scroll_width(284, 400), 120);
  EXPECT_EQ(measurement_scroll_width(2000, 1200), 900);
  EXPECT_EQ(measurement_scroll_width(284, 1200), 284);
}

TEST(MeasureWindow, RowsAreShownHiddenAndDeleted) {
  AppState app;
  install(app);
  app.work.two_point_measurements = {distance({0, 0, 0}, {3, 4, 0}), distance({0, 0, 0}, {0, 0, 2})};
  app.work.measurements = {shape(2, {{0, 0, 0}, {3, 4, 0}})};
  // Labels count from 1, so index 1 is shown as 計測2.
  EXPECT_EQ(distance_row_label(app.work.two_point_measurements[1], 1), "計測2: 2.000 m");
  EXPECT_EQ(measurement_row_label(app.work.measurements[0], 0), "長さ1: 合計 5.000 m（水平 5.000 m、1区間）");
  // The first value picks the list, true for two-point distances and false for the other shapes;
  // the index follows.
  set_measurement_visible(app, {true, 1, false});
  EXPECT_FALSE(app.work.two_point_measurements[1].visible);
  // Removing the first row moves the second up to index 0, which the check on its end point
  // confirms.
  delete_measurement(app, {true, 0});
  ASSERT_EQ(app.work.two_point_measurements.size(), 1u);
  EXPECT_EQ(app.work.two_point_measurements[0].to, (Vec3d{0, 0, 2}));
  delete_measurement(app, {false, 5});  // past the list
  EXPECT_EQ(app.work.measurements.size(), 1u);
}

// The path is UTF-8 text and goes through utf8_path, as the report's file name is not ASCII. The
// empty braces stand for the end-of-stream iterator.
std::string read_all(const std::string& path) {
  std::ifstream in(utf8_path(path), std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

TEST(MeasureWindow, TheReportIsANewFileAndAnExistingOneStays) {
  zelphar_test::TempDir dir;
  AppState app;
  install(app);
  app.work.two_point_measurements = {distance({100, 200, 10}, {103, 204, 12})};
  const std::string path = dir.file("計測値.csv");
  // The outcome reaches the user only through the operation message, so each attempt here is
  // judged by that text and by what is on disk.
  save_measurement_report_to(app, path);
  EXPECT_EQ(app.messages.operation_message, "保存しました: " + path);
  EXPECT_EQ(read_all(path),
            std::string(kBom) + kHeader +
                "1,100.000,200.000,10.000,103.000,204.000,12.000,5.385,5.000,2.000,40.000,21.801\r\n");

  const std::string other = dir.file("other.csv");
  // The file must be closed before the save tries the same name, and it is, since the unnamed
  // stream ends with the statement.
  std::ofstream(other) << "the user's own";
  save_measurement_report_to(app, other);
  // An existing file is refused, not overwritten, and the message gives that as the reason.
  EXPECT_EQ(app.messages.operation_message, std::string("保存できませんでした: ") + kNewFileExistsText);
  EXPECT_EQ(read_all(other), "the user's own");

  save_measurement_report_to(app, dir.file("missing") + "/計測値.csv");  // no such folder
  EXPECT_TRUE(app.messages.operation_message.starts_with("保存できませんでした: "));
  // Counts regular files only. The two expected are the saved report and other.csv; the two failed
  // saves must add none.
  size_t left = 0;
  for (const auto& e : std::filesystem::directory_iterator(dir.path())) left += e.is_regular_file() ? 1 : 0;
  EXPECT_EQ(left, 2u) << "no temporary file is left behind";
}

}  // namespace
}  // namespace zelphar
