#include "host/fusion/x_server.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fstream>

#include "util/files.h"
#include "util/paths.h"

namespace host::fusion::detail {

namespace {

namespace fs = std::filesystem;

// The display number the server writes when it is ready.
constexpr int READY_FD = 3;
// Where the child reports a failed exec (errno); closed by a successful one.
constexpr int EXEC_ERROR_FD = 4;

std::string errno_text(int e) { return std::strerror(e); }

void put16(std::string& out, std::size_t v) {
    out.push_back(static_cast<char>((v >> 8) & 0xff));
    out.push_back(static_cast<char>(v & 0xff));
}

// The last non-empty line of the server's log, for the reason of a failure.
std::string last_log_line(const fs::path& log) {
    std::ifstream in(log);
    std::string line, last;
    while (std::getline(in, line))
        if (!line.empty()) last = line;
    return last;
}

void remove_dir(const fs::path& dir) {
    if (dir.empty()) return;
    std::error_code ec;
    fs::remove_all(dir, ec);
}

bool reap(pid_t pid, int& status, double wait_s) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::duration<double>(wait_s);
    for (;;) {
        pid_t r = ::waitpid(pid, &status, WNOHANG);
        if (r == pid || (r < 0 && errno != EINTR)) return true;
        if (std::chrono::steady_clock::now() >= until) return false;
        ::usleep(10000);
    }
}

std::string status_text(int status) {
    if (WIFEXITED(status)) return "exit status " + std::to_string(WEXITSTATUS(status));
    if (WIFSIGNALED(status)) return std::string("signal ") + ::strsignal(WTERMSIG(status));
    return "status " + std::to_string(status);
}

}  // namespace

std::string xauthority_bytes(const std::string& cookie) {
    std::string out;
    put16(out, 0xffff);  // FamilyWild: any host
    put16(out, 0);       // no address
    put16(out, 0);       // no display number: any display
    const std::string name = "MIT-MAGIC-COOKIE-1";
    put16(out, name.size());
    out += name;
    put16(out, cookie.size());
    out += cookie;
    return out;
}

XServer start_x_server(const XServerOptions& options) {
    XServer server;
    auto failed = [&](std::string why) {
        util::forget_stop_action(server.cleanup);
        remove_dir(server.dir);
        XServer none;
        none.error = "cannot start the X server " + options.program + ": " + std::move(why);
        return none;
    };
    const std::string exe = util::find_program(options.program).string();
    if (exe.empty()) return failed("it is not installed (not found on PATH)");

    // The private folder with the cookie, readable by this user only.
    std::string tmpl = (fs::temp_directory_path() / "morvel-x-XXXXXX").string();
    if (!::mkdtemp(tmpl.data())) return failed("no private folder: " + errno_text(errno));
    server.dir = tmpl;
    // A run stopped by a signal ends without stopping the server (which
    // follows its parent out), so the folder is noted for the run's clean-up.
    // It holds none of the run's files: it counts as none removed.
    server.cleanup = util::note_stop_action([dir = server.dir] {
        remove_dir(dir);
        return std::size_t{0};
    });
    std::string cookie(16, '\0');
    if (::getrandom(cookie.data(), cookie.size(), 0) != static_cast<ssize_t>(cookie.size()))
        return failed("no random cookie: " + errno_text(errno));
    server.auth = server.dir / "Xauthority";
    if (auto w = util::atomic_write(server.auth, xauthority_bytes(cookie)); !w) return failed("no cookie file: " + w.error);
    ::chmod(server.auth.c_str(), 0600);
    const fs::path log = server.dir / "server.log";
    // The one file the server writes outside this folder is its compiled
    // keyboard map (server-N.xkm, removed once read): its folder is fixed
    // when the server is built (the system's xkb folder when writable, else
    // /tmp), and no option or environment variable moves it.

    std::vector<std::string> args = {exe,     "-displayfd", std::to_string(READY_FD), "-screen", "0", "1920x1080x24",
                                     "-nolisten", "tcp",    "-auth",                  server.auth.string()};
    args.insert(args.end(), options.extra_args.begin(), options.extra_args.end());
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);

    int ready[2], exec_error[2];
    if (::pipe2(ready, O_CLOEXEC) != 0) return failed("no pipe: " + errno_text(errno));
    if (::pipe2(exec_error, O_CLOEXEC) != 0) {
        ::close(ready[0]);
        ::close(ready[1]);
        return failed("no pipe: " + errno_text(errno));
    }
    const int log_fd = ::open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    const int null_fd = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
    const pid_t parent = ::getpid();
    const pid_t pid = ::fork();
    if (pid == 0) {
        // The child: only calls that are safe after fork, then exec.
        ::prctl(PR_SET_PDEATHSIG, SIGKILL);
        if (::getppid() != parent) ::_exit(126);
        int keep_ready = ::fcntl(ready[1], F_DUPFD_CLOEXEC, 10);
        int keep_error = ::fcntl(exec_error[1], F_DUPFD_CLOEXEC, 10);
        if (null_fd >= 0) ::dup2(null_fd, 0);
        if (log_fd >= 0) {
            ::dup2(log_fd, 1);
            ::dup2(log_fd, 2);
        }
        ::dup2(keep_ready, READY_FD);      // dup2 clears close-on-exec: the server writes here
        ::dup2(keep_error, EXEC_ERROR_FD);
        ::fcntl(EXEC_ERROR_FD, F_SETFD, FD_CLOEXEC);
        ::close_range(EXEC_ERROR_FD + 1, ~0U, 0);
        sigset_t all;
        sigemptyset(&all);
        ::sigprocmask(SIG_SETMASK, &all, nullptr);
        ::signal(SIGTERM, SIG_DFL);
        ::signal(SIGINT, SIG_DFL);
        ::execv(exe.c_str(), argv.data());
        int e = errno;
        [[maybe_unused]] ssize_t n = ::write(EXEC_ERROR_FD, &e, sizeof e);
        ::_exit(127);
    }
    const int fork_errno = errno;
    ::close(ready[1]);
    ::close(exec_error[1]);
    if (log_fd >= 0) ::close(log_fd);
    if (null_fd >= 0) ::close(null_fd);
    if (pid < 0) {
        ::close(ready[0]);
        ::close(exec_error[0]);
        return failed("fork failed: " + errno_text(fork_errno));
    }
    auto give_up = [&](std::string why, bool kill_it) {
        ::close(ready[0]);
        if (kill_it) ::kill(pid, SIGKILL);
        int status = 0;
        reap(pid, status, 5.0);
        return failed(std::move(why));
    };

    int exec_errno = 0;
    ssize_t got;
    do got = ::read(exec_error[0], &exec_errno, sizeof exec_errno);
    while (got < 0 && errno == EINTR);
    ::close(exec_error[0]);
    if (got == static_cast<ssize_t>(sizeof exec_errno)) return give_up(errno_text(exec_errno), false);

    // Ready when the display number and a line end arrive.
    std::string number;
    const auto until = std::chrono::steady_clock::now() + std::chrono::duration<double>(options.ready_timeout_s);
    for (;;) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - std::chrono::steady_clock::now());
        if (left.count() <= 0)
            return give_up("it did not report a display within " + std::to_string(static_cast<int>(options.ready_timeout_s)) +
                               " s",
                           true);
        pollfd p{ready[0], POLLIN, 0};
        int r = ::poll(&p, 1, static_cast<int>(left.count()));
        if (r < 0 && errno == EINTR) continue;
        if (r <= 0) continue;
        char buf[32];
        ssize_t n = ::read(ready[0], buf, sizeof buf);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            int status = 0;
            reap(pid, status, 5.0);
            std::string line = last_log_line(log);
            ::close(ready[0]);
            return failed("it stopped before it was ready (" + status_text(status) + ")" + (line.empty() ? "" : ": " + line));
        }
        number.append(buf, static_cast<std::size_t>(n));
        if (auto eol = number.find('\n'); eol != std::string::npos) {
            number.resize(eol);
            break;
        }
    }
    ::close(ready[0]);
    char* end = nullptr;
    const long display = std::strtol(number.c_str(), &end, 10);
    if (number.empty() || *end != '\0' || display < 0) return give_up("it reported no display number", true);
    server.display = static_cast<int>(display);
    server.pid = pid;
    return server;
}

void stop_x_server(XServer& server) {
    if (server.pid > 0) {
        ::kill(server.pid, SIGTERM);
        int status = 0;
        if (!reap(server.pid, status, 5.0)) {
            ::kill(server.pid, SIGKILL);
            reap(server.pid, status, 5.0);
        }
    }
    util::forget_stop_action(server.cleanup);
    remove_dir(server.dir);
    server = XServer{};
}

}  // namespace host::fusion::detail
