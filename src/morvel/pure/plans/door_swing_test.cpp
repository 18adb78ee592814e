// CTest label: batch_planners
// A leaf's swing in plan: the angle a 50 cm leaf opens to beside a solid
// standing proud of its front at either end, and the side that turns.
#include "morvel/pure/plans/door_swing.h"

#include <gtest/gtest.h>

#include <cmath>

namespace morvel::door_swing {
namespace {

// A 50 cm leaf 1.8 thick over x 0.3 to 50.3, its front at y = -1.8.
Leaf leaf(bool hinge_left) { return {0.3, 50.3, -1.8, 0.0, hinge_left}; }

TEST(DoorSwing, ALeafOpensUntilItMeetsASolidProudOfItsFront) {
    struct Case {
        const char* what;
        Leaf leaf;
        Box box;
        int limit;
    };
    // The door of a perpendicular run whose front line the cabinet's right
    // end (x 50.6) meets: it stands 3.5 cm in front of the leaf, in the band
    // x 48.8 to 50.6 its 1.8 cm take.
    const Box run_door{48.8, -49.7, 50.6, -5.3};
    for (const Case& c : {
             Case{"a free leaf", leaf(true), {200, -60, 260, 0}, 95},
             // Its free end in the band: met at once.
             Case{"free end in the perpendicular door's band", leaf(true), run_door, 0},
             Case{"hinged in the perpendicular door's band", leaf(false), run_door, 65},
             // Stopped short of the band: clear one way, to 90 the other.
             Case{"free end short of the band", {0.3, 48.5, -1.8, 0.0, true}, run_door, 95},
             Case{"hinged short of the band", {0.3, 48.5, -1.8, 0.0, false}, run_door, 90},
             // A flank standing 25 cm proud on the hinge side: 90, not 95;
             // on the free side it stops nothing.
             Case{"hinged beside a proud flank", leaf(true), {-1.8, -25, 0, 0}, 90},
             Case{"a proud flank at the free end", leaf(true), {50.6, -25, 52.4, 0}, 95},
             // A wall across the front 30 cm off: the free edge meets it at 32.
             Case{"a wall in front", leaf(true), {-100, -40, 100, -30}, 30},
         }) {
        EXPECT_EQ(opening_limit(c.leaf, {c.box}), c.limit) << c.what;
    }
}

TEST(DoorSwing, TheSharedAreaIsTheOpenLeafsOverlap) {
    // Opened 90 degrees about (0.3, -1.8) the leaf lies over x 0.3..2.1,
    // y -51.8..-1.8 (its back face turned toward its own opening): a box over
    // half its thickness and 10 cm of it shares 9 cm2.
    EXPECT_NEAR(shared_area(leaf(true), 90, {1.2, -11.8, 5, -1.8}), 9.0, 1e-9);
    EXPECT_NEAR(shared_area(leaf(true), 0, {1.2, -11.8, 5, -1.8}), 0.0, 1e-9);
    // No step: nothing is turned.
    EXPECT_EQ(opening_limit(leaf(true), {{0, -1, 1, 0}}, 95, 0), 95);
}

// The box a leaf sweeps holds it whole at every angle it turns to (its
// thickness counted, either hinge), and is no more than its reach about the
// hinge: a solid clear of it is passed over.
TEST(DoorSwing, ALeafStaysInItsSweptBoxAtEveryAngle) {
    for (const Leaf& l : {leaf(true), leaf(false), Leaf{-30, 30, -5, 1, true}, Leaf{10, 12, -1.8, 0, false}}) {
        const Box swept = swept_box(l);
        const double area = (l.x1 - l.x0) * (l.y_back - l.y_front);
        const double reach = std::hypot(l.x1 - l.x0, l.y_back - l.y_front);
        EXPECT_NEAR(swept[2] - swept[0], 2 * reach, 1e-3);
        for (int deg = 0; deg < 360; ++deg) EXPECT_NEAR(shared_area(l, deg, swept), area, 1e-9 * area) << deg;
    }
    EXPECT_TRUE(overlaps({0, 0, 1, 1}, {0.5, 0.5, 2, 2}));
    EXPECT_FALSE(overlaps({0, 0, 1, 1}, {1, 0, 2, 1}));  // touching
}

}  // namespace
}  // namespace morvel::door_swing
