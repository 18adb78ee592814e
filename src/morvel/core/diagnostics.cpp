#include "morvel/core/diagnostics.h"

#include <algorithm>
#include <string_view>

#include "morvel/core/log.h"

namespace morvel::diagnostics {

namespace {

// A warning as the log writes it: the log line's own level word stands for a
// leading "Warning: " (no "WARNING Warning: ...").
std::string log_text(const std::string& text) {
    constexpr std::string_view lead = "Warning: ";
    return text.compare(0, lead.size(), lead) == 0 ? text.substr(lead.size()) : text;
}

}  // namespace

void Diagnostics::warn(const std::string& text, bool logged) {
    if (!logged) log::get_logger().warning("%s", log_text(text));
    if (std::find(warnings_.begin(), warnings_.end(), text) == warnings_.end()) warnings_.push_back(text);
}

void Diagnostics::fail(const std::string& name, const std::string& reason) {
    failures_.emplace_back(name, reason);
}

std::vector<std::string> Diagnostics::take_warnings() {
    std::vector<std::string> out;
    out.swap(warnings_);
    return out;
}

void Diagnostics::clear() {
    warnings_.clear();
    failures_.clear();
}

}  // namespace morvel::diagnostics
