#include "host/cam/rs274.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <sstream>

#include "host/base.h"
#include "util/format.h"
#include "util/text.h"

namespace host::cam::detail {

namespace {

constexpr double kPi = 3.14159265358979323846;

[[noreturn]] void refuse(const std::string& why) { throw HostError(ErrorKind::Failed, "cannot post: " + why); }

// A value as it is written: 4 decimals, never "-0.0000".
double rounded(double v) {
    const double r = std::round(v * 1e4) / 1e4;
    return r == 0 ? 0.0 : r;
}
std::string num(double v) { return util::fixed(rounded(v), 4); }

struct Writer {
    std::ostringstream out;
    bool inches = false;
    // Where the tool stands, as written (output units, rounded); unknown at
    // the start, and its height unknown after a tool change (the new tool's
    // length offset applies).
    bool xy_known = false, z_known = false;
    double x = 0, y = 0, z = 0;

    double scale() const { return inches ? 1.0 / 2.54 : 10.0; }
    double out_of(double cm) const { return rounded(cm * scale()); }
    std::string feed(double cm_per_min) const {
        return util::fixed(cm_per_min * scale(), inches ? 2 : 1);
    }
    void line(const std::string& s) { out << s << "\n"; }

    void rapid_z(double zo) {
        line("G0 Z" + num(zo));
        z = rounded(zo), z_known = true;
    }
    void rapid_xy(double xo, double yo) {
        line("G0 X" + num(xo) + " Y" + num(yo));
        x = rounded(xo), y = rounded(yo), xy_known = true;
    }
    // To (xo, yo, zo) at rapid speed, sideways only at the higher of the
    // two heights.
    void link(double xo, double yo, double zo) {
        const bool same_xy = xy_known && x == xo && y == yo;
        if (!z_known || !xy_known || zo > z) {
            if (!z_known || zo != z) rapid_z(zo);
            if (!same_xy) rapid_xy(xo, yo);
        } else {
            if (!same_xy) rapid_xy(xo, yo);
            if (zo != z) rapid_z(zo);
        }
    }
    void move_to(const char* word, double xo, double yo, double zo, const std::string& tail) {
        line(std::string(word) + " X" + num(xo) + " Y" + num(yo) + " Z" + num(zo) + tail);
        x = rounded(xo), y = rounded(yo), z = rounded(zo), xy_known = z_known = true;
    }
    // An arc (or helix) piece from where the tool stands to (ex, ey, ez)
    // about (cx, cy), all in output units. One that rounds to no length or
    // no radius is a line: an arc whose ends coincide would be a full turn.
    void arc_piece(bool ccw, double ex, double ey, double ez, double cx, double cy, const std::string& f) {
        const double rex = rounded(ex), rey = rounded(ey), rcx = rounded(cx), rcy = rounded(cy);
        const double r0 = std::hypot(x - rcx, y - rcy), r1 = std::hypot(rex - rcx, rey - rcy);
        if ((rex == x && rey == y) || r0 < 1e-3 || r1 < 1e-3) {
            move_to("G1", ex, ey, ez, " F" + f);
            return;
        }
        line(std::string(ccw ? "G3" : "G2") + " X" + num(rex) + " Y" + num(rey) + " Z" + num(ez) + " I" +
             num(rcx - x) + " J" + num(rcy - y) + " F" + f);
        x = rex, y = rey, z = rounded(ez);
    }
};

bool finite3(const motion::V3& p) { return std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(p.z); }

}  // namespace

std::string comment_text(std::string_view utf8) {
    std::string s;
    for (const char32_t c : util::utf8_decode(utf8)) {
        if (s.size() >= 200) break;
        if (c == '(') s += '[';
        else if (c == ')') s += ']';
        else if (c >= 0x20 && c < 0x7F) s += static_cast<char>(c);
        else if (c < 0x20 || c == 0x7F || (c >= 0x80 && c < 0xA0)) s += ' ';
        else if (c == 0xD8 || c == 0xF8 || c == 0x2300) s += 'D';
        else if (c == 0xD7) s += 'x';
        else if (c == 0xB0) s += "deg";
        else if (c == 0x2013 || c == 0x2014) s += '-';
        else s += '?';
    }
    if (s.size() > 200) s.resize(200);
    // A comment that opens with a word and a comma is a command to some
    // controllers (LinuxCNC's MSG, LOG, LOGOPEN, PROBEOPEN, ...): such a
    // text is written after a dash, so it stays a plain comment.
    std::size_t k = s.find_first_not_of(' ');
    if (k != std::string::npos && std::isalpha(static_cast<unsigned char>(s[k]))) {
        while (k < s.size() && std::isalnum(static_cast<unsigned char>(s[k]))) ++k;
        while (k < s.size() && s[k] == ' ') ++k;
        if (k < s.size() && s[k] == ',') s = "- " + s;
    }
    return s;
}

std::string write_rs274(const PostedProgram& program) {
    if (program.operations.empty()) refuse("the program has no operation");
    for (const auto& op : program.operations) {
        const std::string who = "'" + op.name + "'";
        if (!op.path) refuse(who + " has no toolpath");
        if (op.tool_number < 1 || op.tool_number > 99999) refuse(who + " uses a tool without a number from 1 to 99999");
        if (!std::isfinite(op.spindle_rpm) || op.spindle_rpm <= 0) refuse(who + " uses a tool without a spindle speed");
        if (!std::isfinite(op.feeds.cutting) || op.feeds.cutting <= 0 || !std::isfinite(op.feeds.plunge) ||
            op.feeds.plunge <= 0)
            refuse(who + " uses a tool without cutting and plunge feeds");
        if (!std::isfinite(op.clearance) || !finite3(op.path->start)) refuse(who + " has a position that is not a number");
        for (const auto& m : op.path->moves)
            if (!finite3(m.end) || !std::isfinite(m.cx) || !std::isfinite(m.cy))
                refuse(who + " has a position that is not a number");
    }

    Writer w;
    w.inches = program.inches;
    w.line("%");
    w.line("(Program " + comment_text(program.number) + ")");
    if (!program.comment.empty()) w.line("(" + comment_text(program.comment) + ")");
    w.line("G17 G90 G40 G49 G80");
    w.line(program.inches ? "G20" : "G21");
    const void* loaded = nullptr;
    bool first = true;
    for (const auto& op : program.operations) {
        w.line("(" + comment_text(op.name) + ")");
        const double clearance = w.out_of(op.clearance);
        if (first || op.tool != loaded) {
            w.rapid_z(w.z_known ? std::max(w.z, clearance) : clearance);
            w.line("T" + std::to_string(op.tool_number) + " M6");
            w.line("G43 H" + std::to_string(op.tool_number));
            w.line("M3 S" + std::to_string(std::llround(op.spindle_rpm)));
            w.z_known = false;
            loaded = op.tool;
            first = false;
        }
        const auto& path = *op.path;
        w.link(w.out_of(path.start.x), w.out_of(path.start.y), w.out_of(path.start.z));
        motion::V3 from = path.start;  // centimetres, as the toolpath has it
        for (const auto& m : path.moves) {
            const std::string f = w.feed(m.feed == motion::Feed::Plunge ? op.feeds.plunge : op.feeds.cutting);
            const double s = w.scale();
            switch (m.kind) {
                case motion::MoveKind::Rapid:
                    w.move_to("G0", m.end.x * s, m.end.y * s, m.end.z * s, "");
                    break;
                case motion::MoveKind::Line:
                    w.move_to("G1", m.end.x * s, m.end.y * s, m.end.z * s, " F" + f);
                    break;
                case motion::MoveKind::ArcCW:
                case motion::MoveKind::ArcCCW: {
                    // Arcs of more than half a turn go in two pieces: a
                    // controller reads an arc's ends and centre, and two
                    // ends that meet after rounding would make a full turn.
                    const bool ccw = m.kind == motion::MoveKind::ArcCCW;
                    const double sweep = motion::arc_sweep(from, m);
                    const int pieces = sweep > kPi + 1e-9 ? 2 : 1;
                    const double r = std::hypot(from.x - m.cx, from.y - m.cy);
                    const double a0 = std::atan2(from.y - m.cy, from.x - m.cx);
                    for (int k = 1; k <= pieces; ++k) {
                        double ex = m.end.x, ey = m.end.y, ez = m.end.z;
                        if (k < pieces) {
                            const double t = static_cast<double>(k) / pieces;
                            const double a = a0 + (ccw ? 1 : -1) * sweep * t;
                            ex = m.cx + r * std::cos(a), ey = m.cy + r * std::sin(a);
                            ez = from.z + (m.end.z - from.z) * t;
                        }
                        w.arc_piece(ccw, ex * s, ey * s, ez * s, m.cx * s, m.cy * s, f);
                    }
                    break;
                }
            }
            from = m.end;
        }
    }
    w.line("M5");
    w.line("M30");
    w.line("%");
    return w.out.str();
}

}  // namespace host::cam::detail
