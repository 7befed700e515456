#include "shell/font_install.h"

#include <imgui.h>

#include <algorithm>
#include <vector>

#include "panels/kit/text_styles.h"
#include "shell/fonts.h"

namespace zelphar {
namespace {

// Every text size of the panels gets a font rasterised at that size: a glyph scaled from
// another size is blurred, which shows most at the small sizes. The body size comes first
// (the default font).
std::vector<float> font_pixel_sizes() {
  const TextSizes& t = kTextSizes;
  std::vector<float> sizes = {t.body};
  for (float s : {t.heading, t.button, t.small, t.monospace, t.caption, t.panel_heading, t.chip, t.tab,
                  t.primary, t.compact_window})
    if (std::find(sizes.begin(), sizes.end(), s) == sizes.end()) sizes.push_back(s);
  return sizes;
}

// Symbols the program's texts use beyond the Japanese ranges of the atlas.
constexpr const char* kExtraSymbols =
    "—–‐―…‥・×÷±°′″≦≧≠≒∞√∑△▲▽▼□■◇◆○●◎☆★※→←↑↓⇒⚠✓✔㎡㎥㎜㎝㎞㎏²³①②③④⑤⑥⑦⑧⑨⑩"
    "〜～「」『』【】〈〉《》〔〕";

}  // namespace

std::optional<std::string> install_japanese_fonts(ImGuiContext* gui) {
  // The font data and glyph ranges stay for the run: the atlas reads them when it builds.
  static std::optional<FontFile> font;
  static ImVector<ImWchar> ranges;
  ImGui::SetCurrentContext(gui);
  font = find_font_file(font_candidates());
  if (!font) return std::string(kNoFontWarning);

  ImGuiIO& io = ImGui::GetIO();
  ImFontGlyphRangesBuilder builder;
  builder.AddRanges(io.Fonts->GetGlyphRangesJapanese());
  builder.AddText(kExtraSymbols);
  ranges.clear();
  builder.BuildRanges(&ranges);

  ImFontConfig config;
  config.FontDataOwnedByAtlas = false;
  config.FontNo = 0;       // first face of a collection
  config.OversampleH = 1;  // keeps the atlas of several thousand glyphs small
  config.OversampleV = 1;
  io.Fonts->Clear();
  ImFont* jp = nullptr;
  bool all = true;
  for (float pixels : font_pixel_sizes()) {
    ImFont* f = io.Fonts->AddFontFromMemoryTTF(font->data.data(), static_cast<int>(font->data.size()), pixels,
                                               &config, ranges.Data);
    all = all && f != nullptr;
    if (!jp) jp = f;
  }
  if (!all) {
    io.Fonts->Clear();
    io.Fonts->AddFontDefault();
    return std::string(kNoFontWarning);
  }
  io.FontDefault = jp;
  return std::nullopt;
}

}  // namespace zelphar
