// CTest label: notch
// Notch filling seen in the design: a part moved into an L's notch and laid
// out by the nested-sheet layout shares no volume with the laid-out L, read
// back by OpenCASCADE from the design's STEP file; also for an L laid
// machined side down (turned over by the layout).
#include <gtest/gtest.h>

#include <BRepAlgoAPI_Common.hxx>
#include <BRepBndLib.hxx>
#include <Bnd_Box.hxx>
#include <BRepGProp.hxx>
#include <GProp_GProps.hxx>
#include <IFSelect_ReturnStatus.hxx>
#include <STEPCAFControl_Reader.hxx>
#include <TDF_LabelSequence.hxx>
#include <TDataStd_Name.hxx>
#include <TDocStd_Document.hxx>
#include <TopoDS_Shape.hxx>
#include <XCAFApp_Application.hxx>
#include <XCAFDoc_DocumentTool.hxx>
#include <XCAFDoc_ShapeTool.hxx>

#include "host/fusion/exchange.h"
#include "host/fusion/features.h"
#include "host/fusion/test_support_model.h"
#include "host/core/controls.h"
#include "orvane/hosted/notch.h"
#include "testing/testing.h"

namespace orvane::notch {
namespace {

using host::core::ValueInput;
using host::fusion::Component;
using host::fusion::Design;
using host::fusion::FeatureOperations;
using host::testing_model::P;

// Draws the ring as a closed outline on a plane at z 0 and extrudes its first profile 1.8 up, the
// thickness the test's sheets are given. The ring must be a simple outline, since only profile 0
// and the first resulting body are used.
Ptr<BRepBody> extrude(const Ptr<Component>& c, const util::Ring& pts) {
    auto planes = c->constructionPlanes();
    auto in = planes->createInput();
    in->setByOffset(c->xYConstructionPlane(), ValueInput::createByReal(0));
    auto sk = c->sketches()->add(planes->add(in));
    auto lines = sk->sketchCurves()->sketchLines();
    for (std::size_t i = 0; i < pts.size(); ++i) {
        const auto& a = pts[i];
        // The modulo joins the last point back to the first; with the six points of L_OUT, i = 5
        // draws (0, 70) to (0, 0). An open outline would give no profile to extrude.
        const auto& b = pts[(i + 1) % pts.size()];
        lines->addByTwoPoints(P(a[0], a[1]), P(b[0], b[1]));
    }
    auto ex = c->features()->extrudeFeatures();
    auto ei = ex->createInput(sk->profiles()->item(0), FeatureOperations::NewBodyFeatureOperation);
    ei->setDistanceExtent(false, ValueInput::createByReal(1.8));
    return ex->add(ei)->bodies()->item(0);
}

// Its box is 60 x 70 and the notch is the missing corner x 40..60, y 20..70, so 20 x 50. A 15 x 40
// part fits there upright with a 0.3 gap to spare, but not turned, as 40 exceeds 20.
const util::Ring L_OUT = {{0, 0}, {60, 0}, {60, 20}, {40, 20}, {40, 70}, {0, 70}};

struct NotchLayout : ::testing::Test {
    void SetUp() override {
        host::testing_model::reset();
        host::test::set_strict(false);
        design = Design::create();
        root = design->rootComponent();
    }
    void TearDown() override { host::test::clear_faults(); }
    Ptr<Design> design;
    Ptr<Component> root;
};

struct StepShape {
    std::string name;
    TopoDS_Shape shape;
};

// Returns the document's top-level shapes with their names. A shape that sits only inside an
// assembly is not listed. Failures are reported with EXPECT because ASSERT cannot be used in a
// function that returns a value.
std::vector<StepShape> read_step(const std::filesystem::path& p) {
    Handle(TDocStd_Document) doc;
    XCAFApp_Application::GetApplication()->NewDocument("MDTV-XCAF", doc);
    STEPCAFControl_Reader r;
    // Must be set before the transfer, or the labels carry no names to find the parts by.
    r.SetNameMode(true);
    EXPECT_EQ(r.ReadFile(p.string().c_str()), IFSelect_RetDone);
    EXPECT_TRUE(r.Transfer(doc));
    auto shapes = XCAFDoc_DocumentTool::ShapeTool(doc->Main());
    TDF_LabelSequence free;
    shapes->GetFreeShapes(free);
    std::vector<StepShape> out;
    // Label sequences count from 1. A shape without a name attribute keeps the empty name.
    for (int i = 1; i <= free.Length(); ++i) {
        Handle(TDataStd_Name) name;
        StepShape s{"", XCAFDoc_ShapeTool::GetShape(free.Value(i))};
        if (free.Value(i).FindAttribute(TDataStd_Name::GetID(), name))
            s.name = TCollection_AsciiString(name->Get()).ToCString();
        out.push_back(s);
    }
    return out;
}

double volume(const TopoDS_Shape& s) {
    GProp_GProps g;
    BRepGProp::VolumeProperties(s, g);
    return g.Mass();
}

TEST_F(NotchLayout, MovedPartLaidOutDoesNotOverlapItsL) {
    for (bool machined_down : {false, true}) {
        // The fixture has already run this once; running it again gives each pass a fresh design,
        // so the second pass does not see bodies or layouts from the first.
        SetUp();
        auto l = extrude(root, L_OUT);
        l->name("Ell");
        // The box starts at z 0, the L's lower face, which marks that side as machined. Only the
        // record is added: the solid itself gets no groove.
        if (machined_down)
            l->attributes()->add("morvel.features", "features",
                                 R"([{"type": "dado", "box": [10, 10, 0, 20, 20, 0.6]}])");
        auto small = host::testing_model::box_body(root, 200, 0, 215, 40, 0, 1.8, "Small");
        // cm run: the L on the first sheet, the small part alone on the second.
        std::vector<Sheet> sheets{Sheet(244, 122, "Plywood", 1.8), Sheet(244, 122, "Plywood", 1.8)};
        // Sizes repeat the bodies' own boxes, 60 x 70 and 15 x 40, and the body travels along as
        // the rectangle's reference.
        auto lr = std::make_shared<Rectangle>(60, 70, "Ell", nullptr, true, l);
        lr->x = 1;
        lr->y = 1;
        auto sr = std::make_shared<Rectangle>(15, 40, "Small", nullptr, true, small);
        sr->x = 1;
        sr->y = 1;
        sheets[0].rectangles.push_back(lr);
        sheets[1].rectangles.push_back(sr);
        takeoff::Services services;
        bind_services(services, {});
        auto [out, info] = services.fill_notches(sheets, orvane::CutGap::from_cm(0.3), true, 1.0);
        EXPECT_EQ(info.error, "");
        // One move empties the second sheet, which is then gone from the result.
        ASSERT_EQ(info.moves, 1) << machined_down;
        ASSERT_EQ(out.size(), 1u);

        visualization::Options vo;
        // The cast is unchecked, so it relies on both rectangles having been given a BRepBody
        // above.
        vo.resolve_body = [](const nesting::Ref& r) { return std::static_pointer_cast<BRepBody>(r); };
        visualization::NestingVisualization viz(design, vo);
        viz.create_nested_visualization(out, units::Unit::Cm, 10.0, false, false);
        ASSERT_EQ(viz.reports().size(), 1u);
        // A placeholder would stand in for the real body, and the overlap measured below would say
        // nothing about the part.
        EXPECT_EQ(viz.reports()[0].placeholders, 0);

        morvel::test::TempDir dir("notch_layout");
        host::fusion::exportSTEP(design, dir / "n.step");
        TopoDS_Shape ell, sm;
        for (const auto& s : read_step(dir / "n.step")) {
            // Matches by prefix, so anything the layout appends after "_Nested" is accepted.
            if (s.name.rfind("Ell_Nested", 0) == 0) ell = s.shape;
            if (s.name.rfind("Small_Nested", 0) == 0) sm = s.shape;
        }
        ASSERT_FALSE(ell.IsNull());
        ASSERT_FALSE(sm.IsNull());
        // The small part lies within the L's box (in its corner), and shares
        // no volume with the L.
        Bnd_Box be, bs;
        BRepBndLib::Add(ell, be);
        BRepBndLib::Add(sm, bs);
        double e[6], m[6];
        be.Get(e[0], e[1], e[2], e[3], e[4], e[5]);
        bs.Get(m[0], m[1], m[2], m[3], m[4], m[5]);
        // Get fills xmin, ymin, zmin, xmax, ymax, zmax, so 0 and 1 are the low corner and 3 and 4
        // the high one. Without these checks a part laid clear of the L would also pass the volume
        // test.
        EXPECT_GE(m[0], e[0] - 1e-3);
        EXPECT_GE(m[1], e[1] - 1e-3);
        EXPECT_LE(m[3], e[3] + 1e-3);
        EXPECT_LE(m[4], e[4] + 1e-3);
        BRepAlgoAPI_Common common(ell, sm);
        ASSERT_TRUE(common.IsDone());
        // Dividing by the small part's volume makes the limit independent of the file's length
        // unit. Faces that merely touch add no volume.
        EXPECT_LT(volume(common.Shape()) / volume(sm), 1e-9) << "machined side down: " << machined_down;
    }
}

}  // namespace
}  // namespace orvane::notch

namespace {

TEST(NotchDriver, FillingMovesPartsIntoNotches) {
    const std::string exe = morvel::test::build_program("morvel-host").string();
    ASSERT_TRUE(std::filesystem::exists(exe)) << "build the morvel-host target first";
    morvel::test::TempDir dir("notch_driver");
    auto run = morvel::test::run_program({exe, "notch", dir.path().string()});
    ASSERT_EQ(run.status, 0) << run.output;
    // The run without filling is the baseline: the same three boards, with nothing counted or
    // moved. The text must match the program's output exactly.
    EXPECT_NE(run.output.find("without notch filling: 3 board(s), notches 0, moves 0"), std::string::npos)
        << run.output;
    EXPECT_NE(run.output.find("with notch filling: 3 board(s), notches 5, moves 2"), std::string::npos) << run.output;
    EXPECT_TRUE(std::filesystem::exists(dir / "notch.step"));
}

}  // namespace
