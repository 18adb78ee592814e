// CAM preparation: the per-sheet setup driver `_create_cam_setups`. The
// Prepare CAM command calls it once per run with the sheets the user picked
// and the dialog's choices; for every sheet it makes one Manufacture milling
// setup with stock and work coordinates and that sheet's operations in
// machining order, optionally starts toolpath generation, writes the run's
// cam_diagnostic.txt into the log folder and returns (n_ok, n_ops, report).
//
// Order of a run: the tool policy once (the Manufacture product, the cutout
// end mill, the common-line check), the clean-up of setups whose nest is
// gone and the index of earlier runs' objects; then per sheet: its part
// bodies, setup, stock and work coordinates (replacing what an earlier run
// made for the sheet); the holes (drills and helically milled cups) from the
// parts' feature records or, without any, from their geometry; routed fields
// and grooves; the outline analysis and part table; common-line, tab and
// shared-chain planning (setup_plan.h); the guide sketch; the common-line
// pass, the cutouts of the hold mode and the tab-removal passes, built as
// the cut-out plan (cutout_plan.h) returns them; finally the tool blocks and
// the operation list. All drilling and pocketing comes before
// any cutout, while the sheet is whole and the vacuum holds best.
//
// Nothing a sheet meets stops the run: every problem becomes a note (user
// lines) or a diagnostic line, a stage that fails ends only its sheet
// ("SETUP FAILED", with the breadcrumb of the stages that led there), and the
// run goes on with the next sheet. Only a failure outside the sheets (the
// document, the clean-up, a malformed pick) reaches the caller.
//
// Each stage is a function that takes what the stages before it made and
// returns what it makes: the sheet's setup and bodies (SheetSetup), its
// holes as machined (HoleStage), the grooves machined per body, what the host holds that the plans are made
// from (SheetRead), the sheet's plan, the guide sketch with its lines and
// points (GuideStage), the cut-outs as planned (CutoutPlan) and the setup's
// operations as the host lists them (SheetOps). The run object
// (CamRun) composes them, so a stage can only run once what it takes
// exists; its own members are what the whole run shares: the host handles,
// the choices, the cutout tool and the drill tools chosen, the report, the
// parameter misses, the caches its readers read through and the run's
// totals. Everything runs on the host's user-interface thread;
// cancellation is seen only through progress_cb, before the Manufacture
// workspace opens and at the head of each sheet.
#pragma once

#include <cstddef>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "host/cam/cam.h"
#include "host/core/application.h"
#include "host/fusion/design.h"
#include "morvel/cam/cutout_ops.h"
#include "morvel/cam/guide_sketch.h"
#include "morvel/cam/machining_setup.h"
#include "morvel/cam/run_context.h"
#include "morvel/pure/cam_rules/cutout_plan.h"
#include "morvel/pure/cam_rules/setup_plan.h"
#include "morvel/cam/sheet_picks.h"
#include "morvel/cam/sheet_setup.h"
#include "morvel/cam/tool_inventory.h"

namespace morvel::machining_setup {

// The result of a run: the sheets whose setup was completed, the operations
// made by every stage (a failed sheet's included), and the notes in the
// order they arose.
struct CamSetupsResult {
    int n_ok = 0;
    int n_ops = 0;
    std::vector<std::string> notes;
    // Part pairs nested closer than the cutter, over every sheet: the
    // cutout of either part cuts into the other.
    std::size_t too_close_pairs = 0;
    // The positions in `notes` of the notes that need the user's attention
    // (warnings, failures, a cancellation), ascending.
    std::vector<std::size_t> attention;
    // The CAM parameters the run could not set, in the order they were
    // missed and with repetitions (ParamMisses).
    std::vector<std::string> param_misses;
};

// ---- what the stages of a sheet make -------------------------------------------------------

// The sheet's part bodies (every body of every picked part, in pick order,
// with the part it belongs to) and the setup made for them.
struct SheetSetup {
    std::size_t number = 0;  // the sheet's place in the pick, from 1
    const PickedSheet* sheet = nullptr;
    std::string label;
    Bodies bodies;
    std::vector<Part> body_occ;
    Ptr<cam::Setup> setup;
};

// The holes of a sheet as machined: the plan they were decided by and the
// diameters that got an operation (within their tools' reach), drilled and
// cup-milled.
struct HoleStage {
    HolePlan plan;
    std::vector<double> drilled, cup_milled;
};

// The grooves machined of each part body (none listed: none).
using GroovesByBody = std::map<const void*, int>;

// What the host holds that the sheet's plans are made from: the part
// outlines, footprints, undersides, openings and grooves with the run's
// tools and choices (for plan_sheet); the board's thickness, the cutters and
// their flutes (for plan_cutouts, whose `guide_made` the cut-out stage sets),
// with the library's flat end mills in the order of `cutouts.mills`.
struct SheetRead {
    SheetInput plan;
    CutoutInput cutouts;
    std::vector<ToolPtr> mills;
};

// The guide sketch (none when there was nothing to draw or it failed) and
// its lines and points, split into the lists the plan drew them for; all
// empty without the sketch.
struct GuideStage {
    std::optional<GuideSketch> guide;
    ChainLines rem_chain_lines, cl_center_lines, cl_rem_lines, open_perim_lines;
    TabPoints sk_closed_pts, sk_open_pts, sk_cl_pts;
};

// What the cut-outs of a sheet are built with: the sheet, its plan as cut,
// the guide's lines and points, the cutter (the run's, or a longer one of
// its diameter), the contour settings every cut-out shares (display and
// geometry unset) and the depth of the cut-outs.
struct SheetCuts {
    const SheetSetup& sheet;
    const SheetPlan& plan;
    const GuideStage& guide;
    ToolPtr tool;
    ContourCutout mk;
    double cut_depth_cm = 0.0;
};

// One operation of a finished setup as the host lists it: its name, its
// strategy ("?" unread) and its tool's diameter (none: no tool, or unread).
struct OpRow {
    std::string name;
    std::string strategy = "?";
    std::optional<double> tool_dia_cm;
};

// What the end of a sheet read back of its setup: the order of its tool
// blocks and its operations in that order (`listed` false: the host could
// not list them).
struct SheetOps {
    std::string tool_blocks;
    std::vector<OpRow> ops;
    bool listed = true;
};

// ---- the selections of a sheet's cut-outs --------------------------------------------------

// Of the part indexes idxs, in order (an index twice gives its body twice):
// the bodies of the closed parts (neither in cl_spans nor cl_poly, or in
// force_closed), cut along their closed bottom profile; possibly empty.
Bodies _closed_of(const Bodies& bodies, const SheetPlan& plan, const std::vector<std::size_t>& idxs);
// The bodies of the shared parts (in cl_spans or cl_poly and not in
// force_closed); none when there is none. For any idxs, _closed_of and
// _inner_of together take every index once.
std::optional<Bodies> _inner_of(const Bodies& bodies, const SheetPlan& plan, const std::vector<std::size_t>& idxs);
// The guide-sketch line groups of open_perim_lines whose owner (in
// plan.open_perim_idx) is one of idxs: the chains of one part together, the
// parts smallest footprint first (toolpath_rules::smallest_part_first),
// each part's chains in chain order; none when none.
std::optional<ChainLines> _open_of(ReadCaches* caches, const Bodies& bodies, const SheetPlan& plan, const ChainLines& open_perim_lines,
                                   const std::vector<std::size_t>& idxs);

struct CamRunProbe;

// One run of the driver. Construct it with the run's arguments and call
// run() once. The tests reach its shared values through CamRunProbe
// (setup_driver_probe.h).
class CamRun {
    friend struct CamRunProbe;

public:
    // The readers read through `caches` when given (the caller's, so that what
    // the run read serves its caller's work after it), else through the
    // run's own; either way the run empties them at its start.
    // `cut_gap` is the gap the sheets were nested with, none when their nest
    // says none (no two parts face each other); the cutter is chosen for it
    // (or is the bit asked, options.cutter_cm), never made from it.
    CamRun(Ptr<host::core::Application> app, std::vector<PickedSheet> picked, double skin_cm,
           std::optional<orvane::CutGap> cut_gap, CamSetupOptions options = {}, ReadCaches* caches = nullptr);
    virtual ~CamRun() = default;
    CamRun(const CamRun&) = delete;
    CamRun& operator=(const CamRun&) = delete;

    // The whole run; see the header. Call once.
    CamSetupsResult run();

    // ---- the run-scoped inner functions -------------------------------------------------

    // The progress question: true without a progress_cb; else the callback's
    // answer (false cancels); a callback that throws counts as true (logged).
    bool _tick(const std::string& msg);

    // The tool for holes of d_cm, chosen once per diameter (the exact value)
    // per run: the largest drill not bigger than the hole (d_cm + 0.005),
    // else the largest flat end mill not bigger than it, else none, each miss
    // noted by the lookup ("No Ø5mm drill found in the tool libraries — ...").
    // A tool more than 0.005 cm off the hole adds "⚠ Ø5 mm holes are drilled
    // with a Ø4.9 mm tool (no Ø5 mm drill in the tool library) — add one for
    // exact holes.". The lookup is strict: a tool bigger than the hole is
    // never given, whatever the libraries hold.
    ToolPtr _drill_tool(double d_cm);

    // The shared-edge cutout "Cutout (shared edges) - <label>" over the
    // sheet's _open_of(idxs): no operation (0) when there are no lines; else
    // one contour of open tool-centre chains, compensation off, no
    // extension, tabs only with tabs_on (at pts when there are any), the
    // settings of cuts.mk, its tab mode into `taken.open`. 1 when an
    // operation came back.
    int _open_cutout_op(const SheetCuts& cuts, const std::vector<std::size_t>& idxs, bool tabs_on,
                        const TabPoints& pts, TabsTaken& taken);

    // What the run made of a sheet: its position in the pick (from 1), label,
    // setup, part bodies, holes, plan as cut, guide sketch and operations.
    struct SheetView {
        std::size_t number;
        const std::string& label;
        const Ptr<cam::Setup>& setup;
        const Bodies& bodies;
        const HoleStage& holes;
        const SheetPlan& plan;
        const std::optional<GuideSketch>& guide;
        const SheetOps& ops;
    };

protected:
    // Runs one stage of a sheet under its name, which an error passing
    // through keeps in its trail (the breadcrumb of the sheet's failure).
    virtual void _stage(const char* name, const std::function<void()>& body);
    // Called once a sheet's setup is complete, with what was made of it;
    // an error thrown here fails the sheet.
    virtual void _sheet_done(const SheetView& sheet);

private:
    // ---- the run's arguments and choices -------------------------------------------------
    Ptr<host::core::Application> app;
    std::vector<PickedSheet> picked;
    double skin_cm;
    std::optional<orvane::CutGap> cut_gap;  // the cut gap the sheets were nested with, if their nest says one
    CamSetupOptions opt;
    double onion_skin_cm = 0.0;
    bool common_line = false;  // the working copy: the tool policy may turn it off

    // ---- the report ----------------------------------------------------------------------------
    util::Report report;  // the run's notes; its lines are cam_diagnostic.txt
    ParamMisses misses;   // the settings the writers could not make, handed to each of them
    ReadCaches own_caches_;
    ReadCaches* caches = &own_caches_;  // what the readers read through: the caller's or the run's own
    detail::Laps laps;

    // ---- the host handles --------------------------------------------------------------------
    Ptr<host::core::Product> cam_prod;
    Ptr<cam::CAM> cam;
    Ptr<fusion::Component> _root;
    std::optional<EarlierIndex> _earlier;

    // ---- the tools ---------------------------------------------------------------------------
    ToolPtr tool;                   // the cutout end mill, or none
    std::optional<double> _tool_d;  // its diameter, or none
    double cutter_cm = 0.0;         // the cutout bit's diameter: the tool's, else the bit asked
    std::vector<double> _inv;
    std::map<double, ToolPtr> _drill_tool_cache;

    // ---- the run's totals: every sheet's, a failed sheet's operations included ------------
    int n_ok = 0;
    int n_ops = 0;
    std::size_t too_close_pairs = 0;
    std::vector<Ptr<cam::Setup>> made_setups;

    // ---- the stages of a sheet ---------------------------------------------------------------
    // 3a; none: the sheet was skipped (no part bodies).
    std::optional<SheetSetup> _sheet_setup(std::size_t number, const PickedSheet& sheet, const std::string& label);
    HoleStage _hole_stage(const SheetSetup& s);
    GroovesByBody _route_groove_stage(const SheetSetup& s);
    SheetRead _outline_stage(const SheetSetup& s, const GroovesByBody& grooves);
    SheetPlan _planning_stage(const SheetInput& in);
    GuideStage _guide_stage(const SheetSetup& s, const SheetPlan& plan);
    CutoutPlan _cutout_stage(const SheetSetup& s, const SheetRead& read, const SheetPlan& plan, const GuideStage& g);
    SheetOps _end_of_sheet(const SheetSetup& s, const GuideStage& g);
    void _sheet_failed(const std::string& label);
    void _closing();
    // Builds the planned steps in order, each step's text after its
    // operation; the tab modes the contours reached go into `taken`.
    void _build_steps(const SheetCuts& cuts, const std::vector<CutStep>& steps, TabsTaken& taken);
    // Makes one planned cut-out operation; n_ops grows by what it made.
    void _build_cut(const SheetCuts& cuts, const PlannedCut& cut, TabsTaken& taken);
};

// The driver: CamRun(app, picked, skin_cm, cut_gap, options, caches).run().
CamSetupsResult _create_cam_setups(const Ptr<host::core::Application>& app, const std::vector<PickedSheet>& picked,
                                   double skin_cm, std::optional<orvane::CutGap> cut_gap,
                                   const CamSetupOptions& options = {}, ReadCaches* caches = nullptr);

}  // namespace morvel::machining_setup
