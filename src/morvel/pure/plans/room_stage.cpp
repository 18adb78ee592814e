#include "morvel/pure/plans/room_stage.h"

#include <algorithm>
#include <utility>
#include <vector>

#include "morvel/pure/plans/build_notes.h"
#include "util/format.h"

namespace morvel::batch_plan {

using util::add;
using util::scaled;

namespace {

// The batch's cabinets as the room planner reads them.
RoomCabinets room_cabinets(const Planning& p) {
    RoomCabinets out;
    const double counter = p.settings.countertop ? p.settings.counter_t : 0.0;
    for (const auto& c : p.out.cabinets) {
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
            const Vec3 a = add(r.origin, depth), e = add(a, width);
            out.base_backs.push_back({{a[0], a[1], a[2]}, {e[0], e[1], e[2]}, z1 + counter});
        }
    }
    return out;
}

// The least a cabinet is built high under the ceiling: the least carcass its
// builder makes (a wall unit left lower would fail there).
constexpr double MIN_UNDER_CEILING = MIN_CABINET_CM;

// Every cabinet under the room's ceiling. One whose top would stand through
// it (a wall unit hung high under a low ceiling, a tall unit taller than the
// room) keeps its bottom and is built up to the ceiling, told once built;
// one that would be left lower than a carcass can be is not built, with
// the mend. Its side covers and a drawn cover strip stop at the ceiling too.
void fit_under_ceiling(Planning& p, const room::RoomPlan& plan) {
    if (!plan.ok || !(plan.H > 0.0)) return;
    const double ceiling = plan.z_floor + plan.H;
    for (auto& c : p.out.cabinets) {
        if (!c.rect || c.planned_away || c.kind == sketch_codes::CabinetKind::Island) continue;
        const Frame& r = *c.rect;
        const Vec3 mid = add(add(r.origin, scaled(r.wdir, r.width / 2)), scaled(r.ddir, r.depth / 2));
        if (!room::point_in_ring(mid[0], mid[1], plan.ring)) continue;
        const double z0 = bottom_z(c), room_left = ceiling - z0;
        for (auto* span : {&c.cover_left, &c.cover_right})
            if (*span && (*span)->second > room_left) (*span)->second = std::max((*span)->first, room_left);
        if (c.strip_span && c.strip_span->second > ceiling + 1e-9) {
            if (ceiling - c.strip_span->first < covers::MIN_SPAN) {
                c.strip_refused = util::format("the cover strip starts at %.1f cm, too close under the ceiling at %.1f "
                                               "cm to be built; lower it",
                                               c.strip_span->first, ceiling);
                c.strip_span.reset();
            } else {
                c.strip_span->second = ceiling;
                c.built_lines.push_back(util::format("%s: the cover strip stops at the ceiling, %.1f cm",
                                                     sketch_codes::describe(c.where).c_str(), ceiling));
            }
            continue;
        }
        if (c.kind == sketch_codes::CabinetKind::Cover || z0 + c.spec.height <= ceiling + 1e-9) continue;
        const double drawn = c.spec.height;
        if (room_left < MIN_UNDER_CEILING) {
            c.planned_away = true;
            p.out.skipped.emplace_back(
                c.name, util::format("its bottom at %.1f cm leaves %.1f cm under the ceiling at %.1f cm; lower it "
                                     "(Z) or raise the ceiling (CEILING)",
                                     z0, std::max(0.0, room_left), ceiling));
            continue;
        }
        c.spec.height = room_left;
        c.built_lines.push_back(util::format(
            "%s is built %.1f cm high, up to the ceiling at %.1f cm: at its written %.1f cm it would stand %.1f cm "
            "through it",
            sketch_codes::describe(c.where).c_str(), room_left, ceiling, drawn, z0 + drawn - ceiling));
    }
}

// How far a footprint may reach past the outline: a back drawn on the
// wall's line, give or take the drawing.
constexpr double THROUGH_WALL_TOL = 0.5;

}  // namespace

void refuse_drawn_through_walls(Planning& p) {
    room::Ring ring;
    for (const auto& q : room::chain_ring(p.room->edges)) ring.push_back({q[0], q[1]});
    if (ring.size() < 3) return;
    for (auto& c : p.out.cabinets) {
        if (!c.rect || c.outline || c.planned_away) continue;
        const Frame& r = *c.rect;
        const double t = THROUGH_WALL_TOL;
        if (r.width <= 2 * t || r.depth <= 2 * t) continue;
        // The footprint drawn in by the tolerance: each corner in the room,
        // and no corner of the room inside it.
        auto at = [&](double u, double v) { return add(add(r.origin, scaled(r.wdir, u)), scaled(r.ddir, v)); };
        bool through = false;
        for (const auto& [u, v] : {std::pair{t, t}, {r.width - t, t}, {r.width - t, r.depth - t}, {t, r.depth - t}}) {
            const Vec3 q = at(u, v);
            if (!room::point_in_ring(q[0], q[1], ring)) through = true;
        }
        for (const auto& q : ring) {
            const double dx = q[0] - r.origin[0], dy = q[1] - r.origin[1];
            const double u = dx * r.wdir[0] + dy * r.wdir[1], v = dx * r.ddir[0] + dy * r.ddir[1];
            if (u > t && u < r.width - t && v > t && v < r.depth - t) through = true;
        }
        if (!through) continue;
        c.planned_away = true;
        p.out.skipped.emplace_back(c.name, "it is drawn through a wall of the room (the room's outline crosses its "
                                           "footprint); move it or shorten it to stand inside the room");
    }
}

void plan_room(Planning& p) {
    // A profile picked as the room and as a cabinet is the room.
    for (std::size_t i = 0; i < p.out.cabinets.size(); ++i) {
        CabinetPlan& c = p.out.cabinets[i];
        if (p.items[i]->room_profile && !c.planned_away) {
            c.planned_away = true;
            p.out.skipped.emplace_back(c.name, "it is the room's profile");
        }
    }
    auto outcome = plan_room_drawing(*p.room, room_cabinets(p), p.settings);
    p.out.log.insert(p.out.log.end(), outcome.log.begin(), outcome.log.end());
    p.out.warnings.insert(p.out.warnings.end(), outcome.warnings.begin(), outcome.warnings.end());
    if (outcome.plan) {
        fit_under_ceiling(p, *outcome.plan);
        for (const auto& line : build_notes::window_lines(p.out.cabinets, *outcome.plan)) p.warn(line);
    }
    // Told of the cabinets that are built.
    for (auto& [at, line] : build_notes::open_back_lines(p.out.cabinets, standing_walls(*p.room)))
        p.out.cabinets[at].built_lines.push_back(std::move(line));
    p.out.room = std::move(outcome);
}
}  // namespace morvel::batch_plan
