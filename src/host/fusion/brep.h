// Bodies and their topology: solid bodies (native, proxy and transient),
// faces, loops, edges and vertices, the temporary B-rep manager and mesh
// bodies. The shapes are OpenCASCADE shapes held behind detail::ShapeHolder.
#pragma once

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "host/fusion/design.h"

namespace host::fusion {

namespace detail {
struct BodyData;
struct SubShape;
struct MeshData;
}  // namespace detail

class BRepFace;
class BRepFaces;
class BRepEdge;
class BRepEdges;
class BRepVertex;
class BRepVertices;
class BRepLoop;
class BRepLoops;

namespace detail {
struct BRepBodyFields {
    Ptr<detail::BodyData> d_;
    Ptr<BRepBody> native_;          // set for a proxy
    std::weak_ptr<Occurrence> occ_;  // set for a proxy
    mutable std::string token_;
};
}  // namespace detail

class BRepBody : public Base, private detail::BRepBodyFields {
public:
    MORVEL_HOST_CLASS("fusion", BRepBody)
    static Ptr<BRepBody> cast(const Ptr<Base>& b);
    ~BRepBody() override;

    std::string name() const;
    bool name(std::string_view n);
    bool deleteMe();
    Ptr<core::BoundingBox3D> boundingBox() const;
    double volume() const;
    double area() const;
    Ptr<BRepFaces> faces() const;
    Ptr<BRepEdges> edges() const;
    Ptr<BRepVertices> vertices() const;
    bool isSolid() const;
    Ptr<core::Material> material() const;
    bool material(const Ptr<core::Material>& m);
    // nullptr while the body shows its material's own appearance.
    Ptr<core::Appearance> appearance() const;
    bool appearance(const Ptr<core::Appearance>& a);
    double opacity() const;
    bool opacity(double o);
    bool isVisible() const;
    bool isLightBulbOn() const;
    bool isLightBulbOn(bool on);
    Ptr<Attributes> attributes() const;
    Ptr<BRepBody> nativeObject() const;
    Ptr<Occurrence> assemblyContext() const;
    Ptr<BRepBody> createForAssemblyContext(const Ptr<Occurrence>& occ) const;
    Ptr<Component> parentComponent() const;
    std::string entityToken() const;
    bool isTransient() const;
    // A copy of this body in the same component, listed last.
    Ptr<BRepBody> copyToComponent(const Ptr<Base>& target) const;
    // Moves the native body into another component (its handle stays).
    Ptr<BRepBody> moveToComponent(const Ptr<Base>& target);
    std::string test_name() const override;

    // Host-internal.
    BRepBody();
    // The native body (itself when native).
    const BRepBody& native() const { return native_ ? *native_ : *this; }
    BRepBody& native() { return native_ ? *native_ : *this; }

private:
    MORVEL_HOST_STATE(detail::BRepBodyFields)
};

namespace detail {
struct BRepBodiesFields {
    std::weak_ptr<Component> owner_;
};
}  // namespace detail

class BRepBodies : public ListView<BRepBody>, private detail::BRepBodiesFields {
public:
    MORVEL_HOST_CLASS("fusion", BRepBodies)
    Ptr<BRepBody> itemByName(std::string_view name) const;
    // Only while `base` is being edited: a native copy of the transient body,
    // appended last to the component and to the base feature.
    Ptr<BRepBody> add(const Ptr<BRepBody>& transientBody, const Ptr<BaseFeature>& base);

private:
    MORVEL_HOST_STATE(detail::BRepBodiesFields)
};

namespace detail {
struct BRepEntityFields {
    std::weak_ptr<BRepBody> body_;
    int index_ = 0;  // 1-based index in the body's map of this kind
    int version_ = 0;
    Ptr<detail::SubShape> s_;
    mutable std::string token_;
    // Made when first asked for: a body's every face, edge and vertex has
    // an entity, and few of them ever carry an attribute.
    mutable Ptr<Attributes> attributes_;
};
}  // namespace detail

// A sub-shape of a body (face, loop, edge or vertex), through the body it was
// reached by: a proxy body's sub-shapes are proxies in world coordinates.
class BRepEntity : public Base, protected detail::BRepEntityFields {
public:
    Ptr<BRepBody> body() const;
    Ptr<Occurrence> assemblyContext() const;
    std::string entityToken() const;
    Ptr<Attributes> attributes() const;
    // Host-internal.
    void check() const;  // throws InvalidObject after the body changed

protected:
    MORVEL_HOST_STATE(detail::BRepEntityFields)
};

namespace detail {
struct SurfaceEvaluatorFields {
    std::weak_ptr<BRepFace> face_;
};
}  // namespace detail

class SurfaceEvaluator : public Base, private detail::SurfaceEvaluatorFields {
public:
    MORVEL_HOST_CLASS("fusion", SurfaceEvaluator)
    // The outward normal at the point nearest `p` on the face.
    std::pair<bool, Ptr<core::Vector3D>> getNormalAtPoint(const Ptr<core::Point3D>& p) const;

private:
    MORVEL_HOST_STATE(detail::SurfaceEvaluatorFields)
};

namespace detail {
struct BRepFaceFields {
    mutable Ptr<BRepLoops> loops_;
};
}  // namespace detail

class BRepFace : public BRepEntity, private detail::BRepFaceFields {
public:
    MORVEL_HOST_CLASS("fusion", BRepFace)
    static Ptr<BRepFace> cast(const Ptr<Base>& b);
    Ptr<core::Surface> geometry() const;
    double area() const;
    Ptr<core::BoundingBox3D> boundingBox() const;
    Ptr<BRepLoops> loops() const;
    Ptr<BRepEdges> edges() const;
    Ptr<BRepVertices> vertices() const;
    Ptr<core::Point3D> pointOnFace() const;
    Ptr<SurfaceEvaluator> evaluator() const;
    Ptr<BRepFace> nativeObject() const;
    Ptr<BRepFace> createForAssemblyContext(const Ptr<Occurrence>& occ) const;

private:
    MORVEL_HOST_STATE(detail::BRepFaceFields)
};

namespace detail {
struct BRepLoopFields {
    bool outer_ = false;
    std::weak_ptr<BRepFace> face_;
    mutable Ptr<BRepEdges> edges_;
};
}  // namespace detail

class BRepLoop : public BRepEntity, private detail::BRepLoopFields {
public:
    MORVEL_HOST_CLASS("fusion", BRepLoop)
    bool isOuter() const;
    Ptr<BRepEdges> edges() const;
    Ptr<core::BoundingBox3D> boundingBox() const;
    Ptr<BRepFace> face() const;

private:
    MORVEL_HOST_STATE(detail::BRepLoopFields)
};

class BRepEdge : public BRepEntity {
public:
    MORVEL_HOST_CLASS("fusion", BRepEdge)
    static Ptr<BRepEdge> cast(const Ptr<Base>& b);
    Ptr<core::Curve3D> geometry() const;
    Ptr<BRepVertex> startVertex() const;
    Ptr<BRepVertex> endVertex() const;
    double length() const;
    Ptr<core::BoundingBox3D> boundingBox() const;
    Ptr<BRepFaces> faces() const;
    Ptr<BRepEdge> nativeObject() const;
};

class BRepVertex : public BRepEntity {
public:
    MORVEL_HOST_CLASS("fusion", BRepVertex)
    Ptr<core::Point3D> geometry() const;
    Ptr<BRepVertex> nativeObject() const;
};

class BRepFaces : public ListView<BRepFace> {
public:
    MORVEL_HOST_CLASS("fusion", BRepFaces)
};
class BRepLoops : public ListView<BRepLoop> {
public:
    MORVEL_HOST_CLASS("fusion", BRepLoops)
};
class BRepEdges : public ListView<BRepEdge> {
public:
    MORVEL_HOST_CLASS("fusion", BRepEdges)
};
class BRepVertices : public ListView<BRepVertex> {
public:
    MORVEL_HOST_CLASS("fusion", BRepVertices)
};

class TemporaryBRepManager : public Base {
public:
    MORVEL_HOST_CLASS("fusion", TemporaryBRepManager)
    static Ptr<TemporaryBRepManager> get();
    // A transient copy of the solid in the frame of the body given (a proxy
    // gives world coordinates); geometry only. nullptr when nothing to copy.
    Ptr<BRepBody> copy(const Ptr<Base>& body);
    // In place, on a transient body.
    bool transform(const Ptr<BRepBody>& tmp, const Ptr<core::Matrix3D>& m);
    // A transient box from a box's corners (tests and fixtures).
    Ptr<BRepBody> createBox(const Ptr<core::BoundingBox3D>& box);
};

// ---- mesh bodies ------------------------------------------------------------

enum class MeshUnits { CentimeterMeshUnit, MillimeterMeshUnit, MeterMeshUnit, InchMeshUnit, FootMeshUnit };

namespace detail {
struct MeshBodyFields {
    std::string name_;
    Ptr<core::Material> material_;
    Ptr<core::Appearance> appearance_;
    bool light_ = true;
    Ptr<Attributes> attributes_ = Attributes::make();
    std::weak_ptr<Component> component_;
    Ptr<detail::MeshData> mesh_;
};
}  // namespace detail

class MeshBody : public Base, private detail::MeshBodyFields {
public:
    MORVEL_HOST_CLASS("fusion", MeshBody)
    static Ptr<MeshBody> cast(const Ptr<Base>& b);
    ~MeshBody() override;
    std::string name() const;
    bool name(std::string_view n);
    Ptr<core::Material> material() const;
    bool material(const Ptr<core::Material>& m);
    Ptr<core::Appearance> appearance() const;
    bool appearance(const Ptr<core::Appearance>& a);
    Ptr<core::BoundingBox3D> boundingBox() const;
    bool isLightBulbOn() const;
    bool isLightBulbOn(bool on);
    Ptr<Attributes> attributes() const;
    Ptr<Component> parentComponent() const;
    std::size_t triangleCount() const;
    std::size_t nodeCount() const;
    bool deleteMe();
    std::string test_name() const override { return name_; }

    // Host-internal.
    MeshBody();

private:
    MORVEL_HOST_STATE(detail::MeshBodyFields)
};

class MeshBodyList : public ListView<MeshBody> {
public:
    MORVEL_HOST_CLASS("fusion", MeshBodyList)
};

namespace detail {
struct MeshBodiesFields {
    std::weak_ptr<Component> owner_;
};
}  // namespace detail

class MeshBodies : public ListView<MeshBody>, private detail::MeshBodiesFields {
public:
    MORVEL_HOST_CLASS("fusion", MeshBodies)
    // OBJ and STL (ASCII or binary), only while `base` is being edited;
    // 3MF and other formats throw Unsupported.
    Ptr<MeshBodyList> add(std::string_view fullFilename, MeshUnits units, const Ptr<BaseFeature>& base);

private:
    MORVEL_HOST_STATE(detail::MeshBodiesFields)
};

}  // namespace host::fusion
