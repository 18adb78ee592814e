#include "morvel/pure/plans/space_stage.h"

#include <algorithm>
#include <array>
#include <cmath>

#include "morvel/pure/plans/orient.h"
#include "util/format.h"
#include "util/segment.h"
#include "util/vec.h"

namespace morvel::batch_plan {

namespace {

using util::add;
using util::scaled;

std::array<Vec3, 4> corners_of(const Frame& f) {
    return {f.origin, add(f.origin, scaled(f.wdir, f.width)),
            add(add(f.origin, scaled(f.wdir, f.width)), scaled(f.ddir, f.depth)), add(f.origin, scaled(f.ddir, f.depth))};
}

bool usable(const Planning& p, std::size_t i) {
    const CabinetPlan& c = p.out.cabinets[i];
    return c.rect && !c.planned_away && c.kind != sketch_codes::CabinetKind::Cover && !p.items[i]->room_profile &&
           c.rect->width > 0 && c.rect->depth > 0;
}

bool island(const CabinetPlan& c) { return c.kind == sketch_codes::CabinetKind::Island; }

bool tilted(const Frame& f) { return std::max(std::abs(f.wdir[0]), std::abs(f.wdir[1])) < 1.0 - 1e-9; }

// The heights two cabinets share, cm.
double shared_height(const CabinetPlan& a, const CabinetPlan& b) {
    const double a0 = a.rect->origin[2], b0 = b.rect->origin[2];
    return std::min(a0 + a.spec.height, b0 + b.spec.height) - std::max(a0, b0);
}

// The same four corners, as an outline drawn twice gives them.
bool same_outline(const Frame& a, const Frame& b) {
    const auto p = corners_of(a), q = corners_of(b);
    return std::all_of(p.begin(), p.end(), [&](const Vec3& x) {
        return std::any_of(q.begin(), q.end(),
                           [&](const Vec3& y) { return std::hypot(x[0] - y[0], x[1] - y[1]) < 1e-3; });
    });
}

// Whether `in` lies wholly inside `out` in plan.
bool lies_inside(const Frame& in, const Frame& out) {
    constexpr double ON = 1e-6;
    const auto corners = corners_of(in);
    return std::all_of(corners.begin(), corners.end(), [&](const Vec3& q) {
        const double x = q[0] - out.origin[0], y = q[1] - out.origin[1];
        const double u = x * out.wdir[0] + y * out.wdir[1], v = x * out.ddir[0] + y * out.ddir[1];
        return u > -ON && u < out.width + ON && v > -ON && v < out.depth + ON;
    });
}

// The outline's walls less the edges of the boxes drawn in them (a window's,
// a door's): the outline runs round such a box, but the wall's solid stands
// on along its line behind it.
std::vector<util::Segment> solid_walls(const RoomDrawing& room) {
    auto on_box = [&](const orient::Vec2& q) {
        for (const auto& r : room.rects)
            for (std::size_t k = 0; k < 4; ++k) {
                const Vec3 &a = r[k], &b = r[(k + 1) % 4];
                const double ex = b[0] - a[0], ey = b[1] - a[1], l2 = ex * ex + ey * ey;
                if (l2 < 1e-12) continue;
                const double u = std::clamp(((q[0] - a[0]) * ex + (q[1] - a[1]) * ey) / l2, 0.0, 1.0);
                if (std::hypot(a[0] + u * ex - q[0], a[1] + u * ey - q[1]) < 0.05) return true;
            }
        return false;
    };
    std::vector<util::Segment> out;
    for (const auto& w : room.walls)
        if (!(on_box(w[0]) && on_box(w[1]))) out.push_back(w);
    return out;
}

}  // namespace

double plan_overlap(const Frame& a, const Frame& b) {
    const auto pa = corners_of(a), pb = corners_of(b);
    double least = 1e300;
    for (const Vec3& axis : {a.wdir, a.ddir, b.wdir, b.ddir}) {
        const double n = std::hypot(axis[0], axis[1]);
        if (n < 1e-12) continue;
        double a0 = 1e300, a1 = -1e300, b0 = 1e300, b1 = -1e300;
        for (const auto& q : pa) {
            const double s = (q[0] * axis[0] + q[1] * axis[1]) / n;
            a0 = std::min(a0, s), a1 = std::max(a1, s);
        }
        for (const auto& q : pb) {
            const double s = (q[0] * axis[0] + q[1] * axis[1]) / n;
            b0 = std::min(b0, s), b1 = std::max(b1, s);
        }
        least = std::min(least, std::min(a1, b1) - std::max(a0, b0));
        if (least <= 0.0) return 0.0;
    }
    return least == 1e300 ? 0.0 : least;
}

void refuse_under_the_least(Planning& p) {
    for (std::size_t i = 0; i < p.out.cabinets.size(); ++i) {
        if (!usable(p, i) || p.out.cabinets[i].kind) continue;
        CabinetPlan& c = p.out.cabinets[i];
        const Frame& r = *c.rect;
        std::string why;
        if (r.width < MIN_CABINET_CM || r.depth < MIN_CABINET_CM) {
            const bool wide = r.width < MIN_CABINET_CM;
            why = util::format("it is drawn %.1f cm %s, under the %.1f cm a carcass needs: draw it %.1f cm %s or more",
                               wide ? r.width : r.depth, wide ? "wide" : "deep", MIN_CABINET_CM, MIN_CABINET_CM,
                               wide ? "wide" : "deep");
        } else if (c.spec.height < MIN_CABINET_CM) {
            why = util::format("it is %.1f cm high, under the %.1f cm a carcass needs: write its height as %.0fmm or more",
                               c.spec.height, MIN_CABINET_CM, MIN_CABINET_CM * 10.0);
        }
        if (why.empty()) continue;
        c.planned_away = true;
        p.out.skipped.emplace_back(c.name, why);
    }
}

void refuse_drawn_into_others(Planning& p) {
    auto& cabs = p.out.cabinets;
    // Which of two is not built: an island first, then one drawn at an
    // angle, else the later one.
    auto rank = [](const CabinetPlan& c) { return island(c) ? 2 : tilted(*c.rect) ? 1 : 0; };
    for (std::size_t j = 0; j < cabs.size(); ++j) {
        for (std::size_t i = 0; i < cabs.size() && usable(p, j); ++i) {
            if (i == j || !usable(p, i)) continue;
            CabinetPlan &a = cabs[i], &b = cabs[j];
            // Each pair once, the refused one decided by rank, then order.
            if (rank(a) > rank(b) || (rank(a) == rank(b) && i > j)) continue;
            if (shared_height(a, b) <= 1.0 || same_outline(*a.rect, *b.rect)) continue;
            const double into = plan_overlap(*a.rect, *b.rect);
            if (into <= INTO_TOL_CM) continue;
            b.planned_away = true;
            // One drawn wholly inside the other (a drawing of a box in a
            // box) stands clear only beside it.
            const char* nested = lies_inside(*b.rect, *a.rect) ? "inside" : lies_inside(*a.rect, *b.rect) ? "round" : nullptr;
            p.out.skipped.emplace_back(
                b.name, nested ? util::format("it is drawn %s %s, and the two would share that space: draw it beside "
                                              "that cabinet, clear of it",
                                              nested, sketch_codes::describe(a.where).c_str())
                               : util::format("it is drawn %.1f cm into %s, and the two would share that space: move "
                                              "it or shorten it to stand clear",
                                              into, sketch_codes::describe(a.where).c_str()));
        }
    }
}

void refuse_islands_before_fronts(Planning& p) {
    auto& cabs = p.out.cabinets;
    for (std::size_t i = 0; i < cabs.size(); ++i) {
        if (!usable(p, i) || !island(cabs[i])) continue;
        CabinetPlan& isl = cabs[i];
        for (std::size_t j = 0; j < cabs.size(); ++j) {
            if (j == i || !usable(p, j)) continue;
            const CabinetPlan& c = cabs[j];
            if (island(c) || c.spec.upper) continue;
            const Frame& r = *c.rect;
            // The lane its drawers are pulled through and its doors turn in.
            const double reach = r.depth + 2 * p.settings.door_t;
            const Frame lane{add(r.origin, scaled(r.ddir, -reach)), r.wdir, r.ddir, r.width, reach};
            if (plan_overlap(lane, *isl.rect) <= INTO_TOL_CM) continue;
            double nearest = -1e300;  // the stone's corner nearest the front, before it
            for (const auto& q : corners_of(*isl.rect))
                nearest = std::max(nearest, (q[0] - r.origin[0]) * r.ddir[0] + (q[1] - r.origin[1]) * r.ddir[1]);
            isl.planned_away = true;
            p.out.skipped.emplace_back(
                isl.name, util::format("the island's stone stands %.1f cm before the front of %s, whose doors and "
                                       "drawers open %.1f cm out of it: move the island clear of them",
                                       std::max(0.0, -nearest), sketch_codes::describe(c.where).c_str(), reach));
            break;
        }
    }
}

void refuse_angled_before_fronts(Planning& p) {
    constexpr double PARALLEL = 0.98;
    auto& cabs = p.out.cabinets;
    for (std::size_t i = 0; i < cabs.size(); ++i) {
        if (!usable(p, i) || island(cabs[i]) || !tilted(*cabs[i].rect)) continue;
        CabinetPlan& b = cabs[i];
        for (std::size_t j = 0; j < cabs.size(); ++j) {
            if (j == i || !usable(p, j)) continue;
            const CabinetPlan& c = cabs[j];
            // A filler opens nothing; a cabinet of the same run at the
            // same angle stands beside it, not before it.
            if (island(c) || c.spec.upper || c.codes.spacer.value_or(false) || shared_height(b, c) <= 1.0) continue;
            const Frame& r = *c.rect;
            if (std::abs(r.wdir[0] * b.rect->wdir[0] + r.wdir[1] * b.rect->wdir[1]) > PARALLEL) continue;
            const double reach = r.depth + 2 * p.settings.door_t;
            const Frame lane{add(r.origin, scaled(r.ddir, -reach)), r.wdir, r.ddir, r.width, reach};
            const double in = plan_overlap(lane, *b.rect);
            if (in <= INTO_TOL_CM) continue;
            b.planned_away = true;
            p.out.skipped.emplace_back(
                b.name, util::format("it stands %.1f cm into the lane before the front of %s, whose doors and "
                                     "drawers open %.1f cm out of it: move it clear of them",
                                     in, sketch_codes::describe(c.where).c_str(), reach));
            break;
        }
    }
}

void refuse_fronts_on_walls(Planning& p) {
    if (!p.room) return;
    const auto walls = standing_walls(*p.room);
    for (std::size_t i = 0; i < p.out.cabinets.size(); ++i) {
        if (!usable(p, i) || island(p.out.cabinets[i])) continue;
        CabinetPlan& c = p.out.cabinets[i];
        const Frame& r = *c.rect;
        if (!orient::wall_before_front(r.origin, r.wdir, r.ddir, r.width, r.depth, walls, r.depth)) {
            // A wall at an angle across the lane before it (a chamfered
            // corner before a peninsula's end): its drawers would be pulled
            // into it, its doors turned against it.
            const auto across =
                orient::wall_across_lane(r.origin, r.wdir, r.ddir, r.width, r.depth, solid_walls(*p.room), r.depth);
            if (!across) continue;
            c.planned_away = true;
            p.out.skipped.emplace_back(
                c.name, util::format("a wall of the room stands %.1f cm before its front, across it, nearer than its "
                                     "%.1f cm depth, so its doors and drawers could not open: move it clear of the wall",
                                     *across, r.depth));
            continue;
        }
        c.planned_away = true;
        p.out.skipped.emplace_back(
            c.name, util::format("its front faces a wall of the room nearer than its %.1f cm depth, so its doors and "
                                 "drawers could not open: turn it (an orientation arrow inside it, its apex toward "
                                 "the room) or move it",
                                 r.depth));
    }
}

}  // namespace morvel::batch_plan
