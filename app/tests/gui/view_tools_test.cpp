// The view's tools as a user meets them: the App in a real GUI context, the mouse and the
// keys written into the GUI's input before each frame as the window's back-end does, the
// frame drawn into a window-sized target; then the records the tools made and the
// pixels of the picture.

#include <epoxy/gl.h>
#include <gtest/gtest.h>
#include <imgui.h>
#include <imgui_impl_opengl3.h>
#include <imgui_internal.h>
#include <tiffio.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "commands/apply.h"
#include "commands/cloud_install.h"
#include "gl_context.h"
#include "os/folders.h"
#include "overlays/drawing_files.h"
#include "shell/app.h"
#include "shell/frame.h"
#include "support/temp_dir.h"
#include "view/screenshot.h"
#include "view/view_key.h"
#include "zelphar/drawing_io.h"

namespace zelphar {
namespace {

// The GUI's display size and the target's texture share these, so one GUI unit is one pixel and a
// ScreenPoint can index the picture that pixels() returns directly.
constexpr int kWidth = 1200, kHeight = 760;
constexpr int kEscapeKey = 41, kEnterKey = 40, kZKey = 29;  // the back-end's key indices
// The cloud stores its points as small floats relative to this origin. Local (10, 0, 3) is world
// (50010, -12000, 33), and the checks below switch between the two frames.
constexpr double kOriginX = 50000, kOriginY = -12000, kOriginZ = 30;

// A 41 x 41 grid of points 1 m apart at height 0, with a raised point at (30, 20).
std::unique_ptr<PointCloud> grid_cloud() {
  // Points are pushed row by row with x running fastest, which is the order grid_id() counts on.
  // The grid is centred, so column 30, row 20 sits at local (10, 0, 3).
  auto c = std::make_unique<PointCloud>();
  c->origin = {kOriginX, kOriginY, kOriginZ};
  for (int y = 0; y <= 40; ++y) {
    for (int x = 0; x <= 40; ++x) {
      const float z = x == 30 && y == 20 ? 3.0f : 0.0f;
      c->positions.push_back({static_cast<float>(x - 20), static_cast<float>(y - 20), z});
      c->classes.push_back(2);
    }
  }
  // The histogram, count and bounds are filled by hand and must agree with the 1681 points above.
  // The bounds are in world coordinates, while the positions are local.
  c->class_histogram[2] = c->positions.size();
  c->source_point_count = c->positions.size();
  c->bounds_min = {kOriginX - 20, kOriginY - 20, kOriginZ};
  c->bounds_max = {kOriginX + 20, kOriginY + 20, kOriginZ + 3};
  return c;
}

uint32_t grid_id(int x, int y) {
  // Column 30, row 20 gives 20 * 41 + 30 = 850. The 41 is the row length in grid_cloud(), so the
  // two must change together.
  return static_cast<uint32_t>(y * 41 + x);
}

class ViewToolsTest : public testing::Test {
 protected:
  void SetUp() override {
    // The GL context has to come first: the GUI's renderer and the target's texture are made with
    // GL calls.
    gl_.require();
    zos::set_environment_variable("HOME", home_.path().c_str());
    std::ofstream(home_.file(".zelphar_tmp")) << home_.path();
    gui_ = ImGui::CreateContext();
    // With no ini file ImGui neither loads nor saves window layouts, so an earlier run cannot move
    // the windows in which press_button() hunts.
    ImGui::GetIO().IniFilename = nullptr;
    ImGui::GetIO().DisplaySize = ImVec2(kWidth, kHeight);
    // ImGui finds a named key by looking up its index here and then reading KeysDown at that
    // index, so frame() must write the same indices.
    ImGui::GetIO().KeyMap[ImGuiKey_Escape] = kEscapeKey;
    ImGui::GetIO().KeyMap[ImGuiKey_Enter] = kEnterKey;
    ASSERT_TRUE(ImGui_ImplOpenGL3_Init("#version 330 core"));
    CreationContext creation;
    creation.gui = gui_;
    creation.gpu = true;
    const SelfTestPlan plan;
    Result<std::unique_ptr<FrameApp>> made = app_new(creation, plan, app_prepare({}, plan));
    ASSERT_TRUE(made) << made.err().text;
    // app_new() hands back the base type, but the tests need App's own state and services.
    // Ownership goes from one unique_ptr straight to the other.
    app_.reset(static_cast<App*>(made.value().release()));
    make_target();

    install_loaded_cloud(app_->state, LoadedCloud{"", grid_cloud(), 0}, 1, app_->services.view);
    idle(3);
    // An oblique look from the south, in orthographic projection, so heights show.
    Camera& cam = app_->state.view.camera;
    // Set after the cloud is installed and some frames have run, so whatever those left in these
    // fields is replaced. At a pitch of 90 the vertical leg looked for in the distance test would
    // shrink to a point.
    cam.target = {0, 0, 0};
    cam.yaw = 0;
    cam.pitch = 60;
    cam.distance = 60;
    cam.ortho = 1;
    idle(2);
  }

  // Runs even when SetUp stopped at a failed assertion, hence the checks before each release. The
  // app goes first, while the GL and GUI contexts it was made with still exist; the renderer's
  // shutdown in turn needs the GUI context that is destroyed after it.
  void TearDown() override {
    if (old_path_) zos::set_environment_variable("PATH", *old_path_);
    app_.reset();
    if (fbo_) glDeleteFramebuffers(1, &fbo_);
    if (colour_) glDeleteTextures(1, &colour_);
    if (gui_) {
      ImGui_ImplOpenGL3_Shutdown();
      ImGui::DestroyContext(gui_);
    }
  }

  // Colour is the only attachment, since ImGui's renderer draws with the depth test off. pixels()
  // reads this same framebuffer back.
  void make_target() {
    glGenTextures(1, &colour_);
    glBindTexture(GL_TEXTURE_2D, colour_);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, kWidth, kHeight, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
    glGenFramebuffers(1, &fbo_);
    glBindFramebuffer(GL_FRAMEBUFFER, fbo_);
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, colour_, 0);
  }

  // One frame with the pointer at `at`, the primary button as given and one key pressed.
  void frame(ScreenPoint at, bool down, int key = -1) {
    ImGuiIO& io = ImGui::GetIO();
    // A fixed step makes GUI time depend on the number of frames alone: 25 frames are about 0.42 s
    // however fast the machine draws them.
    io.DeltaTime = 1.0f / 60;
    io.MousePos = ImVec2(at.x, at.y);
    io.MouseDown[0] = down;
    // Both keys are written on every frame, so a key passed once is up again on the next frame. Z
    // is left out on purpose of this list's effect: press_ctrl_z() holds it down across a call to
    // idle().
    for (int k : {kEscapeKey, kEnterKey}) io.KeysDown[k] = k == key;
    // The order is fixed: input is written before ImGui::NewFrame() reads it, the app submits its
    // widgets between NewFrame() and Render(), and the draw data exists only after Render().
    ImGui_ImplOpenGL3_NewFrame();
    ImGui::NewFrame();
    app_->update(context_);
    ImGui::Render();
    // Bound after the update, so the GUI lands in this target whichever framebuffer the app left
    // bound.
    glBindFramebuffer(GL_FRAMEBUFFER, fbo_);
    glViewport(0, 0, kWidth, kHeight);
    clear_behind_gui();
    ImGui_ImplOpenGL3_RenderDrawData(ImGui::GetDrawData());
    // Remembered so that idle() and press_key() keep the mouse where the last frame put it.
    pointer_ = at;
  }
  void idle(int frames) {
    for (int i = 0; i < frames; ++i) frame(pointer_, false);
  }
  // Moves there, presses and releases without moving, then waits past the double-click time.
  void click(ScreenPoint at, bool then_wait = true) {
    // The first frame only moves the pointer, so hovering is worked out at the new place before
    // the button goes down there.
    frame(at, false);
    frame(at, true);
    frame(at, false);
    // 25 frames of 1/60 s are about 0.42 s, longer than ImGui's default double-click time of 0.30
    // s. Without the wait, a second click close by could count as a double click.
    if (then_wait) idle(25);
  }
  void drag(ScreenPoint from, ScreenPoint to) {
    // The pointer arrives with the button up, so the press starts at `from`. Ten held steps
    // follow: from (100, 100) to (200, 150), step 3 is at (130, 115). Step 10 is exactly `to`,
    // where the button is released.
    frame(from, false);
    frame(from, true);
    for (int i = 1; i <= 10; ++i)
      frame({from.x + (to.x - from.x) * i / 10, from.y + (to.y - from.y) * i / 10}, true);
    frame(to, false);
    idle(2);
  }
  void press_key(int key) {
    // The key is down for one frame, and the idle frames release it, so the next call counts as a
    // new press.
    frame(pointer_, false, key);
    idle(2);
  }
  // Hunts the button over the window as a user's pointer would, then clicks it. `row`
  // stands for an id a list pushed before its row's widgets.
  void press_button(const char* window, const char* group, const char* label, std::optional<int> row = {}) {
    // The assertion here and the FAIL at the end leave only this helper. The calling test is
    // marked as failed but carries on with its next line.
    ImGuiWindow* w = ImGui::FindWindowByName(window);
    ASSERT_NE(w, nullptr) << window;
    // The rectangle is copied once, so the scan keeps its bounds even if the window changes size
    // while the pointer crosses it.
    const ImRect r = w->Rect();
    for (float y = r.Min.y + 4; y < r.Max.y; y += 6)
      for (float x = r.Min.x + 12; x < r.Max.x; x += 16) {
        // Each probe is a whole frame with the button up, because ImGui sets HoveredId while the
        // widgets are being submitted. The probes are 16 pixels apart across and 6 down, so a
        // smaller widget can fall between them.
        frame({x, y}, false);
        bool hovered = false;
        for (ImGuiWindow* c : GImGui->Windows) {
          // A button inside a child window takes its ID from that child, so the window itself and
          // each window rooted in it are tried as the starting point.
          if (c != w && c->RootWindow != w) continue;
          // This repeats ImGui's own ID chain: the window's ID seeds the group's hash, that seeds
          // the row's, and that seeds the label's. An ID pushed or dropped around a button in the
          // app therefore has to be matched in the call here.
          ImGuiID seed = *group ? ImHashStr(group, 0, c->ID) : c->ID;
          if (row) seed = ImHashData(&*row, sizeof(int), seed);
          if (GImGui->HoveredId == ImHashStr(label, 0, seed)) hovered = true;
        }
        if (!hovered) continue;
        // Clicks the very point where the hover was seen. click() also waits out the double-click
        // time, so buttons can be pressed one after another.
        click({x, y});
        return;
      }
    FAIL() << "no button " << label;
  }
  // The TIN page's 三角網作成 and its window's 作成, with the TIN's notice closed.
  void build_tin_by_buttons() {
    app_->state.tabs.current = ToolTab::Tin;
    // The new page must be drawn before its buttons can be hovered.
    idle(2);
    press_button("##tool_panel", "作成", "三角網作成");
    // This window is opened by the button above, whose click leaves enough frames for
    // FindWindowByName() to find it.
    press_button("三角網作成", "", "作成");
    // Cleared directly instead of through its button. A notice left open could cover the panel and
    // take the hover from the next button hunted.
    app_->state.messages.tin_popup_text.reset();
    idle(2);
  }
  // File dialogs answered by a fake zenity on PATH, which prints `answer`.
  void fake_zenity(const std::string& answer) {
    // Stored even when PATH was unset, because TearDown restores it only if old_path_ holds a
    // value. Call this once per test: a second call would save the path that already has the
    // temporary folder in front.
    old_path_ = zos::environment_variable("PATH").value_or("");
    const std::string zenity = home_.file("zenity");
    // `answer` is a line of shell, not the text itself, so a test can pass a command that reads a
    // file and change the reply between dialogs. The temporary stream closes at the end of the
    // statement, so the script is complete before it can be run.
    std::ofstream(zenity) << "#!/bin/sh\n" << answer << "\n";
    std::filesystem::permissions(zenity, std::filesystem::perms::owner_all);
    // The temporary folder comes first, so its zenity is found before an installed one.
    zos::set_environment_variable("PATH", home_.path() + ":" + *old_path_);
  }
  void press_ctrl_z() {
    ImGuiIO& io = ImGui::GetIO();
    // Z is mapped only here. It stays down for exactly the one idle frame, as frame() writes just
    // Escape and Enter, and both flags are cleared before the next frames run.
    io.KeyMap[ImGuiKey_Z] = kZKey;
    io.KeyCtrl = true;
    io.KeysDown[kZKey] = true;
    idle(1);
    io.KeysDown[kZKey] = false;
    io.KeyCtrl = false;
    idle(2);
  }
  void command(const Command& c) {
    // The command goes straight to apply(), without a widget. The requests object is local and
    // dropped, so anything apply() asks of the frame through it is not carried out.
    FrameRequests r;
    apply(app_->state, app_->services, r, c);
  }

  ScreenPoint screen_of(const Vec3f& local) const {
    // Projects with the view as it is now, so a point taken before the camera moves must be taken
    // again. A failed projection is recorded and yields a default point, so the empty optional is
    // never read.
    const std::optional<ScreenPoint> p = project_to_screen(view_frame_of(app_->state), local);
    EXPECT_TRUE(p.has_value());
    return p.value_or(ScreenPoint{});
  }
  ScreenPoint screen_of_point(uint32_t id) const { return screen_of(app_->state.work.cloud->positions[id]); }
  Vec3d world_of(uint32_t id) const {
    // The grid's coordinates are whole numbers, exact both as float and as double, which is why
    // the tests can compare these results with EXPECT_EQ.
    const Vec3f& p = app_->state.work.cloud->positions[id];
    return {kOriginX + p.x, kOriginY + p.y, kOriginZ + p.z};
  }

  // The picture, rows from the top.
  std::vector<uint8_t> pixels() {
    // glReadPixels delivers the bottom row first, while ScreenPoint counts y from the top. Row 0
    // of the result is therefore copied from row 759. Rows of four-byte pixels also meet GL's
    // default row alignment of 4.
    std::vector<uint8_t> bottom_up(static_cast<size_t>(kWidth) * kHeight * 4);
    glBindFramebuffer(GL_FRAMEBUFFER, fbo_);
    glReadPixels(0, 0, kWidth, kHeight, GL_RGBA, GL_UNSIGNED_BYTE, bottom_up.data());
    std::vector<uint8_t> rows(bottom_up.size());
    const size_t stride = static_cast<size_t>(kWidth) * 4;
    for (int y = 0; y < kHeight; ++y)
      std::copy_n(&bottom_up[static_cast<size_t>(kHeight - 1 - y) * stride], stride,
                  &rows[static_cast<size_t>(y) * stride]);
    return rows;
  }

  // Declared first and so destroyed last: the GL context outlives the other members.
  zelphar_test::GlContext gl_;
  zelphar_test::TempDir home_;
  ImGuiContext* gui_ = nullptr;
  std::unique_ptr<App> app_;
  FrameContext context_;
  GLuint fbo_ = 0, colour_ = 0;
  ScreenPoint pointer_{600, 400};
  std::optional<std::string> old_path_;
};

struct Box {
  // Window pixels with y running down; both ends belong to the box.
  float x0, y0, x1, y1;
};
// Pixels of the box that match the test.
template <class Test>
size_t count_pixels(const std::vector<uint8_t>& rgba, Box b, Test test) {
  size_t n = 0;
  // The bounds are cut to whole pixels and both are included: 10.6 to 14.6 covers columns 10 to
  // 14, so a box of 2 pixels either way holds 25 pixels. Parts outside the window are skipped, not
  // counted.
  for (int y = static_cast<int>(b.y0); y <= static_cast<int>(b.y1); ++y)
    for (int x = static_cast<int>(b.x0); x <= static_cast<int>(b.x1); ++x) {
      if (x < 0 || y < 0 || x >= kWidth || y >= kHeight) continue;
      const uint8_t* p = &rgba[(static_cast<size_t>(y) * kWidth + static_cast<size_t>(x)) * 4];
      if (test(p[0], p[1], p[2])) ++n;
    }
  return n;
}
// The labels' antialiased white text.
bool whitish(int r, int g, int b) {
  return r > 150 && g > 150 && b > 150;
}
bool label_ground(int r, int g, int b) {
  return r < 60 && g < 60 && b < 70;
}
bool bluish(int r, int, int b) {
  // Blue must lead red by more than 60, so white text does not pass: (200, 200, 200) fails, (90,
  // 130, 230) passes. Green is not looked at.
  return b > 150 && b > r + 60;
}

TEST_F(ViewToolsTest, RectangleDraggedOverTheViewSelectsThePointsInside) {
  app_->state.tabs.current = ToolTab::Clip;  // the page with the selection tools
  command(ChooseSelectShape{SelectShape::Rectangle, true});
  const ScreenPoint a = screen_of_point(grid_id(5, 5)), b = screen_of_point(grid_id(14, 12));
  // Half a grid step outside the corner points, so the rectangle holds 10 x 8 points.
  const ScreenPoint step = {screen_of_point(grid_id(6, 6)).x - a.x, screen_of_point(grid_id(6, 6)).y - a.y};
  // The half step carries its own signs, so it points outwards at both corners whichever way
  // screen y runs. The projection is orthographic, so the step measured at one corner also fits
  // the other.
  drag({a.x - step.x / 2, a.y - step.y / 2}, {b.x + step.x / 2, b.y + step.y / 2});

  const std::vector<uint8_t>& mask = app_->state.work.selection_mask;
  // An assertion that ends the test, because the loops index the mask by grid_id().
  ASSERT_EQ(mask.size(), 41u * 41u);
  size_t selected = 0;
  for (int y = 0; y <= 40; ++y)
    for (int x = 0; x <= 40; ++x) {
      const bool inside = x >= 5 && x <= 14 && y >= 5 && y <= 12;
      EXPECT_EQ(mask[grid_id(x, y)], inside ? 1 : 0) << x << "," << y;
      selected += mask[grid_id(x, y)];
    }
  EXPECT_EQ(selected, 80u);
  EXPECT_EQ(app_->state.messages.operation_message, "引いた形の 80 点を選びました");
  EXPECT_EQ(app_->state.tabs.select_shape, SelectShape::Rectangle) << "the tool stays for the next shape";
  EXPECT_TRUE(app_->state.view.tools.select_stroke.empty());

  // Escape ends the tool; a press that does not move is no shape.
  press_key(kEscapeKey);
  EXPECT_EQ(app_->state.tabs.select_shape, SelectShape::None);
}

TEST_F(ViewToolsTest, TwoPointDistanceAndPolygonAreaAreMeasuredAndLabelled) {
  app_->state.tabs.current = ToolTab::Measure;
  command(SwitchMeasureTool{0});
  // Local (-10, -10, 0) and (10, 0, 3) differ by 20, 10 and 3, so the distance is the square root
  // of 509, 22.561 m, as the label shows.
  const uint32_t low = grid_id(10, 10), high = grid_id(30, 20);
  click(screen_of_point(low));
  click(screen_of_point(high));
  EXPECT_EQ(app_->state.tabs.of<MeasureTab>().picks, (std::vector<uint32_t>{low, high}));
  command(FinishMeasurement{});  // 登録
  ASSERT_EQ(app_->state.work.two_point_measurements.size(), 1u);
  EXPECT_EQ(app_->state.work.two_point_measurements[0].from, world_of(low));
  EXPECT_EQ(app_->state.work.two_point_measurements[0].to, world_of(high));

  command(SwitchMeasureTool{3});
  // Local x from -18 to -8 and y from 5 to 15, a square of 10 m sides, which gives the 100 m² of
  // the label.
  const uint32_t corners[] = {grid_id(2, 25), grid_id(12, 25), grid_id(12, 35), grid_id(2, 35)};
  for (int i = 0; i < 3; ++i) click(screen_of_point(corners[i]));
  // A double click on the last corner: its first click adds it, the second ends the area.
  click(screen_of_point(corners[3]), false);
  // The two presses are three frames, 0.05 s, apart, well inside ImGui's double-click time,
  // because neither click waits.
  click(screen_of_point(corners[3]), false);
  idle(3);
  ASSERT_EQ(app_->state.work.measurements.size(), 1u);
  const MeasurementLine& area = app_->state.work.measurements[0];
  EXPECT_EQ(area.kind, 3);
  ASSERT_EQ(area.points.size(), 4u) << "the double click adds no point";
  for (size_t i = 0; i < 4; ++i) EXPECT_EQ(area.points[i], world_of(corners[i]));
  EXPECT_TRUE(app_->state.tabs.of<MeasureTab>().picks.empty());

  frame({20, 20}, false);  // the pointer away from the labels
  const std::vector<uint8_t> shot = pixels();
  // Naming a path in this variable keeps the picture for looking at. The result is discarded, so a
  // failed save does not fail the test.
  if (const char* keep = std::getenv("VIEW_TOOLS_SHOT"))
    (void)save_screenshot_file(keep, kWidth, kHeight, shot);
  const ScreenPoint a = screen_of_point(low), b = screen_of_point(high);
  // "計測1: 22.561 m" above the segment's middle: white text on the dark box.
  const ScreenPoint mid{(a.x + b.x) / 2, (a.y + b.y) / 2 - 10};
  // The box reaches from 10 to 26 pixels above the segment's middle and 40 pixels to either side
  // of it.
  const Box distance_label{mid.x - 40, mid.y - 16, mid.x + 40, mid.y};
  EXPECT_GT(count_pixels(shot, distance_label, whitish), 25u);
  EXPECT_GT(count_pixels(shot, distance_label, label_ground), 200u);
  // The vertical leg from the corner below the raised point up to it, in faded blue.
  const ScreenPoint corner = screen_of({10, 0, 0});
  const ScreenPoint leg{(corner.x + b.x) / 2, (corner.y + b.y) / 2};
  EXPECT_GT(count_pixels(shot, {leg.x - 2, leg.y - 2, leg.x + 2, leg.y + 2}, bluish), 0u);
  // "垂直 3.000 m" to the right of the leg.
  EXPECT_GT(count_pixels(shot, {leg.x + 12, leg.y - 6, leg.x + 70, leg.y + 6}, whitish), 20u);
  // "面積1: 100.000 m²" above the mean of the area's corners.
  ScreenPoint mean{0, 0};
  // Averaging on the screen gives the projection of the corners' mean, which holds because the
  // view is orthographic; in perspective the two would differ.
  for (uint32_t c : corners) mean = {mean.x + screen_of_point(c).x / 4, mean.y + screen_of_point(c).y / 4};
  const Box area_label{mean.x - 40, mean.y - 16, mean.x + 40, mean.y};
  EXPECT_GT(count_pixels(shot, area_label, whitish), 25u);
  EXPECT_GT(count_pixels(shot, area_label, label_ground), 200u);
  // The registered segment itself, measure blue, between its ends.
  const ScreenPoint quarter{a.x + (b.x - a.x) / 4, a.y + (b.y - a.y) / 4};
  EXPECT_GT(count_pixels(shot, {quarter.x - 2, quarter.y - 2, quarter.x + 2, quarter.y + 2}, bluish), 0u);

  // The registered measurements come from one image, drawn again only when they change.
  const MeasureImage& image = app_->overlay_gpu->measurements;
  const uint64_t drawn = image.images_drawn();
  idle(3);
  EXPECT_EQ(image.images_drawn(), drawn) << "still frames keep the image";
  command(SetMeasurementVisible{true, 0, false});
  frame({20, 20}, false);
  // Exactly one more: the change redraws the image, and the still frames before it did not.
  EXPECT_EQ(image.images_drawn(), drawn + 1);
  const std::vector<uint8_t> hidden = pixels();
  // The same 25 that the visible label had to exceed, so a picture cannot pass both checks. It is
  // not zero, which leaves room for a few bright pixels that are not text.
  EXPECT_LE(count_pixels(hidden, distance_label, whitish), 25u) << "the hidden distance's label is gone";
  EXPECT_GT(count_pixels(hidden, area_label, whitish), 25u);
}

TEST_F(ViewToolsTest, LineDrawnFromADrawingVertexSnapsToItAndJoinsTheDrawnLineLayer) {
  CadLayer layer;
  layer.name = "図面";
  layer.colour = {0, 255, 0};
  // Off the grid in x, y and height, so these coordinates can only come from the drawing's vertex
  // and not from a cloud point.
  const Vec3d vertex{kOriginX - 4.6, kOriginY + 3.3, kOriginZ + 1.25};
  layer.polylines = {{vertex, {kOriginX + 8, kOriginY + 9, kOriginZ}}};
  mark_polylines_changed(layer);
  app_->state.work.drawing_layers.push_back(layer);
  command(SetLineDrawing{true});

  const ScreenPoint at = screen_of({-4.6f, 3.3f, 1.25f});
  // 4 pixels across and 3 up is 5 pixels from the vertex: near enough to snap, yet not on it.
  frame({at.x + 4, at.y - 3}, false);  // hovering near the vertex shows the snap
  EXPECT_EQ(app_->state.view.tools.snap_hit.kind, SnapKind::Vertex);
  click({at.x + 4, at.y - 3});
  const uint32_t end = grid_id(35, 5);
  click(screen_of_point(end));
  // A live reference: it is checked again after Enter, when the finished line must have left it.
  // The line being drawn is in local coordinates, while the layers hold world ones.
  const std::vector<Vec3d>& line = app_->state.overlays.drawing.drawn_line;
  ASSERT_EQ(line.size(), 2u);
  // Tighter than float allows: -4.6 stored as a float is already off by about 1e-7, so the snapped
  // vertex has to be carried in double.
  EXPECT_NEAR(line[0].x, -4.6, 1e-9);
  EXPECT_NEAR(line[0].y, 3.3, 1e-9);
  EXPECT_NEAR(line[0].z, 1.25, 1e-9);

  press_key(kEnterKey);
  const std::vector<CadLayer>& layers = app_->state.work.drawing_layers;
  ASSERT_EQ(layers.size(), 2u);
  EXPECT_EQ(layers[1].name, "追加線");
  ASSERT_EQ(layers[1].polylines.size(), 1u);
  const Polyline3d& drawn = layers[1].polylines[0];
  ASSERT_EQ(drawn.size(), 2u);
  EXPECT_NEAR(drawn[0].x, vertex.x, 1e-6);
  EXPECT_NEAR(drawn[0].y, vertex.y, 1e-6);
  EXPECT_NEAR(drawn[0].z, vertex.z, 1e-6);
  EXPECT_EQ(drawn[1], world_of(end));
  EXPECT_TRUE(line.empty());
  // 1つ戻す takes the line back out; the drawing's own layer is untouched.
  command(Undo{});
  ASSERT_EQ(app_->state.work.drawing_layers.size(), 2u);
  EXPECT_TRUE(app_->state.work.drawing_layers[1].polylines.empty());
}

// An interior diagonal of the active TIN near the middle of the grid.
TinEdge middle_diagonal(const Tin& tin, const std::vector<TinEdge>& edges) {
  for (const auto& [a, b] : edges) {
    const Vec3f &p = tin.vertices[a], &q = tin.vertices[b];
    // A step of 1 in both x and y, such as (0, 0) to (1, 1), is the diagonal of a grid cell.
    // Staying within 3 m of the centre keeps it off the outline, so it has a triangle on each
    // side. The comparison can be exact because the grid's coordinates are whole.
    if (std::fabs(p.x - q.x) == 1 && std::fabs(p.y - q.y) == 1 && std::fabs(p.x) < 3 && std::fabs(p.y) < 3)
      return {a, b};
  }
  ADD_FAILURE() << "no diagonal";
  return {0, 0};
}

TEST_F(ViewToolsTest, TinEditClicksFlipAnEdgeAndDeleteAFaceAndUndoThroughTheOneHistory) {
  build_tin_by_buttons();
  ASSERT_TRUE(app_->state.work.active_tin.has_value()) << app_->state.messages.analysis_message;
  // A copy, since the edits below change the active TIN and the last undo is compared with it as a
  // whole.
  const Tin original = app_->state.work.active_tin->tin;
  const size_t edge_count = app_->state.work.active_tin->edges.size();

  press_button("##tool_panel", "三角網の編集", "辺の入れ替え");
  ASSERT_EQ(app_->state.tabs.of<TinTab>().tool, TinTool::FlipEdge);
  const TinEdge diagonal = middle_diagonal(original, app_->state.work.active_tin->edges);
  const Vec3f &p = original.vertices[diagonal.first], &q = original.vertices[diagonal.second];
  const ScreenPoint mid = screen_of({(p.x + q.x) / 2, (p.y + q.y) / 2, (p.z + q.z) / 2});
  frame(mid, false);
  // Also a copy, as each later frame may write a new hover.
  const TinHover hover = app_->state.view.tools.tin_hover;
  EXPECT_EQ(hover.kind, TinElement::Edge);
  EXPECT_EQ(std::pair(hover.first, hover.second), diagonal);
  // The hovered edge is painted highlight yellow over the picture.
  idle(1);
  const std::vector<uint8_t> hovered = pixels();
  const auto yellow = [](int r, int g, int b) { return r > 200 && g > 190 && b < 120; };
  EXPECT_GT(count_pixels(hovered, {mid.x - 2, mid.y - 2, mid.x + 2, mid.y + 2}, yellow), 4u);

  click(mid);
  const TinData& flipped = *app_->state.work.active_tin;
  EXPECT_EQ(app_->state.messages.analysis_message, "辺を入れ替えました");
  EXPECT_TRUE(flipped.edited);
  // Flipping swaps the shared edge for the other diagonal of the same two triangles. The old edge
  // disappears, but the counts of edges and faces stay the same.
  EXPECT_EQ(std::count(flipped.edges.begin(), flipped.edges.end(), diagonal), 0);
  EXPECT_EQ(flipped.edges.size(), edge_count);
  EXPECT_EQ(flipped.tin.face_count(), original.face_count());

  press_button("##tool_panel", "三角網の編集", "面の削除");
  // In the cell x 0 to 1, y -1 to 0, this lies 0.3 across and 0.4 up. That is off both diagonals,
  // so it falls inside a face whichever way the cell is divided.
  const ScreenPoint inside = screen_of({0.3f, -0.6f, 0});
  frame(inside, false);
  ASSERT_EQ(app_->state.view.tools.tin_hover.kind, TinElement::Face);
  idle(1);
  const auto orange = [](int r, int g, int b) { return r > 150 && g > 70 && g < 150 && b < 60; };
  EXPECT_GT(count_pixels(pixels(), {inside.x - 3, inside.y - 3, inside.x + 3, inside.y + 3}, orange), 15u);
  click(inside);
  EXPECT_EQ(app_->state.messages.analysis_message, "面を削除しました");
  EXPECT_EQ(app_->state.work.active_tin->tin.face_count(), original.face_count() - 1);

  // Ctrl+Z takes the face back (the newest step), the group's 元に戻す the flip.
  press_ctrl_z();
  // Only the face count returns here; the flip is still in place until the next undo, which brings
  // back the whole original.
  EXPECT_EQ(app_->state.work.active_tin->tin.face_count(), original.face_count());
  press_button("##tool_panel", "三角網の編集", "元に戻す");
  EXPECT_EQ(app_->state.messages.analysis_message, "元に戻しました");
  EXPECT_EQ(app_->state.work.active_tin->tin, original);
  EXPECT_TRUE(app_->state.work.active_tin->edited);  // an undo leaves the hand-edit mark
}

TEST_F(ViewToolsTest, DrawingLinesAreCutAndTheirVerticesMovedInTheViewAndUndone) {
  CadLayer layer;
  layer.name = "図面";
  layer.colour = {0, 255, 0};
  const Polyline3d original{{kOriginX - 10, kOriginY + 5, kOriginZ}, {kOriginX + 10, kOriginY + 5, kOriginZ}};
  layer.polylines = {original};
  mark_polylines_changed(layer);
  app_->state.work.drawing_layers.push_back(layer);
  app_->state.tabs.current = ToolTab::Tin;
  idle(2);
  // A live reference, so each check sees the layer as the latest edit or undo left it.
  const std::vector<Polyline3d>& lines = app_->state.work.drawing_layers[0].polylines;

  press_button("##tool_panel", "外部図形の修正", "線を切断");
  ASSERT_TRUE(app_->state.overlays.line_tools.cut);
  const ScreenPoint mid = screen_of({0, 5, 0});
  frame(mid, false);
  idle(1);
  // The line under the pointer glows white before the click.
  EXPECT_EQ(app_->state.overlays.drawing.selected_line, (LineRef{0, 0}));
  EXPECT_GT(count_pixels(pixels(), {mid.x - 2, mid.y - 2, mid.x + 2, mid.y + 2}, whitish), 8u);
  click(mid);
  EXPECT_EQ(app_->state.messages.tool_message, "線を切断しました（「1つ戻す」で戻せます）");
  ASSERT_EQ(lines.size(), 2u);
  ASSERT_EQ(lines[0].size(), 2u);
  ASSERT_EQ(lines[1].size(), 2u);
  EXPECT_EQ(lines[0][1], lines[1][0]) << "the pieces share the cut point";
  // The cut falls where the pointer meets the line, which is only as fine as a pixel, hence the
  // 0.2 m. The untouched outer ends are compared exactly.
  EXPECT_NEAR(lines[0][1].x, kOriginX, 0.2);
  EXPECT_EQ(lines[0][0], original[0]);
  EXPECT_EQ(lines[1][1], original[1]);
  const ScreenPoint end = screen_of({-10, 5, 0});
  // 3 pixels from the end still counts as the end, so the cut is refused and the two pieces stay
  // as they were.
  click({end.x + 3, end.y});
  EXPECT_EQ(app_->state.messages.tool_message, "線の端では切れません");
  EXPECT_EQ(lines.size(), 2u);
  press_button("##tool_panel", "外部図形の修正", "1つ戻す");
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0], original);

  press_button("##tool_panel", "外部図形の修正", "線を修正");
  ASSERT_TRUE(app_->state.overlays.line_tools.edit);
  // Three quarters along the line, 5 m from its nearer end, so the click picks the line and not a
  // vertex.
  click(screen_of({5, 5, 0}));
  EXPECT_EQ(app_->state.overlays.drawing.selected_line, (LineRef{0, 0}));
  press_button("##tool_panel", "外部図形の修正", "点を移動");
  const ScreenPoint far_end = screen_of({10, 5, 0});
  // About 6.4 pixels off the end, which still grabs vertex 1. The next click puts it exactly on
  // the cloud point under the pointer, and the line is then no longer selected.
  click({far_end.x - 5, far_end.y + 4});
  EXPECT_EQ(app_->state.overlays.drawing.grabbed_vertex, std::optional<size_t>(1));
  const uint32_t target = grid_id(30, 30);
  click(screen_of_point(target));
  EXPECT_EQ(lines[0][0], original[0]);
  EXPECT_EQ(lines[0][1], world_of(target));
  EXPECT_FALSE(app_->state.overlays.drawing.selected_line);

  // Ctrl+Z undoes the move through the one history.
  press_ctrl_z();
  EXPECT_EQ(lines[0], original);

  // 線を削除 asks first; its 削除する takes the line out, 1つ戻す puts it back.
  click(screen_of({5, 5, 0}));
  press_button("##tool_panel", "外部図形の修正", "線を削除");
  press_button("##pending_confirm", "", "削除する");
  EXPECT_TRUE(lines.empty());
  press_button("##tool_panel", "外部図形の修正", "1つ戻す");
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0], original);
}

TEST_F(ViewToolsTest, ADrawingIsImportedMadeIntoBreaklinesAndSavedToANewFileThroughTheTinPage) {
  const std::string answer = home_.file("answer.txt");
  // The script reads the file each time a dialog opens, so answer_with() sets the reply for the
  // next one without another fake_zenity() call.
  fake_zenity("cat '" + answer + "'");
  const auto answer_with = [&](const std::string& path) { std::ofstream(answer) << path << "\n"; };

  const std::string input = home_.file("site.dxf");
  // Half-metre y values and heights above 0 keep these ends apart from the cloud's points, and
  // they are exact as float, so the search in the TIN's vertices can use equality.
  const Polyline3d road{{kOriginX - 15, kOriginY - 5.5, kOriginZ + 0.5},
                        {kOriginX + 15, kOriginY - 5.5, kOriginZ + 0.5}};
  const Polyline3d kerb{{kOriginX - 12, kOriginY + 7.5, kOriginZ + 0.25},
                        {kOriginX + 12, kOriginY + 7.5, kOriginZ + 0.25}};
  ASSERT_TRUE(save_drawing(
      input, std::vector<LayerToSave>{{"道路", {road}, {200, 0, 0}}, {"縁石", {kerb}, {0, 0, 200}}}));

  build_tin_by_buttons();
  ASSERT_TRUE(app_->state.work.active_tin.has_value()) << app_->state.messages.analysis_message;

  answer_with(input);
  press_button("##tool_panel", "外部図形", "外部図形読込");
  // The import is a job that ends over later frames. The loop stops as soon as it is gone or after
  // 400 frames, and the layer count below then reports an import that did not finish.
  for (int i = 0; i < 400 && app_->state.jobs.drawing_import; ++i) idle(1);
  const std::vector<CadLayer>& layers = app_->state.work.drawing_layers;
  ASSERT_EQ(layers.size(), 2u);
  EXPECT_EQ(app_->state.messages.pending_message.value_or(""),
            "外部図形: レイヤ 2、線 2本（高さ0の線 0本と対象外 0個は除きました）");
  EXPECT_FALSE(app_->state.work.drawing_axes_swapped);
  // ImGui hashes a name only from ### onwards, so the window is found by that part whatever its
  // title says. Closing the notice also keeps it from covering the panel.
  press_button("お知らせ###message_window", "", "閉じる");
  EXPECT_FALSE(app_->state.messages.pending_message);

  press_button("##tool_panel", "線の作成", "自動作成");
  EXPECT_EQ(app_->state.messages.analysis_message,
            "図面の線 2本をブレイクラインにして、三角網を作り直しました。");
  EXPECT_TRUE(layers[0].breakline && layers[1].breakline);
  // The road's end points are now vertices of the TIN, at the drawing's height.
  const std::vector<Vec3f>& tin = app_->state.work.active_tin->tin.vertices;
  EXPECT_NE(std::find(tin.begin(), tin.end(), Vec3f{-15, -5.5f, 0.5f}), tin.end());

  // Saved as lines.dxf: the extension is put right and an existing file is never replaced.
  answer_with(home_.file("lines.txt"));
  press_button("##tool_panel", "外部図形", "図形を保存");
  EXPECT_EQ(app_->state.messages.pending_message.value_or(""), "外部図形を保存しました（レイヤ 2、線 2本）");
  press_button("お知らせ###message_window", "", "閉じる");
  const Result<Drawing> back = load_drawing(home_.file("lines.dxf"));
  ASSERT_TRUE(back) << back.err().text;
  ASSERT_EQ(back->layers.size(), 2u);
  for (const DrawingLayer& l : back->layers) {
    ASSERT_EQ(l.polylines.size(), 1u);
    // Matched by name, so the order of the layers in the file does not matter, while the
    // coordinates must survive the round trip exactly.
    EXPECT_EQ(l.polylines[0], l.name == "道路" ? road : kerb) << l.name;
  }
  std::ofstream(home_.file("again.dxf")) << "earlier";
  answer_with(home_.file("again.dxf"));
  press_button("##tool_panel", "外部図形", "図形を保存");
  EXPECT_EQ(app_->state.messages.pending_message.value_or(""), kDrawingExistsText);
  std::ifstream earlier(home_.file("again.dxf"));
  // The refused save must leave the earlier content untouched, not merely show the message.
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(earlier), {}), "earlier");
}

// A 2 x 2 colour picture of 20 m pixels over the grid, placed by a world file.
void write_photo(const std::string& path, const std::array<std::array<uint8_t, 3>, 4>& colours) {
  TIFF* t = TIFFOpen(path.c_str(), "w");
  ASSERT_NE(t, nullptr);
  TIFFSetField(t, TIFFTAG_IMAGEWIDTH, 2);
  TIFFSetField(t, TIFFTAG_IMAGELENGTH, 2);
  TIFFSetField(t, TIFFTAG_SAMPLESPERPIXEL, 3);
  TIFFSetField(t, TIFFTAG_BITSPERSAMPLE, 8);
  TIFFSetField(t, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_RGB);
  TIFFSetField(t, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
  TIFFSetField(t, TIFFTAG_ROWSPERSTRIP, 2);
  for (uint32_t row = 0; row < 2; ++row) {
    std::array<uint8_t, 6> line{};
    for (size_t i = 0; i < 2; ++i)
      std::copy(colours[row * 2 + i].begin(), colours[row * 2 + i].end(), line.begin() + i * 3);
    ASSERT_EQ(TIFFWriteScanline(t, line.data(), row, 0), 1);
  }
  TIFFClose(t);
  // Cutting four characters assumes a three-letter extension. A world file lists the pixel width,
  // two rotation terms, the negative pixel height and then the centre of the upper-left pixel.
  // That centre at local (-10, 10) makes the picture span -20 to 20 both ways, the whole grid.
  std::ofstream(path.substr(0, path.size() - 4) + ".tfw") << "20\n0\n0\n-20\n"
                                                          << std::fixed << kOriginX - 10 << "\n"
                                                          << kOriginY + 10 << "\n";
}

TEST_F(ViewToolsTest, AGeoTiffOpenedOverTheCloudIsDrapedOnTheGroundWithItsOwnColours) {
  const std::string photo = home_.file("photo.tif");
  fake_zenity("echo '" + photo + "'");
  const std::array<std::array<uint8_t, 3>, 4> colours{
      {{220, 40, 40}, {40, 200, 60}, {50, 60, 230}, {230, 220, 40}}};
  write_photo(photo, colours);

  app_->state.tabs.current = ToolTab::File;
  idle(2);
  press_button("##tool_panel", "ファイル", "開く…");
  // Opening takes some frames, so this waits for the image to appear, up to 400 of them; the
  // assertion then shows the app's notice if it did not.
  for (int i = 0; i < 400 && app_->state.work.underlays.empty(); ++i) idle(1);
  ASSERT_EQ(app_->state.work.underlays.size(), 1u) << app_->state.messages.notice_text.value_or("");
  const UnderlayImage& u = app_->state.work.underlays[0];
  EXPECT_EQ(u.name, "photo.tif");
  EXPECT_TRUE(u.draped);
  EXPECT_EQ(u.width, 2u);

  // Looking straight down: between the grid's points each quarter shows its pixel's colour.
  Camera& cam = app_->state.view.camera;
  cam.pitch = 90;
  idle(3);
  const std::vector<uint8_t> shot = pixels();
  // Same order as the colours. Each place is half a metre from the grid lines in x and y, the
  // middle of a cell, so no cloud point covers the pixel that is read.
  const Vec3f quarters[] = {{-9.5f, 9.5f, 0}, {10.5f, 9.5f, 0}, {-9.5f, -10.5f, 0}, {10.5f, -10.5f, 0}};
  for (size_t q = 0; q < 4; ++q) {
    const ScreenPoint at = screen_of(quarters[q]);
    const uint8_t* p = &shot[(static_cast<size_t>(at.y) * kWidth + static_cast<size_t>(at.x)) * 4];
    for (int c = 0; c < 3; ++c) EXPECT_NEAR(p[c], colours[q][static_cast<size_t>(c)], 12) << "quarter " << q;
  }
}

TEST_F(ViewToolsTest, TheOverlayPanelsBreaklineBoxRebuildsTheTinThroughTheLayer) {
  CadLayer layer;
  layer.name = "法肩";
  layer.colour = {0, 255, 0};
  layer.polylines = {{{kOriginX - 12.5, kOriginY + 2.5, kOriginZ + 0.75},
                      {kOriginX + 12.5, kOriginY + 2.5, kOriginZ + 0.75}}};
  mark_polylines_changed(layer);
  app_->state.work.drawing_layers.push_back(layer);
  // The layer is already present but not marked as a breakline, so this first TIN must not contain
  // its ends.
  build_tin_by_buttons();
  ASSERT_TRUE(app_->state.work.active_tin.has_value()) << app_->state.messages.analysis_message;
  // Reads the active TIN afresh on each call, as ticking the box replaces it. The end point lies
  // between grid points and is exact as float, so finding it proves that the line was used.
  const auto has_end = [&] {
    const std::vector<Vec3f>& v = app_->state.work.active_tin->tin.vertices;
    return std::find(v.begin(), v.end(), Vec3f{-12.5f, 2.5f, 0.75f}) != v.end();
  };
  EXPECT_FALSE(has_end());
  // The trailing 0 is the layer's row, pushed as an ID inside the list. The second press of the
  // same box clears the mark, and the TIN is rebuilt without the line.
  press_button("##class_panel", "layer_rows", "ブレイクライン（1本）", 0);
  EXPECT_TRUE(app_->state.work.drawing_layers[0].breakline);
  EXPECT_TRUE(has_end()) << app_->state.messages.analysis_message;
  press_button("##class_panel", "layer_rows", "ブレイクライン（1本）", 0);
  EXPECT_FALSE(app_->state.work.drawing_layers[0].breakline);
  EXPECT_FALSE(has_end());
}

}  // namespace
}  // namespace zelphar
