// Read-only tables and fallback values shared by the add-in's modules.
// The finish, theme and door tables join as the modules that specify them land.
#pragma once

#include <array>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "morvel/pure/finish_catalog/finish_catalog.h"

namespace morvel::constants {

// Name of the shared icon-set folder under resources/.
inline constexpr std::string_view ICON_SET = "icons";

using Rgb = finish_catalog::Rgb;
using StoneEntry = finish_catalog::StoneEntry;
using AliasTable = std::map<std::string, std::vector<std::string>>;

// Theme settings record: theme key -> material or finish name, or none.
// Absent keys count as none.
using ThemeSettings = std::map<std::string, std::optional<std::string>>;

// The sheet and stone materials the dialogs offer (the build dialog, the
// theme palette and the shop standard's editor alike), in their order, the
// first the dialogs' default: for the carcass, the fronts and the countertop.
// Each is a key of WOOD_ALIASES, so a new material is a name here and its
// row there.
inline constexpr std::array<std::string_view, 8> CARCASS_MATERIALS = {
    "Laminated Plywood", "Plywood", "Birch Plywood", "MDF", "Pine", "Oak", "Walnut", "Maple"};
inline constexpr std::array<std::string_view, 7> FRONT_MATERIALS = {
    "Laminated MDF", "MDF", "Pine", "Oak", "Walnut", "Maple", "Same as Cabinet"};
inline constexpr std::array<std::string_view, 8> COUNTER_MATERIALS = {
    "Granite", "Marble", "Quartz", "Concrete", "Oak", "Walnut", "MDF", "Same as Cabinet"};
// The glass and the aluminium frames the same three dialogs offer, the first
// the default.
inline constexpr std::array<std::string_view, 5> GLASS_COLOURS = {"Clear", "Frosted", "Gray Tinted", "Bronze Tinted",
                                                                  "Blue Tinted"};
inline constexpr std::array<std::string_view, 5> ALU_FRAME_COLOURS = {"Natural Aluminum", "Black", "White",
                                                                      "Anthracite", "Bronze"};
// The carcass and countertop finishes the build dialog and the theme palette
// offer before the catalogue's, the first the default.
inline constexpr std::array<std::string_view, 10> CARCASS_FINISHES = {
    "Light Gray", "White", "Off-White", "Cream", "Almond", "Mushroom", "Warm Greige", "Anthracite", "Black",
    "Natural (No Paint)"};
inline constexpr std::array<std::string_view, 13> COUNTER_FINISHES = {
    "Material Default", "White", "Off-White", "Cream", "Light Gray", "Anthracite", "Black",
    "Navy Blue", "Sage Green", "Taupe", "Travertine", "Light Oak", "Stone Gray"};

// The finish tables. Their documented names carry a leading underscore and a
// capital, which C++ reserves, so they live in detail:: without it.
// All of them are built once, on first use, and never change.
namespace detail {

// Builders of the tables below (each returns one table built on first use).
const AliasTable& make_wood_aliases();
const AliasTable& make_appearance_aliases();
const std::set<std::string>& make_builtin_library_names();
const std::vector<std::pair<std::string, ThemeSettings>>& make_morvel_themes();
const std::set<std::string>& make_finish_noop();
const std::map<std::string, Rgb>& make_synth_finish_rgb();
const std::map<std::string, Rgb>& make_finish_swatch_rgb();
const std::map<std::string, StoneEntry>& make_texture_finishes();
const std::vector<std::pair<std::string, std::string>>& make_theme_build_ids();
const std::vector<std::pair<std::string, std::string>>& make_palette_tool_ids();

// Material name -> host material names tried in order in every library.
// Read with a default of the one-element list holding the key; an empty list
// resolves to none.
inline const AliasTable& WOOD_ALIASES = make_wood_aliases();
// Finish name -> host appearance names tried in order. "White" lists the
// white enamel template that solid and stone paints copy, first.
inline const AliasTable& APPEARANCE_ALIASES = make_appearance_aliases();
// The host's own material library names (left out of the library finishes).
inline const std::set<std::string>& BUILTIN_LIBRARY_NAMES = make_builtin_library_names();
// Built-in themes in the order the dialogs list them.
inline const std::vector<std::pair<std::string, ThemeSettings>>& MORVEL_THEMES = make_morvel_themes();
// Finish names that leave a group alone and reset a body to its material's look.
inline const std::set<std::string>& FINISH_NOOP = make_finish_noop();
// Exact colours of synthesised solid paints: the photo-extracted built-in
// finishes and every catalogue render colour.
inline const std::map<std::string, Rgb>& SYNTH_FINISH_RGB = make_synth_finish_rgb();
// Chip colours: the built-in finishes and every catalogue swatch colour.
// No-op values have no entry.
inline const std::map<std::string, Rgb>& FINISH_SWATCH_RGB = make_finish_swatch_rgb();
// Stone finish name -> stone picture entry (the catalogue's pictures).
inline const std::map<std::string, StoneEntry>& TEXTURE_FINISHES = make_texture_finishes();
// Theme key -> build-dialog drop-down id, in theme-key order.
inline const std::vector<std::pair<std::string, std::string>>& THEME_BUILD_IDS = make_theme_build_ids();
// Theme key -> recolour-dialog drop-down id: the seventeen theme keys, the
// eight plain keys first, then the nine zone lists.
inline const std::vector<std::pair<std::string, std::string>>& PALETTE_TOOL_IDS = make_palette_tool_ids();

}  // namespace detail

// The alias list of a name: the table's list when the name is a key, else the
// one-element list holding the name.
std::vector<std::string> alias_list(const AliasTable& table, const std::string& name);

// The chip colour of a finish name, or none (FINISH_SWATCH_RGB.get(name)).
std::optional<Rgb> swatch_rgb(const std::string& name);

// Routed (MDF) door styles: style name -> profile file stem and whether the
// panel is recessed, in the order the build dialog lists them.
struct MdfMouldline {
    std::string file;
    bool recess = false;
};
const std::vector<std::pair<std::string, MdfMouldline>>& make_mdf_mouldlines();
inline const std::vector<std::pair<std::string, MdfMouldline>>& MDF_MOULDLINES = make_mdf_mouldlines();
// The routed door style the build dialog preselects.
inline constexpr std::string_view MDF_DOOR_DEFAULT = "Arosa";

}  // namespace morvel::constants
