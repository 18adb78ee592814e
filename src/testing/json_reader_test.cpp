// CTest label: util
// CTest label: bad_inputs
//
// The JSON reader builds its values itself (so that its time stays linear in
// the text); these tests hold it to the library's own parser, value for
// value, and to the refusals it always made.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "util/json.h"

namespace {

std::string keys_text(int n, const std::string& tail = "") {
    std::string t = "{";
    for (int i = 0; i < n; ++i) t += (i ? ",\"k" : "\"k") + std::to_string(i) + "\":" + std::to_string(i);
    return t + tail + "}";
}

// The library's own reader, without a callback: the reference for every value.
std::string reference(const std::string& text) { return nlohmann::ordered_json::parse(text).dump(); }

std::string refusal(const std::string& text, const util::JsonReadOptions& opts = {}) {
    try {
        util::parse_json(text, opts);
    } catch (const util::JsonError& e) {
        return e.what();
    }
    return "(read)";
}

}  // namespace

TEST(JsonReader, ValuesKeyOrderAndNumberKindsAsTheLibraryReadsThem) {
    const std::vector<std::string> texts = {
        R"({"b":[1,2.5,{}],"a":"\u00e9\u2014\n\"","c":[],"d":1e-05,"e":true,"f":null,"\ud83d\ude00":1})",
        R"([1, 1.0, -0, -0.0, 1e2, 1E+2, 0.1, 18446744073709551615, -9223372036854775808, 9223372036854775807])",
        R"({"z":{"y":{"x":[[],[{}],{"w":[null,false]}]}}, "a": 0})",
        R"({"a":1,"b":2,"a":3})",              // a key twice: the first place, the last value
        R"({"a":{"x":1},"b":2,"a":[5]})",      // ... also when the value is a container
        keys_text(40, R"(,"k3":"again","k39":[1],"new":{})"),  // twice in an object past the scanned size
        "[" + keys_text(20) + "," + keys_text(9) + "," + keys_text(8) + "]",
        "  \r\n\t{ \"a\" : [ 1 , 2 ] }\n",
        "\"just a string\"",
        "3",
        "null",
        R"([{},{},{},[],[[]],{"":{"":""}}])",
    };
    for (const auto& t : texts) {
        const util::OrderedJson v = util::parse_json(t);
        EXPECT_EQ(v.dump(), reference(t)) << t;
    }
    // Integers and reals stay apart, and duplicate keys keep one entry.
    const auto v = util::parse_json(R"({"i": 3, "r": 3.0, "u": 18446744073709551615, "i": -4})");
    EXPECT_TRUE(v.at("i").is_number_integer());
    EXPECT_EQ(v.at("i").get<long long>(), -4);
    EXPECT_TRUE(v.at("r").is_number_float());
    EXPECT_TRUE(v.at("u").is_number_unsigned());
    EXPECT_EQ(v.size(), 3u);
    EXPECT_EQ(v.begin().key(), "i");
}

TEST(JsonReader, RefusesWhatItAlwaysRefused) {
    // Syntax errors carry the library's own words.
    for (const std::string bad : {"", "{\"a\": }", "[1,]", "{\"a\" 1}", "[1] [2]", "{\"a\":1,}", "tru", "\"\\x\"", "[1e999]",
                                  "{\"a\":[1,2}", "01"}) {
        std::string expected;
        try {
            const auto v = nlohmann::ordered_json::parse(bad);
            expected = "(read) " + v.dump();
        } catch (const nlohmann::json::exception& e) {
            expected = std::string("not JSON: ") + e.what();
        }
        EXPECT_EQ(refusal(bad), expected) << bad;
    }
    // Depth: 64 containers read, the 65th refused, objects and arrays alike;
    // a deeper limit when asked.
    auto nested = [](int n, const char* open, const char* close) {
        std::string t;
        for (int i = 0; i < n; ++i) t += open;
        for (int i = 0; i < n; ++i) t += close;
        return t;
    };
    EXPECT_EQ(refusal(nested(64, "[", "]")), "(read)");
    EXPECT_EQ(refusal(nested(65, "[", "]")), "not JSON: nesting deeper than 64 levels");
    EXPECT_EQ(refusal(nested(64, "{\"a\":", "}").replace(64 * 5, 0, "1")), "(read)");
    EXPECT_EQ(refusal(nested(65, "{\"a\":", "}").replace(65 * 5, 0, "1")), "not JSON: nesting deeper than 64 levels");
    EXPECT_EQ(refusal(nested(100, "[", "]"), {.max_depth = 100}), "(read)");
    EXPECT_EQ(refusal(nested(3, "[", "]"), {.max_depth = 2}), "not JSON: nesting deeper than 2 levels");
    // The byte-order mark only when refused, and the NUL byte always.
    const std::string bom = "\xEF\xBB\xBF{\"a\": 1}";
    EXPECT_EQ(util::parse_json(bom).dump(), "{\"a\":1}");
    EXPECT_EQ(refusal(bom, {.reject_bom = true}), "not JSON: the text starts with a byte-order mark");
    EXPECT_EQ(refusal(std::string("[1]\0[2]", 7)), "not JSON: a NUL byte at offset 3");
}

TEST(JsonReader, NonFiniteWordsLandOnTheirValuesInLargeObjects) {
    std::string t = keys_text(30, R"(,"s":"NaN","nan":NaN,"list":[Infinity,"x",-Infinity,{"k":NaN}])");
    const auto v = util::parse_json(t, {.allow_nonfinite = true});
    EXPECT_EQ(v.at("k29").get<int>(), 29);
    EXPECT_EQ(v.at("s").get<std::string>(), "NaN");
    EXPECT_TRUE(std::isnan(v.at("nan").get<double>()));
    EXPECT_EQ(v.at("list")[0].get<double>(), std::numeric_limits<double>::infinity());
    EXPECT_EQ(v.at("list")[1].get<std::string>(), "x");
    EXPECT_EQ(v.at("list")[2].get<double>(), -std::numeric_limits<double>::infinity());
    EXPECT_TRUE(std::isnan(v.at("list")[3].at("k").get<double>()));
}

TEST(JsonObjects, KeysAreFoundAfterInsertsErasesAndCopies) {
    util::OrderedJson o = util::OrderedJson::object();
    const int n = 1000;
    for (int i = 0; i < n; ++i) o["k" + std::to_string(i)] = i;
    EXPECT_EQ(o.size(), static_cast<std::size_t>(n));
    // Erase every third key, from the front, the middle and the end.
    for (int i = 0; i < n; i += 3) EXPECT_EQ(o.erase("k" + std::to_string(i)), 1u);
    EXPECT_EQ(o.erase("k0"), 0u);
    o.erase(o.find("k1"));
    const util::OrderedJson copy = o;
    for (const util::OrderedJson* j : {static_cast<const util::OrderedJson*>(&o), &copy}) {
        for (int i = 0; i < n; ++i) {
            const std::string k = "k" + std::to_string(i);
            const bool kept = i % 3 != 0 && i != 1;
            EXPECT_EQ(j->contains(k), kept) << k;
            if (kept) {
                EXPECT_EQ(j->at(k).get<int>(), i) << k;
            }
        }
    }
    // Order is the order of first insertion; a key put again keeps its place.
    o["k2"] = "two";
    o["fresh"] = true;
    o.emplace("k4", "ignored");
    auto it = o.begin();
    EXPECT_EQ(it.key(), "k2");
    EXPECT_EQ(it.value(), "two");
    EXPECT_EQ((++it).key(), "k4");
    EXPECT_EQ(o.at("k4").get<int>(), 4);
    EXPECT_EQ((--o.end()).key(), "fresh");
    // Shrunk back to a few keys, then grown again.
    while (o.size() > 3) o.erase(o.begin());
    for (int i = 0; i < 50; ++i) o["again" + std::to_string(i)] = i;
    EXPECT_EQ(o.at("again49").get<int>(), 49);
    EXPECT_EQ(o.at("fresh"), true);
    o.update(util::OrderedJson{{"again3", "updated"}, {"last", 1}});
    EXPECT_EQ(o.at("again3"), "updated");
    EXPECT_EQ((--o.end()).key(), "last");
    o.clear();
    EXPECT_FALSE(o.contains("fresh"));
    o["fresh"] = 2;
    EXPECT_EQ(o.at("fresh").get<int>(), 2);
}

TEST(JsonReader, BoundsTakeTheLastAllowedAndRefuseTheNext) {
    // (text, options, what is refused: "" when read), each bound at N and N + 1;
    // the checking pass and the builder agree on every one.
    const auto items = [](int n) {
        std::string t = "[";
        for (int i = 0; i < n; ++i) t += i ? ",0" : "0";
        return t + "]";
    };
    const struct {
        std::string text;
        util::JsonReadOptions opts;
        std::string refused;
    } cases[] = {
        {items(4), {.max_array_items = 4}, ""},
        {items(5), {.max_array_items = 4}, "more than 4 items in one array"},
        {"[" + items(4) + "," + items(4) + "]", {.max_array_items = 4}, ""},  // per array, not in all
        {items(4), {.max_values = 5}, ""},                                     // the array and its four
        {items(5), {.max_values = 5}, "more than 5 values"},
        {R"({"a":{},"b":[[]]})", {.max_containers = 4}, ""},
        {R"({"a":{},"b":[[]],"c":[]})", {.max_containers = 4}, "more than 4 arrays and records"},
        {R"({"a":1,"b":{"c":2}})", {.max_keys = 3}, ""},
        {R"({"a":1,"b":{"c":2,"c":3}})", {.max_keys = 3}, "more than 3 keys"},  // a key twice counts twice
        {R"({"a":[1,2,3]})", {.max_values = 6, .max_containers = 2, .max_keys = 1, .max_array_items = 3}, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        if (c.refused.empty()) {
            EXPECT_EQ(util::parse_json(c.text, c.opts).dump(), reference(c.text));
            EXPECT_NO_THROW(util::check_json(c.text, c.opts));
            continue;
        }
        for (int pass = 0; pass < 2; ++pass) {
            try {
                if (pass == 0) util::parse_json(c.text, c.opts);
                else util::check_json(c.text, c.opts);
                ADD_FAILURE() << "read";
            } catch (const util::JsonBoundError& e) {
                EXPECT_EQ(std::string(e.what()), c.refused);
            }
        }
    }
    // The checking pass refuses what the builder refuses, in its words.
    for (const std::string& bad : std::vector<std::string>{"", "[1,]", "{\"a\" 1}", std::string(65, '[') + std::string(65, ']')}) {
        std::string why;
        try {
            util::check_json(bad);
        } catch (const util::JsonError& e) {
            why = e.what();
        }
        EXPECT_EQ(why, refusal(bad)) << bad;
    }
}
