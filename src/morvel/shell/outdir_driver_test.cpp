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
#include <map>
#include <optional>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "morvel/shell/test_support_shell.h"
#include "testing/testing.h"
#include "util/files.h"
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
// each line "SIZE NS HASH NAME".
std::vector<fs::path> listed_by(const fs::path& out, const std::string& sub) {
    std::vector<fs::path> listed;
    const fs::path list = out / ".morvel" / (sub + "-files.txt");
    for (const auto& line : util::split(fs::exists(list) ? util::read_file(list) : "", "\n"))
        if (const auto parts = util::split(line, " ", 3); parts.size() == 4) listed.push_back(out / parts[3]);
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
        // The next second: names stamped with the time are not the killed run's.
        std::this_thread::sleep_for(std::chrono::milliseconds(1100));
        const auto next = run({c.sub, c.design, c.out.string()});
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
        std::this_thread::sleep_for(std::chrono::milliseconds(1100));  // names stamped with another second
        const auto next = run({sub, design, out.string()});
        EXPECT_EQ(next.status, 0) << next.errors;
        EXPECT_TRUE(util::startswith(next.errors, "morvel-host " + sub + ": OUTDIR " + out.string() +
                                                      " holds an unfinished run (morvel-host " + sub + ", process " +
                                                      std::to_string(killed.pid) + "): "))
            << next.errors;
        EXPECT_EQ(job_files_under(out), listed_by(out, sub));
        std::this_thread::sleep_for(std::chrono::milliseconds(1100));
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

// The lines of a list or record below OUTDIR/.morvel: "SIZE NS HASH NAME".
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
        bool built;                     // whether the build's files are in OUT after it
    };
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
        const bool linked = fs::is_symlink(out / "link");
        const bool inside = util::contains(c.name, "inside OUTDIR");
        const morvel::test::ScopedEnv named("MORVEL_SETTINGS_DIR", (inside ? out / "settings" : user_settings).string());
        const auto r = run({"build", k.drawn.string(), out.string()});
        EXPECT_EQ(r.status, c.status) << r.output << r.errors;
        const std::string said = util::replace(r.output + r.errors, out.string(), "OUT");
        EXPECT_TRUE(std::regex_search(said, std::regex(c.said))) << said;
        for (const auto& [f, text] : was) EXPECT_TRUE(holds(f, text)) << f << " is not as it was";
        EXPECT_EQ(fs::is_symlink(out / "link"), linked);
        EXPECT_EQ(util::read_file(user_settings / "pricing.json"), book);
        EXPECT_EQ(fs::exists(out / "kitchen.glb"), c.built);
        EXPECT_FALSE(fs::exists(user_settings / "standards")) << "the user's settings were written";
        EXPECT_FALSE(fs::exists(outside / "standards"));
        EXPECT_TRUE(temporaries_under(root).empty());
        if (c.status == 0) {
            EXPECT_EQ(job_files_under(out).size(), listed_by(out, "build").size() + 1);  // and the user's notes
            EXPECT_FALSE(fs::exists(out / ".morvel/run-files.txt"));
        }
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
        std::this_thread::sleep_for(std::chrono::milliseconds(1100));  // names stamped with another second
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
        std::this_thread::sleep_for(std::chrono::milliseconds(1100));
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
    int pipe_fds[2];
    ASSERT_EQ(::pipe(pipe_fds), 0);
    // SIGPIPE at its default, as a shell's pipeline finds it.
    const pid_t pid = morvel::test::spawn_program(
        {.argv = {morvel::test::build_program("morvel-host").string(), "build", k.string(), out.string()},
         .err = err,
         .out_fd = pipe_fds[1],
         .close_fd = pipe_fds[0],
         .default_signals = {SIGPIPE}});
    ASSERT_GT(pid, 0);
    ::close(pipe_fds[1]);
    // The first line, then the reader goes.
    std::string first;
    for (char c = 0; first.find('\n') == std::string::npos && ::read(pipe_fds[0], &c, 1) == 1;) first += c;
    ::close(pipe_fds[0]);
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    const std::string errors = util::read_file(err);
    EXPECT_FALSE(first.empty());
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGPIPE) << status << errors;
    EXPECT_TRUE(std::regex_search(errors, std::regex("^morvel-host build: stopped by SIGPIPE \\(the reader of its output has "
                                                     "gone\\): the run did not finish \\([0-9]+ unfinished files? removed\\)\n$")))
        << errors;
    expect_stopped_build_cleared(k, out, pid);
}
