// `morvel-host cam-plan FILE.json`: CAM preparation's plan of one nested
// sheet, made by the setup driver's own plan_sheet and plan_holes
// (setup_plan.h) from the file, and printed: the parts as rectangles or
// polygons, the centerline passes with their tabs,
// each part's holding tabs, the removal passes (short ones marked), the
// perimeter chains of parts with centerline-cut edges (uncovered length,
// tool-centre path, gouge check, cut lines), the clearance warnings, the
// drill and cup lists, the tools with the notes of their choice, the depths,
// the cut-outs (the cutter that reaches through the board, then each
// operation with its parts, lines and tabs, the planned tab positions taken
// as the host takes them) and the nest-parameter text.
//
// The file (read with the JSON depth limit; a byte-order mark is refused):
//   {"name": "Sheet 1",
//    "cut_gap_cm": 0.6, "margin_cm": 1.0,   the nesting run's gap and edge margin
//    "bit_dia_cm": 0.6,                     optional: the cutter when no end mill is listed
//                                           (none: the shop's 6 mm cutout bit)
//    "hold": "tabs",                        optional: "tabs" (default), "onion" or "none"
//                                           (the vacuum alone holds the parts)
//    "tab_width_cm": 1.0, "tab_height_cm": 0.5, "onion_skin_cm": 0.04,   optional
//    "tabs_small_only": false,              optional: only parts below the vacuum area get tabs
//    "common_line": true,                   optional: facing edges one cutter apart share one pass
//    "cut_depth_cm": 1.9, "compression": true,   optional
//    "board_thickness_cm": 1.8, "skin_cm": 0.1,  optional: the cut-outs go board + skin deep
//                                           (then no cut_depth_cm); without it the board is
//                                           cut_depth_cm - skin_cm thick
//    "bottom_height_cm": 0.1,               optional: how far the cut-outs go below the underside
//    "hinge_cups": "2D Pocket",             optional: "2D Pocket" or "Drill"
//    "exclude_hinges": false, "exclude_holes": false,   optional
//    "tools": [{"name": "EM 6", "type": "flat end mill", "dia_cm": 0.6, "flute_cm": 2.2}, ...],
//             types "flat end mill" and "drill"; flute_cm optional (none: taken as reaching)
//    "parts": [{"name": "Side", "rect": [x0, y0, x1, y1]}
//              or {"name": "Return", "ring": [[x, y], ...]},
//              each optionally with "features": [{"type": "hinge_cup", "dia": 3.5}, ...]
//              and "circles": [dia, ...] (full circles read from the geometry)],
//    "grooves": [{"key": "back", "width_cm": 0.8, "depth_cm": 0.8}, ...]}   optional
// A missing or mistyped field is one error line naming it (exit 1), and
// nothing is printed on standard output.
#include <algorithm>
#include <cctype>
#include <cmath>
#include <map>
#include <ostream>
#include <set>
#include <sstream>

#include "driver.h"
#include "json_fields.h"
#include "morvel/pure/cam_rules/cutout_plan.h"
#include "morvel/pure/cam_rules/op_kinds.h"
#include "morvel/pure/cam_rules/setup_plan.h"
#include "morvel/pure/cam_rules/toolpath_rules.h"
#include "util/text.h"
#include "util/format.h"
#include "util/pyvalue.h"
#include "util/report.h"

namespace {

namespace tr = morvel::toolpath_rules;
namespace ms = morvel::machining_setup;
using driver::num;
using util::OrderedJson;

struct Tool {
    std::string name;
    std::string type;
    double dia_cm = 0.0;
    std::optional<double> flute_cm;
};

struct Part {
    std::string name;
    tr::Ring ring;
    OrderedJson features = OrderedJson::array();
    std::vector<double> circles;
};

struct Groove {
    std::string key;
    double width_cm = 0.0;
    double depth_cm = 0.0;
};

struct Sheet {
    std::string name;
    orvane::CutGap cut_gap = orvane::CutGap::from_cm(0.0);
    double margin_cm = 0.0;
    std::optional<double> bit_dia_cm;
    morvel::cam_choices::HoldMode hold = morvel::cam_choices::HoldMode::Tabs;
    double tab_width_cm = tr::TAB_WIDTH_DEFAULT_CM;
    double tab_height_cm = tr::TAB_HEIGHT_DEFAULT_CM;
    double onion_skin_cm = tr::ONION_SKIN_DEFAULT_CM;
    bool tabs_small_only = false;
    bool common_line = true;
    double cut_depth_cm = 1.9;
    double board_thickness_cm = 1.9;
    double skin_cm = 0.0;
    std::optional<double> bottom_height_cm;
    bool compression = false;
    morvel::cam_choices::HingeCut hinge_cups = morvel::cam_choices::HingeCut::Pocket;
    bool exclude_hinges = false;
    bool exclude_holes = false;
    std::vector<Tool> tools;
    std::vector<Part> parts;
    std::vector<Groove> grooves;
};

double positive(const driver::Fields& f, const std::string& key, double v, bool zero_ok) {
    if (!(zero_ok ? v >= 0.0 : v > 0.0)) f.fail(key, zero_ok ? "expected a number >= 0" : "expected a number > 0");
    return v;
}

Sheet read_sheet(const std::string& path) {
    const OrderedJson doc = driver::read_batch_file(path);
    const driver::Fields top(doc, "");
    Sheet s;
    s.name = top.text("name", false);
    if (s.name.empty()) s.name = "sheet";
    s.cut_gap = orvane::CutGap::from_cm(positive(top, "cut_gap_cm", top.num("cut_gap_cm"), true));
    s.margin_cm = positive(top, "margin_cm", top.num("margin_cm"), true);
    if (auto b = top.opt_num("bit_dia_cm")) s.bit_dia_cm = positive(top, "bit_dia_cm", *b, false);
    if (const std::string h = top.text("hold", false); !h.empty()) {
        // The modes Prepare CAM's dialog offers, by their words: every other
        // word is refused.
        s.hold = morvel::cam_choices::hold_mode_of(h);
        if (morvel::cam_choices::word(s.hold) != h) top.fail("hold", "expected \"tabs\", \"onion\" or \"none\"");
    }
    if (auto v = top.opt_num("tab_width_cm")) s.tab_width_cm = positive(top, "tab_width_cm", *v, true);
    if (auto v = top.opt_num("tab_height_cm")) s.tab_height_cm = positive(top, "tab_height_cm", *v, true);
    if (auto v = top.opt_num("onion_skin_cm")) s.onion_skin_cm = positive(top, "onion_skin_cm", *v, true);
    if (top.find("vacuum_holds_large")) top.fail("vacuum_holds_large", "renamed tabs_small_only");
    s.tabs_small_only = top.flag("tabs_small_only");
    if (top.find("common_line")) s.common_line = top.flag("common_line");
    if (auto v = top.opt_num("cut_depth_cm")) s.cut_depth_cm = positive(top, "cut_depth_cm", *v, false);
    if (auto v = top.opt_num("skin_cm")) s.skin_cm = positive(top, "skin_cm", *v, true);
    if (auto v = top.opt_num("board_thickness_cm")) {
        if (top.find("cut_depth_cm")) top.fail("board_thickness_cm", "expected board_thickness_cm or cut_depth_cm, not both");
        s.board_thickness_cm = positive(top, "board_thickness_cm", *v, false);
        s.cut_depth_cm = ms::cut_depth_of(s.board_thickness_cm, s.skin_cm);
    } else {
        s.board_thickness_cm = s.cut_depth_cm - s.skin_cm;
        if (!(s.board_thickness_cm > 0.0)) top.fail("skin_cm", "expected less than cut_depth_cm");
    }
    if (auto v = top.opt_num("bottom_height_cm")) s.bottom_height_cm = positive(top, "bottom_height_cm", *v, true);
    s.compression = top.flag("compression");
    if (const std::string h = top.text("hinge_cups", false); !h.empty()) s.hinge_cups = morvel::cam_choices::hinge_cut_of(h);
    s.exclude_hinges = top.flag("exclude_hinges");
    s.exclude_holes = top.flag("exclude_holes");
    for (const auto& t : top.objects("tools")) {
        Tool tool{t.text("name", true), t.text("type", true), 0.0, std::nullopt};
        if (tool.type != "flat end mill" && tool.type != "drill") t.fail("type", "expected \"flat end mill\" or \"drill\"");
        tool.dia_cm = positive(t, "dia_cm", t.num("dia_cm"), false);
        if (auto f = t.opt_num("flute_cm")) tool.flute_cm = positive(t, "flute_cm", *f, false);
        s.tools.push_back(std::move(tool));
    }
    const auto parts = top.objects("parts");
    if (parts.empty()) top.fail("parts", "missing");
    for (const auto& p : parts) {
        Part part;
        part.name = p.text("name", true);
        const bool has_rect = p.find("rect") != nullptr, has_ring = p.find("ring") != nullptr;
        if (has_rect == has_ring) p.fail("rect", "expected either rect or ring");
        if (has_rect) {
            const auto r = p.vec<4>("rect");
            if (!(r[0] < r[2] && r[1] < r[3])) p.fail("rect", "expected x0 < x1 and y0 < y1");
            part.ring = {{r[0], r[1]}, {r[2], r[1]}, {r[2], r[3]}, {r[0], r[3]}};
        } else {
            for (const auto& q : p.rows("ring", 2)) part.ring.push_back({q[0], q[1]});
            if (tr::polygon_edges(part.ring).size() < 3) p.fail("ring", "expected at least three corners");
        }
        if (const OrderedJson* f = p.find("features")) {
            if (!f->is_array()) p.fail("features", "expected a list");
            part.features = *f;
        }
        if (const OrderedJson* c = p.find("circles")) {
            if (!c->is_array()) p.fail("circles", "expected a list of numbers");
            for (const auto& d : *c) {
                if (!d.is_number()) p.fail("circles", "expected a list of numbers");
                part.circles.push_back(d.get<double>());
            }
        }
        s.parts.push_back(std::move(part));
    }
    for (const auto& g : top.objects("grooves"))
        s.grooves.push_back({g.text("key", true), positive(g, "width_cm", g.num("width_cm"), false),
                             positive(g, "depth_cm", g.num("depth_cm"), false)});
    return s;
}

std::string pt(const tr::Point& p) { return "(" + num(p[0]) + ", " + num(p[1]) + ")"; }
std::string chain_text(const tr::Chain& c) {
    std::string out;
    for (std::size_t i = 0; i < c.size(); ++i) out += (i ? " -> " : "") + pt(c[i]);
    return out;
}
std::string seg_text(const tr::Segment& s) { return pt(s[0]) + " -> " + pt(s[1]); }
std::string points_text(const std::vector<tr::Point>& ps) {
    if (ps.empty()) return "none";
    std::string out;
    for (std::size_t i = 0; i < ps.size(); ++i) out += (i ? ", " : "") + pt(ps[i]);
    return out;
}
std::string list_text(const std::vector<double>& xs) {
    std::string out = "[";
    for (std::size_t i = 0; i < xs.size(); ++i) out += (i ? ", " : "") + num(xs[i]);
    return out + "]";
}
std::string mm(double cm) { return util::fixed(cm * 10.0, 1) + " mm"; }
// A tab row's edge: a rectangle's side, a polygon's edge number, or "?"
// for none.
std::string edge_text(const std::string& e) {
    if (e == "?") return "no edge";
    if (!e.empty() && std::isdigit(static_cast<unsigned char>(e[0]))) return "edge " + e;
    return e;
}
std::string spans_text(const tr::SharedSpans& s) {
    std::string out;
    for (const std::string_view e : tr::detail::EDGE_ORDER)
        for (const auto& [lo, hi] : s.at(e))
            out += (out.empty() ? "" : ", ") + std::string(e) + " (" + num(lo) + ", " + num(hi) + ")";
    return out;
}
std::string tool_text(const std::optional<Tool>& t) {
    return t ? t->name + " (" + num(t->dia_cm) + " cm)" : std::string("none");
}
std::string indexes_text(const std::vector<std::size_t>& v) {
    std::string out;
    for (auto i : v) out += " #" + std::to_string(i);
    return out;
}
std::string_view list_word(ms::LineList l) {
    switch (l) {
        case ms::LineList::Removal: return "removal";
        case ms::LineList::CommonLine: return "common line";
        case ms::LineList::CommonLineRemoval: return "common-line removal";
        case ms::LineList::OpenPerimeter: return "open perimeter";
    }
    return "?";
}
std::string_view source_word(ms::TabSource t) {
    switch (t) {
        case ms::TabSource::None: return "none";
        case ms::TabSource::Closed: return "closed";
        case ms::TabSource::Open: return "open";
        case ms::TabSource::CommonLine: return "common line";
    }
    return "?";
}
// One planned operation: what makes it, its parts, lines, tabs and skin.
std::string cut_text(const ms::PlannedCut& c) {
    std::string out;
    switch (c.call) {
        case ms::CutCall::CommonLine: out = "common-line pass"; break;
        case ms::CutCall::Contour: out = morvel::op_kinds::display(c.name); break;
        case ms::CutCall::SkinFinish: out = morvel::op_kinds::display(c.name); break;
        case ms::CutCall::BandRemoval: out = "tab removal, bottom band"; break;
        case ms::CutCall::ChainRemoval: out = "tab removal along the chains"; break;
    }
    if (!c.bodies.empty()) out += ": parts" + indexes_text(c.bodies);
    if (!c.inner_only.empty()) out += "; openings of" + indexes_text(c.inner_only);
    if (!c.lines.empty()) {
        out += "; lines";
        // Runs of one list under its name: "removal 3, 4, common line 0".
        for (std::size_t j = 0; j < c.lines.size(); ++j) {
            const bool head = j == 0 || c.lines[j - 1].list != c.lines[j].list;
            out += (j ? ", " : " ") + (head ? std::string(list_word(c.lines[j].list)) + " " : std::string()) +
                   std::to_string(c.lines[j].k) + (c.lines[j].first_stroke ? " (first stroke)" : "");
        }
    }
    out += c.tabs ? "; tabs from " + std::string(source_word(c.tab_points)) : std::string("; no tabs");
    if (c.skin_bottom_mm) out += "; skin bottom " + num(*c.skin_bottom_mm) + " mm";
    return out;
}
// The notes a choice made, one "    note: " line each.
std::string notes_text(const util::Report& r) {
    std::string out;
    for (const auto& n : r.notes) out += "    note: " + n + "\n";
    return out;
}

// The plan's input: the parts as the file draws them (counter-clockwise
// rings, their footprints, one underside) and the run's settings.
ms::SheetInput sheet_input(const Sheet& s, double tool_dia) {
    ms::SheetInput in;
    in.label = s.name;
    for (const Part& part : s.parts) {
        ms::PartRead r;
        tr::Ring ring = part.ring;
        if (!tr::polygon_is_ccw(ring)) std::reverse(ring.begin(), ring.end());
        tr::Box b{ring[0][0], ring[0][1], ring[0][0], ring[0][1]};
        for (const auto& p : ring) b = {std::min(b[0], p[0]), std::min(b[1], p[1]), std::max(b[2], p[0]), std::max(b[3], p[1])};
        r.box = b;
        r.ring = std::move(ring);
        in.parts.push_back(std::move(r));
    }
    in.tool_d_cm = tool_dia;
    in.cutter_cm = tool_dia;
    for (const Tool& t : s.tools)
        if (t.type == "flat end mill") in.endmill_dias_cm.push_back(t.dia_cm);
    in.common_line = s.common_line;
    in.hold_mode = s.hold;
    in.tabs_small_only = s.tabs_small_only;
    in.tab_width_cm = s.tab_width_cm;
    in.onion_skin_cm = s.onion_skin_cm;
    return in;
}

// The tools the file lists, by kind, and the cutout bit chosen for the
// nesting gap as Prepare CAM chooses it; with no end mill listed, the bit the
// file names, else the shop's cutout bit (the gap is no cutter). The common
// line stays on only when that bit is as wide as the gap.
struct SheetTools {
    tr::Candidates<Tool> mills, drills;
    std::optional<Tool> cutout;
    double tool_dia = 0.0;
};

SheetTools sheet_tools(const Sheet& s) {
    SheetTools t;
    for (const Tool& tool : s.tools) (tool.type == "drill" ? t.drills : t.mills).emplace_back(tool.dia_cm, tool);
    t.cutout = ms::pick_cutout_tool(t.mills, s.cut_gap, s.common_line);
    t.tool_dia = t.cutout ? t.cutout->dia_cm : s.bit_dia_cm.value_or(tr::DEFAULT_CUTOUT_BIT_CM);
    return t;
}

std::string parts_text(const Sheet& s, const ms::SheetPlan& plan) {
    std::ostringstream o;
    o << "parts\n";
    for (std::size_t i = 0; i < plan.parts(); ++i) {
        o << "  #" << i << " " << s.parts[i].name << ": ";
        if (const auto& r = plan.rects[i])
            o << "rectangle (" << num((*r)[0]) << ", " << num((*r)[1]) << ", " << num((*r)[2]) << ", " << num((*r)[3])
              << ")\n";
        else
            o << "polygon of " << tr::polygon_edges(*plan.rings[i]).size() << " edges\n";
    }
    return o.str();
}

// Centerline passes with their own tabs.
std::string centerline_text(const ms::SheetPlan& plan, bool tabs) {
    std::ostringstream o;
    o << "centerline passes\n";
    if (plan.cl_segs.empty()) o << "  none\n";
    std::size_t tab_k = 0;
    // A pass a tab split keeps its first piece in its place in the list and
    // has the others at the end: each is printed under the pass whose line
    // and reach it lies on.
    std::vector<bool> shown(plan.cl_center_specs.size(), false);
    auto on_pass = [&](const tr::CommonLine& m, const tr::Chain& c) {
        if (c.size() != 2) return false;
        const int across = m.axis == "v" ? 0 : 1, along = 1 - across;
        const double reach = plan._cl_ext + plan.r_off, mid = (c[0][along] + c[1][along]) / 2;
        return std::abs(c[0][across] - m.center) < 1e-6 && std::abs(c[1][across] - m.center) < 1e-6 &&
               mid > m.span.first - reach && mid < m.span.second + reach;
    };
    for (std::size_t k = 0; k < plan.cl_segs.size(); ++k) {
        const auto& m = plan.cl_segs[k];
        const auto [lo, hi] = m.span;
        o << "  " << m.axis << (m.axis == "v" ? " x " : " y ") << num(m.center) << " over (" << num(lo) << ", " << num(hi)
          << "), parts";
        for (auto p : m.parts) o << " " << p;
        o << "\n";
        if (k < plan.cl_center_specs.size()) o << "    line " << chain_text(plan.cl_center_specs[k]) << "\n";
        for (std::size_t j = plan.cl_segs.size(); j < plan.cl_center_specs.size(); ++j)
            if (!shown[j] && on_pass(m, plan.cl_center_specs[j])) {
                shown[j] = true;
                o << "    line " << chain_text(plan.cl_center_specs[j]) << "\n";
            }
        const std::size_t stretches = !tabs || !ms::carries_tabs(plan, m) ? 0 : m.sub && !m.sub->empty() ? m.sub->size() : 1;
        for (std::size_t j = 0; j < stretches && tab_k < plan.cl_pts.size() && tab_k < plan.cl_rem_specs.size();
             ++j, ++tab_k)
            o << "    tab " << pt(plan.cl_pts[tab_k]) << ", removal " << chain_text(plan.cl_rem_specs[tab_k]) << "\n";
    }
    return o.str();
}

// One part's holding tabs, each with its removal pass, and the tabs on the
// tool-centre path of an open part (`open_tabs`: none for a closed one).
std::string part_tabs_text(const ms::SheetPlan& plan, std::size_t i, const std::vector<tr::Point>* open_tabs) {
    std::ostringstream o;
    o << "  #" << i << " ";
    if (std::find(plan.notab_idx.begin(), plan.notab_idx.end(), i) != plan.notab_idx.end()) {
        o << "none (the vacuum holds it)\n";
        return o.str();
    }
    const auto lay = plan.per_tab_layouts.find(i);
    if (lay == plan.per_tab_layouts.end()) {
        o << "evenly spaced tabs (no planned layout)\n";
        return o.str();
    }
    o << "tabs " << points_text(lay->second.points) << "\n";
    std::size_t pass = 0;
    while (pass < plan.rem_idx.size() && plan.rem_idx[pass] != i) ++pass;
    for (const auto& row : plan.tab_rows) {
        if (row.part != std::to_string(i)) continue;
        o << "    " << pt(row.center) << " " << edge_text(row.edge) << ": ";
        if (!row.seg || pass >= plan.rem_specs.size()) {
            o << "no removal pass (the tab lies on no edge)\n";
            continue;
        }
        const bool is_short = std::find(plan.tab_short.begin(), plan.tab_short.end(), ms::TabSpot{i, row.center}) !=
                              plan.tab_short.end();
        o << seg_text(*row.seg) << ", tool centre " << chain_text(plan.rem_specs[pass])
          << (is_short ? " SHORT (stays partly attached)" : "") << "\n";
        for (++pass; pass < plan.rem_idx.size() && plan.rem_idx[pass] != i;) ++pass;
    }
    if (open_tabs) o << "    tabs on the tool-centre path " << points_text(*open_tabs) << "\n";
    return o.str();
}

// Holding tabs and their removal passes.
std::string tabs_text(const Sheet& s, const ms::SheetPlan& plan, bool tabs) {
    std::string out = "tabs and removal passes\n";
    if (!tabs) {
        out += s.hold == morvel::cam_choices::HoldMode::Onion ? "  none (onion skin)\n" : "  none (the vacuum holds the sheet)\n";
        return out;
    }
    // The tab centres on the tool-centre path of the open parts, in the
    // order of their removal passes.
    std::map<std::size_t, std::vector<tr::Point>> open_tabs;
    for (std::size_t k = 0, c = 0; k < plan.rem_raw_idx.size(); ++k)
        if (plan.is_open(plan.rem_raw_idx[k]) && c < plan.open_pt_specs.size())
            open_tabs[plan.rem_raw_idx[k]].push_back(plan.open_pt_specs[c++]);
    for (std::size_t i = 0; i < plan.parts(); ++i) {
        const auto it = open_tabs.find(i);
        out += part_tabs_text(plan, i, it != open_tabs.end() ? &it->second : nullptr);
    }
    return out;
}

// Perimeter passes of the parts with centerline-cut edges.
std::string perimeter_text(const ms::SheetPlan& plan) {
    std::ostringstream o;
    o << "perimeter chains\n";
    if (plan.shared_outlines.empty()) o << "  none (every part is cut as a closed profile)\n";
    for (const auto& [i, outline] : plan.shared_outlines) {
        if (const auto sp = plan.cl_spans.find(i); sp != plan.cl_spans.end()) {
            o << "  #" << i << ": centerline-cut " << spans_text(sp->second);
        } else {
            o << "  #" << i << " (polygon): centerline-cut edges";
            for (auto e : plan.cl_poly.at(i)) o << " " << e;
        }
        o << "; uncovered " << num(outline.uncovered_cm) << " cm\n";
        if (plan.force_closed.count(i)) {
            o << "    cut as a closed profile (" << mm(outline.uncovered_cm) << " of its outline had no pass)\n";
            continue;
        }
        std::size_t line = 0;
        for (std::size_t k = 0; k < outline.centres.size(); ++k) {
            o << "    chain " << chain_text(outline.chains[k]) << "\n      tool centre " << chain_text(outline.centres[k])
              << "\n";
            if (outline.hits[k]) {
                o << "      DROPPED: it runs inside part #" << *outline.hits[k] << "\n";
                continue;
            }
            o << "      gouge check: clear\n";
            for (std::size_t j = 1; j < outline.centres[k].size(); ++j) {
                while (line < plan.open_perim_idx.size() && plan.open_perim_idx[line] != i) ++line;
                if (line < plan.open_perim_specs.size()) o << "      line " << chain_text(plan.open_perim_specs[line++]) << "\n";
            }
        }
    }
    return o.str();
}

// Clearance: parts too close for the cutter, outlines it cannot follow,
// and passes too short to draw.
std::string clearance_text(const ms::SheetPlan& plan) {
    std::vector<std::string> warnings;
    for (const auto& p : plan._tight)
        warnings.push_back("parts #" + std::to_string(p.i) + " and #" + std::to_string(p.j) + ": gap " + mm(p.gap_cm) +
                           ", cutter " + mm(plan._tool_for_gap));
    for (const auto& [i, gaps] : plan._narrow_gaps)
        for (const auto& g : gaps)
            warnings.push_back("part #" + std::to_string(i) + ": edges " + std::to_string(g.edge_i) + " and " +
                               std::to_string(g.edge_j) + " lie " + mm(g.gap_cm) + " apart, cutter " +
                               mm(plan._tool_for_gap));
    for (const auto& c : plan._degen) warnings.push_back("pass " + chain_text(c) + " is too short to draw: left out");
    std::string out = "clearance\n";
    if (warnings.empty()) out += "  none\n";
    for (const auto& w : warnings) out += "  " + w + "\n";
    return out;
}

// Bores: the tagged records of all parts, else the geometry's circles.
ms::HolePlan sheet_holes(const Sheet& s, util::Report& report) {
    ms::HoleInput holes_in;
    holes_in.label = s.name;
    holes_in.parts = s.parts.size();
    OrderedJson feats = OrderedJson::array();
    std::vector<double> circles;
    for (const auto& p : s.parts) {
        for (const auto& f : p.features) feats.push_back(f);
        circles.insert(circles.end(), p.circles.begin(), p.circles.end());
        holes_in.with_tags += p.features.empty() ? 0 : 1;
    }
    holes_in.tagged = tr::classify_tagged_features(feats);
    if (ms::holes_need_geometry(holes_in.tagged)) holes_in.geometry_dias = tr::geometric_hole_dias(circles);
    holes_in.hinge_mode = s.hinge_cups;
    holes_in.exclude_hinges = s.exclude_hinges;
    holes_in.exclude_holes = s.exclude_holes;
    return ms::plan_holes(holes_in, report);
}

std::string holes_text(const ms::HolePlan& holes) {
    const auto& classes = holes.classes;
    const auto& routes = holes.routes;
    std::ostringstream o;
    o << "holes (from the " << (holes.source == "geometry" ? "geometry" : "feature records") << ")\n";
    o << "  cups " << list_text(classes.cups) << ", pilots " << list_text(classes.pilots) << ", other "
      << list_text(classes.other) << "\n";
    o << "  drill " << list_text(routes.drill_dias) << "\n";
    o << "  pocket-mill cups " << list_text(routes.pocket_cups) << "\n";
    return o.str();
}

// The drill of each diameter with the notes of its choice.
std::string drill_tools_text(const SheetTools& t, const std::vector<double>& drill_dias) {
    std::string out;
    for (double d : drill_dias) {
        const auto pick = ms::pick_drill_tool(t.drills, t.mills, d);
        util::Report said;
        ms::drill_tool_notes(d, pick.tool.has_value(), pick.end_mill,
                             pick.tool ? std::optional(pick.tool->dia_cm) : std::nullopt, false, said);
        out += "  drill " + num(d) + " cm: " + tool_text(pick.tool) + "\n" + notes_text(said);
    }
    return out;
}

// The hinge cups' tool, none without cups to mill; without an end mill in
// the cup range the cups take the cutout bit.
struct CupTool {
    std::optional<Tool> tool;
    std::string line;  // its line of the tools, or none
};

CupTool cup_tool_of(const Sheet& s, const SheetTools& t, const std::vector<double>& pocket_cups) {
    if (pocket_cups.empty()) return {};
    util::Report said;
    const auto cup_mills = [&] {
        tr::Candidates<std::optional<Tool>> c;
        for (const auto& [d, tool] : t.mills) c.emplace_back(d, tool);
        return c;
    };
    CupTool cup;
    cup.tool = ms::choose_cup_tool(t.cutout, t.cutout ? std::optional(t.cutout->dia_cm) : std::nullopt, cup_mills, said,
                                   s.name);
    cup.line = "  hinge cups: " + (said.notes.empty() ? tool_text(cup.tool) : "the cutout bit (no 8-16 mm end mill)") + "\n";
    return cup;
}

// The grooves of each depth, by the bit and strategy that cut them.
std::string grooves_text(const Sheet& s, const SheetTools& t) {
    std::ostringstream o;
    std::vector<double> depths;
    for (const auto& g : s.grooves)
        if (std::find(depths.begin(), depths.end(), g.depth_cm) == depths.end()) depths.push_back(g.depth_cm);
    for (double depth : depths) {
        std::vector<std::pair<std::string, double>> feats_at;
        for (const auto& g : s.grooves)
            if (g.depth_cm == depth) feats_at.emplace_back(g.key, g.width_cm);
        const auto plan = tr::slot_tool_plan(feats_at, t.mills, tr::SLOT_CLEARANCE_CM,
                                             t.cutout ? std::optional(t.tool_dia) : std::nullopt);
        for (const auto& grp : plan.groups) {
            o << "  grooves " << num(depth) << " cm deep:";
            for (const auto& k : grp.keys) o << " " << k;
            o << ": " << grp.strategy << " with " << (grp.tool ? tool_text(grp.tool) : "the cutout bit") << ", stepdown "
              << num(tr::groove_stepdown_cm(grp.dia_cm, depth, grp.strategy)) << " cm\n";
        }
        for (const auto& [k, w] : plan.unmachinable)
            o << "  groove " << k << " (" << num(w) << " cm wide): no bit fits, not machined\n";
    }
    return o.str();
}

// Depths and bands.
std::string depths_text(const Sheet& s, const SheetTools& t, bool cups, const std::optional<Tool>& cup_tool, bool tabs) {
    std::ostringstream o;
    o << "depths\n";
    o << "  cut depth " << num(s.cut_depth_cm) << " cm, stepdown "
      << num(s.compression ? tr::compression_stepdown_cm(t.tool_dia, s.cut_depth_cm) : s.cut_depth_cm) << " cm\n";
    if (cups) o << "  cup lap " << num(tr::cup_incremental_cm(cup_tool ? cup_tool->dia_cm : t.tool_dia)) << " cm\n";
    if (tabs) {
        const auto band = tr::tab_band_mm(s.tab_height_cm);
        o << "  tab removal band " << num(band.first) << " to " << num(band.second) << " mm, end extension "
          << num(tr::tab_removal_extension_cm(s.tab_width_cm, t.tool_dia, 0.5, s.tab_height_cm)) << " cm\n";
    } else if (s.hold == morvel::cam_choices::HoldMode::Onion) {
        const auto bands = tr::onion_bands_mm(s.onion_skin_cm);
        o << "  onion skin " << num(bands.first) << " mm, finish from " << num(bands.second) << " mm\n";
    }
    return o.str();
}

// The cut-outs, as Prepare CAM plans them once the guide sketch is drawn
// and the host has taken the planned tab positions.
std::string cutouts_text(const Sheet& s, const ms::SheetPlan& plan, const std::optional<Tool>& cutout) {
    ms::CutoutInput cut_in;
    cut_in.label = s.name;
    cut_in.hold_mode = s.hold;
    cut_in.openings.assign(plan.parts(), 0);
    cut_in.tool_d_cm = cutout ? std::optional(cutout->dia_cm) : std::nullopt;
    cut_in.flute_cm = cutout ? cutout->flute_cm : std::nullopt;
    std::vector<const Tool*> mill_list;
    for (const Tool& t : s.tools)
        if (t.type == "flat end mill") {
            cut_in.mills.push_back({t.dia_cm, t.flute_cm});
            mill_list.push_back(&t);
        }
    cut_in.board_thickness_cm = s.board_thickness_cm;
    cut_in.skin_cm = s.skin_cm;
    ms::CamSetupOptions bottom;
    bottom.bottom_height_cm = s.bottom_height_cm;
    cut_in.cutout_bottom_cm = ms::cutout_bottom_of(bottom);
    cut_in.tab_width_cm = s.tab_width_cm;
    cut_in.onion_skin_cm = s.onion_skin_cm;
    util::Report cut_said;
    const ms::CutoutPlan cuts = ms::plan_cutouts(plan, cut_in, cut_said);
    std::ostringstream o;
    o << "cut-outs\n  " << num(cuts.cut_depth_cm) << " cm deep, ";
    switch (cuts.cutter) {
        case ms::Cutter::Run: o << "cutter " << tool_text(cutout) << "\n"; break;
        case ms::Cutter::Longer: o << "the longer cutter " << tool_text(*mill_list.at(cuts.longer)) << "\n"; break;
        case ms::Cutter::None: o << "no cutter reaches: " << cuts.uncut_why << "\n"; break;
    }
    o << notes_text(cut_said);
    std::vector<ms::CutStep> steps = cuts.steps;
    for (auto& st : ms::plan_tab_removal(cuts, {ms::TabMode::planned, ms::TabMode::planned})) steps.push_back(std::move(st));
    for (const auto& st : steps) {
        // The diagnostic lines restate the sections above: only the notes.
        if (st.cut) o << "  " << cut_text(*st.cut) << "\n";
        o << notes_text(st.text);
        for (const auto& stub : st.stubs)
            o << "    trim by hand: " << s.parts.at(stub.on).name << " keeps a " << num(stub.width_mm) << " mm stub facing "
              << s.parts.at(stub.facing).name << "\n";
    }
    return o.str();
}

// The nest-parameter text and what it reads back as.
std::string nest_params_text(const Sheet& s) {
    const std::string text = tr::dump_nest_params(s.cut_gap, s.margin_cm);
    const auto back = tr::parse_nest_params(text);
    return "nest parameters\n  " + text + "\n  reads back as (" + (back.cut_gap ? num(back.cut_gap->cm()) : "none") +
           ", " + (back.margin_cm ? num(*back.margin_cm) : "none") + ")\n";
}

// The sheet's plan, printed whole once it is made. The common line stays on
// only where the cutout bit is as wide as the gap: the policy turns it off
// in the sheet `s` the plan is made of.
std::string plan_text(Sheet s) {
    const SheetTools tools = sheet_tools(s);
    util::Report report;
    ms::tool_policy_notes(tools.tool_dia, s.cut_gap, s.common_line, report);
    const bool tabs = s.hold == morvel::cam_choices::HoldMode::Tabs;
    std::string out = "sheet " + s.name + ": cutter " + num(tools.tool_dia) + " cm, cut gap " + num(s.cut_gap.cm()) +
                      " cm, hold " + std::string(morvel::cam_choices::word(s.hold)) + "\n";
    // The sheet's plan, as CAM preparation makes it.
    const ms::SheetPlan plan = ms::plan_sheet(sheet_input(s, tools.tool_dia), report);
    out += parts_text(s, plan) + centerline_text(plan, tabs) + tabs_text(s, plan, tabs) + perimeter_text(plan) +
           clearance_text(plan);
    const ms::HolePlan holes = sheet_holes(s, report);
    out += holes_text(holes);
    // Tools for each job.
    out += "tools\n  cutout " + tool_text(tools.cutout) + "\n" + drill_tools_text(tools, holes.routes.drill_dias);
    const CupTool cup = cup_tool_of(s, tools, holes.routes.pocket_cups);
    out += cup.line + grooves_text(s, tools);
    out += depths_text(s, tools, !holes.routes.pocket_cups.empty(), cup.tool, tabs);
    out += cutouts_text(s, plan, tools.cutout);
    return out + nest_params_text(s);
}

int run_cam_plan(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
    if (args.size() != 1) {
        err << "usage: morvel-host cam-plan FILE.json\n";
        return 2;
    }
    Sheet s;
    try {
        s = read_sheet(args[0]);
    } catch (const std::exception& e) {
        err << "morvel-host cam-plan: " << e.what() << "\n";
        return 1;
    }
    out << plan_text(std::move(s));
    return 0;
}

}  // namespace

MORVEL_HOST_SUBCOMMAND("cam-plan", "cam-plan FILE.json", run_cam_plan);
