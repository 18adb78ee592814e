// CTest label: orchestrator
// Sketches in the design file: plane, curves with their construction flag
// and shared points, standalone points and texts come back from a saved
// design, and give the same profiles in the same order.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "host/core/application.h"
#include "host/core/geometry.h"
#include "host/fusion/exchange.h"
#include "host/fusion/test_support_model.h"
#include "testing/testing.h"
#include "util/json.h"

using namespace host::testing_model;
using host::HostError;

namespace {

// Exercises the round trip of sketches through the design file. A test draws into the root
// component of a fresh design, writes it with saveDesign or designFileText, and reads it back with
// loadDesign, designFromText or openDesign. The round-trip test flattens both designs with seen()
// and compares the resulting text lines, while the others damage the JSON or look at the opened
// document. SetUp calls reset() before creating the design, so design and root belong to the state
// made after the reset.
class SketchFile : public ::testing::Test {
protected:
    void SetUp() override {
        reset();
        design = Design::create();
        root = design->rootComponent();
    }
    Ptr<Design> design;
    Ptr<Component> root;
};

Ptr<Point3D> P(double x, double y) { return Point3D::create(x, y, 0); }

// Texts are made in two steps, an input and then add, and the box has to be set on the input
// before add takes it. The box runs from (x, y) to (x + 20, y + 3), and left and bottom alignment
// tie the text to its lower left corner.
void add_text(const Ptr<Sketch>& sk, const std::string& text, double x, double y) {
    auto in = sk->sketchTexts()->createInput2(text, 2.0);
    in->setAsMultiLine(P(x, y), P(x + 20, y + 3), host::fusion::HorizontalAlignments::LeftHorizontalAlignment,
                       host::fusion::VerticalAlignments::BottomVerticalAlignment, 0);
    sk->sketchTexts()->add(in);
}

// What a reader of the sketch sees: per sketch its name, frame, profiles in
// order (area, centroid, box), curves (construction flags), texts and points.
struct Seen {
    // One line per item in reading order, so a plain vector comparison also catches items that
    // have changed places.
    std::vector<std::string> lines;
};
// Rounds to six decimals, the number std::to_string prints, so 0.30000000000000004 and 0.3 both
// give "0.300000". Without this, tiny differences from recomputed profiles could fail a text
// comparison.
std::string f(double v) { return std::to_string(std::round(v * 1e6) / 1e6); }
// Lists the root component first and then the component of each occurrence directly under it.
// Occurrences nested deeper are not followed, so a test that nests further must extend this walk.
// A component placed twice would be listed twice.
Seen seen(const Ptr<Design>& d) {
    Seen s;
    std::vector<Ptr<Component>> comps{d->rootComponent()};
    for (std::size_t i = 0; i < d->rootComponent()->occurrences()->count(); ++i)
        comps.push_back(d->rootComponent()->occurrences()->item(i)->component());
    for (const auto& c : comps) {
        for (std::size_t k = 0; k < c->sketches()->count(); ++k) {
            auto sk = c->sketches()->item(k);
            auto o = sk->origin();
            auto x = sk->xDirection();
            s.lines.push_back(c->name() + "/" + sk->name() + " origin " + f(o->x()) + "," + f(o->y()) + "," + f(o->z()) +
                              " x " + f(x->x()) + "," + f(x->y()) + "," + f(x->z()));
            auto profs = sk->profiles();
            for (std::size_t p = 0; p < profs->count(); ++p) {
                auto pr = profs->item(p);
                auto ce = pr->areaProperties()->centroid();
                auto bb = pr->boundingBox();
                // The index is part of the text, so two profiles that trade places change two
                // lines even though the set of areas is the same.
                s.lines.push_back("  profile " + std::to_string(p) + " area " + f(pr->areaProperties()->area()) +
                                  " centroid " + f(ce->x()) + "," + f(ce->y()) + " box " + f(bb->minPoint()->x()) + "," +
                                  f(bb->minPoint()->y()) + ".." + f(bb->maxPoint()->x()) + "," + f(bb->maxPoint()->y()));
            }
            auto curves = sk->sketchCurves();
            // Curves show only their index and flag. A change in their shape has to show through
            // the profile lines above or the point lines below.
            for (std::size_t i = 0; i < curves->count(); ++i)
                s.lines.push_back("  curve " + std::to_string(i) + (curves->item(i)->isConstruction() ? " construction" : ""));
            auto texts = sk->sketchTexts();
            for (std::size_t i = 0; i < texts->count(); ++i) {
                auto t = texts->item(i);
                auto pos = t->position();
                s.lines.push_back("  text '" + t->text() + "' at " + f(pos->x()) + "," + f(pos->y()) + " h " + f(t->height()));
            }
            auto pts = sk->sketchPoints();
            for (std::size_t i = 0; i < pts->count(); ++i) {
                // World coordinates include the sketch's frame, so a point drawn at height 0 on a
                // plane 145 up prints 145 as its z.
                auto g = pts->item(i)->worldGeometry();
                s.lines.push_back("  point " + f(g->x()) + "," + f(g->y()) + "," + f(g->z()));
            }
        }
    }
    return s;
}

TEST_F(SketchFile, SketchesComeBackWithTheSameProfilesInTheSameOrder) {
    auto sk = root->sketches()->add(root->xYConstructionPlane());
    sk->name("Cabinets");
    auto lines = sk->sketchCurves()->sketchLines();
    // The rectangle takes line indices 0 to 3. The tilted one then takes 4 to 7, the partition 8
    // and the arc's chord 9; the checks after loading use these numbers, so a line added in
    // between shifts them.
    lines->addTwoPointRectangle(P(0, 0), P(60, 58));
    // A rectangle tilted 30 degrees, drawn as four lines sharing their ends.
    const double c = std::cos(M_PI / 6), s = std::sin(M_PI / 6);
    auto a = lines->addByTwoPoints(P(200, 0), P(200 + 60 * c, 60 * s));
    // Passing the sketch point instead of its coordinates makes both lines hold the same point
    // object, which is what the sharing checks after loading depend on.
    auto b = lines->addByTwoPoints(a->endSketchPoint(), P(200 + 60 * c - 58 * s, 60 * s + 58 * c));
    auto e = lines->addByTwoPoints(b->endSketchPoint(), P(200 - 58 * s, 58 * c));
    lines->addByTwoPoints(e->endSketchPoint(), a->startSketchPoint());
    // A partition: a construction line across the first rectangle.
    lines->addByTwoPoints(P(30, 0), P(30, 58))->isConstruction(true);
    sk->sketchCurves()->sketchCircles()->addByCenterRadius(P(400, 30), 10);
    // A half circle of radius 20 about (520, 0). The line after it closes the region but is given
    // bare coordinates, so its ends are separate points lying on the arc's ends.
    sk->sketchCurves()->sketchArcs()->addByThreePoints(P(500, 0), P(520, 20), P(540, 0));
    sk->sketchCurves()->sketchLines()->addByTwoPoints(P(500, 0), P(540, 0));
    sk->sketchPoints()->add(Point3D::create(5, 5, 0));
    add_text(sk, "720mm 3D", 10, 10);
    add_text(sk, "SINK740", 210, 10);

    // A wall cabinet sketch in a component of its own, on a plane 145 up.
    auto occ = root->occurrences()->addNewComponent(host::core::Matrix3D::create());
    auto wall = occ->component();
    wall->name("Uppers");
    auto in = wall->constructionPlanes()->createInput();
    in->setByOffset(wall->xYConstructionPlane(), ValueInput::createByReal(145));
    auto up = wall->sketches()->add(wall->constructionPlanes()->add(in));
    up->name("Uppers sketch");
    up->sketchCurves()->sketchLines()->addTwoPointRectangle(P(0, 0), P(80, 35));
    add_text(up, "UP Z1450", 5, 5);
    // A sketch on the XZ origin plane keeps that plane.
    auto side = root->sketches()->add(root->xZConstructionPlane());
    side->sketchCurves()->sketchLines()->addTwoPointRectangle(P(0, 0), P(10, 10));

    const Seen before = seen(design);
    // Guards the comparison below: two empty or nearly empty lists would also be equal.
    ASSERT_GE(before.lines.size(), 20u);

    morvel::test::TempDir dir("sketch-file");
    saveDesign(design, dir / "kitchen.morvel.json");
    auto d2 = loadDesign(dir / "kitchen.morvel.json");
    const Seen after = seen(d2);
    EXPECT_EQ(after.lines, before.lines);

    // Shared points stay shared: the tilted rectangle's corners are one
    // point object per corner, so it is still one closed profile.
    auto sk2 = d2->rootComponent()->sketches()->itemByName("Cabinets");
    ASSERT_TRUE(sk2);
    auto l2 = sk2->sketchCurves()->sketchLines();
    // Compares point objects, not coordinates. Equal places alone would not pass.
    EXPECT_EQ(l2->item(4)->endSketchPoint(), l2->item(5)->startSketchPoint());
    EXPECT_EQ(l2->item(7)->endSketchPoint(), l2->item(4)->startSketchPoint());
    // Ends drawn at equal places but not shared stay two points.
    EXPECT_NE(sk2->sketchCurves()->sketchArcs()->item(0)->startSketchPoint(), l2->item(9)->startSketchPoint());
    EXPECT_TRUE(l2->item(8)->isConstruction());
    // The plane must be the loaded design's own XZ plane object, not merely a plane with the same
    // frame.
    EXPECT_EQ(d2->rootComponent()->sketches()->item(1)->referencePlane(), d2->rootComponent()->xZConstructionPlane());
    // Texts in world space, as the build reads them.
    auto up2 = d2->rootComponent()->occurrences()->item(0)->component()->sketches()->item(0);
    // The text sits at (5, 5) in its sketch, and the plane offset of 145 supplies the z.
    auto pos = up2->sketchToModelSpace(up2->sketchTexts()->item(0)->position());
    EXPECT_NEAR(pos->z(), 145.0, 1e-9);
    // Saved again, the file is the same.
    EXPECT_EQ(designFileText(d2), designFileText(design));
}

TEST_F(SketchFile, DamagedSketchRecordsAreRefusedWithTheirReason) {
    auto sk = root->sketches()->add(root->xYConstructionPlane());
    sk->sketchCurves()->sketchLines()->addTwoPointRectangle(P(0, 0), P(60, 58));
    add_text(sk, "3D", 10, 10);
    const auto good = nlohmann::json::parse(designFileText(design));
    // Shows that the undamaged text loads, so a refusal below comes from the damage alone.
    ASSERT_NO_THROW(designFromText(good.dump()));
    struct Case {
        // Serves both as the trace label and as the words the error message must contain.
        const char* why;
        // Receives the first sketch of the first component. A null function stands for the case
        // that replaces the whole sketch list.
        std::function<void(nlohmann::json&)> damage;
    };
    // Each case breaks one thing in the sketch drawn above. A y axis of (1, 0, 0) still has length
    // one, so only its angle to x is wrong, whereas an x axis of (2, 0, 0) fails on length.
    const std::vector<Case> cases = {
        {"point number", [](nlohmann::json& s) { s["curves"][0]["start"] = 99; }},
        {"unit vectors", [](nlohmann::json& s) { s["frame"]["x"] = {2, 0, 0}; }},
        {"right angles", [](nlohmann::json& s) { s["frame"]["y"] = {1, 0, 0}; }},
        {"three numbers", [](nlohmann::json& s) { s["points"][0]["p"] = {1, 2}; }},
        {"unknown type", [](nlohmann::json& s) { s["curves"][0]["type"] = "spline"; }},
        {"origin plane", [](nlohmann::json& s) { s["originPlane"] = "ab"; }},
        {"text alignment", [](nlohmann::json& s) { s["texts"][0]["h"] = 7; }},
        {"sketches must be a list", nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        // A fresh copy for each case keeps one case's damage out of the next.
        auto j = good;
        if (c.damage)
            c.damage(j["components"][0]["sketches"][0]);
        else
            j["components"][0]["sketches"] = 5;
        try {
            designFromText(j.dump());
            // Reached only when the load did not throw. It records the failure and lets the
            // remaining cases run.
            ADD_FAILURE() << "loaded";
        } catch (const HostError& e) {
            EXPECT_NE(std::string(e.what()).find(c.why), std::string::npos) << e.what();
        }
    }
    // A file written before sketches were kept loads without any.
    auto old = good;
    // Removes the key altogether, which differs from the malformed list above: a missing list
    // means no sketches, a number in its place is an error.
    old["components"][0].erase("sketches");
    EXPECT_EQ(designFromText(old.dump())->rootComponent()->sketches()->count(), 0u);
}

}  // namespace

namespace {

TEST_F(SketchFile, AnOpenedDesignIsTheActiveDocumentWithItsSketches) {
    auto sk = root->sketches()->add(root->xYConstructionPlane());
    sk->sketchCurves()->sketchLines()->addTwoPointRectangle(P(0, 0), P(60, 58));
    add_text(sk, "720mm 3D", 10, 10);
    morvel::test::TempDir dir("open-design");
    saveDesign(design, dir / "k.morvel.json");

    auto app = host::core::Application::get();
    // Counted after SetUp has made its design, so the checks measure only what openDesign adds.
    const auto before = app->documents()->count();
    auto doc = openDesign(dir / "k.morvel.json");
    ASSERT_TRUE(doc);
    EXPECT_EQ(app->documents()->count(), before + 1);
    EXPECT_EQ(app->activeDocument(), doc);
    auto active = Design::cast(app->activeProduct());
    ASSERT_TRUE(active);
    // The active product and the document's design product must be one object, so edits through
    // either reach the same design.
    EXPECT_EQ(active, Design::cast(doc->products()->itemByProductType("DesignProductType")));
    ASSERT_EQ(active->rootComponent()->sketches()->count(), 1u);
    auto s2 = active->rootComponent()->sketches()->item(0);
    EXPECT_EQ(s2->profiles()->count(), 1u);
    EXPECT_EQ(s2->sketchTexts()->item(0)->text(), "720mm 3D");

    // A file that is no design opens nothing.
    EXPECT_THROW(openDesign(dir / "missing.morvel.json"), HostError);
    // The failed open must leave both the document count and the active document as they were
    // after the successful one.
    EXPECT_EQ(app->documents()->count(), before + 1);
    EXPECT_EQ(app->activeDocument(), doc);
}

}  // namespace
