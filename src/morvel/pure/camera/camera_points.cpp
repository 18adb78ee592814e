/*
 * Keeps the picked camera points and their aims in a JSON file in the settings folder and reads
 * them back. Saving turns the rows into finished JSON text first and only then writes the file, so
 * a bad coordinate is refused before the disk is touched. Loading checks size, encoding and
 * structure in that order and yields either the complete content or an empty result. Bad rows and
 * bad content are reported through the optional reason text, which stays untouched on success.
 */
#include "morvel/pure/camera/camera_points.h"

#include <cmath>
#include <exception>
#include <stdexcept>
#include <system_error>

#include "util/clock.h"
#include "util/error_trail.h"
#include "util/files.h"
#include "util/json.h"
#include "util/numeric.h"
#include "util/paths.h"
#include "util/pyvalue.h"
#include "util/text.h"

namespace morvel::camera {

namespace fs = std::filesystem;

namespace {

// A coordinate is either a number or text that still has to be parsed. Infinity and NaN are
// refused in both forms, because JSON has no number for them.
double coordinate_value(const Coordinate& c) {
    double v;
    if (const double* d = std::get_if<double>(&c.value)) {
        v = *d;
    } else {
        const auto parsed = util::parse_float(std::get<std::string>(c.value));
        if (!parsed) throw std::invalid_argument("the coordinate " + util::repr(std::get<std::string>(c.value)) +
                                                 " holds no number");
        v = *parsed;
    }
    if (!std::isfinite(v)) throw std::invalid_argument("the coordinate " + util::repr(v) + " is not a finite number");
    return v;
}

// Rows of any length are written, though reading keeps only those with three coordinates. An error
// carries the list name and row index, such as "points[2]".
util::OrderedJson rows_json(const PointRows& rows, const char* what) {
    util::OrderedJson out = util::OrderedJson::array();
    for (std::size_t i = 0; i < rows.size(); ++i) {
        util::OrderedJson row = util::OrderedJson::array();
        for (const Coordinate& c : rows[i]) {
            const double v = util::with_context(std::string(what) + "[" + std::to_string(i) + "]",
                                                [&] { return coordinate_value(c); });
            // Four decimals are kept: 12.34567 is stored as 12.3457.
            row.push_back(util::round_half_even(v, 4));
        }
        out.push_back(std::move(row));
    }
    return out;
}

// Lets plain points go through the same checks and rounding as typed ones.
PointRows rows_of(const std::vector<Vec3>& pts) {
    PointRows out;
    for (const Vec3& p : pts) out.push_back({p[0], p[1], p[2]});
    return out;
}

// The three-coordinate entries of a points or aims member (entries of
// another length are skipped unread); throws for a member that is no list,
// an entry that is no list, or a coordinate of a kept entry that is no
// finite number.
std::vector<Vec3> read_rows(const util::OrderedJson& doc, const char* key) {
    std::vector<Vec3> out;
    const auto it = doc.find(key);
    // A missing member counts as an empty list, not as an error.
    if (it == doc.end()) return out;
    if (!it->is_array()) throw std::runtime_error(std::string(key) + ": expected a list of points");
    for (std::size_t i = 0; i < it->size(); ++i) {
        const auto& row = (*it)[i];
        // The index is the entry's place in the file. Kept entries move up past skipped ones, so
        // it can be higher than the place in the result.
        const std::string where = std::string(key) + "[" + std::to_string(i) + "]";
        if (!row.is_array()) throw std::runtime_error(where + ": expected a list of coordinates");
        if (row.size() != 3) continue;
        Vec3 p{};
        for (std::size_t k = 0; k < 3; ++k) {
            // Text such as "12" is refused here although saving accepts it, because saving has
            // already turned it into a number.
            if (!row[k].is_number()) throw std::runtime_error(where + ": a coordinate is not a number");
            p[k] = row[k].get<double>();
            if (!std::isfinite(p[k])) throw std::runtime_error(where + ": a coordinate is not finite");
        }
        out.push_back(p);
    }
    return out;
}

// Accepts whatever type the member has and turns it into text, so an odd time stamp doesn't cost
// the user the points. Whole numbers, lists and objects fall through to compact JSON.
std::string saved_text(const util::OrderedJson& doc) {
    const auto it = doc.find("saved");
    if (it == doc.end()) return "";
    if (it->is_string()) return it->get<std::string>();
    if (it->is_boolean()) return it->get<bool>() ? "True" : "False";
    if (it->is_null()) return "None";
    if (it->is_number_float()) return util::repr(it->get<double>());
    return util::compact_json(*it);
}

}  // namespace

fs::path settings_dir() { return util::settings_dir(true); }

fs::path points_path() { return settings_dir() / std::string(POINTS_FILE); }

bool save_points(const PointRows& points, const PointRows& aims, const std::string& label, std::string* why) {
    std::string text;
    // Everything that can reject the input happens in this block, before the write, so a refused
    // save leaves an existing file as it was.
    try {
        util::OrderedJson rec = util::OrderedJson::object();
        rec["schema"] = 1;
        rec["saved"] = util::local_time_text("%Y-%m-%d %H:%M");
        // The label is stored in the file but isn't part of what loading returns.
        rec["label"] = label;
        rec["points"] = rows_json(points, "points");
        rec["aims"] = rows_json(aims, "aims");
        text = util::indented_json(rec, 2);
    } catch (const std::exception&) {
        if (why) *why = "the camera points were not saved: " + util::current_trace();
        return false;
    }
    const fs::path path = points_path();
    const util::WriteResult w = util::atomic_write(path, text);
    // A failed write comes back as a result with its own error text, not as an exception, so it is
    // handled apart from the block above.
    if (!w) {
        if (why) *why = "the camera points were not saved to " + path.string() + ": " + w.error;
        return false;
    }
    return true;
}

bool save_points(const std::vector<Vec3>& points, const std::vector<Vec3>& aims, const std::string& label,
                 std::string* why) {
    return save_points(rows_of(points), rows_of(aims), label, why);
}

SavedPoints load_points(std::string* why) {
    const fs::path path = points_path();
    std::error_code ec;
    // No file yet is a normal state: the result is empty and no reason is given. The error code
    // form keeps a failed lookup from throwing, and that ends here too.
    if (!fs::exists(path, ec)) return {};
    try {
        const auto size = fs::file_size(path, ec);
        // Checked first so that an oversized file isn't read into memory. If the size can't be
        // found, reading goes on and the second check, on the text itself, decides.
        if (!ec && size > MAX_POINTS_FILE_BYTES)
            throw std::runtime_error("the file is larger than " + std::to_string(MAX_POINTS_FILE_BYTES) + " bytes");
        const std::string text = util::read_file(path);
        if (text.size() > MAX_POINTS_FILE_BYTES)
            throw std::runtime_error("the file is larger than " + std::to_string(MAX_POINTS_FILE_BYTES) + " bytes");
        if (!util::utf8_valid(text)) throw std::runtime_error("the file is not UTF-8 text");
        // The depth limit leaves ample room: a saved file nests three levels, the object, a list
        // and a row.
        const util::OrderedJson doc = util::parse_json(text, {.reject_bom = true, .max_depth = 16});
        if (!doc.is_object()) throw std::runtime_error("the file holds no JSON object");
        // Filled locally, so an error in the aims also drops points already read and the caller
        // gets no half-loaded result.
        SavedPoints out;
        out.points = read_rows(doc, "points");
        out.aims = read_rows(doc, "aims");
        out.saved = saved_text(doc);
        return out;
    } catch (const std::exception&) {
        if (why) *why = "the saved camera points in " + path.string() + " were not read: " + util::current_trace();
        return {};
    }
}

}  // namespace morvel::camera
