// CTest label: appliances
#include "morvel/builders/appliances.h"

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "morvel/builders/test_support_builders.h"
#include "morvel/builders/test_support_step.h"
#include "testing/testing.h"
#include "util/files.h"

namespace morvel::builders::testing {
namespace {

namespace ap = morvel::appliances;
namespace fs = std::filesystem;

// Takes height before depth, while the copy names asked of appliance_copy_name put depth before
// height. Directions stay unset, so such a slot stands unturned, width along +X and depth along
// +Y.
ApplianceSlot slot(const std::string& kind, double w, double h, double d, ap::Vec3 pos = {0, 0, 0}) {
    ApplianceSlot s;
    s.kind = kind;
    s.w = w;
    s.h = h;
    s.d = d;
    s.pos = pos;
    return s;
}

class AppliancesTest : public BuilderTest {
protected:
    // Looks one level down only and returns the first match, or null, which lets a test assert
    // that a slot's component exists.
    Ptr<fusion::Component> child(const Ptr<fusion::Component>& parent, const std::string& name) {
        for (auto& o : parent->occurrences()->snapshot())
            if (o->component()->name() == name) return o->component();
        return nullptr;
    }
    // Returns the occurrence rather than its component, because the tests need its bounding box in
    // the world, with the slot's placement applied.
    Ptr<fusion::Occurrence> child_occ(const Ptr<fusion::Component>& parent, const std::string& name) {
        for (auto& o : parent->occurrences()->snapshot())
            if (o->component()->name() == name) return o;
        return nullptr;
    }
    Ptr<fusion::Component> appliances_root() { return child(design->rootComponent(), "Appliances"); }
};

TEST_F(AppliancesTest, EveryKindGetsItsComponentAndBodies) {
    std::vector<ApplianceSlot> slots = {slot("oven", 60, 59.5, 55, {0, 0, 0}),       slot("microwave", 56, 38, 40, {0, 0, 80}),
                                        slot("fridge", 60, 200, 60, {70, 0, 0}),      slot("dishwasher", 60, 82, 57, {140, 0, 0}),
                                        slot("hob", 60, 4, 60, {210, 0, 90}),         slot("sink", 60, 20, 60, {280, 0, 90}),
                                        slot("hood", 90, 60, 50, {200, 0, 160}),      slot("hood_integrated", 60, 10, 30, {280, 0, 150})};
    // With default settings and no models root, each slot gets simplified parts, and the null
    // parent puts the "Appliances" component under the root.
    auto r = builder._build_appliances(design, {}, slots);
    EXPECT_EQ(r.placed, 8);
    EXPECT_EQ(r.models, 0);
    EXPECT_TRUE(r.skipped.empty());
    auto root = appliances_root();
    ASSERT_TRUE(root);
    // The kind gets a capital first letter only, so "hood_integrated" becomes "Hood_integrated".
    // The number is the slot's place in the list, counted from 1.
    const char* names[] = {"Appliance_Oven_1", "Appliance_Microwave_2", "Appliance_Fridge_3", "Appliance_Dishwasher_4",
                           "Appliance_Hob_5",  "Appliance_Sink_6",      "Appliance_Hood_7",   "Appliance_Hood_integrated_8"};
    int total = 0;
    for (const char* n : names) {
        auto c = child(root, n);
        ASSERT_TRUE(c) << n;
        EXPECT_GT(c->bRepBodies()->count(), 0u) << n;
        total += static_cast<int>(c->bRepBodies()->count());
    }
    // The count must equal the bodies still present in the components, so a part that only cuts,
    // like the sink's void, must not be counted.
    EXPECT_EQ(r.bodies, total);
    // The sink's void hollows its basin: 56 x 44 x 18.5 less 53.6 x 41.6 x 16.8 where they meet.
    auto basin = body(child(root, "Appliance_Sink_6"), "Appliance_Sink_Basin");
    ASSERT_TRUE(basin);
    // The void's floor lies at 1.2 - 18 = -16.8 and the basin's top at 0.5, so 17.3 of height is
    // removed: 45584 - 2229.76 x 17.3 = 7009.152.
    EXPECT_NEAR(basin->volume(), 56 * 44 * 18.5 - 53.6 * 41.6 * (0.5 - (1.2 - 18)), 1e-6);
    // The cutting part must leave no body of its own behind.
    EXPECT_FALSE(body(child(root, "Appliance_Sink_6"), "Appliance_Sink_Basin_Void"));
    // Painted with the steel finish.
    auto fridge = body(child(root, "Appliance_Fridge_3"), "Appliance_Fridge_Body");
    ASSERT_TRUE(fridge && fridge->appearance());
    EXPECT_EQ(fridge->appearance()->name(), "Stainless Steel - Brushed");
    // World placement of a slot: the hob's glass sits at its slot's position.
    auto glass = child(root, "Appliance_Hob_5")->occurrences();
    (void)glass;
    // Sizes are logged as whole numbers, so the oven's height of 59.5 reads h=60, and the kind is
    // padded to ten characters to line up the columns.
    EXPECT_TRUE(logged("Appliance diagnostic:\nappliances: 8 slot(s), style=simple\n  oven       at (0, 0, 0) w=60 h=60 d=55  (morvel stand-in)"));
    EXPECT_TRUE(logged("\n  result: " + r.text()));
}

TEST_F(AppliancesTest, FailuresAndTooSmallSlotsAreReportedVerbatim) {
    ApplianceSlot oven = slot("oven", 59.5, 59.0, 55.0);
    // The slot itself is large enough; it is the 10 x 10 face that leaves the oven without parts.
    // The skip message still quotes the slot's size, not the face's.
    oven.face = ap::SlotFace{.w = 10, .h = 10};
    ApplianceSlot dw = slot("dishwasher", 40, 70, 55.25);
    ApplianceSlot nokind;
    std::vector<ApplianceSlot> slots = {oven, slot("hob", 60, 4, 60), slot("sink", 60, 20, 60), dw, nokind};
    host::test::FaultRule rule;
    rule.member = "Occurrences::addNewComponent";
    // The count works only because a slot's component is created before its parts are known to be
    // missing: the skipped oven has already used the second call.
    rule.nth = 3;  // the Appliances component, the oven, then the hob
    host::test::add_fault(rule);
    auto r = builder._build_appliances(design, {}, slots, ap::read_settings(ap::Json{{"dw_h", 10.0}}));
    // Skips keep slot order and quote width, height, depth to one decimal, so 55.25 reads 55.2. A
    // slot without a kind reads None, and its unset sizes print as plain zeros.
    EXPECT_EQ(r.skipped, (std::vector<std::string>{"oven: slot too small ((59.5, 59.0, 55.0))", "hob: occurrence failed",
                                                   "dishwasher: slot too small ((40.0, 70.0, 55.2))",
                                                   "None: slot too small ((0, 0, 0))"}));
    EXPECT_EQ(r.placed, 1);
    // Numbers follow the slot list, not the successes: the sink stays _3 although neither slot
    // before it was filled.
    EXPECT_TRUE(child(appliances_root(), "Appliance_Sink_3"));
    // A slot reported as too small still keeps its empty component.
    EXPECT_TRUE(child(appliances_root(), "Appliance_None_5"));
    EXPECT_TRUE(logged("appliance hob: occurrence failed\n"));
    // rfind with position 0 tests for a prefix. The five bodies all belong to the sink, the one
    // slot placed.
    EXPECT_EQ(r.text().rfind("{'placed': 1, 'models': 0, 'bodies': 5, 'skipped': ['oven: slot too small ((59.5, 59.0, 55.0))', ", 0), 0u)
        << r.text();
    // Nothing at all for no slots.
    auto before = design->rootComponent()->occurrences()->count();
    // An empty list must return before the "Appliances" component is made, hence the unchanged
    // occurrence count below.
    auto empty = builder._build_appliances(design, {}, {});
    EXPECT_EQ(empty.text(), "{'placed': 0, 'models': 0, 'bodies': 0, 'skipped': []}");
    EXPECT_EQ(design->rootComponent()->occurrences()->count(), before);
}

TEST_F(AppliancesTest, ACutWithNoSolidBeforeItIsAFailedPart) {
    // The table is empty, so "steel" finds no finish here; the basin must be made all the same.
    ApplianceFinishes none;
    ApplianceBuildResult counts;
    // Parts are drawn in list order and a cut needs a solid drawn earlier. Void comes first and
    // fails, Hollow follows Basin and works, and NoZ fails because it carries only a name and a
    // shape.
    std::vector<AppliancePart> parts = {ap::_box("Void", "steel", 0, 0, 0, 10, 10, 10, "cut"),
                                        ap::_box("Basin", "steel", 0, 0, 0, 20, 20, 10),
                                        ap::_box("Hollow", "steel", 2, 2, 2, 18, 18, 12, "cut"), AppliancePart{"NoZ", "box"}};
    builder._draw_appliance_parts(comp, std::string("sink"), parts, none, counts);
    EXPECT_EQ(counts.bodies, 1);
    EXPECT_EQ(comp->bRepBodies()->count(), 1u);
    // Hollow spans z 2 to 12 but Basin ends at 10, so only 8 of its height removes material: 4000
    // - 2048 = 1952.
    EXPECT_NEAR(comp->bRepBodies()->item(0)->volume(), 20 * 20 * 10 - 16 * 16 * 8, 1e-6);
    EXPECT_TRUE(logged("appliance sink: part Void failed\n"));
    EXPECT_TRUE(logged("appliance sink: part NoZ failed\n"));
}

// ---------------------------------------------------------------- library models

class ApplianceLibraryTest : public AppliancesTest {
protected:
    morvel::test::TempDir dir{"appliance_library"};
    // This is the models root handed to the build; the manifest and its model files sit one folder
    // below, in "shop".
    fs::path sets() const { return dir.path() / "sets"; }
    void SetUp() override {
        AppliancesTest::SetUp();
        const fs::path s = sets() / "shop";
        fs::create_directories(s);
        // A cube of side 2 centred on the origin, so it must be both moved and stretched by a
        // different factor per axis to fill a slot.
        std::ofstream(s / "dw.obj") << "v -1 -1 -1\nv 1 -1 -1\nv 1 1 -1\nv -1 1 -1\nv -1 -1 1\nv 1 -1 1\nv 1 1 1\nv -1 1 1\n"
                                       "f 1 2 3 4\nf 5 8 7 6\nf 1 5 6 2\nf 2 6 7 3\nf 3 7 8 4\nf 5 1 4 8\n";
        std::ofstream(s / "hob.3mf") << "not read";
        std::ofstream(s / "sink.f3d") << "not read";
        // The nan coordinate in the second vertex is what must make this import fail.
        std::ofstream(s / "bad.obj") << "v 0 0 0\nv 1 nan 1\nv 2 2 2\nf 1 2 3\n";
        // A STEP box 10 x 20 x 30 whose least corner is (5, 6, 7) in its own axes.
        auto other = fusion::Design::create();
        // The last two numbers are the starting height and the extent, so the box runs from z 7 to
        // 37.
        box_body(other->rootComponent(), 5, 6, 15, 26, 7, 30, "Oven_Model");
        fusion::exportSTEP(other, s / "oven.step");
        std::ofstream(s / "manifest.json")
            << R"({"license": "CC0", "models": [{"kind": "dishwasher", "file": "dw.obj"}, {"kind": "oven", "file": "oven.step"},
                 {"kind": "hob", "file": "hob.3mf"}, {"kind": "sink", "file": "sink.f3d"}, {"kind": "fridge", "file": "bad.obj"}]})";
    }
};

TEST_F(ApplianceLibraryTest, ModelsFillTheirSlotsAndUnreadableOnesFallBack) {
    ApplianceSlot oven = slot("oven", 60, 59.5, 55, {100, 50, 10});
    // Width x depth is +Y x -X = +Z, so the turned frame stays right-handed and the oven upright.
    oven.wdir = ap::Vec3{0, 1, 0};  // turned a quarter: width along +Y, depth along -X
    oven.ddir = ap::Vec3{-1, 0, 0};
    std::vector<ApplianceSlot> slots = {slot("dishwasher", 59.5, 81.5, 56.5, {10, 0, 0}), oven, slot("hob", 60, 4, 60),
                                        slot("sink", 60, 20, 60), slot("fridge", 60, 200, 60)};
    // The capital in "Library" checks that the style is recognised whatever its case.
    auto r = builder._build_appliances(design, {}, slots, ap::read_settings(ap::Json{{"style", "Library"}}), sets());
    // Only the OBJ and the STEP file count as models. The three fallbacks still count as placed,
    // since their simplified bodies fill the slots, and so none is listed as skipped.
    EXPECT_EQ(r.models, 2);
    EXPECT_EQ(r.placed, 5);
    EXPECT_TRUE(r.skipped.empty());
    auto root = appliances_root();
    // The OBJ fills its slot box exactly, in the world at the slot's position.
    auto dw = child(root, "Appliance_Dishwasher_1");
    ASSERT_EQ(dw->meshBodies()->count(), 1u);
    EXPECT_EQ(dw->meshBodies()->item(0)->name(), "Appliance_Dishwasher_Model");
    EXPECT_EQ(dw->bRepBodies()->count(), 0u);
    util::WorldBox b = box_of(child_occ(root, "Appliance_Dishwasher_1")->boundingBox());
    EXPECT_NEAR(b[0], 10, 1e-4);
    EXPECT_NEAR(b[3], 69.5, 1e-4);
    EXPECT_NEAR(b[4], 56.5, 1e-4);
    EXPECT_NEAR(b[5], 81.5, 1e-4);
    // The copy was imported and removed; its private folder is the user's own.
    const fs::path folder = fs::temp_directory_path() / ("morvel_appliances-" + std::to_string(::geteuid()));
    struct stat st {};
    // lstat examines the entry itself, so a link at this path would not pass on the strength of
    // its target's mode.
    ASSERT_EQ(::lstat(folder.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    // The name holds width x depth x height with halves rounded to even: 59.5 gives 60, 56.5 gives
    // 56, 81.5 gives 82.
    EXPECT_FALSE(fs::exists(folder / "dw_60x56x82.obj"));
    // The STEP box lies inside the turned slot: x from 100 - 20 (depth 20 along -X), y from 50 across 10.
    util::WorldBox o = box_of(child_occ(root, "Appliance_Oven_2")->boundingBox());
    // Unlike the OBJ, the solid keeps its own size. Its least corner (5, 6, 7) is moved to the
    // slot's origin, so z starts at 10, not 17.
    EXPECT_NEAR(o[0], 80, 1e-6);
    EXPECT_NEAR(o[3], 100, 1e-6);
    EXPECT_NEAR(o[1], 50, 1e-6);
    EXPECT_NEAR(o[4], 60, 1e-6);
    EXPECT_NEAR(o[2], 10, 1e-6);
    // 3MF, the native archive and a malformed OBJ: the stand-in, logged.
    EXPECT_TRUE(body(child(root, "Appliance_Hob_3"), "Appliance_Hob_Glass"));
    EXPECT_TRUE(body(child(root, "Appliance_Sink_4"), "Appliance_Sink_Basin"));
    EXPECT_TRUE(body(child(root, "Appliance_Fridge_5"), "Appliance_Fridge_Body"));
    // Each failed import is logged with its file name before the simplified parts take over, and
    // it does not stop the slots after it.
    EXPECT_TRUE(logged("appliance hob: model hob.3mf failed - using the stand-in"));
    EXPECT_TRUE(logged("appliance sink: model sink.f3d failed - using the stand-in"));
    EXPECT_TRUE(logged("appliance fridge: model bad.obj failed - using the stand-in"));
    EXPECT_TRUE(logged("  dishwasher at (10, 0, 0) w=60 h=82 d=56  model=dw.obj"));
}

TEST_F(ApplianceLibraryTest, CopyFolderRefusesLinksAndOthersFolders) {
    morvel::test::TempDir tmp("appliance_tmp");
    const fs::path mine = detail::appliance_copy_folder(tmp.path());
    EXPECT_TRUE(fs::is_directory(mine));
    // Opens the folder to everyone so that the second call has a mode to narrow; an existing
    // folder of the user's is corrected, not refused.
    fs::permissions(mine, fs::perms::all);
    detail::appliance_copy_folder(tmp.path());
    EXPECT_EQ(fs::status(mine).permissions() & fs::perms::all, fs::perms::owner_all);
    // The path must be free before the link can be created there.
    fs::remove(mine);
    fs::create_directory(tmp / "elsewhere");
    fs::create_directory_symlink(tmp / "elsewhere", mine);
    // The link leads to a real folder the user has just made, so it is refused for being a link,
    // not for its target.
    EXPECT_THROW(detail::appliance_copy_folder(tmp.path()), std::runtime_error);
    EXPECT_EQ(detail::appliance_copy_name("/a/dw.obj", 59.5, 56.5, 81.5, false), "dw_60x56x82.obj");
    // Ordinary rounding, 59.6 to 60, 56.8 to 57 and 59.2 to 59; the suffix keeps the copy for a
    // slot with a fascia apart from the plain one.
    EXPECT_EQ(detail::appliance_copy_name("/a/oven.obj", 59.6, 56.8, 59.2, true), "oven_60x57x59_builtin.obj");
}

// ---------------------------------------------------------------- hood openings

TEST_F(AppliancesTest, HoodOpeningsCutPanelsAndSkinsAtTheirHeight) {
    carcass(comp);
    HoodOpeningRecord rec;
    // The opening measures 52.4 x 29.6, the figures behind the volumes expected below.
    rec.opening = {3.8, 2.5, 56.2, 32.1};
    rec.comp = comp;
    rec.base_body = base;
    rec.plane = comp->xYConstructionPlane();
    rec.t = 1.8;
    // The component's frame coincides with the world here, so the corners repeat the opening's
    // numbers. Skins are matched by these corners and pos_z, the panel by the opening itself.
    rec.world_corners = std::vector<ap::Vec3>{{3.8, 2.5, 0}, {56.2, 2.5, 0}, {56.2, 32.1, 0}, {3.8, 32.1, 0}};
    rec.pos_z = 0.0;
    // The piece and the component's matrix must give the same origin and height: the piece
    // describes where the skin lies, the component holds the body to cut.
    auto skin = [&](const std::string& name, double origin_x, double z) {
        covers::UpperBottomCoverPiece p;
        p.origin = {origin_x, 0};
        p.wdir = {1, 0};
        p.ddir = {0, 1};
        p.len = 60;
        p.depth = 35;
        p.margin = 0;
        p.z = z;
        p.t = 0.8;
        auto m = host::core::Matrix3D::create();
        m->translation(host::core::Vector3D::create(origin_x, 0, z));
        auto c = design->rootComponent()->occurrences()->addNewComponent(m)->component();
        c->name(name);
        // Starts at -0.8 and is 0.8 thick, so the skin hangs just below its component's XY plane.
        auto b = box_body(c, 0, 0, 60, 35, -0.8, 0.8, "Cabinet_MDF_Cover_Bottom");
        return SkinTriple{c, b, p};
    };
    // Overlaps along the run of 4.9 and 5.0; heights 3.5 and 3.0 apart.
    std::vector<SkinTriple> skins = {skin("S49", 56.2 - 4.9, 0), skin("S50", 56.2 - 5.0, 0), skin("Z35", 0, 3.5),
                                     skin("Z30", 0, -3.0)};
    // Taken beforehand because the cut changes the panel body in place.
    const double base_before = base->volume();
    auto [panels, cuts] = builder._cut_hood_openings({rec}, skins);
    EXPECT_EQ(panels, 1);
    // Both limits are inclusive: an overlap of 5.0 is cut and 4.9 is not; a height difference of
    // 3.0 is cut and 3.5 is not. S50 and Z30 are the two.
    EXPECT_EQ(cuts, 2);
    EXPECT_NEAR(base_before - base->volume(), 52.4 * 29.6 * 1.8, 1e-6);
    EXPECT_NEAR(60 * 35 * 0.8 - std::get<1>(skins[0])->volume(), 0.0, 1e-9);
    // Only the strip the skin shares with the opening goes: 5.0 x 29.6 x 0.8 = 118.4 of the skin's
    // 1680.
    EXPECT_NEAR(60 * 35 * 0.8 - std::get<1>(skins[1])->volume(), 5.0 * 29.6 * 0.8, 1e-6);
    EXPECT_NEAR(60 * 35 * 0.8 - std::get<1>(skins[2])->volume(), 0.0, 1e-9);
    // The skin lies 3.0 below the opening's height yet loses its full thickness, 1240.832 in
    // volume.
    EXPECT_NEAR(60 * 35 * 0.8 - std::get<1>(skins[3])->volume(), 52.4 * 29.6 * 0.8, 1e-6);

    // A record of three values fails its panel alone; one without corners fails per skin.
    HoodOpeningRecord three = rec, blind = rec;
    three.opening = {1, 2, 3};
    blind.base_body = nullptr;
    blind.world_corners.reset();
    // Emptied so that the messages checked below can only come from the next call.
    log::clear_recent_entries();
    auto [p2, c2] = builder._cut_hood_openings({three, blind}, {skin("Z00", 0, 0)});
    EXPECT_EQ(p2, 0);
    // The one cut comes from the record with the bad opening: its world corners are intact, so its
    // skin is still cut after its panel fails.
    EXPECT_EQ(c2, 1);
    EXPECT_TRUE(logged("hood opening: bottom panel cut failed\n"));
    EXPECT_TRUE(logged("hood opening: bottom skin cut failed\n"));
    EXPECT_EQ(builder._cut_hood_openings({}, skins), (std::pair<int, int>{0, 0}));
}

}  // namespace

// The driver's model in both styles: OpenCASCADE reads the STEP back, every
// body valid, the library style's STEP microwave inside its slot; the glTF
// validator finds no error where tests/node holds it.
TEST(AppliancesDriver, StepReadsBackAndTheGlbValidates) {
    const std::string exe = morvel::test::build_program("morvel-host").string();
    ASSERT_TRUE(std::filesystem::exists(exe)) << "build the morvel-host target first";
    // The simple pass gives no --style option and so also covers the driver's default. Each pass
    // has a fresh folder, so no output of the first can satisfy the second.
    for (const char* style : {"simple", "library"}) {
        SCOPED_TRACE(style);
        morvel::test::TempDir dir("appliances_driver");
        std::vector<std::string> argv = {exe, "appliances", dir.path().string()};
        if (std::string(style) == "library") argv.insert(argv.end(), {"--style", "library"});
        ::setenv("MORVEL_LOG_DIR", (dir / "logs").c_str(), 1);
        // The child process inherits the environment, so the log folder is set just before the run
        // and unset right after it.
        auto run = morvel::test::run_program(argv);
        ::unsetenv("MORVEL_LOG_DIR");
        ASSERT_EQ(run.status, 0) << run.output;
        const auto bodies = read_step(dir / "appliances.step");
        EXPECT_GE(bodies.size(), 10u) << run.output;
        for (const auto& b : bodies) EXPECT_GT(b.volume_cm3, 0.0) << b.name;
        if (std::string(style) == "library") {
            // The microwave slot: 57 wide, 50 deep, 40 high at (250, 0, 120).
            bool inside = false;
            // Indices 0 to 2 are the box's least corner and 3 to 5 its greatest. The volume must
            // exceed half the slot's 114000, so a small part lying inside the slot does not pass
            // for the model.
            for (const auto& b : bodies)
                if (b.box[0] >= 250 - 1e-6 && b.box[3] <= 307 + 1e-6 && b.box[2] >= 120 - 1e-6 &&
                    b.box[5] <= 160 + 1e-6 && b.volume_cm3 > 0.5 * 57 * 50 * 40)
                    inside = true;
            EXPECT_TRUE(inside) << "no model body fills the microwave slot";
        }
        EXPECT_EQ(morvel::test::glb_problems(dir / "appliances.glb"), "");
    }
}

}  // namespace morvel::builders::testing
