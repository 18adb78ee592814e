/*
 * Turns the texts written on a sketch profile into a Codes record with warnings, and squares up
 * the directions a profile was drawn in. Texts are cut into tokens, a Reader writes each known
 * token into an optional member of the record, and its last step settles codes that cannot stand
 * together by the order in which they were first written. For a partitioned cabinet the same
 * reading runs once per compartment, and the results are merged into shared codes and codes of the
 * compartment's own. One table of fields serves the merge, the JSON output and the queries.
 * Unknown words become warnings, while direction vectors that span no frame throw
 * std::invalid_argument.
 */
#include "morvel/pure/plans/sketch_codes.h"

#include <algorithm>
#include <functional>
#include <type_traits>
#include <cmath>
#include <cstdio>
#include <map>
#include <set>
#include <stdexcept>
#include <utility>

#include "util/pyvalue.h"
#include "util/text.h"
#include "util/vec.h"

namespace morvel::sketch_codes {

// The cabinet's name wins over the profile's index, and the index over the sketch alone; the
// result is put into the middle of a warning sentence. An empty string counts as not given, while
// an index of 0 is still told, as "profile 0".
std::string describe(const ProfileRef& where) {
    const bool has_sketch = !where.sketch.empty();
    if (!where.cabinet.empty()) return where.cabinet + (has_sketch ? " (sketch \"" + where.sketch + "\")" : "");
    if (where.index && has_sketch)
        return "profile " + std::to_string(*where.index) + " of sketch \"" + where.sketch + "\"";
    if (where.index) return "profile " + std::to_string(*where.index);
    if (has_sketch) return "sketch \"" + where.sketch + "\"";
    return "a profile";
}

namespace {

// How CHEATSHEET.md words a code's value: what it is and whether it is a
// size (kept in centimetres, written in millimetres) or a count.
struct Wording {
    const char* key;
    // The article and a trailing " at" are part of the text: value_text builds its phrase on them,
    // and what_of cuts them off again.
    const char* what;
    bool size;
};
// A code without a row here is told by its raw key and its stored number, so a size in centimetres
// needs a row to be worded in millimetres.
constexpr Wording WORDINGS[] = {
    {"shelf_count", "shelves", false},        {"drawer_count", "drawers", false},
    {"combo_drawers", "drawers", false},      {"combo_doors", "doors", false},
    {"door_count", "doors", false},           {"liftup_doors", "lift-up doors", false},
    {"corner_shelves", "corner shelves", false}, {"height_cm", "a height", true},
    {"cover_h_cm", "a cover height", true},   {"alu_slider_cm", "a slider length", true},
    {"alu_profile_w", "a glass door profile", true}, {"gola_z_cm", "a gola channel at", true},
    {"z_cm", "a bottom at", true},            {"toekick_cm", "a toe-kick height", true},
    {"carcass_cm", "a carcass thickness", true}, {"back_cm", "a back thickness", true},
    {"fridge_top_cm", "a fridge top box", true}, {"oven_cm", "an oven zone", true},
    {"microwave_cm", "a microwave zone", true}, {"sink_w_cm", "a sink width", true},
    {"stove_w_cm", "a stove width", true},     {"hood_class", "hood class", false},
};

// The pointer leads into the static table and stays valid. Null is a normal answer, for example
// for "kind", and callers must test it.
const Wording* wording_of(const std::string& key) {
    for (const auto& w : WORDINGS)
        if (key == w.key) return &w;
    return nullptr;
}

// Whole values lose their decimal part, so 60.0 prints as "60" and 72.5 keeps its fraction. The
// limit of 1e15 keeps the cast to a 64-bit integer in range; infinity and NaN fail that test and
// go to the plain repr.
std::string number(double v) {
    if (std::abs(v) < 1e15 && v == std::floor(v)) return util::repr(static_cast<std::int64_t>(v));
    return util::repr(v);
}

// Gives the bare noun for a contradiction message: "a gola channel at" becomes "gola channel", and
// "an oven zone" becomes "oven zone". A key without wording is returned as it is.
std::string what_of(const std::string& key) {
    const Wording* w = wording_of(key);
    if (!w) return key;
    std::string what = w->what;
    if (util::startswith(what, "a ")) what.erase(0, 2);
    else if (util::startswith(what, "an ")) what.erase(0, 3);
    if (util::endswith(what, " at")) what.resize(what.size() - 3);
    return what;
}

// A size in centimetres as millimetres ("60", "60 mm").
std::string mm_number(double cm) { return number(std::round(cm * 100.0) / 10.0); }
// The rounding in mm_number keeps a tenth of a millimetre: 45.678 cm is 4567.8 hundredths, rounds
// to 4568 and prints as "456.8 mm".
std::string mm_text(double cm) { return mm_number(cm) + " mm"; }

}  // namespace

// A count puts the number first ("3 shelves"), a size puts it last with its unit, and a key
// without wording is followed by its number as stored.
std::string value_text(const std::string& key, double value) {
    const Wording* w = wording_of(key);
    if (!w) return key + " " + number(value);
    if (!w->size) return number(value) + " " + w->what;
    const std::string what = w->what;
    // "a gola channel at 450 mm", "a height of 720 mm"
    return what + (util::endswith(what, " at") ? " " : " of ") + mm_text(value);
}

// Null means that the code has no limits, and Reader::bounded then accepts whatever number it is
// given.
const Range* range_of(const std::string& key) {
    for (const auto& r : RANGES)
        if (key == r.key) return &r;
    return nullptr;
}

namespace {

using util::OrderedJson;

// One code of the record: its name and its member.
template <class T>
struct Member {
    const char* key;
    // A pointer to member names the field without naming an object, so one table entry can read a
    // code from one record and write it to another, as parse_compartments does.
    std::optional<T> Codes::*field;
};

// Every code of the record, in its order (kind and height_cm first).
struct Fields {
    // The type of a member pointer depends on the code's value type, so each value type has its
    // own list. A further value type needs a list here and a loop in each_field, or its codes are
    // skipped.
    std::vector<Member<bool>> flags;
    std::vector<Member<int>> counts;
    std::vector<Member<double>> sizes;
    std::vector<Member<std::string>> texts;
    std::vector<Member<CabinetKind>> kinds;
    std::vector<Member<Interior>> interiors;
    std::vector<Member<DrawerStyle>> drawer_styles;
    std::vector<Member<AluConfig>> alu_configs;
    std::vector<Member<Construction>> constructions;
    std::vector<Member<DoorMaterial>> door_materials;
    std::vector<Member<PanelStyle>> panel_styles;
    std::vector<Member<Wood>> woods;
    // The typed lists lose the order between codes of different types; this list keeps it for
    // each_field.
    std::vector<std::string> order;  // every key, in the record's order
};

const Fields& fields() {
    // Built on the first call and constant from then on; the language makes the initialisation of
    // a local static run once, even with several threads.
    static const Fields f = [] {
        Fields t;
        // Each helper enters the key twice, in the list of its type and in the order. A key
        // missing from either one would never reach the callback of each_field.
        auto text = [&](const char* k, std::optional<std::string> Codes::*m) { t.texts.push_back({k, m}), t.order.push_back(k); };
        auto size = [&](const char* k, std::optional<double> Codes::*m) { t.sizes.push_back({k, m}), t.order.push_back(k); };
        auto count = [&](const char* k, std::optional<int> Codes::*m) { t.counts.push_back({k, m}), t.order.push_back(k); };
        auto flag = [&](const char* k, std::optional<bool> Codes::*m) { t.flags.push_back({k, m}), t.order.push_back(k); };
        // Serves the codes whose value is one of a closed set of words; the list is passed in
        // because each such type has its own.
        auto closed = [&](auto& list, const char* k, auto m) { list.push_back({k, m}), t.order.push_back(k); };
        t.kinds.push_back({"kind", &Codes::kind}), t.order.push_back("kind");
        size("height_cm", &Codes::height_cm);
        closed(t.interiors, "interior", &Codes::interior);
        count("shelf_count", &Codes::shelf_count);
        count("drawer_count", &Codes::drawer_count);
        closed(t.drawer_styles, "drawer_style", &Codes::drawer_style);
        flag("front_panels", &Codes::front_panels);
        closed(t.alu_configs, "alu_config", &Codes::alu_config);
        size("alu_slider_cm", &Codes::alu_slider_cm);
        count("combo_drawers", &Codes::combo_drawers);
        count("combo_doors", &Codes::combo_doors);
        count("door_count", &Codes::door_count);
        count("liftup_doors", &Codes::liftup_doors);
        closed(t.constructions, "construction", &Codes::construction);
        flag("hinge_left", &Codes::hinge_left);
        flag("gola", &Codes::gola);
        size("gola_z_cm", &Codes::gola_z_cm);
        // The key "door_style" holds a DoorMaterial; the style of the door's panel is a separate
        // code under "door_panel_style".
        closed(t.door_materials, "door_style", &Codes::door_style);
        size("alu_profile_w", &Codes::alu_profile_w);
        flag("upper", &Codes::upper);
        size("z_cm", &Codes::z_cm);
        size("toekick_cm", &Codes::toekick_cm);
        size("carcass_cm", &Codes::carcass_cm);
        size("back_cm", &Codes::back_cm);
        flag("lighting", &Codes::lighting);
        closed(t.woods, "finish", &Codes::finish);
        size("fridge_top_cm", &Codes::fridge_top_cm);
        size("oven_cm", &Codes::oven_cm);
        size("microwave_cm", &Codes::microwave_cm);
        flag("sink", &Codes::sink);
        size("sink_w_cm", &Codes::sink_w_cm);
        flag("stove", &Codes::stove);
        size("stove_w_cm", &Codes::stove_w_cm);
        flag("hood", &Codes::hood);
        count("hood_class", &Codes::hood_class);
        size("cover_h_cm", &Codes::cover_h_cm);
        count("corner_shelves", &Codes::corner_shelves);
        flag("spacer", &Codes::spacer);
        flag("mdf_covers", &Codes::mdf_covers);
        closed(t.panel_styles, "door_panel_style", &Codes::door_panel_style);
        text("mdf_profile", &Codes::mdf_profile);
        return t;
    }();
    return f;
}

// Calls `f(key, member)` for every code, in the record's order.
template <class F>
void each_field(F&& f) {
    // For each key in order, all lists are searched and the matching entry is passed on. The
    // entry's type differs from list to list, so the callback has to be generic, and code inside
    // it that fits one value type only needs an "if constexpr".
    const Fields& t = fields();
    for (const std::string& key : t.order) {
        for (const auto& m : t.flags) if (key == m.key) f(m);
        for (const auto& m : t.counts) if (key == m.key) f(m);
        for (const auto& m : t.sizes) if (key == m.key) f(m);
        for (const auto& m : t.texts) if (key == m.key) f(m);
        for (const auto& m : t.kinds) if (key == m.key) f(m);
        for (const auto& m : t.interiors) if (key == m.key) f(m);
        for (const auto& m : t.drawer_styles) if (key == m.key) f(m);
        for (const auto& m : t.alu_configs) if (key == m.key) f(m);
        for (const auto& m : t.constructions) if (key == m.key) f(m);
        for (const auto& m : t.door_materials) if (key == m.key) f(m);
        for (const auto& m : t.panel_styles) if (key == m.key) f(m);
        for (const auto& m : t.woods) if (key == m.key) f(m);
    }
}

// The codes a compartment of a partitioned cabinet sets for itself (besides
// its door count).
bool is_compartment_key(const std::string& key) {
    // parse_compartments asks this to decide where a code goes: these keys stay with the
    // compartment, the others are shared by the whole cabinet. The height of the channel,
    // gola_z_cm, is not among them and is therefore shared.
    return key == "interior" || key == "shelf_count" || key == "drawer_count" || key == "drawer_style" ||
           key == "liftup_doors" || key == "gola";
}

// Compares with the ASCII digits directly, so the bytes of a multi-byte UTF-8 character are never
// taken for a digit and no locale plays a part.
bool is_digit(char c) { return c >= '0' && c <= '9'; }
// Capitals only: the splitting functions that use this must be given the upper-cased form of a
// token.
bool is_letter(char c) { return c >= 'A' && c <= 'Z'; }

// A number typed as digits with an optional decimal part: "720", "72.5".
bool is_number(const std::string& s) {
    // Signs, exponents, ".5" and "72." are all refused, so whatever passes is plain decimal text
    // that std::stod reads to its end.
    std::size_t i = 0, digits = 0;
    while (i < s.size() && is_digit(s[i])) ++i, ++digits;
    if (digits == 0) return false;
    if (i == s.size()) return true;
    if (s[i] != '.') return false;
    ++i;
    std::size_t frac = 0;
    while (i < s.size() && is_digit(s[i])) ++i, ++frac;
    return frac > 0 && i == s.size();
}

// The test for empty is needed because all_of is true for an empty range.
bool is_whole(const std::string& s) { return !s.empty() && std::all_of(s.begin(), s.end(), is_digit); }


// One written token: its text as the user wrote it and upper-cased.
struct Token {
    // Warnings quote this form, so users find their own spelling again; the matching is done on
    // the upper-cased one.
    std::string raw;
    std::string up;
};

// Tokens keep the order of the texts and of the words in them, and that order later decides which
// of two contradicting codes holds. A token never runs from one text into the next, since each
// text ends with a flush.
std::vector<Token> tokenize(const std::vector<std::string>& texts) {
    std::vector<Token> out;
    for (const auto& text : texts) {
        std::string cur;
        auto flush = [&] {
            if (!cur.empty()) out.push_back({cur, util::upper(cur)});
            cur.clear();
        };
        // Going by code points instead of bytes lets the test for spaces see those that take
        // several bytes in UTF-8.
        for (char32_t c : util::utf8_decode(text)) {
            if (util::is_unicode_space(c) || c == U',' || c == U';')
                flush();
            else
                cur += util::utf8_encode(c);
        }
        flush();
    }
    return out;
}

// The reading of one profile's texts.
class Reader {
public:
    // The mark is set even when no text holds a code, because to_json uses it to tell "read and
    // empty" from "never read".
    explicit Reader(const ProfileRef& where) : where_(describe(where)) { r_.codes.from_texts = true; }

    // Other members remember warnings by their index in this list, so nothing may be removed or
    // put in between before finish has used those indexes.
    void warn(const std::string& what) { r_.warnings.push_back("Sketch text of " + where_ + ": " + what); }
    // The codes read so far.
    const Codes& codes() const { return r_.codes; }

    // Writes the code `key` for the token `tok`; a different value already
    // written holds, with one warning per key.
    template <class T>
    bool set(std::optional<T> Codes::*field, const char* key, const T& value, const std::string& tok) {
        // True means that the record now holds this value, newly written or written before; false
        // means that another value holds. Callers use the answer to decide whether the codes that
        // go with it may be written. "3D 4D" agrees on the interior and clashes on the count, so 3
        // stays.
        auto& slot = r_.codes.*field;
        if (slot) {
            if (*slot == value) return true;
            // The insert succeeds only the first time for a key, so a third differing token adds
            // no second warning.
            if (warned_.insert(key).second) {
                // Taken before warn adds its line, so the size of the list is the index that line
                // will get. finish removes these lines again for shared texts.
                r_.said_over.push_back(r_.warnings.size());
                warn("\"" + tok + "\" contradicts \"" + by_[key] + "\" (" + what_of(key) + "); \"" + by_[key] + "\" holds");
            }
            return false;
        }
        slot = value;
        by_[key] = tok;
        // The size is read before the insertion, which ranks the keys 0, 1, 2 and so on. A lower
        // rank means written earlier, and finish settles its clashes by comparing ranks.
        order_.emplace(key, order_.size());
        return true;
    }
    bool set(std::optional<std::string> Codes::*field, const char* key, const char* value, const std::string& tok) {
        return set(field, key, std::string(value), tok);
    }

    // `v` when it keeps to the key's range, else a warning and none. What
    // stands instead (another code's value for `slot`, or the dialog's) is
    // told once the whole text is read.
    std::optional<double> bounded(const std::string& key, double v, const std::string& tok,
                                  const std::string& slot = "") {
        // Both limits belong to the range, and the negated form also refuses NaN. The value and
        // the limits are in the unit the code is stored in, so callers turn millimetres into
        // centimetres first.
        if (const Range* r = range_of(key); r && !(v >= r->lo && v <= r->hi)) {
            const Wording* w = wording_of(key);
            // For a size the unit stands once, at the end: limits of 10 and 20 cm read "100 to 200
            // mm".
            const std::string range = w && w->size ? mm_number(r->lo) + " to " + mm_text(r->hi)
                                                   : number(r->lo) + " to " + number(r->hi);
            warn("\"" + tok + "\" gives " + value_text(slot.empty() ? key : slot, v) + ", outside " + range);
            // The line just added is remembered with the code it left unset. A later token may
            // still set that code, so finish completes the sentence.
            out_of_range_.emplace_back(r_.warnings.size() - 1, slot.empty() ? key : slot);
            return std::nullopt;
        }
        return v;
    }
    void set_count(std::optional<int> Codes::*field, const char* key, const std::string& digits,
                   const std::string& tok) {
        // No digits means that the word was written without a number, which is no mistake: the
        // count is left unset without a warning.
        if (digits.empty()) return;
        if (auto v = bounded(key, std::stod(digits), tok)) set(field, key, static_cast<int>(*v), tok);
    }
    // A size glued to its code in millimetres, stored in centimetres.
    void set_mm(std::optional<double> Codes::*field, const char* key, const std::string& digits,
                const std::string& tok) {
        // A code written without digits leaves its size unset, so "GL" can choose the door and say
        // nothing about the profile's width.
        if (digits.empty()) return;
        // The division comes before the range check because the limits are in centimetres: "450"
        // is checked and stored as 45.0.
        if (auto v = bounded(key, std::stod(digits) / 10.0, tok)) set(field, key, *v, tok);
    }

    // An interior with its count and style: one group, so a contradicting
    // interior leaves the first one's count and style alone.
    void interior(Interior kind, std::optional<int> Codes::*count_field, const char* count_key,
                  const std::string& digits, std::optional<DrawerStyle> style, const std::string& tok) {
        // For "3D 2SHELF" the shelves clash with the drawers here and the call ends, so no
        // shelf_count is left beside three drawers.
        if (!set(&Codes::interior, "interior", kind, tok)) return;
        // Bare words pass a null field, which skips the count and leaves it unset.
        if (count_field) set_count(count_field, count_key, digits, tok);
        if (style) set(&Codes::drawer_style, "drawer_style", *style, tok);
    }

    // Takes centimetres; a plain number from the text is divided by ten by the caller, so "720"
    // arrives as 72.0.
    void height(double cm, const std::string& tok) {
        if (auto v = bounded("height_cm", cm, tok)) set(&Codes::height_cm, "height_cm", *v, tok);
    }

    void unknown(const std::string& tok) {
        warn("unknown code \"" + tok + "\" ignored (CHEATSHEET.md lists the codes; what no code sets, the build "
             "dialog does)");
    }

    void read(const std::vector<Token>& toks);
    // Must be the last call on a reader, after read: it moves the result out of the object.
    Reading finish(bool one_cabinet);

private:
    // The three read functions answer true when they have used up the token, even if all it gave
    // was a warning. False lets read try the next form and, at the end, report the token as
    // unknown.
    bool read_combo(const Token& t);
    bool read_number_first(const std::string& num, const std::string& word, const std::string& tok);
    bool read_word(const std::string& word, const std::string& num, const std::string& tok);

    std::string where_;
    Reading r_;
    // The token that set each key, in the user's spelling, for quoting in later warnings.
    std::map<std::string, std::string> by_;
    // Entries stay when finish resets a code, so a key found here proves that it was written, not
    // that it is still set.
    std::map<std::string, std::size_t> order_;  // the order the keys were first written in
    // Besides plain keys, finish stores entries made of "cover:" and a token here, to tell each
    // token once.
    std::set<std::string> warned_;
    std::string bare_hood_;  // the first HOOD written without a class
    std::vector<std::pair<std::size_t, std::string>> out_of_range_;  // warning, the code it left unset
};

// Words that take a count written before them, glued or apart.
bool is_shelf_word(const std::string& w) { return w == "SHELF" || w == "SHELVES" || w == "SHELFS"; }
bool is_drawer_word(const std::string& w) { return w == "D" || w == "DRAWER" || w == "DRAWERS"; }
bool is_door_word(const std::string& w) { return w == "DR" || w == "DOOR" || w == "DOORS"; }

// "N<word>" (digits, then letters) split; false when the token is not so.
bool split_number_first(const std::string& s, std::string& num, std::string& word) {
    // "2SHELF" gives "2" and "SHELF". "720" and "SHELF" alone are refused, and so is "72.5CM",
    // whose point is no letter; read splits that form itself. The outputs are written on success
    // only.
    std::size_t i = 0;
    while (i < s.size() && is_digit(s[i])) ++i;
    if (i == 0 || i == s.size()) return false;
    for (std::size_t j = i; j < s.size(); ++j)
        if (!is_letter(s[j])) return false;
    num = s.substr(0, i);
    word = s.substr(i);
    return true;
}
// "<word>[N]" (letters, then an optional number) split.
bool split_word_first(const std::string& s, std::string& word, std::string& num) {
    // "Z450" gives "Z" and "450", and "GOLA" gives an empty number. The outputs are also written
    // when the rest is no number, as in "Z45X", so they count only when the answer is true.
    std::size_t i = 0;
    while (i < s.size() && is_letter(s[i])) ++i;
    if (i == 0) return false;
    word = s.substr(0, i);
    num = s.substr(i);
    return num.empty() || is_number(num);
}

// Serves both the glued form ("2SHELF") and the form with a space, where the caller passes the
// number and the next token separately and both together as the text to quote.
bool Reader::read_number_first(const std::string& num, const std::string& w, const std::string& tok) {
    // The called functions return nothing, so the comma supplies the true. A height out of range
    // is therefore still a token that was understood, and it is not reported a second time as
    // unknown.
    if (w == "MM") return height(std::stod(num) / 10.0, tok), true;
    if (w == "CM") return height(std::stod(num), tok), true;
    // A height may have decimals, a count may not: "72.5 CM" has returned above, while "2.5 SHELF"
    // ends here.
    if (!is_whole(num)) return false;
    if (is_shelf_word(w)) return interior(Interior::Shelf, &Codes::shelf_count, "shelf_count", num, std::nullopt, tok), true;
    if (is_drawer_word(w)) return interior(Interior::Drawers, &Codes::drawer_count, "drawer_count", num, DrawerStyle::Wood, tok), true;
    if (w == "AD") return interior(Interior::Drawers, &Codes::drawer_count, "drawer_count", num, DrawerStyle::Alu, tok), true;
    // Writes no interior, so doors can stand in front of shelves; finish settles doors against
    // drawers or lift-up doors.
    if (is_door_word(w)) return set_count(&Codes::door_count, "door_count", num, tok), true;
    if (w == "LIFTUP") return interior(Interior::LiftUp, &Codes::liftup_doors, "liftup_doors", num, std::nullopt, tok), true;
    return false;
}

bool Reader::read_word(const std::string& w, const std::string& num, const std::string& tok) {
    const bool bare = num.empty();
    // A bare word counts as whole, so that it passes the check further down and reaches the codes
    // whose number is optional.
    const bool whole = bare || is_whole(num);
    // Bare words.
    if (bare) {
        if (is_shelf_word(w)) return interior(Interior::Shelf, nullptr, nullptr, "", std::nullopt, tok), true;
        if (w == "D" || w == "DRAWER" || w == "DRAWERS")
            return interior(Interior::Drawers, nullptr, nullptr, "", DrawerStyle::Wood, tok), true;
        if (w == "AD") return interior(Interior::Drawers, nullptr, nullptr, "", DrawerStyle::Alu, tok), true;
        // The false has to be stored: finish turns front panels on for wooden drawers whenever
        // this code is unset.
        if (w == "NFP") return set(&Codes::front_panels, "front_panels", false, tok), true;
        if (w == "DR" || w == "DOOR") return set(&Codes::door_count, "door_count", 1, tok), true;
        // Zero doors is a written value, not an unset one, so "OPEN" followed by "2DR" is told as
        // a contradiction.
        if (w == "OPEN") return set(&Codes::door_count, "door_count", 0, tok), true;
        // The bare word stands for one door, and its "1" goes through the same range check as a
        // written count.
        if (w == "LIFTUP") return interior(Interior::LiftUp, &Codes::liftup_doors, "liftup_doors", "1", std::nullopt, tok), true;
        if (w == "FF") return set(&Codes::construction, "construction", Construction::FaceFrame, tok), true;
        if (w == "NFF") return set(&Codes::construction, "construction", Construction::Frameless, tok), true;
        if (w == "HL") return set(&Codes::hinge_left, "hinge_left", true, tok), true;
        if (w == "HR") return set(&Codes::hinge_left, "hinge_left", false, tok), true;
        if (w == "GOLA") return set(&Codes::gola, "gola", true, tok), true;
        if (w == "NG" || w == "NOGOLA") return set(&Codes::gola, "gola", false, tok), true;
        if (w == "UP" || w == "UPPER") return set(&Codes::upper, "upper", true, tok), true;
        if (w == "LED") return set(&Codes::lighting, "lighting", true, tok), true;
        // A wood is written as its word, in any case (OAK, WHITE).
        for (const auto& row : code_words::WOODS)
            if (w == util::upper(std::string(row.word))) return set(&Codes::finish, "finish", row.id, tok), true;
        if (w == "MO" || w == "OM") return set(&Codes::kind, "kind", CabinetKind::Tower, tok), true;
        if (w == "DW" || w == "DISHWASHER") return set(&Codes::kind, "kind", CabinetKind::Dishwasher, tok), true;
        if (w == "ISLAND") return set(&Codes::kind, "kind", CabinetKind::Island, tok), true;
        if (w == "SP" || w == "SPACER") return set(&Codes::spacer, "spacer", true, tok), true;
        if (w == "MC") return set(&Codes::mdf_covers, "mdf_covers", true, tok), true;
        if (w == "NMC") return set(&Codes::mdf_covers, "mdf_covers", false, tok), true;
    }
    // Numbers with a decimal part are refused for all glued codes below, so "Z45.5" ends up as an
    // unknown code.
    if (!whole) return false;
    // Codes with an optional glued number.
    if (w == "G") {
        set(&Codes::gola, "gola", true, tok);
        // "G450" gives the channel and its height of 45.0 cm; a plain "G" gives the channel alone.
        set_mm(&Codes::gola_z_cm, "gola_z_cm", num, tok);
        return true;
    }
    if (w == "GL" || w == "GLASS") {
        // The width is written only when the door style was accepted, so a contradicting "GL"
        // leaves no profile width behind.
        if (set(&Codes::door_style, "door_style", DoorMaterial::AluGlass, tok)) set_mm(&Codes::alu_profile_w, "alu_profile_w", num, tok);
        return true;
    }
    // Without its number this code says nothing, so a bare "Z" answers false and is reported as
    // unknown. The codes below with the same form work alike.
    if (w == "Z") return !bare && (set_mm(&Codes::z_cm, "z_cm", num, tok), true);
    if (w == "TK") return !bare && (set_mm(&Codes::toekick_cm, "toekick_cm", num, tok), true);
    if (w == "T") return !bare && (set_mm(&Codes::carcass_cm, "carcass_cm", num, tok), true);
    if (w == "B") return !bare && (set_mm(&Codes::back_cm, "back_cm", num, tok), true);
    if (w == "F" || w == "FRIDGE") {
        // The size belongs to the fridge: if another kind already holds, it is left out as well.
        if (set(&Codes::kind, "kind", CabinetKind::Fridge, tok)) set_mm(&Codes::fridge_top_cm, "fridge_top_cm", num, tok);
        return true;
    }
    if (w == "OV" || w == "OVEN") return !bare && (set_mm(&Codes::oven_cm, "oven_cm", num, tok), true);
    if (w == "MW") return !bare && (set_mm(&Codes::microwave_cm, "microwave_cm", num, tok), true);
    if (w == "SINK") {
        set(&Codes::sink, "sink", true, tok);
        set_mm(&Codes::sink_w_cm, "sink_w_cm", num, tok);
        return true;
    }
    if (w == "ST" || w == "STOVE") {
        set(&Codes::stove, "stove", true, tok);
        set_mm(&Codes::stove_w_cm, "stove_w_cm", num, tok);
        return true;
    }
    if (w == "HOOD") {
        set(&Codes::hood, "hood", true, tok);
        // A bare HOOD leaves the class to the cabinet's width: a class
        // written after it, or a bare HOOD after a class, contradicts it.
        const auto clash_with = [&](const std::string& held) {
            // Uses the same entry as set does for "hood_class", so a hood class is told as
            // contradicted once at most through either path.
            if (warned_.insert("hood_class").second) warn("\"" + tok + "\" contradicts \"" + held + "\"; \"" + held + "\" holds");
        };
        if (bare) {
            // If a class was written before, the bare word contradicts it; otherwise the first
            // bare word is kept, so that a class written later can be told against it.
            if (r_.codes.hood_class) clash_with(by_["hood_class"]);
            else if (bare_hood_.empty()) bare_hood_ = tok;
            return true;
        }
        const double cls = std::stod(num);
        // The class is one of two values instead of a range, so it is compared here and not
        // through bounded. The hood itself stays set; only its class is left open.
        if (cls != 60 && cls != 90)
            warn("\"" + tok + "\" gives hood class " + number(cls) +
                 ", which is neither 60 nor 90; the cabinet's width decides");
        else if (!bare_hood_.empty())
            clash_with(bare_hood_);
        else
            set(&Codes::hood_class, "hood_class", static_cast<int>(cls), tok);
        return true;
    }
    if (w == "CVR" || w == "COVER") {
        // When another kind holds, the token is used up and its height dropped with it.
        if (!set(&Codes::kind, "kind", CabinetKind::Cover, tok)) return true;
        if (!bare) {
            // The height is checked against the limits of height_cm but stored, worded and tracked
            // as cover_h_cm, which is why the second key is passed.
            if (auto v = bounded("height_cm", std::stod(num) / 10.0, tok, "cover_h_cm"))
                set(&Codes::cover_h_cm, "cover_h_cm", *v, tok);
        }
        return true;
    }
    if (w == "CS") return !bare && (set_count(&Codes::corner_shelves, "corner_shelves", num, tok), true);
    // The aluminium set's configuration, its letters run together (PGH450).
    if (const auto config = w.size() == 3 ? code_words::of_word<AluConfig>(std::string{w[0], '-', w[1], '-', w[2]})
                                          : std::nullopt) {
        set(&Codes::alu_config, "alu_config", *config, tok);
        // For "PGH450" the letters are looked up as "P-G-H" and the digits become a slider length
        // of 45.0 cm; without digits only the configuration is written. Words with a meaning of
        // their own have returned before this point.
        set_mm(&Codes::alu_slider_cm, "alu_slider_cm", num, tok);
        return true;
    }
    return false;
}

// "1D+2DR": drawers over doors. Each side must be a drawer and a door code.
bool Reader::read_combo(const Token& t) {
    // Exactly one plus is allowed, so "1D+1D+2DR" is refused and told as unknown.
    const auto parts = util::split(t.up, "+");
    if (parts.size() != 2) return false;
    // Accepts "2DR" and "DR" alike and tells whether the letters are the right word; an empty
    // number means that no count was written.
    auto count_of = [](const std::string& s, bool (*is_word)(const std::string&), std::string& num) {
        std::string word;
        if (split_number_first(s, num, word)) return is_word(word);
        num.clear();
        return is_word(s);
    };
    std::string nd, ndr;
    const bool drawers = count_of(parts[0], is_drawer_word, nd);
    const bool doors = count_of(parts[1], is_door_word, ndr) || parts[1] == "OPEN";
    if (!drawers || !doors) return false;
    // The clash has been told by set, so the token counts as used and neither of its counts is
    // written.
    if (!set(&Codes::interior, "interior", Interior::Combo, t.raw)) return true;
    // A side without a number counts as one: "D+2DR" gives one drawer over two doors.
    set_count(&Codes::combo_drawers, "combo_drawers", nd.empty() ? "1" : nd, t.raw);
    if (parts[1] == "OPEN") {
        set(&Codes::combo_doors, "combo_doors", 0, t.raw);
    } else {
        set_count(&Codes::combo_doors, "combo_doors", ndr.empty() ? "1" : ndr, t.raw);
    }
    return true;
}

// The forms are tried from the most particular to the most general: a plus sign, a plain number,
// digits before letters, a decimal number before letters, and letters before digits. Each token
// ends in one of them or is told as unknown.
void Reader::read(const std::vector<Token>& toks) {
    for (std::size_t i = 0; i < toks.size(); ++i) {
        const Token& t = toks[i];
        const std::string& s = t.up;
        // A token with a plus is either a combo or unknown; it is never tried as another form.
        if (s.find('+') != std::string::npos) {
            if (!read_combo(t)) unknown(t.raw);
            continue;
        }
        if (is_number(s)) {
            // A number alone, or followed by its unit or the word it counts.
            if (i + 1 < toks.size()) {
                const std::string& next = toks[i + 1].up;
                const std::string both = t.raw + " " + toks[i + 1].raw;
                // A whole number in a short code's count range, too small
                // for a height, before that code counts it: "4 D" is four
                // drawers; "720 D" is a height and a drawer, "40 DR" a
                // height out of range and a door.
                const char* counted = next == "D" || next == "AD" ? "drawer_count"
                                      : next == "DR"              ? "door_count"
                                      : next == "LIFTUP"          ? "liftup_doors"
                                                                  : nullptr;
                const Range* within = counted ? range_of(counted) : nullptr;
                // All three tests are needed. In "4 D" the 4 is whole, lies in the range of a
                // drawer count and would be a height of only 0.4 cm. The range of height_cm is
                // used without a null test, so its row in RANGES must stay.
                const bool short_count = within && is_whole(s) && std::stod(s) >= within->lo &&
                                         std::stod(s) <= within->hi && std::stod(s) / 10.0 < range_of("height_cm")->lo;
                // Units and long words claim the number before them in any case, while the short
                // codes claim it only when the test above allows it.
                if ((next == "MM" || next == "CM" || is_shelf_word(next) || next == "DRAWER" || next == "DRAWERS" ||
                     next == "DOOR" || next == "DOORS" || short_count) &&
                    read_number_first(s, next, both)) {
                    // The next token was read together with this number and must not be read again
                    // by itself.
                    ++i;
                    continue;
                }
                if (is_shelf_word(next) || next == "DRAWER" || next == "DRAWERS" || next == "DOOR" ||
                    next == "DOORS") {
                    // "2.5 shelves": a count that is not whole.
                    unknown(both);
                    ++i;
                    continue;
                }
            }
            // A number that nothing after it claims is the height in millimetres, so "720" is
            // stored as 72.0.
            height(std::stod(s) / 10.0, t.raw);
            continue;
        }
        std::string a, b;
        if (split_number_first(s, a, b) && read_number_first(a, b, t.raw)) continue;
        if (s.find('.') != std::string::npos && !s.empty() && is_digit(s[0])) {
            // "72.5cm"
            const auto pos = s.find_first_not_of("0123456789.");
            if (pos != std::string::npos && is_number(s.substr(0, pos)) &&
                read_number_first(s.substr(0, pos), s.substr(pos), t.raw))
                continue;
        }
        if (split_word_first(s, a, b) && read_word(a, b, t.raw)) continue;
        unknown(t.raw);
    }
}

// The order of the steps matters, since each one looks at what the earlier ones left: drops come
// first, then the fronts a stove implies, then the defaults of drawers. With one_cabinet false the
// texts are shared by several cabinets, and the clashes between different keys are not settled
// here.
Reading Reader::finish(bool one_cabinet) {
    Codes& c = r_.codes;
    // The whole text has been read now, so it is known whether another token set the code: the
    // sentence ends with that token, or with the dialog's value. This runs while the stored
    // indexes still fit the list.
    for (const auto& [at, key] : out_of_range_)
        r_.warnings[at] += by_.count(key) ? "; \"" + by_[key] + "\" holds" : "; the dialog's value is used";
    // Codes of different keys that cannot stand together: the one written
    // first holds, the other is told and dropped (`drop(true)` drops the
    // first key's, `drop(false)` the second's).
    auto clash = [&](const char* a, const char* b, const std::function<void(bool)>& drop) {
        // Both keys must have been written, or at() throws, so the callers check this first. For
        // "SINK ST" the sink ranks lower, the warning says that ST contradicts SINK, and
        // drop(false) removes the stove.
        const bool a_first = order_.at(a) < order_.at(b);
        const std::string& held = by_[a_first ? a : b];
        warn("\"" + by_[a_first ? b : a] + "\" contradicts \"" + held + "\"; \"" + held + "\" holds");
        drop(!a_first);
    };
    if (c.sink && c.stove && one_cabinet)
        clash("sink", "stove", [&](bool sink) {
            if (sink)
                c.sink.reset(), c.sink_w_cm.reset();
            else
                c.stove.reset(), c.stove_w_cm.reset();
        });
    // "OPEN" stores zero doors and so clashes with nothing here.
    const bool doors = c.door_count && *c.door_count > 0 && order_.count("door_count");
    if (one_cabinet && doors && (c.interior == Interior::Drawers || c.interior == Interior::LiftUp) && order_.count("interior"))
        clash("door_count", "interior", [&](bool door) {
            if (door) {
                c.door_count.reset();
            } else {
                // The interior goes together with its counts and style, or a drawer count would be
                // left without drawers.
                c.interior.reset(), c.drawer_count.reset(), c.drawer_style.reset(), c.liftup_doors.reset();
            }
        });
    // A cover panel (CVR) is no cabinet: written with a cabinet's codes, the
    // one written first holds and each of the others is told.
    if (one_cabinet && c.kind == CabinetKind::Cover) {
        // Each row pairs a written key with the fields to clear, including those that mean nothing
        // without it, such as the width of a sink. Codes not in the table, such as height_cm and
        // finish, may stand with a cover panel.
        const std::vector<std::pair<const char*, std::function<void()>>> cabinet_codes = {
            {"interior", [&] { c.interior.reset(); }},
            {"shelf_count", [&] { c.shelf_count.reset(); }},
            {"drawer_count", [&] { c.drawer_count.reset(); }},
            {"drawer_style", [&] { c.drawer_style.reset(), c.front_panels.reset(); }},
            {"front_panels", [&] { c.front_panels.reset(); }},
            {"alu_config", [&] { c.alu_config.reset(), c.alu_slider_cm.reset(); }},
            {"combo_drawers", [&] { c.combo_drawers.reset(); }},
            {"combo_doors", [&] { c.combo_doors.reset(); }},
            {"door_count", [&] { c.door_count.reset(); }},
            {"liftup_doors", [&] { c.liftup_doors.reset(); }},
            {"construction", [&] { c.construction.reset(); }},
            {"hinge_left", [&] { c.hinge_left.reset(); }},
            {"gola", [&] { c.gola.reset(), c.gola_z_cm.reset(); }},
            {"door_style", [&] { c.door_style.reset(), c.alu_profile_w.reset(); }},
            {"lighting", [&] { c.lighting.reset(); }},
            {"sink", [&] { c.sink.reset(), c.sink_w_cm.reset(); }},
            {"stove", [&] { c.stove.reset(), c.stove_w_cm.reset(); }},
            {"hood", [&] { c.hood.reset(), c.hood_class.reset(); }},
            {"oven_cm", [&] { c.oven_cm.reset(); }},
            {"microwave_cm", [&] { c.microwave_cm.reset(); }},
            {"corner_shelves", [&] { c.corner_shelves.reset(); }},
            {"spacer", [&] { c.spacer.reset(); }},
        };
        // Will be the cabinet code with the lowest rank; null means that none was written and the
        // cover stands without a clash.
        const char* first = nullptr;
        for (const auto& [key, drop] : cabinet_codes)
            if (order_.count(key) && (!first || order_.at(key) < order_.at(first))) first = key;
        if (first && order_.at(first) < order_.at("kind")) {
            warn("\"" + by_["kind"] + "\" contradicts \"" + by_[first] + "\" (a cover panel is no cabinet); \"" +
                 by_[first] + "\" holds");
            // The cover lost, so its kind and height go and all the cabinet's codes stay.
            c.kind.reset(), c.cover_h_cm.reset();
        } else if (first) {
            for (const auto& [key, drop] : cabinet_codes) {
                if (!order_.count(key)) continue;
                // One line per token: DR and its door count are one word.
                if (warned_.insert(std::string("cover:") + by_[key]).second)
                    warn("\"" + by_[key] + "\" contradicts \"" + by_["kind"] + "\" (a cover panel is no cabinet); \"" +
                         by_["kind"] + "\" holds");
                // Runs for each written key, outside the test for the warning: "3D" wrote an
                // interior, a count and a style, which gives one warning but three drops.
                drop();
            }
        }
    }
    if (one_cabinet && c.alu_config && c.drawer_style != DrawerStyle::Alu && !c.stove) {
        // A stove is let through because it may still be given aluminium drawers further down, and
        // the configuration then applies to them.
        warn("\"" + by_["alu_config"] + "\" configures aluminium drawers, and none are written (AD, ST); it is ignored");
        c.alu_config.reset(), c.alu_slider_cm.reset();
    }
    // An unset code counts as no wall unit, so the toe-kick is dropped only when UP or UPPER was
    // written.
    if (c.upper.value_or(false) && c.toekick_cm) {
        warn("\"" + by_["toekick_cm"] + "\" is no code of a wall unit (it hangs on no plinth); it is ignored");
        c.toekick_cm.reset();
    }
    // A stove's fronts are its own (its aluminium drawers, or its oven and
    // the drawer under it): doors written with it would hang over them. The
    // one written first holds; doors that hold hang under the hob, with no
    // drawers and no oven.
    bool stove_fronts = true;
    // With an oven niche a stove's fronts are its oven and the drawer under
    // it, and an interior written with them (drawers, shelves, a combo)
    // would stand where the oven does: the one written first holds. An
    // interior that holds is built under the hob, with no oven.
    if (one_cabinet && c.stove && c.oven_cm && c.interior && c.kind != CabinetKind::Tower &&
        order_.count("interior") && order_.count("oven_cm")) {
        const std::string why = " (a stove's fronts are its oven and the drawer under it)";
        const std::string& ov = by_["oven_cm"];
        const std::string& in = by_["interior"];
        // For "ST OV600 2SHELF" the oven came first, so the shelves go with their count, and the
        // step further down fills in the cooker housing.
        if (order_.at("oven_cm") < order_.at("interior")) {
            warn("\"" + in + "\" contradicts \"" + ov + "\"" + why + "; \"" + ov + "\" holds");
            c.interior.reset(), c.drawer_count.reset(), c.drawer_style.reset(), c.shelf_count.reset(),
                c.liftup_doors.reset(), c.combo_drawers.reset(), c.combo_doors.reset();
        } else {
            warn("\"" + ov + "\" contradicts \"" + in + "\"" + why + "; \"" + in + "\" holds, under the hob, and no "
                 "oven is built");
            c.oven_cm.reset();
        }
    }
    // Follows the check on the interior because it needs that result: an interior dropped there
    // leaves doors to be checked against the stove here.
    if (one_cabinet && c.stove && !c.interior && c.kind != CabinetKind::Tower && c.door_count && *c.door_count > 0 &&
        order_.count("door_count") && order_.count("stove")) {
        const std::string why = c.oven_cm ? " (a stove's fronts are its oven and the drawer under it)"
                                          : " (a stove's fronts are its aluminium drawers)";
        const std::string& st = by_["stove"];
        const std::string& dr = by_["door_count"];
        if (order_.at("stove") < order_.at("door_count")) {
            warn("\"" + dr + "\" contradicts \"" + st + "\"" + why + "; \"" + st + "\" holds");
            c.door_count.reset();
        } else {
            warn("\"" + st + "\" contradicts \"" + dr + "\"" + why + "; \"" + dr + "\" holds, under the hob" +
                 (c.oven_cm ? ", and no oven is built" : ""));
            // Stops the step below from putting drawers where the doors now hang.
            stove_fronts = false;
            c.oven_cm.reset();
        }
    }
    // A stove is a drawer cabinet with a hob cut-out; with an oven niche the
    // cooker housing. An interior code written with it holds.
    if (c.stove && !c.interior && c.kind != CabinetKind::Tower && stove_fronts) {
        // "ST" alone gives aluminium drawers, and "ST OV600" gives the cooker housing.
        if (c.oven_cm) {
            c.interior = Interior::CookerPlan;
        } else {
            c.interior = Interior::Drawers;
            c.drawer_style = DrawerStyle::Alu;
        }
    }
    // Aluminium drawers grip in the channels cut for their fronts: NG
    // takes none of them off.
    if (one_cabinet && c.gola == false && c.interior == Interior::Drawers && c.drawer_style == DrawerStyle::Alu)
        warn("\"" + by_["gola"] + "\" takes no channel off aluminium drawers (their fronts grip in them); it is ignored");
    // The aluminium drawers come as one set of three, whatever count is written.
    if (c.interior == Interior::Drawers && c.drawer_style == DrawerStyle::Alu && c.drawer_count &&
        *c.drawer_count != ALU_SET_DRAWERS) {
        warn("\"" + by_["drawer_count"] + "\" asks for " + number(*c.drawer_count) +
             " aluminium drawers, and their set has " + number(ALU_SET_DRAWERS) + ": the set of " +
             number(ALU_SET_DRAWERS) + " is built");
        // A written 2 is replaced by the size of the set; a count that was not written stays
        // unset.
        c.drawer_count = ALU_SET_DRAWERS;
    }
    // Wooden drawers come with their front panels unless NFP is written.
    if (c.drawer_style == DrawerStyle::Wood && !c.front_panels) c.front_panels = true;
    // Texts that several cabinets share tell no code written twice: each
    // cabinet's own are read again and told there.
    if (!one_cabinet) {
        // Goes from the last index to the first, because each removal shifts the lines behind it
        // and would make the higher indexes point at the wrong ones.
        for (auto at = r_.said_over.rbegin(); at != r_.said_over.rend(); ++at)
            r_.warnings.erase(r_.warnings.begin() + static_cast<std::ptrdiff_t>(*at));
        r_.said_over.clear();
    }
    // The result is a member, which a return would copy, so the move is spelled out.
    return std::move(r_);
}

using util::cross;
using util::dot;
using util::norm;
using util::scaled;
using util::sub;
bool finite(const Vec3& a) { return std::isfinite(a[0]) && std::isfinite(a[1]) && std::isfinite(a[2]); }

Vec3 unit(const Vec3& a, const char* what) {
    const double n = norm(a);
    // The negated comparison also catches a NaN length, so whatever passes can be divided by its
    // length.
    if (!finite(a) || !(n > 1e-12)) throw std::invalid_argument(std::string("square_frame: ") + what + " is a zero vector");
    return scaled(a, 1.0 / n);
}

constexpr double kPi = 3.14159265358979323846;

}  // namespace

// Passes on a fixed answer that ignores the codes, so both entry points share one path.
Reading parse(const std::vector<std::string>& texts, const ProfileRef& where, bool one_cabinet) {
    return parse_shared_when(texts, where, [one_cabinet](const Codes&) { return !one_cabinet; });
}

Reading parse_shared_when(const std::vector<std::string>& texts, const ProfileRef& where,
                          const std::function<bool(const Codes&)>& shared) {
    Reader r(where);
    r.read(tokenize(texts));
    // The question is asked after reading and before finish, so the callback sees the codes as
    // written, without dropped clashes or filled-in defaults.
    return r.finish(!shared(r.codes()));
}

// cabinet_kind_of compares against these words to get the kind back, so they must differ from each
// other.
std::string kind_text(CabinetKind kind) {
    switch (kind) {
        case CabinetKind::Fridge: return "fridge";
        case CabinetKind::Tower: return "tower";
        case CabinetKind::Dishwasher: return "dw";
        case CabinetKind::Cover: return "cover";
        case CabinetKind::Island: return "island";
    }
    return "";
}

// The match is exact, including case. A further kind has to be added to this list as well as to
// the switch, or its word is not found; text that fits no kind gives nullopt.
std::optional<CabinetKind> cabinet_kind_of(std::string_view text) {
    for (CabinetKind k : {CabinetKind::Fridge, CabinetKind::Tower, CabinetKind::Dishwasher, CabinetKind::Cover,
                          CabinetKind::Island})
        if (kind_text(k) == text) return k;
    return std::nullopt;
}

util::Json Codes::set_to_json() const {
    util::Json out = util::Json::object();
    each_field([&](const auto& m) {
        // Presence is what counts, so a code set to false or 0 is written out too.
        if (const auto& v = this->*(m.field)) out[m.key] = *v;
    });
    return out;
}

util::Json Codes::to_json() const {
    // Null tells that no texts were read. Texts without codes give an object whose kind and height
    // are null.
    if (!from_texts) return nullptr;
    util::Json out = set_to_json();
    if (!kind) out["kind"] = nullptr;
    if (!height_cm) out["height_cm"] = nullptr;
    return out;
}

bool Codes::sets_more_than_kind_and_height() const {
    bool more = false;
    each_field([&](const auto& m) {
        const std::string key = m.key;
        if (key == "kind" || key == "height_cm") return;
        const auto& v = this->*(m.field);
        if (!v) return;
        if constexpr (std::is_same_v<std::decay_t<decltype(*v)>, bool>) {
            // A flag set to false is passed over, so "NFP" alone does not count as more. A count
            // of zero does count, so "OPEN" alone gives true.
            if (!*v) return;
        }
        more = true;
    });
    return more;
}

bool Codes::is_set(std::string_view key) const {
    bool set = false;
    each_field([&](const auto& m) {
        // A key that no field has matches nothing and gives false.
        if (key == m.key) set = (this->*(m.field)).has_value();
    });
    return set;
}

// Finds the written words behind given codes. Each word is parsed by itself, so a word that would
// lose a contradiction within the full text is still found; the warnings of these small readings
// are thrown away.
std::vector<std::string> words_setting(const std::vector<std::string>& texts, std::span<const char* const> keys) {
    auto word_codes = [](const std::string& w) { return parse({w}).codes; };
    auto claims = [&](const std::string& w) {
        // A word that sets the cabinet's kind is always taken, whatever keys were asked for.
        const Codes c = word_codes(w);
        return c.kind || std::any_of(keys.begin(), keys.end(), [&](const char* key) { return c.is_set(key); });
    };
    auto but_height = [&](const std::string& w) {
        Codes c = word_codes(w);
        // Without this, any number before a code would seem to change it, merely by adding a
        // height.
        c.height_cm.reset();
        return c;
    };
    std::vector<std::string> words;
    for (std::string t : texts) {
        std::replace_if(t.begin(), t.end(), [](char ch) { return ch == ',' || ch == ';'; }, ' ');
        const auto tokens = util::split(t);
        for (std::size_t i = 0; i < tokens.size(); ++i) {
            // "2 shelf" sets a shelf count that "shelf" alone does not, so the two are kept
            // together. "720 D" and "D" are the same once the height is removed, so they are
            // tested as separate words.
            const bool count = is_whole(tokens[i]);
            // A count belongs to the word after it when it changes what that
            // word says ("2 shelf"); a lone height before a code does not.
            if (count && i + 1 < tokens.size() && claims(tokens[i] + " " + tokens[i + 1]) &&
                but_height(tokens[i] + " " + tokens[i + 1]) != but_height(tokens[i + 1])) {
                words.push_back(tokens[i] + " " + tokens[i + 1]);
                ++i;
            } else if (claims(tokens[i])) {
                words.push_back(tokens[i]);
            }
        }
    }
    return words;
}

// Reads the texts of each compartment from left to right and merges them. Both result lists get
// one entry per compartment, also for one without texts, so index k means the same compartment in
// each of them. Sinks and hobs are settled only after the merge, when all compartments are known.
CompartmentReading parse_compartments(const std::vector<std::vector<std::string>>& texts, const ProfileRef& where,
                                      bool opening_each, const std::vector<std::size_t>& gaps) {
    CompartmentReading out;
    // Set even when no compartment has texts, so the shared record is written as an object and not
    // as null.
    out.whole.from_texts = true;
    const std::string who = describe(where);
    std::set<std::string> warned;
    for (std::size_t k = 0; k < texts.size(); ++k) {
        std::optional<Codes> own;
        std::optional<int> door;
        if (!texts[k].empty()) {
            // Each compartment is read and settled by itself, so a code dropped there never
            // reaches the merge.
            Reading r = parse(texts[k], where);
            out.warnings.insert(out.warnings.end(), r.warnings.begin(), r.warnings.end());
            // The codes in name order, as the contradictions are told.
            std::vector<std::pair<std::string, std::function<void()>>> steps;
            each_field([&](const auto& m) {
                const auto& v = r.codes.*(m.field);
                if (!v) return;
                const std::string key = m.key;
                // The key and the field are copied because the step runs after this callback has
                // returned. The reading is held by reference, which is enough since the steps run
                // inside the same block.
                steps.emplace_back(key, [&, key, field = m.field] {
                    const auto& value = *(r.codes.*field);
                    if (key == "door_count") {
                        // The lambda is compiled for every value type, and only an integer fits a
                        // door count. The count goes to the compartment's entry and not to the
                        // shared record, so doors never clash between compartments.
                        if constexpr (std::is_same_v<std::decay_t<decltype(value)>, int>) door = value;
                        return;
                    }
                    // A sink or hob is the cabinet's, and its opening lies in
                    // the compartment it is written in: its own record says so.
                    if (key == "sink" || key == "stove" || key == "sink_w_cm" || key == "stove_w_cm") {
                        // No return follows here: these keys are not the compartment's alone, so
                        // they go on into the shared record below as well.
                        if (!own) own.emplace();
                        (*own).*field = value;
                    }
                    if (is_compartment_key(key)) {
                        if (!own) own.emplace();
                        (*own).*field = value;
                    } else if (auto& held = out.whole.*field; !held) {
                        // The first compartment to write a shared code sets it; a later one with
                        // the same value passes in silence.
                        held = value;
                    } else if (*held != value && warned.insert(key).second) {
                        // Going through JSON gives one way to print every value type. A toe-kick
                        // of 10 cm followed by 15 cm reads "gives a toe-kick height of 150 mm, an
                        // earlier one 100 mm; 100 mm holds".
                        const util::Json now_json(value), held_json(*held);
                        const bool sized = now_json.is_number() && held_json.is_number() && wording_of(key);
                        const Wording* w = wording_of(key);
                        const std::string said = sized ? value_text(key, now_json.get<double>()) : key + " " + now_json.dump();
                        const std::string kept = !sized       ? held_json.dump()
                                                 : w->size   ? mm_text(held_json.get<double>())
                                                             : number(held_json.get<double>()) + " " + w->what;
                        out.warnings.push_back("Sketch text of " + who + ": compartment " + std::to_string(k + 1) +
                                               " gives " + said + ", an earlier one " + kept + "; " + kept + " holds");
                    }
                });
            });
            std::stable_sort(steps.begin(), steps.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
            for (auto& [key, step] : steps) step();
        }
        out.compartments.push_back(std::move(own));
        out.doors.push_back(door);
    }
    // A run's carcass takes one sink or hob opening: a sink and a hob written
    // in different compartments, the first written (the leftmost) holds. An
    // island's compartments each take their own.
    if (!opening_each && out.whole.sink && out.whole.stove) {
        // The lowest index that has each opening, or none; comparing the two decides which opening
        // holds.
        std::optional<std::size_t> sink_at, stove_at;
        for (std::size_t k = 0; k < out.compartments.size(); ++k) {
            const auto& own = out.compartments[k];
            if (own && own->sink && !sink_at) sink_at = k;
            if (own && own->stove && !stove_at) stove_at = k;
        }
        if (sink_at && stove_at && *sink_at != *stove_at) {
            const bool sink_holds = *sink_at < *stove_at;
            // With a sink in index 0 and a hob in index 2 the sink holds, and the warning counts
            // from one: the hob of compartment 3 is not built.
            const std::size_t held = sink_holds ? *sink_at : *stove_at, dropped = sink_holds ? *stove_at : *sink_at;
            out.warnings.push_back("Sketch text of " + who + ": the " + (sink_holds ? "hob (ST)" : "sink (SINK)") +
                                   " of compartment " + std::to_string(dropped + 1) + " is not built: one carcass " +
                                   "takes one sink or hob opening, and the " + (sink_holds ? "sink" : "hob") +
                                   " of compartment " + std::to_string(held + 1) +
                                   " holds (draw that compartment as a cabinet of its own)");
            auto drop = [&](Codes& c) {
                if (sink_holds)
                    c.stove.reset(), c.stove_w_cm.reset();
                else
                    c.sink.reset(), c.sink_w_cm.reset();
            };
            // The opening leaves the shared record and every compartment, or a second hob further
            // along would bring it back.
            drop(out.whole);
            for (auto& own : out.compartments)
                if (own) drop(*own);
        }
    }
    // A carcass takes one bowl and one hob: the same written again in a
    // later compartment of that carcass is not cut there, and the first
    // (the leftmost) holds. The later compartment keeps the rest of its
    // codes (a stove's drawers). A gap parts the carcass: each part takes
    // its own.
    constexpr std::size_t NONE = static_cast<std::size_t>(-1);
    // Sinks and hobs are gone through separately, so a sink never displaces a hob in this step.
    for (const bool sink : {true, false}) {
        std::size_t held = NONE;
        for (std::size_t k = 0; k < out.compartments.size(); ++k) {
            // A compartment listed as a gap ends the current carcass: sinks in 0 and 2 both stay
            // when 1 is a gap, and without the gap the one in 2 is dropped.
            if (std::find(gaps.begin(), gaps.end(), k) != gaps.end()) {
                held = NONE;
                continue;
            }
            auto& own = out.compartments[k];
            if (!own || !(sink ? own->sink : own->stove).value_or(false)) continue;
            if (held == NONE) {
                held = k;
                continue;
            }
            const std::string what = sink ? "sink" : "hob";
            out.warnings.push_back("Sketch text of " + who + ": the " + (sink ? "sink (SINK)" : "hob (ST)") +
                                   " of compartment " + std::to_string(k + 1) + " is not built: one carcass takes one " +
                                   what + ", and the " + what + " of compartment " + std::to_string(held + 1) +
                                   " holds" +
                                   (opening_each ? "" : " (draw that compartment as a cabinet of its own)"));
            if (sink)
                own->sink.reset(), own->sink_w_cm.reset();
            else
                own->stove.reset(), own->stove_w_cm.reset();
            // The width built is the one that holds.
            const auto& first = out.compartments[held];
            // The shared width may have come from the compartment that just lost its opening. With
            // "SINK" first and "SINK600" later the merge took 60.0 from the later one; here it
            // goes back to unset, as the first sink gave no width.
            if (sink)
                out.whole.sink_w_cm = first ? first->sink_w_cm : std::nullopt;
            else
                out.whole.stove_w_cm = first ? first->stove_w_cm : std::nullopt;
        }
    }
    return out;
}

// Picks the texts that lie on a profile by turning each position into distances along its width,
// its depth and its normal. The plain dot products give true coordinates only when the two
// directions stand square to each other.
std::vector<std::string> own_texts(const Footprint& fp, const std::vector<PlacedText>& texts) {
    std::vector<std::string> out;
    const Vec3 w = unit(fp.wdir, "the width direction");
    const Vec3 d = unit(fp.ddir, "the depth direction");
    const Vec3 n = cross(w, d);
    for (const auto& t : texts) {
        const Vec3 rel = sub(t.pos, fp.origin);
        const double s = dot(rel, w), u = dot(rel, d), h = dot(rel, n);
        // The limits are strict, so a text exactly on an edge belongs to neither of two profiles
        // that share it. A text off the plane by more than Z_TOL is left out.
        if (s > 0 && s < fp.width && u > 0 && u < fp.depth && std::abs(h) <= Z_TOL) out.push_back(t.text);
    }
    return out;
}

SquareFrame square_frame(const Vec3& wdir, const Vec3& ddir, const Vec3& up, const ProfileRef& where) {
    const Vec3 u = unit(up, "the up direction");
    const Vec3 w0 = unit(wdir, "the width direction");
    const Vec3 d0 = unit(ddir, "the depth direction");
    // Takes away the part of the width that runs along the up direction. What remains lies in the
    // plane square to it and sets the built width direction, to which the depth is then fitted.
    const Vec3 wp = sub(w0, scaled(u, dot(w0, u)));
    if (norm(wp) < 1e-9) throw std::invalid_argument("square_frame: the width direction runs along the up direction");
    SquareFrame f;
    f.wdir = unit(wp, "the width direction");
    // Square to both by construction and already of unit length. A width along x with z up gives a
    // depth along y.
    f.ddir = cross(u, f.wdir);
    const Vec3 dp = sub(d0, scaled(u, dot(d0, u)));
    if (norm(dp) < 1e-9) throw std::invalid_argument("square_frame: the depth direction runs along the up direction");
    const Vec3 dn = unit(dp, "the depth direction");
    // The cosine between the drawn depth, laid into the plane, and the square one; near zero means
    // that width and depth run along the same line and span no area.
    const double c = dot(dn, f.ddir);
    if (std::abs(c) < 1e-9) throw std::invalid_argument("square_frame: the depth direction runs along the width");
    // The depth was drawn towards the other side. The built direction is not turned round; the
    // flag tells the caller.
    f.mirrored = c < 0;
    // The absolute value measures a mirrored frame like any other, and the cap at 1.0 keeps a
    // rounding error from turning acos into NaN. A depth drawn at 80 degrees to the width gives
    // 10.
    f.off_square_deg = std::acos(std::min(1.0, std::abs(c))) * 180.0 / kPi;
    // The share of the drawn depth that counts along the square direction: an edge of 60 cm drawn
    // 30 degrees off square reaches 60 times 0.866, about 52 cm. It uses the depth before it is
    // laid into the plane, so a tilt along the up direction shortens it too.
    f.depth_factor = std::abs(dot(d0, f.ddir));
    // A smaller deviation is squared without a warning, though off_square_deg still carries it.
    if (f.off_square_deg > SQUARE_WARN_DEG) {
        char buf[32];
        std::snprintf(buf, sizeof buf, "%.1f", f.off_square_deg);
        f.warning = "The frame of " + describe(where) + " is drawn " + buf +
                    " degrees off square; it is built square, its width kept";
    }
    return f;
}

}  // namespace morvel::sketch_codes
