// Loading a router-bit profile DXF as its drawing grows: reading, framing and
// healing (weld, de-duplication, closing of open ends). A drawing of N LINE
// entities: half of them a closed zig-zag loop drawn with small gaps (welded),
// a tenth drawn twice (dropped), the rest short loose strokes whose ends the
// healer pairs nearest first.
//
//   build/bin/mouldline_bench                 # 5 000 to 80 000 lines, with the growth fit
//
// A 40 000-line profile must load in well under a second.
#include <benchmark/benchmark.h>

#include <stdlib.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "morvel/pure/construction/mouldline.h"

namespace {

namespace fs = std::filesystem;

std::string line(double x0, double y0, double x1, double y1) {
    char b[200];
    std::snprintf(b, sizeof b, "0\nLINE\n8\n0\n10\n%.6f\n20\n%.6f\n11\n%.6f\n21\n%.6f\n", x0, y0, x1, y1);
    return b;
}

std::string drawing(int n) {
    std::string body;
    const int loop = n / 2, dup = n / 10, loose = n - loop - dup;
    // A closed zig-zag: out along y = 0 / 1, back along y = -10 / -11.
    const int half = loop / 2;
    auto zig = [&](int i, double base) {
        const double x0 = i * 0.5, x1 = (i + 1) * 0.5;
        const double y0 = base + (i % 2), y1 = base + ((i + 1) % 2);
        return line(x0 + 0.002, y0, x1, y1);  // 0.002 mm gap at each start
    };
    for (int i = 0; i < half; ++i) body += zig(i, 0.0);
    body += line(half * 0.5, half % 2, half * 0.5, -10.0 + (half % 2));
    for (int i = half - 1; i >= 0; --i) {
        const double x0 = (i + 1) * 0.5, x1 = i * 0.5;
        body += line(x0, -10.0 + ((i + 1) % 2), x1 + 0.002, -10.0 + (i % 2));
    }
    body += line(0.0, -10.0, 0.0, 0.0);
    for (int i = 0; i < dup; ++i) body += zig(i, 0.0);
    // Loose strokes on a grid below the loop.
    for (int i = 0; i < loose; ++i) {
        const double x = (i % 200) * 3.0, y = -20.0 - (i / 200) * 3.0;
        body += line(x, y, x + 1.0, y - 1.0);
    }
    return "0\nSECTION\n2\nENTITIES\n" + body + "0\nENDSEC\n0\nEOF\n";
}

class Folder {
public:
    Folder() {
        std::string t = (fs::temp_directory_path() / "mouldline-bench-XXXXXX").string();
        if (::mkdtemp(t.data())) path_ = t;
    }
    ~Folder() {
        std::error_code ec;
        if (!path_.empty()) fs::remove_all(path_, ec);
    }
    const fs::path& path() const { return path_; }

private:
    fs::path path_;
};

void BM_LoadProfile(benchmark::State& state) {
    const int n = static_cast<int>(state.range(0));
    Folder dir;
    const fs::path file = dir.path() / "big.dxf";
    std::ofstream(file, std::ios::binary) << drawing(n);
    std::size_t segments = 0;
    for (auto _ : state) {
        auto prof = morvel::mouldline::load_profile(file);
        segments = prof.segments.size();
        benchmark::DoNotOptimize(prof);
    }
    state.counters["segments"] = static_cast<double>(segments);
    state.SetComplexityN(n);
}
BENCHMARK(BM_LoadProfile)
    ->Arg(5000)
    ->Arg(10000)
    ->Arg(20000)
    ->Arg(40000)
    ->Arg(80000)
    ->Unit(benchmark::kMillisecond)
    ->Complexity();

}  // namespace

BENCHMARK_MAIN();
