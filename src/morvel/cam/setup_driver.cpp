/*
 * Turns the picked sheets into CAM setups with their hole, groove, cut-out and tab-removal
 * operations, then starts the toolpath generation and writes the diagnostic file. run() resets the
 * run's state, finds the product and the cutter, and takes the sheets one after another through a
 * fixed chain of stages, where a later stage works on what the earlier ones returned. A stage
 * typically reads geometry into a plain input, hands that to a plan function such as plan_holes or
 * plan_cutouts, and makes the operations the plan names. The report, the parameter misses, the
 * read caches and the counters are shared by the stages. A throw inside a stage ends its sheet and
 * the loop goes on with the next.
 */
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
#include "morvel/pure/cam_rules/cutout_plan.h"
#include "morvel/pure/cam_rules/cutout_reach.h"
#include "morvel/pure/cam_rules/toolpath_rules.h"
#include "morvel/core/log.h"
#include "util/error_trail.h"
#include "util/files.h"
#include "util/format.h"
#include "util/text.h"

namespace morvel::machining_setup {

namespace rules = toolpath_rules;
using util::format;

namespace {

// The UTF-8 bytes of the em dash, the warning sign and the ellipsis, spelled out so that the
// messages do not depend on the encoding the compiler assumes for this source.
constexpr const char* DASH = "\xE2\x80\x94";
constexpr const char* WARN = "\xE2\x9A\xA0";
constexpr const char* ELLIPSIS = "\xE2\x80\xA6";

// The set drops duplicates and sorts by byte value: {"b", "a", "b"} gives "a, b", and an empty
// list gives an empty string.
std::string distinct_sorted(const std::vector<std::string>& names) {
    std::set<std::string> s(names.begin(), names.end());
    return util::join(std::vector<std::string>(s.begin(), s.end()), ", ");
}

using detail::need;

}  // namespace

CamRun::CamRun(Ptr<host::core::Application> app_, std::vector<PickedSheet> picked_, double skin,
               std::optional<orvane::CutGap> cut_gap_, CamSetupOptions options, ReadCaches* caches_)
    : app(std::move(app_)), picked(std::move(picked_)), skin_cm(skin), cut_gap(cut_gap_), opt(std::move(options)) {
    // The caches are borrowed, so they must outlive the run. With none handed the member keeps its
    // default, which has to point at a live object because run() calls new_run() through it
    // unchecked.
    if (caches_) caches = caches_;
}

// ---- the inner functions ------------------------------------------------------------------------

bool CamRun::_tick(const std::string& msg) {
    // True means go on and false means the user cancelled, so a run without a progress display is
    // one that cannot be cancelled here.
    if (!opt.progress_cb) return true;
    try {
        return opt.progress_cb(msg);
    } catch (const std::exception&) {
        log::step_failed("CAM: the progress display");  // a failing display never stops the run
        return true;
    }
}

// Finds the tool for a hole diameter once per run and remembers it. The key is the exact double,
// so two diameters that differ in the last bit are two lookups.
ToolPtr CamRun::_drill_tool(double d_cm) {
    if (auto it = _drill_tool_cache.find(d_cm); it != _drill_tool_cache.end()) return it->second;
    const auto pick = pick_drill_tool(_library_tool_candidates(caches, {"drill"}), _library_tool_candidates(caches, {"flat end mill"}), d_cm);
    const ToolPtr t = pick.tool.value_or(nullptr);
    drill_tool_notes(d_cm, t != nullptr, pick.end_mill, t ? _tool_dia_cm(t) : std::nullopt, _tools_unreachable(caches),
                     report);
    // A null is stored as well: a diameter without a tool is then searched for, and noted in the
    // report, on the first sheet that needs it and not again on the following ones.
    _drill_tool_cache[d_cm] = t;
    return t;
}

// The bodies among idxs whose outline the plan cuts as a closed profile, in the order of idxs. An
// index past the bodies is dropped silently.
Bodies _closed_of(const Bodies& bodies, const SheetPlan& plan, const std::vector<std::size_t>& idxs) {
    Bodies out;
    for (auto i : idxs)
        if (i < bodies.size() && !plan.is_open(i)) out.push_back(bodies[i]);
    return out;
}

// The counterpart of _closed_of: with parts 0, 1 and 2 asked and only 1 open in the plan,
// _closed_of gives 0 and 2 and this gives 1. No open part gives nullopt, not an empty list.
std::optional<Bodies> _inner_of(const Bodies& bodies, const SheetPlan& plan, const std::vector<std::size_t>& idxs) {
    Bodies out;
    for (auto i : idxs)
        if (i < bodies.size() && plan.is_open(i)) out.push_back(bodies[i]);
    if (out.empty()) return std::nullopt;
    return out;
}

// Picks the guide lines of the open chains that belong to the parts in idxs. Line k belongs to
// part plan.open_perim_idx[k], so the two lists must run in step; the loop stops at the shorter
// one.
std::optional<ChainLines> _open_of(ReadCaches* caches, const Bodies& bodies, const SheetPlan& plan, const ChainLines& open_perim_lines,
                                   const std::vector<std::size_t>& idxs) {
    const std::set<std::size_t> want(idxs.begin(), idxs.end());
    std::vector<std::size_t> kept, owners;
    std::vector<rules::Chain> chains;
    std::map<std::size_t, double> area;
    for (std::size_t k = 0; k < open_perim_lines.size() && k < plan.open_perim_idx.size(); ++k) {
        const std::size_t owner = plan.open_perim_idx[k];
        if (!want.count(owner)) continue;
        // `kept`, `owners` and `chains` grow together. With owners {4, 2, 4} in the plan and part
        // 4 asked, kept is {0, 2} and owners is {4, 4}.
        kept.push_back(k);
        owners.push_back(owner);
        // A chain without a spec gets an empty one, since skipping it would shift the later chains
        // against their owners.
        chains.push_back(k < plan.open_perim_specs.size() ? plan.open_perim_specs[k] : rules::Chain{});
        // A part can own several chains, so its area is read at its first one only. An owner past
        // the bodies is left without an area.
        if (!area.count(owner) && owner < bodies.size()) area[owner] = _body_area_cm2(caches, bodies[owner]);
    }
    if (kept.empty()) return std::nullopt;
    // The chains that free a part, smallest part first.
    ChainLines out;
    for (auto k : rules::smallest_part_first(owners, area, &chains)) out.push_back(open_perim_lines[kept[k]]);
    return out;
}

// Makes one contour operation along the open chains of the given parts and returns how many were
// made, 0 or 1. It leaves n_ops alone, so adding the result up is the caller's job. Parts without
// an open chain give 0 before anything is asked of the host.
int CamRun::_open_cutout_op(const SheetCuts& cuts, const std::vector<std::size_t>& idxs, bool tabs_on,
                            const TabPoints& pts, TabsTaken& taken) {
    const auto lines = _open_of(caches, cuts.sheet.bodies, cuts.plan, cuts.guide.open_perim_lines, idxs);
    if (!lines) return 0;
    // A copy, so that the settings of this one cut do not leak into the sheet's shared ones.
    ContourCutout c = cuts.mk;
    c.tabs = tabs_on;
    c.tab_points = pts;
    // The operation reports how its tabs were made through this pointer, so `taken` has to outlive
    // the call.
    c.tab_mode = &taken.open;
    c.open_chain_lines = *lines;
    // The guide's lines are run as they are drawn: no extension past their ends, and no shift
    // sideways by the cutter's radius, which compensation would add.
    c.open_ext_cm = 0.0;
    c.compensation_off = true;
    c.display = op_kinds::display(op_kinds::Cut::CutoutShared);
    return _add_contour_op(caches, cuts.sheet.setup, {}, cuts.tool, cutter_cm, cuts.sheet.label, report, misses, c) ? 1 : 0;
}

// ---- the run ------------------------------------------------------------------------------------

void CamRun::_stage(const char* name, const std::function<void()>& body) { util::with_context(name, body); }

// Does nothing here. run() calls it after a sheet has passed all its stages, so a sheet skipped
// for want of bodies or one that failed does not reach it.
void CamRun::_sheet_done(const SheetView&) {}

// The early returns for a cancelled start, a missing product or a missing cutter come before any
// earlier setup is cleared, so such a run leaves the old setups in place. They return their one
// note alone and skip _closing(), so no diagnostic file is written for them.
CamSetupsResult CamRun::run() {
    // Run preparation: nothing an earlier run read is used again.
    report.clear();
    misses = {};
    caches->new_run();
    too_close_pairs = 0;
    laps = detail::Laps();
    onion_skin_cm = onion_skin_of(opt);
    common_line = opt.common_line;
    report.lines = config_block(skin_cm, cut_gap, opt);

    // The Manufacture product and the tool policy.
    if (!_tick(std::string("Opening the Manufacture workspace") + ELLIPSIS)) return {0, 0, {"Cancelled."}};
    cam_prod = _get_cam_product(app);
    if (!cam_prod)
        return {0, 0, {std::string("Manufacture workspace could not be opened on this license/document ") + DASH +
                       " DXF export only."}};
    // The cast gives null when the product is of another type, hence the second check after the
    // one for no product at all.
    cam = cam::CAM::cast(cam_prod);
    if (!cam) return {0, 0, {std::string("Could not open the Manufacture product ") + DASH + " DXF export only."}};
    laps.lap("Manufacture workspace");
    // The cutout end mill: the library's of the bit asked, else the one the
    // fit rule picks for the nest's gap. The cutter is the tool's diameter,
    // else the bit asked; a run with neither has no cutter to plan for.
    util::Report found;
    // The search writes into a report of its own because its notes belong after the run's head
    // note, and that note needs the cutter diameter this very search settles.
    tool = _find_cutout_endmill(caches, cut_gap, opt.cutter_cm, common_line, found);
    _tool_d = tool ? _tool_dia_cm(tool) : std::nullopt;
    const std::optional<double> cutter = _tool_d ? _tool_d : opt.cutter_cm;
    if (!cutter) return {0, 0, {no_cutter_note(cut_gap)}, 0, {0}};
    // From here on cutter_cm is set, yet `tool` may be null and _tool_d empty: a bit asked for by
    // diameter carries the run on without a library tool. Code below must not take the one for
    // proof of the other.
    cutter_cm = *cutter;
    report.note(run_head_note(opt.cutter_cm.value_or(cutter_cm), opt.side_offset_cm, skin_cm, opt.hinge_mode));
    report.add(found);
    if (_tool_d) tool_policy_notes(*_tool_d, cut_gap, common_line, report);
    report.line(cutout_tool_line(_tool_d, cut_gap));
    // The inventory serves the report here, so a library that throws while being listed costs
    // these lines and not the run.
    log::best_effort("CAM: listing the end mills", [&] {
        std::vector<double> dias;
        for (const auto& c : _library_tool_candidates(caches, {"flat end mill"})) dias.push_back(c.first);
        _inv = endmill_inventory(dias);
        report.line(endmills_line(_inv));
        report.line(TOOL_POLICY_LINE);
    });
    report.line(rule_line());
    laps.lap("tool libraries");
    // The tools kept here came from an earlier run's reads, which new_run() has dropped. They must
    // go before the first sheet asks _drill_tool for one.
    _drill_tool_cache.clear();

    // Counters, the clean-up of vanished nests and the index of earlier runs.
    n_ok = n_ops = 0;
    made_setups.clear();
    _root = _design_root(app);
    _earlier.reset();
    // Without a design root neither the orphans here nor the sheet's earlier setups in
    // _sheet_setup are cleared.
    if (_root) {
        _clear_orphan_setups(cam, _root, report);
        // Indexed after the orphans are cleared, so that the index is not built over setups about
        // to go.
        _earlier = _earlier_index(cam, _root);
    }
    laps.lap("clear earlier runs");

    // Counts from 1 because the number is shown to the user and handed to _sheet_setup; the index
    // into `picked` is one less.
    for (std::size_t number = 1; number <= picked.size(); ++number) {
        const PickedSheet& sheet = picked[number - 1];
        const std::string label =
            detail::sheet_label(need(sheet.lay, "nest layout")->name, need(sheet.board_occ, "board")->component()->name());
        if (!_tick(format("Setup %d/%d %s %s%s", number, picked.size(), DASH, label, ELLIPSIS))) {
            // Cancelling leaves the loop and nothing more: the finished setups stay, and
            // _closing() still starts their toolpaths and writes the diagnostic.
            report.warn(format("Cancelled after %d setup(s).", n_ok));
            break;
        }
        laps.lap("progress dialog");
        try {
            // Each stage takes what the stages before it made.
            util::with_context(format("sheet %d (%s)", number, label), [&] {
                // _stage takes a function without a result, so the results are declared outside
                // the lambdas and filled by reference. The stage name then goes with an error
                // thrown inside.
                std::optional<SheetSetup> made;
                _stage("_sheet_setup", [&] { made = _sheet_setup(number, sheet, label); });
                // A sheet without part bodies has already left its note. It ends here without
                // counting as made or as failed.
                if (!made) return;
                const SheetSetup& s = *made;
                HoleStage holes;
                _stage("_hole_stage", [&] { holes = _hole_stage(s); });
                GroovesByBody grooves;
                _stage("_route_groove_stage", [&] { grooves = _route_groove_stage(s); });
                SheetRead read;
                // The groove counts of the stage before go into the outline read, which is why
                // grooves are made ahead of the planning.
                _stage("_outline_stage", [&] { read = _outline_stage(s, grooves); });
                SheetPlan plan;
                _stage("_planning_stage", [&] { plan = _planning_stage(read.plan); });
                GuideStage guide;
                _stage("_guide_stage", [&] { guide = _guide_stage(s, plan); });
                CutoutPlan cuts;
                _stage("_cutout_stage", [&] { cuts = _cutout_stage(s, read, plan, guide); });
                SheetOps ops;
                _stage("_end_of_sheet", [&] { ops = _end_of_sheet(s, guide); });
                // cuts.sheet is the plan as the cut-out planning left it. It can differ from
                // `plan` when the guide sketch was not made, so it is the one to pass on.
                _sheet_done({s.number, s.label, s.setup, s.bodies, holes, cuts.sheet, guide.guide, ops});
            });
        } catch (const std::exception&) {
            // Swallowed so that the following sheets still get their setups. The failed one is not
            // in made_setups, since _end_of_sheet adds a setup there as one of its last steps.
            _sheet_failed(label);
        }
    }
    _closing();
    // Read after _closing(), which still adds notes about the generation and the timing.
    return {n_ok, n_ops, report.notes, too_close_pairs, report.attention, misses.names};
}

namespace {

// Sets the fixed stock box of the sheet: the board's footprint, from the
// lowest part underside to the highest part top (the board may be drawn
// under its parts). False, with nothing left half set, when the build has
// no fixed box or the box is not a box.
bool _set_board_stock(const Ptr<cam::CAMParameters>& prm, const PickedSheet& sheet, ParamMisses& misses) {
    // Guards the front() calls below, which need at least one part.
    if (sheet.parts.empty()) return false;
    // The boxes hold x, y, z of the low corner and then of the high one, so 2 and 5 are the height
    // range. Parts from 0 to 1.8 and from 0.2 to 2.0 give a stock from 0 to 2.0.
    double z0 = sheet.parts.front().second[2], z1 = sheet.parts.front().second[5];
    for (const auto& [part, box] : sheet.parts) z0 = std::min(z0, box[2]), z1 = std::max(z1, box[5]);
    const auto& bb = sheet.board_bb;
    // X and Y come from the board, Z from the parts. A board from (0, 0) to (122, 244) under parts
    // from 0 to 1.8 gives a size of 122 x 244 x 1.8 at the low corner (0, 0, 0).
    const double lo[3] = {bb[0], bb[1], z0}, size[3] = {bb[3] - bb[0], bb[4] - bb[1], z1 - z0};
    for (double v : size)
        if (!(std::isfinite(v) && v > 0)) return false;
    static const char* const axes[3] = {"X", "Y", "Z"};
    // The names are looked up in a pass of their own before the first value is set; that is how a
    // build lacking one of them is left untouched.
    for (int i = 0; i < 3; ++i) {
        const std::string a = axes[i];
        if (!prm->itemByName("job_stockFixed" + a) || !prm->itemByName("job_stockFixed" + a + "Offset")) return false;
    }
    // Checked here but set by the caller: _sheet_setup picks the mode by what this function
    // returns.
    if (!prm->itemByName("job_stockMode")) return false;
    for (int i = 0; i < 3; ++i) {
        const std::string a = axes[i];
        // Lengths here are centimetres and the parameters take millimetres, so a 244 cm board
        // becomes 2440 mm.
        if (!_set_first(prm, {{"job_stockFixed" + a, detail::mm(size[i] * 10.0)}}, &misses) ||
            !_set_first(prm, {{"job_stockFixed" + a + "Offset", detail::mm(lo[i] * 10.0)}}, &misses))
            return false;
    }
    return true;
}

}  // namespace

// 3a: part bodies, earlier runs, setup, stock and work coordinates.
std::optional<SheetSetup> CamRun::_sheet_setup(std::size_t number, const PickedSheet& sheet, const std::string& label) {
    SheetSetup out{.number = number, .sheet = &sheet, .label = label};
    Bodies& bodies = out.bodies;
    // `bodies` and `body_occ` run in step: entry i of the second is the occurrence that body i
    // came from. need() throws on a missing body before either list grows, so a part that fails
    // halfway leaves them equally long.
    for (const auto& [occ, pbb] : sheet.parts) {
        try {
            const std::size_t n = occ.body_count();
            for (std::size_t i = 0; i < n; ++i) {
                bodies.push_back(need(occ.body(i), "part body"));
                out.body_occ.push_back(occ);
            }
        } catch (const std::exception&) {
            log::step_failed("CAM: reading the bodies of a part of " + label);  // the rest of that part only
        }
    }
    if (bodies.empty()) {
        report.note(format("%s: no part bodies %s skipped.", label, DASH));
        return std::nullopt;
    }
    // The geometry caches hold one sheet's reads. They are emptied before the stages read this
    // sheet's bodies, while the part records and the tool inventory stay for the whole run.
    caches->new_sheet();
    laps.lap("read parts");
    // Has to come before the new setup is added: that one takes the same label, and a clean-up by
    // label afterwards could remove it with the old ones.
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
    // Both a throw and a plain false from the list form lead here. If the collection is refused
    // too, the throw ends this sheet through _sheet_failed.
    if (!listed) {
        auto col = host::core::ObjectCollection::create();
        for (const auto& b : bodies) col->add(b);
        if (!setup_in->models(col)) throw std::runtime_error("the host refused the setup's models");
    }
    auto setup = need(setups->add(setup_in), "setup");
    // The name is also the key under which _cutout_stage records its notes for the board, read
    // back there as setup->name().
    setup->name(label);
    auto prm = need(setup->parameters(), "setup parameters");
    const double skin_mm = skin_cm * 10.0;
    // The board itself is the stock (on a nesting machine the sheet is what
    // is clamped): a fixed box of the board's footprint through the parts'
    // thickness, so the work origin is the board's lower-left corner on top,
    // the frame of the DXF and the nest map. A build without a fixed box
    // falls back on the parts' box grown by the side offset, and says so.
    const bool board_stock = _set_board_stock(prm, sheet, misses);
    if (!board_stock)
        report.warn(format("%s: %s the board could not be made the stock %s the stock is the parts' box grown by "
                               "the side offset, and the work origin is NOT the board's corner.",
                               label, WARN, DASH));
    // One row per setting, with the names and values it may go by in the order they are tried. A
    // row none of whose candidates can be set is listed for the user to set by hand. The side
    // offset is 0 on board stock, because the fixed box already ends at the board's edge;
    // otherwise an offset of 1 cm is written as 10 mm.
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
        if (!_set_first(prm, candidates, &misses)) failed.emplace_back(logical);
    if (!failed.empty())
        report.note(format("%s: set manually in the Setup dialog: %s.", label, util::join(failed, ", ")));
    // The origin is a point of the stock box, so the stock is settled first. The axes are turned
    // before the corner is chosen, since which corner is the lower left depends on their
    // directions.
    _orient_wcs_y_long(prm, sheet.board_occ, sheet.board_bb, label, report, misses);
    _set_origin_lower_left(prm, label, report, misses);
    laps.lap("setup + WCS");
    // n_ok rises at the end of a completed sheet, so the dump is limited to the sheets up to and
    // including the first that succeeds.
    if (n_ok == 0 && _dump_wanted(misses)) {
        const auto p = _dump_setup_params(setup, label);
        // A dump can be wanted for reasons other than a setting of this table; the note asking for
        // the file is left out then.
        if (p && !failed.empty())
            report.note(format("Parameter dump written to %s %s send it to fix the failing names.", p->string(), DASH));
        laps.lap("parameter dumps");
    }
    out.setup = std::move(setup);
    return out;
}

namespace {

std::optional<double> flute_cm(const ToolPtr& t) { return _tool_flute_cm(t); }

// The stubs a tab removal leaves, a line each: the part that keeps one, its
// width and the part its edge faces there.
std::vector<std::string> stub_lines(const Bodies& bodies, const std::vector<JointStub>& stubs) {
    // A body that is missing or past the list is still named, as "part #3" for index 3, so the
    // line does not lose its subject.
    auto name = [&](std::size_t i) { return i < bodies.size() && bodies[i] ? bodies[i]->name() : format("part #%d", i); };
    std::vector<std::string> out;
    for (const auto& st : stubs) {
        // A joint's stub is told by its width and the part it faces. Loose waste is told by the
        // number of tabs that hold it.
        if (!st.waste) {
            out.push_back(format("%s keeps a %.1f mm stub of its joint's tab on its edge facing %s", name(st.on),
                                 st.width_mm, name(st.facing)));
            continue;
        }
        const std::string tabs = st.tabs == 1 ? "one tab" : format("%d tabs", st.tabs);
        // A waste stub whose `facing` equals `on` lies beside one part alone, so the line names
        // that part once. Otherwise the waste lies between two parts and both are named.
        out.push_back(st.facing == st.on
                          ? format("%s keeps the loose waste beside it on %s", name(st.on), tabs)
                          : format("%s keeps the loose waste between it and %s on %s", name(st.on), name(st.facing), tabs));
    }
    return out;
}

// The holes of `dias` whose deepest hole lies beyond the flutes of its tool
// (`tools`) get no operation: each leaves a note naming the tool and the
// depth. The diameters the tools reach are returned.
std::vector<double> within_reach(const std::vector<double>& dias, const std::map<double, ToolPtr>& tools,
                                 const std::map<double, double>& deepest, const char* what, const std::string& label,
                                 util::Report& report) {
    // A diameter gets a reach when it has a tool and that tool gives a flute length. The lookups
    // with at() further down throw on a missing entry, so beyond_reach may name a diameter only if
    // it is in all three maps.
    std::map<double, double> reach;
    for (double d : dias)
        if (auto it = tools.find(d); it != tools.end())
            if (auto f = flute_cm(it->second)) reach[d] = *f;
    const auto out = rules::beyond_reach(dias, deepest, reach);
    std::vector<double> kept;
    for (double d : dias) {
        // The search needs `out` in ascending order and compares exact doubles, which works
        // because the diameters are passed through and not recomputed.
        if (!std::binary_search(out.begin(), out.end(), d)) {
            kept.push_back(d);
            continue;
        }
        const auto t = tools.at(d);
        // Diameters and depths are centimetres and are shown in millimetres. A 0.5 cm hole 2.5 cm
        // deep with a tool reaching 2.0 cm reads as 5 mm wide, 25.0 mm deep and 20.0 mm reach.
        // Rounding to two places keeps floating-point noise out of the %g.
        report.warn(format("%s: %s the \xC3\x98%gmm %s are %.1f mm deep and the \xC3\x98%g mm tool reaches %.1f mm %s "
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
HoleStage CamRun::_hole_stage(const SheetSetup& s) {
    // Gathers what the records say about holes, lets plan_holes decide which diameters are drilled
    // and which are milled as cups, and makes the operations of both groups. A diameter the tool
    // cannot reach drops out in within_reach before the host is asked.
    const auto& parts = s.sheet->parts;
    const Bodies& bodies = s.bodies;
    const std::string& label = s.label;
    const Ptr<cam::Setup>& setup = s.setup;
    HoleInput in;
    in.label = label;
    in.parts = parts.size();
    std::tie(in.with_nest, in.with_tags) = _count_tagged_parts(caches, parts);
    in.tagged = _split_drill_dias(caches, parts);
    // The bodies are searched for holes only when the records leave the question open, so a fully
    // tagged sheet is spared that walk.
    if (holes_need_geometry(in.tagged)) in.geometry_dias = _geometric_hole_dias(caches, bodies);
    in.hinge_mode = opt.hinge_mode;
    in.exclude_hinges = opt.exclude_hinges;
    in.exclude_holes = opt.exclude_holes;
    HoleStage out{.plan = plan_holes(in, report)};
    const HolePlan& holes = out.plan;
    laps.lap("holes (tags / geometry)");

    const auto& routes = holes.routes;
    const auto& sheet_dias = holes.sheet_dias;
    const auto deepest = _deepest_holes(caches, parts);
    if (!routes.drill_dias.empty()) {
        DrillTools tools;
        // A diameter without a tool gets a null entry here and is not left out, so the map has a
        // key for each diameter asked.
        for (double d : routes.drill_dias) tools[d] = _drill_tool(d);
        out.drilled = within_reach(routes.drill_dias, tools, deepest, "holes", label, report);
        if (!out.drilled.empty())
            n_ops += _add_drill_ops(setup, out.drilled, tools, label, report, misses, "", sheet_dias);
        report.line("  -> DRILL ops for \xC3\x98(mm): " + mm_list(out.drilled));
    }
    const bool pocketed = !routes.pocket_cups.empty();
    if (pocketed) {
        const auto _cup_tool = _find_cup_tool(caches, tool, report, label);
        DrillTools tools;
        // One tool mills the cups of the whole sheet, so the diameters all map to it and the reach
        // check compares their depths with the same flutes.
        for (double d : routes.pocket_cups) tools[d] = _cup_tool;
        out.cup_milled = within_reach(routes.pocket_cups, tools, deepest, "cups", label, report);
        if (!out.cup_milled.empty())
            n_ops += _add_drill_ops(setup, out.cup_milled, tools, label, report, misses, "circular-pocket-milling",
                                    sheet_dias);
        const auto _cup_d = _tool_dia_cm(_cup_tool);
        report.line(format("  -> CUP-MILL (circular pocket) ops for \xC3\x98(mm): %s (tool \xC3\x98%s mm, incremental depth "
                              "%.1f mm)",
                              mm_list(routes.pocket_cups),
                              _cup_d && *_cup_d != 0 ? util::repr(util::round_half_even(*_cup_d * 10, 1)) : std::string("?"),
                              rules::cup_incremental_cm(_cup_d) * 10.0));
    }
    // Added after the operations, so that these notes follow those the drilling and the cup
    // milling wrote.
    report.notes.insert(report.notes.end(), holes.closing_notes.begin(), holes.closing_notes.end());
    laps.lap("drill ops");
    return out;
}

// 3c: routed fields and grooves.
GroovesByBody CamRun::_route_groove_stage(const SheetSetup& s) {
    // Cuts the recorded routes first, then looks for groove floors in the geometry of the
    // remaining parts. The returned counts feed the part table that _outline_stage fills.
    const Bodies& bodies = s.bodies;
    const std::string& label = s.label;
    const Ptr<cam::Setup>& setup = s.setup;
    const auto _route_parts = _tagged_route_parts(caches, bodies, &s.body_occ);
    if (!_route_parts.empty()) n_ops += _add_route_ops(caches, setup, _route_parts, tool, cutter_cm, label, report, misses);
    std::set<std::string> _tagged;
    // Routed parts are recognised again by their entity token. One whose token cannot be read
    // stays out of the set and is treated as untagged below.
    for (const auto& rp : _route_parts)
        log::best_effort("CAM: a routed part's token", [&] { _tagged.insert(rp.body->entityToken()); });

    // The groove floors of the untagged parts, decided by the groove plan.
    GrooveInput in;
    in.label = label;
    in.flute_cm = flute_cm(tool);
    in.cutter_cm = cutter_cm;
    // Indexed like `bodies`. A routed part keeps an empty list.
    std::vector<std::vector<GrooveFloor>> floors(bodies.size());
    for (std::size_t i = 0; i < bodies.size(); ++i) {
        GrooveRead part;
        std::string token;
        const bool read = log::best_effort("CAM: a part's token", [&] { token = bodies[i]->entityToken(); });
        part.routed = read && _tagged.count(token) > 0;
        // A routed part's fields have had their operations above; finding the same floors in its
        // geometry would cut them a second time.
        if (!part.routed) {
            auto found = _geometric_pockets(caches, bodies[i]);
            // The plan gets depth and width alone and answers with positions, so part.floors[k]
            // and floors[i][k] must stay the same floor. Filter or reorder one list and the wrong
            // face is milled.
            for (const auto& f : found.floors) part.floors.emplace_back(f.depth_cm, f.width_cm);
            part.n_down = found.n_down;
            part.n_unread = found.n_unread;
            part.n_shut = found.n_shut;
            floors[i] = std::move(found.floors);
        }
        // Routed parts are entered too, which keeps grooves.per_part[i] lined up with bodies[i].
        in.parts.push_back(std::move(part));
    }
    const GroovePlan grooves = plan_grooves(in, report);
    GroovesByBody by_body;
    // Parts without grooves get no entry; _outline_stage reads a missing one as 0. The key is the
    // raw body pointer, which is good for as long as the sheet's setup holds the bodies.
    for (std::size_t i = 0; i < bodies.size(); ++i)
        if (grooves.per_part[i]) by_body[bodies[i].get()] = static_cast<int>(grooves.per_part[i]);
    if (!grooves.kept.empty()) {
        std::vector<GroovePart> parts;
        for (const auto& [i, k] : grooves.kept) {
            const auto& f = floors[i][k];
            parts.push_back({bodies[i], f.floor_face, f.depth_cm, f.width_cm});
        }
        n_ops += _add_geometric_pocket_ops(caches, setup, parts, tool, cutter_cm, label, report, misses);
    }
    if (grooves.closing_note) report.note(*grooves.closing_note);
    laps.lap("grooves");
    return by_body;
}

// 3d, 3e: what the plans of the sheet are made from: the part outlines,
// their footprints, undersides, openings and grooves; the board's
// thickness, the cutters and their flutes.
SheetRead CamRun::_outline_stage(const SheetSetup& s, const GroovesByBody& grooves) {
    // Fills two inputs from one read: `plan` for the layout of the sheet and `cutouts` for the
    // choice of cutter and cuts. It makes no operation and writes nothing to the run's report.
    const Bodies& bodies = s.bodies;
    SheetRead out;
    SheetInput& read = out.plan;
    read.label = s.label;
    const std::size_t n = bodies.size();
    read.parts.assign(n, {});
    for (std::size_t i = 0; i < n; ++i) read.parts[i].ring = _bottom_outline_ring(caches, bodies[i]);
    for (std::size_t i = 0; i < n; ++i) {
        auto& part = read.parts[i];
        part.zmin_cm = _body_zmin(caches, bodies[i]);
        // A part whose outline gave no ring falls back on a rectangle. The reasons are stored with
        // the part for the plan to use, not reported at this point.
        if (!part.ring || part.ring->empty()) {
            util::Report why;
            part.rect = _rect_bottom_outline(caches, bodies[i], &why);
            part.rect_why = std::move(why.lines);
        }
    }
    laps.lap("outlines");
    for (std::size_t i = 0; i < n; ++i) {
        auto& part = read.parts[i];
        // A fresh report per part, so that the lines moved into perim.why concern this part alone.
        util::Report why;
        const auto edges = _bottom_profile_edges(caches, bodies[i], &why);
        part.perim.why = std::move(why.lines);
        part.perim.has_outline = !edges->outer.empty();
        part.inner = edges->inner_through.size();
        part.box = _body_xy_bbox(caches, bodies[i]);
        auto it = grooves.find(bodies[i].get());
        part.grooves = static_cast<std::size_t>(it == grooves.end() ? 0 : it->second);
    }
    const auto mills = _library_tool_candidates(caches, {"flat end mill"});
    for (const auto& c : mills) read.endmill_dias_cm.push_back(c.first);
    const util::WorldBox& board = s.sheet->board_bb;
    read.tool_d_cm = _tool_d;
    read.cutter_cm = cutter_cm;
    read.common_line = common_line;
    read.board_z_lo = board[2];
    read.hold_mode = opt.hold_mode;
    read.tabs_small_only = opt.tabs_small_only;
    read.tab_width_cm = opt.tab_width_cm;
    read.onion_skin_cm = onion_skin_cm;

    // The cut-outs reach through the board into the spoil board: the
    // cutters' flutes against the board's thickness.
    CutoutInput& in = out.cutouts;
    in.label = s.label;
    in.hold_mode = opt.hold_mode;
    // One count of through openings per part, in the order of the bodies, so the cut-out plan can
    // use the same part indices as the sheet's plan.
    for (const auto& part : read.parts) in.openings.push_back(part.inner);
    in.tool_d_cm = _tool_d;
    in.flute_cm = flute_cm(tool);
    // in.mills and out.mills are filled in step. The plan sees diameters and flutes and answers
    // with an index (cuts.longer), which _cutout_stage turns back into a tool through out.mills.
    for (const auto& [d, t] : mills) {
        in.mills.push_back({d, flute_cm(t)});
        out.mills.push_back(t);
    }
    // Top less bottom of the board's box: a board from -1.9 to 0 is 1.9 cm thick.
    in.board_thickness_cm = board[5] - board[2];
    in.skin_cm = skin_cm;
    in.cutout_bottom_cm = cutout_bottom_of(opt);
    in.tab_width_cm = opt.tab_width_cm;
    in.onion_skin_cm = onion_skin_cm;
    return out;
}

// 3f to 3h: the sheet's plan (setup_plan.h): outline checks, part table,
// common line, tabs, the chains of shared parts and the guide's contents.
SheetPlan CamRun::_planning_stage(const SheetInput& in) {
    SheetPlan plan = plan_sheet(in, report);
    // Adds up over the sheets: 2 pairs on the first and 1 on the second are returned as 3. run()
    // sets it back to 0.
    too_close_pairs += plan._tight.size();
    return plan;
}

// 3i: the guide sketch.
GuideStage CamRun::_guide_stage(const SheetSetup& s, const SheetPlan& plan) {
    // Ends the time span of the planning stage, which takes no lap of its own.
    laps.lap("planning");
    GuideStage out;
    // A sheet with neither chains nor points needs no sketch. `guide` then stays empty, just as it
    // does when the sketch could not be built.
    if (!plan.all_specs.empty() || !plan.all_pts.empty())
        out.guide = _build_guide_sketch(app, plan.all_specs, plan.all_pts, plan.z0, s.label, report, &laps);
    laps.lap("guide sketch");
    // Without the sketch the cut-out plan degrades the sheet's plan (no
    // shared parts, even tabs): its lists stay empty here.
    if (const auto& guide = out.guide) {
        // The lists below are cut out by position alone. One entry too few would shift the later
        // lines into the wrong list and send a cutter along them, so a mismatch fails the sheet.
        if (guide->chain_lines.size() != plan.all_specs.size() || guide->points.size() != plan.all_pts.size())
            throw std::runtime_error("the guide sketch did not give one entry per chain and point");
        if (auto line = skipped_items_line(guide->skipped)) report.line(*line);
        const auto& cl = guide->chain_lines;
        // The ends of the consecutive groups in all_specs: removal chains, common-line centres,
        // common-line removal, then the open perimeters. With 4, 2 and 2 chains of 11 the bounds
        // are 4, 6 and 8, and the last 3 are open perimeters. This holds only while the plan joins
        // its lists in the same order.
        const std::size_t a = plan.rem_specs.size(), b = a + plan.cl_center_specs.size(),
                          c = b + plan.cl_rem_specs.size();
        out.rem_chain_lines.assign(cl.begin(), cl.begin() + a);
        out.cl_center_lines.assign(cl.begin() + a, cl.begin() + b);
        out.cl_rem_lines.assign(cl.begin() + b, cl.begin() + c);
        out.open_perim_lines.assign(cl.begin() + c, cl.end());
        const auto& pts = guide->points;
        // The points are split the same way: with 6 closed and 4 open ones of 12, p is 6, q is 10
        // and the last 2 belong to the common line.
        const std::size_t p = plan.closed_pts.size(), q = p + plan.open_pt_specs.size();
        out.sk_closed_pts.assign(pts.begin(), pts.begin() + p);
        out.sk_open_pts.assign(pts.begin() + p, pts.begin() + q);
        out.sk_cl_pts.assign(pts.begin() + q, pts.end());
    }
    return out;
}

// 3j: the common-line pass, the cutouts of the hold mode and tab removal,
// as the cut-out plan gives them: the cut-outs first, then the tab removal
// of what the host made of their tabs. A cutter whose flutes fall short of
// the board takes a longer one of its diameter for this sheet, and without
// one the sheet gets no cut-out at all.
CutoutPlan CamRun::_cutout_stage(const SheetSetup& s, const SheetRead& read, const SheetPlan& plan,
                                 const GuideStage& g) {
    const auto record_uncut = [&](const std::string& why) {
        if (s.setup && s.sheet->lay) _record_not_cut_out(s.sheet->lay->occ, s.setup->name(), why);
    };
    // Both records are first set to an empty text, so that a reason left by an earlier run does
    // not outlive it. The real text is written further down when there is one. A sheet without a
    // layout has nowhere to record them.
    record_uncut("");
    if (s.setup && s.sheet->lay) _record_board_note(s.sheet->lay->occ, TRIM_BY_HAND_GROUP, s.setup->name(), "");
    CutoutInput in = read.cutouts;
    // Known only now: the outline stage filled the rest of this input before the sketch was tried.
    in.guide_made = g.guide.has_value();
    CutoutPlan cuts = plan_cutouts(plan, in, report);
    // Leaves before the first cut-out is made. The holes and grooves of the earlier stages stay in
    // the setup, and the reason is recorded on the board.
    if (cuts.cutter == Cutter::None) {
        record_uncut(cuts.uncut_why);
        return cuts;
    }

    // The settings the contour cuts of this sheet have in common. _build_cut and _open_cutout_op
    // copy them and add what is particular to one cut.
    ContourCutout mk;
    mk.stepdown_cm = opt.stepdown_cm;
    mk.bottom_height_cm = cutout_bottom_of(opt);
    mk.finish_passes = opt.finish_passes;
    mk.tab_width_cm = opt.tab_width_cm;
    mk.tab_height_cm = opt.tab_height_cm;
    mk.tab_count = opt.tab_count;
    mk.tab_shape = opt.tab_shape;
    // Holds for the longer cutter as well, since that one is of the same diameter.
    mk.tool_dia_cm = _tool_d;
    mk.cut_depth_cm = cuts.cut_depth_cm;
    mk.compression = opt.compression;
    mk.entry = opt.entry;
    // The index comes from the plan and at() checks it, so a wrong one fails the sheet and does
    // not pick a stray tool.
    const SheetCuts sheet_cuts{.sheet = s,
                               .plan = cuts.sheet,
                               .guide = g,
                               .tool = cuts.cutter == Cutter::Longer ? read.mills.at(cuts.longer) : tool,
                               .mk = std::move(mk),
                               .cut_depth_cm = cuts.cut_depth_cm};
    // The order matters: building the cut-outs fills `taken` with how the host made their tabs,
    // plan_tab_removal reads it, and only then are the removal passes built. Planned earlier, the
    // removal would go by an empty record.
    TabsTaken taken;
    _build_steps(sheet_cuts, cuts.steps, taken);
    const auto removal = plan_tab_removal(cuts, taken);
    _build_steps(sheet_cuts, removal, taken);
    // What the tab removal leaves to trim by hand, for the run sheet.
    std::vector<std::string> trims;
    // The same lines go into the report through _build_steps; here they are joined with "; " into
    // one text for the board.
    for (const auto& st : removal)
        for (const auto& line : stub_lines(s.bodies, st.stubs)) trims.push_back(line);
    if (!trims.empty() && s.setup && s.sheet->lay)
        _record_board_note(s.sheet->lay->occ, TRIM_BY_HAND_GROUP, s.setup->name(), util::join(trims, "; "));
    laps.lap("cutout + tab ops");
    return cuts;
}

namespace {

// What the cut-out plan names: part bodies, guide lines.
Bodies bodies_of(const Bodies& bodies, const std::vector<std::size_t>& idxs) {
    // Order is kept and an index past the bodies is dropped, as in _closed_of.
    Bodies out;
    for (auto i : idxs)
        if (i < bodies.size()) out.push_back(bodies[i]);
    return out;
}

ChainLines lines_of(const GuideStage& g, const std::vector<LineRef>& refs) {
    ChainLines out;
    for (const auto& r : refs) {
        const ChainLines& list = r.list == LineList::Removal             ? g.rem_chain_lines
                                 : r.list == LineList::CommonLine        ? g.cl_center_lines
                                 : r.list == LineList::CommonLineRemoval ? g.cl_rem_lines
                                                                         : g.open_perim_lines;
        // at() throws on a line the guide does not have. Without a sketch the four lists are
        // empty, so a plan made for that case must not name any line.
        const auto& lines = list.at(r.k);
        // first_stroke takes the first line of a chain alone, so of an out-and-back pair the
        // return is left out. The check for an empty chain keeps front() from being called on
        // nothing.
        out.push_back(r.first_stroke && !lines.empty() ? std::vector{lines.front()} : lines);
    }
    return out;
}

}  // namespace

// Builds the steps in the order the plan lists them, which is the order the operations are added
// to the setup. A step without a cut adds its text alone.
void CamRun::_build_steps(const SheetCuts& cuts, const std::vector<CutStep>& steps, TabsTaken& taken) {
    for (const auto& st : steps) {
        if (st.cut) _build_cut(cuts, *st.cut, taken);
        // Written after the cut is built, so a cut that throws leaves no line saying that it was
        // made.
        report.add(st.text);
        std::vector<JointStub> joints, waste;
        // Split in two because the notes give different reasons: a joint that was a part's last
        // hold, or waste that was.
        for (const auto& stub : st.stubs) (stub.waste ? waste : joints).push_back(stub);
        if (const auto lines = stub_lines(cuts.sheet.bodies, joints); !lines.empty())
            report.note(format("%s: trim by hand %s %s (each joint was a part's last hold: its pass runs the stroke "
                               "along the part's edge alone, for a return along the other's would run beside the "
                               "part just freed).",
                               cuts.sheet.label, DASH, util::join(lines, "; ")));
        if (const auto lines = stub_lines(cuts.sheet.bodies, waste); !lines.empty())
            report.note(format("%s: trim by hand %s %s (the waste the cuts close round was the part's last hold: the "
                               "tab that freed it cut, the pass of its own tab there would run along a part just "
                               "freed).",
                               cuts.sheet.label, DASH, util::join(lines, "; ")));
    }
}

// Turns one planned cut into host operations: part indices become bodies, line references become
// guide lines, and the tab source becomes points. The adders' counts go into n_ops, which
// _closing() checks before it starts any generation.
void CamRun::_build_cut(const SheetCuts& cuts, const PlannedCut& cut, TabsTaken& taken) {
    const GuideStage& g = cuts.guide;
    const auto points = [&](TabSource src) -> const TabPoints& {
        // The lambda returns a reference, so the empty case needs an object that outlives the
        // call.
        static const TabPoints none;
        return src == TabSource::Closed ? g.sk_closed_pts : src == TabSource::Open ? g.sk_open_pts
                                      : src == TabSource::CommonLine           ? g.sk_cl_pts
                                                                               : none;
    };
    const Bodies& bodies = cuts.sheet.bodies;
    const std::string& label = cuts.sheet.label;
    const Ptr<cam::Setup>& setup = cuts.sheet.setup;
    const ToolPtr& tool = cuts.tool;
    const double cut_depth = cuts.cut_depth_cm;
    const ChainLines lines = lines_of(g, cut.lines);
    switch (cut.call) {
        case CutCall::CommonLine:
            n_ops += _add_common_line_op(setup, lines, tool, cutter_cm, label, report, misses,
                                         CommonLineCut{.stepdown_cm = opt.stepdown_cm,
                                                       .cut_depth_cm = cut_depth,
                                                       .compression = opt.compression,
                                                       .bit_dia_cm = cutter_cm,
                                                       .tabs = cut.tabs,
                                                       .tab_points = points(cut.tab_points),
                                                       .tab_width_cm = opt.tab_width_cm,
                                                       .tab_height_cm = opt.tab_height_cm,
                                                       .tab_shape = opt.tab_shape,
                                                       .entry = opt.entry,
                                                       .skin_bottom_mm = cut.skin_bottom_mm,
                                                       .bottom_height_cm = cutout_bottom_of(opt)});
            return;
        case CutCall::Contour: {
            // Copied for the same reason as in _open_cutout_op: tabs, lines and name differ from
            // cut to cut.
            ContourCutout c = cuts.mk;
            c.tabs = cut.tabs;
            c.tab_points = points(cut.tab_points);
            // Where the operation reports how its tabs were made. A cut whose status is neither
            // closed nor open passes null, so nothing is recorded for it.
            c.tab_mode = cut.tab_status == TabSource::Closed ? &taken.closed
                         : cut.tab_status == TabSource::Open ? &taken.open
                                                             : nullptr;
            c.inner_only_bodies = bodies_of(bodies, cut.inner_only);
            // Lines mean the cut follows open chains of the guide, with no extension and no
            // compensation. Without lines the closed profiles of the bodies are cut and the
            // defaults stay.
            if (!lines.empty()) {
                c.open_chain_lines = lines;
                c.open_ext_cm = 0.0;
                c.compensation_off = true;
            }
            c.skin_bottom_mm = cut.skin_bottom_mm;
            c.display = op_kinds::display(cut.name);
            if (_add_contour_op(caches, setup, bodies_of(bodies, cut.bodies), tool, cutter_cm, label, report, misses, c))
                ++n_ops;
            return;
        }
        case CutCall::SkinFinish: {
            SkinFinish f{.bottom_height_cm = cutout_bottom_of(opt), .inner_only_bodies = bodies_of(bodies, cut.inner_only)};
            // The finishing pass treats guide lines as the contour cut does, so both run on the
            // same path.
            if (!lines.empty()) {
                f.open_chain_lines = lines;
                f.open_ext_cm = 0.0;
                f.compensation_off = true;
            }
            f.display = op_kinds::display(cut.name);
            n_ops += _add_skin_finish_op(caches, setup, bodies_of(bodies, cut.bodies), tool, label, report, misses,
                                         onion_skin_cm, f);
            return;
        }
        case CutCall::BandRemoval:
            // Works on the bodies' own profiles. The cut-out's bottom is kept in centimetres and
            // this call takes millimetres, so 0.05 becomes 0.5.
            n_ops += _add_tab_removal_op(caches, setup, bodies_of(bodies, cut.bodies), tool, opt.tab_height_cm, label, report,
                                         misses, cutout_bottom_of(opt) * 10.0);
            return;
        case CutCall::ChainRemoval:
            // Works on the guide's chains, with compensation off so that the cutter's centre stays
            // on the line.
            n_ops += _add_tab_removal_chains_op(setup, lines, tool, opt.tab_width_cm, opt.tab_height_cm,
                                                cutter_cm, label, report, misses,
                                                {.compensation = "off", .cutout_bottom_mm = cutout_bottom_of(opt) * 10.0});
            return;
    }
}

// 3k: tool blocks, the operation list, the dumps; the sheet is done.
SheetOps CamRun::_end_of_sheet(const SheetSetup& s, const GuideStage& g) {
    const std::string& label = s.label;
    const Ptr<cam::Setup>& setup = s.setup;
    const auto& guide = g.guide;
    // Done before the listing, so the operations below are read in the order the tool blocks leave
    // them.
    SheetOps out{.tool_blocks = _order_by_tool_blocks(setup)};
    report.line("  tool blocks: " + out.tool_blocks);
    try {
        report.line("  OPS  (name | strategy | tool \xC3\x98 mm)");
        auto ops = need(setup->operations(), "operations");
        const std::size_t n = ops->count();
        for (std::size_t _oi = 0; _oi < n; ++_oi) {
            auto _op = need(ops->item(_oi), "operation");
            OpRow row;
            log::best_effort("CAM: an operation's strategy", [&] {
                auto v = need(_op->parameters()->itemByName("strategy"), "strategy")->value();
                // The cast gives null for a value that is not a string; the row then keeps an
                // empty strategy, as it does when the lookup throws.
                if (auto s = cam::StringParameterValue::cast(v)) row.strategy = s->value();
            });
            log::best_effort("CAM: an operation's tool", [&] { row.tool_dia_cm = _tool_dia_cm(_op->tool()); });
            row.name = _op->name();
            // Numbered from 1. A 0.6 cm tool shows as 6.0, and a missing or zero diameter as "-".
            report.line(format("    %2d. %s | %s | %s", _oi + 1, row.name, row.strategy,
                                  row.tool_dia_cm && *row.tool_dia_cm != 0 ? format("%.1f", *row.tool_dia_cm * 10.0)
                                                                           : std::string("-")));
            out.ops.push_back(std::move(row));
        }
    } catch (const std::exception&) {
        log::step_failed("CAM: listing the operations of " + label);
        report.line(format("  OPS: could not be listed (%s)", util::error_text(std::current_exception())));
        // The rows read before the failure stay in out.ops, so `listed` is what tells a partial
        // list from a full one. The setup itself still counts as made.
        out.listed = false;
    }
    // Hidden and not deleted, because the operations take their chains and tab points from this
    // sketch.
    if (guide) log::best_effort("CAM: hiding the guide sketch", [&] { guide->sketch->isVisible(false); });
    laps.lap("tool blocks + op list");
    // Comes before ++n_ok below; after it the test would be false even on the first sheet.
    if (n_ok == 0 && _dump_wanted(misses)) {
        const auto _op_dump = _dump_op_params(setup, label);
        // With no parameter missed, the dump was asked for, and the note names the setting that
        // asks for it in place of a list of names.
        if (_op_dump && !_op_dump->empty())
            report.note(format("Operation parameter dump: %s %s %s could not be set; send it to pin the name(s).",
                                   _op_dump->string(), DASH,
                                   misses.empty() ? std::string("MORVEL_CAM_DUMP=1") : distinct_sorted(misses.names)));
        laps.lap("parameter dumps");
    }
    // Done last, so a sheet that throws earlier is neither counted nor handed to the toolpath
    // generation as its own entry.
    made_setups.push_back(setup);
    ++n_ok;
    return out;
}

// 3z: a sheet that failed.
void CamRun::_sheet_failed(const std::string& label) {
    // To be called from a catch block only: the error is taken from the exception being handled,
    // and outside a handler there is none.
    const auto e = std::current_exception();
    log::step_failed("CAM: the setup of " + label);
    const std::string text = util::error_text(e);
    report.warn(format("%s %s: SETUP FAILED (%s) %s ops after the failure point were NOT created; see "
                           "cam_diagnostic.txt.",
                           WARN, label, text, DASH));
    report.line("  !! SETUP FAILED: " + text);
    // Goes into the report's lines one by one, so that each gets its indent in the diagnostic.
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
            // Hands over the completed setups of this run, not the document's others.
            for (const auto& s : made_setups) coll->add(s);
            cam->generateToolpath(coll);
            report.note(format("Toolpath generation started for %d op(s) in %d setup(s) (cutout contours + drills).",
                                   n_ops, made_setups.size()));
        } catch (const std::exception&) {
            log::step_failed("CAM: starting toolpath generation");
            try {
                // The second try covers the whole document and so can take in setups this run did
                // not make; `true` skips toolpaths that are still valid. If it throws as well, the
                // user is told to generate by hand, and the run still ends normally.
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
    // Taken after the last lap, so that the time to start the generation is among the lines.
    const auto timing = laps.lines();
    report.lines.insert(report.lines.end(), timing.begin(), timing.end());
    if (!misses.empty())
        report.line("Parameters NOT set this run (the dumps name every parameter of the first setup): " +
                       distinct_sorted(misses.names));
    report.note(laps.summary());

    // Best effort, written whole or not at all.
    const auto dir = log::base_dir();
    const auto path = dir / "cam_diagnostic.txt";
    // A folder that cannot be made fails the write below, which says so.
    util::make_folders(dir);
    // Each line is one line, whatever the names from the design hold.
    std::string text;
    for (const auto& line : report.lines) text += util::escape_controls(line) + "\n";
    // A failed write goes to the log as a warning and leaves the run's result as it is. The note
    // with the path is given only when the file exists to be opened.
    const auto wrote = util::atomic_write(path, text);
    if (wrote)
        report.note("Diagnostic written to " + path.string());
    else
        log::get_logger().warning("CAM: writing %s failed: %s", path.string(), wrote.error);
}

CamSetupsResult _create_cam_setups(const Ptr<host::core::Application>& app, const std::vector<PickedSheet>& picked,
                                   double skin_cm, std::optional<orvane::CutGap> cut_gap,
                                   const CamSetupOptions& options, ReadCaches* caches) {
    // A new CamRun per call, gone when the result is returned. What can remain afterwards are the
    // reads in the caches the caller handed in.
    return CamRun(app, picked, skin_cm, cut_gap, options, caches).run();
}

}  // namespace morvel::machining_setup
