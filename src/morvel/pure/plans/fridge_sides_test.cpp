// CTest label: tall_units
// The sides of a fridge surround a tall neighbour stands against, with the
// scan's trace.
#include "morvel/pure/plans/fridge_sides.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

namespace {

using namespace morvel::fridge_sides;
using morvel::sketch_codes::CabinetKind;

Drawn at(double ox, double w = 60, double d = 60, double oy = 0) {
    return {.rect = {.width = w, .depth = d, .x = ox, .y = oy}};
}

// The fridge is the first rectangle: 60 x 60 at x = 100, 200 cm tall.
TallSides scan(const std::vector<Drawn>& rects, std::optional<double> ui_h = std::nullopt) {
    return _fridge_tall_neighbors(rects, 0, {100, 0, 0}, std::nullopt, std::nullopt, 60, 60, ui_h, 200);
}
std::pair<bool, bool> sides(const TallSides& t) { return {t.skip_left, t.skip_right}; }
bool traced(const TallSides& t, const std::string& line) {
    return std::find(t.log.begin(), t.log.end(), line) != t.log.end();
}

TEST(FridgeSides, TallNeighboursOnEachSideWithTheirTrace) {
    // A tower flush left, a 150 cm unit 1.9 cm off the right side (not tall
    // enough), one 10 cm beyond (traced), one 20 cm beyond (not traced).
    Drawn tower = at(40);
    tower.kind = CabinetKind::Tower;
    Drawn low = at(161.9);
    low.height_cm = 150;
    const TallSides t = scan({at(100), tower, low, at(170), at(180)});
    EXPECT_EQ(sides(t), std::pair(true, false));
    EXPECT_EQ(t.log, (std::vector<std::string>{
                         "Fridge #0 smart-sides scan: W=60.0 D=60.0 origin=(100.0,0.0,0.0) wdir=None ddir=None "
                         "fridge_h=200.0 ui_h=None tall_thresh=160.0 (of 5 rects)",
                         "  nb#1: lx=[-60.0,0.0] ly=[0.0,60.0] depth_ov=60.0 (need>18.0) side=left kind=tower "
                         "eff_h=None tall=True",
                         "  nb#2: lx=[61.9,121.9] ly=[0.0,60.0] depth_ov=60.0 (need>18.0) side=right kind=None "
                         "eff_h=150.0 tall=False",
                         "  nb#3: lx=[70.0,130.0] ly=[0.0,60.0] depth_ov=60.0 (need>18.0) side=None kind=None "
                         "eff_h=None tall=None",
                         "Fridge #0 smart-sides result: skip_left=True skip_right=False -> build_left=False "
                         "build_right=True"}));
}

TEST(FridgeSides, EdgeDepthAndHeightRules) {
    Drawn fridge_beside = at(160);
    fridge_beside.kind = CabinetKind::Fridge;
    Drawn cover_beside = at(160);
    cover_beside.kind = CabinetKind::Cover;
    Drawn tall_by_text = at(160);
    tall_by_text.height_cm = 160;
    struct Case {
        Drawn rect;
        std::optional<double> ui_h;
        std::pair<bool, bool> want;
    };
    const std::vector<Case> cases = {
        {at(160), 170, {false, true}},                       // tall by the dialog height
        {at(160), 150, {false, false}},                      // too low
        {tall_by_text, 150, {false, true}},                  // its texts' height over the dialog's
        {fridge_beside, 100, {false, true}},                 // tall by its kind
        {cover_beside, 100, {false, false}},                 // any other kind goes by its height
        {at(162), 170, {false, false}},                      // 2.0 off the edge
        {at(160, 2.0), 170, {false, false}},                 // a thin panel flush against the side
        {at(160, 60, 18, 42), 170, {false, true}},           // exactly 0.3 D of overlap
        {at(160, 60, 17.9, 42.1), 170, {false, false}},      // less
        {at(160, 60, 40, 60), 170, {false, false}},          // behind the fridge
        {{.rect = {.width = 60, .x = 160}}, 170, {false, false}},  // no depth: skipped
        // turned 90 degrees: the same footprint as at(160)
        {{.rect = {.width = 60, .depth = 60, .x = 160, .y = 60, .wdir = {{0, -1, 0}}, .ddir = {{1, 0, 0}}}}, 170, {false, true}},
    };
    for (std::size_t i = 0; i < cases.size(); ++i)
        EXPECT_EQ(sides(scan({at(100), cases[i].rect}, cases[i].ui_h)), cases[i].want) << i;
    const TallSides alone = scan({at(100)});
    EXPECT_EQ(sides(alone), std::pair(false, false));
    EXPECT_TRUE(traced(alone, "Fridge #0 smart-sides scan: W=60.0 D=60.0 origin=(100.0,0.0,0.0) wdir=None ddir=None "
                              "fridge_h=200.0 ui_h=None tall_thresh=160.0 (of 1 rects)"));
}

TEST(FridgeSides, FmtVec) {
    EXPECT_EQ(_fmt_vec(Vec3{1, 0, 0}), "(1.00,0.00,0.00)");
    EXPECT_EQ(_fmt_vec(std::nullopt), "None");
}

}  // namespace
