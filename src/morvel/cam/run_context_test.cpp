// CTest label: cam_front
// The caches the readers read through: each owner's own, emptied by its
// span, and nothing kept when none are handed.
#include "morvel/cam/run_context.h"

#include <gtest/gtest.h>

#include "host/base.h"
#include "morvel/cam/test_support_cam_front.h"

namespace {

using namespace morvel::camtest;

std::size_t face_reads() { return host::test::call_count("BRepBody::faces"); }

// A sheet's reads go at its owner's next sheet, everything at its next run;
// what a caller still holds stays readable.
TEST_F(CamFront, NewSheetForgetsTheGeometryAndNewRunEverything) {
    auto o = occ(root, "Side");
    auto body = panel(o->component(), 0, 0, 60, 40, "Side");
    tag(body, nest("Side"));
    const auto meta = ms::_part_meta(&caches, o);
    const auto tools = ms::_tool_inventory(&caches);
    const auto scan = ms::_scan(&caches, body);
    ms::_bottom_profile_edges(&caches, body);
    ASSERT_FALSE(caches.sheet.loops.empty() || caches.sheet.seeds.empty());

    caches.new_sheet();
    EXPECT_TRUE(caches.sheet.scans.empty() && caches.sheet.loops.empty() && caches.sheet.seeds.empty());
    EXPECT_EQ(ms::_part_meta(&caches, o), meta);
    EXPECT_EQ(ms::_tool_inventory(&caches), tools);
    EXPECT_NE(ms::_scan(&caches, body), scan);

    caches.new_run();
    caches.new_run();  // twice in a row changes nothing further
    EXPECT_TRUE(caches.parts.empty() && !caches.tools && caches.sheet.scans.empty());
    EXPECT_NE(ms::_part_meta(&caches, o), meta);
    EXPECT_NE(ms::_tool_inventory(&caches), tools);
    EXPECT_EQ(meta->nest_info["name"], "Side");
}

// Two owners in one process (two runs, a run and the cut list's assembly
// sheets) never see each other's reads: a record edited between them is
// seen by the second, and one owner's new run leaves the other's reads.
TEST_F(CamFront, TwoOwnersKeepTheirReadsApart) {
    auto o = occ(root, "Side");
    auto body = panel(o->component(), 0, 0, 60, 40, "Side");
    tag(body, nest("Side"));
    ms::ReadCaches first, second;
    const auto meta = ms::_part_meta(&first, o);
    const auto scan = ms::_scan(&first, body);
    const auto tools = ms::_tool_inventory(&first);

    body->attributes()->add(G, "nest", nest("Side edited"));
    EXPECT_EQ(ms::_part_meta(&second, o)->nest_info["name"], "Side edited");
    EXPECT_NE(ms::_scan(&second, body), scan);
    EXPECT_NE(ms::_tool_inventory(&second), tools);
    second.new_run();

    EXPECT_EQ(ms::_part_meta(&first, o), meta);
    EXPECT_EQ(meta->nest_info["name"], "Side");
    EXPECT_EQ(ms::_scan(&first, body), scan);
    EXPECT_EQ(ms::_tool_inventory(&first), tools);
    EXPECT_TRUE(caches.parts.empty() && !caches.tools && caches.sheet.scans.empty()) << "the fixture's own, untouched";
}

// A reader handed no caches reads the host on every call and keeps nothing;
// its bottom seeds are those of a cached walk.
TEST_F(CamFront, NoCachesReadTheHostEveryTime) {
    auto o = occ(root, "Side");
    auto body = panel(o->component(), 0, 0, 60, 40, "Side");
    tag(body, nest("Side"));
    const auto faces = face_reads();
    EXPECT_NE(ms::_scan(nullptr, body), ms::_scan(nullptr, body));
    EXPECT_EQ(face_reads(), faces + 2);
    EXPECT_NE(ms::_part_meta(nullptr, o), ms::_part_meta(nullptr, o));
    EXPECT_NE(ms::_tool_inventory(nullptr), ms::_tool_inventory(nullptr));
    EXPECT_FALSE(ms::_tools_unreachable(nullptr));
    const auto uncached = ms::_bottom_profile_edges(nullptr, body);
    const auto cached = ms::_bottom_profile_edges(&caches, body);
    EXPECT_EQ(uncached->outer.size(), 1u);
    EXPECT_EQ(uncached->outer.size(), cached->outer.size());
    EXPECT_TRUE(caches.parts.empty() && !caches.tools);
}

}  // namespace
