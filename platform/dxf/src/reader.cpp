// Builds the reduced document from the group pairs: the header's version and code page,
// the layer table, and the entities of the model space in stored order.
#include "reader.h"

#include <tbb/parallel_for.h>

#include <algorithm>
#include <atomic>
#include <iterator>
#include <unordered_map>
#include <vector>

#include "dxf/dxf.h"
#include "groups.h"
#include "text.h"

namespace dxf {

namespace {

using detail::Group;
using detail::GroupSource;

bool iequal_ascii(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    char x = a[i], y = b[i];
    if (x >= 'a' && x <= 'z') x = static_cast<char>(x - 32);
    if (y >= 'a' && y <= 'z') y = static_cast<char>(y - 32);
    if (x != y) return false;
  }
  return true;
}

enum class Type { Vertex, Seqend, Attrib, Line, Polyline, LwPolyline, Other };

Type type_of(std::string_view name) {
  if (name == "VERTEX") return Type::Vertex;
  if (name == "SEQEND") return Type::Seqend;
  if (name == "ATTRIB") return Type::Attrib;
  if (name == "LINE") return Type::Line;
  if (name == "POLYLINE") return Type::Polyline;
  if (name == "LWPOLYLINE") return Type::LwPolyline;
  return Type::Other;
}

EntityKind kind_of(Type t) {
  switch (t) {
    case Type::Line:
      return EntityKind::Line;
    case Type::Polyline:
      return EntityKind::Polyline;
    case Type::LwPolyline:
      return EntityKind::LwPolyline;
    default:
      return EntityKind::Other;
  }
}

// Layer names as stored, turned into UTF-8 once each; runs of entities share a layer.
// A name met before keeps its first spelling even if a later header changes the code
// page; pieces read at once look in the names of the sections before them (`earlier`).
class LayerNames {
 public:
  explicit LayerNames(const detail::TextEncoding& enc, const LayerNames* earlier = nullptr)
      : enc_(enc), earlier_(earlier) {}

  const std::string& get(std::string_view raw) {
    if (last_ && raw == last_raw_) return *last_;
    std::string key(raw);
    Map::const_iterator it;
    if (!earlier_ || (it = earlier_->names_.find(key)) == earlier_->names_.end()) {
      it = names_.find(key);
      if (it == names_.end()) it = names_.emplace(key, detail::to_utf8(raw, enc_)).first;
    }
    last_raw_ = it->first;
    last_ = &it->second;
    return *last_;
  }

 private:
  using Map = std::unordered_map<std::string, std::string>;
  const detail::TextEncoding& enc_;
  const LayerNames* earlier_;
  Map names_;
  std::string_view last_raw_;
  const std::string* last_ = nullptr;
};

// The entity being read. Its texts point into the file's bytes.
struct PendingEntity {
  bool active = false;
  Type type = Type::Other;
  std::string_view name;
  std::string_view layer_raw;
  bool paper_space = false;
  int flags = 0;
  double x = 0, y = 0, z = 0;     // first point (10/20/30); POLYLINE: its elevation
  double x2 = 0, y2 = 0, z2 = 0;  // LINE end (11/21/31)
  double elevation = 0;           // LWPOLYLINE 38
  std::vector<Point> lw_points;
};

// A piece of a section read on its own begins inside a POLYLINE it cannot see.
constexpr size_t kInherited = SIZE_MAX;

// The POLYLINE whose VERTEX entities are being taken.
struct OpenPolyline {
  bool open = false;
  size_t index = 0;  // in the entities, or kInherited
  bool three_d = false;
  double elevation = 0;
};

// Turns the groups of an ENTITIES section, or of a piece of one, into entities.
class EntityCollector {
 public:
  EntityCollector(std::vector<Entity>& out, LayerNames& names, OpenPolyline open)
      : out_(out), names_(names), open_(open) {
    if (open_.open && open_.index != kInherited) points_ = std::move(out_[open_.index].points);
  }

  // A code 0 group ends the entity before it and begins the next one.
  void begin(const Group& g) {
    finish();
    // Reset in place: the points keep their buffer from one entity to the next.
    e_.active = true;
    e_.name = g.text;
    e_.type = type_of(g.text);
    e_.layer_raw = {};
    e_.paper_space = false;
    e_.flags = 0;
    e_.x = e_.y = e_.z = e_.x2 = e_.y2 = e_.z2 = e_.elevation = 0;
    e_.lw_points.clear();
  }

  void take(const Group& g) {
    if (!e_.active) return;
    switch (g.code) {
      case 8:
        e_.layer_raw = g.text;
        break;
      case 67:
        e_.paper_space = g.integer != 0;
        break;
      case 70:
        e_.flags = static_cast<int>(g.integer);
        break;
      case 10:
        e_.x = g.real;
        if (e_.type == Type::LwPolyline) e_.lw_points.push_back({g.real, 0, 0});
        break;
      case 20:
        e_.y = g.real;
        if (e_.type == Type::LwPolyline && !e_.lw_points.empty()) e_.lw_points.back().y = g.real;
        break;
      case 30:
        e_.z = g.real;
        break;
      case 11:
        e_.x2 = g.real;
        break;
      case 21:
        e_.y2 = g.real;
        break;
      case 31:
        e_.z2 = g.real;
        break;
      case 38:
        e_.elevation = g.real;
        break;
      default:
        break;
    }
  }

  // Ends the current entity: a VERTEX goes into the open POLYLINE, a SEQEND closes it, an
  // INSERT's ATTRIBs belong to it, everything else becomes an entity of its own (paper
  // space ones are dropped).
  void finish() {
    if (!e_.active) return;
    e_.active = false;
    if (e_.type == Type::Vertex) {
      if (!open_.open) return;
      // Spline frame points and polyface face records are not positions on the line.
      const bool frame = (e_.flags & 16) != 0;
      const bool face_record = (e_.flags & 128) != 0 && (e_.flags & 64) == 0;
      if (frame || face_record) return;
      if (open_.index == kInherited) {
        lead.push_back({e_.x, e_.y, e_.z});  // the z to take is known only to the joiner
      } else {
        points_.push_back({e_.x, e_.y, open_.three_d ? e_.z : open_.elevation});
      }
      return;
    }
    // Any other entity ends a POLYLINE that lacked its SEQEND.
    lead_ended = true;
    close_polyline();
    // An ATTRIB is a value of the INSERT before it, which stands for the whole block.
    if (e_.type == Type::Seqend || e_.type == Type::Attrib || e_.paper_space) return;
    Entity out;
    out.kind = kind_of(e_.type);
    out.type = e_.name;
    out.layer = names_.get(e_.layer_raw);
    out.flags = e_.flags;
    switch (e_.type) {
      case Type::Line:
        out.points = {{e_.x, e_.y, e_.z}, {e_.x2, e_.y2, e_.z2}};
        break;
      case Type::LwPolyline:
        out.points.assign(e_.lw_points.begin(), e_.lw_points.end());
        for (Point& p : out.points) p.z = e_.elevation;
        break;
      case Type::Polyline:
        open_.open = true;
        open_.index = out_.size();
        open_.three_d = (e_.flags & (kPolyline3d | kPolygonMesh | kPolyfaceMesh)) != 0;
        open_.elevation = e_.z;
        break;
      default:
        break;
    }
    out_.push_back(std::move(out));
  }

  // Gives the open POLYLINE the points taken so far, held to their number; more may
  // follow. Called where the groups stop.
  void flush() {
    if (!open_.open || open_.index == kInherited) return;
    out_[open_.index].points.assign(points_.begin(), points_.end());
    points_.clear();
  }

  const OpenPolyline& open() const { return open_; }

  std::vector<Point> lead;  // VERTEX positions (z as stored) for the POLYLINE inherited
  bool lead_ended = false;  // something ended the inherited POLYLINE

 private:
  void close_polyline() {
    flush();
    open_.open = false;
  }

  std::vector<Entity>& out_;
  LayerNames& names_;
  OpenPolyline open_;
  PendingEntity e_;
  std::vector<Point> points_;  // of the open POLYLINE
};

bool is_end(const Group& g) {
  return g.code == 0 && g.text == "ENDSEC";
}

// A line "0" (code 0) whose next line starts with a capital letter, where
// the next line is the name of an entity. Were such a "0" a value instead, the
// line after it would be a group code, and no code starts with a letter: in a file
// that reads without fault it begins an entity.
bool is_entity_start(std::string_view bytes, size_t line, size_t nl) {
  size_t i = line;
  while (i < nl && bytes[i] == ' ') ++i;
  if (i == nl || bytes[i] != '0') return false;
  for (++i; i < nl; ++i)
    if (bytes[i] != ' ' && bytes[i] != '\t' && bytes[i] != '\r') return false;
  return nl + 1 < bytes.size() && bytes[nl + 1] >= 'A' && bytes[nl + 1] <= 'Z';
}

// The first entity start at or after `from`, or the end of the bytes.
size_t entity_start_from(std::string_view bytes, size_t from) {
  size_t line = from;
  if (line > 0 && bytes[line - 1] != '\n') {
    line = bytes.find('\n', line);
    if (line == std::string_view::npos) return bytes.size();
    ++line;
  }
  while (line < bytes.size()) {
    const size_t nl = bytes.find('\n', line);
    if (nl == std::string_view::npos) break;
    if (is_entity_start(bytes, line, nl)) return line;
    line = nl + 1;
  }
  return bytes.size();
}

// One piece of an ENTITIES section and what reading it gave.
struct Piece {
  size_t begin = 0, end = 0;
  std::vector<Entity> entities;
  std::vector<Point> lead;
  bool lead_ended = false;
  OpenPolyline open;  // at the end of the piece (index within its entities)
  bool failed = false;
  bool ended = false;  // held the section's ENDSEC
  size_t end_pos = 0;  // after the ENDSEC
  size_t groups = 0;
};

// What the pieces read at once share: where to stop and how many entities they made.
struct PieceProgress {
  std::atomic<size_t> first_stop{SIZE_MAX};  // lowest piece that met the ENDSEC or a fault
  std::atomic<size_t> entities{0};
  size_t max_entities = 0;
};

void read_piece(std::string_view bytes, size_t index, Piece& p, const detail::TextEncoding& enc,
                const LayerNames& earlier, PieceProgress& progress) {
  // Entities are counted in batches so the threads do not all write one counter.
  constexpr size_t kCountBatch = 4096;
  GroupSource src(bytes, p.begin, p.end);
  LayerNames names(enc, &earlier);
  EntityCollector c(p.entities, names, OpenPolyline{true, kInherited, false, 0});
  Group g;
  size_t counted = 0;
  auto stop = [&](bool failed) {
    p.failed = failed;
    size_t seen = progress.first_stop.load();
    while (index < seen && !progress.first_stop.compare_exchange_weak(seen, index)) {
    }
  };
  while (src.pos() < p.end) {
    if (!src.next(g)) return stop(true);
    ++p.groups;
    if (g.code != 0) {
      c.take(g);
      continue;
    }
    c.finish();
    if (p.entities.size() - counted >= kCountBatch) {
      // Past the cap (the whole section is then read again to say so), or after the
      // end of the section, where nothing read counts.
      const size_t total = progress.entities += p.entities.size() - counted;
      counted = p.entities.size();
      if (total > progress.max_entities) return stop(true);
      if (index > progress.first_stop.load()) return stop(true);
    }
    if (is_end(g)) {
      p.ended = true;
      p.end_pos = src.pos();
      break;
    }
    c.begin(g);
  }
  // The next piece starts with a code 0 group, which ends the last entity here.
  c.finish();
  c.flush();
  p.lead = std::move(c.lead);
  p.lead_ended = c.lead_ended;
  p.open = c.open();
  progress.entities += p.entities.size() - counted;
  if (p.ended) stop(false);
}

class Builder {
 public:
  Builder(std::string_view bytes, GroupSource& src, size_t max_entities, size_t piece_bytes)
      : bytes_(bytes), src_(src), max_entities_(max_entities), piece_bytes_(piece_bytes) {}

  ReadResult run() {
    ReadResult out;
    Group g;
    bool any = false;
    bool ended = false;
    while (next(g)) {
      any = true;
      if (g.code == 999) continue;
      if (g.code != 0) return fail(out, "DXFの形になっていません（" + src_.where() + "）");
      if (g.text == "EOF") {
        ended = true;
        break;
      }
      if (g.text != "SECTION") return fail(out, "DXFの形になっていません（" + src_.where() + "）");
      if (!next(g) || g.code != 2) return fail_or_cut(out);
      const std::string name(g.text);
      bool closed = false;
      if (name == "HEADER") {
        closed = read_header();
      } else if (name == "TABLES") {
        closed = read_tables();
      } else if (name == "ENTITIES") {
        closed = read_entities();
      } else {
        closed = skip_section();
      }
      if (!closed) return fail_or_cut(out);
    }
    if (src_.failed()) return fail(out, src_.error());
    if (!any) return fail(out, "DXFの中身がありません");
    (void)ended;  // a file that stops after its last ENDSEC is still complete
    out.ok = true;
    out.document = std::move(doc_);
    return out;
  }

 private:
  bool next(Group& g) { return src_.next(g); }

  ReadResult fail(ReadResult& out, std::string text) {
    out.ok = false;
    out.error = std::move(text);
    return std::move(out);
  }
  ReadResult fail_or_cut(ReadResult& out) {
    if (src_.failed()) return fail(out, src_.error());
    if (!error_.empty()) return fail(out, error_);
    return fail(out, "DXFが途中で切れています（ENDSECがありません）");
  }

  bool skip_section() {
    Group g;
    while (next(g))
      if (is_end(g)) return true;
    return false;
  }

  bool read_header() {
    Group g;
    std::string variable;
    std::string version, codepage;
    while (next(g)) {
      if (is_end(g)) {
        doc_.version = version;
        enc_ = detail::encoding_for(version, codepage);
        return true;
      }
      if (g.code == 9) {
        variable.assign(g.text);
      } else if (variable == "$ACADVER" && g.code == 1) {
        version.assign(g.text);
      } else if (variable == "$DWGCODEPAGE" && g.code == 3) {
        codepage.assign(g.text);
      }
    }
    return false;
  }

  bool read_tables() {
    Group g;
    bool in_layer_table = false;
    bool in_layer = false;
    Layer layer;
    auto finish_layer = [&] {
      if (in_layer) doc_.layers.push_back(std::move(layer));
      layer = Layer{};
      in_layer = false;
    };
    while (next(g)) {
      if (is_end(g)) {
        finish_layer();
        return true;
      }
      if (g.code == 0) {
        finish_layer();
        if (g.text == "TABLE") {
          in_layer_table = false;
          Group name;
          if (!next(name)) return false;
          if (is_end(name)) return true;
          in_layer_table = name.code == 2 && name.text == "LAYER";
        } else if (g.text == "ENDTAB") {
          in_layer_table = false;
        } else if (in_layer_table && g.text == "LAYER") {
          in_layer = true;
        }
        continue;
      }
      if (!in_layer) continue;
      if (g.code == 2) {
        layer.name = detail::to_utf8(g.text, enc_);
      } else if (g.code == 62) {
        layer.colour_index = static_cast<int>(g.integer);
      } else if (g.code == 420) {
        layer.true_colour = static_cast<uint32_t>(g.integer) & 0xFFFFFFu;
      }
    }
    return false;
  }

  std::string too_many_text() const {
    return "図形が多すぎます（" + std::to_string(max_entities_) + "個まで）";
  }

  bool read_entities() {
    if (!src_.binary() && (bytes_.size() - src_.pos()) / 2 >= piece_bytes_ && read_entities_in_pieces())
      return true;
    return read_entities_in_one_go();
  }

  bool read_entities_in_one_go() {
    EntityCollector c(doc_.entities, layer_names_, open_);
    Group g;
    while (next(g)) {
      if (g.code != 0) {
        c.take(g);
        continue;
      }
      c.finish();
      if (doc_.entities.size() > max_entities_) {
        error_ = too_many_text();
        return false;
      }
      if (is_end(g)) {
        c.flush();
        open_ = c.open();
        return true;
      }
      c.begin(g);
    }
    return false;
  }

  // Cuts the rest of the file into pieces at entity starts and reads them at once. Each
  // piece but the first starts at a line "0" followed by an entity name, which in a
  // file without faults is a group start; a piece must end exactly where the next one
  // starts. Returns false, having changed nothing, when the pieces do not make up the
  // section without fault: it is then read in one go, which finds the fault.
  bool read_entities_in_pieces() {
    const size_t start = src_.pos();
    const size_t count = (bytes_.size() - start + piece_bytes_ - 1) / piece_bytes_;
    std::vector<Piece> pieces(count);
    pieces[0].begin = start;
    for (size_t k = 1; k < count; ++k)
      pieces[k].begin = std::max(pieces[k - 1].begin, entity_start_from(bytes_, start + k * piece_bytes_));
    for (size_t k = 0; k + 1 < count; ++k) pieces[k].end = pieces[k + 1].begin;
    pieces[count - 1].end = bytes_.size();

    PieceProgress progress;
    progress.entities = doc_.entities.size();
    progress.max_entities = max_entities_;
    tbb::parallel_for(size_t{0}, count, [&](size_t k) {
      if (k > progress.first_stop.load()) return;  // past the end of the section
      read_piece(bytes_, k, pieces[k], enc_, layer_names_, progress);
    });

    // Nothing changes until the pieces are known to make up the whole section.
    size_t last = count;
    size_t entities = doc_.entities.size();
    size_t groups = 0;
    for (size_t k = 0; k < count && last == count; ++k) {
      if (pieces[k].failed || (!pieces[k].ended && k + 1 == count)) return false;
      entities += pieces[k].entities.size();
      groups += pieces[k].groups;
      if (pieces[k].ended) last = k;
    }
    if (entities > max_entities_) return false;

    doc_.entities.reserve(entities);
    std::vector<const std::vector<Point>*> leads;  // for the POLYLINE open in open_
    auto add_leads = [&] {
      if (leads.empty()) return;
      std::vector<Point>& points = doc_.entities[open_.index].points;
      size_t n = points.size();
      for (const auto* l : leads) n += l->size();
      points.reserve(n);
      for (const auto* l : leads)
        for (const Point& p : *l) points.push_back({p.x, p.y, open_.three_d ? p.z : open_.elevation});
      leads.clear();
    };
    for (size_t k = 0; k <= last; ++k) {
      Piece& p = pieces[k];
      if (open_.open && !p.lead.empty()) leads.push_back(&p.lead);
      if (p.lead_ended) {
        add_leads();
        open_ = p.open;
        if (open_.open) open_.index += doc_.entities.size();
      }
      doc_.entities.insert(doc_.entities.end(), std::make_move_iterator(p.entities.begin()),
                           std::make_move_iterator(p.entities.end()));
      std::vector<Entity>().swap(p.entities);
    }
    add_leads();
    // Every group takes two lines.
    src_.resume_at(pieces[last].end_pos, src_.lines() + 2 * groups);
    return true;
  }

  std::string_view bytes_;
  GroupSource& src_;
  size_t max_entities_;
  size_t piece_bytes_;
  Document doc_;
  detail::TextEncoding enc_;
  std::string error_;
  LayerNames layer_names_{enc_};
  OpenPolyline open_;
};

}  // namespace

const Layer* Document::find_layer(std::string_view name) const {
  for (const Layer& l : layers)
    if (iequal_ascii(l.name, name)) return &l;
  return nullptr;
}

namespace detail {

ReadResult read_dxf_in_pieces(std::string_view bytes, size_t max_entities, size_t piece_bytes) {
  GroupSource src(bytes);
  return Builder(bytes, src, max_entities, std::max<size_t>(piece_bytes, 1)).run();
}

}  // namespace detail

ReadResult read_dxf(std::string_view bytes, size_t max_entities) {
  return detail::read_dxf_in_pieces(bytes, max_entities, detail::kEntityPieceBytes);
}

}  // namespace dxf
