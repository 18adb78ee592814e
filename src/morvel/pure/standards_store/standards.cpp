/*
 * Keeps the shop's standard as a JSON record: it builds the built-in one, lays other records over
 * it, reads and writes the files and holds the active one. Records from files and imports pass
 * migrate and then _merged, so a partial record comes out with the built-in values filled in. One
 * shared pointer holds the active record, and set_active swaps it and passes the shop's sheet on
 * to units. The chosen name outlives the run in active.json: activate writes it and restore_active
 * brings the choice back.
 */
#include "morvel/pure/standards_store/standards.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <stdexcept>
#include <system_error>

#include "morvel/pure/standards_store/hardware_items.h"
#include "orvane/cut_gap.h"
#include "orvane/lumber_runs.h"
#include "units.h"
#include "util/files.h"
#include "util/format.h"
#include "util/json.h"
#include "util/paths.h"
#include "util/pyvalue.h"
#include "util/text.h"

namespace morvel::standards {

namespace {

namespace fs = std::filesystem;

Record section(std::initializer_list<std::pair<const char*, Record>> items) {
    Record r = Record::object();
    for (const auto& [k, v] : items) r[k] = v;
    return r;
}

// The built-in rate of every hardware item, in the items' order.
Record hardware_rates() {
    Record r = Record::object();
    for (const auto& item : hardware_items::ITEMS) r[std::string(item.key)] = item.default_rate;
    return r;
}

// Every merge starts from this record, so a key added here also turns up in standards saved before
// it existed, with the value given here.
Record build_default() {
    Record d = Record::object();
    d["meta"] = section({{"name", std::string(BUILTIN_NAME)}, {"schema", SCHEMA_VERSION}, {"builtin", true}});
    d["thickness"] = section({{"carcass", 1.6}, {"back", 0.6}, {"door", 1.8}, {"fridge_leg", 5.0},
                              {"toekick", 1.9}, {"slides", 1.25}});
    d["reveals"] = section({{"door_side_gap", 0.3}, {"door_top_gap", 0.45}, {"drawer_front_top_gap", 0.45},
                            {"drawer_front_spacing", 0.2}, {"side_gap", 0.3}, {"part_half", 0.3},
                            {"corner_door_gap", 0.6}});
    d["gola"] = section({{"height", 5.0}, {"depth", 1.5}, {"front_visible", 2.0}, {"grip_h", 5.0}});
    d["joinery"] = section({{"dado_slot_depth", 0.8}, {"bridge_gap", 65.0}, {"tk_setback", 5.0},
                            {"drawer_bottom_recess", 1.3}});
    d["system32"] = section({{"pitch", 3.2}, {"hole_dia", 0.5}, {"hole_depth", 1.1}, {"front_line", 3.7},
                             {"back_line", 3.7}, {"first_hole", 0.95}, {"pin_seat", 0.25},
                             {"single_seat", 1.2}, {"line_bore", true}, {"plate_holes", true},
                             {"plate_spacing", 3.2}});
    Record profiles = Record::object();
    auto profile = [](const char* file, bool recess) { return section({{"file", file}, {"recess", recess}}); };
    profiles["Arosa"] = profile("AROSA", true);
    profiles["Milano"] = profile("EMPTYSQRT", true);
    profiles["Geneva"] = profile("RoundedShaker", true);
    profiles["Boston"] = profile("Boston", false);
    profiles["Tokyo"] = profile("Tokyo", false);
    d["door"] = section({{"smart_single_max_cm", 60.0},
                         {"default_panel_style", "slab"},
                         {"shaker", section({{"rail_w", 5.7}, {"tenon", 1.0}, {"panel_gap", 0.2},
                                             {"panel_setback", 0.6}, {"panel_thick", 0.6}})},
                         {"mdf", section({{"route_margin", 5.7}, {"route_depth", 0.6},
                                          {"default_profile", "Arosa"}, {"profiles", profiles}})}});
    d["faceframe"] = section({{"stile_w", 3.81}, {"rail_h", 3.81}, {"thick", 1.905},
                              {"partial_overlay", 0.9525}, {"full_reveal", 0.3}, {"inset_gap", 0.159},
                              {"default_construction", "frameless"}, {"default_overlay", "partial"}});
    // The rates per piece are not here but under pricing.hardware.
    d["hardware"] = section({{"gola_default", false}});
    d["banding"] = section({{"thickness_mm", 1.5}, {"band_to_finished_size", false}});
    d["materials"] = section({{"carcass_material", "Laminated Plywood"}, {"carcass_finish", "Light Gray"},
                              {"front_material", "Laminated MDF"}, {"front_finish", "Natural Wood"},
                              {"glass", "Clear"}, {"aluminum", "Natural Aluminum"},
                              {"counter_material", "Granite"}, {"counter_finish", "Material Default"},
                              {"counter_thickness_cm", 4.0}});
    d["island"] = section({{"seat_side", "run"}, {"height", 0.0}, {"carcass_depth", 60.0},
                           {"work_overhang", 3.0}, {"seat_min", 20.0}, {"seat_warn", 25.0},
                           {"seat_max", 40.0}, {"waterfall", true}});
    d["room"] = section({{"wall_thickness", 10.0}, {"height", 0.0}, {"height_min", 200.0},
                         {"height_default", 240.0}, {"floor_thickness", 5.0}, {"ceiling_thickness", 5.0},
                         {"window_height", 120.0}, {"window_sill", 90.0}, {"window_frame_w", 5.0},
                         {"window_frame_d", 6.0}, {"glass_t", 0.6}, {"pane_max", 100.0},
                         {"door_height", 190.0}, {"door_frame_w", 4.0}, {"door_leaf_t", 4.0},
                         {"backsplash", false}, {"backsplash_h", 60.0}, {"backsplash_t", 1.0},
                         {"wall_finish", "Off-White"}, {"ceiling_finish", "White"}, {"floor_material", "Oak"}});
    d["appliances"] = section({{"style", "simple"}, {"fridge_gap", 1.0}, {"fridge_depth", 60.0},
                               {"fridge_style", "double"}, {"dw_h", 82.0}, {"hob_t", 4.0},
                               {"hob_margin", 2.0}, {"sink_depth", 18.0}, {"tap_h", 32.0},
                               {"hood_w", 60.0}, {"hood_d", 50.0}, {"hood_h", 6.0}, {"hood_clear", 65.0},
                               {"hood_chimney_h", 50.0}, {"hood_cut_w60", 52.4}, {"hood_cut_w90", 82.4},
                               {"hood_cut_d", 29.6}, {"hood_cut_front", 2.5}, {"hood_body_h", 25.0},
                               {"finish_steel", "Stainless Steel"}, {"finish_black", "Black"},
                               {"finish_dark", "Anthracite"}});
    d["cooker_plan"] = section({{"hob_clear", 3.0}, {"shelf_setback", 4.0}, {"drawer_min", 8.0},
                                {"vent_w", 30.0}, {"vent_d", 4.0}, {"niche_min", 40.0}, {"niche_w", 56.0},
                                {"fascia_w", 59.5}, {"fascia_short", 0.5}, {"face_gap", 0.3},
                                {"filler_min", 1.0}});
    // The metric stock sheet the cut list defaults to.
    const auto [sheet_w, sheet_h] = units::preset_sheet_cm(units::Unit::Mm);
    // set_active compares the active board with this same preset to tell whether the shop chose
    // its own, so the two must keep using one source.
    d["sheet"] = section({{"width_cm", sheet_w}, {"height_cm", sheet_h}, {"cut_gap_cm", orvane::cut_gap::CNC.cm()},
                          {"lumber_stock_cm", orvane::lumber_runs::DEFAULT_STOCK_CM}});
    d["ordering"] = section({{"spare_sheets_pct", 0.0}, {"band_roll_m", 50.0}, {"band_spare_pct", 10.0}});
    // sheet_costs starts empty, so its entries come from the user's record alone, through the
    // merge.
    d["pricing"] = section({{"model", "detailed"},
                            {"currency", "$"},
                            {"linear", section({{"cabinet_per_m", 350.0}, {"alu_drawer_each", 45.0},
                                                {"glass_per_m", 120.0}, {"counter_per_m2", 200.0},
                                                {"tall_threshold_mm", 775.0}, {"fridge_run_m", 1.5},
                                                {"include_alu", true}, {"include_glass", true},
                                                {"include_counter", true}})},
                            {"sheet_costs", Record::object()},
                            {"sheet_cost_default", 45.0},
                            {"lumber_per_stick", 14.0},
                            {"hardware", hardware_rates()},
                            {"labor", section({{"mode", "per_cabinet"}, {"per_cabinet", 120.0},
                                               {"rate_per_hour", 45.0}, {"base_min", 30.0},
                                               {"per_part_min", 2.0}, {"per_hole_min", 0.25}})},
                            {"markup_pct", 35.0}});
    return d;
}

// Made on first use, so active() has the built-in standard to return even before set_active has
// run, and the pointer is never null.
std::shared_ptr<const Record>& active_slot() {
    static std::shared_ptr<const Record> slot = std::make_shared<const Record>(MORVEL_DEFAULT());
    return slot;
}

// The depth limit also bounds _deep_merge and nonfinite_at on what is read, since both recurse
// once per level. Non-finite numbers get through the reading here; save_standard is where they are
// refused.
const util::JsonReadOptions& untrusted() {
    static const util::JsonReadOptions opts{.reject_bom = true, .max_depth = MAX_JSON_DEPTH, .allow_nonfinite = true};
    return opts;
}

std::vector<std::string> split_path(std::string_view path) { return util::split(path, "."); }

// Both ends are inclusive. slug_keeps searches the table by halves, so its ranges must be in
// ascending order and must not overlap.
struct Range {
    char32_t lo, hi;
};
constexpr Range kAlnum[] = {
#include "morvel/pure/standards_store/standards_alnum.inc"
};

bool keeps(char32_t c) { return slug_keeps(c); }

}  // namespace

// upper_bound gives the first range that starts above c, so the one before it is the only range
// that can hold c. With ranges 10-20 and 30-40, c = 25 finds the second, steps back to the first
// and fails on 25 <= 20. When no range starts at or below c there is nothing to step back to,
// hence the test against begin.
bool slug_keeps(char32_t c) {
    if (c == U' ' || c == U'-' || c == U'_') return true;
    auto it = std::upper_bound(std::begin(kAlnum), std::end(kAlnum), c,
                               [](char32_t v, const Range& r) { return v < r.lo; });
    if (it == std::begin(kAlnum)) return false;
    --it;
    return c >= it->lo && c <= it->hi;
}

namespace {

void ensure_dir(const fs::path& p) {
    // A folder that cannot be made shows as a failed save or an empty list.
    util::make_folders(p);
}

// The file of a standard, parsed with the limits for outside files.
std::optional<Record> read_standard_file(const fs::path& p, std::string* why = nullptr) {
    // An unreadable file and malformed JSON both end as nullopt, with the exception's text in
    // `why`. A file that does not exist would look the same, so read_standard tests for that
    // beforehand.
    try {
        return util::parse_json(util::read_file(p), untrusted());
    } catch (const std::exception& e) {
        if (why) *why = e.what();
        return std::nullopt;
    }
}

// The dotted path of the first value that is not a finite number, or none.
std::optional<std::string> nonfinite_at(const Record& v, const std::string& path) {
    // Integers cannot be NaN or infinite, so floats alone are tested. The path grows by ".key" in
    // an object and "[i]" in an array: a NaN in the second element of the list at a.b is reported
    // as a.b[1].
    if (v.is_number_float() && !std::isfinite(v.get<double>())) return path.empty() ? std::string("(the record)") : path;
    if (v.is_object()) {
        for (auto it = v.begin(); it != v.end(); ++it)
            if (auto p = nonfinite_at(*it, path.empty() ? it.key() : path + "." + it.key())) return p;
    } else if (v.is_array()) {
        for (std::size_t i = 0; i < v.size(); ++i)
            if (auto p = nonfinite_at(v[i], path + "[" + std::to_string(i) + "]")) return p;
    }
    return std::nullopt;
}

}  // namespace

// Built on the first call and shared from then on. Code that needs a changed version works on a
// copy, as _merged does.
const Record& MORVEL_DEFAULT() {
    static const Record rec = build_default();
    return rec;
}

// Follows Python's notion of truth: null, false, zero and empty text, arrays and objects are
// false. Any text with characters in it is true, so "0" and "false" are true as well, and so is
// NaN, which differs from 0.0.
bool truthy(const Record& v) {
    switch (v.type()) {
        case Record::value_t::null: return false;
        case Record::value_t::boolean: return v.get<bool>();
        case Record::value_t::number_integer: return v.get<std::int64_t>() != 0;
        case Record::value_t::number_unsigned: return v.get<std::uint64_t>() != 0;
        case Record::value_t::number_float: return v.get<double>() != 0.0;
        case Record::value_t::string: return !v.get_ref<const std::string&>().empty();
        case Record::value_t::array:
        case Record::value_t::object: return !v.empty();
        default: return true;
    }
}

// Takes more than val_real does: booleans become 1.0 or 0.0 and decimal text is parsed. Null,
// arrays, objects and other text throw std::invalid_argument, so a caller reading shop data has to
// catch it.
double to_real(const Record& v) {
    if (v.is_boolean()) return v.get<bool>() ? 1.0 : 0.0;
    if (v.is_number()) return v.get<double>();
    if (v.is_string()) {
        // A decimal number with optional surrounding white space, as float() takes it.
        std::string s = util::strip(v.get_ref<const std::string&>());
        if (!s.empty()) {
            const char* b = s.c_str();
            char* end = nullptr;
            errno = 0;
            // strtod stops at the first character it cannot use, so "1.8 cm" is refused because
            // `end` falls short of the text's end. It also reads hexadecimal, where "0x10" would
            // be 16, so that form is ruled out separately. Texts such as "inf" or "1e999" still
            // give infinity: a caller that needs a finite number tests for it, as
            // stocked_thicknesses_cm does.
            double x = std::strtod(b, &end);
            bool hex = util::contains(util::lower(s), "0x");
            if (end == b + s.size() && !hex) return x;
        }
        throw std::invalid_argument("could not convert string to float: " + util::repr(std::string_view(v.get_ref<const std::string&>())));
    }
    throw std::invalid_argument("not a number: " + util::compact_json(v));
}

// Changes `base` in place. Two objects under the same key are merged key by key; in every other
// case the value from `over` replaces the whole old one, arrays and null included. Laying {"a":
// {"x": 5}} over {"a": {"x": 1, "y": 2}} leaves {"a": {"x": 5, "y": 2}}, while {"a": null} leaves
// a null.
Record& _deep_merge(Record& base, const Record& over) {
    if (!over.is_object() || !base.is_object()) return base;
    for (auto it = over.begin(); it != over.end(); ++it) {
        const std::string& k = it.key();
        auto b = base.find(k);
        if (b != base.end() && b->is_object() && it->is_object()) {
            _deep_merge(*b, *it);
        } else {
            base[k] = *it;
        }
    }
    return base;
}

// Works on a copy, so the shared built-in record stays as it is. Anything but an object gives the
// plain built-in standard. The built-in's meta.name and meta.builtin are filled in too where the
// user's record has none, which is why records from outside go through migrate first.
Record _merged(const Record& user) {
    Record d = MORVEL_DEFAULT();
    if (user.is_object()) _deep_merge(d, user);
    return d;
}

// Touches only "meta": every other key is passed on as it came, and the caller's merge fills the
// gaps. A "meta" that is not an object is replaced by a new one, and the schema number is
// overwritten whatever it was. Data that is no object at all comes back as the built-in standard,
// with meta.builtin true.
Record migrate(const Record& data) {
    if (!data.is_object()) return MORVEL_DEFAULT();
    Record d = data;
    Record meta = Record::object();
    if (auto m = d.find("meta"); m != d.end() && m->is_object()) meta = *m;
    // Schema steps for older records would run here; schema 1 has none, and
    // the merge completes an older record's content.
    meta["schema"] = SCHEMA_VERSION;
    // A record without meta.name may still carry a "name" at its top level; that one is taken
    // unless it is empty, zero or otherwise false.
    if (!meta.contains("name")) {
        auto n = d.find("name");
        meta["name"] = (n != d.end() && truthy(*n)) ? *n : Record("Imported Standard");
    }
    // Without an explicit false here the merge would bring in the built-in's true, and
    // save_standard would refuse the record.
    if (!meta.contains("builtin")) meta["builtin"] = false;
    d["meta"] = std::move(meta);
    return d;
}

// The reference is good until the next set_active, which may free the record behind it. Code that
// holds on to the record takes active_snapshot, whose shared pointer keeps it alive.
const Record& active() { return *active_slot(); }
std::shared_ptr<const Record> active_snapshot() { return active_slot(); }

// A name that is not text is turned into text by name_text, just as listed_files does, so the two
// can be compared.
std::string active_name() {
    const Record* n = find_in(active(), "meta.name");
    if (!n) return std::string(BUILTIN_NAME);
    return n->is_string() ? n->get<std::string>() : name_text(*n);
}

// The merge has made its own copy before the slot lets go of the old record, so `data` may be the
// active record itself.
const Record& set_active(const Record& data) {
    active_slot() = std::make_shared<const Record>(_merged(data));
    // The board the shop's standard sets is every run's default sheet; one
    // that keeps the built-in board leaves the unit's own (8 x 4 ft in inches).
    const Record* w = find_in(active(), "sheet.width_cm");
    const Record* h = find_in(active(), "sheet.height_cm");
    std::optional<std::pair<double, double>> sheet;
    // Both sides come from the merged record, so a shop that sets only the width is paired with
    // the built-in height. If either is not a number, the shop counts as having set no sheet.
    if (w && h && w->is_number() && h->is_number()) sheet = {w->get<double>(), h->get<double>()};
    // A shop that writes the metric preset's own numbers is treated like one that set nothing.
    if (sheet && *sheet == units::preset_sheet_cm(units::Unit::Mm)) sheet.reset();
    units::set_shop_sheet_cm(sheet);
    return active();
}

// The pointer leads into `data` and lasts only as long as that record stays unchanged. It is null
// when a key is missing or when the path goes through something that is not an object, so array
// elements cannot be reached. A stored null is found like any other value, and a key that contains
// a dot cannot be addressed.
const Record* find_in(const Record& data, std::string_view path) {
    const Record* cur = &data;
    for (const std::string& seg : split_path(path)) {
        if (!cur->is_object()) return nullptr;
        auto it = cur->find(seg);
        if (it == cur->end()) return nullptr;
        cur = &*it;
    }
    return cur;
}

// `dflt` stands in for a missing path only; a stored null is returned as null.
Record get_in(const Record& data, std::string_view path, const Record& dflt) {
    const Record* v = find_in(data, path);
    return v ? *v : dflt;
}

// Makes the objects missing along the path. Whatever else stands in the way is replaced and lost:
// setting "a.b" to 1 in {"a": 5} gives {"a": {"b": 1}}. `value` is the function's own copy, so it
// may have been read from `data`.
Record& set_in(Record& data, std::string_view path, Record value) {
    std::vector<std::string> segs = split_path(path);
    Record* cur = &data;
    for (std::size_t i = 0; i + 1 < segs.size(); ++i) {
        Record& next = (*cur)[segs[i]];
        if (!next.is_object()) next = Record::object();
        cur = &next;
    }
    (*cur)[segs.back()] = std::move(value);
    return data;
}

Record val(std::string_view path, const Record& dflt) { return get_in(active(), path, dflt); }

// Does not convert: a number written as text, such as "1.8", and a boolean both give `dflt`,
// though to_real would accept them.
double val_real(std::string_view path, double dflt) {
    const Record* v = find_in(active(), path);
    if (!v || !v->is_number()) return dflt;
    return v->get<double>();
}

// The path comes from the program and not from shop data, so a miss throws instead of falling back
// to some default.
double builtin_real(std::string_view path) {
    const Record* v = find_in(MORVEL_DEFAULT(), path);
    if (!v || !v->is_number()) throw std::logic_error("the built-in standard holds no number at " + std::string(path));
    return v->get<double>();
}

// Indexing a const record requires the key to exist, so build_default must keep its "pricing"
// section.
Record pricing_defaults() { return MORVEL_DEFAULT()["pricing"]; }

// ---- files ------------------------------------------------------------------

fs::path settings_dir() { return util::settings_dir(/*ensure=*/true); }

// Tries to make the folder on each call, so a folder removed while the program runs is made again
// before the next read or write.
fs::path standards_dir() {
    fs::path p = settings_dir() / "standards";
    ensure_dir(p);
    return p;
}

// Null, false, 0 and empty values give "", which callers take as no name. After that test a
// boolean can only be true. Floats are handled before the general number case, since is_number
// holds for them as well.
std::string name_text(const Record& name) {
    if (!truthy(name)) return "";
    if (name.is_string()) return name.get<std::string>();
    if (name.is_boolean()) return "True";
    if (name.is_number_float()) return util::repr(name.get<double>());
    if (name.is_number()) return name.dump();
    return util::compact_json(name);
}

// Different names can share a slug: "Shop A" and "Shop_A" both give the second form, which is why
// stored_name_at exists. A name that is empty, or has nothing left but spaces, becomes "standard".
std::string _slug(std::string_view name) {
    if (name.empty()) return "standard";
    std::u32string out;
    for (char32_t c : util::utf8_decode(name)) {
        if (util::is_bidi_control(c)) continue;  // invisible: dropped, not replaced
        out.push_back(keeps(c) ? c : U'_');
    }
    // Outer spaces are cut off before the inner ones become underscores; the other way round, " A
    // " would end up as "_A_".
    std::size_t b = out.find_first_not_of(U' ');
    if (b == std::u32string::npos) return "standard";
    std::size_t e = out.find_last_not_of(U' ');
    out = out.substr(b, e - b + 1);
    std::replace(out.begin(), out.end(), U' ', U'_');
    if (out.empty()) return "standard";
    // The file name (slug and extension) must fit the file system.
    return util::fit_stem(util::utf8_encode(out), FILE_EXT.size());
}

fs::path _path(std::string_view name) { return standards_dir() / (_slug(name) + std::string(FILE_EXT)); }

fs::path _active_pointer_path() { return standards_dir() / "active.json"; }

namespace {

// Every standard file of the folder with the name it is listed under, in
// listing order (file names by code point); a name met twice keeps its first
// file. With `ec`, a folder that cannot be listed gives what was found;
// without, it throws.
std::vector<std::pair<std::string, fs::path>> listed_files(std::error_code* ec) {
    std::vector<std::pair<std::string, fs::path>> out;
    const fs::path dir = standards_dir();
    std::error_code exists_ec;
    if (!fs::exists(dir, exists_ec)) return out;  // nothing saved yet
    std::vector<std::string> entries;
    if (ec) {
        // Stepping with increment and the error code keeps a failure in mid-listing from throwing,
        // which the ++ of a range-for would do. The names collected up to then are kept.
        for (fs::directory_iterator it(dir, *ec), end; !*ec && it != end; it.increment(*ec))
            entries.push_back(it->path().filename().string());
    } else {
        for (const auto& e : fs::directory_iterator(dir)) entries.push_back(e.path().filename().string());
    }
    // Byte order of UTF-8 is code-point order.
    std::sort(entries.begin(), entries.end());
    for (const std::string& fn : entries) {
        if (!util::endswith(fn, FILE_EXT)) continue;
        std::string name;
        if (auto doc = read_standard_file(dir / fn); doc && doc->is_object()) {
            Record meta = Record::object();
            if (auto m = doc->find("meta"); m != doc->end() && truthy(*m)) meta = *m;
            if (meta.is_object()) {
                if (auto n = meta.find("name"); n != meta.end()) name = name_text(*n);
            }
        }
        // A file that does not parse, holds no object or has no usable name is still listed, under
        // its file name without the extension. persisted_active_name reckons with this.
        if (name.empty()) name = fn.substr(0, fn.size() - FILE_EXT.size());
        const bool seen = std::any_of(out.begin(), out.end(), [&](const auto& e) { return e.first == name; });
        if (!seen) out.emplace_back(std::move(name), dir / fn);
    }
    return out;
}

// The file a name is loaded from: the one it is listed from (a file renamed by
// hand keeps its standard), else the file of its slug.
fs::path file_of(std::string_view name) {
    // The files are read anew on each call, so one renamed or edited by hand is found under its
    // present name. If the folder cannot be listed, the search ends early and the slug's path is
    // the answer.
    std::error_code ec;
    for (const auto& [listed, path] : listed_files(&ec))
        if (listed == name) return path;
    return _path(name);
}

// The name the pointer file holds, as written; empty when there is none or
// it cannot be read (then `why`, when given, says so).
std::string pointer_name(std::string* why) {
    // `why` is filled only when reading or parsing throws. A pointer file that parses but has no
    // text under "active" counts as no choice and gives "" without a reason.
    std::error_code ec;
    if (!std::filesystem::exists(_active_pointer_path(), ec)) return "";  // no choice made yet
    try {
        Record doc = util::parse_json(util::read_file(_active_pointer_path()), untrusted());
        if (doc.is_object()) {
            auto a = doc.find("active");
            if (a != doc.end() && a->is_string()) return a->get<std::string>();
        }
    } catch (const std::exception& e) {
        if (why) *why = util::format("The remembered standard could not be read from %s: %s",
                                     _active_pointer_path().string(), e.what());
    }
    return "";
}

}  // namespace

// The built-in name comes first and appears once: a file that claims it is left out, as
// read_standard answers that name without looking at files. A folder that cannot be listed throws
// from here.
std::vector<std::string> list_standards() {
    std::vector<std::string> names{std::string(BUILTIN_NAME)};
    for (auto& [name, path] : listed_files(nullptr))
        if (name != BUILTIN_NAME) names.push_back(std::move(name));
    return names;
}

Record load_standard(std::string_view name) { return read_standard(name).record; }

// The record is usable whatever happens, since it starts as the built-in standard and is replaced
// only after a full read. The outcome is told by from_file, by `missing`, or by a text in `error`.
LoadResult read_standard(std::string_view name) {
    LoadResult r;
    r.record = _merged(MORVEL_DEFAULT());
    if (name.empty() || name == BUILTIN_NAME) {
        // The built-in has no file, so asking for it is reported as missing and not as an error;
        // activate then treats it as an ordinary choice.
        r.missing = true;
        return r;
    }
    const fs::path p = file_of(name);
    std::error_code ec;
    // exists() also returns false when the query itself fails. Only a clear error code means that
    // the file is absent; otherwise the read below is tried and a failure lands in `error`, which
    // makes activate leave the remembered choice alone.
    if (!fs::exists(p, ec) && !ec) {
        r.missing = true;
        return r;
    }
    std::string why;
    auto doc = read_standard_file(p, &why);
    if (!doc) {
        r.error = why.empty() ? "cannot read " + p.string() : why;
        return r;
    }
    if (!doc->is_object()) {
        r.error = p.string() + " does not hold a shop standard (no JSON object)";
        return r;
    }
    r.record = _merged(migrate(*doc));
    r.from_file = true;
    return r;
}

// The completed record is returned even when saving is refused, with the cause in `reason`. The
// checks come before any write, so a refused record leaves an existing file as it was.
SaveResult save_standard(const Record& data) {
    SaveResult r;
    r.record = _merged(migrate(data));
    if (truthy(get_in(r.record, "meta.builtin", false))) {
        r.builtin = true;
        r.reason = "the built-in standard is never saved";
        return r;
    }
    // Found here, the value can be reported by its path, for instance sheet.width_cm.
    if (auto at = nonfinite_at(r.record, "")) {
        r.reason = *at + " is not a finite number (NaN or infinity), which a standard file cannot hold";
        return r;
    }
    std::string text;
    try {
        text = util::canonical_json(r.record);
    } catch (const std::exception& e) {
        r.reason = e.what();
        return r;
    }
    // The file follows from the name's slug, so names with the same slug share one file and the
    // later save replaces the earlier. stored_name_at tells a caller beforehand whose standard
    // lies there.
    fs::path target = _path(name_text(get_in(r.record, "meta.name")));
    util::WriteResult w = util::atomic_write(target, text);
    r.written = w.ok;
    if (!w.ok) r.reason = w.error.empty() ? "could not write " + target.string() : w.error;
    return r;
}

// nullopt means that no file has this name's slug. A file that cannot be read, or that holds no
// name, still occupies the place and is reported by its stem, so the answer is never an empty
// text.
std::optional<std::string> stored_name_at(std::string_view name) {
    fs::path p = _path(name);
    std::error_code ec;
    if (!fs::exists(p, ec)) return std::nullopt;
    std::string stored;
    if (auto doc = read_standard_file(p); doc && doc->is_object()) {
        if (const Record* n = find_in(*doc, "meta.name")) stored = name_text(*n);
    }
    if (stored.empty()) {
        std::string fn = p.filename().string();
        stored = fn.substr(0, fn.size() - FILE_EXT.size());
    }
    return stored;
}

void delete_standard(std::string_view name) {
    // An empty name has the slug "standard", so without this test it would remove the file of a
    // standard really called that.
    if (name.empty() || name == BUILTIN_NAME) return;
    std::error_code ec;
    fs::remove(_path(name), ec);
}

// The built-in standard can be exported too, as the refusals of save_standard do not apply.
// Whatever canonical_json throws goes on to the caller.
std::string export_standard(const Record& data) { return util::canonical_json(_merged(migrate(data))); }

Record import_standard(const Record& data) { return _merged(migrate(data)); }

// Text that does not parse, or that holds something other than an object, gives the built-in
// standard instead of an error. That record has meta.builtin true, so save_standard will not store
// it.
Record import_standard(std::string_view text) {
    Record parsed;
    try {
        parsed = util::parse_json(text, untrusted());
    } catch (const std::exception&) {
        return _merged(MORVEL_DEFAULT());
    }
    return _merged(migrate(parsed));
}

// Makes the standard active first and remembers it second, so a failed write of the pointer costs
// only the memory of the choice. The result holds a snapshot, which a later set_active does not
// change.
ActivateResult activate(std::string_view name) {
    ActivateResult r;
    LoadResult loaded = read_standard(name);
    set_active(loaded.record);
    r.record = active_snapshot();
    if (!loaded.from_file && !loaded.missing) {
        // The file is there but did not load: the built-in standard stands in
        // for now, and the remembered choice stays so that the next start
        // tries the file again.
        r.loaded = false;
        r.reason = util::format("The standard '%s' could not be loaded (%s); the built-in standard \"%s\" is "
                                "used for now and the remembered choice is kept.",
                                std::string(name), loaded.error, std::string(BUILTIN_NAME));
        return r;
    }
    Record pointer = Record::object();
    // Stores the name of the record now active and not the argument. For a name without a file
    // that is the built-in's, so the earlier choice is overwritten; restore_active avoids this by
    // not calling activate in that case.
    pointer["active"] = active_name();
    util::WriteResult w;
    // An exception is turned into a failed WriteResult, so both kinds of failure reach the caller
    // as a `reason` while the standard stays active.
    try {
        w = util::atomic_write(_active_pointer_path(), util::compact_json(pointer));
    } catch (const std::exception& e) {
        w = {false, e.what()};
    }
    r.remembered = w.ok;
    if (!w.ok)
        r.reason = util::format("The standard '%s' is active, but the choice could not be remembered for the next "
                                "start: %s",
                                active_name(), w.error);
    return r;
}

// Gives the name to activate at start, without changing anything itself. `why` tells only of a
// pointer file that could not be read; a remembered standard without a file falls back to the
// built-in name silently, and restore_active finds that out by comparing with the pointer.
std::string persisted_active_name(std::string* why) {
    const std::string n = pointer_name(why);
    if (n.empty()) return std::string(BUILTIN_NAME);
    std::vector<std::string> names = list_standards();
    if (std::find(names.begin(), names.end(), n) != names.end()) return n;
    // A file that is there but does not load is listed under its stem, not
    // its name: the choice still stands (activating it says why it did not
    // load and keeps the pointer).
    if (n != BUILTIN_NAME) {
        LoadResult loaded = read_standard(n);
        if (!loaded.missing && !loaded.from_file) return n;
    }
    return std::string(BUILTIN_NAME);
}

// Reports without activating or writing anything. There is nothing to say when no choice is
// stored, when it is the built-in or the active standard, or when its file loads.
std::optional<std::string> remembered_note() {
    std::string why;
    const std::string remembered = pointer_name(&why);
    if (!why.empty()) return why;
    if (remembered.empty() || remembered == BUILTIN_NAME || remembered == active_name()) return std::nullopt;
    const LoadResult loaded = read_standard(remembered);
    if (loaded.from_file) return std::nullopt;  // loads: the active one was set by hand since
    return util::format("The remembered standard '%s' %s; the built-in standard \"%s\" is used and the choice is kept.",
                        remembered,
                        loaded.missing ? "was not found in " + standards_dir().string()
                                       : "could not be loaded (" + loaded.error + ")",
                        std::string(BUILTIN_NAME));
}

ActivateResult restore_active() {
    std::string why;
    // The pointer is read twice: once as the name that can be activated, once as it was written. A
    // built-in name here beside another name there means that the remembered file is gone.
    const std::string name = persisted_active_name(&why);
    const std::string remembered = pointer_name(nullptr);
    if (name == BUILTIN_NAME && !remembered.empty() && remembered != BUILTIN_NAME) {
        // The remembered standard has no file any more: the built-in one
        // stands in for now, and the choice is kept for when the file is back.
        set_active(_merged(MORVEL_DEFAULT()));
        ActivateResult r;
        r.record = active_snapshot();
        r.loaded = false;
        r.reason = util::format("The remembered standard '%s' was not found in %s; the built-in standard \"%s\" is "
                                "used for now and the remembered choice is kept.",
                                remembered, standards_dir().string(), std::string(BUILTIN_NAME));
        return r;
    }
    // Here the name is a listed standard, one whose file does not load, or the built-in. activate
    // sorts these out and leaves the pointer untouched in the second case.
    ActivateResult r = activate(name);
    // Trouble with reading the pointer is put before what activate reports, so neither message
    // hides the other.
    if (!why.empty()) r.reason = r.reason.empty() ? why : why + "; " + r.reason;
    return r;
}

}  // namespace morvel::standards
