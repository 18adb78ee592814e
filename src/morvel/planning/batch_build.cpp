#include "morvel/planning/batch_build.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <exception>
#include <set>
#include <stdexcept>
#include <utility>

#include "host/core/application.h"
#include "host/fusion/brep.h"
#include "host/fusion/sketch.h"
#include "morvel/core/dialogs.h"
#include "morvel/core/log.h"
#include "morvel/finishes/material_lookup.h"
#include "morvel/finishes/materials.h"
#include "morvel/planning/batch_read.h"
#include "morvel/pure/plans/build_notes.h"
#include "morvel/pure/plans/covers.h"
#include "morvel/pure/plans/swing_stage.h"
#include "trade/body_names.h"
#include "util/error_trail.h"
#include "util/format.h"
#include "util/paths.h"
#include "util/text.h"
#include "util/vec.h"
#include "util/world_box.h"

namespace morvel::batch_build {

namespace core = host::core;
namespace fusion = host::fusion;
using batch_plan::CabinetPlan;
using batch_plan::CabinetSpec;
using builders::Bodies;
using builders::Builder;
using dialogs::check_of;
using dialogs::choice_of;
using dialogs::count_of;
using dialogs::value_of;
using util::along;
using util::cross;
using util::dot;
using util::sub;
using util::Vec3;

static_assert(batch_plan::MIN_CABINET_CM == builders::CabinetBuilderMixin::MIN_CABINET_CM,
              "the planning and the cabinet builder agree on the smallest carcass");

namespace {

// ------------------------------------------------------------ progress

// The cabinets' progress on the host's progress dialog, one step per planned
// cabinet. The host shows it only once the build has run PROGRESS_DELAY_S
// seconds, so a short build never flashes it. There is no Cancel: a build
// stopped halfway would leave half a kitchen. A dialog the host cannot make
// or update leaves a warning in the log and the build goes on without it.
class CabinetProgress {
public:
    CabinetProgress(const Ptr<core::UserInterface>& ui, std::size_t total) : total_(total) {
        if (!ui || total == 0) return;
        const bool shown = log::best_effort("Build: progress dialog", [&] {
            dialog_ = ui->createProgressDialog();
            if (!dialog_) return;
            dialog_->isCancelButtonShown(false);
            if (!dialog_->show(PROGRESS_TITLE, "Building the cabinets", 0, static_cast<int>(total), PROGRESS_DELAY_S))
                dialog_ = nullptr;
        });
        if (!shown) dialog_ = nullptr;
    }
    CabinetProgress(const CabinetProgress&) = delete;
    CabinetProgress& operator=(const CabinetProgress&) = delete;
    ~CabinetProgress() {
        if (dialog_) log::best_effort("Build: hiding the progress dialog", [&] { dialog_->hide(); });
    }
    // Cabinet `i` (from 0) named `name` is being built.
    void step(std::size_t i, const std::string& name) {
        if (!dialog_) return;
        const bool ok = log::best_effort("Build: progress dialog", [&] {
            dialog_->message(util::format("Building cabinet %d of %d: %s", static_cast<int>(i + 1),
                                          static_cast<int>(total_), util::escape_controls(name)));
            dialog_->progressValue(static_cast<int>(i));
        });
        if (!ok) dialog_ = nullptr;
    }

    static constexpr const char* PROGRESS_TITLE = "Morvel Build \xE2\x80\x94 Cabinets";
    static constexpr int PROGRESS_DELAY_S = 3;

private:
    std::size_t total_;
    Ptr<core::ProgressDialog> dialog_;
};

// ------------------------------------------------------------ one cabinet

// The interior builder's options of a planned cabinet: its overrides, its
// texts' record, its dividers and compartments' plans, its LED slot (LED
// written on it, any carcass; the dialog's "Add Lighting Slot", which it
// offers for wall units, on a wall unit).
builders::InteriorOptions interior_options(const CabinetSpec& s, const sketch_codes::Codes& codes,
                                           const batch_plan::PlanSettings& settings) {
    builders::InteriorOptions o;
    if (s.lighting && (s.upper || codes.lighting.value_or(false)))
        o.lighting_params = {{"enabled", true},
                             {"slot_width", settings.slot.width},
                             {"slot_depth", settings.slot.depth},
                             {"slot_distance", settings.slot.distance}};
    o.divider_positions = s.dividers;
    if (s.door_plan) {
        std::vector<util::Json> doors;
        for (const auto& d : *s.door_plan) doors.push_back(d ? util::Json(*d) : util::Json());
        o.door_plan = doors;
    }
    o.compartment_plan = s.compartment_plan;
    o.shelf_count_override = s.shelf_count;
    o.drawer_count_override = s.drawer_count;
    o.drawer_style_override = s.drawer_style;
    o.text_ov = codes;
    o.construction_style = s.construction;
    o.door_trim = s.door_trim;
    o.frame_trim = s.frame_trim;
    return o;
}

// What a builder said of one cabinet.
struct Outcome {
    bool built = true;
    std::string error;
};

// Runs one cabinet's builder with the cabinet's own bodies list; a builder
// that throws or reports a failure is recorded as failed, never as built.
template <class F>
void build_with(const std::string& name, handlers::BuildReport& report, diagnostics::Diagnostics& diag,
                F&& builder) {
    try {
        Bodies bodies;  // this cabinet's own list
        const Outcome o = util::with_context("cabinet " + name, [&] { return builder(bodies); });
        if (o.built)
            report.built.push_back(name);
        else
            diag.fail(name, o.error.empty() ? "the builder reported a failure" : o.error);
    } catch (const std::exception&) {
        log::step_failed("Build: " + name);
        diag.fail(name, util::error_text(std::current_exception()));
    }
}

// One cabinet through the interior builder.
void build_one(Builder& b, const Ptr<core::UserInterface>& ui, const Ptr<fusion::Design>& design,
               const build_choices::BuildChoices& choices, const Ptr<fusion::Component>& comp, const CabinetSpec& s,
               const sketch_codes::Codes& codes, const batch_plan::PlanSettings& settings,
               handlers::BuildReport& report, diagnostics::Diagnostics& diag,
               std::vector<builders::PlacedTopOpening>* top_openings = nullptr,
               std::optional<util::Box> top_opening_at = std::nullopt, util::Json* slots = nullptr) {
    build_with(s.name, report, diag, [&](Bodies& bodies) {
        auto opts = interior_options(s, codes, settings);
        opts.top_openings = top_openings;
        opts.top_opening_at = top_opening_at;
        opts.slots = slots;
        const auto st = b._build_cabinet_interior(ui, design, choices, comp, comp->xYConstructionPlane(), s.interior,
                                                  s.width, s.height, s.depth, s.thickness, s.back,
                                                  s.depth - s.back, units::Unit::Cm, s.upper, bodies, opts);
        return Outcome{st.built, st.error};
    });
}

// A new component of the root placed so that its XY plane at z = 0 lies on
// the frame (origin, x, y; z = x × y).
Ptr<fusion::Component> placed_component(const Ptr<fusion::Design>& design, const std::string& name, const Vec3& o,
                                        const Vec3& x, const Vec3& y) {
    const Vec3 z = cross(x, y);
    auto m = core::Matrix3D::create();
    m->setToAlignCoordinateSystems(core::Point3D::create(), core::Vector3D::create(1, 0, 0),
                                   core::Vector3D::create(0, 1, 0), core::Vector3D::create(0, 0, 1),
                                   core::Point3D::create(o[0], o[1], o[2]), core::Vector3D::create(x[0], x[1], x[2]),
                                   core::Vector3D::create(y[0], y[1], y[2]), core::Vector3D::create(z[0], z[1], z[2]));
    auto occ = design->rootComponent()->occurrences()->addNewComponent(m);
    auto comp = occ->component();
    comp->name(name);
    return comp;
}

// Adds a placed slot to the run's list, with a trace of where it goes.
void add_slot(BatchBuild& run, const appliances::ApplianceSlot& s, const std::string& owner) {
    const Vec3 p = s.pos.value_or(Vec3{0, 0, 0});
    log::get_logger().info("Build: %s slot of %s at (%.1f, %.1f, %.1f)", s.kind.value_or("unnamed"), owner, p[0], p[1],
                           p[2]);
    run.slots.push_back(s);
}

// A slot record of the interior builder's JSON list.
appliances::ApplianceSlot slot_of(const util::Json& j) {
    appliances::ApplianceSlot s;
    auto num = [&](const util::Json& o, const char* k) -> std::optional<double> {
        auto it = o.find(k);
        if (it == o.end() || it->is_null()) return std::nullopt;
        if (!it->is_number()) throw std::invalid_argument(std::string("slot entry '") + k + "' is not a number");
        return it->get<double>();
    };
    if (!j.is_object()) throw std::invalid_argument("a slot record is not an object");
    if (auto it = j.find("kind"); it != j.end() && it->is_string()) s.kind = it->get<std::string>();
    s.x0 = num(j, "x0");
    s.y0 = num(j, "y0");
    s.z0 = num(j, "z0");
    s.w = num(j, "w");
    s.h = num(j, "h");
    s.d = num(j, "d");
    if (auto it = j.find("face"); it != j.end() && it->is_object()) {
        appliances::SlotFace f{num(*it, "x0"), num(*it, "z0"), num(*it, "w"), num(*it, "h"), num(*it, "t")};
        if (!f.empty()) s.face = f;
    }
    return s;
}

// ------------------------------------------------------------ the cabinets

// The sides of a fridge against which a tall unit of the batch stands, so
// that the surround leaves that leg out; a failed look leaves both legs.
std::pair<bool, bool> fridge_tall_sides(BatchBuild& run, const CabinetPlan& c) {
    if (!c.fridge_sides) {
        log::get_logger().warning("Build: tall neighbours of %s failed: %s", c.name, c.fridge_sides_error);
        run.diag.warn("The tall neighbours of " + c.name + " could not be read; its surround keeps both legs");
        return {false, false};
    }
    for (const auto& line : c.fridge_sides->log) log::get_logger().info("%s", line);
    return {c.fridge_sides->skip_left, c.fridge_sides->skip_right};
}

// The plinth under a cabinet raised by TK, in the carcass material and
// finish as the cabinet's own panels: the strips come plain from their
// builder (`make`, given the plinth's height), and a strip without a
// material is listed by the cut list as a board of no known stock.
template <class Make>
void plinth_with(BatchBuild& run, const CabinetPlan& c, Bodies& bodies, Make make) {
    const double tk = batch_plan::plinth_height(c);
    if (tk <= 0) return;
    Bodies strips;
    try {
        make(tk, strips);
    } catch (const std::exception&) {
        log::step_failed("Build: the plinth of " + c.name);
        run.diag.warn(c.name + ": its plinth was not built (" + util::error_text(std::current_exception()) + ")");
    }
    if (strips.empty()) {
        run.diag.warn(c.name + ": it stands raised by TK, but its plinth gave no strip (see the log)");
        return;
    }
    materials::_apply_cabinet_materials(run.choices.finishes, core::Application::get(), run.design, strips);
    bodies.insert(bodies.end(), strips.begin(), strips.end());
}

void build_plinth(BatchBuild& run, const CabinetPlan& c, const Ptr<fusion::Component>& comp, double width,
                  double structure_depth, double thickness, Bodies& bodies, double x0 = 0.0) {
    plinth_with(run, c, bodies, [&](double tk, Bodies& strips) {
        run.b._build_toekick_plinth(comp, comp->xYConstructionPlane(), width, structure_depth, thickness, tk, strips,
                                    x0);
    });
}

// An L corner unit's plinth: strips set back along both arms' fronts and
// across both arm ends.
void build_L_plinth(BatchBuild& run, const CabinetPlan& c, const Ptr<fusion::Component>& comp,
                    const corner_plan::CornerPlan& p, double back, double thickness, Bodies& bodies) {
    plinth_with(run, c, bodies, [&](double tk, Bodies& strips) {
        run.b._build_L_toekick_plinth(comp, comp->xYConstructionPlane(), *p.Lx, *p.Ly, *p.Dx, *p.Dy, back,
                                      thickness, tk, strips);
    });
}

// An undivided cabinet's sink or hob opening, in its carcass's frame: where
// the stone is cut and the bowl or hob stands, centred on the drawn outline.
// None when it asks for none or its compartments place it.
std::optional<util::Box> drawn_top_opening(const CabinetPlan& c, const CabinetSpec& carcass) {
    const auto ask = builders::top_opening_ask(c.codes);
    if (!ask || (carcass.dividers && !carcass.dividers->empty())) return std::nullopt;
    auto hole = builders::top_opening_rect(c.spec.width, c.spec.depth - c.spec.back, ask->open_w, ask->open_d);
    if (hole) (*hole)[0] -= c.inset_left, (*hole)[2] -= c.inset_left;
    return hole;
}

// A plain cabinet through the interior builder at its carcass width, the
// slots its interior lists (the cooker housing's oven) placed in the world,
// and a filler's spacer zones across its sides.
void build_carcass(BatchBuild& run, const CabinetPlan& c, Built& w) {
    const CabinetSpec s = batch_plan::carcass_spec(c);
    util::Json slot_list = util::Json::array();
    build_with(s.name, run.report, run.diag, [&](Bodies& bodies) {
        auto opts = interior_options(s, c.codes, run.settings);
        opts.slots = &slot_list;
        opts.top_openings = &w.top_openings;
        opts.top_opening_at = drawn_top_opening(c, s);
        auto plane = w.comp->xYConstructionPlane();
        const auto st = run.b._build_cabinet_interior(run.ui, run.design, run.choices, w.comp, plane, s.interior, s.width,
                                                      s.height, s.depth, s.thickness, s.back, s.depth - s.back, units::Unit::Cm,
                                                      s.upper, bodies, opts);
        w.bottom_panel = st.bottom_panel;
        if (st.built && (c.spacer_left > 0 || c.spacer_right > 0))
            run.b._build_spacer_extensions(run.design, run.choices, w.comp, plane, s.width, s.height, s.thickness,
                                           s.depth - s.back, c.spacer_left, c.spacer_right, bodies,
                                           c.spacer_full_left, c.spacer_full_right, c.spacer_scribe_left,
                                           c.spacer_scribe_right);
        // The plinth runs under the filler zones too.
        if (st.built && !s.upper)
            build_plinth(run, c, w.comp, s.width + c.spacer_left + c.spacer_right, s.depth - s.back, s.thickness,
                         bodies, -c.spacer_left);
        w.bodies.insert(w.bodies.end(), bodies.begin(), bodies.end());
        return Outcome{st.built, st.error};
    });
    // Kept in the cabinet's frame; the appliance stage places the slots of
    // the cabinets that were built.
    for (const auto& j : slot_list) {
        try {
            w.slots.push_back(slot_of(j));
        } catch (const std::exception&) {
            log::step_failed("Build: an appliance slot of " + c.name);
        }
    }
}

void build_fridge(BatchBuild& run, const CabinetPlan& c, Built& w) {
    const CabinetSpec& s = c.spec;
    const auto sides = fridge_tall_sides(run, c);
    const bool skip_left = sides.first, skip_right = sides.second;
    build_with(s.name, run.report, run.diag, [&](Bodies& bodies) {
        const auto st = run.b._build_fridge_cabinet(
            run.ui, run.design, run.choices, w.comp, w.comp->xYConstructionPlane(), s.width, s.height, s.depth,
            s.thickness, c.codes.fridge_top_cm.value_or(run.choices.fridge_top_box_height),
            run.choices.door_thickness, units::Unit::Cm, bodies, s.back, !skip_left, !skip_right);
        if (st.built) build_plinth(run, c, w.comp, s.width, s.depth - s.back, s.thickness, bodies);
        return Outcome{st.built, st.error};
    });
}

void build_tower(BatchBuild& run, const CabinetPlan& c, Built& w) {
    const CabinetSpec s = batch_plan::carcass_spec(c);
    build_with(s.name, run.report, run.diag, [&](Bodies& bodies) {
        builders::TowerOptions to;
        to.oven_h_override = c.codes.oven_cm;
        to.mw_h_override = c.codes.microwave_cm;
        to.top_door_hinge_left = c.codes.hinge_left;  // HL / HR, or the side its swing planned
        to.drawer_front_trim = s.door_trim;           // short of another run's fronts at an inside corner
        to.drawer_front_reach = s.trim_reach;         // and how high those fronts reach
        to.slots = &w.slots;
        const auto st = run.b._build_appliance_tower(run.ui, run.design, run.choices, w.comp,
                                                     w.comp->xYConstructionPlane(), s.width, s.height, s.depth,
                                                     s.thickness, s.back, s.depth - s.back, units::Unit::Cm, bodies, to);
        if (st.built) build_plinth(run, c, w.comp, s.width, s.depth - s.back, s.thickness, bodies);
        // Written without a height, a tower takes the dialog's, a base
        // cabinet's as a rule: say what it lacks.
        std::string why = st.error;
        if (!st.built && !c.codes.height_cm)
            why += "; no height is written, so it took the dialog's " + util::fixed(s.height, 1) +
                   " cm: an appliance tower needs its height code (2100mm, say)";
        return Outcome{st.built, why};
    });
}

// A kind that no builder takes (the text reader gives none such; kept so
// that a new kind is listed, never built as a plain cabinet).
void not_built_yet(BatchBuild& run, const CabinetPlan& c) {
    run.report.skipped.emplace_back(c.name, "no builder takes a \"" + sketch_codes::kind_text(*c.kind) + "\" profile");
}

// A built base cabinet's straight slab record, with the opening its sink or
// hob asks for, and the appliance slot over that opening. `skip` is the
// stretch along the width (from the cabinet's start) where the slab stops at
// the front line without overhang: a blind corner's blocked section. A
// divided cabinet's opening sits in one compartment (`openings`, as it placed
// them): the stone is cut over it, and not at all when the carcass could not
// take one.
void add_counter_slab(BatchBuild& run, const CabinetPlan& c,
                      std::optional<std::pair<double, double>> skip = std::nullopt,
                      const std::vector<builders::PlacedTopOpening>* openings = nullptr) {
    builders::CountertopSlabRecord r = countertop_plan::straight_record(c.rect->origin, c.rect->wdir, c.rect->ddir,
                                                                        c.spec.width, c.spec.depth, c.spec.height);
    r.sd = c.spec.depth - c.spec.back;
    r.skip = skip;
    run.slab_owners.push_back(c.name);
    const auto ask = builders::top_opening_ask(c.codes);
    const builders::PlacedTopOpening* placed = nullptr;
    if (ask && openings)
        for (const auto& op : *openings)
            if (op.name == ask->name && !placed) placed = &op;
    const bool in_compartment = placed != nullptr;
    if (in_compartment && !placed->rect) {
        run.diag.warn(c.name + ": the countertop is not cut for the " +
                      (ask->name == "Sink_Opening" ? "sink" : "hob") + ", as the cabinet has no opening under it");
    } else if (ask) {
        const std::string kind = ask->name == "Sink_Opening" ? "sink" : "hob";
        r.cut = countertop_plan::Cut{kind, ask->open_w, ask->open_d};
        // Along the width the compartment's opening is off the carcass's centre.
        if (in_compartment)
            r.cut_off = 0.5 * ((*placed->rect)[0] + (*placed->rect)[2]) + c.inset_left - 0.5 * c.spec.width;
        if (auto hole = builders::top_opening_rect(*r.w, *r.sd, ask->open_w, ask->open_d)) {
            (*hole)[0] += r.cut_off.value_or(0.0);
            (*hole)[2] += r.cut_off.value_or(0.0);
            const double ct_t = run.settings.counter_t;
            appliances::ApplianceSlot slot;
            slot.kind = kind;
            slot.w = *r.w;
            slot.d = *r.sd;
            slot.h = ct_t;
            slot.cut = appliances::Pair{(*hole)[2] - (*hole)[0], (*hole)[3] - (*hole)[1]};
            slot.cut_c = appliances::Pair{0.5 * ((*hole)[0] + (*hole)[2]), 0.5 * ((*hole)[1] + (*hole)[3])};
            slot.x0 = 0.0;
            slot.y0 = 0.0;
            slot.z0 = c.spec.height + ct_t;
            slot.pos = Vec3{c.rect->origin[0], c.rect->origin[1], *r.top_z + ct_t};
            slot.wdir = c.rect->wdir;
            slot.ddir = c.rect->ddir;
            if (kind == "hob") run.hobs.push_back({c.name, run.slots.size(), c.codes.stove_w_cm.value_or(0.0), c.spec.depth, false});
            if (kind == "sink") run.sinks.emplace_back(static_cast<std::size_t>(&c - run.plan.cabinets.data()), run.slots.size());
            run.cut_slots.emplace_back(run.slabs.size(), run.slots.size());
            run.slots.push_back(slot);
        }
    }
    run.slabs.push_back(r);
}

// A base, upper or divided cabinet through the interior builder; a built
// base cabinet leaves its countertop slab record.
void build_plain(BatchBuild& run, const CabinetPlan& c, Built& w) {
    const std::size_t before = run.report.built.size();
    build_carcass(run, c, w);
    if (run.report.built.size() > before && c.counter_slab && c.rect) add_counter_slab(run, c, std::nullopt, &w.top_openings);
}

// A dishwasher gap: no carcass, a dishwasher slot over the whole gap, and a
// countertop record so that the run's slab bridges it. A gap raised by TK
// keeps the run's stone level; its machine stands on the floor below it.
void build_dishwasher(BatchBuild& run, const CabinetPlan& c, Built& w) {
    const auto& r = *c.rect;
    const double floor = batch_plan::raised_by_tk(c) ? *c.codes.toekick_cm : 0.0;
    appliances::ApplianceSlot slot;
    slot.kind = "dishwasher";
    slot.x0 = slot.y0 = 0.0;
    slot.z0 = -floor;
    slot.w = r.width;
    slot.d = r.depth;
    slot.h = c.spec.height + floor;
    slot.front_trim = c.spec.door_trim;  // clear of a run's fronts at an inside corner
    w.slots.push_back(slot);  // placed by the appliance stage, through the drawn frame
    // A gap taller than the standard's machine (a raised run's) leaves it
    // short of the stone: say by how much.
    try {
        const auto line = build_notes::dishwasher_gap_line(c, *slot.h, run.b.standard().appliances.read().dw_h);
        if (!line.empty()) run.diag.warn(line);
    } catch (const std::exception&) {
        log::step_failed("Build: the dishwasher height against the gap of " + c.name);
    }
    builders::CountertopSlabRecord s;
    s.wd = r.wdir;
    s.dd = r.ddir;
    s.origin = r.origin;
    s.top_z = r.origin[2] + c.spec.height;
    s.w = r.width;
    s.d = r.depth;
    s.sd = r.depth - c.spec.back;
    run.slabs.push_back(s);
    run.slab_owners.push_back(c.name);
}

// A panel that no board of the standard holds (a joined skin of a long wall
// run, a tall strip) is still made in one piece; the shop has to know before
// it cuts: the cut list leaves it out of the nesting and the order lists it
// apart. `name` names the panel in the summary; its size is read from its
// body, square to its own component.
void warn_longer_than_board(BatchBuild& run, const std::string& name, const Ptr<fusion::BRepBody>& body) {
    if (!body) return;
    const double bw = run.b.standard().sheet.width_cm, bh = run.b.standard().sheet.height_cm;
    const auto bb = body->boundingBox();
    if (!bb) return;
    const auto lo = bb->minPoint(), hi = bb->maxPoint();
    std::array<double, 3> d{hi->x() - lo->x(), hi->y() - lo->y(), hi->z() - lo->z()};
    std::sort(d.begin(), d.end());
    if (d[2] <= std::max(bw, bh) + 1e-6 && d[1] <= std::min(bw, bh) + 1e-6) return;
    run.diag.warn(util::format("%s is %s cm long, too big for their sheet (the standard's %s x %s cm board): it is "
                               "made in one piece, left out of the nesting and ordered apart",
                               name, util::fixed(d[2], 1), util::fixed(bw, 0), util::fixed(bh, 0)));
}

// The bodies of a cabinet's component and of the components placed in it
// (an island carcass parted by dishwasher gaps builds its pieces so).
std::vector<Ptr<fusion::BRepBody>> component_bodies(const Ptr<fusion::Component>& comp) {
    std::vector<Ptr<fusion::BRepBody>> out = comp->bRepBodies()->snapshot();
    for (const auto& occ : comp->occurrences()->snapshot()) {
        const auto more = component_bodies(occ->component());
        out.insert(out.end(), more.begin(), more.end());
    }
    return out;
}

// Every sheet part of a built cabinet that no board holds, named (a long
// island's sides and top, a tall unit's sides): the stone, the lumber and
// the aluminium are no sheet parts.
// The covers are told as they are made.
void warn_parts_longer_than_board(BatchBuild& run, const CabinetPlan& c, const Built& w) {
    std::vector<Ptr<fusion::BRepBody>> bodies = w.bodies;
    if (w.comp)
        for (const auto& b : component_bodies(w.comp))
            if (std::find(bodies.begin(), bodies.end(), b) == bodies.end()) bodies.push_back(b);
    for (const auto& body : bodies) {
        if (!body) continue;
        const std::string name = body->name();
        const auto cls = body_names::cut_class(name);
        if (cls && *cls != body_names::CutClass::Board) continue;
        if (body_names::lumber(name) || body_names::countertop_slab(name) || body_names::cover_piece(name)) continue;
        warn_longer_than_board(run, c.name + "'s " + name, body);
    }
}

// A cover strip's panel is as thick as the strip is drawn narrow: a width
// the shop stocks no board of is told, with the width that makes the cover
// thickness (or the nearest stocked board).
void warn_unstocked_strip(BatchBuild& run, const CabinetPlan& c, const covers::StripBoard& board) {
    const auto& stocked = run.b.standard().thickness.stocked_cm;
    if (board.stocked || stocked.empty()) return;
    run.diag.warn(util::format("The cover strip %s is drawn %s cm wide, so its panel is %s mm thick, a board the shop "
                               "does not stock (it stocks %s mm): draw the strip %s cm wide for a %s mm panel",
                               c.name, util::fixed(board.thickness, 1), util::fixed(board.thickness * 10.0, 0),
                               covers::stocked_mm(stocked), util::fixed(board.want, 1),
                               util::fixed(board.want * 10.0, 0)));
}

// A drawn cover strip: one MDF panel over its footprint and its band, in a
// component of its own; a copy of an earlier strip builds nothing.
void build_cover(BatchBuild& run, const CabinetPlan& c, Built& w) {
    if (c.strip_copy) {
        log::get_logger().info("Build: %s repeats an earlier cover strip; it is built once", c.name);
        return;
    }
    if (!c.strip_span) {
        run.report.skipped.emplace_back(c.name, !c.strip_refused.empty()
                                                    ? c.strip_refused
                                                    : "the cover strip touches no cabinet whose height it could "
                                                      "take; write its height (CVR1200)");
        return;
    }
    const auto board = covers::strip_board(c.rect->width, c.rect->depth, run.b.standard().thickness.stocked_cm,
                                           run.settings.cover_t);
    const double z0 = c.strip_span->first, z1 = c.strip_span->second;
    try {
        util::with_context("cover strip " + c.name, [&] {
            Vec3 o = c.rect->origin;
            o = along(o, {0, 0, 1}, z0 - o[2]);
            w.comp = placed_component(run.design, c.name, o, c.rect->wdir, c.rect->ddir);
            auto body = run.b._rect_body(w.comp, w.comp->xYConstructionPlane(), "Cabinet_MDF_Cover_Panel_Profile",
                                         {0.0, 0.0, c.rect->width, c.rect->depth}, z1 - z0, "Cabinet_MDF_Cover_Panel");
            if (!body) throw std::runtime_error("the cover strip made no body");
            w.bodies.push_back(body);
            materials::_apply_cabinet_materials(run.choices.finishes, core::Application::get(), run.design, {body});
            warn_longer_than_board(run, "The cover strip " + c.name, body);
            warn_unstocked_strip(run, c, board);
        });
        run.report.covers = run.report.covers.value_or(0) + 1;
    } catch (const std::exception&) {
        log::step_failed("Build: " + c.name);
        run.diag.fail(c.name, util::error_text(std::current_exception()));
    }
}

// ---- corners

// Why a six-line outline that the plan does not take is not built.
std::string why_no_L(const BatchBuild& run, const CabinetPlan& c) {
    if (!run.plan.corners_planned) return "the corner plan could not be made";
    if (c.kind) return "an L-shaped \"" + sketch_codes::kind_text(*c.kind) + "\" profile is not built";
    if (c.spec.upper) return "an L-shaped wall cabinet is not built";
    return "its six-sided outline is not an L with square corners";
}

// The corner units of the plan, each in its own component placed by the
// plan's frame: an L entry through the L-corner builder, a blind-corner
// entry through the corner builder with the plan's side and shoulder. A
// built lower unit leaves its countertop record: an L slab, or a straight
// slab that keeps no overhang where the neighbour stands. Returns false for
// a profile that is no corner unit; a six-line outline is always taken here.
bool build_corner(BatchBuild& run, const CabinetPlan& c, Built& w) {
    if (!c.corner) {
        if (!c.outline) return false;
        run.report.skipped.emplace_back(sketch_codes::describe(c.where), why_no_L(run, c));
        return true;
    }
    const auto& p = *c.corner;
    const CabinetSpec& s = c.spec;
    if (!p.l_shape) {
        // The corner builder refuses a shoulder that leaves no opening; say
        // why here rather than through the builder's own message box.
        if (c.corner_no_opening) {
            run.diag.fail(c.name, util::format("its neighbour blocks %.1f of its %.1f cm front: no door opening is left",
                                               c.corner_blocked, p.cab_width));
            return true;
        }
    }
    // A blind corner's carcass stands in from a covered free end; its
    // stone keeps the drawn extents.
    const auto blind = p.l_shape ? std::nullopt : std::optional(batch_plan::blind_carcass(c));
    try {
        w.comp = placed_component(run.design, c.name, blind ? blind->origin : p.origin, p.width_dir, p.depth_dir);
    } catch (const std::exception&) {
        log::step_failed("Build: component of " + c.name);
        run.diag.fail(c.name, util::error_text(std::current_exception()));
        return true;
    }
    const std::size_t before = run.report.built.size();
    build_with(s.name, run.report, run.diag, [&](Bodies& bodies) {
        const auto plane = w.comp->xYConstructionPlane();
        const auto st = p.l_shape
            ? run.b._build_L_corner_cabinet(run.ui, run.design, run.choices, w.comp, plane, *p.Lx, *p.Ly, *p.Dx, *p.Dy,
                                            s.height, s.thickness, s.back, c.corner_shelves, bodies,
                                            c.codes.gola)
            : run.b._build_corner_cabinet(run.ui, run.design, run.choices, w.comp, plane, *p.corner_type, blind->width,
                                          s.height, p.cab_depth, s.thickness, *p.shoulder, s.back,
                                          p.cab_depth - s.back, bodies, c.codes.gola);
        w.bottom_panel = st.bottom_panel;
        return Outcome{st.built, st.error};
    });
    w.built = run.report.built.size() > before;
    if (!w.built || s.upper) return true;
    Bodies plinth;
    if (p.l_shape)
        build_L_plinth(run, c, w.comp, p, s.back, s.thickness, plinth);
    else
        build_plinth(run, c, w.comp, blind->width, p.cab_depth - s.back, s.thickness, plinth);
    w.bodies.insert(w.bodies.end(), plinth.begin(), plinth.end());
    if (!c.counter_slab) return true;
    builders::CountertopSlabRecord r;
    r.wd = p.width_dir;
    r.dd = p.depth_dir;
    r.origin = p.origin;
    r.top_z = p.origin[2] + s.height;
    if (p.l_shape) {
        r.l = true;
        r.Lx = p.Lx;
        r.Ly = p.Ly;
        r.Dx = p.Dx;
        r.Dy = p.Dy;
    } else {
        r.w = p.cab_width;
        r.d = p.cab_depth;
        r.sd = p.cab_depth - s.back;
        const double blocked = c.corner_blocked;
        r.skip = *p.corner_type == code_words::CornerType::Left ? std::pair{p.cab_width - blocked, p.cab_width}
                                                 : std::pair{0.0, blocked};
    }
    run.slabs.push_back(r);
    run.slab_owners.push_back(c.name);
    return true;
}

// A finish written in the profile (OAK, WHITE) over the dialog's: a wood
// takes the whole cabinet, a colour paints its fronts. An island's is the
// one written in its carcass (on the stone outside it, it is told and builds
// nothing).
void apply_finish_text(BatchBuild& run, const CabinetPlan& c, const Built& w) {
    const auto& written = c.island ? c.island->carcass_codes.finish : c.codes.finish;
    if (!written || !w.comp) return;
    const std::string finish(code_words::word(*written));
    std::optional<std::string> wood, colour;
    (*written == sketch_codes::Wood::White ? colour : wood) = finish;
    auto app = core::Application::get();
    if (wood && !materials::_find_material(app, *wood)) {
        run.diag.warn(c.name + ": the finish \"" + *wood +
                      "\" is not in the material library; the dialog's finishes are kept");
        return;
    }
    materials::_apply_cabinet_materials(run.choices.finishes, app, run.design, component_bodies(w.comp), wood, colour);
}

// ---- islands

// The occurrence under the root through which comp was placed.
Ptr<fusion::Occurrence> occurrence_of(const BatchBuild& run, const Ptr<fusion::Component>& comp) {
    auto occs = run.design->rootComponent()->occurrences();
    for (std::size_t i = occs->count(); i-- > 0;)
        if (occs->item(i)->component() == comp) return occs->item(i);
    return nullptr;
}

// A rectangle (x0, y0, x1, y1) on a plane of comp extruded `height` as a new
// body named `name`, its sketch named `name` + "_Profile"; throws when it gives none.
Ptr<fusion::BRepBody> rect_body(const Ptr<fusion::Component>& comp, const Ptr<core::Base>& plane,
                                const std::string& name, const std::array<double, 4>& r, double height) {
    auto sk = comp->sketches()->add(plane);
    sk->name(name + "_Profile");
    sk->sketchCurves()->sketchLines()->addTwoPointRectangle(core::Point3D::create(r[0], r[1], 0),
                                                            core::Point3D::create(r[2], r[3], 0));
    auto extrudes = comp->features()->extrudeFeatures();
    auto in = extrudes->createInput(sk->profiles()->item(0), fusion::FeatureOperations::NewBodyFeatureOperation);
    in->setDistanceExtent(false, core::ValueInput::createByReal(height));
    auto bodies = extrudes->add(in)->bodies();
    if (bodies->count() == 0) throw std::runtime_error(name + " gave no body");
    auto body = bodies->item(0);
    body->name(name);
    return body;
}

// A construction plane of comp at `z` above its XY plane.
Ptr<core::Base> plane_at(const Ptr<fusion::Component>& comp, double z) {
    auto planes = comp->constructionPlanes();
    auto pin = planes->createInput();
    pin->setByOffset(comp->xYConstructionPlane(), core::ValueInput::createByReal(z));
    return planes->add(pin);
}

// A free island end's stone panel, from the floor to the underside of the
// stone, built in the carcass component; the countertop stage joins it with
// the island slab.
void build_waterfall(BatchBuild& run, const Built& w, const batch_plan::IslandWork& isl, bool left,
                     const builders::BuilderBase::BodyFinisher& finish) {
    const auto& l = isl.plan.built();
    const double t = l.counter_t;
    const auto c = left ? island::rect_to_carcass(isl.plan, 0.0, 0.0, t, isl.frame.D)
                        : island::rect_to_carcass(isl.plan, isl.frame.W - t, 0.0, isl.frame.W, isl.frame.D);
    auto comp = w.comp;
    // The carcass stands on the toe-kick: the panel starts at the floor.
    const Ptr<core::Base> floor = l.toekick > 0 ? plane_at(comp, -l.toekick) : comp->xYConstructionPlane();
    auto body = rect_body(comp, floor, left ? "Island_Waterfall_Left" : "Island_Waterfall_Right", c, l.top_z);
    if (finish) finish(body);
    run.counter_pieces.push_back({occurrence_of(run, comp), body, true});
}

// MDF covers in the door finish on the carcass faces the plan leaves
// exposed (the island's own left and right ends, the working face of a
// hollow box, the face opposite it), as tall as the carcass.
void build_island_covers(BatchBuild& run, const CabinetPlan& c, const Built& w, const batch_plan::IslandWork& isl) {
    const auto& l = isl.plan.built();
    const double t = run.choices.door_thickness;
    const double x0 = l.carcass[0], y0 = l.carcass[1], x1 = l.carcass[2], y1 = l.carcass[3];
    std::vector<std::array<double, 4>> panels;  // in the carcass frame
    if (l.cover.front) panels.push_back({0.0, -t, l.carcass_w, 0.0});
    if (l.cover.back) panels.push_back({0.0, l.carcass_d, l.carcass_w, l.carcass_d + t});
    if (l.cover.left) panels.push_back(island::rect_to_carcass(isl.plan, x0 - t, y0, x0, y1));
    if (l.cover.right) panels.push_back(island::rect_to_carcass(isl.plan, x1, y0, x1 + t, y1));
    Bodies made;
    for (const auto& r : panels) {
        const std::string name = "Island_MDF_Cover_" + std::to_string(made.size() + 1);
        try {
            made.push_back(rect_body(w.comp, w.comp->xYConstructionPlane(), name, r, l.carcass_h));
        } catch (const std::exception&) {
            log::step_failed("Build: " + name + " of " + c.name);
            run.diag.warn(c.name + ": an island cover could not be built: " +
                          util::error_text(std::current_exception()));
        }
    }
    if (made.empty()) return;
    try {
        materials::_apply_cabinet_materials(run.choices.finishes, core::Application::get(), run.design, made);
    } catch (const std::exception&) {
        log::step_failed("Build: the island covers' finish of " + c.name);
        run.diag.warn(c.name + ": the island covers keep the host's look: " +
                      util::error_text(std::current_exception()));
    }
}

// A raised island's plinth: the standard strips under its carcass (front
// set back, both ends), and a back strip where the plan leaves the back face
// exposed, so the island is closed on every side it is seen from.
void build_island_plinth(BatchBuild& run, const CabinetPlan& c, const Built& w, const batch_plan::IslandWork& isl) {
    const auto& l = isl.plan.built();
    if (!(l.toekick > 0)) return;
    const CabinetSpec& s = isl.carcass;
    const double ds = s.depth - s.back, t = s.thickness;
    Bodies strips;
    // Under each piece of a carcass parted by dishwasher gaps: the machines
    // stand on the floor between them.
    std::vector<std::array<double, 2>> spans;
    for (const auto& piece : isl.pieces) spans.push_back({piece.x0, piece.x0 + piece.spec.width});
    if (isl.dishwashers.empty()) spans.push_back({0.0, s.width});
    if (spans.empty()) return;
    try {
        for (const auto& [x0, x1] : spans) {
            run.b._build_toekick_plinth(w.comp, w.comp->xYConstructionPlane(), x1 - x0, ds, t, l.toekick, strips, x0);
            if (l.cover.back && x1 - x0 > 2 * t)
                strips.push_back(rect_body(w.comp, plane_at(w.comp, -l.toekick), "Toekick_Back",
                                           {x0 + t, ds - t, x1 - t, ds}, l.toekick));
        }
    } catch (const std::exception&) {
        log::step_failed("Build: the plinth of " + c.name);
        run.diag.warn(c.name + ": its plinth was not built whole (" + util::error_text(std::current_exception()) +
                      ")");
    }
    if (strips.empty()) {
        run.diag.warn(c.name + ": it stands raised by TK, but its plinth gave no strip (see the log)");
        return;
    }
    materials::_apply_cabinet_materials(run.choices.finishes, core::Application::get(), run.design, strips);
}

// An island carcass with dishwasher gaps: each piece between the gaps built
// as a cabinet of its own in a component inside the island's, at its place
// along the carcass; their openings and slots in the island carcass's frame.
// True when every piece was built (the island counts once as built).
bool build_island_pieces(BatchBuild& run, const CabinetPlan& c, Built& w, util::Json& slot_list) {
    const batch_plan::IslandWork& isl = *c.island;
    const std::size_t before = run.report.built.size();
    std::size_t built = 0;
    for (const auto& piece : isl.pieces) {
        Ptr<fusion::Component> comp;
        try {
            auto m = core::Matrix3D::create();
            m->translation(core::Vector3D::create(piece.x0, 0.0, 0.0));
            comp = w.comp->occurrences()->addNewComponent(m)->component();
            comp->name(c.name);
        } catch (const std::exception&) {
            log::step_failed("Build: a part of the carcass of " + c.name);
            run.diag.fail(c.name, util::error_text(std::current_exception()));
            continue;
        }
        const auto ask = builders::top_opening_ask(piece.codes);
        const bool divided = piece.spec.dividers && !piece.spec.dividers->empty();
        std::optional<util::Box> opening_at;
        if (ask && !divided)
            opening_at = builders::top_opening_rect(piece.spec.width, piece.spec.depth, ask->open_w, ask->open_d);
        std::vector<builders::PlacedTopOpening> tops;
        util::Json slots = util::Json::array();
        const std::size_t was = run.report.built.size();
        build_one(run.b, run.ui, run.design, run.choices, comp, piece.spec, piece.codes, run.settings, run.report,
                  run.diag, &tops, opening_at, &slots);
        if (run.report.built.size() == was) continue;
        ++built;
        if (ask && !divided) tops.push_back({ask->name, ask->open_w, ask->open_d, 0, opening_at});
        for (auto& op : tops) {
            if (op.rect) (*op.rect)[0] += piece.x0, (*op.rect)[2] += piece.x0;
            w.top_openings.push_back(op);
        }
        for (auto j : slots) {
            if (j.is_object() && j.contains("x0") && j["x0"].is_number()) j["x0"] = j["x0"].get<double>() + piece.x0;
            slot_list.push_back(j);
        }
    }
    // One island, however many pieces its carcass is built of; a box that is
    // all dishwasher has no carcass, as a run's gap has none.
    run.report.built.resize(std::min(run.report.built.size(), before));
    if (isl.pieces.empty())
        run.report.dishwasher_gaps.push_back(c.name);
    else if (built == isl.pieces.size())
        run.report.built.push_back(c.name);
    return built == isl.pieces.size();
}

// The island: its carcass as a cabinet in its own component at the carcass
// frame, MDF covers on its exposed faces, the stone's waterfall ends in that
// same component, and the island slab record for the countertop stage.
void build_island(BatchBuild& run, const CabinetPlan& c, Built& w) {
    if (!c.island) {
        run.report.skipped.emplace_back(c.name, "the island was not planned");
        return;
    }
    const batch_plan::IslandWork& isl = *c.island;
    if (!isl.plan.frame_ok()) {
        run.report.skipped.emplace_back(c.name, "island skipped: " + util::join(isl.plan.warnings, "; "));
        return;
    }
    const auto& l = isl.plan.built();
    const auto cf = island::carcass_frame(isl.plan, isl.frame.pos, isl.frame.wdir, isl.frame.ddir);
    const Vec3 origin{cf.origin[0], cf.origin[1], cf.origin[2] + l.toekick};
    try {
        w.comp = placed_component(run.design, c.name, origin, cf.wdir, cf.ddir);
    } catch (const std::exception&) {
        log::step_failed("Build: component of " + c.name);
        run.diag.fail(c.name, util::error_text(std::current_exception()));
        return;
    }
    const std::size_t before = run.report.built.size();
    util::Json slot_list = util::Json::array();  // an oven one of its compartments holds
    if (isl.dishwashers.empty()) {
        // An undivided carcass's opening lies where the bowl or hob stands: on
        // the carcass's centre over its whole depth, as the stone's cut-out.
        std::optional<util::Box> opening_at;
        if (const auto ask = builders::top_opening_ask(isl.carcass_codes);
            ask && !(isl.carcass.dividers && !isl.carcass.dividers->empty()))
            opening_at = builders::top_opening_rect(l.carcass_w, l.carcass_d, ask->open_w, ask->open_d);
        build_one(run.b, run.ui, run.design, run.choices, w.comp, isl.carcass, isl.carcass_codes, run.settings,
                  run.report, run.diag, &w.top_openings, opening_at, &slot_list);
        w.built = run.report.built.size() > before;
    } else {
        w.built = build_island_pieces(run, c, w, slot_list);
    }
    if (!w.built) return;
    for (const auto& j : slot_list) {
        try {
            w.slots.push_back(slot_of(j));
        } catch (const std::exception&) {
            log::step_failed("Build: an appliance slot of " + c.name);
        }
    }
    // Its dishwashers stand on the floor in their gaps, under the stone.
    for (const auto& g : isl.gaps) {
        appliances::ApplianceSlot slot;
        slot.kind = "dishwasher";
        slot.x0 = g[0];
        slot.y0 = 0.0;
        slot.z0 = -l.toekick;
        slot.w = g[1] - g[0];
        slot.d = l.carcass_d;
        slot.h = l.carcass_h + l.toekick;
        w.slots.push_back(slot);
    }
    run.report.islands.push_back(c.name);
    build_island_plinth(run, c, w, isl);
    build_island_covers(run, c, w, isl);

    if (!run.settings.countertop) return;
    // The stone: one island slab over the whole drawn footprint.
    builders::CountertopSlabRecord r;
    r.island = true;
    r.wd = isl.frame.wdir;
    r.dd = isl.frame.ddir;
    r.origin = isl.frame.pos;
    r.top_z = isl.frame.pos[2] + l.top_z;
    r.W = isl.frame.W;
    r.D = isl.frame.D;
    r.carcass_w = l.carcass_w;
    r.carcass_d = l.carcass_d;
    // The openings: a divided carcass's as it placed them, each over its
    // compartment (a sink and a hob may each have one); an undivided one's
    // on the carcass's centre.
    std::vector<builders::PlacedTopOpening> openings = w.top_openings;
    const bool placed = !openings.empty();
    if (!placed) {
        if (const auto ask = builders::top_opening_ask(c.codes))
            openings.push_back({ask->name, ask->open_w, ask->open_d, 0, std::nullopt});
    }
    for (const auto& op : openings) {
        const std::string kind = op.name == "Sink_Opening" ? "sink" : "hob";
        if (placed && !op.rect) {
            run.diag.warn(c.name + ": the island's stone is not cut for the " + kind +
                          ", as its carcass has no opening under it");
            continue;
        }
        // Over its compartment: along the carcass width off the carcass's
        // centre, across the depth where the divided builder placed it.
        double cx = 0.5 * l.carcass_w, cy = 0.5 * l.carcass_d;
        if (placed) cx = 0.5 * ((*op.rect)[0] + (*op.rect)[2]), cy = 0.5 * ((*op.rect)[1] + (*op.rect)[3]);
        const auto at = placed ? island::carcass_to_island(isl.plan, cx, cy) : l.cut_off;
        const countertop_plan::Cut cut{kind, op.open_w, op.open_d};
        if (!r.cut) {
            r.cut = cut;
            r.island_cut_off = std::make_pair(at[0], at[1]);
        } else {
            r.island_more_cuts.push_back({cut, {at[0], at[1]}});
        }
        // The appliance over the opening stands on the stone, in the carcass frame.
        if (const auto hole = builders::top_opening_rect(l.carcass_w, l.carcass_d, op.open_w, op.open_d)) {
            appliances::ApplianceSlot slot;
            slot.kind = kind;
            slot.w = l.carcass_w;
            slot.d = l.carcass_d;
            slot.h = l.counter_t;
            // The stone's cut-out is sized on the carcass's whole depth; a
            // compartment's opening in the carcass top on the depth inside
            // the back, so it may be the smaller. A bowl hangs through both
            // and takes the smaller of each; a hob lies on the stone and
            // covers the stone's cut-out.
            double cut_w = (*hole)[2] - (*hole)[0], cut_d = (*hole)[3] - (*hole)[1];
            if (kind == "sink" && placed) {
                cut_w = std::min(cut_w, (*op.rect)[2] - (*op.rect)[0]);
                cut_d = std::min(cut_d, (*op.rect)[3] - (*op.rect)[1]);
            }
            slot.cut = appliances::Pair{cut_w, cut_d};
            slot.cut_c = appliances::Pair{cx, cy};
            slot.x0 = 0.0;
            slot.y0 = 0.0;
            slot.z0 = l.island_h;
            slot.pos = Vec3{cf.origin[0], cf.origin[1], cf.origin[2] + l.island_h};
            slot.wdir = cf.wdir;
            slot.ddir = cf.ddir;
            if (kind == "hob") run.hobs.push_back({c.name, run.slots.size(), c.codes.stove_w_cm.value_or(0.0), l.carcass_d, true});
            run.slots.push_back(slot);
        }
    }
    run.slabs.push_back(r);
    run.slab_owners.push_back(c.name);
    if (l.waterfall.left || l.waterfall.right) {
        const auto finish = run.b._island_counter_finisher(run.choices, run.design);
        for (const bool left : {true, false}) {
            if (!(left ? l.waterfall.left : l.waterfall.right)) continue;
            try {
                build_waterfall(run, w, isl, left, finish);
            } catch (const std::exception&) {
                log::step_failed("Build: waterfall end of " + c.name);
                run.diag.warn(c.name + ": the " + (left ? "left" : "right") + " waterfall end could not be built: " +
                              util::error_text(std::current_exception()));
            }
        }
    }
}

// ------------------------------------------------------------ hoods and appliances
//
// Slots and hood openings are worked out in each cabinet's own frame (x from
// its left side, y from its front face toward the back, z up from its
// underside) and carried into the world through the placement of the
// cabinet's component.

// A cabinet's frame in the world: origin and unit axes.
struct CabFrame {
    Vec3 o{}, x{1, 0, 0}, y{0, 1, 0}, z{0, 0, 1};
    Vec3 at(double a, double b, double c) const {
        return {o[0] + a * x[0] + b * y[0] + c * z[0], o[1] + a * x[1] + b * y[1] + c * z[1],
                o[2] + a * x[2] + b * y[2] + c * z[2]};
    }
};

// The frame of a built cabinet: the placement of its component's occurrence
// in the root (so that a later move of the component is followed), else the
// drawn frame.
std::optional<CabFrame> cabinet_frame(const BatchBuild& run, const CabinetPlan& c, const Built& w) {
    if (w.comp) {
        for (const auto& occ : run.design->rootComponent()->occurrences()->snapshot()) {
            if (occ->component() != w.comp) continue;
            const auto m = occ->transform();
            CabFrame f;
            for (int r = 0; r < 3; ++r) {
                const auto i = static_cast<std::size_t>(r);
                f.x[i] = m->getCell(r, 0);
                f.y[i] = m->getCell(r, 1);
                f.z[i] = m->getCell(r, 2);
                f.o[i] = m->getCell(r, 3);
            }
            return f;
        }
    }
    if (!c.rect) return std::nullopt;
    CabFrame f;
    f.o = c.rect->origin;
    f.x = c.rect->wdir;
    f.y = c.rect->ddir;
    f.z = cross(f.x, f.y);
    return f;
}

// The slot with its world placement: its corner (x0, y0, z0) in the
// cabinet's frame becomes `pos`, the cabinet's axes `wdir` and `ddir`.
appliances::ApplianceSlot placed_slot(appliances::ApplianceSlot s, const CabFrame& f) {
    s.pos = f.at(s.x0.value_or(0.0), s.y0.value_or(0.0), s.z0.value_or(0.0));
    s.wdir = f.x;
    s.ddir = f.y;
    return s;
}

// A body of the cabinet by name: from its own list, else from its component.
Ptr<fusion::BRepBody> cabinet_body(const Built& w, const std::string& name) {
    for (const auto& b : w.bodies)
        if (b && b->name() == name) return b;
    if (!w.comp) return nullptr;
    for (const auto& b : w.comp->bRepBodies()->snapshot())
        if (b->name() == name) return b;
    return nullptr;
}

// A body's box in its component's frame.
std::optional<util::WorldBox> box_of(const Ptr<fusion::BRepBody>& b) {
    auto bb = b ? b->boundingBox() : nullptr;
    if (!bb) return std::nullopt;
    const auto lo = bb->minPoint(), hi = bb->maxPoint();
    return util::WorldBox{lo->x(), lo->y(), lo->z(), hi->x(), hi->y(), hi->z()};
}

// The cooker cabinet under a wall cabinet: the first of the plan's that was
// built; its name and the hob's x in the wall cabinet's frame.
std::optional<std::pair<std::string, double>> hob_below(const BatchBuild& run, const CabinetPlan& upper) {
    for (const auto& [i, x] : upper.hood_hobs)
        if (run.built[i].built) return std::pair{run.plan.cabinets[i].name, x};
    return std::nullopt;
}

// The opening, hood slot and cut record of a wall cabinet coded HOOD; false
// (with a warning) when the cabinet has no bottom panel to cut or is too
// small for an opening.
bool hood_of(BatchBuild& run, const CabinetPlan& c, const Built& w, const appliances::Settings& cfg,
             builders::HoodOpeningRecord& rec, appliances::ApplianceSlot& slot) {
    const auto f = cabinet_frame(run, c, w);
    const auto& base = w.bottom_panel;
    const auto box = box_of(base);
    if (!f || !box) {
        run.diag.warn(c.name + ": HOOD asks for a hood opening, but the cabinet has no bottom panel to cut");
        return false;
    }
    // The bottom panel's own extent: covers may have narrowed the carcass.
    const auto& [x0, y0, z0, x1, y1, z1] = *box;
    const double panel_w = x1 - x0, panel_d = y1 - y0;
    const int cls = appliances::hood_class(
        c.spec.width, c.codes.hood_class ? appliances::Json(static_cast<double>(*c.codes.hood_class)) : appliances::Json());
    std::optional<double> centre;
    if (const auto hob = hob_below(run, c)) {
        centre = hob->second - x0;
        run.hooded.insert(hob->first);
    } else {
        run.diag.warn(c.name + ": HOOD is built over no hob: no hob is built under it (draw the hob, ST, under "
                      "it, or take HOOD off)");
    }
    const auto op = appliances::hood_opening(panel_w, panel_d, cls, cfg, centre);
    if (!op) {
        run.diag.warn(c.name + ": the cabinet is too small for a hood opening; no hood is built into it");
        return false;
    }
    const double ox0 = (*op)[0] + x0, oy0 = (*op)[1] + y0, ox1 = (*op)[2] + x0, oy1 = (*op)[3] + y0;
    // A class written that the bottom panel is too narrow for (by more than
    // a centimetre): the hood is built on what it takes.
    if (const double want = cls == 90 ? cfg.hood_cut_w90 : cfg.hood_cut_w60;
        c.codes.hood_class && ox1 - ox0 < want - 1.0)
        run.diag.warn(util::format("%s: \"HOOD%d\" asks for a %d cm hood, whose cut-out is %s cm wide; its %s cm "
                                   "bottom panel takes %s cm, and the hood is built on that",
                                   sketch_codes::describe(c.where), cls, cls, util::fixed(want, 1),
                                   util::fixed(panel_w, 1), util::fixed(ox1 - ox0, 1)));
    rec.opening = {ox0, oy0, ox1, oy1};
    rec.comp = w.comp;
    rec.base_body = base;
    rec.t = z1 - z0;
    if (std::abs(z0) < 1e-9) {
        rec.plane = w.comp->xYConstructionPlane();
    } else {
        auto in = w.comp->constructionPlanes()->createInput();
        in->setByOffset(w.comp->xYConstructionPlane(), core::ValueInput::createByReal(z0));
        rec.plane = w.comp->constructionPlanes()->add(in);
    }
    rec.world_corners = std::vector<appliances::Vec3>{f->at(ox0, oy0, z0), f->at(ox1, oy0, z0), f->at(ox1, oy1, z0),
                                                      f->at(ox0, oy1, z0)};
    rec.pos_z = f->at(0, 0, z0)[2];
    // The hood body stands on the panel and reaches down through the opening.
    const double inside = std::max(0.0, c.spec.height - 2.0 * (z1 - z0));
    slot.kind = "hood_integrated";
    slot.x0 = ox0;
    slot.y0 = oy0;
    slot.z0 = z1;
    slot.w = ox1 - ox0;
    slot.d = oy1 - oy0;
    slot.h = std::min(cfg.hood_body_h, inside);
    slot = placed_slot(slot, *f);
    return true;
}

// The recess of a built fridge surround, between its legs (or the cabinet
// edges where a neighbour stands in for a leg) and under its top box.
std::optional<appliances::ApplianceSlot> fridge_slot(const BatchBuild& run, const CabinetPlan& c, const Built& w) {
    const auto f = cabinet_frame(run, c, w);
    const auto top = box_of(cabinet_body(w, "Fridge_TopBox_Bottom"));
    if (!f || !top) return std::nullopt;
    const auto left = box_of(cabinet_body(w, "Fridge_Left_Leg"));
    const auto right = box_of(cabinet_body(w, "Fridge_Right_Leg"));
    appliances::ApplianceSlot s;
    s.kind = "fridge";
    s.x0 = left ? (*left)[3] : 0.0;
    s.y0 = 0.0;
    s.z0 = 0.0;
    s.w = (right ? (*right)[0] : c.spec.width) - *s.x0;
    s.h = (*top)[2];
    s.d = c.spec.depth;
    return placed_slot(s, *f);
}

// A free-hanging hood over each hob placed on a cut-out that has none built
// into a wall cabinet above it: its canopy's underside `hood_clear` over the
// hob and centred on it along the width, so that a hob in one compartment of
// a divided cabinet or island has its hood over that compartment. Against a
// wall the canopy is flush with the cabinet's back; over an island it hangs
// centred on the hob across the depth too. A hung cabinet in the way leaves
// it out, with a warning.
void free_hoods(BatchBuild& run, const appliances::Settings& cfg) {
    std::vector<appliances::HungCabinet> uppers;
    std::vector<std::string> upper_names;
    for (std::size_t i = 0; i < run.plan.cabinets.size(); ++i) {
        const CabinetPlan& u = run.plan.cabinets[i];
        if (!run.built[i].built || !u.spec.upper) continue;
        const auto f = cabinet_frame(run, u, run.built[i]);
        if (!f) continue;
        appliances::HungCabinet h;
        h.corners = std::vector<appliances::Vec3>{f->at(0, 0, 0), f->at(u.spec.width, 0, 0),
                                                  f->at(u.spec.width, u.spec.depth, 0), f->at(0, u.spec.depth, 0)};
        h.z0 = f->o[2];
        h.z1 = f->o[2] + u.spec.height;
        uppers.push_back(h);
        upper_names.push_back(u.name);
    }
    std::vector<appliances::ApplianceSlot> hoods;
    std::vector<double> glass;        // each hood's hob glass width
    std::vector<std::string> owners;  // each hood's hob's cabinet
    for (const auto& hob : run.hobs) {
        if (run.hooded.count(hob.cabinet)) continue;
        const appliances::ApplianceSlot& under = run.slots[hob.slot];
        // The hood is sized to the hob that is built, whose cut-out keeps
        // inside its cabinet. The chimney rises to the ceiling of the room it
        // stands in, over an island as against a wall, as a cabinet maker
        // fits it; with no room drawn there is no ceiling to meet, and it
        // keeps the standard's height.
        const double cut_w = build_notes::hob_cut_cm(under.w.value_or(0.0), hob.stove_w > 0 ? hob.stove_w : 56.0);
        const Vec3 mid = appliances::hob_middle(under);
        const auto ceiling = ceiling_over(run.plan, mid[0], mid[1]);
        const auto hood = appliances::free_hood_slot(under, hob.depth, cut_w, hob.island, cfg, ceiling);
        if (!hood) {
            run.diag.warn("The ceiling over the hob of " + hob.cabinet + " stands " +
                          util::fixed(*ceiling - under.pos.value_or(Vec3{0.0, 0.0, 0.0})[2], 1) +
                          " cm over the stone, too low for a free-hanging hood; none is placed");
            continue;
        }
        const appliances::ApplianceSlot& s = *hood;
        if (const auto k = appliances::free_hood_blocked(s, uppers, *s.h)) {
            run.diag.warn(upper_names[*k] + " hangs over the hob of " + hob.cabinet +
                          ": no free-hanging hood is placed; write HOOD in that wall cabinet to build the hood into "
                          "it");
            continue;
        }
        hoods.push_back(s);
        glass.push_back(cut_w + 2.0 * cfg.hob_margin);
        owners.push_back(hob.cabinet);
    }
    // Each moved clear of what stands beside it (a tall unit's cover, a
    // wall, the hood beside it), as the door swings were planned.
    std::vector<bool> built(run.plan.cabinets.size(), false);
    for (std::size_t i = 0; i < built.size(); ++i) built[i] = run.built[i].built;
    const auto why =
        batch_plan::clear_free_hoods(hoods, glass, batch_plan::solids_about_hoods(run.plan, run.settings, built), cfg);
    for (std::size_t i = 0; i < hoods.size(); ++i) {
        if (why[i].empty()) {
            run.slots.push_back(hoods[i]);
            continue;
        }
        run.diag.warn(owners[i] + ": no free-hanging hood is placed over its hob: " + why[i]);
    }
}

}  // namespace

// ------------------------------------------------------------ the stages

void build_room_shell(Builder& b, const Ptr<fusion::Design>& design, const build_choices::BuildChoices& choices,
                      const room::RoomPlan& plan, handlers::BuildReport& report, diagnostics::Diagnostics& diag) {
    const auto counts = b._build_room_shell(design, choices, plan);
    report.room = counts;
    const int walls = static_cast<int>(plan.walls.size()), openings = static_cast<int>(plan.openings.size());
    if (counts.walls < walls)
        diag.warn(util::format("Room: %d of %d walls were not built (see the log)", walls - counts.walls, walls));
    if (counts.windows + counts.doors < openings)
        diag.warn(util::format("Room: %d of %d openings were not cut (see the log)",
                               openings - counts.windows - counts.doors, openings));
}

void warn_built_cabinets(BatchBuild& run) {
    std::vector<std::string> names;
    auto occs = run.design->rootComponent()->occurrences();
    for (std::size_t i = 0; i < occs->count(); ++i) {
        auto comp = occs->item(i)->component();
        if (!comp) continue;
        const std::string n = comp->name();
        if (!body_names::built_cabinet(n) || comp->bRepBodies()->count() == 0) continue;
        names.push_back(n);
    }
    if (names.empty()) return;
    const std::size_t shown = std::min<std::size_t>(names.size(), 3);
    std::string list = util::join(std::vector<std::string>(names.begin(), names.begin() + shown), ", ");
    if (names.size() > shown) list += ", …";
    run.diag.warn(util::format("The sketches already have %d built cabinet%s (%s): this build lays a second kitchen "
                               "over them; delete the built cabinets first to build it again",
                               static_cast<int>(names.size()), names.size() == 1 ? "" : "s", list));
}

void build_room(BatchBuild& run) {
    if (!run.plan.room || !run.plan.room->plan) return;
    build_room_shell(run.b, run.design, run.choices, *run.plan.room->plan, run.report, run.diag);
}

void build_cabinets(BatchBuild& run) {
    CabinetProgress progress(run.ui, run.plan.cabinets.size());
    for (std::size_t i = 0; i < run.plan.cabinets.size(); ++i) {
        const CabinetPlan& c = run.plan.cabinets[i];
        Built& w = run.built[i];
        progress.step(i, c.name);
        if (c.planned_away) continue;
        if (build_corner(run, c, w)) {
            if (w.built) apply_finish_text(run, c, w);
            continue;
        }
        if (!c.rect) {
            run.report.skipped.emplace_back(
                sketch_codes::describe(c.where),
                c.triangle ? "a triangle of plain lines is a profile of its own, not a cabinet: draw an orientation "
                             "arrow with construction lines, inside the rectangle whose front it turns"
                           : "only rectangles and L outlines of straight sides are built from a sketch");
            continue;
        }
        // Kinds built in a component of their own builder's making.
        if (c.kind == sketch_codes::CabinetKind::Island) {
            build_island(run, c, w);
            if (w.built) apply_finish_text(run, c, w);
            warn_parts_longer_than_board(run, c, w);
            continue;
        }
        if (c.kind == sketch_codes::CabinetKind::Cover) {
            build_cover(run, c, w);
            continue;
        }
        if (c.kind == sketch_codes::CabinetKind::Dishwasher) {
            build_dishwasher(run, c, w);
            run.report.dishwasher_gaps.push_back(c.name);
            continue;
        }
        try {
            w.comp = placed_component(run.design, c.name, batch_plan::carcass_origin(c), c.rect->wdir, c.rect->ddir);
        } catch (const std::exception&) {
            log::step_failed("Build: component of " + c.name);
            run.diag.fail(c.name, util::error_text(std::current_exception()));
            continue;
        }
        const std::size_t before = run.report.built.size();
        if (c.kind == sketch_codes::CabinetKind::Fridge)
            build_fridge(run, c, w);
        else if (c.kind == sketch_codes::CabinetKind::Tower)
            build_tower(run, c, w);
        else if (!c.kind)
            build_plain(run, c, w);
        else
            not_built_yet(run, c);
        w.built = run.report.built.size() > before;
        if (w.built) apply_finish_text(run, c, w);
        if (w.built) warn_parts_longer_than_board(run, c, w);
    }
}

void tell_built_lines(BatchBuild& run) {
    std::vector<bool> built(run.plan.cabinets.size(), false);
    for (std::size_t i = 0; i < run.plan.cabinets.size(); ++i) {
        built[i] = run.built[i].built;
        if (built[i])
            for (const auto& line : run.plan.cabinets[i].built_lines) run.diag.warn(line);
    }
    // The worktop steps between the cabinets that stand under it, a
    // dishwasher gap's stone (it has no carcass to build) among them.
    for (std::size_t i = 0; i < built.size(); ++i)
        if (run.plan.cabinets[i].kind == sketch_codes::CabinetKind::Dishwasher) built[i] = true;
    for (const auto& line : build_notes::worktop_step_lines(run.plan.cabinets, built)) run.diag.warn(line);
}

void build_covers(BatchBuild& run) {
    const double cover_t = run.settings.cover_t;
    const double door_t = run.choices.door_thickness;
    int made = 0;
    std::vector<covers::SkinRecord> skins;
    for (std::size_t i = 0; i < run.plan.cabinets.size(); ++i) {
        const CabinetPlan& c = run.plan.cabinets[i];
        Built& w = run.built[i];
        if (!w.built || !w.comp) continue;
        if (c.skin) skins.push_back(*c.skin);
        if (!c.cover_left && !c.cover_right) continue;
        // A blind corner's component lies in its corner plan's frame.
        const CabinetSpec s = batch_plan::carcass_spec(c);
        double width = s.width, depth = s.depth;
        auto left = c.cover_left, right = c.cover_right;
        if (c.corner && !c.corner->l_shape) {
            const auto blind = batch_plan::blind_carcass(c);
            width = blind.width;
            depth = c.corner->cab_depth;
            left = blind.cover_left;
            right = blind.cover_right;
        }
        Bodies fresh;
        builders::MdfCoverOptions o;
        o.bodies = &fresh;
        o.door_t = door_t;
        o.flush_left = c.cover_flush_left && !c.corner;
        o.flush_right = c.cover_flush_right && !c.corner;
        try {
            run.b._build_mdf_covers(run.design, run.choices, w.comp, w.comp->xYConstructionPlane(), width, depth, cover_t,
                                    left, right, std::nullopt, o);
        } catch (const std::exception&) {
            log::step_failed("Build: covers of " + c.name);
            run.diag.warn(c.name + ": its side covers were not built (" + util::error_text(std::current_exception()) +
                          ")");
        }
        made += static_cast<int>(fresh.size());
        // A wood written on the cabinet takes its covers too, as its sides
        // (a missing wood was told when the cabinet was finished).
        if (const auto& finish = c.codes.finish; finish && *finish != sketch_codes::Wood::White && !fresh.empty()) {
            auto app = core::Application::get();
            const std::string wood(code_words::word(*finish));
            if (materials::_find_material(app, wood))
                materials::_apply_cabinet_materials(run.choices.finishes, app, run.design, fresh, wood);
        }
        for (const auto& body : fresh) warn_longer_than_board(run, c.name + "'s " + body->name(), body);
        w.bodies.insert(w.bodies.end(), fresh.begin(), fresh.end());
    }
    if (!skins.empty()) {
        const auto pieces = covers::bottom_join_pieces(skins);
        std::vector<builders::BottomCoverBuilt> out;
        made += run.b._build_upper_bottom_covers(run.design, run.choices, &pieces, &out);
        for (const auto& o : out) {
            run.skins.emplace_back(o.comp, o.body, *o.piece);
            warn_longer_than_board(run, o.comp ? o.comp->name() : std::string("A bottom skin"), o.body);
        }
    }
    if (made > 0) run.report.covers = run.report.covers.value_or(0) + made;
}

// The world boxes (x0 y0 z0 x1 y1 z1) of the countertop bodies the design
// holds: the joined ones of "Countertops" and any slab left apart.
std::vector<util::WorldBox> countertop_bodies(const Ptr<fusion::Design>& design) {
    std::vector<util::WorldBox> out;
    auto root = design->rootComponent();
    std::vector<Ptr<fusion::Occurrence>> occs = root->allOccurrences()->snapshot();
    for (const auto& occ : occs) {
        auto bodies = occ->bRepBodies();
        for (std::size_t k = 0; k < bodies->count(); ++k) {
            auto b = bodies->item(k);
            if (!b || !b->isValid() || !body_names::countertop_slab(b->name())) continue;
            auto bb = b->boundingBox();
            auto lo = bb->minPoint(), hi = bb->maxPoint();
            out.push_back({lo->x(), lo->y(), lo->z(), hi->x(), hi->y(), hi->z()});
        }
    }
    return out;
}

// Straight records of abutting cabinets become one slab per run; runs that
// meet at a corner, an L record and an island slab with its waterfall ends
// are joined where they touch. A failure is told once, in the summary.
void build_countertops(BatchBuild& run) {
    if (!run.settings.countertop || (run.slabs.empty() && run.counter_pieces.empty())) return;
    std::vector<std::string> diag;
    try {
        // No user interface: the builder's own failure box would be a second
        // box beside the summary; its message goes to the log instead.
        std::vector<util::Vec2> ring;
        if (run.plan.room && run.plan.room->plan && run.plan.room->plan->ok)
            for (const auto& p : run.plan.room->plan->ring)
                if (p.size() >= 2) ring.push_back({p[0], p[1]});
        // Every built cabinet with the band of its doors before it, and the
        // path its doors and drawers take: a slab that runs into one standing
        // through the stone is cut clear of it. A dishwasher gap stands there
        // as a carcass does (its machine's door in the path), though it has
        // no carcass built.
        std::vector<countertop_plan::Standing> standing;
        const double band = run.settings.door_t + countertop_plan::DOOR_CLEAR;
        for (std::size_t i = 0; i < run.plan.cabinets.size() && i < run.built.size(); ++i) {
            const CabinetPlan& c = run.plan.cabinets[i];
            const bool gap = c.kind == sketch_codes::CabinetKind::Dishwasher && !run.built[i].slots.empty();
            if (!(run.built[i].built || gap) || !c.rect || c.kind == sketch_codes::CabinetKind::Island) continue;
            const auto& r = *c.rect;
            standing.push_back({c.name, countertop_plan::standing_ring(r.origin, r.wdir, r.ddir, r.width, r.depth, band),
                                countertop_plan::standing_ring(r.origin, r.wdir, r.ddir, r.width, r.depth,
                                                               batch_plan::front_path(c, band)),
                                r.origin[2], r.origin[2] + c.spec.height});
        }
        run.report.countertops = run.b._build_countertops(run.design, run.choices, nullptr, run.slabs, &diag,
                                                          &run.counter_pieces, ring, standing);
    } catch (const std::exception&) {
        log::step_failed("Build: countertops");
        run.report.countertops = 0;
    }
    // Only slabs that exist count, and a record with no slab over it is named.
    const auto made = countertop_bodies(run.design);
    run.report.countertops = std::min<int>(run.report.countertops.value_or(0), static_cast<int>(made.size()));
    if (run.report.countertops == 0) {
        run.diag.warn("The countertop could not be built; its report is in the log.");
        return;
    }
    // A sink or hob stands on the stone as laid: over a cabinet lower than
    // its run's highest, the stone lies higher than the carcass under it.
    for (const auto& [ri, si] : run.cut_slots) {
        if (ri >= run.slabs.size() || si >= run.slots.size()) continue;
        const auto& r = run.slabs[ri];
        auto& s = run.slots[si];
        if (!r.laid_z || !r.top_z || !s.pos) continue;
        const double rise = *r.laid_z - *r.top_z;
        (*s.pos)[2] += rise;
        if (s.z0) *s.z0 += rise;
    }
    const double t = run.settings.counter_t;
    for (std::size_t i = 0; i < run.slabs.size() && i < run.slab_owners.size(); ++i) {
        const auto& r = run.slabs[i];
        if (!r.origin || !r.top_z || !r.wd || !r.dd) continue;
        // A point inside the slab's stone, above the carcass's front half.
        double a = 0.0, d = 0.0;
        if (r.island) {
            a = r.W.value_or(0.0) / 2.0, d = r.D.value_or(0.0) / 2.0;
        } else if (r.l) {
            a = r.Dy.value_or(0.0) / 2.0, d = r.Dx.value_or(0.0) / 2.0;
        } else {
            a = r.w.value_or(0.0) / 2.0, d = r.sd.value_or(r.d.value_or(0.0)) / 2.0;
        }
        const Vec3 q = along(along(*r.origin, *r.wd, a), *r.dd, d);
        const double z = *r.top_z + t / 2.0;
        const bool covered = std::any_of(made.begin(), made.end(), [&](const util::WorldBox& b) {
            constexpr double e = 0.1;
            return q[0] > b[0] - e && q[0] < b[3] + e && q[1] > b[1] - e && q[1] < b[4] + e && z > b[2] - e &&
                   z < b[5] + e;
        });
        if (!covered) run.diag.warn("The countertop over " + run.slab_owners[i] + " was not built (see the log)");
    }
}

void cut_hoods(BatchBuild& run) {
    for (std::size_t i = 0; i < run.plan.cabinets.size(); ++i) {
        const CabinetPlan& c = run.plan.cabinets[i];
        const Built& w = run.built[i];
        if (!c.codes.hood.value_or(false) || !w.built) continue;
        if (!c.spec.upper || c.kind) {
            run.diag.warn(c.name + ": HOOD is written for a wall cabinet over the hob; it is ignored here");
            continue;
        }
        builders::HoodOpeningRecord rec;
        appliances::ApplianceSlot slot;
        try {
            if (!hood_of(run, c, w, run.b.standard().appliances.read(), rec, slot)) continue;
        } catch (const std::exception&) {
            log::step_failed("Build: hood opening of " + c.name);
            run.diag.warn(c.name + ": the hood opening could not be planned: " +
                          util::error_text(std::current_exception()));
            continue;
        }
        run.hoods.push_back(rec);
        // One record at a time, so that a cut that fails is named.
        if (run.b._cut_hood_openings({rec}, run.skins).first == 0)
            run.diag.warn(c.name + ": the hood opening could not be cut through its bottom (see the log)");
        run.slots.push_back(slot);
    }
}

// The slots of the built cabinets placed in the world, the fridges'
// recesses and the free-hanging hoods, then one appliance build over them
// all (when "Place Appliances" is on).
void build_appliances(BatchBuild& run) {
    if (!run.choices.appliances) return;
    for (std::size_t i = 0; i < run.plan.cabinets.size(); ++i) {
        const CabinetPlan& c = run.plan.cabinets[i];
        const Built& w = run.built[i];
        if (!w.built && c.kind != sketch_codes::CabinetKind::Dishwasher) continue;  // a dishwasher gap has no carcass to build
        if (!w.slots.empty()) {
            const auto f = cabinet_frame(run, c, w);
            if (!f) continue;
            for (const auto& s : w.slots) add_slot(run, placed_slot(s, *f), c.name);
        }
        if (c.kind == sketch_codes::CabinetKind::Fridge) {
            if (auto s = fridge_slot(run, c, w))
                run.slots.push_back(*s);
            else
                run.diag.warn(c.name + ": the fridge recess could not be found; no fridge is placed in it");
        }
    }
    if (run.slots.empty() && run.hobs.empty()) return;
    // A sink's tap under a wall unit hung low over it stands clear under the
    // one built there, on the stone as laid.
    {
        std::vector<bool> built(run.plan.cabinets.size(), false);
        for (std::size_t i = 0; i < built.size(); ++i) built[i] = run.built[i].built;
        for (const auto& [at, si] : run.sinks) {
            if (si >= run.slots.size()) continue;
            const auto under = batch_plan::tap_under_wall_units(run.plan, at, run.slots[si],
                                                                run.settings.appliances.settings.tap_h,
                                                                run.settings.cover_t, built);
            if (!under) continue;
            run.slots[si].tap_h = under->tap_h;
            run.diag.warn(under->line);
        }
    }
    appliances::Settings settings = run.b.standard().appliances.read();
    free_hoods(run, settings);
    if (run.slots.empty()) return;
    settings.style = build_choices::appliance_style_text(run.choices.appliance_style);
    const auto result = run.b._build_appliances(run.design, run.choices, run.slots, settings,
                                                util::resources_dir() / "appliances");
    run.report.appliances = result.placed;
    for (const auto& line : result.skipped) run.diag.warn("Appliance not placed: " + line);
    // The doors of the built cabinets against the appliances now standing
    // about them.
    log::best_effort("Build: turning the doors against the appliances", [&] {
        std::vector<bool> built(run.plan.cabinets.size(), false);
        for (std::size_t i = 0; i < built.size(); ++i) built[i] = run.built[i].built;
        for (const auto& line : batch_plan::appliance_swing_lines(run.plan, built, run.slots, settings))
            run.diag.warn(line);
    });
}

// ------------------------------------------------------------ the single build

void build_single(Builder& b, const Ptr<core::UserInterface>& ui, const Ptr<fusion::Design>& design,
                  const Ptr<core::CommandInputs>& in, const batch_plan::PlanSettings& settings,
                  handlers::BuildReport& report, diagnostics::Diagnostics& diag) {
    const build_choices::BuildChoices choices = dialogs::read_build_choices(in);
    using code_words::ProjectType;
    const std::string type_item = choice_of(in, "projectType", std::string(code_words::word(ProjectType::Cabinet)));
    const auto type = code_words::of_item<ProjectType>(type_item);
    // The room first: the dialog's cabinet, standing on the picked plane, is
    // the one cabinet the ceiling may rest on.
    try {
        if (const auto prof = batch_read::picked_room(in, diag)) {
            batch_plan::RoomCabinets cabs;
            if (type != ProjectType::Toekick && !check_of(in, "isUpperCabinet", false)) {
                Vec3 o, x, y;
                try {
                    batch_read::picked_frame(in, o, x, y);
                } catch (const std::exception&) {
                    log::get_logger().warning(log::exc_info, "room: the single cabinet's plane not read, taken as XY");
                    o = {0, 0, 0};
                }
                cabs.records.push_back({o[2], o[2] + value_of(in, "cabinetHeight", 77.5)});
            }
            const auto outcome = batch_plan::plan_room_drawing(batch_read::read_room_drawing(prof, {}), cabs, settings);
            for (const auto& note : outcome.log) {
                if (note.warning)
                    diag.warn(note.text);
                else
                    log::get_logger().info("%s", note.text);
            }
            if (outcome.plan) build_room_shell(b, design, choices, *outcome.plan, report, diag);
        }
    } catch (const std::exception&) {
        log::step_failed("Build: the room shell");
        diag.fail("the room shell", util::error_text(std::current_exception()));
    }

    if (!type) {
        report.skipped.emplace_back(type_item, "unknown project type");
        return;
    }
    CabinetSpec s = settings.dialog;
    s.name = std::string(code_words::word(*type));
    Vec3 o, x, y;
    try {
        batch_read::picked_frame(in, o, x, y);
    } catch (const std::exception&) {
        log::step_failed("Build: sketch plane");
        diag.fail(s.name, util::error_text(std::current_exception()));
        return;
    }
    Ptr<fusion::Component> comp;
    try {
        comp = placed_component(design, s.name, o, x, y);
    } catch (const std::exception&) {
        log::step_failed("Build: cabinet component");
        diag.fail(s.name, util::error_text(std::current_exception()));
        return;
    }
    const auto unit = units::Unit::Cm;
    auto plane = [&] { return comp->xYConstructionPlane(); };
    if (type == ProjectType::Cabinet) {
        build_one(b, ui, design, choices, comp, s, {}, settings, report, diag);
    } else if (type == ProjectType::Corner) {
        // An item the drop-down does not offer builds the mirror of the left corner.
        const auto corner = code_words::of_item<code_words::CornerType>(
                                choice_of(in, "cornerType", std::string(code_words::word(code_words::CornerType::Left))))
                                .value_or(code_words::CornerType::Right);
        build_with(s.name, report, diag, [&](Bodies& bodies) {
            const auto st = corner == code_words::CornerType::LShape
                ? b._build_L_corner_cabinet(ui, design, choices, comp, plane(), s.width, s.width, s.depth, s.depth,
                                            s.height, s.thickness, s.back, count_of(in, "cornerShelfCount", 3),
                                            bodies)
                : b._build_corner_cabinet(ui, design, choices, comp, plane(), corner, s.width, s.height, s.depth,
                                          s.thickness, value_of(in, "sholder_width", 65.0), s.back,
                                          s.depth - s.back, bodies);
            return Outcome{st.built, st.error};
        });
    } else if (type == ProjectType::OvenTower) {
        build_with(s.name, report, diag, [&](Bodies& bodies) {
            const auto st = b._build_appliance_tower(ui, design, choices, comp, plane(), s.width, s.height, s.depth,
                                                     s.thickness, s.back, s.depth - s.back, unit, bodies);
            return Outcome{st.built, st.error};
        });
    } else if (type == ProjectType::Fridge) {
        build_with(s.name, report, diag, [&](Bodies& bodies) {
            const auto st = b._build_fridge_cabinet(ui, design, choices, comp, plane(), s.width, s.height, s.depth,
                                                    s.thickness, choices.fridge_top_box_height,
                                                    choices.door_thickness, unit, bodies, s.back);
            return Outcome{st.built, st.error};
        });
    } else {  // Toekick
        build_with(s.name, report, diag, [&](Bodies& bodies) {
            b._build_single_toekick(comp, plane(), value_of(in, "toekickWidth", 60.0),
                                    value_of(in, "toekickDepth", 35.0), value_of(in, "toekickHeight", 10.0),
                                    value_of(in, "toekickThickness", 1.9), bodies);
            if (bodies.empty()) return Outcome{false, "no toekick part was made"};
            return Outcome{};
        });
    }
}

}  // namespace morvel::batch_build
