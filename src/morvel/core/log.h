// The add-in's logger, the handler guard and closing summaries.
//
// The log is morvel.log in $MORVEL_LOG_DIR (when set and not empty), else in
// ~/Documents/Morvel_Logs; UTF-8, one entry per line
// ("2026-12-27 14:59:11 INFO text"), appended, rotated to morvel.log.1 beyond
// 10 MiB. The folder is created when the first line is written. Nothing ever
// leaves the machine. A log call never throws to its caller.
#pragma once

#include <exception>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "util/error_trail.h"
#include "util/format.h"
#include "host/base.h"

namespace host::core {
class UserInterface;
}

namespace morvel::log {

using host::Ptr;

enum class Level { Info, Warning, Error };

// The error being handled with its context trail (call inside a catch);
// "unknown error" when even that cannot be formed. Never throws.
std::string current_trail() noexcept;

// Tag for warning(exc_info, text): also write the error being handled.
struct ExcInfo {};
inline constexpr ExcInfo exc_info{};

class Logger {
public:
    template <class... Args>
    void info(const char* fmt, const Args&... values) noexcept {
        emit(Level::Info, fmt, [&] { return util::format(fmt, values...); });
    }
    template <class... Args>
    void warning(const char* fmt, const Args&... values) noexcept {
        emit(Level::Warning, fmt, [&] { return util::format(fmt, values...); });
    }
    template <class... Args>
    void error(const char* fmt, const Args&... values) noexcept {
        emit(Level::Error, fmt, [&] { return util::format(fmt, values...); });
    }
    // Error level, followed by the error being handled (call inside a catch).
    template <class... Args>
    void exception(const char* fmt, const Args&... values) noexcept {
        emit_with_error(Level::Error, fmt, [&] { return util::format(fmt, values...); });
    }
    // The text, then the error being handled (call inside a catch).
    void warning(ExcInfo, std::string_view text) noexcept;

    // Writes one entry as is.
    void write(Level level, std::string_view text) noexcept;

private:
    template <class F>
    void emit(Level level, const char* fmt, F&& make) noexcept {
        try {
            write(level, make());
        } catch (...) {
            // A format that does not fit its values still leaves a trace of the call.
            write(level, fmt ? fmt : "");
        }
    }
    template <class F>
    void emit_with_error(Level level, const char* fmt, F&& make) noexcept {
        const std::string trail = current_trail();
        try {
            write(level, make() + "\n" + trail);
        } catch (...) {
            write(level, std::string(fmt ? fmt : "") + "\n" + trail);
        }
    }
};

Logger& get_logger();

// The add-in's version text.
std::string _product_version();

// The log never leaves the machine, so there is nothing to consent to: shows
// nothing and returns.
void prompt_consent_if_needed(const Ptr<host::core::UserInterface>& ui) noexcept;

// Records an error under a label, with its text and context trail.
void report_exception(std::string_view label, std::exception_ptr e = std::current_exception());

// Runs a handler's body; any error is logged under the label with its trail
// and goes no further (nothing reaches the host).
template <class F>
void guard(std::string_view label, F&& body) noexcept {
    try {
        try {
            std::forward<F>(body)();
        } catch (...) {
            util::add_context(label);
            throw;
        }
    } catch (...) {
        try {
            get_logger().write(Level::Error, std::string(label) + " failed: " + util::current_trace());
        } catch (...) {
            get_logger().write(Level::Error, label);  // the text could not be put together
        }
    }
}

// A best-effort step that failed: writes one warning line "<step> failed: "
// followed by the error being handled and its context trail. Call inside a
// catch; never throws. Every step that may fail without stopping its caller
// leaves its trace through here.
void step_failed(std::string_view step) noexcept;

// Runs a best-effort step. An ordinary error (any std::exception) is written
// by step_failed(step) and goes no further; true when the step ran through.
// Anything else passes on to the caller's guard.
template <class F>
bool best_effort(std::string_view step, F&& body) {
    try {
        std::forward<F>(body)();
        return true;
    } catch (const std::exception&) {
        step_failed(step);
        return false;
    }
}

// Shows a job's closing summary in one message box (the text; then, when
// there are attention lines, an empty line and the lines the text does not
// already hold as a line of its own: each fact is said once) and logs it. A
// null ui only logs.
void finish(const Ptr<host::core::UserInterface>& ui, std::string_view title, std::string_view text,
            const std::vector<std::string>& attention = {}) noexcept;

// The summary text finish() shows.
std::string finish_text(std::string_view text, const std::vector<std::string>& attention);

// The log folder (util::log_dir: $MORVEL_LOG_DIR, else ~/Documents/Morvel_Logs);
// not created here.
std::filesystem::path base_dir();
// The log file.
std::filesystem::path log_path();

// The most recent entries (level name and text), newest last, for tests and
// diagnostics; at most 2000 are kept.
std::vector<std::string> recent_entries();
void clear_recent_entries();

}  // namespace morvel::log
