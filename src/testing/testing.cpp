/*
 * Gives tests temporary folders, environment overrides and child processes, and builds checks of
 * PDF, GLB and G-code files on top of them. Folder names come from unique_temp_dir, and the types
 * that own such a folder remove it when destroyed. The document checks go through run_program,
 * which waits for the child and returns its output with its exit status or signal; spawn_program
 * returns a pid at once and leaves the waiting to its caller. Environment changes hold for the
 * whole process and are inherited, so they must be in place before a child starts.
 */
#include "testing/testing.h"

#include "util/files.h"
#include "util/json.h"
#include "util/paths.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iostream>
#include <mutex>
#include <sstream>
#include <stdexcept>
#include <system_error>
#include <utility>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

#ifndef MORVEL_SOURCE_DIR
// Without a definition from the build, source paths are relative to the working directory.
#define MORVEL_SOURCE_DIR "."
#endif

namespace morvel::test {

namespace fs = std::filesystem;

// temp_directory_path reports an error when TMPDIR names something that is not a folder. The tests
// then go on in P_tmpdir instead of failing one by one.
fs::path temp_base() {
    std::error_code ec;
    const fs::path p = fs::temp_directory_path(ec);
    if (!ec && fs::is_directory(p, ec)) return p;
    static std::once_flag told;
    // The warning appears once per process. TMPDIR is read before it is removed, and removing it
    // keeps children from inheriting the bad value.
    std::call_once(told, [] {
        const char* named = std::getenv("TMPDIR");
        std::cerr << "warning: TMPDIR names no folder (" << (named ? named : "") << "); using " << P_tmpdir
                  << " instead\n";
        ::unsetenv("TMPDIR");
    });
    return P_tmpdir;
}

// A null value removes the variable for the lifetime of the object, while an empty string sets it
// to empty.
ScopedEnv::ScopedEnv(const char* name, const char* value) : name_(name) {
    if (const char* v = std::getenv(name)) {
        had_ = true;
        // Copied at once, because the pointer from getenv may no longer hold after the setenv or
        // unsetenv below.
        old_ = v;
    }
    if (value) {
        ::setenv(name, value, 1);
    } else {
        ::unsetenv(name);
    }
}

// Puts back the earlier state, keeping "was not set" apart from "was empty". Overrides of the same
// name must end in reverse order, as nested scopes do.
ScopedEnv::~ScopedEnv() {
    if (had_) {
        ::setenv(name_.c_str(), old_.c_str(), 1);
    } else {
        ::unsetenv(name_.c_str());
    }
}

// Names look like morvel-user-4711-0: the pid keeps processes apart and the atomic counter keeps
// threads apart. The folder is created here, so the caller owns it and has to remove it.
fs::path unique_temp_dir(const std::string& tag, const fs::path& under) {
    static std::atomic<unsigned> counter{0};
    const fs::path base = under.empty() ? temp_base() : under;
    for (int attempt = 0; attempt < 1000; ++attempt) {
        const fs::path p = base / ("morvel-" + tag + "-" + std::to_string(::getpid()) + "-" +
                                   std::to_string(counter.fetch_add(1)));
        std::error_code ec;
        // create_directory returns false without an error when the folder already exists, for
        // example left by an earlier process with the same pid; the next counter value is then
        // tried.
        if (fs::create_directory(p, ec)) return p;
        // A real error, such as a missing parent or no permission, would meet every other name
        // too, so it ends the search at once.
        if (ec) throw std::system_error(ec, "cannot make a temporary folder under " + base.string());
    }
    throw std::runtime_error("no free temporary folder name under " + base.string());
}

TempDir::TempDir(const std::string& tag) : path_(unique_temp_dir(tag)) {}

TempDir::~TempDir() {
    // The error code overload keeps a failed removal from throwing out of the destructor.
    std::error_code ec;
    fs::remove_all(path_, ec);
}

// Only the home folder is created; the settings and log folders are just named. Build this before
// any code reads these variables or starts a child that should see them.
PrivateUserFolders::PrivateUserFolders() : path_(unique_temp_dir("user")) {
    fs::create_directories(path_ / "home");
    ::setenv("HOME", (path_ / "home").c_str(), 1);
    ::setenv("MORVEL_SETTINGS_DIR", (path_ / "settings").c_str(), 1);
    ::setenv("MORVEL_LOG_DIR", (path_ / "logs").c_str(), 1);
}

PrivateUserFolders::~PrivateUserFolders() {
    std::error_code ec;
    fs::remove_all(path_, ec);
}

fs::path build_program(const std::string& name) {
    std::error_code ec;
    // The link leads to the running test's own executable, so its sibling programs are found
    // whatever the working directory is.
    const fs::path self = fs::read_symlink("/proc/self/exe", ec);
    if (!ec && !self.empty()) return self.parent_path() / name;
    return fs::current_path() / "bin" / name;
}

fs::path source_path(const std::string& relative) { return fs::path(MORVEL_SOURCE_DIR) / relative; }

// Lists regular files of this folder only, without descending. A missing folder gives an empty
// list.
std::vector<fs::path> files_in(const fs::path& dir) {
    std::vector<fs::path> out;
    std::error_code ec;
    if (!fs::is_directory(dir, ec)) return out;
    for (auto& e : fs::directory_iterator(dir, ec))
        if (e.is_regular_file()) out.push_back(e.path());
    // Directory iteration has no promised order; sorting makes results comparable between runs.
    std::sort(out.begin(), out.end());
    return out;
}

// Returns an empty string on a match, otherwise a message that names the first differing line.
// With MORVEL_UPDATE_GOLDEN=1 it writes the actual text as the new golden file and compares
// nothing.
std::string golden_diff(const std::string& golden, const std::string& actual) {
    const fs::path p = source_path(golden);
    const char* update = std::getenv("MORVEL_UPDATE_GOLDEN");
    if (update && std::string(update) == "1") {
        const util::WriteResult w = util::atomic_write(p, actual);
        return w.ok ? "" : "cannot update golden file: " + w.error;
    }
    std::ifstream f(p, std::ios::binary);
    if (!f) return "missing golden file " + p.string() + " (run with MORVEL_UPDATE_GOLDEN=1)";
    std::stringstream ss;
    ss << f.rdbuf();
    const std::string want = ss.str();
    if (want == actual) return "";
    std::istringstream a(want), b(actual);
    std::string la, lb;
    for (int line = 1;; ++line) {
        const bool ga = static_cast<bool>(std::getline(a, la));
        const bool gb = static_cast<bool>(std::getline(b, lb));
        // getline drops the newline, so "a\n" and "a" give equal lines although the byte
        // comparison above found a difference.
        if (!ga && !gb) return golden + ": differs in line endings or the final newline";
        if (!ga || !gb || la != lb)
            return golden + ":" + std::to_string(line) + ": golden «" + (ga ? la : "<end>") + "», got «" +
                   (gb ? lb : "<end>") + "»";
    }
}

namespace {

// Appends what is ready on `fd` to `to`; false once the pipe is at its end.
bool drain(int fd, std::string& to) {
    char buf[4096];
    for (;;) {
        const ssize_t n = ::read(fd, buf, sizeof buf);
        if (n > 0) {
            to.append(buf, static_cast<std::size_t>(n));
            // One successful read per call: the descriptor may block, and only poll knows whether
            // more is ready.
            return true;
        }
        if (n < 0 && errno == EINTR) continue;
        // A read error counts as the end too, so the caller closes the descriptor instead of
        // polling it forever.
        return false;
    }
}

}  // namespace

// Starts a program without waiting and returns its pid, or -1 when it could not start; the caller
// must reap the child. argv[0] has to be a path, since posix_spawn does not search PATH.
int spawn_program(const Spawn& how) {
    if (how.argv.empty()) return -1;
    std::vector<char*> argv;
    // The pointers borrow from how.argv, which outlives the spawn call.
    for (const auto& a : how.argv) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    posix_spawn_file_actions_t fa;
    // The child carries out these actions in the order they are added, so the order below matters.
    posix_spawn_file_actions_init(&fa);
    posix_spawn_file_actions_addopen(&fa, 0, "/dev/null", O_RDONLY, 0);
    if (!how.out.empty())
        posix_spawn_file_actions_addopen(&fa, 1, how.out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    else if (how.out_fd >= 0)
        posix_spawn_file_actions_adddup2(&fa, how.out_fd, 1);
    // Added after the dup2 onto 1, so close_fd may name the same descriptor as out_fd.
    if (how.close_fd >= 0) posix_spawn_file_actions_addclose(&fa, how.close_fd);
    // Without a file of its own, stderr copies descriptor 1 as it stands by now, so it follows
    // stdout into its file or pipe.
    if (!how.err.empty())
        posix_spawn_file_actions_addopen(&fa, 2, how.err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    else
        posix_spawn_file_actions_adddup2(&fa, 1, 2);
    posix_spawnattr_t at;
    posix_spawnattr_init(&at);
    sigset_t dfl;
    sigemptyset(&dfl);
    // Ignored signals stay ignored across an exec; those listed here start with their default
    // action in the child.
    for (int sig : how.default_signals) sigaddset(&dfl, sig);
    posix_spawnattr_setsigdefault(&at, &dfl);
    posix_spawnattr_setflags(&at, POSIX_SPAWN_SETSIGDEF);
    // The limit is inherited: set for the spawn alone.
    struct rlimit was {};
    // Only the soft limit is lowered and the hard one stays, so the process may raise it again
    // afterwards. Until then the limit also binds this process's own writes.
    const bool limited = how.file_limit > 0 && ::getrlimit(RLIMIT_FSIZE, &was) == 0;
    int started = 0;
    // A limit that cannot be read or set counts as a failed start, so the program never runs
    // without the limit that was asked for.
    if (how.file_limit > 0 && !limited) started = errno;
    if (limited) {
        struct rlimit lower = was;
        lower.rlim_cur = static_cast<rlim_t>(how.file_limit);
        if (::setrlimit(RLIMIT_FSIZE, &lower) != 0) started = errno;
    }
    pid_t pid = -1;
    // posix_spawn returns its error number instead of setting errno, so started holds an errno
    // value from whichever step failed.
    if (started == 0) started = posix_spawn(&pid, argv[0], &fa, &at, argv.data(), environ);
    // Restored before the result is looked at, so a failed spawn does not leave the limit lowered.
    if (limited) ::setrlimit(RLIMIT_FSIZE, &was);
    posix_spawn_file_actions_destroy(&fa);
    posix_spawnattr_destroy(&at);
    if (started != 0) {
        std::fprintf(stderr, "spawn_program: cannot start %s: %s\n", argv[0], std::strerror(started));
        return -1;
    }
    return pid;
}

// Runs a program found through PATH and blocks until it has ended. With merge_stderr both streams
// share one pipe and land in output; otherwise stderr goes to errors. An empty cwd keeps the
// current folder.
RunResult run_program(const std::vector<std::string>& argv, bool merge_stderr, const fs::path& cwd) {
    RunResult r;
    if (argv.empty()) return r;
    // What could not be started says so in the output, so that a failing
    // check shows why instead of an empty output.
    const auto not_started = [&](const char* step) {
        const std::string why = "run_program: cannot " + std::string(step) + " for " + argv[0] + ": " + std::strerror(errno) + "\n";
        (merge_stderr ? r.output : r.errors) += why;
        return r;
    };
    // A loaded machine can refuse a pipe or a fork for a moment (EAGAIN,
    // ENOMEM, EMFILE): a few tries with a short pause before giving up.
    const auto retry = [](auto&& step) {
        // Up to seven tries, with pauses that double from 20 ms to 640 ms, about 1.3 seconds in
        // all. Other errors return at once.
        for (int attempt = 0;; ++attempt) {
            const auto got = step();
            if (got >= 0 || attempt == 6 || (errno != EAGAIN && errno != ENOMEM && errno != EMFILE && errno != ENFILE))
                return got;
            ::usleep(static_cast<useconds_t>(20000) << attempt);
        }
    };
    // err stays at -1 when the streams are merged; the closing code tests for that, and poll
    // ignores negative descriptors.
    int out[2], err[2] = {-1, -1};
    if (retry([&] { return ::pipe(out); }) != 0) return not_started("make a pipe");
    if (!merge_stderr && retry([&] { return ::pipe(err); }) != 0) {
        ::close(out[0]);
        ::close(out[1]);
        return not_started("make a pipe");
    }
    const std::string exec_failed = "run_program: cannot run " + argv[0] + ": ";
    // The fork copies unwritten stdio buffers; emptying them first leaves no pending text in the
    // child's copy.
    std::fflush(nullptr);
    const pid_t pid = retry([] { return ::fork(); });
    if (pid < 0) {
        // close may change errno, and not_started reads it for its message, so the fork's error is
        // kept across the loop.
        const int e = errno;
        for (int fd : {out[0], out[1], err[0], err[1]})
            if (fd >= 0) ::close(fd);
        errno = e;
        return not_started("fork");
    }
    if (pid == 0) {
        ::dup2(out[1], 1);
        ::dup2(merge_stderr ? out[1] : err[1], 2);
        // Descriptors 1 and 2 now hold their own copies of the write ends, so the originals can
        // go.
        for (int fd : {out[0], out[1], err[0], err[1]})
            if (fd >= 0) ::close(fd);
        const int in = ::open("/dev/null", O_RDONLY);
        if (in >= 0) ::dup2(in, 0);
        // Descriptor 2 already leads into the pipe, so the message reaches the parent's RunResult.
        // The reason is fetched before the writes can change errno, and _exit skips the exit
        // handlers copied from the parent.
        const auto fail = [&](const char* what) {
            const char* reason = std::strerror(errno);
            [[maybe_unused]] auto w = ::write(2, exec_failed.data(), exec_failed.size());
            w = ::write(2, what, std::strlen(what));
            w = ::write(2, reason, std::strlen(reason));
            w = ::write(2, "\n", 1);
            ::_exit(127);
        };
        if (!cwd.empty() && ::chdir(cwd.c_str()) != 0) fail("cannot enter its folder: ");
        std::vector<char*> args;
        for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
        args.push_back(nullptr);
        ::execvp(args[0], args.data());
        // execvp returns only when it failed.
        fail("");
        ::_exit(127);
    }
    ::close(out[1]);
    // A pipe reports its end only once all copies of its write end are closed; with the parent's
    // copy open, the loop below would never finish.
    if (err[1] >= 0) ::close(err[1]);
    // Both pipes are read as they fill, so a program that writes much to one
    // never blocks while the other is waited on.
    pollfd fds[2] = {{out[0], POLLIN, 0}, {err[0], POLLIN, 0}};
    int open_pipes = err[0] >= 0 ? 2 : 1;
    while (open_pipes > 0) {
        if (::poll(fds, 2, -1) < 0) {
            if (errno == EINTR) continue;
            break;
        }
        for (int i = 0; i < 2; ++i) {
            // POLLHUP counts as ready: a pipe closed without further data reports only that, and
            // the read then finds the end.
            if (fds[i].fd < 0 || !(fds[i].revents & (POLLIN | POLLHUP | POLLERR))) continue;
            if (!drain(fds[i].fd, i == 0 ? r.output : r.errors)) {
                ::close(fds[i].fd);
                fds[i].fd = -1;  // poll skips it from now on
                --open_pipes;
            }
        }
    }
    for (const auto& f : fds)
        if (f.fd >= 0) ::close(f.fd);
    // Reaped only after the pipes have ended, since a child blocked on a full pipe would never
    // exit. A grandchild that keeps a write end open also delays this point.
    int st = 0;
    while (::waitpid(pid, &st, 0) < 0 && errno == EINTR) {
    }
    // An exit with code 3 gives status 3 and signal 0; a child killed by a signal gives status -1
    // and the signal's number.
    r.status = WIFEXITED(st) ? WEXITSTATUS(st) : -1;
    r.signal = WIFSIGNALED(st) ? WTERMSIG(st) : 0;
    return r;
}

// Inside single quotes the shell takes everything literally except the quote itself, which is
// closed, escaped and reopened: it's becomes 'it'\''s'. An empty word becomes '', which still
// counts as an argument.
std::string shell_quote(const std::string& word) {
    std::string out = "'";
    for (char c : word) {
        if (c == '\'') {
            out += "'\\''";
        } else {
            out += c;
        }
    }
    return out + "'";
}

namespace {

// The crop options of poppler's tools for `box` at `dpi`: whole pixels from
// the page's top-left corner.
std::vector<std::string> crop_args(const PdfBox& box, double dpi) {
    // PDF points are 1/72 inch, so 36 points at 300 dpi are 150 pixels.
    const auto px = [&](double pt) { return std::to_string(static_cast<long>(std::lround(pt * dpi / 72.0))); };
    const std::string page = std::to_string(box.page);
    // The box is measured from the bottom of the page, the tools count from the top. On a page 792
    // points high, a box at y 700 with height 20 starts 72 points down, which is pixel 300 at 300
    // dpi.
    return {"-r", std::to_string(static_cast<int>(dpi)), "-f", page, "-l", page, "-x", px(box.x),
            "-y", px(box.page_height - box.y - box.height), "-W", px(box.width), "-H", px(box.height)};
}

std::string trimmed(std::string s) {
    while (!s.empty() && (s.back() == '\n' || s.back() == '\r' || s.back() == ' ')) s.pop_back();
    return s;
}

}  // namespace

std::string pdf_box_text(const fs::path& pdf, const PdfBox& box) {
    // At 720 dpi a point is ten pixels, so rounding moves the box edges by at most a twentieth of
    // a point. The final "-" sends the text to stdout, and stderr is kept apart so that warnings
    // do not mix with it.
    std::vector<std::string> argv = {"pdftotext"};
    for (auto& a : crop_args(box, 720)) argv.push_back(std::move(a));
    argv.insert(argv.end(), {"-raw", pdf.string(), "-"});
    return run_program(argv, false).output;
}

// Renders the box to a PNG and lets zbarimg decode it. An empty result means that rendering failed
// or that no code was read. The images stay in scratch, whose owner removes them.
std::string pdf_box_codes(const fs::path& pdf, const PdfBox& box, const fs::path& scratch) {
    static std::atomic<unsigned> counter{0};
    // The counter gives each call its own image, so calls sharing a scratch folder do not
    // overwrite each other.
    const fs::path stem = scratch / ("box-" + std::to_string(counter.fetch_add(1)));
    std::vector<std::string> argv = {"pdftoppm"};
    for (auto& a : crop_args(box, 300)) argv.push_back(std::move(a));
    argv.insert(argv.end(), {"-png", "-singlefile", pdf.string(), stem.string()});
    if (run_program(argv).status != 0) return "";
    return trimmed(run_program({"zbarimg", "--raw", "-q", stem.string() + ".png"}, false).output);
}

std::string info_field(const std::string& output, const std::string& name) {
    std::istringstream in(output);
    std::string line;
    while (std::getline(in, line)) {
        // The colon belongs to the match, so "Page" does not pick up a "Pages:" line.
        if (line.rfind(name + ":", 0) != 0) continue;
        std::string v = line.substr(name.size() + 1);
        // For a blank value find_first_not_of gives npos, and the erase then clears the whole
        // string.
        v.erase(0, v.find_first_not_of(' '));
        while (!v.empty() && (v.back() == ' ' || v.back() == '\r')) v.pop_back();
        return v;
    }
    return "";
}

// Unset counts as required; only the exact value "0" lets a missing dependency pass.
bool all_deps_required() {
    const char* v = std::getenv("MORVEL_TESTS_NEED_ALL_DEPS");
    return v == nullptr || std::string(v) != "0";
}

// An empty result means no problems. It also comes back when the validator is not installed and
// all_deps_required() is false.
std::string glb_problems(const fs::path& glb, const fs::path& readers) {
    const fs::path node = readers.empty() ? source_path("tests/node") : readers;
    if (!fs::exists(node / "node_modules/gltf-validator"))
        return all_deps_required() ? "the glTF validator is not installed in " + node.string() +
                                         " (scripts/install-deps.sh installs it)"
                                   : "";
    const auto run = run_program({"node", (node / "check_glb.js").string(), glb.string()}, false);
    // Both signs are needed: a clean exit, and a report that counts zero errors.
    if (run.status == 0 && run.output.find("\"errors\":0") != std::string::npos) return "";
    // All the validator said, so that a failure names its cause.
    return "check_glb.js on " + glb.string() + ": exit status " + std::to_string(run.status) +
           (run.signal != 0 ? " (killed by signal " + std::to_string(run.signal) + ")" : "") + "\nstdout: [" +
           run.output + "]\nstderr: [" + run.errors + "]";
}

// Names the first reader that is missing, or returns an empty string when both are there.
std::string gcode_readers_missing(const fs::path& readers) {
    if (util::find_program("rs274").empty()) return "LinuxCNC's rs274 is not installed";
    const fs::path node = readers.empty() ? source_path("tests/node") : readers;
    if (!fs::exists(node / "node_modules/gcode-toolpath")) return "gcode-toolpath is not installed in " + node.string();
    return "";
}

Rs274Run run_rs274(const fs::path& file, const fs::path& tools) {
    // Declared before the HOME override, so HOME is restored first and the folder is removed after
    // that. The canon file is read into the result before either happens.
    TempDir run_dir("rs274");
    ScopedEnv home("HOME", run_dir.path().string());
    const fs::path canon = run_dir.path() / "canon.txt";
    Rs274Run r;
    r.run = run_program({util::find_program("rs274").string(), "-t", tools.string(), "-g", file.string(), canon.string()},
                        true, run_dir.path());
    // If the interpreter wrote no file, the stream fails to open and canon stays empty; r.run then
    // tells why.
    std::ifstream in(canon, std::ios::binary);
    r.canon.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    return r;
}

// Straight moves use the distance in space; any other motion is taken as an arc in the XY plane
// around (cx, cy), with Z changing evenly along it.
double GcodeMove::length() const {
    if (motion == "G0" || motion == "G1")
        return std::sqrt((x1 - x0) * (x1 - x0) + (y1 - y0) * (y1 - y0) + (z1 - z0) * (z1 - z0));
    const double r = std::hypot(x0 - cx, y0 - cy);
    double a = std::atan2(y1 - cy, x1 - cx) - std::atan2(y0 - cy, x0 - cx);
    // The sweep is brought into the range above 0 up to a full turn. From (10,0) to (0,10) around
    // the origin, G3 sweeps a quarter turn, length about 15.7, and G2 three quarters, about 47.1.
    // Equal start and end points give a full circle.
    if (motion == "G2") a = -a;
    while (a <= 0) a += 2 * 3.14159265358979323846;
    // Unrolled, a helix is the slope of a right triangle with the arc length and the Z change as
    // its legs.
    return std::hypot(r * a, z1 - z0);
}

// error is written only on failure, so pass it in empty to tell a failed run from a file without
// moves. Output that is not JSON throws from the parse.
std::vector<GcodeMove> gcode_moves(const fs::path& file, std::string& error) {
    const auto run =
        run_program({"node", source_path("tests/node/check_gcode.js").string(), file.string()}, false);
    std::vector<GcodeMove> out;
    if (run.status != 0 || run.output.empty()) {
        error = "gcode-toolpath: status " + std::to_string(run.status) + ": " + run.errors + run.output.substr(0, 200);
        return out;
    }
    const auto doc = nlohmann::json::parse(run.output);
    for (const auto& m : doc["moves"]) {
        GcodeMove g{m[0].get<std::string>(), m[1].get<int>(), m[2], m[3], m[4], m[5], m[6], m[7]};
        // The centre is present only in longer entries; length() needs it for arcs.
        if (m.size() > 8) g.cx = m[8], g.cy = m[9];
        out.push_back(g);
    }
    return out;
}

std::string drawn_rectangles(const std::vector<std::array<double, 4>>& rects) {
    // Created as arrays, so an empty list of rectangles is written as [] and not as null.
    nlohmann::json points = nlohmann::json::array(), curves = nlohmann::json::array();
    for (const auto& [x0, y0, x1, y1] : rects) {
        // The index of this rectangle's first point; corners are not shared between rectangles.
        const std::size_t b = points.size();
        for (const auto& [x, y] : {std::pair{x0, y0}, {x1, y0}, {x1, y1}, {x0, y1}}) points.push_back({{"p", {x, y, 0}}});
        for (std::size_t k = 0; k < 4; ++k) curves.push_back({{"type", "line"}, {"start", b + k}, {"end", b + (k + 1) % 4}});
    }
    const nlohmann::json sketch = {{"name", "Base"},
                                   {"originPlane", "xy"},
                                   {"frame", {{"origin", {0, 0, 0}}, {"x", {1, 0, 0}}, {"y", {0, 1, 0}}, {"n", {0, 0, 1}}}},
                                   {"points", points},
                                   {"curves", curves}};
    return nlohmann::json{{"format", "morvel-host-design"},
                          {"version", 1},
                          {"designIntent", 2},
                          {"components", {{{"name", "Root"}, {"sketches", {sketch}}}}}}
        .dump();
}

}  // namespace morvel::test
