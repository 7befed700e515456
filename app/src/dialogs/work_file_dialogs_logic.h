#pragma once
// The two questions of the work-file commands: 上書き保存 before replacing the current
// work file, and 元の点群を開く before loading a cloud at a path a work file names
// (a received work file must not make the program read where the user did not choose).

#include <string>

namespace zelphar {

struct DialogFrame;

inline constexpr float kOverwriteMinWidth = 460;

struct OverwriteDialog {
  std::string path;  // the work file shown; replaced only while it is still the current one
  void draw(DialogFrame& frame);
};

struct RecordedSourceDialog {
  std::string work_path;    // the work file that names the source
  std::string source_path;  // the path the user is asked about
  void draw(DialogFrame& frame);
};

// "{path}\nを、いまの状態で上書きします。\n（途中で失敗しても、もとのファイルは残ります）"
std::string overwrite_text(const std::string& path);
std::string recorded_source_text(const std::string& source_path);

}  // namespace zelphar
