// CTest label: host_model
// Value types: copies on read, matrix composition and inversion, frame
// alignment, rotation sense, rigidity, and value inputs with units.
#include <gtest/gtest.h>

#include <cmath>

#include "host/core/geometry.h"

using namespace host::core;
using host::HostError;

namespace {

// Compares within 1e-12 because a matrix built from M_PI / 2 leaves tiny residues where exact
// arithmetic would give 0, so plain equality would fail on correct results.
void expect_point(const host::Ptr<Point3D>& p, double x, double y, double z) {
    EXPECT_NEAR(p->x(), x, 1e-12);
    EXPECT_NEAR(p->y(), y, 1e-12);
    EXPECT_NEAR(p->z(), z, 1e-12);
}

TEST(Geometry, GettersGiveCopies) {
    auto m = Matrix3D::create();
    auto t = m->translation();
    t->x(5);
    EXPECT_EQ(m->translation()->x(), 0);  // nothing changes until written back
    m->translation(t);
    // Row 0, column 3 is the x part of the translation, so the write-back shows up in the raw cell
    // as well.
    EXPECT_EQ(m->getCell(0, 3), 5);
    auto box = BoundingBox3D::create(Point3D::create(0, 0, 0), Point3D::create(1, 2, 3));
    // The write lands on a temporary copy of the corner, so the box still reports 0 on the next
    // read.
    box->minPoint()->x(-10);
    EXPECT_EQ(box->minPoint()->x(), 0);
    auto v = Vector3D::create(3, 4, 0);
    auto n = v->copy();
    // Normalising the copy must leave v alone: it keeps its length of 5, from 3 and 4.
    EXPECT_TRUE(n->normalize());
    EXPECT_EQ(v->length(), 5);
    // A default vector has zero length and so no direction; normalize answers false instead of
    // dividing by zero.
    EXPECT_FALSE(Vector3D::create()->normalize());
    expect_point(Point3D::create(1, 2, 3)->transformed(*m), 6, 2, 3);
}

TEST(Geometry, RotationAlignmentCompositionAndInverse) {
    // Counter-clockwise seen from +z: x goes to y.
    auto r = Matrix3D::create();
    r->setToRotation(M_PI / 2, Vector3D::create(0, 0, 1), Point3D::create(1, 0, 0));
    // Relative to the pivot (1, 0, 0) the point is at (1, 0, 0); a quarter turn makes that (0, 1,
    // 0), and adding the pivot back gives (1, 1, 0).
    expect_point(Point3D::create(2, 0, 0)->transformed(*r), 1, 1, 0);
    EXPECT_TRUE(r->isRigid());
    // Align the frame (u, v, n) at o onto the world axes.
    auto a = Matrix3D::create();
    a->setToAlignCoordinateSystems(Point3D::create(5, 5, 0), Vector3D::create(0, 1, 0), Vector3D::create(-1, 0, 0),
                                   Vector3D::create(0, 0, 1), Point3D::create(0, 0, 0), Vector3D::create(1, 0, 0),
                                   Vector3D::create(0, 1, 0), Vector3D::create(0, 0, 1));
    expect_point(Point3D::create(5, 7, 0)->transformed(*a), 2, 0, 0);  // 2 along u
    // transformBy applies the argument after this matrix.
    auto t = Matrix3D::create();
    t->translation(Vector3D::create(0, 0, 10));
    auto c = r->copy();
    c->transformBy(t);
    expect_point(Point3D::create(2, 0, 0)->transformed(*c), 1, 1, 10);
    auto inv = c->copy();
    // An ASSERT, since the check after it means nothing if the inversion failed.
    ASSERT_TRUE(inv->invert());
    expect_point(Point3D::create(1, 1, 10)->transformed(*inv), 2, 0, 0);
    // Rigidity: scale, shear and mirror are not rigid.
    struct Case {
        int row, col;
        double v;
        bool rigid;
    };
    // Each case changes one cell of the identity. The 2 stretches x, the 0.1 shears, and the -1
    // keeps lengths but flips handedness; cell (1, 3) is a translation, which leaves the matrix
    // rigid at any size.
    for (const Case& k : {Case{0, 0, 2, false}, Case{0, 1, 0.1, false}, Case{2, 2, -1, false}, Case{1, 3, 7, true}}) {
        auto m = Matrix3D::create();
        m->setCell(k.row, k.col, k.v);
        EXPECT_EQ(m->isRigid(), k.rigid) << k.row << "," << k.col;
    }
    EXPECT_THROW(Matrix3D::create()->setCell(4, 0, 1), HostError);
}

TEST(Geometry, ValueInputsHoldCentimetres) {
    struct Case {
        const char* text;
        double cm;
    };
    // A bare number is read as centimetres, and blanks around the text or a missing blank before
    // the unit do no harm: 2in is 2 * 2.54 = 5.08.
    for (const Case& c : {Case{"18 mm", 1.8}, Case{"1.8", 1.8}, Case{"2in", 5.08}, Case{"-3 cm", -3}, Case{"0.5 m", 50},
                          Case{" 1e1 mm ", 1}})
        EXPECT_NEAR(ValueInput::createByString(c.text)->centimetres(), c.cm, 1e-12) << c.text;
    for (const char* bad : {"", "abc", "12 furlongs", "1..2", "nan"})
        EXPECT_THROW(ValueInput::createByString(bad)->centimetres(), HostError) << bad;
    EXPECT_EQ(ValueInput::createByReal(2.5)->centimetres(), 2.5);
    EXPECT_THROW(ValueInput::createByReal(INFINITY)->centimetres(), HostError);
}

TEST(Geometry, CollectionsAndCasts) {
    auto c = ObjectCollection::create();
    auto p = Point3D::create();
    EXPECT_TRUE(c->add(p));
    EXPECT_FALSE(c->add(nullptr));
    EXPECT_EQ(c->count(), 1u);
    EXPECT_EQ(c->item(1), nullptr);
    // Pointer equality: the collection hands back the object that was added, not a copy of it.
    EXPECT_EQ(Point3D::cast(c->item(0)), p);
    EXPECT_EQ(Vector3D::cast(c->item(0)), nullptr);
    EXPECT_EQ(Line3D::cast(nullptr), nullptr);
    auto circle = Circle3D::create(p, Vector3D::create(0, 0, 1), 2);
    EXPECT_EQ(circle->objectType(), Circle3D::classType());
    EXPECT_EQ(Arc3D::cast(circle), nullptr);
    EXPECT_THROW(Circle3D::create(p, Vector3D::create(0, 0, 1), 0), HostError);
}

}  // namespace
