/*
 * Turns one parameter text into a typed value, or nothing, and writes text back in quoted form.
 * parse_expression trims the blanks, then tries the keywords, a leading quote and a number in that
 * order; the first character settles the last two. number_length only measures the numeric prefix,
 * so std::from_chars can convert exactly that span and what follows is judged as a unit. Nothing
 * is shared between calls.
 */
#include "host/cam/expression.h"

#include <charconv>
#include <cmath>

namespace host::cam::detail {
namespace {

bool digit(char c) { return c >= '0' && c <= '9'; }
bool letter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool blank(char c) { return c == ' ' || c == '\t'; }

std::string_view trimmed(std::string_view s) {
    while (!s.empty() && blank(s.front())) s.remove_prefix(1);
    while (!s.empty() && blank(s.back())) s.remove_suffix(1);
    return s;
}

// A decimal number at the start of s: sign, digits with an optional
// fraction, an optional exponent. Its length, or 0.
std::size_t number_length(std::string_view s) {
    std::size_t i = 0;
    if (i < s.size() && (s[i] == '+' || s[i] == '-')) ++i;
    std::size_t digits = 0;
    while (i < s.size() && digit(s[i])) ++i, ++digits;
    if (i < s.size() && s[i] == '.') {
        ++i;
        while (i < s.size() && digit(s[i])) ++i, ++digits;
    }
    // Counts digits on both sides of the point, so "5." and ".5" pass while "." and "-" do not.
    if (digits == 0) return 0;
    if (i < s.size() && (s[i] == 'e' || s[i] == 'E')) {
        std::size_t j = i + 1;
        if (j < s.size() && (s[j] == '+' || s[j] == '-')) ++j;
        std::size_t exp_digits = 0;
        while (j < s.size() && digit(s[j])) ++j, ++exp_digits;
        // The exponent is taken only once a digit follows it: "2e3" measures 3, but "2e" measures
        // 1 and leaves "e" to be refused as a unit.
        if (exp_digits > 0) i = j;
    }
    return i;
}

}  // namespace

std::optional<Expression> parse_expression(std::string_view text) {
    const std::string_view s = trimmed(text);
    if (s.empty()) return std::nullopt;
    Expression e;
    if (s == "true" || s == "false") {
        e.type = Expression::Type::Boolean;
        e.boolean = s == "true";
        return e;
    }
    if (s.front() == '\'' || s.front() == '"') {
        const char q = s.front();
        std::string out;
        std::size_t i = 1;
        for (;;) {
            if (i >= s.size()) return std::nullopt;  // no closing quote
            if (s[i] == q) {
                // A doubled quote adds one and skips both; a single one ends the text with i on
                // it. So '' alone gives an empty text.
                if (i + 1 < s.size() && s[i + 1] == q) {
                    out += q;
                    i += 2;
                    continue;
                }
                break;
            }
            out += s[i++];
        }
        if (i + 1 != s.size()) return std::nullopt;  // something after the closing quote
        e.type = Expression::Type::Text;
        e.text = std::move(out);
        return e;
    }
    const std::size_t n = number_length(s);
    if (n == 0) return std::nullopt;
    std::string_view digits = s.substr(0, n);
    // std::from_chars accepts a leading minus but not a plus.
    if (digits.front() == '+') digits.remove_prefix(1);
    double v = 0;
    auto [ptr, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), v);
    // An out-of-range value such as 1e999 is refused here through ec.
    if (ec != std::errc() || ptr != digits.data() + digits.size() || !std::isfinite(v)) return std::nullopt;
    std::string_view rest = trimmed(s.substr(n));
    for (char c : rest)
        if (!letter(c)) return std::nullopt;
    // Units are case-sensitive and kept unconverted: "2.5 cm" gives 2.5 and "cm".
    if (!rest.empty() && rest != "mm" && rest != "cm" && rest != "deg") return std::nullopt;
    e.type = Expression::Type::Number;
    e.number = v;
    e.unit = std::string(rest);
    return e;
}

// Double quotes need no doubling, since parse_expression ends a text only at the quote that opened
// it.
std::string quoted(std::string_view text) {
    std::string out = "'";
    for (char c : text) {
        out += c;
        if (c == '\'') out += '\'';
    }
    return out + "'";
}

}  // namespace host::cam::detail
