/*
 * Converts between text and the hold-mode and hinge-cut values: exact matching for a caller's
 * word, lower-cased substring search for dialog items and hinge texts.
 */
#include "morvel/pure/cam_rules/cam_choices.h"

#include <string>

#include "util/text.h"

namespace morvel::cam_choices {

HoldMode hold_mode_of(std::string_view word) {
    if (word == "tabs") return HoldMode::Tabs;
    if (word == "onion") return HoldMode::Onion;
    return HoldMode::None;
}

HoldMode hold_mode_of_item(std::string_view item) {
    const std::string low = util::lower(std::string(item));
    // Tested before "none", so an item holding both words, such as "None of the onion kind", gives
    // Onion.
    if (util::contains(low, "onion")) return HoldMode::Onion;
    if (util::contains(low, "none")) return HoldMode::None;
    // The fallback differs from hold_mode_of: an empty string gives Tabs here, None there.
    return HoldMode::Tabs;
}

std::string_view word(HoldMode mode) {
    switch (mode) {
        case HoldMode::Tabs: return "tabs";
        case HoldMode::Onion: return "onion";
        case HoldMode::None: break;
    }
    return "none";
}

HingeCut hinge_cut_of(std::string_view text) {
    return util::contains(util::lower(std::string(text)), "pocket") ? HingeCut::Pocket : HingeCut::Drill;
}

std::string_view word(HingeCut cut) { return cut == HingeCut::Pocket ? "pocket" : "drill"; }

}  // namespace morvel::cam_choices
