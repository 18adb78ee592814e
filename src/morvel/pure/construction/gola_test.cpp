// CTest label: rules
#include "morvel/pure/construction/gola.h"

#include <gtest/gtest.h>

namespace g = morvel::gola;

namespace {

// Absolute slack in cm: decimals such as 1.8 have no exact binary form, so sums built on them
// can't be compared with ==.
constexpr double kTol = 1e-9;

// The size ASSERT stops the loop from indexing past a shorter result, but it returns only from
// this helper: the calling test carries on.
void expect_values(const std::vector<double>& got, const std::vector<double>& want, double tol = kTol) {
    ASSERT_EQ(got.size(), want.size());
    for (std::size_t i = 0; i < want.size(); ++i) EXPECT_NEAR(got[i], want[i], tol) << "at " << i;
}

void expect_bands(const std::vector<g::Band>& got, const std::vector<g::Band>& want, double tol = kTol) {
    ASSERT_EQ(got.size(), want.size());
    for (std::size_t i = 0; i < want.size(); ++i) {
        EXPECT_NEAR(got[i].first, want[i].first, tol) << "band " << i << " z";
        EXPECT_NEAR(got[i].second, want[i].second, tol) << "band " << i << " h";
    }
}

TEST(Gola, OverlapsAndDoorEdges) {
    using P = std::pair<double, double>;
    // Visible 2 of a 5 high channel leaves 3 to cover: 1.5 per front at a C channel, all 3 at the
    // J channel.
    EXPECT_EQ(g::overlaps(5.0, 2.0), (P{1.5, 3.0}));
    EXPECT_EQ(g::overlaps(2.0, 5.0), (P{0.0, 0.0})) << "never negative";
    EXPECT_EQ(g::overlaps(5.0, 5.0), (P{0.0, 0.0}));
    EXPECT_NEAR(g::door_top_gap(1.8, 2.0), 3.8, kTol);
    // The edges sit 2 apart, centred on 37.5.
    EXPECT_EQ(g::split_door_edges(40.0, 5.0, 2.0), (P{36.5, 38.5}));
}

TEST(Gola, AluminiumDrawerSet) {
    // 72 less two 5 cm channels and the 0.4 gap leaves 61.6, shared 2:2:1; the top zone starts at
    // 29.64 + 24.64 + 0.4 = 54.68.
    const auto grid = g::alu_grid(72.0, 5.0);
    expect_values(grid.z_list, {0.0, 29.64, 54.68});
    expect_values(grid.front_h_list, {24.64, 24.64, 12.32});

    const auto fronts = g::alu_front_bands(72.0, 1.8, 5.0, 2.0);
    expect_values(fronts.z_list, grid.z_list);
    expect_values(fronts.front_h_list, grid.front_h_list);  // the grid stays nominal
    expect_bands(fronts.bands, {{0.0, 26.14}, {28.14, 26.14}, {54.68, 13.52}});
    // Ends 0.4 below the top front's 54.68, so these two fronts don't overlap a channel between
    // them.
    EXPECT_NEAR(fronts.bands[1].first + fronts.bands[1].second, 54.28, kTol);
    // 72 - 1.8 - 2: the top front stops where the visible 2 cm begins.
    EXPECT_NEAR(fronts.bands[2].first + fronts.bands[2].second, 68.2, kTol);

    // Channels are worked out from the nominal grid, not from the overlapped bands.
    const auto [mid, top] = g::alu_channels(72.0, 1.8, grid.z_list, grid.front_h_list, 5.0);
    EXPECT_NEAR(mid, 24.64, kTol);
    EXPECT_NEAR(top, 65.2, kTol);
}

TEST(Gola, WoodAndTowerLayouts) {
    struct Case {
        bool tower;
        double height;
        int count;
        double f_h;
        std::vector<g::Band> bands;
        std::vector<double> chans;
    };
    const double t = 1.0 / 3.0;
    // Wood has a channel above every front: (72 - 1.8 - 3 * 5) / 3 = 18.4. A tower has them only
    // between fronts: (56 - 2 * 5) / 3 = 15 + t. A non-positive height still comes back in f_h,
    // with both lists empty.
    const Case cases[] = {
        {false, 72.0, 3, 18.4, {{0.0, 19.9}, {21.9, 21.4}, {45.3, 22.9}}, {18.4, 41.8, 65.2}},
        {false, 72.0, 1, 65.2, {{0.0, 68.2}}, {65.2}},
        {false, 72.0, 0, 0.0, {}, {}},
        {false, 12.0, 3, -1.6, {}, {}},
        {true, 56.0, 2, 25.5, {{0.0, 27.0}, {29.0, 27.0}}, {25.5}},
        {true, 56.0, 3, 15 + t, {{0.0, 16 + 5 * t / 2}, {18 + 5 * t / 2, 18 + t}, {39 + t / 2, 16 + 5 * t / 2}},
         {15 + t, 35 + 2 * t}},
        {true, 56.0, 1, 56.0, {{0.0, 56.0}}, {}},
        {true, 56.0, 0, 0.0, {}, {}},
    };
    for (const auto& c : cases) {
        // Names the failing row, as all rows share the same checks.
        SCOPED_TRACE((c.tower ? "tower " : "wood ") + std::to_string(c.height) + " x" + std::to_string(c.count));
        const auto l = c.tower ? g::tower_front_layout(c.height, c.count, 5.0, 2.0)
                               : g::wood_front_layout(c.height, 1.8, c.count, 5.0, 2.0);
        EXPECT_NEAR(l.f_h, c.f_h, 1e-9);
        expect_bands(l.bands, c.bands, 1e-4);
        expect_values(l.chans, c.chans, 1e-9);
    }
}

}  // namespace
