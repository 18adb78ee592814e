// CTest label: build_dialog
#include "morvel/build_form.h"

#include <gtest/gtest.h>

#include <limits>

namespace bf = morvel::build_form;
using json = nlohmann::ordered_json;

namespace {

// A string counts only when its whole trimmed text is a finite number: " 7.5 " gives 7.5, while
// "12cm", "nan" and "inf" give the 10.0 passed as fallback, as do booleans, which are not read as
// 1.
TEST(StandardSeeds, BadValuesFallBackToTheLiteralDefault) {
    struct Case {
        json value;
        double expected;
    } cases[] = {
        {12.5, 12.5},
        {3, 3.0},
        {"250", 250.0},
        {" 7.5 ", 7.5},
        {nullptr, 10.0},
        {"tall", 10.0},
        {"12cm", 10.0},
        {"", 10.0},
        {true, 10.0},
        {json::array({1, 2}), 10.0},
        {json::object(), 10.0},
        {"nan", 10.0},
        {"inf", 10.0},
    };
    for (const auto& c : cases) EXPECT_EQ(bf::detail::seed_number(c.value, 10.0), c.expected) << c.value.dump();
}

}  // namespace
