#include "host/fusion/display_mesh.h"

#include <algorithm>
#include <cmath>
#include <optional>
#include <vector>

#include <BRepMesh_BaseMeshAlgo.hxx>
#include <BRepMesh_Context.hxx>
#include <BRepMesh_DataStructureOfDelaun.hxx>
#include <BRepMesh_DelabellaMeshAlgoFactory.hxx>
#include <BRepMesh_Edge.hxx>
#include <BRepMesh_FaceDiscret.hxx>
#include <BRepMesh_IncrementalMesh.hxx>
#include <BRepMesh_Triangle.hxx>
#include <IMeshData_Edge.hxx>
#include <IMeshData_Face.hxx>
#include <IMeshData_PCurve.hxx>
#include <IMeshData_Wire.hxx>
#include <IMeshTools_MeshAlgoFactory.hxx>
#include <Standard_Failure.hxx>

namespace host::fusion {

namespace {

// A band of a cylinder in its parameters: the rectangle [u0, u1] x [v0, v1]
// whose long sides are the two rows of its edges' nodes.
struct Band {
    double u0 = 0, u1 = 0, v0 = 0, v1 = 0;
    double tu = 0, tv = 0;  // how near a node lies to a side to lie on it
};

// The rows of a band's nodes, each sorted along u.
struct Rows {
    std::vector<double> low, high;  // at v0, at v1
};

Band band_around(const std::vector<gp_XY>& uv) {
    Band b;
    b.u0 = b.u1 = uv.front().X();
    b.v0 = b.v1 = uv.front().Y();
    for (const auto& p : uv) {
        b.u0 = std::min(b.u0, p.X());
        b.u1 = std::max(b.u1, p.X());
        b.v0 = std::min(b.v0, p.Y());
        b.v1 = std::max(b.v1, p.Y());
    }
    b.tu = 1e-9 * std::max(1.0, std::abs(b.u0) + std::abs(b.u1));
    b.tv = 1e-9 * std::max(1.0, std::abs(b.v0) + std::abs(b.v1));
    return b;
}

// The triangles of a strip between two rows, as indices into the rows
// (`true` for the high row), walking along u and stepping each time on the
// row whose next node comes first. Calls `add(a, b, c)` with the corners in
// counter-clockwise order in the parameters; returns the widest span in u of a
// triangle.
template <class Add>
double zip(const std::vector<double>& low, const std::vector<double>& high, Add add) {
    std::size_t i = 0, j = 0;
    double widest = 0;
    while (i + 1 < low.size() || j + 1 < high.size()) {
        const bool step_low = j + 1 == high.size() || (i + 1 < low.size() && low[i + 1] <= high[j + 1]);
        double lo, hi;
        if (step_low) {
            lo = std::min(low[i], high[j]);
            hi = std::max(low[i + 1], high[j]);
            add(std::make_pair(false, i), std::make_pair(false, i + 1), std::make_pair(true, j));
            ++i;
        } else {
            lo = std::min(low[i], high[j]);
            hi = std::max(low[i], high[j + 1]);
            add(std::make_pair(false, i), std::make_pair(true, j + 1), std::make_pair(true, j));
            ++j;
        }
        widest = std::max(widest, hi - lo);
    }
    return widest;
}

// The polygons of a face's edges in its parameters, edge by edge, when the face
// has one wire and the mesher found nothing wrong with it.
std::optional<std::vector<std::vector<gp_XY>>> wire_polygons(const IMeshData::IFaceHandle& face) {
    if (face->GetStatusMask() != IMeshData_NoError || face->WiresNb() != 1) return std::nullopt;
    const IMeshData::IWireHandle& wire = face->GetWire(0);
    if (wire->GetStatusMask() != IMeshData_NoError) return std::nullopt;
    std::vector<std::vector<gp_XY>> polygons;
    for (int e = 0; e < wire->EdgesNb(); ++e) {
        const IMeshData::IEdgePtr& edge = wire->GetEdge(e);
        if (edge->GetDegenerated()) return std::nullopt;
        const IMeshData::IPCurveHandle& pc = edge->GetPCurve(face.get(), wire->GetEdgeOrientation(e));
        if (pc.IsNull() || pc->ParametersNb() < 2) return std::nullopt;
        std::vector<gp_XY> poly;
        for (int k = 0; k < pc->ParametersNb(); ++k) poly.push_back(pc->GetPoint(k).XY());
        polygons.push_back(std::move(poly));
    }
    return polygons;
}

// The rows of a face that is a band: one wire, whose edges' nodes all lie on
// the two long sides of the rectangle around them, each polygon segment along
// one of them but for the short sides (a seam, or the two straight edges of a
// part band), which hold no node between their ends; both rows run the whole
// width. A strip between the rows then departs from the surface by no more
// than the edges' own polygons do: the rows' nodes lie on lines of a ruled
// surface, and no triangle spans more in u than the widest segment of the
// rows. Anything else gets no rows.
std::optional<Rows> band_rows(const IMeshData::IFaceHandle& face) {
    const auto polygons = wire_polygons(face);
    if (!polygons) return std::nullopt;
    std::vector<gp_XY> all;
    for (const auto& poly : *polygons) all.insert(all.end(), poly.begin(), poly.end());
    if (all.size() < 4) return std::nullopt;
    const Band b = band_around(all);
    if (b.u1 - b.u0 <= b.tu || b.v1 - b.v0 <= b.tv || b.u1 - b.u0 > 2 * M_PI + b.tu) return std::nullopt;
    auto low = [&](const gp_XY& p) { return std::abs(p.Y() - b.v0) <= b.tv; };
    auto high = [&](const gp_XY& p) { return std::abs(p.Y() - b.v1) <= b.tv; };
    auto side = [&](const gp_XY& p, const gp_XY& q) {
        return (std::abs(p.X() - b.u0) <= b.tu && std::abs(q.X() - b.u0) <= b.tu) ||
               (std::abs(p.X() - b.u1) <= b.tu && std::abs(q.X() - b.u1) <= b.tu);
    };
    Rows rows;
    for (const auto& poly : *polygons)
        for (std::size_t k = 0; k < poly.size(); ++k) {
            const gp_XY& p = poly[k];
            if (!low(p) && !high(p)) return std::nullopt;  // a node off the rows
            (low(p) ? rows.low : rows.high).push_back(p.X());
            if (k == 0) continue;
            const gp_XY& q = poly[k - 1];
            if (low(p) != low(q) && !side(p, q)) return std::nullopt;  // a segment across the band
        }
    for (auto* row : {&rows.low, &rows.high}) {
        std::sort(row->begin(), row->end());
        row->erase(std::unique(row->begin(), row->end(), [&](double x, double y) { return y - x <= b.tu; }), row->end());
        if (row->size() < 2 || row->front() - b.u0 > b.tu || b.u1 - row->back() > b.tu) return std::nullopt;
    }
    double widest_segment = 0;
    for (const auto* row : {&rows.low, &rows.high})
        for (std::size_t k = 1; k < row->size(); ++k) widest_segment = std::max(widest_segment, (*row)[k] - (*row)[k - 1]);
    if (zip(rows.low, rows.high, [](auto, auto, auto) {}) > widest_segment + b.tu) return std::nullopt;
    return rows;
}

// Adds the triangle of nodes a, b, c (counter-clockwise in the parameters).
void add_triangle(BRepMesh_DataStructureOfDelaun& s, int a, int b, int c) {
    const int v[3] = {a, b, c};
    int edges[3];
    Standard_Boolean along[3];
    for (int k = 0; k < 3; ++k) {
        const int link = s.AddLink(BRepMesh_Edge(v[k], v[(k + 1) % 3], BRepMesh_Free));
        edges[k] = std::abs(link);
        along[k] = link > 0;
    }
    s.AddElement(BRepMesh_Triangle(edges, along, BRepMesh_Free));
}

// The structure's nodes in the face's parameters, in node order (node n at
// n - 1). Taken by plain reference: the structure's GetNode is not const.
std::vector<gp_XY> node_uvs(BRepMesh_DataStructureOfDelaun& s) {
    std::vector<gp_XY> uv;
    uv.reserve(static_cast<std::size_t>(s.NbNodes()));
    for (int n = 1; n <= s.NbNodes(); ++n) uv.push_back(s.GetNode(n).Coord());
    return uv;
}

// Meshes a band as a strip between its rows, with no node of its own.
class StripAlgo : public BRepMesh_BaseMeshAlgo {
protected:
    void generateMesh(const Message_ProgressRange&) override {
        const Handle(BRepMesh_DataStructureOfDelaun)& s = getStructure();
        const std::vector<gp_XY> uv = node_uvs(*s);
        if (uv.size() < 4) throw Standard_Failure("a band with too few nodes");
        const Band b = band_around(uv);
        std::vector<std::pair<double, int>> low, high;
        for (int n = 1; n <= s->NbNodes(); ++n) {
            const gp_XY& p = uv[static_cast<std::size_t>(n - 1)];
            (std::abs(p.Y() - b.v0) <= b.tv ? low : high).emplace_back(p.X(), n);
        }
        std::sort(low.begin(), low.end());
        std::sort(high.begin(), high.end());
        if (low.size() < 2 || high.size() < 2) throw Standard_Failure("a band without two rows");
        std::vector<double> lu, hu;
        for (const auto& n : low) lu.push_back(n.first);
        for (const auto& n : high) hu.push_back(n.first);
        auto node = [&](const std::pair<bool, std::size_t>& at) { return (at.first ? high : low)[at.second].second; };
        zip(lu, hu, [&](const auto& a, const auto& bb, const auto& c) { add_triangle(*s, node(a), node(bb), node(c)); });
    }
};

// The points of `pts` in counter-clockwise order when they are the corners of
// a convex polygon, every one a corner (none inside it, none on a side between
// two others); else nothing.
std::vector<std::size_t> convex_corners(const std::vector<gp_XY>& pts) {
    const std::size_t n = pts.size();
    if (n < 3) return {};
    std::vector<std::size_t> order(n);
    for (std::size_t k = 0; k < n; ++k) order[k] = k;
    std::sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
        return pts[a].X() < pts[b].X() || (pts[a].X() == pts[b].X() && pts[a].Y() < pts[b].Y());
    });
    double extent = 0;
    for (const auto& p : pts) extent = std::max({extent, std::abs(p.X()), std::abs(p.Y())});
    const double eps = 1e-18 * std::max(1.0, extent * extent);
    auto left_turn = [&](std::size_t a, std::size_t b, std::size_t c) {
        return (pts[b] - pts[a]).Crossed(pts[c] - pts[a]) > eps;
    };
    // Andrew's monotone chain, strict turns only.
    std::vector<std::size_t> hull(2 * n);
    std::size_t h = 0;
    for (std::size_t k = 0; k < n; ++k) {
        while (h >= 2 && !left_turn(hull[h - 2], hull[h - 1], order[k])) --h;
        hull[h++] = order[k];
    }
    for (std::size_t k = n - 1, lower = h + 1; k-- > 0;) {
        while (h >= lower && !left_turn(hull[h - 2], hull[h - 1], order[k])) --h;
        hull[h++] = order[k];
    }
    hull.resize(h - 1);
    if (hull.size() != n) return {};
    return hull;
}

// Whether a plane face is a convex polygon of its edges' nodes: one wire whose
// nodes are all corners of their convex hull, each polygon segment one of its
// sides (a drilled hole's floor, a panel's edge face).
bool convex_face(const IMeshData::IFaceHandle& face) {
    const auto polygons = wire_polygons(face);
    if (!polygons) return false;
    std::vector<gp_XY> all;
    for (const auto& poly : *polygons) all.insert(all.end(), poly.begin(), poly.end());
    double extent = 0;
    for (const auto& p : all) extent = std::max({extent, std::abs(p.X()), std::abs(p.Y())});
    const double tol = 1e-9 * std::max(1.0, extent);
    auto less = [](const gp_XY& a, const gp_XY& b) { return a.X() < b.X() || (a.X() == b.X() && a.Y() < b.Y()); };
    std::vector<gp_XY> distinct = all;
    std::sort(distinct.begin(), distinct.end(), less);
    distinct.erase(std::unique(distinct.begin(), distinct.end(),
                               [&](const gp_XY& a, const gp_XY& b) { return (a - b).Modulus() <= tol; }),
                   distinct.end());
    const auto corners = convex_corners(distinct);
    if (corners.empty()) return false;
    // Each segment joins two corners next to each other, and every side is one.
    std::vector<std::size_t> place(distinct.size());
    for (std::size_t k = 0; k < corners.size(); ++k) place[corners[k]] = k;
    auto index_of = [&](const gp_XY& p) -> std::optional<std::size_t> {
        for (std::size_t k = 0; k < distinct.size(); ++k)
            if ((distinct[k] - p).Modulus() <= tol) return place[k];
        return std::nullopt;
    };
    const std::size_t n = corners.size();
    std::vector<bool> side(n, false);
    for (const auto& poly : *polygons) {
        std::optional<std::size_t> last;
        for (const auto& p : poly) {
            const auto at = index_of(p);
            if (!at) return false;
            if (last && *last != *at) {
                const std::size_t a = std::min(*last, *at), b = std::max(*last, *at);
                if (b - a == 1) side[a] = true;
                else if (a == 0 && b == n - 1) side[b] = true;
                else return false;
            }
            last = at;
        }
    }
    return std::all_of(side.begin(), side.end(), [](bool s) { return s; });
}

// Meshes a convex face as a fan from one corner, with no node of its own.
class FanAlgo : public BRepMesh_BaseMeshAlgo {
protected:
    void generateMesh(const Message_ProgressRange&) override {
        const Handle(BRepMesh_DataStructureOfDelaun)& s = getStructure();
        const std::vector<gp_XY> uv = node_uvs(*s);
        const auto corners = convex_corners(uv);
        if (corners.empty()) throw Standard_Failure("a face that is no convex polygon");
        for (std::size_t k = 1; k + 1 < corners.size(); ++k)
            add_triangle(*s, static_cast<int>(corners[0]) + 1, static_cast<int>(corners[k]) + 1,
                         static_cast<int>(corners[k + 1]) + 1);
    }
};

// Meshes a face by an algorithm of its own where `own_kind` says it is of that
// kind, else by `other`.
template <class Own>
class OwnOrOther : public IMeshTools_MeshAlgo {
public:
    using Kind = bool (*)(const IMeshData::IFaceHandle&);
    OwnOrOther(Kind own_kind, Handle(IMeshTools_MeshAlgo) other) : own_kind_(own_kind), other_(std::move(other)) {}
    void Perform(const IMeshData::IFaceHandle& face, const IMeshTools_Parameters& parameters,
                 const Message_ProgressRange& range) override {
        if (own_kind_(face)) {
            Handle(IMeshTools_MeshAlgo) own = new Own;
            own->Perform(face, parameters, range);
        } else {
            other_->Perform(face, parameters, range);
        }
    }

private:
    Kind own_kind_;
    Handle(IMeshTools_MeshAlgo) other_;
};

bool band_face(const IMeshData::IFaceHandle& face) { return band_rows(face).has_value(); }

// The Delabella algorithms, but for the bands of cylinders and the convex
// plane faces.
class DisplayAlgoFactory : public IMeshTools_MeshAlgoFactory {
public:
    Handle(IMeshTools_MeshAlgo) GetAlgo(const GeomAbs_SurfaceType type, const IMeshTools_Parameters& parameters) const override {
        Handle(IMeshTools_MeshAlgo) other = delabella_->GetAlgo(type, parameters);
        if (type == GeomAbs_Cylinder) return new OwnOrOther<StripAlgo>(band_face, other);
        if (type == GeomAbs_Plane) return new OwnOrOther<FanAlgo>(convex_face, other);
        return other;
    }

private:
    Handle(IMeshTools_MeshAlgoFactory) delabella_ = new BRepMesh_DelabellaMeshAlgoFactory;
};

}  // namespace

void mesh_for_display(const TopoDS_Shape& shape) {
    BRepMesh_IncrementalMesh mesher;
    mesher.SetShape(shape);
    IMeshTools_Parameters& p = mesher.ChangeParameters();
    p.Deflection = kDisplayDeflection;
    p.Angle = kDisplayAngle;
    p.Relative = false;
    p.InParallel = false;
    Handle(BRepMesh_Context) context = new BRepMesh_Context(IMeshTools_MeshAlgoType_Delabella);
    context->SetFaceDiscret(new BRepMesh_FaceDiscret(new DisplayAlgoFactory));
    // The edges keep no polygons on the faces' triangulations: a display mesh
    // is read face by face (a later mesher meshes such a face again).
    context->SetPostProcessor(Handle(IMeshTools_ModelAlgo)());
    mesher.Perform(context);
}

}  // namespace host::fusion
