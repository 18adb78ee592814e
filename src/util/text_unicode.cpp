/*
 * Trims UTF-8 text by whole characters, not by bytes. unicode_strip walks inward from each end,
 * decoding one character at a time and asking is_unicode_space whether to go on; what is left
 * comes back with its bytes unchanged.
 */
#include "util/text.h"

namespace util {

bool is_unicode_space(char32_t c) {
    if (c >= 0x09 && c <= 0x0D) return true;
    if (c >= 0x1C && c <= 0x20) return true;
    switch (c) {
        case 0x85: case 0xA0: case 0x1680: case 0x2028: case 0x2029:
        case 0x202F: case 0x205F: case 0x3000:
            return true;
        default:
            return c >= 0x2000 && c <= 0x200A;
    }
}

std::string unicode_strip(std::string_view s) {
    // Decode at the ends only; the middle is copied byte for byte.
    std::size_t b = 0, e = s.size();
    auto decode_at = [&](std::size_t i, std::size_t& len) -> char32_t {
        unsigned char c = static_cast<unsigned char>(s[i]);
        if (c < 0x80) { len = 1; return c; }
        int n = (c >= 0xF0) ? 4 : (c >= 0xE0) ? 3 : (c >= 0xC0) ? 2 : 1;
        if (n == 1 || i + n > s.size()) { len = 1; return 0xFFFD; }
        // Keeps the payload bits of the lead byte: for E3 80 80, n is 3 and 0xE3 & 0x0F is 3; two
        // rounds of six bits then give 0x3000.
        char32_t cp = c & (0x7F >> n);
        for (int k = 1; k < n; ++k) {
            unsigned char cc = static_cast<unsigned char>(s[i + k]);
            if ((cc & 0xC0) != 0x80) { len = 1; return 0xFFFD; }
            cp = (cp << 6) | (cc & 0x3F);
        }
        len = static_cast<std::size_t>(n);
        return cp;
    };
    while (b < e) {
        std::size_t len = 1;
        if (!is_unicode_space(decode_at(b, len))) break;
        b += len;
    }
    while (e > b) {
        // Step back to the start of the last character.
        std::size_t st = e - 1;
        while (st > b && (static_cast<unsigned char>(s[st]) & 0xC0) == 0x80 && e - st < 4) --st;
        std::size_t len = 1;
        char32_t cp = decode_at(st, len);
        // Stray continuation bytes can make the step back too long: for "\x80\x80", st is 0 but
        // len is 1, so the last byte alone counts as U+FFFD and ends the trimming.
        if (st + len != e) { st = e - 1; cp = 0xFFFD; }
        if (!is_unicode_space(cp)) break;
        e = st;
    }
    return std::string(s.substr(b, e - b));
}

}  // namespace util
