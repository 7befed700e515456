// Makes the panel icons at build time: glyphs of the Material Design Icons font (Debian's
// fonts-materialdesignicons-webfont), coloured and combined with a few shapes of our own,
// rasterised into 48 x 48 RGBA PNGs and written as a C++ source of byte arrays.
//
//   make_panel_icons FONT.ttf VARIABLES.scss OUT.cpp [PREVIEW.png]
//
// The glyph names are looked up in the font package's SCSS name table, so the recipes
// below name glyphs, not code points.
#include <stb/stb_image_write.h>
#include <stb/stb_truetype.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <map>
#include <numbers>
#include <sstream>
#include <string>
#include <vector>

namespace {

constexpr int kSide = 48;
constexpr int kSub = 4;  // supersampling per axis for shapes and glyphs
constexpr int kHi = kSide * kSub;

struct Rgba {
  float r, g, b, a = 1;
};
Rgba rgb(int r, int g, int b, float a = 1) {
  return {r / 255.f, g / 255.f, b / 255.f, a};
}

// Colours chosen to read on both the dark (45,47,51) and the light (242,244,247) panel fill.
const Rgba kYellow = rgb(240, 186, 40), kYellowDark = rgb(196, 136, 24), kBlue = rgb(58, 128, 218),
           kBlueLight = rgb(110, 170, 235), kGreen = rgb(56, 168, 82), kGreenLight = rgb(120, 200, 120),
           kOrange = rgb(240, 128, 36), kRed = rgb(220, 60, 56), kGrey = rgb(140, 146, 156),
           kGreyLight = rgb(186, 190, 198), kGreyDark = rgb(96, 102, 112), kBrown = rgb(162, 110, 58),
           kPurple = rgb(150, 88, 204), kMagenta = rgb(222, 56, 178), kWhite = rgb(250, 250, 250),
           kEdge = rgb(60, 64, 72);

struct P {
  float x, y;
};

struct Clip {
  float x0 = 0, y0 = 0, x1 = kSide, y1 = kSide;
};

struct Font {
  std::vector<unsigned char> data;
  stbtt_fontinfo info{};
  std::map<std::string, int> codepoints;
  int ascent = 0, units_per_em = 0;
};

// A premultiplied RGBA canvas at kSub times the icon's resolution, in icon units.
class Painter {
 public:
  explicit Painter(const Font& font) : font_(font), px_(static_cast<size_t>(kHi) * kHi * 4, 0.f) {}

  // Draws glyph `name` with its em square `size` units wide centred on (cx, cy).
  void glyph(const char* name, Rgba c, float cx = 24, float cy = 24, float size = 48, Clip clip = {}) {
    const auto it = font_.codepoints.find(name);
    if (it == font_.codepoints.end() || stbtt_FindGlyphIndex(&font_.info, it->second) == 0) {
      std::fprintf(stderr, "make_panel_icons: the font has no glyph \"%s\"\n", name);
      failed = true;
      return;
    }
    const float scale = stbtt_ScaleForMappingEmToPixels(&font_.info, size * kSub);
    const float ox = (cx - size / 2) * kSub, oy = (cy - size / 2) * kSub + font_.ascent * scale;
    const float fx = std::floor(ox), fy = std::floor(oy);
    int x0, y0, x1, y1;
    stbtt_GetCodepointBitmapBoxSubpixel(&font_.info, it->second, scale, scale, ox - fx, oy - fy, &x0, &y0,
                                        &x1, &y1);
    const int w = x1 - x0, h = y1 - y0;
    if (w <= 0 || h <= 0) return;
    std::vector<unsigned char> cover(static_cast<size_t>(w) * h);
    stbtt_MakeCodepointBitmapSubpixel(&font_.info, cover.data(), w, h, w, scale, scale, ox - fx, oy - fy,
                                      it->second);
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) {
        const int hx = static_cast<int>(fx) + x0 + x, hy = static_cast<int>(fy) + y0 + y;
        if (!inside_clip(clip, hx, hy)) continue;
        blend(hx, hy, c, cover[static_cast<size_t>(y) * w + x] / 255.f);
      }
  }

  void polygon(const std::vector<P>& pts, Rgba c) {
    fill(c, [&](float x, float y) { return inside_polygon(pts, x, y); });
  }
  void rect(float x0, float y0, float x1, float y1, Rgba c) {
    polygon({{x0, y0}, {x1, y0}, {x1, y1}, {x0, y1}}, c);
  }
  void disc(P at, float r, Rgba c) {
    fill(c, [&](float x, float y) { return std::hypot(x - at.x, y - at.y) <= r; });
  }
  void ring(P at, float r, float width, Rgba c, float from_deg = 0, float to_deg = 360) {
    fill(c, [&](float x, float y) {
      const float d = std::hypot(x - at.x, y - at.y);
      if (std::fabs(d - r) > width / 2) return false;
      float a = std::atan2(y - at.y, x - at.x) * 180 / std::numbers::pi_v<float>;
      if (a < from_deg) a += 360;
      return a >= from_deg && a <= to_deg;
    });
  }
  // Round-capped strokes along the points.
  void line(const std::vector<P>& pts, float width, Rgba c, bool closed = false) {
    fill(c, [&](float x, float y) {
      const size_t n = pts.size();
      for (size_t i = 0; i + (closed ? 0 : 1) < n; ++i)
        if (segment_distance(pts[i], pts[(i + 1) % n], x, y) <= width / 2) return true;
      return false;
    });
  }
  void star(P at, float outer, float inner, Rgba c) {
    std::vector<P> pts;
    for (int i = 0; i < 8; ++i) {
      const float a = std::numbers::pi_v<float> / 4 * i - std::numbers::pi_v<float> / 2,
                  r = i % 2 ? inner : outer;
      pts.push_back({at.x + r * std::cos(a), at.y + r * std::sin(a)});
    }
    polygon(pts, c);
  }

  // Box-filtered down to 48 x 48 straight-alpha RGBA, with a faint dark rim that keeps the
  // light colours visible on the light panel fill.
  std::vector<uint8_t> finish() const {
    std::vector<float> low(static_cast<size_t>(kSide) * kSide * 4, 0.f);
    for (int y = 0; y < kHi; ++y)
      for (int x = 0; x < kHi; ++x)
        for (int k = 0; k < 4; ++k)
          low[(static_cast<size_t>(y / kSub) * kSide + x / kSub) * 4 + k] +=
              px_[(static_cast<size_t>(y) * kHi + x) * 4 + k] / (kSub * kSub);
    std::vector<uint8_t> out(low.size());
    for (int y = 0; y < kSide; ++y)
      for (int x = 0; x < kSide; ++x) {
        float near = 0;
        for (int dy = -1; dy <= 1; ++dy)
          for (int dx = -1; dx <= 1; ++dx) {
            const int nx = x + dx, ny = y + dy;
            if (nx >= 0 && ny >= 0 && nx < kSide && ny < kSide)
              near = std::max(near, low[(static_cast<size_t>(ny) * kSide + nx) * 4 + 3]);
          }
        const float* p = &low[(static_cast<size_t>(y) * kSide + x) * 4];
        const float rim = std::max(0.f, near - p[3]) * rim_strength;  // under the icon
        const float a = p[3] + rim * (1 - p[3]);
        const float under = rim * (1 - p[3]) * (kEdge.r + kEdge.g + kEdge.b) / 3;
        uint8_t* o = &out[(static_cast<size_t>(y) * kSide + x) * 4];
        for (int k = 0; k < 3; ++k) {
          const float v = a > 0 ? (p[k] + under) / a : 0;
          o[k] = static_cast<uint8_t>(std::lround(std::clamp(v, 0.f, 1.f) * 255));
        }
        o[3] = static_cast<uint8_t>(std::lround(std::clamp(a, 0.f, 1.f) * 255));
      }
    return out;
  }

  bool failed = false;
  float rim_strength = 0.35f;  // white pictures need more to show on the light fill

 private:
  static bool inside_clip(const Clip& c, int hx, int hy) {
    const float x = (hx + 0.5f) / kSub, y = (hy + 0.5f) / kSub;
    return hx >= 0 && hy >= 0 && hx < kHi && hy < kHi && x >= c.x0 && x < c.x1 && y >= c.y0 && y < c.y1;
  }
  static bool inside_polygon(const std::vector<P>& pts, float x, float y) {
    bool in = false;
    for (size_t i = 0, j = pts.size() - 1; i < pts.size(); j = i++)
      if ((pts[i].y > y) != (pts[j].y > y) &&
          x < (pts[j].x - pts[i].x) * (y - pts[i].y) / (pts[j].y - pts[i].y) + pts[i].x)
        in = !in;
    return in;
  }
  static float segment_distance(P a, P b, float x, float y) {
    const float dx = b.x - a.x, dy = b.y - a.y, len2 = dx * dx + dy * dy;
    const float t = len2 > 0 ? std::clamp(((x - a.x) * dx + (y - a.y) * dy) / len2, 0.f, 1.f) : 0.f;
    return std::hypot(x - (a.x + t * dx), y - (a.y + t * dy));
  }
  template <typename Inside>
  void fill(Rgba c, Inside inside) {
    for (int hy = 0; hy < kHi; ++hy)
      for (int hx = 0; hx < kHi; ++hx)
        if (inside((hx + 0.5f) / kSub, (hy + 0.5f) / kSub)) blend(hx, hy, c, 1.f);
  }
  void blend(int hx, int hy, Rgba c, float cover) {
    float* p = &px_[(static_cast<size_t>(hy) * kHi + hx) * 4];
    const float a = c.a * cover;
    p[0] = c.r * a + p[0] * (1 - a);
    p[1] = c.g * a + p[1] * (1 - a);
    p[2] = c.b * a + p[2] * (1 - a);
    p[3] = a + p[3] * (1 - a);
  }

  const Font& font_;
  std::vector<float> px_;
};

// An oblique cube: front square, back square shifted up and right.
struct Cube {
  std::vector<P> front{{8, 16}, {32, 16}, {32, 40}, {8, 40}};
  std::vector<P> back{{18, 6}, {42, 6}, {42, 30}, {18, 30}};
  std::vector<P> top{{8, 16}, {18, 6}, {42, 6}, {32, 16}};
  std::vector<P> right{{32, 16}, {42, 6}, {42, 30}, {32, 40}};
  std::vector<P> left{{8, 16}, {18, 6}, {18, 30}, {8, 40}};
};

enum class CubeFace { front, top, right };

void solid_cube(Painter& p, CubeFace blue) {
  const Cube c;
  p.polygon(c.front, blue == CubeFace::front ? kBlue : kGrey);
  p.polygon(c.top, blue == CubeFace::top ? kBlueLight : kGreyLight);
  p.polygon(c.right, blue == CubeFace::right ? kBlue : kGreyDark);
  p.line(c.front, 1.5f, kEdge, true);
  p.line(c.top, 1.5f, kEdge, true);
  p.line(c.right, 1.5f, kEdge, true);
}

void wire_cube(Painter& p, const std::vector<P>& blue_face) {
  const Cube c;
  p.polygon(blue_face, kBlue);
  p.line(c.back, 2, kGrey, true);
  p.line(c.front, 2.5f, kGrey, true);
  for (size_t i = 0; i < 4; ++i) p.line({c.front[i], c.back[i]}, 2, kGrey);
}

void tray(Painter& p) {
  p.line({{7, 28}, {7, 41}, {41, 41}, {41, 28}}, 4, kGrey);
}

void purple_dots(Painter& p) {
  const P dots[] = {{7, 9},  {17, 6},  {38, 8},  {43, 20}, {6, 22},
                    {9, 37}, {20, 43}, {35, 42}, {43, 33}, {28, 5}};
  for (const P& d : dots) p.disc(d, 2.4f, kPurple);
}

struct Recipe {
  const char* name;
  void (*draw)(Painter&);
};

// In the order of the program's icon list; 48 x 48 units, y down.
const Recipe kRecipes[] = {
    {"open",
     [](Painter& p) {
       p.glyph("folder", kYellowDark);
       p.polygon({{12, 19}, {46, 19}, {40, 40}, {4, 40}}, kYellow);
     }},
    {"save", [](Painter& p) { p.glyph("content-save", kBlue); }},
    {"import_pts",
     [](Painter& p) {
       tray(p);
       p.glyph("arrow-down-bold", kGreen, 24, 20, 34);
     }},
    {"undo", [](Painter& p) { p.glyph("undo", kBlue); }},
    {"redo", [](Painter& p) { p.glyph("redo", kBlue); }},
    {"rect", [](Painter& p) { p.glyph("vector-rectangle", kOrange); }},
    {"circle", [](Painter& p) { p.glyph("vector-circle", kOrange); }},
    {"polygon", [](Painter& p) { p.glyph("vector-polygon", kOrange); }},
    {"measure", [](Painter& p) { p.glyph("ruler", kYellow); }},
    {"view_top", [](Painter& p) { solid_cube(p, CubeFace::top); }},
    {"view_front", [](Painter& p) { solid_cube(p, CubeFace::front); }},
    {"view_back", [](Painter& p) { wire_cube(p, Cube{}.back); }},
    {"view_left", [](Painter& p) { wire_cube(p, Cube{}.left); }},
    {"view_right", [](Painter& p) { solid_cube(p, CubeFace::right); }},
    {"view_iso", [](Painter& p) { p.glyph("cube", kBlue); }},
    {"view_fit",
     [](Painter& p) {
       p.glyph("crop-free", kGrey);
       p.rect(16, 16, 32, 32, kBlue);
     }},
    {"view_lock",
     [](Painter& p) {
       p.rim_strength = 1;
       p.glyph("lock", kWhite);
     }},
    {"view_unlock", [](Painter& p) { p.glyph("lock-open", kGrey); }},
    {"pan", [](Painter& p) { p.glyph("cursor-move", kGrey); }},
    {"proj_persp",
     [](Painter& p) {
       const std::vector<P> outline{{4, 40}, {44, 40}, {32, 10}, {16, 10}};
       p.polygon(outline, kBlue);
       p.line({{17.3f, 40}, {21.3f, 10}}, 1.5f, kBlueLight);
       p.line({{30.7f, 40}, {26.7f, 10}}, 1.5f, kBlueLight);
       p.line({{10, 25}, {38, 25}}, 1.5f, kBlueLight);
       p.line(outline, 2, kBlueLight, true);
     }},
    {"proj_ortho", [](Painter& p) { p.glyph("cube-outline", kBlue); }},
    {"color_class",
     [](Painter& p) {
       p.glyph("view-grid", kBrown, 24, 24, 48, {0, 0, 24, 24});
       p.glyph("view-grid", kGreen, 24, 24, 48, {24, 0, 48, 24});
       p.glyph("view-grid", kRed, 24, 24, 48, {0, 24, 24, 48});
       p.glyph("view-grid", kBlue, 24, 24, 48, {24, 24, 48, 48});
     }},
    {"color_rgb",
     [](Painter& p) {
       p.disc({24, 17}, 11, rgb(230, 50, 50, 0.85f));
       p.disc({17, 30}, 11, rgb(50, 190, 70, 0.85f));
       p.disc({31, 30}, 11, rgb(50, 110, 235, 0.85f));
     }},
    {"color_elev",
     [](Painter& p) {
       const Rgba bars[] = {kBlue, kGreen, kYellow, kRed};
       for (int i = 0; i < 4; ++i) p.rect(5.f + 10 * i, 34.f - 8 * i, 13.f + 10 * i, 42, bars[i]);
     }},
    {"measure_length",
     [](Painter& p) {
       p.line({{10, 24}, {38, 24}}, 3, kOrange);
       p.polygon({{8, 24}, {16, 17}, {16, 31}}, kOrange);
       p.polygon({{40, 24}, {32, 17}, {32, 31}}, kOrange);
       p.line({{5, 13}, {5, 35}}, 3, kOrange);
       p.line({{43, 13}, {43, 35}}, 3, kOrange);
     }},
    {"measure_angle",
     [](Painter& p) {
       p.line({{42, 40}, {8, 40}, {30, 9}}, 3.5f, kOrange);
       p.ring({8, 40}, 18, 2.5f, kOrange, 360 - 54.6f, 360);
     }},
    {"measure_area",
     [](Painter& p) {
       const std::vector<P> quad{{9, 14}, {36, 8}, {41, 38}, {12, 41}};
       p.polygon(quad, rgb(240, 128, 36, 0.35f));
       p.line(quad, 3, kOrange, true);
       for (const P& v : quad) p.rect(v.x - 3.5f, v.y - 3.5f, v.x + 3.5f, v.y + 3.5f, kOrange);
     }},
    {"section",
     [](Painter& p) {
       p.polygon({{6, 20}, {38, 20}, {38, 40}, {6, 40}}, kGrey);
       p.polygon({{6, 20}, {14, 12}, {46, 12}, {38, 20}}, kGreyLight);
       p.polygon({{38, 20}, {46, 12}, {46, 32}, {38, 40}}, kGreyDark);
       p.polygon({{19, 46}, {19, 16}, {31, 4}, {31, 34}}, rgb(58, 128, 218, 0.9f));
       p.line({{19, 46}, {19, 16}, {31, 4}, {31, 34}}, 1.5f, kBlueLight, true);
     }},
    {"tin",
     [](Painter& p) {
       const P a{5, 36}, b{18, 42}, c{32, 39}, d{44, 33}, e{10, 22}, f{24, 27}, g{39, 19}, h{17, 8}, i{33, 6};
       const P tris[][3] = {{a, b, e}, {b, f, e}, {b, c, f}, {c, g, f},
                            {c, d, g}, {e, f, h}, {f, i, h}, {f, g, i}};
       int k = 0;
       for (const auto& t : tris) p.polygon({t[0], t[1], t[2]}, k++ % 2 ? kGreen : kGreenLight);
       for (const auto& t : tris) p.line({t[0], t[1], t[2]}, 1.5f, rgb(30, 110, 50), true);
     }},
    {"density",
     [](Painter& p) {
       const int shade[9] = {200, 120, 160, 90, 230, 140, 170, 110, 60};
       for (int r = 0; r < 3; ++r)
         for (int c = 0; c < 3; ++c) {
           const int s = shade[r * 3 + c];
           p.glyph("apps", rgb(90 + s / 3, 40 + s / 4, 120 + s / 2), 24, 24, 48,
                   {c * 16.f, r * 16.f, c * 16.f + 16, r * 16.f + 16});
         }
     }},
    {"export",
     [](Painter& p) {
       tray(p);
       p.glyph("arrow-up-bold", kGreen, 24, 18, 34);
     }},
    {"tpk", [](Painter& p) { p.glyph("file-image", kBlue); }},
    {"kml", [](Painter& p) { p.glyph("map-marker", kRed); }},
    {"f_chain", [](Painter& p) { p.glyph("auto-fix", kYellow); }},
    {"f_auto",
     [](Painter& p) {
       p.disc({24, 24}, 20, kPurple);
       p.glyph("check", kWhite, 24, 24, 30);
     }},
    {"f_color",
     [](Painter& p) {
       p.glyph("palette", rgb(206, 170, 120));
       p.disc({13, 24}, 3.5f, kRed);
       p.disc({19, 16}, 3.5f, kGreen);
       p.disc({29, 16}, 3.5f, kBlue);
       p.disc({35, 24}, 3.5f, kYellow);
     }},
    {"f_ground", [](Painter& p) { p.glyph("terrain", kBrown); }},
    {"f_steep", [](Painter& p) { p.glyph("domain", kGrey); }},
    {"f_review",
     [](Painter& p) {
       p.glyph("terrain", kBrown, 22, 30, 40);
       p.glyph("help", kMagenta, 36, 12, 26);
     }},
    {"f_wall",
     [](Painter& p) {
       p.polygon({{4, 6}, {44, 6}, {44, 17}, {4, 17}}, kBrown);
       for (int row = 0; row < 4; ++row) {
         const float y = 19.5f + row * 6.5f, shift = row % 2 ? 0.f : 6.f;
         for (float x = 8 - shift; x < 40; x += 12)
           p.rect(std::max(8.f, x), y, std::min(40.f, x + 10.5f), y + 5, kGrey);
       }
     }},
    {"f_noise",
     [](Painter& p) {
       purple_dots(p);
       p.disc({24, 24}, 3, kPurple);
       p.ring({24, 24}, 10, 3.5f, kRed);
     }},
    {"f_noise2",
     [](Painter& p) {
       purple_dots(p);
       p.disc({22, 27}, 2.4f, kPurple);
       p.disc({29, 21}, 2.4f, kPurple);
       p.ring({24, 26}, 13, 3.5f, kRed, 180, 360);
     }},
    {"f_lownoise",
     [](Painter& p) {
       p.line({{4, 16}, {44, 16}}, 4, kBrown);
       for (const P d : {P{26, 28}, P{36, 31}, P{30, 38}, P{42, 40}, P{22, 41}}) p.disc(d, 2.6f, kPurple);
       p.glyph("arrow-down-bold", kRed, 11, 31, 26);
     }},
    {"f_dup", [](Painter& p) { p.glyph("checkbox-multiple-blank-outline", kPurple); }},
    {"f_floating",
     [](Painter& p) {
       p.glyph("pine-tree", kGreen, 24, 14, 28);
       p.glyph("terrain", kBrown, 24, 35, 30);
     }},
    {"f_height",
     [](Painter& p) {
       p.line({{11, 11}, {11, 37}}, 3.5f, kBlue);
       p.polygon({{11, 4}, {4, 13}, {18, 13}}, kBlue);
       p.polygon({{11, 44}, {4, 35}, {18, 35}}, kBlue);
       for (int i = 0; i < 4; ++i) p.line({{24, 9.f + 10 * i}, {44, 9.f + 10 * i}}, 3, kGrey);
     }},
    {"f_building", [](Painter& p) { p.glyph("home", kRed); }},
    {"f_wire",
     [](Painter& p) {
       for (float x : {10.f, 38.f}) {
         p.line({{x, 9}, {x, 44}}, 4, kGrey);
         p.line({{x - 6, 12}, {x + 6, 12}}, 3, kGrey);
       }
       for (float from : {4.f, 16.f}) {
         std::vector<P> wire;
         for (int i = 0; i <= 16; ++i) {
           const float t = i / 16.f;
           wire.push_back({from + 28 * t, 12 + 14 * t * (1 - t) * 2});
         }
         p.line(wire, 2, kYellow);
       }
     }},
    {"f_grid",
     [](Painter& p) {
       p.glyph("grid", kGrey);
       for (int r = 0; r < 3; ++r)
         for (int c = 0; c < 3; ++c) p.disc({13.f + 11 * c, 13.f + 11 * r}, 2.6f, kBlue);
     }},
    {"f_neighbor",
     [](Painter& p) {
       p.line({{5, 18}, {43, 18}}, 1.5f, kBlue);
       for (float x : {8.f, 20.f, 32.f, 42.f}) p.disc({x, 18}, 4, kBlue);
       p.line({{8, 34}, {20, 34}}, 2.5f, kGreyDark);
       p.line({{8, 29}, {8, 39}}, 2.5f, kGreyDark);
       p.line({{20, 29}, {20, 39}}, 2.5f, kGreyDark);
     }},
    {"f_uniform",
     [](Painter& p) {
       for (int r = 0; r < 4; ++r)
         for (int c = 0; c < 4; ++c) p.disc({9.f + 10 * c, 9.f + 10 * r}, 3.5f, kBlue);
     }},
    {"f_features",
     [](Painter& p) {
       p.glyph("pine-tree", kGreen, 14, 21, 28);
       p.glyph("home", kRed, 33, 23, 26);
       p.line({{4, 38}, {44, 38}}, 4, kBrown);
     }},
    {"geotiff",
     [](Painter& p) {
       p.rect(4, 6, 44, 42, rgb(90, 160, 230));
       p.polygon({{4, 30}, {16, 21}, {27, 30}, {35, 25}, {44, 31}, {44, 42}, {4, 42}}, rgb(70, 168, 80));
       p.disc({34, 15}, 5, kYellow);
       p.line({{4, 6}, {44, 6}, {44, 42}, {4, 42}}, 1.5f, kEdge, true);
     }},
    {"borvane",
     [](Painter& p) {
       p.rect(4, 4, 44, 44, rgb(36, 46, 62));
       const std::vector<P> parcel{{12, 14}, {34, 10}, {38, 34}, {14, 38}};
       p.line(parcel, 2.5f, kYellow, true);
       for (const P& v : parcel) p.rect(v.x - 2.5f, v.y - 2.5f, v.x + 2.5f, v.y + 2.5f, kWhite);
     }},
    {"cad_import",
     [](Painter& p) {
       p.glyph("file", kGreyLight);
       const std::vector<P> path{{14, 38}, {19, 27}, {27, 33}, {33, 22}};
       p.line(path, 2.5f, rgb(232, 108, 20));
       for (const P& v : path) p.disc(v, 2.6f, kBlue);
     }},
    {"check", [](Painter& p) { p.glyph("check", kGreen); }},
    {"close", [](Painter& p) { p.glyph("close", kGrey); }},
    {"play", [](Painter& p) { p.glyph("play", kGreen); }},
    {"plus", [](Painter& p) { p.glyph("plus", kGreen); }},
    {"minus", [](Painter& p) { p.glyph("minus", kRed); }},
    {"freehand",
     [](Painter& p) {
       std::vector<P> wave;
       for (int i = 0; i <= 40; ++i)
         wave.push_back({6 + 36 * i / 40.f, 24 - 9 * std::sin(i / 40.f * 2 * 3.14159f)});
       p.line(wave, 4, kOrange);
     }},
    {"line_draw",
     [](Painter& p) {
       p.line({{11, 37}, {37, 11}}, 4, kOrange);
       p.disc({11, 37}, 5, kOrange);
       p.disc({37, 11}, 5, kOrange);
     }},
    {"auto_line",
     [](Painter& p) {
       p.glyph("vector-polyline", kOrange, 22, 26, 40);
       p.star({38, 10}, 9, 2.5f, kBlue);
     }},
    {"flip_edge",
     [](Painter& p) {
       p.line({{8, 8}, {40, 8}, {40, 40}, {8, 40}}, 3, kGreen, true);
       p.line({{8, 40}, {40, 8}}, 3, kGreen);
       for (float t : {12.f, 21.f, 30.f}) p.line({{t, t}, {t + 5, t + 5}}, 3, kOrange);
     }},
    {"del_vertex",
     [](Painter& p) {
       p.polygon({{24, 14}, {42, 42}, {6, 42}}, rgb(56, 168, 82, 0.3f));
       p.line({{24, 14}, {42, 42}, {6, 42}}, 3, kGreen, true);
       p.glyph("close", kRed, 24, 10, 24);
     }},
    {"del_face",
     [](Painter& p) {
       p.glyph("triangle", kRed);
       p.glyph("close", kWhite, 24, 29, 22);
     }},
    {"make_face",
     [](Painter& p) {
       p.glyph("triangle", kGreen);
       p.glyph("plus", kWhite, 24, 29, 22);
     }},
    {"fill_hole",
     [](Painter& p) {
       p.polygon({{8, 40}, {40, 40}, {40, 8}}, kGreen);
       p.line({{8, 8}, {40, 8}, {40, 40}, {8, 40}}, 3, kGreen, true);
     }},
    {"orbit",
     [](Painter& p) {
       p.glyph("eye", kBlue);
       p.disc({24, 24}, 4.5f, kYellow);
     }},
    {"filter", [](Painter& p) { p.glyph("filter", kPurple); }},
    {"eye_on", [](Painter& p) { p.glyph("eye", kBlue); }},
    {"eye_off", [](Painter& p) { p.glyph("eye-off", kGrey); }},
};

bool read_file(const char* path, std::vector<unsigned char>& out) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  out.assign(std::istreambuf_iterator<char>(in), {});
  return !out.empty();
}

// `"name": F123,` lines of the package's SCSS variables.
std::map<std::string, int> read_codepoints(const char* path) {
  std::map<std::string, int> out;
  std::ifstream in(path);
  std::string line;
  while (std::getline(in, line)) {
    const size_t open = line.find('"');
    const size_t close = open == std::string::npos ? open : line.find('"', open + 1);
    if (close == std::string::npos) continue;
    const std::string name = line.substr(open + 1, close - open - 1);
    if (name.empty() || name.find_first_not_of("abcdefghijklmnopqrstuvwxyz0123456789-") != std::string::npos)
      continue;
    size_t at = line.find_first_not_of(" \t", close + 1);
    if (at == std::string::npos || line[at] != ':') continue;
    at = line.find_first_not_of(" \t", at + 1);
    if (at == std::string::npos) continue;
    const size_t end = line.find_first_not_of("0123456789abcdefABCDEF", at);
    const size_t digits = (end == std::string::npos ? line.size() : end) - at;
    if (digits < 4 || digits > 6) continue;
    out[name] = std::stoi(line.substr(at, digits), nullptr, 16);
  }
  return out;
}

void append(void* context, void* data, int size) {
  auto* out = static_cast<std::vector<uint8_t>*>(context);
  out->insert(out->end(), static_cast<uint8_t*>(data), static_cast<uint8_t*>(data) + size);
}

std::vector<uint8_t> encode_png(const std::vector<uint8_t>& rgba, int w, int h) {
  std::vector<uint8_t> png;
  stbi_write_png_to_func(append, &png, w, h, 4, rgba.data(), w * 4);
  return png;
}

std::string byte_array(const std::vector<uint8_t>& bytes) {
  std::ostringstream s;
  for (size_t i = 0; i < bytes.size(); ++i)
    s << (i % 24 == 0 ? "\n    " : "") << static_cast<int>(bytes[i]) << ",";
  return s.str();
}

// Every icon at twice its size on the dark and on the light panel fill, for looking at.
void write_preview(const char* path, const std::vector<std::vector<uint8_t>>& icons) {
  const int cell = 104, cols = 12, rows = static_cast<int>((icons.size() + cols - 1) / cols);
  const int w = cols * cell, h = rows * cell * 2;
  std::vector<uint8_t> sheet(static_cast<size_t>(w) * h * 4, 255);
  for (int half = 0; half < 2; ++half) {
    const int bg[3] = {half ? 242 : 45, half ? 244 : 47, half ? 247 : 51};
    for (int y = half * rows * cell; y < (half + 1) * rows * cell; ++y)
      for (int x = 0; x < w; ++x)
        for (int k = 0; k < 3; ++k)
          sheet[(static_cast<size_t>(y) * w + x) * 4 + k] = static_cast<uint8_t>(bg[k]);
    for (size_t i = 0; i < icons.size(); ++i) {
      const int ox = static_cast<int>(i % cols) * cell + 4,
                oy = (half * rows + static_cast<int>(i / cols)) * cell + 4;
      for (int y = 0; y < 96; ++y)
        for (int x = 0; x < 96; ++x) {
          const uint8_t* s = &icons[i][(static_cast<size_t>(y / 2) * kSide + x / 2) * 4];
          uint8_t* d = &sheet[(static_cast<size_t>(oy + y) * w + ox + x) * 4];
          for (int k = 0; k < 3; ++k) d[k] = static_cast<uint8_t>((s[k] * s[3] + d[k] * (255 - s[3])) / 255);
        }
    }
  }
  const std::vector<uint8_t> png = encode_png(sheet, w, h);
  std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(png.data()), png.size());
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 4) {
    std::fprintf(stderr, "usage: make_panel_icons FONT.ttf VARIABLES.scss OUT.cpp [PREVIEW.png]\n");
    return 2;
  }
  Font font;
  if (!read_file(argv[1], font.data) ||
      !stbtt_InitFont(&font.info, font.data.data(), stbtt_GetFontOffsetForIndex(font.data.data(), 0))) {
    std::fprintf(stderr, "make_panel_icons: cannot read the font %s\n", argv[1]);
    return 1;
  }
  int descent = 0, gap = 0;
  stbtt_GetFontVMetrics(&font.info, &font.ascent, &descent, &gap);
  font.codepoints = read_codepoints(argv[2]);
  if (font.codepoints.empty()) {
    std::fprintf(stderr, "make_panel_icons: no glyph names in %s\n", argv[2]);
    return 1;
  }

  std::vector<std::vector<uint8_t>> images;
  std::ostringstream src;
  src << "// Made by make_panel_icons from the Material Design Icons font; not edited by hand.\n"
         "#include \"panels/kit/icon_set.h\"\n\nnamespace zelphar {\nnamespace {\n";
  for (const Recipe& r : kRecipes) {
    Painter painter(font);
    r.draw(painter);
    if (painter.failed) return 1;
    images.push_back(painter.finish());
    src << "\nconst uint8_t k_" << r.name << "[] = {" << byte_array(encode_png(images.back(), kSide, kSide))
        << "\n};\n";
  }
  src << "\nconstexpr EmbeddedIcon kIcons[] = {\n";
  for (const Recipe& r : kRecipes) src << "    {\"" << r.name << "\", k_" << r.name << "},\n";
  src << "};\n\n}  // namespace\n\nstd::span<const EmbeddedIcon> embedded_icons() { return kIcons; }\n\n"
         "}  // namespace zelphar\n";
  std::ofstream out(argv[3]);
  out << src.str();
  if (!out) {
    std::fprintf(stderr, "make_panel_icons: cannot write %s\n", argv[3]);
    return 1;
  }
  if (argc > 4) write_preview(argv[4], images);
  return 0;
}
