// CTest label: tall_units
// The oven-and-microwave tower: its zones, fronts (plain and gola), the
// housed upper back with its dado records, the gola notch records, the slot
// records and the refusals.
#include <filesystem>
#include <numbers>

#include "morvel/builders/test_support_dialog.h"
#include "morvel/builders/test_support_step.h"
#include "testing/testing.h"

namespace morvel::builders::testing {
namespace {

class Tower : public DialogTest {
protected:
    BuildChoices worked(double vent = 10, int drawers = 3, double mw = 40) {
        return dialog([=](const Inputs& i) {
            count(i, "towerDrawerCount", drawers);
            value(i, "towerDrawerZoneHeight", 56);
            value(i, "towerOvenHeight", 60);
            value(i, "towerMicrowaveHeight", mw);
            value(i, "towerVentChannel", vent);
            value(i, "doorThickness", 1.8);
            value(i, "slidesThickness", 1.25);
            value(i, "drawerSpacing", 0);
            value(i, "drawerFrontSpacing", 0.2);
        });
    }
    BuildStatus build(const BuildChoices& in, const TowerOptions& o = {}, double D = 58) {
        return builder._build_appliance_tower(ui(), design, in, comp, floor, 60, 220, D, 1.8, 0.6, D - 0.6, units::Unit::Cm,
                                              bodies, o);
    }
    static std::vector<std::array<double, 6>> boxes(const Ptr<fusion::BRepBody>& b, const std::string& kind) {
        std::vector<std::array<double, 6>> out;
        for (const auto& r : features::stored(b))
            if (r["type"] == kind) out.push_back(r["box"].get<std::array<double, 6>>());
        return out;
    }
};

TEST_F(Tower, WorkedExampleWithPlainFrontsAndSlots) {
    std::vector<appliances::ApplianceSlot> slots;
    ASSERT_TRUE(build(worked(), {.slots = &slots}).built);
    expect_box(body(comp, "Tower_Oven_Floor"), {1.8, 0, 57.8, 58.2, 57.4, 59.6});
    expect_box(body(comp, "Tower_Microwave_Floor"), {1.8, 0, 119.6, 58.2, 48, 121.4});
    expect_box(body(comp, "Tower_Top_Cabinet_Floor"), {1.8, 0, 161.4, 58.2, 48, 163.2});
    expect_box(body(comp, "Tower_Top"), {0, 0, 218.2, 60, 48, 220});
    expect_box(body(comp, "Tower_Back_Lower"), {0, 57.4, 0, 60, 58, 59.6});
    expect_box(body(comp, "Tower_Back_Upper"), {1.0, 48, 161.4, 59.0, 48.6, 220});
    expect_box(body(comp, "Tower_Top_Shelf"), {1.8, 0, 190.7, 58.2, 48, 192.5});
    const double f = 18.9833333333;
    expect_box(body(comp, "Tower_Drawer_1_Front_Panel"), {0.3, -1.8, 0, 59.7, 0, f}, 1e-6);
    expect_box(body(comp, "Tower_Drawer_3_Front_Panel"), {0.3, -1.8, 2 * (f + 0.2), 59.7, 0, 57.35}, 1e-6);
    EXPECT_FALSE(body(comp, "Tower_Drawer_4_Front_Panel"));
    auto dado = boxes(body(comp, "Tower_Left_Side"), "dado");
    ASSERT_EQ(dado.size(), 1u);
    const std::array<double, 6> want{1.0, 48.0, 161.4, 1.8, 48.6, 218.2};
    for (int k = 0; k < 6; ++k) EXPECT_NEAR(dado[0][k], want[k], 1e-9) << k;
    ASSERT_EQ(slots.size(), 2u);
    EXPECT_EQ(*slots[0].kind, "oven");
    EXPECT_DOUBLE_EQ(*slots[0].z0, 59.6);
    EXPECT_DOUBLE_EQ(*slots[0].w, 56.4);
    EXPECT_DOUBLE_EQ(*slots[0].h, 60);
    EXPECT_DOUBLE_EQ(*slots[0].d, 48);
    EXPECT_EQ(*slots[1].kind, "microwave");
    EXPECT_DOUBLE_EQ(*slots[1].z0, 121.4);
    EXPECT_DOUBLE_EQ(*slots[1].h, 40);
    EXPECT_TRUE(logged("Tower diagnostic: top door z[163.2, ~219."));
    // The top door: one leaf over the top cabinet, up to the standard reveal.
    auto door = named(bodies, "Cabinet_Door");
    ASSERT_TRUE(door);
    util::WorldBox d = box_of(door->boundingBox());
    EXPECT_NEAR(d[2], 163.2, 0.5);
    EXPECT_NEAR(d[5], 219.55, 1e-6);
    EXPECT_TRUE(box_texts().empty()) << box_texts().front();
}

// At an inside corner the drawer fronts stop short of the other run's
// fronts; the top door stops short too only where those fronts reach up
// beside it (a tall unit's), not a base unit's.
TEST_F(Tower, TheTopDoorStopsShortOnlyBesideATallUnitsFronts) {
    struct Case {
        const char* what;
        double reach;    // how high the other run's fronts reach over the tower's foot
        double door_x1;  // the top door's right edge
    };
    const Case cases[] = {{"a base unit's fronts", 82.0, 59.7}, {"a tall unit's fronts", 290.0, 59.7 - 1.9}};
    for (const auto& k : cases) {
        SCOPED_TRACE(k.what);
        bodies.clear();
        comp = new_component(k.what);
        floor = comp->xYConstructionPlane();
        ASSERT_TRUE(build(worked(), {.drawer_front_trim = {0.0, 1.9}, .drawer_front_reach = {0.0, k.reach}}).built);
        EXPECT_NEAR(box_of(body(comp, "Tower_Drawer_1_Front_Panel")->boundingBox())[3], 59.7 - 1.9, 1e-6);
        auto door = named(bodies, "Cabinet_Door");
        ASSERT_TRUE(door);
        EXPECT_NEAR(box_of(door->boundingBox())[3], k.door_x1, 0.05);
    }
}

TEST_F(Tower, DadoRecordsOfTheHousedBack) {
    // A 210 tall tower whose top cabinet floor starts at 150 houses its back
    // in slots from 150 up to the underside of the top.
    ASSERT_TRUE(builder
                    ._build_appliance_tower(ui(), design, worked(10, 3, 28.6), comp, floor, 60, 210, 58, 1.8, 0.6,
                                            57.4, units::Unit::Cm, bodies, {})
                    .built);
    expect_box(body(comp, "Tower_Back_Upper"), {1.0, 48, 150, 59.0, 48.6, 210}, 1e-6);
    auto l = boxes(body(comp, "Tower_Left_Side"), "dado");
    auto r = boxes(body(comp, "Tower_Right_Side"), "dado");
    ASSERT_EQ(l.size(), 1u);
    ASSERT_EQ(r.size(), 1u);
    const std::array<double, 6> lw{1.0, 48.0, 150, 1.8, 48.6, 208.2}, rw{58.2, 48.0, 150, 59.0, 48.6, 208.2};
    for (int k = 0; k < 6; ++k) {
        EXPECT_NEAR(l[0][k], lw[k], 1e-9) << k;
        EXPECT_NEAR(r[0][k], rw[k], 1e-9) << k;
    }
}

TEST_F(Tower, GolaFrontsAndChannelsRecordedOnEachSideOnly) {
    ASSERT_TRUE(build(worked(), {.gola_override = true}).built);
    expect_box(body(comp, "Tower_Drawer_1_Front_Panel"), {0.3, -1.8, 0, 59.7, 0, 17.4333333333}, 1e-6);
    expect_box(body(comp, "Tower_Drawer_3_Front_Panel"), {0.3, -1.8, 40.3666666667, 59.7, 0, 57.8}, 1e-6);
    EXPECT_TRUE(logged("Gola diagnostic: tower front bands block=57.80 gola_h=5.00 visible=2.00 bands=[(0.00, "
                       "17.43), (19.43, 38.37), (40.37, 57.80)] channels=[15.93, 36.87]"));
    EXPECT_TRUE(sketch(comp, "Tower_Drawer_1_Gola_Profile"));
    EXPECT_TRUE(sketch(comp, "Tower_Drawer_2_Gola_Profile"));
    EXPECT_FALSE(sketch(comp, "Tower_Drawer_3_Gola_Profile"));
    // The stored JSON parsed back: every gola box lies within its own side.
    auto attr = body(comp, "Tower_Left_Side")->attributes()->itemByName("morvel.features", "features");
    ASSERT_TRUE(attr);
    auto parsed = util::Json::parse(attr->value());
    int gola = 0;
    for (const auto& r : parsed)
        if (r["type"] == "gola") {
            ++gola;
            EXPECT_GE(r["box"][0].get<double>(), 0.0);
            EXPECT_LE(r["box"][3].get<double>(), 1.8);
        }
    EXPECT_EQ(gola, 2);
    auto right_g = boxes(body(comp, "Tower_Right_Side"), "gola");
    ASSERT_EQ(right_g.size(), 2u);
    EXPECT_NEAR(right_g[0][0], 58.2, 1e-9);
    EXPECT_NEAR(right_g[0][3], 60, 1e-9);
    EXPECT_NEAR(right_g[0][2], 15.9333333333, 1e-6);
    EXPECT_NEAR(right_g[1][2], 36.8666666667, 1e-6);
    // The notch is cut out of the sides; the top door's left-hinged leaf
    // hangs its two plates (four 0.5 x 1.1 holes) on the left side.
    EXPECT_NEAR(body(comp, "Tower_Left_Side")->volume(),
                1.8 * 57.4 * 216.4 - 2 * 1.8 * 1.5 * 5.0 - 0.8 * 0.6 * 56.8 - 4 * std::numbers::pi * 0.25 * 0.25 * 1.1, 1e-3);
    EXPECT_EQ(features::count_by_type(body(comp, "Tower_Left_Side"))["hinge_plate"], 4);
}

TEST_F(Tower, NoRoomRefusedWithoutSlotsOrBodies) {
    std::vector<appliances::ApplianceSlot> slots;
    // 220 - 1.8 - 163.2 - 50.1 leaves 4.9 for the top cabinet.
    auto st = build(worked(10, 3, 90.1), {.slots = &slots});
    EXPECT_FALSE(st.built);
    EXPECT_TRUE(slots.empty());
    EXPECT_TRUE(bodies.empty());
    ASSERT_FALSE(box_texts().empty());
    EXPECT_NE(box_texts().back().find("(remaining height = 4.9 cm)"), std::string::npos);
}

// Each drawer box stands behind its own front, so that it pulls out with it
// past the front above: plain and gola fronts, two and three drawers, with
// and without spacing between the boxes; the boxes are sized so, untold.
TEST_F(Tower, EachDrawerBoxStandsBehindItsOwnFront) {
    struct Case {
        bool gola;
        int drawers;
        double spacing;
    };
    for (const Case c : {Case{false, 3, 0}, Case{true, 3, 0}, Case{false, 2, 0}, Case{true, 2, 0}, Case{false, 3, 2}}) {
        SCOPED_TRACE(::testing::Message() << (c.gola ? "gola, " : "plain, ") << c.drawers << " drawers, spacing "
                                          << c.spacing);
        bodies.clear();
        comp = new_component("Tower");
        auto in = worked(10, c.drawers);
        in.drawer_spacing = c.spacing;
        ASSERT_TRUE(build(in, {.gola_override = c.gola}).built);
        for (int n = 1; n <= c.drawers; ++n) {
            const auto front = body(comp, "Tower_Drawer_" + std::to_string(n) + "_Front_Panel");
            ASSERT_TRUE(front) << n;
            const util::WorldBox f = box_of(front->boundingBox());
            for (const char* part : {"_Front", "_Left", "_Right", "_Back", "_Base"}) {
                const auto b = body(comp, "Drawer_" + std::to_string(n) + part);
                ASSERT_TRUE(b) << n << part;
                const util::WorldBox p = box_of(b->boundingBox());
                EXPECT_GE(p[2], f[2] - 1e-6) << b->name();
                EXPECT_LE(p[5], f[5] + 1e-6) << b->name();
                if (std::string(part) == "_Left") {
                    EXPECT_GT(p[5] - p[2], 10.0) << b->name();
                }
            }
        }
        EXPECT_TRUE(builder.diagnostics().warnings().empty()) << builder.diagnostics().warnings().front();
    }
}

TEST_F(Tower, NoVentKeepsTheBackWholeAndNoDrawersBuildNoBlock) {
    std::vector<appliances::ApplianceSlot> slots;
    auto st = build(worked(0, 0), {.slots = &slots});
    ASSERT_TRUE(st.built) << st.error;
    // Behind the sides: a plain back over the full width, no grooves.
    expect_box(body(comp, "Tower_Back_Upper"), {0, 57.4, 161.4, 60, 58, 220});
    EXPECT_TRUE(boxes(body(comp, "Tower_Left_Side"), "dado").empty());
    expect_box(body(comp, "Tower_Top"), {0, 0, 218.2, 60, 57.4, 220});
    EXPECT_DOUBLE_EQ(*slots[0].d, 57.4);
    EXPECT_FALSE(body(comp, "Tower_Drawer_1_Front_Panel"));
    bodies.clear();
    comp = new_component("Thin vent");
    floor = comp->xYConstructionPlane();
    ASSERT_TRUE(build(worked(0.3, 1)).built);
    expect_box(body(comp, "Tower_Back_Upper"), {0, 57.4, 161.4, 60, 58, 220});
    EXPECT_TRUE(body(comp, "Tower_Drawer_1_Front_Panel"));
}

TEST_F(Tower, FailureBeforeTheFloorsTakesTheSlotsBack) {
    std::vector<appliances::ApplianceSlot> slots{appliances::ApplianceSlot{}};
    // No component: the first panel fails.
    auto st = builder._build_appliance_tower(ui(), design, worked(), nullptr, floor, 60, 220, 58, 1.8, 0.6, 57.4,
                                             units::Unit::Cm, bodies, {.slots = &slots});
    EXPECT_FALSE(st.built);
    EXPECT_EQ(slots.size(), 1u);
    ASSERT_FALSE(box_texts().empty());
    EXPECT_EQ(box_texts().back().rfind("Oven & Microwave cabinet creation failed:\n", 0), 0u);
}

// The driver's model read back by OpenCASCADE: each body where it belongs,
// relative to its cabinet's place along x.
TEST(TallUnitsDriver, StepReadsBackWithEachCabinetInPlace) {
    const std::string exe = morvel::test::build_program("morvel-host").string();
    ASSERT_TRUE(std::filesystem::exists(exe)) << "build the morvel-host target first";
    morvel::test::TempDir dir("tall_units_driver");
    morvel::testing::SettingsDir settings;
    auto run = morvel::test::run_program({exe, "tall-units", dir.path().string()});
    ASSERT_EQ(run.status, 0) << run.output;
    auto read = read_step(dir.path() / "tall_units.step");
    ASSERT_FALSE(read.empty());
    struct Want {
        const char* name;
        double place;
        int axis;  // 0 x, 1 y, 2 z
        double lo, hi;
    };
    const std::vector<Want> wants = {
        {"Cabinet_Shoulder_Panel", 0, 0, 60, 98.2},   {"Corner_L_Door_X", 150, 1, 60, 61.8},
        {"Tower_Back_Upper", 320, 1, 48, 48.6},       {"Tower_Back_Upper", 320, 2, 161.4, 220},
        {"Fridge_TopBox_Bottom", 420, 0, 5, 55},      {"Fridge_TopBox_Bottom", 420, 2, 160, 161.6},
        {"Cabinet_Oven_Shelf", 520, 2, 5.9, 7.7},
    };
    for (const auto& w : wants) {
        int found = 0;
        for (const auto& b : read) {
            if (b.name != w.name) continue;
            ++found;
            const double shift = w.axis == 0 ? w.place : 0.0;
            EXPECT_NEAR(b.box[w.axis] - shift, w.lo, 1e-3) << w.name;
            EXPECT_NEAR(b.box[w.axis + 3] - shift, w.hi, 1e-3) << w.name;
            EXPECT_GT(b.volume_cm3, 0) << w.name;
        }
        EXPECT_EQ(found, 1) << w.name;
    }
    EXPECT_NE(run.output.find("slot tower oven x0=1.80 z0=59.60 w=56.40 h=60.00 d=48.00"), std::string::npos);
    EXPECT_NE(run.output.find("slot cooker"), std::string::npos);
}

}  // namespace
}  // namespace morvel::builders::testing
