/*
 * Models a cabinet carcass in a component by sketching and extruding: panels first, as new bodies,
 * then rows of shelf-pin holes and hinge cups cut into them. The cabinet spans x from its offset
 * across the width, y from 0 at the front to the depth, and z from 0 up to the height. A panel has
 * to exist before it is drilled, because its body is handed to the cut as the target. The drilling
 * steps add their times and a record of each hole to one set of statistics, which the caller gets
 * back.
 */
#include "host/fusion/sample_build.h"

#include <chrono>
#include <cmath>

#include "host/fusion/brep.h"
#include "host/fusion/features.h"
#include "host/fusion/sketch.h"

namespace host::fusion::sample {

using core::ObjectCollection;
using core::Point3D;
using core::ValueInput;

namespace {

Ptr<ConstructionPlane> offset_plane(const Ptr<Component>& c, const Ptr<ConstructionPlane>& base, double d) {
    auto in = c->constructionPlanes()->createInput();
    in->setByOffset(base, ValueInput::createByReal(d));
    return c->constructionPlanes()->add(in);
}

// A panel: a rectangle between two model corners on a plane, extruded along
// the plane's normal by `depth` (negative: the other way).
Ptr<BRepBody> panel(const Ptr<Component>& c, const Ptr<ConstructionPlane>& plane, const Ptr<Point3D>& a,
                    const Ptr<Point3D>& b, double depth, const std::string& name) {
    auto sk = c->sketches()->add(plane);
    sk->name(name + "_Sketch");
    // The corners are model points and go through the sketch's own mapping, so callers need not
    // know how its axes lie on the plane.
    sk->sketchCurves()->sketchLines()->addTwoPointRectangle(sk->modelToSketchSpace(a), sk->modelToSketchSpace(b));
    auto ex = c->features()->extrudeFeatures();
    auto in = ex->createInput(sk->profiles()->item(0), FeatureOperations::NewBodyFeatureOperation);
    in->setDistanceExtent(false, ValueInput::createByReal(depth));
    auto body = ex->add(in)->bodies()->item(0);
    body->name(name);
    return body;
}

// Circles at model points on a plane, cut by one feature into `target`.
void drill(const Ptr<Component>& c, const Ptr<ConstructionPlane>& plane, const std::vector<Ptr<Point3D>>& centres,
           double radius, double depth, const Ptr<BRepBody>& target, const std::string& name, const std::string& kind,
           CarcassStats& st) {
    // No centres, as with zero pin rows, means no sketch, no feature and nothing added to the
    // statistics.
    if (centres.empty()) return;
    using clock = std::chrono::steady_clock;
    auto t0 = clock::now();
    auto sk = c->sketches()->add(plane);
    sk->name(name);
    // Deferred so that the profiles are not worked out again after each circle; it must be
    // switched off before the profiles are read below.
    sk->isComputeDeferred(true);
    auto circles = sk->sketchCurves()->sketchCircles();
    for (auto& p : centres) circles->addByCenterRadius(sk->modelToSketchSpace(p), radius);
    sk->isComputeDeferred(false);
    auto all = ObjectCollection::create();
    for (auto& p : sk->profiles()->snapshot()) all->add(p);
    auto t1 = clock::now();
    auto ex = c->features()->extrudeFeatures();
    auto in = ex->createInput(all, FeatureOperations::CutFeatureOperation);
    in->setDistanceExtent(false, ValueInput::createByReal(depth));
    // Restricts the cut to this one body, so neighbouring panels in the same component stay whole.
    in->participantBodies({target});
    ex->add(in);
    auto t2 = clock::now();
    st.profile_seconds += std::chrono::duration<double>(t1 - t0).count();
    st.boolean_seconds += std::chrono::duration<double>(t2 - t1).count();
    ++st.booleans;
    // Records the diameter and an unsigned depth: radius 0.25 and depth -1.2 become 0.5 and 1.2.
    // The direction of the cut is not kept.
    for (auto& p : centres) st.holes.push_back({target, kind, {p->x(), p->y(), p->z()}, 2 * radius, std::abs(depth)});
}

}  // namespace

CarcassStats build_carcass(const Ptr<Component>& c, const CarcassSpec& s) {
    CarcassStats st;
    const double W = s.width, H = s.height, D = s.depth, T = s.thickness, x0 = s.x;
    auto P = [](double x, double y, double z) { return Point3D::create(x, y, z); };
    auto yz = c->yZConstructionPlane();
    auto xy = c->xYConstructionPlane();
    auto xz = c->xZConstructionPlane();
    auto left = panel(c, offset_plane(c, yz, x0), P(x0, 0, 0), P(x0, D, H), T, "Cabinet_Left_Side");
    auto right = panel(c, offset_plane(c, yz, x0 + W - T), P(x0 + W - T, 0, 0), P(x0 + W - T, D, H), T,
                       "Cabinet_Right_Side");
    // Bottom and top fit between the sides and stop at the back panel: with width 60, thickness
    // 1.8 and offset 0 they run from x 1.8 to 58.2.
    panel(c, xy, P(x0 + T, 0, 0), P(x0 + W - T, D - s.back, 0), T, "Cabinet_Bottom");
    panel(c, offset_plane(c, xy, H - T), P(x0 + T, 0, H - T), P(x0 + W - T, D - s.back, H - T), T, "Cabinet_Top");
    panel(c, offset_plane(c, xz, D - s.back), P(x0 + T, D - s.back, T), P(x0 + W - T, D - s.back, H - T), s.back,
          "Cabinet_Back");
    // The shelf's underside lies at half the height, and its rear edge stops 2 short of the back
    // panel.
    if (s.shelf)
        panel(c, offset_plane(c, xy, H / 2), P(x0 + T, 0, H / 2), P(x0 + W - T, D - s.back - 2, H / 2), T,
              "Cabinet_Shelf_1");
    // Shelf-pin holes: two columns on each side's inner face, one cut per side.
    auto pins = [&](double x) {
        std::vector<Ptr<Point3D>> v;
        // Two holes per row, 3.7 in from the front edge and from the back panel; rows 0, 1 and 2
        // lie at heights 12, 14.5 and 17.
        for (int r = 0; r < s.pin_rows; ++r)
            for (double y : {3.7, D - s.back - 3.7}) v.push_back(P(x, y, 12 + r * 2.5));
        return v;
    };
    // The plane is the panel's inner face, so the sign of the depth must point into the wood:
    // negative x for the left side, positive for the right. A thickness of 1.8 leaves 0.6 behind
    // each hole.
    drill(c, offset_plane(c, yz, x0 + T), pins(x0 + T), 0.25, -1.2, left, "Shelf_Pins_Left", "shelf_pin", st);
    if (s.pins_both_sides) {
        drill(c, offset_plane(c, yz, x0 + W - T), pins(x0 + W - T), 0.25, 1.2, right, "Shelf_Pins_Right", "shelf_pin", st);
    }
    if (s.door) {
        // The door stands in front of the carcass (y < 0); the cups are cut
        // from its back face.
        auto door = panel(c, xz, P(x0 + 0.2, 0, 0.2), P(x0 + W - 0.2, 0, H - 0.2), -T, "Door_1");
        // The door fills y from -T to 0, so a negative depth from y = 0 cuts into it. Centres 2.25
        // from its edge with radius 1.75 leave 0.5 of material beside each cup.
        drill(c, xz, {P(x0 + 0.2 + 2.25, 0, 10), P(x0 + 0.2 + 2.25, 0, H - 10)}, 1.75, -1.3, door, "Hinge_Cups", "hinge_cup", st);
    }
    return st;
}

}  // namespace host::fusion::sample
