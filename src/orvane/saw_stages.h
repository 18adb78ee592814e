// The three-stage (rip, crosscut, trim) guillotine packer's shared records:
// the strip builder's bin record, the shop order in which a finished bin is
// visited, cut numbering, and the board-area fraction of a list of sheets.
//
// The packer itself (its strip builder, search driver and board assembly)
// joins this module; it plugs into layout_hunt::optimize through the builder
// contract described in layout_hunt.h and docs/nesting.md.
#pragma once

#include <vector>

#include "orvane/nesting.h"

namespace orvane::saw_stages {

// The strip builder's records, in its grown units (sizes plus one cut gap),
// measured from the usable corner of the board.
struct Item {
    int i = 0;        // index of the part in the caller's list
    double x = 0.0;   // left edge
    double y = 0.0;   // bottom edge
    double iw = 0.0;  // grown width as laid
    double ih = 0.0;  // grown height as laid
    bool turned = false;
};

struct Stack {
    double x = 0.0;
    double w = 0.0;
    double used = 0.0;
    std::vector<Item> items;
};

struct Strip {
    double y = 0.0;
    double h = 0.0;
    double used = 0.0;
    std::vector<Stack> stacks;
};

struct Bin {
    double used = 0.0;
    std::vector<Strip> strips;
};

// Order keys inside a strip: stacks by their left edge, items by their bottom.
inline double stack_key(const Stack& st) { return st.x; }
inline double item_key(const Item& it) { return it.y; }

// The shop order of a bin: strips by ascending y, each strip's stacks by
// ascending x, each stack's items by ascending y; every sort stable.
struct VisitStack {
    const Stack* stack = nullptr;
    std::vector<const Item*> items;
};
struct VisitStrip {
    const Strip* strip = nullptr;
    std::vector<VisitStack> stacks;
};
std::vector<VisitStrip> visit_order(const Bin& bin);

// All rips, then all crosscuts, then all trims (each list already in visiting
// order), with seq numbered 1..N in that order.
std::vector<nesting::CutRecord> number_cuts(std::vector<nesting::CutRecord> rips,
                                            std::vector<nesting::CutRecord> crosscuts,
                                            std::vector<nesting::CutRecord> trims);

// Fraction (0..1) of total board area occupied by parts; 0 for no sheets or a
// zero total board area. Sheet::utilization_percent is the per-board percentage.
double utilization_fraction(const std::vector<nesting::Sheet>& sheets);

}  // namespace orvane::saw_stages
