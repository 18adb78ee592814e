// Benchmarks of the MaxRects packer.
//
// Default run (short): Google Benchmark timings of representative jobs.
//
//   build/bin/nesting_bench
//
// The whole measurement table (every classic instance with rotation and
// oriented, every generated kitchen cut list, at 24 and 128 attempts), printed
// as Markdown; the exit status is 1 when a result falls below a lower bound or
// best-known value, or a bound exceeds a best-known value:
//
//   build/bin/nesting_bench --nest_table=all [--nest_verbose]
//       [--classic_dir=DIR] [--kitchen_dir=DIR]
//
// --nest_table=classic or --nest_table=kitchen runs one set only. The classic
// instances are read from --classic_dir, else $NEST_CLASSIC_DIR, else
// ../shared/bench-data/classic beside the source tree; a set that cannot be
// read whole stops the run with exit status 1 and the reason.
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
#include "util/clock.h"
#include "util/files.h"

namespace fs = std::filesystem;
using orvane::nesting::Rectangle;

namespace {

// One packing job in the shape both sets share, so pack and table need no code of their own for
// either. Classic instances leave gap and margin at 0; kitchen lists leave both best values empty,
// and an empty best is what switches off the best-known checks and columns later.
struct Instance {
    std::string set;    // "classic" or "kitchen"
    std::string klass;  // cl01..cl10, or the board size
    std::string name;
    double W = 0, H = 0, gap = 0, margin = 0;
    std::vector<Rectangle> rects;
    std::optional<int> best_rotation, best_oriented;
};

using nest_front::csv_rows;

// Adds the parts of one instance file; throws naming the file when it cannot
// be read or holds a bad line.
void load_parts(const fs::path& p, std::vector<Rectangle>& out) {
    // parse_parts reports a bad row through its return value and err; here that becomes an
    // exception carrying the path, since the message itself names only the line.
    std::vector<nest_front::PartLine> lines;
    std::string err;
    if (!nest_front::parse_parts(util::read_file(p), lines, err)) throw std::runtime_error(p.string() + ": " + err);
    // A row becomes as many equal rectangles as its quantity: quantity 3 adds three, quantity 0
    // adds none. The size of rects therefore counts single parts, not rows of the file.
    for (const auto& l : lines)
        for (int q = 0; q < l.quantity; ++q) out.emplace_back(l.w, l.h, l.name, nullptr, l.may_rotate);
}

// Set by main from the command line before a loader runs; an empty string means the flag was not
// given and the fallback folder applies.
std::string g_classic_dir, g_kitchen_dir;

fs::path kitchen_dir() {
    if (!g_kitchen_dir.empty()) return g_kitchen_dir;
    return fs::path(MORVEL_SOURCE_DIR) / "bench/data";
}

// A set is read whole or not at all: a missing folder, index or instance, or
// a bad row, throws with the reason, so no table is reported on fewer jobs.
std::vector<Instance> load_classic() {
    std::vector<Instance> out;
    const fs::path dir = nest_front::classic_dir(g_classic_dir);
    const auto rows = csv_rows(dir / "index.csv");
    // Row 0 is taken to be the header and is skipped unread. Blank and '#' lines are already gone
    // from rows, so a comment above the header does not shift it.
    for (std::size_t r = 1; r < rows.size(); ++r) {
        const auto& f = rows[r];
        if (f.size() < 5) throw std::runtime_error((dir / "index.csv").string() + ": a row with fewer than 5 fields");
        Instance in;
        in.set = "classic";
        in.name = f[0];
        // The first four characters are the class, so a name that begins with cl07 lands in class
        // cl07, the text BM_ClassicClass compares with.
        in.klass = f[0].substr(0, 4);
        // std::stod and std::stoi throw on text that does not start with a number; main catches
        // that like the other load errors.
        in.W = std::stod(f[1]);
        in.H = std::stod(f[2]);
        // Both best values are filled for every classic instance, and BM_ClassicClass relies on
        // this when it dereferences best_rotation without a test.
        in.best_rotation = std::stoi(f[3]);
        in.best_oriented = std::stoi(f[4]);
        load_parts(dir / (f[0] + ".csv"), in.rects);
        out.push_back(std::move(in));
    }
    // An index with nothing but its header, or with no rows at all, reaches this point without an
    // error and would otherwise give an empty table.
    if (out.empty()) throw std::runtime_error("no classic instances listed in " + (dir / "index.csv").string());
    return out;
}

std::vector<Instance> load_kitchens() {
    std::vector<Instance> out;
    const fs::path dir = kitchen_dir();
    const auto rows = csv_rows(dir / "kitchens.csv");
    for (std::size_t r = 1; r < rows.size(); ++r) {
        const auto& f = rows[r];
        if (f.size() < 5) throw std::runtime_error((dir / "kitchens.csv").string() + ": a row with fewer than 5 fields");
        Instance in;
        in.set = "kitchen";
        in.name = f[0];
        // Built from the fields' own text rather than the parsed doubles, so 2440 and 1220 give
        // 2440x1220 with no decimals. Lists for the same board share one line of the table only if
        // the index spells the size alike.
        in.klass = f[1] + "x" + f[2];
        in.W = std::stod(f[1]);
        in.H = std::stod(f[2]);
        in.gap = std::stod(f[3]);
        in.margin = std::stod(f[4]);
        load_parts(dir / (f[0] + ".csv"), in.rects);
        out.push_back(std::move(in));
    }
    if (out.empty()) throw std::runtime_error("no kitchen cut lists listed in " + (dir / "kitchens.csv").string());
    return out;
}

// The sets of the default run, read in main before any benchmark runs.
std::vector<Instance> g_classic, g_kitchens;

// What one call of the packer gave. placements and timed_out keep their defaults, 0 and false,
// when the packer returns no search statistics.
struct Result {
    int boards = 0;
    int bound = 0;
    std::int64_t placements = 0;
    double seconds = 0;
    bool timed_out = false;
};

Result pack(const Instance& in, bool rotation, int attempts) {
    const orvane::layout_hunt::PackRequest req{.rects = in.rects,
                                               .sheet_width = in.W,
                                               .sheet_height = in.H,
                                               .cut_gap = in.gap,
                                               .edge_margin = in.margin,
                                               .rotation_allowed = rotation,
                                               .attempts = attempts};
    // The clock starts after the request is built and is read again right after the packer
    // returns, so seconds covers the packing alone.
    const double t0 = util::clock().monotonic();
    const auto got = orvane::dense_fill::MaxRectsPacker{}.pack(req);
    Result r;
    r.seconds = util::clock().monotonic() - t0;
    r.boards = static_cast<int>(got.sheets.size());
    r.bound = got.lower_bound;
    if (got.stats.search) {
        r.placements = got.stats.search->placements;
        r.timed_out = got.stats.search->timed_out;
    }
    return r;
}

// ---- the measurement table ----------------------------------------------

struct Sum {
    // Totals over a group of results. best grows only for instances that have a best value, while
    // boards grows for all; the difference of the two is meaningful because a group never mixes
    // sets, so either all its instances have a best value or none has.
    int n = 0, boards = 0, bound = 0, best = 0, with_best = 0, at_best = 0, at_bound = 0, timed_out = 0;
    std::int64_t placements = 0;
    double seconds = 0, slowest = 0;
};

// Packs the chosen sets in up to four passes (24 then 128 attempts, each with rotation and then
// oriented) and prints one Markdown table per pass. Load errors pass through to main as
// exceptions.
int table(const std::string& which, bool verbose) {
    std::vector<Instance> all;
    if (which == "all" || which == "classic") {
        auto c = load_classic();
        all.insert(all.end(), c.begin(), c.end());
    }
    if (which == "all" || which == "kitchen") {
        auto k = load_kitchens();
        all.insert(all.end(), k.begin(), k.end());
    }
    int bugs = 0;
    for (int attempts : {24, 128}) {
        for (const char* variant : {"rotation", "oriented"}) {
            const bool rotation = std::string(variant) == "rotation";
            std::map<std::pair<std::string, std::string>, Sum> sums;
            Sum total_classic, total_kitchen;
            for (const auto& in : all) {
                // The kitchen lists carry their own grain locks; they run once, with rotation.
                if (in.set == "kitchen" && !rotation) continue;
                const Result r = pack(in, rotation, attempts);
                // Stays empty for kitchen lists, which are then checked against the lower bound
                // only.
                std::optional<int> best;
                if (in.set == "classic") best = rotation ? in.best_rotation : in.best_oriented;
                // With bound 10 and best 12, a result of 12 or 13 boards passes and 11 is
                // reported. A bound of 13 is reported whatever the boards. Zero boards means no
                // layout and needs its own test, because a bound of 0 would let it through.
                if ((best && r.boards < *best) || (best && r.bound > *best) || r.boards < r.bound || r.boards == 0) {
                    ++bugs;
                    std::printf("BUG %s %s %d attempts: boards %d bound %d best %d\n", in.name.c_str(), variant,
                                attempts, r.boards, r.bound, best ? *best : -1);
                }
                if (verbose)
                    std::printf("| %s | %s | %d | %zu | %d | %d | %s | %lld | %.4f |%s\n", in.name.c_str(), variant,
                                attempts, in.rects.size(), r.boards, r.bound,
                                best ? std::to_string(*best).c_str() : "-", static_cast<long long>(r.placements),
                                r.seconds, r.timed_out ? " timed out" : "");
                // Each result is added twice, to its class and to its set's total. The map creates
                // a zeroed Sum on first use, and its elements do not move, so the pointer stays
                // good through the loop.
                for (Sum* s : {&sums[{in.set, in.klass}], in.set == "classic" ? &total_classic : &total_kitchen}) {
                    ++s->n;
                    s->boards += r.boards;
                    s->bound += r.bound;
                    s->placements += r.placements;
                    s->seconds += r.seconds;
                    s->slowest = std::max(s->slowest, r.seconds);
                    // A bool adds as 0 or 1, so this and the at_bound and at_best lines count the
                    // results for which the test holds.
                    s->timed_out += r.timed_out;
                    s->at_bound += r.boards == r.bound;
                    if (best) {
                        s->best += *best;
                        ++s->with_best;
                        s->at_best += r.boards == *best;
                    }
                }
            }
            // Happens in the oriented passes of a kitchen-only run, where every list was skipped;
            // without this an empty table would be printed.
            if (sums.empty()) continue;
            std::printf("\n### MaxRects, %d attempts, %s\n\n", attempts, variant);
            std::printf("| set | class | instances | boards | lower bound | best known | over best | over bound | "
                        "at best | at bound | placements | seconds | slowest |\n");
            std::printf("|---|---|---:|---:|---:|---:|---:|---:|---:|---:|---:|---:|---:|\n");
            auto line = [](const std::string& set, const std::string& k, const Sum& s) {
                const std::string best = s.with_best ? std::to_string(s.best) : "-";
                std::string over_best = "-";
                // The division by the best total is done only for groups that have one: 103 boards
                // against 100 gives "3 (3.00 %)", and a kitchen group shows "-".
                if (s.with_best) {
                    char b[64];
                    std::snprintf(b, sizeof b, "%d (%.2f %%)", s.boards - s.best,
                                  100.0 * (s.boards - s.best) / s.best);
                    over_best = b;
                }
                char ob[64];
                // A bound total of 0 prints 0.00 % instead of dividing by zero; 52 boards over a
                // bound of 50 print "2 (4.00 %)".
                std::snprintf(ob, sizeof ob, "%d (%.2f %%)", s.boards - s.bound,
                              s.bound ? 100.0 * (s.boards - s.bound) / s.bound : 0.0);
                std::printf("| %s | %s | %d | %d | %d | %s | %s | %s | %s | %d | %lld | %.3f | %.3f |\n", set.c_str(),
                            k.c_str(), s.n, s.boards, s.bound, best.c_str(), over_best.c_str(), ob,
                            s.with_best ? std::to_string(s.at_best).c_str() : "-", s.at_bound,
                            static_cast<long long>(s.placements), s.seconds, s.slowest);
            };
            // The map yields its keys in text order, by set and then class, so the zero-padded
            // class names also come out in number order.
            for (const auto& [key, s] : sums) line(key.first, key.second, s);
            if (total_classic.n) line("classic", "**all**", total_classic);
            if (total_kitchen.n) line("kitchen", "**all**", total_kitchen);
            // Pushes each finished table out at once, even into a pipe or file, before the next
            // pass starts.
            std::fflush(stdout);
        }
    }
    if (bugs) std::printf("\n%d results below a bound or best-known value\n", bugs);
    // The count covers results, not failed tests: one that fails several conditions adds one.
    return bugs ? 1 : 0;
}

// ---- Google Benchmark timings (the default run) ----------------------------

const Instance* find(const std::vector<Instance>& v, const std::string& name) {
    // The pointer returned leads into the vector passed in, so it holds only while that vector is
    // left unchanged.
    for (const auto& in : v)
        if (in.name == name) return &in;
    return nullptr;
}

void BM_Kitchen(benchmark::State& state, std::string name) {
    const Instance* in = find(g_kitchens, name);
    if (!in) {
        state.SkipWithError("kitchen cut list not found");
        return;
    }
    const int attempts = static_cast<int>(state.range(0));
    Result r;
    // r is overwritten by each iteration, so the counters below describe the last run and are not
    // sums.
    for (auto _ : state) r = pack(*in, true, attempts);
    state.counters["parts"] = static_cast<double>(in->rects.size());
    state.counters["boards"] = r.boards;
    state.counters["bound"] = r.bound;
    state.counters["placements"] = static_cast<double>(r.placements);
}

// One whole classic class (25 instances), with rotation.
void BM_ClassicClass(benchmark::State& state, std::string klass) {
    std::vector<const Instance*> set;
    // Holds pointers into g_classic, which main has filled by now and which does not change while
    // benchmarks run.
    for (const auto& in : g_classic)
        if (in.klass == klass) set.push_back(&in);
    if (set.empty()) {
        state.SkipWithError("classic instances not found");
        return;
    }
    const int attempts = static_cast<int>(state.range(0));
    int boards = 0, best = 0;
    for (auto _ : state) {
        // Starting again in each iteration keeps the counters at one pass over the class;
        // otherwise three iterations would report three times the boards.
        boards = best = 0;
        for (const Instance* in : set) {
            boards += pack(*in, true, attempts).boards;
            best += *in->best_rotation;
        }
    }
    state.counters["boards"] = boards;
    state.counters["best_known"] = best;
}

// Registration happens before main starts, when no instance is loaded yet. That is why only the
// name is captured here and the lookup waits until the benchmark runs; the name must equal the
// first field of a row in kitchens.csv.
BENCHMARK_CAPTURE(BM_Kitchen, k300_2440x1220, std::string("kitchen_2440x1220_300"))
    ->Arg(24)->Arg(128)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Kitchen, k400_2800x2070, std::string("kitchen_2800x2070_400"))
    ->Arg(128)->Unit(benchmark::kMillisecond);
// One iteration packs the whole class, so the time reported is for all its instances together.
BENCHMARK_CAPTURE(BM_ClassicClass, cl01, std::string("cl01"))->Arg(24)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_ClassicClass, cl07, std::string("cl07"))->Arg(24)->Unit(benchmark::kMillisecond);

}  // namespace

// Takes out the flags it knows, then either prints the table and ends, or loads both sets and
// hands the remaining arguments to Google Benchmark.
int main(int argc, char** argv) {
    std::string which;
    bool verbose = false;
    // The program name goes first because Google Benchmark expects an argument list laid out like
    // argv.
    std::vector<char*> rest{argv[0]};
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        auto value = [&](const std::string& flag) { return a.substr(flag.size()); };
        // rfind with position 0 can match only at the start, which makes it a prefix test. An
        // empty value, as in "--nest_table=", leaves which empty and so selects the default run.
        if (a.rfind("--nest_table=", 0) == 0)
            which = value("--nest_table=");
        else if (a == "--nest_verbose")
            verbose = true;
        else if (a.rfind("--classic_dir=", 0) == 0)
            g_classic_dir = value("--classic_dir=");
        else if (a.rfind("--kitchen_dir=", 0) == 0)
            g_kitchen_dir = value("--kitchen_dir=");
        else
            rest.push_back(argv[i]);
    }
    try {
        if (!which.empty()) {
            if (which != "all" && which != "classic" && which != "kitchen") {
                std::fprintf(stderr, "--nest_table must be all, classic or kitchen\n");
                return 2;
            }
            return table(which, verbose);
        }
        // Both sets are loaded whichever benchmarks are selected, so a set that cannot be read
        // ends the default run before any timing.
        g_kitchens = load_kitchens();
        g_classic = load_classic();
    } catch (const std::exception& e) {
        std::fprintf(stderr, "nesting_bench: %s\n(give the classic instances with --classic_dir=DIR or NEST_CLASSIC_DIR)\n",
                     e.what());
        return 1;
    }
    int n = static_cast<int>(rest.size());
    // Initialize removes the flags it understands and lowers n to match; whatever is left after
    // the program name is reported as unrecognized and gives exit status 2.
    benchmark::Initialize(&n, rest.data());
    if (benchmark::ReportUnrecognizedArguments(n, rest.data())) return 2;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
