// CTest label: bad_inputs
// The driver against what a user's folders may hold and how runs may end,
// each case through `morvel-host` as a process: a named output file is never
// written over a device, a FIFO or a link; one run at a time writes into an
// OUTDIR; a run stopped by a signal, or a build that cannot write its
// design, leaves no temporary and no half set of files, and the next run
// into its OUTDIR says what it found; a re-run removes the files the earlier
// run of the command left; the cut gap is a plain decimal within its bounds.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <optional>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "morvel/shell/test_support_shell.h"
#include "testing/testing.h"
#include "util/clock.h"
#include "util/files.h"
#include "util/json.h"
#include "util/text.h"

namespace {

namespace fs = std::filesystem;

std::string host() { return morvel::test::build_program("morvel-host").string(); }

morvel::test::RunResult run(std::vector<std::string> args) { return morvel::testing::run_host(std::move(args)); }

fs::path drawn_kitchen(const fs::path& dir) {
    const fs::path k = dir / "k.morvel.json";
    fs::copy_file(morvel::test::source_path("examples/kitchen.morvel.json"), k);
    return k;
}

// A copy of `design` beside it under `name`, its root component named so,
// as a user renames a design: the files a run of it stamps with the time
// carry `name`, so none of them can take the name of a file a run of
// `design` stamped, within the same second (or minute) or not.
fs::path renamed(const fs::path& design, const std::string& name) {
    util::OrderedJson doc = util::OrderedJson::parse(util::read_file(design));
    for (auto& c : doc.at("components"))
        if (!c.contains("parent")) c["name"] = name;
    const fs::path copy = design.parent_path() / (name + ".morvel.json");
    EXPECT_TRUE(util::atomic_write(copy, doc.dump()));
    return copy;
}

// The temporaries below `dir`, by the name every writer gives them.
std::vector<fs::path> temporaries_under(const fs::path& dir) {
    std::vector<fs::path> out;
    std::error_code ec;
    for (fs::recursive_directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec))
        if (util::is_temporary_name(it->path().filename().string())) out.push_back(it->path());
    return out;
}

// After a build of `k` into `out` stopped as process `pid`: no temporary
// and none of its set of three files is left, and the next build says it
// found the unfinished run, writes the set whole and leaves no lock.
void expect_stopped_build_cleared(const fs::path& k, const fs::path& out, pid_t pid) {
    EXPECT_TRUE(temporaries_under(out).empty());
    for (const char* f : {"kitchen.step", "kitchen.glb", "kitchen.morvel.json"}) EXPECT_FALSE(fs::exists(out / f)) << f;

    const auto again = run({"build", k.string(), out.string()});
    EXPECT_EQ(again.status, 0) << again.errors;
    EXPECT_TRUE(util::startswith(again.errors, "morvel-host build: OUTDIR " + out.string() +
                                                   " holds an unfinished run (morvel-host build, process " +
                                                   std::to_string(pid) + "): "))
        << again.errors;
    for (const char* f : {"kitchen.step", "kitchen.glb", "kitchen.morvel.json"}) EXPECT_TRUE(fs::exists(out / f)) << f;
    EXPECT_FALSE(fs::exists(out / ".morvel-run.lock"));
}

// A child `morvel-host ARGS...` with its stdout and stderr in files of
// `dir`; waited for with finish().
class Child {
public:
    // With `file_limit` (bytes), the child's writes past that size fail
    // (EFBIG), as a full disk fails them.
    Child(const fs::path& dir, const std::string& tag, std::vector<std::string> args, rlim_t file_limit = 0)
        : out(dir / (tag + ".out")), err(dir / (tag + ".err")) {
        args.insert(args.begin(), host());
        // SIGINT and SIGTERM at their defaults, as a terminal's Ctrl-C finds them.
        pid = morvel::test::spawn_program(
            {.argv = args, .out = out, .err = err, .default_signals = {SIGINT, SIGTERM}, .file_limit = file_limit});
        EXPECT_GT(pid, 0);
    }
    Child(const Child&) = delete;
    Child& operator=(const Child&) = delete;
    ~Child() {
        if (!status_ && pid > 0) ::kill(pid, SIGKILL), finish();
    }

    // Whether it has ended (without waiting).
    bool ended() const {
        int status = 0;
        if (!status_ && ::waitpid(pid, &status, WNOHANG) == pid) status_ = status;
        return status_.has_value();
    }
    // Its wait status, once it has ended.
    int finish() const {
        int status = 0;
        if (!status_ && ::waitpid(pid, &status, 0) == pid) status_ = status;
        return status_.value_or(-1);
    }
    std::string errors() const { return util::read_file(err); }

    pid_t pid = -1;
    const fs::path out, err;

private:
    mutable std::optional<int> status_;
};

// `morvel-host ARGS...` whose output's reader goes after its first line, as
// `| head -1` goes (SIGPIPE at its default, as a shell's pipeline finds it),
// its stderr in `err`: its process id, its wait status and that line.
struct Piped {
    pid_t pid = -1;
    int status = -1;
    std::string first;
};
Piped run_piped(std::vector<std::string> args, const fs::path& err) {
    Piped p;
    int pipe_fds[2];
    if (::pipe(pipe_fds) != 0) return p;
    args.insert(args.begin(), morvel::test::build_program("morvel-host").string());
    p.pid = morvel::test::spawn_program(
        {.argv = args, .err = err, .out_fd = pipe_fds[1], .close_fd = pipe_fds[0], .default_signals = {SIGPIPE}});
    ::close(pipe_fds[1]);
    for (char c = 0; p.first.find('\n') == std::string::npos && ::read(pipe_fds[0], &c, 1) == 1;) p.first += c;
    ::close(pipe_fds[0]);
    if (p.pid > 0) ::waitpid(p.pid, &p.status, 0);
    return p;
}

// Until the clock's second is past the latest that a file below `out` is
// stamped with (a name led by YYYYMMDD_HHMMSS, as a photo shoot names its
// pictures): a run started then stamps none of its names alike. A shoot
// takes seconds from its stamp to its first picture, so this seldom waits,
// and never past the next second.
void past_stamped_second(const fs::path& out) {
    static const std::regex stamped("^[0-9]{8}_[0-9]{6}_.*");
    std::string latest;
    std::error_code ec;
    for (fs::recursive_directory_iterator it(out, ec), end; !ec && it != end; it.increment(ec))
        if (const std::string name = it->path().filename().string(); std::regex_match(name, stamped))
            latest = std::max(latest, name.substr(0, 15));
    const double until = util::clock().monotonic() + 2.0;
    while (util::local_time_text("%Y%m%d_%H%M%S") <= latest && util::clock().monotonic() < until)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
}

// Waits (up to a minute) until `seen` holds or the child has ended.
template <class Seen>
bool wait_for(const Child& c, Seen seen) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::minutes(1);
    while (std::chrono::steady_clock::now() < until) {
        if (seen()) return true;
        if (c.ended()) return seen();
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return false;
}

}  // namespace

// `camera-boxes DESIGN OUT.json` and `kitchen-example FILE` name their one
// output file: a FIFO, a link to a device, a link to someone's file or to
// nothing there is refused in one line, exit 2, and stays as it was.
TEST(OutputPaths, ANamedOutputIsNeverWrittenOverWhatIsNotAFile) {
    const morvel::test::TempDir dir("outdir_output_paths");
    const fs::path k = drawn_kitchen(dir.path());
    const fs::path fifo = dir.path() / "fifo", to_null = dir.path() / "to-null", to_file = dir.path() / "to-file",
                   dangling = dir.path() / "dangling", theirs = dir.path() / "theirs.json";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0644), 0);
    ASSERT_TRUE(util::atomic_write(theirs, "theirs"));
    fs::create_symlink("/dev/null", to_null);
    fs::create_symlink(theirs, to_file);
    fs::create_symlink(dir.path() / "nowhere", dangling);
    const struct {
        fs::path path;
        const char* is;
    } places[] = {{fifo, "a FIFO"}, {to_null, "a symbolic link"}, {to_file, "a symbolic link"}, {dangling, "a symbolic link"}};
    for (const auto& p : places) {
        for (const auto& [args, name] :
             {std::pair{std::vector<std::string>{"kitchen-example", p.path.string()}, "FILE"},
              {std::vector<std::string>{"camera-boxes", k.string(), p.path.string()}, "OUT.json"}}) {
            SCOPED_TRACE(util::join(args, " "));
            const auto r = run(args);
            EXPECT_EQ(r.status, 2);
            EXPECT_EQ(r.errors, "morvel-host " + args[0] + ": " + name + " " + p.path.string() + " is " + p.is +
                                    ", not a regular file: choose another " + name + "\n");
            EXPECT_EQ(r.output, "");
        }
    }
    EXPECT_TRUE(fs::is_fifo(fs::symlink_status(fifo)));
    for (const auto& [link, target] : {std::pair{to_null, fs::path("/dev/null")}, {to_file, theirs}, {dangling, dir.path() / "nowhere"}}) {
        ASSERT_TRUE(fs::is_symlink(link));
        EXPECT_EQ(fs::read_symlink(link), target);
    }
    EXPECT_EQ(util::read_file(theirs), "theirs");
    EXPECT_FALSE(fs::exists(dir.path() / "nowhere"));
    EXPECT_TRUE(temporaries_under(dir.path()).empty());
}

// Two cut lists into one OUTDIR at once: the second is refused in one line
// naming the run that holds it, and the first writes its set whole.
TEST(OutdirLock, ASecondRunIntoAnOutdirInUseIsRefused) {
    const morvel::test::TempDir dir("outdir_lock");
    const fs::path k = drawn_kitchen(dir.path());
    const fs::path out = dir.path() / "cut", lock = out / ".morvel-run.lock";
    const Child first(dir.path(), "first", {"cutlist", k.string(), out.string()});
    ASSERT_TRUE(wait_for(first, [&] {
        std::error_code ec;
        return fs::file_size(lock, ec) > 0 && !ec;
    }));
    const auto second = run({"cutlist", k.string(), out.string()});
    const int status = first.finish();
    EXPECT_EQ(second.status, 1);
    EXPECT_EQ(second.errors, "morvel-host cutlist: OUTDIR " + out.string() + " is in use by another run (morvel-host cutlist, process " +
                                 std::to_string(first.pid) + "): wait for it to end or choose another OUTDIR\n");
    EXPECT_EQ(second.output, "");
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << first.errors();
    // The first run's listing is what the folder holds, and no lock is left.
    const std::string listing = util::read_file(first.out);
    std::size_t listed = 0;
    for (const auto& e : fs::directory_iterator(out))
        if (e.is_regular_file()) {
            ++listed;
            EXPECT_NE(listing.find("  " + e.path().string() + "\n"), std::string::npos) << e.path();
        }
    EXPECT_GT(listed, 3u);
    EXPECT_FALSE(fs::exists(lock));
    EXPECT_EQ(listing.find("earlier run"), std::string::npos) << listing;
}

// A build stopped by SIGTERM or SIGINT while it writes its kitchen: the run
// says so, leaves no temporary and no part of its set of three files; the
// next build into that OUTDIR says it found an unfinished run there and
// writes the set whole.
TEST(StoppedRuns, ABuildStoppedWhileWritingLeavesNoHalfSet) {
    const morvel::test::TempDir dir("outdir_stopped");
    const fs::path k = drawn_kitchen(dir.path());
    for (const auto& [sig, name] : {std::pair{SIGTERM, "SIGTERM"}, {SIGINT, "SIGINT"}}) {
        SCOPED_TRACE(name);
        const fs::path out = dir.path() / name;
        const Child build(dir.path(), name, {"build", k.string(), out.string()});
        // The signal comes while the STEP file is being written.
        ASSERT_TRUE(wait_for(build, [&] { return !temporaries_under(out).empty(); })) << build.errors();
        ::kill(build.pid, sig);
        const int status = build.finish();
        EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == sig) << status;
        const std::string errors = build.errors();
        EXPECT_TRUE(util::startswith(errors, "morvel-host build: stopped by " + std::string(name) + ": the run did not finish ("))
            << errors;
        EXPECT_EQ(std::count(errors.begin(), errors.end(), '\n'), 1) << errors;
        expect_stopped_build_cleared(k, out, build.pid);
    }
}

// The cut gap: a plain decimal number of millimetres from 0.1 to 50; any
// other text, a value past either bound and the option given twice are
// refused as every wrong command line is, exit 2, before anything is read.
TEST(CutGapOption, OnlyAPlainDecimalWithinItsBoundsIsTaken) {
    const morvel::test::TempDir dir("outdir_cut_gap");
    const std::string missing = (dir.path() / "missing.morvel.json").string(), out = (dir.path() / "out").string();
    const std::string usage = "usage: morvel-host cutlist DESIGN OUTDIR [--cut-gap MM]\n";
    const auto not_plain = [](const std::string& v) {
        return "--cut-gap: '" + v + "' is not a number of millimetres in plain decimal (such as 6 or 3.2)";
    };
    const auto outside = [](const std::string& v) { return "--cut-gap: " + v + " mm is outside 0.1 to 50 mm"; };
    const struct {
        std::vector<std::string> gaps;
        std::string says;  // "" when taken
    } cases[] = {
        {{"0.1"}, ""},
        {{"50"}, ""},
        {{"6"}, ""},
        {{"0.09"}, outside("0.09")},
        {{"50.01"}, outside("50.01")},
        {{"5000"}, outside("5000")},
        {{"0"}, outside("0")},
        {{"1e9"}, not_plain("1e9")},
        {{"1e308"}, not_plain("1e308")},
        {{"0x6"}, not_plain("0x6")},
        {{" 6"}, not_plain(" 6")},
        {{"6 "}, not_plain("6 ")},
        {{"-3"}, not_plain("-3")},
        {{"+3"}, not_plain("+3")},
        {{"6."}, not_plain("6.")},
        {{"1.2.3"}, not_plain("1.2.3")},
        {{"inf"}, not_plain("inf")},
        {{""}, not_plain("")},
        {{std::string(1000, '1')}, outside(std::string(40, '1') + "...")},
        {{std::string(1000, 'x')}, not_plain(std::string(40, 'x') + "...")},
        {{"6", "3"}, "--cut-gap is given more than once: give it once"},
    };
    for (const auto& c : cases) {
        std::vector<std::string> args = {"cutlist", missing, out};
        for (const auto& g : c.gaps) args.push_back("--cut-gap"), args.push_back(g);
        SCOPED_TRACE(util::join(args, " "));
        const auto r = run(args);
        if (c.says.empty()) {
            // Taken: the run goes on to the design, which is not there.
            EXPECT_EQ(r.status, 1) << r.errors;
            EXPECT_EQ(r.errors.find("--cut-gap"), std::string::npos) << r.errors;
        } else {
            EXPECT_EQ(r.status, 2);
            EXPECT_EQ(r.errors, "morvel-host cutlist: " + c.says + "\n" + usage);
        }
        EXPECT_FALSE(fs::exists(out));
    }
}

// A cut list stopped while it writes its documents: none of them is left
// (the CSV without its nested design is no job), nor a temporary.
TEST(StoppedRuns, ACutListStoppedMidwayLeavesNoneOfItsDocuments) {
    const morvel::test::TempDir dir("outdir_stopped_cut");
    const fs::path k = drawn_kitchen(dir.path());
    const fs::path out = dir.path() / "cut";
    const auto documents = [&] {
        std::vector<fs::path> found;
        std::error_code ec;
        for (const auto& e : fs::directory_iterator(out, ec))
            if (e.path().extension() == ".csv" || e.path().extension() == ".pdf" ||
                e.path().filename() == "nested.morvel.json")
                found.push_back(e.path());
        return found;
    };
    const Child cut(dir.path(), "cut", {"cutlist", k.string(), out.string()});
    ASSERT_TRUE(wait_for(cut, [&] { return !documents().empty(); })) << cut.errors();
    ::kill(cut.pid, SIGTERM);
    const int status = cut.finish();
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGTERM) << status << cut.errors();
    EXPECT_TRUE(util::contains(cut.errors(), "morvel-host cutlist: stopped by SIGTERM: the run did not finish (")) << cut.errors();
    EXPECT_EQ(documents(), std::vector<fs::path>{});
    EXPECT_TRUE(temporaries_under(out).empty());
}

// The job's files below `out` (its settings copy, log and run lists aside),
// not the temporaries of writers at work.
std::vector<fs::path> job_files_under(const fs::path& out) {
    std::vector<fs::path> found;
    std::error_code ec;
    for (fs::recursive_directory_iterator it(out, ec), end; !ec && it != end; it.increment(ec)) {
        const fs::path top = *it->path().lexically_relative(out).begin();
        if (top == "settings" || top == "logs" || top == ".morvel") {
            it.disable_recursion_pending();
            continue;
        }
        const std::string name = it->path().filename().string();
        if (it->is_regular_file() && name != ".morvel-run.lock" && !util::is_temporary_name(name)) found.push_back(it->path());
    }
    std::sort(found.begin(), found.end());
    return found;
}

// The files a run's own list (OUTDIR/.morvel/SUB-files.txt) names, sorted:
// each line "SIZE NS HASH INODE NAME".
std::vector<fs::path> listed_by(const fs::path& out, const std::string& sub) {
    std::vector<fs::path> listed;
    const fs::path list = out / ".morvel" / (sub + "-files.txt");
    for (const auto& line : util::split(fs::exists(list) ? util::read_file(list) : "", "\n"))
        if (const auto parts = util::split(line, " ", 4); parts.size() == 5) listed.push_back(out / parts[4]);
    std::sort(listed.begin(), listed.end());
    return listed;
}

// A run killed outright (SIGKILL: nothing of it runs after) once its first
// document is in place, after a finished run into the same OUTDIR: the next
// run says it found the killed run unfinished and how many of its files it
// removed, and the folder then holds that run's set alone, each file listed
// by it, with no temporary and no record of the killed run left.
TEST(StoppedRuns, ARunKilledOutrightIsClearedByTheNextRun) {
    const morvel::test::TempDir dir("outdir_killed");
    const fs::path k = drawn_kitchen(dir.path());
    const fs::path cut = dir.path() / "cut";
    const fs::path nested = dir.path() / "nested.morvel.json";
    ASSERT_EQ(run({"cutlist", k.string(), cut.string(), "--cut-gap", "6"}).status, 0);  // for the CNC
    fs::copy_file(cut / "nested.morvel.json", nested);
    const struct {
        std::string sub;
        std::string design;
        fs::path out;
    } cases[] = {{"cutlist", k.string(), cut}, {"post-gcode", nested.string(), dir.path() / "nc"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.sub);
        const auto first = run({c.sub, c.design, c.out.string()});
        ASSERT_EQ(first.status, 0) << first.errors;
        // The killed run is stopped once it has put a file of its own in place.
        std::error_code ec;
        std::map<fs::path, fs::file_time_type> first_times;
        for (const auto& f : job_files_under(c.out)) first_times[f] = fs::last_write_time(f);
        const Child killed(dir.path(), c.sub + "-killed", {c.sub, c.design, c.out.string()});
        ASSERT_TRUE(wait_for(killed, [&] {
            for (const auto& f : job_files_under(c.out)) {
                // (One removed by the run's clean-up of the earlier files is gone.)
                const auto written = fs::last_write_time(f, ec);
                if (!ec && (!first_times.count(f) || written != first_times.at(f))) return true;
            }
            return false;
        })) << killed.errors();
        ::kill(killed.pid, SIGKILL);
        const int status = killed.finish();
        ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << status << killed.errors();
        ASSERT_TRUE(fs::exists(c.out / ".morvel/run-files.txt"));
        // Whenever the kill came, each temporary it left is named in its
        // record (what a private folder holds goes with it): a writer names
        // one there before it makes it.
        const std::string left = util::read_file(c.out / ".morvel/run-files.txt");
        for (const auto& t : temporaries_under(c.out)) {
            const fs::path rel = t.lexically_relative(c.out);
            if (std::any_of(rel.begin(), std::prev(rel.end()), [](const fs::path& d) { return util::is_temporary_name(d.string()); }))
                continue;
            EXPECT_TRUE(util::contains(left, " " + rel.string() + "\n")) << t << " is not in the record";
        }
        // The design renamed: no name the next run stamps is the killed run's.
        const fs::path again = renamed(c.design, "next_" + util::replace(c.sub, "-", "_"));
        const auto next = run({c.sub, again.string(), c.out.string()});
        EXPECT_EQ(next.status, 0) << next.errors;
        EXPECT_TRUE(std::regex_search(
            next.errors, std::regex("(^|\n)morvel-host " + c.sub + ": OUTDIR " + c.out.string() +
                                    " holds an unfinished run \\(morvel-host " + c.sub + ", process " +
                                    std::to_string(killed.pid) + "\\): [0-9]+ files? it wrote( and [0-9]+ temporary "
                                    "files?)? removed; this run writes its files anew\n")))
            << next.errors;
        // The folder holds what the last run's own list names, no more.
        const auto listed = listed_by(c.out, c.sub);
        EXPECT_FALSE(listed.empty());
        EXPECT_EQ(job_files_under(c.out), listed);
        if (c.sub == "cutlist") {
            for (const auto& f : listed) {
                EXPECT_TRUE(util::contains(next.output, "  " + f.string() + "\n")) << f << " is not the last run's";
            }
        }
        EXPECT_TRUE(temporaries_under(c.out).empty());
        EXPECT_FALSE(fs::exists(c.out / ".morvel/run-files.txt"));
        EXPECT_FALSE(fs::exists(c.out / ".morvel-run.lock"));
    }
}

// The picture commands take their OUTDIR as the road commands do: refused
// in one line while another run holds it; a run killed after its first
// picture is found unfinished by the next, which removes what it wrote; a
// re-run removes the earlier run's pictures, so the folder holds one shoot.
TEST(OutdirLock, PhotoShootAndSnapshotTakeTheirOutdirAsTheRoadCommandsDo) {
    const morvel::test::TempDir dir("outdir_pictures");
    const fs::path k = drawn_kitchen(dir.path());
    const fs::path built = dir.path() / "built";
    ASSERT_EQ(run({"build", k.string(), built.string()}).status, 0);
    const std::string design = (built / "kitchen.morvel.json").string();
    for (const std::string sub : {"photoshoot", "snapshot"}) {
        SCOPED_TRACE(sub);
        const fs::path out = dir.path() / sub;
        fs::create_directories(out);
        {
            const auto held = util::FolderLock::take(out / ".morvel-run.lock", "a test, process 1");
            ASSERT_EQ(held.state(), util::FolderLock::State::taken) << held.about();
            const auto r = run({sub, design, out.string()});
            EXPECT_EQ(r.status, 1);
            EXPECT_EQ(r.errors, "morvel-host " + sub + ": OUTDIR " + out.string() +
                                    " is in use by another run (a test, process 1): wait for it to end or choose "
                                    "another OUTDIR\n");
            EXPECT_EQ(job_files_under(out), std::vector<fs::path>{});
        }
        const Child killed(dir.path(), sub + "-killed", {sub, design, out.string()});
        ASSERT_TRUE(wait_for(killed, [&] {
            const auto files = job_files_under(out);
            return std::any_of(files.begin(), files.end(), [](const fs::path& f) { return f.extension() == ".png"; });
        })) << killed.errors();
        ::kill(killed.pid, SIGKILL);
        killed.finish();
        // (A snapshot's pictures keep their names from run to run; a shoot's
        // are stamped with the second.)
        past_stamped_second(out);
        const auto next = run({sub, design, out.string()});
        EXPECT_EQ(next.status, 0) << next.errors;
        EXPECT_TRUE(util::startswith(next.errors, "morvel-host " + sub + ": OUTDIR " + out.string() +
                                                      " holds an unfinished run (morvel-host " + sub + ", process " +
                                                      std::to_string(killed.pid) + "): "))
            << next.errors;
        EXPECT_EQ(job_files_under(out), listed_by(out, sub));
        past_stamped_second(out);
        const auto again = run({sub, design, out.string()});
        EXPECT_EQ(again.status, 0) << again.errors;
        EXPECT_TRUE(std::regex_search(again.output, std::regex("(^|\n)OUTDIR " + out.string() + " held an earlier " + sub +
                                                               " run: its [0-9]+ files removed\n")))
            << again.output;
        EXPECT_EQ(job_files_under(out), listed_by(out, sub));
        EXPECT_FALSE(fs::exists(out / ".morvel-run.lock"));
    }
}

// A photo shoot stopped by SIGTERM once its first picture is in place: its
// X server follows it out and the server's private folder (its cookie, its
// log and caches) goes with the run's other temporaries.
TEST(StoppedRuns, APhotoShootStoppedLeavesNoServerFolder) {
    const morvel::test::TempDir dir("outdir_stopped_shoot");
    const fs::path k = drawn_kitchen(dir.path());
    const fs::path built = dir.path() / "built";
    ASSERT_EQ(run({"build", k.string(), built.string()}).status, 0);
    const fs::path tmp = dir.path() / "tmp";
    fs::create_directories(tmp);
    const fs::path out = dir.path() / "shoot";
    const auto server_folders = [&] {
        std::vector<fs::path> found;
        for (const auto& e : fs::directory_iterator(tmp))
            if (util::startswith(e.path().filename().string(), "morvel-x-")) found.push_back(e.path());
        return found;
    };
    std::optional<Child> shoot;
    {
        const morvel::test::ScopedEnv tmpdir("TMPDIR", tmp.string());
        shoot.emplace(dir.path(), "shoot", std::vector<std::string>{"photoshoot", (built / "kitchen.morvel.json").string(), out.string()});
    }
    ASSERT_TRUE(wait_for(*shoot, [&] {
        const auto files = job_files_under(out);
        return std::any_of(files.begin(), files.end(), [](const fs::path& f) { return f.extension() == ".png"; });
    })) << shoot->errors();
    ASSERT_EQ(server_folders().size(), 1u);
    ::kill(shoot->pid, SIGTERM);
    const int status = shoot->finish();
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGTERM) << status << shoot->errors();
    EXPECT_TRUE(util::contains(shoot->errors(), "morvel-host photoshoot: stopped by SIGTERM: the run did not finish ("))
        << shoot->errors();
    EXPECT_EQ(server_folders(), std::vector<fs::path>{});
}

// A cut list, a post and a CAM preparation whose files cannot all be
// written (a write past the file-size limit fails as a full disk fails it):
// the run exits 1 and says in one line that it failed and removed the files
// it wrote, so that no CSV lies without its labels, no programs without
// their run sheet and no sheets without their setups.
TEST(FailedRuns, ACutListOrPostThatCannotWriteAllItsFilesLeavesNoneOfThem) {
    const morvel::test::TempDir dir("outdir_failed_writes");
    const fs::path k = drawn_kitchen(dir.path());
    const fs::path cut = dir.path() / "cut";
    ASSERT_EQ(run({"cutlist", k.string(), cut.string(), "--cut-gap", "6"}).status, 0);  // for the CNC
    const struct {
        std::string sub;
        fs::path design;
        rlim_t limit;  // more than the first files it writes, less than a later one
    } cases[] = {{"cutlist", k, 1u << 20},
                 {"post-gcode", cut / "nested.morvel.json", 44u << 10},
                 {"prepare-cam", cut / "nested.morvel.json", 1u << 20}};  // its sheets written, not cam.json
    for (const auto& c : cases) {
        SCOPED_TRACE(c.sub);
        const fs::path out = dir.path() / ("full-" + c.sub);
        const morvel::test::ScopedEnv own_log("MORVEL_LOG_DIR", nullptr);  // the run's log in OUTDIR/logs
        const Child run(dir.path(), "full-" + c.sub, {c.sub, c.design.string(), out.string()}, c.limit);
        const int status = run.finish();
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 1) << status << run.errors();
        const std::string errors = run.errors();
        EXPECT_TRUE(std::regex_search(errors, std::regex("(^|\n)morvel-host " + c.sub + ": the run failed \\([^\n]+\\): its "
                                                         "[0-9]+ files removed, so that no part of the job is taken "
                                                         "for the whole\n$")))
            << errors;
        // The write's own reason is said (in the summary, the error lines or the log).
        const std::string said = util::read_file(run.out) + errors + util::read_file(out / "logs" / "morvel.log");
        EXPECT_TRUE(util::contains(said, "File too large")) << said;
        EXPECT_EQ(job_files_under(out), std::vector<fs::path>{});
        EXPECT_TRUE(temporaries_under(out).empty());
        EXPECT_FALSE(fs::exists(out / ".morvel-run.lock"));
    }
}

// Re-runs into one OUTDIR: the files the earlier run of the command wrote
// are removed, said in one line, so that the folder holds one job's files
// (a user's own file there is kept); a second post-gcode writes its
// programs into one G-code folder, not beside the first run's.
TEST(Reruns, ARerunRemovesTheEarlierRunsFilesAndSaysSo) {
    const morvel::test::TempDir dir("outdir_reruns");
    const fs::path k = drawn_kitchen(dir.path());
    const fs::path j = dir.path() / "j.morvel.json";  // another job
    fs::copy_file(k, j);
    const fs::path out = dir.path() / "cut";
    fs::create_directories(out);
    ASSERT_TRUE(util::atomic_write(out / "notes.txt", "the customer's notes"));
    const auto first = run({"cutlist", k.string(), out.string()});
    ASSERT_EQ(first.status, 0) << first.errors;
    const auto second = run({"cutlist", j.string(), out.string(), "--cut-gap", "6"});  // for the CNC below
    ASSERT_EQ(second.status, 0) << second.errors;
    EXPECT_TRUE(std::regex_search(second.output, std::regex("\nOUTDIR " + out.string() +
                                                            " held an earlier cutlist run: its [0-9]+ files removed\n")))
        << second.output;
    for (const auto& e : fs::directory_iterator(out)) {
        const std::string name = e.path().filename().string();
        if (e.is_regular_file() && name != "notes.txt") {
            EXPECT_TRUE(util::contains(second.output, "  " + e.path().string() + "\n")) << name << " is not this run's";
        }
    }
    EXPECT_EQ(util::read_file(out / "notes.txt"), "the customer's notes");

    const fs::path nc = dir.path() / "nc";
    const fs::path gcode = nc / "home" / "Documents" / "Morvel_Takeoffs" / "GCode";
    const fs::path nested = out / "nested.morvel.json";
    ASSERT_EQ(run({"post-gcode", nested.string(), nc.string()}).status, 0);
    const auto again = run({"post-gcode", nested.string(), nc.string()});
    ASSERT_EQ(again.status, 0) << again.errors;
    EXPECT_TRUE(std::regex_search(again.output, std::regex("(^|\n)OUTDIR " + nc.string() +
                                                           " held an earlier post-gcode run: its [0-9]+ files removed\n")))
        << again.output;
    EXPECT_EQ(std::distance(fs::directory_iterator(gcode), fs::directory_iterator()), 1);
}

// A build whose design file cannot be written (here a FIFO stands under its
// name, as a full disk would refuse it): the STEP and glTF files it wrote
// are removed, so that no model lies beside another run's design, and the
// FIFO is left as it is.
TEST(FailedRuns, ABuildThatCannotWriteItsDesignLeavesNoModel) {
    const morvel::test::TempDir dir("outdir_failed_build");
    const fs::path k = drawn_kitchen(dir.path());
    const fs::path out = dir.path() / "built";
    fs::create_directories(out);
    ASSERT_EQ(::mkfifo((out / "kitchen.morvel.json").c_str(), 0644), 0);
    const auto r = run({"build", k.string(), out.string()});
    EXPECT_EQ(r.status, 1);
    EXPECT_TRUE(util::contains(r.errors, "morvel-host build: kitchen.step, kitchen.glb removed: the kitchen's files were "
                                         "not all written\n"))
        << r.errors;
    EXPECT_TRUE(util::contains(r.errors, "kitchen.morvel.json: it is a FIFO, not a regular file")) << r.errors;
    EXPECT_FALSE(fs::exists(out / "kitchen.step"));
    EXPECT_FALSE(fs::exists(out / "kitchen.glb"));
    EXPECT_TRUE(fs::is_fifo(fs::symlink_status(out / "kitchen.morvel.json")));
    EXPECT_TRUE(temporaries_under(out).empty());
}

namespace {

// The lines of a list or record below OUTDIR/.morvel: "SIZE NS HASH INODE NAME".
std::string proved_line(const fs::path& file, const std::string& name) {
    const auto proof = util::proof_of(file);
    EXPECT_TRUE(proof) << file;
    return (proof ? proof->text() : std::string("0 0 0000000000000000")) + " " + name + "\n";
}

// Whether `f` holds `text` (a file that is gone holds nothing).
bool holds(const fs::path& f, const std::string& text) {
    std::error_code ec;
    return fs::is_regular_file(fs::symlink_status(f, ec)) && util::read_file(f) == text;
}

// A kitchen built into a folder of its own (for the copy of a finished run).
struct BuiltKitchen {
    morvel::test::TempDir dir{"outdir_states"};
    fs::path drawn = drawn_kitchen(dir.path());
    fs::path built = dir.path() / "built";
    BuiltKitchen() { EXPECT_EQ(run({"build", drawn.string(), built.string()}).status, 0); }
};

}  // namespace

// What an OUTDIR may hold that is not the run's own: a run removes or
// writes over only a file it wrote and can show is unchanged since, reached
// from OUTDIR through no link; OUTDIR's own folders and files that are links
// (or hard links) refuse the run before it writes; what it keeps it names.
// Each case: the OUTDIR made ready, the build into it, what stays, what goes
// and the line said.
TEST(OutdirStates, ARunRemovesAndWritesOnlyWhatItCanShowIsItsOwn) {
    const BuiltKitchen k;
    const fs::path user_settings = k.dir.path() / "user-settings";
    fs::create_directories(user_settings);
    ASSERT_TRUE(util::atomic_write(user_settings / "pricing.json", "{\"model\": \"detailed\", \"sheet_cost_default\": 77}\n"));
    const morvel::test::ScopedEnv settings_env("MORVEL_SETTINGS_DIR", user_settings.string());
    const std::string book = util::read_file(user_settings / "pricing.json");
    struct Case {
        std::string name;
        // Makes OUT (and OUTSIDE, beside it) ready.
        std::function<void(const fs::path& out, const fs::path& outside)> ready;
        int status;
        std::string said;  // a regular expression over stdout + stderr; OUT stands for OUTDIR's path
        std::vector<std::string> kept;  // below the case's folder, each as it was made
        bool built;                     // whether the command's files are in OUT after it
        std::string sub = "build";      // the command run, of the drawn kitchen: build or price
        // MORVEL_SETTINGS_DIR, below the case's folder ("" for the user's own).
        std::string settings = "";
        // What else must hold of OUT after the run.
        std::function<void(const fs::path& out)> after = {};
    };
    // A record of a run that did not finish, made now: its lines follow.
    const auto record = [](const fs::path& out, const std::string& lines, const std::string& started = "") {
        fs::create_directories(out / ".morvel");
        ASSERT_TRUE(util::atomic_write(out / ".morvel/run-files.txt",
                                       "started " + (started.empty() ? std::to_string(util::file_clock_ns()) : started) +
                                           "\n" + lines));
    };
    const auto inode_of = [](const fs::path& f) {
        struct stat st {};
        return ::lstat(f.c_str(), &st) == 0 ? std::to_string(st.st_ino) : std::string("0");
    };
    const std::string no_link = " is a symbolic link, and no write below OUT goes through a link";
    fs::path deep;  // a name too long to show whole
    for (int i = 0; i < 30; ++i) deep /= std::string(100, static_cast<char>('a' + i % 26));
    const auto forged_record = [](const fs::path& out, const fs::path& outside) {
        fs::create_directory_symlink(outside, out / "link");
        fs::create_directories(out / ".morvel");
        ASSERT_TRUE(util::atomic_write(out / ".morvel/run-files.txt",
                                       "started -9000000000000000000\n" + proved_line(outside / "victim.txt", "link/victim.txt") +
                                           "link/victim.txt\nuser_notes.txt\n../outside/victim.txt\n" +
                                           (outside / "victim.txt").string() + "\n"));
    };
    const Case cases[] = {
        {"a link among a recorded name's folders", forged_record, 0,
         "morvel-host build: OUTDIR OUT held the record of an earlier run that did not finish: nothing of it removed; "
         "kept: link/victim.txt, user_notes.txt, not written by an earlier run\n",
         {"outside/victim.txt", "out/user_notes.txt"}, true},
        {"the same with a killed run's lock",
         [&](const fs::path& out, const fs::path& outside) {
             forged_record(out, outside);
             ASSERT_TRUE(util::atomic_write(out / ".morvel-run.lock", "morvel-host cutlist, process 999999\n"));
         },
         0,
         "morvel-host build: OUTDIR OUT holds an unfinished run \\(morvel-host cutlist, process 999999\\): nothing of it "
         "was left; kept: link/victim.txt, user_notes.txt, not written by an earlier run; this run writes its files anew\n",
         {"outside/victim.txt", "out/user_notes.txt"}, true},
        {"a list naming the user's file and one through a link",
         [](const fs::path& out, const fs::path& outside) {
             fs::create_directory_symlink(outside, out / "link");
             fs::create_directories(out / ".morvel");
             ASSERT_TRUE(util::atomic_write(out / ".morvel/build-files.txt",
                                            "user_notes.txt\n" + proved_line(outside / "victim.txt", "link/victim.txt")));
         },
         0, "\nOUTDIR OUT: kept: user_notes.txt, link/victim.txt, not written by an earlier run\n",
         {"outside/victim.txt", "out/user_notes.txt"}, true},
        {".morvel a link",
         [](const fs::path& out, const fs::path& outside) {
             ASSERT_TRUE(util::atomic_write(outside / "run-files.txt", "victim record\n"));
             ASSERT_TRUE(util::atomic_write(outside / "build-files.txt", "victim list\n"));
             fs::create_directory_symlink(outside, out / ".morvel");
         },
         1, "^morvel-host build: OUTDIR OUT: OUT/.morvel is a symbolic link, not a folder of its own: choose another OUTDIR or "
            "remove it\n$",
         {"outside/run-files.txt", "outside/build-files.txt", "out/user_notes.txt"}, false},
        {"the lock a hard link",
         [](const fs::path& out, const fs::path& outside) {
             fs::create_hard_link(outside / "victim.txt", out / ".morvel-run.lock");
         },
         1, "^morvel-host build: OUTDIR OUT: the lock file OUT/.morvel-run.lock has 2 hard links, not a file of its own\n$",
         {"outside/victim.txt", "out/user_notes.txt"}, false},
        {"the record a hard link",
         [](const fs::path& out, const fs::path& outside) {
             fs::create_directories(out / ".morvel");
             fs::create_hard_link(outside / "victim.txt", out / ".morvel/run-files.txt");
         },
         1, "^morvel-host build: OUTDIR OUT: OUT/.morvel/run-files.txt has 2 hard links, not a file of its own: choose "
            "another OUTDIR or remove it\n$",
         {"outside/victim.txt", "out/user_notes.txt"}, false},
        {"settings a link to the user's settings",
         [&](const fs::path& out, const fs::path&) { fs::create_directory_symlink(user_settings, out / "settings"); }, 1,
         "^morvel-host build: OUTDIR OUT: OUT/settings is a symbolic link, not a folder of its own: choose another "
         "OUTDIR or remove it\n$",
         {"out/user_notes.txt"}, false},
        {"home a link",
         [](const fs::path& out, const fs::path& outside) { fs::create_directory_symlink(outside, out / "home"); }, 1,
         "^morvel-host build: OUTDIR OUT: OUT/home is a symbolic link, not a folder of its own: choose another OUTDIR or "
         "remove it\n$",
         {"outside/victim.txt", "out/user_notes.txt"}, false},
        {"settings the folder MORVEL_SETTINGS_DIR names inside OUTDIR",
         [](const fs::path& out, const fs::path&) {
             fs::create_directories(out / "settings");
             ASSERT_TRUE(util::atomic_write(out / "settings/shop_notes.txt", "the shop's\n"));
         },
         0, "", {"out/settings/shop_notes.txt", "out/user_notes.txt"}, true},
        {"home/Documents a link",
         [](const fs::path& out, const fs::path& outside) {
             fs::create_directories(out / "home");
             fs::create_directory_symlink(outside, out / "home/Documents");
         },
         1, "cannot write OUT/home/Documents/Morvel_Takeoffs[^\n]*: OUT/home/Documents" + no_link,
         {"outside/victim.txt", "out/user_notes.txt"}, false, "price"},
        {"home/Documents/Morvel_Takeoffs a link",
         [](const fs::path& out, const fs::path& outside) {
             fs::create_directories(out / "home/Documents");
             fs::create_directory_symlink(outside, out / "home/Documents/Morvel_Takeoffs");
         },
         1, "cannot write OUT/home/Documents/Morvel_Takeoffs[^\n]*: OUT/home/Documents/Morvel_Takeoffs" + no_link,
         {"outside/victim.txt", "out/user_notes.txt"}, false, "price"},
        {"logs/morvel.log a link to the user's file",
         [](const fs::path& out, const fs::path& outside) {
             fs::create_directories(out / "logs");
             fs::create_symlink(outside / "victim.txt", out / "logs/morvel.log");
         },
         0, "morvel: the log file could not be written \\(cannot write OUT/logs/morvel.log: it is a symbolic link, not a "
            "regular file\\)",
         {"outside/victim.txt", "out/user_notes.txt"}, true},
        {"settings/standards a link",
         [](const fs::path& out, const fs::path& outside) {
             fs::create_directories(out / "settings");
             fs::create_directory_symlink(outside, out / "settings/standards");
         },
         0, "", {"outside/victim.txt", "out/user_notes.txt"}, true, "build", "", [](const fs::path& out) {
             // Remembering the standard is a best effort: its warning names the link.
             EXPECT_TRUE(util::contains(util::read_file(out / "logs/morvel.log"),
                                        "cannot write " + (out / "settings/standards/active.json").string() + ": " +
                                            (out / "settings/standards").string() + " is a symbolic link"));
         }},
        {"a nested OUTDIR, its files named in this one's record",
         [&](const fs::path& out, const fs::path&) {
             fs::create_directories(out / "inner");
             ASSERT_TRUE(util::atomic_write(out / "inner/.morvel-run.lock", "morvel-host price, process 999999\n"));
             ASSERT_TRUE(util::atomic_write(out / "inner/.quote.pdf.tmp-999999-1", "being written"));
             ASSERT_TRUE(util::atomic_write(out / "inner/quote.csv", "a,b\n"));
             std::this_thread::sleep_for(std::chrono::milliseconds(50));
             record(out, proved_line(out / "inner/quote.csv", "inner/quote.csv") + "temporary " +
                             inode_of(out / "inner/.quote.pdf.tmp-999999-1") + " inner/.quote.pdf.tmp-999999-1\n");
         },
         0, "held the record of an earlier run that did not finish: nothing of it removed; kept: inner/quote.csv, "
            "inner/\\.quote\\.pdf\\.tmp-999999-1, in the OUTDIR of another run\n",
         {"out/inner/.morvel-run.lock", "out/inner/.quote.pdf.tmp-999999-1", "out/inner/quote.csv", "out/user_notes.txt"},
         true},
        {"the settings folder OUTDIR itself", [](const fs::path& out, const fs::path&) {
             ASSERT_TRUE(util::atomic_write(out / "pricing.json", "{\"model\": \"linear\"}\n"));
         }, 0, "", {"out/pricing.json", "out/user_notes.txt"}, true, "build", "out",
         [](const fs::path& out) {
             EXPECT_TRUE(holds(out / "settings/pricing.json", "{\"model\": \"linear\"}\n"));
             for (const char* f : {"user_notes.txt", "settings", ".morvel-run.lock", "kitchen.step", "home", "logs"})
                 EXPECT_FALSE(fs::exists(out / "settings" / f)) << f << " of OUTDIR copied into its settings";
         }},
        {"the settings folder around OUTDIR", [](const fs::path& out, const fs::path&) {
             ASSERT_TRUE(util::atomic_write(out.parent_path() / "pricing.json", "{\"model\": \"linear\"}\n"));
         }, 0, "", {"pricing.json", "outside/victim.txt", "out/user_notes.txt"}, true, "build", ".",
         [](const fs::path& out) {
             EXPECT_TRUE(holds(out / "settings/pricing.json", "{\"model\": \"linear\"}\n"));
             EXPECT_FALSE(fs::exists(out / "settings/out"));
             EXPECT_FALSE(fs::exists(out / "settings/outside"));
         }},
        {"a settings folder of more files than settings hold",
         [](const fs::path& out, const fs::path&) {
             fs::create_directories(out.parent_path() / "many/standards");
             for (int i = 0; i <= 1000; ++i) std::ofstream(out.parent_path() / "many/standards" / (std::to_string(i) + ".morvelstd"));
         },
         1, "^morvel-host build: the settings folder: [^\n]*/many holds more than 1000 files\n$", {"out/user_notes.txt"},
         false, "build", "many", [](const fs::path& out) { EXPECT_FALSE(fs::exists(out / "settings")); }},
        {"the user's files named like temporaries, a killed run's lock beside them",
         [](const fs::path& out, const fs::path&) {
             ASSERT_TRUE(util::atomic_write(out / ".offer.tmp-v2.txt", "offer draft\n"));
             fs::create_directories(out / "projects/.photos.tmp-2026");
             ASSERT_TRUE(util::atomic_write(out / "projects/.photos.tmp-2026/site1.jpg", "jpeg"));
             ASSERT_TRUE(util::atomic_write(out / ".morvel-run.lock", "morvel-host build, process 999999\n"));
         },
         0, "(^|\n)morvel-host build: OUTDIR OUT holds an unfinished run \\(morvel-host build, process 999999\\): nothing "
            "of it was left; this run writes its files anew\n",
         {"out/.offer.tmp-v2.txt", "out/projects/.photos.tmp-2026/site1.jpg", "out/user_notes.txt"}, true},
        {"a killed run's temporary its record names, and the user's look-alike named too",
         [&](const fs::path& out, const fs::path&) {
             ASSERT_TRUE(util::atomic_write(out / ".notes.tmp-1", "the user's\n"));
             std::this_thread::sleep_for(std::chrono::milliseconds(50));
             record(out, "");
             std::this_thread::sleep_for(std::chrono::milliseconds(50));
             ASSERT_TRUE(util::atomic_write(out / ".kitchen.step.tmp-77-1", "half a model"));
             std::ofstream(out / ".morvel/run-files.txt", std::ios::app)
                 << "temporary " << inode_of(out / ".kitchen.step.tmp-77-1") << " .kitchen.step.tmp-77-1\n"
                 << "temporary " << inode_of(out / ".notes.tmp-1") << " .notes.tmp-1\n";
         },
         0, "(^|\n)morvel-host build: OUTDIR OUT held 1 temporary file of an earlier run that did not finish: removed\n",
         {"out/.notes.tmp-1", "out/user_notes.txt"}, true, "build", "",
         [](const fs::path& out) { EXPECT_FALSE(fs::exists(out / ".kitchen.step.tmp-77-1")); }},
        {"a killed run's temporaries its record names only as coming, and the look-alikes it does not make",
         [&](const fs::path& out, const fs::path& outside) {
             ASSERT_TRUE(util::atomic_write(out / ".notes.tmp-77-9", "the user's, before the run\n"));
             std::this_thread::sleep_for(std::chrono::milliseconds(50));
             record(out, "");
             std::this_thread::sleep_for(std::chrono::milliseconds(50));
             // Made by the killed run's writers (process 77) after they named them.
             ASSERT_TRUE(util::atomic_write(out / ".kitchen.step.tmp-77-1", "half a model"));
             fs::create_directory(out / ".kitchen.glb.tmp-77-2");
             // Not the run's: another process's name, a link to a folder, a
             // second name of the user's file, a folder written into, one
             // reached through a link, and one made before the record began;
             // one named is never made.
             ASSERT_TRUE(util::atomic_write(out / ".quote.pdf.tmp-78-3", "another process's\n"));
             fs::create_directory_symlink(outside, out / ".outside.tmp-77-4");
             ASSERT_TRUE(util::atomic_write(out / "own.txt", "the user's, linked\n"));
             fs::create_hard_link(out / "own.txt", out / ".own.txt.tmp-77-5");
             fs::create_directories(out / ".photos.tmp-77-7");
             ASSERT_TRUE(util::atomic_write(out / ".photos.tmp-77-7/site.jpg", "jpeg"));
             std::ofstream(out / ".morvel/run-files.txt", std::ios::app)
                 << "pending 77 .kitchen.step.tmp-77-1\npending 77 .kitchen.glb.tmp-77-2\n"
                 << "pending 77 .quote.pdf.tmp-78-3\npending 77 .outside.tmp-77-4\npending 77 .own.txt.tmp-77-5\n"
                 << "pending 77 .model.tmp-77-6\npending 77 .photos.tmp-77-7\npending 77 .notes.tmp-77-9\n"
                 << "pending 77 link/.victim.txt.tmp-77-8\n";
             fs::create_directory_symlink(outside, out / "link");
             ASSERT_TRUE(util::atomic_write(outside / ".victim.txt.tmp-77-8", "outside\n"));
         },
         0, "(^|\n)morvel-host build: OUTDIR OUT held 2 temporary files of an earlier run that did not finish: removed\n",
         {"out/.notes.tmp-77-9", "out/.quote.pdf.tmp-78-3", "out/.outside.tmp-77-4/victim.txt", "out/own.txt",
          "out/.own.txt.tmp-77-5", "out/.photos.tmp-77-7/site.jpg", "outside/victim.txt", "outside/.victim.txt.tmp-77-8",
          "out/user_notes.txt"},
         true, "build", "", [](const fs::path& out) {
             EXPECT_FALSE(fs::exists(out / ".kitchen.step.tmp-77-1"));
             EXPECT_FALSE(fs::exists(out / ".kitchen.glb.tmp-77-2"));
             EXPECT_TRUE(fs::is_symlink(out / ".outside.tmp-77-4"));
             EXPECT_FALSE(fs::exists(out / ".model.tmp-77-6"));
         }},
        {"an earlier build's design the user edited, said kept",
         [&](const fs::path& out, const fs::path&) {
             fs::copy_file(k.built / "kitchen.morvel.json", out / "kitchen.morvel.json");
             fs::create_directories(out / ".morvel");
             ASSERT_TRUE(util::atomic_write(out / ".morvel/build-files.txt",
                                            proved_line(out / "kitchen.morvel.json", "kitchen.morvel.json")));
             std::ofstream(out / "kitchen.morvel.json", std::ios::app) << " ";
         },
         1, "(^|\n)OUTDIR OUT: kept: kitchen.morvel.json, changed since an earlier run wrote it\n(.|\n)*cannot write "
            "OUT/kitchen.morvel.json: it is kept \\(changed since an earlier run wrote it\\): move it out of OUTDIR, or "
            "choose another OUTDIR",
         {"out/kitchen.morvel.json", "out/user_notes.txt"}, false},
        {"a template's notes copied with their time, named in a record with their true proof",
         [&](const fs::path& out, const fs::path& outside) {
             fs::copy_file(outside / "victim.txt", out / "notes.txt");
             fs::last_write_time(out / "notes.txt", fs::last_write_time(outside / "victim.txt"));
             std::this_thread::sleep_for(std::chrono::milliseconds(50));
             record(out, proved_line(out / "notes.txt", "notes.txt"), "0");
         },
         0, "(^|\n)morvel-host build: OUTDIR OUT held the record of an earlier run that did not finish: nothing of it "
            "removed; kept: notes.txt, not written by an earlier run\n",
         {"out/notes.txt", "out/user_notes.txt"}, true},
        {"a template folder copied whole, its list naming the template's file",
         [&](const fs::path& out, const fs::path& outside) {
             fs::copy_file(outside / "victim.txt", out / "terms.txt");
             fs::last_write_time(out / "terms.txt", fs::last_write_time(outside / "victim.txt"));
             fs::create_directories(out / ".morvel");
             ASSERT_TRUE(util::atomic_write(out / ".morvel/build-files.txt", proved_line(outside / "victim.txt", "terms.txt")));
         },
         0, "(^|\n)OUTDIR OUT: kept: terms.txt, changed since an earlier run wrote it\n", {"out/terms.txt", "out/user_notes.txt"},
         true},
        {"a record naming a file by a name too long to show",
         [&](const fs::path& out, const fs::path&) {
             fs::create_directories(out / deep);
             ASSERT_TRUE(util::atomic_write(out / deep / "f.txt", "mine\n"));
             record(out, (deep / "f.txt").string() + "\n");
         },
         0, "(^|\n)morvel-host build: OUTDIR OUT held the record[^\n]*; kept: a{100}/b{59}\\.\\.\\., not written by an "
            "earlier run\n",
         {"out/user_notes.txt", (fs::path("out") / deep / "f.txt").string()}, true},
        {"a record longer than any run writes",
         [](const fs::path& out, const fs::path&) {
             fs::create_directories(out / ".morvel");
             ASSERT_TRUE(util::atomic_write(out / ".morvel/run-files.txt", "started 0\n" + std::string(16u << 20, 'x')));
         },
         1, "^morvel-host build: OUTDIR OUT: OUT/.morvel/run-files.txt is longer than any run writes \\(16777226 "
            "bytes\\): choose another OUTDIR or remove it\n$",
         {"out/user_notes.txt"}, false},
        {"another command's job, its file written over by this run",
         [&](const fs::path& out, const fs::path&) {
             fs::copy_file(k.built / "kitchen.step", out / "kitchen.step");
             fs::create_directories(out / ".morvel");
             ASSERT_TRUE(util::atomic_write(out / ".morvel/post-gcode-files.txt", proved_line(out / "kitchen.step", "kitchen.step")));
         },
         1, "\nOUTDIR OUT holds a post-gcode job \\(1 file\\): kept, and no file of it is written over\n(.|\n)*"
            "kitchen.step: it is a file of the post-gcode job in OUTDIR, which this run keeps",
         {"out/kitchen.step", "out/user_notes.txt"}, false},
    };
    std::size_t n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path root = k.dir.path() / ("case" + std::to_string(++n));
        const fs::path out = root / "out", outside = root / "outside";
        fs::create_directories(out);
        fs::create_directories(outside);
        ASSERT_TRUE(util::atomic_write(outside / "victim.txt", "victim\n"));
        ASSERT_TRUE(util::atomic_write(out / "user_notes.txt", "mine\n"));
        c.ready(out, outside);
        std::map<fs::path, std::string> was;
        for (const auto& f : c.kept) was[root / f] = fs::exists(root / f) ? util::read_file(root / f) : "";
        const std::size_t outside_files = std::distance(fs::recursive_directory_iterator(outside), {});
        const bool linked = fs::is_symlink(out / "link");
        const bool inside = util::contains(c.name, "inside OUTDIR");
        const morvel::test::ScopedEnv named(
            "MORVEL_SETTINGS_DIR",
            (inside ? out / "settings" : c.settings.empty() ? user_settings : root / c.settings).lexically_normal().string());
        const morvel::test::ScopedEnv own_log("MORVEL_LOG_DIR", nullptr);  // the run's log in OUTDIR/logs
        const auto r = run({c.sub, k.drawn.string(), out.string()});
        EXPECT_EQ(r.status, c.status) << r.output << r.errors;
        const std::string said = util::replace(r.output + r.errors, out.string(), "OUT");
        EXPECT_TRUE(std::regex_search(said, std::regex(c.said))) << said;
        for (const auto& [f, text] : was) EXPECT_TRUE(holds(f, text)) << f << " is not as it was";
        EXPECT_EQ(fs::is_symlink(out / "link"), linked);
        EXPECT_EQ(util::read_file(user_settings / "pricing.json"), book);
        EXPECT_EQ(fs::exists(out / (c.sub == "build" ? "kitchen.glb" : ".morvel/price-files.txt")), c.built);
        EXPECT_FALSE(fs::exists(user_settings / "standards")) << "the user's settings were written";
        EXPECT_EQ(std::distance(fs::recursive_directory_iterator(outside), {}), outside_files) << "written outside OUTDIR";
        // No temporary is left but the user's own files of such names.
        for (const auto& t : temporaries_under(root)) {
            bool kept = false;
            for (const auto& f : c.kept) kept = kept || util::startswith((root / f).string(), t.string());
            EXPECT_TRUE(kept) << t;
        }
        if (c.status == 0) {
            // OUT holds the run's listed files, and the user's.
            for (const auto& f : job_files_under(out)) {
                const auto listed = listed_by(out, c.sub);
                EXPECT_TRUE(std::count(listed.begin(), listed.end(), f) ||
                            std::any_of(c.kept.begin(), c.kept.end(), [&](const std::string& kf) { return root / kf == f; }))
                    << f;
            }
            EXPECT_FALSE(fs::exists(out / ".morvel/run-files.txt"));
        }
        if (c.after) c.after(out);
        EXPECT_FALSE(fs::exists(out / ".morvel-run.lock") && c.status == 0);
    }
}

// The user's own files in OUTDIR, with nothing forged: a document of a cut
// list the user edited afterwards stays through the re-run, named; a file
// the user writes into OUTDIR while a build goes is not on the build's list
// and stays through the next run; the same while a build is stopped by
// SIGTERM.
TEST(OutdirStates, TheUsersOwnFilesStayThroughReRunsAndStops) {
    const morvel::test::TempDir dir("outdir_user_files");
    const fs::path k = drawn_kitchen(dir.path());
    {
        SCOPED_TRACE("a file edited after a run");
        const fs::path out = dir.path() / "edited";
        ASSERT_EQ(run({"cutlist", k.string(), out.string()}).status, 0);
        fs::path csv;
        for (const auto& f : job_files_under(out))
            if (f.extension() == ".csv") csv = f;
        ASSERT_FALSE(csv.empty());
        const std::string edited = util::read_file(csv) + ",the customer wants oak\n";
        ASSERT_TRUE(util::atomic_write(csv, edited));
        // Within the same second the kept CSV holds the stamp, and the re-run
        // numbers its own past it.
        const auto again = run({"cutlist", k.string(), out.string()});
        ASSERT_EQ(again.status, 0) << again.errors;
        EXPECT_TRUE(util::contains(again.output, "OUTDIR " + out.string() + ": kept: " + csv.filename().string() +
                                                     ", changed since an earlier run wrote it\n"))
            << again.output;
        EXPECT_TRUE(holds(csv, edited));
        auto listed = listed_by(out, "cutlist");
        listed.push_back(csv);
        std::sort(listed.begin(), listed.end());
        EXPECT_EQ(job_files_under(out), listed);
    }
    for (const bool stopped : {false, true}) {
        SCOPED_TRACE(stopped ? "a file written while a run is stopped" : "a file written during a run");
        const fs::path out = dir.path() / (stopped ? "stopped" : "during");
        const fs::path letter = out / "my_letter.txt";
        const Child build(dir.path(), stopped ? "stopped" : "during", {"build", k.string(), out.string()});
        ASSERT_TRUE(wait_for(build, [&] {
            std::error_code ec;
            return fs::file_size(out / ".morvel-run.lock", ec) > 0 && !ec;
        }));
        // Written as the user's own program writes it, in place: a temporary
        // under this system's own naming would be one the run, at its start,
        // takes for an earlier run's leftover.
        {
            std::ofstream user(letter, std::ios::binary);
            user << "the user's\n";
            ASSERT_TRUE(user.flush()) << letter;
        }
        if (stopped) {
            // Stopped midway, the letter written since the run began.
            ASSERT_FALSE(build.ended()) << build.errors();
            ::kill(build.pid, SIGTERM);
            const int status = build.finish();
            EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGTERM) << status << build.errors();
        } else {
            const int status = build.finish();
            ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << build.errors();
            const auto listed = listed_by(out, "build");
            EXPECT_EQ(std::count(listed.begin(), listed.end(), letter), 0);
        }
        EXPECT_TRUE(holds(letter, "the user's\n"));
        const auto next = run({"build", k.string(), out.string()});
        EXPECT_EQ(next.status, 0) << next.errors;
        EXPECT_TRUE(holds(letter, "the user's\n"));
        EXPECT_EQ(next.errors.find("my_letter"), std::string::npos) << next.errors;
    }
}

// A build whose output's reader goes (`| head -1`) after its first line: the
// run says in one line that it stopped by the broken pipe, ends by it, and
// leaves no temporary; a run at once after it takes the OUTDIR, says what it
// found and writes its set whole.
TEST(StoppedRuns, ABrokenPipeEndsTheRunAsASignalDoes) {
    const morvel::test::TempDir dir("outdir_broken_pipe");
    const fs::path k = drawn_kitchen(dir.path());
    const fs::path out = dir.path() / "out", err = dir.path() / "pipe.err";
    const auto piped = run_piped({"build", k.string(), out.string()}, err);
    ASSERT_GT(piped.pid, 0);
    const pid_t pid = piped.pid;
    const int status = piped.status;
    const std::string errors = util::read_file(err);
    EXPECT_FALSE(piped.first.empty());
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGPIPE) << status << errors;
    EXPECT_TRUE(std::regex_search(errors, std::regex("^morvel-host build: stopped by SIGPIPE \\(the reader of its output has "
                                                     "gone\\): the run did not finish \\([0-9]+ unfinished files? removed\\)\n$")))
        << errors;
    expect_stopped_build_cleared(k, out, pid);
}

namespace {

// The drawn kitchen's nested design (cut for the CNC), in `dir`.
fs::path nested_kitchen(const fs::path& dir) {
    const fs::path k = drawn_kitchen(dir), cut = dir / "nesting";
    EXPECT_EQ(run({"cutlist", k.string(), cut.string(), "--cut-gap", "6"}).status, 0);
    fs::copy_file(cut / "nested.morvel.json", dir / "nested.morvel.json");
    return dir / "nested.morvel.json";
}

}  // namespace

// A folder below OUTDIR swapped for a link while the run goes on, past its
// checks at the start: the write that would go through it fails, naming
// the link, nothing lands outside OUTDIR or in the folder moved away, and
// the run fails with the files it wrote removed.
TEST(OutdirStates, AFolderSwappedForALinkMidRunTakesNoWrite) {
    const morvel::test::TempDir dir("outdir_swapped");
    const fs::path k = drawn_kitchen(dir.path());
    const fs::path out = dir.path() / "out", outside = dir.path() / "outside", moved = dir.path() / "home.moved";
    fs::create_directories(out / "home/Documents");
    fs::create_directories(outside);
    // The quotes go to OUT/home/Documents/Morvel_Takeoffs.
    const Child cut(dir.path(), "price", {"price", k.string(), out.string()});
    // The record is made once the run has checked OUTDIR's own folders.
    ASSERT_TRUE(wait_for(cut, [&] { return fs::exists(out / ".morvel/run-files.txt"); })) << cut.errors();
    fs::rename(out / "home", moved);
    fs::create_directory_symlink(outside, out / "home");
    const int status = cut.finish();
    const std::string errors = cut.errors();
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 1) << status << errors;
    EXPECT_TRUE(util::contains(errors, ": " + out.string() + "/home is a symbolic link, and no write below " +
                                           out.string() + " goes through a link"))
        << errors;
    EXPECT_TRUE(fs::is_empty(outside));
    EXPECT_TRUE(fs::is_empty(moved / "Documents"));
    EXPECT_EQ(job_files_under(out), std::vector<fs::path>{});
    EXPECT_TRUE(temporaries_under(out).empty());
}

// A price and a CAM preparation whose output's reader goes after the first
// line (`| head -1`): what the run says is what it did. It had finished
// (its list written, no lock and no record left: "once the run had
// finished"), or it did not (none of its files left, its lock and record
// there for the next run); no temporary is left either way.
TEST(StoppedRuns, ABrokenPipeSaysTrulyWhetherTheRunHadFinished) {
    const morvel::test::TempDir dir("outdir_pipe_truth");
    const fs::path nested = nested_kitchen(dir.path());
    for (const std::string sub : {"price", "prepare-cam"}) {
        SCOPED_TRACE(sub);
        const fs::path out = dir.path() / sub, err = dir.path() / (sub + ".err");
        const auto piped = run_piped({sub, nested.string(), out.string()}, err);
        ASSERT_GT(piped.pid, 0);
        const int status = piped.status;
        const std::string errors = util::read_file(err);
        EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGPIPE) << status << errors;
        const bool finished = util::contains(errors, "morvel-host " + sub + ": stopped by SIGPIPE (the reader of its output "
                                                     "has gone) once the run had finished: its files are written whole, "
                                                     "only its output is cut short\n");
        if (finished) {
            EXPECT_FALSE(listed_by(out, sub).empty());
            EXPECT_EQ(job_files_under(out), listed_by(out, sub));
            EXPECT_FALSE(fs::exists(out / ".morvel/run-files.txt"));
            EXPECT_FALSE(fs::exists(out / ".morvel-run.lock"));
        } else {
            EXPECT_TRUE(std::regex_search(errors, std::regex("(^|\n)morvel-host " + sub + ": stopped by SIGPIPE \\(the reader "
                                                             "of its output has gone\\): the run did not finish \\([0-9]+ "
                                                             "unfinished files? removed\\)\n")))
                << errors;
            EXPECT_EQ(job_files_under(out), std::vector<fs::path>{});
            EXPECT_TRUE(fs::exists(out / ".morvel/run-files.txt"));
        }
        EXPECT_TRUE(temporaries_under(out).empty());
    }
}

// A price whose list cannot be written at its end (a folder stands under
// the list's name by then, as a full disk refuses the file): it keeps its
// record, so that the next run clears the job as an unfinished run's and
// the folder holds one job's quotes, not two.
TEST(FailedRuns, ARunWhoseListIsNotWrittenKeepsItsRecordForTheNext) {
    const morvel::test::TempDir dir("outdir_no_list");
    const fs::path nested = nested_kitchen(dir.path());
    const fs::path out = dir.path() / "out", list = out / ".morvel/price-files.txt";
    const Child price(dir.path(), "price", {"price", nested.string(), out.string()});
    ASSERT_TRUE(wait_for(price, [&] { return fs::exists(out / ".morvel/run-files.txt"); })) << price.errors();
    fs::create_directories(list / "in the way");
    const int status = price.finish();
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status << price.errors();
    EXPECT_TRUE(util::contains(price.errors(), "morvel-host price: warning: the list of this run's files is not kept ("))
        << price.errors();
    EXPECT_TRUE(util::contains(price.errors(), "): its record stays, so that a re-run into OUTDIR removes them\n"))
        << price.errors();
    ASSERT_TRUE(fs::exists(out / ".morvel/run-files.txt"));
    const std::size_t first = job_files_under(out).size();
    EXPECT_GT(first, 0u);
    fs::remove_all(list);
    // The design renamed: no quote the next run stamps takes a name of the first's.
    const auto next = run({"price", renamed(nested, "next_price").string(), out.string()});
    EXPECT_EQ(next.status, 0) << next.errors;
    EXPECT_TRUE(util::contains(next.errors, "morvel-host price: OUTDIR " + out.string() + " held " + std::to_string(first) +
                                                " files it wrote of an earlier run that did not finish: removed"))
        << next.errors;
    EXPECT_EQ(job_files_under(out), listed_by(out, "price"));
}
