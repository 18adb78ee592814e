// Sketches and their curves, points, texts and profiles; construction planes
// and points. Sketch coordinates map to the component's coordinates by the
// sketch's frame (origin, x axis, y axis, normal): see docs/host.md.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "host/fusion/design.h"

namespace host::fusion {

namespace detail {
// Left incomplete here because only Profile holds one, through a unique_ptr. Code that destroys a
// Profile's fields needs the full definition.
struct ProfileData;
}

// Declared ahead because the references run both ways: a sketch owns its points, curves and
// profiles, and those point back to the sketch.
class Sketch;
class SketchPoint;
class Profile;

// An orthonormal frame: sketch (x, y, z) -> origin + x*X + y*Y + z*N.
struct SketchFrame {
    // The defaults form the identity frame, so a frame nobody has set still describes a valid
    // plane: the component's XY plane, where sketch and component coordinates are equal.
    double o[3] = {0, 0, 0};
    double x[3] = {1, 0, 0};
    double y[3] = {0, 1, 0};
    double n[3] = {0, 0, 1};
    // Converts in place, overwriting the arguments. Each result depends on all three inputs, so
    // they must all be read before any is written. With o = (10, 0, 0), x = (0, 1, 0), y = (0, 0,
    // 1) and n = (1, 0, 0), sketch point (2, 3, 0) becomes (10, 2, 3).
    void to_model(double& px, double& py, double& pz) const;
    // The inverse of to_model, also in place. Because the axes are orthonormal, no matrix
    // inversion is needed: subtract the origin, then take the dot product with each axis. In the
    // frame above, (10, 2, 3) less the origin is (0, 2, 3), which gives back (2, 3, 0). Axes that
    // are not unit length and perpendicular would break this round trip.
    void to_sketch(double& px, double& py, double& pz) const;
};

// ---- construction geometry --------------------------------------------------

namespace detail {
// State lives in a struct of its own that the class inherits privately, so methods use the fields
// directly while callers see only the public interface. The other host classes here that carry
// state follow the same pattern.
struct ConstructionPlaneFields {
    std::string name_;
    SketchFrame frame_;
    bool origin_ = false;
    bool light_ = true;
    // Weak, so a plane that a caller still holds does not keep its component alive. Lock it and
    // check for null before use.
    std::weak_ptr<Component> component_;
    // Mutable so that the const entityToken() is able to store the token here.
    mutable std::string token_;
};
}  // namespace detail

class ConstructionPlane : public Base, private detail::ConstructionPlaneFields {
public:
    MORVEL_HOST_CLASS("fusion", ConstructionPlane)
    static Ptr<ConstructionPlane> cast(const Ptr<Base>& b);
    std::string name() const;
    // Properties come as overload pairs: the form without an argument reads, the form with one
    // writes and reports the outcome as a bool.
    bool name(std::string_view n);
    bool isLightBulbOn() const;
    bool isLightBulbOn(bool on);
    Ptr<core::Plane> geometry() const;
    bool deleteMe();
    Ptr<Component> parentComponent() const;
    std::string entityToken() const;
    std::string test_name() const override { return name_; }

private:
    MORVEL_HOST_STATE(detail::ConstructionPlaneFields)
};

namespace detail {
struct ConstructionPlaneInputFields {
    SketchFrame frame_;
    // Needed because the default frame is itself a usable plane, so frame_ alone cannot show
    // whether a setBy call has supplied one.
    bool set_ = false;
    std::weak_ptr<Component> component_;
};
}  // namespace detail

class ConstructionPlaneInput : public Base, private detail::ConstructionPlaneInputFields {
public:
    MORVEL_HOST_CLASS("fusion", ConstructionPlaneInput)
    // Signed offset along the base plane's normal; the new plane keeps the
    // base plane's sketch axes.
    bool setByOffset(const Ptr<Base>& planarEntity, const Ptr<core::ValueInput>& offset);
    bool setByPlane(const Ptr<core::Plane>& plane);

private:
    MORVEL_HOST_STATE(detail::ConstructionPlaneInputFields)
};

namespace detail {
struct ConstructionPlanesFields {
    std::weak_ptr<Component> owner_;
};
}  // namespace detail

class ConstructionPlanes : public ListView<ConstructionPlane>, private detail::ConstructionPlanesFields {
public:
    MORVEL_HOST_CLASS("fusion", ConstructionPlanes)
    Ptr<ConstructionPlaneInput> createInput() const;
    // The last of three steps: createInput(), one of the setBy calls on the input, then add() with
    // that input.
    Ptr<ConstructionPlane> add(const Ptr<ConstructionPlaneInput>& input);
    Ptr<ConstructionPlane> itemByName(std::string_view name) const;

private:
    MORVEL_HOST_STATE(detail::ConstructionPlanesFields)
};

namespace detail {
struct ConstructionPointFields {
    std::string name_;
    // Held as plain numbers, not as a Point3D, so the stored position shares no object with
    // whoever supplied or asked for it.
    double p_[3] = {0, 0, 0};
    bool light_ = true;
    std::weak_ptr<Component> component_;
};
}  // namespace detail

class ConstructionPoint : public Base, private detail::ConstructionPointFields {
public:
    MORVEL_HOST_CLASS("fusion", ConstructionPoint)
    std::string name() const;
    bool name(std::string_view n);
    Ptr<core::Point3D> geometry() const;
    bool isLightBulbOn() const;
    bool isLightBulbOn(bool on);
    bool deleteMe();
    std::string test_name() const override { return name_; }

private:
    MORVEL_HOST_STATE(detail::ConstructionPointFields)
};

namespace detail {
struct ConstructionPointInputFields {
    // Null until setByPoint supplies a point, so no separate flag is needed, unlike in
    // ConstructionPlaneInputFields.
    Ptr<core::Point3D> point_;
};
}  // namespace detail

class ConstructionPointInput : public Base, private detail::ConstructionPointInputFields {
public:
    MORVEL_HOST_CLASS("fusion", ConstructionPointInput)
    bool setByPoint(const Ptr<core::Point3D>& p);

private:
    MORVEL_HOST_STATE(detail::ConstructionPointInputFields)
};

namespace detail {
struct ConstructionPointsFields {
    std::weak_ptr<Component> owner_;
};
}  // namespace detail

class ConstructionPoints : public ListView<ConstructionPoint>, private detail::ConstructionPointsFields {
public:
    MORVEL_HOST_CLASS("fusion", ConstructionPoints)
    Ptr<ConstructionPointInput> createInput() const;
    Ptr<ConstructionPoint> add(const Ptr<ConstructionPointInput>& input);

private:
    MORVEL_HOST_STATE(detail::ConstructionPointsFields)
};

// ---- sketch entities --------------------------------------------------------

namespace detail {
struct SketchEntityFields {
    // Weak because the sketch owns its entities through the vectors in SketchFields. An owning
    // pointer back would form a cycle and neither side would ever be freed. It is empty once the
    // sketch is gone, even if a caller still holds the entity.
    std::weak_ptr<Sketch> sketch_;
    bool construction_ = false;
    int index_ = 0;  // creation index within the sketch's curves
    mutable std::string token_;
    mutable Ptr<Attributes> attributes_;  // made when first asked for
};
}  // namespace detail

// The fields are inherited as protected, not private as elsewhere, so that points, curves and
// texts can reach their sketch, index and token directly.
class SketchEntity : public Base, protected detail::SketchEntityFields {
public:
    Ptr<Sketch> parentSketch() const;
    bool isConstruction() const;
    bool isConstruction(bool c);
    bool deleteMe();
    std::string entityToken() const;
    Ptr<Attributes> attributes() const;

protected:
    MORVEL_HOST_STATE(detail::SketchEntityFields)
};

namespace detail {
struct SketchPointFields {
    double p_[3] = {0, 0, 0};
};
}  // namespace detail

class SketchPoint : public SketchEntity, private detail::SketchPointFields {
public:
    MORVEL_HOST_CLASS("fusion", SketchPoint)
    static Ptr<SketchPoint> cast(const Ptr<Base>& b);
    Ptr<core::Point3D> geometry() const;       // sketch space
    Ptr<core::Point3D> worldGeometry() const;  // component space
    // Curves hold pointers to their points, not copies of coordinates, so moving a shared point
    // reshapes each curve that uses it. Moving one corner of a rectangle changes both lines that
    // meet there.
    bool move(const Ptr<core::Vector3D>& v);

private:
    MORVEL_HOST_STATE(detail::SketchPointFields)
};

class SketchCurve : public SketchEntity {
public:
    static Ptr<SketchCurve> cast(const Ptr<Base>& b);
    // Forwards to a virtual with a different name because SketchLine has its own geometry()
    // returning Ptr<Line3D>. Smart pointer return types are not covariant, so that function could
    // not override one returning Ptr<Curve3D>.
    Ptr<core::Curve3D> geometry() const { return curveGeometry(); }            // sketch space
    Ptr<core::Curve3D> worldGeometry() const { return curveWorldGeometry(); }  // component space
    virtual Ptr<core::Curve3D> curveGeometry() const = 0;
    virtual Ptr<core::Curve3D> curveWorldGeometry() const = 0;
    virtual double length() const = 0;
    // Do not assume that this point lies on the curve: a circle has no ends and returns its centre
    // for both start and end.
    virtual Ptr<SketchPoint> startSketchPoint() const = 0;
    virtual Ptr<SketchPoint> endSketchPoint() const = 0;
};

namespace detail {
struct SketchLineFields {
    // The line has no coordinates of its own. Two lines are joined when they hold the same
    // SketchPoint, not merely points at equal positions.
    Ptr<SketchPoint> a_, b_;
};
}  // namespace detail

class SketchLine : public SketchCurve, private detail::SketchLineFields {
public:
    MORVEL_HOST_CLASS("fusion", SketchLine)
    static Ptr<SketchLine> cast(const Ptr<Base>& b);
    // Hides the base class's geometry() and keeps the precise type. The same call through a
    // SketchCurve pointer goes by way of curveGeometry() and yields the same line as a Curve3D.
    Ptr<core::Line3D> geometry() const;
    Ptr<core::Line3D> worldGeometry() const;
    Ptr<core::Curve3D> curveGeometry() const override { return geometry(); }
    Ptr<core::Curve3D> curveWorldGeometry() const override { return worldGeometry(); }
    double length() const override;
    Ptr<SketchPoint> startSketchPoint() const override { return a_; }
    Ptr<SketchPoint> endSketchPoint() const override { return b_; }

private:
    MORVEL_HOST_STATE(detail::SketchLineFields)
};

namespace detail {
struct SketchCircleFields {
    Ptr<SketchPoint> center_;
    // Stored as a number with no point on the rim, so moving the centre point shifts the circle
    // without resizing it.
    double radius_ = 0;
};
}  // namespace detail

class SketchCircle : public SketchCurve, private detail::SketchCircleFields {
public:
    MORVEL_HOST_CLASS("fusion", SketchCircle)
    static Ptr<SketchCircle> cast(const Ptr<Base>& b);
    Ptr<core::Curve3D> curveGeometry() const override;
    Ptr<core::Curve3D> curveWorldGeometry() const override;
    double length() const override;
    Ptr<SketchPoint> startSketchPoint() const override { return center_; }
    Ptr<SketchPoint> endSketchPoint() const override { return center_; }
    Ptr<SketchPoint> centerSketchPoint() const { return center_; }
    double radius() const { return radius_; }

private:
    MORVEL_HOST_STATE(detail::SketchCircleFields)
};

namespace detail {
struct SketchArcFields {
    // From a_ to b_ about center_, counter-clockwise in sketch space unless ccw_ is false.
    Ptr<SketchPoint> a_, b_, center_;
    // The two ends and the centre alone leave two possible arcs, and this flag chooses between
    // them. With a_ at (1, 0), b_ at (0, 1) and the centre at (0, 0), true means the quarter turn
    // of length pi/2, and false the other way round, of length 3*pi/2.
    bool ccw_ = true;
};
}  // namespace detail

class SketchArc : public SketchCurve, private detail::SketchArcFields {
public:
    MORVEL_HOST_CLASS("fusion", SketchArc)
    static Ptr<SketchArc> cast(const Ptr<Base>& b);
    Ptr<core::Curve3D> curveGeometry() const override;
    Ptr<core::Curve3D> curveWorldGeometry() const override;
    double length() const override;
    Ptr<SketchPoint> startSketchPoint() const override { return a_; }
    Ptr<SketchPoint> endSketchPoint() const override { return b_; }
    Ptr<SketchPoint> centerSketchPoint() const { return center_; }
    // There is no stored radius, unlike in SketchCircle, so it has to come from the points and
    // changes when they move. The arc is only well defined while both ends are equally far from
    // the centre.
    double radius() const;

private:
    MORVEL_HOST_STATE(detail::SketchArcFields)
};

// A bare result list for the rectangle calls. Unlike SketchLines it has no link to a sketch and no
// way to add lines.
class SketchLineList : public ListView<SketchLine> {
public:
    MORVEL_HOST_CLASS("fusion", SketchLineList)
};

namespace detail {
struct SketchLinesFields {
    // Weak because the sketch owns this collection through lines_view_. A caller may keep the
    // collection longer than the sketch, so the lock can come back empty. The other collections
    // that belong to a sketch do the same.
    std::weak_ptr<Sketch> sketch_;
};
}  // namespace detail

class SketchLines : public ListView<SketchLine>, private detail::SketchLinesFields {
public:
    MORVEL_HOST_CLASS("fusion", SketchLines)
    // Each end is a Point3D in sketch space or an existing SketchPoint (shared).
    Ptr<SketchLine> addByTwoPoints(const Ptr<Base>& a, const Ptr<Base>& b);
    // Four lines sharing their corners; any two opposite corners.
    Ptr<SketchLineList> addTwoPointRectangle(const Ptr<core::Point3D>& p0, const Ptr<core::Point3D>& p1);
    // The opposite corner is the given one mirrored through the centre. Centre (1, 1) and corner
    // (3, 2) put it at (-1, 0), for a rectangle 4 by 2.
    Ptr<SketchLineList> addCenterPointRectangle(const Ptr<core::Point3D>& center, const Ptr<core::Point3D>& corner);

private:
    MORVEL_HOST_STATE(detail::SketchLinesFields)
};

namespace detail {
struct SketchCirclesFields {
    std::weak_ptr<Sketch> sketch_;
};
}  // namespace detail

class SketchCircles : public ListView<SketchCircle>, private detail::SketchCirclesFields {
public:
    MORVEL_HOST_CLASS("fusion", SketchCircles)
    Ptr<SketchCircle> addByCenterRadius(const Ptr<Base>& center, double radius);

private:
    MORVEL_HOST_STATE(detail::SketchCirclesFields)
};

namespace detail {
struct SketchArcsFields {
    std::weak_ptr<Sketch> sketch_;
};
}  // namespace detail

// The ends may be shared sketch points, but the middle point of addByThreePoints is a plain
// Point3D: it only fixes the circle and the direction, and the arc has no field to keep it. From
// (1, 0) to (-1, 0), passing (0, 1) runs counter-clockwise and passing (0, -1) runs clockwise.
// Three points on one line define no circle.
class SketchArcs : public ListView<SketchArc>, private detail::SketchArcsFields {
public:
    MORVEL_HOST_CLASS("fusion", SketchArcs)
    Ptr<SketchArc> addByThreePoints(const Ptr<Base>& start, const Ptr<core::Point3D>& onArc, const Ptr<Base>& end);
    // Counter-clockwise sweep from `start` about `center`.
    Ptr<SketchArc> addByCenterStartSweep(const Ptr<Base>& center, const Ptr<Base>& start, double sweepAngle);

private:
    MORVEL_HOST_STATE(detail::SketchArcsFields)
};

namespace detail {
struct SketchCurvesFields {
    std::weak_ptr<Sketch> sketch_;
};
}  // namespace detail

// Lists curves of all kinds together and leads to the lists for a single kind, which are where
// curves get added.
class SketchCurves : public ListView<SketchCurve>, private detail::SketchCurvesFields {
public:
    MORVEL_HOST_CLASS("fusion", SketchCurves)
    Ptr<SketchLines> sketchLines() const;
    Ptr<SketchCircles> sketchCircles() const;
    Ptr<SketchArcs> sketchArcs() const;

private:
    MORVEL_HOST_STATE(detail::SketchCurvesFields)
};

namespace detail {
struct SketchPointsFields {
    std::weak_ptr<Sketch> sketch_;
};
}  // namespace detail

class SketchPoints : public ListView<SketchPoint>, private detail::SketchPointsFields {
public:
    MORVEL_HOST_CLASS("fusion", SketchPoints)
    Ptr<SketchPoint> add(const Ptr<core::Point3D>& p);

private:
    MORVEL_HOST_STATE(detail::SketchPointsFields)
};

enum class HorizontalAlignments { LeftHorizontalAlignment, CenterHorizontalAlignment, RightHorizontalAlignment };
enum class VerticalAlignments { TopVerticalAlignment, MiddleVerticalAlignment, BottomVerticalAlignment };

namespace detail {
// Carries one of two layouts: a box given by corner_, diagonal_, alignment and spacing, or a guide
// curve. The text and a first height come from createInput2().
struct SketchTextInputFields {
    std::string text_;
    double height_ = 0;
    Ptr<core::Point3D> corner_, diagonal_;
    HorizontalAlignments h_ = HorizontalAlignments::LeftHorizontalAlignment;
    VerticalAlignments v_ = VerticalAlignments::BottomVerticalAlignment;
    double spacing_ = 0;
    Ptr<SketchCurve> guide_;
};
}  // namespace detail

class SketchTextInput : public Base, private detail::SketchTextInputFields {
public:
    MORVEL_HOST_CLASS("fusion", SketchTextInput)
    bool setAsMultiLine(const Ptr<core::Point3D>& corner, const Ptr<core::Point3D>& diagonal, HorizontalAlignments h,
                        VerticalAlignments v, double characterSpacing);
    // Takes its own height besides the one already given to createInput2().
    bool setAsFitOnCurve(const Ptr<SketchCurve>& guide, double height);

private:
    MORVEL_HOST_STATE(detail::SketchTextInputFields)
};

namespace detail {
struct SketchTextFields {
    std::string text_;
    double height_ = 0;
    // Plain coordinates here, where the input holds Point3D pointers, so changing those point
    // objects later does not move the text.
    double corner_[3] = {0, 0, 0}, diagonal_[3] = {0, 0, 0};
    HorizontalAlignments h_ = HorizontalAlignments::LeftHorizontalAlignment;
    VerticalAlignments v_ = VerticalAlignments::BottomVerticalAlignment;
    double spacing_ = 0;
    // Null for text laid out in a box; isOnCurve() tests exactly this. The pointer owns, so the
    // curve object lives at least as long as the text does.
    Ptr<SketchCurve> guide_;
};
}  // namespace detail

// An entity but not a curve, so it has no place among the sketch's curves and is kept in texts_
// instead.
class SketchText : public SketchEntity, private detail::SketchTextFields {
public:
    MORVEL_HOST_CLASS("fusion", SketchText)
    std::string text() const;
    bool text(std::string_view t);
    double height() const;
    Ptr<core::Point3D> position() const;  // the first corner, sketch space
    Ptr<core::BoundingBox3D> boundingBox() const;
    HorizontalAlignments horizontalAlignment() const { return h_; }
    VerticalAlignments verticalAlignment() const { return v_; }
    bool isOnCurve() const { return guide_ != nullptr; }

private:
    MORVEL_HOST_STATE(detail::SketchTextFields)
};

namespace detail {
struct SketchTextsFields {
    std::weak_ptr<Sketch> sketch_;
};
}  // namespace detail

class SketchTexts : public ListView<SketchText>, private detail::SketchTextsFields {
public:
    MORVEL_HOST_CLASS("fusion", SketchTexts)
    Ptr<SketchTextInput> createInput2(std::string_view text, double height) const;
    Ptr<SketchText> add(const Ptr<SketchTextInput>& input);

private:
    MORVEL_HOST_STATE(detail::SketchTextsFields)
};

// ---- profiles -----------------------------------------------------------------

namespace detail {
struct AreaPropertiesFields {
    double area_ = 0, perimeter_ = 0;
    double c_[3] = {0, 0, 0};
};
}  // namespace detail

class AreaProperties : public Base, private detail::AreaPropertiesFields {
public:
    MORVEL_HOST_CLASS("fusion", AreaProperties)
    double area() const { return area_; }
    // Builds a point on each call, so a caller who alters the result leaves the stored centroid as
    // it was.
    Ptr<core::Point3D> centroid() const { return core::Point3D::create(c_[0], c_[1], c_[2]); }
    double perimeter() const { return perimeter_; }

private:
    MORVEL_HOST_STATE(detail::AreaPropertiesFields)
};

namespace detail {
struct ProfileCurveFields {
    // The whole sketch curve, of which geometry_ may be only a part. If a line from (-2, 0) to (2,
    // 0) crosses a circle of radius 1 about the origin, the piece inside runs from (-1, 0) to (1,
    // 0), yet entity_ is still the full line. The same curve can therefore appear in several
    // profiles.
    Ptr<SketchCurve> entity_;
    Ptr<core::Curve3D> geometry_;  // the piece, sketch space
};
}  // namespace detail

class ProfileCurve : public Base, private detail::ProfileCurveFields {
public:
    MORVEL_HOST_CLASS("fusion", ProfileCurve)
    Ptr<SketchCurve> sketchEntity() const { return entity_; }
    Ptr<core::Curve3D> geometry() const { return geometry_; }

private:
    MORVEL_HOST_STATE(detail::ProfileCurveFields)
};

class ProfileCurves : public ListView<ProfileCurve> {
public:
    MORVEL_HOST_CLASS("fusion", ProfileCurves)
};

namespace detail {
struct ProfileLoopFields {
    // True for the boundary around the region, false for a loop that cuts a hole in it, such as a
    // circle drawn inside a rectangle.
    bool outer_ = false;
    Ptr<ProfileCurves> curves_;
};
}  // namespace detail

class ProfileLoop : public Base, private detail::ProfileLoopFields {
public:
    MORVEL_HOST_CLASS("fusion", ProfileLoop)
    bool isOuter() const { return outer_; }
    Ptr<ProfileCurves> profileCurves() const { return curves_; }

private:
    MORVEL_HOST_STATE(detail::ProfileLoopFields)
};

class ProfileLoops : public ListView<ProfileLoop> {
public:
    MORVEL_HOST_CLASS("fusion", ProfileLoops)
};

namespace detail {
struct ProfileFields {
    std::weak_ptr<Sketch> sketch_;
    std::unique_ptr<detail::ProfileData> d_;
    // Neither this nor loops_ is mutable, so the const accessors cannot fill them in on demand.
    // They have to be set while the profile is being built.
    Ptr<AreaProperties> area_;
    Ptr<ProfileLoops> loops_;
};
}  // namespace detail

class Profile : public Base, private detail::ProfileFields {
public:
    MORVEL_HOST_CLASS("fusion", Profile)
    static Ptr<Profile> cast(const Ptr<Base>& b);
    // Must be defined where ProfileData is complete, since destroying the unique_ptr deletes it. A
    // destructor defaulted in this header would not compile for code that sees only the forward
    // declaration.
    ~Profile() override;
    Ptr<AreaProperties> areaProperties() const;
    Ptr<ProfileLoops> profileLoops() const;
    Ptr<core::BoundingBox3D> boundingBox() const;  // sketch space
    Ptr<Sketch> parentSketch() const;
    // Declared here and defined elsewhere for the same reason: a constructor may have to destroy
    // the fields already built if it throws.
    Profile();

private:
    MORVEL_HOST_STATE(detail::ProfileFields)
};

class Profiles : public ListView<Profile> {
public:
    MORVEL_HOST_CLASS("fusion", Profiles)
};

// ---- the sketch -------------------------------------------------------------------

namespace detail {
struct SketchFields {
    std::string name_;
    SketchFrame frame_;
    // Typed as Base because a sketch can lie on a construction plane or on a planar face.
    Ptr<Base> reference_;
    bool visible_ = true;
    bool deferred_ = false;
    // Starts true so that the first request for profiles does not take the empty list for a
    // finished result. Mutable, like profiles_, so the cache can be refreshed from const methods.
    mutable bool dirty_ = true;
    std::weak_ptr<Component> component_;
    // Holds curves of every kind, while the next three vectors hold the same objects by exact
    // type. Adding or deleting a curve must update both places, or sketchCurves() and the typed
    // lists will disagree.
    std::vector<Ptr<SketchCurve>> curves_;
    std::vector<Ptr<SketchLine>> lines_;
    std::vector<Ptr<SketchCircle>> circles_;
    std::vector<Ptr<SketchArc>> arcs_;
    std::vector<Ptr<SketchPoint>> points_;
    std::vector<Ptr<SketchText>> texts_;
    mutable std::vector<Ptr<Profile>> profiles_;
    mutable std::string token_;
    // Made together with the sketch, whereas entities create theirs on first request. A sketch may
    // hold a great many entities, but this is one object per sketch.
    Ptr<Attributes> attributes_ = Attributes::make();
    // The sketch owns its collection objects and they refer back to it weakly, which avoids an
    // ownership cycle.
    Ptr<SketchCurves> curves_view_;
    Ptr<SketchLines> lines_view_;
    Ptr<SketchCircles> circles_view_;
    Ptr<SketchArcs> arcs_view_;
    Ptr<SketchPoints> points_view_;
    Ptr<SketchTexts> texts_view_;
    Ptr<Profiles> profiles_view_;
};
}  // namespace detail

class Sketch : public Base, private detail::SketchFields {
public:
    MORVEL_HOST_CLASS("fusion", Sketch)
    static Ptr<Sketch> cast(const Ptr<Base>& b);
    std::string name() const;
    bool name(std::string_view n);
    bool isVisible() const;
    bool isVisible(bool v);
    bool isComputeDeferred() const;
    bool isComputeDeferred(bool d);
    bool deleteMe();
    // The z of the result is the signed distance from the sketch plane along its normal, so it is
    // 0 only for points on the plane.
    Ptr<core::Point3D> modelToSketchSpace(const Ptr<core::Point3D>& p) const;
    Ptr<core::Point3D> sketchToModelSpace(const Ptr<core::Point3D>& p) const;
    Ptr<Base> referencePlane() const;
    Ptr<Component> parentComponent() const;
    Ptr<SketchCurves> sketchCurves() const;
    Ptr<SketchPoints> sketchPoints() const;
    Ptr<SketchTexts> sketchTexts() const;
    Ptr<Profiles> profiles() const;
    Ptr<core::Matrix3D> transform() const;  // sketch space -> component space
    Ptr<core::Point3D> origin() const;
    Ptr<core::Vector3D> xDirection() const;
    Ptr<core::Vector3D> yDirection() const;
    std::string entityToken() const;
    Ptr<Attributes> attributes() const;
    std::string test_name() const override { return name_; }

    // Host-internal.
    Ptr<SketchPoint> point_for(const Ptr<Base>& p);  // shares a SketchPoint, or makes one
    // Only marks the cached profiles as stale, so a run of edits costs one rebuild and not one per
    // edit. Code that alters curves or points must call this, or profiles() can go on returning
    // regions of the old shape.
    void changed() { dirty_ = true; }
    // Const because reading profiles can trigger it; it may write only the mutable fields. Callers
    // should fetch profiles again after an edit, since a Profile they still hold stays alive but
    // need not be in the new list.
    void rebuild_profiles() const;

private:
    MORVEL_HOST_STATE(detail::SketchFields)
};

namespace detail {
struct SketchesFields {
    std::weak_ptr<Component> owner_;
};
}  // namespace detail

// Owned by a component and refers back to it weakly, as the construction collections do.
class Sketches : public ListView<Sketch>, private detail::SketchesFields {
public:
    MORVEL_HOST_CLASS("fusion", Sketches)
    // On an origin or offset construction plane, or a planar face.
    Ptr<Sketch> add(const Ptr<Base>& planarEntity);
    Ptr<Sketch> itemByName(std::string_view name) const;

private:
    MORVEL_HOST_STATE(detail::SketchesFields)
};

}  // namespace host::fusion
