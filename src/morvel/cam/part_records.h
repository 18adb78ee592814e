// The feature and nest records of nested parts, read back once per run.
//
// Every part body of a nested layout carries, in the attribute group
// "morvel.features", the attribute "features" (the JSON text of the list of
// machining feature records the builders recorded on its source body) and
// the attribute "nest" (the nest record the nested layout stamps on it).
//
// Feature records (as `morvel::features` writes them): objects keyed `type`,
// one of the drill kinds "hinge_cup", "hinge_pilot", "hinge_plate",
// "shelf_pin" and "line_bore" (with `center` [x, y, z], `dia` and `depth`)
// or the pocket kinds "gola", "dado" and "route" (with `box` [x0, y0, z0,
// x1, y1, z1]; a route also carries `edge_profile` and its depth), in
// centimetres in the frame of the source body's component. Kinds compare as
// exact strings; a record of another kind, or without `type`, is ignored by
// every reader.
//
// Nest record: `rotated` (boolean), `turns` (quarter turns counter-clockwise
// on the sheet), `name`, `bmin` and `bmax` (the source body's box in the
// frame of its feature records) and, once the flip command has turned the
// part over, `flipped` (boolean) and `flip_axis` ("x" or "y").
//
// Texts come from design documents, so they are typed on reading. A text
// holding NaN, Infinity or a number beyond the reals is not JSON (so every
// number read is finite). A `features` value that is not a list gives no
// records, and only objects are kept as records; a `nest` value that is not
// an object gives an empty record, and of its members `rotated` and
// `flipped` must be booleans, `name` and `flip_axis` texts, `turns` a number
// within ±2^31, `bmin` and `bmax` lists of three numbers: a member that is
// not so is absent.
#pragma once

#include <memory>
#include <string_view>
#include <unordered_map>

#include "host/fusion/brep.h"
#include "host/fusion/design.h"
#include "morvel/cam/sheet_picks.h"
#include "util/json.h"

namespace morvel::machining_setup {

class ReadCaches;

// The records of one part as read in this run.
struct PartMeta {
    util::OrderedJson feats = util::OrderedJson::array();      // feature records (a list of objects)
    util::OrderedJson nest_info = util::OrderedJson::object();  // the nest record (an object)
    bool has_nest = false;  // the body carries a "nest" attribute, readable or not
};
using PartMetaPtr = std::shared_ptr<const PartMeta>;

// The attribute `name` of group "morvel.features" on the body, asked of the
// body itself first and of its native body second; none when neither gives
// one, and for a null body. A failing attribute read moves on to the next
// body (logged); a failure to ask for the native body reaches the caller.
Ptr<host::fusion::Attribute> _morvel_attr(const Ptr<host::fusion::BRepBody>& body, std::string_view name);

// Both records of the part's first body, read once per run through the
// caller's `caches` (run_context.h): the first call for a handle reads the
// host (one attribute read each) and caches the result under the handle's
// identity until the caches' `new_run`; later calls for the same handle give
// the same record object without a host call. A new handle object for the
// same part is read again. With no caches every call reads the host. Each attribute is read
// under its own guard: a `features` text that does not parse still lets the
// nest record be read. Never throws for an unreadable or malformed part; an
// unreadable part looks untagged.
PartMetaPtr _part_meta(ReadCaches* caches, const Part& occ);

// The feature records and the nest record of `_part_meta(occ)`: the very
// objects of its cache entry (read-only), kept alive by these handles.
struct PartTags {
    std::shared_ptr<const util::OrderedJson> feats;
    std::shared_ptr<const util::OrderedJson> nest;
};
PartTags _part_tags(ReadCaches* caches, const Part& occ);

namespace detail {
// The typing rules above, applied to parsed texts.
util::OrderedJson typed_features(const util::OrderedJson& parsed);
util::OrderedJson typed_nest(const util::OrderedJson& parsed);

// One cached read of a part's records: the handle (held, so that its
// identity cannot pass to another handle while cached) and what was read.
struct TagEntry {
    Part handle;
    PartMetaPtr meta;
};
}  // namespace detail

}  // namespace morvel::machining_setup
