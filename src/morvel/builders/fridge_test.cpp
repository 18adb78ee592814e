// CTest label: tall_units
// The fridge builder: the tall-neighbour test with its trace, and the
// surround with both, one or no legs and its refusals.
#include "morvel/builders/test_support_dialog.h"

namespace morvel::builders::testing {
namespace {

class Fridge : public DialogTest {
protected:
    void SetUp() override {
        DialogTest::SetUp();
        // The texts of a rectangle are its index; "T" texts parse as a tower,
        // "H<n>" as a height.
        builder.rect_texts_stand_in = [this](const BatchRect& r, std::optional<double>) {
            ++lookups;
            return texts_of(r);
        };
        builder.parse_stand_in = [](const std::vector<std::string>& t) {
            util::OrderedJson o = {{"kind", nullptr}, {"height_cm", nullptr}};
            if (t[0] == "T") o["kind"] = "tower";
            if (t[0][0] == 'H') o["height_cm"] = std::stod(t[0].substr(1));
            return o;
        };
    }
    std::function<std::vector<std::string>(const BatchRect&)> texts_of = [](const BatchRect&) {
        return std::vector<std::string>{};
    };
    int lookups = 0;
    std::pair<bool, bool> test(const std::vector<BatchRect>& rects, std::optional<double> ui_h = std::nullopt) {
        return builder._fridge_tall_neighbors(rects, 0, {100, 0, 0}, std::nullopt, std::nullopt, 60, 60, ui_h, 200);
    }
    static BatchRect at(double ox, double w = 60, double d = 60, double oy = 0) {
        return {.w = w, .d = d, .ox = ox, .oy = oy};
    }
};

TEST_F(Fridge, TallNeighboursOnEachSideWithTheirTrace) {
    texts_of = [](const BatchRect& r) { return std::vector<std::string>{r.ox < 100 ? "T" : "H150"}; };
    // A tower flush left, a 150 cm unit 1.9 cm off the right side (not tall
    // enough), one 10 cm beyond (traced), one 20 cm beyond (not traced).
    auto r = test({at(100), at(40), at(161.9), at(170), at(180)});
    EXPECT_EQ(r, std::pair(true, false));
    EXPECT_EQ(lookups, 2);
    EXPECT_TRUE(logged("Fridge #0 smart-sides scan: W=60.0 D=60.0 origin=(100.0,0.0,0.0) wdir=None ddir=None "
                       "fridge_h=200.0 ui_h=None tall_thresh=160.0 (of 5 rects)"));
    EXPECT_TRUE(logged("  nb#1: lx=[-60.0,0.0] ly=[0.0,60.0] depth_ov=60.0 (need>18.0) side=left kind=tower "
                       "eff_h=None tall=True"));
    EXPECT_TRUE(logged("  nb#2: lx=[61.9,121.9] ly=[0.0,60.0] depth_ov=60.0 (need>18.0) side=right kind=None "
                       "eff_h=150.0 tall=False"));
    EXPECT_TRUE(logged("  nb#3: lx=[70.0,130.0] ly=[0.0,60.0] depth_ov=60.0 (need>18.0) side=None kind=None "
                       "eff_h=None tall=None"));
    EXPECT_FALSE(logged("  nb#4:"));
    EXPECT_TRUE(logged("Fridge #0 smart-sides result: skip_left=True skip_right=False -> build_left=False "
                       "build_right=True"));
}

TEST_F(Fridge, EdgeDepthAndHeightRules) {
    struct Case {
        BatchRect rect;
        std::optional<double> ui_h;
        std::pair<bool, bool> want;
    };
    const std::vector<Case> cases = {
        {at(160), 170, {false, true}},                       // tall by the dialog height
        {at(160), 150, {false, false}},                      // too low
        {at(162), 170, {false, false}},                      // 2.0 off the edge
        {at(160, 2.0), 170, {false, false}},                 // a thin panel flush against the side
        {at(160, 60, 18, 42), 170, {false, true}},           // exactly 0.3 D of overlap
        {at(160, 60, 17.9, 42.1), 170, {false, false}},      // less
        {at(160, 60, 40, 60), 170, {false, false}},          // behind the fridge
        {{.w = 60, .ox = 160}, 170, {false, false}},         // no depth: skipped
        // turned 90 degrees: the same footprint as at(160)
        {{.w = 60, .d = 60, .ox = 160, .oy = 60, .wdir = {{0, -1, 0}}, .ddir = {{1, 0, 0}}}, 170, {false, true}},
    };
    for (std::size_t i = 0; i < cases.size(); ++i) {
        EXPECT_EQ(test({at(100), cases[i].rect}, cases[i].ui_h), cases[i].want) << i;
    }
    EXPECT_EQ(test({at(100)}), std::pair(false, false));
    EXPECT_TRUE(logged("(of 1 rects)"));
}

TEST_F(Fridge, FmtVec) {
    EXPECT_EQ(_fmt_vec(std::array<double, 3>{1, 0, 0}), "(1.00,0.00,0.00)");
    EXPECT_EQ(_fmt_vec(std::nullopt), "None");
}

class FridgeSurround : public DialogTest {
protected:
    BuildStatus build(bool left = true, bool right = true, double W = 60, double top_box = 40,
                      std::optional<double> bt = 0.6) {
        return builder._build_fridge_cabinet(ui(), design, nullptr, comp, floor, W, 200, 60, 1.6, top_box, 1.8,
                                             "cm", bodies, bt, left, right);
    }
};

TEST_F(FridgeSurround, WorkedExample) {
    ASSERT_TRUE(build().built);
    expect_box(body(comp, "Fridge_Left_Leg"), {0, 0, 0, 5, 60, 200});
    expect_box(body(comp, "Fridge_Right_Leg"), {55, 0, 0, 60, 60, 200});
    expect_box(body(comp, "Fridge_TopBox_Bottom"), {5, 0, 160, 55, 59.4, 161.6});
    expect_box(body(comp, "Fridge_TopBox_Top"), {5, 0, 198.4, 55, 59.4, 200});
    expect_box(body(comp, "Fridge_TopBox_Left_Side"), {5, 0, 161.6, 6.6, 59.4, 198.4});
    expect_box(body(comp, "Fridge_TopBox_Right_Side"), {53.4, 0, 161.6, 55, 59.4, 198.4});
    expect_box(body(comp, "Fridge_TopBox_Back"), {5, 59.4, 160, 55, 60, 200});
    ASSERT_GE(bodies.size(), 8u) << (box_texts().empty() ? "" : box_texts().back());
    EXPECT_EQ(bodies[7]->name().rfind("Cabinet_Door", 0), 0u);
    Box door = box_of(bodies[7]->boundingBox());
    EXPECT_GT(door.x0, 5.0);
    EXPECT_LT(door.x1, 55.0);
    EXPECT_GE(door.z0, 160.0 - 1e-9);
}

TEST_F(FridgeSurround, DroppedLegsClampsAndRefusals) {
    ASSERT_TRUE(build(true, false).built);
    expect_box(body(comp, "Fridge_TopBox_Right_Side"), {58.4, 0, 161.6, 60, 59.4, 198.4});
    EXPECT_FALSE(body(comp, "Fridge_Right_Leg"));
    comp = new_component("No legs, deep box, no back");
    floor = comp->xYConstructionPlane();
    bodies.clear();
    ASSERT_TRUE(build(false, false, 60, 190, std::nullopt).built);
    EXPECT_EQ(bodies.front()->name(), "Fridge_TopBox_Bottom");
    expect_box(body(comp, "Fridge_TopBox_Bottom"), {0, 0, 20, 60, 58.4, 21.6});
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
