// Host-internal: the OpenCASCADE side of the modelling host. Only the host's
// .cpp files and its tests include this header.
#pragma once

#include <array>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include <GeomAbs_SurfaceType.hxx>
#include <Poly_Triangulation.hxx>
#include <TopTools_IndexedMapOfShape.hxx>
#include <TopoDS_Face.hxx>
#include <TopoDS_Shape.hxx>
#include <gp_Cylinder.hxx>
#include <gp_Pln.hxx>
#include <gp_Trsf.hxx>

#include "host/core/materials.h"
#include "host/core/viewport.h"
#include "host/fusion/brep.h"
#include "host/fusion/design.h"
#include "host/fusion/features.h"
#include "host/fusion/render.h"
#include "host/fusion/sketch.h"
#include "host/state.h"
#include "util/world_box.h"

namespace host::fusion {

namespace detail {

struct ComponentState {
    std::weak_ptr<Design> design;
    std::weak_ptr<Component> self;
    // The first live placement (none for the root): the frame in which the
    // component's own geometry sits in the world.
    std::weak_ptr<Occurrence> occurrence;
    // Every placement in creation order (addNewComponent's, then each
    // addExistingComponent's); `occurrence` is the first one still live.
    std::vector<std::weak_ptr<Occurrence>> placements;
    Ptr<Attributes> attributes = Attributes::make();
    std::vector<Ptr<BRepBody>> bodies;
    Ptr<BRepBodies> bodies_view;
    std::vector<Ptr<MeshBody>> meshes;
    Ptr<MeshBodies> meshes_view;
    std::vector<Ptr<Sketch>> sketches;
    Ptr<Sketches> sketches_view;
    std::vector<Ptr<ConstructionPlane>> planes;
    Ptr<ConstructionPlanes> planes_view;
    Ptr<ConstructionPlane> xy, xz, yz;
    std::vector<Ptr<ConstructionPoint>> points;
    Ptr<ConstructionPoints> points_view;
    Ptr<Features> features;
    std::vector<Ptr<Occurrence>> occurrences;
    Ptr<Occurrences> occurrences_view;
    mutable std::vector<Ptr<Occurrence>> all_occurrences;
    Ptr<OccurrenceList> all_occurrences_view;
    int body_counter = 0;
    int feature_counter = 0;
    mutable std::string token;
    std::string id;
};

struct DesignState {
    std::weak_ptr<Design> self;
    std::vector<Ptr<Component>> components;  // root first, then creation order
    Ptr<Components> components_view;
    Ptr<Component> root;
    int intent = 0;
    int shown_intent = -1;  // >= 0 after a misleading write: the read-back
    Ptr<UserParameters> params;
    Ptr<core::Appearances> appearances;
    Ptr<Attributes> attributes = Attributes::make();
    mutable std::map<std::string, std::weak_ptr<Base>, std::less<>> tokens;
    int component_counter = 0;
    Ptr<core::NamedViews> named_views = std::make_shared<core::NamedViews>();
    Ptr<RenderManager> render_manager;  // made on first use
};

// Sub-shapes of one body as one body object sees them (a proxy sees the
// native shape moved into world coordinates).
struct TopoCache {
    int version = -1;
    long epoch = -1;
    TopoDS_Shape shape;
    TopTools_IndexedMapOfShape faces, edges, vertices;
    std::vector<Ptr<BRepFace>> face_list;
    std::vector<Ptr<BRepEdge>> edge_list;
    std::vector<Ptr<BRepVertex>> vertex_list;
    Ptr<BRepFaces> faces_view;
    Ptr<BRepEdges> edges_view;
    Ptr<BRepVertices> vertices_view;
};

// A body's shape as an opened design file holds it: B-rep text, deflated
// (zlib and Base64) or plain. The file's reader has read and checked every
// such text whole before the design is made.
// The cells of a Matrix3D (row-major 16 values) of a rigid move.
using MoveCells = std::array<double, 16>;
struct ShapeText {
    std::string text;
    bool deflated = true;
    // A nest lays many copies of one part alike and moves each to its place
    // last: the copies whose moves agree up to their closing translations
    // (turns_of()) start from one shape, the text read and turned once. The
    // reader counts the copies of each turn; the shape is kept while copies
    // of it are still to be made.
    struct Turned {
        std::vector<MoveCells> turns;
        std::size_t still = 0;
        TopoDS_Shape shape;
        // The tight box of the text's shape so turned, measured once for
        // every copy of the turn (placed_copy_box()).
        std::optional<util::WorldBox> box;
    };
    mutable std::vector<Turned> turned;
};
// How many of a placed copy's moves come before its closing translations:
// up to and with the last move that turns.
std::size_t turns_of(const std::vector<MoveCells>& moves);
// Counts one placed copy of `text` (its moves) among those to be made.
void count_turned(const ShapeText& text, const std::vector<MoveCells>& moves);
// Where a placed copy of a shape lies: the moves made of it in order, each
// as TemporaryBRepManager::transform moves a shape (none: a shape that is no
// placed copy).
using Placement = std::optional<std::vector<MoveCells>>;
// The shape of `text`, the shape of the body `body_name`; for a placed copy
// the copy made of it as the nest makes one. Throws HostError(Failed) naming
// the body when it cannot be made.
TopoDS_Shape shape_from_text(const ShapeText& text, const Placement& placement, const std::string& body_name);
inline TopoDS_Shape shape_from_text(const ShapeText& text, const std::string& body_name) {
    return shape_from_text(text, std::nullopt, body_name);
}
// The tight box of the placed copy `moves` of `text` moved by `after` (an
// occurrence's world transform), as measuring that shape gives it to the
// digits the copy's own text keeps: the box of the text's shape placed by
// the copy's moves up to its last turn, measured once for all the copies of
// that turn, moved by the copy's closing translations and then by `after`.
// A translation moves a box's corners as it moves the shape's points, where
// a turn does not (the turned box of a shape is looser than the box of the
// turned shape): none when `after` turns or no copy of this turn was
// counted (the caller measures the copy). Throws as shape_from_text does.
std::optional<util::WorldBox> placed_copy_box(const ShapeText& text, const std::vector<MoveCells>& moves,
                                              const gp_Trsf& after, const std::string& body_name);
// The B-rep text of `shape` (the library's first text form, no meshes), the
// same to the byte as the library's writer makes it. Throws HostError(Failed)
// when it cannot be written.
std::string brep_text(const TopoDS_Shape& shape);
// `shape` moved as TemporaryBRepManager::transform moves it: its geometry
// carried along (a copy), not a location put on it.
TopoDS_Shape moved_copy(const TopoDS_Shape& shape, const MoveCells& move);

// A shape that is a placed copy of another: `base` (a body's shape, as it
// was when copied), moved by `moves` in order, each as moved_copy() moves
// it. TemporaryBRepManager::copy() starts one and transform() adds to it; a
// body made of such a copy keeps it, and loses it with any other change of
// its shape. The design file keeps the base's text once for all the copies
// of it, each with its moves.
struct PlacedCopy {
    TopoDS_Shape base;
    std::vector<MoveCells> moves;
};

struct BodyData {
    // The shape, component frame (native) or own frame (transient); a body
    // of an opened design makes it of its text when first asked for.
    const TopoDS_Shape& shape() const {
        if (text_) {
            shape_ = looked_.IsNull() ? shape_from_text(*text_, placement_, name) : looked_;
            looked_.Nullify();
            text_.reset();
            placement_.reset();
            if (read_from_ && read_from_->moves.empty()) read_from_.reset();
        }
        return shape_;
    }
    // False while the shape is still the file's text.
    bool shape_made() const { return !text_; }
    // The shape for one look (the design file's text): while the shape is
    // still text, one made of it and not kept, or the one made for its box.
    // A body that is only written never holds its shape.
    // A placed copy is made of its base's text and its moves for each look
    // (a reading and two copies of the shape): a caller that will ask for
    // more has it made once for keeps.
    TopoDS_Shape shape_once() const {
        if (!text_) return shape_;
        if (!looked_.IsNull()) return looked_;
        return shape_from_text(*text_, placement_, name);
    }
    // The shape for the body's box while it is still text: made once and
    // kept beside the text, which stays what the design is written with. A
    // body's box is asked before its faces (a cut list, a price), and the
    // shape made for the faces is this one.
    const TopoDS_Shape& shape_for_box() const {
        if (!text_) return shape_;
        if (looked_.IsNull()) looked_ = shape_from_text(*text_, placement_, name);
        return looked_;
    }
    // The made shape, or null while it is still text.
    const TopoDS_Shape* made_shape() const { return text_ ? nullptr : &shape_; }
    // placed_copy_box() of this body's shape while it is a placed copy still
    // held as text; none otherwise.
    std::optional<util::WorldBox> placed_box(const gp_Trsf& after) const {
        if (!text_ || !placement_) return std::nullopt;
        return placed_copy_box(*text_, *placement_, after, name);
    }
    // The body's first shape: no change of its version.
    void put_shape(const TopoDS_Shape& s) {
        shape_ = s;
        looked_.Nullify();
        text_.reset();
        placement_.reset();
        copy_of_.reset();
        read_from_.reset();
    }
    void put_shape_text(ShapeText t) { put_shape_text(std::make_shared<const ShapeText>(std::move(t)), std::nullopt); }
    // The text of a shape other bodies may share, and where this body's
    // copy of it lies when it is a placed copy.
    void put_shape_text(std::shared_ptr<const ShapeText> t, Placement placement) {
        shape_.Nullify();
        looked_.Nullify();
        read_from_ = ReadFrom{t, placement ? *placement : std::vector<MoveCells>{}};
        text_ = std::move(t);
        placement_ = std::move(placement);
        copy_of_.reset();
    }
    // The opened design file's text the shape stands as (the bodies that
    // named one text share it) and the moves of a placed copy of it (none
    // for a shape of its own), lost with any change of the shape; a placed
    // copy keeps it when its shape is made, a shape of its own lets its text
    // go. The design is written again with the text as read.
    struct ReadFrom {
        std::shared_ptr<const ShapeText> text;
        std::vector<MoveCells> moves;
    };
    const std::optional<ReadFrom>& read_from() const { return read_from_; }
    // What the shape is a placed copy of, or null.
    const std::shared_ptr<const PlacedCopy>& copy_of() const { return copy_of_; }
    void put_copy_of(std::shared_ptr<const PlacedCopy> c) { copy_of_ = std::move(c); }
    int version = 0;
    std::string name;
    Ptr<core::Material> material;
    Ptr<core::Appearance> appearance;
    double opacity = 1.0;
    bool light = true;
    bool transient = false;
    Ptr<Attributes> attributes = Attributes::make();
    std::weak_ptr<Component> component;
    std::weak_ptr<BaseFeature> base;
    std::vector<std::weak_ptr<BRepBody>> proxies;
    TopoCache cache;  // this body object's own view of its sub-shapes
    // The volume of `shape`, kept until the shape changes (volumes of bodies
    // with many holes are costly to integrate).
    double volume_value = 0;
    int volume_version = -1;
    // The tight box of `shape` moved by `box_place` (an occurrence's world
    // transform, or none), kept until the shape or the placement changes:
    // the cut list measures every selected body again on each pick.
    struct TightBox {
        int version = -1;
        std::array<double, 12> place{};
        bool is_void = true;
        util::WorldBox box{};
    } tight;
    void set_shape(const TopoDS_Shape& s) {
        put_shape(s);
        ++version;
    }
    void set_shape(const TopoDS_Shape& s, double known_volume) {
        set_shape(s);
        volume_value = known_volume;
        volume_version = version;
    }

private:
    mutable TopoDS_Shape shape_;
    mutable std::shared_ptr<const ShapeText> text_;  // until the shape is made
    mutable TopoDS_Shape looked_;                    // made of it for the box meanwhile
    mutable Placement placement_;                    // and the copy's, when it is one
    std::shared_ptr<const PlacedCopy> copy_of_;
    mutable std::optional<ReadFrom> read_from_;  // let go with the text when made
};

// What a face's shape gives, read once: the shape never changes (a changed
// body hands out new sub-shapes), and readers ask again and again.
struct FaceMeasures {
    std::optional<double> area;
    std::optional<std::optional<util::WorldBox>> box;  // inner empty: a void box
    std::optional<GeomAbs_SurfaceType> surface_type;
    std::variant<std::monostate, gp_Pln, gp_Cylinder> surface;  // a plane's or a cylinder's
};

struct SubShape {
    TopoDS_Shape shape;
    // Made at the first measure read: a body hands out every edge and vertex
    // as a sub-shape too, and most faces are never measured.
    std::unique_ptr<FaceMeasures> kept;
    FaceMeasures& measures() {
        if (!kept) kept = std::make_unique<FaceMeasures>();
        return *kept;
    }
};

struct ProfileData {
    TopoDS_Face face;  // sketch space, z = 0
    std::vector<std::vector<int>> loop_curves;  // per loop, indices into the sketch's curves
};

struct MeshData {
    Handle(Poly_Triangulation) triangulation;  // centimetres, component frame
};

// Any occurrence transform changed: proxies rebuild their sub-shapes.
long& transform_epoch();

gp_Trsf to_trsf(const core::Matrix3D& m);
Ptr<core::Matrix3D> from_trsf(const gp_Trsf& t);
gp_Trsf frame_trsf(const SketchFrame& f);  // sketch space -> component space

// Shape of a body in the frame its object reports (world for a proxy).
TopoDS_Shape shape_of(const BRepBody& b);
// `native`, the shape of b's native body, in the frame b reports.
TopoDS_Shape shape_of(const BRepBody& b, const TopoDS_Shape& native);
// Tight box of a shape; nullptr when the shape is empty.
Ptr<core::BoundingBox3D> tight_box(const TopoDS_Shape& s);
double shape_volume(const TopoDS_Shape& s);
// A body's volume, from its cache when the shape has not changed.
double body_volume(BodyData& d);
double shape_area(const TopoDS_Shape& s);
// The solids of a shape in a deterministic order.
std::vector<TopoDS_Shape> solids_of(const TopoDS_Shape& s);
// The volume of each of them, in that order.
std::vector<double> solid_volumes(const TopoDS_Shape& s);

// A new native body in `comp`, appended last.
Ptr<BRepBody> new_body(const Ptr<Component>& comp, const TopoDS_Shape& shape, const std::string& name);
// A transient body (no component).
Ptr<BRepBody> new_transient(const TopoDS_Shape& shape);
// Removes a native body from its component and invalidates it and its proxies.
void drop_body(const Ptr<BRepBody>& body);
Ptr<Design> design_of(const Component& c);
// The live placements of a component, in creation order (empty for the root).
std::vector<Ptr<Occurrence>> placements_of(const Component& c);
// Whether the component has at least `n` live placements, looking no
// further than the n-th.
bool placed_at_least(const Component& c, std::size_t n);
Ptr<Component> self_of(const Component& c);
// Gives `entity` of `comp` its token on first use and registers it with the
// design. False (token left empty) when the entity belongs to no design.
bool issue_token(const Ptr<Component>& comp, const Base& entity, std::string& token);

// Throws HostError(InvalidArgument) unless the entity is a usable native body.
const BRepBody& need_body(const Ptr<BRepBody>& b, const char* who);

// Shapes for a set of profiles extruded into model coordinates.
TopoDS_Face profile_face_model(const Profile& p);

// The colour a body shows: its own appearance's, else its material's; null
// when neither has one.
Ptr<core::Color> shown_color(const Ptr<core::Appearance>& own, const Ptr<core::Material>& mat);

// Visits the root and every component below it, depth first in creation
// order, with its world transform and whether it shows (every occurrence on
// the way has its light bulb on).
void walk_components(const Design& d, const std::function<void(const Component&, const gp_Trsf&, bool)>& visit);

// Every body of the design in world coordinates (mesh bodies as faces of
// their triangulation when asked for), hidden ones too.
struct WorldBody {
    TopoDS_Shape shape;
    std::string name;
    Ptr<core::Color> color;  // null: no finish
    bool visible = true;     // its light bulb and those of its occurrences are on
    double opacity = 1.0;
    bool mesh = false;       // a mesh body's triangles as one face
};
std::vector<WorldBody> world_bodies(const Design& d, bool with_meshes);

}  // namespace detail
}  // namespace host::fusion
