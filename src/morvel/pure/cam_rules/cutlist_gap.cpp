/*
 * Builds the lines that tell a user their cut gap was replaced, or returns nothing when there is
 * nothing to say. Gaps are compared in centimetres and printed in millimetres.
 */
#include "morvel/pure/cam_rules/cutlist_gap.h"

#include <cmath>

#include "util/format.h"

namespace morvel::cutlist_gap {

namespace {

// Two gaps closer than this (a thousandth of a millimetre) are one: the
// dialog's own value read back in another unit.
constexpr double kSameCm = 1e-4;

// 0.32 cm converted to inches and back still matches, while 0.3 and 0.32 stay distinct.
bool same(orvane::CutGap a, orvane::CutGap b) { return std::abs(a.cm() - b.cm()) <= kSameCm; }

}  // namespace

std::optional<std::string> replaced_note(orvane::CutGap shown, orvane::NestStrategy strategy) {
    // Checks both strategies' gaps, not just the new one's: 3 mm shown on a change to Guillotine
    // becomes 3.2 mm without a line.
    if (same(shown, orvane::cut_gap::TABLE_SAW) || same(shown, orvane::cut_gap::CNC)) return std::nullopt;
    const orvane::CutGap now = for_strategy(strategy);
    return util::format("Cut Gap: the %g mm you set is replaced by %g mm, the %s; type your gap again if it differs.",
                        shown.mm(), now.mm(),
                        strategy == orvane::NestStrategy::Guillotine ? "table saw's blade" : "CNC's cutter");
}

std::optional<std::string> lumber_note(std::optional<orvane::CutGap> set, orvane::CutGap used) {
    // An unset gap must return before *set is read.
    if (!set || same(*set, used)) return std::nullopt;
    return util::format("Face-frame lumber: the %g mm cut gap you set is replaced by %g mm%s, between the pieces of a "
                        "stick.",
                        set->mm(), used.mm(), same(used, orvane::cut_gap::TABLE_SAW) ? ", the table saw's blade" : "");
}

}  // namespace morvel::cutlist_gap
