// The error-context trail that stands in for a stack trace: guarded calls add
// a frame to the error passing through them, and trace_text() shows the
// error's text followed by its frames, innermost first.
#pragma once

#include <exception>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace util {

// Adds a frame to the error in flight (call inside a catch block).
void add_context(std::string_view frame);
// The frames recorded for an error, innermost first.
std::vector<std::string> context_of(const std::exception_ptr& e);

// Runs fn; an error passing through gets `frame` added and is rethrown as is.
template <class F>
decltype(auto) with_context(std::string_view frame, F&& fn) {
    try {
        return std::forward<F>(fn)();
    } catch (...) {
        add_context(frame);
        throw;
    }
}

// The error's text, then one line "  in <frame>" per frame. An error that is
// not a std::exception reads "unknown error".
std::string trace_text(const std::exception_ptr& e);
// For the error being handled (call inside a catch block).
std::string current_trace();
// The error's text alone.
std::string error_text(const std::exception_ptr& e);
// The error's type as the compiler names it ("std::invalid_argument"), or
// "unknown error" for one that is not a std::exception.
std::string error_type(const std::exception_ptr& e);
std::string error_type(const std::exception& e);

}  // namespace util
