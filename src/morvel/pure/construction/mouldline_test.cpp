// CTest label: rules
#include "morvel/pure/construction/mouldline.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <memory>
#include <random>
#include <cstring>
#include <tuple>
#include <algorithm>

#include "testing/testing.h"

namespace ml = morvel::mouldline;
namespace fs = std::filesystem;
using ml::Point;
using ml::Segment;

namespace {

// GoogleTest builds a new fixture for each TEST_F, so a test starts with its own directory. The
// helpers nest: line() gives one entity's pairs, entities() wraps them in a section, write()
// stores the text and returns the path that the reader or loader is then given.
class Profiles : public ::testing::Test {
protected:
    // Binary mode keeps every line end as given, which the CRLF variant depends on. The stream is
    // a temporary that closes at the end of its statement, so the file is complete before its path
    // is returned. Writing a name again replaces the earlier content, as the unit cases do with
    // u.dxf.
    fs::path write(const std::string& name, const std::string& text) {
        const fs::path p = dir_ / name;
        std::ofstream(p, std::ios::binary) << text;
        return p;
    }
    // A DXF text from (code, value) pairs, one line each, LF line ends.
    static std::string dxf(std::initializer_list<std::pair<const char*, const char*>> pairs) {
        std::string s;
        for (const auto& [c, v] : pairs) s += std::string(c) + "\n" + v + "\n";
        return s;
    }
    // An ENTITIES section around the given entity pairs, ended by ENDSEC.
    static std::string entities(const std::string& body, const std::string& header = "") {
        // The header text goes in front of the section as it stands. A test can therefore pass
        // bare $INSUNITS pairs or a whole BLOCKS section there.
        return header + "0\nSECTION\n2\nENTITIES\n" + body + "0\nENDSEC\n0\nEOF\n";
    }
    // With 17 significant digits a double reads back as exactly the same value, so tests can
    // compare the parsed points with ==. One number takes at most 24 characters, so four of them
    // and the fixed text stay well below 256.
    static std::string line(double x0, double y0, double x1, double y1) {
        char b[256];
        std::snprintf(b, sizeof b, "0\nLINE\n8\n0\n10\n%.17g\n20\n%.17g\n11\n%.17g\n21\n%.17g\n", x0, y0, x1, y1);
        return b;
    }
    // tmp_ has to be declared before dir_: members are initialised in declaration order, and dir_
    // takes its value from tmp_.
    morvel::test::TempDir tmp_{"profiles"};
    fs::path dir_ = tmp_.path();
};

// The tolerance applies to each coordinate on its own, not to the distance between the points. The
// default leaves room for rounding only.
void expect_point(const Point& got, const Point& want, double tol = 1e-12) {
    EXPECT_NEAR(got.x, want.x, tol);
    EXPECT_NEAR(got.y, want.y, tol);
}

// ---- reading -------------------------------------------------------------------

TEST_F(Profiles, PairStreamIsRobustToLineEndsAndBlanks) {
    // One drawing is written three ways: with LF, with CRLF, and with two blanks before each line,
    // so group codes and values are both indented. The variants must give the same segments as the
    // LF text.
    const std::string clean = entities(line(0, 0, 10, 5));
    std::string crlf;
    for (char c : clean) crlf += c == '\n' ? std::string("\r\n") : std::string(1, c);
    std::string spaced;
    bool start = true;
    for (char c : clean) {
        if (start) spaced += "  ";
        spaced += c;
        start = c == '\n';
    }
    const auto want = ml::_parse_entities(write("clean.dxf", clean));
    ASSERT_EQ(want.segs.size(), 1u);
    for (const auto& text : {crlf, spaced}) {
        const auto got = ml::_parse_entities(write("variant.dxf", text));
        EXPECT_EQ(got.segs, want.segs);
        EXPECT_EQ(got.scale, 0.1);
    }
    // An empty value line keeps its place; an odd last line is dropped.
    const auto with_empty = ml::_pairs(write("e.dxf", "999\n\n0\nEOF\nstray"));
    // The five lines give (999, empty) and (0, EOF), and "stray" has no partner. If the empty line
    // were skipped, 999 would pair with 0 and every later code and value would change places.
    ASSERT_EQ(with_empty.size(), 2u);
    EXPECT_EQ(with_empty[0], (std::pair<std::string, std::string>{"999", ""}));
    // The literals are cut after each escape because the letters b to f are hex digits: "\x0bb" in
    // one piece would be read as a single, longer escape. The newline at the end must not add an
    // empty seventh line.
    EXPECT_EQ(ml::detail::split_lines("a\x0b" "b\x0c" "c\x1c" "d\xc2\x85" "e\xe2\x80\xa8" "f\n"),
              (std::vector<std::string>{"a", "b", "c", "d", "e", "f"}));
    // A drawing with no ENTITIES section is no error for the reader, which returns an empty list.
    // It is load_profile that turns this into the "no LINE/ARC/LWPOLYLINE entities" message.
    EXPECT_TRUE(ml::_parse_entities(write("none.dxf", dxf({{"0", "SECTION"}, {"2", "HEADER"}, {"0", "ENDSEC"}})))
                    .segs.empty());
}

TEST_F(Profiles, DrawingUnitsFromTheHeader) {
    auto scale_of = [&](const std::string& header) {
        return ml::_parse_entities(write("u.dxf", entities(line(0, 0, 1, 1), header))).scale;
    };
    // A sign is accepted ("+5" counts as 5), while 0 and -2 have no unit and fall back to 0.1. The
    // text "4.0" would give 0.1 whether it was refused or read as 4, so the check after the loop
    // settles which one happens.
    const std::pair<const char*, double> cases[] = {{"1", 2.54}, {"2", 30.48}, {"3", 0.1}, {"4", 0.1},
                                                    {"5", 1.0},  {"6", 100.0}, {"0", 0.1}, {"-2", 0.1},
                                                    {"+5", 1.0}, {"4.0", 0.1}};
    for (const auto& [code, scale] : cases)
        EXPECT_EQ(scale_of(std::string("9\n$INSUNITS\n70\n") + code + "\n"), scale) << code;
    // The first variable sets 100. Reading "4.0" as code 4 would bring the scale to 0.1, so a
    // result of 100 shows that the second value was ignored and the first one kept.
    EXPECT_EQ(scale_of("9\n$INSUNITS\n70\n6\n9\n$INSUNITS\n70\n4.0\n"), 100.0) << "a non-integer leaves it";
    EXPECT_EQ(scale_of("9\n$INSUNITS\n71\n6\n"), 0.1) << "the variable needs group code 70";
    EXPECT_EQ(scale_of("9\n$INSUNITS\n070\n6\n"), 0.1) << "codes are compared as texts";
}

TEST_F(Profiles, ArcSampling) {
    auto a = ml::_arc_points(0, 0, 1, 0, 90);
    expect_point(a[0], {1, 0});
    expect_point(a[1], {std::cos(M_PI / 4), std::sin(M_PI / 4)});
    expect_point(a[2], {0, 1});
    // An end angle below the start means that the arc passes through 0 degrees. From 350 to 10 the
    // sweep is 20 degrees and the middle lies at 360, the point (1, 0); the plain mean of 180
    // would land on the opposite side.
    auto wrap = ml::_arc_points(0, 0, 1, 350, 10);
    expect_point(wrap[1], {1, 0});
    // Equal angles stand for a full turn, not an empty arc: the middle is at 30 + 180 = 210
    // degrees and the last point returns to the first.
    auto full = ml::_arc_points(0, 0, 1, 30, 30);
    expect_point(full[1], {std::cos(210 * M_PI / 180), std::sin(210 * M_PI / 180)});
    expect_point(full[2], full[0], 1e-12);
}

TEST_F(Profiles, BulgeFollowsTheDxfConvention) {
    // Positive bulge: counter-clockwise from the vertex to the next.
    expect_point(ml::_bulge_mid({0, 0}, {2, 0}, 1), {1, -1});
    // A bulge of size 1 is a half circle. On the chord from (0, 0) to (2, 0) the centre is (1, 0)
    // and the radius 1, so the sign alone decides between (1, -1) and (1, 1).
    expect_point(ml::_bulge_mid({0, 0}, {2, 0}, -1), {1, 1});
    // With equal ends the chord has no length or direction, and the middle must come out as that
    // same point.
    expect_point(ml::_bulge_mid({3, 3}, {3, 3}, 1), {3, 3});
    const std::string poly =
        entities("0\nLWPOLYLINE\n90\n3\n70\n0\n10\n0\n20\n0\n42\n1e-9\n10\n2\n20\n0\n42\n2e-9\n10\n4\n20\n0\n");
    // The bulge that follows a vertex belongs to the segment starting there. These two lie on
    // either side of the limit: 1e-9 still counts as straight and 2e-9 makes an arc.
    auto segs = ml::_parse_entities(write("b.dxf", poly)).segs;
    ASSERT_EQ(segs.size(), 2u);
    EXPECT_EQ(segs[0].kind, "line");
    EXPECT_EQ(segs[1].kind, "arc3");
}

// An independent writer and arc computation: ezdxf makes the polyline, and
// its own bulge maths gives the arc's middle point.
TEST_F(Profiles, BulgedPolylineMatchesAnIndependentDxfLibrary) {
    const fs::path file = dir_ / "ezdxf.dxf";
    // The polyline is closed, so its four vertices give four segments, the last running from (10,
    // 30) back to the first vertex. The bulge of -0.41421... is minus the tangent of 22.5 degrees,
    // a clockwise quarter circle. For the middle angle a full turn is added when the end angle is
    // below the start: 350 and 10 give (350 + 10 + 360) / 2 = 360, not 180.
    const std::string script =
        "import ezdxf, math, sys\n"
        "from ezdxf.math import bulge_to_arc, Vec2\n"
        "pts = [(0, 0, 0.5), (40, 0, -0.4142135623730951), (40, 25, 1.0), (10, 30, 0)]\n"
        "doc = ezdxf.new('R2000'); msp = doc.modelspace()\n"
        "msp.add_lwpolyline([(x, y, 0, 0, b) for x, y, b in pts], format='xyseb', close=True)\n"
        "doc.saveas(sys.argv[1])\n"
        "for i, (x, y, b) in enumerate(pts):\n"
        "    if abs(b) < 1e-9: continue\n"
        "    x1, y1, _ = pts[(i + 1) % len(pts)]\n"
        "    c, a0, a1, r = bulge_to_arc(Vec2(x, y), Vec2(x1, y1), b)\n"
        "    am = (a0 + a1) / 2 if a1 >= a0 else (a0 + a1 + 2 * math.pi) / 2\n"
        "    print(i, repr(c.x + r * math.cos(am)), repr(c.y + r * math.sin(am)))\n";
    const fs::path py = dir_ / "make.py";
    std::ofstream(py) << script;
    std::istringstream answer(morvel::test::run_program({morvel::test::SYSTEM_PYTHON, py.string(), file.string()}, false).output);
    std::map<int, Point> want;
    int i;
    double x, y;
    while (answer >> i >> x >> y) want[i] = {x, y};
    // The script prints one line for each vertex with a bulge, three in all. Without this check an
    // interpreter lacking ezdxf would leave the map empty and the comparison loop below would test
    // nothing.
    ASSERT_EQ(want.size(), 3u) << "ezdxf did not answer";

    const auto segs = ml::_parse_entities(file).segs;
    ASSERT_EQ(segs.size(), 4u);
    // The printed vertex number serves as the segment index, because a polyline gives its segments
    // in vertex order, one starting at each vertex.
    for (const auto& [idx, mid] : want) {
        ASSERT_EQ(segs[idx].kind, "arc3") << idx;
        expect_point(segs[idx].points[1], mid, 1e-9);
    }
    EXPECT_EQ(segs[3].kind, "line");
}

TEST_F(Profiles, EntityConversionRules) {
    const std::string body =
        // open polyline, 3 vertices: 2 segments; 20/42 before the first 10 ignored
        "0\nLWPOLYLINE\n20\n99\n42\n1\n10\n0\n10\n1\n20\n1\n10\n2\n20\n0\n"
        // same, flag 3 (odd): closed, 3 segments
        "0\nLWPOLYLINE\n70\n3\n10\n0\n20\n0\n10\n1\n20\n1\n10\n2\n20\n0\n"
        // LINE without 21: skipped; next LINE with two 10 pairs: the later wins
        "0\nLINE\n10\n0\n20\n0\n11\n1\n"
        "0\nLINE\n10\n5\n10\n7\n20\n0\n11\n8\n21\n0\n"
        // ignored entity types
        "0\nCIRCLE\n10\n0\n20\n0\n40\n5\n"
        "0\nPOLYLINE\n0\nVERTEX\n10\n0\n20\n0\n0\nSEQEND\n"
        "0\nSPLINE\n10\n0\n20\n0\n";
    // This section holds a LINE of its own ahead of ENTITIES. If block content were read, there
    // would be seven segments instead of six.
    const std::string blocks = "0\nSECTION\n2\nBLOCKS\n0\nBLOCK\n" + line(50, 50, 60, 60) + "0\nENDBLK\n0\nENDSEC\n";
    const auto segs = ml::_parse_entities(write("e.dxf", entities(body, blocks))).segs;
    // The open polyline gives segments 0 and 1, the closed one 2 to 4, and the second LINE gives
    // 5. The LINE without a 21 and the other entity types add none. If the 42 ahead of the first
    // vertex had been kept, segment 0 would be an arc.
    ASSERT_EQ(segs.size(), 6u);
    EXPECT_EQ(segs[0], (Segment{"line", {{0, 0}, {1, 1}}})) << "a vertex without 20 has y 0";
    EXPECT_EQ(segs[1], (Segment{"line", {{1, 1}, {2, 0}}}));
    EXPECT_EQ(segs[4], (Segment{"line", {{2, 0}, {0, 0}}})) << "the closing segment comes last";
    EXPECT_EQ(segs[5], (Segment{"line", {{7, 0}, {8, 0}}}));

    // The last entity survives only when a "0" pair follows it.
    EXPECT_EQ(ml::_parse_entities(write("end1.dxf", "2\nENTITIES\n" + line(0, 0, 1, 1))).segs.size(), 0u);
    // Both texts open the section with the 2/ENTITIES pair alone, without 0/SECTION before it.
    // They differ only in the closing 0/EOF, the pair that completes the pending LINE.
    EXPECT_EQ(ml::_parse_entities(write("end2.dxf", "2\nENTITIES\n" + line(0, 0, 1, 1) + "0\nEOF\n")).segs.size(), 1u);
    // A section opened again after its end appends; a closed polyline of one
    // vertex gives one zero-length segment.
    const auto reopened = ml::_parse_entities(write(
        "re.dxf", entities(line(0, 0, 1, 1)) + "2\nENTITIES\n0\nLWPOLYLINE\n70\n1\n10\n3\n20\n4\n0\nENDSEC\n"));
    ASSERT_EQ(reopened.segs.size(), 2u);
    // In a closed polyline of one vertex, the next vertex is the vertex itself. The reader keeps
    // the resulting segment; removing zero-length lines is left to _heal.
    EXPECT_EQ(reopened.segs[1], (Segment{"line", {{3, 4}, {3, 4}}}));
    // A polyline value that is not a number ends the read.
    EXPECT_THROW(ml::_parse_entities(write("bad.dxf", entities("0\nLWPOLYLINE\n10\n0\n20\nabc\n10\n1\n20\n1\n"))),
                 ml::ProfileError);
    EXPECT_EQ(ml::detail::parse_number("-1.5e+3"), -1500.0);
    EXPECT_EQ(ml::detail::parse_number(".5"), 0.5);
    EXPECT_EQ(ml::detail::parse_number("5."), 5.0);
    // The whole text has to be a number. "1,5" is refused rather than read as 1, and an exponent
    // needs digits in front of it.
    EXPECT_FALSE(ml::detail::parse_number("1,5"));
    EXPECT_FALSE(ml::detail::parse_number("e5"));
    EXPECT_FALSE(ml::detail::parse_number(""));
}

// ---- healing ------------------------------------------------------------------

Segment L(Point a, Point b) { return {"line", {a, b}}; }
// Healing moves only the two ends of an arc. The middle point m stays as given, even where an end
// shifts to a shared point.
Segment A(Point a, Point m, Point b) { return {"arc3", {a, m, b}}; }

// Each expected list holds the surviving input segments in their order, followed by the closing
// lines. Order and direction count, since the lists are compared with ==.
TEST(ProfileHealing, Cases) {
    struct Case {
        const char* what;
        std::vector<Segment> in;
        double tol;
        std::vector<Segment> out;
    };
    // In the arc pair the middle points are no part of the duplicate test, so the second arc goes
    // and both ends are left open. The lone diagonal keeps its closing line because duplicates are
    // removed before closing. In the tie case (1, 0) and (-1, 0) are both 1 away from (0, 0), and
    // (1, 0) was used first. In the last case (0.045, 0) is 0.035 from (0.08, 0) but welds to (0,
    // 0), 0.045 away, which was stored earlier.
    const Case cases[] = {
        {"rectangle with 0.004 cm gaps welds onto shared corners",
         {L({0, 0}, {2, 0}), L({2.004, 0}, {2, 1}), L({2, 1.003}, {0, 1}), L({0.002, 1}, {0, 0.004})},
         0.05,
         {L({0, 0}, {2, 0}), L({2, 0}, {2, 1}), L({2, 1}, {0, 1}), L({0, 1}, {0, 0})}},
        {"open U gets one closing line",
         {L({0, 0}, {0, 1}), L({0, 1}, {2, 1}), L({2, 1}, {2, 0})},
         0.05,
         {L({0, 0}, {0, 1}), L({0, 1}, {2, 1}), L({2, 1}, {2, 0}), L({0, 0}, {2, 0})}},
        {"a line drawn twice stays once, first direction",
         {L({0, 0}, {1, 0}), L({1, 0}, {1, 1}), L({1, 0}, {0, 0}), L({1, 1}, {0, 0})},
         0.05,
         {L({0, 0}, {1, 0}), L({1, 0}, {1, 1}), L({1, 1}, {0, 0})}},
        {"two arcs on the same ends: second dropped, ends joined",
         {A({0, 0}, {1, 1}, {2, 0}), A({2, 0}, {1, -1}, {0, 0})},
         0.05,
         {A({0, 0}, {1, 1}, {2, 0}), L({0, 0}, {2, 0})}},
        {"a full circle stays without a closing line",
         {A({1, 0}, {-1, 0}, {1.00001, 0})},
         0.05,
         {A({1, 0}, {-1, 0}, {1, 0})}},
        {"a lone diagonal is closed over itself",
         {L({0, 0}, {1, 1})},
         0.05,
         {L({0, 0}, {1, 1}), L({0, 0}, {1, 1})}},
        {"nearest-first ties go to the earliest",
         {L({0, 0}, {0, 9}), L({0, 9}, {1, 0}), L({-1, 0}, {-1, 9}), L({-1, 9}, {5, 5})},
         0.05,
         {L({0, 0}, {0, 9}), L({0, 9}, {1, 0}), L({-1, 0}, {-1, 9}), L({-1, 9}, {5, 5}), L({0, 0}, {1, 0}),
          L({-1, 0}, {5, 5})}},
        {"first canonical point within tolerance wins, not the nearest",
         {L({0, 0}, {0, 1}), L({0.08, 0}, {0.08, 1}), L({0.045, 0}, {0.045, -1})},
         0.05,
         {L({0, 0}, {0, 1}), L({0.08, 0}, {0.08, 1}), L({0, 0}, {0.045, -1}), L({0, 1}, {0.08, 1}),
          L({0.08, 0}, {0.045, -1})}},
    };
    for (const auto& c : cases) EXPECT_EQ(ml::_heal(c.in, c.tol), c.out) << c.what;
    // The ends are about 0.014 apart, within the tolerance, so the line shrinks to zero length and
    // an empty list comes back.
    EXPECT_TRUE(ml::_heal({L({0, 0}, {0.01, 0.01})}, 0.05).empty());
}

// The healing rule as plainly written (quadratic): the fast healer must give
// exactly its result.
std::vector<Segment> reference_heal(const std::vector<Segment>& segs, double tol) {
    std::vector<Point> canon;
    // The search runs in the order of storing and stops at the first point within reach, so the
    // input order decides which points become shared corners. With a negative or NaN tolerance the
    // comparison is false for every point, and each end is stored as it is, even a repeated one.
    auto weld = [&](const Point& p) {
        for (const auto& q : canon)
            if (std::hypot(q.x - p.x, q.y - p.y) <= tol) return q;
        canon.push_back(p);
        return p;
    };
    std::vector<Segment> welded;
    for (const auto& seg : segs) {
        std::vector<Point> pts = seg.points;
        if (pts.empty()) continue;
        pts.front() = weld(pts.front());
        pts.back() = weld(pts.back());
        // Only lines are dropped when their ends meet. An arc whose ends weld together is a full
        // circle and has to stay.
        if (seg.kind == "line" && pts.front() == pts.back()) continue;
        welded.push_back({seg.kind, pts});
    }
    std::vector<Segment> out;
    std::vector<std::tuple<std::string, Point, Point>> keys;
    for (auto& seg : welded) {
        Point a = seg.points.front(), b = seg.points.back();
        // Sorting the ends makes the key independent of drawing direction, so (0, 0)-(1, 0) and
        // (1, 0)-(0, 0) count as one line. The kind is part of the key: a line and an arc on the
        // same ends both stay. The segment itself keeps its first direction.
        if (b < a) std::swap(a, b);
        auto key = std::make_tuple(seg.kind, a, b);
        if (std::find(keys.begin(), keys.end(), key) != keys.end()) continue;
        keys.push_back(key);
        out.push_back(seg);
    }
    // A list rather than a map, because the order of first use carries over to the open ends and
    // decides which one is joined first. A NaN point equals nothing, so each use of it gets an
    // entry of its own.
    std::vector<std::pair<Point, int>> uses;
    for (const auto& seg : out)
        for (const Point& p : {seg.points.front(), seg.points.back()}) {
            auto it = std::find_if(uses.begin(), uses.end(), [&](const auto& u) { return u.first == p; });
            if (it != uses.end())
                ++it->second;
            else
                uses.emplace_back(p, 1);
        }
    // A point used an odd number of times is an open end. The counts add up to two per segment, so
    // the number of odd points is even and the pairing below leaves none over.
    std::vector<Point> odd;
    for (const auto& [p, n] : uses)
        if (n % 2 == 1) odd.push_back(p);
    // The earliest open end is joined to the nearest of the others, and both leave the list. This
    // is not a search for the closest pair overall. The strict comparison keeps the earlier point
    // on a tie, and when the first distance is NaN no later one can replace it.
    while (odd.size() >= 2) {
        const Point a = odd.front();
        odd.erase(odd.begin());
        std::size_t best = 0;
        double best_d = std::hypot(odd[0].x - a.x, odd[0].y - a.y);
        for (std::size_t i = 1; i < odd.size(); ++i) {
            const double d = std::hypot(odd[i].x - a.x, odd[i].y - a.y);
            if (d < best_d) best = i, best_d = d;
        }
        out.push_back({"line", {a, odd[best]}});
        odd.erase(odd.begin() + static_cast<std::ptrdiff_t>(best));
    }
    return out;
}

TEST(ProfileHealing, FastHealerMatchesThePlainRule) {
    // Ends on a coarse lattice with small jitter: many welds, duplicates,
    // zero-length lines and equal distances between open ends.
    std::mt19937 gen(7);
    std::uniform_int_distribution<int> cell(0, 12);
    std::uniform_int_distribution<int> jitter(-3, 3);
    std::uniform_int_distribution<int> kind(0, 3);
    // Lattice points are 0.1 apart with up to 0.03 of jitter on each axis. Two points of one cell
    // can thus differ by as much as 0.06 on an axis, so at a tolerance of 0.05 some of them weld
    // and others don't. The braces fix the order of the draws, x before y.
    auto point = [&] { return Point{cell(gen) * 0.1 + jitter(gen) * 0.01, cell(gen) * 0.1 + jitter(gen) * 0.01}; };
    const double nan = std::nan(""), inf = INFINITY;
    for (int round = 0; round < 300; ++round) {
        std::vector<Segment> segs;
        const int n = 1 + round % 60;
        for (int i = 0; i < n; ++i) {
            const Point a = point(), b = point();
            if (kind(gen) == 0)
                segs.push_back(A(a, point(), b));
            else
                segs.push_back(L(a, b));
        }
        // The special segments return every 25 rounds and the tolerances every 8. The two numbers
        // share no factor, so within 200 rounds each special segment meets each tolerance: the NaN
        // line gets 0.05 in round 0, 0.0 in round 25 and 0.1 in round 50.
        if (round % 25 == 0) segs.push_back(L({nan, 0}, {0.3, 0.3}));
        if (round % 25 == 1) segs.push_back(L({inf, 0}, {0.3, -inf}));
        // Negative and positive zero compare equal but differ in their bits, so this line shows
        // whether both healers keep the same first-seen point.
        if (round % 25 == 2) segs.push_back(L({-0.0, 0.0}, {0.0, 0.5}));
        const double tols[] = {0.05, 0.0, 0.1, 0.3, -1.0, nan, inf, 1e308};
        const double tol = tols[round % 8];
        const auto got = ml::_heal(segs, tol);
        const auto want = reference_heal(segs, tol);
        ASSERT_EQ(got.size(), want.size()) << "round " << round << " tol " << tol;
        for (std::size_t i = 0; i < got.size(); ++i) {
            ASSERT_EQ(got[i].kind, want[i].kind) << "round " << round << " segment " << i;
            ASSERT_EQ(got[i].points.size(), want[i].points.size());
            for (std::size_t k = 0; k < got[i].points.size(); ++k) {
                // The == of Point would reject two equal NaNs and accept -0.0 for 0.0. Comparing
                // bytes settles both, and works because a Point is two doubles with no padding
                // between them.
                const Point& g = got[i].points[k];
                const Point& w = want[i].points[k];
                // Bit-equal, NaN included.
                ASSERT_EQ(std::memcmp(&g, &w, sizeof g), 0) << "round " << round << " segment " << i;
            }
        }
    }
}

// ---- loading ------------------------------------------------------------------

TEST_F(Profiles, FrameExtentsAndHealing) {
    // Millimetres (no header): x 10..30, y -5..0.
    const auto p = write("frame.dxf", entities(line(10, 0, 30, 0) + line(30, 0, 30, -5) + line(30, -5, 20, -5) +
                                               line(20, -5, 10, 0)));
    // The frame starts at the smallest x and the largest y, and v grows downward. At 0.1 cm per
    // unit, (30, -5) becomes ((30 - 10) * 0.1, (0 + 5) * 0.1) = (2.0, 0.5), which is also the
    // reach and the depth.
    const auto prof = ml::load_profile(p);
    EXPECT_NEAR(prof.reach_cm, 2.0, 1e-12);
    EXPECT_NEAR(prof.depth_cm, 0.5, 1e-12);
    ASSERT_EQ(prof.segments.size(), 4u) << "a closed drawing gets no added line";
    expect_point(prof.segments[0].points[0], {0, 0});
    expect_point(prof.segments[1].points[1], {2.0, 0.5});
    expect_point(prof.segments[2].points[1], {1.0, 0.5});
}

TEST_F(Profiles, LoaderErrors) {
    // Returns the loader's message, or "no error" when the load succeeds, so a missing exception
    // shows up as a text mismatch. An exception of another type passes through and fails the test.
    auto message = [](const fs::path& p) -> std::string {
        try {
            ml::load_profile(p);
        } catch (const ml::ProfileError& e) {
            return e.what();
        }
        return "no error";
    };
    const fs::path missing = dir_ / "missing.dxf";
    EXPECT_EQ(message(missing), "profile DXF not found: " + missing.string());
    const auto flat = write("flat.dxf", entities(line(0, 0, 10, 0)));
    EXPECT_EQ(message(flat), "degenerate profile extents in " + flat.string());
    const auto upright = write("upright.dxf", entities(line(4, 0, 4, -6) + line(4, -6, 4, -2)));
    EXPECT_EQ(message(upright), "degenerate profile extents in " + upright.string());
    const auto empty = write("empty.dxf", dxf({{"0", "SECTION"}, {"2", "HEADER"}, {"0", "ENDSEC"}, {"0", "EOF"}}));
    EXPECT_EQ(message(empty), "no LINE/ARC/LWPOLYLINE entities in " + empty.string());
    // Both extents are 0.03 cm, so the degenerate check lets the drawing through. The line is
    // about 0.042 cm long, below the default tolerance of 0.05, and healing removes it.
    const auto tiny = write("tiny.dxf", entities(line(0, 0, 0.3, 0.3)));
    EXPECT_EQ(message(tiny), "profile healed to nothing in " + tiny.string());
    // Overflowing numbers and points that cannot be worked out are refused.
    const std::string arc_head = "0\nARC\n8\n0\n10\n0\n20\n0\n";
    // 1e999 and 1e400 are too large for a double and are refused as values. The other cases have
    // finite values but an overflowing result: centre plus radius and the width of the extent both
    // reach 3.4e308, and a bulge of 1e308 on a chord of about 7 puts the middle point some 3.5e308
    // away.
    const struct {
        const char* what;
        std::string body;
        const char* says;
    } overflow[] = {
        {"line end", "0\nLINE\n8\n0\n10\n0\n20\n0\n11\n1e999\n21\n5\n", "non-finite LINE value (group code 11)"},
        {"arc radius", arc_head + "40\n-1e999\n50\n0\n51\n90\n", "non-finite ARC value (group code 40)"},
        {"arc angle", arc_head + "40\n5\n50\n1e999\n51\n90\n", "non-finite ARC value (group code 50)"},
        {"arc points", "0\nARC\n8\n0\n10\n1.7e308\n20\n0\n40\n1.7e308\n50\n0\n51\n90\n",
         "ARC point out of range"},
        {"polyline vertex", "0\nLWPOLYLINE\n8\n0\n90\n2\n10\n0\n20\n1e400\n10\n5\n20\n5\n",
         "non-finite LWPOLYLINE value (group code 20)"},
        {"polyline bulge", "0\nLWPOLYLINE\n8\n0\n90\n2\n10\n0\n20\n0\n42\n1e999\n10\n5\n20\n5\n",
         "non-finite LWPOLYLINE value (group code 42)"},
        {"bulge point", "0\nLWPOLYLINE\n8\n0\n90\n2\n10\n0\n20\n0\n42\n1e308\n10\n5\n20\n5\n",
         "LWPOLYLINE point out of range"},
        {"extent", "0\nLINE\n8\n0\n10\n-1.7e308\n20\n0\n11\n1.7e308\n21\n5\n", "profile extents out of range"},
    };
    for (const auto& c : overflow) {
        const auto p = write("overflow.dxf", entities(c.body));
        const std::string got = message(p);
        EXPECT_NE(got.find(c.says), std::string::npos) << c.what << ": " << got;
        EXPECT_NE(got.find(p.string()), std::string::npos) << c.what << ": " << got;
    }
    // An entry that cannot be read as a file is refused like a missing one.
    fs::create_directory(dir_ / "folder.dxf");
    // The entry exists, so the message is "unreadable" and not "not found".
    EXPECT_EQ(message(dir_ / "folder.dxf"), "profile DXF unreadable: " + (dir_ / "folder.dxf").string());
}

TEST_F(Profiles, NamesAndTheFolderBoundary) {
    write("B.dxf", entities(line(0, 0, 10, 5)));
    write("a.DXF", entities(line(0, 0, 10, 5)));
    write("c.txt", "x");
    // Character codes put "B" (66) before "a" (97), where an alphabetical order would swap them.
    EXPECT_EQ(ml::profile_names(dir_), (std::vector<std::string>{"B", "a"}));
    EXPECT_TRUE(ml::profile_names(dir_ / "nope").empty());

    EXPECT_TRUE(ml::profile_path(dir_, "B"));
    // The file is a.DXF, so on a case-sensitive file system the name has to be matched against the
    // folder's entries; adding ".dxf" to it would find nothing.
    EXPECT_NO_THROW(ml::load_named_profile(dir_, "a"));
    // Names that reach outside the folder are never loaded.
    const fs::path outside = dir_ / "outside";
    fs::create_directory(outside);
    const fs::path secret = outside / "secret.dxf";
    std::ofstream(secret) << entities(line(0, 0, 10, 5));
    fs::create_directory(dir_ / "profiles");
    fs::copy_file(dir_ / "B.dxf", dir_ / "profiles" / "B.dxf");
    fs::create_symlink(secret, dir_ / "profiles" / "link.dxf");
    const fs::path folder = dir_ / "profiles";
    // Joining a folder with an absolute path gives the absolute path alone, so that name would
    // leave the folder without any "..". "link" is listed in the folder but its target lies
    // outside, and "B.dxf" fails because names carry no extension.
    for (const std::string& name : std::vector<std::string>{"../outside/secret", (outside / "secret").string(), "link", "B.dxf", "", "missing"})
        EXPECT_FALSE(ml::profile_path(folder, name)) << name;
    EXPECT_TRUE(ml::profile_path(folder, "B"));
    try {
        // The message repeats the name as it was asked for and shows no resolved path. If the call
        // returned normally, ADD_FAILURE would report it.
        ml::load_named_profile(folder, "../outside/secret");
        ADD_FAILURE() << "loaded a file outside the folder";
    } catch (const ml::ProfileError& e) {
        EXPECT_EQ(std::string(e.what()), "profile DXF not found: ../outside/secret");
    }
}

}  // namespace

namespace {

// The profiles the add-in ships, one per routed door style.
const std::vector<std::string> kShipped = {"AROSA", "Boston", "EMPTYSQRT", "RoundedShaker", "Tokyo"};

fs::path shipped_folder() { return fs::path(MORVEL_SOURCE_DIR) / "resources" / "mouldlines"; }

TEST(ShippedProfiles, EveryStyleLoadsClosedInsideTheSlab) {
    const auto names = ml::profile_names(shipped_folder());
    // Only the presence of the shipped names is required; further profiles in the folder don't
    // fail the test.
    for (const auto& n : kShipped) EXPECT_NE(std::find(names.begin(), names.end(), n), names.end()) << n;
    for (const auto& name : kShipped) {
        SCOPED_TRACE(name);
        const auto prof = ml::load_named_profile(shipped_folder(), name);
        EXPECT_GT(prof.reach_cm, 0.5);
        EXPECT_GT(prof.depth_cm, 0.3);
        EXPECT_LE(prof.depth_cm, 0.6 + 1e-9) << "no deeper than the route depth";
        // Exact coordinates can serve as keys because healing puts welded ends on the very same
        // point. An even count at every point means that no end is left open.
        std::map<Point, int> ends;
        for (const auto& s : prof.segments) {
            ++ends[s.points.front()];
            ++ends[s.points.back()];
            for (const auto& p : s.points) {
                // Every listed point lies in the slab: v >= 0 below the face.
                EXPECT_GE(p.y, -1e-12);
                EXPECT_GE(p.x, -1e-12);
            }
        }
        for (const auto& [p, n] : ends) EXPECT_EQ(n % 2, 0) << "(" << p.x << ", " << p.y << ")";
    }
    // The half-round groove bows into the slab (the DXF arc runs
    // counter-clockwise from 180 to 360 degrees).
    const auto tokyo = ml::load_named_profile(shipped_folder(), "Tokyo");
    // The middle of an arc from 180 to 360 degrees lies at 270, its lowest point in the drawing.
    // The frame turns y over, so that point gets the largest v, 0.4, equal to the depth.
    ASSERT_EQ(tokyo.segments.front().kind, "arc3");
    expect_point(tokyo.segments.front().points[1], {0.4, 0.4}, 1e-12);
    EXPECT_NEAR(tokyo.depth_cm, 0.4, 1e-12);
}

TEST(ShippedProfiles, FilesAreStrictR12ForAnIndependentReader) {
    const std::string script = "import sys, ezdxf\n"
                      "from ezdxf import recover\n"
                      "for p in sys.argv[1:]:\n"
                      "    doc = ezdxf.readfile(p)\n"
                      "    assert doc.dxfversion == 'AC1009', doc.dxfversion\n"
                      "    assert open(p).read().rstrip().endswith('EOF'), 'no EOF marker'\n"
                      "    ents = [e.dxftype() for e in doc.modelspace()]\n"
                      "    assert ents and set(ents) <= {'LINE', 'ARC'}, ents\n"
                      "    print(len(ents))\n";
    // With -c, Python puts "-c" in sys.argv[0], so the script finds the file paths from
    // sys.argv[1] on.
    std::vector<std::string> argv = {morvel::test::SYSTEM_PYTHON, "-c", script};
    for (const auto& n : kShipped) argv.push_back((shipped_folder() / (n + ".dxf")).string());
    std::istringstream answer(morvel::test::run_program(argv).output);
    std::vector<int> counts;
    int c;
    while (answer >> c) counts.push_back(c);
    // A failed assert ends the script at that file, so fewer counts than profiles come back.
    ASSERT_EQ(counts.size(), kShipped.size()) << "ezdxf refused a shipped profile";
    for (std::size_t i = 0; i < kShipped.size(); ++i) {
        // Entities and segments can be compared one to one because the script admits only LINE and
        // ARC, which give one segment each; a polyline could give several.
        const auto raw = ml::_parse_entities(shipped_folder() / (kShipped[i] + ".dxf"));
        EXPECT_EQ(static_cast<int>(raw.segs.size()), counts[i]) << kShipped[i] << ": every entity is read";
    }
}

}  // namespace

TEST(ShippedProfiles, HealAsThePlainRuleDoes) {
    for (const auto& name : kShipped) {
        const auto raw = ml::_parse_entities(*ml::profile_path(shipped_folder(), name));
        // The segments are still in drawing units here, and so are the tolerances. For a drawing
        // at 0.1 cm per unit, 0.5 corresponds to the loader's default of 0.05 cm; the other two
        // weld less and more than that.
        for (double tol : {0.5, 0.05, 2.0}) EXPECT_EQ(ml::_heal(raw.segs, tol), reference_heal(raw.segs, tol)) << name;
    }
}
