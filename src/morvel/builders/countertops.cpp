/*
 * Turns countertop slab records into solid bodies and merges the ones that touch. The driver sorts
 * the records by kind and builds straight runs, the wedges between run ends, L slabs and islands
 * in that order. Each slab is drawn flat in its own frame, extruded by the counter thickness, cut
 * where its kind calls for it, brought to its place and finished. The built pieces then go to the
 * join, which copies them into one component in world position, deletes the sources and combines
 * each touching group. Material and appearance must be set before the join, because the copies
 * take them from their sources.
 */
#include "morvel/builders/countertops.h"

#include <exception>
#include <string>
#include <vector>

#include "host/core/application.h"
#include "host/core/geometry.h"
#include "host/core/user_interface.h"
#include "host/fusion/fusion.h"
#include "morvel/builders/cabinet.h"
#include "morvel/finishes/material_lookup.h"
#include "morvel/pure/construction/countertop.h"
#include "morvel/core/log.h"
#include "util/error_trail.h"
#include "util/format.h"
#include "util/pyvalue.h"
#include "util/text.h"
#include "util/world_box.h"

namespace morvel::builders {

namespace {

using detail::P;

namespace plan = morvel::countertop_plan;
using host::core::Matrix3D;
using host::core::ObjectCollection;
using host::core::Point3D;
using host::core::ValueInput;
using host::fusion::ExtrudeFeatures;
using host::fusion::FeatureOperations;
using host::fusion::Occurrence;
using host::fusion::Sketches;
using Line = std::function<void(const std::string&)>;


// A best-effort host step: a failure is written to the log as a warning with
// its trail, and the build goes on.
template <class F>
void best_effort(const char* what, F&& fn) {
    // Only exceptions derived from std::exception are held back here; anything else still reaches
    // the caller.
    try {
        fn();
    } catch (const std::exception&) {
        log::get_logger().warning(log::exc_info, std::string("countertops: ") + what + " failed");
    }
}

// The slab frame: columns wd, dd, wd × dd; translation (origin x, origin y, top_z).
Ptr<Matrix3D> slab_frame(const plan::Vec3& wd, const plan::Vec3& dd, const plan::Vec3& origin, double top_z) {
    auto tf = Matrix3D::create();
    // The third column completes a right-handed frame: width (0,1,0) and depth (-1,0,0) give up
    // (0,0,1). Slabs are extruded along this axis, which is why the driver first drops records
    // whose frame is not upright.
    const plan::Vec3 ud = plan::cross(wd, dd);
    for (int r = 0; r < 3; ++r) {
        tf->setCell(r, 0, wd[r]);
        tf->setCell(r, 1, dd[r]);
        tf->setCell(r, 2, ud[r]);
    }
    tf->setCell(0, 3, origin[0]);
    tf->setCell(1, 3, origin[1]);
    // The height comes from top_z alone and origin[2] is not used. Local z = 0 is therefore the
    // slab's underside, and the stone rises from there.
    tf->setCell(2, 3, top_z);
    return tf;
}

// Where one slab is built: its own component under the root, placed by the
// slab frame, or (when that cannot be made) the root component itself, in
// which case the finished body is moved by the frame.
struct SlabPlace {
    // Null exactly when the slab is built in the root component; bring_to_place and the join both
    // decide by it.
    Ptr<Occurrence> occ;
    Ptr<Component> comp;
    // Kept in both cases, since the root fallback needs it to move the finished body.
    Ptr<Matrix3D> tf;
};

SlabPlace place_slab(const Ptr<Design>& design, const Ptr<Matrix3D>& tf, int n_ct) {
    SlabPlace p{nullptr, nullptr, tf};
    try {
        // The new component carries the frame itself, so everything drawn in it can use local
        // coordinates.
        p.occ = design->rootComponent()->occurrences()->addNewComponent(tf);
        p.comp = p.occ->component();
    } catch (const std::exception&) {
        log::get_logger().warning(log::exc_info, util::format("countertops: component Countertop_%d could not be made; "
                                                              "the slab is built in the root component", n_ct));
        // The occurrence may already exist when reading its component fails, so it is cleared to
        // make sure the slab counts as built in the root.
        p.occ = nullptr;
        p.comp = design->rootComponent();
        return p;
    }
    // The slab can do without its name, so a refused name does not send it to the root component.
    best_effort("naming the slab's component", [&] { p.comp->name("Countertop_" + std::to_string(n_ct)); });
    return p;
}

// A slab built in the root component stands at the world origin: move it to
// its place (one move feature).
void bring_to_place(const SlabPlace& p, const Ptr<BRepBody>& body) {
    // A slab in its own component already stands where the occurrence puts it; moving it too would
    // apply the frame twice.
    if (p.occ) return;
    auto coll = ObjectCollection::create();
    coll->add(body);
    auto moves = p.comp->features()->moveFeatures();
    moves->add(moves->createInput(coll, p.tf));
}

// Extrudes one profile, or a collection of them, into a new body. Returns the feature's first
// body, or null when it made none, which each caller tests before going on.
Ptr<BRepBody> extrude_new(const Ptr<Component>& comp, const Ptr<Base>& profiles, double ct_t) {
    auto extrudes = comp->features()->extrudeFeatures();
    auto in = extrudes->createInput(profiles, FeatureOperations::NewBodyFeatureOperation);
    // False means the distance is not split to both sides of the sketch: the stone grows only
    // along the frame's up axis.
    in->setDistanceExtent(false, ValueInput::createByReal(ct_t));
    auto f = extrudes->add(in);
    auto bodies = f->bodies();
    if (bodies->count() == 0) return nullptr;
    return bodies->item(0);
}

// Cuts one rectangle, given as x0, y0, x1, y1 in the slab's frame, through the full thickness. It
// must run before bring_to_place: in the root fallback the body is still at the world origin,
// where this sketch is drawn.
void cut_rect(const Ptr<Component>& comp, const std::string& sketch_name, const plan::Box& r, double ct_t,
              const Ptr<BRepBody>& body) {
    auto sk = comp->sketches()->add(comp->xYConstructionPlane());
    sk->name(sketch_name);
    sk->sketchCurves()->sketchLines()->addTwoPointRectangle(P(r[0], r[1]), P(r[2], r[3]));
    auto extrudes = comp->features()->extrudeFeatures();
    auto in = extrudes->createInput(sk->profiles()->item(0), FeatureOperations::CutFeatureOperation);
    in->setDistanceExtent(false, ValueInput::createByReal(ct_t));
    // Limits the cut to this slab. Without it the cut could also take material from other bodies
    // it passes through, above all in the root component.
    in->participantBodies({body});
    extrudes->add(in);
}

// Cuts the slab clear of every cabinet that stands through the stone where
// its outline runs in: one sketch and cut per cabinet, each told.
void cut_clear_of_standing(const Ptr<Component>& comp, const Ptr<BRepBody>& body, const plan::Vec3& wd,
                           const plan::Vec3& dd, const plan::Vec3& origin, double top_z, double ct_t,
                           const std::vector<plan::Box>& outline, const std::vector<plan::Standing>& standing,
                           double door_t, const Line& log_line) {
    // The planner works out the rings in the slab's own frame, from the frame, the height and the
    // outline. Here they are only drawn and cut.
    for (const auto& cut : plan::standing_cuts(wd, dd, origin, top_z, ct_t, outline, standing, door_t)) {
        // Logged once per cabinet, however many rings it gives.
        log_line(plan::standing_line(cut.name));
        for (const auto& ring : cut.rings) {
            auto sk = comp->sketches()->add(comp->xYConstructionPlane());
            sk->name("Countertop_Clear_Profile");
            auto lines = sk->sketchCurves()->sketchLines();
            for (std::size_t k = 0; k < ring.size(); ++k) {
                const auto& a = ring[k];
                // The modulo ties the last corner back to the first, so n corners give n lines and
                // a closed profile.
                const auto& b = ring[(k + 1) % ring.size()];
                lines->addByTwoPoints(P(a[0], a[1]), P(b[0], b[1]));
            }
            // A ring that closes no area is skipped, and the remaining rings are still cut.
            if (sk->profiles()->count() == 0) continue;
            auto extrudes = comp->features()->extrudeFeatures();
            auto in = extrudes->createInput(sk->profiles()->item(0), FeatureOperations::CutFeatureOperation);
            in->setDistanceExtent(false, ValueInput::createByReal(ct_t));
            in->participantBodies({body});
            extrudes->add(in);
        }
    }
}

}  // namespace

// ---------------------------------------------------------------- the finish

std::function<void(const Ptr<BRepBody>&)> countertop_finisher(const BuildChoices& choices,
                                                              const Ptr<Design>& design) {
    // No dialog: every drop-down at its fallback.
    const auto finishes = choices.finishes.value_or(build_choices::FinishChoices{});
    std::string mat_name = finishes.counter_material.value_or("Granite");
    // Resolved before the lookup, so that "Same as Cabinet" is not searched for as a material
    // name. With no cabinet material chosen it ends at Pine.
    if (mat_name == "Same as Cabinet") mat_name = finishes.cab_body_material.value_or("Pine");
    const std::string col_name = finishes.counter_finish_color.value_or("Material Default");
    auto app = host::core::Application::get();
    auto mat = materials::_find_material(app, mat_name);
    // "Material Default" means that no appearance is laid over the material, so nothing is looked
    // up.
    auto appr = col_name != "Material Default" ? materials::_find_appearance(app, design, col_name) : nullptr;
    // With neither material nor appearance found the returned function is empty, and callers must
    // test it before calling.
    if (!mat && !appr) return {};
    // Captured by value, because the function is used after this one has returned.
    return [mat, appr](const Ptr<BRepBody>& body) {
        if (!body) return;
        if (mat) best_effort("setting the countertop material", [&] { body->material(mat); });
        if (appr) best_effort("setting the countertop appearance", [&] { body->appearance(appr); });
    };
}

// ---------------------------------------------------------------- the driver

int CabinetBuilderMixin::_build_countertops(const Ptr<Design>& design, const BuildChoices& choices,
                                            const Ptr<host::core::UserInterface>& ui,
                                            std::vector<CountertopSlabRecord>& slabs, std::vector<std::string>* diag,
                                            const std::vector<CountertopPiece>* extra_pieces,
                                            const std::vector<util::Vec2>& room,
                                            const std::vector<countertop_plan::Standing>& standing) {
    try {
        const double bridge_gap = standard().joinery.bridge_gap;
        const double ct_t = choices.counter_thickness;
        const auto finisher = countertop_finisher(choices, design);
        // The finisher may be empty, and calling an empty std::function throws, hence the test.
        auto finish = [&](const Ptr<BRepBody>& body) {
            if (finisher) finisher(body);
        };
        // Without a diagnostic list the lines are simply dropped, so the building code can log
        // without checking.
        Line log_line = [diag](const std::string& m) {
            if (diag) diag->push_back(m);
        };

        // Sort the records; a record whose frame would give a slab that is
        // not upright (growing down into the cabinets, or sheared) is left out.
        std::vector<CountertopSlabRecord*> l_slabs, isl_slabs, straight;
        std::vector<std::string> frame_lines;
        for (std::size_t i = 0; i < slabs.size(); ++i) {
            auto& r = slabs[i];
            // An L record counts as an L even when it is marked as an island too; the sorting
            // below uses the same order.
            const char* kind = r.l ? "L" : r.island ? "island" : "straight";
            const auto& wd = plan::need(r.wd, "wd");
            const auto& dd = plan::need(r.dd, "dd");
            if (!plan::frame_is_upright(wd, dd)) {
                // Held back until the summary has been logged, so that the summary heads the
                // diagnostic.
                frame_lines.push_back(plan::bad_frame_line(kind, i, wd, dd));
                log::get_logger().warning("Countertop record %d skipped: its frame is not upright (wd=%s, dd=%s)", i,
                                          util::PyValue(std::vector<double>(wd.begin(), wd.end())),
                                          util::PyValue(std::vector<double>(dd.begin(), dd.end())));
                continue;
            }
            (r.l ? l_slabs : r.island ? isl_slabs : straight).push_back(&r);
        }
        std::vector<CountertopPiece> pieces;
        auto groups = plan::group_straight(straight);

        log_line("");
        log_line(plan::summary_line(straight.size(), l_slabs.size(), isl_slabs.size(), groups.size(), ct_t));
        for (const auto& l : frame_lines) log_line(l);

        // Counts the slabs started and numbers their components. A slab that ends without a body
        // keeps its number, so the Countertop_N names can have gaps.
        int n_ct = 0;
        // The first value tells which run an end belongs to, so that the two ends of one run are
        // not paired with each other.
        std::vector<std::pair<std::size_t, plan::RunEnd>> ends;  // the built runs' ends, by run
        std::size_t n_runs = 0;
        // Straight runs, group by group.
        for (std::size_t gi = 0; gi < groups.size(); ++gi) {
            auto& g = groups[gi];
            // The planner also gets the other groups, the room and the standing cabinets, not only
            // this group and the gap to bridge.
            auto runs = plan::bridge_runs_clear(g, groups, bridge_gap, room, standing);
            log_line(plan::group_line(gi, g));
            log_line(plan::runs_line(runs.size(), bridge_gap));
            for (const auto& run : runs) {
                const auto slab = plan::run_slab(run);
                // A run that is too small is logged but takes no number and gets no component.
                if (plan::too_small(slab)) {
                    log_line(plan::run_line(slab, false));
                    continue;
                }
                ++n_ct;
                log_line(plan::run_line(slab, true));
                if (const auto top = plan::run_top_line(slab); !top.empty()) log_line(top);
                // The run's first record gives the frame for the whole run; cutouts, standing
                // cabinets and run ends are all worked out against it.
                const auto* base = run.front();
                auto place = place_slab(design, slab_frame(*base->wd, *base->dd, *base->origin, slab.top_z), n_ct);
                auto sk = place.comp->sketches()->add(place.comp->xYConstructionPlane());
                sk->name("Countertop_Profile");
                auto lines = sk->sketchCurves()->sketchLines();
                for (const auto& r : slab.outline) lines->addTwoPointRectangle(P(r[0], r[1]), P(r[2], r[3]));
                auto profiles = sk->profiles();
                if (profiles->count() == 0) continue;
                auto coll = ObjectCollection::create();
                // Overlapping or adjoining rectangles split the sketch into several profiles; two
                // that partly overlap give three. All of them are extruded together, since one
                // alone would be just a part of the outline.
                for (std::size_t i = 0; i < profiles->count(); ++i) coll->add(profiles->item(i));
                auto body = extrude_new(place.comp, coll, ct_t);
                if (!body) continue;
                body->name("Countertop");
                // Each member's cutout is shifted from its own position to the run's frame through
                // the first record's s0. A member without a cutout adds nothing.
                for (const auto* m : run)
                    if (auto cut = plan::run_cutout(*m, *base->s0))
                        cut_rect(place.comp, plan::run_cut_sketch_name(m->cut->kind), *cut, ct_t, body);
                // All cutting comes before bring_to_place, as the cut sketches use the slab's
                // local coordinates.
                cut_clear_of_standing(place.comp, body, *base->wd, *base->dd, *base->origin, slab.top_z, ct_t,
                                      slab.outline, standing, choices.door_thickness, log_line);
                bring_to_place(place, body);
                finish(body);
                // No keep flag here, so the join deletes the slab's whole occurrence once the body
                // has been copied.
                pieces.push_back({place.occ, body, std::nullopt});
                // Reached only when the body exists: the records of a run that was skipped or gave
                // no body keep the laid_z they came with.
                for (auto* m : run) m->laid_z = slab.top_z;
                // n_runs rises only after a run is built, so its ends share one index and no wedge
                // is tried against stone that is not there.
                for (const auto& e : plan::run_ends(*base, slab)) ends.emplace_back(n_runs, e);
                ++n_runs;
            }
        }

        // The wedge behind two runs' ends meeting front corner on front
        // corner, at an angle or square: its stone joins theirs.
        for (std::size_t i = 0; i < ends.size(); ++i)
            for (std::size_t j = i + 1; j < ends.size(); ++j) {
                if (ends[i].first == ends[j].first) continue;
                auto ring = plan::corner_wedge(ends[i].second, ends[j].second);
                // A chimney breast standing in the corner keeps the stone off it.
                if (ring) ring = plan::wedge_in_room(*ring, room);
                if (!ring) continue;
                ++n_ct;
                // The wedge's corners are world coordinates, so the frame has the world axes and a
                // zero origin and only lifts the sketch to the height of the first end's run.
                auto place = place_slab(design, slab_frame({1, 0, 0}, {0, 1, 0}, {0, 0, 0}, ends[i].second.top_z), n_ct);
                auto sk = place.comp->sketches()->add(place.comp->xYConstructionPlane());
                sk->name("Countertop_Wedge_Profile");
                auto lines = sk->sketchCurves()->sketchLines();
                for (std::size_t k = 0; k < ring->size(); ++k) {
                    const auto& a = (*ring)[k];
                    const auto& b = (*ring)[(k + 1) % ring->size()];
                    lines->addByTwoPoints(P(a[0], a[1]), P(b[0], b[1]));
                }
                if (sk->profiles()->count() == 0) continue;
                auto body = extrude_new(place.comp, sk->profiles()->item(0), ct_t);
                if (!body) continue;
                body->name("Countertop");
                log_line(util::format("    wedge between two runs' ends at (%.1f, %.1f) → built Countertop body",
                                      (*ring)[0][0], (*ring)[0][1]));
                // Needed for the wedge as well: when it is built in the root component it still
                // lies at z = 0.
                bring_to_place(place, body);
                finish(body);
                pieces.push_back({place.occ, body, std::nullopt});
            }

        // L slabs.
        for (auto* r : l_slabs) {
            ++n_ct;
            // Here the outline is one closed ring, so a single profile is enough, unlike the
            // rectangles of a straight run.
            const auto outline = plan::l_outline(*r);
            auto place = place_slab(
                design, slab_frame(*r->wd, *r->dd, plan::need(r->origin, "origin"), plan::need(r->top_z, "top_z")),
                n_ct);
            auto sk = place.comp->sketches()->add(place.comp->xYConstructionPlane());
            sk->name("Countertop_L_Profile");
            auto lines = sk->sketchCurves()->sketchLines();
            for (std::size_t k = 0; k < outline.size(); ++k) {
                const auto& a = outline[k];
                const auto& b = outline[(k + 1) % outline.size()];
                lines->addByTwoPoints(P(a[0], a[1]), P(b[0], b[1]));
            }
            if (sk->profiles()->count() == 0) continue;
            auto body = extrude_new(place.comp, sk->profiles()->item(0), ct_t);
            if (!body) continue;
            body->name("Countertop");
            {
                const double Lx = plan::need(r->Lx, "Lx"), Ly = plan::need(r->Ly, "Ly");
                const double Dx = plan::need(r->Dx, "Dx"), Dy = plan::need(r->Dy, "Dy");
                // Two overlapping boxes cover the L, each with the front overhang added to its
                // arm's depth. With Lx 100, Ly 120 and both depths 60 they measure 100 by 60 plus
                // the overhang, and 60 plus the overhang by 120.
                const std::vector<plan::Box> arms{{0.0, 0.0, Lx, Dx + plan::CT_FRONT_OV},
                                                   {0.0, 0.0, Dy + plan::CT_FRONT_OV, Ly}};
                cut_clear_of_standing(place.comp, body, *r->wd, *r->dd, *r->origin, *r->top_z, ct_t, arms, standing,
                                      choices.door_thickness, log_line);
            }
            bring_to_place(place, body);
            finish(body);
            pieces.push_back({place.occ, body, std::nullopt});
        }

        // Island slabs.
        for (auto* r : isl_slabs) {
            ++n_ct;
            const double W = plan::need(r->W, "W"), D = plan::need(r->D, "D");
            auto place = place_slab(
                design, slab_frame(*r->wd, *r->dd, plan::need(r->origin, "origin"), plan::need(r->top_z, "top_z")),
                n_ct);
            auto sk = place.comp->sketches()->add(place.comp->xYConstructionPlane());
            sk->name("Countertop_Island_Profile");
            // The island's frame has its origin at a corner of the slab, so the rectangle runs
            // from (0, 0) to (W, D).
            sk->sketchCurves()->sketchLines()->addTwoPointRectangle(P(0, 0), P(W, D));
            if (sk->profiles()->count() == 0) continue;
            auto body = extrude_new(place.comp, sk->profiles()->item(0), ct_t);
            if (!body) continue;
            body->name("Countertop");
            finish(body);
            // Added before the cutouts are tried, so an island whose cutout fails still takes part
            // in the join.
            pieces.push_back({place.occ, body, std::nullopt});
            log_line(plan::island_line(*r));
            // The cutouts have their own handler: a failure is logged, the slab keeps what was cut
            // so far, and the build goes on.
            try {
                for (const auto& [kind, cut] : plan::island_cutouts(*r))
                    cut_rect(place.comp, plan::island_cut_sketch_name(kind), cut, ct_t, body);
            } catch (const std::exception&) {
                log::get_logger().exception("island countertop cutout failed");
            }
            // Stands after the handler so that the slab reaches its place even when a cutout
            // failed, and after the cuts because they use local coordinates.
            bring_to_place(place, body);
        }

        // Pieces built outside (an island's waterfall ends): their occurrence stays.
        if (extra_pieces)
            for (const auto& p : *extra_pieces) {
                if (!p.body) continue;
                // The true flag tells the join to delete only the body and to leave its occurrence
                // in the design.
                pieces.push_back({p.occ, p.body, true});
            }

        // The number of countertop bodies left after the join, which is also what the driver
        // returns; it can be well below the number of slabs started.
        const int joined = _join_countertops(design, pieces, log_line);
        log_line(plan::result_line(pieces.size(), joined));
        // Slabs were started but none survived, so this goes to the log as well as to the
        // diagnostic lines.
        if (joined == 0 && n_ct > 0) {
            const std::string w = util::format("  WARNING: %d slab(s) started, but no countertop body came out of "
                                               "the join",
                                               n_ct);
            log_line(w);
            log::get_logger().warning("%s", util::strip(w));
        }
        if (diag) {
            try {
                log::get_logger().info("Countertop diagnostic:\n%s", util::join(*diag, "\n"));
            } catch (const std::exception&) {
                log::get_logger().warning(log::exc_info, "countertops: the diagnostic entry could not be written");
            }
        }
        return joined;
    } catch (const std::exception& e) {
        // Showing the message can fail too; its own handler keeps that from leaving the function,
        // which still returns 0.
        try {
            const std::string text = "Countertop creation failed: " + std::string(e.what()) + "\n" + util::current_trace();
            // Without a user interface of its caller the failure is only logged.
            if (ui || collects_messages())
                message_box(ui, text);
            else
                log::get_logger().error("%s", text);
        } catch (const std::exception&) {
            log::get_logger().warning(log::exc_info, "countertops: the failure message could not be shown");
        }
        return 0;
    }
}

// ---------------------------------------------------------------- the join

int CabinetBuilderMixin::_join_countertops(const Ptr<Design>& design, const std::vector<CountertopPiece>& pieces,
                                           const CountertopLog& log_fn) {
    auto _log = [&](const std::string& m) {
        if (log_fn) log_fn(m);
    };
    // What stays when the join cannot be made: the slabs that exist, each
    // a body of its own (a piece whose body is gone is no countertop).
    auto existing = [&] {
        int n = 0;
        // Validity is asked at the time of the call, so bodies deleted by then are not counted.
        for (const auto& p : pieces)
            if (p.body && p.body->isValid()) ++n;
        return n;
    };
    try {
        auto root = design->rootComponent();
        auto tbm = host::fusion::TemporaryBRepManager::get();
        // Placed with the identity matrix, so this component's coordinates are world coordinates
        // and the copies need no further move.
        auto ct_occ = root->occurrences()->addNewComponent(Matrix3D::create());
        auto ct_comp = ct_occ->component();
        best_effort("naming the Countertops component", [&] { ct_comp->name("Countertops"); });
        // In a parametric design loose solid bodies can only be added inside a base feature that
        // is open for editing, hence startEdit before the copying and finishEdit after it.
        auto base = ct_comp->features()->baseFeatures()->add();
        base->startEdit();

        struct Added {
            Ptr<BRepBody> body;
            Ptr<Occurrence> occ;
            bool keep_occ;
        };
        // Holds just the pieces that were copied, in copying order. Entry i here belongs to body i
        // of the new component, and the loop that copies names and materials relies on that.
        std::vector<Added> added;
        for (const auto& p : pieces) {
            try {
                if (!p.body || !p.body->isValid()) continue;
                // Gives the body as seen through its occurrence, in world position. Copying the
                // plain body would keep its local coordinates, and the slabs would pile up at the
                // origin.
                auto proxy = p.occ ? p.body->createForAssemblyContext(p.occ) : p.body;
                auto tmp = tbm->copy(proxy);
                if (!tmp) continue;
                ct_comp->bRepBodies()->add(tmp, base);
                // Recorded only after the copy is in the component, so a piece that throws earlier
                // leaves the two lists in step.
                added.push_back({p.body, p.occ, p.keep_occ.value_or(false)});
            } catch (const std::exception&) {
                log::get_logger().warning(log::exc_info, "countertops: a slab could not be copied for the join; "
                                                         "it stays where it is");
            }
        }
        base->finishEdit();

        // Nothing was copied, so the new component is removed. The sources have not been touched
        // yet and remain as the result.
        if (added.empty() || ct_comp->bRepBodies()->count() == 0) {
            best_effort("removing the empty Countertops component", [&] { ct_occ->deleteMe(); });
            _log("  JOIN: body copy unavailable — kept separate slabs");
            return existing();
        }

        struct Item {
            Ptr<BRepBody> body;
            util::WorldBox box;
        };
        std::vector<Item> items;
        // Has to run before the sources are deleted, because material, appearance and attributes
        // are read from them.
        for (std::size_t i = 0; i < added.size(); ++i) {
            try {
                auto nb = ct_comp->bRepBodies()->item(i);
                const auto& src = added[i].body;
                nb->name("Countertop");
                best_effort("giving a copy its source's material", [&] {
                    if (auto m = src->material()) nb->material(m);
                });
                best_effort("giving a copy its source's appearance", [&] {
                    if (auto a = src->appearance()) nb->appearance(a);
                });
                // Feature and band-rule records travel with the slab.
                best_effort("copying a slab's attributes", [&] {
                    auto from = src->attributes();
                    auto to = nb->attributes();
                    for (std::size_t k = 0; k < from->count(); ++k) {
                        auto a = from->item(k);
                        to->add(a->groupName(), a->name(), a->value());
                    }
                });
                auto bb = nb->boundingBox();
                auto lo = bb->minPoint(), hi = bb->maxPoint();
                // The box holds the lowest x, y, z first and then the highest, the order in which
                // the log lines and the grouping read it.
                items.push_back({nb, {lo->x(), lo->y(), lo->z(), hi->x(), hi->y(), hi->z()}});
            } catch (const std::exception&) {
                log::get_logger().warning(log::exc_info, "countertops: a joined slab could not be named or measured");
            }
        }

        // Remove the sources: the slab's occurrence, or only its body where
        // the occurrence must stay or there is none.
        for (const auto& a : added) {
            best_effort("removing a copied slab's source", [&] {
                // Deleting the occurrence takes the body with it. Where the occurrence stays, or
                // the slab was built in the root, the body is deleted alone.
                if (a.keep_occ || !a.occ) {
                    if (a.body && a.body->isValid()) a.body->deleteMe();
                } else if (a.occ->isValid()) {
                    a.occ->deleteMe();
                }
            });
        }

        _log(util::format("--- JOIN: %d slab body(ies) in one component ---", items.size()));
        for (std::size_t i = 0; i < items.size(); ++i) {
            const auto& b = items[i].box;
            auto f0 = [](double v) { return util::fixed(v, 0); };
            _log("  body " + std::to_string(i) + ": bbox x[" + f0(b[0]) + "," + f0(b[3]) + "] y[" + f0(b[1]) + "," +
                 f0(b[4]) + "] z[" + f0(b[2]) + "," + f0(b[5]) + "]");
        }
        // One body or none needs no combine, and the count is returned as it is.
        if (items.size() < 2) {
            _log("  (fewer than 2 bodies — nothing to join)");
            return static_cast<int>(items.size());
        }

        std::vector<util::WorldBox> boxes;
        for (const auto& it : items) boxes.push_back(it.box);
        // Grouping works on the bounding boxes within a tolerance. Boxes can touch where the
        // solids do not, so a combine may still fail for a group found here.
        const auto groups = countertop::group_touching(boxes, countertop::DEFAULT_TOUCH_TOL);
        _log("  touch-groups: " + util::repr(util::PyValue(groups)));

        auto combines = ct_comp->features()->combineFeatures();
        int final_count = 0;
        // Each group is a list of indices into `items`, not a component.
        for (const auto& comp : groups) {
            const std::string tag = "  group " + util::repr(util::PyValue(comp)) + ": ";
            if (comp.size() < 2) {
                ++final_count;
                _log(tag + "single body, no join");
                continue;
            }
            try {
                // The first body of the group survives and takes in the others. Group [0, 2, 3]
                // keeps body 0 and uses 2 and 3 as tools.
                auto target = items[comp[0]].body;
                auto tools = ObjectCollection::create();
                for (std::size_t k = 1; k < comp.size(); ++k) tools->add(items[comp[k]].body);
                auto ci = combines->createInput(target, tools);
                ci->operation(FeatureOperations::JoinFeatureOperation);
                // The tool bodies are used up by the join; kept, they would lie inside the joined
                // slab as duplicates.
                ci->isKeepToolBodies(false);
                combines->add(ci);
                best_effort("renaming a joined countertop", [&] { target->name("Countertop"); });
                ++final_count;
                _log(tag + util::format("JOINED %d bodies → 1", comp.size()));
            } catch (const std::exception& e) {
                // The group's bodies stay separate, and each one counts.
                final_count += static_cast<int>(comp.size());
                _log(tag + "JOIN FAILED (" + e.what() + ") — left separate");
            }
        }
        return final_count != 0 ? final_count : static_cast<int>(items.size());
    } catch (const std::exception& e) {
        _log(std::string("  JOIN error: ") + e.what());
        // Counts the source pieces that are still valid, which depends on how far the join got
        // before the error.
        return existing();
    }
}

}  // namespace morvel::builders
