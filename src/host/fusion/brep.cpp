/*
 * Gives the host's bodies, faces, loops, edges and vertices their behaviour on top of OpenCASCADE
 * shapes. A native body holds the shape, name and looks, while a proxy holds a native body and an
 * occurrence, reads through native() and has its shape placed by shape_of. cache_of turns a body's
 * shape into indexed lists of entities stamped with the shape's version; once that version moves
 * on, check() makes the old entities throw. Calls pass their name to enter(), which may return a
 * fault that setters answer with false and some getters with null. Transient bodies belong to no
 * component until BRepBodies::add copies them into one under a base feature being edited.
 */
#include "host/fusion/brep.h"

#include <algorithm>
#include <cmath>
#include <functional>

#include <BRepAdaptor_Curve.hxx>
#include <BRepAdaptor_Surface.hxx>
#include <BRepBndLib.hxx>
#include <BRepBuilderAPI_Copy.hxx>
#include <BRepBuilderAPI_Transform.hxx>
#include <BRepClass_FaceClassifier.hxx>
#include <BRepGProp.hxx>
#include <BRepLProp_SLProps.hxx>
#include <BRepPrimAPI_MakeBox.hxx>
#include <BRepTools.hxx>
#include <BRep_Tool.hxx>
#include <Bnd_Box.hxx>
#include <GProp_GProps.hxx>
#include <GeomAPI_ProjectPointOnSurf.hxx>
#include <TopExp.hxx>
#include <TopExp_Explorer.hxx>
#include <TopoDS.hxx>
#include <TopoDS_Edge.hxx>
#include <TopoDS_Vertex.hxx>
#include <TopoDS_Wire.hxx>
#include <gp_Circ.hxx>
#include <gp_Cylinder.hxx>
#include <gp_Pln.hxx>

#include "host/fusion/internal.h"

namespace host::fusion {

using core::BoundingBox3D;
using core::Matrix3D;
using core::Point3D;
using core::Vector3D;

namespace {

// Only the Refuse effect counts here and only Null in the next helper. With no fault, or one of
// another effect, the caller carries on as normal.
bool refused(const std::optional<test::Fault>& f) { return f && f->effect == test::Effect::Refuse; }
bool nulled(const std::optional<test::Fault>& f) { return f && f->effect == test::Effect::Null; }
HostError invalid_arg(const std::string& m) { return HostError(ErrorKind::InvalidArgument, m); }

Ptr<Point3D> pt(const gp_Pnt& p) { return Point3D::create(p.X(), p.Y(), p.Z()); }
Ptr<Vector3D> vec(const gp_Dir& d) { return Vector3D::create(d.X(), d.Y(), d.Z()); }

// Makes the body's entities of one kind from the shape's map of that kind.
template <class Entity, class List>
void fill_entities(const BRepBody& b, const detail::TopoCache& c, List& list, const TopTools_IndexedMapOfShape& map) {
    // Entities need a non-const handle to the body, though callers hold it const. They keep it
    // weakly, as the lock() calls on body_ show, because the body's own cache owns them and a
    // strong link would form a cycle. The body must already be owned by a shared pointer.
    auto self = std::static_pointer_cast<BRepBody>(std::const_pointer_cast<Base>(b.shared_from_this()));
    list.reserve(static_cast<std::size_t>(map.Extent()));
    // OpenCASCADE's indexed maps count from 1. index_ keeps that number, so entity i sits at list
    // slot i - 1; nativeObject and createForAssemblyContext rely on this to find the same entity
    // in another body's list.
    for (int i = 1; i <= map.Extent(); ++i) {
        auto e = std::make_shared<Entity>();
        internals<BRepEntity>(e).body_ = self;
        internals<BRepEntity>(e).index_ = i;
        internals<BRepEntity>(e).version_ = c.version;
        internals<BRepEntity>(e).s_ = std::make_shared<detail::SubShape>();
        internals<BRepEntity>(e).s_->shape = map(i);
        list.push_back(e);
    }
}

// Rebuilds a body object's sub-shape maps when its shape (or, for a proxy,
// its placement) changed. Old faces, edges and vertices become invalid. The
// vertices are made only when asked for (cache_with_vertices): most bodies
// are read by their faces and edges alone, and a drilled panel has almost as
// many vertices as edges.
detail::TopoCache& cache_of(const BRepBody& b) {
    // The cache sits in the data of b itself, but the version comes from its native body. A proxy
    // thus keeps its own entities and still notices when the native shape is replaced.
    auto& c = internals(b).d_->cache;
    const auto& nd = *internals(b.native()).d_;
    // A native body's entities do not depend on placement, so its epoch is fixed at 0 and moving
    // an occurrence leaves them valid. A proxy's list is rebuilt whenever the transform epoch has
    // changed.
    long epoch = internals(b).native_ ? detail::transform_epoch() : 0;
    if (c.version == nd.version && c.epoch == epoch) return c;
    // Callers may still hold these objects. Clearing the lists only drops the cache's own
    // references, so each entity has to be marked invalid first.
    for (auto& f : c.face_list) f->invalidate();
    for (auto& e : c.edge_list) e->invalidate();
    for (auto& v : c.vertex_list) v->invalidate();
    c.face_list.clear();
    c.edge_list.clear();
    c.vertex_list.clear();
    c.faces.Clear();
    c.edges.Clear();
    c.vertices.Clear();
    c.shape = detail::shape_of(b);
    // The key is written only after shape_of, which throws when a proxy's occurrence is gone. The
    // old key then still mismatches, and the next call tries again instead of serving the emptied
    // lists.
    c.version = nd.version;
    c.epoch = epoch;
    if (!c.shape.IsNull()) {
        TopExp::MapShapes(c.shape, TopAbs_FACE, c.faces);
        TopExp::MapShapes(c.shape, TopAbs_EDGE, c.edges);
    }
    fill_entities<BRepFace>(b, c, c.face_list, c.faces);
    fill_entities<BRepEdge>(b, c, c.edge_list, c.edges);
    // The views point at the lists by address and are made once. The lists are refilled in place,
    // so a view handed out earlier shows the new entities after a rebuild; do not replace the
    // vectors by others at a new address.
    if (!c.faces_view) {
        c.faces_view = make_view<BRepFaces>("BRepFaces", &c.face_list);
        c.edges_view = make_view<BRepEdges>("BRepEdges", &c.edge_list);
        c.vertices_view = make_view<BRepVertices>("BRepVertices", &c.vertex_list);
    }
    return c;
}

// cache_of(b) with the body's vertices made.
detail::TopoCache& cache_with_vertices(const BRepBody& b) {
    auto& c = cache_of(b);
    // An empty list stands for "not made yet", which works because cache_of clears it on each
    // rebuild. A null shape has nothing to map and keeps an empty list.
    if (c.vertex_list.empty() && !c.shape.IsNull()) {
        c.vertices.Clear();
        TopExp::MapShapes(c.shape, TopAbs_VERTEX, c.vertices);
        fill_entities<BRepVertex>(b, c, c.vertex_list, c.vertices);
    }
    return c;
}

detail::BodyData* native_ptr_data(const BRepBody& b) { return internals(b.native()).d_.get(); }

// The edge as the body's edge list holds it: one direction for every path.
TopoDS_Edge canonical_edge(const BRepEntity& e) { return TopoDS::Edge(internals<BRepEntity>(e).s_->shape); }

}  // namespace

// ---- detail helpers ---------------------------------------------------------------

namespace detail {

// Reads the first three rows of the matrix in row order, so cells 3, 7 and 11 are the shifts in x,
// y and z. The fourth row has no place in a gp_Trsf and is dropped.
gp_Trsf to_trsf(const Matrix3D& m) {
    gp_Trsf t;
    const auto& c = m.cells();
    t.SetValues(c[0], c[1], c[2], c[3], c[4], c[5], c[6], c[7], c[8], c[9], c[10], c[11]);
    return t;
}

TopoDS_Shape moved_copy(const TopoDS_Shape& shape, const MoveCells& move) {
    gp_Trsf t;
    t.SetValues(move[0], move[1], move[2], move[3], move[4], move[5], move[6], move[7], move[8], move[9], move[10], move[11]);
    // The last argument asks for a copy of the geometry, so the result shares nothing with the
    // input. Moved(), used for placements, only changes the location and shares it.
    return BRepBuilderAPI_Transform(shape, t, true).Shape();
}

Ptr<Matrix3D> from_trsf(const gp_Trsf& t) {
    // gp_Trsf counts rows and columns from 1 and Matrix3D from 0, so Value(1, 4), the x shift,
    // goes to cell (0, 3). The fourth row stays as create() made it.
    auto m = Matrix3D::create();
    for (int r = 1; r <= 3; ++r)
        for (int c = 1; c <= 4; ++c) m->setCell(r - 1, c - 1, t.Value(r, c));
    return m;
}

gp_Trsf frame_trsf(const SketchFrame& f) {
    gp_Trsf t;
    // The frame's axes and origin become the columns, so sketch coordinates are mapped to the
    // space the frame is given in. With x = (0,1,0) and o = (5,0,0), the sketch point (2,0,0)
    // lands at (5,2,0).
    t.SetValues(f.x[0], f.y[0], f.n[0], f.o[0], f.x[1], f.y[1], f.n[1], f.o[1], f.x[2], f.y[2], f.n[2], f.o[2]);
    return t;
}

TopoDS_Shape shape_of(const BRepBody& b) { return shape_of(b, internals(b.native()).d_->shape()); }

// Takes the native shape as an argument so that boundingBox can place a substitute shape the same
// way. A native body gets its shape back unplaced, in its component's own coordinates.
TopoDS_Shape shape_of(const BRepBody& b, const TopoDS_Shape& s) {
    if (!internals(b).native_ || s.IsNull()) return s;
    auto occ = internals(b).occ_.lock();
    if (!occ) throw HostError(ErrorKind::InvalidObject, "the body's occurrence is gone");
    gp_Trsf t = to_trsf(*occ->world_transform());
    if (t.Form() == gp_Identity) return s;
    // Only the location changes and the geometry is shared, so sub-shapes keep the order they have
    // in the native shape. Finding a native face by index depends on that.
    return s.Moved(TopLoc_Location(t));
}

// Returns null for a null shape and for one with no extent to measure.
Ptr<BoundingBox3D> tight_box(const TopoDS_Shape& s) {
    if (s.IsNull()) return nullptr;
    Bnd_Box box;
    // The two flags turn off the use of triangulations and of shape tolerances, so the box follows
    // the exact geometry and is not widened by tolerance.
    BRepBndLib::AddOptimal(s, box, false, false);
    if (box.IsVoid()) return nullptr;
    double x0, y0, z0, x1, y1, z1;
    box.Get(x0, y0, z0, x1, y1, z1);
    return BoundingBox3D::create(Point3D::create(x0, y0, z0), Point3D::create(x1, y1, z1));
}

double shape_volume(const TopoDS_Shape& s) {
    if (s.IsNull()) return 0;
    GProp_GProps g;
    BRepGProp::VolumeProperties(s, g);
    return g.Mass();
}

// Measured once per shape version. The value lives in the native's data and is taken without
// placement, so the native and its proxies share it.
double body_volume(BodyData& d) {
    if (d.volume_version != d.version) {
        d.volume_value = shape_volume(d.shape());
        d.volume_version = d.version;
    }
    return d.volume_value;
}

double shape_area(const TopoDS_Shape& s) {
    if (s.IsNull()) return 0;
    GProp_GProps g;
    BRepGProp::SurfaceProperties(s, g);
    return g.Mass();
}

std::vector<TopoDS_Shape> solids_of(const TopoDS_Shape& s) {
    std::vector<TopoDS_Shape> r;
    if (s.IsNull()) return r;
    for (TopExp_Explorer ex(s, TopAbs_SOLID); ex.More(); ex.Next()) r.push_back(ex.Current());
    return r;
}

// Entry i belongs to entry i of solids_of for the same shape, as both come from the same walk.
std::vector<double> solid_volumes(const TopoDS_Shape& s) {
    std::vector<double> v;
    for (const auto& k : solids_of(s)) v.push_back(shape_volume(k));
    return v;
}

// Makes a body and hands it to the component's list, which owns it; the body links back only
// weakly. An empty name takes the next number, so with the counter at 2 the body is "Body3". A
// given name leaves the counter alone and is not checked for duplicates.
Ptr<BRepBody> new_body(const Ptr<Component>& comp, const TopoDS_Shape& shape, const std::string& name) {
    auto b = Ptr<BRepBody>(new BRepBody);
    internals(b).d_->put_shape(shape);
    internals(b).d_->component = comp;
    internals(b).d_->name = name.empty() ? "Body" + std::to_string(++internals(comp).s_->body_counter) : name;
    // The attributes carry their own copy of the body's name, so every place that sets the name
    // has to set this too.
    internals(internals(b).d_->attributes).owner_name_ = internals(b).d_->name;
    internals(comp).s_->bodies.push_back(b);
    return b;
}

// The body is entered in no list, so it lives only as long as someone holds the handle.
Ptr<BRepBody> new_transient(const TopoDS_Shape& shape) {
    auto b = Ptr<BRepBody>(new BRepBody);
    internals(b).d_->put_shape(shape);
    internals(b).d_->transient = true;
    return b;
}

// Takes the body out of its component and base feature, then marks its proxies, its entities and
// last the body itself invalid. Pass a handle of your own, not a reference into one of the two
// lists: the erase would change what it refers to.
void drop_body(const Ptr<BRepBody>& body) {
    auto comp = internals(body).d_->component.lock();
    if (comp) {
        auto& v = internals(comp).s_->bodies;
        v.erase(std::remove(v.begin(), v.end(), body), v.end());
    }
    if (auto base = internals(body).d_->base.lock()) {
        auto& v = internals<Feature>(base).bodies_;
        v.erase(std::remove(v.begin(), v.end(), body), v.end());
    }
    // Proxies are listed weakly, so one that has already gone is skipped.
    for (auto& w : internals(body).d_->proxies)
        if (auto p = w.lock()) p->invalidate();
    for (auto& f : internals(body).d_->cache.face_list) f->invalidate();
    for (auto& e : internals(body).d_->cache.edge_list) e->invalidate();
    for (auto& v : internals(body).d_->cache.vertex_list) v->invalidate();
    body->invalidate();
}

// Accepts a proxy but returns its native body. The reference is good only while the caller's
// handle keeps the body alive. A null handle raises InvalidArgument and a deleted body
// InvalidObject.
const BRepBody& need_body(const Ptr<BRepBody>& b, const char* who) {
    if (!b) throw invalid_arg(std::string(who) + ": no body");
    if (!b->isValid()) throw HostError(ErrorKind::InvalidObject, std::string(who) + ": the body is no longer valid");
    return b->native();
}

}  // namespace detail

// ---- BRepBody -------------------------------------------------------------------------

BRepBody::BRepBody() { d_ = std::make_shared<detail::BodyData>(); }
BRepBody::~BRepBody() = default;

Ptr<BRepBody> BRepBody::cast(const Ptr<Base>& b) { return std::dynamic_pointer_cast<BRepBody>(b); }

// Reads the name without enter(), so no fault aimed at the name call can trigger here.
std::string BRepBody::test_name() const { return native_ ? native_->d_->name : d_->name; }

std::string BRepBody::name() const {
    enter("BRepBody::name");
    return native().d_->name;
}
// Writes to the native body, so the native and all its proxies show the new name. A refused call
// changes nothing.
bool BRepBody::name(std::string_view n) {
    if (refused(enter("BRepBody::name"))) return false;
    native().d_->name = std::string(n);
    internals(native().d_->attributes).owner_name_ = native().d_->name;
    return true;
}

// Deleting through a proxy deletes the native body, and with it the body's proxies in other
// occurrences. A transient body is in no list, so it is only marked invalid.
bool BRepBody::deleteMe() {
    if (refused(enter("BRepBody::deleteMe"))) return false;
    auto self = std::static_pointer_cast<BRepBody>(shared_from_this());
    Ptr<BRepBody> nat = native_ ? native_ : self;
    if (nat->d_->transient) {
        nat->invalidate();
        return true;
    }
    // A body of a base feature that holds other bodies takes the whole
    // feature with it.
    if (auto base = nat->d_->base.lock(); base && internals<Feature>(base).bodies_.size() > 1) return base->deleteMe();
    // Reached for a body without a base feature, or for the last one its feature holds. In that
    // case the feature itself stays.
    detail::drop_body(nat);
    if (native_) invalidate();
    return true;
}

// The measured box is kept in the native's data in a single slot shared with all proxies. Asking
// two differently placed proxies in turn therefore measures again each time, while repeated calls
// on one do not.
Ptr<BoundingBox3D> BRepBody::boundingBox() const {
    auto f = enter("BRepBody::boundingBox");
    if (nulled(f)) return nullptr;
    auto& d = *internals(native()).d_;
    // A shape still held as text is never empty.
    if (d.shape_made() && d.shape().IsNull()) return nullptr;
    // Measured once per shape and placement: the box of a moved shape is
    // not the moved box, so an occurrence's transform is part of the key.
    std::array<double, 12> place{};
    gp_Trsf world;
    if (native_) {
        auto occ = occ_.lock();
        if (!occ) throw HostError(ErrorKind::InvalidObject, "the body's occurrence is gone");
        world = detail::to_trsf(*occ->world_transform());
        for (int r = 1; r <= 3; ++r)
            for (int c = 1; c <= 4; ++c) place[(r - 1) * 4 + (c - 1)] = world.Value(r, c);
    } else {
        // The identity in the row order the loop above writes, where Value(1, 4), the x shift,
        // lands at index 3. A proxy whose occurrence has not been moved gives the same key and
        // reuses the native's box.
        place = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0};
    }
    auto& t = d.tight;
    if (t.version != d.version || t.place != place) {
        // A nest's part copy still held as text is measured by its turn's
        // shape, not made for the look.
        if (auto placed = d.placed_box(world)) {
            t.box = *placed;
            t.is_void = false;
        } else {
            // Goes through the overload that takes a shape, so a proxy's placement is applied to
            // whatever shape_for_box returns. is_void records an empty result, which is then not
            // measured again either.
            const auto box = detail::tight_box(detail::shape_of(*this, d.shape_for_box()));
            t.is_void = !box;
            if (box)
                t.box = {box->minPoint()->x(), box->minPoint()->y(), box->minPoint()->z(),
                         box->maxPoint()->x(), box->maxPoint()->y(), box->maxPoint()->z()};
        }
        // The key is stored last. If measuring throws, the slot keeps its old key together with
        // the old box.
        t.version = d.version;
        t.place = place;
    }
    if (t.is_void) return nullptr;
    return BoundingBox3D::create(Point3D::create(t.box[0], t.box[1], t.box[2]), Point3D::create(t.box[3], t.box[4], t.box[5]));
}
double BRepBody::volume() const {
    enter("BRepBody::volume");
    return detail::body_volume(*native_ptr_data(*this));
}
// Unlike volume(), this measures on each call.
double BRepBody::area() const {
    enter("BRepBody::area");
    return detail::shape_area(native().d_->shape());
}
// True when the shape holds at least one solid; a body made of loose faces gives false.
bool BRepBody::isSolid() const {
    enter("BRepBody::isSolid");
    return !detail::solids_of(native().d_->shape()).empty();
}
Ptr<BRepFaces> BRepBody::faces() const {
    enter("BRepBody::faces");
    return cache_of(*this).faces_view;
}
Ptr<BRepEdges> BRepBody::edges() const {
    enter("BRepBody::edges");
    return cache_of(*this).edges_view;
}
Ptr<BRepVertices> BRepBody::vertices() const {
    enter("BRepBody::vertices");
    return cache_with_vertices(*this).vertices_view;
}

// Looks are stored on the native body, so a material, appearance or opacity set through one proxy
// shows on all of them.
Ptr<core::Material> BRepBody::material() const {
    auto f = enter("BRepBody::material");
    if (nulled(f)) return nullptr;
    return native().d_->material;
}
bool BRepBody::material(const Ptr<core::Material>& m) {
    if (refused(enter("BRepBody::material"))) return false;
    native().d_->material = m;
    return true;
}
Ptr<core::Appearance> BRepBody::appearance() const {
    auto f = enter("BRepBody::appearance");
    if (nulled(f)) return nullptr;
    return native().d_->appearance;
}
bool BRepBody::appearance(const Ptr<core::Appearance>& a) {
    if (refused(enter("BRepBody::appearance"))) return false;
    // Null is accepted and leaves the body without an appearance of its own. An appearance that
    // was deleted raises an error, and the body keeps what it had.
    if (a && !a->isValid()) throw HostError(ErrorKind::InvalidObject, "BRepBody::appearance: the appearance was deleted");
    native().d_->appearance = a;
    return true;
}
double BRepBody::opacity() const {
    enter("BRepBody::opacity");
    return native().d_->opacity;
}
bool BRepBody::opacity(double o) {
    if (refused(enter("BRepBody::opacity"))) return false;
    // Written as a negated range test so that NaN, which fails every comparison, is refused as
    // well.
    if (!(o >= 0 && o <= 1)) throw invalid_arg("BRepBody::opacity: the value must lie in 0..1");
    native().d_->opacity = o;
    return true;
}
bool BRepBody::isLightBulbOn() const {
    enter("BRepBody::isLightBulbOn");
    return native().d_->light;
}
bool BRepBody::isLightBulbOn(bool on) {
    if (refused(enter("BRepBody::isLightBulbOn"))) return false;
    native().d_->light = on;
    return true;
}
// The body's own light decides first. A proxy then asks its occurrence, and a native body the
// occurrence its component is placed by. A body whose component has no occurrence is visible
// whenever its light is on.
bool BRepBody::isVisible() const {
    enter("BRepBody::isVisible");
    if (!native().d_->light) return false;
    if (auto occ = occ_.lock()) return occ->isVisible();
    auto comp = native().d_->component.lock();
    if (comp)
        if (auto o = internals(comp).s_->occurrence.lock()) return o->isVisible();
    return true;
}

Ptr<Attributes> BRepBody::attributes() const {
    auto f = enter("BRepBody::attributes");
    if (nulled(f)) return nullptr;
    // The profile can make the attributes of a proxy unreadable, as null or as an error, to
    // exercise callers that read them there. Native bodies never take this branch.
    if (native_) {
        const auto& mode = test::design_profile().proxy_attributes;
        if (mode == "null") return nullptr;
        if (mode == "throw") throw HostError(ErrorKind::Failed, "BRepBody::attributes: proxy read failed");
    }
    return native().d_->attributes;
}

// Null for a body that is itself native, so callers can use it to tell the two kinds apart.
Ptr<BRepBody> BRepBody::nativeObject() const {
    auto f = enter("BRepBody::nativeObject");
    if (nulled(f)) return nullptr;
    return native_;
}
Ptr<Occurrence> BRepBody::assemblyContext() const {
    enter("BRepBody::assemblyContext");
    return occ_.lock();
}

Ptr<BRepBody> BRepBody::createForAssemblyContext(const Ptr<Occurrence>& occ) const {
    auto f = enter("BRepBody::createForAssemblyContext");
    if (nulled(f)) return nullptr;
    if (!occ) throw invalid_arg("BRepBody::createForAssemblyContext: no occurrence");
    if (!occ->isValid()) throw HostError(ErrorKind::InvalidObject, "BRepBody::createForAssemblyContext: the occurrence is gone");
    // Called on a proxy, this starts again from the native body, so proxies are never stacked on
    // one another.
    auto nat = native_ ? native_ : std::static_pointer_cast<BRepBody>(std::const_pointer_cast<Base>(shared_from_this()));
    if (nat->d_->transient) throw invalid_arg("BRepBody::createForAssemblyContext: a transient body has no context");
    // A proxy of a body of the occurrence's own component, or of a component
    // placed below it: the path then runs through the deeper occurrence.
    auto comp = nat->d_->component.lock();
    Ptr<Occurrence> target = occ;
    if (comp && comp != internals(occ).component_) {
        // The placement of the body's component that lies below `occ` (a
        // component placed twice has two; at most one is below any given
        // occurrence, since copies hold no placements of their own).
        Ptr<Occurrence> below;
        // Walks up from each placement of the body's component, starting at the placement itself.
        // If component C is placed as c1 inside a1 and occ is a1, the walk goes c1, a1, finds occ
        // and sets below to c1. The proxy then belongs to c1, not to the occurrence passed in.
        for (auto& own : detail::placements_of(*comp))
            for (auto p = own; p && !below; p = internals(p).parent_.lock())
                if (p == occ) below = own;
        if (!below) throw invalid_arg("BRepBody::createForAssemblyContext: the body is not in that occurrence");
        target = below;
    }
    return target->proxy_for(nat);
}

Ptr<BRepBody> Occurrence::proxy_for(const Ptr<BRepBody>& native) const {
    // One proxy per native body and occurrence: while it is valid the same object comes back, so
    // callers can compare pointers. The map owns the proxy and the proxy holds its native, while
    // the native lists the proxy only weakly.
    auto it = proxy_of_.find(native.get());
    if (it != proxy_of_.end() && it->second->isValid()) return it->second;
    auto p = Ptr<BRepBody>(new BRepBody);
    internals(p).native_ = native;
    internals(p).occ_ = std::static_pointer_cast<Occurrence>(std::const_pointer_cast<Base>(shared_from_this()));
    internals(native).d_->proxies.push_back(p);
    proxy_of_[native.get()] = p;
    return p;
}

const std::vector<Ptr<BRepBody>>& Occurrence::proxies() const {
    // The list is refilled on each call, so the returned reference shows new contents after the
    // next one. The bodies come in the component's order, and proxy_for keeps the handles the
    // same.
    proxies_.clear();
    for (auto& b : internals(component_).s_->bodies) proxies_.push_back(proxy_for(b));
    return proxies_;
}

Ptr<BRepBodies> Occurrence::bRepBodies() const {
    enter("Occurrence::bRepBodies");
    if (!proxy_view_) {
        proxy_view_ = std::make_shared<BRepBodies>();
        // The occurrence owns the view, so the view's callback holds the occurrence weakly; a
        // strong handle would keep both alive for good. The callback returns a reference, which is
        // why the empty list it falls back on is static.
        std::weak_ptr<const Occurrence> w = std::static_pointer_cast<const Occurrence>(shared_from_this());
        proxy_view_->bind("BRepBodies", [w]() -> const std::vector<Ptr<BRepBody>>& {
            static const std::vector<Ptr<BRepBody>> none;
            auto o = w.lock();
            return o ? o->proxies() : none;
        });
    }
    return proxy_view_;
}

Ptr<Component> BRepBody::parentComponent() const {
    enter("BRepBody::parentComponent");
    return native().d_->component.lock();
}
std::string BRepBody::entityToken() const {
    enter("BRepBody::entityToken");
    // With no component to issue a token for, as with a transient body, the answer is the plain
    // word "transient" and not an error.
    if (!detail::issue_token(native().d_->component.lock(), *this, token_)) return "transient";
    return token_;
}
bool BRepBody::isTransient() const {
    enter("BRepBody::isTransient");
    return native().d_->transient;
}

// Makes a new native body and leaves the source as it is. An occurrence as target stands for its
// component.
Ptr<BRepBody> BRepBody::copyToComponent(const Ptr<Base>& target) const {
    auto f = enter("BRepBody::copyToComponent");
    if (nulled(f)) return nullptr;
    Ptr<Component> comp = Component::cast(target);
    gp_Trsf t;
    if (!comp) {
        auto occ = Occurrence::cast(target);
        if (!occ) throw invalid_arg("BRepBody::copyToComponent: the target is no component or occurrence");
        comp = internals(occ).component_;
    }
    // The copy keeps the body's place in the world.
    auto world_of = [](const Ptr<Component>& c) {
        // A component without an occurrence, such as the root, counts as placed at the origin.
        auto o = c ? internals(c).s_->occurrence.lock() : nullptr;
        return o ? detail::to_trsf(*o->world_transform()) : gp_Trsf();
    };
    // Goes from the source frame to the world and back into the target frame. With the source
    // shifted by 10 in x and the target by 4, t shifts by 6: a point at 1 was at 11 in the world,
    // becomes 7 in the target, and 7 + 4 is 11 again.
    t = world_of(comp).Inverted() * world_of(native().d_->component.lock());
    // The geometry is copied before it is placed, so the new body shares none with its source.
    TopoDS_Shape s = BRepBuilderAPI_Copy(native().d_->shape()).Shape();
    if (t.Form() != gp_Identity) s = s.Moved(TopLoc_Location(t));
    auto b = detail::new_body(comp, s, native().d_->name);
    b->d_->material = native().d_->material;
    b->d_->appearance = native().d_->appearance;
    b->d_->opacity = native().d_->opacity;
    b->d_->attributes->copy_from(*native().d_->attributes);
    return b;
}

// Moves the body itself, so the native handle stays good, while its proxies do not. Called on a
// proxy it returns the native body.
Ptr<BRepBody> BRepBody::moveToComponent(const Ptr<Base>& target) {
    auto f = enter("BRepBody::moveToComponent");
    if (nulled(f)) return nullptr;
    Ptr<Component> comp = Component::cast(target);
    if (!comp) {
        auto occ = Occurrence::cast(target);
        if (!occ) throw invalid_arg("BRepBody::moveToComponent: the target is no component or occurrence");
        comp = internals(occ).component_;
    }
    if (!comp->isValid()) throw HostError(ErrorKind::InvalidObject, "BRepBody::moveToComponent: the component is gone");
    auto nat = native_ ? native_ : std::static_pointer_cast<BRepBody>(shared_from_this());
    if (nat->d_->transient) throw invalid_arg("BRepBody::moveToComponent: a transient body");
    auto old = nat->d_->component.lock();
    // Nothing is touched when the body is already there, so its proxies stay valid.
    if (old == comp) return nat;
    // The body keeps its place in the world: express it in the new frame.
    auto world_of = [](const Ptr<Component>& c) {
        auto o = c ? internals(c).s_->occurrence.lock() : nullptr;
        return o ? detail::to_trsf(*o->world_transform()) : gp_Trsf();
    };
    gp_Trsf t = world_of(comp).Inverted() * world_of(old);
    if (old) {
        auto& v = internals(old).s_->bodies;
        v.erase(std::remove(v.begin(), v.end(), nat), v.end());
    }
    // Proxies belong to occurrences of the old component, where the body no longer is. New ones
    // come from the target's occurrences when asked for.
    for (auto& w : nat->d_->proxies)
        if (auto p = w.lock()) p->invalidate();
    nat->d_->proxies.clear();
    // The shape is replaced only when the two frames differ. Otherwise its version stays, and
    // faces read earlier remain usable.
    if (t.Form() != gp_Identity) nat->d_->set_shape(nat->d_->shape().Moved(TopLoc_Location(t)));
    nat->d_->component = comp;
    internals(comp).s_->bodies.push_back(nat);
    return nat;
}

// ---- BRepBodies ------------------------------------------------------------------------------

Ptr<BRepBody> BRepBodies::itemByName(std::string_view name) const {
    auto f = enter("BRepBodies::itemByName");
    if (nulled(f)) return nullptr;
    // The first match in list order wins, as names need not be unique. Names are read straight
    // from the data, so faults aimed at the name call do not interfere.
    for (auto& b : live())
        if (internals(b->native()).d_->name == name) return b;
    return nullptr;
}

// Copies tmp into the component and returns the new native body; tmp stays as it was. The base
// feature must be in editing and belong to the same component.
Ptr<BRepBody> BRepBodies::add(const Ptr<BRepBody>& tmp, const Ptr<BaseFeature>& base) {
    auto f = enter("BRepBodies::add");
    if (nulled(f)) return nullptr;
    if (!tmp || !tmp->isValid()) throw invalid_arg("BRepBodies::add: no body");
    if (!base || !base->isValid()) throw invalid_arg("BRepBodies::add: no base feature");
    if (!internals(base).editing_) throw HostError(ErrorKind::Failed, "BRepBodies::add: the base feature is not being edited");
    auto comp = owner_.lock();
    if (!comp) throw HostError(ErrorKind::InvalidObject, "BRepBodies::add: no component");
    if (internals<Feature>(base).component_.lock() != comp)
        throw invalid_arg("BRepBodies::add: the base feature belongs to another component");
    // A proxy is copied as placed, so its world position becomes the new body's position in the
    // component.
    TopoDS_Shape s = BRepBuilderAPI_Copy(detail::shape_of(*tmp)).Shape();
    auto b = detail::new_body(comp, s, "");
    // A transient's own shape (shape_of moves only a proxy's): a placed copy
    // stays one.
    if (!internals(tmp).native_) internals(b).d_->put_copy_of(internals(tmp->native()).d_->copy_of());
    // This link lets deleteMe take the whole feature when it holds several bodies, and lets
    // drop_body remove the body from the feature's list.
    internals(b).d_->base = base;
    internals<Feature>(base).bodies_.push_back(b);
    internals<Feature>(base).created_.push_back(b);
    return b;
}

// ---- sub-shapes -------------------------------------------------------------------------------

void BRepEntity::check() const {
    // A lost or deleted body is ruled out first, because the version test below reads the body's
    // data.
    auto b = body_.lock();
    if (!b || !b->isValid()) throw HostError(ErrorKind::InvalidObject, objectType() + ": the body is no longer valid");
    // A face, loop, edge or vertex of a shape that an operation has replaced is gone.
    if (internals(b->native()).d_->version != version_) {
        // Marks the entity invalid even though it is being read, so isValid() also reports it from
        // now on. Comparing with the native's version makes this work for entities of a proxy too.
        const_cast<BRepEntity*>(this)->invalidate();
        throw HostError(ErrorKind::InvalidObject, objectType() + ": the body has changed since it was read");
    }
}
Ptr<BRepBody> BRepEntity::body() const {
    enter(objectType() + "::body");
    return body_.lock();
}
Ptr<Occurrence> BRepEntity::assemblyContext() const {
    enter(objectType() + "::assemblyContext");
    auto b = body_.lock();
    return b ? internals(b).occ_.lock() : nullptr;
}
Ptr<Attributes> BRepEntity::attributes() const {
    enter(objectType() + "::attributes");
    // Made on first use and held by this entity object. When the body's shape changes, the entity
    // that replaces it starts with an empty set.
    if (!attributes_) attributes_ = Attributes::make();
    return attributes_;
}
std::string BRepEntity::entityToken() const {
    enter(objectType() + "::entityToken");
    auto b = body_.lock();
    if (!detail::issue_token(b ? internals(b->native()).d_->component.lock() : nullptr, *this, token_)) return "transient";
    return token_;
}

Ptr<BRepFace> BRepFace::cast(const Ptr<Base>& b) { return std::dynamic_pointer_cast<BRepFace>(b); }

Ptr<core::Surface> BRepFace::geometry() const {
    enter("BRepFace::geometry");
    check();
    auto& sub = s_->measures();
    // The surface is read from OpenCASCADE once and kept with the sub-shape. Each call still
    // builds a new result object from it. Only planes and cylinders keep their data; other kinds
    // are known by type alone.
    if (!sub.surface_type) {
        BRepAdaptor_Surface s(TopoDS::Face(s_->shape), true);
        const GeomAbs_SurfaceType type = s.GetType();
        if (type == GeomAbs_Plane) sub.surface = s.Plane();
        if (type == GeomAbs_Cylinder) sub.surface = s.Cylinder();
        sub.surface_type = type;
    }
    switch (*sub.surface_type) {
        case GeomAbs_Plane: {
            const gp_Pln& p = std::get<gp_Pln>(sub.surface);
            // This is the plane's own axis and ignores the face's orientation, so on a reversed
            // face it points into the body. For the outward direction use the evaluator's
            // getNormalAtPoint.
            auto pl = core::Plane::create(pt(p.Location()), vec(p.Axis().Direction()));
            pl->setUVDirections(vec(p.XAxis().Direction()), vec(p.YAxis().Direction()));
            return pl;
        }
        case GeomAbs_Cylinder: {
            const gp_Cylinder& c = std::get<gp_Cylinder>(sub.surface);
            return core::Cylinder::create(pt(c.Location()), vec(c.Axis().Direction()), c.Radius());
        }
        case GeomAbs_Cone: return core::Surface::create(core::SurfaceTypes::ConeSurfaceType);
        case GeomAbs_Sphere: return core::Surface::create(core::SurfaceTypes::SphereSurfaceType);
        case GeomAbs_Torus: return core::Surface::create(core::SurfaceTypes::TorusSurfaceType);
        default: return core::Surface::create(core::SurfaceTypes::NurbsSurfaceType);
    }
}
double BRepFace::area() const {
    enter("BRepFace::area");
    check();
    auto& sub = s_->measures();
    if (!sub.area) sub.area = detail::shape_area(s_->shape);
    return *sub.area;
}
Ptr<BoundingBox3D> BRepFace::boundingBox() const {
    enter("BRepFace::boundingBox");
    check();
    auto& sub = s_->measures();
    // Two levels of optional: the outer one says the face was measured, the inner one whether
    // there was a box. An empty result is thus remembered and not measured again.
    if (!sub.box) {
        sub.box.emplace();
        if (const auto b = detail::tight_box(s_->shape))
            *sub.box = util::WorldBox{b->minPoint()->x(), b->minPoint()->y(), b->minPoint()->z(),
                                             b->maxPoint()->x(), b->maxPoint()->y(), b->maxPoint()->z()};
    }
    if (!*sub.box) return nullptr;
    const auto& b = **sub.box;
    return BoundingBox3D::create(Point3D::create(b[0], b[1], b[2]), Point3D::create(b[3], b[4], b[5]));
}

Ptr<BRepLoops> BRepFace::loops() const {
    enter("BRepFace::loops");
    check();
    // Built once per face object. It cannot go stale, because a changed shape makes the face
    // itself invalid and check() throws before this line.
    if (!loops_) {
        auto b = body_.lock();
        auto& c = cache_of(*b);
        std::vector<Ptr<BRepLoop>> list;
        const TopoDS_Face& face = TopoDS::Face(s_->shape);
        TopoDS_Wire outer = BRepTools::OuterWire(face);
        auto self = std::static_pointer_cast<BRepFace>(std::const_pointer_cast<Base>(shared_from_this()));
        int k = 0;
        for (TopExp_Explorer ex(face, TopAbs_WIRE); ex.More(); ex.Next()) {
            auto l = std::make_shared<BRepLoop>();
            internals<BRepEntity>(l).body_ = b;
            // Numbered in the order the wires are met, before the sort below. An outer wire met
            // second keeps index 2 although it moves to the front of the list.
            internals<BRepEntity>(l).index_ = ++k;
            internals<BRepEntity>(l).version_ = version_;
            internals<BRepEntity>(l).s_ = std::make_shared<detail::SubShape>();
            internals<BRepEntity>(l).s_->shape = ex.Current();
            // IsSame ignores orientation, so the wire matches even if the explorer returns it
            // turned the other way.
            internals(l).outer_ = ex.Current().IsSame(outer);
            internals(l).face_ = self;
            std::vector<Ptr<BRepEdge>> edges;
            for (TopExp_Explorer ee(ex.Current(), TopAbs_EDGE); ee.More(); ee.Next()) {
                // The lookup ignores orientation and yields the body's own edge object, so
                // pointers can be compared with those from the body's edges(). A wire passes a
                // seam twice: the side of a full cylinder lists 4 edges here, but 3 in the face's
                // edges(), where a map drops the repeat.
                int idx = c.edges.FindIndex(ee.Current());
                if (idx > 0) edges.push_back(c.edge_list[idx - 1]);
            }
            internals(l).edges_ = make_fixed<BRepEdges>("BRepEdges", std::move(edges));
            list.push_back(l);
        }
        // The outer loop first, then the inner ones in the face's order.
        std::stable_sort(list.begin(), list.end(), [](const Ptr<BRepLoop>& a, const Ptr<BRepLoop>& b) {
            return internals(a).outer_ && !internals(b).outer_;
        });
        loops_ = make_fixed<BRepLoops>("BRepLoops", std::move(list));
    }
    return loops_;
}

Ptr<BRepEdges> BRepFace::edges() const {
    enter("BRepFace::edges");
    check();
    auto b = body_.lock();
    auto& c = cache_of(*b);
    TopTools_IndexedMapOfShape m;
    TopExp::MapShapes(s_->shape, TopAbs_EDGE, m);
    std::vector<Ptr<BRepEdge>> edges;
    for (int i = 1; i <= m.Extent(); ++i) {
        int idx = c.edges.FindIndex(m(i));
        if (idx > 0) edges.push_back(c.edge_list[idx - 1]);
    }
    return make_fixed<BRepEdges>("BRepEdges", std::move(edges));
}
Ptr<BRepVertices> BRepFace::vertices() const {
    enter("BRepFace::vertices");
    check();
    auto b = body_.lock();
    // The plain cache may not hold vertices yet, so the variant that makes them is needed before
    // the lookup.
    auto& c = cache_with_vertices(*b);
    TopTools_IndexedMapOfShape m;
    TopExp::MapShapes(s_->shape, TopAbs_VERTEX, m);
    std::vector<Ptr<BRepVertex>> vs;
    for (int i = 1; i <= m.Extent(); ++i) {
        int idx = c.vertices.FindIndex(m(i));
        if (idx > 0) vs.push_back(c.vertex_list[idx - 1]);
    }
    return make_fixed<BRepVertices>("BRepVertices", std::move(vs));
}

Ptr<Point3D> BRepFace::pointOnFace() const {
    enter("BRepFace::pointOnFace");
    check();
    const TopoDS_Face& face = TopoDS::Face(s_->shape);
    BRepAdaptor_Surface s(face, true);
    double u0 = s.FirstUParameter(), u1 = s.LastUParameter(), v0 = s.FirstVParameter(), v1 = s.LastVParameter();
    // Try the middle, then a grid, for a point the face classifier puts inside.
    for (int n = 1; n <= 9; n += 2)
        for (int i = 1; i <= n; ++i)
            for (int j = 1; j <= n; ++j) {
                // The grid skips the borders. For n = 1 it tries only the middle, for n = 3 the
                // quarters 1/4, 1/2 and 3/4. On a flat ring of radius 10 with a hole of radius 6,
                // the middle falls in the hole, and the next try at (-5, -5), about 7.07 from the
                // centre, is accepted.
                double u = u0 + (u1 - u0) * i / (n + 1), v = v0 + (v1 - v0) * j / (n + 1);
                BRepClass_FaceClassifier cl(face, gp_Pnt2d(u, v), 1e-7);
                // Points on an edge are classed as ON, not IN, so an accepted point is strictly
                // inside.
                if (cl.State() == TopAbs_IN) return pt(s.Value(u, v));
            }
    // After all 165 tries have failed the middle is returned without proof that it lies on the
    // face.
    return pt(s.Value((u0 + u1) / 2, (v0 + v1) / 2));
}

Ptr<SurfaceEvaluator> BRepFace::evaluator() const {
    enter("BRepFace::evaluator");
    check();
    auto e = std::make_shared<SurfaceEvaluator>();
    internals(e).face_ = std::static_pointer_cast<BRepFace>(std::const_pointer_cast<Base>(shared_from_this()));
    return e;
}

std::pair<bool, Ptr<Vector3D>> SurfaceEvaluator::getNormalAtPoint(const Ptr<Point3D>& p) const {
    enter("SurfaceEvaluator::getNormalAtPoint");
    auto face = face_.lock();
    // A missing point or a face that is gone gives {false, null}. A face whose body has changed
    // throws from check() instead.
    if (!face || !p) return {false, nullptr};
    face->check();
    const TopoDS_Face& f = TopoDS::Face(internals<BRepEntity>(face).s_->shape);
    Handle(Geom_Surface) surf = BRep_Tool::Surface(f);
    // Projects onto the whole surface without the face's trimming, so p may lie off the face and
    // still get a normal.
    GeomAPI_ProjectPointOnSurf proj(gp_Pnt(p->x(), p->y(), p->z()), surf);
    if (proj.NbPoints() == 0) return {false, nullptr};
    double u, v;
    proj.LowerDistanceParameters(u, v);
    BRepAdaptor_Surface s(f, true);
    BRepLProp_SLProps props(s, u, v, 1, 1e-9);
    if (!props.IsNormalDefined()) return {false, nullptr};
    gp_Dir n = props.Normal();
    // The surface does not know which side the material is on; a reversed face needs its normal
    // flipped to point out of the body.
    if (f.Orientation() == TopAbs_REVERSED) n.Reverse();
    return {true, vec(n)};
}

Ptr<BRepFace> BRepFace::nativeObject() const {
    auto f = enter("BRepFace::nativeObject");
    if (nulled(f)) return nullptr;
    auto b = body_.lock();
    if (!b || !internals(b).native_) return nullptr;
    // A proxy's shape is the native one at another location, so faces are mapped in the same order
    // and the same index names the same face. A native body's face gives null.
    auto& c = cache_of(*internals(b).native_);
    return index_ <= static_cast<int>(c.face_list.size()) ? c.face_list[index_ - 1] : nullptr;
}
Ptr<BRepFace> BRepFace::createForAssemblyContext(const Ptr<Occurrence>& occ) const {
    enter("BRepFace::createForAssemblyContext");
    auto b = body_.lock();
    if (!b) return nullptr;
    auto pb = b->createForAssemblyContext(occ);
    auto& c = cache_of(*pb);
    return index_ <= static_cast<int>(c.face_list.size()) ? c.face_list[index_ - 1] : nullptr;
}

bool BRepLoop::isOuter() const {
    enter("BRepLoop::isOuter");
    check();
    return outer_;
}
Ptr<BRepEdges> BRepLoop::edges() const {
    enter("BRepLoop::edges");
    check();
    return edges_;
}
Ptr<BoundingBox3D> BRepLoop::boundingBox() const {
    enter("BRepLoop::boundingBox");
    check();
    return detail::tight_box(s_->shape);
}
Ptr<BRepFace> BRepLoop::face() const {
    enter("BRepLoop::face");
    return face_.lock();
}

Ptr<BRepEdge> BRepEdge::cast(const Ptr<Base>& b) { return std::dynamic_pointer_cast<BRepEdge>(b); }

Ptr<core::Curve3D> BRepEdge::geometry() const {
    enter("BRepEdge::geometry");
    check();
    TopoDS_Edge e = canonical_edge(*this);
    BRepAdaptor_Curve c(e);
    double t0 = c.FirstParameter(), t1 = c.LastParameter();
    gp_Pnt a = c.Value(t0), b = c.Value(t1);
    // Makes the geometry run the way startVertex and endVertex do, since those follow the edge's
    // orientation as well.
    if (e.Orientation() == TopAbs_REVERSED) std::swap(a, b);
    switch (c.GetType()) {
        case GeomAbs_Line: return core::Line3D::create(pt(a), pt(b));
        case GeomAbs_Circle: {
            gp_Circ ci = c.Circle();
            // A full turn becomes a circle and anything less an arc: a parameter span of 6.2832
            // matches 2 pi, while a quarter turn spans 1.5708. The small allowance covers rounding
            // in the parameters.
            if (BRep_Tool::IsClosed(e) || std::fabs((t1 - t0) - 2 * M_PI) < 1e-9)
                return core::Circle3D::create(pt(ci.Location()), vec(ci.Axis().Direction()), ci.Radius());
            return core::Arc3D::create(pt(ci.Location()), vec(ci.Axis().Direction()), ci.Radius(), pt(a), pt(b));
        }
        case GeomAbs_Ellipse: return std::make_shared<core::EllipticalArc3D>();
        default: return std::make_shared<core::NurbsCurve3D>();
    }
}
Ptr<BRepVertex> BRepEdge::startVertex() const {
    enter("BRepEdge::startVertex");
    check();
    auto b = body_.lock();
    auto& c = cache_with_vertices(*b);
    // The true flag takes the orientation into account, so on a reversed edge the start is the
    // vertex at the curve's end. On a closed edge start and end are the same vertex.
    TopoDS_Vertex v = TopExp::FirstVertex(canonical_edge(*this), true);
    int idx = c.vertices.FindIndex(v);
    return idx > 0 ? c.vertex_list[idx - 1] : nullptr;
}
Ptr<BRepVertex> BRepEdge::endVertex() const {
    enter("BRepEdge::endVertex");
    check();
    auto b = body_.lock();
    auto& c = cache_with_vertices(*b);
    TopoDS_Vertex v = TopExp::LastVertex(canonical_edge(*this), true);
    int idx = c.vertices.FindIndex(v);
    return idx > 0 ? c.vertex_list[idx - 1] : nullptr;
}
double BRepEdge::length() const {
    enter("BRepEdge::length");
    check();
    GProp_GProps g;
    BRepGProp::LinearProperties(s_->shape, g);
    return g.Mass();
}
Ptr<BoundingBox3D> BRepEdge::boundingBox() const {
    enter("BRepEdge::boundingBox");
    check();
    return detail::tight_box(s_->shape);
}
Ptr<BRepFaces> BRepEdge::faces() const {
    enter("BRepEdge::faces");
    check();
    auto b = body_.lock();
    auto& c = cache_of(*b);
    std::vector<Ptr<BRepFace>> r;
    // Scans all faces of the body on each call, so the cost grows with the face count.
    // Neighbouring faces use an edge in opposite directions, which is why IsSame is used. The
    // break lists a face once even if the edge is its seam.
    for (auto& f : c.face_list)
        for (TopExp_Explorer ex(internals<BRepEntity>(f).s_->shape, TopAbs_EDGE); ex.More(); ex.Next())
            if (ex.Current().IsSame(s_->shape)) {
                r.push_back(f);
                break;
            }
    return make_fixed<BRepFaces>("BRepFaces", std::move(r));
}
Ptr<BRepEdge> BRepEdge::nativeObject() const {
    auto f = enter("BRepEdge::nativeObject");
    if (nulled(f)) return nullptr;
    auto b = body_.lock();
    if (!b || !internals(b).native_) return nullptr;
    auto& c = cache_of(*internals(b).native_);
    return index_ <= static_cast<int>(c.edge_list.size()) ? c.edge_list[index_ - 1] : nullptr;
}

Ptr<Point3D> BRepVertex::geometry() const {
    enter("BRepVertex::geometry");
    check();
    // The vertex's location is applied, so a proxy's vertex reports its position in the world.
    return pt(BRep_Tool::Pnt(TopoDS::Vertex(s_->shape)));
}
Ptr<BRepVertex> BRepVertex::nativeObject() const {
    auto f = enter("BRepVertex::nativeObject");
    if (nulled(f)) return nullptr;
    auto b = body_.lock();
    if (!b || !internals(b).native_) return nullptr;
    auto& c = cache_with_vertices(*internals(b).native_);
    return index_ <= static_cast<int>(c.vertex_list.size()) ? c.vertex_list[index_ - 1] : nullptr;
}

// ---- temporary bodies ---------------------------------------------------------------------------

Ptr<TemporaryBRepManager> TemporaryBRepManager::get() {
    static Ptr<TemporaryBRepManager> m = std::make_shared<TemporaryBRepManager>();
    return m;
}

Ptr<BRepBody> TemporaryBRepManager::copy(const Ptr<Base>& body) {
    auto f = enter("TemporaryBRepManager::copy");
    if (nulled(f)) return nullptr;
    auto b = BRepBody::cast(body);
    if (!b) {
        // A face gives a transient body that holds just that face and carries no record of placed
        // copies. Anything that is neither body nor face gives null.
        if (auto face = BRepFace::cast(body)) return detail::new_transient(BRepBuilderAPI_Copy(internals<BRepEntity>(face).s_->shape).Shape());
        return nullptr;
    }
    if (!b->isValid()) throw HostError(ErrorKind::InvalidObject, "TemporaryBRepManager::copy: the body is no longer valid");
    TopoDS_Shape s = detail::shape_of(*b);
    if (s.IsNull()) return nullptr;
    auto copy = detail::new_transient(BRepBuilderAPI_Copy(s).Shape());
    // Remembers the source shape with an empty list of moves. transform adds to this record, and
    // BRepBodies::add passes it on to the body it makes.
    internals(copy).d_->put_copy_of(std::make_shared<const detail::PlacedCopy>(detail::PlacedCopy{s, {}}));
    return copy;
}

bool TemporaryBRepManager::transform(const Ptr<BRepBody>& tmp, const Ptr<Matrix3D>& m) {
    if (refused(enter("TemporaryBRepManager::transform"))) return false;
    if (!tmp || !m) throw invalid_arg("TemporaryBRepManager::transform: missing argument");
    if (!internals(tmp->native()).d_->transient) throw invalid_arg("TemporaryBRepManager::transform: not a transient body");
    // A scaling or skewed matrix is turned down with false, and the body stays as it was.
    if (!m->isRigid()) return false;
    auto& d = *internals(tmp->native()).d_;
    // A placed copy stays one, its move added.
    auto copy_of = d.copy_of();
    // The record is read before the shape is replaced and written again after it, so keep these
    // steps in order.
    d.set_shape(detail::moved_copy(d.shape(), m->cells()));
    if (copy_of) {
        // Every part copy of a nest keeps its moves: no room beyond them.
        std::vector<detail::MoveCells> moves;
        // Room for exactly one more move: 3 old moves give space for 4. Copying the old vector and
        // then appending would usually leave it with spare capacity.
        moves.reserve(copy_of->moves.size() + 1);
        moves.assign(copy_of->moves.begin(), copy_of->moves.end());
        // Moves are kept in the order applied. A shift by 5 in x followed by a quarter turn about
        // z takes (1,0,0) to (6,0,0) and then to (0,6,0); the reverse order would end at (5,1,0).
        // A new record is built because the old one may be shared with a body added earlier.
        moves.push_back(m->cells());
        d.put_copy_of(std::make_shared<const detail::PlacedCopy>(detail::PlacedCopy{copy_of->base, std::move(moves)}));
    }
    return true;
}

Ptr<BRepBody> TemporaryBRepManager::createBox(const Ptr<BoundingBox3D>& box) {
    enter("TemporaryBRepManager::createBox");
    if (!box) throw invalid_arg("TemporaryBRepManager::createBox: no box");
    auto a = box->minPoint(), b = box->maxPoint();
    // Each side must be longer than zero, so a flat box is refused. The negated form turns down
    // NaN corners too.
    if (!(b->x() > a->x() && b->y() > a->y() && b->z() > a->z()))
        throw invalid_arg("TemporaryBRepManager::createBox: an empty box");
    return detail::new_transient(
        BRepPrimAPI_MakeBox(gp_Pnt(a->x(), a->y(), a->z()), gp_Pnt(b->x(), b->y(), b->z())).Shape());
}

// ---- mesh bodies -----------------------------------------------------------------------------------

MeshBody::MeshBody() { mesh_ = std::make_shared<detail::MeshData>(); }
MeshBody::~MeshBody() = default;
Ptr<MeshBody> MeshBody::cast(const Ptr<Base>& b) { return std::dynamic_pointer_cast<MeshBody>(b); }
std::string MeshBody::name() const {
    enter("MeshBody::name");
    return name_;
}
// Mesh bodies have no proxies, so their name and looks sit in the object itself and not in shared
// data.
bool MeshBody::name(std::string_view n) {
    if (refused(enter("MeshBody::name"))) return false;
    name_ = std::string(n);
    return true;
}
Ptr<core::Material> MeshBody::material() const {
    enter("MeshBody::material");
    return material_;
}
bool MeshBody::material(const Ptr<core::Material>& m) {
    if (refused(enter("MeshBody::material"))) return false;
    material_ = m;
    return true;
}
Ptr<core::Appearance> MeshBody::appearance() const {
    enter("MeshBody::appearance");
    return appearance_;
}
bool MeshBody::appearance(const Ptr<core::Appearance>& a) {
    if (refused(enter("MeshBody::appearance"))) return false;
    appearance_ = a;
    return true;
}
Ptr<BoundingBox3D> MeshBody::boundingBox() const {
    auto f = enter("MeshBody::boundingBox");
    if (nulled(f)) return nullptr;
    const auto& t = mesh_->triangulation;
    // A mesh body starts without a triangulation, so both a missing and an empty one give null and
    // not a void box.
    if (t.IsNull() || t->NbNodes() == 0) return nullptr;
    Bnd_Box box;
    // Nodes count from 1. Every node is added, including one that no triangle uses.
    for (int i = 1; i <= t->NbNodes(); ++i) box.Add(t->Node(i));
    double x0, y0, z0, x1, y1, z1;
    box.Get(x0, y0, z0, x1, y1, z1);
    return BoundingBox3D::create(Point3D::create(x0, y0, z0), Point3D::create(x1, y1, z1));
}
bool MeshBody::isLightBulbOn() const {
    enter("MeshBody::isLightBulbOn");
    return light_;
}
bool MeshBody::isLightBulbOn(bool on) {
    if (refused(enter("MeshBody::isLightBulbOn"))) return false;
    light_ = on;
    return true;
}
Ptr<Attributes> MeshBody::attributes() const {
    enter("MeshBody::attributes");
    return attributes_;
}
Ptr<Component> MeshBody::parentComponent() const {
    enter("MeshBody::parentComponent");
    return component_.lock();
}
std::size_t MeshBody::triangleCount() const {
    enter("MeshBody::triangleCount");
    return mesh_->triangulation.IsNull() ? 0 : static_cast<std::size_t>(mesh_->triangulation->NbTriangles());
}
std::size_t MeshBody::nodeCount() const {
    enter("MeshBody::nodeCount");
    return mesh_->triangulation.IsNull() ? 0 : static_cast<std::size_t>(mesh_->triangulation->NbNodes());
}
bool MeshBody::deleteMe() {
    if (refused(enter("MeshBody::deleteMe"))) return false;
    // Holds the object while the component's list gives up its reference, which may be the last
    // one apart from this handle.
    auto self = std::static_pointer_cast<MeshBody>(shared_from_this());
    if (auto c = component_.lock()) {
        auto& v = internals(c).s_->meshes;
        v.erase(std::remove(v.begin(), v.end(), self), v.end());
    }
    // Also reached when the component is already gone; the mesh then only needs marking.
    invalidate();
    return true;
}

}  // namespace host::fusion
