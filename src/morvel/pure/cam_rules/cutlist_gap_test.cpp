// CTest label: cam_rules
#include "morvel/pure/cam_rules/cutlist_gap.h"

#include <gtest/gtest.h>

namespace {

namespace cg = morvel::cutlist_gap;
using orvane::CutGap;

TEST(CutGap, OneValueReadInEitherUnit) {
    EXPECT_DOUBLE_EQ(CutGap::from_mm(6).cm(), 0.6);
    EXPECT_DOUBLE_EQ(CutGap::from_cm(0.32).mm(), 3.2);
    EXPECT_EQ(cg::for_strategy(orvane::NestStrategy::Guillotine), CutGap::from_cm(0.32));
    EXPECT_EQ(cg::for_strategy(orvane::NestStrategy::Cnc), CutGap::from_cm(0.3));
}

// A strategy change replaces the gap; a line says so when the gap it
// replaces is one the user set, never when it is one the dialog wrote.
TEST(CutGap, AReplacedGapTheUserSetIsSaid) {
    struct Case {
        double shown_cm;
        orvane::NestStrategy strategy;
        std::optional<std::string> line;
    };
    const std::vector<Case> cases = {
        {0.25, orvane::NestStrategy::Guillotine, "Cut Gap: the 2.5 mm you set is replaced by 3.2 mm, the table saw's blade; type your gap again if "
                     "it differs."},
        {0.6, orvane::NestStrategy::Cnc, "Cut Gap: the 6 mm you set is replaced by 3 mm, the CNC's cutter; type your gap again if it "
                     "differs."},
        {0.3, orvane::NestStrategy::Guillotine, std::nullopt},
        {0.32, orvane::NestStrategy::Cnc, std::nullopt},
        // The dialog's own gap read back through inches.
        {0.32 / 2.54 * 2.54, orvane::NestStrategy::Cnc, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.shown_cm);
        EXPECT_EQ(cg::replaced_note(CutGap::from_cm(c.shown_cm), c.strategy), c.line);
    }
}

// The lumber plan cuts with the gap the user set, except a gap of 0, which
// takes the table saw's blade: that is said, a gap it kept is not.
TEST(CutGap, ALumberGapTheUserSetIsSaidWhenReplaced) {
    const CutGap saw = orvane::cut_gap::TABLE_SAW;
    EXPECT_EQ(cg::lumber_note(CutGap::from_cm(0.0), saw),
              "Face-frame lumber: the 0 mm cut gap you set is replaced by 3.2 mm, the table saw's blade, between the "
              "pieces of a stick.");
    EXPECT_EQ(cg::lumber_note(std::nullopt, saw), std::nullopt);
    EXPECT_EQ(cg::lumber_note(CutGap::from_mm(6), CutGap::from_mm(6)), std::nullopt);
    EXPECT_EQ(cg::lumber_note(saw, saw), std::nullopt);
}

}  // namespace
