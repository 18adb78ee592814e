/*
 * Turns the appliance slots of a plan into drawable geometry, either as simplified boxes and
 * cylinders or by fitting a library model to the slot. Settings start from built-in defaults and
 * are overlaid by a config section; the part builders and the hood functions read their sizes from
 * them. For models, the manifests under a root folder are read into a list, one entry is picked by
 * kind, and its OBJ text is turned, scaled and moved into the box worked out for the slot. Hood
 * functions choose a size class, place the cabinet opening, and derive a free-hanging hood's slot
 * from the hob below it. Slot geometry is local: x runs along the width, y from the front at 0
 * back to the depth, z up, so fronts and handles have negative y.
 */
#include "morvel/pure/plans/appliances.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <stdexcept>
#include <system_error>

#include "morvel/pure/standards_store/standards.h"
#include "morvel/pure/plans/plan_settings.h"
#include "util/files.h"
#include "util/format.h"
#include "util/json.h"
#include "util/numeric.h"
#include "util/pyvalue.h"
#include "util/text.h"
#include "util/vec.h"

namespace morvel::appliances {

namespace fs = std::filesystem;

namespace {

// The truth of a stored value: null, false, 0, "", [] and {} are false.
bool truthy(const Json& v) { return standards::truthy(v); }

// A value as text: strings as they are, anything else in its printed form.
std::string text_of(const Json& v) {
    // Booleans and null take Python's spelling, where dump would print true and null. Callers that
    // compare words lower the result first, so a stored true is seen as "true".
    if (v.is_string()) return v.get<std::string>();
    if (v.is_boolean()) return v.get<bool>() ? "True" : "False";
    if (v.is_null()) return "None";
    if (v.is_number_float()) return util::repr(v.get<double>());
    return v.dump();
}

// A missing size counts as 0. A dishwasher slot without a width, for instance, then fails the test
// for at least 20 and gets no parts.
double size_of(const std::optional<double>& v) { return v ? *v : 0.0; }

// Everything after the first character is lowered too, so "MICROWAVE" gives "Microwave" and
// "hood_integrated" gives "Hood_integrated". Only an ASCII first letter is raised.
std::string capitalize(std::string_view s) {
    std::string out = util::lower(s);
    if (!out.empty() && out[0] >= 'a' && out[0] <= 'z') out[0] = static_cast<char>(out[0] - 'a' + 'A');
    return out;
}

}  // namespace

namespace {

// The keys the section holds over s; the others keep their value.
void fill(Settings& s, const Json& cfg) {
    // The same filler runs twice on the way to a caller's settings: over the defaults, then over
    // the caller's section. A key that is not held must therefore leave its field alone, or the
    // default would be lost.
    constexpr std::string_view what = "appliance settings";
    auto held = [&](std::string_view key) { return plan_settings::held(cfg, key, what); };
    auto length = [&](double& field, std::string_view key) {
        if (const Json* v = held(key)) field = plan_settings::number(*v, key, "appliance setting");
    };
    // Unlike style, a held finish that is not a string clears the field instead of keeping the
    // earlier value.
    auto finish = [&](std::string& field, std::string_view key) {
        if (const Json* v = held(key)) field = v->is_string() ? v->get<std::string>() : std::string();
    };
    // A false value such as null or "" keeps the earlier style. The word is lowered but not
    // stripped, while fridge_style below is both.
    if (const Json* v = held("style"); v && truthy(*v)) s.style = util::lower(text_of(*v));
    length(s.fridge_gap, "fridge_gap");
    length(s.fridge_depth, "fridge_depth");
    if (const Json* v = held("fridge_style"); v && truthy(*v)) {
        const std::string word = util::lower(util::strip(text_of(*v)));
        // A word that is neither french nor top_freezer selects Double, even if an earlier pass
        // had set another style; only an absent or false value keeps the earlier one.
        s.fridge_style = word == "french"        ? FridgeStyle::French
                         : word == "top_freezer" ? FridgeStyle::TopFreezer
                                                 : FridgeStyle::Double;
    }
    length(s.dw_h, "dw_h");
    length(s.hob_t, "hob_t");
    length(s.hob_margin, "hob_margin");
    length(s.sink_depth, "sink_depth");
    length(s.tap_h, "tap_h");
    length(s.hood_w, "hood_w");
    length(s.hood_d, "hood_d");
    length(s.hood_h, "hood_h");
    length(s.hood_clear, "hood_clear");
    length(s.hood_chimney_h, "hood_chimney_h");
    length(s.hood_cut_w60, "hood_cut_w60");
    length(s.hood_cut_w90, "hood_cut_w90");
    length(s.hood_cut_d, "hood_cut_d");
    length(s.hood_cut_front, "hood_cut_front");
    length(s.hood_body_h, "hood_body_h");
    finish(s.finish_steel, "finish_steel");
    finish(s.finish_black, "finish_black");
    finish(s.finish_dark, "finish_dark");
}

}  // namespace

Settings::Settings() {
    // The defaults are filled once, on first use, and copied from then on. The starting value must
    // come from the Unread constructor: a plain Settings{} here would enter this constructor again
    // while its static is still being initialised.
    static const Settings built_in = plan_settings::filled(Settings{Unread{}}, standards::MORVEL_DEFAULT().at("appliances"), fill);
    *this = built_in;
}

// Starts from the built-in defaults, so a section that holds just one key changes just that field.
Settings read_settings(const Json& cfg) { return plan_settings::filled(Settings{}, cfg, fill); }

std::string kind_label(const std::optional<std::string>& kind) { return kind ? capitalize(*kind) : "None"; }

// ---------------------------------------------------------------------------
// Simplified parts

AppliancePart _box(const std::string& name, const std::string& finish, double x0, double y0, double z0, double x1,
                   double y1, double z1, const std::string& op) {
    // The corners are sorted on each axis, so callers may pass them in either order and x0 <= x1,
    // y0 <= y1 and z0 <= z1 hold in the result. Sizes that come out negative are swapped rather
    // than rejected, which is why the builders test their minimum sizes before calling.
    AppliancePart p;
    p.name = name;
    p.shape = "box";
    p.finish = finish;
    p.op = op;
    p.x0 = std::min(x0, x1);
    p.x1 = std::max(x0, x1);
    p.y0 = std::min(y0, y1);
    p.y1 = std::max(y0, y1);
    p.z0 = std::min(z0, z1);
    p.z1 = std::max(z0, z1);
    return p;
}

// The cylinder always stands upright: cx and cy give its axis, and the two heights are sorted as
// in _box. Horizontal handles are therefore made as boxes.
AppliancePart _cyl(const std::string& name, const std::string& finish, double cx, double cy, double z0, double z1,
                   double r, const std::string& op) {
    AppliancePart p;
    p.name = name;
    p.shape = "cyl";
    p.finish = finish;
    p.op = op;
    p.cx = cx;
    p.cy = cy;
    p.z0 = std::min(z0, z1);
    p.z1 = std::max(z0, z1);
    p.r = r;
    return p;
}

namespace {

// Builds a body behind the door plane and the doors, handles and drawer of the chosen style in
// front of it. Doors run from y -1.5 to 1.0, meeting the body's front at 1.0.
std::vector<AppliancePart> fridge_parts(double w, double h, double d, const Settings& cfg) {
    const double gap = cfg.fridge_gap, fd = cfg.fridge_depth;
    // The gap is taken off both sides, so a slot 60 wide with a gap of 1 leaves 58. Below 10 wide
    // or 20 high nothing is drawn, as the fixed insets used further down would no longer fit.
    if (w - 2 * gap < 10 || h < 20) return {};
    // The body ends 2 below the slot's top and is never deeper than the configured fridge depth,
    // however deep the slot is.
    const double x0 = gap, x1 = w - gap, top = h - 2.0, dd = std::min(d, fd);
    std::vector<AppliancePart> out = {_box("Fridge_Body", "steel", x0, 1.0, 1.0, x1, dd, top)};
    if (cfg.fridge_style == FridgeStyle::TopFreezer) {
        // The split lies at 65% of the top, with half a unit left free on either side. With h 182,
        // top is 180 and s is 117, so the lower door ends at 116.5 and the upper one starts at
        // 117.5.
        const double s = 0.65 * top;
        out.push_back(_box("Fridge_Door_Lower", "steel", x0, -1.5, 1.0, x1, 1.0, s - 0.5));
        out.push_back(_box("Fridge_Door_Upper", "steel", x0, -1.5, s + 0.5, x1, 1.0, top));
        out.push_back(_cyl("Fridge_Handle_Lower", "steel", x1 - 6.0, -3.5, 12.0, s - 8.0, 1.0));
        out.push_back(_cyl("Fridge_Handle_Upper", "steel", x1 - 6.0, -3.5, s + 8.0, top - 8.0, 1.0));
    } else if (cfg.fridge_style == FridgeStyle::French) {
        // The drawer takes the lowest 38%, and the doors meet at the middle m. With x0 1 and x1
        // 91, m is 46 and q is 22.5: the doors end at 45.5 and start at 46.5, and the drawer
        // handle spans 23.5 to 68.5, half the width.
        const double s = 0.38 * top, m = (x0 + x1) / 2, q = (x1 - x0) / 4;
        out.push_back(_box("Fridge_Drawer", "steel", x0, -1.5, 1.0, x1, 1.0, s - 0.5));
        out.push_back(_box("Fridge_Door_L", "steel", x0, -1.5, s + 0.5, m - 0.5, 1.0, top));
        out.push_back(_box("Fridge_Door_R", "steel", m + 0.5, -1.5, s + 0.5, x1, 1.0, top));
        out.push_back(_cyl("Fridge_Handle_L", "steel", m - 5.0, -3.5, s + 10.0, top - 10.0, 1.0));
        out.push_back(_cyl("Fridge_Handle_R", "steel", m + 5.0, -3.5, s + 10.0, top - 10.0, 1.0));
        out.push_back(_box("Fridge_Handle_Drawer", "steel", m - q, -3.7, s - 8.0, m + q, -1.9, s - 6.0));
    } else {
        // The left door is the narrower one, with 45% of the width. With x0 1 and x1 91, sx is
        // 41.5, so it runs from 1 to 41 and the right door from 42 to 91.
        const double sx = x0 + 0.45 * (x1 - x0);
        out.push_back(_box("Fridge_Door_L", "steel", x0, -1.5, 1.0, sx - 0.5, 1.0, top));
        out.push_back(_box("Fridge_Door_R", "steel", sx + 0.5, -1.5, 1.0, x1, 1.0, top));
        out.push_back(_cyl("Fridge_Handle_L", "steel", sx - 5.0, -3.5, 0.15 * top, 0.92 * top, 1.0));
        out.push_back(_cyl("Fridge_Handle_R", "steel", sx + 5.0, -3.5, 0.15 * top, 0.92 * top, 1.0));
        // The dispenser is 22 wide and 32 high, so it is added only where the left door has at
        // least 26 of width and the fridge is tall enough. For a door from 1 to 41 its centre c is
        // 21 and it covers 10 to 32.
        if ((sx - 0.5) - x0 >= 26 && top >= 120) {
            const double c = (x0 + sx - 0.5) / 2;
            out.push_back(_box("Fridge_Dispenser", "black", c - 11.0, -1.8, 0.55 * top, c + 11.0, -1.5,
                               0.55 * top + 32.0));
        }
    }
    return out;
}

}  // namespace

// The match is exact and case-sensitive. A missing or unknown word becomes Other, for which
// parts_for returns no parts instead of failing.
SlotKind slot_kind_of(const std::optional<std::string>& word) {
    if (!word) return SlotKind::Other;
    static const std::pair<std::string_view, SlotKind> words[] = {
        {"fridge", SlotKind::Fridge}, {"dishwasher", SlotKind::Dishwasher}, {"hob", SlotKind::Hob},
        {"sink", SlotKind::Sink},     {"oven", SlotKind::Oven},             {"microwave", SlotKind::Microwave},
        {"hood", SlotKind::Hood},     {"hood_integrated", SlotKind::HoodIntegrated}};
    for (const auto& [w, k] : words)
        if (*word == w) return k;
    return SlotKind::Other;
}

// Each kind has its own branch, and an empty result means that the slot is of no known kind or too
// small to draw. For hob, sink and hood, z 0 is the level the appliance sits at, so the basin
// reaches below it. Hood and integrated hood have their filter just under the body.
std::vector<AppliancePart> parts_for(const ApplianceSlot& slot, const Settings& cfg) {
    const SlotKind kind = slot_kind_of(slot.kind);
    if (kind == SlotKind::Other) return {};
    const double w = size_of(slot.w), h = size_of(slot.h), d = size_of(slot.d);
    if (kind == SlotKind::Fridge) return fridge_parts(w, h, d, cfg);
    if (kind == SlotKind::Dishwasher) {
        const double dh = std::min(h, cfg.dw_h);
        // The front keeps at least 1 free on each side, or more where the slot's trim asks for it;
        // the body ignores the trim. With w 60 and trims 0 and 3, the front runs from 1 to 57, and
        // a front narrower than 18 gives no parts at all.
        const double l = std::max(1.0, slot.front_trim[0]), r = w - std::max(1.0, slot.front_trim[1]);
        if (w < 20 || dh < 20 || r - l < 18) return {};
        return {_box("Dishwasher_Body", "steel", 1.0, 1.0, 0.0, w - 1.0, d, dh),
                _box("Dishwasher_Front", "steel", l, -1.5, 8.0, r, 1.0, dh),
                _box("Dishwasher_Kick", "black", l + 1.0, 0.5, 0.0, r - 1.0, 1.0, 8.0),
                _box("Dishwasher_Controls", "black", l, -DW_FRONT_PROUD, dh - 6.0, r, -1.5, dh - 1.0)};
    }
    if (kind == SlotKind::Hob || kind == SlotKind::Sink || kind == SlotKind::Hood) {
        // A slot without its own cutout gets a usual size for its kind, and one without a cutout
        // centre uses the middle of its footprint. These parts are placed around that centre, not
        // around the slot's edges.
        const Pair cut = slot.cut ? *slot.cut : (kind == SlotKind::Sink ? Pair{56.0, 44.0} : Pair{56.0, 48.0});
        const Pair cc = slot.cut_c ? *slot.cut_c : Pair{w / 2, d / 2};
        const double cw = cut[0], cd = cut[1], cx = cc[0], cy = cc[1];
        if (kind == SlotKind::Hob) {
            const double mg = cfg.hob_margin, ht = cfg.hob_t;
            // The glass overlaps the cutout by the margin on all sides: a 56 by 48 cutout with a
            // margin of 2 gives 60 by 52.
            const double gw = cw + 2 * mg, gd = cd + 2 * mg;
            std::vector<AppliancePart> out = {
                _box("Hob_Glass", "black", cx - gw / 2, cy - gd / 2, 0.0, cx + gw / 2, cy + gd / 2, ht)};
            // Each row holds the ring centre's offset as a fraction of the glass size, then its
            // radius. On a glass 60 by 52 the rings sit 15 and 13 away from the centre, and they
            // follow when the glass grows while the radii stay.
            const double rings[4][3] = {{-0.25, -0.25, 8.0}, {0.25, -0.25, 10.0}, {-0.25, 0.25, 10.0}, {0.25, 0.25, 8.0}};
            for (const auto& r : rings)
                out.push_back(_cyl("Hob_Ring", "steel", cx + r[0] * gw, cy + r[1] * gd, ht, ht + 0.3, r[2]));
            return out;
        }
        if (kind == SlotKind::Sink) {
            const double sd = cfg.sink_depth, tp = slot.tap_h.value_or(cfg.tap_h);
            // The tap stands 5 behind the cutout's back edge and the spout reaches 18 forward from
            // it. With cy 30 and a cutout 44 deep, the tap is at 57 and the spout ends at 39, over
            // the basin.
            const double ty = cy + cd / 2 + 5.0;
            // The void is inset by 1.2 at the sides and floor and rises to 1.0, past the basin's
            // top at 0.5, so that cutting it leaves no skin across the opening. It is the one part
            // here whose op is "cut", and it follows the basin it hollows.
            return {_box("Sink_Basin", "steel", cx - cw / 2, cy - cd / 2, -sd, cx + cw / 2, cy + cd / 2, 0.5),
                    _box("Sink_Basin_Void", "steel", cx - cw / 2 + 1.2, cy - cd / 2 + 1.2, 1.2 - sd, cx + cw / 2 - 1.2,
                         cy + cd / 2 - 1.2, 1.0, "cut"),
                    _box("Sink_Rim", "steel", cx - cw / 2 - 1.5, cy - cd / 2 - 1.5, 0.0, cx + cw / 2 + 1.5,
                         cy + cd / 2 + 1.5, 0.8),
                    _cyl("Sink_Tap", "steel", cx, ty, 0.0, tp, 1.6),
                    _box("Sink_Spout", "steel", cx - 1.5, ty - 18.0, tp - 3.0, cx + 1.5, ty, tp),
                    _box("Sink_Lever", "steel", cx + 1.6, ty - 1.0, tp - 8.0, cx + 6.0, ty + 1.0, tp - 6.5)};
        }
        // The canopy is at least 4 wider than the cutout, even if the configured hood is narrower.
        // Canopy and chimney are both measured from the slot's back at d, so a shallow hood stays
        // against the back.
        const double hw = std::max(cfg.hood_w, cw + 4.0), hd = std::min(d, cfg.hood_d);
        const double hh = cfg.hood_h;
        // A chimney height on the slot, as set by free_hood_slot when the ceiling is known, wins
        // over the configured one. Zero or a negative height falls back to the setting.
        const double ch = slot.chimney_h && *slot.chimney_h > 0 ? *slot.chimney_h : cfg.hood_chimney_h;
        return {_box("Hood_Canopy", "steel", cx - hw / 2, d - hd, 0.0, cx + hw / 2, d, hh),
                _box("Hood_Chimney", "steel", cx - 12.5, d - 30.0, hh, cx + 12.5, d, hh + ch),
                _box("Hood_Filter", "dark", cx - hw / 2 + 4.0, d - hd + 4.0, -0.3, cx + hw / 2 - 4.0, d - 4.0, 0.0)};
    }
    if (kind == SlotKind::HoodIntegrated) {
        if (w < 20 || d < 10) return {};
        return {_box("Hood_Body", "steel", 0.3, 0.3, -1.5, w - 0.3, d - 0.3, h),
                _box("Hood_Filter", "dark", 2.0, 2.0, -1.8, w - 2.0, d - 2.0, -1.5),
                _box("Hood_Controls", "black", 2.0, 0.3, -2.0, w - 2.0, 1.5, -1.5)};
    }
    // An oven with a face is drawn behind that fascia; an oven with no face or an empty one goes
    // on to the plain form shared with the microwave.
    if (kind == SlotKind::Oven && slot.face && !slot.face->empty()) {
        const SlotFace& f = *slot.face;
        // Each value missing from the face is taken from the slot, so a face that gives only its
        // thickness covers the whole front from the slot's corner.
        const double fx = f.x0.value_or(0.0), fz = f.z0.value_or(0.0), fw = f.w.value_or(w), fh = f.h.value_or(h);
        // Door, controls and handle are measured down from the fascia's top. With ftop 60 and fz
        // 0, the door covers 2.5 to 49, the controls 50.5 to 58.5, and the handle 45.5 to 47 in
        // front of the door.
        const double ft = f.t.value_or(1.8), ftop = fz + fh;
        if (w < 20 || h < 15 || fw < 20 || fh < 15) return {};
        return {_box("Oven_Body", "steel", 0.3, 0.0, 0.2, w - 0.3, std::max(d - 1.0, 2.0), std::min(h, fh) - 0.5),
                _box("Oven_Fascia", "steel", fx, -ft, fz, fx + fw, 0.0, ftop),
                _box("Oven_Door", "dark", fx + 2.5, -ft - 0.3, fz + 2.5, fx + fw - 2.5, -ft, ftop - 11.0),
                _box("Oven_Controls", "black", fx + 1.5, -ft - 0.2, ftop - 9.5, fx + fw - 1.5, -ft, ftop - 1.5),
                _box("Oven_Handle", "steel", fx + OVEN_HANDLE_INSET, -ft - OVEN_HANDLE_PROUD, ftop - 14.5,
                     fx + fw - OVEN_HANDLE_INSET, -ft - 2.3, ftop - 13.0)};
    }
    if (kind == SlotKind::Oven || kind == SlotKind::Microwave) {
        if (w < 20 || h < 15) return {};
        const std::string k = kind == SlotKind::Oven ? "Oven" : "Microwave";
        const double e = kind == SlotKind::Oven ? 7.0 : 4.0;
        // The body's back is held at 2.0 or more, because a depth near 0 would otherwise put it in
        // front of y 1.0 and _box would swap the two faces.
        return {_box(k + "_Body", "steel", 1.0, 1.0, 1.0, w - 1.0, std::max(d - 1.0, 2.0), h - 1.0),
                _box(k + "_Door", "dark", 3.0, -0.5, e, w - 3.0, 1.0, h - e),
                _box(k + "_Handle", "steel", 4.0, -4.0, h - 6.0, w - 4.0, -2.5, h - 4.0),
                _box(k + "_Controls", "black", 3.0, -0.6, h - 6.5, w - 3.0, -0.5, h - 1.5)};
    }
    return {};
}

// ---------------------------------------------------------------------------
// The model library

namespace {

// Folder b lies inside folder a (both resolved): the relative path does not
// climb out.
bool inside(const fs::path& folder, const fs::path& p) {
    // The comparison goes by path components, not by characters, so a sibling folder named set2 is
    // not taken to lie inside set: its relative path starts with "..". The folder itself does not
    // count as inside.
    const fs::path rel = p.lexically_relative(folder);
    if (rel.empty() || rel == ".") return false;
    return *rel.begin() != "..";
}

// An absent key and a false value both give the fallback, which is returned as it stands; a held
// value is lowered.
std::string word_of(const Json& entry, const char* key, const char* fallback) {
    auto it = entry.find(key);
    if (it == entry.end() || !truthy(*it)) return fallback;
    return util::lower(text_of(*it));
}

// The models of one set, or nullopt when the set is left out as a whole.
std::optional<std::vector<ApplianceModel>> read_set(const fs::path& set_dir, const std::string& set_name) {
    // A manifest that cannot be read as an object drops the whole set, while a bad entry inside a
    // readable one drops only that entry. Nothing is thrown for either, so one broken set does not
    // keep the others from loading.
    const fs::path manifest = set_dir / "manifest.json";
    std::error_code ec;
    const auto size = fs::file_size(manifest, ec);
    // The size is tested before reading, so that a huge file is not loaded, and once more on the
    // text itself, since the file can change in between.
    if (ec || size > MAX_MANIFEST_BYTES) return std::nullopt;
    Json doc;
    try {
        const std::string text = util::read_file(manifest);
        if (text.size() > MAX_MANIFEST_BYTES || !util::utf8_valid(text)) return std::nullopt;
        doc = util::parse_json(text, {.reject_bom = true, .max_depth = MAX_MANIFEST_DEPTH});
    } catch (const std::exception&) {
        return std::nullopt;
    }
    if (!doc.is_object()) return std::nullopt;
    // The license is kept as JSON of whatever type it has and copied into every model of the set.
    const Json license = doc.contains("license") ? doc["license"] : Json("");
    std::vector<ApplianceModel> out;
    auto mit = doc.find("models");
    if (mit == doc.end() || !truthy(*mit)) return out;
    if (mit->is_boolean() || mit->is_number()) return std::nullopt;
    if (!mit->is_array()) return out;  // a non-empty object or string: no entry is an object
    // Both sides of the containment test must be resolved. Comparing a resolved file with an
    // unresolved folder would reject good models whenever the set is reached through a symbolic
    // link.
    const fs::path set_real = fs::canonical(set_dir, ec);
    if (ec) return std::nullopt;
    for (const Json& entry : *mit) {
        if (!entry.is_object()) continue;
        auto fit = entry.find("file");
        if (fit == entry.end() || !fit->is_string()) continue;
        const fs::path rel(fit->get<std::string>());
        // Joining a path that has a root can replace set_dir instead of extending it. On Windows a
        // path such as C:x has a root name without being absolute, hence the separate tests.
        if (rel.empty() || rel.is_absolute() || rel.has_root_name() || rel.has_root_directory()) continue;
        const fs::path file = set_dir / rel;
        std::error_code fec;
        const fs::path real = fs::canonical(file, fec);
        if (fec || !inside(set_real, real) || !fs::is_regular_file(real, fec)) continue;
        // The stored path is the joined one, not the resolved one. The fallbacks z and -y describe
        // a model that already has the slot's axes, so model_frame leaves its coordinates as they
        // are.
        out.push_back(ApplianceModel{word_of(entry, "kind", ""), file.string(), word_of(entry, "up", "z"),
                                     word_of(entry, "front", "-y"), set_name, license});
    }
    return out;
}

}  // namespace

std::vector<ApplianceModel> load_manifests(const fs::path& root) {
    std::vector<std::string> names;
    // An unreadable or absent root gives an empty list. The catch is needed besides the error
    // codes, because turning a file name into a string can still throw.
    try {
        std::error_code ec;
        fs::directory_iterator it(root, ec), end;
        if (ec) return {};
        for (; it != end; it.increment(ec)) {
            if (ec) return {};
            names.push_back(it->path().filename().string());
        }
    } catch (const std::exception&) {
        return {};
    }
    // Directory order is unspecified, and pick_model takes the first match, so sorting makes the
    // choice the same on every run.
    std::sort(names.begin(), names.end());  // UTF-8 bytes sort as code points
    std::vector<ApplianceModel> out;
    for (const auto& name : names) {
        const fs::path set_dir = root / name;
        std::error_code ec;
        if (!fs::is_regular_file(set_dir / "manifest.json", ec)) continue;
        if (auto models = read_set(set_dir, name))
            out.insert(out.end(), models->begin(), models->end());
    }
    return out;
}

// The preferred set wins if it holds the kind; otherwise the first model of that kind is used, and
// null means there is none. Kinds were lowered when the manifest was read, so the argument must be
// lower case. The pointer refers into the given vector and lasts only as long as its elements stay
// in place.
const ApplianceModel* pick_model(const std::vector<ApplianceModel>& models, std::string_view kind,
                                 std::string_view prefer_set) {
    const ApplianceModel* first = nullptr;
    for (const auto& m : models) {
        if (m.kind != kind) continue;
        if (!first) first = &m;
        if (prefer_set.empty()) break;
        if (m.set == prefer_set) return &m;
    }
    return first;
}

// ---------------------------------------------------------------------------
// Model orientation and OBJ normalisation

Vec3 _axis(const std::optional<std::string>& spec) {
    // The sign comes from the first character, then all leading signs are dropped. "-Y" gives (0,
    // -1, 0), and a missing or unknown word gives the z axis, with the sign kept.
    std::string s = util::lower(util::strip(spec ? *spec : std::string()));
    const double sign = (!s.empty() && s[0] == '-') ? -1.0 : 1.0;
    const std::size_t k = s.find_first_not_of("+-");
    s = k == std::string::npos ? std::string() : s.substr(k);
    Vec3 v = {0.0, 0.0, 1.0};
    if (s == "x") v = {1.0, 0.0, 0.0};
    else if (s == "y") v = {0.0, 1.0, 0.0};
    else if (s == "z") v = {0.0, 0.0, 1.0};
    return {v[0] * sign, v[1] * sign, v[2] * sign};
}

ModelFrame model_frame(const std::optional<std::string>& up, const std::optional<std::string>& front) {
    // Back is the opposite of front, and right is the cross product of back and up. For up y and
    // front z, back is (0, 0, -1) and right is (1, 0, 0), so the point (1, 2, 3) becomes 1 right,
    // -3 back and 2 up. If up and front share an axis, right is all zeros, which normalize_obj
    // tests for.
    const Vec3 u = _axis(up), f = _axis(front);
    const Vec3 b = {-f[0], -f[1], -f[2]};
    const Vec3 r = {b[1] * u[2] - b[2] * u[1], b[2] * u[0] - b[0] * u[2], b[0] * u[1] - b[1] * u[0]};
    return {r, b, u};
}

namespace {

// Lines split at every line break the text may carry (LF, CR LF, CR, VT,
// FF, the file, group and record separators, NEL, LS, PS); a break at the
// very end makes no empty last line.
std::vector<std::string_view> split_lines(std::string_view t) {
    // The views point into the caller's text, which must outlive them. Empty lines in the middle
    // are kept, so an index plus one is the line number that normalize_obj reports.
    std::vector<std::string_view> out;
    std::size_t start = 0, i = 0;
    while (i < t.size()) {
        // The byte must be unsigned, since a plain char may be negative above 0x7F and would never
        // equal 0xC2 or 0xE2.
        const unsigned char c = static_cast<unsigned char>(t[i]);
        std::size_t brk = 0;
        if (c == '\n' || c == '\v' || c == '\f' || c == 0x1c || c == 0x1d || c == 0x1e) brk = 1;
        else if (c == '\r') brk = (i + 1 < t.size() && t[i + 1] == '\n') ? 2 : 1;
        else if (c == 0xC2 && i + 1 < t.size() && static_cast<unsigned char>(t[i + 1]) == 0x85) brk = 2;
        else if (c == 0xE2 && i + 2 < t.size() && static_cast<unsigned char>(t[i + 1]) == 0x80 &&
                 (static_cast<unsigned char>(t[i + 2]) == 0xA8 || static_cast<unsigned char>(t[i + 2]) == 0xA9))
            brk = 3;
        if (brk) {
            out.push_back(t.substr(start, i - start));
            i += brk;
            start = i;
        } else {
            ++i;
        }
    }
    if (start < t.size()) out.push_back(t.substr(start));
    return out;
}

// Fields 2 to 4 of a line as three finite decimal numbers.
std::optional<Vec3> three_numbers(std::string_view line) {
    // Field 0 is the keyword. Fields after the fourth are ignored, so a vertex with a weight or
    // colour values still gives its position.
    const auto f = util::split(line);
    if (f.size() < 4) return std::nullopt;
    Vec3 v{};
    for (int i = 0; i < 3; ++i) {
        const std::string& s = f[static_cast<std::size_t>(i) + 1];
        // Decimal digits, sign, point and exponent only: no inf, nan or hex.
        if (s.find_first_not_of("0123456789+-.eE") != std::string::npos) return std::nullopt;
        auto x = util::parse_float(s);
        if (!x || !std::isfinite(*x)) return std::nullopt;
        v[static_cast<std::size_t>(i)] = *x;
    }
    return v;
}

using util::dot;

}  // namespace

std::optional<util::WorldBox> obj_bounds(std::string_view text) {
    const double inf = std::numeric_limits<double>::infinity();
    // The lower bounds start at plus infinity and the upper ones at minus infinity, so the first
    // vertex sets all six. Without any vertex they would stay infinite, hence the count.
    util::WorldBox b{inf, inf, inf, -inf, -inf, -inf};
    int count = 0;
    for (auto line : split_lines(text)) {
        if (!util::startswith(line, "v ")) continue;
        auto v = three_numbers(line);
        // A malformed vertex is passed over here, while normalize_obj throws on it. The bounds are
        // in the file's own axes, before any turning.
        if (!v) continue;
        ++count;
        for (std::size_t i = 0; i < 3; ++i) {
            if ((*v)[i] < b[i]) b[i] = (*v)[i];
            if ((*v)[i] > b[i + 3]) b[i + 3] = (*v)[i];
        }
    }
    if (count == 0) return std::nullopt;
    return b;
}

ModelBox model_box(const ApplianceSlot& slot) {
    const double w = size_of(slot.w), h = size_of(slot.h), d = size_of(slot.d);
    // The size comes back as width, depth, height, the order in which normalize_obj takes it.
    if (!slot.face || slot.face->empty()) return {w, d, h, {0.0, 0.0, 0.0}};
    const SlotFace& f = *slot.face;
    // The fascia stands in front of y 0, so its thickness is added to the depth and the box starts
    // at -t. With d 55 and t 2, the depth is 57 and the model covers -2 to 55.
    const double t = f.t.value_or(0.0);
    return {f.w.value_or(w), d + t, f.h.value_or(h), {f.x0.value_or(0.0), -t, f.z0.value_or(0.0)}};
}

std::string normalize_obj(std::string_view text, double w, double d, double h, const std::optional<std::string>& up,
                          const std::optional<std::string>& front, const std::optional<Vec3>& offset) {
    const Vec3 o = offset.value_or(Vec3{0.0, 0.0, 0.0});
    const ModelFrame fr = model_frame(up, front);
    // The text is walked twice: first to turn the vertices and find their extent, then to write
    // them. A bad vertex therefore throws before any output is built.
    const auto lines = split_lines(text);
    std::vector<Vec3> verts;
    for (std::size_t n = 0; n < lines.size(); ++n) {
        if (!util::startswith(lines[n], "v ")) continue;
        auto v = three_numbers(lines[n]);
        if (!v)
            throw std::invalid_argument(util::format("malformed model: line %d is a vertex without three finite numbers",
                                                     static_cast<int>(n + 1)));
        verts.push_back({dot(*v, fr.right), dot(*v, fr.back), dot(*v, fr.up)});
    }
    // Text without vertices is returned unchanged, before the axes are tested, so a bad up and
    // front pair raises no error there.
    if (verts.empty()) return std::string(text);
    if (fr.right == Vec3{0.0, 0.0, 0.0})
        throw std::invalid_argument("malformed model: up '" + up.value_or("") + "' and front '" + front.value_or("") +
                                    "' lie on one axis");
    Vec3 lo = verts[0], hi = verts[0];
    for (const auto& v : verts)
        for (std::size_t i = 0; i < 3; ++i) {
            lo[i] = std::min(lo[i], v[i]);
            hi[i] = std::max(hi[i], v[i]);
        }
    const Vec3 size = {w, d, h};
    Vec3 s{};
    // Each axis is scaled on its own so that the model fills the box exactly; proportions are not
    // kept. An extent of 2 in a width of 60 gives a factor of 30. The floor of 1e-9 avoids
    // dividing by zero for a flat model, whose vertices all land on the offset on that axis.
    for (std::size_t i = 0; i < 3; ++i) s[i] = size[i] / std::max(hi[i] - lo[i], 1e-9);
    std::string out;
    out.reserve(text.size() + text.size() / 4);
    std::size_t k = 0;
    for (auto line : lines) {
        if (util::startswith(line, "v ")) {
            // The counter stays in step because this test for a vertex line is the same as in the
            // first pass. Changing one of them alone would pair lines with the wrong vertices.
            const Vec3& v = verts[k++];
            out += util::format("v %.5f %.5f %.5f\n", o[0] + (v[0] - lo[0]) * s[0], o[1] + (v[1] - lo[1]) * s[1],
                                o[2] + (v[2] - lo[2]) * s[2]);
        } else if (util::startswith(line, "vn ")) {
            auto n = three_numbers(line);
            if (!n) continue;
            out += util::format("vn %.5f %.5f %.5f\n", dot(*n, fr.right), dot(*n, fr.back), dot(*n, fr.up));
        } else if (util::startswith(line, "mtllib") || util::startswith(line, "usemtl")) {
            // Material lines are dropped, so the result does not depend on a material file.
            continue;
        } else {
            // Faces can be copied as they are, because the vertices keep their number and order
            // and the indices still fit. Every line ends in LF, whatever break it had.
            out.append(line);
            out += '\n';
        }
    }
    return out;
}

// ---------------------------------------------------------------------------
// Hoods and the summary

int hood_class(double cab_w, const Json& forced) {
    std::optional<double> f;
    if (forced.is_number() || forced.is_boolean()) f = plan_settings::number(forced, "forced", "hood class");
    else if (forced.is_string()) f = util::parse_float(forced.get<std::string>());
    if (f && std::isfinite(*f)) {
        // A forced value counts only if it rounds to 60 or 90: 60.4 gives 60, while 75 or
        // unreadable text falls through to the cabinet width. There, 85 and wider gives 90.
        const double r = util::round_half_even(*f);
        if (r == 60.0) return 60;
        if (r == 90.0) return 90;
    }
    return cab_w >= 85.0 ? 90 : 60;
}

std::optional<util::Box> hood_opening(double cab_w, double structure_depth, double hood_w, const Settings& cfg,
                                      std::optional<double> centre_x, double rim) {
    // Only a width from 90 up to just below 91 takes the larger cut; any other width takes the
    // smaller one.
    double width = std::trunc(hood_w) == 90.0 ? cfg.hood_cut_w90 : cfg.hood_cut_w60;
    double depth = cfg.hood_cut_d;
    const double front = cfg.hood_cut_front;
    // The cut is shrunk to leave the rim on both sides, and in depth to leave the front strip and
    // 2.0 behind it. Less than 10 either way means no opening.
    width = std::min(width, cab_w - 2 * rim);
    depth = std::min(depth, structure_depth - front - 2.0);
    if (width < 10.0 || depth < 10.0) return std::nullopt;
    double c = centre_x ? *centre_x : cab_w / 2;
    // The centre is moved until the cut clears both rims. With a cabinet of 60, a rim of 1.8, a
    // cut of 52 and a wanted centre of 20, it becomes 27.8 and the cut covers 1.8 to 53.8. The two
    // limits cannot conflict, because the width was already held to the space between the rims.
    c = std::max(c, rim + width / 2);
    c = std::min(c, cab_w - rim - width / 2);
    return util::Box{c - width / 2, front, c + width / 2, front + depth};
}

Pair _local_xy(const Vec3& p, const Vec3& pos, const Vec3& wdir, const Vec3& ddir) {
    // Projects the horizontal offset from pos onto the two directions and ignores height. The
    // results are true lengths only if both directions have length 1.
    const double dx = p[0] - pos[0], dy = p[1] - pos[1];
    return {dx * wdir[0] + dy * wdir[1], dx * ddir[0] + dy * ddir[1]};
}

std::optional<std::size_t> free_hood_blocked(const ApplianceSlot& slot, const std::vector<HungCabinet>& uppers,
                                             double rise, double min_overlap) {
    const Vec3 pos = slot.pos.value_or(Vec3{0.0, 0.0, 0.0});
    const Vec3 wdir = slot.wdir.value_or(Vec3{1.0, 0.0, 0.0});
    const Vec3 ddir = slot.ddir.value_or(Vec3{0.0, 1.0, 0.0});
    const double w = size_of(slot.w), d = size_of(slot.d);
    // The band from the slot's own height up to rise above it must be free. With a height of 90
    // and a rise of 150, a cabinet from 140 to 210 blocks, while one starting at 240 only touches
    // the band and does not.
    const double floor = pos[2], band_top = pos[2] + rise;
    for (std::size_t i = 0; i < uppers.size(); ++i) {
        const HungCabinet& c = uppers[i];
        // A cabinet without corners or without either height cannot be tested and never blocks.
        if (!c.corners || c.corners->empty() || !c.z0 || !c.z1) continue;
        // The corners are turned into the slot's frame and reduced to their bounding box there, so
        // a cabinet at an angle counts with its full extent along the slot's axes.
        double xmin = std::numeric_limits<double>::infinity(), ymin = xmin, xmax = -xmin, ymax = -xmin;
        for (const auto& p : *c.corners) {
            const Pair q = _local_xy(p, pos, wdir, ddir);
            xmin = std::min(xmin, q[0]);
            xmax = std::max(xmax, q[0]);
            ymin = std::min(ymin, q[1]);
            ymax = std::max(ymax, q[1]);
        }
        // Small overlaps are tolerated. With w 60, a cabinet from 58 to 118 overlaps by 2 and
        // passes if min_overlap is 3. It has to overlap in width, depth and height to block, and
        // the index of the first such cabinet is returned.
        if (std::min(xmax, w) - std::max(xmin, 0.0) < min_overlap) continue;
        if (std::min(ymax, d) - std::max(ymin, 0.0) < min_overlap) continue;
        if (floor >= *c.z1 || *c.z0 >= band_top) continue;
        return i;
    }
    return std::nullopt;
}

Vec3 hob_middle(const ApplianceSlot& hob) {
    const Vec3 pos = hob.pos.value_or(Vec3{0.0, 0.0, 0.0});
    const Vec3 wd = hob.wdir.value_or(Vec3{1.0, 0.0, 0.0}), dd = hob.ddir.value_or(Vec3{0.0, 1.0, 0.0});
    // The cutout's centre stands for the hob's middle, and the slot's middle serves when there is
    // none. The returned height is 0, so only x and y carry meaning.
    const double cx = hob.cut_c ? (*hob.cut_c)[0] : 0.5 * hob.w.value_or(0.0);
    const double cy = hob.cut_c ? (*hob.cut_c)[1] : 0.5 * hob.d.value_or(0.0);
    return {pos[0] + cx * wd[0] + cy * dd[0], pos[1] + cx * wd[1] + cy * dd[1], 0.0};
}

std::optional<ApplianceSlot> free_hood_slot(const ApplianceSlot& hob, double depth, double cut_w, bool island,
                                            const Settings& cfg, std::optional<double> ceiling) {
    const Vec3 pos = hob.pos.value_or(Vec3{0.0, 0.0, 0.0});
    const Vec3 wd = hob.wdir.value_or(Vec3{1.0, 0.0, 0.0}), dd = hob.ddir.value_or(Vec3{0.0, 1.0, 0.0});
    const double cx = hob.cut_c ? (*hob.cut_c)[0] : 0.5 * hob.w.value_or(0.0);
    const double cy = hob.cut_c ? (*hob.cut_c)[1] : 0.5 * hob.d.value_or(0.0);
    // The result is laid out for the hood branch of parts_for: its width, cutout centre and
    // chimney height are the values read there.
    ApplianceSlot s;
    s.kind = "hood";
    s.w = hob.w;
    s.h = cfg.hood_h + cfg.hood_chimney_h;
    s.cut = Pair{cut_w, 48.0};
    // The canopy stands at the slot's back: over an island the slot is the
    // canopy's own depth, its middle over the hob.
    double y0 = 0.0;
    s.d = depth;
    if (island) {
        // With the slot as deep as the canopy, the back that parts_for builds from is the canopy's
        // own. For cy 30, a hob 60 deep and a hood depth of 50, y0 is 5 and the slot covers 5 to
        // 55, centred on the hob.
        const double hd = std::min(hob.d.value_or(0.0), cfg.hood_d);
        y0 = cy - 0.5 * hd;
        s.d = hd;
    }
    // The centre is given relative to the moved slot, so y0 is taken off again; over an island it
    // is half the canopy's depth.
    s.cut_c = Pair{cx, cy - y0};
    const double rise = cfg.hood_clear;
    s.pos = Vec3{pos[0] + y0 * dd[0], pos[1] + y0 * dd[1], pos[2] + y0 * dd[2] + rise};
    s.wdir = wd;
    s.ddir = dd;
    s.x0 = 0.0;
    s.y0 = 0.0;
    s.z0 = hob.z0.value_or(0.0) + rise;
    if (ceiling) {
        // The chimney fills what is left between canopy and ceiling. With the hood's base at 160,
        // a canopy of 10 and a ceiling of 250, it is 80 and the slot's height is 90.
        const double chimney = *ceiling - ((*s.pos)[2] + cfg.hood_h);
        // A canopy that reaches the ceiling gives no slot. Written this way round, the test also
        // turns away a height that is not a number.
        if (!(chimney > 0.0)) return std::nullopt;
        s.chimney_h = chimney;
        s.h = cfg.hood_h + chimney;
    }
    return s;
}

std::string describe(const std::vector<ApplianceSlot>& slots, std::string_view style, const ChosenModels& chosen) {
    std::string out = util::format("appliances: %d slot(s), style=%s", static_cast<int>(slots.size()), std::string(style));
    for (std::size_t i = 0; i < slots.size(); ++i) {
        const ApplianceSlot& s = slots[i];
        const Vec3 p = s.pos.value_or(Vec3{0.0, 0.0, 0.0});
        out += util::format("\n  %-10s at (%.0f, %.0f, %.0f) w=%.0f h=%.0f d=%.0f", s.kind ? *s.kind : "None", p[0],
                            p[1], p[2], size_of(s.w), size_of(s.h), size_of(s.d));
        if (s.cut) out += "  cut=(" + util::repr((*s.cut)[0]) + ", " + util::repr((*s.cut)[1]) + ")";
        if (s.face && !s.face->empty())
            out += util::format("  built-in fascia %.1fx%.1f", s.face->w.value_or(0.0), s.face->h.value_or(0.0));
        // Models are looked up by the slot's index, so the slots must be in the order they had
        // when the choice was made. Only the file name is printed, not its folder.
        auto it = chosen.find(i);
        if (it != chosen.end()) out += "  model=" + fs::path(it->second.file).filename().string();
        else out += "  (morvel stand-in)";
    }
    return out;
}

}  // namespace morvel::appliances
