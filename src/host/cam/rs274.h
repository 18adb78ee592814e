// The stand-in post processor's writer: standard RS-274 from the host's
// toolpaths, without the host. What it writes, in order: "%"; the program
// number and comment as comments; G17 G90 G40 G49 G80; G21 (G20 for inches);
// per tool block the rise to the clearance height, "T<n> M6", "G43 H<n>" and
// "M3 S<rpm>"; the moves (G0 rapids, G1 lines, G2/G3 arcs and helices with
// I and J from their start) with F words, coordinates to 4 decimals; M5, M30
// and "%". Comments are ASCII without parentheses, so nothing in a name can
// end a comment early or start a line of its own. Work coordinates and
// centimetres in, millimetres or inches out.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "host/cam/motion.h"

namespace host::cam::detail {

// One operation of a program: its toolpath and the tool that cuts it.
struct PostedOperation {
    std::string name;
    const void* tool = nullptr;  // identity: a new tool block starts where it changes
    std::int64_t tool_number = 0;
    double spindle_rpm = 0;
    motion::Feeds feeds;   // cm/min
    double clearance = 0;  // cm, work coordinates
    const motion::Toolpath* path = nullptr;
};

struct PostedProgram {
    std::string number;   // the program's name or number
    std::string comment;  // may be empty: no comment line then
    bool inches = false;
    std::vector<PostedOperation> operations;
};

// The whole file. Throws HostError(Failed) for what no machine could run: no
// operation, a tool number outside 1..99999, no spindle speed or feed, a
// coordinate that is not finite.
std::string write_rs274(const PostedProgram& program);

// A text as a comment's content: printable ASCII only; "(" and ")" become
// "[" and "]", control characters blanks, a few common signs their ASCII
// spelling (Ø → "D", × → "x", ° → "deg"), any other character "?"; at most
// 200 characters.
std::string comment_text(std::string_view utf8);

}  // namespace host::cam::detail
