#include "morvel/pure/cam_rules/setup_plan.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <functional>
#include <limits>
#include <memory>
#include <optional>
#include <set>
#include <string_view>

#include "morvel/pure/cam_rules/op_kinds.h"
#include "morvel/pure/cam_rules/waste_map.h"
#include "util/format.h"
#include "util/numeric.h"
#include "util/pyvalue.h"
#include "util/text.h"

namespace morvel::machining_setup {

namespace rules = toolpath_rules;
using rules::Chain;
using rules::Point;
using util::format;

namespace {

// The texts' em dash, warning sign and degree sign.
constexpr const char* DASH = "\xE2\x80\x94";
constexpr const char* WARN = "\xE2\x9A\xA0";

std::string join_sizes(const std::vector<std::size_t>& v, const char* item_fmt, const char* sep) {
    std::vector<std::string> parts;
    for (auto i : v) parts.push_back(format(item_fmt, i));
    return util::join(parts, sep);
}

Chain seg_chain(const rules::Segment& s) { return {s[0], s[1]}; }

// The distinct values rounded to `decimals`, ascending.
std::vector<double> distinct_rounded(const std::vector<double>& values, int decimals) {
    std::vector<double> out;
    for (double v : values) {
        const double r = util::round_half_even(v, decimals);
        if (std::find(out.begin(), out.end(), r) == out.end()) out.push_back(r);
    }
    std::sort(out.begin(), out.end());
    return out;
}

// "#2 @ 100,50": a tab by its part and centre in mm.
std::string spot_text(const TabSpot& s) {
    return format("#%d @ %.0f,%.0f", s.part, s.center[0] * 10.0, s.center[1] * 10.0);
}

// A plan of `records` alone, the others empty: what the helpers of a stage
// read of the records that stage is made from.
template <class... Records>
SheetPlan plan_of(const Records&... records) {
    SheetPlan p;
    (p.put(records), ...);
    return p;
}

}  // namespace

// ---- the run's settings ----------------------------------------------------------

double onion_skin_of(const CamSetupOptions& o) {
    return o.onion_skin_cm && *o.onion_skin_cm > 0 ? *o.onion_skin_cm : rules::ONION_SKIN_DEFAULT_CM;
}

double cutout_bottom_of(const CamSetupOptions& o) {
    const double below = o.bottom_height_cm.value_or(rules::CUTOUT_BELOW_UNDERSIDE_CM);
    return below > 0.0 ? -below : 0.0;
}

std::string rule_line() { return std::string(60, '='); }

std::vector<std::string> config_block(double skin_cm, std::optional<orvane::CutGap> cut_gap, const CamSetupOptions& o) {
    const bool stepdown = o.stepdown_cm && *o.stepdown_cm != 0.0;
    const double bottom = -cutout_bottom_of(o);
    std::string hold_suffix;
    if (o.hold_mode == HoldMode::Onion)
        hold_suffix = format(" (onion %.1f mm)", onion_skin_of(o) * 10);
    else if (o.hold_mode == HoldMode::Tabs)
        hold_suffix = format(" (%s %.0f\xC3\x97%.0f mm, small-only=%s)", o.tab_shape, o.tab_width_cm * 10,
                             o.tab_height_cm * 10, o.tabs_small_only);
    return {
        "Morvel CAM diagnostic",
        rule_line(),
        "Config:",
        format("  nesting gap (cut gap) / cutout bit  : %s / %s",
               cut_gap ? format("%.2f mm", cut_gap->mm()) : std::string("none"),
               o.cutter_cm ? format("\xC3\x98%.2f mm", *o.cutter_cm * 10) : std::string("the gap's")),
        format("  stock side offset (edge margin)     : %.2f mm", o.side_offset_cm * 10),
        format("  stock top skin                      : %.2f mm", skin_cm * 10),
        format("  bit type                            : %s",
               o.compression ? "compression (pass >= 1x \xC3\x98)" : "straight (bit \xE2\x88\x92 1 mm)"),
        format("  entry move                          : %s", o.entry == "plunge" ? "plunge" : "profile ramp 10\xC2\xB0"),
        format("  max stepdown                        : %s",
               stepdown ? format("%.2f mm", *o.stepdown_cm * 10) : std::string("auto")),
        format("  bottom height (below the underside) : %.2f mm", bottom * 10),
        format("  finishing passes                    : %d", o.finish_passes),
        format("  hinge cups by                       : %s", cam_choices::word(o.hinge_mode)),
        format("  exclude HOLES (shelf pins)          : %s", o.exclude_holes),
        format("  exclude HINGES (cups+pilots)        : %s", o.exclude_hinges),
        format("  hold mode                           : %s%s", cam_choices::word(o.hold_mode), hold_suffix),
        format("  common-line cutting                 : %s", o.common_line),
        rule_line(),
    };
}

// ---- tool policy -------------------------------------------------------------------

double fit_ceiling_cm(bool common_line, orvane::CutGap cut_gap) {
    const double gap_cm = cut_gap.cm();
    if (common_line) return gap_cm + 0.005;
    return gap_cm - 0.01 > 0.05 ? gap_cm - 0.01 : 0.05;
}

std::string run_head_note(double cutter_cm, double side_offset_cm, double skin_cm, HingeCut hinge_mode) {
    return format("Cutout bit \xC3\x98%.1f mm, stock side offset %.1f mm (edge margin), top skin %.1f mm; hinge cups by %s.",
                  cutter_cm * 10, side_offset_cm * 10, skin_cm * 10, hinge_mode == HingeCut::Pocket ? "2D pocket" : "drill");
}

void tool_policy_notes(double tool_d_cm, std::optional<orvane::CutGap> cut_gap, bool& common_line, util::Report& report) {
    if (!cut_gap) {
        report.note(format("Cutout endmill \xC3\x98%.1f mm (the nest records no cut gap and no two of its parts face "
                           "each other).",
                           tool_d_cm * 10));
        return;
    }
    const double gap_cm = cut_gap->cm();
    const double t = tool_d_cm * 10, b = gap_cm * 10;
    const bool too_wide = tool_d_cm >= gap_cm - 0.0001;
    const std::string wide = format(
        "%s Cutout endmill \xC3\x98%.1f mm is not smaller than the nesting gap \xC3\x98%.1f mm %s it may not fit "
        "between parts. Increase the Cut List Cut Gap (blade width) to \xE2\x89\xA5 your bit + ~1 mm, or add a smaller "
        "endmill to your tool library.",
        WARN, t, b, DASH);
    if (common_line && std::abs(tool_d_cm - gap_cm) <= 0.005) {
        report.note(format("Cutout endmill \xC3\x98%.1f mm is as wide as the \xC3\x98%.1f mm nesting gap %s common-line pairing "
                               "active where parts face each other.",
                               t, b, DASH));
    } else if (common_line) {
        report.warn(format("%s COMMON LINE INACTIVE: it needs an end mill of exactly the nesting gap \xC3\x98%.2f mm, "
                               "but the largest available is \xC3\x98%.2f mm. Either add a \xC3\x98%.2f mm flat end mill "
                               "to your tool library, or set the Cut List Cut Gap to %.2f mm and re-nest, then run "
                               "Prepare CAM again.",
                               WARN, b, t, b, t));
        common_line = false;
        // The tool was picked for pairing, so it may be as wide as the gap or
        // wider: now it must fit between the parts as an ordinary cutout bit.
        if (too_wide) report.warn(wide);
    } else if (too_wide) {
        report.warn(wide);
    } else {
        report.note(format("Cutout endmill \xC3\x98%.1f mm (fits the \xC3\x98%.1f mm nesting gap).", t, b));
    }
}

std::string cutout_tool_line(std::optional<double> tool_d_cm, std::optional<orvane::CutGap> cut_gap) {
    return format("Cutout endmill selected: %s (%s)",
                  tool_d_cm ? format("\xC3\x98%.2f mm", *tool_d_cm * 10) : std::string("NONE"),
                  cut_gap ? format("gap \xC3\x98%.2f mm", cut_gap->mm()) : std::string("no gap"));
}

std::string no_cutter_note(std::optional<orvane::CutGap> cut_gap) {
    const std::string what = cut_gap ? format("no flat end mill for the \xC3\x98%.2f mm nesting gap", cut_gap->mm())
                                     : std::string("no cut gap the cutter must fit (no two of its parts face each other)");
    return format("%s No cutout bit: no Cutout Bit Diameter was given and %s %s no setup made. Add a flat end mill "
                  "to a tool library or give the bit's diameter, then run Prepare CAM again.",
                  WARN, cut_gap ? "the tool libraries hold " + what : "the nest records " + what, DASH);
}

std::vector<double> endmill_inventory(const std::vector<double>& dias_cm) { return distinct_rounded(dias_cm, 4); }

std::string endmills_line(const std::vector<double>& inv_cm) {
    std::vector<std::string> parts;
    for (double d : inv_cm) parts.push_back(format("\xC3\x98%.1f", d * 10));
    return "End mills available: " + (parts.empty() ? std::string("NONE") : util::join(parts, ", "));
}

const char* const TOOL_POLICY_LINE =
    "Tool policy: cutout = fits the nesting gap \xC2\xB7 cups = 8-16 mm \xC2\xB7 drills = the largest not bigger than "
    "the hole \xC2\xB7 grooves = the CUTOUT bit (pocket when smaller, slot when equal), or the groove-width bit "
    "slotting when the groove is narrower than the cutout";

// ---- holes ---------------------------------------------------------------------------

void drill_tool_notes(double d_cm, bool found, bool end_mill, std::optional<double> got_cm, bool unreachable,
                      util::Report& report) {
    const double d_mm = util::round_half_even(d_cm * 10, 1);
    const auto none = [&](const char* what) {
        if (unreachable)
            report.note(format("Tool library not reachable %s %s op created without a tool.", DASH, format(what, d_mm)));
        else
            report.note(format("No %s found in the tool libraries %s op created without a tool (assign one in the op "
                               "dialog).",
                               format(what, d_mm), DASH));
    };
    if (!found) {
        none("\xC3\x98%gmm drill");
        if (!unreachable) none("\xC3\x98%gmm end mill");
        return;
    }
    if (end_mill)
        report.note(format("No \xC3\x98%gmm drill found in the tool libraries: drilling with the \xC3\x98%gmm flat "
                           "end mill",
                           d_mm, got_cm ? util::round_half_even(*got_cm * 10, 1) : 0.0));
    if (got_cm && std::abs(*got_cm - d_cm) > 0.005) {
        const double h = util::round_half_even(d_cm * 10, 2), g = util::round_half_even(*got_cm * 10, 2);
        report.warn(format("%s \xC3\x98%g mm holes are drilled with a \xC3\x98%g mm tool (no \xC3\x98%g mm drill in the "
                           "tool library) %s add one for exact holes.",
                           WARN, h, g, h, DASH));
    }
}

bool cutout_serves_cups(std::optional<double> cutout_dia_cm) {
    return cutout_dia_cm && rules::CUP_TOOL_MIN_CM <= *cutout_dia_cm && *cutout_dia_cm <= rules::CUP_TOOL_MAX_CM;
}

std::string cup_fallback_note(std::string_view label) {
    return format("%s: no %g-%g mm end mill in the tool libraries for the hinge cups %s using the cutout bit (slower "
                  "spiral, rougher floor).",
                  std::string(label), rules::CUP_TOOL_MIN_CM * 10, rules::CUP_TOOL_MAX_CM * 10, DASH);
}

double hole_mm(double d_cm) { return util::round_half_even(d_cm * 10.0, 1); }

std::string mm_list(const std::vector<double>& dias_cm, const std::string& empty) {
    if (dias_cm.empty()) return empty;
    std::vector<std::string> parts;
    for (double d : dias_cm) parts.push_back(util::repr(hole_mm(d)));
    return "[" + util::join(parts, ", ") + "]";
}

std::string geo_holes_text(const std::vector<double>& dias_cm) {
    std::vector<std::string> parts;
    for (double d : dias_cm) parts.push_back(format("%gmm", d * 10));
    return util::join(parts, "/");
}

HoleWindow hole_window_mm(double d_mm, const std::vector<double>& sheet_dias_mm) {
    HoleWindow w{d_mm - 0.11, d_mm + 0.11};
    for (double o : sheet_dias_mm) {
        if (o == d_mm || std::abs(o - d_mm) >= 0.22) continue;
        const double mid = (o + d_mm) / 2.0;
        if (o < d_mm)
            w.lo_mm = std::max(w.lo_mm, mid);
        else
            w.hi_mm = std::min(w.hi_mm, mid);
    }
    return w;
}

std::string drill_op_name(double d_mm, bool cup, const std::string& label) {
    return op_kinds::prefix(cup ? op_kinds::Op::CupMill : op_kinds::Op::Drill) +
           format("\xC3\x98%gmm - %s", d_mm, label);
}

bool holes_need_geometry(const rules::BoreClasses& tagged) {
    return tagged.cups.empty() && tagged.pilots.empty() && tagged.other.empty();
}

HolePlan plan_holes(const HoleInput& in, util::Report& report) {
    HolePlan h;
    h.classes = in.tagged;
    auto& c = h.classes;
    if (holes_need_geometry(c) && in.geometry_dias && !in.geometry_dias->empty()) {
        h.source = "geometry";
        const auto split = rules::split_geometric(*in.geometry_dias);
        c.cups = split.cups;
        c.other = split.other;
        report.note(format("%s: no feature tags %s holes \xC3\x98%s detected from geometry (full-circle edges).",
                               in.label, DASH, geo_holes_text(*in.geometry_dias)));
    }
    report.line("Sheet: " + in.label);
    report.line(format("  parts: %d   with nest-record: %d   with feature tags: %d   hole source: %s", in.parts,
                          in.with_nest, in.with_tags, h.source));
    report.line("  hinge CUPS / large \xC3\x98(mm): " + mm_list(c.cups));
    report.line("  hinge PILOTS \xC3\x98(mm): " + mm_list(c.pilots));
    report.line("  other holes \xC3\x98(mm): " + mm_list(c.other));
    const bool none = c.cups.empty() && c.pilots.empty() && c.other.empty();
    if (none) {
        const std::string why = std::string("no holes recorded on the parts and no round holes in their shape ") + DASH +
                                " the parts on this sheet have no holes";
        report.note(format("%s: no holes on this sheet, none to drill.", in.label));
        report.line("  -> NO holes machined: " + why);
    }
    if (in.exclude_hinges && (!c.cups.empty() || !c.pilots.empty()))
        report.line("  -> hinges DROPPED by the Exclude Hinges checkbox");
    if (in.exclude_holes && !c.other.empty()) report.line("  -> shelf pins DROPPED by the Exclude Holes checkbox");

    h.routes = rules::route_holes(c.cups, c.pilots, c.other, in.hinge_mode, in.exclude_hinges, in.exclude_holes);
    h.sheet_dias = c.cups;
    h.sheet_dias.insert(h.sheet_dias.end(), c.pilots.begin(), c.pilots.end());
    h.sheet_dias.insert(h.sheet_dias.end(), c.other.begin(), c.other.end());
    std::vector<double> sheet_mm;
    for (double d : h.sheet_dias) sheet_mm.push_back(hole_mm(d));
    for (const auto* list : {&h.routes.drill_dias, &h.routes.pocket_cups})
        for (double d : *list) h.windows[d] = hole_window_mm(hole_mm(d), sheet_mm);
    // A sheet without holes has said so once.
    if (h.routes.drill_dias.empty() && h.routes.pocket_cups.empty() && !none)
        h.closing_notes.push_back(format("%s: no holes to machine: the holes found were all left out.", in.label));
    return h;
}

// ---- routes and grooves --------------------------------------------------------------

std::string route_op_name(const std::string& profile, const std::string& label) {
    return op_kinds::prefix(op_kinds::Op::RoutePocket) +
           format("(%s) - %s", profile.empty() ? std::string("edge") : profile, label);
}

std::string route_note_profile(const std::string& profile) { return profile.empty() ? "n/a" : profile; }

double groove_depth_key(double depth_cm) { return util::round_half_even(depth_cm, 3); }

std::vector<double> groove_widths(const std::vector<double>& widths_cm) { return distinct_rounded(widths_cm, 3); }

std::string groove_width_text(const std::vector<double>& widths_cm, double dia_cm) {
    if (widths_cm.empty()) return format("%.1f", dia_cm * 10);
    std::vector<std::string> parts;
    for (double w : widths_cm) parts.push_back(format("%.1f", w * 10));
    return util::join(parts, "/");
}

std::string groove_op_name(const std::vector<double>& widths_cm, double depth_cm, double dia_cm,
                           const std::string& strategy, const std::string& label) {
    return op_kinds::prefix(op_kinds::Op::Groove) + format("%s mm wide x %.1f mm deep (\xC3\x98%.1f %s) - %s",
                                                            groove_width_text(widths_cm, dia_cm), depth_cm * 10,
                                                            dia_cm * 10, strategy, label);
}

GroovePlan plan_grooves(const GrooveInput& in, util::Report& report) {
    GroovePlan g;
    g.per_part.assign(in.parts.size(), 0);
    std::map<std::size_t, int> down;
    for (std::size_t i = 0; i < in.parts.size(); ++i) {
        const auto& part = in.parts[i];
        if (part.routed) continue;
        if (part.n_down) down[i] = part.n_down;
        if (part.n_unread)
            report.warn(format("%s: %s part #%d: %d groove floor(s) whose facing could not be read %s left out, NOT "
                               "machined; check the part.",
                               in.label, WARN, i, part.n_unread, DASH));
        if (part.n_shut)
            report.warn(format("%s: %s part #%d: %d groove(s)/slot(s) closed above by the part's own material (in its "
                               "edge as nested) %s unreachable from above, NOT machined; lay the part on the face the "
                               "groove opens on, or cut it by hand.",
                               in.label, WARN, i, part.n_shut, DASH));
        for (std::size_t k = 0; k < part.floors.size(); ++k) g.kept.emplace_back(i, k);
    }
    if (!down.empty()) {
        for (const auto& [i, n] : down)
            report.line(format("  !! part #%d: %d groove(s)/slot(s) open DOWNWARD (facing the table) %s unreachable "
                               "from above, NOT machined",
                               i, n, DASH));
        report.warn(format("%s: %s %d part(s) have grooves facing the TABLE %s flip them (Morvel Flip Piece) or "
                           "re-nest with the machined face up, then re-run Prepare CAM; those grooves were NOT "
                           "machined.",
                           in.label, WARN, down.size(), DASH));
    }
    const auto depth = [&](const std::pair<std::size_t, std::size_t>& f) { return in.parts[f.first].floors[f.second].first; };
    const auto width = [&](const std::pair<std::size_t, std::size_t>& f) { return in.parts[f.first].floors[f.second].second; };
    if (in.flute_cm && !g.kept.empty()) {
        std::erase_if(g.kept, [&](const auto& f) {
            if (depth(f) <= *in.flute_cm + 1e-9) return false;
            report.warn(format("%s: %s a groove %.1f mm deep is deeper than the \xC3\x98%g mm tool reaches (%.1f mm) %s "
                               "no toolpath made; add a tool that reaches that deep.",
                               in.label, WARN, depth(f) * 10.0, util::round_half_even(in.cutter_cm * 10.0, 2),
                               *in.flute_cm * 10.0, DASH));
            return true;
        });
    }
    for (const auto& f : g.kept) ++g.per_part[f.first];
    if (g.kept.empty()) return g;
    std::set<double, std::greater<double>> depths;
    std::set<double> widths;
    for (const auto& f : g.kept) {
        depths.insert(util::round_half_even(depth(f) * 10.0, 1));
        widths.insert(util::round_half_even(width(f) * 10.0, 1));
    }
    const auto list = [](const auto& s) {
        std::vector<std::string> parts;
        for (double v : s) parts.push_back(util::repr(v));
        return "[" + util::join(parts, ", ") + "]";
    };
    report.line(format("  grooves/slots: %d pocket floor(s) found in the geometry (no feature tags), depths %s mm, "
                       "widths %s mm",
                       g.kept.size(), list(depths), list(widths)));
    g.closing_note = format("%s: %d groove(s) machined, found in the parts' shape.", in.label, g.kept.size());
    return g;
}

// ---- outline checks ------------------------------------------------------------------

OutlineReport outline_checks(const SheetOutlines& p, double cutter_cm, const std::vector<double>& endmill_dias_cm,
                             const std::vector<PerimeterRead>& perim, const std::string& label, util::Report& report) {
    OutlineReport out;
    const std::size_t n = p.rects.size();
    out._tool_for_gap = cutter_cm;
    const double tg = out._tool_for_gap;

    // Slots and tongues narrower than the cutter.
    rules::Candidates<double> lib;
    for (double d : endmill_dias_cm) lib.emplace_back(d, d);
    for (std::size_t i = 0; i < n; ++i) {
        if (!p.rings[i] || p.rings[i]->empty()) continue;
        for (const auto& g : rules::narrow_outline_gaps(*p.rings[i], tg)) {
            out._narrow_edges[i].insert(g.edge_i);
            out._narrow_edges[i].insert(g.edge_j);
            out._narrow_gaps[i].push_back(g);
            report.line(format("  !! part #%d: its outline has a %.1f mm gap (edges %d/%d) %s NARROWER than the "
                                  "\xC3\x98%.1f mm cutter, which cannot follow it",
                                  i, g.gap_cm * 10, g.edge_i, g.edge_j, DASH, tg * 10));
            const auto pick = rules::pick_slot_tool(lib, g.gap_cm);
            const std::string hint =
                pick ? format("a \xC3\x98%.1f mm end mill would fit %s cut this part with that bit", pick->dia_cm * 10, DASH)
                     : std::string("no end mill in the libraries is small enough");
            report.warn(format("%s: %s part #%d has a %.1f mm feature in its outline %s the \xC3\x98%.1f mm cutout "
                                   "bit cannot cut it to shape; %s.",
                                   label, WARN, i, g.gap_cm * 10, DASH, tg * 10, hint));
        }
    }

    // Parts that are not rectangles.
    for (std::size_t i = 0; i < n; ++i) {
        if (p.rects[i]) continue;
        const auto& why = p._rect_why[i];
        const std::string plan =
            p.rings[i] && !p.rings[i]->empty()
                ? format("planned from its %d-edge outline", rules::polygon_edges(*p.rings[i]).size())
                : std::string("outline unreadable ") + DASH + " evenly spaced tabs";
        report.line(format("  part #%d: NOT rectangular %s %s (%s)", i, DASH,
                              why.empty() ? std::string("unknown") : util::join(why, "; "), plan));
    }

    // Parts without an outline to cut.
    for (std::size_t i = 0; i < n && i < perim.size(); ++i) {
        if (perim[i].has_outline) continue;
        out._no_perim.push_back(i);
        report.line(format("  !! part #%d: NO usable outline %s %s %s its cutout was SKIPPED (cut it by hand, or "
                              "re-nest with the machined face UP)",
                              i, DASH,
                              perim[i].why.empty() ? std::string("no outer loop reaches the part outline")
                                                   : util::join(perim[i].why, "; "),
                              DASH));
    }
    if (!out._no_perim.empty())
        report.warn(format("%s: %s part(s) %s nested with the machined face DOWN %s a slot splits the underside, so "
                               "there is no outline to cut and their cutouts were SKIPPED (never cut through the part). "
                               "Flip them (Morvel Flip Piece) or re-run the Cut List so the machined face nests UP.",
                               label, WARN, join_sizes(out._no_perim, "#%d", ", "), DASH));

    // Parts nested closer than the cutter. A cutout of either part runs its
    // tool centre one radius off its own outline, which lies inside the
    // other part: the two are not merely left joined, each cutout cuts into
    // its neighbour.
    out._tight = rules::too_close_pairs(p._boxes, tg);
    if (!out._tight.empty()) {
        for (const auto& t : out._tight)
            report.line(format("  !! part #%d and #%d are %.1f mm apart %s closer than the \xC3\x98%.1f mm cutter, so "
                                  "NO pass fits between them: the cutout of either CUTS INTO the other",
                                  t.i, t.j, t.gap_cm * 10, DASH, tg * 10));
        report.warn(format("%s: %s %d part pair(s) are nested closer than the cutter %s they cannot be cut apart, "
                               "and the cutout of either part cuts into the other (listed in cam_diagnostic.txt). "
                               "Re-nest with the Cut List cut gap set to the real bit \xC3\x98.",
                               label, WARN, out._tight.size(), DASH));
    }
    return out;
}

std::string outline_class(const SheetOutlines& p, std::size_t i) {
    if (p.rects[i]) return "rectangle";
    if (p.rings[i] && !p.rings[i]->empty()) return format("%d-edge polygon", rules::polygon_edges(*p.rings[i]).size());
    return "UNREADABLE";
}

std::vector<std::string> part_table(const std::vector<PartRow>& rows) {
    std::vector<std::string> out{"  PART TABLE  (part | W x H mm | outline | bottom z mm | holes | grooves)"};
    for (std::size_t i = 0; i < rows.size(); ++i) {
        const auto& r = rows[i];
        const double w = r.xy_box ? ((*r.xy_box)[2] - (*r.xy_box)[0]) * 10.0 : 0.0;
        const double h = r.xy_box ? ((*r.xy_box)[3] - (*r.xy_box)[1]) * 10.0 : 0.0;
        out.push_back(format("    %4d | %8.1f x %8.1f | %15s | %8.1f | %d inner | %d groove(s)", i, w, h, r.outline,
                             r.zmin_cm * 10.0, r.inner, r.grooves));
    }
    return out;
}

// Every part with an outline has its bottom height: a sheet of L-shaped
// parts alone lies at one height as much as one of rectangles, and its
// parts get planned tabs, not the evenly spaced ones whose band pass runs
// round each part in turn, beside the parts it freed before.
BottomHeights bottom_heights(const SheetOutlines& p) {
    BottomHeights h;
    for (std::size_t i = 0; i < p.rects.size(); ++i) {
        if (p.rects[i])
            h.z_vals.push_back((*p.rects[i])[4]);
        else if (i < p._ring_z.size() && p._ring_z[i] && i < p.rings.size() && p.rings[i] && !p.rings[i]->empty())
            h.z_vals.push_back(*p._ring_z[i]);
    }
    h.same_z = !h.z_vals.empty() &&
               std::all_of(h.z_vals.begin(), h.z_vals.end(), [&](double z) { return std::abs(z - h.z_vals[0]) <= 0.1; });
    return h;
}

// ---- common line -------------------------------------------------------------------

namespace {

// True when the merged passes of part bi run along the whole of its ring's
// edge e (within 0.1 cm): the passes on the line one tool radius out from
// the edge, on its outside.
bool edge_fully_shared(const rules::Ring& ring, std::size_t e, std::size_t bi, const std::vector<rules::CommonLine>& segs,
                       double tool_d_cm) {
    for (const auto& ae : rules::axis_edges(ring)) {
        if (ae.edge != e) continue;
        const double line = ae.pos + ae.outward * tool_d_cm / 2.0;
        std::vector<rules::Span> spans;
        for (const auto& s : segs) {
            if (s.axis != ae.axis || std::abs(s.center - line) > 0.05) continue;
            if (std::find(s.parts.begin(), s.parts.end(), bi) == s.parts.end()) continue;
            if (s.sub && !s.sub->empty())
                spans.insert(spans.end(), s.sub->begin(), s.sub->end());
            else
                spans.push_back(s.span);
        }
        return rules::_covers(spans, ae.lo, ae.hi, 0.1);
    }
    return false;
}

}  // namespace

namespace {

// Half the G-code's last place (0.0001 mm), in cm: centrelines nearer than
// this post as one line.
constexpr double kSameCentrelineCm = 0.5e-5;

}  // namespace

CommonLinePlan plan_common_line(const SheetOutlines& sheet, const BottomHeights& heights, bool common_line,
                                std::optional<double> tool_d_cm, double board_z_lo, const std::string& label,
                                util::Report& report) {
    CommonLinePlan p;
    if (!heights.same_z)
        report.line(std::string("  !! parts do NOT share one bottom z ") + DASH +
                       " common line and planned tabs are disabled on this sheet");
    p.z0 = heights.z_vals.empty() ? board_z_lo : heights.z_vals[0];
    if (common_line && !heights.same_z) {
        report.note(format("%s: common line needs a single bottom z %s skipped.", label, DASH));
        return p;
    }
    if (common_line && !tool_d_cm) {
        report.note(format("%s: common line needs a known tool \xC3\x98 %s skipped.", label, DASH));
        return p;
    }
    if (!common_line) return p;
    const double td = *tool_d_cm;

    std::vector<std::vector<rules::AxisEdge>> pedges;
    for (const auto& r : sheet.rings) pedges.push_back(r && !r->empty() ? rules::axis_edges(*r) : std::vector<rules::AxisEdge>{});
    const auto raw = rules::shared_segments_edges(pedges, td);
    const auto edge_map = rules::shared_edge_map(raw);
    // Only pairs whose gaps' middles agree to the G-code's precision share a
    // pass: a pass on another pair's middle, even a fraction of a millimetre
    // off, shaves the part on one side of the gap.
    p.cl_segs = rules::merge_segments(raw, 2.0 * rules::common_line_extension_cm(td) + 0.2, kSameCentrelineCm);
    for (std::size_t bi = 0; bi < sheet.rects.size(); ++bi) {
        if (const auto& r = sheet.rects[bi]) {
            auto sp = rules::part_shared_spans(bi, {(*r)[0], (*r)[1], (*r)[2], (*r)[3]}, p.cl_segs);
            if (!sp.empty()) p.cl_spans[bi] = sp;
        } else if (sheet.rings[bi] && !sheet.rings[bi]->empty()) {
            auto it = edge_map.find(bi);
            if (it == edge_map.end()) continue;
            // An edge counts as cut by the passes only where they run along
            // all of it: a longer edge than its neighbour's keeps its own
            // perimeter pass, which would otherwise leave the rest of the
            // edge uncut and the part attached.
            std::set<std::size_t> cut;
            for (auto e : it->second)
                if (edge_fully_shared(*sheet.rings[bi], e, bi, p.cl_segs, td)) cut.insert(e);
            if (!cut.empty() && cut.size() < rules::polygon_edges(*sheet.rings[bi]).size()) p.cl_poly[bi] = cut;
        }
    }
    if (!p.cl_poly.empty()) {
        std::vector<std::string> parts;
        for (const auto& [i, edges] : p.cl_poly) parts.push_back(format("#%d on %d edge(s)", i, edges.size()));
        report.line(format("  common line: %d NON-rectangular part(s) pair too (round 17): %s", p.cl_poly.size(),
                              util::join(parts, ", ")));
    }
    if (p.cl_segs.empty())
        report.note(format("%s: common line %s no facing edges at exactly the tool \xC3\x98 (%.1f mm). Nest with Cut "
                               "Gap = your bit \xC3\x98 to create shared passes.",
                               label, DASH, td * 10.0));
    return p;
}

// ---- tabs ----------------------------------------------------------------------------------

namespace {

// The travel direction of a removal pass along its edge.
std::string pass_direction(const rules::EdgeId& edge, double dx, double dy) {
    if (const auto* side = std::get_if<std::string>(&edge)) {
        if (*side == "S") return "+X";
        if (*side == "N") return "-X";
        if (*side == "E") return "+Y";
        if (*side == "W") return "-Y";
    }
    if (std::abs(dx) >= std::abs(dy)) return dx > 0 ? "+X" : "-X";
    return dy > 0 ? "+Y" : "-Y";
}

std::string edge_text(const rules::EdgeId& edge) {
    if (const auto* side = std::get_if<std::string>(&edge)) return *side;
    return std::to_string(std::get<std::size_t>(edge));
}

// Shared and not fallen back to a closed cutout, by the fall-backs so far.
bool is_open(const SheetPlan& sheet, const SharedChains& p, std::size_t i) {
    return sheet.shares(i) && p.force_closed.count(i) == 0;
}

void split_positions(const SheetPlan& sheet, SharedChains& p) {
    p.closed_pos.clear();
    p.open_pos.clear();
    for (auto i : sheet.pos_idx) (is_open(sheet, p, i) ? p.open_pos : p.closed_pos).push_back(i);
}

}  // namespace

namespace {

double point_segment_distance(const Point& q, const Point& a, const Point& b) {
    const double dx = b[0] - a[0], dy = b[1] - a[1], l2 = dx * dx + dy * dy;
    const double t = l2 > 0 ? std::clamp(((q[0] - a[0]) * dx + (q[1] - a[1]) * dy) / l2, 0.0, 1.0) : 0.0;
    return std::hypot(q[0] - a[0] - t * dx, q[1] - a[1] - t * dy);
}

double segment_distance(const Point& a, const Point& b, const Point& c, const Point& d) {
    auto cross = [](const Point& o, const Point& u, const Point& v) {
        return (u[0] - o[0]) * (v[1] - o[1]) - (u[1] - o[1]) * (v[0] - o[0]);
    };
    const double d1 = cross(a, b, c), d2 = cross(a, b, d), d3 = cross(c, d, a), d4 = cross(c, d, b);
    if (((d1 > 0 && d2 < 0) || (d1 < 0 && d2 > 0)) && ((d3 > 0 && d4 < 0) || (d3 < 0 && d4 > 0))) return 0.0;
    return std::min({point_segment_distance(a, c, d), point_segment_distance(b, c, d), point_segment_distance(c, a, b),
                     point_segment_distance(d, a, b)});
}

// The parts other than `own` (the first `most` of them) whose cut comes
// into a tab whose removal pass runs along a-b over it (the tool's centre,
// a radius r off the part's edge): every part's cut-out runs a radius
// outside its outline, so it sweeps a cutter's width from it, and the tab
// spans a cutter's width from the edge; a part's outline nearer than three
// radii to the pass takes the tab away, or a bite of it, before its own
// pass runs.
std::vector<std::size_t> parts_in_cut(const SheetPlan& p, std::size_t own, const Point& a, const Point& b, double r,
                                      std::size_t most) {
    std::vector<std::size_t> out;
    for (std::size_t j = 0; j < p.parts() && out.size() < most; ++j) {
        if (j == own) continue;
        rules::Ring ring;
        if (j < p.rings.size() && p.rings[j] && p.rings[j]->size() >= 3)
            ring = *p.rings[j];
        else if (j < p._boxes.size() && p._boxes[j]) {
            const auto& [x0, y0, x1, y1] = *p._boxes[j];
            ring = {{x0, y0}, {x1, y0}, {x1, y1}, {x0, y1}};
        } else {
            continue;
        }
        for (std::size_t k = 0; k < ring.size(); ++k)
            if (segment_distance(a, b, ring[k], ring[(k + 1) % ring.size()]) < 3 * r - 1e-6) {
                out.push_back(j);
                break;
            }
    }
    return out;
}

// Whether any part's cut comes into that tab.
bool tab_in_others_cut(const SheetPlan& p, std::size_t own, const Point& a, const Point& b, double r) {
    return !parts_in_cut(p, own, a, b, r, 1).empty();
}

// The outward normal of the edge of `box` that q lies on (S, E, N, W
// first), none off every edge.
std::optional<Point> edge_normal(const rules::Box& box, const Point& q) {
    constexpr double tol = 0.05;
    if (std::abs(q[1] - box[1]) <= tol) return Point{0, -1};
    if (std::abs(q[0] - box[2]) <= tol) return Point{1, 0};
    if (std::abs(q[1] - box[3]) <= tol) return Point{0, 1};
    if (std::abs(q[0] - box[0]) <= tol) return Point{-1, 0};
    return std::nullopt;
}

// Whether another part's cut comes into a tab of part bi at q, on the edge
// whose outward normal is n (its pass a tab's width each side of it).
bool tab_in_a_neighbours_cut(const SheetPlan& p, std::size_t bi, const Point& q, const Point& n, double tab_width_cm,
                             double r) {
    const Point u{std::abs(n[1]) * tab_width_cm, std::abs(n[0]) * tab_width_cm};
    const Point c{q[0] + n[0] * r, q[1] + n[1] * r};
    return tab_in_others_cut(p, bi, {c[0] - u[0], c[1] - u[1]}, {c[0] + u[0], c[1] + u[1]}, r);
}

// Whether a tab of part bi at q, on the edge whose outward normal is n,
// holds its part to nothing: another part's cut comes into it, or the
// board just beyond its kerf (across the tab's middle and near its ends)
// is cut or loose (`waste`).
bool tab_holds_nothing(const SheetPlan& p, std::size_t bi, const Point& q, const Point& n, double tab_width_cm, double r,
                       const WasteMap& waste) {
    if (tab_in_a_neighbours_cut(p, bi, q, n, tab_width_cm, r)) return true;
    return loose_beyond_kerf(waste, q, n, tab_width_cm, r);
}

// The neighbour that a tab of rectangular part bi at q faces across meeting
// kerfs, and the point of its edge opposite the tab: the one part whose cut
// comes into the tab, a rectangle whose edge runs along bi's no more than
// two kerfs off (no board between the kerfs) and past the tab by a removal
// pass's reach each way. A tab there that the neighbour's cut leaves
// standing too joins the two parts across the gap.
struct Facing {
    std::size_t part;
    Point at;
};
std::optional<Facing> facing_neighbour(const SheetPlan& p, std::size_t bi, const rules::Box& box, const Point& q,
                                       double tab_width_cm, double r) {
    const double x0 = box[0], y0 = box[1], x1 = box[2], y1 = box[3];
    const auto n = edge_normal(box, q);
    if (!n) return std::nullopt;
    const double nx = (*n)[0], ny = (*n)[1];
    const Point c{q[0] + nx * r, q[1] + ny * r}, u{std::abs(ny) * tab_width_cm, std::abs(nx) * tab_width_cm};
    const auto in = parts_in_cut(p, bi, {c[0] - u[0], c[1] - u[1]}, {c[0] + u[0], c[1] + u[1]}, r, 2);
    if (in.size() != 1 || in[0] >= p.rects.size() || !p.rects[in[0]]) return std::nullopt;
    const auto [jx0, jy0, jx1, jy1, jz] = *p.rects[in[0]];
    (void)jz;
    const double gap = nx > 0 ? jx0 - x1 : nx < 0 ? x0 - jx1 : ny > 0 ? jy0 - y1 : y0 - jy1;
    if (gap < -1e-6 || gap > 4 * r + 1e-6) return std::nullopt;
    const double along = nx != 0 ? q[1] : q[0], lo = nx != 0 ? jy0 : jx0, hi = nx != 0 ? jy1 : jx1;
    const double keep_off = rules::tab_removal_half_cm(tab_width_cm);
    if (along < lo + keep_off - 1e-9 || along > hi - keep_off + 1e-9) return std::nullopt;
    const Point at = nx > 0 ? Point{jx0, along} : nx < 0 ? Point{jx1, along} : ny > 0 ? Point{along, jy0} : Point{along, jy1};
    return Facing{in[0], at};
}

// Whether the removal passes of a joint between part bi's tab at q (on
// the edge whose outward normal is n) and its neighbour's opposite it, a
// removal reach (`reach`) each side of the tabs, come within three radii
// of no other part: such a part, freed before them, would have them run
// beside it.
bool joint_clear(const SheetPlan& p, std::size_t bi, const Point& q, const Facing& f, const Point& n, double reach, double r) {
    const Point u{std::abs(n[1]) * reach, std::abs(n[0]) * reach};
    const Point mine{q[0] + n[0] * r, q[1] + n[1] * r}, theirs{f.at[0] - n[0] * r, f.at[1] - n[1] * r};
    for (const auto& [c, own] : {std::pair{mine, bi}, std::pair{theirs, f.part}})
        for (auto j : parts_in_cut(p, own, {c[0] - u[0], c[1] - u[1]}, {c[0] + u[0], c[1] + u[1]}, r, p.parts()))
            if (j != bi && j != f.part) return false;
    return true;
}

}  // namespace

namespace {
// The board just beyond the kerf of a tab at q (edge normal n): across the
// tab's middle and near its ends.
std::array<Point, 3> beyond_kerf(const Point& q, const Point& n, double tab_width_cm, double r) {
    const Point u{-n[1] * tab_width_cm, n[0] * tab_width_cm};
    const double beyond = 2 * r + 0.15;
    std::array<Point, 3> out;
    for (int k = 0; k < 3; ++k) {
        const double along = 0.4 * (k - 1);
        out[k] = Point{q[0] + u[0] * along + n[0] * beyond, q[1] + u[1] * along + n[1] * beyond};
    }
    return out;
}
}  // namespace

bool loose_beyond_kerf(const WasteMap& waste, const Point& q, const Point& n, double tab_width_cm, double r) {
    for (const auto& at : beyond_kerf(q, n, tab_width_cm, r))
        if (waste.cut(at, 0.1)) return true;
    return false;
}

std::vector<std::size_t> pockets_beyond_kerf(const WasteMap& waste, const Point& q, const Point& n, double tab_width_cm, double r) {
    std::vector<std::size_t> out;
    for (const auto& at : beyond_kerf(q, n, tab_width_cm, r))
        for (auto k : waste.pockets(at, 0.1)) out.push_back(k);
    std::sort(out.begin(), out.end());
    out.erase(std::unique(out.begin(), out.end()), out.end());
    return out;
}

WasteMap sheet_waste(const SheetPlan& p, double r, double cl_ext) {
    std::vector<util::Ring> outlines;
    for (std::size_t j = 0; j < p.parts(); ++j) {
        if (j < p.rings.size() && p.rings[j] && p.rings[j]->size() >= 3) {
            outlines.push_back(*p.rings[j]);
        } else if (j < p._boxes.size() && p._boxes[j]) {
            const auto& [x0, y0, x1, y1] = *p._boxes[j];
            outlines.push_back({{x0, y0}, {x1, y0}, {x1, y1}, {x0, y1}});
        }
    }
    std::vector<std::vector<util::Vec2>> paths;
    for (const auto& s : p.cl_segs) {
        const double lo = s.span.first - cl_ext, hi = s.span.second + cl_ext;
        if (s.axis == "v")
            paths.push_back({{s.center, lo}, {s.center, hi}});
        else
            paths.push_back({{lo, s.center}, {hi, s.center}});
    }
    return WasteMap(outlines, 2 * r, paths, r);
}

namespace {

// An edge of a part's box: its compass name, whether it runs along x, the
// line it lies on, its ends along that line and which way is out of the
// part (-1 or 1 along the axis across it).
struct BoxEdge {
    const char* name;
    bool horizontal;
    double line, lo, hi, out;
    Point at(double s) const { return horizontal ? Point{s, line} : Point{line, s}; }
    Point normal() const { return horizontal ? Point{0, out} : Point{out, 0}; }
};
std::array<BoxEdge, 4> box_edges(const rules::Box& b) {
    return {{{"S", true, b[1], b[0], b[2], -1}, {"E", false, b[2], b[1], b[3], 1}, {"N", true, b[3], b[0], b[2], 1},
             {"W", false, b[0], b[1], b[3], -1}}};
}

// The tabs of rectangular part bi, each where no other part's cut comes
// into it and the board just beyond its kerf is left standing by the
// sheet's cuts (`waste`): a tab that would be cut away (or bitten) by a
// neighbour's cut-out, or that joins its part to a neighbour's kerf or a
// centreline pass's sweep, holds nothing once those cuts run, and its
// removal pass would run beside a part already free. A tab in such a
// place moves along its edge to the nearest place clear of them (off the
// shared spans, its removal pass the whole of its reach from the corners,
// two tab widths from the other tabs, those laid after it too) or goes; a
// part left with no tab gets one at the first clear place from the middle
// of each free edge; one with no clear place at all keeps its tabs as laid
// (`unfaced` when none of them faces a neighbour either).
std::vector<Point> tabs_clear_of_others(const SheetPlan& p, std::size_t bi, const rules::Box& box,
                                        const std::vector<Point>& points, const std::optional<rules::SharedSpans>& spans,
                                        double tab_width_cm, double r, const WasteMap& waste, int& moved, int& dropped,
                                        bool& unfaced) {
    unfaced = false;
    // Named apart, not bound: the lambdas below take them.
    const double x0 = box[0], y0 = box[1], x1 = box[2], y1 = box[3];
    using Edge = BoxEdge;
    const auto edges = box_edges(box);
    const double keep_off = rules::tab_removal_half_cm(tab_width_cm);
    auto at = [](const Edge& e, double s) { return e.at(s); };
    auto blocked = [&](const Edge& e, double s) { return tab_holds_nothing(p, bi, e.at(s), e.normal(), tab_width_cm, r, waste); };
    auto free_at = [&](const Edge& e, double s, const std::vector<Point>& kept) {
        if (s < e.lo + keep_off - 1e-9 || s > e.hi - keep_off + 1e-9) return false;
        const Point c = at(e, s);
        if (rules::_point_on_spans(c, x0, y0, x1, y1, spans)) return false;
        for (const auto& q : kept)
            if (std::hypot(q[0] - c[0], q[1] - c[1]) < 2 * tab_width_cm) return false;
        return !blocked(e, s);
    };
    // The first clear place from s along the edge, nearest first.
    auto nearest = [&](const Edge& e, double s, const std::vector<Point>& kept) -> std::optional<double> {
        constexpr double step = 0.1;
        for (int k = 0; s - k * step >= e.lo || s + k * step <= e.hi; ++k)
            for (const double t : {s - k * step, s + k * step})
                if (free_at(e, t, kept)) return t;
        return std::nullopt;
    };
    auto edge_of = [&](const Point& q) -> const Edge* {
        for (const auto& e : edges)
            if (std::abs((e.horizontal ? q[1] : q[0]) - e.line) <= 0.05) return &e;
        return nullptr;
    };
    // The laid tabs that stay where they are: a moved tab keeps its
    // distance from those still to come as from those already placed, lest
    // its removal pass take a later one with its own and free the part
    // while the later pass is still to run beside it.
    std::vector<bool> stays(points.size());
    for (std::size_t i = 0; i < points.size(); ++i) {
        const Edge* e = edge_of(points[i]);
        stays[i] = !e || !blocked(*e, e->horizontal ? points[i][0] : points[i][1]);
    }
    std::vector<Point> out;
    bool any_blocked = false;
    for (std::size_t i = 0; i < points.size(); ++i) {
        const Point& q = points[i];
        if (stays[i]) {
            out.push_back(q);
            continue;
        }
        const Edge* e = edge_of(q);
        const double s = e->horizontal ? q[0] : q[1];
        any_blocked = true;
        std::vector<Point> kept = out;
        for (std::size_t j = i + 1; j < points.size(); ++j)
            if (stays[j]) kept.push_back(points[j]);
        if (const auto t = nearest(*e, s, kept)) {
            out.push_back(at(*e, *t));
            ++moved;
        } else {
            ++dropped;
        }
    }
    if (!any_blocked || !out.empty() || points.empty()) return out;
    for (const auto& e : edges) {
        if (spans && !spans->at(e.name).empty()) continue;
        if (const auto t = nearest(e, (e.lo + e.hi) / 2, out)) out.push_back(at(e, *t));
    }
    if (out.empty()) {
        // Boxed in by the neighbours' kerfs: the laid tabs that face one
        // neighbour squarely hold on through a tab of its own opposite
        // (plan_tabs lays it); else the tabs stay as laid, and the part may
        // hang on a tab on an edge that faces one (`unfaced`).
        moved = 0, dropped = 0;
        std::vector<Point> facing;
        for (const auto& q : points)
            if (facing_neighbour(p, bi, box, q, tab_width_cm, r)) facing.push_back(q);
        unfaced = facing.empty();
        return facing.empty() ? points : facing;
    }
    return out;
}

// The tabs of rectangular part bi, boxed in by kerfs with none of its laid
// tabs facing a neighbour (a small part's tabs lie on its long edges, and
// its end may be its one edge with a neighbour across it): on each edge
// that faces one, the first place from its middle, off the shared spans,
// whose joint keeps off the other parts. None: no edge faces one.
std::vector<Point> tabs_facing_neighbours(const SheetPlan& p, std::size_t bi, const rules::Box& box,
                                          const std::optional<rules::SharedSpans>& spans, double tab_width_cm, double r) {
    const double keep_off = rules::tab_removal_half_cm(tab_width_cm);
    constexpr double step = 0.1;
    std::vector<Point> out;
    for (const auto& e : box_edges(box)) {
        auto faces = [&](double t) {
            const Point c = e.at(t);
            if (rules::_point_on_spans(c, box[0], box[1], box[2], box[3], spans)) return false;
            const auto f = facing_neighbour(p, bi, box, c, tab_width_cm, r);
            return f && joint_clear(p, bi, c, *f, e.normal(), keep_off, r);
        };
        const double mid = (e.lo + e.hi) / 2;
        for (int k = 0; mid - k * step >= e.lo + keep_off - 1e-9; ++k) {
            const double lo = mid - k * step, hi = mid + k * step;
            if (const auto t = faces(lo) ? std::optional{lo} : faces(hi) ? std::optional{hi} : std::nullopt) {
                out.push_back(e.at(*t));
                break;
            }
        }
    }
    return out;
}

// Part j's own area: its ring's where it is notched, else its rectangle's.
double part_area(const SheetPlan& p, std::size_t j) {
    if (j < p.rings.size() && p.rings[j] && p.rings[j]->size() >= 3) return std::abs(util::ring_area(*p.rings[j]));
    if (j < p.rects.size() && p.rects[j]) return ((*p.rects[j])[2] - (*p.rects[j])[0]) * ((*p.rects[j])[3] - (*p.rects[j])[1]);
    return std::numeric_limits<double>::infinity();
}

// Whether rectangular part bi, every edge of which a common line runs along
// (so it lays no tab of its own), is held by those lines' tabs to parts all
// smaller than it: it comes free with the last of them, and where one of
// them hangs on a larger part as well (a front between two covers so held),
// the three come loose together and no order frees them smallest first.
bool held_by_smaller_lines_alone(const SheetPlan& p, std::size_t bi) {
    auto area = [&](std::size_t j) { return part_area(p, j); };
    const double own = area(bi);
    bool any = false;
    for (const auto& s : p.cl_segs) {
        if (std::find(s.parts.begin(), s.parts.end(), bi) == s.parts.end()) continue;
        for (const auto j : s.parts) {
            if (j == bi) continue;
            if (!(area(j) < own - 1e-6 * (1.0 + own))) return false;
            any = true;
        }
    }
    return any;
}

// The parts a common line joins part i to.
std::set<std::size_t> line_neighbours(const SheetPlan& p, std::size_t i) {
    std::set<std::size_t> out;
    for (const auto& s : p.cl_segs)
        if (std::find(s.parts.begin(), s.parts.end(), i) != s.parts.end())
            for (const auto j : s.parts)
                if (j != i) out.insert(j);
    return out;
}

// Whether a common line runs along every edge of part i (it lays no tab of
// its own).
bool every_edge_lined(const SheetPlan& p, std::size_t i) {
    const auto it = p.cl_spans.find(i);
    if (it == p.cl_spans.end()) return false;
    for (const char* e : {"S", "E", "N", "W"})
        if (it->second.at(e).empty()) return false;
    return true;
}

// Whether part bi, held by common lines alone to smaller parts, shares one
// of them with another part so held: the three come loose together, and
// the smaller one between them after the first of the two.
bool shares_a_smaller_hold(const SheetPlan& p, std::size_t bi) {
    if (!held_by_smaller_lines_alone(p, bi)) return false;
    for (const auto q : line_neighbours(p, bi))
        for (const auto m : line_neighbours(p, q))
            if (m != bi && m < p.rects.size() && p.rects[m] && every_edge_lined(p, m) && held_by_smaller_lines_alone(p, m))
                return true;
    return false;
}

// A tab of rectangular part bi on a stretch of an edge its common lines
// leave free, where the board just beyond its kerf stands joined to the
// sheet (not cut, not loose, no pocket), no other part's cut comes into it
// and its removal pass keeps the whole of its reach from the edge's corners
// and from the lines' passes (their spans as far as they run past them):
// the first such place from the middle of each free stretch, the edges in
// compass order. None where no stretch has one.
std::optional<Point> tab_to_the_sheet(const SheetPlan& p, std::size_t bi, const rules::Box& box,
                                      const rules::SharedSpans& spans, double tab_width_cm, double r, double cl_ext,
                                      const WasteMap& waste) {
    const double keep_off = rules::tab_removal_half_cm(tab_width_cm);
    constexpr double step = 0.1;
    for (const auto& e : box_edges(box)) {
        // The free stretches of the edge, between the passes' reaches.
        std::vector<rules::Span> taken = spans.at(e.name);
        std::sort(taken.begin(), taken.end());
        std::vector<rules::Span> free;
        double from = e.lo;
        for (const auto& [lo, hi] : taken) {
            const double a = std::min(lo, hi) - cl_ext - r, b = std::max(lo, hi) + cl_ext + r;
            if (a > from) free.push_back({from, a});
            from = std::max(from, b);
        }
        if (from < e.hi) free.push_back({from, e.hi});
        for (const auto& [lo, hi] : free) {
            const double first = std::max(lo + keep_off, e.lo + keep_off), last = std::min(hi - keep_off, e.hi - keep_off);
            if (first > last + 1e-9) continue;
            const double mid = (first + last) / 2;
            for (int k = 0; mid - k * step >= first - 1e-9 || mid + k * step <= last + 1e-9; ++k)
                for (const double s : {mid - k * step, mid + k * step}) {
                    if (s < first - 1e-9 || s > last + 1e-9) continue;
                    const Point q = e.at(s), n = e.normal();
                    if (tab_holds_nothing(p, bi, q, n, tab_width_cm, r, waste)) continue;
                    if (!pockets_beyond_kerf(waste, q, n, tab_width_cm, r).empty()) continue;
                    return q;
                }
        }
    }
    return std::nullopt;
}

// A notched part cut as a closed profile (no edge of it wholly shared)
// whose laid tabs all hold nothing (each into a neighbour's kerf, a
// centreline pass's sweep or waste the kerfs close round) would come free
// with the neighbour's cut that closes the last of that waste, before its
// smaller neighbours. It hangs on its shared-edge neighbours instead: a tab
// of its own in the middle of each stretch it shares with one, which its
// cut leaves standing between the two parts. The centreline pass there
// stops short of the tab by its removal pass's reach each way
// (`line_tabs`, the tabs' middles on the pass's line) and the removal pass
// cuts that stretch. A pass beside another part cut closed gives no such
// tab (that part's cut would take it). None: no such stretch, and the tabs
// stay as laid.
// The tabs of notched part bi in the middle of each stretch it shares with
// a part cut by its shared edges (given `with`, with that part alone, the
// tab the removal reach inside its edge), on bi's own edge at least the
// removal reach from its ends, added to `out`; their middles on the passes'
// line go to `line_tabs`.
void centreline_stretch_tabs(const SheetPlan& sheet, std::size_t bi, double r, double rem_half,
                             std::optional<std::size_t> with, rules::PolygonTabLayout& out, std::vector<Point>& line_tabs) {
    const auto edges = rules::axis_edges(*sheet.rings[bi]);
    for (const auto& s : sheet.cl_segs) {
        if (std::find(s.parts.begin(), s.parts.end(), bi) == s.parts.end()) continue;
        if (with && std::find(s.parts.begin(), s.parts.end(), *with) == s.parts.end()) continue;
        if (!std::all_of(s.parts.begin(), s.parts.end(), [&](std::size_t j) { return j == bi || sheet.shares(j); }))
            continue;
        for (const auto& q : rules::common_line_tab_points({s}, rem_half).points) {
            const double m = s.axis == "v" ? q[1] : q[0];
            if (with) {
                const auto& b = sheet._boxes[*with];
                if (!b) continue;
                const double lo = s.axis == "v" ? (*b)[1] : (*b)[0], hi = s.axis == "v" ? (*b)[3] : (*b)[2];
                if (m < lo + rem_half - 1e-9 || m > hi - rem_half + 1e-9) continue;
            }
            for (const auto& ae : edges) {
                if (ae.axis != s.axis || std::abs(ae.pos + ae.outward * r - s.center) > 0.05) continue;
                if (m < ae.lo + rem_half - 1e-9 || m > ae.hi - rem_half + 1e-9) continue;
                out.points.push_back(s.axis == "v" ? Point{ae.pos, m} : Point{m, ae.pos});
                out.edges.push_back(ae.edge);
                line_tabs.push_back(q);
                break;
            }
        }
    }
}

std::optional<rules::PolygonTabLayout> tabs_on_centrelines(const SheetPlan& sheet, std::size_t bi,
                                                          const rules::PolygonTabLayout& laid, double tab_width_cm,
                                                          double r, double rem_half, const WasteMap& waste,
                                                          std::vector<Point>& line_tabs) {
    const auto edges = rules::axis_edges(*sheet.rings[bi]);
    auto normal = [&](std::size_t e) -> std::optional<Point> {
        for (const auto& ae : edges)
            if (ae.edge == e) return ae.axis == "v" ? Point{double(ae.outward), 0} : Point{0, double(ae.outward)};
        return std::nullopt;
    };
    if (laid.points.empty() || laid.edges.size() < laid.points.size()) return std::nullopt;
    for (std::size_t i = 0; i < laid.points.size(); ++i) {
        const auto n = normal(laid.edges[i]);
        if (!n || !tab_holds_nothing(sheet, bi, laid.points[i], *n, tab_width_cm, r, waste)) return std::nullopt;
    }
    rules::PolygonTabLayout out;
    centreline_stretch_tabs(sheet, bi, r, rem_half, std::nullopt, out, line_tabs);
    if (out.points.empty()) return std::nullopt;
    return out;
}

// The laid tabs of notched part bi but those another part's cut comes into,
// as a rectangle's go (`tabs_clear_of_others`): such a tab is cut away
// before its pass runs and holds nothing. One in the few millimetres of an
// edge between a common line's end and the next neighbour, where a kerf
// between two other parts meets the edge, lies on those parts' paths too,
// and the cut-out laid it across their kerf, where it joined the two and no
// removal pass ran. A tab on a common line's span is the centreline pass's
// (`tab_taken_by_centreline`). A part all of whose laid tabs are so placed
// keeps them.
int drop_tabs_in_others_cuts(const SheetPlan& sheet, std::size_t bi, rules::PolygonTabLayout& lay, double tab_width_cm,
                             double r) {
    const auto edges = rules::axis_edges(*sheet.rings[bi]);
    rules::PolygonTabLayout kept;
    for (std::size_t i = 0; i < lay.points.size() && i < lay.edges.size(); ++i) {
        const Point& q = lay.points[i];
        const auto ae = std::find_if(edges.begin(), edges.end(), [&](const rules::AxisEdge& e) { return e.edge == lay.edges[i]; });
        bool in_cut = false;
        if (ae != edges.end()) {
            const bool v = ae->axis == "v";
            const Point n = v ? Point{double(ae->outward), 0} : Point{0, double(ae->outward)}, c{q[0] + n[0] * r, q[1] + n[1] * r};
            const bool on_span = std::any_of(sheet.cl_segs.begin(), sheet.cl_segs.end(), [&](const rules::CommonLine& s) {
                const double at = v ? c[1] : c[0];
                return s.axis == ae->axis && std::abs((v ? c[0] : c[1]) - s.center) < 0.01 &&
                       at >= std::min(s.span.first, s.span.second) - 1e-6 && at <= std::max(s.span.first, s.span.second) + 1e-6;
            });
            in_cut = !on_span && tab_in_a_neighbours_cut(sheet, bi, q, n, tab_width_cm, r);
        }
        if (in_cut) continue;
        kept.points.push_back(q);
        kept.edges.push_back(lay.edges[i]);
    }
    const int dropped = static_cast<int>(lay.points.size() - kept.points.size());
    if (kept.points.empty() || dropped == 0) return 0;
    lay = std::move(kept);
    return dropped;
}

// A tab of a part boxed in by its neighbours' kerfs that faces one of them
// squarely gets a tab of that neighbour's opposite it: both cuts leave the
// board between them, which holds the part to its neighbour until the tab's
// removal pass. One such joint for each two parts: a second tab of theirs
// facing the other holds nothing once the joint's cuts run, and goes.
// Returns the joints, the boxed-in part's tab first. Given `seeking`, only
// those parts' tabs seek a neighbour, and the pairs already joined (`made`)
// are joined once.
struct Joint {
    std::size_t part, of;
    Point at, from;
};
std::vector<Joint> join_boxed_in(const SheetPlan& sheet, std::map<std::size_t, TabLayout>& layouts, double tab_width_cm,
                                 double r, const WasteMap& waste, util::Report& report,
                                 const std::set<std::size_t>& seeking = {}, const std::vector<Joint>& made = {}) {
    std::vector<Joint> joints;
    struct Opposite {
        std::size_t part, of;
        Point at, from;
    };
    std::vector<Opposite> opposite;
    for (const auto& [bi, lay] : layouts) {
        if (lay.ring || !sheet.rects[bi] || (!seeking.empty() && !seeking.count(bi))) continue;
        const auto [x0, y0, x1, y1, zb] = *sheet.rects[bi];
        (void)zb;
        for (const auto& q : lay.points)
            if (const auto f = facing_neighbour(sheet, bi, {x0, y0, x1, y1}, q, tab_width_cm, r)) opposite.push_back({f->part, bi, f->at, q});
    }
    auto near = [&](const Point& a, const Point& b) { return std::hypot(a[0] - b[0], a[1] - b[1]) < tab_width_cm; };
    std::set<std::pair<std::size_t, std::size_t>> joined;
    for (const auto& jt : made) joined.insert(std::minmax(jt.part, jt.of));
    for (const auto& o : opposite) {
        // Named apart, not bound: the lambdas below take them.
        const std::size_t j = o.part, of = o.of;
        const Point at = o.at, from = o.from;
        const auto it = layouts.find(j);
        if (it == layouts.end() || it->second.ring || !sheet.rects[j]) continue;
        const auto [x0, y0, x1, y1, zb] = *sheet.rects[j];
        (void)zb;
        std::optional<rules::SharedSpans> spans;
        if (auto sp = sheet.cl_spans.find(j); sp != sheet.cl_spans.end()) spans = sp->second;
        if (rules::_point_on_spans(at, x0, y0, x1, y1, spans)) continue;
        auto& mine = layouts.at(of).points;
        if (!joined.insert(std::minmax(j, of)).second) {
            // The same joint seen from the other part keeps its tab: that
            // tab is the joint's.
            auto its_own = [&](const Joint& jt) {
                return (jt.part == of && jt.of == j && jt.at == from) ||
                       (jt.of == of && jt.part == j && jt.from == from);
            };
            if (std::any_of(joints.begin(), joints.end(), its_own) || std::any_of(made.begin(), made.end(), its_own))
                continue;
            if (const auto q = std::find(mine.begin(), mine.end(), from); q != mine.end() && mine.size() > 1) mine.erase(q);
            continue;
        }
        auto& pts = it->second.points;
        if (const auto q = std::find_if(pts.begin(), pts.end(), [&](const Point& q) { return near(q, at); }); q != pts.end()) {
            // Across a gap one cutter wide the two tabs' passes lie on one
            // line: the neighbour's tab goes opposite, so that one pass takes
            // both. Two passes a little apart along it each cut what the
            // first left of the other's tab, and read as two holds, the later
            // ran once the first had freed a part.
            if (std::abs(std::hypot(at[0] - from[0], at[1] - from[1]) - 2 * r) < 0.01) *q = at;
            joints.push_back({j, of, *q, from});
        } else {
            // A neighbour boxed in too, its tabs as laid, hangs on this one
            // instead: those hold nothing, and their passes would run
            // beside it once it is free.
            const rules::Box jb{x0, y0, x1, y1};
            std::erase_if(pts, [&](const Point& q) {
                const auto n = edge_normal(jb, q);
                return n && tab_holds_nothing(sheet, j, q, *n, tab_width_cm, r, waste) && !facing_neighbour(sheet, j, jb, q, tab_width_cm, r);
            });
            pts.push_back(at);
            joints.push_back({j, of, at, from});
            report.line(format("  tabs: part #%d: a tab opposite one of part #%d, which its neighbours' kerfs box in", j, of));
        }
    }
    return joints;
}

// A boxed-in part whose every tab is a joint's, held by its joints and
// common lines to smaller parts alone, comes free with the last of them to
// let go; where a part of a size between lies beside it and one of them,
// no order frees the three smallest first (a drawer side hung on two
// smaller sides by a joint and a common line, beside sides of a size
// between, came free with the later of the two, before those). It hangs as
// well on the largest neighbour larger than it that one of its edges faces
// across one cutter, by a tab there that `join_boxed_in` gives one of that
// neighbour's opposite: one pass takes the two, and frees it in its turn.
// Returns the parts given such a tab.
std::set<std::size_t> hang_on_larger(const SheetPlan& sheet, std::map<std::size_t, TabLayout>& layouts,
                                     const std::vector<Joint>& joints, double tab_width_cm, double r) {
    auto area = [&](std::size_t j) { return part_area(sheet, j); };
    auto smaller = [&](std::size_t a, std::size_t b) { return area(a) < area(b) - 1e-6 * (1.0 + area(b)); };
    auto beside = [&](std::size_t a, std::size_t b) {
        if (a >= sheet._boxes.size() || b >= sheet._boxes.size() || !sheet._boxes[a] || !sheet._boxes[b]) return false;
        const auto& ba = *sheet._boxes[a];
        const auto& bb = *sheet._boxes[b];
        return std::max(ba[0] - bb[2], bb[0] - ba[2]) <= 2.05 && std::max(ba[1] - bb[3], bb[1] - ba[3]) <= 2.05;
    };
    std::set<std::size_t> out;
    for (auto& entry : layouts) {
        // Named apart, not bound: the lambdas below take them.
        const std::size_t bi = entry.first;
        TabLayout& lay = entry.second;
        if (lay.ring || !sheet.rects[bi] || lay.points.empty()) continue;
        std::set<std::size_t> holders = line_neighbours(sheet, bi);
        auto joint_tab = [&](const Point& q) {
            return std::any_of(joints.begin(), joints.end(), [&](const Joint& jt) {
                return (jt.part == bi && jt.at == q) || (jt.of == bi && jt.from == q);
            });
        };
        if (!std::all_of(lay.points.begin(), lay.points.end(), joint_tab)) continue;
        for (const auto& jt : joints) {
            if (jt.part == bi) holders.insert(jt.of);
            if (jt.of == bi) holders.insert(jt.part);
        }
        if (!std::all_of(holders.begin(), holders.end(), [&](std::size_t h) { return smaller(h, bi); })) continue;
        bool between = false;
        for (const auto q : holders)
            for (std::size_t m = 0; m < sheet.parts() && !between; ++m)
                between = m != bi && m != q && smaller(q, m) && smaller(m, bi) && beside(m, bi) && beside(m, q);
        if (!between) continue;
        const auto [x0, y0, x1, y1, zb] = *sheet.rects[bi];
        (void)zb;
        const rules::Box box{x0, y0, x1, y1};
        std::optional<rules::SharedSpans> spans;
        if (auto sp = sheet.cl_spans.find(bi); sp != sheet.cl_spans.end()) spans = sp->second;
        std::optional<Point> best;
        double best_area = area(bi);
        for (const auto& c : tabs_facing_neighbours(sheet, bi, box, spans, tab_width_cm, r)) {
            const auto f = facing_neighbour(sheet, bi, box, c, tab_width_cm, r);
            if (!f || holders.count(f->part) || !layouts.count(f->part) || layouts.at(f->part).ring) continue;
            if (std::abs(std::hypot(f->at[0] - c[0], f->at[1] - c[1]) - 2 * r) >= 0.01) continue;
            if (area(f->part) > best_area) best = c, best_area = area(f->part);
        }
        if (!best) continue;
        lay.points.push_back(*best);
        out.insert(bi);
    }
    return out;
}

// The two tabs of a joint across a gap wider than one cutter lie in kerfs
// that overlap without coinciding, so each needs its own stroke: whichever
// ran first as a pass of its own would free the boxed-in part, and the
// other would then run beside it (or trim the stub left on it). Their
// removal is one pass instead: along the boxed-in part's edge, which frees
// it clean, then across the cut gap beyond the tabs and back along the
// neighbour's edge, which takes the neighbour's stub before the tool lifts.
// The two edges face each other, so each stroke runs its own part's way
// round. `rem_tab` is the tab of each removal pass.
void join_removal_passes(TabPlan& p, const std::vector<Joint>& joints, const std::vector<Point>& rem_tab) {
    auto pass_of = [&](std::size_t part, const Point& tab) -> std::optional<std::size_t> {
        for (std::size_t k = 0; k < p.rem_specs.size() && k < rem_tab.size(); ++k)
            if (p.rem_idx[k] == part && p.rem_specs[k].size() == 2 &&
                std::hypot(rem_tab[k][0] - tab[0], rem_tab[k][1] - tab[1]) < 1e-6)
                return k;
        return std::nullopt;
    };
    std::vector<bool> gone(p.rem_specs.size(), false);
    for (const auto& jt : joints) {
        const auto a = pass_of(jt.of, jt.from), b = pass_of(jt.part, jt.at);
        if (!a || !b || *a == *b || gone[*a] || gone[*b]) continue;
        auto& chain = p.rem_specs[*a];
        const Chain theirs = p.rem_specs[*b];
        // Strokes on one line (a gap one cutter wide): each takes its tab
        // where the other's left it, as two passes.
        const rules::LineFrame line(chain.front(), chain.back());
        if (line.off(theirs.front()) < 0.01 && line.off(theirs.back()) < 0.01) continue;
        chain.insert(chain.end(), theirs.begin(), theirs.end());
        gone[*b] = true;
    }
    std::size_t w = 0;
    for (std::size_t k = 0; k < p.rem_specs.size(); ++k) {
        if (gone[k]) continue;
        p.rem_specs[w] = p.rem_specs[k];
        p.rem_idx[w] = p.rem_idx[k];
        ++w;
    }
    p.rem_specs.resize(w);
    p.rem_idx.resize(w);
}

// A rectangular part in a notched part's notch (or beside one) whose laid
// tabs all hold nothing (into a neighbour's kerf, a centreline pass's sweep
// or waste the kerfs close round: its free edges face a pocket, its other
// edges common lines with the notched part) and that no joint holds hangs
// on that waste alone, which holds it to whatever else reaches it: it came
// free before a smaller neighbour hung there too, or had a pass into the
// waste still to run beside it. Where the notched part is cut as a closed
// profile, it hangs on it instead by a tab of the notched part in the
// middle of each stretch the two share, which the closed cut leaves
// standing between them; the centreline pass stops short of it
// (`line_tabs`) and its removal pass cuts that stretch in the freeing order.
void hang_in_notches(const SheetPlan& sheet, std::map<std::size_t, TabLayout>& layouts, const std::vector<Joint>& joints,
                     double tab_width_cm, double r, const WasteMap& waste, std::vector<Point>& line_tabs,
                     util::Report& report) {
    const double rem_half = rules::tab_removal_half_cm(tab_width_cm);
    for (const auto& entry : layouts) {
        const std::size_t j = entry.first;
        const TabLayout& lay = entry.second;
        if (lay.ring || !sheet.rects[j] || lay.points.empty() || !sheet.cl_spans.count(j)) continue;
        if (std::any_of(joints.begin(), joints.end(), [&](const Joint& t) { return t.part == j || t.of == j; })) continue;
        const auto [x0, y0, x1, y1, zb] = *sheet.rects[j];
        (void)zb;
        const rules::Box box{x0, y0, x1, y1};
        if (!std::all_of(lay.points.begin(), lay.points.end(), [&](const Point& q) {
                const auto n = edge_normal(box, q);
                return n && tab_holds_nothing(sheet, j, q, *n, tab_width_cm, r, waste);
            }))
            continue;
        for (auto& [bi, notched] : layouts) {
            if (!notched.ring || sheet.cl_poly.count(bi) || notched.edges.size() != notched.points.size()) continue;
            rules::PolygonTabLayout more;
            std::vector<Point> lines;
            centreline_stretch_tabs(sheet, bi, r, rem_half, j, more, lines);
            int added = 0;
            for (std::size_t k = 0; k < more.points.size(); ++k) {
                const auto& q = more.points[k];
                const std::size_t e = more.edges[k];
                if (std::any_of(notched.points.begin(), notched.points.end(),
                                [&](const Point& t) { return std::hypot(t[0] - q[0], t[1] - q[1]) < 1e-6; }))
                    continue;
                // The notched part's own tabs on that stretch face j across
                // the common line, which cuts them through: they hold
                // nothing, and where the line now stops short of the new
                // tab a laid one's slope would rise out of the cut there.
                const bool along_x = std::abs(lines[k][1] - q[1]) > 1e-9;
                const double lo = along_x ? x0 : y0, hi = along_x ? x1 : y1;
                for (std::size_t t = notched.points.size(); t-- > 0;) {
                    const double at = along_x ? notched.points[t][0] : notched.points[t][1];
                    if (notched.edges[t] != e || at < lo || at > hi) continue;
                    notched.points.erase(notched.points.begin() + static_cast<long>(t));
                    notched.edges.erase(notched.edges.begin() + static_cast<long>(t));
                }
                notched.points.push_back(q);
                notched.edges.push_back(e);
                line_tabs.push_back(lines[k]);
                ++added;
            }
            if (added)
                report.line(format("  tabs: part #%d: hangs on part #%d by %d tab(s) of that part's on their common "
                                   "line, its own tabs holding nothing",
                                   j, bi, added));
        }
    }
}

}  // namespace

namespace {

Chain centerline_pass(const rules::CommonLine& s, double ext_cm, double r, const SheetPlan& p);

// Whether the tab a removal pass runs over (`off`, the tool centre's way
// along the cut that carries the tab, centred on it) stands on a stretch a
// centreline pass cuts through before that cut runs: the centreline pass
// takes the tab's whole stretch (the tab and a tool's width beside it), so
// the cut finds no tab there to leave and the removal pass none to sever. A
// stretch the centreline pass leaves to a part's own cut (`line_tabs`, the
// tab's middle on that line) keeps its tab.
bool tab_taken_by_centreline(const SheetPlan& sheet, const Chain& off, double tab_width_cm, double r, double cl_ext,
                             const std::vector<Point>& line_tabs) {
    if (off.size() != 2) return false;
    const double dx = off[1][0] - off[0][0], dy = off[1][1] - off[0][1], len = std::hypot(dx, dy);
    if (len < 1e-9) return false;
    const Point mid{(off[0][0] + off[1][0]) / 2, (off[0][1] + off[1][1]) / 2};
    constexpr double ON_LINE = 0.01;
    if (std::any_of(line_tabs.begin(), line_tabs.end(),
                    [&](const Point& t) { return std::hypot(t[0] - mid[0], t[1] - mid[1]) < ON_LINE; }))
        return false;
    const double half = tab_width_cm / 2 + r;
    for (const auto& s : sheet.cl_segs) {
        const bool v = s.axis == "v";
        if (v ? std::abs(dx) > 1e-6 * len : std::abs(dy) > 1e-6 * len) continue;
        if (std::abs((v ? mid[0] : mid[1]) - s.center) > ON_LINE) continue;
        const Chain pass = centerline_pass(s, cl_ext, r, sheet);
        if (pass.size() < 2) continue;
        const double a = v ? pass.front()[1] : pass.front()[0], b = v ? pass.back()[1] : pass.back()[0];
        const double at = v ? mid[1] : mid[0];
        if (std::min(a, b) <= at - half + 1e-6 && std::max(a, b) >= at + half - 1e-6) return true;
    }
    return false;
}

// Whether two tabs' removal passes (two-point chains) run along one line and
// overlap along it: the tabs stand in one kerf, a cutter from each other's
// parts or less, the one's board in the other's stretch.
bool passes_overlap_on_line(const Chain& a, const Chain& b) {
    if (a.size() != 2 || b.size() != 2) return false;
    const rules::LineFrame line(a.front(), a.back());
    if (line.len <= 0 || line.off(b.front()) > 0.01 || line.off(b.back()) > 0.01) return false;
    const double u = line.along(b.front()), v = line.along(b.back());
    return std::max(u, v) > 1e-6 && std::min(u, v) < line.len - 1e-6;
}

// `lay` without the tabs at `points` (a polygon's edges with its points).
void drop_tab_points(TabLayout& lay, const std::vector<Point>& points) {
    TabLayout kept = lay;
    kept.points.clear();
    kept.edges.clear();
    for (std::size_t k = 0; k < lay.points.size(); ++k) {
        const auto& q = lay.points[k];
        if (std::any_of(points.begin(), points.end(), [&](const Point& t) { return std::hypot(t[0] - q[0], t[1] - q[1]) < 1e-9; }))
            continue;
        kept.points.push_back(q);
        if (k < lay.edges.size()) kept.edges.push_back(lay.edges[k]);
    }
    lay = std::move(kept);
}

}  // namespace

TabPlan plan_tabs(const SheetOutlines& outlines, const OutlineReport& checks, const BottomHeights& heights,
                  const CommonLinePlan& common, HoldMode hold_mode, bool tabs_small_only, double tab_width_cm,
                  double cutter_cm, std::optional<double> tool_d_cm, const std::string& label,
                  util::Report& report) {
    const SheetPlan sheet = plan_of(outlines, checks, heights, common);
    TabPlan p;
    std::vector<Joint> joints;
    const double rad = cutter_cm / 2.0;
    const double cl_ext = tool_d_cm && *tool_d_cm != 0.0 ? rules::common_line_extension_cm(*tool_d_cm) : rad + 0.1;
    if (hold_mode == HoldMode::Tabs) {
        p._waste = std::make_shared<const WasteMap>(sheet_waste(sheet, rad, cl_ext));
        const WasteMap& waste = *p._waste;
        // The parts boxed in by kerfs none of whose laid tabs faces a
        // neighbour.
        std::vector<std::size_t> unfaced_idx;
        for (std::size_t bi = 0; bi < sheet.parts(); ++bi) {
            if (const auto& r = sheet.rects[bi]) {
                const auto [x0, y0, x1, y1, zb] = *r;
                (void)zb;
                if (!rules::part_needs_tabs(x1 - x0, y1 - y0, tabs_small_only)) {
                    p.notab_idx.push_back(bi);
                } else if (sheet.same_z) {
                    std::optional<rules::SharedSpans> spans;
                    if (auto it = sheet.cl_spans.find(bi); it != sheet.cl_spans.end()) spans = it->second;
                    auto pl = rules::tab_layout(x0, y0, x1, y1, rules::TAB_CORNER_OFFSET_CM, spans);
                    int moved = 0, dropped = 0;
                    bool unfaced = false;
                    pl.points = tabs_clear_of_others(sheet, bi, {x0, y0, x1, y1}, pl.points, spans, tab_width_cm, rad,
                                                     waste, moved, dropped, unfaced);
                    if (unfaced) unfaced_idx.push_back(bi);
                    if (pl.points.empty() && spans && shares_a_smaller_hold(sheet, bi))
                        if (const auto q = tab_to_the_sheet(sheet, bi, {x0, y0, x1, y1}, *spans, tab_width_cm, rad, cl_ext, waste)) {
                            pl.points.push_back(*q);
                            report.line(format("  tabs: part #%d: held by common lines alone to smaller parts, one of "
                                               "them a part so held holds too: a tab of its own to the sheet",
                                               bi));
                        }
                    // Held so with no tab of its own and no way to the sheet
                    // (its neighbours close round it), it would come free with
                    // the last of them, before the others beside it: it hangs
                    // on a neighbour it faces across one kerf by a tab of each
                    // opposite, which frees the two together.
                    if (pl.points.empty() && spans && held_by_smaller_lines_alone(sheet, bi) &&
                        !tab_to_the_sheet(sheet, bi, {x0, y0, x1, y1}, *spans, tab_width_cm, rad, cl_ext, waste)) {
                        unfaced_idx.push_back(bi);
                        report.line(format("  tabs: part #%d: held by common lines alone to smaller parts, no tab of its "
                                           "own to the sheet: a joint to a neighbour it faces",
                                           bi));
                    }
                    if (moved || dropped)
                        report.line(format("  tabs: part #%d: %d tab(s) moved clear of a neighbour's cut, %d dropped", bi,
                                           moved, dropped));
                    if (!pl.points.empty() || sheet.cl_spans.count(bi))
                        p.per_tab_layouts[bi] = TabLayout{pl.points, pl.chains, {}, std::nullopt};
                    else
                        p.even_idx.push_back(bi);
                } else {
                    p.even_idx.push_back(bi);
                }
            } else if (sheet.rings[bi] && !sheet.rings[bi]->empty() && sheet.same_z) {
                std::set<std::size_t> no_tab;
                if (auto it = sheet.cl_poly.find(bi); it != sheet.cl_poly.end()) no_tab.insert(it->second.begin(), it->second.end());
                if (auto it = sheet._narrow_edges.find(bi); it != sheet._narrow_edges.end())
                    no_tab.insert(it->second.begin(), it->second.end());
                auto pl = rules::polygon_tab_layout(*sheet.rings[bi], rules::TAB_CORNER_OFFSET_CM,
                                                    rules::POLY_MIN_EDGE_CM, no_tab);
                bool on_lines = false;
                if (!sheet.cl_poly.count(bi))
                    if (auto on = tabs_on_centrelines(sheet, bi, pl, tab_width_cm, rad,
                                                      rules::tab_removal_half_cm(tab_width_cm), waste, p._line_tabs)) {
                        pl = std::move(*on);
                        report.line(format("  tabs: part #%d: hangs on its neighbours by %d centreline tab(s), its own "
                                           "tabs holding nothing",
                                           bi, pl.points.size()));
                        on_lines = true;
                    }
                if (!on_lines)
                    if (const int dropped = drop_tabs_in_others_cuts(sheet, bi, pl, tab_width_cm, rad))
                        report.line(format("  tabs: part #%d: %d tab(s) moved clear of a neighbour's cut, %d dropped", bi,
                                           0, dropped));
                if (!pl.points.empty() || sheet.cl_poly.count(bi))
                    p.per_tab_layouts[bi] = TabLayout{pl.points, {}, pl.edges, sheet.rings[bi]};
                else
                    p.even_idx.push_back(bi);
            } else {
                p.even_idx.push_back(bi);
            }
        }
        joints = join_boxed_in(sheet, p.per_tab_layouts, tab_width_cm, rad, waste, report);
        // A boxed-in part that no joint holds either hangs on its tabs into
        // waste the kerfs close round, whose hold the plan cannot read (a
        // door so hung on the parts' tabs came free by one tab's pass, and
        // the other's ran beside it): it hangs instead on each neighbour one
        // of its edges faces, by a tab there and one of that neighbour's.
        std::set<std::size_t> seeking;
        for (const auto bi : unfaced_idx) {
            const auto it = p.per_tab_layouts.find(bi);
            if (it == p.per_tab_layouts.end() ||
                std::any_of(joints.begin(), joints.end(), [&](const Joint& jt) { return jt.part == bi || jt.of == bi; }))
                continue;
            const auto [x0, y0, x1, y1, zb] = *sheet.rects[bi];
            (void)zb;
            std::optional<rules::SharedSpans> spans;
            if (auto sp = sheet.cl_spans.find(bi); sp != sheet.cl_spans.end()) spans = sp->second;
            auto facing = tabs_facing_neighbours(sheet, bi, {x0, y0, x1, y1}, spans, tab_width_cm, rad);
            if (facing.empty()) continue;
            report.line(format("  tabs: part #%d: boxed in, its laid tabs facing no neighbour: %d tab(s) on edges that "
                               "face one",
                               bi, facing.size()));
            it->second.points = std::move(facing);
            seeking.insert(bi);
        }
        if (!seeking.empty())
            for (auto& jt : join_boxed_in(sheet, p.per_tab_layouts, tab_width_cm, rad, waste, report, seeking, joints))
                joints.push_back(std::move(jt));
        if (const auto low = hang_on_larger(sheet, p.per_tab_layouts, joints, tab_width_cm, rad); !low.empty()) {
            for (const auto bi : low)
                report.line(format("  tabs: part #%d: held by joints and common lines to smaller parts alone: a tab to a "
                                   "larger neighbour",
                                   bi));
            for (auto& jt : join_boxed_in(sheet, p.per_tab_layouts, tab_width_cm, rad, waste, report, low, joints))
                joints.push_back(std::move(jt));
        }
        hang_in_notches(sheet, p.per_tab_layouts, joints, tab_width_cm, rad, waste, p._line_tabs, report);
        if (!p.notab_idx.empty() && p.per_tab_layouts.empty() && p.even_idx.empty())
            report.warn(format("%s %s: EVERY part exceeded the small-part threshold (%.0f cm\xC2\xB2) %s NO TABS were "
                                   "left on this sheet. \"Vacuum holds large parts\" assumes a vacuum table; untick it if "
                                   "you rely on tabs.",
                                   WARN, label, rules::TAB_VACUUM_AREA_CM2, DASH));
    }

    p.r_off = rad;
    p._rem_half = rules::tab_removal_half_cm(tab_width_cm);
    p._perim_ext = p.r_off;
    p._cl_ext = cl_ext;

    for (const auto& [i, lay] : p.per_tab_layouts) p.pos_idx.push_back(i);

    auto removal_recs = [&](std::size_t bi) {
        const auto& lay = p.per_tab_layouts.at(bi);
        if (lay.ring && !lay.ring->empty())
            return rules::polygon_removal_segments(*lay.ring, rules::PolygonTabLayout{lay.points, lay.edges}, p._rem_half,
                                                   tab_width_cm);
        const auto& r = *sheet.rects[bi];
        return rules::tab_removal_segments(r[0], r[1], r[2], r[3], lay.points, p._rem_half, 0.05, tab_width_cm);
    };
    // The passes of the tabs of the parts cut as closed profiles: a part cut
    // by its shared edges a cutter from one (no common line between them)
    // runs its chain along the same kerf, and a tab of its own there a
    // little along the closed part's stands in that tab's stretch. The
    // closed cut, which runs first, rises over its own tab alone and cuts the
    // other's but for a crumb, over which the chain then rose through the air
    // the slopes had left; the closed part's tab holds the two.
    std::vector<Chain> closed_passes;
    for (auto bi : p.pos_idx)
        if (!sheet.shares(bi))
            for (const auto& rec : removal_recs(bi))
                if (rec.seg) closed_passes.push_back(rules::offset_polyline(seg_chain(*rec.seg), p.r_off));
    std::vector<Point> rem_tab;
    for (auto bi : p.pos_idx) {
        const auto recs = removal_recs(bi);
        std::vector<Point> taken, in_closed;
        for (const auto& rec : recs) {
            if (!rec.seg) {
                p.tab_missed.push_back({bi, rec.point});
                p.tab_rows.push_back({std::to_string(bi), rec.point, "?", 0.0, "NO PASS", std::nullopt});
                continue;
            }
            const auto off = rules::offset_polyline(seg_chain(*rec.seg), p.r_off);
            // A tab a centreline pass cuts away is none: neither held by nor
            // counted, nor given a pass that would find nothing to sever.
            if (tab_taken_by_centreline(sheet, off, tab_width_cm, p.r_off, p._cl_ext, p._line_tabs)) {
                taken.push_back(rec.point);
                continue;
            }
            if (sheet.shares(bi) && std::any_of(closed_passes.begin(), closed_passes.end(), [&](const Chain& c) {
                    return !rules::same_segment(c, off) && passes_overlap_on_line(c, off);
                })) {
                in_closed.push_back(rec.point);
                continue;
            }
            if (rec.is_short) p.tab_short.push_back({bi, rec.point});
            p.rem_raw.push_back(off);
            p.rem_raw_idx.push_back(bi);
            // Tabs of two parts opposite each other across a gap one cutter
            // wide (a part boxed in by kerfs held to its neighbour): the one
            // pass takes both, and a second along its way would cut air.
            if (std::any_of(p.rem_specs.begin(), p.rem_specs.end(), [&](const Chain& c) { return rules::same_segment(c, off); })) continue;
            p.rem_specs.push_back(off);
            p.rem_idx.push_back(bi);
            rem_tab.push_back(rec.point);
            const auto& [a, b] = *rec.seg;
            const double dx = b[0] - a[0], dy = b[1] - a[1];
            p.tab_rows.push_back({std::to_string(bi), rec.point, rec.edge ? edge_text(*rec.edge) : std::string("?"),
                                  std::sqrt(dx * dx + dy * dy),
                                  pass_direction(rec.edge ? *rec.edge : rules::EdgeId{std::size_t{0}}, dx, dy),
                                  *rec.seg});
        }
        if (!taken.empty()) {
            report.line(format("  tabs: part #%d: %d tab(s) on a stretch a centreline pass cuts first %s none left there",
                               bi, taken.size(), DASH));
            drop_tab_points(p.per_tab_layouts.at(bi), taken);
        }
        if (!in_closed.empty()) {
            report.line(format("  tabs: part #%d: %d tab(s) in the stretch of a closed part's tab on its kerf %s that one "
                               "holds the two",
                               bi, in_closed.size(), DASH));
            drop_tab_points(p.per_tab_layouts.at(bi), in_closed);
        }
    }
    join_removal_passes(p, joints, rem_tab);

    return p;
}

// ---- shared chains -------------------------------------------------------------------------

namespace {

// Whether the tab whose removal pass is rem_raw[k] (an open part's) stands
// where a part cut as a closed profile keeps a tab of its own opposite, across
// a gap one cutter wide (a boxed-in part held to its neighbour): the closed
// cut, which runs first, rises over that tab and cuts the rest of the line,
// so the open part's chain stops at the pass's ends (joint_tab_gaps) and
// carries no tab there. Run over it as well, it rose over the tab the closed
// cut had shaped, cutting nothing, feeding through the air its slopes left.
bool on_closed_tab(const SheetPlan& sheet, const SharedChains& p, std::size_t k) {
    for (std::size_t j = 0; j < sheet.rem_raw.size() && j < sheet.rem_raw_idx.size(); ++j) {
        const std::size_t other = sheet.rem_raw_idx[j];
        if (j != k && other != sheet.rem_raw_idx[k] && !is_open(sheet, p, other) &&
            rules::same_segment(sheet.rem_raw[j], sheet.rem_raw[k]))
            return true;
    }
    return false;
}

void tab_points_of(const SheetPlan& sheet, SharedChains& p) {
    p.closed_pts.clear();
    for (auto i : p.closed_pos)
        for (const auto& pt : sheet.per_tab_layouts.at(i).points) p.closed_pts.push_back(pt);
    std::vector<Chain> kept;
    for (std::size_t k = 0; k < sheet.rem_raw.size() && k < sheet.rem_raw_idx.size(); ++k)
        if (is_open(sheet, p, sheet.rem_raw_idx[k]) && !on_closed_tab(sheet, p, k)) kept.push_back(sheet.rem_raw[k]);
    p.open_pt_specs = rules::chain_tab_points(kept);
}

// The open tool-centre lines of one kept chain.
void add_open_chain(const SheetPlan& sheet, SharedChains& p, std::size_t bi, const Chain& off) {
    const auto segs = rules::extended_segments(off, sheet.r_off, true);
    for (std::size_t k = 0; k < segs.size(); ++k) {
        p.open_perim_specs.push_back(seg_chain(segs[k]));
        p.open_perim_raw.push_back({off[k], off[k + 1]});
        p.open_perim_idx.push_back(bi);
    }
}

}  // namespace

namespace {

// Where a tool of radius r whose centre runs along the line `across` = 0,
// towards +along, first meets the segment (a, b), both given as (across,
// along): the `along` of the first point of the line within r of the
// segment; none when the line never comes that near.
std::optional<double> first_contact(const Point& a, const Point& b, double r) {
    double first = std::numeric_limits<double>::infinity();
    for (const Point& q : {a, b})
        if (std::abs(q[0]) < r) first = std::min(first, q[1] - std::sqrt(r * r - q[0] * q[0]));
    const double dx = b[0] - a[0], dy = b[1] - a[1], len = std::hypot(dx, dy);
    if (len > 1e-12)
        for (const double side : {1.0, -1.0}) {
            // The segment moved r to one side: where it crosses the line.
            const double nx = -dy / len * r * side, ny = dx / len * r * side;
            const double u0 = a[0] + nx, u1 = b[0] + nx;
            if ((u0 < 0) == (u1 < 0) || std::abs(u1 - u0) < 1e-15) continue;
            const double t = -u0 / (u1 - u0);
            first = std::min(first, a[1] + ny + t * dy);
        }
    if (!std::isfinite(first)) return std::nullopt;
    return first;
}

// A centreline pass along its span, run past each end by ext_cm but never so
// far that the tool (radius r) reaches a part beyond that end, by its
// outline (an L part's inner corner beyond a pass along its notch as much as
// a part lying across the line): a pass that ends one gap short of another
// part stops a radius short of it instead of cutting into it.
Chain centerline_pass(const rules::CommonLine& s, double ext_cm, double r, const SheetPlan& p) {
    const bool v = s.axis == "v";
    const double lo = s.span.first, hi = s.span.second;
    double e_lo = ext_cm, e_hi = ext_cm;
    // How far the pass may run on from an end before it meets the segment:
    // an edge the tool only touches (a hair inside its radius) is not met,
    // nor one it is in already at the end (an edge the pass runs beside).
    auto clamp = [&](double& e, const Point& a, const Point& b) {
        const auto in = first_contact(a, b, r - 1e-6);
        if (!in || *in <= 1e-6) return;
        e = std::min(e, std::max(0.0, first_contact(a, b, r).value_or(*in)));
    };
    for (const auto& b : p._boxes) {
        // A part's box lying across the tool's band beyond an end: the pass
        // stops a radius short of it.
        if (!b) continue;
        const auto& [x0, y0, x1, y1] = *b;
        const double a0 = v ? x0 : y0, a1 = v ? x1 : y1;
        if (!(a0 < s.center + r - 1e-6 && a1 > s.center - r + 1e-6)) continue;
        const double b0 = v ? y0 : x0, b1 = v ? y1 : x1;
        if (b0 >= hi - 1e-6) e_hi = std::min(e_hi, b0 - hi - r);
        if (b1 <= lo + 1e-6) e_lo = std::min(e_lo, lo - b1 - r);
    }
    // Any part's outline the tool would meet beyond an end, a box's or not
    // (the inner corner of an L part whose notch holds one of the pair).
    for (std::size_t i = 0; i < p._boxes.size() || i < p.rings.size(); ++i) {
        rules::Ring ring;
        if (i < p.rings.size() && p.rings[i] && p.rings[i]->size() >= 3)
            ring = *p.rings[i];
        else if (i < p._boxes.size() && p._boxes[i]) {
            const auto& [x0, y0, x1, y1] = *p._boxes[i];
            ring = {{x0, y0}, {x1, y0}, {x1, y1}, {x0, y1}};
        } else {
            continue;
        }
        for (std::size_t k = 0; k < ring.size(); ++k) {
            const Point& q0 = ring[k];
            const Point& q1 = ring[(k + 1) % ring.size()];
            // (across, along) from each end of the span, along pointing out.
            auto from_hi = [&](const Point& q) { return v ? Point{q[0] - s.center, q[1] - hi} : Point{q[1] - s.center, q[0] - hi}; };
            auto from_lo = [&](const Point& q) { return v ? Point{q[0] - s.center, lo - q[1]} : Point{q[1] - s.center, lo - q[0]}; };
            clamp(e_hi, from_hi(q0), from_hi(q1));
            clamp(e_lo, from_lo(q0), from_lo(q1));
        }
    }
    e_lo = std::max(e_lo, 0.0);
    e_hi = std::max(e_hi, 0.0);
    return v ? Chain{{s.center, lo - e_lo}, {s.center, hi + e_hi}} : Chain{{lo - e_lo, s.center}, {hi + e_hi, s.center}};
}

}  // namespace

namespace {

// The pieces of the line a-b (`line` its frame) left between `holes`
// (stretches as lengths from a), in order; the line's own ends kept as
// they are.
std::vector<Chain> pieces_off(const Point& a, const Point& b, const rules::LineFrame& line,
                              std::vector<std::pair<double, double>> holes) {
    std::sort(holes.begin(), holes.end());
    auto at = [&](double s) { return Point{a[0] + line.ux * s, a[1] + line.uy * s}; };
    std::vector<Chain> pieces;
    double from = 0;
    for (const auto& [lo, hi] : holes) {
        if (lo > from + 1e-6) pieces.push_back({from == 0 ? a : at(from), at(lo)});
        from = std::max(from, hi);
    }
    if (line.len > from + 1e-6) pieces.push_back({from == 0 ? a : at(from), b});
    return pieces;
}

// carries_tabs, with the parts open as `open` says.
bool carries_tabs_when(const SheetPlan& p, const rules::CommonLine& s, const std::function<bool(std::size_t)>& open) {
    bool beside_closed = false, needed = false;
    for (auto i : s.parts) {
        if (i >= p.parts()) continue;
        if (!open(i)) {
            beside_closed = true;
        } else {
            const auto it = p.per_tab_layouts.find(i);
            needed = needed || it == p.per_tab_layouts.end() || it->second.points.empty();
        }
    }
    return !beside_closed || needed;
}

// Where a tab's removal pass (`tab`) lies within a cutter's width of the
// line of an open chain and along it: the open chains of `part` (of every
// part when none) stop at the pass's ends, and the pass cuts the stretch
// between.
struct TabGap {
    Chain tab;
    std::optional<std::size_t> part;
    // Only the chains along the pass's own line (the same kerf).
    bool on_line = false;
};

void open_chains_off_tabs(const SheetPlan& sheet, SharedChains& p, const std::vector<TabGap>& gaps) {
    if (gaps.empty()) return;
    const double r = sheet.r_off;
    std::vector<Chain> specs, raw;
    std::vector<std::size_t> idx;
    auto keep = [&](Chain piece, std::size_t k) {
        specs.push_back(std::move(piece));
        raw.push_back(p.open_perim_raw[k]);
        idx.push_back(p.open_perim_idx[k]);
    };
    for (std::size_t k = 0; k < p.open_perim_specs.size(); ++k) {
        const auto& ch = p.open_perim_specs[k];
        if (ch.size() != 2) {
            keep(ch, k);
            continue;
        }
        const Point a = ch.front(), b = ch.back();
        const rules::LineFrame line(a, b);
        const double len = line.len;
        if (len <= 0) {
            keep(ch, k);
            continue;
        }
        // The stretches of the line (as lengths from a) that a tab's sweep
        // meets: the tab's removal pass within a cutter's width of the line
        // and along it.
        std::vector<std::pair<double, double>> holes;
        for (const auto& [t, part, on_line] : gaps) {
            if (part && *part != p.open_perim_idx[k]) continue;
            const double within = on_line ? 0.01 : 2 * r - 1e-6;
            if (t.size() < 2 || line.off(t.front()) >= within || line.off(t.back()) >= within) continue;
            const double u = line.along(t.front()), v = line.along(t.back()), lo = std::min(u, v), hi = std::max(u, v);
            if (hi > 1e-6 && lo < len - 1e-6) holes.push_back({lo, hi});
        }
        for (auto& piece : pieces_off(a, b, line, std::move(holes))) keep(std::move(piece), k);
    }
    p.open_perim_specs = std::move(specs);
    p.open_perim_raw = std::move(raw);
    p.open_perim_idx = std::move(idx);
}

// An edge only partly shared keeps its part's own pass, along the
// centreline pass too (an L's inner edge beside a part in its notch): run
// over a tab of that pass, it would cut the tab where it stands, and the
// part beside would hang on nothing. The open chains stop at each such
// tab's ends; its removal pass cuts the stretch between.
std::vector<TabGap> centreline_tab_gaps(const SheetPlan& sheet, const SharedChains& p) {
    std::vector<rules::CommonLine> tabbed;
    for (const auto& s : sheet.cl_segs)
        if (carries_tabs_when(sheet, s, [&](std::size_t i) { return is_open(sheet, p, i); })) tabbed.push_back(s);
    std::vector<TabGap> out;
    if (tabbed.empty()) return out;
    for (auto& t : rules::common_line_tab_points(tabbed, sheet._rem_half).chains) out.push_back({std::move(t), std::nullopt});
    return out;
}

// Two parts held to each other by tabs opposite across a gap one cutter
// wide with no common line between them (a part boxed in by kerfs and its
// neighbour) have one removal pass for both tabs, and both parts' open
// chains run along its line. The host gives the tab to one chain alone, and
// the other would cut it through at full depth: the joint would hold
// nothing. The chains of the part the pass is listed under stop at its
// ends, so that the other part's chain alone runs there and leaves the tab.
// A tab of a part cut as a closed profile stands in its own cut's kerf; a
// chain of a part cut by its shared edges along that kerf (a cutter away,
// no common line between them) would cut it through, or rise over a tab of
// its own there that the closed cut has shaped already, through air: those
// chains stop at the pass's ends.
std::vector<TabGap> joint_tab_gaps(const SheetPlan& sheet, const SharedChains& p) {
    std::vector<TabGap> out;
    // Whether an open chain of `part` runs through m.
    auto chain_through = [&](std::size_t part, const Point& m) {
        for (std::size_t k = 0; k < p.open_perim_specs.size() && k < p.open_perim_idx.size(); ++k) {
            const auto& c = p.open_perim_specs[k];
            if (p.open_perim_idx[k] != part || c.size() != 2) continue;
            const rules::LineFrame line(c.front(), c.back());
            const double s = line.along(m);
            if (line.len > 0 && line.off(m) < 1e-3 && s > 0 && s < line.len) return true;
        }
        return false;
    };
    for (std::size_t k = 0; k < sheet.rem_raw.size() && k < sheet.rem_raw_idx.size(); ++k)
        if (!is_open(sheet, p, sheet.rem_raw_idx[k])) out.push_back({sheet.rem_raw[k], std::nullopt, true});
    for (std::size_t k = 0; k < sheet.rem_specs.size() && k < sheet.rem_idx.size(); ++k) {
        const auto& pass = sheet.rem_specs[k];
        const std::size_t owner = sheet.rem_idx[k];
        if (pass.size() != 2 || !is_open(sheet, p, owner)) continue;
        const Point m{(pass[0][0] + pass[1][0]) / 2, (pass[0][1] + pass[1][1]) / 2};
        for (std::size_t j = 0; j < sheet.rem_raw.size() && j < sheet.rem_raw_idx.size(); ++j) {
            const std::size_t other = sheet.rem_raw_idx[j];
            if (other == owner || !rules::same_segment(sheet.rem_raw[j], pass) || !is_open(sheet, p, other)) continue;
            if (chain_through(owner, m) && chain_through(other, m)) out.push_back({pass, owner});
            break;
        }
    }
    return out;
}

}  // namespace

namespace {

// The centreline passes stop short of each tab that a part cut as a closed
// profile keeps on their line (`_line_tabs`), by the tab's removal reach
// each way: run through, a pass would take the tab before the part's cut
// rose over it. A pass's first piece keeps its place in the list (one per
// centreline), the pieces after it go at the end.
void passes_off_closed_tabs(const SheetPlan& sheet, SharedChains& p) {
    if (sheet._line_tabs.empty()) return;
    const double half = sheet._rem_half;
    std::vector<Chain> more;
    for (auto& ch : p.cl_center_specs) {
        if (ch.size() != 2) continue;
        const Point a = ch.front(), b = ch.back();
        const rules::LineFrame line(a, b);
        if (line.len <= 0) continue;
        std::vector<std::pair<double, double>> holes;
        for (const auto& t : sheet._line_tabs) {
            const double u = line.along(t);
            if (line.off(t) < 1e-6 && u > -half && u < line.len + half) holes.push_back({u - half, u + half});
        }
        if (holes.empty()) continue;
        auto pieces = pieces_off(a, b, line, std::move(holes));
        if (pieces.empty()) continue;
        ch = pieces.front();
        more.insert(more.end(), pieces.begin() + 1, pieces.end());
    }
    p.cl_center_specs.insert(p.cl_center_specs.end(), more.begin(), more.end());
}

}  // namespace

// A closed cut beside the pass takes its tab (entering the kerf either side
// of it through air), and both parts hold by their own tabs.
bool carries_tabs(const SheetPlan& p, const rules::CommonLine& s) {
    return carries_tabs_when(p, s, [&](std::size_t i) { return p.is_open(i); });
}

SharedChains plan_shared_chains(const SheetOutlines& outlines, const CommonLinePlan& common, const TabPlan& tabs,
                                const std::string& label, util::Report& report) {
    const SheetPlan sheet = plan_of(outlines, common, tabs);
    SharedChains p;
    // The first pass of the force_closed test below sees an empty set, so
    // every shared part counts as open here.
    split_positions(sheet, p);
    tab_points_of(sheet, p);

    for (const auto& s : sheet.cl_segs) p.cl_center_specs.push_back(centerline_pass(s, sheet._cl_ext, sheet.r_off, sheet));
    passes_off_closed_tabs(sheet, p);

    for (const auto& r : sheet.rects)
        p._plain_rects.push_back(r ? std::optional<rules::Box>(rules::Box{(*r)[0], (*r)[1], (*r)[2], (*r)[3]})
                                   : std::nullopt);

    const auto dropped_suffix = [](int dropped) { return dropped ? format(" [%d dropped]", dropped) : std::string(); };

    for (const auto& [bi, spans] : sheet.cl_spans) {
        const auto& r = *sheet.rects[bi];
        const auto chains = rules::perimeter_chains(r[0], r[1], r[2], r[3], spans);
        const double gap = rules::perimeter_uncovered(r[0], r[1], r[2], r[3], spans, chains);
        auto& outline = p.shared_outlines[bi];
        outline.chains = chains;
        outline.uncovered_cm = gap;
        if (gap > 0) {
            p.force_closed.insert(bi);
            report.line(format("  !! shared part #%d: %.0f mm of its perimeter had NO pass %s falling back to a closed "
                                  "cutout",
                                  bi, gap * 10.0, DASH));
            report.note(format("%s: part #%d had an uncut perimeter gap %s cut as a closed profile instead (see "
                                   "cam_diagnostic.txt).",
                                   label, bi, DASH));
            continue;
        }
        int kept = 0, dropped = 0;
        std::size_t points = 0;
        for (const auto& ch : chains) {
            points += ch.size();
            const auto off = rules::offset_polyline(ch, sheet.r_off);
            const auto hit = rules::chain_hits_part(off, p._plain_rects);
            outline.centres.push_back(off);
            outline.hits.push_back(hit);
            if (hit) {
                ++dropped;
                report.line(format("  !! shared part #%d: perimeter chain (%.0f,%.0f)->(%.0f,%.0f) mm runs INSIDE part "
                                      "#%d %s DROPPED (cut it by hand)",
                                      bi, off.front()[0] * 10.0, off.front()[1] * 10.0, off.back()[0] * 10.0,
                                      off.back()[1] * 10.0, *hit, DASH));
                report.warn(format("%s: %s a cutout pass would have cut into part #%d %s dropped it "
                                       "(cam_diagnostic.txt has the coordinates).",
                                       label, WARN, *hit, DASH));
                continue;
            }
            ++kept;
            add_open_chain(sheet, p, bi, off);
        }
        std::vector<std::string> sides;
        for (const char* e : {"S", "E", "N", "W"})
            if (!spans.at(e).empty()) sides.push_back(e);
        report.line(format("  shared part #%d: edges %s centerline-cut, rest = %d open chain(s), %d pt(s) total%s", bi,
                              sides.empty() ? std::string("none") : util::join(sides, "/"), kept, points,
                              dropped_suffix(dropped)));
    }

    for (const auto& [bi, edges] : sheet.cl_poly) {
        const auto& ring = *sheet.rings[bi];
        const auto chains = rules::polygon_perimeter_chains(ring, edges);
        const double gap = rules::polygon_uncovered(ring, edges, chains);
        auto& outline = p.shared_outlines[bi];
        outline.chains = chains;
        outline.uncovered_cm = gap;
        if (gap > 0.1 || chains.empty()) {
            p.force_closed.insert(bi);
            report.line(format("  !! shared part #%d (polygon): %.0f mm of its outline had NO pass %s falling back to "
                                  "a closed cutout",
                                  bi, gap * 10.0, DASH));
            continue;
        }
        int kept = 0, dropped = 0;
        for (const auto& ch : chains) {
            const auto off = rules::offset_polyline(ch, sheet.r_off);
            const auto hit = rules::chain_hits_part(off, p._plain_rects);
            outline.centres.push_back(off);
            outline.hits.push_back(hit);
            if (hit) {
                ++dropped;
                report.line(format("  !! shared part #%d (polygon): a perimeter chain runs INSIDE part #%d %s DROPPED",
                                      bi, *hit, DASH));
                report.warn(
                    format("%s: %s a cutout pass would have cut into part #%d %s dropped it.", label, WARN, *hit, DASH));
                continue;
            }
            ++kept;
            add_open_chain(sheet, p, bi, off);
        }
        report.line(format("  shared part #%d (polygon): %d outline edge(s) centerline-cut, rest = %d open chain(s)%s",
                              bi, edges.size(), kept, dropped_suffix(dropped)));
    }

    if (!p.force_closed.empty()) {
        split_positions(sheet, p);
        tab_points_of(sheet, p);
    }
    // The sheet's waste is made in the tabs mode alone, the one mode whose
    // centreline passes carry tabs.
    if (sheet._waste) {
        auto gaps = centreline_tab_gaps(sheet, p);
        for (auto& g : joint_tab_gaps(sheet, p)) gaps.push_back(std::move(g));
        open_chains_off_tabs(sheet, p, gaps);
    }
    return p;
}

// ---- centreline tabs -----------------------------------------------------------------------

CentrelineTabs centreline_tabs(const SheetOutlines& outlines, const CommonLinePlan& common, const TabPlan& tabs,
                               const SharedChains& shared, HoldMode hold_mode) {
    const SheetPlan sheet = plan_of(outlines, common, tabs, shared);
    CentrelineTabs p;
    if (sheet.cl_segs.empty() || hold_mode != HoldMode::Tabs) return p;
    std::vector<rules::CommonLine> tabbed;
    for (const auto& s : sheet.cl_segs)
        if (carries_tabs(sheet, s)) tabbed.push_back(s);
    const auto tp = rules::common_line_tab_points(tabbed, sheet._rem_half);
    // A line's tab where a part cut closed keeps its own on the line
    // (`_line_tabs`, the middle of a stretch they share) is none: the pass
    // stops short of that tab, which holds the two, and a second removal
    // pass over its stretch ran on beside the part the first one freed.
    for (std::size_t k = 0; k < tp.points.size() && k < tp.chains.size(); ++k) {
        const auto& c = tp.chains[k];
        const Point m{(c.front()[0] + c.back()[0]) / 2, (c.front()[1] + c.back()[1]) / 2};
        if (std::any_of(sheet._line_tabs.begin(), sheet._line_tabs.end(),
                        [&](const Point& t) { return std::hypot(t[0] - m[0], t[1] - m[1]) < 0.01; }))
            continue;
        p.cl_pts.push_back(tp.points[k]);
        p.cl_rem_specs.push_back(c);
    }
    // Each with its removal pass, after the parts' rows.
    for (std::size_t k = 0; k < p.cl_pts.size() && k < p.cl_rem_specs.size(); ++k) {
        const auto& seg = p.cl_rem_specs[k];
        const Point a = seg.front(), b = seg.back();
        const double dx = b[0] - a[0], dy = b[1] - a[1];
        p.cl_tab_rows.push_back({"CL", p.cl_pts[k], "centerline", std::sqrt(dx * dx + dy * dy),
                                 std::abs(dx) > std::abs(dy) ? "+X" : "+Y"});
    }
    return p;
}

// ---- guide sketch ------------------------------------------------------------------------------

GuidePlan gather_guide(const TabPlan& tabs, const SharedChains& shared, const CentrelineTabs& centreline,
                       const std::string& label, util::Report& report) {
    GuidePlan p;
    for (const auto* list : {&tabs.rem_specs, &shared.cl_center_specs, &centreline.cl_rem_specs, &shared.open_perim_specs})
        p.all_specs.insert(p.all_specs.end(), list->begin(), list->end());
    for (const auto* list : {&shared.closed_pts, &shared.open_pt_specs, &centreline.cl_pts})
        p.all_pts.insert(p.all_pts.end(), list->begin(), list->end());
    p._degen = rules::drop_degenerate_chains(p.all_specs).second;
    if (p._degen.empty()) return p;
    std::vector<std::string> firsts;
    for (std::size_t k = 0; k < p._degen.size() && k < 6; ++k) {
        const Point pt = p._degen[k].empty() ? Point{0.0, 0.0} : p._degen[k].front();
        firsts.push_back(format("(%.0f,%.0f)", pt[0] * 10.0, pt[1] * 10.0));
    }
    report.line(format("  !! %d degenerate chain(s) skipped (zero length / zero enclosed area %s the host would report "
                          "\"closed contour has 0 area\"): %s",
                          p._degen.size(), DASH, util::join(firsts, ", ")));
    report.warn(format("%s: %s %d machining pass(es) were degenerate and have been skipped (coordinates in "
                           "cam_diagnostic.txt) %s check those spots by hand.",
                           label, WARN, p._degen.size(), DASH));
    return p;
}

namespace {

// Each record as a sheet without a guide sketch has it: no centreline pass,
// no planned tab (its parts get even ones), nothing shared.
CommonLinePlan common_line_without_guide(CommonLinePlan p) {
    p.cl_segs.clear();
    p.cl_spans.clear();
    p.cl_poly.clear();
    return p;
}

TabPlan tabs_without_guide(TabPlan p) {
    for (const auto& [i, lay] : p.per_tab_layouts) p.even_idx.push_back(i);
    p.per_tab_layouts.clear();
    p.pos_idx.clear();
    p.rem_idx.clear();
    return p;
}

SharedChains shared_without_guide(SharedChains p) {
    p.closed_pos.clear();
    p.open_pos.clear();
    p.open_perim_idx.clear();
    return p;
}

}  // namespace

SheetPlan degrade_without_guide(const SheetPlan& plan) {
    SheetPlan p = plan;
    p.put(common_line_without_guide(plan));
    p.put(tabs_without_guide(plan));
    p.put(shared_without_guide(plan));
    return p;
}

std::optional<std::string> skipped_items_line(const std::vector<std::pair<std::string, rules::Point>>& skipped) {
    if (skipped.empty()) return std::nullopt;
    std::vector<std::string> items;
    for (std::size_t k = 0; k < skipped.size() && k < 8; ++k)
        items.push_back(format("%s @ (%.0f,%.0f)", skipped[k].first, skipped[k].second[0] * 10.0,
                               skipped[k].second[1] * 10.0));
    return format("  !! %d degenerate sketch item(s) skipped %s a zero-length line or a chain enclosing no area makes "
                  "the host report \"closed contour has 0 area\": %s",
                  skipped.size(), DASH, util::join(items, ", "));
}

std::optional<double> onion_bottom_mm(HoldMode hold_mode, double onion_skin_cm) {
    if (hold_mode != HoldMode::Onion) return std::nullopt;
    return rules::onion_bands_mm(onion_skin_cm).first;
}

// ---- the tab report ------------------------------------------------------------------------------

void tab_report(const SheetPlan& p, double tab_width_cm, const std::string& label, util::Report& report) {
    report.line(format("  tabs: planned %d part(s) / %d tabs (%d shared-edge), evenly spaced %d part(s), vacuum-held "
                          "%d part(s)",
                          p.pos_idx.size(), p.closed_pts.size() + p.open_pt_specs.size(), p.open_pos.size(),
                          p.even_idx.size(), p.notab_idx.size()));
    report.line("  TAB TABLE  (part | center x,y mm | edge | removal pass length mm | direction)");
    for (const auto* rows : {&p.tab_rows, &p.cl_tab_rows})
        for (const auto& r : *rows)
            report.line(format("    %4s | %8.1f,%8.1f | %10s | %6.1f | %s", r.part, r.center[0] * 10.0,
                               r.center[1] * 10.0, r.edge, r.length_cm * 10.0, r.dir));
    const auto spots = [](const std::vector<TabSpot>& v) {
        std::vector<std::string> parts;
        for (const auto& s : v) parts.push_back(spot_text(s));
        return util::join(parts, ", ");
    };
    if (!p.tab_missed.empty()) {
        report.line(format("    !! %d tab(s) got NO removal pass: %s", p.tab_missed.size(), spots(p.tab_missed)));
        report.warn(format("%s: %s %d tab(s) have NO removal pass (listed in cam_diagnostic.txt) %s cut them by hand.",
                               label, WARN, p.tab_missed.size(), DASH));
    }
    if (!p.tab_short.empty()) {
        report.line(format("    !! %d tab(s) sit closer than %.0f mm to a corner, so their pass is CLIPPED and does "
                              "not span the %.0f mm tab %s partly attached: %s",
                              p.tab_short.size(), tab_width_cm * 5.0, tab_width_cm * 10.0, DASH, spots(p.tab_short)));
        report.warn(format("%s: %s %d tab(s) are too near a corner for a full removal pass %s they will stay partly "
                               "attached (cam_diagnostic.txt has the coordinates).",
                               label, WARN, p.tab_short.size(), DASH));
    }
    const std::size_t rows = p.tab_rows.size() + p.cl_tab_rows.size();
    if (p.tab_missed.empty() && p.tab_short.empty())
        report.note(format("%s: %d tab%s, each cut free by a removal pass \xC2\xB1 %.0f mm about it (where each lies: "
                           "cam_diagnostic.txt).",
                           label, rows, rows == 1 ? "" : "s", p._rem_half * 10.0));
}

// ---- one sheet's whole plan ----------------------------------------------------------------------

SheetOutlines sheet_outlines(const std::vector<PartRead>& parts) {
    SheetOutlines p;
    for (std::size_t i = 0; i < parts.size(); ++i) {
        const auto& part = parts[i];
        p.rings.push_back(part.ring);
        p._rect_why.push_back(part.rect_why);
        if (part.ring && !part.ring->empty()) {
            if (const auto r = rules::rect_from_ring(*part.ring)) {
                p.rects.push_back(PartRect{(*r)[0], (*r)[1], (*r)[2], (*r)[3], part.zmin_cm});
                p._ring_z.push_back(std::nullopt);
            } else {
                p._ring_z.push_back(part.zmin_cm);
                p._rect_why[i].push_back(format("bottom outline is not a rectangle (%d edge(s): L-shape / notch / "
                                                "off-axis)",
                                                part.ring->size()));
                p.rects.push_back(std::nullopt);
            }
        } else {
            p.rects.push_back(part.rect);
            p._ring_z.push_back(std::nullopt);
        }
        p._boxes.push_back(part.box);
    }
    return p;
}

SheetPlan plan_sheet(const SheetInput& in, util::Report& report) {
    SheetPlan p;
    p.put(sheet_outlines(in.parts));
    std::vector<PerimeterRead> perim;
    for (const auto& part : in.parts) perim.push_back(part.perim);
    p.put(outline_checks(p, in.cutter_cm, in.endmill_dias_cm, perim, in.label, report));
    std::vector<PartRow> rows;
    for (std::size_t i = 0; i < in.parts.size(); ++i) {
        const auto& part = in.parts[i];
        rows.push_back({part.box, outline_class(p, i), part.zmin_cm, part.inner, part.grooves});
    }
    const auto table = part_table(rows);
    report.lines.insert(report.lines.end(), table.begin(), table.end());
    p.put(bottom_heights(p));
    p.put(plan_common_line(p, p, in.common_line, in.tool_d_cm, in.board_z_lo, in.label, report));
    p.put(plan_tabs(p, p, p, p, in.hold_mode, in.tabs_small_only, in.tab_width_cm, in.cutter_cm, in.tool_d_cm, in.label, report));
    p.put(plan_shared_chains(p, p, p, in.label, report));
    p.put(centreline_tabs(p, p, p, p, in.hold_mode));
    GuidePlan guide = gather_guide(p, p, p, in.label, report);
    guide._onion_bot_mm = onion_bottom_mm(in.hold_mode, in.onion_skin_cm);
    p.put(std::move(guide));
    return p;
}

}  // namespace morvel::machining_setup
