// CTest label: tall_units
// The cooker housing planner: the vertical layout and its line, the front
// plan at several widths and its line, settings and their defaults.
#include "morvel/pure/plans/cooker_plan.h"

#include <gtest/gtest.h>

namespace morvel::cooker_plan {
namespace {

// The section is read once into its settings: each key the section holds
// (as a number or as numeric text) replaces its default, the others keep
// theirs, and a key that reads as no number refuses the whole section.
TEST(CookerSettings, TheSectionReadOnceIntoItsSettings) {
    const Settings defaults = read_settings(nullptr);
    const Settings typed{};
    for (const auto& [key, value] : DEFAULTS().items()) {
        SCOPED_TRACE(key);
        EXPECT_EQ(cfg_value(nullptr, key), value.get<double>());
    }
    EXPECT_EQ(defaults.hob_clear, typed.hob_clear);
    EXPECT_EQ(defaults.shelf_setback, typed.shelf_setback);
    EXPECT_EQ(defaults.drawer_min, typed.drawer_min);
    EXPECT_EQ(defaults.vent_w, typed.vent_w);
    EXPECT_EQ(defaults.vent_d, typed.vent_d);
    EXPECT_EQ(defaults.niche_min, typed.niche_min);
    EXPECT_EQ(defaults.niche_w, typed.niche_w);
    EXPECT_EQ(defaults.fascia_w, typed.fascia_w);
    EXPECT_EQ(defaults.fascia_short, typed.fascia_short);
    EXPECT_EQ(defaults.face_gap, typed.face_gap);
    EXPECT_EQ(defaults.filler_min, typed.filler_min);

    const Settings shop = read_settings(Json{{"hob_clear", "4"}, {"niche_w", 58}, {"vent_d", nullptr}});
    EXPECT_EQ(shop.hob_clear, 4.0);
    EXPECT_EQ(shop.niche_w, 58.0);
    EXPECT_EQ(shop.vent_d, 4.0);
    EXPECT_EQ(shop.drawer_min, 8.0);
    // The layout reads what the section says, as text or as a number.
    EXPECT_EQ(layout(72.0, 1.8, 59.0, Json{{"hob_clear", "4"}}).niche_top, layout(72.0, 1.8, 59.0, shop).niche_top);
    EXPECT_THROW(read_settings(Json{{"filler_min", "a centimetre"}}), std::invalid_argument);
}

TEST(CookerLayout, WorkedExamplesAndRefusals) {
    auto lay = layout(72, 1.8, 59.5, nullptr, 56, 60);
    ASSERT_TRUE(lay.ok);
    EXPECT_NEAR(lay.niche_top, 67.2, 1e-9);
    EXPECT_NEAR(lay.niche_bottom, 7.7, 1e-9);
    EXPECT_NEAR(lay.shelf_z, 5.9, 1e-9);
    EXPECT_NEAR(lay.drawer_clear, 4.1, 1e-9);
    EXPECT_EQ(lay.mode, BelowOven::Panel);
    ASSERT_TRUE(lay.vent);
    EXPECT_EQ(*lay.vent, (util::Box{15.0, 51.0, 45.0, 55.0}));
    EXPECT_DOUBLE_EQ(lay.vent_area, 120.0);
    EXPECT_NEAR(*lay.oven_depth, 52.0, 1e-9);
    EXPECT_NEAR(lay.back_strip_h, 4.8, 1e-9);
    EXPECT_EQ(describe(lay), "stove+oven: H=72.0 oven niche 60 z[7.7, 67.2] (hob clearance 3.0) shelf z=5.9 setback "
                             "4.0 below=panel (clear 4.1) vent=x[15.0,45.0] y[51.0,55.0] (120 cm\u00b2)");
    auto tall = layout(80, 1.8, 59.5, nullptr, 56, 60);
    EXPECT_EQ(tall.mode, BelowOven::Drawer);
    EXPECT_NEAR(tall.drawer_clear, 12.1, 1e-9);
    auto low = layout(60, 1.8, 59.5, nullptr, 56, 60);
    EXPECT_FALSE(low.ok);
    EXPECT_EQ(low.why, "oven niche 60 + shelf + hob clearance need 67.9 cm of carcass; the carcass is 60.0");
    EXPECT_EQ(low.mend, "write its height as 679mm or more, or OV516 or less");
    EXPECT_EQ(describe(low), "stove+oven: NOT BUILT \u2014 " + low.why);
    EXPECT_EQ(layout(72, 1.8, 35).why, "oven niche 35 cm is below the 40 cm minimum: write OV400 or more");
    EXPECT_TRUE(layout(72, 1.8, 40).ok);
    EXPECT_EQ(describe(OvenZoneLayout{}), "stove+oven: NOT BUILT \u2014 ?");
    // Exactly the carcass needed; a hair lower is refused.
    auto exact = layout(69.0, 2.0, 60);
    EXPECT_TRUE(exact.ok);
    EXPECT_EQ(exact.mode, BelowOven::Panel);
    EXPECT_EQ(layout(68.9, 2.0, 60).why, "oven niche 60 + shelf + hob clearance need 69.0 cm of carcass; the carcass is 68.9");
    EXPECT_EQ(layout(68.9, 2.0, 60).mend, "write its height as 690mm or more, or OV599 or less");
    // Thick boards take their share: a 72 cm carcass of 5 cm boards holds
    // a niche of 54 cm under its hob; where no niche of the least fits, the
    // height alone is the mend.
    EXPECT_EQ(layout(72, 5.0, 60).why, "oven niche 60 + shelf + hob clearance need 78.0 cm of carcass; the carcass is 72.0");
    EXPECT_EQ(layout(72, 5.0, 60).mend, "write its height as 780mm or more, or OV540 or less");
    EXPECT_TRUE(layout(72, 5.0, 54).ok);
    EXPECT_EQ(layout(50, 5.0, 40).mend, "write its height as 580mm or more");
}

TEST(CookerLayout, VentSlotBoundsAndSettings) {
    struct Case {
        double W, sd;
        std::optional<util::Box> want;
    };
    for (const auto& c : std::vector<Case>{{12.0, 56, {{4.0, 51.0, 8.0, 55.0}}}, {11.9, 56, std::nullopt},
                                          {60, 5, {{15.0, 3.0, 45.0, 4.0}}}, {60, 4.9, std::nullopt},
                                          {60, 0, std::nullopt}}) {
        auto lay = layout(72, 2.0, 59.5, nullptr, c.sd, c.W);
        ASSERT_TRUE(lay.ok);
        ASSERT_EQ(lay.vent.has_value(), c.want.has_value()) << c.W << " " << c.sd;
        if (c.want) {
            for (int k = 0; k < 4; ++k) EXPECT_NEAR((*lay.vent)[k], (*c.want)[k], 1e-9) << c.W << " " << c.sd;
        }
    }
    EXPECT_FALSE(layout(72, 2.0, 59.5).vent);
    EXPECT_FALSE(layout(72, 2.0, 59.5).oven_depth);
    EXPECT_NEAR(*layout(72, 2.0, 59.5, nullptr, 0.0, 60).oven_depth, -4.0, 1e-12);
    const Json cfg = {{"hob_clear", 0}, {"vent_w", 0}, {"niche_w", nullptr}};
    auto lay = layout(72, 1.8, 59.5, cfg, 56, 60);
    EXPECT_NEAR(lay.niche_top, 70.2, 1e-9);
    EXPECT_FALSE(lay.vent);
    EXPECT_DOUBLE_EQ(cfg_value(cfg, "niche_w"), 56.0);
    EXPECT_THROW(cfg_value(cfg, "nothing"), std::out_of_range);
    EXPECT_THROW(layout(72, 1.8, 59.5, Json{{"hob_clear", "x"}}), std::invalid_argument);
}

TEST(CookerFrontPlan, FourWidthsAndTheirLines) {
    auto lay = layout(72, 1.8, 59.5);
    auto p60 = front_plan(&lay, 60);
    ASSERT_TRUE(p60.ok);
    EXPECT_NEAR(p60.niche_x0, 1.8, 1e-9);
    EXPECT_NEAR(p60.niche_w, 56.4, 1e-9);
    EXPECT_TRUE(p60.dividers.empty());
    EXPECT_NEAR(p60.face.x0, -1.5, 1e-9);
    EXPECT_NEAR(p60.face.w, 59.4, 1e-9);
    EXPECT_NEAR(p60.face.h, 59.0, 1e-9);
    EXPECT_DOUBLE_EQ(p60.face.t, 1.8);
    EXPECT_EQ(describe_front(p60), "stove+oven front: niche x[1.8, 58.2] (56.4 wide) dividers=0 fascia x[0.3, 59.7] "
                                   "z[7.7, 66.7] fillers=Top x[0.3,59.7] z[67.0,71.5]");
    auto p80 = front_plan(&lay, 80);
    ASSERT_EQ(p80.dividers.size(), 2u);
    EXPECT_NEAR(p80.dividers[0].x0, 10.2, 1e-9);
    EXPECT_NEAR(p80.dividers[1].x1, 69.8, 1e-9);
    ASSERT_EQ(p80.fillers.size(), 3u);
    EXPECT_NEAR(p80.fillers[1].x1, 9.95, 1e-9);
    EXPECT_NEAR(p80.fillers[2].x0, 70.05, 1e-9);
    EXPECT_NEAR(p80.face.x0, -1.75, 1e-9);
    EXPECT_EQ(describe_front(p80),
              "stove+oven front: niche x[12.0, 68.0] (56.0 wide) dividers=2 fascia x[10.2, 69.8] z[7.7, 66.7] "
              "fillers=Top x[0.3,79.7] z[67.0,71.5], L x[0.3,9.9] z[7.7,66.7], R x[70.0,79.7] z[7.7,66.7]");
    auto p55 = front_plan(&lay, 55);
    ASSERT_EQ(p55.warnings.size(), 1u);
    EXPECT_EQ(describe_front(p55),
              "stove+oven front: niche x[1.8, 53.2] (51.4 wide) dividers=0 fascia x[0.3, 54.7] z[7.7, 66.7] "
              "fillers=Top x[0.3,54.7] z[67.0,71.5]  WARN: the niche is 51.4 cm wide - narrower than the 56.0 cm a "
              "built-in oven needs");
    auto p62 = front_plan(&lay, 62);
    EXPECT_TRUE(p62.warnings.empty());
    EXPECT_TRUE(p62.dividers.empty());
    EXPECT_EQ(p62.fillers.size(), 1u);
    EXPECT_NEAR(p62.face.x0, -0.55, 1e-9);
    EXPECT_EQ(describe_front(p62), "stove+oven front: niche x[1.8, 60.2] (58.4 wide) dividers=0 fascia x[1.2, 60.8] "
                                   "z[7.7, 66.7] fillers=Top x[0.3,61.7] z[67.0,71.5]");
    // The W 60 layout with a carcass 68 high: a 0.55 band gets no filler.
    auto low = lay;
    low.H = 68.0;
    const auto line = describe_front(front_plan(&low, 60));
    EXPECT_EQ(line.substr(line.size() - 13), " fillers=none");
    EXPECT_FALSE(front_plan(nullptr, 60).ok);
    auto bad = layout(60, 1.8, 60);
    EXPECT_EQ(describe_front(front_plan(&bad, 60)), "stove+oven front: none");
}

// Where a perpendicular run's fronts or a cover stand before an end, every
// front stands in by the trim: the top filler and the fascia keep inside
// the fronts' span, the fascia centred in it and narrowed only when the
// span is narrower than the standard's fascia; the niche stays where it is.
TEST(CookerFrontPlan, TrimmedEndsKeepEveryFrontInside) {
    auto lay = layout(72, 1.8, 59.5);
    struct Case {
        const char* what;
        double W, trim_l, trim_r;
        double fascia_x0, fascia_x1, top_x0, top_x1;
    };
    const Case cases[] = {
        {"60 wide, its left end trimmed", 60, 1.8, 0, 2.1, 59.7, 2.1, 59.7},
        {"60 wide, its right end trimmed", 60, 0, 1.8, 0.3, 57.9, 0.3, 57.9},
        {"60 wide, both ends trimmed", 60, 1.8, 1.8, 2.1, 57.9, 2.1, 57.9},
        // Room to spare: the full fascia, moved into the span's middle.
        {"80 wide, its left end trimmed", 80, 1.8, 0, 11.15, 70.65, 2.1, 79.7},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.what);
        const auto fp = front_plan(&lay, k.W, Settings{}, 0.3, 0.45, 1.8, {k.trim_l, k.trim_r});
        ASSERT_TRUE(fp.ok);
        EXPECT_NEAR(fp.fascia[0], k.fascia_x0, 1e-9);
        EXPECT_NEAR(fp.fascia[2], k.fascia_x1, 1e-9);
        EXPECT_NEAR(fp.face.w, k.fascia_x1 - k.fascia_x0, 1e-9);
        EXPECT_NEAR(fp.face.x0, k.fascia_x0 - fp.niche_x0, 1e-9);
        EXPECT_NEAR(fp.niche_x0, front_plan(&lay, k.W).niche_x0, 1e-9);
        ASSERT_FALSE(fp.fillers.empty());
        EXPECT_EQ(fp.fillers[0].name, "Top");
        EXPECT_NEAR(fp.fillers[0].x0, k.top_x0, 1e-9);
        EXPECT_NEAR(fp.fillers[0].x1, k.top_x1, 1e-9);
        for (const auto& f : fp.fillers) {
            EXPECT_GE(f.x0, k.trim_l + 0.3 - 1e-9) << f.name;
            EXPECT_LE(f.x1, k.W - k.trim_r - 0.3 + 1e-9) << f.name;
        }
    }
}

}  // namespace
}  // namespace morvel::cooker_plan
