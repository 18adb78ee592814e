// CAM preparation: the cut-outs of one sheet, planned without the host. From
// the sheet's plan (setup_plan.h), what the guide sketch drew and the
// cutters of the libraries, `plan_cutouts` decides the cutter that reaches
// through the board, the common-line pass, the cut-outs of the hold mode
// (onion skin, tabs or the vacuum alone) with their parts, lines, tabs and
// names, and `plan_tab_removal` the passes that cut the tabs away once the
// host has said which planned tab positions it took. The setup driver
// builds what they return, in their order, and writes each step's text
// after its operation.
//
// Parts are part indexes (setup_plan.h); lines are places in the guide
// sketch's four line lists. Pure: no host calls.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "morvel/pure/cam_rules/cutout_reach.h"
#include "morvel/pure/cam_rules/op_kinds.h"
#include "morvel/pure/cam_rules/setup_plan.h"
#include "util/report.h"

namespace morvel::machining_setup {

// The guide sketch's line lists, in the order it draws them.
enum class LineList { Removal, CommonLine, CommonLineRemoval, OpenPerimeter };

// One line of the guide sketch: its list and its place there.
// A joint's removal pass of two strokes (four points) with `first_stroke`
// is its first stroke alone.
struct LineRef {
    LineList list = LineList::Removal;
    std::size_t k = 0;
    bool first_stroke = false;
    bool operator==(const LineRef&) const = default;
};

// The guide sketch's point lists a cut takes its tab points from, and the
// tab-status records the host reports into.
enum class TabSource { None, Closed, Open, CommonLine };

// The operation function a planned cut is made by.
enum class CutCall { CommonLine, Contour, SkinFinish, BandRemoval, ChainRemoval };

// One operation of the cut-out stage: the function, its name (contours and
// skin finishes), the parts cut along their closed profile, the parts whose
// through openings only join it, the guide lines it follows (open
// tool-centre chains), its tabs with the points and status record it uses,
// and the onion-skin bottom.
struct PlannedCut {
    CutCall call = CutCall::Contour;
    op_kinds::Cut name = op_kinds::Cut::Cutout;
    std::vector<std::size_t> bodies, inner_only;
    std::vector<LineRef> lines;
    bool tabs = false;
    TabSource tab_points = TabSource::None;
    TabSource tab_status = TabSource::None;
    std::optional<double> skin_bottom_mm;
    bool operator==(const PlannedCut&) const = default;
};

// What a tab removal leaves to trim by hand: where a joint across a gap
// wider than the cutter is a part's last hold, its pass runs the stroke
// along the one part's edge alone, and part `on` keeps the board left
// against its edge (`width_mm` wide, the gap less one cutter), facing part
// `facing`. With `waste`, part `on` keeps on `tabs` tabs the loose waste it
// hung by with part `facing` (itself where it hung there alone): the pass
// that cut the other's last tab into it freed the two, and these tabs'
// passes would have run along a part already free.
struct JointStub {
    std::size_t on = 0, facing = 0;
    double width_mm = 0.0;
    bool waste = false;
    std::size_t tabs = 0;
    bool operator==(const JointStub&) const = default;
};

// A step of the stage: an operation (none for text alone), the notes and
// diagnostic lines written after it, and the stubs it leaves.
struct CutStep {
    std::optional<PlannedCut> cut;
    util::Report text;
    std::vector<JointStub> stubs{};
};

// What the cut-outs of a sheet are planned from besides its plan.
struct CutoutInput {
    std::string label;
    HoldMode hold_mode = HoldMode::Tabs;
    // The guide sketch was made: its line and point lists line up with the
    // plan's chains and points. Without it nothing is shared and the planned
    // parts get even tabs.
    bool guide_made = true;
    // The through openings of each part's bottom face.
    std::vector<std::size_t> openings;
    // The run's cutter: its diameter (none: unknown) and flute length (none:
    // taken as reaching); the library's flat end mills in library order.
    std::optional<double> tool_d_cm;
    std::optional<double> flute_cm;
    std::vector<cutout_reach::Cutter> mills;
    // The board's thickness, the top skin and the cut-outs' bottom offset
    // from the underside (cm, negative below it).
    double board_thickness_cm = 0.0;
    double skin_cm = 0.0;
    double cutout_bottom_cm = 0.0;
    double tab_width_cm = toolpath_rules::TAB_WIDTH_DEFAULT_CM;
    double onion_skin_cm = toolpath_rules::ONION_SKIN_DEFAULT_CM;
};

// The cutter of the sheet's cut-outs.
enum class Cutter { Run, Longer, None };

struct CutoutPlan {
    // The board's thickness plus the top skin: how deep the cut-outs go from
    // the stock's top.
    double cut_depth_cm = 0.0;
    // The run's cutter, a longer one of its diameter (mills[longer]) when its
    // flutes fall short, or none: then no step at all.
    Cutter cutter = Cutter::Run;
    std::size_t longer = 0;
    // The reason the nest record gives for a sheet not cut out; empty when it
    // is cut out.
    std::string uncut_why;
    // The sheet's plan as cut: without a guide sketch, its planned parts
    // moved to even tabs and nothing shared (degrade_without_guide).
    SheetPlan sheet;
    // The number of lines of each guide list (none without the sketch).
    std::size_t n_removal = 0, n_common = 0, n_common_removal = 0, n_open = 0;
    HoldMode hold_mode = HoldMode::Tabs;
    std::vector<std::size_t> openings;
    double tab_width_cm = toolpath_rules::TAB_WIDTH_DEFAULT_CM;
    double onion_skin_cm = toolpath_rules::ONION_SKIN_DEFAULT_CM;
    bool guide_made = true;
    std::string label;
    // The common-line pass and the cut-outs of the hold mode, in order.
    std::vector<CutStep> steps;
};

// The board's thickness plus the top skin.
double cut_depth_of(double board_thickness_cm, double skin_cm);

// The cut-outs of the sheet: the cutter (its notes into `report`), then the
// common-line pass and the hold mode's cut-outs as steps.
CutoutPlan plan_cutouts(const SheetPlan& plan, const CutoutInput& in, util::Report& report);

// The tab mode a contour reached: none (no tabs: not wanted, or the switch
// did not take), at the planned sketch points, or spread evenly by the host.
enum class TabMode { none, planned, even };

// What the host made of the tabs of the two cut-outs that report them: the
// planned closed cut-out (TabSource::Closed) and the shared-edge cut-out
// (TabSource::Open); none for a cut-out not made.
struct TabsTaken {
    TabMode closed = TabMode::none;
    TabMode open = TabMode::none;
};

// The tab-removal passes of the "tabs" mode (none in the others), once the
// host has said whether the planned closed cut-out and the shared-edge
// cut-out took their planned tab positions: a removal pass runs over a
// planned tab only where the host put it there.
std::vector<CutStep> plan_tab_removal(const CutoutPlan& cp, const TabsTaken& taken);

// The lines of the open perimeter chains whose owner is one of idxs, of the
// first n_open the guide sketch drew: the chains of one part together, the
// parts smallest footprint first.
std::vector<LineRef> open_lines_of(const SheetPlan& p, std::size_t n_open, const std::vector<std::size_t>& idxs);

// The part a centreline tab (cl_rem_specs[k]) is removed for: the smaller of
// the parts beside it; parts() when none lies there.
std::size_t centerline_tab_owner(const SheetPlan& p, std::size_t k, double tab_width_cm = toolpath_rules::TAB_WIDTH_DEFAULT_CM);

// Every part a centreline tab (cl_rem_specs[k]) holds: those beside it, in
// part order (tab_pass_read).
std::vector<std::size_t> centerline_tab_parts(const SheetPlan& p, std::size_t k, double tab_width_cm = toolpath_rules::TAB_WIDTH_DEFAULT_CM);

// What a tab-removal pass (a tool-centre chain centred on its tab, as far
// from the parts' edges as the cutter's radius `r_off`) severs, read as the
// cut does: the parts whose outlines (a notched part's own ring, not its
// box) border the tab on either side, whether the other side is the sheet's
// frame (along one of the axes from there to beyond every part no part lies
// within a cutter's width) and not waste the parts' cuts may enclose, which
// holds nothing once its ring is cut; and the parts within a cutter's width
// of the tool's way over the tab, which no later pass may come near once
// they are free. A tab into a pocket of waste the cuts close round (its
// number in the sheet's WasteMap, in `pockets`) holds its part to the other
// parts whose tabs still standing reach the same pocket, and to nothing
// else there.
struct TabPassRead {
    std::vector<std::size_t> holds;
    bool sheet = false;
    std::vector<std::size_t> near;
    std::vector<std::size_t> pockets{};
    bool operator==(const TabPassRead&) const = default;
};
TabPassRead tab_pass_read(const SheetPlan& p, const toolpath_rules::Chain& chain, double tab_width_cm);

// The order of tab-removal passes (reads[k] what pass k severs, chains[k]
// its way) in which parts come free smallest first and no pass runs within
// a cutter's width of a part already free. A part is held while the passes
// not yet run join it to the sheet or to another part (directly, or through
// a pocket their tabs both reach); it comes free with the pass that parts
// it from the last of them. Step by step, from where the
// last pass left off: the nearest pass that serves the smallest part still
// held (severs one of its tabs or runs near it), among those that free no
// part a pass still to run comes near and no part with a smaller neighbour
// still held (a part within 2 cm of it), and leave no part held by a
// smaller part alone (its last tab to the sheet gone while a tab it shares
// with the smaller one stands), nor a part hanging on smaller parts alone
// with, beside it and each of them, a part between the two in size (it
// would come free with the last of them, and that one's part between
// neither after the smaller nor before the larger), nor, a joint's pass of
// two strokes (four points in `chains`), free a part (whichever stroke runs
// first severs the joint, and the other runs on beside what it freed), nor
// leave a part held by such passes alone; else the nearest that may run,
// serving the smallest part it can; else, where none may, the nearest that
// serves the smallest part. Where that order frees a part before a smaller
// neighbour, other passes are tried at the steps where it had to take one
// that may not run and at the last steps before that part came free, the
// order going on as before from each: the first that frees none so, with
// no more passes beside a free part, stands. Pure; positions in `reads`.
std::vector<std::size_t> freeing_order(const SheetPlan& p, const std::vector<TabPassRead>& reads,
                                       const std::vector<toolpath_rules::Chain>& chains);

// The passes of `order` (positions in `reads`) left out: each cuts a tab
// into a pocket of waste the cuts close round, and when its turn comes
// every part it holds is free already (the pass that cut the last tab of
// another part into that pocket freed them together, or it hung there
// alone). The tab joins a free part to loose waste and nothing else, and
// its pass would run along that part's edge: the part keeps the waste on
// that tab, to trim by hand. Pure.
std::vector<bool> tabs_left_on_waste(const SheetPlan& p, const std::vector<TabPassRead>& reads,
                                     const std::vector<std::size_t>& order);

// A part's footprint area from its box; infinite without one.
double footprint_cm2(const SheetPlan& p, std::size_t i);

// The area of a part's own outline: its ring (a notched part's less its
// notches, even where it is cut as a rectangle), else its rectangle, else
// its footprint. The tab removal frees parts smallest first by it.
double outline_area_cm2(const SheetPlan& p, std::size_t i);

}  // namespace morvel::machining_setup
