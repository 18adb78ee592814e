// CTest label: assembly_order
// CTest label: pricing
// What the material filter left out, said in one line on the order and the
// assembly sheet and one line per kind on the quote.
#include "morvel/pure/documents/left_out.h"

#include <gtest/gtest.h>

namespace lo = morvel::left_out;

namespace {

// An L worktop of granite with its sink and hob cut-outs, the glass wall
// unit's two doors (frame and pane each) and a room body.
std::vector<lo::Item> kitchen() {
    return {
        {"countertop", "Countertop", "Granite", {240, 200, 4}, 28790, 2, ""},
        {"aluminum", "Door_L_Alu_Frame", "Aluminum", {69.35, 56.6, 2}, 0, 0, "Cabinet 9"},
        {"glass", "Cabinet_Door_Glass", "Glass", {65, 52, 0.4}, 0, 0, "Cabinet 9"},
        {"aluminum", "Door_R_Alu_Frame", "Aluminum", {69.35, 56.6, 2}, 0, 0, "Cabinet 9"},
        {"glass", "Cabinet_Door_Glass", "Glass", {65, 52, 0.4}, 0, 0, "Cabinet 9"},
        {"scene", "Room_Wall_1", "Plaster", {400, 260, 10}, 0, 0, ""},
    };
}

}  // namespace

TEST(LeftOut, TheOrderAndTheQuoteSayWhatTheyLeaveOut) {
    struct Case {
        const char* what;
        std::vector<lo::Item> items;
        std::string order;
        std::vector<std::string> quote;
    };
    auto glass_shelf = lo::Item{"glass", "Glass_Shelf", "Glass", {56.4, 30, 0.6}, 0, 0, "Cabinet 2"};
    auto second_slab = lo::Item{"countertop", "Countertop_2", "Granite", {100, 62, 4}, 6200, 0, ""};
    const Case cases[] = {
        {"nothing left out", {}, "", {}},
        {"the L kitchen",
         kitchen(),
         "Not in this order: 1 countertop, granite, 2.879 m\xC2\xB2 by its outline, cut-outs not deducted, 2 cut-outs; "
         "2 aluminium-and-glass doors, each 693.5 x 566 mm",
         {"Not priced: countertop, granite 2.879 m\xC2\xB2 by its outline, cut-outs not deducted, 2 cut-outs (left "
          "out of this quote)",
          "Not priced: 2 aluminium-and-glass doors, each 693.5 x 566 mm (left out of this quote)",
          "Not priced: room or appliance body (left out of this quote)"}},
        {"a pane of no door, two slabs of one stone",
         {glass_shelf, kitchen()[0], second_slab},
         "Not in this order: 2 countertops, granite, 3.499 m\xC2\xB2 by its outline, cut-outs not deducted, 2 cut-outs; "
         "1 glass panel, 564 x 300 mm",
         {"Not priced: 2 countertops, granite 3.499 m\xC2\xB2 by its outline, cut-outs not deducted, 2 cut-outs (left "
          "out of this quote)",
          "Not priced: glass panel 564 x 300 mm (left out of this quote)"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(lo::order_line(c.items), c.order);
        EXPECT_EQ(lo::not_priced_lines(c.items), c.quote);
    }
    // The cut list's CSV says it in the same words, under its own name.
    EXPECT_EQ(lo::order_line({kitchen()[0]}, "Not in this cut list"),
              "Not in this cut list: 1 countertop, granite, 2.879 m\xC2\xB2 by its outline, cut-outs not deducted, 2 "
              "cut-outs");
}

// A dishwasher gap has a cabinet's number and no carcass: each paper that
// lists the cabinets says why that number has nothing.
TEST(LeftOut, DishwasherGapsAreNamedWithWhyNoListHoldsThem) {
    struct Case {
        std::vector<std::string> gaps;
        const char* paper;
        std::string line;
    };
    const Case cases[] = {
        {{}, "the cut list", ""},
        {{"Cabinet 4"}, "the cut list", "Dishwasher gap: Cabinet 4 (no carcass, so no part of the cut list)"},
        {{"Cabinet 4", "Cabinet 11"}, "these lists",
         "Dishwasher gaps: Cabinet 4, Cabinet 11 (no carcass, so no part of these lists)"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(lo::gap_line(c.gaps, c.paper), c.line);
    }
    EXPECT_EQ(lo::gap_line({"Cabinet 4"}), lo::gap_line({"Cabinet 4"}, "the cut list"));
}
