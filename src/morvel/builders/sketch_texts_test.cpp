// CTest label: orchestrator
// The combined builder's sketch-text reading: the record of a profile's
// texts, its warnings told once with the profile they belong to, and the
// texts inside a drawn rectangle.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "morvel/builders/builder.h"

namespace morvel::builders {
namespace {

std::size_t count_of(const std::vector<std::string>& v, const std::string& needle) {
    return std::count_if(v.begin(), v.end(), [&](const std::string& s) { return s.find(needle) != std::string::npos; });
}

TEST(BuilderSketchTexts, ParsesThroughTheBaseAndTellsEachWarningOnce) {
    Builder b;
    BuilderBase& base = b;  // every mixin reaches it through the shared base
    b.use_batch_texts({.placed = {}, .profiles = {{{"720mm", "3D", "G", "NG"}, {"Cabinets", 7}},
                                                  {{"F400", "400D"}, {"Tall", 1}}}});

    const auto ov = base._parse_symbol_overrides({"720mm", "3D", "G", "NG"});
    EXPECT_EQ(ov["height_cm"], 72.0);
    EXPECT_EQ(ov["drawer_count"], 3);
    EXPECT_EQ(ov["gola"], true);
    EXPECT_TRUE(ov["kind"].is_null());
    // A planner reading the same texts again adds no second warning.
    base._parse_symbol_overrides({"720mm", "3D", "G", "NG"});
    EXPECT_EQ(count_of(b.diagnostics().warnings(), "\"NG\" contradicts \"G\""), 1u);
    EXPECT_EQ(count_of(b.diagnostics().warnings(), "profile 7 of sketch \"Cabinets\""), 1u);

    // Registered texts name their own profile.
    const auto tall = base._parse_symbol_overrides({"F400", "400D"});
    EXPECT_EQ(tall["kind"], "fridge");
    EXPECT_FALSE(tall.contains("drawer_count"));
    EXPECT_EQ(count_of(b.diagnostics().warnings(), "profile 1 of sketch \"Tall\""), 1u);
    EXPECT_EQ(b.diagnostics().warnings().size(), 2u);

    // No texts: a record with kind and height_cm only.
    const auto none = base._parse_symbol_overrides({});
    EXPECT_EQ(none.size(), 2u);
    // Texts of no profile of the batch name none.
    base._parse_symbol_overrides({"XYZ"});
    EXPECT_EQ(count_of(b.diagnostics().warnings(), "Sketch text of a profile: unknown code \"XYZ\""), 1u);
}

TEST(BuilderSketchTexts, RectOwnTextsOfAxisAlignedAndTiltedRects) {
    Builder b;
    b.use_batch_texts({.placed = {{{10, 10, 0}, "3D"}, {{70, 10, 0}, "SINK740"}, {{10, 10, 145}, "UP"}}, .profiles = {}});
    orient::BatchRect r;
    r.width = 60;
    EXPECT_EQ(b._rect_own_texts(r, 58), (std::vector<std::string>{"3D"}));
    r.depth = 5;  // the rectangle's own depth wins over the default
    EXPECT_TRUE(b._rect_own_texts(r, 58).empty());
    // Tilted 90 degrees: width along +Y, depth along -X.
    orient::BatchRect t;
    t.width = 60;
    t.depth = 58;
    t.x = 80;
    t.wdir = orient::Vec3{0, 1, 0};
    t.ddir = orient::Vec3{-1, 0, 0};
    EXPECT_EQ(b._rect_own_texts(t, 58), (std::vector<std::string>{"SINK740"}));
}

}  // namespace
}  // namespace morvel::builders
