// The theme recolour command (MorvelTheme): a dialog offering the built-in and
// saved themes, a body selection and one material and one finish drop-down per
// finish group; an execute step that repaints the chosen bodies (or every body
// of the design) group by group under a cancellable progress dialog.
//
// The drop-downs are tied to theme keys by constants::detail::PALETTE_TOOL_IDS;
// the nine zone lists open on a fixed first entry ("Same as Base Fronts",
// "Same as Carcass", "Leave as-is") that the execute step reads as no setting.
// Saved themes are files of morvel::themes.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "host/base.h"
#include "host/core/command.h"
#include "host/core/events.h"
#include "host/core/inputs.h"
#include "morvel/pure/finish_catalog/constants.h"
#include "morvel/finishes/theme_paint.h"
#include "morvel/pure/finish_catalog/themes.h"

namespace morvel::palette_tool {

using host::Ptr;

inline constexpr std::string_view TITLE = "Morvel Theme";

// A fixed item of a drop-down: its name and whether it is selected when built.
using FixedItems = std::vector<std::pair<std::string, bool>>;

namespace detail {
// The zone lists in the order a theme choice resets them.
const std::vector<std::string>& ZONE_LIST_IDS();
// The execute step's "no setting" entries of the zone lists.
const std::vector<std::string>& SENTINELS();
// The fixed items of each material and finish drop-down.
const FixedItems& fixed_items(std::string_view dd_id);
// A theme record for the chip makers and the drop-down filler.
materials::ThemeRecord as_record(const themes::Settings& s);
constants::ThemeSettings as_theme_settings(const themes::Settings& s);
}  // namespace detail

// The settings of a theme by display name: a built-in theme with a non-empty
// record first, else a saved theme (read afresh); none when neither has it.
std::optional<materials::ThemeRecord> _theme_lookup(const std::string& name);

// The dialog's current selections: for each pair of PALETTE_TOOL_IDS, in
// order, the selected item's name of that drop-down; a missing drop-down or
// one with nothing selected adds no key.
themes::Settings _gather_theme_settings(const Ptr<host::core::CommandInputs>& inputs);

// Selects `name` in the theme list (first exact match); appends it, selected,
// with the palette chip of `theme` when it is not listed.
void _select_theme_item(const Ptr<host::core::CommandInputs>& inputs, const std::string& name,
                        const std::optional<themes::Settings>& theme = std::nullopt);

// The summary of a recolour run ("Theme: ..." up to "Total bodies recolored: N").
std::string _summary_text(const std::string& theme, bool cancelled, const materials::ThemeCounts& counts);
// The attention lines of a run: the cancel warning, then the bodies that
// could not be recoloured.
std::vector<std::string> _summary_warnings(bool cancelled, const materials::ThemeCounts& counts);

class ThemeRecolorCreatedHandler : public host::core::CommandCreatedEventHandler {
public:
    ThemeRecolorCreatedHandler() = default;
    void notify(const Ptr<host::core::CommandCreatedEventArgs>& args) override;
};

class ThemeRecolorInputChangedHandler : public host::core::InputChangedEventHandler {
public:
    ThemeRecolorInputChangedHandler() = default;
    void notify(const Ptr<host::core::InputChangedEventArgs>& args) override;
};

class ThemeRecolorExecuteHandler : public host::core::CommandEventHandler {
public:
    ThemeRecolorExecuteHandler() = default;
    void notify(const Ptr<host::core::CommandEventArgs>& args) override;
};

}  // namespace morvel::palette_tool
