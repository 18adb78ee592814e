/*
 * Runs the build command: the dialog's inputs become one cabinet or a batch of them, and the run
 * closes with a single summary. Control goes from notify to run_build, which owns the Diagnostics
 * and the BuildReport that the builder and the stages fill along the way. A batch passes through
 * three steps, each working from the one before: the picks are read, the reading is planned, and
 * the plan is built. Afterwards the failures and warnings move from the diagnostics into the
 * report, the only thing the summary functions look at. Dishwasher gaps and failures are also
 * merged into JSON attributes on the design's root component, where they outlast the run.
 */
#include "morvel/planning/handlers.h"

#include <algorithm>
#include <exception>
#include <stdexcept>
#include <optional>
#include <string>
#include <vector>

#include "host/fusion/design.h"
#include "morvel/builders/builder.h"
#include "morvel/core/diagnostics.h"
#include "morvel/core/dialogs.h"
#include "morvel/core/log.h"
#include "morvel/pure/documents/left_out.h"
#include "morvel/planning/batch_build.h"
#include "morvel/pure/plans/batch_plan.h"
#include "morvel/pure/plans/build_notes.h"
#include "morvel/pure/plans/build_standard.h"
#include "morvel/planning/batch_read.h"
#include "morvel/pure/standards_store/standards.h"
#include "util/error_trail.h"
#include "util/format.h"
#include "util/json.h"
#include "util/text.h"

namespace morvel::handlers {

namespace core = host::core;
namespace fusion = host::fusion;
using builders::Builder;

namespace {

// Set near the end of run_build, so a run that throws before that point leaves the previous run's
// report here.
std::optional<BuildReport> last_report_;

// Runs one stage; an error reaching it is logged and named in the summary.
template <class F>
void stage(diagnostics::Diagnostics& diag, const std::string& what, F&& body) {
    // Catches std::exception and what derives from it; anything else thrown would end the whole
    // batch. Both the log call and error_text belong inside the handler, because
    // current_exception() is null once it is left.
    try {
        body();
    } catch (const std::exception&) {
        log::step_failed("Build: " + what);
        diag.fail(what, util::error_text(std::current_exception()));
    }
}

// The batch build, stage by stage (docs/build.md): reading the picks,
// planning them, then building the room shell, the cabinets, covers and
// skins, the countertops, the hood openings and the appliances. A stage that
// fails is named in the summary and the run goes on.
void batch_build(Builder& b, const Ptr<core::UserInterface>& ui, const Ptr<fusion::Design>& design,
                 const Ptr<core::CommandInputs>& in, const std::vector<Ptr<core::Base>>& picks, BuildReport& report,
                 diagnostics::Diagnostics& diag) {
    // A pick past the bound is refused before anything is read or built.
    if (const auto why = batch_read::pick_refused(picks.size())) {
        // The caller still closes the run in the usual way: nothing is built and this is the one
        // failure, so the summary starts "Built 0 cabinets. 1 failed."
        diag.fail("the pick", *why);
        return;
    }
    const batch_plan::PlanSettings settings = batch_read::settings_from_dialog(in, b.standard());

    // Reading: the profiles, their texts, the room sketch.
    batch_read::BatchRead read;
    // The reading is declared outside the stages, so whatever a stage stored before it failed is
    // still there for the later stages and for the planning.
    stage(diag, "reading the profiles", [&] { batch_read::read_profiles(read, picks, diag); });
    stage(diag, "reading the texts", [&] { batch_read::read_texts(read, diag); });
    batch_read::read_room(read, in, diag);
    stage(diag, "texts outside the picked profiles", [&] { batch_read::read_stray_texts(read, picks, in); });
    report.skipped.insert(report.skipped.end(), read.skipped.begin(), read.skipped.end());

    // Planning: the fronts, the corners, the islands, the covers, the room.
    const batch_plan::BatchPlan plan = batch_plan::plan_batch(read.items, settings);
    for (const auto& note : plan.log) log::get_logger().write(note.warning ? log::Level::Warning : log::Level::Info, note.text);
    // Planning failures go to the diagnostics and not to report.failed, because run_build
    // overwrites that field with diag.failures() at the end. The skipped ones have no such
    // collector and are appended to the report directly, after those from the reading.
    for (const auto& [name, why] : plan.failed) diag.fail(name, why);
    report.skipped.insert(report.skipped.end(), plan.skipped.begin(), plan.skipped.end());
    for (const auto& w : plan.warnings) diag.warn(w, /*logged=*/true);

    // Building.
    batch_build::BatchBuild run{.b = b,
                                .ui = ui,
                                .design = design,
                                .choices = dialogs::read_build_choices(in),
                                .report = report,
                                .diag = diag,
                                .settings = settings,
                                .plan = plan,
                                .built = std::vector<batch_build::Built>(plan.cabinets.size())};
    // Has to come first, while the design holds nothing made by this run. From here on the stages
    // share the one run record, whose built list already has a slot for each cabinet in the plan.
    stage(diag, "looking for built cabinets", [&] { batch_build::warn_built_cabinets(run); });
    stage(diag, "the room shell", [&] { batch_build::build_room(run); });
    stage(diag, "the cabinets", [&] { batch_build::build_cabinets(run); });
    stage(diag, "the built cabinets' lines", [&] { batch_build::tell_built_lines(run); });
    stage(diag, "covers and skins", [&] { batch_build::build_covers(run); });
    stage(diag, "the countertops", [&] { batch_build::build_countertops(run); });
    stage(diag, "hood openings", [&] { batch_build::cut_hoods(run); });
    stage(diag, "the appliances", [&] { batch_build::build_appliances(run); });
}

}  // namespace

// Hands out a reference to the stored report, so a caller that must keep it past the next build
// has to copy it.
const std::optional<BuildReport>& last_report() { return last_report_; }

namespace {

// The items of the list the builds keep on the design's root under `name`
// (group BUILD_GROUP), each handed to `take`; nothing when there is none or
// it cannot be read (logged as reading `what`).
template <class Take>
void read_build_record(const Ptr<fusion::Design>& design, const char* name, const std::string& what, Take&& take) {
    if (!design) return;
    log::best_effort("Reading the design's " + what, [&] {
        const auto attr = design->rootComponent()->attributes()->itemByName(BUILD_GROUP, name);
        if (!attr) return;
        const auto list = util::parse_json(attr->value());
        // The throw turns a record of the wrong shape into a logged reading error, whereas a
        // missing attribute is normal and returns quietly above.
        if (!list.is_array()) throw std::invalid_argument("the record is not a list");
        // Items are handed over one at a time, so those taken before an error stay with the
        // caller.
        for (const auto& item : list) take(item);
    });
}

}  // namespace

// Items that are not strings are passed over, so one odd entry does not cost the rest of the list.
std::vector<std::string> dishwasher_gaps_of(const Ptr<fusion::Design>& design) {
    std::vector<std::string> names;
    read_build_record(design, DISHWASHER_GAPS_ATTRIBUTE, "dishwasher gaps", [&](const auto& n) {
        if (n.is_string()) names.push_back(n.template get<std::string>());
    });
    return names;
}

void record_dishwasher_gaps(const Ptr<fusion::Design>& design, const std::vector<std::string>& names) {
    if (!design || names.empty()) return;
    std::vector<std::string> all = dishwasher_gaps_of(design);
    // Searches the growing list, which also drops repeats within names and keeps the order of
    // first meeting: a record of A with the names A, B, B becomes A, B.
    for (const auto& n : names)
        if (std::find(all.begin(), all.end(), n) == all.end()) all.push_back(n);
    log::best_effort("Recording the design's dishwasher gaps", [&] {
        design->rootComponent()->attributes()->add(BUILD_GROUP, DISHWASHER_GAPS_ATTRIBUTE,
                                                   util::compact_json(util::OrderedJson(all)));
    });
}

std::vector<std::pair<std::string, std::string>> failed_cabinets_of(const Ptr<fusion::Design>& design) {
    std::vector<std::pair<std::string, std::string>> out;
    read_build_record(design, FAILED_ATTRIBUTE, "failed cabinets", [&](const auto& e) {
        // Takes only pairs of two strings, the shape record_failed_cabinets writes; other entries
        // are passed over.
        if (e.is_array() && e.size() == 2 && e[0].is_string() && e[1].is_string())
            out.emplace_back(e[0].template get<std::string>(), e[1].template get<std::string>());
    });
    return out;
}

// Merges in two steps, first dropping the built cabinets and then adding the failures, so a name
// found in both lists ends up recorded as failed. For example, a record of 1: x and 2: y, with 1
// built and 2: z and 3: w failed, becomes 2: z and 3: w.
void record_failed_cabinets(const Ptr<fusion::Design>& design, const std::vector<std::string>& built,
                            const std::vector<std::pair<std::string, std::string>>& failed) {
    if (!design) return;
    auto all = failed_cabinets_of(design);
    // With no old record and no new failure the design's attributes are left untouched.
    if (all.empty() && failed.empty()) return;
    // Searches afresh on each call, since the erase and push_back below invalidate iterators into
    // the vector.
    auto named = [&](const std::string& cabinet) {
        return std::find_if(all.begin(), all.end(), [&](const auto& e) { return e.first == cabinet; });
    };
    for (const auto& b : built)
        if (auto at = named(b); at != all.end()) all.erase(at);
    for (const auto& f : failed) {
        // A cabinet that fails again keeps its place in the list and only its reason changes.
        if (auto at = named(f.first); at != all.end())
            at->second = f.second;
        else
            all.push_back(f);
    }
    util::OrderedJson list = util::OrderedJson::array();
    for (const auto& [cabinet, why] : all) list.push_back(util::OrderedJson::array({cabinet, why}));
    log::best_effort("Recording the design's failed cabinets", [&] {
        auto attrs = design->rootComponent()->attributes();
        // Reached when the last recorded cabinet has now been built. The attribute is deleted, so
        // no empty list stays behind.
        if (all.empty()) {
            if (auto attr = attrs->itemByName(BUILD_GROUP, FAILED_ATTRIBUTE)) attr->deleteMe();
            return;
        }
        attrs->add(BUILD_GROUP, FAILED_ATTRIBUTE, util::compact_json(list));
    });
}

std::optional<std::string> failed_cabinets_line(const std::vector<std::pair<std::string, std::string>>& failed) {
    if (failed.empty()) return std::nullopt;
    std::vector<std::string> each;
    for (const auto& [cabinet, why] : failed) each.push_back(util::one_line(cabinet + ": " + why, 400));
    return util::format("%d cabinet(s) of the drawn design are not in it, their build failed: %s",
                        static_cast<int>(failed.size()), util::join(each, "; "));
}

namespace detail {

std::string summary_text(const BuildReport& r) {
    std::string text = util::format("Built %d cabinet%s.", static_cast<int>(r.built.size()),
                                    r.built.size() == 1 ? "" : "s");
    if (!r.failed.empty()) text += util::format(" %d failed.", static_cast<int>(r.failed.size()));
    if (!r.skipped.empty()) text += util::format(" %d not built.", static_cast<int>(r.skipped.size()));
    // An unset count and a zero differ: unset adds nothing to the text, while zero means
    // countertops were tried and none came out, which is told as a failure.
    if (r.countertops)
        text += *r.countertops > 0 ? util::format(" Countertop bodies: %d.", *r.countertops)
                                   : std::string(" The countertop failed.");
    if (r.covers) text += util::format(" Cover panels: %d.", *r.covers);
    if (r.appliances) text += util::format(" Appliances placed: %d.", *r.appliances);
    if (r.room)
        text += util::format(" Room: %d wall%s, %d window%s, %d door%s.", r.room->walls, r.room->walls == 1 ? "" : "s",
                             r.room->windows, r.room->windows == 1 ? "" : "s", r.room->doors,
                             r.room->doors == 1 ? "" : "s");
    if (!r.islands.empty())
        text += (r.islands.size() == 1 ? " Island: " : " Islands: ") + util::join(r.islands, ", ") + ".";
    if (!r.dishwasher_gaps.empty()) text += " " + left_out::gap_line(r.dishwasher_gaps) + ".";
    if (!r.standard.empty()) text += " Shop standard: " + r.standard + ".";
    return text;
}

// The order is that of the attention lines: failures, cabinets not built, the note on the
// standard, then the warnings.
std::vector<std::string> summary_attention(const BuildReport& r) {
    std::vector<std::string> out;
    for (const auto& [name, why] : r.failed) out.push_back("Failed: " + name + ": " + why);
    for (const auto& [name, why] : r.skipped) out.push_back("Not built: " + name + ": " + why);
    if (r.standard_note) out.push_back(*r.standard_note);
    for (const auto& w : r.warnings) out.push_back(w);
    return out;
}

BuildReport run_build(const Ptr<core::CommandInputs>& inputs) {
    auto app = core::Application::get();
    auto ui = app->userInterface();
    auto design = fusion::Design::cast(app->activeProduct());
    // Thrown before anything is recorded or shown; notify runs this function under log::guard.
    if (!design) throw std::runtime_error("no active design to build in");
    // One record of what the run met: the builders report to it, and their
    // messages wait for the one summary.
    diagnostics::Diagnostics diag;
    // Declared after the diagnostics it reports to, so it is destroyed before them.
    Builder b;
    b.report_to(diag);
    b.collect_messages(true);
    // The shop standard, read once for the whole build.
    b.use_standard(build_standard::read_values(standards::active()));
    BuildReport report;
    report.standard = standards::active_name();
    report.standard_note = standards::remembered_note();
    const auto picks = dialogs::picks_of(inputs, "rectSel");
    if (picks.empty()) {
        const auto settings = batch_read::settings_from_dialog(inputs, b.standard());
        batch_build::build_single(b, ui, design, inputs, settings, report, diag);
    } else {
        batch_build(b, ui, design, inputs, picks, report, diag);
    }
    record_dishwasher_gaps(design, report.dishwasher_gaps);
    // Every failure with its name, every warning once, in the order met.
    report.failed = diag.failures();
    record_failed_cabinets(design, report.built, report.failed);
    // A line names only cabinets that were built: the others' own lines say why not.
    std::vector<std::string> unbuilt;
    // Must run after report.failed is filled above. The prefix test keeps names such as "Cabinet
    // 3" and leaves out stage names such as "the countertops", which also stand among the
    // failures.
    for (const auto* list : {&report.failed, &report.skipped})
        for (const auto& [name, why] : *list)
            if (name.rfind("Cabinet ", 0) == 0) unbuilt.push_back(name);
    report.warnings = build_notes::lines_of_built(diag.warnings(), unbuilt);
    // Stored before the summary is shown, so the report is already in place while the dialog is
    // up.
    last_report_ = report;
    log::finish(ui, SUMMARY_TITLE, summary_text(report), summary_attention(report));
    return report;
}

}  // namespace detail

void MorvelBuildExecuteHandler::notify(const Ptr<host::core::CommandEventArgs>& args) {
    log::guard("Build", [&] {
        // Without arguments or a command the run gets null inputs.
        auto cmd = args ? args->command() : nullptr;
        detail::run_build(cmd ? cmd->commandInputs() : nullptr);
    });
}

// Accepts whatever the dialog holds; limits such as the bound on the number of picks are checked
// during the run and reported in its summary.
void MorvelBuildValidateInputsHandler::notify(const Ptr<host::core::ValidateInputsEventArgs>& args) {
    log::guard("Build validate", [&] { args->areInputsValid(true); });
}

}  // namespace morvel::handlers
