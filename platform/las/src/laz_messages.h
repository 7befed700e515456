/*
 * Fixed texts are constants, while texts that carry a number are built by functions that return a
 * new string. Either kind can be put straight into a caller's error string.
 */
#pragma once
// The codec's error texts, shown to the user as they are.

#include <string>

namespace las::laz {

inline constexpr const char* kMsgBadVlr = "LAZの圧縮情報（laszip encoded）が壊れています";
inline constexpr const char* kMsgBadChunk = "LAZの点データが壊れています";
// The reader also compares an error with this text and replaces it with kMsgBadChunk when a chunk
// table was read, so its wording must stay distinct from the others.
inline constexpr const char* kMsgTruncated = "LAZの点データが途中で切れています";
inline constexpr const char* kMsgWaveform = "波形データを含むLAZには対応していません";
inline constexpr const char* kMsgVariableNoTable = "LAZのチャンク表が壊れていて、可変長チャンクを読めません";
inline constexpr const char* kMsgItemsLength = "LAZの項目の長さが点レコード長と一致しません";
inline constexpr const char* kMsgCannotRead = "LAZファイルを読めません";
inline constexpr const char* kMsgCannotWrite = "LAZファイルを書き込めません";

inline std::string msg_compressor(unsigned compressor) {
  return "この圧縮方式のLAZには対応していません（圧縮方式: " + std::to_string(compressor) + "）";
}
inline std::string msg_item(unsigned type, unsigned version) {
  return "このLAZの点項目には対応していません（種類: " + std::to_string(type) +
         "、版: " + std::to_string(version) + "）";
}
inline std::string msg_format(unsigned point_format) {
  return "この点形式はLAZに圧縮できません（点形式: " + std::to_string(point_format) + "）";
}

}  // namespace las::laz
