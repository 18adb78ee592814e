// The machining time of a kitchen's G-code against its lower bound, per
// sheet and in total, for the bundled kitchen and the L kitchen of the G-code
// simulation (docs/performance.md). `morvel-host post-gcode` (the
// one beside this binary) runs into a private temporary folder; its CAM dump
// (cam.json) gives every move of every toolpath.
//
// Lower bound of a sheet: the time the tool feeds inside the stock (every
// cutting, plunging and ramping move below the stock top, at its feed);
// rapids, tool changes and air are left out. The geometric bound, printed
// beside it, counts only the passes' own cutting: over its cutting passes,
// the pass's length times its depth passes over the cutting feed; each
// hole's depth over the plunge feed; each pocket's area over the tool's
// diameter over the cutting feed (no entry into a depth, ramp or helix).
// Machining time: every move at its programmed feed, rapids at 20 m/min, 10 s
// a tool change (each change of tool between operations, and the first
// load). Air feed: the feed moves above the stock top. Goal: the machining
// time within 1.25 of the lower bound.
#include <benchmark/benchmark.h>

#include <stdlib.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <set>
#include <string>
#include <system_error>

#include "util/files.h"
#include "util/format.h"
#include "util/json.h"

namespace {

namespace fs = std::filesystem;
using Json = nlohmann::json;

constexpr double kRapidCmPerS = 2000.0 / 60.0;
constexpr double kToolChangeS = 10.0;

struct Sheet {
    std::string name;
    double seconds = 0, bound = 0, geometric = 0, rapid_cm = 0, air_s = 0;
};

double dist(const Json& a, const Json& b, int n = 3) {
    double s = 0;
    for (int i = 0; i < n; ++i) s += (a[i].get<double>() - b[i].get<double>()) * (a[i].get<double>() - b[i].get<double>());
    return std::sqrt(s);
}

double polyline(const Json& pts, bool closed) {
    double l = 0;
    for (std::size_t i = 0; i + 1 < pts.size(); ++i) l += dist(pts[i], pts[i + 1], 2);
    if (closed && pts.size() > 1) l += dist(pts.back(), pts.front(), 2);
    return l;
}

double area(const Json& pts) {
    double a = 0;
    for (std::size_t i = 0; i < pts.size(); ++i) {
        const auto& p = pts[i];
        const auto& q = pts[(i + 1) % pts.size()];
        a += p[0].get<double>() * q[1].get<double>() - q[0].get<double>() * p[1].get<double>();
    }
    return std::abs(a) / 2;
}

// Lengths in cm, feeds in cm/min.
Sheet measure(const Json& setup) {
    Sheet s;
    s.name = setup["name"];
    const double top = setup["stock"]["max"][2].get<double>();
    std::optional<long> tool;
    Json last;  // where the operation before left the tool
    for (const auto& op : setup["operations"]) {
        const auto& tp = op["toolpath"];
        if (tp.is_null()) continue;
        const double fc = tp["feed_cutting"].get<double>() / 60, fp = tp["feed_plunge"].get<double>() / 60;
        const long number = op["tool"]["number"].get<long>();
        if (!tool || *tool != number) s.seconds += kToolChangeS;
        tool = number;
        Json at = tp["start"];
        if (!last.is_null()) {
            // Over to the operation's start.
            s.seconds += dist(last, at) / kRapidCmPerS;
            s.rapid_cm += dist(last, at);
        }
        std::set<long long> levels;
        std::set<long long> tab_tops;
        for (const auto& c : tp["chains"])
            for (const auto& t : c["tabs"]) tab_tops.insert(std::llround(t["top"].get<double>() * 1e6));
        for (const auto& m : tp["moves"]) {
            const Json& e = m["end"];
            const std::string feed = m["feed"];
            // Arcs: their chord is near enough for the time of cups' helices.
            const double l = dist(at, e);
            if (feed == "rapid") {
                s.seconds += l / kRapidCmPerS;
                s.rapid_cm += l;
            } else {
                const double v = feed == "plunge" ? fp : fc;
                s.seconds += l / v;
                // The share of the move above the stock top is air, the rest
                // is fed inside the stock.
                const double hi = std::max(at[2].get<double>(), e[2].get<double>());
                const double lo = std::min(at[2].get<double>(), e[2].get<double>());
                const double above = hi <= top ? 0.0 : hi - lo < 1e-12 ? 1.0 : (hi - std::max(lo, top)) / (hi - lo);
                s.air_s += l * above / v;
                s.bound += l * (1 - above) / v;
                const double z = e[2].get<double>();
                if (feed == "cutting" && m["kind"] == "line" && std::abs(z - at[2].get<double>()) < 1e-12 && z < top - 1e-9 &&
                    !tab_tops.count(std::llround(z * 1e6)))
                    levels.insert(std::llround(z * 1e6));
            }
            at = e;
        }
        last = at;
        const std::string strategy = op["strategy"];
        if (strategy == "drill") {
            for (const auto& h : tp["holes"]) s.geometric += (h["top"].get<double>() - h["bottom"].get<double>()) / fp;
        } else if (strategy == "pocket") {
            double a = 0;
            for (const auto& c : tp["chains"]) a += (c["outer"].get<bool>() ? 1 : -1) * area(c["source"]);
            s.geometric += a / tp["tool_diameter"].get<double>() / fc;
        } else {
            const double n = std::max<std::size_t>(1, levels.size());
            for (const auto& c : tp["chains"]) s.geometric += polyline(c["path"], c["closed"].get<bool>()) * n / fc;
        }
    }
    return s;
}

fs::path host_binary() {
    std::error_code ec;
    const fs::path self = fs::read_symlink("/proc/self/exe", ec);
    return self.parent_path() / "morvel-host";
}

// The machining time of one design (a path under the source tree).
void BM_MachiningTime(benchmark::State& state, const char* design_file) {
    std::string tmpl = (fs::temp_directory_path() / "morvel-machining-bench-XXXXXX").string();
    if (!::mkdtemp(tmpl.data())) {
        state.SkipWithError("no temporary folder");
        return;
    }
    const fs::path dir = tmpl;
    std::vector<Sheet> sheets;
    for (auto _ : state) {
        const fs::path design = fs::path(MORVEL_SOURCE_DIR) / design_file;
        const std::string cmd = "\"" + host_binary().string() + "\" post-gcode \"" + design.string() + "\" \"" +
                                (dir / "out").string() + "\" > \"" +
                                (dir / "run.txt").string() + "\" 2>&1";
        if (std::system(cmd.c_str()) != 0) {
            state.SkipWithError("morvel-host post-gcode failed");
            break;
        }
        state.PauseTiming();
        const Json cam = Json::parse(util::read_file(dir / "out" / "cam.json"));
        sheets.clear();
        for (const auto& s : cam["setups"]) sheets.push_back(measure(s));
        state.ResumeTiming();
    }
    Sheet total{"total"};
    std::printf("%-62s %9s %9s %6s %9s %6s %9s %8s\n", "sheet", "time min", "bound min", "ratio", "geom min", "ratio",
                "rapid m", "air s");
    auto row = [](const Sheet& s) {
        std::printf("%-62s %9.1f %9.1f %6.2f %9.1f %6.2f %9.1f %8.1f\n", s.name.substr(0, 62).c_str(), s.seconds / 60,
                    s.bound / 60, s.bound > 0 ? s.seconds / s.bound : 0.0, s.geometric / 60,
                    s.geometric > 0 ? s.seconds / s.geometric : 0.0, s.rapid_cm / 100, s.air_s);
    };
    for (const auto& s : sheets) {
        row(s);
        total.seconds += s.seconds, total.bound += s.bound, total.geometric += s.geometric, total.rapid_cm += s.rapid_cm,
            total.air_s += s.air_s;
    }
    row(total);
    state.counters["machining_min"] = total.seconds / 60;
    state.counters["bound_min"] = total.bound / 60;
    state.counters["ratio"] = total.bound > 0 ? total.seconds / total.bound : 0;
    state.counters["geometric_min"] = total.geometric / 60;
    state.counters["rapid_m"] = total.rapid_cm / 100;
    state.counters["air_feed_s"] = total.air_s;
    std::error_code ec;
    fs::remove_all(dir, ec);
}
// The bundled kitchen, and the L kitchen the G-code simulation draws (saved
// here as a design file).
BENCHMARK_CAPTURE(BM_MachiningTime, example, "examples/kitchen.morvel.json")->Iterations(1)->Unit(benchmark::kSecond);
BENCHMARK_CAPTURE(BM_MachiningTime, l_kitchen, "bench/data/l_kitchen.morvel.json")->Iterations(1)->Unit(benchmark::kSecond);

}  // namespace

BENCHMARK_MAIN();
