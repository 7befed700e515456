/*
 * Runs the classification steps in sequence and writes their results into the cloud's classes. One
 * chain goes 1, 2, 3 and optionally 4; the other goes from 11 to 15. For each step run_chain_step
 * computes marks from a const cloud, apply_chain_step then writes them through the undo history,
 * and next_chain_step names the successor. Later steps thus work on the classes left by earlier
 * ones, so the order matters.
 */
#include "zelphar/filter_chain.h"

#include "zelphar/text_format.h"

namespace zelphar {

namespace {

constexpr double kLowestBand = -100.0;
constexpr double kHighestBand = 100000.0;
constexpr const char* kBadRangeText = "範囲の指定が正しくないため、始められませんでした";

std::string join(const std::vector<std::string>& texts, const char* sep) {
  std::string out;
  for (size_t i = 0; i < texts.size(); ++i) {
    if (i) out += sep;
    out += texts[i];
  }
  return out;
}

Result<IndexList> candidates_of(const PointCloud& cloud, const std::optional<Region>& target,
                                const ClassMask& visibility) {
  const Region region = target ? *target : whole_plane_region();
  return select_in_region(cloud, region, visibility);
}

}  // namespace

// Pairs a step with its filter and the class given to the marked points. Step 4 has no case of its
// own: it and every unlisted number take the default, FloatingGround with class 1.
ChainStepInfo chain_step_info(uint8_t step) {
  switch (step) {
    case 1:
      return {FilterKind::Ground, 1};
    case 2:
      return {FilterKind::Wall, 2};
    case 3:
      return {FilterKind::Review, 19};
    case 11:
      return {FilterKind::Building, 6};
    case 12:
      return {FilterKind::Wire, 14};
    case 13:
      return {FilterKind::HeightBand, 3};
    case 14:
      return {FilterKind::HeightBand, 4};
    case 15:
      return {FilterKind::HeightBand, 5};
    default:
      return {FilterKind::FloatingGround, 1};
  }
}

// Steps 13 to 15 share their limits, so the three bands meet without a gap: with 0.5 and 2.0 they
// are -100 to 0.5, 0.5 to 2.0 and 2.0 to 100000. If the first limit exceeds the second, step 14
// ends in the band error of run_filter_on. Other steps get the parameters unchanged.
FilterParams chain_step_params(uint8_t step, const FilterParams& params) {
  FilterParams p = params;
  if (step == 13) p.band_min = kLowestBand, p.band_max = params.veg_low_mid;
  if (step == 14) p.band_min = params.veg_low_mid, p.band_max = params.veg_mid_high;
  if (step == 15) p.band_min = params.veg_mid_high, p.band_max = kHighestBand;
  return p;
}

Result<ChainStepRun> run_chain_step(const PointCloud& cloud, uint8_t step, const FilterParams& params,
                                    const std::optional<Region>& target, const ClassMask& visibility,
                                    ProgressCells& cells, uint64_t tile_points) {
  Result<IndexList> candidates = candidates_of(cloud, target, visibility);
  if (!candidates) return candidates.err();
  MarkResult marks = run_filter_on(cloud, chain_step_info(step).kind, chain_step_params(step, params),
                                   *candidates, cells, tile_points);
  if (!marks) return marks.err();
  // The candidates are returned beside the marks because step 1 must also classify the points that
  // were not marked.
  return ChainStepRun{std::move(*candidates), std::move(*marks)};
}

std::string apply_chain_step(ClassEditHistory& history, PointCloud& cloud, uint8_t step,
                             const ChainStepRun& run) {
  const ChainStepInfo info = chain_step_info(step);
  std::string text;
  // Step 1 sets two classes: its marks are the points that are not ground, and the remaining
  // candidates become ground. With candidates 3, 5, 8 and mark 5, points 3 and 8 get class 2 and
  // point 5 gets class 1. The two edits are separate calls on the history, which is why the
  // closing message counts two undo steps for the ground stage.
  if (step == 1) {
    const std::vector<uint8_t> marked = mark_mask_of(run.marks, cloud.size());
    std::vector<uint32_t> ground;
    for (uint32_t id : run.candidates) {
      if (id < marked.size() && !marked[id]) ground.push_back(id);
    }
    const uint64_t a = set_classes_with_undo(history, cloud.classes, ground, 2);
    const uint64_t b = set_classes_with_undo(history, cloud.classes, run.marks, 1);
    text = format_text("地面 {} 点、地面以外 {} 点に分けました", a, b);
  } else {
    const uint64_t n = set_classes_with_undo(history, cloud.classes, run.marks, info.new_class);
    switch (step) {
      case 2:
        text = format_text("擁壁・斜面 {} 点を地面にしました", n);
        break;
      case 3:
        text = format_text("要確認（19）{} 点", n);
        break;
      case 11:
        text = format_text("建物（6）{} 点", n);
        break;
      case 12:
        text = format_text("電線（14）{} 点", n);
        break;
      case 13:
        text = format_text("草（3）{} 点", n);
        break;
      case 14:
        text = format_text("中くらいの植生（4）{} 点", n);
        break;
      case 15:
        text = format_text("高い植生（5）{} 点", n);
        break;
      default:
        text = format_text("浮いた地面（木・屋根）{} 点を地面以外(1)に戻しました", n);
        break;
    }
  }
  // The histogram is derived from the classes, so it has to be recounted after the last edit.
  cloud.class_histogram = count_classes(cloud.classes);
  return text;
}

// Steps 4 and 15 have no successor, nor does any number outside the two chains, so such a start
// runs a single step.
std::optional<uint8_t> next_chain_step(uint8_t step, bool chain_floating_last) {
  if (step == 1 || step == 2) return static_cast<uint8_t>(step + 1);
  if (step == 3) return chain_floating_last ? std::optional<uint8_t>(4) : std::nullopt;
  if (step >= 11 && step <= 14) return static_cast<uint8_t>(step + 1);
  return std::nullopt;
}

std::string chain_finished_message(uint8_t first_step, const std::vector<std::string>& step_texts) {
  if (first_step >= kFeatureChainFirstStep) {
    return "地物の自動分類が終わりました: " + join(step_texts, " / ") +
           "。全部戻すときは、上の「戻る」を、変わった分だけ（最初に前の地物を1へ戻した分を含む）";
  }
  return "自動分類が終わりました: " + join(step_texts, " / ") +
         "。全部戻すときは、上の「戻る」を、変わった分だけ（地面の段階は2回分）";
}

std::string chain_failure_message(const std::string& failure) {
  return "できませんでした: " + failure + "（ここまでの分類は反映済みです。「戻す」で戻せます）";
}

// Returns to class 1 the candidates holding a class that steps 11 to 15 assign, so that a new run
// does not build on old results. Points outside the region or the visibility mask keep theirs. The
// classes are indexed directly and need an entry for each candidate.
Result<uint64_t> reset_feature_classes(ClassEditHistory& history, PointCloud& cloud,
                                       const std::optional<Region>& target, const ClassMask& visibility) {
  if (target && !validate_region(*target)) return Error{kBadRangeText};
  Result<IndexList> candidates = candidates_of(cloud, target, visibility);
  if (!candidates) return Error{kBadRangeText};
  std::vector<uint32_t> features;
  for (uint32_t id : *candidates) {
    const uint8_t c = cloud.classes[id];
    if (c == 3 || c == 4 || c == 5 || c == 6 || c == 14) features.push_back(id);
  }
  const uint64_t n = set_classes_with_undo(history, cloud.classes, features, 1);
  cloud.class_histogram = count_classes(cloud.classes);
  return n;
}

Result<std::string> run_chain_to_end(ClassEditHistory& history, PointCloud& cloud, uint8_t first_step,
                                     const FilterParams& params, const std::optional<Region>& target,
                                     const ClassMask& visibility, ProgressCells& cells,
                                     uint64_t tile_points) {
  // The reset precedes the first step and is an undoable edit of its own. Its error is returned
  // without the failure wrapper, whose text says that earlier results were applied.
  if (first_step >= kFeatureChainFirstStep) {
    Result<uint64_t> reset = reset_feature_classes(history, cloud, target, visibility);
    if (!reset) return reset.err();
  }
  std::vector<std::string> texts;
  std::optional<uint8_t> step = first_step;
  while (step) {
    // Candidates are selected afresh for each step from the cloud as the previous step left it. A
    // failure or cancel ends the chain but does not roll back the steps already applied.
    Result<ChainStepRun> run = run_chain_step(cloud, *step, params, target, visibility, cells, tile_points);
    if (!run) return Error{chain_failure_message(run.err().text)};
    texts.push_back(apply_chain_step(history, cloud, *step, *run));
    step = next_chain_step(*step, params.chain_floating_last != 0);
  }
  return chain_finished_message(first_step, texts);
}

// Turns an index list into one byte per point for constant-time lookup. Indices past the end are
// ignored and duplicates have no further effect.
std::vector<uint8_t> mark_mask_of(std::span<const uint32_t> marks, size_t point_count) {
  std::vector<uint8_t> mask(point_count, 0);
  for (uint32_t id : marks) {
    if (id < point_count) mask[id] = 1;
  }
  return mask;
}

std::string single_tool_message(size_t marks) {
  return format_text("無効点: {} 点", marks);
}

}  // namespace zelphar
