// The host's toolpath generator: setups' work coordinates and stock, the
// geometry of operations read from OpenCASCADE shapes (loops of faces,
// sketch lines, floors, holes), tool-radius offsets by
// BRepOffsetAPI_MakeOffset, and the moves of drilling, contours, pockets and
// slots (motion.h). Every failure that would make a toolpath unsafe is a
// reason instead: the operation then gets no toolpath.
#include <BRepAdaptor_Curve.hxx>
#include <BRepAdaptor_Surface.hxx>
#include <BRepBndLib.hxx>
#include <BRepBuilderAPI_MakeFace.hxx>
#include <BRepBuilderAPI_MakePolygon.hxx>
#include <BRepOffsetAPI_MakeOffset.hxx>
#include <BRepTools.hxx>
#include <BRepTools_WireExplorer.hxx>
#include <BRep_Tool.hxx>
#include <Bnd_Box.hxx>
#include <GCPnts_QuasiUniformDeflection.hxx>
#include <Standard_Failure.hxx>
#include <TopExp.hxx>
#include <TopExp_Explorer.hxx>
#include <TopTools_IndexedDataMapOfShapeListOfShape.hxx>
#include <TopTools_ListOfShape.hxx>
#include <TopoDS.hxx>
#include <TopoDS_Edge.hxx>
#include <TopoDS_Wire.hxx>
#include <gp_Circ.hxx>
#include <gp_Pln.hxx>

#include <algorithm>
#include <cmath>
#include <optional>
#include <functional>
#include <map>

#include "host/cam/floors.h"
#include "host/cam/frames.h"
#include "host/cam/internal.h"
#include "host/cam/operation_params.h"
#include "host/cam/pass_sides.h"
#include "host/cam/vertical_probe.h"
#include "host/cam/writer.h"
#include "host/fusion/internal.h"
#include "util/format.h"
#include "util/pyvalue.h"

namespace host::cam::detail {

// ---- frames (frames.h) ------------------------------------------------------------------

gp_Trsf body_to_world(const fusion::BRepBody& b) {
    if (internals(b).native_) return {};
    auto comp = internals(b.native()).d_->component.lock();
    if (!comp) return {};
    auto occ = internals(comp).s_->occurrence.lock();
    if (!occ) return {};
    return fusion::detail::to_trsf(*occ->world_transform());
}

gp_Trsf world_to_wcs(const Frame& f) {
    gp_Trsf t;
    const double ox = f.origin[0], oy = f.origin[1], oz = f.origin[2];
    auto dot = [&](const double* a) { return a[0] * ox + a[1] * oy + a[2] * oz; };
    t.SetValues(f.x[0], f.x[1], f.x[2], -dot(f.x), f.y[0], f.y[1], f.y[2], -dot(f.y), f.z[0], f.z[1], f.z[2], -dot(f.z));
    return t;
}

TopoDS_Shape moved(const TopoDS_Shape& s, const gp_Trsf& t) {
    return t.Form() == gp_Identity ? s : s.Moved(TopLoc_Location(t));
}

std::vector<Ptr<fusion::BRepBody>> bodies_of(const SetupState& setup) {
    std::vector<Ptr<fusion::BRepBody>> out;
    std::function<void(const Ptr<fusion::Occurrence>&)> walk = [&](const Ptr<fusion::Occurrence>& occ) {
        for (const auto& b : occ->bRepBodies()->snapshot()) out.push_back(b);
        for (const auto& c : occ->childOccurrences()->snapshot()) walk(c);
    };
    for (const auto& m : setup.models) {
        if (!m || !m->isValid()) continue;
        if (auto b = fusion::BRepBody::cast(m))
            out.push_back(b);
        else if (auto o = fusion::Occurrence::cast(m))
            walk(o);
    }
    return out;
}

namespace {

using motion::Feed;
using motion::Move;
using motion::MoveKind;
using motion::Path;
using motion::Seg;
using motion::V3;

constexpr double kPi = 3.14159265358979323846;
constexpr double kFlat = 1e-5;  // cm: how far a horizontal loop may stray from its height
constexpr std::size_t kMaxPasses = 10000;

// A reason for refusing a toolpath.
struct Refusal {
    std::string why;
};
[[noreturn]] void refuse(std::string why) { throw Refusal{std::move(why)}; }

std::string mm(double cm) { return util::format("%g", cm * 10.0); }

// ---- frames ----------------------------------------------------------------------------

gp_Trsf component_to_world(const Ptr<fusion::Component>& comp) {
    if (!comp) return {};
    auto occ = internals(comp).s_->occurrence.lock();
    if (!occ) return {};
    return fusion::detail::to_trsf(*occ->world_transform());
}

std::array<double, 3> unit(std::array<double, 3> v) {
    const double l = std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
    if (!(l > 1e-12)) return {0, 0, 0};
    return {v[0] / l, v[1] / l, v[2] / l};
}

// The world direction of a straight edge picked as a work axis.
std::optional<std::array<double, 3>> axis_of(const std::vector<Ptr<core::Base>>& picked) {
    if (picked.empty()) return std::nullopt;
    auto e = fusion::BRepEdge::cast(picked.front());
    if (!e || !e->isValid()) return std::nullopt;
    auto body = internals<fusion::BRepEntity>(e).body_.lock();
    if (!body) return std::nullopt;
    e->check();
    TopoDS_Edge edge = TopoDS::Edge(moved(internals<fusion::BRepEntity>(e).s_->shape, body_to_world(*body)));
    BRepAdaptor_Curve c(edge);
    if (c.GetType() != GeomAbs_Line) return std::nullopt;
    double t0 = c.FirstParameter(), t1 = c.LastParameter();
    if (edge.Orientation() == TopAbs_REVERSED) std::swap(t0, t1);
    gp_Pnt a = c.Value(t0), b = c.Value(t1);
    auto u = unit({b.X() - a.X(), b.Y() - a.Y(), b.Z() - a.Z()});
    if (u == std::array<double, 3>{0, 0, 0}) return std::nullopt;
    return u;
}

// A stock box point: "top 1" … "top 9" (a 3 × 3 grid from the minimum x and
// y, row by row) or words ("top front left", "bottom center", ...).
std::optional<std::array<double, 3>> box_point(const std::string& name, const double* lo, const double* hi) {
    std::string s;
    for (char c : name) s += static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
    auto has = [&](const char* w) { return s.find(w) != std::string::npos; };
    const bool bottom = has("bottom");
    if (!bottom && !has("top")) return std::nullopt;
    auto mid = [](double a, double b) { return (a + b) / 2; };
    int col = -1, row = -1;
    if (!s.empty() && s.back() >= '1' && s.back() <= '9' && (s.size() < 2 || s[s.size() - 2] == ' ')) {
        const int n = s.back() - '1';
        col = n % 3, row = n / 3;
    } else {
        col = (has("left") || has("xmin")) ? 0 : (has("right") || has("xmax")) ? 2 : 1;
        row = (has("front") || has("lower") || has("ymin")) ? 0 : (has("back") || has("rear") || has("upper") || has("ymax")) ? 2 : 1;
    }
    const double x = col == 0 ? lo[0] : col == 2 ? hi[0] : mid(lo[0], hi[0]);
    const double y = row == 0 ? lo[1] : row == 2 ? hi[1] : mid(lo[1], hi[1]);
    return std::array<double, 3>{x, y, bottom ? lo[2] : hi[2]};
}

// ---- loops and paths -----------------------------------------------------------------------

// A planar wire (in work coordinates) as a path of lines and arcs.
Path path_of_wire(const TopoDS_Wire& wire) {
    Path p;
    for (BRepTools_WireExplorer ex(wire); ex.More(); ex.Next()) {
        const TopoDS_Edge& edge = ex.Current();
        BRepAdaptor_Curve c(edge);
        double t0 = c.FirstParameter(), t1 = c.LastParameter();
        if (edge.Orientation() == TopAbs_REVERSED) std::swap(t0, t1);
        if (c.GetType() == GeomAbs_Line) {
            gp_Pnt a = c.Value(t0), b = c.Value(t1);
            if (a.Distance(b) > 1e-9) p.segs.push_back(motion::line_seg(a.X(), a.Y(), b.X(), b.Y()));
        } else if (c.GetType() == GeomAbs_Circle) {
            const gp_Pnt ctr = c.Circle().Location();
            const int pieces = std::abs(t1 - t0) > kPi ? 2 : 1;
            for (int k = 0; k < pieces; ++k) {
                const double u0 = t0 + (t1 - t0) * k / pieces, u1 = t0 + (t1 - t0) * (k + 1) / pieces;
                gp_Pnt a = c.Value(u0), b = c.Value(u1), q = c.Value(u0 + (u1 - u0) / 4);
                const double cross = (a.X() - ctr.X()) * (q.Y() - ctr.Y()) - (a.Y() - ctr.Y()) * (q.X() - ctr.X());
                p.segs.push_back(motion::arc_seg(a.X(), a.Y(), b.X(), b.Y(), ctr.X(), ctr.Y(), cross > 0));
            }
        } else {
            GCPnts_QuasiUniformDeflection d(c, 1e-4, std::min(t0, t1), std::max(t0, t1));
            if (!d.IsDone()) refuse("a curve of the geometry cannot be followed");
            std::vector<gp_Pnt> pts;
            for (int i = 1; i <= d.NbPoints(); ++i) pts.push_back(d.Value(i));
            if (t0 > t1) std::reverse(pts.begin(), pts.end());
            for (std::size_t i = 0; i + 1 < pts.size(); ++i)
                if (pts[i].Distance(pts[i + 1]) > 1e-9)
                    p.segs.push_back(motion::line_seg(pts[i].X(), pts[i].Y(), pts[i + 1].X(), pts[i + 1].Y()));
        }
    }
    if (!p.segs.empty()) {
        const Seg& a = p.segs.front();
        const Seg& b = p.segs.back();
        p.closed = std::hypot(a.ax - b.bx, a.ay - b.by) < 1e-6;
    }
    return p;
}

// The height of a horizontal shape, or a refusal naming `what`.
double height_of(const TopoDS_Shape& s, const std::string& what) {
    Bnd_Box box;
    BRepBndLib::AddOptimal(s, box, false, false);
    if (box.IsVoid()) refuse(what + " is empty");
    double x0, y0, z0, x1, y1, z1;
    box.Get(x0, y0, z0, x1, y1, z1);
    if (z1 - z0 > kFlat) refuse(what + " is not horizontal in the work coordinates");
    return (z0 + z1) / 2;
}

// A loop to cut around, or an open pass, in work coordinates.
struct Chain {
    bool closed = false, outer = true;
    double z = 0;
    Path source;
    TopoDS_Wire wire;   // closed loops of faces, in work coordinates
    TopoDS_Shape key;   // ... and as their body holds them
};

// The loop of a face holding the edge: the horizontal face's wire. The
// topology is searched in the body's own frame (locations made apart never
// compare the same), the geometry taken in work coordinates.
Chain loop_of_edge(const Ptr<fusion::BRepEdge>& e, const gp_Trsf& to_wcs) {
    e->check();
    auto body = internals<fusion::BRepEntity>(e).body_.lock();
    if (!body) refuse("a chain's edge has no body");
    const TopLoc_Location loc(to_wcs * body_to_world(*body));
    // The shape the body's edges were read from (a proxy's moved shape is
    // made anew on every read).
    const auto& cached = internals(*body).d_->cache.shape;
    const TopoDS_Shape shape = cached.IsNull() ? fusion::detail::shape_of(*body) : cached;
    const TopoDS_Shape& edge = internals<fusion::BRepEntity>(e).s_->shape;
    TopTools_IndexedDataMapOfShapeListOfShape faces;
    TopExp::MapShapesAndAncestors(shape, TopAbs_EDGE, TopAbs_FACE, faces);
    const int idx = faces.FindIndex(edge);
    if (idx == 0) refuse("a chain's edge is not on its body");
    std::optional<Chain> best;
    for (TopTools_ListIteratorOfListOfShape it(faces.FindFromIndex(idx)); it.More(); it.Next()) {
        const TopoDS_Face& face = TopoDS::Face(it.Value());
        BRepAdaptor_Surface s(TopoDS::Face(face.Moved(loc)), false);
        if (s.GetType() != GeomAbs_Plane || std::abs(s.Plane().Axis().Direction().Z()) < 1 - 1e-9) continue;
        const TopoDS_Wire outer = BRepTools::OuterWire(face);
        for (TopExp_Explorer w(face, TopAbs_WIRE); w.More(); w.Next()) {
            bool holds = false;
            for (TopExp_Explorer ee(w.Current(), TopAbs_EDGE); ee.More() && !holds; ee.Next()) holds = ee.Current().IsSame(edge);
            if (!holds) continue;
            Chain c;
            c.closed = true;
            c.key = w.Current();
            c.wire = TopoDS::Wire(w.Current().Moved(loc));
            c.outer = w.Current().IsSame(outer);
            c.z = height_of(c.wire, "the loop");
            c.source = path_of_wire(c.wire);
            // The lower of two faces that share the edge: the bottom profile.
            if (!best || c.z < best->z) best = c;
        }
    }
    if (!best) refuse("a chain's edge lies on no horizontal face");
    if (!best->source.closed) refuse("a chain's loop is not closed");
    return *best;
}

// A sketch curve's two ends in work coordinates.
std::pair<gp_Pnt, gp_Pnt> ends_of(const Ptr<fusion::SketchLine>& line, const gp_Trsf& to_wcs) {
    auto g = line->worldGeometry();
    auto sk = line->parentSketch();
    const gp_Trsf t = to_wcs * component_to_world(sk ? sk->parentComponent() : nullptr);
    gp_Pnt a(g->startPoint()->x(), g->startPoint()->y(), g->startPoint()->z());
    gp_Pnt b(g->endPoint()->x(), g->endPoint()->y(), g->endPoint()->z());
    return {a.Transformed(t), b.Transformed(t)};
}

// Sketch lines joined end to end into one pass, extended at its ends; closed
// into a loop when the chain says so.
Chain pass_of_lines(const std::vector<Ptr<fusion::SketchLine>>& lines, const SelectionRecord& r, const gp_Trsf& to_wcs) {
    std::vector<gp_Pnt> pts;
    for (const auto& l : lines) {
        auto [a, b] = ends_of(l, to_wcs);
        if (pts.empty()) {
            pts = {a, b};
            continue;
        }
        if (pts.back().Distance(a) < 1e-6)
            pts.push_back(b);
        else if (pts.back().Distance(b) < 1e-6)
            pts.push_back(a);
        else if (pts.size() == 2 && pts.front().Distance(a) < 1e-6)
            pts = {pts[1], pts[0], b};
        else if (pts.size() == 2 && pts.front().Distance(b) < 1e-6)
            pts = {pts[1], pts[0], a};
        else
            refuse("the lines of a chain do not join end to end");
    }
    Chain c;
    double zmin = pts.front().Z(), zmax = zmin;
    for (const auto& p : pts) zmin = std::min(zmin, p.Z()), zmax = std::max(zmax, p.Z());
    if (zmax - zmin > kFlat) refuse("a chain's sketch lines are not horizontal in the work coordinates");
    c.z = (zmin + zmax) / 2;
    const bool closes = pts.front().Distance(pts.back()) < 1e-6;
    c.closed = closes || r.is_open;
    if (c.closed && !closes) pts.push_back(pts.front());
    if (!c.closed && r.ext_type == ExtensionTypes::DistanceExtensionType) {
        // Tangent extensions along the first and the last line.
        auto extend = [](gp_Pnt& end, const gp_Pnt& from, double len) {
            gp_Vec d(from, end);
            if (d.Magnitude() < 1e-12 || len <= 0) return;
            end.Translate(d.Normalized() * len);
        };
        extend(pts.front(), pts[1], r.start_ext);
        extend(pts.back(), pts[pts.size() - 2], r.end_ext);
    }
    for (std::size_t i = 0; i + 1 < pts.size(); ++i)
        if (pts[i].Distance(pts[i + 1]) > 1e-9)
            c.source.segs.push_back(motion::line_seg(pts[i].X(), pts[i].Y(), pts[i + 1].X(), pts[i + 1].Y()));
    if (c.source.segs.empty()) refuse("a chain's lines have no length");
    c.source.closed = c.closed;
    if (c.closed) {
        if (motion::signed_area(c.source) < 0) c.source = motion::reversed(c.source);
        // The loop as a wire, for its offsets.
        BRepBuilderAPI_MakePolygon poly;
        for (std::size_t i = 0; i + 1 < pts.size(); ++i) poly.Add(pts[i]);
        poly.Close();
        if (!poly.IsDone()) refuse("a chain's sketch lines do not close into a loop");
        c.wire = poly.Wire();
    }
    return c;
}

std::vector<Chain> chains_of(const std::vector<SelectionRecord>& records, const gp_Trsf& to_wcs) {
    std::vector<Chain> out;
    for (const auto& r : records) {
        std::vector<Ptr<fusion::SketchLine>> lines;
        std::vector<Chain> loops;
        for (const auto& g : r.geometry) {
            if (auto e = fusion::BRepEdge::cast(g)) {
                Chain c = loop_of_edge(e, to_wcs);
                // All edges of one loop stand for that loop once.
                bool seen = false;
                for (const auto& l : loops) seen = seen || l.key.IsSame(c.key);
                if (!seen) loops.push_back(c);
            } else if (auto l = fusion::SketchLine::cast(g)) {
                lines.push_back(l);
            } else if (auto f = fusion::BRepFace::cast(g)) {
                (void)f;
                refuse("a chain takes edges and sketch lines, not faces");
            } else {
                refuse("a chain holds a sketch curve that is no line");
            }
        }
        if (!lines.empty() && !loops.empty()) refuse("a chain mixes edges and sketch lines");
        for (auto& l : loops) out.push_back(std::move(l));
        if (!lines.empty()) out.push_back(pass_of_lines(lines, r, to_wcs));
    }
    return out;
}

// The loops of a face (outer first) as chains.
std::vector<Chain> chains_of_face(const TopoDS_Face& face) {
    std::vector<Chain> out;
    const TopoDS_Wire outer = BRepTools::OuterWire(face);
    for (TopExp_Explorer w(face, TopAbs_WIRE); w.More(); w.Next()) {
        Chain c;
        c.closed = true;
        c.wire = TopoDS::Wire(w.Current());
        c.outer = c.wire.IsSame(outer);
        c.z = height_of(c.wire, "a face's loop");
        c.source = path_of_wire(c.wire);
        if (c.outer)
            out.insert(out.begin(), c);
        else
            out.push_back(c);
    }
    return out;
}

// A face of a selection in work coordinates, checked to be a horizontal plane.
TopoDS_Face face_of(const Ptr<fusion::BRepFace>& f, const gp_Trsf& to_wcs) {
    f->check();
    auto body = internals<fusion::BRepEntity>(f).body_.lock();
    if (!body) refuse("a face has no body");
    TopoDS_Face face = TopoDS::Face(moved(internals<fusion::BRepEntity>(f).s_->shape, to_wcs * body_to_world(*body)));
    BRepAdaptor_Surface s(face, false);
    if (s.GetType() != GeomAbs_Plane || std::abs(s.Plane().Axis().Direction().Z()) < 1 - 1e-9)
        refuse("a selected face is not horizontal in the work coordinates");
    return face;
}

// Orients a closed path: outer loops counter-clockwise, inner ones clockwise
// seen from +z, so that "right" of the travel is the waste side for both.
Path oriented(Path p, bool ccw) {
    if ((motion::signed_area(p) > 0) != ccw) p = motion::reversed(p);
    return p;
}

// The face offset by `grow` (> 0 outward, < 0 inward) as closed paths
// oriented `ccw`; none when nothing is left. OpenCASCADE's sense of the
// offset follows the face's normal: both senses are tried and the one that
// grows (or shrinks) the face is kept. `failure` receives OpenCASCADE's
// complaint when it has one.
std::vector<Path> offset_face(const TopoDS_Face& face, double grow, double area0, bool ccw, std::string& failure) {
    for (double sign : {1.0, -1.0}) {
        try {
            BRepOffsetAPI_MakeOffset mo(face, GeomAbs_Arc);
            mo.Perform(sign * grow);
            if (!mo.IsDone()) continue;
            std::vector<Path> out;
            double largest = 0;
            for (TopExp_Explorer ex(mo.Shape(), TopAbs_WIRE); ex.More(); ex.Next()) {
                Path p = path_of_wire(TopoDS::Wire(ex.Current()));
                if (p.segs.empty() || !p.closed || p.length() < 1e-6) continue;
                largest = std::max(largest, std::abs(motion::signed_area(p)));
                out.push_back(oriented(p, ccw));
            }
            if (!out.empty() && (grow > 0) == (largest > area0)) return out;
        } catch (const Standard_Failure& e) {
            failure = e.GetMessageString();
        }
    }
    return {};
}

// A loop whose arcs all turn about one centre at one radius, offset by
// `grow` (outward when positive): the same arcs at the new radius, none when
// the circle vanishes; nothing when the loop is no circle.
std::optional<std::vector<Path>> circle_offset(const Path& src, double grow, bool ccw) {
    if (src.segs.empty() || !src.closed) return std::nullopt;
    const motion::Seg& first = src.segs.front();
    const double r0 = std::hypot(first.ax - first.cx, first.ay - first.cy);
    for (const motion::Seg& g : src.segs)
        if (!g.arc || std::abs(g.cx - first.cx) > 1e-9 || std::abs(g.cy - first.cy) > 1e-9 ||
            std::abs(std::hypot(g.ax - g.cx, g.ay - g.cy) - r0) > 1e-7 ||
            std::abs(std::hypot(g.bx - g.cx, g.by - g.cy) - r0) > 1e-7)
            return std::nullopt;
    const double r = r0 + grow;
    if (!(r0 > 1e-9) || r <= 1e-9) return std::vector<Path>{};
    Path out = src;
    const double k = r / r0;
    for (motion::Seg& g : out.segs) {
        g = motion::arc_seg(g.cx + (g.ax - g.cx) * k, g.cy + (g.ay - g.cy) * k, g.cx + (g.bx - g.cx) * k,
                            g.cy + (g.by - g.cy) * k, g.cx, g.cy, g.ccw);
    }
    return std::vector<Path>{oriented(out, ccw)};
}

// The closed loop `c` offset by `d` toward its waste side (d < 0: toward
// the part); one or more loops, none when the loop vanishes (a tool too wide
// for a hole).
std::vector<Path> offset_loop(const Chain& c, double d) {
    const bool ccw = c.outer;
    if (std::abs(d) < 1e-12) return {oriented(c.source, ccw)};
    // The loop alone as a face, grown or shrunk: the waste side of an outer
    // loop lies outside it, of an inner loop (a hole) inside it.
    const double grow = c.outer ? d : -d;
    // A round loop (a bore through the board): OpenCASCADE's offset fails
    // past any catching on it, and its offset is a circle of its own.
    if (const auto round = circle_offset(c.source, grow, ccw)) return *round;
    if (grow < 0) {
        // A loop narrower than the tool across either way has no room for
        // it: it vanishes. Said here, before the offset, which on such a
        // loop can fail past catching too.
        Bnd_Box box;
        BRepBndLib::AddOptimal(c.wire, box, false, false);
        if (!box.IsVoid()) {
            double x0, y0, z0, x1, y1, z1;
            box.Get(x0, y0, z0, x1, y1, z1);
            if (std::min(x1 - x0, y1 - y0) < 2 * -grow - 1e-9) return {};
        }
    }
    BRepBuilderAPI_MakeFace mf(c.wire, true);
    if (!mf.IsDone()) refuse("a loop of the geometry does not bound a plane");
    const TopoDS_Face face = mf.Face();
    const double area0 = std::abs(motion::signed_area(c.source));
    std::string failure;
    auto out = offset_face(face, grow, area0, ccw, failure);
    if (!out.empty()) return out;
    if (!failure.empty()) refuse("the loop cannot be offset by the tool radius (" + failure + ")");
    if (grow < 0) return {};  // the loop vanishes: the tool does not fit inside it
    refuse("the loop cannot be offset by the tool radius");
}

// An open pass offset to one side (+1 right of the travel, -1 left): each
// line moved over, concave corners trimmed, convex corners rounded.
Path offset_open(const Path& p, double d) {
    if (std::abs(d) < 1e-12) return p;
    struct L {
        double ax, ay, bx, by, nx, ny;
    };
    std::vector<L> ls;
    for (const auto& s : p.segs) {
        const double dx = s.bx - s.ax, dy = s.by - s.ay, len = std::hypot(dx, dy);
        const double nx = dy / len * d, ny = -dx / len * d;  // right of the travel for d > 0
        ls.push_back({s.ax + nx, s.ay + ny, s.bx + nx, s.by + ny, nx, ny});
    }
    Path out;
    for (std::size_t i = 0; i < ls.size(); ++i) {
        L& a = ls[i];
        if (i + 1 < ls.size()) {
            L& b = ls[i + 1];
            const double ux = a.bx - a.ax, uy = a.by - a.ay, vx = b.bx - b.ax, vy = b.by - b.ay;
            const double turn = ux * vy - uy * vx;  // > 0: a left turn
            const double cx = p.segs[i].bx, cy = p.segs[i].by;
            if (std::abs(turn) < 1e-12) {
                out.segs.push_back(motion::line_seg(a.ax, a.ay, a.bx, a.by));
            } else if ((turn > 0) == (d > 0)) {
                // The tool's side is outside the corner: round it.
                out.segs.push_back(motion::line_seg(a.ax, a.ay, a.bx, a.by));
                out.segs.push_back(motion::arc_seg(a.bx, a.by, b.ax, b.ay, cx, cy, turn > 0));
            } else {
                // Inside the corner: both lines end where they cross.
                const double den = ux * vy - uy * vx;
                const double t = ((b.ax - a.ax) * vy - (b.ay - a.ay) * vx) / den;
                const double ix = a.ax + ux * t, iy = a.ay + uy * t;
                out.segs.push_back(motion::line_seg(a.ax, a.ay, ix, iy));
                b.ax = ix, b.ay = iy;
            }
        } else {
            out.segs.push_back(motion::line_seg(a.ax, a.ay, a.bx, a.by));
        }
    }
    return out;
}

// ---- heights ---------------------------------------------------------------------------------

// A height measured as `r` says, over a line at z.
double height_of(const HeightRef& r, const Heights& h, double z) {
    switch (r.from) {
        case HeightFrom::StockTop: return h.stock_top + r.offset;
        case HeightFrom::StockBottom: return h.stock_bottom + r.offset;
        case HeightFrom::Contour: return z + r.offset;
        case HeightFrom::Origin: return r.offset;
        case HeightFrom::Retract: return h.retract + r.offset;
    }
    return r.offset;
}

Heights safe_heights(const MachiningParams& m, const Frame& f) {
    Heights h;
    h.stock_top = f.stock_max[2];
    h.stock_bottom = f.stock_min[2];
    h.retract = height_of(m.retract, h, 0);
    h.clearance = height_of(m.clearance, h, 0);
    if (!(h.retract > h.stock_top + 1e-6)) refuse("the retract height lies at or below the stock top");
    if (h.clearance < h.retract - 1e-9) refuse("the clearance height lies below the retract height");
    return h;
}

double top_height(const MachiningParams& m, const Heights& h, double z) { return height_of(m.top, h, z); }

double bottom_height(const MachiningParams& m, const Heights& h, double z) {
    const double b = height_of(m.bottom, h, z);
    return m.vertical_stock ? b + *m.vertical_stock : b;
}

// The passes from the top down to the bottom, checked.
std::vector<double> passes(const MachiningParams& m, double top, double bottom) {
    if (!(top > bottom + 1e-9)) refuse("the bottom height lies at or above the top height");
    const std::optional<double> step = m.stepdown;
    if (step && !(std::isfinite(*step) && *step > 0)) refuse("the maximum stepdown is not a positive length");
    if (step && (top - bottom) / *step > kMaxPasses) refuse("the stepdown gives more than 10000 passes");
    return motion::pass_heights(top, bottom, step.has_value(), step.value_or(0));
}

// ---- tools and models ------------------------------------------------------------------

struct ToolInfo {
    double d = 0;
    motion::Feeds feeds;
    std::string type;
    std::optional<double> flute;  // the length it cuts with, where its record gives one
};

ToolInfo tool_for(const OperationState& op) {
    if (!op.tool) refuse("the operation has no tool");
    if (!op.tool->isValid()) refuse("the operation's tool is no longer in its library");
    const ToolNumbers n = tool_numbers(op.tool);
    if (!n.diameter) refuse("the tool's diameter is not a positive length");
    if (!n.cutting || !n.plunge) refuse("the tool has no cutting and plunge feeds (tool_feedCutting, tool_feedPlunge)");
    return {*n.diameter, {*n.cutting, *n.plunge}, n.type, n.flute};
}

void milling_tool(const ToolInfo& t, const std::string& what) {
    if (t.type == "drill") refuse("a drill cannot mill " + what);
}

// ---- drilling -------------------------------------------------------------------------------

struct Hole {
    double x, y, top, bottom, d;
};

// The holes of diameter lo to hi (cm) that open upward in the setup's bodies:
// vertical cylinders of empty space, open above their top. The diameter is
// read first and one probe serves each body (vertical_probe.h), so a side
// carrying rows of holes costs one look at its faces, not a classifier a hole.
std::vector<Hole> holes_of(const SetupState& setup, const gp_Trsf& to_wcs, double lo, double hi, LaidProbes& probes) {
    std::vector<Hole> out;
    for (const auto& body : bodies_of(setup)) {
        const TopoDS_Shape shape = moved(fusion::detail::shape_of(*body), to_wcs * body_to_world(*body));
        std::vector<Hole> mine;
        for (TopExp_Explorer ex(shape, TopAbs_FACE); ex.More(); ex.Next()) {
            const TopoDS_Face& face = TopoDS::Face(ex.Current());
            BRepAdaptor_Surface s(face, false);  // its kind and axis only: no bounds
            if (s.GetType() != GeomAbs_Cylinder) continue;
            const gp_Ax1 axis = s.Cylinder().Axis();
            if (std::abs(axis.Direction().Z()) < 1 - 1e-9) continue;
            const double x = axis.Location().X(), y = axis.Location().Y(), r = s.Cylinder().Radius();
            if (2 * r < lo - 1e-7 || 2 * r > hi + 1e-7) continue;
            Bnd_Box box;
            BRepBndLib::AddOptimal(face, box, false, false);
            if (box.IsVoid()) continue;
            double x0, y0, z0, x1, y1, z1;
            box.Get(x0, y0, z0, x1, y1, z1);
            // A hole split into several faces is one hole.
            bool merged = false;
            for (auto& h : mine)
                if (std::hypot(h.x - x, h.y - y) < 1e-6 && std::abs(h.d - 2 * r) < 1e-6) {
                    h.top = std::max(h.top, z1), h.bottom = std::min(h.bottom, z0);
                    merged = true;
                }
            if (!merged) mine.push_back({x, y, z1, z0, 2 * r});
        }
        if (mine.empty()) continue;
        VerticalProbe& probe = probes.of(shape);
        for (const auto& h : mine) {
            if (!probe.outside(h.x, h.y, (h.top + h.bottom) / 2)) continue;  // a pin, not a hole
            if (!probe.outside(h.x, h.y, h.top + 1e-3)) continue;            // opens downward
            out.push_back(h);
        }
    }
    return out;
}

// Nearest neighbour first, from the work origin.
void order_holes(std::vector<Hole>& holes) {
    double x = 0, y = 0;
    for (std::size_t i = 0; i < holes.size(); ++i) {
        std::size_t best = i;
        for (std::size_t j = i + 1; j < holes.size(); ++j)
            if (std::hypot(holes[j].x - x, holes[j].y - y) < std::hypot(holes[best].x - x, holes[best].y - y) - 1e-12)
                best = j;
        std::swap(holes[i], holes[best]);
        x = holes[i].x, y = holes[i].y;
    }
}

void drill(const OperationState& op, const SetupState& setup, const Frame& f, const motion::Floors& earlier, ToolpathData& out) {
    const CAMParameters& prm = *op.params;
    const ToolInfo tool = tool_for(op);
    const Heights h = safe_heights(read_machining_params(prm), f);
    const std::string mode = read_text(prm, "holeMode").value_or("selection");
    if (mode.find("iameter") == std::string::npos)
        refuse("no holes selected: this host finds holes by diameter (holeMode 'diameter')");
    const double lo = read_number(prm, "holeDiameterMinimum").value_or(0);
    const double hi = read_number(prm, "holeDiameterMaximum").value_or(100);
    LaidProbes own;
    std::vector<Hole> holes = holes_of(setup, world_to_wcs(f), lo, hi, f.probes ? *f.probes : own);
    if (holes.empty()) refuse("no upward hole of " + mm(lo) + " to " + mm(hi) + " mm in the setup's models");
    const bool milled = read_text(prm, "cycleType").value_or("drilling") == "circular-pocket-milling";
    double pitch = 0;
    if (milled) {
        milling_tool(tool, "a hole");
        pitch = read_number(prm, "incrementalDepth").value_or(0);
        if (!(std::isfinite(pitch) && pitch > 0)) refuse("the incremental depth is not a positive length");
    }
    for (const auto& hole : holes) {
        if (milled && tool.d >= hole.d - 1e-9)
            refuse("the Ø" + mm(tool.d) + " mm tool is not smaller than the Ø" + mm(hole.d) + " mm hole");
        if (!milled && tool.d > hole.d + 1e-3)
            refuse("the Ø" + mm(tool.d) + " mm tool is wider than the Ø" + mm(hole.d) + " mm hole");
        if (milled && (h.stock_top - hole.bottom) / pitch > kMaxPasses) refuse("the incremental depth gives more than 10000 turns");
    }
    order_holes(holes);
    Writer w(out.path, h, earlier, tool.d / 2);
    for (const auto& hole : holes) {
        out.holes.push_back({hole.x, hole.y, hole.top, hole.bottom, hole.d});
        if (!milled) {
            // Fed down, then out of its own bore at rapid (a drilling
            // cycle's retract: the drill meets nothing on its way up).
            w.approach(hole.x, hole.y, h.stock_top, hole.bottom);
            w.plunge(hole.bottom);
            w.rapid({hole.x, hole.y, h.retract});
            continue;
        }
        // A helix of the hole's radius less the tool's, one incremental depth
        // a turn from the stock top, then a full circle at the bottom.
        const double r = (hole.d - tool.d) / 2;
        double z = std::min(h.stock_top, h.retract);
        w.approach(hole.x + r, hole.y, h.stock_top, z);
        w.plunge(z);
        double a = 0;
        auto arc_to = [&](double da, double dz, Feed feed) {
            a += da;
            z += dz;
            w.arc(hole.x + r * std::cos(a), hole.y + r * std::sin(a), z, hole.x, hole.y, true, feed);
        };
        while (z > hole.bottom + 1e-9) {
            const double remaining = z - hole.bottom;
            const double da = std::min(kPi, remaining / pitch * 2 * kPi);
            const double dz = -std::min(remaining, pitch * da / (2 * kPi));
            arc_to(da, dz, Feed::Plunge);
        }
        z = hole.bottom;
        arc_to(kPi, 0, Feed::Cutting);
        arc_to(kPi, 0, Feed::Cutting);
        w.feed({hole.x, hole.y, hole.bottom}, Feed::Cutting);
        w.leave();
    }
}

// ---- contours ---------------------------------------------------------------------------------

// The tab positions picked as sketch points, in work coordinates.
std::vector<motion::P2> tab_points(const std::vector<Ptr<core::Base>>& picked, const gp_Trsf& to_wcs) {
    std::vector<motion::P2> out;
    for (const auto& o : picked) {
        auto p = fusion::SketchPoint::cast(o);
        if (!p || !p->isValid()) continue;
        auto g = p->worldGeometry();
        auto sk = p->parentSketch();
        gp_Pnt q(g->x(), g->y(), g->z());
        q.Transform(to_wcs * component_to_world(sk ? sk->parentComponent() : nullptr));
        out.push_back({q.X(), q.Y()});
    }
    return out;
}

// The longest stretch of a pass already cut that is fed through rather than
// left and entered again (cm).
constexpr double kBridge = 2.0;
// What a tab-removal pass may find standing and still take only crumbs: no
// higher than kCrumb over its floor (or the stock's underside) under the
// tool but for a rim kBurr wide, where a tab's slope leaves slivers on the
// kerf's edges beside a cut that met it (another tab's removal, a common
// line, the cut-out's next edge): a burr on one side's edge, holding
// nothing (what joins the kerf's sides crosses its middle) (cm).
constexpr double kCrumb = 0.01;
constexpr double kBurr = 0.05;

// How far apart two passes may run and still be one line for a tab point
// picked on them (0.1 mm), and how far from parallel (the sine of the angle
// between them): two parts' cuts along a gap one cutter wide both lie on
// its middle.
constexpr double kOneLine = 0.01;
constexpr double kParallel = 1e-6;

// The unit direction of travel of `p` at arc length s (that of the
// stretch about it); (0, 0) on a path too short to say.
motion::P2 direction_at(const motion::Path& p, double s) {
    const double len = p.length(), h = std::min(1e-3, len / 4);
    if (!(h > 0)) return {0, 0};
    double a = s - h, b = s + h;
    if (!p.closed) a = std::max(a, 0.0), b = std::min(b, len);
    const motion::P2 pa = motion::point_at(p, a), pb = motion::point_at(p, b);
    const double l = std::hypot(pb.x - pa.x, pb.y - pa.y);
    if (!(l > 0)) return {0, 0};
    return {(pb.x - pa.x) / l, (pb.y - pa.y) / l};
}

// One pass of a contour: the chain it follows, its path, its tabs and its
// depths.
struct Cut {
    Chain chain;
    Path path;
    std::vector<motion::Tab> tabs;
    // The tabs of another pass along this one's line there: this pass
    // leaves their stretches to that pass.
    std::vector<motion::Tab> left;
    // The tabs' peak as drawn (their height over the contour) and where
    // their material stands: no higher than the stock top (on a board
    // thinner than the tabs are tall, the tool rises to the top and no
    // further).
    double tab_peak = 0, tab_top = 0;
    std::vector<double> zs;
    double top = 0;
};

// How far the tool's centre keeps off the line: none with compensation off,
// else its radius and the stock to leave.
double offset_distance(const ContourParams& p, const ToolInfo& tool) {
    if (p.compensation_off) return 0;
    const double dist = tool.d / 2 + p.machining.radial_stock;
    if (dist <= 0) refuse("the stock to leave swallows the tool radius");
    return dist;
}

// The tabs spread evenly along a pass `len` long: the given count, or one
// every tab distance (at least one).
std::vector<motion::Tab> even_tabs(double len, const TabParams& t, double tool_d) {
    const double wanted = t.by_count ? std::round(t.per_contour) : std::max(1.0, std::floor(len / t.spacing));
    if (wanted > 1000) refuse("more than 1000 tabs on a loop");
    const int n = static_cast<int>(wanted);
    std::vector<motion::Tab> out;
    for (int i = 0; i < n; ++i) out.push_back({(i + 0.5) * len / n, t.width + tool_d});
    return out;
}

// The passes of one chain: its line offset `dist` to the tool's side (a loop
// may give several), each with its depths and its even tabs, a closed one
// begun in the middle of its longest line.
std::vector<Cut> cuts_of_chain(const Chain& c, const ContourParams& p, const ToolInfo& tool, const Heights& h, double dist) {
    std::vector<Path> paths;
    if (c.closed && !c.wire.IsNull()) {
        paths = offset_loop(c, p.side * dist);
        if (paths.empty()) refuse("the Ø" + mm(tool.d) + " mm tool does not fit inside a loop of the geometry");
    } else {
        paths = {offset_open(c.source, p.side * dist)};
    }
    const double top = top_height(p.machining, h, c.z), bottom = bottom_height(p.machining, h, c.z);
    const auto zs = passes(p.machining, top, bottom);
    const double tab_h = p.tabs ? p.tabs->height : 0;
    std::vector<Cut> out;
    for (const auto& path : paths) {
        Cut cut{c, path, {}, {}, c.z + tab_h, std::min(c.z + tab_h, h.stock_top), zs, top};
        if (path.closed) cut.path = motion::rotated(path, motion::middle_of_longest_line(path));
        if (p.tabs) cut.tabs = even_tabs(cut.path.length(), *p.tabs, tool.d);
        out.push_back(std::move(cut));
    }
    return out;
}

// Whether pass `p` runs straight on one line over the stretch `len` long
// about arc length s (a closed pass wrapping round; an open one must reach
// both of the stretch's ends).
bool straight_over(const motion::Path& p, double s, double len) {
    const double total = p.length();
    if (!(total > 0) || (!p.closed && (s - len / 2 < -kOneLine || s + len / 2 > total + kOneLine))) return false;
    const motion::P2 o = motion::point_at(p, s), u = direction_at(p, s);
    if (u.x == 0 && u.y == 0) return false;
    for (const double t : {-0.5, -0.25, 0.25, 0.5}) {
        const motion::P2 q = motion::point_at(p, s + t * len);
        const double along = (q.x - o.x) * u.x + (q.y - o.y) * u.y, off = (q.x - o.x) * u.y - (q.y - o.y) * u.x;
        if (std::abs(along - t * len) > kOneLine || std::abs(off) > kOneLine) return false;
    }
    return true;
}

// Picked tab points, each on a part's edge (or, the passes run with the
// tool's centre on their line, on that line), go to the pass that runs along
// the tab's edge: the first of those that keep the passes' offset `dist`
// from the point (within kOneLine) and run straight along one line over the
// tab's whole stretch (`tab_len`, the stretch a tab takes); where none does
// (a tab at a corner or on a curve, a point off the edge), the nearest
// within reach of that stretch. So a tab where a pass along one part's side
// meets the end of a pass along the gap beside it stands on the side's
// pass, not on the end of the other. Every other pass running along it
// there (two open passes on one line, as two parts' cuts along a gap one
// cutter wide) leaves the tab's stretch to that pass: run through it, it
// would cut the tab away.
std::vector<Cut> with_picked_tabs(std::vector<Cut> cuts, const std::vector<motion::P2>& picked, double tab_len, double dist) {
    for (const auto& p : picked) {
        std::vector<motion::Nearest> ns;
        std::size_t best = cuts.size(), along_best = cuts.size();
        for (std::size_t i = 0; i < cuts.size(); ++i) {
            ns.push_back(motion::nearest(cuts[i].path, p.x, p.y));
            if (best == cuts.size() || ns[i].distance < ns[best].distance) best = i;
            if (along_best == cuts.size() && std::abs(ns[i].distance - dist) <= kOneLine &&
                straight_over(cuts[i].path, ns[i].s, tab_len))
                along_best = i;
        }
        if (along_best != cuts.size()) best = along_best;
        if (best == cuts.size() || ns[best].distance > tab_len) continue;
        const motion::P2 along = direction_at(cuts[best].path, ns[best].s);
        for (std::size_t i = 0; i < cuts.size(); ++i) {
            if (i != best) {
                if (ns[i].distance > ns[best].distance + kOneLine) continue;
                const motion::P2 d = direction_at(cuts[i].path, ns[i].s);
                if (std::abs(along.x * d.y - along.y * d.x) > kParallel) continue;
            }
            // The stretch left runs a little past the tab's ends, so that
            // the pass with the tab comes down into its own cut clear of it.
            if (i == best)
                cuts[i].tabs.push_back({ns[i].s, tab_len});
            else
                cuts[i].left.push_back({ns[i].s, tab_len + 4 * kStep});
        }
    }
    return cuts;
}

// A closed pass begins off its tabs: begun on one, each depth would rise out
// of the cut from the tab's top and come down on it again.
Cut begun_off_tabs(Cut cut) {
    const double len = cut.path.length();
    if (!cut.path.closed || cut.tabs.empty() || len <= 0) return cut;
    double s0 = 0;
    for (std::size_t k = 0; k <= cut.tabs.size(); ++k) {
        bool moved = false;
        for (const auto& t : cut.tabs) {
            double d = std::fmod(std::abs(t.s - s0), len);
            d = std::min(d, len - d);
            if (d <= t.length / 2 + 1e-9) {
                s0 = std::fmod(t.s + t.length / 2 + 1e-6, len);
                moved = true;
            }
        }
        if (!moved) break;
    }
    if (s0 == 0) return cut;
    cut.path = motion::rotated(cut.path, s0);
    for (auto* ts : {&cut.tabs, &cut.left})
        for (auto& t : *ts) t.s = std::fmod(t.s - s0 + len, len);
    return cut;
}

// What the toolpath records of each pass: its line, its path and its tabs.
std::vector<ChainReport> reports_of(const std::vector<Cut>& cuts) {
    std::vector<ChainReport> out;
    for (const auto& cut : cuts) {
        if (cut.zs.size() > kMaxPasses) refuse("the stepdown gives more than 10000 passes");
        ChainReport rep;
        rep.closed = cut.path.closed;
        rep.outer = cut.chain.outer;
        rep.z = cut.chain.z;
        for (const auto& q : motion::outline(cut.chain.source)) rep.source.push_back(q);
        for (const auto& q : motion::outline(cut.path)) rep.path.push_back(q);
        for (const auto& t : cut.tabs) {
            const auto q = motion::point_at(cut.path, t.s);
            rep.tabs.push_back({q.x, q.y, t.length, cut.tab_top});
        }
        out.push_back(std::move(rep));
    }
    return out;
}

// Whether one of `tabs` of the cut stands at arc length s of its path.
bool on_tab(const Cut& cut, const std::vector<motion::Tab>& tabs, double s) {
    const double len = cut.path.length();
    for (const auto& t : tabs) {
        double d = std::abs(t.s - s);
        if (cut.path.closed && len > 0) d = std::min(std::fmod(d, len), len - std::fmod(d, len));
        if (d <= t.length / 2 + 1e-9) return true;
    }
    return false;
}

// Whether a tab in `tabs` (each at its place, a turn of `period` before and
// two after on a closed path) overlaps (g0, g1).
bool meets_tab(const std::vector<motion::Tab>& tabs, double period, double g0, double g1) {
    for (const auto& t : tabs)
        for (long k = -1; k <= 2; ++k) {
            const double c = t.s + static_cast<double>(k) * period;
            if (c + t.length / 2 > g0 && c - t.length / 2 < g1) return true;
        }
    return false;
}

// The moves of a contour's passes, over what the setup has cut so far.
struct ContourMoves {
    Writer& w;
    motion::TabShape shape;
    std::optional<double> ramp_angle;
    // Whether the passes are severing ones whose strokes may be linked (a
    // tab removal: sever_in_freeing_order sets it).
    bool link_strokes = false;
    // Whether the severing pass about to run may run in one stroke from the
    // first of its way that cuts to the last, the stretches between that cut
    // nothing fed through: not when that way comes near a part already
    // loose, which those stretches would pass beside.
    bool run_whole = false;

    // The material left at arc length s of a pass entered from z_from:
    // before its first pass the top height where that lies below the stock
    // top, else the stock top; after it the floor of the pass above; or the
    // tab's top where a tab stands there.
    double material_at(const Cut& cut, double z_from, double s) const {
        // The top height is where the operation's material begins (a tab
        // band's top, over the groove the cutout left).
        double top = std::min(w.h.stock_top, z_from);
        if (on_tab(cut, cut.tabs, s)) top = std::max(top, cut.tab_top);
        return top;
    }
    // A pass that would cut nothing (its whole way already cut to its height
    // or through the stock, by this operation or an earlier one of the
    // setup: a tab-removal pass whose tab the cutout took) is not run.
    bool cuts_something(const Cut& cut, double z) { return w.removes(cut.path, 0, cut.path.length(), z); }
    std::vector<motion::Tab> standing(const Cut& cut, double z);
    // The heights of a pass at z over [u, v] rising over `tabs`: over a tab
    // whose material another cut took lower than its top, no more than
    // kFeedGap over what stands.
    motion::Profile lowered(const Cut& cut, const motion::Profile& prof, double z) {
        return w.synced_floors().over_floor(cut.path, prof, z, w.radius, kFeedGap, kStep);
    }
    motion::Profile over_tabs(const Cut& cut, const std::vector<motion::Tab>& tabs, double u, double v, double z) {
        return lowered(cut, motion::with_tabs(u, v, z, cut.tab_peak, tabs, shape, cut.path.closed ? cut.path.length() : 0, cut.tab_top), z);
    }
    bool removes_over_tabs(const Cut& cut, const std::vector<motion::Tab>& tabs, double u, double v, double z);
    double begin_at(const Cut& cut, const std::vector<motion::Tab>& tabs, double z, double at);
    bool bridges(const Cut& cut, const std::vector<motion::Tab>& tabs, double g0, double g1) const;
    std::vector<std::pair<double, double>> live_of(const Cut& cut, const std::vector<motion::Tab>& tabs, double s, double end, double z);
    void run_stretches(const Cut& cut, const std::vector<motion::Tab>& tabs, std::vector<std::pair<double, double>> live, double z, double z_from);
    bool pass(const Cut& cut, double z, double z_from, bool first, double& s);
};

// The tabs a pass at height z rises over: not those whose whole stretch is
// cut to z already (no tab can stand there); one a crossing cut took part of
// shrinks to the longest stretch where its material still stands within
// kFeedGap of its top (the pass rises over no cut), and none whose material
// there stands only at the kerf's edges.
std::vector<motion::Tab> ContourMoves::standing(const Cut& cut, double z) {
    std::vector<motion::Tab> out;
    for (const auto& t : cut.tabs) {
        if (z >= cut.tab_top) {
            out.push_back(t);
            continue;
        }
        const double a = t.s - t.length / 2, b = t.s + t.length / 2;
        if (!w.removes(cut.path, a, b, z)) continue;
        const auto stands = w.live(cut.path, a, b, cut.tab_top - kFeedGap);
        if (stands.size() == 1 && stands[0].first <= a + 1e-9 && stands[0].second >= b - 1e-9) {
            out.push_back(t);
            continue;
        }
        std::pair<double, double> best{0, 0};
        for (const auto& st : stands)
            if (st.second - st.first > best.second - best.first) best = st;
        // Its ends where the material was seen last (the stretches reach
        // one step into the cut beside them).
        if (best.first > a + 1e-9) best.first += kStep;
        if (best.second < b - 1e-9) best.second -= kStep;
        // What stands there only at the kerf's edges, under the tool but for
        // a rim kBurr wide (the slivers a short tab's slopes leave between
        // the cuts at its ends), holds nothing: the pass rising over it
        // would feed through air.
        if (best.second - best.first > 1e-6 &&
            w.synced_floors().removes(cut.path, best.first, best.second, cut.tab_top - kFeedGap, w.radius - kBurr, kStep))
            out.push_back({(best.first + best.second) / 2, best.second - best.first});
    }
    return out;
}

// Whether a pass at z over [u, v] rising over `tabs` cuts anything: some
// point of its way, every kStep along, has material standing over the height
// the pass runs at there (to a micrometre).
bool ContourMoves::removes_over_tabs(const Cut& cut, const std::vector<motion::Tab>& tabs, double u, double v, double z) {
    const auto prof = over_tabs(cut, tabs, u, v, z);
    const motion::Floors& fl = w.synced_floors();
    motion::Floors::AboveHint hint;
    const int n = std::max(1, static_cast<int>(std::ceil((v - u) / kStep)));
    for (int k = 0; k <= n; ++k) {
        const double s = u + (v - u) * k / n;
        const motion::P2 q = motion::point_at(cut.path, s);
        if (fl.stands_above(q.x, q.y, w.radius, motion::height_at(prof, s) + 1e-4, hint)) return true;
    }
    return false;
}

// Where a cut at z begins on a tab: as high as the pass rises there (a
// sloped tab's foot at the pass's own height, not its top: entered over the
// top there, the tool would feed down through air), or as low as it rises
// where another cut took the tab's material.
double ContourMoves::begin_at(const Cut& cut, const std::vector<motion::Tab>& tabs, double z, double at) {
    if (!on_tab(cut, tabs, at)) return z;
    const double period = cut.path.closed ? cut.path.length() : 0;
    const auto prof = motion::with_tabs(at, at + kStep, z, cut.tab_peak, tabs, shape, period, cut.tab_top);
    const double is = motion::height_at(lowered(cut, prof, z), at), rises = motion::height_at(prof, at);
    return is < rises - 1e-9 ? is : std::max(z, rises);
}

// Whether the gap (g0, g1) between two stretches of a pass is fed through
// (one move, cutting on both sides of it): shorter than kBridge, within one
// straight line of the path and clear of the tabs, as leaving the cut and
// entering it again would take longer. In a severing pass of several
// strokes (`link_strokes`) such a gap may also turn the corners between
// straight lines: the link from one stroke to the next runs through board
// cut through, and fed the strokes stay one pass.
bool ContourMoves::bridges(const Cut& cut, const std::vector<motion::Tab>& tabs, double g0, double g1) const {
    if (g1 - g0 >= kBridge) return false;
    const Path& p = cut.path;
    const double period = p.closed ? p.length() : 0;
    if (meets_tab(tabs, period, g0, g1) || meets_tab(cut.left, period, g0, g1)) return false;
    const double turns = period > 0 ? std::floor(g0 / period) : 0;
    double acc = turns * period;
    const bool corners = link_strokes && !p.closed;
    for (std::size_t n = 0; n < 2 * p.segs.size(); ++n) {
        const Seg& seg = p.segs[n % p.segs.size()];
        if (acc + seg.length >= g0) {
            if (seg.arc) return false;
            if (acc + seg.length >= g1) return true;
            if (!corners) return false;
        }
        acc += seg.length;
    }
    return false;
}

// The stretches of [s, end] a pass at z runs: those that cut something,
// less the stretches left to another pass's tabs and those that cut nothing
// at the heights the pass runs them, the short gaps between them bridged.
std::vector<std::pair<double, double>> ContourMoves::live_of(const Cut& cut, const std::vector<motion::Tab>& tabs, double s,
                                                             double end, double z) {
    const Path& p = cut.path;
    const double period = p.closed ? p.length() : 0;
    auto live = w.live(p, s, end, z);
    // Less the stretches left to another pass's tabs.
    for (const auto& t : cut.left)
        for (long k = -1; k <= 2; ++k) {
            const double c = t.s + static_cast<double>(k) * period, t0 = c - t.length / 2, t1 = c + t.length / 2;
            std::vector<std::pair<double, double>> kept;
            for (const auto& [u, v] : live) {
                if (u < t0) kept.push_back({u, std::min(v, t0)});
                if (v > t1) kept.push_back({std::max(u, t1), v});
            }
            // A piece that was only the stretch's reach into the cut
            // beside the tab cuts nothing.
            std::erase_if(kept, [&](const auto& st) { return st.second - st.first <= 1e-9 || !w.removes(p, st.first, st.second, z); });
            live = std::move(kept);
            if (period <= 0) break;
        }
    // Less the stretches that cut nothing at the heights the pass runs
    // them: one live at z only under a tab it rises over (the tab an earlier
    // pass along the same line left, to its own slopes) would be fed
    // through air.
    if (!tabs.empty())
        std::erase_if(live, [&](const auto& st) { return !removes_over_tabs(cut, tabs, st.first, st.second, z); });
    for (std::size_t i = 1; i < live.size();)
        if (bridges(cut, tabs, live[i - 1].second, live[i].first)) {
            live[i - 1].second = live[i].second;
            live.erase(live.begin() + static_cast<long>(i));
        } else {
            ++i;
        }
    return live;
}

// Each stretch piece by piece (its path's segments): where what the stretch
// has cut so far, with what was cut before, leaves a piece nothing to cut,
// the stretch ends, and what of the rest still cuts follows on its own.
void ContourMoves::run_stretches(const Cut& cut, const std::vector<motion::Tab>& tabs,
                                 std::vector<std::pair<double, double>> live, double z, double z_from) {
    const Path& p = cut.path;
    // Whether the tool at arc length t stands over a floor cut to z.
    auto cut_to_z = [&](double t) {
        const motion::P2 q = motion::point_at(p, t);
        return w.cut_to(q.x, q.y, z);
    };
    for (std::size_t i = 0; i < live.size(); ++i) {
        auto [a, b] = live[i];
        // A stretch begins a step into the cut before it, where the tool
        // comes down over that floor; a scrap of a segment there, cut to z
        // up to its end, is passed over (fed, it would run in air).
        if (const double knot = motion::segment_ends(p, a, b).front(); knot < b && knot - a <= kStep && cut_to_z(a) && cut_to_z(knot))
            a = knot;
        const motion::P2 q = motion::point_at(p, a);
        w.approach(q.x, q.y, material_at(cut, z_from, a), begin_at(cut, tabs, z, a));
        double u = a;
        for (const double v : motion::segment_ends(p, a, b)) {
            if (u > a) {
                const auto now = w.live(p, u, v, z);
                const double stop = now.empty() || now[0].first > u + 1e-9 ? u : std::min(v, now[0].second);
                if (stop < v - 1e-9) {
                    const auto rest = w.live(p, stop, b, z);
                    // A link to the next stroke is fed through.
                    if (!(link_strokes && !rest.empty() && bridges(cut, tabs, stop, rest[0].first))) {
                        if (stop > u) motion::follow(p, u, stop, over_tabs(cut, tabs, u, stop, z), Feed::Cutting, w.tp);
                        live.insert(live.begin() + static_cast<long>(i) + 1, rest.begin(), rest.end());
                        break;
                    }
                }
            }
            motion::follow(p, u, v, over_tabs(cut, tabs, u, v, z), Feed::Cutting, w.tp);
            u = v;
        }
    }
}

// One pass of one cut at height z (the pass above, or the top height, at
// z_from), from arc length s; entered from where the tool stands when not
// `first`. A pass part of whose way is cut already runs only the stretches
// that cut something, each entered and left on its own (a profile ramp runs
// whole). Whether the tool ends on the path at s (a closed pass run whole).
bool ContourMoves::pass(const Cut& cut, double z, double z_from, bool first, double& s) {
    const Path& p = cut.path;
    const double len = p.length();
    const bool ramps = p.closed && ramp_angle && z < z_from - 1e-9;
    const auto tabs = standing(cut, z);
    if (ramps) {
        // Down the profile at the ramp angle.
        if (first) {
            const motion::P2 q = motion::point_at(p, s);
            w.approach(q.x, q.y, material_at(cut, z_from, s), z_from);
            w.plunge(z_from);
        }
        const double run = (z_from - z) / std::tan(*ramp_angle);
        if (run > 1000 * len) refuse("the ramp angle is too shallow: the ramp would run more than 1000 turns");
        auto prof = motion::highest(motion::ramp(s, z_from, s + run, z), over_tabs(cut, tabs, s, s + run, z));
        motion::follow(p, s, s + run, prof, Feed::Plunge, w.tp);
        s += run;
    }
    const double end = p.closed ? s + len : len;
    if (link_strokes && run_whole && !p.closed && !ramps && cut.left.empty() && tabs.empty()) {
        // From the first of its way that cuts to the last, in one stroke:
        // what lies beyond is kerf the cut-out took to this depth already.
        const auto live = w.live(p, s, end, z);
        if (!live.empty()) {
            const double a = live.front().first, b = live.back().second;
            const motion::P2 q = motion::point_at(p, a);
            w.approach(q.x, q.y, material_at(cut, z_from, a), z);
            motion::follow(p, a, b, motion::flat(a, b, z), Feed::Cutting, w.tp);
            // Out of the kerf at rapid where nothing stands over the tool's
            // disc (the tab severed, the kerf beyond cut through): it meets
            // nothing on its way up.
            const motion::P2 e = motion::point_at(p, b);
            if (const auto f = w.synced_floors().floor_under_whole(e.x, e.y, w.radius); f && *f <= z + 1e-6)
                w.rapid({e.x, e.y, w.h.retract});
        }
        s = 0;
        return false;
    }
    auto live = live_of(cut, tabs, s, end, z);
    if (live.size() == 1 && live[0].first <= s + 1e-9 && live[0].second >= end - 1e-9) {
        if (first && !ramps) {
            const motion::P2 q = motion::point_at(p, s);
            w.approach(q.x, q.y, material_at(cut, z_from, s), begin_at(cut, tabs, z, s));
        }
        motion::follow(p, s, end, over_tabs(cut, tabs, s, end, z), Feed::Cutting, w.tp);
        if (!p.closed) s = 0;
        return p.closed;
    }
    run_stretches(cut, tabs, std::move(live), z, z_from);
    s = 0;
    return false;
}

// Open passes of one depth and no tabs of their own sever what still holds
// the parts (a tab removal).
bool severs(const ContourParams& p, const std::vector<Cut>& cuts) {
    return !p.order_by_depth && !p.tabs && cuts.size() > 1 &&
           std::all_of(cuts.begin(), cuts.end(), [](const Cut& c) { return !c.path.closed && c.zs.size() == 1; });
}

// What a severing pass would take once the passes before it ran: more than
// the crumbs and burrs on its way. The floors only deepen as passes run: a
// point where no material stood stays so, and a pass asked again is looked
// at from the first point where it stood (`from`).
bool takes_more_than_crumbs(ContourMoves& m, const Cut& cut, int& from) {
    const double z = cut.zs[0];
    if (!m.cuts_something(cut, z)) return false;
    const motion::Floors& fl = m.w.synced_floors();
    const double len = cut.path.length(), floor = std::max(z, fl.bottom()) + kCrumb;
    const int n = std::max(1, static_cast<int>(std::ceil(len / kStep)));
    motion::Floors::AboveHint hint;
    for (int k = from; k <= n; ++k) {
        const motion::P2 q = motion::point_at(cut.path, len * k / n);
        if (fl.stands_above(q.x, q.y, m.w.radius - kBurr, floor, hint)) {
            from = k;
            return true;
        }
    }
    from = n + 1;
    return false;
}

// Passes given one after another, each beginning where the one before ends,
// are one pass of several strokes (a joint's removal: along one part's edge,
// across the gap, back along the other's).
std::vector<Cut> strokes_of(const std::vector<Cut>& cuts) {
    std::vector<Cut> strokes;
    for (const auto& cut : cuts) {
        if (!strokes.empty()) {
            Cut& last = strokes.back();
            const motion::P2 e = motion::point_at(last.path, last.path.length()), b = motion::point_at(cut.path, 0);
            if (std::hypot(e.x - b.x, e.y - b.y) < 1e-6 && cut.zs == last.zs && cut.top == last.top) {
                last.path.segs.insert(last.path.segs.end(), cut.path.segs.begin(), cut.path.segs.end());
                continue;
            }
        }
        strokes.push_back(cut);
    }
    return strokes;
}

// Whether no pass still to run (not `ran`) holds the part to the sheet: a
// part is held through the passes joining it to the sheet's frame or to a
// part so held (passes on one line over one stretch one hold, as the
// freeing order counts them); waste the cuts may enclose holds nothing.
bool loose(int part, const std::vector<motion::PassEnds>& ends, const std::vector<motion::PassSides>& sides,
           const std::vector<bool>& ran) {
    std::map<int, int> up;
    std::function<int(int)> root = [&](int x) {
        auto it = up.find(x);
        if (it == up.end() || it->second == x) return x;
        return it->second = root(it->second);
    };
    const std::vector<bool> stands = motion::holding(ends, sides, ran);
    for (std::size_t j = 0; j < sides.size(); ++j) {
        if (!stands[j] || sides[j].a == motion::PassSides::kNothing || sides[j].b == motion::PassSides::kNothing) continue;
        up.emplace(sides[j].a, sides[j].a);
        up.emplace(sides[j].b, sides[j].b);
        up[root(sides[j].a)] = root(sides[j].b);
    }
    return !up.count(part) || !up.count(motion::PassSides::kSheet) || root(part) != root(motion::PassSides::kSheet);
}

// Severing passes: those that cut something run nearest next, the parts
// coming free in the order of the given passes. A pass of several strokes
// runs as drawn, fed through from one stroke to the next, while something
// else still holds both parts: its first stroke severs the joint, and the
// next takes what that left on the neighbour.
void sever_in_freeing_order(ContourMoves& m, const std::vector<Cut>& cuts, const SetupState& setup, const Frame& f,
                            const motion::Floors& earlier, double tool_d, bool centred) {
    m.link_strokes = true;
    const std::vector<Cut> strokes = strokes_of(cuts);
    std::vector<const Cut*> live;
    std::vector<int> live_from;
    std::vector<Path> paths;
    for (const auto& cut : strokes)
        if (int from = 0; takes_more_than_crumbs(m, cut, from)) live.push_back(&cut), live_from.push_back(from), paths.push_back(cut.path);
    // Each entered and left where it first and last cuts: beyond lies kerf
    // the cut-out took.
    std::vector<motion::PassEnds> ends;
    for (std::size_t i = 0; i < paths.size(); ++i) {
        const Path& p = paths[i];
        const auto cuts = m.w.live(p, 0, p.length(), live[i]->zs[0]);
        const double a = cuts.empty() ? 0 : cuts.front().first, b = cuts.empty() ? p.length() : cuts.back().second;
        ends.push_back({motion::point_at(p, a), motion::point_at(p, b), centred && p.segs.size() < 2, p.segs.size() > 1,
                        p.segs.size() == 1 && !p.segs[0].arc});
    }
    const V3 at = earlier.left_at().value_or(m.w.at());
    const auto sides = pass_sides(setup, f, paths, tool_d / 2, m.w.floors);
    std::vector<bool> ran(live.size(), false);
    for (const auto& o : motion::order_freeing(ends, sides, {at.x, at.y})) {
        Cut cut = *live[o.pass];
        // A tab an earlier pass of these took with its own.
        if (!takes_more_than_crumbs(m, cut, live_from[o.pass])) {
            ran[o.pass] = true;
            continue;
        }
        // Its own sides count: two parts it joins only to each other are
        // loose already.
        std::vector<int> beside = sides[o.pass].near;
        for (const int side : {sides[o.pass].a, sides[o.pass].b})
            if (side >= 0) beside.push_back(side);
        m.run_whole = std::none_of(beside.begin(), beside.end(), [&](int part) { return loose(part, ends, sides, ran); });
        if (o.reversed) cut.path = motion::reversed(cut.path);
        double s = 0;
        m.pass(cut, cut.zs[0], cut.top, true, s);
        ran[o.pass] = true;
    }
    m.run_whole = false;
    m.w.leave();
}

// Each cut whole in turn, its passes in depth order, a closed one going on
// from where the pass above ended.
void cut_by_cut(ContourMoves& m, const std::vector<Cut>& cuts) {
    for (const auto& cut : cuts) {
        double s = 0, z_prev = cut.top;
        bool in_place = false;
        for (std::size_t k = 0; k < cut.zs.size(); ++k) {
            if (m.cuts_something(cut, cut.zs[k])) in_place = m.pass(cut, cut.zs[k], z_prev, !in_place, s);
            z_prev = cut.zs[k];
        }
        m.w.leave();
    }
}

// Depth by depth ("orderByDepth"): the passes that finish their cut without
// a tab (and so may free a part) run last, in the given order; the others
// first, the nearest entry next, each cut's passes in depth order.
void by_depth(ContourMoves& m, const std::vector<Cut>& cuts, const motion::Floors& earlier, bool centred) {
    // A pass whose cut has the tool's centre on its line (compensation off)
    // cuts the same groove either way, so it may run reversed.
    std::vector<Cut> back;
    for (const auto& cut : cuts) {
        Cut b = cut;
        if (centred && !cut.path.closed) {
            const double len = cut.path.length();
            b.path = motion::reversed(cut.path);
            for (auto& t : b.tabs) t.s = len - t.s;
            for (auto& t : b.left) t.s = len - t.s;
        }
        back.push_back(std::move(b));
    }
    // Back in the groove the last pass cut, then down to this pass.
    auto run_pass = [&](const Cut& cut, std::size_t k) {
        if (!m.cuts_something(cut, cut.zs[k])) return;
        double s = 0;
        m.pass(cut, cut.zs[k], k == 0 ? cut.top : cut.zs[k - 1], true, s);
    };
    std::vector<motion::PassEnds> ends;
    std::vector<std::size_t> depths;
    for (const auto& cut : cuts) {
        const Path& p = cut.path;
        ends.push_back({motion::point_at(p, 0), motion::point_at(p, p.closed ? 0 : p.length()), centred && !p.closed});
        depths.push_back(cut.zs.size() - (cut.tabs.empty() && cut.left.empty() ? 1 : 0));
    }
    std::vector<std::size_t> done(cuts.size(), 0);
    // From where the operation before left the tool.
    const V3 at = earlier.left_at().value_or(m.w.at());
    for (const auto& o : motion::order_nearest(ends, depths, {at.x, at.y}))
        run_pass(o.reversed ? back[o.pass] : cuts[o.pass], done[o.pass]++);
    for (std::size_t i = 0; i < cuts.size(); ++i)
        if (cuts[i].tabs.empty() && cuts[i].left.empty()) run_pass(cuts[i], cuts[i].zs.size() - 1);
    m.w.leave();
}

// A contour: its parameters read, its passes offset from the chains, its
// tabs spread and picked, then the moves in the order the parameters and
// the passes ask.
void contour(const OperationState& op, const SetupState& setup, const Frame& f, const motion::Floors& earlier, ToolpathData& out) {
    const ParamData* geo = find(*op.params, "contours");
    if (!geo) refuse("the operation has no contours parameter");
    const gp_Trsf to_wcs = world_to_wcs(f);
    const std::vector<Chain> chains = chains_of(geo->selections, to_wcs);
    if (chains.empty()) refuse("no geometry selected");
    const ToolInfo tool = tool_for(op);
    milling_tool(tool, "a contour");
    const ContourParams p = read_contour_params(*op.params);
    const Heights h = safe_heights(p.machining, f);
    const double dist = offset_distance(p, tool);
    if (const auto fault = contour_params_fault(p)) refuse(*fault);

    std::vector<Cut> cuts;
    for (const auto& c : chains)
        for (auto& cut : cuts_of_chain(c, p, tool, h, dist)) cuts.push_back(std::move(cut));
    if (p.tabs) cuts = with_picked_tabs(std::move(cuts), tab_points(p.tabs->picked, to_wcs), p.tabs->width + tool.d, dist);
    for (auto& cut : cuts) cut = begun_off_tabs(std::move(cut));
    for (auto& rep : reports_of(cuts)) out.chains.push_back(std::move(rep));

    Writer w(out.path, h, earlier, tool.d / 2);
    ContourMoves m{w, p.tabs ? p.tabs->shape : motion::TabShape::Rectangular, p.ramp_angle};
    if (severs(p, cuts))
        sever_in_freeing_order(m, cuts, setup, f, earlier, tool.d, p.compensation_off);
    else if (!p.order_by_depth)
        cut_by_cut(m, cuts);
    else
        by_depth(m, cuts, earlier, p.compensation_off);
    // Every pass was cut already (the tabs of a tab removal all taken): the
    // operation still has its toolpath, standing over its first cut.
    if (!w.started && !cuts.empty()) {
        const motion::P2 q = motion::point_at(cuts.front().path, 0);
        out.path.start = {q.x, q.y, h.clearance};
        out.path.moves.push_back({MoveKind::Rapid, out.path.start, 0, 0, Feed::Rapid});
    }
}

// ---- pockets and slots --------------------------------------------------------------------------

struct Floor {
    TopoDS_Face face;
    double z = 0;
    bool from_face = false;
    Ptr<fusion::BRepBody> body;
};

std::vector<Floor> floors_of(const CAMParameters& prm, const gp_Trsf& to_wcs, bool slot) {
    const ParamData* geo = find(prm, "pockets");
    if (!geo) refuse("the operation has no pockets parameter");
    std::vector<Floor> out;
    for (const auto& r : geo->selections) {
        if (r.type == SelectionRecord::Type::Pocket && slot) refuse("a slot takes a face contour or a chain, not a pocket selection");
        if (r.type == SelectionRecord::Type::Chain) {
            for (const auto& c : chains_of({r}, to_wcs)) {
                if (!c.closed || c.wire.IsNull()) refuse("a pocket's boundary chain is not a closed loop of edges");
                BRepBuilderAPI_MakeFace mf(c.wire, true);
                if (!mf.IsDone()) refuse("a pocket's boundary does not bound a plane");
                out.push_back({mf.Face(), c.z, false, nullptr});
            }
            continue;
        }
        for (const auto& g : r.geometry) {
            auto f = fusion::BRepFace::cast(g);
            if (!f) continue;
            TopoDS_Face face = face_of(f, to_wcs);
            out.push_back({face, height_of(face, "a floor"), true, internals<fusion::BRepEntity>(f).body_.lock()});
        }
    }
    if (out.empty()) refuse("no geometry selected");
    return out;
}

// The rings of contour-parallel clearing: the floor offset inward by the
// tool radius, then by every stepover until nothing is left.
std::vector<std::vector<Path>> rings_of(const TopoDS_Face& floor, double first, double step) {
    std::vector<std::vector<Path>> rings;
    const double area0 = [&] {
        double a = 0;
        for (const auto& c : chains_of_face(floor)) a += c.outer ? std::abs(motion::signed_area(c.source)) : 0;
        return a;
    }();
    // What the offset cannot be asked: a floor that bounds nothing, or one
    // the tool does not enter (OpenCASCADE may fail hard on a face that
    // vanishes under the offset).
    Bnd_Box fb;
    BRepBndLib::Add(floor, fb);
    if (fb.IsVoid() || !(area0 > 1e-10)) refuse("a pocket floor is degenerate");
    for (TopExp_Explorer w(floor, TopAbs_WIRE); w.More(); w.Next()) {
        int edges = 0;
        for (TopExp_Explorer e(w.Current(), TopAbs_EDGE); e.More() && edges < 2; e.Next()) ++edges;
        if (edges < 2) refuse("a pocket floor bounded by one closed curve cannot be offset (a round floor is milled as a hole)");
    }
    double fx0, fy0, fz0, fx1, fy1, fz1;
    fb.Get(fx0, fy0, fz0, fx1, fy1, fz1);
    const double narrow = std::min(fx1 - fx0, fy1 - fy0);
    for (int k = 0; k < 100000; ++k) {
        const double d = first + k * step;
        if (2 * d >= narrow - 1e-9) break;  // nothing (left) to clear
        std::string failure;
        auto ring = offset_face(floor, -d, area0, true, failure);
        // A ring that cannot be made would leave the floor half cleared.
        if (ring.empty() && !failure.empty())
            refuse("the pocket cannot be cleared (" + failure + ")");
        if (ring.empty()) break;  // nothing left to clear
        rings.push_back(std::move(ring));
    }
    return rings;
}

// What pockets and slots start from: their floors, the tool, the safe
// heights and how far the tool's centre keeps off the walls.
struct FloorJob {
    std::vector<Floor> floors;
    ToolInfo tool;
    Heights h;
    double radius = 0;
    MachiningParams m;
};
FloorJob floor_job(const OperationState& op, const Frame& f, bool slot) {
    const CAMParameters& prm = *op.params;
    FloorJob j;
    j.floors = floors_of(prm, world_to_wcs(f), slot);
    j.tool = tool_for(op);
    milling_tool(j.tool, slot ? "a slot" : "a pocket");
    j.m = read_machining_params(prm);
    j.h = safe_heights(j.m, f);
    j.radius = j.tool.d / 2 + j.m.radial_stock;
    if (j.radius <= 0) refuse("the stock to leave swallows the tool radius");
    return j;
}

void pocket(const OperationState& op, const SetupState&, const Frame& f, const motion::Floors& earlier, ToolpathData& out) {
    const auto [floors, tool, h, first, m] = floor_job(op, f, false);
    const double step = tool.d / 2;
    Writer w(out.path, h, earlier, tool.d / 2);
    for (const auto& fl : floors) {
        const auto rings = rings_of(fl.face, first, step);
        if (rings.empty()) refuse("the Ø" + mm(tool.d) + " mm tool does not fit the pocket");
        const double top = top_height(m, h, fl.z), bottom = bottom_height(m, h, fl.z);
        const auto zs = passes(m, top, bottom);
        for (const auto& c : chains_of_face(fl.face)) {
            ChainReport rep;
            rep.closed = true;
            rep.outer = c.outer;
            rep.z = fl.z;
            for (const auto& q : motion::outline(c.source)) rep.source.push_back(q);
            out.chains.push_back(std::move(rep));
        }
        for (std::size_t zi = 0; zi < zs.size(); ++zi) {
            const double z = zs[zi];
            // The level above cleared the whole floor.
            const double material = zi == 0 ? h.stock_top : zs[zi - 1];
            bool entered = false;
            for (auto k = rings.size(); k-- > 0;) {
                for (const auto& ring : rings[k]) {
                    Path p = ring;
                    const V3 at = w.at();
                    const auto n = motion::nearest(p, at.x, at.y);
                    if (entered && std::abs(at.z - z) < 1e-9 && n.distance <= step * 1.0001 + 1e-6) {
                        // Over to the next ring, through what the last one cleared.
                        p = motion::rotated(p, n.s);
                        const auto q = motion::point_at(p, 0);
                        w.feed({q.x, q.y, z}, Feed::Cutting);
                    } else {
                        p = motion::rotated(p, motion::middle_of_longest_line(p));
                        const auto q = motion::point_at(p, 0);
                        w.approach(q.x, q.y, material, z);
                        w.plunge(z);
                        entered = true;
                    }
                    motion::follow(p, 0, p.length(), motion::flat(0, p.length(), z), Feed::Cutting, out.path);
                }
            }
            w.leave();
        }
    }
}

void slot(const OperationState& op, const SetupState&, const Frame& f, const motion::Floors& earlier, ToolpathData& out) {
    const gp_Trsf to_wcs = world_to_wcs(f);
    const auto [floors, tool, h, r, m] = floor_job(op, f, true);
    Writer w(out.path, h, earlier, tool.d / 2);
    for (const auto& fl : floors) {
        const auto loops = chains_of_face(fl.face);
        const Path& outline_path = loops.front().source;
        // The floor's long axis: along its longest straight edge.
        double ux = 1, uy = 0, best = -1;
        for (const auto& s : outline_path.segs)
            if (!s.arc && s.length > best + 1e-9) best = s.length, ux = (s.bx - s.ax) / s.length, uy = (s.by - s.ay) / s.length;
        const double vx = -uy, vy = ux;
        double u0 = 1e300, u1 = -1e300, v0 = 1e300, v1 = -1e300;
        for (const auto& q : motion::outline(outline_path, 0.05)) {
            const double u = q.x * ux + q.y * uy, v = q.x * vx + q.y * vy;
            u0 = std::min(u0, u), u1 = std::max(u1, u), v0 = std::min(v0, v), v1 = std::max(v1, v);
        }
        const double width = v1 - v0;
        if (tool.d > width + 0.01 + 1e-9)
            refuse("the Ø" + mm(tool.d) + " mm tool is wider than the " + mm(width) + " mm slot");
        // An end that reaches the edge of its body is open: the tool runs to
        // it; at a wall it stops a radius short.
        auto open_at = [&](double u, bool low) {
            if (!fl.from_face || !fl.body) return false;
            const TopoDS_Shape shape = moved(fusion::detail::shape_of(*fl.body), to_wcs * body_to_world(*fl.body));
            double lo = 1e300, hi = -1e300;
            for (TopExp_Explorer ex(shape, TopAbs_VERTEX); ex.More(); ex.Next()) {
                gp_Pnt p = BRep_Tool::Pnt(TopoDS::Vertex(ex.Current()));
                const double pu = p.X() * ux + p.Y() * uy;
                lo = std::min(lo, pu), hi = std::max(hi, pu);
            }
            return low ? u <= lo + 1e-4 : u >= hi - 1e-4;
        };
        const double a = open_at(u0, true) ? u0 : u0 + r;
        const double b = open_at(u1, false) ? u1 : u1 - r;
        if (b < a - 1e-9) refuse("the Ø" + mm(tool.d) + " mm tool is longer than the slot");
        const double vm = (v0 + v1) / 2;
        const motion::P2 A{a * ux + vm * vx, a * uy + vm * vy}, B{b * ux + vm * vx, b * uy + vm * vy};
        ChainReport rep;
        rep.z = fl.z;
        for (const auto& q : motion::outline(outline_path)) rep.source.push_back(q);
        rep.path = {A, B};
        out.chains.push_back(rep);
        const double top = top_height(m, h, fl.z), bottom = bottom_height(m, h, fl.z);
        const auto zs = passes(m, top, bottom);
        w.approach(A.x, A.y, h.stock_top, zs.front());
        bool at_a = true;
        for (double z : zs) {
            w.plunge(z);
            const motion::P2 to = at_a ? B : A;
            w.feed({to.x, to.y, z}, Feed::Cutting);
            at_a = !at_a;
        }
        w.leave();
    }
}

// Runs `body`; what stopped it, as a reason ("" when nothing did).
template <class F>
std::string reason_of(F&& body) {
    try {
        body();
    } catch (const Refusal& r) {
        return r.why;
    } catch (const Standard_Failure& e) {
        return std::string("the geometry could not be read (") + e.GetMessageString() + ")";
    } catch (const HostError& e) {
        return e.what();
    }
    return {};
}

}  // namespace

ToolNumbers tool_numbers(const Ptr<Tool>& tool) {
    ToolNumbers n;
    if (!tool || !tool->isValid()) return n;
    const CAMParameters& p = *internals(tool).params_;
    auto positive = [&](const char* key) -> std::optional<double> {
        auto v = read_number(p, key);
        if (v && std::isfinite(*v) && *v > 0) return v;
        return std::nullopt;
    };
    n.diameter = positive("tool_diameter");
    n.cutting = positive("tool_feedCutting");
    n.plunge = positive("tool_feedPlunge");
    n.spindle = positive("tool_spindleSpeed");
    n.flute = positive("tool_fluteLength");
    if (auto v = read_number(p, "tool_number")) n.number = static_cast<std::int64_t>(*v);
    n.type = read_text(p, "tool_type").value_or("");
    n.description = read_text(p, "tool_description").value_or("");
    return n;
}

std::vector<long> model_versions(const SetupState& setup) {
    std::vector<long> v;
    test::InternalCalls internal;
    for (const auto& m : setup.models) v.push_back(m && m->isValid() ? 1 : -1);
    for (const auto& b : bodies_of(setup)) {
        if (!b->isValid()) {
            v.push_back(-1);
            continue;
        }
        v.push_back(internals(b->native()).d_->version);
        v.push_back(internals(b).native_ ? fusion::detail::transform_epoch() : 0);
    }
    return v;
}

Frame frame_of(const SetupState& setup) {
    Frame f;
    f.reason = reason_of([&] {
        const CAMParameters& prm = *setup.params;
        Bnd_Box box;
        for (const auto& b : bodies_of(setup))
            BRepBndLib::AddOptimal(moved(fusion::detail::shape_of(*b), body_to_world(*b)), box, false, false);
        if (box.IsVoid()) refuse("the setup has no model bodies");
        double lo[3], hi[3];
        box.Get(lo[0], lo[1], lo[2], hi[0], hi[1], hi[2]);
        if (read_text(prm, "job_stockMode").value_or("default") == "fixedbox" && !fixed_stock_box(prm, lo, hi))
            refuse("the fixed stock box has no size");
        // The axes.
        std::array<double, 3> X{1, 0, 0}, Y{0, 1, 0}, Z{0, 0, 1};
        const std::string orient = read_text(prm, "wcs_orientation_mode").value_or("modelOrientation");
        if (orient.find("xes") != std::string::npos) {
            const ParamData* az = find(prm, "wcs_orientation_axisZ");
            const ParamData* ay = find(prm, "wcs_orientation_axisY");
            auto z = az ? axis_of(az->objects) : std::nullopt;
            auto y = ay ? axis_of(ay->objects) : std::nullopt;
            if (!z || !y) refuse("the work coordinate axes are not set (wcs_orientation_axisZ, wcs_orientation_axisY)");
            if (read_bool(prm, "wcs_orientation_flipZ").value_or(false)) (*z)[0] = -(*z)[0], (*z)[1] = -(*z)[1], (*z)[2] = -(*z)[2];
            if (read_bool(prm, "wcs_orientation_flipY").value_or(false)) (*y)[0] = -(*y)[0], (*y)[1] = -(*y)[1], (*y)[2] = -(*y)[2];
            Z = *z;
            const double dot = (*y)[0] * Z[0] + (*y)[1] * Z[1] + (*y)[2] * Z[2];
            Y = unit({(*y)[0] - dot * Z[0], (*y)[1] - dot * Z[1], (*y)[2] - dot * Z[2]});
            if (Y == std::array<double, 3>{0, 0, 0}) refuse("the work coordinate axes Z and Y are parallel");
            X = {Y[1] * Z[2] - Y[2] * Z[1], Y[2] * Z[0] - Y[0] * Z[2], Y[0] * Z[1] - Y[1] * Z[0]};
        }
        for (int i = 0; i < 3; ++i) f.x[i] = X[i], f.y[i] = Y[i], f.z[i] = Z[i];
        // The models' box in those axes, grown by the stock offsets.
        double bl[3] = {1e300, 1e300, 1e300}, bh[3] = {-1e300, -1e300, -1e300};
        for (int c = 0; c < 8; ++c) {
            const double p[3] = {(c & 1) ? hi[0] : lo[0], (c & 2) ? hi[1] : lo[1], (c & 4) ? hi[2] : lo[2]};
            const double q[3] = {p[0] * X[0] + p[1] * X[1] + p[2] * X[2], p[0] * Y[0] + p[1] * Y[1] + p[2] * Y[2],
                                 p[0] * Z[0] + p[1] * Z[1] + p[2] * Z[2]};
            for (int i = 0; i < 3; ++i) bl[i] = std::min(bl[i], q[i]), bh[i] = std::max(bh[i], q[i]);
        }
        const double sides = read_number(prm, "job_stockOffsetSides").value_or(0);
        const double top = read_number(prm, "job_stockOffsetTop").value_or(0);
        if (sides < 0 || top < 0) refuse("a stock offset is negative");
        bl[0] -= sides, bl[1] -= sides, bh[0] += sides, bh[1] += sides, bh[2] += top;
        // The origin.
        double o[3] = {0, 0, 0};
        if (read_text(prm, "wcs_origin_mode").value_or("modelOrigin").find("stock") != std::string::npos) {
            const std::string point = read_text(prm, "wcs_origin_boxPoint").value_or("top 1");
            auto bp = box_point(point, bl, bh);
            if (!bp) refuse("the stock box point '" + point + "' is not known");
            for (int i = 0; i < 3; ++i) o[i] = (*bp)[i];
        }
        for (int i = 0; i < 3; ++i) {
            f.origin[i] = o[0] * X[i] + o[1] * Y[i] + o[2] * Z[i];
            f.stock_min[i] = bl[i] - o[i];
            f.stock_max[i] = bh[i] - o[i];
        }
        f.ok = true;
    });
    return f;
}

Outcome generate(const OperationState& op, const SetupState& setup, const Frame& frame, const motion::Floors& earlier) {
    Outcome o;
    if (!frame.ok) {
        o.reason = frame.reason;
        return o;
    }
    auto data = std::make_shared<ToolpathData>();
    o.reason = reason_of([&] {
        const ToolInfo tool = tool_for(op);
        data->tool_diameter = tool.d;
        data->feeds = tool.feeds;
        const Heights h = safe_heights(read_machining_params(*op.params), frame);
        data->clearance = h.clearance;
        data->retract = h.retract;
        data->stock_top = h.stock_top;
        switch (op.kind) {
            case StrategyKind::Drill: drill(op, setup, frame, earlier, *data); break;
            case StrategyKind::Contour: contour(op, setup, frame, earlier, *data); break;
            case StrategyKind::Pocket: pocket(op, setup, frame, earlier, *data); break;
            case StrategyKind::Slot: slot(op, setup, frame, earlier, *data); break;
        }
        if (data->path.moves.empty()) refuse("the geometry gives no moves");
        // A cut deeper below the stock top than the tool's flutes reach would
        // rub its shank through the board: no toolpath.
        if (tool.flute) {
            double lowest = h.stock_top;
            for (const auto& m : data->path.moves)
                if (m.feed != motion::Feed::Rapid) lowest = std::min(lowest, m.end.z);
            if (h.stock_top - lowest > *tool.flute + 1e-6)
                refuse("the Ø" + mm(tool.d) + " mm tool's flutes (" + mm(*tool.flute) + " mm) do not reach the cut " +
                       mm(h.stock_top - lowest) + " mm below the stock top");
        }
        // Every operation ends at the clearance height.
        const V3 end = data->path.end();
        if (end.z < h.clearance - 1e-9) data->path.moves.push_back({MoveKind::Rapid, {end.x, end.y, h.clearance}, 0, 0, Feed::Rapid});
        data->lengths = motion::totals(data->path, data->feeds, 100, 1);
        data->lengths.seconds = 0;
        // Kept until the CAM is closed: without the room the lists grew into.
        data->path.moves.shrink_to_fit();
        for (auto& c : data->chains) {
            c.source.shrink_to_fit();
            c.path.shrink_to_fit();
        }
        data->chains.shrink_to_fit();
        data->holes.shrink_to_fit();
        o.data = data;
    });
    return o;
}

}  // namespace host::cam::detail
