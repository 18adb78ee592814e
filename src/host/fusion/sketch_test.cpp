// CTest label: host_model
// Sketch frames on every plane, the model mapping both ways, and profiles of
// overlapping and touching curves.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <set>

#include "host/fusion/test_support_model.h"

using namespace host::testing_model;
using host::HostError;

namespace {

// Checks sketch geometry against numbers worked out by hand. Tests place a sketch on an origin
// plane, an offset plane or a body's face, draw curves, and read back mapped points or profiles.
// Several go on to extrude or cut with a profile and compare the solid's box and volume, which
// ties the sketch frame to the direction features run in. The offset() helper works on the current
// root, so a test that replaces the design must also replace root before calling it.
class SketchTest : public ::testing::Test {
protected:
    void SetUp() override {
        reset();
        design = Design::create();
        root = design->rootComponent();
    }
    // The distance is signed along the base plane's normal, and each call adds another plane to
    // the current root component.
    Ptr<ConstructionPlane> offset(const Ptr<ConstructionPlane>& base, double d) {
        auto in = root->constructionPlanes()->createInput();
        in->setByOffset(base, ValueInput::createByReal(d));
        return root->constructionPlanes()->add(in);
    }
    Ptr<Design> design;
    Ptr<Component> root;
};

// Every coordinate of a box against lo (x, y, z) and hi (x, y, z).
void expect_box(const util::WorldBox& b, const double* lo, const double* hi, double tol) {
    // A box holds its three minimums first and its three maximums after them, so i + 3 is the
    // upper bound on the same axis.
    for (int i = 0; i < 3; ++i) {
        EXPECT_NEAR(b[i], lo[i], tol) << "min " << "xyz"[i];
        EXPECT_NEAR(b[i + 3], hi[i], tol) << "max " << "xyz"[i];
    }
}

// One plane, one point mapped through it, and one extrusion from it. The point pins down the axes,
// and the extrusion pins down the normal.
struct MappingCase {
    const char* plane;
    double offset;
    double sx, sy;         // a sketch point
    double mx, my, mz;     // the model point it maps to
    double ex0[3], ex1[3]; // box of a 1 x 1 rectangle at the origin extruded by -2
};

TEST_F(SketchTest, SketchFramesMapAsTheBuildersRelyOn) {
    // On XZ, sketch x follows model x and sketch y follows model -z; on YZ, sketch x follows model
    // -z and sketch y follows model y. So (2, 3) on YZ offset by 7 lands at (7, 3, -2). In the
    // same row the unit square covers y 0..1 and z -1..0, and the extrusion by -2 spans x 5..7.
    const MappingCase cases[] = {
        {"XY", 0, 2, 3, 2, 3, 0, {0, 0, -2}, {1, 1, 0}},
        {"XY", 5, 2, 3, 2, 3, 5, {0, 0, 3}, {1, 1, 5}},
        {"XZ", 0, 2, 3, 2, 0, -3, {0, -2, -1}, {1, 0, 0}},
        {"XZ", 4, 2, 3, 2, 4, -3, {0, 2, -1}, {1, 4, 0}},
        {"YZ", 0, 2, 3, 0, 3, -2, {-2, 0, -1}, {0, 1, 0}},
        {"YZ", 7, 2, 3, 7, 3, -2, {5, 0, -1}, {7, 1, 0}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.plane) + " offset " + std::to_string(c.offset));
        auto base = std::string(c.plane) == "XY"   ? root->xYConstructionPlane()
                    : std::string(c.plane) == "XZ" ? root->xZConstructionPlane()
                                                   : root->yZConstructionPlane();
        // With no offset the origin plane itself is used, so both kinds of plane are covered.
        auto plane = c.offset == 0 ? base : offset(base, c.offset);
        auto sk = root->sketches()->add(plane);
        auto m = sk->sketchToModelSpace(P(c.sx, c.sy));
        EXPECT_NEAR(m->x(), c.mx, 1e-12);
        EXPECT_NEAR(m->y(), c.my, 1e-12);
        EXPECT_NEAR(m->z(), c.mz, 1e-12);
        // The way back must return the sketch point with z at 0, since the mapped point lies on
        // the plane.
        auto back = sk->modelToSketchSpace(m);
        EXPECT_NEAR(back->x(), c.sx, 1e-12);
        EXPECT_NEAR(back->y(), c.sy, 1e-12);
        EXPECT_NEAR(back->z(), 0, 1e-12);
        // Sketch points report the same mapping.
        auto pt = sk->sketchPoints()->add(P(c.sx, c.sy));
        EXPECT_NEAR(pt->worldGeometry()->z(), c.mz, 1e-12);
        auto guide = sk->sketchCurves()->sketchLines()->addByTwoPoints(P(0, 0), P(c.sx, c.sy));
        // The guide runs from (0, 0) toward (2, 3) and so crosses the unit square drawn below. As
        // a normal curve it would split the square in two, and profile 0 would no longer extrude
        // to a volume of 2.
        guide->isConstruction(true);
        auto end = guide->worldGeometry()->endPoint();
        EXPECT_NEAR(end->x(), c.mx, 1e-12);
        EXPECT_NEAR(end->y(), c.my, 1e-12);
        EXPECT_NEAR(end->z(), c.mz, 1e-12);
        // geometry() stays in sketch coordinates while worldGeometry() is mapped. The y given
        // comes back untouched, hence the exact comparison.
        EXPECT_EQ(guide->geometry()->endPoint()->y(), c.sy);
        // A negative one-sided extrude runs against the plane's normal.
        sk->sketchCurves()->sketchLines()->addTwoPointRectangle(P(0, 0), P(1, 1));
        auto ex = root->features()->extrudeFeatures();
        auto in = ex->createInput(sk->profiles()->item(0), FeatureOperations::NewBodyFeatureOperation);
        in->setDistanceExtent(false, ValueInput::createByReal(-2));
        auto b = ex->add(in)->bodies()->item(0);
        expect_box(box_of(b->boundingBox()), c.ex0, c.ex1, 1e-9);
        EXPECT_NEAR(b->volume(), 2.0, 1e-9);
    }
}

// A bore given twice: as sketch input, and as the box its wall must fill in the model. The two are
// worked out separately, so a mistake in the frame or in the cut direction shows up.
struct BoreCase {
    const char* name;
    const char* plane;      // origin plane the sketch plane is offset from
    double offset;
    double panel[6];        // x0, y0, z0, x1, y1, z1 of the panel bored
    double sx, sy;          // circle centre as the builder writes it in the sketch
    double radius, depth;   // signed one-sided cut distance
    double hole[6];         // box of the bore's wall in the model
};

TEST_F(SketchTest, BoresLandWhereTheBuildersPlaceThem) {
    // Pin holes on both side panels (point (-z, y) on planes offset from YZ,
    // cut toward -x on the left and +x on the right), hinge cups in a leaf
    // in front of the carcass (point (x, -z) on XZ, cut toward -y) and a
    // mounting-plate hole in a right-hand side panel's door-side face.
    const BoreCase cases[] = {
        {"left pin hole", "YZ", 1.8, {0, 0, 0, 1.8, 56, 72}, -36.15, 3.7, 0.25, -1.2,
         {0.6, 3.45, 35.9, 1.8, 3.95, 36.4}},
        {"right pin hole", "YZ", 58.2, {58.2, 0, 0, 60, 56, 72}, -36.15, 52.3, 0.25, 1.2,
         {58.2, 52.05, 35.9, 59.4, 52.55, 36.4}},
        {"hinge cup", "XZ", 0, {0, -1.8, 0, 40, 0, 70}, 2.25, -10, 1.75, -1.3,
         {0.5, -1.3, 8.25, 4, 0, 11.75}},
        {"plate hole, right hinge", "YZ", 58.2, {58.2, 0, 0, 60, 56, 72}, -10, 3.7, 0.25, 1.1,
         {58.2, 3.45, 9.75, 59.3, 3.95, 10.25}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Every case starts from a new design, so each bore is cut into a panel of its own. The
        // root member is replaced as well because offset() reads it.
        reset();
        design = Design::create();
        root = design->rootComponent();
        const double* p = c.panel;
        // box_body takes the x and y corners first and then the base z and a height, so the
        // panel's six numbers are reordered and z1 becomes z1 - z0.
        auto panel = box_body(root, p[0], p[1], p[3], p[4], p[2], p[5] - p[2]);
        auto base = std::string(c.plane) == "XZ" ? root->xZConstructionPlane() : root->yZConstructionPlane();
        auto sk = root->sketches()->add(c.offset == 0 ? base : offset(base, c.offset));
        // For the left pin hole, (-36.15, 3.7) on YZ at 1.8 maps to (1.8, 3.7, 36.15). A radius of
        // 0.25 gives y 3.45..3.95 and z 35.9..36.4, and the cut of -1.2 runs from x 1.8 down to
        // 0.6.
        sk->sketchCurves()->sketchCircles()->addByCenterRadius(P(c.sx, c.sy), c.radius);
        auto ex = root->features()->extrudeFeatures();
        auto in = ex->createInput(sk->profiles()->item(0), FeatureOperations::CutFeatureOperation);
        in->setDistanceExtent(false, ValueInput::createByReal(c.depth));
        // Names the panel as the body to cut. This is set on the input before add runs the
        // feature.
        in->participantBodies({panel});
        ex->add(in);
        double full = (p[3] - p[0]) * (p[4] - p[1]) * (p[5] - p[2]);
        // Holds only when the whole bore lies inside the panel. A cut running the wrong way would
        // miss the panel and leave the full volume, and one deeper than the panel would remove
        // less than the formula says.
        EXPECT_NEAR(panel->volume(), full - M_PI * c.radius * c.radius * std::fabs(c.depth), 1e-6);
        int walls = 0;
        for (auto& f : panel->faces()->snapshot()) {
            // The panel is a plain box, so its only cylindrical face is the wall of the bore.
            if (f->geometry()->surfaceType() != host::core::SurfaceTypes::CylinderSurfaceType) continue;
            ++walls;
            // c.hole + 3 points at the last three numbers, the upper corner of the box.
            expect_box(box_of(f->boundingBox()), c.hole, c.hole + 3, 1e-6);
        }
        // Without this count, a panel with no bore wall would skip the box check in the loop
        // unnoticed.
        EXPECT_EQ(walls, 1);
    }
}

TEST_F(SketchTest, CornerDoorOnAnOffsetYzPlaneComesFromModelCorners) {
    // The corner door gives its corners in model terms through modelToSketchSpace.
    auto plane = offset(root->yZConstructionPlane(), 20);
    auto sk = root->sketches()->add(plane);
    // Both corners have x = 20 and so lie on the plane. They map to (0, 0.3) and (-71.55, 55.7) in
    // the sketch, because sketch x runs along model -z.
    auto a = sk->modelToSketchSpace(P(20, 0.3, 0));
    auto b = sk->modelToSketchSpace(P(20, 56 - 0.3, 72 - 0.45));
    // The second corner has the smaller sketch x, so the rectangle is given from right to left and
    // must still close into a profile.
    sk->sketchCurves()->sketchLines()->addTwoPointRectangle(a, b);
    auto ex = root->features()->extrudeFeatures();
    auto in = ex->createInput(sk->profiles()->item(0), FeatureOperations::NewBodyFeatureOperation);
    in->setDistanceExtent(false, ValueInput::createByReal(1.8));
    auto bx = box_of(ex->add(in)->bodies()->item(0)->boundingBox());
    // The height along y is 55.7 - 0.3 = 55.4, and z runs from 0 to 71.55. The positive extrusion
    // of 1.8 goes toward +x, from 20 to 21.8.
    EXPECT_NEAR(bx[4] - bx[1], 55.4, 1e-9);
    EXPECT_NEAR(bx[5] - bx[2], 71.55, 1e-9);
    EXPECT_NEAR(bx[0], 20, 1e-9);
    EXPECT_NEAR(bx[3], 21.8, 1e-9);
}

TEST_F(SketchTest, SketchOnPlanarFaceTakesTheParallelOriginPlaneAxes) {
    auto body = box_body(root, 0, 0, 10, 5, 0, 2);
    Ptr<BRepFace> top;
    for (auto& f : body->faces()->snapshot()) {
        auto bb = box_of(f->boundingBox());
        // The top face is the one whose box is flat at z = 2. The side faces also reach z = 2 but
        // start at 0, so both bounds have to be tested.
        if (std::fabs(bb[2] - 2) < 1e-9 && std::fabs(bb[5] - 2) < 1e-9) top = f;
    }
    ASSERT_TRUE(top);
    // The sketch is placed on the face itself, with no construction plane made for it.
    auto sk = root->sketches()->add(top);
    auto m = sk->sketchToModelSpace(P(1, 2));
    EXPECT_NEAR(m->x(), 1, 1e-12);
    EXPECT_NEAR(m->y(), 2, 1e-12);
    EXPECT_NEAR(m->z(), 2, 1e-12);
    // A component is not something a sketch can lie on, so it is refused with an error.
    EXPECT_THROW(root->sketches()->add(root), HostError);
}

// The last pair tells the two possible normals apart: for the bottom face the plane's normal gives
// 0..0.5, while the face's outward direction would give -0.5..0.
struct FaceFrameCase {
    const char* face;
    int axis;           // the axis the face is normal to
    double at;          // where the face lies on it
    double mx, my, mz;  // model point of sketch (1, 2)
    double lo, hi;      // span along `axis` of a positive 0.5 extrude from the face
};

TEST_F(SketchTest, FaceSketchesUseTheParallelOriginPlaneNormalToo) {
    // A box 0..10 x 0..5 x 0..2: sketches on its faces map like sketches on
    // the parallel origin planes offset to the face, whichever way the face looks.
    const FaceFrameCase cases[] = {
        {"top", 2, 2, 1, 2, 2, 2, 2.5},
        {"bottom (positive runs into the body)", 2, 0, 1, 2, 0, 0, 0.5},
        {"right side", 0, 10, 10, 2, -1, 10, 10.5},
        {"left side", 0, 0, 0, 2, -1, 0, 0.5},
        {"front", 1, 0, 1, 0, -2, 0, 0.5},
        {"back", 1, 5, 1, 5, -2, 5, 5.5},
    };
    // One body serves all the cases. The extrusions below make new bodies, so its faces remain
    // available for the next search.
    auto body = box_body(root, 0, 0, 10, 5, 0, 2);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.face);
        Ptr<BRepFace> face;
        for (auto& f : body->faces()->snapshot()) {
            auto bb = box_of(f->boundingBox());
            double lo[3] = {bb[0], bb[1], bb[2]}, hi[3] = {bb[3], bb[4], bb[5]};
            // A face belongs to the case when its box is flat on the chosen axis at the given
            // place: x = 10 at both bounds for the right side, for example.
            if (std::fabs(lo[c.axis] - c.at) < 1e-9 && std::fabs(hi[c.axis] - c.at) < 1e-9) face = f;
        }
        ASSERT_TRUE(face);
        auto sk = root->sketches()->add(face);
        // On the right side (1, 2) maps to (10, 2, -1), the same axes as a YZ plane offset by 10.
        auto m = sk->sketchToModelSpace(P(1, 2));
        EXPECT_NEAR(m->x(), c.mx, 1e-12);
        EXPECT_NEAR(m->y(), c.my, 1e-12);
        EXPECT_NEAR(m->z(), c.mz, 1e-12);
        sk->sketchCurves()->sketchLines()->addTwoPointRectangle(P(0.5, 0.5), P(1, 1));
        auto ex = root->features()->extrudeFeatures();
        auto in = ex->createInput(sk->profiles()->item(0), FeatureOperations::NewBodyFeatureOperation);
        in->setDistanceExtent(false, ValueInput::createByReal(0.5));
        auto bx = box_of(ex->add(in)->bodies()->item(0)->boundingBox());
        double lo[3] = {bx[0], bx[1], bx[2]}, hi[3] = {bx[3], bx[4], bx[5]};
        // Only the axis the face is normal to is compared, because the direction of the extrusion
        // is what differs between the cases.
        EXPECT_NEAR(lo[c.axis], c.lo, 1e-9);
        EXPECT_NEAR(hi[c.axis], c.hi, 1e-9);
    }
}

// The areas are listed in profile order, so a case fails when the regions are right but numbered
// differently. An empty list means the curves enclose nothing.
struct ProfileCase {
    const char* name;
    std::function<void(const Ptr<Sketch>&)> draw;
    std::vector<double> areas;  // in profile order
};

TEST_F(SketchTest, ProfilesAreTheClosedRegionsOfAllCurves) {
    const double pi = M_PI;
    // Regions are numbered by the earliest drawn curve on their boundary, and regions that tie on
    // it by smaller area first. The expected lists below follow from that rule, so reordering the
    // draw calls in a case can change its list.
    std::vector<ProfileCase> cases = {
        {"one rectangle", [](auto s) { s->sketchCurves()->sketchLines()->addTwoPointRectangle(P(4, 3), P(0, 0)); }, {12}},
        {"disjoint circles",
         [](auto s) {
             s->sketchCurves()->sketchCircles()->addByCenterRadius(P(0, 0), 1);
             s->sketchCurves()->sketchCircles()->addByCenterRadius(P(5, 0), 2);
         },
         {pi, 4 * pi}},
        {"overlapping circles split into three",
         [](auto s) {
             // With r = 1 and d = 1 the lens is about 1.228 and each crescent about 1.913. The
             // first circle bounds all three regions, so the smaller lens leads.
             s->sketchCurves()->sketchCircles()->addByCenterRadius(P(0, 0), 1);
             s->sketchCurves()->sketchCircles()->addByCenterRadius(P(1, 0), 1);
         },
         // lens = 2 r^2 acos(d/2r) - (d/2) sqrt(4r^2 - d^2)
         {2 * std::acos(0.5) - 0.5 * std::sqrt(3.0), pi - (2 * std::acos(0.5) - 0.5 * std::sqrt(3.0)),
          pi - (2 * std::acos(0.5) - 0.5 * std::sqrt(3.0))}},
        {"a hole drawn before its outline comes first",
         [](auto s) {
             // The circle is curve 0 and bounds both the disc and the plate around it. They tie on
             // it, and the disc is smaller, so it comes first.
             s->sketchCurves()->sketchCircles()->addByCenterRadius(P(5, 5), 1);
             s->sketchCurves()->sketchLines()->addTwoPointRectangle(P(0, 0), P(10, 10));
         },
         {pi, 100 - pi}},
        {"overlapping rectangles: earliest curve, then smaller area",
         [](auto s) {
             // The overlap is 2 x 2, leaving 16 - 4 = 12 and 9 - 4 = 5. Only the 12 touches the
             // first rectangle's bottom line, curve 0. The other two both start at its right side,
             // curve 1, so 4 comes before 5.
             s->sketchCurves()->sketchLines()->addTwoPointRectangle(P(0, 0), P(4, 4));
             s->sketchCurves()->sketchLines()->addTwoPointRectangle(P(2, 2), P(5, 5));
         },
         {12, 4, 5}},
        {"circles touching from outside stay two",
         [](auto s) {
             // The centres are 3 apart and the radii add up to 3, so the circles meet in the
             // single point (1, 0) and neither region is divided.
             s->sketchCurves()->sketchCircles()->addByCenterRadius(P(0, 0), 1);
             s->sketchCurves()->sketchCircles()->addByCenterRadius(P(3, 0), 2);
         },
         {pi, 4 * pi}},
        {"rectangles sharing an edge",
         [](auto s) {
             // The side at x = 4 is drawn twice, once by each rectangle. The doubled line must act
             // as one border and not produce a sliver of zero area between them.
             s->sketchCurves()->sketchLines()->addTwoPointRectangle(P(0, 0), P(4, 2));
             s->sketchCurves()->sketchLines()->addTwoPointRectangle(P(4, 0), P(5, 2));
         },
         {8, 2}},
        {"slab with an overhang strip along part of its edge",
         [](auto s) {
             // The strip's bottom lies on the middle of the slab's top line, from x = 2 to x = 8,
             // so the edges coincide only in part.
             s->sketchCurves()->sketchLines()->addTwoPointRectangle(P(0, 0), P(10, 6));
             s->sketchCurves()->sketchLines()->addTwoPointRectangle(P(2, 6), P(8, 7));
         },
         {60, 6}},
        {"rectangle with a hole",
         [](auto s) {
             // The plate comes first here because the rectangle holds curve 0, while the disc is
             // bounded only by the later circle.
             s->sketchCurves()->sketchLines()->addTwoPointRectangle(P(0, 0), P(10, 10));
             s->sketchCurves()->sketchCircles()->addByCenterRadius(P(5, 5), 1);
         },
         {100 - pi, pi}},
        {"self-crossing bow tie",
         [](auto s) {
             // The diagonals cross at (1, 1), where no sketch point exists. The crossing itself
             // has to cut both lines to give two triangles of area 1.
             auto l = s->sketchCurves()->sketchLines();
             l->addByTwoPoints(P(0, 0), P(2, 2));
             l->addByTwoPoints(P(2, 2), P(2, 0));
             l->addByTwoPoints(P(2, 0), P(0, 2));
             l->addByTwoPoints(P(0, 2), P(0, 0));
         },
         {1, 1}},
        {"unshared ends that coincide still close",
         [](auto s) {
             // Every call gets bare coordinates, so no two lines share a point object and the
             // outline closes by position alone.
             auto l = s->sketchCurves()->sketchLines();
             l->addByTwoPoints(P(0, 0), P(3, 0));
             l->addByTwoPoints(P(3, 0), P(3, 3));
             l->addByTwoPoints(P(3, 3), P(0, 3));
             l->addByTwoPoints(P(0, 3), P(0, 0));
         },
         {9}},
        {"ends within 1e-6 close",
         [](auto s) {
             auto l = s->sketchCurves()->sketchLines();
             // Two corners are off by 5e-7, one along y at (3, 0) and one along x at (0, 0). Both
             // gaps are within the joining distance.
             l->addByTwoPoints(P(0, 0), P(3, 0));
             l->addByTwoPoints(P(3, 5e-7), P(3, 3));
             l->addByTwoPoints(P(3, 3), P(0, 3));
             l->addByTwoPoints(P(0, 3), P(-5e-7, 0));
         },
         {9}},
        {"ends 1e-3 apart leave the outline open",
         [](auto s) {
             auto l = s->sketchCurves()->sketchLines();
             // A single gap of 1e-3, at the corner (3, 0), is enough to leave no profile at all.
             l->addByTwoPoints(P(0, 0), P(3, 0));
             l->addByTwoPoints(P(3, 1e-3), P(3, 3));
             l->addByTwoPoints(P(3, 3), P(0, 3));
             l->addByTwoPoints(P(0, 3), P(0, 0));
         },
         {}},
        {"a dangling line inside does not split the region",
         [](auto s) {
             // The short line touches no side of the rectangle, so it encloses nothing and the
             // area stays 16.
             s->sketchCurves()->sketchLines()->addTwoPointRectangle(P(0, 0), P(4, 4));
             s->sketchCurves()->sketchLines()->addByTwoPoints(P(1, 1), P(2, 2));
         },
         {16}},
        {"half disc from an arc and its chord",
         [](auto s) {
             // The chord is built on the arc's own end points, so this half disc closes through
             // shared points.
             auto a = s->sketchCurves()->sketchArcs()->addByThreePoints(P(-1, 0), P(0, 1), P(1, 0));
             s->sketchCurves()->sketchLines()->addByTwoPoints(a->startSketchPoint(), a->endSketchPoint());
         },
         {pi / 2}},
        {"slot of two arcs and two lines",
         [](auto s) {
             auto l = s->sketchCurves()->sketchLines();
             auto a = s->sketchCurves()->sketchArcs();
             // Each curve starts at the end point of the one before, and the last arc ends on the
             // first line's start. The area is the 4 x 2 middle plus two half discs of radius 1,
             // which is 8 + pi.
             auto bottom = l->addByTwoPoints(P(0, 0), P(4, 0));
             auto right = a->addByThreePoints(bottom->endSketchPoint(), P(5, 1), P(4, 2));
             auto top = l->addByTwoPoints(right->endSketchPoint(), P(0, 2));
             a->addByThreePoints(top->endSketchPoint(), P(-1, 1), bottom->startSketchPoint());
         },
         {8 + pi}},
        {"circle touching one edge from inside",
         [](auto s) {
             // The circle reaches y = 0 at (5, 0) only. The rest of the rectangle is pinched there
             // but stays connected, so it counts as one region.
             s->sketchCurves()->sketchLines()->addTwoPointRectangle(P(0, 0), P(10, 6));
             s->sketchCurves()->sketchCircles()->addByCenterRadius(P(5, 2), 2);
         },
         {60 - 4 * pi, 4 * pi}},
        {"circle touching two edges cuts the rest in two",
         [](auto s) {
             // The circle fills the height and touches at (5, 0) and (5, 4), which separates the
             // left part from the right. Each part is (40 - 4 pi) / 2, about 13.72. The disc is
             // smaller, at about 12.57, but comes last because its only curve was drawn last.
             s->sketchCurves()->sketchLines()->addTwoPointRectangle(P(0, 0), P(10, 4));
             s->sketchCurves()->sketchCircles()->addByCenterRadius(P(5, 2), 2);
         },
         {20 - 2 * pi, 20 - 2 * pi, 4 * pi}},
        {"open polyline", [](auto s) {
             auto l = s->sketchCurves()->sketchLines();
             l->addByTwoPoints(P(0, 0), P(3, 0));
             l->addByTwoPoints(P(3, 0), P(3, 3));
         }, {}},
        {"zero-area rectangle", [](auto s) { s->sketchCurves()->sketchLines()->addTwoPointRectangle(P(0, 0), P(5, 0)); }, {}},
        {"construction lines make nothing",
         [](auto s) {
             // All four sides are flagged, so no curve is left to bound a region.
             for (auto& l : s->sketchCurves()->sketchLines()->addTwoPointRectangle(P(0, 0), P(5, 5))->snapshot())
                 l->isConstruction(true);
         },
         {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Every case draws in a sketch of its own. The sketches lie on the same plane, and the
        // curves of one must not appear in the profiles of another.
        auto sk = root->sketches()->add(root->xYConstructionPlane());
        c.draw(sk);
        auto profiles = sk->profiles();
        // Stops the test on a wrong count, so the loop below does not index past the profiles.
        ASSERT_EQ(profiles->count(), c.areas.size());
        for (std::size_t i = 0; i < c.areas.size(); ++i)
            EXPECT_NEAR(profiles->item(i)->areaProperties()->area(), c.areas[i], 1e-6) << "profile " << i;
        // Asking for the item just past the end gives null, not an error.
        EXPECT_EQ(profiles->item(c.areas.size()), nullptr);
        // The same profiles come back while nothing changes.
        if (!c.areas.empty()) {
            EXPECT_EQ(sk->profiles()->item(0), profiles->item(0));
        }
    }
}

TEST_F(SketchTest, ProfileLoopsNameTheirSketchCurves) {
    auto sk = root->sketches()->add(root->xYConstructionPlane());
    // Drawn from the lower left corner, the sides come in the order bottom, right, top, left, so
    // item 2 is the top line.
    auto rect = sk->sketchCurves()->sketchLines()->addTwoPointRectangle(P(0, 0), P(10, 6));
    sk->sketchCurves()->sketchLines()->addTwoPointRectangle(P(2, 6), P(8, 7));
    // The slab is profile 0 because it is bounded by the first line drawn.
    auto slab = sk->profiles()->item(0);
    auto loops = slab->profileLoops();
    // The strip lies outside the slab and only shares part of its edge, so it adds no inner loop.
    ASSERT_EQ(loops->count(), 1u);
    EXPECT_TRUE(loops->item(0)->isOuter());
    // The slab's top line is cut into three pieces by the strip, each
    // reported as the full sketch line.
    int top = 0;
    // The pieces run from x = 0 to 2, 2 to 8 and 8 to 10, and all three must point back to the
    // same line object.
    for (auto& pc : loops->item(0)->profileCurves()->snapshot())
        if (pc->sketchEntity() == rect->item(2)) ++top;
    EXPECT_EQ(top, 3);
    // The lambda is called on the spot and yields the plate around the circle, which is profile 0
    // since its rectangle was drawn first. Its outer loop is listed before the hole.
    auto ring = [&] {
        auto s2 = root->sketches()->add(root->xYConstructionPlane());
        s2->sketchCurves()->sketchLines()->addTwoPointRectangle(P(0, 0), P(10, 10));
        s2->sketchCurves()->sketchCircles()->addByCenterRadius(P(5, 5), 1);
        return s2->profiles()->item(0);
    }();
    ASSERT_EQ(ring->profileLoops()->count(), 2u);
    EXPECT_TRUE(ring->profileLoops()->item(0)->isOuter());
    EXPECT_FALSE(ring->profileLoops()->item(1)->isOuter());
}

// Sketches holding the same curves share the work of arranging them; each
// still gets profiles of its own, naming its own curves, placed by its own
// frame, and an edit after the profiles were read gives the new regions.
TEST_F(SketchTest, SketchesWithTheSameCurvesKeepProfilesOfTheirOwn) {
    // Returns the rectangle's lines so that the checks can compare a profile's curves with the
    // very objects drawn in that sketch.
    auto draw = [&](const Ptr<Sketch>& s) {
        auto rect = s->sketchCurves()->sketchLines()->addTwoPointRectangle(P(0, 0), P(10, 6));
        s->sketchCurves()->sketchCircles()->addByCenterRadius(P(3, 3), 1);
        return rect;
    };
    auto a = root->sketches()->add(root->xYConstructionPlane());
    // The same curves as in a but 4 higher, so a profile placed by the other sketch's frame would
    // show in its z.
    auto b = root->sketches()->add(offset(root->xYConstructionPlane(), 4));
    auto rect_a = draw(a);
    auto rect_b = draw(b);
    ASSERT_EQ(a->profiles()->count(), 2u);
    ASSERT_EQ(b->profiles()->count(), 2u);
    for (auto [s, rect] : {std::pair{a, rect_a}, std::pair{b, rect_b}}) {
        auto slab = s->profiles()->item(0);
        EXPECT_NEAR(slab->areaProperties()->area(), 60 - M_PI, 1e-6);
        EXPECT_EQ(slab->parentSketch(), s);
        ASSERT_EQ(slab->profileLoops()->count(), 2u);
        // A set, because neither the order of the sides around the loop nor a side reported in
        // several pieces matters here.
        std::set<Ptr<SketchCurve>> sides;
        for (auto& pc : slab->profileLoops()->item(0)->profileCurves()->snapshot()) sides.insert(pc->sketchEntity());
        EXPECT_EQ(sides, (std::set<Ptr<SketchCurve>>{rect->item(0), rect->item(1), rect->item(2), rect->item(3)}));
        // Loop 1 is the hole, and its curve must be this sketch's own circle, not the equal circle
        // of the other sketch.
        EXPECT_EQ(slab->profileLoops()->item(1)->profileCurves()->item(0)->sketchEntity(),
                  s->sketchCurves()->sketchCircles()->item(0));
    }
    EXPECT_NEAR(a->profiles()->item(0)->areaProperties()->centroid()->z(), 0, 1e-9);
    EXPECT_NEAR(b->profiles()->item(0)->areaProperties()->centroid()->z(), 4, 1e-9);

    // Widening a's rectangle after its profiles were read: a has the new
    // slab, b keeps its own.
    rect_a->item(1)->startSketchPoint()->move(host::core::Vector3D::create(2, 0, 0));
    // Item 1 is the right side. Its ends are shared with the bottom and top lines, so moving both
    // by 2 stretches those as well and gives 12 x 6 = 72 less the hole. Moving only one end would
    // give a slanted side.
    rect_a->item(1)->endSketchPoint()->move(host::core::Vector3D::create(2, 0, 0));
    EXPECT_NEAR(a->profiles()->item(0)->areaProperties()->area(), 72 - M_PI, 1e-6);
    // The edit in a must not reach b through the shared arrangement.
    EXPECT_NEAR(b->profiles()->item(0)->areaProperties()->area(), 60 - M_PI, 1e-6);
    // The hole made construction: one profile, the whole rectangle.
    b->sketchCurves()->sketchCircles()->item(0)->isConstruction(true);
    // b's profiles were read before the flag changed, so the count drops to one only if the change
    // causes them to be worked out again.
    ASSERT_EQ(b->profiles()->count(), 1u);
    EXPECT_NEAR(b->profiles()->item(0)->areaProperties()->area(), 60, 1e-6);

    // Both extruded: each solid stands on its own sketch.
    auto ex = root->features()->extrudeFeatures();
    auto body_a = ex->addSimple(a->profiles()->item(0), ValueInput::createByReal(1), FeatureOperations::NewBodyFeatureOperation)->bodies()->item(0);
    auto body_b = ex->addSimple(b->profiles()->item(0), ValueInput::createByReal(1), FeatureOperations::NewBodyFeatureOperation)->bodies()->item(0);
    // The widened side at x = 12 shows in a's solid, while b's still ends at x = 10 and starts at
    // its own plane, z = 4.
    EXPECT_NEAR(body_a->boundingBox()->maxPoint()->x(), 12, 1e-6);
    EXPECT_NEAR(body_a->boundingBox()->minPoint()->z(), 0, 1e-6);
    EXPECT_NEAR(body_b->boundingBox()->maxPoint()->x(), 10, 1e-6);
    EXPECT_NEAR(body_b->boundingBox()->minPoint()->z(), 4, 1e-6);
    // 10 x 6 x 1 without a hole, since the circle is construction by now.
    EXPECT_NEAR(body_b->volume(), 60, 1e-6);
}

TEST_F(SketchTest, DeferredComputeRebuildsOnceWhenSwitchedOff) {
    auto sk = root->sketches()->add(root->xYConstructionPlane());
    // Set before anything is drawn, so the first circle already falls under it.
    sk->isComputeDeferred(true);
    sk->sketchCurves()->sketchCircles()->addByCenterRadius(P(0, 0), 1);
    // The circle is a closed region, but no profile is reported while computing is put off.
    EXPECT_EQ(sk->profiles()->count(), 0u);
    sk->sketchCurves()->sketchCircles()->addByCenterRadius(P(5, 0), 1);
    sk->isComputeDeferred(false);
    // Both circles appear, including the one drawn before the profiles were first read, so the
    // earlier empty answer is not kept.
    EXPECT_EQ(sk->profiles()->count(), 2u);
}

TEST_F(SketchTest, CurveErrorsAndSharedPoints) {
    auto sk = root->sketches()->add(root->xYConstructionPlane());
    EXPECT_THROW(sk->sketchCurves()->sketchCircles()->addByCenterRadius(P(0, 0), 0), HostError);
    // The three points lie on one line, and no circle passes through them.
    EXPECT_THROW(sk->sketchCurves()->sketchArcs()->addByThreePoints(P(0, 0), P(1, 1), P(2, 2)), HostError);
    auto l = sk->sketchCurves()->sketchLines();
    auto a = l->addByTwoPoints(P(0, 0), P(1, 0));
    auto b = l->addByTwoPoints(a->endSketchPoint(), P(1, 1));
    EXPECT_EQ(a->endSketchPoint(), b->startSketchPoint());
    // Given from the upper right corner to the lower left, the rectangle must still be four lines
    // joined end to start, with item 3 closing on item 0.
    auto rect = l->addTwoPointRectangle(P(3, 3), P(1, 1));
    EXPECT_EQ(rect->count(), 4u);
    EXPECT_EQ(rect->item(0)->endSketchPoint(), rect->item(1)->startSketchPoint());
    EXPECT_EQ(rect->item(3)->endSketchPoint(), rect->item(0)->startSketchPoint());
}

TEST_F(SketchTest, ConstructionPlanes) {
    auto p = offset(root->xZConstructionPlane(), -3);
    auto g = p->geometry();
    EXPECT_NEAR(g->origin()->y(), -3, 1e-12);
    // A negative offset moves the plane to y = -3 but leaves the normal pointing to +y. Features
    // on such a plane therefore run the same way as on the origin plane.
    EXPECT_NEAR(g->normal()->y(), 1, 1e-12);
    EXPECT_NE(offset(root->xZConstructionPlane(), -3), p);  // every add is a new plane
    // The origin planes belong to the component and refuse deletion, unlike the planes added by
    // offset().
    EXPECT_THROW(root->xYConstructionPlane()->deleteMe(), HostError);
    EXPECT_TRUE(p->deleteMe());
    EXPECT_FALSE(p->isValid());
    // The pointer outlives the deleted plane. isValid() can still be asked and answers false,
    // while reading the name throws.
    EXPECT_THROW(p->name(), HostError);
    EXPECT_NEAR(root->yZConstructionPlane()->geometry()->normal()->x(), 1, 1e-12);
}

TEST_F(SketchTest, TextsKeepHeightAndPlacement) {
    auto sk = root->sketches()->add(root->xYConstructionPlane());
    auto texts = sk->sketchTexts();
    // The height is given when the input is created, and the box is set separately afterwards. The
    // box is 3 high, yet the text must keep 2.5 and not be fitted to it.
    auto in = texts->createInput2("B-01", 2.5);
    in->setAsMultiLine(P(1, 2), P(11, 5), HorizontalAlignments::LeftHorizontalAlignment,
                       VerticalAlignments::BottomVerticalAlignment, 0);
    auto t = texts->add(in);
    EXPECT_EQ(texts->count(), 1u);
    EXPECT_EQ(t->text(), "B-01");
    // Height and position are compared exactly because they must come back as given. The position
    // is the first corner of the box, (1, 2), which matches left and bottom alignment.
    EXPECT_EQ(t->height(), 2.5);
    EXPECT_EQ(t->position()->x(), 1);
    EXPECT_EQ(t->position()->y(), 2);
    EXPECT_EQ(sk->profiles()->count(), 0u);  // texts make no profiles
}

}  // namespace
