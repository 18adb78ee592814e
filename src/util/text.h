// ASCII text helpers (case, strip, split and find, each on ASCII only: other
// bytes pass through unchanged), and the UTF-8 helpers for where characters
// are counted or matched.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace util {

// ASCII-only case mapping (other bytes unchanged).
std::string lower(std::string_view s);
std::string upper(std::string_view s);
// Whitespace is " \t\n\r\v\f".
std::string strip(std::string_view s);
std::string lstrip(std::string_view s);
std::string rstrip(std::string_view s);
// Strips the given characters instead of whitespace.
std::string strip(std::string_view s, std::string_view chars);
// Title case: the first letter of each run of letters upper, the rest lower
// ("hello wORLD" -> "Hello World", "o'neil" -> "O'Neil").
std::string title(std::string_view s);
// Splits on runs of whitespace, dropping empty pieces ("  a  b " -> ["a", "b"]).
std::vector<std::string> split(std::string_view s);
// Splits on every occurrence of sep (non-empty), keeping empty pieces;
// maxsplit < 0 means no limit.
std::vector<std::string> split(std::string_view s, std::string_view sep, int maxsplit = -1);
std::string join(const std::vector<std::string>& parts, std::string_view sep);
std::string replace(std::string_view s, std::string_view from, std::string_view to);
bool startswith(std::string_view s, std::string_view prefix);
bool endswith(std::string_view s, std::string_view suffix);
bool contains(std::string_view s, std::string_view needle);
bool isdigit(std::string_view s);  // non-empty and all ASCII digits

// UTF-8: code points of a text (invalid bytes become U+FFFD), and back.
std::u32string utf8_decode(std::string_view s);
std::string utf8_encode(std::u32string_view s);
std::string utf8_encode(char32_t c);
// Number of code points.
std::size_t utf8_length(std::string_view s);
// The first n code points.
std::string utf8_prefix(std::string_view s, std::size_t n);
// True when the text is valid UTF-8.
bool utf8_valid(std::string_view s);

// Unicode white space: the characters counted as space here are (ASCII
// white space, the separators 0x1C-0x1F, U+0085, the no-break and other
// Unicode spaces, U+2028 and U+2029), and strip() with that set on UTF-8
// text.
bool is_unicode_space(char32_t c);
std::string unicode_strip(std::string_view s);

// A text from outside as one line of at most max_chars code points: every
// control character (C0, DEL, C1) and every line or paragraph separator
// (U+0085, U+2028, U+2029) becomes a blank, the ends are stripped, and a
// longer text is cut with "..." as its last three characters. Bytes that are
// not UTF-8 become U+FFFD.
std::string one_line(std::string_view text, std::size_t max_chars);

// Lower case by letter, beyond ASCII: the Latin-1 Supplement, Latin
// Extended-A, Greek and Cyrillic capitals become their small letters (U+0130,
// the dotted capital I, becomes "i"); every other character is kept. Bytes
// that are not UTF-8 stay as they are.
std::string unicode_lower(std::string_view s);

// A text from outside (a sketch text, a cabinet or theme name) as it is
// shown in a summary, a log line or on a terminal: every control character
// (C0, DEL, C1: U+0080 to U+009F) and every bidirectional control becomes a
// visible escape (\n, \r, \t, \x1b, \u009b, \u202e), so that no name can move
// the cursor, recolour a terminal or forge a line of its own. With
// keep_line_breaks, "\n" and "\t" stay as they are (for a text whose lines
// are its own, such as a whole summary). Bytes that are not UTF-8 stay as
// they are; everything else is unchanged.
std::string escape_controls(std::string_view text, bool keep_line_breaks = false);

}  // namespace util
