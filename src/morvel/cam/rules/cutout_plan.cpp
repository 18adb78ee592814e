/*
 * Turns a sheet plan and the cut-out settings into an ordered list of steps, each a planned cut,
 * report text or both. plan_cutouts works on its own copy of the sheet, settles the depth and the
 * cutter, puts the centreline passes first and then adds the passes of one hold mode.
 * plan_tab_removal reads that finished plan afterwards and adds passes only when the hold mode is
 * tabs. Passes name their chains by list and index, so ordering them rearranges references and
 * leaves the geometry where it is.
 */
#include "morvel/cam/rules/cutout_plan.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <map>
#include <optional>
#include <set>

#include "util/format.h"
#include "util/pyvalue.h"

namespace morvel::machining_setup {

namespace rules = toolpath_rules;
using op_kinds::Cut;
using util::format;

namespace {

constexpr const char* DASH = "\xE2\x80\x94";
constexpr const char* WARN = "\xE2\x9A\xA0";

std::vector<std::size_t> indexes(std::size_t n) {
    std::vector<std::size_t> v(n);
    for (std::size_t i = 0; i < n; ++i) v[i] = i;
    return v;
}

// The closed parts among idxs, in order.
std::vector<std::size_t> closed_of(const SheetPlan& p, const std::vector<std::size_t>& idxs) {
    std::vector<std::size_t> out;
    // An index past the last part is dropped here, so callers can hand over index lists as they
    // stand. The order given is kept, and so are duplicates.
    for (auto i : idxs)
        if (i < p.parts() && !p.is_open(i)) out.push_back(i);
    return out;
}

// The shared parts among idxs that have a through opening.
std::vector<std::size_t> open_with_openings(const CutoutPlan& cp, const std::vector<std::size_t>& idxs) {
    std::vector<std::size_t> out;
    // A part with no entry in openings counts as having no opening. Closed parts are left out
    // because the callers already pass those as bodies of the same cut.
    for (auto i : idxs)
        if (i < cp.sheet.parts() && cp.sheet.is_open(i) && i < cp.openings.size() && cp.openings[i] > 0)
            out.push_back(i);
    return out;
}

CutStep step(PlannedCut cut) { return {std::move(cut), {}}; }

// The cut stays at its default; only the text is filled, so the step carries a line for the report
// at its place in the order.
CutStep text_line(std::string line) {
    CutStep s;
    s.text.line(std::move(line));
    return s;
}

// Sets the call, the name and the bodies only. Callers add inner openings, lines, tabs or a skin
// bottom afterwards, and the finish passes replace the call.
PlannedCut contour(Cut name, std::vector<std::size_t> bodies) {
    PlannedCut c;
    c.call = CutCall::Contour;
    c.name = name;
    c.bodies = std::move(bodies);
    return c;
}

std::vector<LineRef> refs(LineList list, std::size_t n) {
    std::vector<LineRef> out;
    for (std::size_t k = 0; k < n; ++k) out.push_back({list, k});
    return out;
}

// The cutter whose flutes reach the cut-outs' depth, with its notes.
void choose_cutter(CutoutPlan& cp, const CutoutInput& in, util::Report& report) {
    // The bottom is subtracted, so one below zero adds to the reach: a depth of 1.8 cm and a
    // bottom of -0.02 cm ask for 1.82 cm of flute, printed as 18.2 mm.
    const double reach_cm = cp.cut_depth_cm - in.cutout_bottom_cm;
    const auto reach = cutout_reach::reach_through(cutout_reach::Cutter{in.tool_d_cm.value_or(0), in.flute_cm},
                                                   in.mills, reach_cm);
    // The cutter in hand reaches: cp.cutter keeps its default and nothing is reported.
    if (reach.pick == cutout_reach::Pick::Run) return;
    if (reach.pick == cutout_reach::Pick::Longer) {
        cp.cutter = Cutter::Longer;
        // An index into in.mills, so it means something only beside that same list in the same
        // order.
        cp.longer = reach.longer;
        report.note(format("%s: the cut-outs are %.1f mm deep: cut with the %.1f mm long cutter of the same "
                           "diameter.",
                           in.label, reach_cm * 10.0, in.mills[reach.longer].flute_cm.value_or(0) * 10.0));
        return;
    }
    // This value stops the planning: plan_cutouts returns before adding a step, and
    // plan_tab_removal returns an empty list when it sees it.
    cp.cutter = Cutter::None;
    report.warn(format("%s: %s the cut-outs are %.1f mm deep and the \xC3\x98%g mm cutter reaches %.1f mm %s no cut-out "
                       "made; nest the board again with the gap of a cutter that reaches through it, or add a cutter "
                       "of that diameter that does.",
                       in.label, WARN, reach_cm * 10.0, util::round_half_even(in.tool_d_cm.value_or(0) * 10, 2),
                       *in.flute_cm * 10.0, DASH));
    report.line("  cutout: the cutter does not reach through the board " + std::string(DASH) + " none made");
    cp.uncut_why = reach.narrowest_cm
                       ? cutout_reach::short_cutter_text(in.tool_d_cm.value_or(0), *in.flute_cm, in.board_thickness_cm)
                       : cutout_reach::beyond_reach_text(reach_cm, in.board_thickness_cm);
}

// Every skin pass comes before the first finish pass, so the skin still holds the whole sheet
// while the deep cutting is done. The finish then follows the same order, closed parts before
// shared edges.
void onion_steps(CutoutPlan& cp) {
    const SheetPlan& p = cp.sheet;
    const auto all = indexes(p.parts());
    const auto closed_all = closed_of(p, all);
    const auto inner_all = open_with_openings(cp, all);
    const auto skin_bot_mm = p._onion_bot_mm;
    // Openings count on their own: a sheet where each part shares an edge has no closed body, yet
    // an opening inside one of them still needs this cut, with empty bodies and inner_only filled.
    if (!closed_all.empty() || !inner_all.empty()) {
        PlannedCut c = contour(Cut::CutoutSkin, closed_all);
        c.inner_only = inner_all;
        c.skin_bottom_mm = skin_bot_mm;
        cp.steps.push_back(step(c));
    }
    const auto open_all = open_lines_of(cp.sheet, cp.n_open, all);
    if (!open_all.empty()) {
        PlannedCut c = contour(Cut::CutoutSkinShared, {});
        c.lines = open_all;
        c.skin_bottom_mm = skin_bot_mm;
        cp.steps.push_back(step(c));
    }
    if (!closed_all.empty() || !inner_all.empty()) {
        PlannedCut c = contour(Cut::SkinFinish, closed_all);
        c.call = CutCall::SkinFinish;
        c.inner_only = inner_all;
        cp.steps.push_back(step(c));
    }
    // The finish of the shared edges runs along the centerline passes too.
    auto fin_open = open_all;
    // plan_cutouts gives the centreline passes the same skin bottom, so leaving them out here
    // would leave their skin uncut. With 4 open chains and 2 centrelines the text below counts 6.
    for (const auto& r : refs(LineList::CommonLine, cp.n_common)) fin_open.push_back(r);
    if (!fin_open.empty()) {
        PlannedCut c = contour(Cut::SkinFinishShared, {});
        c.call = CutCall::SkinFinish;
        c.lines = fin_open;
        cp.steps.push_back(step(c));
    }
    CutStep said;
    const double skin_mm = cp.onion_skin_cm * 10.0;
    said.text.note(format("%s: onion-skin hold %s %.1f mm skin left by the cutout, freed by the skin-finish pass. "
                          "Measure the REAL board thickness or the skin is fiction.",
                          cp.label, DASH, skin_mm));
    said.text.line(format("  hold: onion skin %.1f mm + finish pass(es)%s", skin_mm,
                          fin_open.empty() ? std::string() : format(" incl. %d shared-edge chain(s)", fin_open.size())));
    cp.steps.push_back(std::move(said));
}

// Parts are split by where their tabs come from, because one cut carries one tab source. The
// openings follow all the outlines, and the tab report closes the list.
void tab_steps(CutoutPlan& cp) {
    const SheetPlan& p = cp.sheet;
    if (!p.closed_pos.empty()) {
        PlannedCut c = contour(Cut::Cutout, closed_of(p, p.closed_pos));
        c.tabs = true;
        c.tab_points = c.tab_status = TabSource::Closed;
        cp.steps.push_back(step(c));
    }
    // A part without tabs that shares an edge joins the open parts here, so that its chains run in
    // the shared pass.
    std::vector<std::size_t> open_idxs = p.open_pos;
    for (auto i : p.notab_idx)
        if (p.shares(i)) open_idxs.push_back(i);
    if (auto lines = open_lines_of(cp.sheet, cp.n_open, open_idxs); !lines.empty()) {
        PlannedCut c = contour(Cut::CutoutShared, {});
        c.lines = std::move(lines);
        // Without open tab points the shared chains are still cut, with tabs off; tab_status names
        // the open source either way.
        c.tabs = cp.guide_made && !p.open_pt_specs.empty();
        c.tab_points = c.tab_status = TabSource::Open;
        cp.steps.push_back(step(c));
    }
    if (const auto even = closed_of(p, p.even_idx); !even.empty()) {
        // No tab source is named for these parts, unlike the closed and shared cuts above; only
        // the tabs flag is set.
        PlannedCut c = contour(Cut::CutoutEvenTabs, even);
        c.tabs = true;
        cp.steps.push_back(step(c));
    }
    std::vector<std::size_t> notab_closed;
    // A part with an entry in cl_spans is skipped unless force_closed names it too. closed_of then
    // drops those that are open, so the cut gets closed outlines only.
    for (auto i : p.notab_idx)
        if (!p.cl_spans.count(i) || p.force_closed.count(i)) notab_closed.push_back(i);
    if (!notab_closed.empty()) cp.steps.push_back(step(contour(Cut::CutoutVacuumHeld, closed_of(p, notab_closed))));
    // Closed and shared parts are both gathered, since none of the tabbed cuts above sets
    // inner_only. The other hold modes cut the openings together with the outlines instead.
    std::vector<std::size_t> holes;
    for (std::size_t i = 0; i < p.parts(); ++i)
        if (i < cp.openings.size() && cp.openings[i] > 0) holes.push_back(i);
    if (!holes.empty()) {
        PlannedCut c = contour(Cut::CutoutOpenings, {});
        c.inner_only = holes;
        CutStep s = step(c);
        s.text.line(format("  openings: %d part(s) with a cut-out inside them %s cut in a separate TAB-FREE op",
                           holes.size(), DASH));
        cp.steps.push_back(std::move(s));
    }
    CutStep report;
    tab_report(p, cp.tab_width_cm, cp.label, report.text);
    cp.steps.push_back(std::move(report));
}

// Nothing but the table holds the parts, so neither cut turns tabs on or sets a skin bottom, and
// one pass takes the closed outlines with the openings of the shared parts.
void vacuum_steps(CutoutPlan& cp) {
    const SheetPlan& p = cp.sheet;
    const auto all = indexes(p.parts());
    const auto closed_all = closed_of(p, all);
    const auto inner_all = open_with_openings(cp, all);
    if (!closed_all.empty() || !inner_all.empty()) {
        PlannedCut c = contour(Cut::Cutout, closed_all);
        c.inner_only = inner_all;
        cp.steps.push_back(step(c));
    }
    if (auto lines = open_lines_of(cp.sheet, cp.n_open, all); !lines.empty()) {
        PlannedCut c = contour(Cut::CutoutShared, {});
        c.lines = std::move(lines);
        c.tab_status = TabSource::Open;
        cp.steps.push_back(step(c));
    }
    cp.steps.push_back(text_line("  hold: none (vacuum table)"));
}

}  // namespace

// The skin added here is the input's skin_cm, a value separate from onion_skin_cm: a 1.8 cm board
// with 0.02 cm gives 1.82 cm.
double cut_depth_of(double board_thickness_cm, double skin_cm) { return board_thickness_cm + skin_cm; }

double footprint_cm2(const SheetPlan& p, std::size_t i) {
    // A part without a box counts as larger than any other, so it never wins a search for the
    // smallest footprint.
    if (i >= p._boxes.size() || !p._boxes[i]) return std::numeric_limits<double>::infinity();
    const auto& b = *p._boxes[i];
    // The box holds two opposite corners: {10, 0, 70, 40} gives 60 x 40 = 2400. The absolute value
    // keeps the area positive when one side is reversed.
    return std::abs((b[2] - b[0]) * (b[3] - b[1]));
}

std::vector<LineRef> open_lines_of(const SheetPlan& p, std::size_t n_open, const std::vector<std::size_t>& idxs) {
    const std::set<std::size_t> want(idxs.begin(), idxs.end());
    std::vector<std::size_t> kept, owners;
    std::vector<rules::Chain> chains;
    std::map<std::size_t, double> area;
    for (std::size_t k = 0; k < n_open && k < p.open_perim_idx.size(); ++k) {
        const std::size_t owner = p.open_perim_idx[k];
        if (!want.count(owner)) continue;
        kept.push_back(k);
        owners.push_back(owner);
        // A missing chain still gets an empty entry, because kept, owners and chains must stay
        // parallel for the ordering below.
        chains.push_back(k < p.open_perim_specs.size() ? p.open_perim_specs[k] : rules::Chain{});
        if (!area.count(owner) && owner < p.parts()) area[owner] = footprint_cm2(p, owner);
    }
    std::vector<LineRef> out;
    if (kept.empty()) return out;
    // The ordering returns positions in kept, which are mapped back to positions in the sheet's
    // list. With owners {2, 5, 2} and only part 2 wanted, kept is {0, 2}, and position 1 means
    // chain 2.
    for (auto k : rules::smallest_part_first(owners, area, &chains)) out.push_back({LineList::OpenPerimeter, kept[k]});
    return out;
}

std::vector<std::size_t> centerline_tab_parts(const SheetPlan& p, std::size_t k) {
    std::vector<std::size_t> out;
    if (k >= p.cl_rem_specs.size() || p.cl_rem_specs[k].empty()) return out;
    const auto& c = p.cl_rem_specs[k];
    // The middle between the first and the last point stands for the tab's place on the pass.
    const double mx = (c.front()[0] + c.back()[0]) / 2, my = (c.front()[1] + c.back()[1]) / 2;
    const double reach = 2 * p.r_off + 0.1;
    for (std::size_t i = 0; i < p.rects.size(); ++i) {
        if (!p.rects[i]) continue;
        const auto& r = *p.rects[i];
        // Distance from that point to the rectangle along each axis, zero within its span. For a
        // rectangle from (0, 0) to (60, 40) and the point (60.2, 20), dx is 0.2 and dy is 0, so
        // the part counts when the reach is at least 0.2.
        const double dx = std::max({r[0] - mx, 0.0, mx - r[2]}), dy = std::max({r[1] - my, 0.0, my - r[3]});
        if (std::hypot(dx, dy) <= reach) out.push_back(i);
    }
    return out;
}

std::size_t centerline_tab_owner(const SheetPlan& p, std::size_t k) {
    // The part count serves as "no owner" and is returned when no part lies near or none of them
    // has a box. On equal footprints the lower index wins, as the comparison is strict.
    std::size_t owner = p.parts();
    double best = std::numeric_limits<double>::infinity();
    for (auto i : centerline_tab_parts(p, k)) {
        const double a = footprint_cm2(p, i);
        if (a < best) best = a, owner = i;
    }
    return owner;
}

// Returns the pass indexes in cutting order. owners, holds and chains run in parallel, one entry
// per pass; holds lists each part that the tab of that pass keeps in place, which may be more than
// its owner.
std::vector<std::size_t> freeing_order(const SheetPlan& p, const std::vector<std::size_t>& owners,
                                       const std::vector<std::vector<std::size_t>>& holds,
                                       const std::vector<rules::Chain>& chains) {
    std::map<std::size_t, double> area;
    // An owner past the last part, as centerline_tab_owner returns when it finds none, gets area
    // 0.
    for (auto o : owners)
        if (!area.count(o)) area[o] = o < p.parts() ? footprint_cm2(p, o) : 0.0;
    // The rank of each owner's group, smallest first (equal footprints in
    // the order their parts first appear).
    std::map<std::size_t, std::size_t> first_seen;
    for (std::size_t k = 0; k < owners.size(); ++k) first_seen.emplace(owners[k], k);
    // Must agree with the order in which the groups are finally cut, because it decides which
    // group frees a part.
    auto later = [&](std::size_t a, std::size_t b) {
        if (area[a] != area[b]) return area[a] > area[b];
        return first_seen[a] > first_seen[b];
    };
    // A part comes free in the group of the last owner among its passes.
    // Where that is not its own group, that group goes after its equals and
    // the passes it shares with the part after the rest of it.
    std::map<std::size_t, std::size_t> freed_by;
    for (std::size_t k = 0; k < owners.size(); ++k)
        for (auto part : holds[k]) {
            auto [it, fresh] = freed_by.emplace(part, owners[k]);
            if (!fresh && later(owners[k], it->second)) it->second = owners[k];
        }
    std::vector<std::size_t> keys(owners);
    std::map<std::size_t, double> key_area(area);
    std::set<std::size_t> bumped;
    // Example with areas 100 for part 0 and 300 for part 1: both passes belong to part 0, the
    // first holds {0} and the second {0, 1}. Part 1 comes free in the group of part 0, so that
    // group is bumped.
    for (const auto& [part, by] : freed_by)
        if (by != part && by < p.parts() && part < p.parts()) bumped.insert(by);
    // The nudges stay far below any two footprints that differ.
    double most = 0.0;
    for (const auto& [o, a] : area) most = std::max(most, a);
    // Smaller than the 2e-7 used below, so the rest of a bumped group stays ahead of the passes
    // split off from it.
    for (auto by : bumped) key_area[by] = area[by] + 1e-7;
    for (std::size_t k = 0; k < owners.size(); ++k) {
        if (!bumped.count(owners[k])) continue;
        // The passes that free a larger part go last, the largest it frees last of all.
        std::optional<std::size_t> frees;
        for (auto part : holds[k])
            if (part != owners[k] && part < p.parts() && freed_by[part] == owners[k] &&
                (!frees || footprint_cm2(p, part) > footprint_cm2(p, *frees)))
                frees = part;
        if (!frees) continue;
        // The extra 1 also keeps the key clear of the part count itself, which stands for "no
        // owner". In the example of two parts, the second pass gets key 2 + 1 + 1 = 4 and runs
        // after the first.
        keys[k] = p.parts() + 1 + *frees;  // a key of its own, past every part's index
        key_area[keys[k]] = area[owners[k]] + 2e-7 + 1e-7 * footprint_cm2(p, *frees) / (1.0 + most);
    }
    return rules::smallest_part_first(keys, key_area, &chains);
}

CutoutPlan plan_cutouts(const SheetPlan& plan, const CutoutInput& in, util::Report& report) {
    CutoutPlan cp;
    cp.cut_depth_cm = cut_depth_of(in.board_thickness_cm, in.skin_cm);
    cp.sheet = plan;
    // Works on the copy, so the caller's plan is unchanged. Without a guide the counts below are
    // not filled in either, and the loops over guide chains are bounded by them.
    if (!in.guide_made) degrade_without_guide(cp.sheet);
    if (in.guide_made) {
        cp.n_removal = plan.rem_specs.size();
        cp.n_common = plan.cl_center_specs.size();
        cp.n_common_removal = plan.cl_rem_specs.size();
        cp.n_open = plan.open_perim_specs.size();
    }
    cp.hold_mode = in.hold_mode;
    cp.openings = in.openings;
    cp.tab_width_cm = in.tab_width_cm;
    cp.onion_skin_cm = in.onion_skin_cm;
    cp.guide_made = in.guide_made;
    cp.label = in.label;
    // Needs cut_depth_cm from above, as the reach is worked out from it.
    choose_cutter(cp, in, report);
    if (cp.cutter == Cutter::None) return cp;

    const SheetPlan& p = cp.sheet;
    if (cp.n_common > 0) {
        // No centreline frees a part (the cut-outs come after): nearest first.
        PlannedCut c;
        c.call = CutCall::CommonLine;
        if (p.cl_center_specs.size() == cp.n_common) {
            // One shared owner and no areas put all the passes in a single group, so only the
            // chains themselves decide the order.
            for (auto k : rules::smallest_part_first(std::vector<std::size_t>(cp.n_common, 0), {}, &p.cl_center_specs))
                c.lines.push_back({LineList::CommonLine, k});
        } else {
            c.lines = refs(LineList::CommonLine, cp.n_common);
        }
        c.tabs = in.hold_mode == HoldMode::Tabs;
        c.tab_points = TabSource::CommonLine;
        c.skin_bottom_mm = p._onion_bot_mm;
        CutStep s = step(c);
        s.text.line(format("  common line: %d centerline pass(es) over %d shared edge pair(s)", cp.n_common,
                           p.cl_segs.size()));
        cp.steps.push_back(std::move(s));
    }
    switch (in.hold_mode) {
        case HoldMode::Onion: onion_steps(cp); break;
        case HoldMode::Tabs: tab_steps(cp); break;
        case HoldMode::None: vacuum_steps(cp); break;
    }
    return cp;
}

// The two flags tell whether the positioned passes for closed and for shared parts can be used.
// When one is false, closed parts fall back to a band pass and shared edges get only a note; the
// centreline removals do not depend on either.
std::vector<CutStep> plan_tab_removal(const CutoutPlan& cp, bool closed_planned, bool open_planned) {
    std::vector<CutStep> out;
    if (cp.cutter == Cutter::None || cp.hold_mode != HoldMode::Tabs) return out;
    const SheetPlan& p = cp.sheet;
    std::vector<LineRef> rem_closed, rem_open, include;
    std::vector<std::size_t> closed_owner, open_owner, include_owner;
    std::vector<rules::Chain> closed_chain, open_chain, include_chain;
    // Sorts the positioned passes by whether their part is open, keeping reference, owner and
    // chain in step in each half.
    for (std::size_t k = 0; k < cp.n_removal && k < p.rem_idx.size(); ++k) {
        const bool open = p.is_open(p.rem_idx[k]);
        (open ? rem_open : rem_closed).push_back({LineList::Removal, k});
        (open ? open_owner : closed_owner).push_back(p.rem_idx[k]);
        (open ? open_chain : closed_chain).push_back(k < p.rem_specs.size() ? p.rem_specs[k] : rules::Chain{});
    }
    if (!rem_closed.empty() && closed_planned) {
        include.insert(include.end(), rem_closed.begin(), rem_closed.end());
        include_owner.insert(include_owner.end(), closed_owner.begin(), closed_owner.end());
        include_chain.insert(include_chain.end(), closed_chain.begin(), closed_chain.end());
    } else if (!p.closed_pos.empty()) {
        // Also reached when the flag is true but no closed removal pass exists, so closed parts
        // with tab positions still get their tabs removed.
        PlannedCut c;
        c.call = CutCall::BandRemoval;
        c.bodies = closed_of(p, p.closed_pos);
        CutStep s = step(c);
        s.text.line(std::string("  tab removal (closed): positions not taken ") + DASH + " bottom-band pass");
        out.push_back(std::move(s));
    }
    if (!rem_open.empty() && open_planned) {
        include.insert(include.end(), rem_open.begin(), rem_open.end());
        include_owner.insert(include_owner.end(), open_owner.begin(), open_owner.end());
        include_chain.insert(include_chain.end(), open_chain.begin(), open_chain.end());
    } else if (!rem_open.empty()) {
        CutStep s;
        s.text.note(format("%s: shared-edge tab positions not taken %s those tabs are evenly spaced along the open "
                           "chains; remove them by hand or in simulation.",
                           cp.label, DASH));
        out.push_back(std::move(s));
    }
    std::vector<std::vector<std::size_t>> include_holds;
    // An ordinary tab holds its own part alone, while a centreline tab below holds each part
    // within reach of it.
    for (auto o : include_owner) include_holds.push_back({o});
    for (std::size_t k = 0; k < cp.n_common_removal; ++k) {
        include.push_back({LineList::CommonLineRemoval, k});
        include_owner.push_back(centerline_tab_owner(p, k));
        include_holds.push_back(centerline_tab_parts(p, k));
        include_chain.push_back(k < p.cl_rem_specs.size() ? p.cl_rem_specs[k] : rules::Chain{});
    }
    if (!include.empty()) {
        // The last tab of each part frees it: smallest part first.
        PlannedCut c;
        c.call = CutCall::ChainRemoval;
        // The order refers to positions in include, so the four include lists must have grown
        // together, entry for entry.
        for (auto k : freeing_order(p, include_owner, include_holds, include_chain)) c.lines.push_back(include[k]);
        CutStep s = step(c);
        s.text.line(format("  tab removal: %d passes, each CENTRED on its tab \xC2\xB1 %.0f mm (tab %.0f + 5 mm), "
                           "tool-center, comp off %s never reaches a corner",
                           c.lines.size(), p._rem_half * 10.0, cp.tab_width_cm * 10.0, DASH));
        out.push_back(std::move(s));
    }
    // These parts have no tab positions to centre a pass on, so they get a band pass whatever the
    // flags say.
    if (const auto even = closed_of(p, p.even_idx); !even.empty()) {
        PlannedCut c;
        c.call = CutCall::BandRemoval;
        c.bodies = even;
        CutStep s = step(c);
        s.text.line("  tab removal (even parts): bottom-band pass");
        out.push_back(std::move(s));
    }
    return out;
}

}  // namespace morvel::machining_setup
