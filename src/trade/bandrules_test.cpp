// CTest label: rules
#include "trade/bandrules.h"

#include <gtest/gtest.h>

namespace br = morvel::bandrules;

namespace {

// Many names hold several table words, so these cases pin the order of the rows as well as their
// patterns. "Cabinet_Back_Rail" is "back" because that row precedes "_rail", and "Drawer_Box_Side"
// takes the drawer's NESW before "side" is reached.
TEST(BandRules, NameRulesFirstMatchWins) {
    struct Case {
        std::optional<std::string_view> name;
        std::string category, edges;
    };
    // "other" is reached in two ways: "Unnamed" and "IslandPanel" (no underscore after "island")
    // match no banding row, while "Countertop_1" matches the "counter" row, which stops "top" from
    // giving it S.
    const Case cases[] = {
        {std::nullopt, "other", ""},
        {"", "other", ""},
        {"Unnamed", "other", ""},
        {"CABINET_TOP", "top", "S"},
        {"Cabinet_Shelf_2", "shelf", "S"},
        {"Island_MDF_Cover_2", "front", "S"},
        {"Island_Countertop", "other", ""},
        {"Island_Panel_L", "island", ""},
        {"Countertop_1", "other", ""},
        {"IslandPanel", "other", ""},
        {"Cabinet_Back_Rail", "back", ""},
        {"Back_Door", "back", ""},
        {"Drawer_Bottom", "bottom", ""},
        {"Drawer_1_Base", "bottom", ""},
        {"Drawer_Box_Side", "front", "NESW"},
        {"Spacer_Front", "front", ""},
        {"Face_Frame_Left_Stile", "lumber", ""},
        {"Desktop", "top", "S"},
        {"Inside_Panel", "side", "E"},
        {"Mid Panel", "divider", "E"},
        {"Cabinet_Divider_1", "divider", "E"},
        {"Cabinet_Side_Left", "side", "E"},
        {"Cabinet_Base", "bottom", "S"},
    };
    for (const auto& c : cases) {
        const std::string label(c.name.value_or("<none>"));
        EXPECT_EQ(br::classify(c.name), c.category) << label;
        EXPECT_EQ(br::banded_edges(c.name), c.edges) << label;
    }
}

TEST(BandRules, NormaliseAndOverride) {
    // Covers case, separators, order and repeats: "x,N E" drops the x, comma and space, and "nnn"
    // collapses to one N in the set.
    const std::pair<std::optional<std::string_view>, std::string> norm[] = {
        {"sw", "SW"}, {"x,N E", "NE"}, {"WSEN", "NESW"}, {"nnn", "N"}, {"w-s", "SW"}, {"S/W", "SW"},
        {"", ""},     {std::nullopt, ""}};
    for (const auto& [in, out] : norm) EXPECT_EQ(br::normalize_sides(in), out) << in.value_or("<none>");

    EXPECT_EQ(br::banded_edges("Cabinet_Shelf", ""), "S") << "an empty override uses the name rule";
    EXPECT_EQ(br::banded_edges("Cabinet_Shelf", "n"), "N");
    // Non-empty text without an edge letter clears the banding; the shelf's S does not come back.
    // The single space below does the same to a door's NESW.
    EXPECT_EQ(br::banded_edges("Cabinet_Shelf", "xyz"), "");
    EXPECT_EQ(br::banded_edges("Cabinet_Door", " "), "");
}

TEST(BandRules, TapeLengthTurnsAndDeduction) {
    // With width 60 and height 40, NESW is 60 + 40 + 60 + 40 = 200, and "nnss" counts N and S once
    // each.
    const std::pair<std::string_view, double> lengths[] = {
        {"NS", 120.0}, {"EW", 80.0}, {"NESW", 200.0}, {"S", 60.0}, {"nnss", 120.0}, {"", 0.0}};
    for (const auto& [s, l] : lengths) EXPECT_EQ(br::banded_length_cm(s, 60, 40), l) << s;

    // One turn takes N to W, then S, E and back to N; 5 acts as 1, and -1 as 3.
    const std::pair<long, std::string> turns[] = {{1, "W"}, {2, "S"}, {3, "E"}, {4, "N"}, {5, "W"}, {-1, "E"}};
    for (const auto& [t, out] : turns) EXPECT_EQ(br::board_frame_edges("N", t), out) << t;
    EXPECT_EQ(br::board_frame_edges("NE", 1), "NW");
    // S goes to E and W to S, already in canonical order.
    EXPECT_EQ(br::board_frame_edges("SW", 1), "ES");
    EXPECT_EQ(br::board_frame_edges("SW", 2), "NE");
    // The bool converts to long, so true is one turn and false is none.
    EXPECT_EQ(br::board_frame_edges("S", true), "E");
    EXPECT_EQ(br::board_frame_edges("E", false), "E");
    // With all four edges banded, a turn only permutes the set, whatever the sign of the count.
    for (long t = -5; t <= 5; ++t) EXPECT_EQ(br::board_frame_edges("NESW", t), "NESW");
    EXPECT_EQ(br::board_frame_edges("", 3), "");

    using P = std::pair<double, double>;
    // Exact comparison holds here because doubling 0.15 only changes the exponent and gives the
    // same double as 0.3.
    EXPECT_EQ(br::finished_size_deduction_cm("NESW", 0.15), (P{0.3, 0.3}));
    EXPECT_EQ(br::finished_size_deduction_cm("S", 0.15), (P{0.0, 0.15}));
    EXPECT_EQ(br::finished_size_deduction_cm("EW", 0.15), (P{0.3, 0.0}));
    EXPECT_EQ(br::finished_size_deduction_cm("ss", 0.15), (P{0.0, 0.15}));
    EXPECT_EQ(br::finished_size_deduction_cm("", 0.15), (P{0.0, 0.0}));
}

}  // namespace

// "not" is an incomplete word, so it is not removed and its N counts as an edge.
TEST(BandRules, TheNotchIsNamedAfterTheLetters) {
    // The word is read whole: its own letters (the N of "notch") band no
    // full edge.
    const std::pair<std::string_view, std::string> norm[] = {
        {"notch", "notch"}, {"NOTCH", "notch"}, {"notch s", "S+notch"}, {"S+notch", "S+notch"},
        {"n+Notch", "N+notch"}, {"not", "N"}};
    for (const auto& [in, out] : norm) EXPECT_EQ(br::normalize_sides(in), out) << in;
    EXPECT_EQ(br::edge_letters("S+notch"), "S");
    EXPECT_TRUE(br::bands_notch("S+notch"));
    EXPECT_FALSE(br::bands_notch("NESW"));
    // By name this body would get S from the "base" row; the override replaces that edge and does
    // not add to it.
    EXPECT_EQ(br::banded_edges("Corner_L_Base", "notch"), "notch");

    // The notch's tape is its two edges; a blank's letters add as ever.
    EXPECT_EQ(br::banded_length_cm("notch", 99.4, 99.4, 80.0), 80.0);
    // S adds the 60 width to the notch's 30.
    EXPECT_EQ(br::banded_length_cm("S+notch", 60, 40, 30.0), 90.0);
    EXPECT_EQ(br::banded_length_cm("S", 60, 40, 30.0), 60.0) << "an unbanded notch adds nothing";
    EXPECT_EQ(br::board_frame_edges("S+notch", 1), "E+notch");
    // With no letters to turn, only the notch remains, without a leading "+".
    EXPECT_EQ(br::board_frame_edges("notch", 3), "notch");
    EXPECT_EQ(br::finished_size_deduction_cm("S+notch", 0.15), (std::pair<double, double>{0.0, 0.15}));
}
