// CTest label: tall_units
// The fridge builder: the surround with both, one or no legs and its
// refusals.
#include "morvel/builders/test_support_dialog.h"

namespace morvel::builders::testing {
namespace {

// Builds surrounds 200 high, 60 deep and 1.6 thick, while the tests vary legs, width, box height
// and back. Builds within a test add to the same `bodies`, so it is cleared between them.
class FridgeSurround : public DialogTest {
protected:
    BuildStatus build(bool left = true, bool right = true, double W = 60, double top_box = 40,
                      std::optional<double> bt = 0.6) {
        return builder._build_fridge_cabinet(ui(), design, {}, comp, floor, W, 200, 60, 1.6, top_box, 1.8,
                                             units::Unit::Cm, bodies, bt, left, right);
    }
};

TEST_F(FridgeSurround, WorkedExample) {
    ASSERT_TRUE(build().built);
    expect_box(body(comp, "Fridge_Left_Leg"), {0, 0, 0, 5, 60, 200});
    expect_box(body(comp, "Fridge_Right_Leg"), {55, 0, 0, 60, 60, 200});
    // The 0.6 back leaves 59.4 of the depth, and a box of 40 under H 200 starts at 160.
    expect_box(body(comp, "Fridge_TopBox_Bottom"), {5, 0, 160, 55, 59.4, 161.6});
    expect_box(body(comp, "Fridge_TopBox_Top"), {5, 0, 198.4, 55, 59.4, 200});
    expect_box(body(comp, "Fridge_TopBox_Left_Side"), {5, 0, 161.6, 6.6, 59.4, 198.4});
    expect_box(body(comp, "Fridge_TopBox_Right_Side"), {53.4, 0, 161.6, 55, 59.4, 198.4});
    expect_box(body(comp, "Fridge_TopBox_Back"), {5, 59.4, 160, 55, 60, 200});
    // Two legs and five box panels fill indexes 0 to 6, so the door starts at 7.
    ASSERT_GE(bodies.size(), 8u) << (box_texts().empty() ? "" : box_texts().back());
    EXPECT_EQ(bodies[7]->name().rfind("Cabinet_Door", 0), 0u);
    util::WorldBox door = box_of(bodies[7]->boundingBox());
    EXPECT_GT(door[0], 5.0);
    EXPECT_LT(door[3], 55.0);
    EXPECT_GE(door[2], 160.0 - 1e-9);
}

TEST_F(FridgeSurround, DroppedLegsClampsAndRefusals) {
    ASSERT_TRUE(build(true, false).built);
    expect_box(body(comp, "Fridge_TopBox_Right_Side"), {58.4, 0, 161.6, 60, 59.4, 198.4});
    EXPECT_FALSE(body(comp, "Fridge_Right_Leg"));
    // The second build reuses the panel names, so it gets its own component to be looked up in.
    comp = new_component("No legs, deep box, no back");
    floor = comp->xYConstructionPlane();
    bodies.clear();
    // The 190 is cut to 180, putting the box floor at 20; with no back thickness given the back
    // takes 1.6, leaving 58.4.
    ASSERT_TRUE(build(false, false, 60, 190, std::nullopt).built);
    EXPECT_EQ(bodies.front()->name(), "Fridge_TopBox_Bottom");
    expect_box(body(comp, "Fridge_TopBox_Bottom"), {0, 0, 20, 60, 58.4, 21.6});
    // Between two legs these widths leave about 3.2, 0 and -6, none of them more than the 3.2 the
    // sides take.
    for (double W : {13.2, 10.0, 4.0}) {
        bodies.clear();
        const auto before = box_texts().size();
        EXPECT_FALSE(build(true, true, W).built) << W;
        EXPECT_TRUE(bodies.empty());
        ASSERT_EQ(box_texts().size(), before + 1);
        EXPECT_EQ(box_texts().back().rfind("Fridge cabinet creation failed: the top box", 0), 0u);
    }
}

}  // namespace
}  // namespace morvel::builders::testing
