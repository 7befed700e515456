#pragma once
// Which class code each imported class gets in the open cloud, and the code of one new
// class. Every code of a merge is chosen before anything changes, so a merge that runs
// out of codes leaves the class table and the listed codes as they were.

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "zelphar/class_table.h"
#include "zelphar/result.h"

namespace zelphar {

inline constexpr const char* kNoFreeImportCodeText = "使える分類番号が足りないので、取り込めませんでした";

// LAS point formats 0 to 5 hold class codes up to 31; every other cloud up to 254.
inline constexpr uint8_t kLasLowFormatCodeLimit = 31, kWideCodeLimit = 254;
uint8_t class_code_limit(bool from_las, uint8_t point_format);

// What the choice reads of the open cloud's classes.
struct ClassCodesInUse {
  std::span<const std::pair<uint8_t, uint64_t>> counts;  // (code, points), the classes with points
  std::span<const uint8_t> listed;                       // shown without points
  const ClassTable* table = nullptr;
  uint8_t limit = kWideCodeLimit;
};

// One row of the import dialog.
struct ImportClassRow {
  std::string name;
  bool checked = false;
  uint8_t source_code = 0;  // the code in the imported file
  Rgb colour;
};

// Blanks at both ends, the ideographic space included; then cleaned as a stored name.
std::string trimmed_class_name(std::string_view s);

struct ChosenImportCode {
  uint8_t code = 0;
  std::string name;  // the row's name, trimmed
  Rgb colour;
};

struct ImportCodePlan {
  std::array<std::optional<uint8_t>, 256> code_of_source{};  // imported code -> code in the cloud
  std::vector<ChosenImportCode> chosen;                      // in row order
};

// The codes of the checked rows in row order, or kNoFreeImportCodeText when one is left
// without a code.
Result<ImportCodePlan> choose_import_codes(std::span<const ImportClassRow> rows,
                                           const ClassCodesInUse& in_use);

// Names and colours the chosen rows, and lists the new codes from 11 on (19 excepted).
void apply_import_codes(const ImportCodePlan& plan, ClassTable& table, std::vector<uint8_t>& listed);

// The lowest unused code from 11 up to the limit, 19 skipped; none when all are used.
std::optional<uint8_t> next_free_class_code(const ClassCodesInUse& in_use);
// "新しい分類(code)" and the code's own colour (a hue stepped by 0.137 a code).
ClassEntry new_class_entry(uint8_t code);

}  // namespace zelphar
