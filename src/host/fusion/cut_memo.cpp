#include "host/fusion/cut_memo.h"

#include <mutex>
#include <optional>
#include <sstream>
#include <string>
#include <unordered_map>

#include <BRep_Builder.hxx>
#include <BRep_CurveOn2Surfaces.hxx>
#include <BRep_GCurve.hxx>
#include <BRep_PointOnCurve.hxx>
#include <BRep_PointOnCurveOnSurface.hxx>
#include <BRep_PointOnSurface.hxx>
#include <BRep_TEdge.hxx>
#include <BRep_TFace.hxx>
#include <BRep_TVertex.hxx>
#include <BinTools.hxx>
#include <TopoDS_Compound.hxx>
#include <TopoDS_Iterator.hxx>

#include "host/fusion/internal.h"

namespace host::fusion::detail {

namespace {

// A copy of a shape with topology of its own and the same everything else:
// each vertex, edge, face and their groupings in the same order, with the
// same flags, tolerances, curve and point representations (each one copied)
// on the same geometry, which no one changes in place. Gives a null shape
// where it meets what it does not copy (meshes and polygons).
class TopologyCopy {
public:
    TopoDS_Shape operator()(const TopoDS_Shape& s) {
        TopoDS_Shape r = shape(s);
        return ok_ ? r : TopoDS_Shape();
    }

private:
    TopoDS_Shape shape(const TopoDS_Shape& s) {
        const TopoDS_TShape* key = s.TShape().get();
        auto it = made_.find(key);
        Handle(TopoDS_TShape) t = it != made_.end() ? it->second : made_.emplace(key, tshape(s)).first->second;
        TopoDS_Shape r;
        r.TShape(t);
        r.Location(s.Location(), false);
        r.Orientation(s.Orientation());
        return r;
    }

    Handle(TopoDS_TShape) tshape(const TopoDS_Shape& s) {
        Handle(TopoDS_TShape) t;
        switch (s.ShapeType()) {
            case TopAbs_VERTEX: {
                auto from = Handle(BRep_TVertex)::DownCast(s.TShape());
                Handle(BRep_TVertex) v = new BRep_TVertex();
                v->Pnt(from->Pnt());
                v->Tolerance(from->Tolerance());
                for (BRep_ListIteratorOfListOfPointRepresentation p(from->Points()); p.More(); p.Next()) {
                    const auto& r = p.Value();
                    if (r->IsPointOnCurve())
                        v->ChangePoints().Append(new BRep_PointOnCurve(r->Parameter(), r->Curve(), r->Location()));
                    else if (r->IsPointOnCurveOnSurface())
                        v->ChangePoints().Append(new BRep_PointOnCurveOnSurface(r->Parameter(), r->PCurve(), r->Surface(), r->Location()));
                    else if (r->IsPointOnSurface())
                        v->ChangePoints().Append(new BRep_PointOnSurface(r->Parameter(), r->Parameter2(), r->Surface(), r->Location()));
                    else
                        ok_ = false;
                }
                t = v;
                break;
            }
            case TopAbs_EDGE: {
                auto from = Handle(BRep_TEdge)::DownCast(s.TShape());
                for (BRep_ListIteratorOfListOfCurveRepresentation c(from->Curves()); c.More(); c.Next())
                    if (!c.Value()->IsKind(STANDARD_TYPE(BRep_GCurve)) && !c.Value()->IsKind(STANDARD_TYPE(BRep_CurveOn2Surfaces)))
                        ok_ = false;  // a polygon
                t = from->EmptyCopy();  // tolerance, flags and a copy of each curve representation
                break;
            }
            case TopAbs_FACE: {
                auto from = Handle(BRep_TFace)::DownCast(s.TShape());
                if (!from->Triangulation().IsNull() || from->NbTriangulations() > 0) ok_ = false;  // a mesh
                Handle(BRep_TFace) f = new BRep_TFace();
                f->Surface(from->Surface());
                f->Location(from->Location());
                f->Tolerance(from->Tolerance());
                f->NaturalRestriction(from->NaturalRestriction());
                t = f;
                break;
            }
            default:
                t = s.TShape()->EmptyCopy();
                break;
        }
        TopoDS_Shape holder;
        holder.TShape(t);
        holder.Orientation(TopAbs_FORWARD);
        t->Free(true);
        BRep_Builder bb;
        for (TopoDS_Iterator it(s, false, false); it.More(); it.Next()) bb.Add(holder, shape(it.Value()));
        const auto& o = s.TShape();
        t->Free(o->Free()), t->Locked(o->Locked()), t->Modified(o->Modified()), t->Checked(o->Checked());
        t->Orientable(o->Orientable()), t->Closed(o->Closed()), t->Infinite(o->Infinite()), t->Convex(o->Convex());
        return t;
    }

    std::unordered_map<const TopoDS_TShape*, Handle(TopoDS_TShape)> made_;
    bool ok_ = true;
};

// Cuts made before, by what went in: a cut of the same shape by the same
// tools (a side of the same height with the same shelf-pin rows, a notch of
// the same base) is copied from what the first cut gave in place of being
// made again. The boolean changes its inputs as it works (it gives their
// edges curves on the faces they meet), so each entry keeps the result
// together with the target as the cut left it, copied as one compound: a copy
// of the two shares what they shared, and the body's old shape is that
// target, as after a cut of its own. Exact: the key is the inputs written out
// in full, in binary (every bit of every number, the flags, the tolerances).
// Bounded by the bytes kept; when full it starts again.
class CutMemo {
public:
    static std::string key_of(const TopoDS_Shape& target, const std::vector<TopoDS_Shape>& tools) {
        std::ostringstream o;
        BinTools::Write(both(target, tools), o, false, false, BinTools_FormatVersion_CURRENT);
        return std::move(o).str();
    }

    std::optional<MemoCut> find(const std::string& key) {
        TopoDS_Shape kept;
        std::vector<double> volumes;
        {
            std::lock_guard<std::mutex> g(lock_);
            auto it = made_.find(key);
            if (it == made_.end()) return std::nullopt;
            kept = it->second.shapes;
            volumes = it->second.volumes;
        }
        auto parts = split(TopologyCopy()(kept));
        if (parts.size() != 2) return std::nullopt;
        return MemoCut{parts[0], parts[1], std::move(volumes)};
    }

    void keep(std::string key, const MemoCut& cut) {
        TopoDS_Shape copy = TopologyCopy()(both(cut.result, {cut.target_after}));
        if (copy.IsNull()) return;
        std::lock_guard<std::mutex> g(lock_);
        const std::size_t size = 3 * key.size();  // the copy takes about what its bytes do
        if (size > kMaxBytes) return;
        if (bytes_ + size > kMaxBytes) {
            made_.clear();
            bytes_ = 0;
        }
        if (made_.emplace(std::move(key), Entry{copy, cut.volumes}).second) bytes_ += size;
    }

    void clear() {
        std::unordered_map<std::string, Entry> gone;
        {
            std::lock_guard<std::mutex> g(lock_);
            gone.swap(made_);
            bytes_ = 0;
        }
    }

    static CutMemo& get() {
        static CutMemo m;
        return m;
    }

private:
    static TopoDS_Shape both(const TopoDS_Shape& first, const std::vector<TopoDS_Shape>& rest) {
        BRep_Builder bb;
        TopoDS_Compound c;
        bb.MakeCompound(c);
        bb.Add(c, first);
        for (auto& t : rest) bb.Add(c, t);
        return c;
    }
    static std::vector<TopoDS_Shape> split(const TopoDS_Shape& c) {
        std::vector<TopoDS_Shape> parts;
        if (c.IsNull()) return parts;
        for (TopoDS_Iterator it(c, false, false); it.More(); it.Next()) parts.push_back(it.Value());
        return parts;
    }
    struct Entry {
        TopoDS_Shape shapes;  // the result and the target after, never handed out
        std::vector<double> volumes;
    };
    static constexpr std::size_t kMaxBytes = std::size_t(128) << 20;
    std::mutex lock_;
    std::unordered_map<std::string, Entry> made_;
    std::size_t bytes_ = 0;
};

}  // namespace

MemoCut memo_cut(const TopoDS_Shape& target, const std::vector<TopoDS_Shape>& tools,
                 const std::function<TopoDS_Shape()>& cut) {
    auto key = CutMemo::key_of(target, tools);
    if (auto c = CutMemo::get().find(key)) return *c;
    MemoCut c;
    c.result = cut();
    c.target_after = target;
    c.volumes = solid_volumes(c.result);
    CutMemo::get().keep(std::move(key), c);
    return c;
}

void forget_cuts() { CutMemo::get().clear(); }

}  // namespace host::fusion::detail
