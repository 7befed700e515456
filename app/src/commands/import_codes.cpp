/*
 * Finds class codes for imported classes and for new ones, keeping clear of codes the cloud
 * already uses. choose_import_codes only makes a plan, row by row, with `taken` recording the
 * codes given so far; apply_import_codes then writes it to the class table and the listed codes. A
 * plan that runs out of codes therefore changes nothing. The search for the lowest free code also
 * serves classes that the user adds by hand.
 */
#include "commands/import_codes.h"

#include <algorithm>
#include <cmath>
#include <string_view>

#include "commands/class_settings_file.h"
#include "zelphar/text_format.h"

namespace zelphar {
namespace {

// The search for a free code starts at 11 and passes over 19. A row can still keep a lower code,
// or 19, when that is its own source code and it is free.
constexpr uint8_t kFirstFreeCode = 11, kReviewCode = 19;
constexpr uint8_t kLastLowLasFormat = 5;
constexpr double kHueStep = 0.137, kSaturation = 0.65, kValue = 0.9;

bool contains(std::span<const uint8_t> codes, uint8_t c) {
  return std::find(codes.begin(), codes.end(), c) != codes.end();
}

bool has_points(const ClassCodesInUse& u, uint8_t c) {
  return std::any_of(u.counts.begin(), u.counts.end(),
                     [&](const auto& e) { return e.first == c && e.second > 0; });
}

// Code 255 never counts as present, so no row joins it by name.
bool present(const ClassCodesInUse& u, uint8_t c) {
  constexpr uint8_t kNeverPresent = 255;
  return c != kNeverPresent && (has_points(u, c) || contains(u.listed, c));
}

// A class without points still blocks its code while it is listed.
bool free_code(const ClassCodesInUse& u, const std::array<bool, 256>& taken, uint8_t c) {
  return !taken[c] && !has_points(u, c) && !contains(u.listed, c);
}

std::optional<uint8_t> lowest_free(const ClassCodesInUse& u, const std::array<bool, 256>& taken) {
  // The counter is wider than a code on purpose: a uint8_t would wrap from 255 to 0 and never pass
  // a limit of 255.
  for (unsigned c = kFirstFreeCode; c <= u.limit; ++c)
    if (c != kReviewCode && free_code(u, taken, static_cast<uint8_t>(c))) return static_cast<uint8_t>(c);
  return std::nullopt;
}

// Tries three choices in order: join the class with the same code and name, keep the source code
// if free, else take the lowest free code. If 11 and 12 have points and row 12 has a different
// name, it gets 13 when that is free.
std::optional<uint8_t> code_for_row(const ImportClassRow& row, const std::string& name,
                                    const ClassCodesInUse& u, const std::array<bool, 256>& taken) {
  const uint8_t c = row.source_code;
  const bool same_name = u.table && c < u.table->size() && (*u.table)[c].name == name;
  // `taken` keeps two rows of one import from joining the same class.
  if (!taken[c] && present(u, c) && same_name) return c;  // joins the class of the same name
  if (c <= u.limit && free_code(u, taken, c)) return c;
  return lowest_free(u, taken);
}

uint8_t channel(double v) {
  // The fraction is cut off, not rounded: 0.9 gives 229.5 and so 229.
  return static_cast<uint8_t>(std::clamp(v * 255.0, 0.0, 255.0));
}

}  // namespace

constexpr std::string_view kIdeographicSpace = "\u3000";

std::string trimmed_class_name(std::string_view s) {
  // Each pass cuts at most one character of each sort from each end, and the loop goes on until a
  // pass cuts nothing. That way ASCII and ideographic spaces go in any mixture.
  for (bool cut = true; cut && !s.empty();) {
    cut = false;
    if (s.front() == ' ' || (s.front() >= '\t' && s.front() <= '\r')) s.remove_prefix(1), cut = true;
    // Asked again because the line above may have removed the last character, and back() needs
    // one.
    if (!s.empty() && (s.back() == ' ' || (s.back() >= '\t' && s.back() <= '\r')))
      s.remove_suffix(1), cut = true;
    // This space takes three bytes in UTF-8, so it is compared as a string and removed whole.
    if (s.starts_with(kIdeographicSpace)) s.remove_prefix(kIdeographicSpace.size()), cut = true;
    if (s.ends_with(kIdeographicSpace)) s.remove_suffix(kIdeographicSpace.size()), cut = true;
  }
  return clean_class_name(s);
}

uint8_t class_code_limit(bool from_las, uint8_t point_format) {
  // The lower limit holds only for LAS point formats 0 to 5, whose class field is narrower; other
  // sources get the wide one.
  return from_las && point_format <= kLastLowLasFormat ? kLasLowFormatCodeLimit : kWideCodeLimit;
}

Result<ImportCodePlan> choose_import_codes(std::span<const ImportClassRow> rows,
                                           const ClassCodesInUse& in_use) {
  ImportCodePlan plan;
  std::array<bool, 256> taken{};
  for (const ImportClassRow& row : rows) {
    // Unchecked rows take no code. Among the checked ones order matters, as an earlier row may use
    // up the code a later one would have kept.
    if (!row.checked) continue;
    const std::string name = trimmed_class_name(row.name);
    const auto code = code_for_row(row, name, in_use, taken);
    // One row without a code fails the whole plan, not just that row.
    if (!code) return Error{kNoFreeImportCodeText};
    taken[*code] = true;
    plan.code_of_source[row.source_code] = *code;
    plan.chosen.push_back({*code, name, row.colour});
  }
  return plan;
}

void apply_import_codes(const ImportCodePlan& plan, ClassTable& table, std::vector<uint8_t>& listed) {
  for (const ChosenImportCode& c : plan.chosen) {
    // A code beyond the table gets no name or colour but can still be listed below. For a joined
    // class the name is already equal, so only the colour changes.
    if (c.code < table.size()) {
      table[c.code].name = c.name;
      table[c.code].colour = c.colour;
    }
    // Codes below 11 and code 19 are not added to the list, and a code already there is not
    // repeated.
    if (c.code >= kFirstFreeCode && c.code != kReviewCode && !contains(listed, c.code))
      listed.push_back(c.code);
  }
}

std::optional<uint8_t> next_free_class_code(const ClassCodesInUse& in_use) {
  // No import is under way, so no codes are marked as taken.
  return lowest_free(in_use, {});
}

ClassEntry new_class_entry(uint8_t code) {
  // Each code turns the hue by 0.137 of a circle, which sets neighbouring codes apart. Code 11
  // gives 1.507, so h = 0.507, sector 3 and f = 0.042; the colour is then (p, q, v), or 80, 223,
  // 229.
  const double h = std::fmod(code * kHueStep, 1.0);
  const double sector_f = std::floor(6 * h);
  const double f = 6 * h - sector_f;
  const double v = kValue, p = kValue * (1 - kSaturation), q = kValue * (1 - kSaturation * f),
               t = kValue * (1 - kSaturation * (1 - f));
  double r = v, g = t, b = p;
  switch (static_cast<int>(sector_f) % 6) {
    case 0:
      r = v, g = t, b = p;
      break;
    case 1:
      r = q, g = v, b = p;
      break;
    case 2:
      r = p, g = v, b = t;
      break;
    case 3:
      r = p, g = q, b = v;
      break;
    case 4:
      r = t, g = p, b = v;
      break;
    default:
      r = v, g = p, b = q;
      break;
  }
  return ClassEntry{format_text("新しい分類({})", unsigned{code}), true,
                    Rgb{channel(r), channel(g), channel(b)}};
}

}  // namespace zelphar
