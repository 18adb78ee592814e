/*
 * Builds the theme dialog, reacts to changes in it and recolors bodies when the command runs. The
 * created handler fills the lists from a fixed table, the finish catalogue and the library
 * finishes, then registers the other two handlers on the same command. Choosing a theme rewrites
 * the lists, and saving one reads them back into a stored record. Execution reads the lists once
 * more, so a manual tweak counts for more than the theme name still shown. The link between these
 * steps is the input ids: the fixed table, the zone list and PALETTE_TOOL_IDS have to spell them
 * alike.
 */
#include "morvel/finishes/palette_tool.h"

#include <algorithm>
#include <filesystem>
#include <map>
#include <stdexcept>
#include <system_error>

#include "host/core/application.h"
#include "host/core/user_interface.h"
#include "host/fusion/brep.h"
#include "host/fusion/design.h"
#include "morvel/pure/finish_catalog/finish_catalog.h"
#include "morvel/finishes/materials.h"
#include "morvel/core/docket.h"
#include "morvel/core/log.h"
#include "morvel/core/mode_guard.h"
#include "morvel/core/state.h"
#include "util/error_trail.h"
#include "util/format.h"
#include "util/paths.h"
#include "util/text.h"

namespace morvel::palette_tool {

namespace core = host::core;
namespace fusion = host::fusion;
namespace fs = std::filesystem;
namespace cd = morvel::constants::detail;
using materials::LibraryFinish;
using materials::ThemeRecord;
using Rgb = constants::Rgb;

// ================================================================== tables

namespace {

const char* const INFO_TEXT =
    "<b>Morvel Theme</b> \u2014 recolor cabinets in one click.<br><br>Pick a <b>Theme</b> to set every surface at "
    "once, or tweak a section below. The carcass and countertop always follow the theme.<br><br>Leave the "
    "selection empty to theme the <b>whole design</b>, or select specific bodies first to recolor only those.";
const char* const SEL_PROMPT = "Select bodies to recolor, or leave empty for all";
const char* const SAVE_TIP =
    "Save every selection below as a named theme (Documents/Morvel_Settings/themes). It appears in this Theme "
    "list on the next open. Built-in theme names are reserved \u2014 save under your own name.";
const char* const TALL_TIP =
    "Fridge surrounds, oven towers and tall pantries \u2014 floor-standing, full height. Default: one colour with "
    "the base fronts.";
const char* const GLASS_INT_TIP =
    "The interior of cabinets that have GLASS doors \u2014 the lit display box you see through the glass.";
const char* const OPEN_INT_TIP =
    "The interior of OPEN cabinets / niches \u2014 cabinets built with no doors or drawer fronts.";
const char* const BACKSPLASH_TIP =
    "Applied to bodies named \"Backsplash\" \u2014 model the wall strip between the countertop and the uppers as "
    "a body containing that name and the theme will finish it.";

// The second argument is evaluated before the item is added, so out.empty() is true for the first
// name alone. For "Walnut", "Oak" the result is ("Walnut", true), ("Oak", false); an empty list
// gives no items and no default.
FixedItems first_selected(std::initializer_list<const char*> names) {
    FixedItems out;
    for (const char* n : names) out.emplace_back(n, out.empty());
    return out;
}
// Overload for the constant arrays. Their string_view elements need the explicit std::string, as a
// view does not convert to a string implicitly.
template <std::size_t N>
FixedItems first_selected(const std::array<std::string_view, N>& names) {
    FixedItems out;
    for (const auto n : names) out.emplace_back(std::string(n), out.empty());
    return out;
}

// Item lists by input id, built on the first call and kept for the life of the program, so
// references into it stay valid. std::less with no type lets find() take a string_view without
// making a string. List order matters: the first entry is the default, and theme_reaction goes
// back to item 0 of the zone lists.
const std::map<std::string, FixedItems, std::less<>>& fixed_table() {
    static const std::map<std::string, FixedItems, std::less<>> t = [] {
        std::map<std::string, FixedItems, std::less<>> m;
        m["themeCarcassMat"] = first_selected(constants::CARCASS_MATERIALS);
        m["themeCarcassFinish"] = first_selected(constants::CARCASS_FINISHES);
        m["themeFrontMat"] = first_selected(constants::FRONT_MATERIALS);
        // The base front lists hold no "Same as" entry, because they are what the upper and tall
        // lists refer to.
        m["themeFrontFinish"] = first_selected(
            {"Natural Wood", "Teak", "Ash", "White", "Off-White", "Cream", "Almond", "Mushroom", "Warm Greige",
             "Light Gray", "Slate Gray", "Graphite", "Anthracite", "Black", "Navy Blue", "Sage Green", "Olive Sage",
             "Taupe", "Smoked Bronze"});
        // The sentinel comes first and is therefore preselected, so an untouched upper list means
        // no choice of its own.
        m["themeUpperMat"] =
            first_selected({"Same as Base Fronts", "Oak", "Walnut", "Maple", "Pine", "MDF", "Laminated MDF"});
        // A copy of the list as it stands now. Moved above the line that fills the upper list, it
        // would copy an empty one, since operator[] creates a missing key without complaint.
        m["themeTallMat"] = m["themeUpperMat"];
        m["themeUpperFinish"] = first_selected({"Same as Base Fronts", "Natural (No Paint)", "Light Oak", "Teak",
                                                "Cream", "Almond", "Mushroom", "White", "Off-White", "Light Gray",
                                                "Graphite", "Anthracite", "Black", "Taupe", "Smoked Bronze"});
        m["themeTallFinish"] = m["themeUpperFinish"];
        m["themeGlass"] = first_selected(constants::GLASS_COLOURS);
        m["themeAlu"] = first_selected(constants::ALU_FRAME_COLOURS);
        m["themeGlassIntMat"] = first_selected({"Same as Carcass", "Walnut", "Oak", "Maple", "MDF"});
        m["themeOpenIntMat"] = m["themeGlassIntMat"];
        m["themeGlassIntFinish"] = first_selected({"Same as Carcass", "Natural (No Paint)", "Light Oak", "Teak",
                                                   "Cream", "White", "Black", "Taupe", "Smoked Bronze"});
        m["themeOpenIntFinish"] = m["themeGlassIntFinish"];
        m["themeCounterMat"] = first_selected(constants::COUNTER_MATERIALS);
        m["themeCounterFinish"] = first_selected(constants::COUNTER_FINISHES);
        m["themeBacksplash"] = first_selected({"Leave as-is", "Travertine", "Stone Gray", "Cream", "White",
                                               "Off-White", "Light Gray", "Anthracite", "Taupe"});
        return m;
    }();
    return t;
}

// Takes in the names of built-in themes whose record is empty too. _theme_lookup passes over such
// a record, but its name still cannot be used for saving.
std::vector<std::string> reserved_names() {
    std::vector<std::string> out;
    for (const auto& [name, rec] : cd::MORVEL_THEMES) out.push_back(name);
    return out;
}

}  // namespace

namespace detail {

// The lists that may defer to another surface or leave it alone. Item 0 of each is a sentinel in
// fixed_table, which is what lets theme_reaction clear a zone by selecting that item. A zone list
// added here needs its sentinel in first place as well.
const std::vector<std::string>& ZONE_LIST_IDS() {
    static const std::vector<std::string> ids = {"themeUpperMat",       "themeUpperFinish",   "themeTallMat",
                                                 "themeTallFinish",     "themeGlassIntMat",   "themeGlassIntFinish",
                                                 "themeOpenIntMat",     "themeOpenIntFinish", "themeBacksplash"};
    return ids;
}

// Compared by exact text with the selected item in run_execute, so these must match the first
// entries in fixed_table letter for letter. A sentinel changed in one place only would be passed
// on as the name of a material or finish.
const std::vector<std::string>& SENTINELS() {
    static const std::vector<std::string> s = {"Same as Base Fronts", "Same as Carcass", "Leave as-is"};
    return s;
}

// An unknown id throws rather than giving an empty list, so a misspelt id stops the building of
// the dialog. The reference points into the static table and stays valid.
const FixedItems& fixed_items(std::string_view dd_id) {
    auto it = fixed_table().find(dd_id);
    if (it == fixed_table().end()) throw std::out_of_range("no drop-down " + std::string(dd_id));
    return it->second;
}

// Entries are assigned in order, so if a key occurs twice the later value wins.
constants::ThemeSettings as_theme_settings(const themes::Settings& s) {
    constants::ThemeSettings out;
    for (const auto& [k, v] : s) out[k] = v;
    return out;
}

ThemeRecord as_record(const themes::Settings& s) { return ThemeRecord(as_theme_settings(s)); }

}  // namespace detail

// ====================================================== module functions

std::optional<ThemeRecord> _theme_lookup(const std::string& name) {
    // Built-in themes are searched before the saved ones, so a saved theme cannot replace a
    // built-in of the same name. A built-in with an empty record ends this search, and the lookup
    // goes on to the saved themes.
    for (const auto& [n, rec] : cd::MORVEL_THEMES)
        if (n == name) {
            if (!rec.empty()) return ThemeRecord(rec);
            break;
        }
    // Loaded anew on each lookup that gets this far, so a theme saved a moment ago in the same
    // dialog is found.
    const themes::Themes saved = themes::load_themes();
    auto it = saved.find(name);
    if (it == saved.end()) return std::nullopt;
    return detail::as_record(it->second);
}

// Collects the selected text under each setting key. A list that is absent or has no selection
// leaves its key out rather than storing an empty value. Sentinels such as "Same as Carcass" are
// stored as they stand; turning them into "no value" happens in run_execute.
themes::Settings _gather_theme_settings(const Ptr<core::CommandInputs>& inputs) {
    themes::Settings out;
    for (const auto& [key, id] : cd::PALETTE_TOOL_IDS) {
        auto dd = core::DropDownCommandInput::cast(inputs->itemById(id));
        auto sel = dd ? dd->selectedItem() : nullptr;
        if (sel) out.emplace_back(key, sel->name());
    }
    return out;
}

// Selects the item called `name`, adding it when the list has none. After a save this puts a new
// theme in the open dialog without a second entry for a theme that was saved again. An empty name
// or an absent list changes nothing.
void _select_theme_item(const Ptr<core::CommandInputs>& inputs, const std::string& name,
                        const std::optional<themes::Settings>& theme) {
    auto dd = core::DropDownCommandInput::cast(inputs->itemById("themeChoice"));
    if (!dd || name.empty()) return;
    auto items = dd->listItems();
    const std::size_t n = items->count();
    for (std::size_t i = 0; i < n; ++i) {
        auto item = items->item(i);
        if (item && item->name() == name) {
            item->isSelected(true);
            return;
        }
    }
    // Making the chip and adding the item share one try, so a failure in either still ends with
    // the theme listed and selected, only without an icon.
    try {
        std::optional<constants::ThemeSettings> rec;
        if (theme) rec = detail::as_theme_settings(*theme);
        items->add(name, true, materials::_palette_folder(materials::_theme_palette_rgbs(rec)));
    } catch (const std::exception&) {
        // The item without its chip; the chip makers log nothing of their own here.
        morvel::log::step_failed("Theme list: the chip of a saved theme");
        items->add(name, true);
    }
}

// Lays out the counts for the closing message. The zone lines appear when at least one zone count
// is above or below zero; with 12 upper fronts and the other four at 0, all five are shown, zeros
// included. The zone text ends in a line break of its own, so one blank line precedes the total
// with or without it.
std::string _summary_text(const std::string& theme, bool cancelled, const materials::ThemeCounts& counts) {
    std::string zones;
    const char* zone_keys[] = {"upper_front", "tall_front", "glass_interior", "open_interior", "backsplash"};
    bool any = false;
    for (const char* k : zone_keys) any = any || counts[k] != 0;
    if (any)
        zones = util::format("Upper fronts: %d   Tall fronts: %d\nGlass interior: %d   Open interior: %d   "
                             "Backsplash: %d\n",
                             counts["upper_front"], counts["tall_front"], counts["glass_interior"],
                             counts["open_interior"], counts["backsplash"]);
    return util::format(
        "Theme: %s%s\n\nCarcass: %d   Fronts: %d\nGlass: %d   Aluminum: %d   Countertop: %d\n%s\nTotal bodies "
        "recolored: %d",
        theme, cancelled ? "   (CANCELLED \u2014 partially applied)" : "", counts["carcass"], counts["front"],
        counts["glass"], counts["aluminum"], counts["counter"], zones, counts.total());
}

// The two warnings are independent: a cancelled run with 3 failures gives both, and a full run
// without failures gives an empty list.
std::vector<std::string> _summary_warnings(bool cancelled, const materials::ThemeCounts& counts) {
    std::vector<std::string> out;
    if (cancelled) out.emplace_back("Cancelled \u2014 the theme was only partly applied.");
    if (counts.failed > 0) out.push_back(util::format("%d body(ies) could not be recolored.", counts.failed));
    return out;
}

// ================================================================== dialog

namespace {

// Helpers that create a drop-down and fill it. `lib` has to be set before finish_dd is called,
// because that method appends its contents; the static helpers do not use it.
struct ListBuilders {
    std::vector<LibraryFinish> lib;

    // The icon folder is worked out before the try, so the fallback covers a refused add and not a
    // failure to make the chip.
    static void add_theme(const Ptr<core::DropDownCommandInput>& dd, const std::string& name,
                          const constants::ThemeSettings& theme, bool selected) {
        const std::string icon = materials::_palette_folder(materials::_theme_palette_rgbs(theme));
        try {
            dd->listItems()->add(name, selected, icon);
        } catch (const std::exception&) {
            // A refused chip: the theme is listed without it (unlogged: it would repeat per item).
            dd->listItems()->add(name, selected, "");
        }
    }

    static void add_finish(const Ptr<core::DropDownCommandInput>& dd, const std::string& name, bool sel,
                           const std::optional<Rgb>& rgb) {
        const std::string icon = materials::_swatch_folder(rgb);
        try {
            dd->listItems()->add(name, sel, icon);
        } catch (const std::exception&) {
            // A refused chip: the finish is listed without it (unlogged: it would repeat for hundreds of items).
            dd->listItems()->add(name, sel, "");
        }
    }

    // `id` is both the id of the new input and the key into the fixed table, so a list without a
    // table entry throws here.
    static Ptr<core::DropDownCommandInput> mat_dd(const Ptr<core::CommandInputs>& parent, const std::string& id,
                                                  const std::string& label) {
        auto dd = parent->addDropDownCommandInput(id, label, core::DropDownStyles::TextListDropDownStyle);
        for (const auto& [name, selected] : detail::fixed_items(id)) dd->listItems()->add(name, selected);
        return dd;
    }

    // Items go in as fixed names, then `extra`, then the catalogue, then the library. Only a fixed
    // item can arrive selected, so the default does not depend on which library finishes were
    // found. Names are not compared between the sources.
    Ptr<core::DropDownCommandInput> finish_dd(const Ptr<core::CommandInputs>& parent, const std::string& id,
                                              const std::string& label,
                                              const std::vector<std::pair<std::string, Rgb>>& extra = {}) const {
        auto dd = parent->addDropDownCommandInput(id, label, core::DropDownStyles::LabeledIconDropDownStyle);
        for (const auto& [name, selected] : detail::fixed_items(id))
            add_finish(dd, name, selected, constants::swatch_rgb(name));
        for (const auto& [name, rgb] : extra) add_finish(dd, name, false, rgb);
        for (const auto& [name, rgb] : finish_catalog::finish_items()) add_finish(dd, name, false, rgb);
        for (const auto& f : lib) add_finish(dd, f.name, false, f.rgb);
        return dd;
    }
};

void build_dialog(const Ptr<core::CommandCreatedEventArgs>& args) {
    auto cmd = args->command();
    morvel::docket::attach(cmd);
    // When the guard refuses, the build ends before any input or handler is added, though the
    // docket is already attached.
    if (!morvel::mode_guard::require_hybrid(args)) return;
    Ptr<core::CommandInputs> inputs = cmd->commandInputs();
    auto app = core::Application::get();

    try {
        const fs::path banner = util::addin_root() / "resources" / "banner.png";
        std::error_code ec;
        // The error_code overload reports a file system error as false instead of throwing, so an
        // absent banner is skipped without a log entry. Other failures in this block are logged
        // and the dialog is built without the picture.
        if (fs::is_regular_file(banner, ec)) {
            auto img = inputs->addImageCommandInput("themeBanner", "", banner.string());
            img->isFullWidth(true);
        }
    } catch (const std::exception&) {
        morvel::log::step_failed("Theme dialog: banner");
    }

    inputs->addTextBoxCommandInput("themeInfo", "", INFO_TEXT, 11, true);

    auto sel = inputs->addSelectionInput("themeBodySel", "Bodies", SEL_PROMPT);
    sel->addSelectionFilter("SolidBodies");
    // The minimum of 0 lets the command run with nothing picked, which run_execute takes to mean
    // the whole design.
    sel->setSelectionLimits(0, 0);

    auto theme_dd = inputs->addDropDownCommandInput("themeChoice", "Theme", core::DropDownStyles::LabeledIconDropDownStyle);
    std::vector<std::string> listed;
    for (const auto& [name, rec] : cd::MORVEL_THEMES) {
        // `listed` is empty for the first theme alone, so that one starts selected. It is the same
        // theme whose values are filled into the lists at the end of the build.
        ListBuilders::add_theme(theme_dd, name, rec, listed.empty());
        listed.push_back(name);
    }
    // Failing to list the saved themes does not stop the dialog: the built-in themes, and the
    // saved ones added before the failure, stay in the list.
    try {
        // A saved theme that cannot be read is not listed, and the log says which file and why.
        const auto warn = [](const std::string& line) { morvel::log::get_logger().warning("Theme dialog: %s", line); };
        // A saved theme named like a built-in is left out, in step with _theme_lookup, which would
        // return the built-in for that name.
        for (const auto& [name, rec] : themes::load_themes(warn))
            if (std::find(listed.begin(), listed.end(), name) == listed.end())
                ListBuilders::add_theme(theme_dd, name, detail::as_theme_settings(rec), false);
    } catch (const std::exception&) {
        morvel::log::step_failed("Theme dialog: listing the saved themes");
    }

    // The third argument makes this a button rather than a checkbox. Its value turns true on a
    // click and is set back to false in the input handler.
    auto save = inputs->addBoolValueInput("themeSaveBtn", "", false, "", false);
    morvel::log::best_effort("Theme dialog: save button text", [&] { save->text("Save Theme\u2026"); });
    save->tooltip(SAVE_TIP);

    ListBuilders b;
    // The library is read once here and shared by all finish lists, rather than once per list.
    b.lib = materials::_library_finishes(app);

    // These inputs are hidden but still created, so they can be found by id. The countertop box
    // starts checked and run_execute reads it back.
    b.mat_dd(inputs, "themeCarcassMat", "Carcass Material")->isVisible(false);
    b.finish_dd(inputs, "themeCarcassFinish", "Carcass Finish")->isVisible(false);
    inputs->addBoolValueInput("themeIncludeCounter", "Recolor countertops", true, "", true)->isVisible(false);

    // Returns the inputs inside the group, so what is added through the result appears under its
    // heading.
    auto group = [&](const char* id, const char* label) {
        auto g = inputs->addGroupCommandInput(id, label);
        g->isExpanded(true);
        return g->children();
    };
    auto fr = group("themeFrontGroup", "Base Fronts (Doors & Drawer Faces)");
    b.mat_dd(fr, "themeFrontMat", "Material");
    b.finish_dd(fr, "themeFrontFinish", "Finish");

    auto up = group("themeUpperGroup", "Upper Cabinet Fronts (hung)");
    b.mat_dd(up, "themeUpperMat", "Material");
    b.finish_dd(up, "themeUpperFinish", "Finish");

    auto tall = group("themeTallGroup", "Tall Cabinet Fronts (fridge / tower / pantry)");
    b.mat_dd(tall, "themeTallMat", "Material")->tooltip(TALL_TIP);
    b.finish_dd(tall, "themeTallFinish", "Finish");

    auto ga = group("themeGlassAluGroup", "Glass & Aluminum");
    b.mat_dd(ga, "themeGlass", "Glass");
    b.mat_dd(ga, "themeAlu", "Aluminum");

    auto gi = group("themeGlassIntGroup", "Glass Cabinet Interior (behind glass doors)");
    b.mat_dd(gi, "themeGlassIntMat", "Material")->tooltip(GLASS_INT_TIP);
    b.finish_dd(gi, "themeGlassIntFinish", "Finish");

    auto oi = group("themeOpenIntGroup", "Open Cabinet Interior (no doors / niches)");
    b.mat_dd(oi, "themeOpenIntMat", "Material")->tooltip(OPEN_INT_TIP);
    b.finish_dd(oi, "themeOpenIntFinish", "Finish");

    auto ct = group("themeCounterGroup", "Countertop");
    b.mat_dd(ct, "themeCounterMat", "Material");
    // The stone items are passed as extras for the countertop and the backsplash, which places
    // them right after the fixed names and ahead of the catalogue.
    b.finish_dd(ct, "themeCounterFinish", "Finish", finish_catalog::stone_items());

    auto bs = group("themeBacksplashGroup", "Backsplash (bodies named \"Backsplash\")");
    b.finish_dd(bs, "themeBacksplash", "Finish", finish_catalog::stone_items())->tooltip(BACKSPLASH_TIP);

    // Has to follow the creation of the lists it fills. It makes the lists agree with the
    // preselected first theme; when that theme has an empty record, the defaults of the fixed
    // table remain.
    if (!cd::MORVEL_THEMES.empty()) {
        const auto& first = cd::MORVEL_THEMES.front().second;
        if (!first.empty()) materials::_theme_fill_dropdowns(inputs, ThemeRecord(first), cd::PALETTE_TOOL_IDS);
    }

    cmd->setDialogInitialSize(620, 640);
    morvel::log::best_effort("Theme dialog: minimum size", [&] { cmd->setDialogMinimumSize(580, 560); });

    // The shared pointers are also stored in _handlers, so the handlers outlive this function and
    // are still there when the dialog raises its events.
    auto changed = std::make_shared<ThemeRecolorInputChangedHandler>();
    cmd->inputChanged().add(changed);
    morvel::state::_handlers.push_back(changed);
    auto exec = std::make_shared<ThemeRecolorExecuteHandler>();
    cmd->execute().add(exec);
    morvel::state::_handlers.push_back(exec);
}

}  // namespace

// A standard exception from the build is shown with its trace when there is a user interface, and
// logged otherwise. Anything else passes on to the surrounding guard.
void ThemeRecolorCreatedHandler::notify(const Ptr<core::CommandCreatedEventArgs>& args) {
    morvel::log::guard("Theme dialog", [&] {
        try {
            build_dialog(args);
        } catch (const std::exception&) {
            if (morvel::state::_ui)
                morvel::state::_ui->messageBox("Failed:\n" + util::current_trace());
            else
                morvel::log::step_failed("Theme dialog");
        }
    });
}

// =============================================================== reactions

namespace {

// Gives an empty string when the input is not a drop-down or nothing is selected, so callers test
// for one case only.
std::string selected_name(const Ptr<core::CommandInput>& input) {
    auto dd = core::DropDownCommandInput::cast(input);
    auto sel = dd ? dd->selectedItem() : nullptr;
    return sel ? sel->name() : std::string();
}

// Asks for a name, checks it, then writes the theme and selects it in the list. Every refusal or
// cancel returns before save_theme has stored anything. The reserved-name check precedes the
// question about replacing, so nobody is asked to confirm a save that would then be refused.
void save_reaction(const Ptr<core::CommandInputs>& inputs, const Ptr<core::UserInterface>& ui) {
    std::string proposed = selected_name(inputs->itemById("themeChoice"));
    if (proposed.empty()) proposed = "My Theme";
    const core::InputBoxResult answer = ui->inputBox("Name for this theme:", "Save Morvel Theme", proposed);
    // Stripped before the test for empty, so a name made of spaces counts as no name and ends the
    // save without a message.
    const std::string name = util::unicode_strip(answer.text);
    if (answer.cancelled || name.empty()) return;

    const std::vector<std::string> reserved = reserved_names();
    auto refuse_builtin = [&] {
        ui->messageBox(util::format("'%s' is a built-in theme and can't be overwritten.\n\nSave it under a "
                                    "different name.",
                                    name),
                       TITLE);
    };
    const std::string clean = themes::_clean_name(name);
    try {
        themes::_check_reserved(clean, reserved);
    } catch (const std::invalid_argument&) {
        refuse_builtin();
        return;
    }
    // Two names can share one file ("Oak & Walnut", "Oak / Walnut"): never
    // replace another theme without asking.
    if (auto owner = themes::stored_name_at(clean); owner && *owner != clean) {
        // Reached only when the file belongs to another name. Saving again under the same name
        // finds *owner equal to `clean` and replaces the theme without asking.
        const auto answer_replace =
            ui->messageBox(util::format("The saved theme '%s' uses the same file as '%s'.\n\nReplace '%s' with "
                                        "'%s'?",
                                        *owner, clean, *owner, clean),
                           TITLE, core::MessageBoxButtonTypes::YesNoButtonType,
                           core::MessageBoxIconTypes::QuestionIconType);
        if (answer_replace != core::DialogResults::DialogYes) return;
    }

    const themes::Settings settings = _gather_theme_settings(inputs);
    std::string stored;
    try {
        // save_theme gets the reserved names as well, and its invalid_argument is answered with
        // the same message as the earlier check. That catch must stay above the general one, which
        // would otherwise report it as a failed save.
        stored = themes::save_theme(name, settings, reserved);
    } catch (const std::invalid_argument&) {
        refuse_builtin();
        return;
    } catch (const std::exception& e) {
        morvel::log::step_failed("Saving a theme");
        ui->messageBox(util::format("Could not save theme '%s':\n%s", name, std::string(e.what())), TITLE);
        return;
    }
    // Uses the name that save_theme returned, not the typed text, so the list entry matches what a
    // later lookup searches for.
    _select_theme_item(inputs, stored, settings);
    ui->messageBox(util::format("Saved theme '%s'.\n\nIt is in the Theme list now and on every next open "
                                "(Documents/Morvel_Settings/themes).",
                                stored),
                   TITLE);
}

// Puts the values of the chosen theme into the lists. An unknown theme or one without values
// leaves the dialog as it is.
void theme_reaction(const Ptr<core::CommandInput>& input, const Ptr<core::CommandInputs>& inputs) {
    const std::string name = selected_name(input);
    const std::optional<ThemeRecord> theme = _theme_lookup(name);
    if (!theme || theme->values().empty()) return;
    // Zones go back to their sentinel before the theme is filled in. Without this, a theme that
    // says nothing about tall fronts would keep, say, "Walnut" from the theme chosen before it.
    for (const auto& id : detail::ZONE_LIST_IDS()) {
        auto dd = core::DropDownCommandInput::cast(inputs->itemById(id));
        if (dd && dd->listItems()->count() > 0) dd->listItems()->item(0)->isSelected(true);
    }
    materials::_theme_fill_dropdowns(inputs, *theme, cd::PALETTE_TOOL_IDS);
}

}  // namespace

// Dispatches on the input id: the save button and the theme list have a reaction, and other inputs
// are ignored because their values are read when needed. Both reactions get the inputs of the
// whole command, since the lists they use are spread over several groups.
void ThemeRecolorInputChangedHandler::notify(const Ptr<core::InputChangedEventArgs>& args) {
    morvel::log::guard("Theme input", [&] {
        Ptr<core::CommandInput> input;
        try {
            input = args->input();
            if (!input) return;
            const std::string id = input->id();
            if (id == "themeSaveBtn") {
                auto btn = core::BoolValueCommandInput::cast(input);
                // A change that leaves the button at false does nothing, so the reset below cannot
                // start a second save if it raises this event again.
                if (!btn || !btn->value()) return;
                // The inner try keeps a failed save from skipping the reset of the button.
                try {
                    save_reaction(input->parentCommand()->commandInputs(), core::Application::get()->userInterface());
                } catch (const std::exception&) {
                    morvel::log::step_failed("Theme input: saving a theme");
                }
                morvel::log::best_effort("Theme input: resetting the save button", [&] { btn->value(false); });
            } else if (id == "themeChoice") {
                theme_reaction(input, input->parentCommand()->commandInputs());
            }
        } catch (const std::exception&) {
            // The dialog stays as the failure left it; the reaction leaves its trace in the log only.
            morvel::log::step_failed("Theme input");
        }
    });
}

// =============================================================== execution

namespace {

// Turns the dialog into a theme record and a list of bodies, applies the one to the other and
// reports the counts. Without an open design or any body it stops with a message before
// recoloring.
void run_execute(const Ptr<core::CommandEventArgs>& args) {
    auto app = core::Application::get();
    auto design = fusion::Design::cast(app->activeProduct());
    if (!design) {
        if (morvel::state::_ui) morvel::state::_ui->messageBox("Open a design first.", TITLE);
        return;
    }
    Ptr<core::CommandInputs> inputs = args->command()->commandInputs();

    // Countertops are included unless the checkbox is found and is off.
    bool include_counter = true;
    if (auto cb = inputs->itemById("themeIncludeCounter")) {
        auto box = core::BoolValueCommandInput::cast(cb);
        include_counter = box ? box->value() : true;
    }

    auto _sel = [&](const std::string& id, const std::string& dflt = "") {
        auto dd = core::DropDownCommandInput::cast(inputs->itemById(id));
        auto item = dd ? dd->selectedItem() : nullptr;
        return item ? item->name() : dflt;
    };
    // Reads a zone list, giving no value for a sentinel or an empty selection: "Same as Base
    // Fronts" becomes nullopt, while "Walnut" stays "Walnut".
    auto _zone = [&](const std::string& id) -> std::optional<std::string> {
        std::string v = _sel(id);
        const auto& s = detail::SENTINELS();
        if (v.empty() || std::find(s.begin(), s.end(), v) != s.end()) return std::nullopt;
        return v;
    };
    ThemeRecord settings;
    // The position in PALETTE_TOOL_IDS decides how an entry is read. Entries 0 to 7 are stored as
    // plain text, even when empty; from entry 8 on they go through _zone and may be stored as no
    // value. Reordering that table or inserting an entry near its start changes which settings can
    // be absent.
    std::size_t k = 0;
    for (const auto& [key, id] : cd::PALETTE_TOOL_IDS) {
        if (k++ < 8)
            settings.set(key, _sel(id));
        else
            settings.set(key, _zone(id));
    }

    std::vector<Ptr<fusion::BRepBody>> bodies;
    if (auto sel = core::SelectionCommandInput::cast(inputs->itemById("themeBodySel")); sel && sel->selectionCount() > 0) {
        for (int i = 0; i < sel->selectionCount(); ++i) {
            auto pick = sel->selection(i);
            // A pick that is not a body is dropped. If no pick is left, the list stays empty and
            // the whole design is used, as with no selection.
            auto body = fusion::BRepBody::cast(pick ? pick->entity() : nullptr);
            if (body) bodies.push_back(body);
        }
    }
    if (bodies.empty()) bodies = materials::_all_design_bodies(design);
    if (bodies.empty()) {
        if (morvel::state::_ui) morvel::state::_ui->messageBox("No bodies found to recolor.", TITLE);
        return;
    }

    // The progress dialog is optional: when it cannot be made or shown, `prog` is null and the
    // recoloring goes on without progress or a cancel button.
    Ptr<core::ProgressDialog> prog;
    try {
        auto ui = app->userInterface();
        prog = ui->createProgressDialog();
        prog->isCancelButtonShown(true);
        // Keeps the upper end of the range at 1 or more: one body gives 1, 40 bodies give 40.
        const int maximum = bodies.size() < 2 ? 1 : static_cast<int>(bodies.size());
        // A refused show is turned into an exception so that it ends in the same fallback as a
        // failing call.
        if (!prog->show(TITLE, "Recoloring body %v of %m\u2026", 0, maximum, 0))
            throw std::runtime_error("the progress dialog was not shown");
        core::doEvents();
    } catch (const std::exception&) {
        morvel::log::step_failed("Theme apply: progress dialog (going on without one)");
        prog = nullptr;
    }

    bool progress_logged = false;
    // Returns false once the user has cancelled, and true otherwise, including when there is no
    // dialog or it fails. Events are pumped at every tenth body and at the last: for 25 bodies, at
    // 10, 20 and 25. That lets the host handle a click on Cancel without the cost of pumping for
    // each body.
    auto _prog_cb = [&](int done, int total_) {
        if (!prog) return true;
        try {
            prog->progressValue(done);
            if (done % 10 == 0 || done == total_) core::doEvents();
            return !prog->wasCancelled();
        } catch (const std::exception&) {
            if (!progress_logged) morvel::log::step_failed("Theme apply: progress report");
            // Limits the log to one entry per run, as a broken dialog could fail again at each
            // body.
            progress_logged = true;
            return true;
        }
    };
    auto hide = [&] {
        if (prog) morvel::log::best_effort("Theme apply: hiding the progress dialog", [&] { prog->hide(); });
    };

    materials::ThemeCounts counts;
    // The progress dialog has to go away on failure too, so it is hidden before the exception
    // travels on to the handler that reports it.
    try {
        counts = materials::_apply_theme_to_bodies(app, design, bodies, settings,
                                                   {.include_counter = include_counter, .progress_cb = _prog_cb});
    } catch (...) {
        hide();
        throw;
    }
    hide();

    // Asked of the dialog itself after the run. With no dialog, or when the flag cannot be read,
    // the run is reported as not cancelled.
    bool cancelled = false;
    if (prog) {
        try {
            cancelled = prog->wasCancelled();
        } catch (const std::exception&) {
            morvel::log::step_failed("Theme apply: reading the cancel flag");
            cancelled = false;
        }
    }
    if (!morvel::state::_ui) return;
    // The theme name is the one selected in the list, even when single lists were changed after it
    // was chosen.
    morvel::log::finish(morvel::state::_ui, TITLE, _summary_text(_sel("themeChoice"), cancelled, counts),
                        _summary_warnings(cancelled, counts));
}

}  // namespace

// Reports a failure of the run in the same way as the created handler: a message with the trace
// when there is a user interface, a log entry when there is none.
void ThemeRecolorExecuteHandler::notify(const Ptr<core::CommandEventArgs>& args) {
    morvel::log::guard("Theme apply", [&] {
        try {
            run_execute(args);
        } catch (const std::exception&) {
            if (morvel::state::_ui)
                morvel::state::_ui->messageBox("Morvel Theme failed:\n" + util::current_trace());
            else
                morvel::log::step_failed("Theme apply");
        }
    });
}

}  // namespace morvel::palette_tool
