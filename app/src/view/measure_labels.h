#pragma once
// The texts of the measurement overlays.

#include <cstdint>
#include <string>

namespace zelphar {

// "計測{n}: {:.3} m" for a registered distance, else "{:.3} m".
std::string distance_label(double metres, bool saved, size_t index);
std::string vertical_label(double metres);  // "垂直 {:.3} m"
// "角度2: ", "長さ2: ", "面積2: " for a registered measurement, else empty.
std::string measurement_prefix(uint8_t kind, bool saved, size_t index);
std::string angle_label(const std::string& prefix, double degrees);        // "{}{:.2}°"
std::string length_label(double metres);                                   // "{:.3} m"
std::string total_length_label(const std::string& prefix, double metres);  // "{}合計 {:.3} m"
std::string area_label(const std::string& prefix, double square_metres);   // "{}{:.3} m²"

}  // namespace zelphar
