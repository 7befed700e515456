/*
 * Keeps class, TIN and drawing edits in one list in the order they were made. Records before
 * `position` are applied and those from it on are undone. A new edit cuts off the undone part, and
 * undo and redo carry out the record beside the cursor and move the cursor only after success.
 * When a record no longer matches its data, all records of its kind are dropped and the step is
 * tried again on the rest. Class changes also raise class_generation.
 */
#include "state/edit_history.h"

#include <algorithm>
#include <utility>

#include "zelphar/text_format.h"

namespace zelphar {
namespace {

EditKind kind_of(const EditRecord& r) {
  if (std::holds_alternative<ClassEditRecord>(r)) return EditKind::Classes;
  if (std::holds_alternative<TinEditStep>(r)) return EditKind::Tin;
  return EditKind::Drawing;
}

// Drawing edits have no bound; SIZE_MAX is never exceeded.
size_t bound_of(EditKind kind) {
  switch (kind) {
    case EditKind::Classes:
      return kMaxClassEdits;
    case EditKind::Tin:
      return kMaxTinSnapshots;
    default:
      return SIZE_MAX;
  }
}

size_t count_of(const EditHistory& h, EditKind kind) {
  return static_cast<size_t>(std::count_if(h.records.begin(), h.records.end(),
                                           [&](const EditRecord& r) { return kind_of(r) == kind; }));
}

// Keeps the records `drop` refuses, the cursor staying between the same records.
template <class Drop>
void erase_records(EditHistory& h, const Drop& drop) {
  std::vector<EditRecord> kept;
  size_t position = 0;
  for (size_t i = 0; i < h.records.size(); ++i) {
    if (drop(i, h.records[i])) continue;
    // Counts the kept records that lay before the old cursor. With position 3 of 5 and records 1
    // and 4 dropped, three remain and the cursor becomes 2.
    if (i < h.position) ++position;
    kept.push_back(std::move(h.records[i]));
  }
  h.records = std::move(kept);
  h.position = position;
}

void push_record(EditHistory& h, EditRecord record) {
  const EditKind kind = kind_of(record);
  // Drops the undone records of every kind, not only of the new record's kind.
  h.records.resize(h.position);
  h.records.push_back(std::move(record));
  h.position = h.records.size();
  if (count_of(h, kind) <= bound_of(kind)) return;
  const auto oldest =
      std::find_if(h.records.begin(), h.records.end(), [&](const auto& r) { return kind_of(r) == kind; });
  // One push adds one record, so removing the oldest of that kind is enough to return to the
  // bound. It lies before the cursor, which therefore moves back by one.
  h.records.erase(oldest);
  --h.position;
}

enum class Applied { Done, Stale, Unavailable };

// Carries the record out in the given direction; Stale records point at data that is gone.
Applied apply_record(EditHistory& h, EditRecord& record, const EditTargets& t, bool undo, StepOutcome& out) {
  if (auto* c = std::get_if<ClassEditRecord>(&record)) {
    if (t.classes.empty()) return Applied::Unavailable;
    if (t.classes.size() != h.point_count) return Applied::Stale;
    out.points = write_class_edit(c->edit, t.classes, undo);
    ++h.class_generation;
  } else if (auto* tin = std::get_if<TinEditStep>(&record)) {
    if (!t.tin || t.tin_key != tin->tin_key) return Applied::Stale;
    // The swap leaves the other TIN in the record, so the same line serves undo and redo.
    std::swap(*t.tin, tin->other);
  } else {
    auto& edit = std::get<DrawingEditStep>(record);
    if (!t.layers) return Applied::Unavailable;
    const bool changes = cad_edit_changes_breaklines(edit, *t.layers);
    if (!exchange_cad_edit(edit, *t.layers)) return Applied::Stale;
    out.breaklines_changed = changes;
  }
  out.kind = kind_of(record);
  return Applied::Done;
}

// Runs one step at `index`; a stale record drops its whole kind and the step is retried
// on what is left, so the user always undoes something that still applies.
template <class Pick>
StepOutcome step(EditHistory& h, const EditTargets& t, bool undo, const Pick& pick) {
  for (;;) {
    // Picked anew in each round, because dropping a kind shifts indices and the cursor. Each stale
    // round removes at least the picked record, so the loop ends.
    const std::optional<size_t> index = pick();
    if (!index) return {};
    StepOutcome out;
    switch (apply_record(h, h.records[*index], t, undo, out)) {
      case Applied::Done:
        return out;
      case Applied::Unavailable:
        return {};
      case Applied::Stale:
        forget_kind(h, kind_of(h.records[*index]));
        break;
    }
  }
}

std::optional<size_t> newest_applied_index(const EditHistory& h, EditKind kind) {
  // The test comes before the decrement, so the body sees position - 1 down to 0 and the unsigned
  // index does not wrap when position is 0.
  for (size_t i = h.position; i-- > 0;)
    if (kind_of(h.records[i]) == kind) return i;
  return std::nullopt;
}

}  // namespace

// Returns the number of points changed. Class records hold point indices, so those made for
// another point count are dropped first.
uint64_t edit_classes(EditHistory& history, std::span<uint8_t> classes, std::span<const uint32_t> indices,
                      uint8_t new_class) {
  if (history.point_count != classes.size()) {
    forget_kind(history, EditKind::Classes);
    history.point_count = classes.size();
  }
  ClassEditRecord record;
  record.edit = change_classes_compact(classes, indices, new_class, &record.codes);
  const uint64_t changed = changed_points(record.edit);
  // An edit that changes nothing is not recorded, so the undone records stay available for redo.
  if (changed == 0) return 0;
  push_record(history, std::move(record));
  ++history.class_generation;
  return changed;
}

// The edits are already in the classes; this only takes over their records. Those past
// applied.position were undone and are left out.
void record_applied_class_edits(EditHistory& history, uint64_t point_count, ClassEditHistory&& applied) {
  if (history.point_count != point_count) {
    forget_kind(history, EditKind::Classes);
    history.point_count = point_count;
  }
  const size_t n = std::min<size_t>(applied.position, applied.records.size());
  for (size_t k = 0; k < n; ++k) {
    ClassEdit& e = applied.records[k];
    if (changed_points(e) == 0) continue;
    ClassEditRecord r;
    // The codes are read before the edit is moved into the record.
    r.codes = class_edit_codes(e);
    // Releases spare capacity, since the record may stay in the history for long.
    e.indices.shrink_to_fit();
    e.previous_classes.shrink_to_fit();
    r.edit = std::move(e);
    push_record(history, std::move(r));
    ++history.class_generation;
  }
}

void record_edit(EditHistory& history, EditStep step) {
  std::visit([&](auto& s) { push_record(history, std::move(s)); }, step);
}

StepOutcome undo_edit(EditHistory& history, const EditTargets& targets) {
  StepOutcome out = step(history, targets, true, [&]() -> std::optional<size_t> {
    if (history.position == 0) return std::nullopt;
    return history.position - 1;
  });
  if (out.kind) --history.position;
  return out;
}

StepOutcome redo_edit(EditHistory& history, const EditTargets& targets) {
  StepOutcome out = step(history, targets, false, [&]() -> std::optional<size_t> {
    if (history.position >= history.records.size()) return std::nullopt;
    return history.position;
  });
  if (out.kind) ++history.position;
  return out;
}

// Undoes the newest edit of one kind even when newer edits of other kinds lie above it. That step
// cannot be redone.
StepOutcome undo_newest_of(EditHistory& history, const EditTargets& targets, EditKind kind) {
  std::optional<size_t> done;
  StepOutcome out = step(history, targets, true, [&] { return done = newest_applied_index(history, kind); });
  if (!out.kind) return out;
  // A record before the cursor counts as applied, so the undone one must leave the list. With four
  // records, position 3 and record 1 undone, the fourth is cut off, record 1 is erased and the
  // cursor ends at 2.
  history.records.resize(history.position);
  history.records.erase(history.records.begin() + static_cast<std::ptrdiff_t>(*done));
  history.position = history.records.size();
  return out;
}

// The pointer goes into the record list, so it is valid only until the history next changes.
const EditRecord* newest_applied(const EditHistory& history, EditKind kind) {
  const auto i = newest_applied_index(history, kind);
  return i ? &history.records[*i] : nullptr;
}

void reset_history(EditHistory& history, uint64_t point_count) {
  history = EditHistory{};
  history.point_count = point_count;
}

// Appended points leave earlier indices valid, so class records survive growth. The new count must
// be stored, or apply_record would take them for stale.
void note_points_appended(EditHistory& history, uint64_t point_count) {
  if (point_count < history.point_count) forget_kind(history, EditKind::Classes);
  history.point_count = point_count;
}

void forget_class_codes(EditHistory& history, const std::bitset<256>& codes) {
  auto mentions = [&](const EditRecord& r) {
    const auto* c = std::get_if<ClassEditRecord>(&r);
    return c && (c->codes & codes).any();
  };
  // Class records undo in order: an applied record that goes takes the older ones with
  // it, an undone one the newer ones.
  std::optional<size_t> newest_applied_hit, oldest_undone_hit;
  // The last applied hit and the first undone hit are kept. With five class records, position 3
  // and hits at 1 and 4, records 0, 1 and 4 go, 2 and 3 stay, and the cursor becomes 1.
  for (size_t i = 0; i < history.records.size(); ++i) {
    if (!mentions(history.records[i])) continue;
    if (i < history.position) newest_applied_hit = i;
    if (i >= history.position && !oldest_undone_hit) oldest_undone_hit = i;
  }
  erase_records(history, [&](size_t i, const EditRecord& r) {
    if (kind_of(r) != EditKind::Classes) return false;
    return (newest_applied_hit && i <= *newest_applied_hit) || (oldest_undone_hit && i >= *oldest_undone_hit);
  });
}

void forget_kind(EditHistory& history, EditKind kind) {
  erase_records(history, [&](size_t, const EditRecord& r) { return kind_of(r) == kind; });
}

// Only class steps report a point count. An outcome without a kind gives the nothing-left text,
// also when the data was merely unavailable.
std::string class_step_message(const StepOutcome& outcome, bool undo) {
  const char* done = undo ? "元に戻しました" : "やり直しました";
  if (!outcome.kind) return kNothingLeftText;
  if (*outcome.kind != EditKind::Classes) return done;
  return format_text("{} 点を{}", outcome.points, done);
}

}  // namespace zelphar
