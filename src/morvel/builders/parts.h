// The parts builder mixin: body and sketch primitives, hinge-cup and
// mounting-plate boring, door leaves in every front style (slab, Shaker
// five-piece, routed MDF, aluminium frame with glass) and the styled panel
// face, plus the pure layout of a styled face (_panel_face_rects).
//
// Frame: cabinet-local cm in the cabinet's component; x across, y from the
// carcass front (y = 0) backwards, z up from the carcass floor plane. Fronts
// face -Y: a front against the plane y = r with thickness t spans y from r - t
// to r, and its outward (routed) face lies at y = r - t.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "host/fusion/features.h"
#include "morvel/builders/builder_base.h"
#include "morvel/pure/standards_store/hinge_kinds.h"

namespace morvel::builders {

// The member rectangles of a styled face. `style` tags the shape: a slab
// carries nothing else, a Shaker face stiles, rails, opening and panel, a
// routed MDF face its pocket. Rectangles are plan boxes in the face's plane,
// x along its width and z up: (left x, bottom z, right x, top z).
struct PanelFaceRects {
    using Span = std::pair<double, double>;
    sketch_codes::PanelStyle style = sketch_codes::PanelStyle::Slab;
    std::optional<std::array<Span, 2>> stiles;  // left (x0, x0 + rail_w), right (x1 - rail_w, x1)
    std::optional<std::array<Span, 2>> rails;   // bottom (z0, z0 + rail_w), top (z1 - rail_w, z1)
    std::optional<util::Box> opening;
    std::optional<util::Box> panel;
    std::optional<util::Box> pocket;
};

// Pure: the members of a face x0..x1 by z0..z1. A face whose width or height
// is at most 2 * rail_w + 1 (Shaker) or 2 * route_margin + 1 (MDF) is a slab;
PanelFaceRects _panel_face_rects(double x0, double x1, double z0, double z1, sketch_codes::PanelStyle style, double rail_w,
                                 double tenon, double panel_gap, double route_margin);

// The channel height of gola grips (cm); exported, read by no builder here.
inline constexpr double GOLA_GRIP_H = 5.0;

// What carving a router-bit profile came to: carved, or the reason it was not.
struct MdfRouteResult {
    bool carved = false;
    std::string error;  // empty when carved
    explicit operator bool() const { return carved; }
};

// The optional arguments of _apply_mdf_route_to_door.
struct MdfRouteOptions {
    std::optional<double> offset;     // route margin; none: door.mdf.route_margin
    std::optional<bool> recess;       // none: the style's flag, or true for a file name
    bool chamfer = true;
    std::optional<double> thickness;  // none or 0: no depth clamp
};

// The optional arguments of _bore_hinge_holes.
struct HingeBoring {
    bool hinge_on_left = true;
    hinge_kinds::Kind kind = hinge_kinds::Kind::Concealed;  // a kind that bores a cup
    HingeMount hinge_mode = HingeMount::Side;  // Top bores the flap pattern
    double back_y = 0.0;              // y of the leaf's back face, where the holes start
    std::optional<double> thickness;  // the leaf's thickness; bores are kept this much less HINGE_BACK_MARGIN
    // Side mode: the cup heights from the leaf's bottom edge; none: the
    // usual spread along the edge.
    std::optional<std::vector<double>> cup_zs;
};

// Material left behind a hinge cup or pilot at least (cm).
inline constexpr double HINGE_BACK_MARGIN = 0.3;

using CupCentres = std::vector<std::pair<double, double>>;  // (x, z) in the component

class PartsBuilderMixin : public virtual BuilderBase {
public:
    // Turns a solid leaf into an aluminium frame `profile_width` wide and adds
    // a 0.4 cm glass pane centred in the leaf's thickness; the leaf's back face
    // lies at y = front_y_offset. Returns the pane, or none when no pane was
    // built (an opening of zero size, or an extrude without body). Its
    // sketches, planes and cuts are made in `comp`.
    Ptr<BRepBody> _create_alu_glass_door_body(const Ptr<Component>& comp, const Ptr<Base>& sketch_plane,
                                              const Ptr<BRepBody>& door_body,
                                              double door_x_offset, double door_width, double door_height,
                                              double door_thickness, double profile_width,
                                              const std::string& door_name, Bodies& bodies,
                                              double front_y_offset = 0.0);
    // A flat field ix0..ix1 by iz0..iz1 routed `depth` into the outward face at
    // y = front_face_y. Best effort: a failure is logged as a warning.
    void _cut_route_pocket(const Ptr<Component>& comp, const Ptr<BRepBody>& slab, double ix0, double ix1, double iz0,
                           double iz1, double front_face_y, double depth);
    // <add-in root>/resources/mouldlines.
    std::filesystem::path _mouldlines_dir();
    // Carves a router-bit profile into the slab in place; not carved, with the
    // reason, when it cannot. Only the plain base name of a ".dxf" file in the
    // profile folder is loaded.
    MdfRouteResult _apply_mdf_route_to_door(const Ptr<Component>& comp, const Ptr<BRepBody>& door_body, double x0, double x1,
                                  double z0, double z1, double y_front, const std::string& profile_name,
                                  const MdfRouteOptions& options = {});
    PanelFaceResult _build_panel_face(const Ptr<Design>& design, const Ptr<Component>& comp,
                                      const Ptr<Base>& sketch_plane, const std::string& name, double x0, double x1,
                                      double z_base, double height, double y_face, double thickness,
                                      sketch_codes::PanelStyle panel_style, Bodies& bodies,
                                      const PanelFaceExtras& extras = {}) override;
    // Cups and pilots into one leaf standing on z = 0 with its left edge at
    // door_x_offset; returns the cup centres (x, z), empty after a failure.
    CupCentres _bore_hinge_holes(const Ptr<Component>& comp, const Ptr<BRepBody>& door_body, double door_x_offset,
                                 double door_width, double door_height, const HingeBoring& options = {});
    // Says that a leaf whose hinged edge (`span` cm) is too short for two
    // hinges of the kind clear of each other is built as a fixed front.
    void _tell_unhung(const Ptr<Component>& comp, const Ptr<BRepBody>& leaf, double span,
                      const hinge_kinds::HingeKind& kind);
    // Mounting-plate holes in the carcass panel at the hinge edge, at the
    // given cabinet-local cup heights. Never throws.
    // `reach`: how far from the leaf's hinge edge the panel may stand (cm).
    void _bore_plate_holes(const Ptr<Component>& comp, const Bodies& bodies, bool hinge_on_left, double door_x0,
                           double door_x1, const std::vector<double>& cup_zs, double reach = 1.0);
    // The widest face-frame stile a framed leaf's hinge edge lies over, cm.
    static constexpr double FRAME_STILE_REACH_CM = 6.0;
    // The farthest a frameless leaf stopped short of its hinge end may stand
    // off the panel it hangs on, its plates on packers (cm).
    static constexpr double PACKER_REACH_CM = 6.0;

    std::size_t _hang_side_leaf(const Ptr<Component>& comp, const Bodies& bodies, const Ptr<BRepBody>& leaf, double x,
                                double w, double h, bool hinge_left, double lift, double thickness,
                                bool alu_frame = false, double back_y = 0.0) override;

    Ptr<ConstructionPlane> _plane_z(const Ptr<Component>& comp, const Ptr<Base>& base_plane, double dz) override;
    Ptr<BRepBody> _rect_body(const Ptr<Component>& comp, const Ptr<Base>& plane, const std::string& sketch_name,
                             const SketchRect& rect, double height, const std::string& body_name = "") override;
    void _lift_bodies(const Ptr<Component>& comp, const Bodies& movers, double dz) override;
    void _cut_into(const Ptr<Component>& comp, const Ptr<BRepBody>& target, const Ptr<BRepBody>& tool) override;
    void _set_length_param(const Ptr<Design>& design, const std::string& name, double value_cm,
                           units::Unit unit, const std::string& comment) override;

    std::optional<Bodies> create_cabinet_door(const Ptr<Design>& design, const Ptr<Base>& sketch_plane,
                                              double cab_width, double cab_height, double cab_depth,
                                              double cab_thickness, units::Unit unit, Bodies& bodies,
                                              const DoorOptions& options = {}) override;
    // Carves the style into a slab leaf (or a flat field when carving fails)
    // and records the route; a leaf too small for the margin stays plain.
    // Returns what the carving came to (not carved, no reason, for a plain leaf).
    MdfRouteResult _route_mdf_leaf(const Ptr<Component>& comp, const Ptr<BRepBody>& slab, double x, double w, double h,
                         double y_face, const std::string& edge_profile, double thickness);

    // ---- door style, leaf count and the door step ----
    // (panel style, edge profile): the dialog's doorStyle and mdfEdgeProfile,
    // replaced by the sketch texts' door_panel_style and mdf_profile.
    std::pair<sketch_codes::PanelStyle, std::string> _door_panel_style(const BuildChoices& choices,
                                                          const TextOv& text_ov = {}) override;
    // Two leaves when forced or when cab_width is above door.smart_single_max_cm.
    bool _smart_door_is_double(double cab_width, bool force_double = false) override;
    // Hangs one cabinet's (or compartment's) doors, repaints every body and,
    // for a gola cabinet, cuts the top gola channel.
    void _add_cabinet_doors(const Ptr<Design>& design, const BuildChoices& choices,
                            const Ptr<Base>& sketch_plane, const Ptr<Component>& cab_comp, double cab_width,
                            double cab_height, double cab_depth, double cab_thickness, units::Unit unit,
                            bool is_upper, Bodies& bodies, const DoorStepOptions& options = {}) override;

    // ---- drawers and gola channels ----
    // The three aluminium gola drawers (front, floor, back each); returns the
    // nominal gola grid, empty after a failure.
    GolaGrid create_aluminum_drawers(const Ptr<Design>& design, const Ptr<Base>& sketch_plane, double cab_width,
                                     double cab_height, double cab_depth, double cab_thickness, Bodies& bodies,
                                     const AluDrawerOptions& options = {}) override;
    // The C and J channels in the given vertical panels, their pocket records
    // and the top recess.
    void create_gola_cutouts(const Ptr<Design>& design, const Bodies& side_bodies, double cab_width,
                             double cab_height, double cab_thickness, const std::vector<double>& z_list,
                             const std::vector<double>& front_h_list, const GolaCutOptions& options = {}) override;
    void _cut_gola_top_recess(const Ptr<Component>& target_comp, const Ptr<BRepBody>& top_body, double cab_width,
                              double cab_height, double cab_thickness, double gola_depth, double x0 = 0.0,
                              std::optional<double> x1 = std::nullopt) override;
    void create_cabinet_top_gola(const Ptr<Design>& design, const Ptr<Base>& sketch_plane, double cab_width,
                                 double cab_height, double cab_thickness, const Bodies& side_bodies,
                                 const TopGolaOptions& options = {}) override;
    // drawer_count grooved wooden boxes stacked from the floor, with optional
    // overlay fronts.
    void create_drawers(const Ptr<Design>& design, const Ptr<Base>& sketch_plane, double cab_width,
                        double cab_height, double cab_depth, double cab_thickness, int drawer_count,
                        double drawer_ply, double drawer_base_ply, double groove_height, double drawer_spacing,
                        double slides_thickness, double drawer_height, double drawer_width, double drawer_depth,
                        Bodies& bodies, const DrawerOptions& options = {}) override;
    // Slab drawer fronts under gola bands, the channels in the side panels and
    // the top recess.
    void build_drawer_gola_fronts(const Ptr<Design>& design, const Ptr<Base>& sketch_plane,
                                  const Ptr<Component>& cab_comp, double cab_width, double cab_height,
                                  double cab_thickness, int drawer_count, double door_thickness,
                                  const Bodies& side_bodies, Bodies& bodies,
                                  const GolaFrontOptions& options = {}) override;

protected:
    PartsBuilderMixin() = default;
};

}  // namespace morvel::builders
