/*
 * Holds the help text and passes outcome messages to the status line and the message window
 * through AppState.
 */
#include "shell/messages.h"

#include "state/app_state.h"

namespace zelphar {

const char* const kMouseHelpText =
    "右ドラッグ: 回転（Shift=水平のみ / Ctrl=見回し）\n"
    "中ボタンドラッグ: 移動\n"
    "ホイール: 拡大・縮小\n"
    "クリック: 点を選ぶ\n"
    "ダブルクリック: 全体を見る\n"
    "\n"
    "戻る: Ctrl+Z\u3000進む: Ctrl+Shift+Z\n"
    "\n"
    "GeoTIFF（地図や写真の画像）:\n"
    "点群を開いてから、「ファイル」の GeoTIFF を押すと、\n"
    "色の画像を点群の下敷きにできます（左の「下敷きレイヤ」で操作）。\n"
    "高さの値が入ったTIFFは、「開く」から点群として読めます。\n"
    "位置の情報は、同じ名前の .tfw があれば使います。\n"
    "\n"
    "Borvane連携（「ファイル」のBorvane連携）:\n"
    "Borvane（ローカル版）を入れたパソコンで使えます。\n"
    "Borvaneを開いて落とした点群のzipを開けます。\n"
    "点群を開いてから「筆界を重ねる」で、筆界を線で表示します。\n"
    "筆界の位置は参考です。境界の確定には使えません。";

void show_message(AppState& app, std::string message) {
  // The status line takes a copy first, because the next line moves the text away.
  app.messages.status_text = message;
  app.messages.pending_message = std::move(message);
}

// Compares the characters, not the pointer, so a copied help text still gets its title.
const char* message_window_title(const std::string& text) {
  return text == kMouseHelpText ? "ヘルプ" : "お知らせ";
}

}  // namespace zelphar
