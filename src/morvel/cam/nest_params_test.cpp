// CTest label: cam_front
// The last nesting run's cut gap and edge margin: memory first, then
// nest_params.json in a private settings folder; bad values saved nowhere;
// the file read by Python's json and written back byte for byte.
#include "morvel/cam/nest_params.h"

#include <fstream>

#include <gtest/gtest.h>

#include "morvel/core/log.h"
#include "morvel/core/state.h"
#include "testing/testing.h"
#include "util/files.h"

namespace {

namespace fs = std::filesystem;
namespace ms = morvel::machining_setup;
namespace state = morvel::state;
using orvane::CutGap;
using morvel::toolpath_rules::NestParams;

// The record of a gap and a margin in centimetres.
NestParams params(std::optional<double> gap_cm, std::optional<double> margin_cm) {
    return {gap_cm ? std::optional<CutGap>(CutGap::from_cm(*gap_cm)) : std::nullopt, margin_cm};
}

class NestParamsTest : public ::testing::Test {
protected:
    void SetUp() override { forget(); }
    void TearDown() override { forget(); }
    // A new run of the host: nothing in memory.
    static void forget() {
        state::_last_nest_margin_cm.reset();
    }
    static void write(const fs::path& p, const std::string& text) {
        fs::create_directories(p.parent_path());
        std::ofstream(p, std::ios::binary) << text;
    }
    static bool warned(const std::string& needle) {
        for (const auto& e : morvel::log::recent_entries())
            if (e.find("WARNING") != std::string::npos && e.find(needle) != std::string::npos) return true;
        return false;
    }

    morvel::test::TempDir tmp{"nest_params"};
    const fs::path settings = tmp.path() / "deep" / "settings";  // made by the first save
    morvel::test::ScopedEnv env{"MORVEL_SETTINGS_DIR", settings.string()};
};

TEST_F(NestParamsTest, SaveThenLoadFromMemoryAndFromTheFile) {
    EXPECT_EQ(ms::load_nest_params(), NestParams{});  // no file yet
    ms::save_nest_params(CutGap::from_cm(0.6), 1.0);
    EXPECT_EQ(ms::_nest_params_path(), settings / "nest_params.json");
    EXPECT_EQ(util::read_file(settings / "nest_params.json"), R"({"cut_gap_cm": 0.6, "margin_cm": 1.0})");
    EXPECT_EQ(morvel::test::files_in(settings).size(), 1u);  // no temporary file left behind
    EXPECT_EQ(ms::load_nest_params(), params(0.6, 1.0));

    // The margin in memory wins over a file edited by hand in the same run
    // of the host; the gap is the file's (a nest records its own).
    write(settings / "nest_params.json", R"({"cut_gap_cm": 0.8, "margin_cm": 0.5})");
    EXPECT_EQ(ms::load_nest_params(), params(0.8, 1.0));
    // A new run of the host reads the file.
    forget();
    EXPECT_EQ(ms::load_nest_params(), params(0.8, 0.5));
}

TEST_F(NestParamsTest, FileContentsThatGiveNone) {
    struct Case {
        const char* text;
        NestParams want;
    };
    for (const auto& c : std::vector<Case>{{"{}", {}},
                                           {R"({"cut_gap_cm": "0.45", "margin_cm": null})", params(0.45, std::nullopt)},
                                           {"[0.6, 1.0]", {}},
                                           {"not json", {}},
                                           {R"({"cut_gap_cm": NaN, "margin_cm": -1})", {}},
                                           {R"({"cut_gap_cm": Infinity, "margin_cm": 2})", params(std::nullopt, 2.0)}}) {
        write(settings / "nest_params.json", c.text);
        EXPECT_EQ(ms::load_nest_params(), c.want) << c.text;
    }
}

TEST_F(NestParamsTest, BadValuesAreSavedNowhere) {
    ms::save_nest_params(CutGap::from_cm(0.6), 1.0);
    for (const auto& [gap, margin] : std::vector<std::pair<double, double>>{
             {std::nan(""), 1.0}, {0.6, -1.0}, {HUGE_VAL, 1.0}, {0.3, -HUGE_VAL}}) {
        ms::save_nest_params(CutGap::from_cm(gap), margin);
        EXPECT_EQ(state::_last_nest_margin_cm, 1.0);
        EXPECT_EQ(util::read_file(settings / "nest_params.json"), R"({"cut_gap_cm": 0.6, "margin_cm": 1.0})");
    }
    EXPECT_TRUE(warned("nest parameters not saved"));
}

TEST_F(NestParamsTest, UnwritableFolderStillSetsMemory) {
    const fs::path file = tmp.path() / "a_file";
    write(file, "x");
    morvel::test::ScopedEnv blocked("MORVEL_SETTINGS_DIR", (file / "settings").string());
    ms::save_nest_params(CutGap::from_cm(0.6), 1.2);  // no error reaches the caller
    EXPECT_EQ(state::_last_nest_margin_cm, 1.2);
    EXPECT_TRUE(warned("CAM: writing the nest parameters failed"));
    forget();
    EXPECT_EQ(ms::load_nest_params(), NestParams{});
}

TEST(CutGapRecord, TextsThatAreAGapAndTextsThatAreNot) {
    EXPECT_EQ(orvane::cut_gap::record_text(CutGap::from_cm(0.6)), "0.6");
    EXPECT_EQ(orvane::cut_gap::from_record(orvane::cut_gap::record_text(CutGap::from_mm(3.2))), CutGap::from_mm(3.2));
    for (const char* text : {"", "0", "0.005", "5.01", "-0.6", "+0.6", "0.6 ", ".6", "6.", "1e-1", "0x1", "nan", "inf",
                             "0.6.1", "000000000000000000000000000000000.6"})
        EXPECT_FALSE(orvane::cut_gap::from_record(text)) << text;
    for (const char* text : {"0.02", "0.6", "5", "0.32"}) EXPECT_TRUE(orvane::cut_gap::from_record(text)) << text;
}

TEST_F(NestParamsTest, EmptySettingsVariableMeansTheHomeFolder) {
    morvel::test::ScopedEnv home("HOME", tmp.path().string());
    morvel::test::ScopedEnv empty("MORVEL_SETTINGS_DIR", "");
    EXPECT_EQ(ms::_nest_params_path(), tmp.path() / "Documents" / "Morvel_Settings" / "nest_params.json");
    ms::save_nest_params(CutGap::from_cm(0.3), 1.0);
    EXPECT_TRUE(fs::exists(tmp.path() / "Documents" / "Morvel_Settings" / "nest_params.json"));
}

// Python's json reads the file, refusing NaN and Infinity, and writes the
// same bytes back.
TEST_F(NestParamsTest, PythonReadsTheFileAndWritesItBackByteForByte) {
    for (const auto& [gap, margin] : std::vector<std::pair<double, double>>{{0.6, 1.0}, {0.1, 0.0}, {1e-05, 2.5e16}}) {
        ms::save_nest_params(CutGap::from_cm(gap), margin);
        const std::string script = R"PY(
import json, sys
text = open(sys.argv[1], encoding="utf-8").read()
def refuse(word):
    raise ValueError("not a JSON number: " + word)
value = json.loads(text, parse_constant=refuse)
assert isinstance(value["cut_gap_cm"], float) and isinstance(value["margin_cm"], float), value
print("SAME" if json.dumps(value) == text else "DIFFERENT " + json.dumps(value))
)PY";
        auto run = morvel::test::run_program(
            {morvel::test::SYSTEM_PYTHON, "-c", script, (settings / "nest_params.json").string()});
        EXPECT_EQ(run.status, 0) << run.output;
        EXPECT_EQ(run.output, "SAME\n") << gap << " " << margin;
    }
}

}  // namespace
