/*
 * Plans the room around the batch's cabinets. It first marks cabinets that are really the room's
 * profile as planned away, then reduces the placed ones to heights, outlines and back edges for
 * the room planner. The outcome's log and warnings join the batch's, and the outcome itself is
 * kept in the plan, where the door-swing stage reads its walls.
 */
#include "morvel/planning/plans/room_stage.h"

#include <utility>
#include <vector>

#include "morvel/planning/plans/build_notes.h"

namespace morvel::batch_plan {

using util::add;
using util::scaled;

namespace {

// The batch's cabinets as the room planner reads them.
RoomCabinets room_cabinets(const Planning& p) {
    RoomCabinets out;
    const double counter = p.settings.countertop ? p.settings.counter_t : 0.0;
    for (const auto& c : p.out.cabinets) {
        // Cabinets without a rectangle are left out, so positions in these lists don't match
        // cabinet indices.
        if (!c.rect) continue;
        const Frame& r = *c.rect;
        const double z0 = bottom_z(c), z1 = z0 + c.spec.height;
        out.records.push_back({z0, z1});
        const Vec3 depth = scaled(r.ddir, r.depth), width = scaled(r.wdir, r.width);
        if (c.spec.upper) {
            std::vector<room::Point> corners;
            const Vec3 far = add(add(r.origin, width), depth);
            for (const Vec3& q : {r.origin, add(r.origin, width), far, add(r.origin, depth)})
                corners.push_back({q[0], q[1], q[2]});
            out.uppers.push_back({corners, z0});
        } else if ((!c.kind || c.kind == sketch_codes::CabinetKind::Dishwasher) && c.spec.height < room::HANG_Z) {  // counter height
            // The back edge, left to right, at the top of the counter: foot 0, height 72 and a 4
            // cm counter give 76.
            const Vec3 a = add(r.origin, depth), e = add(a, width);
            out.base_backs.push_back({{a[0], a[1], a[2]}, {e[0], e[1], e[2]}, z1 + counter});
        }
    }
    return out;
}

}  // namespace

void plan_room(Planning& p) {
    // A profile picked as the room and as a cabinet is the room.
    for (std::size_t i = 0; i < p.out.cabinets.size(); ++i) {
        CabinetPlan& c = p.out.cabinets[i];
        // Items and cabinets run in parallel, sharing one index.
        if (p.items[i]->room_profile && !c.planned_away) {
            c.planned_away = true;
            p.out.skipped.emplace_back(c.name, "it is the room's profile");
        }
    }
    auto outcome = plan_room_drawing(*p.room, room_cabinets(p), p.settings);
    p.out.log.insert(p.out.log.end(), outcome.log.begin(), outcome.log.end());
    p.out.warnings.insert(p.out.warnings.end(), outcome.warnings.begin(), outcome.warnings.end());
    // Window lines need a finished plan; the open-back lines below read the drawn walls and run
    // without one.
    if (outcome.plan)
        for (const auto& line : build_notes::window_lines(p.out.cabinets, *outcome.plan)) p.warn(line);
    // Told of the cabinets that are built.
    for (auto& [at, line] : build_notes::open_back_lines(p.out.cabinets, p.room->walls))
        p.out.cabinets[at].built_lines.push_back(std::move(line));
    // Moved last, since the steps above still read the outcome.
    p.out.room = std::move(outcome);
}
}  // namespace morvel::batch_plan
