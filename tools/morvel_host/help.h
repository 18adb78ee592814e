// What `morvel-host --help` and `morvel-host SUB --help` print: one table of
// every subcommand (what it does, its arguments and options, what it writes
// and where). The README's subcommand table is checked against it.
#pragma once

#include <string>
#include <vector>

#include "driver.h"

namespace driver {

struct Help {
    std::string name;
    std::string does;    // one line, as the README's table says it
    std::string takes;   // its arguments and options
    std::string writes;  // what it writes and where
};

const std::vector<Help>& help_table();

// The help of one subcommand: its usage line, then a paragraph each for
// what it does, takes and writes (its usage line alone where the table has
// no row for it).
std::string help_of(const Subcommand& s);

// Every subcommand's usage line and the notes that hold across them.
std::string help_of_all(const std::vector<Subcommand>& subs);

}  // namespace driver
