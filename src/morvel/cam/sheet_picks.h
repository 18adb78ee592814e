// CAM preparation's view of the nested layouts in the design: the small
// readers of boards and part bodies, the discovery of every layout with its
// boards and parts, and the user's pick resolved to the laid-out sheets the
// rest of the preparation works through.
//
// A layout is a top-level occurrence whose component name begins with
// "Nest" ("Nest - Plywood 16mm Grey", or "Nesting_Layout"); its boards are
// child occurrences whose component name begins with "Sheet_". Two forms,
// also mixed within one layout:
//  - old: the board component holds the board body alone; each part is an
//    occurrence of its own directly under the layout;
//  - batched: the board component holds the board body and the part bodies,
//    each part body carrying a nest record (group "morvel.features",
//    attribute "nest"); the board body carries none.
//
// Boxes are world centimetres, copied out of the host at once: a box holds
// no host object. Every reader here turns a failing host call into none (or
// leaves the failing item out) and writes a warning with the error's trail
// to the log; only the reads named below reach the caller.
#pragma once

#include <array>
#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "host/base.h"
#include "host/core/geometry.h"
#include "host/core/inputs.h"
#include "host/fusion/brep.h"
#include "host/fusion/design.h"
#include "orvane/feature_kinds.h"
#include "util/world_box.h"

namespace morvel::machining_setup {

using host::Ptr;
using Corner = std::array<double, 3>;


// The attribute group of the feature and nest records.
inline constexpr std::string_view FEATURES_GROUP = orvane::feature_kinds::RECORDS_GROUP;

namespace detail {

// The order picked boards are worked through: their paths compared as text,
// but a run of digits against a run of digits by the number it writes, so
// "Nest:1/Sheet_2:1" comes before "Nest:1/Sheet_10:1" (paths equal but for
// leading zeros fall back to plain order).
bool board_path_less(std::string_view a, std::string_view b);
struct BoardPathLess {
    bool operator()(const std::string& a, const std::string& b) const { return board_path_less(a, b); }
};

// A part body of a batched layout standing where a part occurrence is
// expected. It offers exactly the surface the readers of parts use of an
// occurrence (`fullPathName`, `component.name`, `bRepBodies.count`,
// `bRepBodies.item(i)`, `boundingBox`), nothing else. Its path is no
// occurrence's path, so a selection never names an adapter.
class BodyPart {
public:
    struct Bodies {
        Ptr<host::fusion::BRepBody> _b;
        std::size_t count = 1;
        // The body, whatever the index.
        Ptr<host::fusion::BRepBody> item(std::size_t) const { return _b; }
    };
    struct Comp {
        std::string name;
    };

    // `body` is a part body reached through its board occurrence (world
    // geometry); `sheet_path` the board occurrence's fullPathName. The name is
    // the body's, "Part" when it cannot be read; the path is
    // "<sheet_path>::<name>".
    BodyPart(Ptr<host::fusion::BRepBody> body, const std::string& sheet_path);

    Bodies bRepBodies;
    Comp component;
    std::string fullPathName;
    // The body's own box, read afresh on every call (the host's object).
    Ptr<host::core::BoundingBox3D> boundingBox() const;

private:
    Ptr<host::fusion::BRepBody> _b;
};

}  // namespace detail

// One entry of a layout's part list: a part occurrence (old layouts) or a
// part-body adapter (batched layouts). Compared by the identity of the handle
// it holds. The members mirror the occurrence surface; those of an
// occurrence are host calls and throw as the host does.
class Part {
public:
    Part() = default;
    Part(Ptr<host::fusion::Occurrence> occ) : h_(std::move(occ)) {}
    Part(Ptr<detail::BodyPart> adapter) : h_(std::move(adapter)) {}

    std::string fullPathName() const;
    std::string component_name() const;
    std::size_t body_count() const;
    // nullptr past the end (an occurrence) or the body whatever the index (an adapter).
    Ptr<host::fusion::BRepBody> body(std::size_t i) const;
    Ptr<host::core::BoundingBox3D> boundingBox() const;

    // The handle's address: the key of the per-run record cache.
    const void* identity() const;
    Ptr<host::fusion::Occurrence> occurrence() const;
    Ptr<detail::BodyPart> adapter() const;
    explicit operator bool() const { return identity() != nullptr; }
    bool operator==(const Part& o) const { return identity() == o.identity(); }

private:
    std::variant<std::monostate, Ptr<host::fusion::Occurrence>, Ptr<detail::BodyPart>> h_;
};

// ---- nested bodies and boards ----------------------------------------------

// The union of the boxes of every body of the occurrence (or adapter); a body
// without a box is passed over. None when no box was read, and none when any
// host read fails (never the union of the bodies read before it).
std::optional<util::WorldBox> _occ_bbox(const Part& occ);
// Makes the shapes of `part`'s bodies for the cut, their faces as the cut
// reads them (best effort: a failure is logged and left to the cut).
void _make_for_cut(const Part& part);

// The nest record's attribute on the body, asked of the body as reached
// first and of its native body second (attribute reads through an
// occurrence's proxy are not reliable on every host build); none when
// neither carries one, for a null body, and when the reads fail.
Ptr<host::fusion::Attribute> _nest_attr(const Ptr<host::fusion::BRepBody>& body);

// The board body of a board occurrence: its first body without a nest
// record; when every body carries one, the first body; none for a board
// without bodies and when a host read fails.
Ptr<host::fusion::BRepBody> _board_body(const Ptr<host::fusion::Occurrence>& board_occ);

// The box of the board body alone (the parts of a batched board lie on it
// and would stretch its z range); failing that, the union of every body of
// the board occurrence; else none.
std::optional<util::WorldBox> _board_bbox(const Ptr<host::fusion::Occurrence>& board_occ);

// ---- layout discovery --------------------------------------------------------

// One nested layout.
struct NestLayout {
    Ptr<host::fusion::Occurrence> occ;                // the top-level layout occurrence
    std::string name;                                 // its component's name
    std::vector<Ptr<host::fusion::Occurrence>> boards;  // "Sheet_" children, in child order
    // Every other child occurrence in child order, then one adapter per
    // nest-recorded body inside a board, boards in order, bodies in order.
    std::vector<Part> parts;
};

// Every nested layout of the design, in the order of the top-level
// occurrences. A "Nest" occurrence without a "Sheet_" child gives none.
// Only the design's root component and its occurrence list are read
// unguarded: a failure there reaches the caller. A child that cannot be read
// is neither board nor part; a board whose body scan fails keeps the
// adapters made before the failure; a layout that fails otherwise is left
// out.
std::vector<NestLayout> _gather_layouts(const Ptr<host::fusion::Design>& design);

// ---- selection resolution -------------------------------------------------------

// One selected board: its layout (the same record for every board of that
// layout), the board occurrence, the board body's box and the parts whose
// box centre lies on the board, with their boxes, in the layout's part
// order.
struct PickedSheet {
    std::shared_ptr<const NestLayout> lay;
    Ptr<host::fusion::Occurrence> board_occ;
    util::WorldBox board_bb;
    std::vector<std::pair<Part, util::WorldBox>> parts;
};

// The occurrence path of each pick in pick order (not de-duplicated): an
// occurrence gives its own path, a body the path of its assembly context; a
// body of the root component and any other entity give nothing. A pick that
// cannot be read is skipped (and logged); a failure to read the selection
// count reaches the caller. Empty for a null input.
std::vector<std::string> _selection_paths(const Ptr<host::core::SelectionCommandInput>& sel_input);

// True when `child_path` equals `parent_path` or continues it with "/".
bool _under(std::string_view child_path, std::string_view parent_path);

// True when the centre of part_bb (x, y) lies within board_bb's footprint
// grown by tol on every side, edges included.
bool _center_in_board(const util::WorldBox& part_bb, const util::WorldBox& board_bb, double tol = 0.5);

// The picked sheets of the selection paths: per layout (in discovery order)
// every board selected by a pick of the whole layout, of the board (an
// occurrence or a body on it) or of a part (the first board its centre lies
// on), each once, in board order (detail::board_path_less: "Sheet_2" before
// "Sheet_10"), with every part whose centre lies on it. A board without
// a box is never picked; picks that resolve to nothing are dropped. Host
// reads of paths reach the caller.
std::vector<PickedSheet> _resolve_selection(const Ptr<host::fusion::Design>& design,
                                            const std::vector<std::string>& sel_paths);

}  // namespace morvel::machining_setup
