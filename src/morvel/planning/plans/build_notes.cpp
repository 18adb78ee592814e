/*
 * Turns planned cabinets into plain sentences that tell where the result will differ from what was
 * written or drawn, or will look wrong in the room. Some checks read one cabinet by itself; others
 * compare it with its neighbours, the walls or the windows. Plans come in as const and nothing is
 * stored, so an empty list means nothing to say. Every check passes over cabinets that were
 * planned away. Sizes arrive in centimetres and go through two small formatters: codes are quoted
 * in millimetres, as they are written, and most measures in centimetres. A last filter drops
 * sentences about cabinets that did not get built, matching them by name in the finished text.
 */
#include "morvel/planning/plans/build_notes.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdint>

#include "morvel/planning/plans/covers.h"
#include "util/format.h"
#include "util/pyvalue.h"
#include "util/vec.h"

namespace morvel::build_notes {

using batch_plan::CabinetPlan;
namespace sc = sketch_codes;

namespace {

// Rounds to whole millimetres, halves away from zero: 71.96 cm gives "720" and 1.25 cm gives "13".
std::string mm(double cm) { return util::repr(static_cast<std::int64_t>(std::lround(cm * 10.0))); }
// Centimetres to a tenth, without a trailing ".0".
std::string cm(double v) {
    // Rounding comes before the whole-number test, so 59.96 becomes 60.0 and prints "60", while
    // 59.94 prints "59.9".
    const double r = std::round(v * 10.0) / 10.0;
    return r == std::floor(r) ? util::repr(static_cast<std::int64_t>(r)) : util::repr(r);
}

// Why a cabinet's doors take no mid-height channel at `z` (cm), or "" when
// they are split there.
std::string why_no_split(const CabinetPlan& c, double z, double gola_h) {
    // The first reason that holds is the one told, so the order matters: the interior comes first,
    // and the height range is tested only for a cabinet whose doors could be split at all.
    const auto& s = c.spec;
    switch (s.interior) {
        case sc::Interior::Drawers: return "this is a drawer cabinet";
        case sc::Interior::Combo: return "a combo's doors stand under its drawers";
        case sc::Interior::LiftUp: return "this is a lift-up";
        case sc::Interior::CookerPlan: return "this is an oven housing";
        case sc::Interior::Unknown: return "this cabinet has no doors";
        default: break;
    }
    if (c.corner) return "a corner cabinet's doors take none";
    if (s.construction == sc::Construction::FaceFrame) return "its doors hang in a face frame";
    if (s.dividers && !s.dividers->empty()) return "a divided cabinet's doors take none";
    // Only the first entry of the door plan is asked, and an entry with no number counts as one
    // door; a plan that is missing or empty does not mean a cabinet without doors.
    if (s.door_plan && !s.door_plan->empty() && s.door_plan->front().value_or(1) <= 0) return "it has no doors";
    // The channel needs more than 1 cm of door above the bottom gola and below the top. With a 5
    // cm gola and a 72 cm cabinet, z must lie strictly between 6 and 71 cm, told as 60 to 710 mm.
    const double lo = gola_h + 1.0, hi = s.height - 1.0;
    if (!(z > lo && z < hi))
        return util::format("a channel lies from %s to %s mm up its %s mm doors", mm(lo), mm(hi), mm(s.height));
    return "";
}

}  // namespace

// Tells which written codes are read differently from how they stand, or are built in a way worth
// knowing. `gola_h` is the bottom gola's height in cm, from which the lowest mid-height channel is
// reckoned.
std::vector<std::string> code_lines(const CabinetPlan& c, double gola_h) {
    std::vector<std::string> out;
    if (c.planned_away || !c.rect) return out;
    // Of the cabinets with a kind, only a tower goes on, and only as far as the channel note.
    if (c.kind && *c.kind != sc::CabinetKind::Tower) return out;
    const std::string who = sc::describe(c.where);
    if (c.codes.gola_z_cm && c.codes.gola.value_or(false)) {
        // A tower's channels stand between its own zones' fronts.
        const std::string why =
            c.kind ? std::string("this is an appliance tower") : why_no_split(c, *c.codes.gola_z_cm, gola_h);
        // The code is put together again from its height, so 35 cm reads "G350", in the
        // millimetres the code is written in.
        const std::string code = "\"G" + mm(*c.codes.gola_z_cm) + "\"";
        if (!why.empty())
            out.push_back(who + ": " + code + " splits a door cabinet's doors at a mid-height channel, and " + why +
                          "; it is read as G");
    }
    // A tower stops here: the door pair and hob notes are for plain cabinets.
    if (c.kind) return out;
    const bool pair = c.codes.door_count == 2 ||
                      (c.codes.combo_doors == 2 && c.spec.interior == sc::Interior::Combo);
    const auto s = batch_plan::carcass_spec(c);
    // The doors share the width left after the trim on both sides, so a cabinet wide enough by its
    // own width can still have too narrow a front for a pair.
    const double front = s.width - s.door_trim[0] - s.door_trim[1];
    // A divided cabinet is left out, since its doors do not share one front. The door width told
    // is half the front rounded up to a tenth: a 49.5 cm front gives 24.75, told as "under 24.8
    // cm".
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

// Compares the codes as `written` with what a corner unit builds. The face frame and hinge notes
// are independent, so one cabinet can get both.
std::vector<std::string> corner_code_lines(const CabinetPlan& c, const sc::Codes& written) {
    std::vector<std::string> out;
    if (c.planned_away || !c.corner) return out;
    const char* unit = c.corner->l_shape ? "an L corner unit" : "a blind corner unit";
    if (written.construction == sc::Construction::FaceFrame)
        out.push_back(c.name + ": FF is not built on " + unit + ": built frameless");
    // With no hinge side written there is nothing to contradict, whatever side the door hangs on.
    if (!written.hinge_left) return out;
    const std::string code = *written.hinge_left ? "HL" : "HR";
    if (c.corner->l_shape) {
        out.push_back(c.name + ": " + code + " is not built on " + unit +
                      ": each of its two doors hangs on the end of its own arm");
    } else if (c.corner->corner_type) {
        // A blind corner's door hangs on the side at its open end.
        const bool left = *c.corner->corner_type == code_words::CornerType::Left;
        // A hinge code that agrees with the built side is met, so it gets no line: on a Left
        // corner HL is silent and HR is told.
        if (left != *written.hinge_left)
            out.push_back(c.name + ": " + code + " is not built on " + unit + ": its door hangs on its " +
                          (left ? "left" : "right") + ", at its open end");
    }
    return out;
}

// Checks the thicknesses written in the T and B codes against the shop's boards, both in cm. An
// empty stock list ends it early: there is nothing to compare with, and the search for the nearest
// board needs at least one.
std::vector<std::string> stock_lines(const CabinetPlan& c, const std::vector<double>& stocked_cm) {
    std::vector<std::string> out;
    if (c.planned_away || stocked_cm.empty()) return out;
    if (c.kind == sc::CabinetKind::Cover || c.kind == sc::CabinetKind::Dishwasher) return out;
    auto tell = [&](const std::optional<double>& t, const char* code, const char* what) {
        if (!t) return;
        auto gap = [&](double s) { return std::abs(s - *t); };
        // Of two boards equally near, the first in the list wins. For T30 with boards of 6, 16,
        // 18, 19 and 50 mm the nearest is 19 mm, so the line advises T19.
        const double nearest = *std::min_element(stocked_cm.begin(), stocked_cm.end(),
                                                 [&](double a, double b) { return gap(a) < gap(b); });
        // The tolerance is inclusive: a thickness exactly STOCK_TOL_CM off a board counts as that
        // board.
        if (gap(nearest) <= STOCK_TOL_CM) return;
        out.push_back(util::format("%s: \"%s%s\" builds its %s of %s mm board, a board the shop does not stock (it "
                                   "stocks %s mm): write %s%s for the nearest stocked board",
                                   c.name, code, mm(*t), what, mm(*t), covers::stocked_mm(stocked_cm), code,
                                   mm(nearest)));
    };
    tell(c.codes.carcass_cm, "T", "carcass");
    tell(c.codes.back_cm, "B", "back");
    return out;
}

// The cut-out must leave TOP_CUT_MARGIN_CM of the cabinet's width uncut. A hob that is narrower
// than the cabinet but wider than this limit is cut down too, and code_lines says nothing of it,
// as it speaks only of hobs wider than the cabinet.
double hob_cut_cm(double cab_width, double stove_w_cm) { return std::min(stove_w_cm, cab_width - TOP_CUT_MARGIN_CM); }

// `built` runs parallel to `cabinets` by index; an empty one means that all of them count as
// built. Each step is told from its higher side only, so two neighbours do not both report it.
std::vector<std::string> worktop_step_lines(const std::vector<CabinetPlan>& cabinets, const std::vector<bool>& built) {
    constexpr double TOUCH_CM = 1.0, SQUARE = 0.999, LEVEL_CM = 0.5;
    auto top = [](const CabinetPlan& c) { return c.rect->origin[2] + c.spec.height; };
    // What its TK raises it by (a DW gap rises with no plinth of its own).
    auto raise = [](const CabinetPlan& c) { return batch_plan::raised_by_tk(c) ? *c.codes.toekick_cm : 0.0; };
    // The floor level under a cabinet, with its plinth taken off. Cabinets on one floor agree here
    // whatever their plinths, which keeps a raised floor from being told as a worktop step.
    auto foot = [&](const CabinetPlan& c) { return c.rect->origin[2] - raise(c); };
    // Whether b stands beside a: one's front right corner on the other's front left one.
    auto beside = [](const batch_plan::Frame& a, const batch_plan::Frame& b) {
        // Both directions must agree to within about 2.6 degrees (cosine 0.999), so runs that meet
        // at a right angle or stand back to back are not neighbours.
        if (util::dot(a.wdir, b.wdir) < SQUARE || util::dot(a.ddir, b.ddir) < SQUARE) return false;
        auto meets = [](const batch_plan::Frame& l, const batch_plan::Frame& r) {
            // The front right corner is the origin moved along the width. Only x and y are
            // compared, because plinths may set the two origins at different heights.
            const util::Vec3 end = util::along(l.origin, l.wdir, l.width);
            return std::hypot(end[0] - r.origin[0], end[1] - r.origin[1]) < TOUCH_CM;
        };
        return meets(a, b) || meets(b, a);
    };
    auto stands = [&](const CabinetPlan& c) {
        // The index comes from the element's address, so `c` must be a reference into `cabinets`;
        // a copy would give a meaningless index.
        const auto at = static_cast<std::size_t>(&c - cabinets.data());
        return !c.planned_away && c.rect && c.counter_slab && (built.empty() || (at < built.size() && built[at]));
    };
    std::vector<std::string> out;
    for (const auto& c : cabinets) {
        if (!stands(c)) continue;
        // The lower neighbours' plinths, and their carcass heights.
        std::vector<std::string> lower, heights;
        bool same_plinth = true;
        for (const auto& n : cabinets) {
            if (&n == &c || !stands(n) || !beside(*c.rect, *n.rect)) continue;
            // Only a neighbour on the same floor whose top is more than 0.5 cm lower counts. With
            // plinths of 20 and 10 cm under 72 cm carcasses the tops are at 92 and 82, and the
            // cabinet at 92 tells the step.
            if (std::abs(foot(n) - foot(c)) > LEVEL_CM || top(c) - top(n) <= LEVEL_CM) continue;
            const std::string tk = cm(raise(n)), h = cm(n.spec.height);
            // Duplicates are found by the printed text, so two neighbours whose sizes round to the
            // same tenth are named once.
            if (std::find(lower.begin(), lower.end(), tk) == lower.end()) lower.push_back(tk);
            if (std::find(heights.begin(), heights.end(), h) == heights.end()) heights.push_back(h);
            // One lower neighbour on a different plinth is enough to make the line speak of
            // plinths instead of carcass heights.
            same_plinth = same_plinth && std::abs(raise(n) - raise(c)) <= LEVEL_CM;
        }
        if (lower.empty()) continue;
        auto joined = [](const std::vector<std::string>& v) {
            std::string out;
            for (std::size_t i = 0; i < v.size(); ++i) out += (i ? " and " : "") + v[i];
            return out;
        };
        // On the same plinth the step is the carcasses' heights: say those.
        if (same_plinth)
            out.push_back(util::format("the worktop steps at %s: its carcass is %s cm high, its neighbours' %s",
                                       sc::describe(c.where), cm(c.spec.height), joined(heights)));
        else
            out.push_back(util::format("the worktop steps at %s: its plinth is %s cm, its neighbours' %s",
                                       sc::describe(c.where), cm(raise(c)), joined(lower)));
    }
    return out;
}

// Keeps the lines that name no unbuilt cabinet, in their order. The cabinet is known only from the
// text, so a line must carry its name exactly as `unbuilt` spells it.
std::vector<std::string> lines_of_built(const std::vector<std::string>& lines, const std::vector<std::string>& unbuilt) {
    auto names = [](const std::string& line, const std::string& name) {
        // The search goes on after a partial hit, as the whole name may come later: in "Cabinet 12
        // beside Cabinet 1" the first hit for "Cabinet 1" is followed by a digit and fails, the
        // second one counts.
        for (auto at = line.find(name); at != std::string::npos; at = line.find(name, at + 1)) {
            const auto end = at + name.size();
            // The cast is needed because isalnum is undefined for negative values, which a plain
            // char can hold for bytes outside ASCII.
            const bool whole_start = at == 0 || !std::isalnum(static_cast<unsigned char>(line[at - 1]));
            const bool whole_end = end == line.size() || !std::isalnum(static_cast<unsigned char>(line[end]));
            if (whole_start && whole_end) return true;
        }
        return false;
    };
    std::vector<std::string> out;
    for (const auto& line : lines)
        if (std::none_of(unbuilt.begin(), unbuilt.end(),
                         [&](const std::string& n) { return !n.empty() && names(line, n); }))
            out.push_back(line);
    return out;
}

// Finds floor cabinets whose back is open to the room. Each line comes with its cabinet's index in
// `cabinets`.
std::vector<std::pair<std::size_t, std::string>> open_back_lines(const std::vector<CabinetPlan>& cabinets,
                                                                 const std::vector<island::Wall>& walls) {
    // What stands behind a back, from INSIDE_CM in front of it (a wall's
    // jog the carcass stands over) to REACH_CM behind it, over more than half
    // its width in all, closes it.
    constexpr double INSIDE_CM = 15.0, REACH_CM = 5.0, SQUARE = 0.02;
    std::vector<std::pair<std::size_t, std::string>> out;
    // Without walls to measure against, cabinets along a wall would look open too, so nothing is
    // said.
    if (walls.empty()) return out;
    for (std::size_t at = 0; at < cabinets.size(); ++at) {
        const auto& c = cabinets[at];
        // A blind corner's back is its corner plan's: it stands as a plain
        // cabinet's does (an L corner's backs are its two arms').
        if (c.planned_away || !c.rect || c.kind || (c.corner && c.corner->l_shape) || c.spec.upper) continue;
        const batch_plan::Frame r = c.corner ? batch_plan::Frame{c.corner->origin, c.corner->width_dir,
                                                                 c.corner->depth_dir, c.corner->cab_width,
                                                                 c.corner->cab_depth}
                                             : *c.rect;
        // A point's place in the cabinet's frame: along its width, and into its depth.
        auto local = [&](double x, double y) {
            // Dot products with the width and depth directions give the place in the frame, which
            // holds for unit directions at right angles. The back lies at the second value equal
            // to `r.depth`.
            const double dx = x - r.origin[0], dy = y - r.origin[1];
            return std::array<double, 2>{dx * r.wdir[0] + dy * r.wdir[1], dx * r.ddir[0] + dy * r.ddir[1]};
        };
        // How much of the back's width a stretch from u0 to u1, v0 to v1 deep, closes.
        auto covered = [&](double u0, double u1, double v0, double v1) {
            // For a 60 cm deep cabinet the stretch must touch the band from 45 to 65 cm: a wall at
            // 62 closes the back, one at 66 does not.
            if (v1 < r.depth - INSIDE_CM || v0 > r.depth + REACH_CM) return 0.0;
            return std::max(0.0, std::min(r.width, u1) - std::max(0.0, u0));
        };
        // Lengths add up over walls and cabinets: two wall pieces of 25 cm behind an 80 cm back
        // close 50 of it, which is enough together though neither is alone.
        double closed = 0.0;
        for (const auto& w : walls) {
            const auto a = local(w[0][0], w[0][1]), b = local(w[1][0], w[1][1]);
            const double len = std::hypot(b[0] - a[0], b[1] - a[1]);
            // The length test keeps out walls shrunk to a point; the other drops walls that turn
            // more than about 1.1 degrees from the back's line, such as side walls.
            if (len < 1e-9 || std::abs(b[1] - a[1]) > SQUARE * len) continue;  // not along the back
            closed += covered(std::min(a[0], b[0]), std::max(a[0], b[0]), std::min(a[1], b[1]), std::max(a[1], b[1]));
        }
        for (const auto& o : cabinets) {
            // The kind is not asked here, so any other floor-standing item with a footprint can
            // close the back, a cover panel included.
            if (&o == &c || o.planned_away || !o.rect || o.spec.upper) continue;
            const auto& f = *o.rect;
            // Its footprint's box in this frame, standing behind the back.
            double u0 = 1e18, u1 = -1e18, v0 = 1e18, v1 = -1e18;
            for (const double s : {0.0, f.width})
                for (const double t : {0.0, f.depth}) {
                    const auto q = local(f.origin[0] + s * f.wdir[0] + t * f.ddir[0],
                                         f.origin[1] + s * f.wdir[1] + t * f.ddir[1]);
                    u0 = std::min(u0, q[0]), u1 = std::max(u1, q[0]), v0 = std::min(v0, q[1]), v1 = std::max(v1, q[1]);
                }
            // It must reach more than 0.5 cm past the back, so a neighbour of the same depth in
            // the same run does not count.
            if (v1 > r.depth + 0.5) closed += covered(u0, u1, std::max(v0, r.depth), v1);
        }
        // Exactly half closed still counts as open: an 80 cm back needs more than 40 cm covered.
        if (closed <= r.width / 2)
            out.emplace_back(at, util::format("%s's back faces the room: draw a CVR behind it (%s)", c.name,
                                              sc::describe(c.where)));
    }
    return out;
}

// Looks at upper cabinets only, and gives at most one line for each, with its widest overlap when
// it hangs before several windows.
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
            if (op.kind != room::OpeningKind::Window) continue;
            // The wall is found by its own number `i`, not by its place in the list; a window
            // whose wall is not there is passed over.
            const auto wall = std::find_if(plan.walls.begin(), plan.walls.end(), [&](const room::Wall& w) { return w.i == op.wall; });
            if (wall == plan.walls.end()) continue;
            double t0 = 1e18, t1 = -1e18, near = 1e18;
            for (const auto& q : corners) {
                const double dx = q[0] - wall->a[0], dy = q[1] - wall->a[1];
                const double t = dx * wall->u[0] + dy * wall->u[1];
                t0 = std::min(t0, t), t1 = std::max(t1, t);
                // `near` is the least distance from the wall's line, counted against `n`. For a
                // cabinet on the side `n` points away from, that is its nearest corner, about zero
                // when it hangs on the wall.
                near = std::min(near, -(dx * wall->n[0] + dy * wall->n[1]));
            }
            // Both overlaps turn negative when the spans are apart. A cabinet from 100 to 160 cm
            // along the wall and a window from 130 to 250 overlap by 30.
            const double along = std::min(t1, op.t1) - std::max(t0, op.t0);
            const double up = std::min(z1, op.sill + op.h) - std::max(z0, op.sill);
            // All three must hold: the cabinet hangs on this wall, and it covers the window by
            // more than WINDOW_OVERLAP_CM both along and up, so a slight touch at an edge is not
            // told.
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
