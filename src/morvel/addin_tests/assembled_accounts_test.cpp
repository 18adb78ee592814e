// CTest label: assembled
// The kitchen checks that hold what was written against what was built
// (test_support_accounts.h): every code of the cheat sheet has its row of
// evidence, every refusal reason is where the docs give it, and small drawn
// kitchens whose codes are dropped, whose lines say what was not built or
// whose profiles are refused are seen by the checks.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <functional>
#include <iostream>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "morvel/addin_tests/test_support_accounts.h"
#include "morvel/addin_tests/test_support_assembled.h"
#include "util/paths.h"
#include "util/text.h"

namespace {

using namespace morvel::test_assembled;
using namespace morvel::test_accounts;
namespace sc = morvel::sketch_codes;
namespace cw = morvel::code_words;

// The codes CHEATSHEET.md's tables of texts list: every word in backticks of
// their first column.
std::vector<std::string> cheat_sheet_codes() {
    const std::string text = file_text(util::addin_root() / "CHEATSHEET.md");
    std::vector<std::string> out;
    bool in_table = false;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) {
        if (util::startswith(line, "## ")) in_table = has(line, "Text written inside");
        if (!in_table || !util::startswith(line, "| `")) continue;
        const std::string first = line.substr(1, line.find(" |", 1));
        static const std::regex code("`([^`]+)`");
        for (std::sregex_iterator it(first.begin(), first.end(), code), end; it != end; ++it) out.push_back((*it)[1]);
    }
    return out;
}

// Every code the cheat sheet lists sets only codes the account has a row
// for (each closed set's value by its word), and every value of the closed
// sets a text can write has its row: a code taught to the reader and the
// sheet without its evidence fails here.
TEST(CodeAccount, EveryCodeOfTheCheatSheetHasItsRow) {
    const auto codes = cheat_sheet_codes();
    ASSERT_GT(codes.size(), 40u) << "the cheat sheet's table of texts was not found";
    for (const auto& code : codes) {
        const auto reading = sc::parse({code});
        const auto set = reading.codes.set_to_json();
        EXPECT_FALSE(set.empty() && reading.warnings.empty()) << "`" << code << "` sets nothing";
        for (auto it = set.begin(); it != set.end(); ++it)
            EXPECT_TRUE(row_of(it.key(), *it)) << "`" << code << "` sets " << it.key() << " = " << it->dump()
                                               << ", which has no row of evidence";
    }
    auto every = [](const char* key, const auto& rows) {
        for (const auto& r : rows)
            EXPECT_TRUE(row_of(key, std::string(r.word))) << key << " " << r.word << " has no row of evidence";
    };
    every("interior", cw::INTERIORS);
    every("drawer_style", cw::DRAWER_STYLES);
    every("alu_config", cw::ALU_CONFIGS);
    every("construction", cw::CONSTRUCTIONS);
    every("door_style", cw::DOOR_MATERIALS);
    every("finish", cw::WOODS);
    for (const auto kind : {sc::CabinetKind::Fridge, sc::CabinetKind::Tower, sc::CabinetKind::Dishwasher,
                            sc::CabinetKind::Cover, sc::CabinetKind::Island})
        EXPECT_TRUE(row_of("kind", sc::kind_text(kind))) << sc::kind_text(kind);
}

// Each reason a refusal may give is said where its row says the docs say
// it (the refusal's line names the mend).
TEST(Refusals, EachReasonIsWhereTheDocsSayIt) {
    auto squeezed = [](std::string s) {
        std::string out;
        for (const char ch : s)
            if (!std::isspace(static_cast<unsigned char>(ch))) out += ch;
        return out;
    };
    for (const auto& r : refusal_rows()) {
        const std::string doc = squeezed(file_text(util::addin_root() / r.doc));
        EXPECT_TRUE(has(doc, squeezed(r.doc_says).c_str())) << r.name << ": " << r.doc << " does not say: " << r.doc_says;
    }
}

// Lines are matched to cabinets and codes by whole words.
TEST(CodeAccount, LinesNameCabinetsAndCodesByWholeWords) {
    EXPECT_TRUE(names_cabinet("Cabinet 1 (sketch \"Base run\"): x", "Cabinet 1"));
    EXPECT_FALSE(names_cabinet("Cabinet 12: x", "Cabinet 1"));
    EXPECT_TRUE(names_word("\"pgh700\" is shortened", "PGH700"));
    EXPECT_FALSE(names_word("3DR", "3D"));
}

// Whether a line of the build holds `words`, and the lines, for a message.
bool told(const Built& k, const char* words) {
    return std::any_of(k.attention.begin(), k.attention.end(), [&](const std::string& a) { return has(a, words); });
}
std::string all_lines(const Built& k) {
    std::string out;
    for (const auto& a : k.attention) out += "\n  " + a;
    return out;
}

// A drawn kitchen, one code or drawing of each kind the checks must see;
// `finding` is what the check says of it as it is built today, with the
// words its finding holds.
struct Drawing {
    const char* name;
    std::function<void(Assembled&)> draw;
    std::function<void(const Built&)> check;
    bool finding;
    const char* says;
};

class AccountsSee : public Assembled, public ::testing::WithParamInterface<Drawing> {
public:
    // Rectangles with their codes, and the island stone with its
    // construction boxes and partitions (x0, y0, x1, y1; a partition has
    // x0 == x1).
    void run(const Boxes& b) { boxes("Base run", b); }
    void wall(const Boxes& b) { boxes("Wall cabinets", b, 145); }
    void side(const Boxes& b) { boxes("Side run", b); }
    void tall(const Boxes& b) { boxes("Tall units", b); }
    void peninsula(const Boxes& b) { boxes("Peninsula", b); }
    void room(const std::array<double, 4>& walls, const std::string& codes) {
        rect_sketch("Room", {walls}, {{codes, {walls[0] + 10, walls[1] + 10}}});
    }
    // A room with a door of the room drawn as a box against its wall, DOOR
    // written in it.
    void room_with_door(const std::array<double, 4>& walls, const std::array<double, 4>& door, const std::string& codes) {
        rect_sketch("Room", {walls, door}, {{codes, {walls[0] + 10, walls[1] + 10}}, {"DOOR", {door[0] + 3, door[1] + 3}}});
    }
    // A room with a door box and a window box drawn across it, each with
    // its text.
    void room_with_door_and_window(const std::array<double, 4>& walls, const std::array<double, 4>& door,
                                   const std::array<double, 4>& window, const std::string& codes) {
        rect_sketch("Room", {walls, door, window},
                    {{codes, {walls[0] + 10, walls[1] + 10}},
                     {"DOOR", {door[0] + 3, door[1] + 3}},
                     {"WINDOW1000x1100", {window[0] + 3, window[1] + 3}}});
    }
    void island(const std::array<double, 4>& stone, const std::vector<std::pair<std::string, std::array<double, 2>>>& texts,
                const std::vector<std::array<double, 4>>& lines) {
        auto sk = rect_sketch("Island", {stone}, texts);
        for (const auto& l : lines) {
            if (l[0] == l[2]) {
                sk->sketchCurves()->sketchLines()->addByTwoPoints(P(l[0], l[1]), P(l[2], l[3]))->isConstruction(true);
                continue;
            }
            auto box = sk->sketchCurves()->sketchLines()->addTwoPointRectangle(P(l[0], l[1]), P(l[2], l[3]));
            for (std::size_t i = 0; i < box->count(); ++i) box->item(i)->isConstruction(true);
        }
    }
    // A run with a triangle of plain lines in its sketch: an arrow drawn as
    // a profile of its own.
    void run_with_plain_arrow(const Boxes& b, const std::vector<std::array<double, 2>>& triangle) {
        polygon(boxes("Base run", b), triangle);
    }
    // A cabinet at an angle, by its corners, its codes written at `at`, on
    // the chamfer wall of a room drawn by its corners.
    void angled(const std::vector<std::array<double, 2>>& corners, const std::string& codes, std::array<double, 2> at,
                const std::vector<std::array<double, 2>>& room) {
        auto walls = root->sketches()->add(root->xYConstructionPlane());
        walls->name("Room");
        polygon(walls, room);
        auto sk = root->sketches()->add(root->xYConstructionPlane());
        sk->name("Angled");
        polygon(sk, corners);
        auto in = sk->sketchTexts()->createInput2(codes, 2.0);
        in->setAsMultiLine(P(at[0], at[1]), P(at[0] + 20, at[1] + 3),
                           host::fusion::HorizontalAlignments::LeftHorizontalAlignment,
                           host::fusion::VerticalAlignments::BottomVerticalAlignment, 0);
        sk->sketchTexts()->add(in);
    }
    // A run whose cabinets are divided: each divider a construction line
    // across at x, with the codes of the compartment right of it written
    // there.
    void divided_run(const Boxes& b, const std::vector<std::pair<double, std::string>>& dividers) {
        auto sk = boxes("Base run", b);
        for (const auto& [x, codes] : dividers) {
            sk->sketchCurves()->sketchLines()->addByTwoPoints(P(x, 300), P(x, 360))->isConstruction(true);
            auto in = sk->sketchTexts()->createInput2(codes, 2.0);
            in->setAsMultiLine(P(x + 10, 320), P(x + 30, 323), host::fusion::HorizontalAlignments::LeftHorizontalAlignment,
                               host::fusion::VerticalAlignments::BottomVerticalAlignment, 0);
            sk->sketchTexts()->add(in);
        }
    }
    // A run with an orientation arrow of construction lines (x0, y0, x1, y1
    // each) in its sketch.
    void run_with_arrow(const Boxes& b, const std::vector<std::array<double, 4>>& lines) {
        auto sk = boxes("Base run", b);
        for (const auto& l : lines)
            sk->sketchCurves()->sketchLines()->addByTwoPoints(P(l[0], l[1]), P(l[2], l[3]))->isConstruction(true);
    }
    void l_unit(const std::string& codes) {
        auto sk = root->sketches()->add(root->xYConstructionPlane());
        sk->name("Corner");
        l_corner(sk, codes);
    }
};

TEST_P(AccountsSee, WhatIsNotBuiltAsWritten) {
    const Drawing& d = GetParam();
    d.draw(*this);
    const auto k = build(d.name);
    const auto found = captured([&] { d.check(k); });
    std::string all;
    for (const auto& f : found) all += "\n  " + f;
    std::cout << d.name << " findings:" << all << "\n";
    if (d.finding) {
        EXPECT_TRUE(std::any_of(found.begin(), found.end(), [&](const std::string& f) { return has(f, d.says); }))
            << d.name << ": no finding saying \"" << d.says << "\":" << all << lines(k);
    } else {
        EXPECT_TRUE(found.empty()) << d.name << ":" << all << lines(k);
    }
}

void accounted_and_held(const Built& k) {
    expect_codes_accounted(k);
    expect_lines_hold(k);
}

const Drawing kDrawings[] = {
    // The codes account.
    {"island_dishwasher_compartment",
     [](Assembled& a) {
         static_cast<AccountsSee&>(a).island({0, 100, 260, 220},
                                             {{"ISLAND", {5, 215}}, {"SINK 2DR", {30, 170}}, {"DW", {110, 170}},
                                              {"4D", {180, 170}}},
                                             {{10, 140, 250, 200}, {100, 140, 100, 200}, {160, 140, 160, 200}});
     },
     expect_codes_accounted, false, ""},
    // A hinge side written in one compartment of a divided island is that
    // compartment's: its door hangs so, and the pair beside hangs outward
    // as a pair does. Written in the pair's compartment, it is not built.
    {"island_right_hung_door_beside_a_pair",
     [](Assembled& a) {
         static_cast<AccountsSee&>(a).island({0, 100, 260, 220},
                                             {{"ISLAND", {5, 215}}, {"SINK 2DR", {30, 170}}, {"DR HR", {110, 170}},
                                              {"DW", {180, 170}}},
                                             {{10, 140, 250, 200}, {100, 140, 100, 200}, {160, 140, 160, 200}});
     },
     expect_codes_accounted, false, ""},
    {"island_right_hinge_written_on_a_pair",
     [](Assembled& a) {
         static_cast<AccountsSee&>(a).island({0, 100, 260, 220},
                                             {{"ISLAND", {5, 215}}, {"2DR HR", {30, 170}}, {"DR", {110, 170}},
                                              {"DW", {180, 170}}},
                                             {{10, 140, 250, 200}, {100, 140, 100, 200}, {160, 140, 160, 200}});
     },
     expect_codes_accounted, true, "`HR` (hinge_left)"},
    {"island_two_boxes",
     [](Assembled& a) {
         static_cast<AccountsSee&>(a).island({0, 100, 260, 220}, {{"ISLAND", {5, 215}}, {"2DR", {30, 170}}, {"3D", {30, 120}}},
                                             {{10, 160, 250, 220}, {10, 104, 250, 144}});
     },
     expect_codes_accounted, false, ""},
    {"slider_past_the_back", [](Assembled& a) { static_cast<AccountsSee&>(a).run({{{0, 300, 60, 360}, "720mm 3AD PGH700"}}); },
     expect_codes_accounted, false, ""},
    {"slider_inside", [](Assembled& a) { static_cast<AccountsSee&>(a).run({{{0, 300, 60, 360}, "720mm 3AD PGH450"}}); },
     expect_codes_accounted, false, ""},
    {"face_frame_on_an_L_unit", [](Assembled& a) { static_cast<AccountsSee&>(a).l_unit("720mm FF"); },
     expect_codes_accounted, false, ""},
    {"right_hinge_on_an_L_unit", [](Assembled& a) { static_cast<AccountsSee&>(a).l_unit("720mm HR"); },
     expect_codes_accounted, false, ""},
    // A bowl narrower than it is deep is as wide as written along its
    // cabinet's width (its depth is no width).
    {"a_bowl_narrower_than_deep",
     [](Assembled& a) { static_cast<AccountsSee&>(a).run({{{0, 300, 60, 360}, "720mm SINK200 2DR"}}); },
     expect_codes_accounted, false, ""},
    {"a_run_as_written",
     [](Assembled& a) {
         static_cast<AccountsSee&>(a).run({{{0, 300, 60, 360}, "720mm 3D"},
                                           {{60, 300, 120, 360}, "720mm 2 shelf DR HL T19 B8"},
                                           {{120, 300, 180, 360}, "720mm 1D+2DR TK100"},
                                           {{180, 300, 240, 360}, "DW"},
                                           {{240, 300, 300, 360}, "720mm SINK 2DR FF"}});
     },
     expect_codes_accounted, false, ""},
    // Codes that ask for a part the cabinet has none of are told, and the
    // line is what was built: a hinge side on drawers, a stove, a combo with
    // no door and an open tall unit; corner shelves off an L corner unit;
    // WHITE where no front takes the paint; glass on a cabinet with no door.
    {"hinge_side_with_no_door",
     [](Assembled& a) {
         static_cast<AccountsSee&>(a).run({{{0, 300, 60, 360}, "720mm 3AD PGG HR"},
                                           {{60, 300, 120, 360}, "720mm ST OV410 HL"},
                                           {{120, 300, 180, 360}, "720mm D+OPEN HL"},
                                           {{180, 300, 240, 360}, "2000mm OPEN HR"}});
     },
     accounted_and_held, false, ""},
    {"corner_shelves_off_an_L",
     [](Assembled& a) {
         static_cast<AccountsSee&>(a).run({{{0, 300, 60, 360}, "720mm 3AD CS4"}, {{60, 300, 120, 360}, "720mm DR CS2"}});
     },
     accounted_and_held, false, ""},
    {"white_with_no_front",
     [](Assembled& a) {
         static_cast<AccountsSee&>(a).run(
             {{{0, 300, 60, 360}, "720mm OPEN WHITE"}, {{60, 300, 120, 360}, "720mm GL40 2DR WHITE"},
              {{120, 300, 180, 360}, "720mm NFP 3D WHITE"}});
     },
     accounted_and_held, false, ""},
    {"glass_with_no_door",
     [](Assembled& a) {
         static_cast<AccountsSee&>(a).run({{{0, 300, 60, 360}, "720mm 3D GL"},
                                           {{60, 300, 120, 360}, "720mm ST GL40"},
                                           {{120, 300, 180, 360}, "720mm ST OV500 GL"}});
     },
     accounted_and_held, false, ""},
    // Glass leaves too narrow for two 40 mm profiles (a pair on a 15 cm
    // wall unit) are framed in the narrow profile, told.
    {"glass_on_narrow_leaves",
     [](Assembled& a) { static_cast<AccountsSee&>(a).wall({{{0, 325, 15, 360}, "UP Z1450 600mm GL40 2DR"}}); },
     accounted_and_held, false, ""},
    // Framed drawers whose spacers miss the gap behind the stile (13.1 mm
    // beside a 25 mm side, 20.1 mm beside an 18 mm one, GL on them told as
    // on drawers), and ten drawers over a 50 mm carcass floor, fewer built.
    {"slide_spacers_off_their_gap",
     [](Assembled& a) {
         static_cast<AccountsSee&>(a).run(
             {{{0, 300, 60, 360}, "720mm FF 3D T25"}, {{60, 300, 120, 360}, "720mm FF 3D T18 GL"}});
     },
     accounted_and_held, false, ""},
    {"ten_drawers_on_thick_boards",
     [](Assembled& a) { static_cast<AccountsSee&>(a).run({{{0, 300, 60, 360}, "720mm 10 drawers T50"}}); },
     accounted_and_held, false, ""},
    // A wood takes a blind corner unit and an island's box whole, as a
    // cabinet of a run (NMC: no cover of its own shows the wood for it).
    {"oak_on_a_blind_corner",
     [](Assembled& a) {
         static_cast<AccountsSee&>(a).run({{{0, 300, 110, 360}, "720mm OAK NMC"}, {{0, 240, 60, 300}, "720mm 2DR"}});
     },
     expect_codes_accounted, false, ""},
    {"oak_in_an_island_box",
     [](Assembled& a) {
         static_cast<AccountsSee&>(a).island({0, 100, 260, 220}, {{"ISLAND", {5, 215}}, {"OAK 4D", {100, 170}}},
                                             {{10, 140, 250, 200}});
     },
     expect_codes_accounted, false, ""},
    // A bowl at the least a SINK code writes (20 cm) is built that wide
    // along the cabinet's front, deeper than it is wide.
    {"sink_at_its_least", [](Assembled& a) { static_cast<AccountsSee&>(a).run({{{0, 300, 60, 360}, "720mm SINK200 DR"}}); },
     expect_codes_accounted, false, ""},
    // A TK on a cabinet that hangs as a wall unit by its Z alone is told
    // and ignored, as with UP.
    {"toe_kick_on_a_wall_unit_by_its_z",
     [](Assembled& a) {
         static_cast<AccountsSee&>(a).run({{{0, 300, 60, 360}, "720mm 2DR"}});
         static_cast<AccountsSee&>(a).wall({{{0, 325, 60, 360}, "Z1400 360mm 2DR TK100"}});
     },
     expect_codes_accounted, false, ""},
    // A second hob, or a second bowl, written in a later compartment of an
    // island's box: one carcass takes one of each, and the later one is
    // told (it was dropped without a word).
    {"a_second_hob_in_an_island_box",
     [](Assembled& a) {
         static_cast<AccountsSee&>(a).island(
             {0, 100, 260, 220}, {{"ISLAND", {5, 215}}, {"OPEN 2 shelf", {40, 170}}, {"ST", {120, 170}}, {"ST", {200, 170}}},
             {{10, 140, 250, 200}, {90, 140, 90, 200}, {170, 140, 170, 200}});
     },
     accounted_and_held, false, ""},
    {"a_second_sink_in_an_island_box",
     [](Assembled& a) {
         static_cast<AccountsSee&>(a).island(
             {0, 100, 260, 220},
             {{"ISLAND", {5, 215}}, {"SINK", {40, 170}}, {"ST OV600", {120, 170}}, {"SINK 2DR", {200, 170}}},
             {{10, 140, 250, 200}, {90, 140, 90, 200}, {170, 140, 170, 200}});
     },
     accounted_and_held, false, ""},
    // A stove's oven with drawers written after it: the oven holds, the
    // drawers are told (the oven was dropped without a word).
    {"drawers_written_after_a_stoves_oven",
     [](Assembled& a) { static_cast<AccountsSee&>(a).run({{{0, 300, 60, 360}, "720mm ST OV600 12D"}}); },
     accounted_and_held, false, ""},
    // A door split at a mid-height channel on a plinth: its height is
    // measured up the carcass.
    {"a_split_door_on_a_tall_plinth",
     [](Assembled& a) { static_cast<AccountsSee&>(a).run({{{0, 300, 60, 360}, "720mm G450 2DR TK150"}}); },
     accounted_and_held, false, ""},
    // The lines held against the solids.
    {"cover_said_beside_a_fridge",
     [](Assembled& a) {
         static_cast<AccountsSee&>(a).run({{{0, 300, 60, 360}, "2150mm FRIDGE F400"}, {{60, 300, 120, 360}, "720mm 2DR"}});
         static_cast<AccountsSee&>(a).wall({{{60, 325, 120, 360}, "UP Z1450 720mm DR"}});
     },
     expect_lines_hold, false, ""},
    // A door hinged on a blind corner's side, its cabinet's end on the
    // corner's front at the run's right end: turned past its stop it meets
    // the corner's door and the cabinet beyond the corner, and the line
    // names both, the corner first.
    {"door_stop_past_a_blind_corner",
     [](Assembled& a) {
         static_cast<AccountsSee&>(a).run({{{230, 300, 290, 360}, "720mm DR"},
                                           {{290, 300, 400, 360}, "720mm"},
                                           {{340, 240, 400, 300}, "720mm DR HL"}});
     },
     [](const Built& k) {
         EXPECT_TRUE(told(k, "its door opens only to 90°: it meets Cabinet 2 and Cabinet 1 (")) << all_lines(k);
         expect_lines_hold(k);
     },
     false, ""},
    // A blind corner's own door (104 cm, on a corner box drawn 170 cm long
    // in the side run) turning toward an island's waterfall end: its stop
    // is told as any door's, naming the island's stone (a corner's door was
    // never turned, and met the waterfall by 517 cm3 at 85°, untold).
    {"blind_corner_door_before_an_island",
     [](Assembled& a) {
         auto& s = static_cast<AccountsSee&>(a);
         s.room({0, 0, 400, 360}, "CEILING2500");
         s.run({{{340, 190, 400, 360}, "720mm"},
                {{280, 300, 340, 360}, "720mm DR"},
                {{220, 300, 280, 360}, "720mm 2DR"},
                {{340, 130, 400, 190}, "720mm DR"}});
         s.island({130, 100, 270, 200}, {{"ISLAND", {134, 110}}}, {});
     },
     [](const Built& k) {
         EXPECT_TRUE(told(k, ": its door opens only to 80°: it meets the stone of Cabinet 5 (")) << all_lines(k);
         expect_doors_swing(k.bodies, k.attention);
         expect_lines_hold(k);
     },
     false, ""},
    // A wall unit reaching above the tall unit beside it: the tall unit's
    // cover stands inside its own line, and the wall unit's own cover over
    // the tall unit's top takes nothing off it (it was once narrowed for
    // it, leaving an 18 mm slot beside the tall unit). Seed 1472's: a lower
    // wall unit on its left, the run on a 15 cm plinth.
    {"wall_unit_over_a_tall_units_top",
     [](Assembled& a) {
         auto& s = static_cast<AccountsSee&>(a);
         s.run({{{0, 300, 60, 360}, "720mm 2DR TK150"}, {{60, 300, 125, 360}, "72cm 3AD PGH450 TK150"}});
         s.tall({{{125, 300, 185, 360}, "2000mm 2DR 5 shelf"}});
         s.wall({{{0, 325, 60, 360}, "UP Z1500 360mm 2DR"}, {{60, 325, 125, 360}, "UP Z1500 900mm 2DR"}});
     },
     expect_lines_hold, false, ""},
    // A worktop step where the slab beside stands clear of the carcass: a
    // blind corner's front under its stone's overhang, a cabinet's end
    // behind its cover.
    {"worktop_step_at_a_blind_corner",
     [](Assembled& a) {
         static_cast<AccountsSee&>(a).run(
             {{{0, 300, 110, 360}, "720mm"}, {{110, 300, 170, 360}, "720mm DR"}, {{0, 240, 60, 300}, "620mm 2DR"}});
     },
     expect_lines_hold, false, ""},
    {"worktop_step_behind_a_cover",
     [](Assembled& a) {
         auto& s = static_cast<AccountsSee&>(a);
         s.run({{{0, 300, 60, 360}, "720mm 2DR"}, {{60, 300, 90, 360}, "780mm OPEN"}});
         s.peninsula({{{88.2, 240, 150, 300}, "720mm 3AD PGH450"}});
     },
     expect_lines_hold, false, ""},
    // Two glass doors on a narrow front: each pane under 2 cm wide is one
    // door with its frame. Seed 1488's: a wall unit beside a fridge
    // surround, its 19.2 cm front leaving 40 mm profiles a pane of 1 cm.
    {"two_glass_doors_on_a_narrow_wall_unit",
     [](Assembled& a) {
         auto& s = static_cast<AccountsSee&>(a);
         s.run({{{0, 300, 21, 360}, "720mm D+OPEN"}});
         s.tall({{{21, 300, 81, 360}, "2200mm F400"}});
         s.wall({{{0, 325, 21, 360}, "UP Z1400 720mm GL40 2DR"}});
     },
     expect_lines_hold, false, ""},
    // A hob on a side run: its top open across the cut-out along the run.
    // Under its light (LED, as seed 1201 writes it) the carcass top has its
    // groove near the front, along the run: a check sampling across the
    // run, along the plan's x, met the groove beyond the glass and found the
    // top open there.
    {"hob_on_a_side_run",
     [](Assembled& a) {
         static_cast<AccountsSee&>(a).side({{{0, 170, 60, 230}, "720mm 2DR ST LED"}, {{0, 230, 60, 290}, "720mm 3D"}});
     },
     [](const Built& k) { expect_open_under_fittings(k.bodies); }, false, ""},
    // Lines of codes built otherwise, and of drawings built as they stand:
    // each held against what was built (a wall unit hung where its sketch
    // stands, boards the shop does not stock built as written, a channel
    // read as a plain gola on a drawer cabinet).
    {"lines_of_codes_built_otherwise",
     [](Assembled& a) {
         static_cast<AccountsSee&>(a).run({{{0, 300, 60, 360}, "720mm 2DR T3 B30"}, {{60, 300, 120, 360}, "720mm 3D G300"}});
         static_cast<AccountsSee&>(a).wall({{{0, 325, 60, 360}, "720mm DR"}});
     },
     [](const Built& k) {
         for (const char* said : {"with no UP: built as a wall unit", "\"T3\" builds its carcass of 3 mm board",
                                  "\"B30\" builds its back of 30 mm board", "it is read as G"})
             EXPECT_TRUE(told(k, said)) << said << all_lines(k);
         expect_lines_hold(k);
         expect_codes_accounted(k);
     },
     false, ""},
    // UP on a cabinet drawn on a room's floor with no Z: built on the floor,
    // as its line says.
    {"up_on_the_floor_of_a_room",
     [](Assembled& a) {
         auto& s = static_cast<AccountsSee&>(a);
         s.room({0, 0, 300, 360}, "CEILING2500");
         s.run({{{0, 300, 60, 360}, "UP 720mm 2DR"}, {{60, 300, 120, 360}, "720mm 3D"}});
     },
     [](const Built& k) {
         EXPECT_TRUE(told(k, "UP is written, but it stands on the floor")) << all_lines(k);
         expect_lines_hold(k);
     },
     false, ""},
    // Cabinets before a door of the room, each told for the stretch its
    // drawn outline covers: a wall unit whose covers stand inside its drawn
    // width, a dishwasher gap with no carcass (each line was once denied:
    // the covers left out, the gap found with no body).
    {"cabinets_before_a_door_of_the_room",
     [](Assembled& a) {
         auto& s = static_cast<AccountsSee&>(a);
         s.room_with_door({0, 0, 300, 360}, {40, 350, 130, 360}, "CEILING2500");
         s.run({{{0, 300, 50, 360}, "720mm 2DR"}, {{50, 300, 110, 360}, "DW"}, {{110, 300, 170, 360}, "720mm 3D"}});
         s.wall({{{50, 325, 110, 360}, "UP Z1450 720mm 2DR"}});
     },
     [](const Built& k) {
         EXPECT_TRUE(told(k, "it stands in front of a door of the room for 60 cm")) << all_lines(k);
         expect_lines_hold(k);
     },
     false, ""},
    // Divided cabinets with a sink over one compartment's drawers and the
    // other compartment's drawers numbered as its own: the fixed front is
    // held against the compartment under the bowl (the other's box of that
    // number once denied it).
    {"drawer_under_the_bowl_in_a_divided_cabinet",
     [](Assembled& a) {
         static_cast<AccountsSee&>(a).divided_run(
             {{{0, 300, 120, 360}, "720mm SINK 3D"}, {{120, 300, 240, 360}, "720mm SINK 3AD"}},
             {{60, "3D"}, {180, "3AD"}});
     },
     [](const Built& k) {
         EXPECT_TRUE(told(k, "drawer 3 is built as a fixed front")) << all_lines(k);
         EXPECT_TRUE(told(k, "drawer 3 of the aluminium set is built as a fixed front")) << all_lines(k);
         expect_lines_hold(k);
     },
     false, ""},
    // NFP on face-framed drawers, in a drawer cabinet and in a divided
    // one's compartments: the frame's openings are left with no fronts, the
    // boxes behind them (the frame once made its fronts whatever NFP said).
    {"face_framed_drawers_with_no_fronts",
     [](Assembled& a) {
         auto& s = static_cast<AccountsSee&>(a);
         s.divided_run({{{0, 300, 60, 360}, "720mm FF NFP 3D"}, {{60, 300, 180, 360}, "720mm FF NFP 3D"}},
                       {{120, "2D"}});
     },
     [](const Built& k) {
         for (const auto& o : k.bodies)
             EXPECT_FALSE(has(o.body.name, "Drawer_Front_Panel")) << o.owner << "/" << o.body.name;
         expect_codes_accounted(k);
         expect_lines_hold(k);
     },
     false, ""},
    // A door drawn behind the run with a window box drawn across it (seed
    // 227): the sketch cuts the door into a 15 cm and a 5 cm piece, once
    // skipped as "too narrow" and "no text". The door drawn is told not
    // built; the window stands.
    {"door_box_cut_by_a_window_drawn_across_it",
     [](Assembled& a) {
         auto& s = static_cast<AccountsSee&>(a);
         s.room_with_door_and_window({0, 0, 300, 360}, {20, 350, 110, 360}, {35, 350, 105, 360}, "CEILING2500");
         s.run({{{0, 300, 60, 360}, "720mm 2DR"}, {{60, 300, 120, 360}, "720mm 3D"}});
     },
     [](const Built& k) {
         EXPECT_TRUE(told(k, "Room: the door box drawn at (20.0 cm, 350.0 cm) - (110.0 cm, 360.0 cm) is cut in "
                             "pieces by the window box drawn across it, so no door is built there"))
             << all_lines(k);
         EXPECT_FALSE(told(k, "opening box")) << all_lines(k);
         EXPECT_TRUE(std::any_of(k.bodies.begin(), k.bodies.end(),
                                 [](const Owned& o) { return starts(o.body.name, "Room_Window_"); }));
         expect_lines_hold(k);
     },
     false, ""},
    // A tall unit drawn in the base run between two base units: the stone
    // stops at its sides (it once ran across its front as a strip, closing
    // its footprint in and standing in its framed door's swing).
    {"tall_unit_between_base_units",
     [](Assembled& a) {
         static_cast<AccountsSee&>(a).run({{{0, 300, 60, 360}, "720mm 2DR"},
                                           {{60, 300, 120, 360}, "2000mm FF DR HL"},
                                           {{120, 300, 180, 360}, "720mm 3D"}});
     },
     [](const Built& k) {
         expect_solids_apart(k.bodies);
         expect_doors_swing(k.bodies, k.attention);
         expect_worktops_whole(k.bodies);
         expect_lines_hold(k);
     },
     false, ""},
    // A tall unit's right door beside a cooker housing off its front line,
    // whose fronts stop 1.8 cm short of that end: the oven's handle stands in
    // from the fascia as built, and the door's stop is told where it meets
    // it (it was told at 50° of a handle planned 6 cm in from the carcass's
    // end, where the solids showed none).
    {"door_beside_an_oven_handle_off_its_front_line",
     [](Assembled& a) {
         auto& s = static_cast<AccountsSee&>(a);
         s.room({0, 0, 630, 520}, "CEIL2300");
         s.run({{{310, 460, 370, 520}, "720mm 3D"}, {{370, 460, 430, 520}, "720mm 2DR"}});
         s.tall({{{430, 460, 490, 520}, "2000mm 2DR 5 shelf"}, {{490, 460, 491.8, 520}, "CVR"}});
         s.peninsula({{{491.8, 400, 551.8, 460}, "870mm ST OV400"}, {{491.8, 340, 551.8, 400}, "720mm 3 drawers"}});
     },
     [](const Built& k) {
         expect_doors_swing(k.bodies, k.attention);
         expect_lines_hold(k);
     },
     false, ""},
    // A dishwasher gap 78 cm high at an inside corner, beside a side run at
    // 72: its stand-in's door stops short of the side run's stone overhang
    // too (it stood 1.2 cm in it, 7.2 cm3), told.
    {"dishwasher_over_the_side_runs_stone",
     [](Assembled& a) {
         auto& s = static_cast<AccountsSee&>(a);
         s.run({{{60, 300, 120, 360}, "DW"}, {{120, 300, 180, 360}, "780mm 3D"}});
         s.side({{{0, 240, 60, 300}, "720mm 2DR"}});
     },
     [](const Built& k) {
         EXPECT_TRUE(told(k, "and the stone's overhang before them")) << all_lines(k);
         expect_solids_apart(k.bodies);
         expect_lines_hold(k);
     },
     false, ""},
    // Refusals as the docs give them: a blind corner written with its
    // height alone builds, one whose codes turn corner planning off is
    // refused with the mend, an oven niche under the standard's least is
    // refused as the cheat sheet says, naming the least niche to write.
    {"blind_corner_with_its_height",
     [](Assembled& a) {
         static_cast<AccountsSee&>(a).run({{{0, 300, 110, 360}, "720mm"}, {{0, 240, 60, 300}, "720mm 2DR"}});
     },
     expect_refusals_as_documented, false, ""},
    {"blind_corner_with_codes",
     [](Assembled& a) {
         static_cast<AccountsSee&>(a).run({{{0, 300, 110, 360}, "720mm 2DR"}, {{0, 240, 60, 300}, "720mm 2DR"}});
     },
     expect_refusals_as_documented, false, ""},
    // A corner box drawn narrower than the side run is deep: it and the box
    // beside it, whose front the side run's end covers for 15 cm, are each
    // refused as the docs say (the second was once counted failed).
    {"corner_box_too_narrow",
     [](Assembled& a) {
         static_cast<AccountsSee&>(a).run(
             {{{0, 300, 45, 360}, "720mm 3D"}, {{45, 300, 90, 360}, "720mm 2DR"}, {{0, 260, 60, 300}, "720mm 2DR"}});
     },
     expect_refusals_as_documented, false, ""},
    // What would share space, or is smaller than a carcass, is refused as
    // the docs say: a cabinet of another sketch drawn into the run, an
    // island in the lane the run's fronts open into, a cabinet 100 mm high.
    {"drawn_into_the_run",
     [](Assembled& a) {
         static_cast<AccountsSee&>(a).run({{{0, 300, 60, 360}, "720mm 2DR"}, {{60, 300, 120, 360}, "720mm 3D"}});
         static_cast<AccountsSee&>(a).side({{{110, 300, 170, 360}, "720mm 2DR"}});
     },
     [](const Built& k) {
         EXPECT_TRUE(told(k, "cm into Cabinet")) << all_lines(k);
         expect_refusals_as_documented(k);
     },
     false, ""},
    // A box drawn in a box, in one sketch (the outer profile the ring round
    // the inner one): the inner one is refused, and the outer one is built
    // with its own codes, not the inner one's 3D (it was built as three
    // drawers 120 cm wide).
    {"drawn_inside_a_cabinet",
     [](Assembled& a) {
         static_cast<AccountsSee&>(a).run({{{0, 300, 120, 360}, "720mm"}, {{40, 310, 80, 350}, "720mm 3D"}});
     },
     [](const Built& k) {
         EXPECT_TRUE(told(k, "it is drawn inside Cabinet 1")) << all_lines(k);
         EXPECT_EQ(drawer_boxes(bodies_of(k, "Cabinet 1")), 0) << all_lines(k);
         EXPECT_FALSE(bodies_of(k, "Cabinet 1").empty());
         expect_refusals_as_documented(k);
         accounted_and_held(k);
     },
     false, ""},
    {"island_before_the_fronts",
     [](Assembled& a) {
         static_cast<AccountsSee&>(a).run({{{0, 300, 60, 360}, "720mm 2DR"}, {{60, 300, 120, 360}, "720mm 3D"}});
         static_cast<AccountsSee&>(a).island({0, 230, 200, 290}, {{"ISLAND", {5, 285}}}, {});
     },
     [](const Built& k) {
         EXPECT_TRUE(told(k, "the island's stone stands")) << all_lines(k);
         expect_refusals_as_documented(k);
     },
     false, ""},
    // A cabinet at 45 degrees on a chamfer wall, its side through the run's
    // front corner and its front corner 10 cm before the run's drawer fronts.
    {"angled_before_the_fronts",
     [](Assembled& a) {
         static_cast<AccountsSee&>(a).run({{{0, 300, 60, 360}, "720mm 2DR"}, {{60, 300, 120, 360}, "720mm 3D"}});
         static_cast<AccountsSee&>(a).angled({{110, 290}, {152.43, 247.57}, {194.86, 290}, {152.43, 332.43}},
                                             "720mm 2DR", {140, 290},
                                             {{0, 0}, {400, 0}, {400, 84.86}, {124.86, 360}, {0, 360}});
     },
     [](const Built& k) {
         EXPECT_TRUE(told(k, "into the lane before the front of Cabinet 2")) << all_lines(k);
         expect_refusals_as_documented(k);
         expect_drawers_pull(k.bodies);
     },
     false, ""},
    // The same cabinet 1 cm along the wall, its side 1.0 cm into the run's
    // front corner (seed 1943): refused as drawn into the run, which the
    // docs give (the check once sampled a grid over the whole cabinet, whose
    // 1 cm step missed the sliver, and took the refusal for one no doc gave).
    {"angled_one_cm_into_the_runs_end",
     [](Assembled& a) {
         static_cast<AccountsSee&>(a).run({{{0, 300, 60, 360}, "720mm 2DR"}, {{60, 300, 120, 360}, "720mm 3D"}});
         static_cast<AccountsSee&>(a).angled(
             {{109.2929, 290.7071}, {151.7229, 248.2771}, {194.1529, 290.7071}, {151.7229, 333.1371}}, "720mm 2DR",
             {140, 290}, {{0, 0}, {400, 0}, {400, 84.86}, {124.86, 360}, {0, 360}});
     },
     [](const Built& k) {
         EXPECT_TRUE(told(k, "it is drawn 1.0 cm into Cabinet 2")) << all_lines(k);
         expect_refusals_as_documented(k);
     },
     false, ""},
    // A cabinet at 45 degrees on a chamfer wall beside an appliance tower,
    // its front corner 1.3 cm before and 0.4 cm past the tower's: the tower's
    // drawer fronts stop short so that they pull out past its door (they
    // met it at 2.5 cm of pull).
    {"angled_beside_a_towers_drawers",
     [](Assembled& a) {
         static_cast<AccountsSee&>(a).tall({{{466, 230, 526, 290}, "2200mm MO OV600 MW710"}});
         static_cast<AccountsSee&>(a).angled({{568.837, 271.163}, {625.406, 214.594}, {582.979, 172.168}, {526.411, 228.737}},
                                             "720mm 2DR", {561.8, 250},
                                             {{0, 0}, {640, 0}, {640, 200}, {550, 290}, {0, 290}});
     },
     [](const Built& k) {
         expect_drawers_pull(k.bodies);
         expect_solids_apart(k.bodies);
         expect_doors_swing(k.bodies, k.attention);
     },
     false, ""},
    {"a_cabinet_100mm_high",
     [](Assembled& a) { static_cast<AccountsSee&>(a).run({{{0, 300, 60, 360}, "100mm DR"}, {{60, 300, 120, 360}, "720mm 3D"}}); },
     [](const Built& k) {
         EXPECT_TRUE(told(k, "under the 12.0 cm a carcass needs")) << all_lines(k);
         expect_refusals_as_documented(k);
     },
     false, ""},
    // An orientation arrow drawn with plain lines before a cabinet's front is
    // refused as the docs say, naming how an arrow is drawn (it was once
    // refused for a reason no doc gave).
    {"arrow_of_plain_lines",
     [](Assembled& a) {
         static_cast<AccountsSee&>(a).run_with_plain_arrow({{{0, 300, 60, 360}, "720mm 2DR"}},
                                                           {{20, 285}, {40, 285}, {30, 292}});
     },
     [](const Built& k) {
         EXPECT_TRUE(told(k, "draw an orientation arrow with construction lines")) << all_lines(k);
         expect_refusals_as_documented(k);
     },
     false, ""},
    // A fridge whose top box is written at nothing is built at the least the
    // surround takes (6.6 cm), its door too low for two hinges clear of each
    // other: built as a fixed front, and said (its two cups once stood 2 cm
    // apart, one on the other).
    {"fridge_top_box_too_low_for_hinges",
     [](Assembled& a) {
         static_cast<AccountsSee&>(a).run({{{0, 300, 60, 360}, "2150mm F0"}, {{60, 300, 120, 360}, "720mm 2DR"}});
     },
     [](const Built& k) {
         EXPECT_TRUE(told(k, "built as a fixed front, hung on no hinge")) << all_lines(k);
         expect_cups_clear(k.bodies);
         expect_lines_hold(k);
     },
     false, ""},
    {"oven_zone_under_the_niche",
     [](Assembled& a) {
         static_cast<AccountsSee&>(a).run({{{0, 300, 60, 360}, "720mm ST OV300"}, {{60, 300, 120, 360}, "720mm DR"}});
     },
     expect_refusals_as_documented, false, ""},
    // An oven niche its carcass of 5 cm boards cannot hold under the hob is
    // refused as the cheat sheet says, naming the height and the niche to
    // write (it was counted failed).
    {"oven_zone_over_the_carcass",
     [](Assembled& a) {
         static_cast<AccountsSee&>(a).run({{{0, 300, 60, 360}, "720mm ST OV600 T50"}, {{60, 300, 120, 360}, "720mm DR"}});
     },
     [](const Built& k) {
         EXPECT_TRUE(told(k, "write its height as 780mm or more, or OV540 or less")) << all_lines(k);
         expect_refusals_as_documented(k);
     },
     false, ""},
    // Codes a build takes otherwise, each told and held: an L's shelf count
    // with its CS (the CS counts its shelves), a hob and a bowl on tall
    // cabinets (no worktop, no cut-out), NFP on gola drawers (their fronts
    // are the gola's). They were dropped without a word.
    {"an_L_units_shelves_written_twice",
     [](Assembled& a) { static_cast<AccountsSee&>(a).l_unit("720mm CS4 2 shelf"); }, accounted_and_held, false, ""},
    {"hob_and_bowl_on_tall_cabinets",
     [](Assembled& a) {
         static_cast<AccountsSee&>(a).run({{{0, 300, 60, 360}, "2300mm ST OV410"}, {{60, 300, 150, 360}, "2600mm SINK 2DR"}});
     },
     [](const Built& k) {
         EXPECT_TRUE(told(k, "ST is not built on a cabinet 230 cm high")) << all_lines(k);
         EXPECT_TRUE(told(k, "SINK is not built on a cabinet 260 cm high")) << all_lines(k);
         accounted_and_held(k);
     },
     false, ""},
    {"nfp_on_gola_drawers",
     [](Assembled& a) { static_cast<AccountsSee&>(a).run({{{0, 300, 60, 360}, "720mm NFP 3D G NG"}}); },
     accounted_and_held, false, ""},
    // A cover strip drawn 2 cm wide between two cabinets: its 20 mm panel is
    // told as a board the shop does not stock, and stands that thick.
    {"cover_strip_of_an_unstocked_board",
     [](Assembled& a) {
         static_cast<AccountsSee&>(a).run(
             {{{0, 300, 60, 360}, "720mm 2DR"}, {{60, 300, 62, 360}, "CVR"}, {{62, 300, 122, 360}, "720mm 2DR"}});
     },
     [](const Built& k) {
         EXPECT_TRUE(told(k, "so its panel is 20 mm thick, a board the shop does not stock")) << all_lines(k);
         expect_lines_hold(k);
     },
     false, ""},
    // A cover strip drawn taller than the board (seeds 1526, 1531): its
    // panel is made in one piece that long, and the line says so.
    {"cover_strip_taller_than_the_board",
     [](Assembled& a) {
         static_cast<AccountsSee&>(a).run({{{0, 300, 60, 360}, "2200mm 5 shelf 2DR"}, {{60, 300, 61.8, 360}, "CVR2600"}});
     },
     [](const Built& k) {
         EXPECT_TRUE(told(k, "is 260.0 cm long, too big for their sheet")) << all_lines(k);
         expect_lines_hold(k);
     },
     false, ""},
    // A blind corner drawn with its height alone, its side run's end too
    // low to build: the corner box is built as an ordinary cabinet, told,
    // naming the neighbour's sketch (it was built so in silence).
    {"blind_corner_against_one_not_built",
     [](Assembled& a) {
         static_cast<AccountsSee&>(a).run({{{0, 300, 105, 360}, "720mm TK100 OAK"}});
         static_cast<AccountsSee&>(a).side({{{0, 220, 60, 300}, "10cm NFF 2DR TK100"}});
     },
     [](const Built& k) {
         EXPECT_TRUE(told(k, "Cabinet 1 (sketch \"Base run\"): it is built as an ordinary cabinet and not as a blind "
                             "corner: the cabinet of sketch \"Side run\" whose end would cover its front is not built")) << all_lines(k);
         accounted_and_held(k);
         expect_refusals_as_documented(k);
     },
     false, ""},
    // An L corner unit raised on a higher plinth than the run beside it
    // (seed 1555): the step at it is told and held against its carcass (an
    // L has no drawn rectangle; the check once found no such cabinet).
    {"worktop_step_at_an_L_corner_unit",
     [](Assembled& a) {
         auto& s = static_cast<AccountsSee&>(a);
         s.l_unit("720mm TK150");
         s.run({{{100, 300, 160, 360}, "720mm 2DR"}});
     },
     [](const Built& k) {
         EXPECT_TRUE(told(k, "the worktop steps at Cabinet 1 (sketch \"Corner\")")) << all_lines(k);
         expect_lines_hold(k);
     },
     false, ""},
    // A dishwasher gap on the run's plinth (seed 1771): its TK raises the
    // stone it carries, the machine on the floor; the account once looked
    // for a carcass there.
    {"dishwasher_gap_on_its_plinth",
     [](Assembled& a) {
         static_cast<AccountsSee&>(a).run({{{0, 300, 60, 360}, "720mm 2DR TK100"},
                                           {{60, 300, 120, 360}, "DW TK100"},
                                           {{120, 300, 180, 360}, "720mm 3D TK100"}});
     },
     expect_codes_accounted, false, ""},
    // A cabinet whose arrow turns its front to a wall 40 cm away, nearer
    // than its 60 cm depth: refused as docs/build.md says (seed 1768's
    // refusal was once counted one the docs do not give).
    {"front_turned_to_a_near_wall",
     [](Assembled& a) {
         auto& s = static_cast<AccountsSee&>(a);
         s.room({0, 0, 400, 300}, "CEIL2400");
         s.run_with_arrow({{{180, 240, 240, 300}, "720mm 2DR"},
                           {{240, 240, 300, 300}, "720mm 2DR"},
                           {{300, 240, 360, 300}, "720mm 3D"}},
                          {{320, 255, 320, 285}, {320, 285, 332, 270}, {332, 270, 320, 255}});
     },
     [](const Built& k) {
         EXPECT_TRUE(told(k, "its front faces a wall of the room nearer than its 60.0 cm depth")) << all_lines(k);
         expect_refusals_as_documented(k);
     },
     false, ""},
};

INSTANTIATE_TEST_SUITE_P(Drawings, AccountsSee, ::testing::ValuesIn(kDrawings),
                         [](const ::testing::TestParamInfo<Drawing>& i) { return std::string(i.param.name); });

}  // namespace
