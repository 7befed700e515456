// What we write, opened by two other programs: ezdxf must audit it without errors and
// GDAL's ogrinfo must list the same layers and vertex counts. Both come with the
// project's packages (python3-ezdxf, gdal-bin); when one is missing the test fails.
#include <gtest/gtest.h>

#ifdef _WIN32
TEST(DxfCrossCheck, EzdxfAuditsCleanAndGdalSeesTheSameLines) {
  GTEST_SKIP() << "ezdxf and GDAL's ogrinfo are Debian's programs: the cross-check runs on the Linux build";
}
#else
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "dxf/dxf.h"

namespace dxf {
namespace {

struct ToolRun {
  int status = -1;
  std::string output;
};

ToolRun run_check(const std::string& file) {
  ToolRun r;
  const std::string command =
      std::string("'") + DXF_CHECK_PYTHON + "' '" + DXF_CHECK_SCRIPT + "' '" + file + "' 2>&1";
  FILE* pipe = ::popen(command.c_str(), "r");
  if (!pipe) return r;
  char buf[4096];
  size_t n = 0;
  while ((n = std::fread(buf, 1, sizeof buf, pipe)) > 0) r.output.append(buf, n);
  const int status = ::pclose(pipe);
  r.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return r;
}

std::vector<std::string> lines_of(const std::string& output, const std::string& kind) {
  std::vector<std::string> out;
  std::istringstream in(output);
  std::string line;
  while (std::getline(in, line))
    if (line.rfind(kind + "\t", 0) == 0) out.push_back(line.substr(kind.size() + 1));
  return out;
}

TEST(DxfCrossCheck, EzdxfAuditsCleanAndGdalSeesTheSameLines) {
  ASSERT_EQ(::access(DXF_CHECK_PYTHON, X_OK), 0)
      << DXF_CHECK_PYTHON << " がありません（python3 と python3-ezdxf を入れてください）";

  Writer w;
  ASSERT_FALSE(w.add_layer("0", 0x00FF00));
  ASSERT_FALSE(w.add_layer("境界", 0x12AB34));
  ASSERT_FALSE(w.add_layer("Road", 0xFF0000));
  ASSERT_FALSE(w.add_layer("空のレイヤ", 0x0000FF));  // no lines: still a layer with its colour
  std::vector<Point> long_line;
  for (int i = 0; i < 500; ++i) long_line.push_back({-12000.0 + i * 0.5, 30000.0 - i, 10.0 + i * 0.01});
  const struct {
    const char* layer;
    std::vector<Point> points;
  } lines[] = {
      {"境界", {{1, 2, 3}, {4, 5, 6}, {7, 8, 9}}},
      {"Road", {{1e5 + 0.125, -2e5, 12.5}, {1e5 + 1, -2e5 + 1, 13}}},
      {"0", {{0, 0, 1}, {1, 0, 1}, {1, 1, 1}, {0, 0, 1}}},  // ends where it starts; still open
      {"境界", long_line},
  };
  for (const auto& l : lines) ASSERT_FALSE(w.add_3d_polyline(l.layer, l.points));

  std::string dir_template = testing::TempDir() + "dxf_crosscheck_XXXXXX";
  ASSERT_NE(::mkdtemp(dir_template.data()), nullptr);
  const std::filesystem::path dir(dir_template);
  const std::string file = (dir / "written.dxf").string();
  std::ofstream(file, std::ios::binary) << w.to_ascii();

  const ToolRun r = run_check(file);
  std::filesystem::remove_all(dir);
  ASSERT_EQ(r.status, 0) << r.output;

  EXPECT_EQ(lines_of(r.output, "version"), std::vector<std::string>{"AC1032"});
  EXPECT_EQ(lines_of(r.output, "audit"), std::vector<std::string>{"0"}) << r.output;
  EXPECT_EQ(lines_of(r.output, "error"), std::vector<std::string>{});
  EXPECT_EQ(lines_of(r.output, "repair"), std::vector<std::string>{});

  const std::vector<std::string> layers = lines_of(r.output, "layer");
  for (const char* expected : {"0\t00FF00", "境界\t12AB34", "Road\tFF0000", "空のレイヤ\t0000FF"})
    EXPECT_NE(std::find(layers.begin(), layers.end(), expected), layers.end()) << expected << "\n"
                                                                               << r.output;

  std::vector<std::string> expected_lines;
  for (const auto& l : lines)
    expected_lines.push_back(std::string(l.layer) + "\t" + std::to_string(l.points.size()));
  EXPECT_EQ(lines_of(r.output, "ezdxf"), expected_lines) << r.output;
  EXPECT_EQ(lines_of(r.output, "ogr"), expected_lines) << r.output;
}

}  // namespace
}  // namespace dxf
#endif
