// Names that several commands write for the same thing: job file stems,
// nested layout names, stock codes and board codes. Pure: no host calls.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace morvel::naming {

inline constexpr int MAX_STEM = 80;  // default max_len of safe_stem
inline constexpr int MAX_TAG = 40;   // longest stock code

// Replaces every maximal run of bytes for which keep() is false by `rep`.
template <class Keep>
std::string replace_runs(std::string_view s, Keep keep, char rep) {
    std::string out;
    out.reserve(s.size());
    bool in_run = false;
    for (char c : s) {
        if (keep(c)) {
            out += c;
            in_run = false;
        } else if (!in_run) {
            out += rep;
            in_run = true;
        }
    }
    return out;
}

// True for the device names that Windows reserves (con, prn, aux, nul,
// com1..com9, lpt1..lpt9): util::is_reserved_device_name, the one list.
bool is_reserved(std::string_view lower_name);

struct StemOptions {
    std::string default_stem = "Morvel_Job";  // returned as is when nothing usable is left
    int max_len = MAX_STEM;
};

// A file-name stem from a typed name: only ASCII letters, digits, ".", "_"
// and "-"; never starting or ending with "_" or "."; at most max_len
// characters (a reserved device name gains a trailing "_" beyond it).
std::string safe_stem(std::string_view name, const StemOptions& opt = {});

// A thickness as the callers hand it over: none, a number, or a text that
// holds a number.
struct Thickness {
    enum class Kind { none, number, text } kind = Kind::none;
    double number = 0.0;
    std::string text;
    Thickness() = default;
    Thickness(std::nullopt_t) {}
    Thickness(double v) : kind(Kind::number), number(v) {}
    Thickness(int v) : kind(Kind::number), number(v) {}
    Thickness(std::optional<double> v) {
        if (v) { kind = Kind::number; number = *v; }
    }
    Thickness(std::string_view t) : kind(Kind::text), text(t) {}
    Thickness(const char* t) : kind(Kind::text), text(t) {}
};

// "Nest - {material} {thickness:g}{unit}[ {colour}]". An absent or empty
// material reads "Stock"; an absent or zero thickness reads 0. Throws
// std::invalid_argument when a text thickness is not a number.
std::string nest_layout_name(std::optional<std::string_view> material, const Thickness& thickness,
                             std::string_view unit, std::optional<std::string_view> color);

// The code part of a text: runs outside [A-Za-z0-9.] become "-", then "-"
// and "." are stripped from both ends.
std::string _code(std::string_view text);

// The stock code of a nest layout name ("Nest - Plywood 16mm Grey" gives
// "Plywood-16mm-Grey"); "Stock" when nothing usable remains.
std::string stock_tag(std::string_view nest_name);

// Every distinct name mapped to its stock code, in order of first
// appearance; two names with the same code are told apart by "-2", "-3", ...
// and no two names ever share a code.
std::vector<std::pair<std::string, std::string>> unique_tags(const std::vector<std::string>& nest_names);

// "{tag}_Sheet{number:02d}".
std::string board_code(std::string_view tag, long long number);

// What board_codes reads of a nested board.
struct BoardStock {
    std::optional<std::string> material;
    std::optional<double> thickness;  // in the run's unit
    std::optional<std::string> color;
};

// One (number within its stock, board code) pair per board, in order; the
// number restarts at 1 for every stock, like the layout's Sheet_1, Sheet_2.
std::vector<std::pair<int, std::string>> board_codes(const std::vector<BoardStock>& boards,
                                                     std::string_view unit);

}  // namespace morvel::naming
