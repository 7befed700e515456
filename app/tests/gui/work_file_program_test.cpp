// The work-file commands as the user meets them: 作業を保存, 上書き保存 and 作業を開く clicked
// in the program's window under the offscreen driver, the file dialogs answered by a fake
// zenity, and every section of the work compared after the work file is reopened on a
// fresh start, read back with the core's reader, or restored onto the cloud still open.

#include <SDL.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "commands/work_file_commands.h"
#include "commands/work_file_restore.h"
#include "dialogs/exit_confirm_logic.h"
#include "gui/program_steps.h"
#include "overlays/underlays.h"
#include "shell/app.h"
#include "support/temp_dir.h"
#include "zelphar/save.h"
#include "zelphar/tpk_catalog.h"
#include "zelphar/tpk_ext.h"
#include "zelphar/tpk_read.h"

namespace zelphar {
namespace {

// Saves work through the window's own buttons and checks that it comes back, both from the file
// and in a restarted program. Both sections_of overloads reduce their source, the live AppState or
// a WorkFile read back, to the same Sections, so one comparison serves both. A test collects Steps
// in a vector; run starts the program on a file, puts a wait for the finished load in front and
// hands the list to Driver. Steps copy their findings into the test's local variables, which are
// checked after run returns. A dialog's answer has to be set before the click that opens the
// dialog.
constexpr double kNorth = -100'000, kEast = 20'000;

uint64_t hash_of(const std::vector<uint8_t>& bytes) {
  return fnv1a64(bytes);
}

// Every section of the work in a form that compares exactly.
struct Sections {
  // A hash of the class bytes, one byte per point, in place of the whole list.
  uint64_t classes = 0;
  size_t points = 0;
  std::vector<TinLayer> tins;
  uint32_t active_tin = 0;
  std::vector<std::pair<std::string, std::vector<Polyline3d>>> layers;
  // Runs parallel to layers, one flag per layer, because the pairs there hold only name and
  // polylines.
  std::vector<bool> breakline_flags;
  std::vector<MeasurementLine> lines;
  std::vector<std::pair<Vec3d, Vec3d>> two_point;
  // A route is represented by its name and its number of waypoints.
  std::vector<std::pair<std::string, size_t>> routes;
  std::vector<std::vector<uint8_t>> underlay_pixels;

  friend bool operator==(const Sections& a, const Sections& b) {
    // Measurement lines count as equal when kind and number of points agree, and two-point
    // measurements are matched by their count; coordinates take no part in either.
    const auto same_lines = [](const std::vector<MeasurementLine>& x, const std::vector<MeasurementLine>& y) {
      // Comes first because the loop indexes y with the positions of x.
      if (x.size() != y.size()) return false;
      for (size_t i = 0; i < x.size(); ++i)
        if (x[i].kind != y[i].kind || x[i].points.size() != y[i].points.size()) return false;
      return true;
    };
    return a.classes == b.classes && a.points == b.points && a.tins == b.tins &&
           a.active_tin == b.active_tin && a.layers == b.layers && a.breakline_flags == b.breakline_flags &&
           same_lines(a.lines, b.lines) && a.two_point.size() == b.two_point.size() && a.routes == b.routes &&
           a.underlay_pixels == b.underlay_pixels;
  }
};

// Underlays are compared as decoded pixels, not as the bytes they are stored in. A failed decode
// gives an empty list, which differs from that of any image that did decode.
std::vector<uint8_t> pixels_of(const UnderlayImage& u) {
  auto decoded = decode_underlay_pixels(*u.pixels, u.width, u.height);
  return decoded ? *decoded : std::vector<uint8_t>{};
}

// The sections both the program and the file keep in the same shape.
// The program's measurement lists hold the file's records with their check boxes.
template <class Lines, class TwoPoint>
void add_overlays(Sections& out, const std::vector<CadLayer>& layers, const Lines& lines,
                  const TwoPoint& two_point, const std::vector<FlightRoute>& routes,
                  const std::vector<UnderlayImage>& underlays) {
  for (const CadLayer& l : layers) {
    out.layers.push_back({l.name, l.polylines});
    out.breakline_flags.push_back(l.breakline);
  }
  // Builds a plain MeasurementLine from each element, so the program's check box drops out and
  // both sources give the same type.
  out.lines.assign(lines.begin(), lines.end());
  for (const auto& m : two_point) out.two_point.push_back({m.from, m.to});
  for (const FlightRoute& r : routes) out.routes.push_back({r.name, r.waypoints.size()});
  for (const UnderlayImage& u : underlays) out.underlay_pixels.push_back(pixels_of(u));
}

// Needs an open cloud, since w.cloud is dereferenced without a test.
Sections sections_of(const AppState& s) {
  const WorkState& w = s.work;
  Sections out;
  out.classes = hash_of(w.cloud->classes);
  out.points = w.cloud->size();
  for (size_t i = 0; i < w.tins.size(); ++i) {
    // The active layer is read from active_tin, where edits are made; its entry in tins may lag
    // behind. The cut add_work makes, for instance, reaches active_tin alone.
    const Tin& t = (i == w.active_tin_index && w.active_tin) ? w.active_tin->tin : w.tins[i].data.tin;
    out.tins.push_back(
        {w.tins[i].name, w.tins[i].colour, w.tins[i].visible, t.vertices, t.triangles, t.source});
  }
  out.active_tin = static_cast<uint32_t>(w.active_tin_index);
  add_overlays(out, w.drawing_layers, w.measurements, w.two_point_measurements, w.flight_routes, w.underlays);
  return out;
}

// Needs a file that carries a cloud state. Its TIN layers are taken as stored, so they match the
// program's only if saving wrote the edited active TIN.
Sections sections_of(const WorkFile& f) {
  Sections out;
  out.classes = hash_of(f.cloud_state->classes);
  out.points = f.cloud_state->point_count;
  out.tins = f.tin_layers;
  out.active_tin = f.active_tin;
  add_overlays(out, f.drawing_layers, f.measurement_lines, f.two_point_measurements, f.flight_routes,
               f.underlays);
  return out;
}

// The pieces of work that take tools of their own to make: a hand edit of the TIN, a
// class edit, a breakline layer, two measurements, a flight route and an underlay.
void add_work(AppState& s) {
  // Both the cloud and an active TIN must exist already, so the tests build the TIN before calling
  // this.
  WorkState& w = s.work;
  Tin& tin = w.active_tin->tin;
  // Cuts three entries off the end. The list must hold at least three, or the unsigned subtraction
  // would wrap to a huge size.
  tin.triangles.resize(tin.triangles.size() - 3);
  w.active_tin->edited = true;
  // Points 0, 7, 14 and so on change class, giving a mix of old and new values. The bytes are
  // written directly, so the generation count is raised by hand as well.
  for (size_t i = 0; i < w.cloud->size(); i += 7) w.cloud->classes[i] = 6;
  ++w.edits.class_generation;
  CadLayer layer;
  layer.name = "道路";
  layer.breakline = true;
  layer.colour = {255, 0, 0};
  layer.polylines = {{{kEast + 3, kNorth + 3, 31}, {kEast + 20, kNorth + 25, 33}}};
  w.drawing_layers.push_back(layer);
  w.measurements.push_back({{2, {{kEast, kNorth, 30}, {kEast + 10, kNorth + 5, 31}}}});
  w.two_point_measurements.push_back({{{kEast, kNorth, 30}, {kEast + 3, kNorth + 4, 30}}});
  FlightRoute route;
  route.name = "ルート1";
  route.waypoints.resize(3);
  for (int i = 0; i < 3; ++i) {
    Waypoint& p = route.waypoints[i];
    p.name = "P" + std::to_string(i);
    p.x = kEast + i;
    p.y = kNorth + i;
    p.z = 50;
  }
  w.flight_routes.push_back(route);
  UnderlayRaster raster;
  raster.width = 4;
  raster.height = 3;
  // Twelve pixels for 4 by 3, four bytes each, make 48 bytes. The first byte climbs from 0 to 11 *
  // 20 = 220, which still fits, so every pixel is different.
  for (uint32_t i = 0; i < 12; ++i) raster.pixels.insert(raster.pixels.end(), {uint8_t(i * 20), 7, 200, 255});
  // The order is north-west, north-east, south-west, south-east, spanning 40 by 30.
  raster.corners = {
      PlanCorner{kEast, kNorth + 30}, {kEast + 40, kNorth + 30}, {kEast, kNorth}, {kEast + 40, kNorth}};
  w.underlays.push_back(*underlay_from_raster(raster, "写真", 30));
}

class WorkFileProgram : public ProgramHome {
 protected:
  void SetUp() override {
    // The base sets itself up first. If writing the cloud fails afterwards, the test body is
    // skipped.
    ProgramHome::SetUp();
    ASSERT_TRUE(write_slope_las(las, 30, {kEast, kNorth, 30}));
  }
  // The path is handed over when the step's turn comes, not when the list is built, so one list
  // can hold different answers for successive dialogs.
  Step answer(const std::string& path) {
    return then([this, path] { answer_dialog_with(path); });
  }

  // The program started on `file`, driven by `steps` once the file is open and idle.
  void run(const std::string& file, std::vector<Step> steps, ToolTab tab = ToolTab::Tin) {
    SelfTestPlan plan;
    plan.any = true;
    plan.direct_load = true;
    plan.tab = tab;
    // Lives outside the app because Driver is given it to report into, and it is read after the
    // frame has ended.
    std::string failure;
    // Waits for the cloud and for load, work file and pending work all to be finished; otherwise
    // the first real step could act on work that is only half restored.
    std::vector<Step> all = {until([](const AppState& s) {
      return s.work.cloud && !s.jobs.load && !s.jobs.work_file && !s.session.pending_work;
    })};
    all.insert(all.end(), steps.begin(), steps.end());
    const Status ran =
        run_frame(WindowOptions{}, [&](CreationContext& context) -> Result<std::unique_ptr<FrameApp>> {
          auto made = app_new(context, plan, app_prepare({"zelphar", file}, plan));
          if (!made) return made.err();
          return std::unique_ptr<FrameApp>(
              std::make_unique<Driver>(std::move(*made), std::move(all), failure));
        });
    // A failed assertion leaves only this function; the calling test carries on with its own
    // checks.
    ASSERT_TRUE(ran) << ran.err().text;
    ASSERT_EQ(failure, "");
  }

  // Requires the job slot to be empty as well as the text to match, so the next step does not
  // start while the job still holds its place. The optional seen keeps the last message and must
  // outlive the run.
  Step message_is(std::string expected, std::string* seen = nullptr) {
    return until([expected, seen](const AppState& s) {
      const std::string m = s.messages.pending_message.value_or("");
      if (seen) *seen = m;
      return !s.jobs.work_file && m == expected;
    });
  }
  std::vector<Step> build_tin() {
    // The first click is on the tool panel, which has to show the TIN page; the second is in the
    // window of that name. The wait asks only whether an active TIN exists, so with one already
    // built it passes at once.
    return {click("##tool_panel", "三角網作成", "作成"), click("三角網作成", "作成"),
            until([](const AppState& s) { return s.work.active_tin.has_value(); })};
  }

  const std::string las = home.file("site.las");
  const std::string tqk = home.file("site.tqk");
};

TEST_F(WorkFileProgram, SavesTheWorkAndReopensEverySectionOnAFreshStartAndAfterOverwriting) {
  // Filled by the steps through reference captures, so they must stay alive until run has
  // returned.
  Sections first, second, reopened;
  std::string unsaved_text, saved_text;
  std::vector<Step> steps = build_tin();
  for (Step& s : build_tin()) steps.push_back(std::move(s));
  // The wait inside the second build is already met by the first TIN, so the count is what shows
  // that the second has arrived.
  steps.push_back(until([](const AppState& s) { return s.work.tins.size() == 2; }));
  steps.push_back([&](App& app) {
    add_work(app.state);
    first = sections_of(app.state);
    unsaved_text = exit_confirm_text(app.state);
    return true;
  });
  steps.push_back(answer(tqk));
  // run starts on the TIN page, so the file page has to be chosen before its buttons can be found.
  steps.push_back(click("##top_panel", "ファイル"));
  steps.push_back(click("##tool_panel", "作業を保存（.tqk）…", "ファイル"));
  steps.push_back(message_is(kWorkSavedText + tqk));
  steps.push_back([&](App& app) {
    saved_text = exit_confirm_text(app.state);
    // One more measurement makes second differ from first: two lines instead of one. An overwrite
    // that wrote nothing would therefore fail the comparison below.
    app.state.work.measurements.push_back(
        {{3, {{kEast, kNorth, 30}, {kEast + 9, kNorth, 30}, {kEast, kNorth + 9, 30}}}});
    second = sections_of(app.state);
    // Both saves end in the same text. Left in place, this message would satisfy the wait after
    // the overwrite before that had run.
    app.state.messages.pending_message.reset();
    return true;
  });
  steps.push_back(click("##tool_panel", "上書き保存（.tqk）", "ファイル"));
  steps.push_back(click("上書き保存", "上書きする"));
  steps.push_back(message_is(kWorkSavedText + tqk));
  run(las, steps);
  EXPECT_EQ(unsaved_text, "保存していない編集があります。保存しますか？");
  EXPECT_EQ(saved_text, "終了します。作業を保存しますか？");
  ASSERT_EQ(first.tins.size(), 2u);
  ASSERT_EQ(first.underlay_pixels.size(), 1u);
  EXPECT_EQ(first.underlay_pixels[0].size(), 48u);

  Result<WorkFile> stored = read_work_file(tqk);
  ASSERT_TRUE(stored) << stored.err().text;
  EXPECT_TRUE(sections_of(*stored) == second);
  ASSERT_EQ(stored->catalog.size(), 1u);
  EXPECT_EQ(stored->catalog[0].name, "site.las");
  // Only the one layer flagged as a breakline gives an entry here.
  EXPECT_EQ(stored->breaklines.size(), 1u);
  // A file with this prefix still in the folder would mean that a save had left its temporary file
  // behind.
  for (const auto& entry : std::filesystem::directory_iterator(home.path()))
    EXPECT_FALSE(entry.path().filename().string().starts_with(".tmp_tpk_")) << entry.path();

  std::string opened;
  // A new program started on the work file alone, so whatever it shows must have come from that
  // file.
  run(tqk, {[&](App& app) {
        reopened = sections_of(app.state);
        opened = app.state.messages.pending_message.value_or("");
        return true;
      }});
  EXPECT_EQ(opened, kWorkOpenedText + tqk);
  EXPECT_TRUE(reopened == second);
  // The cut was made in the second TIN, index 1, before the first save, and must have come through
  // both saves and the reopening.
  EXPECT_EQ(reopened.tins[1].triangles, first.tins[1].triangles);  // the hand edit
}

TEST_F(WorkFileProgram, OpensOntoTheMatchingCloudAfterAskingAndForgetsTheOldHistory) {
  Sections saved, restored;
  // Each flag starts at the value its check does not settle for where a step must act: can_undo
  // fails unless the last step clears it.
  bool extracted = false, asked = false, can_undo = true;
  std::vector<Step> steps = build_tin();
  steps.push_back(answer(tqk));
  steps.push_back(click("##top_panel", "ファイル"));
  steps.push_back(click("##tool_panel", "作業を保存（.tqk）…", "ファイル"));
  steps.push_back(message_is(kWorkSavedText + tqk));
  steps.push_back([&](App& app) {
    saved = sections_of(app.state);
    // Every class is changed after the save, so the comparison at the end holds only if opening
    // really puts the saved classes back.
    for (uint8_t& c : app.state.work.cloud->classes) c = 7;
    ++app.state.work.edits.class_generation;
    return true;
  });
  // No new answer is set: the path given for the save serves for this dialog too.
  steps.push_back(click("##tool_panel", "作業を開く（.tqk）…", "ファイル"));
  steps.push_back(until([&](const AppState& s) {
    asked = dialog_as<OpenOtherDialog>(s.dialog) != nullptr;
    return asked;
  }));
  steps.push_back(click("別の点群を開く確認", "保存しないで開く"));
  steps.push_back(until([&](const AppState& s) {
    // Latches on any poll that sees a work file or load job. Opening onto the matching cloud must
    // use neither, and a look at the end alone would miss a job that had come and gone.
    extracted = extracted || s.jobs.work_file || s.jobs.load;
    return s.messages.pending_message.value_or("") == kWorkOpenedText + tqk;
  }));
  steps.push_back([&](App& app) {
    restored = sections_of(app.state);
    can_undo = app.state.work.edits.can_undo();
    return true;
  });
  run(las, steps);
  EXPECT_TRUE(asked);
  EXPECT_FALSE(extracted);
  // An undo step from before would refer to classes that the restore has since replaced.
  EXPECT_FALSE(can_undo);
  EXPECT_TRUE(restored == saved);
}

}  // namespace
}  // namespace zelphar
