// The build command's whole run, from the picked profiles to the closing
// summary: the bundled kitchen (examples/kitchen.morvel.json) and a
// generated kitchen of 30 cabinets (20 base units, 10 wall cabinets), each
// on the headless host as `morvel-host build` drives it. Only the press of
// OK is timed (opening the design, drawing and picking are not). Goal: 30
// cabinets in under 5 s on one core.
//
// Settings and the log go to a private temporary folder unless
// MORVEL_SETTINGS_DIR / MORVEL_LOG_DIR name one.
#include <benchmark/benchmark.h>

#include <stdlib.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>
#include <utility>

#include "../tools/morvel_host/kitchen.h"
#include "host/fusion/exchange.h"
#include "host/core/controls.h"
#include "morvel/shell/hostlink.h"
#include "morvel/pure/standards_store/standards.h"
#include "units.h"

namespace {

namespace fs = std::filesystem;
using host::Ptr;

// A private folder for the run's settings and log, removed at exit.
struct PrivateSettings {
    fs::path dir;
    PrivateSettings() {
        std::string tmpl = (fs::temp_directory_path() / "morvel-build-bench-XXXXXX").string();
        if (!::mkdtemp(tmpl.data())) return;
        dir = tmpl;
        // An empty value counts as not set.
        for (const auto& [var, sub] : {std::pair<const char*, const char*>{"MORVEL_SETTINGS_DIR", "settings"},
                                       {"MORVEL_LOG_DIR", "logs"}}) {
            const char* v = std::getenv(var);
            if (!v || !*v) ::setenv(var, (dir / sub).c_str(), 1);
        }
    }
    ~PrivateSettings() {
        std::error_code ec;
        if (!dir.empty()) fs::remove_all(dir, ec);
    }
};
PrivateSettings& private_settings() {
    static PrivateSettings s;
    return s;
}

// A fresh host with the add-in started, as the driver has it.
void start_host() {
    private_settings();
    host::test::reset();
    host::test::set_strict(false);
    units::reset_cache();
    morvel::standards::set_active(morvel::standards::MORVEL_DEFAULT());
    morvel::hostlink::run();
}

void stop_host() {
    morvel::hostlink::stop();
    host::test::reset();
}

// "Built N cabinets." of the summary line; -1 when it is not there.
int built_of(const std::string& summary) {
    int n = -1;
    return std::sscanf(summary.c_str(), "Built %d cabinet", &n) == 1 ? n : -1;
}

// One timed press of OK per iteration on the design `open` makes.
template <class Open>
void run_builds(benchmark::State& state, Open&& open) {
    int built = 0, bodies = 0;
    for (auto _ : state) {
        state.PauseTiming();
        start_host();
        const Ptr<host::fusion::Design> design = open();
        const auto picks = driver::kitchen::picks_of(design);
        state.ResumeTiming();
        const auto o = driver::kitchen::press_build(picks);
        state.PauseTiming();
        if (!o.shown || o.text.find("failed") != std::string::npos) {
            state.SkipWithError(("the build did not succeed: " + (o.shown ? o.text : "no summary")).c_str());
            stop_host();
            break;
        }
        built = built_of(o.text);
        bodies = 0;
        for (const auto& [family, n] : driver::kitchen::count_bodies(design)) bodies += n;
        stop_host();
        state.ResumeTiming();
    }
    state.counters["cabinets_built"] = built;
    state.counters["bodies"] = bodies;
}

void BM_BuildBundledKitchen(benchmark::State& state) {
    const fs::path example = fs::path(__FILE__).parent_path().parent_path() / "examples" / "kitchen.morvel.json";
    run_builds(state, [&] {
        host::fusion::openDesign(example);
        return host::fusion::Design::cast(host::core::Application::get()->activeProduct());
    });
}
BENCHMARK(BM_BuildBundledKitchen)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_BuildGeneratedKitchen(benchmark::State& state) {
    const int cabinets = static_cast<int>(state.range(0));
    run_builds(state, [&] {
        host::core::Application::get()->documents()->add();
        auto design = host::fusion::Design::cast(host::core::Application::get()->activeProduct());
        driver::kitchen::draw_generated(design, cabinets);
        return design;
    });
}
BENCHMARK(BM_BuildGeneratedKitchen)->Arg(30)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

BENCHMARK_MAIN();
