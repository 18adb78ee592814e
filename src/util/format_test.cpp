// CTest label: util
#include "util/format.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <limits>
#include <string>
#include <vector>

namespace {

std::string printf_real(const char* spec, double v) {
    char buf[512];
    std::snprintf(buf, sizeof buf, spec, v);
    return buf;
}

}  // namespace

// Reals are put as printf puts them, to the character: ties at the last
// digit (rounded as the binary value lies), carries into a new digit, minus
// zero, values too small or too large for their digits, and the forms the
// quick path leaves to printf (flags, widths, capitals, not finite).
TEST(FormatReal, IsPrintfsToTheCharacter) {
    const double inf = std::numeric_limits<double>::infinity();
    const std::vector<double> values = {0.0,      -0.0,       0.125,     0.375,       2.5,         -2.5,
                                        0.05,     1.0005,     9.99995,   -9.99995,    99999.99995, 1e-5,
                                        1.5e-7,   123.456789, 2.0 / 3.0, 1e15,        1e16,        123456789012345678.0,
                                        6.02e23,  1e-300,     5e-324,    1.7976931348623157e308, -61.63333333333333,
                                        1e22,     0.1 + 0.2};
    for (const double v : values) {
        for (const int n : {0, 1, 2, 3, 4, 6, 15, 17}) {
            SCOPED_TRACE("value " + printf_real("%.17g", v) + ", " + std::to_string(n) + " decimals");
            const std::string f = "%." + std::to_string(n) + "f", e = "%." + std::to_string(n) + "e",
                              g = "%." + std::to_string(n) + "g";
            EXPECT_EQ(util::fixed(v, n), printf_real(f.c_str(), v));
            EXPECT_EQ(util::format(f, v), printf_real(f.c_str(), v));
            EXPECT_EQ(util::format(e, v), printf_real(e.c_str(), v));
            EXPECT_EQ(util::format(g, v), printf_real(g.c_str(), v));
        }
        EXPECT_EQ(util::format("%f %e %g", v, v, v),
                  printf_real("%f", v) + " " + printf_real("%e", v) + " " + printf_real("%g", v));
        EXPECT_EQ(util::format("%+.3f|%8.2f|%-9.1e|%.4G|%#.0f", v, v, v, v, v),
                  printf_real("%+.3f", v) + "|" + printf_real("%8.2f", v) + "|" + printf_real("%-9.1e", v) + "|" +
                      printf_real("%.4G", v) + "|" + printf_real("%#.0f", v));
    }
    for (const double v : {inf, -inf, std::nan("")}) EXPECT_EQ(util::fixed(v, 4), printf_real("%.4f", v));
}
