/*
 * Looks record types up in KINDS by exact text; kind_of reuses find, turning its null into
 * nullopt.
 */
#include "orvane/feature_kinds.h"

namespace orvane::feature_kinds {

const FeatureKind* find(std::string_view kind) {
    for (const auto& k : KINDS)
        if (k.kind == kind) return &k;
    return nullptr;
}

std::optional<Kind> kind_of(std::string_view type) {
    if (const FeatureKind* k = find(type)) return k->id;
    return std::nullopt;
}

}  // namespace orvane::feature_kinds
