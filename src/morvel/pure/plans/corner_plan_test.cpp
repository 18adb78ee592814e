// CTest label: countertops
// The corner planner: L footprints, candidate rectangles, the pair tests and
// the blind-corner frames, with a scripted L-frame reader and each
// rectangle's codes given as the batch read them.
#include "morvel/pure/plans/corner_plan.h"

#include <gtest/gtest.h>

namespace morvel::corner_plan {
namespace {

// A lower, untilted rectangle without outline or codes; the tests change single fields from there.
// It takes a corner and a size, unlike the box helper of the frame test.
CornerRectEntry rect(double x0, double y0, double w, double d, double oz = 0) {
    CornerRectEntry e;
    e.rect = {.width = w, .depth = d, .x = x0, .y = y0, .z = oz};
    return e;
}

// Codes as the texts of a rectangle wrote them.
sketch_codes::Codes written(sketch_codes::Codes c) {
    c.from_texts = true;
    return c;
}

// Its reader ignores the outline, counts the call and returns whatever frame holds, so the tests
// can pass outlines that are no real L. The claimed callback is left empty, which the planner
// accepts.
struct Planner {
    int frames = 0;
    std::optional<LFrame> frame;
    CornerPlanMap run(const std::vector<CornerRectEntry>& r, std::vector<std::string>* debug) {
        CornerPlanCalls calls{
            .derive_L_frame = [this](const std::vector<Vec3>&) { ++frames; return frame; },
        };
        return build_corner_plan(r, debug, calls);
    }
};

// The L is placed last in the batch on purpose: it must still be the first item of the plan.
TEST(CornerPlan, LFootprintsComeFirstAndStayOutOfThePairs) {
    Planner p;
    p.frame = LFrame{150, 120, 60, 60, {1, 0, 0}, {0, 1, 0}, {0, 0, 0}};
    std::vector<CornerRectEntry> r(4, rect(0, 0, 60, 60));
    r[3] = rect(0, 0, 150, 120);
    // Six equal points would fail the real reader; here just their number matters.
    r[3].l_outline = std::vector<Vec3>(6, Vec3{0, 0, 0});
    r[1].l_outline = std::vector<Vec3>(5, Vec3{0, 0, 0});  // five points: a rectangle
    r[2].l_outline = std::vector<Vec3>(6, Vec3{0, 0, 0});
    r[2].upper = true;  // a wall cabinet never becomes an L
    std::vector<std::string> debug;
    auto plan = p.run(r, &debug);
    // One call for four entries: the five-point outline, the wall cabinet and the entry without an
    // outline never reach the reader.
    EXPECT_EQ(p.frames, 1);
    ASSERT_TRUE(plan.contains(3));
    const auto& e = *plan.find(3);
    EXPECT_TRUE(e.l_shape);
    EXPECT_EQ(e.cab_width, 150);
    EXPECT_EQ(e.cab_depth, 120);
    EXPECT_EQ(plan.items().front().first, 3u);
    ASSERT_FALSE(debug.empty());
    EXPECT_EQ(debug[0], "L-SHAPE: rect[3] Lx=150.0 Ly=120.0 Dx=60.0 Dy=60.0");
    // The candidate pass must have passed over the planned L, so no line gives its long side.
    for (const auto& l : debug) EXPECT_EQ(l.find("rect[3] long"), std::string::npos) << l;
    // The reader saying none leaves an ordinary rectangle.
    p.frame.reset();
    auto plain = p.run(r, nullptr);
    EXPECT_FALSE(plain.contains(3));
    // An empty batch is valid and yields an empty plan.
    EXPECT_TRUE(p.run({}, &debug).empty());
}

// One entry for each outcome of the candidate pass, with the exact text of its line. The
// rectangles stand far apart, so no pair can touch.
TEST(CornerPlan, CandidateLines) {
    Planner p;
    std::vector<CornerRectEntry> r{rect(500, 500, 60, 60), rect(300, 0, 60, 35), rect(10, 20, 120, 60),
                                   rect(700, 0, 30, 30), rect(900, 0, 60, 60), rect(1100, 0, 4.5, 60),
                                   rect(1300, 0, 60, 0)};
    r[1].upper = true;
    r[4].codes = written({.kind = sketch_codes::CabinetKind::Cover});
    r[0].codes = written({.height_cm = 72.0});  // codes that claim nothing leave a candidate
    // Without a depth and tilted at once: a single line has to report both, with the missing depth
    // printed as None.
    r[6].rect.depth.reset();
    r[6].rect.wdir = Vec3{0.7, 0.7, 0};
    std::vector<std::string> debug;
    p.run(r, &debug);
    const std::vector<std::string> want{
        "rect[0] long=x w=60.0 d=60.0 x[500.0,560.0] y[500.0,560.0]",
        "rect[1] skipped: upper=True tilted=False d=35.0",
        "rect[2] long=x w=120.0 d=60.0 x[10.0,130.0] y[20.0,80.0]",
        "rect[3] long=x w=30.0 d=30.0 x[700.0,730.0] y[0.0,30.0]",
        "rect[4] skipped: kind=cover",
        "rect[5] skipped: degenerate w=4.50 d=60.00",
        "rect[6] skipped: upper=False tilted=True d=None",
    };
    // The pair lines follow the candidate lines in the same list, so just the front part is
    // compared. This check keeps the range below from running past the end.
    ASSERT_GE(debug.size(), want.size());
    EXPECT_EQ(std::vector<std::string>(debug.begin(), debug.begin() + want.size()), want);
    r[4].codes = written({.kind = sketch_codes::CabinetKind::Island});
    // Lines are appended to the list, so without clearing it index 4 would still show the line of
    // the first run.
    debug.clear();
    p.run(r, &debug);
    EXPECT_EQ(debug[4], "rect[4] skipped: kind=island");
}

// Two boxes per case, one for each way a pair can end, with the limits of level and touch among
// them. The first case would be a corner but for its 0.5 cm too much in level.
TEST(CornerPlan, PairTestLines) {
    struct Case {
        const char* name;
        CornerRectEntry a, b;
        const char* line;
    } cases[] = {
        {"levels", rect(0, 0, 120, 60, 0), rect(0, 60, 60, 120, 20.5),
         "pair[0,1] rejected: different levels (z 0.0 vs 20.5)"},
        {"not adjacent", rect(0, 0, 60, 60), rect(60.5, 0, 60, 60),
         "pair[0,1] not adjacent: x-gap=0.50 y-ovlp=60.0 | y-gap=60.00 x-ovlp=-0.5 (TOL=0.1)"},
        {"straight run", rect(0, 0, 60, 60), rect(60, 0, 60, 60),
         "pair[0,1] rejected: shared edge along y is no cabinet long side (straight run)"},
        {"stack", rect(0, 0, 120, 60), rect(0, 60, 120, 60),
         "pair[0,1] rejected: full overlap (120.0 of 120.0) — stack, not an L"},
        {"corner", rect(0, 0, 120, 60), rect(0, 60, 60, 120),
         "CORNER: rect[0] Left Corner w=120.0 d=60.0 shoulder=65.0 (neighbour rect[1])"},
        {"level 20 is one level", rect(0, 0, 120, 60, 0), rect(0, 60, 60, 120, 20),
         "CORNER: rect[0] Left Corner w=120.0 d=60.0 shoulder=65.0 (neighbour rect[1])"},
        {"gap under TOL touches", rect(0, 0, 120, 60), rect(0, 60.0625, 60, 120),
         "CORNER: rect[0] Left Corner w=120.0 d=60.0 shoulder=65.0 (neighbour rect[1])"},
    };
    for (const auto& c : cases) {
        Planner p;
        std::vector<std::string> debug;
        auto plan = p.run({c.a, c.b}, &debug);
        // Two candidate lines and one pair line, so the verdict is at index 2.
        ASSERT_EQ(debug.size(), 3u) << c.name;
        EXPECT_EQ(debug[2], c.line) << c.name;
        // The expected plan size is read from the expected line: one entry if it starts with
        // CORNER, otherwise none.
        EXPECT_EQ(plan.size(), std::string(c.line).rfind("CORNER", 0) == 0 ? 1u : 0u) << c.name;
    }
    {   // a shorter back-to-back neighbour (119.8) leaves a door opening
        Planner p;
        // The limit for a side of 120 is 119.9: 119.8 stays below it, while 119.95 in the next run
        // counts as full cover.
        auto plan = p.run({rect(0, 0, 120, 60), rect(0, 60, 119.8, 60)}, nullptr);
        EXPECT_TRUE(plan.contains(0));
        plan = p.run({rect(0, 0, 120, 60), rect(0, 60, 119.95, 60)}, nullptr);
        EXPECT_TRUE(plan.empty());
    }
    {   // a claimed long-side candidate gives way to the other one; both claimed: the claimed line
        Planner p;
        // A claiming code set to false claims as well: it is written.
        auto a = rect(0, 0, 120, 60), b = rect(60, 60, 100, 60);
        // The boxes share the edge from x 60 to 120, and both have their long side on it.
        // Unclaimed, the 120 wide box would win over the 100 wide one; its code hands the corner
        // to the other.
        a.codes = written({.sink = false});
        auto plan = p.run({a, b}, nullptr);
        ASSERT_TRUE(plan.contains(1));
        EXPECT_FALSE(plan.contains(0));
        b.codes = written({.front_panels = false});
        std::vector<std::string> debug;
        plan = p.run({a, b}, &debug);
        EXPECT_TRUE(plan.empty());
        EXPECT_EQ(debug.back(),
                  "pair[0,1] rejected: long-side candidate is a kind-claimed / annotated rect (its text codes own it)");
    }
    {   // two neighbours on one long side: the first accepted pair decides, the second is silent
        Planner p;
        std::vector<std::string> debug;
        // The neighbours are 60 wide and 100 deep, so their long sides run along y and just the
        // first rectangle can be the corner. They stand 60 cm apart and do not touch each other.
        auto plan = p.run({rect(0, 0, 180, 60), rect(0, 60, 60, 100), rect(120, 60, 60, 100)}, &debug);
        ASSERT_EQ(plan.size(), 1u);
        // The width runs towards minus x. The first neighbour's middle gives (30 - 90) * -1 = 60,
        // so Left; the second gives (150 - 90) * -1 = -60.
        EXPECT_EQ(plan.find(0)->corner_type, morvel::code_words::CornerType::Left);  // the second neighbour would give Right
        int corners = 0;
        // The skipped second pair must not add a corner line that the plan does not hold.
        for (const auto& l : debug) corners += l.rfind("CORNER:", 0) == 0;
        EXPECT_EQ(corners, 1);
    }
}

TEST(CornerPlan, FrameSideAndShoulder) {
    // The arguments are both x bounds, then both y bounds, while the stored box alternates them.
    // The level of 5 shows that the origin takes its height from the corner box.
    auto box = [](double x0, double x1, double y0, double y1) {
        CornerBox b{.box = {x0, y0, x1, y1}, .oz = 5, .cx = (x0 + x1) / 2, .cy = (y0 + y1) / 2,
                    .long_axis = (x1 - x0) >= (y1 - y0) ? "x" : "y"};
        return b;
    };
    // The rows cover the four sides a neighbour can stand on, both hands, and a neighbour exactly
    // in the middle, which counts as Left. The first and fourth have a neighbour at the same
    // height but on opposite sides: the width direction turns round, and Left becomes Right.
    struct Case {
        CornerBox c, n;
        Vec3 wd, dd, origin;
        const char* type;
    } cases[] = {
        {box(0, 60, 0, 120), box(60, 120, 60, 120), {0, 1, 0}, {-1, 0, 0}, {60, 0, 5}, "Left Corner"},
        {box(0, 60, 0, 120), box(60, 120, 0, 60), {0, 1, 0}, {-1, 0, 0}, {60, 0, 5}, "Right Corner"},
        {box(0, 60, 0, 120), box(60, 120, 30, 90), {0, 1, 0}, {-1, 0, 0}, {60, 0, 5}, "Left Corner"},
        {box(0, 60, 0, 120), box(-60, 0, 60, 120), {0, -1, 0}, {1, 0, 0}, {0, 120, 5}, "Right Corner"},
        {box(0, 120, 0, 60), box(0, 60, 60, 120), {-1, 0, 0}, {0, -1, 0}, {120, 60, 5}, "Left Corner"},
        {box(0, 120, 0, 60), box(0, 60, -60, 0), {1, 0, 0}, {0, 1, 0}, {0, 0, 5}, "Right Corner"},
    };
    for (const auto& c : cases) {
        // The overlap is handed in and not measured from the boxes, so each row has the shoulder
        // 65 whatever its boxes share.
        auto e = detail::corner_entry(c.c, c.n, 60);
        EXPECT_EQ(e.width_dir, c.wd);
        EXPECT_EQ(e.depth_dir, c.dd);
        EXPECT_EQ(e.origin, c.origin);
        // The width is the long side in each row, whether that side runs along x or y.
        EXPECT_EQ(e.cab_width, 120);
        EXPECT_EQ(e.cab_depth, 60);
        ASSERT_TRUE(e.corner_type);
        EXPECT_EQ(morvel::code_words::word(*e.corner_type), c.type);
        EXPECT_EQ(e.shoulder, 65.0);
        EXPECT_FALSE(e.l_shape);
    }
}

}  // namespace
}  // namespace morvel::corner_plan
