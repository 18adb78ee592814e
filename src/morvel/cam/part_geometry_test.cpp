// CTest label: cam_geometry
// The face scan, bottom profile seeds, bottom outlines and geometric hole
// diameters of nested parts, on OpenCASCADE bodies of the headless host.
#include "morvel/cam/part_geometry.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

#include "host/base.h"
#include "morvel/cam/machining_setup.h"
#include "morvel/cam/op_params.h"
#include "morvel/cam/test_support_machining.h"

namespace {

using namespace morvel::machining_setup;
using morvel::machining_test::MachiningTest;
using Ring = morvel::toolpath_rules::Ring;
using Seg = morvel::toolpath_rules::Segment;
using Reasons = std::vector<std::string>;
namespace test = host::test;

// Builds small solid bodies on the headless host, runs the part readers over them and compares the
// numbers, seed edges and reason lines they give. The fixture's `caches` stand for one sheet: a
// body already read is answered from them until `new_sheet` or `new_run`, so a fault meant to hit
// a first read must be set before that read. `test::call_count` shows whether a reader went back
// to the host, and `test::add_fault` makes one host member fail on one object. The `_chain_ring`
// table further down needs neither bodies nor caches and runs without the fixture.
class PartGeometry : public MachiningTest {};

// Compared as a whole line, so the wording and the dash belong to what callers get. The 2 counts
// the dropped fragments plus the spanning loops kept: two and none for a dado across the middle,
// one and one for a dado near an end.
const char* kSplit2 =
    "bottom face split into 2 piece(s) by a slot / groove — the machined face is DOWN; its inner edges are NOT the "
    "part outline and were not machined";

// ---- the face scan -----------------------------------------------------------

TEST_F(PartGeometry, AFaceIsFlatUpToATenthOfAMicronOfRise) {
    // The two rises sit on either side of the 0.0001 cm that a face's box may span in z and still
    // count as flat.
    auto level = tilted_block(0.00009);
    auto steep = tilted_block(0.00011);
    // Sorted here because the scan keeps the host's face order, which says nothing about height.
    auto zs = [](const detail::Scan& s) {
        std::vector<double> out;
        for (const auto& f : s.flat) out.push_back(f.z);
        std::sort(out.begin(), out.end());
        return out;
    };
    // The block's underside (z 0) and its top (1.8).
    EXPECT_EQ(zs(*_scan(&caches, level)), (std::vector<double>{0.0, 1.8}));
    // The sloping underside has dropped out of the list altogether; it is not kept with some
    // average height.
    EXPECT_EQ(zs(*_scan(&caches, steep)), std::vector<double>{1.8});
}

TEST_F(PartGeometry, FlatAtFiltersByHeightInclusive) {
    auto faces = panel(0, 0, 10, 10)->faces()->snapshot();
    detail::Scan s;
    // The scan is filled by hand with arbitrary faces and empty boxes, since the filter looks at z
    // alone. At the default 0.001, 0.0009 passes and 0.0011 does not, while -0.001 passes because
    // the limit is inclusive and counts downwards too. Measuring from 0.0 keeps that limit case
    // free of rounding.
    s.flat = {{faces[0], 0.0, {}}, {faces[1], 0.0009, {}}, {faces[2], 0.0011, {}}, {faces[3], -0.001, {}}};
    EXPECT_EQ(_flat_at(s, 0.0), (std::vector<Ptr<fusion::BRepFace>>{faces[0], faces[1], faces[3]}));
    EXPECT_EQ(_flat_at(s, 0.0, 0.0002), std::vector<Ptr<fusion::BRepFace>>{faces[0]});
    EXPECT_EQ(_flat_at(s, 0.0, 0.002).size(), 4u);
}

TEST_F(PartGeometry, ABodyWithoutABoxKeepsItsFlatFaces) {
    // The underside lies at z 2.0, so the 0.0 expected from `_body_zmin` below can come from its
    // default and not from a reading.
    auto b = panel(0, 0, 60, 40, 2.0);
    // Set before the first scan on purpose: a scan is cached whatever it holds, so a box read
    // earlier would go on being served despite the fault. The fault names the body's box, which
    // leaves the boxes of its faces readable.
    test::add_fault({.member = "BRepBody::boundingBox", .object = b.get()});
    auto s = _scan(&caches, b);
    EXPECT_FALSE(s->box);
    EXPECT_EQ(s->flat.size(), 2u);
    EXPECT_FALSE(_body_xy_bbox(&caches, b));
    EXPECT_EQ(_body_zmin(&caches, b), 0.0);
    EXPECT_EQ(_body_zmin(&caches, b, -1.5), -1.5);
    // Its seeds and outlines are empty, with the reasons each reader gives.
    util::Report ring_why, rect_why, seed_why;
    EXPECT_TRUE(_bottom_profile_edges(&caches, b, &seed_why)->outer.empty());
    // An empty `outer` without a reason is possible, so a caller must test the list itself and not
    // the report.
    EXPECT_TRUE(seed_why.lines.empty());
    EXPECT_FALSE(_bottom_outline_ring(&caches, b, &ring_why));
    EXPECT_FALSE(_rect_bottom_outline(&caches, b, &rect_why));
    EXPECT_EQ(ring_why.lines, Reasons{"no usable bottom outer loop"});
    // Without a body box no loop is judged, so there are no spanning loops and 0 fragments. The
    // rectangle reader then falls to its last wording, even though the scan does hold two flat
    // faces.
    EXPECT_EQ(rect_why.lines, Reasons{"no horizontal bottom face found"});
}

TEST_F(PartGeometry, LoopsGiveTheirSegmentsAsNumbers) {
    auto holed = panel(0, 0, 20, 10);
    bore_through(holed, 5, 5, 0.8);
    auto bottom = _flat_at(*_scan(&caches, holed), 0.0).at(0);
    const auto loops = _face_loops(&caches, bottom);
    ASSERT_EQ(loops->size(), 2u);
    // The outer loop is picked by its flag, as the host's loop order does not promise that it
    // comes first.
    const auto& outer = loops->at(0).outer ? loops->at(0) : loops->at(1);
    const auto& hole = loops->at(0).outer ? loops->at(1) : loops->at(0);
    EXPECT_EQ(hole.segments(), (std::vector<detail::LoopSegment>{{"circle", {}, 0.8}}));
    ASSERT_EQ(outer.segments().size(), 4u);
    for (const auto& s : outer.segments()) EXPECT_EQ(s.kind, "line");
    EXPECT_EQ(*outer.box, (util::Box{0, 0, 20, 10}));
    EXPECT_EQ(outer.n, 4u);

    // The seed comes with the segments: no further host read.
    const auto edge_reads = test::call_count("BRepLoop::edges");
    const auto& seed = outer.seed();
    // Must stay ahead of the next check, which asks the host for the loop's edges itself and would
    // raise the count.
    EXPECT_EQ(test::call_count("BRepLoop::edges"), edge_reads);
    EXPECT_EQ(seed, outer.loop->edges()->item(0));

    // A rounded corner is an arc, never a circle.
    auto round = filleted_panel(0, 0, 20, 10, 2.0);
    const auto rloops = _face_loops(&caches, _flat_at(*_scan(&caches, round), 0.0).at(0));
    int arcs = 0;
    // The comparison binds tighter than `+=`, so a matching segment adds 1 and any other adds 0.
    for (const auto& s : rloops->at(0).segments()) arcs += s.kind == "arc";
    EXPECT_EQ(arcs, 1);
}

TEST_F(PartGeometry, EachHandleIsReadOncePerSheet) {
    auto b = panel(0, 0, 60, 40);
    // Counts are compared with a baseline taken after the body is built, so host calls made before
    // this point do not matter.
    const auto faces0 = test::call_count("BRepBody::faces");
    auto s1 = _scan(&caches, b);
    auto s2 = _scan(&caches, b);
    // Compares the pointers: the second call must hand out the same scan object, not an equal one.
    EXPECT_EQ(s1, s2);
    EXPECT_EQ(test::call_count("BRepBody::faces"), faces0 + 1);
    const auto loops0 = test::call_count("BRepFace::loops");
    auto l1 = _face_loops(&caches, s1->flat[0].face);
    EXPECT_EQ(_face_loops(&caches, s1->flat[0].face), l1) << "the same list object on a hit";
    EXPECT_EQ(test::call_count("BRepFace::loops"), loops0 + 1);
    // Readers on top of the scan share it.
    _bottom_profile_edges(&caches, b);
    _bottom_outline_ring(&caches, b);
    _rect_bottom_outline(&caches, b);
    _geometric_hole_dias(&caches, {b});
    // Four readers have run since the first scan and the faces were still listed once. A reader
    // that walked the body by itself would show up here.
    EXPECT_EQ(test::call_count("BRepBody::faces"), faces0 + 1);

    caches.new_sheet();
    // `s1` still holds the old scan, so a new one cannot land at the same address and the
    // inequality really proves a fresh read.
    EXPECT_NE(_scan(&caches, b), s1);
    EXPECT_EQ(test::call_count("BRepBody::faces"), faces0 + 2);

    // A proxy is another handle of the same body: read on its own.
    auto occ = root->occurrences()->addNewComponent(host::core::Matrix3D::create());
    auto native = host::camtest::panel(occ->component(), 0, 0, 30, 20, 0, 1.8, "Native");
    auto proxy = occ->bRepBodies()->item(0);
    // Guards the premise of the two reads below: the part reached through its occurrence and the
    // part in its component are different handle objects.
    ASSERT_NE(proxy, native);
    const auto before = test::call_count("BRepBody::faces");
    _scan(&caches, native);
    _scan(&caches, proxy);
    // Two scans for one body, because the cache is keyed by the handle object. The proxy's
    // coordinates may differ from the native body's, so sharing an entry would give a wrong place
    // on the sheet.
    EXPECT_EQ(test::call_count("BRepBody::faces"), before + 2);
}

TEST_F(PartGeometry, TheRunResetForgetsTheSheetsReads) {
    auto b = panel(0, 0, 60, 40);
    // Both results are held in variables across the reset, which keeps their addresses taken and
    // makes the inequalities below meaningful.
    auto s = _scan(&caches, b);
    auto seeds = _bottom_profile_edges(&caches, b);
    caches.new_run();
    EXPECT_NE(_scan(&caches, b), s);
    EXPECT_NE(_bottom_profile_edges(&caches, b), seeds);
}

TEST_F(PartGeometry, BoxesMatchWithinHalfACentimetreStrictly) {
    // All four coordinates are off by 0.4 and still match, as each is held against the 0.5 on its
    // own and the differences are not added up.
    EXPECT_TRUE(_xy_bbox_matches({0, 0, 10, 10}, {{0.4, 0.4, 10.4, 9.6}}));
    // One coordinate off by exactly 0.5 is enough to fail, unlike the height filter `_flat_at`,
    // whose limit is inclusive.
    EXPECT_FALSE(_xy_bbox_matches({0, 0, 10, 10}, {{0.5, 0, 10, 10}}));
    EXPECT_FALSE(_xy_bbox_matches({0, 0, 10, 10}, {}));
}

// ---- bottom profile seeds --------------------------------------------------------

TEST_F(PartGeometry, SeedsKeepPerimetersAndThroughOpeningsOnly) {
    // `outer` and `inner` are the expected numbers of seeds, `why` the lines the walk must add.
    // `make` is a function so that each body is built inside its own row's trace.
    struct Case {
        const char* what;
        std::function<Ptr<fusion::BRepBody>()> make;
        std::size_t outer, inner;
        Reasons why;
    };
    const Case cases[] = {
        {"plain panel", [&] { return panel(0, 0, 60, 40); }, 1, 0, {}},
        {"worktop with a sink",
         [&] {
             auto b = panel(0, 0, 120, 60, 0, 3.8, "Worktop");
             // The recess starts at the top, z 3.8, and is as deep as the worktop is thick, so its
             // loop shows on both faces and gives a through seed.
             host::camtest::recess(b, 30, 10, 80, 50, 3.8, 3.8);
             return b;
         },
         1, 1, {}},
        // A line bore through a 3 mm side is a hole the drilling takes; a
        // round cut-out wider than any hole is an opening.
        {"3 mm side with a 5 mm bore through it",
         [&] {
             auto b = panel(0, 0, 60, 40, 0, 0.3, "Side");
             bore_through(b, 5, 5, 0.5);
             return b;
         },
         1, 0, {}},
        {"panel with a 6 cm round cut-out",
         [&] {
             auto b = panel(0, 0, 60, 40);
             bore_through(b, 20, 20, 6.0);
             return b;
         },
         1, 1, {}},
        {"door routed face down",
         [&] {
             auto b = panel(0, 0, 40, 70, 0, 1.9, "Door");
             // The pocket is 0.4 deep in a 1.9 thick door, so its loop on the underside has no
             // counterpart on the top face and gives no seed. The perimeter is untouched and still
             // spans.
             groove_from_below(b, 5, 5, 35, 65, 0.4);
             return b;
         },
         1, 0, {}},
        {"dado across the underside",
         [&] {
             auto b = panel(0, 0, 60, 40);
             // Running from y -1 to 41 takes the groove past both edges of the panel. That leaves
             // bottom pieces of x 0..29 and 31..60, neither of which reaches both ends of the
             // body, so no seed is left.
             groove_from_below(b, 29, -1, 31, 41, 0.6);
             return b;
         },
         0, 0, {kSplit2}},
        {"dado next to one end: the long piece still spans",
         [&] {
             auto b = panel(0, 0, 60, 40);
             // The long piece ends at 59.6, 0.4 short of the body's 60, and is kept as the
             // perimeter. The strip from 59.8 to 60 is dropped, and the split is reported although
             // a usable outline remains.
             groove_from_below(b, 59.6, -1, 59.8, 41, 0.6);
             return b;
         },
         1, 0, {kSplit2}},
        {"opening 0.4 cm wider below: through",
         [&] {
             auto b = panel(0, 0, 60, 40);
             host::camtest::recess(b, 10, 10, 30, 30, 1.8, 1.0);
             // The 1.0 recess from above and this 0.8 groove from below meet inside the 1.8
             // thickness. Their boxes differ by 30.4 - 30 = 0.4, under the 0.5 tolerance, so the
             // inner loop counts as the same opening.
             groove_from_below(b, 10, 10, 30.4, 30, 0.8);
             return b;
         },
         1, 1, {}},
        {"opening 0.5 cm wider below: a recess",
         [&] {
             auto b = panel(0, 0, 60, 40);
             host::camtest::recess(b, 10, 10, 30, 30, 1.8, 1.0);
             // Now the difference is exactly 0.5, which the strict comparison refuses, so the
             // inner loop gets no seed.
             groove_from_below(b, 10, 10, 30.5, 30, 0.8);
             return b;
         },
         1, 0, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        auto b = c.make();
        // The report starts with a line of its own to show that reasons are appended after what
        // the caller already has.
        util::Report why{{}, {"kept"}};
        const auto seeds = _bottom_profile_edges(&caches, b, &why);
        EXPECT_EQ(seeds->outer.size(), c.outer);
        EXPECT_EQ(seeds->inner_through.size(), c.inner);
        Reasons want{"kept"};
        want.insert(want.end(), c.why.begin(), c.why.end());
        EXPECT_EQ(why.lines, want);
        // Each seed lies on the underside.
        for (const auto& e : seeds->outer) EXPECT_NEAR(e->boundingBox()->minPoint()->z(), 0.0, 1e-9);
    }
}

TEST_F(PartGeometry, SeedsAreWalkedOncePerSheetAndEveryCallerGetsTheReasons) {
    auto b = panel(0, 0, 60, 40);
    groove_from_below(b, 59.6, -1, 59.8, 41, 0.6);
    util::Report a, c;
    auto first = _bottom_profile_edges(&caches, b, &a);
    auto second = _bottom_profile_edges(&caches, b, &c);
    EXPECT_EQ(first, second) << "the very lists of the first walk";
    EXPECT_EQ(a.lines, Reasons{kSplit2});
    // The second call was a hit with another report, so its line comes from the reasons stored
    // with the entry; a cache of the seeds alone would leave this caller uninformed.
    EXPECT_EQ(c.lines, Reasons{kSplit2});
    caches.new_sheet();
    EXPECT_NE(_bottom_profile_edges(&caches, b), first);
    // With no caches each call walks again and says its reasons itself.
    util::Report d;
    const auto uncached = _bottom_profile_edges(nullptr, b, &d);
    EXPECT_NE(uncached, _bottom_profile_edges(nullptr, b));
    EXPECT_EQ(uncached->outer.size(), first->outer.size());
    EXPECT_EQ(d.lines, Reasons{kSplit2});
}

TEST_F(PartGeometry, TheSingleSeedIsNeverASlotFragment) {
    auto whole = panel(0, 0, 60, 40);
    // Edges from two separate walks can be compared as pointers because the host hands out one
    // object per entity.
    EXPECT_EQ(_bottom_profile_edge(whole), _bottom_profile_edges(&caches, whole)->outer.at(0));
    auto near_end = panel(0, 0, 60, 40, 0, 1.8, "NearEnd");
    groove_from_below(near_end, 59.6, -1, 59.8, 41, 0.6);
    EXPECT_EQ(_bottom_profile_edge(near_end), _bottom_profile_edges(&caches, near_end)->outer.at(0));
    auto split = panel(0, 0, 60, 40, 0, 1.8, "Split");
    groove_from_below(split, 29, -1, 31, 41, 0.6);
    EXPECT_FALSE(_bottom_profile_edge(split));
}

TEST_F(PartGeometry, AFailingLoopIsSkippedAndTheWalkGoesOn) {
    auto b = panel(0, 0, 120, 60, 0, 3.8, "Worktop");
    host::camtest::recess(b, 30, 10, 80, 50, 3.8, 3.8);
    auto bottom = _flat_at(*_scan(&caches, b), 0.0).at(0);
    Ptr<fusion::BRepLoop> outer_loop;
    // Besides finding the loop, this puts the loop records with their boxes and edge counts into
    // the cache while the host still answers. The walk below then accepts the outer loop and fails
    // at its seed.
    for (const auto& r : *_face_loops(&caches, bottom))
        if (r.outer) outer_loop = r.loop;
    // The outer loop's edges fail from now on: its seed cannot be read.
    test::add_fault({.member = "BRepLoop::edges", .object = outer_loop.get()});
    const auto seeds = _bottom_profile_edges_uncached(&caches, b);
    EXPECT_TRUE(seeds.outer.empty());
    // The sink's seed survives: a failure costs the one loop it happened on, not the rest of the
    // face.
    EXPECT_EQ(seeds.inner_through.size(), 1u);
}

// ---- bottom outlines ---------------------------------------------------------------

bool same_corners(Ring got, Ring want) {
    // Equality up to the starting corner. The same corners in the opposite direction do not match,
    // so orientation is still checked.
    if (got.size() != want.size()) return false;
    for (std::size_t k = 0; k < got.size(); ++k) {
        // Turning comes before comparing, and the last pass brings back the original order, so
        // every start is tried. With got b, c, d, a and want a, b, c, d, the third pass matches.
        std::rotate(got.begin(), got.begin() + 1, got.end());
        bool all = true;
        for (std::size_t i = 0; i < got.size(); ++i)
            all = all && std::abs(got[i][0] - want[i][0]) < 1e-9 && std::abs(got[i][1] - want[i][1]) < 1e-9;
        if (all) return true;
    }
    return false;
}

TEST_F(PartGeometry, OutlinesAsRingsAndRectangles) {
    struct Case {
        const char* what;
        std::function<Ptr<fusion::BRepBody>()> make;
        std::optional<Ring> ring;
        Reasons ring_why;
        std::optional<PartRect> rect;
        Reasons rect_why;
    };
    // Serves both as the prism's base and as the expected ring. Its box spans the body, so the
    // ring reader takes it while the rectangle reader refuses it. Six edges do not decide that:
    // the panel with one side in three pieces also has six and is a rectangle.
    const Ring L = {{0, 0}, {80, 0}, {80, 60}, {60, 60}, {60, 20}, {0, 20}};
    const Case cases[] = {
        {"panel", [&] { return panel(10, 5, 70, 45, 2.0); }, Ring{{10, 5}, {70, 5}, {70, 45}, {10, 45}}, {},
         PartRect{10, 5, 70, 45, 2.0}, {}},
        {"L-shape", [&] { return prism(L, 0, 1.8); }, L, {}, std::nullopt,
         {"bottom outline is not a rectangle (6 edge(s): L-shape / notch / off-axis)"}},
        {"filleted corner", [&] { return filleted_panel(0, 0, 60, 40, 3.0); }, std::nullopt,
         {"curved edge in the outline"}, std::nullopt, {"1 curved edge(s) in the bottom outline"}},
        {"a side in three collinear edges",
         [&] { return prism({{0, 0}, {20, 0}, {40, 0}, {60, 0}, {60, 40}, {0, 40}}, 0, 1.8); },
         Ring{{0, 0}, {60, 0}, {60, 40}, {0, 40}}, {}, PartRect{0, 0, 60, 40, 0.0}, {}},
        {"dado across the underside",
         [&] {
             auto b = panel(0, 0, 60, 40);
             groove_from_below(b, 29, -1, 31, 41, 0.6);
             return b;
         },
         std::nullopt, {"no usable bottom outer loop"}, std::nullopt,
         {"bottom face split into 2 piece(s) by a slot / groove (the machined face is DOWN)"}},
        {"a loop stopping 0.4 cm short of the body still spans",
         [&] {
             auto b = panel(0, 0, 60, 40);
             // The groove runs out past the end at x 60, so the bottom face stops at 59.6 while
             // the body above still reaches 60. The ring and the rectangle give the loop's 59.6,
             // not the body's extent.
             groove_from_below(b, 59.6, -1, 60.1, 41, 0.6);
             return b;
         },
         Ring{{0, 0}, {59.6, 0}, {59.6, 40}, {0, 40}}, {}, PartRect{0, 0, 59.6, 40, 0.0}, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        caches.new_sheet();
        auto b = c.make();
        util::Report ring_why, rect_why;
        const auto ring = _bottom_outline_ring(&caches, b, &ring_why);
        // Has to be an assertion that stops the test, as `*c.ring` is dereferenced below whenever
        // a ring came back.
        ASSERT_EQ(ring.has_value(), c.ring.has_value());
        if (ring) {
            EXPECT_TRUE(morvel::toolpath_rules::polygon_is_ccw(*ring));
            EXPECT_TRUE(same_corners(*ring, *c.ring));
        }
        EXPECT_EQ(ring_why.lines, c.ring_why);
        EXPECT_EQ(_rect_bottom_outline(&caches, b, &rect_why), c.rect);
        EXPECT_EQ(rect_why.lines, c.rect_why);
        // Without a reasons list the answers are the same.
        EXPECT_EQ(_bottom_outline_ring(&caches, b).has_value(), c.ring.has_value());
        EXPECT_EQ(_rect_bottom_outline(&caches, b), c.rect);
    }
}

TEST_F(PartGeometry, ACollinearSideIsOneSideOfTheRing) {
    auto b = prism({{0, 0}, {20, 0}, {40, 0}, {60, 0}, {60, 40}, {0, 40}}, 0, 1.8);
    const auto loops = _bottom_outer_loops(&caches, b);
    ASSERT_EQ(loops.spanning.size(), 1u);
    EXPECT_EQ(loops.spanning[0].segments().size(), 6u) << "the host keeps the side's three edges";
    // The joins at x 20 and 40 have a cross product of 0 and are dropped while chaining; the
    // segment list itself keeps all six edges.
    EXPECT_EQ(_bottom_outline_ring(&caches, b)->size(), 4u);
}

TEST_F(PartGeometry, AFailingEdgeListIsTheReadersFailureLine) {
    auto b = panel(0, 0, 60, 40);
    auto bottom = _flat_at(*_scan(&caches, b), 0.0).at(0);
    auto loop = _face_loops(&caches, bottom)->at(0).loop;
    test::add_fault({.member = "BRepLoop::edges", .object = loop.get(), .message = "edges unreadable"});
    util::Report ring_why, rect_why;
    EXPECT_FALSE(_bottom_outline_ring(&caches, b, &ring_why));
    // A failed `segments()` stores nothing, so this reader asks the host again, meets the same
    // failure and wraps its message in its own wording.
    EXPECT_FALSE(_rect_bottom_outline(&caches, b, &rect_why));
    EXPECT_EQ(ring_why.lines, Reasons{"outline read failed (edges unreadable)"});
    EXPECT_EQ(rect_why.lines, Reasons{"bottom-outline read failed (edges unreadable)"});
}

TEST(PartGeometryRings, EdgesChainByTheirEndsOnEachAxis) {
    auto seg = [](double ax, double ay, double bx, double by) { return Seg{{{ax, ay}, {bx, by}}}; };
    struct Case {
        const char* what;
        std::vector<Seg> segs;
        std::optional<Ring> ring;
    };
    // In the first row the ends are about 0.021 apart as a distance, over 0.02, yet join because
    // each axis differs by 0.015. In the row with two 0.1 cm edges, the corner at (9.9, 9.9) has a
    // cross product of 0.1 * 0.1 = 0.01 and is dropped, while its neighbours reach 0.99 and stay.
    const Case cases[] = {
        {"ends 0.015 apart on both axes join",
         {seg(0, 0, 10, 0), seg(10.015, 0.015, 10, 10), seg(0, 10, 10, 10), seg(0, 10, 0, 0)},
         Ring{{0, 0}, {10, 0}, {10, 10}, {0, 10}}},
        {"ends 0.025 apart in x do not", {seg(0, 0, 10, 0), seg(10.025, 0, 10, 10), seg(10, 10, 0, 10), seg(0, 10, 0, 0)},
         std::nullopt},
        {"clockwise edges in any direction",
         {seg(0, 0, 0, 10), seg(10, 10, 0, 10), seg(10, 10, 10, 0), seg(10, 0, 0, 0)},
         Ring{{0, 0}, {0, 10}, {10, 10}, {10, 0}}},
        {"a corner of two 0.1 cm edges goes like a straight join",
         {seg(0, 0, 10, 0), seg(10, 0, 10, 9.9), seg(10, 9.9, 9.9, 9.9), seg(9.9, 9.9, 9.9, 10), seg(9.9, 10, 0, 10),
          seg(0, 10, 0, 0)},
         Ring{{0, 0}, {10, 0}, {10, 9.9}, {9.9, 10}, {0, 10}}},
        {"two closed loops", {seg(0, 0, 1, 0), seg(1, 0, 0, 1), seg(0, 1, 0, 0), seg(5, 5, 6, 5), seg(6, 5, 5, 6),
                              seg(5, 6, 5, 5)},
         std::nullopt},
        {"an open chain", {seg(0, 0, 10, 0), seg(10, 0, 10, 10), seg(10, 10, 0, 10)}, std::nullopt},
        {"fewer than three corners after the joins", {seg(0, 0, 5, 0), seg(5, 0, 10, 0), seg(10, 0, 0, 0)}, std::nullopt},
        {"nothing", {}, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const auto copy = c.segs;
        // Compared corner by corner without turning: the ring starts at the first segment's start
        // and follows its direction, so clockwise input stays clockwise.
        EXPECT_EQ(_chain_ring(c.segs), c.ring);
        EXPECT_EQ(c.segs, copy);
    }
}

// ---- geometric hole diameters ------------------------------------------------------

TEST_F(PartGeometry, HoleDiametersAreFullCirclesOnFlatFacesInRange) {
    EXPECT_TRUE(_geometric_hole_dias(&caches, {}).empty());
    auto a = panel(0, 0, 100, 60, 0, 1.8, "A");
    double x = 5;
    // 4.0 and 0.15 are the inclusive ends of the range; 4.01 and 0.14 fall outside it. 0.5004 and
    // 0.4996 both round to 0.5 and give one entry.
    for (double d : {4.0, 0.15, 4.01, 0.14, 0.1496, 0.5004, 0.4996, 0.25}) {
        bore_through(a, x, 30, d);
        // Steps of 6 exceed the widest bore, so no two circles touch and each stays a full one.
        x += 6;
    }
    // A second part with the same size, a blind hole and a bore into its side.
    auto b = panel(0, 70, 60, 110, 0, 1.8, "B");
    bore_through(b, 10, 90, 0.25);
    // Blind, 1.3 deep in 1.8, so its circle is missing from the underside. The 3.5 is still
    // expected, as flat faces at all heights are searched.
    host::camtest::bore(b, 20, 90, 3.5, 1.8, 1.3);
    auto c = panel(0, 0, 30, 20, 5.0, 1.8, "C");
    // Its 0.8 circle lies on an upright face, which the scan leaves out, so 0.8 is absent from the
    // result.
    side_bore(c, 10, 5.9, 0.8, 3.0);
    auto round = filleted_panel(0, 120, 60, 160, 3.0);
    const auto dias = _geometric_hole_dias(&caches, {a, b, round, c});
    EXPECT_EQ(dias, (std::vector<double>{0.15, 0.25, 0.5, 3.5, 4.0}));
}

TEST_F(PartGeometry, AFailingBodyKeepsWhatItsEarlierFacesGave) {
    auto a = panel(0, 0, 60, 40, 0, 1.8, "A");
    bore_through(a, 10, 10, 0.5);
    auto b = panel(0, 50, 60, 90, 0, 1.8, "B");
    bore_through(b, 10, 60, 0.8);
    // The hole's loop on A's second flat face fails once its edges are read
    // for segments (the first read is the loop list's count).
    const auto s = _scan(&caches, a);
    // Stops the test before `flat[1]` is used, should the panel not have its two flat faces.
    ASSERT_EQ(s->flat.size(), 2u);
    for (const auto& r : *_face_loops(&caches, s->flat[1].face))
        if (!r.outer) test::add_fault({.member = "BRepLoop::edges", .object = r.loop.get()});
    // The 0.5 comes from A's first flat face, read before the failure on the second; the 0.8 shows
    // that B is still read afterwards.
    EXPECT_EQ(_geometric_hole_dias(&caches, {a, b}), (std::vector<double>{0.5, 0.8}));
}

}  // namespace
