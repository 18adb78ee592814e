// The guillotine (three-stage, saw-friendly) packer beside the MaxRects packer
// on the same instances.
//
// Default run: Google Benchmark timings of representative jobs with both
// packers.
//
//   build/bin/guillotine_bench
//
// The comparison table (every classic instance with rotation, every generated
// kitchen cut list with its own grain locks, at 24 and 128 attempts), as
// Markdown; exit status 1 when a guillotine result is below its lower bound
// or fails the layout check:
//
//   build/bin/guillotine_bench --guillotine_table [--classic_dir=DIR] [--kitchen_dir=DIR]
//
// The classic instances are read from --classic_dir, else $NEST_CLASSIC_DIR,
// else ../shared/bench-data/classic beside the source tree; a set that cannot
// be read whole stops the run with exit status 1 and the reason.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "nest_front.h"
#include "orvane/dense_fill.h"
#include "orvane/layout_hunt.h"
#include "orvane/saw_stages.h"
#include "util/clock.h"
#include "util/files.h"

namespace fs = std::filesystem;
using orvane::nesting::Rectangle;

namespace {

// One packing job: the board's size, the spacing rules and the parts with quantities already
// spread out. The set and klass strings choose the table row it is summed into; gap and margin
// stay 0 for the classic set.
struct Instance {
    std::string set, klass, name;
    double W = 0, H = 0, gap = 0, margin = 0;
    std::vector<Rectangle> rects;
};

using nest_front::csv_rows;

// Adds the parts of one instance file; throws naming the file when it cannot
// be read or holds a bad line.
void load_parts(const fs::path& p, std::vector<Rectangle>& out) {
    std::vector<nest_front::PartLine> lines;
    std::string err;
    if (!nest_front::parse_parts(util::read_file(p), lines, err)) throw std::runtime_error(p.string() + ": " + err);
    // A line with quantity 3 becomes three equal rectangles of the same name, each with that
    // line's own rotation permit; a quantity of 0 adds nothing.
    for (const auto& l : lines)
        for (int q = 0; q < l.quantity; ++q) out.emplace_back(l.w, l.h, l.name, nullptr, l.may_rotate);
}

// Filled from the command line by main before any load; empty means that the default folder
// applies.
std::string g_classic_dir, g_kitchen_dir;

// One set, read whole or not at all: a missing folder, index or instance, or
// a bad row, throws with the reason.
std::vector<Instance> load(const std::string& set) {
    std::vector<Instance> out;
    const bool classic = set == "classic";
    const fs::path dir = classic ? nest_front::classic_dir(g_classic_dir)
                                 : (!g_kitchen_dir.empty() ? fs::path(g_kitchen_dir)
                                                           : fs::path(MORVEL_SOURCE_DIR) / "bench/data");
    const fs::path index = dir / (classic ? "index.csv" : "kitchens.csv");
    const auto rows = csv_rows(index);
    // Row 0 is the header, so reading starts at 1.
    for (std::size_t r = 1; r < rows.size(); ++r) {
        const auto& f = rows[r];
        // Checked before any field is used, since kitchen rows are read up to f[4]. Classic rows
        // must have five fields too, though only the first three are used.
        if (f.size() < 5) throw std::runtime_error(index.string() + ": a row with fewer than 5 fields");
        Instance in;
        in.set = set;
        in.name = f[0];
        // std::stod throws on text that does not start with a number; main catches that along with
        // the other load failures.
        in.W = std::stod(f[1]);
        in.H = std::stod(f[2]);
        if (classic) {
            // Classic instances are grouped by the first four characters of their name, kitchens
            // by board size, such as "2440x1220".
            in.klass = f[0].substr(0, 4);
        } else {
            in.klass = f[1] + "x" + f[2];
            in.gap = std::stod(f[3]);
            in.margin = std::stod(f[4]);
        }
        load_parts(dir / (f[0] + ".csv"), in.rects);
        out.push_back(std::move(in));
    }
    // An index with nothing but its header is an error too, so callers never get an empty set.
    if (out.empty()) throw std::runtime_error("no instances listed in " + index.string());
    return out;
}

// The kitchen lists of the default run, read in main before any benchmark runs.
std::vector<Instance> g_kitchens;

// What one packer run gives. Only guillotine() ever sets ok; results of maxrects() keep the
// default true.
struct Result {
    int boards = 0, bound = 0;
    double seconds = 0;
    bool ok = true;
};

// Both packers get their request from here, so on one instance they differ only by the packer, not
// by the input.
orvane::layout_hunt::PackRequest request(const Instance& in, int attempts) {
    return {.rects = in.rects,
            .sheet_width = in.W,
            .sheet_height = in.H,
            .cut_gap = in.gap,
            .edge_margin = in.margin,
            .attempts = attempts};
}

Result guillotine(const Instance& in, int attempts) {
    const auto req = request(in, attempts);
    // The clock starts after the request is made and is read again before the layout check, so
    // seconds covers the packing alone.
    const double t0 = util::clock().monotonic();
    const auto got = orvane::saw_stages::GuillotinePacker{}.pack(req);
    Result r;
    r.seconds = util::clock().monotonic() - t0;
    r.boards = static_cast<int>(got.sheets.size());
    r.bound = got.lower_bound;
    // No sheets at all counts as not ok, and the test comes first so that the layout check runs
    // only on a result with sheets.
    r.ok = !got.sheets.empty() &&
           orvane::layout_hunt::layout_ok(got.sheets, in.rects, in.W, in.H, in.gap, in.margin);
    return r;
}

Result maxrects(const Instance& in, int attempts) {
    const auto req = request(in, attempts);
    const double t0 = util::clock().monotonic();
    const auto got = orvane::dense_fill::MaxRectsPacker{}.pack(req);
    Result r;
    r.seconds = util::clock().monotonic() - t0;
    r.boards = static_cast<int>(got.sheets.size());
    r.bound = got.lower_bound;
    return r;
}

// Loads both sets before packing anything, so a set that cannot be read stops the run before the
// first table. Returns the exit status for main.
int table() {
    auto all = load("classic");
    const auto k = load("kitchen");
    all.insert(all.end(), k.begin(), k.end());
    // Counts over both rounds of attempts: an instance that fails at 24 and at 128 adds two.
    int bugs = 0;
    for (int attempts : {24, 128}) {
        struct Sum {
            int n = 0, bound = 0, mr = 0, gu = 0, gu_at_bound = 0, gu_le_mr = 0;
            double mr_s = 0, gu_s = 0, gu_slowest = 0;
        };
        // Made anew for each number of attempts, so the second table does not include the first
        // one's sums.
        std::map<std::pair<std::string, std::string>, Sum> sums;
        std::map<std::string, Sum> totals;
        for (const auto& in : all) {
            const Result m = maxrects(in, attempts);
            const Result g = guillotine(in, attempts);
            // No valid packing can use fewer boards than a true lower bound, so a smaller count
            // means that the packing or the bound is wrong. The run goes on and the result still
            // enters the sums.
            if (!g.ok || g.boards < g.bound) {
                ++bugs;
                std::printf("BUG %s %d attempts: guillotine boards %d bound %d ok %d\n", in.name.c_str(), attempts,
                            g.boards, g.bound, g.ok);
            }
            // Each instance is added twice, to its class row and to its set's total. Indexing
            // creates a zeroed Sum on first use, and map entries keep their address, so the
            // pointers hold.
            for (Sum* s : {&sums[{in.set, in.klass}], &totals[in.set]}) {
                ++s->n;
                // The bound column comes from the guillotine result; the one MaxRects returns is
                // not used in the table.
                s->bound += g.bound;
                s->mr += m.boards;
                s->gu += g.boards;
                // The comparison adds 1 or 0, so this counts instances, as the next line does.
                s->gu_at_bound += g.boards == g.bound;
                s->gu_le_mr += g.boards <= m.boards;
                s->mr_s += m.seconds;
                s->gu_s += g.seconds;
                s->gu_slowest = std::max(s->gu_slowest, g.seconds);
            }
        }
        std::printf("\n#### Guillotine beside MaxRects, %d attempts, rotation (kitchen lists: own grain locks)\n\n",
                    attempts);
        std::printf("| set | class | instances | lower bound | MaxRects boards | guillotine boards | guillotine over "
                    "MaxRects | guillotine at bound | MaxRects s | guillotine s | guillotine slowest |\n");
        std::printf("|---|---|---:|---:|---:|---:|---:|---:|---:|---:|---:|\n");
        // The "over" column is the difference in boards and its share of the MaxRects count: 105
        // against 100 prints 5 (5.00 %). A MaxRects sum of 0 prints 0.00 instead of dividing by
        // it.
        auto line = [](const std::string& set, const std::string& klass, const Sum& s) {
            std::printf("| %s | %s | %d | %d | %d | %d | %d (%.2f %%) | %d | %.3f | %.3f | %.3f |\n", set.c_str(),
                        klass.c_str(), s.n, s.bound, s.mr, s.gu, s.gu - s.mr,
                        s.mr ? 100.0 * (s.gu - s.mr) / s.mr : 0.0, s.gu_at_bound, s.mr_s, s.gu_s, s.gu_slowest);
        };
        for (const auto& [key, s] : sums) line(key.first, key.second, s);
        for (const auto& [set, s] : totals) line(set, "**all**", s);
        // Flushed so that this table is out before the next round of packing begins.
        std::fflush(stdout);
    }
    if (bugs) std::printf("\n%d unsound guillotine results\n", bugs);
    return bugs ? 1 : 0;
}

// Returns a pointer into g_kitchens, or null for an unknown name. It holds because the vector is
// not changed once main has filled it.
const Instance* kitchen(const std::string& name) {
    for (const auto& in : g_kitchens)
        if (in.name == name) return &in;
    return nullptr;
}

// Looks the instance up by name when the benchmark runs, not when it is registered, since
// registration happens before main loads the lists.
void BM_Packer(benchmark::State& state, std::string name, bool guillotine_packer) {
    const Instance* in = kitchen(name);
    if (!in) {
        state.SkipWithError("kitchen cut list not found");
        return;
    }
    const int attempts = static_cast<int>(state.range(0));
    Result r;
    // The library times the whole call here, so making the request and, for the guillotine packer,
    // checking the layout are included, unlike in Result::seconds.
    for (auto _ : state) r = guillotine_packer ? guillotine(*in, attempts) : maxrects(*in, attempts);
    state.counters["parts"] = static_cast<double>(in->rects.size());
    state.counters["boards"] = r.boards;
    state.counters["bound"] = r.bound;
}

// 24 and 128 are the attempts the table uses as well; state.range(0) hands them to BM_Packer.
BENCHMARK_CAPTURE(BM_Packer, guillotine_k300_2440x1220, std::string("kitchen_2440x1220_300"), true)
    ->Arg(24)->Arg(128)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Packer, maxrects_k300_2440x1220, std::string("kitchen_2440x1220_300"), false)
    ->Arg(24)->Arg(128)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Packer, guillotine_k400_2800x2070, std::string("kitchen_2800x2070_400"), true)
    ->Arg(128)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    bool want_table = false;
    // Collects the program name and every argument not taken below, to be handed to the benchmark
    // library.
    std::vector<char*> rest{argv[0]};
    for (int i = 1; i < argc; ++i) {
        // Both folder prefixes are 14 characters long, so substr(14) leaves just the value:
        // "--classic_dir=sets" gives "sets".
        const std::string a = argv[i];
        if (a == "--guillotine_table")
            want_table = true;
        else if (a.rfind("--classic_dir=", 0) == 0)
            g_classic_dir = a.substr(14);
        else if (a.rfind("--kitchen_dir=", 0) == 0)
            g_kitchen_dir = a.substr(14);
        else
            rest.push_back(argv[i]);
    }
    try {
        // The table replaces the timings: its status is returned and no benchmark runs. The
        // default run loads only the kitchens, so it needs no classic instances.
        if (want_table) return table();
        g_kitchens = load("kitchen");
    } catch (const std::exception& e) {
        std::fprintf(stderr,
                     "guillotine_bench: %s\n(give the classic instances with --classic_dir=DIR or NEST_CLASSIC_DIR)\n",
                     e.what());
        return 1;
    }
    // Initialize takes the count by pointer because it removes the flags it recognises from the
    // list.
    int n = static_cast<int>(rest.size());
    benchmark::Initialize(&n, rest.data());
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
