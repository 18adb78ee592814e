// CTest label: prepare_cam
// `morvel-host prepare-cam` over the bundled kitchen, run as a separate
// process from the build folder: the command's summary, one setup
// "<layout> / Sheet_N" per board with an operation list whose every
// operation has its toolpath (the CAM dump), and one DXF per board, each
// read strictly by ezdxf with one closed outline and one label per part of
// the board's setup, and its drill points inside the parts.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <regex>

#include "morvel/cam/sheet_records.h"
#include "morvel/cam/test_support_driver_run.h"
#include "testing/testing.h"
#include "util/files.h"
#include "util/format.h"
#include "util/json.h"
#include "util/paths.h"
#include "util/text.h"

namespace {

namespace fs = std::filesystem;
namespace ms = morvel::machining_setup;

class PrepareCamDriver : public morvel::cam_testing::DriverRun<PrepareCamDriver> {
public:
    static constexpr const char* kCommand = "prepare-cam";
    static constexpr bool kTakesDesign = true;
    static constexpr const char* kFolder = "prepare_cam_driver";
};

TEST_F(PrepareCamDriver, OneSetupWithToolpathsAndOneDxfPerBoard) {
    ASSERT_EQ(run->status, 0) << run->errors << run->output;
    EXPECT_EQ(run->errors, "");
    const auto dump = nlohmann::json::parse(util::read_file(out() / "cam.json"));
    const auto& setups = dump.at("setups");
    ASSERT_FALSE(setups.empty());
    const std::string& o = run->output;
    EXPECT_TRUE(util::contains(o, util::format("Morvel \xE2\x80\x94 Prepare CAM (%d sheet(s) selected)", setups.size())))
        << o;
    EXPECT_TRUE(util::contains(o, util::format("\nManufacture setups created: %d (toolpath ops: ", setups.size())));
    EXPECT_TRUE(util::contains(o, util::format("\nDXF sheets written: %d (mm) in ", setups.size())));
    EXPECT_FALSE(util::contains(o, "SETUP FAILED"));
    EXPECT_FALSE(util::contains(o, "DXF failed"));

    const fs::path takeoffs = out() / "home" / "Documents" / "Morvel_Takeoffs";
    const std::regex name_re("^(Nest - .+) / (Sheet_[0-9]+.*)$");
    nlohmann::json sheets = nlohmann::json::array();
    std::map<std::string, std::vector<std::string>> folders;
    // Each file takes the sheet name the labels print: the layout's stock
    // code and the board's number.
    std::vector<std::pair<std::string, std::string>> boards;
    for (const auto& s : setups) {
        const std::string name = s.at("name");
        std::smatch m;
        ASSERT_TRUE(std::regex_match(name, m, name_re)) << name;
        boards.push_back({m[1].str(), m[2].str()});
    }
    const auto stems = ms::_sheet_stems(boards);
    for (std::size_t i = 0; i < setups.size(); ++i) {
        const auto& s = setups[i];
        const std::string name = s.at("name");
        std::smatch m;
        ASSERT_TRUE(std::regex_match(name, m, name_re)) << name;
        EXPECT_TRUE(std::regex_match(stems[i], std::regex("[A-Za-z0-9.-]+_Sheet[0-9]{2,}"))) << stems[i];
        ASSERT_FALSE(s.at("operations").empty()) << name;
        for (const auto& op : s.at("operations"))
            EXPECT_FALSE(op.at("toolpath").is_null()) << name << ": " << op.at("name");
        const fs::path folder = takeoffs / ms::_safe_name(m[1].str()) / "sheets";
        const std::string file = stems[i] + ".dxf";
        folders[folder.string()].push_back(file);
        // The board is the stock: every outline lies on the stock's sheet.
        const auto& st = s.at("stock");
        sheets.push_back({{"file", (folder / file).string()},
                          {"width", (st.at("max")[0].get<double>() - st.at("min")[0].get<double>()) * 10.0},
                          {"height", (st.at("max")[1].get<double>() - st.at("min")[1].get<double>()) * 10.0},
                          {"parts", s.at("models").size()},
                          {"drills", nullptr}});
    }
    const nlohmann::json expect{{"folders", folders}, {"sheets", sheets}};
    ASSERT_TRUE(util::atomic_write(dir->path() / "expect.json", expect.dump(1)));
    const auto r = morvel::test::run_program(
        {morvel::test::SYSTEM_PYTHON,
         (fs::path(MORVEL_SOURCE_DIR) / "src/morvel/cam/testdata/check_prepare_dxf.py").string(),
         (dir->path() / "expect.json").string()});
    EXPECT_EQ(r.status, 0) << r.output;
    EXPECT_TRUE(util::contains(r.output, util::format("check_prepare_dxf: %d files, ", setups.size()))) << r.output;
}

// A second run into the same folders whose DXF files cannot be written
// (each sheets folder of the first run moved aside, a file in its place):
// the command's summary says no sheet was written, the driver lists none of
// the first run's files (still in the folder) and exits 1.
TEST_F(PrepareCamDriver, ARunThatWritesNoDxfListsNoEarlierFileAndExitsOne) {
    ASSERT_EQ(run->status, 0) << run->errors << run->output;
    const fs::path takeoffs = out() / "home" / "Documents" / "Morvel_Takeoffs";
    std::vector<fs::path> sheets;
    for (const auto& layout : fs::directory_iterator(takeoffs))
        if (fs::is_directory(layout.path() / "sheets")) sheets.push_back(layout.path() / "sheets");
    ASSERT_FALSE(sheets.empty());
    for (const auto& s : sheets) {
        fs::rename(s, s.parent_path() / "sheets_earlier");
        ASSERT_TRUE(util::atomic_write(s, "not a folder"));
    }
    const auto again = morvel::test::run_program(
        {"env", "HOME=" + (dir->path() / "home").string(), "bin/morvel-host", kCommand,
         (util::addin_root() / "examples" / "kitchen.morvel.json").string(), out().string()},
        false);
    EXPECT_EQ(again.status, 1) << again.errors;
    EXPECT_TRUE(util::contains(again.output, "\nDXF sheets written: 0 (mm) in ")) << again.output;
    EXPECT_TRUE(util::contains(again.output, "\nDXF files: 0 for ")) << again.output;
    EXPECT_FALSE(util::contains(again.output, "sheets_earlier")) << again.output;
    EXPECT_TRUE(util::contains(again.errors, "morvel-host prepare-cam: 0 DXF file(s) for ")) << again.errors;
}

}  // namespace
