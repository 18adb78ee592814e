// CTest label: rules
#include "morvel/pure/construction/system32.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace s32 = morvel::system32;

namespace {

// ASSERT_EQ leaves only this helper, before the loop could index past the shorter list; the
// calling test carries on.
void expect_list(const std::vector<double>& got, const std::vector<double>& want, double tol = 1e-9) {
    ASSERT_EQ(got.size(), want.size());
    for (std::size_t i = 0; i < want.size(); ++i) EXPECT_NEAR(got[i], want[i], tol) << "at " << i;
}

TEST(System32, HoleColumns) {
    const auto col = s32::hole_column(2.05, 69.95);
    // From 4.15 to 68.15 is 20 pitches, hence 21 holes. 0.95 lies below the range and 71.35 above
    // it.
    ASSERT_EQ(col.size(), 21u);
    EXPECT_EQ(col.front(), 4.15);
    EXPECT_EQ(col[1], 7.35);
    EXPECT_EQ(col[2], 10.55);
    EXPECT_EQ(col[19], 64.95);
    EXPECT_EQ(col.back(), 68.15) << "stored values are rounded to 6 decimals";
    EXPECT_EQ(s32::hole_column(0, 5), (std::vector<double>{0.95, 4.15}));
    // A range of no width still holds the hole that lies on it.
    EXPECT_EQ(s32::hole_column(0.95, 0.95), (std::vector<double>{0.95}));
    EXPECT_EQ(s32::hole_column(10.0, 20.0), (std::vector<double>{10.55, 13.75, 16.95}));
    EXPECT_TRUE(s32::hole_column(5, 4).empty());
    // Both ends of the range hold within 1e-9, and no further.
    EXPECT_EQ(s32::hole_column(0.95 + 5e-10, 4.15 - 5e-10), (std::vector<double>{0.95, 4.15}));
    // Both ends stop 2e-9 short of a hole, more than the tolerance, so 0.95 and 7.35 drop out and
    // 4.15 alone is left.
    EXPECT_EQ(s32::hole_column(0.95 + 2e-9, 7.35 - 2e-9), (std::vector<double>{4.15}));
    // Zero, negative and NaN pitches give an empty row, unlike the tiny or infinite ones, which
    // fall back to the default.
    EXPECT_TRUE(s32::hole_column(0, 5, 0.95, 0.0).empty());
    EXPECT_TRUE(s32::hole_column(0, 5, 0.95, -3.2).empty());
    EXPECT_TRUE(s32::hole_column(0, 5, 0.95, std::nan("")).empty());
}

TEST(System32, UnusablePitchFallsBackAndTheRowIsBounded) {
    // A tiny pitch drills at the default pitch instead of tens of thousands of holes.
    EXPECT_EQ(s32::hole_column(2.05, 69.95, 0.95, 1e-6), s32::hole_column(2.05, 69.95));
    // However long the row, it stops at the bound.
    EXPECT_EQ(s32::hole_column(0, 1e9).size(), s32::MAX_HOLES);
    // A wild first hole far below the range gives no row instead of a walk
    // that never ends.
    for (double first : {-1e20, -1e17, -std::numeric_limits<double>::max()})
        EXPECT_TRUE(s32::hole_column(2.05, 69.95, first).empty()) << first;
    // A first hole lowered by 1000 whole pitches lies on the same grid. The jump to k = 1000 lands
    // on 0.95, and one step more gives 4.15, so both rows match.
    EXPECT_EQ(s32::hole_column(2.05, 69.95, 0.95 - 3.2 * 1000), s32::hole_column(2.05, 69.95));

    // true is in the list because a boolean must not be read as a pitch of 1, and "3.2" because
    // text is not converted.
    const util::Json bad[] = {util::Json(0), util::Json(0.0001), util::Json(-3.2), util::Json("3.2"),
                              util::Json(nullptr), util::Json(true)};
    for (const auto& v : bad) {
        std::vector<std::string> warnings;
        EXPECT_EQ(s32::usable_pitch(v, &warnings), s32::PITCH_CM) << v.dump();
        ASSERT_EQ(warnings.size(), 1u) << v.dump();
        EXPECT_NE(warnings[0].find("Using 3.2cm"), std::string::npos) << warnings[0];
    }
    // The row itself warns when it replaces a pitch, and only then.
    for (double p : {1e-6, 0.4999, std::numeric_limits<double>::infinity()}) {
        std::vector<std::string> warnings;
        EXPECT_EQ(s32::hole_column(2.05, 69.95, 0.95, p, &warnings), s32::hole_column(2.05, 69.95)) << p;
        ASSERT_EQ(warnings.size(), 1u) << p;
        EXPECT_NE(warnings[0].find("Using 3.2cm"), std::string::npos) << warnings[0];
    }
    // 0.5 is the least pitch accepted, so it draws no warning. The last three return an empty row
    // before the fall-back is reached.
    for (double p : {0.5, 3.2, 0.0, -1.0, std::nan("")}) {
        std::vector<std::string> warnings;
        s32::hole_column(2.05, 69.95, 0.95, p, &warnings);
        EXPECT_TRUE(warnings.empty()) << p;
    }
    std::vector<std::string> none;
    EXPECT_EQ(s32::usable_pitch(util::Json(3.7), &none), 3.7);
    // An integer in the standard counts as a number as well and comes back as a double.
    EXPECT_EQ(s32::usable_pitch(util::Json(3), &none), 3.0);
    EXPECT_TRUE(none.empty());
}

TEST(System32, SnapTiesGoToTheLowerHole) {
    EXPECT_EQ(s32::snap(5.0, {4.0, 6.0}), 4.0);
    // The same holes the other way round: the tie is settled by height, not by position in the
    // list.
    EXPECT_EQ(s32::snap(5.0, {6.0, 4.0}), 4.0);
    EXPECT_EQ(s32::snap(3.0, {}), 3.0);
    EXPECT_EQ(s32::snap(5.9, {4.0, 6.0}), 6.0);
}

TEST(System32, ShelvesSnapAndPushUp) {
    const auto col = s32::hole_column(2.05, 69.95);
    // The clear height is 72 - 3.6 = 68.4, so two shelves stand 22.8 apart, at 24.6 and 47.4. Less
    // the pin seat of 0.25 that is 24.35 and 47.15; the nearest holes are 23.35 and 45.75, and
    // adding the seat back gives 23.6 and 46.0.
    auto p = s32::shelf_positions(2, 72.0, 1.8, 0.25, col);
    expect_list(p.heights, {23.6, 46.0});
    EXPECT_TRUE(p.not_fitted.empty());
    EXPECT_FALSE(p.warning);
    // Without a column the even heights come back as they are, and the pin seat plays no part.
    expect_list(s32::shelf_positions(2, 72.0, 1.8, 0.25, {}).heights, {24.6, 47.4});
    // The fifth shelf snaps onto the fourth's hole and is pushed up one hole.
    const std::vector<double> small = {4.15, 7.35, 10.55, 13.75, 16.95};
    // Shelves lie 16.4 / 6 = 2.733 apart. The fifth looks for 15.217, which is nearer 13.75 than
    // 16.95, but the fourth holds 13.75.
    expect_list(s32::shelf_positions(5, 20.0, 1.8, 0.25, small).heights, {4.4, 7.6, 10.8, 14.0, 17.2});
    EXPECT_TRUE(s32::shelf_positions(0, 72.0, 1.8, 0.25, col).heights.empty());
    EXPECT_TRUE(s32::shelf_positions(-2, 72.0, 1.8, 0.25, col).heights.empty());
}

TEST(System32, ShelvesWithoutAFreeHoleAreReportedNotDoubled) {
    const std::vector<double> small = {4.15, 7.35, 10.55, 13.75, 16.95};
    // Shelves lie 2.05 apart, closer than the holes, so from the second on each is pushed up. The
    // fifth looks for 11.8 and snaps to 10.55, below the 13.75 already taken, and goes to 16.95.
    // That is the last hole, so nothing is left for 6 and 7.
    auto p = s32::shelf_positions(7, 20.0, 1.8, 0.25, small);
    expect_list(p.heights, {4.4, 7.6, 10.8, 14.0, 17.2});
    EXPECT_EQ(p.not_fitted, (std::vector<int>{6, 7}));
    ASSERT_TRUE(p.warning);
    EXPECT_EQ(*p.warning, "2 of 7 shelves did not fit and were left out (shelf 6, 7)");
    for (std::size_t i = 1; i < p.heights.size(); ++i) EXPECT_GT(p.heights[i], p.heights[i - 1]);

    // A carcass without clear height takes no shelf at all.
    auto low = s32::shelf_positions(2, 3.0, 1.8, 0.25, {});
    // 3.0 less two panels of 1.8 is -0.6.
    EXPECT_TRUE(low.heights.empty());
    EXPECT_EQ(low.not_fitted, (std::vector<int>{1, 2}));
}

TEST(System32, PlateHoles) {
    EXPECT_EQ(s32::plate_holes(10.0), (std::pair<double, double>{8.4, 11.6}));
    // With no spacing both holes fall on the cup's own height.
    EXPECT_EQ(s32::plate_holes(10.0, 0.0), (std::pair<double, double>{10.0, 10.0}));
}

TEST(System32, CupsMoveSoTheirPlatesLandOnTheColumn) {
    const auto column = s32::hole_column(2.05, 69.95);  // 4.15, 7.35 ... 68.15
    std::vector<double> free_holes;
    for (double z : column)
        if (std::abs(z - 36.15) > 1e-9) free_holes.push_back(z);  // a shelf rests on the pin at 36.15
    // Pair middles run 5.75, 8.95, 12.15 and so on by 3.2. The cup at 12.5 moves 0.35 down to
    // 12.15, and 13.75 lies 1.6 from both 12.15 and 15.35. With 36.15 taken, the middles 34.55 and
    // 37.75 are gone, so 35.0 finds nothing within 1.6.
    struct Case {
        const char* what;
        std::vector<double> cups, holes;
        double spacing;
        std::vector<double> want;
    } cases[] = {
        {"nearest pair", {12.5, 59.05}, free_holes, 3.2, {12.15, 60.15}},
        {"a tie takes the lower pair", {13.75}, free_holes, 3.2, {12.15}},
        {"a pin is no free hole", {35.0}, free_holes, 3.2, {35.0}},
        {"beyond the column", {1.0, 71.0}, free_holes, 3.2, {1.0, 71.0}},
        {"the same cup beside line bores only", {35.0}, column, 3.2, {34.55}},
        {"spacing off the pitch", {12.5}, free_holes, 5.0, {12.5}},
        {"no column", {12.5}, {}, 3.2, {12.5}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const auto got = s32::cups_on_column(c.cups, c.holes, c.spacing);
        expect_list(got, c.want);
        // No pins are passed here, so the longer reach beside a shelf cannot apply and 1.6 bounds
        // every move.
        for (std::size_t i = 0; i < got.size(); ++i) EXPECT_LE(std::abs(got[i] - c.cups[i]), 1.6 + 1e-9);
    }
}

// A cup whose plate would stand on a shelf's pin (or beside the shelf) moves
// a pitch further, to the nearest pair clear of the pin, within its leaf's
// bounds; cups away from every pin move as before.
TEST(System32, CupsBesideAShelfMoveClearOfItsPins) {
    const auto column = s32::hole_column(2.05, 69.95);
    std::vector<double> free_holes;
    for (double z : column)
        if (std::abs(z - 36.15) > 1e-9) free_holes.push_back(z);
    const std::vector<double> pins = {36.15};
    // Around the pin the nearest middles are 31.35 and 40.95, each 4.8 from 36.15, which is just
    // the longer reach. A cup at 35.0 is 3.65 from the lower one. The cup at 39.5 is 3.35 from the
    // pin, outside the 3.2 that counts as beside a shelf, and moves 1.45 as usual.
    struct Case {
        const char* what;
        std::vector<double> cups;
        double lo, hi;
        std::vector<double> want;
    } cases[] = {
        {"plate holes 33.4 and 36.6 would meet the pin", {35.0}, -1e9, 1e9, {31.35}},
        {"on the pin's height: the lower pair on a tie", {36.15}, -1e9, 1e9, {31.35}},
        {"above the shelf", {37.5}, -1e9, 1e9, {40.95}},
        {"the lower pair lies past the leaf's end", {36.15}, 33.0, 1e9, {40.95}},
        {"no pair clear within the leaf", {36.15}, 33.0, 38.0, {36.15}},
        {"a cup away from the pin moves as before", {12.5, 59.05}, -1e9, 1e9, {12.15, 60.15}},
        {"a cup a pitch from the pin moves as before", {39.5}, -1e9, 1e9, {40.95}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const auto got = s32::cups_on_column(c.cups, free_holes, 3.2, 1.6, pins, c.lo, c.hi);
        expect_list(got, c.want);
        if (got == c.cups) continue;
        // The plate holes nearest the pin after a move are 32.95 and 39.35, each 3.2 away, well
        // over the 1.0 asked for.
        for (double z : got)
            for (double h : {z - 1.6, z + 1.6}) EXPECT_GE(std::abs(h - 36.15), 1.0 - 1e-9) << "a plate hole meets the pin";
    }
}

}  // namespace
