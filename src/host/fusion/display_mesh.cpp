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

// The rows of a face that is a band: one wire, whose edges' nodes all lie on
// the two long sides of the rectangle around them, each polygon segment along
// one of them but for the short sides (a seam, or the two straight edges of a
// part band), which hold no node between their ends; both rows run the whole
// width. A strip between the rows then departs from the surface by no more
// than the edges' own polygons do: the rows' nodes lie on lines of a ruled
// surface, and no triangle spans more in u than the widest segment of the
// rows. Anything else gets no rows.
std::optional<Rows> band_rows(const IMeshData::IFaceHandle& face) {
    if (face->GetStatusMask() != IMeshData_NoError || face->WiresNb() != 1) return std::nullopt;
    const IMeshData::IWireHandle& wire = face->GetWire(0);
    if (wire->GetStatusMask() != IMeshData_NoError) return std::nullopt;
    std::vector<std::vector<gp_XY>> polygons;
    std::vector<gp_XY> all;
    for (int e = 0; e < wire->EdgesNb(); ++e) {
        const IMeshData::IEdgePtr& edge = wire->GetEdge(e);
        if (edge->GetDegenerated()) return std::nullopt;
        const IMeshData::IPCurveHandle& pc = edge->GetPCurve(face.get(), wire->GetEdgeOrientation(e));
        if (pc.IsNull() || pc->ParametersNb() < 2) return std::nullopt;
        std::vector<gp_XY> poly;
        for (int k = 0; k < pc->ParametersNb(); ++k) poly.push_back(pc->GetPoint(k).XY());
        all.insert(all.end(), poly.begin(), poly.end());
        polygons.push_back(std::move(poly));
    }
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
    for (const auto& poly : polygons)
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

// Meshes a band as a strip between its rows, with no node of its own.
class StripAlgo : public BRepMesh_BaseMeshAlgo {
protected:
    void generateMesh(const Message_ProgressRange&) override {
        const Handle(BRepMesh_DataStructureOfDelaun)& s = getStructure();
        std::vector<gp_XY> uv;
        for (int n = 1; n <= s->NbNodes(); ++n) uv.push_back(s->GetNode(n).Coord());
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
        zip(lu, hu, [&](const auto& a, const auto& bb, const auto& c) {
            const int v[3] = {node(a), node(bb), node(c)};
            int edges[3];
            Standard_Boolean along[3];
            for (int k = 0; k < 3; ++k) {
                const int link = s->AddLink(BRepMesh_Edge(v[k], v[(k + 1) % 3], BRepMesh_Free));
                edges[k] = std::abs(link);
                along[k] = link > 0;
            }
            s->AddElement(BRepMesh_Triangle(edges, along, BRepMesh_Free));
        });
    }
};

// A band's strip where the face is one, else the face goes to `other`.
class BandOrOther : public IMeshTools_MeshAlgo {
public:
    explicit BandOrOther(Handle(IMeshTools_MeshAlgo) other) : other_(std::move(other)) {}
    void Perform(const IMeshData::IFaceHandle& face, const IMeshTools_Parameters& parameters,
                 const Message_ProgressRange& range) override {
        if (band_rows(face)) {
            Handle(IMeshTools_MeshAlgo) strip = new StripAlgo;
            strip->Perform(face, parameters, range);
        } else {
            other_->Perform(face, parameters, range);
        }
    }

private:
    Handle(IMeshTools_MeshAlgo) other_;
};

// The Delabella algorithms, but for the bands of cylinders.
class DisplayAlgoFactory : public IMeshTools_MeshAlgoFactory {
public:
    Handle(IMeshTools_MeshAlgo) GetAlgo(const GeomAbs_SurfaceType type, const IMeshTools_Parameters& parameters) const override {
        Handle(IMeshTools_MeshAlgo) other = delabella_->GetAlgo(type, parameters);
        if (type != GeomAbs_Cylinder) return other;
        return new BandOrOther(other);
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
    mesher.Perform(context);
}

}  // namespace host::fusion
