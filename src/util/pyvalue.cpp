/*
 * Turns numbers, strings and nested values into Python-style literal text. The variant overload of
 * repr dispatches on the held type to the scalar overloads or to seq_text, which calls repr again
 * for each item, so nesting is handled by recursion. str differs from repr just for a top-level
 * string; strings inside a container stay quoted.
 */
#include "util/pyvalue.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <system_error>

namespace util {

std::string repr(double x) {
    if (std::isnan(x)) return "nan";
    if (std::isinf(x)) return x > 0 ? "inf" : "-inf";
    if (x == 0.0) return std::signbit(x) ? "-0.0" : "0.0";
    char buf[64];
    // With no precision given, to_chars writes the fewest digits that read back as the same
    // double; the code below just moves the point.
    auto res = std::to_chars(buf, buf + sizeof buf, x, std::chars_format::scientific);
    std::string sci(buf, res.ptr);
    // sci is "[-]d[.ddd]e[+-]XX": shortest round-trip digits.
    bool neg = sci[0] == '-';
    if (neg) sci.erase(0, 1);
    auto epos = sci.find('e');
    std::string mant = sci.substr(0, epos);
    int exp10 = std::stoi(sci.substr(epos + 1));
    std::string digits;
    for (char c : mant)
        if (c != '.') digits.push_back(c);
    // For 1500.0 sci is "1.5e+03", so digits is "15" and decpt is 4: two zeros and ".0" are added,
    // giving "1500.0".
    int decpt = exp10 + 1;  // value = 0.digits x 10^decpt
    std::string out;
    // 0.0001 has decpt -3 and stays fixed; 0.00001 has -4 and turns to exponent form, as does 1e16
    // with decpt 17.
    if (decpt > -4 && decpt <= 16) {
        if (decpt <= 0) {
            out = "0." + std::string(static_cast<std::size_t>(-decpt), '0') + digits;
        } else if (static_cast<std::size_t>(decpt) >= digits.size()) {
            out = digits + std::string(static_cast<std::size_t>(decpt) - digits.size(), '0') + ".0";
        } else {
            out = digits.substr(0, decpt) + "." + digits.substr(decpt);
        }
    } else {
        out = digits.substr(0, 1);
        if (digits.size() > 1) out += "." + digits.substr(1);
        int e = decpt - 1;
        char eb[16];
        std::snprintf(eb, sizeof eb, "e%c%02d", e < 0 ? '-' : '+', e < 0 ? -e : e);
        out += eb;
    }
    return neg ? "-" + out : out;
}

std::string repr(std::int64_t x) { return std::to_string(x); }

std::string repr(bool b) { return b ? "True" : "False"; }

std::string repr(std::string_view s) {
    bool has_single = s.find('\'') != std::string_view::npos;
    bool has_double = s.find('"') != std::string_view::npos;
    char q = (has_single && !has_double) ? '"' : '\'';
    std::string out(1, q);
    // The unsigned type matters: as a signed char, a byte of 0x80 or more would be negative and be
    // escaped as a control.
    for (unsigned char c : s) {
        switch (c) {
            case '\\': out += "\\\\"; break;
            case '\n': out += "\\n"; break;
            case '\r': out += "\\r"; break;
            case '\t': out += "\\t"; break;
            default:
                // Reached just when the text holds both kinds of quote; otherwise q is a quote the
                // text lacks.
                if (c == static_cast<unsigned char>(q)) {
                    out += '\\';
                    out += static_cast<char>(c);
                } else if (c < 0x20 || c == 0x7f) {
                    char b[8];
                    std::snprintf(b, sizeof b, "\\x%02x", c);
                    out += b;
                } else {
                    // Bytes from 0x80 up pass unchanged, so UTF-8 text stays readable.
                    out += static_cast<char>(c);
                }
        }
    }
    out += q;
    return out;
}

namespace {

std::string seq_text(const std::vector<PyValue>& items, char open, char close, bool tuple) {
    std::string out(1, open);
    for (std::size_t i = 0; i < items.size(); ++i) {
        if (i) out += ", ";
        out += repr(items[i]);
    }
    // A one-item tuple needs the comma, (1,), to differ from a bracketed value.
    if (tuple && items.size() == 1) out += ",";
    out += close;
    return out;
}

}  // namespace

std::string repr(const PyValue& x) {
    struct V {
        std::string operator()(PyValue::None) const { return "None"; }
        std::string operator()(bool b) const { return repr(b); }
        std::string operator()(std::int64_t i) const { return repr(i); }
        std::string operator()(double d) const { return repr(d); }
        std::string operator()(const std::string& s) const { return repr(std::string_view(s)); }
        std::string operator()(const PyList& l) const { return seq_text(l, '[', ']', false); }
        std::string operator()(const PyValue::Tuple& t) const { return seq_text(t.items, '(', ')', true); }
    };
    return std::visit(V{}, x.v);
}

std::string str(const PyValue& x) {
    if (auto s = std::get_if<std::string>(&x.v)) return *s;
    return repr(x);
}

}  // namespace util
