// CTest label: nesting
#include "orvane/nesting.h"

#include <gtest/gtest.h>

#include <memory>

namespace orvane::nesting {
namespace {

// Checks the defaults of a part that has only a size, then how its text changes with name,
// position and the rotated flag.
TEST(Rectangle, DefaultsAndText) {
    Rectangle r(56.5, 72);
    EXPECT_EQ(r.name, "");
    EXPECT_EQ(r.component, nullptr);
    EXPECT_EQ(r.original_body, nullptr);
    EXPECT_TRUE(r.rotation_allowed);
    EXPECT_EQ(r.x, 0.0);
    EXPECT_EQ(r.y, 0.0);
    EXPECT_FALSE(r.rotated);
    EXPECT_FALSE(r.turns.has_value());
    EXPECT_EQ(r.repr(), "Rectangle('', 56.5 x 72 at (0, 0))");

    r.name = "Side";
    r.x = 1;
    r.y = 1;
    r.rotated = true;
    EXPECT_EQ(r.repr(), "Rectangle('Side', 56.5 x 72 at (1, 1), turned)");
    r.name = "it's";
    r.width = 1234567;
    r.rotated = false;
    // An apostrophe in the name switches the quotes to double ones, and %g keeps six significant
    // digits, so 1234567 prints as 1.23457e+06.
    EXPECT_EQ(r.repr(), "Rectangle(\"it's\", 1.23457e+06 x 72 at (1, 1))");
}

TEST(Sheet, DefaultsOwnListsAndUtilization) {
    Sheet a(100, 50), b(100, 50);
    EXPECT_EQ(a.material, "Plywood");
    EXPECT_DOUBLE_EQ(a.thickness, 1.9);
    EXPECT_TRUE(a.rectangles.empty());
    EXPECT_FALSE(a.color || a.cuts || a.strips);
    EXPECT_EQ(a.utilization_percent(), 0.0);

    auto part = std::make_shared<Rectangle>(50, 50);
    a.add_rectangle(part);
    EXPECT_TRUE(b.rectangles.empty());
    // 50 x 50 covers 2500 of 5000, and the binary result is exact, so plain equality holds.
    EXPECT_EQ(a.utilization_percent(), 50.0);
    a.add_rectangle(part);  // the same part twice counts twice
    EXPECT_EQ(a.rectangles.size(), 2u);
    EXPECT_EQ(a.utilization_percent(), 100.0);

    // Either side being 0 makes the board area 0, which must give 0 percent even with a part on
    // the sheet.
    for (auto [w, h] : {std::pair{0.0, 50.0}, std::pair{100.0, 0.0}}) {
        Sheet z(w, h);
        z.add_rectangle(part);
        EXPECT_EQ(z.utilization_percent(), 0.0);
    }
    // A turned copy keeps the part's area.
    Rectangle turned(40, 60);
    std::swap(turned.width, turned.height);
    EXPECT_EQ(turned.area(), 2400.0);
}

TEST(QuarterTurns, FromTurnsOrRotated) {
    struct Case {
        std::optional<int> turns;
        bool rotated;
        int want;
    };
    // The cases with turns set show that it overrides rotated, including a set 0, and that values
    // outside 0..3 wrap: -1 and 7 both give 3.
    for (const Case& c : {Case{std::nullopt, false, 0}, Case{std::nullopt, true, 1}, Case{2, true, 2},
                          Case{-1, false, 3}, Case{7, false, 3}, Case{0, true, 0}}) {
        Rectangle r(1, 2);
        r.turns = c.turns;
        r.rotated = c.rotated;
        EXPECT_EQ(quarter_turns(r), c.want);
    }
}

// The 244 x 122 board of the cut-list engine, with a guillotine rip, crosscut
// and strip.
TEST(StandUpright, TurnsPartsCutsAndStrips) {
    // No cut gap is set, so the kerf counts as 0 and the horizontal rip at 41.3 simply goes to 122
    // - 41.3 = 80.7.
    Sheet s(244, 122);
    auto plain = std::make_shared<Rectangle>(60, 40);
    plain->x = 1;
    plain->y = 1;
    auto turned = std::make_shared<Rectangle>(60, 40);
    turned->x = 1;
    turned->y = 1;
    turned->rotated = true;
    auto three = std::make_shared<Rectangle>(60, 40);
    three->turns = 3;
    s.add_rectangle(plain);
    s.add_rectangle(turned);
    s.add_rectangle(three);
    s.cuts = std::vector<CutRecord>{{1, "rip", "h", 41.3, {1, 243}, std::nullopt},
                                    {2, "crosscut", "v", 60.3, {1, 41.3}, 0},
                                    {3, "trim", "x", 5.0, {2, 4}, 0}};
    s.strips = std::vector<StripRecord>{{1.0, 40.0, std::nullopt, std::nullopt}};

    Sheet& back = stand_upright(s);
    EXPECT_EQ(&back, &s);
    EXPECT_EQ(s.width, 122);
    EXPECT_EQ(s.height, 244);
    // 122 - (1 + 40) = 81, while the new y is the old x.
    EXPECT_EQ(plain->x, 81);
    EXPECT_EQ(plain->y, 1);
    EXPECT_EQ(plain->width, 40);
    EXPECT_EQ(plain->height, 60);
    EXPECT_EQ(plain->turns, 1);
    EXPECT_FALSE(plain->rotated);
    // The packer's rotation counts as one turn and standing upright adds another; the rotated flag
    // itself is left alone.
    EXPECT_EQ(turned->turns, 2);
    EXPECT_TRUE(turned->rotated);
    // 3 + 1 wraps to 0, and turns stays set, so this is not the same as never turned.
    EXPECT_EQ(three->turns, 0);

    const auto& c = *s.cuts;
    EXPECT_EQ(c[0].axis, "v");
    // 41.3 has no exact binary form, hence the tolerance here and on the span end below.
    EXPECT_NEAR(*c[0].pos, 80.7, 1e-12);
    EXPECT_EQ(c[0].span, (std::array<double, 2>{1, 243}));
    EXPECT_EQ(c[0].kind, "rip");
    EXPECT_EQ(c[0].seq, 1);
    EXPECT_FALSE(c[0].strip);
    EXPECT_EQ(c[1].axis, "h");
    // A vertical cut keeps its number, since the old x is the new y.
    EXPECT_EQ(*c[1].pos, 60.3);
    EXPECT_NEAR(c[1].span[0], 80.7, 1e-12);
    EXPECT_EQ(c[1].span[1], 121);
    EXPECT_EQ(c[1].strip, 0);
    EXPECT_EQ(c[2].axis, "h");  // any axis other than "h" turns as a vertical cut
    // The span {2, 4} mirrors to {122 - 4, 122 - 2}, with the lower end still first.
    EXPECT_EQ(c[2].span, (std::array<double, 2>{118, 120}));

    ASSERT_EQ(s.strips->size(), 1u);
    // The whole record is compared, so this also proves that y0 and h are empty after the turn.
    EXPECT_EQ((*s.strips)[0], (StripRecord{std::nullopt, std::nullopt, 81.0, 40.0}));

    // Turning again finds the sheet portrait: nothing changes.
    stand_upright(s);
    EXPECT_EQ(s.width, 122);
    EXPECT_EQ(plain->x, 81);
    EXPECT_EQ(plain->turns, 1);
}

// The kerf of a horizontal cut lies above its line; turned, it lies left of
// H - pos, so pos moves down by the cut gap and stays the edge of the
// material before the kerf. The part below the rip stays whole.
TEST(StandUpright, HorizontalCutsKeepTheirKerfOnTheFarSide) {
    Sheet s(244, 122);
    s.cut_gap = 0.3;
    auto part = std::make_shared<Rectangle>(60, 40);
    part->x = 1;
    part->y = 1;
    s.add_rectangle(part);
    s.cuts = std::vector<CutRecord>{{1, "rip", "h", 41.0, {1, 243}, std::nullopt},
                                    {2, "crosscut", "v", 61.0, {1, 41}, 0}};
    stand_upright(s);
    const auto& c = *s.cuts;
    EXPECT_NEAR(*c[0].pos, 80.7, 1e-12);  // kerf 80.7 .. 81.0, the part from 81
    EXPECT_NEAR(*c[0].pos + 0.3, part->x, 1e-12);
    EXPECT_EQ(*c[1].pos, 61.0);  // a vertical cut's kerf already lies on its far side
    // The crosscut still spans exactly the part's old height: y 1..41 becomes x 81..121, the
    // part's new left and right edges.
    EXPECT_EQ(c[1].span, (std::array<double, 2>{81, 121}));
}

// Covers the early return for sheets that are not landscape, and landscape sheets whose cuts or
// strips are absent or empty.
TEST(StandUpright, PortraitSquareAndPlainSheets) {
    for (auto [w, h] : {std::pair{122.0, 244.0}, std::pair{100.0, 100.0}}) {
        Sheet s(w, h);
        auto r = std::make_shared<Rectangle>(10, 20);
        r->rotated = true;
        s.add_rectangle(r);
        stand_upright(s);
        EXPECT_EQ(s.width, w);
        // turns stays empty, so the next check falls back to the packer's rotated flag and gets 1.
        EXPECT_FALSE(r->turns);
        EXPECT_EQ(quarter_turns(*r), 1);
    }
    Sheet dense(244, 122);  // a MaxRects sheet: no cuts, no strips
    stand_upright(dense);
    EXPECT_FALSE(dense.cuts || dense.strips);
    // A strip list that is present but empty must stay present, distinct from the absent one
    // above.
    Sheet empty_strips(244, 122);
    empty_strips.strips = std::vector<StripRecord>{};
    stand_upright(empty_strips);
    EXPECT_TRUE(empty_strips.strips && empty_strips.strips->empty());
}

// The sheets are landscape so that the call gets past its early return and reaches the checks.
TEST(StandUpright, BadRecordThrowsAndChangesNothing) {
    Sheet s(244, 122);
    auto r = std::make_shared<Rectangle>(60, 40);
    // This part is valid and would be turned first if checking and moving shared one loop; its
    // unchanged width and empty turns show that the cut check ran before.
    s.add_rectangle(r);
    s.cuts = std::vector<CutRecord>{{1, "rip", "h", std::nullopt, {1, 243}, std::nullopt}};
    EXPECT_THROW(stand_upright(s), std::invalid_argument);
    EXPECT_EQ(s.width, 244);
    EXPECT_EQ(r->width, 60);
    EXPECT_FALSE(r->turns);

    // With no parts or cuts, the strip check alone can throw here: h is present but y0 is not.
    Sheet t(244, 122);
    t.strips = std::vector<StripRecord>{{std::nullopt, 40.0, std::nullopt, std::nullopt}};
    EXPECT_THROW(stand_upright(t), std::invalid_argument);
    EXPECT_EQ(t.width, 244);
}

}  // namespace
}  // namespace orvane::nesting
