#pragma once
// Drawing layers made and lines moved between them from the layer windows.

#include <array>
#include <cstddef>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "zelphar/class_table.h"
#include "zelphar/overlay_records.h"

namespace zelphar {

struct AppState;

inline constexpr std::array<Rgb, 5> kLayerPalette{Rgb{255, 140, 0}, Rgb{235, 60, 60}, Rgb{210, 80, 220},
                                                  Rgb{30, 160, 80}, Rgb{200, 160, 0}};
inline constexpr size_t kMaxLayerNameChars = 60;
inline constexpr const char* kDefaultLayerName = "新しいレイヤ";
inline constexpr const char* kDrawnLineLayer = "追加線";  // where drawn lines go by default

// The base when no layer (of the list or of a batch being added) has exactly that name,
// else "base（n）" for the first free n from 2.
std::string unique_layer_name(std::string_view base, std::span<const CadLayer> existing,
                              std::span<const CadLayer> batch = {});
// Appends an empty visible layer (name trimmed, shortened and made unique) and returns its index.
size_t add_cad_layer(AppState& app, const std::string& requested);
// 作る of 新しいレイヤ: the field's text becomes a layer that new lines go to.
void create_layer_from_field(AppState& app);
// 作って移す: the field's text becomes a new layer, and the selected line goes there.
void create_layer_for_line(AppState& app);
// The selected line into layer `target`: at once, or after asking when that would rebuild
// a hand-edited TIN.
void request_line_move(AppState& app, size_t target);
// Moves the selected line; rebuilds the TIN when the breakline use changed.
void move_polyline_to_layer(AppState& app, size_t target);

}  // namespace zelphar
