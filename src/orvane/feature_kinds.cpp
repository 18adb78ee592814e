#include "orvane/feature_kinds.h"

namespace orvane::feature_kinds {

const FeatureKind* find(std::string_view kind) {
    for (const auto& k : KINDS)
        if (k.kind == kind) return &k;
    return nullptr;
}

}  // namespace orvane::feature_kinds
