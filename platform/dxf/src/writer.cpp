// A new AC1032 ASCII drawing: the standard tables, the model and paper space blocks and
// layouts, the layers and one 3-D POLYLINE per line. Every object gets a handle and its
// owner, as CAD programs expect of R2000 and later files.
#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>

#include "dxf/dxf.h"
#include "text.h"

namespace dxf {

namespace {

constexpr size_t kMaxLayerNameChars = 255;
constexpr std::string_view kForbiddenInNames = "<>/\\\":;?*|=`,";

std::string upper_ascii(std::string_view s) {
  std::string out(s);
  for (char& c : out)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 32);
  return out;
}

size_t utf8_chars(std::string_view s) {
  size_t n = 0;
  for (char c : s)
    if ((static_cast<unsigned char>(c) & 0xC0) != 0x80) ++n;
  return n;
}

class Out {
 public:
  std::string text;

  void str(int code, std::string_view value) {
    code_line(code);
    text += value;
    text += "\r\n";
  }
  void real(int code, double v) {
    code_line(code);
    // Fixed notation reads best in CAD programs; a value too large or too small for it
    // (fixed needs hundreds of digits there) is written in exponent form, which readers
    // of DXF take as well. to_chars leaves the buffer undefined when it does not fit.
    char buf[64];
    std::to_chars_result r = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::fixed);
    if (r.ec != std::errc()) r = std::to_chars(buf, buf + sizeof buf, v);
    std::string_view s(buf, static_cast<size_t>(r.ptr - buf));
    text += s;
    if (s.find_first_of(".e") == std::string_view::npos) text += ".0";
    text += "\r\n";
  }
  void integer(int code, long long v) {
    code_line(code);
    text += std::to_string(v);
    text += "\r\n";
  }
  void handle(int code, uint64_t h) {
    code_line(code);
    char buf[20];
    auto [end, ec] = std::to_chars(buf, buf + sizeof buf, h, 16);
    (void)ec;
    for (char* p = buf; p < end; ++p)
      if (*p >= 'a' && *p <= 'f') *p = static_cast<char>(*p - 32);
    text.append(buf, end);
    text += "\r\n";
  }
  void point(int code, double x, double y, double z) {
    real(code, x);
    real(code + 10, y);
    real(code + 20, z);
  }
  void point2(int code, double x, double y) {
    real(code, x);
    real(code + 10, y);
  }

 private:
  void code_line(int code) {
    // Right-aligned in three columns, as AutoCAD writes them.
    if (code < 10) {
      text += "  ";
    } else if (code < 100) {
      text += ' ';
    }
    text += std::to_string(code);
    text += "\r\n";
  }
};

struct Handles {
  uint64_t next = 1;
  uint64_t take() { return next++; }
};

struct Extent {
  double min[3] = {0, 0, 0}, max[3] = {0, 0, 0};
  bool any = false;
  void add(const Point& p) {
    const double v[3] = {p.x, p.y, p.z};
    for (int i = 0; i < 3; ++i) {
      if (!any || v[i] < min[i]) min[i] = v[i];
      if (!any || v[i] > max[i]) max[i] = v[i];
    }
    any = true;
  }
};

void begin_table(Out& o, std::string_view name, uint64_t handle, long long count) {
  o.str(0, "TABLE");
  o.str(2, name);
  o.handle(5, handle);
  o.handle(330, 0);
  o.str(100, "AcDbSymbolTable");
  o.integer(70, count);
}

void record_head(Out& o, std::string_view type, uint64_t handle, uint64_t owner, std::string_view subclass,
                 int handle_code = 5) {
  o.str(0, type);
  o.handle(handle_code, handle);
  o.handle(330, owner);
  o.str(100, "AcDbSymbolTableRecord");
  o.str(100, subclass);
}

// An object owned by a dictionary, which also gets its reactor.
void object_head(Out& o, std::string_view type, uint64_t handle, uint64_t owner) {
  o.str(0, type);
  o.handle(5, handle);
  o.str(102, "{ACAD_REACTORS");
  o.handle(330, owner);
  o.str(102, "}");
  o.handle(330, owner);
}

void write_layout(Out& o, uint64_t handle, uint64_t owner, std::string_view name, int order,
                  uint64_t block_record, std::optional<uint64_t> viewport, bool model) {
  object_head(o, "LAYOUT", handle, owner);
  o.str(100, "AcDbPlotSettings");
  o.str(1, "");
  o.str(2, "none_device");
  o.str(4, "ISO_A3_(420.00_x_297.00_MM)");
  o.str(6, "");
  for (int code : {40, 41, 42, 43}) o.real(code, 0);
  o.real(44, 420);
  o.real(45, 297);
  for (int code : {46, 47, 48, 49}) o.real(code, 0);
  o.real(140, 0);
  o.real(141, 0);
  o.real(142, 1);
  o.real(143, 1);
  o.integer(70, model ? 1712 : 688);
  o.integer(72, 1);
  o.integer(73, 0);
  o.integer(74, 5);
  o.str(7, "");
  o.integer(75, 16);
  o.integer(76, 0);
  o.integer(77, 2);
  o.integer(78, 300);
  o.real(147, 1);
  o.real(148, 0);
  o.real(149, 0);
  o.str(100, "AcDbLayout");
  o.str(1, name);
  o.integer(70, 1);
  o.integer(71, order);
  o.point2(10, 0, 0);
  o.point2(11, 420, 297);
  o.point(12, 0, 0, 0);
  o.point(14, 0, 0, 0);
  o.point(15, 0, 0, 0);
  o.real(146, 0);
  o.point(13, 0, 0, 0);
  o.point(16, 1, 0, 0);
  o.point(17, 0, 1, 0);
  o.integer(76, 0);
  o.handle(330, block_record);
  if (viewport) o.handle(331, *viewport);
}

using detail::LayerEntry;
using detail::PolylineEntry;

// Every object's handle, taken in one fixed order; the entities follow the last of them.
struct DocumentHandles {
  uint64_t t_vport, t_ltype, t_layer, t_style, t_view, t_ucs, t_appid, t_dimstyle, t_block_record;
  uint64_t vport, lt_byblock, lt_bylayer, lt_continuous;
  uint64_t style, appid, dimstyle;
  uint64_t br_model, br_paper;
  uint64_t blk_model, end_model, blk_paper, end_paper;
  uint64_t dict_root, dict_group, dict_layout;
  uint64_t layout_model, layout_paper;
  // Objects CAD programs create in every drawing and look for: layers point at the
  // default plot style and the global material.
  uint64_t dict_plotstyle, plotstyle_normal, dict_material;
  uint64_t material_byblock, material_bylayer, material_global;
  std::vector<std::pair<const char*, uint64_t>> empty_dictionaries;
  std::vector<uint64_t> layers;
  uint64_t first_entity, handseed;
};

DocumentHandles assign_handles(size_t layer_count, const std::vector<PolylineEntry>& polylines) {
  Handles h;
  DocumentHandles d;
  for (uint64_t* t : {&d.t_vport,
                      &d.t_ltype,
                      &d.t_layer,
                      &d.t_style,
                      &d.t_view,
                      &d.t_ucs,
                      &d.t_appid,
                      &d.t_dimstyle,
                      &d.t_block_record,
                      &d.vport,
                      &d.lt_byblock,
                      &d.lt_bylayer,
                      &d.lt_continuous,
                      &d.style,
                      &d.appid,
                      &d.dimstyle,
                      &d.br_model,
                      &d.br_paper,
                      &d.blk_model,
                      &d.end_model,
                      &d.blk_paper,
                      &d.end_paper,
                      &d.dict_root,
                      &d.dict_group,
                      &d.dict_layout,
                      &d.layout_model,
                      &d.layout_paper,
                      &d.dict_plotstyle,
                      &d.plotstyle_normal,
                      &d.dict_material,
                      &d.material_byblock,
                      &d.material_bylayer,
                      &d.material_global})
    *t = h.take();
  for (const char* name : {"ACAD_COLOR", "ACAD_MLEADERSTYLE", "ACAD_MLINESTYLE", "ACAD_PLOTSETTINGS",
                           "ACAD_SCALELIST", "ACAD_TABLESTYLE", "ACAD_VISUALSTYLE"})
    d.empty_dictionaries.emplace_back(name, h.take());
  for (size_t i = 0; i < layer_count; ++i) d.layers.push_back(h.take());
  size_t entity_handles = 0;
  for (const PolylineEntry& p : polylines) entity_handles += p.points.size() + 2;
  d.first_entity = h.next;
  d.handseed = d.first_entity + entity_handles;
  return d;
}

void begin_section(Out& o, std::string_view name) {
  o.str(0, "SECTION");
  o.str(2, name);
}

void write_header(Out& o, const Extent& ext, uint64_t handseed) {
  begin_section(o, "HEADER");
  o.str(9, "$ACADVER");
  o.str(1, "AC1032");
  o.str(9, "$DWGCODEPAGE");
  o.str(3, "ANSI_932");
  o.str(9, "$INSBASE");
  o.point(10, 0, 0, 0);
  o.str(9, "$EXTMIN");
  o.point(10, ext.min[0], ext.min[1], ext.min[2]);
  o.str(9, "$EXTMAX");
  o.point(10, ext.max[0], ext.max[1], ext.max[2]);
  o.str(9, "$LIMMIN");
  o.point2(10, ext.min[0], ext.min[1]);
  o.str(9, "$LIMMAX");
  o.point2(10, ext.max[0], ext.max[1]);
  o.str(9, "$CLAYER");
  o.str(8, "0");
  o.str(9, "$LUNITS");
  o.integer(70, 2);
  o.str(9, "$INSUNITS");
  o.integer(70, 6);  // metres
  o.str(9, "$MEASUREMENT");
  o.integer(70, 1);
  o.str(9, "$HANDSEED");
  o.handle(5, handseed);
  o.str(0, "ENDSEC");
}

// The object types of the OBJECTS section that are not built in.
void write_classes(Out& o) {
  begin_section(o, "CLASSES");
  const struct {
    const char* record;
    const char* cpp;
    int proxy_flags;
  } classes[] = {{"ACDBDICTIONARYWDFLT", "AcDbDictionaryWithDefault", 0},
                 {"ACDBPLACEHOLDER", "AcDbPlaceHolder", 0},
                 {"LAYOUT", "AcDbLayout", 0},
                 {"MATERIAL", "AcDbMaterial", 1153}};
  for (const auto& c : classes) {
    o.str(0, "CLASS");
    o.str(1, c.record);
    o.str(2, c.cpp);
    o.str(3, "ObjectDBX Classes");
    o.integer(90, c.proxy_flags);
    o.integer(91, 0);
    o.integer(280, 0);
    o.integer(281, 0);
  }
  o.str(0, "ENDSEC");
}

// The active viewport looks at the whole drawing.
void write_vport_table(Out& o, const DocumentHandles& d, const Extent& ext) {
  begin_table(o, "VPORT", d.t_vport, 1);
  record_head(o, "VPORT", d.vport, d.t_vport, "AcDbViewportTableRecord");
  o.str(2, "*Active");
  o.integer(70, 0);
  o.point2(10, 0, 0);
  o.point2(11, 1, 1);
  // Halves first: the sum or span of extreme coordinates would overflow to infinity.
  const double cx = ext.min[0] / 2 + ext.max[0] / 2, cy = ext.min[1] / 2 + ext.max[1] / 2;
  const double w = ext.max[0] / 2 - ext.min[0] / 2, hgt = ext.max[1] / 2 - ext.min[1] / 2;
  const double view_h = std::min(std::max({hgt, w / 1.5, 0.5}) * 2.2, std::numeric_limits<double>::max());
  o.point2(12, cx, cy);
  o.point2(13, 0, 0);
  o.point2(14, 1, 1);
  o.point2(15, 1, 1);
  o.point(16, 0, 0, 1);
  o.point(17, 0, 0, 0);
  o.real(40, view_h);
  o.real(41, 1.5);
  o.real(42, 50);
  o.real(43, 0);
  o.real(44, 0);
  o.real(50, 0);
  o.real(51, 0);
  o.integer(71, 0);
  o.integer(72, 100);
  o.integer(73, 1);
  o.integer(74, 3);
  o.integer(75, 0);
  o.integer(76, 0);
  o.integer(77, 0);
  o.integer(78, 0);
  o.integer(281, 0);
  o.integer(65, 1);
  o.point(110, 0, 0, 0);
  o.point(111, 1, 0, 0);
  o.point(112, 0, 1, 0);
  o.integer(79, 0);
  o.real(146, 0);
  o.str(0, "ENDTAB");
}

void write_ltype_table(Out& o, const DocumentHandles& d) {
  begin_table(o, "LTYPE", d.t_ltype, 3);
  const struct {
    uint64_t handle;
    const char* name;
    const char* description;
  } ltypes[] = {{d.lt_byblock, "ByBlock", ""},
                {d.lt_bylayer, "ByLayer", ""},
                {d.lt_continuous, "Continuous", "Solid line"}};
  for (const auto& lt : ltypes) {
    record_head(o, "LTYPE", lt.handle, d.t_ltype, "AcDbLinetypeTableRecord");
    o.str(2, lt.name);
    o.integer(70, 0);
    o.str(3, lt.description);
    o.integer(72, 65);
    o.integer(73, 0);
    o.real(40, 0);
  }
  o.str(0, "ENDTAB");
}

void write_layer_table(Out& o, const DocumentHandles& d, const std::vector<LayerEntry>& layers) {
  begin_table(o, "LAYER", d.t_layer, static_cast<long long>(layers.size()));
  for (size_t i = 0; i < layers.size(); ++i) {
    const LayerEntry& l = layers[i];
    record_head(o, "LAYER", d.layers[i], d.t_layer, "AcDbLayerTableRecord");
    o.str(2, l.name);
    o.integer(70, 0);
    o.integer(62, l.given ? nearest_aci(l.rgb) : 7);
    if (l.given) o.integer(420, l.rgb);
    o.str(6, "Continuous");
    o.integer(370, -3);
    o.handle(390, d.plotstyle_normal);
    o.handle(347, d.material_global);
  }
  o.str(0, "ENDTAB");
}

// STYLE, VIEW, UCS, APPID and DIMSTYLE: one standard record each, or none.
void write_standard_tables(Out& o, const DocumentHandles& d) {
  begin_table(o, "STYLE", d.t_style, 1);
  record_head(o, "STYLE", d.style, d.t_style, "AcDbTextStyleTableRecord");
  o.str(2, "Standard");
  o.integer(70, 0);
  o.real(40, 0);
  o.real(41, 1);
  o.real(50, 0);
  o.integer(71, 0);
  o.real(42, 2.5);
  o.str(3, "txt");
  o.str(4, "");
  o.str(0, "ENDTAB");

  begin_table(o, "VIEW", d.t_view, 0);
  o.str(0, "ENDTAB");
  begin_table(o, "UCS", d.t_ucs, 0);
  o.str(0, "ENDTAB");

  begin_table(o, "APPID", d.t_appid, 1);
  record_head(o, "APPID", d.appid, d.t_appid, "AcDbRegAppTableRecord");
  o.str(2, "ACAD");
  o.integer(70, 0);
  o.str(0, "ENDTAB");

  begin_table(o, "DIMSTYLE", d.t_dimstyle, 1);
  o.str(100, "AcDbDimStyleTable");
  o.integer(71, 1);
  record_head(o, "DIMSTYLE", d.dimstyle, d.t_dimstyle, "AcDbDimStyleTableRecord", 105);
  o.str(2, "Standard");
  o.integer(70, 0);
  o.handle(340, d.style);
  o.str(0, "ENDTAB");
}

void write_block_record_table(Out& o, const DocumentHandles& d) {
  begin_table(o, "BLOCK_RECORD", d.t_block_record, 2);
  const struct {
    uint64_t handle, layout;
    const char* name;
  } records[] = {{d.br_model, d.layout_model, "*Model_Space"}, {d.br_paper, d.layout_paper, "*Paper_Space"}};
  for (const auto& r : records) {
    record_head(o, "BLOCK_RECORD", r.handle, d.t_block_record, "AcDbBlockTableRecord");
    o.str(2, r.name);
    o.handle(340, r.layout);
    o.integer(70, 0);
    o.integer(280, 1);
    o.integer(281, 0);
  }
  o.str(0, "ENDTAB");
}

void write_tables(Out& o, const DocumentHandles& d, const Extent& ext,
                  const std::vector<LayerEntry>& layers) {
  begin_section(o, "TABLES");
  write_vport_table(o, d, ext);
  write_ltype_table(o, d);
  write_layer_table(o, d, layers);
  write_standard_tables(o, d);
  write_block_record_table(o, d);
  o.str(0, "ENDSEC");
}

// The model and paper space blocks, both empty: the lines stand in ENTITIES.
void write_blocks(Out& o, const DocumentHandles& d) {
  begin_section(o, "BLOCKS");
  const struct {
    uint64_t begin, end, record;
    const char* name;
    bool paper;
  } blocks[] = {{d.blk_model, d.end_model, d.br_model, "*Model_Space", false},
                {d.blk_paper, d.end_paper, d.br_paper, "*Paper_Space", true}};
  for (const auto& b : blocks) {
    o.str(0, "BLOCK");
    o.handle(5, b.begin);
    o.handle(330, b.record);
    o.str(100, "AcDbEntity");
    if (b.paper) o.integer(67, 1);
    o.str(8, "0");
    o.str(100, "AcDbBlockBegin");
    o.str(2, b.name);
    o.integer(70, 0);
    o.point(10, 0, 0, 0);
    o.str(3, b.name);
    o.str(1, "");
    o.str(0, "ENDBLK");
    o.handle(5, b.end);
    o.handle(330, b.record);
    o.str(100, "AcDbEntity");
    if (b.paper) o.integer(67, 1);
    o.str(8, "0");
    o.str(100, "AcDbBlockEnd");
  }
  o.str(0, "ENDSEC");
}

// One POLYLINE with its VERTEX records and SEQEND per line, owned by model space.
void write_entities(Out& o, const DocumentHandles& d, const std::vector<LayerEntry>& layers,
                    const std::vector<PolylineEntry>& polylines) {
  begin_section(o, "ENTITIES");
  uint64_t next_entity = d.first_entity;
  for (const PolylineEntry& p : polylines) {
    const std::string& layer = layers[p.layer].name;
    const uint64_t pl = next_entity++;
    o.str(0, "POLYLINE");
    o.handle(5, pl);
    o.handle(330, d.br_model);
    o.str(100, "AcDbEntity");
    o.str(8, layer);
    o.str(100, "AcDb3dPolyline");
    o.integer(66, 1);
    o.point(10, 0, 0, 0);
    o.integer(70, kPolyline3d);
    for (const Point& pt : p.points) {
      o.str(0, "VERTEX");
      o.handle(5, next_entity++);
      o.handle(330, pl);
      o.str(100, "AcDbEntity");
      o.str(8, layer);
      o.str(100, "AcDbVertex");
      o.str(100, "AcDb3dPolylineVertex");
      o.point(10, pt.x, pt.y, pt.z);
      o.integer(70, 32);
    }
    o.str(0, "SEQEND");
    o.handle(5, next_entity++);
    o.handle(330, pl);
    o.str(100, "AcDbEntity");
    o.str(8, layer);
  }
  o.str(0, "ENDSEC");
}

void dictionary_head(Out& o, std::string_view type, uint64_t handle, uint64_t owner) {
  object_head(o, type, handle, owner);
  o.str(100, "AcDbDictionary");
  o.integer(281, 1);
}

// The root dictionary, sorted by name, pointing at the others.
void write_root_dictionary(Out& o, const DocumentHandles& d) {
  o.str(0, "DICTIONARY");
  o.handle(5, d.dict_root);
  o.handle(330, 0);
  o.str(100, "AcDbDictionary");
  o.integer(281, 1);
  std::vector<std::pair<std::string, uint64_t>> root_entries = {{"ACAD_GROUP", d.dict_group},
                                                                {"ACAD_LAYOUT", d.dict_layout},
                                                                {"ACAD_MATERIAL", d.dict_material},
                                                                {"ACAD_PLOTSTYLENAME", d.dict_plotstyle}};
  for (const auto& [name, handle] : d.empty_dictionaries) root_entries.emplace_back(name, handle);
  std::sort(root_entries.begin(), root_entries.end());
  for (const auto& [name, handle] : root_entries) {
    o.str(3, name);
    o.handle(350, handle);
  }
}

void write_plot_styles(Out& o, const DocumentHandles& d) {
  dictionary_head(o, "ACDBDICTIONARYWDFLT", d.dict_plotstyle, d.dict_root);
  o.str(3, "Normal");
  o.handle(350, d.plotstyle_normal);
  o.str(100, "AcDbDictionaryWithDefault");
  o.handle(340, d.plotstyle_normal);
  object_head(o, "ACDBPLACEHOLDER", d.plotstyle_normal, d.dict_plotstyle);
}

void write_materials(Out& o, const DocumentHandles& d) {
  const struct {
    const char* name;
    uint64_t handle;
  } materials[] = {
      {"ByBlock", d.material_byblock}, {"ByLayer", d.material_bylayer}, {"Global", d.material_global}};
  dictionary_head(o, "DICTIONARY", d.dict_material, d.dict_root);
  for (const auto& m : materials) {
    o.str(3, m.name);
    o.handle(350, m.handle);
  }
  for (const auto& m : materials) {
    object_head(o, "MATERIAL", m.handle, d.dict_material);
    o.str(100, "AcDbMaterial");
    o.str(1, m.name);
  }
}

// The root dictionary with the group, layout, plot style and material dictionaries, and
// the two layouts.
void write_objects(Out& o, const DocumentHandles& d) {
  begin_section(o, "OBJECTS");
  write_root_dictionary(o, d);
  dictionary_head(o, "DICTIONARY", d.dict_group, d.dict_root);
  for (const auto& [name, handle] : d.empty_dictionaries)
    dictionary_head(o, "DICTIONARY", handle, d.dict_root);
  dictionary_head(o, "DICTIONARY", d.dict_layout, d.dict_root);
  o.str(3, "Layout1");
  o.handle(350, d.layout_paper);
  o.str(3, "Model");
  o.handle(350, d.layout_model);
  write_plot_styles(o, d);
  write_materials(o, d);
  write_layout(o, d.layout_model, d.dict_layout, "Model", 0, d.br_model, d.vport, true);
  write_layout(o, d.layout_paper, d.dict_layout, "Layout1", 1, d.br_paper, std::nullopt, false);
  o.str(0, "ENDSEC");
}

}  // namespace

Writer::Writer() {
  layers_.push_back({"0", 0xFFFFFF, false});
  layer_by_upper_name_.emplace("0", 0);
}

std::optional<std::string> Writer::add_layer(std::string_view name, uint32_t rgb) {
  if (name.empty()) return std::string("レイヤ名が空です");
  if (!detail::valid_utf8(name)) return "レイヤ名の文字が正しくありません: " + std::string(name);
  if (utf8_chars(name) > kMaxLayerNameChars)
    return "レイヤ名が長すぎます（255文字まで）: " + std::string(name);
  for (char c : name)
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F ||
        kForbiddenInNames.find(c) != std::string_view::npos)
      return "レイヤ名に使えない文字があります: " + std::string(name);
  const auto [it, added] = layer_by_upper_name_.try_emplace(upper_ascii(name), layers_.size());
  if (!added) {
    LayerEntry& l = layers_[it->second];
    // The standard layer "0" takes the colour of the first caller's layer of that name.
    if (l.name == "0" && !l.given) {
      l.rgb = rgb & 0xFFFFFFu;
      l.given = true;
      return std::nullopt;
    }
    return "同じ名前のレイヤがすでにあります（大文字と小文字は区別されません）: " + std::string(name);
  }
  layers_.push_back({std::string(name), rgb & 0xFFFFFFu, true});
  return std::nullopt;
}

std::optional<std::string> Writer::add_3d_polyline(std::string_view layer, const std::vector<Point>& points) {
  if (points.size() < 2) return std::string("線の点が2つより少なくなっています");
  for (const Point& p : points)
    if (!std::isfinite(p.x) || !std::isfinite(p.y) || !std::isfinite(p.z))
      return std::string("線の座標に数でない値があります");
  const auto it = layer_by_upper_name_.find(upper_ascii(layer));
  if (it == layer_by_upper_name_.end() || layers_[it->second].name != layer)
    return "線のレイヤがありません: " + std::string(layer);
  polylines_.push_back({it->second, points});
  return std::nullopt;
}

std::string Writer::to_ascii() const {
  const DocumentHandles handles = assign_handles(layers_.size(), polylines_);
  Extent ext;
  for (const PolylineEntry& p : polylines_)
    for (const Point& pt : p.points) ext.add(pt);

  Out o;
  o.text.reserve(4096 + (handles.handseed - handles.first_entity) * 120);
  o.str(999, "Zelphar");
  write_header(o, ext, handles.handseed);
  write_classes(o);
  write_tables(o, handles, ext, layers_);
  write_blocks(o, handles);
  write_entities(o, handles, layers_, polylines_);
  write_objects(o, handles);
  o.str(0, "EOF");
  return std::move(o.text);
}

}  // namespace dxf
