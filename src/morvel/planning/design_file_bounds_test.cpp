// CTest label: orchestrator
// CTest label: bad_inputs
// The design file's bounds as `morvel-host design-dump` meets them: the
// file's size, the length of a name or text in it, and nothing but white
// space after its JSON value (a NUL byte included). Each is taken at its
// bound and refused one past it, exit 1, in one line naming the file.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>

#include "host/fusion/exchange.h"
#include "testing/testing.h"
#include "util/files.h"
#include "util/json.h"

namespace {

namespace fs = std::filesystem;

// A drawn design: the root `root`, its sketch `sketch` holding a 60 cm
// square and the text `text`.
std::string design(const std::string& root = "Root", const std::string& sketch = "Run",
                   const std::string& text = "720mm") {
    nlohmann::json points = nlohmann::json::array(), curves = nlohmann::json::array();
    const double corners[4][2] = {{0, 0}, {60, 0}, {60, 60}, {0, 60}};
    for (int i = 0; i < 4; ++i) {
        points.push_back({{"p", {corners[i][0], corners[i][1], 0}}});
        curves.push_back({{"type", "line"}, {"start", i}, {"end", (i + 1) % 4}});
    }
    nlohmann::json sk = {{"name", sketch},
                         {"originPlane", "xy"},
                         {"frame", {{"origin", {0, 0, 0}}, {"x", {1, 0, 0}}, {"y", {0, 1, 0}}, {"n", {0, 0, 1}}}},
                         {"points", points},
                         {"curves", curves},
                         {"texts", {{{"text", text}, {"height", 2}, {"corner", {4, 10, 0}}, {"diagonal", {24, 13, 0}}}}}};
    return nlohmann::json{{"format", "morvel-host-design"},
                          {"version", 1},
                          {"designIntent", 2},
                          {"components", {{{"name", root}, {"sketches", {sk}}}}}}
        .dump();
}

struct Dump {
    int status;
    std::string errors;
};

Dump dump(const fs::path& file, const std::string& bytes) {
    EXPECT_TRUE(util::atomic_write(file, bytes));
    const auto r = morvel::test::run_program(
        {morvel::test::build_program("morvel-host").string(), "design-dump", file.string()}, false);
    return {r.status, r.errors};
}

const std::string kRefused = "morvel-host design-dump failed: not a design file: ";

}  // namespace

TEST(DesignFileBounds, TheFileIsReadUpToItsSizeBound) {
    morvel::test::TempDir dir("design_bounds");
    const fs::path file = dir.path() / "padded.morvel.json";
    std::string text = design();
    text.resize(host::fusion::MAX_DESIGN_FILE_BYTES, ' ');
    EXPECT_EQ(dump(file, text).status, 0);
    text += ' ';
    const auto r = dump(file, text);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.errors, kRefused + file.string() + " (larger than " + std::to_string(host::fusion::MAX_DESIGN_FILE_BYTES >> 20) +
                            " MiB, the most a design file may hold)\n");
}

TEST(DesignFileBounds, ANameOrTextPastItsBoundIsRefusedWithItsPath) {
    morvel::test::TempDir dir("design_bounds");
    const fs::path file = dir.path() / "named.morvel.json";
    const std::string e_acute = "\xC3\xA9";  // one character, two bytes
    std::string wide;
    for (int i = 0; i < 1024; ++i) wide += e_acute;
    const std::string at_bound(1024, 'N'), past(1025, 'N');
    const struct {
        std::string root, sketch, text;
        const char* path;  // of the refused field, "" when taken
    } cases[] = {
        {at_bound, at_bound, at_bound, ""},
        {"Root", "Run", wide, ""},  // characters are counted, not bytes
        {past, "Run", "720mm", "components[0].name"},
        {"Root", past, "720mm", "components[0].sketches[0].name"},
        {"Root", "Run", wide + e_acute, "components[0].sketches[0].texts[0].text"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        const auto r = dump(file, design(c.root, c.sketch, c.text));
        if (!*c.path) {
            EXPECT_EQ(r.status, 0) << r.errors;
            continue;
        }
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.errors, kRefused + file.string() + " (" + c.path + " is longer than 1024 characters)\n");
    }
}

TEST(DesignFileBounds, NothingButWhiteSpaceFollowsTheDesign) {
    morvel::test::TempDir dir("design_bounds");
    const fs::path file = dir.path() / "tail.morvel.json";
    EXPECT_EQ(dump(file, design() + " \n\t\r\n").status, 0);
    const std::string text = design();
    const std::pair<std::string, std::string> tails[] = {
        {std::string("\0junk", 5), "(not JSON: a NUL byte at offset " + std::to_string(text.size()) + ")\n"},
        {std::string(1, '\0'), "(not JSON: a NUL byte at offset " + std::to_string(text.size()) + ")\n"},
        {" junk", "(it is not JSON from line 1, column " + std::to_string(text.size() + 2) + " on)\n"},
    };
    for (const auto& [tail, why] : tails) {
        SCOPED_TRACE(tail.size());
        const auto r = dump(file, text + tail);
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.errors, kRefused + file.string() + " " + why);
    }
}

// A file that is no JSON at all (a STEP file given for the design, an empty
// or cut-off one) is named so, in one line, with where its text stops being
// JSON; the JSON parser's own words never reach the user.
TEST(DesignFileBounds, AFileThatIsNotJsonSaysSo) {
    morvel::test::TempDir dir("design_bounds");
    const std::string cut = design().substr(0, 40);
    const struct {
        const char* name;
        std::string bytes, why;
    } cases[] = {
        {"kitchen.step", "ISO-10303-21;\nHEADER;\n", "it is not JSON from line 1, column 1 on"},
        {"empty.morvel.json", " \n", "it is empty"},
        {"cut.morvel.json", cut, "it is not JSON from line 1, column " + std::to_string(cut.size() + 1) + " on"},
        {"lines.morvel.json", "{\n  \"format\": morvel\n}", "it is not JSON from line 2, column 13 on"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path file = dir.path() / c.name;
        const auto r = dump(file, c.bytes);
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.errors, kRefused + file.string() + " (" + c.why + ")\n");
    }
}

namespace {

// What a text holds as the reader counts it: values (containers and their
// items), arrays and records, keys.
struct Held {
    std::size_t values = 0, containers = 0, keys = 0;
};
void count(const util::OrderedJson& j, Held& h) {
    ++h.values;
    if (j.is_array() || j.is_object()) ++h.containers;
    if (j.is_object()) h.keys += j.size();
    if (j.is_array() || j.is_object())
        for (const auto& v : j) count(v, h);
}

// `n` copies of `item` joined by commas, split into lists of at most
// `per_list` under one outer list when `per_list` is not 0: the outer list
// and its inner lists add 1 + lists values and containers.
std::string lists_of(const std::string& item, std::size_t n, std::size_t per_list = 0) {
    std::string t;
    t.reserve((item.size() + 3) * n + 16);
    t += "[";
    for (std::size_t i = 0; i < n; ++i) {
        if (per_list && i % per_list == 0) t += i ? "],[" : "[";
        else if (i) t += ",";
        t += item;
    }
    if (per_list && n) t += "]";
    return t + "]";
}

}  // namespace

TEST(DesignFileBounds, WhatADesignHoldsIsBoundedUnderAnyKey) {
    using namespace host::fusion;
    morvel::test::TempDir dir("design_bounds");
    const fs::path file = dir.path() / "held.morvel.json";
    const std::string base = design();
    Held b;
    count(util::parse_json(base), b);
    // The base design with `value` under the unknown key "extra".
    auto with = [&](const std::string& value) { return base.substr(0, base.size() - 1) + ",\"extra\":" + value + "}"; };
    const std::size_t per = MAX_DESIGN_ARRAY_ITEMS, lists = 8;
    // Zeros in `lists` lists, making the design hold `n` values in all.
    auto values = [&](std::size_t n) { return with(lists_of("0", n - b.values - 1 - lists, per)); };
    // Empty lists in three lists under one, making `n` arrays and records.
    auto containers = [&](std::size_t n) {
        const std::size_t empties = n - b.containers - 1 - 3;
        return with(lists_of("[]", empties, (empties + 2) / 3));
    };
    // Records of eight keys in one list, the rest in one more record,
    // making `n` keys ("extra" is one of them).
    auto keys = [&](std::size_t n) {
        const std::size_t more = n - b.keys - 1;
        std::string t = "[" + lists_of(R"({"a":0,"b":0,"c":0,"d":0,"e":0,"f":0,"g":0,"h":0})", more / 8).substr(1);
        t.pop_back();
        t += ",{";
        for (std::size_t i = 0; i < more % 8; ++i) t += (i ? ",\"" : "\"") + std::string(1, char('a' + i)) + "\":0";
        return with(t + "}]");
    };
    const struct {
        const char* what;
        std::string at_bound, past;
        std::string refused;
    } cases[] = {
        {"items", with(lists_of("0", per)), with(lists_of("0", per + 1)), "more than 1048576 items in one array"},
        {"values", values(MAX_DESIGN_VALUES), values(MAX_DESIGN_VALUES + 1), "more than 8388608 values"},
        {"containers", containers(MAX_DESIGN_CONTAINERS), containers(MAX_DESIGN_CONTAINERS + 1),
         "more than 2097152 arrays and records"},
        {"keys", keys(MAX_DESIGN_KEYS), keys(MAX_DESIGN_KEYS + 1), "more than 2097152 keys"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_LE(c.at_bound.size(), MAX_DESIGN_FILE_BYTES);
        EXPECT_EQ(dump(file, c.at_bound).status, 0);
        const auto r = dump(file, c.past);
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.errors, kRefused + file.string() + " (" + c.refused + ", the most a design file may hold)\n");
    }
    // The round's own: 64 MiB of empty lists under an unknown key, which
    // read as a design in 1.9 GB, is refused at its bound.
    std::string flood = base.substr(0, base.size() - 1) + ",\"extra\":[";
    const std::size_t room = MAX_DESIGN_FILE_BYTES - flood.size() - 4;
    flood.reserve(MAX_DESIGN_FILE_BYTES);
    for (std::size_t i = 0; i + 3 <= room; i += 3) flood += "[],";
    flood += "[]]}";
    const auto r = dump(file, flood);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.errors, kRefused + file.string() + " (more than 1048576 items in one array, the most a design file may hold)\n");
}
