// What the shop's papers and the quote leave out by the material filter,
// said in one line: the countertops (by their slab's outline), the glass
// doors in their aluminium frames, other glass and aluminium pieces, and,
// on the quote, the room and the appliances. A filtered body is not cut
// from a board, but it is still made or bought for the job: a paper that
// leaves it out without a word reads as the whole job.
//
// Pure: the callers measure the bodies; this groups and words them.
#pragma once

#include <array>
#include <string>
#include <string_view>
#include <vector>

namespace morvel::left_out {

// One body the filter left out, as its caller measured it.
struct Item {
    std::string category;          // "countertop", "glass", "aluminum" or "scene"
    std::string name;              // the body's name
    std::string material;          // its material's name, "" when none
    std::array<double, 3> dims_cm{};  // its extents, largest first
    double area_cm2 = 0.0;         // a countertop's outline, cut-outs not deducted
    int cutouts = 0;               // a countertop's holes (sink, hob)
    std::string cabinet;           // the cabinet it belongs to, "" for none
};

// One kind of what was left out: "countertop, granite" with its count and
// measure ("2.879 m² by its outline, cut-outs not deducted", "693.5 x 566 mm").
struct Kind {
    std::string category;
    std::string what;      // singular
    std::string plural;
    int count = 0;
    std::string measure;   // "" when none is told
    int cutouts = 0;
};

// The kinds of `items`, in the order of the categories (countertops, glass
// doors, glass, aluminium, the scene), each grouped by what it is and its
// measure. A glass door is its aluminium frame ("<door>_Alu_Frame"): a pane
// of glass in the same cabinet is its own, not a kind of its own.
std::vector<Kind> kinds(const std::vector<Item>& items);

// "Not in this order: 1 countertop, granite, 2.879 m² by its outline,
// cut-outs not deducted, 2 cut-outs; 2 aluminium-and-glass doors, 693.5 x
// 566 mm": what a supplier order or an assembly sheet does not list (the
// room and the appliances are none of its business); "" when nothing.
// `lead` names the paper ("Not in this cut list").
std::string order_line(const std::vector<Item>& items, std::string_view lead = "Not in this order");

// "Dishwasher gap: Cabinet 4 (no carcass, so no part of the cut list)": the
// gaps a build left in a run for a dishwasher, by the cabinet names they
// take, and why `paper` does not list them; "" when there are none. No full
// stop: the caller ends the sentence where its paper needs one.
std::string gap_line(const std::vector<std::string>& gaps, std::string_view paper = "the cut list");

// One line per kind the detailed quote did not price, with the filter that
// left it out: "Not priced: countertop, granite 2.879 m² by its outline,
// cut-outs not deducted (the Countertop / Stone filter)".
std::vector<std::string> not_priced_lines(const std::vector<Item>& items);

// The dialog's name of the filter of a category ("Countertop / Stone").
std::string_view filter_name(std::string_view category);

}  // namespace morvel::left_out
