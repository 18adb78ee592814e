#include "nested_kitchen.h"

#include <cmath>
#include <exception>

#include "kitchen.h"
#include "host/core/application.h"
#include "host/fusion/exchange.h"
#include "host/test/command_driver.h"
#include "host/test/controls.h"
#include "morvel/cutlist/takeoff_tool.h"
#include "util/clock.h"
#include "util/error_trail.h"
#include "util/paths.h"

namespace driver::cam {

namespace fs = std::filesystem;
using host::Ptr;

NestedKitchen::NestedKitchen(std::ostream& err) : addin_(host::registered_addin()), err_(err) {}

NestedKitchen::~NestedKitchen() {
    morvel::takeoff_tool::output_dir_override.reset();
    if (!running_) return;
    // A failing stop is said, not hidden.
    try {
        addin_.stop(ctx_);
    } catch (...) {
        err_ << "morvel-host: stopping the add-in failed: " << util::current_trace() << "\n";
    }
}

fs::path NestedKitchen::example() { return util::addin_root() / "examples" / "kitchen.morvel.json"; }

std::unique_ptr<NestedKitchen> NestedKitchen::make(const fs::path& design_file, const fs::path& cutlist_dir,
                                                   std::ostream& out, std::ostream& err) {
    std::unique_ptr<NestedKitchen> k(new NestedKitchen(err));
    host::test::reset();
    host::test::set_strict(false);  // the closing summaries answer themselves
    k->addin_.run(k->ctx_);
    k->running_ = true;

    // The build, as `morvel-host build` runs it.
    try {
        host::fusion::openDesign(design_file);
    } catch (const std::exception&) {
        err << "morvel-host: " << util::error_text(std::current_exception()) << "\n";
        return nullptr;
    }
    auto app = host::core::Application::get();
    k->design_ = host::fusion::Design::cast(app->activeProduct());
    if (!k->design_) {
        err << "morvel-host: " << design_file.string() << " gave no active design\n";
        return nullptr;
    }
    if (k->design_->designIntent() != static_cast<int>(host::fusion::DesignIntentTypes::HybridDesignIntentType))
        k->design_->designIntent(host::fusion::DesignIntentTypes::HybridDesignIntentType);
    const auto picks = kitchen::picks_of(k->design_);
    if (picks.profiles.empty()) {
        err << "morvel-host: " << design_file.string() << " has no drawn profile to build from\n";
        return nullptr;
    }
    const auto built = kitchen::press_build(picks);
    if (built.refused || !built.shown) {
        err << "morvel-host: the build gave no summary" << (built.refused ? " (the dialog refused OK)" : "") << "\n";
        return nullptr;
    }
    out << "build: " << built.text << "\n";
    for (const auto& a : built.attention)
        if (a.rfind("Failed:", 0) == 0) {
            err << "morvel-host: the build failed: " << a << "\n";
            return nullptr;
        }

    // The cut list, as `morvel-host cutlist` runs it, with a 6 mm cut gap.
    const std::size_t boxes_before = host::test::message_boxes().size();
    morvel::takeoff_tool::output_dir_override = cutlist_dir;
    auto run = host::test::start_command("MorvelTakeoff");
    int picked = 0;
    for (const auto& b : k->design_->rootComponent()->bRepBodies()->snapshot()) run.select("takeoffSelection", b), ++picked;
    for (const auto& occ : k->design_->rootComponent()->allOccurrences()->snapshot())
        for (const auto& b : occ->bRepBodies()->snapshot()) run.select("takeoffSelection", b), ++picked;
    run.set_text("takeoffProjectName", "kitchen");
    run.set_check("genLabels", true);
    run.set_check("genNestMap", true);
    run.set_check("genAssembly", true);
    run.set_check("genOrder", true);
    run.set_value("cutGap", CUT_GAP_CM);
    const bool ok = run.ok();
    morvel::takeoff_tool::output_dir_override.reset();
    const auto& boxes = host::test::message_boxes();
    if (boxes.size() > boxes_before) k->summary_ = boxes.back().text;
    out << "cut list: " << picked << " bodies selected, cut gap " << CUT_GAP_CM << " cm\n";
    if (!ok) {
        err << "morvel-host: the cut-list dialog refused OK\n";
        return nullptr;
    }
    if (k->sheets().empty()) {
        err << "morvel-host: the cut list made no nested layout" << (k->summary_.empty() ? "" : ": " + k->summary_) << "\n";
        return nullptr;
    }
    return k;
}

std::vector<NestedSheet> NestedKitchen::sheets() const {
    std::vector<NestedSheet> out;
    for (const auto& layout : design_->rootComponent()->occurrences()->snapshot()) {
        const std::string name = layout->component()->name();
        if (name.rfind("Nest", 0) != 0) continue;  // "Nest - <material>", "Nesting_Layout"
        for (const auto& board : layout->childOccurrences()->snapshot()) {
            NestedSheet s{layout, board, nullptr, {}};
            const std::string sheet = board->component()->name();
            for (const auto& b : board->bRepBodies()->snapshot()) {
                // The board body is named after its sheet ("Sheet_1_<material>_<thickness>").
                if (!s.board_body && b->name().rfind(sheet.substr(0, sheet.find(' ')) + "_", 0) == 0)
                    s.board_body = b;
                else
                    s.parts.push_back(b);
            }
            out.push_back(std::move(s));
        }
    }
    return out;
}

Ptr<host::cam::Tool> shipped_tool(const std::string& type, double dia_cm) {
    namespace cam = host::cam;
    auto libs = cam::CAMManager::get()->libraryManager()->toolLibraries();
    for (const auto& url : libs->childAssetURLs(libs->urlByLocation(cam::LibraryLocations::HostLibraryLocation))) {
        auto lib = libs->toolLibraryAtURL(url);
        if (!lib) continue;
        for (const auto& t : *lib) {
            auto ty = cam::StringParameterValue::cast(t->parameters()->itemByName("tool_type")->value());
            auto d = cam::FloatParameterValue::cast(t->parameters()->itemByName("tool_diameter")->value());
            if (ty && d && ty->value() == type && std::abs(d->value() - dia_cm) < 1e-9) return t;
        }
    }
    return nullptr;
}

int generate_and_wait(const Ptr<host::cam::CAM>& product, const std::vector<Ptr<host::cam::Setup>>& setups,
                      const std::string& sub, std::ostream& err) {
    constexpr double kTimeoutS = 900.0;
    auto all = host::core::ObjectCollection::create();
    for (const auto& s : setups) all->add(s);
    auto future = product->generateToolpath(all);
    const double start = util::clock().monotonic();
    while (!future->isGenerationCompleted()) {
        host::core::doEvents();
        util::clock().sleep(0.05);
        if (util::clock().monotonic() - start > kTimeoutS) {
            err << "morvel-host " << sub << ": generation took over 15 min\n";
            return -1;
        }
    }
    return future->numberOfOperations();
}

}  // namespace driver::cam
