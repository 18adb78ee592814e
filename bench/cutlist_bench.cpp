// The cut-list engine on a 400-body job: extraction alone, and extraction
// with the CSV report built in memory and written.
//
//   build/bin/cutlist_bench
#include <benchmark/benchmark.h>

#include <filesystem>
#include <string>
#include <vector>

#include "host/core/materials.h"
#include "host/fusion/test_support_model.h"
#include "takeoff/hosted/host_body.h"
#include "takeoff/takeoff.h"

namespace {

// Fixed answers, as fast as the engine can ask.
class BenchBody : public takeoff::Body {
public:
    // The box runs from the origin to (x, y, z) and the volume is the product of the same three
    // numbers, so the two answers agree: a side of 1.8 x 56 x 72 gives 7257.6.
    BenchBody(std::string n, std::string m, std::optional<std::string> a, std::optional<std::string> sides,
              double x, double y, double z)
        : n_(std::move(n)), m_(std::move(m)), a_(std::move(a)), sides_(std::move(sides)), box_{{0, 0, 0}, {x, y, z}},
          vol_(x * y * z) {}
    std::string name() const override { return n_; }
    std::optional<std::string> material_name() const override { return m_; }
    std::optional<std::string> appearance_name() const override { return a_; }
    // Both arguments are ignored: whatever attribute is asked for, the answer is the one stored
    // text, or nullopt for a body made without it.
    std::optional<std::string> attribute(std::string_view, std::string_view) const override { return sides_; }
    std::optional<takeoff::BoxCorners> bounding_box() const override { return box_; }
    std::optional<double> volume() const override { return vol_; }

private:
    std::string n_, m_;
    std::optional<std::string> a_, sides_;
    takeoff::BoxCorners box_;
    double vol_;
};

// 40 cabinets of ten bodies: sides, bottom, top, back, two shelves, a door
// and three face-frame members.
std::vector<takeoff::BodyPtr> job() {
    std::vector<takeoff::BodyPtr> out;
    for (int c = 0; c < 40; ++c) {
        // Eight widths in turn, 30 to 100 in steps of 10: c = 0 gives 30, c = 7 gives 100 and c =
        // 8 is back at 30, so each width comes five times in the 40 cabinets.
        const double w = 30 + (c % 8) * 10;
        // Appends one body. The cabinet's number goes on the end of the name ("Door_0", "Door_1"),
        // which keeps names apart between cabinets of equal width.
        auto add = [&](std::string n, std::string m, std::optional<std::string> a, std::optional<std::string> s,
                       double x, double y, double z) {
            out.push_back(std::make_shared<BenchBody>(n + "_" + std::to_string(c), m, a, s, x, y, z));
        };
        add("Cabinet_Left_Side", "Plywood", std::nullopt, std::nullopt, 1.8, 56, 72);
        add("Cabinet_Right_Side", "Plywood", std::nullopt, std::nullopt, 1.8, 56, 72);
        // Bottom and top fit between the two sides, so they lose twice 1.8: a width of 30 leaves
        // 26.4.
        add("Cabinet_Bottom", "Plywood", std::nullopt, std::nullopt, w - 3.6, 56, 1.8);
        add("Cabinet_Top", "Plywood", std::nullopt, std::nullopt, w - 3.6, 56, 1.8);
        // The one body of the ten with an attribute text; the others answer nullopt.
        add("Cabinet_Back", "MDF", std::nullopt, "x", w, 0.6, 72);
        add("Cabinet_Shelf", "Plywood", "White", std::nullopt, w - 3.8, 54, 1.8);
        add("Door", "MDF", "Washed Oak", std::nullopt, w - 0.4, 71.6, 1.9);
        add("Face_Frame_Stile_L", "Maple", std::nullopt, std::nullopt, 1.9, 4.5, 76.2);
        add("Face_Frame_Stile_R", "Maple", std::nullopt, std::nullopt, 1.9, 4.5, 76.2);
        // The rail runs between two stiles of 4.5, hence w - 9 (21 for a width of 30), with its
        // length along z as the stiles have theirs.
        add("Face_Frame_Rail_Top", "Maple", std::nullopt, std::nullopt, 1.9, 4.5, w - 9);
    }
    return out;
}

// The job is made once, outside the timed loop. Each pass makes its own generator, so no pass
// starts with the components of the one before.
void BM_Extract400(benchmark::State& state) {
    const auto bodies = job();
    for (auto _ : state) {
        takeoff::TakeoffGenerator g(nullptr, units::Unit::Mm);
        g.extract_components_from_bodies(bodies);
        benchmark::DoNotOptimize(g.components.size());
    }
}

void BM_ExtractAndCsv400(benchmark::State& state) {
    const auto bodies = job();
    const auto path = (std::filesystem::temp_directory_path() / "cutlist_bench.csv").string();
    for (auto _ : state) {
        takeoff::TakeoffGenerator g(nullptr, units::Unit::Mm);
        g.extract_components_from_bodies(bodies);
        // The lumber plan is made between extraction and report, so its time is counted here but
        // not in BM_Extract400.
        g.build_lumber_plan();
        const auto r = g.generate_csv_report(path);
        if (!r.first) state.SkipWithError(r.second.c_str());
    }
}

// The same measurement on 400 bodies of the headless host (boxes from
// sketches and extrudes, materials and finishes set).
void BM_ExtractAndCsvHost400(benchmark::State& state) {
    using namespace host::testing_model;
    // The resets come before the design and the material are made. All the modelling stays outside
    // the loop; only the engine's work on the finished bodies is timed.
    host::test::reset_all();
    host::test::reset_model();
    auto design = Design::create();
    auto root = design->rootComponent();
    auto plywood = host::test::make_material("Plywood");
    std::vector<Ptr<BRepBody>> bodies;
    for (int i = 0; i < 400; ++i) {
        // Boxes start 100 apart and are 30 to 60 wide (i = 6 spans 600 to 660), so no two touch.
        // Every tenth one, from i = 9 on, is named as a face-frame rail: 40 rails among 360
        // shelves.
        auto b = box_body(root, i * 100.0, 0, i * 100.0 + 30 + (i % 7) * 5, 56, 0, 1.8,
                          (i % 10 == 9 ? "Face_Frame_Rail_" : "Cabinet_Shelf_") + std::to_string(i));
        b->material(plywood);
        bodies.push_back(b);
    }
    // Converted once before the loop, so the time of this step is not in the result.
    const auto engine_bodies = takeoff::host_bodies(bodies);
    const auto path = (std::filesystem::temp_directory_path() / "cutlist_bench_host.csv").string();
    for (auto _ : state) {
        takeoff::TakeoffGenerator g(design, units::Unit::Mm);
        g.extract_components_from_bodies(engine_bodies);
        g.build_lumber_plan();
        const auto r = g.generate_csv_report(path);
        if (!r.first) state.SkipWithError(r.second.c_str());
    }
}

BENCHMARK(BM_Extract400)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ExtractAndCsv400)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ExtractAndCsvHost400)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
