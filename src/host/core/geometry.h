// Value types of the host: points, vectors, matrices, boxes, curves and
// surfaces, value inputs, colours and object collections. Each is held by
// Ptr, made by a static create(), and every getter returning one gives a
// fresh copy. Lengths are centimetres, angles radians.
#pragma once

#include <array>
#include <string>
#include <string_view>
#include <vector>

#include "host/base.h"
#include "host/core/snapshot.h"

namespace host::core {

// A mutable point: each coordinate has a getter and a setter of the same name, told apart by the
// argument. Because any holder of the pointer can change it, the boxes, curves and surfaces below
// store and return copies.
class Point3D : public Base {
public:
    MORVEL_HOST_CLASS("core", Point3D)
    static Ptr<Point3D> create(double x = 0, double y = 0, double z = 0);
    static Ptr<Point3D> cast(const Ptr<Base>& b);
    double x() const { return x_; }
    double y() const { return y_; }
    double z() const { return z_; }
    // The setters take any value without a check and always return true.
    bool x(double v) { x_ = v; return true; }
    bool y(double v) { y_ = v; return true; }
    bool z(double v) { z_ = v; return true; }
    double distanceTo(const Ptr<Point3D>& p) const;
    Ptr<Point3D> copy() const { return create(x_, y_, z_); }
    bool isEqualTo(const Ptr<Point3D>& p) const;
    // Host-internal: this point moved by a matrix.
    Ptr<Point3D> transformed(const class Matrix3D& m) const;

private:
    double x_ = 0, y_ = 0, z_ = 0;
};

// A direction or displacement with the same shape as Point3D but a separate type, so the compiler
// keeps the two apart. Its length is free: code that needs a unit vector must normalise a copy
// first.
class Vector3D : public Base {
public:
    MORVEL_HOST_CLASS("core", Vector3D)
    static Ptr<Vector3D> create(double x = 0, double y = 0, double z = 0);
    static Ptr<Vector3D> cast(const Ptr<Base>& b);
    double x() const { return x_; }
    double y() const { return y_; }
    double z() const { return z_; }
    bool x(double v) { x_ = v; return true; }
    bool y(double v) { y_ = v; return true; }
    bool z(double v) { z_ = v; return true; }
    double length() const;
    // In place, on this copy; false for a zero vector.
    bool normalize();
    // Throws InvalidArgument for a null vector, as crossProduct does. Neither changes this vector.
    double dotProduct(const Ptr<Vector3D>& v) const;
    Ptr<Vector3D> crossProduct(const Ptr<Vector3D>& v) const;
    // Works in place, as add() does; take a copy() first if the old value is still needed.
    bool scaleBy(double s);
    bool add(const Ptr<Vector3D>& v);
    Ptr<Vector3D> copy() const { return create(x_, y_, z_); }

private:
    double x_ = 0, y_ = 0, z_ = 0;
};

// A 4x4 affine matrix: columns 0-2 the local axes, column 3 the translation.
class Matrix3D : public Base {
public:
    MORVEL_HOST_CLASS("core", Matrix3D)
    static Ptr<Matrix3D> create();  // identity
    static Ptr<Matrix3D> cast(const Ptr<Base>& b);
    // Builds a new vector from the cells. Changing it does not move the matrix until it is passed
    // back to the setter.
    Ptr<Vector3D> translation() const;
    bool translation(const Ptr<Vector3D>& v);
    // Indices run from 0 to 3, and others throw. The last row can be written too, but apply_point
    // and apply_vector ignore it, so it should stay 0 0 0 1.
    bool setCell(int row, int col, double v);
    double getCell(int row, int col) const;
    // Maps the frame (fromOrigin, fromX, fromY, fromZ) onto (toOrigin, toX, toY, toZ).
    bool setToAlignCoordinateSystems(const Ptr<Point3D>& fromOrigin, const Ptr<Vector3D>& fromX,
                                     const Ptr<Vector3D>& fromY, const Ptr<Vector3D>& fromZ,
                                     const Ptr<Point3D>& toOrigin, const Ptr<Vector3D>& toX,
                                     const Ptr<Vector3D>& toY, const Ptr<Vector3D>& toZ);
    // Counter-clockwise by `angle` seen from +axis, about the line through origin.
    bool setToRotation(double angle, const Ptr<Vector3D>& axis, const Ptr<Point3D>& origin);
    bool setToIdentity();
    // this = m * this (this transform first, then m).
    bool transformBy(const Ptr<Matrix3D>& m);
    // In place; returns false and leaves the matrix unchanged when it is singular.
    bool invert();
    Ptr<Matrix3D> copy() const;
    // Orthonormal, right-handed axes (within 1e-6) and the last row 0 0 0 1.
    bool isRigid() const;
    // Within 1e-10 for each cell, which is far stricter than the 1e-6 of isRigid(); null gives
    // false.
    bool isEqualTo(const Ptr<Matrix3D>& m) const;
    std::vector<double> asArray() const;  // row-major 16 values
    // Takes the same order as asArray(), with the translation at indices 3, 7 and 11. Returns
    // false unless there are exactly 16 values.
    bool setWithArray(const std::vector<double>& values);

    // Host-internal helpers.
    const std::array<double, 16>& cells() const { return m_; }
    // Overwrites the three arguments with the moved point. Use this for positions and apply_vector
    // for directions, which skips the translation.
    void apply_point(double& x, double& y, double& z) const;
    void apply_vector(double& x, double& y, double& z) const;
    // For points as columns, the right-hand factor acts first: product(a, b) moves a point by b,
    // then by a.
    static Ptr<Matrix3D> product(const Matrix3D& a, const Matrix3D& b);  // a * b

private:
    // Starts as the identity, which is why create() has nothing to fill in.
    std::array<double, 16> m_{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
};

// A box aligned to the coordinate axes, given by its smallest and largest corner. The tests assume
// that min is not above max on any axis, and the members do not reorder the corners.
class BoundingBox3D : public Base {
public:
    MORVEL_HOST_CLASS("core", BoundingBox3D)
    static Ptr<BoundingBox3D> create(const Ptr<Point3D>& minPoint, const Ptr<Point3D>& maxPoint);
    // Returns a copy, so changing the returned point has no effect on the box; use the setter to
    // move a corner.
    Ptr<Point3D> minPoint() const { return min_->copy(); }
    Ptr<Point3D> maxPoint() const { return max_->copy(); }
    // Replaces one corner only and does not compare it with the other, so the caller keeps the
    // pair in order.
    bool minPoint(const Ptr<Point3D>& p) { min_ = p->copy(); return true; }
    bool maxPoint(const Ptr<Point3D>& p) { max_ = p->copy(); return true; }
    bool contains(const Ptr<Point3D>& p) const;
    bool intersects(const Ptr<BoundingBox3D>& b) const;
    // Only ever enlarges the box; combine() does the same for another box by way of its two
    // corners. Both return false for null.
    bool expand(const Ptr<Point3D>& p);
    bool combine(const Ptr<BoundingBox3D>& b);
    Ptr<BoundingBox3D> copy() const { return create(min_, max_); }

private:
    // Both are set by create() before the box is handed out, and the tests read them without a
    // null check.
    Ptr<Point3D> min_, max_;
};

// The tag that curveType() returns. A reader can switch on it and then cast to the matching class.
enum class Curve3DTypes {
    Line3DCurveType,
    Arc3DCurveType,
    Circle3DCurveType,
    Ellipse3DCurveType,
    EllipticalArc3DCurveType,
    InfiniteLine3DCurveType,
    NurbsCurve3DCurveType,
};

// Abstract base of the curves. Its cast() accepts any of them, while the cast() of a derived class
// gives null for a different kind of curve.
class Curve3D : public Base {
public:
    virtual Curve3DTypes curveType() const = 0;
    static Ptr<Curve3D> cast(const Ptr<Base>& b);
};

// A straight segment between two points. It has no setters and its getters return copies, so it
// stays as it was created.
class Line3D : public Curve3D {
public:
    MORVEL_HOST_CLASS("core", Line3D)
    static Ptr<Line3D> create(const Ptr<Point3D>& start, const Ptr<Point3D>& end);
    static Ptr<Line3D> cast(const Ptr<Base>& b);
    Curve3DTypes curveType() const override { return Curve3DTypes::Line3DCurveType; }
    Ptr<Point3D> startPoint() const { return start_->copy(); }
    Ptr<Point3D> endPoint() const { return end_->copy(); }
    // Computed from the end points at each call; zero when they coincide.
    double length() const { return start_->distanceTo(end_); }

private:
    Ptr<Point3D> start_, end_;
};

// A full circle. Its normal keeps the length given to create(), so normalise the copy from
// normal() before using it as a unit axis.
class Circle3D : public Curve3D {
public:
    MORVEL_HOST_CLASS("core", Circle3D)
    static Ptr<Circle3D> create(const Ptr<Point3D>& center, const Ptr<Vector3D>& normal, double radius);
    static Ptr<Circle3D> cast(const Ptr<Base>& b);
    Curve3DTypes curveType() const override { return Curve3DTypes::Circle3DCurveType; }
    Ptr<Point3D> center() const { return center_->copy(); }
    Ptr<Vector3D> normal() const { return normal_->copy(); }
    double radius() const { return radius_; }

private:
    Ptr<Point3D> center_;
    Ptr<Vector3D> normal_;
    // Greater than zero in any circle made by create(), which refuses other values.
    double radius_ = 0;
};

// A circular arc described by its centre, normal, radius and two end points. It stores no angles,
// so a reader has to derive them from the points.
class Arc3D : public Curve3D {
public:
    MORVEL_HOST_CLASS("core", Arc3D)
    static Ptr<Arc3D> create(const Ptr<Point3D>& center, const Ptr<Vector3D>& normal, double radius,
                             const Ptr<Point3D>& start, const Ptr<Point3D>& end);
    static Ptr<Arc3D> cast(const Ptr<Base>& b);
    Curve3DTypes curveType() const override { return Curve3DTypes::Arc3DCurveType; }
    Ptr<Point3D> center() const { return center_->copy(); }
    Ptr<Vector3D> normal() const { return normal_->copy(); }
    double radius() const { return radius_; }
    Ptr<Point3D> startPoint() const { return start_->copy(); }
    Ptr<Point3D> endPoint() const { return end_->copy(); }

private:
    Ptr<Point3D> center_;
    Ptr<Vector3D> normal_;
    double radius_ = 0;
    // Independent copies, kept next to the centre and radius; nothing recomputes one from the
    // other.
    Ptr<Point3D> start_, end_;
};

// Every other edge curve (ellipses, splines): readers treat it as "other".
class Ellipse3D : public Curve3D {
public:
    MORVEL_HOST_CLASS("core", Ellipse3D)
    Curve3DTypes curveType() const override { return Curve3DTypes::Ellipse3DCurveType; }
};
class EllipticalArc3D : public Curve3D {
public:
    MORVEL_HOST_CLASS("core", EllipticalArc3D)
    Curve3DTypes curveType() const override { return Curve3DTypes::EllipticalArc3DCurveType; }
};
class NurbsCurve3D : public Curve3D {
public:
    MORVEL_HOST_CLASS("core", NurbsCurve3D)
    Curve3DTypes curveType() const override { return Curve3DTypes::NurbsCurve3DCurveType; }
};

// The tag that surfaceType() returns. Plane and Cylinder have classes of their own with geometry;
// the other kinds are reported by a bare Surface.
enum class SurfaceTypes {
    PlaneSurfaceType,
    CylinderSurfaceType,
    ConeSurfaceType,
    SphereSurfaceType,
    TorusSurfaceType,
    EllipticalCylinderSurfaceType,
    EllipticalConeSurfaceType,
    NurbsSurfaceType,
};

// A concrete class as well as a base: create() makes a surface that carries a kind but no
// geometry. One created with PlaneSurfaceType is still not a Plane, so the cast to Plane gives
// null; check the cast and not just the tag.
class Surface : public Base {
public:
    MORVEL_HOST_CLASS("core", Surface)
    static Ptr<Surface> create(SurfaceTypes t) { auto s = Ptr<Surface>(new Surface); s->type_ = t; return s; }
    virtual SurfaceTypes surfaceType() const { return type_; }
    static Ptr<Surface> cast(const Ptr<Base>& b);

protected:
    // Protected, so outside code has to go through create(), while derived classes can still be
    // constructed.
    Surface() = default;
    // Meaningful only for a bare Surface. Plane and Cylinder leave it at the default and override
    // surfaceType(), so read the kind through that method.
    SurfaceTypes type_ = SurfaceTypes::NurbsSurfaceType;
};

// An unbounded plane through an origin, with two in-plane directions. create() derives
// perpendicular unit directions from the normal.
class Plane : public Surface {
public:
    MORVEL_HOST_CLASS("core", Plane)
    static Ptr<Plane> create(const Ptr<Point3D>& origin, const Ptr<Vector3D>& normal);
    static Ptr<Plane> cast(const Ptr<Base>& b);
    SurfaceTypes surfaceType() const override { return SurfaceTypes::PlaneSurfaceType; }
    Ptr<Point3D> origin() const { return origin_->copy(); }
    Ptr<Vector3D> normal() const { return normal_->copy(); }
    Ptr<Vector3D> uDirection() const { return u_->copy(); }
    Ptr<Vector3D> vDirection() const { return v_->copy(); }
    // Replaces the derived directions with copies of the given ones. They are not normalised or
    // compared with the normal, so the caller must supply a fitting pair.
    bool setUVDirections(const Ptr<Vector3D>& u, const Ptr<Vector3D>& v);

private:
    Ptr<Point3D> origin_;
    Ptr<Vector3D> normal_, u_, v_;
};

// Describes the surface by a point on the axis, the axis direction and the radius. It stores no
// height or ends.
class Cylinder : public Surface {
public:
    MORVEL_HOST_CLASS("core", Cylinder)
    static Ptr<Cylinder> create(const Ptr<Point3D>& origin, const Ptr<Vector3D>& axis, double radius);
    static Ptr<Cylinder> cast(const Ptr<Base>& b);
    SurfaceTypes surfaceType() const override { return SurfaceTypes::CylinderSurfaceType; }
    Ptr<Point3D> origin() const { return origin_->copy(); }
    Ptr<Vector3D> axis() const { return axis_->copy(); }
    double radius() const { return radius_; }

private:
    Ptr<Point3D> origin_;
    Ptr<Vector3D> axis_;
    double radius_ = 0;
};

// Tells which field of a ValueInput counts: the number or the text.
enum class ValueInputTypes { RealValueInputType, StringValueInputType };

// A value for a feature or parameter. createByReal holds centimetres;
// createByString parses a plain number with an optional length unit
// ("12 mm", "1.5 in", "3", "2cm"); anything else is refused.
class ValueInput : public Base {
public:
    MORVEL_HOST_CLASS("core", ValueInput)
    static Ptr<ValueInput> createByReal(double cm);
    static Ptr<ValueInput> createByString(std::string_view text);
    static Ptr<ValueInput> cast(const Ptr<Base>& b);
    ValueInputTypes valueType() const { return type_; }
    // Stays 0 for an input made from a string, even for "12 mm", because parsing does not write
    // back here. Use centimetres() to get the length of either kind.
    double realValue() const { return value_; }
    std::string stringValue() const { return text_; }
    // Host-internal: the value in centimetres; throws InvalidArgument for a
    // text that is not a number with a known unit.
    double centimetres() const;

private:
    ValueInputTypes type_ = ValueInputTypes::RealValueInputType;
    double value_ = 0;
    std::string text_;
};

// Parses "12", "12 mm", "1.5in", "-3 cm", "2 m", "1 ft" into centimetres.
// Throws HostError(InvalidArgument) for anything else.
double parse_length_cm(std::string_view text, std::string_view default_unit = "cm");
// Centimetres per one unit ("cm", "mm", "m", "in", "ft"); throws for another.
double unit_to_cm(std::string_view unit);

// Has no setters, so the range checked in create() holds for the whole life of the object, and
// copy() cannot fail that check.
class Color : public Base {
public:
    MORVEL_HOST_CLASS("core", Color)
    // Components outside 0..255 throw InvalidArgument.
    static Ptr<Color> create(int red, int green, int blue, int opacity = 255);
    static Ptr<Color> cast(const Ptr<Base>& b);
    int red() const { return r_; }
    int green() const { return g_; }
    int blue() const { return b_; }
    int opacity() const { return a_; }
    Ptr<Color> copy() const { return create(r_, g_, b_, a_); }

private:
    // The defaults stand for opaque black; opacity runs from 0 to 255 like the other components.
    int r_ = 0, g_ = 0, b_ = 0, a_ = 255;
};

// An ordered list that shares ownership of its items. It holds the objects themselves, not copies,
// so a change made through another pointer is visible here.
class ObjectCollection : public Base {
public:
    MORVEL_HOST_CLASS("core", ObjectCollection)
    static Ptr<ObjectCollection> create();
    static Ptr<ObjectCollection> cast(const Ptr<Base>& b);
    bool add(const Ptr<Base>& item);
    std::size_t count() const { return items_.size(); }
    // An index past the end gives null instead of throwing.
    Ptr<Base> item(std::size_t i) const { return i < items_.size() ? items_[i] : nullptr; }
    bool removeByIndex(std::size_t i);
    // Drops this list's references; an item lives on if something else still holds it.
    bool clear() { items_.clear(); return true; }
    // Gives the first position of this very object, or -1 when it is absent; check for -1 before
    // converting it to an unsigned index for removeByIndex().
    int find(const Ptr<Base>& item) const;
    SnapshotIterator<Base> begin() const { return SnapshotIterator<Base>(items_); }
    SnapshotIterator<Base> end() const { return {}; }
    // Refers to the live list rather than a copy. Adding or removing items can invalidate
    // iterators into it, so copy the vector first if the loop changes the collection.
    const std::vector<Ptr<Base>>& items() const { return items_; }

private:
    std::vector<Ptr<Base>> items_;
};

}  // namespace host::core
