// CTest label: pricing
// CTest label: orchestrator
// What the shop and the customer read of one drawn kitchen down the road
// (`morvel-host build`, then `price`, which makes the cut list, the order and
// both quotes): a 300 cm island whose long parts fit no board, with stone
// waterfalls, and a cabinet with a cover strip drawn 2 cm wide. A part too
// big for its board is told in one wording on every paper and named at
// build; the worktop is one measure in the order and both quotes; the strip's
// unstocked thickness is said at build; no paper speaks in the program's
// words or names a path of this machine.
#include <gtest/gtest.h>

#include <array>
#include <filesystem>
#include <regex>
#include <string>
#include <vector>

#include "testing/testing.h"
#include "util/files.h"
#include "util/json.h"
#include "util/text.h"

namespace {

namespace fs = std::filesystem;

nlohmann::json sketch(const std::string& name, const std::vector<std::array<double, 4>>& rects,
                      const std::vector<std::string>& codes) {
    nlohmann::json points = nlohmann::json::array(), curves = nlohmann::json::array(), texts = nlohmann::json::array();
    for (std::size_t r = 0; r < rects.size(); ++r) {
        const auto [x0, y0, x1, y1] = rects[r];
        const std::size_t b = points.size();
        for (const auto& [x, y] : {std::pair{x0, y0}, {x1, y0}, {x1, y1}, {x0, y1}}) points.push_back({{"p", {x, y, 0}}});
        for (std::size_t k = 0; k < 4; ++k) curves.push_back({{"type", "line"}, {"start", b + k}, {"end", b + (k + 1) % 4}});
        texts.push_back({{"text", codes[r]}, {"height", 2}, {"corner", {x0 + 0.2, y0 + 10, 0}}, {"diagonal", {x0 + 1.8, y0 + 13, 0}}});
    }
    return {{"name", name},
            {"originPlane", "xy"},
            {"frame", {{"origin", {0, 0, 0}}, {"x", {1, 0, 0}}, {"y", {0, 1, 0}}, {"n", {0, 0, 1}}}},
            {"points", points},
            {"curves", curves},
            {"texts", texts}};
}

std::string files_ending(const fs::path& dir, const std::string& tail, const std::string& without = "\x01") {
    std::string out;
    for (const auto& e : fs::directory_iterator(dir)) {
        const std::string n = e.path().filename().string();
        if (util::endswith(n, tail) && !util::contains(n, without)) out += util::read_file(e.path()) + "\n";
    }
    return out;
}

// The first m² figure after `lead` in `text`.
std::string area_after(const std::string& text, const std::string& lead) {
    std::smatch m;
    const std::string from = text.substr(std::min(text.size(), text.find(lead)));
    return std::regex_search(from, m, std::regex("([0-9]+\\.[0-9]+) m\xC2\xB2")) ? m[1].str() : "";
}

}  // namespace

TEST(ShopPapers, OneWordingOneMeasureAndNoProgramWords) {
    morvel::test::TempDir dir("shop_papers");
    const morvel::test::ScopedEnv home("HOME", (dir.path() / "home").c_str());
    const morvel::test::ScopedEnv settings("MORVEL_SETTINGS_DIR", (dir.path() / "settings").c_str());
    const morvel::test::ScopedEnv logs("MORVEL_LOG_DIR", (dir.path() / "logs").c_str());
    const nlohmann::json design = {
        {"format", "morvel-host-design"},
        {"version", 1},
        {"designIntent", 2},
        {"components",
         {{{"name", "Root"},
           {"sketches",
            {sketch("Run", {{0, 0, 60, 60}, {60, 0, 62, 60}}, {"720mm", "CVR"}),
             sketch("Island", {{0, 200, 300, 300}}, {"ISLAND"})}}}}}};
    const fs::path drawn = dir.path() / "drawn.morvel.json";
    ASSERT_TRUE(util::atomic_write(drawn, design.dump()));
    const std::string exe = morvel::test::build_program("morvel-host").string();

    // At build: every part no board holds is named, and the strip's thickness.
    const auto built = morvel::test::run_program({exe, "build", drawn.string(), (dir.path() / "built").string()}, false);
    ASSERT_EQ(built.status, 0) << built.output << built.errors;
    for (const char* part : {"Cabinet_Base", "Cabinet_Top", "Cabinet_Back"})
        EXPECT_NE(built.output.find(std::string("'s ") + part + " is 292.0 cm long, too big for their sheet"),
                  std::string::npos)
            << part << "\n" << built.output;
    EXPECT_NE(built.output.find("is drawn 2.0 cm wide, so its panel is 20 mm thick, a board the shop does not stock "
                                "(it stocks 6, 16, 18, 19, 50 mm): draw the strip 1.8 cm wide for a 18 mm panel"),
              std::string::npos)
        << built.output;

    const auto priced = morvel::test::run_program({exe, "price", drawn.string(), (dir.path() / "price").string()}, false);
    ASSERT_EQ(priced.status, 0) << priced.output << priced.errors;
    const fs::path takeoffs = dir.path() / "price" / "home" / "Documents" / "Morvel_Takeoffs";
    const std::string cut_list = files_ending(takeoffs, ".csv", "_order_");
    const std::string order = files_ending(takeoffs, ".csv", "\x01");
    std::string costing;
    for (const auto& e : fs::directory_iterator(takeoffs))
        if (util::contains(e.path().filename().string(), "_costing_")) costing += util::read_file(e.path()) + "\n";
    // The two quotes, told apart by their names; what the customer reads of them.
    std::string quotes;
    for (const char* model : {"detailed", "per_metre"}) {
        int found = 0;
        for (const auto& e : fs::directory_iterator(takeoffs)) {
            const std::string n = e.path().filename().string();
            if (!util::startswith(n, std::string("drawn_quote_") + model + "_") || !util::endswith(n, ".pdf")) continue;
            ++found;
            const auto text = morvel::test::run_program({"pdftotext", e.path().string(), "-"}, false);
            EXPECT_EQ(text.status, 0) << text.errors;
            quotes += text.output;
        }
        EXPECT_EQ(found, 1) << model;
        EXPECT_TRUE(std::regex_search(priced.output, std::regex(std::string("drawn_costing_") + model + "_[0-9_]+\\.csv")))
            << model << "\n" << priced.output;
    }
    // A part left out of the price is named as the shop says it.
    EXPECT_NE(quotes.find("Base 2920 x 594 mm"), std::string::npos) << quotes;

    // One wording for the parts left out of the nesting.
    EXPECT_NE(cut_list.find("--- Too big for their sheet: not nested, cut apart ---"), std::string::npos) << cut_list;
    EXPECT_NE(cut_list.find("\"Cabinet_Base\",\"Laminated Plywood\",\"2920.0 x 594.0 x 16.0 mm\",\"2440.0 x 1220.0 mm\","
                            "\"too big for their sheet: not nested, cut apart\""),
              std::string::npos)
        << cut_list;
    EXPECT_NE(order.find("--- Too big for their sheet: not nested, cut or buy apart ---"), std::string::npos) << order;

    // The stone as built, waterfalls and all (the island's 3 x 1 m top and
    // two 1 x 0.775 m ends, the cabinet's 0.378 m² top): one figure in the
    // order and both quotes.
    const std::string per_metre = priced.output.substr(priced.output.find("== per linear metre"));
    EXPECT_EQ(area_after(order, "Not in this order: 2 countertops"), "4.928") << order;
    EXPECT_EQ(area_after(priced.output, "Not priced: 2 countertops"), "4.928") << priced.output;
    EXPECT_EQ(area_after(per_metre, "Countertop:"), "4.928") << per_metre;

    // Texts no reader of these papers should meet.
    const std::string read = priced.output + cut_list + order + costing + built.output;
    for (const std::string& never :
         {std::string("(per_cabinet)"), std::string(" filter)"), std::string(" m2 "), std::string("Not Nested (cut apart)"),
          std::string("larger than every board"), std::string(" == "), std::string("genuinely"),
          std::string("(2.5 mm drill)")})
        EXPECT_EQ(read.find(never), std::string::npos) << never;
    // The customer's quotes and costing sheets name no part by its body name.
    for (const std::string& never : {std::string("Cabinet_"), std::string("_Cover_"), std::string("-2.pdf")})
        EXPECT_EQ((quotes + costing).find(never), std::string::npos) << never << "\n" << quotes;
    // The costing sheets go to the customer: no path of this machine.
    EXPECT_EQ(costing.find(dir.path().string()), std::string::npos) << costing;
    EXPECT_NE(costing.find("nested for drawn.morvel.json"), std::string::npos) << costing;
}
