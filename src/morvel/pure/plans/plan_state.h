// The plan under way, as the planning stages of `plan_batch` share it: the
// batch's plan being written, the settings, the drawn item of each cabinet
// and the room drawing; and the wrapper that runs one stage, logging an
// error that reaches it and naming it among the failures.
//
// Pure: plain records; no host.
#pragma once

#include <exception>
#include <string>
#include <vector>

#include "morvel/pure/plans/appliances.h"
#include "morvel/pure/plans/batch_plan.h"
#include "util/error_trail.h"

namespace morvel::batch_plan {

// The plan under way: its record, what the stages read, and the items each
// cabinet came from.
struct Planning {
    BatchPlan& out;
    const PlanSettings& settings;
    std::vector<const DrawnItem*> items;  // parallel to out.cabinets
    const RoomDrawing* room = nullptr;

    void warn(const std::string& text) {
        out.warnings.push_back(text);
        out.log.push_back({true, text});
    }
    void info(const std::string& text) { out.log.push_back({false, text}); }
    // A step that failed: its trail for the log (as the add-in's log writes
    // "STEP failed: TRAIL").
    void step_failed(const std::string& step) { out.log.push_back({true, step + " failed: " + util::current_trace()}); }
    void fail(const std::string& name, const std::string& reason) { out.failed.emplace_back(name, reason); }
};

// Runs one stage; an error reaching it is logged and named among the failures.
template <class F>
void stage(Planning& p, const std::string& what, F&& body) {
    try {
        body();
    } catch (const std::exception&) {
        p.step_failed("Build: " + what);
        p.fail(what, util::error_text(std::current_exception()));
    }
}

// The world height of a drawn cabinet's bottom: where its component stands.
inline double bottom_z(const CabinetPlan& c) { return c.rect->origin[2]; }

// Whether a cabinet is built with a face frame, its fronts standing the
// frame's thickness further out than a frameless cabinet's. A corner unit
// is built frameless.
inline bool framed(const CabinetPlan& c) {
    if (c.spec.construction != sketch_codes::Construction::FaceFrame || c.kind || c.corner) return false;
    const auto kind = c.spec.interior;
    return kind == sketch_codes::Interior::Shelf || kind == sketch_codes::Interior::StructureOnly ||
           kind == sketch_codes::Interior::Drawers;
}

// How far before its front line a plain cabinet's fronts stand: a door's
// thickness, and a face frame's under a framed cabinet's; a cooker
// housing's oven handle before that.
inline double front_band(const PlanSettings& s, const CabinetPlan& c) {
    const bool oven = c.spec.interior == sketch_codes::Interior::CookerPlan;
    return s.door_t + (framed(c) ? s.ff_t : 0.0) + (oven ? appliances::OVEN_HANDLE_PROUD : 0.0);
}

// The height of the ceiling's underside over the plan point (x, y): the
// planned room's, when the point lies inside it; none without a room.
inline std::optional<double> ceiling_over(const BatchPlan& plan, double x, double y) {
    if (!plan.room || !plan.room->plan || !plan.room->plan->ok) return std::nullopt;
    const room::RoomPlan& r = *plan.room->plan;
    if (!(r.H > 0.0) || !room::point_in_ring(x, y, r.ring)) return std::nullopt;
    return r.z_floor + r.H;
}

// The walls a cabinet's back or front may stand on: the room outline's
// pieces, and each of its sketch lines whole, since a window or door box
// drawn in a wall sets the outline's piece back behind the box while the
// wall runs on along its line.
inline std::vector<util::Segment> standing_walls(const RoomDrawing& room) {
    std::vector<util::Segment> walls = room.walls;
    for (const auto& e : room.edges)
        if (e.size() >= 5) walls.push_back({island::Vec2{e[0], e[1]}, island::Vec2{e[3], e[4]}});
    return walls;
}

}  // namespace morvel::batch_plan
