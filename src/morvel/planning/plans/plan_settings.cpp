/*
 * Looks up one setting, preferring the section's own entry over the default; the result is a
 * reference into whichever record held it, so that record must outlive its use.
 */
#include "morvel/planning/plans/plan_settings.h"

#include <stdexcept>
#include <string>

#include "morvel/standards/store/standards.h"

namespace morvel::plan_settings {

const util::OrderedJson& value(const util::OrderedJson& section, std::string_view key, const util::OrderedJson& defaults,
                               std::string_view what) {
    const std::string k(key);
    if (standards::truthy(section)) {
        if (!section.is_object()) throw std::invalid_argument(std::string(what) + ": the section is not a record");
        auto it = section.find(k);
        // A null entry counts as unset and falls through to the default.
        if (it != section.end() && !it->is_null()) return *it;
    }
    auto it = defaults.find(k);
    if (it == defaults.end()) throw std::out_of_range(std::string(what) + ": no setting '" + k + "'");
    return *it;
}

}  // namespace morvel::plan_settings
