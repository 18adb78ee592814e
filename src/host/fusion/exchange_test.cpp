// CTest label: host_model
// Export, save and import: STEP read back by OpenCASCADE's own reader with
// the same volumes, the design file round trip, and STL/OBJ/STEP import of
// small files made here.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <array>
#include <regex>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <zlib.h>

#include <BRepCheck_Analyzer.hxx>
#include <BRep_Tool.hxx>
#include <Poly_Triangulation.hxx>
#include <RWGltf_CafReader.hxx>
#include <Message.hxx>
#include <Message_Messenger.hxx>
#include <Message_PrinterOStream.hxx>
#include <BRepGProp.hxx>
#include <GProp_GProps.hxx>
#include <IFSelect_ReturnStatus.hxx>
#include <Quantity_Color.hxx>
#include <STEPCAFControl_Reader.hxx>
#include <STEPControl_Reader.hxx>
#include <STEPControl_Writer.hxx>
#include <StepData_StepModel.hxx>
#include <BRep_Builder.hxx>
#include <BRepTools.hxx>
#include <BRepAlgoAPI_Cut.hxx>
#include <BRepFilletAPI_MakeFillet.hxx>
#include <BRepPrimAPI_MakeBox.hxx>
#include <BRepPrimAPI_MakeCylinder.hxx>
#include <gp.hxx>
#include <sstream>
#include <BRepBuilderAPI_MakeVertex.hxx>
#include <TopoDS_Compound.hxx>
#include <TDF_LabelSequence.hxx>
#include <TDataStd_Name.hxx>
#include <TDocStd_Document.hxx>
#include <XCAFApp_Application.hxx>
#include <XCAFDoc_ColorTool.hxx>
#include <XCAFDoc_DocumentTool.hxx>
#include <XCAFDoc_ShapeTool.hxx>
#include <TopExp_Explorer.hxx>
#include <TopoDS.hxx>

#include "host/core/application.h"
#include "host/core/import_manager.h"
#include "host/core/materials.h"
#include "host/fusion/exchange.h"
#include "host/fusion/internal.h"
#include "host/fusion/sample_build.h"
#include "host/fusion/step_file.h"
#include "host/fusion/test_support_model.h"
#include "testing/testing.h"
#include "util/files.h"

using namespace host::testing_model;
using host::ErrorKind;
using host::HostError;
namespace fs = std::filesystem;

namespace {

class ExchangeTest : public ::testing::Test {
protected:
    void SetUp() override {
        reset();
        design = Design::create();
        root = design->rootComponent();
        dir = morvel::test::unique_temp_dir("host_model");
    }
    void TearDown() override {
        if (!std::getenv("KEEP_TEST_FILES")) fs::remove_all(dir);
    }
    void write(const fs::path& p, const std::string& text) { ASSERT_TRUE(util::atomic_write(p, text)); }
    Ptr<Design> design;
    Ptr<Component> root;
    fs::path dir;
};

// What the host says refusing `f`, or "" when `f` is done.
std::string refusal(const std::function<void()>& f) {
    try {
        f();
    } catch (const HostError& e) {
        return e.what();
    }
    return "";
}

// Volumes of the solids in a STEP file, read by OpenCASCADE's plain reader.
std::vector<double> step_volumes(const fs::path& p, double& to_cm3) {
    STEPControl_Reader r;
    EXPECT_EQ(r.ReadFile(p.string().c_str()), IFSelect_RetDone);
    r.TransferRoots();
    std::vector<double> v;
    for (int i = 1; i <= r.NbShapes(); ++i)
        for (TopExp_Explorer ex(r.Shape(i), TopAbs_SOLID); ex.More(); ex.Next()) {
            EXPECT_TRUE(BRepCheck_Analyzer(ex.Current()).IsValid());
            GProp_GProps g;
            BRepGProp::VolumeProperties(ex.Current(), g);
            v.push_back(g.Mass());
        }
    // The reader's own length unit decides the scale of what it gives back.
    double unit_mm = r.SystemLengthUnit();
    to_cm3 = std::pow(unit_mm / 10.0, 3);
    return v;
}

// Names and surface colours (0..255) of the free shapes of a STEP file, read
// by OpenCASCADE's document reader.
std::map<std::string, std::array<int, 3>> step_names_and_colours(const fs::path& p) {
    Handle(TDocStd_Document) doc;
    XCAFApp_Application::GetApplication()->NewDocument("MDTV-XCAF", doc);
    STEPCAFControl_Reader r;
    r.SetNameMode(true);
    r.SetColorMode(true);
    EXPECT_EQ(r.ReadFile(p.string().c_str()), IFSelect_RetDone);
    EXPECT_TRUE(r.Transfer(doc));
    auto shapes = XCAFDoc_DocumentTool::ShapeTool(doc->Main());
    auto colours = XCAFDoc_DocumentTool::ColorTool(doc->Main());
    TDF_LabelSequence free;
    shapes->GetFreeShapes(free);
    std::map<std::string, std::array<int, 3>> out;
    for (int i = 1; i <= free.Length(); ++i) {
        Handle(TDataStd_Name) name;
        if (!free.Value(i).FindAttribute(TDataStd_Name::GetID(), name)) continue;
        std::array<int, 3> rgb = {-1, -1, -1};
        Quantity_Color c;
        if (colours->GetColor(free.Value(i), XCAFDoc_ColorSurf, c)) {
            double v[3];
            c.Values(v[0], v[1], v[2], Quantity_TOC_sRGB);
            for (int k = 0; k < 3; ++k) rgb[k] = static_cast<int>(std::lround(v[k] * 255));
        }
        out[TCollection_AsciiString(name->Get()).ToCString()] = rgb;
    }
    return out;
}

TEST_F(ExchangeTest, StepExportReadsBackWithTheSameVolumesNamesAndPlacement) {
    auto side = box_body(root, 0, 0, 1.8, 56, 0, 72, "Cabinet_Left_Side");
    auto occ = root->occurrences()->addNewComponent([] {
        auto m = host::core::Matrix3D::create();
        m->translation(host::core::Vector3D::create(60, 0, 0));
        return m;
    }());
    auto shelf = box_body(occ->component(), 0, 0, 56, 50, 30, 1.8, "Cabinet_Shelf_1");
    auto sk = root->sketches()->add(root->xYConstructionPlane());
    sk->sketchCurves()->sketchCircles()->addByCenterRadius(P(0.9, 10), 0.25);
    auto in = root->features()->extrudeFeatures()->createInput(sk->profiles()->item(0), FeatureOperations::CutFeatureOperation);
    in->setDistanceExtent(false, ValueInput::createByReal(1.2));
    root->features()->extrudeFeatures()->add(in);
    auto glass = host::core::MaterialLibraries::instance()->item(0)->materials()->itemByName("Oak");
    shelf->material(glass);

    auto path = dir / "design.step";
    exportSTEP(design, path);
    double k = 1;
    auto vols = step_volumes(path, k);
    ASSERT_EQ(vols.size(), 2u);
    std::sort(vols.begin(), vols.end());
    std::vector<double> want = {shelf->volume(), side->volume()};
    std::sort(want.begin(), want.end());
    EXPECT_NEAR(vols[0] * k, want[0], 1e-6 * want[0]);
    EXPECT_NEAR(vols[1] * k, want[1], 1e-6 * want[1]);
    std::string text = util::read_file(path);
    EXPECT_NE(text.find("Cabinet_Left_Side"), std::string::npos);
    EXPECT_NE(text.find("Cabinet_Shelf_1"), std::string::npos);
    EXPECT_NE(text.find("COLOUR_RGB"), std::string::npos);
    // Names and colours as another reader sees them: the shelf shows its
    // material's colour, the side without finish the host's light grey.
    auto oak = glass->appearance()->main_color();
    auto parts = step_names_and_colours(path);
    ASSERT_EQ(parts.size(), 2u);
    EXPECT_EQ(parts["Cabinet_Shelf_1"], (std::array<int, 3>{oak->red(), oak->green(), oak->blue()}));
    EXPECT_EQ(parts["Cabinet_Left_Side"], (std::array<int, 3>{200, 200, 200}));
    EXPECT_FALSE(fs::exists(dir / "design.step.partial"));

    // Imported back into a new design: bodies in place, in centimetres.
    auto d2 = Design::create();
    auto opts = host::core::ImportManager::instance()->createSTEPImportOptions(path.string());
    auto made = host::core::ImportManager::instance()->importToTarget2(opts, d2->rootComponent());
    EXPECT_FALSE(made.empty());
    auto box = d2->rootComponent()->boundingBox();
    ASSERT_TRUE(box);
    EXPECT_NEAR(box->maxPoint()->x(), 116, 1e-6);
    EXPECT_NEAR(box->maxPoint()->z(), 72, 1e-6);
}

TEST_F(ExchangeTest, GlbIsABinaryGltfContainer) {
    auto slab = box_body(root, 0, 0, 10, 10, 0, 1, "Slab");
    auto sk = root->sketches()->add(root->xYConstructionPlane());
    sk->sketchCurves()->sketchCircles()->addByCenterRadius(P(5, 5), 1);
    auto in = root->features()->extrudeFeatures()->createInput(sk->profiles()->item(0), FeatureOperations::CutFeatureOperation);
    in->setDistanceExtent(false, ValueInput::createByReal(1));
    root->features()->extrudeFeatures()->add(in);
    auto path = dir / "design.glb";
    exportGLB(design, path);
    EXPECT_EQ(morvel::test::glb_problems(path), "");
    std::string bytes = util::read_file(path);
    ASSERT_GE(bytes.size(), 20u);
    EXPECT_EQ(bytes.substr(0, 4), "glTF");
    uint32_t version = 0, length = 0;
    std::memcpy(&version, bytes.data() + 4, 4);
    std::memcpy(&length, bytes.data() + 8, 4);
    EXPECT_EQ(version, 2u);
    EXPECT_EQ(length, bytes.size());
    EXPECT_NE(bytes.find("Slab"), std::string::npos);
}

// The binary glTF of a panel pierced by two rows of pin holes, read back:
// its top face is covered whole and every hole stays open (no triangle of the
// face lies over a hole).
TEST_F(ExchangeTest, GlbCoversAPanelFaceAndLeavesItsHolesOpen) {
    box_body(root, 0, 0, 40, 20, 0, 1.8, "Side");
    auto sk = root->sketches()->add(root->xYConstructionPlane());
    const double r = 0.25;
    std::vector<std::array<double, 2>> centres;
    for (int i = 0; i < 20; ++i)
        for (double y : {3.7, 16.3}) {
            centres.push_back({2.0 + 1.9 * i, y});
            sk->sketchCurves()->sketchCircles()->addByCenterRadius(P(2.0 + 1.9 * i, y), r);
        }
    for (size_t i = 0; i < sk->profiles()->count(); ++i) {
        auto in = root->features()->extrudeFeatures()->createInput(sk->profiles()->item(i),
                                                                  FeatureOperations::CutFeatureOperation);
        in->setDistanceExtent(false, ValueInput::createByReal(1.8));
        root->features()->extrudeFeatures()->add(in);
    }
    const auto path = dir / "side.glb";
    exportGLB(design, path);
    Handle(TDocStd_Document) doc;
    XCAFApp_Application::GetApplication()->NewDocument("MDTV-XCAF", doc);
    RWGltf_CafReader reader;
    reader.SetSystemLengthUnit(0.01);
    reader.SetSystemCoordinateSystem(RWMesh_CoordinateSystem_Zup);
    reader.SetDocument(doc);
    ASSERT_TRUE(reader.Perform(TCollection_AsciiString(path.c_str()), Message_ProgressRange()));
    double top = 0;
    int over_holes = 0;
    for (TopExp_Explorer f(reader.SingleShape(), TopAbs_FACE); f.More(); f.Next()) {
        TopLoc_Location loc;
        const auto tri = BRep_Tool::Triangulation(TopoDS::Face(f.Current()), loc);
        if (tri.IsNull()) continue;
        for (int k = 1; k <= tri->NbTriangles(); ++k) {
            int a, b, c;
            tri->Triangle(k).Get(a, b, c);
            const gp_Pnt pa = tri->Node(a).Transformed(loc), pb = tri->Node(b).Transformed(loc),
                         pc = tri->Node(c).Transformed(loc);
            if (std::abs(pa.Z() - 1.8) > 1e-4 || std::abs(pb.Z() - 1.8) > 1e-4 || std::abs(pc.Z() - 1.8) > 1e-4) continue;
            top += gp_Vec(pa, pb).Crossed(gp_Vec(pa, pc)).Magnitude() / 2;
            const double cx = (pa.X() + pb.X() + pc.X()) / 3, cy = (pa.Y() + pb.Y() + pc.Y()) / 3;
            for (const auto& h : centres)
                if (std::hypot(cx - h[0], cy - h[1]) < 0.9 * r) ++over_holes;
        }
    }
    EXPECT_EQ(over_holes, 0);
    // The holes' edges are polygons inside their circles: the face is a little
    // larger than the exact one, by less than a tenth of the holes' area.
    const double holes = static_cast<double>(centres.size()) * M_PI * r * r, exact = 40 * 20 - holes;
    EXPECT_GT(top, exact - 1e-3);
    EXPECT_LT(top, exact + 0.1 * holes);
}

TEST_F(ExchangeTest, DesignFileLoadsAgain) {
    auto lib = host::core::MaterialLibraries::instance()->item(0);
    auto b = box_body(root, 0, 0, 1.8, 56, 0, 72, "Side");
    b->material(lib->materials()->itemByName("Laminated Plywood"));
    auto white = design->appearances()->addByCopy(lib->appearances()->itemByName(std::string(host::core::WHITE_TEMPLATE_NAME)),
                                                  "Paint White Copy");
    b->appearance(white);
    b->attributes()->add("morvel", "features", "{\"holes\": [1, 2]}\n");
    b->opacity(0.5);
    auto m = host::core::Matrix3D::create();
    m->translation(host::core::Vector3D::create(10, 20, 30));
    auto occ = root->occurrences()->addNewComponent(m);
    occ->component()->name("Base 1");
    box_body(occ->component(), 0, 0, 1, 1, 0, 1, "Inner");
    design->userParameters()->add("gap", ValueInput::createByReal(0.3), "mm", "reveal");
    design->designIntent(2);

    auto path = dir / "design.morvel.json";
    saveDesign(design, path);
    auto d2 = loadDesign(path);
    EXPECT_EQ(d2->designIntent(), 2);
    // The same file again, but for the B-rep texts (their modified flags differ).
    auto without_breps = [](const std::string& text) {
        auto j = nlohmann::json::parse(text);
        for (auto& c : j["components"])
            for (auto& b : c["bodies"]) b.erase("brepDeflated");
        return j.dump();
    };
    EXPECT_EQ(without_breps(designFileText(d2)), without_breps(designFileText(design)));
    auto r2 = d2->rootComponent();
    auto b2 = r2->bRepBodies()->itemByName("Side");
    ASSERT_TRUE(b2);
    EXPECT_NEAR(b2->volume(), b->volume(), 1e-9);
    EXPECT_EQ(b2->material(), b->material());
    ASSERT_TRUE(b2->appearance());
    EXPECT_EQ(b2->appearance()->name(), "Paint White Copy");
    EXPECT_EQ(b2->appearance(), d2->appearances()->itemByName("Paint White Copy"));
    EXPECT_EQ(b2->attributes()->itemByName("morvel", "features")->value(), "{\"holes\": [1, 2]}\n");
    ASSERT_EQ(r2->occurrences()->count(), 1u);
    EXPECT_EQ(r2->occurrences()->item(0)->fullPathName(), "Base 1:1");
    auto inner = r2->occurrences()->item(0)->bRepBodies()->item(0);
    EXPECT_NEAR(inner->boundingBox()->minPoint()->z(), 30, 1e-12);
    EXPECT_NEAR(d2->userParameters()->itemByName("gap")->value(), 0.3, 1e-12);

    // Bad files: a clear error, and nothing is loaded.
    write(dir / "bad.json", "{\"format\": \"something else\"}");
    EXPECT_THROW(loadDesign(dir / "bad.json"), HostError);
    write(dir / "broken.json", "{ not json");
    EXPECT_THROW(loadDesign(dir / "broken.json"), HostError);
    EXPECT_THROW(loadDesign(dir / "missing.json"), HostError);
    write(dir / "deep.json", std::string(10000, '[') + std::string(10000, ']'));
    EXPECT_THROW(loadDesign(dir / "deep.json"), HostError);
    auto damaged = nlohmann::json::parse(designFileText(design));
    damaged["components"][0]["bodies"][0].erase("brepDeflated");
    damaged["components"][0]["bodies"][0]["brep"] = "CASCADE Topology V1\ngarbage";
    write(dir / "damaged.json", damaged.dump());
    EXPECT_THROW(loadDesign(dir / "damaged.json"), HostError);
}

namespace {

std::string deflated(const std::string& text) {
    uLongf n = compressBound(static_cast<uLong>(text.size()));
    std::string packed(n, '\0');
    EXPECT_EQ(compress2(reinterpret_cast<Bytef*>(packed.data()), &n, reinterpret_cast<const Bytef*>(text.data()),
                        static_cast<uLong>(text.size()), 9),
              Z_OK);
    packed.resize(n);
    return packed;
}

}  // namespace

// A body's shape is kept deflated: the file reads back to the same solid, a
// plain B-rep text (an older or a hand-written file) reads as well, and a
// damaged field is refused naming its body. A built design is one line; a
// drawn one stays indented.
TEST_F(ExchangeTest, DesignFileShapesAreDeflated) {
    auto b = box_body(root, 0, 0, 1.8, 56, 0, 72, "Side");
    const std::string text = designFileText(design);
    EXPECT_EQ(text.find('\n'), std::string::npos);
    auto j = nlohmann::json::parse(text);
    auto& body = j["components"][0]["bodies"][0];
    ASSERT_FALSE(body.contains("brep"));
    const auto brep = host::fusion::detail::inflated_brep_text(body.at("brepDeflated").get<std::string>(), 1 << 20);
    ASSERT_TRUE(brep);
    EXPECT_EQ(brep->rfind("\nCASCADE Topology V1", 0), 0u);
    // Taken at its length, refused one byte short of it.
    EXPECT_TRUE(host::fusion::detail::inflated_brep_text(body.at("brepDeflated").get<std::string>(), brep->size()));
    EXPECT_FALSE(host::fusion::detail::inflated_brep_text(body.at("brepDeflated").get<std::string>(), brep->size() - 1));
    EXPECT_NEAR(designFromText(text)->rootComponent()->bRepBodies()->item(0)->volume(), b->volume(), 1e-9);

    auto plain = j;
    plain["components"][0]["bodies"][0].erase("brepDeflated");
    plain["components"][0]["bodies"][0]["brep"] = *brep;
    EXPECT_NEAR(designFromText(plain.dump())->rootComponent()->bRepBodies()->item(0)->volume(), b->volume(), 1e-9);

    const std::string good = body.at("brepDeflated").get<std::string>();
    const struct {
        std::string field;
        const char* why;
    } cases[] = {
        {"@@@@" + good.substr(4), "(not Base64)"},
        {good.substr(0, good.size() - 1), "(not Base64)"},
        {base64("CASCADE") + "AAAA", "(not Base64)"},  // data after the padding
        {base64(deflated(*brep)).substr(0, good.size() / 8 * 4), "(not one whole zlib stream)"},
        {base64(deflated(*brep) + "x"), "(not one whole zlib stream)"},
        {base64("CASCADE Topology V1"), "(not one whole zlib stream)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.field.substr(0, 40));
        auto bad = j;
        bad["components"][0]["bodies"][0]["brepDeflated"] = c.field;
        try {
            designFromText(bad.dump());
            ADD_FAILURE() << "loaded";
        } catch (const HostError& e) {
            EXPECT_EQ(std::string(e.what()), std::string("not a design file: the text given (the shape of body 'Side' "
                                                         "(components[0].bodies[0]) is not deflated B-rep text ") + c.why + ")");
        }
    }
    // Text deflated here reads as the writer's own.
    auto other = j;
    other["components"][0]["bodies"][0]["brepDeflated"] = base64(deflated(*brep));
    EXPECT_NEAR(designFromText(other.dump())->rootComponent()->bRepBodies()->item(0)->volume(), b->volume(), 1e-9);

    reset();
    auto drawn = Design::create();
    EXPECT_EQ(designFileText(drawn).rfind("{\n \"", 0), 0u);
}

// A deflated shape may inflate to MAX_DEFLATED_SHAPE_GROWTH times its
// field and MIN_DEFLATED_SHAPE_ROOM more, counted as it inflates: a text
// one byte past that is refused before any shape is read; a shape that
// packs tighter is written plain and reads back.
TEST_F(ExchangeTest, DesignFileDeflatedShapesAreBoundByTheirFieldsLength) {
    namespace detail = host::fusion::detail;
    auto b = box_body(root, 0, 0, 1.8, 56, 0, 72, "Side");
    auto j = nlohmann::json::parse(designFileText(design));
    auto& body = j["components"][0]["bodies"][0];
    const std::string brep = *detail::inflated_brep_text(body.at("brepDeflated").get<std::string>(), 1 << 20);
    // The counting form measures as the keeping form does, N taken and N - 1 refused.
    const std::string field = body.at("brepDeflated").get<std::string>();
    EXPECT_EQ(detail::inflated_brep_length(field, brep.size()), std::optional<std::uintmax_t>(brep.size()));
    EXPECT_FALSE(detail::inflated_brep_length(field, brep.size() - 1));
    EXPECT_THROW(detail::inflated_brep_length("@@@@", 1 << 20), std::runtime_error);
    // The text with blanks after it, deflated: the fewest blanks that take
    // it past its field's room, and one blank fewer.
    auto field_of = [&](std::size_t blanks) { return base64(deflated(brep + std::string(blanks, ' '))); };
    std::size_t over = detail::deflated_text_room(field.size()) - brep.size();
    while (brep.size() + over <= detail::deflated_text_room(field_of(over).size())) ++over;
    ASSERT_GT(brep.size() + over - 1, host::fusion::MIN_DEFLATED_SHAPE_ROOM);
    for (const std::size_t blanks : {over - 1, over}) {
        SCOPED_TRACE(blanks);
        auto bomb = j;
        const std::string text = field_of(blanks);
        bomb["components"][0]["bodies"][0]["brepDeflated"] = text;
        const std::string room = std::to_string(detail::deflated_text_room(text.size()));
        if (blanks < over) {
            EXPECT_NEAR(designFromText(bomb.dump())->rootComponent()->bRepBodies()->item(0)->volume(), b->volume(), 1e-9);
            continue;
        }
        try {
            designFromText(bomb.dump());
            ADD_FAILURE() << "loaded";
        } catch (const HostError& e) {
            EXPECT_EQ(std::string(e.what()), "not a design file: the text given (the shape of body 'Side' (components[0].bodies[0]) "
                                             "inflates past " + room + " bytes of B-rep text, 16 times its field's length and "
                                             "4096 bytes, the most a deflated shape may hold)");
        }
    }
    // A shape whose text packs tighter than that is written as plain text
    // and reads back; a shape that packs as a body does stays deflated.
    EXPECT_TRUE(body.contains("brepDeflated"));
    // (A box with one loose vertex 100,000 times over: its text repeats.)
    reset();
    auto d2 = Design::create();
    auto bd = box_body(d2->rootComponent(), 0, 0, 1.8, 56, 0, 72, "Packed");
    TopoDS_Compound packed;
    BRep_Builder builder;
    builder.MakeCompound(packed);
    builder.Add(packed, host::internals(bd).d_->shape());
    const TopoDS_Vertex loose = BRepBuilderAPI_MakeVertex(gp_Pnt(0, 0, 0)).Vertex();
    for (int i = 0; i < 100000; ++i) builder.Add(packed, loose);
    host::internals(bd).d_->put_shape(packed);
    const auto text = designFileText(d2);
    const auto saved = nlohmann::json::parse(text)["components"][0]["bodies"][0];
    EXPECT_FALSE(saved.contains("brepDeflated"));
    ASSERT_TRUE(saved.contains("brep"));
    EXPECT_NEAR(designFromText(text)->rootComponent()->bRepBodies()->item(0)->volume(), b->volume(), 1e-9);
}

// Every refusal of a design file's bodies, and of what is no design, names
// the file, the body or field and what is wrong, in one line.
TEST_F(ExchangeTest, DesignFileRefusalsNameTheBodyAndField) {
    box_body(root, 0, 0, 1.8, 56, 0, 72, "Side");
    const auto good = nlohmann::json::parse(designFileText(design));
    const std::string field = good["components"][0]["bodies"][0]["brepDeflated"].get<std::string>();
    const std::string brep = *host::fusion::detail::inflated_brep_text(field, 1 << 20);
    // A lone vertex: a shape of no volume.
    const std::string vertex =
        "\nCASCADE Topology V1, (c) Matra-Datavision\nLocations 0\nCurve2ds 0\nCurves 0\nPolygon3D 0\n"
        "PolygonOnTriangulations 0\nSurfaces 0\nTriangulations 0\n\nTShapes 1\nVe\n1e-07\n0 0 0\n0 0\n\n0101101\n*\n+1 0 \n";
    const fs::path file = dir / "bodies.morvel.json";
    const std::string not_design = "not a design file: " + file.string() + " (";
    const std::string side = "body 'Side' (components[0].bodies[0])";
    const std::string shapes = "reading the shapes of the design file " + file.string() + ": " + side + ": ";
    using Edit = std::function<void(nlohmann::json&)>;
    auto shape = [](nlohmann::json v) -> Edit { return [v](nlohmann::json& j) { j["components"][0]["bodies"][0]["brepDeflated"] = v; }; };
    auto plain = [](std::string text) -> Edit {
        return [text](nlohmann::json& j) {
            j["components"][0]["bodies"][0].erase("brepDeflated");
            j["components"][0]["bodies"][0]["brep"] = text;
        };
    };
    // A box from x0 to x0 + 1.8 cm.
    auto box_at = [&](double x0) {
        reset();
        auto d = Design::create();
        box_body(d->rootComponent(), x0, 0, x0 + 1.8, 56, 0, 72, "Side");
        return nlohmann::json::parse(designFileText(d))["components"][0]["bodies"][0]["brepDeflated"];
    };
    const struct {
        const char* name;
        Edit edit;
        std::string said;  // empty: loaded
    } cases[] = {
        {"a number", shape(12345), not_design + side + ": \"brepDeflated\" must be a text, not a number)"},
        {"null", shape(nullptr), not_design + side + ": \"brepDeflated\" must be a text, not null)"},
        {"a list", shape(nlohmann::json::array({field})), not_design + side + ": \"brepDeflated\" must be a text, not a list)"},
        {"a record", shape(nlohmann::json{{"z", field}}), not_design + side + ": \"brepDeflated\" must be a text, not a record)"},
        {"true", shape(true), not_design + side + ": \"brepDeflated\" must be a text, not true)"},
        {"plain brep a number", [](nlohmann::json& j) { j["components"][0]["bodies"][0].erase("brepDeflated"); j["components"][0]["bodies"][0]["brep"] = 5; },
         not_design + side + ": \"brep\" must be a text, not a number)"},
        {"no shape", [](nlohmann::json& j) { j["components"][0]["bodies"][0].erase("brepDeflated"); },
         not_design + side + " has no shape: neither \"brepDeflated\" nor \"brep\")"},
        {"both fields", [&](nlohmann::json& j) { j["components"][0]["bodies"][0]["brep"] = brep; },
         not_design + side + " holds both \"brepDeflated\" and \"brep\": its shape is one of them)"},
        {"bodies a number", [](nlohmann::json& j) { j["components"][0]["bodies"] = 3; },
         not_design + "components[0].bodies must be a list, not a number)"},
        {"a body a text", [](nlohmann::json& j) { j["components"][0]["bodies"][0] = "Side"; },
         not_design + "components[0].bodies[0] must be a record, not a text)"},
        {"no volume", plain(vertex), shapes + "its shape holds no volume (0 cm3): a design's bodies are solids"},
        {"past 10 km", [&](nlohmann::json& j) { j["components"][0]["bodies"][0]["brepDeflated"] = box_at(1e6); },
         shapes + "its shape reaches 1e+06 cm from the origin, past 1e+06 cm (10 km), the most a design may span"},
        {"within 10 km", [&](nlohmann::json& j) { j["components"][0]["bodies"][0]["brepDeflated"] = box_at(1e6 - 2); }, ""},
        {"no record", [](nlohmann::json& j) { j = nlohmann::json::array(); }, not_design + "it holds a list, not a design's record)"},
        {"{}", [](nlohmann::json& j) { j = nlohmann::json::object(); }, not_design + "it has no \"format\": \"morvel-host-design\")"},
        {"format a number", [](nlohmann::json& j) { j["format"] = 1; }, not_design + "its \"format\" is a number, not \"morvel-host-design\")"},
        {"another format", [](nlohmann::json& j) { j["format"] = "morvel-material-library"; },
         not_design + "its \"format\" is \"morvel-material-library\", not \"morvel-host-design\")"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto j = good;
        c.edit(j);
        write(file, j.dump());
        try {
            loadDesign(file);
            EXPECT_EQ(c.said, "") << "loaded";
        } catch (const HostError& e) {
            EXPECT_EQ(std::string(e.what()), c.said);
        }
    }
    // A file that is not there, said once.
    try {
        loadDesign(dir / "missing.morvel.json");
        ADD_FAILURE() << "loaded";
    } catch (const HostError& e) {
        EXPECT_EQ(std::string(e.what()), "cannot read " + (dir / "missing.morvel.json").string() + ": No such file or directory");
    }
}

// An opened design's bodies keep their shapes as the file's text until a
// shape is asked for: a box is measured, and the design written, without
// making a shape to keep; a shape made is made once and is the one the text
// holds: the same boxes, volumes and file, made first or last.
TEST_F(ExchangeTest, DesignFileShapesAreMadeWhenFirstAskedFor) {
    auto side = box_body(root, 0, 0, 1.8, 56, 0, 72, "Side");
    auto sk = root->sketches()->add(root->xYConstructionPlane());
    sk->sketchCurves()->sketchCircles()->addByCenterRadius(P(0.9, 10), 0.25);
    auto in = root->features()->extrudeFeatures()->createInput(sk->profiles()->item(0), FeatureOperations::CutFeatureOperation);
    in->setDistanceExtent(false, ValueInput::createByReal(1.2));
    root->features()->extrudeFeatures()->add(in);
    auto m = host::core::Matrix3D::create();
    m->setToRotation(0.3, host::core::Vector3D::create(0, 0, 1), P(5, 5, 0));
    auto occ = root->occurrences()->addNewComponent(m);
    auto shelf = box_body(occ->component(), 0, 0, 56, 50, 30, 1.8, "Shelf");
    const std::string text = designFileText(design);
    auto boxes = [](const Ptr<BRepBody>& b) {
        const auto x = b->boundingBox();
        return std::array<double, 6>{x->minPoint()->x(), x->minPoint()->y(), x->minPoint()->z(),
                                     x->maxPoint()->x(), x->maxPoint()->y(), x->maxPoint()->z()};
    };
    auto made = [](const Ptr<BRepBody>& b) { return host::internals(b->native()).d_->shape_made(); };

    auto d2 = designFromText(text);
    auto side2 = d2->rootComponent()->bRepBodies()->item(0);
    auto shelf2 = d2->rootComponent()->occurrences()->item(0)->bRepBodies()->item(0);
    EXPECT_FALSE(made(side2));
    EXPECT_FALSE(made(shelf2));
    // Measured boxes, the placed (turned) shelf's in the world: those of the
    // same design opened again with its shapes made, to the last bit, and
    // nothing made.
    auto d3 = designFromText(text);
    auto side3 = d3->rootComponent()->bRepBodies()->item(0);
    auto shelf3 = d3->rootComponent()->occurrences()->item(0)->bRepBodies()->item(0);
    (void)side3->faces();
    (void)shelf3->faces();
    ASSERT_TRUE(made(side3) && made(shelf3));
    EXPECT_EQ(boxes(shelf2), boxes(shelf3));
    EXPECT_EQ(boxes(side2), boxes(side3));
    for (int k = 0; k < 6; ++k) {
        EXPECT_NEAR(boxes(shelf2)[k], boxes(occ->bRepBodies()->item(0))[k], 1e-9);
        EXPECT_NEAR(boxes(side2)[k], boxes(side)[k], 1e-9);
    }
    EXPECT_FALSE(made(shelf2));
    EXPECT_FALSE(made(side2));
    const std::string again = designFileText(d3);
    EXPECT_EQ(designFileText(d2), again);  // written of the text, nothing made
    EXPECT_FALSE(made(side2));
    EXPECT_FALSE(made(shelf2));
    // A shape made is the written one, made once: the one its box measured.
    const TopoDS_Shape measured = host::internals(side2).d_->shape_once();
    EXPECT_TRUE(measured.IsSame(host::internals(side2).d_->shape_once()));
    EXPECT_EQ(side2->faces()->count(), side->faces()->count());
    EXPECT_TRUE(made(side2));
    EXPECT_TRUE(measured.IsSame(host::internals(side2).d_->shape()));
    const TopoDS_Shape first = host::internals(side2).d_->shape();
    EXPECT_TRUE(first.IsSame(host::internals(side2).d_->shape()));
    EXPECT_EQ(side2->volume(), side3->volume());
    EXPECT_NEAR(side2->volume(), side->volume(), 1e-9);
    EXPECT_EQ(shelf2->volume(), shelf3->volume());
    EXPECT_EQ(boxes(shelf2), boxes(shelf3));
    EXPECT_TRUE(made(shelf2));
    EXPECT_EQ(designFileText(d2), again);
}

// A body whose text cannot be made into a shape says so, naming the body,
// however the shape is asked for; the body keeps its text and says it again.
TEST_F(ExchangeTest, DesignFileShapeThatCannotBeMadeNamesItsBody) {
    box_body(root, 0, 0, 1.8, 56, 0, 72, "Side");
    const struct {
        host::fusion::detail::ShapeText text;
        const char* why;
    } cases[] = {
        {{"no B-rep at all", false}, "(its text is no B-rep text)"},
        {{"@@@@", true}, "(not Base64)"},
        {{base64(deflated("no B-rep at all")), true}, "(its text is no B-rep text)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        auto d2 = designFromText(designFileText(design));
        auto body = d2->rootComponent()->bRepBodies()->item(0);
        host::internals(body).d_->put_shape_text(c.text);
        const std::function<void()> asks[] = {[&] { (void)body->volume(); }, [&] { (void)body->boundingBox(); },
                                              [&] { (void)body->faces(); }};
        for (const auto& ask : asks) {
            try {
                ask();
                ADD_FAILURE() << "made";
            } catch (const HostError& e) {
                EXPECT_EQ(e.kind(), host::ErrorKind::Failed);
                EXPECT_EQ(std::string(e.what()), std::string("the shape of body 'Side' cannot be made ") + c.why);
            }
        }
    }
}

namespace {

// Every body's shape as B-rep text, in the design's order.
std::vector<std::string> body_texts(const Ptr<Design>& d) {
    std::vector<std::string> out;
    for (std::size_t i = 0; i < d->allComponents()->count(); ++i) {
        auto c = d->allComponents()->item(i);
        for (std::size_t k = 0; k < c->bRepBodies()->count(); ++k) {
            std::ostringstream o;
            BRepTools::Write(host::internals(c->bRepBodies()->item(k)->native()).d_->shape(), o, false, false,
                             TopTools_FormatVersion_VERSION_1);
            out.push_back(o.str());
        }
    }
    return out;
}

Ptr<host::core::Matrix3D> cells(std::vector<double> m) {
    auto out = host::core::Matrix3D::create();
    out->setWithArray(m);
    return out;
}

// A cabinet's side, "Side", with a hole through it: planes, lines, a cylinder
// and circles.
Ptr<BRepBody> side_with_a_hole(const Ptr<host::fusion::Component>& root) {
    auto side = box_body(root, 0, 0, 1.8, 56, 0, 72, "Side");
    auto sk = root->sketches()->add(root->xYConstructionPlane());
    sk->sketchCurves()->sketchCircles()->addByCenterRadius(P(0.9, 10), 0.25);
    auto in = root->features()->extrudeFeatures()->createInput(sk->profiles()->item(0), FeatureOperations::CutFeatureOperation);
    in->setDistanceExtent(false, host::core::ValueInput::createByReal(72));
    root->features()->extrudeFeatures()->add(in);
    return side;
}

}  // namespace

// A body's B-rep text is the library's own writer's to the byte, for the
// shapes a nest writes: a side with a pin hole and a rounded edge (planes,
// lines, cylinders, circles, a torus' corner and their curves on the faces),
// turned by 30 degrees and moved by lengths of many digits, a sliver far from
// the origin (reals put in exponents), and a compound holding a located
// child (a location table).
TEST(BRepText, IsTheLibrarysWriterText) {
    auto library_text = [](const TopoDS_Shape& s) {
        std::ostringstream o;
        BRepTools::Write(s, o, false, false, TopTools_FormatVersion_VERSION_1);
        return o.str();
    };
    const TopoDS_Shape box = BRepPrimAPI_MakeBox(1.8, 56.0, 72.0).Shape();
    BRepFilletAPI_MakeFillet round(box);
    round.Add(0.3, TopoDS::Edge(TopExp_Explorer(box, TopAbs_EDGE).Current()));
    const TopoDS_Shape side =
        BRepAlgoAPI_Cut(round.Shape(), BRepPrimAPI_MakeCylinder(gp_Ax2(gp_Pnt(0.9, 10.0, -1.0), gp::DZ()), 0.25, 74.0).Shape()).Shape();
    const double c = std::cos(M_PI / 6), s30 = std::sin(M_PI / 6);
    TopoDS_Shape turned = host::fusion::detail::moved_copy(side, {c, -s30, 0, 0, s30, c, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1});
    turned = host::fusion::detail::moved_copy(turned, {1, 0, 0, 61.63333333333333, 0, 1, 0, -3.3000000000000003, 0, 0, 1, 1.61, 0, 0, 0, 1});
    const TopoDS_Shape sliver = BRepPrimAPI_MakeBox(gp_Pnt(1.0e6, -2.5e-7, 1.0e-12), 3.0e-5, 2.0e-6, 1.0e-6).Shape();
    TopoDS_Compound both;
    BRep_Builder bb;
    bb.MakeCompound(both);
    bb.Add(both, turned);
    gp_Trsf away;
    away.SetTranslation(gp_Vec(0.1, 0.2, 0.30000000000000004));
    bb.Add(both, side.Moved(TopLoc_Location(away)));
    for (const TopoDS_Shape& shape : {side, turned, sliver, TopoDS_Shape(both)}) {
        const std::string text = host::fusion::detail::brep_text(shape);
        EXPECT_EQ(text, library_text(shape));
        EXPECT_NE(text.find("CASCADE Topology V1"), std::string::npos);
    }
}

// A nest's part copies (a body's shape copied, moved as the nest moves a
// part onto its board, taken into a body) keep their model body's text once,
// each with its moves; read, they are the shapes a file with each copy's own
// text gives, to the last digit: the two laid alike, which start from one
// shape turned once, and the one turned the other way.
TEST_F(ExchangeTest, DesignFilePartCopiesShareTheirModelBodysText) {
    auto side = side_with_a_hole(root);
    auto board = root->occurrences()->addNewComponent(host::core::Matrix3D::create())->component();
    auto base = board->features()->baseFeatures()->add();
    base->startEdit();
    auto tbm = host::fusion::TemporaryBRepManager::get();
    for (int k = 0; k < 3; ++k) {
        auto copy = tbm->copy(side);
        auto flat = host::core::Matrix3D::create();
        flat->setToRotation(M_PI / 2, host::core::Vector3D::create(0, 1, 0), P(0, 0, 0));
        auto quarter = host::core::Matrix3D::create();
        quarter->setToRotation(k == 1 ? -M_PI / 2 : M_PI / 2, host::core::Vector3D::create(0, 0, 1), P(0, 0, 0));
        ASSERT_TRUE(tbm->transform(copy, flat));
        ASSERT_TRUE(tbm->transform(copy, quarter));
        ASSERT_TRUE(tbm->transform(copy, cells({1, 0, 0, 61.6 + 0.1 * k, 0, 1, 0, 3.3, 0, 0, 1, 1.61, 0, 0, 0, 1})));
        board->bRepBodies()->add(copy, base);
    }
    base->finishEdit();
    const std::string shared = designFileText(design);
    const auto j = nlohmann::json::parse(shared);
    EXPECT_EQ(j["version"], 2);
    ASSERT_EQ(j["shapes"].size(), 1u);
    const auto& copies = j["components"][1]["bodies"];
    ASSERT_EQ(copies.size(), 3u);
    EXPECT_EQ(j["components"][0]["bodies"][0]["shape"], 0);
    EXPECT_FALSE(j["components"][0]["bodies"][0].contains("placement"));
    for (const auto& c : copies) {
        EXPECT_EQ(c["shape"], 0);
        EXPECT_EQ(c["placement"].size(), 3u);
        EXPECT_FALSE(c.contains("brepDeflated"));
    }
    // The same bodies with each copy's own text, as a version 1 file holds them.
    for (std::size_t k = 0; k < 3; ++k) host::internals(board->bRepBodies()->item(k)->native()).d_->put_copy_of(nullptr);
    const std::string own = designFileText(design);
    EXPECT_EQ(nlohmann::json::parse(own)["version"], 1);
    EXPECT_FALSE(nlohmann::json::parse(own).contains("shapes"));
    EXPECT_LT(shared.size(), own.size() * 2 / 3);
    const auto from_shared = body_texts(designFromText(shared)), from_own = body_texts(designFromText(own));
    ASSERT_EQ(from_shared.size(), 4u);
    EXPECT_EQ(from_shared, from_own);
    EXPECT_NE(from_shared[1], from_shared[3]);
    // Read and written again, the nest still shares its text: as read, and
    // with the copies' shapes made (as a command that cuts them makes them).
    for (const bool made : {false, true}) {
        SCOPED_TRACE(made ? "copies made" : "as read");
        auto again = designFromText(shared);
        if (made)
            for (std::size_t k = 0; k < 3; ++k) (void)again->allComponents()->item(1)->bRepBodies()->item(k)->faces();
        const std::string resaved = designFileText(again);
        const auto r = nlohmann::json::parse(resaved);
        EXPECT_EQ(r["version"], 2);
        EXPECT_EQ(r["shapes"], j["shapes"]);
        EXPECT_EQ(r["components"][1]["bodies"], copies);
        EXPECT_EQ(body_texts(designFromText(resaved)), from_own);
    }
    // A copy whose shape changes after it is read is a copy no more.
    auto changed = designFromText(shared);
    auto& moved = *host::internals(changed->allComponents()->item(1)->bRepBodies()->item(0)->native()).d_;
    moved.set_shape(host::fusion::detail::moved_copy(moved.shape(), {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 5, 0, 0, 0, 1}));
    const auto c = nlohmann::json::parse(designFileText(changed));
    EXPECT_EQ(c["version"], 2);
    EXPECT_EQ(c["shapes"].size(), 2u);
    EXPECT_FALSE(c["components"][1]["bodies"][0].contains("placement"));
    EXPECT_EQ(c["components"][1]["bodies"][1]["placement"], copies[1]["placement"]);
}

// A nest's part copy still held as text is measured without being made: its
// box is its turn's shape's, measured once for the copies laid alike and
// moved by the copy's closing translations. For the placements the nest
// makes (laid flat or not, a quarter turn either way, a half turn, none, and
// a turn by no quarter), on a board placed by a translation, it is the box
// of the copy's shape once made, to the digits the copy's text keeps of its
// numbers; on a board placed by a turn the copy is measured as made.
TEST_F(ExchangeTest, DesignFilePartCopysBoxIsTheBoxOfItsShapeMade) {
    auto side = side_with_a_hole(root);
    auto turned_board = host::core::Matrix3D::create();
    turned_board->setToRotation(M_PI / 2, host::core::Vector3D::create(0, 0, 1), P(0, 0, 0));
    const std::shared_ptr<host::core::Matrix3D> boards[] = {
        cells({1, 0, 0, 325, 0, 1, 0, 145, 0, 0, 1, 0, 0, 0, 0, 1}), cells({1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}),
        turned_board};
    const struct {
        bool flat;
        double turn;  // about z, after laying flat
    } laid[] = {{true, M_PI / 2}, {true, -M_PI / 2}, {true, M_PI}, {true, 0}, {false, M_PI / 2}, {true, M_PI / 6}};
    auto tbm = host::fusion::TemporaryBRepManager::get();
    for (const auto& at : boards) {
        auto board = root->occurrences()->addNewComponent(at)->component();
        auto base = board->features()->baseFeatures()->add();
        base->startEdit();
        for (std::size_t k = 0; k < std::size(laid); ++k) {
            for (int twice = 0; twice < 2; ++twice) {  // two laid alike, at their own places
                auto copy = tbm->copy(side);
                auto flat = host::core::Matrix3D::create();
                if (laid[k].flat) flat->setToRotation(M_PI / 2, host::core::Vector3D::create(0, 1, 0), P(0, 0, 0));
                auto quarter = host::core::Matrix3D::create();
                quarter->setToRotation(laid[k].turn, host::core::Vector3D::create(0, 0, 1), P(0, 0, 0));
                ASSERT_TRUE(tbm->transform(copy, flat));
                ASSERT_TRUE(tbm->transform(copy, quarter));
                ASSERT_TRUE(tbm->transform(copy, cells({1, 0, 0, 61.6, 0, 1, 0, 3.3, 0, 0, 1, 1.61, 0, 0, 0, 1})));
                ASSERT_TRUE(tbm->transform(
                    copy, cells({1, 0, 0, 0.1 + 17.3 * static_cast<double>(k), 0, 1, 0, 0.6 + 80.45 * twice, 0, 0, 1, 0, 0, 0, 0, 1})));
                board->bRepBodies()->add(copy, base);
            }
        }
        base->finishEdit();
    }
    auto read = designFromText(designFileText(design));
    for (std::size_t o = 0; o < std::size(boards); ++o) {
        auto bodies = read->rootComponent()->occurrences()->item(o)->bRepBodies();
        ASSERT_EQ(bodies->count(), 2 * std::size(laid));
        for (std::size_t i = 0; i < bodies->count(); ++i) {
            SCOPED_TRACE("board " + std::to_string(o) + ", copy " + std::to_string(i));
            auto body = bodies->item(i);
            const auto& d = *host::internals(body->native()).d_;
            auto as_read = body->boundingBox();
            ASSERT_TRUE(as_read);
            auto made = host::fusion::detail::tight_box(host::fusion::detail::shape_of(*body, d.shape()));
            ASSERT_TRUE(made);
            const double got[] = {as_read->minPoint()->x(), as_read->minPoint()->y(), as_read->minPoint()->z(),
                                  as_read->maxPoint()->x(), as_read->maxPoint()->y(), as_read->maxPoint()->z()};
            const double want[] = {made->minPoint()->x(), made->minPoint()->y(), made->minPoint()->z(),
                                   made->maxPoint()->x(), made->maxPoint()->y(), made->maxPoint()->z()};
            for (int c = 0; c < 6; ++c) EXPECT_NEAR(got[c], want[c], 1e-12 * std::max(1.0, std::abs(want[c]))) << "corner value " << c;
        }
    }
}

// What a version 2 file may not hold, each refused naming the body or the
// shape; a damaged text is checked once, however many bodies name it.
TEST_F(ExchangeTest, DesignFileSharedShapesAreBound) {
    auto side = box_body(root, 0, 0, 1.8, 56, 0, 72, "Side");
    auto board = root->occurrences()->addNewComponent(host::core::Matrix3D::create())->component();
    auto base = board->features()->baseFeatures()->add();
    base->startEdit();
    auto tbm = host::fusion::TemporaryBRepManager::get();
    auto copy = tbm->copy(side);
    ASSERT_TRUE(tbm->transform(copy, cells({1, 0, 0, 5, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1})));
    board->bRepBodies()->add(copy, base);
    base->finishEdit();
    const auto good = nlohmann::json::parse(designFileText(design));
    ASSERT_EQ(good["version"], 2);
    const fs::path file = dir / "shared.morvel.json";
    const std::string not_design = "not a design file: " + file.string() + " (";
    const std::string who = "body 'Side' (components[1].bodies[0])";
    const std::string bad_placement = not_design + who +
                                      ": \"placement\" must be a list of at most 8 rigid moves, each 16 numbers, a 4 x 4 matrix row by row)";
    const std::vector<double> shift = {1, 0, 0, 5, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    const struct {
        const char* name;
        std::function<void(nlohmann::json&)> edit;
        std::string said;  // empty: loaded
    } cases[] = {
        {"as written", [](nlohmann::json&) {}, ""},
        {"past the list", [](nlohmann::json& j) { j["components"][1]["bodies"][0]["shape"] = 1; },
         not_design + who + ": \"shape\" must be the place of an entry of \"shapes\", from 0 to 0, not 1)"},
        {"a text", [](nlohmann::json& j) { j["components"][1]["bodies"][0]["shape"] = "0"; },
         not_design + who + ": \"shape\" must be the place of an entry of \"shapes\", from 0 to 0, not \"0\")"},
        {"both", [&](nlohmann::json& j) { j["components"][1]["bodies"][0]["brep"] = "x"; },
         not_design + who + " holds both \"shape\" and \"brep\": its shape is one of them)"},
        {"shapes a record", [](nlohmann::json& j) { j["shapes"] = nlohmann::json::object(); },
         not_design + "shapes must be a list, not a record)"},
        {"an entry of no shape", [](nlohmann::json& j) { j["shapes"][0] = nlohmann::json::object(); },
         not_design + "shapes[0] has no shape: neither \"brepDeflated\" nor \"brep\")"},
        {"a damaged entry", [](nlohmann::json& j) { j["shapes"][0] = {{"brepDeflated", "@@@@"}}; },
         not_design + "the shape of shapes[0] is not deflated B-rep text (not Base64))"},
        {"a scaling move", [&](nlohmann::json& j) { j["components"][1]["bodies"][0]["placement"] = {{2, 0, 0, 0, 0, 2, 0, 0, 0, 0, 2, 0, 0, 0, 0, 1}}; },
         bad_placement},
        {"a mirror", [&](nlohmann::json& j) { j["components"][1]["bodies"][0]["placement"] = {{-1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}}; },
         bad_placement},
        {"twelve numbers", [&](nlohmann::json& j) { j["components"][1]["bodies"][0]["placement"] = {{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0}}; },
         bad_placement},
        {"nine moves", [&](nlohmann::json& j) { j["components"][1]["bodies"][0]["placement"] = std::vector<std::vector<double>>(9, shift); },
         bad_placement},
        {"eight moves", [&](nlohmann::json& j) { j["components"][1]["bodies"][0]["placement"] = std::vector<std::vector<double>>(8, shift); }, ""},
        {"moved past 10 km", [&](nlohmann::json& j) { j["components"][1]["bodies"][0]["placement"] = {{1, 0, 0, 2e6, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}}; },
         "reading the shapes of the design file " + file.string() + ": " + who +
             ": its placement takes it 2e+06 cm from the origin, past 1e+06 cm (10 km), the most a design may span"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto j = good;
        j["components"][1]["bodies"][0]["name"] = "Side";
        c.edit(j);
        write(file, j.dump());
        try {
            auto d = loadDesign(file);
            EXPECT_EQ(c.said, "") << "loaded";
            // Every body makes its shape.
            for (std::size_t i = 0; i < d->allComponents()->count(); ++i)
                for (std::size_t k = 0; k < d->allComponents()->item(i)->bRepBodies()->count(); ++k)
                    EXPECT_GT(d->allComponents()->item(i)->bRepBodies()->item(k)->volume(), 0.0);
        } catch (const HostError& e) {
            EXPECT_EQ(std::string(e.what()), c.said);
        }
    }
}

// The writer refuses, in one line and writing nothing, a design its reader
// would refuse.
TEST_F(ExchangeTest, DesignFileTheReaderWouldRefuseIsNotWritten) {
    box_body(root, 0, 0, 1, 1, 0, 1, std::string(host::fusion::MAX_DESIGN_NAME_CHARS + 1, 'S'));
    const auto path = dir / "long.morvel.json";
    try {
        saveDesign(design, path);
        ADD_FAILURE() << "written";
    } catch (const HostError& e) {
        EXPECT_EQ(std::string(e.what()), "saveDesign: the design cannot be written (components[0].bodies[0].name is "
                                         "longer than 1024 characters)");
    }
    EXPECT_FALSE(fs::exists(path));
    root->bRepBodies()->item(0)->name(std::string(host::fusion::MAX_DESIGN_NAME_CHARS, 'S'));
    saveDesign(design, path);
    EXPECT_NO_THROW(loadDesign(path));
}

// A component placed twice comes back placed twice, each copy where it stood.
TEST_F(ExchangeTest, DesignFileKeepsEveryPlacementOfAComponent) {
    auto m = host::core::Matrix3D::create();
    auto occ = root->occurrences()->addNewComponent(m);
    occ->component()->name("Cab");
    box_body(occ->component(), 0, 0, 60, 60, 0, 72, "Carcass");
    auto m2 = host::core::Matrix3D::create();
    m2->translation(host::core::Vector3D::create(200, 0, 0));
    auto copy = root->occurrences()->addExistingComponent(occ->component(), m2);
    copy->isLightBulbOn(false);
    auto d2 = designFromText(designFileText(design));
    auto occs = d2->rootComponent()->occurrences();
    ASSERT_EQ(occs->count(), 2u);
    EXPECT_EQ(occs->item(0)->component(), occs->item(1)->component());
    EXPECT_EQ(occs->item(1)->fullPathName(), "Cab:2");
    EXPECT_FALSE(occs->item(1)->isLightBulbOn());
    EXPECT_NEAR(occs->item(1)->bRepBodies()->item(0)->boundingBox()->minPoint()->x(), 200, 1e-12);
    EXPECT_EQ(d2->allComponents()->count(), 2u);
    // A placement the host cannot make is refused with the file named.
    auto j = nlohmann::json::parse(designFileText(design));
    j["components"][1]["placements"][0]["parent"] = 1;  // inside itself
    try {
        designFromText(j.dump());
        ADD_FAILURE() << "a component placed inside itself was loaded";
    } catch (const HostError& e) {
        EXPECT_NE(std::string(e.what()).find("not a design file: the text given"), std::string::npos) << e.what();
    }
}

// A file's attributes and parameters are taken as the host adds them: a
// group and name given twice keeps its first place and its last value, a
// parameter's name given twice is refused, and a deleted one's name is free.
TEST_F(ExchangeTest, DesignFileAttributesAndParametersAreTakenAsTheHostAddsThem) {
    auto j = nlohmann::json::parse(designFileText(design));
    j["components"][0]["attributes"] = {{"g", "a", "1"}, {"g", "b", "2"}, {"h", "a", "3"}, {"g", "a", "4"}};
    j["userParameters"] = {{{"name", "w"}, {"value", 60}}, {{"name", "d"}, {"value", 56}}};
    auto d = designFromText(j.dump());
    auto attrs = d->rootComponent()->attributes();
    ASSERT_EQ(attrs->count(), 3u);
    EXPECT_EQ(attrs->item(0)->name() + attrs->item(0)->value() + attrs->item(1)->name() + attrs->item(2)->groupName(), "a4bh");
    d->userParameters()->itemByName("w")->deleteMe();
    EXPECT_NO_THROW(d->userParameters()->add("w", host::core::ValueInput::createByReal(1), "", ""));
    EXPECT_THROW(d->userParameters()->add("d", host::core::ValueInput::createByReal(1), "", ""), HostError);
    j["userParameters"].push_back({{"name", "w"}, {"value", 1}});
    EXPECT_EQ(refusal([&] { (void)designFromText(j.dump()); }),
              "not a design file: the text given (UserParameters::add: the name 'w' is in use)");
}

// A component's placements keep its bodies and meshes within 10 km of the
// origin as their own shapes are: a transform, a further placement or a
// line of placements that takes them past it is refused naming what it
// moves, and so is a mesh's vertex past it.
TEST_F(ExchangeTest, DesignFileKeepsEveryPlacedBodyAndMeshWithin10Km) {
    auto cab = root->occurrences()->addNewComponent(host::core::Matrix3D::create())->component();
    cab->name("Cab");
    box_body(cab, 0, 0, 60, 60, 0, 72, "Carcass");
    cab->occurrences()->addNewComponent(host::core::Matrix3D::create())->component()->name("Shelf");
    auto hood = root->occurrences()->addNewComponent(host::core::Matrix3D::create())->component();
    hood->name("Hood");
    auto base = hood->features()->baseFeatures()->add();
    base->startEdit();
    write(dir / "t.obj", "v 0 0 0\nv 90 0 0\nv 0 50 0\nf 1 2 3\n");
    hood->meshBodies()->add((dir / "t.obj").string(), MeshUnits::CentimeterMeshUnit, base);
    base->finishEdit();
    auto good = nlohmann::json::parse(designFileText(design));
    ASSERT_EQ(good["components"][2]["name"], "Shelf");
    const fs::path file = dir / "placed.morvel.json";
    const std::string not_design = "not a design file: " + file.string() + " (";
    const std::string shapes = "reading the shapes of the design file " + file.string() + ": ";
    const std::string span = " cm from the origin, past 1e+06 cm (10 km), the most a design may span";
    auto at = [](double x) { return std::vector<double>{1, 0, 0, x, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}; };
    const struct {
        const char* name;
        std::function<void(nlohmann::json&)> edit;
        std::string said;  // empty: loaded
    } cases[] = {
        {"as written", [](nlohmann::json&) {}, ""},
        {"a cabinet 9.9 km out", [&](nlohmann::json& j) { j["components"][1]["transform"] = at(9.9e5); }, ""},
        {"moved 1e300 cm", [&](nlohmann::json& j) { j["components"][1]["transform"] = at(1e300); },
         not_design + "component 'Cab' (components[1]): its transform places it 1e+300" + span + ")"},
        // Its origin within the bound, its carcass reaching past it.
        {"its body past", [&](nlohmann::json& j) { j["components"][1]["transform"] = at(1e6 - 30); },
         shapes + "body 'Carcass' (components[1].bodies[0]): its component's placement takes it 1.00003e+06" + span},
        {"a further placement", [&](nlohmann::json& j) { j["components"][3]["placements"] = {{{"parent", 0}, {"transform", at(-2e6)}}}; },
         not_design + "component 'Hood' (components[3]): a placement places it 2e+06" + span + ")"},
        // Each step within the bound, the two together past it.
        {"a line of placements", [&](nlohmann::json& j) {
             j["components"][1]["transform"] = at(6e5);
             j["components"][2]["transform"] = at(6e5);
         },
         not_design + "component 'Shelf' (components[2]): its transform places it 1.2e+06" + span + ")"},
        {"a mesh vertex", [](nlohmann::json& j) { j["components"][3]["meshes"][0]["nodes"][3] = 1e300; },
         not_design + "mesh 't' (components[3].meshes[0]): a vertex lies 1e+300" + span + ")"},
        {"a mesh moved past", [&](nlohmann::json& j) { j["components"][3]["transform"] = at(1e6 - 50); },
         not_design + "mesh 't' (components[3].meshes[0]): its component's placement takes it 1.00004e+06" + span + ")"},
        // A matrix that flattens or scales a component is no placement (one
        // with its x column zero once brought down the reader).
        {"a flattening transform",
         [](nlohmann::json& j) { j["components"][1]["transform"] = std::vector<double>{0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}; },
         not_design + "component 'Cab' (components[1]): its transform is not a rigid move (a turn and a translation, a 4 x 4 "
                      "matrix row by row))"},
        {"a scaling placement",
         [](nlohmann::json& j) {
             j["components"][3]["placements"] = {
                 {{"parent", 0}, {"transform", std::vector<double>{2, 0, 0, 0, 0, 2, 0, 0, 0, 0, 2, 0, 0, 0, 0, 1}}}};
         },
         not_design + "component 'Hood' (components[3]): a placement is not a rigid move (a turn and a translation, a 4 x 4 "
                      "matrix row by row))"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto j = good;
        c.edit(j);
        write(file, j.dump());
        EXPECT_EQ(refusal([&] { (void)loadDesign(file); }), c.said);
    }
}

// Components lie at most MAX_DESIGN_LEVELS below the root, in a file read
// and in one written, and a file places them at most MAX_DESIGN_PLACEMENTS
// times, counted before any is made.
TEST_F(ExchangeTest, DesignFileTreeIsBoundInDepthAndPlacements) {
    auto owner = root;
    for (std::size_t level = 1; level <= host::fusion::MAX_DESIGN_LEVELS; ++level) {
        owner = owner->occurrences()->addNewComponent(host::core::Matrix3D::create())->component();
        owner->name("L" + std::to_string(level));
    }
    box_body(owner, 0, 0, 1, 1, 0, 1, "Deepest");
    const std::string text = designFileText(design);
    auto d = designFromText(text);
    EXPECT_EQ(d->allComponents()->count(), host::fusion::MAX_DESIGN_LEVELS + 1);
    // One level more: the file is refused, and the writer writes none.
    auto j = nlohmann::json::parse(text);
    const std::size_t last = j["components"].size() - 1;
    j["components"].push_back({{"name", "Past"}, {"parent", last}, {"transform", j["components"][1]["transform"]}});
    EXPECT_EQ(refusal([&] { (void)designFromText(j.dump()); }),
              "not a design file: the text given (component 'Past' (components[65]) lies more than 64 levels below the "
              "root, the most a design file may hold)");
    owner->occurrences()->addNewComponent(host::core::Matrix3D::create())->component()->name("Past");
    const auto path = dir / "deep.morvel.json";
    EXPECT_EQ(refusal([&] { saveDesign(design, path); }),
              "saveDesign: the design cannot be written (component 'Past' lies more than 64 levels below the root, the "
              "most a design file may hold)");
    EXPECT_FALSE(fs::exists(path));
    // The deepest component placed again in the root until its placements
    // and the others' are one past the bound.
    j["components"].erase(j["components"].size() - 1);
    const auto move = j["components"][1]["transform"];
    auto& more = j["components"][last]["placements"] = nlohmann::json::array();
    for (std::size_t k = last; k <= host::fusion::MAX_DESIGN_PLACEMENTS; ++k) more.push_back({{"parent", 0}, {"transform", move}});
    EXPECT_EQ(refusal([&] { (void)designFromText(j.dump()); }),
              "not a design file: the text given (131073 placements of components, more than 131072, the most a design "
              "file may hold)");
}

// Whole numbers of the design file are taken only in range, and values
// outside their domain are refused with the field named; nothing loads.
TEST_F(ExchangeTest, DesignFileFieldsOutOfRangeAreRefused) {
    box_body(root, 0, 0, 1, 1, 0, 1, "Side");
    root->occurrences()->addNewComponent(host::core::Matrix3D::create())->component()->name("Inner");
    auto base = root->features()->baseFeatures()->add();
    base->startEdit();
    write(dir / "t.obj", "v 0 0 0\nv 1 0 0\nv 0 1 0\nf 1 2 3\n");
    root->meshBodies()->add((dir / "t.obj").string(), MeshUnits::CentimeterMeshUnit, base);
    base->finishEdit();
    const auto good = nlohmann::json::parse(designFileText(design));
    ASSERT_NO_THROW(designFromText(good.dump()));
    struct Case {
        const char* pointer;  // JSON pointer of the field changed
        const char* value;
        const char* reason;
    };
    for (const Case& c : {Case{"/designIntent", "1e300", "designIntent must be a whole number from 0 to 2, not 1e+300"},
                          Case{"/designIntent", "7", "designIntent must be a whole number from 0 to 2, not 7"},
                          Case{"/designIntent", "-1", "designIntent must be"},
                          Case{"/designIntent", "1.5", "designIntent must be"},
                          Case{"/designIntent", "\"1\"", "designIntent must be"},
                          Case{"/components/1/parent", "1e300", "the parent of component 1 must be a whole number from 0 to 0"},
                          Case{"/components/1/parent", "1", "the parent of component 1"},
                          Case{"/components/1/parent", "-1", "the parent of component 1"},
                          Case{"/components/0/meshes/0/triangles/1", "1e300", "a mesh triangle's vertex number must be a whole number from 1 to 3"},
                          Case{"/components/0/meshes/0/triangles/1", "0", "a mesh triangle's vertex number"},
                          Case{"/components/0/meshes/0/triangles/1", "2.5", "a mesh triangle's vertex number"},
                          Case{"/components/0/bodies/0/opacity", "2", "the opacity of body 'Side' must lie in 0..1"},
                          Case{"/appearances", R"([{"name": "Paint", "properties": [{"type": "color", "value": [255.9, 0, 0]}]}])",
                               "a colour component must be a whole number from 0 to 255, not 255.9"},
                          Case{"/components", "[]", "components must be a list"}}) {
        SCOPED_TRACE(std::string(c.pointer) + " = " + c.value);
        auto j = good;
        j[nlohmann::json::json_pointer(c.pointer)] = nlohmann::json::parse(c.value);
        write(dir / "field.morvel.json", j.dump());
        try {
            loadDesign(dir / "field.morvel.json");
            ADD_FAILURE() << "loaded";
        } catch (const HostError& e) {
            EXPECT_EQ(e.kind(), ErrorKind::InvalidArgument);
            std::string m = e.what();
            EXPECT_EQ(m.rfind("not a design file: " + (dir / "field.morvel.json").string(), 0), 0u) << m;
            EXPECT_NE(m.find(c.reason), std::string::npos) << m;
        }
    }
}

TEST_F(ExchangeTest, MeshImportIntoABaseFeature) {
    // A unit tetrahedron as ASCII STL and as OBJ, in millimetres.
    write(dir / "tet.stl",
          "solid t\n"
          "facet normal 0 0 -1\nouter loop\nvertex 0 0 0\nvertex 0 10 0\nvertex 10 0 0\nendloop\nendfacet\n"
          "facet normal 0 -1 0\nouter loop\nvertex 0 0 0\nvertex 10 0 0\nvertex 0 0 10\nendloop\nendfacet\n"
          "facet normal -1 0 0\nouter loop\nvertex 0 0 0\nvertex 0 0 10\nvertex 0 10 0\nendloop\nendfacet\n"
          "facet normal 1 1 1\nouter loop\nvertex 10 0 0\nvertex 0 10 0\nvertex 0 0 10\nendloop\nendfacet\n"
          "endsolid t\n");
    write(dir / "tet.obj", "v 0 0 0\nv 10 0 0\nv 0 10 0\nv 0 0 10\nf 1 3 2\nf 1 2 4\nf 1 4 3\nf 2 3 4\n");
    {
        // The same tetrahedron as binary STL, in inches (1 inch edges).
        std::string bin(80, ' ');
        auto put = [&](const void* p, std::size_t n) { bin.append(static_cast<const char*>(p), n); };
        const float tris[4][4][3] = {{{0, 0, -1}, {0, 0, 0}, {0, 1, 0}, {1, 0, 0}},
                                     {{0, -1, 0}, {0, 0, 0}, {1, 0, 0}, {0, 0, 1}},
                                     {{-1, 0, 0}, {0, 0, 0}, {0, 0, 1}, {0, 1, 0}},
                                     {{1, 1, 1}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}}};
        std::uint32_t n = 4;
        put(&n, 4);
        for (auto& t : tris) {
            put(t, sizeof t);
            std::uint16_t attr = 0;
            put(&attr, 2);
        }
        write(dir / "tet_bin.stl", bin);
    }
    write(dir / "model.3mf", "PK");
    auto base = root->features()->baseFeatures()->add();
    auto meshes = root->meshBodies();
    EXPECT_THROW(meshes->add((dir / "tet.stl").string(), MeshUnits::MillimeterMeshUnit, base), HostError);  // not editing
    base->startEdit();
    struct Case {
        const char* file;
        MeshUnits units;
        double size_cm;
    };
    for (const Case& c : {Case{"tet.stl", MeshUnits::MillimeterMeshUnit, 1.0}, Case{"tet.obj", MeshUnits::CentimeterMeshUnit, 10.0},
                          Case{"tet_bin.stl", MeshUnits::InchMeshUnit, 2.54}}) {
        SCOPED_TRACE(c.file);
        auto list = meshes->add((dir / c.file).string(), c.units, base);
        ASSERT_EQ(list->count(), 1u);
        auto m = list->item(0);
        EXPECT_EQ(m->triangleCount(), 4u);
        EXPECT_NEAR(m->boundingBox()->maxPoint()->x(), c.size_cm, 1e-9);
    }
    try {
        meshes->add((dir / "model.3mf").string(), MeshUnits::MillimeterMeshUnit, base);
        ADD_FAILURE() << "3MF should be refused";
    } catch (const HostError& e) {
        EXPECT_EQ(e.kind(), ErrorKind::Unsupported);
    }
    EXPECT_THROW(meshes->add((dir / "absent.stl").string(), MeshUnits::MillimeterMeshUnit, base), HostError);
    // A vertex past 10 km in the units given is refused, the mesh not added:
    // 20 km in metres, not in millimetres; 1,000 km in millimetres.
    write(dir / "far.obj", "v 0 0 0\nv 20000 0 0\nv 0 1 0\nf 1 2 3\n");
    write(dir / "far.stl", "solid f\nfacet normal 0 0 1\nouter loop\nvertex 0 0 0\nvertex 1e9 0 0\nvertex 0 1 0\n"
                           "endloop\nendfacet\nendsolid f\n");
    struct Far {
        const char* file;
        MeshUnits units;
        std::string said;
    };
    for (const Far& c : {Far{"far.obj", MeshUnits::MeterMeshUnit, "OBJ file " + (dir / "far.obj").string() + ": vertex 2 lies 2e+06"},
                         Far{"far.stl", MeshUnits::MillimeterMeshUnit, "STL file " + (dir / "far.stl").string() + ": vertex 2 lies 1e+08"}}) {
        SCOPED_TRACE(c.file);
        EXPECT_EQ(refusal([&] { meshes->add((dir / c.file).string(), c.units, base); }),
                  "MeshBodies::add: reading the " + c.said + " cm from the origin, past 1e+06 cm (10 km), the most a design may span");
    }
    EXPECT_NEAR(meshes->add((dir / "far.obj").string(), MeshUnits::MillimeterMeshUnit, base)->item(0)->boundingBox()->maxPoint()->x(),
                2000, 1e-9);
    EXPECT_TRUE(base->finishEdit());
    EXPECT_EQ(meshes->count(), 4u);
    EXPECT_EQ(base->meshCount(), 4u);
    // Mesh bodies travel in the design file and the glTF.
    auto d2 = designFromText(designFileText(design));
    EXPECT_EQ(d2->rootComponent()->meshBodies()->count(), 4u);
    exportGLB(design, dir / "m.glb");
    EXPECT_GT(fs::file_size(dir / "m.glb"), 100u);
}

TEST_F(ExchangeTest, StepOfOneBodyImportsAsABodyOfTheTarget) {
    box_body(root, 0, 0, 3, 4, 0, 5, "Oven");
    exportSTEP(design, dir / "oven.step");
    auto d2 = Design::create();
    auto target = d2->rootComponent()->occurrences()->addNewComponent(host::core::Matrix3D::create())->component();
    auto im = host::core::Application::get()->importManager();
    auto made = im->importToTarget2(im->createSTEPImportOptions((dir / "oven.step").string()), target);
    ASSERT_EQ(made.size(), 1u);
    EXPECT_EQ(BRepBody::cast(made[0]), target->bRepBodies()->item(0));
    EXPECT_EQ(target->bRepBodies()->item(0)->name(), "Oven");
    EXPECT_NEAR(target->bRepBodies()->item(0)->volume(), 60, 1e-6);
    EXPECT_EQ(target->occurrences()->count(), 0u);
}

TEST_F(ExchangeTest, ImportErrorsAreClear) {
    auto im = host::core::ImportManager::instance();
    try {
        im->createNativeArchiveImportOptions((dir / "oven.f3d").string());
        ADD_FAILURE();
    } catch (const HostError& e) {
        EXPECT_EQ(e.kind(), ErrorKind::Unsupported);
    }
    write(dir / "junk.step", "ISO-10303-21;\nthis is not step\n");
    auto opts = im->createSTEPImportOptions((dir / "junk.step").string());
    EXPECT_THROW(im->importToTarget2(opts, root), HostError);
    EXPECT_EQ(root->bRepBodies()->count(), 0u);
    EXPECT_THROW(im->importToTarget2(im->createSTEPImportOptions((dir / "none.step").string()), root), HostError);
}

}  // namespace

namespace {

TEST_F(ExchangeTest, SampleCabinetReadsBackWholeFromStep) {
    auto occ = root->occurrences()->addNewComponent(host::core::Matrix3D::create());
    host::fusion::sample::CarcassSpec spec;
    spec.door = true;
    auto stats = host::fusion::sample::build_carcass(occ->component(), spec);
    EXPECT_EQ(stats.booleans, 2);
    auto bodies = occ->bRepBodies();
    ASSERT_EQ(bodies->count(), 6u);
    auto side = bodies->itemByName("Cabinet_Left_Side");
    EXPECT_NEAR(side->volume(), 1.8 * 56 * 72 - 40 * M_PI * 0.25 * 0.25 * 1.2, 1e-6);
    auto door = bodies->itemByName("Door_1");
    EXPECT_NEAR(door->volume(), 59.6 * 71.6 * 1.8 - 2 * M_PI * 1.75 * 1.75 * 1.3, 1e-6);
    int pin_circles = 0;
    for (auto& e : side->edges()->snapshot())
        if (host::core::Circle3D::cast(e->geometry())) ++pin_circles;
    EXPECT_EQ(pin_circles, 80);  // each hole: a rim and a floor
    auto path = dir / "sample.step";
    exportSTEP(design, path);
    double k = 1;
    auto vols = step_volumes(path, k);
    ASSERT_EQ(vols.size(), 6u);
    double total = 0, want = 0;
    for (double v : vols) total += v * k;
    for (auto& b : bodies->snapshot()) want += b->volume();
    EXPECT_NEAR(total, want, 1e-6 * want);
}

// The same design gives the same STEP file, but for the time stamp of its
// header; the colours still read back.
TEST_F(ExchangeTest, StepFileIsTheSameRunToRun) {
    auto occ = root->occurrences()->addNewComponent(host::core::Matrix3D::create());
    host::fusion::sample::CarcassSpec spec;
    spec.door = true;
    host::fusion::sample::build_carcass(occ->component(), spec);
    auto lib = host::core::MaterialLibraries::instance()->item(0);
    const char* finishes[] = {"Laminated Plywood", "Oak", "Laminated MDF", "Walnut", "Granite", "Glass"};
    int i = 0;
    for (auto& b : occ->component()->bRepBodies()->snapshot()) b->material(lib->materials()->itemByName(finishes[i++ % 6]));
    auto masked = [](const fs::path& p) {
        static const std::regex stamp("FILE_NAME\\('([^']|'')*','[^']*'");
        return std::regex_replace(util::read_file(p), stamp, "FILE_NAME(...,'TIME'");
    };
    exportSTEP(design, dir / "a.step");
    // Other work between the two writes moves objects in memory.
    std::vector<Ptr<Design>> others;
    for (int k = 0; k < 3; ++k) {
        others.push_back(Design::create());
        box_body(others.back()->rootComponent(), 0, 0, 1, 1, 0, 1, "Filler");
        exportSTEP(others.back(), dir / "filler.step");
    }
    exportSTEP(design, dir / "b.step");
    const std::string a = masked(dir / "a.step");
    EXPECT_NE(a.find("FILE_NAME(...,'TIME'"), std::string::npos);
    EXPECT_TRUE(a == masked(dir / "b.step")) << "the two files differ";
    auto parts = step_names_and_colours(dir / "b.step");
    ASSERT_EQ(parts.size(), 6u);
    for (auto& b : occ->component()->bRepBodies()->snapshot()) {
        auto c = b->material()->appearance()->main_color();
        EXPECT_EQ(parts[b->name()], (std::array<int, 3>{c->red(), c->green(), c->blue()})) << b->name();
    }
}

// The STEP file written a run of records at a time is the library writer's
// own text, whatever the run (a run ends inside a body's records, at its last
// record, past the end); a file that cannot be opened is a failure.
TEST_F(ExchangeTest, StepWrittenInRunsIsTheWritersOwnText) {
    auto occ = root->occurrences()->addNewComponent(host::core::Matrix3D::create());
    host::fusion::sample::CarcassSpec spec;
    spec.door = true;
    host::fusion::sample::build_carcass(occ->component(), spec);
    BRep_Builder bb;
    TopoDS_Compound all;
    bb.MakeCompound(all);
    for (auto& b : occ->component()->bRepBodies()->snapshot()) bb.Add(all, host::fusion::detail::shape_of(*b));
    STEPControl_Writer library;
    ASSERT_EQ(library.Transfer(all, STEPControl_AsIs), IFSelect_RetDone);
    ASSERT_EQ(library.Write((dir / "library.step").string().c_str()), IFSelect_RetDone);
    auto masked = [](const fs::path& p) {
        static const std::regex stamp("FILE_NAME\\('([^']|'')*','[^']*'");
        return std::regex_replace(util::read_file(p), stamp, "FILE_NAME(...,'TIME'");
    };
    const std::string want = masked(dir / "library.step");
    const int records = library.Model()->NbEntities();
    ASSERT_GT(records, 100);
    // The same model each time: its products are numbered per transfer.
    for (const int run : {1, 7, records - 1, records, records + 5, 4096}) {
        const auto path = dir / ("runs-" + std::to_string(run) + ".step");
        EXPECT_TRUE(host::fusion::detail::write_step_model(library, path.string(), run)) << run;
        EXPECT_TRUE(masked(path) == want) << "run of " << run << ": the files differ";
    }
    EXPECT_FALSE(host::fusion::detail::write_step_model(library, (dir / "no-such-folder" / "x.step").string()));
}

// The STEP file transferred a part of the bodies at a time is the text of one
// transfer of them all, written by the library's writer and put in order:
// whatever the part (one body, a part ending inside a component, all of them
// and more), with colours shared across parts, placed and unplaced bodies, a
// mesh body among them (which the STEP file leaves out), and a component
// placed twice in one place (two bodies of one shape, which one transfer
// writes once).
TEST_F(ExchangeTest, StepWrittenInPartsIsTheTextOfOneTransfer) {
    auto lib = host::core::MaterialLibraries::instance()->item(0);
    auto m = host::core::Matrix3D::create();
    m->setToRotation(M_PI / 5, host::core::Vector3D::create(0, 0, 1), P(0, 0, 0));
    m->translation(host::core::Vector3D::create(150, 20, 0));
    auto cab = root->occurrences()->addNewComponent(m);
    host::fusion::sample::CarcassSpec spec;
    spec.door = true;
    host::fusion::sample::build_carcass(cab->component(), spec);
    const char* finishes[] = {"Oak", "Laminated MDF", "Walnut"};
    int i = 0;
    for (auto& b : cab->component()->bRepBodies()->snapshot()) b->material(lib->materials()->itemByName(finishes[i++ % 3]));
    box_body(root, -20, 0, -10, 10, 0, 2, "Block")->material(lib->materials()->itemByName("Oak"));
    write(dir / "tet.obj", "v 0 0 0\nv 10 0 0\nv 0 10 0\nv 0 0 10\nf 1 3 2\nf 1 2 4\nf 1 4 3\nf 2 3 4\n");
    auto base = root->features()->baseFeatures()->add();
    base->startEdit();
    ASSERT_EQ(root->meshBodies()->add((dir / "tet.obj").string(), MeshUnits::CentimeterMeshUnit, base)->count(), 1u);
    ASSERT_TRUE(base->finishEdit());
    box_body(root, 30, 0, 40, 10, 0, 5, "Plinth");  // no finish: the export's grey
    auto masked = [](const fs::path& p) {
        static const std::regex stamp("FILE_NAME\\('([^']|'')*','[^']*'");
        return std::regex_replace(util::read_file(p), stamp, "FILE_NAME(...,'TIME'");
    };
    const auto check = [&](const std::string& what) {
        SCOPED_TRACE(what);
        host::fusion::detail::export_step(design, dir / "whole.step", 0);
        const std::string want = masked(dir / "whole.step");
        ASSERT_NE(want.find("COLOUR_RGB"), std::string::npos);
        const std::size_t solids = step_names_and_colours(dir / "whole.step").size();
        ASSERT_GT(solids, 4u);
        for (const std::size_t part : {std::size_t{1}, std::size_t{2}, std::size_t{4}, solids - 1, solids, solids + 3}) {
            const auto path = dir / ("part-" + std::to_string(part) + ".step");
            host::fusion::detail::export_step(design, path, part);
            EXPECT_TRUE(masked(path) == want) << "parts of " << part << ": the files differ";
        }
        exportSTEP(design, dir / "export.step");
        EXPECT_TRUE(masked(dir / "export.step") == want) << "exportSTEP differs";
    };
    check("placed and unplaced bodies");
    auto one = box_body(root, 0, 50, 10, 60, 0, 10, "One");
    auto other = box_body(root, 0, 70, 10, 80, 0, 10, "Other");
    host::internals(other).d_->put_shape(host::internals(one).d_->shape());
    check("two bodies of one shape");
}

// Both exports from one placed copy of each body write the files each export
// writes alone, the meshes in the glTF only, and leave the design's own
// shapes as they were (its design file unchanged).
TEST_F(ExchangeTest, BothExportsAtOnceWriteWhatEachWritesAlone) {
    auto m = host::core::Matrix3D::create();
    m->setToRotation(M_PI / 6, host::core::Vector3D::create(0, 0, 1), P(0, 0, 0));
    m->translation(host::core::Vector3D::create(120, 35, 0));
    auto occ = root->occurrences()->addNewComponent(m);
    host::fusion::sample::CarcassSpec spec;
    spec.door = true;
    host::fusion::sample::build_carcass(occ->component(), spec);
    box_body(root, -20, 0, -10, 10, 0, 2, "Block");  // in place: the design's own shape is exported
    write(dir / "tet.obj", "v 0 0 0\nv 10 0 0\nv 0 10 0\nv 0 0 10\nf 1 3 2\nf 1 2 4\nf 1 4 3\nf 2 3 4\n");
    auto base = root->features()->baseFeatures()->add();
    base->startEdit();
    ASSERT_EQ(root->meshBodies()->add((dir / "tet.obj").string(), MeshUnits::CentimeterMeshUnit, base)->count(), 1u);
    ASSERT_TRUE(base->finishEdit());
    const std::string before = designFileText(design);
    auto masked = [](const fs::path& p) {
        static const std::regex stamp("FILE_NAME\\('([^']|'')*','[^']*'");
        return std::regex_replace(util::read_file(p), stamp, "FILE_NAME(...,'TIME'");
    };
    exportSTEPAndGLB(design, dir / "both.step", dir / "both.glb");
    EXPECT_TRUE(designFileText(design) == before) << "the exports changed the design's shapes";
    exportSTEP(design, dir / "alone.step");
    exportGLB(design, dir / "alone.glb");
    EXPECT_TRUE(masked(dir / "alone.step") == masked(dir / "both.step")) << "the STEP files differ";
    EXPECT_TRUE(util::read_file(dir / "alone.glb") == util::read_file(dir / "both.glb")) << "the glTF files differ";
    EXPECT_EQ(step_names_and_colours(dir / "both.step").size(), occ->bRepBodies()->count() + 1);
    EXPECT_THROW(exportSTEPAndGLB(nullptr, dir / "x.step", dir / "x.glb"), HostError);
}

// An export stopped by the file-size limit fails with its reason, leaves the
// old file as it was and no temporary file behind.
// Each export says when it begins and how far it is: its bodies done, never
// fewer than before, all of them only once its file is written.
TEST_F(ExchangeTest, BothExportsTellHowFarTheyAre) {
    for (int i = 0; i < 5; ++i) box_body(root, i * 10.0, 0, i * 10.0 + 5, 5, 0, 5, "B" + std::to_string(i));
    struct Call {
        std::string file;
        std::size_t done, total;
        bool written;
    };
    std::vector<Call> calls;
    const auto step = dir / "k.step", glb = dir / "k.glb";
    exportSTEPAndGLB(design, step, glb, [&](const fs::path& f, std::size_t done, std::size_t total) {
        calls.push_back({f.filename().string(), done, total, fs::exists(f)});
    });
    ASSERT_GE(calls.size(), 4u);
    for (const std::string file : {"k.step", "k.glb"}) {
        SCOPED_TRACE(file);
        std::vector<Call> own;
        for (const auto& c : calls)
            if (c.file == file) own.push_back(c);
        ASSERT_GE(own.size(), 2u);
        EXPECT_EQ(own.front().done, 0u);
        EXPECT_FALSE(own.front().written);
        for (std::size_t k = 0; k < own.size(); ++k) {
            EXPECT_EQ(own[k].total, 5u);
            if (k) {
                EXPECT_GE(own[k].done, own[k - 1].done);
            }
            EXPECT_EQ(own[k].done == 5u, k + 1 == own.size());
        }
        EXPECT_TRUE(own.back().written);
    }
    EXPECT_EQ(calls.front().file, "k.step");  // the STEP file first
    EXPECT_EQ(calls.back().file, "k.glb");
}

TEST_F(ExchangeTest, FailedExportsLeaveNoTemporaryFiles) {
    auto occ = root->occurrences()->addNewComponent(host::core::Matrix3D::create());
    host::fusion::sample::build_carcass(occ->component(), host::fusion::sample::CarcassSpec{});
    struct Case {
        const char* file;
        std::function<void(const fs::path&)> write;
    };
    for (const Case& c : {Case{"sample.glb", [&](const fs::path& p) { exportGLB(design, p); }},
                          Case{"sample.step", [&](const fs::path& p) { exportSTEP(design, p); }},
                          Case{"kitchen.morvel.json", [&](const fs::path& p) { saveDesign(design, p); }}}) {
        SCOPED_TRACE(c.file);
        auto out = dir / c.file;
        write(out, "the old file");
        // In a child process, under a file-size limit smaller than the file.
        std::fflush(nullptr);
        pid_t pid = ::fork();
        if (pid == 0) {
            rlimit fsize{4096, 4096};
            ::setrlimit(RLIMIT_FSIZE, &fsize);
            int code = 1;
            try {
                c.write(out);
            } catch (const HostError& e) {
                code = std::string(e.what()).find(std::strerror(EFBIG)) != std::string::npos ? 0 : 2;
                if (code) std::fprintf(stderr, "%s\n", e.what());
            }
            ::_exit(code);
        }
        int status = 0;
        ASSERT_EQ(::waitpid(pid, &status, 0), pid);
        ASSERT_TRUE(WIFEXITED(status)) << "the export ended the process";
        EXPECT_EQ(WEXITSTATUS(status), 0) << "1: no error, 2: the error gives no reason";
        EXPECT_EQ(util::read_file(out), "the old file");
        std::vector<std::string> left;
        for (auto& e : fs::directory_iterator(dir))
            if (e.path() != out && e.path().filename() != "t.obj") left.push_back(e.path().filename().string());
        EXPECT_TRUE(left.empty()) << left.front();
        fs::remove(out);
    }
}

// OpenCASCADE's messages carry no colour escape codes into a file or a pipe.
TEST_F(ExchangeTest, LibraryMessagesAreNotColouredOffATerminal) {
    if (::isatty(STDOUT_FILENO)) GTEST_SKIP() << "standard output is a terminal";
    box_body(root, 0, 0, 1, 1, 0, 1, "Box");
    exportSTEP(design, dir / "box.step");
    int printers = 0;
    for (NCollection_Sequence<Handle(Message_Printer)>::Iterator it(Message::DefaultMessenger()->Printers()); it.More(); it.Next())
        if (auto os = Handle(Message_PrinterOStream)::DownCast(it.Value())) {
            ++printers;
            EXPECT_FALSE(os->ToColorize());
        }
    EXPECT_GT(printers, 0);
}

}  // namespace
