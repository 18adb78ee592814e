#include "morvel/planning/plans/build_notes.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "util/format.h"
#include "util/pyvalue.h"
#include "util/vec.h"

namespace morvel::build_notes {

using batch_plan::CabinetPlan;
namespace sc = sketch_codes;

namespace {

std::string mm(double cm) { return util::repr(static_cast<std::int64_t>(std::lround(cm * 10.0))); }
// Centimetres to a tenth, without a trailing ".0".
std::string cm(double v) {
    const double r = std::round(v * 10.0) / 10.0;
    return r == std::floor(r) ? util::repr(static_cast<std::int64_t>(r)) : util::repr(r);
}

// Why a cabinet's doors take no mid-height channel at `z` (cm), or "" when
// they are split there.
std::string why_no_split(const CabinetPlan& c, double z, double gola_h) {
    const auto& s = c.spec;
    switch (sc::interior_of(s.interior)) {
        case sc::Interior::Drawers: return "this is a drawer cabinet";
        case sc::Interior::Combo: return "a combo's doors stand under its drawers";
        case sc::Interior::LiftUp: return "this is a lift-up";
        case sc::Interior::CookerPlan: return "this is an oven housing";
        case sc::Interior::Unknown: return "this cabinet has no doors";
        default: break;
    }
    if (c.corner) return "a corner cabinet's doors take none";
    if (s.construction == "faceframe") return "its doors hang in a face frame";
    if (s.dividers && !s.dividers->empty()) return "a divided cabinet's doors take none";
    if (s.door_plan && !s.door_plan->empty() && s.door_plan->front().value_or(1) <= 0) return "it has no doors";
    const double lo = gola_h + 1.0, hi = s.height - 1.0;
    if (!(z > lo && z < hi))
        return util::format("a channel lies from %s to %s mm up its %s mm doors", mm(lo), mm(hi), mm(s.height));
    return "";
}

}  // namespace

std::vector<std::string> code_lines(const CabinetPlan& c, double gola_h) {
    std::vector<std::string> out;
    if (c.planned_away || !c.rect) return out;
    if (c.kind && *c.kind != sc::CabinetKind::Tower) return out;
    const std::string who = sc::describe(c.where);
    if (c.codes.gola_z_cm && c.codes.gola.value_or(false)) {
        // A tower's channels stand between its own zones' fronts.
        const std::string why =
            c.kind ? std::string("this is an appliance tower") : why_no_split(c, *c.codes.gola_z_cm, gola_h);
        const std::string code = "\"G" + mm(*c.codes.gola_z_cm) + "\"";
        if (!why.empty())
            out.push_back(who + ": " + code + " splits a door cabinet's doors at a mid-height channel, and " + why +
                          "; it is read as G");
    }
    if (c.kind) return out;
    const bool pair = c.codes.door_count == 2 ||
                      (c.codes.combo_doors == 2 && sc::interior_of(c.spec.interior) == sc::Interior::Combo);
    const auto s = batch_plan::carcass_spec(c);
    const double front = s.width - s.door_trim[0] - s.door_trim[1];
    if (pair && !(s.dividers && !s.dividers->empty()) && front < MIN_PAIR_CM)
        // What is built is what is written: the pair, told.
        out.push_back(util::format("%s: two doors on its %s cm front are each under %s cm wide (a pair wants %s cm "
                                   "or more); DR hangs one, and the two written are built",
                                   who, cm(front), cm(std::ceil(front / 2.0 * 10.0) / 10.0), cm(MIN_PAIR_CM)));
    // A hob wider than its cabinet: the cut-out is what the cabinet's top
    // takes (the stone's and the carcass's cut alike), and the hob sits on it.
    if (c.codes.stove.value_or(false) && c.codes.stove_w_cm && *c.codes.stove_w_cm > c.spec.width + 1e-9)
        out.push_back(util::format("%s: \"ST%s\" asks for a %s cm hob, wider than its %s cm cabinet; the hob is built "
                                   "on a %s cm cut-out, as wide as the cabinet takes",
                                   who, mm(*c.codes.stove_w_cm), cm(*c.codes.stove_w_cm), cm(c.spec.width),
                                   cm(hob_cut_cm(c.spec.width, *c.codes.stove_w_cm))));
    return out;
}

double hob_cut_cm(double cab_width, double stove_w_cm) { return std::min(stove_w_cm, cab_width - TOP_CUT_MARGIN_CM); }

std::vector<std::string> window_lines(const std::vector<CabinetPlan>& cabinets, const room::RoomPlan& plan) {
    std::vector<std::string> out;
    for (const auto& c : cabinets) {
        if (c.planned_away || !c.rect || !c.spec.upper) continue;
        const auto& r = *c.rect;
        const double z0 = r.origin[2], z1 = z0 + c.spec.height;
        std::vector<util::Vec3> corners;
        for (const double u : {0.0, r.width})
            for (const double v : {0.0, r.depth}) corners.push_back(util::along(util::along(r.origin, r.wdir, u), r.ddir, v));
        double worst = 0.0;
        for (const auto& op : plan.openings) {
            if (op.kind != "window") continue;
            const auto wall = std::find_if(plan.walls.begin(), plan.walls.end(), [&](const room::Wall& w) { return w.i == op.wall; });
            if (wall == plan.walls.end()) continue;
            double t0 = 1e18, t1 = -1e18, near = 1e18;
            for (const auto& q : corners) {
                const double dx = q[0] - wall->a[0], dy = q[1] - wall->a[1];
                const double t = dx * wall->u[0] + dy * wall->u[1];
                t0 = std::min(t0, t), t1 = std::max(t1, t);
                near = std::min(near, -(dx * wall->n[0] + dy * wall->n[1]));
            }
            const double along = std::min(t1, op.t1) - std::max(t0, op.t0);
            const double up = std::min(z1, op.sill + op.h) - std::max(z0, op.sill);
            if (std::abs(near) <= ON_WALL_CM && along > WINDOW_OVERLAP_CM && up > WINDOW_OVERLAP_CM)
                worst = std::max(worst, along);
        }
        if (worst > 0.0)
            out.push_back(util::format("%s: it hangs in front of a window of the room for %s cm; move it clear of "
                                       "the window",
                                       sc::describe(c.where), cm(std::round(worst))));
    }
    return out;
}

}  // namespace morvel::build_notes
