// CTest label: host_model
// Bodies, features and the design tree: tight boxes, identity through cuts
// and moves, cuts that remove nothing, proxies and occurrences.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <optional>
#include <sstream>

#include <BRepTools.hxx>
#include <TopExp.hxx>
#include <TopTools_IndexedMapOfShape.hxx>

#include "host/core/materials.h"
#include "host/fusion/dump.h"
#include "host/fusion/internal.h"
#include "host/core/controls.h"
#include "host/fusion/test_support_model.h"

using namespace host::testing_model;
using host::ErrorKind;
using host::HostError;
using host::core::Matrix3D;
using host::core::ObjectCollection;
using host::core::Vector3D;

namespace {

// Gives each test an empty design and its root component, with short ways to a sketch, an extrude
// input and a round hole. Lengths are in centimetres: "18 mm" on a 1 x 1 profile gives a volume of
// 1.8 further down. The helpers work in the root's frame, which matters to tests that put bodies
// into placed components.
class ModelTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Has to precede Design::create, since profiles and fault rules set by a test are
        // process-wide and would otherwise act on the next test's design.
        reset();
        design = Design::create();
        root = design->rootComponent();
    }
    // Each call adds a construction plane of its own as well as a sketch, also for z = 0. Tests
    // that count features take their count after the sketch is made.
    Ptr<Sketch> xy_sketch(double z = 0) {
        auto in = root->constructionPlanes()->createInput();
        in->setByOffset(root->xYConstructionPlane(), ValueInput::createByReal(z));
        return root->sketches()->add(root->constructionPlanes()->add(in));
    }
    // Builds the input and leaves adding it to the caller, who may first set participants. The
    // profiles may be one profile or a collection. The sign of d picks the side of the sketch
    // plane: for an XY sketch a positive d goes up and a negative one goes down into the body
    // below.
    Ptr<ExtrudeFeatureInput> extrude(const Ptr<host::core::Base>& profiles, FeatureOperations op, double d) {
        auto ex = root->features()->extrudeFeatures();
        auto in = ex->createInput(profiles, op);
        in->setDistanceExtent(false, ValueInput::createByReal(d));
        return in;
    }
    // A hole of radius 1 at (5, 5), cut down from the plane z into `b` by `depth`.
    void drill(const Ptr<BRepBody>& b, double z, double depth) {
        // The sketch plane z should be the body's top, as the cut runs down from it; the depth is
        // negated for that. Callers use 10 x 10 panels so that (5, 5) is the middle, and drill(b,
        // 2, 2) on a panel 2 thick takes out 2 pi.
        auto sk = xy_sketch(z);
        sk->sketchCurves()->sketchCircles()->addByCenterRadius(P(5, 5), 1);
        auto in = extrude(sk->profiles()->item(0), FeatureOperations::CutFeatureOperation, -depth);
        // Naming the participant confines the cut to b, even if other bodies stand in the way.
        in->participantBodies({b});
        root->features()->extrudeFeatures()->add(in);
    }
    Ptr<Design> design;
    Ptr<Component> root;
};

// Reads the box of a plain panel and compares with EXPECT_EQ, without a tolerance. A bounding box
// widened by a modelling tolerance, however small, would fail here, and sizes taken from it would
// no longer be the sizes drawn.
TEST_F(ModelTest, PanelBoxIsTightToTheLastBit) {
    auto b = box_body(root, 0, 0, 1.8, 56, 0, 72);
    // box_of gives six numbers, the minimum x, y, z and then the maximum x, y, z, so an extent is
    // the difference of entries three apart.
    auto bx = box_of(b->boundingBox());
    EXPECT_EQ(bx[3] - bx[0], 1.8);
    EXPECT_EQ(bx[4] - bx[1], 56.0);
    EXPECT_EQ(bx[5] - bx[2], 72.0);
    EXPECT_NEAR(b->volume(), 1.8 * 56 * 72, 1e-9);
    EXPECT_NEAR(b->area(), 2 * (1.8 * 56 + 1.8 * 72 + 56 * 72), 1e-9);
    EXPECT_EQ(b->faces()->count(), 6u);
    EXPECT_EQ(b->edges()->count(), 12u);
    EXPECT_EQ(b->vertices()->count(), 8u);
    // The same box after a rotation about z: still exact, no padding.
    auto m = Matrix3D::create();
    // A quarter turn swaps the extents: x becomes 56 and y becomes 1.8. The check allows 1e-12
    // because the cosine of M_PI / 2 is not exactly zero in floating point.
    m->setToRotation(M_PI / 2, Vector3D::create(0, 0, 1), P(0, 0, 0));
    auto coll = ObjectCollection::create();
    coll->add(b);
    root->features()->moveFeatures()->add(root->features()->moveFeatures()->createInput(coll, m));
    bx = box_of(b->boundingBox());
    EXPECT_NEAR(bx[3] - bx[0], 56.0, 1e-12);
    EXPECT_NEAR(bx[4] - bx[1], 1.8, 1e-12);
}

TEST_F(ModelTest, BoxesOfRoundAndTurnedShapesAreTight) {
    // The body is made by a function, not stored ready, so that a failure while building it is
    // reported under the case's own trace. The expected box lists the minimum corner and then the
    // maximum corner.
    struct Case {
        const char* name;
        std::function<Ptr<BRepBody>()> make;
        util::WorldBox want;
    };
    // Draws in a new sketch at z = 0 and extrudes its first profile by d, so the drawing must
    // leave the wanted region as profile 0.
    auto extruded = [this](std::function<void(const Ptr<Sketch>&)> draw, double d) {
        auto sk = xy_sketch();
        draw(sk);
        return root->features()->extrudeFeatures()->add(extrude(sk->profiles()->item(0), FeatureOperations::NewBodyFeatureOperation, d))->bodies()->item(0);
    };
    const double c30 = std::cos(M_PI / 6), s30 = std::sin(M_PI / 6);
    std::vector<Case> cases = {
        {"dowel", [&] { return extruded([](auto s) { s->sketchCurves()->sketchCircles()->addByCenterRadius(P(5, 5), 0.4); }, 3); },
         {4.6, 4.6, 0, 5.4, 5.4, 3}},
        {"half disc", [&] {
             return extruded([](auto s) {
                 // The arc passes over (0, 1), so y runs from 0 to 1. A box taken from the whole
                 // circle would start at y = -1.
                 auto a = s->sketchCurves()->sketchArcs()->addByThreePoints(P(-1, 0), P(0, 1), P(1, 0));
                 // The chord reuses the arc's own end points. Sharing points, not just
                 // coordinates, is how the outlines in these tests are closed into a profile.
                 s->sketchCurves()->sketchLines()->addByTwoPoints(a->startSketchPoint(), a->endSketchPoint());
             }, 1);
         }, {-1, 0, 0, 1, 1, 1}},
        {"panel turned 30 degrees about z", [&] {
             // Turned by 30 degrees about the origin, the corner (0, 2) goes to x = -1, (10, 0) to
             // x = 8.660 and (10, 2) to y = 5 + 1.732 = 6.732. These three corners give the
             // expected limits in x and y.
             auto b = box_body(root, 0, 0, 10, 2, 0, 1);
             auto m = Matrix3D::create();
             m->setToRotation(M_PI / 6, Vector3D::create(0, 0, 1), P(0, 0, 0));
             auto coll = ObjectCollection::create();
             coll->add(b);
             root->features()->moveFeatures()->add(root->features()->moveFeatures()->createInput(coll, m));
             return b;
         }, {-2 * s30, 0, 0, 10 * c30, 10 * s30 + 2 * c30, 1}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto b = c.make();
        auto bx = box_of(b->boundingBox());
        for (std::size_t i = 0; i < 6; ++i) EXPECT_NEAR(bx[i], c.want[i], 1e-9) << "at " << i;
        // Horizontal faces and their loops read as flat.
        for (auto& f : b->faces()->snapshot()) {
            auto p = host::core::Plane::cast(f->geometry());
            // Leaves out curved faces, for which the cast is null, and planes whose normal is not
            // along z. The null test must stand first because the rest dereferences p.
            if (!p || std::fabs(std::fabs(p->normal()->z()) - 1) > 1e-12) continue;
            // For a horizontal face the lowest and highest z must coincide. Code that tells flat
            // faces by their box height relies on there being no padding, for the face as well as
            // for its outer loop.
            auto fb = box_of(f->boundingBox());
            EXPECT_LE(fb[5] - fb[2], 1e-9);
            auto lb = box_of(f->loops()->item(0)->boundingBox());
            EXPECT_LE(lb[5] - lb[2], 1e-9);
        }
    }
}

// Takes one body through a cut, a join and a move with the same handle b. The body object stays,
// along with its name and attributes, while the faces handed out before a shape change do not.
TEST_F(ModelTest, OneObjectPerEntityThroughCutsJoinsAndMoves) {
    auto b = box_body(root, 0, 0, 10, 10, 0, 2, "Panel");
    b->attributes()->add("morvel", "part", "side");
    EXPECT_EQ(root->bRepBodies()->item(0), b);
    EXPECT_EQ(root->bRepBodies()->itemByName("Panel"), b);
    // Held across the cut on purpose. Until then repeated reads give this same object; afterwards
    // it must be dead.
    auto f0 = b->faces()->item(0);
    EXPECT_EQ(b->faces()->item(0), f0);
    EXPECT_EQ(b->edges()->item(3), b->edges()->item(3));

    // Cut a hole: same handle, name and attributes; less volume.
    auto sk = xy_sketch(2);
    sk->sketchCurves()->sketchCircles()->addByCenterRadius(P(5, 5), 1);
    auto in = extrude(sk->profiles()->item(0), FeatureOperations::CutFeatureOperation, -2);
    // The sketch lies on the top face at z = 2 and the cut goes down 2, right through the panel.
    in->participantBodies({b});
    auto cut = root->features()->extrudeFeatures()->add(in);
    EXPECT_THROW(f0->area(), HostError);  // faces of the old shape are gone
    EXPECT_EQ(cut->bodies()->count(), 1u);
    EXPECT_EQ(cut->bodies()->item(0), b);
    EXPECT_EQ(root->bRepBodies()->count(), 1u);
    EXPECT_EQ(root->bRepBodies()->item(0), b);
    // The panel holds 10 x 10 x 2 = 200, and the hole takes pi x 1 x 1 x 2, leaving about 193.72.
    EXPECT_NEAR(b->volume(), 200 - M_PI * 2, 1e-6);
    EXPECT_EQ(b->name(), "Panel");
    EXPECT_EQ(b->attributes()->itemByName("morvel", "part")->value(), "side");
    // Six sides plus the wall of the through hole. The old face handle has already thrown on
    // area() and now also reports itself invalid.
    EXPECT_EQ(b->faces()->count(), 7u);
    EXPECT_FALSE(f0->isValid());

    // Join a box on top: one body, fused into one solid.
    auto sk2 = xy_sketch(2);
    // A 10 x 1 strip raised by 1 along one edge of the top adds 10. It ends at y = 1, clear of the
    // hole, which begins at y = 4, so the volumes simply add up.
    sk2->sketchCurves()->sketchLines()->addTwoPointRectangle(P(0, 0), P(10, 1));
    auto jin = extrude(sk2->profiles()->item(0), FeatureOperations::JoinFeatureOperation, 1);
    jin->participantBodies({b});
    root->features()->extrudeFeatures()->add(jin);
    EXPECT_EQ(root->bRepBodies()->count(), 1u);
    EXPECT_NEAR(b->volume(), 200 - M_PI * 2 + 10, 1e-6);
    EXPECT_TRUE(b->isSolid());

    // Move: same handle, box shifted.
    auto m = Matrix3D::create();
    // Sets the translation of a fresh matrix, which otherwise is the identity.
    m->translation(Vector3D::create(100, 0, 0));
    auto coll = ObjectCollection::create();
    coll->add(b);
    root->features()->moveFeatures()->add(root->features()->moveFeatures()->createInput(coll, m));
    EXPECT_EQ(root->bRepBodies()->item(0), b);
    EXPECT_NEAR(box_of(b->boundingBox())[0], 100, 1e-12);
    // Vertices stay exact after booleans and moves.
    bool corner = false;
    // The corner (10, 10, 0) of the original panel must now be found at (110, 10, 0). It has been
    // through a cut, a join and a move, and still has to be within 1e-9.
    for (auto& v : b->vertices()->snapshot()) {
        auto p = v->geometry();
        if (std::fabs(p->x() - 110) < 1e-9 && std::fabs(p->y() - 10) < 1e-9 && std::fabs(p->z()) < 1e-9) corner = true;
    }
    EXPECT_TRUE(corner);
}

// Reaches the vertices by three routes and asks for the same handles each time. Callers may
// therefore compare vertices by handle without comparing coordinates.
TEST_F(ModelTest, ABodysVerticesAndAttributesAreTheSameObjectsHoweverReached) {
    auto b = box_body(root, 0, 0, 10, 10, 0, 2);
    // Faces and edges read first; the vertices then reached through an edge,
    // a face and the body's list are one set of objects.
    ASSERT_EQ(b->faces()->count(), 6u);
    // Edges and faces are read before the body's vertex list, so the objects given out by the edge
    // already exist when the list is made and must appear in it.
    auto e = b->edges()->item(0);
    auto start = e->startVertex(), end = e->endVertex();
    ASSERT_TRUE(start && end);
    const auto all = b->vertices()->snapshot();
    ASSERT_EQ(all.size(), 8u);
    EXPECT_NE(std::find(all.begin(), all.end(), start), all.end());
    EXPECT_NE(std::find(all.begin(), all.end(), end), all.end());
    EXPECT_EQ(e->startVertex(), start);
    for (const auto& f : b->faces()->snapshot())
        for (const auto& v : f->vertices()->snapshot()) {
            EXPECT_NE(std::find(all.begin(), all.end(), v), all.end());
        }
    // An entity's attributes stay with it.
    auto face = b->faces()->item(2);
    // A face starts with no attributes. The one added is then read through a newly fetched face 2,
    // which shows that it hangs on the entity and not on the local handle.
    EXPECT_EQ(face->attributes()->count(), 0u);
    face->attributes()->add("morvel", "side", "left");
    EXPECT_EQ(b->faces()->item(2)->attributes()->itemByName("morvel", "side")->value(), "left");
    // The collection object itself is also the same on each read.
    EXPECT_EQ(start->attributes(), start->attributes());
    // A new shape: once the body is read again (here by its faces alone)
    // the old vertices are gone, and the new ones are reached anew.
    drill(b, 2, 2);
    // This read comes before the validity checks because it is what brings the body's entities up
    // to date after the cut.
    EXPECT_EQ(b->faces()->count(), 7u);
    EXPECT_FALSE(start->isValid());
    EXPECT_FALSE(face->isValid());
    const auto after = b->vertices()->snapshot();
    // The circular edges of the hole bring vertices of their own beyond the eight corners. The
    // exact number is left open.
    EXPECT_GT(after.size(), 8u);
    for (const auto& v : after) {
        EXPECT_TRUE(v->isValid());
    }
    EXPECT_NE(std::find(after.begin(), after.end(), b->edges()->item(0)->startVertex()), after.end());
}

// Tries cuts that miss, repeat or merely touch. Each must throw and leave the features and volume
// as they were, so a caller can treat the exception as "nothing happened" and carry on with the
// same model.
TEST_F(ModelTest, CutThatRemovesNothingThrowsAndLeavesTheModelAlone) {
    auto b = box_body(root, 0, 0, 10, 10, 0, 2);
    auto sk = xy_sketch(2);
    sk->sketchCurves()->sketchCircles()->addByCenterRadius(P(50, 50), 1);  // misses
    // Counted after the sketch and its plane are made, so that the later comparison concerns the
    // failed cut alone.
    auto features_before = root->features()->count();
    // Runs once with the body named and once without participants, where the cut looks for bodies
    // in the component itself. Both ways must end in the same message.
    for (bool with_participants : {true, false}) {
        SCOPED_TRACE(with_participants ? "participants" : "component bodies");
        auto in = extrude(sk->profiles()->item(0), FeatureOperations::CutFeatureOperation, -2);
        if (with_participants) in->participantBodies({b});
        try {
            root->features()->extrudeFeatures()->add(in);
            ADD_FAILURE() << "the cut should throw";
        } catch (const HostError& e) {
            EXPECT_NE(std::string(e.what()).find("cut removes nothing"), std::string::npos);
        }
        // The feature is not left in the list in a failed state; the count is as before.
        EXPECT_EQ(root->features()->count(), features_before);
        EXPECT_NEAR(b->volume(), 200, 1e-9);
    }
    // A second recess in the same place removes nothing either.
    auto sk2 = xy_sketch(2);
    sk2->sketchCurves()->sketchLines()->addTwoPointRectangle(P(1, 1), P(3, 3));
    // A 2 x 2 recess 0.5 deep takes 2 from the 200. The second, identical tool then stands wholly
    // in empty space.
    auto first = extrude(sk2->profiles()->item(0), FeatureOperations::CutFeatureOperation, -0.5);
    first->participantBodies({b});
    root->features()->extrudeFeatures()->add(first);
    auto again = extrude(sk2->profiles()->item(0), FeatureOperations::CutFeatureOperation, -0.5);
    again->participantBodies({b});
    EXPECT_THROW(root->features()->extrudeFeatures()->add(again), HostError);
    EXPECT_NEAR(b->volume(), 200 - 4 * 0.5, 1e-9);
    // A tool standing on the top face touches the body but removes nothing.
    auto touch = extrude(sk2->profiles()->item(0), FeatureOperations::CutFeatureOperation, 1);
    touch->participantBodies({b});
    EXPECT_THROW(root->features()->extrudeFeatures()->add(touch), HostError);
    // A tool that misses one participant but cuts another succeeds and
    // reports only the body it changed.
    auto far = box_body(root, 30, 30, 40, 40, 0, 2);
    auto sk3 = xy_sketch(2);
    sk3->sketchCurves()->sketchCircles()->addByCenterRadius(P(8, 8), 1);
    // Takes pi from b, away from the recess, which ends at x = 3 and y = 3. What is left is 200 -
    // 2 - pi, about 194.86. The far body stands first among the participants, so its miss must not
    // stop the cut.
    auto partial = extrude(sk3->profiles()->item(0), FeatureOperations::CutFeatureOperation, -1);
    partial->participantBodies({far, b});
    auto f = root->features()->extrudeFeatures()->add(partial);
    ASSERT_EQ(f->bodies()->count(), 1u);
    EXPECT_EQ(f->bodies()->item(0), b);
    EXPECT_NEAR(b->volume(), 200 - 4 * 0.5 - M_PI, 1e-9);
    EXPECT_NEAR(far->volume(), 200, 1e-9);
}

// Drills both rows of shelf pin holes of a cabinet side with one feature. One cut with forty
// profiles has to give the same exact volume as separate holes would.
TEST_F(ModelTest, FortyHolesInOneCutFeature) {
    auto b = box_body(root, 0, 0, 1.8, 56, 0, 72);
    // The same panel, but 100 away and so never reached. Since no participants are named, its
    // unchanged volume shows that the cut picked its body by contact.
    auto other = box_body(root, 100, 0, 101.8, 56, 0, 72);
    // Holes on the panel's inner face: a sketch on the YZ plane offset to x = 1.8.
    auto in = root->constructionPlanes()->createInput();
    in->setByOffset(root->yZConstructionPlane(), ValueInput::createByReal(1.8));
    auto sk = root->sketches()->add(root->constructionPlanes()->add(in));
    auto circles = sk->sketchCurves()->sketchCircles();
    for (int row = 0; row < 20; ++row)
        for (double y : {3.7, 52.3}) {
            // Converted from model to sketch space because the axes of a sketch on this plane need
            // not run along model y and z.
            auto p = sk->modelToSketchSpace(P(1.8, y, 10 + row * 3.2));
            circles->addByCenterRadius(p, 0.25);
        }
    auto profiles = ObjectCollection::create();
    for (auto& p : sk->profiles()->snapshot()) profiles->add(p);
    ASSERT_EQ(profiles->count(), 40u);
    // From the face at x = 1.8 the holes go 1.2 deep and stop at x = 0.6, so they are blind.
    auto cut = extrude(profiles, FeatureOperations::CutFeatureOperation, -1.2);
    auto f = root->features()->extrudeFeatures()->add(cut);  // no participants: the bodies it meets
    EXPECT_EQ(f->bodies()->count(), 1u);
    EXPECT_EQ(f->bodies()->item(0), b);
    // Each hole has a radius of 0.25, so an area of pi x 0.0625, and a depth of 1.2.
    EXPECT_NEAR(b->volume(), 1.8 * 56 * 72 - 40 * M_PI * 0.0625 * 1.2, 1e-6);
    EXPECT_NEAR(other->volume(), 1.8 * 56 * 72, 1e-9);
    int circles_found = 0;
    for (auto& e : b->edges()->snapshot())
        if (host::core::Circle3D::cast(e->geometry())) ++circles_found;
    // Each blind hole has two full circles, one at the mouth and one at the floor: 40 x 2 = 80.
    EXPECT_EQ(circles_found, 80);
}

// A cut of the same shape by the same tools in another cabinet is the first
// cut's result again, bit for bit, on shapes of its own: cutting one later
// leaves the other as it was, and undoing the repeat gives its body back.
TEST_F(ModelTest, ARepeatedCutGivesTheFirstResultOnShapesOfItsOwn) {
    // Writes the body's boundary representation as text, without triangulation or normals, so that
    // a mesh attached to one body cannot make two equal shapes differ. Comparing these texts is
    // stricter than comparing volumes.
    auto text = [](const Ptr<BRepBody>& b) {
        std::ostringstream o;
        BRepTools::Write(host::fusion::detail::shape_of(*b), o, false, false, TopTools_FormatVersion_VERSION_1);
        return o.str();
    };
    // Makes a component shifted by x and returns the component, not the occurrence. The bodies are
    // then drawn in its local frame, so the same drawing at 0 and at 100 gives the same native
    // shape.
    auto placed = [&](double x) {
        auto m = Matrix3D::create();
        m->translation(Vector3D::create(x, 0, 0));
        return root->occurrences()->addNewComponent(m)->component();
    };
    // A side with two rows of pin holes on its inner face, in its own cabinet.
    auto side = [&](const Ptr<Component>& c, double x0, double rows_from) {
        auto b = box_body(c, x0, 0, x0 + 1.8, 56, 0, 72, "Side");
        auto in = c->constructionPlanes()->createInput();
        in->setByOffset(c->yZConstructionPlane(), ValueInput::createByReal(x0 + 1.8));
        auto sk = c->sketches()->add(c->constructionPlanes()->add(in));
        // On this plane the sketch's first axis runs against model z, hence the minus sign. Six
        // rows of two give twelve holes.
        for (int row = 0; row < 6; ++row)
            for (double y : {3.7, 52.3}) sk->sketchCurves()->sketchCircles()->addByCenterRadius(P(-(rows_from + row * 3.2), y), 0.25);
        auto profiles = ObjectCollection::create();
        for (auto& p : sk->profiles()->snapshot()) profiles->add(p);
        auto ex = c->features()->extrudeFeatures();
        auto cut = ex->createInput(profiles, FeatureOperations::CutFeatureOperation);
        cut->setDistanceExtent(false, ValueInput::createByReal(-1.2));
        cut->participantBodies({b});
        // The body and its cut are returned together because the cut is deleted later while the
        // body is still being checked.
        return std::pair{b, ex->add(cut)};
    };
    // Two equal sides and two near misses: the third is drawn 1e-9 further along x, the fourth has
    // its rows half a centimetre higher. The near misses must not be given the first result.
    auto [first, first_cut] = side(placed(0), 0, 10);
    auto [again, again_cut] = side(placed(100), 0, 10);
    auto [moved, moved_cut] = side(placed(200), 1e-9, 10);
    auto [other, other_cut] = side(placed(300), 0, 10.5);
    // 7257.6 less twelve holes of pi x 0.0625 x 1.2, about 7254.77.
    const double cut_volume = 1.8 * 56 * 72 - 12 * M_PI * 0.0625 * 1.2;
    EXPECT_NEAR(again->volume(), cut_volume, 1e-6);
    EXPECT_EQ(text(again), text(first));
    EXPECT_NE(text(moved), text(first));  // a shape a bit apart is cut of its own
    EXPECT_NE(text(other), text(first));
    // The shift of 1e-9 must survive into the result; reusing the first side's shape would put
    // this at 0.
    EXPECT_NEAR(box_of(moved->boundingBox())[0], 1e-9, 1e-12);
    // No face is shared between the two.
    auto faces_of = [](const Ptr<BRepBody>& b) {
        TopTools_IndexedMapOfShape m;
        TopExp::MapShapes(host::fusion::detail::shape_of(*b), TopAbs_FACE, m);
        return m;
    };
    auto fa = faces_of(first), fb = faces_of(again);
    // TShape is the underlying record that several OpenCASCADE shapes may share, whatever their
    // placement. Comparing it for all pairs of faces finds sharing that a comparison of positions
    // would miss. These maps are indexed from 1.
    for (int i = 1; i <= fb.Extent(); ++i)
        for (int j = 1; j <= fa.Extent(); ++j) EXPECT_FALSE(fb(i).TShape() == fa(j).TShape());
    // A further hole in the first side leaves the repeat as it was.
    const std::string kept = text(again);
    // The next hole runs in from the panel's edge along y at x = 0.9, z = 36, clear of the pin
    // rows. It takes about pi x 0.16 x 10 = 5, so the check asks for a loss of more than 1.
    auto c0 = first->parentComponent();
    auto sk = c0->sketches()->add(c0->xZConstructionPlane());
    sk->sketchCurves()->sketchCircles()->addByCenterRadius(P(0.9, -36), 0.4);
    auto hole = c0->features()->extrudeFeatures()->createInput(sk->profiles()->item(0), FeatureOperations::CutFeatureOperation);
    hole->setDistanceExtent(false, ValueInput::createByReal(10));
    hole->participantBodies({first});
    c0->features()->extrudeFeatures()->add(hole);
    EXPECT_LT(first->volume(), cut_volume - 1);
    EXPECT_EQ(text(again), kept);
    EXPECT_NEAR(again->volume(), cut_volume, 1e-6);
    // and the next repeat is the first result still.
    EXPECT_EQ(text(side(placed(400), 0, 10).first), kept);
    // Undoing the repeated cut gives the whole side back.
    ASSERT_TRUE(again_cut->deleteMe());
    EXPECT_NEAR(again->volume(), 1.8 * 56 * 72, 1e-6);
    EXPECT_EQ(faces_of(again).Extent(), 6);

    // A tool body cut out and used up: the repeat is the first result too.
    auto notched = [&](const Ptr<Component>& c) {
        auto b = box_body(c, 0, 0, 60, 56, 0, 1.8, "Base");
        auto tools = ObjectCollection::create();
        // The tool overhangs the base on two sides and above and below, so the notch is the 5 x 5
        // corner through the full thickness: 6048 - 45 = 6003.
        tools->add(box_body(c, 55, -1, 61, 5, -1, 4));
        auto in = c->features()->combineFeatures()->createInput(b, tools);
        in->operation(FeatureOperations::CutFeatureOperation);
        // The tool is used up by the cut, so a repeat has to consume its own tool and still give
        // the first result.
        in->isKeepToolBodies(false);
        return std::pair{b, c->features()->combineFeatures()->add(in)};
    };
    auto [base, base_cut] = notched(placed(500));
    auto [base_again, base_again_cut] = notched(placed(600));
    EXPECT_NEAR(base_again->volume(), 60 * 56 * 1.8 - 5 * 5 * 1.8, 1e-6);
    EXPECT_EQ(text(base_again), text(base));
    // Undoing the repeat works for a combine as it does for an extrude.
    ASSERT_TRUE(base_again_cut->deleteMe());
    EXPECT_NEAR(base_again->volume(), 60 * 56 * 1.8, 1e-6);
}

// Cuts a strip right across a top so that one body becomes two, and checks which piece keeps the
// handle.
TEST_F(ModelTest, SplitKeepsTheLargestPieceOnTheHandle) {
    auto b = box_body(root, 0, 0, 10, 4, 0, 1, "Top");
    b->attributes()->add("g", "n", "v");
    auto sk = xy_sketch(1);
    // The slot is 0.5 wide and reaches past both long edges, from y = -1 to 5, so nothing holds
    // the two pieces together.
    sk->sketchCurves()->sketchLines()->addTwoPointRectangle(P(3, -1), P(3.5, 5));
    auto in = extrude(sk->profiles()->item(0), FeatureOperations::CutFeatureOperation, -1);
    in->participantBodies({b});
    root->features()->extrudeFeatures()->add(in);
    ASSERT_EQ(root->bRepBodies()->count(), 2u);
    EXPECT_EQ(root->bRepBodies()->item(0), b);
    // To the right of the slot remains 10 - 3.5 = 6.5 by 4, to the left 3 by 4. The larger one
    // stays on b although it does not contain the origin, so size decides and not position.
    EXPECT_NEAR(b->volume(), 6.5 * 4, 1e-9);
    auto piece = root->bRepBodies()->item(1);
    EXPECT_NEAR(piece->volume(), 3 * 4, 1e-9);
    // The new body takes over the name and the attributes of the one it was cut from, so two
    // bodies called "Top" now exist and the name no longer tells them apart.
    EXPECT_EQ(piece->name(), "Top");
    EXPECT_EQ(piece->attributes()->itemByName("g", "n")->value(), "v");
}

// The same split, but with the feature in the root and the body elsewhere. The new piece must go
// where the body lives, not where the feature was made.
TEST_F(ModelTest, SplitPiecesStayInTheBodysOwnComponent) {
    // The tool is sketched in the root; the body sits in a placed component.
    auto m = Matrix3D::create();
    m->translation(Vector3D::create(100, 0, 0));
    auto comp = root->occurrences()->addNewComponent(m)->component();
    // A bystander made first, so that the order can be checked: it keeps index 0, b keeps index 1
    // and the piece follows.
    auto other = box_body(comp, 0, 0, 1, 1, 5, 1, "Other");
    auto b = box_body(comp, 0, 0, 10, 4, 0, 1, "Top");
    auto sk = xy_sketch(1);
    // World x = 103 is x = 3 in the component, which is placed 100 along x.
    sk->sketchCurves()->sketchLines()->addTwoPointRectangle(P(103, -1), P(103.5, 5));
    auto in = extrude(sk->profiles()->item(0), FeatureOperations::CutFeatureOperation, -1);
    in->participantBodies({b});
    root->features()->extrudeFeatures()->add(in);
    EXPECT_EQ(root->bRepBodies()->count(), 0u);
    ASSERT_EQ(comp->bRepBodies()->count(), 3u);
    EXPECT_EQ(comp->bRepBodies()->item(0), other);
    EXPECT_EQ(comp->bRepBodies()->item(1), b);
    auto piece = comp->bRepBodies()->item(2);
    EXPECT_EQ(piece->parentComponent(), comp);
    EXPECT_EQ(piece->name(), "Top");
    auto bx = box_of(piece->boundingBox());  // the component's own frame
    // The piece reads 0 to 3, not 100 to 103, so it was converted back into the component's frame.
    EXPECT_NEAR(bx[0], 0, 1e-9);
    EXPECT_NEAR(bx[3], 3, 1e-9);
}

// Extrudes three regions at once. Regions that share an edge become one body, and a region
// standing apart becomes a body of its own within the same feature.
TEST_F(ModelTest, NewBodyExtrudeMergesAdjacentProfilesOnly) {
    auto sk = xy_sketch();
    auto lines = sk->sketchCurves()->sketchLines();
    lines->addTwoPointRectangle(P(0, 0), P(10, 6));
    lines->addTwoPointRectangle(P(2, 6), P(8, 7));  // overhang strip
    lines->addTwoPointRectangle(P(20, 0), P(21, 1));  // apart
    auto all = ObjectCollection::create();
    for (auto& p : sk->profiles()->snapshot()) all->add(p);
    // Confirms that the shared line at y = 6 keeps the first two rectangles as separate profiles;
    // otherwise there would be nothing to merge.
    ASSERT_EQ(all->count(), 3u);
    auto in = extrude(all, FeatureOperations::NewBodyFeatureOperation, 3);
    auto f = root->features()->extrudeFeatures()->add(in);
    ASSERT_EQ(f->bodies()->count(), 2u);
    // The joined outline covers 60 + 6 = 66.
    EXPECT_NEAR(f->bodies()->item(0)->volume(), 66 * 3, 1e-9);
    // That outline has eight sides, since the strip is narrower than the rectangle below it; with
    // top and bottom this makes ten faces. Leftover seams would raise the number.
    EXPECT_EQ(f->bodies()->item(0)->faces()->count(), 10u);  // one solid, coplanar faces merged
    EXPECT_NEAR(f->bodies()->item(1)->volume(), 3, 1e-9);
}

// Shows at which step each bad value is refused. A missing or wrong profile object fails in
// createInput, an unsupported extent fails when it is set, and a zero distance passes until the
// feature is added.
TEST_F(ModelTest, ExtrudeErrors) {
    auto sk = xy_sketch();
    sk->sketchCurves()->sketchLines()->addTwoPointRectangle(P(0, 0), P(1, 1));
    auto ex = root->features()->extrudeFeatures();
    EXPECT_THROW(ex->createInput(nullptr, FeatureOperations::NewBodyFeatureOperation), HostError);
    EXPECT_THROW(ex->createInput(root, FeatureOperations::NewBodyFeatureOperation), HostError);
    auto zero = extrude(sk->profiles()->item(0), FeatureOperations::NewBodyFeatureOperation, 0);
    EXPECT_THROW(ex->add(zero), HostError);
    auto in = ex->createInput(sk->profiles()->item(0), FeatureOperations::NewBodyFeatureOperation);
    EXPECT_THROW(in->setDistanceExtent(true, ValueInput::createByReal(1)), HostError);
    // Checked before the good extrudes below, so a body left by one of the refused calls would be
    // seen.
    EXPECT_EQ(root->bRepBodies()->count(), 0u);
    // Symmetric: the distance to each side.
    in->setSymmetricExtent(ValueInput::createByReal(2), false);
    auto b = ex->add(in)->bodies()->item(0);
    auto bx = box_of(b->boundingBox());
    EXPECT_NEAR(bx[2], -2, 1e-12);
    EXPECT_NEAR(bx[5], 2, 1e-12);
    // A string value with a unit.
    auto in2 = ex->createInput(sk->profiles()->item(0), FeatureOperations::NewBodyFeatureOperation);
    in2->setDistanceExtent(false, ValueInput::createByString("18 mm"));
    // The unit is honoured: 18 mm is 1.8 cm, on a profile of 1 x 1.
    EXPECT_NEAR(ex->add(in2)->bodies()->item(0)->volume(), 1.8, 1e-12);
}

// Works on one target through a join, two cuts and a split, each building on the volume left by
// the step before. Along the way it shows when a tool body survives.
TEST_F(ModelTest, CombineJoinCutAndConsumedTools) {
    auto a = box_body(root, 0, 0, 2, 2, 0, 2, "A");
    auto b = box_body(root, 2, 0, 4, 2, 0, 2, "B");  // face-touching
    auto c = box_body(root, 1, 1, 3, 3, 1, 2, "C");
    auto comb = root->features()->combineFeatures();
    auto tools = ObjectCollection::create();
    // B meets A in the plane x = 2 without overlapping it, so the joined volume is simply 8 + 8 =
    // 16.
    tools->add(b);
    auto in = comb->createInput(a, tools);
    in->operation(FeatureOperations::JoinFeatureOperation);
    comb->add(in);
    // The keep flag was not set, so the join used B up. Its handle remains in the test but any
    // reading throws.
    EXPECT_FALSE(b->isValid());
    EXPECT_THROW(b->volume(), HostError);
    EXPECT_NEAR(a->volume(), 16, 1e-9);
    // A plain box again: the faces of A and B that lay in one plane have been merged.
    EXPECT_EQ(a->faces()->count(), 6u);
    auto cut_tools = ObjectCollection::create();
    cut_tools->add(c);
    auto cin = comb->createInput(a, cut_tools);
    cin->operation(FeatureOperations::CutFeatureOperation);
    // Keeps C for the next attempt. The two overlap in 2 x 1 x 1, which takes A to 14.
    cin->isKeepToolBodies(true);
    comb->add(cin);
    EXPECT_TRUE(c->isValid());
    EXPECT_NEAR(a->volume(), 16 - 2 * 1 * 1, 1e-9);
    // Cutting again with the same tool removes nothing.
    auto again = comb->createInput(a, cut_tools);
    // This input leaves the keep flag at its default, under which B was used up. Since the cut
    // fails, C must live on all the same.
    again->operation(FeatureOperations::CutFeatureOperation);
    EXPECT_THROW(comb->add(again), HostError);
    EXPECT_TRUE(c->isValid());
    // A tool across the whole body splits it: the handle keeps the larger piece.
    a->attributes()->add("g", "n", "v");
    auto slab = ObjectCollection::create();
    // The slab fills x from 3 to 3.2 and overhangs A elsewhere, so A falls apart. The left part is
    // 3 x 2 x 2 less the notch of 2, which is 10; the right part is 0.8 x 2 x 2 = 3.2.
    slab->add(box_body(root, 3, -1, 3.2, 3, -1, 5, "S"));
    auto split = comb->createInput(a, slab);
    split->operation(FeatureOperations::CutFeatureOperation);
    auto f = comb->add(split);
    EXPECT_NEAR(a->volume(), 3 * 2 * 2 - 2, 1e-9);
    ASSERT_EQ(root->bRepBodies()->count(), 3u);  // A, its piece, C
    EXPECT_EQ(root->bRepBodies()->item(0), a);
    // The new piece stands directly behind the body it came from and pushes C back to index 2. The
    // slab is gone, used up by the cut.
    auto piece = root->bRepBodies()->item(1);
    EXPECT_NEAR(piece->volume(), 0.8 * 2 * 2, 1e-9);
    EXPECT_EQ(piece->name(), "A");
    EXPECT_EQ(piece->attributes()->itemByName("g", "n")->value(), "v");
    EXPECT_EQ(root->bRepBodies()->item(2), c);
    // The feature lists the kept handle as well as the new piece, so a caller can find what a
    // split produced.
    ASSERT_EQ(f->bodies()->count(), 2u);
    EXPECT_EQ(f->bodies()->item(1), piece);
}

// Nests one component in another and follows a single body through both placements. The native
// body keeps its local frame, the proxy shows the world, and edits through the proxy arrive at the
// native body.
TEST_F(ModelTest, ComponentsOccurrencesAndProxies) {
    auto t1 = Matrix3D::create();
    t1->translation(Vector3D::create(100, 0, 0));
    auto occ = root->occurrences()->addNewComponent(t1);
    auto comp = occ->component();
    comp->name("Cabinet");
    auto t2 = Matrix3D::create();
    // The rotation is set first and the translation after it on the same matrix, which gives a
    // turn about the origin followed by a move.
    t2->setToRotation(M_PI / 2, Vector3D::create(0, 0, 1), P(0, 0, 0));
    t2->translation(Vector3D::create(0, 50, 0));
    auto inner = comp->occurrences()->addNewComponent(t2);
    inner->component()->name("Cabinet");  // taken: gets a suffix
    EXPECT_EQ(inner->component()->name(), "Cabinet (1)");
    // The path joins the occurrence names from the outside in. The number after the colon belongs
    // to the occurrence, the suffix in brackets to the component's name.
    EXPECT_EQ(inner->fullPathName(), "Cabinet:1/Cabinet (1):1");
    EXPECT_EQ(inner->assemblyContext(), occ);
    EXPECT_EQ(occ->assemblyContext(), nullptr);

    auto native = box_body(inner->component(), 0, 0, 10, 2, 0, 1, "Shelf");
    auto lb = box_of(native->boundingBox());
    EXPECT_NEAR(lb[3], 10, 1e-12);
    auto proxy = inner->bRepBodies()->item(0);
    ASSERT_TRUE(proxy);
    // Native body and proxy are different objects, but there is one proxy per body and occurrence:
    // the list and createForAssemblyContext return the same handle. A native body has no native
    // object of its own, which is how the two can be told apart.
    EXPECT_NE(proxy, native);
    EXPECT_EQ(inner->bRepBodies()->item(0), proxy);
    EXPECT_EQ(native->createForAssemblyContext(inner), proxy);
    EXPECT_EQ(proxy->nativeObject(), native);
    EXPECT_EQ(native->nativeObject(), nullptr);
    EXPECT_EQ(proxy->assemblyContext(), inner);
    EXPECT_EQ(proxy->parentComponent(), inner->component());
    // World box: rotated by 90 degrees about z, then moved (0, 50, 0), then (100, 0, 0).
    auto wb = box_of(proxy->boundingBox());
    // The shelf covers 0 to 10 in x and 0 to 2 in y. The turn makes that -2 to 0 and 0 to 10, and
    // the two moves add 100 and 50, giving 98 to 100 and 50 to 60.
    EXPECT_NEAR(wb[0], 98, 1e-9);
    EXPECT_NEAR(wb[3], 100, 1e-9);
    EXPECT_NEAR(wb[1], 50, 1e-9);
    EXPECT_NEAR(wb[4], 60, 1e-9);
    auto ob = box_of(occ->boundingBox());
    // The outer occurrence has no body of its own here, so its box comes from the nested one.
    EXPECT_NEAR(ob[0], 98, 1e-9);
    // Attributes, names and finishes go to the native body.
    proxy->attributes()->add("morvel", "tag", "S1");
    EXPECT_EQ(native->attributes()->itemByName("morvel", "tag")->value(), "S1");
    proxy->name("Shelf 2");
    EXPECT_EQ(native->name(), "Shelf 2");
    // Proxy faces are in world coordinates and have native twins.
    auto pf = proxy->faces()->item(0);
    EXPECT_EQ(pf->nativeObject(), native->faces()->item(0));
    EXPECT_EQ(pf->assemblyContext(), inner);
    // All occurrences: depth-first pre-order.
    auto all = root->allOccurrences();
    ASSERT_EQ(all->count(), 2u);
    EXPECT_EQ(all->item(0), occ);
    EXPECT_EQ(all->item(1), inner);
    // The root counts as a component and stands at index 0, so two occurrences give three
    // components.
    EXPECT_EQ(design->allComponents()->count(), 3u);
    EXPECT_EQ(design->allComponents()->item(0), root);
    // A non-rigid placement is refused.
    auto bad = Matrix3D::create();
    // A 2 in the first cell stretches x. Creating an occurrence with this matrix throws, whereas
    // setting it on an existing one returns false; callers have to handle both styles.
    bad->setCell(0, 0, 2);
    EXPECT_THROW(root->occurrences()->addNewComponent(bad), HostError);
    EXPECT_FALSE(occ->transform(bad));
    // Moving the occurrence moves the proxy's world box.
    auto t3 = occ->transform();
    t3->translation(Vector3D::create(200, 0, 0));
    EXPECT_TRUE(occ->transform(t3));
    EXPECT_NEAR(box_of(proxy->boundingBox())[0], 198, 1e-9);
    // Hidden parents hide their children.
    occ->isLightBulbOn(false);
    EXPECT_FALSE(inner->isVisible());
    EXPECT_FALSE(proxy->isVisible());
    // Deleting the occurrence takes its component, bodies and proxies.
    EXPECT_TRUE(occ->deleteMe());
    EXPECT_FALSE(proxy->isValid());
    EXPECT_FALSE(native->isValid());
    EXPECT_FALSE(inner->isValid());
    EXPECT_EQ(design->allComponents()->count(), 1u);
    // With nothing left to enclose, the box is null and not an empty box, so callers need to test
    // for it.
    EXPECT_EQ(root->boundingBox(), nullptr);
}

// Places one component twice. Names, proxies and positions belong to each placement, while the
// body and its attributes exist once and are shared. The second half checks what may not be placed
// again and when the component dies.
TEST_F(ModelTest, OneComponentPlacedTwiceHasTwoPlacementsOfItsOwn) {
    auto t1 = Matrix3D::create();
    t1->translation(Vector3D::create(100, 0, 0));
    auto first = root->occurrences()->addNewComponent(t1);
    auto cab = first->component();
    cab->name("Cab");
    auto native = box_body(cab, 0, 0, 60, 2, 0, 72, "Side");
    native->attributes()->add("morvel", "tag", "S1");
    auto t2 = Matrix3D::create();
    t2->setToRotation(M_PI / 2, Vector3D::create(0, 0, 1), P(0, 0, 0));
    t2->translation(Vector3D::create(0, 300, 50));
    // Adds a placement, not a copy: the component is the same handle, and the design still lists
    // two components, the root and this one.
    auto second = root->occurrences()->addExistingComponent(cab, t2);
    ASSERT_TRUE(second);
    EXPECT_EQ(second->component(), cab);
    EXPECT_EQ(first->name(), "Cab:1");
    EXPECT_EQ(second->name(), "Cab:2");
    EXPECT_EQ(second->fullPathName(), "Cab:2");
    // The tokens must differ because a stored token has to lead back to one placement and not
    // merely to the shared component.
    EXPECT_NE(first->entityToken(), second->entityToken());
    EXPECT_EQ(design->allComponents()->count(), 2u);  // one component, placed twice
    auto all = root->allOccurrences();
    ASSERT_EQ(all->count(), 2u);
    EXPECT_EQ(all->item(1), second);

    // Each placement has its own proxy of the one native body, in its own place.
    auto p1 = first->bRepBodies()->item(0), p2 = second->bRepBodies()->item(0);
    ASSERT_TRUE(p1 && p2);
    EXPECT_NE(p1, p2);
    EXPECT_EQ(p1->nativeObject(), native);
    EXPECT_EQ(p2->nativeObject(), native);
    EXPECT_EQ(p2->assemblyContext(), second);
    EXPECT_EQ(native->createForAssemblyContext(second), p2);
    // The first copy is shifted to x from 100 to 160. The second turns 60 x 2 into -2 to 0 by 0 to
    // 60 and then moves by 300 in y and 50 in z, so it ends at y = 360.
    auto b1 = box_of(p1->boundingBox()), b2 = box_of(p2->boundingBox());
    EXPECT_NEAR(b1[0], 100, 1e-9);
    EXPECT_NEAR(b1[3], 160, 1e-9);
    EXPECT_NEAR(b2[0], -2, 1e-9);  // turned a quarter about z, then moved
    EXPECT_NEAR(b2[4], 360, 1e-9);
    EXPECT_NEAR(b2[2], 50, 1e-9);
    EXPECT_NEAR(box_of(second->boundingBox())[1], 300, 1e-9);
    EXPECT_NEAR(box_of(root->boundingBox())[3], 160, 1e-9);  // both copies in the design's box
    EXPECT_EQ(p2->attributes()->itemByName("morvel", "tag")->value(), "S1");  // shared through the native body
    EXPECT_NE(host::test::dump_design(design).find("occurrence 'Cab:2'"), std::string::npos);

    // What cannot be placed again.
    auto kind = [](auto&& fn) -> std::optional<ErrorKind> {
        try {
            fn();
        } catch (const HostError& e) {
            return e.kind();
        }
        return std::nullopt;
    };
    auto id = Matrix3D::create();
    auto bad = Matrix3D::create();
    bad->setCell(0, 0, 2);
    EXPECT_EQ(kind([&] { root->occurrences()->addExistingComponent(cab, bad); }), ErrorKind::InvalidArgument);
    EXPECT_EQ(kind([&] { root->occurrences()->addExistingComponent(root, id); }), ErrorKind::InvalidArgument);
    EXPECT_EQ(kind([&] { root->occurrences()->addExistingComponent(nullptr, id); }), ErrorKind::InvalidArgument);
    // The cabinet is already placed twice, so it takes no children at all; this is why putting it
    // into itself is Unsupported here, just like adding a new component to it on the next line.
    EXPECT_EQ(kind([&] { cab->occurrences()->addExistingComponent(cab, id); }), ErrorKind::Unsupported);
    EXPECT_EQ(kind([&] { cab->occurrences()->addNewComponent(id); }), ErrorKind::Unsupported);
    // An assembly placed once, with a child inside. Having children prevents a second placement,
    // and putting it into itself is an invalid argument, unlike the twice placed cabinet above.
    auto asm_occ = root->occurrences()->addNewComponent(id);
    asm_occ->component()->occurrences()->addNewComponent(id);
    EXPECT_EQ(kind([&] { root->occurrences()->addExistingComponent(asm_occ->component(), id); }), ErrorKind::Unsupported);
    EXPECT_EQ(kind([&] { asm_occ->component()->occurrences()->addExistingComponent(asm_occ->component(), id); }),
              ErrorKind::InvalidArgument);
    // A component can be placed within its own design only.
    auto other = Design::create();
    EXPECT_EQ(kind([&] { other->rootComponent()->occurrences()->addExistingComponent(cab, id); }),
              ErrorKind::InvalidArgument);
    // Takes the assembly away again, so that the count of one occurrence below speaks of the
    // cabinet alone.
    asm_occ->deleteMe();

    // Deleting one placement keeps the component, its bodies and the other copy.
    EXPECT_TRUE(first->deleteMe());
    EXPECT_FALSE(first->isValid());
    EXPECT_FALSE(p1->isValid());
    EXPECT_TRUE(p2->isValid());
    EXPECT_TRUE(native->isValid());
    EXPECT_TRUE(cab->isValid());
    EXPECT_EQ(root->occurrences()->count(), 1u);
    // Although "Cab:1" is free now, the new placement becomes number 3. Component names behave
    // differently and take a freed suffix again.
    auto third = root->occurrences()->addExistingComponent(cab, t1);
    EXPECT_EQ(third->name(), "Cab:3");  // numbers are not reused
    // The last placement takes the component with it.
    EXPECT_TRUE(second->deleteMe());
    EXPECT_TRUE(cab->isValid());
    EXPECT_TRUE(third->deleteMe());
    EXPECT_FALSE(cab->isValid());
    EXPECT_FALSE(native->isValid());
}

// Checks the rule for names that are already taken: the first stays plain, later ones get the
// lowest number not in use.
TEST_F(ModelTest, ComponentNamesTakeTheSmallestFreeSuffix) {
    // The component is created first and named afterwards, so the suffix is chosen by the name
    // setter.
    auto add = [&](const std::string& wanted) {
        auto c = root->occurrences()->addNewComponent(Matrix3D::create())->component();
        c->name(wanted);
        return c;
    };
    const std::string nest = "Nest - Plywood 16mm Grey";
    auto a = add(nest);
    auto b = add(nest);
    auto c = add(nest);
    EXPECT_EQ(a->name(), nest);
    EXPECT_EQ(b->name(), nest + " (1)");
    EXPECT_EQ(c->name(), nest + " (2)");
    EXPECT_EQ(b->occurrences()->count(), 0u);
    // The occurrence name is built from the component's final name, suffix included.
    EXPECT_EQ(root->occurrences()->item(1)->name(), nest + " (1):1");
    // A freed suffix is taken again; a component renamed to its own name keeps it.
    root->occurrences()->item(1)->deleteMe();
    EXPECT_EQ(add(nest)->name(), nest + " (1)");
    a->name(nest);
    EXPECT_EQ(a->name(), nest);
    // A wanted name that is itself a suffixed name is suffixed as a whole.
    EXPECT_EQ(add(nest + " (2)")->name(), nest + " (2) (1)");
    // A number that is part of the wanted name, as in "_1", is not read as a suffix and not
    // counted up; the repeat gets " (1)" added behind it.
    EXPECT_EQ(add("Sheet_1")->name(), "Sheet_1");
    EXPECT_EQ(add("Sheet_1")->name(), "Sheet_1 (1)");
}

// Feeds the same matrices to both ways of placing, creating an occurrence and moving one. They
// must agree on what is rigid, though one throws and the other returns false.
TEST_F(ModelTest, OnlyRigidPlacementsAreTaken) {
    struct Case {
        const char* name;
        // The upper left 3 x 3 cells by row, followed by the translation, which goes into column
        // 3.
        double m[3][3];
        double t[3];
        bool rigid;
    };
    // The scale cases bracket the tolerance: an error of 1e-8 passes, one of 1e-5 does not. The
    // mirrored matrix has perpendicular unit axes and fails solely because its determinant is -1,
    // so a test of lengths and angles would not be enough.
    const Case cases[] = {
        {"quarter turn about z with a move", {{0, -1, 0}, {1, 0, 0}, {0, 0, 1}}, {5, 6, 7}, true},
        {"within 1e-6 of orthonormal", {{1 + 1e-8, 0, 0}, {0, 1, 0}, {0, 0, 1}}, {0, 0, 0}, true},
        {"scaled", {{2, 0, 0}, {0, 1, 0}, {0, 0, 1}}, {0, 0, 0}, false},
        {"mirrored (left-handed)", {{-1, 0, 0}, {0, 1, 0}, {0, 0, 1}}, {0, 0, 0}, false},
        {"sheared", {{1, 0.1, 0}, {0, 1, 0}, {0, 0, 1}}, {0, 0, 0}, false},
        {"off by 1e-5", {{1 + 1e-5, 0, 0}, {0, 1, 0}, {0, 0, 1}}, {0, 0, 0}, false},
    };
    // One occurrence serves all the cases of the setter, whether or not the case before it was
    // accepted.
    auto placed = root->occurrences()->addNewComponent(Matrix3D::create());
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto m = Matrix3D::create();
        for (int i = 0; i < 3; ++i) {
            for (int j = 0; j < 3; ++j) m->setCell(i, j, c.m[i][j]);
            m->setCell(i, 3, c.t[i]);
        }
        if (c.rigid) {
            EXPECT_TRUE(root->occurrences()->addNewComponent(m));
            EXPECT_TRUE(placed->transform(m));
        } else {
            EXPECT_THROW(root->occurrences()->addNewComponent(m), HostError);
            EXPECT_FALSE(placed->transform(m));
        }
    }
    // The bottom row must stay 0, 0, 0, 1. Here the other cells are those of the identity, so this
    // row alone causes the refusal.
    auto projective = Matrix3D::create();
    projective->setCell(3, 0, 0.5);
    EXPECT_THROW(root->occurrences()->addNewComponent(projective), HostError);
}

// Covers the proxy as something that can be found again by token, and as something whose
// attributes may be unavailable while those of the native body still work.
TEST_F(ModelTest, ProxyAttributeProfileAndTokens) {
    auto occ = root->occurrences()->addNewComponent(Matrix3D::create());
    auto native = box_body(occ->component(), 0, 0, 1, 1, 0, 1);
    auto proxy = native->createForAssemblyContext(occ);
    auto tok = proxy->entityToken();
    EXPECT_NE(tok, native->entityToken());
    // The result is a list. A token that still leads somewhere gives one entry, the proxy and not
    // its native body; a dead token gives an empty list without throwing.
    auto found = design->findEntityByToken(tok);
    ASSERT_EQ(found.size(), 1u);
    EXPECT_EQ(found[0], proxy);
    host::test::DesignProfile p;
    // Two ways of failing that callers must both survive: attributes() giving null, and
    // attributes() throwing.
    p.proxy_attributes = "null";
    host::test::set_design_profile(p);
    EXPECT_EQ(proxy->attributes(), nullptr);
    EXPECT_NE(native->attributes(), nullptr);
    p.proxy_attributes = "throw";
    // Changing p alone has no effect; the profile has to be set again for the new mode to apply.
    host::test::set_design_profile(p);
    EXPECT_THROW(proxy->attributes(), HostError);
    // The proxy itself is not deleted here, but it depends on the native body, so its token finds
    // nothing any more.
    native->deleteMe();
    EXPECT_TRUE(design->findEntityByToken(tok).empty());
}

// Scripts the answer to each change of intent by its start and target. The three results differ in
// what a caller can see: false, an exception, or a success that did not happen.
TEST_F(ModelTest, DesignIntentFollowsThePerTransitionProfile) {
    EXPECT_EQ(design->designIntent(), 0);
    EXPECT_TRUE(design->designIntent(DesignIntentTypes::HybridDesignIntentType));
    EXPECT_EQ(design->designIntent(), 2);
    host::test::DesignProfile p;
    // The key is the pair from, to. All three start at 2, so the design must still be in 2 when
    // each is tried.
    p.transitions[{2, 1}] = "refuse";
    p.transitions[{2, 0}] = "throw";
    p.transitions[{2, 2}] = "mislead:1";
    host::test::set_design_profile(p);
    // The refused and the throwing change both leave the intent at 2, which is what lets the third
    // rule apply. That one moves the design to 1 and therefore has to come last.
    EXPECT_FALSE(design->designIntent(1));
    EXPECT_EQ(design->designIntent(), 2);
    EXPECT_THROW(design->designIntent(0), HostError);
    EXPECT_TRUE(design->designIntent(2));
    EXPECT_EQ(design->designIntent(), 1);  // accepted, reads back otherwise
    // Clears the transitions before the two new switches are set, so that the following checks
    // depend on those alone.
    p = {};
    p.intent_read_throws = ErrorKind::Unsupported;
    p.intent_by_name_misses = true;
    host::test::set_design_profile(p);
    EXPECT_THROW(design->designIntent(), HostError);
    // The lookup by name gives an empty result and does not throw, even for a name that was valid
    // above.
    EXPECT_FALSE(designIntentTypeByName("HybridDesignIntentType"));
}

// Base features take ready-made bodies, and they differ in how their bodies go: a remove feature
// takes one, while deleting a body directly takes the whole feature.
TEST_F(ModelTest, DeleteAndBaseFeatures) {
    auto base = root->features()->baseFeatures()->add();
    auto tmp = TemporaryBRepManager::get()->createBox(
        host::core::BoundingBox3D::create(P(0, 0, 0), P(1, 2, 3)));
    EXPECT_THROW(root->bRepBodies()->add(tmp, base), HostError);  // not editing
    base->startEdit();
    // The temporary box is not used up by adding it; two adds give two bodies.
    auto b1 = root->bRepBodies()->add(tmp, base);
    auto b2 = root->bRepBodies()->add(tmp, base);
    // Called twice on purpose: finishing an edit that is already finished also returns true.
    EXPECT_TRUE(base->finishEdit());
    EXPECT_TRUE(base->finishEdit());
    EXPECT_EQ(base->bodies()->count(), 2u);
    EXPECT_EQ(root->bRepBodies()->item(1), b2);
    // A remove feature takes one body only.
    root->features()->removeFeatures()->add(b1);
    EXPECT_FALSE(b1->isValid());
    EXPECT_TRUE(b2->isValid());
    // Reopens the same base feature for a third body, in a lambda called on the spot so that start
    // and finish stay around the add. After b1 was removed, the feature again holds two bodies,
    // which the next step needs.
    auto b3 = [&] {
        base->startEdit();
        auto b = root->bRepBodies()->add(tmp, base);
        base->finishEdit();
        return b;
    }();
    // Deleting one body of a base feature that holds several takes them all.
    b2->deleteMe();
    EXPECT_FALSE(b3->isValid());
    EXPECT_FALSE(base->isValid());
    EXPECT_EQ(root->bRepBodies()->count(), 0u);
    // The transient copy carries geometry only.
    auto named = box_body(root, 0, 0, 1, 1, 0, 1, "Named");
    named->attributes()->add("a", "b", "c");
    // The name is empty and the attribute list has no entries, so whoever adds such a copy to a
    // design has to set both again.
    auto copy = TemporaryBRepManager::get()->copy(named);
    EXPECT_TRUE(copy->isTransient());
    EXPECT_EQ(copy->name(), "");
    EXPECT_EQ(copy->attributes()->count(), 0u);
    auto m = Matrix3D::create();
    m->translation(Vector3D::create(0, 0, 5));
    // Lifts the copy by 5; the body it was taken from stays at z = 0.
    EXPECT_TRUE(TemporaryBRepManager::get()->transform(copy, m));
    EXPECT_NEAR(box_of(copy->boundingBox())[2], 5, 1e-12);
    EXPECT_NEAR(box_of(named->boundingBox())[2], 0, 1e-12);
}

// Follows three bodies that began as one shape: the original, a transient copy, and the body added
// from that copy. Each is then changed in turn while the other two are checked for side effects.
TEST_F(ModelTest, ATemporaryCopyAndTheBodyAddedFromItAreBodiesOfTheirOwn) {
    auto tbm = TemporaryBRepManager::get();
    auto b = box_body(root, 0, 0, 10, 10, 0, 2, "Panel");
    auto copy = tbm->copy(b);
    auto up = Matrix3D::create();
    up->translation(Vector3D::create(0, 0, 5));
    // The copy now stands at z from 5 to 7, and the body added from it starts there too.
    ASSERT_TRUE(tbm->transform(copy, up));
    auto base = root->features()->baseFeatures()->add();
    base->startEdit();
    auto added = root->bRepBodies()->add(copy, base);
    base->finishEdit();
    // No face of one is a face of another.
    auto faces = [](const Ptr<BRepBody>& body) {
        TopTools_IndexedMapOfShape m;
        TopExp::MapShapes(host::fusion::detail::shape_of(*body), TopAbs_FACE, m);
        return m;
    };
    // The faces of all three are gathered before anything is changed. The transient's faces are
    // then looked up in the other two maps, as it is the link between the original and the added
    // body.
    const auto fb = faces(b), fc = faces(copy), fa = faces(added);
    for (int i = 1; i <= fc.Extent(); ++i) {
        EXPECT_FALSE(fb.Contains(fc(i)));
        EXPECT_FALSE(fa.Contains(fc(i)));
    }
    // Cutting the original, then moving the transient again, leaves the added body as it was.
    drill(b, 2, 2);
    ASSERT_NEAR(b->volume(), 200 - M_PI * 2, 1e-6);
    // A second lift of 5 takes the transient to 10. The added body must stay at exactly 5, so
    // adding did not tie it to the transient.
    ASSERT_TRUE(tbm->transform(copy, up));
    EXPECT_NEAR(copy->volume(), 200, 1e-9);
    EXPECT_EQ(box_of(copy->boundingBox())[2], 10.0);
    EXPECT_NEAR(added->volume(), 200, 1e-9);
    EXPECT_EQ(box_of(added->boundingBox())[2], 5.0);
    EXPECT_EQ(added->faces()->count(), 6u);
    // Deleting the original leaves both whole.
    b->deleteMe();
    EXPECT_TRUE(copy->isValid());
    EXPECT_NEAR(copy->volume(), 200, 1e-9);
    // The box measures 10 x 10 x 2, so its faces sum to 2 x (100 + 20 + 20) = 280.
    EXPECT_NEAR(added->area(), 2 * (100 + 20 + 20), 1e-9);
    // A cut into the added body changes neither the transient nor the old faces it handed out.
    auto top = added->faces()->item(0);
    for (const auto& f : added->faces()->snapshot())
        if (auto p = host::core::Plane::cast(f->geometry()); p && p->origin()->z() == 7.0) top = f;
    const double top_area = top->area();
    EXPECT_NEAR(top_area, 100, 1e-9);
    // The added body's top is at 7, not 2, so the drill has to start there to go through the full
    // thickness.
    drill(added, 7, 2);
    EXPECT_THROW(top->area(), HostError);
    EXPECT_NEAR(added->volume(), 200 - M_PI * 2, 1e-6);
    EXPECT_NEAR(copy->volume(), 200, 1e-9);
    EXPECT_EQ(copy->faces()->count(), 6u);
}

// Reads area, box and plane of a face before and after a change. A value kept from the first read
// must not be served once the body has been cut or its occurrence moved.
TEST_F(ModelTest, AFacesMeasuresAreReadAgainWhenItsBodyChangesOrMoves) {
    struct Seen {
        double area;
        util::WorldBox box;
        double plane_z;
    };
    // Finds a planar face by the height of its plane's origin and returns null if there is none,
    // which is why callers assert the result before using it.
    auto top_of = [](const Ptr<BRepBody>& body, double z) -> Ptr<BRepFace> {
        for (const auto& f : body->faces()->snapshot())
            if (auto p = host::core::Plane::cast(f->geometry()); p && std::fabs(p->origin()->z() - z) < 1e-12) return f;
        return nullptr;
    };
    // Takes all three measures together, so that each of them has been read at least once before
    // the change. The face must be planar, as the cast is not tested.
    auto seen = [](const Ptr<BRepFace>& f) {
        return Seen{f->area(), box_of(f->boundingBox()), host::core::Plane::cast(f->geometry())->origin()->z()};
    };
    // A native body cut between two reads.
    auto b = box_body(root, 0, 0, 10, 10, 0, 2);
    auto top = top_of(b, 2);
    ASSERT_TRUE(top);
    // The second pass reads the same unchanged face again and must get the same numbers as the
    // first.
    for (int read = 0; read < 2; ++read) {
        const auto s = seen(top);
        EXPECT_NEAR(s.area, 100, 1e-9);
        EXPECT_EQ(s.box[3], 10.0);
        EXPECT_EQ(s.plane_z, 2.0);
    }
    drill(b, 2, 1);
    EXPECT_THROW(top->area(), HostError);
    auto cut_top = top_of(b, 2);
    // The old handle throws, so the face is looked up anew. The hole is blind but still opens in
    // the top: 100 - pi, about 96.86.
    ASSERT_TRUE(cut_top);
    EXPECT_NEAR(cut_top->area(), 100 - M_PI, 1e-9);
    // A proxy's face after its occurrence moves: the world box and plane move with it.
    auto occ = root->occurrences()->addNewComponent(Matrix3D::create());
    box_body(occ->component(), 0, 0, 4, 4, 0, 1);
    auto proxy = occ->bRepBodies()->item(0);
    auto before = top_of(proxy, 1);
    ASSERT_TRUE(before);
    // Reads the box, area and plane at the old place, so that values from before the move exist
    // when the occurrence is lifted.
    EXPECT_EQ(seen(before).box[5], 1.0);
    auto lift = Matrix3D::create();
    lift->translation(Vector3D::create(0, 0, 30));
    ASSERT_TRUE(occ->transform(lift));
    // Searched for at 1 + 30 = 31 in the world. Box and plane follow the occurrence, while the
    // area stays 4 x 4 = 16.
    auto after = top_of(proxy, 31);
    ASSERT_TRUE(after);
    const auto s = seen(after);
    EXPECT_EQ(s.box[2], 31.0);
    EXPECT_EQ(s.plane_z, 31.0);
    EXPECT_NEAR(s.area, 16, 1e-9);
}

// Cuts a blind recess and examines what it leaves: the top with a hole in it, the round floor
// below, and the edges between them as seen from the face and from the body.
TEST_F(ModelTest, FaceLoopsEdgesAndEvaluator) {
    auto b = box_body(root, 0, 0, 10, 10, 0, 2);
    auto sk = xy_sketch(2);
    sk->sketchCurves()->sketchCircles()->addByCenterRadius(P(5, 5), 1);
    // The recess is 1 deep in a panel 2 thick, so its floor is at z = 1. No participants are
    // named; the panel is the one body there to be found.
    auto in = extrude(sk->profiles()->item(0), FeatureOperations::CutFeatureOperation, -1);
    root->features()->extrudeFeatures()->add(in);
    Ptr<BRepFace> top, floor;
    for (auto& f : b->faces()->snapshot()) {
        auto bb = box_of(f->boundingBox());
        // Faces that rise by more than 1e-4 are walls. This works because flat faces have unpadded
        // boxes. The underside at z = 0 passes here but matches neither height below.
        if (bb[5] - bb[2] > 1e-4) continue;
        if (std::fabs(bb[2] - 2) < 1e-9) top = f;
        if (std::fabs(bb[2] - 1) < 1e-9) floor = f;
    }
    ASSERT_TRUE(top && floor);
    ASSERT_EQ(top->loops()->count(), 2u);
    // The outer loop comes first and the rim of the recess second, so loops()->item(0) may be used
    // as the outline.
    EXPECT_TRUE(top->loops()->item(0)->isOuter());
    EXPECT_FALSE(top->loops()->item(1)->isOuter());
    EXPECT_EQ(top->loops()->item(0)->edges()->count(), 4u);
    EXPECT_NEAR(top->area(), 100 - M_PI, 1e-6);
    auto circle = host::core::Circle3D::cast(top->loops()->item(1)->edges()->item(0)->geometry());
    ASSERT_TRUE(circle);
    EXPECT_NEAR(circle->radius(), 1, 1e-12);
    // The floor of the recess faces up, whatever its surface's own normal.
    auto [ok, n] = floor->evaluator()->getNormalAtPoint(floor->pointOnFace());
    ASSERT_TRUE(ok);
    EXPECT_NEAR(n->z(), 1, 1e-9);
    EXPECT_EQ(host::core::Plane::cast(floor->geometry())->surfaceType(), host::core::SurfaceTypes::PlaneSurfaceType);
    // An edge reads the same direction through every path.
    auto e = top->loops()->item(0)->edges()->item(0);
    auto line = host::core::Line3D::cast(e->geometry());
    ASSERT_TRUE(line);
    bool found = false;
    // Looks for the loop's edge among the body's edges by handle, then compares the start points.
    // An edge that ran the other way when reached through the body would give the opposite end.
    for (auto& be : b->edges()->snapshot())
        if (be == e) {
            found = true;
            auto l2 = host::core::Line3D::cast(be->geometry());
            EXPECT_TRUE(l2->startPoint()->isEqualTo(line->startPoint()));
        }
    EXPECT_TRUE(found);
    // The start vertex agrees with the start of the line as well, so vertices and geometry can be
    // used side by side.
    EXPECT_TRUE(e->startVertex()->geometry()->isEqualTo(line->startPoint()));
}

// Separates full circles from parts of circles, since code that finds holes by their circular
// edges would otherwise take a rounded outline for one.
TEST_F(ModelTest, OnlyFullCirclesReadAsCircles) {
    // A half disc: its two semicircular edges are arcs; a round hole's rims are circles.
    auto sk = xy_sketch();
    auto a = sk->sketchCurves()->sketchArcs()->addByThreePoints(P(-1, 0), P(0, 1), P(1, 0));
    sk->sketchCurves()->sketchLines()->addByTwoPoints(a->startSketchPoint(), a->endSketchPoint());
    auto half = root->features()->extrudeFeatures()->add(extrude(sk->profiles()->item(0), FeatureOperations::NewBodyFeatureOperation, 1));
    auto plate = box_body(root, 10, 0, 20, 10, 0, 1);
    auto hs = xy_sketch(1);
    hs->sketchCurves()->sketchCircles()->addByCenterRadius(P(15, 5), 1);
    auto in = extrude(hs->profiles()->item(0), FeatureOperations::CutFeatureOperation, -1);
    in->participantBodies({plate});
    root->features()->extrudeFeatures()->add(in);
    struct Count { int circles = 0, arcs = 0; };
    // Counts both kinds and checks the radius of each arc on the way; both shapes are drawn with
    // radius 1. Straight edges match neither cast and are not counted.
    auto count = [](const Ptr<BRepBody>& b) {
        Count c;
        for (auto& e : b->edges()->snapshot()) {
            auto g = e->geometry();
            if (host::core::Circle3D::cast(g)) ++c.circles;
            if (auto arc = host::core::Arc3D::cast(g)) {
                ++c.arcs;
                EXPECT_NEAR(arc->radius(), 1, 1e-12);
            }
        }
        return c;
    };
    // The half disc has one semicircle at the bottom and one at the top. Its chord and upright
    // edges are lines.
    auto h = count(half->bodies()->item(0));
    EXPECT_EQ(h.circles, 0);
    EXPECT_EQ(h.arcs, 2);
    // The plate is 1 thick and cut right through, so the hole has a rim on each side and both are
    // full circles.
    auto p = count(plate);
    EXPECT_EQ(p.circles, 2);
    EXPECT_EQ(p.arcs, 0);
}

// Contrasts two stores with different rules for a repeated key: a parameter name may be added
// once, while adding an attribute again replaces its value.
TEST_F(ModelTest, UserParametersAndAttributes) {
    auto params = design->userParameters();
    auto p = params->add("shelf_gap", ValueInput::createByReal(3.2), "mm", "gap");
    EXPECT_EQ(params->itemByName("shelf_gap"), p);
    EXPECT_EQ(params->itemByName("nope"), nullptr);
    // A real value is taken as it stands, whatever the unit: 3.2 with "mm" reads back as 3.2. The
    // unit concerns how the value is written, as the dump further down shows, where 0.3 is written
    // as 3 mm.
    EXPECT_NEAR(p->value(), 3.2, 1e-12);
    EXPECT_TRUE(p->value(4.0));
    EXPECT_EQ(p->unit(), "mm");
    EXPECT_EQ(p->comment(), "gap");
    EXPECT_THROW(params->add("shelf_gap", ValueInput::createByReal(1), "mm", ""), HostError);
    // An unknown unit is refused when the parameter is added. The name "x" is free, so the unit
    // must be the cause.
    EXPECT_THROW(params->add("x", ValueInput::createByReal(1), "furlong", ""), HostError);
    auto attrs = design->attributes();
    attrs->add("g", "n", "one");
    // The second add overwrites, so the count stays 1. The text has a line break and a two-byte
    // UTF-8 character, and both must come back unchanged.
    attrs->add("g", "n", "two\n\xc3\xa9");
    EXPECT_EQ(attrs->count(), 1u);
    EXPECT_EQ(attrs->itemByName("g", "n")->value(), "two\n\xc3\xa9");
    EXPECT_EQ(attrs->itemByName("g", "x"), nullptr);
}

// Attributes and object collections iterate over a snapshot, as every host
// collection does: a loop may delete or add what it walks.
TEST_F(ModelTest, LoopsOverAttributesAndObjectCollectionsMayChangeThem) {
    auto attrs = design->attributes();
    for (const char* n : {"a", "b", "c"}) attrs->add("g", n, n);
    std::vector<std::string> seen;
    for (const auto& a : *attrs) {
        seen.push_back(a->name());
        // Writes to another group under the same name while the walk is running, then deletes the
        // current attribute. A walk over the live list would lose entries or keep meeting new
        // ones.
        attrs->add("late", a->name(), "x");  // not visited by this loop
        EXPECT_TRUE(a->deleteMe());
    }
    EXPECT_EQ(seen, (std::vector<std::string>{"a", "b", "c"}));
    // Three were deleted and three added, all of the latter in the group "late".
    EXPECT_EQ(attrs->count(), 3u);
    // A group with no members gives an empty list.
    EXPECT_EQ(attrs->itemsByGroup("g").size(), 0u);

    auto coll = ObjectCollection::create();
    for (int i = 0; i < 3; ++i) coll->add(Vector3D::create(i, 0, 0));
    int visited = 0;
    for (const auto& item : *coll) {
        EXPECT_EQ(Vector3D::cast(item)->x(), visited);
        // Removes the front entry on each pass. A walk by index over the live collection would go
        // from x = 0 straight to x = 2; the snapshot still gives 0, 1, 2.
        EXPECT_TRUE(coll->removeByIndex(0));
        ++visited;
    }
    EXPECT_EQ(visited, 3);
    EXPECT_EQ(coll->count(), 0u);
}

}  // namespace

namespace {

// A quarter-disc bit swept around a rectangle whose lines are drawn in
// mixed directions: the mitred sweep's volume is the bit's area times the
// length of the rectangle its centroid runs around (Pappus for prisms cut at
// mitre planes).
TEST_F(ModelTest, SweepOfARoundBitAroundARectangleHasItsExactVolume) {
    // The path is a rectangle of 30 x 50 whose lower corner is at (5, 5) in x and z, and r is the
    // radius of the bit.
    const double m = 5, r = 1.2, L1 = 30, L2 = 50;
    auto in = root->constructionPlanes()->createInput();
    // Offsets the XZ plane to y = -1.8. The helper sp converts model points on that plane into
    // sketch points, so the outline can be written in model x and z.
    in->setByOffset(root->xZConstructionPlane(), ValueInput::createByReal(-1.8));
    auto path_sk = root->sketches()->add(root->constructionPlanes()->add(in));
    auto lines = path_sk->sketchCurves()->sketchLines();
    auto sp = [&](double x, double z) { return path_sk->modelToSketchSpace(P(x, -1.8, z)); };
    auto l1 = lines->addByTwoPoints(sp(m, m), sp(m + L1, m));
    auto l2 = lines->addByTwoPoints(sp(m + L1, m + L2), l1->endSketchPoint());  // drawn backwards
    // Since l2 was drawn from its far end, its start point is the corner this line has to begin
    // at. The path must be put in order by its shared points, not by the direction of the lines.
    auto l3 = lines->addByTwoPoints(l2->startSketchPoint(), sp(m, m + L2));
    lines->addByTwoPoints(l1->startSketchPoint(), l3->endSketchPoint());           // drawn backwards
    auto path = root->features()->createPath(l1, true);
    ASSERT_TRUE(path->isClosed());
    auto bin = root->constructionPlanes()->createInput();
    // The profile stands on the plane x = m, across the first line at its start.
    bin->setByOffset(root->yZConstructionPlane(), ValueInput::createByReal(m));
    auto bit_sk = root->sketches()->add(root->constructionPlanes()->add(bin));
    auto bp = [&](double y, double z) { return bit_sk->modelToSketchSpace(P(m, y, z)); };
    auto bl = bit_sk->sketchCurves()->sketchLines();
    // Two legs of length r leave the path's corner, one along z and one into the depth along y,
    // and the arc closes them into a quarter disc. The legs share their first point and the arc
    // uses their ends, so one closed profile results.
    auto a = bl->addByTwoPoints(bp(-1.8, m), bp(-1.8, m + r));
    auto b = bl->addByTwoPoints(a->startSketchPoint(), bp(-1.8 + r, m));
    // The arc's middle point lies at 45 degrees, so both of its offsets are r / sqrt(2), about
    // 0.849.
    const double h = r / std::sqrt(2.0);
    bit_sk->sketchCurves()->sketchArcs()->addByThreePoints(a->endSketchPoint(), bp(-1.8 + h, m + h),
                                                           b->endSketchPoint());
    ASSERT_EQ(bit_sk->profiles()->count(), 1u);
    auto sweeps = root->features()->sweepFeatures();
    auto si = sweeps->createInput(bit_sk->profiles()->item(0), path, FeatureOperations::NewBodyFeatureOperation);
    auto body = sweeps->add(si)->bodies()->item(0);
    const double kPi = 3.14159265358979323846;
    // The centroid of a quarter disc lies 4r / (3 pi), about 0.509, from each straight side. It
    // therefore runs around a rectangle smaller by 2c each way, 28.98 x 48.98. Times the area of
    // 1.131 this gives about 176.35.
    const double area = kPi * r * r / 4, c = 4 * r / (3 * kPi);
    EXPECT_NEAR(body->volume(), area * (2 * (L1 - 2 * c) + 2 * (L2 - 2 * c)), 1e-6);
    // The bit lies inside the path, so the path itself is the outer limit of the body in x and z.
    // In y the body reaches from -1.8 to -0.6.
    const util::WorldBox bx = box_of(body->boundingBox());
    EXPECT_NEAR(bx[0], m, 1e-9);
    EXPECT_NEAR(bx[3], m + L1, 1e-9);
    EXPECT_NEAR(bx[1], -1.8, 1e-9);
    EXPECT_NEAR(bx[4], -1.8 + r, 1e-9);
    EXPECT_NEAR(bx[2], m, 1e-9);
    EXPECT_NEAR(bx[5], m + L2, 1e-9);
}

// Routes a groove into the front of a door and then bevels the door's outer edges. The bevel has
// to find its edges among those the groove has added to the same face.
TEST_F(ModelTest, SweepCutAlongAClosedRectangleAndChamferFrontEdges) {
    // A door slab 40 x 60, 1.8 thick, front face at y = -1.8.
    auto in = root->constructionPlanes()->createInput();
    in->setByOffset(root->xZConstructionPlane(), ValueInput::createByReal(-1.8));
    auto front = root->constructionPlanes()->add(in);
    auto slab_sk = root->sketches()->add(root->xZConstructionPlane());
    slab_sk->sketchCurves()->sketchLines()->addTwoPointRectangle(slab_sk->modelToSketchSpace(P(0, 0, 0)),
                                                                 slab_sk->modelToSketchSpace(P(40, 0, 60)));
    auto ex = root->features()->extrudeFeatures();
    auto ei = ex->createInput(slab_sk->profiles()->item(0), FeatureOperations::NewBodyFeatureOperation);
    // The distance is negative so that the slab grows from y = 0 to y = -1.8, where the path and
    // the bit are drawn.
    ei->setDistanceExtent(false, ValueInput::createByReal(-1.8));
    auto slab = ex->add(ei)->bodies()->item(0);
    const double m = 5, before = slab->volume();
    // The route path: four lines sharing their points, counter-clockwise seen from the front.
    auto path_sk = root->sketches()->add(front);
    auto lines = path_sk->sketchCurves()->sketchLines();
    auto sp = [&](double x, double z) { return path_sk->modelToSketchSpace(P(x, -1.8, z)); };
    auto l1 = lines->addByTwoPoints(sp(m, m), sp(40 - m, m));
    auto l2 = lines->addByTwoPoints(l1->endSketchPoint(), sp(40 - m, 60 - m));
    auto l3 = lines->addByTwoPoints(l2->endSketchPoint(), sp(m, 60 - m));
    lines->addByTwoPoints(l3->endSketchPoint(), l1->startSketchPoint());
    auto path = root->features()->createPath(l1, true);
    // Starting from l1 alone, the path has gathered all four lines through the points they share.
    EXPECT_EQ(path->count(), 4u);
    EXPECT_TRUE(path->isClosed());
    // The bit: a 1 x 0.5 rectangle across the first line at its start, reaching inside.
    auto bin = root->constructionPlanes()->createInput();
    bin->setByOffset(root->yZConstructionPlane(), ValueInput::createByReal(m));
    auto bit_sk = root->sketches()->add(root->constructionPlanes()->add(bin));
    // The bit spans y from -1.8 to -1.3 and z from 5 to 6: 0.5 deep and 1 wide, on the inner side
    // of the path.
    bit_sk->sketchCurves()->sketchLines()->addTwoPointRectangle(bit_sk->modelToSketchSpace(P(m, -1.8, m)),
                                                                bit_sk->modelToSketchSpace(P(m, -1.3, m + 1)));
    auto sweeps = root->features()->sweepFeatures();
    auto si = sweeps->createInput(bit_sk->profiles()->item(0), path, FeatureOperations::CutFeatureOperation);
    si->participantBodies({slab});
    sweeps->add(si);
    // The groove is a frame between 30 x 50 and 28 x 48, an area of 1500 - 1344 = 156. At 0.5 deep
    // it removes 78.
    double band = (40 - 2 * m) * (60 - 2 * m) - (40 - 2 * m - 2) * (60 - 2 * m - 2);
    EXPECT_NEAR(before - slab->volume(), band * 0.5, 1e-6);
    EXPECT_EQ(root->bRepBodies()->count(), 1u);

    // Chamfer the four outer front edges, found by their vertices.
    auto edges = ObjectCollection::create();
    for (auto& e : slab->edges()->snapshot()) {
        auto a = e->startVertex()->geometry(), b = e->endVertex()->geometry();
        // Keeps edges with both ends on the front face at y = -1.8. The edges of the groove on
        // that face pass this test too, so a second one follows.
        if (std::fabs(a->y() + 1.8) > 1e-3 || std::fabs(b->y() + 1.8) > 1e-3) continue;
        bool on_edge = false;
        // Pairs a coordinate getter with a limit: x = 0, x = 40, z = 0 and z = 60. Both ends must
        // lie on the same limit, which holds for the outline of the door and not for the groove 5
        // further in.
        for (auto [get, v] : std::vector<std::pair<double (host::core::Point3D::*)() const, double>>{
                 {&host::core::Point3D::x, 0}, {&host::core::Point3D::x, 40}, {&host::core::Point3D::z, 0}, {&host::core::Point3D::z, 60}})
            if (std::fabs(((*a).*get)() - v) < 1e-3 && std::fabs(((*b).*get)() - v) < 1e-3) on_edge = true;
        if (on_edge) edges->add(e);
    }
    ASSERT_EQ(edges->count(), 4u);
    auto ch = root->features()->chamferFeatures();
    auto ci = ch->createInput(edges, true);
    // A bevel of 0.2 removes a triangle of 0.2 x 0.2 / 2 = 0.02 along a length of 200, about 4. At
    // the four corners neighbouring bevels overlap by roughly 0.003 each, which the tolerance of
    // 0.02 allows for.
    ci->setToEqualDistance(ValueInput::createByReal(0.2));
    double v0 = slab->volume();
    ch->add(ci);
    EXPECT_NEAR(v0 - slab->volume(), 0.02 * (2 * 40 + 2 * 60), 0.02);
    // The slab is still the first body on the same handle after a sweep cut and a chamfer.
    EXPECT_EQ(root->bRepBodies()->item(0), slab);
}

// Makes modelling calls fail by order, first through rules for single members and then through the
// design profile, and checks that a refused call has changed nothing.
TEST_F(ModelTest, FaultRulesAndProfilesReachModellingCalls) {
    auto b = box_body(root, 0, 0, 1, 1, 0, 1, "Panel");
    host::test::FaultRule refuse;
    refuse.member = "BRepBody::name";
    // Refuse makes the setter return false without throwing, so a caller that ignores the result
    // would miss it. The rule is cleared before the name is read back.
    refuse.effect = host::test::Effect::Refuse;
    host::test::add_fault(refuse);
    EXPECT_FALSE(b->name("Other"));
    host::test::clear_faults();
    EXPECT_EQ(b->name(), "Panel");
    host::test::FaultRule box;
    box.member = "BRepBody::boundingBox";
    // Ties the rule to the object called "Panel". No effect is set here, and the default one
    // throws with the kind given.
    box.object_name = "Panel";
    box.kind = ErrorKind::Failed;
    host::test::add_fault(box);
    EXPECT_THROW(b->boundingBox(), HostError);
    host::test::clear_faults();
    host::test::DesignProfile p;
    p.new_body_extrude_gives_none = true;
    p.suffix_repeated_names = true;
    host::test::set_design_profile(p);
    auto sk = xy_sketch(5);
    sk->sketchCurves()->sketchLines()->addTwoPointRectangle(P(0, 0), P(1, 1));
    // The add succeeds and returns a feature, yet its body list is empty, so callers must look at
    // the count before taking item(0). The panel made earlier is still the one body there.
    auto f = root->features()->extrudeFeatures()->add(extrude(sk->profiles()->item(0), FeatureOperations::NewBodyFeatureOperation, 1));
    EXPECT_EQ(f->bodies()->count(), 0u);
    EXPECT_EQ(root->bRepBodies()->count(), 1u);
    auto s2 = xy_sketch(6);
    // Repeated sketch names get a suffix with this switch on, in the same form as component names.
    sk->name("Board");
    s2->name("Board");
    EXPECT_EQ(s2->name(), "Board (1)");
}

}  // namespace

namespace {

// Compares a whole dump with fixed text. A change to the format, to the order of sections or to
// the way numbers are written has to be made in the expected text as well.
TEST_F(ModelTest, DesignDumpIsDeterministicText) {
    // The transform is built in a lambda called on the spot, which keeps the helper matrix out of
    // the test's scope.
    auto occ = root->occurrences()->addNewComponent([] {
        auto m = Matrix3D::create();
        m->translation(Vector3D::create(10, 0, 0));
        return m;
    }());
    occ->component()->name("Cab");
    auto b = box_body(occ->component(), 0, 0, 1.8, 56, 0, 72, "Side");
    // The value contains double quotes, which the dump prints as they are between its single
    // quotes.
    b->attributes()->add("morvel", "part", "side \"L\"");
    auto sk = occ->component()->sketches()->add(occ->component()->xYConstructionPlane());
    sk->name("Marks");
    sk->sketchCurves()->sketchLines()->addByTwoPoints(P(0, 0), P(1, 0))->isConstruction(true);
    design->userParameters()->add("gap", ValueInput::createByReal(0.3), "mm", "");
    // The sketch "Sketch1", the plane "Plane1" and the feature "Extrude1" were not drawn by this
    // test: they come from box_body and are part of what it leaves in the component. The volume is
    // 1.8 x 56 x 72 = 7257.6, and the parameter's 0.3 appears as 3 mm in its expression.
    std::string want =
        "design intent 0\n"
        "component 'Root'\n"
        "  occurrence 'Cab:1' light on transform [1.0, 0.0, 0.0, 10.0, 0.0, 1.0, 0.0, 0.0, 0.0, 0.0, 1.0, 0.0]\n"
        "component 'Cab'\n"
        "  body 'Side' box (0.0, 0.0, 0.0) - (1.8, 56.0, 72.0) volume 7257.6 material none appearance none opacity 1.0 light on\n"
        "    attribute 'morvel' 'part' = 'side \"L\"'\n"
        "  sketch 'Sketch1' on 'Plane1' visible yes\n"
        "    line (0.0, 0.0, 0.0) - (1.8, 0.0, 0.0)\n"
        "    line (1.8, 0.0, 0.0) - (1.8, 56.0, 0.0)\n"
        "    line (1.8, 56.0, 0.0) - (0.0, 56.0, 0.0)\n"
        "    line (0.0, 56.0, 0.0) - (0.0, 0.0, 0.0)\n"
        "  sketch 'Marks' on XY visible yes\n"
        "    line (0.0, 0.0, 0.0) - (1.0, 0.0, 0.0) construction\n"
        "  plane 'Plane1' origin (0.0, 0.0, 0.0) normal (0.0, 0.0, 1.0) light on\n"
        "  feature 'Extrude1' ExtrudeFeature bodies ['Side']\n"
        "parameter 'gap' 0.3 unit 'mm' expression '3 mm' comment ''\n";
    EXPECT_EQ(host::test::dump_design(design), want);
}

}  // namespace

namespace {

// The tool belongs to the root and the body to a placed component. Both must be brought into one
// frame before they are cut or joined, or they would miss each other by 100.
TEST_F(ModelTest, ToolsOfAnotherComponentActWhereTheyStandInTheWorld) {
    auto m = Matrix3D::create();
    m->translation(Vector3D::create(100, 0, 0));
    auto occ = root->occurrences()->addNewComponent(m);
    auto panel = box_body(occ->component(), 0, 0, 10, 10, 0, 1, "Panel");  // world x 100..110
    // A hole sketched in the root at world x = 105 cuts the panel of the placed component.
    auto sk = xy_sketch(1);
    sk->sketchCurves()->sketchCircles()->addByCenterRadius(P(105, 5), 1);
    auto in = extrude(sk->profiles()->item(0), FeatureOperations::CutFeatureOperation, -1);
    // The participant is given as the proxy here, where the split test above passes the native
    // body. The result is read from the native body: the hole at world x = 105 is at 5 in its
    // frame.
    in->participantBodies({panel->createForAssemblyContext(occ)});
    root->features()->extrudeFeatures()->add(in);
    EXPECT_NEAR(panel->volume(), 100 - M_PI, 1e-6);
    // A root body joined into the panel lands where it stood.
    auto block = box_body(root, 110, 0, 112, 10, 0, 1, "Block");
    auto tools = ObjectCollection::create();
    tools->add(block);
    // The combine is made in the panel's own component, while its tool stands in the root at world
    // x from 110 to 112. That is 10 to 12 locally, so the panel now ends at 12.
    auto cin = occ->component()->features()->combineFeatures()->createInput(panel, tools);
    occ->component()->features()->combineFeatures()->add(cin);
    EXPECT_FALSE(block->isValid());
    auto bx = box_of(panel->boundingBox());
    EXPECT_NEAR(bx[0], 0, 1e-9);
    EXPECT_NEAR(bx[3], 12, 1e-9);
}

}  // namespace

namespace {

// Runs one walk inside another over the same collection, then a walk that deletes what it visits.
// Each loop has to keep its own place and its own list.
TEST_F(ModelTest, CollectionsIterateSnapshotsThatNest) {
    auto b = box_body(root, 0, 0, 1, 1, 0, 1);
    int pairs = 0;
    for (auto& f : *b->faces())
        for (auto& g : *b->faces())
            if (f != g) ++pairs;
    // Six faces, each paired with the five others, make 30. The comparison works by handle, since
    // both loops receive the same face objects.
    EXPECT_EQ(pairs, 30);
    int seen = 0;
    for (auto& body : *root->bRepBodies()) {
        body->deleteMe();  // the walk goes on over what it started with
        ++seen;
    }
    EXPECT_EQ(seen, 1);
    EXPECT_EQ(root->bRepBodies()->count(), 0u);
}

}  // namespace

namespace {

// Transfers a body to a component that stands 50 higher, once as a copy and once as a move. The
// world position has to stay, so the coordinates inside the component must change by -50.
TEST_F(ModelTest, MoveAndCopyToComponentKeepTheWorldPlace) {
    auto m = Matrix3D::create();
    m->translation(Vector3D::create(0, 0, 50));
    auto occ = root->occurrences()->addNewComponent(m);
    auto b = box_body(root, 0, 0, 1, 1, 0, 1, "Loose");
    b->attributes()->add("a", "b", "c");
    // Copying takes the component and gives a new body with the name and attributes; moving,
    // below, takes the occurrence and keeps the handle.
    auto copy = b->copyToComponent(occ->component());
    EXPECT_NE(copy, b);
    EXPECT_EQ(copy->name(), "Loose");
    EXPECT_EQ(copy->attributes()->itemByName("a", "b")->value(), "c");
    // Read through a proxy, because the native body would report its place within the component,
    // which is 50 lower.
    EXPECT_NEAR(copy->createForAssemblyContext(occ)->boundingBox()->minPoint()->z(), 0, 1e-12);
    EXPECT_EQ(b->moveToComponent(occ), b);
    EXPECT_EQ(b->parentComponent(), occ->component());
    EXPECT_EQ(root->bRepBodies()->count(), 0u);
    // The copy came first and has index 0, so the moved body follows at 1, and the root is left
    // without bodies.
    EXPECT_EQ(occ->component()->bRepBodies()->item(1), b);
    EXPECT_NEAR(b->boundingBox()->minPoint()->z(), -50, 1e-12);  // native frame
    EXPECT_NEAR(b->createForAssemblyContext(occ)->boundingBox()->minPoint()->z(), 0, 1e-12);  // same world place
}

}  // namespace

namespace {

// Uses plain TEST without the fixture, because the reset with a profile must itself be the start
// of the test. It shows that the switches set one by one elsewhere can also come from JSON.
TEST(ModelProfile, TheResetProfileDrivesTheModellingSwitches) {
    // Each transition is a triple of start, target and answer. Giving false for intent_read_throws
    // leaves that switch off, so the intent can be read below.
    host::test::reset(nlohmann::json::parse(R"({
        "transitions": [[2, 0, "refuse"], [2, 1, "mislead:2"]],
        "suffix_repeated_names": true,
        "failing_component": "Broken",
        "intent_read_throws": false,
        "missing_white_template": true})"));
    auto design = Design::create();
    design->designIntent(2);
    EXPECT_FALSE(design->designIntent(0));
    // The change to 1 is accepted but leads to 2, so a caller has to read the intent back to know.
    // The refusal before it left the design at 2, where this rule starts.
    EXPECT_TRUE(design->designIntent(1));
    EXPECT_EQ(design->designIntent(), 2);
    auto occ = design->rootComponent()->occurrences()->addNewComponent(Matrix3D::create());
    occ->component()->name("Broken");
    // Index 1, as the root is at 0. The rule goes by the component's name, so giving the name
    // still works and the next reading of it throws.
    EXPECT_THROW(design->allComponents()->item(1)->name(), HostError);
    EXPECT_EQ(host::core::MaterialLibraries::instance()->item(0)->appearances()->itemByName(
                  std::string(host::core::WHITE_TEMPLATE_NAME)),
              nullptr);
    // A reset without a profile lifts the failure while the design stays usable: the name had been
    // stored all along.
    host::test::reset();
    EXPECT_EQ(design->allComponents()->item(1)->name(), "Broken");
}

}  // namespace
