// CTest label: cam_front
// The run's timer on a clock the test moves, and the run context emptied in
// place between runs.
#include "morvel/cam/machining_setup.h"

#include <gtest/gtest.h>

#include <vector>

#include "morvel/cam/part_records.h"
#include "morvel/cam/test_support_cam_front.h"
#include "morvel/cam/tool_inventory.h"
#include "util/clock.h"

namespace {

using namespace morvel::camtest;
using ms::detail::Laps;

class Timing : public ::testing::Test {
protected:
    std::shared_ptr<util::FakeClock> clock = std::make_shared<util::FakeClock>();
    util::ScopedClock scoped{clock};
};

TEST_F(Timing, LinesAndSummary) {
    Laps laps;
    for (const auto& [name, s] : std::vector<std::pair<const char*, double>>{{"a", 1.5}, {"b", 0.25}, {"c", 3.0}, {"d", 0.25}}) {
        clock->tick(s);
        laps.lap(name);
    }
    EXPECT_EQ(laps.lines(), (std::vector<std::string>{"TIMING (s): total 5.0",
                                                      "  c                           3.00    60 %",
                                                      "  a                           1.50    30 %",
                                                      "  b                           0.25     5 %",
                                                      "  d                           0.25     5 %"}));
    EXPECT_EQ(laps.summary(2), "Timing: 5.0 s \xE2\x80\x94 c 3.0 s, a 1.5 s.");
    // 0.25 s shows as 0.2 with one decimal (halves to the even digit).
    EXPECT_EQ(laps.summary(), "Timing: 5.0 s \xE2\x80\x94 c 3.0 s, a 1.5 s, b 0.2 s, d 0.2 s.");
    EXPECT_EQ(laps.summary(0), "Timing: 5.0 s \xE2\x80\x94 .");
    EXPECT_EQ(laps.lines().size(), 5u);  // reading changes nothing
}

TEST_F(Timing, NamesAccumulateAndNothingBookedIsTheTotalAlone) {
    Laps empty;
    EXPECT_EQ(empty.lines(), (std::vector<std::string>{"TIMING (s): total 0.0"}));
    EXPECT_EQ(empty.summary(), "Timing: 0.0 s \xE2\x80\x94 .");

    Laps laps;
    clock->tick(1);
    laps.lap("drill ops");  // the first booking measures from construction
    clock->tick(0.5);
    laps.lap("a phase name longer than twenty-four");
    clock->tick(2);
    laps.lap("drill ops");
    ASSERT_EQ(laps.t.size(), 2u);
    EXPECT_DOUBLE_EQ(laps.t[0].second, 3.0);
    EXPECT_EQ(laps.lines()[2], "  a phase name longer than twenty-four    0.50    14 %");
    clock->tick(10);  // booked to nobody, but in the total
    EXPECT_EQ(laps.lines()[0], "TIMING (s): total 13.5");
}

TEST_F(Timing, ZeroTotalGivesZeroShares) {
    Laps laps;
    laps.lap("outlines");
    EXPECT_EQ(laps.lines()[1], "  outlines                    0.00     0 %");
}

// A cache kept in a reader's own file enrolls with the run context when it is
// made: a run's cache goes at every new run only, a sheet's at every new sheet
// and every new run.
TEST(RunContext, ACacheEnrolledOnFirstUseIsEmptiedByItsSpan) {
    using ms::detail::CacheSpan;
    using ms::detail::RunCache;
    static RunCache<std::vector<int>> run_cache(CacheSpan::run);
    static RunCache<std::vector<int>> sheet_cache(CacheSpan::sheet);
    run_cache.value = {1, 2};
    sheet_cache.value = {3};
    const auto* held = &run_cache.value;
    ms::_new_sheet();
    EXPECT_EQ(run_cache.value, (std::vector<int>{1, 2}));
    EXPECT_TRUE(sheet_cache.value.empty());
    sheet_cache.value = {4};
    ms::_new_run();
    EXPECT_TRUE(run_cache.value.empty());
    EXPECT_TRUE(sheet_cache.value.empty());
    EXPECT_EQ(&run_cache.value, held) << "emptied in place";
}

// Everything a run read is forgotten in place; the next run reads afresh.
TEST_F(CamFront, NewRunEmptiesTheRunContextInPlace) {
    auto& tags = ms::detail::tag_cache();
    auto& tool_cache = ms::detail::tool_cache();
    auto o = occ(root, "Side");
    tag(panel(o->component(), 0, 0, 60, 40, "Side"), nest("Side"));
    const auto meta = ms::_part_meta(o);
    const auto tools = ms::_tool_inventory();
    ASSERT_EQ(tags.size(), 1u);
    ASSERT_EQ(tool_cache.size(), 1u);

    ms::_new_run();
    ms::_new_run();  // twice in a row changes nothing further
    EXPECT_TRUE(tags.empty());
    EXPECT_TRUE(tool_cache.empty());
    EXPECT_NE(ms::_part_meta(o), meta);
    EXPECT_NE(ms::_tool_inventory(), tools);
    EXPECT_EQ(meta->nest_info["name"], "Side");  // what a caller still holds stays readable
}

}  // namespace
