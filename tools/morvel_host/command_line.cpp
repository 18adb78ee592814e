/*
 * Turns a usage line into lists of arguments and options, holds a command line against them, and
 * answers with one line of text that is empty when everything fits. check_arguments works on the
 * Usage that read_usage returns: it settles the options first, then the number of plain words,
 * then whether existing paths are files or folders, and stops at the first thing wrong. The output
 * checks stand apart from the grammar, for a subcommand to ask before it writes. Nothing is kept
 * between calls.
 */
#include "command_line.h"

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <system_error>

#include "util/files.h"
#include "util/text.h"

namespace driver {

namespace {

namespace fs = std::filesystem;

// A lone dash and an empty word count as plain arguments. A word like -5 counts as an option
// unless it was already consumed as an option's value.
bool is_option(const std::string& a) { return a.size() > 1 && a[0] == '-'; }

// Needs at least one capital and no small letter: N and X,Y,Z pass, simple|library does not. The
// characters go in as unsigned char because isupper and islower are undefined for negative values.
bool is_capitals(const std::string& w) {
    return std::any_of(w.begin(), w.end(), [](unsigned char c) { return std::isupper(c); }) &&
           std::none_of(w.begin(), w.end(), [](unsigned char c) { return std::islower(c); });
}

// "a, b or c"
std::string either(const std::vector<std::string>& words, const std::string& last = " or ") {
    std::string s;
    // The first word is tested before the last one, so a single word, which is both, gets no
    // joiner.
    for (std::size_t i = 0; i < words.size(); ++i)
        s += (i == 0 ? "" : i + 1 == words.size() ? last : ", ") + words[i];
    return s;
}

// The arguments as the usage line writes them: "DESIGN OUTDIR".
std::string order_of(const Usage& u) {
    std::vector<std::string> names;
    for (const auto& a : u.arguments) names.push_back(a.name + (a.repeats ? "..." : ""));
    return util::join(names, " ");
}

// Goes by the start of the name, so DESIGN.morvel.json and FILE.json match as well.
bool reads_a_file(const std::string& name) {
    return util::startswith(name, "DESIGN") || util::startswith(name, "FILE") || util::startswith(name, "FRAME");
}

// A file given where a folder goes, or a folder where a file goes.
std::string kind_error(const Usage& u, const UsageArgument& a, const std::string& value) {
    std::error_code ec;
    const auto st = fs::status(value, ec);
    // A path that is absent or cannot be examined is no error of kind, so it passes here.
    if (ec || !fs::exists(st)) return "";
    // Two or more arguments may have been swapped: their order is said.
    const std::string order = u.arguments.size() > 1 ? " (the order is " + order_of(u) + ")" : "";
    // Has to come before the test for names starting with OUT, which OUTDIR also matches: there an
    // existing output folder would be refused.
    if (a.name == "OUTDIR") {
        if (!fs::is_directory(st)) return "OUTDIR " + value + " is a file, not a folder" + order;
        return "";
    }
    if ((reads_a_file(a.name) || util::startswith(a.name, "OUT")) && fs::is_directory(st))
        return a.name + " " + value + " is a folder, not a file" + order;
    return "";
}

}  // namespace

// Files the words one by one. From "appliances OUTDIR [--style simple|library]" come the
// subcommand appliances, the argument OUTDIR and the option --style with the single value word
// simple|library.
Usage read_usage(const std::string& usage) {
    Usage u;
    std::vector<std::string> words = util::split(usage, " ");
    words.erase(std::remove(words.begin(), words.end(), std::string()), words.end());
    if (words.empty()) return u;
    u.subcommand = words[0];
    bool in_brackets = false;
    for (std::size_t i = 1; i < words.size(); ++i) {
        std::string w = words[i];
        const bool opens = util::startswith(w, "[");
        if (opens) w.erase(0, 1), in_brackets = true;
        const bool closes = !w.empty() && w.back() == ']';
        if (closes) w.pop_back();
        if (util::startswith(w, "--")) {
            u.options.push_back({w, {}, false});
        } else if (w == "...") {
            // Inside an option's bracket the dots belong to that option, elsewhere to the argument
            // before them.
            if (!u.options.empty() && in_brackets && !opens) u.options.back().repeats = true;
            else if (!u.arguments.empty()) u.arguments.back().repeats = true;
        } else if (in_brackets && !u.options.empty() && !opens) {
            // A word that opens its own bracket is not a value, so [OUT.json] after an option is
            // still filed as an argument.
            u.options.back().values.push_back(w);
        } else {
            // Optional only when the bracket opens and closes around this one word. FRAME... is
            // stored as FRAME with repeats set.
            UsageArgument a{w, opens && closes, false};
            if (util::endswith(a.name, "...")) a.name.resize(a.name.size() - 3), a.repeats = true;
            u.arguments.push_back(a);
        }
        // Cleared only after the word is filed, because the word carrying the closing bracket
        // still belongs to the option.
        if (closes) in_brackets = false;
    }
    return u;
}

std::string check_arguments(const Usage& u, const std::vector<std::string>& args) {
    std::vector<std::string> given;
    std::vector<std::string> seen;  // the options given so far
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        if (!is_option(a)) {
            given.push_back(a);
            continue;
        }
        const auto opt = std::find_if(u.options.begin(), u.options.end(), [&](const UsageOption& o) { return o.name == a; });
        if (opt == u.options.end()) {
            std::vector<std::string> names;
            for (const auto& o : u.options) names.push_back(o.name);
            return "unknown option " + a + " (" + u.subcommand + " takes " +
                   (names.empty() ? std::string("no option") : either(names)) + ")";
        }
        // An option given twice: which of the two was meant is not for the
        // command to guess (one that takes a list adds to it).
        if (!opt->repeats && std::find(seen.begin(), seen.end(), a) != seen.end())
            return a + " is given more than once: give it once";
        seen.push_back(a);
        for (const std::string& v : opt->values) {
            // Only a double dash counts as a missing value, so a negative number or point can be
            // given.
            if (i + 1 >= args.size() || util::startswith(args[i + 1], "--"))
                return a + " needs a value (" + (is_capitals(v) ? v : either(util::split(v, "|"))) + ")";
            const std::string& got = args[++i];
            if (!is_capitals(v)) {
                const auto choices = util::split(v, "|");
                if (std::find(choices.begin(), choices.end(), got) == choices.end())
                    return a + ": '" + got + "' is not one of " + either(choices);
            }
        }
        // Steps over the further values without checking them, so that they are not counted as
        // plain arguments.
        if (opt->repeats)
            while (i + 1 < args.size() && !util::startswith(args[i + 1], "--")) ++i;
    }
    std::size_t least = 0, most = 0;
    bool open_ended = false;
    for (const auto& a : u.arguments) {
        if (!a.optional) ++least;
        ++most;
        open_ended = open_ended || a.repeats;
    }
    if (given.size() < least) {
        std::size_t k = 0;
        // k counts the required arguments only. With DESIGN and OUTDIR required and one word
        // given, DESIGN is passed at k = 0 and OUTDIR is named at k = 1.
        for (const auto& a : u.arguments)
            if (!a.optional && k++ == given.size()) return "no " + a.name + " given";
    }
    // The case of no arguments is split off because back() needs a non-empty list.
    if (!open_ended && given.size() > most)
        return most == 0 ? u.subcommand + " takes no argument: " + given[0] + " is one too many"
                         : "more than one " + u.arguments.back().name + " given (" + given[most] + " is one too many)";
    for (std::size_t i = 0; i < given.size(); ++i) {
        // Words beyond the list belong to the last, repeating argument: for OUTDIR FRAME... the
        // third word, i = 2, is checked as FRAME. The list cannot be empty here, since any word
        // given to a subcommand without arguments was refused above.
        const UsageArgument& a = u.arguments[std::min(i, u.arguments.size() - 1)];
        // An empty word names no file or folder at all (a variable left unset).
        if (given[i].empty() && (reads_a_file(a.name) || util::startswith(a.name, "OUT")))
            return "no " + a.name + " given (an empty argument)";
        if (const std::string e = kind_error(u, a, given[i]); !e.empty()) return e;
    }
    return "";
}

std::string refuse_output_file(const std::string& name, const fs::path& path) {
    const std::string kind = util::not_a_regular_file(path);
    if (kind.empty()) return "";
    return name + " " + path.string() + " is " + kind + ", not a regular file: choose another " + name;
}

bool is_same_file(const fs::path& input, const fs::path& output) {
    std::error_code ec;
    // When both exist the file system decides, so a link to the input is recognised as the input.
    if (fs::exists(input, ec) && fs::exists(output, ec)) return fs::equivalent(input, output, ec) && !ec;
    const fs::path a = fs::weakly_canonical(fs::absolute(input, ec), ec);
    const fs::path b = fs::weakly_canonical(fs::absolute(output, ec), ec);
    return !ec && a == b;
}

std::string refuse_output_on_input(const std::string& input_name, const fs::path& input, const std::string& output_name,
                                   const fs::path& output_arg, const fs::path& output) {
    if (!is_same_file(input, output)) return "";
    // For a folder the user typed output_arg, but the clash is with a file inside it, so that
    // file's name is added.
    const std::string what = output_name == "OUTDIR" ? " with its " + output.filename().string() : "";
    return output_name + " " + output_arg.string() + " would replace " + input_name + " " + input.string() + what +
           ": choose another " + output_name;
}

}  // namespace driver
