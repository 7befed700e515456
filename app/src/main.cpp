// Program entry: the single-instance check, the window and the application frame.

#include <cstdio>

#include "app.h"
#include "dialogs/message_box.h"
#include "frame.h"
#include "icon.h"
#include "startup.h"

extern char** environ;

int main(int argc, char** argv) {
  using namespace zelphar;
  StartCheck start = check_single_instance(environ);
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
      options, [&prepared](CreationContext& context) { return app_new(context, std::move(prepared)); },
      [&prepared, &options] { prepared = app_prepare(options.arguments); });
  prepared.reset();  // left over when the window could not be made: its load stops here
  start.lock.release();
  if (!run) {
    std::fprintf(stderr, "Error: %s\n", run.err().text.c_str());
    return 1;
  }
  return 0;
}
