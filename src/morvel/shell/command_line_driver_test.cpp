// CTest label: command_line
// The driver's command line as a user meets it, each case through
// `morvel-host` as a process: a wrong command line (options it does not
// take, arguments missing, swapped or one too many, a value outside its
// choices, an output that would land on the input) is refused in the same
// words by every subcommand, before anything is written; a design is never
// taken twice (a built design built again, a nested design cut again), and a
// drawn one is built before its cut list; every subcommand's help says what
// it does, takes and writes, and the README's table is that help; the road
// commands read the user's settings, write only into OUTDIR and leave
// nothing when refused.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <regex>
#include <string>
#include <vector>

#include "morvel/shell/test_support_shell.h"
#include "testing/testing.h"
#include "util/files.h"
#include "util/text.h"

namespace {

namespace fs = std::filesystem;

std::string host() { return morvel::test::build_program("morvel-host").string(); }

morvel::test::RunResult run(std::vector<std::string> args) { return morvel::testing::run_host(std::move(args)); }

std::string first_line(const std::string& text) { return text.substr(0, text.find('\n')); }

std::size_t lines(const std::string& text) { return static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n')); }

// The first word of code's (None, True, False) in `text` with its line, or
// "" when it reads in the system's own words.
std::string code_word(const std::string& text) {
    static const std::regex word("[^\n]*\\b(None|True|False)\\b[^\n]*");
    std::smatch m;
    return std::regex_search(text, m, word) ? m[0].str() : std::string();
}

std::vector<fs::path> files_under(const fs::path& dir, const std::string& ending) {
    std::vector<fs::path> out;
    for (const auto& f : morvel::test::files_in(dir))
        if (util::endswith(f.filename().string(), ending)) out.push_back(f);
    return out;
}

TEST(CommandLine, WrongCommandLinesAreRefusedAlikeBeforeAnythingIsWritten) {
    const morvel::test::TempDir dir("command_line_refusals");
    const fs::path drawn = dir.path() / "k.morvel.json";
    fs::copy_file(morvel::test::source_path("examples/kitchen.morvel.json"), drawn);
    const fs::path kitchen = dir.path() / "kitchen.morvel.json";  // what `build DIR/... DIR` would write over
    fs::copy_file(drawn, kitchen);
    const fs::path folder = dir.path() / "built";
    fs::create_directories(folder);
    const fs::path notes = dir.path() / "notes.txt";
    ASSERT_TRUE(util::atomic_write(notes, "frames to render"));
    const std::string out = (dir.path() / "out").string();
    const fs::path empty = dir.path() / "empty.morvel.json";
    ASSERT_TRUE(util::atomic_write(empty, morvel::test::drawn_rectangles({})));
    const std::string k = drawn.string(), f = folder.string(), e = empty.string();
    // The render command checks its endpoint first: one on the loopback.
    const morvel::test::ScopedEnv endpoint("MORVEL_RENDER_ENDPOINT", "https://127.0.0.1:9/v1");
    struct Case {
        std::vector<std::string> args;
        int status;
        std::string says;  // the first line on stderr, after "morvel-host SUB: "
    };
    const std::vector<Case> cases = {
        {{"build", k, out, "--unit", "in"}, 2, "unknown option --unit (build takes no option)"},
        {{"cutlist", k, out, "--colour"}, 2, "unknown option --colour (cutlist takes --cut-gap)"},
        {{"build", k}, 2, "no OUTDIR given"},
        {{"price", k, ""}, 2, "no OUTDIR given (an empty argument)"},
        {{"cutlist", "", out}, 2, "no DESIGN given (an empty argument)"},
        {{"render", out}, 2, "no FRAME given"},
        {{"build", k, out, "x"}, 2, "more than one OUTDIR given (x is one too many)"},
        {{"toolbar", "x"}, 2, "toolbar takes no argument: x is one too many"},
        // DESIGN and OUTDIR swapped, as each road command meets it.
        {{"build", f, k}, 2, "DESIGN " + f + " is a folder, not a file (the order is DESIGN OUTDIR)"},
        {{"cutlist", f, k}, 2, "DESIGN " + f + " is a folder, not a file (the order is DESIGN OUTDIR)"},
        {{"prepare-cam", f, k}, 2, "DESIGN " + f + " is a folder, not a file (the order is DESIGN OUTDIR)"},
        {{"post-gcode", f, k}, 2, "DESIGN " + f + " is a folder, not a file (the order is DESIGN OUTDIR)"},
        {{"price", k, k}, 2, "OUTDIR " + k + " is a file, not a folder (the order is DESIGN OUTDIR)"},
        {{"design-dump", f}, 2, "FILE " + f + " is a folder, not a file"},
        {{"photoshoot", k, out, "--canvas", "foo"}, 2, "--canvas: 'foo' is not one of design, render or raytrace"},
        {{"camera-suggest", k, "--count"}, 2, "--count needs a value (N)"},
        {{"cutlist", k, out, "--cut-gap", "0"}, 2, "--cut-gap: 0 mm is outside 0.1 to 50 mm"},
        {{"cutlist", k, out, "--cut-gap", "inf"}, 2,
         "--cut-gap: 'inf' is not a number of millimetres in plain decimal (such as 6 or 3.2)"},
        {{"photoshoot", k, out, "--canvas", "design", "--canvas", "render"}, 2,
         "--canvas is given more than once: give it once"},
        {{"render", out, notes.string()}, 2, "FRAME " + notes.string() + " is not a PNG, JPEG or WebP image by its name"},
        // An output that would land on the input.
        {{"build", kitchen.string(), dir.path().string()}, 2,
         "OUTDIR " + dir.path().string() + " would replace DESIGN " + kitchen.string() +
             " with its kitchen.morvel.json: choose another OUTDIR"},
        {{"camera-boxes", k, k}, 2, "OUT.json " + k + " would replace DESIGN.morvel.json " + k + ": choose another OUT.json"},
        {{"snapshot", k, out}, 1, k + " has no built body to show"},
        // The commands that look at a built kitchen, given a drawn one, an
        // empty one, or a design where a scene file belongs.
        {{"camera-boxes", k, out}, 1, k + " is a drawn design: build it first: morvel-host build DESIGN OUTDIR"},
        {{"camera-boxes", e}, 1, e + " has no drawn profile to build from and no built body"},
        {{"photoshoot", k, out}, 1, k + " is a drawn design: build it first: morvel-host build DESIGN OUTDIR"},
        {{"camera-plan", k}, 1,
         k + " is a design file, not a scene file: write its scene file first: morvel-host camera-boxes DESIGN OUT.json"},
        {{"camera-suggest", k}, 1,
         k + " is a design file, not a scene file: write its scene file first: morvel-host camera-boxes DESIGN OUT.json"},
    };
    const std::string before = util::read_file(drawn);
    for (const Case& c : cases) {
        const std::string line = util::join(c.args, " ");
        SCOPED_TRACE(line);
        const auto r = run(c.args);
        EXPECT_EQ(r.status, c.status) << r.errors;
        EXPECT_EQ(first_line(r.errors), "morvel-host " + c.args[0] + ": " + c.says) << r.errors;
        // An argument error adds the usage line, nothing more.
        if (c.status == 2 && lines(r.errors) == 2) {
            EXPECT_TRUE(util::startswith(r.errors.substr(r.errors.find('\n') + 1), "usage: morvel-host " + c.args[0]))
                << r.errors;
        } else {
            EXPECT_EQ(lines(r.errors), 1u) << r.errors;
        }
        EXPECT_EQ(r.output, "");
        EXPECT_FALSE(fs::exists(out));
        EXPECT_EQ(util::read_file(drawn), before);
    }
    EXPECT_EQ(util::read_file(kitchen), before);
    // A command id that is not there: the ones that are.
    const auto r = run({"dialog", "nosuch"});
    EXPECT_EQ(r.status, 2);
    EXPECT_TRUE(util::startswith(r.errors, "morvel-host dialog: no command 'nosuch' is registered; the registered ones: "))
        << r.errors;
    EXPECT_NE(r.errors.find("MorvelBuild"), std::string::npos) << r.errors;
    EXPECT_NE(r.errors.find("MorvelPricing"), std::string::npos) << r.errors;
}

// A design is taken once: `build` refuses a built one, `cutlist` a nested
// one; `cutlist` builds a drawn design first, to the same parts as the
// built design's cut list.
TEST(CommandLine, ADesignIsNeverTakenTwiceAndADrawnOneIsBuiltForItsCutList) {
    const morvel::test::TempDir dir("command_line_twice");
    const morvel::test::ScopedEnv logs("MORVEL_LOG_DIR", (dir.path() / "logs").c_str());
    const morvel::test::ScopedEnv settings("MORVEL_SETTINGS_DIR", (dir.path() / "settings").c_str());
    const fs::path drawn = dir.path() / "k.morvel.json";
    fs::copy_file(morvel::test::source_path("examples/kitchen.morvel.json"), drawn);
    const auto first = run({"build", drawn.string(), (dir.path() / "built").string()});
    ASSERT_EQ(first.status, 0) << first.errors;
    // The dishwasher's rectangle holds no carcass: the build says so, since
    // no list of the job will name it.
    EXPECT_NE(first.output.find(" Dishwasher gap: Cabinet 4 (no carcass, so no part of the cut list). Shop standard: Morvel Default.\n"),
              std::string::npos)
        << first.output;
    const fs::path built = dir.path() / "built" / "kitchen.morvel.json";

    auto again = run({"build", built.string(), (dir.path() / "again").string()});
    EXPECT_EQ(again.status, 1);
    EXPECT_TRUE(util::startswith(again.errors, "morvel-host build: " + built.string() + " is built already ("))
        << again.errors;
    EXPECT_TRUE(util::endswith(again.errors, " bodies): build the drawn design, or take this one to cutlist\n"))
        << again.errors;
    EXPECT_EQ(lines(again.errors), 1u) << again.errors;
    EXPECT_EQ(again.output, "");
    EXPECT_FALSE(fs::exists(dir.path() / "again"));

    const auto from_drawn = run({"cutlist", drawn.string(), (dir.path() / "cut_drawn").string()});
    ASSERT_EQ(from_drawn.status, 0) << from_drawn.errors;
    EXPECT_NE(from_drawn.output.find("design: a design with sketches (15 drawn profile(s)), built first\nbuild: Built 12 cabinets."),
              std::string::npos)
        << from_drawn.output;
    const auto from_built = run({"cutlist", built.string(), (dir.path() / "cut_built").string()});
    ASSERT_EQ(from_built.status, 0) << from_built.errors;
    // The summary says what the material filter left out of the list.
    EXPECT_NE(from_built.output.find("\nExcluded by material filter: 48 ("), std::string::npos) << from_built.output;
    EXPECT_NE(from_built.output.find("room / appliances), not cut from sheet stock\n"), std::string::npos)
        << from_built.output;
    // The build's record of the dishwasher gap says why Cabinet 4 is in no
    // list, whether the design was built here or before.
    for (const auto* cut : {&from_drawn, &from_built})
        EXPECT_NE(cut->output.find("\nDishwasher gap: Cabinet 4 (no carcass, so no part of these lists)\n"),
                  std::string::npos)
            << cut->output;
    EXPECT_EQ(from_built.output.find("built first"), std::string::npos) << from_built.output;
    // The same parts: the cut-list CSV of one is the other's, but for its name.
    const auto csv_of = [](const fs::path& d) {
        for (const auto& f : files_under(d, ".csv"))
            if (f.filename().string().find("_order_") == std::string::npos) return util::read_file(f);
        return std::string();
    };
    const std::string drawn_csv = csv_of(dir.path() / "cut_drawn"), built_csv = csv_of(dir.path() / "cut_built");
    EXPECT_GT(lines(built_csv), 100u);
    EXPECT_EQ(lines(drawn_csv), lines(built_csv));
    // The gap's number is accounted for where the cabinets are listed: a row
    // of the CSV, and a sheet of its own among the assembly sheets.
    EXPECT_NE(built_csv.find("\n\"Dishwasher gap: Cabinet 4 (no carcass, so no part of the cut list).\"\n"),
              std::string::npos)
        << built_csv;
    EXPECT_NE(from_built.output.find("Assembly Sheets: 15 PDF(s) (assembly_<cabinet>.pdf) and 1 for the dishwasher gap"),
              std::string::npos)
        << from_built.output;
    const auto gap_sheet = morvel::test::run_program(
        {"pdftotext", "-layout", (dir.path() / "cut_built" / "assembly_Cabinet_4.pdf").string(), "-"}, false);
    EXPECT_EQ(gap_sheet.status, 0) << gap_sheet.output;
    EXPECT_NE(gap_sheet.output.find("Dishwasher gap: Cabinet 4 (no carcass, so no part of the cut list)."),
              std::string::npos)
        << gap_sheet.output;

    // What the commands print says values in words, not in code's.
    const auto dumped = run({"design-dump", built.string()});
    ASSERT_EQ(dumped.status, 0) << dumped.errors;
    const auto plan = run({"camera-plan", morvel::test::source_path("examples/kitchen-boxes.json").string()});
    ASSERT_EQ(plan.status, 0) << plan.errors;
    const auto appliances = run({"appliances", (dir.path() / "appliances").string()});
    ASSERT_EQ(appliances.status, 0) << appliances.errors;
    for (const auto* printed : {&first, &from_drawn, &from_built, &dumped, &plan, &appliances})
        EXPECT_EQ(code_word(printed->output), "");
    EXPECT_NE(appliances.output.find("result: {\"placed\": "), std::string::npos) << appliances.output;

    const fs::path nested = dir.path() / "cut_built" / "nested.morvel.json";
    const std::string nested_bytes = util::read_file(nested);
    const auto recut = run({"cutlist", nested.string(), (dir.path() / "recut").string()});
    EXPECT_EQ(recut.status, 1);
    EXPECT_EQ(recut.errors, "morvel-host cutlist: " + nested.string() +
                                " is nested already: take it to prepare-cam, post-gcode or price, or cut the built design\n");
    EXPECT_FALSE(fs::exists(dir.path() / "recut"));
    const auto onto = run({"cutlist", nested.string(), (dir.path() / "cut_built").string()});
    EXPECT_EQ(onto.status, 2);
    EXPECT_EQ(first_line(onto.errors), "morvel-host cutlist: OUTDIR " + (dir.path() / "cut_built").string() +
                                           " would replace DESIGN " + nested.string() +
                                           " with its nested.morvel.json: choose another OUTDIR");
    EXPECT_EQ(util::read_file(nested), nested_bytes);
}

// A part or an assembly design is photographed as the cut list takes it:
// made a hybrid design first, and said so; the folder holds the shoot.
TEST(CommandLine, APhotoShootTakesAPartOrAssemblyDesignAsTheCutListDoes) {
    const morvel::test::TempDir dir("command_line_intent");
    const morvel::test::ScopedEnv logs("MORVEL_LOG_DIR", (dir.path() / "logs").c_str());
    const morvel::test::ScopedEnv settings("MORVEL_SETTINGS_DIR", (dir.path() / "settings").c_str());
    const std::string assembly = util::read_file(morvel::test::source_path("fuzz/seeds/design_file/cabinet_side.morvel.json"));
    ASSERT_TRUE(util::contains(assembly, "\"designIntent\": 1"));
    for (const char* intent : {"0", "1"}) {
        SCOPED_TRACE(intent);
        const fs::path design = dir.path() / (std::string("intent_") + intent + ".morvel.json");
        ASSERT_TRUE(util::atomic_write(design, util::replace(assembly, "\"designIntent\": 1", std::string("\"designIntent\": ") + intent)));
        const fs::path out = dir.path() / (std::string("shoot_") + intent);
        const auto r = run({"photoshoot", design.string(), out.string()});
        EXPECT_EQ(r.status, 0) << r.errors;
        EXPECT_TRUE(util::startswith(r.output, "design converted to a hybrid design\n")) << r.output;
        EXPECT_FALSE(files_under(out, ".png").empty()) << r.output;
    }
}

// The README's cells as the help prints them: no code quotes, `\|` a bar.
std::string plain(std::string cell) {
    cell.erase(std::remove(cell.begin(), cell.end(), '`'), cell.end());
    return util::replace(cell, "\\|", "|");
}

TEST(CommandLine, EverySubcommandsHelpSaysWhatItDoesTakesAndWritesAsTheReadmeSays) {
    const auto all = morvel::test::run_program({host(), "--help"}, false);
    ASSERT_EQ(all.status, 0);
    EXPECT_NE(all.output.find("toolpaths, cam-sheets, cam-cutouts and cam-setups run on the bundled kitchen only"),
              std::string::npos)
        << all.output;
    std::map<std::string, std::string> usage;  // name -> its arguments as the usage line gives them
    static const std::regex usage_line(R"(^  morvel-host ([a-z-]+) ?(.*)$)");
    for (const auto& line : util::split(all.output, "\n"))
        if (std::smatch m; std::regex_match(line, m, usage_line)) usage[m[1]] = m[2];
    ASSERT_GT(usage.size(), 30u);

    std::map<std::string, std::string> does;
    for (const auto& [name, arguments] : usage) {
        SCOPED_TRACE(name);
        const auto h = morvel::test::run_program({host(), name, "--help"}, false);
        EXPECT_EQ(h.status, 0);
        const std::string head = "usage: morvel-host " + name + (arguments.empty() ? "" : " " + arguments) + "\n";
        EXPECT_TRUE(util::startswith(h.output, head)) << h.output;
        static const std::regex paragraphs(R"(\n\nWhat it does: ([^\n]+)\.\n\nArguments: [^\n]+\n\nWrites: [^\n]+\n$)");
        std::smatch m;
        ASSERT_TRUE(std::regex_search(h.output, m, paragraphs)) << h.output;
        does[name] = m[1];
    }

    // The README's table of subcommands: the same rows.
    const std::string readme = util::read_file(morvel::test::source_path("README.md"));
    const auto from = readme.find("## Every subcommand"), to = readme.find("\n## ", from + 1);
    ASSERT_NE(from, std::string::npos);
    std::map<std::string, std::pair<std::string, std::string>> rows;
    static const std::regex row(R"(^\| `([a-z-]+)` \| ?(.*?) ?\| (.*) \|$)");
    for (const auto& line : util::split(readme.substr(from, to - from), "\n"))
        if (std::smatch m; std::regex_match(line, m, row)) rows[m[1]] = {plain(m[2]), plain(m[3])};
    std::vector<std::string> in_help, in_readme;
    for (const auto& [name, _] : usage) in_help.push_back(name);
    for (const auto& [name, _] : rows) in_readme.push_back(name);
    EXPECT_EQ(in_readme, in_help);
    for (const auto& [name, cells] : rows) {
        if (!usage.count(name)) continue;
        SCOPED_TRACE(name);
        EXPECT_EQ(cells.first, usage[name]);
        EXPECT_EQ(cells.second, does[name]);
    }
}

// The road commands' places: with MORVEL_SETTINGS_DIR and MORVEL_LOG_DIR
// unset and a home of the user's own, `price` reads the shop's price book in
// ~/Documents/Morvel_Settings and leaves it as it was, and everything it
// writes lies in OUTDIR (the log in OUTDIR/logs); a second run into the same
// OUTDIR removes the first one's files, says so and lists only its own.
TEST(CommandLine, PriceReadsTheUsersPriceBookAndWritesOnlyIntoOutdir) {
    const morvel::test::TempDir dir("command_line_price_book");
    const fs::path home = dir.path() / "home";
    const fs::path book = home / "Documents" / "Morvel_Settings" / "pricing.json";
    fs::create_directories(book.parent_path());
    const std::string rates = "{\"markup_pct\": 10, \"currency\": \"EUR\"}";
    ASSERT_TRUE(util::atomic_write(book, rates));
    const morvel::test::ScopedEnv user("HOME", home.c_str());
    const morvel::test::ScopedEnv no_settings("MORVEL_SETTINGS_DIR", nullptr);
    const morvel::test::ScopedEnv no_logs("MORVEL_LOG_DIR", nullptr);
    const fs::path out = dir.path() / "out";
    const std::string design = morvel::test::source_path("examples/kitchen.morvel.json").string();

    const auto first = run({"price", design, out.string()});
    ASSERT_EQ(first.status, 0) << first.errors << first.output;
    EXPECT_TRUE(util::startswith(first.output, "price book: " + book.string() + "\n")) << first.output;
    EXPECT_NE(first.output.find("Markup 10.0%: EUR"), std::string::npos) << first.output;
    EXPECT_EQ(util::read_file(book), rates);
    std::vector<fs::path> in_home;
    for (const auto& e : fs::recursive_directory_iterator(home))
        if (e.is_regular_file()) in_home.push_back(e.path());
    EXPECT_EQ(in_home, std::vector<fs::path>{book});
    EXPECT_TRUE(fs::is_regular_file(out / "logs" / "morvel.log"));
    EXPECT_FALSE(fs::exists(out / "cutlist"));

    // The quote PDFs the run lists as its files.
    const auto quotes = [](const std::string& text) {
        std::size_t n = 0;
        const auto files = text.find("\nfiles:\n");
        for (const auto& line : util::split(text.substr(files == std::string::npos ? text.size() : files), "\n"))
            n += util::startswith(line, "  ") && line.find("_quote_") != std::string::npos ? 1 : 0;
        return n;
    };
    EXPECT_EQ(quotes(first.output), 2u) << first.output;
    EXPECT_EQ(first.output.find("earlier"), std::string::npos) << first.output;
    // A second price run into OUTDIR removes the first one's quotes and cut
    // list, said in one line: the folder holds the files it lists alone. Its
    // design is the first's under another name, so that none of its stamped
    // names can be one of the first's.
    const fs::path again = dir.path() / "kitchen_again.morvel.json";
    fs::copy_file(design, again);
    const auto second = run({"price", again.string(), out.string()});
    ASSERT_EQ(second.status, 0) << second.errors;
    EXPECT_EQ(quotes(second.output), 2u) << second.output;
    EXPECT_TRUE(std::regex_search(second.output, std::regex("(^|\n)OUTDIR " + out.string() +
                                                            " held an earlier price run: its [0-9]+ files removed\n")))
        << second.output;
    const fs::path takeoffs = out / "home" / "Documents" / "Morvel_Takeoffs";
    for (const auto& e : fs::recursive_directory_iterator(takeoffs)) {
        if (e.is_regular_file()) {
            EXPECT_TRUE(util::contains(second.output, "  " + e.path().string() + "\n")) << e.path() << " is not this run's";
        }
    }

    // Without a book, the built-in rates, said so.
    fs::remove(book);
    const auto none = run({"price", design, (dir.path() / "out2").string()});
    ASSERT_EQ(none.status, 0) << none.errors;
    EXPECT_TRUE(util::startswith(none.output, "price book: built-in rates (no pricing.json in " + book.parent_path().string() + ")\n"))
        << none.output;
}

// A road command refused for its design leaves nothing it made: no OUTDIR
// when it made it, only what was there before when it did not.
TEST(CommandLine, ARefusedRoadCommandLeavesNothing) {
    const morvel::test::TempDir dir("command_line_refused_road");
    const fs::path garbage = dir.path() / "garbage.morvel.json";
    ASSERT_TRUE(util::atomic_write(garbage, "not a design"));
    const fs::path kept = dir.path() / "kept";
    fs::create_directories(kept);
    ASSERT_TRUE(util::atomic_write(kept / "notes.txt", "mine"));
    for (const char* command : {"build", "cutlist", "prepare-cam", "post-gcode", "price"}) {
        SCOPED_TRACE(command);
        const fs::path made = dir.path() / (std::string("out_") + command);
        const auto r = run({command, garbage.string(), made.string()});
        EXPECT_EQ(r.status, 1) << r.errors;
        EXPECT_EQ(lines(r.errors), 1u) << r.errors;
        EXPECT_FALSE(fs::exists(made));
        EXPECT_EQ(run({command, garbage.string(), kept.string()}).status, 1);
        std::vector<fs::path> left;
        for (const auto& e : fs::recursive_directory_iterator(kept)) left.push_back(e.path());
        EXPECT_EQ(left, std::vector<fs::path>{kept / "notes.txt"});
    }
}

}  // namespace
