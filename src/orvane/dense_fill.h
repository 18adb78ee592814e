// The dense (CNC) packer: every board's free space held as a list of maximal
// free rectangles, a layout builder that places parts one by one under one
// of four placement rules, and the packer that hands its builders to the
// layout search.
//
// Cut-gap inflation: every part is reserved grown by the cut gap, and so is
// the usable board, so that "at least one cut gap apart" becomes plain
// non-overlap.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "orvane/layout_hunt.h"
#include "orvane/nesting.h"

namespace orvane::dense_fill {

using nesting::Dims;
using nesting::FreeRect;

using layout_hunt::PackRequest;
using layout_hunt::PackResult;
using layout_hunt::PackStats;
using layout_hunt::SEARCH_PLACEMENTS_PER_ATTEMPT;
using layout_hunt::TIME_LIMIT_S;

namespace detail {
using nesting::EPS;
}  // namespace detail

// Placement rules, in this order: best short side fit, best long side fit,
// best area fit, bottom-left.
inline const std::vector<std::string> RULES = {"bssf", "blsf", "baf", "bl"};

using Score = std::array<double, 4>;  // compared lexicographically, lower is better

// Takes the grown part (px, py, pw, ph) out of a free list and keeps only the
// maximal pieces. `free` is not changed.
std::vector<FreeRect> _split_free(const std::vector<FreeRect>& free, double px, double py, double pw, double ph);

// The score of placing a grown part iw x ih at the lower-left corner of the
// free rectangle (fx, fy, fw, fh) under `rule`; an unknown rule scores as
// "bssf".
Score _rule_score(const std::string& rule, double fx, double fy, double fw, double fh, double iw, double ih);

namespace detail {

enum class Rule { bssf, blsf, baf, bl };
Rule rule_of(const std::string& name);
Score score(Rule rule, double fx, double fy, double fw, double fh, double iw, double ih);

// _split_free into `out` (cleared first), reusing `flags` as scratch.
void split_free_into(const std::vector<FreeRect>& free, double px, double py, double pw, double ph,
                     std::vector<FreeRect>& out, std::vector<FreeRect>& pieces, std::vector<char>& flags);

// One placement: part i at (x, y), size w x h as placed (no cut gap).
struct Placement {
    int i = 0;
    double x = 0.0;
    double y = 0.0;
    double w = 0.0;
    double h = 0.0;
    bool rotated = false;
    bool operator==(const Placement&) const = default;
};

// One allowed orientation of a part: size as placed and its grown size.
struct Orient {
    double w = 0.0;
    double h = 0.0;
    bool rotated = false;
    double iw = 0.0;
    double ih = 0.0;
};

struct Spot {
    Score score{};
    double x = 0.0;
    double y = 0.0;
    double w = 0.0;
    double h = 0.0;
    bool rotated = false;
};

// The MaxRects layout builder; follows layout_hunt::LayoutBuilder.
class Builder {
public:
    using Bin = std::vector<Placement>;

    Builder(Dims dims, const std::vector<bool>& turns, double edge, double uw, double uh, double gap,
            bool best_board = false);

    layout_hunt::RunResult<Bin> run(const layout_hunt::Order& order, const std::string& rule,
                                    std::optional<int> max_bins = std::nullopt);
    static std::vector<int> items(const Bin& bin);
    static std::optional<Spot> _best_in(const std::vector<FreeRect>& free, const std::vector<Orient>& orients,
                                        const std::string& rule);

    Dims dims;
    bool best_board;
    double edge;
    double gap;
    FreeRect fresh;
    std::vector<double> areas;
    std::vector<std::vector<Orient>> orients;
    std::int64_t placements = 0;
    std::vector<std::string> rules = RULES;
    // util::clock().monotonic() seconds; a run past it stops (see
    // layout_hunt::LayoutBuilder). Set by the search.
    std::optional<double> deadline;

private:
    static std::optional<Spot> best_in(const std::vector<FreeRect>& free, const std::vector<Orient>& orients,
                                       Rule rule);
    // Scratch buffers of the split, kept between runs to spare allocations.
    std::vector<FreeRect> scratch_out_, scratch_pieces_;
    std::vector<char> scratch_flags_;
};

}  // namespace detail

// The dense packer. It holds nothing between calls: every call is one
// request and its whole answer.
class MaxRectsPacker {
public:
    // The parts on as few boards as the search finds, as placed copies of
    // `req.rects` (never changed), with the bound, the check and the search's
    // statistics. No layout: `sheets` empty. The packer takes no seed of its
    // own: a request without one runs on the search's default seed. Throws
    // std::invalid_argument for a negative or non-finite cut gap or edge margin.
    PackResult pack(const PackRequest& req) const;
    // One search and its conversion, without the validity check; `attempts`
    // overrides the request's budget. Fills `lower_bound` and `stats.search`.
    PackResult _pack(const PackRequest& req, layout_hunt::Attempts attempts) const;
    static std::vector<nesting::Sheet> _sheets(const PackRequest& req,
                                               const std::vector<detail::Builder::Bin>& bins);
};

}  // namespace orvane::dense_fill
