// The machining time of a kitchen's G-code against its lower bound, per
// sheet and in total, for the bundled kitchen, the L kitchen of the G-code
// simulation and the kitchen the shop road's test draws (docs/performance.md).
// `morvel-host post-gcode --laid-bodies` (the one beside this binary) runs
// into a private temporary folder; its CAM dump (cam.json) gives every move
// of every toolpath and the laid bodies.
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
//
// Removal bound, printed beside them: the time, at its programmed feed, of
// each stretch of a feed move along which the tool lowers a cell of a height
// map of the board (0.5 mm cells, as the G-code simulation's; what is cut
// below the underside is spoil board) by more than 0.05 mm: feed through
// kerf already cut does not count. Goal: the machining time within 1.25 of
// the removal bound per kitchen and on at least 90 % of the boards. Where the
// time above it goes, per sheet: rapids, tool changes and the feed that
// removes nothing (through kerf already cut, entries and leaves in air).
#include <benchmark/benchmark.h>

#include <stdlib.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <set>
#include <string>
#include <system_error>
#include <vector>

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
    double seconds = 0, bound = 0, geometric = 0, rapid_cm = 0, air_s = 0, removal = 0;
    double rapid_s = 0, tools_s = 0, feed_s = 0;
};

double dist(const Json& a, const Json& b, int n = 3);

constexpr double kCellCm = 0.05;     // the height map's cells
constexpr double kLoweredCm = 0.005; // what counts as removing material
constexpr double kPi = 3.14159265358979323846;

// The board as a height map: the material left at each cell's centre, from
// the stock top down to its underside.
struct HeightMap {
    double x0, y0, bottom;
    int nx, ny;
    std::vector<float> z;
    HeightMap(const Json& stock)
        : x0(stock["min"][0].get<double>()), y0(stock["min"][1].get<double>()), bottom(stock["min"][2].get<double>()) {
        nx = std::max(1, static_cast<int>(std::ceil((stock["max"][0].get<double>() - x0) / kCellCm)));
        ny = std::max(1, static_cast<int>(std::ceil((stock["max"][1].get<double>() - y0) / kCellCm)));
        z.assign(static_cast<std::size_t>(nx) * ny, static_cast<float>(stock["max"][2].get<double>()));
    }
    // Cuts the cells within `r` of the segment a-b down to zc: the most it
    // lowered one above the underside.
    double cut(double ax, double ay, double bx, double by, double r, double zc) {
        const int c0 = std::max(0, static_cast<int>(std::floor((std::min(ax, bx) - r - x0) / kCellCm)));
        const int c1 = std::min(nx - 1, static_cast<int>(std::floor((std::max(ax, bx) + r - x0) / kCellCm)));
        const int r0 = std::max(0, static_cast<int>(std::floor((std::min(ay, by) - r - y0) / kCellCm)));
        const int r1 = std::min(ny - 1, static_cast<int>(std::floor((std::max(ay, by) + r - y0) / kCellCm)));
        const double dx = bx - ax, dy = by - ay, len2 = dx * dx + dy * dy;
        const double floor = std::max(zc, bottom);
        double most = 0;
        for (int row = r0; row <= r1; ++row)
            for (int c = c0; c <= c1; ++c) {
                const double px = x0 + (c + 0.5) * kCellCm - ax, py = y0 + (row + 0.5) * kCellCm - ay;
                const double t = len2 > 0 ? std::clamp((px * dx + py * dy) / len2, 0.0, 1.0) : 0.0;
                const double qx = px - t * dx, qy = py - t * dy;
                if (qx * qx + qy * qy > r * r) continue;
                float& h = z[static_cast<std::size_t>(row) * nx + c];
                if (h > floor) most = std::max(most, h - floor);
                if (h > zc) h = static_cast<float>(zc);
            }
        return most;
    }
};

// The points along a move from `at` (an arc about its centre), close enough
// that each step lies within one cell and 0.02 mm of height.
std::vector<std::array<double, 3>> steps_of(const Json& at, const Json& m) {
    const Json& e = m["end"];
    const std::string kind = m["kind"];
    const double z0 = at[2].get<double>(), z1 = e[2].get<double>();
    std::vector<std::array<double, 3>> pts;
    if (kind == "arc_ccw" || kind == "arc_cw") {
        const double cx = m["center"][0].get<double>(), cy = m["center"][1].get<double>();
        const double rad = std::hypot(at[0].get<double>() - cx, at[1].get<double>() - cy);
        const double a0 = std::atan2(at[1].get<double>() - cy, at[0].get<double>() - cx);
        double sweep = std::atan2(e[1].get<double>() - cy, e[0].get<double>() - cx) - a0;
        if (kind == "arc_ccw") {
            while (sweep <= 1e-12) sweep += 2 * kPi;
        } else {
            while (sweep >= -1e-12) sweep -= 2 * kPi;
        }
        const int n = std::max({1, static_cast<int>(std::ceil(std::abs(sweep) * rad / kCellCm)),
                                static_cast<int>(std::ceil(std::abs(z1 - z0) / 0.002))});
        for (int k = 0; k <= n; ++k) {
            const double a = a0 + sweep * k / n;
            pts.push_back({cx + rad * std::cos(a), cy + rad * std::sin(a), z0 + (z1 - z0) * k / n});
        }
    } else {
        const double len = dist(at, e, 2);
        const int n = std::max({1, static_cast<int>(std::ceil(len / kCellCm)),
                                len > 1e-9 ? static_cast<int>(std::ceil(std::abs(z1 - z0) / 0.002)) : 1});
        for (int k = 0; k <= n; ++k) {
            const double t = static_cast<double>(k) / n;
            pts.push_back({at[0].get<double>() + t * (e[0].get<double>() - at[0].get<double>()),
                           at[1].get<double>() + t * (e[1].get<double>() - at[1].get<double>()), z0 + t * (z1 - z0)});
        }
    }
    return pts;
}

double dist(const Json& a, const Json& b, int n) {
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
    HeightMap board(setup["stock"]);
    const double top = setup["stock"]["max"][2].get<double>();
    std::optional<long> tool;
    Json last;  // where the operation before left the tool
    for (const auto& op : setup["operations"]) {
        const auto& tp = op["toolpath"];
        if (tp.is_null()) continue;
        const double fc = tp["feed_cutting"].get<double>() / 60, fp = tp["feed_plunge"].get<double>() / 60;
        const double radius = tp["tool_diameter"].get<double>() / 2;
        const long number = op["tool"]["number"].get<long>();
        if (!tool || *tool != number) s.seconds += kToolChangeS, s.tools_s += kToolChangeS;
        tool = number;
        Json at = tp["start"];
        if (!last.is_null()) {
            // Over to the operation's start.
            s.seconds += dist(last, at) / kRapidCmPerS;
            s.rapid_s += dist(last, at) / kRapidCmPerS;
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
                s.rapid_s += l / kRapidCmPerS;
                s.rapid_cm += l;
            } else {
                const double v = feed == "plunge" ? fp : fc;
                s.seconds += l / v;
                s.feed_s += l / v;
                // The stretches of the move that remove material, at its
                // feed (each step's share of the move's length).
                const auto pts = steps_of(at, m);
                const double total = [&] {
                    double t = 0;
                    for (std::size_t k = 0; k + 1 < pts.size(); ++k)
                        t += std::hypot(std::hypot(pts[k + 1][0] - pts[k][0], pts[k + 1][1] - pts[k][1]), pts[k + 1][2] - pts[k][2]);
                    return t;
                }();
                for (std::size_t k = 0; k + 1 < pts.size(); ++k) {
                    const auto& a = pts[k];
                    const auto& b = pts[k + 1];
                    const double step = std::hypot(std::hypot(b[0] - a[0], b[1] - a[1]), b[2] - a[2]);
                    if (board.cut(a[0], a[1], b[0], b[1], radius, std::min(a[2], b[2])) > kLoweredCm && total > 0)
                        s.removal += l * step / total / v;
                }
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
                                (dir / "out").string() + "\" --laid-bodies > \"" +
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
    std::printf("%-62s %9s %9s %6s %9s %6s %9s %6s %9s %8s %8s %8s %8s\n", "sheet", "time min", "bound min", "ratio", "geom min",
                "ratio", "remove min", "ratio", "rapid m", "air s", "rapid s", "tools s", "idle s");
    auto ratio = [](double t, double b) { return b > 0 ? t / b : 0.0; };
    // Idle: the feed along which nothing is removed.
    auto row = [&](const Sheet& s) {
        std::printf("%-62s %9.1f %9.1f %6.2f %9.1f %6.2f %9.1f %6.2f %9.1f %8.1f %8.1f %8.1f %8.1f\n", s.name.substr(0, 62).c_str(),
                    s.seconds / 60, s.bound / 60, ratio(s.seconds, s.bound), s.geometric / 60, ratio(s.seconds, s.geometric),
                    s.removal / 60, ratio(s.seconds, s.removal), s.rapid_cm / 100, s.air_s, s.rapid_s, s.tools_s,
                    s.feed_s - s.removal);
    };
    int within = 0;
    for (const auto& s : sheets) {
        row(s);
        total.seconds += s.seconds, total.bound += s.bound, total.geometric += s.geometric, total.rapid_cm += s.rapid_cm,
            total.air_s += s.air_s, total.removal += s.removal, total.rapid_s += s.rapid_s, total.tools_s += s.tools_s,
            total.feed_s += s.feed_s;
        if (s.removal > 0 && s.seconds <= 1.25 * s.removal) ++within;
    }
    row(total);
    const bool kitchen_ok = total.removal > 0 && total.seconds <= 1.25 * total.removal;
    const bool boards_ok = !sheets.empty() && within >= 0.9 * static_cast<double>(sheets.size());
    std::printf("boards within 1.25 of the removal bound: %d of %zu (%.0f %%)\n", within, sheets.size(),
                sheets.empty() ? 0.0 : 100.0 * within / static_cast<double>(sheets.size()));
    std::printf("goal (within 1.25 of the removal bound, in total and on at least 90 %% of the boards): %s: in total "
                "%.3f (%s), boards %d of %zu (%s)\n",
                kitchen_ok && boards_ok ? "met" : "missed", ratio(total.seconds, total.removal), kitchen_ok ? "met" : "missed",
                within, sheets.size(), boards_ok ? "met" : "missed");
    state.counters["machining_min"] = total.seconds / 60;
    state.counters["bound_min"] = total.bound / 60;
    state.counters["ratio"] = total.bound > 0 ? total.seconds / total.bound : 0;
    state.counters["geometric_min"] = total.geometric / 60;
    state.counters["rapid_m"] = total.rapid_cm / 100;
    state.counters["air_feed_s"] = total.air_s;
    state.counters["removal_min"] = total.removal / 60;
    state.counters["removal_ratio"] = ratio(total.seconds, total.removal);
    state.counters["boards_within"] = within;
    std::error_code ec;
    fs::remove_all(dir, ec);
}
// The bundled kitchen, the L kitchen the G-code simulation draws and the
// kitchen the shop road's test draws (README.md's road; each saved here as a
// design file).
BENCHMARK_CAPTURE(BM_MachiningTime, example, "examples/kitchen.morvel.json")->Iterations(1)->Unit(benchmark::kSecond);
BENCHMARK_CAPTURE(BM_MachiningTime, l_kitchen, "bench/data/l_kitchen.morvel.json")->Iterations(1)->Unit(benchmark::kSecond);
BENCHMARK_CAPTURE(BM_MachiningTime, shop_road_kitchen, "bench/data/shop_road_kitchen.morvel.json")
    ->Iterations(1)
    ->Unit(benchmark::kSecond);

}  // namespace

BENCHMARK_MAIN();
