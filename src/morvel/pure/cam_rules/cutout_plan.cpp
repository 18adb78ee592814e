#include "morvel/pure/cam_rules/cutout_plan.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <map>
#include <optional>
#include <set>
#include <tuple>

#include "util/format.h"
#include "util/plan_geometry.h"
#include "util/pyvalue.h"
#include "util/union_find.h"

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
    for (auto i : idxs)
        if (i < p.parts() && !p.is_open(i)) out.push_back(i);
    return out;
}

// The shared parts among idxs that have a through opening.
std::vector<std::size_t> open_with_openings(const CutoutPlan& cp, const std::vector<std::size_t>& idxs) {
    std::vector<std::size_t> out;
    for (auto i : idxs)
        if (i < cp.sheet.parts() && cp.sheet.is_open(i) && i < cp.openings.size() && cp.openings[i] > 0)
            out.push_back(i);
    return out;
}

CutStep step(PlannedCut cut) { return {std::move(cut), {}}; }

CutStep text_line(std::string line) {
    CutStep s;
    s.text.line(std::move(line));
    return s;
}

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
    const double reach_cm = cp.cut_depth_cm - in.cutout_bottom_cm;
    const auto reach = cutout_reach::reach_through(cutout_reach::Cutter{in.tool_d_cm.value_or(0), in.flute_cm},
                                                   in.mills, reach_cm);
    if (reach.pick == cutout_reach::Pick::Run) return;
    if (reach.pick == cutout_reach::Pick::Longer) {
        cp.cutter = Cutter::Longer;
        cp.longer = reach.longer;
        report.note(format("%s: the cut-outs are %.1f mm deep: cut with the %.1f mm long cutter of the same "
                           "diameter.",
                           in.label, reach_cm * 10.0, in.mills[reach.longer].flute_cm.value_or(0) * 10.0));
        return;
    }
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

void onion_steps(CutoutPlan& cp) {
    const SheetPlan& p = cp.sheet;
    const auto all = indexes(p.parts());
    const auto closed_all = closed_of(p, all);
    const auto inner_all = open_with_openings(cp, all);
    const auto skin_bot_mm = p._onion_bot_mm;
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

void tab_steps(CutoutPlan& cp) {
    const SheetPlan& p = cp.sheet;
    if (!p.closed_pos.empty()) {
        PlannedCut c = contour(Cut::Cutout, closed_of(p, p.closed_pos));
        c.tabs = true;
        c.tab_points = c.tab_status = TabSource::Closed;
        cp.steps.push_back(step(c));
    }
    std::vector<std::size_t> open_idxs = p.open_pos;
    for (auto i : p.notab_idx)
        if (p.shares(i)) open_idxs.push_back(i);
    if (auto lines = open_lines_of(cp.sheet, cp.n_open, open_idxs); !lines.empty()) {
        PlannedCut c = contour(Cut::CutoutShared, {});
        c.lines = std::move(lines);
        c.tabs = cp.guide_made && !p.open_pt_specs.empty();
        c.tab_points = c.tab_status = TabSource::Open;
        cp.steps.push_back(step(c));
    }
    if (const auto even = closed_of(p, p.even_idx); !even.empty()) {
        PlannedCut c = contour(Cut::CutoutEvenTabs, even);
        c.tabs = true;
        cp.steps.push_back(step(c));
    }
    std::vector<std::size_t> notab_closed;
    for (auto i : p.notab_idx)
        if (!p.cl_spans.count(i) || p.force_closed.count(i)) notab_closed.push_back(i);
    if (!notab_closed.empty()) cp.steps.push_back(step(contour(Cut::CutoutVacuumHeld, closed_of(p, notab_closed))));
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

double cut_depth_of(double board_thickness_cm, double skin_cm) { return board_thickness_cm + skin_cm; }

double footprint_cm2(const SheetPlan& p, std::size_t i) {
    if (i >= p._boxes.size() || !p._boxes[i]) return std::numeric_limits<double>::infinity();
    const auto& b = *p._boxes[i];
    return std::abs((b[2] - b[0]) * (b[3] - b[1]));
}

double outline_area_cm2(const SheetPlan& p, std::size_t i) {
    if (i < p.rings.size() && p.rings[i] && p.rings[i]->size() >= 3) return std::abs(util::ring_area(*p.rings[i]));
    if (i < p.rects.size() && p.rects[i]) {
        const auto& r = *p.rects[i];
        return std::abs((r[2] - r[0]) * (r[3] - r[1]));
    }
    return footprint_cm2(p, i);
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
        chains.push_back(k < p.open_perim_specs.size() ? p.open_perim_specs[k] : rules::Chain{});
        if (!area.count(owner) && owner < p.parts()) area[owner] = footprint_cm2(p, owner);
    }
    std::vector<LineRef> out;
    if (kept.empty()) return out;
    for (auto k : rules::smallest_part_first(owners, area, &chains)) out.push_back({LineList::OpenPerimeter, kept[k]});
    return out;
}

namespace {

// A part's outline box: its rectangle, else its footprint.
std::optional<rules::Box> outline_box(const SheetPlan& p, std::size_t i) {
    if (i < p.rects.size() && p.rects[i]) return rules::Box{(*p.rects[i])[0], (*p.rects[i])[1], (*p.rects[i])[2], (*p.rects[i])[3]};
    if (i < p._boxes.size() && p._boxes[i]) return *p._boxes[i];
    return std::nullopt;
}

// Whether (x, y) lies in part i's outline: in its box, and where its bottom
// ring is no rectangle (a notched side), in that ring too.
bool in_outline(const SheetPlan& p, std::size_t i, const rules::Box& box, double x, double y) {
    if (x < box[0] - 1e-9 || x > box[2] + 1e-9 || y < box[1] - 1e-9 || y > box[3] + 1e-9) return false;
    if (i >= p.rings.size() || !p.rings[i] || p.rings[i]->size() <= 4) return true;
    return util::ring_contains(*p.rings[i], {x, y});
}

double box_distance(const rules::Box& b, double x, double y) {
    return std::hypot(std::max({b[0] - x, 0.0, x - b[2]}), std::max({b[1] - y, 0.0, y - b[3]}));
}

// The distance from a box to the segment a-b (sampled finely enough for
// the short passes of a tab removal).
double box_segment_distance(const rules::Box& b, rules::Point a, rules::Point c) {
    const double len = std::hypot(c[0] - a[0], c[1] - a[1]);
    const int n = std::max(1, static_cast<int>(std::ceil(len / 0.02)));
    double best = std::numeric_limits<double>::infinity();
    for (int i = 0; i <= n; ++i) {
        const double t = static_cast<double>(i) / n;
        best = std::min(best, box_distance(b, a[0] + t * (c[0] - a[0]), a[1] + t * (c[1] - a[1])));
    }
    return best;
}

// The distance from (x, y) to the polyline through `pts`, closed back to
// its first point with `closed`.
double polyline_distance(const std::vector<rules::Point>& pts, double x, double y, bool closed) {
    double best = std::numeric_limits<double>::infinity();
    const std::size_t n = pts.size() < 2 ? 0 : closed ? pts.size() : pts.size() - 1;
    for (std::size_t i = 0; i < n; ++i) {
        const auto& a = pts[i];
        const auto& b = pts[(i + 1) % pts.size()];
        const double dx = b[0] - a[0], dy = b[1] - a[1], l2 = dx * dx + dy * dy;
        const double t = l2 > 0 ? std::clamp(((x - a[0]) * dx + (y - a[1]) * dy) / l2, 0.0, 1.0) : 0.0;
        best = std::min(best, std::hypot(x - a[0] - t * dx, y - a[1] - t * dy));
    }
    return best;
}

// The distance from (x, y) to a ring's edges; 0 inside it.
double ring_distance(const rules::Ring& ring, double x, double y) {
    return util::ring_contains(ring, {x, y}) ? 0.0 : polyline_distance(ring, x, y, true);
}

// Union-find over the parts and the sheet (the last node).
using Joins = util::UnionFind;

// The strokes of a removal pass, each along one tab: the pass of a joint
// between two parts across overlapping kerfs (four points) runs along the
// one part's edge and back along the other's; any other pass is one stroke.
std::vector<rules::Chain> strokes(const rules::Chain& chain) {
    if (chain.size() == 4) return {{chain[0], chain[1]}, {chain[2], chain[3]}};
    return {chain};
}

bool tab_cut_away(const SheetPlan& p, const rules::Chain& chain, std::optional<std::size_t> owner, bool centrelines,
                  double tab_width_cm, bool open_tabs);

// Whether part j's cut-out leaves a tab of its own at (mx, my) (within a
// tab's width of its middle). Read from every tab laid, not from the removal
// passes: two parts boxed in by kerfs, held to each other by tabs opposite
// across a gap one cutter wide, have one pass for both tabs, listed under
// the first of them, and the other's tab stands all the same; a joint's
// pass of two strokes stands for the tabs of both.
bool own_tab_at(const SheetPlan& p, std::size_t j, double mx, double my, double tab_width_cm) {
    auto at = [&](const rules::Chain& s) {
        return std::hypot((s.front()[0] + s.back()[0]) / 2 - mx, (s.front()[1] + s.back()[1]) / 2 - my) < tab_width_cm;
    };
    for (std::size_t k = 0; k < p.rem_raw.size() && k < p.rem_raw_idx.size(); ++k)
        if (p.rem_raw_idx[k] == j && p.rem_raw[k].size() >= 2 && at(p.rem_raw[k])) return true;
    for (const auto& c : p.rem_specs)
        if (c.size() == 4)
            for (const auto& s : strokes(c))
                if (at(s)) return true;
    return false;
}

// Whether the middle of `chain` (a tab's) lies in the kerf of a pass that
// cuts through: a centreline pass (with `centrelines`), a shared-edge chain
// of a part other than `owner`, or the closed cut-out of another part (its
// rectangle, or a notched part's ring) that runs within a cutter's width of
// it (two parts a kerf apart with no common line between them), where that
// part has no tab of its own (`tab_width_cm` wide) there. A shared-edge
// chain's own tabs stand only where the shared-edge cut-out took its
// planned positions (`open_tabs`).
bool tab_cut_away(const SheetPlan& p, const rules::Chain& chain, std::optional<std::size_t> owner, bool centrelines,
                  double tab_width_cm, bool open_tabs) {
    if (chain.size() == 4) {
        for (const auto& s : strokes(chain))
            if (tab_cut_away(p, s, owner, centrelines, tab_width_cm, open_tabs)) return true;
        return false;
    }
    if (chain.size() < 2) return false;
    const double mx = (chain.front()[0] + chain.back()[0]) / 2, my = (chain.front()[1] + chain.back()[1]) / 2;
    for (std::size_t j = 0; j < p.parts() && j < p.rects.size(); ++j) {
        if ((owner && j == *owner) || p.is_open(j)) continue;
        double d;
        if (p.rects[j])
            d = box_distance({(*p.rects[j])[0], (*p.rects[j])[1], (*p.rects[j])[2], (*p.rects[j])[3]}, mx, my);
        else if (j < p.rings.size() && p.rings[j] && p.rings[j]->size() >= 3)
            d = ring_distance(*p.rings[j], mx, my);
        else
            continue;
        if (d <= 1e-9 || d >= 2 * p.r_off - 1e-6) continue;
        if (!own_tab_at(p, j, mx, my, tab_width_cm)) return true;
    }
    auto in_kerf = [&](const rules::Chain& c) { return polyline_distance(c, mx, my, false) < p.r_off - 1e-6; };
    if (centrelines)
        for (const auto& c : p.cl_center_specs)
            if (in_kerf(c)) return true;
    // Two shared-edge chains along one line through the tab (both parts of
    // the joint cut by their shared edges): the one the tab's point is
    // given to rises over it and the other leaves its stretch.
    for (std::size_t k = 0; k < p.open_perim_specs.size(); ++k) {
        const bool owned = k < p.open_perim_idx.size();
        if ((owner && owned && p.open_perim_idx[k] == *owner) || !in_kerf(p.open_perim_specs[k])) continue;
        if (!(open_tabs && owned && own_tab_at(p, p.open_perim_idx[k], mx, my, tab_width_cm))) return true;
    }
    return false;
}

// Whether the board just beyond the kerf of part `part`'s tab, whose
// removal pass runs along `chain` (a cutter's radius off the edge), on the
// side away from the part, is cut or loose once the sheet's cuts have run
// (`waste`; a strip the kerfs and the centreline passes close round, or a
// neighbour's kerf): true, the tab holds the part to nothing; false, the
// board stands joined to the sheet, however winding its way there; none
// where no side lies off the part. With `pockets`, the pockets that board
// lies in.
std::optional<bool> board_beyond_loose(const SheetPlan& p, const rules::Chain& chain, std::size_t part, double tab_width_cm,
                                       const WasteMap& waste, std::vector<std::size_t>* pockets = nullptr) {
    if (chain.size() < 2) return std::nullopt;
    // A joint's pass: its first stroke runs along the part's own edge.
    const rules::Point a = chain.front(), b = strokes(chain).front().back();
    const double len = std::hypot(b[0] - a[0], b[1] - a[1]);
    const auto box = outline_box(p, part);
    if (len <= 0 || !box) return std::nullopt;
    const double dx = (b[0] - a[0]) / len, dy = (b[1] - a[1]) / len, mx = (a[0] + b[0]) / 2, my = (a[1] + b[1]) / 2;
    const double r = p.r_off;
    for (int side : {1, -1}) {
        const rules::Point n{-dy * side, dx * side};
        if (in_outline(p, part, *box, mx + n[0] * (r + 0.02), my + n[1] * (r + 0.02))) continue;
        const rules::Point q{mx - n[0] * r, my - n[1] * r};
        if (!loose_beyond_kerf(waste, q, n, tab_width_cm, r)) return false;
        if (pockets) *pockets = pockets_beyond_kerf(waste, q, n, tab_width_cm, r);
        return true;
    }
    return std::nullopt;
}

bool tab_into_loose_board(const SheetPlan& p, const rules::Chain& chain, std::size_t part, double tab_width_cm,
                          const WasteMap& waste, std::vector<std::size_t>* pockets = nullptr) {
    return board_beyond_loose(p, chain, part, tab_width_cm, waste, pockets).value_or(false);
}

// The band pass frees each part as it goes round it: the parts smallest
// first by their own outlines' areas, as the tab removal frees them (equals
// in part order).
std::vector<std::size_t> smallest_first(const SheetPlan& p, std::vector<std::size_t> idxs) {
    std::stable_sort(idxs.begin(), idxs.end(), [&](auto a, auto b) {
        const double fa = outline_area_cm2(p, a), fb = outline_area_cm2(p, b);
        return fa < fb - 1e-6 * (1.0 + fb);
    });
    return idxs;
}

}  // namespace

TabPassRead tab_pass_read(const SheetPlan& p, const rules::Chain& chain, double tab_width_cm) {
    TabPassRead out;
    if (chain.size() == 4) {
        // A joint's pass holds what either of its strokes holds.
        std::set<std::size_t> holds, near;
        for (const auto& s : strokes(chain)) {
            const auto r = tab_pass_read(p, s, tab_width_cm);
            holds.insert(r.holds.begin(), r.holds.end());
            near.insert(r.near.begin(), r.near.end());
            out.sheet = out.sheet || r.sheet;
        }
        out.holds.assign(holds.begin(), holds.end());
        out.near.assign(near.begin(), near.end());
        return out;
    }
    if (chain.size() < 2) return out;
    const rules::Point a = chain.front(), b = chain.back();
    const double len = std::hypot(b[0] - a[0], b[1] - a[1]);
    if (len <= 0) return out;
    const double dx = (b[0] - a[0]) / len, dy = (b[1] - a[1]) / len;
    const double mx = (a[0] + b[0]) / 2, my = (a[1] + b[1]) / 2;
    const double r = p.r_off, half = tab_width_cm / 2;
    std::set<std::size_t> holds;
    for (int side : {1, -1}) {
        // Just past the tool's way, along the tab.
        const double nx = -dy * side * (r + 0.02), ny = dx * side * (r + 0.02);
        bool part = false;
        for (double along : {-0.8 * half, 0.0, 0.8 * half}) {
            const double x = mx + dx * along + nx, y = my + dy * along + ny;
            for (std::size_t i = 0; i < p.parts(); ++i)
                if (const auto box = outline_box(p, i); box && in_outline(p, i, *box, x, y)) holds.insert(i), part = true;
        }
        if (part) continue;
        const double x = mx + nx, y = my + ny, reach = 2 * r + 0.01;
        for (const auto& [ex, ey] : {std::pair{-1.0, 0.0}, {1.0, 0.0}, {0.0, -1.0}, {0.0, 1.0}}) {
            bool clear = true;
            for (std::size_t i = 0; i < p.parts() && clear; ++i) {
                const auto box = outline_box(p, i);
                if (!box) continue;
                const bool across = ex != 0 ? (*box)[1] - reach < y && (*box)[3] + reach > y
                                            : (*box)[0] - reach < x && (*box)[2] + reach > x;
                const bool ahead = ex > 0 ? (*box)[2] + reach > x : ex < 0 ? (*box)[0] - reach < x
                                 : ey > 0 ? (*box)[3] + reach > y : (*box)[1] - reach < y;
                if (across && ahead) clear = false;
            }
            if (clear) out.sheet = true;
        }
    }
    out.holds.assign(holds.begin(), holds.end());
    // The tool's way over the tab: the tab and a cutter's radius each side.
    const rules::Point w0{mx - dx * (half + r), my - dy * (half + r)}, w1{mx + dx * (half + r), my + dy * (half + r)};
    for (std::size_t i = 0; i < p.parts(); ++i)
        if (const auto box = outline_box(p, i); box && box_segment_distance(*box, w0, w1) < 3 * r - 1e-6) out.near.push_back(i);
    return out;
}

std::vector<std::size_t> centerline_tab_parts(const SheetPlan& p, std::size_t k, double tab_width_cm) {
    if (k >= p.cl_rem_specs.size()) return {};
    return tab_pass_read(p, p.cl_rem_specs[k], tab_width_cm).holds;
}

std::size_t centerline_tab_owner(const SheetPlan& p, std::size_t k, double tab_width_cm) {
    std::size_t owner = p.parts();
    double best = std::numeric_limits<double>::infinity();
    for (auto i : centerline_tab_parts(p, k, tab_width_cm)) {
        const double a = outline_area_cm2(p, i);
        if (a < best) best = a, owner = i;
    }
    return owner;
}

namespace {

// The parts still held once the passes in `run` ran: joined by the passes
// not yet run to the sheet or to another part, directly or (with
// `through_pockets`) through a pocket their tabs both reach. `on_sheet`,
// where given, gets those joined to the sheet itself.
std::vector<bool> held_parts(const SheetPlan& p, const std::vector<TabPassRead>& reads, const std::vector<bool>& run,
                             bool through_pockets = true, std::vector<bool>* on_sheet = nullptr) {
    const std::size_t parts = p.parts(), sheet = parts;
    // The pockets' nodes follow the sheet's.
    std::size_t pockets = 0;
    for (const auto& r : reads)
        for (auto q : r.pockets) pockets = std::max(pockets, q + 1);
    Joins j(parts + 1 + pockets);
    for (std::size_t k = 0; k < reads.size(); ++k) {
        if (run[k]) continue;
        const auto& r = reads[k];
        for (std::size_t h = 1; h < r.holds.size(); ++h) j.join(r.holds[h], r.holds[0]);
        if (r.sheet && !r.holds.empty()) j.join(r.holds[0], sheet);
        for (auto q : r.pockets)
            if (through_pockets && !r.holds.empty()) j.join(r.holds[0], sheet + 1 + q);
    }
    // A part joined to another is held as much as one joined to the sheet.
    std::vector<std::size_t> members(parts + 1 + pockets, 0);
    for (std::size_t i = 0; i < parts; ++i) ++members[j.root(i)];
    std::vector<bool> out(parts);
    for (std::size_t i = 0; i < parts; ++i) out[i] = j.root(i) == j.root(sheet) || members[j.root(i)] > 1;
    if (on_sheet) {
        on_sheet->assign(parts, false);
        for (std::size_t i = 0; i < parts; ++i) (*on_sheet)[i] = j.root(i) == j.root(sheet);
    }
    return out;
}

}  // namespace

std::vector<bool> tabs_left_on_waste(const SheetPlan& p, const std::vector<TabPassRead>& reads,
                                     const std::vector<std::size_t>& order) {
    std::vector<bool> left(reads.size(), false), ran(reads.size(), false);
    auto held = held_parts(p, reads, ran);
    for (auto k : order) {
        if (k >= reads.size() || ran[k]) continue;
        const auto& r = reads[k];
        ran[k] = true;
        // Its parts free already: no other part's tab into the pocket
        // stands (it would hold them), and the tab joins them to loose
        // waste alone.
        if (!r.sheet && !r.pockets.empty() && !r.holds.empty() &&
            std::none_of(r.holds.begin(), r.holds.end(), [&](std::size_t i) { return i < held.size() && held[i]; })) {
            left[k] = true;
            continue;
        }
        held = held_parts(p, reads, ran);
    }
    return left;
}

std::vector<std::size_t> freeing_order(const SheetPlan& p, const std::vector<TabPassRead>& reads,
                                       const std::vector<rules::Chain>& chains) {
    const std::size_t n = reads.size(), parts = p.parts();
    auto held = [&](const std::vector<bool>& run, bool through_pockets = true) {
        return held_parts(p, reads, run, through_pockets);
    };
    // A notched part ranks by its own outline, not its box.
    std::vector<double> area(parts);
    for (std::size_t i = 0; i < parts; ++i) area[i] = outline_area_cm2(p, i);
    auto smaller = [&](std::size_t a, std::size_t b) { return area[a] < area[b] - 1e-6 * (1.0 + area[b]); };
    auto neighbours = [&](std::size_t a, std::size_t b) {
        const auto ba = outline_box(p, a), bb = outline_box(p, b);
        if (!ba || !bb) return true;
        return std::max((*ba)[0] - (*bb)[2], (*bb)[0] - (*ba)[2]) <= 2.05 && std::max((*ba)[1] - (*bb)[3], (*bb)[1] - (*ba)[3]) <= 2.05;
    };
    // The parts by rank: smallest first, equals in part order.
    std::vector<std::size_t> rank_of(parts);
    {
        std::vector<std::size_t> by(parts);
        for (std::size_t i = 0; i < parts; ++i) by[i] = i;
        std::stable_sort(by.begin(), by.end(), [&](auto a, auto b) { return smaller(a, b); });
        for (std::size_t r = 0; r < parts; ++r) rank_of[by[r]] = r;
    }
    auto ends = [&](std::size_t k) {
        std::vector<rules::Point> e;
        if (k < chains.size() && !chains[k].empty()) e = {chains[k].front(), chains[k].back()};
        return e;
    };
    // The parts pass j's tab joins to those it holds, once pass k runs too:
    // those it holds, and those whose tabs still standing (of the passes
    // neither in `ran` nor k) reach a pocket j's does.
    auto joins_to = [&](const std::vector<bool>& ran, std::size_t k, std::size_t j) {
        std::set<std::size_t> out(reads[j].holds.begin(), reads[j].holds.end());
        for (std::size_t i = 0; i < n && !reads[j].pockets.empty(); ++i) {
            if (i == j || i == k || ran[i]) continue;
            for (auto q : reads[i].pockets)
                if (std::count(reads[j].pockets.begin(), reads[j].pockets.end(), q)) out.insert(reads[i].holds.begin(), reads[i].holds.end());
        }
        return out;
    };
    // Whether running pass k (the others in `run` run already) takes part s's
    // last tab to the sheet while a tab joining it to a smaller part stays.
    auto strands = [&](const std::vector<bool>& ran, std::size_t k, std::size_t s) {
        bool to_sheet = false, had_sheet = false, to_smaller = false;
        for (std::size_t j = 0; j < n; ++j) {
            if (ran[j] || !std::count(reads[j].holds.begin(), reads[j].holds.end(), s)) continue;
            if (reads[j].sheet) {
                had_sheet = true;
                if (j != k) to_sheet = true;
            } else if (j != k) {
                for (auto q : joins_to(ran, k, j))
                    if (q != s && smaller(q, s)) to_smaller = true;
            }
        }
        return had_sheet && !to_sheet && to_smaller;
    };
    // Whether running pass k leaves part s (one of those it joins: it holds
    // it, or its tab reaches a pocket one of s's does) hanging on smaller
    // parts alone, no tab of it to the sheet, while beside s and each of
    // those parts q a part m still held lies, smaller than s and larger
    // than q: s comes free with the last q to let go, and that q's m can
    // come free neither after q nor before s. Hung on two such parts (a
    // cabinet side held by common lines alone, to a base and to a side,
    // each beside the top over the base), either order of their passes
    // ends so; where one of them has no part between, s is cut from the
    // others first and comes free with that one.
    // (`joined`: joins_to(ran, k, k), read once per pass.)
    auto pairs_past = [&](const std::vector<bool>& ran, std::size_t k, const std::set<std::size_t>& joined, std::size_t s,
                          const std::vector<bool>& then) {
        if (!joined.count(s)) return false;
        std::set<std::size_t> on;
        for (std::size_t j = 0; j < n; ++j) {
            if (j == k || ran[j] || !std::count(reads[j].holds.begin(), reads[j].holds.end(), s)) continue;
            if (reads[j].sheet) return false;
            for (auto q : joins_to(ran, k, j))
                if (q != s) on.insert(q);
        }
        if (on.empty()) return false;
        for (const std::size_t q : on) {
            if (!smaller(q, s)) return false;
            bool between = false;
            for (std::size_t m = 0; m < parts && !between; ++m)
                between = m != s && m != q && then[m] && smaller(m, s) && smaller(q, m) && neighbours(m, s) && neighbours(m, q);
            if (!between) return false;
        }
        return true;
    };
    // Whether part s hangs on joints' passes of two strokes alone (one at
    // least) once the passes in `ran` and pass k ran.
    auto on_joints_alone = [&](const std::vector<bool>& ran, std::size_t s, std::size_t k) {
        bool any = false;
        for (std::size_t j = 0; j < n; ++j) {
            if (j == k || ran[j] || !std::count(reads[j].holds.begin(), reads[j].holds.end(), s)) continue;
            if (j >= chains.size() || chains[j].size() != 4) return false;
            any = true;
        }
        return any;
    };
    // The smallest parts still held at a step, equals alike.
    std::vector<bool> smallest(parts, false);
    // The greedy order, from the passes of `prefix` run as given on: at each
    // step the pick below. `steps` gets each step the greedy chose, whether
    // it was stuck there (no pass that serves the smallest parts still held
    // may run) and the other passes it could have taken, the likeliest first.
    struct Choice {
        std::size_t step;
        bool stuck;
        std::vector<std::size_t> others;
    };
    constexpr std::size_t kOthers = 6, kNear = 12, kSteps = 16;
    auto greedy = [&](const std::vector<std::size_t>& prefix, std::vector<Choice>* steps) {
        std::vector<bool> run(n, false);
        std::vector<bool> now = held(run), now_direct = held(run, false);
        std::optional<rules::Point> at;
        std::vector<std::size_t> out;
        auto serves = [&](std::size_t k, bool& for_target) {
            std::size_t best = parts;
            for_target = false;
            auto see = [&](std::size_t i) {
                if (i >= parts || !now[i]) return;
                if (best == parts || rank_of[i] < rank_of[best]) best = i;
                for_target = for_target || smallest[i];
            };
            for (auto i : reads[k].holds) see(i);
            for (auto i : reads[k].near) see(i);
            return best;
        };
        for (std::size_t step = 0; step < n; ++step) {
            std::size_t k = 0;
            if (step < prefix.size()) {
                k = prefix[step];
            } else {
                // The smallest parts still held, equals alike: the nearest of them next.
                std::size_t target = parts;
                for (std::size_t i = 0; i < parts; ++i)
                    if (now[i] && (target == parts || rank_of[i] < rank_of[target])) target = i;
                for (std::size_t i = 0; i < parts; ++i) smallest[i] = target < parts && now[i] && !smaller(target, i);
                struct Pick {
                    std::size_t k = 0;
                    int tier = 3;  // 0: may run and serves the target, 1: may run, 2: serves the target, 3: neither
                    std::size_t serve_rank = 0;
                    double d = 0;
                };
                auto key = [](const Pick& q) { return std::make_tuple(q.tier, q.tier == 1 ? q.serve_rank : 0, q.d); };
                std::vector<Pick> picks;
                for (std::size_t c = 0; c < n; ++c) {
                    if (run[c]) continue;
                    run[c] = true;
                    const auto then = held(run), then_direct = held(run, false);
                    run[c] = false;
                    bool may = true;
                    // Nor one that leaves a part hanging through a pocket alone (its
                    // last tab to the sheet or to a part gone while its tabs into a
                    // pocket another part's tab reaches stand): the pass that cuts
                    // the last of those would free it, or the other part, beside the
                    // tabs still to cut. The pocket's tabs go first.
                    for (std::size_t s = 0; s < parts && may; ++s)
                        if (now_direct[s] && !then_direct[s] && then[s]) may = false;
                    for (std::size_t s = 0; s < parts && may; ++s) {
                        if (!now[s] || then[s]) continue;
                        for (std::size_t j = 0; j < n && may; ++j)
                            if (j != c && !run[j] && std::count(reads[j].near.begin(), reads[j].near.end(), s)) may = false;
                        for (std::size_t m = 0; m < parts && may; ++m)
                            if (then[m] && smaller(m, s) && neighbours(m, s)) may = false;
                    }
                    // Nor a joint's pass that frees a part (the joint its last hold):
                    // past its first stroke, which frees it, the tool runs on from its
                    // edge, across the gap and back along the other part's. It runs
                    // while something else still holds both.
                    if (may && c < chains.size() && chains[c].size() == 4)
                        for (std::size_t s = 0; s < parts && may; ++s)
                            if (now[s] && !then[s]) may = false;
                    // Nor one that leaves a part held by joints' passes alone: one
                    // of them would have to free it.
                    for (std::size_t s = 0; s < parts && may; ++s)
                        if (then[s] && on_joints_alone(run, s, c) && !on_joints_alone(run, s, n)) may = false;
                    // Nor one that leaves a part held by a smaller part alone (its
                    // last tab to the sheet gone, a tab to the smaller one left):
                    // it would come free with it, or before it.
                    for (std::size_t s = 0; s < parts && may; ++s)
                        if (then[s] && strands(run, c, s)) may = false;
                    if (may) {
                        const auto joined = joins_to(run, c, c);
                        for (std::size_t s = 0; s < parts && may; ++s)
                            if (then[s] && pairs_past(run, c, joined, s, then)) may = false;
                    }
                    bool for_target = false;
                    const std::size_t served = serves(c, for_target);
                    Pick q{c, may && for_target ? 0 : may ? 1 : for_target ? 2 : 3, served < parts ? rank_of[served] : parts, 0.0};
                    if (at) {
                        q.d = std::numeric_limits<double>::infinity();
                        for (const auto& e : ends(c)) q.d = std::min(q.d, std::hypot(e[0] - (*at)[0], e[1] - (*at)[1]));
                    }
                    picks.push_back(q);
                }
                std::stable_sort(picks.begin(), picks.end(), [&](const Pick& a, const Pick& b) { return key(a) < key(b); });
                // None may run and none serves the smallest part: the first left.
                if (picks.empty() || picks.front().tier == 3) {
                    while (run[k]) ++k;
                } else {
                    k = picks.front().k;
                }
                if (steps && !picks.empty()) {
                    Choice st{step, picks.front().tier >= 2, {}};
                    for (const auto& q : picks)
                        if (q.k != k && st.others.size() < kOthers) st.others.push_back(q.k);
                    steps->push_back(std::move(st));
                }
            }
            run[k] = true;
            now = held(run), now_direct = held(run, false);
            out.push_back(k);
            // Left where the way ends farther from where it came in.
            const auto e = ends(k);
            if (!e.empty()) {
                if (!at) at = e.back();
                else at = std::hypot(e[0][0] - (*at)[0], e[0][1] - (*at)[1]) <= std::hypot(e[1][0] - (*at)[0], e[1][1] - (*at)[1]) ? e[1] : e[0];
            }
        }
        return out;
    };
    // What an order leaves wrong: passes run near or over a part an earlier
    // pass freed, and neighbours freed larger first (two freed by one pass
    // come loose together).
    struct Faults {
        std::size_t beside = 0, out_of_order = 0;
        std::size_t first = 0;  // the step that frees the first part before a smaller neighbour
        std::size_t late = 0;   // that neighbour
        std::size_t early = 0;  // the part freed then
    };
    auto faults = [&](const std::vector<std::size_t>& order) {
        std::vector<bool> ran(n, false);
        std::vector<bool> was = held(ran);
        std::vector<long> freed(parts, -1);
        std::size_t beside = 0;
        for (std::size_t t = 0; t < order.size(); ++t) {
            const auto& r = reads[order[t]];
            bool by_free = false;
            for (const auto* list : {&r.holds, &r.near})
                for (auto i : *list) by_free = by_free || (i < parts && freed[i] >= 0);
            beside += by_free ? 1 : 0;
            ran[order[t]] = true;
            const auto now = held(ran);
            for (std::size_t i = 0; i < parts; ++i)
                if (was[i] && !now[i]) freed[i] = static_cast<long>(t);
            was = now;
        }
        Faults f{beside, 0, order.size(), parts, parts};
        for (std::size_t a = 0; a < parts; ++a)
            for (std::size_t b = 0; b < parts; ++b)
                if (freed[a] >= 0 && freed[b] >= 0 && freed[a] < freed[b] && smaller(b, a) && neighbours(a, b)) {
                    ++f.out_of_order;
                    if (static_cast<std::size_t>(freed[a]) < f.first)
                        f.first = static_cast<std::size_t>(freed[a]), f.late = b, f.early = a;
                }
        return f;
    };
    std::vector<Choice> chosen;
    std::vector<std::size_t> out = greedy({}, &chosen);
    // Where the greedy order frees a part before a smaller neighbour, it was
    // stuck somewhere: no pass that serves the smallest parts still held may
    // run, and it took the nearest of those that serve them. One of the
    // other passes there may lead on to an order that frees them in turn (a
    // part hung by a joint on a smaller one alone, the smaller one's last tab
    // to the sheet cut first, so that the joint frees the two together). The
    // other passes of each such step are tried, the likeliest first, the
    // greedy order going on from each; the first order that frees no part
    // before a smaller neighbour and runs no more passes beside a free part
    // stands, else the one that frees the fewest so. A bounded search: the
    // first steps so stuck, then the last few steps before the first part
    // freed too soon, a few passes each.
    auto best = faults(out);
    if (best.out_of_order > 0) {
        const std::vector<std::size_t> base = out;
        // The steps so stuck, earliest first, then the last few steps before
        // that part came free, latest first (where a floating pair began).
        std::vector<const Choice*> tries;
        for (const auto& st : chosen)
            if (st.stuck && tries.size() < kSteps) tries.push_back(&st);
        for (auto st = chosen.rbegin(); st != chosen.rend(); ++st)
            if (!st->stuck && st->step <= best.first && st->step + kNear >= best.first) tries.push_back(&*st);
        // The step that cut the part freed too soon off the sheet, with the
        // parts it still hung on: from there on those parts come loose in
        // an order no later step can change (three drawer parts joined by
        // common lines alone, the smallest in the middle, each of the others
        // freed by its line to it). That step may lie well before the last
        // few, and the other passes there are tried too.
        {
            std::vector<bool> ran(n, false), on_sheet;
            held_parts(p, reads, ran, true, &on_sheet);
            for (std::size_t t = 0; t < base.size() && best.early < parts && on_sheet[best.early]; ++t) {
                ran[base[t]] = true;
                held_parts(p, reads, ran, true, &on_sheet);
                if (on_sheet[best.early] || t + kNear >= best.first) continue;
                for (const auto& st : chosen)
                    if (st.step == t && std::find(tries.begin(), tries.end(), &st) == tries.end()) tries.push_back(&st);
            }
        }
        for (const Choice* st : tries) {
            for (std::size_t o = 0; o < st->others.size() && best.out_of_order > 0; ++o) {
                std::vector<std::size_t> prefix(base.begin(), base.begin() + static_cast<long>(st->step));
                prefix.push_back(st->others[o]);
                const auto tried = greedy(prefix, nullptr);
                const auto f = faults(tried);
                if (f.beside <= best.beside && f.out_of_order < best.out_of_order) best = f, out = tried;
            }
            if (best.out_of_order == 0) break;
        }
    }
    return out;
}

CutoutPlan plan_cutouts(const SheetPlan& plan, const CutoutInput& in, util::Report& report) {
    CutoutPlan cp;
    cp.cut_depth_cm = cut_depth_of(in.board_thickness_cm, in.skin_cm);
    cp.sheet = plan;
    if (!in.guide_made) cp.sheet = degrade_without_guide(plan);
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
    choose_cutter(cp, in, report);
    if (cp.cutter == Cutter::None) return cp;

    const SheetPlan& p = cp.sheet;
    if (cp.n_common > 0) {
        // No centreline frees a part (the cut-outs come after): nearest first.
        PlannedCut c;
        c.call = CutCall::CommonLine;
        if (p.cl_center_specs.size() == cp.n_common) {
            for (auto k : rules::smallest_part_first(std::vector<std::size_t>(cp.n_common, 0), {}, &p.cl_center_specs))
                c.lines.push_back({LineList::CommonLine, k});
        } else {
            c.lines = refs(LineList::CommonLine, cp.n_common);
        }
        // Tabs only at the planned points: a tabbed pass with none would get
        // the host's evenly spaced ones, which no removal pass follows.
        c.tabs = in.hold_mode == HoldMode::Tabs && !p.cl_pts.empty();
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

namespace {

// Whether two tab-removal ways run along one line over a common stretch.
bool same_stretch(const rules::Chain& a, const rules::Chain& b) {
    if (a.size() != 2 || b.size() != 2) return false;
    const rules::LineFrame f(a[0], a[1]);
    if (f.len <= 1e-9) return false;
    if (f.off(b[0]) > 1e-3 || f.off(b[1]) > 1e-3) return false;
    const double lo = std::max(0.0, std::min(f.along(b[0]), f.along(b[1])));
    const double hi = std::min(f.len, std::max(f.along(b[0]), f.along(b[1])));
    return hi - lo > 1e-3;
}

// Whether every tab of each closed part is taken by a removal pass listed
// under another part: a part held to a boxed-in neighbour across a gap one
// cutter wide, its tabs each opposite one of that neighbour's, shares their
// one pass (listed under the neighbour, the first of the two), so it has no
// pass of its own. With the planned positions taken those passes cut its
// tabs in the freeing order; a band pass round it would free it first,
// whatever its size. A tab with no pass (or a part with no tab) keeps the
// band pass.
bool closed_tabs_passed(const CutoutPlan& cp) {
    const SheetPlan& p = cp.sheet;
    auto passed = [&](const rules::Chain& tab) {
        for (std::size_t k = 0; k < cp.n_removal && k < p.rem_specs.size(); ++k)
            for (const auto& s : strokes(p.rem_specs[k]))
                if (rules::same_segment(s, tab)) return true;
        return false;
    };
    for (auto i : p.closed_pos) {
        const auto lay = p.per_tab_layouts.find(i);
        std::size_t tabs = 0;
        for (std::size_t k = 0; k < p.rem_raw.size() && k < p.rem_raw_idx.size(); ++k) {
            if (p.rem_raw_idx[k] != i) continue;
            if (!passed(p.rem_raw[k])) return false;
            ++tabs;
        }
        if (tabs == 0 || lay == p.per_tab_layouts.end() || lay->second.points.size() != tabs) return false;
    }
    return true;
}

// `order` with the passes of each group of `together` moved to where the
// last of them runs, in their order, but those whose own tab a cut took
// away (`gone`) after the others: such a pass still reaches into the
// standing tab beside it, and run first it took all of that tab but its
// foot, freed the parts, and left the crumb to the standing tab's own pass,
// beside them. Run last, it finds nothing left to cut.
std::vector<std::size_t> run_together(const std::vector<std::size_t>& order, Joins& together,
                                      const std::vector<bool>& gone) {
    std::map<std::size_t, std::size_t> last;  // group -> position of its last pass
    for (std::size_t at = 0; at < order.size(); ++at) last[together.root(order[at])] = at;
    std::map<std::size_t, std::vector<std::size_t>> waiting;
    std::vector<std::size_t> out;
    for (std::size_t at = 0; at < order.size(); ++at) {
        const std::size_t g = together.root(order[at]);
        auto& w = waiting[g];
        w.push_back(order[at]);
        if (last[g] != at) continue;
        std::stable_partition(w.begin(), w.end(), [&](std::size_t k) { return k >= gone.size() || !gone[k]; });
        out.insert(out.end(), w.begin(), w.end());
    }
    return out;
}

}  // namespace

std::vector<CutStep> plan_tab_removal(const CutoutPlan& cp, const TabsTaken& taken) {
    const bool closed_planned = taken.closed == TabMode::planned, open_planned = taken.open == TabMode::planned;
    std::vector<CutStep> out;
    if (cp.cutter == Cutter::None || cp.hold_mode != HoldMode::Tabs) return out;
    const SheetPlan& p = cp.sheet;
    std::vector<LineRef> rem_closed, rem_open, include;
    std::vector<std::size_t> closed_owner, open_owner, include_owner;
    std::vector<rules::Chain> closed_chain, open_chain, include_chain;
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
    } else if (!p.closed_pos.empty() && !(closed_planned && closed_tabs_passed(cp))) {
        PlannedCut c;
        c.call = CutCall::BandRemoval;
        c.bodies = smallest_first(p, closed_of(p, p.closed_pos));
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
    std::vector<TabPassRead> include_reads;
    std::vector<bool> gone;  // a pass whose own tab a cut took away
    // The tab plan's map of the sheet's waste; a plan made without one has
    // it made here.
    std::optional<WasteMap> made;
    const WasteMap* waste = p._waste.get();
    if (!waste && !include_owner.empty()) waste = &made.emplace(sheet_waste(p, p.r_off, p._cl_ext));
    for (std::size_t k = 0; k < include_owner.size(); ++k) {
        auto r = tab_pass_read(p, include_chain[k], cp.tab_width_cm);
        // A part's own tab holds it, whatever its edge was read as.
        if (include_owner[k] < p.parts() && !std::count(r.holds.begin(), r.holds.end(), include_owner[k])) {
            r.holds.insert(std::lower_bound(r.holds.begin(), r.holds.end(), include_owner[k]), include_owner[k]);
            r.sheet = true;
        }
        // A tab where a centreline pass cuts through is gone before its pass
        // runs: it holds nothing, though the pass still runs beside the parts.
        gone.push_back(tab_cut_away(p, include_chain[k], include_owner[k], true, cp.tab_width_cm, open_planned));
        if (gone.back()) r.holds.clear(), r.sheet = false;
        // A tab into board the cuts leave loose (a strip they close round)
        // holds its part to nothing but the parts whose tabs reach the same
        // pocket: its pass runs beside the part. One into board they leave
        // standing holds it to the sheet, though no straight way from there
        // to the stock's edge passes clear of the parts (a strip between two
        // parts' kerfs that opens on the frame round a corner).
        if (r.holds.size() == 1) {
            if (const auto loose = board_beyond_loose(p, include_chain[k], r.holds[0], cp.tab_width_cm, *waste, &r.pockets))
                r.sheet = !*loose && !gone.back();
        }
        include_reads.push_back(std::move(r));
    }
    for (std::size_t k = 0; k < cp.n_common_removal; ++k) {
        include.push_back({LineList::CommonLineRemoval, k});
        include_chain.push_back(k < p.cl_rem_specs.size() ? p.cl_rem_specs[k] : rules::Chain{});
        include_reads.push_back(tab_pass_read(p, include_chain.back(), cp.tab_width_cm));
        gone.push_back(tab_cut_away(p, include_chain.back(), std::nullopt, false, cp.tab_width_cm, open_planned));
        if (gone.back()) include_reads.back().holds.clear(), include_reads.back().sheet = false;
    }
    // A part that no tab joins to the sheet or to another part (its tabs all
    // into board the parts' boxes close round, none into a pocket another
    // part's tab reaches) is taken as held by those of them whose board
    // beyond the kerf the cuts leave standing; a tab into waste they close
    // round holds nothing, and its pass runs while the part still hangs on
    // the others. With none standing, by all of them.
    {
        std::set<std::size_t> joined;
        for (const auto& r : include_reads)
            if (r.sheet || r.holds.size() > 1) joined.insert(r.holds.begin(), r.holds.end());
        std::map<std::size_t, std::vector<std::size_t>> lone;  // part -> its reads
        for (std::size_t k = 0; k < include_reads.size(); ++k)
            if (include_reads[k].holds.size() == 1 && !joined.count(include_reads[k].holds[0]))
                lone[include_reads[k].holds[0]].push_back(k);
        for (const auto& [part, ks] : lone) {
            std::vector<std::size_t> standing;
            for (auto k : ks)
                if (!waste || !tab_into_loose_board(p, include_chain[k], part, cp.tab_width_cm, *waste)) standing.push_back(k);
            for (auto k : standing.empty() ? ks : standing) include_reads[k].sheet = true;
        }
    }
    // Two passes along one line over one stretch (a part's own tab where a
    // centreline tab stands) take each other's tab: the first of them to run
    // severs what both hold, and the other cuts what is left. Each is read
    // as holding what both hold, and both run together where the later of
    // them would, so that no part comes free before the order has it free.
    Joins together(include_reads.size());
    for (std::size_t k = 0; k < include_chain.size(); ++k)
        for (std::size_t j = k + 1; j < include_chain.size(); ++j)
            if (same_stretch(include_chain[k], include_chain[j])) together.join(k, j);
    {
        std::map<std::size_t, TabPassRead> merged;
        for (std::size_t k = 0; k < include_reads.size(); ++k) {
            auto& m = merged[together.root(k)];
            m.holds.insert(m.holds.end(), include_reads[k].holds.begin(), include_reads[k].holds.end());
            m.pockets.insert(m.pockets.end(), include_reads[k].pockets.begin(), include_reads[k].pockets.end());
            m.sheet = m.sheet || include_reads[k].sheet;
        }
        auto sorted = [](std::vector<std::size_t> h) {
            std::sort(h.begin(), h.end());
            h.erase(std::unique(h.begin(), h.end()), h.end());
            return h;
        };
        for (std::size_t k = 0; k < include_reads.size(); ++k) {
            include_reads[k].holds = sorted(merged[together.root(k)].holds);
            include_reads[k].pockets = sorted(merged[together.root(k)].pockets);
            include_reads[k].sheet = merged[together.root(k)].sheet;
        }
    }
    if (!include.empty()) {
        // The last tab of each part frees it: smallest part first.
        PlannedCut c;
        c.call = CutCall::ChainRemoval;
        // A joint's pass that the order has free a part (the joint its last
        // hold) runs its first stroke alone: that stroke severs the joint
        // clean, and the return along the other part's edge, which takes
        // the stub left there, would run beside the part just freed. The
        // stub stays, to trim by hand.
        // A tab into a pocket that holds none but parts already free is
        // left, the part keeping the waste on it (`tabs_left_on_waste`).
        const auto order = run_together(freeing_order(p, include_reads, include_chain), together, gone);
        const auto left = tabs_left_on_waste(p, include_reads, order);
        std::map<std::size_t, std::size_t> last_in_pocket;  // pocket -> the part of the last pass run into it
        std::vector<bool> ran(include_reads.size(), false);
        auto before = held_parts(p, include_reads, ran);
        std::vector<JointStub> stubs;
        for (auto k : order) {
            const auto& r = include_reads[k];
            if (left[k]) {
                for (auto on : r.holds) {
                    std::size_t facing = on;
                    for (auto q : r.pockets)
                        if (const auto it = last_in_pocket.find(q); it != last_in_pocket.end() && it->second != on) facing = it->second;
                    const auto same = std::find_if(stubs.begin(), stubs.end(), [&](const JointStub& st) {
                        return st.waste && st.on == on && st.facing == facing;
                    });
                    if (same != stubs.end()) ++same->tabs;
                    else stubs.push_back({on, facing, 0.0, true, 1});
                }
                continue;
            }
            if (!r.holds.empty())
                for (auto q : r.pockets) last_in_pocket[q] = r.holds.front();
            ran[k] = true;
            auto after = held_parts(p, include_reads, ran);
            LineRef ref = include[k];
            bool frees = false;
            for (std::size_t i = 0; i < p.parts(); ++i) frees = frees || (before[i] && !after[i]);
            if (frees && include_chain[k].size() == 4) {
                ref.first_stroke = true;
                const auto st = strokes(include_chain[k]);
                const double width_mm = rules::LineFrame(st[0].front(), st[0].back()).off(st[1].front()) * 10.0;
                const auto along = tab_pass_read(p, st[0], cp.tab_width_cm).holds;
                for (auto i : tab_pass_read(p, st[1], cp.tab_width_cm).holds)
                    for (auto j : along)
                        if (j != i) stubs.push_back({i, j, width_mm});
            }
            c.lines.push_back(ref);
            before = std::move(after);
        }
        CutStep s = step(c);
        s.stubs = std::move(stubs);
        s.text.line(format("  tab removal: %d passes, each CENTRED on its tab \xC2\xB1 %.0f mm (tab %.0f + 5 mm), "
                           "tool-center, comp off %s never reaches a corner",
                           c.lines.size(), p._rem_half * 10.0, cp.tab_width_cm * 10.0, DASH));
        out.push_back(std::move(s));
    }
    if (const auto even = closed_of(p, p.even_idx); !even.empty()) {
        PlannedCut c;
        c.call = CutCall::BandRemoval;
        c.bodies = smallest_first(p, even);
        CutStep s = step(c);
        s.text.line("  tab removal (even parts): bottom-band pass");
        out.push_back(std::move(s));
    }
    return out;
}

}  // namespace morvel::machining_setup
