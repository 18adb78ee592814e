// CTest label: cam_geometry
// A sheet's setup: the work coordinate system on the headless host's setup
// parameters (and the frame the host derives from them), the parameter dumps
// (checked by the Python line grammar too) and the clean-up of earlier runs.
#include "morvel/cam/sheet_setup.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "host/base.h"
#include "host/cam/cam_dump.h"
#include "morvel/cam/test_support_machining.h"
#include "morvel/core/log.h"
#include "testing/testing.h"
#include "util/files.h"
#include "util/text.h"

namespace {

using namespace morvel::machining_setup;
using morvel::machining_test::MachiningTest;
namespace test = host::test;
namespace fs = std::filesystem;
using Strings = std::vector<std::string>;

// Fixture for the setup writers. board_setup makes one board with one milling setup and leaves its
// occurrence, body and setup parameters in the three members, which the tests then hand to the
// writers. Each call replaces all three, so a test that calls restart calls board_setup again
// before it uses them.
class SheetSetup : public MachiningTest {
protected:
    // A board as the nest lays it out: its body in a board component,
    // reached through the board's occurrence.
    Ptr<cam::Setup> board_setup(double w, double h) {
        // w runs along X and h along Y, so board_setup(120, 240) gives an upright board and
        // board_setup(240, 120) a landscape one, which is what decides the branch in
        // _orient_wcs_y_long.
        board_occ = root->occurrences()->addNewComponent(host::core::Matrix3D::create());
        host::camtest::panel(board_occ->component(), 0, 0, w, h, 0, 1.8, "Board");
        board = board_occ->bRepBodies()->item(0);
        auto in = cam->setups()->createInput(cam::OperationTypes::MillingOperation);
        in->models(std::vector<Ptr<host::core::Base>>{board});
        auto s = cam->setups()->add(in);
        prm = s->parameters();
        return s;
    }
    // The six numbers are the minimum x, y, z and then the maximum x, y, z, so index 3 is the
    // board's right edge. The test of the axes' notes overwrites that index to fake another width.
    static std::optional<util::WorldBox> box_of(const Ptr<fusion::BRepBody>& b) {
        auto bb = b->boundingBox();
        return util::WorldBox{bb->minPoint()->x(), bb->minPoint()->y(), bb->minPoint()->z(),
                              bb->maxPoint()->x(), bb->maxPoint()->y(), bb->maxPoint()->z()};
    }
    // Set by board_setup and null before its first call.
    Ptr<fusion::Occurrence> board_occ;
    Ptr<fusion::BRepBody> board;
    Ptr<cam::CAMParameters> prm;
};

// ---- the origin corner -------------------------------------------------------------------

TEST_F(SheetSetup, TheOriginIsTheStocksTopLowerLeftCorner) {
    board_setup(120, 240);
    // The count is read after the setup is built and compared after the writer ran, so only the
    // writer's own reads of the choices can make the two differ.
    const auto choices0 = test::call_count("ChoiceParameterValue::getChoices");
    EXPECT_TRUE(_set_origin_lower_left(prm, "S", report, misses));
    EXPECT_EQ(expr(prm, "wcs_origin_boxPoint"), "'top 1'");
    EXPECT_EQ(test::call_count("ChoiceParameterValue::getChoices"), choices0) << "top 1 took: no choices read";
    EXPECT_TRUE(report.notes.empty());

    // `real` limits what the parameter accepts, while `shown` replaces what it claims to offer.
    // Keeping the two apart lets a case offer a choice that does not stick, which is what the
    // writer's read-back has to notice.
    struct Case {
        const char* what;
        Strings real;   // the values the parameter takes
        nlohmann::json shown;  // the choices it reports, when they differ
        bool ok;
        std::string note;
        Strings misses;
    };
    // No case accepts "top 1", so the scoring decides first. In the first, "top front left" gets 2
    // + 2 = 4, "top left" 2, "top back left" 2 - 5 = -3 and "top center" -5, and the last two fall
    // below the limit of 2. In the third, the one offered choice has -3, so the literals are
    // tried: "top front left" does not take, "top left front" does, ahead of "top lower left". In
    // the fifth, "top 2" and "top 3" score 0 and nothing sticks, yet the note lists "bottom 1"
    // too.
    const Case cases[] = {
        {"scored choices: top front left (4) before top left (2)",
         {"top center", "top left", "top front left", "top back left"}, nullptr, true,
         "S: WCS origin corner -> 'top front left'.", {}},
        {"top left next when top front left does not take",
         {"top left", "top lower left"},
         {{"ok", true}, {"values", {"top center", "top left", "top front left", "top back left"}}}, true,
         "S: WCS origin corner -> 'top left'.", {}},
        {"the literals in their order", {"top lower left", "top left front"}, {{"ok", true}, {"values", {"top back left"}}},
         true, "S: WCS origin corner -> 'top left front'.", {}},
        {"equal scores in the host's order", {"top front", "top left"}, nullptr, true, "S: WCS origin corner -> 'top front'.",
         {}},
        {"a numbered grid without top 1", {"top 2", "top 3", "bottom 1"}, nullptr, false,
         "S: origin corner not settable (valid: top 2 | top 3 | bottom 1) — pick the stock top lower-left point in the "
         "Setup dialog.",
         {"wcs_origin_boxPoint"}},
        {"no enumeration to read", {"top 2"}, {{"ok", false}}, false,
         "S: origin corner not settable — pick the stock top lower-left point in the Setup dialog.",
         {"wcs_origin_boxPoint"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // The exact comparisons below hold only when each case starts with empty notes, empty
        // misses and no fault left over from the case before; restart has to provide that.
        restart({{"cam_choices", {{"wcs_origin_boxPoint", c.real}}}});
        board_setup(120, 240);
        // A null `shown` leaves the parameter reporting its own values, so offered and accepted
        // agree. Otherwise the fault answers in place of getChoices, and {"ok": false} stands for
        // an enumeration that cannot be read.
        if (!c.shown.is_null())
            test::add_fault({.member = "ChoiceParameterValue::getChoices", .effect = test::Effect::Value,
                             .value = c.shown});
        EXPECT_EQ(_set_origin_lower_left(prm, "S", report, misses), c.ok);
        EXPECT_EQ(report.notes, Strings{c.note});
        EXPECT_EQ(misses.names, c.misses);
    }
    // Here the parameter itself is gone, which is a different case from one that is present but
    // takes no value: the text of the note differs and no valid values are listed.
    restart({{"cam_params_removed", {"wcs_origin_boxPoint"}}});
    board_setup(120, 240);
    EXPECT_FALSE(_set_origin_lower_left(prm, "S", report, misses));
    EXPECT_EQ(report.notes, (Strings{"S: wcs_origin_boxPoint not found — set the WCS origin to the stock top lower-left point "
                              "in the Setup dialog."}));
    // A miss is recorded for a parameter that exists and refuses every candidate, as in the last
    // two cases above. An absent one gets the note alone.
    EXPECT_TRUE(misses.empty());
}

// ---- the axes ----------------------------------------------------------------------------

TEST_F(SheetSetup, AnUprightOrSquareBoardKeepsTheModelsAxes) {
    // The square board is the boundary: with both sides at 120 neither is longer, and it must go
    // the upright way, without any axis selection.
    for (auto [w, h] : {std::pair{120.0, 240.0}, std::pair{120.0, 120.0}}) {
        restart({});
        board_setup(w, h);
        // Starts from the other mode, so that the check below can pass only if the writer really
        // sets 'modelOrientation' and does not merely find it there.
        prm->itemByName("wcs_orientation_mode")->expression("'axesZY'");
        _orient_wcs_y_long(prm, board_occ, box_of(board), "S", report, misses);
        EXPECT_EQ(expr(prm, "wcs_orientation_mode"), "'modelOrientation'");
        EXPECT_EQ(expr(prm, "wcs_orientation_flipY"), "false");
        EXPECT_TRUE(report.notes.empty());
    }
}

TEST_F(SheetSetup, ALandscapeBoardTurnsYAlongItsLongSide) {
    // 240 along X and 120 along Y: the long side lies on X, so the model's own axes would put Y
    // along the short side.
    auto s = board_setup(240, 120);
    _set_origin_lower_left(prm, "S", report, misses);
    // The origin writer deals with wcs_origin_boxPoint alone, so the test sets the origin mode
    // itself before the host derives a frame from the parameters.
    prm->itemByName("wcs_origin_mode")->expression("'stockPoint'");
    _orient_wcs_y_long(prm, board_occ, box_of(board), "S", report, misses);
    // This covers both writers: "top 1" took without a note, and so did the mode, both edges and
    // the flips.
    EXPECT_TRUE(report.notes.empty());
    EXPECT_EQ(expr(prm, "wcs_orientation_mode"), "'axesZY'");
    // Each axis must hold exactly one selected edge; an empty selection would leave the mode
    // switched to 'axesZY' with nothing to define the axis.
    for (const char* axis : {"wcs_orientation_axisZ", "wcs_orientation_axisY"})
        EXPECT_EQ(cam::CadObjectParameterValue::cast(prm->itemByName(axis)->value())->value().size(), 1u) << axis;
    // Whichever way the host's edges run, Z comes out up and Y along +X.
    const std::string frame = test::work_frame(s);
    // X is not compared because it follows from the other two: in a right-handed frame X = Y x Z =
    // (1, 0, 0) x (0, 0, 1) = (0, -1, 0), which runs along the board's short side.
    EXPECT_TRUE(util::contains(frame, "y (1.0, 0.0, 0.0) z (0.0, 0.0, 1.0)")) << frame;
}

TEST_F(SheetSetup, TheAxesThatCannotBeSetAreNoted) {
    // `mode` is the orientation mode expected afterwards. It shows how far the writer got before
    // it gave up, which the note alone does not prove.
    struct Case {
        const char* what;
        nlohmann::json profile;
        double box_w;  // the board's box as given (the body is 240 wide)
        bool no_box;
        std::string note;
        std::string mode;
    };
    // In the first case the box claims 241 while the X edges are 240 long; the difference of 1
    // exceeds the 0.5 cm tolerance, so no edge qualifies and the mode stays at the model's
    // orientation. In the second the mode and the Z edge are already written when Y fails, and
    // they are left as they are. In the third 'axesZY' is not among the accepted values. In the
    // fourth there is no box to tell the long side from, so nothing is switched.
    const Case cases[] = {
        {"no X edge as long as the box", nlohmann::json::object(), 241.0, false,
         "S: WCS orientation edges not found — Y-along-long-side left for the Setup dialog.", "'modelOrientation'"},
        {"only Z takes its edge", {{"cam_params_removed", {"wcs_orientation_axisY"}}}, 240.0, false,
         "S: WCS axis selection incomplete — verify the Z/Y axes in the Setup dialog.", "'axesZY'"},
        {"no axes mode", {{"cam_choices", {{"wcs_orientation_mode", {"modelOrientation"}}}}}, 240.0, false,
         "S: WCS orientation mode param not found — set Y = board long edge in the Setup dialog (see "
         "cam_setup_params.txt).",
         "'modelOrientation'"},
        {"no board box", nlohmann::json::object(), 240.0, true,
         "S: WCS orientation not settable on this build — set Y = board long edge in the Setup dialog.",
         "'modelOrientation'"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        restart(c.profile);
        board_setup(240, 120);
        // The box starts at x = 0, so overwriting its maximum x sets the width directly. The body
        // keeps its 240, and only the first case makes the two disagree.
        auto bb = box_of(board);
        (*bb)[3] = c.box_w;
        _orient_wcs_y_long(prm, board_occ, c.no_box ? std::nullopt : bb, "S", report, misses);
        EXPECT_EQ(report.notes, Strings{c.note});
        EXPECT_EQ(expr(prm, "wcs_orientation_mode"), c.mode);
    }
}

// ---- parameter dumps -------------------------------------------------------------------------

class SheetDumps : public SheetSetup {
protected:
    // The dumps go to the log folder, so the environment variable points it at this test's own
    // directory before any dump runs. The base class is set up first because it provides the host
    // the tests build on.
    void SetUp() override {
        SheetSetup::SetUp();
        logs = std::make_unique<morvel::test::ScopedEnv>("MORVEL_LOG_DIR", dir.path().string());
    }
    static std::string read(const fs::path& p) { return util::read_file(p); }
    // Declared before `logs` on purpose of order: members are destroyed in reverse, so the
    // environment guard ends before the directory object whose path it holds.
    morvel::test::TempDir dir{"cam_dumps"};
    std::unique_ptr<morvel::test::ScopedEnv> logs;
};

TEST_F(SheetDumps, EveryParameterWithTheChoicesItTakes) {
    // 25 values is the smallest list that gets cut, and 24 the longest that is written whole. With
    // the single value of "compensation" the three parameters cover each form a line can take.
    Strings many;
    for (int i = 1; i <= 25; ++i) many.push_back("c" + std::to_string(i));
    const Strings twenty_four(many.begin(), many.begin() + 24);
    restart({{"cam_choices", {{"tabShape", many}, {"compensationType", twenty_four}, {"compensation", {"right"}}}}});
    auto s = board_setup(120, 240);
    auto in = contour_input(s);
    s->operations()->add(in);
    // The empty name checks that an operation without one still gets its heading, with its number
    // and strategy to tell it by.
    s->operations()->add(s->operations()->createInput("drill"))->name("");

    const auto setup_file = _dump_setup_params(s, "Nest - Ply / Sheet_1");
    const auto op_file = _dump_op_params(s, "Nest - Ply / Sheet_1");
    ASSERT_TRUE(setup_file && op_file);
    EXPECT_EQ(*setup_file, dir.path() / "cam_setup_params.txt");
    const std::string setup_text = read(*setup_file);
    EXPECT_TRUE(util::startswith(setup_text, "Morvel CAM setup parameter dump - Nest - Ply / Sheet_1\n(send this file "
                                             "to tune stock/WCS parameter names)\n\njob_stockMode = 'default'   "
                                             "[choices: default | relativebox | fixedbox]\n"));
    const std::string ops = read(*op_file);
    EXPECT_TRUE(util::startswith(ops, "Morvel CAM OPERATION parameter dump - Nest - Ply / Sheet_1\n(send this file to "
                                      "pin cutout/drill/pocket op param names)\n\n=== OP 1: 2D Contour1 [contour2d] "
                                      "===\nstrategy = 'contour2d'\n"));
    // The 25th value, "c25", is not written; the ellipsis stands in its place. The next line has
    // exactly 24 values and must end without the ellipsis.
    EXPECT_TRUE(util::contains(ops, "\ntabShape = 'c1'   [choices: " + util::join(twenty_four, " | ") + " | …]\n"));
    EXPECT_TRUE(util::contains(ops, "\ncompensationType = 'c1'   [choices: " + util::join(twenty_four, " | ") + "]\n"));
    EXPECT_TRUE(util::contains(ops, "\ncompensation = 'right'\n"));
    // The two spaces after the colon are the empty name between its separators.
    EXPECT_TRUE(util::contains(ops, "\n\n=== OP 2:  [drill] ===\n"));
    EXPECT_TRUE(util::endswith(ops, "\n\n"));

    // Both files pass the line grammar another reader holds them to.
    const auto check = morvel::test::run_program(
        {morvel::test::SYSTEM_PYTHON, morvel::test::source_path("tools/morvel_host/testdata/check_cam_dumps.py").string(),
         setup_file->string(), op_file->string()});
    EXPECT_EQ(check.status, 0) << check.output;

    // A second dump replaces the first whole.
    s->operations()->item(1)->deleteMe();
    // The second operation was deleted first. In the other order the remaining one would move to
    // index 0, and item(1) would point past the end.
    s->operations()->item(0)->deleteMe();
    ASSERT_TRUE(_dump_op_params(s, "L2"));
    EXPECT_EQ(read(*op_file), "Morvel CAM OPERATION parameter dump - L2\n(send this file to pin cutout/drill/pocket op "
                              "param names)\n\n");
}

TEST_F(SheetDumps, ASetupWithoutParametersAndAMissingLogFolder) {
    auto s = board_setup(120, 240);
    // The fault is tied to this one parameter collection and makes it report no entries, so the
    // dump must still be written, with its heading alone.
    test::add_fault({.member = "CAMParameters::count", .object = s->parameters().get(), .effect = test::Effect::Value,
                     .value = 0});
    const auto f = _dump_setup_params(s, "S");
    ASSERT_TRUE(f);
    EXPECT_EQ(read(*f), "Morvel CAM setup parameter dump - S\n(send this file to tune stock/WCS parameter names)\n\n");

    // One parameter that cannot be read drops its line only.
    test::clear_faults();
    // Only the job_stockMode object is made to fail. Its whole line must vanish, name included,
    // while the parameters after it are still written.
    test::add_fault({.member = "CAMParameter::expression", .object = s->parameters()->itemByName("job_stockMode").get()});
    ASSERT_TRUE(_dump_setup_params(s, "S"));
    EXPECT_FALSE(util::contains(read(*f), "job_stockMode"));
    EXPECT_TRUE(util::contains(read(*f), "\njob_stockOffsetMode = 'simple'"));
    test::clear_faults();

    // A log folder that cannot be: nothing is written, the run goes on.
    ASSERT_TRUE(util::atomic_write(dir.path() / "blocker", "a file"));
    // "blocker" is a regular file, so no folder can exist beneath it and both dumps must fail to
    // write. This guard overrides the fixture's setting until the test ends.
    morvel::test::ScopedEnv gone("MORVEL_LOG_DIR", (dir.path() / "blocker" / "logs").string());
    // Emptied first, so that a warning found below can come only from the two calls that follow.
    morvel::log::clear_recent_entries();
    EXPECT_FALSE(_dump_setup_params(s, "S"));
    EXPECT_FALSE(_dump_op_params(s, "S"));
    bool warned = false;
    for (const auto& e : morvel::log::recent_entries()) warned = warned || util::contains(e, "cam_op_params.txt not written");
    EXPECT_TRUE(warned);
}

// ---- clean-up of earlier runs ------------------------------------------------------------

class CleanUp : public MachiningTest {
protected:
    // Without a model the setup looks like one whose nest was deleted, which is the state
    // _clear_orphan_setups searches for. With one it counts as prepared.
    Ptr<cam::Setup> named_setup(const std::string& name, bool with_model = true) {
        auto in = cam->setups()->createInput(cam::OperationTypes::MillingOperation);
        if (with_model) in->models(std::vector<Ptr<host::core::Base>>{part});
        auto s = cam->setups()->add(in);
        s->name(name);
        return s;
    }
    Ptr<fusion::Sketch> named_sketch(const std::string& name) {
        auto sk = root->sketches()->add(root->xYConstructionPlane());
        sk->name(name);
        return sk;
    }
    // A construction plane needs a definition before it can be added. The offset of 1.0 has no
    // bearing on the tests, which look at names only.
    Ptr<fusion::ConstructionPlane> named_plane(const std::string& name) {
        auto in = root->constructionPlanes()->createInput();
        in->setByOffset(root->xYConstructionPlane(), host::core::ValueInput::createByReal(1.0));
        auto p = root->constructionPlanes()->add(in);
        p->name(name);
        return p;
    }
    // The names come in collection order, so comparing against a full list checks what was
    // deleted, what was kept and that the rest did not move.
    Strings setups() const {
        Strings out;
        auto all = cam->setups();
        for (const auto& s : *all) out.push_back(s->name());
        return out;
    }
    template <class Coll>
    static Strings names(const Ptr<Coll>& c) {
        Strings out;
        for (const auto& x : *c) out.push_back(x->name());
        return out;
    }
    static bool has(const Strings& v, const std::string& s) { return std::find(v.begin(), v.end(), s) != v.end(); }
    void SetUp() override {
        MachiningTest::SetUp();
        // One body serves as the model of every setup made with with_model, since the clean-up
        // asks only whether a setup has models.
        part = panel(0, 0, 60, 40);
    }
    Ptr<fusion::BRepBody> part;
};

TEST_F(CleanUp, ASheetsSetupsSketchesAndPlanesGoByTheirLabel) {
    // Only "L" and "L (2)" fit the label's pattern. "L (2a)" has a letter in the count, "L(2)"
    // lacks the space, "L (2) x" goes on after the suffix and "L0" is another label. The last name
    // would fit a guide sketch, but it belongs to a setup, and each kind is matched against its
    // own form of the name.
    for (const char* n : {"L", "L (2)", "L (2a)", "L(2)", "L (2) x", "L0", "Morvel CAM Guides - L"}) named_setup(n);
    named_sketch("Morvel CAM Guides - L (3)");
    // The counterpart of the setup with a sketch's name: a sketch called just "L" is the user's
    // and must stay.
    named_sketch("L");
    named_plane("Morvel CAM Plane - L");
    named_plane("Morvel CAM Plane - L0");
    auto index = _earlier_index(cam, root);
    _clear_earlier_runs(cam, root, "L", report, &index);
    EXPECT_EQ(setups(), (Strings{"L (2a)", "L(2)", "L (2) x", "L0", "Morvel CAM Guides - L"}));
    EXPECT_FALSE(has(names(root->sketches()), "Morvel CAM Guides - L (3)"));
    EXPECT_TRUE(has(names(root->sketches()), "L"));
    EXPECT_FALSE(has(names(root->constructionPlanes()), "Morvel CAM Plane - L"));
    EXPECT_TRUE(has(names(root->constructionPlanes()), "Morvel CAM Plane - L0"));
    // The number counts setups alone; the sketch and the plane deleted in the same call do not
    // raise it.
    EXPECT_EQ(report.notes, Strings{"L: 2 earlier setup(s) for this sheet replaced."});
    EXPECT_EQ(index.setups.size(), 5u) << "deleted rows leave the index";

    // Only a sketch and a plane of the label: both go, no note.
    report.notes.clear();
    named_sketch("Morvel CAM Guides - M");
    named_plane("Morvel CAM Plane - M (1)");
    // Called without an index, so it reads the collections itself and finds the two objects made
    // after `index` was read.
    _clear_earlier_runs(cam, root, "M", report);
    EXPECT_FALSE(has(names(root->sketches()), "Morvel CAM Guides - M"));
    EXPECT_FALSE(has(names(root->constructionPlanes()), "Morvel CAM Plane - M (1)"));
    EXPECT_TRUE(report.notes.empty());

    // Nothing of the label: nothing deleted, no note.
    _clear_earlier_runs(cam, root, "Nest - none", report);
    EXPECT_TRUE(report.notes.empty());
    EXPECT_EQ(setups().size(), 5u);
}

// A sheet's label names its layout and board as the shop knows them: the
// count the host adds to keep a second layout's Sheet_1 apart is left out,
// and the label still finds the setups an earlier run named with it.
TEST_F(CleanUp, ASheetsLabelLeavesOutTheHostsCount) {
    // The count is dropped only after a "Sheet_" name with a number and only when it is made of
    // digits. "Sheet_1 (x)" and "Board (2)" could be names somebody chose, so they stay whole.
    const std::pair<std::string, std::string> cases[] = {
        {"Sheet_1", "Nest - Oak / Sheet_1"},
        {"Sheet_1 (2)", "Nest - Oak / Sheet_1"},
        {"Sheet_12 (13)", "Nest - Oak / Sheet_12"},
        {"Sheet_1 (x)", "Nest - Oak / Sheet_1 (x)"},
        {"Board (2)", "Nest - Oak / Board (2)"},
    };
    for (const auto& [board, label] : cases) EXPECT_EQ(detail::sheet_label("Nest - Oak", board), label) << board;
    // The layout keeps its count: "Nest - Oak" and "Nest - Oak (1)" are two layouts, and dropping
    // it would give their sheets the same label.
    EXPECT_EQ(detail::sheet_label("Nest - Oak (1)", "Sheet_1 (3)"), "Nest - Oak (1) / Sheet_1");
    named_setup("Nest - Oak / Sheet_1 (2)");
    named_setup("Nest - Oak / Sheet_2 (2)");
    // The label becomes "Nest - Oak / Sheet_1", and the setup with " (2)" still matches through
    // the optional suffix of the pattern. Sheet_2 carries the same suffix but another label, so it
    // stays.
    _clear_earlier_runs(cam, root, detail::sheet_label("Nest - Oak", "Sheet_1 (2)"), report);
    EXPECT_EQ(setups(), Strings{"Nest - Oak / Sheet_2 (2)"});
}

TEST_F(CleanUp, LabelsMatchCharacterForCharacter) {
    const std::string label = "Nest (a.b+c) [1] {2} ^$|?*\\ / Sheet_1";
    // In the text itself each special character gets one backslash; the doubled ones are C++
    // string syntax. Spaces, the hyphen, the slash and the underscore stay bare.
    EXPECT_EQ(detail::regex_escape(label), "Nest \\(a\\.b\\+c\\) \\[1\\] \\{2\\} \\^\\$\\|\\?\\*\\\\ / Sheet_1");
    named_setup(label);
    named_setup(label + " (12)");
    // Each decoy departs from the label at one special part, so a character left unescaped could
    // let it through: a bare dot would accept "aXb", and a bare "b+" would accept "bb".
    for (const char* decoy : {"Nest (aXb+c) [1] {2} ^$|?*\\ / Sheet_1", "Nest a.b+c [1] {2} ^$|?*\\ / Sheet_1",
                              "Nest (a.bbc) [1] {2} ^$|?*\\ / Sheet_1", "Nest (a.b+c) 1 {2} ^$|?*\\ / Sheet_1",
                              "Nest (a.b+c) [1] 2 ^$|?*\\ / Sheet_1", "Nest (a.b+c) [1] {2} |?*\\ / Sheet_1",
                              "Nest (a.b+c) [1] {2} ^$|?\\ / Sheet_1"})
        named_setup(decoy);
    _clear_earlier_runs(cam, root, label, report);
    // Nine setups were made; the label and its " (12)" copy go, and the seven decoys remain.
    EXPECT_EQ(setups().size(), 7u);
    EXPECT_EQ(report.notes, Strings{label + ": 2 earlier setup(s) for this sheet replaced."});
}

TEST_F(CleanUp, TheIndexServesAWholeRun) {
    named_setup("A");
    auto refused = named_setup("B");
    auto index = _earlier_index(cam, root);
    _clear_earlier_runs(cam, root, "A", report, &index);
    named_setup("A");  // the run's own setup for sheet A: not in the index
    // Refuses the deletion of "B" alone. The call for B then deletes nothing, so it must neither
    // add a note nor drop the row.
    test::add_fault({.member = "Setup::deleteMe", .object = refused.get(), .effect = test::Effect::Refuse});
    _clear_earlier_runs(cam, root, "B", report, &index);
    // The row for the first "A" left the index with its setup, and the new "A" never had one.
    // Reading the collections afresh here would delete the setup this run has just made.
    _clear_earlier_runs(cam, root, "A", report, &index);
    EXPECT_EQ(setups(), (Strings{"B", "A"}));
    EXPECT_EQ(report.notes, Strings{"A: 1 earlier setup(s) for this sheet replaced."});
    ASSERT_EQ(index.setups.size(), 1u);
    EXPECT_EQ(index.setups[0].name, "B") << "a refused deletion keeps its row";
}

TEST_F(CleanUp, OrphansGoWithTheirSketchesAndPlanes) {
    // The suffix is stripped to get the freed label, so this orphan also releases the sketch named
    // without a count and the plane that ends in " (4)".
    named_setup("Nest - Oak / Sheet_1 (2)", false);
    named_setup("Nest - Oak / Sheet_2", false);
    named_setup("Nest - Oak / Sheet_3", false);
    named_setup("Nest - Pine / Sheet_1");       // has models
    named_setup("Mine", false);                 // not ours
    named_sketch("Morvel CAM Guides - Nest - Oak / Sheet_1");
    named_plane("Morvel CAM Plane - Nest - Oak / Sheet_1 (4)");
    named_sketch("Morvel CAM Guides - Nest - Pine / Sheet_1");
    _clear_orphan_setups(cam, root, report);
    EXPECT_EQ(setups(), (Strings{"Nest - Pine / Sheet_1", "Mine"}));
    EXPECT_FALSE(has(names(root->sketches()), "Morvel CAM Guides - Nest - Oak / Sheet_1"));
    EXPECT_TRUE(has(names(root->sketches()), "Morvel CAM Guides - Nest - Pine / Sheet_1"));
    EXPECT_FALSE(has(names(root->constructionPlanes()), "Morvel CAM Plane - Nest - Oak / Sheet_1 (4)"));
    // Three setups were deleted; the sketch and the plane that went with them are not counted.
    EXPECT_EQ(report.notes, Strings{"3 earlier Morvel setup(s) whose nest no longer exists were removed."});

    report.notes.clear();
    // A second pass finds no orphan left and must stay silent: "Mine" has no models either, but it
    // lacks the "Nest - " prefix.
    _clear_orphan_setups(cam, root, report);
    EXPECT_TRUE(report.notes.empty());
}

// The orphan's follow-up deleted every setup of its label, prepared ones
// too, and their sketches: only setups without models go, and a label that a
// prepared setup still carries keeps its sketch and plane.
TEST_F(CleanUp, AnOrphanNeverTakesAPreparedSetupWithIt) {
    named_setup("Nest - Oak / Sheet_1");  // prepared: it has its part
    named_setup("Nest - Oak / Sheet_1 (2)", false);
    named_setup("Nest - Oak / Sheet_1 (3)", false);
    named_sketch("Morvel CAM Guides - Nest - Oak / Sheet_1");
    named_plane("Morvel CAM Plane - Nest - Oak / Sheet_1");
    // Its deletion is refused below, so the label Sheet_9 is never freed and its sketch has to
    // stay with the setup that is still there.
    auto kept = named_setup("Nest - Oak / Sheet_9 (1)", false);
    named_sketch("Morvel CAM Guides - Nest - Oak / Sheet_9");
    test::add_fault({.member = "Setup::deleteMe", .object = kept.get(), .effect = test::Effect::Refuse});
    _clear_orphan_setups(cam, root, report);
    EXPECT_EQ(setups(), (Strings{"Nest - Oak / Sheet_1", "Nest - Oak / Sheet_9 (1)"}));
    EXPECT_TRUE(has(names(root->sketches()), "Morvel CAM Guides - Nest - Oak / Sheet_1"));
    EXPECT_TRUE(has(names(root->sketches()), "Morvel CAM Guides - Nest - Oak / Sheet_9"));
    EXPECT_TRUE(has(names(root->constructionPlanes()), "Morvel CAM Plane - Nest - Oak / Sheet_1"));
    // The two are "Sheet_1 (2)" and "Sheet_1 (3)". Their label is still carried by the prepared
    // setup, which is why the sketch and plane of Sheet_1 were kept although two orphans of that
    // label went.
    EXPECT_EQ(report.notes, Strings{"2 earlier Morvel setup(s) whose nest no longer exists were removed."})
        << "the refused deletion is not counted";
}

}  // namespace
