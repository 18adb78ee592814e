// The cut list dialog's rules for the gap between nested parts
// (orvane::CutGap): the gap each cut strategy writes, and the line that says
// a gap the user set was replaced.
//
// Pure: no host, no files.
#pragma once

#include <optional>
#include <string>

#include "orvane/cut_gap.h"
#include "orvane/nest_strategy.h"

namespace morvel::cutlist_gap {

// The gap the cut list dialog writes when its cut strategy changes: a table
// saw's blade (3.2 mm) for the guillotine strategy, a 3 mm cutter for CNC.
constexpr orvane::CutGap for_strategy(orvane::NestStrategy strategy) {
    return strategy == orvane::NestStrategy::Guillotine ? orvane::cut_gap::TABLE_SAW : orvane::cut_gap::CNC;
}

// The line that says the strategy replaced the gap the dialog showed, when
// the shown gap is one the user set (neither strategy's gap); none when the
// dialog only replaces one of its own:
// "Cut Gap: the 2.5 mm you set is replaced by 3.2 mm, the table saw's blade;
// type your gap again if it differs."
std::optional<std::string> replaced_note(orvane::CutGap shown, orvane::NestStrategy strategy);

// The line that says the lumber plan cut its sticks with another gap than the
// one the user set (a gap of 0 cuts with the table saw's blade there); none
// when no gap was set or the plan cut with it:
// "Face-frame lumber: the 0 mm cut gap you set is replaced by 3.2 mm, the
// table saw's blade, between the pieces of a stick."
std::optional<std::string> lumber_note(std::optional<orvane::CutGap> set, orvane::CutGap used);

}  // namespace morvel::cutlist_gap
