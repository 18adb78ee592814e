#include "morvel/planning/plans/swing_stage.h"

#include <algorithm>
#include <cmath>
#include <optional>
#include <string>
#include <vector>

#include "morvel/planning/plans/appliances.h"
#include "morvel/planning/plans/countertop_plan.h"
#include "morvel/planning/plans/door_swing.h"
#include "util/format.h"

namespace morvel::batch_plan {

using util::along;
using util::dot;
using util::sub;

namespace {

constexpr int FULL_SWING = 95;

// A plan box of world corners in the frame of `r` (x along its width, y
// into its depth); none when the box is not square to the frame.
std::optional<door_swing::Box> box_in(const Frame& r, const std::vector<Vec3>& corners) {
    door_swing::Box b{1e9, 1e9, -1e9, -1e9};
    for (const auto& q : corners) {
        const Vec3 d = sub(q, r.origin);
        const double x = dot(d, r.wdir), y = dot(d, r.ddir);
        b = {std::min(b[0], x), std::min(b[1], y), std::max(b[2], x), std::max(b[3], y)};
    }
    return b;
}

}  // namespace

void plan_door_swings(Planning& p) {
    constexpr double GAP = 0.3, SQUARE = 0.02;
    const double dt = p.settings.door_t;
    auto& cabs = p.out.cabinets;
    for (std::size_t i = 0; i < cabs.size(); ++i) {
        CabinetPlan& c = cabs[i];
        if (c.planned_away || !c.rect || c.corner) continue;
        // An appliance tower's one door is its top door, above the oven and
        // every base unit beside it: the walls alone stand in its way.
        const bool tower = c.kind == sketch_codes::CabinetKind::Tower;
        if (c.kind && !tower) continue;
        const Frame& r = *c.rect;
        // The leaves written, else the width rule's of a shelf or bare cabinet.
        const auto interior = c.codes.interior.value_or(sketch_codes::Interior::Shelf);
        const bool plain = interior == sketch_codes::Interior::Shelf || interior == sketch_codes::Interior::StructureOnly;
        const int doors = tower                    ? 1
                          : c.codes.door_count     ? *c.codes.door_count
                          : c.codes.combo_doors    ? *c.codes.combo_doors
                          : plain && !c.codes.sink ? (r.width > 60.0 ? 2 : 1)
                          : plain                  ? 2
                                                   : 0;
        if (doors < 1) continue;
        const double z0 = r.origin[2], z1 = z0 + c.spec.height;
        std::vector<door_swing::Box> boxes;
        std::vector<std::string> owners;
        // Neighbours standing at an angle to this cabinet (on a chamfer
        // wall): their plan outlines in its frame, and their names.
        std::vector<std::vector<util::Vec2>> slanted;
        std::vector<std::string> slanted_owners;
        for (const auto& o : cabs) {
            if (tower || &o == &c || o.planned_away || !o.rect || o.kind == sketch_codes::CabinetKind::Island) continue;
            const Frame& f = *o.rect;
            if (f.origin[2] >= z1 - 1.0 || f.origin[2] + o.spec.height <= z0 + 1.0) continue;
            const bool square = !(std::abs(dot(f.wdir, r.wdir)) > SQUARE && std::abs(dot(f.wdir, r.wdir)) < 1 - SQUARE);
            // Its footprint with its fronts' band, and a cover standing
            // proud beside it.
            auto proud = [&](const std::optional<covers::Span>& cover, double inset) {
                return cover && inset <= 0 && f.origin[2] + cover->first < z1 - 1.0 &&
                               f.origin[2] + cover->second > z0 + 1.0
                           ? p.settings.cover_t
                           : 0.0;
            };
            const double l = proud(o.cover_left, o.inset_left), rt = proud(o.cover_right, o.inset_right);
            // The stone on a lower neighbour of the other run at an inside
            // corner stands out before its fronts: where it lies within
            // this cabinet's height (a tall unit's door beside a peninsula),
            // the door meets its overhang first.
            const double top = f.origin[2] + o.spec.height;
            const bool stone = p.settings.countertop && o.counter_slab && std::abs(dot(f.wdir, r.wdir)) <= SQUARE &&
                               top < z1 - 1.0 && top + p.settings.counter_t > z0 + 1.0;
            // Its carcass and the band its fronts stand in (a face frame's
            // depth before its doors), apart: a closed leaf that lies in the
            // band at an inside corner, where two runs' bands cross, still
            // turns against the carcass behind it.
            const double band = dt + (o.spec.construction == sketch_codes::Construction::FaceFrame ? p.settings.ff_t : 0.0);
            if (!square) {
                // An outline in this cabinet's frame, corners in loop order.
                auto outline = [&](double u0, double u1, double v0, double v1) {
                    std::vector<util::Vec2> ring;
                    for (const auto& [u, v] : {std::pair{u0, v0}, std::pair{u1, v0}, std::pair{u1, v1}, std::pair{u0, v1}}) {
                        const Vec3 d = sub(along(along(f.origin, f.wdir, u), f.ddir, v), r.origin);
                        ring.push_back({dot(d, r.wdir), dot(d, r.ddir)});
                    }
                    return ring;
                };
                slanted.push_back(outline(-l, f.width + rt, 0.0, f.depth));
                slanted.push_back(outline(-l, f.width + rt, -band, 0.0));
                slanted_owners.insert(slanted_owners.end(), 2, o.name);
                // Its stone with the overhang before its fronts, where it
                // lies within this cabinet's height.
                const double top = f.origin[2] + o.spec.height;
                if (p.settings.countertop && o.counter_slab && top < z1 - 1.0 && top + p.settings.counter_t > z0 + 1.0) {
                    slanted.push_back(outline(0.0, f.width, -countertop_plan::CT_FRONT_OV, f.depth));
                    slanted_owners.push_back(o.name);
                }
                continue;
            }
            for (const auto& [v0, v1] : {std::pair{0.0, f.depth}, std::pair{-band, 0.0}}) {
                std::vector<Vec3> q;
                for (const double u : {-l, f.width + rt})
                    for (const double v : {v0, v1}) q.push_back(along(along(f.origin, f.wdir, u), f.ddir, v));
                if (auto b = box_in(r, q)) boxes.push_back(*b), owners.push_back(o.name);
            }
            // An oven's handle stands before its fascia, past the fronts' band.
            if (o.codes.oven_cm && !o.kind && f.width > 2 * appliances::OVEN_HANDLE_INSET) {
                std::vector<Vec3> q;
                for (const double u : {appliances::OVEN_HANDLE_INSET, f.width - appliances::OVEN_HANDLE_INSET})
                    for (const double v : {-(dt + appliances::OVEN_HANDLE_PROUD), -band})
                        q.push_back(along(along(f.origin, f.wdir, u), f.ddir, v));
                if (auto b = box_in(r, q)) boxes.push_back(*b), owners.push_back(o.name);
            }
            if (!stone) continue;
            // The overhang as the countertop stage cuts it: out of this
            // cabinet's whole path where the neighbour's carcass stands
            // clear of that path, else back to this cabinet's doors' band.
            auto corners = [&](double u0, double u1, double v0, double v1) {
                std::vector<Vec3> c4;
                for (const double u : {u0, u1})
                    for (const double v : {v0, v1}) c4.push_back(along(along(f.origin, f.wdir, u), f.ddir, v));
                return c4;
            };
            const auto ov = box_in(r, corners(0.0, f.width, -countertop_plan::CT_FRONT_OV, 0.0));
            const auto carcass = box_in(r, corners(0.0, f.width, 0.0, f.depth));
            if (!ov || !carcass) continue;
            const double path = countertop_plan::front_path(r.width, r.depth);
            const bool in_path = std::min((*carcass)[2], r.width) - std::max((*carcass)[0], 0.0) > 0.1 &&
                                 std::min((*carcass)[3], 0.0) - std::max((*carcass)[1], -path) > 0.1;
            std::vector<door_swing::Box> pieces;
            if (in_path) {
                pieces.push_back(*ov);
                pieces.back()[3] = std::min((*ov)[3], -(dt + countertop_plan::DOOR_CLEAR));
            } else {
                pieces.push_back({(*ov)[0], (*ov)[1], std::min((*ov)[2], 0.0), (*ov)[3]});
                pieces.push_back({std::max((*ov)[0], r.width), (*ov)[1], (*ov)[2], (*ov)[3]});
                pieces.push_back({(*ov)[0], (*ov)[1], (*ov)[2], std::min((*ov)[3], -path)});
            }
            for (const auto& b : pieces)
                if (b[3] - b[1] > 0.05 && b[2] - b[0] > 0.05) boxes.push_back(b), owners.push_back(o.name);
        }
        // The room's walls as they are built: each footprint from its inside
        // face out through its thickness. Its windows and entries lie in that
        // thickness and take no room in front of it; the room's outline as
        // drawn (notched where a window box is drawn inside it) is no solid.
        if (p.out.room && p.out.room->plan && p.out.room->plan->ok)
            for (const auto& w : p.out.room->plan->walls) {
                const Vec3 wd{r.wdir[0], r.wdir[1], 0};
                const double across = std::abs(w.n[0] * wd[0] + w.n[1] * wd[1]);
                if (across > SQUARE && across < 1 - SQUARE) continue;
                std::vector<Vec3> q;
                for (const auto& corner : w.poly) q.push_back({corner[0], corner[1], 0});
                if (auto box = box_in(r, q)) {
                    boxes.push_back(*box);
                    owners.push_back("the wall");
                }
            }
        if (boxes.empty() && slanted.empty()) continue;
        // The carcass stands in by its covers and zones; the doors by their trims.
        const double lo = c.inset_left + c.spec.door_trim[0] + GAP;
        const double hi = r.width - c.inset_right - c.spec.door_trim[1] - GAP, mid = (lo + hi) / 2;
        auto limit = [&](const door_swing::Leaf& leaf, std::string* who) {
            int best = FULL_SWING;
            for (std::size_t k = 0; k < boxes.size(); ++k) {
                // A solid the closed leaf lies in is no matter of its swing.
                if (door_swing::shared_area(leaf, 0.0, boxes[k]) > 0.01) continue;
                const int n = door_swing::opening_limit(leaf, {boxes[k]}, FULL_SWING);
                if (n < best) {
                    best = n;
                    if (who) *who = owners[k];
                }
            }
            for (std::size_t k = 0; k < slanted.size(); ++k) {
                if (door_swing::shared_area(leaf, 0.0, slanted[k]) > 0.01) continue;
                int n = FULL_SWING;
                for (int deg = 5; deg <= FULL_SWING; deg += 5)
                    if (door_swing::shared_area(leaf, deg, slanted[k]) > 0.01) {
                        n = deg - 5;
                        break;
                    }
                if (n < best) {
                    best = n;
                    if (who) *who = slanted_owners[k];
                }
            }
            return best;
        };
        std::string who;
        if (doors >= 2) {
            for (const bool left : {true, false}) {
                const door_swing::Leaf leaf = left ? door_swing::Leaf{lo, mid - GAP, -dt, 0.0, true}
                                                   : door_swing::Leaf{mid + GAP, hi, -dt, 0.0, false};
                if (const int n = limit(leaf, &who); n < FULL_SWING)
                    c.built_lines.push_back(util::format(
                        "%s: its %s door opens only to %d°: it meets %s (draw a filler, SP, between them)",
                        sketch_codes::describe(c.where), left ? "left" : "right", n, who));
            }
            continue;
        }
        const bool written = p.items[i]->codes.hinge_left.has_value();
        const bool hinge_left = c.codes.hinge_left.value_or(true);
        int n = limit({lo, hi, -dt, 0.0, hinge_left}, &who);
        if (n < FULL_SWING && !written) {
            std::string other_who;
            const int other = limit({lo, hi, -dt, 0.0, !hinge_left}, &other_who);
            if (other == FULL_SWING) {
                c.codes.hinge_left = !hinge_left;
                p.info(util::format("Build: %s's door is hinged on its %s: on its %s it would meet %s", c.name,
                                    hinge_left ? "right" : "left", hinge_left ? "left" : "right", who));
                continue;
            }
            // Neither side opens all the way: the side that opens further.
            if (other > n) {
                c.codes.hinge_left = !hinge_left;
                n = other;
                who = other_who;
            }
        }
        if (n < FULL_SWING)
            c.built_lines.push_back(util::format("%s: its %s opens only to %d°: it meets %s (%s)",
                                                 sketch_codes::describe(c.where), tower ? "top door" : "door", n, who,
                                                 written ? "hinge it on its other side or draw a filler, SP, between them"
                                                         : "draw a filler, SP, between them"));
    }
}
}  // namespace morvel::batch_plan
