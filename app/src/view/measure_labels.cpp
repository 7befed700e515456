/*
 * Builds the measurement texts from values already in metres, square metres or degrees, with three
 * decimals for lengths and areas and two for angles.
 */
#include "view/measure_labels.h"

#include "zelphar/text_format.h"

namespace zelphar {

// With saved set, 1.5 at index 2 reads "計測2: 1.500 m"; otherwise the index is ignored.
std::string distance_label(double metres, bool saved, size_t index) {
  const std::string value = fixed(metres, 3) + " m";
  return saved ? "計測" + std::to_string(index) + ": " + value : value;
}

std::string vertical_label(double metres) {
  return "垂直 " + fixed(metres, 3) + " m";
}

std::string measurement_prefix(uint8_t kind, bool saved, size_t index) {
  if (!saved) return "";
  // Any kind other than 1 or 2 gets the area word.
  const char* word = kind == 1 ? "角度" : kind == 2 ? "長さ" : "面積";
  return std::string(word) + std::to_string(index) + ": ";
}

std::string angle_label(const std::string& prefix, double degrees) {
  return prefix + fixed(degrees, 2) + "°";
}

std::string length_label(double metres) {
  return fixed(metres, 3) + " m";
}

std::string total_length_label(const std::string& prefix, double metres) {
  return prefix + "合計 " + fixed(metres, 3) + " m";
}

std::string area_label(const std::string& prefix, double square_metres) {
  return prefix + fixed(square_metres, 3) + " m²";
}

}  // namespace zelphar
