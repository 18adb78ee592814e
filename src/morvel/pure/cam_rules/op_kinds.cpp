/*
 * Builds operation names from the constant tables and maps a finished name back to its stage
 * through the same prefixes.
 */
#include "morvel/pure/cam_rules/op_kinds.h"

#include <stdexcept>

namespace morvel::op_kinds {

const OpKind& of(Op op) { return KINDS.at(static_cast<std::size_t>(op)); }

std::string prefix(Op op) { return std::string(of(op).prefix); }

std::string display(Cut cut) {
    // Searched by value, since the header's row-order assertion does not cover CUTS.
    for (const auto& c : CUTS)
        if (c.cut == cut) return prefix(c.op) + std::string(c.suffix);
    throw std::logic_error("op_kinds: a cut without its row");
}

// A name shorter than a prefix just compares unequal, as substr clamps; "Drill" without its
// trailing space matches no row.
const OpKind* of_name(std::string_view name) {
    for (const auto& k : KINDS)
        if (name.substr(0, k.prefix.size()) == k.prefix) return &k;
    return nullptr;
}

Stage stage_of_name(std::string_view name) {
    const OpKind* kind = of_name(name);
    return kind ? kind->stage : Stage::Other;
}

}  // namespace morvel::op_kinds
