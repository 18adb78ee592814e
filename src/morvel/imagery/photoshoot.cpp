/*
 * Builds the Photo Shoot dialog and answers its events. Opening it clears the shared state,
 * analyses the scene into a layout, adds the inputs and attaches the change, execute and destroy
 * handlers. Each change the code listens to re-reads the selected points and aims into
 * morvel::state, and a button click then either suggests viewpoints or previews the newest point.
 * Suggestions travel through the saved points file, which the preview reads back when the saved
 * set is chosen. The preview moves the user's viewport, and the destroy handler restores the
 * camera. The shoot itself is handed to detail::run_shoot.
 */
#include "morvel/imagery/photoshoot.h"

#include <filesystem>
#include <system_error>

#include "host/core/application.h"
#include "host/core/user_interface.h"
#include "host/fusion/design.h"
#include "morvel/core/docket.h"
#include "morvel/core/log.h"
#include "morvel/core/mode_guard.h"
#include "morvel/core/state.h"
#include "morvel/pure/finish_catalog/constants.h"
#include "morvel/pure/camera/camera_points.h"
#include "morvel/pure/camera/camera_shots.h"
#include "morvel/pure/camera/camera_suggest.h"
#include "morvel/imagery/photoshoot_camera.h"
#include "morvel/imagery/photoshoot_capture.h"
#include "morvel/imagery/photoshoot_run.h"
#include "morvel/imagery/photoshoot_scene.h"
#include "util/format.h"
#include "util/paths.h"
#include "util/text.h"

namespace morvel::photoshoot {

namespace core = host::core;
namespace fs = std::filesystem;

// A type without an entry in LAYOUT_LABEL is shown under its own raw name, so a new layout type
// still gives readable info text before it has a label.
std::string detail::layout_label(std::string_view type) {
    const auto* label = lookup(LAYOUT_LABEL, type);
    return std::string(label ? *label : type);
}

// Sets a button's value back to false. Null inputs, an unknown id or an input of another kind do
// nothing, so it can be called after a handler that failed halfway.
void _press(const Inputs& inputs, std::string_view cid) {
    morvel::log::best_effort("Photo Shoot: releasing a button", [&] {
        if (!inputs) return;
        if (auto b = core::BoolValueCommandInput::cast(inputs->itemById(cid))) b->value(false);
    });
}

// Three points with the note "suggested" give the prefix followed by " points (3, suggested)"; an
// empty note leaves " points (3)", and no points give " points (none yet)" whatever the note.
// Every form must start with SAVED_PREFIX, because saved_set_chosen and _suggest find the entry by
// it.
std::string _saved_label(const std::vector<Vec3>& points, std::string_view when) {
    if (points.empty()) return std::string(detail::SAVED_PREFIX) + " points (none yet)";
    std::string label = util::format("%s points (%d", detail::SAVED_PREFIX, points.size());
    if (!when.empty()) label += ", " + std::string(when);
    return label + ")";
}

namespace {

// Ends inside an open <b> tag: build_dialog appends the layout label, closes the tag, and adds the
// run and island counts before INFO_TAIL. Change the pieces together.
const char* const INFO_HEAD =
    "<b>Photo Shoot</b> &mdash; walk-through images of the kitchen.<br><br>Morvel reads the cabinetry, works out the "
    "layout, and places the camera like a photographer would: standing height, barely tilted (vertical lines stay "
    "vertical, as in SketchUp two-point perspective), at a solved distance, with the lens chosen to fit each subject "
    "&mdash; wider when the room is tight, longer when the subject is small.<br><br><b>Detected: ";
const char* const INFO_TAIL =
    " island(s).<br><br>The set opens with the <b>whole kitchen from the side it opens toward</b>, then works run by "
    "run (left-3/4, frontal, right-3/4), takes each <b>inside corner</b> wide and near, orbits any island, and "
    "finishes with raised 3/4 aerials plus a plan. A long run in a tight room is shot in two overlapping halves. "
    "Frames are numbered in walk order and saved as PNGs with a camera log, ready for Nano Banana rendering.";
const char* const POINT_PROMPT = "Points to stand the camera on \u2014 each is shot with several setups";
const char* const AIM_PROMPT =
    "What the cameras aim at: one point for all, or one per camera point. Leave empty to aim at the nearest "
    "cabinetry automatically.";
const char* const VIEWS_TIP =
    "Every shot becomes a Fusion Named View (\"Morvel <name>\") \u2014 a clickable camera in the browser, "
    "re-renderable later.";

// The drop-downs after the buttons: id, label, items, the item selected at
// first sight.
struct DropDownSpec {
    const char* id;
    const char* label;
    std::vector<std::string_view> items;
    std::string_view selected;
};

// A drop-down of a table: its labels in order, the first selected.
template <class T>
DropDownSpec of_table(const char* id, const char* label, const Table<T>& table) {
    // front() needs a table with at least one row. The spec holds views and not copies, so the
    // label text must outlive it; that matters for setting_dropdowns, whose specs last as long as
    // the program.
    DropDownSpec spec{id, label, {}, table.front().first};
    for (const auto& [item, value] : table) spec.items.push_back(item);
    return spec;
}

// Built on the first call and reused by later dialogs. The order here is the order in the dialog,
// and the first row of each table is its default.
const std::vector<DropDownSpec>& setting_dropdowns() {
    static const std::vector<DropDownSpec> specs = {
        of_table("psBracket", "Setups per Point", detail::BRACKET_MAP),
        of_table("psShotSet", "Auto Shot Set", detail::SHOT_SET_MAP),
        of_table("psLens", "Lens", detail::LENS_MAP),
        of_table("psEyeHeight", "Camera Height", detail::EYE_MAP),
        of_table("psResolution", "Resolution", detail::RES_MAP),
        of_table("psCanvas", "Capture From", detail::CANVAS_MAP),
        of_table("psScene", "Scene", detail::SCENE_PRESETS),
        of_table("psVisualStyle", "Visual Style", detail::VISUAL_STYLES),
        of_table("psRenderQuality", "Render Quality", detail::QUALITY_MAP),
    };
    return specs;
}

void add_dropdown(const Inputs& inputs, const DropDownSpec& spec) {
    auto dd = inputs->addDropDownCommandInput(spec.id, spec.label, core::DropDownStyles::TextListDropDownStyle);
    for (std::string_view item : spec.items) dd->listItems()->add(item, item == spec.selected, "");
}

void add_point_input(const Inputs& inputs, const char* id, const char* label, const char* prompt) {
    auto sel = inputs->addSelectionInput(id, label, prompt);
    // Each filter is tried on its own, so one refusal does not lose the others. The throw turns a
    // false return into the same failure as an exception from the host.
    for (const char* filter : {"SketchPoints", "ConstructionPoints", "Vertices"}) {
        morvel::log::best_effort(util::format("Photo Shoot dialog: the selection filter %s (left out)", filter), [&] {
            if (!sel->addSelectionFilter(filter)) throw std::runtime_error("the host refused the filter");
        });
    }
    // A minimum of 0 lets the dialog be confirmed with nothing selected, and a maximum of 0 means
    // no upper limit.
    sel->setSelectionLimits(0, 0);
}

// The saved points file, its problem (if any) in the log.
camera::SavedPoints load_saved() {
    // A read problem comes back through the string, not as an exception. The result is returned
    // even then, so callers test whether points is empty.
    std::string why;
    camera::SavedPoints saved = camera::load_points(&why);
    if (!why.empty()) morvel::log::get_logger().warning("Photo shoot: the saved camera points were not read: %s", why);
    return saved;
}

// Compares the prefix and not the whole label, since the count and note after it change.
// PICK_LABEL must therefore never begin with SAVED_PREFIX. A missing drop-down or no selected item
// counts as not chosen.
bool saved_set_chosen(const Inputs& inputs) {
    auto dd = core::DropDownCommandInput::cast(inputs->itemById("psPointSource"));
    if (!dd) return false;
    auto item = dd->selectedItem();
    return item && util::startswith(item->name(), detail::SAVED_PREFIX);
}

// The info text's layout: label, runs, islands (none found without a design
// or when the scene cannot be read). Keeps the layout for the preview and
// the suggestion.
struct Seen {
    std::string label = "Nothing found";
    std::size_t runs = 0;
    std::size_t islands = 0;
};
// The fields are filled after the analysis has succeeded, so a failure returns the defaults. The
// stored layout then stays null, as build_dialog left it, and both the preview and the suggestion
// do nothing.
Seen read_scene() {
    Seen seen;
    try {
        auto design = host::fusion::Design::cast(core::Application::get()->activeProduct());
        if (!design) return seen;
        const Scene scene = _gather_boxes(design);
        auto layout = std::make_shared<const camera::Layout>(camera::analyze_scene(scene.boxes, scene.names));
        morvel::state::_photoshoot_layout = layout;
        seen.label = detail::layout_label(layout->type);
        seen.runs = layout->runs.size();
        seen.islands = layout->islands.size();
    } catch (const std::exception&) {
        morvel::log::step_failed("Photo Shoot dialog: reading the scene (\"Nothing found\" is shown)");
    }
    return seen;
}

// The order matters: the mode check comes before any input or handler is added, the state is
// cleared before read_scene stores a new layout, and the handlers are attached last, once their
// inputs exist.
void build_dialog(const Ptr<core::CommandCreatedEventArgs>& args) {
    auto cmd = args->command();
    morvel::docket::attach(cmd);
    const Inputs inputs = cmd->commandInputs();
    morvel::log::best_effort("Photo Shoot dialog: not running when pre-empted",
                             [&] { cmd->isExecutedWhenPreEmpted(false); });
    if (!morvel::mode_guard::require_hybrid(args)) return;

    // Clears what an earlier dialog left, so that its points, layout or camera cannot be used with
    // the design open now.
    morvel::state::_photoshoot_points = {};
    morvel::state::_photoshoot_aims = {};
    morvel::state::_photoshoot_layout = nullptr;
    morvel::state::_photoshoot_home_cam = nullptr;

    morvel::log::best_effort("Photo Shoot dialog: the banner", [&] {
        const fs::path banner = util::resources_dir() / "banner.png";
        // With the error code, exists() reports a file system problem as false instead of
        // throwing; the dialog then has no banner.
        std::error_code ec;
        if (fs::exists(banner, ec)) inputs->addImageCommandInput("psBannerImage", "", banner.string())->isFullWidth(true);
    });
    const Seen seen = read_scene();
    // With nothing detected the middle reads "Nothing found", 0 run(s), 0 island(s). The last two
    // arguments are the height in rows and the read-only flag.
    inputs->addTextBoxCommandInput("psInfo", "",
                                   INFO_HEAD + seen.label + "</b> &mdash; " + std::to_string(seen.runs) + " run(s), " +
                                       std::to_string(seen.islands) + INFO_TAIL,
                                   17, true);
    inputs->addStringValueInput("psOutputDir", "Output Folder",
                                (util::documents_dir() / "Morvel_PhotoShoots").string());
    add_dropdown(inputs, of_table("psMode", "Shots", detail::MODE_MAP));
    // Read here for the label alone: the preview loads the file again, so it sees a set saved
    // while the dialog is open.
    const camera::SavedPoints saved = load_saved();
    auto source = inputs->addDropDownCommandInput("psPointSource", "Camera Points From",
                                                  core::DropDownStyles::TextListDropDownStyle);
    source->listItems()->add(detail::PICK_LABEL, true, "");
    source->listItems()->add(_saved_label(saved.points, saved.saved), false, "");
    add_point_input(inputs, "psPointSel", "Camera Points", POINT_PROMPT);
    add_point_input(inputs, "psAimSel", "Look At", AIM_PROMPT);
    const std::string icons =
        (util::addin_root() / "resources" / std::string(morvel::constants::ICON_SET) / "photoshoot").string();
    // The first false makes this a push button and not a check box. psNamedViews below passes true
    // there and starts ticked.
    inputs->addBoolValueInput("psPreviewBtn", "Preview last point", false, icons, false);
    inputs->addBoolValueInput("psSuggestBtn", "Suggest points", false, "", false);
    for (const auto& d : setting_dropdowns()) add_dropdown(inputs, d);
    inputs->addBoolValueInput("psNamedViews", "Save as Named Views", true, "", true)->tooltip(VIEWS_TIP);
    cmd->setDialogInitialSize(560, 620);

    // Each handler is also put in state::_handlers, whose shared pointer keeps it alive after this
    // function returns, when the events arrive.
    auto on_change = std::make_shared<PhotoShootInputChangedHandler>();
    cmd->inputChanged().add(on_change);
    morvel::state::_handlers.push_back(on_change);
    auto on_execute = std::make_shared<PhotoShootExecuteHandler>();
    cmd->execute().add(on_execute);
    morvel::state::_handlers.push_back(on_execute);
    auto on_destroy = std::make_shared<PhotoShootDestroyHandler>();
    cmd->destroy().add(on_destroy);
    morvel::state::_handlers.push_back(on_destroy);
}

// ---- live preview -----------------------------------------------------------------

void preview(const Inputs& inputs) {
    std::vector<Vec3> points = morvel::state::_photoshoot_points;
    std::vector<Vec3> aims = morvel::state::_photoshoot_aims;
    // A chosen saved set replaces points and aims together, because aims are matched to points by
    // index. If the file gives no points, the picked ones stay in use.
    if (saved_set_chosen(inputs)) {
        camera::SavedPoints saved = load_saved();
        if (!saved.points.empty()) {
            points = std::move(saved.points);
            aims = std::move(saved.aims);
        }
    }
    const auto layout = morvel::state::_photoshoot_layout.get<camera::Layout>();
    if (points.empty() || !layout) return;
    const auto viewport = app_viewport();
    if (!viewport) return;
    // Must come before _apply_shot, or the camera kept for the destroy handler would be the
    // previewed one and not the user's.
    _snapshot_camera(viewport);
    // The newest point looks where the run would have it look: the one aim
    // for all, else the aim at its own position, else its own subject.
    const std::size_t last = points.size() - 1;
    // With three points, last is 2: one aim is used as it is, three aims give aims[2], and two
    // aims leave this empty because 2 < 2 is false.
    std::vector<Vec3> aim;
    if (aims.size() == 1)
        aim = {aims[0]};
    else if (last < aims.size())
        aim = {aims[last]};
    // One point and one preset keep the preview cheap: just the first Quick setup is solved, and
    // the first resulting shot is shown.
    const auto shots =
        camera::point_shots(*layout, {points.back()}, {.aims = aim, .presets = {camera::presets_for(camera::Bracket::Quick).front()}});
    if (shots.empty()) return;
    _apply_shot(viewport, shots.front());
    viewport->refresh();
}

bool is_button(std::string_view cid) { return cid == "psPreviewBtn" || cid == "psSuggestBtn"; }

// Ids outside this list are ignored. The drop-downs in it cause no work of their own beyond the
// fresh capture of points and aims.
bool handled(std::string_view cid) {
    for (std::string_view id : {"psPointSel", "psAimSel", "psMode", "psBracket", "psPointSource", "psPreviewBtn",
                                "psSuggestBtn"})
        if (cid == id) return true;
    return false;
}

}  // namespace

void _suggest(const Inputs& inputs) {
    const auto layout = morvel::state::_photoshoot_layout.get<camera::Layout>();
    if (!layout) return;
    auto& log = morvel::log::get_logger();
    const std::vector<camera::Suggestion> suggestions = camera::suggest_points(*layout);
    // Leaves early, before anything is drawn, saved or selected, so the user's current points
    // survive a scene that yields no suggestion.
    if (suggestions.empty()) {
        log.info("Photo shoot: no viewpoint could be recommended (nothing standable, or no runs detected)");
        return;
    }
    // Parallel lists: aims[i] belongs to points[i]. The preview and the saved file depend on both
    // keeping this order.
    std::vector<Vec3> points, aims;
    for (const auto& s : suggestions) {
        points.push_back(s.point);
        aims.push_back(s.aim);
    }
    // Drawing the points is a convenience. If it fails, the suggestions are still saved and
    // selected below.
    try {
        if (auto design = host::fusion::Design::cast(core::Application::get()->activeProduct()))
            _create_suggested_points(design, suggestions);
    } catch (const std::exception&) {
        log.warning(morvel::log::exc_info, "could not draw the suggested points");
    }
    std::string why;
    if (!camera::save_points(points, aims, "suggested", &why))
        log.warning("Photo shoot: the suggested points were not saved: %s", why);
    morvel::state::_photoshoot_points = points;
    morvel::state::_photoshoot_aims = aims;
    // Selecting the saved entry is what keeps the suggestions in use: the next handled change
    // overwrites the state with the selection inputs, while the preview then reads the saved file.
    if (auto dd = core::DropDownCommandInput::cast(inputs->itemById("psPointSource"))) {
        for (const auto& item : *dd->listItems()) {
            if (!util::startswith(item->name(), detail::SAVED_PREFIX)) continue;
            morvel::log::best_effort("Photo Shoot: renaming the saved set", [&] {
                if (!item->name(_saved_label(points, "suggested"))) throw std::runtime_error("the host refused the name");
            });
            item->isSelected(true);
            break;
        }
    }
    std::vector<std::string> lines;
    int n = 0;
    // Numbering starts at 1 because n is raised before use. A fraction of 0.756 is logged as 76%,
    // and just the first two coordinates of the point are given.
    for (const auto& s : suggestions) {
        std::vector<std::string> sees;
        for (const auto& span : s.sees) sees.push_back(util::format("%s %.0f%%", span.label, span.fraction * 100.0));
        lines.push_back(util::format("  %s%d at (%.0f, %.0f) sees %s", detail::SUGGEST_PREFIX, ++n, s.point[0],
                                     s.point[1], util::join(sees, ", ")));
    }
    log.info("Photo shoot: recommended %d viewpoint(s)\n%s", suggestions.size(), util::join(lines, "\n"));
}

// ============================================================ the handlers

void PhotoShootCreatedHandler::notify(const Ptr<core::CommandCreatedEventArgs>& args) {
    morvel::log::guard("Photo Shoot dialog", [&] {
        try {
            build_dialog(args);
        } catch (const std::exception&) {
            // The dialog opens with what was built; the rest of it is missing.
            morvel::log::get_logger().warning(morvel::log::exc_info, "Photo Shoot dialog: building the dialog failed");
        }
    });
}

void PhotoShootInputChangedHandler::notify(const Ptr<core::InputChangedEventArgs>& args) {
    morvel::log::guard("Photo Shoot input", [&] {
        Inputs inputs;
        std::string cid;
        // Turns true once a real press is seen. The event caused by _press finds the value false
        // and returns first, so one click cannot set off an endless chain of releases.
        bool release = false;
        try {
            cid = args->input()->id();
            inputs = args->inputs();
            if (!handled(cid)) return;
            if (is_button(cid)) {
                auto button = core::BoolValueCommandInput::cast(args->input());
                if (button && !button->value()) return;  // released: the report of our own _press
                release = true;
            }
            // Captured before the branches below, since preview reads this state. _suggest
            // replaces it with its own points afterwards, so the capture must not move behind it.
            morvel::state::_photoshoot_points = _capture_points(inputs, "psPointSel");
            morvel::state::_photoshoot_aims = _capture_points(inputs, "psAimSel");
            if (cid == "psSuggestBtn")
                _suggest(inputs);
            else if (cid == "psPreviewBtn")
                preview(inputs);
        } catch (const std::exception&) {
            morvel::log::get_logger().warning(morvel::log::exc_info, "Photo Shoot: input change failed");
        }
        // A button is let go on every path, so the next click is heard.
        if (release) _press(inputs, cid);
    });
}

void PhotoShootDestroyHandler::notify(const Ptr<core::CommandEventArgs>&) {
    // Destroy comes whether the dialog was confirmed or cancelled, so a previewed camera does not
    // stay behind in either case.
    morvel::log::guard("Photo Shoot destroy", [&] { _restore_camera(app_viewport()); });
}

void PhotoShootExecuteHandler::notify(const Ptr<core::CommandEventArgs>& args) {
    morvel::log::guard("Photo Shoot", [&] { detail::run_shoot(args); });
}

}  // namespace morvel::photoshoot
