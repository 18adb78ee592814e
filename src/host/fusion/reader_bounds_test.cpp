// CTest label: host_model
// CTest label: bad_inputs
// The mesh reader's bound on an OBJ face, met through `morvel-host import`
// as a user's file reaches it; what a reader child that aborts leaves: one
// error line, the C library's last words inside it, none on the user's
// standard error; and what a run stopped while its reader reads leaves: no
// reader, and an OUTDIR the next run takes at once.
#include <gtest/gtest.h>

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <zlib.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "host/base.h"
#include "host/fusion/exchange.h"
#include "host/fusion/reader_process.h"
#include "host/fusion/test_support_model.h"
#include "testing/testing.h"
#include "util/files.h"
#include "util/json.h"

namespace {

namespace fs = std::filesystem;
namespace reader = host::fusion::reader;
using host::testing_model::base64;

// An OBJ file of one face of n corners on a circle, after a comment line.
std::string polygon_obj(std::size_t n) {
    std::string text = "# one face\n";
    for (std::size_t i = 0; i < n; ++i)
        text += "v " + std::to_string(10 * std::cos(6.283185307 * i / n)) + " " +
                std::to_string(10 * std::sin(6.283185307 * i / n)) + " 0\n";
    text += "f";
    for (std::size_t i = 1; i <= n; ++i) text += " " + std::to_string(i);
    return text + "\n";
}

}  // namespace

TEST(ReaderBounds, AnObjFaceIsReadUpToItsBound) {
    morvel::test::TempDir dir("reader_bounds");
    const std::string exe = morvel::test::build_program("morvel-host").string();
    for (const std::size_t n : {reader::MAX_OBJ_FACE_VERTICES, reader::MAX_OBJ_FACE_VERTICES + 1, std::size_t{10000}}) {
        SCOPED_TRACE(n);
        const fs::path file = dir.path() / ("face_" + std::to_string(n) + ".obj");
        ASSERT_TRUE(util::atomic_write(file, polygon_obj(n)));
        const auto r = morvel::test::run_program({exe, "import", file.string()}, false);
        if (n == reader::MAX_OBJ_FACE_VERTICES) {
            EXPECT_EQ(r.status, 0) << r.errors;
            continue;
        }
        EXPECT_EQ(r.status, 1);
        EXPECT_NE(r.errors.find("reading the OBJ file " + file.string() + ": line " + std::to_string(n + 2) +
                                ": a face of " + std::to_string(n) + " vertices; a face of at most 256 is read\n"),
                  std::string::npos)
            << r.errors;
        EXPECT_EQ(std::count(r.errors.begin(), r.errors.end(), '\n'), 1) << r.errors;
    }
}

TEST(ReaderBounds, AReaderThatAbortsSaysSoInItsOneLine) {
    try {
        reader::run("reading a test file", reader::limits_for(0), []() -> std::string {
            std::fputs("corrupted size vs. prev_size\n", stderr);
            std::abort();
        });
        FAIL() << "the reader's crash passed";
    } catch (const host::HostError& e) {
        EXPECT_STREQ(e.what(),
                     "reading a test file: the reader crashed (Aborted) (the reader said: corrupted size vs. prev_size)");
    }
}

namespace {

// The processes whose parent is `parent`, from /proc.
std::vector<pid_t> children_of(pid_t parent) {
    std::vector<pid_t> out;
    DIR* d = ::opendir("/proc");
    if (!d) return out;
    while (const dirent* e = ::readdir(d)) {
        const pid_t pid = static_cast<pid_t>(std::atol(e->d_name));
        if (pid <= 0) continue;
        std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
        std::string line;
        if (!std::getline(stat, line)) continue;
        // "pid (name) state ppid ...": the name may hold blanks and brackets.
        const auto close = line.rfind(')');
        if (close == std::string::npos) continue;
        char state = 0;
        long ppid = 0;
        if (std::sscanf(line.c_str() + close + 1, " %c %ld", &state, &ppid) == 2 && ppid == parent) out.push_back(pid);
    }
    ::closedir(d);
    return out;
}

// Whether `pid` still runs (a zombie has ended).
bool running(pid_t pid) {
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string line;
    if (!std::getline(stat, line)) return false;
    const auto close = line.rfind(')');
    return close != std::string::npos && close + 2 < line.size() && line[close + 2] != 'Z';
}

// `text` then `blanks` blanks, deflated as the design file keeps a shape.
std::string deflated(const std::string& text, std::size_t blanks = 0) {
    z_stream z{};
    EXPECT_EQ(deflateInit(&z, 6), Z_OK);
    std::string out, pad(std::min<std::size_t>(blanks, 1 << 20), ' ');
    char chunk[1 << 16];
    auto feed = [&](const std::string& part, int flush) {
        z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(part.data()));
        z.avail_in = static_cast<uInt>(part.size());
        do {
            z.next_out = reinterpret_cast<Bytef*>(chunk);
            z.avail_out = sizeof chunk;
            deflate(&z, flush);
            out.append(chunk, sizeof chunk - z.avail_out);
        } while (z.avail_out == 0);
    };
    feed(text, Z_NO_FLUSH);
    for (std::size_t left = blanks; left > 0; left -= std::min(left, pad.size()))
        feed(left >= pad.size() ? pad : pad.substr(0, left), Z_NO_FLUSH);
    feed("", Z_FINISH);
    deflateEnd(&z);
    return out;
}

// The seed: a design of one body, a cabinet side, its shape plain text.
util::OrderedJson seed_design() {
    return util::read_json_file(morvel::test::source_path("fuzz/seeds/design_file/cabinet_side.morvel.json"));
}
util::OrderedJson& seed_body(util::OrderedJson& d) {
    for (auto& c : d["components"])
        if (c.contains("bodies") && !c["bodies"].empty()) return c["bodies"][0];
    throw std::runtime_error("the seed has no body");
}

// The seed's body with `mib` MiB of lines added to its B-rep's curves (each
// line other, as real curves are, when `varied`): a shape within every bound
// whose text takes the reader seconds.
std::string long_brep(int mib, bool varied) {
    auto d = seed_design();
    std::string brep = seed_body(d)["brep"].get<std::string>();
    const auto at = brep.find("\nCurves ");
    const auto end = brep.find('\n', at + 1);
    const auto polygons = brep.find("Polygon3D");
    const long curves = std::atol(brep.c_str() + at + 8);
    std::string lines;
    long extra = 0;
    std::uint64_t state = 88;
    auto next = [&] { return (state = state * 6364136223846793005ULL + 1442695040888963407ULL) >> 40; };
    while (lines.size() < (static_cast<std::size_t>(mib) << 20)) {
        lines += varied ? "1 " + std::to_string(next() % 6000) + "." + std::to_string(next() % 1000) + " " +
                              std::to_string(next() % 6000) + " 72 0 " + std::to_string(next() % 2) + " 0 \n"
                        : "1 0 0 0 1 0 0 \n";
        ++extra;
    }
    return brep.substr(0, at) + "\nCurves " + std::to_string(curves + extra) + brep.substr(end, polygons - end) + lines +
           brep.substr(polygons);
}

// The seed with its body's shape `brep`, plain or deflated.
std::string design_with(const std::string& brep, bool deflate, std::size_t blanks = 0) {
    auto d = seed_design();
    auto& b = seed_body(d);
    b.erase("brep");
    if (deflate) b["brepDeflated"] = base64(deflated(brep, blanks));
    else b["brep"] = brep;
    return util::compact_json(d);
}

std::string slow_design(int mib) { return design_with(long_brep(mib, false), false); }

// `morvel-host ARGS...` started with SIGINT and SIGTERM at their defaults
// (as a terminal's Ctrl-C finds them), its output in `log`.
pid_t spawn_host(std::vector<std::string> args, const fs::path& log) {
    args.insert(args.begin(), morvel::test::build_program("morvel-host").string());
    const pid_t pid = morvel::test::spawn_program({.argv = args, .out = log, .default_signals = {SIGINT, SIGTERM}});
    EXPECT_GT(pid, 0);
    return pid;
}

}  // namespace

// A cut list stopped (Ctrl-C, SIGTERM or an outright kill) while its shape
// reader reads: the reader ends with it, and the same command run at once
// into the same OUTDIR takes it (the stopped run's lock is its own, not
// the reader's) and writes its cut list.
TEST(ReaderBounds, AStoppedRunLeavesNoReaderAndItsOutdirFree) {
    morvel::test::TempDir dir("reader_stopped_run");
    const fs::path design = dir.path() / "slow.morvel.json";
    ASSERT_TRUE(util::atomic_write(design, slow_design(5)));
    for (const int sig : {SIGINT, SIGTERM, SIGKILL}) {
        SCOPED_TRACE(strsignal(sig));
        const fs::path out = dir.path() / ("out_" + std::to_string(sig));
        const pid_t run = spawn_host({"cutlist", design.string(), out.string()}, dir.path() / "first.log");
        ASSERT_GT(run, 0);
        // Stopped once its reader is at work.
        std::vector<pid_t> readers;
        const auto until = std::chrono::steady_clock::now() + std::chrono::minutes(1);
        while ((readers = children_of(run)).empty() && std::chrono::steady_clock::now() < until)
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        ASSERT_EQ(readers.size(), 1u) << util::read_file(dir.path() / "first.log");
        ASSERT_EQ(::kill(run, sig), 0);
        int status = 0;
        ASSERT_EQ(::waitpid(run, &status, 0), run);
        EXPECT_TRUE(WIFSIGNALED(status)) << util::read_file(dir.path() / "first.log");
        // The parent-death signal is sent as the run ends: a moment's grace
        // for it to land, far short of the read's seconds.
        const auto grace = std::chrono::steady_clock::now() + std::chrono::milliseconds(500);
        while (running(readers[0]) && std::chrono::steady_clock::now() < grace)
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        EXPECT_FALSE(running(readers[0])) << "the reader runs on after its run was stopped";
        const fs::path again = dir.path() / "again.log";
        const pid_t rerun = spawn_host({"cutlist", design.string(), out.string()}, again);
        ASSERT_EQ(::waitpid(rerun, &status, 0), rerun);
        const std::string said = util::read_file(again);
        EXPECT_EQ(said.find("in use by another run"), std::string::npos) << said;
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << said;
    }
}

// The reader holds none of its caller's descriptors: a lock the caller
// holds is not held by a reader that outlives it for a moment.
TEST(ReaderBounds, TheReaderHoldsNoDescriptorOfItsCaller) {
    morvel::test::TempDir dir("reader_descriptors");
    const fs::path lock = dir.path() / "lock";
    // No close-on-exec (a fork keeps it all the same), and far from the
    // reader's own pipes.
    const int opened = ::open(lock.c_str(), O_RDWR | O_CREAT, 0644);
    ASSERT_GE(opened, 0);
    const int fd = ::fcntl(opened, F_DUPFD, 100);
    ::close(opened);
    ASSERT_GE(fd, 100);
    ASSERT_EQ(::flock(fd, LOCK_EX | LOCK_NB), 0);
    const std::string seen = reader::run("reading a test file", reader::limits_for(0), [fd]() -> std::string {
        return ::fcntl(fd, F_GETFD) < 0 && errno == EBADF ? "closed" : "open";
    });
    EXPECT_EQ(seen, "closed");
    ::close(fd);
}

namespace {

struct Peak {
    int status = -1;
    std::string said;
    long kib = 0;  // the largest resident size of the run and its reader
};

Peak design_dump(const fs::path& design, const fs::path& log) {
    const pid_t pid = spawn_host({"design-dump", design.string()}, log);
    Peak p;
    int status = 0;
    rusage usage{};
    if (pid <= 0 || ::wait4(pid, &status, 0, &usage) != pid) return p;
    p.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    p.said = util::read_file(log);
    p.kib = usage.ru_maxrss;
    return p;
}

}  // namespace

// What a design's deflated shapes cost follows the file: a design read with
// its shapes deflated takes at most three times the memory of the same
// design with its shapes as plain text, and a shape that inflates past its
// field's bound (a few hundred kilobytes that would be 256 MiB of blanks)
// is refused, counted as it inflates and never held, in the memory the
// smallest design takes.
TEST(ReaderBounds, ADesignsDeflatedShapesCostWhatItsFileCosts) {
    morvel::test::TempDir dir("reader_deflated_cost");
    const std::string brep = long_brep(4, true);
    const fs::path plain = dir.path() / "plain.morvel.json", packed = dir.path() / "deflated.morvel.json",
                   small = dir.path() / "small.morvel.json", bomb = dir.path() / "bomb.morvel.json";
    ASSERT_TRUE(util::atomic_write(plain, design_with(brep, false)));
    ASSERT_TRUE(util::atomic_write(packed, design_with(brep, true)));
    ASSERT_TRUE(util::atomic_write(small, util::compact_json(seed_design())));
    auto seed = seed_design();
    const std::string seed_brep = seed_body(seed)["brep"].get<std::string>();
    ASSERT_TRUE(util::atomic_write(bomb, design_with(seed_brep, true, std::size_t{256} << 20)));
    const Peak p = design_dump(plain, dir.path() / "plain.log"), d = design_dump(packed, dir.path() / "deflated.log"),
               s = design_dump(small, dir.path() / "small.log"), b = design_dump(bomb, dir.path() / "bomb.log");
    ASSERT_EQ(p.status, 0) << p.said.substr(0, 300);
    ASSERT_EQ(d.status, 0) << d.said.substr(0, 300);
    ASSERT_EQ(s.status, 0) << s.said.substr(0, 300);
    EXPECT_EQ(d.said, p.said);
    EXPECT_LE(d.kib, 3 * p.kib) << "plain " << p.kib << " KiB, deflated " << d.kib << " KiB";
    EXPECT_EQ(b.status, 1);
    EXPECT_NE(b.said.find("(the shape of body 'Cabinet_Right_Side' (components[1].bodies[0]) inflates past "), std::string::npos) << b.said;
    EXPECT_EQ(std::count(b.said.begin(), b.said.end(), '\n'), 1) << b.said;
    EXPECT_LE(b.kib, s.kib + 64 * 1024) << "the smallest design " << s.kib << " KiB, the refused one " << b.kib << " KiB";
}
