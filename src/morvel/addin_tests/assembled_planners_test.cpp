// CTest label: assembled
// What the planners decide, read back from built kitchens: where a worktop
// may bridge a gap, which way a cabinet on an angled wall faces, what a
// raised sketch builds, which codes contradict each other, and that every
// summary line is true of what was built.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <string>
#include <vector>

#include "morvel/addin_tests/test_support_assembled.h"

namespace {

using namespace morvel::test_assembled;

class AssembledPlanners : public Assembled {
protected:
    // No two solids of different components share volume (the shared
    // checks' door swings and front gaps read fronts square to the plan's
    // axes, so a tilted cabinet is checked by this and its walls only).
    void expect_apart(const Built& k) {
        int reported = 0;
        for (std::size_t i = 0; i < k.bodies.size(); ++i)
            for (std::size_t j = i + 1; j < k.bodies.size(); ++j) {
                const auto& a = k.bodies[i];
                const auto& b = k.bodies[j];
                if (a.owner == b.owner || a.owner == "Room" || b.owner == "Room") continue;
                const double v = shared_volume(a.body, b.body, 1.0);
                if (v > 1.0 && reported++ < 12)
                    ADD_FAILURE() << a.owner << "/" << a.body.name << " and " << b.owner << "/" << b.body.name
                                  << " share " << v << " cm3";
            }
        EXPECT_EQ(reported, 0);
    }
    // No worktop or cabinet part shares volume with the room's walls.
    void expect_clear_of_walls(const Built& k) {
        for (const auto& w : k.bodies) {
            if (w.owner != "Room" || !starts(w.body.name, "Room_Wall_")) continue;
            for (const auto& o : k.bodies) {
                if (o.owner == "Room" || o.owner == "Appliances") continue;
                const double v = shared_volume(w.body, o.body, 1.0);
                EXPECT_LE(v, 1.0) << o.owner << "/" << o.body.name << " runs " << v << " cm3 into " << w.body.name;
            }
        }
    }
};

// Two runs along the back wall, clear of the side wall, with a gap between
// them no wider than the bridge gap: the stone is bridged across it where the wall behind is
// straight, and stops at each run where a chimney breast stands in the gap.
TEST_F(AssembledPlanners, AWorktopIsBridgedOnlyWhereNoWallStandsInTheGap) {
    struct Case {
        const char* tag;
        std::vector<std::array<double, 2>> room;
        std::size_t stones;
    } cases[] = {
        {"straight_wall", {{0, 0}, {400, 0}, {400, 360}, {0, 360}}, 1},
        {"chimney_breast",
         {{0, 0}, {400, 0}, {400, 360}, {180, 360}, {180, 320}, {120, 320}, {120, 360}, {0, 360}},
         2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.tag);
        TearDown();
        SetUp();
        auto room = root->sketches()->add(root->xYConstructionPlane());
        room->name("Room");
        polygon(room, c.room);
        boxes("Base run", {{{20, 300, 120, 360}, "720mm 2DR"}, {{180, 300, 300, 360}, "720mm 2DR"}});
        const auto k = build(c.tag);
        EXPECT_TRUE(k.attention.empty()) << lines(k);
        std::size_t stones = 0;
        for (const auto& o : k.bodies) stones += o.owner == "Countertops" && starts(o.body.name, "Countertop");
        EXPECT_EQ(stones, c.stones) << lines(k);
        expect_sound(k);
        expect_clear_of_walls(k);
    }
}

// A run on the back wall ending where a peninsula's end meets its front
// corner, a chimney breast standing in the corner square behind them: the
// wedge of stone that joins their stones keeps off the breast (it ran 6,500
// cm3 into it), notched around it; a straight wall keeps the whole square.
TEST_F(AssembledPlanners, ACornerWedgeKeepsOffAChimneyBreast) {
    const std::pair<const char*, std::vector<std::array<double, 2>>> cases[] = {
        {"straight_wall", {{0, 0}, {570, 0}, {570, 370}, {0, 370}}},
        {"breast_in_the_corner",
         {{0, 0}, {570, 0}, {570, 370}, {480, 370}, {480, 330}, {380, 330}, {380, 370}, {0, 370}}},
    };
    // The stone's top area, with the wedge's whole square and without what
    // of the breast (50 by 40 cm) stands in it.
    std::vector<double> areas;
    for (const auto& [tag, walls] : cases) {
        SCOPED_TRACE(tag);
        TearDown();
        SetUp();
        auto room = root->sketches()->add(root->xYConstructionPlane());
        room->name("Room");
        polygon(room, walls);
        boxes("Base run", {{{250, 310, 310, 370}, "720mm 2DR"}, {{310, 310, 370, 370}, "720mm 2DR"}});
        boxes("Peninsula", {{{370, 250, 430, 310}, "720mm 2DR"}, {{370, 190, 430, 250}, "720mm 2DR"}});
        const auto k = build(tag);
        expect_sound(k);
        expect_clear_of_walls(k);
        double area = 0;
        for (const auto& o : k.bodies) {
            if (o.owner != "Countertops" || !starts(o.body.name, "Countertop")) continue;
            for (const auto& f : plan_faces(o.body, 1.0))
                for (std::size_t n = 0; n < f.rings.size(); ++n) {
                    double twice = 0;
                    const auto& r = f.rings[n];
                    for (std::size_t i = 0; i < r.size(); ++i)
                        twice += r[i][0] * r[(i + 1) % r.size()][1] - r[(i + 1) % r.size()][0] * r[i][1];
                    area += (n == 0 ? 1 : -1) * std::abs(twice) / 2;
                }
        }
        areas.push_back(area);
    }
    EXPECT_NEAR(areas[0] - areas[1], 50 * 40, 1.0);
}

// Worktops beside cabinets that stand higher than the stone: cabinets whose
// heights round to one slab (the stone lies on the highest, and a taller
// neighbour's cover beside it starts above that stone), a tall unit at
// the end of the back run with a peninsula before its side (an appliance
// tower there with a face-framed peninsula door standing before its drawer
// fronts' end, with and without its cover there), and a taller unit of the
// side run at the inside corner. No stone runs into a carcass, door or
// cover; the stone before a tall unit's front gives way to its door and
// drawers, every drawer pulls out, and every door turns open or its stop is
// told.
TEST_F(AssembledPlanners, AWorktopStopsAtWhatStandsAboveIt) {
    const std::vector<std::array<double, 2>> room{{0, 0}, {640, 0}, {640, 370}, {0, 370}};
    struct Case {
        const char* tag;
        std::vector<std::pair<std::string, Boxes>> sketches;
        const char* door;  // a door beside the other run's stone, whose stop line is looked for
        bool stops;        // whether that door is told to stop short (else it opens all the way)
    } cases[] = {
        {"tops_round_together",
         {{"Base run",
           {{{0, 310, 30, 370}, "775mm D+OPEN"}, {{30, 310, 75, 370}, "780mm 2DR"}, {{75, 310, 135, 370}, "775mm 2DR"}}}},
         "", false},
        {"taller_units_cover_over_that_stone",
         {{"Base run",
           {{{0, 310, 60, 370}, "870mm 2DR"}, {{60, 310, 90, 370}, "775mm DR"}, {{90, 310, 150, 370}, "780mm 2DR"}}}},
         "", false},
        {"tall_beside_peninsula",
         {{"Base run", {{{320, 310, 380, 370}, "720mm 2DR"}, {{380, 310, 440, 370}, "720mm 2DR"}}},
          {"Tall units", {{{440, 310, 500, 370}, "2100mm 4 shelf DR"}}},
          {"Peninsula", {{{500, 250, 560, 310}, "720mm 4D"}, {{500, 190, 560, 250}, "720mm 2DR"}}}},
         "Cabinet 3 (sketch \"Tall units\"): its door opens only to ", false},
        {"tower_beside_framed_peninsula",
         {{"Tall units", {{{440, 310, 500, 370}, "2100mm MO OV500 MW300"}}},
          {"Peninsula", {{{500, 250, 560, 310}, "720mm FF DR HL"}}}},
         "", false},
        // No cover at its end: the band reaches past its side and slide.
        {"tower_without_covers_beside_framed_peninsula",
         {{"Tall units", {{{440, 310, 500, 370}, "2100mm MO OV500 MW300 NMC"}}},
          {"Peninsula", {{{500, 250, 560, 310}, "720mm FF DR HL"}}}},
         "", false},
        {"taller_side_unit_at_the_corner",
         {{"Base run", {{{60, 310, 120, 370}, "820mm 2DR"}, {{120, 310, 200, 370}, "820mm 2DR"}}},
          {"Side run", {{{0, 250, 60, 310}, "875mm 2DR"}}}},
         "Cabinet 3 (sketch \"Side run\"): its right door opens only to ", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.tag);
        TearDown();
        SetUp();
        auto outline = root->sketches()->add(root->xYConstructionPlane());
        outline->name("Room");
        polygon(outline, room);
        for (const auto& [name, b] : c.sketches) boxes(name, b);
        const auto k = build(c.tag);
        std::size_t stones = 0;
        for (const auto& o : k.bodies) stones += o.owner == "Countertops" && starts(o.body.name, "Countertop");
        EXPECT_GE(stones, 1u) << lines(k);
        if (*c.door) {
            EXPECT_EQ(attention_has(k, c.door), c.stops) << lines(k);
        }
        expect_sound(k);
        expect_clear_of_walls(k);
    }
}

// A cabinet drawn 80 wide and 60 deep on a room's 45 degree wall, its back
// on the wall and no arrow, beside a run on the back wall: built 80 wide
// with its doors to the room and its back on the wall, whichever corner its
// rectangle was drawn from, and no summary line about a back to the room.
TEST_F(AssembledPlanners, ACabinetOnAnAngledWallFacesTheRoom) {
    const double h = std::sqrt(0.5);
    const std::array<double, 2> u{-h, h}, n{-h, -h};  // along the wall; into the room
    const std::array<double, 2> p0{350 + 40 * h, 310 - 40 * h};
    auto at = [&](double ku, double kn) {
        return std::array<double, 2>{p0[0] + u[0] * ku + n[0] * kn, p0[1] + u[1] * ku + n[1] * kn};
    };
    for (const bool depth_first : {true, false}) {
        SCOPED_TRACE(depth_first ? "drawn from its depth" : "drawn from its width");
        TearDown();
        SetUp();
        auto room = root->sketches()->add(root->xYConstructionPlane());
        room->name("Room");
        polygon(room, {{0, 0}, {400, 0}, {400, 260}, {300, 360}, {0, 360}});
        auto sk = boxes("Base run", {{{0, 300, 80, 360}, "720mm 2DR"}, {{80, 300, 160, 360}, "720mm 2DR"}});
        if (depth_first)
            polygon(sk, {at(0, 0), at(0, 60), at(80, 60), at(80, 0)});
        else
            polygon(sk, {at(0, 0), at(80, 0), at(80, 60), at(0, 60)});
        const auto mid = at(40, 30);
        auto in = sk->sketchTexts()->createInput2("720mm 2DR", 2.0);
        in->setAsMultiLine(P(mid[0], mid[1]), P(mid[0] + 20, mid[1] + 3),
                           host::fusion::HorizontalAlignments::LeftHorizontalAlignment,
                           host::fusion::VerticalAlignments::BottomVerticalAlignment, 0);
        sk->sketchTexts()->add(in);
        const auto k = build("chamfer");
        EXPECT_FALSE(attention_has(k, "back faces the room")) << lines(k);
        EXPECT_FALSE(attention_has(k, "Cabinet 3 (sketch \"Base run\"): its")) << lines(k);
        // Its doors stand 60 cm out from the wall, on the front line.
        int doors = 0;
        for (const auto& o : k.bodies) {
            if (o.owner != "Cabinet 3" || !starts(o.body.name, "Cabinet_Door")) continue;
            ++doors;
            const double cx = 0.5 * (o.body.box[0] + o.body.box[3]), cy = 0.5 * (o.body.box[1] + o.body.box[4]);
            const double from_wall = ((cx - 400) * -h + (cy - 260) * -h);  // along the inward normal
            EXPECT_NEAR(from_wall, 61.0, 2.0) << o.body.name;
        }
        EXPECT_EQ(doors, 2) << names_of(k.bodies, "Cabinet 3");
        expect_apart(k);
        expect_clear_of_walls(k);
    }
}

// A sketch lifted 145 cm off the floor whose profiles carry no UP: its
// cabinets are built as wall units, told once each, with no worktop on them.
TEST_F(AssembledPlanners, AHangingSketchBuildsWallUnits) {
    boxes("Base run", {{{0, 300, 80, 360}, "720mm 2DR"}, {{80, 300, 160, 360}, "720mm 3D"}});
    boxes("Wall run", {{{0, 325, 80, 360}, "720mm 2DR"}, {{80, 325, 160, 360}, "720mm DR"}}, 145);
    const auto k = build("hanging");
    EXPECT_EQ(k.attention.size(), 2u) << lines(k);
    EXPECT_TRUE(attention_has(k, "Cabinet 3 (sketch \"Wall run\") stands 145 cm above the floor with no UP")) << lines(k);
    for (const char* wall : {"Cabinet 3", "Cabinet 4"}) {
        const auto b = owner_box(k, wall);
        EXPECT_NEAR(b[5], 217.0, 0.5) << wall;  // 72 cm of carcass from 145 cm
    }
    for (const auto& o : k.bodies) {
        if (starts(o.body.name, "Countertop")) {
            EXPECT_LT(o.body.box[5], 100.0) << o.owner << "/" << o.body.name;
        }
    }
    expect_sound(k);
}

// An island divided into four compartments, each built from its own codes:
// no code of one compartment is told as contradicting another's.
TEST_F(AssembledPlanners, AnIslandsCompartmentsAreReadEachOnItsOwn) {
    auto sk = rect_sketch("Island", {{0, 100, 320, 200}},
                          {{"ISLAND", {5, 195}}, {"SINK 2DR", {30, 160}}, {"3AD", {100, 160}}, {"ST OV600", {170, 160}},
                           {"OPEN 2 shelf", {240, 160}}});
    auto box = sk->sketchCurves()->sketchLines()->addTwoPointRectangle(P(20, 130), P(300, 190));
    for (std::size_t i = 0; i < box->count(); ++i) box->item(i)->isConstruction(true);
    for (double x : {90.0, 160.0, 230.0}) sk->sketchCurves()->sketchLines()->addByTwoPoints(P(x, 130), P(x, 190))->isConstruction(true);
    const auto k = build("four_compartments");
    EXPECT_FALSE(attention_has(k, "contradicts")) << lines(k);
    // The 280 cm carcass's long parts fit no board, and are told so; nothing
    // else is said of it.
    for (const auto& line : k.attention)
        EXPECT_NE(line.find("too big for their sheet"), std::string::npos) << lines(k);
    expect_sound(k);
}

// A run's free-hanging hood against the wall: its chimney reaches the
// ceiling, low or high, as an island's does.
TEST_F(AssembledPlanners, ARunsHoodChimneyReachesTheCeiling) {
    for (const char* ceiling_text : {"CEILING2200", "CEILING2700"}) {
        SCOPED_TRACE(ceiling_text);
        TearDown();
        SetUp();
        boxes("Room", {{{0, 0, 400, 360}, ceiling_text}});
        boxes("Base run", {{{0, 300, 80, 360}, "720mm 2DR"}, {{80, 300, 160, 360}, "720mm ST"}});
        const auto k = build("run_chimney");
        const Owned* canopy = body_of(k, "Appliances", "Appliance_Hood_Canopy");
        const Owned* chimney = body_of(k, "Appliances", "Appliance_Hood_Chimney");
        const Owned* ceiling = body_of(k, "Room", "Room_Ceiling");
        ASSERT_TRUE(canopy && chimney && ceiling) << lines(k);
        EXPECT_NEAR(chimney->body.box[2], canopy->body.box[5], 0.05);
        EXPECT_NEAR(chimney->body.box[5], ceiling->body.box[2], 0.05);
        EXPECT_LE(shared_volume(chimney->body, ceiling->body, 0.0), 1.0);
        expect_sound(k);
    }
}

// A divided run cabinet whose sink holds over the hob written beside it:
// the HOOD unit above has no hob under it, and the summary says so.
TEST_F(AssembledPlanners, AHoodOverNoHobIsTold) {
    auto sk = boxes("Base run", {{{0, 300, 120, 360}, ""}});
    sk->sketchCurves()->sketchLines()->addByTwoPoints(P(60, 300), P(60, 360))->isConstruction(true);
    for (const auto& [text, x] : {std::pair{"720mm SINK 2DR", 5.0}, std::pair{"ST OV600", 65.0}}) {
        auto in = sk->sketchTexts()->createInput2(text, 2.0);
        in->setAsMultiLine(P(x, 320), P(x + 20, 323), host::fusion::HorizontalAlignments::LeftHorizontalAlignment,
                           host::fusion::VerticalAlignments::BottomVerticalAlignment, 0);
        sk->sketchTexts()->add(in);
    }
    boxes("Wall run", {{{60, 325, 120, 360}, "UP Z1450 720mm HOOD60"}}, 145);
    const auto k = build("hood_over_no_hob");
    EXPECT_TRUE(attention_has(k, "the hob (ST) of compartment 2 is not built")) << lines(k);
    EXPECT_TRUE(attention_has(k, "Cabinet 2: HOOD is built over no hob")) << lines(k);
    EXPECT_FALSE(body_of(k, "Appliances", "Appliance_Hob_Glass")) << lines(k);
    expect_sound(k);
}

// An appliance tower against the side wall: its top door is hinged away
// from the wall and opens fully; with HL written it keeps the wall side,
// and the summary says it opens only to 90 degrees.
TEST_F(AssembledPlanners, ATowersTopDoorBesideAWallOpensOrIsTold) {
    struct Case {
        const char* codes;
        bool hinged_left;
        bool told;
    } cases[] = {
        {"2200mm MO OV600 MW400", false, false},
        {"2200mm MO OV600 MW400 HL", true, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.codes);
        TearDown();
        SetUp();
        boxes("Room", {{{0, 0, 400, 360}, ""}});
        boxes("Base run", {{{0, 300, 60, 360}, c.codes}, {{60, 300, 120, 360}, "720mm 2DR"}});
        const auto k = build("tower_by_wall");
        EXPECT_EQ(attention_has(k, "Cabinet 1 (sketch \"Base run\"): its top door opens only to 90°: it meets the wall"),
                  c.told)
            << lines(k);
        const Owned* door = body_of(k, "Cabinet 1", "Cabinet_Door");
        ASSERT_TRUE(door) << names_of(k.bodies, "Cabinet 1");
        ASSERT_FALSE(door->hinges.empty());
        EXPECT_EQ(door->hinges[0][0] < 30.0, c.hinged_left) << "hinged at x " << door->hinges[0][0];
        expect_sound(k);
    }
}

}  // namespace
