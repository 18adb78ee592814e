/*
 * Turns the placed parts of a sheet into drawing entities, writes those as DXF text, and reads
 * entity kinds and layers back from such text. A feature record passes from model coordinates to
 * the panel's face (canonical_frame, feature_to_face), gets a layer name from its kind and size
 * (feature_layer), and is then turned, scaled and shifted to its place by sheet_entities. The
 * resulting list goes to dxf_text, which validates it and builds the groups, and write_dxf stores
 * them as ASCII bytes. The functions keep no changing state between calls. Malformed records and
 * non-finite coordinates throw, while a hole off the face is left out with a warning.
 */
#include "orvane/dxf.h"

#include "orvane/feature_kinds.h"
#include "orvane/nest_frame.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>

#include "util/files.h"
#include "util/format.h"
#include "util/numeric.h"
#include "util/pyvalue.h"
#include "util/text.h"

namespace orvane::dxf {

using ordered_json = util::OrderedJson;

namespace {

// Layer names and texts are single DXF value lines: a line break inside one
// would shift every later code and value, so control characters (C0, DEL,
// C1 and the Unicode line and paragraph separators) become spaces.
std::string one_line(std::string_view s) {
    std::string out;
    out.reserve(s.size());
    for (std::size_t i = 0; i < s.size(); ++i) {
        unsigned char c = static_cast<unsigned char>(s[i]);
        if (c < 0x20 || c == 0x7F) {
            out += ' ';
        } else if (c == 0xC2 && i + 1 < s.size() && static_cast<unsigned char>(s[i + 1]) >= 0x80 &&
                   static_cast<unsigned char>(s[i + 1]) <= 0x9F) {
            out += ' ';
            // The two-byte character becomes a single space, so its second byte is skipped; copied
            // on its own it would leave broken UTF-8.
            i += 1;
        } else if (c == 0xE2 && i + 2 < s.size() && static_cast<unsigned char>(s[i + 1]) == 0x80 &&
                   (static_cast<unsigned char>(s[i + 2]) == 0xA8 || static_cast<unsigned char>(s[i + 2]) == 0xA9)) {
            out += ' ';
            i += 2;
        } else {
            out += static_cast<char>(c);
        }
    }
    return out;
}

const std::string& layer_of(const Entity& e) {
    return std::visit([](const auto& x) -> const std::string& { return x.layer; }, e);
}

// The numbers are positions in the Entity variant, so reordering its alternatives would mislabel
// entities in error messages without any compile error.
std::string kind_of(const Entity& e) {
    switch (e.index()) {
        case 0: return "polyline";
        case 1: return "point";
        case 2: return "text";
        default: return std::get<OtherEntity>(e).kind;
    }
}

// The message counts entities from 1, so index 0 is reported as entity 1, and the layer is quoted
// so that odd characters in it show up.
void require_finite(double v, std::size_t index, const Entity& e, const char* what) {
    if (std::isfinite(v)) return;
    throw std::invalid_argument("DXF entity " + std::to_string(index + 1) + " (" + kind_of(e) + " on layer " +
                                util::repr(std::string_view(layer_of(e))) + ") has a " + what +
                                " that is not a finite number (" + util::repr(v) + ")");
}

// one_line blanks each of these characters, so a name or text written by dxf_text can't be split
// into extra lines when parse_entities reads it back. Adding a break here means adding it there
// too.
bool is_line_break(char32_t c) {
    return c == U'\n' || c == U'\r' || c == 0x0B || c == 0x0C || c == 0x1C || c == 0x1D || c == 0x1E || c == 0x85 ||
           c == 0x2028 || c == 0x2029;
}

// Strict reading for coordinates: a number held as text is refused here, whereas float_of accepts
// it.
double number_of(const ordered_json& j, const char* what) {
    if (j.is_number()) return j.get<double>();
    throw std::invalid_argument(std::string("feature record: ") + what + " is not a number: " + j.dump());
}

// A number, or a text holding one, as the feature recorder may store a
// diameter or depth.
double float_of(const ordered_json& j, const char* what) {
    if (j.is_number()) return j.get<double>();
    if (j.is_string())
        if (std::optional<double> v = util::parse_float(j.get<std::string>())) return *v;
    throw std::invalid_argument(std::string("feature record: ") + what + " is not a number: " + j.dump());
}

long long layer_number(double cm, const char* what) {
    double n = util::round_half_even(cm * 10.0, 0);
    if (!std::isfinite(n) || std::fabs(n) > 1e15)
        throw std::invalid_argument(std::string(what) + " is not a usable number: " + util::repr(cm));
    return static_cast<long long>(n);
}

}  // namespace

// ---- File format ---------------------------------------------------------

int _layer_color(std::string_view name) {
    // Colour index for the layer table. The sized layers are matched by prefix because their names
    // end in a depth or diameter, and a name that matches nothing gets the same colour as OUTLINE.
    if (name == "OUTLINE") return 7;
    if (name == "LABEL") return 3;
    if (util::startswith(name, "DADO")) return 1;
    if (util::startswith(name, "ROUTE")) return 30;
    if (util::startswith(name, "DRILL")) return 5;
    return 7;
}

// One DXF group: the code on its own line, then the value on the next. Readers pair lines strictly
// by position, so a value must never contain a line break.
std::string _g(int code, std::string_view value) { return std::to_string(code) + "\n" + std::string(value) + "\n"; }
std::string _g(int code, int value) { return std::to_string(code) + "\n" + std::to_string(value) + "\n"; }
std::string _g(int code, double value) { return std::to_string(code) + "\n" + util::repr(value) + "\n"; }

// Coordinates are rounded to four decimals and handed on as text, so 1.23456 is written as 1.2346.
// Passing the double straight to _g would write it unrounded.
std::string _r(double v) { return util::repr(util::round_half_even(v, 4)); }

// Builds the whole drawing in memory: header, layer table, then entities in the order given.
// Throws std::invalid_argument at the first non-finite coordinate or text height, so a caller gets
// either complete text or none.
std::string dxf_text(const std::vector<Entity>& entities) {
    // Refuse what would not read back as a number before building anything.
    for (std::size_t i = 0; i < entities.size(); ++i) {
        const Entity& e = entities[i];
        if (const auto* p = std::get_if<Polyline>(&e)) {
            for (const auto& [x, y] : p->points) {
                require_finite(x, i, e, "vertex x");
                require_finite(y, i, e, "vertex y");
            }
        } else if (const auto* pt = std::get_if<Point>(&e)) {
            require_finite(pt->x, i, e, "x");
            require_finite(pt->y, i, e, "y");
        } else if (const auto* t = std::get_if<Text>(&e)) {
            require_finite(t->x, i, e, "x");
            require_finite(t->y, i, e, "y");
            require_finite(t->height, i, e, "text height");
        }
    }

    // Names are compared after one_line, the same form the entities are written with, so two names
    // that differ just in which control character they hold share one table entry. Layers of
    // entities that draw nothing are listed as well.
    std::vector<std::string> layers;
    for (const Entity& e : entities) {
        std::string lay = one_line(layer_of(e));
        if (std::find(layers.begin(), layers.end(), lay) == layers.end()) layers.push_back(std::move(lay));
    }

    std::vector<std::string> parts;
    // AC1009 is the R12 format, which is why outlines below use POLYLINE with VERTEX and SEQEND
    // records instead of the later LWPOLYLINE.
    parts.push_back(_g(0, "SECTION") + _g(2, "HEADER") + _g(9, "$ACADVER") + _g(1, "AC1009") + _g(0, "ENDSEC"));
    parts.push_back(_g(0, "SECTION") + _g(2, "TABLES") + _g(0, "TABLE") + _g(2, "LAYER") +
                    _g(70, static_cast<int>(layers.size())));
    for (const std::string& lay : layers)
        parts.push_back(_g(0, "LAYER") + _g(2, lay) + _g(70, 0) + _g(62, _layer_color(lay)) + _g(6, "CONTINUOUS"));
    parts.push_back(_g(0, "ENDTAB") + _g(0, "ENDSEC"));
    parts.push_back(_g(0, "SECTION") + _g(2, "ENTITIES"));
    for (const Entity& e : entities) {
        const std::string lay = one_line(layer_of(e));
        if (const auto* p = std::get_if<Polyline>(&e)) {
            // Group 66 announces that vertices follow, and bit 1 of group 70 closes the ring, so
            // the first point need not be repeated at the end.
            std::string s = _g(0, "POLYLINE") + _g(8, lay) + _g(66, 1) + _g(70, p->closed ? 1 : 0);
            for (const auto& [x, y] : p->points)
                s += _g(0, "VERTEX") + _g(8, lay) + _g(10, _r(x)) + _g(20, _r(y)) + _g(30, "0.0");
            // SEQEND ends the vertex list that group 66 promised; without it a reader would take
            // the next entity as part of this polyline.
            s += _g(0, "SEQEND");
            parts.push_back(std::move(s));
        } else if (const auto* pt = std::get_if<Point>(&e)) {
            parts.push_back(_g(0, "POINT") + _g(8, lay) + _g(10, _r(pt->x)) + _g(20, _r(pt->y)) + _g(30, "0.0"));
        } else if (const auto* t = std::get_if<Text>(&e)) {
            std::string s = _g(0, "TEXT") + _g(8, lay) + _g(10, _r(t->x)) + _g(20, _r(t->y)) + _g(30, "0.0") +
                            _g(40, _r(t->height)) + _g(1, one_line(t->string));
            // Centre and middle, about the alignment point.
            if (t->centred) s += _g(72, 1) + _g(11, _r(t->x)) + _g(21, _r(t->y)) + _g(31, "0.0") + _g(73, 2);
            parts.push_back(std::move(s));
        }
        // Any other kind draws nothing.
    }
    parts.push_back(_g(0, "ENDSEC") + _g(0, "EOF"));
    return util::join(parts, "");
}

// The text is built and checked before the file is touched, so a bad entity throws without writing
// anything. Lines end in CR LF, and each code point beyond ASCII becomes one question mark,
// however many UTF-8 bytes it had. A failed write throws std::runtime_error; on success the path
// comes back unchanged.
std::filesystem::path write_dxf(const std::filesystem::path& path, const std::vector<Entity>& entities) {
    const std::string text = dxf_text(entities);
    std::string bytes;
    bytes.reserve(text.size() + text.size() / 8);
    for (char32_t c : util::utf8_decode(text)) {
        if (c == U'\n')
            bytes += "\r\n";
        else if (c < 0x80)
            bytes += static_cast<char>(c);
        else
            bytes += '?';
    }
    util::WriteResult r = util::atomic_write(path, bytes);
    if (!r) throw std::runtime_error("cannot write DXF: " + r.error);
    return path;
}

// Returns kind and layer for the polylines, points, texts and circles of the ENTITIES section, in
// file order. It reads just what it needs: coordinates are ignored, other kinds are passed over,
// and text without that section gives an empty list.
std::vector<std::pair<std::string, std::string>> parse_entities(std::string_view text) {
    // Lines split at every line break, each stripped of white space.
    std::vector<std::string> lines;
    {
        std::u32string cur;
        bool pending = false;
        const std::u32string s = util::utf8_decode(text);
        for (std::size_t i = 0; i < s.size(); ++i) {
            char32_t c = s[i];
            if (is_line_break(c)) {
                lines.push_back(util::unicode_strip(util::utf8_encode(cur)));
                cur.clear();
                pending = false;
                // CR LF counts as one break. Taken as two, it would put an empty line after each
                // real one and ruin the pairing of codes with values in files from write_dxf.
                if (c == U'\r' && i + 1 < s.size() && s[i + 1] == U'\n') ++i;
            } else {
                cur += c;
                pending = true;
            }
        }
        // Keeps a last line that has no break after it, while text ending in a break gains no
        // extra empty line.
        if (pending) lines.push_back(util::unicode_strip(util::utf8_encode(cur)));
    }
    std::vector<std::pair<std::string, std::string>> pairs;
    // Lines are paired by position, code first. An odd line left at the end is dropped.
    for (std::size_t i = 0; i + 1 < lines.size(); i += 2) pairs.emplace_back(lines[i], lines[i + 1]);

    std::vector<std::pair<std::string, std::string>> out;
    bool in_entities = false;
    std::size_t i = 0;
    while (i < pairs.size()) {
        const auto& [c, v] = pairs[i];
        if (c == "0" && v == "SECTION" && i + 1 < pairs.size() && pairs[i + 1].first == "2" &&
            pairs[i + 1].second == "ENTITIES") {
            // Steps over both the SECTION pair and the name pair; entity names met before this
            // point, in other sections, are not collected.
            i += 2;
            in_entities = true;
            continue;
        }
        if (in_entities) {
            if (c == "0" && v == "ENDSEC") break;
            if (c == "0" && (v == "POLYLINE" || v == "POINT" || v == "TEXT" || v == "CIRCLE")) {
                std::string layer;
                // An entity's own groups run up to the next code 0, so a polyline's layer is taken
                // from its header and not from its vertices. If group 8 is repeated the last one
                // counts; if it is absent the layer stays empty.
                for (std::size_t j = i + 1; j < pairs.size() && pairs[j].first != "0"; ++j)
                    if (pairs[j].first == "8") layer = pairs[j].second;
                out.emplace_back(v, layer);
            }
        }
        ++i;
    }
    return out;
}

// ---- Panel frame and face features ---------------------------------------

PanelFrame canonical_frame(const Corner& bmin, const Corner& bmax) {
    // Picks the panel's axes from its box: the thinnest is the thickness, the longer of the other
    // two is u and the shorter v. A box of 30 x 2 x 60 gives thickness axis 1, u axis 2 and v axis
    // 0, hence a face of 60 x 30. The strict comparison gives a tie for thinnest to the lower
    // axis, and equal face sides keep the lower axis as u, so the same box always yields the same
    // frame.
    const double dims[3] = {bmax[0] - bmin[0], bmax[1] - bmin[1], bmax[2] - bmin[2]};
    int t = 0;
    for (int k = 1; k < 3; ++k)
        if (dims[k] < dims[t]) t = k;
    int a = (t == 0) ? 1 : 0;
    int b = (t == 2) ? 1 : 2;
    int u = a, v = b;
    if (!(dims[a] >= dims[b])) std::swap(u, v);
    return PanelFrame{t, u, v, dims[u], dims[v], dims[t]};
}

// Comparisons with NaN are false, so a NaN x comes out as hi when hi is above lo. That is why the
// hole branch of feature_to_face tests for finite values before it clamps.
double _clamp(double x, double lo, double hi) {
    double m = (x < hi) ? x : hi;
    return (m > lo) ? m : lo;
}

// Maps one recorded feature onto the panel's face, measured in centimetres from the box's minimum
// corner. Malformed records throw; an empty result means there is nothing to draw. The dropped
// text is filled in just for a hole outside the face, so a caller can tell that case from a kind
// it doesn't know or a pocket of no size.
std::optional<FaceFeature> feature_to_face(const Corner& bmin, const Corner& bmax, const ordered_json& feat,
                                           std::string* dropped) {
    if (!feat.is_object()) throw std::invalid_argument("feature record is not a mapping: " + feat.dump());
    const PanelFrame f = canonical_frame(bmin, bmax);
    const int t = f.t_axis, u = f.u_axis, v = f.v_axis;
    std::string type;
    if (auto it = feat.find("type"); it != feat.end() && it->is_string()) type = it->get<std::string>();
    const feature_kinds::FeatureKind* kind = feature_kinds::find(type);
    if (!kind) return std::nullopt;

    if (kind->family == feature_kinds::Family::Pocket && feat.contains("box")) {
        const ordered_json& box = feat["box"];
        if (!box.is_array() || box.size() < 6)
            throw std::invalid_argument("feature record: box needs six numbers: " + box.dump());
        double lo[3], hi[3];
        // The box lists its three low coordinates first and then its three high ones, in model
        // axis order.
        for (int k = 0; k < 3; ++k) {
            lo[k] = number_of(box[k], "box entry");
            hi[k] = number_of(box[k + 3], "box entry");
        }
        // Subtracting the panel's minimum corner and clamping trims a cutting box that sticks out
        // of the panel. On a panel 1.8 thick, a box running from -0.1 to 0.6 along the thickness
        // gives a depth of 0.6, not 0.7.
        const double u0 = _clamp(lo[u] - bmin[u], 0.0, f.fw), u1 = _clamp(hi[u] - bmin[u], 0.0, f.fw);
        const double v0 = _clamp(lo[v] - bmin[v], 0.0, f.fh), v1 = _clamp(hi[v] - bmin[v], 0.0, f.fh);
        const double d0 = _clamp(lo[t] - bmin[t], 0.0, f.thickness), d1 = _clamp(hi[t] - bmin[t], 0.0, f.thickness);
        const double depth = d1 - d0;
        // Catches a box that lies wholly beside the panel, since clamping squeezes it to zero
        // size, and one with its ends reversed, whose extent is negative.
        if (u1 - u0 < detail::EPS || v1 - v0 < detail::EPS || depth < detail::EPS) return std::nullopt;
        FacePocket p;
        p.type = type;
        p.u0 = u0, p.v0 = v0, p.u1 = u1, p.v1 = v1;
        p.depth_cm = depth;
        // The tolerance lets a cut that stops a hair short of the far face still count as through,
        // which moves it to the DADO_THRU layer.
        p.through = depth >= f.thickness - detail::THROUGH_TOLERANCE;
        if (auto it = feat.find("edge_profile"); it != feat.end() && !it->is_null())
            p.edge_profile = it->is_string() ? it->get<std::string>() : it->dump();
        return p;
    }

    if (kind->family == feature_kinds::Family::Bore && feat.contains("center")) {
        const ordered_json& c = feat["center"];
        // Just the two face axes have to be present. When the thickness is axis 2 a centre of two
        // numbers is enough; otherwise the third is needed.
        const std::size_t need = static_cast<std::size_t>(std::max(u, v)) + 1;
        if (!c.is_array() || c.size() < need)
            throw std::invalid_argument("feature record: center lacks a face coordinate: " + c.dump());
        const double ru = number_of(c[u], "center entry") - bmin[u];
        const double rv = number_of(c[v], "center entry") - bmin[v];
        FaceDrill d;
        d.type = type;
        // A missing diameter or depth is taken as 0 and does not throw, unlike one that is present
        // but unreadable.
        d.dia_cm = feat.contains("dia") ? float_of(feat["dia"], "dia") : 0.0;
        d.depth_cm = feat.contains("depth") ? float_of(feat["depth"], "depth") : 0.0;
        const double tol = detail::DRILL_EDGE_TOLERANCE;
        const bool inside = std::isfinite(ru) && std::isfinite(rv) && ru >= -tol && ru <= f.fw + tol && rv >= -tol &&
                            rv <= f.fh + tol;
        if (!inside) {
            // A hole far off the face comes from a bad record: moving it onto
            // the edge would drill where nothing was asked for.
            if (dropped)
                *dropped = util::format("%s hole at (%s, %s) cm lies outside the %s x %s cm face", type, util::repr(ru),
                                        util::repr(rv), util::repr(f.fw), util::repr(f.fh));
            return std::nullopt;
        }
        // By now the centre is at most the tolerance outside the face, so clamping shifts it onto
        // the edge by no more than that.
        d.u = _clamp(ru, 0.0, f.fw);
        d.v = _clamp(rv, 0.0, f.fh);
        return d;
    }
    // Reached when the kind is known but the record lacks the box or centre its family needs, or
    // when the family is neither of the two.
    return std::nullopt;
}

// Turns a face point counterclockwise by quarter turns and shifts it so the turned face starts at
// the origin again. On a 60 x 30 face, (10, 5) goes to (25, 10) after one turn, (50, 25) after two
// and (5, 50) after three. The floor modulo makes -1 the same as 3.
std::pair<double, double> placed_uv(double u, double v, double fw, double fh, long long turns) {
    switch (util::floormod(static_cast<std::int64_t>(turns), std::int64_t{4})) {
        case 1: return {fh - v, u};
        case 2: return {fw - u, fh - v};
        case 3: return {v, fw - u};
        default: return {u, v};
    }
}

// A drill layer names its bit: whole millimetres as they are, any other
// diameter to a tenth of a millimetre (2.5, not 2 or 3), so a CAM program that
// maps layers to bits never puts two bits on one layer.
std::string drill_layer(double dia_cm) {
    // Centimetres times 100 are tenths of a millimetre: 0.25 gives 25 and so DRILL_2.5MM, while
    // 0.8 gives 80 and so DRILL_8MM.
    const double tenths = util::round_half_even(dia_cm * 100.0, 0);
    if (!std::isfinite(tenths) || std::fabs(tenths) > 1e15)
        throw std::invalid_argument("hole diameter is not a usable number: " + util::repr(dia_cm));
    const long long t = static_cast<long long>(tenths);
    const long long whole = t / 10, tenth = t % 10;
    if (tenth == 0) return "DRILL_" + std::to_string(whole) + "MM";
    // Integer division truncates toward zero, so -5 tenths has a whole part of plain 0 and would
    // lose its minus. With -25 tenths the whole part is -2 and already carries it.
    const std::string sign = t < 0 && whole == 0 ? "-" : "";
    return "DRILL_" + sign + std::to_string(whole) + "." + std::to_string(tenth < 0 ? -tenth : tenth) + "MM";
}

std::string pocket_layer(double depth_cm, bool through) {
    if (through) return "DADO_THRU";
    return "DADO_D" + std::to_string(layer_number(depth_cm, "pocket depth"));
}

std::string route_layer(double depth_cm) { return "ROUTE_D" + std::to_string(layer_number(depth_cm, "route depth")); }

// The kind's table entry picks the layer family, not the variant alternative held. The variant has
// just two alternatives, so a feature that isn't a drill must be a pocket and the pointer is
// valid.
std::string feature_layer(const FaceFeature& feature) {
    const FaceDrill* drill = std::get_if<FaceDrill>(&feature);
    const FacePocket* pocket = std::get_if<FacePocket>(&feature);
    const std::string& type = drill ? drill->type : pocket->type;
    const double depth = drill ? drill->depth_cm : pocket->depth_cm;
    const feature_kinds::FeatureKind* kind = feature_kinds::find(type);
    if (!kind) throw std::invalid_argument("feature record: no layer for the kind " + util::repr(std::string_view(type)));
    switch (kind->layer) {
        case feature_kinds::DxfLayer::Drill: return drill_layer(drill ? drill->dia_cm : 0.0);
        case feature_kinds::DxfLayer::Route: return route_layer(depth);
        default: return pocket_layer(depth, pocket && pocket->through);
    }
}

// ---- Sheet entities --------------------------------------------------------

bool inside_polygon(const util::Ring& poly, double x, double y) {
    return util::ring_contains(poly, {x, y}, util::CrossFrom::EdgeStart);
}

namespace {

// Where a part's name stands: the centre of its box, or, when that lies
// outside its outline (the notch of an L), the middle of the widest stretch
// of the outline that the box's middle line crosses.
struct LabelPlace {
    double x, y;
    double room;  // the part's width along the line the name stands on
};

LabelPlace label_point(const SheetRect& r) {
    const double cx = r.x + r.width / 2.0, cy = r.y + r.height / 2.0;
    if (r.outline.size() < 3 || inside_polygon(r.outline, cx, cy)) return {cx, cy, r.width};
    std::vector<double> xs;
    const auto& poly = r.outline;
    // Collects the x values where the outline crosses the line y = cy. Comparing the two ends with
    // the same strict test counts a vertex lying on the line consistently, keeps the number of
    // crossings even, and rules out horizontal edges, so yi - yj is never zero.
    for (std::size_t i = 0, j = poly.size() - 1; i < poly.size(); j = i++) {
        const auto [xi, yi] = poly[i];
        const auto [xj, yj] = poly[j];
        if ((yi > cy) != (yj > cy)) xs.push_back(xj + (cy - yj) * (xi - xj) / (yi - yj));
    }
    // Once sorted, crossings pair up as entry and exit of the outline, hence the step of 2 below.
    // For an L with corners (0,0), (60,0), (60,10), (10,10), (10,60), (0,60) the box centre (30,
    // 30) lies in the notch; the line y = 30 crosses at 0 and 10, so the name goes to (5, 30) with
    // a room of 10.
    std::sort(xs.begin(), xs.end());
    LabelPlace best{cx, cy, r.width};
    double widest = -1.0;
    for (std::size_t k = 0; k + 1 < xs.size(); k += 2)
        if (xs[k + 1] - xs[k] > widest) {
            widest = xs[k + 1] - xs[k];
            best = {(xs[k] + xs[k + 1]) / 2.0, cy, widest};
        }
    return best;
}

// A character of a CAD font is at most about as wide as the text is high;
// the name keeps a tenth of its room free.
constexpr double LABEL_CHAR_WIDTH = 1.0;
constexpr double LABEL_FILL = 0.9;

// The height of a part's name: a tenth of the part's smaller side (2 at the
// least), but never so high that the name, centred on its line, runs past
// the part's width there or fills more than half its height.
double label_height(const SheetRect& r, const std::string& name, double room) {
    // Counts code points, not bytes, so accented letters don't shrink the name. The minimum of 1
    // avoids dividing by zero for an empty name.
    const double chars = std::max<std::size_t>(1, util::utf8_decode(name).size());
    const double fit = std::min(LABEL_FILL * room / (chars * LABEL_CHAR_WIDTH), 0.5 * r.height);
    // The fit has the last word, even over the minimum of 2. With 12 characters, a 60 x 30 part
    // wants 3 and may have 4.5, so it gets 3; a 20 x 10 part wants 2 but may have 1.5, so it gets
    // 1.5.
    return std::min(std::max(2.0, 0.1 * std::min(r.width, r.height)), fit);
}

// A geometry pocket within a recorded one (the slack takes the records'
// rounding and the cutter's clearance) is that pocket.
constexpr double SAME_POCKET_SLACK = 0.5;

}  // namespace

// Draws each part as outline, cutouts, label, recorded features and then the geometry pockets that
// no record covers. The scale applies to face coordinates, which are in centimetres; outlines,
// openings and geometry pockets are used as they stand and must already be in sheet units.
std::vector<Entity> sheet_entities(const SheetRecord& sheet, const SheetEntitiesOptions& opt) {
    static const FeaturesByRect kNone;
    const FeaturesByRect& features = opt.features_by_rect ? *opt.features_by_rect : kNone;
    const double scale = opt.scale;
    std::vector<Entity> ents;
    for (const SheetRect& r : sheet.rectangles) {
        const double x = r.x, y = r.y, w = r.width, h = r.height;
        if (r.outline.size() >= 3)
            ents.push_back(Polyline{"OUTLINE", r.outline, true});
        else
            ents.push_back(Polyline{"OUTLINE", {{x, y}, {x + w, y}, {x + w, y + h}, {x, y + h}}, true});
        for (const auto& ring : r.openings)
            if (ring.size() >= 3) ents.push_back(Polyline{std::string(CUTOUT_LAYER), ring, true});
        const std::string name = (r.name && !r.name->empty()) ? *r.name : std::string("Part");
        if (opt.label) {
            const LabelPlace at = label_point(r);
            ents.push_back(Text{"LABEL", at.x, at.y, label_height(r, name, at.room), name, true});
        }
        std::vector<util::Box> recorded;
        // Features are looked up by the address of the rectangle, so the map has to be built from
        // this very sheet. With a copy of it no part would find its features.
        auto it = features.find(&r);
        if (it != features.end() && !it->second.feats.empty()) {
            const PartFeatures& info = it->second;
            // An explicit number of quarter turns takes precedence; without one, the rotated flag
            // stands for a single turn.
            const long long rot = r.turns ? *r.turns : (r.rotated ? 1 : 0);
            const nest_frame::Placement where = nest_frame::placement(info.bmin, info.bmax, r.flipped, rot);
            for (const ordered_json& f : info.feats) {
                std::string why;
                std::optional<FaceFeature> m = feature_to_face(info.bmin, info.bmax, f, &why);
                if (!m) {
                    if (!why.empty() && opt.warnings)
                        opt.warnings->push_back("Part " + util::repr(std::string_view(name)) + ": " + why +
                                                "; hole left out");
                    continue;
                }
                const std::string layer = feature_layer(*m);
                if (const auto* d = std::get_if<FaceDrill>(&*m)) {
                    auto [pu, pv] = nest_frame::place_uv(where, d->u, d->v);
                    // A hole is drawn as its centre alone; its diameter survives just in the layer
                    // name.
                    ents.push_back(Point{layer, x + pu * scale, y + pv * scale});
                    continue;
                }
                const FacePocket& p = std::get<FacePocket>(*m);
                const std::pair<double, double> corners[4] = {{p.u0, p.v0}, {p.u1, p.v0}, {p.u1, p.v1}, {p.u0, p.v1}};
                double xs[4], ys[4];
                for (int k = 0; k < 4; ++k) {
                    auto [pu, pv] = nest_frame::place_uv(where, corners[k].first, corners[k].second);
                    xs[k] = x + pu * scale;
                    ys[k] = y + pv * scale;
                }
                // A turn or flip can change which corner is lowest, so the rectangle is rebuilt
                // from the extremes of the four placed corners.
                const double x0 = *std::min_element(xs, xs + 4), x1 = *std::max_element(xs, xs + 4);
                const double y0 = *std::min_element(ys, ys + 4), y1 = *std::max_element(ys, ys + 4);
                ents.push_back(Polyline{layer, {{x0, y0}, {x1, y0}, {x1, y1}, {x0, y1}}, true});
                recorded.push_back({x0, y0, x1, y1});
                // The lookup can be dereferenced unchecked because feature_layer has already
                // thrown for an unknown kind.
                if (!p.edge_profile.empty() && feature_kinds::find(p.type)->layer == feature_kinds::DxfLayer::Route)
                    ents.push_back(Text{"LABEL", x0, y0, std::max(2.0, 0.03 * scale * 10), "edge:" + p.edge_profile});
            }
        }
        for (const Polyline& g : r.geometry_pockets) {
            // The box below is dereferenced without a check, so a pocket with no points has to be
            // passed over first.
            if (g.points.empty()) continue;
            const util::Box b = *util::box_of(g.points);
            const double e = SAME_POCKET_SLACK;
            // Compares bounding boxes, and in one direction: the geometry pocket must lie inside
            // the recorded one, give or take the slack. Against a record from 10 to 20, a pocket
            // from 9.6 to 20.3 is taken as known, but one starting at 9.4 is drawn as well. Holes
            // are not in the list, so they never hide a pocket.
            const bool known = std::any_of(recorded.begin(), recorded.end(), [&](const util::Box& k) {
                return b[0] >= k[0] - e && b[1] >= k[1] - e && b[2] <= k[2] + e && b[3] <= k[3] + e;
            });
            if (!known) ents.push_back(g);
        }
    }
    return ents;
}

// Lists each layer once, in a fixed order for display or processing that does not depend on the
// order of the parts, except among layers of equal rank.
std::vector<std::string> layers_used(const std::vector<Entity>& entities) {
    std::vector<std::string> seen;
    for (const Entity& e : entities) {
        const std::string& layer = std::visit([](const auto& v) -> const std::string& { return v.layer; }, e);
        if (std::find(seen.begin(), seen.end(), layer) == seen.end()) seen.push_back(layer);
    }
    // OUTLINE, CUTOUT, pockets by depth then through, routes by depth, drills by
    // diameter, LABEL, then the rest as met.
    const auto rank = [](const std::string& l) -> std::pair<int, long> {
        // The size in tenths of a millimetre: DRILL_2.5MM sorts between 2 and 3.
        const auto num = [&](std::size_t from) {
            long n = 0;
            std::size_t i = from;
            for (; i < l.size() && l[i] >= '0' && l[i] <= '9'; ++i) n = n * 10 + (l[i] - '0');
            // Sizes are compared as numbers, not text: DRILL_2.5MM gives 25, DRILL_3MM 30 and
            // DRILL_10MM 100, so 10 comes after 3. A name with no digits at this position gives 0.
            n *= 10;
            if (i + 1 < l.size() && l[i] == '.' && l[i + 1] >= '0' && l[i + 1] <= '9') n += l[i + 1] - '0';
            return n;
        };
        if (l == "OUTLINE") return {0, 0};
        if (l == CUTOUT_LAYER) return {0, 1};
        if (l == "DADO_THRU") return {2, 0};
        // The argument of num is the length of the prefix just matched, so the two must change
        // together.
        if (l.rfind("DADO_D", 0) == 0) return {1, num(6)};
        if (l.rfind("ROUTE_D", 0) == 0) return {3, num(7)};
        if (l.rfind("DRILL_", 0) == 0) return {4, num(6)};
        if (l == "LABEL") return {5, 0};
        return {6, 0};
    };
    // The sort must be stable: unknown layers all share one rank, and stability is what keeps them
    // in the order they were met.
    std::stable_sort(seen.begin(), seen.end(), [&](const std::string& a, const std::string& b) { return rank(a) < rank(b); });
    return seen;
}

}  // namespace orvane::dxf
