// Exact numeric helpers shared by every module.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

namespace util {

// x rounded to n decimals, halfway cases to even, decided on the exact binary
// value: round_half_even(0.0625, 3) == 0.062, round_half_even(2.675, 2) ==
// 2.67 (2.675 is stored just below the half). n may be negative (tens,
// hundreds). Non-finite values come back unchanged.
double round_half_even(double x, int n = 0);

// Floored division and modulo: floordiv(-1, 4) == -1, floormod(-1, 4) == 3.
std::int64_t floordiv(std::int64_t a, std::int64_t b);
std::int64_t floormod(std::int64_t a, std::int64_t b);
double floordiv(double a, double b);
double floormod(double a, double b);

// Neumaier compensated sum, in sequence order.
class NeumaierSum {
public:
    void add(double x);
    double value() const { return sum_ + comp_; }

private:
    double sum_ = 0.0;
    double comp_ = 0.0;
};

double fsum(const std::vector<double>& xs);

// The largest size (centimetres: 10 km) of a length that a plan takes from
// outside: a sketch, a batch file, a setting. Beyond it a value is a slip or
// a broken file (1e308 for 1308, a sketch moved to 1e300), and sums,
// products and counts made of it overflow or lose every digit; readers and
// planners refuse it with their reason.
inline constexpr double MAX_LENGTH_CM = 1e6;
// How a refusal names that range.
inline constexpr const char* LENGTH_RANGE_TEXT = "a length is at most 10 km";
// True for a finite number of at most MAX_LENGTH_CM in size.
bool length_in_range(double x);

// x as an int, its fraction dropped toward zero, when it is a finite number
// within int's range; none otherwise (1e308, -inf, NaN). Every cast of a
// number that came from outside goes through here.
std::optional<int> checked_int(double x);

// A number read from text the way a float literal is typed: surrounding
// Unicode white space allowed, decimal or exponent form, inf, infinity and
// nan in any case. None for anything else (empty text, hex, trailing
// letters such as "16mm").
std::optional<double> parse_float(std::string_view text);

template <class It, class F>
double fsum(It first, It last, F value_of) {
    NeumaierSum s;
    for (; first != last; ++first) s.add(value_of(*first));
    return s.value();
}

}  // namespace util
