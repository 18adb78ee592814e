// The Prepare CAM command (MorvelPrepareCAM): its dialog, the rules that
// show and hide the dialog's inputs, and its execute step.
//
// The dialog (created handler) holds an info box, the sheet selection and
// four groups of settings, twenty-three inputs in all; every length input
// holds centimetres and shows millimetres, seeded where it can be from the
// last nesting run (nest_params.h). The execute step reads the dialog once,
// resolves the selection to the nested sheets to machine (sheet_picks.h),
// hands them to the per-sheet setup driver when "Setups + Toolpaths" is
// ticked and writes one layered R12 DXF per sheet when "Layered DXF per
// Sheet" is ticked, under one cancellable progress dialog, and closes with
// one summary through log::finish.
//
// Every handler runs under log::guard with its label ("Prepare CAM dialog",
// "Prepare CAM input", "Prepare CAM"); nothing reaches the host. A failure
// that leaves the execute step after the run has begun is shown to the user
// in one message box (what the driver made so far stays in the document)
// and then logged by the guard.
#pragma once

#include <cstddef>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "host/base.h"
#include "host/core/application.h"
#include "host/core/command.h"
#include "host/core/events.h"
#include "host/core/inputs.h"
#include "morvel/cam/setup_driver.h"
#include "morvel/cam/sheet_picks.h"
#include "morvel/pure/cam_rules/toolpath_rules.h"
#include "util/report.h"

namespace morvel::machining_setup {

using host::Ptr;

// ---- the handlers ------------------------------------------------------------------

// Runs the job when the user confirms the dialog.
class MachiningSetupExecuteHandler : public host::core::CommandEventHandler {
public:
    MachiningSetupExecuteHandler() = default;
    void notify(const Ptr<host::core::CommandEventArgs>& args) override;
};

// Applies the visibility rules to `inputs` (inputs inside groups included):
// "Hinge Cups" is shown unless "Exclude Hinges" is ticked; the four tab
// inputs (Tab Shape, Tab Width, Tab Height, Vacuum Holds Large Parts) are
// shown unless "Hold Parts By" names onion skin or none; "Onion Skin
// Thickness" is shown only for onion skin. With no hold choice (no such
// input, nothing selected) the tab inputs show and the skin hides. A missing
// input is skipped. The hinge rule and the holding rules run apart: a host
// failure ends its own rule where it happened (a warning in the log) and the
// other still runs. Hiding changes no value or selection. Never throws.
void _sync_cam_visibility(const Ptr<host::core::CommandInputs>& inputs);

// Re-applies the visibility rules after every input change.
class MachiningSetupInputChangedHandler : public host::core::InputChangedEventHandler {
public:
    MachiningSetupInputChangedHandler() = default;
    void notify(const Ptr<host::core::InputChangedEventArgs>& args) override;
};

// Builds the dialog each time the command starts: the help page, the
// design-mode guard (a Part or Assembly design gets no inputs and no
// handlers), the sizes, the inputs, the execute and input-changed handlers
// (kept in state::_handlers), then the visibility rules once.
class MachiningSetupCreatedHandler : public host::core::CommandCreatedEventHandler {
public:
    MachiningSetupCreatedHandler() = default;
    void notify(const Ptr<host::core::CommandCreatedEventArgs>& args) override;
};

namespace detail {

// The title of the command's message boxes, progress dialog and summary.
inline constexpr std::string_view TITLE = "Morvel \u2014 Prepare CAM";

// The seeds of "Cutout Bit Diameter" and "Stock Side Offset" (cm): the
// cutter the fit rule picks for the nest's cut gap (cutter_for_gap of the
// design's nest, else of the last nesting run's gap) when there is one and
// it is above 0, else DEFAULT_CUTOUT_BIT_CM; the last run's margin
// (load_nest_params) when it is set (0 and negative values as they are),
// else 0. (The loader already gives none for a negative value, so a dialog
// never opens with one.)
struct DialogSeeds {
    double cutter_cm = toolpath_rules::DEFAULT_CUTOUT_BIT_CM;  // "Cutout Bit Diameter"
    double side_offset_cm = 0.0;
};
DialogSeeds dialog_seeds(std::optional<double> cutter_cm, const toolpath_rules::NestParams& last);

// ---- the run's settings -------------------------------------------------------------

// What the execute step reads from the dialog, before any work. Lengths are
// centimetres, as the host's value inputs hold them. A setting whose input
// is missing keeps the value given here.
struct RunSettings {
    bool want_setups = false;   // "camSetups"
    bool want_dxf = false;      // "camDXF"
    bool want_generate = true;  // "camGenerateNow"
    double cutter_cm = toolpath_rules::DEFAULT_CUTOUT_BIT_CM;  // "camBitDia": the cutout bit asked
    double side_offset_cm = 0.0;
    bool exclude_holes = false;
    bool exclude_hinges = false;
    double stepdown_cm = 0.0;
    double bottom_height_cm = toolpath_rules::CUTOUT_BELOW_UNDERSIDE_CM;  // below the underside
    int finish_passes = 0;
    HingeCut hinge_mode = HingeCut::Drill;  // a pocket when the item names one
    HoldMode hold_mode = HoldMode::Tabs;    // onion before "none" before tabs
    std::string tab_shape = "triangular";  // "rectangular" when the item says "rect"
    bool tabs_small_only = false;
    double onion_skin_cm = toolpath_rules::ONION_SKIN_DEFAULT_CM;
    double tab_width_cm = toolpath_rules::TAB_WIDTH_DEFAULT_CM;
    double tab_height_cm = toolpath_rules::TAB_HEIGHT_DEFAULT_CM;
    bool operator==(const RunSettings&) const = default;
};

// Reads the settings in the dialog's reading order. A drop-down without a
// selected item counts as absent. Host failures reach the caller.
RunSettings read_settings(const Ptr<host::core::CommandInputs>& inputs);

// Why the settings cannot go to the setup driver, as the one message the
// user sees, naming the first offending input (in dialog order) and its
// limit; none when they can. Only a run that makes setups is checked: every
// value must be finite, the bit greater than 0, the stepdown and the bottom
// height 0 or more, the tab width and height greater than 0 in the tabs
// mode, the onion skin greater than 0 in the onion mode. A negative stock
// side offset is allowed (an edge margin may be).
std::optional<std::string> refusal(const RunSettings& s);

// ---- the setup driver as the step calls it -----------------------------------------

// What the step hands the per-sheet setup driver besides the application
// and the picked sheets: the skin and the bit by position, and every one of
// the driver's options, each set by the step whatever the hold mode: the
// dialog's settings and this command's fixed ones (four tabs, no
// compression bit, common line on, plunge entry), several of which differ
// from the driver's own defaults. Lengths are centimetres.
// `cut_gap` is the gap the picked sheets were nested with (nest_cut_gap),
// none when their nest says none (no two parts face each other); the bit
// asked goes in the options.
struct DriverCall {
    double skin_cm = 0.0;
    std::optional<orvane::CutGap> cut_gap;
    CamSetupOptions opt;
};
DriverCall driver_call(const RunSettings& s, std::optional<orvane::CutGap> cut_gap,
                       std::function<bool(const std::string&)> progress_cb);

// What the driver gives back: setups created, toolpath operations created,
// and its notes in order.
using SetupsMade = CamSetupsResult;

// The driver the step calls, reading through the command's caches.
using SetupDriver =
    std::function<SetupsMade(const Ptr<host::core::Application>& app, const std::vector<PickedSheet>& picked,
                             const DriverCall& call, ReadCaches* caches)>;
// The per-sheet setup driver of this module, _create_cam_setups.
SetupsMade run_setup_driver(const Ptr<host::core::Application>& app, const std::vector<PickedSheet>& picked,
                            const DriverCall& call, ReadCaches* caches);
// The driver the execute step calls: run_setup_driver, unless a test has
// put a stand-in here (tests put it back).
inline SetupDriver SETUP_DRIVER = run_setup_driver;

// ---- the DXF export ------------------------------------------------------------------

// <home>/Documents/Morvel_Takeoffs: the DXF export's root.
std::filesystem::path takeoffs_dir();

// The folder names of one run's layouts: each layout (told apart by its
// record) gets its safe name; a later layout whose safe name another layout
// of the run already holds ("Oak/Walnut" and "Oak Walnut" both give
// "Oak_Walnut") gets the first of "<name>_2", "<name>_3", ... that no layout
// of the run holds, so no run writes one layout's sheets over another's.
// The same selection gives the same folders run after run, and a later run
// writes the same paths again.
class LayoutFolders {
public:
    std::string folder_of(const std::shared_ptr<const NestLayout>& lay);

private:
    std::map<const NestLayout*, std::string> given_;
    std::vector<std::string> taken_;
};

// Writes one DXF per picked sheet, in order, into
// takeoffs_dir()/<layout folder>/sheets/<sheet name>.dxf (`_sheet_stems`), replacing
// the file of an earlier run, and appends the export's summary lines:
// cancelled (when `advance` says stop before a sheet), one "DXF failed"
// line per sheet that could not be written (the next sheets are still
// written), the files written with their folders, the sheets without
// machining layers and the layer legend, as notes of `report`. Holes the
// writer leaves out for lying outside their part are logged as warnings.
// The parts are read through `caches` (none: read anew).
void export_dxf(ReadCaches* caches, const std::vector<PickedSheet>& picked,
                const std::function<bool(const std::string&)>& advance, util::Report& report);

// The legend of the layers the files hold (`orvane::dxf::layers_used` of
// every file written): "\nLayers: " and the names, then a key to the
// families present ("DADO_D<mm> pocket depth; DRILL_<mm>MM hole points").
std::string layer_legend(const std::vector<std::string>& layers);

// The attention lines of a summary: every note said with warn() (a warning,
// a failure, a cancellation: the writer decides), with blanks, bullets ("•")
// and line breaks stripped from both ends, in summary order.
std::vector<std::string> attention_lines(const util::Report& report);

// The execute step's whole run (the handler's body under its guard).
void run_prepare_cam(const Ptr<host::core::CommandEventArgs>& args);

}  // namespace detail

}  // namespace morvel::machining_setup
