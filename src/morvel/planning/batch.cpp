/*
 * Turns a change of one dialog input into updates of the inputs that depend on it. The handler
 * calls detail::react() inside the log guard; react() looks the changed id up in kRules and runs
 * that one rule. A rule reads the current choices from the dialog itself, and many only switch
 * visibility through show(), while the theme, unit, standard and editor rules reach further. Some
 * groups are switched by more than one rule, so their conditions have to agree.
 */
#include "morvel/planning/batch.h"

#include <algorithm>
#include <exception>
#include <string>
#include <vector>

#include "host/core/application.h"
#include "host/core/toolbar.h"
#include "morvel/planning/build_form.h"
#include "morvel/pure/finish_catalog/constants.h"
#include "morvel/core/dialogs.h"
#include "morvel/core/log.h"
#include "morvel/finishes/materials.h"
#include "morvel/pure/standards_store/standards.h"
#include "units.h"
#include "morvel/pure/plans/code_words.h"
#include "morvel/pure/plans/sketch_codes.h"

namespace morvel::batch {

namespace core = host::core;

namespace {

using dialogs::check_of;
using dialogs::choice_of;

// An id that the dialog does not hold is passed over.
void show(const Ptr<host::core::CommandInputs>& inputs, const std::string& id, bool visible) {
    if (auto in = inputs->itemById(id)) in->isVisible(visible);
}

// A setting that could not be kept: a warning in the log every time, a
// message the first time a text comes up in this session.
void tell_once(const std::string& text) {
    log::get_logger().warning("%s", text);
    static std::vector<std::string> shown;
    // The match is on the whole text, so the same trouble with another reason in it counts as new
    // and gets its own box.
    if (std::find(shown.begin(), shown.end(), text) != shown.end()) return;
    // Recorded before the box is tried, so a text counts as shown even when there is no user
    // interface to show it.
    shown.push_back(text);
    if (auto app = core::Application::get())
        if (auto ui = app->userInterface()) ui->messageBox(text, "Morvel");
}

// One rule per choice: the inputs it shows and hides.
void project_rule(const Ptr<host::core::CommandInputs>& inputs) {
    using code_words::ProjectType;
    // An item that names no known type equals none of the types below: the corner, appliance,
    // fridge and toekick groups hide and the general cabinet groups show.
    const auto pt = code_words::of_item<ProjectType>(choice_of(inputs, "projectType", ""));
    const bool toekick = pt == ProjectType::Toekick;
    show(inputs, "cornerGroup", pt == ProjectType::Corner);
    show(inputs, "applianceGroup", pt == ProjectType::OvenTower);
    show(inputs, "fridgeGroup", pt == ProjectType::Fridge);
    show(inputs, "toekickGroup", toekick);
    show(inputs, "cabinetGroup", !toekick);
    show(inputs, "cabinetInterior", !toekick);
    show(inputs, "doorGroup", !toekick);
    const std::string interior = choice_of(inputs, "cabinetInterior", "");
    // The nested groups need both conditions: with Toekick picked, an interior still set to
    // drawers leaves drawerGroup hidden.
    show(inputs, "shelfGroup", !toekick && interior == sketch_codes::INTERIOR_SHELF);
    show(inputs, "drawerGroup", !toekick && interior == sketch_codes::INTERIOR_DRAWERS);
    show(inputs, "lightingGroup", !toekick && check_of(inputs, "isUpperCabinet", false));
}

// Tests no project type, as the input that triggers it is itself hidden by project_rule for a
// toekick.
void interior_rule(const Ptr<host::core::CommandInputs>& inputs) {
    const std::string interior = choice_of(inputs, "cabinetInterior", "");
    show(inputs, "shelfGroup", interior == sketch_codes::INTERIOR_SHELF);
    show(inputs, "drawerGroup", interior == sketch_codes::INTERIOR_DRAWERS);
}

void construction_rule(const Ptr<host::core::CommandInputs>& inputs) { build_form::detail::show_face_frame_inputs(inputs); }

void drawer_rule(const Ptr<host::core::CommandInputs>& inputs) {
    const bool alu = choice_of(inputs, "drawerStyle", "") == sketch_codes::DRAWER_STYLE_ALU;
    show(inputs, "aluSliderLength", alu);
    show(inputs, "aluDrawerConfig", alu);
}

void front_panel_rule(const Ptr<host::core::CommandInputs>& inputs) {
    show(inputs, "drawerFrontSpacing", check_of(inputs, "drawerFrontPanels", false));
}

void door_style_rule(const Ptr<host::core::CommandInputs>& inputs) { build_form::detail::show_routed_style(inputs); }

// Compares against the item's literal text, so the string here has to change together with the
// drop-down's.
void door_material_rule(const Ptr<host::core::CommandInputs>& inputs) {
    show(inputs, "aluProfileWidth", choice_of(inputs, "doorMaterial", "") == "Aluminum & Glass");
}

// Repeats project_rule's condition for lightingGroup, since either input can change alone. If the
// two tests differed, the group's visibility would depend on which input was touched last.
void upper_rule(const Ptr<host::core::CommandInputs>& inputs) {
    show(inputs, "lightingGroup",
         code_words::of_item<code_words::ProjectType>(choice_of(inputs, "projectType", "")) !=
                 code_words::ProjectType::Toekick &&
             check_of(inputs, "isUpperCabinet", false));
}

void lighting_rule(const Ptr<host::core::CommandInputs>& inputs) {
    const bool on = check_of(inputs, "lightingSlotEnable", false);
    for (const char* id : {"lightingSlotWidth", "lightingSlotDepth", "lightingSlotDistance"}) show(inputs, id, on);
}

void corner_rule(const Ptr<host::core::CommandInputs>& inputs) {
    show(inputs, "cornerShelfCount",
         code_words::of_item<code_words::CornerType>(choice_of(inputs, "cornerType", "")) == code_words::CornerType::LShape);
}

void room_rule(const Ptr<host::core::CommandInputs>& inputs) {
    auto sel = core::SelectionCommandInput::cast(inputs->itemById("roomSel"));
    // A null cast counts like an empty selection, and the group hides.
    show(inputs, "roomGroup", sel && sel->selectionCount() > 0);
}

// Applies the preset whose display name equals the choice, pairing each setting's key with the id
// of its dialog input. A name that matches no preset leaves the dropdowns as they are.
void theme_rule(const Ptr<host::core::CommandInputs>& inputs) {
    const std::string name = choice_of(inputs, "cabTheme", "");
    for (const auto& [display, settings] : constants::detail::MORVEL_THEMES) {
        if (display != name) continue;
        materials::IdMap ids;
        for (const auto& [key, id] : constants::detail::THEME_BUILD_IDS) ids.emplace_back(key, id);
        materials::_theme_fill_dropdowns(inputs, materials::ThemeRecord(settings), ids);
        return;
    }
}

void unit_rule(const Ptr<host::core::CommandInputs>& inputs) {
    const auto unit = units::of_item(choice_of(inputs, "unitPref", ""));
    // An unknown item, or a unit whose row is not marked `remembered`, stops here and leaves both
    // the stored unit and the dialog's values alone.
    if (!unit || !units::row(*unit).remembered) return;
    log::best_effort("Build dialog: remembering the unit", [&] {
        if (util::WriteResult saved = units::set_unit(*unit); !saved)
            tell_once("The unit is used for this session but could not be remembered: " + saved.error);
    });
    // Stands outside the best-effort block, so the inputs change unit even when remembering it
    // failed.
    _set_all_value_units(inputs, units::fusion_unit(*unit));
}

// Makes the picked standard active and points the dialog's seeded inputs at it.
void standard_rule(const Ptr<host::core::CommandInputs>& inputs) {
    const std::string name = choice_of(inputs, "stdProfile", "");
    if (name.empty()) return;
    // A failed activation is told but does not end the rule; the inputs are reseeded either way.
    if (standards::ActivateResult act = standards::activate(name); !act) tell_once(act.reason);
    build_form::detail::reseed_from_standard(inputs);
}

// The editor button: the standard editor command takes over (this dialog is
// pre-empted and, as it is not executed when pre-empted, cancelled).
void editor_rule(const Ptr<host::core::CommandInputs>& inputs) {
    // The input acts as a button: only a change to checked starts the editor.
    if (!check_of(inputs, "stdEdit", false)) return;
    auto app = core::Application::get();
    if (!app) return;
    if (auto def = app->userInterface()->commandDefinitions()->itemById("MorvelStandards")) def->execute();
}

// Ties an input's id to the function run when it changes. A plain function pointer carries no
// data, so a rule gets the dialog through its argument.
struct Rule {
    const char* id;
    void (*apply)(const Ptr<host::core::CommandInputs>&);
};

// Holds one row per id; react() stops at the first match, so a second row for the same id would
// never run.
const Rule kRules[] = {
    {"projectType", project_rule},         {"cabinetInterior", interior_rule},
    {"constructionStyle", construction_rule}, {"drawerStyle", drawer_rule},
    {"drawerFrontPanels", front_panel_rule}, {"doorStyle", door_style_rule},
    {"doorMaterial", door_material_rule},   {"isUpperCabinet", upper_rule},
    {"lightingSlotEnable", lighting_rule},  {"cornerType", corner_rule},
    {"roomSel", room_rule},                 {"cabTheme", theme_rule},
    {"unitPref", unit_rule},               {"stdProfile", standard_rule},
    {"stdEdit", editor_rule},
};

}  // namespace

// Runs at most one rule per change: ticking "isUpperCabinet" finds upper_rule, which switches
// lightingGroup alone. An id without a row changes nothing.
void detail::react(const Ptr<host::core::CommandInputs>& inputs, const Ptr<core::CommandInput>& changed) {
    if (!changed) return;
    const std::string id = changed->id();
    for (const auto& r : kRules) {
        if (id == r.id) {
            r.apply(inputs);
            return;
        }
    }
}

void MorvelBuildInputChangedHandler::notify(const Ptr<core::InputChangedEventArgs>& args) {
    log::guard("Build dialog input", [&] { detail::react(args->inputs(), args->input()); });
}

}  // namespace morvel::batch
