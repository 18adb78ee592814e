// The camera planner's two searches on a tight U kitchen and on an open hall
// 20 m long (two facing runs of 33 units with their wall units, two islands
// between them): the whole shot plan, and the viewpoint suggestion, whose
// visibility sweep (12 headings at every grid point, every front sample
// tested against every other footprint) is the costly part.
//
//   build/bin/camera_bench
//
// The suggestion must answer the Suggest button at once: well under a second
// on the hall, and at most 5 s and 256 MB on any floor (BM_SuggestPointsOnAWideFloor,
// three boxes on squares of 20 m to 10 km).
#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include "morvel/pure/camera/camera_shots.h"
#include "morvel/pure/camera/camera_suggest.h"
#include "morvel/pure/camera/test_support_camera.h"

namespace {

namespace cam = morvel::camera;

const cam::Layout& layout_of(const cam::test::Scene& scene) {
    static std::map<std::string, cam::Layout> cache;
    auto it = cache.find(scene.name);
    if (it == cache.end()) it = cache.emplace(scene.name, cam::analyze_scene(scene.boxes, scene.names)).first;
    return it->second;
}

cam::test::Scene scene_of(int which) { return which == 0 ? cam::test::u_shape() : cam::test::open_hall(); }

void BM_AnalyzeScene(benchmark::State& state) {
    const auto scene = scene_of(static_cast<int>(state.range(0)));
    for (auto _ : state) benchmark::DoNotOptimize(cam::analyze_scene(scene.boxes, scene.names));
    state.SetLabel(scene.name + ", " + std::to_string(scene.boxes.size()) + " boxes");
}

void BM_ShotPlan(benchmark::State& state) {
    const auto scene = scene_of(static_cast<int>(state.range(0)));
    const cam::Layout& layout = layout_of(scene);
    std::size_t shots = 0;
    for (auto _ : state) {
        auto plan = cam::shot_plan(layout);
        shots = plan.size();
        benchmark::DoNotOptimize(plan);
    }
    state.SetLabel(scene.name + ", " + std::to_string(shots) + " shots");
}

void BM_SuggestPoints(benchmark::State& state) {
    const auto scene = scene_of(static_cast<int>(state.range(0)));
    const cam::Layout& layout = layout_of(scene);
    std::size_t picks = 0;
    for (auto _ : state) {
        auto s = cam::suggest_points(layout);
        picks = s.size();
        benchmark::DoNotOptimize(s);
    }
    state.SetLabel(scene.name + ", " + std::to_string(picks) + " suggestions");
}

// Three boxes at the corners of a square of `span` cm: the floor the search
// covers grows with the square of the span, and the grid's cell cap keeps
// every accepted scene within 5 s and 256 MB (peak resident memory of the
// process, reported as peak_rss_mb).
void BM_SuggestPointsOnAWideFloor(benchmark::State& state) {
    const double span = static_cast<double>(state.range(0));
    const std::vector<cam::WorldBox> boxes = {{0, 0, 0, 60, 60, 90},
                                         {span, 0, 0, span + 60, 60, 90},
                                         {0, span, 0, 60, span + 60, 90}};
    const cam::Layout layout = cam::analyze_scene(boxes, {"A", "B", "C"});
    std::size_t picks = 0;
    for (auto _ : state) {
        auto s = cam::suggest_points(layout);
        picks = s.size();
        benchmark::DoNotOptimize(s);
    }
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    state.counters["peak_rss_mb"] = static_cast<double>(usage.ru_maxrss) / 1024.0;
    state.SetLabel(std::to_string(static_cast<long long>(span / 100)) + " m square, " + std::to_string(picks) +
                   " suggestions");
}

BENCHMARK(BM_AnalyzeScene)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ShotPlan)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_SuggestPoints)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SuggestPointsOnAWideFloor)->Arg(2000)->Arg(8000)->Arg(32000)->Arg(64000)->Arg(1000000)
    ->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace

BENCHMARK_MAIN();
