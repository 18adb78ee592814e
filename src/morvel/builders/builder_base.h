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
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "host/core/inputs.h"
#include "host/fusion/brep.h"
#include "host/fusion/design.h"
#include "host/fusion/sketch.h"
#include "morvel/build/corner_plan.h"
#include "util/json.h"

namespace morvel::builders {

template <class T>
using Ptr = std::shared_ptr<T>;
using host::fusion::BRepBody;
using host::fusion::Component;
using host::fusion::ConstructionPlane;
using host::fusion::Design;
using Bodies = std::vector<Ptr<BRepBody>>;
using host::core::Base;
using host::core::CommandInputs;

// Fall-backs behind the shop standard's door.shaker.* and door.mdf.* keys
// (cm); the same numbers the built-in standard holds.
inline constexpr double SHAKER_RAIL_W = 5.7;
inline constexpr double SHAKER_TENON = 1.0;
inline constexpr double SHAKER_PANEL_GAP = 0.2;
inline constexpr double SHAKER_PANEL_SETBACK = 0.6;
inline constexpr double SHAKER_PANEL_THICK = 0.6;
inline constexpr double MDF_ROUTE_MARGIN = 5.7;
inline constexpr double MDF_ROUTE_DEPTH = 0.6;

// (x0, y0, x1, y1): two opposite corners in a sketch's own coordinates.
using SketchRect = std::array<double, 4>;

// The optional arguments of create_cabinet_door.
struct DoorOptions {
    bool is_double = false;
    double door_thickness = 1.8;
    bool is_upper = false;
    Ptr<Component> comp;                     // none: the design's root component
    std::optional<double> top_gap_override;  // none: reveals.door_top_gap; 0 counts
    std::string door_style = "Solid Panel";  // "Aluminum & Glass" for the framed glass leaf
    double alu_profile_width = 2.0;
    double x_base = 0.0;
    std::optional<bool> single_hinge_left;   // none: left
    double front_y_offset = 0.0;             // y of the leaf's back face
    double z_base = 0.0;
    std::string panel_style = "slab";        // "slab", "shaker" or "mdf_routed"
    std::string edge_profile = "ogee";
    std::optional<std::string> name_prefix;  // none or "": "Cabinet_Door"
    std::string hinge_mode = "side";         // "side" or "top"
};

// The trailing, defaulted arguments of _build_panel_face.
struct PanelFaceExtras {
    std::string edge_profile = "ogee";
    double rail_w = SHAKER_RAIL_W;
    double tenon = SHAKER_TENON;
    bool hinge_left = true;
};

struct PanelFaceResult {
    Bodies created;               // every body built, in creation order
    Ptr<BRepBody> hinge_target;   // the body the hinge cups go into, or none
};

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
                                   const std::string& unit, const std::string& comment) = 0;

    // ---- doors and fronts (parts builder) ----
    virtual std::optional<Bodies> create_cabinet_door(const Ptr<Design>& design, const Ptr<Base>& sketch_plane,
                                                      double cab_width, double cab_height, double cab_depth,
                                                      double cab_thickness, const std::string& unit_type,
                                                      Bodies& bodies, const DoorOptions& options = {}) = 0;
    virtual PanelFaceResult _build_panel_face(const Ptr<Design>& design, const Ptr<Component>& comp,
                                              const Ptr<Base>& sketch_plane, const std::string& name, double x0,
                                              double x1, double z_base, double height, double y_face,
                                              double thickness, const std::string& panel_style, Bodies& bodies,
                                              const PanelFaceExtras& extras = {}) = 0;

    // ---- corner builder: the L-frame reader of six-corner footprints ----
    // A stand-in until the corner cabinets land: it answers through
    // l_frame_stand_in when one is set, else gives none (no L footprint).
    virtual std::optional<corner_plan::LFrame> _derive_L_frame(const std::vector<corner_plan::Vec3>& verts) {
        return l_frame_stand_in ? l_frame_stand_in(verts) : std::nullopt;
    }
    // ---- the build orchestrator's sketch-text parser ----
    // A stand-in until the orchestrator supplies it: symbol_overrides_stand_in
    // when set, else an error (the callers guard it and read the rectangle as
    // plain).
    virtual util::OrderedJson _parse_symbol_overrides(const std::vector<std::string>& texts) {
        if (!symbol_overrides_stand_in) throw std::logic_error("no sketch-text parser is installed");
        return symbol_overrides_stand_in(texts);
    }
    corner_plan::DeriveLFrame l_frame_stand_in;
    corner_plan::ParseOverrides symbol_overrides_stand_in;

protected:
    BuilderBase() = default;
};

namespace detail {
// The frames invariant of the build: the sketch plane handed to a builder is
// the component's XY plane at z = 0 (a plane of `comp` through z = 0 with
// normal +z), so that heights from the sketch plane and positions from the
// component's origin planes agree. Throws std::logic_error naming `who` when
// it does not hold.
void require_floor_plane(const Ptr<Component>& comp, const Ptr<Base>& sketch_plane, const char* who);
}  // namespace detail

}  // namespace morvel::builders
