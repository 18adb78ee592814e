#include "morvel/cam/prepare_cam.h"

#include <algorithm>
#include <cmath>
#include <exception>
#include <set>
#include <stdexcept>
#include <system_error>
#include <utility>

#include "host/core/geometry.h"
#include "host/core/user_interface.h"
#include "host/fusion/design.h"
#include "morvel/cam/machining_setup.h"
#include "morvel/cam/nest_params.h"
#include "morvel/cam/part_records.h"
#include "morvel/cam/setup_driver.h"
#include "morvel/cam/sheet_records.h"
#include "morvel/cam/tool_inventory.h"
#include "morvel/pure/cam_rules/toolpath_rules.h"
#include "morvel/core/docket.h"
#include "morvel/core/log.h"
#include "morvel/core/mode_guard.h"
#include "morvel/core/state.h"
#include "orvane/dxf.h"
#include "util/clock.h"
#include "util/error_trail.h"
#include "util/files.h"
#include "util/format.h"
#include "util/paths.h"
#include "util/text.h"

namespace morvel::machining_setup {

namespace core = host::core;
namespace fs = std::filesystem;

namespace {

// ---- the dialog's texts -----------------------------------------------------------------

const char* const INFO_TEXT =
    "Prepares SELECTED nested sheets for cutting:\n"
    "\u2022 a Manufacture milling Setup per sheet (stock = sheet + skin)\n"
    "\u2022 a layered DXF per sheet for VCarve / external CAM\n"
    "\n"
    "Select Sheet_N boards, parts on them, or whole \"Nest - ...\" groups \u2014 from any nest layout in this design.";
const char* const SEL_PROMPT = "Select Sheet_N boards, parts, or whole \"Nest - ...\" layout groups";
const char* const SEL_TIP =
    "Pick any mix: Sheet_N boards, individual parts (their board is found automatically), or whole \"Nest - \u2026\" "
    "layout groups \u2014 from any nest in this design.";
const char* const SETUPS_TIP =
    "One Manufacture milling Setup per selected sheet, with the full toolpath set (drills, grooves, cutout, tabs).";
const char* const DXF_TIP =
    "One R12 DXF per sheet (OUTLINE / DADO / DRILL / LABEL layers) for VCarve or other external CAM.";
const char* const GENERATE_TIP =
    "OFF = create the setups and operations but skip the toolpath computation (the slowest step by far) \u2014 "
    "right-click a setup \u2192 Generate later. Useful while iterating on settings.";
const char* const BIT_TIP =
    "The cutout end mill \u2014 seeded with the one that fits the nest's cut gap, so the bit fits between the parts.";
const char* const BOTTOM_TIP =
    "How far every cut-out pass goes below the part's underside, into the spoil board \u2014 boards vary by a few "
    "tenths of a millimetre, and a cut that stops at the nominal underside leaves a thicker board's parts joined.";
const char* const SIDE_TIP = "Stock box side offset \u2014 seeded from the last nest's edge margin.";
const char* const HOLD_TIP =
    "Tabs: EVERY corner, 5 cm from the corner along each edge (8 per rectangular part), then a short removal pass "
    "per tab; shared common-line edges carry no tab (the centerline pass has its own); small parts get 2 mid-edge "
    "tabs. Non-rectangular parts fall back to evenly spaced tabs + a bottom-band pass.\n"
    "Onion skin: the cutout leaves a thin skin so vacuum holds the whole sheet, then one shallow finish pass frees "
    "every part \u2014 the production-shop default on vacuum tables.";
const char* const SMALL_ONLY_TIP =
    "ONLY for machines with a VACUUM TABLE: parts over ~0.5 sq ft (465 cm\u00b2) get NO tabs (vacuum holds them); "
    "small parts keep tabs. Without a vacuum table leave this OFF \u2014 otherwise big parts are held by nothing at "
    "all.";
const char* const STEPDOWN_LABEL = "Max Stepdown (0 = bit \u2212 1 mm)";

const char* const HINGE_ITEMS[] = {"2D Pocket", "Drill"};
const char* const HOLD_ITEMS[] = {"Holding tabs (+ removal passes)", "Onion skin (leave skin, finish pass frees parts)",
                                  "None (vacuum table holds everything)"};
const char* const SHAPE_ITEMS[] = {"Triangular (cutter ramps over \u2014 no retract marks)", "Rectangular"};

// The inputs the holding rules show for tabs, in this order.
const char* const TAB_INPUTS[] = {"camTabShape", "camTabWidth", "camTabHeight", "camTabsSmallOnly"};

using Inputs = Ptr<core::CommandInputs>;

Ptr<core::GroupCommandInput> add_group(const Inputs& inputs, const char* id, const char* label) {
    auto group = inputs->addGroupCommandInput(id, label);
    group->isExpanded(true);
    return group;
}

void add_check(const Inputs& inputs, const char* id, const char* label, bool on, const char* tip = nullptr) {
    auto box = inputs->addBoolValueInput(id, label, true, "", on);
    if (tip) box->tooltip(tip);
}

Ptr<core::ValueCommandInput> add_length(const Inputs& inputs, const char* id, const char* label, double cm) {
    return inputs->addValueInput(id, label, "mm", core::ValueInput::createByReal(cm));
}

template <std::size_t N>
void add_dropdown(const Inputs& inputs, const char* id, const char* label, const char* const (&items)[N],
                  const char* tip = nullptr) {
    auto dd = inputs->addDropDownCommandInput(id, label, core::DropDownStyles::TextListDropDownStyle);
    for (std::size_t i = 0; i < N; ++i) dd->listItems()->add(items[i], i == 0, "");
    if (tip) dd->tooltip(tip);
}

void build_dialog(const Ptr<core::CommandCreatedEventArgs>& args) {
    auto cmd = args->command();
    morvel::docket::attach(cmd);
    cmd->isExecutedWhenPreEmpted(false);
    if (!morvel::mode_guard::require_hybrid(args)) return;

    morvel::log::best_effort("Prepare CAM dialog: the dialog sizes (the host's are kept)", [&] {
        cmd->setDialogMinimumSize(460, 520);
        cmd->setDialogInitialSize(500, 760);
    });
    const Inputs inputs = cmd->commandInputs();

    inputs->addTextBoxCommandInput("camInfo", "", INFO_TEXT, 7, true);
    morvel::log::best_effort("Prepare CAM dialog: the info box at full width", [&] {
        detail::need(inputs->itemById("camInfo"), "info box")->isFullWidth(true);
    });

    auto sel = inputs->addSelectionInput("camSheetSel", "Sheets / Nest Groups", SEL_PROMPT);
    sel->addSelectionFilter("Occurrences");
    sel->addSelectionFilter("Bodies");
    sel->setSelectionLimits(1, 0);
    sel->tooltip(SEL_TIP);

    const Inputs outputs = add_group(inputs, "camGrpOutputs", "Outputs")->children();
    add_check(outputs, "camSetups", "Setups + Toolpaths", true, SETUPS_TIP);
    add_check(outputs, "camDXF", "Layered DXF per Sheet", true, DXF_TIP);
    add_check(outputs, "camGenerateNow", "Generate Toolpaths Now", true, GENERATE_TIP);

    // The nest in the design says its gap; a design without one takes the
    // last nesting run's.
    const auto last = load_nest_params();
    std::optional<orvane::CutGap> gap;
    morvel::log::best_effort("Prepare CAM dialog: the design's nest gap (the last run's is proposed)", [&] {
        if (const auto design = host::fusion::Design::cast(core::Application::get()->activeProduct()))
            gap = design_cut_gap(design);
    });
    const detail::DialogSeeds seeds = detail::dialog_seeds(cutter_for_gap(nullptr, gap ? gap : last.cut_gap), last);
    const Inputs cutting = add_group(inputs, "camGrpCutting", "Cutting")->children();
    add_length(cutting, "camBitDia", "Cutout Bit Diameter", seeds.cutter_cm)->tooltip(BIT_TIP);
    add_length(cutting, "camStockSide", "Stock Side Offset", seeds.side_offset_cm)->tooltip(SIDE_TIP);
    add_length(cutting, "camStepdown", STEPDOWN_LABEL, 0.0);
    add_length(cutting, "camBottomHeight", "Cutout Bottom Height", toolpath_rules::CUTOUT_BELOW_UNDERSIDE_CM)
        ->tooltip(BOTTOM_TIP);
    cutting->addIntegerSpinnerCommandInput("camFinishPasses", "Finishing Passes", 0, 10, 1, 0);

    const Inputs holes = add_group(inputs, "camGrpHoles", "Holes & Hinges")->children();
    add_check(holes, "camExcludeHoles", "Exclude Holes (shelf pins)", false);
    add_check(holes, "camExcludeHinges", "Exclude Hinges", false);
    add_dropdown(holes, "camHingeMode", "Hinge Cups", HINGE_ITEMS);

    const Inputs hold = add_group(inputs, "camGrpHold", "Part Holding")->children();
    add_dropdown(hold, "camHoldMode", "Hold Parts By", HOLD_ITEMS, HOLD_TIP);
    add_dropdown(hold, "camTabShape", "Tab Shape", SHAPE_ITEMS);
    add_length(hold, "camTabWidth", "Tab Width", toolpath_rules::TAB_WIDTH_DEFAULT_CM);
    add_length(hold, "camTabHeight", "Tab Height", toolpath_rules::TAB_HEIGHT_DEFAULT_CM);
    add_check(hold, "camTabsSmallOnly", "Vacuum Holds Large Parts", false, SMALL_ONLY_TIP);
    add_length(hold, "camOnionSkin", "Onion Skin Thickness", toolpath_rules::ONION_SKIN_DEFAULT_CM);

    auto on_execute = std::make_shared<MachiningSetupExecuteHandler>();
    cmd->execute().add(on_execute);
    morvel::state::_handlers.push_back(on_execute);
    auto on_change = std::make_shared<MachiningSetupInputChangedHandler>();
    cmd->inputChanged().add(on_change);
    morvel::state::_handlers.push_back(on_change);

    _sync_cam_visibility(inputs);
}

// ---- reading the dialog -------------------------------------------------------------------

double value_of(const Inputs& inputs, std::string_view id, double fallback) {
    auto v = core::ValueCommandInput::cast(inputs->itemById(id));
    return v ? v->value() : fallback;
}

bool check_of(const Inputs& inputs, std::string_view id, bool fallback) {
    auto b = core::BoolValueCommandInput::cast(inputs->itemById(id));
    return b ? b->value() : fallback;
}

// The lower-cased name of the drop-down's selected item; "" without one.
std::string choice_of(const Inputs& inputs, std::string_view id) {
    auto dd = core::DropDownCommandInput::cast(inputs->itemById(id));
    if (!dd) return "";
    auto item = dd->selectedItem();
    return item ? util::lower(item->name()) : "";
}

// The millimetre text of a length in messages.
std::string mm_text(double cm) { return util::format("%g mm", cm * 10.0); }

// Strips blanks, bullets and line breaks from both ends of a summary line.
std::string strip_attention(std::string_view line) {
    std::u32string s = util::utf8_decode(line);
    auto junk = [](char32_t c) { return c == U' ' || c == U'\n' || c == U'\u2022'; };
    std::size_t b = 0, e = s.size();
    while (b < e && junk(s[b])) ++b;
    while (e > b && junk(s[e - 1])) --e;
    return util::utf8_encode(std::u32string_view(s).substr(b, e - b));
}

}  // namespace

// ============================================================ seeds and settings

detail::DialogSeeds detail::dialog_seeds(std::optional<double> cutter_cm, const toolpath_rules::NestParams& last) {
    DialogSeeds seeds;
    if (cutter_cm && *cutter_cm > 0.0) seeds.cutter_cm = *cutter_cm;
    if (last.margin_cm) seeds.side_offset_cm = *last.margin_cm;
    return seeds;
}

detail::RunSettings detail::read_settings(const Inputs& inputs) {
    RunSettings s;
    s.cutter_cm = value_of(inputs, "camBitDia", toolpath_rules::DEFAULT_CUTOUT_BIT_CM);
    s.want_setups = check_of(inputs, "camSetups", false);
    s.want_dxf = check_of(inputs, "camDXF", false);
    s.want_generate = check_of(inputs, "camGenerateNow", true);
    s.side_offset_cm = value_of(inputs, "camStockSide", 0.0);
    s.exclude_holes = check_of(inputs, "camExcludeHoles", false);
    s.exclude_hinges = check_of(inputs, "camExcludeHinges", false);
    s.stepdown_cm = value_of(inputs, "camStepdown", 0.0);
    s.bottom_height_cm = value_of(inputs, "camBottomHeight", toolpath_rules::CUTOUT_BELOW_UNDERSIDE_CM);
    auto passes = core::IntegerSpinnerCommandInput::cast(inputs->itemById("camFinishPasses"));
    s.finish_passes = passes ? passes->value() : 0;
    s.hinge_mode = cam_choices::hinge_cut_of(choice_of(inputs, "camHingeMode"));
    s.hold_mode = cam_choices::hold_mode_of_item(choice_of(inputs, "camHoldMode"));
    s.tab_shape = util::contains(choice_of(inputs, "camTabShape"), "rect") ? "rectangular" : "triangular";
    s.tabs_small_only = check_of(inputs, "camTabsSmallOnly", false);
    s.onion_skin_cm = value_of(inputs, "camOnionSkin", toolpath_rules::ONION_SKIN_DEFAULT_CM);
    s.tab_width_cm = value_of(inputs, "camTabWidth", toolpath_rules::TAB_WIDTH_DEFAULT_CM);
    s.tab_height_cm = value_of(inputs, "camTabHeight", toolpath_rules::TAB_HEIGHT_DEFAULT_CM);
    return s;
}

std::optional<std::string> detail::refusal(const RunSettings& s) {
    if (!s.want_setups) return std::nullopt;
    struct Length {
        const char* label;
        double cm;
    };
    const Length lengths[] = {{"Cutout Bit Diameter", s.cutter_cm},
                              {"Stock Side Offset", s.side_offset_cm},
                              {STEPDOWN_LABEL, s.stepdown_cm},
                              {"Cutout Bottom Height", s.bottom_height_cm},
                              {"Tab Width", s.tab_width_cm},
                              {"Tab Height", s.tab_height_cm},
                              {"Onion Skin Thickness", s.onion_skin_cm}};
    for (const auto& l : lengths)
        if (!std::isfinite(l.cm)) return util::format("%s must be a number of millimetres.", l.label);
    auto above_zero = [](const char* label, double cm) {
        return util::format("%s must be greater than 0 mm (it is %s).", label, mm_text(cm));
    };
    auto not_negative = [](const char* label, double cm) {
        return util::format("%s must be 0 mm or more (it is %s).", label, mm_text(cm));
    };
    if (s.cutter_cm <= 0.0) return above_zero("Cutout Bit Diameter", s.cutter_cm);
    if (s.stepdown_cm < 0.0) return not_negative(STEPDOWN_LABEL, s.stepdown_cm);
    if (s.bottom_height_cm < 0.0) return not_negative("Cutout Bottom Height", s.bottom_height_cm);
    if (s.hold_mode == HoldMode::Tabs) {
        if (s.tab_width_cm <= 0.0) return above_zero("Tab Width", s.tab_width_cm);
        if (s.tab_height_cm <= 0.0) return above_zero("Tab Height", s.tab_height_cm);
    }
    if (s.hold_mode == HoldMode::Onion && s.onion_skin_cm <= 0.0) return above_zero("Onion Skin Thickness", s.onion_skin_cm);
    return std::nullopt;
}

detail::DriverCall detail::driver_call(const RunSettings& s, std::optional<orvane::CutGap> cut_gap,
                                       std::function<bool(const std::string&)> progress_cb) {
    DriverCall c{.skin_cm = 0.0, .cut_gap = cut_gap, .opt = {}};
    CamSetupOptions& o = c.opt;
    o.progress_cb = std::move(progress_cb);
    o.cutter_cm = s.cutter_cm;
    o.side_offset_cm = s.side_offset_cm;
    o.exclude_holes = s.exclude_holes;
    o.exclude_hinges = s.exclude_hinges;
    o.stepdown_cm = s.stepdown_cm;
    o.bottom_height_cm = s.bottom_height_cm;
    o.finish_passes = s.finish_passes;
    o.hinge_mode = s.hinge_mode;
    o.hold_mode = s.hold_mode;
    o.tab_width_cm = s.tab_width_cm;
    o.tab_height_cm = s.tab_height_cm;
    o.tab_count = 4;
    o.tab_shape = s.tab_shape;
    o.tabs_small_only = s.tabs_small_only;
    o.onion_skin_cm = s.onion_skin_cm;
    o.compression = false;
    o.common_line = true;
    o.entry = "plunge";
    o.generate_toolpaths = s.want_generate;
    return c;
}

detail::SetupsMade detail::run_setup_driver(const Ptr<core::Application>& app, const std::vector<PickedSheet>& picked,
                                            const DriverCall& call, ReadCaches* caches) {
    return _create_cam_setups(app, picked, call.skin_cm, call.cut_gap, call.opt, caches);
}

// ============================================================ the DXF export

fs::path detail::takeoffs_dir() { return util::documents_dir() / "Morvel_Takeoffs"; }

std::string detail::LayoutFolders::folder_of(const std::shared_ptr<const NestLayout>& lay) {
    if (auto it = given_.find(lay.get()); it != given_.end()) return it->second;
    const std::string base = _safe_name(lay ? lay->name : std::string());
    std::string name = base;
    for (int n = 2; std::find(taken_.begin(), taken_.end(), name) != taken_.end(); ++n)
        name = base + "_" + std::to_string(n);
    taken_.push_back(name);
    given_.emplace(lay.get(), name);
    return name;
}

std::vector<std::string> detail::attention_lines(const util::Report& report) {
    std::vector<std::string> out;
    for (const auto& line : report.attention_notes()) out.push_back(strip_attention(line));
    return out;
}

std::string detail::layer_legend(const std::vector<std::string>& layers) {
    if (layers.empty()) return "\nLayers: none written.";
    std::vector<std::string> keys;
    const auto any = [&](std::string_view head) {
        return std::any_of(layers.begin(), layers.end(), [&](const std::string& l) { return l.rfind(head, 0) == 0; });
    };
    if (any(orvane::dxf::CUTOUT_LAYER)) keys.push_back("CUTOUT openings cut through along their loop");
    if (any("DADO_D")) keys.push_back("DADO_D<mm> pocket depth");
    if (any("DADO_THRU")) keys.push_back("DADO_THRU through the board");
    if (any("ROUTE_D")) keys.push_back("ROUTE_D<mm> routed field depth");
    if (any("DRILL_")) keys.push_back("DRILL_<mm>MM hole points");
    std::string out = "\nLayers: " + util::join(layers, ", ");
    if (!keys.empty()) out += " (" + util::join(keys, "; ") + ")";
    return out + ".";
}

void detail::export_dxf(ReadCaches* caches, const std::vector<PickedSheet>& picked,
                        const std::function<bool(const std::string&)>& advance, util::Report& report) {
    const double t_dxf = util::clock().monotonic();
    int n_dxf = 0, missing_tags = 0, no_features = 0;
    std::set<std::string> out_dirs;
    LayoutFolders folders;
    const std::size_t n = picked.size();
    std::vector<std::pair<std::string, std::string>> names;
    for (const PickedSheet& ps : picked)
        names.push_back({ps.lay ? ps.lay->name : std::string(), ps.board_occ->component()->name()});
    const std::vector<std::string> stems = _sheet_stems(names);
    std::vector<orvane::dxf::Entity> written;
    for (std::size_t i = 0; i < n; ++i) {
        const PickedSheet& ps = picked[i];
        const std::string& board = names[i].second;
        if (!advance(util::format("DXF %d/%d \u2014 %s\u2026", i + 1, n, board))) {
            report.warn(util::format("  \u2022 DXF export cancelled after %d file(s).", n_dxf));
            break;
        }
        try {
            const SheetRecords recs = _read_sheet(caches, ps);
            if (!ps.parts.empty() && recs.feats_map.empty()) {
                const bool nested = std::any_of(ps.parts.begin(), ps.parts.end(),
                                                [&](const auto& p) { return _part_meta(caches, p.first)->has_nest; });
                ++(nested ? no_features : missing_tags);
            }
            const fs::path out_dir = takeoffs_dir() / folders.folder_of(ps.lay) / "sheets";
            if (const std::string w = util::make_folders(out_dir); !w.empty()) throw std::runtime_error(w);
            std::vector<std::string> dropped;
            const auto ents = orvane::dxf::sheet_entities(
                recs.sheet, {.features_by_rect = &recs.feats_map, .scale = CM2MM, .warnings = &dropped});
            for (const auto& d : dropped)
                morvel::log::get_logger().warning("Prepare CAM: %s DXF: %s", board, d);
            orvane::dxf::write_dxf(out_dir / (stems[i] + ".dxf"), ents);
            written.insert(written.end(), ents.begin(), ents.end());
            out_dirs.insert(out_dir.string());
            ++n_dxf;
        } catch (const std::exception& e) {
            morvel::log::step_failed("Prepare CAM: the DXF of " + board);
            report.warn(util::escape_controls(util::format("  \u2022 %s DXF failed (%s)", board, e.what())));
        }
    }
    std::vector<std::string> dirs(out_dirs.begin(), out_dirs.end());
    report.note(util::format("\nDXF sheets written: %d (mm) in %.1f s\n%s", n_dxf,
                             util::clock().monotonic() - t_dxf, util::join(dirs, "\n")));
    if (missing_tags > 0)
        report.note(util::format(
            "  \u2022 %d sheet(s) had no feature tags (layout predates feature tagging \u2014 re-run Generate Cut List "
            "to refresh); OUTLINE/LABEL only.",
            missing_tags));
    if (no_features > 0)
        report.note(util::format(
            "  \u2022 %d sheet(s) hold parts without holes or grooves \u2014 OUTLINE/LABEL only.", no_features));
    report.note(detail::layer_legend(orvane::dxf::layers_used(written)));
}

// ============================================================ the execute step

namespace {

// The progress of one run: one dialog for setups and DXF files together.
class RunProgress {
public:
    RunProgress(const Ptr<core::UserInterface>& ui, int total) : total_(total) {
        const bool shown = morvel::log::best_effort("Prepare CAM: the progress dialog (the run goes on without it)", [&] {
            auto dlg = detail::need(ui->createProgressDialog(), "progress dialog");
            dlg->isCancelButtonShown(true);
            if (!dlg->show(detail::TITLE, "Starting\u2026", 0, std::max(1, total_), 0))
                throw std::runtime_error("the host did not show the progress dialog");
            prog_ = dlg;
        });
        if (!shown) prog_ = nullptr;
    }

    // One step: false once the user has pressed Cancel. A dialog that fails
    // to answer counts as going on.
    bool advance(const std::string& msg) {
        ++step_;
        if (!prog_) return true;
        bool go_on = true;
        morvel::log::best_effort("Prepare CAM: a progress step (taken as going on)", [&] {
            if (prog_->wasCancelled()) {
                go_on = false;
                return;
            }
            prog_->progressValue(std::min(step_, std::max(1, total_)));
            prog_->message(msg);
            core::doEvents();
        });
        return go_on;
    }

    void hide() {
        if (!prog_) return;
        morvel::log::best_effort("Prepare CAM: hiding the progress dialog", [&] { prog_->hide(); });
    }

private:
    Ptr<core::ProgressDialog> prog_;
    int step_ = 0;
    int total_ = 0;
};

// The one box a failure that leaves the run shows, before the guard logs it.
void show_failure(const Ptr<core::UserInterface>& ui) {
    const std::string trace = util::current_trace();
    morvel::log::best_effort("Prepare CAM: showing the failure", [&] {
        ui->messageBox(util::format("Prepare CAM failed:\n%s\n\nSetups and DXF files made before the failure are "
                                    "kept; the log has the details.",
                                    trace),
                       detail::TITLE);
    });
}

}  // namespace

void detail::run_prepare_cam(const Ptr<core::CommandEventArgs>& args) {
    auto app = core::Application::get();
    auto design = host::fusion::Design::cast(app->activeProduct());
    auto ui = app->userInterface();
    // Run from the Manufacture workspace (where a run leaves the user) the
    // command would do nothing without a word.
    if (!design) {
        ui->messageBox("Prepare CAM works on the design: switch to the Design workspace and run it again.\n\n"
                       "Nothing was changed.",
                       TITLE);
        return;
    }
    const Inputs inputs = args->command()->commandInputs();

    // What would reach the host is checked before anything else happens.
    const RunSettings s = read_settings(inputs);
    if (auto why = refusal(s)) {
        ui->messageBox(*why + "\n\nNothing was changed.", TITLE);
        return;
    }

    const auto sel_paths = _selection_paths(core::SelectionCommandInput::cast(inputs->itemById("camSheetSel")));
    if (sel_paths.empty()) {
        ui->messageBox("Nothing selected.\n\nPick one or more Sheet_N boards, parts, or whole \"Nest - ...\" groups.",
                       TITLE);
        return;
    }

    // What the command reads, the setup run and the DXF export read through;
    // it ends with the command.
    ReadCaches caches;
    std::optional<RunProgress> progress;
    util::Report report;
    // From here every way out empties the caches and hides the progress
    // dialog; a failure is also shown before it goes to the guard.
    auto clean_up = [&] {
        if (progress) progress->hide();
        caches.new_run();
    };
    try {
        const std::vector<PickedSheet> picked = _resolve_selection(design, sel_paths);
        if (picked.empty()) {
            clean_up();
            ui->messageBox(
                "The selection is not part of a Morvel nest layout.\n\nSelect Sheet_N boards, parts, or \"Nest - ...\" "
                "groups created by Generate Cut List (3D visualization on).",
                TITLE);
            return;
        }
        const int n = static_cast<int>(picked.size());
        report.note(util::format("Morvel \u2014 Prepare CAM (%d sheet(s) selected)", n));
        const int total = (s.want_setups ? n + 1 : 0) + (s.want_dxf ? n : 0);
        progress.emplace(ui, total);
        if (s.want_setups) {
            // The gap the picked sheets were nested with; a nest that says
            // none (no two parts face each other) holds no gap the bit asked
            // must fit.
            const SetupsMade made = SETUP_DRIVER(
                app, picked,
                driver_call(s, nest_cut_gap(picked), [&](const std::string& msg) { return progress->advance(msg); }),
                &caches);
            report.note(util::format("\nManufacture setups created: %d (toolpath ops: %d)", made.n_ok, made.n_ops));
            std::size_t next = 0;  // the next of the driver's attention positions
            for (std::size_t i = 0; i < made.notes.size(); ++i) {
                const bool attention = next < made.attention.size() && made.attention[next] == i;
                if (attention) ++next;
                report.note("  \u2022 " + util::escape_controls(made.notes[i]), attention);
            }
        }
        if (s.want_dxf) export_dxf(&caches, picked, [&](const std::string& msg) { return progress->advance(msg); }, report);
    } catch (...) {
        clean_up();
        show_failure(ui);
        throw;
    }
    clean_up();
    morvel::log::finish(ui, TITLE, util::join(report.notes, "\n"), attention_lines(report));
}

// ============================================================ the handlers

void MachiningSetupExecuteHandler::notify(const Ptr<core::CommandEventArgs>& args) {
    morvel::log::guard("Prepare CAM", [&] { detail::run_prepare_cam(args); });
}

void _sync_cam_visibility(const Inputs& inputs) {
    if (!inputs) return;
    morvel::log::best_effort("Prepare CAM: the hinge-cup visibility", [&] {
        auto exclude = core::BoolValueCommandInput::cast(inputs->itemById("camExcludeHinges"));
        auto mode = inputs->itemById("camHingeMode");
        if (exclude && mode) mode->isVisible(!exclude->value());
    });
    morvel::log::best_effort("Prepare CAM: the holding inputs' visibility", [&] {
        auto hold = HoldMode::Tabs;
        if (auto dd = core::DropDownCommandInput::cast(inputs->itemById("camHoldMode")))
            if (auto item = dd->selectedItem()) hold = cam_choices::hold_mode_of_item(item->name());
        const bool onion = hold == HoldMode::Onion;
        const bool tabs = hold == HoldMode::Tabs;
        for (const char* id : TAB_INPUTS)
            if (auto in = inputs->itemById(id)) in->isVisible(tabs);
        if (auto skin = inputs->itemById("camOnionSkin")) skin->isVisible(onion);
    });
}

void MachiningSetupInputChangedHandler::notify(const Ptr<core::InputChangedEventArgs>& args) {
    morvel::log::guard("Prepare CAM input", [&] { _sync_cam_visibility(args->inputs()); });
}

void MachiningSetupCreatedHandler::notify(const Ptr<core::CommandCreatedEventArgs>& args) {
    morvel::log::guard("Prepare CAM dialog", [&] { build_dialog(args); });
}

}  // namespace morvel::machining_setup
