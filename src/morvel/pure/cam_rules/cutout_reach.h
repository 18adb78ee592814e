// Whether a nest can be cut out with the tools there are, before anything is
// machined. A board's cut-out runs in the gap between its parts and goes
// through the board into the spoil board (its thickness plus
// toolpath_rules::CUTOUT_BELOW_UNDERSIDE_CM): it needs a cutter no wider
// than the gap whose flutes reach that deep. A nest made for a saw blade
// (3 mm apart) leaves only cutters too short for the usual boards; nesting
// it again with the gap of a cutter that reaches mends it. A board no
// cutter reaches at all is not mended by nesting again.
//
// Pure: plain numbers, the nest's orvane::CutGap and texts; centimetres inside,
// millimetres in texts.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "orvane/cut_gap.h"

namespace morvel::cutout_reach {

// A cutter of the tool libraries: its diameter and the length of its
// flutes, none where its record does not say (taken as reaching, as CAM
// preparation takes it).
struct Cutter {
    double dia_cm = 0;
    std::optional<double> flute_cm;
};

// A board of the nest with parts on it, named as its labels and nest map
// name it.
struct Board {
    std::string name;
    double thickness_cm = 0;
};

// How deep a board's cut-out goes when nothing else is known of the run: its
// thickness and the usual depth below its underside.
double cutout_depth_cm(double thickness_cm);

// The cutter a cut-out takes.
enum class Pick {
    Run,     // the run's own cutter reaches
    Longer,  // a longer cutter of the run's diameter (Reach::longer)
    None,    // none of that diameter reaches: no cut-out
};

struct Reach {
    Pick pick = Pick::None;
    // The index in the mills of the longer cutter (Pick::Longer only).
    std::size_t longer = 0;
    // The narrowest mill of any diameter whose flutes reach; none when none
    // does.
    std::optional<double> narrowest_cm;
};

// The one rule of reach: flutes reach a cut-out `depth_cm` deep when they are
// at least that long, and a cutter whose record gives no flute length is
// taken as reaching. The run's cutter when it reaches, else the first mill of
// its diameter whose flutes are known to reach, else none; beside it, the
// narrowest reaching mill of any diameter. Without a run cutter (a nest judged
// before any cutter is picked) the pick is none and only the narrowest counts.
Reach reach_through(const std::optional<Cutter>& run, const std::vector<Cutter>& mills, double depth_cm);

struct NestCheck {
    // Boards (indices, in the order given) whose reaching cutters are all
    // wider than the gap: nesting again mends them.
    std::vector<std::size_t> too_close;
    // Boards no cutter reaches at all.
    std::vector<std::size_t> beyond_reach;
    // The gap that mends every board of `too_close`: the widest of their
    // narrowest reaching cutters (none when `too_close` is empty).
    std::optional<double> mend_gap_cm;
};
NestCheck check_nest(const std::vector<Board>& boards, orvane::CutGap cut_gap, const std::vector<Cutter>& cutters);

// The one line refusing the nest, none when `check.too_close` is empty:
// "Laminated-MDF-18mm_Sheet01 (and 13 more) cannot be cut out: the board is
// 18 mm thick and its parts lie 3 mm apart, and every cutter that reaches
// through it is wider than that (the narrowest is Ø6 mm); nest it again:
// <mend> --cut-gap 6", then, when some board is beyond every cutter, "; no
// cutter reaches through <board> (50 mm) at all". `mend` is the command
// before its option ("morvel-host cutlist BUILT_DESIGN OUTDIR").
std::optional<std::string> refusal_line(const std::vector<Board>& boards, orvane::CutGap cut_gap,
                                        const std::vector<Cutter>& cutters, const NestCheck& check,
                                        const std::string& mend);

// Why a board got no cut-out, as the run sheet and the summaries say it:
// "the Ø3 mm cutter reaches 12.0 mm, the board is 18 mm".
std::string short_cutter_text(double dia_cm, double flute_cm, double thickness_cm);
// "no cutter of the tool libraries reaches 55.5 mm, the board is 55 mm",
// the cut-out `depth_cm` deep.
std::string beyond_reach_text(double depth_cm, double thickness_cm);

}  // namespace morvel::cutout_reach
