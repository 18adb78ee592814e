#include "morvel/core/log.h"
#include "util/clock.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <ctime>
#include <deque>
#include <mutex>
#include <set>
#include <system_error>

#include "host/core/user_interface.h"
#include "util/files.h"
#include "util/paths.h"
#include "util/text.h"

namespace morvel::log {

namespace fs = std::filesystem;

namespace {

constexpr std::uintmax_t kRotateBytes = 10u * 1024u * 1024u;
constexpr std::size_t kRecent = 2000;

std::deque<std::string>& recent() {
    static std::deque<std::string> r;
    return r;
}

const char* level_name(Level l) {
    switch (l) {
        case Level::Info: return "INFO";
        case Level::Warning: return "WARNING";
        case Level::Error: return "ERROR";
    }
    return "INFO";
}

std::string timestamp() { return util::local_time_text("%Y-%m-%d %H:%M:%S"); }

}  // namespace

fs::path base_dir() { return util::log_dir(); }
fs::path log_path() { return base_dir() / "morvel.log"; }

namespace {

// The most of an entry's first line stderr is told when the log cannot take it.
constexpr std::size_t kToldBytes = 300;

// Whether stderr has been told that the log file cannot take lines: it is
// told once, not once per line, until a line reaches the file again.
std::atomic<bool>& told_unwritable() {
    static std::atomic<bool> told{false};
    return told;
}

// The log file, kept open for the run: opened at the first line, again
// when the folder is another (MORVEL_LOG_DIR changed) or the file at its
// path is no longer the one open (rotated, removed, replaced). Each line
// is one write(2) of its own, unbuffered, so a crash leaves every line
// written whole.
class LogFile {
public:
    // Appends `line`; false when the file cannot take it.
    bool append(const std::string& line) {
        const fs::path dir = base_dir();
        const fs::path file = dir / "morvel.log";
        struct stat at {};
        const bool there = ::lstat(file.c_str(), &at) == 0;
        if (there && S_ISREG(at.st_mode) && static_cast<std::uintmax_t>(at.st_size) > kRotateBytes) {
            // A file that will not turn is appended to still.
            util::rename_in(file, dir / "morvel.log.1");
            close();
        } else if (fd_ >= 0 && (file != path_ || !there || at.st_dev != dev_ || at.st_ino != ino_)) {
            close();
        }
        if (fd_ < 0 && !open(dir, file)) return false;
        for (std::size_t done = 0; done < line.size();) {
            const ssize_t n = ::write(fd_, line.data() + done, line.size() - done);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) {
                close();  // opened again for the next line: the disk may have room by then
                return false;
            }
            done += static_cast<std::size_t>(n);
        }
        return true;
    }

private:
    bool open(const fs::path& dir, const fs::path& file) {
        // Never through a link: a log file that is one takes no line.
        util::make_folders(dir);
        fd_ = util::open_to_append(file, &why_);
        struct stat at {};
        if (fd_ < 0 || ::fstat(fd_, &at) != 0) {
            close();
            return false;
        }
        path_ = file, dev_ = at.st_dev, ino_ = at.st_ino;
        why_.clear();
        return true;
    }
    void close() {
        if (fd_ >= 0) ::close(fd_);
        fd_ = -1;
        path_.clear();
    }

public:
    // Why the file did not open, the last time it did not.
    const std::string& why() const { return why_; }

private:
    int fd_ = -1;
    fs::path path_;
    std::string why_;
    dev_t dev_ = 0;
    ino_t ino_ = 0;
};

std::mutex& file_lock() {
    static std::mutex m;
    return m;
}

// Never destroyed: a line logged while the program ends still finds it.
LogFile& log_file() {
    static LogFile* f = new LogFile;
    return *f;
}

}  // namespace

void Logger::write(Level level, std::string_view text) noexcept {
    try {
        auto& r = recent();
        r.push_back(std::string(level_name(level)) + " " + std::string(text));
        while (r.size() > kRecent) r.pop_front();
    } catch (...) {
        // The in-memory list is for tests and diagnostics; the file still gets the line.
    }
    std::string why;
    try {
        // Names and texts from files reach log lines: none of their control
        // characters lands in the file as itself (an entry's own lines stay).
        const std::string line = timestamp() + " " + level_name(level) + " " + util::escape_controls(text, true) + "\n";
        const std::lock_guard<std::mutex> hold(file_lock());
        if (log_file().append(line)) {
            told_unwritable() = false;
            return;
        }
        why = log_file().why();
    } catch (...) {
        // Told on stderr below.
    }
    // The log file cannot take the line: stderr is told once, in one line
    // (the entry's first line, the last trace left), that it and the ones
    // after it are not written; an entry of many lines (a plan's dump) is
    // not poured onto the terminal.
    if (told_unwritable().exchange(true)) return;
    const std::string_view first = text.substr(0, text.find('\n'));
    const std::size_t more = static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n'));
    const std::string_view shown = first.substr(0, kToldBytes);
    if (!why.empty()) why = " (" + why.substr(0, kToldBytes) + ")";
    std::fprintf(stderr, "morvel: the log file could not be written%s (nor its lines after this one); %s %.*s%s%s\n",
                 why.c_str(), level_name(level), static_cast<int>(shown.size()), shown.data(), shown.size() < first.size() ? "..." : "",
                 more == 0 ? "" : (" [and " + std::to_string(more) + (more == 1 ? " line more]" : " lines more]")).c_str());
}

void Logger::warning(ExcInfo, std::string_view text) noexcept {
    std::string trail;
    try {
        trail = util::current_trace();
        write(Level::Warning, std::string(text) + "\n" + trail);
    } catch (...) {
        write(Level::Warning, text);
    }
}

std::string current_trail() noexcept {
    try {
        return util::current_trace();
    } catch (...) {
        return "unknown error";  // the trail itself could not be formed (no memory)
    }
}

void step_failed(std::string_view step) noexcept {
    try {
        get_logger().write(Level::Warning, std::string(step) + " failed: " + current_trail());
    } catch (...) {
        // Only the text could not be put together (no memory): write() itself never throws.
        get_logger().write(Level::Warning, step);
    }
}

Logger& get_logger() {
    static Logger logger;
    return logger;
}

// Presents a closing summary in a message box. The summary is in the log
// already, so a box that fails to show is dropped.
void show_summary(const Ptr<host::core::UserInterface>& ui, std::string_view title,
                  std::string_view body) noexcept {
    try {
        ui->messageBox(body, title);
    } catch (...) {
        step_failed("Showing the summary box");  // the summary itself is in the log already
    }
}

std::string _product_version() { return "1.0.0"; }

void prompt_consent_if_needed(const Ptr<host::core::UserInterface>&) noexcept {}

void report_exception(std::string_view label, std::exception_ptr e) {
    get_logger().write(Level::Error, std::string(label) + ": " + util::trace_text(e));
}

std::string finish_text(std::string_view text, const std::vector<std::string>& attention) {
    // Names and texts from the design are in the summary: no control
    // character of theirs reaches the box, the log or a terminal as itself.
    std::string out = util::escape_controls(text, true);
    // A line the text says already (a warning of its section) is not said again.
    std::set<std::string> said;
    for (const auto& line : util::split(out, "\n")) said.insert(util::strip(line));
    bool first = true;
    for (const auto& line : attention) {
        const std::string shown = util::escape_controls(line, true);
        if (!said.insert(util::strip(shown)).second) continue;
        out += first ? "\n\n" : "\n";
        out += shown;
        first = false;
    }
    return out;
}

std::vector<std::string> recent_entries() { return {recent().begin(), recent().end()}; }
void clear_recent_entries() { recent().clear(); }

}  // namespace morvel::log

namespace morvel::log {

void finish(const Ptr<host::core::UserInterface>& ui, std::string_view title, std::string_view text,
            const std::vector<std::string>& attention) noexcept {
    std::string body;
    try {
        body = finish_text(text, attention);
    } catch (...) {
        get_logger().write(Level::Warning, std::string(title) + ": the summary could not be put together");
        return;
    }
    get_logger().write(Level::Info, std::string(title) + ": " + body);
    if (ui) show_summary(ui, title, body);
}

}  // namespace morvel::log
