// CTest label: cam_geometry
// Writing CAM parameters: candidates, verified choices, the run's misses,
// the operation primitives and the holding tabs, on the headless host's CAM
// parameters under its default profile and under the profiles that reach
// each fallback.
#include "morvel/cam/op_params.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

#include "host/base.h"
#include "morvel/cam/test_support_machining.h"
#include "morvel/core/log.h"
#include "testing/testing.h"
#include "util/text.h"

namespace {

using namespace morvel::machining_setup;
using morvel::machining_test::MachiningTest;
namespace test = host::test;
using Strings = std::vector<std::string>;

// Tests call contour_params() for each fresh operation input they need; it replaces the one held
// in input and hands out the parameters of the new one. A test that calls restart() asks for the
// parameters again afterwards instead of carrying the old handle over.
class OpParams : public MachiningTest {
protected:
    // A contour input's parameters on a setup of one panel.
    Ptr<cam::CAMParameters> contour_params() {
        auto s = sheet_setup({panel(0, 0, 60, 40)});
        input = contour_input(s);
        return input->parameters();
    }
    // Every parameter's expression, to see that nothing changed.
    static Strings expressions(const Ptr<cam::CAMParameters>& prm) {
        // Name and expression are joined in the collection's own order, so two of these lists
        // compare equal only when no parameter was added, dropped, moved or given another
        // expression.
        Strings out;
        for (const auto& p : *prm) out.push_back(p->name() + " = " + p->expression());
        return out;
    }
    // Sketch points on the root XY plane.
    std::vector<Ptr<fusion::SketchPoint>> points(std::size_t n) {
        // Each call adds a sketch of its own, even for n = 0, and puts the points at x = 1, 2, 3
        // and so on with y = 2, so no two coincide and their number is the only thing a caller has
        // to choose.
        auto sk = root->sketches()->add(root->xYConstructionPlane());
        std::vector<Ptr<fusion::SketchPoint>> out;
        for (std::size_t i = 0; i < n; ++i)
            out.push_back(sk->sketchPoints()->add(host::core::Point3D::create(1.0 + i, 2.0, 0)));
        return out;
    }
    // Matches a part of any recent entry, so a hit may come from earlier work; a test that wants
    // its own line clears the recent entries before the step it checks.
    static bool logged(const std::string& text) {
        for (const auto& e : morvel::log::recent_entries())
            if (util::contains(e, text)) return true;
        return false;
    }
    Ptr<cam::OperationInput> input;
};

// ---- candidates, choices and misses -------------------------------------------------

TEST_F(OpParams, SetFirstTakesTheFirstCandidateThatSticks) {
    auto prm = contour_params();
    struct Case {
        const char* what;
        std::vector<Candidate> cands;
        bool optional;
        std::optional<std::string> result;
        Strings misses;
    };
    // Every row runs on the same parameters, in order. When no candidate sticks, the first
    // candidate's name stands for the whole group among the misses: a, b and c unknown give just
    // a, and an empty list gives a question mark. A name the host has but whose expression it
    // refuses is passed over like an unknown one, which is how the last row ends at tabWidth.
    const Case cases[] = {
        {"empty", {}, false, std::nullopt, {"?"}},
        {"empty, optional", {}, true, std::nullopt, {}},
        {"an unknown name first", {{"noSuchStepdown", "5 mm"}, {"maximumStepdown", "4 mm"}}, false, "maximumStepdown", {}},
        {"three unknown names", {{"a", "1 mm"}, {"b", "1 mm"}, {"c", "1 mm"}}, false, std::nullopt, {"a"}},
        {"three unknown names, optional", {{"a", "1 mm"}, {"b", "1 mm"}}, true, std::nullopt, {}},
        {"the first refuses its expression", {{"maximumStepdown", "'deep'"}, {"tabWidth", "8.0 mm"}}, false, "tabWidth",
         {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ParamMisses run_misses;
        EXPECT_EQ(_set_first(prm, c.cands, c.optional ? nullptr : &run_misses), c.result);
        EXPECT_EQ(run_misses.names, c.misses);
    }
    // The 4 mm comes from the third row. That it still stands after the last row shows that the
    // refused 'deep' left the earlier expression in place.
    EXPECT_EQ(expr(prm, "maximumStepdown"), "4 mm");
    EXPECT_EQ(expr(prm, "tabWidth"), "8.0 mm");
}

TEST_F(OpParams, ChoicesCountOnlyWhenTheyReadBack) {
    auto prm = contour_params();
    auto ramp = prm->itemByName("rampType");
    EXPECT_TRUE(_assign_choice(ramp, "profile"));
    EXPECT_EQ(ramp->expression(), "'profile'");
    // A value outside the list keeps the old one.
    EXPECT_FALSE(_assign_choice(ramp, "smooth"));
    EXPECT_FALSE(_assign_choice_by_name(prm, "rampType", "smooth", misses));
    EXPECT_FALSE(_assign_choice_by_name(prm, "noSuchChoice", "x", misses));
    EXPECT_EQ(misses.names, (Strings{"rampType", "noSuchChoice"}));
    misses = {};

    // The host shows the choice capitalised.
    test::add_fault({.member = "ChoiceParameterValue::value", .effect = test::Effect::Value, .value = "Profile"});
    EXPECT_TRUE(_assign_choice_by_name(prm, "rampType", "profile", misses));
    test::clear_faults();

    // Without a choice value the quoted expression is written and read back,
    // stripped of blanks and quotes outside; blanks inside stay.
    struct ReadBack {
        const char* shown;
        bool ok;
    };
    for (const auto& [shown, ok] : {ReadBack{"'from contour'", true}, ReadBack{"  'from contour' ", true},
                                    ReadBack{"\"from contour\"", true}, ReadBack{"' from contour '", false}}) {
        SCOPED_TRACE(shown);
        test::clear_faults();
        // A null value object is what sends the call down the expression route; the second fault
        // then decides what that route reads back.
        test::add_fault({.member = "CAMParameter::value", .effect = test::Effect::Null});
        test::add_fault({.member = "CAMParameter::expression", .effect = test::Effect::Value, .value = shown});
        EXPECT_EQ(_assign_choice(prm->itemByName("topHeight_mode"), "from contour"), ok);
    }
    test::clear_faults();
    EXPECT_EQ(expr(prm, "topHeight_mode"), "'from contour'");

    // A read-back that fails counts as set, and the log says it is unverified.
    morvel::log::clear_recent_entries();
    // The first call of the value member goes through and the later ones fail, so the write
    // succeeds and its read-back does not. The expression has to fail as well, otherwise it could
    // still confirm the choice.
    test::add_fault({.member = "ChoiceParameterValue::value", .nth = 2, .from_nth = true});
    test::add_fault({.member = "CAMParameter::expression"});
    EXPECT_TRUE(_assign_choice_by_name(prm, "tabShape", "triangular", misses));
    EXPECT_TRUE(misses.empty());
    EXPECT_TRUE(logged("CAM parameter tabShape = 'triangular' written but not verified (read-back failed)"));
}

TEST_F(OpParams, ChoicePairsFollowTheHostsLists) {
    auto prm = contour_params();
    auto p = prm->itemByName("compensation");
    EXPECT_EQ(_choice_pairs(p), (std::vector<ChoicePair>{{"Left", "left"}, {"Right", "right"}}));
    // Three names against four values cannot be paired by position, so the names are dropped and
    // each value stands as its own name, giving four pairs. With count = 1 the fault serves one
    // call, and the next read sees the host's list again.
    test::add_fault({.member = "ChoiceParameterValue::getChoices", .count = 1, .effect = test::Effect::Value,
                     .value = {{"ok", true}, {"names", {"A", "B", "C"}}, {"values", {"a", "b", "c", "d"}}}});
    EXPECT_EQ(_choice_pairs(p), (std::vector<ChoicePair>{{"a", "a"}, {"b", "b"}, {"c", "c"}, {"d", "d"}}));
    test::add_fault({.member = "ChoiceParameterValue::getChoices", .count = 1, .effect = test::Effect::Value,
                     .value = {{"ok", false}, {"names", {"A"}}, {"values", {"a"}}}});
    EXPECT_TRUE(_choice_pairs(p).empty());
    EXPECT_TRUE(_choice_values(prm->itemByName("maximumStepdown")).empty());
    EXPECT_EQ(_choice_values(prm->itemByName("tabShape")), (Strings{"triangular", "rectangular"}));
}

TEST_F(OpParams, DumpsAreWantedByAMissOrTheEnvironment) {
    struct Case {
        const char* env;
        bool wanted;
    };
    // The variable is judged as text and not as a number or a yes/no word: unset, empty and
    // exactly 0 mean no, while 0.0 and even no mean yes.
    for (const auto& [env, wanted] : {Case{nullptr, false}, Case{"", false}, Case{"0", false}, Case{"0.0", true},
                                      Case{"no", true}, Case{"1", true}}) {
        SCOPED_TRACE(env ? env : "(unset)");
        morvel::test::ScopedEnv e("MORVEL_CAM_DUMP", env);
        ParamMisses run_misses;
        EXPECT_EQ(_dump_wanted(run_misses), wanted);
        // One recorded miss is enough to want the dump whatever the variable says, so every row is
        // asked twice, before and after the miss.
        run_misses.add("rampAngle");
        EXPECT_TRUE(_dump_wanted(run_misses));
    }
}

// ---- the primitives -------------------------------------------------------------------

TEST_F(OpParams, BooleansFallBackToTheirExpression) {
    auto prm = contour_params();
    EXPECT_FALSE(_set_bool_param(prm, "noSuchSwitch", true));
    EXPECT_TRUE(_set_bool_param(prm, "doRamp", true));
    EXPECT_EQ(expr(prm, "doRamp"), "true");
    // On this profile the host refuses booleans as values, and the same call has to reach true
    // through the expression. A rest-material stock parameter is missing too, and _zero_stock
    // below still has to write the three that are checked.
    restart({{"cam_booleans_refused", true}, {"cam_params_removed", {"restMaterialStockToLeave"}}});
    prm = contour_params();
    EXPECT_TRUE(_set_bool_param(prm, "doRamp", true));
    EXPECT_EQ(expr(prm, "doRamp"), "true");
    _zero_stock(prm);
    EXPECT_EQ(expr(prm, "useStockToLeave"), "false");
    EXPECT_EQ(expr(prm, "stockToLeave"), "0 mm");
    EXPECT_EQ(expr(prm, "verticalStockToLeave"), "0 mm");
}

TEST_F(OpParams, OpenChainsAreOneSelectionPerLine) {
    auto prm = contour_params();
    auto sk = root->sketches()->add(root->xYConstructionPlane());
    auto lines = sk->sketchCurves()->sketchLines();
    auto line = [&](double x0, double x1) {
        return lines->addByTwoPoints(host::core::Point3D::create(x0, 70, 0), host::core::Point3D::create(x1, 70, 0));
    };
    // One chain of three joined lines. The call turns it into three selections with one line each,
    // so the count checked is that of the lines and not of the chains.
    const ChainLines three = {{line(0, 10), line(10, 20), line(20, 30)}};
    // Captures prm by reference, so after prm is assigned anew it reads the contours of the
    // current input.
    auto selections = [&] {
        return cam::CadContours2dParameterValue::cast(prm->itemByName("contours")->value())->getCurveSelections();
    };
    EXPECT_TRUE(_add_open_line_chains(prm, three, 0.35, "S", report, "common line"));
    auto sel = selections();
    ASSERT_EQ(sel->count(), 3u);
    for (std::size_t i = 0; i < 3; ++i) {
        auto ch = cam::ChainSelection::cast(sel->item(i));
        EXPECT_EQ(ch->inputGeometry().size(), 1u);
        EXPECT_FALSE(ch->isOpen());
        EXPECT_EQ(ch->startExtensionLength(), 0.35);
        EXPECT_EQ(ch->endExtensionLength(), 0.35);
    }
    // Each case below on an input of its own (the chains join what an input
    // selects already).
    prm = contour_params();
    EXPECT_TRUE(_add_open_line_chains(prm, {}, 0.35, "S", report, "common line"));
    EXPECT_EQ(selections()->count(), 0u) << "an empty selection is applied";
    EXPECT_TRUE(report.notes.empty());

    // Extensions refused on every line of two chains: one note.
    test::add_fault({.member = "ChainSelection::extensionType", .effect = test::Effect::Refuse});
    prm = contour_params();
    // Two chains of two lines and one line give 2 + 1 = 3 selections, all kept although their
    // extensions were refused. The 0.35 cm asked for is 3.5 mm, which the note shows in whole
    // millimetres as 4.
    EXPECT_TRUE(_add_open_line_chains(prm, {{line(0, 5), line(5, 9)}, {line(40, 50)}}, 0.35, "S", report, "skin finish"));
    EXPECT_EQ(selections()->count(), 3u);
    EXPECT_EQ(report.notes, (Strings{"S: open-chain extensions not settable — set start/end extension ≈ 4 mm per chain in "
                              "the skin finish op."}));
    // No extension asked: none written, none refused.
    report.notes.clear();
    // The refusing fault is still in force here, so the empty notes mean that a length of 0.0
    // leaves the extension untouched. The lines join those of the case before, hence no count is
    // checked.
    EXPECT_TRUE(_add_open_line_chains(prm, three, 0.0, "S", report, "tab removal"));
    EXPECT_TRUE(report.notes.empty());

    // An operation without contours.
    auto drill = sheet_setup({panel(0, 0, 10, 10)})->operations()->createInput("drill")->parameters();
    EXPECT_FALSE(_add_open_line_chains(drill, three, 0.0, "S", report, "tab removal"));
    EXPECT_EQ(report.notes, (Strings{"S: tab removal geometry not auto-selected (the operation has no contours parameter) — "
                              "pick the chains in the op dialog."}));
}

// What the contour extras write and say, under the default host and under
// the profiles that reach each fallback.
TEST_F(OpParams, ContourExtrasWriteTheCutoutsSettings) {
    // written holds just the parameters a row is about and the others go unchecked, but notes and
    // misses are compared whole, so an empty list there means that nothing was said or missed.
    struct Case {
        const char* what;
        nlohmann::json profile;
        std::function<void(const Ptr<cam::CAMParameters>&, util::Report&, ParamMisses&)> call;
        std::vector<std::pair<std::string, std::string>> written;
        Strings notes, misses;
    };
    // Lengths go in as centimetres, apart from skin_bottom_mm, which carries its unit in its name.
    // The returned function outlives this call's arguments, so it captures them by value.
    auto extras = [](double bit, std::optional<double> step, std::optional<double> bottom, std::optional<double> fin,
                     ContourExtras x = {}) {
        return [=](const Ptr<cam::CAMParameters>& prm, util::Report& n, ParamMisses& m) {
            _apply_contour_extras(prm, bit, step, bottom, fin, "S", n, m, x);
        };
    };
    const nlohmann::json plain = nlohmann::json::object();
    // Stepdown in worked numbers: a plain bit of 0.8 gives 0.8 - 0.1 = 0.7, printed with the
    // rounding of a double, and a bit of 0.1 would give 0 and is raised to 0.05. A compression bit
    // goes down by its own diameter but not past the cut, so 0.8 stays 0.8 and 2.0 stops at 1.9;
    // without a depth the first argument counts again, 0.6 - 0.1 = 0.5. A bottom of -0.1 cm is
    // written as -1.0 mm, and 2.7 passes are cut down to 2.
    const Case cases[] = {
        {"bit 0.8: stepdown 0.8 - 0.1, profile ramp, leads off",
         plain,
         extras(0.8, std::nullopt, std::nullopt, std::nullopt),
         {{"doMultipleDepths", "true"},
          {"maximumStepdown", "0.7000000000000001 cm"},
          {"orderByDepth", "true"},
          {"useStockToLeave", "false"},
          {"stockToLeave", "0 mm"},
          {"bottomHeight_offset", "0 mm"},
          {"doLeadIn", "false"},
          {"doLeadOut", "false"},
          {"rampType", "'profile'"},
          {"doRamp", "true"},
          {"rampAngle", "10 deg"},
          {"compensation", "'right'"},
          {"doMultipleFinishingPasses", "false"}},
         {},
         {}},
        {"bit 0.1: at least 0.5 mm", plain, extras(0.1, std::nullopt, std::nullopt, std::nullopt),
         {{"maximumStepdown", "0.05 cm"}}, {}, {}},
        {"explicit stepdown", plain, extras(0.8, 0.3, std::nullopt, std::nullopt), {{"maximumStepdown", "0.3 cm"}}, {},
         {}},
        {"compression bit 0.8 through 1.9", plain,
         extras(0.6, std::nullopt, std::nullopt, std::nullopt, {.tool_dia_cm = 0.8, .cut_depth_cm = 1.9, .compression = true}),
         {{"maximumStepdown", "0.8 cm"}}, {}, {}},
        {"compression bit 2.0 through 1.9: one pass", plain,
         extras(0.6, std::nullopt, std::nullopt, std::nullopt, {.tool_dia_cm = 2.0, .cut_depth_cm = 1.9, .compression = true}),
         {{"maximumStepdown", "1.9 cm"}}, {}, {}},
        {"compression without a depth: the bit less 1 mm", plain,
         extras(0.6, std::nullopt, std::nullopt, std::nullopt, {.tool_dia_cm = 0.8, .compression = true}),
         {{"maximumStepdown", "0.5 cm"}}, {}, {}},
        {"onion skin wins over a bottom height", plain,
         extras(0.6, std::nullopt, -0.1, std::nullopt, {.skin_bottom_mm = 0.4}),
         {{"bottomHeight_mode", "'from contour'"}, {"bottomHeight_offset", "0.4 mm"}}, {}, {}},
        {"bottom height", plain, extras(0.6, std::nullopt, -0.1, std::nullopt), {{"bottomHeight_offset", "-1.0 mm"}}, {},
         {}},
        {"2.7 finishing passes", plain, extras(0.6, std::nullopt, std::nullopt, 2.7),
         {{"doMultipleFinishingPasses", "true"}, {"numberOfFinishingStepovers", "2"}, {"onlyFinishFinal", "true"}}, {},
         {}},
        {"plunge", plain, extras(0.6, std::nullopt, std::nullopt, std::nullopt, {.entry = "plunge"}),
         {{"rampType", "'plunge'"}, {"doRamp", "false"}, {"rampAngle", "2 deg"}}, {}, {}},
        {"\"Plunge\" is no plunge", plain, extras(0.6, std::nullopt, std::nullopt, std::nullopt, {.entry = "Plunge"}),
         {{"rampType", "'profile'"}, {"doRamp", "true"}}, {}, {}},
        {"each fallback of a build lacking the names",
         {{"cam_params_removed",
           {"maximumStepdown", "bottomHeight_offset", "numberOfFinishingStepovers", "doLeadIn", "doLeadOut",
            "sameLeadInLeadOut", "rampType", "rampAngle"}}},
         extras(0.6, std::nullopt, std::nullopt, 3, {.skin_bottom_mm = 0.4}),
         {{"doMultipleFinishingPasses", "true"}},
         {"S: multiple-depth / stepdown left at defaults.",
          "S: onion-skin bottom not settable — set bottom height = contour + 0.4 mm in the op.",
          "S: finishing passes not fully set (param name differs on this build) — see cam_op_params.txt, set in the op.",
          "S: lead-in/out not disabled automatically (param name differs) — see cam_op_params.txt; turn them off in "
          "the op Linking tab.",
          "S: ramp type not set to profile (param name differs) — see cam_op_params.txt; set it in the op Ramp tab."},
         {"bottomHeight_offset", "numberOfFinishingStepovers", "rampType", "rampType", "rampAngle"}},
        {"no bottom height anywhere",
         {{"cam_params_removed", {"bottomHeight_offset", "bottomHeight_value", "bottomHeight"}}},
         extras(0.6, std::nullopt, -0.1, std::nullopt), {},
         {"S: bottom height not settable — set it in the op dialog."}, {"bottomHeight_offset"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // The whole comparisons below need report and misses to start empty in every row; the
        // restart also puts the row's profile in force before any parameter is fetched.
        restart(c.profile);
        auto prm = contour_params();
        c.call(prm, report, misses);
        for (const auto& [name, e] : c.written) EXPECT_EQ(expr(prm, name), e) << name;
        EXPECT_EQ(report.notes, c.notes);
        // Order and repeats count: the row of missing names expects rampType twice. A group of
        // candidates shows up under its first name alone, as with the three removed bottom height
        // names that give one miss.
        EXPECT_EQ(misses.names, c.misses);
    }
}

// ---- holding tabs -----------------------------------------------------------------------

TEST_F(OpParams, TabsAtThePlannedPointsOrEvenlySpaced) {
    // The planned text is written out as one sentence, but the operation reports it as a
    // diagnostic line and not as a note; the loop below recognises it by its opening words and
    // rebuilds the line from it.
    const std::string t3 =
        "S: holding tabs at the planned positions (8 tabs — every corner, 5 cm from the corner along each edge; 10×5 "
        "mm triangular).";
    const std::string t6 = "S: holding tabs ON (10×5 mm, 4 per part, evenly spaced).";
    struct Case {
        const char* what;
        nlohmann::json profile;
        std::size_t points;
        std::string shape;
        TabMode mode;
        std::string shape_written, per_contour;
        Strings notes;
    };
    const nlohmann::json plain = nlohmann::json::object();
    // Planned positions hold only if all 8 points are taken; then the count per contour goes to 0,
    // so that the host adds none of its own. With the positions refused, or just 3 of 8 kept, the
    // mode is even and the count 4. In the last row the switch for tabs is missing: width, height
    // and shape are still written, but the count stays at 3 and not the 4 asked for, and the mode
    // is none.
    const Case cases[] = {
        {"planned, the count reads back 0", plain, 8, "triangular", TabMode::planned, "'triangular'", "0", {t3}},
        {"planned on a build that keeps at least one",
         {{"tabs_per_contour_min_one", true}},
         8,
         "triangular",
         TabMode::planned,
         "'triangular'",
         "1",
         {"S: this build clamps tabs-per-contour to 1 — expect 1 extra tab(s) per contour beyond the planned "
          "positions; check them in simulation.",
          t3}},
        {"no points: even", plain, 0, "triangular", TabMode::even, "'triangular'", "4", {t6}},
        {"any other shape text is rectangular", plain, 8, "Triangular", TabMode::planned, "'rectangular'", "0",
         {util::replace(t3, "mm triangular", "mm Triangular")}},
        {"no tabPositions on this build",
         {{"cam_params_removed", {"tabPositions"}}},
         8,
         "triangular",
         TabMode::even,
         "'triangular'",
         "4",
         {"S: planned tab positions not taken by this build — tabs fall back to 4 evenly spaced.", t6}},
        {"fewer points kept than given",
         {{"cad_objects_kept", 3}},
         8,
         "triangular",
         TabMode::even,
         "'triangular'",
         "4",
         {"S: planned tab positions not taken by this build — tabs fall back to 4 evenly spaced.", t6}},
        {"positioning stays on distance",
         {{"cam_choices", {{"tabPositioning", {"distance", "byCount"}}}}},
         0,
         "triangular",
         TabMode::even,
         "'triangular'",
         "4",
         {"S: tab positioning stayed on \"distance\" (choice not set) — set it to tab-count = 4 in the op, else you "
          "get too many tabs."}},
        {"tabs cannot be switched on",
         {{"cam_params_removed", {"group_tabs"}}},
         8,
         "triangular",
         TabMode::none,
         "'triangular'",
         "3",
         {"S: holding tabs not enabled (param name differs) — turn Tabs on in the op."}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        restart(c.profile);
        auto prm = contour_params();
        const auto pts = points(c.points);
        // 1.0 and 0.5 are the tab's width and height in centimetres, read back below as 10.0 mm
        // and 5.0 mm; 4 is the number per part that the even spacing uses.
        EXPECT_EQ(_apply_tabs(prm, true, 1.0, 0.5, 4, "S", report, misses, pts, c.shape), c.mode);
        EXPECT_EQ(expr(prm, "tabWidth"), "10.0 mm");
        EXPECT_EQ(expr(prm, "tabHeight"), "5.0 mm");
        EXPECT_EQ(expr(prm, "tabShape"), c.shape_written);
        EXPECT_EQ(expr(prm, "tabsPerContour"), c.per_contour);
        // The tabs a sheet holds are said once, by its tab report: the
        // operation's own line is the diagnostic's.
        std::vector<std::string> notes, lines;
        for (const auto& n : c.notes) {
            if (!util::startswith(n, "S: holding tabs at the planned positions (")) {
                notes.push_back(n);
                continue;
            }
            // "S: holding tabs at the planned positions (8 tabs — every ..." as the diagnostic says it.
            const std::string rest = n.substr(n.find('(') + 1);
            const std::string count = rest.substr(0, rest.find(' '));
            // For the planned sentence count is 8, the text before the first blank. The rest is
            // taken from "every corner" to the end, less the closing bracket and full stop (the
            // 2), and the bracket is then put back.
            lines.push_back("  tabs of the operation: " + count + " at the planned positions (" +
                            rest.substr(rest.find("every corner")).substr(0, rest.substr(rest.find("every corner")).size() - 2) + ")");
        }
        EXPECT_EQ(report.notes, notes);
        // Rows that do not end as planned expect no line at all, and the clamped row expects both:
        // its clamp warning as a note and the planned text as a line.
        EXPECT_EQ(report.lines, lines);
    }
    // Points the host took stay when the even fallback follows.
    restart({{"cad_objects_kept", 3}});
    auto prm = contour_params();
    _apply_tabs(prm, true, 1.0, 0.5, 4, "S", report, misses, points(8));
    EXPECT_EQ(cam::CadObjectParameterValue::cast(prm->itemByName("tabPositions")->value())->value().size(), 3u);
}

TEST_F(OpParams, TabsOffTouchNothing) {
    auto prm = contour_params();
    const auto before = expressions(prm);
    EXPECT_EQ(_apply_tabs(prm, false, 1.0, 0.5, 4, "S", report, misses, points(4)), TabMode::none);
    EXPECT_EQ(expressions(prm), before);
    EXPECT_TRUE(report.notes.empty());
}

TEST_F(OpParams, TabReadBacksThatFailCountAsSetAndAreLogged) {
    auto prm = contour_params();
    morvel::log::clear_recent_entries();
    // The points' read-back (the second call of the value's member) and the
    // count's read-back fail.
    test::add_fault({.member = "CadObjectParameterValue::value", .nth = 2, .from_nth = true});
    // An unreadable count is taken as 0, the value planned tabs ask for, so the mode stays planned
    // and no extra tab is announced.
    test::add_fault({.member = "IntegerParameterValue::value"});
    EXPECT_EQ(_apply_tabs(prm, true, 1.0, 0.5, 4, "S", report, misses, points(2)), TabMode::planned);
    EXPECT_TRUE(report.notes.empty()) << "the count counts as 0: no clamp note";
    ASSERT_EQ(report.lines.size(), 1u);
    EXPECT_TRUE(util::startswith(report.lines[0], "  tabs of the operation: 2 at the planned positions"));
    // Both unverified writes leave a log entry that gives what was written, here the number of
    // points and the count 0, since the report itself says nothing of them.
    EXPECT_TRUE(logged("CAM parameter tabPositions (2 points) written but not verified (read-back failed)"));
    EXPECT_TRUE(logged("CAM parameter tabsPerContour = 0 written but not verified (read-back failed)"));
}

}  // namespace
