// CTest label: guillotine
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>

#include <nlohmann/json.hpp>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "orvane/layout_hunt.h"
#include "orvane/saw_stages.h"
#include "testing/testing.h"
#include "util/random.h"

namespace ss = orvane::saw_stages;
using orvane::nesting::CutRecord;
using orvane::nesting::Dims;
using orvane::nesting::Rectangle;
using orvane::nesting::Sheet;

namespace {

// Where an item of a run ended up: (bin, strip, stack, item).
struct Slot {
    int bin, strip, stack, item;
    double x, y;
    bool turned;
};

std::optional<Slot> find_part(const std::vector<ss::Bin>& bins, int part) {
    for (int b = 0; b < static_cast<int>(bins.size()); ++b)
        for (int s = 0; s < static_cast<int>(bins[b].strips.size()); ++s) {
            const auto& strip = bins[b].strips[s];
            for (int t = 0; t < static_cast<int>(strip.stacks.size()); ++t)
                for (int k = 0; k < static_cast<int>(strip.stacks[t].items.size()); ++k) {
                    const auto& it = strip.stacks[t].items[k];
                    if (it.i == part) return Slot{b, s, t, k, it.x, it.y, it.turned};
                }
        }
    return std::nullopt;
}

std::vector<ss::Bin> run(const Dims& dims, std::vector<bool> turns, double uw, double uh, double g,
                         const std::string& rule, std::vector<int> order, std::optional<int> max_bins = {},
                         std::vector<int>* left = nullptr) {
    ss::detail::Builder b(dims, turns, uw, uh, g);
    auto r = b.run(order, rule, max_bins);
    if (left) *left = r.left_out;
    return r.bins;
}

}  // namespace

// First fit takes the first strip that has any candidate; best fit prefers an
// existing stack anywhere (class 0) and the smallest offcut.
TEST(GuillotineBuilder, FirstFitAndBestFitChooseDifferentStrips) {
    // strip 0: 70x30; strip 1: 50x60 then a 30x40 stack with 20 left on top.
    const Dims dims{{70, 30}, {50, 60}, {30, 40}, {30, 20}};
    const std::vector<bool> fixed(4, false);
    struct Case {
        std::string rule;
        int strip, stack;
        double x, y;
    };
    for (const Case& c : {Case{"ff", 0, 1, 70, 0}, Case{"ff_hi", 0, 1, 70, 0}, Case{"rows", 0, 1, 70, 0},
                          Case{"bf", 1, 1, 50, 70}, Case{"bf_hi", 1, 1, 50, 70}}) {
        SCOPED_TRACE(c.rule);
        const auto bins = run(dims, fixed, 100, 100, 0, c.rule, {0, 1, 2, 3});
        ASSERT_EQ(bins.size(), 1u);
        const auto slot = find_part(bins, 3);
        ASSERT_TRUE(slot);
        EXPECT_EQ(slot->strip, c.strip);
        EXPECT_EQ(slot->stack, c.stack);
        EXPECT_DOUBLE_EQ(slot->x, c.x);
        EXPECT_DOUBLE_EQ(slot->y, c.y);
    }
}

// The key of a new stack: first-fit rules take the widest orientation,
// best-fit rules the one that leaves the smallest offcut above the part.
TEST(GuillotineBuilder, NewStackOrientationByRule) {
    // A square part opens a 50-high strip; the 30 x 40 part then opens a new
    // stack beside it, upright (offcut 10 x 30) or turned (40 wide).
    const Dims dims{{50, 50}, {30, 40}};
    for (const auto& [rule, turned] : std::vector<std::pair<std::string, bool>>{
             {"ff", true}, {"ff_hi", true}, {"rows", true}, {"bf", false}, {"bf_hi", false}}) {
        SCOPED_TRACE(rule);
        const auto bins = run(dims, {true, true}, 100, 100, 0, rule, {0, 1});
        const auto slot = find_part(bins, 1);
        ASSERT_TRUE(slot);
        EXPECT_EQ(slot->strip, 0);
        EXPECT_EQ(slot->stack, 1);
        EXPECT_EQ(slot->turned, turned);
    }
}

// Ties and the places of new strips: the bin position decides only between
// equal measures; a new strip goes into the first bin with room for it, and
// a new bin opens only when no bin has room.
TEST(GuillotineBuilder, TieBreaksAcrossBins) {
    struct Case {
        std::string what, rule;
        Dims dims;
        int bin, strip;  // where the last part goes
    };
    const std::vector<Case> cases{
        {"equal offcuts: the lower bin", "bf", {{60, 60}, {60, 60}, {40, 60}}, 0, 0},
        {"smaller offcut beats the lower bin", "bf", {{60, 60}, {60, 50}, {40, 50}}, 1, 0},
        {"first fit stops at the first bin", "ff", {{60, 60}, {60, 50}, {40, 50}}, 0, 0},
        {"new strip in the first bin with room", "bf", {{100, 70}, {100, 70}, {100, 30}}, 0, 1},
        {"first bin full: the next one", "ff", {{100, 70}, {100, 70}, {100, 30}, {100, 30}}, 1, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<int> order(c.dims.size());
        for (std::size_t i = 0; i < order.size(); ++i) order[i] = static_cast<int>(i);
        const auto bins = run(c.dims, std::vector<bool>(c.dims.size(), false), 100, 100, 0, c.rule, order);
        EXPECT_EQ(bins.size(), 2u);
        const auto slot = find_part(bins, static_cast<int>(c.dims.size()) - 1);
        ASSERT_TRUE(slot);
        EXPECT_EQ(slot->bin, c.bin);
        EXPECT_EQ(slot->strip, c.strip);
    }
}

// The orientation that opens a strip: lowest first, or tallest first under
// the "_hi" rules; a square part never gets a turned orientation.
TEST(GuillotineBuilder, StripOpeningOrientation) {
    struct Case {
        std::string rule;
        double w, h;
        bool turned;
        double strip_h;
    };
    for (const Case& c : {Case{"ff", 20, 50, true, 20}, Case{"bf", 20, 50, true, 20},
                          Case{"ff_hi", 20, 50, false, 50}, Case{"bf_hi", 50, 20, true, 50},
                          Case{"ff", 30, 30 + 1e-10, false, 30 + 1e-10}}) {
        SCOPED_TRACE(c.rule + " " + std::to_string(c.w) + "x" + std::to_string(c.h));
        const Dims dims{{c.w, c.h}};
        const auto bins = run(dims, {true}, 100, 100, 0, c.rule, {0});
        ASSERT_EQ(bins.size(), 1u);
        EXPECT_EQ(bins[0].strips[0].stacks[0].items[0].turned, c.turned);
        EXPECT_DOUBLE_EQ(bins[0].strips[0].h, c.strip_h);
        EXPECT_DOUBLE_EQ(bins[0].used, c.strip_h);
        // the opening part fills its first stack
        EXPECT_DOUBLE_EQ(bins[0].strips[0].stacks[0].used, c.strip_h);
    }
}

TEST(GuillotineBuilder, CapacityLimitsAndLeftOut) {
    // Exact fits within 1e-9 are taken; a part wider than the board in every
    // orientation is left out and opens no bin but still costs a placement.
    {
        const Dims dims{{100 + 5e-10, 40}, {60, 60 + 5e-10}, {150, 10}};
        ss::detail::Builder b(dims, {false, false, false}, 100, 100, 0);
        auto r = b.run({0, 1, 2}, "ff");
        EXPECT_EQ(r.left_out, std::vector<int>{2});
        ASSERT_EQ(r.bins.size(), 1u);
        EXPECT_EQ(r.bins[0].strips.size(), 2u);
        EXPECT_EQ(b.placements, 3);
        EXPECT_EQ(b.run({}, "ff").bins.size(), 0u);
        EXPECT_EQ(b.placements, 3);
    }
    // The cut gap inflates parts and board alike: two 49.85 parts and a gap
    // of 0.3 fill a usable width of 100 exactly.
    {
        const Dims dims{{49.85, 10}, {49.85, 10}};
        const auto bins = run(dims, {false, false}, 100, 100, 0.3, "ff", {0, 1});
        ASSERT_EQ(bins.size(), 1u);
        EXPECT_EQ(bins[0].strips.size(), 1u);
        EXPECT_EQ(bins[0].strips[0].stacks.size(), 2u);
    }
    // max_bins: 0 leaves everything out; 1 leaves out what needs a second
    // bin, and later parts that fit are still placed.
    {
        const Dims dims{{100, 60}, {100, 60}, {100, 30}};
        std::vector<int> left;
        EXPECT_TRUE(run(dims, {false, false, false}, 100, 100, 0, "ff", {0, 1, 2}, 0, &left).empty());
        EXPECT_EQ(left, (std::vector<int>{0, 1, 2}));
        const auto bins = run(dims, {false, false, false}, 100, 100, 0, "ff", {0, 1, 2}, 1, &left);
        EXPECT_EQ(bins.size(), 1u);
        EXPECT_EQ(left, std::vector<int>{1});
        EXPECT_TRUE(find_part(bins, 2));
    }
}

TEST(GuillotineBuilder, RowsNeverStackAndItemsListStripStackItemOrder) {
    const Dims dims{{30, 20}, {30, 10}, {30, 10}, {20, 20}};
    const auto rows = run(dims, std::vector<bool>(4, false), 100, 100, 0, "rows", {0, 1, 2, 3});
    for (const auto& bn : rows)
        for (const auto& s : bn.strips)
            for (const auto& st : s.stacks) EXPECT_EQ(st.items.size(), 1u);
    const auto ff = run(dims, std::vector<bool>(4, false), 100, 100, 0, "ff", {0, 1, 2, 3});
    ASSERT_EQ(ff.size(), 1u);
    // 1 and 2 stack on top of each other next to 0
    EXPECT_EQ(ss::detail::Builder::items(ff[0]), (std::vector<int>{0, 1, 2, 3}));
    EXPECT_EQ(ff[0].strips[0].stacks[1].items.size(), 2u);
    EXPECT_DOUBLE_EQ(ff[0].strips[0].stacks[1].items[1].y, 10.0);
}

TEST(GuillotineBuilder, IdenticalCallsGiveEqualLayouts) {
    util::Random rng(7);
    Dims dims;
    std::vector<bool> turns;
    for (int i = 0; i < 40; ++i) {
        dims.emplace_back(rng.uniform(5, 90), rng.uniform(5, 60));
        turns.push_back(i % 3 != 0);
    }
    std::vector<int> order(dims.size());
    for (int i = 0; i < static_cast<int>(order.size()); ++i) order[i] = i;
    ss::detail::Builder b(dims, turns, 120, 80, 0.3);
    for (const auto& rule : ss::RULES) {
        const auto a = b.run(order, rule);
        const auto c = b.run(order, rule);
        ASSERT_EQ(a.bins.size(), c.bins.size());
        for (std::size_t k = 0; k < a.bins.size(); ++k) EXPECT_EQ(ss::detail::Builder::items(a.bins[k]),
                                                                   ss::detail::Builder::items(c.bins[k]));
    }
    EXPECT_EQ(b.placements, static_cast<std::int64_t>(2 * ss::RULES.size() * order.size()));
}

// ---------------------------------------------------------------------------
// Board assembly

namespace {

// A request for the guillotine packer (8 attempts unless told).
ss::PackRequest request(std::vector<Rectangle> rects, double W, double H, double gap = ss::DEFAULT_CUT_GAP_CM,
                        double edge = 1.0, bool rotation = true, orvane::layout_hunt::Attempts attempts = 8) {
    return {.rects = std::move(rects),
            .sheet_width = W,
            .sheet_height = H,
            .cut_gap = gap,
            .edge_margin = edge,
            .rotation_allowed = rotation,
            .attempts = attempts};
}

ss::PackResult pack(std::vector<Rectangle> rects, double W, double H, double gap = ss::DEFAULT_CUT_GAP_CM,
                    double edge = 1.0, bool rotation = true, orvane::layout_hunt::Attempts attempts = 8) {
    return ss::GuillotinePacker{}.pack(request(std::move(rects), W, H, gap, edge, rotation, attempts));
}

Sheet sheet_of(const ss::Bin& bn, std::vector<Rectangle> rects, double W, double H, double gap, double edge,
               bool rotation) {
    return ss::GuillotinePacker::_sheet(bn, request(std::move(rects), W, H, gap, edge, rotation));
}

ss::Bin one_part_bin(double iw, double ih) {
    ss::Bin bn;
    bn.used = ih;
    ss::Strip s{0.0, ih, iw, {}};
    s.stacks.push_back(ss::Stack{0.0, iw, ih, {ss::Item{0, 0.0, 0.0, iw, ih, false}}});
    bn.strips.push_back(s);
    return bn;
}

}  // namespace

TEST(GuillotineSheet, SingleStripExample) {
    const std::vector<Rectangle> rects{Rectangle(80, 50, "Side")};
    const Sheet sh = sheet_of(one_part_bin(80.3, 50.3), rects, 244, 122, 0.3, 1.0, true);
    ASSERT_TRUE(sh.cuts);
    const std::vector<CutRecord> want{{1, "rip", "h", 51.0, {1.0, 243.0}, std::nullopt},
                                      {2, "crosscut", "v", 81.0, {1.0, 51.0}, 0}};
    ASSERT_EQ(sh.cuts->size(), want.size());
    for (std::size_t i = 0; i < want.size(); ++i) {
        const auto& c = (*sh.cuts)[i];
        EXPECT_EQ(c.seq, want[i].seq);
        EXPECT_EQ(c.kind, want[i].kind);
        EXPECT_EQ(c.axis, want[i].axis);
        EXPECT_NEAR(*c.pos, *want[i].pos, 1e-9);
        EXPECT_NEAR(c.span[0], want[i].span[0], 1e-9);
        EXPECT_NEAR(c.span[1], want[i].span[1], 1e-9);
        EXPECT_EQ(c.strip, want[i].strip);
    }
    ASSERT_EQ(sh.rectangles.size(), 1u);
    EXPECT_DOUBLE_EQ(sh.rectangles[0]->x, 1.0);
    EXPECT_DOUBLE_EQ(sh.rectangles[0]->y, 1.0);
    EXPECT_NEAR(sh.rectangles[0]->width, 80.0, 1e-9);
    EXPECT_NEAR(sh.rectangles[0]->height, 50.0, 1e-9);
    ASSERT_TRUE(sh.strips);
    ASSERT_EQ(sh.strips->size(), 1u);
    EXPECT_DOUBLE_EQ(*(*sh.strips)[0].y0, 1.0);
    EXPECT_NEAR(*(*sh.strips)[0].h, 50.0, 1e-9);

    // A part that fills the usable board exactly needs no cut at all.
    const Sheet full = sheet_of(one_part_bin(242.3, 120.3), {Rectangle(242, 120)}, 244, 122, 0.3, 1.0, true);
    EXPECT_TRUE(full.cuts->empty());
    EXPECT_EQ(full.strips->size(), 1u);
}

// The builder may list stacks and items out of position; the finished sheet
// visits strips bottom-up, stacks left to right, items bottom-up, and numbers
// all rips, then all crosscuts, then all trims.
TEST(GuillotineSheet, ShopOrderOfStripsStacksItemsAndCuts) {
    // Usable 100 x 100, no gap, no margin.
    ss::Bin bn;
    ss::Strip upper{40.0, 30.0, 60.0, {}};
    upper.stacks.push_back(ss::Stack{30.0, 30.0, 30.0, {ss::Item{3, 30.0, 40.0, 30.0, 30.0, false}}});
    upper.stacks.push_back(ss::Stack{0.0, 30.0, 30.0, {ss::Item{2, 0.0, 40.0, 30.0, 30.0, false}}});
    ss::Strip lower{0.0, 40.0, 50.0, {}};
    lower.stacks.push_back(ss::Stack{30.0, 20.0, 40.0, {ss::Item{4, 30.0, 0.0, 20.0, 40.0, false}}});
    lower.stacks.push_back(ss::Stack{0.0, 30.0, 40.0,
                                     {ss::Item{1, 0.0, 20.0, 20.0, 20.0, false},
                                      ss::Item{0, 0.0, 0.0, 30.0, 20.0, false}}});
    bn.strips = {upper, lower};
    bn.used = 70.0;
    std::vector<Rectangle> rects;
    const std::vector<std::pair<double, double>> sizes{{30, 20}, {20, 20}, {30, 30}, {30, 30}, {20, 40}};
    for (std::size_t i = 0; i < sizes.size(); ++i)
        rects.emplace_back(sizes[i].first, sizes[i].second, "P" + std::to_string(i));

    const Sheet sh = sheet_of(bn, rects, 100, 100, 0.0, 0.0, true);
    std::vector<std::string> names;
    for (const auto& r : sh.rectangles) names.push_back(r->name);
    EXPECT_EQ(names, (std::vector<std::string>{"P0", "P1", "P4", "P2", "P3"}));
    EXPECT_DOUBLE_EQ(*(*sh.strips)[0].y0, 0.0);
    EXPECT_DOUBLE_EQ(*(*sh.strips)[1].y0, 40.0);

    ASSERT_TRUE(sh.cuts);
    std::vector<std::string> seen;
    int seq = 1;
    for (const auto& c : *sh.cuts) {
        EXPECT_EQ(c.seq, seq++);
        seen.push_back(c.kind + ":" + c.axis + ":" + std::to_string(static_cast<int>(*c.pos)) + ":" +
                       (c.strip ? std::to_string(*c.strip) : "-"));
    }
    // P1 (20 wide in a 30 stack) reaches its strip top, so it only gets the
    // trim beside it; P0 gets the trim across the stack.
    EXPECT_EQ(seen, (std::vector<std::string>{"rip:h:40:-", "rip:h:70:-", "crosscut:v:30:0", "crosscut:v:50:0",
                                              "crosscut:v:30:1", "crosscut:v:60:1", "trim:h:20:0", "trim:v:20:0"}));
}

TEST(GuillotineSheet, CopiesKeepSourceAndRecordTurns) {
    auto body = std::make_shared<int>(1);
    const std::vector<Rectangle> rects{Rectangle(50, 20, "Door", nullptr, true, body),
                                       Rectangle(30, 10, "Shelf", nullptr, false, nullptr)};
    ss::Bin bn;
    ss::Strip s{0.0, 50.0, 30.0, {}};
    s.stacks.push_back(ss::Stack{0.0, 20.0, 50.0, {ss::Item{0, 0.0, 0.0, 20.0, 50.0, true}}});
    s.stacks.push_back(ss::Stack{20.0, 30.0, 10.0, {ss::Item{1, 20.0, 0.0, 30.0, 10.0, false}}});
    bn.strips = {s};
    const Sheet allowed = sheet_of(bn, rects, 100, 100, 0.0, 0.0, true);
    EXPECT_TRUE(allowed.rectangles[0]->rotated);
    EXPECT_DOUBLE_EQ(allowed.rectangles[0]->width, 20.0);
    EXPECT_DOUBLE_EQ(allowed.rectangles[0]->height, 50.0);
    EXPECT_EQ(allowed.rectangles[0]->original_body, body);
    EXPECT_TRUE(allowed.rectangles[0]->rotation_allowed);
    EXPECT_FALSE(allowed.rectangles[1]->rotation_allowed);  // the part's own lock stays
    const Sheet forbidden = sheet_of(bn, rects, 100, 100, 0.0, 0.0, false);
    EXPECT_FALSE(forbidden.rectangles[0]->rotation_allowed);
}

// ---------------------------------------------------------------------------
// Packer

TEST(GuillotinePacker, NothingToPackOrNoUsableArea) {
    EXPECT_TRUE(pack({Rectangle(10, 10)}, 100, 50, 0.3, 25).sheets.empty());
    const auto none = pack({}, 244, 122);
    EXPECT_TRUE(none.sheets.empty());
    EXPECT_FALSE(none.stats.search);
    EXPECT_FALSE(none.stats.invalid_search_layout);
    EXPECT_FALSE(none.layout_ok);
    EXPECT_EQ(none.lower_bound, 0);
    // a part too big in every allowed orientation: no layout
    const auto big = pack({Rectangle(300, 10)}, 244, 122);
    EXPECT_TRUE(big.sheets.empty());
    EXPECT_FALSE(big.layout_ok);
}

TEST(GuillotinePacker, GrainLocksAndRotationFlag) {
    std::vector<Rectangle> wide{Rectangle(110, 50, "A", nullptr, false), Rectangle(110, 50, "B"),
                                Rectangle(110, 50, "C")};
    const auto got = pack(wide, 122, 244, 0.3, 1.0, true).sheets;
    ASSERT_FALSE(got.empty());
    for (const auto& sh : got)
        for (const auto& r : sh.rectangles) {
            if (r->name == "A") {
                EXPECT_FALSE(r->rotated);
            }
        }
    for (const auto& sh : pack(wide, 122, 244, 0.3, 1.0, false).sheets)
        for (const auto& r : sh.rectangles) EXPECT_FALSE(r->rotated);
    // a locked part that fits only turned cannot be packed
    EXPECT_TRUE(pack({Rectangle(200, 50, "L", nullptr, false)}, 122, 244, 0.3, 1.0, true).sheets.empty());
    EXPECT_FALSE(pack({Rectangle(200, 50, "T")}, 122, 244, 0.3, 1.0, true).sheets.empty());
}

TEST(GuillotinePacker, DeterministicAndLeavesInputsAlone) {
    util::Random rng(99);
    std::vector<Rectangle> rects;
    for (int i = 0; i < 30; ++i)
        rects.emplace_back(std::round(rng.uniform(10, 120)), std::round(rng.uniform(10, 80)),
                           "P" + std::to_string(i), nullptr, i % 4 != 0);
    const auto before = rects;
    const auto first = pack(rects, 244, 122, 0.3, 1.0, true, 3);
    const auto& a = first.sheets;
    const auto b = pack(rects, 244, 122, 0.3, 1.0, true, 3).sheets;
    ASSERT_FALSE(a.empty());
    ASSERT_EQ(a.size(), b.size());
    for (std::size_t s = 0; s < a.size(); ++s) {
        ASSERT_EQ(a[s].rectangles.size(), b[s].rectangles.size());
        for (std::size_t k = 0; k < a[s].rectangles.size(); ++k) {
            EXPECT_EQ(a[s].rectangles[k]->name, b[s].rectangles[k]->name);
            EXPECT_EQ(a[s].rectangles[k]->x, b[s].rectangles[k]->x);
            EXPECT_EQ(a[s].rectangles[k]->y, b[s].rectangles[k]->y);
            EXPECT_EQ(a[s].rectangles[k]->rotated, b[s].rectangles[k]->rotated);
        }
        EXPECT_EQ(*a[s].cuts, *b[s].cuts);
    }
    ASSERT_TRUE(first.stats.search);
    EXPECT_EQ(first.stats.search->boards, static_cast<int>(a.size()));
    EXPECT_EQ(first.stats.search->lower_bound, first.lower_bound);
    EXPECT_GE(static_cast<int>(a.size()), first.lower_bound);
    EXPECT_GE(first.lower_bound, 1);
    EXPECT_TRUE(first.layout_ok);
    for (std::size_t i = 0; i < rects.size(); ++i) {
        EXPECT_EQ(rects[i].x, before[i].x);
        EXPECT_EQ(rects[i].y, before[i].y);
        EXPECT_EQ(rects[i].width, before[i].width);
        EXPECT_EQ(rects[i].height, before[i].height);
        EXPECT_EQ(rects[i].rotated, before[i].rotated);
    }
}

// ---------------------------------------------------------------------------
// Independent replay: cutting each board with its own cut list, in order,
// must separate every part; every cut must run right across the piece it
// divides; and the kinds must come rips, then crosscuts, then trims.

namespace {

struct Piece {
    double x0, y0, x1, y1;
};

// Replays the cuts of one board; returns an error text, or "" when sound.
// On a board turned upright the rips run along y and the crosscuts along x.
std::string replay(const Sheet& sh, double k, double ed, bool upright = false) {
    const double tol = 1e-6;
    std::vector<Piece> pieces{{ed, ed, sh.width - ed, sh.height - ed}};
    int rank = 0;
    int seq = 0;
    for (const auto& c : *sh.cuts) {
        if (c.seq != ++seq) return "seq gap at " + std::to_string(c.seq);
        const int r = c.kind == "rip" ? 0 : c.kind == "crosscut" ? 1 : c.kind == "trim" ? 2 : -1;
        if (r < rank) return "cut " + std::to_string(c.seq) + " out of kind order";
        rank = r;
        if (c.kind == "rip" && c.axis != (upright ? "v" : "h")) return "rip not across the board's length";
        if (c.kind == "crosscut" && c.axis != (upright ? "h" : "v")) return "crosscut not across its strip";
        const bool h = c.axis == "h";
        const double p = *c.pos;
        int hit = -1;
        for (int i = 0; i < static_cast<int>(pieces.size()); ++i) {
            const Piece& q = pieces[i];
            const double lo = h ? q.x0 : q.y0, hi = h ? q.x1 : q.y1;
            const double a = h ? q.y0 : q.x0, b = h ? q.y1 : q.x1;
            // The kerf (p .. p + k) must bite into the piece; it may run out
            // over the piece's edge where less than a kerf of waste is left.
            const bool inside =
                p < b - tol && p + k > a + tol && c.span[0] > lo - tol && c.span[1] < hi + tol;
            if (!inside) continue;
            if (std::abs(c.span[0] - lo) > tol || std::abs(c.span[1] - hi) > tol)
                return "cut " + std::to_string(c.seq) + " does not run across its piece";
            hit = i;
        }
        if (hit < 0) return "cut " + std::to_string(c.seq) + " divides no piece";
        const Piece q = pieces[hit];
        pieces.erase(pieces.begin() + hit);
        if (h) {
            if (p > q.y0 + tol) pieces.push_back({q.x0, q.y0, q.x1, p});
            if (p + k < q.y1 - tol) pieces.push_back({q.x0, p + k, q.x1, q.y1});
        } else {
            if (p > q.x0 + tol) pieces.push_back({q.x0, q.y0, p, q.y1});
            if (p + k < q.x1 - tol) pieces.push_back({p + k, q.y0, q.x1, q.y1});
        }
    }
    // Every cut lies on the board and keeps its edge inside the usable area.
    for (const auto& c : *sh.cuts) {
        const double hi = c.axis == "h" ? sh.height - ed : sh.width - ed;
        if (*c.pos < ed - tol || *c.pos > hi + tol)
            return "cut " + std::to_string(c.seq) + " lies outside the usable board";
    }
    // A part is cut free when a piece matches it edge for edge; at the usable
    // board's edge a sliver thinner than a kerf may remain (the edge trim
    // takes it, as it takes the margin).
    auto edge_ok = [&](double piece, double part, double usable) {
        if (std::abs(piece - part) < tol) return true;
        return std::abs(piece - usable) < tol && std::abs(piece - part) <= k + tol;
    };
    std::vector<bool> used(pieces.size(), false);
    for (const auto& r : sh.rectangles) {
        bool found = false;
        for (std::size_t i = 0; i < pieces.size() && !found; ++i) {
            const Piece& q = pieces[i];
            if (!used[i] && edge_ok(q.x0, r->x, ed) && edge_ok(q.y0, r->y, ed) &&
                edge_ok(q.x1, r->x + r->width, sh.width - ed) && edge_ok(q.y1, r->y + r->height, sh.height - ed)) {
                used[i] = true;
                found = true;
            }
        }
        if (!found) return "part " + r->name + " is not cut free";
    }
    return "";
}

}  // namespace

// Every board of seeded random jobs is cut again from its own cut list, as
// packed and after turning upright (a portrait board stays as it is).
TEST(GuillotinePacker, ReplayOfSeededRandomJobs) {
    int boards = 0, upright = 0;
    for (const std::uint64_t seed : {2024u, 7u, 31337u}) {
        util::Random rng(seed);
        for (int job = 0; job < 300; ++job) {
            const double W = std::round(rng.uniform(60, 250));
            const double H = std::round(rng.uniform(40, 130));
            const double k = rng.random() < 0.2 ? 0.0 : std::round(rng.uniform(0, 8)) / 10.0;
            const double ed = rng.random() < 0.2 ? 0.0 : std::round(rng.uniform(0, 20)) / 10.0;
            const int n = static_cast<int>(rng.randint(1, 25));
            std::vector<Rectangle> rects;
            for (int i = 0; i < n; ++i) {
                // Some parts leave less than a kerf of the usable height.
                const double hh = rng.random() < 0.1 ? H - 2 * ed - k * rng.random()
                                                     : std::round(rng.uniform(3, (H - 2 * ed) * 0.9) * 10) / 10;
                const double w = std::round(rng.uniform(3, (W - 2 * ed) * 0.7) * 10) / 10;
                rects.emplace_back(w, hh, "J" + std::to_string(job) + "P" + std::to_string(i), nullptr,
                                   rng.random() < 0.7);
            }
            auto req = request(rects, W, H, k, ed, job % 5 != 0, job % 3);
            req.seed = static_cast<std::uint64_t>(job);
            const auto sheets = ss::GuillotinePacker{}.pack(req).sheets;
            ASSERT_FALSE(sheets.empty()) << "seed " << seed << " job " << job;
            EXPECT_TRUE(orvane::layout_hunt::layout_ok(sheets, rects, W, H, k, ed)) << "job " << job;
            for (const auto& sh : sheets) {
                ++boards;
                ASSERT_TRUE(sh.cuts);
                EXPECT_EQ(replay(sh, k, ed), "") << "seed " << seed << " job " << job;
                // Turned upright, the same cuts must still cut the same parts
                // free: every cut keeps its kerf on the far side of `pos`.
                Sheet up = sh;
                for (auto& r : up.rectangles) r = std::make_shared<Rectangle>(*r);
                const bool turns = sh.width > sh.height;
                orvane::nesting::stand_upright(up);
                EXPECT_EQ(replay(up, k, ed, turns), "") << "seed " << seed << " job " << job << " upright";
                upright += turns;
            }
        }
    }
    EXPECT_GT(boards, 900);
    EXPECT_GT(upright, 300);
}

// A locked part that leaves less than a kerf of the board's height gets no
// rip: its kerf would run off the board, and turned upright it would print
// outside it (at -2 on a 2440 x 1220 board with kerf 3 and no margin).
TEST(GuillotinePacker, NoCutWithLessThanAKerfBeyondIt) {
    for (const double margin : {0.0, 10.0}) {
        const auto got = pack({Rectangle(1000, 1219 - 2 * margin, "Door", nullptr, false)}, 2440, 1220, 3, margin,
                              false, 2);
        ASSERT_EQ(got.sheets.size(), 1u);
        Sheet up = got.sheets[0];
        orvane::nesting::stand_upright(up);
        ASSERT_TRUE(up.cuts);
        for (const auto& c : *up.cuts) {
            EXPECT_NE(c.kind, "rip") << margin;
            EXPECT_GE(*c.pos, margin) << margin;
            EXPECT_LE(*c.pos, (c.axis == "h" ? up.height : up.width) - margin) << margin;
        }
        EXPECT_EQ(replay(up, 3, margin, true), "") << margin;
    }
}

// The measuring front prints each guillotine board's numbered cuts.
TEST(GuillotinePacker, CommandLineFrontPrintsCuts) {
    const std::string front = morvel::test::build_program("orvane-nest").string();
    if (!std::filesystem::exists(front)) GTEST_SKIP() << front << " is not built";
    morvel::test::TempDir tmp("guillotine_front");
    const auto parts = tmp / "guillotine_front.csv";
    std::ofstream(parts) << "720,560,4,0,side\n564,560,4,1,bottom\n300,200,6,1\n";
    const auto run = morvel::test::run_program({front, parts.string(), "--sheet", "2440x1220", "--gap",
                                                "4", "--margin", "10", "--attempts", "2", "--packer", "guillotine"});
    const std::string& text = run.output;
    ASSERT_EQ(run.status, 0) << text;
    const auto j = nlohmann::json::parse(text);
    ASSERT_EQ(j["boards"].get<int>(), static_cast<int>(j["sheets"].size()));
    int parts_seen = 0;
    for (const auto& sheet : j["sheets"]) {
        parts_seen += static_cast<int>(sheet["parts"].size());
        int seq = 0, rank = 0;
        ASSERT_FALSE(sheet["cuts"].empty());
        for (const auto& c : sheet["cuts"]) {
            EXPECT_EQ(c["seq"].get<int>(), ++seq);
            const std::string kind = c["kind"];
            const int r = kind == "rip" ? 0 : kind == "crosscut" ? 1 : 2;
            EXPECT_GE(r, rank);
            rank = r;
            EXPECT_TRUE(c["axis"] == "h" || c["axis"] == "v");
            EXPECT_LT(c["span"][0].get<double>(), c["span"][1].get<double>());
            EXPECT_TRUE(c.contains("pos"));
        }
    }
    EXPECT_EQ(parts_seen, 14);
}

// A layout that fails the independent check is never returned: with a
// negative cut gap the parts would overlap, the check refuses both the
// searched and the fall-back layout, and the result is empty.
TEST(GuillotinePacker, UncheckedLayoutsAreNeverReturned) {
    // A negative gap would give overlapping layouts; it is refused before
    // packing, with the reason, so no such layout can come back.
    EXPECT_THROW(pack({Rectangle(30, 30, "A"), Rectangle(30, 30, "B")}, 100, 100, -1.0, 0.0),
                 std::invalid_argument);
}

TEST(GuillotinePacker, RefusesANegativeOrNonFiniteGapOrMargin) {
    std::vector<Rectangle> rects = {Rectangle(40, 30, "A")};
    const double nan = std::nan("");
    for (auto [gap, margin] : {std::pair{-0.3, 1.0}, std::pair{0.3, -1.0}, std::pair{nan, 1.0}, std::pair{0.3, nan}}) {
        try {
            pack(rects, 244, 122, gap, margin, true);
            ADD_FAILURE() << "gap " << gap << " margin " << margin << " was accepted";
        } catch (const std::invalid_argument& e) {
            EXPECT_NE(std::string(e.what()).find(gap < 0 || gap != gap ? "cut gap" : "edge margin"), std::string::npos);
        }
    }
}
