// CTest label: camera_planner
#include "morvel/pure/camera/camera_shots.h"

#include <gtest/gtest.h>

#include <cmath>

#include "morvel/pure/camera/test_support_camera.h"

namespace cam = morvel::camera;

namespace {

using cam::Layout;
using cam::Box;
using cam::Shot;
using cam::Vec2;
using cam::Vec3;
using cam::test::layout_of;
using cam::test::make_run;

// Same value as DEFAULT_ASPECT, so expectations computed with it also hold for calls that leave
// the aspect out.
constexpr double kAspect = 16.0 / 9.0;

// The order of the shots is kept, so comparing the result with a literal list checks names, count
// and sequence at once.
std::vector<std::string> names_of(const std::vector<Shot>& shots) {
    std::vector<std::string> out;
    for (const auto& s : shots) out.push_back(s.name);
    return out;
}

// Leaves z out on purpose: a shot's `distance` is measured in plan, so a raised camera such as an
// aerial one has a longer slant distance than the value compared here.
double plan_dist(const Vec3& a, const Vec3& b) { return std::hypot(a[0] - b[0], a[1] - b[1]); }

// A run along the south wall facing +y, `w` long, standing z0..z1.
cam::Run south(double w, double z1 = 90, double z0 = 0, double depth = 60) {
    // `depth` sets both the front line and the far edge of the rect, so the front is at y = 60 by
    // default and every distance below is counted from there. Mind the argument order: z1 comes
    // before z0.
    return make_run('x', {0, w}, depth, {0, 1}, {0, 0, w, depth}, z0, z1, "S");
}

// ---------------------------------------------------------------------------
// Layout span and hero shots.

TEST(CameraHero, LayoutSpanAcrossTheView) {
    // An empty layout yields no value, so the calls below may dereference the result just because
    // their layout has a run.
    EXPECT_FALSE(cam::layout_span(Layout{}, {0, 1}));
    const Layout l = layout_of({south(300)});
    // Looking along +y the measuring axis is (-1, 0), so the width is the run's length; looking
    // along +x it is (0, 1), and the depth of 60 is measured instead.
    EXPECT_EQ(cam::layout_span(l, {0, 1})->width, 300.0);
    EXPECT_EQ(cam::layout_span(l, {1, 0})->width, 60.0);
    // On the diagonal the corner (300, 0) projects to -212.13 and (0, 60) to 42.43, which are
    // 254.556 apart. The extent is taken from corners, not from the rect's sides.
    EXPECT_NEAR(cam::layout_span(l, {0.7071, 0.7071})->width, 254.556, 5e-4);
    // The centre is that of the bounding rect, 300 by 60, and so lies inside the cabinets rather
    // than on their front.
    EXPECT_EQ(cam::layout_span(l, {0, 1})->centre, (Vec2{150, 30}));
    // The band covers islands too.
    cam::Run isl = make_run('x', {100, 200}, 200, {0, -1}, {100, 200, 200, 300}, 0, 250);
    EXPECT_EQ(cam::layout_span(layout_of({south(300)}, {isl}), {0, 1})->z1, 250.0);
}

TEST(CameraHero, TheWholeLayoutFromTheOpenSide) {
    const Layout l = layout_of({south(360, 220)});
    const auto shots = cam::_hero_shots(l, kAspect, std::nullopt);
    ASSERT_EQ(names_of(shots), (std::vector<std::string>{"Hero_Centre", "Hero_Left", "Hero_Right"}));
    for (const Shot& s : shots) {
        // The width decides here: with a margin of 1.3 the frame must hold 468 cm, and 234 /
        // tan(27.5 degrees) is 449.51. All angles share this distance.
        EXPECT_NEAR(s.distance, 449.51, 0.005);
        EXPECT_NEAR(plan_dist(s.eye, s.target), 449.51, 0.005);
        EXPECT_EQ(s.eye[2], cam::EYE_STANDING);
        EXPECT_NEAR(s.target[2], 126.0, 1e-9);
        // The pitch follows from the two heights and the plan distance: the target lies 29 cm
        // below the eye, and atan(29 / 449.51) is 3.69 degrees, negative because the camera looks
        // down.
        EXPECT_NEAR(s.pitch, -3.69, 0.005);
        EXPECT_NEAR(*s.fov, 55.0, 1e-9);
        EXPECT_EQ(s.kind, "hero");
        EXPECT_EQ(s.limited_by, "subject");
        EXPECT_EQ(s.note, "whole layout from the open side");
    }
    // Left of the centre shot as seen from the camera: turned by -22 degrees.
    EXPECT_GT(shots[1].eye[0], shots[0].eye[0]);
    // The angle is measured about the layout's centre (180, 30). The open side is +y, which is 90
    // degrees, so a turn of -22 moves the eye towards +x, the left hand of a camera looking back
    // along -y.
    EXPECT_NEAR(std::atan2(shots[1].eye[1] - 30, shots[1].eye[0] - 180) * 180 / M_PI, 90 - 22, 1e-9);

    struct Case {
        double width, height, dist;
    };
    // For the 100 cm run the width alone would need about 125 cm, so the 220 cm height sets the
    // distance. For the 40 cm run the width needs about 50 cm, and the lower limit of 90 takes
    // over.
    const Case terms[] = {{100, 220, 396.15}, {40, 30, 90.0}};  // the height term; D_MIN
    for (const Case& c : terms)
        EXPECT_NEAR(cam::_hero_shots(layout_of({south(c.width, c.height)}), kAspect, std::nullopt)[0].distance,
                    c.dist, 0.005)
            << c.width;

    // The low eye height includes a band top of exactly 130; half a centimetre more already gives
    // the standing height.
    EXPECT_EQ(cam::_hero_shots(layout_of({south(300, 130)}), kAspect, std::nullopt)[0].eye[2], cam::EYE_SHORT);
    EXPECT_EQ(cam::_hero_shots(layout_of({south(300, 130.5)}), kAspect, std::nullopt)[0].eye[2], cam::EYE_STANDING);
    // An angle of 5e-07 still counts as the centre one, so the sign test has a small tolerance
    // around zero. The names depend on the sign alone, whatever the size of the angle.
    EXPECT_EQ(names_of(cam::_hero_shots(l, kAspect, std::nullopt, {5e-07, -0.5, 0.5})),
              (std::vector<std::string>{"Hero_Centre", "Hero_Left", "Hero_Right"}));
    // An empty angle list is taken as given and does not fall back to the default angles.
    EXPECT_TRUE(cam::_hero_shots(l, kAspect, std::nullopt, {}).empty());
    EXPECT_TRUE(cam::_hero_shots(Layout{}, kAspect, std::nullopt).empty());
    // A given eye height replaces the choice made from the band, which would be the standing
    // height for this 220 cm run.
    for (const Shot& s : cam::_hero_shots(l, kAspect, 120.0)) EXPECT_EQ(s.eye[2], 120.0);
}

// ---------------------------------------------------------------------------
// Aerial shots.

TEST(CameraAerial, RaisedThreeQuarterViews) {
    EXPECT_TRUE(cam::_aerial_shots(Layout{}, kAspect).empty());
    const Layout l = layout_of({south(360, 220)});
    const auto shots = cam::_aerial_shots(l, kAspect);
    ASSERT_EQ(names_of(shots), (std::vector<std::string>{"Aerial_L", "Aerial_R"}));
    for (const Shot& s : shots) {
        // With the 1.3 margin, 468 cm at 45 degrees needs 234 / tan(22.5 degrees) = 564.93, again
        // a plan distance. The eye's height comes on top of it.
        EXPECT_NEAR(s.distance, 564.93, 0.005);
        EXPECT_NEAR(plan_dist(s.eye, s.target), 564.93, 0.005);
        EXPECT_NEAR(s.eye[2], 584.71, 0.005);
        // The aim is at 99, which is 0.45 of the 220 cm band, so the view falls into the layout
        // instead of onto its top edge.
        EXPECT_NEAR(s.target[2], 99.0, 1e-9);
        EXPECT_EQ(*s.fov, 45.0);
        EXPECT_NEAR(s.pitch, -40.69, 0.005);
        EXPECT_EQ(s.note, "raised 3/4 overview");
    }
    const auto narrow = cam::_aerial_shots(layout_of({south(60, 220)}), kAspect);
    // The same rule for a 60 cm run: 1.3 x 60 = 78, and 39 / tan(22.5 degrees) = 94.15, just above
    // the lower limit.
    EXPECT_NEAR(narrow[0].distance, 94.15, 0.005);
    EXPECT_NEAR(narrow[0].eye[2], 304.78, 0.005);
    // A 10 cm run would need about 16 cm, so the distance is held at D_MIN.
    EXPECT_EQ(cam::_aerial_shots(layout_of({south(10, 50)}), kAspect)[0].distance, cam::D_MIN);
    EXPECT_EQ(cam::_aerial_shots(l, 4.0 / 3.0)[1].eye, shots[1].eye) << "the aspect plays no part";
}

// ---------------------------------------------------------------------------
// Interior standpoints and interior shots.

TEST(CameraInterior, Standpoints) {
    using P = std::vector<Vec2>;
    // The centre comes first and the quarter points follow, low coordinate before high. This order
    // fixes the numbers in the In<n> names.
    EXPECT_EQ(cam::interior_standpoints(Box{0, 0, 300, 240}, 3), (P{{150, 120}, {75, 120}, {225, 120}}));
    // The quarter points come as a pair or not at all: with room for two points the centre stays
    // alone rather than taking one side.
    EXPECT_EQ(cam::interior_standpoints(Box{0, 0, 300, 240}, 2), (P{{150, 120}}));
    EXPECT_EQ(cam::interior_standpoints(Box{0, 0, 300, 240}, 1), (P{{150, 120}}));
    EXPECT_EQ(cam::interior_standpoints(Box{0, 0, 300, 240}, 0), P{});
    // The long side is y here, so x stays at 90 and the points lie at a quarter and three quarters
    // of 240.
    EXPECT_EQ(cam::interior_standpoints(Box{0, 0, 180, 240}, 3), (P{{90, 120}, {90, 60}, {90, 180}}));
    EXPECT_EQ(cam::interior_standpoints(Box{0, 0, 250, 250}, 3)[1], (Vec2{62.5, 125})) << "a square is long along x";
    // The limit of 200 cm is inclusive: 199.9 gives the centre alone, 200.0 all three.
    EXPECT_EQ(cam::interior_standpoints(Box{0, 0, 199.9, 100}, 3).size(), 1u);
    EXPECT_EQ(cam::interior_standpoints(Box{0, 0, 200.0, 100}, 3).size(), 3u);
    EXPECT_EQ(cam::interior_standpoints(std::nullopt, 3), P{});
}

// Covers the inputs that give no frames, then the nearest distance, the facing test and the eye
// height, each with a region so small that its centre is the one standpoint tried.
TEST(CameraInterior, FramesFromTheStandpoints) {
    const Layout u = cam::analyze_scene(cam::test::u_shape().boxes);
    // Without a region there is nowhere to stand, and without runs nothing to look at. Both give
    // an empty list, not an error.
    EXPECT_TRUE(cam::_interior_shots(u, kAspect, std::nullopt, std::nullopt).empty());
    EXPECT_TRUE(cam::_interior_shots(Layout{}, kAspect, std::nullopt, Box{0, 0, 100, 100}).empty());

    // Standing at a distance from one run's front: 89.9 cm is skipped, 90 cm framed.
    const Layout s = layout_of({south(300)});
    // The region is 100 by 20 cm and centred on (150, y). With max_points at 1 the camera stands
    // exactly there, so y - 60 is its distance from the front.
    auto shots_at = [&](double y, std::optional<double> eye = std::nullopt) {
        return cam::_interior_shots(s, kAspect, eye, Box{100, y - 10, 200, y + 10}, 1);
    };
    EXPECT_TRUE(shots_at(60 + 89.9).empty());
    // 90 cm is the first accepted distance, so the comparison with D_MIN is inclusive.
    const auto at90 = shots_at(60 + 90.0);
    ASSERT_EQ(names_of(at90), std::vector<std::string>{"In1_RunS"});
    EXPECT_EQ(at90[0].limited_by, "room");
    EXPECT_EQ(at90[0].kind, "interior");
    EXPECT_EQ(at90[0].note, "standing in the kitchen, looking at the S run");
    for (const Shot& sh : shots_at(200, 120.0)) EXPECT_EQ(sh.eye[2], 120.0) << "a given eye height is kept";

    // Seen edge-on (cosine 0) or from behind: skipped; a cosine of exactly -0.2 is accepted.
    const Layout short_run = layout_of({make_run('x', {0, 100}, 60, {0, 1}, {0, 0, 100, 60}, 0, 90, "S")});
    // A region of 2 by 2 cm around `p` makes `p` itself the standpoint, so the facing test can be
    // probed at exact coordinates.
    auto seen_from = [&](Vec2 p) {
        return !cam::_interior_shots(short_run, kAspect, std::nullopt, Box{p[0] - 1, p[1] - 1, p[0] + 1, p[1] + 1}, 1)
                    .empty();
    };
    EXPECT_FALSE(seen_from({300, 60}));
    EXPECT_FALSE(seen_from({50, -200}));
    // From (100 + 0.98 d, 60 + 0.2 d): nearest point (100, 60), cosine -0.2 exactly when d = 500.
    EXPECT_TRUE(seen_from({100 + 489.89794855663564, 160}));
}

TEST(CameraInterior, TheWidestLensNoLongerHidesACrop) {
    // A 360 cm wall seen from 120 cm: even FOV_MAX cannot hold its width.
    const Layout s = layout_of({south(360)});
    // The standpoint is (180, 180), 120 cm from the front. Holding 360 cm from there takes 2 x
    // atan(180 / 120), about 113 degrees, so the lens stops at FOV_MAX.
    const auto shots = cam::_interior_shots(s, kAspect, std::nullopt, Box{170, 170, 190, 190}, 1);
    ASSERT_EQ(shots.size(), 1u);
    EXPECT_EQ(*shots[0].fov, cam::FOV_MAX);
    EXPECT_FALSE(shots[0].fits_width) << "the frame crops the run's width";
    // `fits` needs both flags, so a cropped width alone clears it. The shot is still returned; the
    // caller learns of the crop from the flags.
    EXPECT_FALSE(shots[0].fits);
    // The same wall from far enough fits whole.
    const auto far = cam::_interior_shots(s, kAspect, std::nullopt, Box{170, 500, 190, 520}, 1);
    ASSERT_EQ(far.size(), 1u);
    EXPECT_TRUE(far[0].fits && far[0].fits_width && far[0].fits_height);
}

TEST(CameraInterior, BlockedStandpointsAndSightlines) {
    // A U with an island on the pocket's centre: standpoint 1 is skipped, numbers kept.
    auto scene = cam::test::u_shape();
    // The stool must become an island, not a run, for this case to work; the assertion on the
    // island count below guards that.
    scene.add("Stool", cam::test::box_at(160, 150, 0, 40, 40, 90));
    const Layout u = cam::analyze_scene(scene.boxes);
    ASSERT_EQ(u.islands.size(), 1u);
    const auto region = cam::interior_region(u);
    const auto shots = cam::_interior_shots(u, kAspect, std::nullopt, region);
    ASSERT_FALSE(shots.empty());
    // rfind with position 0 tests for a prefix. The shots found must carry the numbers 2 or 3, as
    // the blocked first standpoint keeps its own.
    for (const Shot& s : shots) EXPECT_NE(s.name.rfind("In1_", 0), 0u) << s.name;
    // With max_points at 1 the blocked centre is the whole list, and no other standpoint is tried
    // in its place.
    EXPECT_TRUE(cam::_interior_shots(u, kAspect, std::nullopt, region, 1).empty());

    // Two runs facing one standpoint: both, in run order, with one number.
    const Layout two = layout_of({south(300), make_run('y', {60, 300}, 60, {1, 0}, {0, 60, 60, 300}, 0, 90, "W")});
    // The standpoint (200, 200) is 140 cm from both fronts and opposite both, so one position
    // yields two frames that differ in where the camera turns.
    EXPECT_EQ(names_of(cam::_interior_shots(two, kAspect, std::nullopt, Box{199, 199, 201, 201}, 1)),
              (std::vector<std::string>{"In1_RunS", "In1_RunW"}));

    // Another run across the sightline rejects the frame; grazing within 2 cm does not;
    // an island in the way never does here.
    const cam::Run blocker = make_run('y', {100, 200}, 160, {1, 0}, {100, 100, 160, 200}, 0, 90, "W");
    // The centre is (130, 250), straight above the point (130, 60) on the south front; the blocker
    // covers y 100 to 200 between the two.
    const Box stand{129, 249, 131, 251};
    const Layout blocked = layout_of({make_run('x', {0, 300}, 60, {0, 1}, {0, 0, 300, 60}, 0, 90, "S"), blocker});
    for (const Shot& s : cam::_interior_shots(blocked, kAspect, std::nullopt, stand, 1)) EXPECT_NE(s.name, "In1_RunS");
    // Moving the rect's left edge to 129.5 leaves the sightline at x = 130 within the 2 cm that
    // are shaved off a blocking rect. The front line stays where it was.
    cam::Run grazing = blocker;
    grazing.rect = {131 - 2 + 0.5, 100, 200, 200};  // the sightline at x = 130 passes 1.5 cm inside its edge
    grazing.span = {100, 200};
    const Layout grazed = layout_of({south(300), grazing});
    EXPECT_EQ(names_of(cam::_interior_shots(grazed, kAspect, std::nullopt, stand, 1)).front(), "In1_RunS");
    // The same rect passed as an island: interior frames test their sightline against the other
    // runs alone.
    const Layout with_island = layout_of({south(300)}, {blocker});
    EXPECT_EQ(names_of(cam::_interior_shots(with_island, kAspect, std::nullopt, stand, 1)),
              std::vector<std::string>{"In1_RunS"});
}

// ---------------------------------------------------------------------------
// Corner shots.

cam::Run west(double len, double z1 = 90) { return make_run('y', {60, 60 + len}, 60, {1, 0}, {0, 60, 60, 60 + len}, 0, z1, "W"); }

// The west run starts at y = 60, where the south front lies, so the fronts meet at (60, 60). That
// point is the target and the origin of the bisector.
TEST(CameraCorner, WideAndNearFrames) {
    const Layout l = layout_of({south(300), west(240)});
    const cam::Run& a = *l.runs[0];
    const cam::Run& b = *l.runs[1];
    // Passing one run twice is the shortest way to get two runs with the same axis, which form no
    // corner.
    EXPECT_TRUE(cam::_corner_shots(l, a, a, kAspect, std::nullopt).empty()) << "parallel runs";
    const auto shots = cam::_corner_shots(l, a, b, kAspect, std::nullopt);
    ASSERT_EQ(names_of(shots), (std::vector<std::string>{"Corner_SW_Wide", "Corner_SW_Near"}));
    EXPECT_EQ(shots[0].eye[2], cam::EYE_SHORT) << "a 90 cm band";
    EXPECT_EQ(*shots[0].fov, cam::CORNER_FOV);
    EXPECT_EQ(*shots[1].fov, cam::FOV_ROOM);
    // The target is the meeting point of the two front lines, not a corner of the wall behind
    // them.
    EXPECT_EQ(shots[0].target[0], 60.0);
    EXPECT_EQ(shots[0].target[1], 60.0);
    EXPECT_EQ(shots[0].note, "inside corner where the runs meet");
    EXPECT_NEAR(shots[0].eye[0] - 60, shots[0].eye[1] - 60, 1e-9) << "on the bisector";
    // The Near frame may come closer than other shots do: its lower limit is 0.8 x D_MIN, not
    // D_MIN itself.
    EXPECT_GE(shots[1].distance, cam::D_MIN * 0.8);

    const Layout tall = layout_of({south(300, 220), west(240)});
    // The taller of the two runs decides the eye height: the west run is still 90 cm high, yet the
    // camera stands at standing height.
    EXPECT_EQ(cam::_corner_shots(tall, *tall.runs[0], *tall.runs[1], kAspect, std::nullopt)[0].eye[2],
              cam::EYE_STANDING);
    const Layout at130 = layout_of({south(300, 130), west(240)});
    EXPECT_EQ(cam::_corner_shots(at130, *at130.runs[0], *at130.runs[1], kAspect, std::nullopt)[0].eye[2],
              cam::EYE_SHORT);
    for (const Shot& s : cam::_corner_shots(l, a, b, kAspect, 120.0)) EXPECT_EQ(s.eye[2], 120.0);
}

TEST(CameraCorner, BlockedFramesAndTheRoom) {
    const Layout open = layout_of({south(300), west(240)});
    // This open layout is solved first because its Wide eye tells where the post has to stand; a
    // change of the corner geometry then moves the post along with it.
    const auto free = cam::_corner_shots(open, *open.runs[0], *open.runs[1], kAspect, std::nullopt);
    ASSERT_EQ(free.size(), 2u);
    // A post standing where the Wide eye is, straddling the south front (so it
    // limits no free depth): only Near remains.
    const Vec3 wide_eye = free[0].eye;
    // The post is 10 cm wide around the Wide eye's x. The Near eye lies closer to the corner on
    // the bisector, so its smaller x keeps it clear of the post.
    const Layout posted = layout_of({south(300), west(240)}, {}, {{wide_eye[0] - 5, 50, wide_eye[0] + 5, 1000}});
    EXPECT_EQ(names_of(cam::_corner_shots(posted, *posted.runs[0], *posted.runs[1], kAspect, std::nullopt)),
              std::vector<std::string>{"Corner_SW_Near"});
    // b's own footprint never blocks: a W run reaching out over the bisector.
    for (const Shot& s : free) EXPECT_EQ(s.fits, s.fits_width && s.fits_height);

    // The standable floor (240 cm deep) caps the Wide frame: "room", not "subject".
    EXPECT_EQ(free[0].limited_by, "room");
    // Uncapped, the lens would have to hold 1.15 x 300 = 345 cm. The room gives less depth than
    // that needs, which is what turns `limited_by` to "room".
    EXPECT_LT(free[0].distance, cam::distance_for_fov(1.15 * 300, cam::CORNER_FOV));
    EXPECT_EQ(free[1].limited_by, "room") << "Near is worked out from the capped Wide distance";
    // With room enough the Wide frame stands where its lens wants it.
    const Layout big = layout_of({south(600), west(540)});
    // Both runs are longer here so that the floor grows along with the 1.15 x 600 = 690 cm the
    // frame must hold. Lengthening one run alone would leave the other to limit the depth.
    const auto roomy = cam::_corner_shots(big, *big.runs[0], *big.runs[1], kAspect, std::nullopt);
    ASSERT_FALSE(roomy.empty());
    EXPECT_EQ(roomy[0].name, "Corner_SW_Wide");
    EXPECT_EQ(roomy[0].limited_by, "subject");
    EXPECT_NEAR(roomy[0].distance, cam::distance_for_fov(1.15 * 600, cam::CORNER_FOV), 1e-9);
    // The Wide frame holds 1.15 x the longer run at its own lens, so its width fits.
    EXPECT_TRUE(roomy[0].fits_width);
}

// ---------------------------------------------------------------------------
// Island shots.

cam::Run island_run(Box r, double z1 = 90) {
    // The front is the rect's high y edge with the normal along +y, so heading 0 stands on the +y
    // side. Tests that need an island facing the other way have to change both normal and front.
    cam::Run isl = make_run('x', {r[0], r[2]}, r[3], {0, 1}, r, 0, z1, "Island");
    isl.island = true;
    return isl;
}

TEST(CameraIsland, AnOrbitOfFourHeadings) {
    const Layout l = layout_of({}, {island_run({0, 0, 240, 100})});
    const auto shots = cam::_island_shots(l, *l.islands[0], kAspect, std::nullopt);
    ASSERT_EQ(names_of(shots), (std::vector<std::string>{"Island_000", "Island_090", "Island_180", "Island_270"}));
    // The longer side with a margin of 1.3 is 312 cm. All four headings use this distance, counted
    // from the island's centre, even those that look at the 100 cm side.
    const double full = cam::distance_for_fov(240 * 1.3, cam::FOV_ROOM);
    for (const Shot& s : shots) {
        EXPECT_EQ(s.limited_by, "subject");
        EXPECT_NEAR(s.distance, full, 1e-9);
        EXPECT_NEAR(*s.fov, cam::FOV_ROOM, 1e-9);
        EXPECT_EQ(s.pitch, 0.0) << "level at the eye";
        // Island orbits share the kind of the per-run stations, so a count of "walk" shots
        // includes both.
        EXPECT_EQ(s.kind, "walk");
        EXPECT_TRUE(s.fits_width);
    }
    EXPECT_GT(shots[0].eye[1], 50.0) << "heading 0 on the normal's side";
    // Eye and target get the same height, which keeps the view level for a given eye height too.
    for (const Shot& s : cam::_island_shots(l, *l.islands[0], kAspect, 120.0)) {
        EXPECT_EQ(s.eye[2], 120.0);
        EXPECT_EQ(s.target[2], 120.0);
    }
}

TEST(CameraIsland, ComingCloserWhenBlocked) {
    // full = 100: a post where the 100 cm eye stands leaves the 70 cm one, then 90 is "room".
    const double want = 2 * 100 * std::tan(cam::FOV_ROOM * M_PI / 360) / 1.3;
    const Box r{0, 0, want, 40};
    const double cx = want / 2, cy = 20;
    // The island's centre is at y = 20, so the first eye is at y = 120, inside the post at 117 to
    // 123. At 0.7 of the distance the eye is at y = 90 and in front of the post.
    const Layout posted = layout_of({}, {island_run(r)}, {{cx - 3, cy + 97, cx + 3, cy + 103}});
    const auto shots = cam::_island_shots(posted, *posted.islands[0], kAspect, std::nullopt);
    ASSERT_FALSE(shots.empty());
    EXPECT_EQ(shots[0].name, "Island_000");
    EXPECT_NEAR(shots[0].distance, 70.0, 1e-9);
    EXPECT_EQ(shots[0].limited_by, "room");
    // Holding the same width from 70 cm instead of 100 multiplies the tangent of the half angle by
    // 1 / 0.7, about 1.43, hence a wider lens within FOV_MAX.
    EXPECT_GT(*shots[0].fov, cam::FOV_ROOM) << "closer, wider";
    EXPECT_LE(*shots[0].fov, cam::FOV_MAX);

    // Boxed in on every side: no shots.
    const Layout boxed = layout_of({}, {island_run({0, 0, 60, 60})}, {{-400, -400, 460, 460}});
    EXPECT_TRUE(cam::_island_shots(boxed, *boxed.islands[0], kAspect, std::nullopt).empty());
}

TEST(CameraIsland, ALevelFrameThatMissesTheToeSaysSo) {
    // A counter-height island seen level from 140 cm: the frame's lower edge
    // stays above the island's toe, which the flag now tells.
    const Layout l = layout_of({}, {island_run({0, 0, 240, 100})});
    const auto shots = cam::_island_shots(l, *l.islands[0], kAspect, std::nullopt);
    ASSERT_EQ(shots.size(), 4u);
    // The distance holds 312 cm across, so at 16:9 the frame reaches about 88 cm below the eye.
    // From 140 cm that ends near z = 52, above the island's foot at 0.
    EXPECT_FALSE(shots[0].fits_height);
    EXPECT_FALSE(shots[0].fits);
    // A squarer frame holds the band from the same place.
    EXPECT_TRUE(cam::_island_shots(l, *l.islands[0], 0.5, std::nullopt)[0].fits_height);
}

// ---------------------------------------------------------------------------
// Overview shots.

TEST(CameraOverview, PlanAndDollhouse) {
    // These shots need a room, and an empty layout has none.
    EXPECT_TRUE(cam::_overview_shots(Layout{}).empty());
    Layout small = layout_of({make_run('x', {0, 30}, 40, {0, 1}, {0, 0, 30, 40})});
    const auto s = cam::_overview_shots(small);
    ASSERT_EQ(names_of(s), (std::vector<std::string>{"Plan", "Dollhouse"}));
    // The longer side is just 40 cm, so a minimum size of 100 applies: the Plan eye stands at 100
    // and the Dollhouse eye at 0.8 of it.
    EXPECT_EQ(s[0].eye[2], 100.0);
    EXPECT_EQ(s[1].eye[2], 80.0);
    // The Dollhouse aims at z = 100, so from a height of 80 it looks slightly upwards, and the
    // pitch turns positive.
    EXPECT_GT(s[1].pitch, 0.0) << "below its target";
    // Plan looks along -z, and an up vector of z would be parallel to the view and leave its roll
    // undefined; +y serves instead.
    EXPECT_EQ(s[0].up, (Vec3{0, 1, 0}));
    EXPECT_EQ(s[1].up, (Vec3{0, 0, 1}));
    // An orthographic view has no lens angle, so `fov` stays unset. Code that reads the fov of a
    // planned shot has to check for that.
    for (const Shot& o : s) {
        EXPECT_FALSE(o.fov);
        EXPECT_TRUE(o.ortho && o.fit);
        EXPECT_EQ(o.limited_by, "fit");
    }

    const Layout room = layout_of({make_run('x', {0, 360}, 60, {0, 1}, {0, 0, 360, 240})});
    const auto r = cam::_overview_shots(room);
    // The longer side, 360, sets the scale: Plan stands 360 above the room's centre.
    EXPECT_EQ(r[0].eye, (Vec3{180, 120, 360}));
    EXPECT_EQ(r[0].target, (Vec3{180, 120, 0}));
    EXPECT_EQ(r[0].pitch, -90.0);
    // The Dollhouse stands 360 out from the centre on the open side, at y = 120 + 360, and 0.8 x
    // 360 = 288 high.
    EXPECT_EQ(r[1].eye, (Vec3{180, 480, 288}));
    EXPECT_EQ(r[1].target, (Vec3{180, 120, 100}));
    EXPECT_LT(r[1].pitch, 0.0);
}

// ---------------------------------------------------------------------------
// The shot plan.

TEST(CameraPlan, ModesAndPoints) {
    const Layout u = cam::analyze_scene(cam::test::u_shape().boxes);
    // In Points mode the layout's own shots are not used as a fallback: without points the plan is
    // empty.
    EXPECT_TRUE(cam::shot_plan(u, {.mode = cam::ShotMode::Points}).empty());
    const std::vector<Vec3> pts{{180, 150, 0}, {100, 200, 0}};
    // Two points with three presets each: all shots of a point stay together, and the numbers run
    // on across the points.
    const auto only = cam::shot_plan(u, {.points = pts, .bracket = cam::Bracket::Quick, .mode = cam::ShotMode::Points});
    EXPECT_EQ(names_of(only), (std::vector<std::string>{"01_P1_35mm_Eye", "02_P1_24mm_Wide", "03_P1_28mm_Chest",
                                                        "04_P2_35mm_Eye", "05_P2_24mm_Wide", "06_P2_28mm_Chest"}));

    const auto autoplan = names_of(cam::shot_plan(u));
    // Comparing the numbered names proves more than equal counts, as one extra or dropped shot
    // would shift every number after it.
    EXPECT_EQ(names_of(cam::shot_plan(u, {.points = pts})), autoplan) << "auto ignores the points";
    EXPECT_EQ(names_of(cam::shot_plan(u, {.mode = cam::ShotMode::Both})), autoplan);
    const auto both = cam::shot_plan(u, {.points = pts, .mode = cam::ShotMode::Both});
    // Two points with the standard bracket of five give 10 shots. The exact sum also shows that no
    // layout shot here is close enough to a point shot to be dropped as its duplicate.
    EXPECT_EQ(both.size(), 10 + autoplan.size());
    EXPECT_EQ(both[0].kind, "point");
    EXPECT_EQ(both[10].name.substr(0, 3), "11_");
}

TEST(CameraPlan, SetsAndOutside) {
    const Layout u = cam::analyze_scene(cam::test::u_shape().boxes);
    // Counts shots by kind. Reading the result with `at` makes a missing kind fail loudly, while
    // `count` is used where the kind has to be absent.
    auto kinds = [](const std::vector<Shot>& shots) {
        std::map<std::string, int> n;
        for (const auto& s : shots) n[s.kind]++;
        return n;
    };
    const auto full = kinds(cam::shot_plan(u));
    EXPECT_EQ(full.at("hero"), 3);
    EXPECT_EQ(full.at("detail"), 1);
    EXPECT_EQ(full.at("aerial"), 2);
    EXPECT_EQ(full.at("plan"), 1);
    EXPECT_EQ(full.at("dollhouse"), 1);
    EXPECT_GT(full.at("corner"), 0);

    // The words read once: the exact mode words, any other the layout alone;
    // only "full" the full set.
    for (const auto& [mode, word] : cam::SHOT_MODES) EXPECT_EQ(cam::shot_mode_of(word), mode) << word;
    EXPECT_EQ(cam::shot_mode_of("sideways"), cam::ShotMode::Auto);
    EXPECT_EQ(cam::shot_mode_of("Points"), cam::ShotMode::Auto);
    EXPECT_EQ(cam::shot_set_of("full"), cam::ShotSet::Full);
    EXPECT_EQ(cam::shot_set_of(""), cam::ShotSet::Essential);
    // "Full" with a capital is an unknown word and so gives the essential set, because the words
    // are compared exactly.
    for (const char* set : {"essential", "Full"}) {
        EXPECT_EQ(cam::shot_set_of(set), cam::ShotSet::Essential) << set;
        const auto plan = cam::shot_plan(u, {.shot_set = cam::shot_set_of(set)});
        const auto ess = kinds(plan);
        EXPECT_EQ(ess.at("hero"), 1) << set;
        EXPECT_EQ(ess.count("detail"), 0u);
        // The smaller set saves on heroes, the detail shot and the three-quarter angles; the
        // corner frames are the same in both.
        EXPECT_EQ(ess.at("corner"), full.at("corner"));
        for (const auto& s : plan) {
            EXPECT_EQ(s.name.find("L34"), std::string::npos) << s.name;
            EXPECT_EQ(s.name.find("R34"), std::string::npos) << s.name;
        }
    }

    const auto inside = cam::shot_plan(u, {.outside = false});
    const auto in = kinds(inside);
    for (const char* k : {"hero", "aerial", "plan", "dollhouse"}) EXPECT_EQ(in.count(k), 0u) << k;
    // Leaving out the outside views must not disturb the others, so the walk and corner counts
    // equal those of the full plan.
    EXPECT_EQ(in.at("walk"), full.at("walk"));
    EXPECT_EQ(in.at("corner"), full.at("corner"));

    // Outside views without runs or islands: no heroes, but the aerial and overview requests stay.
    Layout bare;
    bare.room = Box{0, 0, 300, 200};
    EXPECT_EQ(names_of(cam::shot_plan(bare)), (std::vector<std::string>{"01_Plan", "02_Dollhouse"}));
}

TEST(CameraPlan, LongRunsAreShotInHalves) {
    // A 300 cm run with a wall 100 cm in front: the frontal cannot hold its width.
    const Layout tight = layout_of({south(300)}, {}, {{-100, 160, 400, 170}});
    const auto names = names_of(cam::shot_plan(tight, {.shot_set = cam::ShotSet::Essential, .outside = false}));
    // The halves replace the frontal and do not join it, so two names are the whole list.
    EXPECT_EQ(names, (std::vector<std::string>{"01_RunS_HalfA", "02_RunS_HalfB"}));
    EXPECT_EQ(std::count_if(names.begin(), names.end(), [](auto& n) { return n.find("RunS_Front") != n.npos; }), 0);

    // Only one half finds a station (a post stands where half A's eye would):
    // the single frontal stays.
    const Layout one_half = layout_of({south(300)}, {}, {{-100, 160, 400, 170}, {80, 100, 90, 150}});
    const auto n1 = names_of(cam::shot_plan(one_half, {.shot_set = cam::ShotSet::Essential, .outside = false}));
    EXPECT_EQ(std::count_if(n1.begin(), n1.end(), [](auto& n) { return n.find("Half") != n.npos; }), 0);
    EXPECT_EQ(std::count_if(n1.begin(), n1.end(), [](auto& n) { return n.find("RunS_Front") != n.npos; }), 1);

    // 199 cm is never split.
    const Layout shorter = layout_of({south(199)}, {}, {{-100, 120, 400, 130}});
    const auto n2 = names_of(cam::shot_plan(shorter, {.shot_set = cam::ShotSet::Essential, .outside = false}));
    EXPECT_EQ(std::count_if(n2.begin(), n2.end(), [](auto& n) { return n.find("Half") != n.npos; }), 0);
}

TEST(CameraPlan, ARelaxedThreeQuarterReplacesTheFrontal) {
    // Walls beside the frontal line block both three-quarter views at either
    // angle; each relaxes to the frontal.
    const Layout l = layout_of({make_run('x', {0, 120}, 60, {0, 1}, {0, 0, 120, 60}, 0, 90, "S")}, {},
                               {{-500, 60, 20, 900}, {100, 60, 500, 900}});
    const auto names = names_of(cam::shot_plan(l, {.outside = false}));
    std::vector<std::string> walk;
    for (const auto& n : names)
        if (n.find("RunS_") != n.npos) walk.push_back(n.substr(3));
    // The left view is planned before the frontal and the right one. After relaxing, all three
    // share one eye and target, and de-duplication keeps the earliest, with its name.
    EXPECT_EQ(walk, std::vector<std::string>{"RunS_L34"}) << "the frontal and the other side are the same picture";
    // Numbering has to follow de-duplication; the other way round, dropped shots would leave holes
    // in the sequence.
    for (std::size_t i = 0; i < names.size(); ++i) EXPECT_EQ(std::stoi(names[i].substr(0, 2)), int(i + 1));
}

TEST(CameraPlan, CornersNeedPerpendicularRunsWithin40) {
    // The west run's rect starts `gap` cm beyond the south run's front at y = 60, so the argument
    // is the distance left open between the two.
    auto corner_count = [](double gap) {
        const Layout l = layout_of({south(300), make_run('y', {100 + gap, 400}, 60, {1, 0}, {0, 60 + gap, 60, 400}, 0,
                                                         90, "W")});
        int n = 0;
        for (const auto& s : cam::shot_plan(l, {.outside = false})) n += s.kind == "corner";
        return n;
    };
    EXPECT_GT(corner_count(40.0), 0) << "a gap of exactly 40 still meets";
    EXPECT_EQ(corner_count(40.5), 0);
    const Layout galley = cam::analyze_scene(cam::test::galley().boxes);
    for (const auto& s : cam::shot_plan(galley)) EXPECT_NE(s.kind, "corner");
}

TEST(CameraPlan, DetailGoesToTheTallestGreatestLabel) {
    // Both runs are 230 cm high, so height cannot decide and the label does: "S" sorts after "N".
    const Layout l = layout_of({make_run('x', {0, 300}, 60, {0, 1}, {0, 0, 300, 60}, 0, 230, "S"),
                                make_run('x', {0, 300}, 440, {0, -1}, {0, 440, 300, 500}, 0, 230, "N")});
    int details = 0;
    for (const auto& s : cam::shot_plan(l))
        if (s.kind == "detail") {
            ++details;
            // substr(3) cuts off the two digits and the underscore that numbering puts in front of
            // the name.
            EXPECT_EQ(s.name.substr(3), "Detail_RunS");
            EXPECT_EQ(s.note, "tight frame on the tallest run");
        }
    EXPECT_EQ(details, 1);
}

TEST(CameraPlan, DedupeAndNumbering) {
    Shot a;
    a.name = "A";
    a.eye = {0, 0, 155};
    a.target = {100, 0, 100};
    a.fov = 65.0;
    struct Case {
        Vec3 eye;
        std::optional<double> fov;
        bool dup;
        const char* what;
    };
    // The position and lens limits are strict: a difference of exactly 5.0 cm or exactly 0.5
    // degree already makes another shot. 65.5 - 65.0 is exact in binary, so the last case does sit
    // on the limit.
    const Case cases[] = {{{4.9, 0, 155}, 65.0, true, "4.9 cm apart"},
                          {{5.0, 0, 155}, 65.0, false, "5.0 cm apart"},
                          {{0, 0, 155}, 65.4, true, "65.4 degrees is the same lens"},
                          {{0, 0, 155}, 65.5, false, "65.5 degrees is not"}};
    for (const Case& c : cases) {
        Shot b = a;
        b.name = "B";
        b.eye = c.eye;
        b.fov = c.fov;
        const auto kept = cam::_dedupe({a, b});
        EXPECT_EQ(kept.size(), c.dup ? 1u : 2u) << c.what;
        EXPECT_EQ(kept[0].name, "A") << "the earlier survives";
    }
    // One copy has no lens and the other a lens of 0.0. Both are read as 0 when compared, so two
    // orthographic shots from one place count as duplicates.
    Shot o1 = a, o2 = a;
    o1.fov.reset();
    o2.fov = 0.0;
    EXPECT_EQ(cam::_dedupe({o1, o2}).size(), 1u) << "none and zero are the same lens";

    // Numbering does not look at the shots' content: the 101 copies stand in one place and all
    // keep their entry.
    std::vector<Shot> many(101, a);
    for (std::size_t i = 0; i < many.size(); ++i) many[i].name = "S" + std::to_string(i);
    auto& numbered = cam::_number(many);
    // The same vector comes back by reference, so a caller that needs the old names has to copy
    // them first.
    EXPECT_EQ(&numbered, &many);
    EXPECT_EQ(many[0].name, "01_S0");
    // The padding gives a minimum width, so from 100 on the prefix has three digits, and plain
    // text sorting no longer matches the plan's order.
    EXPECT_EQ(many[99].name, "100_S99");
    EXPECT_EQ(many[100].name, "101_S100");
}

// ---------------------------------------------------------------------------
// Lens presets and best aim.

// Every bracket takes its leading run of the presets; the standard one is the
// default.
TEST(CameraPresets, Brackets) {
    // The loop reads the table, so a new bracket is checked without touching the test. Comparing
    // the first and last names shows that the slice starts at the top of CAMERA_PRESETS and ends
    // at the row's count.
    for (const auto& row : cam::BRACKETS) {
        SCOPED_TRACE(row.presets);
        const auto presets = cam::presets_for(row.id);
        ASSERT_EQ(presets.size(), row.presets);
        EXPECT_EQ(presets.front().name, cam::CAMERA_PRESETS.front().name);
        EXPECT_EQ(presets.back().name, cam::CAMERA_PRESETS[row.presets - 1].name);
    }
    const auto std5 = cam::presets_for();
    // Later tests rely on these positions, for example on index 3 being the 50 mm preset.
    ASSERT_EQ(std5.size(), 5u);
    EXPECT_EQ(std5[3].name, "50mm_Detail");
    EXPECT_EQ(std5[4].name, "20mm_XWide");
}

TEST(CameraAim, TheRunThePointFaces) {
    const cam::Run s = south(300);
    const Layout l = layout_of({s});
    const auto a = cam::best_aim(l, {40, 300});
    EXPECT_EQ(a.target, (Vec2{150, 60})) << "the middle of the front, whatever part the point faces";
    EXPECT_EQ(a.subject, "S");
    EXPECT_EQ(a.z1, 90.0);

    // The offset (0.3, 0.4) is 0.5 cm long, too short to give a usable direction, so the run is
    // passed over and the room's centre is used.
    const auto on = cam::best_aim(l, {150.3, 60.4});
    EXPECT_EQ(on.subject, "centre") << "0.5 cm from the front centre";
    EXPECT_EQ(on.target, (Vec2{150, 30}));
    // From (400, 60) the way to the front's middle runs along the front, at a right angle to its
    // normal, so the run is not faced at all.
    EXPECT_EQ(cam::best_aim(l, {400, 60}).subject, "centre") << "on the front's extension";
    // A fallback aim still gets a height band, that of all candidates together, here the 0 to 90
    // of the single run.
    const auto behind = cam::best_aim(l, {150, -100});
    EXPECT_EQ(behind.subject, "centre");
    EXPECT_EQ(behind.z0, 0.0);
    EXPECT_EQ(behind.z1, 90.0);

    Layout none;
    const auto scene = cam::best_aim(none, {10, 20});
    // With neither runs nor room the aim is 100 cm further along +y from the point itself, so it
    // moves with the point.
    EXPECT_EQ(scene.target, (Vec2{10, 120}));
    EXPECT_EQ(scene.subject, "scene");
    EXPECT_EQ(scene.z1, 200.0);
    Layout room_only;
    room_only.room = Box{0, 0, 100, 100};
    // With a room but no candidates the band is built from the floor: 5 to 5 + 200. A floor other
    // than 0 shows that it is not a fixed range.
    room_only.floor = 5;
    const auto ro = cam::best_aim(room_only, {10, 20});
    EXPECT_EQ(ro.subject, "centre");
    EXPECT_EQ(ro.z0, 5.0);
    EXPECT_EQ(ro.z1, 205.0);

    // An island (facing away from the point) between the point and the run's
    // front centre; its outer 2 cm do not block.
    auto away = [](Box r) {
        // Normal and front are turned together, because a point north of the island must be behind
        // its front; otherwise the island would itself be a candidate for the aim.
        cam::Run i = island_run(r);
        i.normal = {0, -1};
        i.front = r[1];
        return i;
    };
    // The sightline runs down x = 150 and through the middle of the island, which hides the run
    // and cannot be the aim itself.
    EXPECT_EQ(cam::best_aim(layout_of({s}, {away({140, 150, 160, 200})}), {150, 300}).subject, "centre");
    EXPECT_EQ(cam::best_aim(layout_of({s}, {away({151, 150, 200, 200})}), {150, 300}).subject, "S");

    // Equal scores: the earlier candidate.
    const cam::Run twin = make_run('x', {0, 300}, 600, {0, -1}, {0, 600, 300, 660}, 0, 90, "N");
    EXPECT_EQ(cam::best_aim(layout_of({s, twin}), {150, 330}).subject, "S");
}

// ---------------------------------------------------------------------------
// Point shots.

TEST(CameraPoints, BracketsPerPoint) {
    const Layout l = layout_of({south(300)});
    std::vector<Vec3> five;
    for (int i = 0; i < 5; ++i) five.push_back({50.0 + 50 * i, 250, 0});
    const auto shots = cam::point_shots(l, five);
    ASSERT_EQ(shots.size(), 25u);
    EXPECT_EQ(shots.front().name, "P1_35mm_Eye");
    // Shots go point by point, so with five presets index 6 is the second point's second preset.
    EXPECT_EQ(shots[6].name, "P2_24mm_Wide");
    EXPECT_EQ(shots.back().name, "P5_20mm_XWide");
    EXPECT_EQ(shots[1].note, "wide interior; the workhorse of property photography | 24mm @ 155cm, level | subject: S");
    // Asking for an empty preset list means the standard bracket, not zero shots.
    EXPECT_EQ(cam::point_shots(l, five, {.presets = {}}).size(), 25u);
    EXPECT_TRUE(cam::point_shots(l, {}).empty());

    const auto full = cam::point_shots(l, {{150, 250, 0}}, {.presets = cam::presets_for(cam::Bracket::Full)});
    for (const Shot& s : full) {
        EXPECT_EQ(s.kind, "point");
        EXPECT_EQ(s.limited_by, "point");
        EXPECT_TRUE(s.fits_width);
        // The shot's position in the vector serves as its row in CAMERA_PRESETS. That works
        // because there is one point and the bracket takes leading rows; `s` must stay a reference
        // for the address to be meaningful.
        const cam::AimMode mode = cam::CAMERA_PRESETS[&s - full.data()].aim_mode;
        if (mode == cam::AimMode::Level) {
            EXPECT_EQ(s.pitch, 0.0) << s.name;
        } else if (mode == cam::AimMode::Down15) {
            EXPECT_NEAR(s.pitch, -15.0, 1e-9) << s.name;
        } else {
            EXPECT_LE(std::fabs(s.pitch), cam::MAX_PITCH_DEG + 1e-9) << s.name;
        }
    }
    // 50mm_Detail 1.5 m in front of a base run: the band does not fit, the shot stays.
    const auto detail = cam::point_shots(l, {{150, 210, 0}});
    EXPECT_EQ(detail[3].name, "P1_50mm_Detail");
    // A point shot is taken as placed, so a band that does not fit is reported in the flags and
    // the shot is neither moved nor dropped.
    EXPECT_FALSE(detail[3].fits);
    EXPECT_FALSE(detail[3].fits_height);

    // A layout with nothing: 1 m along +y, subject "scene", shots still made.
    const auto bare = cam::point_shots(Layout{}, {{0, 0, 0}});
    ASSERT_EQ(bare.size(), 5u);
    EXPECT_EQ(bare[0].target[1], 100.0);
    EXPECT_NE(bare[0].note.find("subject: scene"), std::string::npos);
}

TEST(CameraPoints, AimsAndHeights) {
    const Layout l = layout_of({south(300)});
    const std::vector<Vec3> three{{50, 250, 0}, {150, 250, 0}, {250, 250, 0}};
    // Keeps one shot per point, the 35 mm one, so that the list of targets lines up with the list
    // of points.
    auto targets = [&](std::vector<Vec3> aims) {
        std::vector<Vec2> out;
        for (const Shot& s : cam::point_shots(l, three, {.aims = aims, .presets = cam::presets_for(cam::Bracket::Quick)}))
            if (s.name.find("35mm_Eye") != s.name.npos) out.push_back({s.target[0], s.target[1]});
        return out;
    };
    using T = std::vector<Vec2>;
    EXPECT_EQ(targets({{10, 10, 50}}), (T{{10, 10}, {10, 10}, {10, 10}}));
    EXPECT_EQ(targets({{1, 1, 1}, {2, 2, 2}, {3, 3, 3}}), (T{{1, 1}, {2, 2}, {3, 3}}));
    // With several aims the pairing is by position. The third point has no partner and falls back
    // to the best aim, the middle of the south front.
    EXPECT_EQ(targets({{1, 1, 1}, {2, 2, 2}}), (T{{1, 1}, {2, 2}, {150, 60}}));
    // Surplus aims are ignored: two points with five presets make 10 shots, however many aims
    // follow.
    EXPECT_EQ(cam::point_shots(l, {three[0], three[1]}, {.aims = {{1, 1, 1}, {2, 2, 2}, {3, 3, 3}, {4, 4, 4}}}).size(),
              10u);
    // The aim differs from the point in height alone, so the plan distance is 0 and there is no
    // heading to shoot along.
    EXPECT_TRUE(cam::point_shots(l, {{50, 250, 0}}, {.aims = {{50, 250, 100}}}).empty()) << "an aim straight above";

    auto eye_z = [&](double z, bool use) {
        // Index 2 is the 28 mm chest preset, whose own eye height is 120. It differs from every z
        // tried, so the result tells which of the two was used.
        return cam::point_shots(l, {{150, 250, z}}, {.presets = cam::presets_for(cam::Bracket::Quick), .use_point_z = use})[2].eye[2];
    };
    // The limit of 40 is inclusive. Below it the point counts as picked on the floor and the
    // preset's height applies.
    EXPECT_EQ(eye_z(40.0, true), 40.0);
    EXPECT_EQ(eye_z(39.9, true), 120.0);
    EXPECT_EQ(eye_z(170.0, false), 120.0);
}

// ---------------------------------------------------------------------------
// What a view sees.

TEST(CameraVisible, GatesOnEverySample) {
    const Layout l = layout_of({south(300)});
    // A sample count of 0 gives an empty list, with no division by it.
    EXPECT_TRUE(cam::_visible_points(l, {150, 300}, {0, -1}, 65, 0).empty());
    EXPECT_TRUE(cam::_visible_points(Layout{}, {150, 300}, {0, -1}, 65, 48).empty());
    EXPECT_TRUE(cam::_visible_points(l, {150, -200}, {0, 1}, 170, 48).empty()) << "behind the run";
    EXPECT_TRUE(cam::_visible_points(l, {500, 60}, {-1, 0}, 170, 48).empty()) << "in line with the front";
    // 48 samples on 300 cm are 6.25 cm apart and start at 3.125, so x = 153.125 is the 25th sample
    // and lies exactly on the view axis.
    const auto ray = cam::_visible_points(l, {153.125, 300}, {0, -1}, 0, 48);
    ASSERT_EQ(ray.size(), 1u) << "a zero lens sees along its ray only";
    EXPECT_EQ(ray[0].point, (Vec2{153.125, 60}));

    // A run of zero length: every sample at one point, each listed.
    const Layout dot = layout_of({make_run('x', {100, 100}, 60, {0, 1}, {100, 0, 100, 60})});
    EXPECT_EQ(cam::_visible_points(dot, {100, 300}, {0, -1}, 65, 4).size(), 4u);
    // A sample within 1 cm of the eye is dropped.
    const auto close = cam::_visible_points(l, {3.125, 60.5}, {0, -1}, 179, 48);
    for (const auto& v : close) EXPECT_GE(v.distance, 1.0);

    // An island's shadow on the wall run: the samples beside it remain, in order.
    const Layout isl = layout_of({south(300)}, {island_run({120, 150, 180, 200})});
    // Shrunk by 2 cm, the island hides x from about 103 to 197 on the run's front. The bounds of
    // 110 and 190 below keep clear of the edges, so no sample sits on the limit.
    const auto seen = cam::_visible_points(isl, {150, 400}, {0, -1}, 120, 48);
    std::vector<double> xs;
    for (const auto& v : seen)
        if (v.run_index == 0) xs.push_back(v.point[0]);
    ASSERT_FALSE(xs.empty());
    EXPECT_TRUE(std::is_sorted(xs.begin(), xs.end()));
    for (double x : xs) EXPECT_FALSE(x > 110 && x < 190) << x;
    EXPECT_LT(xs.front(), 110.0) << "samples left of the shadow remain";
    EXPECT_GT(xs.back(), 190.0) << "and right of it";
    // Islands come after the runs in the candidate list, so with a single run the first island has
    // index 1.
    EXPECT_EQ(seen.back().run_index, 1) << "the island's own front follows the run's";
}

TEST(CameraVisible, SpansPerRun) {
    EXPECT_TRUE(cam::visible_spans(Layout{}, {0, 0}, {0, 1}, 65).empty());
    const Layout l = layout_of({south(300)});
    EXPECT_TRUE(cam::visible_spans(l, {150, 300}, {0, 1}, 65).empty()) << "looking away";
    // 12 of 48 samples: the frustum's edges pass exactly between sample 17/18 and 29/30.
    const auto quarter = cam::visible_spans(l, {150, 300}, {0, -1}, 2 * std::atan(37.5 / 240) * 180 / M_PI + 1e-9);
    ASSERT_EQ(quarter.size(), 1u);
    EXPECT_EQ(quarter[0].fraction, 0.25);
    // The visible length is the fraction times the run's length, 0.25 x 300, and not a sum of
    // distances between samples.
    EXPECT_EQ(quarter[0].visible_cm, 75.0);
    // No sample sits at x = 150 itself. The nearest ones are half a step, 3.125 cm, to either
    // side.
    EXPECT_NEAR(quarter[0].nearest_distance, std::hypot(3.125, 240), 1e-9);
    // Half the samples are twice as wide, 12.5 cm, and the frame's edges fall between them again:
    // 6 of 24 give the same quarter.
    const auto q24 = cam::visible_spans(l, {150, 300}, {0, -1}, 2 * std::atan(37.5 / 240) * 180 / M_PI + 1e-9, 24);
    EXPECT_EQ(q24[0].fraction, 0.25);
    EXPECT_EQ(q24[0].visible_cm, 75.0);
    const auto all = cam::visible_spans(l, {150, 1000}, {0, -1}, 170);
    EXPECT_EQ(all[0].fraction, 1.0);
    EXPECT_EQ(all[0].visible_cm, 300.0);

    // Equal fractions keep the candidate order: a run before an island.
    const Layout two = layout_of({south(100)}, {island_run({300, 0, 400, 60})});
    const auto rows = cam::visible_spans(two, {200, 1000}, {0, -1}, 170);
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0].label, "S");
    EXPECT_EQ(rows[1].label, "Island");
}

// ---------------------------------------------------------------------------
// Preview point.

TEST(CameraPreview, WarningsAndRows) {
    const Layout l = layout_of({south(300)});
    const auto inside = cam::preview_point(l, {150, 30, 0});
    ASSERT_FALSE(inside.warnings.empty());
    EXPECT_EQ(inside.warnings[0], "the point is inside cabinetry \u2014 the camera would be in a carcass");
    // A point inside a cabinet also has no clearance, but it gets the stronger warning alone.
    for (const auto& w : inside.warnings) EXPECT_EQ(w.find("right against"), std::string::npos);

    // The front is at y = 60, so this point has 10 cm of clearance.
    const auto close = cam::preview_point(l, {150, 70, 0});
    EXPECT_EQ(close.warnings[0], "the point is right against a cabinet \u2014 under 25 cm of clearance");

    // The aim is 0.5 cm away in plan; its height does not help. The preview then stops early with
    // distance 0, the default heading and no rows, but keeps the warnings collected before.
    const auto on_top = cam::preview_point(l, {150, 70, 0}, Vec3{150.3, 70.4, 50});
    EXPECT_EQ(on_top.distance, 0.0);
    EXPECT_EQ(on_top.heading, (Vec2{0, 1}));
    EXPECT_TRUE(on_top.rows.empty());
    EXPECT_EQ(on_top.warnings.back(), "the aim point is on top of the camera \u2014 nothing to look at");
    EXPECT_EQ(on_top.warnings.size(), 2u) << "no distance warning after the early return";

    // The distance is 60.7 cm and the text says 60, so the number is cut off, not rounded.
    const auto tight = cam::preview_point(l, {150, 200, 0}, Vec3{150, 260.7, 100});
    EXPECT_EQ(tight.subject, "your Look At point");
    EXPECT_EQ(tight.warnings.at(0), "only 60 cm to the subject \u2014 very tight for a room shot");
    // At exactly 90 cm the distance warning stays away. The point is also 140 cm from the front
    // and looks at it, so no other warning applies.
    EXPECT_TRUE(cam::preview_point(l, {150, 200, 0}, Vec3{150, 110, 100}).warnings.empty());

    const auto p = cam::preview_point(l, {150, 300, 0});
    EXPECT_EQ(p.subject, "S");
    ASSERT_EQ(p.rows.size(), 5u);
    EXPECT_EQ(p.rows[0].preset, "35mm_Eye");
    EXPECT_EQ(p.rows[4].preset, "20mm_XWide");
    // The tolerance of 0 asks for the very value of fov_from_focal: the preview must show the lens
    // that the shot will use.
    EXPECT_NEAR(p.rows[1].fov, cam::fov_from_focal(24), 0);
    for (const auto& r : p.rows) EXPECT_FALSE(r.sees.empty());

    // Level frames at eye height from 240 cm cut the base run's bottom off.
    EXPECT_NE(p.rows[0].height.find("bottom -"), std::string::npos) << p.rows[0].height;
    EXPECT_EQ(p.rows[0].height.substr(p.rows[0].height.size() - 3), " cm");

    // Picked 40 cm up, the point is the eye; an aim inside the frame is "full height".
    EXPECT_EQ(cam::preview_point(l, {150, 300, 40}, Vec3{150, 60, 40}).rows[0].height, "full height");

    // An empty layout still gives a preview, with the fallback subject. Its warning about missing
    // fronts comes last in the list.
    const auto away = cam::preview_point(Layout{}, {0, 0, 0});
    EXPECT_EQ(away.subject, "scene");
    EXPECT_EQ(away.warnings.back(),
              "no cabinet fronts in view from here \u2014 the camera faces away from the kitchen, or a run is in the way");
}

}  // namespace
