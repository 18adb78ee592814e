/*
 * Rounds doubles on decimal text, divides toward minus infinity, adds with error compensation, and
 * vets numbers before they are used as lengths or ints. Rounding formats the value, settles the
 * last digit there and reads the text back, so no scaling by powers of ten adds error. The two
 * double division functions share one helper, which keeps quotient and remainder consistent.
 * Nothing is held between calls except the running sum in a summing object.
 */
#include "util/numeric.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <stdexcept>
#include <string>

#include "util/text.h"

namespace util {

namespace {

// Exact decimal expansion of a finite double (glibc prints exact digits).
std::string exact_digits(double x) {
    std::string buf(1200, '\0');
    int n = std::snprintf(buf.data(), buf.size(), "%.1100f", x);
    buf.resize(static_cast<std::size_t>(n));
    return buf;
}

}  // namespace

double round_half_even(double x, int n) {
    if (!std::isfinite(x) || x == 0.0) return x;
    // The smallest double is about 4.9e-324, so rounding this far down cannot change the value.
    if (n > 330) return x;
    if (n >= 0) {
        // The C library rounds the exact binary value, ties to even.
        char buf[512];
        std::snprintf(buf, sizeof buf, "%.*f", n, x);
        return std::strtod(buf, nullptr);
    }
    // Negative n: round the exact integer part at the 10^-n place, ties to even.
    if (n < -330) return std::copysign(0.0, x);
    std::string s = exact_digits(std::fabs(x));
    auto dot = s.find('.');
    std::string ip = s.substr(0, dot);
    std::string frac = s.substr(dot + 1);
    std::size_t k = static_cast<std::size_t>(-n);
    // Padding lets the split work when x has fewer than k integer digits: 7 with n = -2 becomes
    // "07", leaving keep empty and rest starting "07".
    if (ip.size() < k) ip = std::string(k - ip.size(), '0') + ip;
    std::string keep = ip.substr(0, ip.size() - k);
    std::string rest = ip.substr(ip.size() - k) + frac;
    // Compare rest with one half (5000...).
    int cmp = 0;
    if (rest[0] > '5') {
        cmp = 1;
    } else if (rest[0] < '5') {
        cmp = -1;
    } else {
        cmp = rest.find_first_not_of('0', 1) == std::string::npos ? 0 : 1;
    }
    if (keep.empty()) keep = "0";
    int last = keep.back() - '0';
    // On a tie only an odd last digit goes up: with n = -2, 250 gives 200 but 350 gives 400.
    bool up = cmp > 0 || (cmp == 0 && (last % 2) == 1);
    if (up) {
        int i = static_cast<int>(keep.size()) - 1;
        while (i >= 0) {
            if (keep[static_cast<std::size_t>(i)] == '9') {
                keep[static_cast<std::size_t>(i)] = '0';
                --i;
            } else {
                ++keep[static_cast<std::size_t>(i)];
                break;
            }
        }
        // The carry ran off the front: 9950 with n = -2 turns "99" into "00", then "100", giving
        // 10000.
        if (i < 0) keep = "1" + keep;
    }
    std::string text = keep + std::string(k, '0');
    double r = std::strtod(text.c_str(), nullptr);
    return std::copysign(r, x);
}

bool length_in_range(double x) { return std::isfinite(x) && std::fabs(x) <= MAX_LENGTH_CM; }

std::optional<int> checked_int(double x) {
    // Both bounds are exact doubles; the comparison is false for NaN.
    if (!(x > -2147483649.0 && x < 2147483648.0)) return std::nullopt;
    // The cast must follow the check, since casting an out-of-range double is undefined.
    return static_cast<int>(x);
}

std::int64_t floordiv(std::int64_t a, std::int64_t b) {
    if (b == 0) throw std::domain_error("integer division by zero");
    std::int64_t q = a / b;
    // C++ division truncates toward zero: 7 / -2 gives -3 with remainder 1, so the quotient steps
    // down to -4.
    if ((a % b != 0) && ((a < 0) != (b < 0))) --q;
    return q;
}

std::int64_t floormod(std::int64_t a, std::int64_t b) {
    if (b == 0) throw std::domain_error("integer modulo by zero");
    std::int64_t r = a % b;
    // A nonzero result takes the divisor's sign: 7 and -2 give 1, then -1.
    if (r != 0 && ((r < 0) != (b < 0))) r += b;
    return r;
}

namespace {

void float_divmod(double vx, double wx, double& floordiv_out, double& mod_out) {
    if (wx == 0.0) throw std::domain_error("float division by zero");
    double mod = std::fmod(vx, wx);
    double div = (vx - mod) / wx;
    if (mod != 0.0) {
        if ((wx < 0) != (mod < 0)) {
            mod += wx;
            div -= 1.0;
        }
    } else {
        mod = std::copysign(0.0, wx);
    }
    double fd;
    if (div != 0.0) {
        fd = std::floor(div);
        // Division may land just below a whole number; this undoes the floor's extra step down.
        if (div - fd > 0.5) fd += 1.0;
    } else {
        fd = std::copysign(0.0, vx / wx);
    }
    floordiv_out = fd;
    mod_out = mod;
}

}  // namespace

double floordiv(double a, double b) {
    double q, r;
    float_divmod(a, b, q, r);
    return q;
}

double floormod(double a, double b) {
    double q, r;
    float_divmod(a, b, q, r);
    return r;
}

void NeumaierSum::add(double x) {
    double t = sum_ + x;
    if (std::fabs(sum_) >= std::fabs(x)) {
        comp_ += (sum_ - t) + x;
    } else {
        // The smaller operand loses its low digits, so they are recovered from the larger one:
        // adding 1 to 1e16 leaves sum_ unchanged and puts 1 in comp_. Reordering these operations
        // would cancel the correction.
        comp_ += (x - t) + sum_;
    }
    sum_ = t;
}

double fsum(const std::vector<double>& xs) {
    NeumaierSum s;
    for (double x : xs) s.add(x);
    return s.value();
}

std::optional<double> parse_float(std::string_view text) {
    const std::string t = unicode_strip(text);
    if (t.empty()) return std::nullopt;
    // strtod would also take hex digits and "nan(...)".
    for (char c : t)
        if (c == 'x' || c == 'X' || c == '(' || c == ')') return std::nullopt;
    char* end = nullptr;
    const double v = std::strtod(t.c_str(), &end);
    // The whole text must be consumed; overflow is not refused, so "1e999" yields infinity.
    if (end != t.c_str() + t.size()) return std::nullopt;
    return v;
}

}  // namespace util
