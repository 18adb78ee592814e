/*
 * Implements sketches, the construction planes and points beside them, and the closed regions
 * (profiles) that a sketch's curves bound, using Open CASCADE for the geometry. A plane or planar
 * face is reduced to a SketchFrame, curves and points are stored in that frame's coordinates, and
 * the world getters map them back to the component. Edits to curves and points report to the
 * owning sketch through changed(); when its profiles are read with dirty_ set and computing not
 * deferred, rebuild_profiles turns the curves into regions. The split itself is done by arrange in
 * sketch space and kept in a process-wide cache keyed by the curves, so sketches share its faces
 * and must not modify them. Public calls mostly begin with enter, whose result can carry a test
 * fault that makes a setter return false or a factory return null.
 */
#include "host/fusion/sketch.h"

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cmath>
#include <functional>
#include <map>
#include <mutex>
#include <unordered_map>

#include <BRepAdaptor_Curve.hxx>
#include <BRepAlgoAPI_Splitter.hxx>
#include <BRepBndLib.hxx>
#include <BRepBuilderAPI_MakeEdge.hxx>
#include <BRepBuilderAPI_MakeFace.hxx>
#include <BRepBuilderAPI_MakePolygon.hxx>
#include <BRepBuilderAPI_Transform.hxx>
#include <BRepGProp.hxx>
#include <BRepTools.hxx>
#include <BRep_Builder.hxx>
#include <BRep_Tool.hxx>
#include <Bnd_Box.hxx>
#include <GC_MakeArcOfCircle.hxx>
#include <GProp_GProps.hxx>
#include <Geom_Plane.hxx>
#include <Standard_Failure.hxx>
#include <TopExp.hxx>
#include <TopExp_Explorer.hxx>
#include <TopTools_DataMapOfShapeInteger.hxx>
#include <TopTools_ListOfShape.hxx>
#include <TopoDS.hxx>
#include <TopoDS_Edge.hxx>
#include <TopoDS_Wire.hxx>
#include <gp_Circ.hxx>
#include <gp_Pln.hxx>

#include "host/fusion/internal.h"

namespace host::fusion {

using core::Point3D;
using core::Vector3D;

namespace {

// Two effects are told apart here: Refuse makes setters and deleteMe return false before they
// change anything, Null makes factories and some getters return nullptr. Methods that drop the
// result of enter cannot be made to fail by either.
bool refused(const std::optional<test::Fault>& f) { return f && f->effect == test::Effect::Refuse; }
bool nulled(const std::optional<test::Fault>& f) { return f && f->effect == test::Effect::Null; }
HostError invalid_arg(const std::string& m) { return HostError(ErrorKind::InvalidArgument, m); }

// Takes the stored coordinates by pointer and maps copies, because to_model overwrites its
// arguments and the sketch point must keep its sketch-space values.
Ptr<Point3D> model_point(const SketchFrame& f, const double p[3]) {
    double x = p[0], y = p[1], z = p[2];
    f.to_model(x, y, z);
    return Point3D::create(x, y, z);
}

// The name a new sketch or plane gets under the naming profile.
std::string suffixed(const std::string& wanted, const std::function<bool(const std::string&)>& taken) {
    // With suffix_repeated_names off the name is kept even when it is taken, so names need not be
    // unique and itemByName returns the first match. With it on, asking for Side while Side and
    // Side (1) exist gives Side (2).
    if (!test::design_profile().suffix_repeated_names || !taken(wanted)) return wanted;
    for (int k = 1;; ++k) {
        std::string n = wanted + " (" + std::to_string(k) + ")";
        if (!taken(n)) return n;
    }
}

// The frame of a sketch or plane on a planar face: the axes of the origin
// plane parallel to it; any other face gets a frame built from its normal.
SketchFrame frame_on_face(const BRepFace& face) {
    auto plane = core::Plane::cast(face.geometry());
    if (!plane) throw invalid_arg("the face is not planar");
    // BRepFace is reached through its BRepEntity base because the topological shape is stored
    // there; the shape is needed for its orientation flag, which the plane geometry alone does not
    // carry.
    const TopoDS_Face& f = TopoDS::Face(internals<BRepEntity>(face).s_->shape);
    auto o = plane->origin();
    auto n = plane->normal();
    n->normalize();
    // A reversed face uses its surface from the other side, so the surface normal is turned round
    // to point the way the face does. This sign matters for oblique faces; the three axis-parallel
    // cases below compare absolute values and use a fixed normal.
    if (f.Orientation() == TopAbs_REVERSED) n->scaleBy(-1);
    SketchFrame fr;
    const double tol = 1e-9;
    // Parallel to the XY plane: the axes stay as SketchFrame constructs them and only the height
    // is taken from the face. The plane's own origin within the face is ignored, so sketch
    // coordinates do not depend on where the surface happens to be anchored.
    if (std::fabs(std::fabs(n->z()) - 1) < tol) {
        fr.o[2] = o->z();
    } else if (std::fabs(std::fabs(n->y()) - 1) < tol) {
        // The y axis is -Z so that x cross y gives n = +Y and the frame stays right-handed. A face
        // looking along -Y gets this same +Y normal, so a positive offset from it still moves
        // towards +Y. At height 5 the sketch point (2, 3) is the model point (2, 5, -3).
        fr.x[0] = 1, fr.x[1] = 0, fr.x[2] = 0;
        fr.y[0] = 0, fr.y[1] = 0, fr.y[2] = -1;
        fr.n[0] = 0, fr.n[1] = 1, fr.n[2] = 0;
        fr.o[1] = o->y();
    } else if (std::fabs(std::fabs(n->x()) - 1) < tol) {
        // Same rule for faces parallel to YZ: (0, 0, -1) cross (0, 1, 0) is (1, 0, 0), so sketch x
        // runs down the model's Z, sketch y runs up its Y, and the normal is +X whichever way the
        // face looks.
        fr.x[0] = 0, fr.x[1] = 0, fr.x[2] = -1;
        fr.y[0] = 0, fr.y[1] = 1, fr.y[2] = 0;
        fr.n[0] = 1, fr.n[1] = 0, fr.n[2] = 0;
        fr.o[0] = o->x();
    } else {
        // The reference must not be nearly parallel to the normal, or the cross product would be
        // too short to normalize well; hence X replaces Z once |n.z| reaches 0.9. For n = (0.6, 0,
        // 0.8) the reference is Z, u becomes (0, 1, 0) and v = n cross u is (-0.8, 0, 0.6), and u
        // cross v gives n again.
        auto ref = std::fabs(n->z()) < 0.9 ? Vector3D::create(0, 0, 1) : Vector3D::create(1, 0, 0);
        auto u = ref->crossProduct(n);
        u->normalize();
        auto v = n->crossProduct(u);
        fr.x[0] = u->x(), fr.x[1] = u->y(), fr.x[2] = u->z();
        fr.y[0] = v->x(), fr.y[1] = v->y(), fr.y[2] = v->z();
        fr.n[0] = n->x(), fr.n[1] = n->y(), fr.n[2] = n->z();
        fr.o[0] = o->x(), fr.o[1] = o->y(), fr.o[2] = o->z();
    }
    return fr;
}

// Common entry for everything that accepts a planar entity: a construction plane hands over a copy
// of its frame, a face gets one computed on the spot. Since a frame is returned by value, whoever
// stores it does not follow later changes of the plane or face. The who text only prefixes the
// error messages.
SketchFrame frame_of_planar(const Ptr<Base>& e, const char* who) {
    if (auto p = ConstructionPlane::cast(e)) {
        if (!p->isValid()) throw HostError(ErrorKind::InvalidObject, std::string(who) + ": the plane was deleted");
        return internals(p).frame_;
    }
    if (auto f = BRepFace::cast(e)) {
        // A face reached through an occurrence: its native face, in the component's frame.
        auto b = internals<BRepEntity>(f).body_.lock();
        // The face of an occurrence's body has a native_ counterpart, and the frame is taken from
        // that one so that it is in component coordinates. When nativeObject gives nothing, the
        // face is used as it stands.
        if (b && internals(b).native_)
            if (auto nf = f->nativeObject()) return frame_on_face(*nf);
        return frame_on_face(*f);
    }
    throw invalid_arg(std::string(who) + ": not a construction plane or planar face");
}

// A null frame means the circle is wanted in sketch space, where its normal is +Z. With a frame,
// the centre is mapped and the frame's normal is used; the radius needs no change because the
// frame does not scale.
Ptr<core::Curve3D> circle_geom(const SketchFrame* f, const double c[3], double r) {
    double x = c[0], y = c[1], z = c[2];
    double nx = 0, ny = 0, nz = 1;
    if (f) {
        f->to_model(x, y, z);
        nx = f->n[0], ny = f->n[1], nz = f->n[2];
    }
    return core::Circle3D::create(Point3D::create(x, y, z), Vector3D::create(nx, ny, nz), r);
}

}  // namespace

// ---- frames -------------------------------------------------------------------------------

void SketchFrame::to_model(double& px, double& py, double& pz) const {
    // The inputs are saved first because the three outputs overwrite them and each output needs
    // all three. The result is o + a*x + b*y + c*n, so c is the height above the sketch plane.
    double a = px, b = py, c = pz;
    px = o[0] + a * x[0] + b * y[0] + c * n[0];
    py = o[1] + a * x[1] + b * y[1] + c * n[1];
    pz = o[2] + a * x[2] + b * y[2] + c * n[2];
}
void SketchFrame::to_sketch(double& px, double& py, double& pz) const {
    // Inverse of to_model by dot products, which holds only while x, y and n are unit vectors at
    // right angles. With o = (0, 5, 0), x = (1, 0, 0), y = (0, 0, -1) and n = (0, 1, 0), the model
    // point (2, 5, -3) gives d = (2, 0, -3) and so the sketch point (2, 3, 0).
    double d[3] = {px - o[0], py - o[1], pz - o[2]};
    px = d[0] * x[0] + d[1] * x[1] + d[2] * x[2];
    py = d[0] * y[0] + d[1] * y[1] + d[2] * y[2];
    pz = d[0] * n[0] + d[1] * n[1] + d[2] * n[2];
}

// ---- construction planes --------------------------------------------------------------------

Ptr<ConstructionPlane> ConstructionPlane::cast(const Ptr<Base>& b) { return std::dynamic_pointer_cast<ConstructionPlane>(b); }
std::string ConstructionPlane::name() const {
    enter("ConstructionPlane::name");
    return name_;
}
bool ConstructionPlane::name(std::string_view n) {
    if (refused(enter("ConstructionPlane::name"))) return false;
    auto comp = component_.lock();
    // The test skips this plane itself, so setting a plane's present name again does not add a
    // suffix. If the component is gone there is nothing to clash with and the name is taken as
    // given.
    name_ = suffixed(std::string(n), [&](const std::string& k) {
        if (!comp) return false;
        for (auto& p : internals(comp).s_->planes)
            if (p.get() != this && p->name_ == k) return true;
        return false;
    });
    return true;
}
bool ConstructionPlane::isLightBulbOn() const {
    enter("ConstructionPlane::isLightBulbOn");
    return light_;
}
bool ConstructionPlane::isLightBulbOn(bool on) {
    if (refused(enter("ConstructionPlane::isLightBulbOn"))) return false;
    light_ = on;
    return true;
}
Ptr<core::Plane> ConstructionPlane::geometry() const {
    auto f = enter("ConstructionPlane::geometry");
    if (nulled(f)) return nullptr;
    auto p = core::Plane::create(Point3D::create(frame_.o[0], frame_.o[1], frame_.o[2]),
                                 Vector3D::create(frame_.n[0], frame_.n[1], frame_.n[2]));
    // The frame's axes are passed on explicitly, since a plane built from origin and normal alone
    // would not know them. setByPlane reads them back through uDirection and vDirection, so a
    // plane that goes through geometry() keeps its axes.
    p->setUVDirections(Vector3D::create(frame_.x[0], frame_.x[1], frame_.x[2]),
                       Vector3D::create(frame_.y[0], frame_.y[1], frame_.y[2]));
    return p;
}
bool ConstructionPlane::deleteMe() {
    if (refused(enter("ConstructionPlane::deleteMe"))) return false;
    // Checked before the list is touched, so an attempt on an origin plane throws and leaves the
    // component unchanged. For other planes the entry is removed from the component first and the
    // object is invalidated last, so holders of a pointer see it as no longer valid.
    if (origin_) throw HostError(ErrorKind::Refused, "ConstructionPlane::deleteMe: an origin plane cannot be deleted");
    if (auto c = component_.lock()) {
        auto& v = internals(c).s_->planes;
        v.erase(std::remove_if(v.begin(), v.end(), [&](const Ptr<ConstructionPlane>& p) { return p.get() == this; }), v.end());
    }
    invalidate();
    return true;
}
Ptr<Component> ConstructionPlane::parentComponent() const {
    enter("ConstructionPlane::parentComponent");
    return component_.lock();
}
std::string ConstructionPlane::entityToken() const {
    enter("ConstructionPlane::entityToken");
    if (!detail::issue_token(component_.lock(), *this, token_)) return {};
    return token_;
}

bool ConstructionPlaneInput::setByOffset(const Ptr<Base>& planarEntity, const Ptr<core::ValueInput>& offset) {
    if (refused(enter("ConstructionPlaneInput::setByOffset"))) return false;
    if (!offset) throw invalid_arg("ConstructionPlaneInput::setByOffset: no offset");
    SketchFrame f = frame_of_planar(planarEntity, "ConstructionPlaneInput::setByOffset");
    double d = offset->centimetres();
    // Moves the origin along the frame's normal, in centimetres; a negative offset goes the other
    // way. From an origin (0, 0, 0) with normal (0, 1, 0), an offset of 1.8 gives (0, 1.8, 0). f
    // is a copy, so the source plane stays where it is.
    for (int i = 0; i < 3; ++i) f.o[i] += d * f.n[i];
    frame_ = f;
    set_ = true;
    return true;
}
bool ConstructionPlaneInput::setByPlane(const Ptr<core::Plane>& plane) {
    if (refused(enter("ConstructionPlaneInput::setByPlane"))) return false;
    if (!plane) throw invalid_arg("ConstructionPlaneInput::setByPlane: no plane");
    auto o = plane->origin();
    auto n = plane->normal();
    // normalize reports failure for a zero-length normal, which could not define a plane. The
    // throw comes before frame_ and set_ are written, so an earlier valid definition in the same
    // input survives it.
    if (!n->normalize()) throw invalid_arg("ConstructionPlaneInput::setByPlane: zero normal");
    auto u = plane->uDirection(), v = plane->vDirection();
    SketchFrame f;
    f.o[0] = o->x(), f.o[1] = o->y(), f.o[2] = o->z();
    f.x[0] = u->x(), f.x[1] = u->y(), f.x[2] = u->z();
    f.y[0] = v->x(), f.y[1] = v->y(), f.y[2] = v->z();
    f.n[0] = n->x(), f.n[1] = n->y(), f.n[2] = n->z();
    frame_ = f;
    set_ = true;
    return true;
}

Ptr<ConstructionPlaneInput> ConstructionPlanes::createInput() const {
    auto f = enter("ConstructionPlanes::createInput");
    if (nulled(f)) return nullptr;
    auto in = std::make_shared<ConstructionPlaneInput>();
    internals(in).component_ = owner_;
    return in;
}
Ptr<ConstructionPlane> ConstructionPlanes::add(const Ptr<ConstructionPlaneInput>& input) {
    auto f = enter("ConstructionPlanes::add");
    if (nulled(f)) return nullptr;
    // set_ becomes true only in setByOffset and setByPlane, so an input fresh from createInput is
    // rejected here instead of yielding a plane with a default frame.
    if (!input || !internals(input).set_) throw invalid_arg("ConstructionPlanes::add: the input defines no plane");
    auto comp = owner_.lock();
    if (!comp || !comp->isValid()) throw HostError(ErrorKind::InvalidObject, "ConstructionPlanes::add: no component");
    auto p = std::make_shared<ConstructionPlane>();
    // The frame is copied out of the input, so the input can be changed and added again without
    // moving planes already made from it.
    internals(p).frame_ = internals(input).frame_;
    internals(p).component_ = comp;
    internals(p).name_ = "Plane" + std::to_string(internals(comp).s_->planes.size() + 1);
    internals(comp).s_->planes.push_back(p);
    return p;
}
Ptr<ConstructionPlane> ConstructionPlanes::itemByName(std::string_view name) const {
    auto f = enter("ConstructionPlanes::itemByName");
    if (nulled(f)) return nullptr;
    for (auto& p : live())
        if (internals(p).name_ == name) return p;
    return nullptr;
}

// ---- construction points ------------------------------------------------------------------

std::string ConstructionPoint::name() const {
    enter("ConstructionPoint::name");
    return name_;
}
bool ConstructionPoint::name(std::string_view n) {
    if (refused(enter("ConstructionPoint::name"))) return false;
    // Stored as given: point names do not pass through suffixed, unlike those of planes and
    // sketches.
    name_ = std::string(n);
    return true;
}
Ptr<Point3D> ConstructionPoint::geometry() const {
    auto f = enter("ConstructionPoint::geometry");
    if (nulled(f)) return nullptr;
    return Point3D::create(p_[0], p_[1], p_[2]);
}
bool ConstructionPoint::isLightBulbOn() const {
    enter("ConstructionPoint::isLightBulbOn");
    return light_;
}
bool ConstructionPoint::isLightBulbOn(bool on) {
    if (refused(enter("ConstructionPoint::isLightBulbOn"))) return false;
    light_ = on;
    return true;
}
bool ConstructionPoint::deleteMe() {
    if (refused(enter("ConstructionPoint::deleteMe"))) return false;
    if (auto c = component_.lock()) {
        auto& v = internals(c).s_->points;
        v.erase(std::remove_if(v.begin(), v.end(), [&](const Ptr<ConstructionPoint>& p) { return p.get() == this; }), v.end());
    }
    invalidate();
    return true;
}
bool ConstructionPointInput::setByPoint(const Ptr<Point3D>& p) {
    if (refused(enter("ConstructionPointInput::setByPoint"))) return false;
    if (!p) throw invalid_arg("ConstructionPointInput::setByPoint: no point");
    // Keeps a copy, so a caller that goes on to move its own point between setByPoint and add does
    // not change the input.
    point_ = p->copy();
    return true;
}
Ptr<ConstructionPointInput> ConstructionPoints::createInput() const {
    enter("ConstructionPoints::createInput");
    return std::make_shared<ConstructionPointInput>();
}
Ptr<ConstructionPoint> ConstructionPoints::add(const Ptr<ConstructionPointInput>& input) {
    auto f = enter("ConstructionPoints::add");
    if (nulled(f)) return nullptr;
    if (!input || !internals(input).point_) throw invalid_arg("ConstructionPoints::add: the input defines no point");
    auto comp = owner_.lock();
    if (!comp || !comp->isValid()) throw HostError(ErrorKind::InvalidObject, "ConstructionPoints::add: no component");
    auto p = std::make_shared<ConstructionPoint>();
    internals(p).p_[0] = internals(input).point_->x();
    internals(p).p_[1] = internals(input).point_->y();
    internals(p).p_[2] = internals(input).point_->z();
    internals(p).component_ = comp;
    internals(p).name_ = "Point" + std::to_string(internals(comp).s_->points.size() + 1);
    internals(comp).s_->points.push_back(p);
    return p;
}

// ---- sketch entities ------------------------------------------------------------------------

Ptr<Sketch> SketchEntity::parentSketch() const {
    enter(objectType() + "::parentSketch");
    return sketch_.lock();
}
bool SketchEntity::isConstruction() const {
    enter(objectType() + "::isConstruction");
    return construction_;
}
bool SketchEntity::isConstruction(bool c) {
    if (refused(enter(objectType() + "::isConstruction"))) return false;
    // Construction curves are left out of the arrangement, so switching the flag alters the
    // profiles. Setting the value it already has does not report a change, which keeps the present
    // profiles.
    if (construction_ != c) {
        construction_ = c;
        if (auto s = sketch_.lock()) s->changed();
    }
    return true;
}
bool SketchEntity::deleteMe() {
    if (refused(enter(objectType() + "::deleteMe"))) return false;
    if (auto s = sketch_.lock()) {
        // A curve sits in two lists, curves_ for the arrangement and the list of its kind for the
        // collection views, and both must lose it. Running the same removal over all six lists
        // avoids finding out the kind; lists that do not hold the entity are left as they are.
        auto drop = [&](auto& v) {
            v.erase(std::remove_if(v.begin(), v.end(), [&](const auto& p) { return p.get() == this; }), v.end());
        };
        drop(internals(s).curves_);
        drop(internals(s).lines_);
        drop(internals(s).circles_);
        drop(internals(s).arcs_);
        drop(internals(s).points_);
        drop(internals(s).texts_);
        s->changed();
    }
    invalidate();
    return true;
}
Ptr<Attributes> SketchEntity::attributes() const {
    enter(objectType() + "::attributes");
    // Made on the first read and then kept, so entities whose attributes are not asked for do not
    // carry a set.
    if (!attributes_) attributes_ = Attributes::make();
    return attributes_;
}
std::string SketchEntity::entityToken() const {
    enter(objectType() + "::entityToken");
    auto s = sketch_.lock();
    if (!detail::issue_token(s ? internals(s).component_.lock() : nullptr, *this, token_)) return {};
    return token_;
}

Ptr<SketchPoint> SketchPoint::cast(const Ptr<Base>& b) { return std::dynamic_pointer_cast<SketchPoint>(b); }
Ptr<Point3D> SketchPoint::geometry() const {
    enter("SketchPoint::geometry");
    return Point3D::create(p_[0], p_[1], p_[2]);
}
Ptr<Point3D> SketchPoint::worldGeometry() const {
    enter("SketchPoint::worldGeometry");
    auto s = sketch_.lock();
    // With the sketch gone there is no frame to map through, and the stored sketch-space
    // coordinates are returned. The line, circle and arc versions fall back the same way.
    if (!s) return Point3D::create(p_[0], p_[1], p_[2]);
    return model_point(internals(s).frame_, p_);
}
bool SketchPoint::move(const Ptr<Vector3D>& v) {
    if (refused(enter("SketchPoint::move"))) return false;
    if (!v) throw invalid_arg("SketchPoint::move: no vector");
    // The vector is in sketch coordinates, as it is added to the stored ones directly. Lines and
    // arcs refer to their end points rather than copying them, so one move shifts every curve that
    // shares this point.
    p_[0] += v->x();
    p_[1] += v->y();
    p_[2] += v->z();
    if (auto s = sketch_.lock()) s->changed();
    return true;
}

Ptr<SketchCurve> SketchCurve::cast(const Ptr<Base>& b) { return std::dynamic_pointer_cast<SketchCurve>(b); }
Ptr<SketchLine> SketchLine::cast(const Ptr<Base>& b) { return std::dynamic_pointer_cast<SketchLine>(b); }
Ptr<SketchCircle> SketchCircle::cast(const Ptr<Base>& b) { return std::dynamic_pointer_cast<SketchCircle>(b); }
Ptr<SketchArc> SketchArc::cast(const Ptr<Base>& b) { return std::dynamic_pointer_cast<SketchArc>(b); }

Ptr<core::Line3D> SketchLine::geometry() const {
    enter("SketchLine::geometry");
    return core::Line3D::create(Point3D::create(internals(a_).p_[0], internals(a_).p_[1], internals(a_).p_[2]),
                                Point3D::create(internals(b_).p_[0], internals(b_).p_[1], internals(b_).p_[2]));
}
Ptr<core::Line3D> SketchLine::worldGeometry() const {
    enter("SketchLine::worldGeometry");
    auto s = sketch_.lock();
    if (!s) return geometry();
    return core::Line3D::create(model_point(internals(s).frame_, internals(a_).p_), model_point(internals(s).frame_, internals(b_).p_));
}
double SketchLine::length() const {
    enter("SketchLine::length");
    return std::hypot(internals(b_).p_[0] - internals(a_).p_[0], internals(b_).p_[1] - internals(a_).p_[1], internals(b_).p_[2] - internals(a_).p_[2]);
}

Ptr<core::Curve3D> SketchCircle::curveGeometry() const {
    enter("SketchCircle::geometry");
    return circle_geom(nullptr, internals(center_).p_, radius_);
}
Ptr<core::Curve3D> SketchCircle::curveWorldGeometry() const {
    enter("SketchCircle::worldGeometry");
    auto s = sketch_.lock();
    return circle_geom(s ? &internals(s).frame_ : nullptr, internals(center_).p_, radius_);
}
double SketchCircle::length() const {
    enter("SketchCircle::length");
    return 2 * M_PI * radius_;
}

// Measured from the centre to the start point, in the sketch plane; the end point has no part in
// it. Nothing stores the radius, so it follows when the centre or the start is moved.
double SketchArc::radius() const {
    return std::hypot(internals(a_).p_[0] - internals(center_).p_[0], internals(a_).p_[1] - internals(center_).p_[1]);
}
Ptr<core::Curve3D> SketchArc::curveGeometry() const {
    enter("SketchArc::geometry");
    // The direction of travel is carried by the normal: +Z for a counter-clockwise arc and -Z for
    // a clockwise one, with start and end left in their own order. The world version does the same
    // by scaling the frame's normal by 1 or -1.
    return core::Arc3D::create(Point3D::create(internals(center_).p_[0], internals(center_).p_[1], internals(center_).p_[2]),
                               Vector3D::create(0, 0, ccw_ ? 1 : -1), radius(),
                               Point3D::create(internals(a_).p_[0], internals(a_).p_[1], internals(a_).p_[2]),
                               Point3D::create(internals(b_).p_[0], internals(b_).p_[1], internals(b_).p_[2]));
}
Ptr<core::Curve3D> SketchArc::curveWorldGeometry() const {
    enter("SketchArc::worldGeometry");
    auto s = sketch_.lock();
    if (!s) return geometry();
    const auto& f = internals(s).frame_;
    double k = ccw_ ? 1 : -1;
    return core::Arc3D::create(model_point(f, internals(center_).p_), Vector3D::create(k * f.n[0], k * f.n[1], k * f.n[2]),
                               radius(), model_point(f, internals(a_).p_), model_point(f, internals(b_).p_));
}
double SketchArc::length() const {
    enter("SketchArc::length");
    double a0 = std::atan2(internals(a_).p_[1] - internals(center_).p_[1], internals(a_).p_[0] - internals(center_).p_[0]);
    double a1 = std::atan2(internals(b_).p_[1] - internals(center_).p_[1], internals(b_).p_[0] - internals(center_).p_[0]);
    // atan2 gives angles from -pi to pi, so the difference may come out negative although the arc
    // runs forward; whole turns are added until it is positive. A counter-clockwise arc from 90
    // degrees to 0 starts as -pi/2 and becomes 3*pi/2, which at radius 2 is a length of about
    // 9.42. Equal angles count as a full turn.
    double sweep = ccw_ ? a1 - a0 : a0 - a1;
    while (sweep <= 0) sweep += 2 * M_PI;
    return sweep * radius();
}

// ---- curve collections ---------------------------------------------------------------------------

Ptr<SketchPoint> Sketch::point_for(const Ptr<Base>& p) {
    // An existing SketchPoint is returned itself, not copied, and this is how two curves come to
    // share an end. It must be alive and belong to this sketch, because its coordinates mean
    // nothing in another sketch's frame.
    if (auto sp = SketchPoint::cast(p)) {
        if (!sp->isValid()) throw HostError(ErrorKind::InvalidObject, "the sketch point was deleted");
        if (internals<SketchEntity>(sp).sketch_.lock().get() != this) throw invalid_arg("the sketch point belongs to another sketch");
        return sp;
    }
    auto q = Point3D::cast(p);
    if (!q) throw invalid_arg("expected a Point3D or a SketchPoint");
    // A plain Point3D becomes a new sketch point tied to this sketch. It is not put into points_,
    // so it does not show up in the sketchPoints collection, and a caller that throws after this
    // call leaves the sketch's lists unchanged.
    auto sp = std::make_shared<SketchPoint>();
    internals<SketchEntity>(sp).sketch_ = std::static_pointer_cast<Sketch>(shared_from_this());
    internals(sp).p_[0] = q->x();
    internals(sp).p_[1] = q->y();
    internals(sp).p_[2] = q->z();
    return sp;
}

namespace {
// The collections refer to their sketch weakly, so a collection held by a caller may outlive it. A
// sketch that was deleted but is still held by someone is caught by isValid, one that is gone by
// the null pointer.
Ptr<Sketch> live_sketch(const std::weak_ptr<Sketch>& w, const char* who) {
    auto s = w.lock();
    if (!s || !s->isValid()) throw HostError(ErrorKind::InvalidObject, std::string(who) + ": the sketch was deleted");
    return s;
}
template <class T>
void add_curve(Sketch& s, const Ptr<T>& c) {
    // Registers the curve in the list that the arrangement is made from. The callers then add it
    // to the list of its own kind, which the collection views show; both steps are needed for a
    // curve to be usable and listed. Its geometry must be set before this, since changed() is told
    // about it here.
    internals<SketchEntity>(c).sketch_ = std::static_pointer_cast<Sketch>(s.shared_from_this());
    internals<SketchEntity>(c).index_ = static_cast<int>(internals(s).curves_.size());
    internals(s).curves_.push_back(c);
    s.changed();
}
}  // namespace

Ptr<SketchLine> SketchLines::addByTwoPoints(const Ptr<Base>& a, const Ptr<Base>& b) {
    auto f = enter("SketchLines::addByTwoPoints");
    if (nulled(f)) return nullptr;
    auto s = live_sketch(sketch_, "SketchLines::addByTwoPoints");
    if (!a || !b) throw invalid_arg("SketchLines::addByTwoPoints: missing point");
    auto l = std::make_shared<SketchLine>();
    internals(l).a_ = s->point_for(a);
    internals(l).b_ = s->point_for(b);
    add_curve(*s, l);
    internals(s).lines_.push_back(l);
    return l;
}

Ptr<SketchLineList> SketchLines::addTwoPointRectangle(const Ptr<Point3D>& p0, const Ptr<Point3D>& p1) {
    auto f = enter("SketchLines::addTwoPointRectangle");
    if (nulled(f)) return nullptr;
    auto s = live_sketch(sketch_, "SketchLines::addTwoPointRectangle");
    if (!p0 || !p1) throw invalid_arg("SketchLines::addTwoPointRectangle: missing point");
    // Sorting the coordinates makes the result independent of which opposite corners were given:
    // (3, 4) and (1, 2) yield the corners (1, 2), (3, 2), (3, 4), (1, 4). The lines thus come out
    // as bottom, right, top, left, running counter-clockwise, and z is taken from the first point.
    double x0 = std::min(p0->x(), p1->x()), x1 = std::max(p0->x(), p1->x());
    double y0 = std::min(p0->y(), p1->y()), y1 = std::max(p0->y(), p1->y());
    double z = p0->z();
    std::vector<Ptr<SketchPoint>> corners;
    const double xy[4][2] = {{x0, y0}, {x1, y0}, {x1, y1}, {x0, y1}};
    for (auto& c : xy) corners.push_back(s->point_for(Point3D::create(c[0], c[1], z)));
    std::vector<Ptr<SketchLine>> lines;
    for (int i = 0; i < 4; ++i) {
        auto l = std::make_shared<SketchLine>();
        // Neighbouring lines hold the same corner object, with % 4 bringing the last line back to
        // the first corner. Moving one corner therefore moves both lines that meet there and the
        // outline stays closed.
        internals(l).a_ = corners[i];
        internals(l).b_ = corners[(i + 1) % 4];
        add_curve(*s, l);
        internals(s).lines_.push_back(l);
        lines.push_back(l);
    }
    return make_fixed<SketchLineList>("SketchLineList", std::move(lines));
}

Ptr<SketchLineList> SketchLines::addCenterPointRectangle(const Ptr<Point3D>& c, const Ptr<Point3D>& corner) {
    if (!c || !corner) throw invalid_arg("SketchLines::addCenterPointRectangle: missing point");
    // The opposite corner is the given one mirrored through the centre: centre (5, 5) and corner
    // (7, 6) give (3, 4). The call to enter is left to addTwoPointRectangle, so a fault for the
    // rectangle arrives under that name.
    return addTwoPointRectangle(Point3D::create(2 * c->x() - corner->x(), 2 * c->y() - corner->y(), c->z()), corner);
}

Ptr<SketchCircle> SketchCircles::addByCenterRadius(const Ptr<Base>& center, double radius) {
    auto f = enter("SketchCircles::addByCenterRadius");
    if (nulled(f)) return nullptr;
    auto s = live_sketch(sketch_, "SketchCircles::addByCenterRadius");
    if (!center) throw invalid_arg("SketchCircles::addByCenterRadius: no centre");
    // Written as a negated comparison so that NaN is refused too, as radius <= 0 would let it
    // pass; isfinite then rules out infinity.
    if (!(radius > 0) || !std::isfinite(radius)) throw invalid_arg("SketchCircles::addByCenterRadius: the radius must be positive");
    auto c = std::make_shared<SketchCircle>();
    internals(c).center_ = s->point_for(center);
    internals(c).radius_ = radius;
    add_curve(*s, c);
    internals(s).circles_.push_back(c);
    return c;
}

Ptr<SketchArc> SketchArcs::addByThreePoints(const Ptr<Base>& start, const Ptr<Point3D>& onArc, const Ptr<Base>& end) {
    auto f = enter("SketchArcs::addByThreePoints");
    if (nulled(f)) return nullptr;
    auto s = live_sketch(sketch_, "SketchArcs::addByThreePoints");
    if (!start || !onArc || !end) throw invalid_arg("SketchArcs::addByThreePoints: missing point");
    auto a = s->point_for(start), b = s->point_for(end);
    double ax = internals(a).p_[0], ay = internals(a).p_[1], mx = onArc->x(), my = onArc->y(), bx = internals(b).p_[0], by = internals(b).p_[1];
    // d is four times the signed area of the triangle start, onArc, end. For (1, 0), (0, 1), (-1,
    // 0) the area is 1 and d is 4, positive because the points turn counter-clockwise. It also
    // divides the centre formulas below, where these points give the centre (0, 0).
    double d = 2 * (ax * (my - by) + mx * (by - ay) + bx * (ay - my));
    double span = std::max({std::hypot(mx - ax, my - ay), std::hypot(bx - ax, by - ay), 1e-12});
    // The limit grows with the square of the span because d is an area, so the test treats small
    // and large arcs alike. The 1e-12 floor on span keeps the comparison meaningful when the
    // points coincide, in which case d is 0 and the call is refused.
    if (std::fabs(d) <= 1e-12 * span * span) throw invalid_arg("SketchArcs::addByThreePoints: the points are collinear");
    double a2 = ax * ax + ay * ay, m2 = mx * mx + my * my, b2 = bx * bx + by * by;
    double cx = (a2 * (my - by) + m2 * (by - ay) + b2 * (ay - my)) / d;
    double cy = (a2 * (bx - mx) + m2 * (ax - bx) + b2 * (mx - ax)) / d;
    auto arc = std::make_shared<SketchArc>();
    internals(arc).a_ = a;
    internals(arc).b_ = b;
    // The centre is computed from x and y alone and placed at the start point's z. It is a new
    // sketch point of the arc's own, not shared with other curves.
    internals(arc).center_ = s->point_for(Point3D::create(cx, cy, internals(a).p_[2]));
    // Counter-clockwise when the turn start -> onArc -> end is clockwise... the
    // middle point lies on the arc: the orientation of the triangle decides.
    internals(arc).ccw_ = d < 0 ? false : true;
    // d > 0: start, onArc, end are counter-clockwise, so the arc runs ccw.
    add_curve(*s, arc);
    internals(s).arcs_.push_back(arc);
    return arc;
}

Ptr<SketchArc> SketchArcs::addByCenterStartSweep(const Ptr<Base>& center, const Ptr<Base>& start, double sweep) {
    auto f = enter("SketchArcs::addByCenterStartSweep");
    if (nulled(f)) return nullptr;
    auto s = live_sketch(sketch_, "SketchArcs::addByCenterStartSweep");
    if (!center || !start) throw invalid_arg("SketchArcs::addByCenterStartSweep: missing point");
    // The sign of the sweep gives the direction and its size must be under a full turn, as a full
    // turn would end on the start point and could not be told from an empty arc. The negated
    // comparison also turns away NaN.
    if (!(std::fabs(sweep) > 1e-12) || std::fabs(sweep) >= 2 * M_PI)
        throw invalid_arg("SketchArcs::addByCenterStartSweep: the sweep must lie in (0, 2 pi)");
    auto c = s->point_for(center), a = s->point_for(start);
    double r = std::hypot(internals(a).p_[0] - internals(c).p_[0], internals(a).p_[1] - internals(c).p_[1]);
    if (!(r > 0)) throw invalid_arg("SketchArcs::addByCenterStartSweep: zero radius");
    double a0 = std::atan2(internals(a).p_[1] - internals(c).p_[1], internals(a).p_[0] - internals(c).p_[0]);
    auto arc = std::make_shared<SketchArc>();
    internals(arc).center_ = c;
    internals(arc).a_ = a;
    // The end lies on the circle at the start angle plus the sweep. With centre (0, 0), start (1,
    // 0) and a sweep of pi/2 the end is (0, 1), counter-clockwise; with -pi/2 it is (0, -1),
    // clockwise.
    internals(arc).b_ = s->point_for(Point3D::create(internals(c).p_[0] + r * std::cos(a0 + sweep), internals(c).p_[1] + r * std::sin(a0 + sweep), internals(a).p_[2]));
    internals(arc).ccw_ = sweep > 0;
    add_curve(*s, arc);
    internals(s).arcs_.push_back(arc);
    return arc;
}

Ptr<SketchLines> SketchCurves::sketchLines() const {
    enter("SketchCurves::sketchLines");
    return internals(live_sketch(sketch_, "SketchCurves::sketchLines")).lines_view_;
}
Ptr<SketchCircles> SketchCurves::sketchCircles() const {
    enter("SketchCurves::sketchCircles");
    return internals(live_sketch(sketch_, "SketchCurves::sketchCircles")).circles_view_;
}
Ptr<SketchArcs> SketchCurves::sketchArcs() const {
    enter("SketchCurves::sketchArcs");
    return internals(live_sketch(sketch_, "SketchCurves::sketchArcs")).arcs_view_;
}

Ptr<SketchPoint> SketchPoints::add(const Ptr<Point3D>& p) {
    auto f = enter("SketchPoints::add");
    if (nulled(f)) return nullptr;
    auto s = live_sketch(sketch_, "SketchPoints::add");
    if (!p) throw invalid_arg("SketchPoints::add: no point");
    auto sp = s->point_for(p);
    // Points added here are listed on their own and no change is reported to the sketch, because
    // the arrangement reads curves and a free point bounds no region.
    internals(s).points_.push_back(sp);
    return sp;
}

// ---- texts -----------------------------------------------------------------------------------------

bool SketchTextInput::setAsMultiLine(const Ptr<Point3D>& corner, const Ptr<Point3D>& diagonal, HorizontalAlignments h,
                                     VerticalAlignments v, double characterSpacing) {
    if (refused(enter("SketchTextInput::setAsMultiLine"))) return false;
    if (!corner || !diagonal) throw invalid_arg("SketchTextInput::setAsMultiLine: missing corner");
    corner_ = corner->copy();
    diagonal_ = diagonal->copy();
    h_ = h;
    v_ = v;
    spacing_ = characterSpacing;
    // Choosing the box placement drops an earlier guide curve, so the later of the two calls
    // decides. In the other order the corners remain in the input, but SketchTexts::add lets the
    // guide override them.
    guide_ = nullptr;
    return true;
}
bool SketchTextInput::setAsFitOnCurve(const Ptr<SketchCurve>& guide, double height) {
    if (refused(enter("SketchTextInput::setAsFitOnCurve"))) return false;
    if (!guide) throw invalid_arg("SketchTextInput::setAsFitOnCurve: no curve");
    if (!(height > 0)) throw invalid_arg("SketchTextInput::setAsFitOnCurve: the height must be positive");
    guide_ = guide;
    height_ = height;
    return true;
}
std::string SketchText::text() const {
    enter("SketchText::text");
    return text_;
}
bool SketchText::text(std::string_view t) {
    if (refused(enter("SketchText::text"))) return false;
    text_ = std::string(t);
    return true;
}
double SketchText::height() const {
    enter("SketchText::height");
    return height_;
}
Ptr<Point3D> SketchText::position() const {
    enter("SketchText::position");
    return Point3D::create(corner_[0], corner_[1], corner_[2]);
}
Ptr<core::BoundingBox3D> SketchText::boundingBox() const {
    enter("SketchText::boundingBox");
    double x0 = std::min(corner_[0], diagonal_[0]), x1 = std::max(corner_[0], diagonal_[0]);
    double y0 = std::min(corner_[1], diagonal_[1]), y1 = std::max(corner_[1], diagonal_[1]);
    if (guide_) {
        // A guide line is read again on each call, so the box follows its end points if they are
        // moved, and the text height is added above the line. A line from (0, 0) to (10, 0) with
        // height 2 gives (0, 0) to (10, 2). For other guides the corners stored when the text was
        // added are used.
        auto l = guide_->geometry();
        if (auto line = core::Line3D::cast(l)) {
            auto a = line->startPoint(), b = line->endPoint();
            x0 = std::min(a->x(), b->x()), x1 = std::max(a->x(), b->x());
            y0 = std::min(a->y(), b->y()), y1 = std::max(a->y(), b->y()) + height_;
        }
    }
    return core::BoundingBox3D::create(Point3D::create(x0, y0, 0), Point3D::create(x1, y1, 0));
}
Ptr<SketchTextInput> SketchTexts::createInput2(std::string_view text, double height) const {
    auto f = enter("SketchTexts::createInput2");
    if (nulled(f)) return nullptr;
    if (!(height > 0)) throw invalid_arg("SketchTexts::createInput2: the height must be positive");
    auto in = std::make_shared<SketchTextInput>();
    internals(in).text_ = std::string(text);
    internals(in).height_ = height;
    return in;
}
Ptr<SketchText> SketchTexts::add(const Ptr<SketchTextInput>& input) {
    auto f = enter("SketchTexts::add");
    if (nulled(f)) return nullptr;
    auto s = live_sketch(sketch_, "SketchTexts::add");
    if (!input) throw invalid_arg("SketchTexts::add: no input");
    // One of the two placement calls must have been made. setAsMultiLine sets both corners
    // together, so checking corner_ is enough to read diagonal_ as well.
    if (!internals(input).corner_ && !internals(input).guide_) throw invalid_arg("SketchTexts::add: the text has no placement");
    auto t = std::make_shared<SketchText>();
    internals<SketchEntity>(t).sketch_ = s;
    internals(t).text_ = internals(input).text_;
    internals(t).height_ = internals(input).height_;
    if (internals(input).corner_) {
        internals(t).corner_[0] = internals(input).corner_->x(), internals(t).corner_[1] = internals(input).corner_->y(), internals(t).corner_[2] = internals(input).corner_->z();
        internals(t).diagonal_[0] = internals(input).diagonal_->x(), internals(t).diagonal_[1] = internals(input).diagonal_->y(), internals(t).diagonal_[2] = internals(input).diagonal_->z();
    }
    internals(t).h_ = internals(input).h_;
    internals(t).v_ = internals(input).v_;
    internals(t).spacing_ = internals(input).spacing_;
    internals(t).guide_ = internals(input).guide_;
    // Runs after the corners were copied, so a guide replaces them when an input has both. The end
    // points are read at this moment; the height is added to the second one to give the text's box
    // some extent above the curve. No change is reported to the sketch, as texts take no part in
    // the profiles.
    if (internals(t).guide_) {
        auto a = internals(t).guide_->startSketchPoint();
        internals(t).corner_[0] = internals(a).p_[0], internals(t).corner_[1] = internals(a).p_[1], internals(t).corner_[2] = internals(a).p_[2];
        auto b = internals(t).guide_->endSketchPoint();
        internals(t).diagonal_[0] = internals(b).p_[0], internals(t).diagonal_[1] = internals(b).p_[1] + internals(t).height_, internals(t).diagonal_[2] = internals(b).p_[2];
    }
    internals(s).texts_.push_back(t);
    return t;
}

// ---- profiles -----------------------------------------------------------------------------------------

Profile::Profile() { d_ = std::make_unique<detail::ProfileData>(); }
// Defaulted here rather than in the class, because destroying the owned ProfileData needs its
// complete type.
Profile::~Profile() = default;
Ptr<Profile> Profile::cast(const Ptr<Base>& b) { return std::dynamic_pointer_cast<Profile>(b); }
Ptr<AreaProperties> Profile::areaProperties() const {
    auto f = enter("Profile::areaProperties");
    if (nulled(f)) return nullptr;
    return area_;
}
Ptr<ProfileLoops> Profile::profileLoops() const {
    enter("Profile::profileLoops");
    return loops_;
}
Ptr<core::BoundingBox3D> Profile::boundingBox() const {
    enter("Profile::boundingBox");
    // Boxes the face as the arrangement holds it, in sketch space. The centroid in areaProperties
    // is different: rebuild_profiles has already mapped it to the component's frame.
    return detail::tight_box(d_->face);
}
Ptr<Sketch> Profile::parentSketch() const {
    enter("Profile::parentSketch");
    return sketch_.lock();
}

namespace {

Ptr<core::Curve3D> piece_geometry(const TopoDS_Edge& e) {
    BRepAdaptor_Curve c(e);
    gp_Pnt a = c.Value(c.FirstParameter()), b = c.Value(c.LastParameter());
    if (e.Orientation() == TopAbs_REVERSED) std::swap(a, b);
    auto P = [](const gp_Pnt& p) { return Point3D::create(p.X(), p.Y(), p.Z()); };
    if (c.GetType() == GeomAbs_Circle) {
        gp_Circ ci = c.Circle();
        auto n = Vector3D::create(ci.Axis().Direction().X(), ci.Axis().Direction().Y(), ci.Axis().Direction().Z());
        // A whole circle starts and ends at the same point, so an arc from a to b would say
        // nothing of its extent; it is returned as a circle. The arrangement makes its edges from
        // segments and circles only, which is why whatever is not circular can be returned as a
        // line.
        if (BRep_Tool::IsClosed(e)) return core::Circle3D::create(P(ci.Location()), n, ci.Radius());
        return core::Arc3D::create(P(ci.Location()), n, ci.Radius(), P(a), P(b));
    }
    return core::Line3D::create(P(a), P(b));
}

// A face without its dangling (internal) edges.
TopoDS_Face clean_face(const TopoDS_Face& f) {
    BRep_Builder bb;
    TopoDS_Face nf;
    TopLoc_Location loc;
    Handle(Geom_Surface) surf = BRep_Tool::Surface(f, loc);
    bb.MakeFace(nf, surf, loc, BRep_Tool::Tolerance(f));
    bool changed = false;
    for (TopExp_Explorer w(f, TopAbs_WIRE); w.More(); w.Next()) {
        TopoDS_Wire nw;
        bb.MakeWire(nw);
        int kept = 0;
        for (TopoDS_Iterator it(w.Current()); it.More(); it.Next()) {
            auto o = it.Value().Orientation();
            // An edge that ends inside a region is stored in its wire as internal, bounding
            // nothing. Left in, it would be listed among the loop's pieces as if it were part of
            // the boundary.
            if (o == TopAbs_INTERNAL || o == TopAbs_EXTERNAL) {
                changed = true;
                continue;
            }
            bb.Add(nw, it.Value());
            ++kept;
        }
        // A wire made up of dangling edges alone has nothing left and is dropped, so it does not
        // appear as an empty loop.
        if (kept == 0) continue;
        nw.Closed(true);
        nw.Orientation(w.Current().Orientation());
        bb.Add(nf, nw);
    }
    for (TopoDS_Iterator it(f); it.More(); it.Next())
        if (it.Value().ShapeType() != TopAbs_WIRE) changed = true;
    // A face that needed no cleaning is returned itself and the rebuilt copy is discarded.
    // Children that are not wires count as a change too, since the copy takes over wires alone.
    if (!changed) return f;
    nf.Orientation(f.Orientation());
    return nf;
}

}  // namespace

namespace {

// What a set of curves divides the sketch plane into, in sketch space: the
// closed regions in profile order, each with the curve every edge of its
// loops came from. It depends on the curves alone, so sketches that hold the
// same curves (a cabinet's shelves, the pin rows of its two sides) share one.
struct Arrangement {
    // pieces and owners run in parallel: owners[i] is the index_ of the curve that pieces[i] was
    // cut from, or the largest int when no curve is known. Indices are stored instead of pointers
    // so that another sketch can share the result and look up its own curves.
    struct Loop {
        bool outer = false;
        std::vector<TopoDS_Edge> pieces;
        std::vector<int> owners;  // the curve index of each piece
    };
    // Area, centroid and perimeter are in sketch space, and the perimeter includes the holes'
    // loops. A 4 by 3 rectangle with a hole of radius 0.5 has an area of about 11.21 and a
    // perimeter of about 14 + 3.14 = 17.14.
    struct Region {
        TopoDS_Face face;
        double area = 0, cx = 0, cy = 0, perimeter = 0;
        std::vector<Loop> loops;  // as the face holds its wires
    };
    std::vector<Region> regions;
};

// The curves as the arrangement reads them: each non-construction line,
// circle and arc with its index and sketch-space coordinates, bit for bit
// (-0 is not 0: it may be written so).
std::vector<std::uint64_t> arrangement_key(const std::vector<Ptr<SketchCurve>>& curves) {
    // The key must hold everything arrange reads from a curve; if arrange comes to use another
    // property, it has to be added here, or sketches differing only in that would get each other's
    // regions. z is left out because arrange flattens the curves to z = 0.
    std::vector<std::uint64_t> k;
    k.reserve(curves.size() * 8);
    auto num = [&](double v) { k.push_back(std::bit_cast<std::uint64_t>(v)); };
    for (const auto& c : curves) {
        if (internals<SketchEntity>(c).construction_) continue;
        const auto index = static_cast<std::uint64_t>(static_cast<std::int64_t>(internals<SketchEntity>(c).index_));
        auto xy = [&](const Ptr<SketchPoint>& p) {
            num(internals(p).p_[0]);
            num(internals(p).p_[1]);
        };
        if (auto l = std::dynamic_pointer_cast<SketchLine>(c)) {
            // The leading number tells the kinds apart and fixes how many words follow: 6 in all
            // for a line, 5 for a circle, 9 for an arc. One curve list can thus not read as
            // another. The index is included because the shared result names its curves by index.
            k.insert(k.end(), {1, index});
            xy(internals(l).a_), xy(internals(l).b_);
        } else if (auto ci = std::dynamic_pointer_cast<SketchCircle>(c)) {
            k.insert(k.end(), {2, index});
            xy(internals(ci).center_);
            num(internals(ci).radius_);
        } else if (auto ar = std::dynamic_pointer_cast<SketchArc>(c)) {
            // The direction belongs in the key: the same centre and end points describe two
            // different arcs, one the rest of the other's circle.
            k.insert(k.end(), {3, index, internals(ar).ccw_ ? 1u : 0u});
            xy(internals(ar).center_), xy(internals(ar).a_), xy(internals(ar).b_);
        }
    }
    return k;
}

Arrangement arrange(const std::vector<Ptr<SketchCurve>>& curves) {
    Arrangement out;
    // Every non-construction curve as an edge in sketch space.
    std::vector<TopoDS_Edge> edges;
    std::vector<int> owner;  // curve index per edge
    for (const auto& c : curves) {
        if (internals<SketchEntity>(c).construction_) continue;
        TopoDS_Edge e;
        try {
            if (auto l = std::dynamic_pointer_cast<SketchLine>(c)) {
                gp_Pnt a(internals(internals(l).a_).p_[0], internals(internals(l).a_).p_[1], 0), b(internals(internals(l).b_).p_[0], internals(internals(l).b_).p_[1], 0);
                // A line of no length bounds nothing and cannot be made into an edge, so it is
                // passed over quietly. The curve stays in the sketch and simply contributes
                // nothing to the regions.
                if (a.Distance(b) <= 1e-9) continue;
                e = BRepBuilderAPI_MakeEdge(a, b).Edge();
            } else if (auto ci = std::dynamic_pointer_cast<SketchCircle>(c)) {
                gp_Circ circ(gp_Ax2(gp_Pnt(internals(internals(ci).center_).p_[0], internals(internals(ci).center_).p_[1], 0), gp_Dir(0, 0, 1)), internals(ci).radius_);
                e = BRepBuilderAPI_MakeEdge(circ).Edge();
            } else if (auto ar = std::dynamic_pointer_cast<SketchArc>(c)) {
                gp_Pnt ctr(internals(internals(ar).center_).p_[0], internals(internals(ar).center_).p_[1], 0);
                gp_Pnt a(internals(internals(ar).a_).p_[0], internals(internals(ar).a_).p_[1], 0), b(internals(internals(ar).b_).p_[0], internals(internals(ar).b_).p_[1], 0);
                // The edge runs from a to b in the positive sense about the circle's axis.
                // Pointing the axis down for a clockwise arc selects the right one of the two arcs
                // between the points.
                gp_Circ circ(gp_Ax2(ctr, gp_Dir(0, 0, internals(ar).ccw_ ? 1 : -1)), ctr.Distance(a));
                e = BRepBuilderAPI_MakeEdge(circ, a, b).Edge();
            } else {
                continue;
            }
        } catch (const Standard_Failure&) {
            // Edge() throws when the edge could not be made. Such a curve is left out and the
            // others are still arranged, rather than one bad curve costing the sketch its
            // profiles.
            continue;
        }
        // Both lists grow together, after the skips above, so that edges[i] and owner[i] belong to
        // the same curve even when some were left out.
        edges.push_back(e);
        owner.push_back(internals<SketchEntity>(c).index_);
    }
    if (edges.empty()) return out;
    Bnd_Box box;
    for (auto& e : edges) BRepBndLib::Add(e, box);
    double x0, y0, z0, x1, y1, z1;
    box.Get(x0, y0, z0, x1, y1, z1);
    // The sheet to be split extends past the curves by a tenth of their larger extent plus 1 cm,
    // which keeps a real margin round tiny sketches. For curves spanning 60 by 72 the margin is
    // about 8.2 on each side. The test for the outside region further down relies on this gap.
    double m = std::max(x1 - x0, y1 - y0) * 0.1 + 1.0;
    x0 -= m, y0 -= m, x1 += m, y1 += m;
    TopoDS_Face sheet = BRepBuilderAPI_MakeFace(gp_Pln(gp_Pnt(0, 0, 0), gp_Dir(0, 0, 1)), x0, x1, y0, y1).Face();

    BRepAlgoAPI_Splitter split;
    TopTools_ListOfShape args, tools;
    args.Append(sheet);
    for (auto& e : edges) tools.Append(e);
    split.SetArguments(args);
    split.SetTools(tools);
    // Ends that miss each other by up to about this distance are treated as meeting, so rounding
    // in computed corners does not leave a loop open.
    split.SetFuzzyValue(1e-6);
    split.SetRunParallel(false);
    try {
        split.Build();
    } catch (const Standard_Failure& e) {
        throw HostError(ErrorKind::Failed, std::string("Sketch::profiles: the curves cannot be arranged: ") +
                                               e.GetMessageString());
    }
    if (!split.IsDone()) throw HostError(ErrorKind::Failed, "Sketch::profiles: the curves cannot be arranged");

    // Which curve each piece came from.
    TopTools_DataMapOfShapeInteger piece_owner;
    for (std::size_t i = 0; i < edges.size(); ++i) {
        const TopTools_ListOfShape& im = split.Modified(edges[i]);
        // Modified lists the pieces an edge was cut into and is empty when the edge went through
        // unchanged; then the edge is its own piece. Without this case, uncut curves would have no
        // owner.
        if (im.IsEmpty()) {
            // The first curve to claim a piece keeps it, so where two curves lie on top of each
            // other the shared piece belongs to the one that comes first in the sketch. The map
            // compares shapes without their orientation, so a piece is found whichever way a loop
            // runs along it.
            if (!piece_owner.IsBound(edges[i])) piece_owner.Bind(edges[i], owner[i]);
        }
        for (TopTools_ListIteratorOfListOfShape it(im); it.More(); it.Next())
            if (!piece_owner.IsBound(it.Value())) piece_owner.Bind(it.Value(), owner[i]);
    }
    auto owner_of = [&](const TopoDS_Shape& e) {
        // Pieces without a known curve get the largest int, which sorts last when the least index
        // is sought and finds no curve in rebuild_profiles.
        return piece_owner.IsBound(e) ? piece_owner.Find(e) : std::numeric_limits<int>::max();
    };

    std::vector<int> firsts;  // per region, the least curve index of its outer loop
    for (TopExp_Explorer ex(split.Shape(), TopAbs_FACE); ex.More(); ex.Next()) {
        TopoDS_Face f = TopoDS::Face(ex.Current());
        Bnd_Box fb;
        BRepBndLib::Add(f, fb);
        double a0, b0, c0, a1, b1, c1;
        fb.Get(a0, b0, c0, a1, b1, c1);
        // Closed regions lie within the curves' box, a full margin from the sheet's edge, whereas
        // the remainder round them reaches that edge. Testing at half the margin leaves room for
        // boxes that are slightly loose. With a margin of 8.2, a face coming within 4.1 of the
        // edge is the outside.
        if (a0 <= x0 + m * 0.5 || b0 <= y0 + m * 0.5 || a1 >= x1 - m * 0.5 || b1 >= y1 - m * 0.5) continue;  // the outside
        // Cleaning comes before measuring and before the loops are read, so that the perimeter and
        // the pieces cover boundary edges only.
        f = clean_face(f);
        GProp_GProps g;
        BRepGProp::SurfaceProperties(f, g);
        double area = std::fabs(g.Mass());
        // Drops slivers, such as may be left between curves that nearly coincide, which no feature
        // could use as a profile.
        if (area <= 1e-10) continue;
        GProp_GProps lg;
        BRepGProp::LinearProperties(f, lg);
        TopoDS_Wire outer = BRepTools::OuterWire(f);
        int first = std::numeric_limits<int>::max();
        for (TopExp_Explorer ee(outer, TopAbs_EDGE); ee.More(); ee.Next()) first = std::min(first, owner_of(ee.Current()));
        Arrangement::Region r;
        r.face = f;
        r.area = area;
        r.cx = g.CentreOfMass().X(), r.cy = g.CentreOfMass().Y();
        r.perimeter = lg.Mass();
        for (TopExp_Explorer w(f, TopAbs_WIRE); w.More(); w.Next()) {
            Arrangement::Loop loop;
            loop.outer = w.Current().IsSame(outer);
            for (TopExp_Explorer ee(w.Current(), TopAbs_EDGE); ee.More(); ee.Next()) {
                loop.pieces.push_back(TopoDS::Edge(ee.Current()));
                loop.owners.push_back(owner_of(ee.Current()));
            }
            r.loops.push_back(std::move(loop));
        }
        out.regions.push_back(std::move(r));
        firsts.push_back(first);
    }
    std::vector<std::size_t> order(out.regions.size());
    for (std::size_t i = 0; i < order.size(); ++i) order[i] = i;
    std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
        // Regions are ordered by the earliest curve on their outer loop, which gives an order
        // callers can index by. When a 6 by 4 rectangle is cut by an upright line at x = 2, both
        // parts touch its bottom line, curve 0, so the area decides and the part of 8 precedes the
        // part of 16. A circle drawn later inside a rectangle follows it.
        if (firsts[a] != firsts[b]) return firsts[a] < firsts[b];
        return out.regions[a].area < out.regions[b].area;
    });
    std::vector<Arrangement::Region> sorted;
    sorted.reserve(order.size());
    for (auto i : order) sorted.push_back(std::move(out.regions[i]));
    out.regions = std::move(sorted);
    return out;
}

// Mixes the key's words one after the other, so their order counts. Two keys with the same hash do
// no harm beyond speed, since the map compares the keys in full before it accepts a match.
struct KeyHash {
    std::size_t operator()(const std::vector<std::uint64_t>& k) const {
        std::uint64_t h = 14695981039346656037ull;
        for (auto v : k) h = (h ^ v) * 1099511628211ull;
        return static_cast<std::size_t>(h);
    }
};

// The arrangements made so far, by their curves. Bounded: when full it
// starts again.
std::shared_ptr<const Arrangement> arrangement_of(const std::vector<Ptr<SketchCurve>>& curves) {
    static std::mutex lock;
    static std::unordered_map<std::vector<std::uint64_t>, std::shared_ptr<const Arrangement>, KeyHash> made;
    constexpr std::size_t kMaxKept = 1024;
    auto key = arrangement_key(curves);
    {
        std::lock_guard<std::mutex> g(lock);
        auto it = made.find(key);
        if (it != made.end()) return it->second;
    }
    // Made without holding the lock, so a slow split does not block other sketches. Two threads
    // may then work out the same key; emplace keeps the first result and each caller returns its
    // own, which is equal in content. If arrange throws, nothing is stored and the next call tries
    // again.
    auto a = std::make_shared<const Arrangement>(arrange(curves));
    std::lock_guard<std::mutex> g(lock);
    // Clearing drops the map's references only. A caller still reading an arrangement holds a
    // shared pointer to it, so it stays alive until that caller is done.
    if (made.size() >= kMaxKept) made.clear();
    made.emplace(std::move(key), a);
    return a;
}

}  // namespace

void Sketch::rebuild_profiles() const {
    dirty_ = false;
    profiles_.clear();
    std::shared_ptr<const Arrangement> arr;
    try {
        arr = arrangement_of(curves_);
    } catch (...) {
        // The old profiles are already cleared at this point, so the flag is set again before the
        // error goes on. Otherwise the next read would return an empty list as if the sketch had
        // no regions.
        dirty_ = true;
        throw;
    }
    auto self = std::static_pointer_cast<Sketch>(std::const_pointer_cast<Base>(shared_from_this()));
    // Translates the indices of the shared arrangement back into this sketch's own curve objects.
    std::map<int, Ptr<SketchCurve>> by_index;
    for (auto& c : curves_) by_index[internals<SketchEntity>(c).index_] = c;
    for (const auto& r : arr->regions) {
        auto p = Ptr<Profile>(new Profile);
        internals(p).sketch_ = self;
        // Copying a TopoDS_Face copies a handle, so this face shares its geometry with the cached
        // arrangement and with other sketches made of the same curves. It must be treated as
        // read-only.
        internals(p).d_->face = r.face;
        internals(p).area_ = std::make_shared<AreaProperties>();
        internals(internals(p).area_).area_ = r.area;
        internals(internals(p).area_).perimeter_ = r.perimeter;
        double c[3] = {r.cx, r.cy, 0};
        // The centroid alone is moved into the component's frame, as that depends on where this
        // sketch lies. Area and perimeter are the same in both spaces and are taken over
        // unchanged.
        frame_.to_model(c[0], c[1], c[2]);
        internals(internals(p).area_).c_[0] = c[0], internals(internals(p).area_).c_[1] = c[1], internals(internals(p).area_).c_[2] = c[2];
        std::vector<Ptr<ProfileLoop>> loops;
        for (const auto& l : r.loops) {
            auto loop = std::make_shared<ProfileLoop>();
            internals(loop).outer_ = l.outer;
            std::vector<Ptr<ProfileCurve>> pcs;
            for (std::size_t i = 0; i < l.pieces.size(); ++i) {
                auto pc = std::make_shared<ProfileCurve>();
                auto it = by_index.find(l.owners[i]);
                // A piece with no known curve gets a null entity, so readers of a profile curve
                // have to allow for that. Its geometry is still filled in.
                internals(pc).entity_ = it == by_index.end() ? nullptr : it->second;
                internals(pc).geometry_ = piece_geometry(l.pieces[i]);
                pcs.push_back(pc);
            }
            internals(loop).curves_ = make_fixed<ProfileCurves>("ProfileCurves", std::move(pcs));
            // Written in the order in which the face holds its wires, ahead of the sort below that
            // brings the outer loop to the front of the public list.
            internals(p).d_->loop_curves.push_back(l.owners);
            loops.push_back(loop);
        }
        // Puts the outer loop first, so that callers can take item 0 as the boundary and the rest
        // as holes. The stable sort keeps the holes in their order.
        std::stable_sort(loops.begin(), loops.end(),
                         [](const Ptr<ProfileLoop>& a, const Ptr<ProfileLoop>& b) { return internals(a).outer_ && !internals(b).outer_; });
        internals(p).loops_ = make_fixed<ProfileLoops>("ProfileLoops", std::move(loops));
        profiles_.push_back(p);
    }
}

namespace detail {
TopoDS_Face profile_face_model(const Profile& p) {
    auto s = internals(p).sketch_.lock();
    if (!s) throw HostError(ErrorKind::InvalidObject, "the profile's sketch was deleted");
    gp_Trsf t = frame_trsf(internals(s).frame_);
    // The last argument asks for a copy of the geometry, so the placed face is independent of the
    // one shared through the arrangement cache. Features get the region in component coordinates
    // from here, using the sketch's frame, which is why the sketch must still exist.
    return TopoDS::Face(BRepBuilderAPI_Transform(internals(p).d_->face, t, true).Shape());
}
}  // namespace detail

// ---- the sketch -------------------------------------------------------------------------------------------

Ptr<Sketch> Sketch::cast(const Ptr<Base>& b) { return std::dynamic_pointer_cast<Sketch>(b); }
std::string Sketch::name() const {
    enter("Sketch::name");
    return name_;
}
bool Sketch::name(std::string_view n) {
    if (refused(enter("Sketch::name"))) return false;
    auto comp = component_.lock();
    // As for planes, the sketch itself is left out of the comparison, so giving it the name it
    // already has changes nothing.
    name_ = suffixed(std::string(n), [&](const std::string& k) {
        if (!comp) return false;
        for (auto& s : internals(comp).s_->sketches)
            if (s.get() != this && s->name_ == k) return true;
        return false;
    });
    return true;
}
bool Sketch::isVisible() const {
    enter("Sketch::isVisible");
    return visible_;
}
bool Sketch::isVisible(bool v) {
    if (refused(enter("Sketch::isVisible"))) return false;
    visible_ = v;
    return true;
}
bool Sketch::isComputeDeferred() const {
    enter("Sketch::isComputeDeferred");
    return deferred_;
}
bool Sketch::isComputeDeferred(bool d) {
    if (refused(enter("Sketch::isComputeDeferred"))) return false;
    // Switched off, the profiles are made once, when they are first read: a
    // sketch of guide lines that nothing reads the regions of never pays for
    // them.
    deferred_ = d;
    return true;
}
bool Sketch::deleteMe() {
    if (refused(enter("Sketch::deleteMe"))) return false;
    if (auto c = component_.lock()) {
        auto& v = internals(c).s_->sketches;
        v.erase(std::remove_if(v.begin(), v.end(), [&](const Ptr<Sketch>& s) { return s.get() == this; }), v.end());
    }
    for (auto& c : curves_) c->invalidate();
    for (auto& p : profiles_) p->invalidate();
    invalidate();
    return true;
}
Ptr<Point3D> Sketch::modelToSketchSpace(const Ptr<Point3D>& p) const {
    enter("Sketch::modelToSketchSpace");
    if (!p) throw invalid_arg("Sketch::modelToSketchSpace: no point");
    double x = p->x(), y = p->y(), z = p->z();
    frame_.to_sketch(x, y, z);
    return Point3D::create(x, y, z);
}
Ptr<Point3D> Sketch::sketchToModelSpace(const Ptr<Point3D>& p) const {
    enter("Sketch::sketchToModelSpace");
    if (!p) throw invalid_arg("Sketch::sketchToModelSpace: no point");
    double x = p->x(), y = p->y(), z = p->z();
    frame_.to_model(x, y, z);
    return Point3D::create(x, y, z);
}
Ptr<Base> Sketch::referencePlane() const {
    enter("Sketch::referencePlane");
    return reference_;
}
Ptr<Component> Sketch::parentComponent() const {
    enter("Sketch::parentComponent");
    return component_.lock();
}
Ptr<SketchCurves> Sketch::sketchCurves() const {
    enter("Sketch::sketchCurves");
    return curves_view_;
}
Ptr<SketchPoints> Sketch::sketchPoints() const {
    enter("Sketch::sketchPoints");
    return points_view_;
}
Ptr<SketchTexts> Sketch::sketchTexts() const {
    enter("Sketch::sketchTexts");
    return texts_view_;
}
Ptr<Profiles> Sketch::profiles() const {
    enter("Sketch::profiles");
    // While computing is deferred the list is returned as last built, which is empty if it was
    // never built and may lag behind the curves. The same test stands in the callback set up by
    // Sketches::add, which covers callers that hold on to the collection.
    if (dirty_ && !deferred_) rebuild_profiles();
    return profiles_view_;
}
Ptr<core::Matrix3D> Sketch::transform() const {
    enter("Sketch::transform");
    return detail::from_trsf(detail::frame_trsf(frame_));
}
Ptr<Point3D> Sketch::origin() const {
    enter("Sketch::origin");
    return Point3D::create(frame_.o[0], frame_.o[1], frame_.o[2]);
}
Ptr<Vector3D> Sketch::xDirection() const {
    enter("Sketch::xDirection");
    return Vector3D::create(frame_.x[0], frame_.x[1], frame_.x[2]);
}
Ptr<Vector3D> Sketch::yDirection() const {
    enter("Sketch::yDirection");
    return Vector3D::create(frame_.y[0], frame_.y[1], frame_.y[2]);
}
Ptr<Attributes> Sketch::attributes() const {
    enter("Sketch::attributes");
    return attributes_;
}
std::string Sketch::entityToken() const {
    enter("Sketch::entityToken");
    if (!detail::issue_token(component_.lock(), *this, token_)) return {};
    return token_;
}

Ptr<Sketch> Sketches::add(const Ptr<Base>& planarEntity) {
    auto f = enter("Sketches::add");
    if (nulled(f)) return nullptr;
    if (!planarEntity) throw invalid_arg("Sketches::add: no plane");
    auto comp = owner_.lock();
    if (!comp || !comp->isValid()) throw HostError(ErrorKind::InvalidObject, "Sketches::add: no component");
    auto s = std::make_shared<Sketch>();
    // The frame is fixed when the sketch is made, while reference_ keeps the entity exactly as it
    // was passed. For a face reached through an occurrence, the frame is therefore that of the
    // native face and the reference that of the occurrence.
    internals(s).frame_ = frame_of_planar(planarEntity, "Sketches::add");
    internals(s).reference_ = planarEntity;
    internals(s).component_ = comp;
    internals(internals(s).attributes_).owner_name_ = "";
    auto view = [&s](auto& slot, const char* type, const auto& list) {
        // Each view is given the address of the sketch's own list rather than a copy, so curves
        // added later appear in a collection obtained earlier. The slot's declared type decides
        // which collection class is made.
        slot = make_view<typename std::remove_reference_t<decltype(slot)>::element_type>(type, &list);
        internals(slot).sketch_ = s;
    };
    view(internals(s).curves_view_, "SketchCurves", internals(s).curves_);
    view(internals(s).lines_view_, "SketchLines", internals(s).lines_);
    view(internals(s).circles_view_, "SketchCircles", internals(s).circles_);
    view(internals(s).arcs_view_, "SketchArcs", internals(s).arcs_);
    view(internals(s).points_view_, "SketchPoints", internals(s).points_);
    view(internals(s).texts_view_, "SketchTexts", internals(s).texts_);
    internals(s).profiles_view_ = std::make_shared<Profiles>();
    // The sketch owns this collection, so a strong pointer captured in its callback would make the
    // sketch keep itself alive for good. The weak one breaks the cycle.
    std::weak_ptr<Sketch> w = s;
    internals(s).profiles_view_->bind("Profiles", [w]() -> const std::vector<Ptr<Profile>>& {
        // The callback returns a reference, so there must be a lasting empty list to refer to once
        // the sketch is gone.
        static const std::vector<Ptr<Profile>> none;
        auto sk = w.lock();
        if (!sk) return none;
        // Checked at each access, so a Profiles object fetched before a curve was added still
        // shows the regions as they are after it. This read can therefore run the whole
        // arrangement and can throw when the curves cannot be split.
        if (internals(sk).dirty_ && !internals(sk).deferred_) sk->rebuild_profiles();
        return internals(sk).profiles_;
    });
    internals(s).name_ = "Sketch" + std::to_string(internals(comp).s_->sketches.size() + 1);
    internals(comp).s_->sketches.push_back(s);
    return s;
}

Ptr<Sketch> Sketches::itemByName(std::string_view name) const {
    auto f = enter("Sketches::itemByName");
    if (nulled(f)) return nullptr;
    for (auto& s : live())
        if (internals(s).name_ == name) return s;
    return nullptr;
}

}  // namespace host::fusion
