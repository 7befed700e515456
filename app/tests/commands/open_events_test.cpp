// Opening by extension, the busy rules of opening, the unsaved-work question and the
// two dialogs on the way to a load.

#include "commands/open_events.h"

#include <gtest/gtest.h>

#include <fstream>

#include "dialogs/crs_logic.h"
#include "dialogs/text_columns_logic.h"
#include "shell/messages.h"
#include "shell/settings.h"
#include "support/app_fixture.h"

namespace zelphar {
namespace {

using zelphar_test::frames_until_loaded;
using zelphar_test::open_dialog;
using zelphar_test::TestServices;
using zelphar_test::use_hooks;

// Builds tiny files in a test home folder, hands their paths to open_file and checks what comes of
// it: a dialog, a route to another command, a running load or a message. Where a dialog comes up,
// the test passes it, or an edited copy, to the matching confirm function, which starts the load.
// frames_until_loaded then carries the load to its end, and the new cloud and view are checked
// after that. The two put helpers write the low byte first whatever the machine, which the TIFF
// files here rely on.
void put16(std::string& s, uint16_t v) {
  s.push_back(static_cast<char>(v & 0xff));
  s.push_back(static_cast<char>(v >> 8));
}
// Low byte first, so a data offset of 134 goes out as 86 00 00 00 in hex.
void put32(std::string& s, uint32_t v) {
  for (int i = 0; i < 4; ++i) s.push_back(static_cast<char>((v >> (8 * i)) & 0xff));
}

// A 1 x 1 baseline TIFF, one sample per pixel: 32-bit float heights or an 8-bit picture.
void write_tiff(const std::string& path, bool heights) {
  const uint16_t bits = heights ? 32 : 8;
  // Header 8, entry count 2, ten entries of 12 and the closing offset 4 make 134, where the pixel
  // starts. Adding or dropping an entry means changing the 10 here and the count written below
  // together.
  const uint32_t data_at = 8 + 2 + 10 * 12 + 4;
  std::string s = "II";
  put16(s, 42);
  put32(s, 8);
  put16(s, 10);
  // Each entry holds a single value. Type 3 is 16 bits wide and fills only the first half of the
  // four-byte value field, so two zero bytes follow; without them every later entry would be
  // shifted.
  const auto entry = [&](uint16_t tag, uint16_t type, uint32_t value) {
    put16(s, tag);
    put16(s, type);
    put32(s, 1);
    if (type == 3) {
      put16(s, static_cast<uint16_t>(value));
      put16(s, 0);
    } else {
      put32(s, value);
    }
  };
  // TIFF wants the entries in ascending tag order, so a new one goes in at its place, not at the
  // end.
  entry(256, 3, 1);
  entry(257, 3, 1);
  entry(258, 3, bits);
  entry(259, 3, 1);
  entry(262, 3, 1);
  entry(273, 4, data_at);
  entry(277, 3, 1);
  entry(278, 3, 1);
  // The strip's byte count, 4 for heights or 1 for a picture, has to match the bytes appended
  // after the directory.
  entry(279, 4, bits / 8);
  // Sample format 3 is floating point and 1 is unsigned integer. Together with the bit depth it
  // tells the two kinds apart, since both files carry the same sort of extension.
  entry(339, 3, heights ? 3 : 1);
  put32(s, 0);
  s.append(bits / 8, '\0');
  std::ofstream(path, std::ios::binary) << s;
}

class OpenTest : public zelphar_test::HomeTest {
 protected:
  // The stream is a temporary that closes at the end of its statement, so the content is on disk
  // before the path is returned. The loaders of TestServices yield a cloud even from the default
  // single byte.
  std::string file(const std::string& name, const std::string& content = "x") {
    const std::string p = home.file(name);
    std::ofstream(p, std::ios::binary) << content;
    return p;
  }
  AppState app;
  TestServices t;
};

TEST(FileExtension, NamesAndDots) {
  struct Case {
    const char* path;
    std::optional<std::string> ext;
  };
  // The extension comes back without its dot and with its case kept. A name that merely begins
  // with a dot has none, and neither does a plain name in a folder with a dot, while "end." has an
  // empty one.
  const Case cases[] = {{"/d/WORK.TQK", "TQK"},    {"route.KML", "KML"}, {"/d/scan", std::nullopt},
                        {"/d/.tqk", std::nullopt}, {"..", std::nullopt}, {"/a.b/scan", std::nullopt},
                        {"/d/a.tar.laz", "laz"},   {"/d/end.", ""}};
  for (const Case& c : cases) EXPECT_EQ(file_extension(c.path), c.ext) << c.path;
  EXPECT_TRUE(is_text_points_extension("/d/p.XYZ"));
  EXPECT_FALSE(is_text_points_extension("/d/p.las"));
  if (zos_test::kWindows) {
    EXPECT_EQ(file_name_of("Z:\\d.v2\\点群.las"), "点群.las");
    EXPECT_EQ(file_extension("C:\\a.b\\scan"), std::nullopt);
  } else {
    EXPECT_EQ(file_name_of("/d/back\\slash.las"), "back\\slash.las");  // a name character here
  }
  EXPECT_EQ(file_name_of("/d/点群.las"), "点群.las");
}

// Every supported kind of file reaches its own loader or command.
TEST_F(OpenTest, EveryExtensionReachesItsLoader) {
  const std::string text = file("pts.csv", "1,2,3\n4,5,6\n");
  write_tiff(home.file("dem.tif"), true);
  write_tiff(home.file("photo.TIFF"), false);
  struct Case {
    std::string path;
    bool txtauto;
    std::string route;  // a command other than a point load
    std::string loader;
  };
  // The work file and KML rows name files this test never writes, as their route is recorded
  // without any content. No extension and an unknown one both end at the LAS loader.
  const Case cases[] = {
      {home.file("WORK.TQK"), false, "work:", ""}, {home.file("old.tpk"), false, "work:", ""},
      {home.file("route.KML"), false, "kml:", ""}, {home.file("photo.TIFF"), false, "underlay:", ""},
      {home.file("dem.tif"), false, "", "tiff"},   {text, true, "", "text"},
      {file("scan.las"), false, "", "las:1"},      {file("scan.LAZ"), false, "", "las:1"},
      {file("scan"), false, "", "las:1"},          {file("notes.abc"), false, "", "las:1"},
  };
  for (const Case& c : cases) {
    // Fresh state and services for each row, so that no cloud, route or logged call of an earlier
    // row can satisfy a check.
    AppState a;
    TestServices s;
    // Without this hook a text file waits at TextColumnsDialog, which the loop does not answer,
    // and no load would start.
    if (c.txtauto) use_hooks(a, {"ZELPHAR_TXTAUTO"});
    open_file(a, c.path, s.services.open);
    if (const CrsChoiceDialog* crs = open_dialog<CrsChoiceDialog>(a)) {
      // LAS/LAZ and unknown extensions ask for the coordinate system first
      EXPECT_EQ(crs->path, c.path);
      EXPECT_TRUE(confirm_crs_choice(a, *crs, s.services.open));
      a.dialog.reset();
    }
    frames_until_loaded(a, s);
    if (c.route.empty()) {
      EXPECT_TRUE(s.routes.empty()) << c.path;
    } else {
      ASSERT_EQ(s.routes.size(), 1u) << c.path;
      EXPECT_EQ(s.routes[0], c.route + c.path);
    }
    const std::vector<std::string> calls = s.log->taken();
    if (c.loader.empty()) {
      EXPECT_TRUE(calls.empty()) << c.path;
    } else {
      ASSERT_EQ(calls.size(), 1u) << c.path;
      EXPECT_EQ(calls[0], c.loader) << c.path;
      EXPECT_TRUE(a.work.cloud) << c.path;
      EXPECT_EQ(a.work.source_path, c.path);
    }
  }
}

// What a user sees for a file of an unknown kind or a damaged one: the reader's message
// in the failure window, and the open cloud stays.
TEST_F(OpenTest, UnknownOrDamagedFilesShowTheReadersMessage) {
  // The default loaders take the place of the test ones, because the message under test has to
  // come from the reader.
  t.services.open.loaders = default_point_loaders();
  app.work.cloud = zelphar_test::line_cloud(3);
  const std::string junk = file("notes.abc", "これは点群ではありません");
  open_file(app, junk, t.services.open);
  const CrsChoiceDialog* crs = open_dialog<CrsChoiceDialog>(app);
  ASSERT_TRUE(crs);
  EXPECT_FALSE(crs->centre);  // no readable header: no coordinates shown
  EXPECT_EQ(crs_caption(*crs), "ファイルの中に座標系の情報は見つかりませんでした。");
  ASSERT_TRUE(confirm_crs_choice(app, *crs, t.services.open));
  frames_until_loaded(app, t);
  ASSERT_TRUE(app.messages.notice_text);
  EXPECT_NE(app.messages.notice_text->find("ファイル"), std::string::npos) << *app.messages.notice_text;
  EXPECT_EQ(app.work.cloud->size(), 3u);
  ASSERT_EQ(t.logged.size(), 1u);
  // The log line is the fixed prefix followed by exactly the text of the window, so the two have
  // to change together.
  EXPECT_EQ(t.logged[0], "読み込めませんでした: " + *app.messages.notice_text);

  // A text file without point lines and a TIFF that does not open never start a load.
  app.messages.notice_text.reset();
  open_file(app, file("empty.txt", "# only a comment\n"), t.services.open);
  // No frame runs between the call and the checks, so the refusal comes out of open_file itself
  // and not from a load that failed.
  EXPECT_TRUE(app.messages.notice_text);
  EXPECT_FALSE(app.jobs.load);
  app.messages.notice_text.reset();
  open_file(app, file("broken.tif", "II*\0junk"), t.services.open);
  EXPECT_TRUE(app.messages.notice_text);
  EXPECT_FALSE(app.jobs.load);
}

TEST_F(OpenTest, BusySlotsRefuseOpening) {
  const std::string las = file("a.las");
  // An empty job in the slot is enough to count as running.
  app.jobs.export_files.emplace();
  open_file(app, las, t.services.open);
  start_point_load(app, las, t.services.open);
  EXPECT_FALSE(open_dialog<CrsChoiceDialog>(app));
  EXPECT_FALSE(app.jobs.load);
  EXPECT_TRUE(app.messages.status_text.empty());  // dropped without a word

  CrsChoiceDialog d;
  d.path = las;
  // The same full slot that open_file passes over in silence makes the confirm step return false
  // and give the reason in the status text.
  EXPECT_FALSE(confirm_crs_choice(app, d, t.services.open));
  EXPECT_EQ(app.messages.status_text, kJobsBusyText);
  app.jobs.export_files.reset();

  // The export slot was emptied first, so the messages checked next can only come from the work
  // file job.
  app.jobs.work_file.emplace();
  open_file(app, las, t.services.open);
  EXPECT_EQ(app.messages.status_text, kWorkFileBusyText);
  EXPECT_EQ(app.messages.pending_message, kWorkFileBusyText);
  EXPECT_FALSE(open_dialog<CrsChoiceDialog>(app));
}

// ZELPHAR_SHOT alone skips the question and starts the load inside open_file; with ZELPHAR_CRSDLG
// added, the dialog appears and no load runs until it is answered.
TEST_F(OpenTest, SelfTestsLoadAtOnceUnlessTheDialogIsAskedFor) {
  const std::string las = file("a.las");
  use_hooks(app, {"ZELPHAR_SHOT"});
  open_file(app, las, t.services.open);
  EXPECT_FALSE(open_dialog<CrsChoiceDialog>(app));
  EXPECT_TRUE(app.jobs.load);
  // Carries the started load to its end, so that it is not left unfinished when the test is over.
  frames_until_loaded(app, t);

  AppState b;
  use_hooks(b, {"ZELPHAR_SHOT", "ZELPHAR_CRSDLG"});
  open_file(b, las, t.services.open);
  EXPECT_TRUE(open_dialog<CrsChoiceDialog>(b));
  EXPECT_FALSE(b.jobs.load);
}

TEST_F(OpenTest, UnsavedWorkAsksFirstExceptForAnUnderlay) {
  write_tiff(home.file("photo.tif"), false);
  const std::string las = file("b.las");
  app.work.cloud = zelphar_test::line_cloud(3);
  EXPECT_FALSE(has_unsaved_work(app));
  app.work.flight_routes.emplace_back();  // routes and underlays do not count
  EXPECT_FALSE(has_unsaved_work(app));
  // Raising the class generation from its default is the edit that turns the answer to true.
  app.work.edits.class_generation = 1;
  EXPECT_TRUE(has_unsaved_work(app));

  open_file(app, home.file("photo.tif"), t.services.open);
  // The picture goes straight to the underlay route although there is unsaved work, since it does
  // not replace the cloud.
  EXPECT_EQ(t.routes.size(), 1u);
  EXPECT_FALSE(open_dialog<OpenOtherDialog>(app));
  open_file(app, las, t.services.open);
  ASSERT_TRUE(open_dialog<OpenOtherDialog>(app));
  EXPECT_EQ(open_dialog<OpenOtherDialog>(app)->path, las);
  // With the bypass set, the same path gets past the question and reaches the coordinate system
  // dialog like any other LAS file.
  app.session.confirm_bypass = true;  // 保存しないで開く
  open_file(app, las, t.services.open);
  EXPECT_TRUE(open_dialog<CrsChoiceDialog>(app));
}

TEST_F(OpenTest, CoordinateSystemChoiceIsRememberedAndHandedToTheLoad) {
  const std::string las = file("c.las");
  app.session.plane_zone = 4;
  open_file(app, las, t.services.open);
  ASSERT_TRUE(open_dialog<CrsChoiceDialog>(app));
  EXPECT_EQ(open_dialog<CrsChoiceDialog>(app)->zone, 4);  // the file names none: the last chosen zone
  EXPECT_EQ(open_dialog<CrsChoiceDialog>(app)->axis, AxisChoice::XEast);
  // The choice is taken from the object handed to the confirm call: the dialog in the state still
  // says zone 4, yet 9 is what gets stored.
  CrsChoiceDialog d = *open_dialog<CrsChoiceDialog>(app);
  d.zone = 9;
  d.axis = AxisChoice::SurveyOrder;
  ASSERT_TRUE(confirm_crs_choice(app, d, t.services.open));
  // Read back before any frame has run, so the confirm step itself writes the zone to the
  // settings; session and view are checked once the load is through.
  EXPECT_EQ(load_plane_zone(), 9);
  frames_until_loaded(app, t);
  EXPECT_EQ(app.session.plane_zone, 9);
  EXPECT_FALSE(app.view.x_is_east);  // survey order chosen
  // The axis choice serves a single load and is back at NotChosen afterwards, unlike the zone,
  // which stays.
  EXPECT_EQ(app.session.axis_choice, AxisChoice::NotChosen);

  CrsChoiceDialog shown;
  // The survey label gives the two values in stored order and the other label swaps them. Both
  // round to whole numbers: -35.6 becomes -36 and 12.4 becomes 12.
  shown.centre = std::array<double, 2>{-35.6, 12.4};
  EXPECT_EQ(crs_axis_label(shown, AxisChoice::SurveyOrder), "測量座標\u3000北X\u3000X=-36\u3000Y=12");
  EXPECT_EQ(crs_axis_label(shown, AxisChoice::XEast), "数学座標\u3000東X\u3000X=12\u3000Y=-36");
  shown.zone_in_file = 9;
  EXPECT_EQ(crs_caption(shown), "ファイルの中に、平面直角座標 第9系 と書かれていました。");
  EXPECT_EQ(zone_choice_text(0), "指定しない");
  EXPECT_EQ(zone_choice_text(9), "平面直角座標 第9系");
}

TEST_F(OpenTest, TextColumnsDialogRolesAndDelimiter) {
  const std::string txt = file("p.txt", "1 2 3\n4 5 6\n");
  open_file(app, txt, t.services.open);
  ASSERT_TRUE(open_dialog<TextColumnsDialog>(app));
  TextColumnsDialog d = *open_dialog<TextColumnsDialog>(app);
  ASSERT_EQ(d.roles.size(), 3u);
  EXPECT_TRUE(text_roles_valid(d.roles));
  d.roles[2] = TxtRole::North;
  EXPECT_FALSE(text_roles_valid(d.roles));  // two north columns

  // Changing the delimiter splits the sample line again and resizes the roles to match, so indexes
  // beyond the new count are no longer valid.
  change_text_delimiter(d, TxtDelimiter::Comma);
  EXPECT_EQ(d.roles.size(), 1u);  // "1 2 3" is one comma field
  change_text_delimiter(d, TxtDelimiter::Whitespace);
  ASSERT_EQ(d.roles.size(), 3u);
  // The regained second column comes back as Skip, so the roles have to be chosen again before
  // confirming.
  EXPECT_EQ(d.roles[1], TxtRole::Skip);
  d.roles = {TxtRole::North, TxtRole::East, TxtRole::Elevation};
  ASSERT_TRUE(confirm_text_columns(app, d, t.services.open));
  // Stored as one number per column, in column order: 1 for north, 2 for east, 3 for elevation.
  EXPECT_EQ(load_text_column_roles(), (std::vector<uint8_t>{1, 2, 3}));
  frames_until_loaded(app, t);
  EXPECT_EQ(t.log->taken(), std::vector<std::string>{"text"});
  EXPECT_TRUE(app.view.x_is_east);  // text files carry no axis order
  EXPECT_EQ(app.view.camera.survey_axes, 0);
}

TEST(PointLoadStep, KeepsLargeFilesWithinTheBudget) {
  const LoadLimits limits;
  struct Case {
    uint64_t points;
    uint32_t step;
  };
  // No points still give step 1, so a loop that advances by the step would move on. A step of 5
  // brings 1,000,000,000 points down to 200,000,000, a count that needs no thinning. The last row
  // ends at the largest 32-bit value instead of wrapping round.
  const Case cases[] = {{0, 1},           {200'000'000, 1},   {214'748'365, 2},
                        {250'000'000, 2}, {1'000'000'000, 5}, {UINT64_MAX, 4'294'967'295u}};
  for (const Case& c : cases) EXPECT_EQ(point_load_step(c.points, limits), c.step) << c.points;
}

}  // namespace
}  // namespace zelphar
