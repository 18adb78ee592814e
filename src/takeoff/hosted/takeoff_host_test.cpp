// CTest label: cutlist
// The cut-list engine on bodies of the headless host: names, materials, own
// appearances, band attributes and tight boxes, including a cabinet placed
// at an angle in an occurrence.
#include <gtest/gtest.h>

#include <cmath>

#include "host/cam/test_support_cam.h"
#include "host/core/materials.h"
#include "host/fusion/test_support_model.h"
#include "takeoff/hosted/host_body.h"
#include "takeoff/takeoff.h"

using namespace host::testing_model;
using host::core::Matrix3D;
using host::core::Vector3D;
using takeoff::TakeoffGenerator;

namespace {

Ptr<host::core::Material> material(const std::string& name) {
    return host::test::make_material(name);
}

Ptr<host::core::Appearance> appearance(const std::string& name) {
    return host::test::make_appearance(name);
}

class TakeoffHost : public ::testing::Test {
protected:
    void SetUp() override {
        host::test::reset_all();
        host::test::reset_model();
        design = Design::create();
        root = design->rootComponent();
    }
    Ptr<Design> design;
    Ptr<Component> root;
};

}  // namespace

TEST_F(TakeoffHost, ReadsNamesMaterialsFinishesAttributesAndBoxes) {
    auto side = box_body(root, 0, 0, 56, 72, 0, 1.8, "Cabinet_Left_Side");
    side->material(material("Birch Plywood"));
    side->attributes()->add("morvel.bandrules", "sides", "ns");
    auto door = box_body(root, 100, 0, 139.7, 71.6, 0, 1.9, "Door_Left");
    door->material(material("MDF"));
    door->appearance(appearance("Washed Oak"));
    auto stile = box_body(root, 200, 0, 204.5, 76.2, 0, 1.9, "Face_Frame_Stile_L");
    stile->material(material("Maple"));
    auto bare = box_body(root, 300, 0, 310, 20, 0, 1.8, "");

    TakeoffGenerator g(design, units::Unit::Mm);
    g.extract_components_from_bodies(takeoff::host_bodies({side, door, stile, bare}));
    ASSERT_EQ(g.components.size(), 3u);
    const auto& s = *g.components[0];
    EXPECT_EQ(s.name, "Cabinet_Left_Side");
    EXPECT_EQ(s.material, "Birch Plywood");
    EXPECT_EQ(s.color, "");
    EXPECT_NEAR(s.width, 720, 1e-9);
    EXPECT_NEAR(s.height, 560, 1e-9);
    EXPECT_NEAR(s.thickness_cm, 1.8, 1e-9);
    // The attribute wins over the name; its N and S run along the part's own
    // width (56 along x), which is the cut list's height: E and W there.
    EXPECT_EQ(s.banded_edges, "EW");
    EXPECT_TRUE(s.grain_locked);      // birch
    EXPECT_EQ(s.combo_key(), "Birch Plywood|1.8|");
    const auto& d = *g.components[1];
    EXPECT_EQ(d.color, "Washed Oak");
    EXPECT_EQ(d.combo_key(), "MDF|1.9|Washed Oak");
    EXPECT_EQ(g.components[2]->material, "Unknown");
    ASSERT_EQ(g.lumber_components.size(), 1u);
    EXPECT_NEAR(g.lumber_components[0]->length_cm, 76.2, 1e-9);
    EXPECT_TRUE(g.measure_warnings.empty());

    // a deleted body is skipped silently
    auto gone = box_body(root, 400, 0, 410, 20, 0, 1.8, "Shelf");
    gone->deleteMe();
    TakeoffGenerator h(design, units::Unit::Cm);
    h.extract_components_from_bodies(takeoff::host_bodies({gone}));
    EXPECT_TRUE(h.components.empty());
    const auto rows = h.scan_material_combos(takeoff::host_bodies({side, door, gone}));
    ASSERT_EQ(rows.size(), 2u);
}

// A cabinet turned 30 degrees in its occurrence: its panels measure their true
// size (the world box of a turned panel is larger), and the combination key
// keeps the real thickness.
TEST_F(TakeoffHost, TurnedOccurrenceMeasuresTheNativePanel) {
    auto t = Matrix3D::create();
    t->setToRotation(M_PI / 6, Vector3D::create(0, 0, 1), P(0, 0, 0));
    auto occ = root->occurrences()->addNewComponent(t);
    auto native = box_body(occ->component(), 0, 0, 1.8, 56, 0, 72, "Cabinet_Left_Side");
    native->material(material("Plywood"));
    auto proxy = occ->bRepBodies()->item(0);
    ASSERT_TRUE(proxy);
    auto wb = box_of(proxy->boundingBox());
    ASSERT_GT(wb[3] - wb[0], 20.0);  // the world box is far wider than the panel

    TakeoffGenerator g(design, units::Unit::Cm);
    g.extract_components_from_bodies(takeoff::host_bodies({proxy}));
    ASSERT_EQ(g.components.size(), 1u);
    EXPECT_NEAR(g.components[0]->width, 72, 1e-9);
    EXPECT_NEAR(g.components[0]->height, 56, 1e-9);
    EXPECT_NEAR(g.components[0]->thickness, 1.8, 1e-9);
    EXPECT_EQ(g.components[0]->combo_key(), "Plywood|1.8|");
    EXPECT_TRUE(g.measure_warnings.empty());

    // A panel drawn askew inside its own component still measures large: the
    // engine warns about it.
    auto skew_occ = root->occurrences()->addNewComponent(Matrix3D::create());
    auto c = skew_occ->component();
    auto skew = box_body(c, 0, 0, 56, 1.8, 0, 72, "Cabinet_Right_Side");
    auto rot = Matrix3D::create();
    rot->setToRotation(M_PI / 4, Vector3D::create(0, 0, 1), P(0, 0, 0));
    auto coll = host::core::ObjectCollection::create();
    coll->add(skew);
    auto mv = c->features()->moveFeatures();
    mv->add(mv->createInput(coll, rot));
    TakeoffGenerator w(design, units::Unit::Cm);
    w.extract_components_from_bodies(takeoff::host_bodies({skew}));
    ASSERT_EQ(w.measure_warnings.size(), 1u);
    EXPECT_NE(w.measure_warnings[0].find("Cabinet_Right_Side"), std::string::npos);
}

namespace {

// Askew or square: a body's largest face and its edges against its box, not
// how much of the box it fills. A plain panel turned 10 degrees in its
// component (it fills about 73 % of its box) or tilted 10 degrees is warned,
// named by its cabinet; a top whose cut-out takes half its area (50 %) and an
// L-shaped corner base are not.
TEST_F(TakeoffHost, AnAskewPanelIsWarnedAndAPartWithACutOutIsNot) {
    auto turned = [&](const Ptr<BRepBody>& b, double angle, const Ptr<Vector3D>& axis) {
        auto rot = Matrix3D::create();
        rot->setToRotation(angle, axis, P(0, 0, 0));
        auto coll = host::core::ObjectCollection::create();
        coll->add(b);
        auto mv = b->parentComponent()->features()->moveFeatures();
        mv->add(mv->createInput(coll, rot));
        return b;
    };
    auto cabinet = [&](const std::string& name) {
        auto o = root->occurrences()->addNewComponent(Matrix3D::create());
        o->component()->name(name);
        return o->component();
    };
    const double ten = 10.0 * M_PI / 180.0;
    auto top = box_body(cabinet("Cabinet 3"), 0, 0, 80, 60, 0, 1.8, "Cabinet_Top");
    host::camtest::recess(top, 10, 10, 70, 50, 1.8, 1.8);  // 2400 of 4800 cm2 cut out
    auto corner = box_body(cabinet("Cabinet 4"), 0, 0, 99.4, 99.4, 0, 1.8, "Cabinet_Base");
    host::camtest::recess(corner, 60, 60, 99.4, 99.4, 1.8, 1.8);
    struct Case {
        Ptr<BRepBody> body;
        const char* warned;  // the name the warning gives, or none
    };
    const std::vector<Case> cases = {
        {turned(box_body(cabinet("Cabinet 1"), 0, 0, 60, 40, 0, 1.8, "Cabinet_Shelf"), ten, Vector3D::create(0, 0, 1)),
         "\"Cabinet 1 / Cabinet_Shelf\" lies askew"},
        {turned(box_body(cabinet("Cabinet 2"), 0, 0, 60, 40, 0, 1.8, "Cabinet_Shelf"), ten, Vector3D::create(1, 0, 0)),
         "\"Cabinet 2 / Cabinet_Shelf\" lies askew"},
        {top, nullptr},
        {corner, nullptr},
        {box_body(cabinet("Cabinet 5"), 0, 0, 60, 40, 0, 1.8, "Cabinet_Shelf"), nullptr},
    };
    for (const auto& c : cases) {
        TakeoffGenerator g(design, units::Unit::Cm);
        g.extract_components_from_bodies(takeoff::host_bodies({c.body}));
        const std::string said = g.measure_warnings.empty() ? "" : g.measure_warnings[0];
        if (c.warned) {
            ASSERT_EQ(g.measure_warnings.size(), 1u) << c.warned;
            EXPECT_NE(said.find(c.warned), std::string::npos) << said;
        } else {
            EXPECT_TRUE(g.measure_warnings.empty()) << c.body->name() << ": " << said;
        }
    }
}

}  // namespace
