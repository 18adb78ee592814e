/*
 * Puts the add-in's commands into the host's toolbars at start-up and takes them out again at
 * stop. run fetches the user interface, passes through optional steps whose errors are only
 * logged, purges leftovers by id, and then registers each table row as a definition, a created
 * handler and a control. What it obtains goes into the shared slots of morvel::state, which stop
 * reads to detach the right-click handler before it purges the toolbar and resets the slots.
 * Lookups, panel creation and control placement log their failures and hand back null, so callers
 * test for null instead of catching. An error that escapes a registration ends the rest of run and
 * is reported there.
 */
#include "morvel/shell/hostlink.h"

#include <functional>
#include <stdexcept>
#include <system_error>
#include <vector>

#include "morvel/planning/build_form.h"
#include "morvel/pure/finish_catalog/constants.h"
#include "morvel/imagery/imagery_tool.h"
#include "morvel/core/log.h"
#include "morvel/cam/machining_setup.h"
#include "morvel/cam/prepare_cam.h"
#include "morvel/finishes/materials.h"
#include "morvel/cam/nc_post_tool.h"
#include "morvel/finishes/palette_tool.h"
#include "morvel/imagery/photoshoot.h"
#include "morvel/pricing/quote_tool.h"
#include "morvel/standards/shop_editor.h"
#include "morvel/pure/standards_store/standards.h"
#include "morvel/core/state.h"
#include "morvel/cutlist/takeoff_tool.h"
#include "morvel/cutlist/turnover_tool.h"
#include "util/error_trail.h"
#include "util/format.h"
#include "util/paths.h"

namespace morvel::hostlink {

namespace fs = std::filesystem;
namespace core = host::core;
namespace state = morvel::state;

namespace {

const std::string_view NC_POST_TOOL_ID = morvel::nc_post_tool::CMD_ID;
const std::string_view FLIP_NOW_ID = morvel::turnover_tool::FLIP_NOW_ID;

using MakeHandler = std::function<Ptr<host::core::CommandCreatedEventHandler>()>;

// Gives a factory instead of a handler, so the handler object is made when a row is registered,
// not when the table is built. H must be default-constructible; a handler that needs arguments
// gets its own lambda, as the cut-list row does with its hooks.
template <class H>
MakeHandler make() {
    return [] { return std::make_shared<H>(); };
}

// One row of the command table.
struct Row {
    // Serves as the key of both the definition and the control. The purge walks
    // detail::MORVEL_CMD_IDS and not this table, so the id of a new row must be in that list too,
    // or its button and definition are not removed.
    std::string_view id;
    std::string_view name;
    std::string_view folder;  // under the icon set; empty: the icon set itself
    MakeHandler handler;
    // Reaches the control's isPromoted through RegisterOptions, also when the control was already
    // on the panel.
    bool promoted;
    // Address of a slot in morvel::state, not a copy. Registration writes through it, and writes
    // null when no definition could be had.
    Ptr<host::core::CommandDefinition>* def_slot;
    // Can be set to null while def_slot is filled, since a definition is kept even if its control
    // could not be placed.
    Ptr<host::core::CommandControl>* control_slot;
    std::string_view tooltip;
};

// Rows are fetched by id, so their order here has no effect on the toolbar; the order of the
// register_row calls in run decides when each control is added. The static vector is built once
// and never changed, so references to its rows stay valid.
const std::vector<Row>& design_rows() {
    static const std::vector<Row> rows = {
        {"MorvelBuild", "Morvel", "", make<morvel::build_form::MorvelBuildCreatedHandler>(), true, &state::_cmd_def,
         &state::_btn_control,
         "Generate parametric cabinets, corner units, towers and toekicks. Draw sketch profiles and build one "
         "cabinet per profile, or set dimensions for a single build."},
        {"MorvelTakeoff", "Generate Cut List", "takeoff",
         [] { return std::make_shared<morvel::takeoff_tool::TakeoffCreatedHandler>(cut_list_hooks()); }, true,
         &state::_takeoff_tool_def, &state::_takeoff_btn_control, "Generate a cut list from selected bodies"},
        {"MorvelPhotoShoot", "Photo Shoot", "photoshoot", make<morvel::photoshoot::PhotoShootCreatedHandler>(), true,
         &state::_photoshoot_cmd_def, &state::_photoshoot_btn_control,
         "Walk-through camera shots of the kitchen, framed from its own geometry, ready for Nano Banana rendering"},
        {"MorvelRender", "Morvel Render", "render", make<morvel::imagery_tool::RenderCreatedHandler>(), true,
         &state::_imagery_tool_def, &state::_render_btn_control,
         "Render Photo Shoot frames photorealistically: a reference photo for the look, your prompt for the brief, "
         "the frame for the geometry."},
        {"MorvelTheme", "Morvel Theme", "theme", make<morvel::palette_tool::ThemeRecolorCreatedHandler>(), true,
         &state::_palette_tool_def, &state::_theme_btn_control,
         "Recolor cabinets in one click \u2014 apply a palette to the carcass, fronts, glass, aluminum and "
         "countertop groups, or tweak a group."},
        {"MorvelPrepareCAM", "Prepare CAM", "cam", make<morvel::machining_setup::MachiningSetupCreatedHandler>(), true,
         &state::_cam_cmd_def, &state::_cam_btn_control,
         "Turn the last nesting run into per-sheet Manufacture setups and layered DXF files for external CAM."},
        {"MorvelFlipPiece", "Flip Nested Piece", "flip", make<morvel::turnover_tool::FlipPieceCreatedHandler>(), false,
         &state::_turnover_tool_def, &state::_flip_btn_control,
         "Turn a selected nested part over in place \u2014 swap the machined side top/bottom while keeping its "
         "position on the sheet."},
        {"MorvelPricing", "Morvel Pricing", "pricing", make<morvel::quote_tool::PricingCreatedHandler>(), true,
         &state::_quote_tool_def, &state::_pricing_btn_control,
         "Quote & costing: price the selected cabinets from real sheet yield, hardware, labor and markup \u2014 "
         "customer quote.pdf + internal costing.csv."},
        {"MorvelStandards", "Edit Shop Standard", "standards",
         make<morvel::shop_editor::StandardsEditCreatedHandler>(), false, &state::_shop_editor_def,
         &state::_standards_btn_control,
         "Edit the active shop standard \u2014 thicknesses, reveals, gola, door/face-frame sizes, banding, sheet "
         "stock and default materials \u2014 then Save / Export a .morvelstd."},
    };
    return rows;
}

// Kept apart from design_rows because its control goes on the Manufacture panel, which run looks
// up or creates after the Design commands are in place.
const Row& gcode_row() {
    static const Row row = {NC_POST_TOOL_ID, "Post G-code", "gcode",
                            make<morvel::nc_post_tool::PostGcodeCreatedHandler>(), true, &state::_nc_post_tool_def,
                            &state::_gcode_btn_control,
                            "Post the ticked setups as one G-code file per tool, in run order, through the post "
                            "processor of your machine."};
    return row;
}

constexpr std::string_view FLIP_NOW_TOOLTIP =
    "Flip the selected nested part(s) in place \u2014 the machined side swaps top/bottom, the footprint stays.";

// Linear search through the Design rows. An id that matches none of them yields the G-code row
// instead of an error, so a caller must spell a Design id exactly as in the table.
const Row& row(std::string_view id) {
    for (const Row& r : design_rows())
        if (r.id == id) return r;
    return gcode_row();
}

// A host call that gives no object where one is needed fails like any other
// host call, so that the guard around it takes it; the object is never
// dereferenced.
template <class T>
std::shared_ptr<T> must(std::shared_ptr<T> p, std::string_view what) {
    // Meant for collections and objects the next call dereferences. An itemById result is mostly
    // tested by hand instead, because there null is an ordinary answer meaning that the item does
    // not exist.
    if (!p) throw std::runtime_error(std::string(what) + ": the host gave no object");
    return p;
}

// Runs one optional start-up step; its ordinary errors end only that step
// and leave a warning in the log.
template <class F>
void guarded(std::string_view step, F&& fn) {
    morvel::log::best_effort(step, std::forward<F>(fn));
}

// A callback set in _start_log takes the place of the normal logger; a line goes to one or the
// other, not to both. The callback receives finished text, while the logger gets the format and
// its values.
template <class... Args>
void log_info(const char* fmt, const Args&... values) {
    if (_start_log.info) {
        _start_log.info(util::format(fmt, values...));
        return;
    }
    morvel::log::get_logger().info(fmt, values...);
}

// Follows the same choice as log_info: the callback if there is one, otherwise the log module.
// Whatever this throws reaches the inner catch of run, which falls back to a message box.
void report_startup_failure(std::exception_ptr failure) {
    if (_start_log.report_exception) {
        _start_log.report_exception("Add-in startup", failure);
        return;
    }
    morvel::log::report_exception("Add-in startup", failure);
}

}  // namespace

// Each path builds on the one before: with a root of R, cmd_resources is R/resources and
// icon_resources is the ICON_SET folder inside that.
Folders folders() {
    Folders f;
    f.cmd_dir = util::addin_root();
    f.cmd_resources = f.cmd_dir / "resources";
    f.icon_resources = f.cmd_resources / std::string(morvel::constants::ICON_SET);
    return f;
}

// Returns the add-in's own panel first and the Create panel second. Either can be null on its own
// when it is not found, while an error in any lookup gives null for both, so test each one before
// use.
std::pair<Ptr<host::core::ToolbarPanel>, Ptr<host::core::ToolbarPanel>> _design_panels(const Ptr<host::core::UserInterface>& ui) {
    try {
        auto ws = must(ui->workspaces(), "workspaces")->itemById(detail::DESIGN_WS_ID);
        if (!ws) return {nullptr, nullptr};
        auto panels = must(ws->toolbarPanels(), "toolbarPanels");
        Ptr<host::core::ToolbarPanel> mine = panels->itemById(MORVEL_PANEL_ID);
        Ptr<host::core::ToolbarPanel> create = panels->itemById(detail::CREATE_PANEL_ID);
        return {mine, create};
    } catch (const std::exception&) {
        morvel::log::step_failed("Looking up the Design panels");
        return {nullptr, nullptr};
    }
}

// Adds without looking for an existing panel of the same id, so run purges with drop_panel set
// before it calls this. Null means that there is no Design workspace or that adding failed, and
// run then stops registering.
Ptr<host::core::ToolbarPanel> _create_morvel_panel(const Ptr<host::core::UserInterface>& ui) {
    try {
        auto ws = must(ui->workspaces(), "workspaces")->itemById(detail::DESIGN_WS_ID);
        if (!ws) return nullptr;
        Ptr<core::ToolbarPanels> panels;
        // Has its own catch so that trouble with the tab only costs the preferred place: panels
        // stays null and the workspace-wide collection is used below.
        try {
            auto tab = must(ws->toolbarTabs(), "toolbarTabs")->itemById(detail::SOLID_TAB_ID);
            if (tab) panels = tab->toolbarPanels();
        } catch (const std::exception&) {
            morvel::log::step_failed("Looking up the Solid tab");
            panels.reset();
        }
        // The workspace-wide collection puts a new panel on the Utilities tab;
        // it serves only when the host has no Solid tab.
        if (!panels) panels = must(ws->toolbarPanels(), "toolbarPanels");
        return panels->add(MORVEL_PANEL_ID, PANEL_NAME, detail::CREATE_PANEL_ID, false);
    } catch (const std::exception&) {
        morvel::log::step_failed("Adding the Design panel");
        return nullptr;
    }
}

// Finds the Manufacture panel, and adds it only when create is true. The purge passes false,
// because a clean-up must not bring a panel into being; run passes true.
Ptr<host::core::ToolbarPanel> _cam_panel(const Ptr<host::core::UserInterface>& ui, bool create) {
    try {
        auto ws = must(ui->workspaces(), "workspaces")->itemById(detail::CAM_WS_ID);
        if (!ws) return nullptr;
        // Searches the workspace-wide collection, so it does not depend on the tab choice made
        // below. Returning here also keeps a second panel with the same id from being added.
        if (Ptr<host::core::ToolbarPanel> found = must(ws->toolbarPanels(), "toolbarPanels")->itemById(MORVEL_CAM_PANEL_ID)) return found;
        if (!create) return nullptr;
        auto tabs = must(ws->toolbarTabs(), "toolbarTabs");
        auto tab = tabs->itemById(detail::MILLING_TAB_ID);
        // Without the milling tab the first tab is taken, and with no tabs at all the workspace's
        // own collection. The count test keeps item(0) from being asked of an empty list.
        if (!tab && tabs->count() != 0) tab = tabs->item(0);
        auto panels = must(tab ? tab->toolbarPanels() : ws->toolbarPanels(), "toolbarPanels");
        return panels->add(MORVEL_CAM_PANEL_ID, PANEL_NAME, "", false);
    } catch (const std::exception&) {
        morvel::log::step_failed("Finding or adding the Manufacture panel");
        return nullptr;
    }
}

// Works from ids instead of the state slots, so it also clears what an earlier run left behind.
// Each removal is guarded by itself: if one control cannot be deleted, the other panels, the
// definition and the remaining ids are still tried.
void _purge_morvel_ui(const Ptr<host::core::UserInterface>& ui, bool drop_panel) {
    auto [mine, create] = _design_panels(ui);
    Ptr<host::core::ToolbarPanel> cam = _cam_panel(ui, false);
    // The Create panel is swept as well, so an add-in control sitting there goes too. Entries may
    // be null and are skipped in the loop.
    const Ptr<host::core::ToolbarPanel> sweep[] = {mine, create, cam};
    for (std::string_view id : detail::MORVEL_CMD_IDS) {
        // A command's controls go before its definition: the host refuses to
        // delete a definition that a control still references.
        for (const Ptr<host::core::ToolbarPanel>& panel : sweep) {
            if (!panel) continue;
            morvel::log::best_effort(util::format("Removing the control %s", std::string(id)), [&] {
                if (auto ctl = must(panel->controls(), "controls")->itemById(id)) ctl->deleteMe();
            });
        }
        morvel::log::best_effort(util::format("Removing the command %s", std::string(id)), [&] {
            if (auto def = must(ui->commandDefinitions(), "commandDefinitions")->itemById(id)) def->deleteMe();
        });
    }
    // Panels go last, after their controls. The Create panel is left out because the add-in only
    // uses it as a neighbour and does not own it.
    if (drop_panel) {
        for (const Ptr<host::core::ToolbarPanel>& panel : {mine, cam}) {
            if (!panel) continue;
            morvel::log::best_effort("Removing an add-in panel", [&] { panel->deleteMe(); });
        }
    }
}

// Gives three outcomes: both null when no definition exists, a definition with a null control when
// placing failed, or both. Only creating the definition and placing the control are caught here;
// an error in the fallback lookup or in attaching the handler passes to the caller. For example,
// if an id is still taken and creating throws, itemById fetches the old definition and the handler
// is attached to that.
std::pair<Ptr<host::core::CommandDefinition>, Ptr<host::core::CommandControl>> _register_cmd(const Ptr<core::CommandDefinitions>& cmd_defs,
                                            const Ptr<host::core::ToolbarPanel>& panel, std::string_view cmd_id, std::string_view name,
                                            std::string_view tooltip, const fs::path& resources,
                                            const Ptr<host::core::CommandCreatedEventHandler>& handler, const RegisterOptions& opts) {
    Ptr<host::core::CommandDefinition> def;
    try {
        def = must(cmd_defs, "commandDefinitions")->addButtonDefinition(cmd_id, name, tooltip, resources.string());
    } catch (const std::exception&) {
        // A definition left by an earlier run makes creating fail; it is taken below.
        morvel::log::step_failed(util::format("Creating the command %s", std::string(cmd_id)));
        def.reset();
    }
    // Only when creating failed: attaching to a surviving definition first
    // would stack a second created handler on it.
    if (!def) def = must(cmd_defs, "commandDefinitions")->itemById(cmd_id);
    if (!def) return {nullptr, nullptr};
    def->commandCreated().add(handler);
    // The shared list keeps a reference to the handler beyond this call; stop lets go of it
    // through reset_slots.
    state::_handlers.push_back(handler);
    Ptr<host::core::CommandControl> control;
    try {
        // Thrown only to reach the catch below, so a missing panel is logged like a host error and
        // the definition is still returned.
        if (!panel) throw std::invalid_argument("no panel for the control");
        auto controls = must(panel->controls(), "controls");
        // An existing control is reused, so the panel does not get a second button for the same
        // id.
        control = controls->itemById(cmd_id);
        if (!control) control = controls->addCommand(def);
        if (control) control->isPromoted(opts.promoted);
    } catch (const std::exception&) {
        morvel::log::step_failed(util::format("Placing the control %s", std::string(cmd_id)));
    }
    return {def, control};
}

namespace {

// The context-menu flip command and the right-click handler that offers it;
// a failure is logged and start-up goes on without them.
void register_flip_menu(const Ptr<host::core::UserInterface>& ui, const Ptr<host::core::CommandDefinitions>& cmd_defs,
                        const Folders& f) {
    // Becomes true only after the last attaching step, so the success line cannot follow a partial
    // registration.
    bool menu_ready = false;
    try {
        auto now_handler = std::make_shared<morvel::turnover_tool::FlipNowCreatedHandler>();
        // This command gets a definition but no toolbar control, which is why it has no row in the
        // table.
        state::_flip_now_cmd_def = must(cmd_defs, "commandDefinitions")
                                       ->addButtonDefinition(FLIP_NOW_ID, "Morvel Flip", FLIP_NOW_TOOLTIP,
                                                             (f.icon_resources / "flip").string());
        must(state::_flip_now_cmd_def, "addButtonDefinition")->commandCreated().add(now_handler);
        state::_handlers.push_back(now_handler);
        auto menu = std::make_shared<morvel::turnover_tool::MorvelMarkingMenuHandler>();
        state::_marking_menu_handler = menu;
        ui->markingMenuDisplaying().add(menu);
        menu_ready = true;
    } catch (const std::exception& e) {
        // stop removes the handler it finds in this slot. If attaching threw, clearing the slot
        // makes stop skip the removal of a handler that was not added.
        state::_marking_menu_handler = nullptr;
        guarded("Start-up: context-menu failure line", [&] { log_info("Morvel Flip context menu UNAVAILABLE: %s", std::string(e.what())); });
    }
    // The closing line is logged on its own: once the right-click handler
    // is attached its slot must keep it, so that stop can remove it.
    if (menu_ready) guarded("Start-up: context-menu closing line", [] { log_info("Morvel Flip context menu: registered"); });
}

}  // namespace

// The numbered steps depend on their order: icon folders are filled before definitions name them,
// the purge comes before new panels and commands, and a panel exists before its controls. Guarded
// steps may fail without ending start-up. A missing user interface or Design panel ends it early
// without an error.
void run(const Context&) {
    try {
        // 1-2: the user interface, or nothing at all.
        auto app = core::Application::get();
        // Stored at once because both the last-resort message box below and stop read this slot.
        state::_ui = app ? app->userInterface() : nullptr;
        if (!state::_ui) return;
        Ptr<host::core::UserInterface> ui = state::_ui;

        // 3: start line and consent prompt.
        guarded("Start-up: start line", [&] {
            std::string version = morvel::log::_product_version();
            log_info("Morvel starting (v%s)", version);
            morvel::log::prompt_consent_if_needed(ui);
        });
        // 4: the shop's own material libraries.
        guarded("Start-up: material libraries", [&] { morvel::materials::_load_bundled_material_libraries(app); });
        // 5: the standard that was active last time.
        guarded("Start-up: active standard", [] {
            if (auto act = morvel::standards::restore_active(); !act) morvel::log::get_logger().warning("%s", act.reason);
        });

        // 6: folders (paths only).
        Folders f = folders();
        // Holds one entry for each folder named in the command tables. The build command is absent
        // because its folder is empty and it uses the icon set directly.
        std::vector<fs::path> per_command;
        for (std::string_view name : {"takeoff", "photoshoot", "render", "theme", "cam", "flip", "pricing",
                                      "standards", "gcode"})
            per_command.push_back(f.icon_resources / std::string(name));
        // Fills one command's folder with the shared icons. The larger icon is copied last, so
        // finding it means the smaller one was copied before it; a folder that already has
        // 32x32.png is left as it is, custom icons included.
        auto _copy_icons = [&](const fs::path& dest_dir) {
            fs::create_directories(dest_dir);
            if (fs::exists(dest_dir / "32x32.png")) return;
            for (const char* icon : {"16x16.png", "32x32.png"})
                fs::copy_file(f.icon_resources / icon, dest_dir / icon, fs::copy_options::overwrite_existing);
        };
        // 7: icon folders; the first failure ends the step.
        guarded("Start-up: icon folders", [&] {
            // An error in, say, the third folder leaves the later ones unfilled, yet the purge and
            // the registrations still follow.
            for (const fs::path& d : per_command) _copy_icons(d);
        });

        // 8-10: a clean toolbar, then the Design panel.
        _purge_morvel_ui(ui, true);
        // Not tested here; a null collection makes _register_cmd throw at its fallback lookup,
        // which ends start-up in the catch below.
        auto cmd_defs = ui->commandDefinitions();
        state::_panel = _create_morvel_panel(ui);
        if (!state::_panel) return;
        Ptr<host::core::ToolbarPanel> panel = state::_panel;

        // Turns a table row into a live command and fills its two slots. MorvelFlipPiece, for
        // instance, takes its icons from the flip folder, is placed unpromoted, and lands in
        // _turnover_tool_def and _flip_btn_control. The slots are written even when registration
        // gave null, so they do not keep an older reference.
        auto register_row = [&](const Row& r, const Ptr<host::core::ToolbarPanel>& on) {
            fs::path res = r.folder.empty() ? f.icon_resources : f.icon_resources / std::string(r.folder);
            Ptr<host::core::CommandCreatedEventHandler> handler = r.handler();
            auto [def, control] =
                _register_cmd(cmd_defs, on, r.id, r.name, r.tooltip, res, handler, {.promoted = r.promoted});
            *r.def_slot = def;
            *r.control_slot = control;
        };

        // 11-12: the build command and its tool-clip image.
        register_row(row("MorvelBuild"), panel);
        // The banner is only decoration, so an error here must not cost the commands that follow.
        // The slot is tested because registration may have given no definition.
        guarded("Start-up: build command banner", [&] {
            if (state::_cmd_def) state::_cmd_def->toolClipFilename((f.cmd_resources / "banner.png").string());
        });
        // 13-15.
        register_row(row("MorvelTakeoff"), panel);
        register_row(row("MorvelPhotoShoot"), panel);
        // When the switch is off, the render slots are not written and no button appears, though
        // its icon folder is still prepared above.
        if (SHOW_RENDER) register_row(row("MorvelRender"), panel);
        register_row(row("MorvelTheme"), panel);
        register_row(row("MorvelPrepareCAM"), panel);
        register_row(row("MorvelFlipPiece"), panel);

        // 16: the context-menu flip command.
        register_flip_menu(ui, cmd_defs, f);

        // 17-19.
        register_row(row("MorvelPricing"), panel);
        register_row(row("MorvelStandards"), panel);
        // The shop editor hands every change of the active standard to the
        // price book; bound here, not in the editor's defaults, so that it
        // does not include pricing.
        morvel::shop_editor::save_pricing_hook = [](const morvel::standards::Record& pricing) {
            return morvel::quote_tool::_save_book(pricing);
        };
        // Comes last so that a host without a Manufacture workspace loses only the G-code command;
        // the Design commands are already registered when the null return below is taken.
        Ptr<host::core::ToolbarPanel> cam = _cam_panel(ui, true);
        if (!cam) return;
        register_row(gcode_row(), cam);
    } catch (...) {
        std::exception_ptr failure = std::current_exception();
        try {
            report_startup_failure(failure);
        } catch (const std::exception&) {
            // Reached only when reporting itself threw. Without a user interface there is nowhere
            // left to show the text, so the failure ends here.
            if (state::_ui) {
                std::string text = "Add-in run failed:\n" + util::current_trace() +
                                   "\n\nWhile reporting:\n" + util::trace_text(failure);
                state::_ui->messageBox(text);
            }
        }
    }
}

// Can run after a start-up that ended early: every slot it reads may be null, and the purge skips
// what it does not find.
void stop(const Context&) {
    try {
        Ptr<host::core::UserInterface> ui = state::_ui;
        // An empty slot means run did not get as far as storing the interface, or the slots were
        // already reset. Asking the application again still lets the purge clear commands left in
        // the toolbar.
        if (!ui) {
            try {
                auto app = core::Application::get();
                if (app) ui = app->userInterface();
            } catch (const std::exception&) {
                morvel::log::step_failed("Stop: finding the user interface");
                ui = nullptr;
            }
        }
        if (ui) {
            // The cast gives null for an empty slot, so nothing is removed when the context menu
            // was not registered. This has to happen while the slot still holds the handler, hence
            // before reset_slots.
            if (auto menu = std::dynamic_pointer_cast<core::MarkingMenuEventHandler>(state::_marking_menu_handler)) {
                morvel::log::best_effort("Stop: removing the context-menu handler",
                                         [&] { ui->markingMenuDisplaying().remove(menu); });
            }
            _purge_morvel_ui(ui, true);
        }
    } catch (...) {
        // A failing teardown ends there, with a warning; the slots are reset all the same.
        morvel::log::step_failed("Stop");
    }
    // Always forget every reference and release every handler, also after a
    // failure above, so that nothing stays attached through a stale slot.
    state::reset_slots();
    // The hook is set in run and lives outside the state slots, so reset_slots does not cover it
    // as far as this function relies on; it is cleared by hand.
    morvel::shop_editor::save_pricing_hook = nullptr;
}

// Starts from the cut-list tool's defaults and replaces only gather_counts, so hardware is counted
// by the same function the quote tool provides. The MorvelTakeoff row calls this each time it
// makes its handler.
morvel::takeoff_tool::Hooks cut_list_hooks() {
    auto hooks = morvel::takeoff_tool::default_hooks();
    hooks.gather_counts = morvel::quote_tool::_hardware_counts;
    return hooks;
}

}  // namespace morvel::hostlink
