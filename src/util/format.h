// printf-style formatting over typed values, with the C library's correctly
// rounded conversions: format("%.3f", 2.0005) is "2.001", format("%.1f",
// 18.25) is "18.2", format("%s", 1.0) is "1.0", format("%s", true) is "True".
//
// Supported: %s %r %d %i %u %f %F %e %E %g %G %x %X %o %c %% with the flags
// "-+ 0#", a width and a precision ("*" is not supported). %d of a real
// truncates toward zero; %s of a real is its shortest text (repr); %f of an
// integer converts it. A wrong argument count or an unknown conversion throws
// std::invalid_argument.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "util/pyvalue.h"

namespace util {

std::string vformat(std::string_view fmt, const std::vector<PyValue>& args);

template <class... Args>
std::string format(std::string_view fmt, const Args&... args) {
    return vformat(fmt, std::vector<PyValue>{PyValue(args)...});
}

// One number with a fixed count of decimals, as "%.Nf" prints it.
std::string fixed(double x, int decimals);
// The same with a comma between each group of three integer digits, as the
// format spec ",.2f" prints it: fixed_grouped(1234567.5, 2) is
// "1,234,567.50", fixed_grouped(-1234.5, 2) "-1,234.50".
std::string fixed_grouped(double x, int decimals);

}  // namespace util
