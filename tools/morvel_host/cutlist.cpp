// `morvel-host cutlist DESIGN OUTDIR`: starts the add-in as the host does,
// opens a design file, opens the Generate Cut List command, selects every
// body as a user would, switches the part labels, assembly sheets, nest map
// and supplier order on (its hardware counted from the model), presses OK
// and lets the job write its files into OUTDIR (the CSV, the labels, the
// nest map, the order; the nested layout goes into the design, which is
// saved beside them as OUTDIR/nested.morvel.json). A job that refuses
// (no bodies, sizes it cannot use) or fails writes nothing, and neither does
// the driver: it exits 1 with the job's message. `--cut-gap MM` sets the
// dialog's "Cut Gap (Blade Width)"; without it the dialog's default stays.
#include <algorithm>
#include <exception>
#include <optional>
#include <string>
#include <set>
#include <filesystem>
#include <ostream>
#include <system_error>
#include <vector>

#include "cut_gap_arg.h"
#include "driver.h"
#include "model_run.h"
#include "host/core/application.h"
#include "host/fusion/design.h"
#include "host/fusion/exchange.h"
#include "morvel/shell/shop_road.h"
#include "util/error_trail.h"
#include "util/text.h"

namespace {

const std::string kUsage = std::string("cutlist DESIGN OUTDIR ") + driver::CUT_GAP_USAGE + "\n    " + driver::CUT_GAP_HELP;

int run_cutlist(const std::vector<std::string>& all, std::ostream& out, std::ostream& err) {
    std::vector<std::string> args;
    std::optional<double> cut_gap_cm;
    for (std::size_t i = 0; i < all.size(); ++i) {
        if (all[i] != "--cut-gap") {
            args.push_back(all[i]);
            continue;
        }
        std::string why = "--cut-gap needs a value in millimetres";
        if (i + 1 >= all.size() || !(cut_gap_cm = driver::cut_gap_cm_of(all[++i], why))) {
            err << "morvel-host cutlist: " << why << "\n";
            return 1;
        }
    }
    if (args.size() != 2) {
        err << "morvel-host cutlist: needs a design file and an output folder\nusage: morvel-host " << kUsage << "\n";
        return 2;
    }
    namespace fs = std::filesystem;
    const fs::path dir = args[1];
    // The add-in runs as the host runs it: its start-up binds the modules the
    // job reaches late (the hardware counts of the supplier order among them).
    driver::RunningAddin addin("cutlist", err);
    try {
        host::fusion::openDesign(args[0]);
    } catch (const std::exception&) {
        err << "morvel-host cutlist: " << util::error_text(std::current_exception()) << "\n";
        return 1;
    }
    const auto design = host::fusion::Design::cast(host::core::Application::get()->activeProduct());
    if (!design) {
        err << "morvel-host cutlist: " << args[0] << " gave no active design\n";
        return 1;
    }
    std::error_code ec;
    const bool dir_was_there = fs::exists(dir, ec);
    if (!driver::make_outdir(dir, "cutlist", err)) return 1;
    // What the folder held before the run: the job's files are the new ones.
    auto listing = [&] {
        std::vector<fs::path> files;
        for (const auto& e : fs::directory_iterator(dir)) files.push_back(e.path());
        std::sort(files.begin(), files.end());
        return files;
    };
    const std::vector<fs::path> before = listing();
    // The design-intent guard asks for a hybrid design; a file saved as a
    // part design is converted first, as the guard's own OK would.
    if (design->designIntent() != static_cast<int>(host::fusion::DesignIntentTypes::HybridDesignIntentType)) {
        design->designIntent(host::fusion::DesignIntentTypes::HybridDesignIntentType);
        out << "design converted to a hybrid design\n";
    }
    const auto cut = morvel::shop_road::press_cut_list(
        design, {.output_dir = dir, .project = morvel::shop_road::job_name(design, args[0]), .cut_gap_cm = cut_gap_cm});
    const int picked = static_cast<int>(cut.picked);

    out << picked << " bodies selected\n";
    if (!cut.summary.empty()) out << cut.summary << "\n";
    std::vector<fs::path> made;
    for (const auto& f : listing())
        if (!std::binary_search(before.begin(), before.end(), f)) made.push_back(f);
    const bool ran = std::any_of(made.begin(), made.end(), [](const fs::path& f) { return f.extension() == ".csv"; });
    if (!ran) {
        // A refused (or failed) job wrote no cut list: the run leaves nothing
        // behind, not even the folder when it made it.
        if (!dir_was_there && made.empty() && !fs::remove(dir, ec) && ec)
            err << "morvel-host cutlist: cannot remove the empty folder " << dir.string() << " (" << ec.message()
                << ")\n";
        err << "morvel-host cutlist: the cut-list job wrote no cut list; nothing saved\n";
        return 1;
    }
    host::fusion::saveDesign(design, dir / "nested.morvel.json");
    out << "files:\n";
    for (const auto& f : listing()) out << "  " << f.string() << "\n";
    // A document the job could not write (its summary line says so) fails
    // the run, though the others stay written.
    // (The summary repeats its failure lines among the attention lines.)
    std::set<std::string> failed;
    for (const auto& line : util::split(cut.summary, "\n"))
            for (const char* doc : {"CSV Export", "Part Labels", "Assembly Sheets", "Nest Map", "Supplier Order"})
            if (util::startswith(util::strip(line), std::string(doc) + " failed")) failed.insert(util::strip(line));
    if (!failed.empty()) {
        err << "morvel-host cutlist: " << failed.size() << " document step(s) failed (see the summary)\n";
        return 1;
    }
    return 0;
}

}  // namespace

MORVEL_HOST_SUBCOMMAND("cutlist", kUsage, run_cutlist);
