#pragma once
// The reference LAZ reader (laz-perf through node, from build/lazref) as a peer for the
// codec figures, and the timing helpers those figures share.

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "median.h"
#include "os/folders.h"
#include "os/path_text.h"

namespace bench {

inline double seconds_since(std::chrono::steady_clock::time_point t0) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

inline std::string exe_dir() {
  return zos::executable_folder().value_or(".");
}

// The folder of the reference reader, or empty when it is not installed.
inline std::string lazref_dir() {
  std::vector<std::string> tries;
  if (const std::optional<std::string> env = zos::environment_variable("ZELPHAR_LAZREF"))
    tries.push_back(*env);
  tries.push_back(exe_dir() + "/../lazref");
  tries.push_back("build/lazref");
  for (const std::string& d : tries)
    if (std::filesystem::exists(zos::fs_path(d + "/node_modules/laz-perf")))
      return zos::path_text(std::filesystem::canonical(zos::fs_path(d)));
  return {};
}

inline const char* lazref_missing_text() {
  return "not measured (install it: cp -r ../shared/tools/lazref build/lazref && (cd build/lazref && npm "
         "ci))";
}

// Runs a node script on `file`; the seconds it prints (measured inside node, startup
// excluded), or a negative value.
inline double node_seconds(const std::string& dir, const std::string& name, const std::string& script,
                           const std::string& module, const std::string& file) {
  const std::string path = dir + "/" + name + ".js";
  std::ofstream(zos::fs_path(path)) << script;
  const std::string out = dir + "/" + name + ".txt";
  const std::string cmd =
      "node '" + path + "' '" + module + "' '" + file + "' > '" + out + "' 2> '" + dir + "/" + name + ".log'";
  if (std::system(cmd.c_str()) != 0) return -1;
  std::ifstream in(zos::fs_path(out));
  double s = -1;
  in >> s;
  return s;
}

// laz-perf's decode of every point of a LAZ file already in memory.
inline double reference_decode_seconds(const std::string& lazref, const std::string& dir,
                                       const std::string& laz) {
  return node_seconds(dir, "decode",
                      "const fs = require('fs');\n"
                      "const lp = require(process.argv[2]);\n"
                      "(async () => {\n"
                      "  const L = await lp.createLazPerf();\n"
                      "  const buf = fs.readFileSync(process.argv[3]);\n"
                      "  const t0 = process.hrtime.bigint();\n"
                      "  const fp = L._malloc(buf.length);\n"
                      "  L.HEAPU8.set(buf, fp);\n"
                      "  const z = new L.LASZip();\n"
                      "  z.open(fp, buf.length);\n"
                      "  const n = z.getCount(), pp = L._malloc(z.getPointLength());\n"
                      "  for (let i = 0; i < n; i++) z.getPoint(pp);\n"
                      "  console.log(Number(process.hrtime.bigint() - t0) / 1e9);\n"
                      "})();\n",
                      lazref + "/node_modules/laz-perf", laz);
}

// The reference reader's way with an uncompressed file: the whole file read, then every
// record copied out into one point buffer, as laz-perf hands out decoded points.
inline double reference_las_read_seconds(const std::string& lazref, const std::string& dir,
                                         const std::string& las) {
  return node_seconds(dir, "lasread",
                      "const fs = require('fs');\n"
                      "const t0 = process.hrtime.bigint();\n"
                      "const buf = fs.readFileSync(process.argv[3]);\n"
                      "const offset = buf.readUInt32LE(96), rl = buf.readUInt16LE(105);\n"
                      "const n = buf[25] >= 4 ? Number(buf.readBigUInt64LE(247)) : buf.readUInt32LE(107);\n"
                      "const point = Buffer.alloc(rl);\n"
                      "let sum = 0;\n"
                      "for (let i = 0, p = offset; i < n; i++, p += rl) { buf.copy(point, 0, p, p + rl); "
                      "sum += point[0]; }\n"
                      "console.log(Number(process.hrtime.bigint() - t0) / 1e9, sum);\n",
                      lazref, las);
}

}  // namespace bench
