// orvane-nest's command line and job (nest_front.h), as a function of its
// arguments and streams so that the fuzz targets and the tests run it in
// the same process.
#include "nest_front.h"

#include <cmath>
#include <iostream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "orvane/dense_fill.h"
#include "orvane/saw_stages.h"
#include "util/clock.h"
#include "util/files.h"
#include "util/json.h"

namespace nest_front {

namespace {

// Goes to to_out when help is asked for, and to to_err after the reason when a UsageError ends the
// run.
constexpr const char* kUsage =
    "usage: orvane-nest [PARTS.csv|-] --sheet WxH [--gap G] [--margin M] [--attempts N]\n"
    "                   [--packer maxrects|cnc|guillotine] [--no-rotation] [--time-limit S]\n";

// A command line that cannot be read: the reason, then the usage.
struct UsageError : std::runtime_error {
    using std::runtime_error::runtime_error;
};
// A part list that cannot be nested as given: the reason alone.
struct DataError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// Passing only means that parse_number accepted the text. Sign, range and finiteness are left to
// the callers, since each option has its own limits.
double number_arg(const std::string& opt, const std::string& text) {
    double v = 0;
    if (!nest_front::parse_number(text, v)) throw UsageError(opt + ": not a number: '" + text + "'");
    return v;
}

}  // namespace

// Returns 0 after a layout or the help text, 1 when the packer gives no sheets for a non-empty
// job, and 2 for every std::exception caught below. Notices and errors go to to_err, so to_out
// carries only the JSON result or the usage text.
int run(const std::vector<std::string>& args, std::istream& in, bool in_is_terminal, std::ostream& to_out,
        std::ostream& to_err) {
    try {
        std::string path = "-";
        bool have_path = false;
        // Has no default: staying empty after the loop is how a missing --sheet is noticed.
        std::optional<std::pair<double, double>> sheet;
        double gap = 0.0, margin = 0.0, time_limit = orvane::layout_hunt::TIME_LIMIT_S;
        int attempts = 24;
        bool rotation = true;
        std::string packer = "maxrects";
        for (std::size_t k = 0; k < args.size(); ++k) {
            const std::string& a = args[k];
            // Advances the loop's own k, so the value is not read again as an argument. It takes
            // the next argument whatever it looks like: in "--gap -1" the -1 reaches the range
            // check below instead of being refused as an unknown option.
            auto value = [&]() -> std::string {
                if (k + 1 >= args.size()) throw UsageError(a + " needs a value");
                return args[++k];
            };
            if (a == "--sheet") {
                const std::string v = value();
                // Splits at the first x of either case: "2800x2070" gives 2800 and 2070. A second
                // x stays in the height's text and is left to number_arg.
                const auto x = v.find_first_of("xX");
                if (x == std::string::npos) throw UsageError("--sheet: expected WxH, got '" + v + "'");
                const double w = number_arg("--sheet", v.substr(0, x));
                const double h = number_arg("--sheet", v.substr(x + 1));
                // Written as !(w > 0) because every comparison with NaN is false: w <= 0 would not
                // catch it.
                if (!(w > 0) || !(h > 0) || !std::isfinite(w) || !std::isfinite(h))
                    throw UsageError("--sheet: sizes must be positive, got '" + v + "'");
                if (w > MAX_SIZE || h > MAX_SIZE)
                    throw UsageError("--sheet: sizes must be at most " + num(MAX_SIZE) + ", got '" + v + "'");
                sheet = {w, h};
            } else if (a == "--gap") {
                gap = number_arg(a, value());
            } else if (a == "--margin") {
                margin = number_arg(a, value());
            } else if (a == "--attempts") {
                const double n = number_arg(a, value());
                // The first test refuses fractions and NaN, and the upper limit also stops
                // infinity, so the cast to int below stays within range. 0 is accepted.
                if (n != std::floor(n) || n < 0 || n > 1e6) throw UsageError("--attempts: expected a whole number 0..1000000");
                attempts = static_cast<int>(n);
            } else if (a == "--packer") {
                packer = value();
            } else if (a == "--no-rotation") {
                rotation = false;
            } else if (a == "--time-limit") {
                time_limit = number_arg(a, value());
                if (time_limit < 0 || !std::isfinite(time_limit)) throw UsageError("--time-limit: expected seconds >= 0");
            } else if (a == "-h" || a == "--help") {
                to_out << kUsage;
                // Returns from inside the loop, so --sheet is not required for help and arguments
                // after it are not looked at; a bad argument before it still throws first.
                return 0;
            } else if (!a.empty() && a[0] == '-' && a != "-") {
                throw UsageError("unknown option " + a);
            } else {
                // A lone "-" lands here too and counts as a given list, which lets standard input
                // be read even from a terminal.
                if (have_path) throw UsageError("more than one part list given");
                path = a;
                have_path = true;
            }
        }
        // The checks from here on wait for the end of the loop, so options may come in any order
        // and a repeated option counts with its last value.
        if (!sheet) throw UsageError("--sheet WxH is required");
        if (packer == "cnc") packer = "maxrects";  // one packer, two names
        if (packer != "maxrects" && packer != "guillotine")
            throw UsageError("--packer: '" + packer + "' is not available (maxrects or cnc, guillotine)");
        if (!std::isfinite(gap) || gap < 0) throw UsageError("--gap must not be negative");
        if (!std::isfinite(margin) || margin < 0) throw UsageError("--margin must not be negative");
        // Beyond any sheet, and so large that the bound's areas would pass a
        // double's range.
        if (gap > MAX_SIZE) throw UsageError("--gap must be at most " + num(MAX_SIZE) + ", got " + num(gap));
        if (margin > MAX_SIZE) throw UsageError("--margin must be at most " + num(MAX_SIZE) + ", got " + num(margin));

        // No file and a terminal on standard input: nobody is going to type a
        // part list, so say what is missing instead of waiting.
        if (!have_path && in_is_terminal)
            throw UsageError("no part list given (name a file, or - to read standard input)");
        std::string text;
        if (path == "-") {
            std::ostringstream ss;
            // Empty input sets the fail bit on ss, but str() still gives an empty string, which
            // parse_parts then judges.
            ss << in.rdbuf();
            text = ss.str();
        } else {
            try {
                text = util::read_file(path);  // a folder is an error, not an empty list
            } catch (const std::exception& e) {
                throw DataError(e.what());
            }
        }
        std::vector<nest_front::PartLine> lines;
        std::string err;
        if (!nest_front::parse_parts(text, lines, err)) throw DataError(path + ": " + err);
        // Summed in 64 bits and compared with the limit before the list is expanded below, so a
        // huge quantity is refused without first allocating a rectangle per piece.
        std::int64_t count = 0;
        for (const auto& p : lines) count += p.quantity;
        if (count > static_cast<std::int64_t>(orvane::layout_hunt::MAX_PARTS))
            throw DataError("the job holds " + std::to_string(count) + " parts; at most " +
                                     std::to_string(orvane::layout_hunt::MAX_PARTS) +
                                     " are nested in one job (split the part list)");
        // The margin comes off both sides: a 2800 x 2070 sheet with margin 10 leaves 2780 x 2050.
        // With margin 1035 the height left is 0, which is refused.
        const double uw = sheet->first - 2 * margin;
        const double uh = sheet->second - 2 * margin;
        if (!(uw > 0) || !(uh > 0)) throw UsageError("the margin leaves no usable board");
        std::vector<orvane::nesting::Rectangle> rects;
        for (const auto& p : lines) {
            // Checked once per line, before its pieces are added, so that the message can name the
            // line in the part list.
            if (!nest_front::fits_board(p, uw, uh, rotation))
                throw DataError("line " + std::to_string(p.line) + ": part '" + p.name + "' (" +
                               nest_front::num(p.w) + " x " + nest_front::num(p.h) +
                               ") is larger than the usable board (" + nest_front::num(uw) + " x " +
                               nest_front::num(uh) + ")");
            // One rectangle per piece, all with the line's name, so a name with quantity 3 can
            // appear three times in the output.
            for (int q = 0; q < p.quantity; ++q) rects.emplace_back(p.w, p.h, p.name, nullptr, p.may_rotate);
        }

        const bool guillotine = packer == "guillotine";
        orvane::layout_hunt::PackRequest req;
        req.rects = std::move(rects);
        // The packer gets the full sheet and the margin separately; uw and uh serve only the
        // checks above.
        req.sheet_width = sheet->first;
        req.sheet_height = sheet->second;
        req.cut_gap = gap;
        req.edge_margin = margin;
        req.rotation_allowed = rotation;
        req.attempts = attempts;
        req.time_limit = time_limit;
        // Only the guillotine packer gets this seed; otherwise the request keeps its own default.
        if (guillotine) req.seed = orvane::saw_stages::DEFAULT_SEED;
        // Read just around the packing, so "seconds" leaves out reading and parsing the list.
        const double t0 = util::clock().monotonic();
        const orvane::layout_hunt::PackResult result = guillotine ? orvane::saw_stages::GuillotinePacker{}.pack(req)
                                                                  : orvane::dense_fill::MaxRectsPacker{}.pack(req);
        const double seconds = util::clock().monotonic() - t0;
        const auto& sheets = result.sheets;
        // With no rectangles asked for, an empty result is no failure: it goes on to be written as
        // 0 boards.
        if (sheets.empty() && !req.rects.empty()) {
            to_err << "orvane-nest: no layout found\n";
            return 1;
        }
        const auto& st = result.stats.search;
        // Running out of time is a notice, not an error: the layout is still written, with
        // timed_out set, and the run returns 0.
        if (st && st->timed_out)
            to_err << "orvane-nest: the time limit of " << nest_front::num(time_limit)
                      << " s ended the search; the layout is the best found by then\n";
        util::OrderedJson out;
        out["boards"] = sheets.size();
        out["lower_bound"] = result.lower_bound;
        // Without search statistics the keys are still written, as 0 here and false for timed_out.
        out["placements"] = st ? st->placements : 0;
        out["seconds"] = seconds;
        out["timed_out"] = st ? st->timed_out : false;
        util::OrderedJson list = util::OrderedJson::array();
        for (const auto& s : sheets) {
            util::OrderedJson parts = util::OrderedJson::array();
            for (const auto& r : s.rectangles) {
                util::OrderedJson o;
                o["name"] = r->name;
                o["x"] = r->x;
                o["y"] = r->y;
                o["width"] = r->width;
                o["height"] = r->height;
                o["rotated"] = r->rotated;
                parts.push_back(std::move(o));
            }
            util::OrderedJson cuts = util::OrderedJson::array();
            // A sheet without a cut list gives an empty "cuts" array, so the key is there for each
            // board. value_or returns a temporary, which the range-for keeps alive for the whole
            // loop.
            for (const auto& c : s.cuts.value_or(std::vector<orvane::nesting::CutRecord>{})) {
                util::OrderedJson o;
                o["seq"] = c.seq;
                o["kind"] = c.kind;
                o["axis"] = c.axis;
                // A cut without a position is written as 0.
                o["pos"] = c.pos.value_or(0.0);
                o["span"] = util::OrderedJson::array({c.span[0], c.span[1]});
                cuts.push_back(std::move(o));
            }
            util::OrderedJson board;
            board["parts"] = std::move(parts);
            board["cuts"] = std::move(cuts);
            list.push_back(std::move(board));
        }
        out["sheets"] = std::move(list);
        // Written only once the whole result is built, so an exception before this leaves no
        // partial JSON on to_out.
        to_out << util::compact_json(out) << "\n";
        return 0;
    } catch (const UsageError& e) {
        // Must stand before the std::exception handler, which would otherwise catch UsageError as
        // well and leave out the usage.
        to_err << "orvane-nest: " << e.what() << "\n" << kUsage;
        return 2;
    } catch (const std::exception& e) {
        // DataError ends here, as does whatever else derived from std::exception the reading or
        // packing throws.
        to_err << "orvane-nest: " << e.what() << "\n";
        return 2;
    }
}

}  // namespace nest_front
