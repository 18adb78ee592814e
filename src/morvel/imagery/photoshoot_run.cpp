/*
 * Runs a photo shoot from the command's inputs to the closing summary. run_shoot calls
 * resolve_shoot, which reads the settings, gathers the scene and plans the shots into a
 * ShootContext, or returns nothing when the shoot should not go on. capture_shoot then works
 * through that context, gathering results in a ShootOutcome and one CaptureRecord per completed
 * shot. A standard exception inside one shot is noted and the next shot follows; one that escapes
 * either stage ends in run_shoot, which logs and shows it. The view is read and the camera markers
 * are hidden before the first shot, and both are put back after the last.
 */
#include "morvel/imagery/photoshoot_run.h"

#include <system_error>
#include <tuple>

#include "host/core/inputs.h"
#include "morvel/core/log.h"
#include "morvel/core/state.h"
#include "morvel/pure/camera/camera_notes.h"
#include "morvel/pure/camera/camera_points.h"
#include "morvel/pure/camera/camera_shots.h"
#include "morvel/imagery/photoshoot_camera.h"
#include "morvel/imagery/photoshoot_capture.h"
#include "morvel/imagery/photoshoot_log.h"
#include "morvel/imagery/photoshoot_scene.h"
#include "util/clock.h"
#include "util/error_trail.h"
#include "util/files.h"
#include "util/format.h"
#include "util/numeric.h"
#include "util/paths.h"
#include "util/text.h"

namespace morvel::photoshoot::detail {

namespace core = host::core;
namespace fs = std::filesystem;

namespace {

// Makes the folder with its parents; an existing folder is no error.
void make_folder(const fs::path& dir) {
    // make_folders answers with a text that is empty on success. Throwing any other answer lets
    // resolve_shoot catch it and fall back to the default folder.
    if (const std::string w = util::make_folders(dir); !w.empty()) throw std::runtime_error(w);
}

// Gives an empty string when the input is missing, is no drop-down or has nothing selected, so
// callers handle all three cases as "no choice".
std::string selected_name(const Inputs& inputs, std::string_view id) {
    auto dd = core::DropDownCommandInput::cast(inputs->itemById(id));
    if (!dd) return {};
    auto item = dd->selectedItem();
    return item ? item->name() : std::string();
}

// The value of a drop-down's selected item; the first row's when no item of
// the table is selected.
template <class T>
T dropdown(const Inputs& inputs, std::string_view id, const Table<T>& table) {
    // The item's displayed name is the key, so a row renamed in the dialog but not in the table
    // falls back to the first row. The table must have at least one row, since front() on an empty
    // one is undefined.
    const auto* v = lookup(table, selected_name(inputs, id));
    return v ? *v : table.front().second;
}

// The fallback counts only when the input is missing or of another type; an unticked box gives
// false even where the fallback is true.
bool boolean(const Inputs& inputs, std::string_view id, bool fallback) {
    auto b = core::BoolValueCommandInput::cast(inputs->itemById(id));
    return b ? b->value() : fallback;
}

// A name shown in a list: control characters as '?', so a bad name cannot
// break the summary's lines.
std::string printable(const std::string& name) {
    std::string out = name;
    // The cast matters where char is signed: the bytes of a UTF-8 letter such as 0xC3 would be
    // negative, compare below 0x20 and be replaced too.
    for (char& c : out)
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) c = '?';
    return out;
}

}  // namespace

// Returns the reason a name cannot become part of a file name, or an empty string when no rule
// objects. capture_shoot asks before it moves the camera and turns a reason into a failed shot.
std::string unsafe_shot_name(const std::string& name) {
    if (name.empty()) return "the shot has no name";
    if (name.find('/') != std::string::npos || name.find('\\') != std::string::npos)
        return "the shot's name holds a path separator";
    // Refused anywhere in the name, so "a..b" is turned down as well.
    if (name.find("..") != std::string::npos) return "the shot's name holds \"..\"";
    for (char c : name)
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) return "the shot's name holds a control character";
    return {};
}

// ============================================================ settings, scene and plan

std::optional<ShootContext> resolve_shoot(const Ptr<core::CommandEventArgs>& args, Ptr<core::UserInterface>& ui) {
    // The steps below build on each other: the points must be settled before the mode is checked,
    // the viewport gives the aspect, and the plan needs points, aspect and layout together.
    ShootContext ctx;
    ctx.app = core::Application::get();
    // The caller's ui is set along with the context's, so run_shoot can still show a message when
    // a later step here throws and no context is returned.
    ctx.ui = ui = ctx.app->userInterface();
    ctx.design = host::fusion::Design::cast(ctx.app->activeProduct());
    if (!ctx.design) {
        ctx.ui->messageBox("No active Fusion design found.");
        return std::nullopt;
    }
    const Inputs inputs = args->command()->commandInputs();
    const fs::path default_dir = util::documents_dir() / "Morvel_PhotoShoots";

    ctx.output_dir = default_dir;
    if (auto s = core::StringValueCommandInput::cast(inputs->itemById("psOutputDir"))) {
        // Input of nothing but white space counts as empty and leaves the default folder in place.
        const std::string typed = util::unicode_strip(s->value());
        if (!typed.empty()) ctx.output_dir = typed;
    }
    try {
        make_folder(ctx.output_dir);
    } catch (const std::exception&) {
        morvel::log::step_failed("Photo shoot: the output folder " + ctx.output_dir.string() + " (the default is used)");
        ctx.ui->messageBox(util::format("Could not use that output folder:\n%s\n\nSaving to the default folder instead:\n%s",
                                        ctx.output_dir.string(), default_dir.string()),
                           TITLE);
        ctx.output_dir = default_dir;
        // This second attempt stands outside the try: if the default folder cannot be made either,
        // the exception ends the shoot in run_shoot.
        make_folder(ctx.output_dir);
    }

    std::tie(ctx.img_w, ctx.img_h) = dropdown(inputs, "psResolution", RES_MAP);
    ctx.fov_room = dropdown(inputs, "psLens", LENS_MAP);
    ctx.eye_z = dropdown(inputs, "psEyeHeight", EYE_MAP);
    ctx.shot_set = dropdown(inputs, "psShotSet", SHOT_SET_MAP);
    ctx.want_outside = boolean(inputs, "psOutside", false);
    ctx.want_exterior = boolean(inputs, "psExterior", false);
    ctx.want_views = boolean(inputs, "psNamedViews", true);
    // With no shot source chosen the layout is shot, not the (absent) points.
    const auto* mode = lookup(MODE_MAP, selected_name(inputs, "psMode"));
    ctx.mode = mode ? *mode : camera::ShotMode::Auto;
    ctx.bracket = dropdown(inputs, "psBracket", BRACKET_MAP);
    ctx.canvas = dropdown(inputs, "psCanvas", CANVAS_MAP);
    ctx.render_quality = dropdown(inputs, "psRenderQuality", QUALITY_MAP);
    ctx.render_budget = RENDER_BUDGET_S;
    ctx.scene_name = selected_name(inputs, "psScene");
    ctx.style_name = selected_name(inputs, "psVisualStyle");

    // Points come from the current selection, else from those kept in the add-in's state. Points
    // and aims fall back separately, so freshly picked points without picked aims are used with
    // the remembered aims.
    ctx.points = _capture_points(inputs, "psPointSel");
    if (ctx.points.empty()) ctx.points = morvel::state::_photoshoot_points;
    ctx.aims = _capture_points(inputs, "psAimSel");
    if (ctx.aims.empty()) ctx.aims = morvel::state::_photoshoot_aims;
    if (util::startswith(selected_name(inputs, "psPointSource"), SAVED_PREFIX)) {
        std::string why;
        camera::SavedPoints saved = camera::load_points(&why);
        if (!why.empty())
            morvel::log::get_logger().warning("Photo shoot: the saved camera points were not read: %s", why);
        // Saved points replace points and aims as a pair, even when the saved aims are empty, so
        // old aims are never mixed with saved points. A saved set without points changes nothing.
        if (!saved.points.empty()) {
            ctx.points = std::move(saved.points);
            ctx.aims = std::move(saved.aims);
        }
    }
    // Checked only now, after selection, state and saved points have all had their turn.
    if (camera::shoots_points(ctx.mode) && ctx.points.empty()) {
        ctx.ui->messageBox(
            "No camera points selected.\n\nPick one or more sketch points, construction points or vertices to stand the "
            "camera on \u2014 or switch the Shots dropdown back to \"Auto (from the layout)\".");
        return std::nullopt;
    }

    ctx.viewport = ctx.app->activeViewport();
    if (!ctx.viewport) {
        ctx.ui->messageBox("No active viewport found.");
        return std::nullopt;
    }
    _restore_camera(ctx.viewport);

    // Without the casts this would be an integer division, and 1920 by 1080 would give 1 instead
    // of 1.778.
    ctx.aspect = static_cast<double>(ctx.img_w) / static_cast<double>(ctx.img_h);
    try {
        const double w = ctx.viewport->width();
        const double h = ctx.viewport->height();
        // A viewport without a size of its own (either side 0 or less)
        // leaves the image's aspect.
        if (w > 0.0 && h > 0.0) {
            const double vp = w / h;
            // The narrower of the two aspects is planned for. With an image of 1.778, a viewport
            // of 1000 by 800 lowers the aspect to 1.25, while one of 2000 by 800 (2.5) leaves it
            // at 1.778.
            if (vp < ctx.aspect) ctx.aspect = vp;
        }
    } catch (const std::exception&) {
        morvel::log::step_failed("Photo shoot: the viewport's size (the image's aspect is used)");
    }

    Scene scene = _gather_boxes(ctx.design);
    ctx.boxes = std::move(scene.boxes);
    ctx.names = std::move(scene.names);
    ctx.source = std::move(scene.source);
    ctx.layout = camera::analyze_scene(ctx.boxes, ctx.names);
    // The outside wish is dropped in Points mode, whatever the box says. Points and aims are
    // handed over in every mode, along with the mode itself.
    ctx.shots = camera::shot_plan(ctx.layout, {.aspect = ctx.aspect,
                                               .shot_set = ctx.shot_set,
                                               .eye_z = ctx.eye_z,
                                               .fov_room = ctx.fov_room,
                                               .outside = ctx.want_outside && ctx.mode != camera::ShotMode::Points,
                                               .points = ctx.points,
                                               .aims = ctx.aims,
                                               .bracket = ctx.bracket,
                                               .mode = ctx.mode});
    // Exterior shots are added on request, and also as a fallback when the plan came out empty.
    if (ctx.want_exterior || ctx.shots.empty()) {
        if (const auto bb = ctx.design->rootComponent()->boundingBox()) {
            // The second argument is one past the shots planned so far: after 12 shots it is 13.
            auto ext = _exterior_shots(bb, static_cast<int>(ctx.shots.size()) + 1);
            ctx.shots.insert(ctx.shots.end(), ext.begin(), ext.end());
        }
    }
    if (ctx.shots.empty()) {
        ctx.ui->messageBox("Nothing to photograph \u2014 the design appears to be empty.");
        return std::nullopt;
    }

    ctx.diag = "scene source: " + ctx.source + "   aspect=" + util::fixed(ctx.aspect, 3) + "\n" +
               camera::probe(ctx.layout, ctx.boxes, ctx.names) + "\n" + camera::describe(ctx.layout, ctx.shots);
    ctx.problems = camera::health(ctx.layout, ctx.shots);
    // Logged before the question below, so the diagnostic is there even when the user stops the
    // shoot.
    morvel::log::get_logger().info("Photo shoot diagnostic:\n%s%s", ctx.diag,
                                   ctx.problems.empty() ? std::string()
                                                        : "\nPROBLEMS:\n  " + util::join(ctx.problems, "\n  "));

    // Asks at most once: the first problem that mentions "OUTSIDE" is shown and the loop ends.
    // Other problems go to the log only.
    for (const auto& problem : ctx.problems) {
        if (!util::contains(problem, "OUTSIDE")) continue;
        try {
            const auto answer = ctx.ui->messageBox(
                util::format("%s\n\nShoot anyway?\n\n(No = stop, so you can press \"Suggest points\" or re-pick inside "
                             "the kitchen.)",
                             problem),
                "Morvel - cameras outside the kitchen", core::MessageBoxButtonTypes::YesNoButtonType,
                core::MessageBoxIconTypes::WarningIconType);
            // Any answer but Yes stops the shoot, not just No.
            if (answer != core::DialogResults::DialogYes) return std::nullopt;
        } catch (const std::exception&) {
            morvel::log::step_failed("Photo shoot: the question about cameras outside the kitchen (the shoot goes on)");
        }
        break;
    }
    // Taken once, after the question, so the images and both log files of a shoot share one stamp
    // however long it runs.
    ctx.timestamp = util::local_time_text("%Y%m%d_%H%M%S");
    // The list is final here, exterior shots included; progress, cancel note and summary all count
    // against this number.
    ctx.total = ctx.shots.size();
    return ctx;
}

// ============================================================ capture and results

std::string shoot_summary(const ShootContext& ctx, const ShootOutcome& out) {
    std::string text = util::format("Layout detected: %s  (%d run(s), %d island(s))\n%d/%d images saved to:\n%s",
                                    layout_label(ctx.layout.type), ctx.layout.runs.size(), ctx.layout.islands.size(),
                                    out.saved.size(), ctx.total, ctx.output_dir.string());
    if (!ctx.points.empty() && camera::shoots_points(ctx.mode))
        text += util::format(
            "\n\n%d camera point(s) x %d setups \u2014 compare the P<n>_ files and keep the setup that reads best.",
            ctx.points.size(), camera::presets_for(ctx.bracket).size());
    if (ctx.want_views)
        text += "\n\nEvery shot is saved as a Named View (\"Morvel ...\") in the browser \u2014 open one and render it "
                "at any quality later.";
    if (canvas_row(ctx.canvas).ray_traced) text += util::format("\n\n%d/%d ray-traced render(s) finished.", out.rendered, ctx.total);
    // Only a frame whose lens was widened as far as it goes "could not fit
    // at the widest lens"; a frame that keeps a narrower lens of its own
    // (a corner view) says its lens.
    std::vector<std::string> cropped, narrower;
    for (const auto& s : ctx.shots) {
        if (s.fits_width) continue;
        // The small tolerance lets a lens that reached the limit through arithmetic still count as
        // widest. A shot without a lens value is listed here too, which also keeps the branch
        // below from reading an empty optional.
        if (!s.fov || *s.fov >= camera::FOV_MAX - 1e-6)
            cropped.push_back(s.name);
        else
            narrower.push_back(s.name + " (" + util::fixed(*s.fov, 0) + "\u00b0)");
    }
    if (!cropped.empty())
        text += util::format(
                    "\n\n%d frame(s) could not fit the full run width even at the widest lens \u2014 the room is "
                    "tight.\n",
                    cropped.size()) +
                util::join(cropped, ", ");
    if (!narrower.empty())
        text += util::format("\n\n%d frame(s) do not show the full run width at their own lens:\n", narrower.size()) +
                util::join(narrower, ", ");
    if (!out.report.notes.empty()) {
        std::vector<std::string> shown;
        // Shows the first 8 notes at most; of 11 notes, the last 3 do not appear in the message.
        for (std::size_t i = 0; i < out.report.notes.size() && i < 8; ++i) shown.push_back("- " + out.report.notes[i]);
        text += "\n\nNotes:\n" + util::join(shown, "\n");
    }
    if (!out.failed.empty()) text += "\n\nFailed shots:\n" + util::join(out.failed, "\n");
    return text;
}

// Takes the context by reference because the viewport in it may be replaced. Scene, style and
// canvas come first, so the view read afterwards, and put back at the end, is the one seen with
// them applied.
void capture_shoot(ShootContext& ctx) {
    ShootOutcome out;
    std::vector<CaptureRecord> records;
    const auto& design = ctx.design;

    _apply_scene(design, ctx.scene_name, out.report);
    _apply_visual_style(ctx.viewport, ctx.style_name, out.report);
    if (canvas_row(ctx.canvas).render_workspace) {
        _activate_render_canvas(design, ctx.app, out.report);
        // Switching to the render canvas may change the active viewport. The old one is kept when
        // none is returned.
        if (auto vp = app_viewport()) ctx.viewport = vp;
    }
    // Bound after the possible switch, so the steps below all work on the viewport chosen above.
    const auto& viewport = ctx.viewport;

    // Stays null for a shoot without ray tracing or when the dialog fails; each later use checks
    // for that.
    Ptr<core::ProgressDialog> prog;
    if (canvas_row(ctx.canvas).ray_traced) {
        try {
            prog = ctx.ui->createProgressDialog();
            if (!prog) throw std::runtime_error("the host made no progress dialog");
            prog->cancelButtonText("Cancel");
            prog->isCancelButtonShown(true);
            // The host fills in %v with the current value and %m with the maximum.
            prog->show(TITLE, "Rendering %v of %m", 0, static_cast<int>(ctx.total), 0);
        } catch (const std::exception&) {
            morvel::log::step_failed("Photo shoot: the progress dialog (the shoot runs without it and cannot be cancelled)");
            prog = nullptr;
        }
    }

    // The view as it is now, lens included, for after the shots.
    const std::optional<HomeCamera> home =
        read_view(viewport, "Photo shoot: the view before the shots could not be read (it will not be put back)");
    // The returned entries are what _restore_camera_markers needs to bring the markers back, so
    // each way out of the loop below must pass them on.
    const std::vector<RestoreEntry> hidden = _hide_camera_markers(design, ctx.points, ctx.aims, out.report);

    // The inner handler keeps a standard exception within its shot. This outer one is for the
    // rest, such as a failing progress dialog call or an exception of another type.
    try {
        std::size_t n = 0;
        for (const auto& shot : ctx.shots) {
            ++n;
            if (prog) {
                if (prog->wasCancelled()) {
                    // n already counts the shot about to start, so n - 1 is the number attempted:
                    // a cancel seen before the third of 12 gives "cancelled after 2 of 12 shots".
                    out.report.note(util::format("cancelled after %d of %d shots", n - 1, ctx.total));
                    break;
                }
                prog->progressValue(static_cast<int>(n));
            }
            try {
                if (const std::string why = unsafe_shot_name(shot.name); !why.empty()) throw std::invalid_argument(why);
                const Readback actual = _apply_shot(viewport, shot);
                // Gives the host a turn to handle pending events before and after the redraw, so
                // the image is taken once the moved camera is on screen.
                core::doEvents();
                viewport->refresh();
                core::doEvents();
                const fs::path path = ctx.output_dir / (ctx.timestamp + "_" + shot.name + ".png");
                const bool ok = viewport->saveAsImageFile(path.string(), ctx.img_w, ctx.img_h);
                // A refused save is not an exception: the named view, the render and the record
                // still follow, and the record carries saved as false.
                if (ok) {
                    out.saved.push_back(shot.name);
                } else {
                    // The host answers only no: the folder says whether it
                    // could take the file.
                    std::string why = util::folder_write_problem(ctx.output_dir);
                    if (why.empty()) why = "the host did not save the image";
                    morvel::log::get_logger().warning("Photo shoot: the shot %s was not saved: %s", printable(shot.name),
                                                      why);
                    out.failed.push_back(printable(shot.name) + " (" + why + ")");
                }
                if (ctx.want_views) _save_named_view(design, viewport->camera(), "Morvel " + shot.name, out.report);
                if (canvas_row(ctx.canvas).ray_traced) {
                    const fs::path rpath = ctx.output_dir / (ctx.timestamp + "_" + shot.name + "_render.png");
                    if (_ray_trace(design, viewport->camera(), rpath, ctx.render_quality, ctx.render_budget, out.report))
                        ++out.rendered;
                }
                // Reached only when nothing above threw, so a shot that ended in the handler below
                // has no entry in the camera log.
                records.push_back(
                    {shot, actual, ok, path.filename().string(), util::round_half_even(_eye_drift(shot, actual), 2)});
            } catch (const std::exception&) {
                const std::string error = util::error_text(std::current_exception());
                morvel::log::step_failed("Photo shoot: the shot " + printable(shot.name));
                out.failed.push_back(printable(shot.name) + " (" + error + ")");
            }
        }
    } catch (...) {
        // The markers must come back even when the shoot breaks off. The exception then goes on,
        // past the log, the saved points and the restored view.
        _restore_camera_markers(hidden);
        throw;
    }
    _restore_camera_markers(hidden);

    if (prog) morvel::log::best_effort("Photo shoot: closing the progress dialog", [&] { prog->hide(); });
    // Also runs after a cancel, with the records made so far.
    _write_camera_log(ctx.output_dir, ctx.timestamp, ctx.layout, records, {ctx.img_w, ctx.img_h});
    // Stores points and aims together, the pair that load_points gives back when a later shoot
    // picks the saved source. A failure costs only a warning.
    if (!ctx.points.empty()) {
        std::string why;
        if (!camera::save_points(ctx.points, ctx.aims, ctx.timestamp, &why))
            morvel::log::get_logger().warning("Photo shoot: the camera points were not saved: %s", why);
    }
    // Skipped when the view could not be read before the shots.
    if (home) put_view(viewport, *home, "Photo shoot: could not put the view back after the shots");

    // Stays empty when no shot failed; otherwise finish gets the failures apart from the full
    // summary.
    std::vector<std::string> attention;
    if (!out.failed.empty()) attention.push_back("Failed shots: " + util::join(out.failed, ", "));
    morvel::log::finish(ctx.ui, TITLE, shoot_summary(ctx, out), attention);
}

void run_shoot(const Ptr<core::CommandEventArgs>& args) {
    // Declared outside the try so that the handler can still reach it. It stays null if the host
    // fails before resolve_shoot sets it.
    Ptr<core::UserInterface> ui;
    try {
        auto ctx = resolve_shoot(args, ui);
        if (ctx) capture_shoot(*ctx);
    } catch (const std::exception&) {
        const std::string text = "Photo shoot failed:\n" + util::current_trace();
        morvel::log::get_logger().write(morvel::log::Level::Error, text);
        // The add-in's own interface pointer is preferred. With neither at hand, the failure is
        // only in the log, which is why that is written first.
        const auto shown = morvel::state::_ui ? morvel::state::_ui : ui;
        // Wrapped so that a failing message box does not throw out of the handler.
        if (shown) morvel::log::best_effort("Photo shoot: showing the failure", [&] { shown->messageBox(text); });
    }
}

}  // namespace morvel::photoshoot::detail
