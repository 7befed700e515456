#include "dialogs/work_file_dialogs_logic.h"

namespace zelphar {

std::string overwrite_text(const std::string& path) {
  return path + "\nを、いまの状態で上書きします。\n（途中で失敗しても、もとのファイルは残ります）";
}

std::string recorded_source_text(const std::string& source_path) {
  return "この作業ファイルには元の点群が入っていないので、書かれている場所から読み込みます。\n" +
         source_path + "\nを開きますか？（心当たりのない場所なら、キャンセルしてください）";
}

}  // namespace zelphar
