// CTest label: orchestrator
// The design file as docs/design-file.md describes it: every shipped
// example, and the page's own example, validates against
// docs/design-file.schema.json with Python's jsonschema; files the schema
// refuses are refused for the reason named; and the page's example, a plain
// tall pantry in a room, builds as the page says.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "morvel/pure/standards_store/test_support_settings.h"
#include "testing/testing.h"
#include "util/files.h"
#include "util/json.h"
#include "util/text.h"

namespace {

namespace fs = std::filesystem;
using morvel::test::run_program;
using morvel::test::source_path;

// Validates each file against the schema; prints "FILE: ok" or "FILE: bad
// PATH: MESSAGE" (the deepest error), one line each.
const char* const kValidate = R"(
import json, sys
import jsonschema
schema = json.load(open(sys.argv[1]))
jsonschema.Draft202012Validator.check_schema(schema)
v = jsonschema.Draft202012Validator(schema)
for f in sys.argv[2:]:
    errs = list(v.iter_errors(json.load(open(f))))
    # The deepest error names the field that is wrong.
    e = max(errs, key=lambda e: len(e.absolute_path)) if errs else None
    print(f + ": " + ("ok" if e is None else "bad " + e.json_path + ": " + e.message))
)";

bool have_jsonschema() {
    return run_program({morvel::test::SYSTEM_PYTHON, "-c", "import jsonschema"}).status == 0;
}

std::string validate(const std::vector<fs::path>& files) {
    std::vector<std::string> argv = {morvel::test::SYSTEM_PYTHON, "-c", kValidate,
                                     source_path("docs/design-file.schema.json").string()};
    for (const auto& f : files) argv.push_back(f.string());
    const auto r = run_program(argv, false);
    EXPECT_EQ(r.status, 0) << r.errors;
    return r.output;
}

// The page's example: its one JSON block.
std::string page_example() {
    const std::string page = util::read_file(source_path("docs/design-file.md"));
    const auto open = page.find("```json\n");
    const auto close = page.find("\n```", open + 8);
    if (open == std::string::npos || close == std::string::npos) return "";
    return page.substr(open + 8, close - open - 8 + 1);
}

TEST(DesignFile, ShippedExamplesAndThePagesExampleFollowTheSchema) {
    if (!have_jsonschema()) MORVEL_SKIP_FOR_WANT_OF("python3-jsonschema is not installed");
    morvel::test::TempDir dir("design_file");
    std::vector<fs::path> files;
    for (const auto& f : morvel::test::files_in(source_path("examples")))
        if (util::endswith(f.filename().string(), ".morvel.json")) files.push_back(f);
    // The fuzz seeds the reader takes (some are there to be refused).
    for (const auto& f : morvel::test::files_in(source_path("fuzz/seeds/design_file")))
        if (run_program({morvel::test::build_program("morvel-host").string(), "design-dump", f.string()}).status == 0)
            files.push_back(f);
    ASSERT_GE(files.size(), 2u);
    const std::string example = page_example();
    ASSERT_FALSE(example.empty()) << "docs/design-file.md holds no ```json block";
    ASSERT_TRUE(util::atomic_write(dir / "page.morvel.json", example).ok);
    files.push_back(dir / "page.morvel.json");
    std::string want;
    for (const auto& f : files) want += f.string() + ": ok\n";
    EXPECT_EQ(validate(files), want);

    // What a hand-written file gets wrong is named where it is.
    struct Case {
        const char* what;
        std::string from, to;
        std::string error;
    } cases[] = {
        {"a misspelt key", "\"curves\"", "\"curvs\"", "$.components[0].sketches[0]: Additional properties"},
        {"a curve of no kind", "\"type\": \"line\"", "\"type\": \"spline\"",
         "$.components[0].sketches[0].curves[0]"},
        {"a point with two numbers", "{\"p\": [0, 190, 0]}", "{\"p\": [0, 190]}",
         "$.components[0].sketches[0].points[0].p"},
        {"no format", "\"format\": \"morvel-host-design\",", "", "$: 'format' is a required property"},
    };
    std::vector<fs::path> bad;
    for (const auto& c : cases) {
        const auto at = example.find(c.from);
        ASSERT_NE(at, std::string::npos) << c.what;
        std::string text = example;
        text.replace(at, c.from.size(), c.to);
        bad.push_back(dir / (std::string(c.what) + ".morvel.json"));
        ASSERT_TRUE(util::atomic_write(bad.back(), text).ok);
    }
    const auto lines = util::split(util::strip(validate(bad)), "\n");
    ASSERT_EQ(lines.size(), bad.size());
    for (std::size_t i = 0; i < bad.size(); ++i)
        EXPECT_EQ(lines[i].rfind(bad[i].string() + ": bad " + cases[i].error, 0), 0u) << cases[i].what << ": " << lines[i];
}

// The newcomer's path: the page's example built as written, the pantry and
// the room it describes; then its cut list.
TEST(DesignFile, ThePagesExampleBuildsThePantryInItsRoom) {
    const std::string exe = morvel::test::build_program("morvel-host").string();
    ASSERT_TRUE(fs::exists(exe)) << "build the morvel-host target first";
    morvel::test::TempDir dir("design_file_build");
    ASSERT_TRUE(util::atomic_write(dir / "pantry.morvel.json", page_example()).ok);
    const auto built = run_program({exe, "build", (dir / "pantry.morvel.json").string(), (dir / "out").string()});
    ASSERT_EQ(built.status, 0) << built.output;
    EXPECT_NE(built.output.find("1 profiles picked, and the room"), std::string::npos) << built.output;
    EXPECT_NE(built.output.find("summary: Built 1 cabinet."), std::string::npos) << built.output;
    // Every code read, nothing to tell: no attention line under the summary.
    EXPECT_NE(built.output.find(" Room: 4 walls, 0 windows, 0 doors. Shop standard: Morvel Default.\nwriting kitchen.step: 0 of "), std::string::npos)
        << built.output;
    // The pantry stands in its corner of the room, 210 cm high.
    EXPECT_NE(built.output.find("- (60.0, 250.0, 210.0)"), std::string::npos) << built.output;
    const auto design = util::read_json_file(dir / "out" / "kitchen.morvel.json");
    std::vector<std::string> shelves, doors;
    for (const auto& c : design["components"])
        if (c["name"] == "Cabinet 1")
            for (const auto& b : c["bodies"]) {
                const std::string name = b["name"];
                if (util::startswith(name, "Cabinet_Shelf_")) shelves.push_back(name);
                if (util::startswith(name, "Cabinet_Door")) doors.push_back(name);
            }
    EXPECT_EQ(shelves.size(), 4u);
    EXPECT_EQ(doors.size(), 1u);
    const auto cut =
        run_program({exe, "cutlist", (dir / "out" / "kitchen.morvel.json").string(), (dir / "cutlist").string()});
    ASSERT_EQ(cut.status, 0) << cut.output;
    // The job is named after the drawn file, whatever the built file is called.
    EXPECT_NE(cut.output.find("CSV Export: pantry_"), std::string::npos) << cut.output;
    // What the host saves on the way follows the schema too: the built
    // design (bodies, finishes, placed components) and the nested one.
    if (have_jsonschema()) {
        const std::vector<fs::path> saved = {dir / "out" / "kitchen.morvel.json", dir / "cutlist" / "nested.morvel.json"};
        EXPECT_EQ(validate(saved), saved[0].string() + ": ok\n" + saved[1].string() + ": ok\n");
    }
}

}  // namespace
