// The cabinet builder mixin: a cabinet's carcass fittings. This part holds
// shelves with System 32 pin holes (and line boring), LED lighting grooves
// and the spacer extensions of a carcass built at reduced width; the
// covers, toe-kicks, countertops, face frames and interiors join it later.
//
// Frame: cabinet-local cm in the cabinet's component; x across (the carcass
// from 0 to its width), y from the carcass front (y = 0) backwards, z up from
// the caller's sketch plane, the carcass floor plane.
#pragma once

#include <string>

#include "host/core/user_interface.h"
#include "morvel/builders/builder_base.h"
#include "morvel/builders/countertops.h"
#include "morvel/builders/dressing.h"

namespace morvel::builders {

class CabinetBuilderMixin : public virtual BuilderBase {
public:
    // Countertops (countertops.cpp): one slab per run of abutting straight
    // records, one per L and per island record, their sink and hob openings,
    // then the join of all slabs into the component "Countertops". Writes s0
    // into every straight record; appends its report to `diag` when given.
    // Returns the number of countertop bodies after the join, 0 after a
    // failure (shown in one message box). `room` is the drawn room's ring
    // (the walls' inside faces, plan): no gap is bridged through a wall.
    // `standing` are the built cabinets beside the stone: a slab is cut
    // clear of each that stands through its height.
    int _build_countertops(const Ptr<Design>& design, const BuildChoices& choices,
                           const Ptr<host::core::UserInterface>& ui, std::vector<CountertopSlabRecord>& slabs,
                           std::vector<std::string>* diag = nullptr,
                           const std::vector<CountertopPiece>* extra_pieces = nullptr,
                           const std::vector<util::Vec2>& room = {},
                           const std::vector<countertop_plan::Standing>& standing = {});
    // Copies every piece into one new component "Countertops", removes the
    // sources and joins the copies that touch; returns the body count.
    int _join_countertops(const Ptr<Design>& design, const std::vector<CountertopPiece>& pieces,
                          const CountertopLog& log_fn = {});

    // Grooves for LED profiles: across the top panel's underside and up the
    // inner face of each side, slot_distance behind the front. A groove whose
    // panel is not given is skipped (and logged): without its panel the cut
    // would reach every body it meets.
    void create_lighting_slots(const Ptr<Design>& design, const Ptr<Base>& sketch_plane, const Ptr<Component>& cab_comp,
                               const Ptr<BRepBody>& left_body, const Ptr<BRepBody>& right_body,
                               const Ptr<BRepBody>& top_body, const CarcassSizes& carcass, double side_height,
                               double slot_width, double slot_depth, double slot_distance);
    // The bound bodies are taken by value: callers may pass elements of
    // `bodies`, which grows here.
    // Shelves across one opening, their pin holes (or the whole line-bored
    // column) drilled into the two bounding bodies and recorded on them.
    void _fill_shelves(const Ptr<Component>& cab_comp, const Ptr<Base>& sketch_plane, double x_left_inner,
                       double x_right_inner, double structure_depth, double cab_height, double cab_thickness,
                       int shelf_count, Ptr<BRepBody> left_bound_body, Ptr<BRepBody> right_bound_body,
                       Bodies& bodies, const BuildChoices& choices,
                       const std::string& name_prefix = "Cabinet_Shelf");
    // Extends the base and top panels across the spacer zones beside a carcass
    // built at reduced width and closes each zone's front with a filler: up
    // to the zone's outer door thickness, which the perpendicular run's front
    // takes, or over the whole zone where it ends in line with a cabinet of
    // its own run (`full_left`, `full_right`); a full zone's filler runs on
    // past the zone's outer end by `scribe_left` / `scribe_right`, scribed to
    // a wall standing off it. A failure ends the call with a warning in the
    // log.
    void _build_spacer_extensions(const Ptr<Design>& design, const BuildChoices& choices,
                                  const Ptr<Component>& cab_comp, const Ptr<Base>& sketch_plane, double cab_width,
                                  double cab_height, double cab_thickness, double structure_depth,
                                  double spacer_left, double spacer_right, Bodies& bodies, bool full_left = false,
                                  bool full_right = false, double scribe_left = 0.0, double scribe_right = 0.0);

    // One cabinet: the carcass and the interior of `interior_type` (shelves,
    // none, drawers, a combo, the cooker housing or a lift-up),
    // then the common tail (face frame, sink or hob opening, LED slots). A
    // cabinet with dividers goes whole to the divided builder. Every failure
    // is shown in one message box ("Cabinet interior creation failed: ") and
    // ends in a status that is not built; sizes too small to build are refused
    // the same way before the host is reached.
    InteriorStatus _build_cabinet_interior(const Ptr<host::core::UserInterface>& ui, const Ptr<Design>& design,
                                           const BuildChoices& choices, const Ptr<Component>& cab_comp,
                                           const Ptr<Base>& sketch_plane, sketch_codes::Interior interior_type,
                                           double cab_width, double cab_height, double cab_depth,
                                           double cab_thickness, double back_thickness, double structure_depth,
                                           units::Unit unit, bool is_upper, Bodies& bodies,
                                           const InteriorOptions& options = {});

    // The five carcass panels (base, left and right side, back, top), appended
    // in that order; the sides are handed back (none when a side made no body).
    std::pair<Ptr<BRepBody>, Ptr<BRepBody>> _build_carcass(const Ptr<Component>& cab_comp,
                                                           const Ptr<Base>& sketch_plane, double cab_width,
                                                           double cab_height, double cab_depth,
                                                           double cab_thickness, double structure_depth,
                                                           Bodies& bodies, Ptr<BRepBody>* bottom = nullptr);

    // ---- divided cabinets (divided.cpp) ----
    // One cabinet split by full-height dividers at `divider_centers`
    // (ascending): the shell, the dividers, each compartment's shelves or
    // drawers and its fronts (or one face frame over all of them), the sink or
    // hob opening its sketch texts ask for, and the LED slots. A failure is
    // shown once ("Divided cabinet creation failed: ") and gives false.
    bool _build_divided_cabinet_interior(const Ptr<host::core::UserInterface>& ui, const Ptr<Design>& design,
                                         const BuildChoices& choices, const Ptr<Component>& cab_comp,
                                         const Ptr<Base>& sketch_plane, sketch_codes::Interior interior_type,
                                         const CarcassSizes& carcass, units::Unit unit, bool is_upper,
                                         Bodies& bodies, const std::vector<double>& divider_centers,
                                         const InteriorOptions& options) override;

    // ---- carcass dressing (dressing.cpp) ----
    std::optional<build_choices::Overlay> _ff_resolve_style(const BuildChoices& choices,
                                                 sketch_codes::Construction construction_style,
                                                 sketch_codes::Interior interior_type) override;
    util::Json _ff_door_meta(const BuildChoices& choices,
                             const std::optional<std::vector<util::Json>>& door_plan, std::size_t idx) override;
    // A face frame's door column: its door plan entry, and the hinge side
    // the cabinet's codes write (HL / HR), when they write one.
    static util::Json _ff_door_column(util::Json door, const TextOv& text_ov);
    // The front of one face-frame opening, a box in the front's plane
    // (x0, z0, x1, z1), from the opening's box and the walls about it that a
    // front may reach to (its left and right dividers or carcass sides, the
    // rails below and above), under the face frame's front rules; where the
    // overlay leaves no front, x1 <= x0 or z1 <= z0, and the caller builds
    // none.
    static util::Box _ff_front_rect(const util::Box& opening, const util::Box& walls,
                                    build_choices::Overlay overlay, const build_standard::FaceFrame& rules);
    // Stiles, rails and the fronts of every column; exactly one plan per
    // column (divider_centers.size() + 1), otherwise nothing is built. A
    // failure is shown once ("Face frame error:\n" and the trail). Where
    // `door_trim` stops the fronts short of an end, they stop there and that
    // end's stile widens under them (frame_end_stiles); `frame_trim` stops
    // an end's stile short of that end (another run's frame stands there).
    void _build_face_frame(const Ptr<Design>& design, const BuildChoices& choices, const Ptr<Component>& cab_comp,
                           const Ptr<Base>& sketch_plane, double cab_width, double cab_height, double cab_depth,
                           double cab_thickness, units::Unit unit, Bodies& bodies,
                           build_choices::Overlay overlay, const util::Json& column_plans,
                           const std::vector<double>& divider_centers, double door_thickness,
                           sketch_codes::PanelStyle panel_style, const std::string& edge_profile,
                           const std::array<double, 2>& door_trim = {0.0, 0.0},
                           const std::array<double, 2>& frame_trim = {0.0, 0.0}) override;
    // The sink or hob opening through `top_body`: the rectangle `at` when
    // given (a divided cabinet's compartment), else top_opening_rect's. A
    // missing top panel or a failure ends it with a warning in the log.
    void _cut_top_opening(const Ptr<Component>& cab_comp, const Ptr<Base>& sketch_plane,
                          const Ptr<BRepBody>& top_body, double cab_width, double structure_depth, double cab_height,
                          double cab_thickness, double open_w, double open_d, const std::string& name,
                          const std::optional<util::Box>& at = std::nullopt) override;
    // MDF covers on the side faces over their spans (drawn z) and a bottom
    // skin set back by `bottom_margin`; a failure ends it with a warning.
    void _build_mdf_covers(const Ptr<Design>& design, const BuildChoices& choices, const Ptr<Component>& cab_comp,
                           const Ptr<Base>& sketch_plane, double cab_width, double cab_depth, double cover_t,
                           const std::optional<covers::Span>& left_span, const std::optional<covers::Span>& right_span,
                           std::optional<double> bottom_margin, const MdfCoverOptions& options = {});
    // One component and cover body per planned piece of an upper run; a
    // failing piece is logged ("Bottom cover piece %d failed") and skipped.
    // Returns the number of covers built.
    int _build_upper_bottom_covers(const Ptr<Design>& design, const BuildChoices& choices,
                                   const std::vector<covers::UpperBottomCoverPiece>* pieces,
                                   std::vector<BottomCoverBuilt>* out = nullptr);
    // The stand-alone toe-kick frame: two full-depth ends, a back and a front rail.
    void _build_single_toekick(const Ptr<Component>& comp, const Ptr<Base>& plane, double length, double depth,
                               double height, double thick, Bodies& bodies);
    // The plinth under a raised cabinet, from x0 over cab_width: a set-back
    // front strip and two side strips; a failure ends it with a warning.
    void _build_toekick_plinth(const Ptr<Component>& cab_comp, const Ptr<Base>& sketch_plane, double cab_width,
                               double structure_depth, double thickness, double tk_height, Bodies& bodies,
                               double x0 = 0.0);
    // The plinth under a raised L corner unit, in the L builder's frame (the
    // backs along x = 0 and y = 0, the arms' fronts at y = Dx and x = Dy): a
    // set-back front strip along each arm, the X arm's running through the
    // inside corner, and a strip across each arm end up to the back panel.
    void _build_L_toekick_plinth(const Ptr<Component>& cab_comp, const Ptr<Base>& sketch_plane, double Lx,
                                 double Ly, double Dx, double Dy, double back_thickness, double thickness,
                                 double tk_height, Bodies& bodies);

    // The smallest outer size of a cabinet that is built (cm).
    static constexpr double MIN_CABINET_CM = 12.0;

    // The face frame's stile width: the dialog's, else the standard's.
    double _ff_stile_width(const BuildChoices& choices);
    // Its rail height: the dialog's, else the standard's.
    double _ff_rail_height(const BuildChoices& choices);
    // The drawers a face-frame column of `wanted` builds (framed_drawer_stack,
    // each opening at least the standard's cooker_plan.drawer_min high); fewer
    // than asked is a line of the job's summary naming `who`.
    FramedDrawerStack _framed_drawer_stack(const BuildChoices& choices, const std::string& who, double cab_height,
                                           int wanted, double clearance);
    // The slide spacers of face-framed drawers (framed_drawers): on each
    // panel the frame stands in front of, the stack fit.stack_l / _r, one
    // part a layer from the panel outwards, full height between floor and
    // top, `depth` deep, named <prefix>Drawer_Slide_Spacer_L and
    // <prefix>Drawer_Slide_Spacer_R (one layer) or Drawer_Slide_Spacer_L1,
    // Drawer_Slide_Spacer_L2, ... (stacked). A stack that misses its gap by more than
    // slide_spacer::FILL_TOLERANCE_CM is a line of the job's summary.
    void _build_slide_spacers(const Ptr<Component>& cab_comp, const Ptr<Base>& sketch_plane,
                              const FramedDrawers& fit, double panel_l, double panel_r, double cab_height,
                              double cab_thickness, double depth, const std::string& prefix,
                              Bodies& bodies) override;

protected:
    CabinetBuilderMixin() = default;

private:
    // One cabinet's interior under way (cabinet.cpp): its arguments, the
    // face-frame overlay and column plan, the door thickness.
    struct InteriorRun;
    // One function per interior, then the tail every interior shares.
    void _shelf_interior(InteriorRun& r);
    void _structure_interior(InteriorRun& r);
    void _drawer_interior(InteriorRun& r);
    void _combo_interior(InteriorRun& r);
    BuildStatus _cooker_interior(InteriorRun& r);
    void _liftup_interior(InteriorRun& r);
    // The doors of a shelf or structure-only cabinet, or its face-frame door column.
    void _doors_or_door_column(InteriorRun& r);
    void _interior_tail(InteriorRun& r);
    // How high over the cabinet's underside its sink's bowl reaches down to
    // (cm); none without a sink.
    std::optional<double> _bowl_floor(const InteriorRun& r) const;

    // One divided cabinet under way (divided.cpp): the shell and dividers,
    // one function per compartment interior, the gola rows of its aluminium
    // compartments, and the finish every divided cabinet shares.
    struct DividedRun;
    void _divided_shell(DividedRun& r);
    void _compartment_shelves(DividedRun& r, std::size_t ci);
    void _compartment_drawers(DividedRun& r, std::size_t ci);
    bool _compartment_oven(DividedRun& r, std::size_t ci);
    void _divided_gola_channels(DividedRun& r);
    void _divided_finish(DividedRun& r);
    // The compartments that hang doors (`ovens` hold an oven and take none),
    // and where each opening asked for is placed with those doors.
    std::vector<bool> _divided_doors(const DividedRun& r, const std::vector<std::size_t>& ovens) const;
    std::vector<PlacedTopOpening> _divided_openings(const DividedRun& r, const std::vector<bool>& has_doors) const;
    // How high over the underside the sink's bowl over compartment `ci`
    // reaches down to; none when no bowl stands over it.
    std::optional<double> _compartment_bowl_floor(const DividedRun& r, std::size_t ci) const;
};

}  // namespace morvel::builders
