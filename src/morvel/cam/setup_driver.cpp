#include "morvel/cam/setup_driver.h"

#include <algorithm>
#include <cmath>
#include <exception>
#include <filesystem>
#include <limits>
#include <set>
#include <stdexcept>
#include <tuple>
#include <utility>

#include "host/core/geometry.h"
#include "morvel/cam/hole_ops.h"
#include "morvel/cam/op_params.h"
#include "morvel/cam/part_geometry.h"
#include "morvel/cam/part_records.h"
#include "morvel/cam/pocket_ops.h"
#include "morvel/cam/sheet_setup.h"
#include "morvel/cam/tool_blocks.h"
#include "morvel/cam/rules/cutout_reach.h"
#include "morvel/cam/rules/toolpath_rules.h"
#include "morvel/core/log.h"
#include "util/error_trail.h"
#include "util/files.h"
#include "util/format.h"
#include "util/text.h"

namespace morvel::machining_setup {

namespace rules = toolpath_rules;
using util::format;

namespace {

constexpr const char* DASH = "\xE2\x80\x94";
constexpr const char* WARN = "\xE2\x9A\xA0";
constexpr const char* ELLIPSIS = "\xE2\x80\xA6";

// The run's parameter misses.
std::vector<std::string>& misses() { return detail::RUN.param_misses; }

std::string distinct_sorted(const std::vector<std::string>& names) {
    std::set<std::string> s(names.begin(), names.end());
    return util::join(std::vector<std::string>(s.begin(), s.end()), ", ");
}

using detail::need;

std::vector<std::size_t> indexes(std::size_t n) {
    std::vector<std::size_t> v(n);
    for (std::size_t i = 0; i < n; ++i) v[i] = i;
    return v;
}

}  // namespace

CamRun::CamRun(Ptr<host::core::Application> app_, std::vector<PickedSheet> picked_, double skin, double bit,
               CamSetupOptions options)
    : app(std::move(app_)), picked(std::move(picked_)), skin_cm(skin), bit_dia_cm(bit), opt(std::move(options)) {}

// ---- the inner functions ------------------------------------------------------------------------

bool CamRun::_tick(const std::string& msg) {
    if (!opt.progress_cb) return true;
    try {
        return opt.progress_cb(msg);
    } catch (const std::exception&) {
        log::step_failed("CAM: the progress display");  // a failing display never stops the run
        return true;
    }
}

ToolPtr CamRun::_drill_tool(double d_cm) {
    if (auto it = _drill_tool_cache.find(d_cm); it != _drill_tool_cache.end()) return it->second;
    const double ceiling = d_cm + 0.005;
    const double d_mm = util::round_half_even(d_cm * 10, 1);
    // Strictly the largest tool not bigger than the hole: a bigger one would
    // drill a hole the part was not drawn with.
    const auto strict = [&](const char* type) -> ToolPtr {
        rules::Candidates<ToolPtr> fits;
        for (const auto& c : _library_tool_candidates({type}))
            if (c.first <= ceiling) fits.push_back(c);
        if (auto pick = rules::pick_fit_tool(fits, d_cm, ceiling)) return *pick;
        return nullptr;
    };
    const auto none = [&](const char* what) {
        if (detail::RUN.tools_unreachable)
            report.note(format("Tool library not reachable %s %s op created without a tool.", DASH, format(what, d_mm)));
        else
            report.note(format("No %s found in the tool libraries %s op created without a tool (assign one in the op "
                                   "dialog).",
                                   format(what, d_mm), DASH));
    };
    ToolPtr t = strict("drill");
    if (!t) {
        t = strict("flat end mill");
        if (!t) {
            none("\xC3\x98%gmm drill");
            if (!detail::RUN.tools_unreachable) none("\xC3\x98%gmm end mill");
        } else {
            const auto got = _tool_dia_cm(t);
            report.note(format("No \xC3\x98%gmm drill found in the tool libraries: drilling with the \xC3\x98%gmm flat "
                                   "end mill",
                                   d_mm, got ? util::round_half_even(*got * 10, 1) : 0.0));
        }
    }
    if (t) {
        const auto got = _tool_dia_cm(t);
        if (got && std::abs(*got - d_cm) > 0.005) {
            const double h = util::round_half_even(d_cm * 10, 2), g = util::round_half_even(*got * 10, 2);
            report.note(format("%s \xC3\x98%g mm holes are drilled with a \xC3\x98%g mm tool (no \xC3\x98%g mm drill in the "
                                   "tool library) %s add one for exact holes.",
                                   WARN, h, g, h, DASH));
        }
    }
    _drill_tool_cache[d_cm] = t;
    return t;
}

Bodies CamRun::_closed_of(const std::vector<std::size_t>& idxs) const {
    Bodies out;
    for (auto i : idxs)
        if (i < bodies.size() && !plan.is_open(i)) out.push_back(bodies[i]);
    return out;
}

std::optional<Bodies> CamRun::_inner_of(const std::vector<std::size_t>& idxs) const {
    Bodies out;
    for (auto i : idxs)
        if (i < bodies.size() && plan.is_open(i)) out.push_back(bodies[i]);
    if (out.empty()) return std::nullopt;
    return out;
}

std::optional<ChainLines> CamRun::_open_of(const std::vector<std::size_t>& idxs) const {
    const std::set<std::size_t> want(idxs.begin(), idxs.end());
    std::vector<std::size_t> kept, owners;
    std::vector<rules::Chain> chains;
    std::map<std::size_t, double> area;
    for (std::size_t k = 0; k < open_perim_lines.size() && k < plan.open_perim_idx.size(); ++k) {
        const std::size_t owner = plan.open_perim_idx[k];
        if (!want.count(owner)) continue;
        kept.push_back(k);
        owners.push_back(owner);
        chains.push_back(k < plan.open_perim_specs.size() ? plan.open_perim_specs[k] : rules::Chain{});
        if (!area.count(owner) && owner < bodies.size()) area[owner] = _body_area_cm2(bodies[owner]);
    }
    if (kept.empty()) return std::nullopt;
    // The chains that free a part, smallest part first.
    ChainLines out;
    for (auto k : rules::smallest_part_first(owners, area, &chains)) out.push_back(open_perim_lines[kept[k]]);
    return out;
}

std::size_t CamRun::_centerline_tab_owner(std::size_t k) const {
    // Before every part when it lies by none.
    std::size_t owner = bodies.size();
    if (k >= plan.cl_rem_specs.size() || plan.cl_rem_specs[k].empty()) return owner;
    const auto& c = plan.cl_rem_specs[k];
    const double mx = (c.front()[0] + c.back()[0]) / 2, my = (c.front()[1] + c.back()[1]) / 2;
    const double reach = 2 * plan.r_off + 0.1;
    double best = std::numeric_limits<double>::infinity();
    for (std::size_t i = 0; i < plan.rects.size() && i < bodies.size(); ++i) {
        if (!plan.rects[i]) continue;
        const auto& r = *plan.rects[i];
        const double dx = std::max({r[0] - mx, 0.0, mx - r[2]}), dy = std::max({r[1] - my, 0.0, my - r[3]});
        if (std::hypot(dx, dy) > reach) continue;
        const double a = _body_area_cm2(bodies[i]);
        if (a < best) best = a, owner = i;
    }
    return owner;
}

int CamRun::_open_cutout_op(const std::vector<std::size_t>& idxs, bool tabs_on, const TabPoints& pts) {
    const auto lines = _open_of(idxs);
    if (!lines) return 0;
    ContourCutout c = _mk;
    c.tabs = tabs_on;
    c.tab_points = pts;
    c.tab_status = &_tab_status_open;
    c.open_chain_lines = *lines;
    c.open_ext_cm = 0.0;
    c.compensation_off = true;
    c.display = "Cutout (shared edges)";
    return _add_contour_op(setup, {}, tool, bit_dia_cm, label, report, c) ? 1 : 0;
}

// ---- the run ------------------------------------------------------------------------------------

void CamRun::_stage(const char* name, const std::function<void()>& body) { util::with_context(name, body); }

CamSetupsResult CamRun::run() {
    // Run preparation: nothing an earlier run read is used again.
    report.clear();
    _new_run();
    too_close_pairs = 0;
    laps = detail::Laps();
    onion_skin_cm = onion_skin_of(opt);
    common_line = opt.common_line;
    report.lines = config_block(skin_cm, bit_dia_cm, opt);

    // The Manufacture product and the tool policy.
    if (!_tick(std::string("Opening the Manufacture workspace") + ELLIPSIS)) return {0, 0, {"Cancelled."}};
    cam_prod = _get_cam_product(app);
    if (!cam_prod)
        return {0, 0, {std::string("Manufacture workspace could not be opened on this license/document ") + DASH +
                       " DXF export only."}};
    cam = cam::CAM::cast(cam_prod);
    if (!cam) return {0, 0, {std::string("Could not open the Manufacture product ") + DASH + " DXF export only."}};
    laps.lap("Manufacture workspace");
    report.note(run_head_note(bit_dia_cm, opt.side_offset_cm, skin_cm, opt.hinge_mode));
    _fit_ceiling = fit_ceiling_cm(common_line, bit_dia_cm);
    tool = _find_flat_endmill(bit_dia_cm, report, _fit_ceiling);
    _tool_d = tool ? _tool_dia_cm(tool) : std::nullopt;
    if (_tool_d) tool_policy_notes(*_tool_d, bit_dia_cm, common_line, report);
    report.line(cutout_tool_line(_tool_d, bit_dia_cm));
    log::best_effort("CAM: listing the end mills", [&] {
        std::vector<double> dias;
        for (const auto& c : _library_tool_candidates({"flat end mill"})) dias.push_back(c.first);
        _inv = endmill_inventory(dias);
        report.line(endmills_line(_inv));
        report.line(TOOL_POLICY_LINE);
    });
    report.line(rule_line());
    laps.lap("tool libraries");
    _drill_tool_cache.clear();

    // Counters, the clean-up of vanished nests and the index of earlier runs.
    n_ok = n_ops = 0;
    made_setups.clear();
    _root = _design_root(app);
    _earlier.reset();
    if (_root) {
        _clear_orphan_setups(cam, _root, report);
        _earlier = _earlier_index(cam, _root);
    }
    laps.lap("clear earlier runs");

    for (_pi = 1; _pi <= picked.size(); ++_pi) {
        sheet = &picked[_pi - 1];
        label = format("%s / %s", need(sheet->lay, "nest layout")->name, need(sheet->board_occ, "board")->component()->name());
        if (!_tick(format("Setup %d/%d %s %s%s", _pi, picked.size(), DASH, label, ELLIPSIS))) {
            report.note(format("Cancelled after %d setup(s).", n_ok));
            break;
        }
        laps.lap("progress dialog");
        try {
            util::with_context(format("sheet %d (%s)", _pi, label), [&] {
                bool made = false;
                _stage("_sheet_setup", [&] { made = _sheet_setup(); });
                if (!made) return;
                _stage("_hole_stage", [&] { _hole_stage(); });
                _stage("_route_groove_stage", [&] { _route_groove_stage(); });
                _stage("_outline_stage", [&] { _outline_stage(); });
                _stage("_planning_stage", [&] { _planning_stage(); });
                _stage("_guide_stage", [&] { _guide_stage(); });
                _stage("_cutout_stage", [&] { _cutout_stage(); });
                _stage("_end_of_sheet", [&] { _end_of_sheet(); });
            });
        } catch (const std::exception&) {
            _sheet_failed();
        }
    }
    sheet = nullptr;
    _closing();
    return {n_ok, n_ops, report.notes, too_close_pairs};
}

namespace {

// Sets the fixed stock box of the sheet: the board's footprint, from the
// lowest part underside to the highest part top (the board may be drawn
// under its parts). False, with nothing left half set, when the build has
// no fixed box or the box is not a box.
bool _set_board_stock(const Ptr<cam::CAMParameters>& prm, const PickedSheet& sheet) {
    if (sheet.parts.empty()) return false;
    double z0 = sheet.parts.front().second.lo[2], z1 = sheet.parts.front().second.hi[2];
    for (const auto& [part, box] : sheet.parts) z0 = std::min(z0, box.lo[2]), z1 = std::max(z1, box.hi[2]);
    const auto& bb = sheet.board_bb;
    const double lo[3] = {bb.lo[0], bb.lo[1], z0}, size[3] = {bb.hi[0] - bb.lo[0], bb.hi[1] - bb.lo[1], z1 - z0};
    for (double v : size)
        if (!(std::isfinite(v) && v > 0)) return false;
    static const char* const axes[3] = {"X", "Y", "Z"};
    for (int i = 0; i < 3; ++i) {
        const std::string a = axes[i];
        if (!prm->itemByName("job_stockFixed" + a) || !prm->itemByName("job_stockFixed" + a + "Offset")) return false;
    }
    if (!prm->itemByName("job_stockMode")) return false;
    for (int i = 0; i < 3; ++i) {
        const std::string a = axes[i];
        if (!_set_first(prm, {{"job_stockFixed" + a, detail::mm(size[i] * 10.0)}}) ||
            !_set_first(prm, {{"job_stockFixed" + a + "Offset", detail::mm(lo[i] * 10.0)}}))
            return false;
    }
    return true;
}

}  // namespace

// 3a: part bodies, earlier runs, setup, stock and work coordinates.
bool CamRun::_sheet_setup() {
    bodies.clear();
    body_occ.clear();
    for (const auto& [occ, pbb] : sheet->parts) {
        try {
            const std::size_t n = occ.body_count();
            for (std::size_t i = 0; i < n; ++i) {
                bodies.push_back(need(occ.body(i), "part body"));
                body_occ.push_back(occ);
            }
        } catch (const std::exception&) {
            log::step_failed("CAM: reading the bodies of a part of " + label);  // the rest of that part only
        }
    }
    if (bodies.empty()) {
        report.note(format("%s: no part bodies %s skipped.", label, DASH));
        return false;
    }
    _new_sheet();
    laps.lap("read parts");
    if (_root) _clear_earlier_runs(cam, _root, label, report, _earlier ? &*_earlier : nullptr);
    laps.lap("clear earlier runs");

    auto setups = need(cam->setups(), "setups");
    auto setup_in = need(setups->createInput(cam::OperationTypes::MillingOperation), "setup input");
    bool listed = false;
    try {
        listed = setup_in->models(std::vector<Ptr<host::core::Base>>(bodies.begin(), bodies.end()));
    } catch (const std::exception&) {
        log::step_failed("CAM: the setup's models as a list");  // the collection serves
    }
    if (!listed) {
        auto col = host::core::ObjectCollection::create();
        for (const auto& b : bodies) col->add(b);
        if (!setup_in->models(col)) throw std::runtime_error("the host refused the setup's models");
    }
    setup = need(setups->add(setup_in), "setup");
    setup->name(label);
    auto prm = need(setup->parameters(), "setup parameters");
    const double skin_mm = skin_cm * 10.0;
    // The board itself is the stock (on a nesting machine the sheet is what
    // is clamped): a fixed box of the board's footprint through the parts'
    // thickness, so the work origin is the board's lower-left corner on top,
    // the frame of the DXF and the nest map. A build without a fixed box
    // falls back on the parts' box grown by the side offset, and says so.
    const bool board_stock = _set_board_stock(prm, *sheet);
    if (!board_stock)
        report.note(format("%s: %s the board could not be made the stock %s the stock is the parts' box grown by "
                               "the side offset, and the work origin is NOT the board's corner.",
                               label, WARN, DASH));
    const std::vector<std::pair<const char*, std::vector<Candidate>>> table = {
        {"stock mode", {{"job_stockMode", board_stock ? "'fixedbox'" : "'default'"}}},
        {"stock offset mode", {{"job_stockOffsetMode", "'simple'"}, {"job_stockOffsetMode", "'sides'"}}},
        {"stock side offset", {{"job_stockOffsetSides", detail::mm(board_stock ? 0.0 : opt.side_offset_cm * 10.0)}}},
        {"stock top offset",
         {{"job_stockOffsetTop", detail::mm(skin_mm)},
          {"job_stockOffsetTops", detail::mm(skin_mm)},
          {"job_stockOffsetTopBottom", detail::mm(skin_mm)}}},
        {"origin mode",
         {{"wcs_origin_mode", "'stockPoint'"}, {"wcs_origin_mode", "'stockBoxPoint'"},
          {"wcs_origin_mode", "'stock box point'"}}},
    };
    std::vector<std::string> failed;
    for (const auto& [logical, candidates] : table)
        if (!_set_first(prm, candidates)) failed.emplace_back(logical);
    if (!failed.empty())
        report.note(format("%s: set manually in the Setup dialog: %s.", label, util::join(failed, ", ")));
    const BoardBox bb{sheet->board_bb.lo, sheet->board_bb.hi};
    _orient_wcs_y_long(prm, sheet->board_occ, bb, label, report);
    _set_origin_lower_left(prm, label, report);
    laps.lap("setup + WCS");
    if (n_ok == 0 && _dump_wanted()) {
        const auto p = _dump_setup_params(setup, label);
        if (p && !failed.empty())
            report.note(format("Parameter dump written to %s %s send it to fix the failing names.", p->string(), DASH));
        laps.lap("parameter dumps");
    }
    cut_depth_cm = sheet->board_bb.hi[2] - sheet->board_bb.lo[2] + skin_cm;
    return true;
}

namespace {

std::optional<double> flute_cm(const ToolPtr& t) { return _tool_flute_cm(t); }

// The holes of `dias` whose deepest hole lies beyond the flutes of its tool
// (`tools`) get no operation: each leaves a note naming the tool and the
// depth. The diameters the tools reach are returned.
std::vector<double> within_reach(const std::vector<double>& dias, const std::map<double, ToolPtr>& tools,
                                 const std::map<double, double>& deepest, const char* what, const std::string& label,
                                 util::Report& report) {
    std::map<double, double> reach;
    for (double d : dias)
        if (auto it = tools.find(d); it != tools.end())
            if (auto f = flute_cm(it->second)) reach[d] = *f;
    const auto out = rules::beyond_reach(dias, deepest, reach);
    std::vector<double> kept;
    for (double d : dias) {
        if (!std::binary_search(out.begin(), out.end(), d)) {
            kept.push_back(d);
            continue;
        }
        const auto t = tools.at(d);
        report.note(format("%s: %s the \xC3\x98%gmm %s are %.1f mm deep and the \xC3\x98%g mm tool reaches %.1f mm %s "
                               "no toolpath made; add a tool that reaches that deep.",
                               label, WARN, util::round_half_even(d * 10, 2), what, deepest.at(d) * 10.0,
                               util::round_half_even(_tool_dia_cm(t).value_or(0) * 10, 2), reach.at(d) * 10.0, DASH));
        report.line(format("  -> \xC3\x98%gmm %s deeper than the tool reaches %s none made",
                              util::round_half_even(d * 10, 2), what, DASH));
    }
    return kept;
}

}  // namespace

// 3b: holes from the records or the geometry; drills and cup mills.
void CamRun::_hole_stage() {
    const auto& parts = sheet->parts;
    HoleInput in;
    in.label = label;
    in.parts = parts.size();
    std::tie(in.with_nest, in.with_tags) = _count_tagged_parts(parts);
    in.tagged = _split_drill_dias(parts);
    if (holes_need_geometry(in.tagged)) in.geometry_dias = _geometric_hole_dias(bodies);
    in.hinge_mode = opt.hinge_mode;
    in.exclude_hinges = opt.exclude_hinges;
    in.exclude_holes = opt.exclude_holes;
    const HolePlan holes = plan_holes(in, report);
    laps.lap("holes (tags / geometry)");

    const auto& routes = holes.routes;
    const auto& sheet_dias = holes.sheet_dias;
    const auto deepest = _deepest_holes(parts);
    if (!routes.drill_dias.empty()) {
        DrillTools tools;
        for (double d : routes.drill_dias) tools[d] = _drill_tool(d);
        const auto dias = within_reach(routes.drill_dias, tools, deepest, "holes", label, report);
        if (!dias.empty()) n_ops += _add_drill_ops(setup, dias, tools, label, report, "", sheet_dias);
        report.line("  -> DRILL ops for \xC3\x98(mm): " + mm_list(dias));
    }
    const bool pocketed = !routes.pocket_cups.empty();
    if (pocketed) {
        const auto _cup_tool = _find_cup_tool(tool, report, label);
        DrillTools tools;
        for (double d : routes.pocket_cups) tools[d] = _cup_tool;
        const auto cups = within_reach(routes.pocket_cups, tools, deepest, "cups", label, report);
        if (!cups.empty())
            n_ops += _add_drill_ops(setup, cups, tools, label, report, "circular-pocket-milling", sheet_dias);
        const auto _cup_d = _tool_dia_cm(_cup_tool);
        report.line(format("  -> CUP-MILL (circular pocket) ops for \xC3\x98(mm): %s (tool \xC3\x98%s mm, incremental depth "
                              "%.1f mm)",
                              mm_list(routes.pocket_cups),
                              _cup_d && *_cup_d != 0 ? util::repr(util::round_half_even(*_cup_d * 10, 1)) : std::string("?"),
                              rules::cup_incremental_cm(_cup_d) * 10.0));
    }
    report.notes.insert(report.notes.end(), holes.closing_notes.begin(), holes.closing_notes.end());
    laps.lap("drill ops");
}

// 3c: routed fields and grooves.
void CamRun::_route_groove_stage() {
    const auto _route_parts = _tagged_route_parts(bodies, &body_occ);
    if (!_route_parts.empty()) n_ops += _add_route_ops(setup, _route_parts, tool, bit_dia_cm, label, report);
    std::set<std::string> _tagged;
    for (const auto& rp : _route_parts)
        log::best_effort("CAM: a routed part's token", [&] { _tagged.insert(rp.body->entityToken()); });

    std::vector<GroovePart> _groove_parts;
    _groove_by_body.clear();
    std::map<std::size_t, int> _down_by_part;
    for (std::size_t i = 0; i < bodies.size(); ++i) {
        std::string token;
        const bool read = log::best_effort("CAM: a part's token", [&] { token = bodies[i]->entityToken(); });
        if (read && _tagged.count(token)) continue;
        const auto [_floors, _n_down, _n_unread] = _geometric_pockets(bodies[i]);
        if (_n_down) _down_by_part[i] = _n_down;
        if (_n_unread)
            report.note(format("%s: %s part #%d: %d groove floor(s) whose facing could not be read %s left out, NOT "
                                   "machined; check the part.",
                                   label, WARN, i, _n_unread, DASH));
        for (const auto& f : _floors) {
            _groove_parts.push_back({bodies[i], f.floor_face, f.depth_cm, f.width_cm});
            ++_groove_by_body[bodies[i].get()];
        }
    }
    if (!_down_by_part.empty()) {
        for (const auto& [i, n] : _down_by_part)
            report.line(format("  !! part #%d: %d groove(s)/slot(s) open DOWNWARD (facing the table) %s unreachable "
                                  "from above, NOT machined",
                                  i, n, DASH));
        report.note(format("%s: %s %d part(s) have grooves facing the TABLE %s flip them (Morvel Flip Piece) or "
                               "re-nest with the machined face up, then re-run Prepare CAM; those grooves were NOT "
                               "machined.",
                               label, WARN, _down_by_part.size(), DASH));
    }
    if (const auto flute = flute_cm(tool); flute && !_groove_parts.empty()) {
        std::erase_if(_groove_parts, [&](const GroovePart& g) {
            if (g.depth_cm <= *flute + 1e-9) return false;
            report.note(format("%s: %s a groove %.1f mm deep is deeper than the \xC3\x98%g mm tool reaches (%.1f mm) %s "
                                   "no toolpath made; add a tool that reaches that deep.",
                                   label, WARN, g.depth_cm * 10.0, util::round_half_even(bit_dia_cm * 10, 2),
                                   *flute * 10.0, DASH));
            --_groove_by_body[g.body.get()];
            return true;
        });
    }
    if (!_groove_parts.empty()) {
        std::set<double, std::greater<double>> depths;
        std::set<double> widths;
        for (const auto& g : _groove_parts) {
            depths.insert(util::round_half_even(g.depth_cm * 10.0, 1));
            widths.insert(util::round_half_even(g.width_cm * 10.0, 1));
        }
        const auto list = [](const auto& s) {
            std::vector<std::string> parts;
            for (double v : s) parts.push_back(util::repr(v));
            return "[" + util::join(parts, ", ") + "]";
        };
        report.line(format("  grooves/slots: %d pocket floor(s) found in the geometry (no feature tags), depths %s mm, "
                              "widths %s mm",
                              _groove_parts.size(), list(depths), list(widths)));
        n_ops += _add_geometric_pocket_ops(setup, _groove_parts, tool, bit_dia_cm, label, report);
        report.note(format("%s: %d groove/slot pocket(s) machined from the geometry (these parts carry no feature "
                               "tags).",
                               label, _groove_parts.size()));
    }
    laps.lap("grooves");
}

// 3d, 3e: what the plan of the sheet is made from: the part outlines, their
// footprints, undersides, openings and grooves.
void CamRun::_outline_stage() {
    _read = SheetInput{};
    _read.label = label;
    const std::size_t n = bodies.size();
    _read.parts.assign(n, {});
    for (std::size_t i = 0; i < n; ++i) _read.parts[i].ring = _bottom_outline_ring(bodies[i]);
    for (std::size_t i = 0; i < n; ++i) {
        auto& part = _read.parts[i];
        part.zmin_cm = _body_zmin(bodies[i]);
        if (!part.ring || part.ring->empty()) {
            util::Report why;
            part.rect = _rect_bottom_outline(bodies[i], &why);
            part.rect_why = std::move(why.lines);
        }
    }
    laps.lap("outlines");
    for (std::size_t i = 0; i < n; ++i) {
        auto& part = _read.parts[i];
        util::Report why;
        const auto edges = _bottom_profile_edges(bodies[i], &why);
        part.perim.why = std::move(why.lines);
        part.perim.has_outline = !edges->outer.empty();
        part.inner = edges->inner_through.size();
        part.box = _body_xy_bbox(bodies[i]);
        auto it = _groove_by_body.find(bodies[i].get());
        part.grooves = static_cast<std::size_t>(it == _groove_by_body.end() ? 0 : it->second);
    }
    for (const auto& c : _library_tool_candidates({"flat end mill"})) _read.endmill_dias_cm.push_back(c.first);
    _read.tool_d_cm = _tool_d;
    _read.bit_dia_cm = bit_dia_cm;
    _read.common_line = common_line;
    _read.board_z_lo = sheet->board_bb.lo[2];
    _read.hold_mode = opt.hold_mode;
    _read.tabs_small_only = opt.tabs_small_only;
    _read.tab_width_cm = opt.tab_width_cm;
    _read.onion_skin_cm = onion_skin_cm;
}

// 3f to 3h: the sheet's plan (setup_plan.h): outline checks, part table,
// common line, tabs, the chains of shared parts and the guide's contents.
void CamRun::_planning_stage() {
    plan = plan_sheet(_read, report);
    too_close_pairs += plan._tight.size();
}

// 3i: the guide sketch.
void CamRun::_guide_stage() {
    laps.lap("planning");
    guide.reset();
    if (!plan.all_specs.empty() || !plan.all_pts.empty())
        guide = _build_guide_sketch(app, plan.all_specs, plan.all_pts, plan.z0, label, report, &laps);
    laps.lap("guide sketch");
    rem_chain_lines.clear();
    cl_center_lines.clear();
    cl_rem_lines.clear();
    open_perim_lines.clear();
    sk_closed_pts.clear();
    sk_open_pts.clear();
    sk_cl_pts.clear();
    if (!guide) {
        degrade_without_guide(plan);
    } else {
        if (guide->chain_lines.size() != plan.all_specs.size() || guide->points.size() != plan.all_pts.size())
            throw std::runtime_error("the guide sketch did not give one entry per chain and point");
        if (auto line = skipped_items_line(guide->skipped)) report.line(*line);
        const auto& cl = guide->chain_lines;
        const std::size_t a = plan.rem_specs.size(), b = a + plan.cl_center_specs.size(),
                          c = b + plan.cl_rem_specs.size();
        rem_chain_lines.assign(cl.begin(), cl.begin() + a);
        cl_center_lines.assign(cl.begin() + a, cl.begin() + b);
        cl_rem_lines.assign(cl.begin() + b, cl.begin() + c);
        open_perim_lines.assign(cl.begin() + c, cl.end());
        const auto& pts = guide->points;
        const std::size_t p = plan.closed_pts.size(), q = p + plan.open_pt_specs.size();
        sk_closed_pts.assign(pts.begin(), pts.begin() + p);
        sk_open_pts.assign(pts.begin() + p, pts.begin() + q);
        sk_cl_pts.assign(pts.begin() + q, pts.end());
    }
}


// 3j: the common-line pass, the cutouts of the hold mode and tab removal.
void CamRun::_cutout_stage() {
    // The cut-outs reach through the board into the spoil board: a cutter
    // whose flutes are shorter than that takes a longer one of its diameter
    // for this sheet, and without one the sheet gets no cut-out at all.
    const ToolPtr run_tool = tool;
    struct Restore {
        ToolPtr& t;
        ToolPtr was;
        ~Restore() { t = was; }
    } restore{tool, run_tool};
    const double reach_cm = cut_depth_cm - cutout_bottom_of(opt);
    const auto record_uncut = [&](const std::string& why) {
        if (setup && sheet && sheet->lay) _record_not_cut_out(sheet->lay->occ, setup->name(), why);
    };
    record_uncut("");
    if (const auto flute = flute_cm(tool); flute && *flute < reach_cm - 1e-9) {
        ToolPtr longer;
        for (const auto& [d, t] : _library_tool_candidates({"flat end mill"})) {
            const auto f = flute_cm(t);
            if (_tool_d && std::abs(d - *_tool_d) <= 0.005 && f && *f >= reach_cm - 1e-9) {
                longer = t;
                break;
            }
        }
        if (!longer) {
            report.note(format("%s: %s the cut-outs are %.1f mm deep and the \xC3\x98%g mm cutter reaches %.1f mm "
                                   "%s no cut-out made; nest the board again with the gap of a cutter that reaches "
                                   "through it, or add a cutter of that diameter that does.",
                                   label, WARN, reach_cm * 10.0, util::round_half_even(_tool_d.value_or(0) * 10, 2),
                                   *flute * 10.0, DASH));
            report.line("  cutout: the cutter does not reach through the board " + std::string(DASH) + " none made");
            const double thickness_cm = sheet->board_bb.hi[2] - sheet->board_bb.lo[2];
            std::vector<cutout_reach::Cutter> cutters;
            for (const auto& [d, t] : _library_tool_candidates({"flat end mill"})) cutters.push_back({d, flute_cm(t)});
            record_uncut(cutout_reach::narrowest_reaching_cm(cutters, thickness_cm)
                             ? cutout_reach::short_cutter_text(_tool_d.value_or(0), *flute, thickness_cm)
                             : cutout_reach::beyond_reach_text(thickness_cm));
            return;
        }
        tool = longer;
        report.note(format("%s: the cut-outs are %.1f mm deep: cut with the %.1f mm long cutter of the same "
                               "diameter.",
                               label, reach_cm * 10.0, *flute_cm(longer) * 10.0));
    }
    const std::string& hold = opt.hold_mode;
    if (!cl_center_lines.empty()) {
        // No centreline frees a part (the cutouts come after): nearest first.
        ChainLines cl_ordered;
        if (plan.cl_center_specs.size() == cl_center_lines.size()) {
            for (auto k : rules::smallest_part_first(std::vector<std::size_t>(cl_center_lines.size(), 0), {},
                                                     &plan.cl_center_specs))
                cl_ordered.push_back(cl_center_lines[k]);
        } else {
            cl_ordered = cl_center_lines;
        }
        n_ops += _add_common_line_op(setup, cl_ordered, tool, _tool_d.value_or(bit_dia_cm), label, report,
                                     CommonLineCut{.stepdown_cm = opt.stepdown_cm,
                                                   .cut_depth_cm = cut_depth_cm,
                                                   .compression = opt.compression,
                                                   .bit_dia_cm = bit_dia_cm,
                                                   .tabs = hold == "tabs",
                                                   .tab_points = sk_cl_pts,
                                                   .tab_width_cm = opt.tab_width_cm,
                                                   .tab_height_cm = opt.tab_height_cm,
                                                   .tab_shape = opt.tab_shape,
                                                   .entry = opt.entry,
                                                   .skin_bottom_mm = plan._onion_bot_mm,
                                                   .bottom_height_cm = cutout_bottom_of(opt)});
        report.line(format("  common line: %d centerline pass(es) over %d shared edge pair(s)", cl_center_lines.size(),
                              plan.cl_segs.size()));
    }
    _mk = ContourCutout{};
    _mk.stepdown_cm = opt.stepdown_cm;
    _mk.bottom_height_cm = cutout_bottom_of(opt);
    _mk.finish_passes = opt.finish_passes;
    _mk.tab_width_cm = opt.tab_width_cm;
    _mk.tab_height_cm = opt.tab_height_cm;
    _mk.tab_count = opt.tab_count;
    _mk.tab_shape = opt.tab_shape;
    _mk.tool_dia_cm = _tool_d;
    _mk.cut_depth_cm = cut_depth_cm;
    _mk.compression = opt.compression;
    _mk.entry = opt.entry;
    const auto all_idx = indexes(bodies.size());
    _tab_status = util::OrderedJson::object();
    _tab_status_open = util::OrderedJson::object();
    const auto contour = [&](const Bodies& bs, const std::function<void(ContourCutout&)>& own) {
        ContourCutout c = _mk;
        own(c);
        if (_add_contour_op(setup, bs, tool, bit_dia_cm, label, report, c)) ++n_ops;
    };
    const auto has_opening = [](const Ptr<fusion::BRepBody>& b) { return !_bottom_profile_edges(b)->inner_through.empty(); };
    const auto inner_all = [&] {
        Bodies out;
        if (const auto inner = _inner_of(all_idx))
            for (const auto& b : *inner)
                if (has_opening(b)) out.push_back(b);
        return out;
    };
    const auto closed_all = _closed_of(all_idx);

    if (hold == "onion") {
        const auto skin_bot_mm = plan._onion_bot_mm;
        const Bodies _inner_all = inner_all();
        if (!closed_all.empty() || !_inner_all.empty())
            contour(closed_all, [&](ContourCutout& c) {
                c.tabs = false;
                c.inner_only_bodies = _inner_all;
                c.skin_bottom_mm = skin_bot_mm;
                c.display = "Cutout (skin)";
            });
        const auto _open_all = _open_of(all_idx);
        if (_open_all)
            contour({}, [&](ContourCutout& c) {
                c.tabs = false;
                c.open_chain_lines = *_open_all;
                c.open_ext_cm = 0.0;
                c.compensation_off = true;
                c.skin_bottom_mm = skin_bot_mm;
                c.display = "Cutout (skin, shared edges)";
            });
        if (!closed_all.empty() || !_inner_all.empty())
            n_ops += _add_skin_finish_op(setup, closed_all, tool, label, report, onion_skin_cm,
                                         SkinFinish{.bottom_height_cm = cutout_bottom_of(opt), .inner_only_bodies = _inner_all});
        ChainLines _fin_open = _open_all ? *_open_all : ChainLines{};
        _fin_open.insert(_fin_open.end(), cl_center_lines.begin(), cl_center_lines.end());
        if (!_fin_open.empty())
            n_ops += _add_skin_finish_op(setup, {}, tool, label, report, onion_skin_cm,
                                         SkinFinish{.bottom_height_cm = cutout_bottom_of(opt),
                                                    .open_chain_lines = _fin_open,
                                                    .open_ext_cm = 0.0,
                                                    .compensation_off = true,
                                                    .display = "Skin finish (shared edges)"});
        report.note(format("%s: onion-skin hold %s %.1f mm skin left by the cutout, freed by the skin-finish pass. "
                               "Measure the REAL board thickness or the skin is fiction.",
                               label, DASH, onion_skin_cm * 10.0));
        report.line(format("  hold: onion skin %.1f mm + finish pass(es)%s", onion_skin_cm * 10.0,
                              _fin_open.empty() ? std::string() : format(" incl. %d shared-edge chain(s)", _fin_open.size())));
    } else if (hold == "tabs") {
        if (!plan.closed_pos.empty())
            contour(_closed_of(plan.closed_pos), [&](ContourCutout& c) {
                c.tabs = true;
                c.tab_points = sk_closed_pts;
                c.tab_status = &_tab_status;
            });
        std::vector<std::size_t> _open_idxs = plan.open_pos;
        for (auto i : plan.notab_idx)
            if (plan.shares(i)) _open_idxs.push_back(i);
        n_ops += _open_cutout_op(_open_idxs, !sk_open_pts.empty(), sk_open_pts);
        if (!plan.even_idx.empty() && !_closed_of(plan.even_idx).empty())
            contour(_closed_of(plan.even_idx), [&](ContourCutout& c) {
                c.tabs = true;
                c.display = "Cutout (even tabs)";
            });
        std::vector<std::size_t> _notab_closed;
        for (auto i : plan.notab_idx)
            if (!plan.cl_spans.count(i) || plan.force_closed.count(i)) _notab_closed.push_back(i);
        if (!_notab_closed.empty())
            contour(_closed_of(_notab_closed), [&](ContourCutout& c) {
                c.tabs = false;
                c.display = "Cutout (vacuum-held)";
            });
        Bodies _open_holes;
        for (const auto& b : bodies)
            if (has_opening(b)) _open_holes.push_back(b);
        if (!_open_holes.empty()) {
            contour({}, [&](ContourCutout& c) {
                c.tabs = false;
                c.inner_only_bodies = _open_holes;
                c.display = "Cutout (openings)";
            });
            report.line(format("  openings: %d part(s) with a sink/hob cutout %s cut in a separate TAB-FREE op",
                                  _open_holes.size(), DASH));
        }
        tab_report(plan, opt.tab_width_cm, label, report);
    } else {
        const Bodies _inner_all = inner_all();
        if (!closed_all.empty() || !_inner_all.empty())
            contour(closed_all, [&](ContourCutout& c) {
                c.tabs = false;
                c.inner_only_bodies = _inner_all;
            });
        n_ops += _open_cutout_op(all_idx, false, {});
        report.line("  hold: none (vacuum table)");
    }

    if (hold == "tabs") {
        ChainLines rem_closed, rem_open, include;
        std::vector<std::size_t> closed_owner, open_owner, include_owner;
        std::vector<rules::Chain> closed_chain, open_chain, include_chain;
        for (std::size_t k = 0; k < rem_chain_lines.size() && k < plan.rem_idx.size(); ++k) {
            const bool open = plan.is_open(plan.rem_idx[k]);
            (open ? rem_open : rem_closed).push_back(rem_chain_lines[k]);
            (open ? open_owner : closed_owner).push_back(plan.rem_idx[k]);
            (open ? open_chain : closed_chain).push_back(k < plan.rem_specs.size() ? plan.rem_specs[k] : rules::Chain{});
        }
        const auto planned = [](const util::OrderedJson& status) {
            const auto it = status.find("mode");
            return it != status.end() && it->is_string() && it->get<std::string>() == "planned";
        };
        if (!rem_closed.empty() && planned(_tab_status)) {
            include.insert(include.end(), rem_closed.begin(), rem_closed.end());
            include_owner.insert(include_owner.end(), closed_owner.begin(), closed_owner.end());
            include_chain.insert(include_chain.end(), closed_chain.begin(), closed_chain.end());
        } else if (!plan.closed_pos.empty()) {
            n_ops += _add_tab_removal_op(setup, _closed_of(plan.closed_pos), tool, opt.tab_height_cm, label, report,
                                         cutout_bottom_of(opt) * 10.0);
            report.line(std::string("  tab removal (closed): positions not taken ") + DASH + " bottom-band pass");
        }
        if (!rem_open.empty() && planned(_tab_status_open)) {
            include.insert(include.end(), rem_open.begin(), rem_open.end());
            include_owner.insert(include_owner.end(), open_owner.begin(), open_owner.end());
            include_chain.insert(include_chain.end(), open_chain.begin(), open_chain.end());
        } else if (!rem_open.empty())
            report.note(format("%s: shared-edge tab positions not taken %s those tabs are evenly spaced along the open "
                                   "chains; remove them by hand or in simulation.",
                                   label, DASH));
        include.insert(include.end(), cl_rem_lines.begin(), cl_rem_lines.end());
        for (std::size_t k = 0; k < cl_rem_lines.size(); ++k) {
            include_owner.push_back(_centerline_tab_owner(k));
            include_chain.push_back(k < plan.cl_rem_specs.size() ? plan.cl_rem_specs[k] : rules::Chain{});
        }
        if (!include.empty()) {
            // The last tab of each part frees it: smallest part first.
            std::map<std::size_t, double> area;
            for (auto o : include_owner)
                if (!area.count(o)) area[o] = o < bodies.size() ? _body_area_cm2(bodies[o]) : 0.0;
            ChainLines ordered;
            for (auto k : rules::smallest_part_first(include_owner, area, &include_chain)) ordered.push_back(include[k]);
            include = std::move(ordered);
            n_ops += _add_tab_removal_chains_op(setup, include, tool, opt.tab_width_cm, opt.tab_height_cm,
                                                _tool_d.value_or(bit_dia_cm), label, report,
                                                {.compensation = "off", .cutout_bottom_mm = cutout_bottom_of(opt) * 10.0});
            report.line(format("  tab removal: %d passes, each CENTRED on its tab \xC2\xB1 %.0f mm (tab %.0f + 5 mm), "
                                  "tool-center, comp off %s never reaches a corner",
                                  include.size(), plan._rem_half * 10.0, opt.tab_width_cm * 10.0, DASH));
        }
        if (!plan.even_idx.empty() && !_closed_of(plan.even_idx).empty()) {
            n_ops += _add_tab_removal_op(setup, _closed_of(plan.even_idx), tool, opt.tab_height_cm, label, report,
                                         cutout_bottom_of(opt) * 10.0);
            report.line("  tab removal (even parts): bottom-band pass");
        }
    }
    laps.lap("cutout + tab ops");
}

// 3k: tool blocks, the operation list, the dumps; the sheet is done.
void CamRun::_end_of_sheet() {
    report.line("  tool blocks: " + _order_by_tool_blocks(setup));
    try {
        report.line("  OPS  (name | strategy | tool \xC3\x98 mm)");
        auto ops = need(setup->operations(), "operations");
        const std::size_t n = ops->count();
        for (std::size_t _oi = 0; _oi < n; ++_oi) {
            auto _op = need(ops->item(_oi), "operation");
            std::string _st = "?";
            log::best_effort("CAM: an operation's strategy", [&] {
                auto v = need(_op->parameters()->itemByName("strategy"), "strategy")->value();
                if (auto s = cam::StringParameterValue::cast(v)) _st = s->value();
            });
            std::optional<double> _od;
            log::best_effort("CAM: an operation's tool", [&] { _od = _tool_dia_cm(_op->tool()); });
            report.line(format("    %2d. %s | %s | %s", _oi + 1, _op->name(), _st,
                                  _od && *_od != 0 ? format("%.1f", *_od * 10.0) : std::string("-")));
        }
    } catch (const std::exception&) {
        log::step_failed("CAM: listing the operations of " + label);
        report.line(format("  OPS: could not be listed (%s)", util::error_text(std::current_exception())));
    }
    if (guide) log::best_effort("CAM: hiding the guide sketch", [&] { guide->sketch->isVisible(false); });
    laps.lap("tool blocks + op list");
    if (n_ok == 0 && _dump_wanted()) {
        const auto _op_dump = _dump_op_params(setup, label);
        if (_op_dump && !_op_dump->empty())
            report.note(format("Operation parameter dump: %s %s %s could not be set; send it to pin the name(s).",
                                   _op_dump->string(), DASH,
                                   misses().empty() ? std::string("MORVEL_CAM_DUMP=1") : distinct_sorted(misses())));
        laps.lap("parameter dumps");
    }
    made_setups.push_back(setup);
    ++n_ok;
}

// 3z: a sheet that failed.
void CamRun::_sheet_failed() {
    const auto e = std::current_exception();
    log::step_failed("CAM: the setup of " + label);
    const std::string text = util::error_text(e);
    report.note(format("%s %s: SETUP FAILED (%s) %s ops after the failure point were NOT created; see "
                           "cam_diagnostic.txt.",
                           WARN, label, text, DASH));
    report.line("  !! SETUP FAILED: " + text);
    for (const auto& line : util::split(util::trace_text(e), "\n")) report.line("     " + line);
}

// 4: toolpath generation, the run summary and the diagnostic file.
void CamRun::_closing() {
    // With no operation there is nothing to generate, nor to say about it.
    if (n_ops > 0 && !opt.generate_toolpaths) {
        report.note("Toolpath generation SKIPPED (\"Generate Toolpaths Now\" is off) \xE2\x80\x94 right-click a setup "
                        "\xE2\x86\x92 Generate when ready.");
    } else if (n_ops > 0) {
        try {
            auto coll = host::core::ObjectCollection::create();
            for (const auto& s : made_setups) coll->add(s);
            cam->generateToolpath(coll);
            report.note(format("Toolpath generation started for %d op(s) in %d setup(s) (cutout contours + drills).",
                                   n_ops, made_setups.size()));
        } catch (const std::exception&) {
            log::step_failed("CAM: starting toolpath generation");
            try {
                cam->generateAllToolpaths(true);
                report.note("Toolpath generation started (invalid toolpaths only).");
            } catch (const std::exception&) {
                log::step_failed("CAM: starting the generation of every toolpath");
                report.note("Could not auto-generate toolpaths \xE2\x80\x94 right-click the setup \xE2\x86\x92 Generate.");
            }
        }
    }
    laps.lap("start toolpath generation");
    report.line(rule_line());
    report.line(format("Setups created: %d   toolpath ops: %d", n_ok, n_ops));
    const auto timing = laps.lines();
    report.lines.insert(report.lines.end(), timing.begin(), timing.end());
    if (!misses().empty())
        report.line("Parameters NOT set this run (the dumps name every parameter of the first setup): " +
                       distinct_sorted(misses()));
    report.note(laps.summary());

    // Best effort, written whole or not at all.
    const auto dir = log::base_dir();
    const auto path = dir / "cam_diagnostic.txt";
    std::error_code ec;
    std::filesystem::create_directories(dir, ec);
    // Each line is one line, whatever the names from the design hold.
    std::string text;
    for (const auto& line : report.lines) text += util::escape_controls(line) + "\n";
    const auto wrote = util::atomic_write(path, text);
    if (wrote)
        report.note("Diagnostic written to " + path.string());
    else
        log::get_logger().warning("CAM: writing %s failed: %s", path.string(), wrote.error);
}

CamSetupsResult _create_cam_setups(const Ptr<host::core::Application>& app, const std::vector<PickedSheet>& picked,
                                   double skin_cm, double bit_dia_cm, const CamSetupOptions& options) {
    return CamRun(app, picked, skin_cm, bit_dia_cm, options).run();
}

}  // namespace morvel::machining_setup
