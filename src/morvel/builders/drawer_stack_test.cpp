// CTest label: interior
// Every builder that makes wooden drawers builds them by the one drawer-stack
// rule: the boxes by front_sizing::drawer_box_stack and boxes_behind, the
// fronts by drawer_front_stack. Each row builds one builder's drawers and
// holds every box and front it made against what the rule gives for that
// column, so a builder that sizes its stack another way fails here.
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "morvel/builders/test_support_dialog.h"
#include "morvel/pure/construction/front_sizing.h"

namespace morvel::builders::testing {
namespace {

namespace fs = front_sizing;
using I = sketch_codes::Interior;

// One drawer column as its builder is asked to fill it, in the component's
// z: its boxes stand on `floor` above `base` in `room` inside height, under
// `ceiling`; its fronts rise from `base`, `front_height` up to their top gap.
struct Column {
    // Expected heights below are worked out relative to this and have it added just before each
    // comparison, so `floor` and `ceiling` stay relative too.
    double base = 0.0;
    double floor = 1.8;
    double room = 0.0;
    double ceiling = 0.0;
    int count = 0;
    double spacing = 0.0;
    // Handed to drawer_box_stack as it is; empty in each row but the one that asks for 15 cm
    // boxes.
    std::optional<double> wanted;
    double front_height = 0.0;
    // Three rows override this with OneHeight: both drawers-over-a-door rows and the tower.
    fs::BoxFit fit = fs::BoxFit::EachBox;
};

class DrawerStack : public DialogTest {
protected:
    // A `spacing` of 0 stands for "not given": the builders then take drawerFrontSpacing, which is
    // why rows passing 0.0 expect 0.2 in their column, while the row passing 0.5 expects 0.5.
    BuildChoices drawers(int n, double spacing, std::optional<double> height = std::nullopt) {
        return dialog([=](const Inputs& i) {
            count(i, "drawerCount", n);
            value(i, "drawerSpacing", spacing);
            if (height) value(i, "drawerHeight", *height);
            check(i, "drawerFrontPanels", true);
            check(i, "cabinetGolaHandle", false);
            value(i, "drawerFrontSpacing", 0.2);
            value(i, "slidesThickness", 1.25);
            // The same n goes to the tower's own input, so one dialog serves cabinets and towers
            // alike.
            count(i, "towerDrawerCount", n);
            value(i, "towerDrawerZoneHeight", 56);
            value(i, "towerOvenHeight", 60);
            value(i, "towerMicrowaveHeight", 40);
            value(i, "towerVentChannel", 10);
            value(i, "doorThickness", 1.8);
        });
    }
    // Depth and thicknesses are fixed for all rows built this way: 57.4 is 58 less 0.6, and 1.8
    // must stay equal to the `t` the expected columns are worked out with.
    bool interior(sketch_codes::Interior type, const BuildChoices& in, const InteriorOptions& o = {}, double W = 60,
                  double H = 72) {
        return builder
            ._build_cabinet_interior(ui(), design, in, comp, floor, type, W, H, 58, 1.8,
                                     0.6, 57.4, units::Unit::Cm, false, bodies, o)
            .built;
    }
    // Each compartment's entry is an optional that has to be engaged, and from_texts set, for its
    // interior to count as written.
    static CompartmentPlan plan(std::initializer_list<sketch_codes::Interior> interiors) {
        CompartmentPlan p;
        for (const auto i : interiors) {
            auto& codes = p.emplace_back().emplace();
            codes.from_texts = true;
            codes.interior = i;
        }
        return p;
    }
    // Index 5 of a box is its top z. A missing body gives -1, which makes the room negative (-1 -
    // 3.6 = -4.6), so the test stops at its check on `room` rather than comparing nonsense.
    double z1_of(const std::string& name) const {
        const auto b = body(comp, name);
        return b ? box_of(b->boundingBox())[5] : -1.0;
    }
};

// For a plain 72 cm carcass the column is: floor 1.8, room 72 - 3.6 = 68.4, ceiling 70.2, with
// fronts over the full 72.
TEST_F(DrawerStack, EveryBuilderFollowsTheRule) {
    const double t = 1.8, gap = standards::builtin_real("reveals.drawer_front_top_gap");
    struct Case {
        const char* what;
        std::function<bool()> build;
        // The column, once built (an oven's drawer zone is read off its shelf).
        std::function<Column()> column;
        // Applies to the front panels alone; the box walls are looked up as "Drawer_" in each row,
        // the tower's included.
        std::string front_prefix = "Drawer_";
    };
    const std::vector<Case> cases = {
        {"cabinet, three drawers filling the carcass",
         [this] { return interior(I::Drawers, drawers(3, 0.0)); },
         [=] { return Column{0, t, 72 - 2 * t, 72 - t, 3, 0.2, {}, 72}; }},
        {"cabinet, wanted height spread over the gaps",
         [this] { return interior(I::Drawers, drawers(3, 1.0, 15.0)); },
         [=] { return Column{0, t, 72 - 2 * t, 72 - t, 3, 1.0, 15.0, 72}; }},
        {"cabinet, five drawers: the lowest box cut to its front",
         [this] { return interior(I::Drawers, drawers(5, 0.0)); },
         [=] { return Column{0, t, 72 - 2 * t, 72 - t, 5, 0.2, {}, 72}; }},
        {"drawers over a door: three of one height behind their fronts",
         [this] {
             // The dialog says one drawer and the texts say three; the column expects three, so
             // this row also holds the texts to win over the dialog.
             return interior(I::Combo, drawers(1, 0.0),
                               {.text_ov = {.from_texts = true, .combo_drawers = 3, .combo_doors = 1}});
         },
         [=] {
             // The drawers take the upper half of 72 cm: base 36, room 36 - 3.6 = 32.4, ceiling
             // 34.2.
             return Column{36, t, 36 - 2 * t, 36 - t, 3, 0.2, {}, 36, fs::BoxFit::OneHeight};
         }},
        {"drawers over a door: five boxes of 4.95 cm behind 6.95 cm fronts",
         [this] {
             return interior(I::Combo, drawers(1, 0.0),
                             {.text_ov = {.from_texts = true, .combo_drawers = 5, .combo_doors = 1}});
         },
         [=] { return Column{36, t, 36 - 2 * t, 36 - t, 5, 0.2, {}, 36, fs::BoxFit::OneHeight}; }},
        {"divided, a drawer compartment",
         [this] {
             // The drawers' names carry no compartment prefix here, unlike the oven shelf's in the
             // next row.
             return interior(I::Shelf, drawers(3, 0.5),
                               {.divider_positions = std::vector<double>{50},
                                .compartment_plan = plan({I::Drawers, I::Shelf})},
                               100);
         },
         [=] { return Column{0, t, 72 - 2 * t, 72 - t, 3, 0.5, {}, 72}; }},
        {"divided, the drawer under a compartment's oven",
         [this] {
             // A divider centred at 70 leaves the first compartment a clear span from 1.8 to 69.1,
             // and the height is 80 instead of the usual 72.
             return interior(I::Shelf, drawers(1, 0.0),
                               {.divider_positions = std::vector<double>{70},
                                .compartment_plan =
                                    plan({I::CookerPlan, I::Shelf})},
                               100, 80);
         },
         [=, this] {
             // The shelf's top closes the drawer zone as a carcass top would, so the zone height
             // takes the place of the cabinet height in the column.
             const double zone = z1_of("Comp1_Cabinet_Oven_Shelf");
             return Column{0, t, zone - 2 * t, zone - t, 1, 0.2, {}, zone};
         }},
        {"tower, three drawers under the oven",
         [this] {
             // The tower's zone height of 56 is clear room above the floor panel, so the ceiling
             // and the fronts' height are both 56 + 1.8 = 57.8.
             return builder
                 ._build_appliance_tower(ui(), design, drawers(3, 0.0), comp, floor, 60, 220, 58, 1.8, 0.6,
                                         57.4, units::Unit::Cm, bodies, {.gola_override = false})
                 .built;
         },
         [=] { return Column{0, t, 56, t + 56, 3, 0.2, {}, t + 56, fs::BoxFit::OneHeight}; },
         "Tower_Drawer_"},
        {"cooker housing, the drawer under its oven",
         [this] {
             return builder
                 ._build_cooker_plan(ui(), design, drawers(1, 0.0), comp, floor, 80, 80, 58, 1.8, 0.6, 56,
                                     bodies, 59.5, {}, nullptr, {0.0, 0.0})
                 .built;
         },
         [=, this] {
             const double zone = z1_of("Cabinet_Oven_Shelf");
             return Column{0, t, zone - 2 * t, zone - t, 1, 0.2, {}, zone};
         }},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A fresh component per row, because bodies are found by name and each row makes a
        // Drawer_1.
        comp = new_component("Drawers " + std::to_string(++n));
        floor = comp->xYConstructionPlane();
        bodies.clear();
        // The build has to come before column(), which may read the finished shelf. A failed build
        // ends the whole test, so later rows do not run.
        ASSERT_TRUE(c.build());
        const Column col = c.column();
        ASSERT_GT(col.room, 0.0);
        // The 0.2 between fronts repeats the drawerFrontSpacing set in drawers(); change both
        // together.
        const auto fronts = fs::drawer_front_stack(col.count, col.front_height, gap, 0.2);
        std::vector<std::pair<double, double>> bands;
        for (double z : fronts.zs) bands.emplace_back(z, fronts.height);
        // Fronts come first because boxes_behind needs their bands to fit each box to the front it
        // stands behind.
        const auto boxes = fs::boxes_behind(fs::drawer_box_stack(col.count, col.room, col.spacing, col.wanted),
                                            col.floor, bands, col.floor, col.ceiling, col.fit);
        for (int k = 0; k < col.count; ++k) {
            const std::string tag = std::to_string(k + 1);
            // A box's index 2 is its low z and index 5 its top z.
            const auto front = body(comp, c.front_prefix + tag + "_Front_Panel");
            ASSERT_TRUE(front) << "front " << tag;
            const util::WorldBox f = box_of(front->boundingBox());
            EXPECT_NEAR(f[2], col.base + bands[k].first, 1e-6) << "front " << tag;
            EXPECT_NEAR(f[5], col.base + bands[k].first + bands[k].second, 1e-6) << "front " << tag;
            // The front and both side walls must share the same floor and top, so a builder that
            // sizes one of them apart is caught.
            for (const char* part : {"_Front", "_Left", "_Right"}) {
                const auto wall = body(comp, "Drawer_" + tag + part);
                ASSERT_TRUE(wall) << "box " << tag << part;
                const util::WorldBox w = box_of(wall->boundingBox());
                EXPECT_NEAR(w[2], col.base + boxes[k].floor, 1e-6) << "box " << tag << part;
                EXPECT_NEAR(w[5], col.base + boxes[k].floor + boxes[k].height, 1e-6) << "box " << tag << part;
                // And so behind its own front.
                EXPECT_GE(w[2], f[2] - 1e-6) << "box " << tag << part;
                EXPECT_LE(w[5], f[5] + 1e-6) << "box " << tag << part;
            }
        }
        // One box more than the count would pass the loop unseen, so its absence is checked by
        // name.
        EXPECT_FALSE(body(comp, "Drawer_" + std::to_string(col.count + 1) + "_Front"));
    }
}

}  // namespace
}  // namespace morvel::builders::testing
