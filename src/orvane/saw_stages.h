// The three-stage (rip, crosscut, trim) guillotine packer's shared records:
// the strip builder's bin record, the shop order in which a finished bin is
// visited, cut numbering, and the board-area fraction of a list of sheets.
//
// The packer itself (its strip builder, search driver and board assembly)
// joins this module; it plugs into layout_hunt::optimize through the builder
// contract described in layout_hunt.h and docs/nesting.md.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "orvane/cut_gap.h"
#include "orvane/layout_hunt.h"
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

// Fraction of total board area occupied by parts (0..1). 0 for no sheets.
// Also 0 for a zero total board area. Sheet::utilization_percent is the
// per-board percentage.
double utilization_fraction(const std::vector<nesting::Sheet>& sheets);
// The same fraction under the name the packer's callers know it by.
inline double utilization(const std::vector<nesting::Sheet>& sheets) { return utilization_fraction(sheets); }


// ---------------------------------------------------------------------------
// The three-stage strip builder and the guillotine packer.

// Tolerance added to every capacity in the fit tests; also the least
// difference between a part's width and height that gives it a turned
// orientation.
using nesting::EPS;
using layout_hunt::PackRequest;
using layout_hunt::PackResult;
using layout_hunt::PackStats;
using layout_hunt::SEARCH_PLACEMENTS_PER_ATTEMPT;
using layout_hunt::TIME_LIMIT_S;
// The packer measures in its caller's unit; a caller in centimetres that
// names no gap takes the table saw's blade.
inline constexpr double DEFAULT_CUT_GAP_CM = cut_gap::TABLE_SAW.cm();
inline constexpr std::uint64_t DEFAULT_SEED = 12648430;  // 0xC0FFEE
// The placement rules, in the order the search tries them.
inline const std::vector<std::string> RULES = {"ff", "bf", "ff_hi", "bf_hi", "rows"};

namespace detail {

// One orientation a part may take: grown width and height, and whether it is
// turned a quarter against its given (w, h).
struct Orient {
    double iw = 0.0;
    double ih = 0.0;
    bool turned = false;
};

// Makes one three-stage layout (rip strips, crosscut stacks, trimmed items)
// per run() call, from a part order and one placement rule. Sizes are grown
// by one cut gap, so parts one gap apart simply touch; positions are measured
// from the usable corner of the board. Deterministic; its only changing
// state is `placements` (and `deadline`, which the search sets).
class Builder {
public:
    using Bin = saw_stages::Bin;

    // `dims` is kept by reference and must outlive the builder; `uw`, `uh`
    // are the usable board size (board less twice the edge margin).
    Builder(const nesting::Dims& dims, const std::vector<bool>& turns, double uw, double uh, double cut_gap);

    const nesting::Dims* dims;
    double uw;  // grown usable width
    double uh;  // grown usable height
    std::vector<double> areas;
    std::vector<std::vector<Orient>> orients;
    std::int64_t placements = 0;
    std::vector<std::string> rules = RULES;
    // util::clock().monotonic() seconds; a run past it stops (see
    // layout_hunt::LayoutBuilder).
    std::optional<double> deadline;

    layout_hunt::RunResult<Bin> run(const layout_hunt::Order& order, const std::string& rule,
                                    std::optional<int> max_bins = std::nullopt);

    // Part indexes of one bin: strips in opening order, stacks in opening
    // order, items bottom to top.
    static std::vector<int> items(const Bin& bin);
};

}  // namespace detail

// The saw-friendly packer: as few boards as the budgeted search finds, each
// cut with edge-to-edge rips, then crosscuts, then trims, every cut numbered.
// It holds nothing between calls: every call is one request and its whole
// answer.
class GuillotinePacker {
public:
    // One board per sheet of the found layout, holding placed copies of
    // `req.rects` (the inputs are never changed), with the bound, the check
    // and the search's statistics; `sheets` empty when there is nothing to
    // pack, no usable area, no layout, or no layout that passes layout_ok. A
    // request without a seed runs on DEFAULT_SEED. Throws
    // std::invalid_argument for a negative or non-finite cut gap or margin.
    PackResult pack(const PackRequest& req) const;

    // One search and its boards, without the validity check; `attempts`
    // overrides the request's budget.
    PackResult _pack(const PackRequest& req, layout_hunt::Attempts attempts) const;
    // One bin of the strip builder as a finished board: placed copies in shop
    // order, strip records and the numbered cuts.
    static nesting::Sheet _sheet(const Bin& bn, const PackRequest& req);
};

}  // namespace orvane::saw_stages
