// CTest label: nesting
// The command-line front, run as a separate process: its JSON is read back
// with the JSON library and the layout checked from the numbers alone.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include <nlohmann/json.hpp>

namespace {

namespace fs = std::filesystem;

struct Out {
    int status = -1;
    std::string text;
};

// Runs the front from the build folder (the tests' working directory).
Out run(const std::string& args) {
    Out o;
    const std::string cmd = "bin/orvane-nest " + args + " 2>&1";
    FILE* p = popen(cmd.c_str(), "r");
    if (!p) return o;
    char buf[4096];
    std::size_t n;
    while ((n = fread(buf, 1, sizeof buf, p)) > 0) o.text.append(buf, n);
    const int st = pclose(p);
    o.status = WIFEXITED(st) ? WEXITSTATUS(st) : -1;
    return o;
}

fs::path write_parts(const std::string& name, const std::string& text) {
    const fs::path p = fs::temp_directory_path() / ("orvane_nest_" + name + ".csv");
    std::ofstream(p) << text;
    return p;
}

class OrvaneNest : public ::testing::Test {
protected:
    void SetUp() override {
        if (!fs::exists("bin/orvane-nest")) GTEST_SKIP() << "bin/orvane-nest is not built";
    }
};

TEST_F(OrvaneNest, PrintsASoundLayout) {
    const auto parts = write_parts("ok", "# carcass\n720,560,4,0,side\n564,560,4,1,bottom\n300,200,6,1\n");
    const Out o = run(parts.string() + " --sheet 2440x1220 --gap 4 --margin 10 --attempts 4");
    ASSERT_EQ(o.status, 0) << o.text;
    const auto j = nlohmann::json::parse(o.text);
    for (const char* key : {"boards", "lower_bound", "placements", "seconds", "timed_out", "sheets"})
        EXPECT_TRUE(j.contains(key)) << key;
    EXPECT_EQ(j["boards"].get<int>(), static_cast<int>(j["sheets"].size()));
    EXPECT_GE(j["boards"].get<int>(), j["lower_bound"].get<int>());
    int count = 0;
    for (const auto& sheet : j["sheets"]) {
        for (std::size_t a = 0; a < sheet.size(); ++a) {
            const auto& p = sheet[a];
            ++count;
            const double x = p["x"], y = p["y"], w = p["width"], h = p["height"];
            EXPECT_GE(x, 10 - 1e-9);
            EXPECT_GE(y, 10 - 1e-9);
            EXPECT_LE(x + w, 2430 + 1e-9);
            EXPECT_LE(y + h, 1210 + 1e-9);
            if (p["name"] == "side") {
                EXPECT_FALSE(p["rotated"].get<bool>());
            }
            for (std::size_t b = a + 1; b < sheet.size(); ++b) {
                const auto& q = sheet[b];
                const double qx = q["x"], qy = q["y"], qw = q["width"], qh = q["height"];
                const bool apart = qx >= x + w + 4 - 1e-9 || x >= qx + qw + 4 - 1e-9 || qy >= y + h + 4 - 1e-9 ||
                                   y >= qy + qh + 4 - 1e-9;
                EXPECT_TRUE(apart);
            }
        }
    }
    EXPECT_EQ(count, 14);
}

TEST_F(OrvaneNest, BadInputFailsWithAMessage) {
    struct Case {
        const char* what;
        std::string parts;
        std::string args;
        std::string message;
    };
    const std::vector<Case> cases = {
        {"malformed line", "10,10,1,1\n10,ten,1,1\n", "--sheet 100x100", "line 2"},
        {"too many fields", "10,10,1,1,a,b\n", "--sheet 100x100", "line 1"},
        {"part larger than the board", "10,10,1,1\n500,10,1,0,big\n", "--sheet 100x100", "larger than the usable board"},
        {"negative gap", "10,10,1,1\n", "--sheet 100x100 --gap -0.5", "--gap"},
        {"negative margin", "10,10,1,1\n", "--sheet 100x100 --margin -1", "--margin"},
        {"no sheet", "10,10,1,1\n", "", "--sheet"},
        {"unknown packer", "10,10,1,1\n", "--sheet 100x100 --packer nope", "--packer"},
    };
    int k = 0;
    for (const auto& c : cases) {
        const auto parts = write_parts("bad" + std::to_string(k++), c.parts);
        const Out o = run(parts.string() + " " + c.args);
        EXPECT_NE(o.status, 0) << c.what;
        EXPECT_NE(o.text.find(c.message), std::string::npos) << c.what << ": " << o.text;
        EXPECT_EQ(o.text.find('{'), std::string::npos) << c.what;  // no JSON on failure
    }
}

}  // namespace
