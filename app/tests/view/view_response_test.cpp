#include "view/view_response.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace zelphar {
namespace {

struct Frame {
  double t;
  float x, y;
  bool left = false, right = false;
  bool over = true;
  float wheel = 0;
};

// The events of each frame as a word list: click, double, start, drag, stop.
std::vector<std::string> feed(const std::vector<Frame>& frames, std::vector<ViewResponse>* all = nullptr) {
  ViewResponseTracker tracker;
  std::vector<std::string> out;
  for (const Frame& f : frames) {
    PointerSample s;
    s.time = f.t;
    s.down = {f.left, f.right, false};
    s.position = ScreenPoint{f.x, f.y};
    s.over_view = f.over;
    s.wheel_notches = f.wheel;
    const ViewResponse r = tracker.update(s);
    if (all) all->push_back(r);
    std::string w;
    if (r.clicked) w += "click ";
    if (r.double_clicked) w += "double ";
    if (r.drag_started) w += "start ";
    if (r.dragged) w += "drag ";
    if (r.drag_stopped) w += "stop ";
    out.push_back(w);
  }
  return out;
}

TEST(ViewResponse, ClicksAreReleasesWithinTheDragThreshold) {
  std::vector<ViewResponse> r;
  EXPECT_EQ(feed({{0, 10, 10}, {0.02, 10, 10, true}, {0.04, 14, 13, true}, {0.06, 14, 13}}, &r),
            (std::vector<std::string>{"", "", "", "click "}));
  ASSERT_TRUE(r[3].interaction_position.has_value());
  EXPECT_EQ(*r[3].interaction_position, (ScreenPoint{10, 10})) << "where the button went down";
  EXPECT_EQ(
      feed({{0, 10, 10}, {0.02, 10, 10, true}, {0.04, 17, 10, true}, {0.06, 20, 10, true}, {0.08, 20, 10}}),
      (std::vector<std::string>{"", "", "start drag ", "drag ", "stop "}));
}

TEST(ViewResponse, DoubleClickIsReportedAtTheSecondRelease) {
  EXPECT_EQ(feed({{0, 5, 5}, {0.02, 5, 5, true}, {0.05, 5, 5}, {0.15, 6, 5, true}, {0.2, 6, 5}}),
            (std::vector<std::string>{"", "", "click ", "", "click double "}));
  EXPECT_EQ(feed({{0, 5, 5}, {0.02, 5, 5, true}, {0.05, 5, 5}, {0.5, 5, 5, true}, {0.55, 5, 5}}),
            (std::vector<std::string>{"", "", "click ", "", "click "}))
      << "too slow";
  EXPECT_EQ(feed({{0, 5, 5},
                  {0.01, 5, 5, true},
                  {0.02, 5, 5},
                  {0.03, 5, 5, true},
                  {0.04, 5, 5},
                  {0.05, 5, 5, true},
                  {0.06, 5, 5}}),
            (std::vector<std::string>{"", "", "click ", "", "click double ", "", "click "}))
      << "a third click starts a new pair";
  EXPECT_EQ(feed({{0, 5, 5}, {0.01, 5, 5, true}, {0.02, 5, 5}, {0.03, 5, 5, false, true}, {0.04, 5, 5}}),
            (std::vector<std::string>{"", "", "click ", "", "click "}))
      << "another button is no double click";
}

TEST(ViewResponse, PressesStartOnlyOverTheViewAndWheelNotchesScroll) {
  std::vector<ViewResponse> r;
  EXPECT_EQ(feed({{0, 5, 5, false, false, false},
                  {0.02, 5, 5, true, false, false},
                  {0.04, 5, 5, false, false, true}}),
            (std::vector<std::string>{"", "", ""}));
  EXPECT_EQ(feed({{0, 5, 5},
                  {0.02, 5, 5, false, true},
                  {0.04, 50, 5, false, true, false},
                  {0.06, 50, 5, false, false, false}},
                 &r),
            (std::vector<std::string>{"", "", "start drag ", "stop "}))
      << "a drag that leaves the view goes on";
  EXPECT_EQ(r[2].button, MouseButton::Secondary);
  EXPECT_EQ(r[2].delta, (ScreenPoint{45, 0}));
  r.clear();
  feed({{0, 5, 5, false, false, true, 2}, {0.02, 5, 5, false, false, false, 1}}, &r);
  EXPECT_EQ(r[0].scroll, 100);
  EXPECT_EQ(r[1].scroll, 0);
}

}  // namespace
}  // namespace zelphar
