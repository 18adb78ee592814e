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

#include <nlohmann/json.hpp>

#include "host/core/addin.h"
#include "host/core/application.h"
#include "host/core/command.h"
#include "host/core/events.h"
#include "host/core/inputs.h"
#include "host/core/toolbar.h"
#include "host/core/user_interface.h"

namespace morvel::hostlink {

// Build switch: the render command is registered only when it is true.
// (A variable, not a constant, so that tests can switch it.)
inline bool SHOW_RENDER = false;

inline constexpr std::string_view MORVEL_PANEL_ID = "MorvelPanel";
inline constexpr std::string_view _DESIGN_WS_ID = "FusionSolidEnvironment";
inline constexpr std::string_view _SOLID_TAB_ID = "SolidTab";
inline constexpr std::string_view _CREATE_PANEL_ID = "SolidCreatePanel";
inline constexpr std::string_view MORVEL_CAM_PANEL_ID = "MorvelCamPanel";
inline constexpr std::string_view _CAM_WS_ID = "CAMEnvironment";
inline constexpr std::string_view _MILLING_TAB_ID = "MillingTab";
inline constexpr std::string_view PANEL_NAME = "Morvel";

// Every command identifier the add-in can create, in the order of the sweep.
inline constexpr std::array<std::string_view, 11> _MORVEL_CMD_IDS = {
    "MorvelBuild",     "MorvelTakeoff",      "MorvelPhotoShoot", "MorvelTheme",
    "MorvelRender",    "MorvelPrepareCAM",   "MorvelFlipPiece",  "MorvelFlipPieceNow",
    "MorvelPricing",   "MorvelStandards",    "MorvelPostGcode"};

// Where start-up sends its log lines (already filled in) and its failure
// report. Empty members use the add-in's log service; tests set them to stand
// in for a log service that fails.
struct StartLog {
    std::function<void(const std::string& line)> info;
    std::function<void(std::string_view label, std::exception_ptr failure)> report_exception;
};
inline StartLog _start_log;

// The host's context argument of run and stop; it is not read.
using Context = host::AddinContext;

void run(const Context& context = {});
void stop(const Context& context = {});

using UiPtr = std::shared_ptr<host::core::UserInterface>;
using PanelPtr = std::shared_ptr<host::core::ToolbarPanel>;
using DefPtr = std::shared_ptr<host::core::CommandDefinition>;
using ControlPtr = std::shared_ptr<host::core::CommandControl>;

// The add-in's Design panel and the host's Create panel (each null when
// absent), looked up across every tab of the Design workspace.
std::pair<PanelPtr, PanelPtr> _design_panels(const UiPtr& ui);
// Adds the Design panel right after the host's Create panel; null on failure.
PanelPtr _create_morvel_panel(const UiPtr& ui);
// The Manufacture panel, found or (with create) added; null on failure.
PanelPtr _cam_panel(const UiPtr& ui, bool create = false);
// Deletes every control and definition of the add-in by identifier (controls
// first), and with drop_panel both add-in panels.
void _purge_morvel_ui(const UiPtr& ui, bool drop_panel = false);

struct RegisterOptions {
    bool promoted = true;
};
// Creates the button definition (or, when creating fails, takes the existing
// one), attaches the created handler, keeps it alive and places the control.
std::pair<DefPtr, ControlPtr> _register_cmd(const std::shared_ptr<host::core::CommandDefinitions>& cmd_defs,
                                            const PanelPtr& panel, std::string_view cmd_id, std::string_view name,
                                            std::string_view tooltip, const std::filesystem::path& resources,
                                            const std::shared_ptr<host::core::CommandCreatedEventHandler>& handler,
                                            const RegisterOptions& opts = {});

// The folders start-up prepares, from the add-in root.
struct Folders {
    std::filesystem::path cmd_dir, cmd_resources, icon_resources;
};
Folders folders();

}  // namespace morvel::hostlink
