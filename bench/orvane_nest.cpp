// orvane-nest: the nesting engine's command-line front for measurement.
//
//   orvane-nest [PARTS.csv|-] --sheet WxH [--gap G] [--margin M] [--attempts N]
//               [--packer maxrects|cnc|guillotine] [--no-rotation] [--time-limit S]
//
// The part list holds CSV rows `width,height,quantity,may_rotate[,name]`
// (a byte-order mark and quoted fields as spreadsheets write them); blank
// lines and lines starting with '#' are skipped. Standard input is read for
// `-`, or when no file is named and standard input is not a terminal. Prints
// one JSON object: boards, lower_bound, placements, seconds, timed_out and
// sheets, each sheet an object {parts, cuts}: the placed parts in the
// packer's own frame (before upright turning) and the board's numbered cuts
// (seq, kind, axis, pos, span; empty for the MaxRects packer). `cnc` is the
// MaxRects packer's other name. A search ended by the time limit says so on
// stderr. Bad input gets a message on stderr and exit status 2: a command
// line that cannot be read its reason and the usage, a part list that cannot
// be read or nested as given its reason alone; no layout exits 1.
#include <unistd.h>

#include <iostream>
#include <string>
#include <vector>

#include "nest_front.h"

int main(int argc, char** argv) {
    return nest_front::run(std::vector<std::string>(argv + 1, argv + argc), std::cin, ::isatty(STDIN_FILENO) != 0,
                           std::cout, std::cerr);
}
