// The one rule of every CSV file the system writes (the cut list, the
// supplier order, the costing sheet, the camera log): UTF-8 text that starts
// with a byte-order mark, so that a spreadsheet reads its "€", "m²" and
// names as they were written instead of guessing an old code page.
#pragma once

#include <string>
#include <string_view>

namespace util {

inline constexpr std::string_view CSV_BOM = "\xEF\xBB\xBF";

// The bytes of a CSV file holding `text`: the mark, then the text.
inline std::string csv_file_bytes(std::string_view text) {
    std::string out(CSV_BOM);
    out += text;
    return out;
}

}  // namespace util
