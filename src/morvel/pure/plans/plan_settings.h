// The planners' reader of their settings section of the shop standard (the
// island, room, appliance and cooker planners each have one). One rule for
// them all: an absent or empty section (null, false, zero, an empty text,
// list or record) reads as empty, so every key takes its default; any other
// section that is not a record is refused. A key the section holds with a
// value other than null gives that value as stored (0, false and "" too);
// otherwise the planner's default for the key. A setting read as a number
// is converted by one rule for all four: numbers as they are, true and false
// as 1 and 0, text that reads as a number as that number; anything else is
// refused, naming the setting.
#pragma once

#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

#include "util/json.h"

namespace morvel::plan_settings {

// The value `section` holds for `key` when it is not null; none for an empty
// section and for a key it lacks or holds as null. `what` names the section
// in errors ("appliance settings"). Throws std::invalid_argument for a
// section that is neither empty nor a record.
const util::OrderedJson* held(const util::OrderedJson& section, std::string_view key, std::string_view what);

// The value of `key` in `section`, else in `defaults`. `what` names the
// section in errors ("island settings"). Throws std::invalid_argument for a
// section that is neither empty nor a record, std::out_of_range for a key
// that neither holds.
const util::OrderedJson& value(const util::OrderedJson& section, std::string_view key, const util::OrderedJson& defaults,
                               std::string_view what);

// A setting's value as a number, by the rule above (text through
// util::parse_float: " 3.5 ", "1e2", "inf"). Throws std::invalid_argument
// "<what> '<key>' is not a number: <value>" for any other value; `what`
// names one setting ("island setting").
double number(const util::OrderedJson& v, std::string_view key, std::string_view what);

// A planner's settings filled from a section: `fill(start, section)` on
// `start`. Its reader fills the built-in settings from the section read;
// its built-in settings (the default constructor's, made once per process)
// are its settings with every field zero filled from the standard's section.
template <class Settings, class Fill>
Settings filled(Settings start, const util::OrderedJson& section, Fill fill) {
    fill(start, section);
    return start;
}

// A planner's settings read once, where the section enters the run, for the
// steps that use them later: the settings, or the reason the reader refused
// them (its error), kept so that only those steps fail with it.
template <class Settings>
struct Section {
    Settings settings;                   // the built-in values when refused
    std::optional<std::string> refused;  // the reader's error
    // The settings; throws std::invalid_argument with the reason when they
    // were refused.
    const Settings& read() const {
        if (refused) throw std::invalid_argument(*refused);
        return settings;
    }
};

// The section through `reader` (a planner's read_settings), its refusal
// (std::invalid_argument) kept.
template <class Settings>
Section<Settings> read_section(const util::OrderedJson& section, Settings (*reader)(const util::OrderedJson&)) {
    try {
        return {reader(section), std::nullopt};
    } catch (const std::invalid_argument& e) {
        return {Settings{}, std::string(e.what())};
    }
}

}  // namespace morvel::plan_settings
