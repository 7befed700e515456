// Program entry: the self-test plan, the single-instance check, the window and the
// application frame.

#include <SDL.h>  // on Windows SDL's main, which gives main() the command line as UTF-8

#include <cstdio>

#include "dialogs/message_box.h"
#include "selftest/hook_state.h"
#include "selftest/self_test_plan.h"
#include "shell/app.h"
#include "shell/frame.h"
#include "shell/icon.h"
#include "shell/startup.h"

int main(int argc, char** argv) {
  using namespace zelphar;
  const SelfTestPlan plan = read_self_test_plan();
  StartCheck start = check_single_instance(plan.any);
  if (start.decision == StartDecision::AlreadyRunning) {
    zdialogs::show_information("Zelphar", kAlreadyRunningText);
    return 0;
  }
  WindowOptions options;
  DecodedImage icon = decode_png(icon_png());
  options.icon_rgba = std::move(icon.rgba);
  options.icon_width = icon.width;
  options.icon_height = icon.height;
  options.arguments.assign(argv, argv + argc);
  std::unique_ptr<App> prepared;
  const Status run = run_frame(
      options, [&](CreationContext& context) { return app_new(context, plan, std::move(prepared)); },
      [&] { prepared = app_prepare(options.arguments, plan); },
      [&] { prepared.reset(); });  // left over when the window could not be made: its jobs stop here
  start.lock.release();
  if (!run) {
    std::fprintf(stderr, "Error: %s\n", run.err().text.c_str());
    return 1;
  }
  if (self_test_failed()) return 1;
  return 0;
}
