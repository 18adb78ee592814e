// CTest label: camera_planner
#include "morvel/pure/camera/camera_notes.h"

#include <gtest/gtest.h>

#include <cmath>

#include "morvel/pure/camera/test_support_camera.h"
#include "util/text.h"

namespace cam = morvel::camera;

namespace {

using cam::Layout;
using cam::Shot;
using cam::Vec3;
using cam::test::layout_of;
using cam::test::make_run;

// The texts end without a line break, so the last element is the last line written and not an
// empty string.
std::vector<std::string> lines_of(const std::string& text) { return util::split(text, "\n"); }

// One run along x with its front line at y = 60, facing +y. A camera at y = 303 therefore stands
// 243 cm in front of it.
Layout south_run(double len = 300) { return layout_of({make_run('x', {0, len}, 60, {0, 1}, {0, 0, len, 60}, 0, 90, "S")}); }

// A preset whose lens shows exactly `samples` of the 48 front samples of a
// 300 cm run from 243 cm straight in front of its middle (its frustum's edge
// midway between the last sample in and the first one out).
cam::Preset lens_for(const char* name, int samples) {
    // The samples lie 300 / 48 = 6.25 cm apart. Six of them span a half width of 18.75 cm, which
    // gives 18 * 243 / 18.75 = 233.28 mm; eighteen span 56.25 cm and give 77.76 mm.
    const double half_width = samples * 6.25 / 2;
    return {name, 18.0 * 243.0 / half_width, 155.0, cam::AimMode::Level, ""};
}

// ---------------------------------------------------------------------------
// Live point preview.

TEST(CameraPreviewText, PromptAndClosingLines) {
    const Layout l = south_run();
    EXPECT_EQ(cam::preview_text(l, {}),
              "Pick one or more points to stand the camera on. Morvel will estimate what each one sees.");
    EXPECT_EQ(cam::preview_text(l, {}, {.html = false}), "");

    // Eight equal points against the default limit of six leave two for the closing line.
    const std::vector<Vec3> eight(8, Vec3{150, 300, 0});
    const auto plain = lines_of(cam::preview_text(l, eight, {.html = false}));
    EXPECT_EQ(plain.back(), "... and 2 more point(s)");
    // In plain text the warnings and rows are indented, so only the point headers start with "P".
    EXPECT_EQ(std::count_if(plain.begin(), plain.end(), [](auto& s) { return s.rfind("P", 0) == 0; }), 6);
    // Position 0 shows that the closing line stands alone when no point may be described.
    EXPECT_EQ(cam::preview_text(l, eight, {.max_points = 0, .html = false}).find("... and 8 more point(s)"), 0u);
    // Exactly as many points as the limit: nothing is left out, so there must be no closing line.
    const auto six = cam::preview_text(l, std::vector<Vec3>(6, Vec3{150, 300, 0}), {.html = false});
    EXPECT_EQ(six.find("more point"), std::string::npos);
    const auto html = cam::preview_text(l, eight);
    EXPECT_NE(html.find("<br>&hellip; and 2 more point(s)"), std::string::npos);
    // The HTML form separates its lines with break tags alone.
    EXPECT_EQ(html.find('\n'), std::string::npos);
}

TEST(CameraPreviewText, HeaderRowsAndRounding) {
    const Layout l = south_run();
    // The distance 303 - 60 = 243 cm is the one lens_for assumes; moving the point would change
    // the shares expected below.
    const auto text = cam::preview_text(l, {{150, 303, 0}},
                                        {.presets = {lens_for("Tele", 6), lens_for("Norm", 18)}, .html = false});
    const auto lines = lines_of(text);
    ASSERT_EQ(lines.size(), 3u) << text;
    EXPECT_EQ(lines[0], "P1 (150, 303) -> 2.4 m to S");
    // A search from the end limited to position 0 is a starts-with test. It leaves the height note
    // at the end of the row open, as its wording comes from the estimate.
    EXPECT_EQ(lines[1].rfind("  233mm  S 12%  -  ", 0), 0u) << lines[1] << ": 6 of 48 is 12.5 %, shown as 12";
    EXPECT_EQ(lines[2].rfind("  78mm  S 38%  -  ", 0), 0u) << lines[2] << ": 18 of 48 is 37.5 %, shown as 38";

    // Coordinates are rounded to whole centimetres, below zero as well: -35.6 becomes -36.
    const auto html = cam::preview_text(l, {{120.4, -35.6, 0}});
    EXPECT_EQ(html.rfind("<b>P1</b> (120, -36) &rarr; ", 0), 0u) << html;

    // Looking away from every run: the row reads "nothing in frame" with no height part.
    const auto away = lines_of(cam::preview_text(l, {{150, 303, 0}}, {.aims = {{150, 500, 100}}, .html = false}));
    // The aim lies 500 - 303 = 197 cm farther along y, shown as 2.0 m.
    EXPECT_EQ(away[0], "P1 (150, 303) -> 2.0 m to your Look At point");
    EXPECT_EQ(away[1].rfind("  ! no cabinet fronts in view from here", 0), 0u);
    // Comparing the whole line proves that no dash or height text follows. The presets are left
    // empty, so the 35 mm row comes from the standard bracket.
    EXPECT_EQ(away[2], "  35mm  nothing in frame");
}

TEST(CameraPreviewText, AimsAndEarlyReturns) {
    const Layout l = south_run();
    const std::vector<Vec3> three{{100, 300, 0}, {150, 300, 0}, {200, 300, 0}};
    // Returns what each point looks at: the text after " to " in the header lines, with warnings
    // and rows passed over.
    auto subjects = [&](std::vector<Vec3> aims) {
        std::vector<std::string> out;
        for (const auto& line : lines_of(cam::preview_text(l, three, {.aims = aims, .html = false})))
            if (line.rfind("P", 0) == 0) out.push_back(line.substr(line.find(" to ") + 4));
        return out;
    };
    using S = std::vector<std::string>;
    EXPECT_EQ(subjects({{150, 60, 50}}), (S{"your Look At point", "your Look At point", "your Look At point"}));
    // Two aims for three points: the third has none left, so the estimate settles on the run
    // itself.
    EXPECT_EQ(subjects({{150, 60, 50}, {160, 60, 50}}), (S{"your Look At point", "your Look At point", "S"}));

    // An aim on the point itself: the header and the estimate's warning only.
    const auto on_top = lines_of(cam::preview_text(l, {{150, 300, 0}}, {.aims = {{150, 300, 90}}, .html = false}));
    // The aim differs from the point in height only, which counts as no distance; comparing the
    // full list shows that no preset rows follow.
    EXPECT_EQ(on_top, (S{"P1 (150, 300) -> 0.0 m to your Look At point",
                         "  ! the aim point is on top of the camera \u2014 nothing to look at"}));
}

// ---------------------------------------------------------------------------
// Scene probe and health.

TEST(CameraProbe, OneLinePerBox) {
    EXPECT_EQ(cam::probe(Layout{}, {}), "scene: 0 box(es), floor z=0.0");
    const std::vector<cam::WorldBox> boxes{{0, 0, 0, 60, 58, 88}, {60, 0, 0, 120, 58, 88}};
    // The layout is built from the same boxes, so its classes line up with them by index.
    const Layout l = cam::analyze_scene(boxes);
    const auto lines = lines_of(cam::probe(l, boxes, {"Base_1"}));
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[0], "scene: 2 box(es), floor z=0.0");
    // "Base_1" has 6 letters, so 22 spaces fill the field of 28 and one more separates it from the
    // class.
    EXPECT_EQ(lines[1], "  box Base_1" + std::string(23, ' ') + "base     size=(  60.0 x   58.0 x   88.0) at (    0.0,    0.0,   0.0)");
    // Only the first box was given a name.
    EXPECT_EQ(lines[2].substr(0, 7), "  box ?");
    const std::string forty(40, 'n');
    // Skips the 6 characters of "  box ", then expects 28 letters of the 40 and the separating
    // space.
    EXPECT_EQ(lines_of(cam::probe(l, boxes, {forty}))[1].substr(6, 29), std::string(28, 'n') + " ");
    // An empty layout has no classes, so both the name and the class fall back to "?".
    Layout unclassed;
    EXPECT_NE(cam::probe(unclassed, boxes).find("  box ?                            ?        size="), std::string::npos);
}

TEST(CameraProbe, NamesArePaddedAndCutByLetters) {
    const std::vector<cam::WorldBox> boxes{{0, 0, 0, 60, 58, 88}};
    const Layout l = cam::analyze_scene(boxes);
    // 30 letters, four of them two bytes long: the cut keeps 28 letters whole.
    const std::string long_name = "K\u00fcchenunterschrank \u00c4\u00d6\u00dc links 60";
    const std::string line = lines_of(cam::probe(l, boxes, {long_name}))[1];
    EXPECT_TRUE(util::utf8_valid(line));
    // substr counts bytes, so the length comes from the byte size of the prefix: its 28 characters
    // take 32 bytes.
    EXPECT_EQ(line.substr(6, util::utf8_prefix(long_name, 28).size()), util::utf8_prefix(long_name, 28));
    // A short accented name lines its class up with an ASCII one.
    const std::string accented = lines_of(cam::probe(l, boxes, {"Sp\u00fcle"}))[1];
    // The two names have five letters each but differ by one byte, so padding by bytes would shift
    // the class column.
    const std::string ascii = lines_of(cam::probe(l, boxes, {"Spule"}))[1];
    EXPECT_EQ(util::utf8_length(accented), util::utf8_length(ascii));
    // Decoding first makes find return a position in characters; in bytes the two would differ by
    // one.
    EXPECT_EQ(util::utf8_decode(accented).find(U"base"), util::utf8_decode(ascii).find(U"base"));
}

// Sets what the camera check reads, the kind and the eye. The height of 155 has no effect there,
// since only x and y are compared.
Shot walk_at(double x, double y, const std::string& kind = "walk") {
    Shot s;
    s.name = "s";
    s.kind = kind;
    s.eye = {x, y, 155};
    return s;
}

TEST(CameraHealth, RunsAndBoxes) {
    EXPECT_EQ(cam::health(Layout{}, {}),
              std::vector<std::string>{"no cabinet runs detected \u2014 nothing can be framed"});

    // The depth sets both the front line and the far edge of the rectangle, so the run stays
    // consistent at any value.
    auto deep = [](double depth) { return make_run('x', {0, 300}, depth, {0, 1}, {0, 0, 300, depth}, 0, 90, "S"); };
    // The limit itself is allowed; only a deeper run is reported. The 120.4 below is over it and
    // prints as 120.
    EXPECT_TRUE(cam::health(layout_of({deep(120.0)}), {}).empty());
    EXPECT_EQ(cam::health(layout_of({deep(120.4)}), {}),
              std::vector<std::string>{"run S is 120 cm DEEP \u2014 that is not a wall of cabinets, so its front "
                                       "line (and the room) will be wrong"});
    // The island is 150 cm deep, more than a run may be.
    auto isl = make_run('x', {0, 300}, 450, {0, 1}, {0, 300, 300, 450}, 0, 90, "Island");
    EXPECT_TRUE(cam::health(layout_of({deep(60)}, {isl}), {}).empty()) << "islands are not tested";

    // Only "Slab" qualifies: the shorter side of "Board" is exactly at the limit, and "Block" is
    // already classed as a base cabinet.
    Layout big = layout_of({deep(60)});
    big.classes = {"other", "other", "base"};
    big.boxes_wh = {{121, 300}, {120, 300}, {300, 300}};
    big.names = {"Slab", "Board", "Block"};
    EXPECT_EQ(cam::health(big, {}),
              std::vector<std::string>{
                  "1 box(es) have a kitchen-sized footprint and were NOT treated as cabinets: Slab"});
    big.classes = std::vector<std::string>(8, "other");
    big.boxes_wh = std::vector<cam::Vec2>(8, {200, 200});
    // One small box among eight leaves seven to count. The listing stops after five, and the names
    // run out at index 4, hence "#4" and "#5".
    big.boxes_wh[0] = {60, 60};
    big.names = {"a", "b", "c", "d"};
    EXPECT_EQ(cam::health(big, {}).at(0),
              "7 box(es) have a kitchen-sized footprint and were NOT treated as cabinets: b, c, d, #4, #5");
}

TEST(CameraHealth, CamerasOutsideTheCabinets) {
    const Layout l = south_run();  // cabinets (0, 0) to (300, 60)
    EXPECT_TRUE(cam::health(l, {walk_at(150, 60.8)}).empty()) << "0.8 cm past the edge is inside";
    // The eye is 1.5 cm past the edge, beyond the 1 cm allowance, and is printed as 2. The "hero"
    // shot isn't an interior kind, so the total is 1 and not 2.
    EXPECT_EQ(cam::health(l, {walk_at(150, 61.5), walk_at(150, 30, "hero")}),
              std::vector<std::string>{"1 of 1 camera(s) stand OUTSIDE the cabinets \u2014 north of them, by 2 to 2 cm. "
                                       "They will photograph the kitchen from outside."});
    // Past two sides at once, 30 cm to the west and 40 cm to the south: only the larger one is
    // named and measured.
    EXPECT_NE(cam::health(l, {walk_at(-30, -40)}).at(0).find("south of them, by 40 to 40 cm"), std::string::npos);
    // The first eye is 10 cm west and the second 20 cm east. The third stands inside and still
    // counts in the total of 3.
    EXPECT_NE(cam::health(l, {walk_at(-10, 30), walk_at(320, 30, "point"), walk_at(150, 30, "corner")})
                  .at(0)
                  .find("2 of 3 camera(s) stand OUTSIDE the cabinets \u2014 east/west of them, by 10 to 20 cm"),
              std::string::npos);
    // Shots of other kinds raise no warning, however far away they stand.
    EXPECT_TRUE(cam::health(l, {walk_at(2000, 2000, "hero"), walk_at(-900, 0, "aerial")}).empty());

    // Islands only: the no-runs line, and the cameras still checked against the islands.
    auto isl = make_run('x', {0, 100}, 100, {0, 1}, {0, 0, 100, 100}, 0, 90, "Island");
    // The island ends at x = 100, so the eye at x = 300 is 200 cm past it.
    const auto h = cam::health(layout_of({}, {isl}), {walk_at(300, 50)});
    ASSERT_EQ(h.size(), 2u);
    EXPECT_NE(h[1].find("east of them, by 200 to 200 cm"), std::string::npos);
}

// ---------------------------------------------------------------------------
// Shot report and focal length.

TEST(CameraReport, FocalLength) {
    const std::pair<double, double> table[] = {{65, 28.25}, {55, 34.58}, {45, 43.46}, {90, 18.0}, {179, 0.157}};
    for (const auto& [fov, mm] : table) EXPECT_NEAR(cam::focal_35mm(fov), mm, 0.005) << fov;
    // Zero and negative angles are raised to the same floor, so the results are exactly equal and
    // need no tolerance.
    EXPECT_EQ(cam::focal_35mm(0), cam::focal_35mm(1e-6));
    EXPECT_EQ(cam::focal_35mm(-5), cam::focal_35mm(1e-6));
    EXPECT_NEAR(cam::focal_35mm(0), 2.06e9, 0.01e9);
    // Half of 181 degrees lies past 90, where the tangent is negative.
    EXPECT_EQ(cam::focal_35mm(181), 0.0);
    EXPECT_EQ(cam::focal_35mm(270), 0.0);
    EXPECT_EQ(cam::focal_35mm(std::nan("")), 0.0);
    // Half of 180 degrees in radians is stored slightly below a true right angle, so its tangent
    // is huge but positive and the result tiny but above zero.
    EXPECT_GT(cam::focal_35mm(180), 0.0);
}

TEST(CameraReport, LayoutAndShotLines) {
    Shot s;
    s.name = "01_N_front";
    s.kind = "walk";
    s.eye = {120, -250.5, 155};
    s.distance = 262.3;
    s.pitch = -4.2;
    s.fov = 65.0;
    s.limited_by = "subject";
    s.fits_width = false;
    // An empty layout prints neither a room nor an opening line, so the shot is always the second
    // line here.
    const auto lines = lines_of(cam::describe(Layout{}, {s}));
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0], "layout: empty   runs=0 islands=0 walls=0 floor=0.0");
    // The name takes 10 of its 26 characters, hence the 16 spaces. "65.0 (28mm)" is 11 long in a
    // field of 12, which leaves two spaces before "subject".
    EXPECT_EQ(lines[1], "  shot 01_N_front" + std::string(16, ' ') +
                            " walk      eye=(  120.0, -250.5, 155.0) d= 262.3 pitch= -4.2 fov=65.0 (28mm)  subject  W-CROP");

    Shot o;
    o.name = "02_Plan_of_the_whole_kitchen_from_above";
    o.kind = "plan";
    o.limited_by = "fit";
    o.fits_height = false;
    o.fits_width = false;
    const std::string ortho = lines_of(cam::describe(Layout{}, {o}))[1];
    // "  shot " is 7 characters and the name 39, which makes 46.
    EXPECT_EQ(ortho.substr(0, 46), "  shot 02_Plan_of_the_whole_kitchen_from_above") << "a long name is written whole";
    // The angle was left unset, so the lens reads "ortho", padded to 12. Both crop flags appear,
    // width first.
    EXPECT_NE(ortho.find("fov=ortho        fit  W-CROP  H-CROP"), std::string::npos);
    Shot bare = o;
    bare.fits_width = bare.fits_height = true;
    bare.pitch = 0.0;
    EXPECT_NE(lines_of(cam::describe(Layout{}, {bare}))[1].find("pitch=  0.0 fov=ortho        fit"), std::string::npos);

    // The island reaches y = 250, beyond the run's 60, and the room line below has to cover both.
    auto isl = make_run('x', {100, 200}, 250, {0, 1}, {100, 150, 200, 250}, 0, 90, "Island");
    isl.members = {3, 4};
    const auto full = lines_of(cam::describe(layout_of({make_run('x', {0, 300}, 60, {0, 1}, {0, 0, 300, 60}, 0, 90, "S")},
                                                       {isl}),
                                             {}));
    // One header, the room, the opening side, and one line each for the run and the island.
    ASSERT_EQ(full.size(), 5u);
    EXPECT_EQ(full[1], "room rect: x[0.0..300.0] y[0.0..250.0]");
    EXPECT_EQ(full[2], "opens toward: (0.00, 1.00)");
    EXPECT_EQ(full[3], "  run S        axis=x len= 300.0 depth= 60.0 front=    60.0 normal=(0,1) z=[0.0..90.0] parts=1");
    EXPECT_EQ(full[4], "  run Island   axis=x len= 100.0 depth=100.0 front=   250.0 normal=(0,1) z=[0.0..90.0] parts=2 ISLAND");
}

TEST(CameraReport, ShotNamesArePaddedByLetters) {
    Shot s;
    s.name = "01_K\u00fcche_Front";
    s.kind = "walk";
    s.fov = 65.0;
    s.limited_by = "subject";
    Shot a = s;
    a.name = "01_Kuche_Front";
    // The names differ only in one letter that takes two bytes, so equal lengths in characters
    // show that the padding ignores bytes.
    const std::string accented = lines_of(cam::describe(Layout{}, {s}))[1];
    const std::string ascii = lines_of(cam::describe(Layout{}, {a}))[1];
    EXPECT_EQ(util::utf8_length(accented), util::utf8_length(ascii));
}

}  // namespace
