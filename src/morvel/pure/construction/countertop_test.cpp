// CTest label: rules
#include "morvel/pure/construction/countertop.h"

#include <gtest/gtest.h>

namespace ct = morvel::countertop;

namespace {

using Groups = std::vector<std::vector<int>>;

TEST(Countertop, TouchTestIsNonStrictOnEveryAxis) {
    const util::WorldBox a = {0, 0, 85, 120, 60, 89};
    EXPECT_TRUE(ct::boxes_touch(a, {120.1, 0, 85, 180, 60, 89}));
    // Passes only while 120.2 - 0.2 does not round above 120, because the touch test adds no
    // rounding slack of its own.
    EXPECT_TRUE(ct::boxes_touch(a, {120.2, 0, 85, 180, 60, 89})) << "a gap equal to the tolerance touches";
    EXPECT_FALSE(ct::boxes_touch(a, {120.3, 0, 85, 180, 60, 89}));
    // The x and y extents overlap here; the 6 cm between z = 89 and z = 95 alone keeps the boxes
    // apart.
    EXPECT_FALSE(ct::boxes_touch({120, 0, 95, 180, 60, 99}, {120.1, 0, 85, 180, 60, 89})) << "z apart";
    EXPECT_TRUE(ct::boxes_touch(a, {120, 60, 89, 200, 100, 120})) << "sharing only a corner";
    EXPECT_TRUE(ct::boxes_touch(a, {10, 10, 86, 20, 20, 87})) << "overlapping";
    // A zero tolerance needs contact; a negative one needs overlap of its size.
    EXPECT_TRUE(ct::boxes_touch(a, {120, 0, 85, 180, 60, 89}, 0.0));
    EXPECT_FALSE(ct::boxes_touch(a, {120.01, 0, 85, 180, 60, 89}, 0.0));
    // With a tolerance of -1 the x test reads 119.5 + 1 <= 120 and fails; starting at 119.0 it
    // reads 120 <= 120 and holds.
    EXPECT_FALSE(ct::boxes_touch(a, {119.5, 0, 85, 180, 60, 89}, -1.0));
    EXPECT_TRUE(ct::boxes_touch(a, {119.0, 0, 85, 180, 60, 89}, -1.0));
    const util::WorldBox b = {119.5, 10, 80, 130, 20, 90};
    EXPECT_EQ(ct::boxes_touch(a, b), ct::boxes_touch(b, a));
}

TEST(Countertop, GroupsAreConnectedAndOrdered) {
    const std::vector<util::WorldBox> kitchen = {
        {0, 0, 85, 120, 60, 89},      {300, 0, 85, 360, 60, 89}, {120.1, 0, 85, 180, 60, 89},
        {0, 60, 85, 60, 200, 89},     {120, 0, 95, 180, 60, 99},
    };
    // Box 2 joins box 0 across a 0.1 cm gap and box 3 shares its edge at y = 60, while box 4 lies
    // 6 cm higher and box 1 stands 120 cm away.
    EXPECT_EQ(ct::group_touching(kitchen), (Groups{{0, 2, 3}, {1}, {4}}));
    // The tolerance is now below the 0.1 cm gap, so box 2 falls out of the first group.
    EXPECT_EQ(ct::group_touching(kitchen, 0.05), (Groups{{0, 3}, {1}, {2}, {4}}));
    // A chain: the first two touch only through the third.
    EXPECT_EQ(ct::group_touching({{0, 0, 0, 10, 10, 1}, {20, 0, 0, 30, 10, 1}, {10.1, 0, 0, 20, 10, 1}}),
              (Groups{{0, 1, 2}}));
    EXPECT_EQ(ct::group_touching({}), Groups{});
    EXPECT_EQ(ct::group_touching({{0, 0, 0, 1, 1, 1}}), (Groups{{0}}));
    // Reached out of order, still listed ascending.
    EXPECT_EQ(ct::group_touching({{0, 0, 0, 1, 1, 1}, {50, 0, 0, 51, 1, 1}, {2, 0, 0, 49.9, 1, 1},
                                  {1.1, 0, 0, 2, 1, 1}}),
              (Groups{{0, 1, 2, 3}}));
}

}  // namespace
