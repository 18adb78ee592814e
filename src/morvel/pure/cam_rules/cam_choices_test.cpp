// CTest label: cam_rules
// The readers of the hold mode and the hinge cut: the words of a caller or
// a sheet file, the items of the Prepare CAM dialog.
#include "morvel/pure/cam_rules/cam_choices.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

namespace cc = morvel::cam_choices;

TEST(CamChoices, HoldModesFromWordsAndDialogItems) {
    struct Case {
        std::string text;
        cc::HoldMode word, item;
    };
    const std::vector<Case> cases = {
        {"tabs", cc::HoldMode::Tabs, cc::HoldMode::Tabs},
        {"onion", cc::HoldMode::Onion, cc::HoldMode::Onion},
        {"none", cc::HoldMode::None, cc::HoldMode::None},
        // Only the two words as written hold otherwise.
        {"Tabs", cc::HoldMode::None, cc::HoldMode::Tabs},
        {"", cc::HoldMode::None, cc::HoldMode::Tabs},
        {"vacuum", cc::HoldMode::None, cc::HoldMode::Tabs},
        {"Holding tabs (+ removal passes)", cc::HoldMode::None, cc::HoldMode::Tabs},
        {"Onion skin (leave skin, finish pass frees parts)", cc::HoldMode::None, cc::HoldMode::Onion},
        {"None (vacuum table holds everything)", cc::HoldMode::None, cc::HoldMode::None},
        {"None of the onion kind", cc::HoldMode::None, cc::HoldMode::Onion},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(cc::hold_mode_of(c.text), c.word) << c.text;
        EXPECT_EQ(cc::hold_mode_of_item(c.text), c.item) << c.text;
    }
    for (auto m : {cc::HoldMode::Tabs, cc::HoldMode::Onion, cc::HoldMode::None})
        EXPECT_EQ(cc::hold_mode_of(cc::word(m)), m) << cc::word(m);
}

// The dialog's items and a sheet file's words read alike.
TEST(CamChoices, HingeCutsFromAnySpelling) {
    for (const char* t : {"2D Pocket", "pocket", "POCKET", "2d pocket"}) EXPECT_EQ(cc::hinge_cut_of(t), cc::HingeCut::Pocket) << t;
    for (const char* t : {"Drill", "drill", "", "helical"}) EXPECT_EQ(cc::hinge_cut_of(t), cc::HingeCut::Drill) << t;
    EXPECT_EQ(cc::word(cc::HingeCut::Pocket), "pocket");
    EXPECT_EQ(cc::word(cc::HingeCut::Drill), "drill");
}

}  // namespace
