// Thirty carcasses as the builders make them: six panels from sketches and
// 2 x 40 shelf-pin holes per carcass, each forty cut by one feature (one
// boolean with forty tools). Reports the time per build and per boolean.
#include <benchmark/benchmark.h>

#include "host/fusion/fusion.h"
#include "host/fusion/sample_build.h"

namespace {

void BM_ThirtyCarcasses(benchmark::State& state) {
    using namespace host::fusion;
    int booleans = 0;
    double boolean_s = 0, profile_s = 0;
    for (auto _ : state) {
        auto design = Design::create();
        auto root = design->rootComponent();
        for (int i = 0; i < 30; ++i) {
            auto occ = root->occurrences()->addNewComponent(host::core::Matrix3D::create());
            sample::CarcassSpec spec;
            spec.x = i * 70.0;
            spec.shelf = true;
            spec.pin_rows = 20;
            spec.pins_both_sides = true;
            auto st = sample::build_carcass(occ->component(), spec);
            booleans += st.booleans;
            boolean_s += st.boolean_seconds;
            profile_s += st.profile_seconds;
        }
        benchmark::DoNotOptimize(design);
    }
    state.counters["booleans"] = benchmark::Counter(booleans, benchmark::Counter::kAvgIterations);
    // Wall time of the cut features alone, and of the forty-hole profiles.
    state.counters["ms_per_boolean"] = booleans ? 1e3 * boolean_s / booleans : 0;
    state.counters["ms_per_hole_profiles"] = booleans ? 1e3 * profile_s / booleans : 0;
}
BENCHMARK(BM_ThirtyCarcasses)->Unit(benchmark::kMillisecond)->Iterations(3);

// The same forty holes cut one feature per hole, for comparison.
void BM_FortyHolesOneByOne(benchmark::State& state) {
    using namespace host::fusion;
    for (auto _ : state) {
        auto design = Design::create();
        sample::CarcassSpec spec;
        spec.pin_rows = 0;
        auto c = design->rootComponent();
        sample::build_carcass(c, spec);
        auto side = c->bRepBodies()->itemByName("Cabinet_Left_Side");
        auto in = c->constructionPlanes()->createInput();
        in->setByOffset(c->yZConstructionPlane(), host::core::ValueInput::createByReal(1.8));
        auto plane = c->constructionPlanes()->add(in);
        for (int r = 0; r < 20; ++r)
            for (double y : {3.7, 51.5}) {
                auto sk = c->sketches()->add(plane);
                sk->sketchCurves()->sketchCircles()->addByCenterRadius(
                    sk->modelToSketchSpace(host::core::Point3D::create(1.8, y, 12 + r * 2.5)), 0.25);
                auto ex = c->features()->extrudeFeatures();
                auto ei = ex->createInput(sk->profiles()->item(0), FeatureOperations::CutFeatureOperation);
                ei->setDistanceExtent(false, host::core::ValueInput::createByReal(-1.2));
                ei->participantBodies({side});
                ex->add(ei);
            }
        benchmark::DoNotOptimize(design);
    }
}
BENCHMARK(BM_FortyHolesOneByOne)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

BENCHMARK_MAIN();
