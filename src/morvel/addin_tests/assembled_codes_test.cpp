// CTest label: assembled
// Codes of built kitchens read back as a cabinet maker checks them (the
// kitchen checks of test_support_assembled.h): what a code builds, what the
// summary says of a code that is not built as written, and the room drawn
// around the kitchen.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "morvel/addin_tests/test_support_assembled.h"

namespace {

using namespace morvel::test_assembled;

class AssembledCodes : public Assembled {};

// A room with a window wide enough for a mullion over a short run: the
// window's panes lie between its frame members and the mullion, sharing no
// volume with any of them.
TEST_F(AssembledCodes, AWindowsGlassLiesClearOfItsFrame) {
    auto room = boxes("Room", {{{0, 0, 400, 360}, ""}});
    auto edges = room->sketchCurves()->sketchLines();
    const std::array<std::array<double, 4>, 4> sides = {
        {{100, 360, 220, 360}, {220, 360, 220, 370}, {220, 370, 100, 370}, {100, 370, 100, 360}}};
    for (const auto& s : sides) edges->addByTwoPoints(P(s[0], s[1]), P(s[2], s[3]))->isConstruction(true);
    auto text = room->sketchTexts()->createInput2("WINDOW1000x1000", 2.0);
    text->setAsMultiLine(P(105, 362), P(150, 365), host::fusion::HorizontalAlignments::LeftHorizontalAlignment,
                         host::fusion::VerticalAlignments::BottomVerticalAlignment, 0);
    room->sketchTexts()->add(text);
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

// Codes that cannot stand together in one cabinet, and codes of no use
// where they are written: each is told, the first written holds, and the
// cabinet is built as the summary says.
TEST_F(AssembledCodes, ContradictingAndMisplacedCodesAreTold) {
    boxes("Base run", {{{0, 300, 60, 360}, "720mm SINK ST"},
                       {{60, 300, 120, 360}, "720mm 2DR 3D"},
                       {{120, 300, 180, 360}, "720mm 3D PGH450"}});
    boxes("Wall cabinets",
          {{{0, 325, 60, 360}, "UP Z1450 720mm DR LIFTUP"}, {{60, 325, 120, 360}, "UP Z1450 720mm TK100 DR"}}, 145);
    const auto k = build("contradictions");
    for (const char* line : {"\"ST\" contradicts \"SINK\"; \"SINK\" holds", "\"3D\" contradicts \"2DR\"; \"2DR\" holds",
                             "\"PGH450\" configures aluminium drawers, and none are written (AD, ST); it is ignored",
                             "\"LIFTUP\" contradicts \"DR\"; \"DR\" holds",
                             "\"TK100\" is no code of a wall unit (it hangs on no plinth); it is ignored"})
        EXPECT_TRUE(attention_has(k, line)) << line << lines(k);
    EXPECT_EQ(k.attention.size(), 5u) << lines(k);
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

}  // namespace
