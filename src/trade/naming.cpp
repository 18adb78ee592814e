/*
 * Builds the text names for job files, nest layouts, stocks and boards, as functions of their
 * arguments with no changing state between calls. The main path runs through board_codes: it
 * writes a layout name per board with nest_layout_name, hands the list to unique_tags, which
 * shortens each distinct name through stock_tag, and then numbers the boards within their stock.
 * Because stock_tag parses the format that nest_layout_name writes, a change to one has to be
 * carried to the other. safe_stem stands apart and shares only small string helpers.
 */
#include "trade/naming.h"

#include <cmath>
#include <map>
#include <set>
#include <stdexcept>

#include "util/files.h"
#include "util/format.h"
#include "util/numeric.h"
#include "util/pyvalue.h"
#include "util/text.h"

namespace morvel::naming {

namespace {

bool ascii_alnum(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9');
}

// Decimal digits in the Unicode sense: the blocks of ten that start at these
// zeros (every character of the general category Nd).
bool unicode_digit(char32_t c) {
    static constexpr char32_t zeros[] = {
        0x30,    0x660,   0x6F0,   0x7C0,   0x966,   0x9E6,   0xA66,   0xAE6,   0xB66,   0xBE6,   0xC66,
        0xCE6,   0xD66,   0xDE6,   0xE50,   0xED0,   0xF20,   0x1040,  0x1090,  0x17E0,  0x1810,  0x1946,
        0x19D0,  0x1A80,  0x1A90,  0x1B50,  0x1BB0,  0x1C40,  0x1C50,  0xA620,  0xA8D0,  0xA900,  0xA9D0,
        0xA9F0,  0xAA50,  0xABF0,  0xFF10,  0x104A0, 0x10D30, 0x11066, 0x110F0, 0x11136, 0x111D0, 0x112F0,
        0x11450, 0x114D0, 0x11650, 0x116C0, 0x11730, 0x118E0, 0x11950, 0x11C50, 0x11D50, 0x11DA0, 0x16A60,
        0x16AC0, 0x16B50, 0x1D7CE, 0x1D7D8, 0x1D7E2, 0x1D7EC, 0x1D7F6, 0x1E140, 0x1E2F0, 0x1E950, 0x1FBF0};
    for (char32_t z : zeros)
        if (c >= z && c < z + 10) return true;
    return false;
}

char32_t ascii_lower(char32_t c) { return (c >= U'A' && c <= U'Z') ? c + 32 : c; }

// Needed after replace_runs, which merges only the bytes it replaces: "a_ b" leaves it as "a__b"
// and becomes "a_b" here.
std::string collapse_underscores(std::string_view s) {
    std::string out;
    for (char c : s) {
        if (c == '_' && !out.empty() && out.back() == '_') continue;
        out += c;
    }
    return out;
}

// Strips after cutting, because the cut can expose a separator: "ab_cd" cut to 3 is "ab_" and ends
// as "ab". The result can therefore be shorter than max_len, or empty. A negative limit counts as
// 0; cast to size_t it would be huge and cut nothing.
std::string cut_strip(std::string s, int max_len, std::string_view chars) {
    if (max_len < 0) max_len = 0;
    if (s.size() > static_cast<std::size_t>(max_len)) s.resize(static_cast<std::size_t>(max_len));
    return util::strip(s, chars);
}

// The parsers work on code points, since a digit or a space outside ASCII takes several bytes in
// UTF-8.
std::u32string u32(std::string_view s) { return util::utf8_decode(s); }
std::string u8(std::u32string_view s) { return util::utf8_encode(s); }

std::u32string u32_strip(std::u32string_view s) {
    std::size_t b = 0, e = s.size();
    while (b < e && util::is_unicode_space(s[b])) ++b;
    while (e > b && util::is_unicode_space(s[e - 1])) --e;
    return std::u32string(s.substr(b, e - b));
}

// A thickness given as text, or an error naming it.
double parse_float(std::string_view text) {
    if (std::optional<double> v = util::parse_float(text)) return *v;
    throw std::invalid_argument("could not convert string to float: " + util::repr(std::string_view(text)));
}

// Position of a duplicate-number suffix (white space, "(", digits, ")" at the
// very end), or npos.
std::size_t dup_suffix_start(const std::u32string& s) {
    std::size_t n = s.size();
    // The shortest suffix, such as " (2)", takes four characters. The bracket must come last, so
    // stock_tag strips the text before asking.
    if (n < 4 || s[n - 1] != U')') return std::u32string::npos;
    std::size_t i = n - 1;
    std::size_t digits_end = i;
    while (i > 0 && unicode_digit(s[i - 1])) --i;
    if (i == digits_end) return std::u32string::npos;  // no digit
    if (i == 0 || s[i - 1] != U'(') return std::u32string::npos;
    --i;  // at "("
    std::size_t paren = i;
    while (i > 0 && util::is_unicode_space(s[i - 1])) --i;
    if (i == paren) return std::u32string::npos;  // no white space before "("
    return i;
}

// Length of the layout prefix "nest", optional white space, "-", optional
// white space at the start (letters in any case), or 0.
std::size_t layout_prefix_len(const std::u32string& s) {
    static const char32_t word[] = U"nest";
    if (s.size() < 5) return 0;
    for (int k = 0; k < 4; ++k)
        if (ascii_lower(s[k]) != word[k]) return 0;
    std::size_t i = 4;
    while (i < s.size() && util::is_unicode_space(s[i])) ++i;
    // Without the dash the word is part of a material, so "Nestled Oak" keeps its start.
    if (i >= s.size() || s[i] != U'-') return 0;
    ++i;
    while (i < s.size() && util::is_unicode_space(s[i])) ++i;
    return i;
}

struct ThicknessToken {
    std::size_t match_start;  // start of the match (the white space before the number, if any)
    std::size_t num_start, num_end, unit_end;
};

// The first thickness token: digits with an optional "." and digits,
// directly followed by mm, cm or in (any case), at the start of the text or
// after white space, followed by white space or the end. Digits are any
// decimal digits; the token keeps them as written.
std::optional<ThicknessToken> find_thickness(const std::u32string& s) {
    // Tries one number start and gives the position after the unit, from which the caller gets the
    // number's end by subtracting 2.
    auto try_at = [&](std::size_t num_start) -> std::optional<std::size_t> {  // returns unit_end
        std::size_t i = num_start;
        while (i < s.size() && unicode_digit(s[i])) ++i;
        if (i == num_start) return std::nullopt;
        // The point joins the number only when a digit follows; "16.mm" then fails at the unit
        // test.
        if (i + 1 < s.size() && s[i] == U'.' && unicode_digit(s[i + 1])) {
            ++i;
            while (i < s.size() && unicode_digit(s[i])) ++i;
        }
        if (i + 2 > s.size()) return std::nullopt;
        char32_t a = ascii_lower(s[i]), b = ascii_lower(s[i + 1]);
        bool unit = (a == U'm' && b == U'm') || (a == U'c' && b == U'm') || (a == U'i' && b == U'n');
        if (!unit) return std::nullopt;
        std::size_t e = i + 2;
        if (e < s.size() && !util::is_unicode_space(s[e])) return std::nullopt;
        return e;
    };
    for (std::size_t p = 0; p <= s.size(); ++p) {
        if (p == 0) {
            if (auto e = try_at(0)) return ThicknessToken{0, 0, *e - 2 - 0, *e};
        }
        // A number inside a word, as in "MDF16mm", is passed over because a start needs white
        // space before it.
        if (p < s.size() && util::is_unicode_space(s[p])) {
            if (auto e = try_at(p + 1)) return ThicknessToken{p, p + 1, *e - 2, *e};
        }
    }
    return std::nullopt;
}

std::string finish_of(const std::u32string& text) {
    // The inner text of the last bracket group that is not blank.
    std::optional<std::u32string> last;
    std::size_t i = 0;
    while (i < text.size()) {
        if (text[i] == U'(') {
            // Stops at a second "(" as well, so in "(a (b)" the unclosed bracket is skipped and
            // "b" is found.
            std::size_t j = i + 1;
            while (j < text.size() && text[j] != U'(' && text[j] != U')') ++j;
            if (j < text.size() && text[j] == U')') {
                std::u32string inner = text.substr(i + 1, j - i - 1);
                if (!u32_strip(inner).empty()) last = inner;
                i = j + 1;
                continue;
            }
        }
        ++i;
    }
    if (last) return u8(*last);
    std::string t = u8(text);
    std::size_t k = t.rfind(" - ");
    if (k != std::string::npos) return t.substr(k + 3);
    return t;
}

}  // namespace

bool is_reserved(std::string_view lower_name) { return util::is_reserved_device_name(lower_name); }

// "Oak / 16mm." becomes "Oak_16mm.", and the strip then takes the final point. A name with nothing
// usable returns the default before any cut.
std::string safe_stem(std::string_view name, const StemOptions& opt) {
    std::string s = replace_runs(
        name, [](char c) { return ascii_alnum(c) || c == '.' || c == '_' || c == '-'; }, '_');
    s = collapse_underscores(s);
    s = util::strip(s, "_. ");
    if (s.empty()) return opt.default_stem;
    s = cut_strip(s, opt.max_len, "_. ");
    if (s.empty()) s = opt.default_stem;
    // Comes last, so that the cut can't remove the added "_" again.
    if (is_reserved(util::lower(s))) s += '_';
    return s;
}

std::string nest_layout_name(std::optional<std::string_view> material, const Thickness& thickness,
                             std::string_view unit, std::optional<std::string_view> color) {
    std::string mat = (material && !material->empty()) ? std::string(*material) : std::string("Stock");
    // Stays 0 for an absent thickness and for an empty text; other text goes through parse_float,
    // which throws if it isn't a number.
    double t = 0.0;
    if (thickness.kind == Thickness::Kind::number) {
        t = thickness.number;
    } else if (thickness.kind == Thickness::Kind::text && !thickness.text.empty()) {
        t = parse_float(thickness.text);
    }
    if (t == 0.0) t = 0.0;  // zero of either sign reads 0
    // With %g a whole number loses its decimals: 16.0 gives "16" and 18.5 gives "18.5".
    std::string out = util::format("Nest - %s %g%s", mat, t, std::string(unit));
    std::string col = color ? util::unicode_strip(*color) : std::string();
    if (!col.empty()) out += " " + col;
    return out;
}

std::string _code(std::string_view text) {
    // The point is kept for decimals: "Birch, 1.5 (raw)" gives "Birch-1.5-raw".
    std::string s = replace_runs(text, [](char c) { return ascii_alnum(c) || c == '.'; }, '-');
    return util::strip(s, "-.");
}

std::string stock_tag(std::string_view nest_name) {
    std::u32string s = u32_strip(u32(nest_name));
    // Must go before the finish is read, or finish_of would take the "2" of "Grey (2)" as the
    // finish.
    if (std::size_t k = dup_suffix_start(s); k != std::u32string::npos) s.resize(k);
    s.erase(0, layout_prefix_len(s));

    auto finish_tag = [](std::string tag) {
        tag = cut_strip(std::move(tag), MAX_TAG, "-.");
        return tag.empty() ? std::string("Stock") : tag;
    };

    std::optional<ThicknessToken> tok = find_thickness(s);
    // With no thickness to split at, all the remaining text becomes the code.
    if (!tok) return finish_tag(_code(u8(s)));

    std::string before = u8(s.substr(0, tok->match_start));
    std::size_t comma = before.find(',');
    if (comma != std::string::npos) before.resize(comma);
    std::string material = _code(before);

    std::u32string fin_text = u32_strip(s.substr(tok->unit_end));
    std::string finish = _code(finish_of(fin_text));
    // A finish that only repeats the material adds nothing: "Oak 16mm oak" gives "Oak-16mm".
    if (util::lower(finish) == util::lower(material)) finish.clear();

    std::string thick = u8(s.substr(tok->num_start, tok->num_end - tok->num_start)) +
                        util::lower(u8(s.substr(tok->num_end, 2)));

    std::vector<std::string> parts;
    // Empty parts are left out so that no doubled or leading "-" appears, as in "16mm-Grey"
    // without a material.
    for (const std::string* p : {&material, &thick, &finish})
        if (!p->empty()) parts.push_back(*p);
    return finish_tag(util::join(parts, "-"));
}

std::vector<std::pair<std::string, std::string>> unique_tags(const std::vector<std::string>& nest_names) {
    std::vector<std::pair<std::string, std::string>> out;
    std::set<std::string> seen_names;
    std::set<std::string> used_codes;
    std::map<std::string, long long> last_number;  // per base code
    for (const std::string& name : nest_names) {
        // A repeated name gets no second entry and uses up no number.
        if (!seen_names.insert(name).second) continue;
        std::string base = stock_tag(name);
        // Starts at 1 for a new base. If "Grey" and "Grey-2" are taken, the next name with base
        // "Grey" tries "Grey-2" and settles on "Grey-3".
        long long n = ++last_number[base];
        std::string code = (n == 1) ? base : base + "-" + std::to_string(n);
        // Another base code may already have produced this text ("Grey-2"
        // as a name of its own): count on until the code is free.
        while (used_codes.count(code)) {
            n = ++last_number[base];
            code = base + "-" + std::to_string(n);
        }
        used_codes.insert(code);
        out.emplace_back(name, code);
    }
    return out;
}

std::string board_code(std::string_view tag, long long number) {
    return util::format("%s_Sheet%02d", std::string(tag), number);
}

std::vector<std::pair<int, std::string>> board_codes(const std::vector<BoardStock>& boards,
                                                     std::string_view unit) {
    // Holds one entry per board, repeats included, because the second loop counts them. Boards
    // belong to one stock exactly when their layout names are equal.
    std::vector<std::string> names;
    names.reserve(boards.size());
    for (const BoardStock& b : boards) {
        std::optional<std::string_view> mat, col;
        if (b.material) mat = *b.material;
        if (b.color) col = *b.color;
        names.push_back(nest_layout_name(mat, Thickness(b.thickness), unit, col));
    }
    std::map<std::string, std::string> tag_of;
    for (auto& [name, tag] : unique_tags(names)) tag_of[name] = tag;
    std::map<std::string, int> count;
    std::vector<std::pair<int, std::string>> out;
    out.reserve(boards.size());
    for (const std::string& name : names) {
        int n = ++count[name];
        // The lookup can't miss, since unique_tags gave a tag to each distinct entry of names. Two
        // grey 16 mm plywood boards give "Plywood-16mm-Grey_Sheet01" and
        // "Plywood-16mm-Grey_Sheet02".
        out.emplace_back(n, board_code(tag_of.at(name), n));
    }
    return out;
}

}  // namespace morvel::naming
