// The CAM parameters' expression language: read, never evaluated. An
// expression is a number (optionally followed by a unit: mm, cm or deg),
// true or false, or a quoted text ('from contour'; a quote inside the text
// is written twice: 'o''neil'). Anything else is refused, and so is a number
// that is not finite.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace host::cam::detail {

struct Expression {
    enum class Type { Number, Boolean, Text };
    Type type = Type::Number;
    double number = 0;
    std::string unit;  // "", "mm", "cm" or "deg"
    bool boolean = false;
    std::string text;  // the quoted text without its quotes
};

// The expression read from `text` (surrounding blanks ignored), or nullopt.
std::optional<Expression> parse_expression(std::string_view text);

// A text as the expression language quotes it: 'from contour', 'o''neil'.
std::string quoted(std::string_view text);

}  // namespace host::cam::detail
