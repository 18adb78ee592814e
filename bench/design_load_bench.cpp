// The design file's loader as its component tree grows, and the planners
// as a row of cabinets grows: every command reads its design through the
// one and every drawn batch through the other, so each must grow with what
// it reads and no faster.
//   - FlatComponents/N: a cabinet's component with its body, then N empty
//     components of three keys each placed in the root (a file a drawing
//     program might write; 100,000 is 7.5 MB);
//   - OnePlacedManyTimes/N: the cabinet's component placed N times more;
//   - DeepestLines/N: N lines of components, each as deep as a design file
//     may place one (MAX_DESIGN_LEVELS);
//   - AttributesOfTheRoot/N, UserParameters/N: N of each, each once;
//   - RowOfCabinets/N: N cabinets of 60 cm drawn in one row 70 cm apart,
//     planned (the door swings among them) as `plan-island` plans them, up
//     to the 500 a plan takes.
// Each with its growth fit.
//
//   build/bin/design_load_bench
//   build/bin/design_load_bench --benchmark_filter=Flat
#include <benchmark/benchmark.h>

#include <cstddef>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "host/core/geometry.h"
#include "host/fusion/exchange.h"
#include "host/fusion/test_support_model.h"
#include "morvel/pure/plans/batch_plan.h"

namespace {

using host::Ptr;

// A design of one cabinet's component holding a carcass, as a file's text.
nlohmann::json one_cabinet() {
    auto design = host::fusion::Design::create();
    auto cab = design->rootComponent()->occurrences()->addNewComponent(host::core::Matrix3D::create())->component();
    cab->name("Cab");
    host::testing_model::box_body(cab, 0, 0, 60, 60, 0, 72, "Carcass");
    return nlohmann::json::parse(host::fusion::designFileText(design));
}

const std::vector<double> kIdentity = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};

void load_each(benchmark::State& state, const std::string& text) {
    for (auto _ : state) {
        auto d = host::fusion::designFromText(text);
        benchmark::DoNotOptimize(d);
    }
    state.SetComplexityN(state.range(0));
    state.counters["MB"] = static_cast<double>(text.size()) / 1e6;
}

void BM_FlatComponents(benchmark::State& state) {
    auto j = one_cabinet();
    for (long k = 0; k < state.range(0); ++k)
        j["components"].push_back({{"name", "C" + std::to_string(k)}, {"parent", 0}, {"transform", kIdentity}});
    load_each(state, j.dump());
}
BENCHMARK(BM_FlatComponents)->RangeMultiplier(2)->Range(25000, 100000)->Unit(benchmark::kMillisecond)->Complexity();

void BM_OnePlacedManyTimes(benchmark::State& state) {
    auto j = one_cabinet();
    auto& placements = j["components"][1]["placements"] = nlohmann::json::array();
    for (long k = 1; k <= state.range(0); ++k) {
        auto at = kIdentity;
        at[3] = static_cast<double>(k % 1000) * 70.0;
        placements.push_back({{"parent", 0}, {"transform", at}});
    }
    load_each(state, j.dump());
}
BENCHMARK(BM_OnePlacedManyTimes)->RangeMultiplier(4)->Range(1000, 64000)->Unit(benchmark::kMillisecond)->Complexity();

void BM_DeepestLines(benchmark::State& state) {
    auto j = one_cabinet();
    auto& comps = j["components"];
    for (long line = 0; line < state.range(0); ++line)
        for (std::size_t level = 1; level <= host::fusion::MAX_DESIGN_LEVELS; ++level) {
            const std::size_t parent = level == 1 ? 0 : comps.size() - 1;
            comps.push_back({{"name", "L" + std::to_string(level)}, {"parent", parent}, {"transform", kIdentity}});
        }
    load_each(state, j.dump());
}
BENCHMARK(BM_DeepestLines)->RangeMultiplier(4)->Range(16, 1024)->Unit(benchmark::kMillisecond)->Complexity();

void BM_AttributesOfTheRoot(benchmark::State& state) {
    auto j = one_cabinet();
    auto& attrs = j["components"][0]["attributes"] = nlohmann::json::array();
    for (long k = 0; k < state.range(0); ++k) attrs.push_back({"morvel", "a" + std::to_string(k), "1"});
    load_each(state, j.dump());
}
BENCHMARK(BM_AttributesOfTheRoot)->RangeMultiplier(4)->Range(4000, 256000)->Unit(benchmark::kMillisecond)->Complexity();

void BM_UserParameters(benchmark::State& state) {
    auto j = one_cabinet();
    auto& params = j["userParameters"] = nlohmann::json::array();
    for (long k = 0; k < state.range(0); ++k) params.push_back({{"name", "p" + std::to_string(k)}, {"value", 1.0}});
    load_each(state, j.dump());
}
BENCHMARK(BM_UserParameters)->RangeMultiplier(4)->Range(4000, 256000)->Unit(benchmark::kMillisecond)->Complexity();

void BM_RowOfCabinets(benchmark::State& state) {
    namespace bp = morvel::batch_plan;
    std::vector<bp::DrawnItem> items;
    for (long i = 0; i < state.range(0); ++i) {
        bp::DrawnItem d;
        d.name = "K" + std::to_string(i);
        d.where = {"", static_cast<std::size_t>(i), ""};
        d.rect = bp::Frame{{70.0 * static_cast<double>(i), 0, 0}, {1, 0, 0}, {0, 1, 0}, 60, 60};
        d.texts = {{{70.0 * static_cast<double>(i) + 30, 30, 0}, "775mm"}};
        items.push_back(std::move(d));
    }
    const bp::PlanSettings settings;
    for (auto _ : state) {
        auto plan = bp::plan_batch(items, settings);
        benchmark::DoNotOptimize(plan);
    }
    state.SetComplexityN(state.range(0));
}
BENCHMARK(BM_RowOfCabinets)->Arg(100)->Arg(200)->Arg(400)->Arg(500)->Unit(benchmark::kMillisecond)->Complexity();

}  // namespace

BENCHMARK_MAIN();
