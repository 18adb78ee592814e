/*
 * Runs the pricing dialog and the job behind it: the stored price book fills the inputs, and the
 * selected bodies end up as a quote PDF and a costing CSV. The created handler builds the dialog
 * and registers the other two; the changed handler keeps the groups and the sheet cost table in
 * step with the choices; the execute handler calls run_job, which prices by the metre or in detail
 * into one Quote. The handlers share state::_pricing_labels: label i names the material of input
 * "pc_cost_i", so table and labels must change together.
 */
#include "morvel/pricing/quote_tool.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <map>
#include <stdexcept>
#include <system_error>
#include <tuple>

#include "host/core/application.h"
#include "host/core/user_interface.h"
#include "morvel/builders/features.h"
#include "morvel/core/docket.h"
#include "morvel/core/log.h"
#include "morvel/core/mode_guard.h"
#include "morvel/core/state.h"
#include "morvel/pure/documents/left_out.h"
#include "trade/naming.h"
#include "trade/body_names.h"
#include "morvel/pure/standards_store/hardware_items.h"
#include "morvel/pure/standards_store/standards.h"
#include "orvane/cut_gap.h"
#include "orvane/lumber_runs.h"
#include "orvane/hosted/notch.h"
#include "orvane/hosted/visualization.h"
#include "takeoff/hosted/host_body.h"
#include "units.h"
#include "util/clock.h"
#include "util/csv.h"
#include "util/files.h"
#include "util/format.h"
#include "util/numeric.h"
#include "util/paths.h"
#include "util/text.h"

namespace morvel::quote_tool {

namespace core = host::core;
namespace fusion = host::fusion;
namespace fs = std::filesystem;
namespace st = morvel::standards;

namespace {

auto& logger() { return morvel::log::get_logger(); }

Ptr<core::CommandInput> item(const Ptr<core::CommandInputs>& inputs, std::string_view id) {
    return inputs->itemById(id);
}

void log_warnings(const util::Report& w) {
    for (const auto& line : w.lines) logger().warning("Pricing: %s", line);
}

// One box of a body's own walk: nothing when it has none.
std::optional<std::pair<std::array<double, 3>, std::array<double, 3>>> corners(const Ptr<fusion::BRepBody>& b) {
    auto box = b ? b->boundingBox() : nullptr;
    if (!box) return std::nullopt;
    auto lo = box->minPoint(), hi = box->maxPoint();
    return std::make_pair(std::array<double, 3>{lo->x(), lo->y(), lo->z()},
                          std::array<double, 3>{hi->x(), hi->y(), hi->z()});
}

// The extent of a component's own bodies along one local axis (0 x, 2 z);
// the height leaves the plinth strips out (a carcass on a plinth is as tall
// as its own panels).
double component_extent(const Ptr<fusion::Component>& comp, int axis, const char* what) {
    try {
        auto bodies = comp->bRepBodies();
        // Empty rather than zero at the start, so that a component drawn away from its origin is
        // not measured back to it. Bodies from 10 to 70 give 60, not 70.
        std::optional<double> lo, hi;
        for (std::size_t i = 0; i < bodies->count(); ++i) {
            auto b = bodies->item(i);
            if (axis == 2 && b && body_names::plinth(b->name())) continue;
            auto c = corners(b);
            if (!c) continue;
            lo = lo ? std::min(*lo, c->first[axis]) : c->first[axis];
            hi = hi ? std::max(*hi, c->second[axis]) : c->second[axis];
        }
        // 0.0 stands for nothing to measure: no body had a box, or the extent is flat.
        return lo && hi && *hi > *lo ? *hi - *lo : 0.0;
    } catch (const std::exception&) {
        morvel::log::step_failed(std::string("Pricing: measuring the ") + what + " of a cabinet");
        return 0.0;
    }
}

// A text of a record: `dflt` when the key is missing or holds no text.
std::string text_at(const pricing::Book& rec, const char* key, const std::string& dflt = "") {
    if (!rec.is_object()) return dflt;
    auto it = rec.find(key);
    return it != rec.end() && it->is_string() ? it->get<std::string>() : dflt;
}

// A missing input and a list with nothing picked both give an empty text. For "laborMode" that
// means the flat rate per cabinet, because the text then holds no "time".
std::string picked_name(const Ptr<core::CommandInputs>& inputs, std::string_view id) {
    auto dd = core::DropDownCommandInput::cast(item(inputs, id));
    if (!dd) return "";
    auto sel = dd->selectedItem();
    return sel ? sel->name() : "";
}

}  // namespace

// ---------------------------------------------------------------------------
// Priced bodies

Bodies _selected_bodies(const Ptr<core::CommandInputs>& inputs) {
    Bodies out;
    auto sel = core::SelectionCommandInput::cast(item(inputs, "pricingSelection"));
    if (!sel) return out;
    const int n = sel->selectionCount();
    for (int i = 0; i < n; ++i) {
        // The try stands inside the loop, so a pick that cannot be read costs only itself. A
        // picked entity that is no body casts to null and is passed over.
        try {
            auto pick = sel->selection(i);
            if (auto body = fusion::BRepBody::cast(pick ? pick->entity() : nullptr)) out.push_back(body);
        } catch (const std::exception&) {
            morvel::log::step_failed("Pricing: reading pick " + std::to_string(i));
        }
    }
    return out;
}

std::set<std::string> _exclude_categories(const Ptr<core::CommandInputs>& inputs) {
    std::set<std::string> out;
    // A ticked box leaves its category out. A box the dialog does not have excludes nothing.
    for (const auto& [id, category] : detail::EXCLUSIONS)
        if (auto box = core::BoolValueCommandInput::cast(item(inputs, id)); box && box->value()) out.insert(category);
    return out;
}

// ---------------------------------------------------------------------------
// Counts and hardware

GatheredCounts _gather_counts(const takeoff::PartList& gen, const Bodies& bodies) {
    // Works in two passes over different lists. The take-off's parts, already filtered by run_job,
    // give the cabinet lines and the loose parts; the bodies as selected give the drilled features
    // and the hardware. A body whose material is excluded therefore still counts its hinges or
    // handles.
    GatheredCounts out;
    // Sheet parts and lumber members go into one list, so a face-frame member belongs to its
    // cabinet and to the part count like a panel does.
    std::vector<takeoff::ComponentPtr> priced(gen.components.begin(), gen.components.end());
    priced.insert(priced.end(), gen.lumber_components.begin(), gen.lumber_components.end());
    std::vector<pricing::CabinetEntry> entries;
    // A cover panel or a wall run's bottom skin placed as a component of its
    // own is priced as the parts it is, not as a cabinet (as the per-metre
    // measures tell them): its parts count, it gets no cabinet line.
    // They are listed under the cabinets all the same, so that what is
    // charged is shown.
    std::map<const fusion::Component*, bool> cabinet_of;
    int cover_parts = 0, other_parts = 0;
    for (const auto& part : priced) {
        if (!part || !part->body) continue;
        auto body = morvel::takeoff_tool::_host_body(part->body);
        std::string placement;
        // The defaults stand when the placement cannot be read: the part then goes to a cabinet
        // line and is not lost from the quote.
        bool cabinet = true, cover = false;
        try {
            auto occ = body ? body->assemblyContext() : nullptr;
            if (occ) placement = occ->fullPathName();
            if (auto comp = occ ? occ->component() : (body ? body->parentComponent() : nullptr)) {
                // Parts that share a component object reuse one answer, because _is_cabinet may
                // walk all its bodies. The entry starts as true, so if the test throws, the
                // component stays a cabinet for its later parts too.
                auto [it, fresh] = cabinet_of.try_emplace(comp.get(), true);
                if (fresh) it->second = _is_cabinet(comp);
                cabinet = it->second;
                // Either sign is enough here: bodies that are all cover pieces, or the component's
                // own name. It only decides under which of the two loose labels the part is
                // listed.
                if (!cabinet) cover = _component_kind(comp).cover || body_names::cover_component(comp->name());
            }
        } catch (const std::exception&) {
            morvel::log::step_failed("Pricing: reading the placement of " + part->name);
        }
        if (cabinet)
            entries.push_back({_cabinet_name_for_body(body), part->quantity, placement});
        else
            (cover ? cover_parts : other_parts) += part->quantity;
    }
    out.cabinets = pricing::cabinet_lines(entries);
    if (cover_parts > 0) out.loose.push_back({std::string(pricing::COVER_PARTS_LABEL), cover_parts});
    if (other_parts > 0) out.loose.push_back({std::string(pricing::OTHER_PARTS_LABEL), other_parts});

    // Whether a body's cabinet grips its fronts by a gola channel.
    std::map<const fusion::Component*, bool> gola_of;
    // Asked once per body but kept per component, since _is_gola goes through the sketches. A body
    // whose cabinet cannot be found counts as having no channel, so its front keeps its handle.
    auto gola = [&](const Ptr<fusion::BRepBody>& body) {
        try {
            auto occ = body ? body->assemblyContext() : nullptr;
            auto comp = occ ? occ->component() : (body ? body->parentComponent() : nullptr);
            if (!comp) return false;
            auto [it, fresh] = gola_of.try_emplace(comp.get(), false);
            if (fresh) it->second = _is_gola(comp);
            return it->second;
        } catch (const std::exception&) {
            morvel::log::step_failed("Pricing: finding the cabinet of a body (its front counts a handle)");
            return false;
        }
    };
    auto& hw = out.hardware;
    for (const auto& body : bodies) {
        // A step of its own: when the features of a body cannot be counted, its name is still read
        // below for slides and handles.
        morvel::log::best_effort("Pricing: counting the features of a body", [&] {
            for (const auto& [kind, count] : morvel::features::count_by_type(body))
                pricing::count_features(out.counts, hw, kind, count);
        });
        std::string name;
        try {
            name = util::lower(body ? body->name() : "");
        } catch (const std::exception&) {
            morvel::log::step_failed("Pricing: reading a body's name (no slide or handle counted for it)");
            continue;
        }
        hardware_items::count_body(hw, name, {.gola = gola(body)});
    }
    // Set from the lists above: parts is the number of records, sheet parts and lumber together,
    // and cabinets is the number of lines that cabinet_lines returned.
    out.counts.parts = static_cast<int>(priced.size());
    out.counts.cabinets = static_cast<int>(out.cabinets.size());
    return out;
}

// Does the whole gathering and keeps only the hardware, so the numbers agree with those run_job
// prices on.
std::map<std::string, int> _hardware_counts(const takeoff::TakeoffGenerator& gen, const Bodies& bodies) {
    return _gather_counts(gen, bodies).hardware.as_map();
}

// ---------------------------------------------------------------------------
// Measures

std::array<double, 3> _sorted_dims_cm(const Ptr<fusion::BRepBody>& body) { return takeoff_tool::_extents_cm(body); }

double _component_width_cm(const Ptr<fusion::Component>& comp) { return component_extent(comp, 0, "width"); }
double _component_height_cm(const Ptr<fusion::Component>& comp) { return component_extent(comp, 2, "height"); }

// Bodies reached through the occurrence carry its placement, so their boxes lie in the design's
// space; without an occurrence the component's own space is used. Plinth strips are not skipped
// here as they are for the height: the bottom of a cabinet on a plinth is the bottom of the
// plinth, which is what puts it on the floor.
std::optional<double> _world_min_z(const Ptr<fusion::Occurrence>& occ, const Ptr<fusion::Component>& comp) {
    try {
        auto bodies = occ ? occ->bRepBodies() : comp->bRepBodies();
        std::optional<double> low;
        for (std::size_t i = 0; i < bodies->count(); ++i)
            if (auto c = corners(bodies->item(i))) low = low ? std::min(*low, c->first[2]) : c->first[2];
        return low;
    } catch (const std::exception&) {
        morvel::log::step_failed("Pricing: finding the bottom of a cabinet");
        return std::nullopt;
    }
}

// The two flags work in opposite ways. One body that is no cover piece is enough to clear cover,
// while one fridge part is enough to set fridge.
ComponentKind _component_kind(const Ptr<fusion::Component>& comp) {
    ComponentKind kind;
    try {
        auto bodies = comp->bRepBodies();
        const std::size_t n = bodies->count();
        // An empty component must not pass as a cover merely because no body spoke against it.
        bool all_covers = n > 0;
        for (std::size_t i = 0; i < n; ++i) {
            auto b = bodies->item(i);
            const std::string name = b ? b->name() : "";
            all_covers = all_covers && body_names::cover_piece(name);
            kind.fridge = kind.fridge || body_names::fridge_part(name);
        }
        // Stored only after the whole walk: if a body cannot be read, cover stays as it was at the
        // start and the component is not taken for a cover on half the evidence.
        kind.cover = all_covers;
    } catch (const std::exception&) {
        morvel::log::step_failed("Pricing: reading the bodies of a component");
    }
    return kind;
}

// A sketch's name is the sign of the channel, and the first match ends the search. A component
// without sketches, or one that cannot be read, answers false.
bool _is_gola(const Ptr<fusion::Component>& comp) {
    try {
        auto sketches = comp ? comp->sketches() : nullptr;
        if (!sketches) return false;
        for (std::size_t i = 0; i < sketches->count(); ++i)
            if (auto sk = sketches->item(i); sk && body_names::gola_sketch(sk->name())) return true;
    } catch (const std::exception&) {
        morvel::log::step_failed("Pricing: reading the sketches of a cabinet (its fronts count handles)");
    }
    return false;
}

double _counter_area_cm2(const Ptr<fusion::BRepBody>& body) { return takeoff_tool::_stone_area_cm2(body); }

// The name is tested first, so the bodies are walked only when it does not settle the question.
// The component must not be null; the callers here test that before they ask.
bool _is_cabinet(const Ptr<fusion::Component>& comp) {
    return !body_names::not_a_cabinet(comp->name()) && !_component_kind(comp).cover;
}

std::optional<double> _design_floor_z(const Ptr<fusion::Design>& design) {
    // Stays empty when there is no design or no cabinet in it, and the caller then keeps the floor
    // of the selection. After a failure midway, the lowest bottom found so far is returned.
    std::optional<double> low;
    if (!design) return low;
    try {
        auto occs = design->rootComponent()->allOccurrences();
        for (std::size_t i = 0; i < occs->count(); ++i) {
            auto occ = occs->item(i);
            auto comp = occ ? occ->component() : nullptr;
            // Only cabinets set the floor: a cover panel or another component reaching lower would
            // make standing cabinets look hung.
            if (!comp || !_is_cabinet(comp)) continue;
            if (auto z = _world_min_z(occ, comp)) low = low ? std::min(*low, *z) : *z;
        }
    } catch (const std::exception&) {
        morvel::log::step_failed("Pricing: finding the design's floor level");
    }
    return low;
}

LinearMeasures _gather_linear_measures(const Bodies& bodies, const std::optional<pricing::LinearRates>& linear_cfg,
                                       const Ptr<fusion::Design>& design) {
    // Keyed by the full path of the occurrence. The many bodies of one placed cabinet enter once,
    // while two placements of the same component are two entries and each bills its own run.
    std::map<std::string, std::pair<Ptr<fusion::Component>, Ptr<fusion::Occurrence>>> comps;
    double glass_cm = 0.0, counter_cm2 = 0.0;
    int alu_drawers = 0;
    // When no design is passed in, the first component found supplies its own, so that the floor
    // can still be looked for in the whole design.
    Ptr<fusion::Design> owner = design;
    for (const auto& body : bodies) {
        std::string name;
        try {
            name = body->name();
        } catch (const std::exception&) {
            morvel::log::step_failed("Pricing: reading a body's name (the body is not measured)");
            continue;
        }
        // Glass, countertops and aluminium drawers are measured before the cabinet is looked for,
        // so they count even when their body belongs to no cabinet or cannot be grouped.
        switch (body_names::measure(name)) {
            case body_names::Measure::GlassLength: glass_cm += _sorted_dims_cm(body)[0]; break;
            case body_names::Measure::CounterArea: counter_cm2 += _counter_area_cm2(body); break;
            case body_names::Measure::None: break;
        }
        if (body_names::alu_drawer_box(name)) ++alu_drawers;

        Ptr<fusion::Occurrence> occ;
        Ptr<fusion::Component> comp;
        std::string key;
        try {
            occ = body->assemblyContext();
            comp = occ ? occ->component() : body->parentComponent();
            key = occ ? occ->fullPathName() : (comp ? comp->name() : "");
            if (!owner && comp) owner = comp->parentDesign();
        } catch (const std::exception&) {
            morvel::log::step_failed("Pricing: finding the cabinet of a body (it is not grouped)");
            continue;
        }
        if (!comp || key.empty()) continue;
        // A key already in the map has passed the test, so the further bodies of that cabinet skip
        // it.
        if (!comps.count(key) && !_is_cabinet(comp)) continue;
        comps[key] = {comp, occ};
    }

    // The floor: the lowest cabinet bottom of the selection, or of the design
    // when that is lower (a wall cabinet priced alone hangs above it).
    std::optional<double> floor_z;
    for (const auto& [key, cv] : comps)
        if (auto z = _world_min_z(cv.second, cv.first)) floor_z = floor_z ? std::min(*floor_z, *z) : *z;
    // Skipped without cabinets: the floor only serves to tell standing cabinets from hung ones,
    // and finding it walks the whole design.
    if (!comps.empty())
        if (auto dz = _design_floor_z(owner)) floor_z = floor_z ? std::min(*floor_z, *dz) : *dz;

    LinearMeasures out;
    double cabinet_cm = 0.0;
    for (const auto& [key, cv] : comps) {
        const auto& [comp, occ] = cv;
        const double w = _component_width_cm(comp), h = _component_height_cm(comp);
        // Read through the occurrence, while width and height come from the component's own axes,
        // so a cabinet turned in the room keeps its true width. With no bottom or no floor found,
        // the cabinet does not count as floor-standing.
        const auto bottom = _world_min_z(occ, comp);
        // Boxes are exact; the small allowance only keeps a bottom computed
        // at 30.000000000000004 above the floor on the boundary it sits on.
        const bool floor_standing = bottom && floor_z && *bottom - *floor_z <= detail::FLOOR_TOL_CM + 1e-9;
        const double run =
            pricing::cabinet_run_cm(comp->name(), w, h, floor_standing, linear_cfg, _component_kind(comp).fridge);
        // Written as a negation so that a run that is not a number is dropped along with zero and
        // negative ones.
        if (!(run > 0)) continue;
        cabinet_cm += run;
        out.cabinets.push_back({comp->name(), 0, util::round_half_even(run / 100.0, 3)});
    }
    // The exact runs are summed and rounded once, so the lines may differ from the total in the
    // last place. Two runs of 60.04 cm show as 0.6 m each, but the total is 1.201 m.
    out.measures.cabinet_m = util::round_half_even(cabinet_cm / 100.0, 3);
    out.measures.alu_drawers = alu_drawers;
    out.measures.glass_m = util::round_half_even(glass_cm / 100.0, 3);
    // One square metre is 10000 square centimetres; 25000 cm2 gives 2.5.
    out.measures.counter_m2 = util::round_half_even(counter_cm2 / 10000.0, 3);
    return out;
}

// ---------------------------------------------------------------------------
// The estimate

std::vector<pricing::MaterialRow> _estimate_group_rows(const takeoff::PartList& gen, double sheet_w_cm,
                                                       double sheet_h_cm) {
    // Converted to the take-off's own unit, because the widths and heights of the parts below are
    // in that unit and the two areas are divided by each other.
    const double board = gen._convert_units(sheet_w_cm) * gen._convert_units(sheet_h_cm);
    std::map<std::tuple<std::string, double, std::string>, double> groups;
    for (const auto& c : gen.components) {
        if (!c) continue;
        // The thickness is rounded to three decimals of a centimetre, so that 1.8 and 1.8000000001
        // fall into one group and are not charged a first sheet each.
        const auto key = std::make_tuple(c->material, util::round_half_even(c->thickness_cm, 3), c->color);
        // A quantity below one counts as one part.
        groups[key] += c->width * c->height * (c->quantity > 1 ? c->quantity : 1);
    }
    std::vector<pricing::MaterialRow> out;
    for (const auto& [key, area] : groups) {
        const auto& [material, thickness_cm, color] = key;
        pricing::MaterialRow row;
        row.material = material;
        row.thickness = gen._convert_units(thickness_cm);
        row.color = color;
        // Divides by area alone, with no loss for cutting or for the shape of the parts. On a
        // board of 244 x 122 cm (29768 cm2) an area of 40000 gives 1.34, so 2 sheets, used to
        // about 67 percent. A board without area gives one sheet at 0 percent instead of a
        // division by zero.
        if (board != 0.0) {
            // A board so small that the count passes int's range counts int's largest.
            row.sheets = std::max(1, util::checked_int(std::ceil(area / board)).value_or(std::numeric_limits<int>::max()));
            row.util_pct = std::min(100.0, area / (row.sheets * board) * 100.0);
        } else {
            row.sheets = 1;
            row.util_pct = 0.0;
        }
        out.push_back(std::move(row));
    }
    return out;
}

// ---------------------------------------------------------------------------
// The dialog's model, price book and price table

std::string _selected_model(const Ptr<core::CommandInputs>& inputs) {
    auto dd = core::DropDownCommandInput::cast(item(inputs, "pricingModel"));
    // The model is known by the word "metre" in the name of the list item. The texts that
    // build_dialog adds to the list must keep it in the per-metre entry and out of the detailed
    // one. No list or no pick means detailed.
    if (dd)
        if (auto sel = dd->selectedItem(); sel && util::contains(util::lower(sel->name()), "metre"))
            return std::string(pricing::MODEL_LINEAR);
    return std::string(pricing::MODEL_DETAILED);
}

void _apply_model_visibility(const Ptr<core::CommandInputs>& inputs) {
    const bool linear = _selected_model(inputs) == pricing::MODEL_LINEAR;
    // Inputs not named here, such as the selection, the markup and the currency, serve both models
    // and stay as they are.
    const std::pair<const char*, bool> groups[] = {{"pricingLinearGroup", linear},
                                                   {"pricingMaterialGroup", !linear},
                                                   {"pricingHardwareGroup", !linear},
                                                   {"pricingLaborGroup", !linear},
                                                   {"pricingFilterGroup", !linear}};
    for (const auto& [id, shown] : groups)
        if (auto g = item(inputs, id)) g->isVisible(shown);
}

pricing::Book _read_pricing_inputs(const Ptr<core::CommandInputs>& inputs) {
    // An input that is missing or cannot be evaluated gives the fall-back. The fall-backs 775 and
    // 1.5 used below are the ones build_dialog shows for a book without these values, so both ends
    // agree.
    auto v = [&](std::string_view id, double dflt = 0.0) -> double {
        auto in = core::ValueCommandInput::cast(item(inputs, id));
        if (!in) return dflt;
        try {
            return in->value();
        } catch (const std::exception&) {
            morvel::log::step_failed("Pricing: reading " + std::string(id) + " (its fall-back is used)");
            return dflt;
        }
    };
    auto b = [&](std::string_view id, bool dflt = true) -> bool {
        auto in = core::BoolValueCommandInput::cast(item(inputs, id));
        return in ? in->value() : dflt;
    };
    std::string currency = "$";
    if (auto cur = core::StringValueCommandInput::cast(item(inputs, "currency")); cur && !cur->value().empty())
        currency = cur->value();
    // Known by the word "time" in the picked text, so the two entries of the labor list in
    // build_dialog must go on differing by it.
    const bool timed = util::contains(util::lower(picked_name(inputs, "laborMode")), "time");

    pricing::Book costs = pricing::Book::object();
    // Row i of the table is priced under label i. The labels are those of the last
    // _rebuild_price_table, so the inputs must still be the ones it made.
    const auto& keys = morvel::state::_pricing_labels;
    for (std::size_t i = 0; i < keys.size(); ++i) {
        auto in = core::ValueCommandInput::cast(item(inputs, "pc_cost_" + std::to_string(i)));
        if (!in) continue;
        // A row that cannot be read is left out rather than set to 0, so that the merge in run_job
        // can keep the stored cost for that material.
        try {
            costs[keys[i]] = in->value();
        } catch (const std::exception&) {
            morvel::log::step_failed("Pricing: reading the cost of " + keys[i] + " (the row is left out)");
        }
    }

    pricing::Book book = pricing::Book::object();
    book["model"] = _selected_model(inputs);
    book["linear"] = {{"cabinet_per_m", v("linCabinetPerM")},
                      {"alu_drawer_each", v("linAluDrawer")},
                      {"glass_per_m", v("linGlassPerM")},
                      {"counter_per_m2", v("linCounterPerM2")},
                      {"tall_threshold_mm", v("linTallThr", 775.0)},
                      {"fridge_run_m", v("linFridgeRun", 1.5)},
                      {"include_alu", b("linIncAlu")},
                      {"include_glass", b("linIncGlass")},
                      {"include_counter", b("linIncCounter")}};
    book["currency"] = currency;
    book["sheet_costs"] = std::move(costs);
    book["sheet_cost_default"] = v("sheetCostDefault");
    pricing::Book hardware = pricing::Book::object();
    // The input ids are made from the same item list as in build_dialog, so an item added to it
    // gets its input and its entry in the book together.
    for (const auto& item : hardware_items::ITEMS) hardware[std::string(item.key)] = v("hw_" + std::string(item.key));
    book["hardware"] = std::move(hardware);
    book["labor"] = {{"mode", std::string(timed ? pricing::LABOR_TIME : pricing::LABOR_PER_CABINET)},
                     {"per_cabinet", v("laborPerCabinet")},
                     {"rate_per_hour", v("laborRate")},
                     {"base_min", v("laborBaseMin")},
                     {"per_part_min", v("laborPerPartMin")},
                     {"per_hole_min", v("laborPerHoleMin")}};
    book["markup_pct"] = v("markupPct");
    return book;
}

void _rebuild_price_table(const Ptr<core::CommandInputs>& inputs, bool keep_typed) {
    auto table = core::TableCommandInput::cast(item(inputs, "priceTable"));
    auto hint = item(inputs, "priceTableHint");
    if (!table) return;
    auto set_hint = [&](std::string_view text) {
        if (auto box = core::TextBoxCommandInput::cast(hint)) box->text(text);
    };
    // Must be read before the table is cleared and the labels are reset: the old labels are what
    // tells which material each typed cost belongs to. The rows may come back in another order, so
    // the costs are kept by label and not by row number.
    std::map<std::string, double> typed;
    if (keep_typed) {
        const auto& keys = morvel::state::_pricing_labels;
        for (std::size_t i = 0; i < keys.size(); ++i)
            if (auto in = core::ValueCommandInput::cast(item(inputs, "pc_cost_" + std::to_string(i))))
                typed[keys[i]] = in->value();
    }
    table->clear();
    // Emptied along with the table, before the early returns below. Otherwise _read_pricing_inputs
    // would go on looking for the rows of an earlier selection.
    morvel::state::_pricing_labels = {};
    const auto bodies = _selected_bodies(inputs);
    if (bodies.empty()) {
        set_hint(TABLE_HINT_EMPTY);
        return;
    }
    auto design = fusion::Design::cast(core::Application::get()->activeProduct());
    // Scanned in centimetres, to go with thickness_cm and the unit given to combo_label below. The
    // label itself comes out in millimetres, so the key matches the stored one whatever unit the
    // user works in.
    takeoff::TakeoffGenerator gen(design, units::Unit::Cm);
    const auto rows = gen.scan_material_combos(takeoff::host_bodies(bodies), _exclude_categories(inputs));
    for (const auto& w : gen.scan_warnings) logger().warning("Pricing: %s", w);
    if (rows.empty()) {
        set_hint(TABLE_HINT_NONE);
        return;
    }
    util::Report warnings;
    const pricing::Book book = pricing::load_pricing(&warnings);
    log_warnings(warnings);
    const pricing::Book saved =
        book.contains("sheet_costs") && book["sheet_costs"].is_object() ? book["sheet_costs"] : pricing::Book::object();
    // A default that is missing, null or zero becomes 0.0 without being converted.
    const auto dflt_v = book.contains("sheet_cost_default") ? book["sheet_cost_default"] : pricing::Book();
    const double dflt = st::truthy(dflt_v) ? st::to_real(dflt_v) : 0.0;
    const std::string currency = text_at(book, "currency", "$");
    set_hint(std::to_string(rows.size()) + " material(s). Cost per SHEET in " + currency +
             " \xE2\x80\x94 saved for next time.");
    auto cells = table->commandInputs();
    for (std::size_t i = 0; i < rows.size(); ++i) {
        const auto& s = rows[i].stock;
        const std::string key = pricing::combo_label(s.material, s.thickness_cm, s.color, units::Unit::Cm);
        const std::string n = std::to_string(i);
        // One label per row and in row order: the position in this list is the number in
        // "pc_cost_".
        morvel::state::_pricing_labels.push_back(key);
        // The cost typed for this material wins over the saved one, and the saved one over the
        // default. With a default of 40 and a saved 62.5, the row shows 62.5, or 70 if that had
        // been typed and typed costs are kept.
        double cost = dflt;
        if (auto t = typed.find(key); t != typed.end())
            cost = t->second;
        else if (saved.contains(key))
            cost = st::to_real(saved[key]);
        if (!std::isfinite(cost)) {
            logger().warning("Pricing: the saved cost of %s is not a finite number; the row starts at 0", key);
            cost = 0.0;
        }
        auto label = cells->addTextBoxCommandInput("pc_lbl_" + n, "", key, 1, true);
        auto value = cells->addValueInput("pc_cost_" + n, "", "", core::ValueInput::createByReal(cost));
        table->addCommandInput(label, static_cast<int>(i), 0);
        table->addCommandInput(value, static_cast<int>(i), 1);
    }
}

bool _save_book(const pricing::Book& book) {
    util::Report warnings;
    const bool ok = pricing::save_pricing(book, &warnings);
    log_warnings(warnings);
    return ok;
}

// ---------------------------------------------------------------------------
// The dialog's reactions

void PricingInputChangedHandler::notify(const Ptr<core::InputChangedEventArgs>& args) {
    morvel::log::guard("Pricing input", [&] {
        auto changed = args->input();
        if (!changed) return;
        // The command's own inputs are preferred, since the event's collection may hold only the
        // group around the changed input, while the lookups below reach into several groups.
        auto cmd = core::Command::cast(args->firingEvent()->sender());
        auto inputs = cmd ? cmd->commandInputs() : args->inputs();
        const std::string id = changed->id();
        if (id == "pricingModel") {
            _apply_model_visibility(inputs);
            // The table follows the selection only under the detailed model:
            // coming back to it, the rows catch up (typed costs kept).
            if (_selected_model(inputs) == pricing::MODEL_DETAILED) _rebuild_price_table(inputs, true);
            return;
        }
        // Each tick box with the rate it switches. Only the input is greyed out: its rate stays,
        // and _read_pricing_inputs reads it into the book together with the flag.
        const std::pair<const char*, const char*> includes[] = {
            {"linIncAlu", "linAluDrawer"}, {"linIncGlass", "linGlassPerM"}, {"linIncCounter", "linCounterPerM2"}};
        for (const auto& [box, rate] : includes) {
            if (id != box) continue;
            auto check = core::BoolValueCommandInput::cast(changed);
            if (auto in = item(inputs, rate)) in->isEnabled(check && check->value());
            return;
        }
        // These inputs decide which materials the scan finds, so the rows are made anew. Under the
        // per-metre model the table is hidden and the scan is spared until the model is switched
        // back.
        if (id == "pricingSelection" || id == "pxCountertop" || id == "pxGlass" || id == "pxAluminum" ||
            id == "pxScene") {
            if (_selected_model(inputs) == pricing::MODEL_DETAILED) _rebuild_price_table(inputs);
        }
    });
}

// ---------------------------------------------------------------------------
// The dialog

namespace {

// A stored rate as the dialog shows it: missing, none, zero or empty take
// the fall-back; a number that is not finite shows 0, with a warning.
double seeded(const pricing::Book& section, const char* key, double fallback) {
    // Taking zero for missing changes nothing for the rates, whose fall-back is 0 as well. It
    // shows for the two others: a stored tall_threshold_mm of 0 appears as 775, and a stored
    // fridge_run_m of 0 as 1.5.
    if (!section.is_object() || !section.contains(key) || !st::truthy(section[key])) return fallback;
    const double v = st::to_real(section[key]);
    if (std::isfinite(v)) return v;
    logger().warning("Pricing: the stored %s is not a finite number; the dialog shows 0", key);
    return 0.0;
}
// A missing flag counts as ticked, so a book without these keys prices aluminium, glass and
// countertop. An absent tick box is read the same way in _read_pricing_inputs.
bool seeded_flag(const pricing::Book& section, const char* key) {
    return !section.is_object() || !section.contains(key) || st::truthy(section[key]);
}
// Returns a reference into the book, or to one shared empty object when the section is missing or
// of another type. The book must outlive it; build_dialog keeps its book to the end for that
// reason.
const pricing::Book& section(const pricing::Book& book, const char* key) {
    static const pricing::Book empty = pricing::Book::object();
    if (!book.is_object() || !book.contains(key) || !book[key].is_object()) return empty;
    return book[key];
}

constexpr const char* T1 =
    "Detailed: sheets x $/sheet (real nesting yield) + hardware + labor.\nPer linear metre: flat $/m of cabinet run "
    "\xE2\x80\x94 shelves, pins, hinges and labor are IN the rate; aluminium drawers, glass and countertop are extra.";
constexpr const char* T2 =
    "Run = each cabinet's width \xE2\x80\x94 except: a floor-standing cabinet taller than the threshold bills its "
    "HEIGHT (a 60x60x200 tower = 2.0 m), and a fridge cabinet bills the fixed run below. Shelves, pins, hinges and "
    "labor are included in the rate. Untick an item to leave it out of the quote (cabinets are always priced).";
constexpr const char* T3 =
    "A FLOOR-STANDING cabinet taller than this bills its HEIGHT as the linear run (60x60x200 = 2.0 m). Hung uppers "
    "always bill their width.";
constexpr const char* T4 = "A fridge cabinet bills this fixed run regardless of its actual size.";
constexpr const char* T5 =
    "Flat: $/cabinet x cabinets.  Time-based: $/hour x estimated minutes, where minutes = setup + per-part x parts + "
    "per-hole x drilled holes.";
constexpr const char* T6 =
    "<b>Quote &amp; Costing</b><br><br>Writes <b>quote.pdf</b> (customer: cabinet list + total) and "
    "<b>costing.csv</b> (internal: material yield, waste, margin) to Documents/Morvel_Takeoffs. Rates are saved to "
    "Morvel_Settings/pricing.json.";

void build_dialog(const Ptr<core::CommandCreatedEventArgs>& args) {
    auto cmd = args->command();
    morvel::docket::attach(cmd);
    // Otherwise starting another command while the dialog is open could carry this one out, and a
    // quote would be written that the user did not ask for.
    cmd->isExecutedWhenPreEmpted(false);
    // Leaving here adds no inputs and registers no handlers, so nothing can be priced from this
    // command.
    if (!morvel::mode_guard::require_hybrid(args)) return;
    auto inputs = cmd->commandInputs();

    // The picture is only decoration: a missing file or a failure here must not cost the user the
    // dialog.
    morvel::log::best_effort("Pricing dialog: banner", [&] {
        const auto banner = util::resources_dir() / "banner.png";
        std::error_code ec;
        if (!fs::is_regular_file(banner, ec)) return;
        auto image = inputs->addImageCommandInput("pricingBanner", "", banner.string());
        if (image) image->isFullWidth(true);
    });
    auto sel = inputs->addSelectionInput("pricingSelection", "Select Bodies", "Select the cabinet bodies to quote");
    sel->addSelectionFilter(core::SelectionCommandInput::Bodies);
    // No lower and no upper limit. The dialog can therefore be confirmed with nothing selected,
    // which is why run_job refuses an empty selection itself.
    sel->setSelectionLimits(0, 0);
    inputs->addStringValueInput("pricingProjectName", "Project Name", "My_Project");
    inputs->addStringValueInput("quoteCustomer", "Customer", "");

    util::Report warnings;
    const pricing::Book book = pricing::load_pricing(&warnings);
    log_warnings(warnings);
    const std::string cur = text_at(book, "currency", "$");
    const units::Unit unit = units::get_unit();
    const std::string fu = units::fusion_unit(unit);
    const auto [sheet_w, sheet_h] = units::default_sheet_cm(unit);
    // A book without a model compares as an empty text and opens on the detailed one.
    const bool linear = text_at(book, "model") == pricing::MODEL_LINEAR;
    auto real = [](double v) { return core::ValueInput::createByReal(v); };

    auto model = inputs->addDropDownCommandInput("pricingModel", "Pricing Model", core::DropDownStyles::TextListDropDownStyle);
    model->listItems()->add("Detailed (material + hardware + labor)", !linear);
    model->listItems()->add("Per linear metre", linear);
    model->tooltip(T1);

    const auto& lin = section(book, "linear");
    auto lg = inputs->addGroupCommandInput("pricingLinearGroup", "Per Linear Metre Rates");
    lg->isExpanded(true);
    auto lc = lg->children();
    auto hint = lc->addTextBoxCommandInput("linHint", "", T2, 5, true);
    morvel::log::best_effort("Pricing dialog: full-width hint", [&] { hint->isFullWidth(true); });
    lc->addValueInput("linCabinetPerM", "Cabinets (" + cur + " / m run)", "", real(seeded(lin, "cabinet_per_m", 0)));
    // Only the starting state of the rate input is set from the tick; later clicks are followed by
    // PricingInputChangedHandler. The same holds for glass and countertop below.
    auto inc_alu = lc->addBoolValueInput("linIncAlu", "Price aluminium drawers", true, "", seeded_flag(lin, "include_alu"));
    lc->addValueInput("linAluDrawer", "Aluminium drawer (" + cur + " / each)", "", real(seeded(lin, "alu_drawer_each", 0)))
        ->isEnabled(inc_alu->value());
    auto inc_glass = lc->addBoolValueInput("linIncGlass", "Price glass panels", true, "", seeded_flag(lin, "include_glass"));
    lc->addValueInput("linGlassPerM", "Glass panels (" + cur + " / m)", "", real(seeded(lin, "glass_per_m", 0)))
        ->isEnabled(inc_glass->value());
    auto inc_counter = lc->addBoolValueInput("linIncCounter", "Price countertop", true, "", seeded_flag(lin, "include_counter"));
    lc->addValueInput("linCounterPerM2", "Countertop (" + cur + " / m\xC2\xB2)", "", real(seeded(lin, "counter_per_m2", 0)))
        ->isEnabled(inc_counter->value());
    lc->addValueInput("linTallThr", "Tall Threshold (mm)", "", real(seeded(lin, "tall_threshold_mm", 775)))->tooltip(T3);
    lc->addValueInput("linFridgeRun", "Fridge Fixed Run (m)", "", real(seeded(lin, "fridge_run_m", 1.5)))->tooltip(T4);

    // These boxes start ticked each time the dialog opens: they are not part of the book that
    // _read_pricing_inputs makes. Their ids must match those in detail::EXCLUSIONS, or a tick has
    // no effect.
    auto fg = inputs->addGroupCommandInput("pricingFilterGroup", "Exclude from pricing");
    fg->isExpanded(false);
    auto fc = fg->children();
    fc->addBoolValueInput("pxCountertop", "Countertop / Stone", true, "", true);
    fc->addBoolValueInput("pxGlass", "Glass", true, "", true);
    fc->addBoolValueInput("pxAluminum", "Aluminum", true, "", true);
    fc->addBoolValueInput("pxScene", "Room / appliances (scene)", true, "", true);

    auto mg = inputs->addGroupCommandInput("pricingMaterialGroup", "Material (cost per sheet)");
    mg->isExpanded(true);
    auto mc = mg->children();
    // The size is handed over in centimetres, and the unit text only governs how it is shown.
    // Neither side goes into the book, so each dialog starts from the default sheet again.
    mc->addValueInput("pSheetWidth", "Sheet Width", fu, real(sheet_w));
    mc->addValueInput("pSheetHeight", "Sheet Height", fu, real(sheet_h));
    mc->addValueInput("sheetCostDefault", "Default Cost / Sheet (" + cur + ")", "",
                      real(seeded(book, "sheet_cost_default", 0)));
    mc->addTextBoxCommandInput("priceTableHint", "", TABLE_HINT_EMPTY, 2, true);
    // Starts without rows. They are made by _rebuild_price_table when the selection changes, since
    // the materials are not known before.
    auto table = mc->addTableCommandInput("priceTable", "Cost / Sheet", 2, "7:3");
    table->minimumVisibleRows(1);
    table->maximumVisibleRows(10);
    table->columnSpacing(1);
    table->rowSpacing(1);

    auto hg = inputs->addGroupCommandInput("pricingHardwareGroup", "Hardware (cost per unit)");
    hg->isExpanded(false);
    auto hc = hg->children();
    hc->addTextBoxCommandInput("hwHint", "",
                               "Quantities are counted from the model (hinges + shelf pins from the drilled-hole tags).",
                               2, true);
    const auto& hw = section(book, "hardware");
    for (const auto& item : hardware_items::ITEMS) {
        const std::string k(item.key);
        hc->addValueInput("hw_" + k, std::string(item.dialog_label) + " (" + cur + ")", "", real(seeded(hw, k.c_str(), 0)));
    }

    auto bg = inputs->addGroupCommandInput("pricingLaborGroup", "Labor");
    bg->isExpanded(true);
    auto bc = bg->children();
    const auto& labor = section(book, "labor");
    const bool timed = text_at(labor, "mode") == pricing::LABOR_TIME;
    auto mode = bc->addDropDownCommandInput("laborMode", "Labor Model", core::DropDownStyles::TextListDropDownStyle);
    mode->listItems()->add("Flat per cabinet", !timed);
    mode->listItems()->add("Time-based (rate x minutes)", timed);
    mode->tooltip(T5);
    bc->addValueInput("laborPerCabinet", "Labor (" + cur + " / cabinet)", "", real(seeded(labor, "per_cabinet", 0)));
    bc->addValueInput("laborRate", "Labor Rate (" + cur + " / hour)", "", real(seeded(labor, "rate_per_hour", 0)));
    bc->addValueInput("laborBaseMin", "Setup (minutes / job)", "", real(seeded(labor, "base_min", 0)));
    bc->addValueInput("laborPerPartMin", "Minutes / part", "", real(seeded(labor, "per_part_min", 0)));
    bc->addValueInput("laborPerHoleMin", "Minutes / drilled hole", "", real(seeded(labor, "per_hole_min", 0)));

    auto tg = inputs->addGroupCommandInput("pricingTotalsGroup", "Markup & Currency");
    tg->isExpanded(true);
    auto tc = tg->children();
    tc->addValueInput("markupPct", "Markup (%)", "", real(seeded(book, "markup_pct", 0)));
    tc->addStringValueInput("currency", "Currency Symbol", cur);

    // Has to come after all the groups are made: it looks them up by id and passes over those it
    // does not find, so a group added later would be shown under both models.
    _apply_model_visibility(inputs);
    inputs->addTextBoxCommandInput("pricingInfo", "", T6, 5, true);
    cmd->setDialogInitialSize(520, 680);

    // The handlers are also kept in the state's list, so that they stay alive after this function
    // returns and its own pointers are gone.
    auto exec = std::make_shared<PricingExecuteHandler>();
    cmd->execute().add(exec);
    morvel::state::_handlers.push_back(exec);
    auto changed = std::make_shared<PricingInputChangedHandler>();
    cmd->inputChanged().add(changed);
    morvel::state::_handlers.push_back(changed);
}

}  // namespace

void PricingCreatedHandler::notify(const Ptr<core::CommandCreatedEventArgs>& args) {
    morvel::log::guard("Pricing dialog", [&] {
        // The new table has no rows yet, so the labels of an earlier dialog must go before
        // anything reads them.
        morvel::state::_pricing_labels = {};
        try {
            build_dialog(args);
        } catch (...) {
            const std::string trail = morvel::log::current_trail();
            logger().write(morvel::log::Level::Error, "Pricing dialog failed: " + trail);
            if (morvel::state::_ui) morvel::state::_ui->messageBox("Pricing dialog failed:\n" + trail);
        }
    });
}

// ---------------------------------------------------------------------------
// The summary

std::string _line_text(const pricing::QuoteLine& l, std::string_view cur) {
    // "%g" drops trailing zeros and keeps six significant digits: a run of 3.600 m is shown as
    // 3.6.
    return l.label + ": " + util::format("%g", l.qty) + " " + l.unit + " x " + pricing::money(cur, l.rate) + " = " +
           pricing::money(cur, l.cost);
}

std::string _summary_text(const pricing::Quote& q, const pricing::Counts& counts, std::string_view yield_note,
                          const std::string& quote_file, const std::string& costing_file, const fs::path& folder) {
    const std::string& cur = q.currency;
    std::string body;
    if (q.model == pricing::MODEL_LINEAR) {
        std::vector<std::string> lines;
        for (const auto& l : q.lines) lines.push_back(_line_text(l, cur));
        body = "Cabinets: " + std::to_string(counts.cabinets) + "\n\n" +
               (lines.empty() ? std::string("(nothing priced)") : util::join(lines, "\n"));
    } else {
        // The minutes are added only when the labor is priced by time and the quote holds a
        // figure; under the flat rate they would explain nothing.
        const std::string minutes =
            q.labor.mode == pricing::LABOR_TIME && q.labor.minutes
                ? ", " + util::fixed(*q.labor.minutes, 0) + " min"
                : std::string();
        body = "Cabinets: " + std::to_string(counts.cabinets) + "   Parts: " + std::to_string(counts.parts) +
               "   Drilled holes: " + std::to_string(counts.holes) + "\n\nMaterial: " +
               pricing::money(cur, q.material.cost) + "  (" + std::to_string(q.material.sheets) +
               " sheet(s), waste " + pricing::money(cur, q.material.waste_cost) + ")\nHardware: " +
               pricing::money(cur, q.hardware.cost) + "\nLabor:    " + pricing::money(cur, q.labor.cost) + "  (" +
               std::string(pricing::labor_mode_text(q.labor.mode)) + minutes + ")";
    }
    return "Quote" + std::string(yield_note) + "\n\n" + body + "\n--------------------------------\nSubtotal: " +
           pricing::money(cur, q.subtotal) + "\nMarkup " + util::fixed(q.markup_pct, 1) +
           "%: " + pricing::money(cur, q.markup_amt) + "\nTOTAL: " + pricing::money(cur, q.total) +
           "\nMargin: " + pricing::money(cur, q.margin) + "  (" + util::fixed(q.margin_pct, 1) + "%)\n\n" +
           quote_file + "\n" + costing_file + "\n\nSaved to:\n" + folder.string();
}

std::string _free_stamp(const fs::path& dir, const std::string& stem, const std::string& stamp) {
    // A stamp is free only when neither document has it. The quote and its costing share one
    // stamp, and that is how the two are told to belong together.
    auto taken = [&](const std::string& t) {
        std::error_code ec;
        return fs::exists(dir / (stem + "_quote_" + t + ".pdf"), ec) ||
               fs::exists(dir / (stem + "_costing_" + t + ".csv"), ec);
    };
    std::string t = stamp;
    // A second run within the same second gets "-2" after the stamp, the next one "-3", so no
    // earlier quote is overwritten.
    for (int k = 2; taken(t); ++k) t = stamp + "-" + std::to_string(k);
    return t;
}

void _write_documents(const fs::path& quote_file, std::string_view pdf, const fs::path& costing_file,
                      std::string_view csv) {
    // The PDF goes first and the CSV only once it is on disk. The two messages depend on this
    // order, since each tells the user which of the documents exists after the failure.
    if (auto r = util::atomic_write(quote_file, pdf); !r)
        throw std::runtime_error("the quote PDF " + quote_file.string() + " was not written (" + r.error +
                                 "), nor the costing CSV");
    if (auto r = util::atomic_write(costing_file, csv); !r)
        throw std::runtime_error("the costing CSV " + costing_file.string() + " was not written (" + r.error +
                                 "); the quote PDF " + quote_file.string() + " was written and is kept");
}

// ---------------------------------------------------------------------------
// The job

namespace {

// Kept in a function so that it is made on first use. run_job only reads it, so a nest that was
// given also serves later detailed runs.
std::optional<GivenNest>& given_nest() {
    static std::optional<GivenNest> nest;
    return nest;
}

}  // namespace

// Sets the boards that a detailed run prices on instead of its own pack. An empty value goes back
// to the pack; a nest stays until this is called again. The per-metre model does not look at it.
void give_nest(std::optional<GivenNest> nest) { given_nest() = std::move(nest); }

namespace {

// Thrown for something the user can put right, with the text to show. It does not derive from
// std::exception, so a handler for that type lets it pass up to PricingExecuteHandler.
struct Refusal {
    std::string text;
};

// Reads the dialog, saves the rates, prices, makes both documents and only then writes them. The
// rates are saved before the model's own refusals, so a selection with nothing to price does not
// cost the user what was typed.
void run_job(const Ptr<core::CommandEventArgs>& args, const Ptr<core::UserInterface>& ui) {
    auto app = core::Application::get();
    auto design = fusion::Design::cast(app->activeProduct());
    auto inputs = args->command()->commandInputs();
    const Bodies bodies = _selected_bodies(inputs);
    if (bodies.empty()) throw Refusal{"Select at least one cabinet body to price."};

    std::string title;
    if (auto in = core::StringValueCommandInput::cast(item(inputs, "pricingProjectName"))) title = util::strip(in->value());
    if (title.empty()) title = "My_Project";
    // The cleaned text serves only the file names; the documents carry the title as typed, without
    // its outer blanks.
    const std::string stem = naming::safe_stem(title, {.default_stem = "My_Project"});
    std::string customer;
    if (auto in = core::StringValueCommandInput::cast(item(inputs, "quoteCustomer"))) customer = in->value();

    pricing::Book book = _read_pricing_inputs(inputs);
    // The costs of the combinations the table does not show stay as saved:
    // read them before the save, so a failed save still prices them.
    util::Report load_warnings;
    const pricing::Book stored = pricing::load_pricing(&load_warnings);
    log_warnings(load_warnings);
    // The result is not tested: a book that cannot be saved is no reason to withhold the quote,
    // which is priced on the values in memory.
    _save_book(book);
    // The lumber rate has no input of the dialog: the book's stands.
    if (stored.contains(pricing::LUMBER_RATE_KEY)) book[std::string(pricing::LUMBER_RATE_KEY)] = stored[std::string(pricing::LUMBER_RATE_KEY)];
    if (stored.contains("sheet_costs") && stored["sheet_costs"].is_object()) {
        pricing::Book costs = stored["sheet_costs"];
        // The dialog's costs are laid over the stored ones. With A at 50 and B at 60 stored and
        // only A in the table, now at 55, the run prices on A at 55 and B at 60.
        for (const auto& [k, val] : book["sheet_costs"].items()) costs[k] = val;
        book["sheet_costs"] = std::move(costs);
    }

    const units::Unit unit = units::get_unit();
    std::string yield_note;
    std::vector<std::string> attention;
    std::vector<std::string> told;  // what the price leaves out, said after the warnings
    pricing::Counts counts;
    std::vector<pricing::CabinetLine> cab_list;
    pricing::Quote quote;

    if (text_at(book, "model") == pricing::MODEL_LINEAR) {
        const auto rates = pricing::linear_rates(book.contains("linear") ? book["linear"] : pricing::Book());
        auto lm = _gather_linear_measures(bodies, rates, design);
        // Either measure is enough to go on. Glass or aluminium drawers alone are not, as they are
        // extras to a run.
        if (lm.measures.cabinet_m <= 0 && lm.measures.counter_m2 <= 0)
            throw Refusal{"Nothing to price: no cabinet run length or countertop found in the selection."};
        // Counted before the list is moved away on the next line.
        counts.cabinets = static_cast<int>(lm.cabinets.size());
        cab_list = std::move(lm.cabinets);
        quote = pricing::compute_quote_linear(counts, book, lm.measures);
    } else {
        takeoff::TakeoffGenerator engine(design, unit);
        // Wrapped once and used for the extraction, the left-out list and the pack: the resolver
        // below matches these bodies to the picked ones by identity, so they have to be the same
        // objects.
        const auto engine_bodies = takeoff::host_bodies(bodies);
        engine.extract_components_from_bodies(engine_bodies, _exclude_categories(inputs));
        for (const auto& w : engine.measure_warnings) logger().warning("Pricing: %s", w);
        if (engine.components.empty())
            throw Refusal{"Nothing priceable in the selection (everything was excluded by the material filter)."};
        // What the filter leaves out of the sheets is said on the quote, kind by kind.
        const auto not_priced = left_out::not_priced_lines(
            takeoff_tool::_left_out_items(engine, bodies, engine_bodies, _exclude_categories(inputs)));
        // In centimetres, from the default for the user's unit, and replaced by the dialog's
        // values where those inputs exist.
        auto [width, height] = units::default_sheet_cm(unit);
        if (auto in = core::ValueCommandInput::cast(item(inputs, "pSheetWidth"))) width = in->value();
        if (auto in = core::ValueCommandInput::cast(item(inputs, "pSheetHeight"))) height = in->value();
        // Checked ahead of both branches, because the size also goes into book_sheet, even when a
        // given nest brings boards of its own. The comparisons reject zero and negative sizes,
        // isfinite an infinite one.
        if (!(std::isfinite(width) && width > 0 && std::isfinite(height) && height > 0))
            throw Refusal{"The sheet size must be above zero: Sheet Width and Sheet Height set the board the parts "
                          "are priced on."};

        std::vector<pricing::MaterialRow> rows;
        std::string priced_on;
        std::vector<std::string> off_nest_lines;
        if (const auto& nest = given_nest()) {
            // The boards the shop cuts, as they stand: their material, size
            // and the parts on them; no pack of our own.
            rows = pricing::rows_of_boards(nest->boards, engine.unit_type);
            priced_on = nest->which;
            if (rows.empty()) throw Refusal{"The nest to price holds no board."};
            // A part of the selection that is on no board is not in the
            // material cost (the cut list could not nest it): said as the
            // pack's left-out parts are.
            // A part is known by its cabinet and name: two cabinets' "Base"
            // are two parts. A laid part whose record names no cabinet is
            // matched by its name alone, after the cabinets' own.
            std::map<std::pair<std::string, std::string>, int> laid;
            for (const auto& p : nest->parts) ++laid[{p.cabinet, p.name}];
            // Holds a plain pointer to a part that engine.components owns, so that list must not
            // change while these records are in use.
            struct Priced {
                const takeoff::Component* c;
                std::string cabinet;
                int off;
            };
            std::vector<Priced> priced;
            // Each match is taken off the laid count, so no laid part covers two records. With 3
            // of "Base" wanted in a cabinet, 2 laid under that cabinet and 1 without any, this
            // loop leaves 1 off and the next one brings it to 0. A key that was not laid starts at
            // 0 and covers nothing.
            for (const auto& c : engine.components) {
                if (!c) continue;
                const int qty = std::max(1, c->quantity);
                const std::string cabinet = _cabinet_name_for_body(takeoff_tool::_host_body(c->body));
                int& on = laid[{cabinet, c->name}];
                const int here = std::min(qty, on);
                on -= here;
                priced.push_back({c.get(), cabinet, qty - here});
            }
            // Runs only after the whole first loop, so that parts with no cabinet take the entries
            // without one before the others may draw on them.
            for (auto& p : priced) {
                int& on = laid[{std::string(), p.c->name}];
                const int here = std::min(p.off, on);
                on -= here;
                p.off -= here;
            }
            int off_nest = 0;
            for (const auto& p : priced) {
                if (p.off <= 0) continue;
                const auto* c = p.c;
                off_nest += p.off;
                // The cabinet is put in front only where the part's name does not already hold it,
                // so that it is not said twice.
                const std::string named = p.cabinet.empty() || util::contains(c->name, p.cabinet)
                                              ? body_names::spoken(c->name)
                                              : p.cabinet + " / " + body_names::spoken(c->name);
                off_nest_lines.push_back(util::format(
                    "%s%s %s x %s %s, %s: on no board of the nest, material not priced",
                    p.off > 1 ? std::to_string(p.off) + " x " : std::string(), named, util::fixed(c->width, 0),
                    util::fixed(c->height, 0), units::code(engine.unit_type),
                    pricing::combo_label(c->material, c->thickness, c->color, engine.unit_type)));
            }
            if (off_nest > 0)
                attention.push_back(std::to_string(off_nest) +
                                    " part(s) on no board of the nest are not in the material cost");
        } else {
            // The rows are assigned as the last step inside, so a failure anywhere in the pack
            // leaves them empty and leads to the area estimate below.
            try {
                // The parts are packed as the cut list packs them (dense, with
                // notch filling), but nothing is placed in the design.
                const auto resolve = orvane::visualization::resolve_by_identity(engine_bodies, bodies);
                // The services must be bound before the layout is made, because the notch filling
                // gets the real bodies through them.
                orvane::notch::bind_services(
                    engine.services,
                    {.resolve_body = resolve,
                     .warn = [](const std::string& w) { logger().warning("Pricing: notch filling: %s", w); }});
                takeoff::NestOptions opt;
                opt.sheet_width = width;
                opt.sheet_height = height;
                opt.cut_gap = orvane::cut_gap::CNC;
                opt.edge_margin = 1.0;
                opt.rotation_allowed = true;
                opt.create_3d_visualization = false;
                opt.z_spacing = 10.0;
                opt.show_labels = false;
                const auto nest = engine.generate_nesting_layout("", opt);
                // A pack that places nothing reports it by its result and does not throw. It is
                // only logged here; the empty rows bring in the estimate.
                if (!nest.ok) logger().warning("Pricing: the pack placed nothing (%s); the yield is estimated", nest.reason);
                if (engine.nesting_stats && !engine.nesting_stats->group_rows.empty())
                    rows = pricing::rows_of(engine.nesting_stats->group_rows);
            } catch (const std::exception&) {
                morvel::log::step_failed("Pricing: the pack (the yield is estimated)");
            }
            // From here on a non-empty yield_note marks an estimated run. The estimate takes the
            // area of all the components, so the notes about parts the pack left out are made only
            // for a real pack.
            if (rows.empty()) {
                rows = _estimate_group_rows(engine, width, height);
                yield_note = std::string(YIELD_NOTE);
                priced_on = std::string(AREA_ESTIMATE);
            } else {
                priced_on = std::string(OWN_PACK);
                // Parts the pack had to leave out are not in the sheet count.
                if (!engine.oversize_parts.empty())
                    attention.push_back(std::to_string(engine.oversize_parts.size()) +
                                        " part(s) too big for the sheet are not in the material cost");
                if (!engine.pack_failures.empty())
                    attention.push_back(std::to_string(engine.pack_failures.size()) +
                                        " material group(s) could not be nested and are not in the material cost");
            }
        }
        // The face frames' members, cut from stock sticks as the cut list
        // cuts them.
        pricing::LumberUse lumber;
        if (!engine.lumber_components.empty()) {
            // A failed plan does not stop the quote: the lumber record then goes on with whatever
            // was filled in before the failure. The stock length comes from the standards, with
            // the built-in length as the fall-back.
            morvel::log::best_effort("Pricing: the face-frame lumber plan", [&] {
                engine.build_lumber_plan(st::val_real("sheet.lumber_stock_cm", orvane::lumber_runs::DEFAULT_STOCK_CM), orvane::cut_gap::CNC);
                if (engine.lumber_stats) lumber.sticks = engine.lumber_stats->stick_count;
                lumber.section = engine.lumber_section_text();
            });
        }
        auto gathered = _gather_counts(engine, bodies);
        counts = gathered.counts;
        cab_list = std::move(gathered.cabinets);
        // Taken from centimetres to the unit that is passed along with it, the one the parts are
        // measured in.
        const pricing::SheetSize book_sheet{units::cm_to_unit(width, engine.unit_type),
                                            units::cm_to_unit(height, engine.unit_type)};
        quote = pricing::compute_quote_detailed(rows, counts, gathered.hardware, book, engine.unit_type, lumber,
                                                book_sheet);
        // These fields are filled after the computation, because its result replaces the whole
        // quote.
        quote.loose_parts = std::move(gathered.loose);
        quote.priced_on = std::move(priced_on);
        quote.left_out = std::move(off_nest_lines);
        quote.left_out.insert(quote.left_out.end(), not_priced.begin(), not_priced.end());
        // The same lines go two ways: into the quote's own left-out list for the reader of the
        // documents, and into the closing message for the user.
        told = not_priced;
        if (yield_note.empty()) {
            // Say on the quote itself what its material leaves out.
            for (const auto& ov : engine.oversize_parts)
                quote.left_out.push_back(util::format(
                    "%s %s x %s %s, %s: too big for their sheet, material not priced", body_names::spoken(ov.name), util::fixed(ov.w, 0),
                    util::fixed(ov.h, 0), units::code(engine.unit_type),
                    pricing::combo_label(ov.stock.material, ov.stock.thickness, ov.stock.color, engine.unit_type)));
            for (const auto& f : engine.pack_failures)
                quote.left_out.push_back(util::format(
                    "%s: %d part(s) could not be nested, material not priced",
                    pricing::combo_label(f.stock.material, f.stock.thickness, f.stock.color, engine.unit_type),
                    f.parts));
        }
    }
    log_warnings(quote.report);

    const fs::path folder = util::documents_dir() / "Morvel_Takeoffs";
    // The call answers with an error text, and an empty one means that the folder is there.
    if (const std::string w = util::make_folders(folder); !w.empty()) throw std::runtime_error(w);
    // The quote's model in its files' names, so that a customer tells the
    // detailed quote from the per-metre one.
    const std::string kind = quote.model == pricing::MODEL_LINEAR ? "per_metre_" : "detailed_";
    const std::string stamp = _free_stamp(folder, stem, kind + util::local_time_text("%Y%m%d_%H%M%S"));
    const fs::path quote_file = folder / (stem + "_quote_" + stamp + ".pdf");
    const fs::path costing_file = folder / (stem + "_costing_" + stamp + ".csv");
    // Both documents are made before either is written: a failing build
    // writes nothing.
    const std::string pdf = pricing::build_quote_pdf(quote, cab_list, title, customer);
    const std::string csv = pricing::build_costing_csv(quote, title, unit);
    // Both names carry the one stamp that _free_stamp found unused, so the pair can be matched in
    // the folder later.
    _write_documents(quote_file, pdf, costing_file, util::csv_file_bytes(csv));

    const std::string summary = _summary_text(quote, counts, yield_note, quote_file.filename().string(),
                                              costing_file.filename().string(), folder);
    std::vector<std::string> warnings;
    // The note is also set behind the word "Quote" in the summary; as a warning of its own it goes
    // without the outer brackets and blanks.
    if (!yield_note.empty()) warnings.push_back(util::strip(yield_note, " ()"));
    // The order is what the user reads: the estimate first, then parts missing from the material
    // cost, then the quote's own report and last the excluded materials. Each text is logged
    // before it is moved away.
    for (auto& a : attention) {
        logger().warning("Pricing: %s", a);
        warnings.push_back(std::move(a));
    }
    for (const auto& w : quote.report.lines) warnings.push_back(w);
    warnings.insert(warnings.end(), told.begin(), told.end());
    morvel::log::finish(ui, TITLE, summary, warnings);
}

}  // namespace

void PricingExecuteHandler::notify(const Ptr<core::CommandEventArgs>& args) {
    morvel::log::guard("Pricing", [&] {
        auto app = core::Application::get();
        auto ui = app ? app->userInterface() : nullptr;
        try {
            run_job(args, ui);
        } catch (const Refusal& r) {
            // A refusal is an answer to the user and not a failure, so it is shown as it stands
            // and no error is logged for it.
            if (ui) ui->messageBox(r.text);
        } catch (...) {
            // Everything else ends here, logged as an error and shown with its trail. Documents
            // already written stay in the folder.
            const std::string trail = morvel::log::current_trail();
            logger().write(morvel::log::Level::Error, "Pricing failed: " + trail);
            if (morvel::state::_ui) morvel::state::_ui->messageBox("Pricing failed:\n" + trail);
        }
    });
}

}  // namespace morvel::quote_tool
