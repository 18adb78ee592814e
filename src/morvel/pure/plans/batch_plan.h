// The planning of a build batch, without the host: the drawn profiles of the
// picked sketches as plain records (`DrawnItem`, made by batch_read from the
// design or by the driver from a file) in, one plan record per cabinet and
// the batch's warnings out.
//
// `plan_batch` runs the planning stages in their order: the fronts (each
// rectangle's final frame, its partitions laid out along its final width,
// the heights of Z and TK texts), the corners, the islands, the covers and
// skins, and the room. A stage that fails is named among the failures and the
// next one runs. The covers, the room and the door swings are stages of
// their own (cover_stage, room_stage, swing_stage over plan_state). Nothing
// is logged here: what the planning tells the log is handed back in order
// (`BatchPlan::log`) for the caller to write.
//
// Pure: plain records, the pure planners and the active standard's values
// as given in PlanSettings; no host, no state.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "morvel/pure/plans/build_choices.h"
#include "morvel/pure/plans/build_standard.h"
#include "morvel/pure/plans/cooker_plan.h"
#include "morvel/pure/plans/corner_plan.h"
#include "morvel/pure/plans/covers.h"
#include "morvel/pure/plans/door_swing.h"
#include "morvel/pure/plans/fridge_sides.h"
#include "morvel/pure/plans/island.h"
#include "morvel/pure/plans/orient.h"
#include "morvel/pure/plans/plan_settings.h"
#include "morvel/pure/plans/room.h"
#include "morvel/pure/plans/sketch_codes.h"
#include "util/json.h"
#include "util/segment.h"
#include "util/vec.h"

namespace morvel::batch_plan {

using util::Vec2;
using util::Vec3;

// A drawn rectangle's frame, world cm: the origin corner, the unit width and
// depth directions (depth = up × width) and the width and depth.
struct Frame {
    Vec3 origin{};
    Vec3 wdir{1, 0, 0}, ddir{0, 1, 0};
    double width = 0.0, depth = 0.0;
};

// The room sketch as drawn, world cm.
struct RoomDrawing {
    sketch_codes::ProfileRef where;
    // The boundary's straight pieces, each as its whole sketch line.
    std::vector<room::EdgeEntry> edges;
    int curved = 0;  // boundary pieces that are no straight line (left out)
    // The sketch's other closed rectangles (the cabinets picked from it
    // excepted), corners in loop order; its construction lines in plan, and
    // its other straight lines (the boxes as drawn, before another drawn
    // across one cuts it into regions).
    std::vector<std::array<Vec3, 4>> rects;
    std::vector<room::Segment> lines;
    std::vector<room::Segment> drawn;
    std::vector<sketch_codes::PlacedText> texts;  // every text of the sketch
    // The straight edges of the picked room outlines, plan: the inside face
    // of the walls an island may stand against.
    std::vector<util::Segment> walls;
};

// One picked profile, as drawn.
struct DrawnItem {
    std::string name;  // "Cabinet N", in pick order
    sketch_codes::ProfileRef where;
    std::optional<Frame> rect;                   // a four-sided outline: its frame, squared
    std::optional<std::array<Vec3, 6>> outline;  // a six-sided outline: its corners in loop order
    bool triangle = false;  // an outline of three straight sides: an arrow drawn with plain lines
    std::vector<sketch_codes::PlacedText> texts;  // its own texts (inside it, on its level), in the sketch's order
    std::vector<orient::WorldSegment> lines;      // the construction lines of its sketch
    // Made by read_item: the lines that cross its rectangle; of those, the
    // positions of the ones that span it and belong to no closed triangle
    // (the partitions it may have); its codes (a partitioned profile's are
    // read per compartment once its frame is planned) and kind. Its texts
    // are read here once; no later stage reads them again.
    std::vector<orient::WorldSegment> segments;
    std::vector<int> partition_lines;
    sketch_codes::Codes codes;
    std::optional<sketch_codes::CabinetKind> kind;
    // A partitioned profile's texts read whole (its warnings naming it as
    // the plan does), for when it is built as one cabinet after all (no
    // partition holds, a filler's zones, a failed layout): its warnings are
    // told only then.
    std::optional<sketch_codes::Reading> whole;
    bool room_profile = false;  // picked as the room too: it is only the room
    // The room sketch: this item is the room, not a cabinet (its other
    // fields stay empty).
    std::optional<RoomDrawing> room;
};

// The marks and codes of one item from its frame, lines and texts; returns
// the reading's warnings.
std::vector<std::string> read_item(DrawnItem& item);
// The strings of an item's own texts.
std::vector<std::string> text_strings(const DrawnItem& item);
// A rectangle or L outline drawn wholly inside another at its level (in one
// sketch the other's profile is the ring round it; in another sketch the two
// footprints overlap): a text written inside the inner one is its own and
// not the outer one's too, so the outer one is built with its own codes
// alone, whatever becomes of the inner one. Run before read_item.
void keep_nested_texts(std::vector<DrawnItem>& items);

// One cabinet's dimensions and choices: the dialog's, under the texts'.
struct CabinetSpec {
    std::string name;
    double width = 60.0, height = 77.5, depth = 35.0;
    double thickness = 1.6, back = 0.6;
    sketch_codes::Interior interior = sketch_codes::Interior::StructureOnly;
    bool upper = false;
    sketch_codes::Construction construction = sketch_codes::Construction::Frameless;
    // The LED slot: asked for (the dialog's switch, or LED written); only an
    // upper is given one.
    bool lighting = false;
    std::optional<int> shelf_count, drawer_count;
    std::optional<sketch_codes::DrawerStyle> drawer_style;
    // A divided cabinet: the dividers' centres along its width, and the codes
    // of each compartment and its doors when one sets any.
    std::optional<std::vector<double>> dividers;
    std::optional<std::vector<std::optional<sketch_codes::Codes>>> compartment_plan;
    std::optional<std::vector<std::optional<int>>> door_plan;
    // The doors stop this much short of the left and right ends: an end that
    // meets a blind corner's front leaves that corner's door band free.
    std::array<double, 2> door_trim{0.0, 0.0};
    // A face frame's end stile stops this much short of the left and right
    // ends: at an inside corner, where the other run's face frame stands.
    std::array<double, 2> frame_trim{0.0, 0.0};
    // How high over this cabinet's bottom the fronts it stops short of at
    // each end reach (0: none): a tower's top door stops short too where
    // they reach up beside it.
    std::array<double, 2> trim_reach{0.0, 0.0};
};

// The dialog's sizes of the LED slot, cm.
struct SlotSizes {
    double width = 2.0, depth = 1.0, distance = 5.0;
};

// The smallest carcass the cabinet builders make, cm: a cabinet whose covers
// and filler zones would leave less keeps its drawn width without them.
inline constexpr double MIN_CABINET_CM = 12.0;
// The most drawn cabinets one plan takes, as one build picks at most that
// many profiles: the planners compare cabinets pairwise, so a plan of
// thousands would grow in memory with their square.
inline constexpr std::size_t MAX_CABINETS = 500;

// What the planning reads of the dialog and the active standard.
struct PlanSettings {
    CabinetSpec dialog;        // the dialog's cabinet
    SlotSizes slot;
    bool gola_grip = false;    // cabinetGolaHandle
    double gola_h = build_standard::BUILT_IN().gola.height;  // the standard's gola channel height (gola.height)
    bool mdf_covers = true;    // batchMdfCovers
    double cover_t = 1.8;      // mdfCoverThickness (the dialog opens on it)
    std::vector<double> stocked_cm;  // the board thicknesses the shop stocks (the standard's); none: unknown
    double door_t = standards::builtin_real("thickness.door");  // doorThickness
    // How the door step hangs a cabinet whose doors are not counted: the
    // dialog's door type (doorType) and the standard's widest single leaf.
    build_choices::DoorType door_type = build_choices::DoorType::Smart;
    double single_door_max_cm = build_standard::BUILT_IN().door.smart_single_max_cm;
    double ff_t = build_standard::BUILT_IN().faceframe.thick;  // ffThickness, else faceframe.thick
    // How far in from a face frame's ends its fronts start: the stile less
    // the overlay (ffStileWidth, overlayStyle, else the standard's faceframe).
    double ff_front_in = build_standard::BUILT_IN().faceframe.stile_w - build_standard::BUILT_IN().faceframe.partial_overlay;
    // Inset fronts (overlayStyle "Inset") sit inside a face frame, flush with
    // its front, rather than on it.
    bool ff_inset = false;
    // A cooker housing's oven fascia, which its handle stands before: as
    // wide as the standard's (cooker_plan.fascia_w), in the fronts' span
    // (the carcass less reveals.door_side_gap at each end).
    double oven_fascia_w = cooker_plan::Settings{}.fascia_w;
    double door_side_gap = build_standard::BUILT_IN().reveals.door_side_gap;
    double counter_t = covers::DEFAULT_COUNTER_T;  // counterThickness
    // The widest gap one slab bridges between two cabinets of a run, as the
    // countertop stage lays it (joinery.bridge_gap).
    double bridge_gap = build_standard::BUILT_IN().joinery.bridge_gap;
    bool countertop = true;    // batchCountertop
    bool appliances_placed = true;  // batchAppliances: the appliances, the free-hanging hoods among them, are placed
    int corner_shelf_count = 3;  // cornerShelfCount
    // The dialog's room group, when it has one: it lies over the standard's.
    std::optional<double> room_wall_t, room_height;
    // The standard's "island" section, read once; a refused one fails each
    // island with its reason.
    plan_settings::Section<::morvel::island::Settings> island;
    util::OrderedJson room_cfg = util::OrderedJson::object();    // the standard's "room" section
    // The standard's "appliances" section: the sizes of the free-hanging
    // hoods the doors beside them turn against.
    plan_settings::Section<::morvel::appliances::Settings> appliances;
};

// A line for the log, in the order the planning met it.
struct Note {
    bool warning = false;  // else info
    std::string text;
};

// How a rectangle's front was planned.
struct FrontPlan {
    enum class How { Drawn, Arrow, Tilted, Auto, Wall };
    How how = How::Drawn;
    std::optional<orient::Vec2> arrow;          // the arrow's direction; Wall: away from the wall
    std::optional<orient::OrientReport> report;  // an axis-aligned decision
    bool straight_run = false;                  // turned for a straight run
};

// An island's planning: its stone's frame, the carcass box drawn on it,
// what stands against each edge, the planner's plan, the partitions across
// the box (carcass frame) and the carcass to build.
struct IslandWork {
    island::IslandFrame frame;
    std::optional<util::Box> box;
    island::EdgeContacts contacts;
    island::IslandPlan plan;
    std::vector<double> dividers;
    sketch_codes::Codes box_codes;      // the codes written inside the box (a divided box: its whole's)
    // A divided box: each compartment's codes and doors, as a divided
    // cabinet's, when one sets any.
    std::optional<std::vector<std::optional<sketch_codes::Codes>>> compartments;
    std::optional<std::vector<std::optional<int>>> doors;
    CabinetSpec carcass;                // the carcass at its planned size
    sketch_codes::Codes carcass_codes;  // the box's codes with the stone's sink and hob
    // The compartments written DW: dishwasher gaps, as a run's, with no
    // carcass. The carcass is then built as the pieces between them, each
    // from `x0` along the carcass (its frame) with its own spec and codes,
    // their sides where the dividers beside the gaps stood; `gaps` are the
    // dishwashers' spans (x0, x1) there. Empty: the carcass is one piece.
    std::vector<std::size_t> dishwashers;
    struct Piece {
        double x0 = 0.0;
        CabinetSpec spec;
        sketch_codes::Codes codes;
    };
    std::vector<Piece> pieces;
    std::vector<std::array<double, 2>> gaps;
};

// One drawn profile through the planning.
struct CabinetPlan {
    std::string name;
    sketch_codes::ProfileRef where;
    std::optional<Frame> rect;  // the final frame (front and height planned)
    std::optional<std::array<Vec3, 6>> outline;
    bool triangle = false;  // drawn as three straight sides (an arrow's shape, not a cabinet's)
    std::vector<sketch_codes::PlacedText> texts;
    sketch_codes::Codes codes;
    std::optional<sketch_codes::CabinetKind> kind;
    CabinetSpec spec;
    bool planned_away = false;  // taken by a planner; its reason is among the failures or the passed over
    // Refused because a neighbour stands before its whole front: its place
    // stays closed, so the ends beside it are no exposed sides.
    bool front_closed = false;
    FrontPlan front;
    // Covers and fillers. The carcass stands in from the drawn left and
    // right sides by these widths: a full-height side cover, an upper's step
    // beside a tall unit's cover, a spacer zone.
    double inset_left = 0.0, inset_right = 0.0;
    std::optional<covers::Span> cover_left, cover_right;  // side covers, the cabinet's local z
    std::vector<std::string> covers_left_out;             // "left faces K2 right", ...
    bool cover_flush_left = false, cover_flush_right = false;  // the side cover starts at the carcass front
    double spacer_left = 0.0, spacer_right = 0.0;         // spacer zones beside the carcass
    bool spacer_full_left = false, spacer_full_right = false;  // a zone ending in line with its own run
    double spacer_scribe_left = 0.0, spacer_scribe_right = 0.0;  // a full zone's filler reaching on to its wall
    std::optional<covers::Span> strip_span;               // a drawn cover strip's world band
    bool strip_copy = false;                              // a drawn strip repeating an earlier one
    std::string strip_refused;                            // why a drawn strip is not built, when it is not
    std::optional<covers::SkinRecord> skin;               // an upper's bottom skin
    std::optional<corner_plan::CornerPlan> corner;        // an L or a blind corner
    // A fridge's sides against a tall neighbour (its surround leaves that
    // leg out), with the scan's trace; none where the scan failed (both legs
    // are built).
    std::optional<fridge_sides::TallSides> fridge_sides;
    std::string fridge_sides_error;                       // why the scan failed
    // A corner unit's build: an L's shelves (its CS code, else a shelf count
    // of its texts, else the dialog's corner shelf count); a blind corner's
    // front its neighbour blocks (the shoulder less its 5 cm clearance), and
    // whether its shoulder leaves no door opening between the carcass sides.
    int corner_shelves = 0;
    double corner_blocked = 0.0;
    bool corner_no_opening = false;
    // A wall cabinet coded HOOD: the cooker cabinets whose hob lies under it
    // (within its width, from 70 cm in front of it to 10 cm behind its
    // depth), in plan order, each with the hob's x in this cabinet's frame.
    // The build hangs the hood over the first of them that it built.
    std::vector<std::pair<std::size_t, double>> hood_hobs;
    std::vector<double> partitions;                       // along the final width, cm
    std::optional<IslandWork> island;
    // A lower unit of counter height carries a countertop slab; a wall
    // cabinet, a tall unit (a tall plain cabinet, a blind corner as high)
    // and every appliance housing carry none.
    bool counter_slab = false;
    // The summary lines that tell of the cabinet as built (what its doors'
    // swings meet, a bare back facing the room, a width kept without its
    // covers): told once it is built, since a cabinet refused or failed has
    // none of these to tell of.
    std::vector<std::string> built_lines;
    // The leaves whose swing the planning turned, in the cabinet's frame as
    // they are hinged, each with the angle it opens to and what its lines
    // call it ("door", "left door"); and whether the drawing wrote the hinge
    // side. The build turns them again against the appliances it places.
    struct SwungLeaf {
        door_swing::Leaf leaf;
        int opens_to = 95;
        std::string called;
    };
    std::vector<SwungLeaf> swung;
    bool hinge_written = false;
};

// Whether a planned cabinet is tall as the cover planner judges it.
bool is_tall(const CabinetPlan& c);

// The plan boxes a cabinet stands as: its rectangle, or an L-shaped corner
// unit's two arms (each from the L's outer corner); none when it has
// neither.
std::vector<Frame> standing_boxes(const CabinetPlan& o);

// Whether a TK text raises the cabinet onto a plinth: every floor-standing
// profile that writes one (a plain cabinet, an L corner unit, a fridge
// surround, an appliance tower, a dishwasher gap); a wall cabinet, an
// island (it reads its own TK) and a cover strip never.
bool raised_by_tk(const CabinetPlan& c);
// The plinth a raised cabinet gets under it, cm (0: none). A dishwasher
// gap is raised with its run but gets none: its machine stands on the
// floor, its own kick plate in the plinth's line.
double plinth_height(const CabinetPlan& c);

// The cabinet as its builder makes it: the drawn width less the strips its
// covers and spacer zones take, the dividers kept on their drawn lines; a
// filler's partitions only mark its zones.
CabinetSpec carcass_spec(const CabinetPlan& c);
// Where the carcass's left side stands: the drawn origin moved in by the
// left inset.
Vec3 carcass_origin(const CabinetPlan& c);

// The frame a cabinet's component is placed by in the build (its x and y the
// cabinet's width and depth directions, z up): a corner unit's by its corner
// plan, an island's at its carcass over the toe kick, a cover strip's at its
// band's foot, a plain cabinet's at its carcass origin, else the drawn one.
struct PlacedFrame {
    Vec3 o{}, x{1, 0, 0}, y{0, 1, 0}, z{0, 0, 1};
    Vec3 at(double a, double b, double c) const;
    Vec3 local(const Vec3& p) const;  // a world point in this frame
};
std::optional<PlacedFrame> placed_frame(const CabinetPlan& c);

// A blind corner's carcass in its corner plan's frame (the frame the covers
// are planned in): standing in from each covered end by the cover's inset,
// so that the covers keep the drawn line. The neighbour's (blocked) end
// takes no cover.
struct BlindCarcass {
    Vec3 origin{};
    double width = 0.0;
    std::optional<covers::Span> cover_left, cover_right;
};
// Requires a blind corner plan (corner set, not an L).
BlindCarcass blind_carcass(const CabinetPlan& c);

// What the room planner is told of the cabinets.
struct RoomCabinets {
    std::vector<room::Neighbour> records;
    std::vector<room::BaseBack> base_backs;
    std::vector<room::Upper> uppers;
};

// The room's planning: its plan when one is to be built, the warnings
// ("Room: ...") and the log lines.
struct RoomOutcome {
    sketch_codes::ProfileRef where;
    std::optional<room::RoomPlan> plan;
    std::vector<std::string> warnings;
    std::vector<Note> log;
};
// The room sketch planned against the cabinets' records: a boundary that is
// not level or does not close into straight walls gives one warning and no
// plan; the settings are the standard's room section with the dialog's room
// group laid over it (a wall thickness above 0, a height of 0 or more; a
// value beyond is warned about and the standard's kept).
RoomOutcome plan_room_drawing(const RoomDrawing& drawing, const RoomCabinets& cabinets, const PlanSettings& settings);

struct BatchPlan {
    std::vector<CabinetPlan> cabinets;  // every picked profile but the room, in pick order
    std::optional<Vec2> centroid;       // the layout centroid the fronts face
    bool corners_planned = false;       // the corner plan ran to its end
    std::vector<std::string> corner_lines;  // the corner plan's decisions
    std::vector<util::Segment> walls;  // inferred behind the floor-standing cabinets, and the drawn room's
    std::optional<RoomOutcome> room;    // a room was drawn
    std::vector<std::string> warnings;  // in the order met
    std::vector<std::pair<std::string, std::string>> failed;  // name, reason
    std::vector<std::pair<std::string, std::string>> skipped;
    std::vector<Note> log;
};

// The batch's plan. `items` holds the picked profiles in pick order, each
// made by read_item, and the room sketch when one is picked (the first item
// with a room drawing is the room; it is no cabinet).
BatchPlan plan_batch(const std::vector<DrawnItem>& items, const PlanSettings& settings);

}  // namespace morvel::batch_plan
