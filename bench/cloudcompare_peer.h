#pragma once
// CloudCompare's command line as a peer, timed from outside as a black box: the scene goes
// to a binary PLY file, and a run that subsamples is set against a run that only loads.

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <span>
#include <string>

#include "zelphar/point_cloud.h"
#include "zelphar/utf8.h"

namespace bench {

inline bool write_binary_ply(const std::string& path, std::span<const zelphar::Vec3f> positions) {
  std::ofstream out(zelphar::utf8_path(path), std::ios::binary);
  out << "ply\nformat binary_little_endian 1.0\nelement vertex " << positions.size()
      << "\nproperty float x\nproperty float y\nproperty float z\nend_header\n";
  out.write(reinterpret_cast<const char*>(positions.data()),
            static_cast<std::streamsize>(positions.size() * sizeof(zelphar::Vec3f)));
  return static_cast<bool>(out.flush());
}

inline bool cloudcompare_installed() {
  return std::system("command -v CloudCompare > /dev/null 2>&1") == 0;
}

struct PeerRun {
  double seconds = -1;  // negative when the run failed
  long kept = -1;       // the points its subsampling kept, when it printed them
};

// One run of CloudCompare without a display on `ply` with the further options `args` (made
// by the bench, not by outside input); its log goes to `log`. Nothing is saved.
inline PeerRun cloudcompare_run(const std::string& ply, const std::string& args, const std::string& log) {
  const std::string cmd = "QT_QPA_PLATFORM=offscreen CloudCompare -SILENT -NO_TIMESTAMP -AUTO_SAVE OFF -O '" +
                          ply + "' " + args + " > '" + log + "' 2>&1";
  const auto t0 = std::chrono::steady_clock::now();
  const int rc = std::system(cmd.c_str());
  PeerRun run;
  if (rc != 0) return run;
  run.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
  std::ifstream in(zelphar::utf8_path(log));
  for (std::string line; std::getline(in, line);) {
    const size_t at = line.find("Result: ");
    if (at != std::string::npos) run.kept = std::strtol(line.c_str() + at + 8, nullptr, 10);
  }
  return run;
}

}  // namespace bench
