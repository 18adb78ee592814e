/*
 * Runs the render command: the dialog is built from the saved settings, button clicks change the
 * picked images or store the API key, and OK checks the input, saves it, asks for consent and
 * starts the job. The picked frames and reference photos live in morvel::state rather than in the
 * dialog, so the click handler, the summary texts and the run share them. Inputs are found by id
 * strings, which must agree between the code that builds them and the code that reads them. A
 * failure while building or running is shown in a message box, or logged if there is no user
 * interface; a failed click is only logged.
 */
#include "morvel/imagery/imagery_tool.h"

#include <algorithm>
#include <filesystem>
#include <system_error>

#include "host/base.h"
#include "host/core/application.h"
#include "host/core/user_interface.h"
#include "morvel/core/docket.h"
#include "morvel/core/log.h"
#include "morvel/core/state.h"
#include "morvel/imagery/secret_store.h"
#include "util/error_trail.h"
#include "util/format.h"
#include "util/paths.h"
#include "util/text.h"

namespace morvel::imagery_tool {

namespace core = host::core;
namespace fs = std::filesystem;
namespace rd = morvel::render;

namespace {

const char* const INFO_TEXT =
    "Photorealistic renders of Photo Shoot frames through the OpenAI image API (GPT-Image 2.5, the model behind "
    "ChatGPT Images / Dovir). The frame keeps the geometry, the reference photo gives the look, the Morvel brief is "
    "the prompt. The API is billed separately from a ChatGPT subscription.";
const char* const TIP_FRAMES = "Choose the Photo Shoot images to render (multi-select).";
const char* const TIP_REFS =
    "Choose the rendered kitchen photo(s) whose materials, finishes and lighting the frames should take "
    "(multi-select).";
const char* const TIP_PROMPT =
    "Optional. The Morvel brief (docs/render.md) is always sent; whatever you write here is added to it and WINS on "
    "a contradiction - the brief says black handles, you say gold: gold. Leave empty for the brief as is.";
const char* const TIP_MAX = "A cost guard: never more than this many API calls per OK.";

// 0 and 2 give "s", 1 gives nothing.
std::string plural(std::size_t n) { return n == 1 ? "" : "s"; }

std::string file_name(const std::string& path) { return fs::path(path).filename().string(); }

// A settings value as text ("" when it is missing, null or not text).
std::string saved_text(const rd::Settings& s, const char* key) {
    // The type is tested first because get would throw on a number or null in the settings file.
    auto it = s.find(key);
    return it != s.end() && it->is_string() ? it->get<std::string>() : std::string();
}

// The error_code overload makes an unreachable path count as no directory instead of throwing.
bool is_dir(const std::string& p) {
    std::error_code ec;
    return !p.empty() && fs::is_directory(p, ec);
}

bool is_file(const std::string& p) {
    std::error_code ec;
    return !p.empty() && fs::is_regular_file(p, ec);
}

// Loads the settings; a file that is there but cannot be read leaves a
// warning (the defaults are used).
rd::Settings load_logged() {
    std::string problem;
    rd::Settings s = rd::load_settings(&problem);
    if (!problem.empty())
        morvel::log::get_logger().warning("Morvel Render: the render settings could not be read, defaults used: %s",
                                          problem);
    return s;
}

// What a save could not do goes to the log (never with the key: the reasons
// only name the store and the file).
void log_save(const rd::SaveReport& rep) {
    // The key and the settings file are reported apart, since either can fail while the other
    // succeeds.
    auto& log = morvel::log::get_logger();
    if (rep.key_given && !rep.key_stored)
        log.warning("Morvel Render: the API key was not saved: %s; it is kept nowhere", rep.key_problem);
    if (!rep.file_written) log.warning("Morvel Render: the render settings could not be saved: %s", rep.file_problem);
}

// Leaves callers a single pointer to test, for null inputs as well as for an id that gives no
// input of type T.
template <class T>
Ptr<T> input_as(const Inputs& inputs, std::string_view cid) {
    return inputs ? T::cast(inputs->itemById(cid)) : nullptr;
}

}  // namespace

namespace detail {

namespace {

// emplace keeps the first entry of a repeated label, so labels must be unique within a table.
// std::less<> lets the maps be searched with a string_view.
template <std::size_t N>
std::map<std::string, std::string, std::less<>> label_map(const std::array<rd::Choice, N>& table) {
    std::map<std::string, std::string, std::less<>> out;
    for (const auto& [label, value] : table) out.emplace(label, value);
    return out;
}

}  // namespace

// Leads from the label shown in the drop-down back to the value used in the settings and the job.
// Built once, on first use.
const std::map<std::string, std::string, std::less<>>& MODEL_BY_LABEL() {
    static const auto m = label_map(rd::MODELS);
    return m;
}

const std::map<std::string, std::string, std::less<>>& SIZE_BY_LABEL() {
    static const auto m = label_map(rd::SIZE_MODES);
    return m;
}

}  // namespace detail

// ============================================================ helpers

std::string _default_shoot_dir() { return (util::home_dir() / "Documents" / "Morvel_PhotoShoots").string(); }

// Sets the button back to unpressed. The host may report this write as one more input change,
// which the handler drops because the value is then false.
void _press(const Inputs& inputs, std::string_view cid) {
    morvel::log::best_effort("Morvel Render: releasing a button", [&] {
        if (auto b = input_as<core::BoolValueCommandInput>(inputs, cid)) b->value(false);
    });
}

// Stripping lets a key pasted with a line break work and makes a field of blanks count as empty.
std::string _str(const Inputs& inputs, std::string_view cid) {
    auto s = input_as<core::StringValueCommandInput>(inputs, cid);
    return s ? util::unicode_strip(s->value()) : std::string();
}

// A failed write is logged and not passed on, so the action around it still completes.
void _set_str(const Inputs& inputs, std::string_view cid, std::string_view value) {
    morvel::log::best_effort("Morvel Render: setting a text field", [&] {
        if (auto s = input_as<core::StringValueCommandInput>(inputs, cid)) s->value(value);
    });
}

void _set_text(const Inputs& inputs, std::string_view cid, std::string_view text) {
    morvel::log::best_effort("Morvel Render: setting a text box", [&] {
        if (auto t = input_as<core::TextBoxCommandInput>(inputs, cid)) t->text(text);
    });
}

// An empty result covers a missing drop-down and one without a selection; run_render then falls
// back to the saved value or the default.
std::string _dd_selected(const Inputs& inputs, std::string_view cid) {
    auto dd = input_as<core::DropDownCommandInput>(inputs, cid);
    if (!dd) return {};
    auto item = dd->selectedItem();
    return item ? item->name() : std::string();
}

// The lower bound of 1 matters to run_render, which takes the first shot without another check. 10
// also stands when the spinner is absent.
int _max_shots(const Inputs& inputs) {
    int n = 10;
    morvel::log::best_effort("Morvel Render: reading Max frames (10 is used)", [&] {
        if (auto sp = input_as<core::IntegerSpinnerCommandInput>(inputs, "rdMax")) n = std::max(1, sp->value());
    });
    return n;
}

// Returns a copy, so later clicks do not alter a list that a caller is working through.
std::vector<std::string> _references() { return morvel::state::_render_refs; }

// Rebuilds all three texts from the state and the spinner. Call it after any change to the picked
// lists or to Max frames, as nothing else updates them.
void _refresh_summary(const Inputs& inputs) {
    const std::vector<std::string> frames = morvel::state::_render_rows;
    const std::vector<std::string> refs = _references();
    std::string ftext;
    if (frames.empty()) {
        ftext = "No frames picked yet - click \"Pick frames...\" and choose the Photo Shoot images to render.";
    } else {
        std::vector<std::string> lines{util::format("%d frame%s picked:", frames.size(), plural(frames.size()))};
        for (const auto& f : frames) lines.push_back(file_name(f));
        ftext = util::join(lines, "\n");
    }
    std::string rtext;
    if (refs.empty()) {
        rtext = "No reference photo yet - click \"Pick reference photos...\" and choose the rendered kitchen(s) whose "
                "look the frames should take.";
    } else {
        std::vector<std::string> lines{util::format("%d reference photo%s:", refs.size(), plural(refs.size()))};
        for (const auto& r : refs) lines.push_back(file_name(r));
        rtext = util::join(lines, "\n");
    }
    const int k = _max_shots(inputs);
    const std::string hint = util::format(
        "Up to %d frame%s render per OK (Max frames, in Engine); each is billed to your OpenAI account.", k,
        plural(static_cast<std::size_t>(k)));
    _set_text(inputs, "rdFrameList", ftext);
    _set_text(inputs, "rdRefList", rtext);
    _set_text(inputs, "rdHint", hint);
}

// `save` is the report of a save just tried, or null when there was none. The refused key is
// handled first because rd::api_key() may still find an earlier key, and the text would then claim
// the new one was saved.
void _key_status(const Inputs& inputs, const rd::SaveReport* save) {
    std::string text;
    if (save && save->key_given && !save->key_stored) {
        text = "API key: NOT SAVED - " + save->key_problem +
               ", so the key is stored nowhere. It stays in the Key field for this run; paste it again next time or "
               "set OPENAI_API_KEY.";
    } else if (const std::string key = rd::api_key(); !key.empty()) {
        // The key passes through mask_key, so it is not put in the status box as it stands.
        text = util::format("API key: saved (%s). Paste a new one above and Save key to replace it.", rd::mask_key(key));
    } else {
        text = "API key: NOT SET. Paste a key from " + std::string(rd::ACCOUNT_SITE) + " and click Save key.";
        // Tells the user before they type anything that a key could not be kept on this machine.
        if (const rd::StoredKey stored = rd::stored_key(); !stored.problem.empty())
            text += " A key cannot be kept here: " + stored.problem + ".";
    }
    _set_text(inputs, "rdKeyStatus", text);
}

// No value means cancelled or failed; an empty list means that none of the chosen files qualified.
// Both callers keep their earlier pick in either case.
std::optional<std::vector<std::string>> _pick_images(const Ptr<core::UserInterface>& ui, std::string_view title,
                                                     std::string_view start_dir) {
    try {
        auto dialog = ui->createFileDialog();
        dialog->title(title);
        dialog->filter(detail::IMAGE_FILTER);
        dialog->isMultiSelectEnabled(true);
        // A folder that is empty or gone is not passed on, which leaves the starting place to the
        // host.
        if (is_dir(std::string(start_dir))) dialog->initialDirectory(start_dir);
        if (dialog->showOpen() != core::DialogResults::DialogOK) return std::nullopt;
        std::vector<std::string> files;
        try {
            files = dialog->filenames();
        } catch (const std::exception&) {
            morvel::log::step_failed("Morvel Render: the list of chosen files (the one chosen file is used)");
            if (std::string one = dialog->filename(); !one.empty()) files = {one};
        }
        std::vector<std::string> kept;
        // Takes files of a known image type only and leaves out what is_output recognises, so
        // earlier renders, which are saved beside the frames, do not go in again as frames or
        // references.
        for (const auto& f : files)
            if (!f.empty() && rd::mime_for(f) && !rd::is_output(f)) kept.push_back(f);
        return kept;
    } catch (const std::exception&) {
        morvel::log::get_logger().warning(morvel::log::exc_info, "Morvel Render: file dialog failed");
        return std::nullopt;
    }
}

void _pick_frames(const Ptr<core::UserInterface>& ui) {
    // "shoot_dir" is written by run_render from the first frame of a run, so the dialog reopens
    // where the last frames came from.
    std::string d = saved_text(load_logged(), "shoot_dir");
    if (!is_dir(d)) d = _default_shoot_dir();
    auto picked = _pick_images(ui, "Pick the Photo Shoot frames to render", d);
    if (!picked || picked->empty()) return;
    // The order counts: a run capped by Max frames takes the images from the front of this list.
    rd::detail::sort_shots(*picked);
    // The new pick replaces the earlier one; it is not added to it.
    morvel::state::_render_rows = std::move(*picked);
}

void _pick_references(const Ptr<core::UserInterface>& ui) {
    // Starts beside the first current reference, if there is one.
    const std::vector<std::string> cur = morvel::state::_render_refs;
    const std::string start = cur.empty() ? std::string() : fs::path(cur.front()).parent_path().string();
    auto picked = _pick_images(ui, "Pick the reference photo(s) - the look to copy", start);
    if (!picked || picked->empty()) return;
    // One of the MAX_IMAGES places is left for the frame itself. References beyond the rest are
    // dropped from the end.
    if (picked->size() > static_cast<std::size_t>(rd::MAX_IMAGES - 1)) picked->resize(rd::MAX_IMAGES - 1);
    morvel::state::_render_refs = std::move(*picked);
}

// ============================================================ input changes

void RenderInputChangedHandler::notify(const Ptr<core::InputChangedEventArgs>& args) {
    morvel::log::guard("Morvel Render input", [&] {
        Inputs inputs;
        std::string cid;
        // True from the moment a click is accepted until its normal release, so the catch block
        // knows whether the button is still down.
        bool release = false;
        try {
            cid = args->input()->id();
            inputs = args->inputs();
            if (std::find(detail::BUTTONS.begin(), detail::BUTTONS.end(), cid) != detail::BUTTONS.end()) {
                auto button = core::BoolValueCommandInput::cast(args->input());
                if (button && !button->value()) return;  // the report of our own release
                release = true;
                auto ui = core::Application::get()->userInterface();
                if (cid == "rdPickFrames") {
                    _pick_frames(ui);
                } else if (cid == "rdClearFrames") {
                    morvel::state::_render_rows = {};
                } else if (cid == "rdPickRefs") {
                    _pick_references(ui);
                } else if (cid == "rdClearRefs") {
                    morvel::state::_render_refs = {};
                } else if (cid == "rdSaveKey") {
                    const std::string typed = _str(inputs, "rdApiKey");
                    rd::SaveReport rep;
                    // With an empty field nothing is saved, and the click only refreshes the
                    // status line.
                    if (!typed.empty()) {
                        rd::save_settings(rd::Json{{"api_key", typed}}, &rep);
                        log_save(rep);
                        // A key the store did not take stays in the field, so
                        // that OK can still use it for this run.
                        if (rep.key_stored) _set_str(inputs, "rdApiKey", "");
                    }
                    // The report is passed on only if a save was tried; otherwise the status
                    // describes the key found at present.
                    _key_status(inputs, typed.empty() ? nullptr : &rep);
                }
                // Cleared before the release, so an error in the summary below does not release
                // the button a second time.
                release = false;
                _press(inputs, cid);
                _refresh_summary(inputs);
            } else if (cid == "rdMax") {
                _refresh_summary(inputs);
            }
        } catch (const std::exception&) {
            morvel::log::get_logger().warning(morvel::log::exc_info, "Morvel Render: input change failed");
            // A failed action still lets go of its button, so the next click
            // is heard.
            if (release) _press(inputs, cid);
        }
    });
}

// ============================================================ the run

namespace {

std::string no_key_message() {
    return "No OpenAI API key.\n\nPaste a key from " + std::string(rd::ACCOUNT_SITE) +
           " into \"Key\" and click Save key (or set the OPENAI_API_KEY environment variable).\n\nNote: the API is "
           "billed separately from a ChatGPT subscription.";
}

// The checks for key, frames and reference files come first, and each returns before anything is
// saved. The settings are saved before the question is asked, so answering No still keeps them.
void run_render(const Ptr<core::CommandEventArgs>& args) {
    auto ui = core::Application::get()->userInterface();
    const Inputs inputs = args->command()->commandInputs();
    const rd::Settings saved = load_logged();

    const std::string typed_key = _str(inputs, "rdApiKey");
    // A typed key wins over the stored one and serves this run even if it cannot be stored.
    const std::string key = typed_key.empty() ? rd::api_key(&saved) : typed_key;
    if (key.empty()) {
        ui->messageBox(no_key_message(), TITLE);
        return;
    }
    const std::vector<std::string> frames = morvel::state::_render_rows;
    if (frames.empty()) {
        ui->messageBox("No frames picked.\n\nClick \"Pick frames...\" and choose the Photo Shoot images to render.",
                       TITLE);
        return;
    }
    const int mx = _max_shots(inputs);
    const bool capped = frames.size() > static_cast<std::size_t>(mx);
    // With 12 frames picked and a maximum of 10, `shots` holds the first 10 and `capped` is true.
    // It cannot be empty, since `frames` is not and mx is at least 1.
    const std::vector<std::string> shots(frames.begin(), frames.begin() + std::min<std::size_t>(frames.size(), mx));

    const std::vector<std::string> refs = _references();
    // Files may have been moved since they were picked. One missing reference stops the run, as
    // going on without it would change the look of every frame.
    std::vector<std::string> missing;
    for (const auto& r : refs)
        if (!is_file(r)) missing.push_back(r);
    if (!missing.empty()) {
        ui->messageBox("Reference photo not found:\n" + util::join(missing, "\n"), TITLE);
        return;
    }

    // Saved and sent as typed; it is stripped only to word the question below.
    std::string user_extra;
    if (auto box = input_as<core::TextBoxCommandInput>(inputs, "rdPrompt")) user_extra = box->text();

    std::string model;
    // The drop-down gives a label that must be translated. If it is unknown, the saved value is
    // used, then the default. Quality needs no table because its labels are the values themselves.
    if (auto it = detail::MODEL_BY_LABEL().find(_dd_selected(inputs, "rdModel")); it != detail::MODEL_BY_LABEL().end())
        model = it->second;
    else
        model = saved_text(saved, "model").empty() ? std::string(rd::DEFAULT_MODEL) : saved_text(saved, "model");
    std::string quality = _dd_selected(inputs, "rdQuality");
    if (quality.empty())
        quality = saved_text(saved, "quality").empty() ? std::string(rd::DEFAULT_QUALITY) : saved_text(saved, "quality");
    std::string size_mode;
    if (auto it = detail::SIZE_BY_LABEL().find(_dd_selected(inputs, "rdSize")); it != detail::SIZE_BY_LABEL().end())
        size_mode = it->second;
    else
        size_mode = saved_text(saved, "size_mode").empty() ? std::string(rd::DEFAULT_SIZE_MODE)
                                                           : saved_text(saved, "size_mode");

    rd::Json update = rd::Json::object();
    // May be empty; rep.key_given tells afterwards whether the save dealt with a key.
    update["api_key"] = typed_key;
    update["prompt"] = user_extra;
    update["model"] = model;
    update["quality"] = quality;
    update["size_mode"] = size_mode;
    update["references"] = refs;
    update["shoot_dir"] = fs::path(shots.front()).parent_path().string();
    update["max_shots"] = mx;
    rd::SaveReport rep;
    rd::save_settings(update, &rep);
    log_save(rep);
    std::vector<std::string> attention;
    // The field is emptied just below, so the closing message has to tell the user that the key
    // must be pasted again next time.
    if (!typed_key.empty() && rep.key_given && !rep.key_stored)
        attention.push_back("The key typed in the dialog was used for this run only and is stored nowhere: " +
                            rep.key_problem);
    // Emptied whether or not the key was stored; `key` still holds it for this run.
    _set_str(inputs, "rdApiKey", "");

    std::string question = util::format("Render %d frame%s with %s at %s quality?", shots.size(), plural(shots.size()),
                                        model, quality);
    // For 12 picked and a maximum of 10 this adds "(12 picked, capped at Max frames = 10)".
    if (capped) question += util::format("\n(%d picked, capped at Max frames = %d)", frames.size(), mx);
    std::vector<std::string> ref_names;
    for (const auto& r : refs) ref_names.push_back(file_name(r));
    question += "\n\nReference photo" + plural(refs.size()) + ": " +
                (refs.empty() ? std::string("none (brief only)") : util::join(ref_names, ", "));
    question += std::string("\nPrompt: the Morvel brief") +
                (util::unicode_strip(user_extra).empty() ? " as is" : " + your prompt");
    question += "\n\nEach frame is one image-edit call billed to your OpenAI account (typically a few tens of cents "
                "per 1.5K frame at high quality).";
    // Any answer other than Yes ends here, before render_job is called.
    if (ui->messageBox(question, TITLE, core::MessageBoxButtonTypes::YesNoButtonType,
                       core::MessageBoxIconTypes::QuestionIconType) != core::DialogResults::DialogYes)
        return;

    // Stays null if the dialog cannot be made; the job then runs without progress and cannot be
    // cancelled from here.
    Ptr<core::ProgressDialog> prog;
    try {
        prog = ui->createProgressDialog();
        prog->cancelButtonText("Cancel");
        prog->isCancelButtonShown(true);
        prog->show(TITLE, "Rendering %v of %m", 0, static_cast<int>(shots.size()), 0);
    } catch (const std::exception&) {
        morvel::log::step_failed("Morvel Render: the progress dialog (the job runs without it)");
        prog = nullptr;
    }
    // Returning false asks the job to stop. A failure of the dialog itself returns true, so a
    // display problem does not end a run under way.
    auto progress = [&](int i, int, const std::string& msg) {
        if (!prog) return true;
        try {
            if (prog->wasCancelled()) return false;
            prog->progressValue(i);
            // util::format turns each %% into a single percent sign, leaving %v and %m for the
            // host to fill with the current and the highest value. The text given to show() does
            // not pass through format and has them single.
            prog->message(util::format("Rendering %%v of %%m - %s", msg));
            // A click on Cancel can only arrive while events are processed, hence the second check
            // right after this call.
            core::doEvents();
            return !prog->wasCancelled();
        } catch (const std::exception&) {
            morvel::log::step_failed("Morvel Render: the progress dialog (the job goes on)");
            return true;
        }
    };

    // Put together from the choices above and not read back from the file, so the job uses them
    // even when saving failed.
    rd::Settings cfg = rd::Settings::object();
    cfg["api_key"] = key;
    cfg["model"] = model;
    cfg["quality"] = quality;
    cfg["size_mode"] = size_mode;
    cfg["output_format"] = "png";
    const rd::JobSummary job = rd::render_job(shots, refs, user_extra, cfg, {.progress_cb = progress});
    // Taken down before the closing message; if that fails, the results are still reported.
    if (prog) morvel::log::best_effort("Morvel Render: hiding the progress dialog", [&] { prog->hide(); });
    for (const auto& note : job.notes) morvel::log::get_logger().warning("Morvel Render: %s", note);

    // Failed frames and a cancel reach the user as attention lines, whereas the job's notes go
    // only to the log.
    for (const auto& [frame, reason] : job.failed) attention.push_back(file_name(frame) + ": " + reason);
    // Counts frames written, not tried: "cancelled after 3 of 10 frames" means three images were
    // saved.
    if (job.cancelled)
        attention.push_back(util::format("cancelled after %d of %d frames", job.written.size(), shots.size()));
    std::string details = rd::describe(job, cfg);
    if (!job.written.empty())
        details += "\n\nSaved beside the frames:\n" + fs::path(job.written.front()).parent_path().string();
    morvel::log::finish(ui, TITLE, details, attention);
}

// ============================================================ the dialog

void add_choice(const Ptr<core::DropDownCommandInput>& dd, std::string_view label, bool selected) {
    dd->listItems()->add(label, selected);
}

// The picked lists are set before the inputs are made, and the texts that depend on both are
// filled last.
void build_dialog(const Ptr<core::CommandCreatedEventArgs>& args) {
    ensure_key_store();
    auto cmd = args->command();
    morvel::docket::attach(cmd);
    // Without this, starting another command over the open dialog could set off run_render as if
    // OK had been clicked.
    morvel::log::best_effort("Morvel Render dialog: not running when pre-empted",
                             [&] { cmd->isExecutedWhenPreEmpted(false); });
    const Inputs inputs = cmd->commandInputs();
    // The list outlives the dialog, so frames picked last time would otherwise still be there.
    morvel::state::_render_rows = {};
    const rd::Settings saved = load_logged();
    std::vector<std::string> refs;
    // Saved references whose file is gone are left out here; otherwise OK would stop at "Reference
    // photo not found".
    if (auto it = saved.find("references"); it != saved.end() && it->is_array())
        for (const auto& r : *it)
            if (r.is_string() && is_file(r.get<std::string>())) refs.push_back(r.get<std::string>());
    morvel::state::_render_refs = refs;

    morvel::log::best_effort("Morvel Render dialog: the banner", [&] {
        const fs::path banner = util::resources_dir() / "banner.png";
        std::error_code ec;
        if (fs::exists(banner, ec)) inputs->addImageCommandInput("rdBannerImage", "", banner.string())->isFullWidth(true);
    });
    inputs->addTextBoxCommandInput("rdInfo", "", INFO_TEXT, 3, true);

    auto key_group = inputs->addGroupCommandInput("rdKeyGroup", "OpenAI API key");
    // Open only while no key is found, when the user has to enter one.
    key_group->isExpanded(rd::api_key(&saved).empty());
    auto kg = key_group->children();
    // Starts empty even when a key is stored: an empty field on OK means that the stored key is
    // used.
    auto key_field = kg->addStringValueInput("rdApiKey", "Key", "");
    if (!key_field->isPassword(true))
        morvel::log::get_logger().warning("Morvel Render dialog: the host shows the Key field's text in the clear");
    // The first false makes this a push button instead of a check box; the last one is its
    // unpressed state.
    kg->addBoolValueInput("rdSaveKey", "Save key", false, "", false);
    kg->addTextBoxCommandInput("rdKeyStatus", "", "", 2, true);
    _key_status(inputs);

    auto frames_group = inputs->addGroupCommandInput("rdFramesGroup", "Frames to render");
    frames_group->isExpanded(true);
    auto fg = frames_group->children();
    fg->addBoolValueInput("rdPickFrames", "Pick frames...", false, "", false)->tooltip(TIP_FRAMES);
    fg->addBoolValueInput("rdClearFrames", "Clear picked frames", false, "", false);
    // Left blank, like the hint and the reference list, until _refresh_summary fills them at the
    // end.
    fg->addTextBoxCommandInput("rdFrameList", "", "", 6, true);
    fg->addTextBoxCommandInput("rdHint", "", "", 2, true);

    auto style_group = inputs->addGroupCommandInput("rdStyleGroup", "Style");
    style_group->isExpanded(true);
    auto sg = style_group->children();
    sg->addBoolValueInput("rdPickRefs", "Pick reference photos...", false, "", false)->tooltip(TIP_REFS);
    sg->addBoolValueInput("rdClearRefs", "Clear reference photos", false, "", false);
    sg->addTextBoxCommandInput("rdRefList", "", "", 3, true);
    // The saved additions go in as plain text: what the user typed, not markup.
    auto prompt_box = sg->addTextBoxCommandInput("rdPrompt", "Prompt", "", 6, false);
    prompt_box->text(saved_text(saved, "prompt"));
    prompt_box->tooltip(TIP_PROMPT);

    auto engine_group = inputs->addGroupCommandInput("rdEngineGroup", "Engine");
    engine_group->isExpanded(false);
    auto eg = engine_group->children();
    // A setting that is missing, empty or not text gives the default.
    auto current = [&](const char* key, std::string_view fallback) {
        std::string v = saved_text(saved, key);
        return v.empty() ? std::string(fallback) : v;
    };
    const std::string model = current("model", rd::DEFAULT_MODEL);
    auto dd_model = eg->addDropDownCommandInput("rdModel", "Model", core::DropDownStyles::TextListDropDownStyle);
    // A saved model that is not in the table selects no entry here. If nothing is selected on OK,
    // run_render uses the saved value itself.
    for (const auto& [label, id] : rd::MODELS) add_choice(dd_model, label, id == model);
    const std::string quality = current("quality", rd::DEFAULT_QUALITY);
    auto dd_quality = eg->addDropDownCommandInput("rdQuality", "Quality", core::DropDownStyles::TextListDropDownStyle);
    for (std::string_view q : rd::QUALITIES) add_choice(dd_quality, q, q == quality);
    const std::string size_mode = current("size_mode", rd::DEFAULT_SIZE_MODE);
    auto dd_size = eg->addDropDownCommandInput("rdSize", "Output size", core::DropDownStyles::TextListDropDownStyle);
    for (const auto& [label, mode] : rd::SIZE_MODES) add_choice(dd_size, label, mode == size_mode);
    int max_shots = 10;
    // A missing value, 0 or anything but an integer leaves 10.
    if (auto it = saved.find("max_shots"); it != saved.end() && it->is_number_integer() && it->get<long long>() != 0)
        max_shots = static_cast<int>(it->get<long long>());
    eg->addIntegerSpinnerCommandInput("rdMax", "Max frames per run", 1, 500, 1, max_shots)->tooltip(TIP_MAX);

    // Has to come after the spinner is added, because the hint names its value; before that,
    // _max_shots would answer 10.
    _refresh_summary(inputs);

    auto on_execute = std::make_shared<RenderExecuteHandler>();
    cmd->execute().add(on_execute);
    // The shared list keeps the handler alive after this function returns, for as long as the
    // command may call it.
    morvel::state::_handlers.push_back(on_execute);
    auto on_change = std::make_shared<RenderInputChangedHandler>();
    cmd->inputChanged().add(on_change);
    morvel::state::_handlers.push_back(on_change);
}

}  // namespace

namespace {

// The error being handled as a failure box shows it: its kind (the host's
// error kind, else its type), its text and its trail.
std::string failure_text(const std::exception& e) {
    const auto* host_error = dynamic_cast<const host::HostError*>(&e);
    const std::string kind = host_error ? std::string(host::kind_name(host_error->kind())) : util::error_type(e);
    // The trail belongs to the exception in flight, so call this from inside a catch block, as
    // guarded does.
    return kind + ": " + util::current_trace();
}

// A handler's body under the log's guard: a failure is shown as "<what>
// failed:" with its kind and trail (or logged, with no user interface to
// show it on) and goes no further.
template <class F>
void guarded(const char* label, const char* what, F&& body) {
    // The inner catch shows ordinary exceptions to the user. The guard outside it takes the rest,
    // including an error thrown by the message box.
    morvel::log::guard(label, [&] {
        try {
            body();
        } catch (const std::exception& e) {
            if (morvel::state::_ui)
                morvel::state::_ui->messageBox(std::string(what) + " failed:\n" + failure_text(e));
            else
                morvel::log::step_failed(what);
        }
    });
}

}  // namespace

void RenderExecuteHandler::notify(const Ptr<core::CommandEventArgs>& args) {
    guarded("Morvel Render", "Morvel Render", [&] { run_render(args); });
}

// build_dialog attaches its handlers last, so a dialog that fails half-way is reported here and
// has no execute step connected.
void RenderCreatedHandler::notify(const Ptr<core::CommandCreatedEventArgs>& args) {
    guarded("Morvel Render dialog", "Morvel Render dialog", [&] { build_dialog(args); });
}

}  // namespace morvel::imagery_tool
