// CTest label: util
#include "util/report.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using Lines = std::vector<std::string>;

// What needs attention is kept by position, through add() and clear().
TEST(Report, AttentionFollowsItsNotesThroughAdd) {
    util::Report run;
    run.note("head");
    run.warn("first warning");
    util::Report sheet;
    sheet.note("plain");
    sheet.note("second warning", true);
    sheet.line("diagnostic");
    // run already holds two notes, so sheet's warning at position 1 must move to position 3;
    // without that shift "first warning" would be listed twice.
    run.add(sheet);
    // False takes the plain path, so "tail" joins the notes but not the attention list.
    run.note("tail", false);
    EXPECT_EQ(run.notes, (Lines{"head", "first warning", "plain", "second warning", "tail"}));
    EXPECT_EQ(run.attention_notes(), (Lines{"first warning", "second warning"}));
    EXPECT_EQ(run.lines, (Lines{"diagnostic"}));
    run.clear();
    EXPECT_TRUE(run.empty());
    run.note("after");
    EXPECT_TRUE(run.attention_notes().empty());
}

}  // namespace
