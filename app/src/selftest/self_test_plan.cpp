/*
 * Turns an environment block into one SelfTestPlan that owns copies of its text, so nothing in the
 * plan points back into the block. Small lookups find an entry by name and check or parse its
 * value, and read_self_test_plan fills the fields from them. Two notions of being set run side by
 * side: some switches need only the name, others also need a value that is valid UTF-8. A filter
 * number, cell size or EDL strength that does not parse leaves its field at the default.
 */
#include "selftest/self_test_plan.h"

#include <array>
#include <cstdlib>
#include <cstring>

#include "os/folders.h"
#include "shell/settings.h"
#include "zelphar/filter.h"
#include "zelphar/utf8.h"

namespace zelphar {
namespace {

// A name listed here makes the run a self-test, so a new hook's variable has to be added and the
// array size raised with it. A size larger than the list would leave empty names at the end, which
// match an entry that starts with an equals sign.
constexpr std::array<std::string_view, 37> kSelfTestVariables = {
    "ZELPHAR_SHOT",       "ZELPHAR_HEIGHT",      "ZELPHAR_EDL",       "ZELPHAR_FPS",       "ZELPHAR_TAB",
    "ZELPHAR_CLIPTEST",   "ZELPHAR_AUTOPICK",    "ZELPHAR_INJECT",    "ZELPHAR_OVERLAY",   "ZELPHAR_TINBENCH",
    "ZELPHAR_FILTERTEST", "ZELPHAR_ANALYSIS",    "ZELPHAR_CELL",      "ZELPHAR_BREAKTEST", "ZELPHAR_CAD",
    "ZELPHAR_LAYERS",     "ZELPHAR_SECTIONTEST", "ZELPHAR_EDITTEST",  "ZELPHAR_INVTEST",   "ZELPHAR_IMPSAVE",
    "ZELPHAR_KMLTEST",    "ZELPHAR_KMLFIT",      "ZELPHAR_BORVANE",   "ZELPHAR_TPKWAIT",   "ZELPHAR_TPKEDIT",
    "ZELPHAR_TPKOPEN",    "ZELPHAR_TPKOVER",     "ZELPHAR_TINPOPUP",  "ZELPHAR_TINTOOL",   "ZELPHAR_TPKTEST",
    "ZELPHAR_IMPORTTEST", "ZELPHAR_SAVETEST",    "ZELPHAR_EXPORTDIR", "ZELPHAR_CRSDLG",    "ZELPHAR_TXTAUTO",
    "ZELPHAR_SELTEST",    "ZELPHAR_FAKE_MEM_GB",
};

// Self-test runs load the file given to them at once, without any dialog.
constexpr std::string_view kDirectLoadHooks[] = {"ZELPHAR_SHOT", "ZELPHAR_SAVETEST", "ZELPHAR_EXPORTDIR",
                                                 "ZELPHAR_IMPORTTEST", "ZELPHAR_TXTAUTO"};

// An entry without an equals sign is all name. The result points into the entry and copies
// nothing.
std::string_view name_of(const char* entry) {
  const char* eq = std::strchr(entry, '=');
  return eq ? std::string_view(entry, static_cast<size_t>(eq - entry)) : std::string_view(entry);
}

// The value of the first entry named `name`, as the C library's lookup gives it.
const char* value_of(char** environment, std::string_view name) {
  if (environment == nullptr) return nullptr;
  for (char** e = environment; *e != nullptr; ++e) {
    if (name_of(*e) != name) continue;
    const char* eq = std::strchr(*e, '=');
    // A bare name counts as set, with an empty value.
    return eq ? eq + 1 : "";
  }
  return nullptr;
}

// A variable that is set and valid UTF-8 text.
std::optional<std::string> text_of(char** environment, std::string_view name) {
  // Unset and malformed both give nullopt, while an empty value passes as empty text.
  const char* v = value_of(environment, name);
  if (v == nullptr) return std::nullopt;
  const std::string_view s(v);
  for (size_t i = 0; i < s.size();) {
    const size_t n = utf8_sequence_length(s, i);
    // Zero means that no valid sequence starts at i; going on with it would also keep the loop
    // from advancing.
    if (n == 0) return std::nullopt;
    i += n;
  }
  return std::string(s);
}

// A plain unsigned decimal number.
std::optional<uint32_t> parse_count(const std::string& text) {
  // Nine digits reach at most 999,999,999, which fits in 32 bits, so the sum below cannot
  // overflow. Signs and spaces are refused. "42" goes to 4, then to 4 * 10 + 2.
  if (text.empty() || text.size() > 9) return std::nullopt;
  uint32_t v = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    v = v * 10 + static_cast<uint32_t>(c - '0');
  }
  return v;
}

std::optional<double> parse_double(const std::string& text) {
  if (text.empty()) return std::nullopt;
  char* end = nullptr;
  const double v = std::strtod(text.c_str(), &end);
  // The whole text has to be used up, so "2.5" is taken and "2.5m" refused.
  if (end != text.c_str() + text.size()) return std::nullopt;
  return v;
}

}  // namespace

bool is_self_test_variable(std::string_view name) {
  for (std::string_view v : kSelfTestVariables)
    if (v == name) return true;
  return false;
}

bool environment_has_self_test(char** environment) {
  if (environment == nullptr) return false;
  for (char** e = environment; *e != nullptr; ++e)
    if (is_self_test_variable(name_of(*e))) return true;
  return false;
}

SelfTestPlan read_self_test_plan(char** env) {
  // Tests for the name alone, so "ZELPHAR_OVERLAY=" already counts as set.
  const auto set = [env](std::string_view name) { return value_of(env, name) != nullptr; };
  SelfTestPlan p;
  p.any = environment_has_self_test(env);
  p.shot = text_of(env, "ZELPHAR_SHOT");
  p.height_colours = text_of(env, "ZELPHAR_HEIGHT").has_value();
  const auto edl = text_of(env, "ZELPHAR_EDL");
  p.edl_strength = edl ? static_cast<float>(parse_double(*edl).value_or(0.0)) : 0.0f;
  p.fps = text_of(env, "ZELPHAR_FPS").has_value();
  const auto tab = text_of(env, "ZELPHAR_TAB");
  p.tab = tool_tab_from(tab ? std::optional<std::string_view>(*tab) : std::nullopt);
  p.clip_test = text_of(env, "ZELPHAR_CLIPTEST");
  p.auto_pick = text_of(env, "ZELPHAR_AUTOPICK");
  p.overlay = set("ZELPHAR_OVERLAY");
  p.borvane = set("ZELPHAR_BORVANE");
  p.tin_bench = set("ZELPHAR_TINBENCH");
  p.text_auto = set("ZELPHAR_TXTAUTO");
  p.crs_dialog = set("ZELPHAR_CRSDLG");
  p.save_test = text_of(env, "ZELPHAR_SAVETEST");
  if (const auto n = text_of(env, "ZELPHAR_FILTERTEST")) p.filter_test = parse_count(*n);
  p.export_dir = text_of(env, "ZELPHAR_EXPORTDIR");
  // With a value that is not valid text, overlay above is true while this path stays unset.
  p.overlay_path = text_of(env, "ZELPHAR_OVERLAY");
  p.work_save = text_of(env, "ZELPHAR_TPKTEST");
  p.work_edit = set("ZELPHAR_TPKEDIT");
  p.work_overwrite = set("ZELPHAR_TPKOVER");
  p.work_wait_imports = set("ZELPHAR_TPKWAIT");
  p.work_open = text_of(env, "ZELPHAR_TPKOPEN");
  p.tin_popup = set("ZELPHAR_TINPOPUP");
  p.selection_test = text_of(env, "ZELPHAR_SELTEST").has_value();
  // A value that is not valid text becomes an empty scenario rather than an unset one, so
  // raw_input_hook still acts on it.
  p.inject =
      set("ZELPHAR_INJECT") ? text_of(env, "ZELPHAR_INJECT").value_or("") : std::optional<std::string>();
  p.kml_test = text_of(env, "ZELPHAR_KMLTEST");
  p.analysis = set("ZELPHAR_ANALYSIS");
  p.layers = set("ZELPHAR_LAYERS");
  p.section_test = set("ZELPHAR_SECTIONTEST");
  p.edit_test = text_of(env, "ZELPHAR_EDITTEST");
  p.invalid_test = set("ZELPHAR_INVTEST");
  p.tin_tool = set("ZELPHAR_TINTOOL");
  p.kml_fit = set("ZELPHAR_KMLFIT");
  p.break_test = set("ZELPHAR_BREAKTEST");
  p.cad = text_of(env, "ZELPHAR_CAD");
  p.import_test = text_of(env, "ZELPHAR_IMPORTTEST");
  p.import_save = text_of(env, "ZELPHAR_IMPSAVE");
  if (const auto cell = text_of(env, "ZELPHAR_CELL")) p.analysis_cell = parse_double(*cell);
  for (std::string_view hook : kDirectLoadHooks) p.direct_load = p.direct_load || set(hook);

  // The pointer is null when the variable is unset, so both parsers are called for that case too.
  p.tile_points = parse_tile_points(value_of(env, "ZELPHAR_TILE_POINTS"));
  p.max_edges = parse_max_edges(value_of(env, "ZELPHAR_MAXEDGES"));
  if (const char* dir = value_of(env, "ZELPHAR_BORVANE_DIR")) p.borvane_dir = dir;
  return p;
}

SelfTestPlan read_self_test_plan() {
  std::vector<std::string> entries = zos::environment_entries();
  // The block points into the strings of entries, so entries must not change size after this and
  // has to outlive the call. The loop takes references because pointers into copies would dangle.
  std::vector<char*> block;
  for (std::string& e : entries) block.push_back(e.data());
  // The scans of the block stop at this null.
  block.push_back(nullptr);
  return read_self_test_plan(block.data());
}

}  // namespace zelphar
