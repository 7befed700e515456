// Stands in for a program the layer starts (xdg-open, explorer.exe, tasklist.exe): writes
// its working folder and then each argument on its own line (UTF-8) to the file named by
// ZOS_RECORD_FILE, prints ZOS_FAKE_OUTPUT (ZOS_FAKE_REPEAT times) and exits with
// ZOS_FAKE_EXIT, after writing ZOS_FAKE_ERROR to its standard error and sleeping
// ZOS_FAKE_SLEEP_MS.

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "os/folders.h"

#ifdef _WIN32
#include <windows.h>
// After windows.h:
#include <fcntl.h>
#include <io.h>
#include <shellapi.h>

#include "os/wide.h"
#endif

namespace {

std::string variable(const char* name) {
  return zos::environment_variable(name).value_or("");
}

std::filesystem::path fs_path(const std::string& utf8) {
  return std::filesystem::path(std::u8string(utf8.begin(), utf8.end()));
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string> args;
#ifdef _WIN32
  // The arguments exactly as the system splits the command line, as UTF-8.
  int n = 0;
  wchar_t** wide = CommandLineToArgvW(GetCommandLineW(), &n);
  for (int i = 1; i < n; ++i) args.push_back(zos::narrow(wide[i]));
  LocalFree(wide);
  _setmode(_fileno(stdout), _O_BINARY);  // the bytes as given, no CR added
  _setmode(_fileno(stderr), _O_BINARY);
  (void)argc;
  (void)argv;
#else
  for (int i = 1; i < argc; ++i) args.push_back(argv[i]);
#endif
  const std::string file = variable("ZOS_RECORD_FILE");
  if (!file.empty()) {
    std::ofstream out(fs_path(file), std::ios::binary);
    const std::u8string cwd = std::filesystem::current_path().u8string();
    out << std::string(cwd.begin(), cwd.end()) << '\n';
    for (const std::string& a : args) out << a << '\n';
  }
  const std::string output = variable("ZOS_FAKE_OUTPUT");
  const int repeat = std::atoi(variable("ZOS_FAKE_REPEAT").c_str());
  for (int i = 0; i < std::max(repeat, 1); ++i) std::fwrite(output.data(), 1, output.size(), stdout);
  std::fflush(stdout);
  const std::string error = variable("ZOS_FAKE_ERROR");
  std::fwrite(error.data(), 1, error.size(), stderr);
  std::fflush(stderr);
  std::this_thread::sleep_for(std::chrono::milliseconds(std::atoi(variable("ZOS_FAKE_SLEEP_MS").c_str())));
  return std::atoi(variable("ZOS_FAKE_EXIT").c_str());
}
