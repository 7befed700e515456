// The overlay panel and what the view draws of it, as the user meets them: the program's
// own frame loop under the offscreen driver, the mouse pressed through ImGui's input, then
// the records and the pixels of the window.

#include <gtest/gtest.h>
#include <imgui.h>
#include <imgui_internal.h>

#include <cfloat>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <numbers>
#include <string>
#include <vector>

#include "gui/program_steps.h"
#include "shell/app.h"
#include "view/density_display.h"
#include "view/view_coords.h"
#include "view/view_key.h"

namespace zelphar {
namespace {

constexpr double kNorth = -100'000, kEast = 20'000;

class OverlayPanelProgram : public ProgramRun {
 protected:
  void SetUp() override {
    ProgramRun::SetUp();
    ASSERT_TRUE(write_slope_las(las, 40, {kEast, kNorth, 30}));
  }
};

// The widget `label` of row `row` of the section whose rows are under `rows`.
WidgetId row_widget(std::string rows, int row, std::string label) {
  return [=](ImGuiWindow* c) {
    const ImGuiID section = ImHashStr(rows.c_str(), 0, c->ID);
    return ImHashStr(label.c_str(), 0, ImHashData(&row, sizeof(row), section));
  };
}

// The pointer off the window, so no hover mark or hover text is in the picture.
Step pointer_away() {
  return then([] { pointer().pos = ImVec2(-FLT_MAX, -FLT_MAX); });
}

// The widget on the row the pointer is on (the one clicked before), further right: the
// window-wide hunt of click_widget would take longer than a run may.
Step click_along_row(std::string title, WidgetId id) {
  auto spot = std::make_shared<int>(-1);
  auto pressed = std::make_shared<int>(-1);
  auto row = std::make_shared<ImVec2>();
  return [=](App&) {
    if (*pressed >= 0) {
      const int f = ++*pressed;
      pointer().down = f < 2;
      return f > 4;
    }
    ImGuiWindow* w = ImGui::FindWindowByName(title.c_str());
    if (!w) return false;
    if (*spot < 0) *row = pointer().pos;
    if (*spot >= 0 && GImGui->HoveredId != 0 && GImGui->HoveredId == id(w)) {
      pointer().down = true;
      *pressed = 0;
      return false;
    }
    ++*spot;
    const float x = row->x + 4.0f * static_cast<float>(*spot / 7);
    if (x > w->Rect().Max.x) *spot = 0;
    pointer().pos = ImVec2(x, row->y + 3.0f * static_cast<float>(*spot % 7 - 3));
    return false;
  };
}

Step capture_view_rect(std::array<float, 4>& rect) {
  return [&rect](App& app) {
    rect = app.state.view.view_rect;
    return true;
  };
}

TEST_F(OverlayPanelProgram, DrawsTheDensityImagePremultipliedAndRebuildsItForNewColours) {
  auto shown = std::make_shared<WindowShot>(), hidden = std::make_shared<WindowShot>();
  std::array<float, 4> rect{};
  uint64_t built_before_reset = 0, built_after_reset = 0, built_after_second_reset = 0;
  DensityColours colours_after_reset{};
  run(ToolTab::Density, {click("##tool_panel", "点密度作成", "作成"), click("点密度作成", "実行"),
                         until([](const AppState& s) { return s.work.density_results.size() == 1; }),
                         pointer_away(), wait_frames(4), capture_view_rect(rect), screenshot(shown),
                         click_widget("##class_panel", row_widget("density_rows", 0, "##visible")),
                         until([](const AppState& s) { return !s.work.density_results[0].visible; }),
                         pointer_away(), wait_frames(4), screenshot(hidden),
                         // A colour chosen in the legend's picker, as the picker leaves it.
                         [](App& app) {
                           app.state.tabs.of<DensityTab>().colours[0] = Rgb{10, 20, 30};
                           return true;
                         },
                         wait_frames(3),
                         [&](App& app) {
                           built_before_reset = app.overlay_gpu->density.images_built();
                           return true;
                         },
                         click("##class_panel", "色を初期に戻す", "density_rows"), wait_frames(3),
                         [&](App& app) {
                           built_after_reset = app.overlay_gpu->density.images_built();
                           colours_after_reset = app.state.tabs.of<DensityTab>().colours;
                           return true;
                         },
                         click("##class_panel", "色を初期に戻す", "density_rows"), wait_frames(3),
                         [&](App& app) {
                           built_after_second_reset = app.overlay_gpu->density.images_built();
                           return true;
                         }});
  ASSERT_GT(shown->width, 0u);
  ASSERT_EQ(shown->width, hidden->width);
  // Every cell holds one point against a target of 100 per m²: class 0 everywhere, whose
  // premultiplied pixel (144, 38, 38, 160) over what lies under it is p + under × 95 / 255.
  const std::array<uint8_t, 4> px = density_class_pixel(kDefaultDensityColours, 0);
  ASSERT_EQ(px, (std::array<uint8_t, 4>{144, 38, 38, 160}));
  size_t differing = 0, premultiplied = 0, straight = 0;
  for (uint32_t y = static_cast<uint32_t>(rect[1]) + 1; y + 1 < rect[3] && y < shown->height; ++y) {
    for (uint32_t x = static_cast<uint32_t>(rect[0]) + 1; x + 1 < rect[2] && x < shown->width; ++x) {
      const uint8_t *a = shown->at(x, y), *b = hidden->at(x, y);
      if (a[0] == b[0] && a[1] == b[1] && a[2] == b[2]) continue;
      ++differing;
      bool ok = true, too_dark = true;
      for (int k = 0; k < 3; ++k) {
        const double under = b[k] * (255.0 - px[3]) / 255.0;
        ok = ok && std::abs(a[k] - (px[k] + under)) <= 2.5;
        too_dark = too_dark && std::abs(a[k] - (px[k] * px[3] / 255.0 + under)) <= 2.5;
      }
      premultiplied += ok;
      straight += too_dark;
    }
  }
  EXPECT_GT(differing, 5000u);
  EXPECT_GE(premultiplied, differing * 95 / 100) << "straight-alpha pixels: " << straight;
  EXPECT_EQ(straight, 0u);

  EXPECT_EQ(colours_after_reset, kDefaultDensityColours);
  EXPECT_EQ(built_after_reset, built_before_reset + 1);
  EXPECT_EQ(built_after_second_reset, built_after_reset) << "defaults again rebuild nothing";
}

TEST_F(OverlayPanelProgram, TinRowsSwitchTheCloudAndAskBeforeDeleting) {
  bool cloud_hidden = false, tin_hidden = false, asked = false, cloud_back = false;
  run(ToolTab::Tin,
      {click("##tool_panel", "三角網作成", "作成"), click("三角網作成", "作成"),
       until([](const AppState& s) { return s.work.tins.size() == 1 && s.work.active_tin; }),
       click("##class_panel", "点群を表示"),
       until([&](const AppState& s) { return cloud_hidden = !s.tabs.of<TinTab>().show_cloud; }),
       click_widget("##class_panel", row_widget("tin_rows", 0, "##visible")),
       until([&](const AppState& s) { return tin_hidden = !s.work.tins[0].visible; }),
       click_along_row("##class_panel", row_widget("tin_rows", 0, "×")), until([&](const AppState& s) {
         const PendingConfirm* p = dialog_as<PendingConfirm>(s.dialog);
         return asked = p && p->kind == ConfirmKind::DeleteTin && p->index == 0;
       }),
       click("##pending_confirm", "削除する"), until([&](const AppState& s) {
         // With no TIN left the cloud cannot stay hidden.
         return s.work.tins.empty() && (cloud_back = s.tabs.of<TinTab>().show_cloud);
       })});
  EXPECT_TRUE(cloud_hidden);
  EXPECT_TRUE(tin_hidden);
  EXPECT_TRUE(asked);
  EXPECT_TRUE(cloud_back);
}

TEST_F(OverlayPanelProgram, TheFlightRouteRowOpensAndClosesTheRouteWindow) {
  const std::string kml = home.file("route.kml");
  write_route_kml(kml, kEast, kNorth);
  bool opened_by_import = false, closed = false, reopened = false;
  const auto window_drawn = [] {
    ImGuiWindow* w = ImGui::FindWindowByName("飛行ルート（KML）");
    return w && w->WasActive;
  };
  run(ToolTab::File,
      {as_a_user(), then([&] { answer_dialog_with(kml); }), click("##tool_panel", "開く…", "ファイル"),
       until([&](const AppState& s) {
         return opened_by_import = !s.work.flight_routes.empty() && s.overlays.flight_route_window;
       }),
       click("###message_window", "閉じる"), click("##class_panel", "飛行ルート（1本）…"),
       until([&](const AppState& s) { return closed = !s.overlays.flight_route_window && !window_drawn(); }),
       click("##class_panel", "飛行ルート（1本）…"), until([&](const AppState& s) {
         return reopened = s.overlays.flight_route_window && window_drawn();
       })});
  EXPECT_TRUE(opened_by_import);
  EXPECT_TRUE(closed);
  EXPECT_TRUE(reopened);
}

// Two layers across the middle of the cloud: a red one along y = 20 and a hidden blue one.
void add_layers(App& app) {
  WorkState& w = app.state.work;
  const double z = 30 + 4;  // over the slope's middle
  CadLayer red;
  red.name = "道路";
  red.colour = Rgb{255, 0, 0};
  red.line_width = 4.0f;
  red.polylines.push_back({{kEast + 2, kNorth + 20, z}, {kEast + 38, kNorth + 20, z}});
  CadLayer blue;
  blue.name = "水路";
  blue.colour = Rgb{0, 0, 255};
  blue.polylines.push_back({{kEast + 20, kNorth + 2, z}, {kEast + 20, kNorth + 38, z}});
  for (CadLayer* l : {&red, &blue}) mark_polylines_changed(*l);
  w.drawing_layers = {red, blue};
}

// How many pixels of the view rectangle are of the colour.
size_t count_colour(const WindowShot& shot, const std::array<float, 4>& rect, std::array<int, 3> c) {
  size_t n = 0;
  for (uint32_t y = static_cast<uint32_t>(rect[1]); y < rect[3] && y < shot.height; ++y)
    for (uint32_t x = static_cast<uint32_t>(rect[0]); x < rect[2] && x < shot.width; ++x) {
      const uint8_t* p = shot.at(x, y);
      n += std::abs(p[0] - c[0]) <= 8 && std::abs(p[1] - c[1]) <= 8 && std::abs(p[2] - c[2]) <= 8;
    }
  return n;
}

TEST_F(OverlayPanelProgram, DrawingLayersAreDrawnFromBuffersUploadedOncePerChange) {
  auto both = std::make_shared<WindowShot>(), red_hidden = std::make_shared<WindowShot>();
  std::array<float, 4> rect{};
  uint64_t uploads_still = 0, images_still_start = 0, images_still_end = 0, uploads_after_eye = 0;
  std::optional<std::string> target;
  run(ToolTab::View,
      {[](App& app) {
         add_layers(app);
         return true;
       },
       wait_frames(4), capture_view_rect(rect), screenshot(both),
       [&](App& app) {
         images_still_start = app.overlay_gpu->layers->images_drawn();
         uploads_still = app.overlay_gpu->layers->uploads();
         return true;
       },
       wait_frames(5),
       [&](App& app) {
         images_still_end = app.overlay_gpu->layers->images_drawn();
         return true;
       },
       click_widget("##class_panel", row_widget("layer_rows", 1, "水路")),
       until([&](const AppState& s) { return (target = s.overlays.drawing.line_target_layer).has_value(); }),
       click_widget("##class_panel", row_widget("layer_rows", 0, "##visible")),
       until([](const AppState& s) { return !s.work.drawing_layers[0].visible; }), pointer_away(),
       wait_frames(4), screenshot(red_hidden),
       [&](App& app) {
         uploads_after_eye = app.overlay_gpu->layers->uploads();
         return true;
       }});
  ASSERT_GT(both->width, 0u);
  EXPECT_GT(count_colour(*both, rect, {255, 0, 0}), 300u) << "a 4-point red line across the view";
  EXPECT_GT(count_colour(*both, rect, {0, 0, 255}), 200u);
  EXPECT_LT(count_colour(*red_hidden, rect, {255, 0, 0}), 10u);
  EXPECT_GT(count_colour(*red_hidden, rect, {0, 0, 255}), 200u);
  EXPECT_EQ(images_still_end, images_still_start) << "a still view keeps its layer image";
  EXPECT_EQ(target, std::optional<std::string>("水路"));
  // The eye changes what is drawn, not the buffers; the panel's change marks the lines
  // anew (the hover caches need it), which uploads once.
  EXPECT_LE(uploads_after_eye, uploads_still + 1);
}

TEST_F(OverlayPanelProgram, LayersLaidIntoThePictureLookAsWhenPaintedOverIt) {
  // With nothing painted under them the layers are laid into the view's picture once; a
  // point marker under them makes the view paint them over the picture instead. Away
  // from the marker both pictures must match pixel for pixel.
  auto laid = std::make_shared<WindowShot>(), painted = std::make_shared<WindowShot>();
  std::array<float, 4> rect{};
  uint64_t laid_start = 0, laid_still = 0, laid_marked = 0;
  std::optional<ScreenPoint> marker;
  run(ToolTab::View,
      {[](App& app) {
         add_layers(app);
         return true;
       },
       pointer_away(), wait_frames(4), capture_view_rect(rect), screenshot(laid),
       [&](App& app) {
         laid_start = app.overlay_gpu->picture->images_laid();
         return true;
       },
       wait_frames(5),
       [&](App& app) {
         laid_still = app.overlay_gpu->picture->images_laid();
         // The cloud point nearest the corner both lines keep away from.
         const PointCloud& c = *app.state.work.cloud;
         double best = DBL_MAX;
         for (uint32_t i = 0; i < c.size(); ++i) {
           const double dx = c.positions[i].x + c.origin.x - (kEast + 5),
                        dy = c.positions[i].y + c.origin.y - (kNorth + 5), d = dx * dx + dy * dy;
           if (d < best) {
             best = d;
             app.state.view.selected_point = i;
           }
         }
         marker = project_to_screen(view_frame_of(app.state), c.positions[*app.state.view.selected_point]);
         return true;
       },
       wait_frames(4), screenshot(painted),
       [&](App& app) {
         laid_marked = app.overlay_gpu->picture->images_laid();
         return true;
       }});
  ASSERT_GT(laid->width, 0u);
  ASSERT_TRUE(marker.has_value());
  EXPECT_GT(laid_start, 0u);
  EXPECT_EQ(laid_still, laid_start) << "a still view lays its picture once";
  EXPECT_EQ(laid_marked, laid_start) << "with a marker under them the layers are painted";
  EXPECT_GT(count_colour(*laid, rect, {255, 0, 0}), 300u);
  EXPECT_GT(count_colour(*painted, rect, {0, 0, 255}), 200u);
  size_t differing = 0, compared = 0;
  for (uint32_t y = static_cast<uint32_t>(rect[1]); y < rect[3] && y < laid->height; ++y)
    for (uint32_t x = static_cast<uint32_t>(rect[0]); x < rect[2] && x < laid->width; ++x) {
      if (std::abs(x - marker->x) < 24 && std::abs(y - marker->y) < 24) continue;
      ++compared;
      differing += std::memcmp(laid->at(x, y), painted->at(x, y), 3) != 0;
    }
  EXPECT_GT(compared, 10'000u);
  EXPECT_EQ(differing, 0u);
}

// Whether a pixel within one of `p` has the colour.
bool colour_near(const WindowShot& shot, ScreenPoint p, std::array<int, 3> c) {
  for (int dy = -1; dy <= 1; ++dy)
    for (int dx = -1; dx <= 1; ++dx) {
      const int x = static_cast<int>(p.x) + dx, y = static_cast<int>(p.y) + dy;
      if (x < 0 || y < 0 || x >= static_cast<int>(shot.width) || y >= static_cast<int>(shot.height)) continue;
      const uint8_t* q = shot.at(static_cast<uint32_t>(x), static_cast<uint32_t>(y));
      if (std::abs(q[0] - c[0]) <= 8 && std::abs(q[1] - c[1]) <= 8 && std::abs(q[2] - c[2]) <= 8) return true;
    }
  return false;
}

TEST_F(OverlayPanelProgram, ADenseLineIsDrawnWhereItLiesZoomedOutAndIn) {
  // 4,000 vertices along y = 20 waving a metre either side every 6 m: zoomed out the view
  // draws far fewer of them, and the line must still lie where its vertices are.
  Polyline3d line;
  const double z = 30 + 4;
  for (int i = 0; i < 4000; ++i)
    line.push_back({kEast + 2 + i * 0.009, kNorth + 20 + std::sin(i * 0.009 * 2 * std::numbers::pi / 6), z});
  struct Look {
    std::shared_ptr<WindowShot> shot = std::make_shared<WindowShot>();
    ViewFrame frame;
    ViewOrigin origin;
    size_t drawn = 0;
  };
  Look out, in;
  const auto look = [](Look& l) {
    return std::vector<Step>{pointer_away(), wait_frames(4), screenshot(l.shot), [&l](App& app) {
                               l.frame = view_frame_of(app.state);
                               l.origin = view_origin_of(app.state);
                               l.drawn = app.overlay_gpu->layers->indices_drawn();
                               return true;
                             }};
  };
  std::vector<Step> steps = {[&](App& app) {
    CadLayer red;
    red.name = "道路";
    red.colour = Rgb{255, 0, 0};
    red.line_width = 3.0f;
    red.polylines.push_back(line);
    mark_polylines_changed(red);
    app.state.work.drawing_layers = {red};
    return true;
  }};
  for (Step& s : look(out)) steps.push_back(std::move(s));
  // Ten wheel notches toward the line's middle.
  steps.push_back([&](App& app) {
    const std::optional<ScreenPoint> mid = project_to_screen(
        view_frame_of(app.state),
        to_single_triple(drawing_to_view(view_origin_of(app.state), line[line.size() / 2])));
    if (!mid) return false;
    pointer().pos = ImVec2(mid->x, mid->y);
    return true;
  });
  for (int n = 0; n < 10; ++n) steps.push_back(then([] { pointer().wheel = 1; }));
  for (Step& s : look(in)) steps.push_back(std::move(s));
  run(ToolTab::View, std::move(steps));

  ASSERT_GT(out.shot->width, 0u);
  ASSERT_GT(in.shot->width, 0u);
  EXPECT_GT(out.drawn, 0u);
  EXPECT_LT(out.drawn * 10, line.size()) << "zoomed out, a few vertices draw the line";
  EXPECT_GT(in.frame.rect.width(), 0.0f);
  for (const Look* l : {&out, &in}) {
    SCOPED_TRACE(l == &out ? "zoomed out" : "zoomed in");
    size_t seen = 0, red = 0;
    for (size_t i = 5; i < line.size(); i += 23) {
      // Halfway between two vertices, where a simplified line would leave its place first.
      const Vec3d a = line[i - 1], b = line[i];
      const Vec3d world{(a.x + b.x) / 2, (a.y + b.y) / 2, z};
      const std::optional<ScreenPoint> p =
          project_to_screen(l->frame, to_single_triple(drawing_to_view(l->origin, world)));
      // Clear of the view's buttons and axis mark along its left side.
      const ViewRect& r = l->frame.rect;
      if (!p || p->x < r.min_x + 100 || p->x > r.max_x - 3 || p->y < r.min_y + 3 || p->y > r.max_y - 3)
        continue;
      ++seen;
      red += colour_near(*l->shot, *p, {255, 0, 0});
    }
    EXPECT_GT(seen, 5u);
    EXPECT_EQ(red, seen);
  }
}

}  // namespace
}  // namespace zelphar
