// CTest label: output_docs
#include "orvane/dxf.h"

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <limits>
#include <string>
#include <vector>

#include "testing/testing.h"
#include "util/files.h"
#include "util/format.h"
#include "util/text.h"

#pragma GCC diagnostic ignored "-Wmissing-field-initializers"

namespace dxf = orvane::dxf;
using ordered_json = util::OrderedJson;

namespace {

// Derives the expected file bytes from the in-memory text, so that one literal serves both checks:
// "0\nSECTION" becomes "0\r\nSECTION". The input must hold bare line feeds only, since a "\r\n"
// passed in would come out as "\r\r\n".
std::string crlf(const std::string& s) {
    std::string out;
    for (char c : s) {
        if (c == '\n') out += '\r';
        out += c;
    }
    return out;
}

// Stops just short of the layer table's group 70, because that count and all that follows depend
// on the entities. Each test appends its own tail, "70\n1\n..." for one layer or "70\n0\n..." for
// none.
const std::string kHead =
    "0\nSECTION\n2\nHEADER\n9\n$ACADVER\n1\nAC1009\n0\nENDSEC\n"
    "0\nSECTION\n2\nTABLES\n0\nTABLE\n2\nLAYER\n";

// The two sizes check each other: the text has 72 line feeds and each grows by one byte in the
// file, so 307 becomes 379. A change to the head or to the number of groups has to be carried into
// the literal and into both sizes.
TEST(DxfText, WorkedExampleByteForByte) {
    const std::string want =
        kHead +
        "70\n1\n0\nLAYER\n2\nOUTLINE\n70\n0\n62\n7\n6\nCONTINUOUS\n0\nENDTAB\n0\nENDSEC\n"
        "0\nSECTION\n2\nENTITIES\n"
        "0\nPOLYLINE\n8\nOUTLINE\n66\n1\n70\n0\n"
        "0\nVERTEX\n8\nOUTLINE\n10\n0.0\n20\n0.0\n30\n0.0\n"
        "0\nVERTEX\n8\nOUTLINE\n10\n100.5\n20\n20.25\n30\n0.0\n"
        "0\nSEQEND\n0\nENDSEC\n0\nEOF\n";
    // The polyline is open, hence the "70\n0" after its "66\n1"; a closed one writes 1 there. The
    // second vertex has fractions that need fewer than four decimals, so 100.5 and 20.25 come out
    // without padding.
    const std::vector<dxf::Entity> ents = {dxf::Polyline{"OUTLINE", {{0.0, 0.0}, {100.5, 20.25}}, false}};
    const std::string text = dxf::dxf_text(ents);
    EXPECT_EQ(text, want);
    EXPECT_EQ(text.size(), 307u);

    morvel::test::TempDir tmp("dxf_example");
    const auto& dir = tmp.path();
    auto path = dir / "sheet.dxf";
    EXPECT_EQ(dxf::write_dxf(path, ents), path);
    const std::string bytes = util::read_file(path);
    EXPECT_EQ(bytes, crlf(want));
    EXPECT_EQ(bytes.size(), 379u);
    EXPECT_EQ(bytes.substr(0, 12), "0\r\nSECTION\r\n");

    // The empty drawing: the layer table with count 0, no entities.
    dxf::write_dxf(path, {});
    // The second write goes to the same path, so 174 bytes also show that the longer drawing of
    // 379 bytes was replaced whole, with nothing left of its tail and nothing appended.
    const std::string empty = util::read_file(path);
    EXPECT_EQ(empty, crlf(kHead + "70\n0\n0\nENDTAB\n0\nENDSEC\n0\nSECTION\n2\nENTITIES\n0\nENDSEC\n0\nEOF\n"));
    EXPECT_EQ(empty.size(), 174u);
}

TEST(DxfText, LayersEntitiesAndColours) {
    // Five entities on four layers: DRILL_5MM is shared by a point and a polyline and gets one
    // table entry, GHOST belongs to a kind that is not drawn, and OUTLINE to a polyline without
    // points. The table is therefore expected to open with the count 4.
    const std::vector<dxf::Entity> ents = {
        dxf::Point{"DRILL_5MM", 1, 2},
        dxf::OtherEntity{"circle", "GHOST"},
        dxf::Polyline{"DRILL_5MM", {{0, 0}, {1, 0}, {1, 1}}, true},
        dxf::Polyline{"OUTLINE", {}, false},
        dxf::Text{"LABEL", 5, 6, 2.5, "Door"},
    };
    const std::string t = dxf::dxf_text(ents);
    // Three distinct layers, in order of first use, the other kind's included.
    EXPECT_NE(t.find("2\nLAYER\n70\n4\n0\nLAYER\n2\nDRILL_5MM\n70\n0\n62\n5\n6\nCONTINUOUS\n0\nLAYER\n2\nGHOST\n70\n0\n62\n7\n"),
              std::string::npos);
    // Cuts off the header and layer table, so the comparison below covers the entities section to
    // the end of the file. Were the marker absent, find would return npos and substr would throw,
    // failing the test.
    const std::string entities = t.substr(t.find("2\nENTITIES\n"));
    // GHOST has no entity here although the table lists it. The polyline without points still
    // writes its opening groups and a SEQEND, which keeps the sequence announced by group 66
    // complete.
    EXPECT_EQ(entities,
              "2\nENTITIES\n"
              "0\nPOINT\n8\nDRILL_5MM\n10\n1.0\n20\n2.0\n30\n0.0\n"
              "0\nPOLYLINE\n8\nDRILL_5MM\n66\n1\n70\n1\n"
              "0\nVERTEX\n8\nDRILL_5MM\n10\n0.0\n20\n0.0\n30\n0.0\n"
              "0\nVERTEX\n8\nDRILL_5MM\n10\n1.0\n20\n0.0\n30\n0.0\n"
              "0\nVERTEX\n8\nDRILL_5MM\n10\n1.0\n20\n1.0\n30\n0.0\n"
              "0\nSEQEND\n"
              "0\nPOLYLINE\n8\nOUTLINE\n66\n1\n70\n0\n0\nSEQEND\n"
              "0\nTEXT\n8\nLABEL\n10\n5.0\n20\n6.0\n30\n0.0\n40\n2.5\n1\nDoor\n"
              "0\nENDSEC\n0\nEOF\n");

    // DADO, ROUTE and DRILL count as prefixes, while OUTLINE and LABEL must match whole: "LABELS"
    // falls back to 7. Case matters too, so "drill_5mm" gets 7 and not 5.
    const std::vector<std::pair<std::string, int>> colours = {
        {"OUTLINE", 7}, {"LABEL", 3}, {"DADO_THRU", 1}, {"DADO_D6", 1}, {"ROUTE_D6", 30},
        {"DRILL_5MM", 5}, {"LABELS", 7}, {"drill_5mm", 7}, {"", 7},
    };
    for (const auto& [name, c] : colours) EXPECT_EQ(dxf::_layer_color(name), c) << name;
}

TEST(DxfText, NumberRule) {
    // 0.03125 is exact in binary, so it is a true tie and goes to the even digit, 0.0312. 0.00015
    // is stored slightly below its decimal text, so it is no tie and gives 0.0001, where a tie
    // would have given 0.0002. A negative value that rounds to zero keeps its sign, and very large
    // values switch to exponent form.
    const std::vector<std::pair<double, std::string>> cases = {
        {100.0, "100.0"},        {12.34567, "12.3457"}, {0.1 + 0.2, "0.3"},     {0.00001, "0.0"},
        {-0.00004, "-0.0"},      {-3.99999, "-4.0"},    {0.03125, "0.0312"},    {0.00015, "0.0001"},
        {12345678.123456, "12345678.1235"},             {1234.56785, "1234.5678"}, {1e16, "1e+16"},
        {0.0001, "0.0001"},
    };
    for (const auto& [v, want] : cases) EXPECT_EQ(dxf::_r(v), want) << v;
    // The type of the value selects the overload. An int is written bare, as flags and counts
    // need, while the same zero passed as a double would follow the coordinate rule and read
    // "0.0".
    EXPECT_EQ(dxf::_g(70, 0), "70\n0\n");
    EXPECT_EQ(dxf::_g(40, 2.5), "40\n2.5\n");
    EXPECT_EQ(dxf::_g(1, "x y"), "1\nx y\n");
    // Coordinates that differ beyond the fourth decimal are written alike.
    EXPECT_EQ(dxf::dxf_text({dxf::Point{"P", 1.00001, 2}}), dxf::dxf_text({dxf::Point{"P", 1.00004, 2}}));
}

// A line break inside a part name or layer would shift every later code and
// value; non-ASCII text is kept in memory and reduced to "?" in the file.
TEST(DxfText, ValuesStayOnOneLineAndTheFileIsAscii) {
    // The first name mixes the ASCII controls line feed, carriage return, tab and DEL with two
    // characters of several bytes that also break lines, U+0085 and U+2028. The third has
    // printable characters of two, three and four bytes, which must survive in memory.
    const std::vector<dxf::Entity> ents = {
        dxf::Text{"LABEL", 0, 0, 2, "Door\nLeft\r\tX\x7F" "\xC2\x85" "Y\xE2\x80\xA8Z"},
        dxf::Point{"DRILL\n5MM", 0, 0},
        dxf::Text{"LABEL", 0, 0, 2, "Caf\xC3\xA9 \xE2\x80\x94 \xF0\x9F\x94\xA8"},
    };
    const std::string t = dxf::dxf_text(ents);
    // One space stands for each character, not each byte. "\r\t" gives two spaces, DEL and the
    // two-byte U+0085 give two more, and the three-byte U+2028 gives a single one. Runs are not
    // merged.
    EXPECT_NE(t.find("\n1\nDoor Left  X  Y Z\n"), std::string::npos) << t;
    // The layer name is cleaned in the table (group 2) and again on the entity (group 8). Both
    // must give the same text, or the point would refer to a layer the table does not have.
    EXPECT_NE(t.find("\n2\nDRILL 5MM\n"), std::string::npos);
    EXPECT_NE(t.find("\n8\nDRILL 5MM\n"), std::string::npos);
    EXPECT_NE(t.find("Caf\xC3\xA9 \xE2\x80\x94 \xF0\x9F\x94\xA8"), std::string::npos);
    morvel::test::TempDir tmp("dxf_ascii");
    const auto& dir = tmp.path();
    auto path = dir / "a.dxf";
    dxf::write_dxf(path, ents);
    const std::string bytes = util::read_file(path);
    // Each character becomes one "?" whatever its length in UTF-8: two bytes for the accented
    // letter, three for the dash and four for the symbol.
    EXPECT_NE(bytes.find("\r\n1\r\nCaf? ? ?\r\n"), std::string::npos);
    for (char c : bytes) EXPECT_LT(static_cast<unsigned char>(c), 0x80);
    // Reading the finished bytes back shows that codes and values are still paired after the
    // cleaning. A surviving line break would shift the pairs and change the count or the layer
    // read here.
    auto parsed = dxf::parse_entities(bytes);
    ASSERT_EQ(parsed.size(), 3u);
    EXPECT_EQ(parsed[1], (std::pair<std::string, std::string>{"POINT", "DRILL 5MM"}));
}

TEST(DxfText, NonFiniteCoordinatesAreRefusedAndNothingIsWritten) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    // One bad value for each kind that is drawn: a point's coordinate, a vertex that is not the
    // first of its polyline, and a text's height. They cover NaN and both infinities.
    const std::vector<dxf::Entity> bad[] = {
        {dxf::Point{"DRILL_5MM", nan, 0}},
        {dxf::Polyline{"OUTLINE", {{0, 0}, {inf, 1}}, true}},
        {dxf::Text{"LABEL", 0, 0, -inf, "x"}},
    };
    morvel::test::TempDir tmp("dxf_nonfinite");
    const auto& dir = tmp.path();
    // Two targets, one absent and one with content: a refused drawing must neither create the
    // first nor truncate the second. The entities therefore have to be checked before the target
    // is touched.
    auto fresh = dir / "new.dxf";
    auto old = dir / "old.dxf";
    { std::ofstream(old) << "kept"; }
    for (const auto& ents : bad) {
        // Written as try and catch rather than EXPECT_THROW because the message is checked as
        // well. ADD_FAILURE is reached only when dxf_text returns normally.
        try {
            dxf::dxf_text(ents);
            ADD_FAILURE() << "no error";
        } catch (const std::invalid_argument& e) {
            EXPECT_NE(std::string(e.what()).find("not a finite number"), std::string::npos) << e.what();
        }
        EXPECT_THROW(dxf::write_dxf(fresh, ents), std::invalid_argument);
        EXPECT_THROW(dxf::write_dxf(old, ents), std::invalid_argument);
    }
    EXPECT_FALSE(std::filesystem::exists(fresh));
    EXPECT_EQ(util::read_file(old), "kept");
    // The empty drawing is valid, so only the file system can fail here. The missing parent
    // directory is not created on the way, and the failure has a different type from the refusal
    // of bad values.
    EXPECT_THROW(dxf::write_dxf(dir / "missing" / "x.dxf", {}), std::runtime_error);
}

TEST(ParseEntities, ReadsTheFirstEntitiesSection) {
    using P = std::vector<std::pair<std::string, std::string>>;
    // Four entities go in and three come back, because the "arc" writes nothing to the entities
    // section. The polyline's VERTEX and SEQEND records carry group 0 as well and must not be
    // listed.
    const std::string own = dxf::dxf_text({dxf::Polyline{"OUTLINE", {{0, 0}, {1, 1}}, true},
                                           dxf::Point{"DRILL_5MM", 1, 1}, dxf::Text{"LABEL", 0, 0, 2, "x"},
                                           dxf::OtherEntity{"arc", "A"}});
    EXPECT_EQ(dxf::parse_entities(own), (P{{"POLYLINE", "OUTLINE"}, {"POINT", "DRILL_5MM"}, {"TEXT", "LABEL"}}));
    EXPECT_EQ(dxf::parse_entities(crlf(own)), dxf::parse_entities(own));

    // The rows fix the reader's leniency. An entity without group 8 has an empty layer, and of two
    // such groups the last wins. Text that ends without ENDSEC still yields its last entity, and a
    // second ENTITIES section is ignored. The row opening with a lone "999" shifts every pair by
    // one line, so no section is found and the result is empty.
    const std::vector<std::pair<std::string, P>> cases = {
        {"0\nSECTION\n2\nENTITIES\n0\nPOINT\n10\n1\n0\nENDSEC\n", {{"POINT", ""}}},
        {"0\nSECTION\n2\nENTITIES\n0\nCIRCLE\n8\nA\n8\nB\n0\nLINE\n8\nC\n0\nENDSEC\n", {{"CIRCLE", "B"}}},
        {"0\nPOINT\n8\nA\n", {}},
        {"0\nSECTION\n2\nENTITIES\n0\nTEXT\n8\nA\n0\nPOINT\n8\nB", {{"TEXT", "A"}, {"POINT", "B"}}},
        {"0\nSECTION\n2\nENTITIES\n0\nTEXT\n8\nA\n0\nENDSEC\n0\nSECTION\n2\nENTITIES\n0\nPOINT\n8\nB\n0\nENDSEC\n",
         {{"TEXT", "A"}}},
        {"  0\nSECTION\n  2\n ENTITIES \n  0\nPOINT\n  8\n L \n", {{"POINT", "L"}}},
        {"999\n0\nSECTION\n2\nENTITIES\n0\nPOINT\n8\nA\n0\nENDSEC\n", {}},
        {"0\xE2\x80\xA8SECTION\x0C" "2\x0B" "ENTITIES\r0\r\nPOINT\xC2\x85" "8\x1C" "A\x1D", {{"POINT", "A"}}},
        {"", {}},
        {"not a drawing", {}},
    };
    // The row of mixed separators expects form feed, vertical tab, U+0085, U+2028 and the controls
    // 0x1C and 0x1D to end a line, with "\r\n" as one break. Its literal is split into pieces
    // because a hex escape takes in every hex digit that follows: "\x0C2" would be a single
    // character.
    for (const auto& [text, want] : cases) EXPECT_EQ(dxf::parse_entities(text), want) << text;
}

TEST(PanelFrame, CanonicalFrame) {
    // The expected values read t, u and v axis, then fw, fh and thickness. The thinnest axis, y at
    // 1.8, becomes t, and of the other two the longer, z at 72, becomes u, which leaves x at 60
    // for v.
    EXPECT_EQ(dxf::canonical_frame({0, 0, 0}, {60, 1.8, 72}), (dxf::PanelFrame{1, 2, 0, 72, 60, 1.8}));
    // On a square face the lower axis becomes u.
    EXPECT_EQ(dxf::canonical_frame({0, 0, 0}, {50, 50, 1.8}), (dxf::PanelFrame{2, 0, 1, 50, 50, 1.8}));
    // When two extents tie for the thinnest, the lower axis becomes t: here x and y are both 10,
    // so t is x, and the longest axis, z, is u.
    EXPECT_EQ(dxf::canonical_frame({0, 0, 0}, {10, 10, 20}), (dxf::PanelFrame{0, 2, 1, 20, 10, 10}));
    // The sizes are differences of the corners, not the upper corner itself: 2.5 - 1 = 1.5, 42 - 2
    // = 40 and 63 - 3 = 60.
    EXPECT_EQ(dxf::canonical_frame({1, 2, 3}, {2.5, 42, 63}), (dxf::PanelFrame{0, 2, 1, 60, 40, 1.5}));
    EXPECT_EQ(dxf::_clamp(5, 0, 3), 3);
    EXPECT_EQ(dxf::_clamp(-1, 0, 3), 0);
    EXPECT_EQ(dxf::_clamp(1, 4, 3), 4);  // lo wins when lo > hi
}

// A 60 x 40 face, 1.8 thick: x along u, y along v, z across the thickness.
const dxf::Corner kMin{0, 0, 0};
// With the lower corner at the origin, face coordinates equal the record's x and y, so the
// expected u and v below can be read straight off each record.
const dxf::Corner kMax{60, 40, 1.8};

// The corners go in as given, without sorting, which lets a test pass swapped ones. The nested
// braces become a JSON object because each inner list is a pair that starts with a string.
ordered_json box(double x0, double y0, double z0, double x1, double y1, double z1, const char* type = "dado") {
    return {{"type", type}, {"box", {x0, y0, z0, x1, y1, z1}}};
}

TEST(FeatureToFace, Pockets) {
    // The box starts 5 cm before the face and is clipped to it, so u0 is 0 and not -5, while u1
    // stays at 10. The depth is the box's extent across the thickness, 0.8.
    auto p = dxf::feature_to_face(kMin, kMax, box(-5, 0, 0, 10, 40, 0.8));
    ASSERT_TRUE(p && std::holds_alternative<dxf::FacePocket>(*p));
    const auto& pk = std::get<dxf::FacePocket>(*p);
    EXPECT_EQ(pk.type, "dado");
    EXPECT_EQ(pk.u0, 0.0);
    EXPECT_EQ(pk.u1, 10.0);
    EXPECT_EQ(pk.v1, 40.0);
    EXPECT_DOUBLE_EQ(pk.depth_cm, 0.8);
    EXPECT_FALSE(pk.through);
    EXPECT_EQ(pk.edge_profile, "");

    // Through within 0.001 of the thickness, measured from bmin.
    EXPECT_TRUE(std::get<dxf::FacePocket>(*dxf::feature_to_face(kMin, kMax, box(0, 0, 0, 5, 5, 1.7995))).through);
    // 1.79 is 0.01 short of the 1.8 thickness, ten times the tolerance, so it stays a pocket with
    // its own depth. The 1.7995 above is short by only 0.0005 and counts as through.
    auto shallow = std::get<dxf::FacePocket>(*dxf::feature_to_face(kMin, kMax, box(0, 0, 0, 5, 5, 1.79)));
    EXPECT_FALSE(shallow.through);
    EXPECT_DOUBLE_EQ(shallow.depth_cm, 1.79);

    // This box reaches the high side of the panel, z 1.2 to 1.8, instead of the low one. The edge
    // profile is optional: it is copied when the record has it and is empty otherwise, as for the
    // dado above.
    ordered_json route = box(1, 1, 1.2, 20, 20, 1.8, "route");
    route["edge_profile"] = "ogee";
    auto r = std::get<dxf::FacePocket>(*dxf::feature_to_face(kMin, kMax, route));
    EXPECT_EQ(r.edge_profile, "ogee");

    // Nothing to draw.
    for (const ordered_json& f : {box(70, 0, 0, 80, 40, 1),    // beside the face
                                  box(10, 0, 0, 5, 40, 1),     // corners swapped
                                  box(0, 0, 2, 10, 10, 3),     // outside the thickness
                                  ordered_json{{"type", "dado"}},
                                  ordered_json{{"type", "shelf_pin"}, {"box", {0, 0, 0, 1, 1, 1}}},
                                  ordered_json{{"type", "screw"}, {"center", {1, 1, 1}}},
                                  ordered_json{{"center", {1, 1, 1}}},
                                  ordered_json{{"type", 5}, {"box", {0, 0, 0, 1, 1, 1}}}})
        EXPECT_FALSE(dxf::feature_to_face(kMin, kMax, f).has_value()) << f.dump();
}

TEST(FeatureToFace, DrillsAndTheEdgeTolerance) {
    // The depth is given as text on purpose: a string that reads as a number is accepted and
    // yields 1.2, while text such as "wide" is refused as malformed.
    auto drill = [](double x, double y) {
        return ordered_json{{"type", "shelf_pin"}, {"center", {x, y, 0.9}}, {"dia", 0.5}, {"depth", "1.2"}};
    };
    auto d = std::get<dxf::FaceDrill>(*dxf::feature_to_face(kMin, kMax, drill(5, 3)));
    EXPECT_EQ(d.type, "shelf_pin");
    EXPECT_EQ(d.u, 5.0);
    EXPECT_EQ(d.v, 3.0);
    EXPECT_EQ(d.dia_cm, 0.5);
    EXPECT_EQ(d.depth_cm, 1.2);

    // A missing diameter or depth becomes 0 and the hole is kept. That differs from a key that is
    // present with a null value, which makes the record malformed.
    auto bare = std::get<dxf::FaceDrill>(
        *dxf::feature_to_face(kMin, kMax, ordered_json{{"type", "hinge_cup"}, {"center", {1, 1, 0}}}));
    EXPECT_EQ(bare.dia_cm, 0.0);
    EXPECT_EQ(bare.depth_cm, 0.0);

    // Just off the face: moved onto the edge or corner.
    auto near = std::get<dxf::FaceDrill>(*dxf::feature_to_face(kMin, kMax, drill(-0.05, 40.04)));
    // Both axes are moved independently. -0.05 lies exactly at the tolerance, which still counts
    // as near and gives 0, and 40.04 is 0.04 past the far edge and gives 40.
    EXPECT_EQ(near.u, 0.0);
    EXPECT_EQ(near.v, 40.0);
    // Further out: left out, with the reason.
    for (auto [x, y] : {std::pair{-0.06, 3.0}, {60.2, 3.0}, {5.0, 45.0}, {-10.0, -10.0},
                        {std::numeric_limits<double>::quiet_NaN(), 1.0}}) {
        // Declared inside the loop so that each case has to supply its own reason. The cases run
        // from 0.01 cm beyond the tolerance (-0.06) to a NaN centre, which must also be left out
        // and reported, not moved onto an edge.
        std::string why;
        EXPECT_FALSE(dxf::feature_to_face(kMin, kMax, drill(x, y), &why).has_value()) << x << ", " << y;
        EXPECT_NE(why.find("outside the 60.0 x 40.0 cm face"), std::string::npos) << why;
    }
}

TEST(FeatureToFace, MalformedRecordsFail) {
    // A key that is absent means there is nothing to draw, whereas a key whose value is unusable
    // throws: a box of five numbers, a centre that is too short, text that is no number, a null
    // depth. A record that is not an object throws as well.
    for (const ordered_json& f : {ordered_json::array({1, 2}),
                                  ordered_json{{"type", "dado"}, {"box", {0, 0, 0, 1, 1}}},
                                  ordered_json{{"type", "dado"}, {"box", {0, 0, "a", 1, 1, 1}}},
                                  ordered_json{{"type", "line_bore"}, {"center", {1}}},
                                  ordered_json{{"type", "line_bore"}, {"center", {1, "x", 0}}},
                                  ordered_json{{"type", "line_bore"}, {"center", {1, 1, 0}}, {"dia", "wide"}},
                                  ordered_json{{"type", "line_bore"}, {"center", {1, 1, 0}}, {"depth", nullptr}}})
        EXPECT_THROW(dxf::feature_to_face(kMin, kMax, f), std::invalid_argument) << f.dump();
}

TEST(PlacedUv, QuarterTurns) {
    using UV = std::pair<double, double>;
    // The point (5, 3) lies on a 60 x 40 face. One turn gives (40 - 3, 5) = (37, 5), two give (60
    // - 5, 40 - 3) = (55, 37), and three give (3, 60 - 5) = (3, 55). Counts outside 0 to 3 wrap,
    // negative ones too: -1 equals 3, which a plain C++ remainder would not give.
    const std::vector<std::pair<long long, UV>> cases = {
        {0, {5, 3}}, {1, {37, 5}}, {2, {55, 37}}, {3, {3, 55}}, {4, {5, 3}}, {-1, {3, 55}}, {5, {37, 5}},
    };
    for (const auto& [k, want] : cases) EXPECT_EQ(dxf::placed_uv(5, 3, 60, 40, k), want) << k;
}

TEST(LayerNames, DrillsToATenthDepthsToWholeMillimetres) {
    // The diameter is rounded to a tenth of a millimetre before it is written, so 0.2499 cm and
    // 0.25 cm share DRILL_2.5MM. A whole result drops its decimal: 0.1999 cm is 1.999 mm, which
    // rounds to 2.0 and reads DRILL_2MM.
    const std::vector<std::pair<double, std::string>> drills = {
        {0.5, "DRILL_5MM"},     {0.35, "DRILL_3.5MM"}, {0.25, "DRILL_2.5MM"}, {0.45, "DRILL_4.5MM"},
        {0.55, "DRILL_5.5MM"},  {3.5, "DRILL_35MM"},   {0.0, "DRILL_0MM"},    {0.8, "DRILL_8MM"},
        {0.2499, "DRILL_2.5MM"}, {0.2, "DRILL_2MM"},   {0.1999, "DRILL_2MM"}, {0.05, "DRILL_0.5MM"},
    };
    for (const auto& [d, want] : drills) EXPECT_EQ(dxf::drill_layer(d), want) << d;
    EXPECT_EQ(dxf::pocket_layer(0.8, false), "DADO_D8");
    EXPECT_EQ(dxf::pocket_layer(1.25, false), "DADO_D12");
    // The through flag takes precedence and the depth then plays no part in the name, which is why
    // an absurd depth is passed.
    EXPECT_EQ(dxf::pocket_layer(123.0, true), "DADO_THRU");
    EXPECT_EQ(dxf::route_layer(0.6), "ROUTE_D6");
    EXPECT_THROW(dxf::drill_layer(std::numeric_limits<double>::infinity()), std::invalid_argument);
}

TEST(SheetEntities, OutlinesAndNames) {
    EXPECT_TRUE(dxf::sheet_entities({}).empty());
    dxf::SheetRecord s;
    // Three cases of naming: a given name, none at all and an empty one, the last two falling back
    // to "Part". Each rectangle yields its outline and then its name, so names stand at the odd
    // indices.
    s.rectangles = {{.x = 10, .y = 20, .width = 600, .height = 300, .name = "Cab / Side"},
                    {.x = 0, .y = 0, .width = 15, .height = 12},
                    {.x = 0, .y = 0, .width = 50, .height = 50, .name = ""}};
    auto e = dxf::sheet_entities(s);
    ASSERT_EQ(e.size(), 6u);
    const auto& outline = std::get<dxf::Polyline>(e[0]);
    EXPECT_EQ(outline.layer, "OUTLINE");
    EXPECT_TRUE(outline.closed);
    EXPECT_EQ(outline.points, (util::Ring{{10, 20}, {610, 20}, {610, 320}, {10, 320}}));
    const auto& name = std::get<dxf::Text>(e[1]);
    EXPECT_EQ(name.layer, "LABEL");
    // The name is placed at the centre of the rectangle, 10 + 600 / 2 = 310 and 20 + 300 / 2 =
    // 170, and its height is a tenth of the smaller side, 300 / 10 = 30.
    EXPECT_EQ(name.x, 310);
    EXPECT_EQ(name.y, 170);
    EXPECT_EQ(name.height, 30);
    EXPECT_EQ(name.string, "Cab / Side");
    // A tenth of the smaller side would be 1.2 for this 15 x 12 part, so the height is raised to
    // 2.0.
    EXPECT_EQ(std::get<dxf::Text>(e[3]).height, 2.0);
    EXPECT_EQ(std::get<dxf::Text>(e[3]).string, "Part");
    EXPECT_EQ(std::get<dxf::Text>(e[5]).string, "Part");
    EXPECT_EQ(dxf::sheet_entities(s, {.label = false}).size(), 3u);
}

TEST(SheetEntities, FeaturesPlacedTurnedAndLayered) {
    dxf::SheetRecord s;
    // Width and height are those after turning, so the 60 x 40 cm face turned once takes up 400 x
    // 600.
    s.rectangles = {{.x = 100, .y = 200, .width = 400, .height = 600, .name = "Turned", .turns = 1},
                    {.x = 0, .y = 0, .width = 600, .height = 400, .name = "Flat"},
                    {.x = 0, .y = 0, .width = 600, .height = 400, .name = "Rotated", .rotated = true},
                    {.x = 0, .y = 0, .width = 600, .height = 400, .name = "Zero", .turns = 0, .rotated = true}};
    ordered_json hole = {{"type", "shelf_pin"}, {"center", {5, 3, 0.9}}, {"dia", 0.5}};
    ordered_json far = {{"type", "hinge_cup"}, {"center", {70, 3, 0.9}}, {"dia", 3.5}};
    ordered_json route = box(1, 2, 1.2, 11, 12, 1.8, "route");
    route["edge_profile"] = "ogee";
    dxf::FeaturesByRect map;
    // Keys are addresses of elements in the sheet's vector. The vector has to be complete before
    // the map is filled and must not grow or be copied afterwards, or the lookups would no longer
    // match.
    map[&s.rectangles[0]] = {kMin, kMax, {hole, far}};
    map[&s.rectangles[1]] = {kMin, kMax, {box(10, 0, 0, 20, 40, 0.8), box(10, 0, 0, 20, 40, 1.8),
                                          ordered_json{{"type", "screw"}}, route}};
    map[&s.rectangles[2]] = {kMin, kMax, {hole}};
    map[&s.rectangles[3]] = {kMin, kMax, {hole}};
    dxf::SheetRect copy = s.rectangles[1];
    map[&copy] = {kMin, kMax, {hole}};  // an equal copy is not the sheet's rectangle
    std::vector<std::string> warnings;
    auto e = dxf::sheet_entities(s, {.features_by_rect = &map, .warnings = &warnings});

    // Entities run rectangle by rectangle: outline, name, then features. Turned adds one hole, its
    // other one being dropped; Flat adds two dados, a route and the route's note, and nothing for
    // the screw; the last two add one hole each. The indices below follow from this sum.
    ASSERT_EQ(e.size(), 2u + 1 + 2 + 4 + 2 + 1 + 2 + 1);
    const auto& pt = std::get<dxf::Point>(e[2]);
    EXPECT_EQ(pt.layer, "DRILL_5MM");
    // The hole at (5, 3) turns to (37, 5) on the 60 x 40 face, is scaled by 10 to (370, 50) and is
    // then shifted by the rectangle's corner (100, 200).
    EXPECT_EQ(pt.x, 470);
    EXPECT_EQ(pt.y, 250);
    ASSERT_EQ(warnings.size(), 1u);
    EXPECT_NE(warnings[0].find("Part 'Turned': hinge_cup hole"), std::string::npos) << warnings[0];

    const auto& dado = std::get<dxf::Polyline>(e[5]);
    EXPECT_EQ(dado.layer, "DADO_D8");
    EXPECT_EQ(dado.points, (util::Ring{{100, 0}, {200, 0}, {200, 400}, {100, 400}}));
    EXPECT_EQ(std::get<dxf::Polyline>(e[6]).layer, "DADO_THRU");
    EXPECT_EQ(std::get<dxf::Polyline>(e[7]).layer, "ROUTE_D6");
    // The route's edge profile is written as a text of its own directly after the pocket's
    // polyline, at the pocket's low corner: (1, 2) cm becomes (10, 20).
    const auto& note = std::get<dxf::Text>(e[8]);
    EXPECT_EQ(note.string, "edge:ogee");
    EXPECT_EQ(note.x, 10);
    EXPECT_EQ(note.y, 20);
    EXPECT_EQ(note.height, 3.0);
    // rotated alone is one turn; turns 0 wins over rotated.
    EXPECT_EQ(std::get<dxf::Point>(e[11]).x, 370);
    EXPECT_EQ(std::get<dxf::Point>(e[11]).y, 50);
    EXPECT_EQ(std::get<dxf::Point>(e[14]).x, 50);
    EXPECT_EQ(std::get<dxf::Point>(e[14]).y, 30);

    // At scale 1 the edge note is 2.0 high; without labels it still comes.
    auto small = dxf::sheet_entities(s, {.features_by_rect = &map, .scale = 1.0, .label = false});
    // Without this flag the loop would also pass on a drawing that holds no text at all.
    bool found = false;
    for (const auto& en : small)
        if (const auto* t = std::get_if<dxf::Text>(&en)) {
            EXPECT_EQ(t->string, "edge:ogee");
            EXPECT_EQ(t->height, 2.0);
            found = true;
        }
    EXPECT_TRUE(found);
}

TEST(SheetEntities, AFlippedPartCountsVFromTheOtherEdge) {
    // Laid the other face up (a half turn about its long side): the hole 3 cm
    // from the face's low v edge lies 3 cm from the footprint's top.
    dxf::SheetRecord s;
    s.rectangles = {{.x = 0, .y = 0, .width = 600, .height = 400, .name = "Flipped", .flipped = true},
                    {.x = 0, .y = 0, .width = 400, .height = 600, .name = "Both", .turns = 1, .flipped = true}};
    const ordered_json hole = {{"type", "shelf_pin"}, {"center", {5, 3, 0.9}}, {"dia", 0.5}};
    const ordered_json dado = box(10, 0, 0, 20, 10, 0.8);
    dxf::FeaturesByRect map;
    map[&s.rectangles[0]] = {kMin, kMax, {hole, dado}};
    map[&s.rectangles[1]] = {kMin, kMax, {hole}};
    auto e = dxf::sheet_entities(s, {.features_by_rect = &map, .label = false});
    // The flipped part gives its outline, the hole and the dado at indices 0 to 2; the second part
    // gives its outline and hole at 3 and 4.
    ASSERT_EQ(e.size(), 1u + 2 + 1 + 1);
    EXPECT_EQ(std::get<dxf::Point>(e[1]).x, 50);
    EXPECT_EQ(std::get<dxf::Point>(e[1]).y, 370);
    // The dado spans v 0 to 10, which the flip maps to 30 to 40. The ring still starts at the
    // low-left corner and runs counter-clockwise, so mirroring does not reverse its direction.
    EXPECT_EQ(std::get<dxf::Polyline>(e[2]).points,
              (util::Ring{{100, 300}, {200, 300}, {200, 400}, {100, 400}}));
    // Then turned a quarter: (40 - 37, 5).
    EXPECT_EQ(std::get<dxf::Point>(e[4]).x, 30);
    EXPECT_EQ(std::get<dxf::Point>(e[4]).y, 50);
}

// An L-shaped part (a corner cabinet's base, 994 x 994 with a 400 x 400
// notch) is drawn along the loop it is cut on, its name inside its arms;
// grooves read from the geometry are drawn unless a recorded pocket already
// is the same groove.
TEST(SheetEntities, AnLShapedPartAndTheGroovesOfItsGeometry) {
    using Pts = util::Ring;
    // The centre of the box, (497, 497), still lies inside this shape because the notch only
    // starts at 594.
    const Pts l = {{0, 0}, {994, 0}, {994, 594}, {594, 594}, {594, 994}, {0, 994}};
    dxf::SheetRecord s;
    s.rectangles = {{.x = 0, .y = 0, .width = 994, .height = 994, .name = "Corner / Base", .outline = l},
                    {.x = 1000, .y = 0, .width = 600, .height = 400, .name = "Side"}};
    // The notch takes the box's centre when it is deep: a 300-wide arm.
    const Pts deep = {{0, 0}, {994, 0}, {994, 300}, {300, 300}, {300, 994}, {0, 994}};
    const dxf::Polyline recorded_groove{"DADO_D8", {{1100, 0}, {1200, 0}, {1200, 400}, {1100, 400}}, true};
    // Lies 0.3 and 0.2 inside the recorded groove's sides, so it counts as that groove and is not
    // drawn a second time.
    const dxf::Polyline narrower{"DADO_D8", {{1100.3, 0}, {1199.8, 0}, {1199.8, 400}, {1100.3, 400}}, true};
    const dxf::Polyline other{"DADO_D6", {{1300, 10}, {1590, 10}, {1590, 16}, {1300, 16}}, true};
    s.rectangles[1].geometry_pockets = {narrower, other};
    dxf::FeaturesByRect map;
    map[&s.rectangles[1]] = {kMin, kMax, {box(10, 0, 0, 20, 40, 0.8)}};
    auto e = dxf::sheet_entities(s, {.features_by_rect = &map});
    // The L gives its outline and name, and the side its outline and name, then the recorded
    // groove and the one geometry pocket that no record covers.
    ASSERT_EQ(e.size(), 2u + 2 + 1 + 1);
    EXPECT_EQ(std::get<dxf::Polyline>(e[0]).points, l);
    EXPECT_TRUE(std::get<dxf::Polyline>(e[0]).closed);
    const auto& name = std::get<dxf::Text>(e[1]);
    EXPECT_EQ(name.string, "Corner / Base");
    EXPECT_TRUE(dxf::inside_polygon(l, name.x, name.y));
    EXPECT_EQ(std::get<dxf::Polyline>(e[4]).points, recorded_groove.points);  // the record's, drawn once
    EXPECT_EQ(std::get<dxf::Polyline>(e[5]).layer, "DADO_D6");
    EXPECT_EQ(std::get<dxf::Polyline>(e[5]).points, other.points);

    s.rectangles[0].outline = deep;
    // Taken by value on purpose: the vector is a temporary, so a reference to its element would
    // dangle after this statement.
    const auto moved = std::get<dxf::Text>(dxf::sheet_entities(s)[1]);
    EXPECT_FALSE(dxf::inside_polygon(deep, 497, 497));
    EXPECT_TRUE(dxf::inside_polygon(deep, moved.x, moved.y)) << moved.x << " " << moved.y;

    // Without records every geometry groove is drawn.
    EXPECT_EQ(dxf::sheet_entities(s).size(), 2u + 2 + 2);

    // An opening cut through the part follows its outline, closed on CUTOUT.
    const Pts sink = {{1100, 100}, {1300, 100}, {1300, 300}, {1100, 300}};
    // A ring needs at least three points to enclose anything, so the second one is skipped without
    // an error.
    s.rectangles[1].openings = {sink, {{1, 1}, {2, 2}}};
    const auto with = dxf::sheet_entities(s);
    ASSERT_EQ(with.size(), 2u + 3 + 2) << "a ring of two points is no opening";
    // Index 3 follows the L's outline and name and the side's outline: openings are drawn right
    // after the outline, ahead of the name and the pockets.
    const auto& drawn = std::get<dxf::Polyline>(with[3]);
    EXPECT_EQ(drawn.layer, "CUTOUT");
    EXPECT_EQ(drawn.points, sink);
    EXPECT_TRUE(drawn.closed);
}

TEST(LayersUsed, OutlineGroovesRoutesDrillsThenLabels) {
    // The layers come in scrambled, with DRILL_5MM twice. Sizes must be compared as numbers:
    // sorted as text, DADO_D12 would precede DADO_D8 and DRILL_35MM would precede DRILL_5MM.
    const std::vector<dxf::Entity> e = {
        dxf::Polyline{"OUTLINE", {}, true}, dxf::Text{"LABEL", 0, 0, 2, "A"}, dxf::Point{"DRILL_35MM", 0, 0},
        dxf::Polyline{"DADO_THRU", {}, true}, dxf::Point{"DRILL_5MM", 0, 0}, dxf::Polyline{"DADO_D12", {}, true},
        dxf::Polyline{"DADO_D8", {}, true}, dxf::Polyline{"ROUTE_D6", {}, true}, dxf::Point{"DRILL_5MM", 1, 1},
        dxf::OtherEntity{"CIRCLE", "MARKS"}, dxf::Polyline{"CUTOUT", {}, true}, dxf::Point{"DRILL_3MM", 0, 0},
        dxf::Point{"DRILL_2.5MM", 0, 0}, dxf::Point{"DRILL_2MM", 0, 0}, dxf::Point{"DRILL_4.5MM", 0, 0}};
    EXPECT_EQ(dxf::layers_used(e),
              (std::vector<std::string>{"OUTLINE", "CUTOUT", "DADO_D8", "DADO_D12", "DADO_THRU", "ROUTE_D6", "DRILL_2MM",
                                        "DRILL_2.5MM", "DRILL_3MM", "DRILL_4.5MM", "DRILL_5MM", "DRILL_35MM", "LABEL",
                                        "MARKS"}));
    EXPECT_TRUE(dxf::layers_used({}).empty());
}

// A generated sheet read by ezdxf: the end marker, entity counts, layers
// with their colours, and a part name that held a line break.
TEST(SheetDxf, ReadBackByEzdxf) {
    // The first rectangle is a 72 x 56 cm panel laid straight, the second a 60 x 40 cm one turned
    // once. The drawing has four polylines (two outlines, the through dado, the route), three
    // points, and three texts (two names and the edge note).
    dxf::SheetRecord s;
    s.rectangles = {{.x = 10, .y = 10, .width = 720, .height = 560, .name = "Cab 1 / Left\nSide"},
                    {.x = 740, .y = 10, .width = 400, .height = 600, .name = "Door \xE2\x80\x94 A", .turns = 1}};
    dxf::FeaturesByRect map;
    ordered_json route = box(10, 10, 1.2, 30, 30, 1.8, "route");
    route["edge_profile"] = "ogee";
    map[&s.rectangles[0]] = {{0, 0, 0}, {72, 56, 1.8},
                             {ordered_json{{"type", "shelf_pin"}, {"center", {3.7, 5, 0.9}}, {"dia", 0.5}},
                              ordered_json{{"type", "shelf_pin"}, {"center", {3.7, 10, 0.9}}, {"dia", 0.5}},
                              box(0, 20, 0, 72, 21.8, 1.8), route}};
    map[&s.rectangles[1]] = {{0, 0, 0}, {60, 40, 1.8},
                             {ordered_json{{"type", "hinge_cup"}, {"center", {10, 2.2, 1.8}}, {"dia", 3.5}}}};
    morvel::test::TempDir tmp("dxf_ezdxf");
    const auto& dir = tmp.path();
    auto path = dir / "Plywood-18mm-White_Sheet01.dxf";
    dxf::write_dxf(path, dxf::sheet_entities(s, {.features_by_rect = &map}));

    // The script checks the raw ending itself, since a reader may accept a file with a different
    // one. Strict decoding makes undecodable bytes an error, and the audit counts what ezdxf finds
    // wrong in the structure.
    const std::string script = R"PY(
import sys, collections, ezdxf
path = sys.argv[1]
raw = open(path, "rb").read()
print("END", raw.endswith(b"\r\n0\r\nEOF\r\n"))
doc = ezdxf.readfile(path, errors="strict")
print("VERSION", doc.dxfversion)
msp = doc.modelspace()
counts = collections.Counter(e.dxftype() for e in msp)
print("COUNTS", " ".join("%s=%d" % kv for kv in sorted(counts.items())))
for layer in sorted(doc.layers, key=lambda l: l.dxf.name):
    print("LAYER", layer.dxf.name, layer.color)
for t in msp.query("TEXT"):
    print("TEXT", repr(t.dxf.text), t.dxf.layer)
for p in msp.query("POLYLINE"):
    print("POLY", p.dxf.layer, len(list(p.vertices)), p.is_closed)
auditor = doc.audit()
print("AUDIT errors=%d" % len(auditor.errors))
for e in auditor.errors:
    print("AUDIT", e)
)PY";
    auto run = morvel::test::run_program({morvel::test::SYSTEM_PYTHON, "-c", script, path.string()});
    // A Python without ezdxf ends with a non-zero status too, so the test then fails rather than
    // being skipped.
    ASSERT_EQ(run.status, 0) << run.output;
    const std::string& o = run.output;
    // Each wanted line is searched for with its line feed, so that "errors=0" or a colour cannot
    // match the start of a longer value. Other lines may appear in the output, and the order is
    // left open.
    for (const std::string& want : {
             std::string("END True"), std::string("VERSION AC1009"),
             std::string("COUNTS POINT=3 POLYLINE=4 TEXT=3"),
             std::string("LAYER DADO_THRU 1"), std::string("LAYER DRILL_35MM 5"), std::string("LAYER DRILL_5MM 5"),
             std::string("LAYER LABEL 3"), std::string("LAYER OUTLINE 7"), std::string("LAYER ROUTE_D6 30"),
             std::string("TEXT 'Cab 1 / Left Side' LABEL"), std::string("TEXT 'Door ? A' LABEL"),
             std::string("TEXT 'edge:ogee' LABEL"), std::string("POLY OUTLINE 4 True"),
             std::string("AUDIT errors=0"),
         })
        EXPECT_NE(o.find(want + "\n"), std::string::npos) << want << "\n" << o;
}

// Each hole lands on the layer that names the bit the run sheet and the
// G-code drill it with, read back by ezdxf: one diameter to a layer, drawn in
// the drill colour, the layers in order of size.
TEST(SheetDxf, EveryDrillOnTheLayerOfItsBit) {
    const std::vector<std::pair<double, std::string>> bits = {
        {2.5, "DRILL_2.5MM"}, {3.5, "DRILL_3.5MM"}, {4.5, "DRILL_4.5MM"},
        {5.0, "DRILL_5MM"},   {8.0, "DRILL_8MM"},   {35.0, "DRILL_35MM"},
    };
    dxf::SheetRecord s;
    s.rectangles = {{.x = 10, .y = 10, .width = 720, .height = 560, .name = "Side"}};
    dxf::FeaturesByRect map;
    // Indexing creates the entry, and a reference into a std::map stays valid, so the holes can be
    // appended through it below.
    auto& rec = map[&s.rectangles[0]];
    rec = {{0, 0, 0}, {72, 56, 1.8}, {}};
    double u = 5;
    for (const auto& [mm, layer] : bits) {
        // Only the 35 mm bit is recorded as a hinge cup. The layer has to follow from the diameter
        // alone, whatever the type.
        rec.feats.push_back(ordered_json{{"type", mm == 35.0 ? "hinge_cup" : "shelf_pin"},
                                                {"center", {u, 10, 1.8}},
                                                {"dia", mm / 10.0}});
        u += 8;
    }
    morvel::test::TempDir tmp("dxf_drill_bits");
    const auto path = tmp.path() / "bits.dxf";
    dxf::write_dxf(path, dxf::sheet_entities(s, {.features_by_rect = &map}));
    const std::string script = R"PY(
import sys, ezdxf
doc = ezdxf.readfile(sys.argv[1], errors="strict")
print("ORDER", " ".join(l.dxf.name for l in doc.layers if l.dxf.name.startswith("DRILL")))
for l in doc.layers:
    if l.dxf.name.startswith("DRILL"):
        print("COLOUR", l.dxf.name, l.color)
for p in sorted(doc.modelspace().query("POINT"), key=lambda p: p.dxf.location.x):
    print("POINT %.1f %s" % (p.dxf.location.x, p.dxf.layer))
)PY";
    const auto run = morvel::test::run_program({morvel::test::SYSTEM_PYTHON, "-c", script, path.string()}, false);
    ASSERT_EQ(run.status, 0) << run.output << run.errors;
    // The layer table lists layers by first use, so the expected order by size rests on the bits
    // being listed, and their holes recorded, from small to large.
    std::string order = "ORDER";
    std::string want;
    for (std::size_t i = 0; i < bits.size(); ++i) {
        order += " " + bits[i].second;
        want += "COLOUR " + bits[i].second + " 5\n";
    }
    want = order + "\n" + want;
    u = 5;
    for (const auto& [mm, layer] : bits) {
        // Scale 10 plus the rectangle's offset of 10: the first hole at u = 5 is expected at 60.0,
        // the next at 140.0. The u steps must match those used when the holes were recorded.
        want += util::format("POINT %.1f %s\n", 10 * u + 10, layer);
        u += 8;
    }
    EXPECT_EQ(run.output, want);
}

// Every part's name, as ezdxf places and measures it (centred, each
// character as wide as the text is high), lies inside its part's box on the
// line it stands on: a long name on a wide board shrinks to fit, a short
// one keeps a tenth of the smaller side, a narrow part gets a small name,
// and an L's name keeps to its widest arm.
TEST(SheetDxf, EveryNameFitsInsideItsPart) {
    using Pts = util::Ring;
    const Pts deep = {{0, 2100}, {994, 2100}, {994, 2400}, {300, 2400}, {300, 3094}, {0, 3094}};
    dxf::SheetRecord s;
    // The first name has 48 characters: at a tenth of 990 it would be 4752 wide, so its height can
    // be at most about 20.6. The 25 characters of the strip's name must fit into 40, which needs
    // 1.6 or less, so fitting goes below the 2.0 that small parts otherwise get.
    s.rectangles = {
        {.x = 0, .y = 0, .width = 990, .height = 2000, .name = "Cabinet 7 / Tall_Pantry_Left_Side_Panel_Finished"},
        {.x = 1000, .y = 0, .width = 600, .height = 300, .name = "Cab / Side"},
        {.x = 1000, .y = 400, .width = 40, .height = 1800, .name = "Cabinet 12 / Filler_Strip"},
        {.x = 1100, .y = 400, .width = 700, .height = 60, .name = "Cabinet 3 / Toe_Kick"},
        {.x = 0, .y = 2100, .width = 994, .height = 994, .name = "Corner / Base_Left_And_Right", .outline = deep},
    };
    morvel::test::TempDir tmp("dxf_label_fit");
    const auto path = tmp.path() / "labels.dxf";
    dxf::write_dxf(path, dxf::sheet_entities(s));
    const std::string script = R"PY(
import sys, ezdxf, ezdxf.bbox
doc = ezdxf.readfile(sys.argv[1], errors="strict")
for t in doc.modelspace().query("TEXT[layer=='LABEL']"):
    box = ezdxf.bbox.extents([t])
    print("%s|%.3f|%.3f|%.3f|%.3f|%.3f" % (t.dxf.text, box.extmin.x, box.extmin.y, box.extmax.x, box.extmax.y, t.dxf.height))
)PY";
    const auto run = morvel::test::run_program({morvel::test::SYSTEM_PYTHON, "-c", script, path.string()}, false);
    ASSERT_EQ(run.status, 0) << run.output << run.errors;
    const auto lines = util::split(util::strip(run.output), "\n");
    // The texts are matched to the rectangles by position, so there must be exactly one line for
    // each. The name compared below then confirms that the order agrees.
    ASSERT_EQ(lines.size(), s.rectangles.size()) << run.output;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        const auto f = util::split(lines[i], "|");
        ASSERT_EQ(f.size(), 6u) << lines[i];
        const auto& r = s.rectangles[i];
        SCOPED_TRACE(*r.name);
        EXPECT_EQ(f[0], *r.name);
        const double x0 = std::stod(f[1]), y0 = std::stod(f[2]), x1 = std::stod(f[3]), y1 = std::stod(f[4]);
        // The L's name stands on its widest stretch: the 300-wide arm.
        const double right = r.outline.empty() ? r.x + r.width : 300.0;
        EXPECT_GE(x0, r.x);
        EXPECT_LE(x1, right);
        EXPECT_GE(y0, r.y);
        EXPECT_LE(y1, r.y + r.height);
        // Shrinking must stop short of zero, since a name without height would pass all the bounds
        // above.
        EXPECT_GT(std::stod(f[5]), 0.0);
    }
    // "Cab / Side" has 10 characters, 300 wide at height 30 and well within 600, so nothing
    // shrinks it.
    EXPECT_EQ(std::stod(util::split(lines[1], "|")[5]), 30.0) << "a name that fits keeps a tenth of the smaller side";
}

}  // namespace
