// `morvel-host cam-plan FILE.json`: runs the machining rules over one nested
// sheet in the order CAM preparation calls them and prints the sheet's plan:
// the parts as rectangles or polygons, the centerline passes with their tabs,
// each part's holding tabs, the removal passes (short ones marked), the
// perimeter chains of parts with centerline-cut edges (uncovered length,
// tool-centre path, gouge check, cut lines), the clearance warnings, the
// drill and cup lists, the tools, the depths and the nest-parameter text.
//
// The file (read with the JSON depth limit; a byte-order mark is refused):
//   {"name": "Sheet 1",
//    "cut_gap_cm": 0.6, "margin_cm": 1.0,   the nesting run's gap and edge margin
//    "bit_dia_cm": 0.6,                     optional: the cutter when no end mill is listed
//    "hold": "tabs",                        optional: "tabs" (default) or "onion"
//    "tab_width_cm": 1.0, "tab_height_cm": 0.5, "onion_skin_cm": 0.04,   optional
//    "vacuum_holds_large": false,           optional: only parts below the vacuum area get tabs
//    "cut_depth_cm": 1.9, "compression": true,   optional
//    "hinge_cups": "2D Pocket",             optional: "2D Pocket" or "Drill"
//    "exclude_hinges": false, "exclude_holes": false,   optional
//    "tools": [{"name": "EM 6", "type": "flat end mill", "dia_cm": 0.6}, ...],
//             types "flat end mill" and "drill"
//    "parts": [{"name": "Side", "rect": [x0, y0, x1, y1]}
//              or {"name": "Return", "ring": [[x, y], ...]},
//              each optionally with "features": [{"type": "hinge_cup", "dia": 3.5}, ...]
//              and "circles": [dia, ...] (full circles read from the geometry)],
//    "grooves": [{"key": "back", "width_cm": 0.8, "depth_cm": 0.8}, ...]}   optional
// A missing or mistyped field is one error line naming it (exit 1), and
// nothing is printed on standard output.
#include <algorithm>
#include <cmath>
#include <map>
#include <ostream>
#include <set>
#include <sstream>

#include "driver.h"
#include "json_fields.h"
#include "morvel/cam/toolpath_rules.h"
#include "util/text.h"
#include "util/format.h"
#include "util/pyvalue.h"

namespace {

namespace tr = morvel::toolpath_rules;
using driver::num;
using util::OrderedJson;

struct Tool {
    std::string name;
    std::string type;
    double dia_cm = 0.0;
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
    double cut_gap_cm = 0.0;
    double margin_cm = 0.0;
    std::optional<double> bit_dia_cm;
    std::string hold = "tabs";
    double tab_width_cm = 1.0;
    double tab_height_cm = 0.5;
    double onion_skin_cm = tr::ONION_SKIN_DEFAULT_CM;
    bool vacuum_holds_large = false;
    double cut_depth_cm = 1.9;
    bool compression = false;
    std::string hinge_cups = "2D Pocket";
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
    s.cut_gap_cm = positive(top, "cut_gap_cm", top.num("cut_gap_cm"), true);
    s.margin_cm = positive(top, "margin_cm", top.num("margin_cm"), true);
    if (auto b = top.opt_num("bit_dia_cm")) s.bit_dia_cm = positive(top, "bit_dia_cm", *b, false);
    if (const std::string h = top.text("hold", false); !h.empty()) {
        if (h != "tabs" && h != "onion") top.fail("hold", "expected \"tabs\" or \"onion\"");
        s.hold = h;
    }
    if (auto v = top.opt_num("tab_width_cm")) s.tab_width_cm = positive(top, "tab_width_cm", *v, true);
    if (auto v = top.opt_num("tab_height_cm")) s.tab_height_cm = positive(top, "tab_height_cm", *v, true);
    if (auto v = top.opt_num("onion_skin_cm")) s.onion_skin_cm = positive(top, "onion_skin_cm", *v, true);
    s.vacuum_holds_large = top.flag("vacuum_holds_large");
    if (auto v = top.opt_num("cut_depth_cm")) s.cut_depth_cm = positive(top, "cut_depth_cm", *v, false);
    s.compression = top.flag("compression");
    if (const std::string h = top.text("hinge_cups", false); !h.empty()) s.hinge_cups = h;
    s.exclude_hinges = top.flag("exclude_hinges");
    s.exclude_holes = top.flag("exclude_holes");
    for (const auto& t : top.objects("tools")) {
        Tool tool{t.text("name", true), t.text("type", true), 0.0};
        if (tool.type != "flat end mill" && tool.type != "drill") t.fail("type", "expected \"flat end mill\" or \"drill\"");
        tool.dia_cm = positive(t, "dia_cm", t.num("dia_cm"), false);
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
std::string edge_text(const std::optional<tr::EdgeId>& e) {
    if (!e) return "no edge";
    if (const auto* s = std::get_if<std::string>(&*e)) return *s;
    return "edge " + std::to_string(std::get<std::size_t>(*e));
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
    std::ostringstream o;  // the plan is printed whole once it is made

    // Tools: the cutout bit is the largest end mill that fits the nesting gap.
    tr::Candidates<Tool> mills, drills;
    for (const Tool& t : s.tools) (t.type == "drill" ? drills : mills).emplace_back(t.dia_cm, t);
    const auto cutout = tr::pick_fit_tool(mills, s.cut_gap_cm, s.cut_gap_cm);
    const double tool_dia = cutout ? cutout->dia_cm : s.bit_dia_cm.value_or(s.cut_gap_cm);
    const double r = tool_dia / 2.0;
    const bool tabs = s.hold == "tabs";
    o << "sheet " << s.name << ": cutter " << num(tool_dia) << " cm, cut gap " << num(s.cut_gap_cm) << " cm, hold "
      << s.hold << "\n";

    // 1. Outlines: counter-clockwise rings, rectangles recognised.
    const std::size_t n = s.parts.size();
    std::vector<tr::Ring> rings;
    std::vector<std::optional<tr::Box>> rects, boxes;
    o << "parts\n";
    for (std::size_t i = 0; i < n; ++i) {
        tr::Ring ring = s.parts[i].ring;
        if (!tr::polygon_is_ccw(ring)) std::reverse(ring.begin(), ring.end());
        rects.push_back(tr::rect_from_ring(ring));
        tr::Box b{ring[0][0], ring[0][1], ring[0][0], ring[0][1]};
        for (const auto& p : ring) b = {std::min(b[0], p[0]), std::min(b[1], p[1]), std::max(b[2], p[0]), std::max(b[3], p[1])};
        boxes.push_back(b);
        o << "  #" << i << " " << s.parts[i].name << ": ";
        if (rects[i])
            o << "rectangle (" << num((*rects[i])[0]) << ", " << num((*rects[i])[1]) << ", " << num((*rects[i])[2])
              << ", " << num((*rects[i])[3]) << ")\n";
        else
            o << "polygon of " << tr::polygon_edges(ring).size() << " edges\n";
        rings.push_back(std::move(ring));
    }

    // 2. Common-line pairing on the axis edges, merged into passes.
    std::vector<std::vector<tr::AxisEdge>> part_edges;
    for (const auto& ring : rings) part_edges.push_back(tr::axis_edges(ring));
    const auto raw = tr::shared_segments_edges(part_edges, tool_dia);
    const auto edge_map = tr::shared_edge_map(raw);
    const double ext = tr::common_line_extension_cm(tool_dia);
    const auto merged = tr::merge_segments(raw, 2.0 * ext + 0.2);
    std::map<std::size_t, tr::SharedSpans> spans;
    for (std::size_t i = 0; i < n; ++i) {
        if (!rects[i]) continue;
        auto sp = tr::part_shared_spans(i, *rects[i], merged);
        if (!sp.empty()) spans.emplace(i, std::move(sp));
    }
    auto shared = [&](std::size_t i) { return spans.count(i) || (!rects[i] && edge_map.count(i)); };

    // 3. Centerline passes with their own tabs.
    const double half = tr::tab_removal_half_cm(s.tab_width_cm);
    const auto cl_tabs = tabs ? tr::common_line_tab_points(merged, half) : tr::TabPlan{};
    std::vector<tr::Chain> passes;  // every planned open pass, for the hygiene check
    o << "centerline passes\n";
    if (merged.empty()) o << "  none\n";
    std::size_t tab_k = 0;
    for (const auto& m : merged) {
        const auto [lo, hi] = m.span;
        const tr::Chain line = m.axis == "v" ? tr::Chain{{m.center, lo}, {m.center, hi}} : tr::Chain{{lo, m.center}, {hi, m.center}};
        o << "  " << m.axis << (m.axis == "v" ? " x " : " y ") << num(m.center) << " over (" << num(lo) << ", " << num(hi)
          << "), parts";
        for (auto p : m.parts) o << " " << p;
        o << "\n";
        for (const auto& seg : tr::extended_segments(line, ext)) {
            o << "    line " << seg_text(seg) << "\n";
            passes.push_back({seg[0], seg[1]});
        }
        const std::size_t stretches = m.sub && !m.sub->empty() ? m.sub->size() : 1;
        for (std::size_t k = 0; k < stretches && tab_k < cl_tabs.points.size(); ++k, ++tab_k)
            o << "    tab " << pt(cl_tabs.points[tab_k]) << ", removal " << chain_text(cl_tabs.chains[tab_k]) << "\n";
    }

    // 3-4. Holding tabs and their removal passes.
    o << "tabs and removal passes\n";
    if (!tabs) o << "  none (onion skin)\n";
    for (std::size_t i = 0; tabs && i < n; ++i) {
        const tr::Box& b = *boxes[i];
        o << "  #" << i << " ";
        if (!tr::part_needs_tabs(b[2] - b[0], b[3] - b[1], s.vacuum_holds_large)) {
            o << "none (the vacuum holds it)\n";
            continue;
        }
        std::vector<tr::TabRemoval> recs;
        if (rects[i]) {
            const tr::Box& rc = *rects[i];
            const auto it = spans.find(i);
            const auto plan = tr::tab_layout(rc[0], rc[1], rc[2], rc[3], tr::TAB_CORNER_OFFSET_CM,
                                             it == spans.end() ? std::nullopt : std::optional(it->second));
            o << "tabs " << points_text(plan.points) << "\n";
            recs = tr::tab_removal_segments(rc[0], rc[1], rc[2], rc[3], plan.points, half, 0.05, s.tab_width_cm);
        } else {
            const auto it = edge_map.find(i);
            const auto layout = tr::polygon_tab_layout(rings[i], tr::TAB_CORNER_OFFSET_CM, tr::POLY_MIN_EDGE_CM,
                                                       it == edge_map.end() ? std::set<std::size_t>{} : it->second);
            o << "tabs " << points_text(layout.points) << "\n";
            recs = tr::polygon_removal_segments(rings[i], layout, half, s.tab_width_cm);
        }
        std::vector<tr::Chain> centre_segs;
        for (const auto& rec : recs) {
            o << "    " << pt(rec.point) << " " << edge_text(rec.edge) << ": ";
            if (!rec.seg) {
                o << "no removal pass (the tab lies on no edge)\n";
                continue;
            }
            const tr::Chain c = tr::offset_polyline({(*rec.seg)[0], (*rec.seg)[1]}, r);
            centre_segs.push_back(c);
            passes.push_back(c);
            o << seg_text(*rec.seg) << ", tool centre " << chain_text(c) << (rec.is_short ? " SHORT (stays partly attached)" : "")
              << "\n";
        }
        if (shared(i)) o << "    tabs on the tool-centre path " << points_text(tr::chain_tab_points(centre_segs)) << "\n";
    }

    // 5. Perimeter passes of the parts with centerline-cut edges.
    o << "perimeter chains\n";
    bool any_shared = false;
    for (std::size_t i = 0; i < n; ++i) {
        if (!shared(i)) continue;
        any_shared = true;
        std::vector<tr::Chain> chains;
        double gap = 0.0;
        bool closed = false;
        if (rects[i]) {
            const tr::Box& rc = *rects[i];
            const auto& sp = spans.at(i);
            chains = tr::perimeter_chains(rc[0], rc[1], rc[2], rc[3], sp);
            gap = tr::perimeter_uncovered(rc[0], rc[1], rc[2], rc[3], sp, chains);
            closed = gap > 0;
            o << "  #" << i << ": centerline-cut " << spans_text(sp) << "; uncovered " << num(gap) << " cm\n";
        } else {
            const auto& edges = edge_map.at(i);
            chains = tr::polygon_perimeter_chains(rings[i], edges);
            gap = tr::polygon_uncovered(rings[i], edges, chains);
            closed = gap > 0.1 || chains.empty();
            o << "  #" << i << " (polygon): centerline-cut edges";
            for (auto e : edges) o << " " << e;
            o << "; uncovered " << num(gap) << " cm\n";
        }
        if (closed) {
            o << "    cut as a closed profile (" << mm(gap) << " of its outline had no pass)\n";
            continue;
        }
        for (const auto& c : chains) {
            const auto off = tr::offset_polyline(c, r);
            const auto hit = tr::chain_hits_part(off, rects);
            o << "    chain " << chain_text(c) << "\n      tool centre " << chain_text(off) << "\n";
            if (hit) {
                o << "      DROPPED: it runs inside part #" << *hit << "\n";
                continue;
            }
            o << "      gouge check: clear\n";
            for (const auto& seg : tr::extended_segments(off, r, true)) {
                o << "      line " << seg_text(seg) << "\n";
                passes.push_back({seg[0], seg[1]});
            }
        }
    }
    if (!any_shared) o << "  none (every part is cut as a closed profile)\n";

    // Clearance: parts too close for the cutter, outlines it cannot follow,
    // and polygon edges of which a centerline pass cuts only a stretch.
    o << "clearance\n";
    std::vector<std::string> warnings;
    for (const auto& p : tr::too_close_pairs(boxes, tool_dia))
        warnings.push_back("parts #" + std::to_string(p.i) + " and #" + std::to_string(p.j) + ": gap " + mm(p.gap_cm) +
                           ", cutter " + mm(tool_dia));
    for (std::size_t i = 0; i < n; ++i)
        for (const auto& g : tr::narrow_outline_gaps(rings[i], tool_dia))
            warnings.push_back("part #" + std::to_string(i) + ": edges " + std::to_string(g.edge_i) + " and " +
                               std::to_string(g.edge_j) + " lie " + mm(g.gap_cm) + " apart, cutter " + mm(tool_dia));
    for (const auto& rec : raw) {
        const std::array<std::size_t, 2> who = {rec.parts[0], rec.parts[1]};
        const std::array<std::size_t, 2> edge = {rec.edges->first, rec.edges->second};
        for (std::size_t k = 0; k < 2; ++k) {
            if (rects[who[k]]) continue;
            for (const auto& ae : part_edges[who[k]])
                if (ae.edge == edge[k] && (rec.span.first > ae.lo + tr::COMMON_LINE_TOL_CM || rec.span.second < ae.hi - tr::COMMON_LINE_TOL_CM))
                    warnings.push_back("part #" + std::to_string(who[k]) + ": the centerline pass cuts only (" +
                                       num(rec.span.first) + ", " + num(rec.span.second) + ") of edge " +
                                       std::to_string(edge[k]) + " (" + num(ae.lo) + ", " + num(ae.hi) + ")");
        }
    }
    const auto [kept, dropped] = tr::drop_degenerate_chains(passes);
    for (const auto& c : dropped) warnings.push_back("pass " + chain_text(c) + " is too short to draw: left out");
    if (warnings.empty()) o << "  none\n";
    for (const auto& w : warnings) o << "  " << w << "\n";

    // 6. Bores: the tagged records of all parts, else the geometry's circles.
    OrderedJson feats = OrderedJson::array();
    std::vector<double> circles;
    for (const auto& p : s.parts) {
        for (const auto& f : p.features) feats.push_back(f);
        circles.insert(circles.end(), p.circles.begin(), p.circles.end());
    }
    auto classes = tr::classify_tagged_features(feats);
    const char* source = "feature records";
    if (classes.cups.empty() && classes.pilots.empty() && classes.other.empty()) {
        source = "geometry";
        const auto dias = tr::geometric_hole_dias(circles);
        if (!dias.empty()) {
            const auto split = tr::split_geometric(dias);
            classes = {split.cups, {}, split.other};
        }
    }
    const std::string mode = util::lower(s.hinge_cups).find("pocket") != std::string::npos ? "pocket" : "drill";
    const auto routes = tr::route_holes(classes.cups, classes.pilots, classes.other, mode, s.exclude_hinges, s.exclude_holes);
    o << "holes (from the " << source << ")\n";
    o << "  cups " << list_text(classes.cups) << ", pilots " << list_text(classes.pilots) << ", other "
      << list_text(classes.other) << "\n";
    o << "  drill " << list_text(routes.drill_dias) << "\n";
    o << "  pocket-mill cups " << list_text(routes.pocket_cups) << "\n";

    // Tools for each job.
    o << "tools\n";
    o << "  cutout " << tool_text(cutout) << "\n";
    for (double d : routes.drill_dias) {
        auto t = tr::pick_fit_tool(drills, d, d + 0.005);
        if (!t) t = tr::pick_fit_tool(mills, d);
        o << "  drill " << num(d) << " cm: " << tool_text(t) << "\n";
    }
    std::optional<Tool> cup_tool;
    if (!routes.pocket_cups.empty()) {
        if (cutout && tr::CUP_TOOL_MIN_CM <= cutout->dia_cm && cutout->dia_cm <= tr::CUP_TOOL_MAX_CM)
            cup_tool = cutout;
        else
            cup_tool = tr::pick_cup_tool(mills);
        o << "  hinge cups: " << (cup_tool ? tool_text(cup_tool) : "the cutout bit (no 8-16 mm end mill)") << "\n";
    }
    std::vector<double> depths;
    for (const auto& g : s.grooves)
        if (std::find(depths.begin(), depths.end(), g.depth_cm) == depths.end()) depths.push_back(g.depth_cm);
    for (double depth : depths) {
        std::vector<std::pair<std::string, double>> feats_at;
        for (const auto& g : s.grooves)
            if (g.depth_cm == depth) feats_at.emplace_back(g.key, g.width_cm);
        const auto plan = tr::slot_tool_plan(feats_at, mills, tr::SLOT_CLEARANCE_CM,
                                             cutout ? std::optional(tool_dia) : std::nullopt);
        for (const auto& grp : plan.groups) {
            o << "  grooves " << num(depth) << " cm deep:";
            for (const auto& k : grp.keys) o << " " << k;
            o << ": " << grp.strategy << " with " << (grp.tool ? tool_text(grp.tool) : "the cutout bit") << ", stepdown "
              << num(tr::groove_stepdown_cm(grp.dia_cm, depth, grp.strategy)) << " cm\n";
        }
        for (const auto& [k, w] : plan.unmachinable)
            o << "  groove " << k << " (" << num(w) << " cm wide): no bit fits, not machined\n";
    }

    // Depths and bands.
    o << "depths\n";
    o << "  cut depth " << num(s.cut_depth_cm) << " cm, stepdown "
      << num(s.compression ? tr::compression_stepdown_cm(tool_dia, s.cut_depth_cm) : s.cut_depth_cm) << " cm\n";
    if (!routes.pocket_cups.empty())
        o << "  cup lap " << num(tr::cup_incremental_cm(cup_tool ? cup_tool->dia_cm : tool_dia)) << " cm\n";
    if (tabs) {
        const auto band = tr::tab_band_mm(s.tab_height_cm);
        o << "  tab removal band " << num(band.first) << " to " << num(band.second) << " mm, end extension "
          << num(tr::tab_removal_extension_cm(s.tab_width_cm, tool_dia, 0.5, s.tab_height_cm)) << " cm\n";
    } else {
        const auto bands = tr::onion_bands_mm(s.onion_skin_cm);
        o << "  onion skin " << num(bands.first) << " mm, finish from " << num(bands.second) << " mm\n";
    }

    // The nest-parameter text and what it reads back as.
    const std::string text = tr::dump_nest_params(s.cut_gap_cm, s.margin_cm);
    const auto back = tr::parse_nest_params(text);
    o << "nest parameters\n  " << text << "\n  reads back as (" << (back.cut_gap_cm ? num(*back.cut_gap_cm) : "none")
      << ", " << (back.margin_cm ? num(*back.margin_cm) : "none") << ")\n";
    out << o.str();
    return 0;
}

}  // namespace

MORVEL_HOST_SUBCOMMAND("cam-plan", "cam-plan FILE.json", run_cam_plan);
