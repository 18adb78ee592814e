// CTest label: assembled
// Codes of built kitchens read back as a cabinet maker checks them (the
// kitchen checks of test_support_assembled.h): what a code builds, what the
// summary says of a code that is not built as written, and the room drawn
// around the kitchen.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "morvel/addin_tests/test_support_accounts.h"
#include "morvel/addin_tests/test_support_assembled.h"

namespace {

using namespace morvel::test_assembled;

class AssembledCodes : public Assembled {
protected:
    static int lines_with(const Built& k, const char* needle) {
        return static_cast<int>(
            std::count_if(k.attention.begin(), k.attention.end(), [&](const std::string& a) { return has(a, needle); }));
    }
    // A 400 x 360 room whose back wall (y = 360) has a window 100 to 220 cm
    // along it, 100 cm high on a 100 cm sill.
    void room_with_window() {
        auto room = boxes("Room", {{{0, 0, 400, 360}, ""}});
        auto edges = room->sketchCurves()->sketchLines();
        const std::array<std::array<double, 4>, 4> sides = {
            {{100, 360, 220, 360}, {220, 360, 220, 370}, {220, 370, 100, 370}, {100, 370, 100, 360}}};
        for (const auto& s : sides) edges->addByTwoPoints(P(s[0], s[1]), P(s[2], s[3]))->isConstruction(true);
        auto text = room->sketchTexts()->createInput2("WINDOW1000x1000", 2.0);
        text->setAsMultiLine(P(105, 362), P(150, 365), host::fusion::HorizontalAlignments::LeftHorizontalAlignment,
                             host::fusion::VerticalAlignments::BottomVerticalAlignment, 0);
        room->sketchTexts()->add(text);
    }
};

// A room with a window wide enough for a mullion over a short run: the
// window's panes lie between its frame members and the mullion, sharing no
// volume with any of them.
TEST_F(AssembledCodes, AWindowsGlassLiesClearOfItsFrame) {
    room_with_window();
    boxes("Base run", {{{0, 300, 60, 360}, "720mm 3D"}, {{60, 300, 120, 360}, "720mm 2DR"}});
    const auto k = build("window");
    std::vector<const Owned*> glass, frame;
    for (const auto& o : k.bodies) {
        if (o.owner != "Room" || !starts(o.body.name, "Room_Window_")) continue;
        (has(o.body.name, "Glass") ? glass : frame).push_back(&o);
    }
    ASSERT_GE(glass.size(), 2u) << lines(k);
    ASSERT_GE(frame.size(), 5u) << lines(k);
    for (const Owned* g : glass)
        for (const Owned* f : frame) {
            const double v = shared_volume(g->body, f->body, 0.1);
            EXPECT_LE(v, 0.1) << g->body.name << " and " << f->body.name << " share " << v << " cm3";
        }
    expect_sound(k);
}

// FF where no face frame is built: on a combo and a lift-up it is told and
// the cabinet built frameless; GL on a framed cabinet is told and its doors
// are the frame's wooden ones. What the summary says is what is built.
TEST_F(AssembledCodes, FaceFramesNotBuiltAreTold) {
    boxes("Base run", {{{0, 300, 60, 360}, "720mm FF 1D+2DR"},
                       {{60, 300, 120, 360}, "720mm FF 2D+DR"},
                       {{120, 300, 180, 360}, "720mm FF 2 shelf DR GL"}});
    boxes("Wall cabinets", {{{0, 325, 60, 360}, "UP Z1450 400mm FF LIFTUP"}}, 145);
    const auto k = build("ff_not_built");
    struct Case {
        double x0, y0, z0;
        const char* line;  // its attention line, after the cabinet's name
        bool framed, glass;
    };
    for (const Case& c : {Case{0, 298, 0, ": FF is not built on a combo: built frameless", false, false},
                          Case{60, 298, 0, ": FF is not built on a combo: built frameless", false, false},
                          Case{120, 298, 0, ": GL is not built on a face-frame cabinet: its doors are wooden, in the frame",
                               true, false},
                          Case{0, 323, 145, ": FF is not built on a lift-up: built frameless", false, false}}) {
        const std::string cab = cabinet_at(k.bodies, c.x0, c.y0, c.z0, 6.0, c.line);
        if (cab.empty()) continue;
        EXPECT_TRUE(attention_has(k, cab + c.line)) << cab << lines(k);
        bool framed = false, glass = false;
        for (const auto& o : k.bodies) {
            if (o.owner != cab) continue;
            framed = framed || starts(o.body.name, "Face_Frame_");
            glass = glass || has(o.body.name, "Glass");
        }
        EXPECT_EQ(framed, c.framed) << cab << ":" << names_of(k.bodies, cab);
        EXPECT_EQ(glass, c.glass) << cab << ":" << names_of(k.bodies, cab);
    }
    EXPECT_EQ(k.attention.size(), 4u) << lines(k);
    expect_sound(k);
    expect_fronts_clear_of_covers(k.bodies);
    expect_cut_list_is_the_model(k, cut_list(k));
}

// A sink on a 30 cm plinth under a wall unit hung at 135 cm: its tap, 32
// cm over the stone as the standard has it, would stand through the unit's
// bottom skin; it is built under it, told (generated seed 1731). Hung at
// 150 cm the tap stands as the standard has it, untold.
TEST_F(AssembledCodes, ASinksTapIsBuiltUnderAWallUnitHungLowOverIt) {
    for (const int z : {1350, 1500}) {
        SCOPED_TRACE(z);
        TearDown();
        SetUp();
        boxes("Base run", {{{0, 300, 60, 360}, "720mm SINK 2DR TK300"}, {{60, 300, 120, 360}, "720mm 3D TK300"}});
        boxes("Wall cabinets", {{{0, 325, 120, 360}, "UP Z" + std::to_string(z) + " 600mm 2DR"}}, z / 10.0);
        const auto k = build("tap_under_wall_unit");
        const Owned* tap = nullptr;
        for (const auto& o : k.bodies)
            if (starts(o.body.name, "Appliance_Sink_Tap")) tap = &o;
        ASSERT_TRUE(tap) << lines(k);
        const double stone = 30.0 + 72.0 + 4.0;
        if (z == 1350) {
            EXPECT_TRUE(attention_has(k, "the sink's tap is built 26.7 cm high, under the 32.0 cm it stands: ")) << lines(k);
            EXPECT_LT(tap->body.box[5], 133.2) << "the tap stands into the wall unit's skin";
        } else {
            EXPECT_NEAR(tap->body.box[5] - stone, 32.0, 0.05);
            EXPECT_FALSE(attention_has(k, "the sink's tap")) << lines(k);
        }
        morvel::test_accounts::expect_lines_hold(k);
        expect_sound(k);
    }
}

// Codes a cabinet is not built as: FF and HR on an L corner unit (built
// frameless, its doors on its arms' ends), carcass and back boards the shop
// does not stock (built, each told with the nearest stocked board); "4 D"
// is four drawers, read as written, untold.
TEST_F(AssembledCodes, CodesACabinetIsNotBuiltAsAreTold) {
    boxes("Room", {{{0, 0, 400, 360}, ""}});
    auto sk = boxes("Base run", {{{100, 300, 160, 360}, "720mm FF 2DR"},
                                 {{160, 300, 220, 360}, "720 mm 4 D"},
                                 {{220, 300, 280, 360}, "720mm T25 B3 DR"},
                                 {{280, 300, 340, 360}, "720mm T12 B8 DR"},
                                 {{0, 200, 60, 260}, "720mm B2 DR"}});
    l_corner(sk, "720mm FF HR");
    const auto k = build("codes_not_built_as");
    std::string corner;
    for (const auto& o : k.bodies)
        if (o.body.name == "Corner_L_Base") corner = o.owner;
    ASSERT_FALSE(corner.empty()) << lines(k);
    const std::string stocks = " mm board, a board the shop does not stock (it stocks 6, 16, 18, 19, 50 mm): write ";
    struct Case {
        double x0, y0;
        std::string line;  // after the cabinet's name
        const char* part;  // a part of the board told, and its thickness (cm)
        double t;
    };
    const std::vector<Case> cases = {
        Case{220, 298, ": \"T25\" builds its carcass of 25" + stocks + "T19", "Cabinet_Left_Side", 2.5},
        Case{220, 298, ": \"B3\" builds its back of 3" + stocks + "B6", "Cabinet_Back", 0.3},
        Case{280, 298, ": \"T12\" builds its carcass of 12" + stocks + "T16", "Cabinet_Left_Side", 1.2},
        Case{280, 298, ": \"B8\" builds its back of 8" + stocks + "B6", "Cabinet_Back", 0.8},
        Case{0, 200, ": \"B2\" builds its back of 2" + stocks + "B6", "Cabinet_Back", 0.2}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        const std::string cab = cabinet_at(k.bodies, c.x0, c.y0, 0, 6.0, "a cabinet of the run");
        if (cab.empty()) continue;
        EXPECT_TRUE(attention_has(k, cab + c.line)) << lines(k);
        const Owned* part = body_of(k, cab, c.part);
        ASSERT_TRUE(part) << names_of(k.bodies, cab);
        const double* b = part->body.box;
        EXPECT_NEAR(std::min({b[3] - b[0], b[4] - b[1], b[5] - b[2]}), c.t, 1e-6) << c.part;
    }
    EXPECT_EQ(lines_with(k, "a board the shop does not stock"), 5) << lines(k);
    // The L corner: frameless, its doors where its arms hang them, both told.
    EXPECT_TRUE(attention_has(k, corner + ": FF is not built on an L corner unit: built frameless")) << lines(k);
    EXPECT_TRUE(attention_has(k, corner + ": HR is not built on an L corner unit: each of its two doors hangs on the "
                                          "end of its own arm"))
        << lines(k);
    bool framed = false;
    for (const auto& o : k.bodies) framed = framed || (o.owner == corner && starts(o.body.name, "Face_Frame_"));
    EXPECT_FALSE(framed) << names_of(k.bodies, corner);
    // "4 D": four drawers, nothing told of it.
    const std::string four = cabinet_at(k.bodies, 160, 298, 0, 6.0, "the 4 D cabinet");
    int fronts = 0;
    for (const auto& o : k.bodies)
        fronts += o.owner == four && starts(o.body.name, "Drawer_") && has(o.body.name, "_Front_Panel");
    EXPECT_EQ(fronts, 4) << names_of(k.bodies, four);
    EXPECT_FALSE(attention_has(k, four + " ")) << lines(k);
    EXPECT_FALSE(attention_has(k, "\"4\"")) << lines(k);
    expect_sound(k);
    expect_cut_list_is_the_model(k, cut_list(k));
}

// A blind corner standing out into the room at a peninsula's end: its back
// faces the room, as its neighbour's does, and both are told; an HR written
// on it, whose door hangs at its open end, is told too.
TEST_F(AssembledCodes, ABlindCornersBackFacingTheRoomIsTold) {
    boxes("Room", {{{0, -150, 400, 360}, ""}});
    boxes("Side run", {{{0, 60, 60, 160}, "720mm DR"}, {{0, 160, 60, 260}, "720mm DR"}});
    boxes("Peninsula", {{{0, 0, 100, 60}, "720mm HR"}, {{100, 0, 160, 60}, "720mm DR"}});
    const auto k = build("blind_corner_back");
    std::string blind;
    for (const auto& o : k.bodies)
        if (o.body.name == "Cabinet_Shoulder_Panel") blind = o.owner;
    ASSERT_FALSE(blind.empty()) << lines(k);
    const std::string next = cabinet_at(k.bodies, 100, 0, 0, 2.0, "the peninsula cabinet beside the corner");
    for (const std::string& cab : {blind, next})
        EXPECT_TRUE(attention_has(k, cab + "'s back faces the room: draw a CVR behind it (" + cab +
                                         " (sketch \"Peninsula\"))"))
            << cab << lines(k);
    EXPECT_EQ(lines_with(k, "'s back faces the room"), 2) << lines(k);
    EXPECT_TRUE(attention_has(k, blind + ": HR is not built on a blind corner unit: its door hangs on its left, at its "
                                         "open end"))
        << lines(k);
    expect_sound(k);
}

// Codes that cannot stand together in one cabinet, and codes of no use
// where they are written: each is told, the first written holds, and the
// cabinet is built as the summary says.
TEST_F(AssembledCodes, ContradictingAndMisplacedCodesAreTold) {
    boxes("Base run", {{{0, 300, 60, 360}, "720mm SINK ST"},
                       {{60, 300, 120, 360}, "720mm 2DR 3D"},
                       {{120, 300, 180, 360}, "720mm 3D PGH450"}});
    boxes("Wall cabinets",
          {{{0, 325, 60, 360}, "UP Z1450 720mm DR LIFTUP"},
           {{60, 325, 120, 360}, "UP Z1450 720mm TK100 DR"},
           {{120, 325, 180, 360}, "UP Z1450 720mm 2DR HOOD HOOD90"}},
          145);
    const auto k = build("contradictions");
    for (const char* line : {"\"ST\" contradicts \"SINK\"; \"SINK\" holds", "\"3D\" contradicts \"2DR\"; \"2DR\" holds",
                             "\"PGH450\" configures aluminium drawers, and none are written (AD, ST); it is ignored",
                             "\"LIFTUP\" contradicts \"DR\"; \"DR\" holds",
                             "\"TK100\" is no code of a wall unit (it hangs on no plinth); it is ignored",
                             "\"HOOD90\" contradicts \"HOOD\"; \"HOOD\" holds",
                             "Cabinet 6: HOOD is built over no hob"})
        EXPECT_TRUE(attention_has(k, line)) << line << lines(k);
    EXPECT_EQ(k.attention.size(), 7u) << lines(k);
    // Built as told: the sink and no hob; two doors and no drawers; one
    // door and no flap; the wall unit hangs at its Z, on no plinth.
    bool basin = false, hob = false;
    for (const auto& o : k.bodies) {
        basin = basin || o.body.name == "Appliance_Sink_Basin";
        hob = hob || starts(o.body.name, "Appliance_Hob");
    }
    EXPECT_TRUE(basin && !hob);
    struct Case {
        double x0, y0, z0;
        int doors, drawer_fronts, flaps;
    };
    for (const Case& c : {Case{60, 298, 0, 2, 0, 0}, Case{0, 323, 145, 1, 0, 0}, Case{60, 323, 145, 1, 0, 0}}) {
        const std::string cab = cabinet_at(k.bodies, c.x0, c.y0, c.z0, 6.0, "a cabinet");
        if (cab.empty()) continue;
        int doors = 0, fronts = 0, flaps = 0, plinth = 0;
        for (const auto& o : k.bodies) {
            if (o.owner != cab) continue;
            if (starts(o.body.name, "Cabinet_Door")) ++(has(o.body.name, "LiftUp") ? flaps : doors);
            if (starts(o.body.name, "Drawer_") && has(o.body.name, "_Front_Panel")) ++fronts;
            if (starts(o.body.name, "Toekick")) ++plinth;
        }
        EXPECT_EQ(doors, c.doors) << cab << ":" << names_of(k.bodies, cab);
        EXPECT_EQ(fronts, c.drawer_fronts) << cab << ":" << names_of(k.bodies, cab);
        EXPECT_EQ(flaps, c.flaps) << cab << ":" << names_of(k.bodies, cab);
        EXPECT_EQ(plinth, 0) << cab;
    }
    expect_sound(k);
    expect_fronts_clear_of_covers(k.bodies);
    expect_cut_list_is_the_model(k, cut_list(k));
}

// Gola and oven codes build what CHEATSHEET.md says of them, and where a
// code cannot, the summary says what is built instead: G450 splits a door
// cabinet's doors at its mid-height channel, a wall unit's too, each leaf on
// hinges well apart and on its plates, and is read as G on drawers and towers;
// aluminium drawers keep the channels they grip in, NG or not; an oven
// niche leaves a drawer under it only where there is room for one. An
// appliance tower's channels stand between its own fronts: G450 is read as G.
TEST_F(AssembledCodes, GolaAndOvenCodesBuildWhatTheySay) {
    boxes("Base run", {{{0, 300, 60, 360}, "720mm 2 shelf 2DR G450"},
                       {{60, 300, 120, 360}, "720mm 3D G300"},
                       {{120, 300, 180, 360}, "720mm 3AD NG"},
                       {{180, 300, 240, 360}, "720mm ST OV600"},
                       {{240, 300, 300, 360}, "720mm ST OV500"},
                       {{300, 300, 360, 360}, "2100mm MO G450"}});
    boxes("Wall cabinets", {{{0, 325, 60, 360}, "UP Z1450 720mm 2DR G450"}}, 145);
    const auto k = build("gola_and_oven");
    struct Case {
        double x0;
        const char* line;  // its attention line ("" for none)
    };
    for (const Case& c : {Case{0, ""},
                          Case{60, "\"G300\" splits a door cabinet's doors at a mid-height channel, and this is a "
                                   "drawer cabinet; it is read as G"},
                          Case{120, "\"NG\" takes no channel off aluminium drawers (their fronts grip in them); it is "
                                    "ignored"},
                          Case{180, "the oven niche of 600 mm leaves 4.2 cm under it, less than a drawer's 8.0 cm: a "
                                    "fixed front is built there (an oven zone of 562 mm or less leaves room for a "
                                    "drawer)"},
                          Case{240, ""},
                          Case{300, "\"G450\" splits a door cabinet's doors at a mid-height channel, and this is an "
                                    "appliance tower; it is read as G"}}) {
        const std::string cab = cabinet_at(k.bodies, c.x0, 298, 0, 6.0, "a cabinet");
        if (cab.empty()) continue;
        if (!*c.line) continue;
        const bool told = std::any_of(k.attention.begin(), k.attention.end(), [&](const std::string& a) {
            return has(a, c.line) && (has(a, (cab + " (").c_str()) || has(a, (cab + ":").c_str()));
        });
        EXPECT_TRUE(told) << cab << ": " << c.line << lines(k);
    }
    // The cabinets built as written are not told (nor a plate left out); the
    // 3D's boxes each stand behind their gola fronts at their full height.
    EXPECT_FALSE(attention_has(k, "built") && attention_has(k, "tall, so that")) << lines(k);
    EXPECT_EQ(k.attention.size(), 4u) << lines(k);
    // G450: the lower doors end 1.5 cm under the channel's top 45 cm up the
    // carcass, the upper ones start 2 cm above them, leaving the channel's
    // band open; every leaf hangs on two hinges at least a quarter of its
    // height apart.
    for (const auto& [y0, z0] : {std::pair{298.0, 0.0}, std::pair{323.0, 145.0}}) {
        const std::string split = cabinet_at(k.bodies, 0, y0, z0, 6.0, "G450");
        int lower = 0, upper = 0;
        for (const auto& o : k.bodies) {
            if (o.owner != split || !starts(o.body.name, "Cabinet_Door_")) continue;
            if (starts(o.body.name, "Cabinet_Door_Lower")) {
                ++lower;
                EXPECT_NEAR(o.body.box[5], z0 + 41.5, 0.05) << split << "/" << o.body.name;
            }
            if (starts(o.body.name, "Cabinet_Door_Upper")) {
                ++upper;
                EXPECT_NEAR(o.body.box[2], z0 + 43.5, 0.05) << split << "/" << o.body.name;
            }
            ASSERT_EQ(o.hinges.size(), 2u) << split << "/" << o.body.name;
            EXPECT_GE(std::abs(o.hinges[0][2] - o.hinges[1][2]), (o.body.box[5] - o.body.box[2]) / 4.0)
                << split << "/" << o.body.name << " hangs on hinges at " << o.hinges[0][2] << " and "
                << o.hinges[1][2];
        }
        EXPECT_EQ(lower, 2) << split;
        EXPECT_EQ(upper, 2) << split;
    }
    // The aluminium drawers' sides are cut for their channels.
    const std::string alu = cabinet_at(k.bodies, 120, 298, 0, 6.0, "3AD NG");
    for (const char* side : {"Cabinet_Left_Side", "Cabinet_Right_Side"})
        if (const Owned* o = body_of(k, alu, side)) {
            GProp_GProps g;
            BRepGProp::VolumeProperties(o->body.shape, g);
            const double* b = o->body.box;
            EXPECT_LT(g.Mass() * o->body.k * o->body.k * o->body.k, (b[3] - b[0]) * (b[4] - b[1]) * (b[5] - b[2]) - 10.0)
                << alu << "/" << side << " has no gola channel";
        } else {
            ADD_FAILURE() << alu << " has no " << side;
        }
    // The oven housings: a fixed front under the 600 mm niche, a drawer under the 500 mm one.
    for (const auto& [x0, drawer] : {std::pair{180.0, false}, std::pair{240.0, true}}) {
        const std::string oven = cabinet_at(k.bodies, x0, 298, 0, 6.0, "an oven housing");
        bool fixed = false, drawn = false;
        for (const auto& o : k.bodies) {
            if (o.owner != oven) continue;
            fixed = fixed || o.body.name == "Cabinet_Oven_Front_Panel";
            drawn = drawn || starts(o.body.name, "Drawer_");
        }
        EXPECT_EQ(drawn, drawer) << oven << ":" << names_of(k.bodies, oven);
        EXPECT_EQ(fixed, !drawer) << oven << ":" << names_of(k.bodies, oven);
    }
    expect_sound(k);
    expect_fronts_clear_of_covers(k.bodies);
}

// What cannot be built as written or drawn is told in the summary: two
// doors on a 20 cm front (built as written), an appliance tower with no
// height (refused, naming the code it needs), a wall unit hung in front of
// the room's window.
TEST_F(AssembledCodes, FrontsTowersAndWallUnitsThatCannotStandAsDrawnAreTold) {
    room_with_window();
    boxes("Base run", {{{0, 300, 20, 360}, "720mm 2DR"}, {{20, 300, 80, 360}, "MO"}, {{300, 300, 360, 360}, "720mm 2DR"}});
    boxes("Wall cabinets", {{{100, 325, 160, 360}, "UP Z1450 720mm 2DR"}, {{300, 325, 360, 360}, "UP Z1450 720mm 2DR"}},
          145);
    const auto k = build("cannot_stand");
    const std::string narrow = cabinet_at(k.bodies, 0, 298, 0, 6.0, "the 20 cm cabinet");
    const std::string before = cabinet_at(k.bodies, 100, 323, 145, 6.0, "the wall unit before the window");
    for (const std::string& line :
         {narrow + " (sketch \"Base run\"): two doors on its 20 cm front are each under 10 cm wide (a pair wants 30 "
                   "cm or more); DR hangs one",
          std::string("no height is written, so it took the dialog's 77.5 cm: an appliance tower needs its height "
                      "code (2100mm, say)"),
          before + " (sketch \"Wall cabinets\"): it hangs in front of a window of the room for 60 cm; move it clear "
                   "of the window"})
        EXPECT_TRUE(attention_has(k, line)) << line << lines(k);
    int told = 0;
    for (const auto& a : k.attention) told += has(a, "front are each under") + has(a, "in front of a window");
    EXPECT_EQ(told, 2) << lines(k);
    int doors = 0;
    for (const auto& o : k.bodies) doors += o.owner == narrow && starts(o.body.name, "Cabinet_Door");
    EXPECT_EQ(doors, 2) << names_of(k.bodies, narrow);
    expect_sound(k);
}

}  // namespace
