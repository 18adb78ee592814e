#include "morvel/core/diagnostics.h"

#include <algorithm>

#include "morvel/core/log.h"

namespace morvel::diagnostics {

void Diagnostics::warn(const std::string& text, bool logged) {
    if (!logged) log::get_logger().warning("%s", text);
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
