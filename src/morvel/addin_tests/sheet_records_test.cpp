// CTest label: cam_front
// Sheet records for the DXF writer: millimetre rectangles on the board's
// corner, quarter turns, the feature map, safe names, and a written sheet
// read back by ezdxf.
#include "morvel/cam/sheet_records.h"

#include <gtest/gtest.h>

#include "host/cam/test_support_cam.h"
#include "host/core/geometry.h"
#include "morvel/cam/part_records.h"
#include "morvel/cam/test_support_cam_front.h"
#include "morvel/cutlist/turnover_tool.h"
#include "orvane/hosted/visualization.h"
#include "testing/testing.h"

namespace {

using namespace morvel::camtest;
using Box = util::WorldBox;

TEST(SheetRecords, RectTurns) {
    struct Case {
        bool rotated;
        std::optional<double> turns;
        long long want;
    };
    for (const auto& c : std::vector<Case>{{false, std::nullopt, 0},
                                           {true, std::nullopt, 1},
                                           {false, 5, 1},
                                           {false, 4, 0},
                                           {true, -1, 3},
                                           {false, 2.7, 2},
                                           {false, -2.5, 2}}) {
        const auto r = ms::detail::Rect(1, 2, 3, 4, "P", c.rotated, c.turns);
        EXPECT_EQ(r.turns, c.want) << c.rotated << " " << (c.turns ? *c.turns : -99);
        EXPECT_EQ(r.rotated, c.rotated);
        EXPECT_EQ(r.width, 3);
    }
}

TEST(SheetRecords, SafeNames) {
    struct Case {
        std::string in, out;
    };
    for (const auto& c : std::vector<Case>{{"Nest - Plywood 16mm Grey", "Nest_-_Plywood_16mm_Grey"},
                                           {"Sheet_1 (1)", "Sheet_1_1"},
                                           {"a _b", "a__b"},
                                           {"", "Morvel"},
                                           {"__", "Morvel"},
                                           {"  \xC3\xA9\xC3\xA9 ", "Morvel"},
                                           {"..", "Morvel"},
                                           {".", "Morvel"},
                                           {"../../etc", ".._.._etc"},
                                           {"v1.2-final", "v1.2-final"},
                                           {std::string(150, 'x'), std::string(100, 'x')},
                                           {std::string(99, 'x') + " y", std::string(99, 'x')}})
        EXPECT_EQ(ms::_safe_name(c.in), c.out) << c.in;
}

class Sheets : public CamFront {
protected:
    Ptr<fusion::Occurrence> part(const std::string& comp_name, const std::optional<std::string>& nest_text,
                                 const std::string& feats = "") {
        auto o = occ(root, comp_name);
        auto b = panel(o->component(), 0, 0, 60, 40, comp_name);
        if (nest_text) b->attributes()->add(G, "nest", *nest_text);
        if (!feats.empty()) b->attributes()->add(G, "features", feats);
        return o;
    }
};

TEST_F(Sheets, SheetFromBoardPlacesPartsOnTheBoardCorner) {
    const std::string hole = R"([{"type": "shelf_pin", "center": [3.7, 5, 0.9], "dia": 0.5, "depth": 1.2}])";
    const Box board{100, 50, 0, 344, 172, 1.8};
    // Each part lies 10.5 cm right of and 20 cm above the board's corner.
    const Box at{110.5, 70, 1.81, 170.5, 110, 3.61};
    const std::vector<std::pair<ms::Part, Box>> parts{
        {part("A", nest("Door", 5), hole), at},
        {part("B", nest("Side", -1), hole), at},
        {part("C", R"({"rotated": true, "name": "", "bmin": [0, 0, 0], "bmax": [60, 40, 1.8]})", hole), at},
        {part("D", std::nullopt, hole), at},                                        // no nest record
        {part("E", R"({"turns": 0, "name": "Shelf", "bmin": [0, 0, 0]})", hole), at},  // no bmax
        {part("F", nest("Top")), at},                                               // no feature records
        {part("G", nest("Twin"), hole), at},
        {part("H", nest("Twin"), hole), at},
        // Laid by its longest edge: its box says nothing of how it lies.
        {part("I", R"({"name": "Askew", "bmin": [0, 0, 0], "bmax": [60, 40, 1.8], "frame": "edge"})", hole), at},
    };
    auto recs = ms::_sheet_from_board(&caches, board, parts);
    EXPECT_DOUBLE_EQ(recs.sheet.width, 2440);
    EXPECT_DOUBLE_EQ(recs.sheet.height, 1220);
    EXPECT_DOUBLE_EQ(recs.sheet.thickness, 18);
    const auto& r = recs.sheet.rectangles;
    ASSERT_EQ(r.size(), 9u);
    EXPECT_DOUBLE_EQ(r[0].x, 105);
    EXPECT_DOUBLE_EQ(r[0].y, 200);
    EXPECT_DOUBLE_EQ(r[0].width, 600);
    EXPECT_DOUBLE_EQ(r[0].height, 400);
    const std::vector<std::string> names{"Door", "Side", "C", "D", "Shelf", "Top", "Twin", "Twin", "Askew"};
    const std::vector<long long> turns{1, 3, 1, 0, 0, 0, 0, 0, 0};
    const std::vector<bool> mapped{true, true, true, false, false, false, true, true, false};
    for (std::size_t i = 0; i < r.size(); ++i) {
        EXPECT_EQ(r[i].name, names[i]) << i;
        EXPECT_EQ(r[i].turns, turns[i]) << i;
        EXPECT_EQ(recs.feats_map.count(&r[i]), mapped[i] ? 1u : 0u) << i;
    }
    EXPECT_TRUE(r[2].rotated);
    EXPECT_FALSE(r[3].rotated);
    EXPECT_EQ(recs.feats_map.at(&r[0]).bmax, (orvane::dxf::Corner{60, 40, 1.8}));
    EXPECT_EQ(recs.feats_map.at(&r[0]).feats.size(), 1u);

    // Moved whole, the map still names the sheet's own rectangles.
    ms::SheetRecords moved = std::move(recs);
    EXPECT_EQ(moved.feats_map.count(&moved.sheet.rectangles[6]), 1u);

    const auto empty = ms::_sheet_from_board(&caches, board, {});
    EXPECT_TRUE(empty.sheet.rectangles.empty());
    EXPECT_TRUE(empty.feats_map.empty());
}

// A batched board resolved, its records written by the sheet DXF writer and
// read strictly by ezdxf: one closed four-vertex outline per part at its mm
// place, one label each, every drill point inside its part, the end marker.
TEST_F(Sheets, WrittenSheetReadsBackInEzdxf) {
    auto lay = occ(root, "Nest - Plywood 18mm");
    auto b = board(lay, 1, 100, 50);
    const std::string pins = R"([{"type": "shelf_pin", "center": [3.7, 5, 0.9], "dia": 0.5, "depth": 1.2},
                                 {"type": "shelf_pin", "center": [56.3, 35, 0.9], "dia": 0.5, "depth": 1.2}])";
    batched(b, 110.5, 70, 170.5, 110, "Side_L", pins);
    auto turned = panel(b->component(), 180, 70, 220, 130, "Side_R", 1.81);  // 40 x 60: a quarter turn
    tag(turned, nest("Side_R", 1, true), pins);
    single(lay, 230, 70, 260, 90, "Shelf");
    const auto picked = ms::_resolve_selection(design, {lay->fullPathName()});
    ASSERT_EQ(picked.size(), 1u);
    ASSERT_EQ(picked[0].parts.size(), 3u);
    const auto recs = ms::_sheet_from_board(&caches, picked[0].board_bb, picked[0].parts);

    morvel::test::TempDir tmp("cam_sheet_dxf");
    const auto path = tmp.path() / (ms::_safe_name(picked[0].lay->name)) / "sheets" /
                      (ms::_safe_name(picked[0].board_occ->component()->name()) + ".dxf");
    std::filesystem::create_directories(path.parent_path());
    orvane::dxf::write_dxf(path, orvane::dxf::sheet_entities(recs.sheet, {.features_by_rect = &recs.feats_map,
                                                                          .scale = ms::detail::CM2MM}));
    EXPECT_EQ(path.parent_path().parent_path().filename(), "Nest_-_Plywood_18mm");

    const std::string script = R"PY(
import sys, ezdxf
path = sys.argv[1]
raw = open(path, "rb").read()
print("END", raw.endswith(b"\r\n0\r\nEOF\r\n"))
doc = ezdxf.readfile(path, errors="strict")
msp = doc.modelspace()
outlines = []
for p in msp.query("POLYLINE[layer=='OUTLINE']"):
    pts = [(round(v.dxf.location.x, 4), round(v.dxf.location.y, 4)) for v in p.vertices]
    xs = [x for x, _ in pts]; ys = [y for _, y in pts]
    outlines.append((min(xs), min(ys), max(xs), max(ys)))
    print("OUTLINE", len(pts), p.is_closed, "%g %g %g %g" % outlines[-1])
labels = [t for t in msp.query("TEXT[layer=='LABEL']")]
print("LABELS", len(labels), " ".join(sorted(t.dxf.text for t in labels)))
inside = 0
points = list(msp.query("POINT"))
for pt in points:
    x, y = pt.dxf.location[0], pt.dxf.location[1]
    if any(x0 < x < x1 and y0 < y < y1 for x0, y0, x1, y1 in outlines): inside += 1
print("POINTS", len(points), "inside", inside)
)PY";
    auto run = morvel::test::run_program({morvel::test::SYSTEM_PYTHON, "-c", script, path.string()});
    ASSERT_EQ(run.status, 0) << run.output;
    for (const std::string want : {"END True", "OUTLINE 4 True 105 200 705 600", "OUTLINE 4 True 800 200 1200 800",
                                   "OUTLINE 4 True 1300 200 1600 400", "LABELS 3 Shelf Side_L Side_R",
                                   "POINTS 4 inside 4"})
        EXPECT_NE(run.output.find(want + "\n"), std::string::npos) << want << "\n" << run.output;
}

// What the geometry cuts is drawn: an L-shaped part (its corner cut away
// through the board) along the loop the cutout follows, a groove milled into
// a part's top on its depth's layer, one recorded groove once; and a part is
// named by its cabinet as the board's labels name it.
TEST_F(Sheets, TheGeometryCutsAreDrawnAndPartsNamedByTheirCabinet) {
    auto lay = occ(root, "Nest - Plywood 18mm");
    auto b = board(lay, 1, 0, 0);
    auto l = panel(b->component(), 10, 10, 70, 70, "Corner_Base", 1.81);
    host::camtest::recess(l, 40, 40, 70, 70, 3.61, 1.8);  // the notch, through
    tag(l, util::compact_json(util::OrderedJson{{"rotated", false}, {"turns", 0}, {"name", "Corner_Base"},
                                                {"cabinet", "Cabinet 3"}, {"bmin", {0.0, 0.0, 0.0}},
                                                {"bmax", {60.0, 60.0, 1.8}}}));
    auto g = batched(b, 100, 10, 160, 50, "Side");
    host::camtest::recess(g, 120, 10, 120.6, 50, 3.61, 0.8);  // a groove 6 mm wide, 8 mm deep, across the part
    // The same groove recorded: drawn once, from the record.
    auto r = batched(b, 170, 10, 230, 50, "Back_Side",
                     R"([{"type": "dado", "box": [20, 0, 1.0, 20.6, 40, 1.8]}])");
    host::camtest::recess(r, 190, 10, 190.6, 50, 3.61, 0.8);
    const auto picked = ms::_resolve_selection(design, {lay->fullPathName()});
    ASSERT_EQ(picked.size(), 1u);
    const auto recs = ms::_sheet_from_board(&caches, picked[0].board_bb, picked[0].parts);
    const auto ents = orvane::dxf::sheet_entities(recs.sheet, {.features_by_rect = &recs.feats_map,
                                                               .scale = ms::detail::CM2MM});
    using Pts = util::Ring;
    std::vector<std::pair<std::string, Pts>> polys;
    std::vector<std::string> names;
    for (const auto& e : ents) {
        if (const auto* p = std::get_if<orvane::dxf::Polyline>(&e)) polys.push_back({p->layer, p->points});
        if (const auto* t = std::get_if<orvane::dxf::Text>(&e)) names.push_back(t->string);
    }
    EXPECT_EQ(names, (std::vector<std::string>{"Cabinet 3 / Corner_Base", "Side", "Back_Side"}));
    ASSERT_EQ(polys.size(), 5u);
    ASSERT_EQ(polys[0].first, "OUTLINE");
    // Six corners, 0.5 mm near the cut loop: the notch's corner (400, 400) among them.
    const Pts want = {{100, 100}, {700, 100}, {700, 400}, {400, 400}, {400, 700}, {100, 700}};
    ASSERT_EQ(polys[0].second.size(), 6u);
    for (const auto& w : want)
        EXPECT_TRUE(std::any_of(polys[0].second.begin(), polys[0].second.end(), [&](const auto& p) {
            return std::abs(p[0] - w[0]) <= 0.5 && std::abs(p[1] - w[1]) <= 0.5;
        })) << w[0] << " " << w[1];
    EXPECT_EQ(polys[1].second.size(), 4u) << "a rectangle keeps its four corners";
    ASSERT_EQ(polys[2].first, "DADO_D8");
    for (const auto& [x, y] : polys[2].second) {
        EXPECT_TRUE(std::abs(x - 1200) < 1e-6 || std::abs(x - 1206) < 1e-6) << x;
        EXPECT_TRUE(std::abs(y - 100) < 1e-6 || std::abs(y - 500) < 1e-6) << y;
    }
    EXPECT_EQ(polys[3].first, "OUTLINE");
    EXPECT_EQ(polys[4].first, "DADO_D8") << "the recorded groove, and no second one from the geometry";
}

// The openings the cutout follows through a part (a sink's rectangle, a
// round hole) are drawn on CUTOUT along their loops; a recess from either
// face that does not go through is no opening.
TEST_F(Sheets, OpeningsCutThroughAPartAreDrawnOnTheCutoutLayer) {
    auto lay = occ(root, "Nest - Plywood 18mm");
    auto b = board(lay, 1, 0, 0);
    auto top = batched(b, 10, 10, 110, 70, "Cabinet_Top");
    host::camtest::recess(top, 20, 20, 60, 50, 3.61, 1.8);  // the sink's, through
    host::camtest::bore(top, 85, 40, 16, 3.61, 1.8);        // a round hole through
    host::camtest::recess(top, 95, 12, 100, 17, 2.61, 0.8);  // from below, blind
    host::camtest::recess(top, 70, 60, 80, 65, 3.61, 0.8);   // from above, blind
    const auto picked = ms::_resolve_selection(design, {lay->fullPathName()});
    ASSERT_EQ(picked.size(), 1u);
    const auto recs = ms::_sheet_from_board(&caches, picked[0].board_bb, picked[0].parts);
    ASSERT_EQ(recs.sheet.rectangles.size(), 1u);
    const auto& openings = recs.sheet.rectangles[0].openings;
    ASSERT_EQ(openings.size(), 2u);
    const auto& sink = openings[0].size() == 4 ? openings[0] : openings[1];
    const auto& hob = openings[0].size() == 4 ? openings[1] : openings[0];
    ASSERT_EQ(sink.size(), 4u);
    for (const auto& [x, y] : sink) {
        EXPECT_TRUE(std::abs(x - 200) < 1e-6 || std::abs(x - 600) < 1e-6) << x;
        EXPECT_TRUE(std::abs(y - 200) < 1e-6 || std::abs(y - 500) < 1e-6) << y;
    }
    ASSERT_GE(hob.size(), 36u);
    for (const auto& [x, y] : hob) EXPECT_NEAR(std::hypot(x - 850, y - 400), 80, 1e-6);
    const auto ents = orvane::dxf::sheet_entities(recs.sheet, {.scale = ms::detail::CM2MM});
    // The blind recesses are pockets the machining finds, on their depth's layer.
    EXPECT_EQ(orvane::dxf::layers_used(ents), (std::vector<std::string>{"OUTLINE", "CUTOUT", "DADO_D8", "LABEL"}));
}

// A walk over sheets (the DXF export, the driver's) reads each sheet afresh:
// the caches hold the geometry of the sheet last read only, and a part cut
// after its sheet was read shows the cut when its sheet is read again.
TEST_F(Sheets, AWalkReadsEachSheetAfresh) {
    auto lay = occ(root, "Nest - Plywood 18mm");
    auto top = batched(board(lay, 1, 0, 0), 10, 10, 110, 70, "Cabinet_Top");
    batched(board(lay, 2, 300, 0), 310, 10, 370, 50, "Side");
    const auto picked = ms::_resolve_selection(design, {lay->fullPathName()});
    ASSERT_EQ(picked.size(), 2u);
    ASSERT_EQ(picked[0].board_occ->component()->name(), "Sheet_1");
    EXPECT_TRUE(ms::_read_sheet(&caches, picked[0]).sheet.rectangles.at(0).openings.empty());
    host::camtest::recess(top, 20, 20, 60, 50, 3.61, 1.8);  // the sink's, through

    EXPECT_EQ(ms::_read_sheet(&caches, picked[1]).sheet.rectangles.at(0).name, "Side");
    ASSERT_FALSE(caches.sheet.scans.empty());
    for (const auto& [key, scan] : caches.sheet.scans) EXPECT_EQ(scan->body->name(), "Side");
    EXPECT_EQ(ms::_read_sheet(&caches, picked[0]).sheet.rectangles.at(0).openings.size(), 1u);
    EXPECT_EQ(ms::_read_sheet(nullptr, picked[0]).sheet.rectangles.at(0).openings.size(), 1u) << "no caches: read anew";
}

// Parts laid out by the nested layout, one of them a quarter turned, each
// with a blind hole bored from its top and recorded; then each turned over
// by the flip command and back. Every time the sheet drawing's drill point
// lies on the laid body's hole, seen from above.
TEST_F(Sheets, FlippedPartsHaveTheirRecordsOnTheLaidHoles) {
    auto cabinet = occ(root, "Cabinet");
    auto c = cabinet->component();
    auto a = panel(c, 0, 0, 60, 40, "Side");
    auto b = panel(c, 100, 0, 160, 40, "Back");
    for (const auto& body : {a, b}) {
        const double x = body == a ? 10 : 110;
        host::camtest::bore(body, x, 30, 0.8, 1.8, 1.0);
        body->attributes()->add(G, "features", util::compact_json(util::OrderedJson::array(
                                                   {{{"type", "shelf_pin"}, {"center", {x, 30, 1.8}}, {"dia", 0.8}, {"depth", 1.0}}})));
    }
    orvane::nesting::Sheet sheet(2440, 1220, "Plywood", 18.0);
    auto place = [&](const Ptr<fusion::BRepBody>& body, double w, double h, double x, bool turned) {
        auto r = std::make_shared<orvane::nesting::Rectangle>(w, h, body->name(), nullptr, true, body);
        r->x = x;
        r->y = 10;
        r->rotated = turned;
        sheet.rectangles.push_back(r);
    };
    place(a, 600, 400, 10, false);
    place(b, 400, 600, 700, true);
    orvane::visualization::Options opt;
    opt.resolve_body = [](const orvane::nesting::Ref& r) { return std::static_pointer_cast<fusion::BRepBody>(r); };
    orvane::visualization::NestingVisualization viz(design, opt);
    const auto made = viz.create_nested_visualization({sheet}, units::Unit::Mm, 10, false, false);
    ASSERT_FALSE(made.empty());
    const auto layout = std::static_pointer_cast<fusion::Occurrence>(made[0])->assemblyContext();
    ASSERT_TRUE(layout);

    // The holes of the laid part bodies (world x, y) against the drill
    // points of the sheet drawing (board mm), both in part order.
    auto check = [&](const std::string& when) {
        SCOPED_TRACE(when);
        caches.new_run();
        const auto picked = ms::_resolve_selection(design, {layout->fullPathName()});
        ASSERT_EQ(picked.size(), 1u);
        ASSERT_EQ(picked[0].parts.size(), 2u);
        const auto recs = ms::_sheet_from_board(&caches, picked[0].board_bb, picked[0].parts);
        std::vector<std::pair<double, double>> points;
        for (const auto& e : orvane::dxf::sheet_entities(recs.sheet, {.features_by_rect = &recs.feats_map,
                                                                      .scale = ms::detail::CM2MM}))
            if (const auto* p = std::get_if<orvane::dxf::Point>(&e)) points.emplace_back(p->x, p->y);
        ASSERT_EQ(points.size(), 2u);
        const auto& lo = picked[0].board_bb;
        for (std::size_t i = 0; i < 2; ++i) {
            int holes = 0;
            for (const auto& f : picked[0].parts[i].first.body(0)->faces()->snapshot()) {
                auto cyl = host::core::Cylinder::cast(f->geometry());
                if (!cyl || std::abs(cyl->radius() - 0.4) > 1e-6) continue;
                ++holes;
                EXPECT_NEAR(points[i].first, (cyl->origin()->x() - lo[0]) * 10, 1e-6) << i;
                EXPECT_NEAR(points[i].second, (cyl->origin()->y() - lo[1]) * 10, 1e-6) << i;
            }
            EXPECT_EQ(holes, 1) << i;
        }
    };
    check("as laid");
    std::vector<Ptr<fusion::BRepBody>> natives;
    for (const auto& p : *std::static_pointer_cast<fusion::Occurrence>(made[0])->bRepBodies())
        if (ms::_nest_attr(p)) natives.push_back(p->nativeObject());
    ASSERT_EQ(natives.size(), 2u);
    for (const auto& n : natives) ASSERT_TRUE(morvel::turnover_tool::_flip_body(n->parentComponent(), n));
    check("turned over");
    EXPECT_EQ(util::parse_json(natives[0]->attributes()->itemByName(G, "nest")->value())["flip_axis"], "x");
    for (const auto& n : natives) ASSERT_TRUE(morvel::turnover_tool::_flip_body(n->parentComponent(), n));
    check("turned back");
}

}  // namespace
