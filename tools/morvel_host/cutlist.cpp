// `morvel-host cutlist DESIGN OUTDIR`: loads a design file, opens the
// Generate Cut List command, selects every body as a user would, switches
// the part labels and the nest map on, presses OK and lets the job write its
// files into OUTDIR (the CSV, the labels, the nest map; the nested layout
// goes into the design, which is saved beside them). A job that refuses
// (no bodies, sizes it cannot use) or fails writes nothing, and neither does
// the driver: it exits 1 with the job's message.
#include <algorithm>
#include <set>
#include <filesystem>
#include <ostream>
#include <system_error>
#include <vector>

#include "driver.h"
#include "model_run.h"
#include "host/core/application.h"
#include "host/core/user_interface.h"
#include "host/fusion/brep.h"
#include "host/fusion/design.h"
#include "host/fusion/exchange.h"
#include "host/test/command_driver.h"
#include "host/test/controls.h"
#include "morvel/cutlist/takeoff_tool.h"
#include "morvel/core/state.h"
#include "util/text.h"

namespace {

constexpr const char* kUsage = "cutlist DESIGN OUTDIR";

int run_cutlist(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
    if (args.size() != 2) {
        err << "morvel-host cutlist: needs a design file and an output folder\nusage: morvel-host " << kUsage << "\n";
        return 2;
    }
    namespace fs = std::filesystem;
    const fs::path dir = args[1];
    using namespace host::core;
    using host::Ptr;
    Ptr<host::fusion::Design> design;
    try {
        design = host::fusion::loadDesign(args[0]);
    } catch (const std::exception& e) {
        err << "morvel-host cutlist: " << e.what() << "\n";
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
    host::test::set_strict(false);  // the closing summary's box answers itself
    auto app = Application::get();
    auto doc = app->documents()->add();
    for (auto& p : doc->products_raw())
        if (product_type(p) == "DesignProductType") p = design;

    auto def = app->userInterface()->commandDefinitions()->addButtonDefinition("MorvelTakeoff", "Generate Cut List", "");
    auto created = std::make_shared<morvel::takeoff_tool::TakeoffCreatedHandler>();
    def->commandCreated().add(created);
    morvel::takeoff_tool::output_dir_override = dir;

    auto run = host::test::start_command("MorvelTakeoff");
    int picked = 0;
    for (const auto& b : design->rootComponent()->bRepBodies()->snapshot()) run.select("takeoffSelection", b), ++picked;
    for (const auto& occ : design->rootComponent()->allOccurrences()->snapshot())
        for (const auto& b : occ->bRepBodies()->snapshot()) run.select("takeoffSelection", b), ++picked;
    run.set_text("takeoffProjectName", fs::path(args[0]).stem().stem().string());
    run.set_check("genLabels", true);
    run.set_check("genNestMap", true);
    run.set_check("genAssembly", true);
    run.set_check("genOrder", true);
    run.ok();
    morvel::takeoff_tool::output_dir_override.reset();

    const auto& boxes = host::test::message_boxes();
    out << picked << " bodies selected\n";
    if (!boxes.empty()) out << boxes.back().text << "\n";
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
    if (!boxes.empty())
        for (const auto& line : util::split(boxes.back().text, "\n"))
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
