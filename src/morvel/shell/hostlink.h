// The add-in shell: start-up and shut-down, the two toolbar panels, the sweep
// of everything the add-in put into the host's toolbar, and the registration
// of each command with its created handler.
#pragma once

#include <array>
#include <exception>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <utility>

#include "util/json.h"

#include "host/core/addin.h"
#include "host/core/application.h"
#include "host/core/command.h"
#include "host/core/events.h"
#include "host/core/inputs.h"
#include "host/core/toolbar.h"
#include "host/core/user_interface.h"
#include "host/base.h"
#include "morvel/cutlist/takeoff_tool.h"

namespace morvel::hostlink {

using host::Ptr;

// Build switch: the render command is registered only when it is true.
// (A variable, not a constant, so that tests can switch it.)
inline bool SHOW_RENDER = false;

inline constexpr std::string_view MORVEL_PANEL_ID = "MorvelPanel";
inline constexpr std::string_view MORVEL_CAM_PANEL_ID = "MorvelCamPanel";
inline constexpr std::string_view PANEL_NAME = "Morvel";

namespace detail {
inline constexpr std::string_view DESIGN_WS_ID = "FusionSolidEnvironment";
inline constexpr std::string_view SOLID_TAB_ID = "SolidTab";
inline constexpr std::string_view CREATE_PANEL_ID = "SolidCreatePanel";
inline constexpr std::string_view CAM_WS_ID = "CAMEnvironment";
inline constexpr std::string_view MILLING_TAB_ID = "MillingTab";

// Every command identifier the add-in can create, in the order of the sweep.
inline constexpr std::array<std::string_view, 11> MORVEL_CMD_IDS = {
    "MorvelBuild",     "MorvelTakeoff",      "MorvelPhotoShoot", "MorvelTheme",
    "MorvelRender",    "MorvelPrepareCAM",   "MorvelFlipPiece",  "MorvelFlipPieceNow",
    "MorvelPricing",   "MorvelStandards",    "MorvelPostGcode"};
}  // namespace detail

// Where start-up sends its log lines (already filled in) and its failure
// report. Empty members use the add-in's log service; tests set them to stand
// in for a log service that fails.
struct StartLog {
    std::function<void(const std::string& line)> info;
    std::function<void(std::string_view label, std::exception_ptr failure)> report_exception;
};
inline StartLog _start_log;

// The cut list's hooks as the add-in binds them: the modules' own
// (takeoff_tool::default_hooks) and the supplier order's hardware counts
// from the Pricing command's counter, bound here so that the cut list does
// not include pricing. The dialog's OK and the shop road both take these.
takeoff_tool::Hooks cut_list_hooks();

// The host's context argument of run and stop; it is not read.
using Context = host::AddinContext;

void run(const Context& context = {});
void stop(const Context& context = {});


// The add-in's Design panel and the host's Create panel (each null when
// absent), looked up across every tab of the Design workspace.
std::pair<Ptr<host::core::ToolbarPanel>, Ptr<host::core::ToolbarPanel>> _design_panels(const Ptr<host::core::UserInterface>& ui);
// Adds the Design panel right after the host's Create panel; null on failure.
Ptr<host::core::ToolbarPanel> _create_morvel_panel(const Ptr<host::core::UserInterface>& ui);
// The Manufacture panel, found or (with create) added; null on failure.
Ptr<host::core::ToolbarPanel> _cam_panel(const Ptr<host::core::UserInterface>& ui, bool create = false);
// Deletes every control and definition of the add-in by identifier (controls
// first), and with drop_panel both add-in panels.
void _purge_morvel_ui(const Ptr<host::core::UserInterface>& ui, bool drop_panel = false);

struct RegisterOptions {
    bool promoted = true;
};
// Creates the button definition (or, when creating fails, takes the existing
// one), attaches the created handler, keeps it alive and places the control.
std::pair<Ptr<host::core::CommandDefinition>, Ptr<host::core::CommandControl>> _register_cmd(const Ptr<host::core::CommandDefinitions>& cmd_defs,
                                            const Ptr<host::core::ToolbarPanel>& panel, std::string_view cmd_id, std::string_view name,
                                            std::string_view tooltip, const std::filesystem::path& resources,
                                            const Ptr<host::core::CommandCreatedEventHandler>& handler,
                                            const RegisterOptions& opts = {});

// The folders start-up prepares, from the add-in root.
struct Folders {
    std::filesystem::path cmd_dir, cmd_resources, icon_resources;
};
Folders folders();

}  // namespace morvel::hostlink
