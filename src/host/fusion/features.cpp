/*
 * Builds the modelling features of a component (extrude, move, combine, sweep, chamfer, base and
 * remove) on OpenCASCADE shapes. For the shape-making kinds an input object collects settings, and
 * the matching collection's add checks them, computes the new shapes and then commits them to the
 * bodies. What a feature changes goes into its undo_, and the bodies it makes go into created_;
 * deleteMe reads both to take the feature back. Features share the component's body list and its
 * feature counter, and each is listed in the component's all_ as well as in the list_ of its own
 * kind. Public calls go through enter first, and a fault it returns can turn the call into a plain
 * false or null.
 */
#include "host/fusion/features.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <numeric>
#include <optional>

#include <BRepAlgoAPI_Common.hxx>
#include <tuple>
#include <gp_Pln.hxx>
#include <BRepBuilderAPI_MakeFace.hxx>
#include <BRepPrimAPI_MakeHalfSpace.hxx>
#include <BRepAlgoAPI_Cut.hxx>
#include <BRepAlgoAPI_Fuse.hxx>
#include <BRepBndLib.hxx>
#include <BRepBuilderAPI_MakeEdge.hxx>
#include <BRepBuilderAPI_MakeWire.hxx>
#include <BRepBuilderAPI_Transform.hxx>
#include <BRepFilletAPI_MakeChamfer.hxx>
#include <BRepOffsetAPI_MakePipeShell.hxx>
#include <BRepPrimAPI_MakePrism.hxx>
#include <BRepTools.hxx>
#include <BRep_Builder.hxx>
#include <Bnd_Box.hxx>
#include <GC_MakeArcOfCircle.hxx>
#include <ShapeUpgrade_UnifySameDomain.hxx>
#include <Standard_Failure.hxx>
#include <TopExp.hxx>
#include <TopExp_Explorer.hxx>
#include <TopTools_ListOfShape.hxx>
#include <TopoDS.hxx>
#include <TopoDS_Compound.hxx>
#include <TopoDS_Wire.hxx>
#include <gp_Circ.hxx>

#include "host/core/fault_helpers.h"
#include "host/fusion/cut_memo.h"
#include "host/fusion/internal.h"

namespace host::fusion {

using core::Matrix3D;
using core::detail::failed;
using core::ObjectCollection;

// One body a feature changed, with the shape to put back into it. It is pushed before the body
// gets its new shape, since afterwards the old one could no longer be read from the body.
struct detail::FeatureUndo {
    Ptr<BRepBody> body;
    TopoDS_Shape shape;
};

namespace {

// The setters and deleteMe answer a Refuse fault with false, and the calls that create objects
// answer a Null fault with a null pointer. An empty optional means no fault, so both tests are
// false for it.
bool refused(const std::optional<test::Fault>& f) { return f && f->effect == test::Effect::Refuse; }
bool nulled(const std::optional<test::Fault>& f) { return f && f->effect == test::Effect::Null; }
HostError invalid_arg(const std::string& m) { return HostError(ErrorKind::InvalidArgument, m); }

// Turns the weak link to the component into a strong pointer, which keeps the component alive
// while the caller works on it. An expired link and a component that is no longer valid are both
// reported as InvalidObject, with the caller's name in front.
Ptr<Component> live_owner(const std::weak_ptr<Component>& w, const char* who) {
    auto c = w.lock();
    if (!c || !c->isValid()) throw HostError(ErrorKind::InvalidObject, std::string(who) + ": the component is gone");
    return c;
}

// The last argument makes the box come from the exact geometry and not from a triangulation, so
// the answer does not depend on whether the shape has been meshed.
Bnd_Box box_of(const TopoDS_Shape& s) {
    Bnd_Box b;
    BRepBndLib::Add(s, b, false);
    return b;
}

// A coarse test: one box is widened by tol, so shapes that share just a face or an edge count as
// meeting. Boxes can overlap where the shapes do not, so a true answer means the boolean is worth
// running, not that the shapes touch. A void box meets nothing.
bool boxes_meet(const Bnd_Box& a, const Bnd_Box& b, double tol = 1e-7) {
    Bnd_Box bb = b;
    bb.Enlarge(tol);
    return !a.IsOut(bb);
}

// Merges neighbouring faces that lie on one surface and edges that lie on one curve, such as the
// seams a fuse leaves. This is a tidy-up, so when it fails the unmerged shape is returned and the
// operation goes on.
TopoDS_Shape unify(const TopoDS_Shape& s) {
    try {
        ShapeUpgrade_UnifySameDomain u(s, true, true, false);
        u.Build();
        return u.Shape();
    } catch (const Standard_Failure&) {
        return s;
    }
}

// One boolean of `target` with every tool (cut, fuse or common).
TopoDS_Shape boolean(const TopoDS_Shape& target, const std::vector<TopoDS_Shape>& tools, FeatureOperations op,
                     const char* who) {
    TopTools_ListOfShape args, tl;
    args.Append(target);
    for (auto& t : tools) tl.Append(t);
    try {
        // Any operation other than cut and join selects the common part. The target is the sole
        // argument and the rest are tools; for a cut this order decides what is taken away from
        // what.
        std::unique_ptr<BRepAlgoAPI_BooleanOperation> b;
        if (op == FeatureOperations::CutFeatureOperation)
            b = std::make_unique<BRepAlgoAPI_Cut>();
        else if (op == FeatureOperations::JoinFeatureOperation)
            b = std::make_unique<BRepAlgoAPI_Fuse>();
        else
            b = std::make_unique<BRepAlgoAPI_Common>();
        b->SetArguments(args);
        b->SetTools(tl);
        b->SetRunParallel(false);
        b->Build();
        if (!b->IsDone() || b->HasErrors()) throw failed(std::string(who) + ": the boolean operation failed");
        TopoDS_Shape r = b->Shape();
        // A fuse keeps the borders of its operands as extra edges and split faces, so a join is
        // unified. Cut and common results are passed on as they come.
        return op == FeatureOperations::JoinFeatureOperation ? unify(r) : r;
    } catch (const Standard_Failure& e) {
        throw failed(std::string(who) + ": the boolean operation failed: " + e.GetMessageString());
    }
}

// A cut of `target` by `tools`, made or copied from one made before.
detail::MemoCut cut_of(const TopoDS_Shape& target, const std::vector<TopoDS_Shape>& tools, const char* who) {
    try {
        // The lambda is the real cut, for memo_cut to run when it has no earlier one to copy.
        // Callers use three parts of the answer: the result, the volume of each of its solids, and
        // target_after, which they store as the undo shape.
        return detail::memo_cut(target, tools, [&] { return boolean(target, tools, FeatureOperations::CutFeatureOperation, who); });
    } catch (const Standard_Failure& e) {
        throw failed(std::string(who) + ": the cut failed: " + e.GetMessageString());
    }
}

// A shape's solids as one shape: the solid itself when there is one.
TopoDS_Shape as_solids(const std::vector<TopoDS_Shape>& solids) {
    // One solid is returned bare, so such a body holds a solid and not a compound of one. An empty
    // list would give an empty compound; the callers test for that case before they come here.
    if (solids.size() == 1) return solids[0];
    BRep_Builder bb;
    TopoDS_Compound c;
    bb.MakeCompound(c);
    for (auto& s : solids) bb.Add(c, s);
    return c;
}

// Gives a split-off piece the look of the body it came from. The attributes are copied into the
// new body's own attribute object, whose owner_name_ is then set to the copied name so that both
// agree.
void copy_finish(BRepBody& to, const BRepBody& from) {
    internals(to).d_->name = internals(from).d_->name;
    internals(to).d_->material = internals(from).d_->material;
    internals(to).d_->appearance = internals(from).d_->appearance;
    internals(to).d_->opacity = internals(from).d_->opacity;
    internals(to).d_->light = internals(from).d_->light;
    internals(to).d_->attributes->copy_from(*internals(from).d_->attributes);
    internals(internals(to).d_->attributes).owner_name_ = internals(from).d_->name;
}

// A cut split `body` into `solids` (volumes `vols`): the handle keeps the
// largest piece; each other piece becomes a body of the body's own component
// (the tools may come from another one), listed right after it, with its
// name, finishes and attributes. Gives the new pieces, largest first.
std::vector<Ptr<BRepBody>> keep_largest(Feature& feat, const Ptr<BRepBody>& body, const std::vector<TopoDS_Shape>& solids,
                                        const std::vector<double>& vols) {
    // Sorts indices and leaves the solids alone, so solids and vols stay matched; they must have
    // equal length and at least one entry. With volumes {2, 5, 5} the order is {1, 2, 0}: the body
    // keeps solids[1], and new bodies are made from solids[2] and then solids[0]. The stable sort
    // keeps equal pieces in their incoming order, which makes the choice repeatable.
    std::vector<std::size_t> order(solids.size());
    std::iota(order.begin(), order.end(), 0);
    std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) { return vols[a] > vols[b]; });
    internals(body).d_->set_shape(solids[order[0]], vols[order[0]]);
    std::vector<Ptr<BRepBody>> pieces;
    auto owner = internals(body).d_->component.lock();
    // Without a live component there is no body list to put further pieces in, so the body has its
    // largest piece and the returned list is empty.
    if (!owner) return pieces;
    auto& list = internals(owner).s_->bodies;
    auto pos = std::find(list.begin(), list.end(), body);
    for (std::size_t k = 1; k < order.size(); ++k) {
        auto nb = Ptr<BRepBody>(new BRepBody);
        internals(nb).d_->set_shape(solids[order[k]], vols[order[k]]);
        internals(nb).d_->component = owner;
        copy_finish(*nb, *body);
        // insert may move the list's storage, so pos is renewed from its result. It then points at
        // the new body, and the next piece lands behind it: body, second largest, third largest.
        // When the body is not in the list, pos is the end and the pieces are appended.
        pos = list.insert(pos == list.end() ? pos : pos + 1, nb);
        // Pieces go into created_ so that deleteMe drops them. The body itself stays out of it,
        // because it existed before the feature and gets its old shape back through undo_.
        internals<Feature>(feat).created_.push_back(nb);
        pieces.push_back(nb);
    }
    return pieces;
}

// The placement of a component in the world (identity for the root).
gp_Trsf world_of(const Ptr<Component>& c) {
    // A null component also gives the identity, so in_frame can be called with the result of an
    // expired weak pointer.
    auto o = c ? internals(c).s_->occurrence.lock() : nullptr;
    return o ? detail::to_trsf(*o->world_transform()) : gp_Trsf();
}

// A shape of component `from` expressed in the frame of component `to`.
TopoDS_Shape in_frame(const TopoDS_Shape& s, const Ptr<Component>& from, const Ptr<Component>& to) {
    if (from == to) return s;
    // The right-hand factor acts first: from the source frame to the world, then from the world
    // into the target frame. With `from` placed at x = 10 and `to` at x = 4, a point at x = 1 goes
    // to world x = 11 and ends at x = 7.
    gp_Trsf t = world_of(to).Inverted() * world_of(from);
    // Moved sets a location on the shape and shares the geometry underneath, so changing frames is
    // cheap and leaves the source shape as it was.
    return t.Form() == gp_Identity ? s : s.Moved(TopLoc_Location(t));
}

// Finds the body that really holds the shape: a handle with a native_ stands for that other body,
// and changes must go there. Since both kinds of handle end at the same pointer, callers can
// compare results with == to detect one body named twice. A transient body is refused.
Ptr<BRepBody> native_ptr(const Ptr<BRepBody>& b, const char* who) {
    detail::need_body(b, who);
    if (internals(b).native_) return internals(b).native_;
    if (internals(b).d_->transient) throw invalid_arg(std::string(who) + ": a transient body cannot take part");
    return b;
}

template <class F>
Ptr<F> new_feature(const Ptr<Component>& comp, const std::string& kind) {
    // Makes, numbers and registers a feature in one go, so callers use it after the checks and
    // computations that can fail. The counter is shared by all kinds in the component: an extrude
    // followed by a move gives Extrude1 and Move2. Adding to the list_ of its kind is left to the
    // caller. bodies_view_ is built over the feature's own bodies_ vector and shows what is pushed
    // there later.
    auto f = std::make_shared<F>();
    internals<Feature>(f).component_ = comp;
    internals<Feature>(f).name_ = kind + std::to_string(++internals(comp).s_->feature_counter);
    internals<Feature>(f).bodies_view_ = make_view<BRepBodies>("BRepBodies", &internals<Feature>(f).bodies_);
    internals(internals(comp).s_->features).all_.push_back(f);
    return f;
}

// Applies a tool set to bodies (cut, join, intersect). Computes every result
// first and commits only when the operation does what it must, so a throw
// leaves the model as it was.
void apply_tools(Feature& feat, const Ptr<Component>& comp, const std::vector<TopoDS_Shape>& tools,
                 FeatureOperations op, bool participants_set, const std::vector<Ptr<BRepBody>>& participants,
                 const char* who, bool new_body_when_alone) {
    // Once participants are set they are the sole candidates, and an empty list then means no
    // candidates at all. Otherwise the component's own bodies are taken, leaving out those without
    // a solid.
    std::vector<Ptr<BRepBody>> targets;
    if (participants_set) {
        for (auto& p : participants) targets.push_back(native_ptr(p, who));
    } else {
        for (auto& b : internals(comp).s_->bodies)
            if (!detail::solids_of(internals(b).d_->shape()).empty()) targets.push_back(b);
    }
    // The tools are given in the frame of comp, and so are these boxes. The single boxes sort out
    // tools per body for cut and intersect; the joint box serves the join.
    Bnd_Box tools_box;
    std::vector<Bnd_Box> tool_boxes;
    for (auto& t : tools) {
        tool_boxes.push_back(box_of(t));
        tools_box.Add(tool_boxes.back());
    }
    // A result waiting to be committed. Empty solids mean nothing is left of the body, and it will
    // be dropped.
    struct Change {
        Ptr<BRepBody> body;
        std::vector<TopoDS_Shape> solids;
        TopoDS_Shape old;  // the body's shape to restore on undo
        std::vector<double> volumes;  // per solid
    };
    std::vector<Change> changes;
    if (op == FeatureOperations::CutFeatureOperation || op == FeatureOperations::IntersectFeatureOperation) {
        for (auto& t : targets) {
            const TopoDS_Shape& s = internals(t).d_->shape();
            Bnd_Box tb = box_of(s);
            auto tc = internals(t).d_->component.lock();
            // The tools that can touch this body, in the body's own frame. A body from another
            // component needs the tool moved before its box is taken, because a box aligned to one
            // frame does not fit another that is rotated against it.
            std::vector<TopoDS_Shape> mine;
            for (std::size_t i = 0; i < tools.size(); ++i) {
                if (tc == comp) {
                    if (boxes_meet(tb, tool_boxes[i])) mine.push_back(tools[i]);
                } else {
                    TopoDS_Shape moved = in_frame(tools[i], comp, tc);
                    if (boxes_meet(tb, box_of(moved))) mine.push_back(moved);
                }
            }
            // No tool comes near this body. A cut leaves it alone, and so does an intersection
            // that picked its own targets. For an intersection with named participants the common
            // part is empty, so the body is recorded without solids and will be dropped.
            if (mine.empty()) {
                if (op == FeatureOperations::IntersectFeatureOperation && participants_set)
                    changes.push_back({t, {}, internals(t).d_->shape(), {}});
                continue;
            }
            double before = detail::body_volume(*internals(t).d_);
            TopoDS_Shape r, old = s;
            std::vector<double> vols;
            if (op == FeatureOperations::CutFeatureOperation) {
                auto cut = cut_of(s, mine, who);
                r = cut.result;
                // The undo shape of a cut is the target as memo_cut hands it back; for an
                // intersection `old` stays the shape the body has now.
                old = cut.target_after;
                vols = std::move(cut.volumes);
            } else {
                r = boolean(s, mine, op, who);
                vols = detail::solid_volumes(r);
            }
            auto solids = detail::solids_of(r);
            double after = 0;
            for (double v : vols) after += v;
            // Boxes can meet without the tool taking any material, and such a body should not
            // count as changed. The limit is relative for large bodies and absolute below a volume
            // of 1: with 5000 before, a loss up to 5e-6 is ignored, and with 0.2 before, a loss up
            // to 1e-9.
            if (op == FeatureOperations::CutFeatureOperation && before - after <= 1e-9 * std::max(1.0, before)) continue;
            changes.push_back({t, solids, old, vols});
        }
        // Both checks stand before the commit loop. Up to here the bodies have been read and not
        // changed, so throwing needs no rollback.
        if (op == FeatureOperations::CutFeatureOperation && changes.empty())
            throw failed(std::string(who) + ": cut removes nothing");
        if (op == FeatureOperations::IntersectFeatureOperation && changes.empty())
            throw failed(std::string(who) + ": the intersection meets no body");
        for (auto& c : changes) {
            internals<Feature>(feat).undo_.push_back(std::make_unique<detail::FeatureUndo>(detail::FeatureUndo{c.body, c.old}));
            if (c.solids.empty()) {
                detail::drop_body(c.body);
                continue;
            }
            // The body keeps its largest solid, and the pieces come back in falling size. The
            // feature's bodies_ therefore lists each changed body directly followed by what split
            // off it.
            auto pieces = keep_largest(feat, c.body, c.solids, c.volumes);
            internals<Feature>(feat).bodies_.push_back(c.body);
            internals<Feature>(feat).bodies_.insert(internals<Feature>(feat).bodies_.end(), pieces.begin(), pieces.end());
        }
        return;
    }
    // Join: the first target the tools meet takes the tools and every other
    // target they meet.
    std::vector<Ptr<BRepBody>> met;
    for (auto& t : targets) {
        auto tc = internals(t).d_->component.lock();
        // The joint tool box is valid just in the frame of comp. For a body of another component
        // it is emptied and built again from the tools moved into that component's frame.
        Bnd_Box tb = tools_box;
        if (tc != comp) {
            tb.SetVoid();
            for (auto& x : tools) tb.Add(box_of(in_frame(x, comp, tc)));
        }
        if (boxes_meet(box_of(internals(t).d_->shape()), tb)) met.push_back(t);
    }
    // A join that meets no body either fails or acts like a new-body operation, as the caller
    // chose. In the second case each tool becomes a body of comp, noted in created_ so that
    // deleteMe can drop it.
    if (met.empty()) {
        if (!new_body_when_alone) throw failed(std::string(who) + ": the join meets no body");
        for (auto& t : tools) {
            auto nb = detail::new_body(comp, t, "");
            internals<Feature>(feat).created_.push_back(nb);
            internals<Feature>(feat).bodies_.push_back(nb);
        }
        return;
    }
    // The first body met receives the result, so everything is brought into its component's frame:
    // the tools from comp, and the other bodies from their own components.
    auto pc = internals(met[0]).d_->component.lock();
    std::vector<TopoDS_Shape> all;
    for (auto& x : tools) all.push_back(in_frame(x, comp, pc));
    for (std::size_t i = 1; i < met.size(); ++i)
        all.push_back(in_frame(internals(met[i]).d_->shape(), internals(met[i]).d_->component.lock(), pc));
    TopoDS_Shape r = boolean(internals(met[0]).d_->shape(), all, op, who);
    auto solids = detail::solids_of(r);
    // The old shape is saved before set_shape replaces it, and the absorbed bodies are dropped
    // after the boolean has succeeded. A result of several solids stays one body, held as a
    // compound; unlike a cut, a join does not split bodies off.
    internals<Feature>(feat).undo_.push_back(std::make_unique<detail::FeatureUndo>(detail::FeatureUndo{met[0], internals(met[0]).d_->shape()}));
    internals(met[0]).d_->set_shape(solids.empty() ? r : as_solids(solids));
    internals<Feature>(feat).bodies_.push_back(met[0]);
    for (std::size_t i = 1; i < met.size(); ++i) detail::drop_body(met[i]);
}

}  // namespace

// ---- Feature --------------------------------------------------------------------------------------

Feature::Feature() = default;
// Defined here because FeatureUndo is a complete type in this place, which destroying the entries
// of undo_ requires.
Feature::~Feature() = default;

std::string Feature::name() const {
    // The getters call enter but do not look at the fault it returns, so they answer normally
    // whatever its effect is; name, bodies and parentComponent all work this way.
    enter(objectType() + "::name");
    return name_;
}
bool Feature::name(std::string_view n) {
    if (refused(enter(objectType() + "::name"))) return false;
    name_ = std::string(n);
    return true;
}
Ptr<BRepBodies> Feature::bodies() const {
    enter(objectType() + "::bodies");
    return bodies_view_;
}
Ptr<Component> Feature::parentComponent() const {
    enter(objectType() + "::parentComponent");
    return component_.lock();
}
std::string Feature::entityToken() const {
    enter(objectType() + "::entityToken");
    // When no token can be issued the result is an empty string and not an exception.
    if (!detail::issue_token(component_.lock(), *this, token_)) return {};
    return token_;
}
bool Feature::deleteMe() {
    if (refused(enter(objectType() + "::deleteMe"))) return false;
    // Taking a feature back starts with the bodies it made. The validity test skips those that
    // something else has already dropped.
    for (auto& b : created_)
        if (b->isValid()) detail::drop_body(b);
    // Undo runs from the newest entry to the oldest, so the earliest shape of a body wins. If a
    // move lists a body twice, undo_ holds its shape S0 and then S1, the shape after the first
    // step; going backwards sets S1 and then S0, which is the state before the feature.
    for (auto it = undo_.rbegin(); it != undo_.rend(); ++it)
        if ((*it)->body->isValid()) internals((*it)->body).d_->set_shape((*it)->shape);
    if (auto base = dynamic_cast<BaseFeature*>(this)) {
        // A base feature's bodies_ and meshes_ are dropped as well, since created_ does not have
        // to name them. The loop runs over a copy of bodies_, so it does not depend on that vector
        // staying the same while bodies are dropped.
        for (auto& b : std::vector<Ptr<BRepBody>>(bodies_))
            if (b->isValid()) detail::drop_body(b);
        for (auto& m : internals(base).meshes_)
            if (m->isValid()) m->deleteMe();
    }
    if (auto c = component_.lock()) {
        auto& all = internals(internals(c).s_->features).all_;
        all.erase(std::remove_if(all.begin(), all.end(), [&](const Ptr<Feature>& f) { return f.get() == this; }), all.end());
        // A generic lambda, because the lists below hold pointers to different feature classes;
        // each compares with `this` through the common base. The feature sits in the list of its
        // own kind, and the other calls find nothing to erase. With the component already gone
        // there are no lists to clean.
        auto drop = [&](auto& v) {
            v.erase(std::remove_if(v.begin(), v.end(), [&](const auto& f) { return f.get() == this; }), v.end());
        };
        auto& fs = *internals(c).s_->features;
        drop(internals(internals(fs).extrudes_).list_);
        drop(internals(internals(fs).moves_).list_);
        drop(internals(internals(fs).combines_).list_);
        drop(internals(internals(fs).sweeps_).list_);
        drop(internals(internals(fs).chamfers_).list_);
        drop(internals(internals(fs).bases_).list_);
        drop(internals(internals(fs).removes_).list_);
    }
    invalidate();
    return true;
}

// ---- extrude ------------------------------------------------------------------------------------------

Ptr<ExtrudeFeature> ExtrudeFeature::cast(const Ptr<Base>& b) { return std::dynamic_pointer_cast<ExtrudeFeature>(b); }

bool ExtrudeFeatureInput::setDistanceExtent(bool isSymmetric, const Ptr<core::ValueInput>& distance) {
    if (refused(enter("ExtrudeFeatureInput::setDistanceExtent"))) return false;
    if (isSymmetric) throw HostError(ErrorKind::Unsupported, "ExtrudeFeatureInput::setDistanceExtent: use setSymmetricExtent");
    if (!distance) throw invalid_arg("ExtrudeFeatureInput::setDistanceExtent: no distance");
    // Lengths are kept in centimetres. The sign is kept too: add multiplies the sketch normal by
    // it, so a negative distance extrudes to the other side of the sketch.
    distance_ = distance->centimetres();
    extent_ = detail::ExtrudeExtent::OneSide;
    return true;
}
bool ExtrudeFeatureInput::setOneSideExtent(const Ptr<core::ValueInput>& distance, bool negative) {
    // Delegates the checks, so errors and faults appear under the name setDistanceExtent.
    // `negative` flips whatever sign is there: 2 becomes -2, and -2 becomes 2.
    if (!setDistanceExtent(false, distance)) return false;
    if (negative) distance_ = -distance_;
    return true;
}
bool ExtrudeFeatureInput::setSymmetricExtent(const Ptr<core::ValueInput>& distance, bool isFullLength) {
    if (refused(enter("ExtrudeFeatureInput::setSymmetricExtent"))) return false;
    if (!distance) throw invalid_arg("ExtrudeFeatureInput::setSymmetricExtent: no distance");
    distance_ = distance->centimetres();
    // Whether the distance means the whole length or the length on each side is just stored here;
    // ExtrudeFeatures::add works out the real span from it.
    full_length_ = isFullLength;
    extent_ = detail::ExtrudeExtent::Symmetric;
    return true;
}
bool ExtrudeFeatureInput::participantBodies(const std::vector<Ptr<BRepBody>>& bodies) {
    if (refused(enter("ExtrudeFeatureInput::participantBodies"))) return false;
    for (auto& b : bodies)
        if (!b) throw invalid_arg("ExtrudeFeatureInput::participantBodies: a body is missing");
    participants_ = bodies;
    // The flag tells an empty list from no list. Without it the component's solid bodies are the
    // candidates; with it and an empty list there are none.
    participants_set_ = true;
    return true;
}

Ptr<ExtrudeFeatureInput> ExtrudeFeatures::createInput(const Ptr<Base>& profiles, FeatureOperations op) const {
    auto f = enter("ExtrudeFeatures::createInput");
    if (nulled(f)) return nullptr;
    if (!profiles) throw invalid_arg("ExtrudeFeatures::createInput: no profile");
    auto in = std::make_shared<ExtrudeFeatureInput>();
    // Accepts one profile or a collection of profiles and stores them in order; that order later
    // decides the order of new bodies. Whether a profile is still valid is checked in add, because
    // it may change between the two calls.
    if (auto p = Profile::cast(profiles)) {
        internals(in).profiles_.push_back(p);
    } else if (auto c = ObjectCollection::cast(profiles)) {
        for (auto& item : c->items()) {
            auto p = Profile::cast(item);
            if (!p) throw invalid_arg("ExtrudeFeatures::createInput: the collection holds something other than profiles");
            internals(in).profiles_.push_back(p);
        }
    } else {
        throw invalid_arg("ExtrudeFeatures::createInput: expected a profile or a collection of profiles");
    }
    internals(in).op_ = op;
    internals(in).component_ = owner_;
    return in;
}

Ptr<ExtrudeFeature> ExtrudeFeatures::addSimple(const Ptr<Base>& profiles, const Ptr<core::ValueInput>& distance,
                                               FeatureOperations op) {
    auto in = createInput(profiles, op);
    in->setDistanceExtent(false, distance);
    return add(in);
}

Ptr<ExtrudeFeature> ExtrudeFeatures::add(const Ptr<ExtrudeFeatureInput>& in) {
    auto fault = enter("ExtrudeFeatures::add");
    if (nulled(fault)) return nullptr;
    const char* who = "ExtrudeFeatures::add";
    if (!in) throw invalid_arg("ExtrudeFeatures::add: no input");
    auto comp = live_owner(owner_, who);
    if (internals(in).profiles_.empty()) throw invalid_arg("ExtrudeFeatures::add: no profile");
    if (internals(in).extent_ == detail::ExtrudeExtent::None) throw invalid_arg("ExtrudeFeatures::add: no extent");
    double d = internals(in).distance_;
    // The finite test is needed on its own, because a NaN compares false with the limit and would
    // otherwise pass as a distance.
    if (!std::isfinite(d) || std::fabs(d) < 1e-9) throw invalid_arg("ExtrudeFeatures::add: zero distance");
    if (internals(in).op_ == FeatureOperations::NewComponentFeatureOperation)
        throw HostError(ErrorKind::Unsupported, "ExtrudeFeatures::add: new-component extrudes are not offered");

    // All prisms are built, in the frame of comp, before any body is touched, so a bad profile or
    // a failed extrusion leaves the model unchanged.
    std::vector<TopoDS_Shape> prisms;
    try {
        for (auto& p : internals(in).profiles_) {
            if (!p || !p->isValid()) throw HostError(ErrorKind::InvalidObject, "ExtrudeFeatures::add: the profile is no longer valid");
            auto sk = internals(p).sketch_.lock();
            if (!sk) throw HostError(ErrorKind::InvalidObject, "ExtrudeFeatures::add: the profile's sketch is gone");
            TopoDS_Face face = detail::profile_face_model(*p);
            gp_Vec n(internals(sk).frame_.n[0], internals(sk).frame_.n[1], internals(sk).frame_.n[2]);
            gp_Vec v = n * d;
            if (internals(in).extent_ == detail::ExtrudeExtent::Symmetric) {
                // For a stored distance of 4: as full length, half is 2 and the prism spans -2 to
                // +2; as length per side, half is 4 and it spans -4 to +4. The absolute value
                // makes the sign irrelevant for a symmetric extent. The face is first shifted back
                // by half, as a copy, and then swept over twice that.
                double half = internals(in).full_length_ ? std::fabs(d) / 2 : std::fabs(d);
                gp_Trsf t;
                t.SetTranslation(n * -half);
                face = TopoDS::Face(BRepBuilderAPI_Transform(face, t, true).Shape());
                v = n * (2 * half);
            }
            BRepPrimAPI_MakePrism mk(face, v, true);
            mk.Build();
            if (!mk.IsDone()) throw failed("ExtrudeFeatures::add: the extrusion failed");
            // A sketch of another component: the prism where it stands in the world.
            prisms.push_back(in_frame(mk.Shape(), internals(sk).component_.lock(), comp));
        }
    } catch (const Standard_Failure& e) {
        throw failed(std::string("ExtrudeFeatures::add: the extrusion failed: ") + e.GetMessageString());
    }

    // The feature is put together by hand and not with new_feature, which would number and
    // register it at once. The booleans below can still throw, and then neither the counter nor
    // the feature lists have changed.
    auto feat = std::make_shared<ExtrudeFeature>();
    internals<Feature>(feat).component_ = comp;
    internals<Feature>(feat).bodies_view_ = make_view<BRepBodies>("BRepBodies", &internals<Feature>(feat).bodies_);
    if (internals(in).op_ == FeatureOperations::NewBodyFeatureOperation) {
        // Under the profile setting new_body_extrude_gives_none the feature is still made,
        // numbered and listed, but its bodies list stays empty.
        if (!test::design_profile().new_body_extrude_gives_none) {
            // Adjacent profiles become one body; disjoint ones a body each, in profile order.
            std::vector<int> group(prisms.size());
            std::iota(group.begin(), group.end(), 0);
            std::function<int(int)> root = [&](int i) { return group[i] == i ? i : group[i] = root(group[i]); };
            std::vector<Bnd_Box> boxes;
            for (auto& p : prisms) boxes.push_back(box_of(p));
            for (std::size_t i = 0; i < prisms.size(); ++i)
                for (std::size_t j = i + 1; j < prisms.size(); ++j)
                    if (boxes_meet(boxes[i], boxes[j])) group[root(static_cast<int>(j))] = root(static_cast<int>(i));
            std::vector<std::vector<TopoDS_Shape>> groups;
            std::vector<int> seen(prisms.size(), -1);
            for (std::size_t i = 0; i < prisms.size(); ++i) {
                int r = root(static_cast<int>(i));
                // seen maps a representative to its place in groups, with -1 for not met yet.
                // Groups are thus numbered by their first profile, which keeps the bodies in
                // profile order.
                if (seen[r] < 0) {
                    seen[r] = static_cast<int>(groups.size());
                    groups.emplace_back();
                }
                groups[seen[r]].push_back(prisms[i]);
            }
            std::vector<TopoDS_Shape> solids;
            for (auto& g : groups) {
                if (g.size() == 1) {
                    solids.push_back(g[0]);
                    continue;
                }
                std::vector<TopoDS_Shape> rest(g.begin() + 1, g.end());
                // Grouping used boxes, so a group may hold prisms that do not touch. Splitting the
                // fused result into solids gives such prisms a body each after all.
                for (auto& s : detail::solids_of(boolean(g[0], rest, FeatureOperations::JoinFeatureOperation, who)))
                    solids.push_back(s);
            }
            for (auto& s : solids) {
                auto b = detail::new_body(comp, s, "");
                internals<Feature>(feat).created_.push_back(b);
                internals<Feature>(feat).bodies_.push_back(b);
            }
        }
    } else {
        // With the last argument true, a join that meets no body turns the prisms into new bodies
        // instead of failing.
        apply_tools(*feat, comp, prisms, internals(in).op_, internals(in).participants_set_, internals(in).participants_, who, true);
    }
    internals<Feature>(feat).name_ = "Extrude" + std::to_string(++internals(comp).s_->feature_counter);
    internals(internals(comp).s_->features).all_.push_back(feat);
    list_.push_back(feat);
    return feat;
}

// ---- move ------------------------------------------------------------------------------------------------

bool MoveFeatureInput::defineAsFreeMove(const Ptr<Matrix3D>& m) {
    if (refused(enter("MoveFeatureInput::defineAsFreeMove"))) return false;
    if (!m) throw invalid_arg("MoveFeatureInput::defineAsFreeMove: no matrix");
    // The matrix is copied, so later changes by the caller do not reach this input.
    transform_ = m->copy();
    free_ = true;
    return true;
}
Ptr<MoveFeatureInput> MoveFeatures::createInput(const Ptr<ObjectCollection>& bodies, const Ptr<Matrix3D>& m) const {
    auto f = enter("MoveFeatures::createInput");
    if (nulled(f)) return nullptr;
    if (!bodies) throw invalid_arg("MoveFeatures::createInput: no bodies");
    if (!m) throw invalid_arg("MoveFeatures::createInput: no matrix");
    auto in = std::make_shared<MoveFeatureInput>();
    internals(in).entities_ = bodies;
    internals(in).transform_ = m->copy();
    return in;
}
Ptr<MoveFeatureInput> MoveFeatures::createInput2(const Ptr<ObjectCollection>& bodies) const {
    auto f = enter("MoveFeatures::createInput2");
    if (nulled(f)) return nullptr;
    if (!bodies) throw invalid_arg("MoveFeatures::createInput2: no bodies");
    auto in = std::make_shared<MoveFeatureInput>();
    // Leaves the transform unset; add refuses the input until defineAsFreeMove has supplied one.
    // The collection is held by pointer, so add works with its contents at that later time.
    internals(in).entities_ = bodies;
    return in;
}
Ptr<MoveFeature> MoveFeatures::add(const Ptr<MoveFeatureInput>& in) {
    auto fault = enter("MoveFeatures::add");
    if (nulled(fault)) return nullptr;
    const char* who = "MoveFeatures::add";
    if (!in || !internals(in).entities_) throw invalid_arg("MoveFeatures::add: no input");
    if (!internals(in).transform_) throw invalid_arg("MoveFeatures::add: no transform");
    if (internals(in).entities_->count() == 0) throw invalid_arg("MoveFeatures::add: nothing to move");
    // A rigid transform is required because the loop below hands the old volume on as the new one;
    // scaling would make that number false.
    if (!internals(in).transform_->isRigid()) throw invalid_arg("MoveFeatures::add: the transform is not rigid");
    auto comp = live_owner(owner_, who);
    // The whole collection is checked and resolved before the first body moves, so one unsuitable
    // entry does not leave the others already displaced.
    std::vector<Ptr<BRepBody>> bodies;
    for (auto& e : internals(in).entities_->items()) {
        auto b = BRepBody::cast(e);
        if (!b) throw invalid_arg("MoveFeatures::add: only bodies can be moved");
        bodies.push_back(native_ptr(b, who));
    }
    gp_Trsf t = detail::to_trsf(*internals(in).transform_);
    auto feat = new_feature<MoveFeature>(comp, "Move");
    for (auto& b : bodies) {
        internals<Feature>(feat).undo_.push_back(std::make_unique<detail::FeatureUndo>(detail::FeatureUndo{b, internals(b).d_->shape()}));
        // An identity transform leaves the shape as it is, yet the body is still recorded in undo_
        // and listed as a body of the feature.
        if (t.Form() != gp_Identity) {
            double v = detail::body_volume(*internals(b).d_);  // a rigid move keeps it
            internals(b).d_->set_shape(internals(b).d_->shape().Moved(TopLoc_Location(t)), v);
        }
        internals<Feature>(feat).bodies_.push_back(b);
    }
    list_.push_back(feat);
    return feat;
}

// ---- combine -------------------------------------------------------------------------------------------------

Ptr<CombineFeatureInput> CombineFeatures::createInput(const Ptr<BRepBody>& target, const Ptr<ObjectCollection>& tools) const {
    auto f = enter("CombineFeatures::createInput");
    if (nulled(f)) return nullptr;
    if (!target) throw invalid_arg("CombineFeatures::createInput: no target body");
    if (!tools || tools->count() == 0) throw invalid_arg("CombineFeatures::createInput: no tool bodies");
    auto in = std::make_shared<CombineFeatureInput>();
    internals(in).target_ = target;
    internals(in).tools_ = tools;
    return in;
}
Ptr<CombineFeature> CombineFeatures::add(const Ptr<CombineFeatureInput>& in) {
    auto fault = enter("CombineFeatures::add");
    if (nulled(fault)) return nullptr;
    const char* who = "CombineFeatures::add";
    if (!in) throw invalid_arg("CombineFeatures::add: no input");
    auto comp = live_owner(owner_, who);
    auto target = native_ptr(internals(in).target_, who);
    std::vector<Ptr<BRepBody>> tools;
    std::vector<TopoDS_Shape> shapes;
    for (auto& e : internals(in).tools_->items()) {
        auto b = BRepBody::cast(e);
        if (!b) throw invalid_arg("CombineFeatures::add: a tool is not a body");
        auto nb = native_ptr(b, who);
        // Works by pointer because both sides have gone through native_ptr, so the target is
        // recognised even when it is reached through a different handle.
        if (nb == target) throw invalid_arg("CombineFeatures::add: the target is also a tool");
        tools.push_back(nb);
        // Tools of another component are used where they stand in the world.
        shapes.push_back(in_frame(internals(nb).d_->shape(), internals(nb).d_->component.lock(), internals(target).d_->component.lock()));
    }
    // The helper `boolean` treats what is neither cut nor join as an intersection, so these two
    // operations have to be stopped before it is called.
    if (internals(in).op_ == FeatureOperations::NewBodyFeatureOperation || internals(in).op_ == FeatureOperations::NewComponentFeatureOperation)
        throw invalid_arg("CombineFeatures::add: the operation must be join, cut or intersect");
    auto feat = std::make_shared<CombineFeature>();
    internals<Feature>(feat).component_ = comp;
    internals<Feature>(feat).bodies_view_ = make_view<BRepBodies>("BRepBodies", &internals<Feature>(feat).bodies_);
    const TopoDS_Shape& s = internals(target).d_->shape();
    const bool cut = internals(in).op_ == FeatureOperations::CutFeatureOperation;
    TopoDS_Shape r, old = s;
    std::vector<double> vol;
    if (cut && !internals(in).keep_) {
        // The tools go with the cut, so what the boolean does to them is
        // seen by no one: a cut made before serves.
        auto made = cut_of(s, shapes, who);
        r = made.result;
        old = made.target_after;
        vol = std::move(made.volumes);
    } else {
        r = boolean(s, shapes, internals(in).op_, who);
        // Volumes are needed just for a cut: for the test that something was removed, and for
        // choosing the largest piece. When the memo path ran they came with the result.
        if (cut) vol = detail::solid_volumes(r);
    }
    auto solids = detail::solids_of(r);
    if (cut) {
        double before = detail::body_volume(*internals(target).d_), after = 0;
        for (double v : vol) after += v;
        // The same limit as in apply_tools, but here there is a single target, so a cut without
        // effect is an error: a body of volume 100 has to lose more than 1e-7.
        if (before - after <= 1e-9 * std::max(1.0, before)) throw failed("CombineFeatures::add: cut removes nothing");
    }
    // A cut that uses up the target fails here, while apply_tools would drop the body. Nothing has
    // been changed at this point, so the target and the tools stay as they were.
    if (solids.empty()) throw failed("CombineFeatures::add: the result is empty");
    internals<Feature>(feat).undo_.push_back(std::make_unique<detail::FeatureUndo>(detail::FeatureUndo{target, old}));
    // A cut that falls apart gives a body per piece. A join or intersection with several solids
    // keeps them together in the target as a compound.
    if (cut && solids.size() > 1) {
        keep_largest(*feat, target, solids, vol);
    } else {
        internals(target).d_->set_shape(as_solids(solids));
    }
    // The target comes first, followed by the pieces keep_largest put into created_, largest
    // first.
    internals<Feature>(feat).bodies_.push_back(target);
    for (auto& c : internals<Feature>(feat).created_) internals<Feature>(feat).bodies_.push_back(c);
    // Tools are dropped last, once the result is in place; any failure above leaves them in the
    // model.
    if (!internals(in).keep_)
        for (auto& t : tools) detail::drop_body(t);
    internals<Feature>(feat).name_ = "Combine" + std::to_string(++internals(comp).s_->feature_counter);
    internals(internals(comp).s_->features).all_.push_back(feat);
    list_.push_back(feat);
    return feat;
}

// ---- paths and sweeps ---------------------------------------------------------------------------------------------

Ptr<Path> Features::createPath(const Ptr<Base>& curve, bool isChain) const {
    auto f = enter("Features::createPath");
    if (nulled(f)) return nullptr;
    auto start = SketchCurve::cast(curve);
    if (!start) throw invalid_arg("Features::createPath: not a sketch curve");
    auto sk = internals<SketchEntity>(start).sketch_.lock();
    if (!sk) throw HostError(ErrorKind::InvalidObject, "Features::createPath: the sketch is gone");
    auto path = std::make_shared<Path>();
    auto ends = [](const Ptr<SketchCurve>& c) -> std::pair<const double*, const double*> {
        return {internals(c->startSketchPoint()).p_, internals(c->endSketchPoint()).p_};
    };
    // Curve ends are compared by position with a tolerance of 1e-6, so curves can chain without
    // sharing a point object. The coordinates are those of the sketch, which is enough because the
    // chain stays within one sketch.
    auto same = [](const double* a, const double* b) {
        return std::hypot(a[0] - b[0], a[1] - b[1], a[2] - b[2]) <= 1e-6;
    };
    // A circle has no ends to chain from, so it forms a path of its own and is closed. Without
    // chaining, another curve becomes a path of one curve that is not marked closed.
    if (!isChain || SketchCircle::cast(start)) {
        internals(path).curves_.push_back(start);
        internals(path).reversed_.push_back(false);
        internals(path).closed_ = SketchCircle::cast(start) != nullptr;
        return path;
    }
    // The curves still free to join the chain. Each one is erased when it is used, so no curve
    // appears twice and the walk must end.
    std::vector<Ptr<SketchCurve>> pool;
    for (auto& c : internals(sk).curves_)
        if (!SketchCircle::cast(c) && c != start) pool.push_back(c);
    // Walk forward from the start curve's end, then backward from its start.
    std::vector<std::pair<Ptr<SketchCurve>, bool>> chain = {{start, false}};
    // The point where a chained curve begins or ends in the direction of walking; for a reversed
    // curve the two ends swap roles.
    auto tip = [&](const std::pair<Ptr<SketchCurve>, bool>& e, bool at_end) {
        auto [a, b] = ends(e.first);
        bool rev = e.second;
        return at_end ? (rev ? a : b) : (rev ? b : a);
    };
    for (int side = 0; side < 2; ++side) {
        bool forward = side == 0;
        for (;;) {
            const double* p = forward ? tip(chain.back(), true) : tip(chain.front(), false);
            // The path is closed when the free end reaches the other end of the chain. A chain of
            // one curve is left out of this test. Closing stops the backward walk too.
            if (same(p, tip(forward ? chain.front() : chain.back(), !forward)) && chain.size() > 1) {
                internals(path).closed_ = true;
                break;
            }
            bool found = false;
            for (auto it = pool.begin(); it != pool.end(); ++it) {
                auto [a, b] = ends(*it);
                if (same(p, a) || same(p, b)) {
                    // Walking forward, the next curve should start at p, so it is reversed when
                    // its end lies there; walking backward it is the other way round. From p =
                    // (1,0) a curve drawn from (1,1) to (1,0) is taken with rev true and leads on
                    // to (1,1). Where several curves meet at p, the first in sketch order wins.
                    bool rev = forward ? same(p, b) : same(p, a);
                    if (forward)
                        chain.push_back({*it, rev});
                    else
                        chain.insert(chain.begin(), {*it, rev});
                    pool.erase(it);
                    found = true;
                    break;
                }
            }
            if (!found) break;
        }
        if (internals(path).closed_) break;
    }
    for (auto& [c, r] : chain) {
        internals(path).curves_.push_back(c);
        internals(path).reversed_.push_back(r);
    }
    return path;
}

bool SweepFeatureInput::participantBodies(const std::vector<Ptr<BRepBody>>& bodies) {
    if (refused(enter("SweepFeatureInput::participantBodies"))) return false;
    participants_ = bodies;
    // As with extrudes, the flag keeps an empty list of participants apart from no list at all.
    participants_set_ = true;
    return true;
}
Ptr<SweepFeatureInput> SweepFeatures::createInput(const Ptr<Profile>& profile, const Ptr<Path>& path,
                                                  FeatureOperations op) const {
    auto f = enter("SweepFeatures::createInput");
    if (nulled(f)) return nullptr;
    if (!profile) throw invalid_arg("SweepFeatures::createInput: no profile");
    if (!path || internals(path).curves_.empty()) throw invalid_arg("SweepFeatures::createInput: no path");
    auto in = std::make_shared<SweepFeatureInput>();
    internals(in).profile_ = profile;
    internals(in).path_ = path;
    internals(in).op_ = op;
    return in;
}

namespace {

// A profile swept around a closed planar polygon: one prism per side, each
// cut at its two corners by the mitre plane (the plane through the corner
// that holds the polygon's normal and halves the turn), the prisms fused.
// The profile face lies at the polygon's first corner, in the plane across
// its first side. OpenCASCADE's pipe sweep fails on profiles with straight
// edges across or along the path at the corners of such a path; prisms and
// planes do not. Empty when the polygon is not planar or turns back on
// itself.
TopoDS_Shape sweep_polygon(const std::vector<gp_Pnt>& pts, const TopoDS_Face& face) {
    const std::size_t n = pts.size();
    // An empty shape is the answer whenever this method cannot do the job; SweepFeatures::add then
    // falls back to the pipe sweep.
    if (n < 3) return {};
    std::vector<gp_Vec> dir(n);
    std::vector<double> len(n);
    for (std::size_t i = 0; i < n; ++i) {
        // Side i runs from corner i to the next one, and the modulo makes the last side return to
        // corner 0. A side of nearly no length has no direction, and dividing by its length would
        // spoil what follows.
        gp_Vec d(pts[i], pts[(i + 1) % n]);
        len[i] = d.Magnitude();
        if (len[i] < 1e-7) return {};
        dir[i] = d / len[i];
    }
    gp_Vec normal;
    // Takes the first pair of neighbouring sides that are not parallel. A corner where the path
    // runs straight on has a zero cross product and is passed over; if all of them are like that,
    // there is no plane.
    for (std::size_t i = 0; i < n && normal.Magnitude() < 1e-9; ++i) normal = dir[i].Crossed(dir[(i + 1) % n]);
    if (normal.Magnitude() < 1e-9) return {};
    normal.Normalize();
    for (std::size_t i = 0; i < n; ++i) {
        if (std::abs(dir[i].Dot(normal)) > 1e-9) return {};                       // not planar
        // Where the path turns back, the two unit directions cancel and their sum, which serves as
        // the mitre plane's normal below, would have no direction.
        if ((dir[i] + dir[(i + 1) % n]).Magnitude() < 1e-6) return {};            // turns back
    }
    Bnd_Box fb;
    BRepBndLib::Add(face, fb, false);
    double x0, y0, z0, x1, y1, z1;
    fb.Get(x0, y0, z0, x1, y1, z1);
    // reach is an upper bound for how far the profile lies from the path, measured to the corners
    // of its box. Each prism is made longer by ext at both ends so that the mitre planes have
    // material to cut. With reach 0.5, ext is 2, while at a right-angled corner the outer side
    // runs at most 0.5 past the corner.
    double reach = 0;
    for (double x : {x0, x1})
        for (double y : {y0, y1})
            for (double z : {z0, z1}) reach = std::max(reach, pts[0].Distance(gp_Pnt(x, y, z)));
    const double ext = 2 * reach + 1.0;

    TopTools_ListOfShape pieces;
    for (std::size_t i = 0; i < n; ++i) {
        const gp_Vec& d = dir[i];
        // The signed turn from the first side to this one about the normal. For a square whose
        // first side runs along +x and second along +y, the normal is +z and the second angle is
        // 90 degrees.
        const double angle = std::atan2(dir[0].Crossed(d).Dot(normal), dir[0].Dot(d));
        gp_Trsf rot, move;
        rot.SetRotation(gp_Ax1(pts[0], gp_Dir(normal)), angle);
        // Multiply puts the rotation first: the face turns about corner 0, then goes to corner i
        // and back by ext along the side. The prism then covers the side and both extensions: with
        // length 10 and ext 2, from -2 to 12 measured from the corner.
        move.SetTranslation(gp_Vec(pts[0], pts[i]) - d * ext);
        move.Multiply(rot);
        const TopoDS_Shape section = BRepBuilderAPI_Transform(face, move, true).Shape();
        TopoDS_Shape prism = BRepPrimAPI_MakePrism(section, d * (len[i] + 2 * ext)).Shape();
        // The sum of the directions into and out of a corner is the normal of the mitre plane. For
        // +x into +y it is (1,1,0), a plane that leans equally to both sides and contains the
        // polygon's normal.
        const gp_Vec at_start = dir[(i + n - 1) % n] + d, at_end = d + dir[(i + 1) % n];
        const gp_Pnt& a = pts[i];
        const gp_Pnt& b = pts[(i + 1) % n];
        for (const auto& [corner, mitre, keep] :
             {std::tuple{a, at_start, 1.0}, std::tuple{b, at_end, -1.0}}) {
            const TopoDS_Face plane = BRepBuilderAPI_MakeFace(gp_Pln(corner, gp_Dir(mitre))).Face();
            // This point tells the half-space which side to keep: ahead of the plane at the start
            // corner and behind it at the end corner, so the part along the side itself survives
            // both cuts.
            const gp_Pnt inside = corner.Translated(gp_Vec(gp_Dir(mitre)) * keep);
            BRepAlgoAPI_Common clip(prism, BRepPrimAPI_MakeHalfSpace(plane, inside).Solid());
            if (!clip.IsDone()) return {};
            prism = clip.Shape();
        }
        pieces.Append(prism);
    }
    TopTools_ListOfShape first;
    first.Append(pieces.First());
    pieces.RemoveFirst();
    BRepAlgoAPI_Fuse fuse;
    fuse.SetArguments(first);
    fuse.SetTools(pieces);
    fuse.Build();
    if (!fuse.IsDone()) return {};
    // Unifying removes the seams the fuse leaves where faces of neighbouring pieces continue each
    // other.
    return unify(fuse.Shape());
}

}  // namespace

Ptr<SweepFeature> SweepFeatures::add(const Ptr<SweepFeatureInput>& in) {
    auto fault = enter("SweepFeatures::add");
    if (nulled(fault)) return nullptr;
    const char* who = "SweepFeatures::add";
    if (!in) throw invalid_arg("SweepFeatures::add: no input");
    auto comp = live_owner(owner_, who);
    TopoDS_Shape solid;
    try {
        const auto& path = internals(internals(in).path_);
        BRepBuilderAPI_MakeWire mw;
        // A closed path whose first curve is a line is swept from that line's
        // midpoint, the profile moved along the line to meet it: starting the
        // sweep in a corner of the path makes the mitred corner at the join of
        // the path's two ends fail. The swept solid is the same.
        std::optional<gp_Vec> shift;
        TopoDS_Edge closing;
        std::vector<gp_Pnt> polygon;  // the path's corners when every curve is a line
        for (std::size_t i = 0; i < path.curves_.size(); ++i) {
            auto c = path.curves_[i];
            auto sk = internals<SketchEntity>(c).sketch_.lock();
            // Takes sketch coordinates into model space; to_model changes its arguments, so it
            // works on local copies.
            auto P = [&](const double* p) {
                double x = p[0], y = p[1], z = p[2];
                internals(sk).frame_.to_model(x, y, z);
                return gp_Pnt(x, y, z);
            };
            TopoDS_Edge e;
            if (auto l = SketchLine::cast(c)) {
                gp_Pnt a = P(internals(internals(l).a_).p_), b = P(internals(internals(l).b_).p_);
                // A reversed line is turned round so that its points follow the path. Its first
                // point then is the corner that the polygon needs.
                if (path.reversed_[i]) std::swap(a, b);
                polygon.push_back(a);
                if (i == 0 && path.closed_ && path.curves_.size() > 1) {
                    // For a first line from (0,0) to (4,0) the midpoint is (2,0): the wire starts
                    // with (2,0)-(4,0), and the edge (0,0)-(2,0) is kept in `closing` to be added
                    // last. shift is (2,0), the way the profile has to travel to meet the new
                    // start.
                    const gp_Pnt m((a.XYZ() + b.XYZ()) / 2.0);
                    shift = gp_Vec(a, m);
                    closing = BRepBuilderAPI_MakeEdge(a, m).Edge();
                    e = BRepBuilderAPI_MakeEdge(m, b).Edge();
                } else {
                    e = BRepBuilderAPI_MakeEdge(a, b).Edge();
                }
            } else if (auto a = SketchArc::cast(c)) {
                const auto& fr = internals(sk).frame_;
                // A circle edge is built counterclockwise about its axis. For a clockwise arc the
                // axis is flipped, so the edge from one end to the other covers the drawn arc and
                // not the rest of the circle.
                double k = internals(a).ccw_ ? 1 : -1;
                gp_Circ circ(gp_Ax2(P(internals(internals(a).center_).p_), gp_Dir(k * fr.n[0], k * fr.n[1], k * fr.n[2])), a->radius());
                e = BRepBuilderAPI_MakeEdge(circ, P(internals(internals(a).a_).p_), P(internals(internals(a).b_).p_)).Edge();
            } else if (auto ci = SketchCircle::cast(c)) {
                const auto& fr = internals(sk).frame_;
                gp_Circ circ(gp_Ax2(P(internals(internals(ci).center_).p_), gp_Dir(fr.n[0], fr.n[1], fr.n[2])), internals(ci).radius_);
                e = BRepBuilderAPI_MakeEdge(circ).Edge();
            }
            mw.Add(e);
        }
        if (shift) mw.Add(closing);
        if (!mw.IsDone()) throw failed("SweepFeatures::add: the path is not connected");
        TopoDS_Face face = detail::profile_face_model(*internals(in).profile_);
        // sweep_polygon expects the profile at the first corner and the pipe sweep expects it at
        // the wire's start, so the face is kept in both positions.
        const TopoDS_Face face_at_start = face;
        if (shift) {
            gp_Trsf t;
            t.SetTranslation(*shift);
            face = TopoDS::Face(BRepBuilderAPI_Transform(face, t, true).Shape());
        }
        // Just lines add to polygon, so equal counts mean that the path has no arc or circle. The
        // prism method is tried first for such a closed path, and a null result leads on to the
        // pipe.
        if (polygon.size() == path.curves_.size() && path.closed_) solid = sweep_polygon(polygon, face_at_start);
        if (solid.IsNull()) {
            BRepOffsetAPI_MakePipeShell pipe(mw.Wire());
            pipe.SetTransitionMode(BRepBuilderAPI_RightCorner);
            pipe.Add(BRepTools::OuterWire(face));
            pipe.Build();
            if (!pipe.IsDone()) throw failed("SweepFeatures::add: the sweep failed");
            // Build gives a swept shell; MakeSolid closes it into the solid that the steps below
            // ask for.
            pipe.MakeSolid();
            solid = pipe.Shape();
        }
    } catch (const Standard_Failure& e) {
        throw failed(std::string("SweepFeatures::add: the sweep failed: ") + e.GetMessageString());
    }
    auto solids = detail::solids_of(solid);
    if (solids.empty()) throw failed("SweepFeatures::add: the sweep gave no solid");
    // A negative volume means the faces point inwards. A boolean would take such a solid for the
    // space outside it, so it is refused before a feature exists.
    if (detail::shape_volume(solid) < 0) throw failed("SweepFeatures::add: the sweep gave an inside-out solid");
    auto feat = std::make_shared<SweepFeature>();
    internals<Feature>(feat).component_ = comp;
    internals<Feature>(feat).bodies_view_ = make_view<BRepBodies>("BRepBodies", &internals<Feature>(feat).bodies_);
    if (internals(in).op_ == FeatureOperations::NewBodyFeatureOperation) {
        // The whole sweep becomes one body, as a compound if there are several solids, whereas an
        // extrude gives a body per solid.
        auto b = detail::new_body(comp, as_solids(solids), "");
        internals<Feature>(feat).created_.push_back(b);
        internals<Feature>(feat).bodies_.push_back(b);
    } else {
        apply_tools(*feat, comp, {as_solids(solids)}, internals(in).op_, internals(in).participants_set_, internals(in).participants_, who, true);
    }
    internals<Feature>(feat).name_ = "Sweep" + std::to_string(++internals(comp).s_->feature_counter);
    internals(internals(comp).s_->features).all_.push_back(feat);
    list_.push_back(feat);
    return feat;
}

// ---- chamfer ---------------------------------------------------------------------------------------------------------

bool ChamferFeatureInput::setToEqualDistance(const Ptr<core::ValueInput>& d) {
    if (refused(enter("ChamferFeatureInput::setToEqualDistance"))) return false;
    if (!d) throw invalid_arg("ChamferFeatureInput::setToEqualDistance: no distance");
    distance_ = d->centimetres();
    return true;
}
Ptr<ChamferFeatureInput> ChamferFeatures::createInput(const Ptr<ObjectCollection>& edges, bool isTangentChain) const {
    auto f = enter("ChamferFeatures::createInput");
    if (nulled(f)) return nullptr;
    if (!edges || edges->count() == 0) throw invalid_arg("ChamferFeatures::createInput: no edges");
    auto in = std::make_shared<ChamferFeatureInput>();
    internals(in).edges_ = edges;
    internals(in).tangent_chain_ = isTangentChain;
    return in;
}
Ptr<ChamferFeature> ChamferFeatures::add(const Ptr<ChamferFeatureInput>& in) {
    auto fault = enter("ChamferFeatures::add");
    if (nulled(fault)) return nullptr;
    const char* who = "ChamferFeatures::add";
    if (!in) throw invalid_arg("ChamferFeatures::add: no input");
    // Written as a negated comparison so that a NaN is refused together with zero and negative
    // distances.
    if (!(internals(in).distance_ > 0)) throw invalid_arg("ChamferFeatures::add: the distance must be positive");
    auto comp = live_owner(owner_, who);
    Ptr<BRepBody> body;
    std::vector<TopoDS_Edge> edges;
    for (auto& e : internals(in).edges_->items()) {
        auto edge = BRepEdge::cast(e);
        if (!edge) throw invalid_arg("ChamferFeatures::add: not an edge");
        edge->check();
        auto b = internals<BRepEntity>(edge).body_.lock();
        auto nb = native_ptr(b, who);
        // The chamfer is built on the shape of a single body, so edges of a second body cannot be
        // part of the same feature.
        if (body && body != nb) throw invalid_arg("ChamferFeatures::add: the edges belong to several bodies");
        body = nb;
        // The native edge with the same index.
        TopTools_IndexedMapOfShape m;
        // The map numbers edges from 1 in the order in which the shape is traversed, so the stored
        // index finds the matching edge of the native shape. An index above the map's size no
        // longer fits this shape and is reported as stale.
        TopExp::MapShapes(internals(nb).d_->shape(), TopAbs_EDGE, m);
        if (internals<BRepEntity>(edge).index_ > m.Extent()) throw HostError(ErrorKind::InvalidObject, "ChamferFeatures::add: stale edge");
        edges.push_back(TopoDS::Edge(m(internals<BRepEntity>(edge).index_)));
    }
    TopoDS_Shape r;
    try {
        BRepFilletAPI_MakeChamfer ch(internals(body).d_->shape());
        for (auto& e : edges) ch.Add(internals(in).distance_, e);
        ch.Build();
        if (!ch.IsDone()) throw failed("ChamferFeatures::add: the chamfer failed");
        r = ch.Shape();
    } catch (const Standard_Failure& e) {
        throw failed(std::string("ChamferFeatures::add: the chamfer failed: ") + e.GetMessageString());
    }
    // new_feature registers at once, so it is called after the chamfer has been built; a failed
    // chamfer leaves no feature behind.
    auto feat = new_feature<ChamferFeature>(comp, "Chamfer");
    internals<Feature>(feat).undo_.push_back(std::make_unique<detail::FeatureUndo>(detail::FeatureUndo{body, internals(body).d_->shape()}));
    auto solids = detail::solids_of(r);
    internals(body).d_->set_shape(solids.empty() ? r : as_solids(solids));
    internals<Feature>(feat).bodies_.push_back(body);
    list_.push_back(feat);
    return feat;
}

// ---- base and remove features --------------------------------------------------------------------------------------------

Ptr<BaseFeature> BaseFeature::cast(const Ptr<Base>& b) { return std::dynamic_pointer_cast<BaseFeature>(b); }
bool BaseFeature::startEdit() {
    if (refused(enter("BaseFeature::startEdit"))) return false;
    editing_ = true;
    return true;
}
bool BaseFeature::finishEdit() {
    // Always callable, also after a failed import.
    editing_ = false;
    // editing_ is already cleared by now, whatever follows. A feature that is no longer valid gets
    // true without going through enter, and a fault that enter returns does not change the answer.
    if (!isValid()) return true;
    enter("BaseFeature::finishEdit");
    return true;
}
Ptr<BaseFeature> BaseFeatures::add() {
    auto f = enter("BaseFeatures::add");
    if (nulled(f)) return nullptr;
    auto comp = live_owner(owner_, "BaseFeatures::add");
    auto feat = new_feature<BaseFeature>(comp, "Base Feature");
    list_.push_back(feat);
    return feat;
}

Ptr<RemoveFeature> RemoveFeatures::add(const Ptr<BRepBody>& body) {
    auto f = enter("RemoveFeatures::add");
    if (nulled(f)) return nullptr;
    // The body and the component are resolved before new_feature, so a body that is refused leaves
    // no feature in the lists.
    auto nb = native_ptr(body, "RemoveFeatures::add");
    auto comp = live_owner(owner_, "RemoveFeatures::add");
    auto feat = new_feature<RemoveFeature>(comp, "Remove");
    detail::drop_body(nb);
    // The handle passed in can be a different object from the native body that was dropped, so it
    // is invalidated separately.
    if (body != nb) body->invalidate();
    list_.push_back(feat);
    return feat;
}

// ---- the features collection ---------------------------------------------------------------------------------------------

Ptr<ExtrudeFeatures> Features::extrudeFeatures() const {
    // As in the six getters below, enter's fault is not looked at. The object returned is the
    // stored collection, and its list_ is the one deleteMe erases a feature of that kind from.
    enter("Features::extrudeFeatures");
    return extrudes_;
}
Ptr<MoveFeatures> Features::moveFeatures() const {
    enter("Features::moveFeatures");
    return moves_;
}
Ptr<CombineFeatures> Features::combineFeatures() const {
    enter("Features::combineFeatures");
    return combines_;
}
Ptr<SweepFeatures> Features::sweepFeatures() const {
    enter("Features::sweepFeatures");
    return sweeps_;
}
Ptr<ChamferFeatures> Features::chamferFeatures() const {
    enter("Features::chamferFeatures");
    return chamfers_;
}
Ptr<BaseFeatures> Features::baseFeatures() const {
    enter("Features::baseFeatures");
    return bases_;
}
Ptr<RemoveFeatures> Features::removeFeatures() const {
    enter("Features::removeFeatures");
    return removes_;
}

}  // namespace host::fusion
