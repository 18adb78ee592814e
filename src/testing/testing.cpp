#include "testing/testing.h"

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <system_error>

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#ifndef MORVEL_SOURCE_DIR
#define MORVEL_SOURCE_DIR "."
#endif

namespace morvel::test {

namespace fs = std::filesystem;

fs::path unique_temp_dir(const std::string& tag) {
    static std::atomic<unsigned> counter{0};
    const fs::path base = fs::temp_directory_path();
    for (int attempt = 0; attempt < 1000; ++attempt) {
        const fs::path p = base / ("morvel-" + tag + "-" + std::to_string(::getpid()) + "-" +
                                   std::to_string(counter.fetch_add(1)));
        std::error_code ec;
        if (fs::create_directory(p, ec)) return p;
        if (ec) throw std::system_error(ec, "cannot make a temporary folder under " + base.string());
    }
    throw std::runtime_error("no free temporary folder name under " + base.string());
}

TempDir::TempDir(const std::string& tag) : path_(unique_temp_dir(tag)) {}

TempDir::~TempDir() {
    std::error_code ec;
    fs::remove_all(path_, ec);
}

fs::path source_path(const std::string& relative) { return fs::path(MORVEL_SOURCE_DIR) / relative; }

std::string golden_diff(const std::string& golden, const std::string& actual) {
    const fs::path p = source_path(golden);
    const char* update = std::getenv("MORVEL_UPDATE_GOLDEN");
    if (update && std::string(update) == "1") {
        std::ofstream(p, std::ios::binary) << actual;
        return "";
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
        if (!ga && !gb) return golden + ": differs in line endings or the final newline";
        if (!ga || !gb || la != lb)
            return golden + ":" + std::to_string(line) + ": golden «" + (ga ? la : "<end>") + "», got «" +
                   (gb ? lb : "<end>") + "»";
    }
}

RunResult run_program(const std::vector<std::string>& argv, bool merge_stderr, const fs::path& cwd) {
    RunResult r;
    if (argv.empty()) return r;
    int fds[2];
    if (::pipe(fds) != 0) return r;
    const pid_t pid = ::fork();
    if (pid < 0) {
        ::close(fds[0]);
        ::close(fds[1]);
        return r;
    }
    if (pid == 0) {
        ::dup2(fds[1], 1);
        if (merge_stderr) {
            ::dup2(fds[1], 2);
        } else {
            const int devnull = ::open("/dev/null", O_WRONLY);
            if (devnull >= 0) ::dup2(devnull, 2);
        }
        ::close(fds[0]);
        ::close(fds[1]);
        const int in = ::open("/dev/null", O_RDONLY);
        if (in >= 0) ::dup2(in, 0);
        if (!cwd.empty() && ::chdir(cwd.c_str()) != 0) ::_exit(127);
        std::vector<char*> args;
        for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
        args.push_back(nullptr);
        ::execvp(args[0], args.data());
        ::_exit(127);
    }
    ::close(fds[1]);
    char buf[4096];
    for (;;) {
        const ssize_t n = ::read(fds[0], buf, sizeof buf);
        if (n > 0) {
            r.output.append(buf, static_cast<std::size_t>(n));
        } else if (n < 0 && errno == EINTR) {
            continue;
        } else {
            break;
        }
    }
    ::close(fds[0]);
    int st = 0;
    while (::waitpid(pid, &st, 0) < 0 && errno == EINTR) {
    }
    r.status = WIFEXITED(st) ? WEXITSTATUS(st) : -1;
    return r;
}

}  // namespace morvel::test
