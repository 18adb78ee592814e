// The island planner: a drawn stone rectangle marked as an island becomes one
// island plan (carcass box, working face, seating and stools, waterfall ends,
// exposed faces, heights and warnings), worked out in the island's own frame.
//
// The island frame: x along the stone's long side from 0 to W, y across it
// from 0 to D, z up from the floor (the height of the frame's origin corner).
// Its edges are "front" (y = 0), "back" (y = D), "left" (x = 0) and "right"
// (x = W). Lengths are centimetres.
//
// Every operation is a pure function of its arguments and the constants
// below: no host, no state, no log. Conditions a user can draw are answered
// (none, a skipped plan, warnings in the plan); malformed records throw
// std::invalid_argument (or std::out_of_range for an unknown setting).
#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "util/json.h"
#include "util/plan_geometry.h"
#include "util/segment.h"
#include "util/vec.h"

namespace morvel::island {

using util::Box;
using util::Vec2;
using util::Vec3;

// Slack of the carcass-box search and of the partition test.
inline constexpr double BOX_TOL = 0.4;
// How far a found carcass box may reach past the stone and still count.
inline constexpr double INSIDE_TOL = 1.0;
// A wall or cabinet this close to a stone edge stands against it; also the
// gap between a carcass end and a waterfall panel that still hides the end.
inline constexpr double CONTACT_TOL = 2.0;
// Share of an edge's length that a wall or neighbour must cover.
inline constexpr double CONTACT_FRAC = 0.3;
// Seating length per stool.
inline constexpr double STOOL_PITCH = 60.0;
// The stone edges, in the order of every per-edge record.
inline constexpr std::array<std::string_view, 4> EDGES = {"front", "back", "left", "right"};
// The least carcass length (x) and depth (y) the planner builds.
inline constexpr double MIN_CARCASS = 10.0;

// The fallback of every setting the planner reads: the built-in shop
// standard's island section, then the lowest carcass an island is built
// with (min_carcass_h), which no standard sets.
const util::OrderedJson& DEFAULTS();

// The value of one setting: the section's own value when the section is an
// object holding a non-null value for key (0, 0.0 and false count as values
// and are returned as stored), else the DEFAULTS value. A key neither place
// knows throws std::out_of_range; a section that is neither null nor an
// object throws std::invalid_argument.
util::OrderedJson cfg_value(const util::OrderedJson& cfg, std::string_view key);

// The island section read once (cm): each key by cfg_value, the numbers by
// the planners' one rule (plan_settings::number), which throws
// std::invalid_argument for a value that reads as no number.
// A default-made value holds the built-in values: DEFAULTS() read so.
struct Settings {
    Settings();
    std::string seat_side;          // lower-cased: "run" seats on the run's side, any other word away from it
    std::optional<double> height;   // the top of the stone; none when the section leaves it empty
    double carcass_depth{};         // without a drawn carcass box
    double work_overhang{};         // the stone past the working face
    double seat_min{}, seat_warn{}, seat_max{};  // the seating overhang
    bool waterfall{};               // waterfall ends on the free short edges
    double min_carcass_h{};

private:
    struct Unread {};
    explicit Settings(Unread) {}  // every field zero: the reader's start
};
Settings read_settings(const util::OrderedJson& cfg);

// The five values of the island frame.
struct IslandFrame {
    Vec3 pos;   // world origin corner (front-left)
    Vec3 wdir;  // world direction of island x, along the long side
    Vec3 ddir;  // world direction of island y, across the stone
    double W;   // stone length along wdir
    double D;   // stone depth along ddir; at most W + 1e-9
    bool operator==(const IslandFrame&) const = default;
};

// A drawn rectangle re-expressed so that wdir runs along the longer side. A
// missing direction stands for the world axis (+X for wdir, +Y for ddir).
// When D > W + 1e-9 the frame turns a quarter turn about z: the origin moves
// to pos + W*wdir, the new wdir is ddir, the new ddir is -wdir, W and D swap.
// The footprint is the same rectangle either way.
IslandFrame island_frame(const Vec3& pos, const std::optional<Vec3>& wdir, const std::optional<Vec3>& ddir, double W,
                         double D);

// Island-frame (x, y) of a world point; a plan point is taken at the height
// of pos.
Vec2 to_local(const Vec3& p, const Vec3& pos, const Vec3& wdir, const Vec3& ddir);
Vec2 to_local(const Vec2& p, const Vec3& pos, const Vec3& wdir, const Vec3& ddir);
// World point of the island-frame point (x, y, z); z runs along wdir x ddir
// (not normalised) from the height of pos.
Vec3 to_world(double x, double y, double z, const Vec3& pos, const Vec3& wdir, const Vec3& ddir);

// ---------------------------------------------------------------------------
// The carcass box drawn inside the stone.

// One construction line in the island frame: (x0, y0, x1, y1). An entry that
// does not hold exactly four values is passed over but keeps its index.
using Segment = std::vector<double>;

struct CarcassBox {
    Box box;                  // clamped into the stone
    std::array<int, 4> used;  // indices of the low-y, high-y, low-x and high-x lines
    bool operator==(const CarcassBox&) const = default;
};

// The largest closed axis-aligned rectangle that four lines form, standing
// out of the stone by at most inside_tol on any side; among equal areas the
// first found. None when there is none.
std::optional<CarcassBox> find_box(const std::vector<Segment>& segments, double W, double D, double tol = BOX_TOL,
                                   double inside_tol = INSIDE_TOL);

// The closed boxes drawn beside the one built (find_box's): every other
// rectangle find_box would accept whose middle lies outside the built box and
// every larger one kept, largest first. An island takes one carcass box; the
// build tells each of these as not built.
std::vector<CarcassBox> other_boxes(const std::vector<Segment>& segments, double W, double D, const CarcassBox& built,
                                    double tol = BOX_TOL, double inside_tol = INSIDE_TOL);

// True when a line other than the box's own (and those in used) runs across
// the box's depth, its midpoint inside the box (shrunk by tol across the
// width, grown by tol along the depth) and at least min_frac of the depth long.
bool box_has_partitions(const std::vector<Segment>& segments, const std::optional<Box>& box,
                        const std::vector<int>& used = {}, double tol = BOX_TOL, double min_frac = 0.6);

// ---------------------------------------------------------------------------
// What stands against each stone edge.

// Another drawn rectangle of the batch. Only its footprint corners are read
// (world points of two or three coordinates); a record without corners is
// passed over, an empty corner list or a corner of fewer than two
// coordinates throws.
struct Neighbor {
    std::optional<std::vector<std::vector<double>>> corners;
    std::optional<double> z0, z1;  // not read here
};

// Per edge: "wall", "cabinet" or none. An empty text counts as none.
struct EdgeContacts {
    std::optional<std::string> front, back, left, right;
    // The value for an edge name; none for a name outside EDGES.
    const std::optional<std::string>& at(std::string_view edge) const;
    bool operator==(const EdgeContacts&) const = default;
};

// For each edge in EDGES order: "wall" when both its ends lie within tol of
// a wall's line and the wall covers at least CONTACT_FRAC of it; else
// "cabinet" when a neighbour's near side lies on the edge line within tol,
// reaches more than tol beyond it and covers at least CONTACT_FRAC of the
// edge; else none. Heights play no part.
EdgeContacts edge_contacts(const IslandFrame& frame, const std::vector<Neighbor>& neighbors = {},
                           const std::vector<util::Segment>& walls = {}, double tol = CONTACT_TOL);

// The long edge facing the cooking run: "back" when the centroid's y is at
// least D/2, else (and without a centroid) "front".
std::string run_edge(double D, const std::optional<Vec2>& centroid_local);
// "back" for "front", "front" for every other value.
std::string _other(std::string_view edge);

// ---------------------------------------------------------------------------
// The island plan.

struct Overhang {
    double front, back;
    bool operator==(const Overhang&) const = default;
};
struct Waterfall {
    bool left, right;
    bool operator==(const Waterfall&) const = default;
};
struct Cover {
    bool front, back, left, right;
    bool operator==(const Cover&) const = default;
};

// The decisions of a built island, in the island frame.
struct IslandLayout {
    bool hollow;         // no box drawn, or a box with nothing inside
    double stone_w;
    double stone_d;
    double island_h;     // top of the stone above the floor
    double carcass_h;    // island_h - counter_t - toekick
    double top_z;        // underside of the stone
    double stone_z1;     // top of the stone
    double counter_t;
    double toekick;
    std::string run_edge;                  // "front" or "back"
    std::optional<std::string> seat_edge;  // none: no seating
    std::string front_edge;                // the face the doors face
    Overhang overhang;
    int stools;
    Box carcass;  // x0, y0, x1, y1
    double carcass_w;
    double carcass_d;
    Waterfall waterfall;
    Cover cover;
    Vec2 cut_off;  // centre of the carcass
    bool operator==(const IslandLayout&) const = default;
};

// One island plan. A skipped island (frame_ok false) holds only its warnings;
// the carcass operations refuse it.
struct IslandPlan {
    std::vector<std::string> warnings;
    std::optional<IslandLayout> layout;  // present exactly for a built island

    bool frame_ok() const { return layout.has_value(); }
    // The layout; throws std::invalid_argument for a skipped island. A
    // temporary plan hands over a copy, so nothing dangles.
    const IslandLayout& built() const&;
    IslandLayout built() &&;
    static IslandPlan skipped(std::vector<std::string> warnings) { return {std::move(warnings), std::nullopt}; }
};

struct PlanOptions {
    Settings settings;                     // the standard's island section, read (read_settings)
    std::optional<Vec2> centroid_local;    // the layout centroid in the island frame
    double counter_t = 4.0;                // stone thickness
    double ui_height = 77.5;               // carcass height of the runs
    std::optional<double> island_height;   // a height written in the island, top of stone
    std::optional<double> toekick = 0.0;   // plinth height
    bool has_codes = false;                // the box holds partitions or codes
    std::optional<std::string> front_override;  // "front" or "back" forces the working face
};

// The plan of one island of stone W x D, with the drawn box (x0, y0, x1, y1)
// or none, and what stands against each edge.
IslandPlan plan(double W, double D, const std::optional<Box>& box, const EdgeContacts& contacts,
                const PlanOptions& options = {});

// ---------------------------------------------------------------------------
// The carcass build frame and point tests.

// World frame of the carcass: origin at its front-left corner on the floor,
// wdir along its width, ddir from its front toward its back.
struct CarcassFrame {
    Vec3 origin;
    Vec3 wdir;
    Vec3 ddir;
    bool operator==(const CarcassFrame&) const = default;
};

// With front_edge exactly "front" the island axes from (x0, y0); otherwise the
// island frame turned half a turn, from (x1, y1). A skipped plan throws.
CarcassFrame carcass_frame(const IslandPlan& p, const Vec3& pos, const Vec3& wdir, const Vec3& ddir);
Vec2 carcass_to_island(const IslandPlan& p, double x, double y);
Vec2 island_to_carcass(const IslandPlan& p, double x, double y);
// An island-frame rectangle (two opposite corners in any order) in the
// carcass frame, ordered (x0, y0, x1, y1).
Box rect_to_carcass(const IslandPlan& p, double ax, double ay, double bx, double by);
// Strictly inside the stone, or the box, grown by tol.
bool point_in_stone(double x, double y, double W, double D, double tol = 0.0);
bool point_in_box(double x, double y, const std::optional<Box>& box, double tol = 0.0);

// One log line for a plan: "island: HOLLOW carcass x[4.0,196.0] ..." or, for
// a skipped island, "island: SKIPPED — " and its warnings.
std::string describe(const IslandPlan& p, std::string_view name = "island");

namespace detail {
bool _near(const Vec2& a, const Vec2& b, double tol);
// World plan end points of a stone edge; a name outside EDGES is "right".
util::Segment _edge_line(const IslandFrame& frame, std::string_view edge);
bool _edge_on_wall(const Vec2& a, const Vec2& b, const std::vector<util::Segment>& walls, double tol);
}  // namespace detail

}  // namespace morvel::island
