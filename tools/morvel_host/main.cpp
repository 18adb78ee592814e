#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <exception>
#include <iostream>
#include <streambuf>
#include <string>
#include <thread>

#include "command_line.h"
#include "driver.h"
#include "help.h"
#include "util/error_trail.h"
#include "util/files.h"
#include "util/text.h"

namespace {

// What the driver prints holds names and texts of the design: a stream
// buffer in front of stdout and stderr shows their control characters
// escaped (line breaks and tabs stay), so no name can steer the terminal.
class EscapingBuffer : public std::streambuf {
public:
    explicit EscapingBuffer(std::streambuf* to) : to_(to) {}
    ~EscapingBuffer() override { emit(true); }

protected:
    int_type overflow(int_type c) override {
        if (traits_type::eq_int_type(c, traits_type::eof())) return sync() == 0 ? 0 : traits_type::eof();
        pending_ += traits_type::to_char_type(c);
        if (c == '\n' && !emit(false)) return traits_type::eof();
        return c;
    }
    std::streamsize xsputn(const char* s, std::streamsize n) override {
        pending_.append(s, static_cast<std::size_t>(n));
        if (std::memchr(s, '\n', static_cast<std::size_t>(n)) && !emit(false)) return 0;
        return n;
    }
    int sync() override { return emit(true) && to_->pubsync() == 0 ? 0 : -1; }

private:
    // Passes on whole lines (everything when `all`), so that a character's
    // bytes are not split between two escapings.
    bool emit(bool all) {
        const std::size_t end = pending_.rfind('\n');
        const std::size_t cut = all || end == std::string::npos ? (all ? pending_.size() : 0) : end + 1;
        if (cut == 0) return true;
        const std::string shown = util::escape_controls(std::string_view(pending_).substr(0, cut), true);
        pending_.erase(0, cut);
        return to_->sputn(shown.data(), static_cast<std::streamsize>(shown.size())) ==
               static_cast<std::streamsize>(shown.size());
    }

    std::streambuf* to_;
    std::string pending_;
};

// SIGTERM, SIGINT, SIGHUP and SIGPIPE (the reader of its output gone, as
// `| head -1` goes) end a run as they would, but first its temporaries and
// the files it wrote are removed and one line says that the run did not
// finish; a run that had finished (its files written, its OUTDIR let go)
// when the signal came is said to have finished, and nothing is removed. Its lock file and its record stay: the main thread may still put
// a file in place before the signal ends it, and the next run into its
// OUTDIR finds the run unfinished and clears what the record shows is its.
// The handler only wakes a watcher thread through a pipe; the watcher does
// the work with the ordinary library, then ends the process by the signal.
int stop_pipe[2] = {-1, -1};

extern "C" void on_stop_signal(int sig) {
    const int saved = errno;
    const unsigned char s = static_cast<unsigned char>(sig);
    [[maybe_unused]] const ssize_t n = ::write(stop_pipe[1], &s, 1);
    errno = saved;
}

// Whether the reader of stdout or stderr has gone (a pipe's far end closed).
bool output_gone() {
    struct pollfd fds[2] = {{1, 0, 0}, {2, 0, 0}};
    if (::poll(fds, 2, 0) <= 0) return false;
    return std::any_of(std::begin(fds), std::end(fds), [](const pollfd& p) { return (p.revents & POLLERR) != 0; });
}

void watch_stop_signals(const std::string& sub) {
    // A write past the file-size limit fails with its reason (EFBIG), as a
    // full disk fails it, instead of ending the run with its files half made.
    ::signal(SIGXFSZ, SIG_IGN);
    if (::pipe2(stop_pipe, O_CLOEXEC) != 0) {
        std::cerr << "morvel-host " << sub << ": warning: no watch of stopping signals (" << std::strerror(errno)
                  << "): a stopped run may leave temporary files\n";
        return;
    }
    std::thread([sub] {
        unsigned char sig = 0;
        for (;;) {
            if (::read(stop_pipe[0], &sig, 1) != 1) {
                if (errno == EINTR) continue;
                return;
            }
            // A broken pipe of the run's own (to a helper process) is that
            // write's error, said by its writer: only the reader of stdout or
            // stderr gone stops the run.
            if (sig != SIGPIPE || output_gone()) break;
        }
        const std::string by = sig == SIGINT    ? "SIGINT"
                               : sig == SIGHUP  ? "SIGHUP"
                               : sig == SIGPIPE ? "SIGPIPE (the reader of its output has gone)"
                                                : "SIGTERM";
        std::string line;
        if (util::begin_stop() == util::StopBegun::stop) {
            // From here no writer makes a temporary or puts a file in place.
            const std::size_t removed = util::remove_temporaries();
            line = "morvel-host " + sub + ": stopped by " + by + ": the run did not finish (" + std::to_string(removed) +
                   (removed == 1 ? " unfinished file" : " unfinished files") + " removed)\n";
        } else {
            // The run had finished (or was finishing, and is let finish):
            // its files are whole, only what it would still have shown is lost.
            line = "morvel-host " + sub + ": stopped by " + by +
                   " once the run had finished: its files are written whole, only its output is cut short\n";
        }
        [[maybe_unused]] const ssize_t n = ::write(2, line.data(), line.size());
        ::signal(sig, SIG_DFL);
        ::kill(::getpid(), sig);
    }).detach();
    struct sigaction sa {};
    sa.sa_handler = on_stop_signal;
    sigemptyset(&sa.sa_mask);
    sa.sa_flags = SA_RESTART;
    // A signal ignored by whoever started us (nohup's SIGHUP, a shell's
    // background SIGINT) stays ignored.
    for (const int sig : {SIGTERM, SIGINT, SIGHUP, SIGPIPE}) {
        struct sigaction was {};
        if (::sigaction(sig, nullptr, &was) == 0 && was.sa_handler == SIG_IGN) continue;
        ::sigaction(sig, &sa, nullptr);
    }
}

}  // namespace

int run_driver(int argc, char** argv);

int main(int argc, char** argv) {
    std::streambuf* const real_out = std::cout.rdbuf();
    std::streambuf* const real_err = std::cerr.rdbuf();
    int status = 1;
    {
        EscapingBuffer out_buf(real_out), err_buf(real_err);
        std::cout.rdbuf(&out_buf);
        std::cerr.rdbuf(&err_buf);
        status = run_driver(argc, argv);
        std::cout.flush();
        std::cerr.flush();
        std::cout.rdbuf(real_out);
        std::cerr.rdbuf(real_err);
    }
    return status;
}

int run_driver(int argc, char** argv) {
    // A write past the file-size limit fails with its reason (reported
    // below) instead of ending the process with its temporary file left.
    ::signal(SIGXFSZ, SIG_IGN);
    std::vector<std::string> args(argv + 1, argv + argc);
    const auto& subs = driver::subcommands();
    auto is_help = [](const std::string& a) { return a == "--help" || a == "-h"; };
    if (args.empty() || is_help(args[0]) || args[0] == "help") {
        // Asked for: the usage on stdout, exit 0; no subcommand at all: stderr, exit 2.
        std::ostream& os = args.empty() ? std::cerr : std::cout;
        os << driver::help_of_all(subs);
        return args.empty() ? 2 : 0;
    }
    for (const auto& s : subs) {
        if (s.name == args[0]) {
            // `morvel-host SUBCOMMAND --help` (or -h anywhere after it): its help.
            if (std::any_of(args.begin() + 1, args.end(), is_help)) {
                std::cout << driver::help_of(s);
                return 0;
            }
            const std::vector<std::string> rest(args.begin() + 1, args.end());
            // Every subcommand's arguments are read against its usage line
            // first: a wrong command line is answered alike, before anything runs.
            if (const std::string wrong = driver::check_arguments(driver::read_usage(s.usage), rest); !wrong.empty()) {
                std::cerr << "morvel-host " << s.name << ": " << wrong << "\nusage: morvel-host " << s.usage << "\n";
                return 2;
            }
            watch_stop_signals(s.name);
            try {
                return s.run(rest, std::cout, std::cerr);
            } catch (...) {
                std::cerr << "morvel-host " << s.name << " failed: " << util::current_trace() << "\n";
                return 1;
            }
        }
    }
    std::cerr << "morvel-host: unknown subcommand '" << args[0] << "' (see morvel-host --help)\n";
    return 2;
}
