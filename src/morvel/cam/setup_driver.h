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
// The run's working values live in one run object (CamRun), named as the
// stages name them; the six run-scoped inner functions the Prepare CAM
// command relies on (_tick, _drill_tool, _closed_of, _inner_of, _open_of,
// _open_cutout_op) are its members and always read the current sheet's plan.
// Everything runs on the host's user-interface thread; cancellation is seen
// only through progress_cb, before the Manufacture workspace opens and at the
// head of each sheet.
#pragma once

#include <cstddef>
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
#include "morvel/cam/rules/cutout_plan.h"
#include "morvel/cam/rules/setup_plan.h"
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
};

struct CamRunProbe;

// One run of the driver. Construct it with the run's arguments and call
// run() once. Its working values (per run, or per sheet where marked) are
// its own: a caller sees a sheet through sheet_view() while the sheet's
// stages run, and the tests reach the values through CamRunProbe
// (setup_driver_probe.h).
class CamRun {
    friend struct CamRunProbe;

public:
    CamRun(Ptr<host::core::Application> app, std::vector<PickedSheet> picked, double skin_cm, double bit_dia_cm,
           CamSetupOptions options = {});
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

    // Of the part indexes idxs, in order (an index twice gives its body
    // twice): the bodies of the closed parts (neither in cl_spans nor
    // cl_poly, or in force_closed), cut along their closed bottom profile;
    // possibly empty.
    Bodies _closed_of(const std::vector<std::size_t>& idxs) const;
    // The bodies of the shared parts (in cl_spans or cl_poly and not in
    // force_closed); none when there is none. For any idxs, _closed_of and
    // _inner_of together take every index once.
    std::optional<Bodies> _inner_of(const std::vector<std::size_t>& idxs) const;
    // The guide-sketch line groups of open_perim_lines whose owner (in
    // open_perim_idx) is one of idxs: the chains of one part together, the
    // parts smallest footprint first (toolpath_rules::smallest_part_first),
    // each part's chains in chain order; none when none.
    std::optional<ChainLines> _open_of(const std::vector<std::size_t>& idxs) const;
    // The part a centreline tab (plan.cl_rem_specs[k]) is removed for: the
    // smaller of the parts beside it; bodies.size() (before every part) when
    // none lies within reach.
    std::size_t _centerline_tab_owner(std::size_t k) const;
    // The shared-edge cutout "Cutout (shared edges) - <label>" over
    // _open_of(idxs): no operation (0) when there are no lines; else one
    // contour of open tool-centre chains, compensation off, no extension,
    // tabs only with tabs_on (at pts when there are any), the settings of
    // _mk, its tab mode in _tab_status_open. 1 when an operation came back.
    int _open_cutout_op(const std::vector<std::size_t>& idxs, bool tabs_on, const TabPoints& pts);

    // What the run holds of the sheet it is on (valid while a sheet's stages
    // run): its position in the pick (from 1), label, setup, part bodies, plan
    // and guide sketch.
    struct SheetView {
        std::size_t number;
        const std::string& label;
        const Ptr<cam::Setup>& setup;
        const Bodies& bodies;
        const SheetPlan& plan;
        const std::optional<GuideSketch>& guide;
    };
    SheetView sheet_view() const { return {_pi, label, setup, bodies, plan, guide}; }

protected:
    // Runs one stage of a sheet under its name, which an error passing
    // through keeps in its trail (the breadcrumb of the sheet's failure).
    virtual void _stage(const char* name, const std::function<void()>& body);

private:
    // ---- the run's arguments ---------------------------------------------------------------
    Ptr<host::core::Application> app;
    std::vector<PickedSheet> picked;
    double skin_cm;
    double bit_dia_cm;
    CamSetupOptions opt;

    // ---- run state ---------------------------------------------------------------------------
    util::Report report;  // the run's notes; its lines are cam_diagnostic.txt
    detail::Laps laps;
    double onion_skin_cm = 0.0;
    Ptr<host::core::Product> cam_prod;
    Ptr<cam::CAM> cam;
    ToolPtr tool;                  // the cutout end mill, or none
    std::optional<double> _tool_d;  // its diameter, or none
    bool common_line = false;      // the working copy: the tool policy may turn it off
    std::vector<double> _inv;
    std::map<double, ToolPtr> _drill_tool_cache;
    int n_ok = 0;
    int n_ops = 0;
    std::size_t too_close_pairs = 0;
    std::vector<Ptr<cam::Setup>> made_setups;
    Ptr<fusion::Component> _root;
    std::optional<EarlierIndex> _earlier;

    // ---- per sheet -------------------------------------------------------------------------
    std::size_t _pi = 0;
    const PickedSheet* sheet = nullptr;  // the picked entry: lay, board_occ, board_bb, parts
    std::string label;
    Bodies bodies;
    std::vector<Part> body_occ;
    Ptr<cam::Setup> setup;
    std::map<const void*, int> _groove_by_body;
    SheetInput _read;  // what the sheet's plan is made from
    SheetPlan plan;
    std::optional<GuideSketch> guide;
    ChainLines rem_chain_lines, cl_center_lines, cl_rem_lines, open_perim_lines;
    TabPoints sk_closed_pts, sk_open_pts, sk_cl_pts;
    ContourCutout _mk;  // the shared cutout settings (display and geometry unset)
    util::OrderedJson _tab_status = util::OrderedJson::object();
    util::OrderedJson _tab_status_open = util::OrderedJson::object();

    // false: the sheet was skipped (no part bodies).
    bool _sheet_setup();
    void _hole_stage();
    void _route_groove_stage();
    void _outline_stage();
    void _planning_stage();
    void _guide_stage();
    void _cutout_stage();
    void _end_of_sheet();
    void _sheet_failed();
    void _closing();
    // What the cut-out plan names: part bodies, guide lines.
    Bodies _bodies_of(const std::vector<std::size_t>& idxs) const;
    ChainLines _lines_of(const std::vector<LineRef>& refs) const;
    // Makes one planned cut-out operation with the run's settings; n_ops
    // grows by what it made.
    void _build_cut(const PlannedCut& cut, double cut_depth_cm);
};

// The driver: CamRun(app, picked, skin_cm, bit_dia_cm, options).run().
CamSetupsResult _create_cam_setups(const Ptr<host::core::Application>& app, const std::vector<PickedSheet>& picked,
                                   double skin_cm, double bit_dia_cm, const CamSetupOptions& options = {});

}  // namespace morvel::machining_setup
