// CTest label: batch_plan
// The build's planning as tables of drawn profiles, without a host: fronts
// and partitions, heights, covers and fillers, corners, islands and the room,
// each as the build plans them.
#include "morvel/pure/plans/batch_plan.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <array>
#include <utility>
#include <optional>
#include <string>
#include <vector>

#include "morvel/pure/plans/appliances.h"
#include "util/text.h"

namespace {

using namespace morvel::batch_plan;
using morvel::sketch_codes::PlacedText;

// A rectangle drawn at (x, y, z), w wide along +X and d deep along +Y, its
// texts at its centre.
DrawnItem rect(const std::string& name, double x, double y, double w, double d, std::vector<std::string> texts = {},
               double z = 0.0) {
    DrawnItem item;
    item.name = name;
    item.where = {"Plan", std::nullopt};
    item.rect = Frame{{x, y, z}, {1, 0, 0}, {0, 1, 0}, w, d};
    for (auto& t : texts) item.texts.push_back({{x + w / 2, y + d / 2, z}, t});
    return item;
}

std::vector<DrawnItem> read(std::vector<DrawnItem> items) {
    for (auto& i : items) read_item(i);
    return items;
}

const CabinetPlan& named(const BatchPlan& p, const std::string& name) {
    for (const auto& c : p.cabinets)
        if (c.name == name) return c;
    throw std::runtime_error("no cabinet " + name);
}

bool warned(const BatchPlan& p, const std::string& needle) {
    return std::any_of(p.warnings.begin(), p.warnings.end(),
                       [&](const std::string& w) { return w.find(needle) != std::string::npos; });
}

void expect_frame(const Frame& f, Vec3 origin, Vec3 wdir, double width, double depth) {
    for (int k = 0; k < 3; ++k) {
        EXPECT_NEAR(f.origin[k], origin[k], 1e-9) << k;
        EXPECT_NEAR(f.wdir[k], wdir[k], 1e-9) << k;
    }
    EXPECT_NEAR(f.width, width, 1e-9);
    EXPECT_NEAR(f.depth, depth, 1e-9);
}

// Fronts: a lone rectangle keeps its frame; a straight run keeps the drawn
// front; an L of runs faces its inside; an arrow wins over the layout.
TEST(BatchPlanFronts, EachLayoutGivesTheFrameTheBuildUses) {
    {
        const auto p = plan_batch(read({rect("Lone", 100, 100, 60, 58)}), {});
        expect_frame(*named(p, "Lone").rect, {100, 100, 0}, {1, 0, 0}, 60, 58);
        EXPECT_EQ(named(p, "Lone").front.how, FrontPlan::How::Drawn);
    }
    {
        // Three abutting along X: no inside to face, the drawn front (-Y) stays.
        const auto p = plan_batch(read({rect("A", 0, 0, 60, 58), rect("B", 60, 0, 60, 58), rect("C", 120, 0, 60, 58)}), {});
        for (const char* n : {"A", "B", "C"}) {
            EXPECT_TRUE(named(p, n).front.straight_run) << n;
            EXPECT_NEAR(named(p, n).rect->ddir[1], 1.0, 1e-12) << n;
        }
    }
    {
        // A run along the back (y 240..300) and one along the left wall:
        // both face the layout's inside.
        const auto p = plan_batch(read({rect("Back1", 60, 240, 60, 60), rect("Back2", 120, 240, 60, 60),
                                        rect("Side", 0, 60, 60, 120)}),
                                  {});
        const auto& back = *named(p, "Back1").rect;
        EXPECT_NEAR(back.ddir[1], 1.0, 1e-12);  // front toward -Y, the inside
        const auto& side = *named(p, "Side").rect;
        EXPECT_NEAR(side.ddir[0], -1.0, 1e-12);  // front toward +X: its long side along the wall
        EXPECT_NEAR(side.width, 120.0, 1e-12);
        ASSERT_TRUE(p.centroid);
    }
    {
        // A triangle drawn inside points the front to +Y, away from the centroid.
        auto a = rect("Arrow", 0, 0, 60, 60);
        a.lines = {{20, 20, 0, 40, 20, 0}, {40, 20, 0, 30, 26, 0}, {30, 26, 0, 20, 20, 0}};
        const auto p = plan_batch(read({a, rect("Other", 0, 200, 60, 60)}), {});
        const auto& c = named(p, "Arrow");
        EXPECT_EQ(c.front.how, FrontPlan::How::Arrow);
        expect_frame(*c.rect, {60, 60, 0}, {-1, 0, 0}, 60, 60);
    }
}

// Partitions become dividers with their compartments' codes; a line that does
// not run front to back is told; a filler's partition marks its zone.
TEST(BatchPlanPartitions, DividersCompartmentsAndFillerZones) {
    auto divided = rect("Div", 0, 0, 90, 58);
    divided.texts = {{{10, 20, 0}, "3D"}, {{60, 20, 0}, "2 shelf"}, {{60, 30, 0}, "870mm"}};
    divided.lines = {{30, 0, 0, 30, 58, 0}, {0, 29, 0, 20, 29.5, 0}};
    auto filler = rect("Fill", 0, 0, 20, 58);
    filler.texts = {{{2, 20, 0}, "SP"}, {{10, 20, 0}, "720mm"}};
    filler.lines = {{5, 0, 0, 5, 58, 0}};
    struct Case {
        DrawnItem item;
        std::vector<double> dividers;
        double spacer_left;
        const char* warning;  // or none
    } cases[] = {
        {divided, {30.0}, 0.0, nullptr},
        {filler, {5.0}, 5.0, nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.item.name);
        const auto p = plan_batch(read({c.item}), {});
        const auto& cab = named(p, c.item.name);
        ASSERT_TRUE(cab.spec.dividers);
        EXPECT_EQ(*cab.spec.dividers, c.dividers);
        EXPECT_DOUBLE_EQ(cab.spacer_left, c.spacer_left);
        EXPECT_FALSE(warned(p, "has no partition line")) << (p.warnings.empty() ? "" : p.warnings[0]);
    }
    {   // A zone whose outer end stands against a wall is closed whole, its
        // filler scribed to the wall (on to one standing up to 2 cm off
        // it); a wall further off its end, or none, leaves the perpendicular
        // run's door plane open at its end.
        struct WallCase {
            const char* what;
            std::optional<double> wall_x;
            bool full;
            double scribe;
        };
        for (const WallCase& w : {WallCase{"against a wall", 0.0, true, 0.0}, WallCase{"a wall 1 cm off", -1.0, true, 1.0},
                                  WallCase{"a wall 1.9 cm off", -1.9, true, 1.9},
                                  WallCase{"a wall 0.3 cm into it", 0.3, true, 0.0},
                                  WallCase{"a wall 5 cm off", -5.0, false, 0.0},
                                  WallCase{"no room", std::nullopt, false, 0.0}}) {
            SCOPED_TRACE(w.what);
            std::vector<DrawnItem> items{filler, rect("Run", 20, 0, 60, 58)};
            if (w.wall_x) {
                DrawnItem room;
                room.name = "Room";
                RoomDrawing r;
                r.walls.push_back({{{-100.0, 58.0}, {200.0, 58.0}}});  // behind it
                r.walls.push_back({{{*w.wall_x, -100.0}, {*w.wall_x, 58.0}}});
                room.room = r;
                items.push_back(room);
            }
            const auto q = plan_batch(read(items), {});
            EXPECT_EQ(named(q, "Fill").spacer_full_left, w.full);
            EXPECT_NEAR(named(q, "Fill").spacer_scribe_left, w.scribe, 1e-9);
        }
    }
    {   // A filler's texts are its one carcass's, read as they were written:
        // of two that contradict across its zones, the first written holds.
        auto odd = filler;
        odd.texts = {{{15, 20, 0}, "3D"}, {{2, 20, 0}, "SP"}, {{2, 30, 0}, "2D"}};
        const auto q = plan_batch(read({odd}), {});
        EXPECT_EQ(named(q, "Fill").codes.drawer_count, 3);
        EXPECT_TRUE(warned(q, "\"2D\" contradicts \"3D\""));
        EXPECT_EQ(std::count_if(q.warnings.begin(), q.warnings.end(),
                                [](const std::string& w) { return w.find("contradicts") != std::string::npos; }),
                  1);
    }
    const auto p = plan_batch(read({divided}), {});
    const auto& d = named(p, "Div");
    ASSERT_TRUE(d.spec.compartment_plan);
    ASSERT_EQ(d.spec.compartment_plan->size(), 2u);
    EXPECT_EQ((*d.spec.compartment_plan)[0]->drawer_count, 3);
    EXPECT_EQ((*d.spec.compartment_plan)[1]->shelf_count, 2);
    EXPECT_DOUBLE_EQ(d.spec.height, 87.0);  // the whole cabinet's code
    EXPECT_EQ(d.spec.interior, morvel::sketch_codes::Interior::StructureOnly);  // the dialog's: interiors are the compartments'
    // The second line does not span the cabinet: no partition and no warning
    // (only lines that span it are partitions to be laid out).
    EXPECT_EQ(p.warnings.size(), 0u);
    // The filler's carcass is built beside its zone, without dividers.
    const auto fp = plan_batch(read({filler}), {});
    const auto carcass = carcass_spec(named(fp, "Fill"));
    EXPECT_DOUBLE_EQ(carcass.width, 15.0);
    EXPECT_FALSE(carcass.dividers);
    EXPECT_NEAR(carcass_origin(named(fp, "Fill"))[0], 5.0, 1e-12);
}

// A strip drawn wider than the thickest stocked board (a gap to a chimney
// breast filled with one strip) is not built, told with the width to draw;
// the cabinet beside it then covers its own end. A stocked one is built
// and stands for that cover.
TEST(BatchPlanCovers, AStripThickerThanEveryStockedBoardIsNotBuilt) {
    PlanSettings s;
    s.dialog.height = 72.0;
    s.stocked_cm = {0.6, 1.6, 1.8, 1.9, 5.0};
    struct Case {
        double width;
        bool built;
    } cases[] = {{1.8, true}, {5.0, true}, {10.0, false}};
    for (const auto& k : cases) {
        SCOPED_TRACE(k.width);
        const auto p = plan_batch(read({rect("Base", 0, 0, 60, 58, {"720mm 2DR"}), rect("Strip", 60, 0, k.width, 58, {"CVR"})}), s);
        const auto& strip = named(p, "Strip");
        EXPECT_EQ(strip.strip_span.has_value(), k.built);
        EXPECT_EQ(strip.strip_refused.empty(), k.built) << strip.strip_refused;
        if (!k.built) {
            EXPECT_EQ(strip.strip_refused,
                      "the cover strip is drawn 10.0 cm wide, so its panel would be 100 mm thick, thicker than any "
                      "board the shop stocks (it stocks 6, 16, 18, 19, 50 mm): draw the strip 1.8 cm wide for a 18 mm "
                      "panel");
        }
        const auto& base = named(p, "Base");
        EXPECT_EQ(bool(base.rect->wdir[0] > 0 ? base.cover_right : base.cover_left), !k.built);
    }
}

// A side run's end cabinet whose front runs along the back run's first
// cabinet's side (the corner square behind it a dead corner): the cover on
// that end stands before its doors only where nothing else stands, so with
// the back run beside it the cover starts at its carcass front, clear of
// that cabinet's side, top and stone; with nothing there it covers the
// doors' edges as every cover does.
TEST(BatchPlanCovers, CoverAtAnInsideCornerStaysOutOfTheOtherRun) {
    PlanSettings s;
    s.dialog.height = 72.0;
    struct Case {
        bool back_run;
        bool flush;
    } cases[] = {{true, true}, {false, false}};
    for (const auto& k : cases) {
        SCOPED_TRACE(k.back_run ? "back run beside the end" : "nothing beside the end");
        std::vector<DrawnItem> items{rect("Corner", 0, 460, 60, 60, {"720mm 2DR"}),
                                     rect("Side", 0, 380, 60, 80, {"870mm 2DR"}),
                                     rect("Side2", 0, 300, 60, 80, {"720mm 2DR"})};
        if (k.back_run)
            for (const double x : {60.0, 120.0}) items.push_back(rect("Back" + std::to_string(int(x)), x, 460, 60, 60, {"780mm 2DR"}));
        const auto p = plan_batch(read(items), s);
        const auto& side = named(p, "Side");
        ASSERT_NEAR(side.rect->wdir[1], 1.0, 1e-9) << "its right end toward the back run";
        ASSERT_TRUE(side.cover_right);
        EXPECT_EQ(side.cover_flush_right, k.flush);
        EXPECT_FALSE(side.cover_flush_left);
        EXPECT_FALSE(named(p, "Side2").cover_flush_left);
    }
}

// Z sets the bottom's height, TK raises a floor cabinet (not an upper).
TEST(BatchPlanHeights, ZAndToeKickTexts) {
    const auto p = plan_batch(read({rect("Z", 0, 0, 60, 35, {"UP", "Z1450"}), rect("TK", 200, 0, 60, 58, {"TK100"}),
                                    rect("UPTK", 400, 0, 60, 35, {"UP", "TK100"})}),
                              {});
    EXPECT_DOUBLE_EQ(named(p, "Z").rect->origin[2], 145.0);
    EXPECT_DOUBLE_EQ(named(p, "TK").rect->origin[2], 10.0);
    EXPECT_DOUBLE_EQ(named(p, "UPTK").rect->origin[2], 0.0);
}

// Covers: an exposed end is covered inside the drawn line; a drawn strip
// copied on another level is built once; a dishwasher gap takes the height
// of the cabinet it stands against; a carcass its filler zone would leave
// too narrow keeps its drawn width.
TEST(BatchPlanCovers, ExposedEndsStripsAndGaps) {
    PlanSettings s;
    s.dialog.height = 87.0;
    const auto p = plan_batch(read({rect("K1", 0, 0, 60, 58), rect("K2", 60, 0, 60, 58), rect("DW", 120, 0, 60, 58, {"DW"}),
                                    rect("S1", 180, 0, 2, 58, {"CVR"}), rect("S2", 180, 0, 2, 58, {"CVR"}, 145.0)}),
                              s);
    const auto& k1 = named(p, "K1");
    ASSERT_TRUE(k1.cover_left);
    EXPECT_DOUBLE_EQ(k1.cover_left->first, 0.0);
    EXPECT_DOUBLE_EQ(k1.inset_left, s.cover_t);
    EXPECT_FALSE(k1.cover_right);  // K2 stands against it
    EXPECT_DOUBLE_EQ(named(p, "DW").spec.height, 87.0);
    EXPECT_FALSE(named(p, "S1").strip_copy);
    EXPECT_TRUE(named(p, "S2").strip_copy);
    ASSERT_TRUE(named(p, "S1").strip_span);
    // A 20 cm filler with a 10 cm zone leaves less than the smallest carcass.
    auto slim = rect("Slim", 300, 0, 20, 58);
    slim.texts = {{{302, 20, 0}, "SP"}};
    slim.lines = {{310, 0, 0, 310, 58, 0}};
    const auto narrow = plan_batch(read({slim}), s);
    EXPECT_DOUBLE_EQ(named(narrow, "Slim").inset_left, 0.0);
    EXPECT_DOUBLE_EQ(named(narrow, "Slim").spacer_left, 0.0);
    // Told of it once it is built: a line of its own, not the plan's.
    const auto& told = named(narrow, "Slim").built_lines;
    EXPECT_FALSE(warned(narrow, "Slim is too narrow"));
    EXPECT_TRUE(std::any_of(told.begin(), told.end(), [](const std::string& l) {
        return l.find("Slim is too narrow for its covers and filler zones") != std::string::npos;
    }));
    // Covers switched off (NMC, or the dialog) take none.
    PlanSettings off = s;
    off.mdf_covers = false;
    EXPECT_FALSE(named(plan_batch(read({rect("K1", 0, 0, 60, 58), rect("K2", 60, 0, 60, 58)}), off), "K1").cover_left);
}

// Two cabinets meeting square in a corner: the one whose long front the other
// covers in part becomes a blind corner.
TEST(BatchPlanCorners, BlindCornerFromTwoRuns) {
    const auto p = plan_batch(read({rect("Long", 0, 240, 120, 60), rect("Leg", 0, 120, 60, 120)}), {});
    EXPECT_TRUE(p.corners_planned);
    const auto has_corner = std::any_of(p.cabinets.begin(), p.cabinets.end(),
                                        [](const CabinetPlan& c) { return c.corner && !c.corner->l_shape; });
    EXPECT_TRUE(has_corner) << (p.corner_lines.empty() ? "" : p.corner_lines.back());
}

// Islands: a hollow stone; the carcass box's codes are the carcass's; a text
// on another level above the box is no code of the island (it once was).
TEST(BatchPlanIslands, CarcassBoxCodesAreTheStonesOwn) {
    auto island = rect("Isl", 100, 100, 200, 100, {"ISLAND"});
    const auto hollow = plan_batch(read({island, rect("Run", 0, 340, 400, 60)}), {});
    const auto& h = named(hollow, "Isl");
    ASSERT_TRUE(h.island);
    ASSERT_TRUE(h.island->plan.frame_ok());
    EXPECT_TRUE(h.island->plan.built().hollow);
    EXPECT_EQ(h.island->carcass.interior, morvel::sketch_codes::Interior::StructureOnly);

    island.lines = {{110, 110, 0, 290, 110, 0}, {110, 165, 0, 290, 165, 0}, {110, 110, 0, 110, 165, 0},
                    {290, 110, 0, 290, 165, 0}};
    island.texts.push_back({{200, 130, 0}, "3 shelf"});
    const auto boxed = plan_batch(read({island, rect("Run", 0, 340, 400, 60)}), {});
    const auto& b = named(boxed, "Isl");
    ASSERT_TRUE(b.island && b.island->box);
    EXPECT_EQ(b.island->carcass.interior, morvel::sketch_codes::Interior::Shelf);
    EXPECT_EQ(b.island->carcass.shelf_count, 3);
    EXPECT_FALSE(b.island->carcass.upper);

    // A wall cabinet hung over the box: its texts are its own.
    const auto hung = plan_batch(read({island, rect("Run", 0, 340, 400, 60),
                                       rect("Over", 150, 110, 60, 35, {"UP", "2D"}, 145.0)}),
                                 {});
    EXPECT_EQ(named(hung, "Isl").island->carcass.interior, morvel::sketch_codes::Interior::Shelf);
    EXPECT_FALSE(named(hung, "Isl").island->carcass.drawer_count);
}

// Doors, drawers or shelves written on an island's stone outside a carcass
// box build nothing there: told, with the box to draw (a hollow island) or
// to write them in; the stone's own codes (its height, plinth, sink) are not.
TEST(BatchPlanIslands, CodesOnTheStoneOutsideItsBoxAreTold) {
    const auto hollow = plan_batch(read({rect("Isl", 100, 100, 200, 100, {"ISLAND", "2DR"}), rect("Run", 0, 340, 400, 60)}), {});
    EXPECT_TRUE(warned(hollow, "\"2DR\" is written on the island's stone, and builds nothing: with no carcass drawn "
                               "in construction lines the island is hollow; draw the carcass and write it inside it"));
    const auto own = plan_batch(read({rect("Isl", 100, 100, 200, 100, {"ISLAND", "900mm TK100 SINK"}),
                                      rect("Run", 0, 340, 400, 60)}),
                                {});
    EXPECT_FALSE(warned(own, "island's stone")) << (own.warnings.empty() ? "" : own.warnings.back());

    auto island = rect("Isl", 100, 100, 200, 100, {"ISLAND", "3 shelf"});
    island.lines = {{110, 110, 0, 290, 110, 0}, {110, 165, 0, 290, 165, 0}, {110, 110, 0, 110, 165, 0},
                    {290, 110, 0, 290, 165, 0}};
    island.texts.push_back({{200, 190, 0}, "3D NFP"});
    const auto boxed = plan_batch(read({island, rect("Run", 0, 340, 400, 60)}), {});
    EXPECT_TRUE(warned(boxed, "\"3D\", \"NFP\" are written on the island's stone outside its drawn carcass, and "
                              "build nothing: write them inside the carcass"));
    EXPECT_EQ(named(boxed, "Isl").island->carcass.interior, morvel::sketch_codes::Interior::Shelf);
}

// The island section is read once, before the planning: its settings plan
// every island; a section refused for a setting that is no number fails each
// island with the reason and plans the rest.
TEST(BatchPlanIslands, TheIslandSectionIsReadOnceForEveryIsland) {
    const auto items = read({rect("Isl", 100, 100, 200, 100, {"ISLAND"}), rect("Run", 0, 340, 400, 60)});
    PlanSettings high;
    high.island = morvel::plan_settings::read_section(util::OrderedJson{{"height", 95}}, morvel::island::read_settings);
    const auto planned = plan_batch(items, high);
    ASSERT_TRUE(named(planned, "Isl").island);
    EXPECT_EQ(named(planned, "Isl").island->plan.built().island_h, 95.0);

    PlanSettings bad;
    bad.island = morvel::plan_settings::read_section(util::OrderedJson{{"seat_min", "wide"}}, morvel::island::read_settings);
    const auto refused = plan_batch(items, bad);
    EXPECT_TRUE(named(refused, "Isl").planned_away);
    const std::pair<std::string, std::string> failure{"Isl", "island setting 'seat_min' is not a number: \"wide\""};
    EXPECT_NE(std::find(refused.failed.begin(), refused.failed.end(), failure), refused.failed.end());
    EXPECT_FALSE(named(refused, "Run").planned_away);
}

// A room drawn as a 400 x 300 rectangle from the origin.
DrawnItem room_400_by_300() {
    DrawnItem room;
    room.name = "Room";
    RoomDrawing r;
    r.where = {"Room", 0};
    r.edges = {{0, 0, 0, 400, 0, 0}, {400, 0, 0, 400, 300, 0}, {400, 300, 0, 0, 300, 0}, {0, 300, 0, 0, 0, 0}};
    room.room = r;
    return room;
}

// The room: planned against the cabinets' records; a profile picked as the
// room too is only the room; a boundary off level is told and builds none.
TEST(BatchPlanRoom, RoomFromItsDrawingAndTheCabinets) {
    DrawnItem room = room_400_by_300();
    room.room->texts = {{{200, 150, 0}, "CEILING2600"}};
    auto twice = rect("Twice", 0, 240, 60, 60, {"870mm"});
    twice.room_profile = true;
    const auto p = plan_batch(read({rect("K1", 60, 240, 60, 60, {"870mm"}), twice, room}), {});
    ASSERT_EQ(p.cabinets.size(), 2u);  // the room is no cabinet
    ASSERT_TRUE(p.room && p.room->plan);
    EXPECT_EQ(p.room->plan->walls.size(), 4u);
    EXPECT_TRUE(named(p, "Twice").planned_away);
    ASSERT_EQ(p.skipped.size(), 1u);
    EXPECT_EQ(p.skipped[0].second, "it is the room's profile");

    room.room->edges[1] = {400, 0, 0, 400, 300, 5};
    room.room->edges[2] = {400, 300, 5, 0, 300, 0};
    const auto tilted = plan_batch(read({rect("K1", 60, 240, 60, 60), room}), {});
    ASSERT_TRUE(tilted.room);
    EXPECT_FALSE(tilted.room->plan);
    EXPECT_TRUE(warned(tilted, "the room sketch is not level"));
}

// A room drawn as the ring of its walls' inside faces.
DrawnItem room_of(const std::vector<std::array<double, 2>>& ring) {
    DrawnItem room;
    room.name = "Room";
    RoomDrawing r;
    r.where = {"Room", 0};
    for (std::size_t i = 0; i < ring.size(); ++i) {
        const auto& a = ring[i];
        const auto& b = ring[(i + 1) % ring.size()];
        r.edges.push_back({a[0], a[1], 0, b[0], b[1], 0});
        r.walls.push_back({Vec2{a[0], a[1]}, Vec2{b[0], b[1]}});
    }
    room.room = r;
    return room;
}

// A cabinet on a room's 45 degree wall, its back on it and no arrow drawn:
// 80 wide along the wall and 60 deep, its front facing away from the wall,
// whichever corner its rectangle was read from.
TEST(BatchPlanFronts, ACabinetBackedOntoAnAngledWallFacesAwayFromIt) {
    const double h = std::sqrt(0.5);
    const Vec3 u{-h, h, 0}, n{-h, -h, 0};  // along the wall; into the room
    const Vec3 p0{350 + 40 * h, 310 - 40 * h, 0};  // on the wall
    auto at = [&](Vec3 q, Vec3 a, double ka, Vec3 b, double kb) {
        return Vec3{q[0] + a[0] * ka + b[0] * kb, q[1] + a[1] * ka + b[1] * kb, 0};
    };
    const Vec3 p2 = at(p0, u, 80, n, 60), p3 = at(p0, u, 80, n, 0);
    const DrawnItem room = room_of({{0, 0}, {400, 0}, {400, 260}, {300, 360}, {0, 360}});
    struct Case {
        const char* name;
        Frame drawn;
    } cases[] = {
        {"its front read on the wall", {p0, u, n, 80, 60}},
        {"its width read across the wall", {p3, n, {h, -h, 0}, 60, 80}},
        {"as it is built", {p2, {h, -h, 0}, {h, h, 0}, 80, 60}},
    };
    for (const auto& c : cases) {
        DrawnItem cab;
        cab.name = "Chamfer";
        cab.where = {"Plan", std::nullopt};
        cab.rect = c.drawn;
        const auto p = plan_batch(read({rect("Run", 0, 300, 80, 60), cab, room}), {});
        const auto& f = *named(p, "Chamfer").rect;
        EXPECT_NEAR(f.width, 80.0, 1e-9) << c.name;
        EXPECT_NEAR(f.depth, 60.0, 1e-9) << c.name;
        EXPECT_NEAR(f.ddir[0], h, 1e-9) << c.name;  // toward the wall: the front faces the room
        EXPECT_NEAR(f.ddir[1], h, 1e-9) << c.name;
        EXPECT_NEAR(f.origin[0], p2[0], 1e-9) << c.name;
        EXPECT_NEAR(f.origin[1], p2[1], 1e-9) << c.name;
        EXPECT_EQ(named(p, "Chamfer").front.how, FrontPlan::How::Wall) << c.name;
    }
}

// A cabinet on a chamfer wall beside a run's appliance tower, its left
// corner near the tower's side: its left cover starts at its carcass front
// where before its doors it would stand in the lane the tower's drawers are
// pulled through, and stands before its doors where its corner is clear of
// that lane.
TEST(BatchPlanCovers, ACoverOnAnAngledCabinetStaysOutOfTheRunsDrawerLane) {
    const double h = std::sqrt(0.5);
    const DrawnItem room = room_of({{0, 0}, {320, 0}, {320, 349}, {199, 470}, {0, 470}});
    struct Case {
        double corner_x;  // its front left corner's x; the tower's side at 180
        bool flush;
    } cases[] = {{180.36, true}, {187.4, false}};
    for (const auto& k : cases) {
        SCOPED_TRACE(k.corner_x);
        // Its back on the chamfer wall (x + y = 669), its front toward the room.
        const Vec3 q{k.corner_x, 669 - k.corner_x - 2 * 60 * h, 0};
        DrawnItem cab;
        cab.name = "Chamfer";
        cab.where = {"Plan", std::nullopt};
        cab.rect = Frame{q, {h, -h, 0}, {h, h, 0}, 60, 60};
        cab.texts.push_back({{q[0] + 30 * h + 30 * h, q[1] - 30 * h + 30 * h, 0}, "720mm 2DR"});
        const auto p = plan_batch(read({rect("Base1", 0, 410, 60, 60, {"720mm 2DR"}), rect("Base2", 60, 410, 60, 60, {"720mm 3D"}),
                                        rect("Tower", 120, 410, 60, 60, {"2100mm MO OV600 MW400"}), cab, room}),
                                  {});
        const auto& c = named(p, "Chamfer");
        ASSERT_NEAR(c.rect->ddir[0], h, 1e-9) << "its back on the wall";
        ASSERT_NEAR(c.rect->origin[0], k.corner_x, 1e-9) << "its left end toward the tower";
        ASSERT_TRUE(c.cover_left);
        EXPECT_EQ(c.cover_flush_left, k.flush);
        EXPECT_FALSE(c.cover_flush_right);
    }
}

// No front is turned into a wall of the room: where the layout's middle
// lies behind a run (wall units draw it toward the back wall, a cabinet off
// the run's line keeps it from being a straight run) or beyond a chimney
// breast, the cabinet faces away from the wall its back stands on. Each
// named cabinet ends with its back on the back wall (depth along +Y) and its
// drawn width along X; the rest keep their layout's front.
TEST(BatchPlanFronts, NoFrontFacesAWall) {
    const auto rect_room = room_of({{0, 0}, {400, 0}, {400, 300}, {0, 300}});
    // A breast 60 wide and 40 out of the back wall at x 380..440.
    const auto breast_room = room_of({{0, 0}, {500, 0}, {500, 300}, {440, 300}, {440, 260}, {380, 260}, {380, 300}, {0, 300}});
    std::vector<DrawnItem> behind;
    for (int k = 0; k < 4; ++k) {
        behind.push_back(rect("B" + std::to_string(k), 60.0 * k, 240, 60, 60, {"720mm 2DR"}));
        behind.push_back(rect("W" + std::to_string(k), 60.0 * k, 265, 60, 35, {"UP 720mm 2DR"}, 145));
    }
    behind.push_back(rect("Off", 300, 200, 60, 60, {"720mm 2DR"}));
    behind.push_back(rect_room);
    // A window box in the back wall at x 15..145: the outline's piece there
    // stands behind the box (y 270), its sketch line runs on at y 300.
    auto window_room = room_of({{0, 0}, {400, 0}, {400, 300}, {0, 300}});
    window_room.room->walls = {{Vec2{0, 0}, Vec2{400, 0}},     {Vec2{400, 0}, Vec2{400, 300}},
                               {Vec2{400, 300}, Vec2{145, 300}}, {Vec2{145, 300}, Vec2{145, 270}},
                               {Vec2{145, 270}, Vec2{15, 270}},  {Vec2{15, 270}, Vec2{15, 300}},
                               {Vec2{15, 300}, Vec2{0, 300}},    {Vec2{0, 300}, Vec2{0, 0}}};
    std::vector<DrawnItem> under_window = behind;
    under_window.back() = window_room;
    struct Case {
        const char* name;
        std::vector<DrawnItem> items;
        std::vector<std::pair<const char*, double>> backed;  // cabinet, its width
    } cases[] = {
        {"the same under a window box", under_window, {{"B0", 60}, {"B1", 60}, {"B2", 60}}},
        {"the middle behind a run, its first cabinet square in the corner", behind,
         {{"B0", 60}, {"B1", 60}, {"B2", 60}, {"B3", 60}, {"W0", 60}, {"W3", 60}}},
        {"a near-square cabinet beyond a chimney breast",
         {rect("R1", 200, 240, 60, 60, {"720mm"}), rect("R2", 260, 240, 60, 60, {"720mm"}),
          rect("R3", 320, 240, 60, 60, {"720mm"}), rect("Beyond", 440, 240, 55, 60, {"720mm 2DR"}), breast_room},
         {{"R1", 60}, {"Beyond", 55}}},
        {"a cabinet 10 cm before a chimney breast's side",
         {rect("Near", 310, 240, 60, 60, {"720mm 3D"}), rect("E1", 440, 240, 60, 60, {"720mm 3D"}), breast_room},
         {{"Near", 60}, {"E1", 60}}},
    };
    for (const auto& c : cases) {
        const auto p = plan_batch(read(c.items), {});
        for (const auto& [name, width] : c.backed) {
            const auto& f = *named(p, name).rect;
            EXPECT_NEAR(f.ddir[1], 1.0, 1e-9) << c.name << ": " << name;
            EXPECT_NEAR(std::abs(f.wdir[0]), 1.0, 1e-9) << c.name << ": " << name;
            EXPECT_NEAR(f.width, width, 1e-9) << c.name << ": " << name;
            EXPECT_NEAR(f.origin[1] + f.depth, 300.0, 1e-9) << c.name << ": " << name;
            for (const auto& l : named(p, name).built_lines)
                EXPECT_EQ(l.find("back faces the room"), std::string::npos) << c.name << ": " << l;
        }
    }
    // The cabinet off the run keeps the front the layout gives it.
    const auto p = plan_batch(read(behind), {});
    EXPECT_NE(named(p, "Off").front.how, FrontPlan::How::Wall);
}

// An L outline drawn with its corners in loop order, its texts inside its
// corner square.
DrawnItem l_outline(const std::string& name, std::array<Vec3, 6> corners, std::vector<std::string> texts = {}) {
    DrawnItem item;
    item.name = name;
    item.where = {"Plan", std::nullopt};
    item.outline = corners;
    for (auto& t : texts) item.texts.push_back({{corners[0][0] + 10, corners[0][1] + 10, 0}, t});
    return item;
}

// A cabinet drawn deeper than wide, with no arrow, faces away from the wall
// its back stands on, or across the run it joins where it stands on none:
// at the end of a side run beside an L corner unit's arm (with a room and
// without), alone against a side wall, and tilted on a 45 degree wall. Each
// ends 40 wide and 60 deep, its front toward `front`, its back at `back`
// (the plan point its back edge's middle lies on).
TEST(BatchPlanFronts, ACabinetDeeperThanWideFacesAwayFromItsWall) {
    const double h = std::sqrt(0.5);
    const Vec3 u{-h, h, 0}, n{-h, -h, 0};          // along the chamfer wall; into the room
    const Vec3 q0{350 + 20 * h, 310 - 20 * h, 0};  // on the chamfer wall, 40 along it to q0 + 40u
    const std::array<Vec3, 6> l{Vec3{0, 260, 0}, {60, 260, 0}, {60, 300, 0}, {100, 300, 0}, {100, 360, 0}, {0, 360, 0}};
    const auto room = room_of({{0, 0}, {400, 0}, {400, 360}, {0, 360}});
    const auto chamfer_room = room_of({{0, 0}, {400, 0}, {400, 260}, {300, 360}, {0, 360}});
    auto back_run = [](std::vector<DrawnItem> items) {
        items.push_back(rect("B1", 100, 300, 60, 60, {"720mm 2DR"}));
        items.push_back(rect("B2", 160, 300, 80, 60, {"720mm 2DR"}));
        return items;
    };
    DrawnItem tilted;
    tilted.name = "End";
    tilted.where = {"Plan", std::nullopt};
    tilted.rect = Frame{{q0[0] + 40 * u[0], q0[1] + 40 * u[1], 0}, n, {h, -h, 0}, 60, 40};  // its long side across the wall
    struct Case {
        const char* name;
        std::vector<DrawnItem> items;
        Vec2 front, back;
    } cases[] = {
        {"beside an L unit's arm, in a room",
         back_run({l_outline("L", l, {"720mm"}), rect("End", 0, 220, 60, 40, {"720mm 2DR"}), room}), {1, 0}, {0, 240}},
        {"beside an L unit's arm, no room drawn",
         back_run({l_outline("L", l, {"720mm"}), rect("End", 0, 220, 60, 40, {"720mm 2DR"})}), {1, 0}, {0, 240}},
        {"alone against the side wall", back_run({rect("End", 0, 100, 60, 40, {"720mm 2DR"}), room}), {1, 0}, {0, 120}},
        {"tilted on the chamfer wall", back_run({tilted, chamfer_room}), {-h, -h},
         {q0[0] + 20 * u[0], q0[1] + 20 * u[1]}},
    };
    for (const auto& c : cases) {
        const auto p = plan_batch(read(c.items), {});
        const auto& e = named(p, "End");
        ASSERT_TRUE(e.rect) << c.name;
        EXPECT_FALSE(e.planned_away) << c.name;
        const auto& f = *e.rect;
        EXPECT_NEAR(f.width, 40.0, 1e-9) << c.name;
        EXPECT_NEAR(f.depth, 60.0, 1e-9) << c.name;
        EXPECT_NEAR(-f.ddir[0], c.front[0], 1e-9) << c.name;
        EXPECT_NEAR(-f.ddir[1], c.front[1], 1e-9) << c.name;
        const double bx = f.origin[0] + 20 * f.wdir[0] + 60 * f.ddir[0], by = f.origin[1] + 20 * f.wdir[1] + 60 * f.ddir[1];
        EXPECT_NEAR(bx, c.back[0], 1e-9) << c.name;
        EXPECT_NEAR(by, c.back[1], 1e-9) << c.name;
        for (const auto& [who, why] : p.failed) EXPECT_NE(who, "End") << c.name << ": " << why;
    }
}

// A cabinet drawn through a wall is not built, with the mend: one reaching
// past the outline, one a chimney breast's corner stands inside. One with
// its back on the wall's line, or beside the breast, is built.
TEST(BatchPlanRoom, ACabinetDrawnThroughAWallIsNotBuilt) {
    // A breast 60 wide and 40 out of the back wall at x 380..440.
    const auto room = room_of({{0, 0}, {500, 0}, {500, 300}, {440, 300}, {440, 260}, {380, 260}, {380, 300}, {0, 300}});
    struct Case {
        const char* name;
        DrawnItem cabinet;
        bool built;
    } cases[] = {
        {"its back on the wall", rect("K", 100, 240, 60, 60, {"720mm 2DR"}), true},
        {"beside the breast", rect("K", 320, 240, 60, 60, {"2000mm 2DR"}), true},
        {"its back 3 cm into the wall", rect("K", 100, 243, 60, 60, {"720mm 2DR"}), false},
        {"20 cm into the breast", rect("K", 340, 240, 60, 60, {"2000mm 2DR"}), false},
        {"a wall unit over the breast", rect("K", 390, 265, 40, 35, {"UP 720mm DR"}, 145), false},
    };
    for (const auto& c : cases) {
        const auto p = plan_batch(read({rect("Run", 0, 240, 60, 60, {"720mm"}), c.cabinet, room}), {});
        EXPECT_EQ(!named(p, "K").planned_away, c.built) << c.name;
        EXPECT_EQ(std::any_of(p.skipped.begin(), p.skipped.end(),
                              [](const auto& s) { return s.first == "K" && s.second.find("through a wall") != std::string::npos; }),
                  !c.built)
            << c.name;
        EXPECT_FALSE(named(p, "Run").planned_away) << c.name;
    }
}

// Nothing stands through the ceiling: a cabinet whose top would pass it
// keeps its bottom and is built up to it, told once built; one left lower
// than a carcass can be is not built, with the mend; a cover strip beside a
// tall unit stops at the ceiling with it. A cabinet under it is untouched.
TEST(BatchPlanRoom, NothingStandsThroughTheCeiling) {
    auto room = room_of({{0, 0}, {500, 0}, {500, 300}, {0, 300}});
    room.room->texts = {{{250, 150, 0}, "CEILING2200"}};
    const auto p = plan_batch(read({rect("Hung high", 0, 265, 60, 35, {"UP Z1400 900mm 2DR"}, 145),
                                    rect("Under", 60, 265, 60, 35, {"UP Z1450 720mm 2DR"}, 145),
                                    rect("No room", 120, 265, 60, 35, {"UP Z2150 360mm DR"}, 145),
                                    rect("Eleven left", 180, 265, 60, 35, {"UP Z2090 360mm DR"}, 145),
                                    rect("Twelve left", 240, 265, 60, 35, {"UP Z2080 360mm DR"}, 145),
                                    rect("Tall", 300, 240, 60, 60, {"2400mm 2DR 5 shelf"}),
                                    rect("Strip", 360, 240, 1.8, 60, {"CVR"}), room}),
                              {});
    struct Case {
        const char* name;
        double height;  // as built; 0: not built
        const char* told;
    } cases[] = {
        {"Hung high", 80.0, "is built 80.0 cm high, up to the ceiling at 220.0 cm: at its written 90.0 cm it would "
                            "stand 10.0 cm through it"},
        {"Under", 72.0, nullptr},
        {"No room", 0.0, "its bottom at 215.0 cm leaves 5.0 cm under the ceiling at 220.0 cm"},
        // The least a carcass is built at, and under it (which its builder
        // failed on).
        {"Eleven left", 0.0, "leaves 11.0 cm under the ceiling"},
        {"Twelve left", 12.0, "is built 12.0 cm high, up to the ceiling"},
        {"Tall", 220.0, "is built 220.0 cm high, up to the ceiling"},
    };
    for (const auto& c : cases) {
        const auto& cab = named(p, c.name);
        const auto& lines = cab.built_lines;
        const bool told_built = std::any_of(lines.begin(), lines.end(), [&](const std::string& l) {
            return c.told && l.find(c.told) != std::string::npos && l.find(c.name) != std::string::npos;
        });
        if (c.height > 0) {
            EXPECT_FALSE(cab.planned_away) << c.name;
            EXPECT_NEAR(cab.spec.height, c.height, 1e-9) << c.name;
            EXPECT_EQ(told_built, c.told != nullptr) << c.name;
            if (!c.told) {
                EXPECT_TRUE(lines.empty()) << c.name;
            }
        } else {
            EXPECT_TRUE(cab.planned_away) << c.name;
            EXPECT_TRUE(std::any_of(p.skipped.begin(), p.skipped.end(), [&](const auto& s) {
                return s.first == c.name && s.second.find(c.told) != std::string::npos;
            })) << c.name;
        }
    }
    const auto& strip = named(p, "Strip");
    ASSERT_TRUE(strip.strip_span);
    EXPECT_NEAR(strip.strip_span->second, 220.0, 1e-9);
}

// A cabinet drawn on a sketch that hangs (a wall-cabinet sketch) is a wall
// unit, told when UP is not written; on the floor, or with UP, nothing is told.
// UP on the floor of a drawn room with no Z builds a floor cabinet, told.
TEST(BatchPlanHeights, ACabinetOnAHangingSketchIsAWallUnit) {
    struct Case {
        const char* name;
        double z;
        std::vector<std::string> texts;
        bool upper, told;
    } cases[] = {
        {"145 cm up, no UP", 145, {"720mm 2DR"}, true, true},
        {"145 cm up, UP written", 145, {"UP 720mm 2DR"}, true, false},
        {"on the floor, Z1450 written", 0, {"Z1450 720mm 2DR"}, true, true},
        {"on the floor", 0, {"720mm 2DR"}, false, false},
        {"a cover strip up there finds its own height", 145, {"CVR"}, false, false},
    };
    for (const auto& c : cases) {
        const auto p = plan_batch(read({rect("K", 0, 300, 80, 35, c.texts, c.z), rect("L", 80, 300, 80, 35, {"UP"}, 145)}), {});
        EXPECT_EQ(named(p, "K").spec.upper, c.upper) << c.name;
        EXPECT_EQ(named(p, "K").counter_slab, false || (!c.upper && !c.texts[0].starts_with("CVR"))) << c.name;
        EXPECT_EQ(warned(p, "with no UP: built as a wall unit"), c.told) << c.name;
    }
    // With no room drawn the sketch plane is no floor: a wall cabinet built
    // alone is drawn there.
    for (const bool with_room : {true, false}) {
        std::vector<DrawnItem> items{rect("K", 0, 300, 80, 35, {"UP 780mm 2DR"})};
        if (with_room) items.push_back(room_of({{0, 0}, {400, 0}, {400, 335}, {0, 335}}));
        const auto p = plan_batch(read(items), {});
        EXPECT_EQ(named(p, "K").spec.upper, !with_room) << with_room;
        EXPECT_EQ(warned(p, "UP is written, but it stands on the floor with no Z"), with_room) << with_room;
    }
}

// A line that tells of a cabinet as built waits for it to be built: a bare
// back facing the room is the cabinet's own line, not the plan's warning.
TEST(BatchPlanRoom, ABareBackIsToldOfTheCabinetOnceBuilt) {
    DrawnItem room = room_400_by_300();
    room.room->walls = {{Vec2{0, 0}, Vec2{400, 0}}, {Vec2{400, 0}, Vec2{400, 300}}, {Vec2{400, 300}, Vec2{0, 300}},
                        {Vec2{0, 300}, Vec2{0, 0}}};
    const auto p = plan_batch(read({rect("Run", 0, 240, 80, 60, {"720mm"}), rect("Free", 150, 100, 80, 60, {"720mm"}), room}), {});
    EXPECT_FALSE(warned(p, "back faces the room"));
    const auto& lines = named(p, "Free").built_lines;
    EXPECT_EQ(std::count_if(lines.begin(), lines.end(),
                            [](const std::string& l) { return l.find("Free's back faces the room") != std::string::npos; }),
              1);
    for (const auto& l : named(p, "Run").built_lines) EXPECT_EQ(l.find("back faces the room"), std::string::npos) << l;
}

// The texts' profile names every warning; an unknown code is told once.
// A corner rectangle whose codes claim it (a door count, an interior) is no
// blind corner: the summary says which code turned the corner plan off; a
// height alone leaves it a corner, and so does a rectangle whose neighbour
// covers its whole front (no corner to lose).
TEST(BatchPlanCorners, CodesThatTurnCornerPlanningOffAreNamed) {
    struct Case {
        std::vector<std::string> texts;
        bool corner;
        const char* named;  // in the warning, or none
    } cases[] = {
        {{"720mm"}, true, nullptr},
        {{"720mm DR"}, false, "\"DR\""},
        {{"720mm 2 shelf"}, false, "\"2 shelf\""},
        {{"SINK740", "2DR"}, false, "\"SINK740\", \"2DR\""},
        {{"720 2DR"}, false, "\"2DR\""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.texts.front());
        const auto p = plan_batch(read({rect("Long", 0, 300, 110, 60, c.texts), rect("Leg", 0, 240, 60, 60)}), {});
        EXPECT_EQ(named(p, "Long").corner.has_value(), c.corner);
        const auto turned_off = std::count_if(p.warnings.begin(), p.warnings.end(), [](const std::string& w) {
            return w.find("turn corner planning off") != std::string::npos;
        });
        EXPECT_EQ(turned_off, c.named ? 1 : 0);
        if (c.named) {
            EXPECT_TRUE(warned(p, "Long (sketch \"Plan\")"));
            EXPECT_TRUE(warned(p, c.named));
            EXPECT_TRUE(warned(p, "against Leg"));
        }
    }
    // Two coded rectangles back to back: a stack, never a corner, no word.
    const auto stack = plan_batch(read({rect("A", 0, 300, 120, 60, {"2DR"}), rect("B", 0, 240, 120, 60, {"2DR"})}), {});
    EXPECT_FALSE(warned(stack, "turn corner planning off"));
}

// A corner box written with its height alone whose neighbour is left out
// (too low for a carcass) is built as an ordinary cabinet, and the summary
// says so, naming the neighbour's sketch; the corner in the back run or in
// the side run alike. Mended, the neighbour makes it the blind corner.
TEST(BatchPlanCorners, ACornerAgainstANeighbourNotBuiltIsTold) {
    struct Case {
        const char* name;
        DrawnItem corner, neighbour;
        bool built_corner;
    } cases[] = {
        {"back run", rect("Long", 0, 300, 105, 60, {"720mm TK100 OAK"}), rect("Leg", 0, 220, 60, 80, {"10cm NFF 2DR"}),
         false},
        {"side run", rect("Long", 0, 250, 60, 90, {"720"}), rect("Leg", 60, 280, 60, 60, {"10cm 2DR 3D MC"}), false},
        {"neighbour mended", rect("Long", 0, 250, 60, 90, {"720"}), rect("Leg", 60, 280, 60, 60, {"720mm 2DR 3D"}),
         true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto p = plan_batch(read({c.corner, c.neighbour}), {});
        EXPECT_EQ(named(p, "Long").corner.has_value(), c.built_corner);
        EXPECT_EQ(named(p, "Leg").planned_away, !c.built_corner);
        const auto told = std::count_if(p.warnings.begin(), p.warnings.end(), [](const std::string& w) {
            return w.find("Long (sketch \"Plan\"): it is built as an ordinary cabinet and not as a blind corner: "
                          "the cabinet of sketch \"Plan\" whose end would cover its front is not built (its line "
                          "says why); mend that cabinet to build the blind corner") != std::string::npos;
        });
        EXPECT_EQ(told, c.built_corner ? 0 : 1) << util::join(p.warnings, "\n");
    }
}

// The countertop lies on the lower run: a plain cabinet of counter height
// and a blind corner carry a slab; a tall plain unit, a wall cabinet and the
// appliance housings carry none.
TEST(BatchPlanSlabs, OnlyTheLowerRunCarriesAStone) {
    const auto p = plan_batch(read({rect("Corner", 0, 300, 110, 60, {"720mm"}), rect("Leg", 0, 240, 60, 60, {"720mm 3D"}),
                                    rect("Base", 110, 300, 60, 60, {"720mm 2DR"}),
                                    rect("Tall", 170, 300, 60, 60, {"2200mm 5 shelf 2DR"}),
                                    rect("Tower", 230, 300, 60, 60, {"2200mm MO"}),
                                    rect("Fridge", 290, 300, 70, 60, {"2200mm F400"}),
                                    rect("Wall", 110, 325, 60, 35, {"UP Z1450 720mm DR"})}),
                              {});
    ASSERT_TRUE(named(p, "Corner").corner);
    for (const auto& [name, slab] : std::vector<std::pair<std::string, bool>>{
             {"Corner", true}, {"Leg", true}, {"Base", true}, {"Tall", false}, {"Tower", false}, {"Fridge", false},
             {"Wall", false}}) {
        EXPECT_EQ(named(p, name).counter_slab, slab) << name;
    }
}

// The two neighbours of an L-shaped corner unit stand against it: neither
// side facing the L is exposed, so neither carcass narrows for a cover.
TEST(BatchPlanCovers, ASideAgainstAnLCornerUnitIsNotExposed) {
    const auto p = plan_batch(
        read({l_outline("L", {Vec3{0, 260, 0}, {60, 260, 0}, {60, 300, 0}, {100, 300, 0}, {100, 360, 0}, {0, 360, 0}},
                        {"720mm"}),
              rect("Sink", 100, 300, 80, 60, {"720mm SINK740 2DR"}), rect("Drawers", 0, 180, 60, 80, {"720mm 3D"})}),
        {});
    ASSERT_TRUE(named(p, "L").corner && named(p, "L").corner->l_shape);
    const auto& sink = named(p, "Sink");
    const auto& drawers = named(p, "Drawers");
    // The sink's front runs along +X; the drawers face +X from the left wall.
    const bool sink_left = sink.rect->wdir[0] > 0;
    EXPECT_FALSE(sink_left ? sink.cover_left : sink.cover_right) << "the sink's side against the L";
    EXPECT_TRUE(sink_left ? sink.cover_right : sink.cover_left) << "its free end is still covered";
    EXPECT_DOUBLE_EQ(carcass_spec(sink).width, 80.0 - 1.8);
    const double toward_l = drawers.rect->wdir[1];  // +1: its right side faces the L
    EXPECT_FALSE(toward_l > 0 ? drawers.cover_right : drawers.cover_left) << "the drawers' side against the L";
}

// A cabinet whose front faces an L corner unit's arm end would be built
// with its doors through the L: it is refused, with the L named, as a
// rectangle's end covering it is; one beside the arm's end is built.
TEST(BatchPlanCorners, AFrontAgainstAnLCornerUnitsEndIsRefused) {
    const std::array<Vec3, 6> l{Vec3{0, 260, 0}, {60, 260, 0}, {60, 300, 0}, {100, 300, 0}, {100, 360, 0}, {0, 360, 0}};
    auto facing = rect("Facing", 0, 215, 60, 45, {"720mm 2DR"});
    facing.lines = {{20, 235, 0, 40, 235, 0}, {40, 235, 0, 30, 241, 0}, {30, 241, 0, 20, 235, 0}};  // front to +Y
    const auto p = plan_batch(read({l_outline("L", l, {"720mm"}), facing}), {});
    ASSERT_TRUE(named(p, "L").corner && named(p, "L").corner->l_shape);
    ASSERT_NEAR(named(p, "Facing").rect->ddir[1], -1.0, 1e-9) << "its front toward the L's end";
    EXPECT_TRUE(named(p, "Facing").planned_away);
    const bool told = std::any_of(p.failed.begin(), p.failed.end(), [](const auto& f) {
        return f.first == "Facing" && f.second.find("its front is covered by L for 60 cm") != std::string::npos;
    });
    EXPECT_TRUE(told);
    // Beside the arm's end, its front along the wall: built.
    const auto beside = plan_batch(read({l_outline("L", l, {"720mm"}), rect("Beside", 0, 180, 60, 80, {"720mm 3D"})}), {});
    EXPECT_FALSE(named(beside, "Beside").planned_away);
}

// An upper hung beside a tall unit's partial flank cover steps in by the
// cover, and so does its bottom skin: the joined skin stops at the panel.
// A wall unit hung against a tall unit's flank over a base run steps in by
// the cover, carcass and skin, whether the tall unit owns its side or tops
// out beside its lower part; above such a tall unit the wall unit's own cover
// stands in the plane of the flank's.
TEST(BatchPlanCovers, TheBottomSkinStopsAtATallUnitsFlankCover) {
    struct Case {
        const char* name;
        const char* tall;
        const char* wall;
        std::optional<double> own_from;  // the wall unit's own cover on that side, from
    };
    const Case cases[] = {
        {"the tall unit owns the side", "2200mm MO", "UP Z1450 720mm DR", std::nullopt},
        {"the tall unit tops out 40 cm up the wall unit", "2000mm 2DR", "UP Z1500 900mm DR", 50.0},
    };
    for (const auto& k : cases)
        for (const bool tall_left : {false, true}) {
            SCOPED_TRACE(std::string(k.name) + (tall_left ? ", tall unit on the left" : ""));
            const double base_x = tall_left ? 60 : 0, tall_x = tall_left ? 0 : 60;
            const auto p = plan_batch(read({rect("Base", base_x, 300, 60, 60, {"720mm 2DR"}),
                                            rect("Tall", tall_x, 300, 60, 60, {k.tall}),
                                            rect("Wall", base_x, 325, 60, 35, {k.wall})}),
                                      {});
            const auto& wall = named(p, "Wall");
            ASSERT_TRUE(wall.skin);
            EXPECT_DOUBLE_EQ(tall_left ? wall.inset_left : wall.inset_right, 1.8);
            EXPECT_DOUBLE_EQ(wall.skin->W, 60.0 - 1.8);
            EXPECT_DOUBLE_EQ(wall.skin->pos[0], base_x + (tall_left ? 1.8 : 0.0));
            const auto& own = tall_left ? wall.cover_left : wall.cover_right;
            EXPECT_EQ(own.has_value(), k.own_from.has_value());
            if (own && k.own_from) {
                EXPECT_DOUBLE_EQ(own->first, *k.own_from);
            }
            const auto& flank = tall_left ? named(p, "Tall").cover_right : named(p, "Tall").cover_left;
            ASSERT_TRUE(flank);
            EXPECT_DOUBLE_EQ(flank->first, 72.0 + 4.0);
        }
}

TEST(BatchPlanItems, ReadItemGivesCodesOrLeavesThemToTheCompartments) {
    auto plain = rect("P", 0, 0, 60, 58, {"3D", "XYZ"});
    const auto warnings = read_item(plain);
    ASSERT_EQ(warnings.size(), 1u);
    EXPECT_NE(warnings[0].find("unknown code \"XYZ\""), std::string::npos);
    EXPECT_EQ(plain.codes.drawer_count, 3);
    auto parted = rect("Q", 0, 0, 60, 58, {"3D"});
    parted.lines = {{30, 0, 0, 30, 58, 0}};
    EXPECT_TRUE(read_item(parted).empty());
    EXPECT_EQ(parted.partition_lines.size(), 1u);
    EXPECT_FALSE(parted.codes.from_texts);  // read per compartment once the front is planned
}

// TK raises every floor-standing profile alike, so that one run keeps one
// stone level: a plain cabinet, a fridge surround, a tower, a dishwasher gap
// and an L corner unit; the gap gets no plinth (its machine stands on the
// floor), and one written without TK rises with the cabinet it stands
// against; a strip and an island are never raised by it.
TEST(BatchPlanHeights, TkRaisesEveryFloorStandingKindAlike) {
    const auto p = plan_batch(
        read({rect("Base", 100, 300, 60, 60, {"720mm", "TK100"}), rect("Fridge", 160, 300, 70, 60, {"2150mm", "F", "TK100"}),
              rect("Tower", 230, 300, 60, 60, {"2150mm", "MO", "TK100"}), rect("DW", 290, 300, 60, 60, {"DW", "TK100"}),
              rect("Bare DW", 600, 300, 60, 60, {"DW"}), rect("Base 2", 660, 300, 60, 60, {"720mm", "TK100"}),
              rect("Strip", 350, 300, 1.8, 60, {"CVR", "TK100"}), rect("Island", 100, 0, 200, 100, {"ISLAND", "TK100"}),
              l_outline("L", {Vec3{0, 260, 0}, {60, 260, 0}, {60, 300, 0}, {100, 300, 0}, {100, 360, 0}, {0, 360, 0}},
                        {"720mm", "TK100"})}),
        {});
    struct Case {
        const char* name;
        double z, plinth;
    };
    for (const Case& c : {Case{"Base", 10, 10}, {"Fridge", 10, 10}, {"Tower", 10, 10}, {"DW", 10, 0}, {"Bare DW", 10, 0},
                          {"Strip", 0, 0},
                          {"Island", 0, 0}}) {
        EXPECT_DOUBLE_EQ(named(p, c.name).rect->origin[2], c.z) << c.name;
        EXPECT_DOUBLE_EQ(plinth_height(named(p, c.name)), c.plinth) << c.name;
    }
    const auto& l = named(p, "L");
    ASSERT_TRUE(l.corner && l.corner->l_shape);
    EXPECT_DOUBLE_EQ(l.corner->origin[2], 10.0);
    EXPECT_DOUBLE_EQ(plinth_height(l), 10.0);
}

// A tall unit's side against the drawn room's side wall, on which no back
// edge lies, is no exposed side: without the room it takes a full cover and
// its carcass steps in for it; with the room it takes none.
TEST(BatchPlanCovers, ASideAgainstTheRoomsWallIsNotExposed) {
    DrawnItem room = room_400_by_300();
    room.room->walls = {{Vec2{0, 0}, Vec2{400, 0}}, {Vec2{400, 0}, Vec2{400, 300}}, {Vec2{400, 300}, Vec2{0, 300}},
                        {Vec2{0, 300}, Vec2{0, 0}}};
    const auto cabinets = [] {
        return std::vector<DrawnItem>{rect("Tall", 0, 240, 60, 60, {"2200mm"}), rect("K1", 60, 240, 60, 60, {"720mm"})};
    };
    auto with_room = cabinets();
    with_room.push_back(room);
    for (const bool drawn : {false, true}) {
        const auto p = plan_batch(read(drawn ? with_room : cabinets()), {});
        const auto& t = named(p, "Tall");
        const bool wall_left = std::abs(t.rect->origin[0]) < 1e-9;
        EXPECT_EQ(bool(wall_left ? t.cover_left : t.cover_right), !drawn) << drawn;
        EXPECT_EQ((wall_left ? t.inset_left : t.inset_right) > 0, !drawn) << drawn;
    }
}

}  // namespace

namespace {

// A corner unit's build is the plan's: a blind corner's blocked front (its
// shoulder less the clearance) and whether a door opening is left; an L's
// shelves from its CS code, else its shelf text, else the dialog's count.
TEST(BatchPlanCorners, BlockedFrontOpeningAndShelvesAreDecided) {
    PlanSettings settings;
    settings.corner_shelf_count = 5;
    const std::array<Vec3, 6> l = {Vec3{0, 260, 0}, {60, 260, 0}, {60, 300, 0}, {100, 300, 0}, {100, 360, 0}, {0, 360, 0}};
    auto shifted = [&](double dx) {
        auto out = l;
        for (auto& v : out) v[0] += dx;
        return out;
    };
    const auto p = plan_batch(read({rect("Long", 0, 240, 120, 60), rect("Leg", 0, 120, 60, 120),
                                    rect("Short", 400, 240, 62, 60), rect("Leg 2", 400, 120, 60, 120),
                                    l_outline("L coded", shifted(1000), {"CS4"}), l_outline("L shelf", shifted(1200), {"2 shelves"}),
                                    l_outline("L bare", shifted(1400))}),
                              settings);
    struct Blind {
        const char* name;
        double blocked;
        bool no_opening;
    };
    for (const Blind& b : {Blind{"Long", 60.0, false}, {"Short", 60.0, true}}) {
        SCOPED_TRACE(b.name);
        const auto& c = named(p, b.name);
        ASSERT_TRUE(c.corner && !c.corner->l_shape);
        EXPECT_DOUBLE_EQ(c.corner_blocked, b.blocked);
        EXPECT_EQ(c.corner_no_opening, b.no_opening);
    }
    for (const auto& [name, shelves] : std::vector<std::pair<std::string, int>>{{"L coded", 4}, {"L shelf", 2}, {"L bare", 5}}) {
        SCOPED_TRACE(name);
        const auto& c = named(p, name);
        ASSERT_TRUE(c.corner && c.corner->l_shape);
        EXPECT_EQ(c.corner_shelves, shelves);
    }
}

// A fridge's tall sides are the plan's: a tower written beside it (by its
// kind) and a unit tall by its own height text take a leg each; a low unit
// takes none; only a fridge is scanned.
TEST(BatchPlanFridges, TallSidesAreDecidedFromTheNeighboursCodes) {
    const auto p = plan_batch(read({rect("Tower", 40, 0, 60, 60, {"MO"}), rect("Fridge", 100, 0, 60, 60, {"2000mm", "F"}),
                                    rect("Tall", 160, 0, 60, 60, {"1700mm"}), rect("Fridge 2", 400, 0, 60, 60, {"2000mm", "F"}),
                                    rect("Low", 460, 0, 60, 60, {"720mm"}), rect("Base", 700, 0, 60, 60, {"720mm"})}),
                              {});
    struct Case {
        const char* name;
        std::optional<std::pair<bool, bool>> sides;
    };
    for (const Case& c : {Case{"Fridge", std::pair(true, true)}, {"Fridge 2", std::pair(false, false)},
                          {"Tower", std::nullopt}, {"Base", std::nullopt}}) {
        SCOPED_TRACE(c.name);
        const auto& got = named(p, c.name).fridge_sides;
        ASSERT_EQ(got.has_value(), c.sides.has_value());
        if (!got) continue;
        EXPECT_EQ(std::pair(got->skip_left, got->skip_right), *c.sides);
        EXPECT_FALSE(got->log.empty());
    }
}

}  // namespace

namespace {

// A hob under no HOOD gets a free-hanging hood, placed only when the
// appliances are, yet known to the door swings from the plan. The fixture:
// a side run down the left wall, its hob cabinet at y 190..250 facing +X,
// so that the canopy stands 50 cm out of that wall over y 190..250 at
// 141..147 and out to x 50; a wall unit on the back wall beside that
// corner at x 46..86, 30 deep (its front at y 280), hung from 140. Hinged
// on its left it would meet the canopy's corner past 80°; on its right it
// opens clear.
TEST(BatchPlanHoods, ADoorBesideAFreeHangingHoodIsHingedClearOfIt) {
    struct Case {
        const char* what;
        std::vector<std::string> wall;  // the wall unit's codes
        bool hood_unit;                 // a HOOD wall unit over the hob
        bool hinge_left;                // as planned
        const char* line;               // the swing line told, or none
        bool appliances = true;         // "Place Appliances"
    } cases[] = {
        {"no hinge written: hinged away from the canopy", {"UP", "Z1400", "720mm", "DR"}, false, false, nullptr},
        {"HL written: told", {"UP", "Z1400", "720mm", "DR", "HL"}, false, true,
         "it meets the hood canopy (hinge it on its other side"},
        {"the hob's hood built into a wall unit over it", {"UP", "Z1400", "720mm", "DR"}, true, true, nullptr},
        {"no appliances placed: no hood", {"UP", "Z1400", "720mm", "DR", "HL"}, false, true, nullptr, false},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.what);
        std::vector<DrawnItem> items = {rect("Hob", 0, 190, 60, 60, {"720mm", "ST"}),
                                        rect("Side", 0, 130, 60, 60, {"720mm", "2DR"}),
                                        rect("B1", 60, 250, 60, 60, {"720mm", "2DR"}),
                                        rect("B2", 120, 250, 60, 60, {"720mm", "2DR"}), rect("W", 46, 280, 40, 30, k.wall)};
        if (k.hood_unit) items.push_back(rect("H", 0, 190, 35, 60, {"UP", "Z1400", "720mm", "HOOD"}));
        PlanSettings settings;
        settings.appliances_placed = k.appliances;
        const auto p = plan_batch(read(items), settings);
        ASSERT_NEAR(named(p, "Hob").rect->ddir[0], -1.0, 1e-9) << "the hob faces +X";
        const auto& w = named(p, "W");
        ASSERT_EQ(w.swung.size(), 1u);
        EXPECT_EQ(w.codes.hinge_left.value_or(true), k.hinge_left);
        std::string told;
        for (const auto& l : w.built_lines)
            if (l.find("opens only") != std::string::npos) told = l;
        if (!k.line) {
            EXPECT_EQ(w.swung[0].opens_to, 95);
            EXPECT_EQ(told, "");
        } else {
            EXPECT_NE(told.find(k.line), std::string::npos) << told;
        }
    }
}

// A wall cabinet coded HOOD pairs with the cooker cabinets whose hob lies
// under it: within its width, from 70 cm in front of it to 10 cm behind its
// depth; the hob's x is in the wall cabinet's frame.
TEST(BatchPlanHoods, TheHobsUnderAHoodAreTheCookersWithinItsWindow) {
    PlanSettings bare;  // no side covers: the carcasses keep their drawn frames
    bare.mdf_covers = false;
    // The wall cabinet 60 x 35 at (100, 0) faces -Y, and so does a cooker
    // 60 x 55 drawn at (X, Y) beside or behind it: the hob, at
    // (30, (55 - 0.6) / 2) of the cooker's frame, lies at (X - 70, Y + 27.2)
    // of the wall cabinet's. A cooker far in front faces +Y: its hob lies at
    // (X - 70, Y + 27.8).
    struct Case {
        const char* what;
        double x, y;  // the cooker's drawn corner
        std::optional<double> paired_x;
    };
    for (const Case& c : {Case{"under it", 71, 0, 1.0}, {"its hob at the left edge", 70, 0, 0.0},
                          {"its hob past the left edge", 69.9, 0, std::nullopt},
                          {"its hob at the right edge", 130, 0, 60.0},
                          {"its hob past the right edge", 130.1, 0, std::nullopt},
                          {"within 70 cm in front", 71, -97.75, 1.0}, {"further in front", 71, -97.85, std::nullopt},
                          {"within 10 cm behind its depth", 71, 17.75, 1.0},
                          {"further behind", 71, 17.85, std::nullopt}}) {
        SCOPED_TRACE(c.what);
        const auto p = plan_batch(read({rect("Wall", 100, 0, 60, 35, {"UP", "Z1450", "720mm", "HOOD"}),
                                        rect("Cooker", c.x, c.y, 60, 55, {"720mm", "ST"})}),
                                  bare);
        const auto& hobs = named(p, "Wall").hood_hobs;
        ASSERT_EQ(hobs.size(), c.paired_x ? 1u : 0u);
        if (!c.paired_x) continue;
        EXPECT_EQ(hobs[0].first, 1u);
        EXPECT_NEAR(hobs[0].second, *c.paired_x, 1e-6);
    }
    // A wall cabinet without HOOD pairs with none.
    const auto p = plan_batch(read({rect("Plain wall", 100, 0, 60, 35, {"UP", "Z1450", "720mm"}),
                                    rect("Cooker", 71, 0, 60, 55, {"720mm", "ST"})}),
                              bare);
    EXPECT_TRUE(named(p, "Plain wall").hood_hobs.empty());
}

// In the niche between a chimney breast and the side wall, a cabinet deeper
// than the niche stands on the back wall and along part of the breast's side:
// it faces out of the niche, not along it into the side wall.
TEST(BatchPlanFronts, ACabinetInANicheFacesOutOfIt) {
    // A breast 90 wide and 40 out of the back wall at x 220..310; the niche
    // beyond it 60 wide to the side wall at x 370.
    const auto room = room_of({{0, 0}, {370, 0}, {370, 410}, {310, 410}, {310, 370}, {220, 370}, {220, 410}, {0, 410}});
    const auto p = plan_batch(read({rect("Run1", 100, 350, 60, 60, {"720mm 2DR"}), rect("Run2", 160, 350, 60, 60, {"720mm 2DR"}),
                                    rect("Niche", 310, 350, 50, 60, {"720mm 4D"}), room}),
                              {});
    const auto& n = named(p, "Niche");
    ASSERT_FALSE(n.planned_away);
    EXPECT_NEAR(n.rect->ddir[1], 1.0, 1e-9);  // its front toward -Y, out of the niche
    EXPECT_NEAR(n.rect->width, 50.0, 1e-9);
    EXPECT_NEAR(n.rect->origin[1] + n.rect->depth, 410.0, 1e-9);
}

// A box in the corner of two runs, drawn with its own run and covered along
// its whole front by the other run's first cabinet: it is refused naming that
// cabinet, for no more than its width, with a mend that can work.
TEST(BatchPlanCorners, ACoveredCornerBoxNamesTheCabinetBeforeItsFront) {
    // The side run is as deep as the box is wide.
    auto box = rect("Box", 0, 300, 40, 60, {"720mm"});
    auto next = rect("Next", 40, 300, 60, 60, {"720mm 2DR"});
    auto side1 = rect("Side1", 0, 240, 40, 60, {"720mm 2DR"});
    auto side2 = rect("Side2", 0, 180, 40, 60, {"720mm 3D"});
    box.where.sketch = next.where.sketch = "Base run";
    side1.where.sketch = side2.where.sketch = "Side run";
    const auto p = plan_batch(read({box, next, side1, side2, room_of({{0, 0}, {400, 0}, {400, 360}, {0, 360}})}), {});
    const auto refused = std::find_if(p.failed.begin(), p.failed.end(), [](const auto& f) { return f.first == "Box"; });
    ASSERT_NE(refused, p.failed.end());
    EXPECT_EQ(refused->second, "its front is covered by Side1 for 40 cm; no blind corner is planned for it, so its "
                               "doors would run through Side1: draw it wider, past the end of Side1, to leave its door "
                               "an opening, or move it");
    EXPECT_FALSE(named(p, "Next").planned_away);
}

// Cabinets that would share space once built are not built, with the mend:
// an island at a run's fronts or in the lane they open into, a cabinet of
// another sketch drawn over the run, one drawn at an angle into the run's
// end. An island clear of the fronts or against the run's end, an outline
// drawn twice (told apart) and a wall unit over the run are built. Nor is a
// cabinet smaller than a carcass can be built; one at the least is.
TEST(BatchPlanSpace, CabinetsThatWouldShareSpaceAreNotBuilt) {
    const double h = std::sqrt(0.5);
    // A 40 cm square turned 45 degrees, its left corner at x 277.6, 2.4 cm
    // into the run's end.
    DrawnItem angled;
    angled.name = "K";
    angled.where = {"Angled", std::nullopt};
    angled.rect = Frame{{277.6, 420, 0}, {h, -h, 0}, {h, h, 0}, 40, 40};
    angled.texts = {{{305, 420, 0}, "720mm 2DR"}};
    // 40 by 60 at 45 degrees on the far side of C's end: its near side
    // through C's front corner (280, 390), its front corner 10 cm before
    // C's front; or that front corner on C's front corner.
    auto at_angle = [&](double x, double y) {
        DrawnItem k = angled;
        k.rect = Frame{{x, y, 0}, {h, -h, 0}, {h, h, 0}, 40, 60};
        k.texts = {{{x + 30, y + 10, 0}, "720mm 2DR"}};
        return k;
    };
    struct Case {
        const char* name;
        DrawnItem item;
        const char* why;  // the reason it is not built; none: built
    } cases[] = {
        {"an island touching the run's fronts", rect("K", 120, 290, 180, 100, {"ISLAND"}),
         "the island's stone stands 0.0 cm before the front of A (sketch \"Plan\"), whose doors and drawers open "
         "63.6 cm out of it: move the island clear of them"},
        {"an island 30 cm before them", rect("K", 120, 260, 180, 100, {"ISLAND"}), "stands 30.0 cm before the front of A"},
        {"an island 70 cm clear of them", rect("K", 120, 220, 180, 100, {"ISLAND"}), nullptr},
        {"an island against the run's end", rect("K", 280, 300, 100, 150, {"ISLAND"}), nullptr},
        {"a cabinet drawn 10 cm into the run", rect("K", 190, 340, 60, 60, {"720mm 2DR"}),
         "it is drawn 10.0 cm into B (sketch \"Plan\"), and the two would share that space: move it or shorten it"},
        {"an angled cabinet 2.4 cm into the run's end", angled, "cm into C (sketch \"Plan\")"},
        {"an angled cabinet before the run's last fronts", at_angle(270, 380),
         "it stands 10.0 cm into the lane before the front of C (sketch \"Plan\"), whose doors and drawers open "
         "63.6 cm out of it: move it clear of them"},
        {"an angled cabinet front corner on front corner", at_angle(280, 390), nullptr},
        {"the run's last outline drawn twice", rect("K", 220, 390, 60, 60, {"720mm 4D"}), nullptr},
        {"a wall unit over the run", rect("K", 160, 415, 60, 35, {"UP", "Z1450", "720mm 2DR"}, 145), nullptr},
        // Smaller than a carcass can be built: refused with the size to
        // write, before its builder fails on it.
        {"a cabinet 100 mm high", rect("K", 320, 390, 60, 60, {"100mm DR"}),
         "it is 10.0 cm high, under the 12.0 cm a carcass needs: write its height as 120mm or more"},
        {"a cabinet 120 mm high", rect("K", 320, 390, 60, 60, {"120mm DR"}), nullptr},
        {"a cabinet drawn 10 cm deep", rect("K", 320, 440, 60, 10, {"720mm DR"}),
         "it is drawn 10.0 cm deep, under the 12.0 cm a carcass needs: draw it 12.0 cm deep or more"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto item = c.item;
        if (item.where.sketch == "Plan") item.where.sketch = "Other";
        const auto p = plan_batch(read({rect("A", 100, 390, 60, 60, {"720mm 3D"}), rect("B", 160, 390, 60, 60, {"720mm 3D"}),
                                        rect("C", 220, 390, 60, 60, {"720mm 4D"}), item,
                                        room_of({{0, 0}, {500, 0}, {500, 450}, {0, 450}})}),
                                  {});
        for (const char* run : {"A", "B", "C"}) EXPECT_FALSE(named(p, run).planned_away) << run;
        const auto skipped = std::find_if(p.skipped.begin(), p.skipped.end(), [](const auto& s) { return s.first == "K"; });
        EXPECT_EQ(named(p, "K").planned_away, c.why != nullptr);
        if (c.why) {
            ASSERT_NE(skipped, p.skipped.end());
            EXPECT_NE(skipped->second.find(c.why), std::string::npos) << skipped->second;
        } else {
            EXPECT_EQ(skipped, p.skipped.end()) << skipped->second;
        }
    }
}

// A rectangle drawn wholly inside another (a box drawn in a box, in one
// sketch or two): the later of the two is not built, saying it is drawn
// inside or round the other, and the one built keeps its own codes: the
// text written in the inner one, which the reader finds in both footprints,
// is the inner one's alone. Before, a 120 cm cabinet written "720mm" was
// built as three drawers from the refused inner cabinet's "3D", untold.
TEST(BatchPlanSpace, ARectangleDrawnInsideAnotherIsNotBuiltAndKeepsItsCodes) {
    for (const bool inner_first : {false, true}) {
        SCOPED_TRACE(inner_first ? "inner first" : "outer first");
        auto outer = rect("O", 100, 300, 120, 60, {"720mm"});
        outer.texts[0].pos = {104, 304, 0};
        const auto inner = rect("I", 140, 310, 40, 40, {"720mm 3D"});
        outer.texts.push_back(inner.texts[0]);  // inside both footprints, as read
        std::vector<DrawnItem> items{outer, inner};
        if (inner_first) std::swap(items[0], items[1]);
        keep_nested_texts(items);
        const auto p = plan_batch(read(items), {});
        const auto& o = named(p, "O");
        const auto& i = named(p, "I");
        EXPECT_EQ(o.texts.size(), 1u);
        EXPECT_FALSE(o.codes.drawer_count.has_value());
        EXPECT_EQ(i.codes.drawer_count, 3);
        EXPECT_FALSE(warned(p, "contradicts"));
        EXPECT_EQ(o.planned_away, inner_first);
        EXPECT_EQ(i.planned_away, !inner_first);
        ASSERT_EQ(p.skipped.size(), 1u);
        EXPECT_EQ(p.skipped[0].first, inner_first ? "O" : "I");
        EXPECT_EQ(p.skipped[0].second,
                  std::string("it is drawn ") + (inner_first ? "round I" : "inside O") +
                      " (sketch \"Plan\"), and the two would share that space: draw it beside that cabinet, clear of it");
    }
    // Drawn over one another in part, each keeps the texts in its footprint
    // (one is not built, told as drawn into the other).
    std::vector<DrawnItem> items{rect("A", 100, 300, 60, 60, {"720mm"}), rect("B", 150, 300, 60, 60, {"720mm 3D"})};
    items[0].texts.push_back({{155, 330, 0}, "2DR"});
    items[1].texts.push_back({{155, 330, 0}, "2DR"});
    keep_nested_texts(items);
    EXPECT_EQ(items[0].texts.size(), 2u);
    EXPECT_EQ(items[1].texts.size(), 2u);
}

// A rectangle drawn inside an arm of an L outline, or an L outline inside a
// rectangle: the text written in the inner one, which the reader finds in
// both footprints, is the inner one's alone, so the outer one keeps only its
// own codes. A thin box laid across the L's notch, a corner in each arm, is
// not inside it, nor is a box in its arm at another level: each keeps what
// it holds.
TEST(BatchPlanSpace, ATextInsideABoxInAnLOutlineIsTheBoxsAlone) {
    const std::array<Vec3, 6> l{Vec3{0, 260, 0}, {60, 260, 0}, {60, 300, 0}, {100, 300, 0}, {100, 360, 0}, {0, 360, 0}};
    const double h = std::sqrt(0.5);
    auto across = rect("I", 0, 0, 0, 0, {"720mm 3D"});
    across.rect = Frame{{50, 265, 0}, {h, h, 0}, {-h, h, 0}, 45 / h, 2};
    across.texts[0].pos = {72, 288, 0};  // in the notch
    struct Case {
        const char* what;
        DrawnItem outer, inner;
        std::vector<std::string> outer_keeps;
    } cases[] = {
        {"a box in the L's arm", l_outline("O", l, {"720mm"}), rect("I", 10, 270, 30, 20, {"720mm 3D"}), {"720mm"}},
        {"an L inside a box", rect("O", -10, 250, 120, 120, {"720mm"}), l_outline("I", l, {"720mm 3D"}), {"720mm"}},
        {"a box across the L's notch", l_outline("O", l, {"720mm"}), across, {"720mm", "720mm 3D"}},
        {"a box in the L's arm, 40 cm up", l_outline("O", l, {"720mm"}), rect("I", 10, 270, 30, 20, {"720mm 3D"}, 40),
         {"720mm", "720mm 3D"}},
    };
    for (auto& k : cases) {
        SCOPED_TRACE(k.what);
        k.outer.texts.push_back(k.inner.texts[0]);  // inside both footprints, as read
        std::vector<DrawnItem> items{k.outer, k.inner};
        keep_nested_texts(items);
        EXPECT_EQ(text_strings(items[0]), k.outer_keeps);
        EXPECT_EQ(text_strings(items[1]), std::vector<std::string>{"720mm 3D"});
    }
}

// A front that would face a wall nearer than the cabinet is deep, where its
// arrow points it: not built, with the mend. The same arrow toward the room
// builds it, and so does one toward a wall as far out as the cabinet is
// deep (generated seed 1768 was refused so).
TEST(BatchPlanSpace, AFrontFacingANearWallIsNotBuilt) {
    for (const auto& [into_wall, room_w] : {std::pair{true, 400.0}, {false, 400.0}, {false, 420.0}}) {
        SCOPED_TRACE(room_w);
        const auto room = room_of({{0, 0}, {room_w, 0}, {room_w, 300}, {0, 300}});
        auto k = rect("K", 300, 240, 60, 60, {"720mm 3D"});
        // The arrow's apex toward the side wall 40 cm beyond its right side,
        // or toward the room.
        k.lines = into_wall || room_w > 400.0
                      ? std::vector<morvel::orient::WorldSegment>{{320, 255, 0, 320, 285, 0}, {320, 285, 0, 332, 270, 0},
                                                                  {332, 270, 0, 320, 255, 0}}
                            : std::vector<morvel::orient::WorldSegment>{{315, 270, 0, 345, 270, 0}, {345, 270, 0, 330, 258, 0},
                                                                        {330, 258, 0, 315, 270, 0}};
        const auto p = plan_batch(read({rect("A", 180, 240, 60, 60, {"720mm 2DR"}), rect("B", 240, 240, 60, 60, {"720mm 2DR"}), k, room}), {});
        EXPECT_EQ(named(p, "K").planned_away, into_wall);
        EXPECT_EQ(std::any_of(p.skipped.begin(), p.skipped.end(),
                              [](const auto& s) { return s.first == "K" && s.second.find("its front faces a wall") != std::string::npos; }),
                  into_wall);
    }
}

// A wall at an angle across the lane before a front (a room's corner cut
// off before a peninsula's end, 41 cm before the front's nearer end): not
// built, saying how near it stands, where its drawers would be pulled into
// it (1399). Drawn 30 cm further from the corner, clear of it, it builds.
TEST(BatchPlanSpace, AWallAcrossTheLaneBeforeAFrontIsNotBuilt) {
    const auto room = room_of({{0, 0}, {670, 0}, {670, 250}, {570, 350}, {0, 350}});
    for (const double x0 : {530.0, 500.0}) {
        auto k = rect("K", x0, 230, 60, 60, {"720mm ST"});
        k.lines = {{x0 + 25, 248, 0, x0 + 25, 272, 0}, {x0 + 25, 272, 0, x0 + 38, 260, 0}, {x0 + 38, 260, 0, x0 + 25, 248, 0}};
        const auto p = plan_batch(read({rect("A", 400, 290, 60, 60, {"720mm 2DR"}), k, room}), {});
        SCOPED_TRACE(x0);
        const bool near = x0 == 530.0;
        EXPECT_EQ(named(p, "K").planned_away, near);
        EXPECT_FALSE(named(p, "A").planned_away);
        const auto skipped = std::find_if(p.skipped.begin(), p.skipped.end(), [](const auto& s) { return s.first == "K"; });
        ASSERT_EQ(skipped != p.skipped.end(), near);
        if (near) {
            EXPECT_NE(skipped->second.find("a wall of the room stands 41.0 cm before its front"), std::string::npos)
                << skipped->second;
        }
    }
    // A window's box drawn in the side wall, 10 cm before a corner
    // cabinet's front: the outline runs round it, the wall stands on behind
    // it (the bundled example's), and the cabinet is built.
    auto windowed = room_of({{0, 0}, {600, 0}, {600, 360}, {0, 360}, {0, 290}, {10, 290}, {10, 190}, {0, 190}});
    windowed.room->rects.push_back({Vec3{0, 190, 0}, Vec3{10, 190, 0}, Vec3{10, 290, 0}, Vec3{0, 290, 0}});
    const auto p = plan_batch(read({rect("K", 0, 300, 110, 60, {"720mm"}), rect("A", 110, 300, 80, 60, {"720mm 2DR"}),
                                    windowed}),
                              {});
    EXPECT_FALSE(named(p, "K").planned_away);
}

// A dishwasher gap at an inside corner, its end on the front line of the
// other run's first cabinet: its stand-in's front stops short of that
// cabinet's fronts, told with the filler its own door needs.
TEST(BatchPlanAppliances, ADishwasherAtAnInsideCornerStopsItsFrontShort) {
    auto dw = rect("DW", 0, 195, 60, 45, {"DW"});
    dw.where.sketch = "Side run";
    const auto p = plan_batch(read({rect("B1", 60, 240, 60, 60, {"720mm 2DR"}), rect("B2", 120, 240, 60, 60, {"720mm 3D"}), dw,
                                    room_of({{0, 0}, {400, 0}, {400, 300}, {0, 300}})}),
                              {});
    const auto& c = named(p, "DW");
    ASSERT_NEAR(c.rect->ddir[0], -1.0, 1e-9);  // its front toward +X
    const int end = c.rect->wdir[1] > 0 ? 1 : 0;  // its end at y 240
    EXPECT_GT(c.spec.door_trim[end], 1.0);
    EXPECT_EQ(c.spec.door_trim[1 - end], 0.0);
    EXPECT_TRUE(warned(p, "the dishwasher's front is shown"));
    // The stand-in's front and kick keep the trim; its body fills the gap.
    morvel::appliances::ApplianceSlot slot;
    slot.kind = "dishwasher";
    slot.w = 45.0, slot.h = 80.0, slot.d = 60.0;
    slot.front_trim = {0.0, 1.8};
    for (const auto& part : morvel::appliances::parts_for(slot)) {
        if (part.name == "Dishwasher_Body") {
            EXPECT_NEAR(*part.x1, 44.0, 1e-9);
        }
        if (part.name == "Dishwasher_Front" || part.name == "Dishwasher_Controls") {
            EXPECT_NEAR(*part.x0, 1.0, 1e-9) << part.name;
            EXPECT_NEAR(*part.x1, 43.2, 1e-9) << part.name;
        }
    }
}

}  // namespace
