// The one reader of every subcommand's arguments. A subcommand's usage line
// is its grammar ("build DESIGN OUTDIR", "appliances OUTDIR [--style
// simple|library]", "render OUTDIR FRAME..."), read here before the
// subcommand runs, so that every subcommand answers a wrong command line in
// the same words:
//  - an option it does not take is named ("unknown option --unit");
//  - too few or too many arguments name what it needs, and an empty one
//    is none ("no OUTDIR given (an empty argument)");
//  - an option's value outside its choices names them, and an option given
//    twice is refused (one that takes a list, `X,Y,Z ...`, may be given again);
//  - DESIGN, FILE or FRAME given a folder, or OUTDIR given a file, says so
//    (arguments swapped), before anything is made.
// Words in capitals are arguments (`NAME...` one or more, `[NAME]` one that
// may be left out); an option's lower-case value words, split at `|`, are its
// choices, a value in capitals any text, and `...` after it more of them.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace driver {

struct UsageOption {
    std::string name;                  // "--style"
    std::vector<std::string> values;   // its value words, as written: {"simple|library"}, {"N"}, {}
    bool repeats = false;              // "X,Y,Z ..." takes values up to the next option
};

struct UsageArgument {
    std::string name;  // "DESIGN", "OUTDIR", "OUT.json"
    bool optional = false;
    bool repeats = false;
};

struct Usage {
    std::string subcommand;
    std::vector<UsageArgument> arguments;
    std::vector<UsageOption> options;
};

// The grammar of a usage line.
Usage read_usage(const std::string& usage);

// What is wrong with `args` for `usage` (one line, without the
// "morvel-host SUB: " in front), or "" when they fit. Looks at the file
// system only to tell files from folders.
std::string check_arguments(const Usage& usage, const std::vector<std::string>& args);

// The line refusing `path` as the output file `name` ("OUT.json", "FILE")
// when something other than a regular file stands there (a device, a FIFO, a
// socket, a symbolic link, a folder), or "" when it is absent or a regular
// file: "OUT.json /dev/full is a character device, not a regular file: choose
// another OUT.json". An output is never written over what is not a file.
std::string refuse_output_file(const std::string& name, const std::filesystem::path& path);

// Whether writing `output` would replace `input`: the same file on disk,
// however the two are spelt.
bool is_same_file(const std::filesystem::path& input, const std::filesystem::path& output);

// The line refusing a run whose output `output` would replace its input
// `input`, or "" when it would not: "OUTDIR D would replace DESIGN
// D/kitchen.morvel.json with its kitchen.morvel.json: choose another OUTDIR".
std::string refuse_output_on_input(const std::string& input_name, const std::filesystem::path& input,
                                   const std::string& output_name, const std::filesystem::path& output_arg,
                                   const std::filesystem::path& output);

}  // namespace driver
