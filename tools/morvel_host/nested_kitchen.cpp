/*
 * Brings a design file to a nested design on a freshly reset host and keeps the add-in running for
 * as long as the returned object lives. make() starts the add-in before it loads the design, and
 * the destructor stops it, also when make() gives up halfway. The sheets are read from the design
 * again at each call, and the layout paths are derived from them. The tool search and the toolpath
 * wait are free functions that need no NestedKitchen.
 */
#include "nested_kitchen.h"

#include <algorithm>
#include <cmath>
#include <exception>

#include "host/core/application.h"
#include "host/core/controls.h"
#include "util/clock.h"
#include "util/error_trail.h"
#include "util/paths.h"

namespace driver::cam {

namespace fs = std::filesystem;
using host::Ptr;

// Only fetches the add-in; make() starts it. `err` is kept as a reference for the destructor, so
// the stream must outlive the object.
NestedKitchen::NestedKitchen(std::ostream& err) : addin_(host::registered_addin()), err_(err) {}

// An exception leaving a destructor would end the process, so whatever stop throws is caught and
// printed.
NestedKitchen::~NestedKitchen() {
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
                                                   const std::string& sub, std::ostream& out, std::ostream& err) {
    // The constructor is private, which std::make_unique cannot reach.
    std::unique_ptr<NestedKitchen> k(new NestedKitchen(err));
    host::test::reset();
    host::test::set_strict(false);  // the closing summaries answer themselves
    k->addin_.run(k->ctx_);
    // Set only once run has returned: an add-in whose start threw is not stopped, while each later
    // return of null stops it through the destructor.
    k->running_ = true;
    const std::string who = "morvel-host " + sub;
    const auto loaded = morvel::shop_road::load_nested(
        design_file, {.output_dir = cutlist_dir, .cut_gap = ROAD_CUT_GAP}, who, out, err);
    if (!loaded) return nullptr;
    k->design_ = loaded->design;
    k->summary_ = loaded->summary;
    k->start_ = loaded->start;
    const auto sheets = k->sheets();
    // none_of is true for an empty list too, so a design without sheets is refused here as well.
    if (std::none_of(sheets.begin(), sheets.end(), [](const NestedSheet& s) { return !s.parts.empty(); })) {
        err << who << ": " << design_file.string() << " has no sheet part to machine\n";
        return nullptr;
    }
    return k;
}

std::vector<NestedSheet> NestedKitchen::sheets() const { return morvel::shop_road::nested_sheets(design_); }

std::vector<std::string> NestedKitchen::layout_paths() const {
    std::vector<std::string> paths;
    for (const auto& s : sheets()) {
        const std::string path = s.layout->fullPathName();
        // The search keeps first-seen order: sheets on layouts A, A, B give A, B.
        if (std::find(paths.begin(), paths.end(), path) == paths.end()) paths.push_back(path);
    }
    return paths;
}

// With flutes of 1.5, 2.5 and 3.2 cm, a reach of 2 cm picks 2.5; a reach of 4 cm finds none and
// falls back to the first match. On equal flutes the earlier tool stays.
Ptr<host::cam::Tool> shipped_tool(const std::string& type, double dia_cm, double reach_cm) {
    namespace cam = host::cam;
    Ptr<cam::Tool> first, best;
    double best_flute = 0;
    auto libs = cam::CAMManager::get()->libraryManager()->toolLibraries();
    for (const auto& url : libs->childAssetURLs(libs->urlByLocation(cam::LibraryLocations::HostLibraryLocation))) {
        auto lib = libs->toolLibraryAtURL(url);
        if (!lib) continue;
        for (const auto& t : *lib) {
            auto ty = cam::StringParameterValue::cast(t->parameters()->itemByName("tool_type")->value());
            auto d = cam::FloatParameterValue::cast(t->parameters()->itemByName("tool_diameter")->value());
            if (!ty || !d || ty->value() != type || std::abs(d->value() - dia_cm) >= 1e-9) continue;
            if (!first) first = t;
            auto f = cam::FloatParameterValue::cast(t->parameters()->itemByName("tool_fluteLength")->value());
            if (f && f->value() >= reach_cm - 1e-9 && (!best || f->value() < best_flute)) best = t, best_flute = f->value();
        }
    }
    return best ? best : first;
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
        // Checked after each round of events and 0.05 s sleep, on the same clock that sleeps.
        if (util::clock().monotonic() - start > kTimeoutS) {
            err << "morvel-host " << sub << ": generation took over 15 min\n";
            return -1;
        }
    }
    return future->numberOfOperations();
}

}  // namespace driver::cam
