// CTest label: assembled
// Where runs meet, read back as a fitter reads them (the kitchen checks of
// test_support_assembled.h): the stone over a corner between runs at an
// angle, the steps in the stone at corner units, the doors stopped short
// beside a corner hung on bored plates, a wall unit beside a tall unit's
// flank stepped only for a cover that is built.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "morvel/addin_tests/test_support_assembled.h"

namespace {

using namespace morvel::test_assembled;

class AssembledCornerFit : public Assembled {
protected:
    static int lines_with(const Built& k, const std::string& needle) {
        return static_cast<int>(std::count_if(k.attention.begin(), k.attention.end(),
                                              [&](const std::string& a) { return has(a, needle.c_str()); }));
    }
    // A rectangle `w` by `d` on a wall running along `u` from `at` (its back
    // left corner), its front toward the room's side `n`, with its codes.
    void turned_box(const Ptr<host::fusion::Sketch>& sk, std::array<double, 2> at, std::array<double, 2> u,
                    std::array<double, 2> n, double w, double d, const std::string& codes) {
        auto p = [&](double ku, double kn) {
            return std::array<double, 2>{at[0] + u[0] * ku + n[0] * kn, at[1] + u[1] * ku + n[1] * kn};
        };
        polygon(sk, {p(0, 0), p(w, 0), p(w, d), p(0, d)});
        const auto mid = p(w / 3, d / 2);
        auto in = sk->sketchTexts()->createInput2(codes, 2.0);
        in->setAsMultiLine(P(mid[0], mid[1]), P(mid[0] + 20, mid[1] + 3),
                           host::fusion::HorizontalAlignments::LeftHorizontalAlignment,
                           host::fusion::VerticalAlignments::BottomVerticalAlignment, 0);
        sk->sketchTexts()->add(in);
    }
};

// A back wall turning 30 degrees toward the room: a run along its straight
// part and a run along the turned part, each 60 deep, the turned run's first
// front corner on the straight run's last (the fronts meet on the corner's
// bisector, a wedge left behind the two carcasses up to the wall's corner).
// The stone closes the wedge, so that no part of the worktop is open to the
// floor; the fronts at the corner stop short of each other, so the straight
// run's last door opens clear of the cooker housing's fascia and drawer.
TEST_F(AssembledCornerFit, TheStoneClosesTheWedgeBetweenRunsAtAnAngle) {
    const double c = std::cos(M_PI / 6), s = std::sin(M_PI / 6);
    const std::array<double, 2> u{c, -s}, n{-s, -c};  // along the turned wall; into the room
    const double fx = 133.9, cx = fx + 60 * (1 - c) / s;  // the fronts' corner; the wall's
    const std::array<double, 2> corner{cx, 360}, end{cx + 300 * u[0], 360 + 300 * u[1]};
    auto room = root->sketches()->add(root->xYConstructionPlane());
    room->name("Room");
    polygon(room, {{-100, 0}, {-100, 360}, corner, end, {end[0], 0}});
    boxes("Base run", {{{0, 300, 60, 360}, "3D"}, {{60, 300, fx, 360}, "2DR 1 shelf"}});
    auto turned = root->sketches()->add(root->xYConstructionPlane());
    turned->name("Turned run");
    const std::array<double, 2> b0{fx - 60 * n[0], 300 - 60 * n[1]};
    turned_box(turned, b0, u, n, 60, 60, "ST OV600");
    turned_box(turned, {b0[0] + 60 * u[0], b0[1] + 60 * u[1]}, u, n, 30, 60, "4D");
    const auto k = build("wedge");
    EXPECT_FALSE(attention_has(k, "Failed")) << lines(k);
    expect_worktops_whole(k.bodies);
    expect_worktop_steps_told(k.bodies, k.attention);
    expect_cups_on_plates(k.bodies);
    // The checks that read a turned cabinet's parts by their boxes (a hob's
    // openings, a drawer's pull) see nothing of the turned run; the straight
    // run's door is read as it swings.
    expect_solids_apart(k.bodies);
    expect_doors_swing(k.bodies, k.attention);
    expect_front_gaps(k.bodies);
    expect_above_floor(k.bodies);
    expect_clear_of_walls(k.bodies);
    // The straight run's last door opens fully: nothing stops it.
    EXPECT_FALSE(attention_has(k, "opens only to")) << lines(k);
}

// Corner units drawn 720 high among runs drawn without a height (77.5, the
// dialog's), every base on a 10 cm plinth: the stone steps down over the
// corner unit, and each step is told as a straight run's is, at the cabinet
// beside it: an L unit's two arm ends, a blind corner's run end and the side
// run's end meeting its front, a face-framed L's.
TEST_F(AssembledCornerFit, WorktopStepsAtCornerUnitsAreTold) {
    struct Case {
        const char* what;
        std::function<void()> draw;
        int steps;  // lines telling a step
    };
    const Case cases[] = {
        {"an L unit",
         [this] {
             auto sk = boxes("Base run", {{{100, 300, 180, 360}, "2DR TK100"}, {{0, 180, 60, 260}, "2DR TK100"}});
             l_corner(sk, "720mm TK100");
         },
         2},
        {"a face-framed L unit",
         [this] {
             auto sk = boxes("Base run", {{{100, 300, 180, 360}, "2DR FF"}, {{0, 180, 60, 260}, "2DR FF"}});
             l_corner(sk, "720mm FF");
         },
         2},
        {"a blind corner",
         [this] {
             boxes("Base run", {{{0, 300, 110, 360}, "720mm TK100"}, {{110, 300, 170, 360}, "2DR TK100"},
                                {{0, 240, 60, 300}, "2DR TK100"}});
         },
         2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TearDown();
        SetUp();
        c.draw();
        const auto k = build("corner_step");
        EXPECT_EQ(lines_with(k, "the worktop steps at "), c.steps) << lines(k);
        EXPECT_EQ(lines_with(k, "its carcass is 77.5 cm high, its neighbours' 72"), c.steps) << lines(k);
        expect_worktop_steps_told(k.bodies, k.attention);
        expect_worktops_whole(k.bodies);
        expect_sound(k);
    }
}

// A blind corner on no plinth between neighbours raised on 10 cm ones: the
// side run's cabinet stands through the corner's stone, its doors' end on
// the corner's front line, and the stone gives way to its doors' path. It
// gives way only before the corner's door: the corner's stone still covers
// its own door to the door's face (it once stopped at the carcass, the door
// 1.8 cm proud of it), and the side run's door, turning clear of that
// stone, stops at the corner's door as its line says.
TEST_F(AssembledCornerFit, TheStoneOverhangsABlindCornersDoorBesideRaisedNeighbours) {
    struct Case {
        const char* what;
        const char* run_end;  // the back run's cabinet beyond the corner
    } cases[] = {{"both neighbours raised", "720mm DR TK100"}, {"the side run's alone raised", "720mm DR"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TearDown();
        SetUp();
        boxes("Base run", {{{0, 300, 110, 360}, "720mm"}, {{110, 300, 170, 360}, c.run_end},
                           {{0, 240, 60, 300}, "720mm 2DR TK100"}});
        const auto k = build("raised_beside_blind");
        ASSERT_TRUE(k.plan) << lines(k);
        const auto corner = std::find_if(k.plan->cabinets.begin(), k.plan->cabinets.end(),
                                         [](const auto& p) { return p.corner && p.rect; });
        ASSERT_NE(corner, k.plan->cabinets.end()) << lines(k);
        const auto& r = *corner->rect;
        const double z = r.origin[2] + corner->spec.height + 2.0;  // the stone's middle over it
        int doors = 0;
        for (const auto& d : k.bodies) {
            if (d.owner != corner->name || d.hinges.size() < 2) continue;
            ++doors;
            // Just behind the door's face, over its middle.
            const double x = 0.5 * (d.body.box[0] + d.body.box[3]), y = d.body.box[1] + 0.3;
            const bool stone = std::any_of(k.bodies.begin(), k.bodies.end(), [&](const Owned& o) {
                return starts(o.body.name, "Countertop") && solid_at(o.body, x, y, z);
            });
            EXPECT_TRUE(stone) << d.body.name << ": no stone over (" << x << ", " << y << ", " << z << ")";
        }
        EXPECT_EQ(doors, 1) << lines(k);
        // The side run's pair sweeps half its width each: the cut before it
        // stops within the corner, and the back run's cabinet beyond keeps
        // its whole overhang (a path as deep as the cabinet once notched it).
        const auto beyond = std::find_if(k.plan->cabinets.begin(), k.plan->cabinets.end(), [](const auto& p) {
            return p.rect && !p.corner && p.rect->origin[1] > 299.0 && std::min(p.rect->origin[0], 170.0) > 109.0;
        });
        ASSERT_NE(beyond, k.plan->cabinets.end()) << lines(k);
        const double zb = beyond->rect->origin[2] + beyond->spec.height + 2.0;
        for (const double x : {111.0, 115.0, 119.0}) {
            const bool stone = std::any_of(k.bodies.begin(), k.bodies.end(), [&](const Owned& o) {
                return starts(o.body.name, "Countertop") && solid_at(o.body, x, 297.5, zb);
            });
            EXPECT_TRUE(stone) << beyond->name << ": no overhang at (" << x << ", 297.5, " << zb << ")";
        }
        EXPECT_TRUE(attention_has(k, "its right door opens only to")) << lines(k);
        expect_sound(k);
    }
}

// Doors stopped short of the end they hinge on, clear of the fronts at a
// corner (beside a blind corner whose run goes on with a face-framed
// cabinet, and at an inside corner beside a face-framed run's end): each
// leaf hung there stands 2.4 cm off the carcass side, and its cups still get
// their mounting-plate holes in that side, with a line saying to fit the
// plates on packers.
TEST_F(AssembledCornerFit, DoorsStoppedShortAtACornerHangOnBoredPlates) {
    struct Case {
        const char* what;
        std::function<void()> draw;
    };
    const Case cases[] = {
        {"beside a blind corner",
         [this] {
             boxes("Base run", {{{0, 300, 110, 360}, "720mm"}, {{110, 300, 170, 360}, "720mm 2DR FF"},
                                {{0, 240, 60, 300}, "720mm 2DR"}});
         }},
        {"at an inside corner",
         [this] {
             boxes("Base run", {{{60, 300, 160, 360}, "720mm 2DR FF"}});
             boxes("Side run", {{{0, 200, 60, 300}, "720mm 2DR"}});
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TearDown();
        SetUp();
        c.draw();
        const auto k = build("packed_plates");
        expect_cups_on_plates(k.bodies);
        EXPECT_EQ(lines_with(k, "stands 2.4 cm off Cabinet_Right_Side, which it hangs on: fit its hinges' mounting "
                                "plates on 24 mm packers"),
                  1)
            << lines(k);
        expect_sound(k);
    }
}

// A 60 cm wall unit at the usual height over a base run, beside a tall unit
// whose flank above the worktop takes no cover (a fridge surround's leg; a
// larder written NMC): the unit keeps its drawn width, with no empty slot
// beside it, and nothing says it is narrowed; its door opens as far as its
// line says, if it says any.
TEST_F(AssembledCornerFit, AWallUnitBesideATallFlankWithNoCoverKeepsItsWidth) {
    for (const char* tall : {"2150 FRIDGE F400", "2100mm 4 shelf DR NMC"}) {
        SCOPED_TRACE(tall);
        TearDown();
        SetUp();
        boxes("Base run", {{{0, 300, 70, 360}, tall}, {{70, 300, 130, 360}, "720mm 3D"}, {{130, 300, 190, 360}, "720mm 2DR"}});
        boxes("Wall cabinets", {{{70, 325, 130, 360}, "UP Z1450 720mm DR"}, {{130, 325, 190, 360}, "UP Z1450 720mm DR"}},
              145);
        const auto k = build("beside_fridge");
        EXPECT_FALSE(attention_has(k, "the tall unit's cover beside it")) << lines(k);
        const std::string upper = cabinet_at(k.bodies, 70, 323, 143.2, 2.0, "the wall unit beside the tall unit");
        const Owned* base = body_of(k, upper, "Cabinet_Base");
        ASSERT_TRUE(base) << names_of(k.bodies, upper);
        EXPECT_NEAR(base->body.box[0], 70.0, 0.05);
        EXPECT_NEAR(base->body.box[3] - base->body.box[0], 60.0, 0.05);
        expect_sound(k);
    }
}

// A dishwasher gap in a run on a 10 cm plinth stands 87.5 cm high to the
// stone, over the shop standard's 82 cm machine: the line says by how much;
// in a run on the floor (77.5) nothing is said.
TEST_F(AssembledCornerFit, ADishwasherGapTallerThanTheMachineIsTold) {
    for (const bool raised : {true, false}) {
        SCOPED_TRACE(raised ? "on a plinth" : "on the floor");
        TearDown();
        SetUp();
        const std::string tk = raised ? " TK100" : "";
        boxes("Base run", {{{0, 300, 60, 360}, "3D" + tk}, {{60, 300, 120, 360}, "DW" + tk}, {{120, 300, 180, 360}, "2DR" + tk}});
        const auto k = build("dw_gap");
        EXPECT_EQ(attention_has(k, "Cabinet 2 (sketch \"Base run\"): its dishwasher gap is 87.5 cm high to the worktop, "
                                   "5.5 cm over the shop standard's 82 cm dishwasher: raise the machine on its feet or "
                                   "fit a taller one"),
                  raised)
            << lines(k);
        EXPECT_FALSE(attention_has(k, "its dishwasher gap is 77.5")) << lines(k);
        expect_sound(k);
    }
}

// A dishwasher gap beside a lower blind corner at an inside corner (the
// corner box 72 cm, the dishwasher's run 87): the corner's stone overhangs
// its front over the gap, and is cut clear of it as of a taller carcass
// there, so that the machine's door stands clear of the lower stone (it once
// stood through the stone's overhang, the gap having no carcass to cut it
// clear of).
TEST_F(AssembledCornerFit, ALowerCornerStoneIsCutClearOfADishwasherGapBesideIt) {
    boxes("Base run", {{{0, 310, 60, 400}, "720mm"}, {{0, 250, 60, 310}, "870mm 3D"},
                       {{60, 340, 120, 400}, "870mm DW"}, {{120, 340, 165, 400}, "870mm 2DR"}});
    const auto k = build("dw_beside_lower_corner");
    ASSERT_TRUE(k.plan) << lines(k);
    expect_sound(k);
}

// A cabinet drawn too narrow for a carcass is refused in one line that names
// it and the width to draw, before its builder is asked for it.
TEST_F(AssembledCornerFit, ACabinetTooSmallIsToldOnceByName) {
    boxes("Base run", {{{0, 300, 60, 360}, "720mm 3D"}, {{60, 300, 62, 360}, "720mm"}, {{62, 300, 122, 360}, "720mm 2DR"}});
    const auto k = build("too_small");
    EXPECT_EQ(lines_with(k, "a carcass needs"), 1) << lines(k);
    EXPECT_EQ(lines_with(k, "Cabinet interior not built"), 0) << lines(k);
    EXPECT_TRUE(attention_has(k, "Not built: Cabinet 2: it is drawn 2.0 cm wide, under the 12.0 cm a carcass needs: "
                                 "draw it 12.0 cm wide or more"))
        << lines(k);
}

}  // namespace
