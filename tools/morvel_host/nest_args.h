// The arguments of the driver's nesting runs (`takeoff`, `nest-layout`):
// OUTDIR [--unit mm|cm|in] [--packer cnc|maxrects|guillotine].
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "orvane/nest_strategy.h"
#include "units.h"

namespace driver {

struct NestArgs {
    units::Unit unit = units::Unit::Mm;
    orvane::NestStrategy packer = orvane::NestStrategy::Cnc;  // "maxrects" is read as "cnc"
    std::filesystem::path dir;
};

// The arguments read, or what is wrong with them. `dir_role` says what the
// folder is for, in the message for a missing OUTDIR.
inline std::optional<std::string> parse_nest_args(const std::vector<std::string>& args, const std::string& dir_role,
                                                  NestArgs& out) {
    std::string unit = "mm", packer = "cnc";
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        if (a == "--unit" || a == "--packer") {
            if (i + 1 >= args.size()) return a + " needs a value";
            (a == "--unit" ? unit : packer) = args[++i];
        } else if (a.rfind("-", 0) == 0) {
            return "unknown option " + a;
        } else if (!out.dir.empty()) {
            return "more than one OUTDIR given ('" + out.dir.string() + "', '" + a + "')";
        } else {
            out.dir = a;
        }
    }
    if (out.dir.empty()) return "no OUTDIR given (" + dir_role + ")";
    const auto read_unit = units::of_code(unit);
    if (!read_unit) return "--unit: '" + unit + "' is not a unit (mm, cm or in)";
    out.unit = *read_unit;
    const auto strategy = orvane::nest_strategy::of_word(packer == "maxrects" ? "cnc" : packer);  // one packer, two names
    if (!strategy) return "--packer: '" + packer + "' is not a packer (cnc or maxrects, guillotine)";
    out.packer = *strategy;
    return std::nullopt;
}

}  // namespace driver
