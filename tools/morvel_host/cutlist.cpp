// `morvel-host cutlist DESIGN OUTDIR`: starts the add-in as the host does,
// opens a design file, opens the Generate Cut List command, selects every
// body as a user would, switches the part labels, assembly sheets, nest map
// and supplier order on (its hardware counted from the model), presses OK
// and lets the job write its files into OUTDIR (the CSV, the labels, the
// nest map, the order; the nested layout goes into the design, which is
// saved beside them as OUTDIR/nested.morvel.json). A job that refuses
// (no bodies, sizes it cannot use) or fails writes nothing, and neither does
// the driver: it exits 1 with the job's message; a document the job cannot
// write (a full disk) fails the run, and the files it wrote go with it, said
// in one line. A drawn design is built
// first (as prepare-cam, post-gcode and price build it); a nested design is
// refused (its part copies would be listed as parts again), and so is an
// OUTDIR whose nested.morvel.json would replace DESIGN (exit 2). `--cut-gap
// MM` sets the dialog's "Cut Gap (Blade Width)"; without it the dialog's
// default stays.
#include <algorithm>
#include <exception>
#include <optional>
#include <string>
#include <filesystem>
#include <ostream>
#include <system_error>
#include <vector>

#include "command_line.h"
#include "cut_gap_arg.h"
#include "driver.h"
#include "model_run.h"
#include "road_places.h"
#include "run_files.h"
#include "host/core/application.h"
#include "host/fusion/design.h"
#include "host/fusion/exchange.h"
#include "morvel/core/log.h"
#include "morvel/shell/shop_road.h"
#include "util/error_trail.h"
#include "util/files.h"
#include "util/paths.h"

namespace {

const std::string kUsage = std::string("cutlist DESIGN OUTDIR ") + driver::CUT_GAP_USAGE;

// A path as a shell reads it back, in single quotes.
std::string quoted(const std::string& path) {
    std::string out = "'";
    for (const char c : path) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return out + "'";
}

// The supplier order adds a blank entry for each item the catalogue lacks,
// in the run's copy of the settings (the user's folder is never written):
// the line says where those entries are and how to take them into the
// settings folder, or "" when the copy holds nothing new.
std::string skeleton_line(const driver::RoadPlaces& places) {
    namespace fs = std::filesystem;
    const fs::path copy = util::settings_dir() / "suppliers.json";
    const fs::path own = places.user_settings() / "suppliers.json";
    std::error_code ec;
    if (!fs::is_regular_file(copy, ec)) return "";
    try {
        if (fs::is_regular_file(own, ec) && util::read_file(own) == util::read_file(copy)) return "";
    } catch (const std::exception&) {
        morvel::log::step_failed("cutlist: comparing the supplier catalogue with the settings folder's");
    }
    return "supplier catalogue: the order's new items have blank entries in " + copy.string() +
           " (this run's copy of the settings); to fill them in, copy it into the settings folder: cp " +
           quoted(copy.string()) + " " + quoted(own.string());
}

// The run once its places are set: none when it refused, having written
// nothing.
std::optional<int> cut_in(const driver::RoadPlaces& places, const std::vector<std::string>& pos,
                          std::optional<orvane::CutGap> cut_gap, std::ostream& out, std::ostream& err) {
    namespace fs = std::filesystem;
    namespace road = morvel::shop_road;
    const fs::path dir = pos[1];
    // The add-in runs as the host runs it: its start-up binds the modules the
    // job reaches late (the hardware counts of the supplier order among them).
    driver::RunningAddin addin("cutlist", err);
    try {
        host::fusion::openDesign(pos[0]);
    } catch (const std::exception&) {
        err << "morvel-host cutlist: " << util::error_text(std::current_exception()) << "\n";
        return std::nullopt;
    }
    const auto design = host::fusion::Design::cast(host::core::Application::get()->activeProduct());
    if (!design) {
        err << "morvel-host cutlist: " << pos[0] << " gave no active design\n";
        return std::nullopt;
    }
    // The design-intent guard asks for a hybrid design; a file saved as a
    // part design is converted first, as the guard's own OK would.
    if (design->designIntent() != static_cast<int>(host::fusion::DesignIntentTypes::HybridDesignIntentType)) {
        design->designIntent(host::fusion::DesignIntentTypes::HybridDesignIntentType);
        out << "design converted to a hybrid design\n";
    }
    // A nested design's part copies would be listed as parts again; a drawn
    // one is built first, as the shop road's other commands build it.
    const auto contents = road::contents_of(design);
    if (contents.nested_boards > 0) {
        err << "morvel-host cutlist: " << pos[0]
            << " is nested already: take it to prepare-cam, post-gcode or price, or cut the built design\n";
        return std::nullopt;
    }
    if (const auto plan = road::plan_loading(contents); !plan.refusal.empty()) {
        err << "morvel-host cutlist: " << pos[0] << " " << plan.refusal << "\n";
        return std::nullopt;
    }
    if (const auto missing = road::missing_cabinets_line(design); missing && contents.built_bodies > 0)
        out << "design: " << *missing << "\n";
    if (contents.built_bodies == 0) {
        out << "design: " << road::start_text(road::Start::build) << " (" << contents.drawn_profiles
            << " drawn profile(s)), built first\n";
        if (!road::build_drawn(design, "morvel-host cutlist", pos[0], out, err)) return std::nullopt;
        road::name_design(design, pos[0]);
    }
    // What the folder held before the run (an earlier cut list's files
    // removed): the job's files are the ones it adds or writes again.
    places.clear_earlier(out);
    const driver::FileTimes before = driver::files_in(dir);
    const auto cut = morvel::shop_road::press_cut_list(
        design, {.output_dir = dir, .project = morvel::shop_road::job_name(design, pos[0]), .cut_gap = cut_gap});
    const int picked = static_cast<int>(cut.picked);

    out << picked << " bodies selected\n";
    if (!cut.summary.empty()) out << cut.summary << "\n";
    const auto made = driver::written_since(before, driver::files_in(dir));
    const bool ran = std::any_of(made.begin(), made.end(), [](const fs::path& f) { return f.extension() == ".csv"; });
    if (!ran) {
        // A refused (or failed) job wrote no cut list: the run leaves nothing
        // behind, not even the folder when it made it.
        err << "morvel-host cutlist: the cut-list job wrote no cut list; nothing saved\n";
        return std::nullopt;
    }
    // The job's documents are one set, read together (the labels and the
    // nest map name the CSV's parts, the nested design their boards): a
    // document the job could not write (a full disk) fails the run, and the
    // others it wrote go with it.
    if (!cut.failed_documents.empty()) {
        places.failed(std::to_string(cut.failed_documents.size()) + " document step(s) failed, see the summary", err);
        return 1;
    }
    try {
        host::fusion::saveDesign(design, dir / "nested.morvel.json");
    } catch (const std::exception&) {
        places.failed("the nested design: " + util::error_text(std::current_exception()), err);
        return 1;
    }
    if (const auto line = skeleton_line(places); !line.empty()) out << line << "\n";
    const auto now = driver::files_in(dir);
    if (const auto line = driver::earlier_run_line("OUTDIR", before, now); !line.empty()) out << line << "\n";
    out << "files:\n";
    for (const auto& f : driver::written_since(before, now)) out << "  " << f.string() << "\n";
    return 0;
}


int run_cutlist(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
    namespace fs = std::filesystem;
    std::vector<std::string> pos;
    std::optional<orvane::CutGap> cut_gap;
    for (std::size_t i = 0; i < args.size(); ++i) {
        if (args[i] != "--cut-gap" || i + 1 >= args.size()) {
            pos.push_back(args[i]);
            continue;
        }
        std::string why;
        if (!(cut_gap = driver::cut_gap_of(args[++i], why))) {
            err << "morvel-host cutlist: " << why << "\nusage: morvel-host " << kUsage << "\n";
            return 2;
        }
    }
    if (pos.size() != 2) {
        err << "morvel-host cutlist: needs a design file and an output folder\nusage: morvel-host " << kUsage << "\n";
        return 2;
    }
    const fs::path dir = pos[1];
    if (const auto line = driver::refuse_output_on_input("DESIGN", pos[0], "OUTDIR", dir, dir / "nested.morvel.json");
        !line.empty()) {
        err << "morvel-host cutlist: " << line << "\n";
        return 2;
    }
    const auto places = driver::RoadPlaces::enter(dir, "cutlist", err);
    if (!places) return 1;
    // The add-in has stopped when the run ends: a refusal then leaves nothing.
    const auto status = cut_in(*places, pos, cut_gap, out, err);
    if (!status) places->refused(err);
    return status.value_or(1);
}

}  // namespace

MORVEL_HOST_SUBCOMMAND("cutlist", kUsage, run_cutlist);
