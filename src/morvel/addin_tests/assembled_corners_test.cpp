// CTest label: assembled
// Corners, islands and covers of built kitchens, read back as a cabinet
// maker checks them (the kitchen checks of test_support_assembled.h): an
// island's divided carcass, wall units and doors against their neighbours,
// end covers and fillers beside tall units, the finish of a wood cabinet's
// covers.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <functional>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include "morvel/addin_tests/test_support_accounts.h"
#include "morvel/addin_tests/test_support_assembled.h"
#include "morvel/pure/standards_store/hinge_kinds.h"

namespace {

using namespace morvel::test_assembled;

class AssembledCorners : public Assembled {};

// An island whose carcass box is split by a partition: each compartment is
// built from its own codes as a divided base cabinet is (two doors and the
// sink on the left, four drawers on the right), and the basin stands in its
// compartment, clear of the divider.
TEST_F(AssembledCorners, AnIslandBoxsPartitionBuildsEachCompartmentFromItsCodes) {
    auto sk = rect_sketch("Island", {{0, 100, 240, 200}},
                          {{"ISLAND", {5, 195}}, {"2DR SINK", {40, 160}}, {"4D", {160, 160}}});
    auto box = sk->sketchCurves()->sketchLines()->addTwoPointRectangle(P(20, 130), P(220, 190));
    for (std::size_t i = 0; i < box->count(); ++i) box->item(i)->isConstruction(true);
    sk->sketchCurves()->sketchLines()->addByTwoPoints(P(120, 130), P(120, 190))->isConstruction(true);
    const auto k = build("divided_island");
    EXPECT_TRUE(k.attention.empty()) << lines(k);
    int left_doors = 0, right_doors = 0, left_drawers = 0, right_drawers = 0;
    double divider_x0 = 1e9, divider_x1 = -1e9;
    for (const auto& o : k.bodies) {
        if (o.owner != "Cabinet 1") continue;
        const double xm = 0.5 * (o.body.box[0] + o.body.box[3]);
        if (starts(o.body.name, "Cabinet_Door")) ++(xm < 120 ? left_doors : right_doors);
        if (starts(o.body.name, "Drawer_") && has(o.body.name, "_Front_Panel"))
            ++(xm < 120 ? left_drawers : right_drawers);
        if (has(o.body.name, "Divider")) {
            divider_x0 = std::min(divider_x0, o.body.box[0]);
            divider_x1 = std::max(divider_x1, o.body.box[3]);
        }
    }
    EXPECT_EQ(left_doors, 2) << names_of(k.bodies, "Cabinet 1");
    EXPECT_EQ(left_drawers, 0) << names_of(k.bodies, "Cabinet 1");
    EXPECT_EQ(right_doors, 0) << names_of(k.bodies, "Cabinet 1");
    EXPECT_EQ(right_drawers, 4) << names_of(k.bodies, "Cabinet 1");
    ASSERT_LT(divider_x0, 121.0) << names_of(k.bodies, "Cabinet 1");
    const Owned* basin = nullptr;
    for (const auto& o : k.bodies)
        if (o.owner == "Appliances" && o.body.name == "Appliance_Sink_Basin") basin = &o;
    ASSERT_TRUE(basin) << lines(k);
    EXPECT_LT(basin->body.box[3], divider_x0) << "the basin stands over the divider";
    EXPECT_GT(basin->body.box[0], 20.0);
    expect_sound(k);
    expect_fronts_clear_of_covers(k.bodies);
    expect_cut_list_is_the_model(k, cut_list(k));
}

// An island whose carcass runs between its stone waterfall ends, the stone
// (its top and its ends) 1.2 cm proud of the door faces, as the stone's own
// overhang: the doors beside the ends, each hinged on its end, open to 95
// degrees clear of them.
TEST_F(AssembledCorners, IslandDoorsBesideWaterfallEndsOpenFully) {
    auto sk = rect_sketch("Island", {{0, 100, 200, 200}}, {{"ISLAND", {5, 195}}, {"2DR", {40, 160}}});
    auto box = sk->sketchCurves()->sketchLines()->addTwoPointRectangle(P(4, 137), P(196, 197));
    for (std::size_t i = 0; i < box->count(); ++i) box->item(i)->isConstruction(true);
    const auto k = build("waterfall_island");
    EXPECT_TRUE(k.attention.empty()) << lines(k);
    // The slab with its two ends joined: floor to top over the whole stone.
    const Owned* stone = body_of(k, "Countertops", "Countertop");
    ASSERT_TRUE(stone) << lines(k);
    EXPECT_NEAR(stone->body.box[0], 0.0, 1e-6);
    EXPECT_NEAR(stone->body.box[3], 200.0, 1e-6);
    EXPECT_NEAR(stone->body.box[2], 0.0, 1e-6);
    int hung = 0;
    for (const auto& o : k.bodies) {
        if (!starts(o.body.name, "Cabinet_Door")) continue;
        EXPECT_GE(o.hinges.size(), 2u) << o.body.name;
        EXPECT_NEAR(stone->body.box[4] - o.body.box[4], 1.2, 1e-6) << o.body.name;
        // Hinged on the end beside a waterfall.
        const double hx = o.hinges.empty() ? 100.0 : o.hinges[0][0];
        EXPECT_TRUE(hx < 10.0 || hx > 190.0) << o.body.name << " hinged at x " << hx;
        ++hung;
    }
    EXPECT_EQ(hung, 2);
    expect_sound(k);
}

// An L corner's two doors, each hung on the end panel of its own arm: as
// many cups as its height takes, by that panel, and two plate holes a cup in
// the panel's inner face, every hole in its part's material. Both doors open
// clear of each other and of the runs' doors beside them.
TEST_F(AssembledCorners, AnLCornersDoorsHangOnTheirArmsEndPanels) {
    auto sk = boxes("Base run", {{{100, 300, 180, 360}, "720mm 2DR"}, {{0, 180, 60, 260}, "720mm 2DR"}});
    l_corner(sk, "720mm");
    const auto k = build("l_corner_doors");
    EXPECT_TRUE(k.attention.empty()) << lines(k);
    Ptr<host::fusion::Component> corner;
    for (const auto& occ : design->rootComponent()->occurrences()->snapshot())
        for (const auto& b : occ->component()->bRepBodies()->snapshot())
            if (b->name() == "Corner_L_Base") corner = occ->component();
    ASSERT_TRUE(corner) << lines(k);
    auto named = [&](const std::string& name) {
        for (const auto& b : corner->bRepBodies()->snapshot())
            if (b->name() == name) return b;
        return Ptr<host::fusion::BRepBody>();
    };
    // The records of one kind on the body, each checked to lie in its box.
    auto holes = [](const Ptr<host::fusion::BRepBody>& b, const std::string& type) {
        std::vector<std::array<double, 3>> out;
        const auto box = b->boundingBox();
        const double lo[3] = {box->minPoint()->x(), box->minPoint()->y(), box->minPoint()->z()};
        const double hi[3] = {box->maxPoint()->x(), box->maxPoint()->y(), box->maxPoint()->z()};
        for (const auto& r : morvel::features::stored(b)) {
            if (r.value("type", "") != type) continue;
            std::array<double, 3> c{r["center"][0], r["center"][1], r["center"][2]};
            bool on_face = false;
            for (int q = 0; q < 3; ++q) {
                EXPECT_TRUE(c[q] > lo[q] - 1e-6 && c[q] < hi[q] + 1e-6) << b->name() << " " << type << " axis " << q;
                on_face = on_face || std::abs(c[q] - lo[q]) < 1e-6 || std::abs(c[q] - hi[q]) < 1e-6;
            }
            EXPECT_TRUE(on_face) << b->name() << " " << type << " opens on no face";
            out.push_back(c);
        }
        return out;
    };
    for (const auto& [door_name, side_name] : {std::pair{"Corner_L_Door_X", "Corner_L_Side_X"},
                                               std::pair{"Corner_L_Door_Y", "Corner_L_Side_Y"}}) {
        const auto door = named(door_name), side = named(side_name);
        ASSERT_TRUE(door && side) << names_of(k.bodies, corner->name());
        const auto db = door->boundingBox(), sb = side->boundingBox();
        const auto cups = holes(door, "hinge_cup");
        EXPECT_EQ(static_cast<int>(cups.size()),
                  morvel::hinge_kinds::hinge_count(db->maxPoint()->z() - db->minPoint()->z()))
            << door_name;
        for (const auto& c : cups) {
            const double gap = std::max({sb->minPoint()->x() - c[0], c[0] - sb->maxPoint()->x(),
                                         sb->minPoint()->y() - c[1], c[1] - sb->maxPoint()->y()});
            EXPECT_LT(gap, 3.0) << door_name << "'s cup is not by " << side_name;
        }
        EXPECT_EQ(holes(side, "hinge_plate").size(), 2 * cups.size()) << side_name;
    }
    expect_sound(k);
    expect_cut_list_is_the_model(k, cut_list(k));
}

// Fronts against a perpendicular neighbour's end, which no corner plan
// makes a blind corner: a wall unit behind the end of the side run's wall
// unit, and a base corner rectangle whose DR turned its corner planning
// off. Each is refused with its reason (its doors would run through the
// neighbour); the rest of the kitchen is built and sound.
TEST_F(AssembledCorners, AFrontCoveredByANeighboursEndIsRefused) {
    boxes("Base run", {{{0, 300, 110, 360}, "720mm DR"},
                       {{110, 300, 170, 360}, "720mm 3D"},
                       {{0, 240, 60, 300}, "720mm 2DR"}});
    boxes("Wall cabinets",
          {{{0, 325, 100, 360}, "UP Z1450 720mm 2DR"}, {{0, 225, 35, 325}, "UP Z1450 720mm DR"}}, 145);
    const auto k = build("covered_fronts");
    std::string base, wall;
    for (const auto& line : k.attention) {
        if (has(line, "wall corners are not planned")) wall = line;
        if (has(line, "turn corner planning off")) base = line;
    }
    EXPECT_TRUE(has(wall, "Cabinet 4: its front is covered by Cabinet 5 for 35 cm; wall corners are not planned: "
                          "shorten it or move it"))
        << lines(k);
    EXPECT_TRUE(has(base, "Cabinet 2: its front is covered by Cabinet 1 for 60 cm; \"DR\" turn corner planning off, "
                          "so its doors would run through Cabinet 1: remove it to build the blind corner, or shorten "
                          "it or move it"))
        << lines(k);
    EXPECT_FALSE(attention_has(k, "built as an ordinary cabinet")) << lines(k);
    EXPECT_EQ(k.attention.size(), 2u) << lines(k);
    // The refused cabinets (the corner rectangle, the back run's wall unit)
    // have no bodies; the others are built.
    std::set<std::string> owners;
    for (const auto& o : k.bodies) owners.insert(o.owner);
    EXPECT_FALSE(owners.count("Cabinet 2") || owners.count("Cabinet 4")) << lines(k);
    for (const char* cab : {"Cabinet 1", "Cabinet 3", "Cabinet 5"}) EXPECT_TRUE(owners.count(cab)) << cab;
    expect_sound(k);
    expect_fronts_clear_of_covers(k.bodies);
    expect_cut_list_is_the_model(k, cut_list(k));
}

// A dishwasher gap or a fridge surround in the corner, the side run's first
// box standing before its whole front: its door would run through that box,
// so it is refused with its reason, and no stand-in or surround stands in
// the box's side.
TEST_F(AssembledCorners, AnApplianceBehindTheSideRunsEndIsRefused) {
    const struct {
        const char* codes;
        const char* line;
    } cases[] = {
        {"DW", "Cabinet 1: its front is covered by Cabinet 3 for 60 cm; the dishwasher's door would run through "
               "Cabinet 3: move it"},
        {"2100mm F", "Cabinet 1: its front is covered by Cabinet 3 for 60 cm; its doors would run through Cabinet 3: "
                     "move it"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.codes);
        SetUp();
        boxes("Base run", {{{0, 300, 60, 360}, c.codes}, {{60, 300, 120, 360}, "720mm 3D"}});
        boxes("Side run", {{{0, 240, 60, 300}, "720mm 2DR"}});
        const auto k = build(std::string("covered_") + c.codes[0]);
        EXPECT_TRUE(attention_has(k, c.line)) << lines(k);
        for (const auto& o : k.bodies) EXPECT_NE(o.owner, "Cabinet 1") << o.body.name;
        for (const auto& o : k.bodies) EXPECT_FALSE(has(o.body.name, "Appliance_Dishwasher")) << o.body.name;
        expect_sound(k);
        expect_cut_list_is_the_model(k, cut_list(k));
    }
}

// A square base box in the room's corner, turned (by its arrow) to face the
// end of the run beside it, which covers its whole front: no blind corner
// can be made of it (no door opening is left), so it is refused with its
// reason rather than built with its doors through the neighbour; its place
// stays closed, so the run's end beside it takes no cover.
TEST_F(AssembledCorners, ASquareCornerBoxBehindItsNeighboursEndIsRefused) {
    boxes("Room", {{{0, 0, 400, 360}, ""}});
    auto sk = boxes("Base run", {{{0, 300, 60, 360}, "720mm"}, {{0, 160, 60, 300}, "720mm 2DR"}});
    auto lines_of = sk->sketchCurves()->sketchLines();
    for (const auto& [a, b] : {std::pair{P(20, 345), P(40, 345)}, std::pair{P(40, 345), P(30, 339)},
                               std::pair{P(30, 339), P(20, 345)}})
        lines_of->addByTwoPoints(a, b)->isConstruction(true);
    const auto k = build("square_corner");
    std::string refused;
    for (const auto& line : k.attention)
        if (has(line, "no blind corner is planned")) refused = line;
    ASSERT_FALSE(refused.empty()) << lines(k);
    EXPECT_TRUE(has(refused, "Cabinet 1: its front is covered by ")) << refused;
    EXPECT_TRUE(has(refused, " for 60 cm; no blind corner is planned for it, so its doors would run through ")) << refused;
    for (const auto& o : k.bodies) {
        EXPECT_NE(o.owner, "Cabinet 1") << o.body.name;
        EXPECT_FALSE(has(o.body.name, "Cover") && o.body.box[4] > 290.0) << o.owner << "/" << o.body.name;
    }
    expect_sound(k);
    expect_cut_list_is_the_model(k, cut_list(k));
}

// A blind corner whose right end is free (its left end against the
// perpendicular run): its side cover stands on that free end, in the
// corner's depth, and nothing of the corner is cut by it.
TEST_F(AssembledCorners, ABlindCornersFreeEndTakesItsSideCover) {
    boxes("Base run", {{{0, 300, 110, 360}, "720mm"}, {{0, 240, 60, 300}, "720mm 2DR"}});
    const auto k = build("blind_free_end");
    // Nothing is told but how far a door beside the corner opens.
    for (const auto& a : k.attention) EXPECT_TRUE(has(a, "opens only to")) << lines(k);
    std::string corner;
    for (const auto& o : k.bodies)
        if (starts(o.owner, "Cabinet ") && owner_box(k, o.owner)[3] > 100.0) corner = o.owner;
    ASSERT_FALSE(corner.empty());
    int covers = 0;
    for (const auto& o : k.bodies) {
        if (o.owner != corner || !has(o.body.name, "Cover")) continue;
        ++covers;
        EXPECT_NEAR(o.body.box[3], 110.0, 0.05) << o.body.name;
        EXPECT_GT(o.body.box[0], 107.0) << o.body.name;
        EXPECT_GT(o.body.box[1], 298.0) << o.body.name << " stands before the fronts";
        EXPECT_LT(o.body.box[4], 360.5) << o.body.name << " stands behind the back line";
    }
    EXPECT_EQ(covers, 1) << names_of(k.bodies, corner);
    expect_sound(k);
    expect_cut_list_is_the_model(k, cut_list(k));
}

// A door hinged beside a blind corner turns against the corner's door,
// and the summary says how far it opens; a cover strip drawn past the side
// run's refused cabinet, refused too, stands in no leaf's way (it once took
// the stop's line with it, as the line named it, and the door was left to
// swing through the corner's door untold: generated seed 1741).
TEST_F(AssembledCorners, ADoorBesideABlindCornerStopsAtItsDoorPastARefusedStrip) {
    boxes("Base run", {{{60, 300, 150, 360}, "720mm DOOR HL"}, {{150, 300, 230, 360}, "780mm DR"}});
    boxes("Side run", {{{0, 260, 60, 360}, "720mm"}, {{0, 215, 60, 260}, "10cm G450 2DR"}, {{0, 213.2, 60, 215}, "CVR"}});
    const auto k = build("door_beside_blind_corner");
    ASSERT_TRUE(attention_has(k, "the cover strip touches no cabinet")) << lines(k);
    const std::string corner = cabinet_at(k.bodies, 0, 258, 0, 6.0, "the blind corner");
    EXPECT_TRUE(attention_has(k, "Cabinet 1 (sketch \"Base run\"): its door opens only to 90°: it meets " + corner + " ("))
        << lines(k);
    expect_doors_swing(k.bodies, k.attention);
    expect_sound(k);
}

// A bare CVR beside the end wall unit, drawn on the wall units' plane, over
// the base run's own end CVR: the two covers share no volume; the upper one
// stands on the lower one's top and reaches the wall unit's top.
TEST_F(AssembledCorners, AWallRunsEndCoverStandsOnTheBaseRunsEndCover) {
    boxes("Base run", {{{0, 300, 60, 360}, "720mm 3D"},
                       {{60, 300, 120, 360}, "720mm 2DR"},
                       {{120, 300, 121.8, 360}, "CVR"}});
    boxes("Wall cabinets",
          {{{0, 325, 60, 360}, "UP Z1450 720mm DR"},
           {{60, 325, 120, 360}, "UP Z1450 720mm DR"},
           {{120, 325, 121.8, 360}, "CVR"}},
          145);
    const auto k = build("stacked_end_covers");
    EXPECT_TRUE(k.attention.empty()) << lines(k);
    std::vector<const Owned*> panels;
    for (const auto& o : k.bodies)
        if (o.body.name == "Cabinet_MDF_Cover_Panel") panels.push_back(&o);
    ASSERT_EQ(panels.size(), 2u) << lines(k);
    std::sort(panels.begin(), panels.end(),
              [](const Owned* a, const Owned* b) { return a->body.box[2] < b->body.box[2]; });
    EXPECT_NEAR(panels[0]->body.box[2], 0.0, 1e-6);
    EXPECT_NEAR(panels[0]->body.box[5], 72.0, 1e-6);
    EXPECT_GE(panels[1]->body.box[2], 72.0 - 1e-6);
    EXPECT_NEAR(panels[1]->body.box[5], 217.0, 1e-6);
    expect_sound(k);
    expect_cut_list_is_the_model(k, cut_list(k));
}

// A filler zone (SP) beside a tall unit on a raised run: the zone's plinth
// is closed along the run's plinth line, and its front meets the tall
// unit's door edge with no open slot.
TEST_F(AssembledCorners, AFillerBesideATallUnitClosesThePlinthAndTheFront) {
    auto sk = rect_sketch("Base run", {{0, 300, 60, 360}, {60, 300, 130, 360}, {130, 300, 190, 360}},
                          {{"2200mm 4 shelf DR TK100", {10, 320}},
                           {"SP", {63, 320}},
                           {"720mm 2D TK100", {90, 320}},
                           {"720mm DR TK100", {140, 320}}});
    sk->sketchCurves()->sketchLines()->addByTwoPoints(P(70, 300), P(70, 360))->isConstruction(true);
    const auto k = build("filler_tall");
    EXPECT_TRUE(k.attention.empty()) << lines(k);
    // The run's plinth front is one line, the zone under the filler too.
    std::vector<std::pair<double, double>> fronts;
    for (const auto& o : k.bodies)
        if (o.body.name == "Toekick_Front") fronts.emplace_back(o.body.box[0], o.body.box[3]);
    std::sort(fronts.begin(), fronts.end());
    ASSERT_EQ(fronts.size(), 3u);
    for (std::size_t i = 1; i < fronts.size(); ++i)
        EXPECT_LE(fronts[i].first, fronts[i - 1].second + 0.05) << "a hole in the plinth at x " << fronts[i - 1].second;
    // The filler closes the zone up to the tall unit's side, in the fronts' plane.
    const Owned* filler = nullptr;
    for (const auto& o : k.bodies)
        if (o.body.name == "Cabinet_Spacer_Front_Panel_L") filler = &o;
    ASSERT_TRUE(filler) << lines(k);
    EXPECT_NEAR(filler->body.box[0], 60.0, 1e-6);
    EXPECT_NEAR(filler->body.box[3], 70.0, 1e-6);
    EXPECT_NEAR(filler->body.box[1], 298.2, 1e-6);
    expect_sound(k);
    expect_cut_list_is_the_model(k, cut_list(k));
}

// A larder written OAK beside a base run: its flank cover over the worktop
// and its free end's cover are oak as its sides are, not the covers' MDF.
TEST_F(AssembledCorners, AWoodLardersCoversTakeItsWood) {
    boxes("Base run", {{{0, 300, 60, 360}, "2200mm 4 shelf DR OAK"}, {{60, 300, 120, 360}, "720mm 3D"}});
    const auto k = build("oak_covers");
    EXPECT_TRUE(k.attention.empty()) << lines(k);
    const auto cl = cut_list(k);
    int covers = 0;
    for (const auto& o : k.bodies) {
        if (o.owner != "Cabinet 1" || !has(o.body.name, "Cover")) continue;
        ++covers;
        const auto size = sorted_mm(o.body);
        const auto listed = std::find_if(cl.parts.begin(), cl.parts.end(),
                                         [&](const CutPart& p) { return p.name == o.body.name && p.size == size; });
        ASSERT_NE(listed, cl.parts.end()) << o.body.name;
        EXPECT_EQ(listed->material, "Oak") << o.body.name;
    }
    EXPECT_EQ(covers, 2) << names_of(k.bodies, "Cabinet 1");
    expect_sound(k);
    expect_cut_list_is_the_model(k, cl);
}

}  // namespace

// Two runs at right angles whose end cabinets meet at the inside corner, no
// corner unit or filler between them: the end rectangles touch at their
// corner. Both are built; the doors beside the corner share no volume and
// each opens clear of the other run's door.
TEST_F(AssembledCorners, DoorsMeetingAtAnInsideCornerOpenClearOfEachOther) {
    boxes("Base run", {{{60, 300, 160, 360}, "720mm DR"}, {{0, 200, 60, 300}, "720mm DR"}});
    const auto k = build("inside_corner");
    std::set<std::string> owners;
    for (const auto& o : k.bodies) owners.insert(o.owner);
    for (const char* cab : {"Cabinet 1", "Cabinet 2"}) EXPECT_TRUE(owners.count(cab)) << cab << lines(k);
    // One cover closes the corner; the other run's door stops short of it.
    int at_corner = 0;
    for (const auto& o : k.bodies)
        if (has(o.body.name, "Cover_Side") && o.body.box[0] < 62 && o.body.box[3] > 58 && o.body.box[1] < 302 &&
            o.body.box[4] > 298)
            ++at_corner;
    EXPECT_EQ(at_corner, 1) << names_of(k.bodies, "Cabinet 1") << names_of(k.bodies, "Cabinet 2");
    expect_sound(k);
}

// Fronts of two runs at an inside corner with no cover between them (a
// cooker housing's drawer and oven among them): the corner's own box
// refused (the side run stands before its whole front), or
// both ends written NMC, or a face-framed cabinet past a gap beside drawers
// or a door hinged toward it, or both face-framed. No two fronts or frames share volume, every drawer pulls out past
// the other run's fronts, every door opens to 95° or to the stop the summary
// gives, and the cabinets beside the corner are built.
TEST_F(AssembledCorners, FrontsOfTwoRunsAtAnInsideCornerStayClearOfEachOther) {
    struct Case {
        const char* what;
        Boxes base, side;
        std::vector<const char*> built;
    };
    const std::vector<Case> cases = {
        {"drawers beside a refused corner box",
         {{{0, 300, 60, 360}, "720mm DR"}, {{60, 300, 120, 360}, "720mm 3D"}},
         {{{0, 240, 60, 300}, "720mm 2DR"}},
         {"Cabinet 2", "Cabinet 3"}},
        {"aluminium drawers and a gola door beside a refused corner box",
         {{{0, 300, 60, 360}, "720mm DR"}, {{60, 300, 120, 360}, "720mm 3AD"}},
         {{{0, 240, 60, 300}, "720mm G 2DR"}},
         {"Cabinet 2", "Cabinet 3"}},
        {"a door hinged away from a cooker housing's oven handle",
         {{{0, 300, 60, 360}, "720mm DR"}, {{60, 300, 90, 360}, "720 mm DR HR"}},
         {{{0, 240, 60, 300}, "720mm ST OV500"}},
         {"Cabinet 2", "Cabinet 3"}},
        {"uncovered ends, front point on front point",
         {{{60, 300, 160, 360}, "720mm 2DR NMC"}},
         {{{0, 200, 60, 300}, "720mm 3D NMC"}},
         {"Cabinet 1", "Cabinet 2"}},
        {"drawers pulled toward a face-framed door past a gap",
         {{{0, 300, 80, 360}, "720mm 2 shelf DR"}, {{80, 300, 140, 360}, "720mm FF DR HL"}},
         {{{0, 240, 60, 300}, "720mm 3D"}},
         {"Cabinet 2", "Cabinet 3"}},
        {"a door hinged toward a face-framed cabinet past a gap",
         {{{0, 300, 80, 360}, "720mm 3AD"}, {{80, 300, 140, 360}, "720mm FF DR HL"}},
         {{{0, 240, 60, 300}, "720mm DR HR"}},
         {"Cabinet 2", "Cabinet 3"}},
        // Two face frames at the corner: one end stile stops at the other
        // frame (their stiles stood in each other, and past a cover drawn
        // between them the side run's frame still reached 1 mm in).
        {"two face frames, front point on front point",
         {{{60, 300, 160, 360}, "720mm FF 2DR NMC"}},
         {{{0, 200, 60, 300}, "720mm FF 2DR NMC"}},
         {"Cabinet 1", "Cabinet 2"}},
        {"two face frames with a cover between",
         {{{60, 300, 61.8, 360}, "CVR"}, {{61.8, 300, 161.8, 360}, "720mm FF 2DR"}},
         {{{0, 200, 60, 300}, "720mm FF 2DR"}},
         {"Cabinet 2", "Cabinet 3"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TearDown();
        SetUp();
        boxes("Base run", c.base);
        boxes("Side run", c.side);
        const auto k = build("inside_corner_fronts");
        std::set<std::string> owners;
        for (const auto& o : k.bodies) owners.insert(o.owner);
        for (const char* cab : c.built) EXPECT_TRUE(owners.count(cab)) << cab << lines(k);
        expect_sound(k);
    }
}

// A dishwasher gap in the side run, its end on the back run's front line at
// the inside corner: the stand-in's door, kick and controls stop short of
// the back run's fronts (which they stood inside of), the corner cabinet's
// drawers stop short of the stand-in's front (they ran into it pulled out),
// and the summary gives the filler the machine's own door needs.
TEST_F(AssembledCorners, ADishwashersFrontAtAnInsideCornerStandsClearOfTheOtherRunsFronts) {
    for (const char* corner_cab : {"720mm 2DR", "720mm 3D", "720mm 3AD TK80"}) {
        SCOPED_TRACE(corner_cab);
        TearDown();
        SetUp();
        boxes("Room", {{{0, 0, 400, 360}, ""}});
        boxes("Base run", {{{60, 300, 120, 360}, corner_cab}, {{120, 300, 180, 360}, "720mm 3D"}});
        boxes("Side run", {{{0, 255, 60, 300}, "DW"}});
        const auto k = build("dishwasher_corner");
        EXPECT_TRUE(attention_has(k, "the dishwasher's front is shown")) << lines(k);
        int fronts = 0;
        for (const auto& a : k.bodies) {
            if (!starts(a.body.name, "Appliance_Dishwasher_") || has(a.body.name, "Body")) continue;
            ++fronts;
            for (const auto& d : k.bodies) {
                if (!gap_front(d)) continue;
                double v = 1.0;
                for (int q = 0; q < 3; ++q) v *= std::max(0.0, overlap(a.body.box, d.body.box, q));
                EXPECT_LT(v, 0.01) << a.body.name << " stands in " << d.owner << "/" << d.body.name;
            }
        }
        EXPECT_EQ(fronts, 3) << lines(k);
        expect_sound(k);
    }
}

namespace {

using namespace morvel::test_assembled;

class AssembledIslands : public Assembled {
protected:
    // An island box parted in three, drawn with its partitions and its codes
    // one compartment each (from the drawing's left); the island's working
    // face looks to the drawing's back, so its compartments count from the
    // drawing's right. `stone` is the stone's own text.
    void three_compartment_island(const std::array<const char*, 3>& codes, const char* stone = "ISLAND") {
        auto sk = rect_sketch("Island", {{0, 100, 300, 200}},
                              {{stone, {5, 195}}, {codes[0], {40, 160}}, {codes[1], {140, 160}}, {codes[2], {240, 160}}});
        auto box = sk->sketchCurves()->sketchLines()->addTwoPointRectangle(P(20, 130), P(280, 190));
        for (std::size_t i = 0; i < box->count(); ++i) box->item(i)->isConstruction(true);
        for (const double x : {100.0, 200.0})
            sk->sketchCurves()->sketchLines()->addByTwoPoints(P(x, 130), P(x, 190))->isConstruction(true);
    }

    // The compartments' edges along the drawing's x: the carcass ends and the
    // dividers' middles.
    static std::vector<double> compartment_edges(const Built& k, double x0, double x1) {
        std::vector<double> edges{x0};
        for (const auto& o : k.bodies)
            if (o.owner == "Cabinet 1" && starts(o.body.name, "Cabinet_Divider_"))
                edges.push_back(0.5 * (o.body.box[0] + o.body.box[3]));
        edges.push_back(x1);
        std::sort(edges.begin(), edges.end());
        return edges;
    }
};

// An island box parted in three: each compartment's codes build in it, and
// the sink or hob with its cut-out lies over the compartment it is written
// in.
TEST_F(AssembledIslands, AThreeCompartmentIslandsSinkOrHobLiesOverItsCompartment) {
    struct Case {
        std::array<const char*, 3> codes;  // from the drawing's left
        const char* fitted;                // the appliance body over its opening
        int drawn;                         // the compartment it stands over, from the drawing's left
    };
    const std::vector<Case> cases = {
        {{"SINK 2DR", "4D", "2DR"}, "Appliance_Sink_Basin", 0},
        {{"2DR", "4D", "ST"}, "Appliance_Hob_Glass", 2},
    };
    for (const auto& c : cases) {
        const std::string what = std::string(c.codes[0]) + " | " + c.codes[1] + " | " + c.codes[2];
        SCOPED_TRACE(what);
        TearDown();
        SetUp();
        three_compartment_island(c.codes);
        const auto k = build("three_compartments");
        const auto edges = compartment_edges(k, 20.0, 280.0);
        ASSERT_EQ(edges.size(), 4u) << names_of(k.bodies, "Cabinet 1");
        const Owned* fitted = body_of(k, "Appliances", c.fitted);
        ASSERT_TRUE(fitted) << lines(k);
        EXPECT_GT(fitted->body.box[0], edges[c.drawn]) << c.fitted;
        EXPECT_LT(fitted->body.box[3], edges[c.drawn + 1]) << c.fitted;
        // Neither a bowl nor a hob over any other compartment.
        for (const auto& o : k.bodies)
            if (o.owner == "Appliances" && (o.body.name == "Appliance_Sink_Basin" || o.body.name == "Appliance_Hob_Glass")) {
                EXPECT_EQ(&o, fitted) << o.body.name;
            }
        expect_sound(k);
    }
}

// A compartment of an island's box written DW is a dishwasher gap, as a
// run's DW is: no carcass there, the dishwasher stand-in in it clear of the
// carcass built on each side, the stone over it; the other compartments
// keep their fronts. A box written DW alone is all gap, under its stone.
TEST_F(AssembledIslands, AnIslandsDishwasherCompartmentIsADishwasherGap) {
    struct Case {
        std::array<const char*, 3> codes;  // from the drawing's left; a lone "DW" box when codes[1] is null
        double gap0, gap1;                 // the dishwasher's compartment, drawing x
        int doors, drawer_fronts;          // the island's fronts
        const char* stone = "ISLAND";
    };
    const std::vector<Case> cases = {
        {{"SINK 2DR", "DW", "4D"}, 100, 200, 2, 4},
        {{"SINK 2DR", "DW", "4D"}, 100, 200, 2, 4, "ISLAND TK100"},  // on a plinth, the machine on the floor
        {{"4D", "2DR", "DW"}, 200, 280, 2, 4},
        {{"DW", nullptr, nullptr}, 20, 80, 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.codes[0]) + " " + c.stone);
        TearDown();
        SetUp();
        if (c.codes[1]) {
            three_compartment_island(c.codes, c.stone);
        } else {
            auto sk = rect_sketch("Island", {{0, 100, 100, 200}}, {{"ISLAND", {5, 195}}, {"DW", {40, 160}}});
            auto box = sk->sketchCurves()->sketchLines()->addTwoPointRectangle(P(20, 130), P(80, 190));
            for (std::size_t i = 0; i < box->count(); ++i) box->item(i)->isConstruction(true);
        }
        const auto k = build("island_dishwasher");
        EXPECT_TRUE(k.attention.empty()) << lines(k);
        const Owned* dw = nullptr;
        for (const auto& o : k.bodies)
            if (o.owner == "Appliances" && has(o.body.name, "Dishwasher_Body")) dw = &o;
        ASSERT_TRUE(dw) << lines(k) << names_of(k.bodies, "Cabinet 1");
        EXPECT_GT(dw->body.box[0], c.gap0) << "the dishwasher starts before its compartment";
        EXPECT_LT(dw->body.box[3], c.gap1) << "the dishwasher ends past its compartment";
        EXPECT_GT(dw->body.box[3] - dw->body.box[0], c.gap1 - c.gap0 - 5.0) << "the dishwasher fills no gap";
        EXPECT_NEAR(dw->body.box[2], 0.0, 1e-6) << "the dishwasher stands on the floor";
        int doors = 0, fronts = 0;
        for (const auto& o : k.bodies) {
            if (o.owner != "Cabinet 1") continue;
            const double v = shared_volume(dw->body, o.body, 1.0);
            EXPECT_LE(v, 1.0) << "the dishwasher and Cabinet 1/" << o.body.name << " share " << v << " cm3";
            doors += starts(o.body.name, "Cabinet_Door");
            fronts += starts(o.body.name, "Drawer_") && has(o.body.name, "_Front_Panel");
        }
        EXPECT_EQ(doors, c.doors) << names_of(k.bodies, "Cabinet 1");
        EXPECT_EQ(fronts, c.drawer_fronts) << names_of(k.bodies, "Cabinet 1");
        const Owned* stone = body_of(k, "Countertops", "Countertop");
        ASSERT_TRUE(stone) << lines(k);
        const double cx = 0.5 * (dw->body.box[0] + dw->body.box[3]), cy = 0.5 * (dw->body.box[1] + dw->body.box[4]);
        EXPECT_TRUE(solid_at(stone->body, cx, cy, stone->body.box[5] - 1.0)) << "no stone over the dishwasher";
        expect_sound(k);
        expect_cut_list_is_the_model(k, cut_list(k));
    }
}

// A face frame written in one compartment of an island's box frames the
// whole box, and GL written in another is built as the frame's wooden
// doors: told as on any framed cabinet (it once went untold, seed 1664).
TEST_F(AssembledIslands, GlassDoorsInAFramedIslandAreTold) {
    three_compartment_island({"GL 2DR", "FF 2DR", "3D"});
    const auto k = build("framed_island_glass");
    EXPECT_TRUE(attention_has(k, "Cabinet 1: GL is not built on a face-frame cabinet: its doors are wooden, in the frame"))
        << lines(k);
    bool framed = false, glass = false;
    for (const auto& o : k.bodies) {
        if (o.owner != "Cabinet 1") continue;
        framed = framed || starts(o.body.name, "Face_Frame_");
        glass = glass || has(o.body.name, "Glass");
    }
    EXPECT_TRUE(framed) << names_of(k.bodies, "Cabinet 1");
    EXPECT_FALSE(glass) << names_of(k.bodies, "Cabinet 1");
    morvel::test_accounts::expect_codes_accounted(k);
    morvel::test_accounts::expect_lines_hold(k);
    expect_sound(k);
}

// An island takes one carcass box: a second box drawn under its stone (a
// seating face back to back with the working one) is told in one line, with
// what is written in it, and not built; no seating overhang is said of the
// space it was drawn in. With the working box alone, that overhang is the
// seating's, and its brackets are told.
TEST_F(AssembledIslands, ASecondBoxUnderAnIslandsStoneIsTold) {
    for (const bool seating_box : {true, false}) {
        SCOPED_TRACE(seating_box ? "two boxes" : "the working box alone");
        TearDown();
        SetUp();
        auto sk = rect_sketch("Island", {{0, 100, 260, 220}},
                              {{"ISLAND", {5, 215}}, {"SINK 2DR", {30, 190}}, {"DW", {130, 190}}, {"4D", {200, 190}}});
        auto lines_of = sk->sketchCurves()->sketchLines();
        auto box = lines_of->addTwoPointRectangle(P(10, 160), P(250, 220));
        for (std::size_t i = 0; i < box->count(); ++i) box->item(i)->isConstruction(true);
        for (const double x : {110.0, 170.0}) lines_of->addByTwoPoints(P(x, 160), P(x, 220))->isConstruction(true);
        if (seating_box) {
            auto seat = lines_of->addTwoPointRectangle(P(10, 120), P(250, 160));
            for (std::size_t i = 0; i < seat->count(); ++i) seat->item(i)->isConstruction(true);
            lines_of->addByTwoPoints(P(130, 120), P(130, 160))->isConstruction(true);
            for (const double x : {40.0, 160.0}) {
                auto in = sk->sketchTexts()->createInput2("3D", 2.0);
                in->setAsMultiLine(P(x, 135), P(x + 20, 138), host::fusion::HorizontalAlignments::LeftHorizontalAlignment,
                                   host::fusion::VerticalAlignments::BottomVerticalAlignment, 0);
                sk->sketchTexts()->add(in);
            }
        }
        const auto k = build("island_two_boxes");
        int told = 0;
        for (const auto& a : k.attention) told += has(a, "an island takes one carcass box");
        EXPECT_EQ(told, seating_box ? 1 : 0) << lines(k);
        if (seating_box) {
            EXPECT_TRUE(attention_has(k, "Cabinet 1 (island): the construction box of 240 x 40 cm under its stone "
                                         "(with \"3D\", \"3D\") is not built: an island takes one carcass box, and "
                                         "the largest (240 x 60 cm) is built; draw the other under a stone of its own"))
                << lines(k);
        }
        EXPECT_EQ(attention_has(k, "seating overhang 60 cm needs support brackets"), !seating_box) << lines(k);
        expect_sound(k);
    }
}

// One island with a sink in one compartment and a stove in another builds
// both: the bowl with its openings in the carcass top and the stone over the
// sink's compartment, the hob with its own over the stove's, each once.
// An oven written with the stove stands in the stove's compartment under the
// hob. Nothing is told.
TEST_F(AssembledIslands, AnIslandsSinkAndHobEachStandOverTheirOwnCompartment) {
    struct Case {
        std::array<const char*, 3> codes;  // from the drawing's left
        int sink, hob;                     // their compartments, from the drawing's left
        double sink_w, hob_w;              // their cut-outs' widths
        std::vector<const char*> told;
    };
    // The 260 cm carcass's long parts fit no board: each is named.
    const std::vector<const char*> long_parts = {"Cabinet 1's Cabinet_Base is 260.0 cm long, too big for their sheet",
                                                 "Cabinet 1's Cabinet_Back is 260.0 cm long, too big for their sheet",
                                                 "Cabinet 1's Cabinet_Top is 260.0 cm long, too big for their sheet"};
    const std::vector<Case> cases = {
        {{"SINK 2DR", "4D", "ST"}, 0, 2, 56.0, 56.0, long_parts},
        {{"ST", "4D", "SINK 2DR"}, 2, 0, 56.0, 56.0, long_parts},
        {{"SINK740 2DR", "4D", "ST OV600"}, 0, 2, 74.0, 56.0, long_parts},
    };
    for (const auto& c : cases) {
        const std::string what = std::string(c.codes[0]) + " | " + c.codes[1] + " | " + c.codes[2];
        SCOPED_TRACE(what);
        TearDown();
        SetUp();
        three_compartment_island(c.codes);
        const auto k = build("sink_and_hob");
        for (const char* line : c.told) EXPECT_TRUE(attention_has(k, line)) << lines(k);
        EXPECT_EQ(k.attention.size(), c.told.size()) << lines(k);
        const auto edges = compartment_edges(k, 20.0, 280.0);
        ASSERT_EQ(edges.size(), 4u) << names_of(k.bodies, "Cabinet 1");
        std::vector<const Owned*> basins, hobs;
        for (const auto& o : k.bodies) {
            if (o.owner != "Appliances") continue;
            if (o.body.name == "Appliance_Sink_Basin") basins.push_back(&o);
            if (o.body.name == "Appliance_Hob_Glass") hobs.push_back(&o);
        }
        ASSERT_EQ(basins.size(), 1u) << lines(k);
        ASSERT_EQ(hobs.size(), 1u) << lines(k);
        // Each over its compartment, as wide as written (a hob's glass 2 cm
        // wider at each side); the shared checks find its openings under it.
        for (const auto& [fitted, at, cut_w] :
             {std::tuple{basins[0], c.sink, c.sink_w}, std::tuple{hobs[0], c.hob, c.hob_w + 4.0}}) {
            EXPECT_GT(fitted->body.box[0], edges[at]) << fitted->body.name;
            EXPECT_LT(fitted->body.box[3], edges[at + 1]) << fitted->body.name;
            EXPECT_NEAR(fitted->body.box[3] - fitted->body.box[0], cut_w, 0.05) << fitted->body.name;
        }
        // An oven written with the stove stands in its compartment, under
        // the hob, and the compartment takes no doors.
        const Owned* oven = body_of(k, "Appliances", "Appliance_Oven_Body");
        EXPECT_EQ(oven != nullptr, std::string(c.codes[c.hob]).find("OV") != std::string::npos) << lines(k);
        if (oven) {
            EXPECT_GT(oven->body.box[0], edges[c.hob]);
            EXPECT_LT(oven->body.box[3], edges[c.hob + 1]);
            EXPECT_LT(oven->body.box[5], hobs[0]->body.box[2]);
            for (const auto& o : k.bodies) {
                if (o.owner != "Cabinet 1") continue;
                if (starts(o.body.name, "Cabinet_Door")) {
                    EXPECT_LT(overlap(o.body.box, oven->body.box, 0), 0.0) << o.body.name << " hangs over the oven";
                }
                // The oven and its fascia stand clear of the carcass and its fronts.
                for (const auto& a : k.bodies)
                    if (a.owner == "Appliances" && starts(a.body.name, "Appliance_Oven_")) {
                        EXPECT_LE(shared_volume(a.body, o.body, 1.0), 1.0) << a.body.name << " in " << o.body.name;
                    }
            }
        }
        // The fronts of one compartment stand clear of the next one's.
        for (std::size_t i = 0; i < k.bodies.size(); ++i)
            for (std::size_t j = i + 1; j < k.bodies.size(); ++j) {
                const Owned &a = k.bodies[i], &b = k.bodies[j];
                if (a.owner != "Cabinet 1" || b.owner != "Cabinet 1" || !gap_front(a) || !gap_front(b)) continue;
                EXPECT_LE(shared_volume(a.body, b.body, 0.01), 0.01) << a.body.name << " and " << b.body.name;
            }
        expect_sound(k);
    }
}

// On a carcass box too shallow for the whole bowl the carcass top's opening
// keeps its rims inside the back, a little shallower than the stone's: the
// bowl, which hangs through both, takes the smaller and cuts into neither,
// in a compartment of a parted box as in a whole one.
TEST_F(AssembledIslands, AnIslandsBowlFitsTheCarcassTopOfAShallowBox) {
    struct Case {
        const char* what;
        std::vector<std::pair<std::string, std::array<double, 2>>> texts;
        bool parted;
    };
    const std::vector<Case> cases = {
        {"parted, the sink in one compartment", {{"ISLAND", {5, 85}}, {"3AD", {28, 40}}, {"SINK", {128, 40}}}, true},
        {"whole", {{"ISLAND", {5, 85}}, {"SINK", {128, 40}}}, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TearDown();
        SetUp();
        // A 240 x 90 stone over a 200 x 50 box.
        auto sk = rect_sketch("Island", {{0, 0, 240, 90}}, c.texts);
        auto box = sk->sketchCurves()->sketchLines()->addTwoPointRectangle(P(20, 30), P(220, 80));
        for (std::size_t i = 0; i < box->count(); ++i) box->item(i)->isConstruction(true);
        if (c.parted) sk->sketchCurves()->sketchLines()->addByTwoPoints(P(120, 30), P(120, 80))->isConstruction(true);
        const auto k = build("shallow_island");
        const Owned* basin = body_of(k, "Appliances", "Appliance_Sink_Basin");
        ASSERT_TRUE(basin) << lines(k);
        if (c.parted) {
            EXPECT_GT(basin->body.box[0], 120.0) << "the basin stands over its compartment";
        }
        expect_sound(k);
    }
}

// A free-hanging hood over an island's hob hangs over that hob, wherever
// the hob's compartment lies: centred on it along the island and across its
// depth, its underside the hood clearance (65 cm) over the stone, and one
// hood for one hob. Drawn with the hob in an outer compartment of three, in
// the first of two, and in an undivided island.
TEST_F(AssembledIslands, AnIslandsFreeHoodHangsOverItsHob) {
    struct Case {
        std::vector<const char*> codes;  // one per compartment, from the drawing's left
    };
    const std::vector<Case> cases = {
        {{"2DR", "4D", "ST"}},
        {{"ST", "4D"}},
        {{"ST"}},
    };
    for (const auto& c : cases) {
        std::string what;
        for (const char* code : c.codes) what += (what.empty() ? "" : " | ") + std::string(code);
        SCOPED_TRACE(what);
        TearDown();
        SetUp();
        const double part = 260.0 / static_cast<double>(c.codes.size());
        std::vector<std::pair<std::string, std::array<double, 2>>> texts{{"ISLAND", {5, 195}}};
        for (std::size_t i = 0; i < c.codes.size(); ++i)
            texts.push_back({c.codes[i], {20.0 + part * static_cast<double>(i) + 20.0, 160}});
        auto sk = rect_sketch("Island", {{0, 100, 300, 200}}, texts);
        auto box = sk->sketchCurves()->sketchLines()->addTwoPointRectangle(P(20, 130), P(280, 190));
        for (std::size_t i = 0; i < box->count(); ++i) box->item(i)->isConstruction(true);
        for (std::size_t i = 1; i < c.codes.size(); ++i) {
            const double x = 20.0 + part * static_cast<double>(i);
            sk->sketchCurves()->sketchLines()->addByTwoPoints(P(x, 130), P(x, 190))->isConstruction(true);
        }
        const auto k = build("island_hood");
        const Owned* glass = body_of(k, "Appliances", "Appliance_Hob_Glass");
        const Owned* stone = body_of(k, "Countertops", "Countertop");
        ASSERT_TRUE(glass && stone) << lines(k);
        std::vector<const Owned*> canopies;
        for (const auto& o : k.bodies)
            if (o.owner == "Appliances" && o.body.name == "Appliance_Hood_Canopy") canopies.push_back(&o);
        ASSERT_EQ(canopies.size(), 1u) << lines(k);
        const auto& hood = canopies[0]->body.box;
        const auto& hob = glass->body.box;
        for (int q = 0; q < 2; ++q)
            EXPECT_NEAR(0.5 * (hood[q] + hood[q + 3]), 0.5 * (hob[q] + hob[q + 3]), 0.05) << "axis " << q;
        EXPECT_NEAR(hood[2], stone->body.box[5] + 65.0, 0.05);
        expect_sound(k);
    }
}

// A stove written with doors ("ST 2DR", "2DR ST") in an undivided island,
// in an island compartment and in a run: one set of fronts is built, never
// drawers and doors over each other. The code written first holds (a stove's
// aluminium drawers, or the doors under its hob) and the other is told.
TEST_F(AssembledIslands, AStoveWrittenWithDoorsBuildsOneSetOfFronts) {
    struct Case {
        const char* what;
        std::function<void()> draw;
        bool drawers;  // the stove's aluminium drawers hold, else its doors
        const char* told;
    };
    auto island = [this](const std::vector<const char*>& codes) {
        const double part = 260.0 / static_cast<double>(codes.size());
        std::vector<std::pair<std::string, std::array<double, 2>>> texts{{"ISLAND", {5, 195}}};
        for (std::size_t i = 0; i < codes.size(); ++i)
            texts.push_back({codes[i], {20.0 + part * static_cast<double>(i) + 20.0, 160}});
        auto sk = rect_sketch("Island", {{0, 100, 300, 200}}, texts);
        auto box = sk->sketchCurves()->sketchLines()->addTwoPointRectangle(P(20, 130), P(280, 190));
        for (std::size_t i = 0; i < box->count(); ++i) box->item(i)->isConstruction(true);
        for (std::size_t i = 1; i < codes.size(); ++i) {
            const double x = 20.0 + part * static_cast<double>(i);
            sk->sketchCurves()->sketchLines()->addByTwoPoints(P(x, 130), P(x, 190))->isConstruction(true);
        }
    };
    const std::vector<Case> cases = {
        {"an undivided island, ST first", [&] { island({"ST 2DR"}); }, true, "\"2DR\" contradicts \"ST\""},
        {"an island compartment, ST first", [&] { island({"2DR", "4D", "ST 2DR"}); }, true,
         "\"2DR\" contradicts \"ST\""},
        {"an undivided island, the doors first", [&] { island({"2DR ST"}); }, false, "\"ST\" contradicts \"2DR\""},
        {"a run cabinet, ST first", [this] { boxes("Base run", {{{0, 300, 80, 360}, "720mm ST 2DR"}}); }, true,
         "\"2DR\" contradicts \"ST\""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TearDown();
        SetUp();
        c.draw();
        const auto k = build("stove_doors");
        EXPECT_TRUE(attention_has(k, c.told)) << lines(k);
        const Owned* glass = body_of(k, "Appliances", "Appliance_Hob_Glass");
        ASSERT_TRUE(glass) << lines(k);
        // The fronts under the hob: drawers or doors, not both.
        int doors = 0, drawers = 0;
        for (const auto& o : k.bodies) {
            if (!starts(o.owner, "Cabinet ") || !gap_front(o)) continue;
            if (overlap(o.body.box, glass->body.box, 0) < 1.0) continue;
            ++(starts(o.body.name, "Alu_Front_") ? drawers : doors);
        }
        EXPECT_EQ(drawers > 0, c.drawers) << names_of(k.bodies, "Cabinet 1");
        EXPECT_EQ(doors > 0, !c.drawers) << names_of(k.bodies, "Cabinet 1");
        expect_sound(k);
    }
}

// The chimney of a free-hanging hood over an island's hob reaches the
// room's ceiling, with or without a written ceiling height; with no room
// drawn it keeps the standard's chimney height (50 cm).
TEST_F(AssembledIslands, AnIslandHoodsChimneyReachesTheCeiling) {
    struct Case {
        const char* room;  // the room's text; none: no room drawn
    };
    const std::vector<Case> cases = {{"CEILING2700"}, {""}, {nullptr}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.room ? c.room : "no room");
        TearDown();
        SetUp();
        if (c.room) boxes("Room", {{{-100, 0, 400, 360}, c.room}});
        auto sk = rect_sketch("Island", {{0, 100, 300, 200}}, {{"ISLAND", {5, 195}}, {"ST", {140, 160}}});
        auto box = sk->sketchCurves()->sketchLines()->addTwoPointRectangle(P(20, 130), P(280, 190));
        for (std::size_t i = 0; i < box->count(); ++i) box->item(i)->isConstruction(true);
        const auto k = build("island_chimney");
        const Owned* canopy = body_of(k, "Appliances", "Appliance_Hood_Canopy");
        const Owned* chimney = body_of(k, "Appliances", "Appliance_Hood_Chimney");
        ASSERT_TRUE(canopy && chimney) << lines(k);
        EXPECT_NEAR(chimney->body.box[2], canopy->body.box[5], 0.05);
        const Owned* ceiling = body_of(k, "Room", "Room_Ceiling");
        if (c.room) {
            ASSERT_TRUE(ceiling) << lines(k);
            EXPECT_NEAR(chimney->body.box[5], ceiling->body.box[2], 0.05);
            if (*c.room) {
                EXPECT_NEAR(ceiling->body.box[2], 270.0, 0.05);
            }
            EXPECT_LE(shared_volume(chimney->body, ceiling->body, 0.0), 1.0);
        } else {
            EXPECT_FALSE(ceiling);
            EXPECT_NEAR(chimney->body.box[5] - chimney->body.box[2], 50.0, 0.05);
        }
        expect_sound(k);
    }
}

}  // namespace
