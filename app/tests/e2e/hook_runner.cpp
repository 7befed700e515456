// The self-test hooks end to end: the real program, started under SDL's offscreen driver
// for each hook with a time limit, on small clouds this runner writes, with its printed
// lines, exit codes and files checked. One line per hook: its name, ok or FAIL, seconds.
//
//   hook_runner <path of the program> [part of the hook names to run | --shard=K/N]
//
// --shard=K/N runs the hooks whose place in the list is K modulo N, so that the list can
// run in parallel parts.

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <random>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "os/folders.h"
#include "os/spawn.h"
#include "selftest/self_test_exit.h"
#include "shell/icon.h"
#include "zelphar/plane_zone.h"
#include "zelphar/progress.h"
#include "zelphar/save.h"
#include "zelphar/text_format.h"
#include "zelphar/tpk_read.h"

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

// Gives each chosen hook its own Home folder and a fresh 60 x 60 cloud, then calls a test function
// that starts the program, mostly through Home::run. Settings travel as environment variables;
// exit code, stdout and stderr come back in an Outcome. The test functions pick out printed lines
// and inspect files with the helpers below, and add what is wrong to a Check, which gathers text
// and does not stop the test. main counts an empty Check as ok. This path must be set before the
// first start.
std::string g_program;

struct Outcome {
  int exit_code = -1;  // -1: stopped at the time limit
  std::string out, err;
};

// A file that cannot be opened reads as empty, so comparing contents before and after a run also
// notices a file that has disappeared.
std::string read_all(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

// A folder of the hook's own: the program's home, its temporary area and its files.
class Home {
 public:
  explicit Home(const std::string& name) {
    path_ = fs::temp_directory_path() / ("zelphar_hooks_" + std::to_string(run_id()) + "_" + name);
    // Clears what an earlier run may have left under the same name, so that a test does not find
    // files it did not make.
    fs::remove_all(path_);
    fs::create_directories(path_);
    std::ofstream(path_ / ".zelphar_tmp") << path_.string();
  }
  ~Home() {
    // The error code keeps remove_all from throwing, which inside a destructor would end the whole
    // runner.
    std::error_code ec;
    fs::remove_all(path_, ec);
  }
  std::string file(const std::string& name) const { return (path_ / name).string(); }
  const fs::path& path() const { return path_; }

  // Blocks until the program ends or the limit is reached. The environment list is taken by value,
  // because the two settings needed by each run are added to it here.
  Outcome run(std::vector<std::string> env, const std::vector<std::string>& args,
              std::chrono::seconds limit = 60s) const {
    env.push_back("HOME=" + path_.string());
    env.push_back("SDL_VIDEODRIVER=offscreen");
    zos::RunOptions o;
    o.settings = env;
    // Both files are written again by the next run in the same Home; the Outcome holds their text,
    // so earlier results stay comparable.
    o.output_file = file("out.txt");
    o.error_file = file("err.txt");
    o.time_limit = limit;
    const zos::ProgramRun done = zos::run_program_to_files(g_program, args, o);
    Outcome r;
    // -2 stands for a program that never started, apart from the -1 of a run stopped at its limit.
    // Neither matches an expected exit code, so both show up as failures.
    r.exit_code = done.started ? done.exit_code : -2;
    r.out = read_all(o.output_file);
    r.err = read_all(o.error_file) + (done.started ? "" : done.error);
    return r;
  }

 private:
  // Two runners at once never share a folder.
  static unsigned run_id() {
    // Drawn once per process, so that all the Homes of one runner share the number and parallel
    // shards almost surely differ.
    static const unsigned id = std::random_device{}() % 1000000;
    return id;
  }
  fs::path path_;
};

// side x side points one metre apart on a gentle slope, with a few points far above it
// (noise for the filters) and the rest ground.
bool write_cloud(const std::string& path, int side, double origin_x, uint8_t cls = 1) {
  std::vector<zelphar::Vec3f> positions;
  std::vector<uint8_t> classes;
  for (int y = 0; y < side; ++y)
    for (int x = 0; x < side; ++x) {
      // A fixed pattern rather than chance, so the counts repeat from run to run. For x = 12 and y
      // = 1 the sum is 84 + 13 = 97, so that point lies at 0.6 + 25 = 25.6 above the origin's
      // height.
      const bool spike = (x * 7 + y * 13) % 97 == 0;
      positions.push_back({static_cast<float>(x), static_cast<float>(y),
                           0.05f * static_cast<float>(x) + (spike ? 25.0f : 0.0f)});
      classes.push_back(cls);
    }
  return zelphar::save_las_from_memory(path, {origin_x, -20000, 30}, positions, classes, nullptr, nullptr,
                                       zelphar::no_progress())
      .ok();
}

// The first line of `text` that starts with `prefix` (empty when none).
std::string line_with(const std::string& text, const std::string& prefix) {
  size_t at = 0;
  while (at < text.size()) {
    // A last line without a newline ends at the end of the text; std::min turns npos into that
    // position.
    const size_t end = std::min(text.find('\n', at), text.size());
    if (text.compare(at, prefix.size(), prefix) == 0) return text.substr(at, end - at);
    at = end + 1;
  }
  return {};
}

// Collects what went wrong in one hook.
struct Check {
  // Empty means that the hook passed. Since a failure does not throw, a test must itself guard
  // later steps that need an earlier result.
  std::string failures;
  void that(bool ok, const std::string& what) {
    if (!ok) failures += "  - " + what + "\n";
  }
  void exit_code(const Outcome& o, int expected) {
    that(o.exit_code == expected, "exit code " + std::to_string(o.exit_code) + ", expected " +
                                      std::to_string(expected) + "\n    stdout: " + o.out +
                                      "\n    stderr: " + o.err);
  }
  void has_line(const std::string& text, const std::string& prefix) {
    that(!line_with(text, prefix).empty(), "no line \"" + prefix + "…\" in:\n" + text);
  }
};

// Every run of digits counts, also those in labels: "分類9 12.5" gives 9, 12 and 5. Signs are
// dropped, so this suits only lines whose wording is known.
std::vector<unsigned long long> numbers_in(const std::string& line) {
  std::vector<unsigned long long> out;
  static const std::regex number("[0-9]+");
  for (auto it = std::sregex_iterator(line.begin(), line.end(), number); it != std::sregex_iterator(); ++it)
    out.push_back(std::stoull(it->str()));
  return out;
}

bool is_png(const std::string& path) {
  // Compares the eight signature bytes of the PNG format; rfind from position 0 tests only the
  // beginning of the file.
  return read_all(path).rfind("\x89PNG\r\n\x1a\n", 0) == 0;
}

zelphar::DecodedImage read_png(const std::string& path) {
  const std::string bytes = read_all(path);
  return zelphar::decode_png({reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()});
}

// Pixels of the route's magenta (its line, markers and colour swatch).
constexpr size_t kRouteLinePixels = 150;
size_t route_pixels(const std::string& path) {
  const zelphar::DecodedImage image = read_png(path);
  size_t n = 0;
  // Four bytes a pixel, red, green, blue and alpha; the bound i + 3 keeps a cut-off last pixel
  // from being read.
  for (size_t i = 0; i + 3 < image.rgba.size(); i += 4)
    n += image.rgba[i] > 200 && image.rgba[i + 1] < 120 && image.rgba[i + 2] > 150;
  return n;
}

using HookTest = std::function<void(Check&, const Home&, const std::string& cloud)>;

// Takes the same picture twice. The second run must end normally and say on stderr why it wrote
// nothing, and the bytes of the first picture must stay the same.
void shot(Check& c, const Home& h, const std::string& cloud) {
  const std::string png = h.file("shot.png");
  const Outcome first = h.run({"ZELPHAR_SHOT=" + png}, {cloud});
  c.exit_code(first, 0);
  c.that(is_png(png), "no PNG written");
  const std::string bytes = read_all(png);
  const Outcome again = h.run({"ZELPHAR_SHOT=" + png}, {cloud});
  c.exit_code(again, 0);
  c.that(again.err.find("画面保存をやめました（すでにファイルがあります）") != std::string::npos,
         "a second picture over the first was not refused: " + again.err);
  c.that(read_all(png) == bytes, "the first picture changed");
}

void shot_waits_within_bound(Check& c, const Home& h, const std::string& cloud) {
  const std::string png = h.file("shot.png");
  // The underlay never arrives, so the program has to give up by itself. The runner's limit is
  // raised to 90 seconds so that the program's own exit code is seen, not a stop from outside.
  const Outcome o = h.run({"ZELPHAR_SHOT=" + png, "ZELPHAR_OVERLAY=" + h.file("missing.png")}, {cloud}, 90s);
  c.exit_code(o, zelphar::kSelfTestFailedExit);
  c.that(o.err.find("画面保存をやめました") != std::string::npos, "no reason on stderr: " + o.err);
  c.that(!fs::exists(png), "a picture was taken without its underlay");
  // Parcels that cannot come, as no cloud is given: the parcel test gives up first.
  const Outcome no_cloud = h.run({"ZELPHAR_SHOT=" + png, "ZELPHAR_BORVANE=1"}, {}, 90s);
  c.exit_code(no_cloud, zelphar::kSelfTestFailedExit);
  c.that(no_cloud.err.find("筆界の確認をやめました") != std::string::npos,
         "no reason on stderr: " + no_cloud.err);
}

void save_test(Check& c, const Home& h, const std::string& cloud) {
  const std::string target = h.file("saved.laz");
  const Outcome first = h.run({"ZELPHAR_SAVETEST=" + target}, {cloud});
  c.exit_code(first, 0);
  c.has_line(first.out, "保存: ");
  c.that(fs::exists(target) && fs::file_size(target) > 0, "nothing saved");
  const std::string bytes = read_all(target);
  const Outcome again = h.run({"ZELPHAR_SAVETEST=" + target}, {cloud});
  c.exit_code(again, 0);
  // The line has to be the very first output and has to say that nothing is overwritten; the exit
  // code alone is 0 in both runs.
  c.that(again.out.rfind("保存: ", 0) == 0 && again.out.find("上書きはしません") != std::string::npos,
         "the second save did not say it keeps the file: " + again.out);
  c.that(read_all(target) == bytes, "the second save changed the file");
}

void filter_chain(Check& c, const Home& h, const std::string& cloud) {
  const Outcome o = h.run({"ZELPHAR_SHOT=" + h.file("s.png"), "ZELPHAR_FILTERTEST=0"}, {cloud}, 120s);
  c.exit_code(o, 0);
  const std::string line = line_with(o.out, "自動分類の結果: ");
  c.has_line(o.out, "自動分類の結果: ");
  const size_t from = line.find("が終わりました: "), to = line.find("。");
  size_t steps = 0;
  if (from != std::string::npos && to != std::string::npos && to > from) {
    const std::string texts = line.substr(from, to - from);
    // Counts the separators between the step texts and adds one: three " / " make four steps. When
    // either end mark is missing, steps stays 0 and the check fails.
    for (size_t at = texts.find(" / "); at != std::string::npos; at = texts.find(" / ", at + 1)) ++steps;
    ++steps;
  }
  c.that(steps == 4, "the chain summary has " + std::to_string(steps) + " step texts: " + line);
}

void filter_tool(Check& c, const Home& h, const std::string& cloud) {
  const Outcome o = h.run({"ZELPHAR_SHOT=" + h.file("s.png"), "ZELPHAR_FILTERTEST=3"}, {cloud}, 120s);
  c.exit_code(o, 0);
  c.has_line(o.out, "フィルタ: 無効点 ");
}

void selection(Check& c, const Home& h, const std::string& cloud) {
  const Outcome o = h.run({"ZELPHAR_SHOT=" + h.file("s.png"), "ZELPHAR_SELTEST=1"}, {cloud});
  c.exit_code(o, 0);
  const std::vector<unsigned long long> s1 = numbers_in(line_with(o.err, "手書き選択: "));
  const std::vector<unsigned long long> s2 = numbers_in(line_with(o.err, "外す: "));
  c.that(!s1.empty() && s1[0] > 0, "nothing selected: " + o.err);
  // The second line holds the count before and after taking points away. The count before must
  // equal the first selection, and the count after must be smaller.
  c.that(s2.size() >= 2 && !s1.empty() && s2[0] == s1[0] && s2[1] <= s2[0] && s2[1] < s1[0],
         "the deselection does not take points away: " + o.err);
  c.has_line(o.err, "移動後: 分類9 ");
}

void selection_export(Check& c, const Home& h, const std::string& cloud) {
  const std::string folder = h.file("export");
  fs::create_directories(folder);
  // No picture is asked for here; the run has to end by itself after the export.
  const Outcome o = h.run({"ZELPHAR_SELTEST=1", "ZELPHAR_EXPORTDIR=" + folder}, {cloud});
  c.exit_code(o, 0);
  c.has_line(o.err, "書き出し対象: [(");
  c.has_line(o.out, "書き出し結果: ");
  c.that(fs::exists(folder) && !fs::is_empty(folder), "no file exported");
}

void analysis(Check& c, const Home& h, const std::string& cloud) {
  const Outcome o =
      h.run({"ZELPHAR_SHOT=" + h.file("s.png"), "ZELPHAR_ANALYSIS=1", "ZELPHAR_CELL=2", "ZELPHAR_LAYERS=1"},
            {cloud});
  c.exit_code(o, 0);
  c.has_line(o.out, "点密度: ");
  c.that(line_with(o.out, "三角網: ").find("辺") != std::string::npos, "no TIN built: " + o.out);
  const std::string layers = line_with(o.out, "レイヤ: ");
  // The wording itself contains digits, as in 1つ目, so the counts are captured by their place
  // instead of with numbers_in.
  static const std::regex counts(
      "1つ目 ([0-9]+) / 2つ目 ([0-9]+) / 切替後 ([0-9]+) / 数 ([0-9]+) → 削除後 ([0-9]+)");
  std::smatch m;
  // The coarser second TIN has fewer triangles; switching back shows the first; one is left.
  c.that(std::regex_search(layers, m, counts) && std::stoull(m[2]) < std::stoull(m[1]) && m[3] == m[1] &&
             m[4] == "2" && m[5] == "1",
         "the two TINs went wrong: " + o.out);
}

void import_test(Check& c, const Home& h, const std::string& cloud) {
  const std::string more = h.file("more.las");
  // 20 x 20 points make 400, so the 3600 of the test cloud become 4000 after the import. They are
  // class 6 and lie inside the first cloud's area.
  write_cloud(more, 20, 3010, 6);
  const std::string saved = h.file("merged.las");
  const Outcome o = h.run({"ZELPHAR_IMPORTTEST=" + more, "ZELPHAR_IMPSAVE=" + saved}, {cloud});
  c.exit_code(o, 0);
  c.that(line_with(o.out, "取り込み前: 点数 ").rfind("取り込み前: 点数 3600 ", 0) == 0, "before: " + o.out);
  c.has_line(o.out, "取り込み候補: ");
  c.that(line_with(o.out, "取り込み後: 点数 ").rfind("取り込み後: 点数 4000 ", 0) == 0, "after: " + o.out);
  c.has_line(o.out, "保存: ");
  c.that(fs::exists(saved), "the merged cloud was not saved");
}

// The range's class change from class 1 to class 3 after the install (the clip test's
// polygon covers part of the cloud), and with "2" its undo.
void edit_test(Check& c, const Home& h, const std::string& cloud) {
  const Outcome o =
      h.run({"ZELPHAR_SHOT=" + h.file("s.png"), "ZELPHAR_CLIPTEST=poly", "ZELPHAR_EDITTEST=2"}, {cloud});
  c.exit_code(o, 0);
  static const std::regex changed(
      "^編集: ([0-9]+) 点の分類を変えました / 変更後の点数 \\[\\(1, ([0-9]+)\\), \\(3, ([0-9]+)\\)\\]");
  const std::string first = line_with(o.out, "編集: ");
  std::smatch m;
  // No point may be lost: if 900 change, class 3 holds 900 and class 1 holds 2700, together the
  // 3600 written.
  c.that(std::regex_search(first, m, changed) && std::stoull(m[1]) > 0 && m[3] == m[1] &&
             std::stoull(m[2]) + std::stoull(m[1]) == 3600,
         "the change did not move the range's class-1 points to class 3: " + o.out);
  c.has_line(o.out.substr(o.out.find('\n') + 1), "編集: ");
  c.that(o.out.find(" / 戻した後の点数 [(1, 3600)]\n") != std::string::npos,
         "the undo did not restore: " + o.out);
  const Outcome once =
      h.run({"ZELPHAR_SHOT=" + h.file("t.png"), "ZELPHAR_CLIPTEST=poly", "ZELPHAR_EDITTEST=1"}, {cloud});
  c.exit_code(once, 0);
  c.that(once.out.find("戻した後の点数") == std::string::npos, "undone without \"2\": " + once.out);
}

// The invalid-point commands after the ground tool marked the spikes.
void invalid_points_test(Check& c, const Home& h, const std::string& cloud) {
  const Outcome o = h.run({"ZELPHAR_SHOT=" + h.file("s.png"), "ZELPHAR_FILTERTEST=3", "ZELPHAR_CLIPTEST=poly",
                           "ZELPHAR_INVTEST=1"},
                          {cloud}, 120s);
  c.exit_code(o, 0);
  const std::vector<unsigned long long> marks = numbers_in(line_with(o.out, "無効点 "));
  // Three counts are expected: all marks, those left after the range command, and those after its
  // undo. The last must equal the first, and a further number in the line would fail the size
  // check.
  c.that(marks.size() == 3 && marks[0] > 0 && marks[1] < marks[0] && marks[2] == marks[0],
         "the range did not take marks away, or the undo did not bring them back: " + o.out);
  const std::string code = line_with(o.out, "新しい分類: ");
  c.that(code.rfind("新しい分類: Some(11) 設定ファイル Some(", 0) == 0 &&
             code.find(".分類設定.txt") != std::string::npos,
         "no free code 11 or settings path: " + o.out);
  // The expected text is built from the marks counted above, so the class change has to move
  // exactly those points. Without a count it stays empty and the comparisons below fail.
  const std::string moved = marks.empty() ? "" : "Some((11, " + std::to_string(marks[0]) + "))";
  c.that(line_with(o.out, "移した後: ") == "移した後: " + moved, "the marks did not move to 11: " + o.out);
  c.that(line_with(o.out, "削除後: ") == "削除後: None / 一覧 []", "the class was not deleted: " + o.out);
  c.that(line_with(o.out, "削除を元に戻した: ") == "削除を元に戻した: " + moved,
         "the deletion was not undone: " + o.out);
}

// The TIN tools' synthetic clicks: a flip keeps the count, a face deletion takes one, a
// vertex deletion some, a face deleted and made again none; the undo takes back the last.
void tin_tool_test(Check& c, const Home& h, const std::string& cloud) {
  const Outcome o =
      h.run({"ZELPHAR_SHOT=" + h.file("s.png"), "ZELPHAR_ANALYSIS=1", "ZELPHAR_CELL=4", "ZELPHAR_TINTOOL=1"},
            {cloud});
  c.exit_code(o, 0);
  static const std::regex counts(" / 三角形 ([0-9]+) → ([0-9]+)$");
  const auto step = [&](const std::string& name) -> std::pair<long long, long long> {
    const std::string line = line_with(o.out, name + ": ");
    std::smatch m;
    // Two different negative numbers, so that a missing line fails the equal-count checks as well
    // as those that compare one step with the step before.
    if (!std::regex_search(line, m, counts)) return {-1, -2};
    return {std::stoll(m[1]), std::stoll(m[2])};
  };
  const auto flip = step("辺の入れ替え"), face = step("面の削除"), vertex = step("点の削除"),
             made = step("面の作成");
  // Each step must begin with the count at which the one before ended. Starting from 100
  // triangles, a possible run is 100 to 100, 100 to 99, 99 to 95 and 95 to 95.
  c.that(flip.first > 0 && flip.second == flip.first, "the flip changed the count: " + o.out);
  c.that(face.first == flip.second && face.second + 1 == face.first, "no face deleted: " + o.out);
  c.that(vertex.first == face.second && vertex.second < vertex.first, "no vertex deleted: " + o.out);
  c.that(made.first == vertex.second && made.second == made.first, "the face was not made again: " + o.out);
  static const std::regex undo("^元に戻す: .* / 三角形 ([0-9]+) / 履歴 ([0-9]+)$");
  const std::string last = line_with(o.out, "元に戻す: ");
  std::smatch m;
  // Taking back the made face leaves one triangle fewer, 94 in that example. The history of 4 fits
  // five edits, since making the face again needs a deletion and a creation, less the one undone.
  c.that(std::regex_search(last, m, undo) && std::stoll(m[1]) + 1 == made.second && m[2] == "4",
         "the undo did not take back the face made: " + o.out);
}

// A small drawing over the test cloud: two layers of 3-D lines in the cloud's own
// coordinates (X east), as a CAD program writes them.
void write_drawing(const std::string& path) {
  std::string t = "0\nSECTION\n2\nTABLES\n0\nTABLE\n2\nLAYER\n";
  for (const char* name : {"ROAD", "DITCH"}) t += std::string("0\nLAYER\n2\n") + name + "\n70\n0\n62\n3\n";
  t += "0\nENDTAB\n0\nENDSEC\n0\nSECTION\n2\nENTITIES\n";
  // A DXF file is pairs of lines, a group code and its value; 10, 20 and 30 are the start's X, Y
  // and Z, 11, 21 and 31 the end's. The heights follow the cloud's slope: at X 3010 it is 30 +
  // 0.05 x 10 = 30.5.
  t += "0\nLINE\n8\nROAD\n10\n3010\n20\n-19990\n30\n30.5\n11\n3050\n21\n-19950\n31\n32.5\n";
  // Flag 70 with 8 makes this a 3-D polyline, and the vertices carry the matching 32; the zeros at
  // 10, 20 and 30 are only a dummy point.
  t += "0\nPOLYLINE\n8\nDITCH\n66\n1\n10\n0\n20\n0\n30\n0\n70\n8\n";
  for (const char* v : {"10\n3005\n20\n-19960\n30\n30.3\n", "10\n3030\n20\n-19965\n30\n31.5\n",
                        "10\n3055\n20\n-19955\n30\n32.8\n"})
    t += std::string("0\nVERTEX\n8\nDITCH\n") + v + "70\n32\n";
  t += "0\nSEQEND\n0\nENDSEC\n0\nEOF\n";
  std::ofstream(path, std::ios::binary) << t;
}

unsigned long long tin_triangles(const std::string& out) {
  static const std::regex triangles("^三角網: .*TinStats \\{ triangles: ([0-9]+),");
  const std::string line = line_with(out, "三角網: ");
  std::smatch m;
  // 0 means that no such line was printed, so a caller comparing two counts also has to require
  // the smaller one to be above 0.
  return std::regex_search(line, m, triangles) ? std::stoull(m[1]) : 0;
}

// A drawn breakline and a drawing's layers go into the TIN, and the work file keeps them.
void drawing_test(Check& c, const Home& h, const std::string& cloud) {
  const std::string dxf = h.file("site.dxf");
  write_drawing(dxf);
  // The same cloud and cell size without any lines gives the triangle count to compare with.
  const Outcome plain =
      h.run({"ZELPHAR_SHOT=" + h.file("a.png"), "ZELPHAR_ANALYSIS=1", "ZELPHAR_CELL=2"}, {cloud});
  c.exit_code(plain, 0);
  const std::string tqk = h.file("lines.tqk");
  const Outcome o = h.run({"ZELPHAR_SHOT=" + h.file("b.png"), "ZELPHAR_ANALYSIS=1", "ZELPHAR_CELL=2",
                           "ZELPHAR_BREAKTEST=1", "ZELPHAR_CAD=" + dxf, "ZELPHAR_TPKTEST=" + tqk},
                          {cloud});
  c.exit_code(o, 0);
  c.that(line_with(o.out, "レイヤ ") == "レイヤ 3（XY入れ替え false）",
         "not the drawn line's layer and the drawing's two: " + o.out);
  // Breaklines add points and edges, so the count must rise; the second condition keeps a missing
  // line in the plain run from passing as 0.
  c.that(tin_triangles(o.out) > tin_triangles(plain.out) && tin_triangles(plain.out) > 0,
         "the breaklines did not go into the TIN:\n" + plain.out + o.out);
  // A separate start with the work file alone: the one TIN and three layers reported can then come
  // only from that file.
  const Outcome opened = h.run({"ZELPHAR_SHOT=" + h.file("c.png"), "ZELPHAR_TPKOPEN=" + tqk}, {cloud});
  c.exit_code(opened, 0);
  c.that(line_with(opened.out, "TPK開く(別の起動): ").find(" / 三角網1 レイヤ3 ") != std::string::npos,
         "the work file lost the TIN or the layers: " + opened.out);
  // A drawing that cannot be read leaves the cloud's analysis going.
  const Outcome missing =
      h.run({"ZELPHAR_SHOT=" + h.file("d.png"), "ZELPHAR_ANALYSIS=1", "ZELPHAR_CAD=" + h.file("none.dxf")},
            {cloud});
  c.exit_code(missing, 0);
  c.that(line_with(missing.out, "レイヤ ") == "レイヤ 0（XY入れ替え false）",
         "layers from nothing: " + missing.out);
  c.has_line(missing.out, "三角網: ");
  c.that(missing.err.find("ファイルがありません") != std::string::npos,
         "no reason on stderr for the drawing that could not be read: " + missing.err);
}

// Three waypoints over the test cloud (zone 9, X east).
void kml_test(Check& c, const Home& h, const std::string& cloud) {
  const std::string kml = h.file("route.kml");
  {
    // The inner block closes the stream, so the route is completely on disk before the program
    // reads it.
    std::ofstream out(kml);
    out << "<kml><Document>";
    for (int i = 0; i < 3; ++i) {
      // The northing comes first and the easting second. For i = 0 that is north -19980 and east
      // 3020, the lower ends of the range expected below.
      const std::optional<zelphar::LonLat> ll = zelphar::plane_to_latlon(9, -20000 + 20 + i, 3000 + 20 + i);
      if (!ll) return c.that(false, "no latitude and longitude for the route");
      // Longitude goes before latitude in KML. Nine decimals are far finer than the tenth of a
      // metre in the printed range, so rounding does not disturb the comparison.
      out << "<Placemark><Point><coordinates>" << zelphar::fixed(ll->lon, 9) << ","
          << zelphar::fixed(ll->lat, 9) << ",50</coordinates></Point></Placemark>";
    }
    out << "</Document></kml>";
  }
  const Outcome o = h.run({"ZELPHAR_SHOT=" + h.file("s.png"), "ZELPHAR_KMLTEST=" + kml}, {cloud});
  c.exit_code(o, 0);
  c.has_line(o.out, "点群の範囲（LAS座標 X,Y,Z）: (3000, -20000, ");
  c.has_line(o.out, "KML: 飛行ルートを読み込みました");
  c.has_line(o.out, "KMLの範囲 東3020.0〜3022.0 北-19980.0〜-19978.0 / 点群の範囲 東3000.0〜3059.0");
  c.has_line(o.out, "点群の上のウェイポイント 3 点 / ");

  // Framed on the route, its line fills much of the picture; framed on the cloud, only
  // its colour swatch and a few pixels of it show.
  const Outcome fit =
      h.run({"ZELPHAR_SHOT=" + h.file("u.png"), "ZELPHAR_KMLTEST=" + kml, "ZELPHAR_KMLFIT=1"}, {cloud});
  c.exit_code(fit, 0);
  c.has_line(fit.out, "KMLの範囲 東3020.0〜3022.0 ");
  const size_t on_cloud = route_pixels(h.file("s.png")), on_route = route_pixels(h.file("u.png"));
  // Measured as a difference between the two pictures, because the colour swatch adds the same
  // magenta to both.
  c.that(on_route > on_cloud + kRouteLinePixels,
         "the view was not framed on the route: " + std::to_string(on_cloud) + " route pixels, then " +
             std::to_string(on_route));
}

// The injection runs while the frame-rate test keeps the frames coming for five seconds.
Outcome inject(const Home& h, const std::string& cloud, const std::string& scenario) {
  return h.run({"ZELPHAR_SHOT=" + h.file("s.png"), "ZELPHAR_TINBENCH=1", "ZELPHAR_FPS=1",
                "ZELPHAR_ANALYSIS=1", "ZELPHAR_CELL=2", "ZELPHAR_INJECT=" + scenario},
               {cloud});
}

void inject_zoom(Check& c, const Home& h, const std::string& cloud) {
  const Outcome o = inject(h, cloud, "zoom");
  c.exit_code(o, 0);
  const std::string line = line_with(o.out, "ホイール拡大: 距離 ");
  static const std::regex distances("距離 ([0-9.]+) → ([0-9.]+)");
  std::smatch m;
  c.that(std::regex_search(line, m, distances) && std::stod(m[2]) < std::stod(m[1]),
         "the wheel did not zoom in: " + o.out);
  c.has_line(o.out, "fps: ");
}

void inject_click(Check& c, const Home& h, const std::string& cloud) {
  const Outcome o = inject(h, cloud, "face");
  c.exit_code(o, 0);
  const std::vector<unsigned long long> n = numbers_in(line_with(o.out, "本物のクリック: 三角形 "));
  // Written as after + 1 == before so that the unsigned numbers cannot wrap: 120 before needs 119
  // after.
  c.that(n.size() >= 2 && n[1] + 1 == n[0], "the click did not delete one face: " + o.out);
}

void work_file(Check& c, const Home& h, const std::string& cloud) {
  const std::string tqk = h.file("work.tqk");
  const std::string png = h.file("s.png");
  const Outcome saved =
      h.run({"ZELPHAR_SHOT=" + png, "ZELPHAR_TPKTEST=" + tqk, "ZELPHAR_TPKEDIT=1"}, {cloud});
  c.exit_code(saved, 0);
  c.that(line_with(saved.out, "TPK保存の直前: ").find("分類9=") != std::string::npos,
         "no line before: " + saved.out);
  c.that(line_with(saved.out, "TPK保存: ").find("作業を保存しました") != std::string::npos,
         "not saved: " + saved.out);
  const std::string bytes = read_all(tqk);
  const Outcome refused = h.run({"ZELPHAR_SHOT=" + png, "ZELPHAR_TPKTEST=" + tqk}, {cloud});
  c.has_line(refused.out, "TPK保存: ");
  // The bytes decide here, so a refusal message with a changed file would still fail.
  c.that(read_all(tqk) == bytes, "a save without overwrite changed the work file");
  const Outcome over = h.run(
      {"ZELPHAR_SHOT=" + png, "ZELPHAR_TPKTEST=" + tqk, "ZELPHAR_TPKOVER=1", "ZELPHAR_TPKEDIT=1"}, {cloud});
  c.that(line_with(over.out, "TPK保存: ").find("作業を保存しました") != std::string::npos,
         "not saved over: " + over.out);

  // Onto another cloud the source comes out of the work file first; the line follows the restore.
  const std::string other = h.file("other.las");
  // Another size and place than the saved cloud, so the work file cannot simply be laid over what
  // is already open.
  write_cloud(other, 20, 5000);
  const Outcome opened = h.run({"ZELPHAR_SHOT=" + png, "ZELPHAR_TPKOPEN=" + tqk}, {other});
  c.exit_code(opened, 0);
  c.that(line_with(opened.out, "TPK開く(別の起動): ").find("作業を開きました") != std::string::npos,
         "printed before the restore: " + opened.out);
}

// Killed at random moments of saving over its work file, the program leaves the complete
// old file or a complete new one, and the next start clears the temporaries it left.
void work_file_killed(Check& c, const Home& h, const std::string&) {
  const std::string cloud = h.file("big.las");
  // 700 x 700 points, 490,000 in all, make the save last long enough for a kill to land inside it.
  write_cloud(cloud, 700, 4000);
  const std::string tqk = h.file("work.tqk");
  const std::string png = h.file("s.png");
  const auto start = std::chrono::steady_clock::now();
  const Outcome first = h.run({"ZELPHAR_SHOT=" + png, "ZELPHAR_TPKTEST=" + tqk}, {cloud});
  // The time of one whole run, start and loading included, which sets the scale for the kill times
  // below.
  const auto full = std::chrono::steady_clock::now() - start;
  c.exit_code(first, 0);
  const std::string old = read_all(tqk);

  // A fixed seed draws the same fractions each time; the moment hit still varies with the speed of
  // the machine.
  std::mt19937 random(20261227);
  // start_child is given no settings of its own, so they go through the runner's environment,
  // which the child inherits.
  zos::set_environment_variable("HOME", h.path().string());
  zos::set_environment_variable("SDL_VIDEODRIVER", std::string("offscreen"));
  zos::set_environment_variable("ZELPHAR_SHOT", png);
  zos::set_environment_variable("ZELPHAR_TPKTEST", tqk);
  zos::set_environment_variable("ZELPHAR_TPKOVER", std::string("1"));
  zos::set_environment_variable("ZELPHAR_TPKEDIT", std::string("1"));
  int changed = 0;
  for (int round = 0; round < 20; ++round) {
    std::string error;
    std::optional<zos::ChildProgram> child = zos::start_child(g_program, {cloud}, error);
    c.that(child.has_value(), "not started: " + error);
    // Leaves the loop, not the function, so that the settings are still removed below.
    if (!child) break;
    // Between 0.3 and 1.1 of the full time: with a run of 4 seconds the kill comes after 1.2 to
    // 4.4 seconds, so some kills come early, some during the save and some after the end.
    const auto delay = std::chrono::duration_cast<std::chrono::microseconds>(full) *
                       std::uniform_real_distribution<double>(0.3, 1.1)(random);
    std::this_thread::sleep_for(delay);
    child->kill();
    // The child must be gone before its file is read, or the check could race with a last write.
    child->wait();
    const std::string now = read_all(tqk);
    // old stays the file of the first run through all rounds. After a replacement the bytes differ
    // from it, and the file then has to read as a complete work file.
    const bool whole = now == old || zelphar::read_work_file(tqk).ok();
    c.that(whole,
           "round " + std::to_string(round) + ": the work file is neither the old nor a complete new one");
    changed += now != old;
  }
  // Removed again, or the next start would inherit the save settings as well and write over the
  // work file it should only open.
  for (const char* name : {"ZELPHAR_SHOT", "ZELPHAR_TPKTEST", "ZELPHAR_TPKOVER", "ZELPHAR_TPKEDIT"})
    zos::set_environment_variable(name, std::nullopt);
  std::printf("    work file replaced in %d of 20 killed runs\n", changed);

  const Outcome next = h.run({"ZELPHAR_SHOT=" + h.file("t.png"), "ZELPHAR_TPKOPEN=" + tqk}, {cloud});
  c.exit_code(next, 0);
  for (const auto& e : fs::directory_iterator(h.path()))
    c.that(e.path().filename().string().rfind(".tmp_", 0) != 0,
           "a temporary is left beside the work file: " + e.path().filename().string());
}

struct Hook {
  const char* name;
  HookTest test;
};

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: hook_runner <program>\n");
    return 2;
  }
  g_program = argv[1];
  // The order matters: a shard picks by place and the Home is named after it, so inserting an
  // entry moves the later ones to other shards.
  const std::vector<Hook> hooks = {
      {"ZELPHAR_SHOT", shot},
      {"ZELPHAR_SHOT waiting in vain", shot_waits_within_bound},
      {"ZELPHAR_SAVETEST", save_test},
      {"ZELPHAR_FILTERTEST=0", filter_chain},
      {"ZELPHAR_FILTERTEST=3", filter_tool},
      {"ZELPHAR_SELTEST", selection},
      {"ZELPHAR_SELTEST+EXPORTDIR", selection_export},
      {"ZELPHAR_ANALYSIS+LAYERS", analysis},
      {"ZELPHAR_IMPORTTEST+IMPSAVE", import_test},
      {"ZELPHAR_KMLTEST+KMLFIT", kml_test},
      {"ZELPHAR_EDITTEST", edit_test},
      {"ZELPHAR_INVTEST", invalid_points_test},
      {"ZELPHAR_TINTOOL", tin_tool_test},
      {"ZELPHAR_BREAKTEST+CAD (drawing)", drawing_test},
      {"ZELPHAR_INJECT=zoom", inject_zoom},
      {"ZELPHAR_INJECT (TIN click)", inject_click},
      {"ZELPHAR_TPKTEST/TPKOPEN", work_file},
      {"ZELPHAR_TPKTEST killed", work_file_killed},
  };
  std::string filter = argc > 2 ? argv[2] : "";
  size_t shard = 0, shards = 1;
  if (filter.rfind("--shard=", 0) == 0) {
    // Skips the eight characters of "--shard=". Zero shards must be refused before the remainder
    // is taken below, which would otherwise divide by zero.
    if (std::sscanf(filter.c_str() + 8, "%zu/%zu", &shard, &shards) != 2 || shards == 0 || shard >= shards) {
      std::fprintf(stderr, "hook_runner: --shard=K/N wants 0 <= K < N\n");
      return 2;
    }
    filter.clear();
  }
  int failed = 0;
  for (size_t i = 0; i < hooks.size(); ++i) {
    const Hook& hook = hooks[i];
    // With --shard=1/3 the places 1, 4, 7, 10, 13 and 16 run. Without the option shards is 1, the
    // remainder is always 0 and no hook is skipped here.
    if (i % shards != shard) continue;
    if (!filter.empty() && std::string(hook.name).find(filter) == std::string::npos) continue;
    // Lives for one turn of the loop, so the hook's folder is deleted before the next hook begins,
    // also after a failure.
    const Home home("hook" + std::to_string(i));
    const std::string cloud = home.file("site.las");
    Check check;
    const auto start = std::chrono::steady_clock::now();
    if (!write_cloud(cloud, 60, 3000)) check.that(false, "the test cloud could not be written");
    if (check.failures.empty()) hook.test(check, home, cloud);
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    const bool ok = check.failures.empty();
    std::printf("%-38s %s %6.2f s\n", hook.name, ok ? "ok  " : "FAIL", seconds);
    if (!ok) std::printf("%s", check.failures.c_str());
    // Pushes each result out at once, so that progress shows during slow hooks even when stdout is
    // a pipe.
    std::fflush(stdout);
    failed += !ok;
  }
  return failed == 0 ? 0 : 1;
}
