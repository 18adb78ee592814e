#include "takeoff/takeoff.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>
#include <tuple>

#include "morvel/documents/naming.h"
#include "orvane/saw_stages.h"
#include "morvel/rules/bandrules.h"
#include "orvane/dense_fill.h"
#include "orvane/lumber_runs.h"
#include "units.h"
#include "util/files.h"
#include "util/format.h"
#include "util/numeric.h"
#include "util/pyvalue.h"
#include "util/text.h"

namespace takeoff {

namespace {

// Fills a std::string placeholder pattern "{}" by position (the report's
// patterns hold only plain "{}" places).
std::string fill(std::string_view pattern, const std::vector<std::string>& args) {
    std::string out;
    std::size_t a = 0;
    for (std::size_t i = 0; i < pattern.size(); ++i) {
        if (pattern[i] == '{' && i + 1 < pattern.size() && pattern[i + 1] == '}') {
            out += a < args.size() ? args[a] : std::string();
            ++a;
            ++i;
        } else {
            out += pattern[i];
        }
    }
    return out;
}

std::string fixed(double x, int d) { return util::fixed(x, d); }

// A thickness, in the run's unit, as the plain text Python's str() gives.
std::string num_text(double x) { return util::repr(x); }

}  // namespace

// ---------------------------------------------------------------------------
// Part records and stock keys

std::string material_combo_key(std::optional<std::string_view> material, std::optional<double> thickness_cm,
                               std::optional<std::string_view> color) {
    std::string m = (material && !material->empty()) ? std::string(*material) : std::string("?");
    m = util::unicode_strip(m);
    double t = (thickness_cm && *thickness_cm != 0.0) ? *thickness_cm : 0.0;
    t = util::round_half_even(t, 3);
    if (t == 0.0) t = 0.0;  // no "-0.0"
    const std::string c = color ? util::unicode_strip(*color) : std::string();
    return m + "|" + util::repr(t) + "|" + c;
}

const std::vector<std::string> _GRAIN_SPECIES = {"oak",     "walnut",   "maple",  "pine",         "birch",
                                                 "cherry",  "ash",      "beech",  "teak",         "mahogany",
                                                 "hickory", "veneer",   "woodgrain", "natural wood", "grain"};

bool is_grain_material(std::optional<std::string_view> material, std::optional<std::string_view> color) {
    const std::string text =
        util::lower(std::string(material ? *material : "") + " " + std::string(color ? *color : ""));
    for (const auto& w : _GRAIN_SPECIES)
        if (text.find(w) != std::string::npos) return true;
    return false;
}

std::optional<std::array<double, 3>> _extent_cm(const BodyPtr& body) {
    try {
        if (!body) return std::nullopt;
        const auto box = body->bounding_box();
        if (!box) return std::nullopt;
        std::array<double, 3> e{box->max[0] - box->min[0], box->max[1] - box->min[1], box->max[2] - box->min[2]};
        std::sort(e.begin(), e.end());
        return e;
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

std::optional<PartFrame> _part_frame(const BodyPtr& body) {
    try {
        if (!body) return std::nullopt;
        const auto box = body->bounding_box();
        if (!box) return std::nullopt;
        const std::array<double, 3> e{box->max[0] - box->min[0], box->max[1] - box->min[1],
                                      box->max[2] - box->min[2]};
        // The thinnest axis is the thickness (the first of equals); the face
        // is the other two, in x, y, z order.
        int t = 0;
        for (int i = 1; i < 3; ++i)
            if (e[i] < e[t]) t = i;
        int a = -1, b = -1;
        for (int i = 0; i < 3; ++i) {
            if (i == t) continue;
            (a < 0 ? a : b) = i;
        }
        PartFrame f;
        f.turned = e[a] < e[b];
        const int width_axis = f.turned ? b : a;
        const int grain_axis = b == 2 ? b : a;  // upright: vertical; lying: along x
        f.grain_along_height = grain_axis != width_axis;
        return f;
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

Component::Component(std::string name_, double width_, double height_, double depth_, double thickness_,
                     std::string material_, const ComponentOptions& opt)
    : name(std::move(name_)),
      material(std::move(material_)),
      color(opt.color),
      width(width_),
      height(height_),
      depth(depth_),
      thickness(thickness_),
      thickness_cm(opt.thickness_cm ? *opt.thickness_cm : thickness_),
      quantity(opt.quantity),
      body(opt.body),
      grain_locked(opt.grain_locked),
      grain_along_height(opt.grain_along_height),
      banded_edges(morvel::bandrules::normalize_sides(opt.banded_edges)),
      is_lumber(opt.is_lumber),
      length_cm(opt.length_cm ? *opt.length_cm : std::max({width_, height_, depth_})) {}

double Component::volume() const {
    if (width == 0.0 || height == 0.0 || depth == 0.0) return 0.0;
    return width * height * depth;
}

std::string Component::combo_key() const { return material_combo_key(material, thickness_cm, color); }

// ---------------------------------------------------------------------------
// Services

Services Services::defaults() {
    Services s;
    s.guillotine_pack = [](const PackRequest& r) { return orvane::saw_stages::GuillotinePacker{}.pack(r); };
    s.dense_pack = [](const PackRequest& r) { return orvane::dense_fill::MaxRectsPacker{}.pack(r); };
    s.fill_notches = [](std::vector<Sheet>, double, bool, double) -> std::pair<std::vector<Sheet>, NotchInfo> {
        throw std::runtime_error("notch filling is not available");
    };
    s.optimize_linear = [](const std::vector<std::pair<double, std::string>>& parts, double stock, double gap) {
        return orvane::lumber_runs::optimize_linear(parts, stock, gap);
    };
    return s;
}

// ---------------------------------------------------------------------------
// Generator

const std::vector<std::string> TakeoffGenerator::_BOARD_MATERIAL_KEYS = {
    "plywood", "mdf", "fiberboard", "wood", "melamine", "laminat", "particle", "birch", "oak", "pine", "walnut",
    "maple"};

TakeoffGenerator::TakeoffGenerator(std::shared_ptr<host::fusion::Design> design_, std::string unit_type_,
                                   Services services_)
    : design(std::move(design_)),
      unit_type(std::move(unit_type_)),
      band_thickness_cm(morvel::bandrules::DEFAULT_BAND_THICKNESS_MM / 10.0),
      services(std::move(services_)) {}

namespace {

bool has_any(const std::string& text, std::initializer_list<const char*> words) {
    for (const char* w : words)
        if (text.find(w) != std::string::npos) return true;
    return false;
}

bool starts_any(const std::string& text, std::initializer_list<const char*> words) {
    for (const char* w : words)
        if (text.rfind(w, 0) == 0) return true;
    return false;
}

}  // namespace

std::optional<std::string> TakeoffGenerator::classify_body(const BodyPtr& body) const {
    std::string nm;
    try {
        nm = util::lower(body->name());
    } catch (const std::exception&) {
        nm.clear();
    }
    std::string mat;
    try {
        const auto m = body->material_name();
        mat = m ? util::lower(*m) : std::string();
    } catch (const std::exception&) {
        mat.clear();
    }
    if (starts_any(nm, {"room_", "backsplash", "appliance_"}) ||
        has_any(mat, {"gypsum", "plaster", "drywall", "stainless"}))
        return "scene";
    if (nm.find("counter") != std::string::npos || has_any(mat, {"granite", "marble", "quartz", "concrete"}))
        return "countertop";
    if (nm.find("glass") != std::string::npos || mat.find("glass") != std::string::npos) return "glass";
    if (nm.find("front") != std::string::npos) return std::nullopt;
    if (nm.find("_alu_frame") != std::string::npos || mat.find("alum") != std::string::npos) return "aluminum";
    if (nm.rfind("alu_", 0) == 0) {
        bool board = false;
        for (const auto& k : _BOARD_MATERIAL_KEYS)
            if (mat.find(k) != std::string::npos) board = true;
        if (!board) return "aluminum";
    }
    return std::nullopt;
}

bool TakeoffGenerator::_is_lumber_body(const BodyPtr& body) const {
    try {
        const std::string nm = util::lower(body->name());
        return nm.find("_stile") != std::string::npos || nm.find("_rail") != std::string::npos;
    } catch (const std::exception&) {
        return false;
    }
}

std::string TakeoffGenerator::_get_material_name(const BodyPtr& body) const {
    try {
        const auto m = body->material_name();
        return m ? *m : std::string("Unknown");
    } catch (const std::exception&) {
        return "Unknown";
    }
}

std::string TakeoffGenerator::_get_color_name(const BodyPtr& body) const {
    try {
        const auto a = body->appearance_name();
        return a ? *a : std::string();
    } catch (const std::exception&) {
        return "";
    }
}

std::optional<std::string> TakeoffGenerator::_bandrules_override(const BodyPtr& body) const {
    try {
        auto v = body->attribute("morvel.bandrules", "sides");
        if (v && !v->empty()) return v;
        return std::nullopt;
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

std::optional<double> TakeoffGenerator::_body_thickness_cm(const BodyPtr& body) const {
    const auto e = _extent_cm(body);
    if (!e) return std::nullopt;
    return (*e)[0];
}

// ---------------------------------------------------------------------------
// Extraction

double TakeoffGenerator::_convert_units(double value_cm) const {
    if (unit_type == units::MM || unit_type == units::IN) return units::cm_to_unit(value_cm, unit_type);
    return value_cm;
}

void TakeoffGenerator::extract_components_from_bodies(const std::vector<BodyPtr>& bodies,
                                                      const std::optional<std::set<std::string>>& exclude) {
    const std::set<std::string> ex = exclude ? *exclude : std::set<std::string>{};
    excluded_count = 0;
    for (const auto& body : bodies) {
        try {
            if (_is_lumber_body(body)) {
                _add_lumber_component(body);
            } else if (!ex.empty()) {
                const auto cat = classify_body(body);
                if (cat && ex.count(*cat))
                    ++excluded_count;
                else
                    _add_sheet_part(body);
            } else {
                _add_sheet_part(body);
            }
        } catch (const std::exception&) {
            // an unreadable body is left out
        }
    }
}

namespace {

std::string body_name_or(const BodyPtr& body, const char* fallback) {
    std::string nm = body->name();
    return nm.empty() ? std::string(fallback) : nm;
}

// Below this share of its box a body is reported as measured askew.
constexpr double MIN_BOX_FILL = 0.5;

}  // namespace

void TakeoffGenerator::check_box_fill(const BodyPtr& body, const std::array<double, 3>& e) {
    std::optional<double> vol;
    try {
        vol = body->volume();
    } catch (const std::exception&) {
        return;
    }
    const double box = e[0] * e[1] * e[2];
    if (!vol || !(box > 0.0) || *vol < 0.0) return;
    const double fill_share = *vol / box;
    if (fill_share < MIN_BOX_FILL) {
        std::string nm;
        try {
            nm = body->name();
        } catch (const std::exception&) {
        }
        measure_warnings.push_back(util::format(
            "Body \"%s\" fills only %.0f%% of its measured box (%.1f x %.1f x %.1f cm); it may lie askew "
            "in its component, so its cut size may be too large.",
            nm, fill_share * 100.0, e[2], e[1], e[0]));
    }
}

void TakeoffGenerator::_add_sheet_part(const BodyPtr& body) {
    const auto e = _extent_cm(body);
    if (!e) return;
    const double t_cm = (*e)[0];
    const double thickness = _convert_units((*e)[0]);
    double h = _convert_units((*e)[1]);
    double w = _convert_units((*e)[2]);
    const std::string name = body_name_or(body, "Unnamed");
    const std::string material = _get_material_name(body);
    const std::string color = _get_color_name(body);
    const auto override_ = _bandrules_override(body);
    // The rule and the override name edges in the part's own frame; the cut
    // list's frame (width the longer side) is a quarter turn of it when the
    // part's own width is its shorter side.
    const PartFrame frame = _part_frame(body).value_or(PartFrame{});
    const std::string own = morvel::bandrules::banded_edges(name, override_ ? std::optional<std::string_view>(*override_)
                                                                        : std::nullopt);
    const std::string sides = frame.turned ? morvel::bandrules::board_frame_edges(own, 1) : own;
    if (band_to_finished_size && !sides.empty()) {
        const auto [dw, dh] = morvel::bandrules::finished_size_deduction_cm(sides, band_thickness_cm);
        w = std::max(0.0, w - _convert_units(dw));
        h = std::max(0.0, h - _convert_units(dh));
    }
    check_box_fill(body, *e);
    auto c = std::make_shared<Component>(name, w, h, thickness, thickness, material,
                                         ComponentOptions{.quantity = 1,
                                                          .body = body,
                                                          .color = color,
                                                          .thickness_cm = t_cm,
                                                          .is_lumber = false,
                                                          .length_cm = std::nullopt,
                                                          .grain_locked = is_grain_material(material, color),
                                                          .banded_edges = sides,
                                                          .grain_along_height = frame.grain_along_height});
    components.push_back(c);
    _update_material_totals(c);
}

void TakeoffGenerator::_add_lumber_component(const BodyPtr& body) {
    try {
        const auto e = _extent_cm(body);
        if (!e) return;
        const double t = (*e)[0], m = (*e)[1], L = (*e)[2];
        check_box_fill(body, *e);
        auto c = std::make_shared<Component>(body_name_or(body, "Face_Frame_Member"), _convert_units(L),
                                             _convert_units(m), _convert_units(t), _convert_units(t),
                                             _get_material_name(body),
                                             ComponentOptions{.quantity = 1,
                                                              .body = body,
                                                              .color = _get_color_name(body),
                                                              .thickness_cm = t,
                                                              .is_lumber = true,
                                                              .length_cm = L,
                                                              .grain_locked = false,
                                                              .banded_edges = ""});
        lumber_components.push_back(std::move(c));
    } catch (const std::exception&) {
    }
}

void TakeoffGenerator::_update_material_totals(const ComponentPtr& c) {
    auto it = std::find_if(material_totals.begin(), material_totals.end(),
                           [&](const auto& e) { return e.first == c->material; });
    if (it == material_totals.end()) {
        material_totals.emplace_back(c->material, MaterialTotal{});
        it = material_totals.end() - 1;
    }
    it->second.count += c->quantity;
    it->second.total_volume += c->volume() * c->quantity;
    it->second.components.push_back(c);
}

// ---------------------------------------------------------------------------
// Lumber plan

std::pair<std::vector<LumberStick>, std::optional<LumberStats>> TakeoffGenerator::build_lumber_plan(
    std::optional<double> stock_length_cm, std::optional<double> cut_gap_cm) {
    if (lumber_components.empty()) {
        lumber_sticks.clear();
        lumber_stats.reset();
        return {lumber_sticks, lumber_stats};
    }
    std::vector<std::pair<double, std::string>> pieces;
    for (const auto& c : lumber_components)
        for (int k = 0; k < std::max(1, c->quantity); ++k) pieces.emplace_back(c->length_cm, c->name);
    const double stock =
        (stock_length_cm && *stock_length_cm != 0.0) ? *stock_length_cm : orvane::lumber_runs::DEFAULT_STOCK_CM;
    const double gap =
        (cut_gap_cm && *cut_gap_cm != 0.0) ? *cut_gap_cm : orvane::lumber_runs::DEFAULT_CUT_GAP_CM;
    auto [sticks, stats] = services.optimize_linear(pieces, stock, gap);
    lumber_sticks = std::move(sticks);
    lumber_stats = std::move(stats);
    return {lumber_sticks, lumber_stats};
}

// ---------------------------------------------------------------------------
// Material combination scan

std::vector<MaterialCombo> TakeoffGenerator::scan_material_combos(
    const std::vector<BodyPtr>& bodies, const std::optional<std::set<std::string>>& exclude) const {
    const std::set<std::string> ex = exclude ? *exclude : std::set<std::string>{};
    std::vector<MaterialCombo> rows;
    for (const auto& body : bodies) {
        try {
            if (_is_lumber_body(body)) continue;
            if (!ex.empty()) {
                const auto cat = classify_body(body);
                if (cat && ex.count(*cat)) continue;
            }
            const auto t = _body_thickness_cm(body);
            if (!t) continue;
            const std::string material = _get_material_name(body);
            const std::string color = _get_color_name(body);
            const std::string key = material_combo_key(material, *t, color);
            auto it = std::find_if(rows.begin(), rows.end(), [&](const MaterialCombo& r) { return r.key == key; });
            if (it == rows.end()) {
                rows.push_back(MaterialCombo{key, material, color, *t, 0, is_grain_material(material, color), ""});
                it = rows.end() - 1;
            }
            ++it->count;
        } catch (const std::exception&) {
        }
    }
    std::stable_sort(rows.begin(), rows.end(), [](const MaterialCombo& a, const MaterialCombo& b) {
        if (a.count != b.count) return a.count > b.count;
        return a.material < b.material;
    });
    for (auto& r : rows)
        r.label = r.material + (r.color.empty() ? std::string() : ", " + r.color) + " - " +
                  fixed(r.thickness_cm * 10.0, 0) + "mm (" + std::to_string(r.count) + " parts)";
    return rows;
}

// ---------------------------------------------------------------------------
// Report

namespace {

// The length in bytes of the white space (ASCII blanks and line breaks, the
// no-break space, the ideographic space) at the start of `t`; 0 when none.
std::size_t leading_space(std::string_view t) {
    std::size_t i = 0;
    while (i < t.size()) {
        const char c = t[i];
        if (c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f') {
            ++i;
        } else if (t.substr(i, 2) == "\xC2\xA0") {
            i += 2;
        } else if (t.substr(i, 3) == "\xE3\x80\x80") {
            i += 3;
        } else {
            break;
        }
    }
    return i;
}

// Whether `t` begins with a character a spreadsheet starts a formula with:
// = + - @ or their full-width forms (U+FF1D, U+FF0B, U+FF0D, U+FF20).
bool starts_formula(std::string_view t) {
    if (t.empty()) return false;
    if (t[0] == '=' || t[0] == '+' || t[0] == '-' || t[0] == '@') return true;
    for (std::string_view wide : {"\xEF\xBC\x9D", "\xEF\xBC\x8B", "\xEF\xBC\x8D", "\xEF\xBC\xA0"})
        if (t.substr(0, wide.size()) == wide) return true;
    return false;
}

}  // namespace

std::string text_cell(std::string_view text) {
    std::string out = "\"";
    const bool control = !text.empty() && (text[0] == '\t' || text[0] == '\r');
    if (control || starts_formula(text.substr(leading_space(text)))) out += '\'';
    for (char ch : text) {
        if (ch == '"') out += '"';
        out += ch;
    }
    out += '"';
    return out;
}

std::string TakeoffGenerator::_measure_cell(double value) const {
    if (unit_type == "in") return "\"" + units::format_fraction_inches(value) + "\"\"\"";
    if (unit_type == "mm") return fixed(value, 1);
    return fixed(value, 2);
}

WriteOutcome TakeoffGenerator::_write(const std::string& path, const std::string& text) const {
    const auto r = util::atomic_write(path, text);
    if (!r.ok) return {false, r.error};
    return {true, path};
}

namespace {

std::vector<morvel::naming::BoardStock> board_stocks(const std::vector<Sheet>& sheets) {
    std::vector<morvel::naming::BoardStock> out;
    out.reserve(sheets.size());
    for (const auto& s : sheets) {
        morvel::naming::BoardStock b;
        if (!s.material.empty()) b.material = s.material;
        b.thickness = s.thickness;
        if (s.color && !s.color->empty()) b.color = *s.color;
        out.push_back(std::move(b));
    }
    return out;
}

}  // namespace

std::vector<std::pair<ComponentPtr, int>> TakeoffGenerator::_grouped_parts() const {
    std::vector<ComponentPtr> ordered = components;
    std::stable_sort(ordered.begin(), ordered.end(),
                     [](const ComponentPtr& a, const ComponentPtr& b) { return a->material < b->material; });
    using Id = std::tuple<std::string, std::string, std::string, double, double, double, std::string>;
    std::vector<std::pair<Id, std::size_t>> seen;
    std::vector<std::pair<ComponentPtr, int>> rows;
    for (const auto& p : ordered) {
        // Banding belongs to a row's identity: parts that differ in it are
        // taped differently and must not share a row.
        const Id id{p->name,
                    p->material,
                    p->color,
                    util::round_half_even(p->width, 4),
                    util::round_half_even(p->height, 4),
                    util::round_half_even(p->thickness, 4),
                    p->banded_edges};
        auto it = std::find_if(seen.begin(), seen.end(), [&](const auto& s) { return s.first == id; });
        if (it == seen.end()) {
            seen.emplace_back(id, rows.size());
            rows.emplace_back(p, p->quantity);
        } else {
            rows[it->second].second += p->quantity;
        }
    }
    return rows;
}

std::string TakeoffGenerator::_build_csv(const std::optional<std::vector<Sheet>>& sheets) const {
    const std::string& u = unit_type;
    std::vector<std::string> lines{
        "Component Name,Material,Unit,Width,Height,Thickness,Quantity,Banded Edges,Band Length"};
    double tape = 0.0;
    for (const auto& [p, q] : _grouped_parts()) {
        const std::string edges = p->banded_edges;
        const double band = morvel::bandrules::banded_length_cm(edges, p->width, p->height);
        tape += band * q;
        lines.push_back(text_cell(p->name) + "," + text_cell(p->material) + "," + u + "," + _measure_cell(p->width) +
                        "," + _measure_cell(p->height) + "," + _measure_cell(p->thickness) + "," +
                        std::to_string(q) + "," + (edges.empty() ? std::string("-") : edges) + "," +
                        _measure_cell(band));
    }
    lines.emplace_back();
    std::string out = util::join(lines, "\n");
    if (tape > 1e-09) {
        double long_value;
        std::string long_unit;
        if (u == "in") {
            long_value = tape / 12.0;
            long_unit = "ft";
        } else if (u == "mm") {
            long_value = tape / 1000.0;
            long_unit = "m";
        } else {
            long_value = tape / 100.0;
            long_unit = "m";
        }
        out += fill("\n--- Edge Banding (LINEAR) ---\nMetric,Value,Unit\nTotal tape length,{},{}\nTotal tape "
                    "length,{},{}\nTape thickness,{},mm\nBand to finished size,{},\n",
                    {_measure_cell(tape), u, fixed(long_value, 2), long_unit, fixed(band_thickness_cm * 10.0, 1),
                     band_to_finished_size ? "yes" : "no"});
    }
    out += "\n--- Material Summary ---\nMaterial,Component Count,Total Volume\n";
    for (const auto& [name, t] : material_totals)
        out += text_cell(name) + "," + std::to_string(t.count) + "," + fixed(t.total_volume, 2) + "\n";
    if (sheets && !sheets->empty()) {
        const auto codes = morvel::naming::board_codes(board_stocks(*sheets), u);
        out += "\n--- Panels (Grouped by Sheet) ---\n";
        for (std::size_t i = 0; i < sheets->size(); ++i) {
            out += util::join(_panel_block(std::to_string(i + 1), (*sheets)[i], codes.at(i).second), "\n");
            out += "\n\n";
        }
        const bool any_cuts = std::any_of(sheets->begin(), sheets->end(),
                                          [](const Sheet& s) { return s.cuts && !s.cuts->empty(); });
        if (any_cuts) out += _csv_cutting_order(*sheets);
    }
    if (!lumber_components.empty()) out += _csv_lumber();
    return out;
}

WriteOutcome TakeoffGenerator::generate_csv_report(const std::string& output_path,
                                                   const std::optional<std::vector<Sheet>>& sheets) const {
    const std::string text = _build_csv(sheets);
    return _write(output_path, text);
}

// ---------------------------------------------------------------------------
// Cutting order

const std::vector<std::pair<std::string, std::string>> TakeoffGenerator::_CUT_LABELS = {
    {"rip", "Rip (full width)"}, {"crosscut", "Crosscut (strip)"}, {"trim", "Trim (stack)"}};

std::string TakeoffGenerator::_csv_cutting_order(const std::vector<Sheet>& sheets) const {
    const std::string& u = unit_type;
    std::string out = "\n--- Cutting Order (guillotine breakdown) ---\n";
    const auto codes = morvel::naming::board_codes(board_stocks(sheets), u);
    for (std::size_t i = 0; i < sheets.size(); ++i) {
        const auto& s = sheets[i];
        if (!s.cuts || s.cuts->empty()) continue;
        out += fill("Board {} - {}\nStep,Cut Type,Position ({}),Length ({})\n",
                    {std::to_string(i + 1), codes.at(i).second, u, u});
        auto cuts = *s.cuts;
        std::stable_sort(cuts.begin(), cuts.end(), [](const auto& a, const auto& b) { return a.seq < b.seq; });
        for (const auto& c : cuts) {
            std::string label = c.kind;
            for (const auto& [k, l] : _CUT_LABELS)
                if (k == c.kind) label = l;
            if (!c.pos) throw std::invalid_argument("cut " + std::to_string(c.seq) + " has no position");
            out += fill("{},{},{},{}\n", {std::to_string(c.seq), label, _measure_cell(*c.pos),
                                          _measure_cell(c.span[1] - c.span[0])});
        }
        out += "\n";
    }
    return out;
}

// ---------------------------------------------------------------------------
// Lumber section

std::string TakeoffGenerator::_csv_lumber() const {
    const std::string& u = unit_type;
    std::string out = "\n--- Face-Frame Lumber (LUMBER) ---\nComponent Name,Material,Unit,Length,Quantity\n";
    using Key = std::tuple<std::string, std::string, double>;
    std::vector<std::pair<Key, int>> tally;
    for (const auto& c : lumber_components) {
        const Key k{c->name, c->material, util::round_half_even(c->length_cm, 3)};
        auto it = std::find_if(tally.begin(), tally.end(), [&](const auto& e) { return e.first == k; });
        if (it == tally.end())
            tally.emplace_back(k, c->quantity);
        else
            it->second += c->quantity;
    }
    for (const auto& [k, q] : tally)
        out += text_cell(std::get<0>(k)) + "," + text_cell(std::get<1>(k)) + "," + u + "," +
               _measure_cell(_convert_units(std::get<2>(k))) + "," + std::to_string(q) + "\n";
    const bool has_oversize = lumber_stats && !lumber_stats->oversize.empty();
    // Pieces longer than the stock are listed too: left out of the cutting
    // order, they would silently go missing in the shop.
    if ((!lumber_sticks.empty() || has_oversize) && lumber_stats) {
        out += fill("\n--- Lumber Cutting Order ({} {} stock) ---\n",
                    {_measure_cell(_convert_units(lumber_stats->stock_length)), u});
        for (std::size_t i = 0; i < lumber_sticks.size(); ++i) {
            const auto& st = lumber_sticks[i];
            out += fill("Stick {}\nPiece,Length ({})\n", {std::to_string(i + 1), u});
            for (const auto& [len, label] : st.pieces)
                out += text_cell(label) + "," + _measure_cell(_convert_units(len)) + "\n";
            out += "\"Leftover\"," + _measure_cell(_convert_units(st.remaining())) + "\n";
        }
        if (has_oversize) {
            out += fill("Oversize (longer than stock)\nPiece,Length ({})\n", {u});
            for (const auto& [len, label] : lumber_stats->oversize)
                out += text_cell(label) + "," + _measure_cell(_convert_units(len)) + "\n";
        }
        out += "Total sticks," + std::to_string(lumber_stats->stick_count) + "\n";
    }
    return out;
}

// ---------------------------------------------------------------------------
// Panels per sheet

const Component* TakeoffGenerator::record_of(const Rectangle& r) const {
    if (!r.component) return nullptr;
    for (const auto& c : components)
        if (c.get() == r.component.get()) return c.get();
    return nullptr;
}

std::vector<std::string> TakeoffGenerator::_panel_block(const std::string& idx, const Sheet& sheet,
                                                        const std::optional<std::string>& code) const {
    using Key = std::tuple<std::string, double, double, double>;
    std::vector<std::pair<Key, int>> tally;
    for (const auto& rp : sheet.rectangles) {
        const Rectangle& r = *rp;
        Key k;
        if (const Component* c = record_of(r)) {
            k = Key{c->name, util::round_half_even(c->width, 4), util::round_half_even(c->height, 4),
                    util::round_half_even(c->thickness, 4)};
        } else {
            k = Key{r.name.empty() ? std::string("Unnamed") : r.name, util::round_half_even(r.width, 4),
                    util::round_half_even(r.height, 4), util::round_half_even(sheet.thickness, 4)};
        }
        auto it = std::find_if(tally.begin(), tally.end(), [&](const auto& e) { return e.first == k; });
        if (it == tally.end())
            tally.emplace_back(k, 1);
        else
            ++it->second;
    }
    std::vector<std::string> lines;
    lines.push_back("Panel " + idx + ((code && !code->empty()) ? " - " + *code : std::string()));
    lines.emplace_back("Component Name,Unit,Width,Height,Thickness,Quantity");
    for (const auto& [k, n] : tally)
        lines.push_back(text_cell(std::get<0>(k)) + "," + unit_type + "," + _measure_cell(std::get<1>(k)) + "," +
                        _measure_cell(std::get<2>(k)) + "," + _measure_cell(std::get<3>(k)) + "," +
                        std::to_string(n));
    return lines;
}

WriteOutcome TakeoffGenerator::generate_panel_csv(const std::vector<Sheet>& sheets,
                                                  const std::string& output_path) const {
    std::string text;
    try {
        std::vector<std::string> lines{"Panels CSV grouped by nested sheets", ""};
        for (std::size_t i = 0; i < sheets.size(); ++i) {
            for (auto& l : _panel_block(std::to_string(i + 1), sheets[i])) lines.push_back(std::move(l));
            lines.emplace_back();
        }
        text = util::join(lines, "\n");
    } catch (const std::exception& e) {
        return {false, e.what()};
    }
    return _write(output_path, text);
}

// ---------------------------------------------------------------------------
// Group packing

bool TakeoffGenerator::_fits_usable(double w, double h, double usable_w, double usable_h, bool allow_rot) {
    const double tol = 1e-9;
    if (w <= usable_w + tol && h <= usable_h + tol) return true;
    if (allow_rot) return h <= usable_w + tol && w <= usable_h + tol;
    return false;
}

PackResult TakeoffGenerator::_pack_group(const std::vector<Rectangle>& rectangles, const std::string& strategy,
                                         double sheet_width_unit, double sheet_height_unit, double cut_gap_unit,
                                         double edge_margin_unit, bool rotation, Attempts attempts) {
    last_pack_error_.clear();
    if (rectangles.empty()) return {};
    const bool guillotine = strategy == "guillotine";
    // The guillotine packer gets its seed explicitly; the dense packer takes
    // none and runs on the search's own.
    const PackRequest req{.rects = rectangles,
                          .sheet_width = sheet_width_unit,
                          .sheet_height = sheet_height_unit,
                          .cut_gap = cut_gap_unit,
                          .edge_margin = edge_margin_unit,
                          .rotation_allowed = rotation,
                          .attempts = attempts,
                          .seed = guillotine ? std::optional(orvane::saw_stages::DEFAULT_SEED) : std::nullopt};
    try {
        const auto& packer = guillotine ? services.guillotine_pack : services.dense_pack;
        if (!packer) throw std::runtime_error("no packer is available for strategy \"" + strategy + "\"");
        return packer(req);
    } catch (const std::exception& e) {
        // Degrade to "no fit", but keep the reason for the failure record.
        last_pack_error_ = e.what();
        if (last_pack_error_.empty()) last_pack_error_ = "packer error";
        return {};
    }
}

StockGroups TakeoffGenerator::_stock_groups() const {
    StockGroups groups;
    for (const auto& c : components) {
        const std::string key = c->combo_key();
        auto it = std::find_if(groups.begin(), groups.end(), [&](const auto& g) { return g.first == key; });
        if (it == groups.end()) {
            groups.emplace_back(key, StockGroup{c->material, c->thickness, c->color, {}});
            it = groups.end() - 1;
        }
        it->second.components.push_back(c);
    }
    return groups;
}

std::vector<Rectangle> TakeoffGenerator::_piece_rects(const std::vector<ComponentPtr>& comps, bool rotation) {
    std::vector<Rectangle> out;
    for (const auto& c : comps)
        for (int k = 0; k < c->quantity; ++k)
            if (!rotation && c->grain_along_height)
                // Unturned pieces lie with their width along the board's
                // length, which is its grain: this one lies across.
                out.emplace_back(c->height, c->width, c->name, c, rotation, c->body);
            else
                out.emplace_back(c->width, c->height, c->name, c, rotation, c->body);
    return out;
}

// ---------------------------------------------------------------------------
// Nesting drive

std::pair<PackResult, bool> TakeoffGenerator::_nest_one_group(const StockGroup& g, std::vector<Rectangle>& rects,
                                                              const std::string& strategy, double sw, double sh,
                                                              double cut_gap_unit, double margin_unit,
                                                              bool rotation, bool grain_locked,
                                                              bool rotation_allowed, Attempts attempts) {
    std::string error;
    auto note = [&] {
        if (!last_pack_error_.empty()) error = last_pack_error_;
    };
    auto packed = _pack_group(rects, strategy, sw, sh, cut_gap_unit, margin_unit, rotation, attempts);
    note();
    if (!packed.sheets.empty()) return {std::move(packed), false};
    bool unlocked = false;
    if (grain_locked && rotation_allowed) {
        for (auto& r : rects) r.rotation_allowed = true;
        unlocked = true;
        packed = _pack_group(rects, strategy, sw, sh, cut_gap_unit, margin_unit, true, attempts);
        note();
        if (!packed.sheets.empty()) return {std::move(packed), true};
    }
    const double usable_w = sw - 2.0 * margin_unit;
    const double usable_h = sh - 2.0 * margin_unit;
    std::vector<Rectangle> fitting;
    for (const auto& r : rects) {
        if (_fits_usable(r.width, r.height, usable_w, usable_h, r.rotation_allowed))
            fitting.push_back(r);
        else
            oversize_parts.push_back(OversizeRecord{r.name, g.material, g.color, std::max(r.width, r.height),
                                                    std::min(r.width, r.height), sw, sh});
    }
    PackResult partial;
    if (!fitting.empty() && fitting.size() < rects.size()) {
        partial = _pack_group(fitting, strategy, sw, sh, cut_gap_unit, margin_unit, true, attempts);
        note();
    }
    last_pack_error_ = error;
    // Boards packed from pieces whose grain lock was lifted are reported as
    // relaxed, so turned grain-locked parts never go unrecorded.
    const bool relaxed = unlocked && !partial.sheets.empty();
    return {std::move(partial), relaxed};
}

NestResult TakeoffGenerator::generate_nesting_layout(const std::string& /*output_dir*/, const NestOptions& opt) {
    auto fail = [](std::string reason) {
        NestResult r;
        r.reason = std::move(reason);
        return r;
    };
    try {
        const auto sizes = opt.group_sheet_sizes ? *opt.group_sheet_sizes
                                                 : std::map<std::string, std::pair<double, double>>{};
        const double cut_gap_unit = _convert_units(opt.cut_gap);
        const double margin_unit = _convert_units(opt.edge_margin);
        const StockGroups groups = _stock_groups();
        std::vector<const std::pair<std::string, StockGroup>*> keys;
        for (const auto& g : groups)
            if (!opt.selected_keys || opt.selected_keys->count(g.first)) keys.push_back(&g);
        std::unique_ptr<NestLayout> layout;
        if (opt.create_3d_visualization && design && services.make_layout) layout = services.make_layout(design);
        NestResult res;
        const int total = std::max<int>(1, 2 * static_cast<int>(keys.size()));
        int step = 0;
        auto tick = [&](const std::string& msg) {
            ++step;
            if (!opt.progress_cb) return true;
            try {
                return static_cast<bool>(opt.progress_cb(step, total, msg));
            } catch (...) {
                return true;
            }
        };
        const Attempts attempts = orvane::layout_hunt::whole_attempts(opt.optimization_attempts);
        const int n_keys = static_cast<int>(keys.size());
        for (int gi = 1; gi <= n_keys; ++gi) {
            const auto& [key, g] = *keys[gi - 1];
            if (!tick(util::format("Packing %s (%d/%d)\u2026", g.material, gi, n_keys)))
                return fail("Nesting cancelled.");
            double w_cm = opt.sheet_width, h_cm = opt.sheet_height;
            if (auto it = sizes.find(key); it != sizes.end()) std::tie(w_cm, h_cm) = it->second;
            const double sw = _convert_units(w_cm);
            const double sh = _convert_units(h_cm);
            bool locked;
            if (opt.grain_locked_keys)
                locked = opt.grain_locked_keys->count(key) > 0;
            else
                locked = std::any_of(g.components.begin(), g.components.end(),
                                     [](const ComponentPtr& c) { return c->grain_locked; });
            const bool rotation = opt.rotation_allowed && !locked;
            auto rects = _piece_rects(g.components, rotation);
            auto [packed, relaxed] = _nest_one_group(g, rects, opt.strategy, sw, sh, cut_gap_unit, margin_unit,
                                                     rotation, locked, opt.rotation_allowed, attempts);
            std::vector<Sheet> sheets = std::move(packed.sheets);
            if (sheets.empty()) {
                pack_failures.push_back(PackFailure{g.material, g.color, g.thickness,
                                                    static_cast<int>(rects.size()), last_pack_error_});
                tick(util::format("Skipped %s (no fit)\u2026", g.material));
                continue;
            }
            res.packs.push_back(GroupPack{key, static_cast<int>(sheets.size()), packed.lower_bound,
                                          packed.layout_ok, packed.stats});
            if (relaxed) grain_relaxed_groups.push_back(GrainRelaxation{g.material, g.color, g.thickness});
            if (!rotation)
                // A piece laid across its record's frame (grain along the
                // record's height) counts that quarter turn.
                for (auto& s : sheets)
                    for (auto& p : s.rectangles)
                        if (const Component* rec = p ? record_of(*p) : nullptr; rec && rec->grain_along_height)
                            p->turns = orvane::nesting::quarter_turns(*p) + 1;
            for (auto& s : sheets) {
                s.material = g.material;
                s.thickness = g.thickness;
                s.color = g.color;
            }
            if (opt.strategy != "guillotine") {
                try {
                    if (!services.fill_notches) throw std::runtime_error("notch filling is not available");
                    auto [filled, info] = services.fill_notches(sheets, cut_gap_unit, rotation, _convert_units(1.0));
                    sheets = std::move(filled);
                    notch_voids += info.notches;
                    notch_moves += info.moves;
                    notch_compacted += info.compacted;
                } catch (const std::exception& e) {
                    notch_error = e.what();
                }
            }
            for (auto& s : sheets) orvane::nesting::stand_upright(s);
            for (const auto& s : sheets) res.sheets.push_back(s);
            if (!tick(util::format("Placing %d sheet(s) of %s in the design\u2026", static_cast<int>(sheets.size()),
                                   g.material)))
                return fail("Nesting cancelled.");
            if (layout) {
                auto occ = layout->create_nested_visualization(sheets, unit_type, _convert_units(opt.z_spacing),
                                                               opt.show_labels, opt.door_face_up);
                for (auto& o : occ) res.created.push_back(std::move(o));
            }
        }
        if (res.sheets.empty()) return fail(_no_layout_reason());
        try {
            nesting_stats = _compute_nesting_stats(res.sheets, opt.rotation_allowed);
        } catch (const std::exception&) {
            nesting_stats.reset();
        }
        res.ok = true;
        res.board_count = static_cast<int>(res.sheets.size());
        return res;
    } catch (const std::exception& e) {
        return fail(e.what());
    }
}

// ---------------------------------------------------------------------------
// Statistics

std::string TakeoffGenerator::_no_layout_reason() const {
    std::vector<std::string> parts;
    if (!oversize_parts.empty()) {
        const auto& r = oversize_parts.front();
        parts.push_back(util::format(
            "%d part(s) are larger than their sheet \u2014 e.g. \"%s\" %.0fx%.0f (sheet %.0fx%.0f). Use a bigger "
            "sheet, allow rotation, or unlock grain.",
            static_cast<int>(oversize_parts.size()), r.name, r.w, r.h, r.sheet_w, r.sheet_h));
    }
    if (!pack_failures.empty())
        parts.push_back(
            util::format("%d material group(s) could not be nested.", static_cast<int>(pack_failures.size())));
    const std::string s = util::join(parts, " ");
    return s.empty() ? std::string("Nesting returned no layout") : s;
}

std::optional<NestingStats> TakeoffGenerator::_compute_nesting_stats(const std::vector<Sheet>& all_sheets,
                                                                     bool rotation_allowed) const {
    if (all_sheets.empty()) return std::nullopt;
    struct Tally {
        std::string key;
        std::string material;
        double thickness = 0.0;
        std::string color;
        int sheets = 0;
        double area = 0.0;
        int parts = 0;
        double board_area = 0.0;
        double sw = 0.0, sh = 0.0;
    };
    // Boards group by the same stock-combination key as the nesting, so
    // 19 mm and 3/4 in stock (equal after two decimals of an inch) stay
    // apart. The key comes from any piece with a part record of this run; a
    // board without one (an empty board, or one holding foreign pieces)
    // joins the first board of the same stamped stock that has a record,
    // and otherwise keys from its stamps, with the thickness taken back to cm.
    auto stamped = [](const Sheet& b) {
        return std::tuple{b.material, util::round_half_even(b.thickness, 2), b.color.value_or("")};
    };
    std::vector<std::optional<std::string>> keys(all_sheets.size());
    for (std::size_t i = 0; i < all_sheets.size(); ++i)
        for (const auto& r : all_sheets[i].rectangles)
            if (const Component* rec = r ? record_of(*r) : nullptr) {
                keys[i] = rec->combo_key();
                break;
            }
    const auto from_records = keys;
    const double per_cm = _convert_units(1.0);
    for (std::size_t i = 0; i < all_sheets.size(); ++i) {
        if (keys[i]) continue;
        const auto stock = stamped(all_sheets[i]);
        for (std::size_t j = 0; j < all_sheets.size() && !keys[i]; ++j)
            if (from_records[j] && stamped(all_sheets[j]) == stock) keys[i] = from_records[j];
        if (!keys[i]) {
            const Sheet& b = all_sheets[i];
            const double t_cm = per_cm != 0.0 ? b.thickness / per_cm : b.thickness;
            keys[i] = material_combo_key(b.material, t_cm, b.color.value_or(""));
        }
    }
    std::vector<Tally> groups;
    for (std::size_t i = 0; i < all_sheets.size(); ++i) {
        const Sheet& b = all_sheets[i];
        const std::string& key = *keys[i];
        const double t2 = util::round_half_even(b.thickness, 2);
        auto it = std::find_if(groups.begin(), groups.end(), [&](const Tally& t) { return t.key == key; });
        if (it == groups.end()) {
            groups.push_back(Tally{key, b.material, t2, b.color.value_or(""),
                                   0, 0.0, 0, 0.0, b.width, b.height});
            it = groups.end() - 1;
        }
        it->sheets += 1;
        for (const auto& r : b.rectangles) it->area += r->width * r->height;
        it->parts += static_cast<int>(b.rectangles.size());
        it->board_area += b.width * b.height;
    }
    std::stable_sort(groups.begin(), groups.end(), [](const Tally& a, const Tally& b) { return a.sheets > b.sheets; });
    NestingStats st;
    st.boards = static_cast<int>(all_sheets.size());
    st.groups = static_cast<int>(groups.size());
    st.rotation = rotation_allowed;
    st.unit = unit_type;
    double used = 0.0, board = 0.0;
    for (const auto& g : groups) {
        GroupRow row;
        row.material = g.material;
        row.thickness = g.thickness;
        row.color = g.color;
        row.parts = g.parts;
        row.sheets = g.sheets;
        row.util_pct = g.board_area != 0.0 ? std::min(g.area / g.board_area, 1.0) * 100.0 : 0.0;
        const double one = g.sw * g.sh;
        row.theo_min = one != 0.0 ? static_cast<int>(std::ceil(g.area / one)) : 0;
        row.sheet_w = g.sw;
        row.sheet_h = g.sh;
        row.key = g.key;
        used += g.area;
        board += g.board_area;
        st.parts += g.parts;
        st.theo_min_total += row.theo_min;
        st.group_rows.push_back(std::move(row));
    }
    st.overall_pct = board != 0.0 ? std::min(used / board, 1.0) * 100.0 : 0.0;
    return st;
}

}  // namespace takeoff
