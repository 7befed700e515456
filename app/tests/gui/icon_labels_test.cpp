// The label-to-icon table and the captions under the icons.

#include "panels/kit/icon_labels.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "panels/kit/icon_set.h"

namespace zelphar {
namespace {

TEST(LabelIcons, NinetyTwoLabelsShowTheSixtyEightIconsOfTheSetInItsOrder) {
  const auto table = label_icon_table();
  EXPECT_EQ(table.size(), 92u);
  std::set<std::string_view> labels;
  std::vector<std::string_view> icons;  // in first-use order
  for (const LabelIcon& e : table) {
    EXPECT_TRUE(labels.insert(e.label).second) << e.label << " twice";
    if (icons.empty() || icons.back() != e.icon) icons.push_back(e.icon);
    const auto found = tool_icon_for_label(e.label);
    ASSERT_TRUE(found) << e.label;
    EXPECT_EQ(*found, e.icon) << e.label;
  }
  const auto set = embedded_icons();
  ASSERT_EQ(icons.size(), 68u);
  for (size_t i = 0; i < icons.size(); ++i) EXPECT_EQ(icons[i], set[i].name);
}

TEST(LabelIcons, LabelsOfEveryKindFindTheirIcon) {
  const std::pair<const char*, const char*> cases[] = {
      {"開く…", "open"},
      {"固定", "view_unlock"},
      {"固定中", "view_lock"},
      {"上", "view_top"},
      {"RGB", "color_rgb"},
      {"長さ（多点）", "measure_length"},
      {"三角網の結果", "measure_area"},
      {"上書き保存（.tqk）", "tpk"},
      {"作業を開く（.tqk）…", "tpk"},
      {"直前に戻す", "undo"},
      {"統計ノイズ", "f_noise2"},
      {"GeoTIFF…", "geotiff"},
      {"レイヤを追加", "plus"},
      {"範囲内を外す", "minus"},
      {"穴埋め", "fill_hole"},
  };
  for (const auto& [label, icon] : cases) EXPECT_EQ(tool_icon_for_label(label), icon) << label;
}

TEST(LabelIcons, NearMissesAndOtherLabelsHaveNone) {
  for (const char* label : {"開く", "固定を解除", "全て外す", "", "分類を変える", "開く……", " 開く…", "rgb",
                            "上 ", "全体を見る", "eye_on", "open"})
    EXPECT_FALSE(tool_icon_for_label(label)) << label;
}

TEST(LabelIcons, CaptionsAreShortFormsOrTheLabelWithoutTrailingEllipses) {
  const std::pair<const char*, const char*> cases[] = {
      {"上書き保存（.tqk）", "上書き"},
      {"名前を付けて保存…", "保存"},
      {"飛行ルート（KML）…", "KML"},
      {"作業を保存（.tqk）…", "作業保存"},
      {"作業を開く（.tqk）…", "作業を開く"},
      {"分類別にエクスポート…", "エクスポート"},
      {"開く…", "開く"},
      {"GeoTIFF…", "GeoTIFF"},
      {"変更……", "変更"},
      {"RGB", "RGB"},
      {"…", ""},
      {"点…を", "点…を"},
  };
  for (const auto& [label, caption] : cases) EXPECT_EQ(tool_caption_for_label(label), caption) << label;
}

}  // namespace
}  // namespace zelphar
