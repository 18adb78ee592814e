// CTest label: outside
// One run's record of what it met: each warning kept once, in the order
// first met, and logged each time; failures kept with their names.
#include "morvel/core/diagnostics.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "morvel/core/log.h"

namespace {

using morvel::diagnostics::Diagnostics;

TEST(Diagnostics, WarningsOnceInTheirOrderFailuresWithTheirNames) {
    morvel::log::clear_recent_entries();
    Diagnostics d;
    d.warn("Room: the ceiling is low");
    d.warn("Cabinet 2: no hood");
    d.warn("Room: the ceiling is low");
    d.warn("told before", /*logged=*/true);
    EXPECT_EQ(d.warnings(), (std::vector<std::string>{"Room: the ceiling is low", "Cabinet 2: no hood", "told before"}));
    const auto& log = morvel::log::recent_entries();
    EXPECT_EQ(std::count_if(log.begin(), log.end(),
                            [](const std::string& e) { return e.find("WARNING Room: the ceiling is low") != e.npos; }),
              2);
    EXPECT_TRUE(std::none_of(log.begin(), log.end(),
                             [](const std::string& e) { return e.find("told before") != e.npos; }));

    d.fail("Cabinet 1", "the builder reported a failure");
    d.fail("Cabinet 1", "a second failure is a second line");
    ASSERT_EQ(d.failures().size(), 2u);
    EXPECT_EQ(d.failures()[0].first, "Cabinet 1");
    EXPECT_EQ(d.take_warnings().size(), 3u);
    EXPECT_TRUE(d.warnings().empty());
    EXPECT_EQ(d.failures().size(), 2u);
    d.clear();
    EXPECT_TRUE(d.failures().empty());
}

}  // namespace
