// `morvel-host build DESIGN OUTDIR`: the build command on a design file, as
// a user would run it. The design is loaded as the active document, the
// build dialog opened, every profile of its cabinet sketches picked into
// "Select Profiles" and the room profile (the largest of the sketch named
// "Room…") into "Build Room Shell"; OK is pressed and the whole kitchen
// written as OUTDIR/kitchen.step, OUTDIR/kitchen.glb and the built design
// OUTDIR/kitchen.morvel.json (for the cut list), named after the drawn
// design (its own name, else its file's stem: morvel/shell/shop_road.h's
// job_name), so that every later document carries that name. Printed: the progress
// dialog's steps when the build runs past its delay, the
// summary line, its attention lines, how far each export is ("writing
// kitchen.step: 1,200 of 2,869 bodies"), and the bodies per name family.
// Exit status 1 when the design cannot be read, is built already (it holds
// built cabinets: a second kitchen would be laid over the first) or holds no
// drawn profile, the dialog refused OK, no summary came up, a cabinet failed
// or no cabinet was built of the profiles picked, whatever the room did (one
// line on stderr says why, and nothing is written); 0 otherwise; 2 for an
// OUTDIR that would replace DESIGN. Nothing is written
// unless the design opened with profiles.
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <exception>
#include <optional>
#include <filesystem>
#include <ostream>

#include "command_line.h"
#include "driver.h"
#include "kitchen.h"
#include "model_run.h"
#include "road_places.h"
#include "run_files.h"
#include "host/core/addin.h"
#include "host/core/application.h"
#include "host/fusion/design.h"
#include "host/fusion/exchange.h"
#include "host/core/controls.h"
#include "morvel/shell/shop_road.h"
#include "util/error_trail.h"
#include "util/files.h"
#include "util/format.h"
#include "util/text.h"

namespace {

constexpr const char* kUsage = "build DESIGN OUTDIR";

// Prints the progress dialog's message at each step once the dialog has been
// up for its delay (the seconds after which the host shows it), as a user
// would see it; a build quicker than that prints nothing.
class ProgressEcho {
public:
    explicit ProgressEcho(std::ostream& out) : out_(out) {
        host::test::on_interaction([this](const std::string& line) { seen(line); });
    }
    ProgressEcho(const ProgressEcho&) = delete;
    ProgressEcho& operator=(const ProgressEcho&) = delete;
    ~ProgressEcho() { stop(); }
    void stop() { host::test::on_interaction(nullptr); }

private:
    void seen(const std::string& line) {
        using Clock = std::chrono::steady_clock;
        if (util::startswith(line, "progress show ")) {
            shown_ = Clock::now();
            const auto at = line.rfind(" delay=");
            delay_ = std::chrono::seconds(at == std::string::npos ? 0 : std::atoi(line.c_str() + at + 7));
            return;
        }
        if (!shown_ || !util::startswith(line, "progress value=") || Clock::now() - *shown_ < delay_) return;
        const auto& dialogs = host::core::Application::get()->userInterface()->progress_dialogs();
        if (!dialogs.empty()) out_ << "progress: " << dialogs.back()->substituted() << std::endl;
    }
    std::ostream& out_;
    std::optional<std::chrono::steady_clock::time_point> shown_;
    std::chrono::seconds delay_{0};
};

// How far the exports are ("writing kitchen.step: 1,200 of 2,869 bodies"):
// on a terminal one line that updates in place (written to the terminal
// itself: the text is ours, with no name of the design in it), in a log or
// a pipe a line when a file is begun, at each further quarter of its bodies
// and when it is written.
class ExportEcho {
public:
    explicit ExportEcho(std::ostream& out) : out_(out), terminal_(::isatty(STDOUT_FILENO) == 1) {}

    void operator()(const std::filesystem::path& file, std::size_t done, std::size_t total) {
        using Clock = std::chrono::steady_clock;
        const std::string name = file.filename().string();
        const std::string line = util::format("writing %s: %s of %s bodies", name, util::fixed_grouped(done, 0),
                                              util::fixed_grouped(total, 0));
        const bool begun = name != file_, finished = done >= total;
        const int quarter = total ? static_cast<int>(done * 4 / total) : 4;
        if (begun) file_ = name, quarter_ = -1;
        if (terminal_) {
            const auto now = Clock::now();
            if (!begun && !finished && now - shown_ < std::chrono::milliseconds(100)) return;
            shown_ = now;
            out_.flush();
            const std::string text = "\r" + line + "\x1b[K" + (finished ? "\n" : "");
            if (::write(STDOUT_FILENO, text.data(), text.size()) < 0) terminal_ = false;  // shown as lines from here on
            return;
        }
        if (quarter <= quarter_) return;
        quarter_ = quarter;
        out_ << line << std::endl;
    }

private:
    std::ostream& out_;
    bool terminal_;
    std::string file_;
    int quarter_ = -1;
    std::chrono::steady_clock::time_point shown_{};
};

// The three files of the kitchen are one set, read together: while they are
// written, a run stopped by a signal removes those it wrote (the road's
// clean-up of a stopped run), and a failed write removes those this run
// wrote, so that no model lies beside another's design.
void write_kitchen(const std::shared_ptr<host::fusion::Design>& design, const std::filesystem::path& dir,
                   const driver::FileTimes& before, std::ostream& err,
                   const host::fusion::ExportProgress& progress) {
    const std::vector<std::filesystem::path> set = {dir / "kitchen.step", dir / "kitchen.glb",
                                                    dir / "kitchen.morvel.json"};
    try {
        host::fusion::exportSTEPAndGLB(design, set[0], set[1], progress);
        host::fusion::saveDesign(design, set[2]);
    } catch (...) {
        const auto written = driver::written_since(before, driver::files_in(dir));
        std::vector<std::string> removed;
        for (const auto& f : set) {
            if (std::find(written.begin(), written.end(), f) == written.end()) continue;
            std::error_code ec;
            if (std::filesystem::remove(f, ec)) removed.push_back(f.filename().string());
        }
        if (!removed.empty())
            err << "morvel-host build: " << util::join(removed, ", ")
                << " removed: the kitchen's files were not all written\n";
        throw;
    }
}

// The run once its places are set: none when it refused, having written
// nothing (the settings the add-in's start-up made in OUTDIR are removed
// with the rest).
std::optional<int> build_in(const driver::RoadPlaces& places, const std::vector<std::string>& args,
                            const std::filesystem::path& dir, std::ostream& out, std::ostream& err) {
    driver::RunningAddin addin("build", err);
    try {
        host::fusion::openDesign(args[0]);
    } catch (const std::exception&) {
        err << "morvel-host build: " << util::error_text(std::current_exception()) << "\n";
        return std::nullopt;
    }
    auto design = host::fusion::Design::cast(host::core::Application::get()->activeProduct());
    if (!design) {
        err << "morvel-host build: " << args[0] << " gave no active design\n";
        return std::nullopt;
    }
    // The build dialog asks for a hybrid design; a part design is converted
    // first, as the dialog's own notice would.
    if (design->designIntent() != static_cast<int>(host::fusion::DesignIntentTypes::HybridDesignIntentType)) {
        design->designIntent(host::fusion::DesignIntentTypes::HybridDesignIntentType);
        out << "design converted to a hybrid design\n";
    }
    // More profiles than one build takes are refused before the sketches'
    // curves are arranged (which takes seconds for thousands of them).
    if (const auto why = morvel::shop_road::too_many_profiles(design)) {
        err << "morvel-host build: " << *why << "\n";
        return std::nullopt;
    }
    // A design built already would get a second kitchen laid over the first.
    if (const auto c = morvel::shop_road::contents_of(design); c.built_bodies > 0) {
        err << "morvel-host build: " << args[0] << " is built already (" << c.built_bodies
            << " bodies): build the drawn design, or take this one to cutlist\n";
        return std::nullopt;
    }
    const auto picks = driver::kitchen::picks_of(design);
    if (picks.profiles.empty()) {
        err << "morvel-host build: " << args[0] << " has no drawn profile to build from\n";
        return std::nullopt;
    }
    // A build that runs past its progress dialog's delay shows the dialog:
    // its lines are printed as they come.
    ProgressEcho echo(out);
    const auto o = driver::kitchen::press_build(picks);
    echo.stop();
    out << o.picked << " profiles picked" << (o.room_picked ? ", and the room" : ", no room") << "\n";
    for (const auto& e : host::test::handler_errors()) err << "handler error: " << e << "\n";
    if (o.refused) {
        err << "morvel-host build: the build dialog refused OK (no profile to pick, or its inputs are invalid)\n";
        return std::nullopt;
    }
    if (!o.shown) {
        err << "morvel-host build: the build gave no summary\n";
        return std::nullopt;
    }
    out << "summary: " << o.text << "\n";
    for (const auto& a : o.attention) out << "  " << a << "\n";
    if (!o.report) {
        err << "morvel-host build: the build kept no report\n";
        return std::nullopt;
    }
    // Profiles drawn and not one cabinet built: the run failed, whatever
    // the room did, and nothing is written.
    if (o.picked > 0 && o.report->built.empty()) {
        err << "morvel-host build: no cabinet was built of the " << o.picked << " profile(s) picked";
        const auto& r = *o.report;
        if (!r.failed.empty() || !r.skipped.empty()) {
            const auto& why = !r.failed.empty() ? r.failed.front() : r.skipped.front();
            err << ": " << util::one_line(why.first + ": " + why.second, 2000);
        }
        err << "\n";
        return std::nullopt;
    }
    const bool failed = !o.report->failed.empty();
    // The kitchen carries the drawn design's name into every later document.
    morvel::shop_road::name_design(design, args[0]);
    places.clear_earlier(out);
    const driver::FileTimes before = driver::files_in(dir);
    // The build is done cutting: the cuts it kept for repeating (a fifth of
    // the exports' peak on a large kitchen) go before the files are written.
    host::test::forget_cuts();
    ExportEcho exporting(out);
    write_kitchen(design, dir, before, err, std::ref(exporting));
    // Each component the build made: its bodies and its box in the world.
    out << "components:\n";
    for (const auto& occ : design->rootComponent()->occurrences()->snapshot()) {
        const auto comp = occ->component();
        const auto bb = occ->boundingBox();
        if (!bb) {
            out << util::format("  %-14s %3d bodies\n", comp->name(), static_cast<int>(comp->bRepBodies()->count()));
            continue;
        }
        const auto lo = bb->minPoint(), hi = bb->maxPoint();
        out << util::format("  %-14s %3d bodies  (%.1f, %.1f, %.1f) - (%.1f, %.1f, %.1f)\n", comp->name(),
                            static_cast<int>(comp->bRepBodies()->count()), lo->x(), lo->y(), lo->z(), hi->x(),
                            hi->y(), hi->z());
    }
    const auto counts = driver::kitchen::count_bodies(design);
    int total = 0;
    out << "bodies per family:\n";
    for (const auto& f : driver::kitchen::families()) {
        out << util::format("  %-13s %d\n", f + ":", counts.at(f));
        total += counts.at(f);
    }
    out << util::format("  %-13s %d\n", "total:", total);
    if (const auto line = driver::earlier_run_line("OUTDIR", before, driver::files_in(dir)); !line.empty())
        out << line << "\n";
    out << "wrote " << (dir / "kitchen.step").string() << ", " << (dir / "kitchen.glb").string() << ", "
        << (dir / "kitchen.morvel.json").string() << "\n";
    return failed ? 1 : 0;
}


int run_build(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
    if (args.size() != 2) {
        err << "morvel-host build: needs a design file and an output folder\nusage: morvel-host " << kUsage << "\n";
        return 2;
    }
    namespace fs = std::filesystem;
    const fs::path dir = args[1];
    // The run's files never land on the design it builds.
    for (const char* name : {"kitchen.step", "kitchen.glb", "kitchen.morvel.json"})
        if (const auto line = driver::refuse_output_on_input("DESIGN", args[0], "OUTDIR", dir, dir / name); !line.empty()) {
            err << "morvel-host build: " << line << "\n";
            return 2;
        }
    const auto places = driver::RoadPlaces::enter(dir, "build", err);
    if (!places) return 1;
    // The add-in has stopped when the run ends: a refusal then leaves nothing,
    // and so does a design the build gives up on midway (its error is told
    // as every subcommand's is).
    std::optional<int> status;
    try {
        status = build_in(*places, args, dir, out, err);
    } catch (...) {
        places->refused(err);
        throw;
    }
    if (!status) places->refused(err);
    return status.value_or(1);
}

}  // namespace

MORVEL_HOST_SUBCOMMAND("build", kUsage, run_build);
