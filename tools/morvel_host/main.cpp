#include <signal.h>

#include <algorithm>
#include <cstring>
#include <exception>
#include <iostream>
#include <streambuf>
#include <string>

#include "driver.h"
#include "util/error_trail.h"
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
        os << "usage: morvel-host SUBCOMMAND [ARGS...]\n";
        for (const auto& s : subs) os << "  morvel-host " << s.usage << "\n";
        os << "prepare-cam, post-gcode and price take DESIGN as drawn sketches (built first), a built design\n"
              "(taken as it stands) or the cut list's nested.morvel.json (its nest machined and priced as it stands).\n"
              "prepare-cam and post-gcode refuse a nest whose gap no cutter that reaches through its boards fits\n"
              "(nest it with cutlist --cut-gap 6) and exit 1 when a board is left NOT CUT OUT.\n";
        return args.empty() ? 2 : 0;
    }
    for (const auto& s : subs) {
        if (s.name == args[0]) {
            // `morvel-host SUBCOMMAND --help` (or -h anywhere after it): its usage line.
            if (std::any_of(args.begin() + 1, args.end(), is_help)) {
                std::cout << "usage: morvel-host " << s.usage << "\n";
                return 0;
            }
            try {
                return s.run(std::vector<std::string>(args.begin() + 1, args.end()), std::cout, std::cerr);
            } catch (...) {
                std::cerr << "morvel-host " << s.name << " failed: " << util::current_trace() << "\n";
                return 1;
            }
        }
    }
    std::cerr << "morvel-host: unknown subcommand '" << args[0] << "' (see morvel-host --help)\n";
    return 2;
}
