/*
 * Answers from the header's tables: the first limit that is not below the span decides, so 90 cm
 * gives 2 hinges, 91 gives 3.
 */
#include "morvel/pure/standards_store/hinge_kinds.h"

namespace morvel::hinge_kinds {

int hinge_count(double span_cm) {
    for (const auto& [limit, n] : COUNT_CHART)
        if (span_cm <= limit + 1e-9) return n;
    return COUNT_MAX;
}

std::set<std::string> cup_records() {
    std::set<std::string> out;
    for (const auto& k : KINDS)
        if (k.cup) out.insert(std::string(fk::name(k.cup->record)));
    return out;
}

}  // namespace morvel::hinge_kinds
