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
