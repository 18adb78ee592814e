// CAM preparation: the planning of one Prepare CAM run and of each of its
// sheets, without the host. The setup driver (setup_driver.h) reads the
// design and the tool libraries, hands the numbers to the functions here and
// turns their plans into host operations; everything a run decides from
// those numbers, and every line it writes about its decisions, is made here,
// so that it can be checked as tables.
//
// Units: centimetres inside, millimetres (cm x 10.0) in every text. A part
// index is a part body's position in the sheet's body list, counted from 0;
// every per-part list has one entry per part at its index.
//
// What the planners say goes to a `util::Report`: its notes are the run's
// user notes, its lines those of cam_diagnostic.txt; the functions only ever
// append to them.
#pragma once

#include <array>
#include <cstddef>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "morvel/pure/cam_rules/cam_choices.h"
#include "morvel/pure/cam_rules/toolpath_rules.h"
#include "morvel/pure/cam_rules/waste_map.h"
#include "util/report.h"

namespace morvel::machining_setup {

using cam_choices::HingeCut;
using cam_choices::HoldMode;

// A part's rectangle with the height of its underside: (x0, y0, x1, y1,
// z_bottom), x0 < x1 and y0 < y1.
using PartRect = std::array<double, 5>;

// ---- the run's settings ----------------------------------------------------------

// The settings of `_create_cam_setups` after its four required arguments,
// with its defaults. Lengths are centimetres.
struct CamSetupOptions {
    // The progress display: called with a progress text, false cancels the
    // run. Empty: no display and no cancelling.
    std::function<bool(const std::string&)> progress_cb;
    // The cutout bit asked for (Prepare CAM's "Cutout Bit Diameter"): the
    // library's flat end mill of that diameter cuts the outlines
    // (pick_asked_cutter); none: the one the fit rule picks for the nest's
    // cut gap (pick_cutout_tool).
    std::optional<double> cutter_cm;
    // Stock side offset (the nesting edge margin).
    double side_offset_cm = 0.0;
    // Leave out shelf-pin and geometric holes / hinge cups and their pilots.
    bool exclude_holes = false;
    bool exclude_hinges = false;
    // Explicit maximum stepdown of the cutouts; none or 0: automatic.
    std::optional<double> stepdown_cm;
    // How far the cut-outs go below the part's underside (cm, 0 or more);
    // none: `toolpath_rules::CUTOUT_BELOW_UNDERSIDE_CM`.
    std::optional<double> bottom_height_cm;
    int finish_passes = 0;
    // Drilled hinge cups, or milled helically.
    HingeCut hinge_mode = HingeCut::Drill;
    // Tabs, an onion skin, or the vacuum alone (cam_choices::hold_mode_of
    // reads the words).
    HoldMode hold_mode = HoldMode::Tabs;
    double tab_width_cm = toolpath_rules::TAB_WIDTH_DEFAULT_CM;
    double tab_height_cm = toolpath_rules::TAB_HEIGHT_DEFAULT_CM;
    int tab_count = 4;
    std::string tab_shape = "triangular";
    bool tabs_small_only = false;
    // Skin left by the onion cutouts; none, 0 or negative: the default skin.
    std::optional<double> onion_skin_cm;
    // Stepdown by the compression-bit rule instead of bit minus 1 mm.
    bool compression = true;
    // Gaps exactly one tool wide cut by one shared centreline pass.
    bool common_line = false;
    // "plunge" plunges; anything else enters by a profile ramp.
    std::string entry = "ramp";
    // Start toolpath generation for the new setups at the end.
    bool generate_toolpaths = true;
};

// The onion skin of the run: the option, or ONION_SKIN_DEFAULT_CM when it is
// none, 0 or negative.
double onion_skin_of(const CamSetupOptions& o);
// The cut-outs' bottom offset from the part's underside, cm: the run's depth
// below the underside, negated (0 stays 0).
double cutout_bottom_of(const CamSetupOptions& o);

// The 17 lines that open the diagnostic (the configuration block), with the
// nest's cut gap ("none" when the nest says none) and the cutout bit asked
// ("the gap's" when none is); `common_line` shows the option as passed,
// before the tool check.
std::vector<std::string> config_block(double skin_cm, std::optional<orvane::CutGap> cut_gap, const CamSetupOptions& o);

// A line of 60 "=".
std::string rule_line();

// ---- tool policy -------------------------------------------------------------------

// The largest cutout end mill the lookup prefers for the nesting gap: the
// gap + 0.005 cm with common line (the tool may be as wide as the gap), else
// the gap - 0.01 cm but never below 0.05 cm.
double fit_ceiling_cm(bool common_line, orvane::CutGap cut_gap);

// The cutout end mill for the nesting gap, of the flat end mills `mills`
// (diameter, tool): the largest at or below fit_ceiling_cm(common_line,
// cut_gap), else the one nearest the gap (the first of equals); none for no
// end mills. Prepare CAM and `cam-plan` both choose by it.
template <class Tool>
std::optional<Tool> pick_cutout_tool(const toolpath_rules::Candidates<Tool>& mills, orvane::CutGap cut_gap, bool common_line) {
    return toolpath_rules::pick_fit_tool(mills, cut_gap.cm(), fit_ceiling_cm(common_line, cut_gap));
}

// The cutout end mill for a bit asked by its diameter: the largest of
// `mills` at or below it (+ 0.005 cm), else the one nearest it; none for no
// end mills. Whether it fits the nest's gap is tool_policy_notes' to say.
template <class Tool>
std::optional<Tool> pick_asked_cutter(const toolpath_rules::Candidates<Tool>& mills, double cutter_cm) {
    return toolpath_rules::pick_fit_tool(mills, cutter_cm, cutter_cm + 0.005);
}

// The run's first note: "Cutout bit Ø6.0 mm, stock side offset 0.0 mm (edge
// margin), top skin 0.0 mm; hinge cups by drill." ("2D pocket" for the
// pocket mode), of the cutout bit's diameter.
std::string run_head_note(double cutter_cm, double side_offset_cm, double skin_cm, HingeCut hinge_mode);

// The notes on the cutout tool against the gap, for a tool of known
// diameter: pairing (common line stays on), common line impossible
// (`common_line` becomes false, and the too-wide warning follows when the
// tool is not smaller than the gap either: a tool picked for pairing may be
// wider than the gap it must now fit), too wide, or fits; for a nest that
// says no gap (no two of its parts face each other), only the tool.
void tool_policy_notes(double tool_d_cm, std::optional<orvane::CutGap> cut_gap, bool& common_line, util::Report& report);

// "Cutout endmill selected: Ø5.00 mm (gap Ø6.00 mm)" ("NONE" without a
// known diameter, "no gap" for a nest that says none).
std::string cutout_tool_line(std::optional<double> tool_d_cm, std::optional<orvane::CutGap> cut_gap);

// The run's one note when it has no cutter to plan for: no cutout end mill
// in the tool libraries (for the nest's gap, or for a nest that says none)
// and no bit asked. No setup is made: every cut of a sheet is planned for
// its cutter's width.
std::string no_cutter_note(std::optional<orvane::CutGap> cut_gap);

// The distinct end-mill diameters (each to 0.0001 cm), ascending, and the
// line "End mills available: Ø4.0, Ø5.0" ("NONE" for none).
std::vector<double> endmill_inventory(const std::vector<double>& dias_cm);
std::string endmills_line(const std::vector<double>& inv_cm);
// The one line that states the tool policy.
extern const char* const TOOL_POLICY_LINE;

// The tool of one kind for holes of d_cm: the largest of `tools` not bigger
// than the hole (d_cm + 0.005), none when every one is bigger: a bigger one
// would drill a hole the part was not drawn with. Prepare CAM and
// `cam-plan` ask it of the drills, then of the flat end mills.
template <class Tool>
std::optional<Tool> pick_hole_tool(const toolpath_rules::Candidates<Tool>& tools, double d_cm) {
    const double ceiling = d_cm + 0.005;
    toolpath_rules::Candidates<Tool> fits;
    for (const auto& c : tools)
        if (c.first <= ceiling) fits.push_back(c);
    return toolpath_rules::pick_fit_tool(fits, d_cm, ceiling);
}

// The tool that drills holes of d_cm: pick_hole_tool of the drills, else of
// the flat end mills (`end_mill` says so); none when neither has one.
template <class Tool>
struct DrillPick {
    std::optional<Tool> tool;
    bool end_mill = false;
};
template <class Tool>
DrillPick<Tool> pick_drill_tool(const toolpath_rules::Candidates<Tool>& drills,
                                const toolpath_rules::Candidates<Tool>& mills, double d_cm) {
    if (auto t = pick_hole_tool(drills, d_cm)) return {std::move(t), false};
    if (auto t = pick_hole_tool(mills, d_cm)) return {std::move(t), true};
    return {};
}

// The notes on the tool for holes of d_cm: without one, "No Ø5mm drill
// found in the tool libraries — op created without a tool (assign one in the
// op dialog)." and the same of the end mill ("Tool library not reachable —
// Ø5mm drill op created without a tool." alone when the libraries could not
// be read); drilled by an end mill of got_cm, the note that says so; and a
// warning when the tool's diameter got_cm differs from the hole's by more
// than 0.005 cm.
void drill_tool_notes(double d_cm, bool found, bool end_mill, std::optional<double> got_cm, bool unreachable,
                      util::Report& report);

// The cutout bit (diameter cutout_dia_cm, none: unknown) serves the hinge
// cups when it lies within CUP_TOOL_MIN_CM..CUP_TOOL_MAX_CM, both inclusive.
bool cutout_serves_cups(std::optional<double> cutout_dia_cm);

// "<label>: no 8-16 mm end mill in the tool libraries for the hinge cups —
// using the cutout bit (slower spiral, rougher floor)."
std::string cup_fallback_note(std::string_view label);

// The end mill for helically milled hinge cups: the cutout bit when it
// serves (no tool change), else the largest flat end mill of `mills()` in
// the range, else the cutout bit after cup_fallback_note. `mills` is asked
// only when the cutout bit does not serve. Prepare CAM and `cam-plan` both
// choose by it.
template <class Tool, class Mills>
Tool choose_cup_tool(const Tool& cutout, std::optional<double> cutout_dia_cm, Mills&& mills, util::Report& report,
                     std::string_view label) {
    if (cutout_serves_cups(cutout_dia_cm)) return cutout;
    if (auto pick = toolpath_rules::pick_cup_tool(mills())) return *pick;
    report.note(cup_fallback_note(label));
    return cutout;
}

// ---- holes ---------------------------------------------------------------------------

// A hole diameter in mm as names and lists show it: cm x 10 rounded to one
// decimal, halves to even.
double hole_mm(double d_cm);

// "[35.0, 8.0]" of the diameters in mm, or `empty` for none.
std::string mm_list(const std::vector<double>& dias_cm, const std::string& empty = "none");

// "5mm/8mm/35mm": each diameter's mm value in the general format.
std::string geo_holes_text(const std::vector<double>& dias_cm);

// The diameter window (mm) of the drilling operation for holes of d_mm:
// ±0.11 mm, except that toward another hole diameter of the sheet closer than
// 0.22 mm the window stops at the midpoint between the two, so two
// operations never both take a hole (a 5.0 mm and a 5.1 mm diameter give
// 4.89..5.05 and 5.05..5.21).
struct HoleWindow {
    double lo_mm = 0.0, hi_mm = 0.0;
    bool operator==(const HoleWindow&) const = default;
};
HoleWindow hole_window_mm(double d_mm, const std::vector<double>& sheet_dias_mm = {});

// "Drill Ø5mm - <label>" or "Cup mill Ø35mm - <label>".
std::string drill_op_name(double d_mm, bool cup, const std::string& label);

// What the hole stage of a sheet is decided from: the sheet's parts and
// their records, the bores the records tag, the full circles of the
// geometry (read only when holes_need_geometry says so) and the run's hole
// options.
struct HoleInput {
    std::string label;
    std::size_t parts = 0;
    int with_nest = 0, with_tags = 0;  // parts with a nest record / with feature tags
    toolpath_rules::BoreClasses tagged;
    std::optional<std::vector<double>> geometry_dias;  // distinct, rounded, in range
    HingeCut hinge_mode = HingeCut::Drill;
    bool exclude_hinges = false, exclude_holes = false;
};

// True when the records tag no bore: the holes then come from the geometry.
bool holes_need_geometry(const toolpath_rules::BoreClasses& tagged);

// The hole stage's decisions: where the holes come from ("tags", or
// "geometry" when the records tag none and the geometry has some), their
// classes, what is drilled and what is pocket-milled, every diameter of the
// sheet (excluded ones too: they bound the drilling windows, so that no
// operation takes a hole of another diameter), each machined diameter's
// window, and the notes that close the stage after its operations.
struct HolePlan {
    std::string source = "tags";
    toolpath_rules::BoreClasses classes;
    toolpath_rules::HoleRoutes routes;
    std::vector<double> sheet_dias;
    std::map<double, HoleWindow> windows;
    std::vector<std::string> closing_notes;
};

// The hole plan of a sheet, with the stage's opening notes and diagnostic
// lines (the sheet's head, its bore lists, what was excluded).
HolePlan plan_holes(const HoleInput& in, util::Report& report);

// ---- routes and grooves --------------------------------------------------------------

// "Route pocket (<profile>) - <label>", "edge" for an empty profile.
std::string route_op_name(const std::string& profile, const std::string& label);
// The profile as the notes show it: "n/a" for an empty one.
std::string route_note_profile(const std::string& profile);

// A groove floor's depth key: the depth rounded to 3 decimals (cm).
double groove_depth_key(double depth_cm);
// The distinct widths rounded to 3 decimals, ascending.
std::vector<double> groove_widths(const std::vector<double>& widths_cm);
// "6.0/8.0": the widths in mm with one decimal, joined by "/"; with no
// widths the diameter's mm value.
std::string groove_width_text(const std::vector<double>& widths_cm, double dia_cm);
// "Groove 6.0 mm wide x 8.0 mm deep (Ø6.0 slot) - <label>".
std::string groove_op_name(const std::vector<double>& widths_cm, double depth_cm, double dia_cm,
                           const std::string& strategy, const std::string& label);

// What the groove stage of a sheet is decided from: per part, whether its
// routed fields are tagged (its grooves are then left to the routes), the
// groove floors its geometry holds (depth and width, deepest first), how
// many of them face the table and how many could not be read; the reach of
// the cutter's flutes (none: taken as reaching) and its diameter.
struct GrooveRead {
    bool routed = false;
    std::vector<std::pair<double, double>> floors;  // (depth_cm, width_cm)
    int n_down = 0, n_unread = 0;
    int n_shut = 0;  // floors under the part's own material: a slot in its edge
};
struct GrooveInput {
    std::string label;
    std::vector<GrooveRead> parts;
    std::optional<double> flute_cm;
    double cutter_cm = 0.0;  // the cutout bit's diameter
};

// The groove stage's decisions: the floors machined (part, floor index), in
// part and floor order; per part the number of them; the note that closes
// the stage after the operations.
struct GroovePlan {
    std::vector<std::pair<std::size_t, std::size_t>> kept;
    std::vector<std::size_t> per_part;
    std::optional<std::string> closing_note;
};

// The groove plan, with the notes and lines written before the operations:
// the unread floors, the parts whose grooves face the table, the grooves
// deeper than the flutes reach (left out), the summary of what is machined.
GroovePlan plan_grooves(const GrooveInput& in, util::Report& report);

// ---- the sheet's plan -------------------------------------------------------------

// A planned tab layout of one part: the tab centres, and for a rectangle its
// removal chains, for a polygon (marked by its ring) the edge of each tab.
struct TabLayout {
    std::vector<toolpath_rules::Point> points;
    std::vector<toolpath_rules::Chain> chains;
    std::vector<std::size_t> edges;
    std::optional<toolpath_rules::Ring> ring;
    bool operator==(const TabLayout&) const = default;
};

// One row of the tab table: the part (its index as text, or "CL" for a
// centreline tab), the tab centre, the edge it sits on as text ("S", an edge
// index, "centerline", or "?" when it lies on none), the removal pass's
// length (cm) and its travel direction ("+X", "-Y", ... or "NO PASS").
struct TabRow {
    std::string part;
    toolpath_rules::Point center{};
    std::string edge;
    double length_cm = 0.0;
    std::string dir;
    // The stretch of the part's edge the removal pass runs along (none for a
    // centreline tab and for a tab without a pass).
    std::optional<toolpath_rules::Segment> seg;
    bool operator==(const TabRow&) const = default;
};

// A tab by its part and centre.
struct TabSpot {
    std::size_t part = 0;
    toolpath_rules::Point center{};
    bool operator==(const TabSpot&) const = default;
};

// The outline of a shared part outside its centreline passes: the open
// chains of its vertices, each chain's tool-centre path and the part that
// path would run inside (none: it is kept), and the length of outline no
// pass covers (more than nothing: the part falls back to a closed cutout).
struct SharedOutline {
    std::vector<toolpath_rules::Chain> chains, centres;
    std::vector<std::optional<std::size_t>> hits;
    double uncovered_cm = 0.0;
    bool operator==(const SharedOutline&) const = default;
};

// The records of a sheet's planning stages, each named as its stage names
// its working values. Each stage is a function that takes the records of
// the earlier stages it is made from and returns its own, and changes no
// other; plan_sheet puts the plan together from them.

// The outlines: per part its bottom ring, its rectangle (with the underside's
// height) or none with the reasons, and its footprint; a part read as a
// ring alone (no rectangle) keeps its underside's height in `_ring_z`.
struct SheetOutlines {
    std::vector<std::vector<std::string>> _rect_why;
    std::vector<std::optional<toolpath_rules::Ring>> rings;
    std::vector<std::optional<PartRect>> rects;
    std::vector<std::optional<toolpath_rules::Box>> _boxes;
    std::vector<std::optional<double>> _ring_z;
};

// The outline checks (outline_checks): the tool the gaps are measured
// with, the narrow outline gaps per part, the parts without an outline and
// the pairs nested closer than the cutter.
struct OutlineReport {
    double _tool_for_gap = 0.0;
    std::map<std::size_t, std::set<std::size_t>> _narrow_edges;
    std::map<std::size_t, std::vector<toolpath_rules::NarrowGap>> _narrow_gaps;
    std::vector<std::size_t> _no_perim;
    std::vector<toolpath_rules::ClosePair> _tight;
};

// The bottom heights (bottom_heights).
struct BottomHeights {
    std::vector<double> z_vals;
    bool same_z = false;
};

// The common line (plan_common_line): the sheet's bottom, the merged passes
// and the parts they cut, rectangles by their spans, polygons by edges.
struct CommonLinePlan {
    double z0 = 0.0;
    std::vector<toolpath_rules::CommonLine> cl_segs;
    std::map<std::size_t, toolpath_rules::SharedSpans> cl_spans;
    std::map<std::size_t, std::set<std::size_t>> cl_poly;
};

// The parts' tabs and their removal passes (plan_tabs).
struct TabPlan {
    std::map<std::size_t, TabLayout> per_tab_layouts;
    std::vector<std::size_t> even_idx, notab_idx;
    double r_off = 0.0, _rem_half = 0.0, _perim_ext = 0.0, _cl_ext = 0.0;
    std::vector<std::size_t> pos_idx;
    std::vector<toolpath_rules::Chain> rem_raw, rem_specs;
    std::vector<std::size_t> rem_raw_idx, rem_idx;
    std::vector<TabRow> tab_rows;
    std::vector<TabSpot> tab_missed, tab_short;
    // The sheet's waste (sheet_waste at r_off and _cl_ext), made once in tab
    // mode; the tab removal reads it too. It depends only on the outlines
    // and the centreline passes, which no later stage changes.
    std::shared_ptr<const WasteMap> _waste;
    // Where a part cut as a closed profile hangs on a shared-edge neighbour
    // by a tab of its own on a centreline pass's line (the tab's middle on
    // that line): the pass leaves the tab's removal stretch to the part's
    // cut (tabs_on_centrelines).
    std::vector<toolpath_rules::Point> _line_tabs;
};

// The planned tab parts split into closed and shared ones, their tab points,
// the centreline passes and the open chains of shared parts
// (plan_shared_chains).
struct SharedChains {
    std::vector<std::size_t> closed_pos, open_pos;
    std::vector<toolpath_rules::Point> closed_pts, open_pt_specs;
    std::vector<toolpath_rules::Chain> cl_center_specs;
    std::vector<std::optional<toolpath_rules::Box>> _plain_rects;
    std::vector<toolpath_rules::Chain> open_perim_specs, open_perim_raw;
    std::vector<std::size_t> open_perim_idx;
    std::set<std::size_t> force_closed;
    std::map<std::size_t, SharedOutline> shared_outlines;
};

// The centreline tabs (centreline_tabs): the tabs of the passes that carry
// them, each with its removal pass and its row of the tab table (after the
// parts' rows).
struct CentrelineTabs {
    std::vector<toolpath_rules::Point> cl_pts;
    std::vector<toolpath_rules::Chain> cl_rem_specs;
    std::vector<TabRow> cl_tab_rows;
};

// What the guide sketch draws (gather_guide), and the onion-skin bottom.
struct GuidePlan {
    std::vector<toolpath_rules::Chain> all_specs;
    std::vector<toolpath_rules::Point> all_pts;
    std::vector<toolpath_rules::Chain> _degen;
    std::optional<double> _onion_bot_mm;
};

// Everything a sheet's planning stages decide: their records together.
struct SheetPlan : SheetOutlines, OutlineReport, BottomHeights, CommonLinePlan, TabPlan, SharedChains, CentrelineTabs,
                   GuidePlan {
    // Puts one stage's record in the plan, in place of what it held.
    template <class Record>
    void put(Record r) {
        static_cast<Record&>(*this) = std::move(r);
    }
    std::size_t parts() const { return rects.size(); }
    // A key of cl_spans or cl_poly: a centreline pass cuts part of its outline.
    bool shares(std::size_t i) const { return cl_spans.count(i) > 0 || cl_poly.count(i) > 0; }
    // Shared and not fallen back to a closed cutout.
    bool is_open(std::size_t i) const { return shares(i) && force_closed.count(i) == 0; }
};

// What the outline checks need of one part besides its ring and rectangle:
// whether its bottom has an outer loop that reaches its outline, and the
// reasons the reader gave when it has none.
struct PerimeterRead {
    bool has_outline = true;
    std::vector<std::string> why;
};

// The outline report (narrow gaps with a fitting library bit, parts that
// are not rectangular, parts without an outline, pairs nested closer than
// the cutter) from the outlines' rings, rects, _rect_why and _boxes.
// `endmill_dias_cm` are the library's flat end mills.
// The gaps are measured against `cutter_cm`, the cutout bit's diameter.
OutlineReport outline_checks(const SheetOutlines& p, double cutter_cm, const std::vector<double>& endmill_dias_cm,
                             const std::vector<PerimeterRead>& perim, const std::string& label, util::Report& report);

// The outline class of part i: "rectangle", "6-edge polygon" or "UNREADABLE".
std::string outline_class(const SheetOutlines& p, std::size_t i);

// One row of the part table, as the driver read it.
struct PartRow {
    std::optional<toolpath_rules::Box> xy_box;
    std::string outline;
    double zmin_cm = 0.0;
    std::size_t inner = 0;    // through openings of the bottom face
    std::size_t grooves = 0;  // groove floors the scan found
};
// The part table: its header and one row per part.
std::vector<std::string> part_table(const std::vector<PartRow>& rows);

// z_vals (the bottoms of the rectangular parts and of the parts read as a
// ring alone, in part order) and same_z (some, and all within 0.1 cm of the
// first).
BottomHeights bottom_heights(const SheetOutlines& p);

// Common-line planning of the sheet, from its outlines and bottom heights.
CommonLinePlan plan_common_line(const SheetOutlines& sheet, const BottomHeights& heights, bool common_line,
                                std::optional<double> tool_d_cm, double board_z_lo, const std::string& label,
                                util::Report& report);

// Tab planning and tab-removal segments (classes, layouts, removal passes
// and the parts' rows of the tab table), from the outlines, the outline
// report, the bottom heights and the common line.
// The kerfs are the cutout bit's (`cutter_cm`) wide; the common line's
// extension is the tool's (`tool_d_cm`, none: no known tool).
TabPlan plan_tabs(const SheetOutlines& outlines, const OutlineReport& checks, const BottomHeights& heights,
                  const CommonLinePlan& common, HoldMode hold_mode, bool tabs_small_only, double tab_width_cm,
                  double cutter_cm, std::optional<double> tool_d_cm, const std::string& label,
                  util::Report& report);

// The closed and shared parts of the planned ones, their tab points, the
// centreline passes and the open perimeter chains of shared parts, with
// their gouge checks and fall-backs, from the outlines, the common line and
// the tabs.
SharedChains plan_shared_chains(const SheetOutlines& outlines, const CommonLinePlan& common, const TabPlan& tabs,
                                const std::string& label, util::Report& report);

// Whether the centreline pass `s` carries its tabs: not beside a part cut as
// a closed profile (that part's cut runs along the pass and would take
// them), unless the other part has no tab of its own.
bool carries_tabs(const SheetPlan& p, const toolpath_rules::CommonLine& s);

// The sheet's waste once every cut-out and centreline pass has run, for
// the cutter's radius `r` and a centreline pass's extension past its span
// (`cl_ext`): what a tab joins its part to (waste_map.h).
WasteMap sheet_waste(const SheetPlan& p, double r, double cl_ext);
// Whether the board just beyond the kerf of a tab at q, on an edge whose
// outward normal is n (across the tab's middle and near its ends), is cut
// or loose in `waste`: such a tab holds its part to nothing.
bool loose_beyond_kerf(const WasteMap& waste, const toolpath_rules::Point& q, const toolpath_rules::Point& n, double tab_width_cm,
                       double r);
// The pockets of `waste` (loose board the cuts close round) that the board
// just beyond that kerf lies in, as loose_beyond_kerf reads it.
std::vector<std::size_t> pockets_beyond_kerf(const WasteMap& waste, const toolpath_rules::Point& q, const toolpath_rules::Point& n,
                                             double tab_width_cm, double r);

// The centreline tabs of the passes that carry them, each with its removal
// pass and its row: from the outlines, the common line, the tabs and the
// shared chains (which decide the closed parts).
CentrelineTabs centreline_tabs(const SheetOutlines& outlines, const CommonLinePlan& common, const TabPlan& tabs,
                               const SharedChains& shared, HoldMode hold_mode);

// all_specs and all_pts for the guide sketch (the parts' removal passes,
// the centreline passes, the centreline tabs' removal passes and the open
// chains; the closed and shared parts' tabs and the centreline tabs), with
// the degenerate chains among them reported; the onion-skin bottom is the
// plan's to set.
GuidePlan gather_guide(const TabPlan& tabs, const SharedChains& shared, const CentrelineTabs& centreline,
                       const std::string& label, util::Report& report);

// The plan of a sheet without a guide sketch: every planned part moves to
// even tabs and nothing shared is left (the cut-out plan's copy of the sheet).
SheetPlan degrade_without_guide(const SheetPlan& plan);

// The diagnostic line on the items the guide sketch skipped (none for none).
std::optional<std::string> skipped_items_line(
    const std::vector<std::pair<std::string, toolpath_rules::Point>>& skipped);

// The onion-skin bottom (mm above the part bottom) of the cutouts in the
// onion-skin mode, else none.
std::optional<double> onion_bottom_mm(HoldMode hold_mode, double onion_skin_cm);

// The tab report of the "tabs" mode: summary, TAB TABLE and removal checks.
void tab_report(const SheetPlan& p, double tab_width_cm, const std::string& label, util::Report& report);

// ---- one sheet's whole plan ---------------------------------------------------------

// What the driver read of one part body of a sheet.
struct PartRead {
    // The bottom outline as a counter-clockwise ring, when it could be read.
    std::optional<toolpath_rules::Ring> ring;
    // Without a ring: the rectangle read from the bottom face instead, and
    // the reasons given when there is none.
    std::optional<PartRect> rect;
    std::vector<std::string> rect_why;
    double zmin_cm = 0.0;                     // the underside's height
    std::optional<toolpath_rules::Box> box;   // the footprint
    PerimeterRead perim;
    std::size_t inner = 0;    // through openings of the bottom face
    std::size_t grooves = 0;  // groove floors the scan found
};

// What the plan of a sheet is made from: its parts as read, and the run's
// settings and tools that bear on it.
struct SheetInput {
    std::string label;
    std::vector<PartRead> parts;
    // The cutout end mill's diameter (none: no known tool), the cutout
    // bit's (the tool's, else the bit asked) and the library's flat end
    // mills.
    std::optional<double> tool_d_cm;
    double cutter_cm = 0.0;
    std::vector<double> endmill_dias_cm;
    bool common_line = false;   // after the tool policy
    double board_z_lo = 0.0;    // the board's underside, for a sheet without rectangles
    HoldMode hold_mode = HoldMode::Tabs;
    bool tabs_small_only = false;
    double tab_width_cm = toolpath_rules::TAB_WIDTH_DEFAULT_CM;
    double onion_skin_cm = toolpath_rules::ONION_SKIN_DEFAULT_CM;
};

// The outlines of the parts as read: each part's ring, its rectangle (from
// the ring when it has one, else as read, with the underside's height), the
// reasons it has none, and its footprint.
SheetOutlines sheet_outlines(const std::vector<PartRead>& parts);

// The whole plan of one sheet, in the order the stages decide it: the
// outlines (rectangles from the rings), the outline checks and the part
// table, the bottom heights, the common line, the tabs, the chains of shared
// parts, what the guide sketch draws and the onion-skin bottom. Notes and
// diagnostic lines are appended as the stages write them.
SheetPlan plan_sheet(const SheetInput& in, util::Report& report);

}  // namespace morvel::machining_setup
