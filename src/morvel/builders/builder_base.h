// The shared base of the builder mixins. Every mixin derives virtually from
// BuilderBase, and the combined Builder (builder.h) derives from every mixin,
// so that there is one BuilderBase in a Builder. A mixin reaches an operation
// of another mixin through this base: the operation is declared here as a
// pure virtual member and the mixin that owns it overrides it. A mixin on its
// own is therefore abstract; only the combined Builder is made.
//
// When a later mixin needs an operation of another one, declare it here (with
// the types of its arguments) and mark the owner's member `override`.
#pragma once

#include <array>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include "host/core/geometry.h"
#include "host/core/user_interface.h"
#include "host/fusion/brep.h"
#include "host/fusion/design.h"
#include "host/fusion/features.h"
#include "host/fusion/sketch.h"
#include "morvel/pure/plans/build_choices.h"
#include "morvel/pure/plans/build_standard.h"
#include "morvel/pure/plans/corner_plan.h"
#include "morvel/pure/plans/sketch_codes.h"
#include "util/json.h"
#include "units.h"
#include "util/plan_geometry.h"
#include "morvel/core/diagnostics.h"

namespace morvel::builders {

template <class T>
using Ptr = std::shared_ptr<T>;
using host::fusion::BRepBody;
using host::fusion::Component;
using host::fusion::ConstructionPlane;
using host::fusion::Design;
using Bodies = std::vector<Ptr<BRepBody>>;
using host::core::Base;
using build_choices::BuildChoices;
using build_standard::BuildStandard;

// A rectangle to draw, (x0, y0, x1, y1): two opposite corners in a sketch's
// own coordinates, in either order, as the host's two-point rectangle takes
// them. It is no plan box (util::Box, minimum corner first): the corners
// are drawn in the order given, which decides the sketch's lines and so the
// body's. A box is a rectangle to draw as it is.
using SketchRect = std::array<double, 4>;

// Where a leaf's hinges sit: on its side (a door, hung on mounting plates
// on the panel at its hinge edge) or along its top (a lift-up flap).
enum class HingeMount { Side, Top };

// The optional arguments of create_cabinet_door.
struct DoorOptions {
    bool is_double = false;
    double door_thickness = 1.8;
    bool is_upper = false;
    Ptr<Component> comp;                     // none: the design's root component
    std::optional<double> top_gap_override;  // none: reveals.door_top_gap; 0 counts
    sketch_codes::DoorMaterial door_style = sketch_codes::DoorMaterial::Solid;  // AluGlass: the framed glass leaf
    double alu_profile_width = 2.0;
    double x_base = 0.0;
    std::optional<bool> single_hinge_left;   // none: left
    double front_y_offset = 0.0;             // y of the leaf's back face
    double z_base = 0.0;
    sketch_codes::PanelStyle panel_style = sketch_codes::PanelStyle::Slab;
    std::string edge_profile = "ogee";
    std::optional<std::string> name_prefix;  // none or "": "Cabinet_Door"
    HingeMount hinge_mode = HingeMount::Side;
};

// The trailing, defaulted arguments of _build_panel_face.
// The shaker rail width and tenon are the shop standard's
// (door.shaker.rail_w, door.shaker.tenon; the built-in standard's where it
// holds no number).
struct PanelFaceExtras {
    std::string edge_profile = "ogee";
    bool hinge_left = true;
};

// The codes of one drawn cabinet's sketch texts, as the planning read them
// (`from_texts` false: the cabinet has no texts, and nothing overrides the
// dialog); each code unset where no text sets it.
using TextOv = sketch_codes::Codes;
// A compartment's own codes, one entry per compartment from the left; none
// where a compartment sets none.
using CompartmentPlan = std::vector<std::optional<sketch_codes::Codes>>;

// The optional arguments of _add_cabinet_doors.
struct DoorStepOptions {
    std::optional<int> force_count;  // none: doors from the dialog; else 0, 1 or 2 leaves
    double x_base = 0.0;
    bool do_top_gola = true;          // false: no top gola channel and no mid-height split
    TextOv text_ov;                   // from_texts false: no sketch texts
    std::optional<sketch_codes::PanelStyle> panel_style_override;
    std::optional<std::string> edge_profile_override;
    // The leaves stop this much short of the span's left and right ends
    // (a perpendicular run's door band at that end), cm.
    double trim_left = 0.0, trim_right = 0.0;
};

// The optional arguments of create_aluminum_drawers.
struct AluDrawerOptions {
    double door_thickness = 1.8;
    double slider_length = 45.0;
    sketch_codes::AluConfig config_type = sketch_codes::AluConfig::PGH;
    Ptr<Component> comp;                   // none: the design's root component
    double x_base = 0.0;
    std::optional<double> front_x_start;   // none: x_base + 0.3 (0 counts)
    std::optional<double> front_x_end;     // none: x_base + cab_width - 0.3
    sketch_codes::PanelStyle panel_style = sketch_codes::PanelStyle::Slab;
    std::string edge_profile = "ogee";
    // The lowest a sink's bowl over the set reaches, in the plane's z: a
    // drawer whose box (bottom and back) would stand above it gets no box,
    // its front built as a fixed front, told. None: no bowl.
    std::optional<double> bowl_floor;
};

// The gola grid of the aluminium drawer set: nominal zone bottoms and
// heights, bottom zone first; both empty when the drawer set failed.
struct GolaGrid {
    std::vector<double> z_list;
    std::vector<double> front_h_list;
};

// The optional arguments of create_gola_cutouts.
struct GolaCutOptions {
    Ptr<Component> comp;       // none: the design's root component
    Ptr<BRepBody> top_body;    // none: no top recess
    // The x range of the compartment whose panels are cut. None: the whole
    // carcass, with the cutting tool centred on x = 0 and reaching cab_width
    // to each side. Given: the tool is centred on the range, reaches its
    // width to each side, and the top recess runs over the range only.
    std::optional<std::pair<double, double>> x_range;
};

// The optional arguments of create_cabinet_top_gola.
struct TopGolaOptions {
    Ptr<BRepBody> top_body;               // none: no top-panel strip
    Ptr<Component> comp;                  // none: the design's root component
    std::optional<double> gola_top_z;     // none: the underside of the top panel
    std::optional<std::pair<double, double>> x_span;  // none: (0, cab_width)
};

// The optional arguments of create_drawers.
struct DrawerOptions {
    std::optional<double> custom_drawer_depth;  // replaces drawer_depth when set and not 0
    bool create_front_panels = false;
    double front_panel_spacing = 0.2;
    double door_thickness = 1.8;
    Ptr<Component> comp;                        // none: the design's root component
    double x_base = 0.0;
    std::optional<double> front_x_start;        // none: x_base (0 counts)
    std::optional<double> front_panel_width;    // none: cab_width
    sketch_codes::PanelStyle panel_style = sketch_codes::PanelStyle::Slab;
    std::string edge_profile = "ogee";
    // The deepest box that keeps clear of the back panel (the structure depth
    // less a clearance); none: only cab_depth - cab_thickness limits it.
    std::optional<double> max_depth;
    // The fronts another builder makes for these boxes (a gola grip's), as
    // (bottom, height) from the bottom up, one per box; the boxes stand
    // behind them as behind fronts of their own. Empty: none.
    std::vector<std::pair<double, double>> front_bands;
    // The bands are a face frame's openings (less a clearance at each
    // rail), not fronts: the summary says so of a box cut to one.
    bool bands_are_frame = false;
    // The lowest a sink's bowl over the boxes reaches, in the plane's z: a
    // box that would stand above it is not built (the bowl stands where it
    // would run), its front kept as a fixed front, told. None: no bowl.
    std::optional<double> bowl_floor;
    // Where given, the numbers (from 1, the bottom up) of the drawers left
    // as fixed fronts under the bowl are added to it, for the builder that
    // makes their fronts (a gola grip's, a face frame's).
    std::vector<int>* fixed_fronts = nullptr;
    // No builder makes these boxes' fronts (NFP on wooden drawers, in a
    // face frame too): a drawer left out under the bowl leaves its opening
    // open, with no fixed front either, and is told so.
    bool no_fronts = false;
};

// The optional arguments of build_drawer_gola_fronts.
struct GolaFrontOptions {
    double x_base = 0.0;
    std::optional<double> front_x_start;  // none: x_base
    std::optional<double> front_x_end;    // none: x_base + cab_width
    std::string name_prefix = "Drawer";
    Ptr<BRepBody> top_body;               // none: no top recess
    // The drawers (from 1, the bottom up) with no box under a sink's bowl:
    // their fronts are fixed fronts, "Sink_Front_Panel_N".
    std::vector<int> fixed_fronts;
};

// A divided cabinet's sink or hob opening as it placed it: one record per
// opening the cabinet asked for, `name` "Sink_Opening" or "Stove_Opening",
// the size asked (`open_w` x `open_d`), the compartment it went to; `rect`
// (x0, y0, x1, y1 in the cabinet's sketch frame) none when it fits no
// compartment and is not cut. The countertop cuts the stone over the same
// rectangle, or not at all.
struct PlacedTopOpening {
    std::string name;
    double open_w = 0.0, open_d = 0.0;
    std::size_t compartment = 0;
    std::optional<util::Box> rect;
};

// One carcass's sizes (cm): its outer width, height and depth, the panel and
// back thickness, and the structure depth the sides, base and top run to
// (the depth less the back).
struct CarcassSizes {
    double width = 0.0, height = 0.0, depth = 0.0;
    double thickness = 0.0, back_thickness = 0.0, structure_depth = 0.0;
};

// The optional arguments of _build_cabinet_interior (all none by default).
struct InteriorOptions {
    util::Json lighting_params;                    // null or {enabled, slot_width, slot_depth, slot_distance}
    std::optional<std::vector<double>> divider_positions;
    std::optional<std::vector<util::Json>> door_plan;  // per-compartment door counts 0, 1 or 2
    std::optional<CompartmentPlan> compartment_plan;  // handed to the divided builder only
    std::optional<int> shelf_count_override;
    std::optional<int> drawer_count_override;
    std::optional<sketch_codes::DrawerStyle> drawer_style_override;
    TextOv text_ov;
    sketch_codes::Construction construction_style = sketch_codes::Construction::Frameless;
    // The doors stop this much short of the carcass's left and right ends:
    // where an end meets the front of a perpendicular run, its doors' band.
    std::array<double, 2> door_trim{0.0, 0.0};
    // A face frame's end stiles stop this much short of the carcass's left
    // and right ends: at an inside corner, where the other run's frame stands.
    std::array<double, 2> frame_trim{0.0, 0.0};
    util::Json* slots = nullptr;                   // the caller's appliance slot list (an array), or none
    // Written by a divided cabinet with the openings it asks for, in the
    // order it placed them.
    std::vector<PlacedTopOpening>* top_openings = nullptr;
    // Where an undivided cabinet's sink or hob opening is cut (x0, y0, x1, y1
    // in its sketch frame): under the bowl or hob and the stone's cut-out,
    // which stand over the drawn outline, not the carcass an end cover
    // narrows. None: centred on the carcass.
    std::optional<util::Box> top_opening_at;
    Ptr<BRepBody>* bottom_panel = nullptr;         // written with the carcass's bottom panel, or none
};

// What became of one cabinet: `built` is false after a handled failure, a
// refused size or an unknown interior type, with the reason in `error`, so a
// build summary never counts that cabinet as built.
struct InteriorStatus {
    bool built = true;
    bool handed_on = false;  // a divided cabinet went to the divided builder
    std::string error;
    // The carcass's bottom panel as built (a hung cabinet's hood opening is
    // cut through it); none when the interior built none.
    Ptr<BRepBody> bottom_panel;
};

// What became of one cabinet of the corner, tower, fridge and cooker-housing
// builders: `built` is false after a refused size or a handled failure, with
// the reason in `error`, so a build summary never counts it as built.
struct BuildStatus {
    bool built = true;
    std::string error;
    Ptr<BRepBody> bottom_panel;  // the carcass's bottom panel "Cabinet_Base" as built, or none
};

struct PanelFaceResult {
    Bodies created;               // every body built, in creation order
    Ptr<BRepBody> hinge_target;   // the body the hinge cups go into, or none
};

struct FramedDrawers;  // dressing.h

class BuilderBase {
public:
    virtual ~BuilderBase() = default;

    // ---- body and sketch primitives (parts builder) ----
    virtual Ptr<ConstructionPlane> _plane_z(const Ptr<Component>& comp, const Ptr<Base>& base_plane, double dz) = 0;
    virtual Ptr<BRepBody> _rect_body(const Ptr<Component>& comp, const Ptr<Base>& plane, const std::string& sketch_name,
                                     const SketchRect& rect, double height, const std::string& body_name = "") = 0;
    virtual void _lift_bodies(const Ptr<Component>& comp, const Bodies& movers, double dz) = 0;
    virtual void _cut_into(const Ptr<Component>& comp, const Ptr<BRepBody>& target, const Ptr<BRepBody>& tool) = 0;
    virtual void _set_length_param(const Ptr<Design>& design, const std::string& name, double value_cm,
                                   units::Unit unit, const std::string& comment) = 0;

    // ---- doors and fronts (parts builder) ----
    // Hangs a side-hung leaf standing on z = 0 with its left edge at x and its
    // back face on y = back_y: cups and pilots in it (an aluminium frame, which
    // takes no cup, gets its frame hinges recorded instead) and the mounting
    // plates on the panel at its hinge edge. `lift` is the leaf's move after
    // this; the leaf's bodies are not moved here. Returns the hinge count.
    virtual std::size_t _hang_side_leaf(const Ptr<Component>& comp, const Bodies& bodies, const Ptr<BRepBody>& leaf,
                                        double x, double w, double h, bool hinge_left, double lift,
                                        double thickness, bool alu_frame = false, double back_y = 0.0) = 0;
    virtual std::optional<Bodies> create_cabinet_door(const Ptr<Design>& design, const Ptr<Base>& sketch_plane,
                                                      double cab_width, double cab_height, double cab_depth,
                                                      double cab_thickness, units::Unit unit,
                                                      Bodies& bodies, const DoorOptions& options = {}) = 0;
    virtual PanelFaceResult _build_panel_face(const Ptr<Design>& design, const Ptr<Component>& comp,
                                              const Ptr<Base>& sketch_plane, const std::string& name, double x0,
                                              double x1, double z_base, double height, double y_face,
                                              double thickness, sketch_codes::PanelStyle panel_style, Bodies& bodies,
                                              const PanelFaceExtras& extras = {}) = 0;

    // ---- door style, leaf count and door step (parts builder) ----
    virtual std::pair<sketch_codes::PanelStyle, std::string> _door_panel_style(const BuildChoices& choices,
                                                                               const TextOv& text_ov = {}) = 0;
    virtual bool _smart_door_is_double(double cab_width, bool force_double = false) = 0;
    virtual void _add_cabinet_doors(const Ptr<Design>& design, const BuildChoices& choices,
                                    const Ptr<Base>& sketch_plane, const Ptr<Component>& cab_comp, double cab_width,
                                    double cab_height, double cab_depth, double cab_thickness,
                                    units::Unit unit, bool is_upper, Bodies& bodies,
                                    const DoorStepOptions& options = {}) = 0;

    // ---- drawers and gola channels (parts builder) ----
    virtual GolaGrid create_aluminum_drawers(const Ptr<Design>& design, const Ptr<Base>& sketch_plane,
                                             double cab_width, double cab_height, double cab_depth,
                                             double cab_thickness, Bodies& bodies,
                                             const AluDrawerOptions& options = {}) = 0;
    virtual void create_gola_cutouts(const Ptr<Design>& design, const Bodies& side_bodies, double cab_width,
                                     double cab_height, double cab_thickness, const std::vector<double>& z_list,
                                     const std::vector<double>& front_h_list, const GolaCutOptions& options = {}) = 0;
    virtual void _cut_gola_top_recess(const Ptr<Component>& target_comp, const Ptr<BRepBody>& top_body,
                                      double cab_width, double cab_height, double cab_thickness, double gola_depth,
                                      double x0 = 0.0, std::optional<double> x1 = std::nullopt) = 0;
    virtual void create_cabinet_top_gola(const Ptr<Design>& design, const Ptr<Base>& sketch_plane, double cab_width,
                                         double cab_height, double cab_thickness, const Bodies& side_bodies,
                                         const TopGolaOptions& options = {}) = 0;
    virtual void create_drawers(const Ptr<Design>& design, const Ptr<Base>& sketch_plane, double cab_width,
                                double cab_height, double cab_depth, double cab_thickness, int drawer_count,
                                double drawer_ply, double drawer_base_ply, double groove_height,
                                double drawer_spacing, double slides_thickness, double drawer_height,
                                double drawer_width, double drawer_depth, Bodies& bodies,
                                const DrawerOptions& options = {}) = 0;
    virtual void build_drawer_gola_fronts(const Ptr<Design>& design, const Ptr<Base>& sketch_plane,
                                          const Ptr<Component>& cab_comp, double cab_width, double cab_height,
                                          double cab_thickness, int drawer_count, double door_thickness,
                                          const Bodies& side_bodies, Bodies& bodies,
                                          const GolaFrontOptions& options = {}) = 0;

    // ---- the divided builder and carcass dressing (CabinetBuilderMixin,
    // divided.cpp and dressing.cpp); tests of their callers stand in for them
    // with the recording builder of the builders' test support. ----
    virtual bool _build_divided_cabinet_interior(const Ptr<host::core::UserInterface>& ui, const Ptr<Design>& design, const BuildChoices& choices,
                                                 const Ptr<Component>& cab_comp, const Ptr<Base>& sketch_plane,
                                                 sketch_codes::Interior interior_type, const CarcassSizes& carcass,
                                                 units::Unit unit, bool is_upper, Bodies& bodies,
                                                 const std::vector<double>& divider_centers,
                                                 const InteriorOptions& options) = 0;
    // The face frame's overlay, or none for frameless construction.
    virtual std::optional<build_choices::Overlay> _ff_resolve_style(const BuildChoices& choices,
                                                         sketch_codes::Construction construction_style,
                                                         sketch_codes::Interior interior_type) = 0;
    // door_plan[idx], else "ui" when the cabinetDoor box is ticked, else "none".
    virtual util::Json _ff_door_meta(const BuildChoices& choices,
                                     const std::optional<std::vector<util::Json>>& door_plan, std::size_t idx) = 0;
    virtual void _build_face_frame(const Ptr<Design>& design, const BuildChoices& choices,
                                   const Ptr<Component>& cab_comp, const Ptr<Base>& sketch_plane, double cab_width,
                                   double cab_height, double cab_depth, double cab_thickness,
                                   units::Unit unit, Bodies& bodies, build_choices::Overlay overlay,
                                   const util::Json& column_plans, const std::vector<double>& divider_centers,
                                   double door_thickness, sketch_codes::PanelStyle panel_style,
                                   const std::string& edge_profile,
                                   const std::array<double, 2>& door_trim = {0.0, 0.0},
                                   const std::array<double, 2>& frame_trim = {0.0, 0.0}) = 0;
    // The spacers under the slides of drawers whose boxes stand in from the
    // carcass panels (behind a face frame, beside a corner's front band).
    virtual void _build_slide_spacers(const Ptr<Component>& cab_comp, const Ptr<Base>& sketch_plane,
                                      const FramedDrawers& fit, double panel_l, double panel_r, double cab_height,
                                      double cab_thickness, double depth, const std::string& prefix,
                                      Bodies& bodies) = 0;
    virtual void _cut_top_opening(const Ptr<Component>& cab_comp, const Ptr<Base>& sketch_plane,
                                  const Ptr<BRepBody>& top_body, double cab_width, double structure_depth,
                                  double cab_height, double cab_thickness, double open_w, double open_d,
                                  const std::string& name, const std::optional<util::Box>& at = std::nullopt) = 0;
    // The cooker housing (stove.h): `slots` is the interior builder's slot
    // list; its fronts stop `door_trim` short of its left and right ends.
    virtual BuildStatus _build_cooker_plan(const Ptr<host::core::UserInterface>& ui, const Ptr<Design>& design,
                                           const BuildChoices& choices, const Ptr<Component>& cab_comp,
                                           const Ptr<Base>& sketch_plane, double cab_width, double cab_height,
                                           double cab_depth, double cab_thickness, double back_thickness,
                                           double structure_depth, Bodies& bodies,
                                           double oven_h, const TextOv& text_ov, util::Json* slots,
                                           std::array<double, 2> door_trim = {0.0, 0.0}) = 0;

    // ---- what the builders met ----
    // Warnings met while building (drawer sizes cut to fit, an unknown
    // interior type, drawers refused) go to one diagnostics record: the
    // builder's own, or the run's once a run hands its own (report_to), so
    // that a whole job's warnings end in one summary. Each is kept once.
    void report_to(diagnostics::Diagnostics& run) { diagnostics_ = &run; }
    diagnostics::Diagnostics& diagnostics() { return diagnostics_ ? *diagnostics_ : own_diagnostics_; }
    void add_job_warning(const std::string& text) { diagnostics().warn(text); }
    // One message box with every collected warning, then the list is emptied;
    // nothing is shown when there is none, nor while messages are collected
    // (the list then stays for the run's summary). Returns the number shown.
    std::size_t show_job_warnings();

    // ---- message boxes of failures and refusals ----
    // A builder tells of a failure or a refused size in a message box: on
    // `ui`, else on the application's; with neither, an error line in the log.
    // While messages are collected (the build command turns this on for its
    // whole run, which ends in one summary), no box is shown: the text joins
    // the warnings (once, however often it is met) with a warning line in the
    // log. Off by default, so a builder called on its own shows its boxes.
    // `logged`: the caller has already written the text to the log, so it is
    // not written again.
    void collect_messages(bool on) { collect_messages_ = on; }
    bool collects_messages() const { return collect_messages_; }
    void message_box(const Ptr<host::core::UserInterface>& ui, const std::string& text, bool logged = false);
    void message_box(const std::string& text, bool logged = false) { message_box(nullptr, text, logged); }
    // A refusal the builder also returns with its reason: shown as a message
    // box when the builder runs on its own; while messages are collected the
    // run's failure line names the cabinet with that reason, so the text goes
    // to the log alone and the summary tells the failure once.
    void refusal_box(const Ptr<host::core::UserInterface>& ui, const std::string& text);
    // ---- corner builder: the L-frame reader of six-corner footprints ----
    virtual std::optional<corner_plan::LFrame> _derive_L_frame(const std::vector<corner_plan::Vec3>& verts) = 0;
    // ---- the shop standard of the build ----
    // The standard's values the builders read (build_standard), handed over
    // once per build, as the build reads the active standard; until then
    // each holds its fallback.
    void use_standard(BuildStandard standard) { standard_ = std::move(standard); }
    const BuildStandard& standard() const { return standard_; }
    // ---- the island countertop's finish ----
    // An operation that gives one body the island countertop's material and
    // colour (the dialog's countertop choices), or an empty function when
    // there is nothing to give. The combined Builder supplies it (builder.h);
    // on its own a mixin offers none.
    using BodyFinisher = std::function<void(const Ptr<BRepBody>&)>;
    virtual BodyFinisher _island_counter_finisher(const BuildChoices& choices, const Ptr<Design>& design);

protected:
    BuilderBase() = default;

private:
    bool collect_messages_ = false;  // see collect_messages
    diagnostics::Diagnostics own_diagnostics_;
    diagnostics::Diagnostics* diagnostics_ = nullptr;  // the run's, once handed (report_to)
    BuildStandard standard_;
};

namespace detail {
// The frames invariant of the build: the sketch plane handed to a builder is
// the component's XY plane at z = 0 (a plane of `comp` through z = 0 with
// normal +z), so that heights from the sketch plane and positions from the
// component's origin planes agree. Throws std::logic_error naming `who` when
// it does not hold.
void require_floor_plane(const Ptr<Component>& comp, const Ptr<Base>& sketch_plane, const char* who);

// The truth test of the sketch texts and records: null, false, 0 and an empty
// text, list or record are false.
inline bool truthy(const util::Json& v) {
    if (v.is_null()) return false;
    if (v.is_boolean()) return v.get<bool>();
    if (v.is_number()) return v.get<double>() != 0.0;
    if (v.is_string()) return !v.get_ref<const std::string&>().empty();
    if (v.is_array() || v.is_object()) return !v.empty();
    return true;
}
// A code that is written and says something: a switch that is on, a text
// that is not empty, a number that is not 0.
inline bool written(const std::optional<bool>& v) { return v.value_or(false); }
inline bool written(const std::optional<std::string>& v) { return v && !v->empty(); }
// A code of a closed set is written once it is set.
template <class T>
    requires std::is_enum_v<T>
inline bool written(const std::optional<T>& v) {
    return v.has_value();
}
template <class T>
    requires std::is_arithmetic_v<T>
inline bool written(const std::optional<T>& v) {
    return v && *v != T{};
}
// The first body of `bodies` named exactly `name`, or none.
Ptr<BRepBody> find_body(const Bodies& bodies, const std::string& name);
// A construction plane of `comp` at `d` from `base`.
Ptr<ConstructionPlane> offset_plane(const Ptr<Component>& comp, const Ptr<Base>& base, double d);
// The first body a feature made, or none.
Ptr<BRepBody> first_body(const Ptr<host::fusion::Feature>& f);
// The finish step: every body painted by its finish group. Best effort: a
// failure leaves the bodies as they are, with a line in the log.
void apply_finishes(const BuildChoices& choices, const Ptr<Design>& design, const Bodies& bodies);

// The small reads every builder makes: a point and a real value for host
// calls. The dialog's choices come read (BuildChoices), the shop standard's
// values too (BuilderBase::standard()). Message boxes go through
// BuilderBase::message_box.
Ptr<host::core::Point3D> P(double x, double y, double z = 0.0);
Ptr<host::core::ValueInput> real(double v);
}  // namespace detail

}  // namespace morvel::builders
