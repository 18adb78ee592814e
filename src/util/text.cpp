/*
 * Provides string helpers in two layers: byte-wise ones that treat ASCII alone as letters, digits
 * and whitespace, and UTF-8 ones that work by code point. Two decoders serve the second layer.
 * decode_one replaces a malformed byte with U+FFFD and moves on, which suits counting and cutting;
 * utf8_at reports length 0 instead, so escape_controls and unicode_lower can copy such a byte
 * unchanged and one_line can substitute its own mark. Both advance over bad input one byte at a
 * time, so the loops always finish.
 */
#include "util/text.h"

#include <algorithm>
#include <cstdio>
#include <utility>

#include "util/files.h"

namespace util {

namespace {

// Bytes from 0x80 up are never whitespace here, so stripping and splitting cannot cut into a
// multi-byte character. The separators 0x1c to 0x1f do count.
bool is_space(unsigned char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f' || (c >= 0x1c && c <= 0x1f);
}
bool is_alpha(unsigned char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
// Plain range tests, independent of the locale; the bytes of non-ASCII letters come back
// unchanged.
char to_lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }
char to_upper(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }

}  // namespace

std::string lower(std::string_view s) {
    std::string out(s);
    for (char& c : out) c = to_lower(c);
    return out;
}

std::string upper(std::string_view s) {
    std::string out(s);
    for (char& c : out) c = to_upper(c);
    return out;
}

std::string lstrip(std::string_view s) {
    std::size_t i = 0;
    while (i < s.size() && is_space(static_cast<unsigned char>(s[i]))) ++i;
    return std::string(s.substr(i));
}

std::string rstrip(std::string_view s) {
    std::size_t n = s.size();
    while (n > 0 && is_space(static_cast<unsigned char>(s[n - 1]))) --n;
    return std::string(s.substr(0, n));
}

std::string strip(std::string_view s) { return lstrip(rstrip(s)); }

// chars is a set of bytes, not a prefix or suffix: stripping "xy" from "xyax" leaves "a". Text
// made up wholly of such bytes gives an empty string.
std::string strip(std::string_view s, std::string_view chars) {
    std::size_t b = s.find_first_not_of(chars);
    if (b == std::string_view::npos) return {};
    std::size_t e = s.find_last_not_of(chars);
    return std::string(s.substr(b, e - b + 1));
}

std::string title(std::string_view s) {
    std::string out(s);
    bool prev_cased = false;
    for (char& c : out) {
        unsigned char u = static_cast<unsigned char>(c);
        if (is_alpha(u)) {
            c = prev_cased ? to_lower(c) : to_upper(c);
            prev_cased = true;
        } else {
            // Anything but an ASCII letter starts a new word, apostrophes and digits included:
            // "it's 2nd" becomes "It'S 2Nd".
            prev_cased = false;
        }
    }
    return out;
}

std::vector<std::string> split(std::string_view s) {
    std::vector<std::string> out;
    std::size_t i = 0;
    while (i < s.size()) {
        while (i < s.size() && is_space(static_cast<unsigned char>(s[i]))) ++i;
        std::size_t b = i;
        while (i < s.size() && !is_space(static_cast<unsigned char>(s[i]))) ++i;
        // After trailing whitespace b equals i, and this test keeps an empty piece out of the
        // result.
        if (i > b) out.emplace_back(s.substr(b, i - b));
    }
    return out;
}

std::vector<std::string> split(std::string_view s, std::string_view sep, int maxsplit) {
    std::vector<std::string> out;
    // An empty separator would match at start each time without moving on, so the text is returned
    // whole.
    if (sep.empty()) {
        out.emplace_back(s);
        return out;
    }
    std::size_t start = 0;
    int splits = 0;
    // A negative maxsplit means no limit; "a,b,c" split on "," with maxsplit 1 gives "a" and
    // "b,c".
    while (maxsplit < 0 || splits < maxsplit) {
        std::size_t p = s.find(sep, start);
        if (p == std::string_view::npos) break;
        out.emplace_back(s.substr(start, p - start));
        start = p + sep.size();
        ++splits;
    }
    // The remainder is added even when empty, so the result has at least one element: "a," gives
    // "a" and "".
    out.emplace_back(s.substr(start));
    return out;
}

std::string join(const std::vector<std::string>& parts, std::string_view sep) {
    std::string out;
    for (std::size_t i = 0; i < parts.size(); ++i) {
        if (i) out += sep;
        out += parts[i];
    }
    return out;
}

std::string replace(std::string_view s, std::string_view from, std::string_view to) {
    if (from.empty()) return std::string(s);
    std::string out;
    std::size_t start = 0;
    for (;;) {
        std::size_t p = s.find(from, start);
        if (p == std::string_view::npos) break;
        // The search resumes after the match in s, so inserted text is not searched again:
        // replacing "a" by "aa" in "aa" gives "aaaa" and stops.
        out += s.substr(start, p - start);
        out += to;
        start = p + from.size();
    }
    out += s.substr(start);
    return out;
}

// substr shortens to what s has, so a text shorter than the prefix simply compares unequal.
bool startswith(std::string_view s, std::string_view prefix) { return s.substr(0, prefix.size()) == prefix; }
bool endswith(std::string_view s, std::string_view suffix) {
    // The size test must come first, or the unsigned subtraction would wrap round.
    return s.size() >= suffix.size() && s.substr(s.size() - suffix.size()) == suffix;
}
bool contains(std::string_view s, std::string_view needle) { return s.find(needle) != std::string_view::npos; }
bool isdigit(std::string_view s) {
    if (s.empty()) return false;
    for (char c : s)
        if (c < '0' || c > '9') return false;
    return true;
}

namespace {

// Decodes one code point at s[i]; advances i. Invalid sequences give U+FFFD
// and consume one byte.
char32_t decode_one(std::string_view s, std::size_t& i, bool& ok) {
    // Needs i < s.size(); the callers' loops check it before each call.
    unsigned char c = static_cast<unsigned char>(s[i]);
    ok = true;
    if (c < 0x80) {
        ++i;
        return c;
    }
    int len = 0;
    char32_t cp = 0;
    if ((c & 0xE0) == 0xC0) {
        len = 2;
        cp = c & 0x1F;
    } else if ((c & 0xF0) == 0xE0) {
        len = 3;
        cp = c & 0x0F;
    } else if ((c & 0xF8) == 0xF0) {
        len = 4;
        cp = c & 0x07;
    } else {
        ok = false;
        ++i;
        return 0xFFFD;
    }
    if (i + static_cast<std::size_t>(len) > s.size()) {
        ok = false;
        ++i;
        return 0xFFFD;
    }
    for (int k = 1; k < len; ++k) {
        unsigned char cc = static_cast<unsigned char>(s[i + static_cast<std::size_t>(k)]);
        // Only the lead byte is consumed, so the byte that broke the sequence is read afresh: E2
        // 41 42 gives U+FFFD, "A", "B".
        if ((cc & 0xC0) != 0x80) {
            ok = false;
            ++i;
            return 0xFFFD;
        }
        cp = (cp << 6) | (cc & 0x3F);
    }
    // The smallest code point that needs each length. C0 80 decodes to 0, below 0x80, and is
    // refused as overlong; surrogates and values past 0x10FFFF are refused too.
    static const char32_t min_for_len[5] = {0, 0, 0x80, 0x800, 0x10000};
    if (cp < min_for_len[len] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) {
        ok = false;
        ++i;
        return 0xFFFD;
    }
    i += static_cast<std::size_t>(len);
    return cp;
}

}  // namespace

std::u32string utf8_decode(std::string_view s) {
    std::u32string out;
    std::size_t i = 0;
    bool ok;
    while (i < s.size()) out.push_back(decode_one(s, i, ok));
    return out;
}

// The size of cp picks one to four bytes; the lead byte marks the length and each later byte
// carries six bits. U+20AC gives E2 82 AC.
std::string utf8_encode(char32_t cp) {
    std::string s;
    if (cp < 0x80) {
        s.push_back(static_cast<char>(cp));
    } else if (cp < 0x800) {
        s.push_back(static_cast<char>(0xC0 | (cp >> 6)));
        s.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else if (cp < 0x10000) {
        s.push_back(static_cast<char>(0xE0 | (cp >> 12)));
        s.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
        s.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else {
        s.push_back(static_cast<char>(0xF0 | (cp >> 18)));
        s.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
        s.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
        s.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    }
    return s;
}

std::string utf8_encode(std::u32string_view s) {
    std::string out;
    for (char32_t c : s) out += utf8_encode(c);
    return out;
}

// Counts as utf8_decode does, a malformed byte being one character, so the two agree on length.
std::size_t utf8_length(std::string_view s) {
    std::size_t n = 0, i = 0;
    bool ok;
    while (i < s.size()) {
        decode_one(s, i, ok);
        ++n;
    }
    return n;
}

// The cut falls between code points and the original bytes are copied, so malformed ones are kept
// rather than replaced. An n past the end returns the whole text.
std::string utf8_prefix(std::string_view s, std::size_t n) {
    std::size_t i = 0, count = 0;
    bool ok;
    while (i < s.size() && count < n) {
        decode_one(s, i, ok);
        ++count;
    }
    return std::string(s.substr(0, i));
}

bool utf8_valid(std::string_view s) {
    std::size_t i = 0;
    bool ok = true;
    while (i < s.size()) {
        decode_one(s, i, ok);
        // decode_one sets ok afresh on each call, so it has to be tested inside the loop. The flag
        // decides, not the value: a properly encoded U+FFFD is valid.
        if (!ok) return false;
    }
    return true;
}

}  // namespace util

namespace util {

namespace {

// The code point of a well-formed UTF-8 sequence at s[i] and its length, or
// length 0 when the bytes there are not one.
std::pair<char32_t, std::size_t> utf8_at(std::string_view s, std::size_t i) {
    const auto b = [&](std::size_t k) { return static_cast<unsigned char>(s[k]); };
    const unsigned char c = b(i);
    // C0 and C1 get no length, as they could only begin overlong two-byte forms; that is why the
    // overlong test below covers just three and four bytes.
    std::size_t n = c >= 0xF0 && c < 0xF5 ? 4 : c >= 0xE0 ? 3 : c >= 0xC2 && c < 0xE0 ? 2 : 0;
    // F5 to FF fail the four-byte test but pass c >= 0xE0 and come out as 3, so they are cleared
    // here.
    if (c >= 0xF5) n = 0;
    if (n == 0 || i + n > s.size()) return {0, 0};
    // Keeps the lead byte's payload: the mask is 0x1F for two bytes, 0x0F for three and 0x07 for
    // four.
    char32_t cp = c & (0x7F >> n);
    for (std::size_t k = 1; k < n; ++k) {
        if ((b(i + k) & 0xC0) != 0x80) return {0, 0};
        cp = (cp << 6) | (b(i + k) & 0x3F);
    }
    const bool overlong = (n == 3 && cp < 0x800) || (n == 4 && (cp < 0x10000 || cp > 0x10FFFF));
    if (overlong || (cp >= 0xD800 && cp <= 0xDFFF)) return {0, 0};
    return {cp, n};
}

std::string hex_escape(const char* fmt, char32_t c) {
    char b[12];
    std::snprintf(b, sizeof b, fmt, static_cast<unsigned>(c));
    return b;
}

}  // namespace

// Makes control characters visible as escapes and copies the rest. A backslash already in the text
// is not doubled, so the result cannot be turned back with certainty.
std::string escape_controls(std::string_view text, bool keep_line_breaks) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size();) {
        const unsigned char c = static_cast<unsigned char>(text[i]);
        if (c < 0x80) {
            ++i;
            if (c >= 0x20 && c != 0x7F) {
                out += static_cast<char>(c);
                continue;
            }
            // Despite the flag's name tabs are kept too, while a carriage return is still escaped.
            if (keep_line_breaks && (c == '\n' || c == '\t')) {
                out += static_cast<char>(c);
                continue;
            }
            if (c == '\n') out += "\\n";
            else if (c == '\r') out += "\\r";
            else if (c == '\t') out += "\\t";
            else out += hex_escape("\\x%02x", c);
            continue;
        }
        const auto [cp, n] = utf8_at(text, i);
        if (n == 0) {  // not UTF-8: left as it is
            out += static_cast<char>(c);
            ++i;
            continue;
        }
        // The controls from U+0080 to U+009F are two bytes in UTF-8, so they are caught here after
        // decoding and not by the byte test above.
        if ((cp >= 0x80 && cp < 0xA0) || is_bidi_control(cp))
            out += hex_escape("\\u%04x", cp);
        else
            out.append(text.substr(i, n));
        i += n;
    }
    return out;
}

namespace {

// Maps one code point to one, for Latin up to U+017F, basic Greek and Cyrillic; other characters
// come back unchanged.
char32_t lower_letter(char32_t c) {
    if (c < 0x80) return c >= 'A' && c <= 'Z' ? c + 0x20 : c;
    // 0xD7 is the multiplication sign, which sits among the capitals but has no lower case.
    if (c >= 0xC0 && c <= 0xDE && c != 0xD7) return c + 0x20;
    if (c >= 0x100 && c <= 0x17F) {
        if (c == 0x130) return 'i';
        if (c == 0x178) return 0xFF;
        // Capitals and small letters alternate in this block, but the parity flips between
        // stretches: 0x100 pairs with 0x101, 0x139 with 0x13A.
        const bool even_capitals = (c <= 0x137) || (c >= 0x14A && c <= 0x177);
        const bool odd_capitals = (c >= 0x139 && c <= 0x148) || (c >= 0x179 && c <= 0x17E);
        if (even_capitals && c % 2 == 0) return c + 1;
        if (odd_capitals && c % 2 == 1) return c + 1;
        return c;
    }
    if (c >= 0x391 && c <= 0x3A9 && c != 0x3A2) return c + 0x20;
    // The accented Greek capitals lie at irregular distances from their small letters, hence the
    // separate offsets.
    if (c == 0x386) return 0x3AC;
    if (c >= 0x388 && c <= 0x38A) return c + 0x25;
    if (c == 0x38C) return 0x3CC;
    if (c == 0x38E || c == 0x38F) return c + 0x3F;
    if (c >= 0x410 && c <= 0x42F) return c + 0x20;
    if (c >= 0x400 && c <= 0x40F) return c + 0x50;
    return c;
}

bool breaks_line(char32_t c) {
    return c < 0x20 || c == 0x7F || (c >= 0x80 && c < 0xA0) || c == 0x2028 || c == 0x2029;
}

}  // namespace

std::string unicode_lower(std::string_view s) {
    std::string out;
    out.reserve(s.size());
    for (std::size_t i = 0; i < s.size();) {
        const unsigned char c = static_cast<unsigned char>(s[i]);
        if (c < 0x80) {
            out += static_cast<char>(c >= 'A' && c <= 'Z' ? c + 0x20 : c);
            ++i;
            continue;
        }
        const auto [cp, n] = utf8_at(s, i);
        if (n == 0) {  // not UTF-8: left as it is
            out += static_cast<char>(c);
            ++i;
            continue;
        }
        // The byte length may change: U+0130 takes two bytes and becomes the single byte "i".
        out += utf8_encode(lower_letter(cp));
        i += n;
    }
    return out;
}

// Gives text as a single trimmed line of at most max_chars code points, ending in dots when
// something was cut.
std::string one_line(std::string_view text, std::size_t max_chars) {
    std::u32string line;
    // Past this many code points the rest is never looked at: the cut comes
    // long before.
    const std::size_t keep = max_chars + 64;
    std::size_t i = 0;
    while (i < text.size() && line.size() < keep) {
        const unsigned char b = static_cast<unsigned char>(text[i]);
        char32_t c = b;
        std::size_t n = 1;
        if (b >= 0x80) {
            const auto [cp, len] = utf8_at(text, i);
            c = len == 0 ? 0xFFFD : cp;
            n = len == 0 ? 1 : len;
        }
        i += n;
        // Each break becomes its own space, so a CR LF pair inside the text leaves two.
        if (breaks_line(c)) c = U' ';
        // Leading spaces are dropped before they are stored, so they do not use up the keep limit.
        if (line.empty() && is_unicode_space(c)) continue;
        line += c;
    }
    const bool more = i < text.size();
    while (!line.empty() && is_unicode_space(line.back())) line.pop_back();
    // more matters on its own: trimming trailing spaces can bring the line under max_chars
    // although unread text remains, and the dots must still show that.
    if (line.size() > max_chars || more) {
        // With max_chars 10, seven characters and three dots remain; with 2 there is no room for
        // text and the result is two dots.
        const std::size_t room = max_chars > 3 ? max_chars - 3 : 0;
        line = line.substr(0, std::min(room, line.size())) + std::u32string(std::min<std::size_t>(3, max_chars), U'.');
    }
    return utf8_encode(line);
}

}  // namespace util
