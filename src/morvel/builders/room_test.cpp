// CTest label: room
// The room shell through the combined builder on the headless host: counts,
// names, heights, guarded failures, and the STEP export read back by
// OpenCASCADE's own reader.
#include "morvel/builders/room.h"

#include <gtest/gtest.h>

#include <algorithm>

#include <BRepGProp.hxx>
#include <GProp_GProps.hxx>
#include <IFSelect_ReturnStatus.hxx>
#include <STEPCAFControl_Reader.hxx>
#include <TDF_LabelSequence.hxx>
#include <TDataStd_Name.hxx>
#include <TDocStd_Document.hxx>
#include <TopExp_Explorer.hxx>
#include <TopoDS.hxx>
#include <XCAFApp_Application.hxx>
#include <XCAFDoc_DocumentTool.hxx>
#include <XCAFDoc_ShapeTool.hxx>

#include "host/fusion/exchange.h"
#include "morvel/builders/test_support_builders.h"
#include "testing/testing.h"

namespace morvel::builders::testing {
namespace {

namespace rm = morvel::room;

rm::OpeningBox box(double x0, double y0, double x1, double y1, const char* text) {
    return {std::vector<rm::Point>{{x0, y0}, {x1, y0}, {x1, y1}, {x0, y1}}, {text}};
}

// A 400 x 300 room (walls 10 thick, 240 high) with its floor at world z;
// the boxes on the bottom wall; two counters of top 90 on the top wall give
// two backsplash strips.
rm::RoomPlan room_plan(std::vector<rm::OpeningBox> boxes, double z = 0.0) {
    const rm::Ring ring{{0, 0, z}, {400, 0, z}, {400, 300, z}, {0, 300, z}};
    const std::vector<rm::BaseBack> backs{{{0, 300}, {120, 300}, 90.0}, {{200, 300}, {320, 300}, 90.0}};
    auto plan = rm::plan_room(ring, boxes, {}, {}, backs, {}, util::OrderedJson{{"backsplash", true}});
    EXPECT_TRUE(plan.ok);
    EXPECT_EQ(plan.backsplash.size(), 2u);
    return plan;
}

// The solids of a STEP file and the volume (cm3) of each named free shape.
struct StepRead {
    int solids = 0;
    std::map<std::string, double> volume;
};

StepRead read_step(const std::filesystem::path& path) {
    StepRead out;
    Handle(TDocStd_Document) doc;
    XCAFApp_Application::GetApplication()->NewDocument("MDTV-XCAF", doc);
    STEPCAFControl_Reader reader;
    reader.SetNameMode(true);
    EXPECT_EQ(reader.ReadFile(path.string().c_str()), IFSelect_RetDone);
    EXPECT_TRUE(reader.Transfer(doc));
    const double k = reader.ChangeReader().SystemLengthUnit() / 10.0;
    auto shapes = XCAFDoc_DocumentTool::ShapeTool(doc->Main());
    TDF_LabelSequence free;
    shapes->GetFreeShapes(free);
    for (int i = 1; i <= free.Length(); ++i) {
        const TopoDS_Shape s = XCAFDoc_ShapeTool::GetShape(free.Value(i));
        for (TopExp_Explorer e(s, TopAbs_SOLID); e.More(); e.Next()) ++out.solids;
        Handle(TDataStd_Name) name;
        if (!free.Value(i).FindAttribute(TDataStd_Name::GetID(), name)) continue;
        GProp_GProps g;
        BRepGProp::VolumeProperties(s, g);
        out.volume[TCollection_AsciiString(name->Get()).ToCString()] = g.Mass() * k * k * k;
    }
    return out;
}

class RoomShellTest : public BuilderTest {
protected:
    Ptr<fusion::Occurrence> room_occurrence() const {
        auto occs = design->rootComponent()->occurrences();
        for (std::size_t i = 0; i < occs->count(); ++i)
            if (occs->item(i)->component()->name() == "Room") return occs->item(i);
        return nullptr;
    }
    Ptr<fusion::Component> room() const {
        auto occ = room_occurrence();
        return occ ? occ->component() : nullptr;
    }
};

TEST_F(RoomShellTest, FourWallsAWindowAndTwoStrips) {
    const auto plan = room_plan({box(100, 0, 200, 10, "WINDOW")});
    ASSERT_EQ(plan.openings.at(0).parts.size(), 5u);
    const auto occs_before = design->rootComponent()->occurrences()->count();
    const RoomBuildCounts c = builder._build_room_shell(design, {}, plan);
    EXPECT_EQ(c.walls, 4);
    EXPECT_EQ(c.windows, 1);
    EXPECT_EQ(c.doors, 0);
    EXPECT_EQ(c.splash, 2);
    EXPECT_EQ(c.bodies, 13);
    ASSERT_TRUE(c.occ_translation);
    EXPECT_EQ(*c.occ_translation, (std::array<double, 3>{0, 0, 0}));
    ASSERT_TRUE(c.bbox);
    EXPECT_NEAR((*c.bbox)[0], -10, 1e-6);
    EXPECT_NEAR((*c.bbox)[2], -5, 1e-6);
    EXPECT_NEAR((*c.bbox)[5], 245, 1e-6);
    EXPECT_EQ(design->rootComponent()->occurrences()->count(), occs_before + 1);
    auto r = room();
    ASSERT_TRUE(r);
    EXPECT_EQ(r->bRepBodies()->count(), 13u);
    for (const char* n : {"Room_Floor", "Room_Wall_1", "Room_Wall_4", "Room_Ceiling", "Room_Window_1_Alu_Frame_Left",
                          "Room_Window_1_Glass", "Backsplash_1", "Backsplash_2"})
        EXPECT_TRUE(body(r, n)) << n;
    // Wall 0 runs along +x with the outside at -y: d 2..8 is y -8..-2.
    expect_box(body(r, "Room_Window_1_Alu_Frame_Left"), {100, -8, 95, 105, -2, 205});
    // The strips stand on the top wall's inside face, 1 thick into the room.
    expect_box(body(r, "Backsplash_1"), {200, 299, 90, 320, 300, 150});
    // In the countertop's finish (Granite without a dialog).
    auto splash_mat = body(r, "Backsplash_1")->material();
    ASSERT_TRUE(splash_mat);
    EXPECT_NE(splash_mat->name().find("Granite"), std::string::npos) << splash_mat->name();
    EXPECT_TRUE(logged("Room shell built: {'walls': 4, 'windows': 1, 'doors': 0, 'splash': 2, 'bodies': 13, 'bbox': "));

    // The wall slab lost exactly the window's opening.
    const double footprint = (400.0 + 420.0) / 2 * 10;
    EXPECT_NEAR(body(r, "Room_Wall_1")->volume(), footprint * 240 - 100 * 10 * 120, 1e-6);
    EXPECT_NEAR(body(r, "Room_Wall_2")->volume(), (300.0 + 320.0) / 2 * 10 * 240, 1e-6);

    // The STEP export, read back by OpenCASCADE: one solid per body, and the
    // wall slabs' volumes.
    morvel::test::TempDir dir("room_shell");
    fusion::exportSTEP(design, dir / "room.step");
    auto step = read_step(dir / "room.step");
    EXPECT_EQ(step.solids, c.bodies);
    ASSERT_TRUE(step.volume.count("Room_Wall_1"));
    EXPECT_NEAR(step.volume["Room_Wall_1"], footprint * 240 - 100 * 10 * 120, 1e-3);
    EXPECT_NEAR(step.volume["Room_Wall_3"], footprint * 240, 1e-3);
}

TEST_F(RoomShellTest, InjectedFailuresAreLoggedAndTheRestIsBuilt) {
    const auto plan = room_plan(
        {box(20, 0, 80, 10, "WINDOW"), box(120, 0, 210, 10, "DOOR"), box(260, 0, 320, 10, "WINDOW")});
    ASSERT_EQ(plan.openings.size(), 3u);
    // Sketches and extrusions in order: floor 1, walls 2-5, ceiling 6, the
    // first window's cut 7 (its extrusion fails), the door's cut 8 and its
    // first member 9 (its sketch fails); then, counting extrusion inputs, the
    // door's other members 9-12, the second window's cut 13 and members
    // 14-18, the first strip 19 (fails).
    host::test::add_fault({.member = "ExtrudeFeatures::add", .nth = 7});
    host::test::add_fault({.member = "Sketches::add", .nth = 9});
    host::test::add_fault({.member = "ExtrudeFeatures::createInput", .nth = 19});
    const RoomBuildCounts c = builder._build_room_shell(design, {}, plan);
    EXPECT_TRUE(logged("room opening cut failed (wall 0)"));
    EXPECT_TRUE(logged("room opening part Jamb_Left failed"));
    EXPECT_TRUE(logged("backsplash strip 1 failed"));
    EXPECT_EQ(c.walls, 4);
    EXPECT_EQ(c.windows, 1);
    EXPECT_EQ(c.doors, 1);
    EXPECT_EQ(c.splash, 1);
    EXPECT_EQ(c.bodies, 6 + 4 + 5 + 1);
    auto r = room();
    ASSERT_TRUE(r);
    // The second window took the first number.
    expect_box(body(r, "Room_Window_1_Alu_Frame_Left"), {260, -8, 95, 265, -2, 205});
    EXPECT_FALSE(body(r, "Room_Window_2_Alu_Frame_Left"));
    EXPECT_TRUE(body(r, "Room_Entry_1_Leaf"));
    EXPECT_FALSE(body(r, "Room_Entry_1_Jamb_Left"));
    EXPECT_FALSE(body(r, "Backsplash_1"));
    EXPECT_TRUE(body(r, "Backsplash_2"));
}

TEST_F(RoomShellTest, MembersFromTheFloorStripsInWorldZ) {
    const auto plan = room_plan({box(100, 0, 200, 10, "WINDOW")}, 10.0);
    EXPECT_EQ(plan.z_floor, 10.0);
    const RoomBuildCounts c = builder._build_room_shell(design, {}, plan);
    EXPECT_EQ(c.bodies, 13);
    auto r = room();
    ASSERT_TRUE(r);
    EXPECT_NEAR(box_of(body(r, "Room_Window_1_Alu_Frame_Bottom")->boundingBox())[2], 100, 1e-6);
    EXPECT_NEAR(box_of(body(r, "Backsplash_1")->boundingBox())[2], 90, 1e-6);
    EXPECT_NEAR(box_of(body(r, "Room_Floor")->boundingBox())[5], 10, 1e-6);
}

TEST_F(RoomShellTest, ACutThatMakesNothingBuildsNoOpening) {
    auto plan = room_plan({box(100, 0, 200, 10, "WINDOW"), box(250, 0, 340, 10, "DOOR")});
    plan.openings.at(0).h = 0.0;  // nothing to cut
    const RoomBuildCounts c = builder._build_room_shell(design, {}, plan);
    EXPECT_TRUE(logged("room opening cut failed (wall 0): no cut was made"));
    EXPECT_EQ(c.windows, 0);
    EXPECT_EQ(c.doors, 1);
    auto r = room();
    ASSERT_TRUE(r);
    EXPECT_FALSE(body(r, "Room_Window_1_Glass"));
    EXPECT_TRUE(body(r, "Room_Entry_1_Leaf"));
}

TEST_F(RoomShellTest, IntoAGivenComponentOrNothingForAFailedPlan) {
    const auto before = design->rootComponent()->occurrences()->count();
    rm::RoomPlan failed;
    failed.warnings = {"room boundary has fewer than 3 corners"};
    const RoomBuildCounts none = builder._build_room_shell(design, {}, failed);
    EXPECT_EQ(none.text(), "{'walls': 0, 'windows': 0, 'doors': 0, 'splash': 0, 'bodies': 0}");
    EXPECT_EQ(design->rootComponent()->occurrences()->count(), before);

    auto plan = room_plan({box(100, 0, 200, 10, "WINDOW")});
    plan.floor_t = 0.0;  // too thin to build
    const RoomBuildCounts c = builder._build_room_shell(design, {}, plan, comp);
    EXPECT_EQ(design->rootComponent()->occurrences()->count(), before);
    EXPECT_EQ(comp->name(), "Cabinet");
    EXPECT_FALSE(c.occ_translation);
    EXPECT_EQ(c.bodies, 12);
    EXPECT_FALSE(body(comp, "Room_Floor"));
    EXPECT_TRUE(body(comp, "Room_Ceiling"));
}

TEST_F(RoomShellTest, StripsKeepTheirNumbersAndTheLeastHeight) {
    auto plan = room_plan({});
    const rm::Strip s = plan.backsplash.at(0);
    plan.backsplash = {s, s, s, s};
    plan.backsplash[0].wall = 99;  // no such wall: passed over
    plan.backsplash[1].z0 = 1.0;  // the least height that builds
    plan.backsplash[1].z1 = 1.05;
    plan.backsplash[2].z1 = s.z0 + 0.0499;  // too thin
    plan.splash_t = 0.0;  // taken as 1.0
    const RoomBuildCounts c = builder._build_room_shell(design, {}, plan);
    EXPECT_EQ(c.splash, 2);
    auto r = room();
    ASSERT_TRUE(r);
    EXPECT_FALSE(body(r, "Backsplash_1"));
    EXPECT_FALSE(body(r, "Backsplash_3"));
    ASSERT_EQ(s.t0, 80.0);  // x 200..320 on the top wall
    expect_box(body(r, "Backsplash_2"), {200, 299, 1.0, 320, 300, 1.05});
    EXPECT_TRUE(body(r, "Backsplash_4"));
}

// The room sketch as the host reports it: the profile of the room, trimmed
// where an opening box meets the bottom line, reports each piece as its
// whole sketch line; the ring builder collapses the copies and passes over
// the box's own lines.
TEST_F(RoomShellTest, HostRoomProfileChainsIntoTheRing) {
    auto sk = design->rootComponent()->sketches()->add(design->rootComponent()->xYConstructionPlane());
    auto lines = sk->sketchCurves()->sketchLines();
    auto P = [](double x, double y) { return host::core::Point3D::create(x, y, 0); };
    for (auto [x0, y0, x1, y1] : {std::array<double, 4>{0, 0, 400, 0}, {400, 0, 400, 300}, {400, 300, 0, 300},
                                  {0, 300, 0, 0}, {100, 0, 100, 10}, {100, 10, 180, 10}, {180, 10, 180, 0}})
        lines->addByTwoPoints(P(x0, y0), P(x1, y1));
    auto profs = sk->profiles();
    ASSERT_EQ(profs->count(), 2u);
    auto room_profile = profs->item(0);
    for (std::size_t i = 1; i < profs->count(); ++i)
        if (profs->item(i)->areaProperties()->area() > room_profile->areaProperties()->area())
            room_profile = profs->item(i);
    std::vector<rm::EdgeEntry> edges;
    auto loops = room_profile->profileLoops();
    for (std::size_t l = 0; l < loops->count(); ++l) {
        if (!loops->item(l)->isOuter()) continue;
        auto curves = loops->item(l)->profileCurves();
        for (std::size_t c = 0; c < curves->count(); ++c) {
            auto e = curves->item(c)->sketchEntity();
            auto a = e->startSketchPoint()->worldGeometry(), b = e->endSketchPoint()->worldGeometry();
            edges.push_back({a->x(), a->y(), a->z(), b->x(), b->y(), b->z()});
        }
    }
    // The bottom line is reported once per piece.
    EXPECT_GT(edges.size(), rm::dedupe_edges(edges).size());
    // The four corners, from wherever the host's loop begins.
    auto ring = rm::chain_ring(edges);
    ASSERT_EQ(ring.size(), 4u);
    std::rotate(ring.begin(), std::find(ring.begin(), ring.end(), rm::Vec3{0, 0, 0}), ring.end());
    EXPECT_EQ(ring, (std::vector<rm::Vec3>{{0, 0, 0}, {400, 0, 0}, {400, 300, 0}, {0, 300, 0}}));
}

// The driver over the shipped room: its counts, a STEP file OpenCASCADE
// reads back with one solid per body, and a glTF file the Khronos validator
// passes (where tests/node holds it).
TEST(RoomShellDriver, ShippedRoomToStepAndGlb) {
    const std::string exe = morvel::test::build_program("morvel-host").string();
    ASSERT_TRUE(std::filesystem::exists(exe)) << "build the morvel-host target first";
    morvel::test::TempDir dir("room_shell_driver");
    morvel::testing::SettingsDir settings;
    auto run = morvel::test::run_program(
        {exe, "room-shell", morvel::test::source_path("examples/room.json").string(), dir.path().string()});
    ASSERT_EQ(run.status, 0) << run.output;
    EXPECT_NE(run.output.find("walls 4, windows 1, doors 1, splash 5, bodies 23"), std::string::npos) << run.output;
    auto step = read_step(dir / "room.step");
    EXPECT_EQ(step.solids, 23);
    // The window wall (the top one, 400 long, 12 thick, 290 high) less the
    // window's 120 x 180 opening.
    ASSERT_TRUE(step.volume.count("Room_Wall_3"));
    EXPECT_NEAR(step.volume["Room_Wall_3"], (400.0 + 424.0) / 2 * 12 * 290 - 120 * 12 * 180, 1e-3);
    ASSERT_TRUE(std::filesystem::exists(dir / "room.glb"));
    EXPECT_EQ(morvel::test::glb_problems(dir / "room.glb"), "");
}

}  // namespace
}  // namespace morvel::builders::testing
