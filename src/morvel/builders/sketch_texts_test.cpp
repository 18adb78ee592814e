// CTest label: orchestrator
// The combined builder's sketch texts: the texts inside a drawn rectangle.
#include <gtest/gtest.h>

#include <cmath>

#include "morvel/builders/builder.h"

namespace morvel::builders {
namespace {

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
