/*
 * Turns the records of a finished shoot into a JSON document and a CSV table and writes both to
 * the output folder. The helpers in the unnamed namespace build the JSON from the bottom up:
 * numbers, vectors, a run, a shot. camera_log_document assembles those pieces, while
 * camera_log_csv makes its rows straight from the same records. Only _write_camera_log touches the
 * disk; the other functions just build values from their arguments.
 */
#include "morvel/imagery/photoshoot_log.h"

#include <cmath>
#include <stdexcept>

#include "morvel/core/log.h"
#include "util/csv.h"
#include "util/files.h"
#include "util/numeric.h"
#include "util/pyvalue.h"
#include "util/text.h"

namespace morvel::photoshoot {

using util::OrderedJson;

namespace {

// A real as the log holds it: null when it is not finite.
OrderedJson num(double x) { return std::isfinite(x) ? OrderedJson(x) : OrderedJson(nullptr); }
// An absent value and one that is not finite both end as null, so the log does not tell the two
// apart.
OrderedJson num(std::optional<double> x) { return x ? num(*x) : OrderedJson(nullptr); }
// The finiteness check runs on the rounded result. Ties go to the even digit: 0.125 at 2 places
// gives 0.12.
OrderedJson rounded(double x, int places) { return num(util::round_half_even(x, places)); }

OrderedJson triple(const Vec3& v) {
    OrderedJson a = OrderedJson::array();
    for (double x : v) a.push_back(num(x));
    return a;
}
// Used for the planned eye and target, where 3 places of a centimetre keep a hundredth of a
// millimetre.
OrderedJson triple(const Vec3& v, int places) {
    OrderedJson a = OrderedJson::array();
    for (double x : v) a.push_back(rounded(x, places));
    return a;
}

OrderedJson run_json(const camera::Run& r) {
    OrderedJson o = OrderedJson::object();
    o["label"] = r.label;
    // A bare char is an integer type in C++, so it is wrapped in a one-character string to be
    // logged as text.
    o["axis"] = std::string(1, r.axis);
    o["length"] = rounded(r.length, 1);
    o["front"] = rounded(r.front, 1);
    o["normal"] = OrderedJson::array({num(r.normal[0]), num(r.normal[1])});
    o["z"] = OrderedJson::array({rounded(r.z0, 1), rounded(r.z1, 1)});
    o["island"] = r.island;
    return o;
}

// The planned eye and target are rounded but the readback is not: a planned 12.34567 is logged as
// 12.346 beside an actual 12.34567. Such a difference in the last digits is no camera movement;
// eye_drift_cm is the figure to go by.
OrderedJson shot_json(const CaptureRecord& rec) {
    const camera::Shot& s = rec.shot;
    OrderedJson requested = OrderedJson::object();
    requested["eye"] = triple(s.eye, 3);
    requested["target"] = triple(s.target, 3);
    requested["up"] = triple(s.up);
    requested["fov_deg"] = num(s.fov);
    requested["ortho"] = s.ortho;
    requested["distance"] = rounded(s.distance, 2);
    requested["pitch_deg"] = rounded(s.pitch, 2);
    OrderedJson o = OrderedJson::object();
    o["name"] = s.name;
    o["kind"] = s.kind;
    o["file"] = rec.file;
    o["saved"] = rec.saved;
    o["note"] = s.note;
    o["requested"] = std::move(requested);
    o["actual"] = detail::readback_json(rec.actual);
    o["eye_drift_cm"] = num(rec.drift);
    return o;
}

// A table cell: a real in the log's shortest form, None when not finite.
std::string cell(double x) { return std::isfinite(x) ? util::repr(x) : "None"; }

}  // namespace

OrderedJson detail::readback_json(const Readback& r) {
    OrderedJson o = OrderedJson::object();
    o["eye"] = triple(r.eye);
    o["target"] = triple(r.target);
    o["up"] = triple(r.up);
    o["camera_type"] = r.camera_type;
    o["fov_deg"] = num(r.fov_deg);
    o["focal_35mm"] = num(r.focal_35mm);
    o["view_extents"] = num(r.view_extents);
    return o;
}

OrderedJson detail::camera_log_document(const std::string& timestamp, const camera::Layout& layout,
                                        const std::vector<CaptureRecord>& records, std::pair<int, int> size) {
    OrderedJson doc = OrderedJson::object();
    doc["units"] = "cm";
    doc["timestamp"] = timestamp;
    doc["image_size"] = OrderedJson::array({size.first, size.second});
    doc["layout"] = layout.type;
    // Empty slots of the layout are skipped, so a position in this array need not be the slot's
    // position: with the second of three wall runs empty, the third becomes element 1. The
    // "island" member tells the two kinds apart.
    OrderedJson runs = OrderedJson::array();
    for (const auto& r : layout.runs)
        if (r) runs.push_back(run_json(*r));
    for (const auto& r : layout.islands)
        if (r) runs.push_back(run_json(*r));
    doc["runs"] = std::move(runs);
    OrderedJson shots = OrderedJson::array();
    for (const auto& rec : records) shots.push_back(shot_json(rec));
    doc["shots"] = std::move(shots);
    return doc;
}

std::string detail::camera_log_csv(const std::vector<CaptureRecord>& records) {
    // The header and the cells below are matched by position alone, so a new column must go into
    // both at the same place.
    std::vector<std::string> lines{
        "name,kind,file,saved,camera_type,eye_x,eye_y,eye_z,target_x,target_y,target_z,fov_deg,focal_35mm,"
        "distance_cm,pitch_deg,eye_drift_cm"};
    for (const auto& rec : records) {
        const auto& a = rec.actual;
        // Eye, target and lens come from the readback, while distance and pitch come from the
        // plan.
        std::vector<std::string> cells = {rec.shot.name,
                                          rec.shot.kind,
                                          rec.file,
                                          util::repr(rec.saved),
                                          a.camera_type,
                                          cell(a.eye[0]),
                                          cell(a.eye[1]),
                                          cell(a.eye[2]),
                                          cell(a.target[0]),
                                          cell(a.target[1]),
                                          cell(a.target[2]),
                                          cell(a.fov_deg),
                                          cell(a.focal_35mm),
                                          cell(util::round_half_even(rec.shot.distance, 2)),
                                          cell(util::round_half_even(rec.shot.pitch, 2)),
                                          cell(rec.drift)};
        lines.push_back(util::join(cells, ","));
    }
    // With no records the result is the header line alone.
    return util::join(lines, "\n");
}

void _write_camera_log(const std::filesystem::path& output_dir, const std::string& timestamp,
                       const camera::Layout& layout, const std::vector<CaptureRecord>& records,
                       std::pair<int, int> size) {
    // The JSON goes first: if it fails, the table is not attempted, and if only the table fails,
    // the JSON file stays.
    try {
        const std::string json = util::indented_json(detail::camera_log_document(timestamp, layout, records, size));
        // atomic_write reports trouble in its result; throwing it sends write errors and errors
        // from building the text to the same handler.
        if (auto w = util::atomic_write(output_dir / ("camera_log_" + timestamp + ".json"), json); !w)
            throw std::runtime_error(w.error);
        const std::string csv = util::csv_file_bytes(detail::camera_log_csv(records));
        if (auto w = util::atomic_write(output_dir / ("camera_log_" + timestamp + ".csv"), csv); !w)
            throw std::runtime_error(w.error);
    } catch (const std::exception&) {
        morvel::log::get_logger().warning(morvel::log::exc_info, "camera log not written");
    }
}

}  // namespace morvel::photoshoot
