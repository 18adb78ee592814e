/*
 * Repaints bodies from a theme record: material and appearance names are first resolved into a
 * table of routes, one per zone, then the bodies are walked, each is given a zone, and that zone's
 * route is applied and counted. If the theme uses a height or interior zone, an extra pass over
 * the same bodies first collects facts per occurrence, because a body alone cannot tell its zone.
 * The zone keys tie the routes to the counters, so a key used in one must exist in the other. The
 * remaining functions list the design's bodies and set a dialog's drop-downs from a record.
 */
#include "morvel/finishes/theme_paint.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <map>
#include <set>
#include <stdexcept>
#include <system_error>

#include "morvel/pure/finish_catalog/constants.h"
#include "morvel/finishes/materials.h"
#include "morvel/core/log.h"
#include "trade/body_names.h"
#include "util/files.h"
#include "util/paths.h"
#include "util/pyvalue.h"
#include "util/text.h"

namespace morvel::materials {

namespace core = host::core;

using namespace detail;  // the helpers the finish modules share
using body_names::FinishGroup;

// ================================================================== themes

std::optional<std::string> ThemeRecord::get(const std::string& key) const {
    auto it = values_.find(key);
    if (it == values_.end()) return std::nullopt;
    return it->second;
}

bool ThemeRecord::empty_at(const std::string& key) const { return is_empty(get(key)); }

// A value such as 3 or null keeps its key without a value: values() still lists the key, while
// get() answers as if it were absent.
ThemeRecord ThemeRecord::from_json(const util::OrderedJson& j) {
    if (!j.is_object()) throw std::invalid_argument("a theme record must be a mapping");
    ThemeRecord r;
    for (auto it = j.begin(); it != j.end(); ++it) {
        if (it.value().is_string())
            r.set(it.key(), it.value().get<std::string>());
        else
            r.set(it.key(), std::nullopt);
    }
    return r;
}

// The counters are built from this list and the route table is filled under the same strings. A
// zone name missing here would make ThemeCounts::at throw in the middle of a run.
const std::vector<std::string>& zone_keys() {
    static const std::vector<std::string> keys = {"carcass",     "front",       "glass",         "aluminum",
                                                  "counter",     "upper_front", "tall_front",    "glass_interior",
                                                  "open_interior", "backsplash"};
    return keys;
}

// Each zone starts at 0, so a lookup succeeds even for a zone that no body reached.
ThemeCounts::ThemeCounts() {
    for (const auto& k : zone_keys()) items_.emplace_back(k, 0);
}

int ThemeCounts::operator[](std::string_view key) const {
    for (const auto& [k, v] : items_)
        if (k == key) return v;
    throw std::out_of_range("no such zone: " + std::string(key));
}

// Unlike a map's operator[], an unknown key is not added but throws, so a mistyped zone cannot
// grow a counter of its own.
int& ThemeCounts::at(std::string_view key) {
    for (auto& [k, v] : items_)
        if (k == key) return v;
    throw std::out_of_range("no such zone: " + std::string(key));
}

// `failed` is left out: 8 painted and 2 refused bodies give 8.
int ThemeCounts::total() const {
    int t = 0;
    for (const auto& [k, v] : items_) t += v;
    return t;
}

// These are searched for inside a lower-cased name, so entries must be lower case. A stem such as
// "laminat" covers "Laminate" and "Laminated" alike.
const std::vector<std::string>& board_mats() {
    static const std::vector<std::string> words = {"plywood", "mdf",   "wood",  "melamine", "laminat",
                                                   "particle", "oak",  "walnut", "maple",   "pine",
                                                   "birch",   "veneer", "chipboard", "osb"};
    return words;
}

// The occurrence pass stores under this key and the apply loop looks up by it. Bodies of the root
// component share one "<root>" record, so their heights merge into a single range.
std::string _occ_key(const Ptr<BRepBody>& body) {
    try {
        if (!body) return "<root>";
        auto occ = body->assemblyContext();
        if (!occ) return "<root>";
        return occ->fullPathName();
    } catch (const std::exception&) {
        // Read for every body of a theme run, twice: an unreadable context counts as the root, unlogged.
        return "<root>";
    }
}

// A null body, a missing material and a failed read all leave the name empty; no word is found in
// it, and the answer is false.
bool _is_board(const Ptr<BRepBody>& body) {
    std::string name;
    try {
        auto m = body ? body->material() : nullptr;
        if (m) name = util::lower(m->name());
    } catch (const std::exception&) {
        // Read for every body of a theme run: an unreadable material is no board, unlogged.
        name.clear();
    }
    for (const auto& w : board_mats())
        if (name.find(w) != std::string::npos) return true;
    return false;
}

namespace {

// One zone's work: set `mat` if present, then `appr` if present. `reset` asks for the appearance
// override to be cleared and is only true when `appr` is null and `mat` is set.
struct Route {
    Ptr<Material> mat;
    Ptr<Appearance> appr;
    bool reset = false;
};

// Built from the bodies handed to the run, not from the whole occurrence: glass that was not
// selected leaves `glass` false.
struct OccRecord {
    bool glass = false;
    bool front = false;
    std::optional<double> z0, z1;
};

}  // namespace

// Stages run in a fixed order: routes, occurrence facts, painting. A cancelled run returns the
// counts so far and leaves painted bodies as they are.
ThemeCounts _apply_theme_to_bodies(const Ptr<Application>& app, const Ptr<Design>& design,
                                   const std::vector<Ptr<BRepBody>>& bodies, const ThemeRecord& settings,
                                   const ThemeOptions& options) {
    auto s = [&](const char* key) { return settings.get(key); };
    // Null means there is no material to set. "Same as Cabinet" gives null too, because the
    // callers supply the material it stands for.
    auto mat = [&](const std::optional<std::string>& n) -> Ptr<Material> {
        if (is_empty(n) || *n == "Same as Cabinet") return nullptr;
        return _find_material(app, *n);
    };
    auto appr = [&](const std::optional<std::string>& n) -> Ptr<Appearance> {
        if (is_empty(n) || is_noop(n)) return nullptr;
        return _find_appearance(app, design, *n);
    };
    // Clearing the override takes an explicit no-op finish together with a material. An empty
    // finish, or one that is not found, leaves the appearance alone.
    auto base = [&](const Ptr<Material>& m, const std::optional<std::string>& fin) {
        Route r{m, appr(fin), false};
        r.reset = !r.appr && m && !is_empty(fin) && is_noop(fin);
        return r;
    };
    // Without a material of its own the zone takes the base group's. Naming a material is enough
    // for a reset here, since the old override would hide it: upper_front_material "Oak" with an
    // empty finish clears the appearance, while front_material "Oak" with an empty finish, built
    // by base(), does not.
    auto zone_route = [&](const std::optional<std::string>& mat_name, const std::optional<std::string>& fin,
                          const Ptr<Material>& base_mat) {
        Route r;
        auto own = mat(mat_name);
        r.mat = own ? own : base_mat;
        r.appr = appr(fin);
        r.reset = !r.appr && r.mat && (!is_empty(mat_name) || (!is_empty(fin) && is_noop(fin)));
        return r;
    };

    // Route table.
    auto carcass_mat = mat(s("carcass_material"));
    // Needs carcass_mat resolved first. Through mat() alone "Same as Cabinet" would become null
    // and the fronts would keep their material.
    auto front_mat = s("front_material") == std::optional<std::string>("Same as Cabinet")
                         ? carcass_mat
                         : mat(s("front_material"));
    auto glass_mat = _find_material(app, "Glass");
    auto alu_mat = _find_material(app, "Aluminum");
    auto counter_mat = s("counter_material") == std::optional<std::string>("Same as Cabinet")
                           ? carcass_mat
                           : mat(s("counter_material"));
    // A material or a finish is enough to switch a zone on. Bodies of a zone that is off stay in
    // their base group.
    auto active = [&](const char* m, const char* f) { return !is_empty(s(m)) || !is_empty(s(f)); };
    const bool up_active = active("upper_front_material", "upper_front_finish");
    const bool tf_active = active("tall_front_material", "tall_front_finish");
    const bool gi_active = active("glass_interior_material", "glass_interior_finish");
    const bool oi_active = active("open_interior_material", "open_interior_finish");
    auto bs_ap = appr(s("backsplash_finish"));

    std::map<std::string, Route> routes;
    routes["carcass"] = base(carcass_mat, s("carcass_finish"));
    routes["front"] = base(front_mat, s("front_finish"));
    routes["glass"] = base(glass_mat, s("glass"));
    routes["aluminum"] = base(alu_mat, s("aluminum"));
    routes["counter"] = base(counter_mat, s("counter_finish"));
    routes["upper_front"] = zone_route(s("upper_front_material"), s("upper_front_finish"), front_mat);
    routes["tall_front"] = zone_route(s("tall_front_material"), s("tall_front_finish"), front_mat);
    routes["glass_interior"] = zone_route(s("glass_interior_material"), s("glass_interior_finish"), carcass_mat);
    routes["open_interior"] = zone_route(s("open_interior_material"), s("open_interior_finish"), carcass_mat);
    routes["backsplash"] = Route{nullptr, bs_ap, false};

    // Theme diagnostic.
    try {
        // Routes treat an unfound material as nothing to set, without a word, so the names are
        // looked up again here to leave one log line about them.
        std::vector<std::string> entries;
        for (const char* key : {"carcass_material", "front_material", "counter_material", "upper_front_material",
                                "tall_front_material", "glass_interior_material", "open_interior_material"}) {
            auto v = s(key);
            if (is_empty(v) || *v == "Same as Cabinet") continue;
            if (!_find_material(app, *v)) entries.push_back(std::string(key) + "=" + util::repr(std::string_view(*v)));
        }
        if (!entries.empty()) {
            log::get_logger().info(
                "Theme diagnostic: material(s) not found in any library (falling back to the base/board material): %s",
                util::join(entries, ", "));
        }
    } catch (...) {
        morvel::log::step_failed("Theme diagnostic");
    }

    // Occurrence pass.
    std::map<std::string, OccRecord> occs;
    // This must finish before any painting: a front's zone depends on the height range of its
    // whole occurrence and a carcass body's on its neighbours, which may come later in the list.
    if (up_active || tf_active || gi_active || oi_active) {
        for (const auto& body : bodies) {
            const FinishGroup grp = _classify_body_group(body_name_or_empty(body));
            auto& rec = occs[_occ_key(body)];
            if (grp == FinishGroup::Glass)
                rec.glass = true;
            else if (grp == FinishGroup::Front)
                rec.front = true;
            try {
                auto box = body ? body->boundingBox() : nullptr;
                if (box) {
                    // The range widens body by body: 0 to 72 and then 70 to 210 give z0 = 0 and z1
                    // = 210.
                    const double lo = box->minPoint()->z();
                    const double hi = box->maxPoint()->z();
                    rec.z0 = rec.z0 ? std::min(*rec.z0, lo) : lo;
                    rec.z1 = rec.z1 ? std::max(*rec.z1, hi) : hi;
                }
            } catch (const std::exception&) {
                morvel::log::step_failed("Theme: reading a body's height");
            }
        }
    }

    // Apply loop.
    ThemeCounts counts;
    // A copy, so that a callback that throws can be dropped for the rest of the run.
    std::function<bool(int, int)> cb = options.progress_cb;
    const int total = static_cast<int>(bodies.size());
    int done = 0;
    for (const auto& body : bodies) {
        ++done;
        if (cb) {
            try {
                // The report precedes the painting: a cancel at (3, 10) leaves the third body
                // untouched.
                if (!cb(done, total)) return counts;
            } catch (...) {
                morvel::log::step_failed("Theme progress report (no further reports this run)");
                cb = nullptr;
            }
        }
        const std::string name = body_name_or_empty(body);
        const FinishGroup grp = _classify_body_group(name);
        if (grp == FinishGroup::Counter && !options.include_counter) continue;
        // Bodies skipped here or on the line above appear in no zone count and not in `failed`.
        if (grp == FinishGroup::Carcass && !body_names::theme_any_material(name) && !_is_board(body)) continue;

        std::string zone(body_names::finish_group_text(grp));
        // Tested first, so a backsplash finish wins over the front and interior zones. Without a
        // found appearance the body stays in its base group.
        if (bs_ap && body_names::backsplash(name)) {
            zone = "backsplash";
        } else if (grp == FinishGroup::Front && (up_active || tf_active)) {
            OccRecord rec;
            if (auto it = occs.find(_occ_key(body)); it != occs.end()) rec = it->second;
            // Hanging height is decided before size. An occurrence from 140 to 300 is never
            // "tall_front", even with the upper zone off; one from 10 to 170 spans 160, reaches
            // TALL_FRONT_H and becomes "tall_front". With no height read the body stays "front".
            if (rec.z0 && *rec.z0 >= UPPER_FRONT_Z) {
                if (up_active) zone = "upper_front";
            } else if (tf_active && rec.z0 && rec.z1 && *rec.z1 - *rec.z0 >= TALL_FRONT_H) {
                zone = "tall_front";
            }
        } else if (grp == FinishGroup::Carcass && (gi_active || oi_active)) {
            OccRecord rec;
            if (auto it = occs.find(_occ_key(body)); it != occs.end()) rec = it->second;
            // An open interior needs an occurrence with neither glass nor fronts, so with the
            // glass zone off a carcass body beside glass stays "carcass".
            if (gi_active && rec.glass)
                zone = "glass_interior";
            else if (oi_active && !rec.front && !rec.glass)
                zone = "open_interior";
        }

        const Route& r = routes[zone];
        // A null body that gets this far makes no host call below and ends in `failed`.
        bool done_ok = body != nullptr;
        if (r.mat && body)
            done_ok &= morvel::log::best_effort("Theme: setting a body's material", [&] {
                if (!body->material(r.mat)) throw std::runtime_error("the host refused the material");
            });
        // `&=` does not short-circuit, so the appearance is tried even after a refused material.
        // One failure of the two puts the body in `failed`.
        done_ok &= morvel::log::best_effort("Theme: setting a body's appearance", [&] {
            bool set = true;
            if (body && r.appr)
                set = body->appearance(r.appr);
            else if (body && r.reset && r.mat)
                set = body->appearance(nullptr);  // the material's own look
            if (!set) throw std::runtime_error("the host refused the appearance");
        });
        // A body left in its old finish is not counted as recoloured.
        if (done_ok)
            counts.at(zone) += 1;
        else
            counts.failed += 1;
    }
    return counts;
}

// Returns what could be read: a failing occurrence is logged and passed over, while a failure
// outside that loop ends the list early. Entries are not checked for null.
std::vector<Ptr<BRepBody>> _all_design_bodies(const Ptr<Design>& design) {
    std::vector<Ptr<BRepBody>> out;
    try {
        auto root = design ? design->rootComponent() : nullptr;
        if (!root) return out;
        auto bodies = root->bRepBodies();
        const std::size_t n = bodies->count();
        for (std::size_t i = 0; i < n; ++i) out.push_back(bodies->item(i));
        auto occs = root->allOccurrences();
        const std::size_t m = occs->count();
        for (std::size_t k = 0; k < m; ++k) {
            try {
                auto occ = occs->item(k);
                if (!occ) continue;
                auto ob = occ->bRepBodies();
                const std::size_t c = ob->count();
                for (std::size_t i = 0; i < c; ++i) out.push_back(ob->item(i));
            } catch (const std::exception&) {
                morvel::log::step_failed("Listing the bodies of an occurrence");
            }
        }
    } catch (const std::exception&) {
        morvel::log::step_failed("Listing the design's bodies");
    }
    return out;
}

// ======================================================= drop-down selection

void _select_dd_item(const Ptr<CommandInputs>& inputs, const std::string& dd_id,
                     const std::optional<std::string>& name) {
    // With no such drop-down, an empty name or a name that is not listed, the current selection
    // stays.
    auto dd = core::DropDownCommandInput::cast(require(inputs, "command inputs")->itemById(dd_id));
    if (!dd || is_empty(name)) return;
    auto items = dd->listItems();
    const std::size_t n = items->count();
    for (std::size_t i = 0; i < n; ++i) {
        auto item = items->item(i);
        if (item && item->name() == *name) {
            item->isSelected(true);
            return;
        }
    }
}

// Keys without a value are passed over, not cleared, so a partial theme leaves the other
// drop-downs as they were. Reset them first where a fresh start is wanted.
void _theme_fill_dropdowns(const Ptr<CommandInputs>& inputs, const ThemeRecord& theme, const IdMap& id_map) {
    for (const auto& [key, dd_id] : id_map) _select_dd_item(inputs, dd_id, theme.get(key));
}

}  // namespace morvel::materials
