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

}  // namespace
