/*
 * Builds machining feature records as JSON objects and keeps them as one list in a body attribute.
 * drill(), pocket() and route() only make a record; nothing reaches the body until record() or
 * store() writes it. record(), shift() and turn() read the whole list, edit it in memory and write
 * it back. The last two read through stored(), while record() parses the attribute itself so that
 * it can warn before replacing a damaged value.
 */
#include "morvel/builders/features.h"

#include <algorithm>
#include <cmath>
#include <optional>
#include <stdexcept>

#include "host/fusion/design.h"
#include "morvel/core/log.h"
#include "util/json.h"

namespace morvel::features {

namespace {

// JSON text has no form for NaN or infinity, so such a number is stopped before it can enter a
// record.
void finite(double v, std::string_view what) {
    if (!std::isfinite(v)) throw std::invalid_argument("feature " + std::string(what) + " is not a finite number");
}

// Reads and writes both go through here, so a proxy and its native body share one list. A body
// without a native object is used itself, and null comes back as null.
host::Ptr<BRepBody> native_of(const host::Ptr<BRepBody>& body) {
    if (!body) return body;
    auto n = body->nativeObject();
    return n ? n : body;
}

}  // namespace

FeatureRecord drill(Kind kind, std::array<double, 3> center, double dia, double depth) {
    for (double v : center) finite(v, "position");
    finite(dia, "diameter");
    finite(depth, "depth");
    FeatureRecord r = FeatureRecord::object();
    r["type"] = std::string(orvane::feature_kinds::name(kind));
    r["center"] = {center[0], center[1], center[2]};
    r["dia"] = dia;
    r["depth"] = depth;
    return r;
}

FeatureRecord pocket(Kind kind, util::WorldBox box) {
    for (double v : box) finite(v, "box");
    FeatureRecord r = FeatureRecord::object();
    r["type"] = std::string(orvane::feature_kinds::name(kind));
    r["box"] = FeatureRecord::array();
    for (double v : box) r["box"].push_back(v);
    return r;
}

FeatureRecord route(util::WorldBox box, std::string_view edge_profile, double depth) {
    for (double v : box) finite(v, "box");
    finite(depth, "depth");
    FeatureRecord r = FeatureRecord::object();
    r["type"] = std::string(orvane::feature_kinds::name(Kind::Route));
    r["box"] = FeatureRecord::array();
    for (double v : box) r["box"].push_back(v);
    r["edge_profile"] = std::string(edge_profile);
    r["depth"] = depth;
    return r;
}

std::optional<Kind> kind_of(const FeatureRecord& record) {
    auto t = record.find("type");
    if (t == record.end() || !t->is_string()) return std::nullopt;
    return orvane::feature_kinds::kind_of(t->get_ref<const std::string&>());
}

std::vector<FeatureRecord> stored(const host::Ptr<BRepBody>& body) {
    std::vector<FeatureRecord> out;
    if (!body) return out;
    auto attr = native_of(body)->attributes()->itemByName(GROUP, ATTRIBUTE);
    if (!attr) return out;
    try {
        auto j = util::parse_json(attr->value());
        if (!j.is_array()) return out;
        for (auto& r : j) out.push_back(r);
    } catch (const std::exception&) {
        log::step_failed("Reading a body's feature records");  // unreadable text: no records
    }
    return out;
}

void record(const host::Ptr<BRepBody>& body, const std::vector<FeatureRecord>& records) {
    if (records.empty() || !body) return;
    auto target = native_of(body);
    auto attrs = target->attributes();
    FeatureRecord list = FeatureRecord::array();
    if (auto attr = attrs->itemByName(GROUP, ATTRIBUTE)) {
        // Stays false both when parsing throws and when the text is valid JSON but not an array;
        // either way `list` is still empty and the new records start a fresh one.
        bool kept = false;
        try {
            auto j = util::parse_json(attr->value());
            if (j.is_array()) {
                list = std::move(j);
                kept = true;
            }
        } catch (const std::exception&) {
            log::step_failed("Reading the feature records of " + target->name());
        }
        if (!kept)
            log::get_logger().warning("Feature records of %s were not a list and are replaced", target->name());
    }
    for (const auto& r : records) list.push_back(r);
    attrs->add(GROUP, ATTRIBUTE, util::compact_json(list));
}

void store(const host::Ptr<BRepBody>& body, const std::vector<FeatureRecord>& records) {
    if (!body) return;
    FeatureRecord list = FeatureRecord::array();
    for (const auto& r : records) list.push_back(r);
    native_of(body)->attributes()->add(GROUP, ATTRIBUTE, util::compact_json(list));
}

void shift(const host::Ptr<BRepBody>& body, double dx, double dy, double dz) {
    auto list = stored(body);
    // Also the exit for unreadable text: stored() gives an empty list for it, and returning here
    // keeps store() from overwriting that text with [].
    if (list.empty()) return;
    const std::array<double, 3> d{dx, dy, dz};
    for (auto& r : list) {
        if (!r.is_object()) continue;
        if (r.contains("center") && r["center"].is_array() && r["center"].size() == 3)
            for (std::size_t k = 0; k < 3; ++k)
                if (r["center"][k].is_number()) r["center"][k] = r["center"][k].get<double>() + d[k];
        // k % 3 applies the same move to both corners: box {0,0,0,10,5,2} moved by (1,2,3) becomes
        // {1,2,3,11,7,5}.
        if (r.contains("box") && r["box"].is_array() && r["box"].size() == 6)
            for (std::size_t k = 0; k < 6; ++k)
                if (r["box"][k].is_number()) r["box"][k] = r["box"][k].get<double>() + d[k % 3];
    }
    store(body, list);
}

void turn(const host::Ptr<BRepBody>& body, const host::core::Matrix3D& m) {
    auto list = stored(body);
    if (list.empty()) return;
    // Maps the three numbers from index `at` as one point. A turn mixes the axes, so one entry
    // that is not a number rejects the whole point, where shift() skips just that entry.
    auto mapped = [&](const util::OrderedJson& p, std::size_t at) {
        std::array<double, 3> q{};
        for (std::size_t k = 0; k < 3; ++k) {
            if (!p[at + k].is_number()) return std::optional<std::array<double, 3>>{};
            q[k] = p[at + k].get<double>();
        }
        m.apply_point(q[0], q[1], q[2]);
        return std::optional(q);
    };
    for (auto& r : list) {
        if (!r.is_object()) continue;
        if (r.contains("center") && r["center"].is_array() && r["center"].size() == 3)
            if (const auto c = mapped(r["center"], 0)) r["center"] = *c;
        if (r.contains("box") && r["box"].is_array() && r["box"].size() == 6) {
            // A turn can swap which corner is lower on an axis. A quarter turn taking (x, y) to
            // (-y, x) sends box {0,0,0,10,5,2} to corners (0,0,0) and (-5,10,2), stored after
            // sorting as {-5,0,0,0,10,2}.
            const auto lo = mapped(r["box"], 0), hi = mapped(r["box"], 3);
            if (!lo || !hi) continue;
            for (std::size_t k = 0; k < 3; ++k) {
                r["box"][k] = std::min((*lo)[k], (*hi)[k]);
                r["box"][k + 3] = std::max((*lo)[k], (*hi)[k]);
            }
        }
    }
    store(body, list);
}

std::map<std::string, int> count_by_type(const host::Ptr<BRepBody>& body) {
    std::map<std::string, int> out;
    // Counts by the stored text, not by Kind, so a type outside the table gets its own entry.
    // contains() must come first, because a const JSON object may not be indexed by a missing key.
    for (const auto& r : stored(body))
        if (r.is_object() && r.contains("type") && r["type"].is_string()) ++out[r["type"].get<std::string>()];
    return out;
}

}  // namespace morvel::features
