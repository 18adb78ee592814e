/*
 * Looks up planner settings in two steps, then converts them. `held` searches the section alone
 * and `value` falls back on the defaults; both hand back references into the caller's JSON, which
 * must outlive them. `number` works on a value already found.
 */
#include "morvel/pure/plans/plan_settings.h"

#include <stdexcept>
#include <string>

#include "morvel/pure/standards_store/standards.h"
#include "util/numeric.h"

namespace morvel::plan_settings {

const util::OrderedJson* held(const util::OrderedJson& section, std::string_view key, std::string_view what) {
    // Must precede the record check, which would throw on an empty section such as false or "".
    if (!standards::truthy(section)) return nullptr;
    if (!section.is_object()) throw std::invalid_argument(std::string(what) + ": the section is not a record");
    auto it = section.find(std::string(key));
    return it != section.end() && !it->is_null() ? &*it : nullptr;
}

const util::OrderedJson& value(const util::OrderedJson& section, std::string_view key, const util::OrderedJson& defaults,
                               std::string_view what) {
    if (const util::OrderedJson* v = held(section, key, what)) return *v;
    const std::string k(key);
    auto it = defaults.find(k);
    if (it == defaults.end()) throw std::out_of_range(std::string(what) + ": no setting '" + k + "'");
    // A null default is returned as it is, unlike a null in the section.
    return *it;
}

double number(const util::OrderedJson& v, std::string_view key, std::string_view what) {
    if (v.is_boolean()) return v.get<bool>() ? 1.0 : 0.0;
    if (v.is_number()) return v.get<double>();
    if (v.is_string()) {
        // "1e1" gives 10; "16mm" yields nothing and falls through to the throw.
        if (auto x = util::parse_float(v.get<std::string>())) return *x;
    }
    throw std::invalid_argument(std::string(what) + " '" + std::string(key) + "' is not a number: " + v.dump());
}

}  // namespace morvel::plan_settings
