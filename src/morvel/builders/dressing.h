// Carcass dressing of the cabinet builder mixin: face frames, MDF covers,
// bottom covers of upper runs, toe-kicks and plinths, sink and hob openings.
// The builders are CabinetBuilderMixin members (cabinet.h, dressing.cpp);
// this header holds their records, fall-backs and size rules.
//
// Frame: cabinet-local cm; x across from the carcass's left outer face, y from
// the carcass front (y = 0, a face frame and the fronts at negative y)
// backwards, z up from the cabinet's base plane.
#pragma once

#include <array>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "morvel/pure/plans/covers.h"
#include "morvel/pure/construction/slide_spacer.h"
#include "morvel/builders/builder_base.h"

namespace morvel::builders {

// The optional arguments of _build_mdf_covers.
struct MdfCoverOptions {
    double z_lift = 0.0;      // the carcass's z = 0 above the drawn bottom
    Bodies* bodies = nullptr;  // none: the panels reach no caller's list
    std::optional<double> door_t;  // none or 0: the side covers start at the carcass front
    bool flush_left = false, flush_right = false;  // this side's cover starts at the carcass front all the same
};

// One bottom cover of an upper run: its component, its body and the piece it
// was built from (the caller's record).
struct BottomCoverBuilt {
    Ptr<Component> comp;
    Ptr<BRepBody> body;
    const covers::UpperBottomCoverPiece* piece = nullptr;
};

// Wooden drawers behind a face frame. The frame's stiles narrow the carcass
// opening, so the slides sit on spacers fixed to the panels, stacked from the
// stocked board thicknesses to fill what the stile stands in front of the
// panel's face (slide_spacer::stack_for), and the boxes are sized to the
// opening that leaves between the spacers' faces (the frame's opening of
// their column where the spacer fills the gap; narrower where the stock
// makes it thicker) less the slide clearance on each side. `panel_l`,
// `panel_r`: the inner faces of the column's carcass panels; `frame_l`,
// `frame_r`: the frame opening's edges; `stocked`: the board thicknesses (cm).
struct FramedDrawers {
    double box_x0 = 0.0;     // the boxes' left outer face
    double box_width = 0.0;  // each box's outer width
    double spacer_l = 0.0;   // the gap the frame leaves at the left panel; 0: none
    double spacer_r = 0.0;   // and at the right panel
    slide_spacer::Stack stack_l, stack_r;  // the spacers built in those gaps
};
FramedDrawers framed_drawers(double panel_l, double panel_r, double frame_l, double frame_r, double slide_clearance,
                             const std::vector<double>& stocked);

// Beside a blind corner or an inside corner the boxes keep out of the band
// of the fronts they pass, as their fronts do: where that band (`door_trim`
// at an end, a face-framed door beyond the corner) reaches past the side and
// its slide, the slide stands on a spacer of stocked board. The faces the
// slides bear on at each end (framed_drawers' frame edges); none where no end
// needs a spacer.
std::optional<std::pair<double, double>> corner_slide_faces(double cab_width, double cab_thickness,
                                                            const std::array<double, 2>& door_trim, double side_gap,
                                                            double slides, const std::vector<double>& stocked);

// The opening of face-frame column `ci` across (x0, x1): between the outer
// stiles at the carcass's faces and the stiles centred on the dividers,
// every stile `stile_w` wide.
// `end_stiles`, where given, are the outer stiles' widths when wider.
std::pair<double, double> frame_column_opening(double cab_width, double stile_w,
                                               const std::vector<double>& divider_centers, std::size_t ci,
                                               const std::array<double, 2>& end_stiles = {0.0, 0.0});

// The outer stiles' widths of a face frame whose fronts stop `door_trim`
// (and the side gap) short of its ends, beside an appliance's handles: an
// end's stile widens so that the front stopped there still laps it by the
// overlay and no opening shows beside it; `stile_w` where no trim reaches it.
std::array<double, 2> frame_end_stiles(double stile_w, const std::array<double, 2>& door_trim, double side_gap,
                                       double overlap);

// The clear openings (bottom, top) of a face-frame drawer column `n` drawers
// high, from the bottom up: between the bottom and top rails, a mid rail
// `rail_h` high between each two (n counts as 1 below 1).
std::vector<std::pair<double, double>> frame_drawer_openings(double cab_height, double rail_h, int n);

// Wooden drawers behind a face frame: how many of the `wanted` the column
// builds, each opening at least `least` high so that a box passes it (the
// most that leaves, at least 1), the height of those openings, and the band
// (bottom, height) each box keeps within: its opening less `clearance` at
// each rail.
struct FramedDrawerStack {
    int count = 1;
    double opening = 0.0;
    std::vector<std::pair<double, double>> bands;
};
FramedDrawerStack framed_drawer_stack(double cab_height, double rail_h, int wanted, double least, double clearance);

// The plan box (x0, y0, x1, y1) in the sketch's frame of a sink or hob opening: the wanted
// size cut down to leave 5 cm rims at the sides and 3 cm front and back,
// centred on cab_width x structure_depth; none when a side comes out at 1 cm
// or less (or is no number).
std::optional<util::Box> top_opening_rect(double cab_width, double structure_depth, double open_w, double open_d);

// The opening a cabinet's sketch texts ask for: the sink (44 deep) before the
// hob (48 deep), 56 wide unless sink_w_cm / stove_w_cm is set; none when
// neither is set.
struct TopOpeningAsk {
    double open_w;
    double open_d;
    std::string name;  // "Sink_Opening" or "Stove_Opening"
};
std::optional<TopOpeningAsk> top_opening_ask(const TextOv& text_ov);
// Every opening the texts ask for: the sink's, then the hob's (a divided
// cabinet whose compartments each hold one takes both).
std::vector<TopOpeningAsk> top_opening_asks(const TextOv& text_ov);

}  // namespace morvel::builders
