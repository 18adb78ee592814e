// CTest label: host_post
// The stand-in post processor's writer on small toolpaths written by hand:
// the whole file as a controller reads it, inches, arcs of more than half a
// turn and arcs that round to nothing, comments that stay comments, and the
// programs no machine could run.
#include <gtest/gtest.h>

#include <cmath>
#include <sstream>

#include "host/base.h"
#include "host/cam/rs274.h"

namespace {

using host::cam::detail::comment_text;
using host::cam::detail::PostedOperation;
using host::cam::detail::PostedProgram;
using host::cam::detail::write_rs274;
namespace motion = host::cam::motion;
using motion::Feed;
using motion::MoveKind;

// The centre defaults to 0 rather than being left unset because write_rs274 demands finite cx and
// cy of each move, lines and rapids included. A Rapid move gets Feed::Rapid whatever f says.
motion::Move mv(MoveKind k, double x, double y, double z, Feed f = Feed::Cutting, double cx = 0, double cy = 0) {
    motion::Move m;
    m.kind = k;
    m.end = {x, y, z};
    m.cx = cx, m.cy = cy;
    m.feed = k == MoveKind::Rapid ? Feed::Rapid : f;
    return m;
}

// Three operations on two tools, enough to show a tool change and an operation that keeps the tool
// before it. The program holds pointers into this object (tools and toolpaths), so it must not
// outlive the Fixture, and a copied Fixture would still point into the first one.
struct Fixture {
    // Only the addresses matter: write_rs274 compares op.tool with the tool loaded before and
    // never reads through it.
    int drill = 0, mill = 0;  // tool identities
    motion::Toolpath a, b, c;
    PostedProgram program;

    Fixture() {
        a.start = {1, 2, 2.5};
        a.moves = {mv(MoveKind::Rapid, 1, 2, 1.5), mv(MoveKind::Line, 1, 2, -1.2, Feed::Plunge),
                   mv(MoveKind::Line, 1, 2, 1.5, Feed::Plunge), mv(MoveKind::Rapid, 1, 2, 2.5)};
        b.start = {0, 0, 2.5};
        b.moves = {mv(MoveKind::Rapid, 0, 0, 1.5), mv(MoveKind::Line, 0, 0, -0.5, Feed::Plunge),
                   mv(MoveKind::Line, 3, 0, -0.5), mv(MoveKind::ArcCCW, 4, 1, -0.5, Feed::Cutting, 3, 1),
                   mv(MoveKind::Line, 4, 1, 1.5, Feed::Plunge), mv(MoveKind::Rapid, 4, 1, 2.5)};
        c.start = {5, 5, 2.5};
        // Starts at 2.5 cm, the height where b ends, and with the same tool. The link between them
        // is therefore a single sideways rapid, with no Z line and no tool block.
        c.moves = {mv(MoveKind::Rapid, 5, 5, 1.5), mv(MoveKind::Rapid, 5, 5, 2.5)};
        program.number = "101";
        program.comment = "Oak (3) sheet";
        // The feeds are cutting first, then plunge, in cm/min: {500, 150} comes out as F5000.0 and
        // F1500.0 in millimetres.
        program.operations = {{"Drill 5", &drill, 8, 4500, {100, 100}, 2.5, &a},
                              {"Cutout", &mill, 4, 18000, {500, 150}, 2.5, &b},
                              {"Cutout 2", &mill, 4, 18000, {500, 150}, 2.5, &c}};
    }
};

// The newline that ends the text adds no empty last element, so the indices count the written
// lines.
std::vector<std::string> lines_of(const std::string& text) {
    std::vector<std::string> v;
    std::istringstream in(text);
    for (std::string l; std::getline(in, l);) v.push_back(l);
    return v;
}

TEST(Rs274Writer, WritesTheWholeProgramToolBlockByToolBlock) {
    Fixture f;
    // "G0 Z25.0000" stands on both sides of each tool change: first the rise to clearance, then
    // the link to the start. The height counts as unknown after M6, so it is written again
    // although the number is the same.
    const char* expected =
        "%\n"
        "(Program 101)\n"
        "(Oak [3] sheet)\n"
        "G17 G90 G40 G49 G80\n"
        "G21\n"
        "(Drill 5)\n"
        "G0 Z25.0000\n"
        "T8 M6\n"
        "G43 H8\n"
        "M3 S4500\n"
        "G0 Z25.0000\n"
        "G0 X10.0000 Y20.0000\n"
        "G0 X10.0000 Y20.0000 Z15.0000\n"
        "G1 X10.0000 Y20.0000 Z-12.0000 F1000.0\n"
        "G1 X10.0000 Y20.0000 Z15.0000 F1000.0\n"
        "G0 X10.0000 Y20.0000 Z25.0000\n"
        "(Cutout)\n"
        "G0 Z25.0000\n"
        "T4 M6\n"
        "G43 H4\n"
        "M3 S18000\n"
        "G0 Z25.0000\n"
        "G0 X0.0000 Y0.0000\n"
        "G0 X0.0000 Y0.0000 Z15.0000\n"
        "G1 X0.0000 Y0.0000 Z-5.0000 F1500.0\n"
        "G1 X30.0000 Y0.0000 Z-5.0000 F5000.0\n"
        "G3 X40.0000 Y10.0000 Z-5.0000 I0.0000 J10.0000 F5000.0\n"
        "G1 X40.0000 Y10.0000 Z15.0000 F1500.0\n"
        "G0 X40.0000 Y10.0000 Z25.0000\n"
        "(Cutout 2)\n"
        "G0 X50.0000 Y50.0000\n"
        "G0 X50.0000 Y50.0000 Z15.0000\n"
        "G0 X50.0000 Y50.0000 Z25.0000\n"
        "M5\n"
        "M30\n"
        "%\n";
    EXPECT_EQ(write_rs274(f.program), expected);

    // Inches: G20, lengths and feeds over 2.54; no comment line without a comment.
    f.program.inches = true;
    f.program.comment.clear();
    const auto inch = lines_of(write_rs274(f.program));
    EXPECT_EQ(inch[2], "G17 G90 G40 G49 G80");
    EXPECT_EQ(inch[3], "G20");
    // The drill's plunge: 1, 2 and -1.2 cm over 2.54 give 0.3937, 0.7874 and -0.4724, and 100
    // cm/min gives 39.37. Feeds have two decimals in inches and one in millimetres.
    EXPECT_NE(std::find(inch.begin(), inch.end(), "G1 X0.3937 Y0.7874 Z-0.4724 F39.37"), inch.end());
}

TEST(Rs274Writer, ArcsOverHalfATurnGoInTwoPiecesAndArcsOfNoLengthAsLines) {
    Fixture f;
    motion::Toolpath p;
    p.start = {1, 0, 0};
    // At a radius of 1 cm the missing 1e-7 rad is a gap of 1e-6 mm, far below the 4 decimals
    // written, so both ends of such an arc get the same coordinates.
    const double a = 2 * 3.14159265358979323846 - 1e-7;  // all but a full turn
    p.moves = {
        // Three quarters of a helix down 3 mm: halves at 135 degrees.
        mv(MoveKind::ArcCCW, 0, -1, -0.3, Feed::Plunge, 0, 0),
        // An arc so short that its ends meet after rounding: a full turn to a
        // controller, so a line.
        mv(MoveKind::ArcCCW, std::cos(-3.14159265358979323846 / 2 + 1e-6), std::sin(-3.14159265358979323846 / 2 + 1e-6),
           -0.3, Feed::Cutting, 0, 0),
        // Nearly a whole turn back to where it started.
        mv(MoveKind::ArcCCW, std::cos(-3.14159265358979323846 / 2 + 1e-6 + a), std::sin(-3.14159265358979323846 / 2 + 1e-6 + a),
           -0.3, Feed::Cutting, 0, 0),
    };
    f.program.operations = {{"Helix", &f.mill, 4, 18000, {500, 150}, 2.5, &p}};
    const auto l = lines_of(write_rs274(f.program));
    // The link's last line, since the unknown height makes it write Z before X and Y. The lines
    // after it are the toolpath's own moves, one per line or arc piece.
    auto at = std::find(l.begin(), l.end(), "G0 X10.0000 Y0.0000");
    ASSERT_NE(at, l.end());
    EXPECT_EQ(*(at + 1), "G3 X-7.0711 Y7.0711 Z-1.5000 I-10.0000 J0.0000 F1500.0");
    EXPECT_EQ(*(at + 2), "G3 X0.0000 Y-10.0000 Z-3.0000 I7.0711 J-7.0711 F1500.0");
    // The end lies 1e-5 mm from where the tool stands and rounds onto it, so arc_piece takes its
    // G1 branch. The feed is now the cutting feed, as this move asks for.
    EXPECT_EQ(*(at + 3), "G1 X0.0000 Y-10.0000 Z-3.0000 F5000.0");
    // The near full turn is cut at its half, opposite the start. Either piece alone has two
    // distinct ends, which the whole arc would not have after rounding.
    EXPECT_EQ(*(at + 4), "G3 X0.0000 Y10.0000 Z-3.0000 I0.0000 J10.0000 F5000.0");
    EXPECT_EQ(*(at + 5), "G3 X0.0000 Y-10.0000 Z-3.0000 I0.0000 J-10.0000 F5000.0");
    EXPECT_EQ(*(at + 6), "M5");
}

TEST(Rs274Writer, CommentsStayPlainAsciiComments) {
    // Some literals are split because a hex escape takes in every hex digit that follows: unsplit,
    // the 5 after \x98 or the e after \x9f would become part of the escape. In the last case a
    // digit, not a comma, follows the first word and its blank, so no dash is added.
    const std::pair<const char*, const char*> cases[] = {
        {"Sheet (3)", "Sheet [3]"},
        {"Drill \xc3\x98" "5 mm", "Drill D5 mm"},
        {"40\xc3\x97" "60, 90\xc2\xb0", "40x60, 90deg"},
        {"Gr\xc3\xbc\xc3\x9f" "e", "Gr??e"},
        {"bad \xff byte", "bad ? byte"},
        {"two\nlines\r\tG0 Z-50", "two lines  G0 Z-50"},
        // A word and a comma open a controller's command (a log file, a
        // message, a probe file): such a text is kept behind a dash.
        {"LOGOPEN,/home/shop/.profile", "- LOGOPEN,/home/shop/.profile"},
        {"  msg , hello", "-   msg , hello"},
        {"Kitchen, sheet 1", "- Kitchen, sheet 1"},
        {"Sheet 1, file 2", "Sheet 1, file 2"},
    };
    for (const auto& [in, out] : cases) EXPECT_EQ(comment_text(in), out) << in;
    EXPECT_EQ(comment_text(std::string(300, 'a')).size(), 200u);
}

TEST(Rs274Writer, RefusesProgramsNoMachineCouldRun) {
    // One way to spoil a valid program, with a part of the message that must come back. Where the
    // part has a quoted name, it also checks that the refusal points at the right operation.
    struct Case {
        const char* why;
        std::function<void(PostedProgram&)> spoil;
        const char* says;
    };
    const Case cases[] = {
        {"no operation", [](PostedProgram& p) { p.operations.clear(); }, "no operation"},
        {"tool number 0", [](PostedProgram& p) { p.operations[1].tool_number = 0; }, "'Cutout' uses a tool without a number"},
        {"no spindle speed", [](PostedProgram& p) { p.operations[0].spindle_rpm = 0; }, "spindle speed"},
        {"no plunge feed", [](PostedProgram& p) { p.operations[0].feeds.plunge = 0; }, "cutting and plunge feeds"},
        {"no toolpath", [](PostedProgram& p) { p.operations[2].path = nullptr; }, "'Cutout 2' has no toolpath"},
        {"a coordinate that is no number", [](PostedProgram& p) { p.operations[2].clearance = std::nan(""); },
         "not a number"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        // A new Fixture for each case, so that one case's damage cannot cause the refusal expected
        // of the next.
        Fixture f;
        c.spoil(f.program);
        try {
            write_rs274(f.program);
            // Reached only if nothing was thrown. It records the failure without leaving the loop,
            // so the remaining cases still run.
            ADD_FAILURE() << "posted";
        } catch (const host::HostError& e) {
            EXPECT_EQ(e.kind(), host::ErrorKind::Failed);
            // A search rather than a comparison, since the message starts with "cannot post: " and
            // may go on after the part looked for.
            EXPECT_NE(std::string(e.what()).find(c.says), std::string::npos) << e.what();
        }
    }
}

}  // namespace
