/*
 * Holds the fixed tables behind the material and finish choices: host names to look for, colours
 * to paint or show, ready-made themes and the ids their settings go by. Each table is a static
 * inside its function, built on the first call and handed out by const reference, so callers share
 * one copy that stays valid. The colour maps are merged from the short lists here and from
 * finish_catalog, and emplace lets the source read first win a repeated name. Two lookups serve
 * callers: alias_list falls back to the name itself, while swatch_rgb reports an unknown name as
 * empty.
 */
#include "morvel/pure/finish_catalog/constants.h"

namespace morvel::constants {

namespace {

// Built-in finishes that no library appearance matches on every install: the
// add-in paints them itself at these colours (sampled from photographs).
const std::vector<std::pair<std::string, Rgb>>& photo_finishes() {
    // Feeds both make_synth_finish_rgb and make_finish_swatch_rgb, so a colour changed here
    // changes the painted finish and its chip together.
    static const std::vector<std::pair<std::string, Rgb>> table = {
        {"Off-White", {242, 239, 230}},   {"Cream", {238, 228, 200}},
        {"Almond", {234, 222, 201}},      {"Mushroom", {190, 180, 165}},
        {"Warm Greige", {184, 173, 158}}, {"Light Gray", {205, 205, 202}},
        {"Teak", {150, 100, 60}},         {"Ash", {214, 196, 168}},
        {"Slate Gray", {102, 110, 118}},  {"Graphite", {72, 74, 78}},
        {"Navy Blue", {36, 48, 77}},      {"Sage Green", {156, 171, 146}},
        {"Olive Sage", {128, 131, 100}},  {"Taupe", {140, 126, 112}},
        {"Smoked Bronze", {96, 78, 60}},  {"Bronze", {132, 100, 62}},
        {"Stone Gray", {146, 144, 138}},  {"Light Oak", {200, 168, 120}},
        {"Travertine", {222, 205, 176}},
    };
    return table;
}

// Built-in finishes resolved through the host's library (their alias lists
// below), with the chip colour their drop-down items show.
const std::vector<std::pair<std::string, Rgb>>& library_finish_chips() {
    // Goes into the swatch map only, never into the painted colours. A name added here also needs
    // a row in make_appearance_aliases, as these nine have; otherwise alias_list would return just
    // the name itself.
    static const std::vector<std::pair<std::string, Rgb>> table = {
        {"White", {245, 245, 242}},
        {"Black", {20, 20, 20}},
        {"Anthracite", {56, 60, 64}},
        {"Frosted", {222, 228, 230}},
        {"Gray Tinted", {120, 126, 128}},
        {"Bronze Tinted", {150, 122, 92}},
        {"Blue Tinted", {120, 150, 175}},
        {"Stainless Steel", {180, 182, 184}},
        {"Aluminum", {192, 194, 196}},
    };
    return table;
}

}  // namespace

namespace detail {

// A row replaces the name instead of adding to it: "Plywood" gives only "Laminated Plywood", while
// "Birch Plywood" lists itself first and the laminated board second. alias_list passes the
// candidates on in this order. The empty row for "Same as Cabinet" has to stay, because a name
// without a row comes back as its own candidate and would then be taken for a host name.
const AliasTable& make_wood_aliases() {
    static const AliasTable table = {
        {"Laminated Plywood", {"Laminated Plywood"}},
        {"Plywood", {"Laminated Plywood"}},
        {"Birch Plywood", {"Birch Plywood", "Laminated Plywood"}},
        {"Laminated MDF", {"Laminated MDF"}},
        {"MDF", {"Laminated MDF"}},
        {"Pine", {"Pine"}},
        {"Oak", {"Oak"}},
        {"Walnut", {"Walnut"}},
        {"Maple", {"Maple"}},
        {"Granite", {"Granite"}},
        {"Marble", {"Marble"}},
        {"Quartz", {"Quartz"}},
        {"Concrete", {"Concrete"}},
        {"Glass", {"Glass", "Clear Glass"}},
        {"Aluminum", {"Aluminum"}},
        {"Stainless Steel", {"Stainless Steel", "Aluminum"}},
        // Handled by the callers (keep the carcass material); never a host name.
        {"Same as Cabinet", {}},
    };
    return table;
}

// Several rows end in a plainer stand-by: "Frosted", "Bronze Tinted", "Blue Tinted" and "Glass"
// all list "Gray Tinted" last, after the closer match. Changing the order within a row changes
// which candidate comes first.
const AliasTable& make_appearance_aliases() {
    static const AliasTable table = {
        // The white enamel template comes first: solid and stone paints copy it.
        {"White", {"Paint - Enamel Glossy (White)", "White"}},
        {"Black", {"Paint - Enamel Glossy (Black)", "Black"}},
        {"Anthracite", {"Anthracite"}},
        {"Frosted", {"Glass - Frosted", "Gray Tinted"}},
        {"Gray Tinted", {"Gray Tinted"}},
        {"Bronze Tinted", {"Glass - Bronze Tinted", "Gray Tinted"}},
        {"Blue Tinted", {"Glass - Blue Tinted", "Gray Tinted"}},
        {"Glass", {"Glass - Clear", "Gray Tinted"}},
        {"Stainless Steel", {"Stainless Steel - Brushed", "Stainless Steel - Satin", "Steel - Satin"}},
        {"Aluminum", {"Aluminum - Satin"}},
        {"Same as Cabinet", {}},
    };
    return table;
}

// Names are compared whole, with case and spaces counting.
const std::set<std::string>& make_builtin_library_names() {
    static const std::set<std::string> names = {"Morvel Host Material Library",
                                                "Morvel Host Appearance Library"};
    return names;
}

// The themes below use four of these names: "Clear" for glass, "Natural Aluminum" for aluminum,
// "Natural Wood" and "Material Default" for fronts and counters. A name respelled here must be
// respelled there. None of them has a colour in the lists above.
const std::set<std::string>& make_finish_noop() {
    static const std::set<std::string> names = {"Natural (No Paint)", "Natural Wood", "Clear", "Natural Aluminum",
                                                "Material Default"};
    return names;
}

// The photo colours go in first and emplace does not overwrite, so a catalog finish of the same
// name leaves them alone: "Teak" stays at 150, 100, 60 whatever render_rgb holds for it. Swapping
// the two loops would turn that round.
const std::map<std::string, Rgb>& make_synth_finish_rgb() {
    static const std::map<std::string, Rgb> table = [] {
        std::map<std::string, Rgb> t;
        for (const auto& [name, rgb] : photo_finishes()) t.emplace(name, rgb);
        for (const auto& [name, rgb] : finish_catalog::render_rgb()) t.emplace(name, rgb);
        return t;
    }();
    return table;
}

// Merges three sources, with the earlier one winning a repeated name. Catalog finishes take their
// colour from swatch_rgb here and from render_rgb in the painted map, so a chip may differ from
// the paint it stands for.
const std::map<std::string, Rgb>& make_finish_swatch_rgb() {
    static const std::map<std::string, Rgb> table = [] {
        std::map<std::string, Rgb> t;
        for (const auto& [name, rgb] : photo_finishes()) t.emplace(name, rgb);
        for (const auto& [name, rgb] : library_finish_chips()) t.emplace(name, rgb);
        for (const auto& [name, rgb] : finish_catalog::swatch_rgb()) t.emplace(name, rgb);
        return t;
    }();
    return table;
}

// Copies the catalog's stones into a map ordered by name; if a name came twice, the first entry
// would stay.
const std::map<std::string, StoneEntry>& make_texture_finishes() {
    static const std::map<std::string, StoneEntry> table = [] {
        std::map<std::string, StoneEntry> t;
        for (auto& [name, entry] : finish_catalog::stone_by_name()) t.emplace(name, entry);
        return t;
    }();
    return table;
}

namespace {

// Fills in the full set of seventeen keys, so a setting a theme does not choose is present with no
// value instead of missing. Glass and aluminum are the same for each theme, and the upper, tall
// and interior settings start unset. The arguments are all of one type and go by position,
// material before finish, so two swapped by mistake still compile.
ThemeSettings theme(std::optional<std::string> carcass_material, std::optional<std::string> carcass_finish,
                    std::optional<std::string> front_material, std::optional<std::string> front_finish,
                    std::optional<std::string> counter_material, std::optional<std::string> counter_finish,
                    std::optional<std::string> backsplash_finish = std::nullopt) {
    return {
        {"carcass_material", std::move(carcass_material)},
        {"carcass_finish", std::move(carcass_finish)},
        {"front_material", std::move(front_material)},
        {"front_finish", std::move(front_finish)},
        {"glass", "Clear"},
        {"aluminum", "Natural Aluminum"},
        {"counter_material", std::move(counter_material)},
        {"counter_finish", std::move(counter_finish)},
        {"upper_front_material", std::nullopt},
        {"upper_front_finish", std::nullopt},
        {"tall_front_material", std::nullopt},
        {"tall_front_finish", std::nullopt},
        {"glass_interior_material", std::nullopt},
        {"glass_interior_finish", std::nullopt},
        {"open_interior_material", std::nullopt},
        {"open_interior_finish", std::nullopt},
        {"backsplash_finish", std::move(backsplash_finish)},
    };
}

}  // namespace

// A vector keeps the themes in the order written, where a map would sort them by name. Only "Sage
// Country" gives the last argument, a backsplash of its own; the others leave that setting empty.
const std::vector<std::pair<std::string, ThemeSettings>>& make_morvel_themes() {
    static const std::vector<std::pair<std::string, ThemeSettings>> themes = {
        {"Classic White",
         theme("Laminated Plywood", "White", "Laminated MDF", "White", "Marble", "Marble Calacatta White")},
        {"Modern Anthracite", theme("Laminated Plywood", "Light Gray", "Laminated MDF", "Anthracite", "Granite",
                                    "Granite Steel Grey")},
        {"Scandinavian Oak", theme("Laminated Plywood", "White", "Oak", "Natural Wood", "Oak", "Material Default")},
        {"Sage Country", theme("Laminated Plywood", "Cream", "Laminated MDF", "Sage Green", "Oak", "Material Default",
                               "Travertine Classic")},
        {"Navy & Brass", theme("Laminated Plywood", "Off-White", "Laminated MDF", "Navy Blue", "Quartz", "White")},
        {"Supermatt Greige", theme("Laminated Plywood", "Warm Greige", "Laminated MDF", "Supermatt Cashmere", "Granite",
                                   "Granite Colonial White")},
        {"Dark Walnut", theme("Laminated Plywood", "Black", "Walnut", "Natural Wood", "Marble", "Marble Nero Marquina")},
    };
    return themes;
}

// Covers the first eight theme keys only. The upper, tall, interior and backsplash settings have
// no id here, so code that walks this list passes over them.
const std::vector<std::pair<std::string, std::string>>& make_theme_build_ids() {
    static const std::vector<std::pair<std::string, std::string>> ids = {
        {"carcass_material", "cabBodyMaterial"}, {"carcass_finish", "cabBodyColor"},
        {"front_material", "doorWoodSpecies"},   {"front_finish", "doorFinishColor"},
        {"glass", "glassColor"},                 {"aluminum", "aluFrameColor"},
        {"counter_material", "counterMaterial"}, {"counter_finish", "counterFinishColor"},
    };
    return ids;
}

// Has a row for each of the seventeen keys that theme() writes, in the same order. A key added
// there needs a row here, spelled alike, or a walk over this list will miss it.
const std::vector<std::pair<std::string, std::string>>& make_palette_tool_ids() {
    static const std::vector<std::pair<std::string, std::string>> ids = {
        {"carcass_material", "themeCarcassMat"},
        {"carcass_finish", "themeCarcassFinish"},
        {"front_material", "themeFrontMat"},
        {"front_finish", "themeFrontFinish"},
        {"glass", "themeGlass"},
        {"aluminum", "themeAlu"},
        {"counter_material", "themeCounterMat"},
        {"counter_finish", "themeCounterFinish"},
        {"upper_front_material", "themeUpperMat"},
        {"upper_front_finish", "themeUpperFinish"},
        {"tall_front_material", "themeTallMat"},
        {"tall_front_finish", "themeTallFinish"},
        {"glass_interior_material", "themeGlassIntMat"},
        {"glass_interior_finish", "themeGlassIntFinish"},
        {"open_interior_material", "themeOpenIntMat"},
        {"open_interior_finish", "themeOpenIntFinish"},
        {"backsplash_finish", "themeBacksplash"},
    };
    return ids;
}

}  // namespace detail

// A name with no row is its own single candidate, but a row with an empty list is returned empty:
// "Oak" gives {"Oak"}, an unlisted "Cherry" gives {"Cherry"}, and "Same as Cabinet" gives {}.
// Callers must therefore check for an empty result before they take the first element.
std::vector<std::string> alias_list(const AliasTable& table, const std::string& name) {
    auto it = table.find(name);
    if (it != table.end()) return it->second;
    return {name};
}

// An empty result means the name has no chip, which a caller can tell apart from a dark colour
// such as Black at 20, 20, 20.
std::optional<Rgb> swatch_rgb(const std::string& name) {
    auto it = detail::FINISH_SWATCH_RGB.find(name);
    if (it == detail::FINISH_SWATCH_RGB.end()) return std::nullopt;
    return it->second;
}

// The text in the entry need not match the style's name: "Milano" goes with "EMPTYSQRT" and
// "Geneva" with "RoundedShaker", and "Arosa" differs in case. Take it from the entry and do not
// build it from the name. The flag is set for the first three styles and clear for Boston and
// Tokyo.
const std::vector<std::pair<std::string, MdfMouldline>>& make_mdf_mouldlines() {
    static const std::vector<std::pair<std::string, MdfMouldline>> styles = {
        {"Arosa", {"AROSA", true}},   {"Milano", {"EMPTYSQRT", true}}, {"Geneva", {"RoundedShaker", true}},
        {"Boston", {"Boston", false}}, {"Tokyo", {"Tokyo", false}},
    };
    return styles;
}

}  // namespace morvel::constants
