// CAM preparation: the routed fields of MDF fronts and the grooves of a
// sheet, machined from above while the sheet is still whole.
//
// Routed fields. A front whose records carry a "route" record has a flat
// field routed inside its profiled frame; it gets one pocket operation whose
// geometry is the field's floor, found in the part's own geometry.
//
// Grooves. Every horizontal planar face strictly between a part's top and
// bottom that is not a bore's round floor and has straight edges is a
// groove, slot, dado or rabbet floor. Only floors facing up can be machined
// from above; one facing the table is counted and never machined (its
// ceiling taken as a floor would carve a mirror groove into the top face).
// The grooves are grouped by depth and by the tool and strategy that fits
// them (toolpath_rules::slot_tool_plan, anchored on the cutout bit), and each
// group becomes one 2D pocket or slot operation selected by its floor faces.
//
// Lengths are centimetres; names and notes show millimetres. Nothing here
// throws: whatever does not take becomes a note headed by the sheet label
// (and, where it is a host failure, a warning with its trail in the log).
#pragma once

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "host/cam/cam.h"
#include "host/fusion/brep.h"
#include "morvel/cam/op_params.h"
#include "morvel/cam/part_geometry.h"
#include "morvel/cam/sheet_picks.h"
#include "morvel/cam/tool_inventory.h"

namespace morvel::machining_setup {

class ReadCaches;

// ---- routed fields -------------------------------------------------------------------

// A routed part: its body, the edge profile of its route record ("" when
// the record names none) and the boxes of its route records on the sheet
// (world cm), the only places its routed floors may lie.
struct RoutePart {
    Ptr<fusion::BRepBody> body;
    std::string profile;
    std::vector<WorldBox> boxes;
};

// The bodies whose records carry a "route" record, in body order, each once
// with its first route record's profile and the boxes of all its route
// records, placed on the sheet by the part's nest record (a record without
// a box of six finite numbers, or a part whose nest record does not say how
// it lies, gives no box). With `occs` (index-aligned with `bodies`) the
// records come from the run's record cache, else from the body's
// attributes. A body whose records cannot be read is passed over.
std::vector<RoutePart> _tagged_route_parts(ReadCaches* caches, const std::vector<Ptr<fusion::BRepBody>>& bodies,
                                           const std::vector<Part>* occs = nullptr);

// One seed edge per outer loop of every flat face strictly between the
// body's bottom and top (more than 0.001 cm from each) that lies within one
// of `boxes` (0.05 cm slack): the routed floors. No boxes, no floors: a hole's
// floor or a groove's is never taken for a route's. A failing read ends the
// search with what it found.
std::vector<Ptr<fusion::BRepEdge>> _route_pocket_edges(ReadCaches* caches, const Ptr<fusion::BRepBody>& body,
                                                       const std::vector<WorldBox>& boxes);

// One pocket operation "Route pocket (<profile>) - <label>" per routed part
// (strategy pocket, 2d pocket or pocket2d, else contour2d), its floors
// selected as chains, top at the stock top, bottom on the floor, multiple
// depths of the bit less 1 mm (at least 0.5 mm), no stock to leave. A part
// without a floor in its geometry still gets its operation and a note. The
// number of operations added.
int _add_route_ops(ReadCaches* caches, const Ptr<cam::Setup>& setup, const std::vector<RoutePart>& route_parts, const ToolPtr& tool,
                   double bit_dia_cm, const std::string& label, util::Report& report, ParamMisses& misses);

// ---- groove floors ------------------------------------------------------------------

struct GrooveFloor {
    Ptr<fusion::BRepFace> floor_face;
    double depth_cm = 0.0;  // below the part's top
    double width_cm = 0.0;  // the narrower side of the floor's outer loop
};
struct GeometricPockets {
    std::vector<GrooveFloor> floors;  // deepest first; equal depths in face order
    int n_down = 0;                   // groove floors facing the table
    int n_unread = 0;                 // groove floors whose normal could not be read: left out
    int n_shut = 0;                   // groove floors under the part's own material (a slot in its edge)
};

// The groove floors of one part body (see above): a floor within
// min_depth_cm of the top or of the bottom is none; a floor whose normal
// cannot be read is left out and counted; a floor with the part's own
// material over it (a slot in the part's edge, its roof a face facing down)
// is left out and counted as shut, its roof with it. Never throws.
GeometricPockets _geometric_pockets(ReadCaches* caches, const Ptr<fusion::BRepBody>& body, double min_depth_cm = 0.15);

// ---- groove geometry ----------------------------------------------------------------

// Puts the floor faces into the first contour parameter of `param_names`
// that the operation has, by the first method of `methods` that sticks:
// "pocket" (a pocket selection per face), "face" (a face-contour selection
// per face) or "chain" (a closed chain of the face's outer loop). The method
// used, or none (also for no faces). Never throws.
std::optional<std::string> _select_pocket_faces(
    const Ptr<cam::CAMParameters>& prm, const std::vector<Ptr<fusion::BRepFace>>& faces,
    const std::vector<std::string>& param_names = {"pockets", "contours"},
    const std::vector<std::string>& methods = {"pocket", "face", "chain"});

// One chain per seed edge in the first contour parameter of `param_names`
// the operation has; whether it was applied. Never throws.
bool _select_chains(const Ptr<cam::CAMParameters>& prm, const std::vector<Ptr<fusion::BRepEdge>>& seeds,
                    const std::vector<std::string>& param_names = {"contours"});

// ---- groove operations -----------------------------------------------------------------

// A groove floor of a sheet: its body (not read here), floor, depth, width.
struct GroovePart {
    Ptr<fusion::BRepBody> body;
    Ptr<fusion::BRepFace> floor_face;
    double depth_cm = 0.0;
    double width_cm = 0.0;
};

// The groove operations of a sheet: the floors grouped by depth (rounded to
// 3 decimals, deepest first), each depth's floors planned by
// slot_tool_plan against the library's flat end mills and the cutout bit,
// one operation per tool group (the cutout tool when the group's tool is
// none). A groove that nothing can cut is noted ("⚠ ... NOT machined") and
// listed in the report's lines with "!!". The number of operations added.
int _add_geometric_pocket_ops(ReadCaches* caches, const Ptr<cam::Setup>& setup, const std::vector<GroovePart>& parts, const ToolPtr& tool,
                              double bit_dia_cm, const std::string& label, util::Report& report, ParamMisses& misses);

// One groove operation over `seeds` (floor faces): the strategy's kinds in
// order (slot: "slot", "slot2d", "2d slot", then the pocket kinds; pocket:
// "pocket2d", "pocket", "2d pocket", "contour2d"), the tool, the name "Groove
// 6.0 mm wide x 8.0 mm deep (Ø6.0 slot) - <label>", the floors (slot
// operations by "face" then "chain", pocket operations by "pocket", "face",
// "chain"), top at the stock top and bottom on the floor, multiple depths of
// groove_stepdown_cm, a plunge entry, and for a slot the retract 15 mm over
// the stock top and the clearance 10 mm over the retract. When no geometry
// method sticks, the operation is still finished, added and counted, with
// the note to pick the floors in it (as a routed field without a floor is),
// so the note never names an operation that does not exist. 1 when added.
int _add_one_pocket_op(const Ptr<cam::Setup>& setup, const std::vector<Ptr<fusion::BRepFace>>& seeds,
                       const ToolPtr& tool, double bit_dia_cm, double depth_cm, const std::string& label, util::Report& report,
                       ParamMisses& misses, const std::string& strategy = "pocket",
                       const std::vector<double>& widths_cm = {});

namespace detail {
// The first input the setup makes of these strategies (`used` names it), or
// null; a strategy the host does not know is passed over (logged).
Ptr<cam::OperationInput> first_input(const Ptr<cam::Setup>& setup, const std::vector<const char*>& kinds,
                                     std::string* used = nullptr);
// Multiple depths on, each at most stepdown_cm ("maximumStepdown"). Throws
// when the host has no stepdown or refuses it.
void set_stepdown(const Ptr<cam::CAMParameters>& prm, double stepdown_cm);
}  // namespace detail

}  // namespace morvel::machining_setup
