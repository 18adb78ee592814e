// CTest label: post_gcode
// The posting engine of the Post G-code command over the headless host: the
// plan's names, order and files as tables; the tool record; the output
// folder on a fake clock; toolpath generation with Cancel and the time
// limit; one file's parameters, produced file and final name; the NC
// programs an earlier run leaves; and a whole posting run cancelled midway.
#include "morvel/cam/nc_post_tool.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <numeric>
#include <set>
#include <thread>

#include "host/cam/test_support_cam.h"
#include "host/cam/cam_dump.h"
#include "host/core/controls.h"
#include "morvel/core/log.h"
#include "testing/testing.h"
#include "util/clock.h"
#include "util/files.h"
#include "util/json.h"
#include "util/text.h"

namespace {

namespace npt = morvel::nc_post_tool;
namespace gp = morvel::gcode_plan;
namespace fs = std::filesystem;
using gp::OpRecord;
using gp::ToolRecord;
using host::Ptr;
using namespace host::camtest;

// The stage comes from the name through stage_of, so the wording of a test name decides where the
// plan puts the operation. The diameter in mm equals the tool number: rec("Drill a", 8) carries an
// 8 mm tool T8.
OpRecord rec(const std::string& name, int tool) {
    return {name, std::nullopt, ToolRecord{tool, tool * 1.0, "flat end mill", ""}, gp::stage_of(name), nullptr};
}

std::vector<std::string> names(const std::vector<OpRecord>& v) {
    std::vector<std::string> out;
    for (const auto& r : v) out.push_back(r.name);
    return out;
}

// ---- the plan, as tables -------------------------------------------------------------

TEST(PostPlan, FilesPerToolBlockWithTheFinalStageLastInEveryOrder) {
    // Drills on 8 and 9, a groove and the cutout work on 6.
    const std::vector<OpRecord> base = {rec("Drill a", 8), rec("Groove b", 6), rec("Drill c", 9),
                                        rec("Cutout d", 6), rec("Tab removal e", 6), rec("Drill f", 8)};
    // next_permutation visits every order only when it starts from the sorted one, which iota
    // provides.
    std::vector<std::size_t> perm(base.size());
    std::iota(perm.begin(), perm.end(), std::size_t{0});
    int checked = 0;
    do {
        std::vector<OpRecord> tree;
        for (auto i : perm) tree.push_back(base[i]);
        // Both settings of split run on the same tree, so each order of the six operations is
        // checked twice.
        for (bool split : {false, true}) {
            const auto [files, notes] = gp::plan_files(tree, split);
            EXPECT_TRUE(notes.empty());
            std::vector<std::string> posted;
            // Declared outside the loop over files, so that once a cutout or tab removal has been
            // seen, interior work in any later file fails too, not just later work in the same
            // file.
            bool final_seen = false;
            for (std::size_t k = 0; k < files.size(); ++k) {
                // The sequence number starts at 1 and has no gaps. It becomes the two-digit part
                // of the file name and the last digits of the program number.
                EXPECT_EQ(files[k].seq, static_cast<int>(k) + 1);
                for (const auto& r : files[k].items) {
                    // A file holds work for one tool, since its name and its tool number speak for
                    // everything in it.
                    EXPECT_EQ(r.tool, files[k].tool);
                    const bool fin = gp::is_final_stage(r.stage);
                    EXPECT_FALSE(final_seen && !fin) << "interior work after the cutout";
                    final_seen = final_seen || fin;
                    posted.push_back(r.name);
                }
            }
            // Sorted copies are compared, so the order does not matter here but a lost or doubled
            // operation does. The six names differ, which makes each one traceable.
            auto a = posted, b = names(tree);
            std::sort(a.begin(), a.end());
            std::sort(b.begin(), b.end());
            EXPECT_EQ(a, b) << "not a permutation";
            // The final stage keeps its tree order.
            std::vector<std::string> fin_tree, fin_posted;
            for (const auto& r : tree)
                if (gp::is_final_stage(r.stage)) fin_tree.push_back(r.name);
            // The posted list holds names without their stages, so the two final operations are
            // picked out by name. These literals have to follow the base table when it changes.
            for (const auto& n : posted)
                if (n == "Cutout d" || n == "Tab removal e") fin_posted.push_back(n);
            EXPECT_EQ(fin_posted, fin_tree);
            // One file per interior tool, then the final stage: one file of
            // tool 6, which the groove of tool 6 joins when its block is the
            // last interior one; split, the cutout and the tab removal each
            // get their own.
            std::vector<int> first_use;
            // Collects the interior tools in the order the tree first uses them. With this table
            // it ends up holding 8, 6 and 9 in some order, and its last entry is the tool of the
            // last interior block.
            for (const auto& r : tree)
                if (!gp::is_final_stage(r.stage) && std::find(first_use.begin(), first_use.end(), r.tool.number) == first_use.end())
                    first_use.push_back(r.tool.number);
            // Example: the tree order Drill a, Drill c, Groove b, Cutout d gives first uses 8, 9,
            // 6. The groove's block then comes last and shares tool 6 with the cutout, so both fit
            // in one file.
            const bool joined = !split && first_use.back() == 6;
            // Three interior tools give three files. Split adds two (5), a joined final stage adds
            // none (3), and a final stage in a file of its own adds one (4).
            EXPECT_EQ(files.size(), split ? 5u : (joined ? 3u : 4u));
            // The condition reads as (joined or split). Blocks 8, 9, 6 need 2 changes whether the
            // final work is joined or split, as tool 6 stays in. Blocks 6, 8, 9 followed by final
            // work on 6 need 3, split or not.
            EXPECT_EQ(gp::tool_changes(files), joined || split ? 2 + (split && first_use.back() != 6) : 3);
            ++checked;
        }
    } while (std::next_permutation(perm.begin(), perm.end()));
    // Six operations have 720 orders, and two split settings make 1440. The count proves that the
    // loop ran through all of them.
    EXPECT_EQ(checked, 1440);

    // The smallest joined case: the drilling on T8 is one file, and the groove and cutout share T6
    // in the second. That file's stages are listed in working order and its key joins them with a
    // dash.
    const auto [files, notes] = gp::plan_files({rec("Drill a", 8), rec("Groove b", 6), rec("Cutout d", 6)}, false);
    ASSERT_EQ(files.size(), 2u);
    EXPECT_EQ(files[0].stages, std::vector<gp::Stage>{gp::Stage::Drill});
    EXPECT_EQ(files[1].stages, (std::vector<gp::Stage>{gp::Stage::Groove, gp::Stage::Cutout}));
    EXPECT_EQ(gp::stages_key(files[1].stages), "groove-cutout");
    // An operation without a tool number gets a note.
    const auto [f2, n2] = gp::plan_files({rec("Drill a", 0)}, false);
    // The operation is still planned, under T0; the note is what tells the user about the missing
    // number.
    ASSERT_EQ(n2.size(), 1u);
    EXPECT_EQ(n2[0], "Drill a has no tool number - its file is named T0");
}

TEST(PostPlan, SheetIdentitiesAndThePostingOrder) {
    const std::vector<std::string> setups = {"Nest - Plywood 16mm Grey / Sheet_2",
                                             "Nest - MDF 18mm / Sheet_1",
                                             "Nest - Plywood 16mm Grey / Sheet_1 (2)",
                                             "Nest - Plywood 16mm Grey (B) / Sheet_1",
                                             "My setup"};
    // The result keeps the order of the input, one identity per setup. posting_order later returns
    // indexes into this list, so the two must stay aligned.
    const auto ids = gp::sheet_ids(setups);
    ASSERT_EQ(ids.size(), 5u);
    EXPECT_EQ(ids[0], (gp::SheetId{"Plywood-16mm-Grey", 2, "Nest - Plywood 16mm Grey"}));
    EXPECT_EQ(ids[1], (gp::SheetId{"MDF-18mm", 1, "Nest - MDF 18mm"}));
    // The "(2)" behind the sheet name is dropped, so this setup counts as sheet 1 of the same
    // layout as the first entry, which is sheet 2.
    EXPECT_EQ(ids[2], (gp::SheetId{"Plywood-16mm-Grey", 1, "Nest - Plywood 16mm Grey"}));
    // A bracketed part of the layout name, unlike one behind the sheet name, belongs to the
    // identity. The tag therefore differs from that of the plain Grey layout and their files
    // cannot be confused.
    EXPECT_EQ(ids[3], (gp::SheetId{"Plywood-16mm-B", 1, "Nest - Plywood 16mm Grey (B)"}));
    // A name without the "/ Sheet_n" ending gives sheet 0, and the whole name serves as both
    // layout and source of the tag.
    EXPECT_EQ(ids[4], (gp::SheetId{"My_setup", 0, "My setup"}));
    // Sorted by tag, then by sheet: MDF-18mm (1), My_setup (4), Plywood-16mm-B (3), then
    // Plywood-16mm-Grey sheet 1 (2) before its sheet 2 (0). The numbers are places in the input.
    EXPECT_EQ(gp::posting_order(ids), (std::vector<std::size_t>{1, 4, 3, 2, 0}));
    // Every order of the input gives a permutation sorted the same way.
    std::vector<std::size_t> perm = {0, 1, 2, 3, 4};
    do {
        std::vector<gp::SheetId> v;
        for (auto i : perm) v.push_back(ids[i]);
        const auto order = gp::posting_order(v);
        std::vector<std::string> tags;
        for (auto i : order) tags.push_back(v[i].tag);
        // This loop compares tags alone. Two entries share the Plywood-16mm-Grey tag, and the
        // order of their sheets is pinned by the fixed list above.
        EXPECT_TRUE(std::is_sorted(tags.begin(), tags.end()));
    } while (std::next_permutation(perm.begin(), perm.end()));
}

// Names escaped before they are matched, and no two setups posting under
// one file name: a line break in a layout's name, names alike in their first
// 40 characters, one board set up twice.
TEST(PostPlan, EverySetupPostsUnderStemsOfItsOwn) {
    const std::string long_name(45, 'x');
    const std::vector<std::string> setups = {"Nest - Gr\ney / Sheet_1", "Nest - Gr\ney / Sheet_2", long_name + "a",
                                             long_name + "b", "Nest - MDF 18mm / Sheet_1", "Nest - MDF 18mm / Sheet_1"};
    const auto ids = gp::sheet_ids(setups);
    ASSERT_EQ(ids.size(), setups.size());
    // The line break turns into a dash in the tag, which goes into file names, and into a visible
    // backslash and n in the layout text, which goes into comments and the run sheet.
    EXPECT_EQ(ids[0], (gp::SheetId{"Gr-ney", 1, "Nest - Gr\\ney"}));
    EXPECT_EQ(ids[1], (gp::SheetId{"Gr-ney", 2, "Nest - Gr\\ney"}));
    EXPECT_EQ(ids[2].tag, std::string(40, 'x'));
    // Both long names cut to the same 40 characters, so the second gets a suffix. The text is
    // shortened to 38 first, and 38 + 2 keeps the tag within 40.
    EXPECT_EQ(ids[3].tag, std::string(38, 'x') + "-2");
    EXPECT_EQ(ids[4].tag, "MDF-18mm");
    // Same layout and same sheet number, so tag and sheet alone would repeat. The suffix goes on
    // the tag and leaves the sheet number true to the board.
    EXPECT_EQ(ids[5].tag, "MDF-18mm-2");
    std::set<std::string> stems;
    // Sequence, tool and stage are held equal, so the stems can differ by tag and sheet alone.
    // insert reports false in .second when a stem was already there.
    for (const auto& id : ids) EXPECT_TRUE(stems.insert(gp::file_stem(id.tag, id.sheet, 1, {}, "drill")).second) << id.tag;
    EXPECT_EQ(gp::escaped_name("a\tb\x1B\x7F\r"), "a\\tb\\x1B\\x7F\\r");
}

TEST(PostPlan, StemsNamesAndTexts) {
    const ToolRecord t3{3, 5.0, "flat end mill", "5 mm flat end mill"};
    // Sheet and sequence are padded to two digits, which keeps files of one board in running order
    // when a folder is sorted by name.
    EXPECT_EQ(gp::file_stem("Plywood-16mm-Grey", 10, 1, t3, "drill"), "Plywood-16mm-Grey_Sheet10_01_T3_drill");
    // 2 x 100 + 3: the hundreds tell the board's place in the run and the rest the file within it.
    EXPECT_EQ(gp::program_number(2, 3), 203);
    // A sheet is named as its labels and nest map name it, its layout beside,
    // and says where its work origin lies.
    EXPECT_EQ(gp::program_comment("Plywood-16mm-Grey", 10, 1, 4, "Nest - Plywood 16mm Grey"),
              "Plywood-16mm-Grey_Sheet10 file 1/4 - Nest - Plywood 16mm Grey. Work origin X0 Y0 Z0: lower-left corner of the board, top face");
    // Without a layout the dash and the name after it are left out, and the sentence about the
    // work origin still follows.
    EXPECT_EQ(gp::program_comment("Plywood-16mm-Grey", 3, 2, 4), "Plywood-16mm-Grey_Sheet03 file 2/4. Work origin X0 Y0 Z0: lower-left corner of the board, top face");
    // Sheet 0 means the setup names no sheet, so the comment shows the bare tag. The file stem, in
    // contrast, keeps the part as Sheet00.
    EXPECT_EQ(gp::program_comment("Setup-1", 0, 1, 1), "Setup-1 file 1/1. Work origin X0 Y0 Z0: lower-left corner of the board, top face");
    // The literal is split after \x98 on purpose: a hex escape takes in every hex digit that
    // follows, so the 5 would otherwise become part of the character.
    EXPECT_EQ(gp::tool_text(t3), "T3 \xC3\x98" "5 mm flat end mill");
    EXPECT_EQ(gp::tool_text({0, 0.0, "tool", ""}), "T0 \xC3\x98" "0 mm tool");

    // Hostile setup names stay inside the folder.
    for (const char* tag : {"../../etc/passwd", "a/b\\c", ".hidden", "x\ny", "", "$(rm -rf ~)"}) {
        const auto stem = gp::file_stem(tag, 1, 1, t3, "cutout");
        EXPECT_EQ(stem.find_first_of("/\\\n $()~"), std::string::npos) << stem;
        EXPECT_NE(stem.front(), '.') << stem;
        // filename() gives back the whole text only when the path has a single component, so this
        // also catches a stem that would lead into another folder.
        EXPECT_EQ(fs::path(stem).filename().string(), stem);
        // Whatever the setup is called, even nothing, the stem must still be recognised as the
        // command's own. Otherwise a later run could not find and replace the NC program made
        // under it.
        EXPECT_TRUE(gp::is_morvel_program(stem)) << stem;
    }
    for (const auto& id : gp::sheet_ids({"../../x / Sheet_1", "/etc / Sheet_2", "..", "Nest - A/B / Sheet_3"})) {
        const auto stem = gp::file_stem(id.tag, id.sheet, 1, t3, "drill");
        EXPECT_EQ(fs::path(stem).filename().string(), stem);
        EXPECT_EQ(stem.find('/'), std::string::npos) << stem;
    }

    // Only the names file_stem makes are the command's programs.
    for (const char* own : {"Plywood-16mm-Grey_Sheet10_01_T3_drill", "MDF_Sheet01_12_T0_groove-cutout-tab_removal",
                            "Setup_Sheet00_01_T5_other"})
        EXPECT_TRUE(gp::is_morvel_program(own)) << own;
    // Near misses matter because a match makes an NC program a candidate for deletion. Among them
    // are a one-digit sheet, no tag, an unknown stage, a trailing line break and an added suffix.
    for (const char* user : {"1001", "NCProgram1", "My program", "Plywood-16mm-Grey_Sheet10_01_T3_drill.bak",
                             "Plywood_Sheet10_01_T3_drill copy", "Plywood_Sheet1_01_T3_drill", "Sheet10_01_T3_drill",
                             "Plywood_Sheet10_01_T3_milling", "x_Sheet10_01_T3_drill\n", ""})
        EXPECT_FALSE(gp::is_morvel_program(user)) << user;
}

TEST(PostPlan, NumberConflictsAndTheRunSheet) {
    auto a = rec("Drill a", 5), b = rec("Drill b", 5), c = rec("Cutout c", 0), d = rec("Groove d", 5);
    // Now a and b share number 5 but differ in diameter, which is a conflict. d has the same tool
    // as a and must not add a line.
    b.tool.dia_mm = 8.0;
    // The cutout goes in twice to show that a tool without a number is listed once, however many
    // operations use it.
    const auto clash = gp::number_conflicts({a, b, c, d, c});
    ASSERT_EQ(clash.shared.size(), 1u);
    EXPECT_EQ(clash.shared.at(5), (std::vector<std::string>{"T5 \xC3\x98" "5 mm flat end mill", "T5 \xC3\x98" "8 mm flat end mill"}));
    EXPECT_EQ(clash.unnumbered, (std::vector<std::string>{"T0 \xC3\x98" "0 mm flat end mill"}));

    // 1.25 minutes is a tie when printed with one decimal and comes out as 1.2.
    gp::PostedFileRecord r1{1, "MDF", "Nest - MDF", 101, 1, "MDF_Sheet01_01_T8_drill.ngc", "S1", "T8", {gp::Stage::Drill}, {"Drill a"}, 1.25, true};
    // A file that was not posted has the bare stem as its name, without an extension, and here no
    // estimate either, which prints as a question mark.
    gp::PostedFileRecord r2{1, "MDF", "Nest - MDF", 102, 2, "MDF_Sheet01_02_T5_cutout", "S1", "T5", {gp::Stage::Cutout}, {"Cutout", "Tab removal"}, std::nullopt, false};
    gp::PostedFileRecord r3{0, "Manual", "Manual", 201, 1, "Manual_Sheet00_01_T8_drill.ngc", "Manual", "T8", {gp::Stage::Drill}, {"Drill c"}, 0.5, true};
    const auto text = gp::run_order_text({r1, r2, r3}, "Morvel G-code - K - 2026-03-05 14:07", "LinuxCNC [linuxcnc.cps] (host)", {"legend"});
    // The total is taken from the unrounded minutes: 1.25 + 0.5 = 1.75, printed as 1.8. Adding the
    // printed 1.2 and 0.5 would give 1.7. The file without an estimate adds nothing.
    EXPECT_EQ(text,
              "Morvel G-code - K - 2026-03-05 14:07\nPost: LinuxCNC [linuxcnc.cps] (host)\nlegend\n\n"
              "MDF_Sheet01 (program 101..)\n"
              "  Work origin X0 Y0 Z0: lower-left corner of the board, top face\n"
              "  01  MDF_Sheet01_01_T8_drill.ngc  T8  drill  1 op(s)  1.2 min  OK\n"
              "  02  MDF_Sheet01_02_T5_cutout  T5  cutout  2 op(s)  ? min  NOT POSTED\n"
              "Manual (program 201..)\n"
              "  Work origin X0 Y0 Z0: lower-left corner of the board, top face\n"
              "  01  Manual_Sheet00_01_T8_drill.ngc  T8  drill  1 op(s)  0.5 min  OK\n"
              "\n2 of 3 file(s) posted.\nMachining time: 1.8 min.\n");
}

// Given the run's boards, the run sheet lists every one in posting order: a
// board with nothing posted at its place, a board left uncut with why under
// its files, one with a stub to trim with what, and the count of boards left
// uncut last.
TEST(PostPlan, TheRunSheetListsEveryBoardAndTheOnesLeftUncut) {
    gp::PostedFileRecord drill{1, "MDF", "Nest - MDF", 101, 1, "MDF_Sheet01_01_T8_drill.nc", "S1", "T8", {gp::Stage::Drill}, {"Drill a"}, 1.0, true};
    // The third board's programs start at 301 although the second board posted nothing: a board
    // keeps its hundred whether or not it gets files.
    gp::PostedFileRecord cut{2, "MDF", "Nest - MDF", 301, 1, "MDF_Sheet03_01_T4_cutout.nc", "S3", "T4", {gp::Stage::Cutout}, {"Cutout"}, 2.0, true};
    // The third field says why a board was left uncut and is empty when it was cut. The fourth,
    // left out for the first two, names a stub to trim by hand.
    const std::vector<gp::BoardRun> boards = {{{"MDF", 1, "Nest - MDF"}, "S1", "the \xC3\x98" "3 mm cutter reaches 12.0 mm, the board is 18 mm"},
                                              {{"MDF", 2, "Nest - MDF"}, "S2", "no cut-out of this board was posted"},
                                              {{"MDF", 3, "Nest - MDF"}, "S3", "", "Top keeps a 4.0 mm stub of its joint's tab on its edge facing Back"}};
    // Files and boards are counted apart: both planned files were posted, yet two of three boards
    // stay uncut. The board with the stub counts as cut out. The drilled one does not, though its
    // drill file is OK.
    EXPECT_EQ(gp::run_order_text({drill, cut}, "T", "P", {"legend"}, boards),
              "T\nPost: P\nlegend\n\n"
              "MDF_Sheet01 (program 101..)\n"
              "  Work origin X0 Y0 Z0: lower-left corner of the board, top face\n"
              "  01  MDF_Sheet01_01_T8_drill.nc  T8  drill  1 op(s)  1.0 min  OK\n"
              "  NOT CUT OUT: the \xC3\x98" "3 mm cutter reaches 12.0 mm, the board is 18 mm\n"
              "MDF_Sheet02 (nothing posted)\n"
              "  NOT CUT OUT: no cut-out of this board was posted\n"
              "MDF_Sheet03 (program 301..)\n"
              "  Work origin X0 Y0 Z0: lower-left corner of the board, top face\n"
              "  01  MDF_Sheet03_01_T4_cutout.nc  T4  cutout  1 op(s)  2.0 min  OK\n"
              "  TRIM BY HAND: Top keeps a 4.0 mm stub of its joint's tab on its edge facing Back\n"
              "\n2 of 2 file(s) posted.\nMachining time: 3.0 min.\n"
              "NOT CUT OUT: 2 of 3 board(s), their parts left in the board: MDF_Sheet01, MDF_Sheet02\n");
}

// The run sheet names the documents the cut list recorded on each nest once,
// each by its path from the run sheet's own folder wherever it lies, and
// names the nests that carry no record.
TEST(PostPlan, RunSheetNamesTheLabelsAndNestMapOfItsNests) {
    const std::string takeoffs = "/home/u/Documents/Morvel_Takeoffs";
    // The run folder lies two levels below the takeoffs folder and six below the root. Those
    // depths are the number of "../" steps expected in the cases.
    const std::string folder = takeoffs + "/GCode/20261228_1400_K";
    struct Case {
        const char* what;
        std::vector<gp::NestDocuments> nests;
        std::vector<std::string> lines;
    };
    // In the third case the recorded path itself climbs: from Morvel_Takeoffs two levels up is
    // /home/u, so the target is /home/u/out/cut. From the run folder that is four steps up, which
    // shows that the path is resolved before it is made relative.
    const std::vector<Case> cases = {
        {"one cut list for two nests, in the takeoffs folder",
         {{"Nest - MDF", takeoffs + "/k_labels_1.pdf", takeoffs + "/k_nestmap_1.pdf"},
          {"Nest - Ply", takeoffs + "/k_labels_1.pdf", takeoffs + "/k_nestmap_1.pdf"}},
         {"Labels: ../../k_labels_1.pdf  Nest map: ../../k_nestmap_1.pdf"}},
        {"a cut list elsewhere, from the run sheet too",
         {{"Nest - MDF", "/shop/job/k_labels_1.pdf", "/shop/job/k_nestmap_1.pdf"}},
         {"Labels: ../../../../../../shop/job/k_labels_1.pdf  Nest map: ../../../../../../shop/job/k_nestmap_1.pdf"}},
        {"a cut list beside the G-code folder's run",
         {{"Nest - MDF", takeoffs + "/../../out/cut/k_labels_1.pdf", takeoffs + "/../../out/cut/k_nestmap_1.pdf"}},
         {"Labels: ../../../../out/cut/k_labels_1.pdf  Nest map: ../../../../out/cut/k_nestmap_1.pdf"}},
        {"two cut lists, and a nest with no record",
         {{"Nest - MDF", takeoffs + "/a_labels.pdf", ""},
          {"Nest - Ply", takeoffs + "/b_labels.pdf", takeoffs + "/b_nestmap.pdf"},
          {"Nest - Oak", "", ""}},
         {"Labels: ../../a_labels.pdf  Nest map: (none)", "Labels: ../../b_labels.pdf  Nest map: ../../b_nestmap.pdf",
          "Nest cut as it stands in the design (no labels or nest map recorded on it): Nest - Oak"}},
        {"no nest", {}, {}},
    };
    // Nests with the same pair of documents share one line. A nest with one document missing still
    // gets its line with "(none)", and one with neither is named in the closing line.
    for (const auto& c : cases) EXPECT_EQ(gp::documents_lines(c.nests, folder), c.lines) << c.what;
}

TEST(PostPlan, PostLabelsPreselectionSortAndFolderScan) {
    morvel::test::TempDir dir("post_scan");
    // Covers three ways of writing a value: quoted with escaped quotes inside, bare, and plainly
    // quoted. The escapes must be gone from the description that is read.
    ASSERT_TRUE(util::atomic_write(dir / "b.cps", "description = \"Shop \\\"B\\\"\";\nvendor = Acme;\nextension = \"tap\";\n"));
    // A post without any of the keys is still offered: its description falls back to the file's
    // stem and its extension to nc. Written second but expected first, it also shows that the
    // result does not follow the order of creation.
    ASSERT_TRUE(util::atomic_write(dir / "a.cps", "// no keys\n"));
    ASSERT_TRUE(util::atomic_write(dir / "notes.txt", "description = \"not a post\";\n"));
    const auto found = gp::scan_post_folder(dir.path(), true);
    ASSERT_EQ(found.size(), 2u);
    EXPECT_EQ(found[0].description, "a");
    EXPECT_EQ(found[0].extension, "nc");
    EXPECT_EQ(found[1].description, "Shop \"B\"");
    EXPECT_EQ(found[1].vendor, "Acme");
    EXPECT_EQ(found[1].extension, "tap");
    EXPECT_EQ(found[1].path, (dir / "b.cps").string());
    EXPECT_TRUE(found[1].personal);
    // A folder that does not exist is an ordinary case and gives an empty list, not an exception.
    EXPECT_TRUE(gp::scan_post_folder(dir / "missing", false).empty());

    gp::PostRecord host_a{"Generic", "", "nc", false, "rs274.cps", "HostLibraryLocation", std::nullopt, nullptr};
    gp::PostRecord local_a{"generic", "", "nc", true, "rs274.cps", "LocalLibraryLocation", std::nullopt, nullptr};
    gp::PostRecord cloud_b{"Alpha", "", "nc", true, "alpha.cps", "CloudLibraryLocation", std::nullopt, nullptr};
    // Letter case is ignored: by plain characters "Generic" would come before "generic". As the
    // two are equal, the personal copy goes ahead of the host's.
    const auto sorted = gp::sort_posts({host_a, local_a, cloud_b});
    EXPECT_EQ(sorted[0].file, "alpha.cps");
    EXPECT_EQ(sorted[1].location, "LocalLibraryLocation");
    EXPECT_EQ(sorted[2].location, "HostLibraryLocation");
    // The same post in two places: two labels.
    EXPECT_EQ(gp::post_label(host_a), "Generic [rs274.cps] (host)");
    EXPECT_EQ(gp::post_label(local_a), "generic [rs274.cps] (local)");
    EXPECT_EQ(gp::post_label(found[0]), "a [a.cps] (folder)");

    const std::vector<gp::PostRecord> posts = {host_a, local_a, cloud_b};
    using Pick = std::pair<std::optional<std::size_t>, std::string>;
    // The saved choice wins over the post used last in the document, although the hint "alpha"
    // names a post as well.
    EXPECT_EQ(gp::default_post(posts, {"alpha"}, "Generic [rs274.cps] (host)"), (Pick{0, "saved choice"}));
    // An empty hint is passed over, and a saved choice that names nothing lets the hints decide.
    EXPECT_EQ(gp::default_post(posts, {"", "Alpha"}, "gone"), (Pick{2, "used last in this document"}));
    EXPECT_EQ(gp::default_post(posts, {"alpha"}), (Pick{2, "used last in this document"}));
    // With neither a saved choice nor a hint, the first personal post in list order is taken.
    // Indexes 1 and 2 are both personal, so the result is 1 and not the host's post at 0.
    EXPECT_EQ(gp::default_post(posts, {}), (Pick{1, "your own post"}));
    EXPECT_EQ(gp::default_post({host_a}, {}), (Pick{0, "first in the list"}));
    // An empty list gives no index. The caller has to check for that before it uses the choice.
    EXPECT_EQ(gp::default_post({}, {"x"}, "y").first, std::nullopt);

    // A saved choice names a post by its label, or by its description, file
    // name or stem, letter case aside; the label wins over a name another
    // post shares. One that names none is refused naming every post.
    const std::pair<const char*, std::optional<std::size_t>> named[] = {
        {"Generic [rs274.cps] (host)", 0}, {"generic [rs274.cps] (local)", 1}, {"ALPHA", 2}, {"alpha.cps", 2},
        {"alpha", 2}, {"rs274", 0}, {"Generic", 0}, {"alpha.nc", std::nullopt}, {"Generic [rs274.cps]", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto& [saved, want] : named) {
        SCOPED_TRACE(saved);
        // "rs274" and "Generic" fit both of the first two posts, and the earlier one is taken. The
        // full label with "(local)" is what reaches the second.
        EXPECT_EQ(gp::saved_post(posts, saved), want);
        // An empty saved choice means that none was made, so it finds no post but produces no
        // complaint either.
        EXPECT_EQ(gp::unknown_post_line(posts, saved).has_value(), want == std::nullopt && *saved != '\0');
    }
    EXPECT_EQ(gp::default_post(posts, {}, "alpha"), (Pick{2, "saved choice"}));
    EXPECT_EQ(gp::unknown_post_line(posts, "linuxcnc2"),
              "\"post\" is \"linuxcnc2\", which names none of the posts: Generic [rs274.cps] (host); generic "
              "[rs274.cps] (local); Alpha [alpha.cps] (cloud)");
    EXPECT_EQ(gp::unknown_post_line({}, "x"), "\"post\" is \"x\", which names none of the posts: (no post processors found)");
}

TEST(PostPlan, PreferencesRoundTripAndFallBack) {
    morvel::test::TempDir dir("post_prefs");
    morvel::test::ScopedEnv env("MORVEL_SETTINGS_DIR", dir.path().string());
    // The defaults with no file present: no post chosen, no split, generate on and open the folder
    // on.
    EXPECT_EQ(gp::load_prefs(), (gp::PostPrefs{"", false, true, true}));
    ASSERT_TRUE(gp::save_prefs({"Shop [s.cps] (local)", true, false, false}));
    const std::string saved =
        "{\"post\": \"Shop [s.cps] (local)\", \"split_final\": true, \"generate\": false, \"open_folder\": false}";
    // Compared as exact text, so key order and spacing are part of what is checked. A change to
    // the writer shows up here even when the values still read back.
    EXPECT_EQ(util::read_file(dir / "gcode_prefs.json"), saved);
    EXPECT_EQ(gp::load_prefs(), (gp::PostPrefs{"Shop [s.cps] (local)", true, false, false}));
    ASSERT_TRUE(util::atomic_write(dir / "gcode_prefs.json", "{broken"));
    // A file that cannot be parsed gives the full defaults, and none of the values saved before
    // it.
    EXPECT_EQ(gp::load_prefs(), (gp::PostPrefs{"", false, true, true}));
    // Values of the wrong type are ignored one by one. The number 0 is not taken for false, so
    // generate stays at its default of true.
    ASSERT_TRUE(util::atomic_write(dir / "gcode_prefs.json", "{\"post\": false, \"generate\": 0}"));
    EXPECT_EQ(gp::load_prefs(), (gp::PostPrefs{"", false, true, true}));
}

// ---- over the host -------------------------------------------------------------------------

class PostEngine : public CamTest {
protected:
    morvel::test::TempDir dir{"post_engine"};

    // A 60 x 40 panel with four Ø5 holes, a pocket and its cutout: two
    // drillings (tools 7, 8), the pocket twice (tools 4, 3) and the cutout
    // (5), named as CAM preparation names them, generated.
    Ptr<host::cam::Setup> sheet(const std::string& name, std::vector<Ptr<Operation>>* ops = nullptr, bool generated = true) {
        // Lengths are in cm: the board is 1.8 thick, a bore of 0.5 is the 5 mm hole, and z runs
        // from 0 to 1.8.
        auto p = panel(root, 0, 0, 60, 40, 0, 1.8, "Side");
        for (auto [x, y] : {std::pair{8.0, 8.0}, {8.0, 32.0}, {22.0, 32.0}, {22.0, 8.0}}) bore(p, x, y, 0.5, 1.8, 1.2);
        // The pocket is 0.6 deep from the top at 1.8, so its floor lies at 1.2. The pocket
        // operations below look for the face at that height, and the two numbers must change
        // together.
        recess(p, 32, 10, 52, 30, 1.8, 0.6);
        auto s = setup({p});
        s->name(name);
        set(s->parameters(), "job_stockOffsetSides", "10 mm");
        std::vector<Ptr<Operation>> made;
        // The window from 4.89 to 5.11 mm lets the drillings pick the 5 mm holes by diameter, with
        // 0.11 mm to spare on either side.
        const std::vector<std::pair<std::string, std::string>> drill = {
            {"holeMode", "'diameter'"}, {"holeDiameterMinimum", "4.89 mm"}, {"holeDiameterMaximum", "5.11 mm"}};
        for (int t : {7, 8}) {
            made.push_back(operation(s, "drill", tool(t), drill));
            made.back()->name("Drill \xC3\x98" "5mm T" + std::to_string(t) + " - Side");
        }
        for (int t : {4, 3}) {
            made.push_back(operation(s, "pocket2d", tool(t), {}, {.pockets = {face_at(p, 1.2)}}));
            made.back()->name("Route pocket T" + std::to_string(t) + " - Side");
        }
        // The bottom is set 1 mm below the panel's lower edge, so that the cutout goes right
        // through the board.
        made.push_back(operation(s, "contour2d", tool(5), {{"bottomHeight_offset", "-1 mm"}}, {.chains = {{bottom_edge(p)}}}));
        made.back()->name("Cutout - Side");
        if (generated) generate(s);
        // Tests address these by place: 0 and 1 are the drillings, 2 and 3 the pockets with T4 and
        // T3, 4 the cutout. Reordering the calls above would change what those tests check.
        if (ops) *ops = made;
        return s;
    }
    gp::PostRecord host_post(const std::string& file, bool with_config = true) {
        for (const auto& p : npt::_query_posts(with_config))
            if (p.file == file && p.location == "HostLibraryLocation") return p;
        // The ASSERT macros need a function that returns void, so a missing post is recorded as a
        // failure and an empty record goes back to the caller.
        ADD_FAILURE() << "no host post " << file;
        return {};
    }
};

TEST_F(PostEngine, ToolRecordsFromTheToolsParameters) {
    const fs::path lib = dir / "tools.json";
    // Each entry is off in its own way: a number of 0, a negative number, a diameter or number
    // given as text, an empty or missing type, and a whole number written as 7.0.
    const nlohmann::json tools = nlohmann::json::array({
        {{"tool_number", 0}, {"tool_diameter", 0.3175}, {"tool_feedCutting", 1}},
        {{"tool_number", -1}, {"tool_diameter", "6 mm"}, {"tool_type", ""}, {"tool_description", "  spaced  "}},
        {{"tool_number", 7.0}, {"tool_diameter", 0.5}, {"tool_type", "drill"}},
        {{"tool_number", "7"}, {"tool_diameter", 1}},
    });
    ASSERT_TRUE(util::atomic_write(lib, nlohmann::json{{"format", "morvel-tool-library"}, {"name", "Odd"}, {"tools", tools}}.dump()));
    // The host is started again so that it takes in the library file just written. What is needed
    // from it is fetched after this point.
    restart({{"local_tool_libraries", {lib.string()}}});
    auto libs = CAMManager::get()->libraryManager()->toolLibraries();
    const auto urls = libs->childAssetURLs(libs->urlByLocation(LibraryLocations::LocalLibraryLocation));
    ASSERT_EQ(urls.size(), 1u);
    auto odd = libs->toolLibraryAtURL(urls[0]);
    ASSERT_EQ(odd->count(), 4u);
    auto s = setup({panel(root, 0, 0, 40, 30, 0, 1.8, "P")});
    // Traced: 0.3175 cm x 10 = 3.175 mm; the text "6 mm" is no number and gives 0.0; 7.0 becomes
    // 7; the text "7" gives number 0 while its diameter of 1 cm still reads as 10 mm.
    const std::vector<ToolRecord> want = {{0, 3.175, "tool", ""},
                                          {0, 0.0, "tool", "spaced"},
                                          {7, 5.0, "drill", ""},
                                          {0, 10.0, "tool", ""}};
    for (std::size_t i = 0; i < want.size(); ++i) {
        auto in = s->operations()->createInput("contour2d");
        in->tool(odd->item(i));
        const auto r = npt::_tool_of(s->operations()->add(in));
        EXPECT_EQ(r.number, want[i].number) << i;
        // The diameter is multiplied from cm, and 0.3175 has no exact binary form, so a tiny
        // tolerance replaces equality.
        EXPECT_NEAR(r.dia_mm, want[i].dia_mm, 1e-12) << i;
        EXPECT_EQ(r.type, want[i].type) << i;
        EXPECT_EQ(r.desc, want[i].desc) << i;
    }
}

TEST_F(PostEngine, OutputFolderOnTheClockTakesTheFirstFreeName) {
    // The folder name uses local time, so the zone is fixed to make the expected 1407 hold on
    // every machine. tzset then makes the C library read the changed variable.
    morvel::test::ScopedEnv tz("TZ", "UTC");
    ::tzset();
    morvel::test::ScopedEnv home("HOME", (dir / "home").string());
    restart({{"document_names", {"Kitchen A"}}});
    auto clock = std::make_shared<util::FakeClock>();
    util::ScopedClock scope(clock);
    clock->set_wall(1772719620.0);  // 2026-03-05 14:07:00 UTC
    EXPECT_EQ(npt::_doc_stem(), "Kitchen_A");
    const fs::path base = dir / "home" / "Documents" / "Morvel_Takeoffs" / "GCode";
    // Asking for the folder does not create it, which is why the test makes it by hand before it
    // asks for the next name.
    EXPECT_EQ(npt::_out_folder(), base / "20260305_1407_Kitchen_A");
    // A run of the same minute does not share the first's folder.
    fs::create_directories(base / "20260305_1407_Kitchen_A");
    EXPECT_EQ(npt::_out_folder(), base / "20260305_1407_Kitchen_A_2");
    fs::create_directories(base / "20260305_1407_Kitchen_A_2");
    EXPECT_EQ(npt::_out_folder(), base / "20260305_1407_Kitchen_A_3");
    // A minute later the name is free again without a suffix: the count belongs to one minute and
    // one stem.
    clock->tick(60);
    EXPECT_EQ(npt::_out_folder(), base / "20260305_1408_Kitchen_A");
    restart({{"document_names", {std::string(60, 'x') + " kitchen"}}});
    // The 60 leading characters already exceed the limit, so the stem is cut at 40 and the rest of
    // the name is lost.
    EXPECT_EQ(npt::_doc_stem(), std::string(40, 'x'));
    ::tzset();
}

TEST_F(PostEngine, GenerationWaitsCancelsAndTimesOut) {
    std::vector<Ptr<Operation>> ops;
    sheet("S", &ops);
    std::vector<std::string> attention;
    // Nothing to generate: true, no step, no host call.
    const auto pumps = host::test::pump_count();
    EXPECT_TRUE(npt::_generate(cam, {}, attention));
    // An empty list returns before the progress is stepped, since each step would pump the host's
    // events once.
    EXPECT_EQ(host::test::pump_count(), pumps);
    // Done at the first look: no pause.
    auto clock = std::make_shared<util::FakeClock>();
    util::ScopedClock scope(clock);
    EXPECT_TRUE(npt::_generate(cam, ops, attention));
    // The fake clock moves when the code waits, so an unchanged time proves that not one 0.05 s
    // pause was taken.
    EXPECT_EQ(clock->now(), 1000.0);
    EXPECT_TRUE(attention.empty());

    struct Case {
        const char* what;
        nlohmann::json profile;
        int cancel_at_pump;  // 0: none
        std::string line;
    };
    // The first generation needs so many looks that it is still running when Cancel arrives at the
    // second pump. The second one does not finish at all and runs into the limit of 900 s, the 15
    // minutes of the message.
    const std::vector<Case> cases = {
        {"Cancel", {{"generation_polls", 1000}}, 2, "Toolpath generation cancelled - nothing was posted."},
        {"15 minutes", {{"generation_never", true}}, 0, "Toolpath generation took over 15 min - post again once it finishes."},
        {"refused", {{"generation_throws", true}}, 0, "Toolpaths could not be generated ("},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        restart(c.profile);
        // After the restart the earlier operations belong to a closed session, so the sheet is
        // built anew, this time without toolpaths so that there is something to generate.
        sheet("S", &ops, false);
        const double t0 = clock->now();
        if (c.cancel_at_pump) host::test::cancel_progress_at_pump(c.cancel_at_pump);
        npt::detail::Progress prog(host::core::Application::get()->userInterface());
        std::vector<std::string> att;
        EXPECT_FALSE(npt::_generate(cam, ops, att, &prog));
        ASSERT_EQ(att.size(), 1u);
        // rfind with position 0 tests for a prefix. The refused case needs it because the host's
        // own error text follows the bracket.
        EXPECT_EQ(att[0].rfind(c.line, 0), 0u) << att[0];
        if (std::string(c.what) == "15 minutes") {
            EXPECT_GT(clock->now() - t0, 900.0);
            // The limit is looked at between pauses of 0.05 s, so the wait may run slightly past
            // 900 s. The margin of 0.2 s allows four such pauses.
            EXPECT_LT(clock->now() - t0, 900.2);
        }
        prog.hide();
    }
}

TEST_F(PostEngine, SetNcDoublesTheQuoteOfAText) {
    auto in = cam->ncPrograms()->createInput();
    auto P = in->parameters();
    // An unknown name is reported by the return value and does not throw, so a caller can try a
    // parameter that a given post may lack.
    EXPECT_FALSE(npt::_set_nc(P, "no_such_parameter", std::string("x")));
    EXPECT_TRUE(npt::_set_nc(P, "nc_program_comment", std::string("it's")));
    // Inside a quoted expression a single quote would end the text, so it is written twice. The
    // same rule lets a folder such as /home/o'neil pass through the expression route.
    EXPECT_EQ(P->itemByName("nc_program_comment")->expression(), "'it''s'");
    EXPECT_TRUE(npt::_set_nc(P, "nc_program_openInEditor", false));
    EXPECT_EQ(P->itemByName("nc_program_openInEditor")->expression(), "false");
    // A typed write that is refused: the expression, with the quote doubled.
    host::test::add_fault({.member = "StringParameterValue::value"});
    EXPECT_TRUE(npt::_set_nc(P, "nc_program_output_folder", std::string("/home/o'neil/G code")));
    EXPECT_EQ(P->itemByName("nc_program_output_folder")->expression(), "'/home/o''neil/G code'");
    // The fault hits the typed value member, so it is lifted before the value is read back below.
    // The value then shows that the doubled quote was undone by the host.
    host::test::clear_faults();
    EXPECT_EQ(host::cam::StringParameterValue::cast(P->itemByName("nc_program_output_folder")->value())->value(),
              "/home/o'neil/G code");
}

TEST_F(PostEngine, TheProducedFileAndItsFinalName) {
    const fs::path f = dir / "out";
    fs::create_directories(f);
    auto touch = [&](const std::string& name, const std::string& text = "x") { ASSERT_TRUE(util::atomic_write(f / name, text)); };
    touch("kept.ngc");
    touch("old.ngc", "1");
    // Taken after both files are written, so neither counts as produced. Each later step takes a
    // fresh listing when the changes made before it should drop out.
    auto before = npt::_listing(f);
    EXPECT_EQ(npt::_new_file(f, before, "A_Sheet01_01_T3_drill", "ngc"), std::nullopt);  // nothing new
    // The exact name in another case first; else the newest of those that begin with it.
    touch("a_sheet01_01_t3_drill.NGC");
    touch("A_Sheet01_01_T3_drill_1.ngc");
    // Two new entries match. The one equal to the stem apart from letter case is preferred to the
    // longer name with "_1", even though that one was written later.
    EXPECT_EQ(npt::_new_file(f, before, "A_Sheet01_01_T3_drill", "ngc"), "a_sheet01_01_t3_drill.NGC");
    before = npt::_listing(f);
    touch("A_Sheet01_01_T3_drill_2.ngc");
    // The choice between the next two files rests on their modification times, so the pause keeps
    // them apart on file systems with coarse time stamps.
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    touch("A_Sheet01_01_T3_drill_3.ngc");
    EXPECT_EQ(npt::_new_file(f, before, "A_Sheet01_01_T3_drill", "ngc"), "A_Sheet01_01_T3_drill_3.ngc");
    // A file the post overwrote counts (its size changed), a stray entry does not.
    before = npt::_listing(f);
    // The size goes from 1 to 5 bytes, so the change is seen even if the time stamp did not move.
    touch("old.ngc", "12345");
    EXPECT_EQ(npt::_new_file(f, before, "x", "ngc"), "old.ngc");
    touch("post.log");
    EXPECT_EQ(npt::_new_file(f, before, "x", "ngc"), std::nullopt);  // two changed, none named
    before = npt::_listing(f);
    touch("post2.log");
    // The last resort demands the post's own extension, so a log file that appears alone is not
    // taken for G-code.
    EXPECT_EQ(npt::_new_file(f, before, "x", "ngc"), std::nullopt);  // a lone entry of another extension
    EXPECT_EQ(npt::_new_file(f, before, "x", "log"), "post2.log");
    before = npt::_listing(f);
    touch("101.ngc");
    // The stem matches nothing here. The alternative name does, which covers posts that name their
    // file after the program number.
    EXPECT_EQ(npt::_new_file(f, before, "Stem", "", "101"), "101.ngc");  // by the program name

    // Final names.
    touch("noext");
    // A produced file without an extension gets .nc. One that has an extension keeps it, as the
    // next cases show.
    EXPECT_EQ(npt::_rename(f, "noext", "S1"), "S1.nc");
    EXPECT_TRUE(fs::exists(f / "S1.nc"));
    EXPECT_EQ(npt::_rename(f, "S1.nc", "S1"), "S1.nc");
    touch("S2.ngc", "old");
    touch("202.ngc", "new");
    // The earlier S2.ngc is overwritten: the content read back is that of the file just produced.
    EXPECT_EQ(npt::_rename(f, "202.ngc", "S2"), "S2.ngc");
    EXPECT_EQ(util::read_file(f / "S2.ngc"), "new");
    touch("s3.ngc", "case");
    EXPECT_EQ(npt::_rename(f, "s3.ngc", "S3"), "S3.ngc");
    EXPECT_EQ(util::read_file(f / "S3.ngc"), "case");
    EXPECT_FALSE(fs::exists(f / "s3.ngc"));
    // When the move fails the old name is returned, so the record does not claim a name that the
    // file never got.
    EXPECT_EQ(npt::_rename(f, "gone.ngc", "S4"), "gone.ngc");  // the move fails
}

// A run lists its folder once and then knows what its posts wrote: the
// expected entry, new or overwritten, by its own stamp; anything else by
// the folder listed again; a renamed entry under its final name.
TEST_F(PostEngine, TheRunKnowsWhatItsPostsWrote) {
    const fs::path f = dir / "run";
    fs::create_directories(f);
    auto touch = [&](const std::string& name, const std::string& text = "x") { ASSERT_TRUE(util::atomic_write(f / name, text)); };
    touch("S1.ngc", "from an earlier run");
    auto run = npt::_run_folder(f);
    EXPECT_EQ(npt::_produced_file(run, "S1", "ngc"), std::nullopt);  // there before, unchanged
    // The text has another length than the first, so the stamp differs even within the same clock
    // tick.
    touch("S1.ngc", "overwritten");
    EXPECT_EQ(npt::_produced_file(run, "S1", "ngc"), "S1.ngc");
    EXPECT_EQ(npt::_produced_file(run, "S1", "ngc"), std::nullopt);  // known now
    // The direct route's file is named after the program; renamed, the run
    // knows it by its final name, and a later post of that program is new.
    touch("101.ngc");
    EXPECT_EQ(npt::_produced_file(run, "101", "ngc", "S2"), "101.ngc");
    EXPECT_EQ(npt::_rename(run, "101.ngc", "S2"), "S2.ngc");
    // The old name must leave the listing as well. If it stayed, a later 101.ngc with the same
    // time and size would look unchanged and be reported as missing.
    EXPECT_EQ(run.known.count("101.ngc"), 0u);
    EXPECT_EQ(npt::_produced_file(run, "S2", "ngc"), std::nullopt);
    touch("101.ngc", "again");
    EXPECT_EQ(npt::_produced_file(run, "101", "ngc", "S3"), "101.ngc");
    // Not the expected name: found as _new_file finds it, in another case or
    // by the post's extension alone.
    touch("s4.NGC");
    // The expected S4.ngc is not there, so the folder is listed again and the name is matched
    // without regard to case.
    EXPECT_EQ(npt::_produced_file(run, "S4", "ngc"), "s4.NGC");
    touch("post.ngc");
    // No name fits, but a single entry has changed and it ends in the post's extension, so it is
    // accepted.
    EXPECT_EQ(npt::_produced_file(run, "S5", "ngc"), "post.ngc");
    EXPECT_EQ(npt::_produced_file(run, "S6", ""), std::nullopt);
    // After all the steps the run's memory equals a fresh listing. Any drift would make a later
    // post claim an old file or miss a new one.
    EXPECT_EQ(run.known, npt::_listing(f));
}

TEST_F(PostEngine, OnlyTheCommandsOwnProgramsOfTheRunsOperationsAreReplaced) {
    std::vector<Ptr<Operation>> ops;
    sheet("S", &ops);
    auto make = [&](const std::string& name, const std::vector<Ptr<Operation>>& of) {
        auto in = cam->ncPrograms()->createInput();
        in->displayName(name);
        in->operations(of);
        return cam->ncPrograms()->add(in);
    };
    // The run posts the first two operations again. A program may go when all it covers lies
    // within these two.
    const std::set<std::int64_t> ids = {ops[0]->operationId(), ops[1]->operationId()};
    make("A_Sheet01_01_T7_drill", {ops[0], ops[1]});  // ours, all posted again
    make("B_Sheet01_02_T8_drill", {ops[1], ops[2]});  // ours, one not posted
    make("My program", {ops[0]});                     // the user's
    make("C_Sheet01_03_T9_drill", {});                // ours, empty
    make("D_Sheet01_04_T7_drill", {ops[0]});          // ours, posted again
    // A and D go. B also covers a third operation that would lose its program, "My program" does
    // not have a name the command makes, and C has no operations, which does not count as being
    // fully covered.
    EXPECT_EQ(npt::_drop_superseded_programs(cam, ids), 2);
    std::vector<std::string> left;
    for (const auto& p : *cam->ncPrograms()) left.push_back(p->name());
    EXPECT_EQ(left, (std::vector<std::string>{"B_Sheet01_02_T8_drill", "My program", "C_Sheet01_03_T9_drill"}));
}

TEST_F(PostEngine, CancelDuringTheThirdOfFiveFiles) {
    morvel::test::ScopedEnv home("HOME", (dir / "home").string());
    sheet("Nest - Plywood 16mm Grey / Sheet_1");
    const auto post = host_post("linuxcnc.cps");
    const fs::path folder = dir / "run";
    // The values stepped are the files done: Cancel seen after the third.
    host::test::cancel_progress_after_value(3);
    npt::detail::Progress prog(host::core::Application::get()->userInterface());
    // The sheet plans five files, one each for T7, T8, T4, T3 and T5. The progress is handed in so
    // that the Cancel armed above reaches this run.
    const auto run = npt::post_setups(cam, npt::_setups(cam), post, folder, {.progress = &prog});
    ASSERT_EQ(run.records.size(), 3u);
    ASSERT_FALSE(run.attention.empty());
    EXPECT_EQ(run.attention.back(), "Cancelled after 3 of 5 file(s) - the rest were not posted.");
    std::vector<std::string> files;
    for (const auto& r : run.records) {
        EXPECT_TRUE(r.ok) << r.file;
        // The files finished before Cancel stay on disk under their final names, and the records
        // name exactly those.
        EXPECT_TRUE(fs::exists(folder / r.file)) << r.file;
        files.push_back(r.file);
    }
    EXPECT_EQ(files, (std::vector<std::string>{"Plywood-16mm-Grey_Sheet01_01_T7_drill.ngc",
                                               "Plywood-16mm-Grey_Sheet01_02_T8_drill.ngc",
                                               "Plywood-16mm-Grey_Sheet01_03_T4_route.ngc"}));
    // Three files and nothing else: no half-written fourth one is left behind in the folder.
    EXPECT_EQ(morvel::test::files_in(folder).size(), 3u);
    EXPECT_EQ(host::test::interaction_log_dump().find("Writing the run sheet"), std::string::npos);
    prog.hide();
}

TEST_F(PostEngine, ARunReportsWhatFailedAndKeepsTheRest) {
    std::vector<Ptr<Operation>> ops;
    sheet("Nest - MDF 18mm / Sheet_2", &ops);
    const fs::path folder = dir / "run";
    const auto post = host_post("rs274.cps");

    // The pocket out of date and generation off: left out, named, the rest
    // posted; the cutout after it, cut over the pocket's floors, is out of
    // date with it.
    ASSERT_TRUE(ops[3]->parameters()->itemByName("stockToLeave")->expression("0.2 mm"));
    auto run = npt::post_setups(cam, npt::_setups(cam), post, folder, {.split_final = true, .generate = false});
    EXPECT_EQ(run.attention.at(0), "2 operation(s) have no valid toolpath and are left out: Route pocket T3 - Side, Cutout - Side");
    EXPECT_EQ(run.attention.at(1), "Nest - MDF 18mm / Sheet_2 / Route pocket T3 - Side: no valid toolpath - not posted.");
    EXPECT_EQ(run.attention.at(2), "Nest - MDF 18mm / Sheet_2 / Cutout - Side: no valid toolpath - not posted.");
    // Five operations less the two left out: T7, T8 and T4 are posted, one file each.
    EXPECT_EQ(run.records.size(), 3u);
    for (const auto& r : run.records) {
        EXPECT_TRUE(r.ok);
        // The program number follows the setup's place in the run, here the first, and not its
        // sheet number 2: the files are 101, 102 and 103.
        EXPECT_EQ(r.program, 100 + r.seq);
        ASSERT_TRUE(r.minutes);
        EXPECT_GT(*r.minutes, 0.0);
    }
    EXPECT_EQ(run.records.back().file, "MDF-18mm_Sheet02_03_T4_route.nc");
    // The tree order is counted over the operations that are posted: T7, T8, T4 make 2 changes.
    // With the two left out it would be 4.
    EXPECT_NE(std::find(run.notes.begin(), run.notes.end(),
                        "Nest - MDF 18mm / Sheet_2: 2 tool change(s) in the tree order, 2 in the posted files."),
              run.notes.end());

    // Generation that cannot start: no "Generated" note, no folder.
    restart({{"generation_throws", true}});
    sheet("S", &ops, false);
    // The run ends at generation, before it posts anything, so the post record fetched ahead of
    // the restart is enough here.
    run = npt::post_setups(cam, npt::_setups(cam), post, dir / "run2");
    EXPECT_TRUE(run.records.empty());
    EXPECT_TRUE(run.notes.empty());
    ASSERT_EQ(run.attention.size(), 1u);
    EXPECT_EQ(run.attention[0].rfind("Toolpaths could not be generated (", 0), 0u);
    // The output folder is made after generation has succeeded, so a run that stops earlier leaves
    // no empty folder.
    EXPECT_FALSE(fs::exists(dir / "run2"));

    // Generation that completes: noted once it has.
    restart({});
    sheet("S", &ops, false);
    // The post is looked up again because this run does post, and the record must come from the
    // host as it is after the restart.
    run = npt::post_setups(cam, npt::_setups(cam), host_post("rs274.cps"), dir / "run3");
    ASSERT_FALSE(run.notes.empty());
    EXPECT_EQ(run.notes[0], "Generated 5 toolpath(s) that were missing or out of date.");
    EXPECT_EQ(run.records.size(), 5u);
    EXPECT_TRUE(run.attention.empty()) << util::join(run.attention, "\n");

    // A post that reports success without a file, and one that fails.
    for (const auto& [profile, note] : std::vector<std::pair<nlohmann::json, std::string>>{
             {{{"post_writes_nothing", true}}, "the host reported success but no file appeared."},
             {{{"post_throws", true}}, "posting failed ("}}) {
        restart(profile);
        sheet("S");
        const auto p = host_post("rs274.cps");
        // The first three letters of the note give each case a folder of its own, run_the and
        // run_pos, so files of one cannot hide a failure in the other.
        const auto r = npt::post_setups(cam, npt::_setups(cam), p, dir / ("run_" + note.substr(0, 3)));
        // A file that fails does not stop the run: all five are tried and each leaves a record,
        // which is what the run sheet lists as not posted.
        ASSERT_EQ(r.records.size(), 5u);
        for (const auto& rec : r.records) {
            EXPECT_FALSE(rec.ok);
            EXPECT_EQ(rec.file.find('.'), std::string::npos) << rec.file;  // the stem
        }
        const std::string first = "S_Sheet00_01_T7_drill: " + note;
        EXPECT_TRUE(std::any_of(r.notes.begin(), r.notes.end(), [&](const std::string& n) { return n.rfind(first, 0) == 0; }))
            << util::join(r.notes, "\n");
        // The lines follow the posting order, so the last one names the fifth file, the cutout.
        // Sheet00 appears because the setup is plainly called S.
        EXPECT_EQ(r.attention.back(), "S_Sheet00_05_T5_cutout was not posted.");
    }
}

}  // namespace
