// The hinges a leaf is hung on, one row per kind, and what every reader makes
// of each: where the builders put its hinges on the leaf and what they bore
// there (a concealed hinge's cup and screw pilots; a frame hinge, clamped
// into an aluminium frame, bores nothing), the record each hinge leaves on
// its leaf, which the quote and the supplier order count as one hinge, the
// nesting view reads a leaf's back face off and CAM preparation sorts into
// cups, and how many hinges a hinged edge takes. So a new hinge kind is one
// row here; the test over the table holds every reader to it.
//
// Lengths in cm. Pure: no host calls.
#pragma once

#include <array>
#include <cstddef>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>

#include "orvane/feature_kinds.h"

namespace morvel::hinge_kinds {

namespace fk = orvane::feature_kinds;

enum class Kind { Concealed, Frame };

// A round hole bored into the leaf from its back face, and its record's kind.
struct Bore {
    double dia;
    double depth;
    fk::Kind record;
};

// A hinge's two screw pilots: `along` its hinged edge to either side of its
// centre, and `inward` from its centre, away from that edge.
struct Pilots {
    Bore bore;
    double along;
    double inward;
};

struct HingeKind {
    Kind id;
    std::string_view name;
    // The leaves it hangs: an aluminium frame's, else a board leaf's.
    bool aluminium_frame;
    // Its centre's distance in from the leaf's hinged edge.
    double from_edge;
    // Half the length it takes along the hinged edge: the builders keep a
    // margin between two hinges' lengths and from the leaf's ends.
    double half_length;
    // The record each hinge leaves on its leaf: its cup's, or a mark's.
    fk::Kind record;
    std::optional<Bore> cup;  // none: it bores nothing
    std::optional<Pilots> pilots;
};

inline constexpr std::array<HingeKind, 2> KINDS = {{
    // A 35 mm cup 13 mm deep, 22.5 mm in from the edge, with a 2.5 mm screw
    // pilot 22.5 mm to either side of it and 9.5 mm further in.
    {Kind::Concealed, "concealed", false, 2.25, 2.25 + 0.125, fk::Kind::HingeCup,
     Bore{3.5, 1.3, fk::Kind::HingeCup}, Pilots{Bore{0.25, 1.1, fk::Kind::HingePilot}, 2.25, 0.95}},
    // Clamped into the profile mid-way, 1 cm in from the edge: no bore, its
    // record a mark that places it. It keeps the concealed hinge's spacing.
    {Kind::Frame, "frame", true, 1.0, 2.25 + 0.125, fk::Kind::HingeFrame, std::nullopt, std::nullopt},
}};

// The rows lie in the order of Kind.
constexpr bool rows_in_kind_order() {
    for (std::size_t i = 0; i < KINDS.size(); ++i)
        if (static_cast<std::size_t>(KINDS[i].id) != i) return false;
    return true;
}
static_assert(rows_in_kind_order());

constexpr const HingeKind& of(Kind k) { return KINDS[static_cast<std::size_t>(k)]; }

// The kind a leaf is hung on: the frame's for an aluminium frame, else the
// first board leaf's.
constexpr const HingeKind& for_leaf(bool aluminium_frame) {
    for (const auto& k : KINDS)
        if (k.aluminium_frame == aluminium_frame) return k;
    return KINDS[0];
}

// Hinges along a hinged edge of this length, of any kind: 2 up to 90 cm
// (inclusive, 1e-9 tolerance), 3 up to 160, 4 up to 200, 5 up to 240, else 6.
inline constexpr std::array<std::pair<double, int>, 4> COUNT_CHART = {{{90.0, 2}, {160.0, 3}, {200.0, 4}, {240.0, 5}}};
inline constexpr int COUNT_MAX = 6;
int hinge_count(double span_cm);

// End mills CAM preparation mills a cup with, helically, both bounds
// inclusive: every kind's cup is wider than the widest.
inline constexpr double CUP_TOOL_MIN_CM = 0.8;
inline constexpr double CUP_TOOL_MAX_CM = 1.6;

// The distinct record kinds the rows' hinges leave (one hinge each), in row
// order, the rest of the array empty; `N` must hold them all.
template <std::size_t N>
constexpr std::array<std::optional<fk::Kind>, N> hinge_records() {
    std::array<std::optional<fk::Kind>, N> out{};
    std::size_t n = 0;
    for (const auto& k : KINDS) {
        bool seen = false;
        for (std::size_t i = 0; i < n; ++i) seen = seen || out[i] == k.record;
        if (seen) continue;
        if (n == N) throw "hinge_records: more record kinds than the array holds";
        out[n++] = k.record;
    }
    return out;
}

// The record `type`s of the kinds' bored cups: the face a cup opens on is
// its leaf's back.
std::set<std::string> cup_records();

}  // namespace morvel::hinge_kinds
