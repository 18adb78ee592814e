// The JSON reader (util::parse_json) as one container grows: every reader of
// the project's files (designs, price books, standards, render answers,
// sketches) goes through it, so its time must grow with the text and no
// faster. Texts of 64 KiB to 4 MiB of
//   - empty objects in one array ("[{},{},...]"),
//   - keys in one object ({"k0":0,"k1":1,...}),
// and every key of such an object looked up once, with the growth fit.
// For comparison, the library's own reader with a callback (how the project
// read before) on the array of objects up to 256 KiB: it searches the parent
// at the end of every object and grows with the square.
//
//   build/bin/json_bench                     # all, with the growth fits
//   build/bin/json_bench --benchmark_filter=Keys
#include <benchmark/benchmark.h>

#include <cstddef>
#include <string>

#include <nlohmann/json.hpp>

#include "util/json.h"

namespace {

std::string objects_in_one_array(std::size_t bytes) {
    std::string t = "[";
    while (t.size() + 3 < bytes) t += "{},";
    t += "{}]";
    return t;
}

std::string keys_in_one_object(std::size_t bytes, std::size_t* keys = nullptr) {
    std::string t = "{";
    std::size_t n = 0;
    while (t.size() + 32 < bytes) {
        if (n) t += ",";
        const std::string i = std::to_string(n++);
        t += "\"k" + i + "\":" + i;
    }
    if (keys) *keys = n;
    return t + "}";
}

void report(benchmark::State& state, std::size_t bytes) {
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes));
    state.SetComplexityN(static_cast<std::int64_t>(bytes));
}

void parse_each(benchmark::State& state, const std::string& text) {
    for (auto _ : state) {
        auto v = util::parse_json(text);
        benchmark::DoNotOptimize(v);
    }
    report(state, text.size());
}

void BM_ObjectsInOneArray(benchmark::State& state) {
    parse_each(state, objects_in_one_array(static_cast<std::size_t>(state.range(0))));
}
BENCHMARK(BM_ObjectsInOneArray)->RangeMultiplier(2)->Range(64 << 10, 4 << 20)->Unit(benchmark::kMillisecond)->Complexity();

void BM_KeysInOneObject(benchmark::State& state) {
    parse_each(state, keys_in_one_object(static_cast<std::size_t>(state.range(0))));
}
BENCHMARK(BM_KeysInOneObject)->RangeMultiplier(2)->Range(64 << 10, 4 << 20)->Unit(benchmark::kMillisecond)->Complexity();

void BM_EveryKeyLookedUp(benchmark::State& state) {
    std::size_t keys = 0;
    const std::string text = keys_in_one_object(static_cast<std::size_t>(state.range(0)), &keys);
    const util::OrderedJson v = util::parse_json(text);
    std::vector<std::string> names;
    for (std::size_t i = 0; i < keys; ++i) names.push_back("k" + std::to_string(i));
    for (auto _ : state) {
        long long sum = 0;
        for (const auto& k : names) sum += v.at(k).get<long long>();
        benchmark::DoNotOptimize(sum);
    }
    report(state, text.size());
    state.counters["keys"] = static_cast<double>(keys);
}
BENCHMARK(BM_EveryKeyLookedUp)->RangeMultiplier(2)->Range(64 << 10, 4 << 20)->Unit(benchmark::kMillisecond)->Complexity();

void BM_CallbackParserObjectsInOneArray(benchmark::State& state) {
    const std::string text = objects_in_one_array(static_cast<std::size_t>(state.range(0)));
    for (auto _ : state) {
        auto v = nlohmann::ordered_json::parse(text, [](int, nlohmann::ordered_json::parse_event_t,
                                                        nlohmann::ordered_json&) { return true; });
        benchmark::DoNotOptimize(v);
    }
    report(state, text.size());
}
BENCHMARK(BM_CallbackParserObjectsInOneArray)
    ->RangeMultiplier(2)
    ->Range(64 << 10, 256 << 10)
    ->Unit(benchmark::kMillisecond)
    ->Complexity();

}  // namespace

BENCHMARK_MAIN();
