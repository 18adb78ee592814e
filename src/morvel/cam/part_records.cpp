/*
 * Reads a part's feature and nest records from its first body's attributes, parses the JSON and
 * drops whatever has the wrong type. `_part_tags` goes through `_part_meta`, which looks in the
 * run's caches first and on a miss asks `_morvel_attr` for each text. Read and parse failures are
 * logged and leave that record empty, so callers get a usable record either way.
 */
#include "morvel/cam/part_records.h"

#include <cmath>
#include <stdexcept>

#include "morvel/cam/machining_setup.h"
#include "morvel/cam/run_context.h"
#include "morvel/core/log.h"

namespace morvel::machining_setup {

namespace fusion = host::fusion;

namespace detail {

namespace {

bool is_triple(const util::OrderedJson& v) {
    if (!v.is_array() || v.size() != 3) return false;
    for (const auto& e : v)
        if (!e.is_number()) return false;
    return true;
}

// The largest quarter-turn count read as a number; beyond it a count is
// garbage, not a turn.
constexpr double MAX_TURNS = 2147483647.0;

}  // namespace

// Filters without throwing, keeping the order: `[1, "a", {"type": "gola"}, [2]]` gives just the
// gola object, and a non-list gives an empty list.
util::OrderedJson typed_features(const util::OrderedJson& parsed) {
    util::OrderedJson out = util::OrderedJson::array();
    if (!parsed.is_array()) return out;
    for (const auto& rec : parsed)
        if (rec.is_object()) out.push_back(rec);
    return out;
}

util::OrderedJson typed_nest(const util::OrderedJson& parsed) {
    util::OrderedJson out = util::OrderedJson::object();
    if (!parsed.is_object()) return out;
    for (const auto& [key, value] : parsed.items()) {
        // A member not named below passes unchecked. With `{"turns": 1e300, "bmax": [60, 40,
        // 1.8]}` only `bmax` survives, while a fractional `turns` of -2.5 is kept as it is.
        bool keep = true;
        if (key == "rotated" || key == "flipped")
            keep = value.is_boolean();
        else if (key == "name" || key == "flip_axis")
            keep = value.is_string();
        else if (key == "turns")
            keep = value.is_number() && std::abs(value.get<double>()) <= MAX_TURNS;
        else if (key == "bmin" || key == "bmax")
            keep = is_triple(value);
        if (keep) out[key] = value;
    }
    return out;
}

}  // namespace detail

Ptr<fusion::Attribute> _morvel_attr(const Ptr<fusion::BRepBody>& body, std::string_view name) {
    if (!body) return nullptr;
    // Asked before either attribute read, as the host gives it.
    const Ptr<fusion::BRepBody> native = body->nativeObject();
    // The guard sits inside the loop so that a throw on the first body still lets the native one
    // answer.
    for (const auto& candidate : {body, native}) {
        if (!candidate) continue;
        try {
            auto attrs = detail::need(candidate->attributes(), "the body's attributes");
            if (auto a = attrs->itemByName(FEATURES_GROUP, name)) return a;
        } catch (const std::exception&) {
            log::step_failed("CAM: reading the attribute " + std::string(name) + " of a part body");
        }
    }
    return nullptr;
}

// An entry counts as a hit only if its handle also equals `occ`; otherwise the part is read afresh
// and the entry replaced.
PartMetaPtr _part_meta(ReadCaches* caches, const Part& occ) {
    if (caches)
        if (auto it = caches->parts.find(occ.identity()); it != caches->parts.end() && it->second.handle == occ)
            return it->second.meta;

    auto meta = std::make_shared<PartMeta>();
    Ptr<fusion::BRepBody> body;
    try {
        body = occ.body(0);
    } catch (const std::exception&) {
        log::step_failed("CAM: reading the body of a nested part");
    }
    if (body) {
        try {
            // util::parse_json refuses NaN, Infinity and numbers beyond the
            // reals: a text holding one is unreadable, so every number kept is finite.
            if (auto a = _morvel_attr(body, "features"))
                meta->feats = detail::typed_features(util::parse_json(a->value()));
        } catch (const std::exception&) {
            log::step_failed("CAM: reading the feature records of a nested part");  // no records
        }
        try {
            if (auto a = _morvel_attr(body, orvane::feature_kinds::NEST_ATTRIBUTE)) {
                // Set before parsing, so a text that fails to parse still marks the part as
                // carrying a nest record.
                meta->has_nest = true;
                meta->nest_info = detail::typed_nest(util::parse_json(a->value()));
            }
        } catch (const std::exception&) {
            log::step_failed("CAM: reading the nest record of a nested part");  // an empty record
        }
    }
    PartMetaPtr stored = meta;
    // Failed reads are cached as well: a part whose body could not be taken stays untagged until
    // the caches' next run.
    if (caches) caches->parts[occ.identity()] = {occ, stored};
    return stored;
}

// Both handles point at members but share ownership of the whole `PartMeta`, so either one keeps
// it alive after the cache entry is gone.
PartTags _part_tags(ReadCaches* caches, const Part& occ) {
    PartMetaPtr meta = _part_meta(caches, occ);
    return {std::shared_ptr<const util::OrderedJson>(meta, &meta->feats),
            std::shared_ptr<const util::OrderedJson>(meta, &meta->nest_info)};
}

}  // namespace morvel::machining_setup
