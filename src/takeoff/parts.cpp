/*
 * Turns a selection of bodies into the part records a cut list works from. A body's box is read in
 * centimetres, its sides are sorted by length, and the body becomes either a sheet record, also
 * entered in the material totals, or a lumber record. extract_components_from_bodies has to run
 * first: the lumber plan, the lumber section text and record_of read the lists it fills. The
 * material scan uses the same reads, thickness rounding and key, so its rows match the records'
 * combo keys, but it stores nothing except warnings. Most failed reads are caught close to the
 * read, noted in one of the warning lists and replaced by a fallback, so one bad body does not end
 * a run.
 */
#include "takeoff/parts.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>

#include <nlohmann/json.hpp>

#include "trade/bandrules.h"
#include "trade/body_names.h"
#include "units.h"
#include "util/format.h"
#include "util/numeric.h"
#include "util/pyvalue.h"
#include "util/text.h"

namespace takeoff {

// ---------------------------------------------------------------------------
// Part records and stock keys

std::string material_combo_key(std::optional<std::string_view> material, std::optional<double> thickness_cm,
                               std::optional<std::string_view> color) {
    // The placeholder is chosen before stripping, so a name made only of blanks ends as an empty
    // field, not as "?".
    std::string m = (material && !material->empty()) ? std::string(*material) : std::string("?");
    m = util::unicode_strip(m);
    double t = (thickness_cm && *thickness_cm != 0.0) ? *thickness_cm : 0.0;
    // This is coarser than the four places of measured_thickness_cm: boards measured at 1.8 and
    // 1.8004 cm both give "1.8" and share one stock key.
    t = util::round_half_even(t, 3);
    // The assignment is not idle: -0.0 compares equal to 0.0, so it replaces the sign that
    // rounding, say, -0.0004 leaves behind.
    if (t == 0.0) t = 0.0;  // no "-0.0"
    const std::string c = color ? util::unicode_strip(*color) : std::string();
    return m + "|" + util::repr(t) + "|" + c;
}

// Entries must be lower case, since they are searched for in lower-cased text, and they match
// anywhere in it, so a short new word also hits inside longer ones.
const std::vector<std::string> detail::GRAIN_SPECIES = {"oak",     "walnut",   "maple",  "pine",         "birch",
                                                 "cherry",  "ash",      "beech",  "teak",         "mahogany",
                                                 "hickory", "veneer",   "woodgrain", "natural wood", "grain"};

bool is_grain_material(std::optional<std::string_view> material, std::optional<std::string_view> color) {
    // The space stops a single word from forming across the end of the material and the start of
    // the colour; the two-word entry "natural wood" can still span them.
    const std::string text =
        util::lower(std::string(material ? *material : "") + " " + std::string(color ? *color : ""));
    for (const auto& w : detail::GRAIN_SPECIES)
        if (text.find(w) != std::string::npos) return true;
    return false;
}

// Gives thickness, shorter face side and longer face side at indexes 0, 1 and 2. A null body or a
// missing box returns none without a word in `trouble`; only a read that throws leaves a reason
// there.
std::optional<std::array<double, 3>> _extent_cm(const BodyPtr& body, std::vector<std::string>* trouble) {
    try {
        if (!body) return std::nullopt;
        const auto box = body->bounding_box();
        if (!box) return std::nullopt;
        std::array<double, 3> e{box->max[0] - box->min[0], box->max[1] - box->min[1], box->max[2] - box->min[2]};
        // Sorting drops which axis each extent came from, which is why _part_frame goes back to
        // the box for the orientation.
        std::sort(e.begin(), e.end());
        return e;
    } catch (const std::exception& x) {
        if (trouble) trouble->push_back(std::string("A body's box could not be read: ") + x.what());
        return std::nullopt;
    }
}

// A side of 1.8 x 60 x 72 has its face in y-z: its own width 60 is less than its height 72, so it
// is turned, the cut list's width becomes z, and the grain, also along z, does not run along the
// height. A front of 80 x 1.8 x 20 is not turned; its width is x and its grain z, so
// grain_along_height is true.
std::optional<PartFrame> _part_frame(const BodyPtr& body, std::vector<std::string>* trouble) {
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
        // The first free axis goes to a and the second to b, so a is always the lower one; the
        // grain choice below depends on that order.
        for (int i = 0; i < 3; ++i) {
            if (i == t) continue;
            (a < 0 ? a : b) = i;
        }
        PartFrame f;
        f.turned = e[a] < e[b];
        const int width_axis = f.turned ? b : a;
        // As b is the higher face axis, it is 2 exactly when z lies in the face; otherwise z is
        // the thickness and a is x.
        const int grain_axis = b == 2 ? b : a;  // upright: vertical; lying: along x
        f.grain_along_height = grain_axis != width_axis;
        return f;
    } catch (const std::exception& x) {
        if (trouble)
            trouble->push_back(std::string("A body's box could not be read; its bands and grain are taken as it "
                                           "lies: ") + x.what());
        return std::nullopt;
    }
}

// One malformed segment refuses the whole record, while a well-formed one that is no edge of the
// face is just skipped. Segments are matched to sides by position, so the record and the box must
// be in the same frame and in centimetres.
std::optional<FrontBands> front_bands(std::string_view record, const BoxCorners& box, std::string* why) {
    const auto refuse = [&](const std::string& reason) -> std::optional<FrontBands> {
        if (why) *why = reason;
        return std::nullopt;
    };
    // With exceptions switched off, a text that does not parse yields a discarded value, which is
    // no array and so falls into the refusal below.
    const auto list = nlohmann::json::parse(record, nullptr, false);
    if (!list.is_array()) return refuse("the front record is not a JSON array");
    std::array<double, 3> e{};
    for (std::size_t i = 0; i < 3; ++i) e[i] = box.max[i] - box.min[i];
    // The part's own frame, as _part_frame reads it: t the thinnest axis,
    // the width along a, the height along b; E is the high end of the
    // width but on a panel standing in y-z, whose front (y low) it is.
    std::size_t t = 0;
    for (std::size_t i = 1; i < 3; ++i)
        if (e[i] < e[t]) t = i;
    // Gives the same axes as the loop in _part_frame: t = 0 gives y and z, t = 1 gives x and z, t
    // = 2 gives x and y. The two must stay in step, because _add_sheet_part turns these letters by
    // that function's frame.
    const std::size_t a = t == 0 ? 1 : 0, b = t == 2 ? 1 : 2;
    const bool east_high = t != 0;
    constexpr double tol = 0.01;  // cm
    morvel::bandrules::EdgeSet letters;
    FrontBands out;
    bool any = false;
    for (const auto& seg : list) {
        std::array<std::array<double, 3>, 2> p{};
        if (!seg.is_array() || seg.size() != 2) return refuse("a front segment is not two points: " + seg.dump());
        for (std::size_t k = 0; k < 2; ++k) {
            if (!seg[k].is_array() || seg[k].size() != 3) return refuse("a front point is not three numbers: " + seg.dump());
            for (std::size_t i = 0; i < 3; ++i) {
                // The type test has to come first: get<double> throws on a value that is not a
                // number, whereas this function answers with a reason.
                if (!seg[k][i].is_number() || !std::isfinite(seg[k][i].get<double>()))
                    return refuse("a front point is not three finite numbers: " + seg.dump());
                p[k][i] = seg[k][i].get<double>();
            }
        }
        const double da = std::abs(p[1][a] - p[0][a]), db = std::abs(p[1][b] - p[0][b]);
        // The two comparisons are equal when both spans are within tol or both exceed it, so only
        // a segment with exactly one real span passes: 60 by 0.005 is kept, 60 by 5 is not.
        if (std::abs(p[1][t] - p[0][t]) > tol || (da <= tol) == (db <= tol))
            continue;  // across the thickness, a point, or askew: no edge of the face
        // The side a segment runs along: along the width, the low or high
        // end of the height (S, N); along the height, of the width.
        const std::size_t across = da > db ? b : a;
        // One end is enough, since the test above leaves the two ends within tol of each other
        // along this axis.
        const double at = p[0][across];
        const bool low = std::abs(at - box.min[across]) <= tol, high = std::abs(at - box.max[across]) <= tol;
        // Set for inner segments too, so a record that bands only a notch is accepted.
        any = true;
        if (low || high) {
            if (across == b)
                letters.insert(high ? 'N' : 'S');
            else
                letters.insert(high == east_high ? 'E' : 'W');
        } else {
            // Each inner segment adds its longer span, so notch edges of 30 and 40 cm give 70.
            out.notch_cm += std::max(da, db);
        }
    }
    if (!any) return refuse("no front segment runs along the part's face");
    std::string text(letters.begin(), letters.end());
    // The suffix goes on before normalising, so that `sides` comes out in the one form the other
    // banding calls are given.
    if (out.notch_cm > 0.0) text += "+notch";
    out.sides = morvel::bandrules::normalize_sides(text);
    return out;
}

// The sizes and `thickness` are taken in whatever unit the caller uses, while thickness_cm feeds
// the stock key; both extraction paths therefore pass thickness_cm themselves and do not rely on
// the fallback to `thickness`. Bands are normalised here, so the field is canonical whoever builds
// the record.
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
      notch_band(opt.notch_band),
      is_lumber(opt.is_lumber),
      length_cm(opt.length_cm ? *opt.length_cm : std::max({width_, height_, depth_})) {}

// The result is in the cube of the run's unit, from sizes that may already have had the band
// thickness taken off.
double Component::volume() const {
    if (width == 0.0 || height == 0.0 || depth == 0.0) return 0.0;
    return width * height * depth;
}

double Component::band_length() const {
    // Width, height and notch_band must share one unit; here all three are in the run's unit, and
    // so is the tape length.
    return morvel::bandrules::banded_length_cm(banded_edges, width, height, notch_band);
}

// Built from the centimetre thickness, so the same board has the same key in a millimetre run and
// in an inch run.
std::string Component::combo_key() const { return material_combo_key(material, thickness_cm, color); }

Stock Component::stock() const { return Stock{material, thickness, color, thickness_cm}; }

// ---------------------------------------------------------------------------
// Body reads

const std::vector<std::string> PartList::BOARD_MATERIAL_KEYS = {
    "plywood", "mdf", "fiberboard", "wood", "melamine", "laminat", "particle", "birch", "oak", "pine", "walnut",
    "maple"};

PartList::PartList(units::Unit unit_type_)
    : unit_type(unit_type_), band_thickness_cm(morvel::bandrules::DEFAULT_BAND_THICKNESS_MM / 10.0) {}

namespace {

// The text must already be lower case; an empty one matches none of the words used here.
bool has_any(const std::string& text, std::initializer_list<const char*> words) {
    for (const char* w : words)
        if (text.find(w) != std::string::npos) return true;
    return false;
}

}  // namespace

// None means an ordinary board that the filter never leaves out. A failed name or material read
// becomes an empty string, so the other one decides alone. The body must not be null.
std::optional<std::string> PartList::classify_body(const BodyPtr& body) const {
    std::string nm;
    try {
        nm = util::lower(body->name());
    } catch (const std::exception& e) {
        read_warnings.push_back(std::string("A body's name could not be read; it is sorted by its material: ") +
                                e.what());
        nm.clear();
    }
    std::string mat;
    try {
        const auto m = body->material_name();
        mat = m ? util::lower(*m) : std::string();
    } catch (const std::exception& e) {
        read_warnings.push_back(std::string("A body's material could not be read; it is sorted by its name: ") +
                                e.what());
        mat.clear();
    }
    // The name's class and the material's, tried class by class in this
    // order: the first either one gives decides.
    using Cut = morvel::body_names::CutClass;
    const std::optional<Cut> by_name = morvel::body_names::cut_class(nm);
    // The order of these tests is the precedence: a body whose name says board but whose material
    // is granite is still a countertop, because the material is asked within each class before the
    // next class is tried.
    if (by_name == Cut::Scene || has_any(mat, {"gypsum", "plaster", "drywall", "stainless"})) return "scene";
    if (by_name == Cut::Countertop || has_any(mat, {"granite", "marble", "quartz", "concrete"})) return "countertop";
    if (by_name == Cut::Glass || mat.find("glass") != std::string::npos) return "glass";
    // Placed ahead of the aluminum tests, so a name that says board outweighs an aluminum
    // material, though not a glass or stone one.
    if (by_name == Cut::Board) return std::nullopt;
    if (by_name == Cut::Aluminum || mat.find("alum") != std::string::npos) return "aluminum";
    // This class of name is only a hint: with the material "Birch Plywood" the body stays a board,
    // with an empty or unlisted material it is aluminum.
    if (by_name == Cut::AluPart) {
        bool board = false;
        for (const auto& k : BOARD_MATERIAL_KEYS)
            if (mat.find(k) != std::string::npos) board = true;
        if (!board) return "aluminum";
    }
    return std::nullopt;
}

bool PartList::_is_lumber_body(const BodyPtr& body) const {
    try {
        return morvel::body_names::lumber(body->name());
    } catch (const std::exception& e) {
        read_warnings.push_back(std::string("A body's name could not be read; it is taken as a board: ") + e.what());
        return false;
    }
}

std::string PartList::_get_material_name(const BodyPtr& body) const {
    try {
        const auto m = body->material_name();
        // A body without a material is listed as Unknown with no warning; only a failed read adds
        // one. An empty material name is passed on as it is and turns into "?" in the stock key.
        return m ? *m : std::string("Unknown");
    } catch (const std::exception& e) {
        read_warnings.push_back(std::string("A body's material could not be read; it is listed as Unknown: ") +
                                e.what());
        return "Unknown";
    }
}

std::string PartList::_get_color_name(const BodyPtr& body) const {
    try {
        const auto a = body->appearance_name();
        return a ? *a : std::string();
    } catch (const std::exception& e) {
        read_warnings.push_back(std::string("A body's appearance could not be read; it is listed without a colour: ") +
                                e.what());
        return "";
    }
}

std::optional<std::string> PartList::_bandrules_override(const BodyPtr& body) const {
    try {
        auto v = body->attribute(morvel::bandrules::GROUP, morvel::bandrules::SIDES_ATTRIBUTE);
        // An attribute that is present but empty counts as absent, so it cannot be used to switch
        // the bands off.
        if (v && !v->empty()) return v;
        return std::nullopt;
    } catch (const std::exception& e) {
        read_warnings.push_back(std::string("A body's banding record could not be read; its edges follow the rules: ") +
                                e.what());
        return std::nullopt;
    }
}

std::optional<FrontBands> PartList::_front_bands(const BodyPtr& body) const {
    std::optional<std::string> record;
    try {
        record = body->attribute(morvel::bandrules::GROUP, morvel::bandrules::FRONT_ATTRIBUTE);
        // Tested before the box is read, so a body without a front record costs one read and
        // raises no warning.
        if (!record || record->empty()) return std::nullopt;
        const auto box = body->bounding_box();
        if (!box) return std::nullopt;
        std::string why;
        auto bands = front_bands(*record, *box, &why);
        // Reports a record that was read but refused; the catch below covers reads that throw.
        if (!bands)
            read_warnings.push_back("A body's front record could not be read; its edges follow the rules: " + why);
        return bands;
    } catch (const std::exception& e) {
        read_warnings.push_back(std::string("A body's front record could not be read; its edges follow the rules: ") +
                                e.what());
        return std::nullopt;
    }
}

std::optional<double> PartList::_body_thickness_cm(const BodyPtr& body) const {
    // No trouble list is passed, so an unreadable box gives none silently.
    const auto e = _extent_cm(body);
    if (!e) return std::nullopt;
    return measured_thickness_cm((*e)[0]);
}

double measured_thickness_cm(double raw_cm) { return util::round_half_even(raw_cm, 4); }

double PartList::_thickness_in_unit(double thickness_cm) const {
    // Millimetres are ten centimetres to the digit, so the product is held
    // to the same 0.001 mm; inches have no such grid.
    if (unit_type == units::Unit::Mm) return util::round_half_even(units::cm_to_unit(thickness_cm, unit_type), 3);
    return _convert_units(thickness_cm);
}

// ---------------------------------------------------------------------------
// Extraction

double PartList::_convert_units(double value_cm) const { return units::cm_to_unit(value_cm, unit_type); }

// Only the exclusion counts start afresh. Parts, totals and warnings are added to what is there,
// so a second call on the same list doubles its records.
void PartList::extract_components_from_bodies(const std::vector<BodyPtr>& bodies,
                                                      const std::optional<std::set<std::string>>& exclude) {
    const std::set<std::string> ex = exclude ? *exclude : std::set<std::string>{};
    excluded_count = 0;
    excluded_by_category.clear();
    for (const auto& body : bodies) {
        try {
            // Lumber is split off before the filter is asked, so a lumber body is never excluded
            // or counted as such, whatever its material.
            if (_is_lumber_body(body)) {
                _add_lumber_component(body);
            } else if (!ex.empty()) {
                const auto cat = classify_body(body);
                if (cat && ex.count(*cat)) {
                    ++excluded_count;
                    ++excluded_by_category[*cat];
                } else
                    _add_sheet_part(body);
            } else {
                _add_sheet_part(body);
            }
        } catch (const std::exception& e) {
            measure_warnings.push_back(std::string("A body could not be measured and is left out: ") + e.what());
        }
    }
}

namespace {

// Covers an empty name only; a name read that throws passes through to the caller.
std::string body_name_or(const BodyPtr& body, const char* fallback) {
    std::string nm = body->name();
    return nm.empty() ? std::string(fallback) : nm;
}

// Below this share of its box a body is reported as measured askew.
constexpr double MIN_BOX_FILL = 0.5;

}  // namespace

// A direction runs along an axis when at most one of its components, taken per unit length,
// exceeds tol. (0, 0, -5) has one and passes; an edge turned 10 degrees, about (0.985, 0.174, 0),
// has two and fails.
bool lies_square(const FaceOutline& face, double tol) {
    const auto along_an_axis = [tol](const std::array<double, 3>& d) {
        const double len = std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
        // Written as a negation so that a NaN length ends here as well, before the division.
        if (!(len > 0.0)) return true;  // no direction to run askew
        int off = 0;
        for (double c : d)
            if (std::abs(c) / len > tol) ++off;
        return off <= 1;
    };
    if (!along_an_axis(face.normal)) return false;
    // A face without straight edges, such as a disc, passes on its normal alone.
    return std::all_of(face.edges.begin(), face.edges.end(), along_an_axis);
}

// Only adds a warning; the measured sizes are used unchanged either way. The face decides when
// there is one, and the volume is the fallback.
void PartList::check_box_fill(const BodyPtr& body, const std::array<double, 3>& e) {
    std::optional<FaceOutline> face;
    try {
        face = body->largest_face();
    } catch (const std::exception& ex) {
        measure_warnings.push_back(std::string("A body's faces could not be read (its box is taken as it is): ") +
                                   ex.what());
        face.reset();
    }
    // A body whose face lies square in its box measures true whatever it
    // fills (a top with a sink cut-out, an L-shaped corner base).
    if (face && lies_square(*face)) return;
    std::optional<double> vol;
    try {
        vol = body->volume();
    } catch (const std::exception& ex) {
        // Without a face the volume was the only evidence left, so the check ends. With one, askew
        // is already settled and the volume would only supply the percentage.
        if (!face) {
            measure_warnings.push_back(std::string("A body's volume could not be read (its box is taken as it is): ") +
                                       ex.what());
            return;
        }
        vol.reset();  // the face tells already
    }
    const double box = e[0] * e[1] * e[2];
    // A box with a zero side would make the share a division by zero, so it counts as not
    // measured.
    const bool measured = vol && box > 0.0 && *vol >= 0.0;
    const double fill_share = measured ? *vol / box : 1.0;
    // Without a face to read, only a box far larger than the solid tells.
    if (!face && !(measured && fill_share < MIN_BOX_FILL)) return;
    std::string nm, cabinet;
    try {
        // The name is read first, so it is kept for the message when the cabinet read fails.
        nm = body->name();
        cabinet = body->cabinet();
    } catch (const std::exception& ex) {
        measure_warnings.push_back(std::string("A body's name could not be read: ") + ex.what());
    }
    // The cabinet is put in front only when the name does not already contain it: "Side" becomes
    // "Cabinet 4 / Side", "Cabinet 4 Side" stays.
    if (!cabinet.empty() && nm.find(cabinet) == std::string::npos) nm = cabinet + " / " + nm;
    if (face)
        measure_warnings.push_back(util::format(
            "Body \"%s\" lies askew in its component: its edges run across its measured box (%.1f x %.1f x %.1f "
            "cm, %.0f%% filled), so its cut size may be too large.",
            nm, e[2], e[1], e[0], fill_share * 100.0));
    else
        measure_warnings.push_back(util::format(
            "Body \"%s\" fills only %.0f%% of its measured box (%.1f x %.1f x %.1f cm); it may lie askew "
            "in its component, so its cut size may be too large.",
            nm, fill_share * 100.0, e[2], e[1], e[0]));
}

// The longer face side becomes the width and the shorter one the height: 1.8 x 60 x 72 cm in a
// millimetre run gives thickness 18, h 600 and w 720. The record is stored only at the end, so a
// throw on the way leaves no half-made part.
void PartList::_add_sheet_part(const BodyPtr& body) {
    const auto e = _extent_cm(body, &measure_warnings);
    // A read that threw has already left its own reason in the list, so that case adds two
    // entries.
    if (!e) {
        measure_warnings.push_back("A body has no box to measure and is left out of the cut list");
        return;
    }
    const double t_cm = measured_thickness_cm((*e)[0]);
    const double thickness = _thickness_in_unit(t_cm);
    double h = _convert_units((*e)[1]);
    double w = _convert_units((*e)[2]);
    // Not guarded here: if the name cannot be read, the exception reaches the loop in
    // extract_components_from_bodies, which notes it and leaves the body out.
    const std::string name = body_name_or(body, "Unnamed");
    const std::string material = _get_material_name(body);
    const std::string color = _get_color_name(body);
    const auto override_ = _bandrules_override(body);
    // The rule and the override name edges in the part's own frame; the cut
    // list's frame (width the longer side) is a quarter turn of it when the
    // part's own width is its shorter side.
    const PartFrame frame = _part_frame(body, &measure_warnings).value_or(PartFrame{});
    // An override names the bands outright; else the edges the builder set
    // facing the room; else the name rule.
    const auto front = override_ ? std::nullopt : _front_bands(body);
    const std::string own =
        front ? front->sides
              : morvel::bandrules::banded_edges(name, override_ ? std::optional<std::string_view>(*override_)
                                                                : std::nullopt);
    // Must come before the deduction below, which takes dw off the cut list's width and so needs
    // the letters in that frame.
    const std::string sides = frame.turned ? morvel::bandrules::board_frame_edges(own, 1) : own;
    if (band_to_finished_size && !sides.empty()) {
        const auto [dw, dh] = morvel::bandrules::finished_size_deduction_cm(sides, band_thickness_cm);
        // The deduction is in centimetres while w and h are already in the run's unit, hence the
        // conversion; a piece smaller than its bands stops at 0.
        w = std::max(0.0, w - _convert_units(dw));
        h = std::max(0.0, h - _convert_units(dh));
    }
    // Given the raw extents, not w and h, so a band deduction cannot affect the fill share.
    check_box_fill(body, *e);
    // The thickness is passed as depth too, which makes volume() the board's face times its
    // thickness.
    auto c = std::make_shared<Component>(name, w, h, thickness, thickness, material,
                                         ComponentOptions{.quantity = 1,
                                                          .body = body,
                                                          .color = color,
                                                          .thickness_cm = t_cm,
                                                          .is_lumber = false,
                                                          .length_cm = std::nullopt,
                                                          .grain_locked = is_grain_material(material, color),
                                                          .banded_edges = sides,
                                                          .grain_along_height = frame.grain_along_height,
                                                          .notch_band = front ? _convert_units(front->notch_cm) : 0.0});
    components.push_back(c);
    _update_material_totals(c);
}

// The length becomes the width, the middle extent the height, and the length is also kept in
// centimetres for the stick cutter. These records stay out of `components` and the material
// totals. Errors end in the catch here, not in the caller's.
void PartList::_add_lumber_component(const BodyPtr& body) {
    try {
        const auto e = _extent_cm(body, &measure_warnings);
        if (!e) {
            measure_warnings.push_back("A lumber body has no box to measure and is left out of the lumber plan");
            return;
        }
        const double t = measured_thickness_cm((*e)[0]), m = (*e)[1], L = (*e)[2];
        check_box_fill(body, *e);
        auto c = std::make_shared<Component>(body_name_or(body, "Face_Frame_Member"), _convert_units(L),
                                             _convert_units(m), _thickness_in_unit(t), _thickness_in_unit(t),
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
    } catch (const std::exception& e) {
        measure_warnings.push_back(std::string("A lumber body could not be read: ") + e.what());
    }
}

void PartList::_update_material_totals(const ComponentPtr& c) {
    // A linear search over a vector keeps the materials in first-met order. The match is on the
    // material name alone, so all its thicknesses and colours share one total.
    auto it = std::find_if(material_totals.begin(), material_totals.end(),
                           [&](const auto& e) { return e.first == c->material; });
    if (it == material_totals.end()) {
        material_totals.emplace_back(c->material, MaterialTotal{});
        // Taken afresh after the append, which may have moved the vector's storage.
        it = material_totals.end() - 1;
    }
    it->second.count += c->quantity;
    it->second.total_volume += c->volume() * c->quantity;
    // The total shares the record with `components`, so a later change to a part is seen through
    // both, while the sums above are not updated.
    it->second.components.push_back(c);
}

// ---------------------------------------------------------------------------
// Lumber plan

std::string PartList::lumber_section_text() const {
    // The member's height is held in the run's unit; dividing by this factor brings it back to
    // centimetres. In a millimetre run 38.1 / 10 gives 3.81 cm, printed as 38.1.
    const double per_cm = _convert_units(1.0);
    std::vector<std::string> sections;
    for (const auto& c : lumber_components) {
        if (!c || !(per_cm > 0)) continue;
        // %g drops trailing zeros, so 38.10 reads "38.1" and 18.00 reads "18".
        auto mm = [](double cm) { return util::format("%g", util::round_half_even(cm * 10.0, 2)); };
        const std::string s = mm(c->thickness_cm) + " \xC3\x97 " + mm(c->height / per_cm) + " mm";
        // Compared as finished text, so sections that differ by less than the rounding appear
        // once.
        if (std::find(sections.begin(), sections.end(), s) == sections.end()) sections.push_back(s);
    }
    return util::join(sections, ", ");
}

std::pair<std::vector<LumberStick>, std::optional<LumberStats>> PartList::build_lumber_plan(
    const LinearCutter& cutter, std::optional<double> stock_length_cm, std::optional<orvane::CutGap> cut_gap) {
    // Without lumber an earlier plan is cleared, and the cutter is not needed: an empty one throws
    // only when there is something to cut.
    if (lumber_components.empty()) {
        lumber_sticks.clear();
        lumber_stats.reset();
        return {lumber_sticks, lumber_stats};
    }
    std::vector<std::pair<double, std::string>> pieces;
    // A quantity of zero or less still counts as one piece.
    for (const auto& c : lumber_components)
        for (int k = 0; k < std::max(1, c->quantity); ++k) pieces.emplace_back(c->length_cm, c->name);
    // Zero means the same as not given, for the stock length here and for the cut gap below.
    const double stock =
        (stock_length_cm && *stock_length_cm != 0.0) ? *stock_length_cm : orvane::lumber_runs::DEFAULT_STOCK_CM;
    const orvane::CutGap gap = (cut_gap && cut_gap->cm() != 0.0) ? *cut_gap : orvane::lumber_runs::DEFAULT_CUT_GAP;
    if (!cutter) throw std::runtime_error("the lumber stick cutter is not available");
    auto [sticks, stats] = cutter(pieces, stock, gap);
    // Stored only after the cutter has returned, so a missing or throwing cutter leaves the
    // previous plan in place.
    lumber_sticks = std::move(sticks);
    lumber_stats = std::move(stats);
    return {lumber_sticks, lumber_stats};
}

// ---------------------------------------------------------------------------
// Material combination scan

std::vector<MaterialCombo> PartList::scan_material_combos(
    const std::vector<BodyPtr>& bodies, const std::optional<std::set<std::string>>& exclude) const {
    // Follows the extraction's order, lumber first and then the filter, so that the rows describe
    // the same bodies that would become sheet parts.
    const std::set<std::string> ex = exclude ? *exclude : std::set<std::string>{};
    std::vector<MaterialCombo> rows;
    for (const auto& body : bodies) {
        try {
            if (_is_lumber_body(body)) continue;
            if (!ex.empty()) {
                const auto cat = classify_body(body);
                if (cat && ex.count(*cat)) continue;
            }
            const auto e = _extent_cm(body, &scan_warnings);
            if (!e) {
                scan_warnings.push_back("A body has no box to measure and is passed over");
                continue;
            }
            const std::optional<double> t = measured_thickness_cm((*e)[0]);
            const std::string material = _get_material_name(body);
            const std::string color = _get_color_name(body);
            const std::string key = material_combo_key(material, *t, color);
            // Rows are matched by the rounded key; the first body met supplies the row's stock,
            // and later ones only raise the count.
            auto it = std::find_if(rows.begin(), rows.end(), [&](const MaterialCombo& r) { return r.key == key; });
            if (it == rows.end()) {
                rows.push_back(MaterialCombo{key, Stock{material, *t, color, *t}, 0, is_grain_material(material, color), ""});
                it = rows.end() - 1;
            }
            ++it->count;
        } catch (const std::exception& e) {
            scan_warnings.push_back(std::string("A body could not be read: ") + e.what());
        }
    }
    // Most frequent first, then by material name. The sort is stable, so rows equal in both, such
    // as two colours of one material, stay in first-met order.
    std::stable_sort(rows.begin(), rows.end(), [](const MaterialCombo& a, const MaterialCombo& b) {
        if (a.count != b.count) return a.count > b.count;
        return a.stock.material < b.stock.material;
    });
    // Labels wait until the counts are final. Thickness is shown in whole millimetres, for example
    // "Oak, Natural - 18mm (3 parts)", so 1.8 and 1.82 cm read alike and only the key tells such
    // rows apart.
    for (auto& r : rows)
        r.label = r.stock.material + (r.stock.color.empty() ? std::string() : ", " + r.stock.color) + " - " +
                  util::fixed(r.stock.thickness_cm * 10.0, 0) + "mm (" + std::to_string(r.count) + " parts)";
    return rows;
}

// ---------------------------------------------------------------------------
// Records of placed pieces

const Component* PartList::record_of(const Rectangle& r) const {
    // Looks through the sheet records only, so a lumber record gives null, as does a piece without
    // a component. The pointer returned is not an owner: it holds only as long as the record
    // itself lives.
    if (!r.component) return nullptr;
    for (const auto& c : components)
        if (c.get() == r.component.get()) return c.get();
    return nullptr;
}

}  // namespace takeoff
