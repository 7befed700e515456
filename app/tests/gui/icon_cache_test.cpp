// The embedded icon set and the cache that turns icons into textures once.

#include "panels/kit/icon_cache.h"

#include <gtest/gtest.h>
#include <stb/stb_image_write.h>

#include <map>
#include <set>
#include <string>
#include <vector>

#include "panels/kit/icon_set.h"

namespace zelphar {
namespace {

const char* const kIconNames[] = {
    "open",          "save",         "import_pts",  "undo",       "redo",
    "rect",          "circle",       "polygon",     "measure",    "view_top",
    "view_front",    "view_back",    "view_left",   "view_right", "view_iso",
    "view_fit",      "view_lock",    "view_unlock", "pan",        "proj_persp",
    "proj_ortho",    "color_class",  "color_rgb",   "color_elev", "measure_length",
    "measure_angle", "measure_area", "section",     "tin",        "density",
    "export",        "tpk",          "kml",         "f_chain",    "f_auto",
    "f_color",       "f_ground",     "f_steep",     "f_review",   "f_wall",
    "f_noise",       "f_noise2",     "f_lownoise",  "f_dup",      "f_floating",
    "f_height",      "f_building",   "f_wire",      "f_grid",     "f_neighbor",
    "f_uniform",     "f_features",   "geotiff",     "borvane",    "cad_import",
    "check",         "close",        "play",        "plus",       "minus",
    "freehand",      "line_draw",    "auto_line",   "flip_edge",  "del_vertex",
    "del_face",      "make_face",    "fill_hole",   "orbit",      "filter",
    "eye_on",        "eye_off",
};

TEST(IconSet, HoldsTheSeventyTwoIconsInOrderEachA48PixelRgbaPngWithSomeAlpha) {
  const auto icons = embedded_icons();
  ASSERT_EQ(icons.size(), std::size(kIconNames));
  std::set<std::vector<uint8_t>> distinct;
  for (size_t i = 0; i < icons.size(); ++i) {
    const EmbeddedIcon& icon = icons[i];
    EXPECT_EQ(icon.name, kIconNames[i]);
    ASSERT_GT(icon.png.size(), 33u) << icon.name;
    EXPECT_EQ(icon.png[24], 8) << icon.name;  // bit depth
    EXPECT_EQ(icon.png[25], 6) << icon.name;  // RGBA
    EXPECT_EQ(icon.png[28], 0) << icon.name;  // not interlaced
    const DecodedImage image = decode_png(icon.png);
    EXPECT_EQ(image.width, 48u) << icon.name;
    EXPECT_EQ(image.height, 48u) << icon.name;
    size_t clear = 0, solid = 0;
    for (size_t p = 3; p < image.rgba.size(); p += 4) {
      clear += image.rgba[p] == 0;
      solid += image.rgba[p] >= 200;
    }
    // A pictogram on a transparent ground: neither empty nor a filled square.
    EXPECT_GT(clear, 100u) << icon.name;
    EXPECT_GT(solid, 40u) << icon.name;
    distinct.insert(image.rgba);
  }
  EXPECT_EQ(distinct.size(), icons.size()) << "two icons share one picture";
  EXPECT_FALSE(find_embedded_icon("view_fit").empty());
  for (const char* name : {"", "view", "view_fit ", "VIEW_FIT", "icon_view_fit"})
    EXPECT_TRUE(find_embedded_icon(name).empty()) << name;
}

std::vector<uint8_t> png_of_side(int side) {
  std::vector<uint8_t> rgba(static_cast<size_t>(side) * side * 4, 200);
  std::vector<uint8_t> png;
  stbi_write_png_to_func(
      [](void* out, void* data, int size) {
        auto* v = static_cast<std::vector<uint8_t>*>(out);
        v->insert(v->end(), static_cast<uint8_t*>(data), static_cast<uint8_t*>(data) + size);
      },
      &png, side, side, 4, rgba.data(), side * 4);
  return png;
}

class IconCacheTest : public testing::Test {
 protected:
  IconCacheTest()
      : cache_(
            [this](std::string_view name) -> std::span<const uint8_t> {
              const auto it = extra_.find(std::string(name));
              return it != extra_.end() ? std::span<const uint8_t>(it->second) : find_embedded_icon(name);
            },
            [this](std::string_view name, const DecodedImage& image) -> std::optional<ImTextureID> {
              uploads_.push_back(std::string(name) + " " + std::to_string(image.width));
              return reinterpret_cast<ImTextureID>(static_cast<intptr_t>(uploads_.size()));
            }) {}

  std::map<std::string, std::vector<uint8_t>> extra_{
      {"huge", png_of_side(257)}, {"edge", png_of_side(256)}, {"broken", {0x89, 'P', 'N', 'G', 1, 2, 3}}};
  std::vector<std::string> uploads_;
  IconCache cache_;
};

TEST_F(IconCacheTest, AnIconAskedForTwiceIsDecodedAndUploadedOnce) {
  const auto first = cache_.get("view_fit");
  const auto second = cache_.get("view_fit");
  ASSERT_TRUE(first);
  EXPECT_EQ(first, second);
  EXPECT_EQ(cache_.decodes(), 1u);
  EXPECT_EQ(uploads_, std::vector<std::string>{"view_fit 48"});
  // Icons no widget asks for are there as well.
  EXPECT_TRUE(cache_.get("orbit"));
  EXPECT_TRUE(cache_.get("filter"));
  EXPECT_EQ(cache_.decodes(), 3u);
}

TEST_F(IconCacheTest, MissingUndecodableAndOversizedIconsGiveNoneAndAreRememberedAsSuch) {
  for (int round = 0; round < 2; ++round) {
    EXPECT_FALSE(cache_.get("no_such_icon"));
    EXPECT_FALSE(cache_.get("broken"));
    EXPECT_FALSE(cache_.get("huge"));
    EXPECT_TRUE(cache_.get("edge"));
  }
  // The missing name is never decoded; the three others once each.
  EXPECT_EQ(cache_.decodes(), 3u);
  EXPECT_EQ(uploads_, std::vector<std::string>{"edge 256"});
}

TEST_F(IconCacheTest, AFailedUploadIsRememberedToo) {
  IconCache cache([](std::string_view name) { return find_embedded_icon(name); },
                  [this](std::string_view name, const DecodedImage&) -> std::optional<ImTextureID> {
                    uploads_.push_back(std::string(name));
                    return std::nullopt;
                  });
  EXPECT_FALSE(cache.get("save"));
  EXPECT_FALSE(cache.get("save"));
  EXPECT_EQ(uploads_, std::vector<std::string>{"save"});
}

}  // namespace
}  // namespace zelphar
