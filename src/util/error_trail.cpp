/*
 * Collects context lines for an exception while it travels up through catch blocks, and turns an
 * exception into text. add_context files each frame under the exception being handled, and
 * trace_text later joins the message with the frames, innermost first. The record is per thread
 * and short, so a trace must be read on the thread that caught the error.
 */
#include "util/error_trail.h"

#include <cxxabi.h>
#include <cstdlib>
#include <typeinfo>

#include <deque>
#include <stdexcept>

namespace util {

namespace {

struct Entry {
    std::exception_ptr error;
    std::vector<std::string> frames;
};

// The most recent errors that passed through guarded calls. Holding the
// exception_ptr keeps the error alive, so an entry can never be matched by a
// later error at the same address.
constexpr std::size_t kKept = 16;

std::deque<Entry>& entries() {
    thread_local std::deque<Entry> e;
    return e;
}

}  // namespace

void add_context(std::string_view frame) {
    std::exception_ptr e = std::current_exception();
    // Outside a catch block there is no current exception, and the frame is dropped.
    if (!e) return;
    auto& es = entries();
    for (auto& en : es) {
        // Equal pointers mean the same exception object, so an error passed on with a plain
        // `throw;` keeps one entry, while a newly thrown one starts its own.
        if (en.error == e) {
            en.frames.emplace_back(frame);
            return;
        }
    }
    es.push_back(Entry{e, {std::string(frame)}});
    while (es.size() > kKept) es.pop_front();
}

std::vector<std::string> context_of(const std::exception_ptr& e) {
    for (const auto& en : entries())
        if (en.error == e) return en.frames;
    return {};
}

std::string error_text(const std::exception_ptr& e) {
    if (!e) return "no error";
    try {
        // An exception_ptr can't be inspected directly; rethrowing it is the way to reach what().
        std::rethrow_exception(e);
    } catch (const std::exception& x) {
        std::string w = x.what();
        return w.empty() ? "error" : w;
    } catch (...) {
        return "unknown error";
    }
}

std::string error_type(const std::exception& e) {
    int status = 0;
    const char* mangled = typeid(e).name();
    char* dem = abi::__cxa_demangle(mangled, nullptr, nullptr, &status);
    std::string out = (status == 0 && dem) ? dem : mangled;
    // __cxa_demangle allocates its result with malloc; free accepts the null of a failed call.
    std::free(dem);
    return out;
}

std::string error_type(const std::exception_ptr& e) {
    if (!e) return "no error";
    try {
        std::rethrow_exception(e);
    } catch (const std::exception& x) {
        return error_type(x);
    } catch (...) {
        return "unknown error";
    }
}

std::string trace_text(const std::exception_ptr& e) {
    std::string out = error_text(e);
    for (const auto& f : context_of(e)) out += "\n  in " + f;
    return out;
}

std::string current_trace() { return trace_text(std::current_exception()); }

}  // namespace util
