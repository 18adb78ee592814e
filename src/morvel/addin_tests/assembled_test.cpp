// CTest label: assembled
// Built kitchens read back as a cabinet maker checks them: the example and
// three kitchens drawn here are built as a user builds them, written as STEP
// and read back by OpenCASCADE. No two solids of different components (the
// cabinets with their covers and plinths, the skins, the slabs) share volume,
// nothing lies below the floor, no stone lies on a tall unit, and the cut
// list (run by `morvel-host cutlist` on the built design) lists every sheet
// part the model holds, each with its material, nested or not.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "morvel/addin_tests/test_support_assembled.h"

namespace {

using namespace morvel::test_assembled;

// The bundled kitchen: its corner is a blind corner again, so the corner
// unit's door opens beside its neighbour instead of through it, and the cut
// list is the model.
TEST_F(Assembled, TheExampleKitchenIsSound) {
    host::fusion::openDesign(morvel::test::source_path("examples/kitchen.morvel.json"));
    design = host::fusion::Design::cast(host::core::Application::get()->activeProduct());
    ASSERT_TRUE(design);
    root = design->rootComponent();
    const auto k = build("example");
    // Its lines: the wall run's joined skin (stopped at the tower's flank
    // cover) is longer than the standard's board, and the hood unit's leaf
    // beside the tower's cover, which stands proud of it, opens to 90°; that
    // cover takes its width off the hood unit; the 80 cm sink and hob
    // cabinets' tops keep their rims beside a 70 cm bowl and cut-out.
    EXPECT_EQ(k.attention.size(), 5u) << lines(k);
    for (const char* cut : {"\"SINK740\" asks for a 74 cm bowl", "\"ST750\" asks for a 75 cm hob"})
        EXPECT_TRUE(attention_has(k, cut)) << cut << lines(k);
    EXPECT_TRUE(attention_has(k, "Cabinet 15 (sketch \"Wall cabinets\"): the tall unit's cover beside it takes 1.8 cm "
                                 "off its right side: it is built 78.2 cm wide, not 80"))
        << lines(k);
    EXPECT_TRUE(attention_has(k, "MDF_Bottom_Cover_1 is 278.2 cm long, too big for their sheet (the standard's 244 x 122 cm board)"));
    EXPECT_TRUE(attention_has(k, "its right door opens only to 90°: it meets Cabinet 7")) << lines(k);
    // The blind corner's own door and its shoulder panel.
    bool corner_door = false;
    for (const auto& o : k.bodies)
        if (o.owner == "Cabinet 1" && has(o.body.name, "Door")) corner_door = true;
    EXPECT_TRUE(corner_door);
    expect_sound(k);
    expect_cut_list_is_the_model(k, cut_list(k));
}

// An L of raised cabinets with a blind corner: every cabinet stands on its
// plinth, the corner too, and the plinth strips are cut from the carcass
// board like the cabinets' own panels.
TEST_F(Assembled, RaisedLWithABlindCornerStandsOnPlinthsOfCarcassBoard) {
    boxes("Base run", {{{0, 300, 110, 360}, "720mm TK100"},
                       {{110, 300, 190, 360}, "720mm SINK700 2DR TK100"},
                       {{190, 300, 250, 360}, "720mm 3D TK100"},
                       {{0, 240, 60, 300}, "720mm 1D+DR TK100"},
                       {{0, 180, 60, 240}, "720mm 2 shelf DR TK100"}});
    const auto k = build("raised_l");
    EXPECT_TRUE(k.attention.empty()) << lines(k);
    for (const char* cab : {"Cabinet 1", "Cabinet 2", "Cabinet 3", "Cabinet 4", "Cabinet 5"}) {
        const auto* front = body_of(k, cab, "Toekick_Front");
        if (!front) {
            ADD_FAILURE() << cab << " has no plinth";
            continue;
        }
        EXPECT_NEAR(front->body.box[2], 0.0, 1e-6) << cab;
        EXPECT_NEAR(front->body.box[5], 10.0, 1e-6) << cab;
    }
    expect_sound(k);
    const auto cl = cut_list(k);
    expect_cut_list_is_the_model(k, cl);
    EXPECT_FALSE(has(cl.order, "Unknown")) << cl.order;
}

// An L-shaped corner unit between a sink unit and drawers: the sides against
// it are not exposed, so the sink unit keeps its drawn 80 cm and no cover is
// pressed against the corner unit.
TEST_F(Assembled, AnLCornerUnitHidesTheSidesOfItsNeighbours) {
    auto sk = boxes("Base run", {{{100, 300, 180, 360}, "720mm SINK700 2DR"}, {{0, 180, 60, 260}, "720mm 3D"}});
    l_corner(sk, "720mm");
    const auto k = build("l_corner");
    EXPECT_TRUE(k.attention.empty()) << lines(k);
    std::string corner, sink;
    for (const auto& o : k.bodies) {
        if (!starts(o.owner, "Cabinet ")) continue;
        const auto b = owner_box(k, o.owner);
        if (std::abs(b[0]) < 0.5 && std::abs(b[4] - 360) < 0.5 && b[3] > 95) corner = o.owner;
        if (b[0] > 99 && b[3] < 181 && b[5] < 100) sink = o.owner;
    }
    ASSERT_FALSE(corner.empty());
    ASSERT_FALSE(sink.empty());
    // The sink unit's left side stands against the L: no cover there, and
    // its carcass keeps its drawn width from the L's arm end.
    const auto sb = owner_box(k, sink);
    EXPECT_NEAR(sb[0], 100.0, 0.05);
    for (const auto& o : k.bodies) {
        if (o.owner == sink && has(o.body.name, "Cover")) {
            EXPECT_GT(o.body.box[0], 170.0) << o.body.name;
        }
    }
    expect_sound(k);
    expect_cut_list_is_the_model(k, cut_list(k));
}

// A U with a tall unit, a fridge surround and a run of wall units under one
// joined skin: no stone on the tall unit, the skin stops at the tall unit's
// flank cover (278.2 cm, not 280), and the skin, longer than every board, is
// told in the summary and ordered apart from the nested sheets.
TEST_F(Assembled, AUWithATallUnitAndAJoinedSkin) {
    boxes("Base run", {{{0, 300, 110, 360}, "720mm"},
                       {{110, 300, 170, 360}, "720mm 3D"},
                       {{170, 300, 230, 360}, "720mm 2DR"},
                       {{230, 300, 290, 360}, "720mm 2DR"},
                       {{290, 300, 350, 360}, "720mm 3D"},
                       {{350, 300, 390, 360}, "720mm DR"},
                       {{390, 300, 450, 360}, "2200mm 5 shelf 2DR"},
                       {{450, 300, 520, 360}, "2200mm F400"},
                       {{0, 240, 60, 300}, "720mm 2DR"}});
    boxes("Right run", {{{520, 300, 630, 360}, "720mm"}, {{570, 240, 630, 300}, "720mm 3D"}});
    boxes("Wall cabinets",
          {{{110, 325, 166, 360}, "UP Z1450 720mm DR"},
           {{166, 325, 222, 360}, "UP Z1450 720mm DR"},
           {{222, 325, 278, 360}, "UP Z1450 720mm DR"},
           {{278, 325, 334, 360}, "UP Z1450 720mm DR"},
           {{334, 325, 390, 360}, "UP Z1450 720mm DR"}},
          145);
    const auto k = build("u_tall");
    // The pair beside the blind corner: its leaf at the corner passes 90°
    // in front of the corner's door, and no further; the wall unit beside
    // the tall unit is built narrower by its cover.
    EXPECT_EQ(k.attention.size(), 3u) << lines(k);
    EXPECT_TRUE(attention_has(k, "Cabinet 16 (sketch \"Wall cabinets\"): the tall unit's cover beside it takes 1.8 cm "
                                 "off its right side: it is built 54.2 cm wide, not 56"))
        << lines(k);
    EXPECT_TRUE(attention_has(k, "its right door opens only to 90°: it meets Cabinet 2 (draw a filler, SP, between "
                                 "them)"))
        << lines(k);
    EXPECT_TRUE(attention_has(k, "is 278.2 cm long, too big for their sheet (the standard's 244 x 122 cm board)"))
        << lines(k);
    const Owned* skin = nullptr;
    for (const auto& o : k.bodies)
        if (o.body.name == "Cabinet_MDF_Cover_Bottom") skin = &o;
    ASSERT_TRUE(skin);
    EXPECT_NEAR(skin->body.box[3] - skin->body.box[0], 278.2, 1e-6);
    expect_sound(k);
    const auto cl = cut_list(k);
    expect_cut_list_is_the_model(k, cl);
    // The order lists the skin that was not nested, with its size and board.
    const auto at = cl.order.find("Too big for their sheet");
    ASSERT_NE(at, std::string::npos) << cl.order;
    EXPECT_NE(cl.order.find("2782.0", at), std::string::npos) << cl.order.substr(at);
}

// A drawn cover strip taller than the board is told like the long skin, and
// the order lists it apart from the nested sheets.
TEST_F(Assembled, AStripTallerThanTheBoardIsToldAndOrderedApart) {
    boxes("Base run", {{{0, 300, 60, 360}, "2200mm 5 shelf 2DR"}, {{60, 300, 61.8, 360}, "CVR2600"}});
    const auto k = build("tall_strip");
    EXPECT_EQ(k.attention.size(), 1u) << lines(k);
    EXPECT_TRUE(attention_has(k, "is 260.0 cm long, too big for their sheet (the standard's 244 x 122 cm board)")) << lines(k);
    EXPECT_TRUE(attention_has(k, "The cover strip Cabinet ")) << lines(k);
    const auto cl = cut_list(k);
    expect_cut_list_is_the_model(k, cl);
    const auto at = cl.order.find("Too big for their sheet");
    ASSERT_NE(at, std::string::npos) << cl.order;
    EXPECT_NE(cl.order.find("2600.0", at), std::string::npos) << cl.order.substr(at);
}

// A second press of OK over a design that holds the cabinets of the first
// lays a second kitchen on top: the summary says so.
TEST_F(Assembled, BuildingTwiceSaysTheSketchesAlreadyHaveCabinets) {
    boxes("Base run", {{{0, 300, 60, 360}, "720mm 3D"}, {{60, 300, 120, 360}, "720mm 2DR"}});
    const auto first = build("first");
    EXPECT_TRUE(first.attention.empty()) << lines(first);
    const auto second = build("second");
    EXPECT_TRUE(attention_has(second, "The sketches already have 2 built cabinets (Cabinet 1, Cabinet 2)"))
        << lines(second);
}

// A sink unit parted into a 40 and an 80 cm compartment: its opening goes in
// the wider one, clear of the divider, and the stone is cut over that opening
// (not over the carcass's centre, where its cut would cross the divider), with
// the sink standing in it.
TEST_F(Assembled, ADividedSinkUnitsStoneIsCutOverItsCompartment) {
    auto sk = boxes("Base run", {{{0, 300, 120, 360}, "720mm SINK"}});
    sk->sketchCurves()->sketchLines()->addByTwoPoints(P(40, 300), P(40, 360))->isConstruction(true);
    const auto k = build("divided_sink");
    EXPECT_TRUE(k.attention.empty()) << lines(k);
    const Owned* stone = nullptr;
    const Owned* sink = nullptr;
    double divider_x1 = 0;
    for (const auto& o : k.bodies) {
        if (starts(o.body.name, "Countertop")) stone = &o;
        if (o.owner == "Appliances" && o.body.name == "Appliance_Sink_Basin") sink = &o;
        if (starts(o.owner, "Cabinet ") && has(o.body.name, "Divider")) divider_x1 = std::max(divider_x1, o.body.box[3]);
    }
    ASSERT_TRUE(stone && sink) << lines(k);
    ASSERT_GT(divider_x1, 40.0);
    EXPECT_GT(sink->body.box[0], divider_x1) << "the sink stands over the divider";
    // Through the stone at mid-thickness: open over the sink, solid over the divider.
    const double y = 0.5 * (sink->body.box[1] + sink->body.box[4]);
    const double z = 0.5 * (stone->body.box[2] + stone->body.box[5]);
    // Stone at x: a 1 cm cube there shares volume with the slab.
    auto solid_at = [&](double x) {
        const double k3 = stone->body.k;
        StepBody cube{"probe", 1.0, {x - 0.5, y - 0.5, z - 0.5, x + 0.5, y + 0.5, z + 0.5},
                      BRepPrimAPI_MakeBox(gp_Pnt((x - 0.5) / k3, (y - 0.5) / k3, (z - 0.5) / k3), 1.0 / k3, 1.0 / k3,
                                          1.0 / k3)
                          .Shape(),
                      k3};
        return shared_volume(cube, stone->body, 0.0) > 0.5;
    };
    EXPECT_FALSE(solid_at(0.5 * (sink->body.box[0] + sink->body.box[3])));
    EXPECT_TRUE(solid_at(divider_x1 - 0.9));
    expect_sound(k);
}

// Three 30 cm compartments hold no 56 cm sink: the carcass is not cut, and
// neither is the stone, and the summary says both.
TEST_F(Assembled, ASinkThatFitsNoCompartmentLeavesTheStoneWhole) {
    auto sk = boxes("Base run", {{{0, 300, 90, 360}, "720mm SINK"}});
    for (const double x : {30.0, 60.0})
        sk->sketchCurves()->sketchLines()->addByTwoPoints(P(x, 300), P(x, 360))->isConstruction(true);
    const auto k = build("divided_sink_refused");
    EXPECT_TRUE(attention_has(k, "does not fit inside compartment")) << lines(k);
    EXPECT_TRUE(attention_has(k, "the countertop is not cut for the sink, as the cabinet has no opening under it"))
        << lines(k);
    for (const auto& o : k.bodies)
        if (starts(o.body.name, "Countertop")) {
            const double box = (o.body.box[3] - o.body.box[0]) * (o.body.box[4] - o.body.box[1]) *
                               (o.body.box[5] - o.body.box[2]);
            EXPECT_NEAR(o.body.volume_cm3, box, 1e-3) << "the stone has a cut";
        }
    expect_sound(k);
}


// ------------------------------------------------------------ codes read back as drawn

// DR and 2DR hang the leaves written, not the width rule's (a pair on 60 cm,
// one leaf on 80 cm).
TEST_F(Assembled, AGalleysOpenUnitsHaveNoDoors) {
    boxes("Base run", {{{0, 300, 60, 360}, "720mm 3 shelf OPEN"},
                       {{60, 300, 120, 360}, "720mm 2DR"},
                       {{120, 300, 180, 360}, "720mm D+OPEN"}});
    boxes("Back run", {{{0, 160, 60, 220}, "720mm 3D"}, {{60, 160, 140, 220}, "720mm 2 shelf DR"}});
    boxes("Wall cabinets", {{{0, 325, 60, 360}, "UP Z1450 720mm OPEN 2 shelf"}, {{60, 325, 120, 360}, "UP Z1450 720mm DR"}},
          145);
    const auto k = build("galley_open");
    // Across the 76 cm aisle the back run's 78 cm leaf meets the drawers.
    ASSERT_EQ(k.attention.size(), 1u) << lines(k);
    EXPECT_TRUE(attention_has(k, "its door opens only to 80°: it meets Cabinet 3")) << lines(k);
    struct Case {
        const char* codes;
        double x0, y0, z0;
        int doors;
    };
    for (const Case& c : {Case{"3 shelf OPEN", 0, 298, 0, 0}, Case{"2DR", 60, 298, 0, 2}, Case{"D+OPEN", 120, 298, 0, 0},
                          Case{"3D", 0, 158, 0, 0}, Case{"2 shelf DR", 60, 158, 0, 1},
                          Case{"UP OPEN 2 shelf", 0, 323, 145, 0}, Case{"UP DR", 60, 323, 145, 1}}) {
        // Each unit by where it stands: its plan box's lower corner and its bottom.
        const std::string cab = cabinet_at(k.bodies, c.x0, c.y0, c.z0, 6.0, c.codes);
        if (cab.empty()) continue;
        int doors = 0, hinges = 0;
        for (const auto& o : k.bodies) {
            if (o.owner != cab) continue;
            if (starts(o.body.name, "Cabinet_Door")) ++doors;
            if (has(o.body.name, "Hinge") || has(o.body.name, "Mounting_Plate")) ++hinges;
        }
        EXPECT_EQ(doors, c.doors) << c.codes << " (" << cab << "):" << names_of(k.bodies, cab);
        if (c.doors == 0) {
            EXPECT_EQ(hinges, 0) << c.codes;
        }
    }
    expect_sound(k);
    expect_fronts_clear_of_covers(k.bodies);
    expect_cut_list_is_the_model(k, cut_list(k));
}


// A corner filler: a zone (SP) at the left of a drawer unit, where the run
// meets a perpendicular one, and a door unit on its right. The drawers
// written beside the zone are built, and the filler's front is cut from the
// carcass board and stands in the fronts' plane, up to the perpendicular
// run's front plane (its end cover stands there).
TEST_F(Assembled, AFillerBesideADrawerUnitTakesItsDrawersAndTheFrontsPlane) {
    auto sk = rect_sketch("Base run", {{60, 300, 130, 360}, {130, 300, 190, 360}, {0, 240, 60, 300}, {0, 180, 60, 240}},
                          {{"SP", {63, 320}},
                           {"720mm 2D", {90, 320}},
                           {"720mm DR", {140, 320}},
                           {"720mm DR", {10, 260}},
                           {"720mm DR", {10, 200}}});
    sk->sketchCurves()->sketchLines()->addByTwoPoints(P(70, 300), P(70, 360))->isConstruction(true);
    const auto k = build("filler_drawers");
    EXPECT_TRUE(k.attention.empty()) << lines(k);
    int drawer_fronts = 0, doors = 0;
    for (const auto& o : k.bodies) {
        if (o.owner != "Cabinet 1") continue;
        if (starts(o.body.name, "Drawer_") && has(o.body.name, "_Front_Panel")) ++drawer_fronts;
        if (starts(o.body.name, "Cabinet_Door")) ++doors;
    }
    EXPECT_EQ(drawer_fronts, 2) << names_of(k.bodies, "Cabinet 1");
    EXPECT_EQ(doors, 0) << names_of(k.bodies, "Cabinet 1");
    // The filler's face and the door's beside it: one plane, the same depth.
    const auto* filler = body_of(k, "Cabinet 1", "Cabinet_Spacer_Front_Panel_L");
    const auto* door = body_of(k, "Cabinet 2", "Cabinet_Door");
    ASSERT_TRUE(filler && door) << names_of(k.bodies, "Cabinet 1");
    EXPECT_NEAR(filler->body.box[1], door->body.box[1], 1e-6);
    EXPECT_LE(filler->body.box[4], door->body.box[4] + 1e-6);
    EXPECT_NEAR(filler->body.box[0], 61.8, 1e-6);
    EXPECT_NEAR(filler->body.box[3], 70.0, 1e-6);
    // Cut from the carcass board: the base's material and thickness.
    const auto cl = cut_list(k);
    const CutPart* listed_filler = nullptr;
    const CutPart* listed_base = nullptr;
    for (const auto& part : cl.parts) {
        if (part.name == "Cabinet_Spacer_Front_Panel_L") listed_filler = &part;
        if (part.name == "Cabinet_Base") listed_base = &part;
    }
    ASSERT_TRUE(listed_filler && listed_base);
    EXPECT_EQ(listed_filler->material, listed_base->material);
    EXPECT_EQ(listed_filler->size[0], listed_base->size[0]);
    expect_sound(k);
    expect_fronts_clear_of_covers(k.bodies);
    expect_cut_list_is_the_model(k, cl);
}

// A filler zone at a side wall of the drawn room: its front closes the zone
// whole, scribed to the wall, leaving no slot between it and the wall, the
// run drawn against the wall or up to 2 cm off it; at a perpendicular run's
// end it stops at that run's front plane (above).
TEST_F(Assembled, AFillerAtASideWallClosesItsZoneToTheWall) {
    for (const double off : {0.0, 1.5}) {
        SCOPED_TRACE(off);
        TearDown();
        SetUp();
        boxes("Room", {{{0, 0, 400, 360}, ""}});
        auto sk = rect_sketch("Base run", {{off, 300, off + 70, 360}, {off + 70, 300, off + 130, 360}},
                              {{"SP", {off + 2, 320}}, {"720mm 2D", {off + 30, 320}}, {"720mm DR", {off + 80, 320}}});
        sk->sketchCurves()->sketchLines()->addByTwoPoints(P(off + 5, 300), P(off + 5, 360))->isConstruction(true);
        const auto k = build("filler_wall_" + std::to_string(static_cast<int>(off * 10)));
        const auto* filler = body_of(k, "Cabinet 1", "Cabinet_Spacer_Front_Panel_L");
        ASSERT_TRUE(filler) << names_of(k.bodies, "Cabinet 1") << lines(k);
        EXPECT_NEAR(filler->body.box[0], 0.0, 1e-6) << "a slot to the wall";
        EXPECT_NEAR(filler->body.box[3], off + 5.0, 1e-6);
        expect_sound(k);
        expect_cut_list_is_the_model(k, cut_list(k));
    }
}


// A hollow island: an empty carcass box on a stone written ISLAND TK100. Its
// carcass is a plain box behind the MDF cover of its working face: no door
// or drawer front in it (none lies inside a cover), and it stands on its
// plinth under the stone.
TEST_F(Assembled, AHollowIslandHasNoFrontsInsideItsCover) {
    auto sk = rect_sketch("Island", {{0, 100, 240, 200}}, {{"ISLAND TK100", {5, 195}}});
    auto box = sk->sketchCurves()->sketchLines()->addTwoPointRectangle(P(20, 130), P(220, 190));
    for (std::size_t i = 0; i < box->count(); ++i) box->item(i)->isConstruction(true);
    const auto k = build("hollow_island");
    EXPECT_TRUE(k.attention.empty()) << lines(k);
    int fronts = 0, covers = 0, plinth = 0;
    double carcass_z0 = 1e9;
    for (const auto& o : k.bodies) {
        if (o.owner != "Cabinet 1") continue;
        if (front_part(o) || has(o.body.name, "Drawer")) ++fronts;
        if (starts(o.body.name, "Island_MDF_Cover")) ++covers;
        if (starts(o.body.name, "Cabinet_")) carcass_z0 = std::min(carcass_z0, o.body.box[2]);
        if (starts(o.body.name, "Toekick_")) {
            ++plinth;
            EXPECT_NEAR(o.body.box[2], 0.0, 1e-6) << o.body.name;
            EXPECT_NEAR(o.body.box[5], 10.0, 1e-6) << o.body.name;
        }
    }
    EXPECT_EQ(fronts, 0) << names_of(k.bodies, "Cabinet 1");
    EXPECT_EQ(covers, 4) << names_of(k.bodies, "Cabinet 1");
    EXPECT_NEAR(carcass_z0, 10.0, 1e-6);
    // Front, both ends and the exposed back.
    EXPECT_EQ(plinth, 4) << names_of(k.bodies, "Cabinet 1");
    expect_sound(k);
    expect_fronts_clear_of_covers(k.bodies);
    expect_cut_list_is_the_model(k, cut_list(k));
}


// Face frames and lift-up flaps written in the sketch: FF frames its
// cabinet, LIFTUP and 2LIFTUP hang one or two flaps on a wall unit; a code
// the build cannot read is told with where the codes are listed.
TEST_F(Assembled, FaceFramesAndLiftUpFlapsAreDrawnAsCodes) {
    boxes("Base run", {{{0, 300, 60, 360}, "720mm FF 2 shelf"},
                       {{60, 300, 120, 360}, "720mm 2 shelf"},
                       {{120, 300, 180, 360}, "720mm 2 shelf XYZ"}});
    boxes("Wall cabinets",
          {{{0, 325, 60, 360}, "UP Z1450 400mm LIFTUP"}, {{60, 325, 120, 360}, "UP Z1450 720mm 2LIFTUP"}}, 145);
    const auto k = build("ff_liftup");
    ASSERT_EQ(k.attention.size(), 1u) << lines(k);
    EXPECT_TRUE(attention_has(k, "unknown code \"XYZ\" ignored (CHEATSHEET.md lists the codes; what no code sets, "
                                 "the build dialog does)"))
        << lines(k);
    struct Case {
        const char* codes;
        double x0, y0, z0;
        const char* body;  // a body it must hold (a prefix)
        int count;         // how many bodies of that prefix
    };
    for (const Case& c : {Case{"FF", 0, 298, 0, "Face_Frame_Stile_", 2}, Case{"frameless", 60, 298, 0, "Face_Frame_", 0},
                          Case{"LIFTUP", 0, 323, 145, "Cabinet_Door_LiftUp", 1},
                          Case{"2LIFTUP", 60, 323, 145, "Cabinet_Door_LiftUp_", 2}}) {
        const std::string cab = cabinet_at(k.bodies, c.x0, c.y0, c.z0, 6.0, c.codes);
        if (cab.empty()) continue;
        int n = 0, doors = 0;
        for (const auto& o : k.bodies) {
            if (o.owner != cab) continue;
            if (starts(o.body.name, c.body)) ++n;
            if (starts(o.body.name, "Cabinet_Door")) ++doors;
        }
        EXPECT_EQ(n, c.count) << c.codes << " (" << cab << "):" << names_of(k.bodies, cab);
        // A lift-up unit's flaps are its only leaves.
        if (has(c.codes, "LIFTUP")) {
            EXPECT_EQ(doors, c.count) << c.codes << ":" << names_of(k.bodies, cab);
        }
    }
    expect_sound(k);
    expect_fronts_clear_of_covers(k.bodies);
    expect_cut_list_is_the_model(k, cut_list(k));
}


}  // namespace

namespace {

// Every cabinet of the built kitchen but those named stands on a plinth of
// `tk` cm: its toe-kick strips fill the floor up to the carcass, and nothing
// else of it reaches below the plinth's top.
void expect_on_plinths(const std::vector<Owned>& bodies, double tk, const std::vector<std::string>& floor_standing) {
    std::map<std::string, int> strips;
    std::map<std::string, double> lowest;
    for (const auto& o : bodies) {
        if (!starts(o.owner, "Cabinet ")) continue;
        if (std::find(floor_standing.begin(), floor_standing.end(), o.owner) != floor_standing.end()) continue;
        if (starts(o.body.name, "Toekick_")) {
            ++strips[o.owner];
            EXPECT_NEAR(o.body.box[2], 0.0, 1e-6) << o.owner << "/" << o.body.name;
            EXPECT_NEAR(o.body.box[5], tk, 1e-6) << o.owner << "/" << o.body.name;
            continue;
        }
        auto [it, fresh] = lowest.emplace(o.owner, o.body.box[2]);
        if (!fresh) it->second = std::min(it->second, o.body.box[2]);
    }
    for (const auto& [owner, z] : lowest) {
        EXPECT_GE(strips[owner], 3) << owner << " has no plinth";
        EXPECT_NEAR(z, tk, 1e-6) << owner << " does not stand on its plinth";
    }
}

}  // namespace

// A U raised by TK100 throughout: an L corner unit, a dishwasher gap in the
// back run (written bare: it rises with its run), a blind corner at its far
// end, a fridge surround and an oven tower closing the left arm. Every
// cabinet stands on its plinth, the L and the tall units too; the stone over
// the run is level over the gap and the L; the dishwasher stands on the
// floor under it.
TEST_F(Assembled, AURaisedByTkStandsLevelOnItsPlinths) {
    auto sk = boxes("Base run", {{{0, 200, 60, 260}, "720mm DR TK100"},
                                 {{0, 140, 60, 200}, "2150mm F TK100"},
                                 {{0, 80, 60, 140}, "2150mm MO OV600 MW400 TK100"},
                                 {{100, 300, 160, 360}, "720mm 3D TK100"},
                                 {{160, 300, 220, 360}, "DW"},
                                 {{220, 300, 280, 360}, "720mm 2DR TK100"},
                                 {{280, 300, 390, 360}, "720mm TK100"},
                                 {{330, 240, 390, 300}, "720mm 2 shelf DR TK100"}});
    l_corner(sk, "720mm TK100");
    const auto k = build("u_raised");
    EXPECT_TRUE(k.attention.empty()) << lines(k);
    // The stone: every slab at 82 cm, nothing stepped.
    int slabs = 0;
    for (const auto& o : k.bodies)
        if (starts(o.body.name, "Countertop")) {
            ++slabs;
            EXPECT_NEAR(o.body.box[2], 82.0, 1e-6) << o.body.name;
            EXPECT_NEAR(o.body.box[5], 86.0, 1e-6) << o.body.name;
        }
    EXPECT_GT(slabs, 0);
    // The dishwasher gap has no carcass; its machine stands on the floor.
    const Owned* dw = nullptr;
    for (const auto& o : k.bodies)
        if (o.owner == "Appliances" && o.body.name == "Appliance_Dishwasher_Body") dw = &o;
    ASSERT_TRUE(dw) << lines(k);
    EXPECT_NEAR(dw->body.box[2], 0.0, 1e-6);
    EXPECT_LE(dw->body.box[5], 82.0 + 1e-6);
    std::vector<std::string> tall;
    for (const auto& o : k.bodies)
        if (starts(o.owner, "Cabinet ") && owner_box(k, o.owner)[5] > 200.0 &&
            std::find(tall.begin(), tall.end(), o.owner) == tall.end())
            tall.push_back(o.owner);
    EXPECT_EQ(tall.size(), 2u);
    const bool l_built = std::any_of(k.bodies.begin(), k.bodies.end(),
                                     [](const Owned& o) { return o.body.name == "Corner_L_Base"; });
    EXPECT_TRUE(l_built) << lines(k);
    for (const auto& t : tall) EXPECT_NEAR(owner_box(k, t)[5], 225.0, 1e-6) << t;
    expect_on_plinths(k.bodies, 10.0, {});
    expect_sound(k);
    expect_cut_list_is_the_model(k, cut_list(k));
}

// A bare CVR ending a base run beside a 35 cm wall unit: the end panel is as
// tall as the base run, not as the wall unit beside it (it would stand 25 cm
// proud of it from the worktop up), and the run's end gets no second cover.
TEST_F(Assembled, ABareEndCoverByAWallUnitIsAsTallAsTheBaseRun) {
    boxes("Base run", {{{0, 300, 60, 360}, "720mm 3D"},
                       {{60, 300, 120, 360}, "720mm 2DR"},
                       {{120, 300, 121.8, 360}, "CVR"}});
    boxes("Wall cabinets", {{{0, 325, 60, 360}, "UP Z1450 720mm DR"}, {{60, 325, 120, 360}, "UP Z1450 720mm DR"}},
          145);
    const auto k = build("end_cover");
    EXPECT_TRUE(k.attention.empty()) << lines(k);
    const Owned* panel = nullptr;
    for (const auto& o : k.bodies)
        if (o.body.name == "Cabinet_MDF_Cover_Panel") panel = &o;
    ASSERT_TRUE(panel) << lines(k);
    EXPECT_NEAR(panel->body.box[0], 120.0, 1e-6);
    EXPECT_NEAR(panel->body.box[2], 0.0, 1e-6);
    EXPECT_NEAR(panel->body.box[5], 72.0, 1e-6);
    for (const auto& o : k.bodies) {
        if (o.owner != panel->owner && has(o.body.name, "Cover") && o.body.box[3] > 119.0) {
            EXPECT_GT(o.body.box[2], 140.0) << o.owner << "/" << o.body.name << " covers the run's end again";
        }
    }
    expect_sound(k);
    expect_cut_list_is_the_model(k, cut_list(k));
}

// A larder written OAK against the room's side wall: the wood takes the
// whole cabinet (its sides are ordered and shown as oak, not as the
// dialog's grey), and its side at the wall is no exposed side: no cover is
// pressed against the wall and the carcass keeps its drawn width.
TEST_F(Assembled, AWoodLarderAgainstAWallIsOakThroughAndUncovered) {
    boxes("Room", {{{0, 0, 400, 360}, ""}});
    boxes("Base run", {{{0, 300, 60, 360}, "2200mm 4 shelf DR OAK"},
                       {{60, 300, 120, 360}, "720mm 3D"},
                       {{120, 300, 180, 360}, "720mm 2DR"}});
    const auto k = build("oak_larder");
    EXPECT_TRUE(k.attention.empty()) << lines(k);
    std::string larder;
    for (const auto& o : k.bodies)
        if (starts(o.owner, "Cabinet ") && owner_box(k, o.owner)[5] > 200.0) larder = o.owner;
    ASSERT_FALSE(larder.empty());
    // The carcass spans its drawn 60 cm from the wall; no cover on the
    // wall's side (its flank over the worktop keeps its cover).
    const Owned* left = body_of(k, larder, "Cabinet_Left_Side");
    const Owned* right = body_of(k, larder, "Cabinet_Right_Side");
    ASSERT_TRUE(left && right);
    EXPECT_NEAR(left->body.box[0], 0.0, 1e-6);
    EXPECT_NEAR(right->body.box[3], 60.0, 1e-6);
    for (const auto& o : k.bodies)
        if (o.owner == larder) {
            EXPECT_FALSE(has(o.body.name, "Cover") && o.body.box[0] < 30.0) << o.body.name << " is pressed against the wall";
        }
    expect_sound(k);
    const auto cl = cut_list(k);
    expect_cut_list_is_the_model(k, cl);
    // The wood takes the whole larder: its sides and its door are oak, and
    // the oak is ordered unpainted.
    for (const Owned* part : {left, right, body_of(k, larder, "Cabinet_Door")}) {
        ASSERT_TRUE(part);
        const auto size = sorted_mm(part->body);
        const auto listed = std::find_if(cl.parts.begin(), cl.parts.end(), [&](const CutPart& p) { return p.size == size; });
        ASSERT_NE(listed, cl.parts.end()) << part->body.name;
        EXPECT_EQ(listed->material, "Oak") << part->body.name;
    }
    EXPECT_FALSE(has(cl.order, "Oak 16mm Morvel Light Gray")) << cl.order;
    EXPECT_TRUE(has(cl.order, "\"Oak 16mm\"")) << cl.order;
}

// A blind corner's door and a glass door hang as every other leaf: the
// corner's door has its cups and its plates on the side it hangs on, the
// glass leaf's aluminium frame takes frame hinges (no cup bored into it) and
// its plates; the order counts the corner's hinges with the others.
TEST_F(Assembled, CornerAndGlassDoorsHangOnTheirHinges) {
    boxes("Base run", {{{0, 300, 110, 360}, "720mm"},
                       {{110, 300, 160, 360}, "720mm GL DR"},
                       {{0, 240, 60, 300}, "720mm 3D"}});
    const auto k = build("corner_glass_hinges");
    EXPECT_TRUE(k.attention.empty()) << lines(k);
    struct Case {
        const char* leaf;     // the hinged body
        const char* kind;     // its hinges' record
        double x0;            // where its cabinet starts
    };
    for (const Case& c : {Case{"Corner_Cabinet_Door", "hinge_cup", 0}, Case{"Cabinet_Door_Alu_Frame", "hinge_frame", 110}}) {
        const std::string cab = cabinet_at(k.bodies, c.x0, 298, 0, 6.0, c.leaf);
        const Owned* leaf = body_of(k, cab, c.leaf);
        ASSERT_TRUE(leaf) << names_of(k.bodies, cab);
        const auto hung = leaf->records.find(c.kind);
        ASSERT_NE(hung, leaf->records.end()) << c.leaf << " has no hinges";
        EXPECT_GE(hung->second, 2) << c.leaf;
        if (std::string(c.kind) == "hinge_frame") {
            EXPECT_EQ(leaf->records.count("hinge_cup"), 0u) << "a cup bored into the frame";
        }
        // Two plate holes per hinge in the side at its hinge edge.
        int plate_holes = 0;
        for (const auto& o : k.bodies)
            if (o.owner == cab && has(o.body.name, "Side") && o.records.count("hinge_plate"))
                plate_holes += o.records.at("hinge_plate");
        EXPECT_EQ(plate_holes, 2 * hung->second) << c.leaf << ":" << names_of(k.bodies, cab);
    }
    int hinges = 0;
    for (const auto& o : k.bodies)
        for (const char* kind : {"hinge_cup", "hinge_frame"})
            if (o.records.count(kind)) hinges += o.records.at(kind);
    expect_sound(k);
    // The order's hinges are the hinges the model records: a cup each, and
    // each frame hinge of the glass leaf.
    const auto cl = cut_list(k);
    expect_cut_list_is_the_model(k, cl);
    std::istringstream order(cl.order);
    int ordered = 0;
    for (std::string line; std::getline(order, line);)
        if (starts(line, "\"Concealed hinge\"")) ordered = std::atoi(csv_cells(line).at(3).c_str());
    EXPECT_EQ(ordered, hinges) << cl.order;
}

// A door beside a blind corner, its cabinet's end on the corner's front: it
// stops short of the corner door's band and, with no HL or HR written, hangs
// on its end away from the corner, so it opens all the way; written on the
// corner's side it keeps that side, and the summary says how far it opens.
TEST_F(Assembled, ADoorBesideABlindCornerHangsAwayFromIt) {
    struct Case {
        const char* what;
        Boxes base;
        std::array<double, 2> neighbour;  // its carcass's least corner
        bool hinged_at_corner;
        const char* told;  // "": nothing
    };
    for (const Case& c : {
             Case{"the corner at the door's left end, nothing written",
                  {{{100, 300, 210, 360}, "720mm"}, {{40, 300, 100, 360}, "720mm 3D"}, {{150, 240, 210, 300}, "720mm DR"}},
                  {148.2, 240},
                  false,
                  ""},
             Case{"HR written on the corner's side",
                  {{{0, 300, 110, 360}, "720mm"}, {{110, 300, 170, 360}, "720mm 3D"}, {{0, 240, 60, 300}, "720mm DR HR"}},
                  {0, 240},
                  true,
                  "its door opens only to 90°: it meets Cabinet "},
         }) {
        SCOPED_TRACE(c.what);
        TearDown();
        SetUp();
        boxes("Base run", c.base);
        const auto k = build(std::string("corner_hinge_") + (c.hinged_at_corner ? "written" : "default"));
        if (*c.told) {
            EXPECT_EQ(k.attention.size(), 1u) << lines(k);
            EXPECT_TRUE(attention_has(k, c.told)) << lines(k);
            EXPECT_TRUE(attention_has(k, "(hinge it on its other side or draw a filler, SP, between them)")) << lines(k);
        } else {
            EXPECT_TRUE(k.attention.empty()) << lines(k);
        }
        const std::string cab = cabinet_at(k.bodies, c.neighbour[0], c.neighbour[1], 0, 6.0, c.what);
        const Owned* door = body_of(k, cab, "Cabinet_Door");
        ASSERT_TRUE(door) << names_of(k.bodies, cab);
        ASSERT_GE(door->hinges.size(), 2u);
        // Its end stops before the corner's doors, 1.8 cm in front of y 300.
        EXPECT_LE(door->body.box[4], 298.2 - 0.2) << "the door reaches into the corner door's band";
        const double hinge_y = door->hinges[0][1];
        EXPECT_EQ(hinge_y > 270, c.hinged_at_corner) << "hinged at y " << hinge_y;
        expect_sound(k);
    }
}

// Every hinge gets its plate: a tall wood larder with ten shelves, whose
// pins would meet plate holes, and a face-frame larder hang each hinge on two
// plate holes in the side at its hinge edge; a hinge beside a shelf moves
// clear of its pins, so every shelf rests on four pins (and the order asks
// as many as are drilled); a line bore in a plate's way gives way with a
// note, and no plate is left out.
TEST_F(Assembled, EveryHingeHangsOnItsPlate) {
    boxes("Base run", {{{0, 300, 60, 360}, "2200mm 10 shelf DR OAK"},
                       {{60, 300, 120, 360}, "2200mm DR FF"},
                       {{120, 300, 180, 360}, "2200mm 7 shelf DR"}});
    const auto k = build("plates");
    EXPECT_FALSE(attention_has(k, "mounting-plate hole")) << lines(k);
    EXPECT_FALSE(attention_has(k, "shelf-pin hole")) << lines(k);
    for (const auto& line : k.attention) EXPECT_TRUE(has(line, "a mounting plate takes its place")) << line;
    for (const double x0 : {0.0, 60.0, 120.0}) {
        const std::string cab = cabinet_at(k.bodies, x0, 298, 0, 6.0, "a larder");
        int cups = 0, plate_holes = 0, pins = 0, shelves = 0;
        for (const auto& o : k.bodies) {
            if (o.owner != cab) continue;
            if (o.records.count("hinge_cup")) cups += o.records.at("hinge_cup");
            if (has(o.body.name, "Side") && o.records.count("hinge_plate")) plate_holes += o.records.at("hinge_plate");
            if (o.records.count("shelf_pin")) pins += o.records.at("shelf_pin");
            if (has(o.body.name, "Cabinet_Shelf")) ++shelves;
        }
        EXPECT_GE(cups, 4) << cab << ":" << names_of(k.bodies, cab);
        EXPECT_EQ(plate_holes, 2 * cups) << cab;
        EXPECT_EQ(pins, 4 * shelves) << cab << ": a shelf rests on four pins";
    }
    expect_sound(k);
}

// Drawer fronts of every kind (wooden, combination over doors, gola, aluminium)
// keep the doors' side reveal at each end of their cabinet: none touches its
// neighbour's front or the room's wall, and they stand in the doors' plane.
TEST_F(Assembled, DrawerFrontsKeepTheDoorsSideReveal) {
    boxes("Room", {{{0, 0, 400, 360}, ""}});
    boxes("Base run", {{{0, 300, 60, 360}, "720mm 3D"},
                       {{60, 300, 120, 360}, "720mm 1D+2DR"},
                       {{120, 300, 180, 360}, "720mm 2D G"},
                       {{180, 300, 240, 360}, "720mm 3AD"},
                       {{240, 300, 300, 360}, "720mm 2DR"}});
    const auto k = build("drawer_reveals");
    EXPECT_TRUE(k.attention.empty()) << lines(k);
    const double gap = 0.3;
    for (const double x0 : {0.0, 60.0, 120.0, 180.0}) {
        const std::string cab = cabinet_at(k.bodies, x0, 298, 0, 6.0, "a drawer unit");
        int fronts = 0;
        for (const auto& o : k.bodies) {
            if (o.owner != cab || !gap_front(o) || has(o.body.name, "Door")) continue;
            ++fronts;
            EXPECT_NEAR(o.body.box[0], x0 + gap, 1e-6) << cab << "/" << o.body.name;
            EXPECT_NEAR(o.body.box[3], x0 + 60.0 - gap, 1e-6) << cab << "/" << o.body.name;
        }
        EXPECT_GE(fronts, 1) << cab << ":" << names_of(k.bodies, cab);
    }
    expect_sound(k);
    expect_cut_list_is_the_model(k, cut_list(k));
}

// Drawers beside a blind corner, their cabinet's end on the corner's front:
// their fronts stop short of the corner door's band as a door there does,
// so each pulls straight out past the corner's door (the shared checks pull
// every drawer to its box depth).
TEST_F(Assembled, DrawersBesideABlindCornerPullOutPastItsDoor) {
    struct Case {
        const char* codes;
        const char* front;  // a front body of the neighbour
    };
    for (const Case& c : {Case{"720mm 1D+2DR", "Drawer_1_Front_Panel"}, Case{"720mm 3AD", "Alu_Front_Top"},
                          Case{"720mm 3D", "Drawer_3_Front_Panel"}}) {
        SCOPED_TRACE(c.codes);
        TearDown();
        SetUp();
        boxes("Base run", {{{0, 300, 110, 360}, "720mm"}, {{0, 240, 60, 300}, c.codes}});
        const auto k = build(std::string("corner_drawers_") + c.codes);
        // The corner's own door, hinged beside them, passes 90° in front of them.
        for (const auto& line : k.attention) EXPECT_TRUE(has(line, "its right door opens only to 90°")) << line;
        const std::string cab = cabinet_at(k.bodies, 0, 240, 0, 6.0, c.codes);
        const Owned* front = body_of(k, cab, c.front);
        ASSERT_TRUE(front) << names_of(k.bodies, cab);
        // Its end stops before the corner's door, 1.8 cm in front of y 300,
        // by the side reveal.
        EXPECT_NEAR(front->body.box[4], 300.0 - 1.8 - 0.3, 1e-6);
        expect_sound(k);
    }
}

// The carcass top's sink or hob opening lies under the bowl or hob and the
// stone's cut-out, which stand over the drawn outline, also where the carcass
// is narrower than that outline (its own end cover, an island's box) or its
// top is a thin board: the top is open across the whole cut-out and solid
// just beyond it.
TEST_F(Assembled, ACarcassTopIsOpenUnderItsBowlAndHob) {
    struct Case {
        const char* what;
        std::function<void()> draw;
        const char* appliance;  // the fitted body, centred on its opening
        double open_w;          // the opening's width, cm
    };
    const std::vector<Case> cases = {
        {"a sink unit with its own end cover",
         [this] {
             boxes("Base run", {{{0, 300, 60, 360}, "720mm 3D"}, {{60, 300, 140, 360}, "720mm SINK 2DR"}});
         },
         "Appliance_Sink_Basin", 56.0},
        {"a hob unit with its own end cover",
         [this] { boxes("Base run", {{{0, 300, 60, 360}, "720mm 3D"}, {{60, 300, 120, 360}, "720mm ST"}}); },
         "Appliance_Hob_Glass", 50.0},
        {"a hob unit of 3 mm boards",
         [this] { boxes("Base run", {{{0, 300, 60, 360}, "720mm 3D"}, {{60, 300, 120, 360}, "720mm ST T3"}}); },
         "Appliance_Hob_Glass", 50.0},
        {"an island box with a sink",
         [this] {
             auto sk = rect_sketch("Island", {{0, 100, 240, 200}}, {{"ISLAND", {5, 195}}, {"2DR SINK", {90, 160}}});
             auto box = sk->sketchCurves()->sketchLines()->addTwoPointRectangle(P(20, 130), P(220, 190));
             for (std::size_t i = 0; i < box->count(); ++i) box->item(i)->isConstruction(true);
         },
         "Appliance_Sink_Basin", 56.0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TearDown();
        SetUp();
        c.draw();
        const auto k = build("top_opening");
        const Owned* fitted = body_of(k, "Appliances", c.appliance);
        ASSERT_TRUE(fitted) << lines(k);
        const double cx = 0.5 * (fitted->body.box[0] + fitted->body.box[3]);
        const double cy = 0.5 * (fitted->body.box[1] + fitted->body.box[4]);
        const Owned* top = nullptr;
        for (const auto& o : k.bodies)
            if (o.body.name == "Cabinet_Top" && o.body.box[0] < cx && o.body.box[3] > cx && o.body.box[1] < cy &&
                o.body.box[4] > cy)
                top = &o;
        ASSERT_TRUE(top) << "no carcass top under " << fitted->body.name;

        const double z = 0.5 * (top->body.box[2] + top->body.box[5]);
        for (const double side : {-1.0, 1.0}) {
            EXPECT_FALSE(solid_at(top->body, cx + side * (c.open_w / 2 - 0.3), cy, z)) << "closed at side " << side;
            EXPECT_TRUE(solid_at(top->body, cx + side * (c.open_w / 2 + 0.5), cy, z)) << "open beyond side " << side;
        }
        expect_sound(k);
    }
}

// A hob or a bowl over a carcass a little lower than its neighbour's (77.5
// beside 78, one stone laid on the 78) sits on the stone as laid, its glass
// or its rim on the stone's top and not in it.
TEST_F(Assembled, AHobOrBowlOverALowerCarcassSitsOnTheStone) {
    for (const auto& [code, part] : {std::pair{"775mm ST", "Appliance_Hob_Glass"}, {"775mm SINK 2DR", "Appliance_Sink_Rim"}}) {
        SCOPED_TRACE(code);
        TearDown();
        SetUp();
        boxes("Base run", {{{0, 300, 60, 360}, "780mm 3D"}, {{60, 300, 120, 360}, code}});
        const auto k = build("laid_stone");
        const Owned* fitted = body_of(k, "Appliances", part);
        const Owned* stone = body_of(k, "Countertops", "Countertop");
        ASSERT_TRUE(fitted && stone) << lines(k);
        EXPECT_NEAR(fitted->body.box[2], stone->body.box[5], 1e-6);
        expect_sound(k);
    }
}

// A dishwasher gap carries the stone at its own height: where the cabinet
// beyond it stands taller, the step over the gap is told at that cabinet;
// where the gap stands as tall as the cabinet before it, the step at its far
// end is told at the gap, which has no carcass under the stone.
TEST_F(Assembled, AStepBesideADishwasherGapIsTold) {
    const std::pair<const char*, const char*> cases[] = {
        {"870mm 3D", "the worktop steps at Cabinet 3 (sketch \"Base run\"): its carcass is 87 cm high, its neighbours' 72"},
        {"720mm 3D", "the worktop steps at Cabinet 2 (sketch \"Base run\"): its dishwasher gap is 87 cm high, its "
                     "neighbours' 72"},
    };
    for (const auto& [last, line] : cases) {
        SCOPED_TRACE(last);
        TearDown();
        SetUp();
        const bool high_first = std::string(last) == "720mm 3D";
        boxes("Base run", {{{0, 300, 60, 360}, high_first ? "870mm 3D" : "720mm 3D"},
                           {{60, 300, 105, 360}, "DW"},
                           {{105, 300, 165, 360}, last}});
        const auto k = build("dishwasher_step");
        EXPECT_TRUE(attention_has(k, line)) << lines(k);
        expect_sound(k);
    }
}

// A CVR written in a cabinet's profile beside its codes, next to a tall unit
// and under a wall unit: a cover panel is no cabinet, so the code written
// first (DR) holds and the CVR is told; the cabinet is built with its door
// and its stone, and no cover block rises through the wall unit.
TEST_F(Assembled, ACoverCodeInACabinetsProfileIsToldAndTheCabinetBuilt) {
    rect_sketch("Base run", {{0, 300, 60, 360}, {60, 300, 120, 360}, {120, 300, 180, 360}},
                {{"2200mm 5 shelf 2DR", {4, 310}}, {"720mm DR", {64, 310}}, {"CVR", {64, 340}}, {"720mm 3D", {124, 310}}});
    boxes("Wall cabinets", {{{60, 325, 120, 360}, "UP Z1450 720mm DR"}, {{120, 325, 180, 360}, "UP Z1450 720mm DR"}},
          145);
    const auto k = build("cover_in_cabinet");
    // The wall unit beside the tall unit's cover is told too (it is narrowed).
    EXPECT_EQ(k.attention.size(), 2u) << lines(k);
    EXPECT_TRUE(attention_has(k, "the tall unit's cover beside it takes 1.8 cm off its left side")) << lines(k);
    EXPECT_TRUE(attention_has(k, "\"CVR\" contradicts \"DR\" (a cover panel is no cabinet); \"DR\" holds"))
        << lines(k);
    const std::string cab = cabinet_at(k.bodies, 60, 298, 0, 6.0, "the DR cabinet");
    EXPECT_TRUE(body_of(k, cab, "Cabinet_Door")) << names_of(k.bodies, cab);
    for (const auto& o : k.bodies) {
        EXPECT_NE(o.body.name, "Cabinet_MDF_Cover_Panel") << o.owner;
    }
    bool stone = false;
    for (const auto& o : k.bodies)
        if (starts(o.body.name, "Countertop") && o.body.box[0] < 61 && o.body.box[3] > 119) stone = true;
    EXPECT_TRUE(stone) << "no stone over the DR cabinet";
    expect_sound(k);
    expect_cut_list_is_the_model(k, cut_list(k));
}
