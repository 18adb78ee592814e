#include "morvel/cam/gcode_plan.h"

#include <algorithm>
#include <array>
#include <stdexcept>
#include <utility>

namespace morvel::gcode_plan {

namespace {

struct StagePrefix {
    std::string_view prefix, stage;
};
// Longest names first would not matter: no prefix begins another.
constexpr std::array<StagePrefix, 8> STAGES{{
    {"Drill ", "drill"},
    {"Cup mill ", "cup"},
    {"Route pocket ", "route"},
    {"Groove ", "groove"},
    {"Common line ", "common_line"},
    {"Cutout", "cutout"},
    {"Skin finish", "skin"},
    {"Tab removal", "tab_removal"},
}};

}  // namespace

std::string stage_of(std::string_view op_name) {
    for (const auto& s : STAGES)
        if (op_name.substr(0, s.prefix.size()) == s.prefix) return std::string(s.stage);
    return "other";
}

bool is_final_stage(std::string_view stage) {
    return stage == "common_line" || stage == "cutout" || stage == "skin" || stage == "tab_removal";
}

int tree_tool_changes(const std::vector<OpRecord>& records) {
    int n = 0;
    for (std::size_t i = 1; i < records.size(); ++i)
        if (!(records[i].tool == records[i - 1].tool)) ++n;
    return n;
}

std::vector<OpRecord> block_order(const std::vector<OpRecord>& records) {
    // Positions, so that the check below compares what was moved, not names.
    std::vector<std::size_t> order;
    std::vector<ToolRecord> tools;  // interior tools in order of first use
    for (const auto& r : records)
        if (!is_final_stage(r.stage) && std::find(tools.begin(), tools.end(), r.tool) == tools.end())
            tools.push_back(r.tool);
    for (const auto& t : tools)
        for (std::size_t i = 0; i < records.size(); ++i)
            if (!is_final_stage(records[i].stage) && records[i].tool == t) order.push_back(i);
    const std::size_t interior = order.size();
    for (std::size_t i = 0; i < records.size(); ++i)
        if (is_final_stage(records[i].stage)) order.push_back(i);

    std::vector<bool> seen(records.size(), false);
    for (std::size_t k = 0; k < order.size(); ++k) {
        const std::size_t i = order[k];
        if (i >= records.size() || seen[i]) throw std::logic_error("block_order: the plan is not a permutation");
        seen[i] = true;
        if ((k < interior) == is_final_stage(records[i].stage))
            throw std::logic_error("block_order: an interior operation follows the final stage");
    }
    if (order.size() != records.size()) throw std::logic_error("block_order: the plan is not a permutation");

    std::vector<OpRecord> out;
    out.reserve(records.size());
    for (std::size_t i : order) out.push_back(records[i]);
    return out;
}

}  // namespace morvel::gcode_plan
