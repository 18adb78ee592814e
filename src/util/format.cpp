/*
 * Turns a printf-style format and a list of typed values into text. vformat walks the format once,
 * rebuilds each conversion as a small spec of its own and takes the next argument for it; as_int
 * and as_real settle which values fit a numeric conversion. Number and spec then go to cformat,
 * which tries quick_real for reals and falls back on snprintf, while text goes through pad. fixed
 * skips the walk and hands cformat a spec directly, and fixed_grouped puts commas into its result.
 * No state is kept between calls, and bad input is reported by throwing std::invalid_argument.
 */
#include "util/format.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <optional>
#include <stdexcept>
#include <type_traits>

namespace util {

namespace {

// A real put as "%.Nf", "%.Ne" or "%.Ng" (N up to 60, or none: 6) with no
// flag or width, finite: std::to_chars, which gives the characters printf
// gives for a precision given and is many times quicker (the G-code puts
// every coordinate so). Nullopt for any other conversion.
std::optional<std::string> quick_real(const std::string& spec, double v) {
    // Nullopt is no error here: cformat then hands the same spec to snprintf. A capital such as
    // 'G' drops out at the switch, a flag or a width at the test for '.'.
    if (!std::isfinite(v) || spec.size() < 2 || spec[0] != '%') return std::nullopt;
    std::chars_format form;
    switch (spec.back()) {
        case 'f': form = std::chars_format::fixed; break;
        case 'e': form = std::chars_format::scientific; break;
        case 'g': form = std::chars_format::general; break;
        default: return std::nullopt;
    }
    int precision = 6;
    if (spec.size() > 2) {
        // Five characters are the longest spec taken, as in "%.60f", so at most two digits are
        // read and precision cannot overflow. "%.f" never enters the loop and keeps precision 0,
        // as printf reads it.
        if (spec[1] != '.' || spec.size() > 5) return std::nullopt;
        precision = 0;
        for (std::size_t k = 2; k + 1 < spec.size(); ++k) {
            if (spec[k] < '0' || spec[k] > '9') return std::nullopt;
            precision = precision * 10 + (spec[k] - '0');
        }
        if (precision > 60) return std::nullopt;
    }
    // Room for the longest result: the 309 integer digits of the largest double, a sign, a point
    // and 60 decimals make 371 characters. to_chars writes no terminator, so the string is built
    // up to made.ptr.
    char buf[400];
    const auto made = std::to_chars(buf, buf + sizeof buf, v, form, precision);
    if (made.ec != std::errc()) return std::nullopt;
    return std::string(buf, made.ptr);
}

// One printf conversion of one value; grows the buffer for long results.
template <class T>
std::string cformat(const std::string& spec, T v) {
    // The spec must match T, because snprintf reads v as the spec says: "lld" for long long, a
    // plain real conversion for double.
    if constexpr (std::is_same_v<T, double>)
        if (auto quick = quick_real(spec, v)) return *std::move(quick);
    char buf[512];
    int n = std::snprintf(buf, sizeof buf, spec.c_str(), v);
    if (n < 0) throw std::invalid_argument("bad format");
    // snprintf returns the full length without the terminator, so n == 512 does not fit in 512
    // bytes and goes the long way. There the string gets one byte more for the terminator, which
    // resize drops again.
    if (static_cast<std::size_t>(n) < sizeof buf) return std::string(buf, static_cast<std::size_t>(n));
    std::string big(static_cast<std::size_t>(n) + 1, '\0');
    std::snprintf(big.data(), big.size(), spec.c_str(), v);
    big.resize(static_cast<std::size_t>(n));
    return big;
}

// A width at or below the length leaves s whole, so 0 serves as no width. "é" is two bytes but one
// character, so width 3 adds two spaces.
std::string pad(std::string s, bool left, int width) {
    // Width counts characters; count UTF-8 code points, not bytes.
    int len = 0;
    for (unsigned char c : s)
        if ((c & 0xC0) != 0x80) ++len;
    if (width > len) {
        std::string fill(static_cast<std::size_t>(width - len), ' ');
        s = left ? s + fill : fill + s;
    }
    return s;
}

// out is set only when the result is true, so callers must test it first. Integers beyond 2^53 may
// be rounded by the conversion.
bool as_real(const PyValue& a, double& out) {
    if (auto d = std::get_if<double>(&a.v)) {
        out = *d;
        return true;
    }
    if (auto i = std::get_if<std::int64_t>(&a.v)) {
        out = static_cast<double>(*i);
        return true;
    }
    if (auto b = std::get_if<bool>(&a.v)) {
        out = *b ? 1.0 : 0.0;
        return true;
    }
    return false;
}

// Text and other kinds give false, which lets the caller word its own error; the throws are for
// reals that have no integer in range.
bool as_int(const PyValue& a, long long& out) {
    if (auto i = std::get_if<std::int64_t>(&a.v)) {
        out = *i;
        return true;
    }
    if (auto b = std::get_if<bool>(&a.v)) {
        out = *b ? 1 : 0;
        return true;
    }
    if (auto d = std::get_if<double>(&a.v)) {
        if (!std::isfinite(*d)) throw std::invalid_argument("cannot convert a non-finite real to an integer");
        double t = std::trunc(*d);
        // The bound lies a little inside the range of long long, which ends near 9.223e18, so the
        // cast below is defined. NaN and the infinities are refused above for the same reason.
        if (t > 9.2e18 || t < -9.2e18) throw std::invalid_argument("integer out of range");
        out = static_cast<long long>(t);
        return true;
    }
    return false;
}

}  // namespace

// Arguments are used strictly in order, one for each conversion and none for "%%". i stands at the
// first character not yet read.
std::string vformat(std::string_view fmt, const std::vector<PyValue>& args) {
    std::string out;
    std::size_t argi = 0;
    std::size_t i = 0;
    while (i < fmt.size()) {
        char c = fmt[i];
        if (c != '%') {
            out += c;
            ++i;
            continue;
        }
        ++i;
        if (i >= fmt.size()) throw std::invalid_argument("incomplete format");
        if (fmt[i] == '%') {
            out += '%';
            ++i;
            continue;
        }
        // A leading 0 is taken here as a flag, so a width starts with a digit from 1 to 9:
        // "%08.3f" gives flags "0", width 8 and precision 3.
        std::string flags;
        while (i < fmt.size() && std::string_view("-+ 0#").find(fmt[i]) != std::string_view::npos) flags += fmt[i++];
        int width = 0;
        bool has_width = false;
        while (i < fmt.size() && fmt[i] >= '0' && fmt[i] <= '9') {
            width = width * 10 + (fmt[i++] - '0');
            has_width = true;
        }
        // -1 means no precision was given, which is not the same as 0: "%.f" ends up with 0 here,
        // while "%f" keeps -1 and so prints six decimals.
        int prec = -1;
        if (i < fmt.size() && fmt[i] == '.') {
            ++i;
            prec = 0;
            while (i < fmt.size() && fmt[i] >= '0' && fmt[i] <= '9') prec = prec * 10 + (fmt[i++] - '0');
        }
        // Length modifiers (l, h, ...) mean nothing here.
        while (i < fmt.size() && (fmt[i] == 'l' || fmt[i] == 'h' || fmt[i] == 'L')) ++i;
        if (i >= fmt.size()) throw std::invalid_argument("incomplete format");
        char conv = fmt[i++];
        if (argi >= args.size()) throw std::invalid_argument("not enough arguments for format string");
        const PyValue& a = args[argi++];
        bool left = flags.find('-') != std::string::npos;
        // Rebuilt without the length modifiers skipped above. The integer cases append the one
        // that fits long long, so "%5hd" becomes "%5lld".
        std::string spec = "%" + flags;
        if (has_width) spec += std::to_string(width);
        if (prec >= 0) spec += "." + std::to_string(prec);
        switch (conv) {
            case 's':
            case 'r':
            case 'a': {
                std::string s = conv == 's' ? str(a) : repr(a);
                if (prec >= 0 && static_cast<std::size_t>(prec) < s.size()) s.resize(static_cast<std::size_t>(prec));
                out += pad(s, left, width);
                break;
            }
            case 'd':
            case 'i':
            case 'u': {
                long long v;
                if (!as_int(a, v)) throw std::invalid_argument("%d format: a number is required, not " + repr(a));
                out += cformat(spec + "lld", v);
                break;
            }
            case 'x':
            case 'X':
            case 'o': {
                long long v;
                // Unlike %d, a real is refused, not truncated. Past this test as_int cannot fail,
                // so its result is not looked at.
                if (!std::holds_alternative<std::int64_t>(a.v) && !std::holds_alternative<bool>(a.v))
                    throw std::invalid_argument(std::string("%") + conv + " format: an integer is required");
                as_int(a, v);
                std::string body = cformat("%" + flags + (has_width ? std::to_string(width) : "") +
                                               (prec >= 0 ? "." + std::to_string(prec) : "") + "ll" + conv,
                                           v < 0 ? -v : v);
                if (v < 0) {
                    // A negative number prints as a sign and its magnitude's
                    // digits (C's %x and %o would print the two's complement).
                    std::string digits = cformat(std::string("%ll") + conv, -v);
                    out += pad("-" + digits, left, width);
                } else {
                    out += body;
                }
                break;
            }
            case 'f':
            case 'F':
            case 'e':
            case 'E':
            case 'g':
            case 'G': {
                double v;
                if (!as_real(a, v)) throw std::invalid_argument(std::string("%") + conv + " format: a real number is required, not " + repr(a));
                out += cformat(spec + conv, v);
                break;
            }
            case 'c': {
                std::string s;
                if (auto t = std::get_if<std::string>(&a.v)) {
                    s = *t;
                } else {
                    long long v;
                    if (!as_int(a, v) || v < 0 || v > 0x10FFFF) throw std::invalid_argument("%c requires a character");
                    // Encoded as UTF-8, six bits to each continuation byte: 0xE9 becomes the bytes
                    // C3 A9, and 0x20AC becomes E2 82 AC.
                    char32_t cp = static_cast<char32_t>(v);
                    if (cp < 0x80) {
                        s = std::string(1, static_cast<char>(cp));
                    } else if (cp < 0x800) {
                        s = {static_cast<char>(0xC0 | (cp >> 6)), static_cast<char>(0x80 | (cp & 0x3F))};
                    } else if (cp < 0x10000) {
                        s = {static_cast<char>(0xE0 | (cp >> 12)), static_cast<char>(0x80 | ((cp >> 6) & 0x3F)),
                             static_cast<char>(0x80 | (cp & 0x3F))};
                    } else {
                        s = {static_cast<char>(0xF0 | (cp >> 18)), static_cast<char>(0x80 | ((cp >> 12) & 0x3F)),
                             static_cast<char>(0x80 | ((cp >> 6) & 0x3F)), static_cast<char>(0x80 | (cp & 0x3F))};
                    }
                }
                out += pad(s, left, width);
                break;
            }
            default: throw std::invalid_argument(std::string("unsupported format character '") + conv + "'");
        }
    }
    if (argi != args.size()) throw std::invalid_argument("not all arguments converted during string formatting");
    return out;
}

// A negative count of decimals is taken as 0.
std::string fixed(double x, int decimals) { return cformat("%." + std::to_string(decimals < 0 ? 0 : decimals) + "f", x); }

std::string fixed_grouped(double x, int decimals) {
    std::string s = fixed(x, decimals);
    const std::size_t start = (!s.empty() && (s[0] == '-' || s[0] == '+')) ? 1 : 0;
    std::size_t end = start;
    while (end < s.size() && s[end] >= '0' && s[end] <= '9') ++end;  // "inf" and "nan" have no digits
    // Goes from right to left, so an insertion never shifts a place still to be visited.
    // "1234567.50" has end 7: commas go in at 4 and then at 1, and k = 1 stops the loop. The
    // strict comparison keeps "123" from getting a leading comma.
    for (std::size_t k = end; k > start + 3; k -= 3) s.insert(k - 3, ",");
    return s;
}

}  // namespace util
