#include "morvel/cam/nc_post_tool.h"

#include <cmath>
#include <limits>
#include <optional>
#include <stdexcept>
#include <string>

#include "morvel/core/log.h"
#include "util/text.h"

namespace morvel::nc_post_tool {

namespace cam = host::cam;

PostGcodeCreatedHandler::PostGcodeCreatedHandler() : CreatedHandler({"Morvel G-code dialog", false}) {}

namespace {

// A number parameter's value, whether the library wrote it whole or with a
// fraction; none when it is missing or holds something else.
std::optional<double> number_of(const host::Ptr<cam::CAMParameters>& prm, const char* name) {
    auto p = prm->itemByName(name);
    if (!p) return std::nullopt;
    auto v = p->value();
    if (auto f = cam::FloatParameterValue::cast(v)) return f->value();
    if (auto i = cam::IntegerParameterValue::cast(v)) return static_cast<double>(i->value());
    return std::nullopt;
}

std::string text_of(const host::Ptr<cam::CAMParameters>& prm, const char* name) {
    auto p = prm->itemByName(name);
    if (!p) return "";
    if (auto s = cam::StringParameterValue::cast(p->value())) return s->value();
    return "";
}

}  // namespace

gcode_plan::ToolRecord _tool_of(const host::Ptr<cam::Operation>& op) {
    try {
        if (!op) return {};
        auto tool = op->tool();
        if (!tool) return {};  // an operation made without a tool: no failure
        auto prm = tool->parameters();
        if (!prm) throw std::invalid_argument("the tool has no parameters");
        gcode_plan::ToolRecord r;
        const auto n = number_of(prm, "tool_number");
        r.number = n && std::isfinite(*n) && *n > 0 && *n < static_cast<double>(std::numeric_limits<int>::max())
                       ? static_cast<int>(std::trunc(*n))
                       : 0;
        const auto d = number_of(prm, "tool_diameter");
        r.dia_mm = d && std::isfinite(*d) ? *d * 10 : 0.0;
        r.type = text_of(prm, "tool_type");
        if (r.type.empty()) r.type = "tool";
        r.desc = util::strip(text_of(prm, "tool_description"));
        return r;
    } catch (const std::exception&) {
        log::step_failed("Post G-code: reading an operation's tool");
        return {};
    }
}

}  // namespace morvel::nc_post_tool
