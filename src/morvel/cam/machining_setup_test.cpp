// CTest label: cam_front
// The run's timer on a clock the test moves.
#include "morvel/cam/machining_setup.h"

#include <gtest/gtest.h>

#include <vector>

#include "morvel/cam/test_support_cam_front.h"
#include "util/clock.h"

namespace {

using namespace morvel::camtest;
using ms::detail::Laps;

// Installs a fake clock for each test, so the laps come out exact and no test waits. The clock is
// declared before the scoped installer because members initialise in that order and the installer
// takes it.
class Timing : public ::testing::Test {
protected:
    std::shared_ptr<util::FakeClock> clock = std::make_shared<util::FakeClock>();
    util::ScopedClock scoped{clock};
};

TEST_F(Timing, LinesAndSummary) {
    Laps laps;
    // The ticks add up to 5.0 s, so c has 3.0 / 5.0 = 60 %, and b and d tie at 5 % and must stay
    // in booking order.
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
    // 0.5 of 3.5 s is 14.3 %, shown as 14. The width of 24 pads a name but does not cut it, so a
    // longer one pushes its columns right.
    EXPECT_EQ(laps.lines()[2], "  a phase name longer than twenty-four    0.50    14 %");
    clock->tick(10);  // booked to nobody, but in the total
    EXPECT_EQ(laps.lines()[0], "TIMING (s): total 13.5");
}

TEST_F(Timing, ZeroTotalGivesZeroShares) {
    Laps laps;
    // No tick comes before this lap, so the share would be 0 / 0 without the timer's own case for
    // it.
    laps.lap("outlines");
    EXPECT_EQ(laps.lines()[1], "  outlines                    0.00     0 %");
}

}  // namespace
