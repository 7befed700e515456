#pragma once
// Texts the filter tools share: the same fault reads the same in every tool.

namespace zelphar {

inline constexpr const char* kCountMismatchText = "点の数が合いません";
inline constexpr const char* kNotNumberText = "座標に数値でない点があります";
inline constexpr const char* kTooWideText = "範囲が広すぎます。区画に分けてください";
inline constexpr const char* kSettingsText = "設定の値が正しくありません";

}  // namespace zelphar
