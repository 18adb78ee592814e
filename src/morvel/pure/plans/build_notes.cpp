#include "morvel/pure/plans/build_notes.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <cmath>
#include <cstdint>
#include <cstring>

#include "morvel/pure/plans/covers.h"
#include "morvel/pure/plans/countertop_plan.h"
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
    const std::string who = sc::describe(c.where);
    // LED cuts its slot into a carcass's sides and top; a kind of its own
    // and a corner unit are built by builders that cut none. (An island's
    // box is a carcass: its stone's codes are told by the island's plan.)
    if (c.codes.lighting.value_or(false) && c.kind != sc::CabinetKind::Island && (c.kind || c.corner)) {
        const std::string what = c.corner                                    ? "a corner unit"
                                 : c.kind == sc::CabinetKind::Tower          ? "an appliance tower"
                                 : c.kind == sc::CabinetKind::Fridge         ? "a fridge surround"
                                 : c.kind == sc::CabinetKind::Dishwasher     ? "a dishwasher gap"
                                                                             : "a cover panel";
        out.push_back(who + ": LED cuts a lighting slot into a cabinet's carcass, and this is " + what +
                      "; no slot is cut");
    }
    if (c.kind && *c.kind != sc::CabinetKind::Tower) return out;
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
    // A hob and a bowl stand in the worktop, and a tall cabinet carries
    // none: its top is cut for neither (the rest of it is built as written).
    if (!c.spec.upper && batch_plan::is_tall(c) && (c.codes.stove.value_or(false) || c.codes.sink.value_or(false))) {
        const bool stove = c.codes.stove.value_or(false);
        const auto w = stove ? c.codes.stove_w_cm : c.codes.sink_w_cm;
        const std::string code = std::string(stove ? "ST" : "SINK") + (w ? mm(*w) : std::string());
        out.push_back(util::format("%s: %s is not built on a cabinet %s cm high: %s stands in the worktop, and a tall "
                                   "unit carries none",
                                   who, code, cm(c.spec.height), stove ? "a hob" : "a sink"));
        return out;
    }
    const bool pair = c.codes.door_count == 2 ||
                      (c.codes.combo_doors == 2 && c.spec.interior == sc::Interior::Combo);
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
    // A hob or a bowl as wide as the cabinet, or nearly: its top keeps a
    // rim beside the cut-out, and the stone's cut is the carcass's. A
    // divided cabinet's opening is its compartment's, told by its builder.
    if (!(s.dividers && !s.dividers->empty())) {
        const double rim = 0.5 * TOP_CUT_MARGIN_CM;
        if (c.codes.stove.value_or(false) && c.codes.stove_w_cm && *c.codes.stove_w_cm <= c.spec.width + 1e-9 &&
            hob_cut_cm(c.spec.width, *c.codes.stove_w_cm) < *c.codes.stove_w_cm - 1e-9)
            out.push_back(util::format("%s: \"ST%s\" asks for a %s cm hob, and its %s cm cabinet's top keeps %s cm "
                                       "at each side; the hob is built on a %s cm cut-out",
                                       who, mm(*c.codes.stove_w_cm), cm(*c.codes.stove_w_cm), cm(c.spec.width), cm(rim),
                                       cm(hob_cut_cm(c.spec.width, *c.codes.stove_w_cm))));
        if (c.codes.sink.value_or(false) && c.codes.sink_w_cm &&
            hob_cut_cm(c.spec.width, *c.codes.sink_w_cm) < *c.codes.sink_w_cm - 1e-9)
            out.push_back(util::format("%s: \"SINK%s\" asks for a %s cm bowl, and its %s cm cabinet's top keeps %s cm "
                                       "at each side; the bowl is built %s cm wide",
                                       who, mm(*c.codes.sink_w_cm), cm(*c.codes.sink_w_cm), cm(c.spec.width), cm(rim),
                                       cm(hob_cut_cm(c.spec.width, *c.codes.sink_w_cm))));
    }
    return out;
}

std::vector<std::string> corner_code_lines(const CabinetPlan& c, const sc::Codes& written) {
    std::vector<std::string> out;
    if (c.planned_away || !c.corner) return out;
    const char* unit = c.corner->l_shape ? "an L corner unit" : "a blind corner unit";
    if (written.construction == sc::Construction::FaceFrame)
        out.push_back(c.name + ": FF is not built on " + unit + ": built frameless");
    // An L's corner shelves are its shelves: CS, where written, counts them.
    if (c.corner->l_shape && written.corner_shelves && written.shelf_count &&
        *written.shelf_count != *written.corner_shelves)
        out.push_back(c.name + ": " + std::to_string(*written.shelf_count) + " shelf is not built on " + unit + ": CS" +
                      std::to_string(*written.corner_shelves) + " gives it " +
                      std::to_string(*written.corner_shelves) + " corner shelves");
    if (!written.hinge_left) return out;
    const std::string code = *written.hinge_left ? "HL" : "HR";
    if (c.corner->l_shape) {
        out.push_back(c.name + ": " + code + " is not built on " + unit +
                      ": each of its two doors hangs on the end of its own arm");
    } else if (c.corner->corner_type) {
        // A blind corner's door hangs on the side at its open end.
        const bool left = *c.corner->corner_type == code_words::CornerType::Left;
        if (left != *written.hinge_left)
            out.push_back(c.name + ": " + code + " is not built on " + unit + ": its door hangs on its " +
                          (left ? "left" : "right") + ", at its open end");
    }
    return out;
}

namespace {

// Whether a cabinet read whole is written with no door (OPEN).
bool open_front(const batch_plan::CabinetSpec& s) {
    return s.door_plan && s.door_plan->size() == 1 && s.door_plan->front().value_or(1) <= 0;
}

// What a cabinet is, as its lines name it: "a drawer cabinet", "an L corner
// unit", "a dishwasher gap".
std::string unit_of(const CabinetPlan& c) {
    if (c.corner) return c.corner->l_shape ? "an L corner unit" : "a blind corner unit";
    if (c.kind) switch (*c.kind) {
            case sc::CabinetKind::Island: return "an island";
            case sc::CabinetKind::Tower: return "an appliance tower";
            case sc::CabinetKind::Fridge: return "a fridge surround";
            case sc::CabinetKind::Dishwasher: return "a dishwasher gap";
            case sc::CabinetKind::Cover: return "a cover panel";
        }
    const bool stove = c.codes.stove.value_or(false);
    switch (c.spec.interior) {
        case sc::Interior::Drawers: return stove ? "a stove" : "a drawer cabinet";
        case sc::Interior::CookerPlan: return stove ? "a stove with an oven niche" : "an oven housing";
        case sc::Interior::LiftUp: return "a lift-up";
        case sc::Interior::Combo: return "a combo";
        default: break;
    }
    return open_front(c.spec) ? "an open cabinet" : "a door cabinet";
}

// Whether a plain undivided cabinet hangs no door on a side hinge.
bool hangs_no_door(const CabinetPlan& c) {
    const auto& s = c.spec;
    if (c.kind || c.corner || (s.dividers && !s.dividers->empty())) return false;
    switch (s.interior) {
        case sc::Interior::Drawers:
        case sc::Interior::CookerPlan:
        case sc::Interior::LiftUp: return true;
        case sc::Interior::Combo: return c.codes.combo_doors.value_or(1) <= 0;
        case sc::Interior::Shelf:
        case sc::Interior::StructureOnly: return open_front(s);
        default: return false;
    }
}

}  // namespace

std::vector<std::string> hinge_side_lines(const CabinetPlan& c, const sc::Codes& written,
                                          const batch_plan::PlanSettings& settings) {
    std::vector<std::string> out;
    const auto& s = c.spec;
    if (c.planned_away || !written.hinge_left || c.kind || c.corner || (s.dividers && !s.dividers->empty()) ||
        hangs_no_door(c))
        return out;
    // The count the door step is given: a combo's doors under its drawers
    // (one unless written), else the door plan's first entry.
    std::optional<int> count;
    if (s.interior == sc::Interior::Combo)
        count = c.codes.combo_doors.value_or(1);
    else if (s.door_plan && !s.door_plan->empty())
        count = s.door_plan->front();
    // A face frame's door with no count takes the smart rule over its
    // opening, which the frame's stiles narrow: told only where counted.
    if (s.construction == sc::Construction::FaceFrame && !count) return out;
    if (!build_choices::hangs_pair(count, settings.door_type, batch_plan::carcass_spec(c).width,
                                   c.codes.sink.value_or(false), settings.single_door_max_cm))
        return out;
    out.push_back(sc::describe(c.where) + ": " + (*written.hinge_left ? "HL" : "HR") +
                  " is not built on a pair of doors: each hangs on its outer side, the left door on its left and "
                  "the right door on its right");
    return out;
}

std::vector<std::string> missing_part_lines(const CabinetPlan& c, const sc::Codes& written, bool gola_grip) {
    std::vector<std::string> out;
    if (c.planned_away) return out;
    const std::string who = sc::describe(c.where);
    if (written.hinge_left && hangs_no_door(c)) {
        const bool flaps = c.spec.interior == sc::Interior::LiftUp;
        out.push_back(who + ": " + (*written.hinge_left ? "HL" : "HR") + " is not built on " + unit_of(c) + ": " +
                      (flaps ? "its flaps hinge on their top edge" : "it hangs no door"));
    }
    // Glass stands in a door's aluminium frame; a lift-up's flaps take it too.
    if (written.door_style == sc::DoorMaterial::AluGlass && hangs_no_door(c) &&
        c.spec.interior != sc::Interior::LiftUp) {
        const std::string code = written.alu_profile_w ? "GL" + mm(*written.alu_profile_w) : std::string("GL");
        out.push_back(who + ": " + code + " is not built on " + unit_of(c) + ": it hangs no door");
    }
    const bool plain_shelves =
        !c.kind && !c.corner && (c.spec.interior == sc::Interior::Shelf || c.spec.interior == sc::Interior::StructureOnly);
    if (written.corner_shelves.value_or(0) > 0 && !(c.corner && c.corner->l_shape)) {
        const std::string code = "CS" + std::to_string(*written.corner_shelves);
        out.push_back(who + ": " + code + " is not built on " + unit_of(c) +
                      ": corner shelves stand in an L corner unit" +
                      (plain_shelves && !written.shelf_count
                           ? "; write " + std::to_string(*written.corner_shelves) + " shelf for shelves in it"
                           : std::string()));
    }
    // A colour paints a cabinet's fronts: an open cabinet has none, and
    // aluminium and glass doors keep their frame's and their pane's finish.
    if (written.finish == sc::Wood::White && plain_shelves && !(c.spec.dividers && !c.spec.dividers->empty())) {
        const bool glass = c.codes.door_style == sc::DoorMaterial::AluGlass &&
                           c.spec.construction != sc::Construction::FaceFrame;
        if (hangs_no_door(c))
            out.push_back(who + ": WHITE paints a cabinet's fronts, and an open cabinet has none: nothing is painted");
        else if (glass)
            out.push_back(who + ": WHITE paints a cabinet's fronts, and its doors are aluminium and glass, which keep "
                                "their own finish: nothing is painted");
    }
    // NFP builds a drawer cabinet's wooden boxes with no front on them; gola
    // fronts, an aluminium set and a stove's drawer keep theirs. Behind a
    // face frame the boxes are wooden and gripless, their openings left open.
    const bool framed = c.spec.construction == sc::Construction::FaceFrame;
    const bool gola = !framed && c.codes.gola.value_or(gola_grip);
    if (written.front_panels == std::optional<bool>(false) && !c.kind && !c.corner &&
        !(c.spec.dividers && !c.spec.dividers->empty()) &&
        !(framed && c.spec.interior == sc::Interior::Drawers) &&
        (c.spec.interior == sc::Interior::Drawers || c.spec.interior == sc::Interior::CookerPlan)) {
        const bool stove = c.codes.stove.value_or(false);
        const char* why = stove ? "its drawer keeps its front"
                          : c.codes.drawer_style == sc::DrawerStyle::Alu ? "the set comes with its fronts"
                          : gola && c.spec.interior == sc::Interior::Drawers ? "its fronts are the gola's, gripped in its channels"
                                                                              : nullptr;
        if (why) out.push_back(who + ": NFP is not built on " + unit_of(c) + ": " + why);
    }
    if (written.finish == sc::Wood::White && !c.kind && !c.corner && !(c.spec.dividers && !c.spec.dividers->empty()) &&
        c.spec.interior == sc::Interior::Drawers && !c.codes.stove.value_or(false) &&
        (framed || c.codes.drawer_style != sc::DrawerStyle::Alu) && !gola &&
        c.codes.front_panels == std::optional<bool>(false))
        out.push_back(who + ": WHITE paints a cabinet's fronts, and its drawers are built with no fronts (NFP): "
                            "nothing is painted");
    return out;
}

std::vector<std::string> stock_lines(const CabinetPlan& c, const std::vector<double>& stocked_cm) {
    std::vector<std::string> out;
    if (c.planned_away || stocked_cm.empty()) return out;
    if (c.kind == sc::CabinetKind::Cover || c.kind == sc::CabinetKind::Dishwasher) return out;
    auto tell = [&](const std::optional<double>& t, const char* code, const char* what) {
        if (!t) return;
        auto gap = [&](double s) { return std::abs(s - *t); };
        const double nearest = *std::min_element(stocked_cm.begin(), stocked_cm.end(),
                                                 [&](double a, double b) { return gap(a) < gap(b); });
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

double hob_cut_cm(double cab_width, double stove_w_cm) { return std::min(stove_w_cm, cab_width - TOP_CUT_MARGIN_CM); }

std::vector<std::string> worktop_step_lines(const std::vector<CabinetPlan>& cabinets, const std::vector<bool>& built) {
    constexpr double TOUCH_CM = 1.0, LEVEL_CM = 0.5;
    // An L-shaped corner unit stands on its outer corner's height.
    auto base = [](const CabinetPlan& c) { return c.rect ? c.rect->origin[2] : c.corner->origin[2]; };
    auto top = [&](const CabinetPlan& c) { return base(c) + c.spec.height; };
    // What its TK raises it by (a DW gap rises with no plinth of its own).
    auto raise = [](const CabinetPlan& c) { return batch_plan::raised_by_tk(c) ? *c.codes.toekick_cm : 0.0; };
    auto foot = [&](const CabinetPlan& c) { return base(c) - raise(c); };
    // The plan of the stone over a cabinet: its boxes with the front
    // overhang before their fronts (a rectangle's at its origin's side, an L
    // arm's at its depth or, the Y arm's, at its width).
    auto stone = [](const CabinetPlan& c) {
        std::vector<batch_plan::Frame> out = batch_plan::standing_boxes(c);
        for (std::size_t i = 0; i < out.size(); ++i) {
            auto& f = out[i];
            if (c.corner && c.corner->l_shape) {
                (i == 0 ? f.depth : f.width) += countertop_plan::CT_FRONT_OV;
            } else {
                f.origin = util::along(f.origin, f.ddir, -countertop_plan::CT_FRONT_OV);
                f.depth += countertop_plan::CT_FRONT_OV;
            }
        }
        return out;
    };
    // Whether two plan boxes meet: within TOUCH_CM of each other along every
    // axis of either, and along a side of some length (not at a corner alone).
    auto meet = [](const batch_plan::Frame& a, const batch_plan::Frame& b) {
        auto corners = [](const batch_plan::Frame& f) {
            const util::Vec3 o = f.origin, x = util::along(o, f.wdir, f.width);
            return std::array<util::Vec3, 4>{o, x, util::along(x, f.ddir, f.depth), util::along(o, f.ddir, f.depth)};
        };
        const auto ca = corners(a), cb = corners(b);
        int along = 0;
        for (const util::Vec3& ax : {a.wdir, a.ddir, b.wdir, b.ddir}) {
            double a0 = 1e300, a1 = -1e300, b0 = 1e300, b1 = -1e300;
            for (const auto& q : ca) a0 = std::min(a0, q[0] * ax[0] + q[1] * ax[1]), a1 = std::max(a1, q[0] * ax[0] + q[1] * ax[1]);
            for (const auto& q : cb) b0 = std::min(b0, q[0] * ax[0] + q[1] * ax[1]), b1 = std::max(b1, q[0] * ax[0] + q[1] * ax[1]);
            const double overlap = std::min(a1, b1) - std::max(a0, b0);
            if (overlap < -TOUCH_CM) return false;
            if (overlap > TOUCH_CM) ++along;
        }
        return along >= 2;
    };
    // Cabinets whose stones meet: a run's cabinets end to end, a corner
    // unit and the runs at its ends, two runs' ends at an inside corner.
    auto beside = [&](const CabinetPlan& a, const CabinetPlan& b) {
        for (const auto& fa : stone(a))
            for (const auto& fb : stone(b))
                if (meet(fa, fb)) return true;
        return false;
    };
    // A dishwasher gap has no carcass, but the stone over it lies at its
    // height as over a cabinet, and steps where a neighbour's does not.
    auto stands = [&](const CabinetPlan& c) {
        const auto at = static_cast<std::size_t>(&c - cabinets.data());
        return !c.planned_away && (c.rect || c.corner) && !batch_plan::standing_boxes(c).empty() &&
               (c.counter_slab || c.kind == sc::CabinetKind::Dishwasher) &&
               (built.empty() || (at < built.size() && built[at]));
    };
    std::vector<std::string> out;
    for (const auto& c : cabinets) {
        if (!stands(c)) continue;
        // The lower neighbours' plinths where theirs differ, and the carcass
        // heights of those on its own plinth.
        std::vector<std::string> lower, heights;
        for (const auto& n : cabinets) {
            if (&n == &c || !stands(n) || !beside(c, n)) continue;
            if (std::abs(foot(n) - foot(c)) > LEVEL_CM || top(c) - top(n) <= LEVEL_CM) continue;
            const bool same_plinth = std::abs(raise(n) - raise(c)) <= LEVEL_CM;
            auto& into = same_plinth ? heights : lower;
            const std::string v = same_plinth ? cm(n.spec.height) : cm(raise(n));
            if (std::find(into.begin(), into.end(), v) == into.end()) into.push_back(v);
        }
        if (lower.empty() && heights.empty()) continue;
        auto joined = [](const std::vector<std::string>& v) {
            std::string out;
            for (std::size_t i = 0; i < v.size(); ++i) out += (i ? " and " : "") + v[i];
            return out;
        };
        // Each cause of the step once: the plinths that differ, then the
        // carcasses' heights on one plinth.
        std::string why;
        if (!lower.empty()) why = util::format("its plinth is %s cm, its neighbours' %s", cm(raise(c)), joined(lower));
        if (!heights.empty())
            why += (why.empty() ? "" : "; ") +
                   util::format("its %s is %s cm high, its neighbours' %s",
                                c.kind == sc::CabinetKind::Dishwasher ? "dishwasher gap" : "carcass", cm(c.spec.height),
                                joined(heights));
        out.push_back(util::format("the worktop steps at %s: %s", sc::describe(c.where), why));
    }
    return out;
}

std::string dishwasher_gap_line(const CabinetPlan& c, double gap_h, double dw_h) {
    if (gap_h <= dw_h + 0.5) return "";
    return util::format("%s: its dishwasher gap is %s cm high to the worktop, %s cm over the shop standard's %s cm "
                        "dishwasher: raise the machine on its feet or fit a taller one",
                        sc::describe(c.where), cm(gap_h), cm(gap_h - dw_h), cm(dw_h));
}

std::vector<std::string> lines_of_built(const std::vector<std::string>& lines, const std::vector<std::string>& unbuilt) {
    // Where a line first names `name` whole ("Cabinet 1" is not "Cabinet 12"), or npos.
    auto named_at = [](const std::string& line, const std::string& name) {
        for (auto at = line.find(name); at != std::string::npos; at = line.find(name, at + 1)) {
            const auto end = at + name.size();
            const bool whole_start = at == 0 || !std::isalnum(static_cast<unsigned char>(line[at - 1]));
            const bool whole_end = end == line.size() || !std::isalnum(static_cast<unsigned char>(line[end]));
            if (whole_start && whole_end) return at;
        }
        return std::string::npos;
    };
    static const std::string word = "Cabinet ";
    // The cabinet named at `at` ("Cabinet 17"), or "".
    auto cabinet_at = [](const std::string& line, std::size_t at) {
        if (line.compare(at, word.size(), word) != 0) return std::string();
        auto end = at + word.size();
        while (end < line.size() && std::isdigit(static_cast<unsigned char>(line[end]))) ++end;
        return end > at + word.size() ? line.substr(at, end - at) : std::string();
    };
    // The cabinets a line is about: the first it names, and those it names
    // with it ("Cabinet 3 and Cabinet 4", "Cabinet 3 (sketch "Base run"),
    // Cabinet 4 (...) and Cabinet 5"); none when it names none.
    auto subject = [&](const std::string& line) {
        std::vector<std::string> out;
        std::size_t at = line.find(word);
        while (at != std::string::npos &&
               ((at > 0 && std::isalnum(static_cast<unsigned char>(line[at - 1]))) || cabinet_at(line, at).empty()))
            at = line.find(word, at + 1);
        while (at != std::string::npos) {
            const std::string name = cabinet_at(line, at);
            if (name.empty()) break;
            out.push_back(name);
            std::size_t end = at + name.size();
            // Its place, "(sketch ...)", read past whole.
            if (line.compare(end, 2, " (") == 0) {
                int depth = 0;
                std::size_t k = end + 1;
                for (; k < line.size(); ++k) {
                    if (line[k] == '(') ++depth;
                    if (line[k] == ')' && --depth == 0) break;
                }
                if (k == line.size()) break;
                end = k + 1;
            }
            at = std::string::npos;
            for (const char* joint : {", ", " and ", ", and "})
                if (line.compare(end, std::strlen(joint), joint) == 0 && !cabinet_at(line, end + std::strlen(joint)).empty())
                    at = end + std::strlen(joint);
        }
        return out;
    };
    std::vector<std::string> out;
    for (const auto& line : lines) {
        // A line is about the cabinet it names first: "Cabinet 17 (...): its
        // door ... meets Cabinet 15", "A construction line in Cabinet 1 ...".
        std::vector<std::string> met;
        for (const auto& n : unbuilt)
            if (!n.empty() && named_at(line, n) != std::string::npos &&
                std::find(met.begin(), met.end(), n) == met.end())
                met.push_back(n);
        if (met.empty()) {
            out.push_back(line);
            continue;
        }
        // It goes when every cabinet it is about is unbuilt; one that tells
        // of a built one too (a worktop over two cabinets) stays for it.
        const auto about = subject(line);
        if (!about.empty() && std::all_of(about.begin(), about.end(), [&](const std::string& n) {
                return std::find(met.begin(), met.end(), n) != met.end();
            }))
            continue;
        // Kept: it tells what was built for a cabinet that stands, planned
        // against (or over with) a neighbour drawn beside it that does not.
        std::sort(met.begin(), met.end(), [&](const std::string& a, const std::string& b) {
            return named_at(line, a) < named_at(line, b);
        });
        std::string who;
        for (std::size_t i = 0; i < met.size(); ++i) who += (i == 0 ? "" : i + 1 == met.size() ? " and " : ", ") + met[i];
        out.push_back(line + "; " + who +
                      (met.size() == 1 ? " is drawn there but was not built: its own line says why"
                                       : " are drawn there but were not built: their own lines say why"));
    }
    return out;
}

std::vector<std::pair<std::size_t, std::string>> open_back_lines(const std::vector<CabinetPlan>& cabinets,
                                                                 const std::vector<util::Segment>& walls) {
    // What stands behind a back, from INSIDE_CM in front of it (a wall's
    // jog the carcass stands over) to REACH_CM behind it, over more than half
    // its width in all, closes it.
    constexpr double INSIDE_CM = 15.0, REACH_CM = 5.0, SQUARE = 0.02;
    std::vector<std::pair<std::size_t, std::string>> out;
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
            const double dx = x - r.origin[0], dy = y - r.origin[1];
            return std::array<double, 2>{dx * r.wdir[0] + dy * r.wdir[1], dx * r.ddir[0] + dy * r.ddir[1]};
        };
        // How much of the back's width a stretch from u0 to u1, v0 to v1 deep, closes.
        auto covered = [&](double u0, double u1, double v0, double v1) {
            if (v1 < r.depth - INSIDE_CM || v0 > r.depth + REACH_CM) return 0.0;
            return std::max(0.0, std::min(r.width, u1) - std::max(0.0, u0));
        };
        double closed = 0.0;
        for (const auto& w : walls) {
            const auto a = local(w[0][0], w[0][1]), b = local(w[1][0], w[1][1]);
            const double len = std::hypot(b[0] - a[0], b[1] - a[1]);
            if (len < 1e-9 || std::abs(b[1] - a[1]) > SQUARE * len) continue;  // not along the back
            closed += covered(std::min(a[0], b[0]), std::max(a[0], b[0]), std::min(a[1], b[1]), std::max(a[1], b[1]));
        }
        for (const auto& o : cabinets) {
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
            if (v1 > r.depth + 0.5) closed += covered(u0, u1, std::max(v0, r.depth), v1);
        }
        if (closed <= r.width / 2)
            out.emplace_back(at, util::format("%s's back faces the room: draw a CVR behind it (%s)", c.name,
                                              sc::describe(c.where)));
    }
    return out;
}

std::vector<std::string> window_lines(const std::vector<CabinetPlan>& cabinets, const room::RoomPlan& plan) {
    std::vector<std::string> out;
    for (const auto& c : cabinets) {
        if (c.planned_away || !c.rect) continue;
        const auto& r = *c.rect;
        const double z0 = r.origin[2], z1 = z0 + c.spec.height;
        std::vector<util::Vec3> corners;
        for (const double u : {0.0, r.width})
            for (const double v : {0.0, r.depth}) corners.push_back(util::along(util::along(r.origin, r.wdir, u), r.ddir, v));
        // The longest stretch it covers of a window (a wall unit's) and of a
        // door (any cabinet's: nobody passes a door behind a cabinet).
        double window = 0.0, door = 0.0;
        for (const auto& op : plan.openings) {
            const bool is_door = op.kind == room::OpeningKind::Door;
            if (!is_door && !c.spec.upper) continue;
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
                (is_door ? door : window) = std::max(is_door ? door : window, along);
        }
        if (window > 0.0)
            out.push_back(util::format("%s: it hangs in front of a window of the room for %s cm; move it clear of "
                                       "the window",
                                       sc::describe(c.where), cm(std::round(window))));
        if (door > 0.0)
            out.push_back(util::format("%s: it stands in front of a door of the room for %s cm, closing it; move it "
                                       "clear of the door, or move the door",
                                       sc::describe(c.where), cm(std::round(door))));
    }
    return out;
}

}  // namespace morvel::build_notes
