/*
 * Models a CAD design in memory: a design owns a flat list of components, and occurrences place
 * those components inside one another to form the tree. Calls pass their own name to enter(), and
 * the fault it may hand back makes a setter return false or a maker return null before anything
 * has changed. The lists live in each component's or design's state, and the collection objects
 * handed out are views over them. New components go through make_component() and then place(),
 * which ties together the owner, the component and its list of placements. Upward links are weak,
 * so deleting takes an object out of its list and then marks it invalid for those still holding
 * it. The end of the file sets the test profile that several calls consult, and registers the
 * maker of designs.
 */
#include "host/fusion/design.h"

#include <algorithm>
#include <cmath>

#include <BRepBndLib.hxx>
#include <Bnd_Box.hxx>

#include "host/core/application.h"
#include "host/fusion/cut_memo.h"
#include "host/fusion/internal.h"
#include "host/core/controls.h"

#include <cstdio>
#include <functional>

namespace host::fusion {

using core::Matrix3D;
using core::Point3D;

namespace {

// A parameter's expression text: twelve significant digits, so 0.3 cm shows as "3 mm".
std::string util_number_text(double v) {
    // The longest text "%.12g" gives is about twenty characters, as in "-1.23456789012e+308", so
    // 64 always holds it. In doubles 0.3 / 0.1 is 2.9999999999999996, and the rounding to twelve
    // digits is what turns that into "3".
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.12g", v);
    return buf;
}

// Builds the error and leaves the throw to the caller, so the compiler sees the control flow end
// there.
HostError invalid_arg(const std::string& m) { return HostError(ErrorKind::InvalidArgument, m); }

// No fault at all counts as not refused, so the result of enter() can be passed straight in. A
// Null fault is not a refusal: a call that tests only one of the two ignores the other.
bool refused(const std::optional<test::Fault>& f) { return f && f->effect == test::Effect::Refuse; }
bool nulled(const std::optional<test::Fault>& f) { return f && f->effect == test::Effect::Null; }

// One profile for the whole process, shared by every design and built on first use. Being a
// function's static, it is ready even when code run during static initialisation asks for it.
test::DesignProfile& profile_store() {
    static test::DesignProfile p;
    return p;
}

// Takes 0 for XY, 1 for XZ and 2 for YZ, the order in which make_component() numbers its planes.
// For 0 the frame stays as SketchFrame constructs it.
SketchFrame origin_frame(int which) {
    SketchFrame f;
    if (which == 1) {  // XZ: sketch (x, y) -> model (x, 0, -y), normal +y
        // The frame is right-handed: x cross y gives n, here (1,0,0) x (0,0,-1) = (0,1,0). That is
        // why y points down the model's z; with +z the normal would turn to -y. Sketch point (2,
        // 3) lands on model (2, 0, -3).
        f.x[0] = 1, f.x[1] = 0, f.x[2] = 0;
        f.y[0] = 0, f.y[1] = 0, f.y[2] = -1;
        f.n[0] = 0, f.n[1] = 1, f.n[2] = 0;
    } else if (which == 2) {  // YZ: sketch (x, y) -> model (0, y, -x), normal +x
        // Same rule as above: (0,0,-1) x (0,1,0) = (1,0,0), so sketch point (2, 3) lands on model
        // (0, 3, -2).
        f.x[0] = 0, f.x[1] = 0, f.x[2] = -1;
        f.y[0] = 0, f.y[1] = 1, f.y[2] = 0;
        f.n[0] = 1, f.n[1] = 0, f.n[2] = 0;
    }
    return f;
}

}  // namespace

// ---- attributes --------------------------------------------------------------

std::string Attribute::groupName() const {
    enter("Attribute::groupName");
    return group_;
}
std::string Attribute::name() const {
    enter("Attribute::name");
    return name_;
}
std::string Attribute::value() const {
    enter("Attribute::value");
    return value_;
}
bool Attribute::value(std::string_view v) {
    if (refused(enter("Attribute::value"))) return false;
    value_ = std::string(v);
    return true;
}
// The collection's pointer to this attribute goes in erase(), so the caller must hold one of its
// own for invalidate() to run on a live object. With the collection already gone, only the marking
// is left to do.
bool Attribute::deleteMe() {
    if (refused(enter("Attribute::deleteMe"))) return false;
    if (auto o = owner_.lock()) o->erase(this);
    invalidate();
    return true;
}

// The owner's name is kept as text, so it has to be set again when the owner is renamed, as
// Component::name(n) does.
Ptr<Attributes> Attributes::make(std::string owner_name) {
    auto a = std::make_shared<Attributes>();
    a->owner_name_ = std::move(owner_name);
    return a;
}

// A pair of group and name is held once: adding ("g", "n", "2") after ("g", "n", "1") rewrites the
// value and returns the same object, so pointers handed out earlier see the new value.
Ptr<Attribute> Attributes::add(std::string_view group, std::string_view name, std::string_view value) {
    auto f = enter("Attributes::add");
    if (nulled(f) || refused(f)) return nullptr;
    for (auto& a : items_)
        if (internals(a).group_ == group && internals(a).name_ == name) {
            internals(a).value_ = std::string(value);
            return a;
        }
    auto a = std::make_shared<Attribute>();
    internals(a).group_ = std::string(group);
    internals(a).name_ = std::string(name);
    internals(a).value_ = std::string(value);
    // The attribute refers back weakly, since the collection already owns it and two strong links
    // would keep both alive for good. shared_from_this() needs the collection itself to be held by
    // a shared pointer, as make() arranges.
    internals(a).owner_ = std::static_pointer_cast<Attributes>(shared_from_this());
    items_.push_back(a);
    return a;
}

Ptr<Attribute> Attributes::itemByName(std::string_view group, std::string_view name) const {
    auto f = enter("Attributes::itemByName");
    if (nulled(f)) return nullptr;
    for (auto& a : items_)
        if (internals(a).group_ == group && internals(a).name_ == name) return a;
    return nullptr;
}
std::size_t Attributes::count() const {
    enter("Attributes::count");
    return items_.size();
}
Ptr<Attribute> Attributes::item(std::size_t i) const {
    enter("Attributes::item");
    // An index past the end gives null and does not throw.
    return i < items_.size() ? items_[i] : nullptr;
}
// The result is a list of its own: attributes added or deleted later do not change it, though the
// objects in it are the collection's.
std::vector<Ptr<Attribute>> Attributes::itemsByGroup(std::string_view group) const {
    enter("Attributes::itemsByGroup");
    std::vector<Ptr<Attribute>> r;
    for (auto& a : items_)
        if (internals(a).group_ == group) r.push_back(a);
    return r;
}
// Makes new attribute objects owned by this collection, so a later edit or delete on one side
// leaves the other as it was. Nothing is matched against what is already here: copying onto a
// collection that holds the same pair gives that pair twice, where add() would have rewritten it.
void Attributes::copy_from(const Attributes& other) {
    for (auto& a : other.items_) {
        auto c = std::make_shared<Attribute>();
        internals(c).group_ = internals(a).group_;
        internals(c).name_ = internals(a).name_;
        internals(c).value_ = internals(a).value_;
        internals(c).owner_ = std::static_pointer_cast<Attributes>(shared_from_this());
        items_.push_back(c);
    }
}
// Matches by address, not by group and name. An attribute that is not in the list changes nothing.
void Attributes::erase(const Attribute* a) {
    items_.erase(std::remove_if(items_.begin(), items_.end(), [&](const Ptr<Attribute>& p) { return p.get() == a; }),
                 items_.end());
}

// ---- user parameters ---------------------------------------------------------------

std::string UserParameter::name() const {
    enter("UserParameter::name");
    return name_;
}
double UserParameter::value() const {
    enter("UserParameter::value");
    return value_;
}
// Takes centimetres whatever the unit, and rewrites the expression to match. With unit "mm" a
// value of 2.5 is stored as 2.5 and shown as "25 mm" (2.5 / 0.1); with no unit it shows as "2.5".
bool UserParameter::value(double v) {
    if (refused(enter("UserParameter::value"))) return false;
    // Tested before either field is touched, so a throw leaves value and expression agreeing with
    // each other.
    if (!std::isfinite(v)) throw invalid_arg("UserParameter::value: not a finite value");
    value_ = v;
    double per = unit_.empty() ? 1.0 : core::unit_to_cm(unit_);
    expression_ = util_number_text(v / per) + (unit_.empty() ? "" : " " + unit_);
    return true;
}
std::string UserParameter::unit() const {
    enter("UserParameter::unit");
    return unit_;
}
std::string UserParameter::comment() const {
    enter("UserParameter::comment");
    return comment_;
}
bool UserParameter::comment(std::string_view c) {
    if (refused(enter("UserParameter::comment"))) return false;
    comment_ = std::string(c);
    return true;
}
std::string UserParameter::expression() const {
    enter("UserParameter::expression");
    return expression_;
}
// The reverse of value(v): here the text leads and the value follows. The text is kept as typed,
// not put into a normal form. Parsing comes first, so that text it throws on leaves both fields as
// they were.
bool UserParameter::expression(std::string_view e) {
    if (refused(enter("UserParameter::expression"))) return false;
    value_ = core::parse_length_cm(e, unit_.empty() ? "cm" : unit_);
    expression_ = std::string(e);
    return true;
}
// The parameter leaves both the list and the set of names. Were the name left in the set, add()
// would go on refusing it as in use.
bool UserParameter::deleteMe() {
    if (refused(enter("UserParameter::deleteMe"))) return false;
    if (auto o = owner_.lock()) {
        auto& l = internals(o).list_;
        l.erase(std::remove_if(l.begin(), l.end(), [&](const Ptr<UserParameter>& p) { return p.get() == this; }),
                l.end());
        internals(o).names_.erase(name_);
    }
    invalidate();
    return true;
}

Ptr<UserParameter> UserParameters::itemByName(std::string_view name) const {
    auto f = enter("UserParameters::itemByName");
    if (nulled(f)) return nullptr;
    for (auto& p : list_)
        if (internals(p).name_ == name) return p;
    return nullptr;
}

// Every check stands before the parameter is made, so a throw leaves the list and the names as
// they were. Null comes back only for a Null fault; bad input throws.
Ptr<UserParameter> UserParameters::add(std::string_view name, const Ptr<core::ValueInput>& value,
                                       std::string_view units, std::string_view comment) {
    auto f = enter("UserParameters::add");
    if (nulled(f)) return nullptr;
    if (name.empty()) throw invalid_arg("UserParameters::add: empty name");
    if (!value) throw invalid_arg("UserParameters::add: no value");
    if (names_.count(std::string(name))) throw invalid_arg("UserParameters::add: the name '" + std::string(name) + "' is in use");
    std::string unit(units);
    if (!unit.empty()) core::unit_to_cm(unit);  // throws for an unknown unit
    // A real value is taken as centimetres even when a unit is given, while text is read with the
    // unit as its default. For "mm", the real 0.3 and the text "3" both store 0.3.
    double v = value->valueType() == core::ValueInputTypes::RealValueInputType
                   ? value->realValue()
                   : core::parse_length_cm(value->stringValue(), unit.empty() ? "cm" : unit);
    if (!std::isfinite(v)) throw invalid_arg("UserParameters::add: not a finite value");
    auto p = std::make_shared<UserParameter>();
    internals(p).name_ = std::string(name);
    internals(p).unit_ = unit;
    internals(p).comment_ = std::string(comment);
    internals(p).owner_ = std::static_pointer_cast<UserParameters>(shared_from_this());
    internals(p).value_ = v;
    // Text input keeps its own wording. A real value has none, so its expression is written as
    // UserParameter::value(v) would write it.
    if (value->valueType() == core::ValueInputTypes::StringValueInputType) {
        internals(p).expression_ = value->stringValue();
    } else {
        double per = unit.empty() ? 1.0 : core::unit_to_cm(unit);
        internals(p).expression_ = util_number_text(v / per) + (unit.empty() ? "" : " " + unit);
    }
    // The list keeps the order of adding and the set answers whether a name is taken. The two must
    // change together, here and in deleteMe().
    list_.push_back(p);
    names_.insert(internals(p).name_);
    return p;
}

// ---- design intent --------------------------------------------------------------------

std::optional<DesignIntentTypes> designIntentTypeByName(std::string_view name) {
    // The profile can make every name miss, known ones too, which lets a test walk the caller's
    // path for a host without these names. Otherwise the match is exact, case included.
    if (profile_store().intent_by_name_misses) return std::nullopt;
    if (name == "PartDesignIntentType") return DesignIntentTypes::PartDesignIntentType;
    if (name == "AssemblyDesignIntentType") return DesignIntentTypes::AssemblyDesignIntentType;
    if (name == "HybridDesignIntentType") return DesignIntentTypes::HybridDesignIntentType;
    return std::nullopt;
}

// ---- components ------------------------------------------------------------------------------

Component::Component() { s_ = std::make_unique<detail::ComponentState>(); }
Component::~Component() = default;

// Gives null for null and for an object of another kind.
Ptr<Component> Component::cast(const Ptr<Base>& b) { return std::dynamic_pointer_cast<Component>(b); }

namespace detail {

// Null once the design is gone: a component does not keep its design alive.
Ptr<Design> design_of(const Component& c) { return internals(c).s_->design.lock(); }
Ptr<Component> self_of(const Component& c) { return internals(c).s_->self.lock(); }
// Gives the placements still held and valid, oldest first. The entries skipped stay in the stored
// list; deleteMe() and addExistingComponent() are what trim it.
std::vector<Ptr<Occurrence>> placements_of(const Component& c) {
    std::vector<Ptr<Occurrence>> out;
    for (auto& w : internals(c).s_->placements)
        if (auto o = w.lock(); o && o->isValid()) out.push_back(o);
    return out;
}
// Stops at the n-th live placement, so asking for 2 of a component placed a thousand times looks
// at two entries when those are live. The last return is reached with fewer than n found, and is
// true only for n = 0.
bool placed_at_least(const Component& c, std::size_t n) {
    std::size_t live = 0;
    for (auto& w : internals(c).s_->placements)
        if (auto o = w.lock(); o && o->isValid() && ++live >= n) return true;
    return n == 0;
}
// Fills the caller's string the first time and leaves it alone after, so an entity keeps one token
// for life. With no component or no design it returns false and the string stays empty, which lets
// a later call try again.
bool issue_token(const Ptr<Component>& comp, const Base& entity, std::string& token) {
    if (!token.empty()) return true;
    auto d = comp ? design_of(*comp) : nullptr;
    if (!d) return false;
    token = d->token_for(&entity);
    // The lookup table holds pointers to non-const, while tokens are asked for through const
    // methods; the cast bridges the two.
    d->register_token(token, std::const_pointer_cast<Base>(entity.shared_from_this()));
    return true;
}

// One count for the process. Occurrence::transform(m) raises it after storing the new matrix;
// placing and deleting occurrences leave it as it is.
long& transform_epoch() {
    static long e = 0;
    return e;
}

namespace {

// One kind of feature of a component: a view over the kind's own list.
template <class Kinds>
Ptr<Kinds> feature_list(const Ptr<Component>& c, const char* type) {
    auto v = std::make_shared<Kinds>();
    internals(v).owner_ = c;
    // The view is captured by raw pointer because the binding is kept by the view itself: a shared
    // pointer there would make the view own itself and never be freed.
    v->bind(type, [p = v.get()]() -> const auto& { return internals(p).list_; });
    return v;
}

}  // namespace

// Builds a component with its views, origin planes and feature lists, but does not enter it in the
// design. The caller gives it an id, adds it to the design's list and places it. The name is used
// as given, so any check that it is unique comes before this call.
Ptr<Component> make_component(const Ptr<Design>& design, const std::string& name) {
    auto c = Ptr<Component>(new Component);
    auto& s = *internals(c).s_;
    s.design = design;
    s.self = c;
    internals(c).name_ = name;
    internals(s.attributes).owner_name_ = name;
    // The view is given the address of the list inside the component's state, so it shows later
    // additions without being told. The state must therefore stay where it is for as long as the
    // view is read. The same holds for the views that follow.
    s.bodies_view = make_view<BRepBodies>("BRepBodies", &s.bodies);
    internals(s.bodies_view).owner_ = c;
    s.meshes_view = make_view<MeshBodies>("MeshBodies", &s.meshes);
    internals(s.meshes_view).owner_ = c;
    s.sketches_view = make_view<Sketches>("Sketches", &s.sketches);
    internals(s.sketches_view).owner_ = c;
    s.planes_view = make_view<ConstructionPlanes>("ConstructionPlanes", &s.planes);
    internals(s.planes_view).owner_ = c;
    s.points_view = make_view<ConstructionPoints>("ConstructionPoints", &s.points);
    internals(s.points_view).owner_ = c;
    s.occurrences_view = make_view<Occurrences>("Occurrences", &s.occurrences);
    internals(s.occurrences_view).owner_ = c;
    s.all_occurrences_view = std::make_shared<OccurrenceList>();
    // The state owns this view, and the view owns the lambda below. A strong pointer in the lambda
    // would close the ring and keep the component alive for good.
    std::weak_ptr<Component> wc = c;
    // Rebuilds the list on every read, depth first with a parent ahead of its children: with A:1
    // holding B:1, and C:1 beside A:1, it gives A:1, B:1, C:1. The reference returned points at
    // one buffer per component, so the next read overwrites what an earlier one gave.
    s.all_occurrences_view->bind("OccurrenceList", [wc]() -> const std::vector<Ptr<Occurrence>>& {
        // The lambda returns a reference, so the empty answer needs a list that outlives the call.
        static const std::vector<Ptr<Occurrence>> none;
        auto comp = wc.lock();
        if (!comp) return none;
        auto& out = internals(comp).s_->all_occurrences;
        out.clear();
        std::function<void(const Component&)> walk = [&](const Component& k) {
            for (auto& o : internals(k).s_->occurrences) {
                out.push_back(o);
                walk(*internals(o).component_);
            }
        };
        walk(*comp);
        return out;
    });
    // The names, the slots and the numbers origin_frame() takes run in the same order; changing
    // one of the three means changing all.
    const char* names[3] = {"XY", "XZ", "YZ"};
    Ptr<ConstructionPlane>* slots[3] = {&s.xy, &s.xz, &s.yz};
    for (int i = 0; i < 3; ++i) {
        // Each component has origin planes of its own. They go into their three slots and not into
        // the planes list, so constructionPlanes() does not count them.
        auto p = std::make_shared<ConstructionPlane>();
        internals(p).name_ = names[i];
        internals(p).frame_ = origin_frame(i);
        internals(p).origin_ = true;
        internals(p).component_ = c;
        *slots[i] = p;
    }
    auto f = std::make_shared<Features>();
    internals(f).owner_ = c;
    // This view reads the list of features of all kinds, while the views below each read a list of
    // their own kind.
    f->bind("Features", [fp = f.get()]() -> const std::vector<Ptr<Feature>>& { return internals(fp).all_; });
    internals(f).extrudes_ = feature_list<ExtrudeFeatures>(c, "ExtrudeFeatures");
    internals(f).moves_ = feature_list<MoveFeatures>(c, "MoveFeatures");
    internals(f).combines_ = feature_list<CombineFeatures>(c, "CombineFeatures");
    internals(f).sweeps_ = feature_list<SweepFeatures>(c, "SweepFeatures");
    internals(f).chamfers_ = feature_list<ChamferFeatures>(c, "ChamferFeatures");
    internals(f).bases_ = feature_list<BaseFeatures>(c, "BaseFeatures");
    internals(f).removes_ = feature_list<RemoveFeatures>(c, "RemoveFeatures");
    s.features = f;
    return c;
}

}  // namespace detail

std::string Component::name() const {
    enter("Component::name");
    // A profile can name one component whose name cannot be read. An empty setting means none, and
    // is tested apart so that a component with an empty name does not match it. Code in this file
    // reads name_ directly and so never meets this failure.
    auto d = s_->design.lock();
    if (d && !profile_store().failing_component.empty() && profile_store().failing_component == name_)
        throw HostError(ErrorKind::Failed, "Component::name: the component cannot be read");
    return name_;
}

// The name stored may differ from the one asked for: with another "Arm" in the design, this one
// becomes "Arm (1)". Passing `this` leaves the component's own name out of the test, so setting
// "Arm" on "Arm" keeps it. A caller that needs the final name has to read it back.
bool Component::name(std::string_view n) {
    if (refused(enter("Component::name"))) return false;
    auto d = s_->design.lock();
    name_ = d ? d->unique_component_name(n, this) : std::string(n);
    internals(s_->attributes).owner_name_ = name_;
    return true;
}

Ptr<BRepBodies> Component::bRepBodies() const {
    enter("Component::bRepBodies");
    return s_->bodies_view;
}
Ptr<MeshBodies> Component::meshBodies() const {
    enter("Component::meshBodies");
    return s_->meshes_view;
}
Ptr<Sketches> Component::sketches() const {
    enter("Component::sketches");
    return s_->sketches_view;
}
Ptr<ConstructionPlanes> Component::constructionPlanes() const {
    enter("Component::constructionPlanes");
    return s_->planes_view;
}
Ptr<ConstructionPoints> Component::constructionPoints() const {
    enter("Component::constructionPoints");
    return s_->points_view;
}
Ptr<ConstructionPlane> Component::xYConstructionPlane() const {
    enter("Component::xYConstructionPlane");
    return s_->xy;
}
Ptr<ConstructionPlane> Component::xZConstructionPlane() const {
    enter("Component::xZConstructionPlane");
    return s_->xz;
}
Ptr<ConstructionPlane> Component::yZConstructionPlane() const {
    enter("Component::yZConstructionPlane");
    return s_->yz;
}
Ptr<Features> Component::features() const {
    enter("Component::features");
    return s_->features;
}
Ptr<Occurrences> Component::occurrences() const {
    enter("Component::occurrences");
    return s_->occurrences_view;
}
Ptr<OccurrenceList> Component::allOccurrences() const {
    enter("Component::allOccurrences");
    return s_->all_occurrences_view;
}
Ptr<Design> Component::parentDesign() const {
    enter("Component::parentDesign");
    return s_->design.lock();
}
Ptr<Attributes> Component::attributes() const {
    enter("Component::attributes");
    return s_->attributes;
}
// Compares addresses, as the name "Root" can be changed. A component whose design is gone is not a
// root.
bool Component::isRoot() const {
    auto d = s_->design.lock();
    return d && internals(d).s_->root.get() == this;
}
std::string Component::id() const { return s_->id; }
// The token is made on the first call and kept. A component with no token yet and no design left
// gives an empty string.
std::string Component::entityToken() const {
    enter("Component::entityToken");
    auto d = s_->design.lock();
    if (s_->token.empty() && d) {
        s_->token = d->token_for(this);
        d->register_token(s_->token, std::const_pointer_cast<Base>(shared_from_this()));
    }
    return s_->token;
}

Ptr<core::BoundingBox3D> Component::boundingBox() const {
    enter("Component::boundingBox");
    // Every body of this component and below, in this component's frame
    // (for the root: world coordinates).
    Bnd_Box box;
    // `t` carries points from c's frame to that of the component asked. In `t * child` the child's
    // own transform acts first: with a parent shifted by 10 in x and its child by 2, a point at 1
    // in the child ends at 13.
    std::function<void(const Component&, const gp_Trsf&)> walk = [&](const Component& c, const gp_Trsf& t) {
        for (auto& b : c.s_->bodies) {
            TopoDS_Shape s = internals(b).d_->shape();
            if (s.IsNull()) continue;
            // The first level runs with the identity, where moving the shape would change nothing.
            if (t.Form() != gp_Identity) s = s.Moved(TopLoc_Location(t));
            // The two flags leave out the triangulation and the shape's tolerances, so the box
            // follows the exact geometry and is not widened by a tolerance gap.
            BRepBndLib::AddOptimal(s, box, false, false);
        }
        // A mesh adds the eight corners of its own box, turned into place. Under a rotation the
        // result can be wider than the mesh, but never leaves part of it out.
        for (auto& m : c.s_->meshes) {
            auto bb = m->boundingBox();
            if (!bb) continue;
            auto lo = bb->minPoint(), hi = bb->maxPoint();
            // The low three bits of i choose high or low for x, y and z: i = 5 (binary 101) is
            // high x, low y, high z.
            for (int i = 0; i < 8; ++i) {
                gp_Pnt p(i & 1 ? hi->x() : lo->x(), i & 2 ? hi->y() : lo->y(), i & 4 ? hi->z() : lo->z());
                box.Add(p.Transformed(t));
            }
        }
        for (auto& o : c.s_->occurrences) walk(*internals(o).component_, t * detail::to_trsf(*internals(o).transform_));
    };
    walk(*this, gp_Trsf());
    // No body and no mesh gave an extent. Bnd_Box::Get throws on a void box, so this has to come
    // first.
    if (box.IsVoid()) return nullptr;
    double x0, y0, z0, x1, y1, z1;
    box.Get(x0, y0, z0, x1, y1, z1);
    return core::BoundingBox3D::create(Point3D::create(x0, y0, z0), Point3D::create(x1, y1, z1));
}

Ptr<Component> Components::itemByName(std::string_view name) const {
    auto f = enter("Components::itemByName");
    if (nulled(f)) return nullptr;
    // The first match in the design's list wins. Names given through add_named_component() are not
    // made unique, so a name can occur twice.
    for (auto& c : live())
        if (internals(c).name_ == name) return c;
    return nullptr;
}

// ---- occurrences --------------------------------------------------------------------------------

Ptr<Occurrence> Occurrence::cast(const Ptr<Base>& b) { return std::dynamic_pointer_cast<Occurrence>(b); }

namespace {

// The owning component of an occurrence collection, checked: live, in a
// design, and placed at most once (a component placed twice holds no
// placements of its own, see addExistingComponent).
std::pair<Ptr<Component>, Ptr<Design>> placing_owner(const std::weak_ptr<Component>& owner_ref, const char* who) {
    auto owner = owner_ref.lock();
    if (!owner || !owner->isValid()) throw HostError(ErrorKind::InvalidObject, std::string(who) + ": no component");
    auto design = internals(owner).s_->design.lock();
    if (!design) throw HostError(ErrorKind::InvalidObject, std::string(who) + ": no design");
    // The root has no placement and an ordinary owner has one; both pass. From two on, a new child
    // would have to show up under each copy, while an occurrence has a single parent link.
    if (detail::placed_at_least(*owner, 2))
        throw HostError(ErrorKind::Unsupported,
                        std::string(who) + ": the component '" + internals(owner).name_ +
                            "' is placed more than once; placing inside its copies is not modelled");
    return {owner, design};
}

// Does the linking for both ways of placing. It checks nothing: owner, rigidity and cycles are the
// callers' part, and must be settled before this call.
Ptr<Occurrence> place(const Ptr<Component>& owner, const Ptr<Component>& comp, const Ptr<Matrix3D>& transform,
                      int number) {
    auto occ = std::make_shared<Occurrence>();
    internals(occ).component_ = comp;
    internals(occ).parent_component_ = owner;
    // The owner's own placement becomes the parent in the tree. For the root it is empty, which is
    // how the walks up through parent_ come to an end.
    internals(occ).parent_ = internals(owner).s_->occurrence;
    // Copied, so that a matrix the caller goes on changing does not move the occurrence.
    internals(occ).transform_ = transform->copy();
    internals(occ).number_ = number;
    auto& cs = *internals(comp).s_;
    // Only the first live placement becomes the one that stands for the component. The test must
    // come before the push below: after it the new placement would count itself, and `occurrence`
    // would never be set.
    if (!detail::placed_at_least(*comp, 1)) cs.occurrence = occ;
    cs.placements.push_back(occ);
    internals(owner).s_->occurrences.push_back(occ);
    return occ;
}

}  // namespace

Ptr<Occurrence> Occurrences::addNewComponent(const Ptr<Matrix3D>& transform) { return add_new(transform, nullptr); }

// Uses the name as it is, where addNewComponent() makes one up and sees that it is unique.
Ptr<Occurrence> Occurrences::add_named_component(const Ptr<Matrix3D>& transform, const std::string& name) {
    return add_new(transform, &name);
}

// A null name asks for a generated one. Both entry points share the call name given to enter(), so
// a fault set for addNewComponent reaches either.
Ptr<Occurrence> Occurrences::add_new(const Ptr<Matrix3D>& transform, const std::string* name) {
    auto f = enter("Occurrences::addNewComponent");
    if (nulled(f)) return nullptr;
    if (!transform) throw invalid_arg("Occurrences::addNewComponent: no transform");
    if (!transform->isRigid()) throw invalid_arg("Occurrences::addNewComponent: the transform is not rigid");
    auto [owner, design] = placing_owner(owner_, "Occurrences::addNewComponent");
    // The counter rises for named components too and never goes down, so an id is not used again
    // after a delete. The third component made gets id "component-3" and the name "Component3", or
    // "Component3 (1)" if that name is taken.
    int n = ++internals(design).s_->component_counter;
    auto comp = detail::make_component(
        design, name ? *name : design->unique_component_name("Component" + std::to_string(n), nullptr));
    internals(comp).s_->id = "component-" + std::to_string(n);
    // The design's list and the occurrence both own the component, so Occurrence::deleteMe() has
    // to take it out of this list as well.
    internals(design).s_->components.push_back(comp);
    return place(owner, comp, transform, 1);
}

Ptr<Occurrence> Occurrences::addExistingComponent(const Ptr<Component>& component, const Ptr<Matrix3D>& transform) {
    auto f = enter("Occurrences::addExistingComponent");
    if (nulled(f)) return nullptr;
    const char* who = "Occurrences::addExistingComponent";
    if (!component) throw invalid_arg(std::string(who) + ": no component");
    if (!component->isValid()) throw HostError(ErrorKind::InvalidObject, std::string(who) + ": the component is gone");
    if (!transform) throw invalid_arg(std::string(who) + ": no transform");
    if (!transform->isRigid()) throw invalid_arg(std::string(who) + ": the transform is not rigid");
    auto [owner, design] = placing_owner(owner_, who);
    // Names, tokens and ids belong to one design, so a component cannot be placed across two.
    if (internals(component).s_->design.lock() != design)
        throw invalid_arg(std::string(who) + ": the component belongs to another design");
    if (component->isRoot()) throw invalid_arg(std::string(who) + ": the root component cannot be placed");
    // No cycle: neither the owner nor a component above it. Every component
    // above the owner holds the occurrence that leads down to it, so only a
    // component holding occurrences (refused below in any case) is looked
    // for up the owner's line.
    if (component == owner) throw invalid_arg(std::string(who) + ": a component cannot be placed inside itself");
    if (!internals(component).s_->occurrences.empty()) {
        // Climbs from the owner's placement to the root. With A holding B, placing A inside B
        // looks at B:1, then at A:1, whose component is A, and throws. This tells a cycle, which
        // is a bad argument, from the unsupported case below.
        for (auto o = internals(owner).s_->occurrence.lock(); o; o = internals(o).parent_.lock())
            if (internals(o).component_ == component)
                throw invalid_arg(std::string(who) + ": a component cannot be placed inside itself");
        throw HostError(ErrorKind::Unsupported, std::string(who) + ": the component '" + internals(component).name_ +
                                                    "' holds occurrences of its own; placing it again is not modelled");
    }
    // The next number: one past the last placement still held. Each was
    // numbered past every one held when it was made, so the numbers of those
    // still held rise in creation order; placements no longer held are let go.
    auto& placed = internals(component).s_->placements;
    while (!placed.empty() && placed.back().expired()) placed.pop_back();
    // With 1, 2 and 3 held the next is 4. After 3 is deleted the last held is 2, so 3 is given
    // again; after 2 is deleted the last is still 3, so the next is 4. The loop above leaves a
    // live entry at the back, so lock() cannot give null here.
    const int number = placed.empty() ? 0 : internals(placed.back().lock()).number_;
    return place(owner, component, transform, number + 1);
}

Ptr<Component> Occurrence::component() const {
    enter("Occurrence::component");
    return component_;
}
std::string Occurrence::name() const {
    enter("Occurrence::name");
    return internals(component_).name_ + ":" + std::to_string(number_);
}
// Reads the name without passing through enter(), so it neither meets a fault nor counts as a
// call.
std::string Occurrence::test_name() const { return component_ ? internals(component_).name_ + ":" + std::to_string(number_) : ""; }
std::string Occurrence::fullPathName() const {
    enter("Occurrence::fullPathName");
    // Starts from this occurrence and puts each parent in front, which gives outermost first, as
    // in "Arm:1/Hand:1/Pin:2". The root has no occurrence and so does not appear.
    std::string path = internals(component_).name_ + ":" + std::to_string(number_);
    for (auto p = parent_.lock(); p; p = p->parent_.lock())
        path = internals(p->component_).name_ + ":" + std::to_string(p->number_) + "/" + path;
    return path;
}
Ptr<OccurrenceList> Occurrence::childOccurrences() const {
    enter("Occurrence::childOccurrences");
    auto l = std::make_shared<OccurrenceList>();
    // The list holds the component itself and not this occurrence, so it can still be read after
    // the occurrence is let go. A strong pointer makes no ring here, as the component does not
    // keep this list.
    auto comp = component_;
    l->bind("OccurrenceList", [comp]() -> const std::vector<Ptr<Occurrence>>& { return internals(comp).s_->occurrences; });
    return l;
}
// Returns the component that holds this placement, not the one placed; component() gives the
// latter.
Ptr<Component> Occurrence::sourceComponent() const {
    enter("Occurrence::sourceComponent");
    return parent_component_.lock();
}
// Hands out a copy: changing it moves nothing until it is passed to transform(m).
Ptr<Matrix3D> Occurrence::transform() const {
    enter("Occurrence::transform");
    return transform_->copy();
}
// A missing matrix throws, but one that is not rigid only gives false, unlike addNewComponent(),
// which throws for both. Callers have to look at the result.
bool Occurrence::transform(const Ptr<Matrix3D>& m) {
    if (refused(enter("Occurrence::transform"))) return false;
    if (!m) throw invalid_arg("Occurrence::transform: no matrix");
    if (!m->isRigid()) return false;
    transform_ = m->copy();
    ++detail::transform_epoch();
    return true;
}
// Multiplies each parent's matrix on the left going up, so the innermost transform acts first: a
// child at x = 2 in a parent at x = 10 comes out at x = 12.
Ptr<Matrix3D> Occurrence::world_transform() const {
    auto m = transform_->copy();
    for (auto p = parent_.lock(); p; p = p->parent_.lock()) m = Matrix3D::product(*p->transform_, *m);
    return m;
}
bool Occurrence::isLightBulbOn() const {
    enter("Occurrence::isLightBulbOn");
    return light_;
}
bool Occurrence::isLightBulbOn(bool on) {
    if (refused(enter("Occurrence::isLightBulbOn"))) return false;
    light_ = on;
    return true;
}
bool Occurrence::isVisible() const {
    enter("Occurrence::isVisible");
    // Visible means that its own light and that of every parent are on. Nothing is written to the
    // children when a parent is switched off, so switching it on again brings back each child's
    // own setting.
    for (auto p = std::static_pointer_cast<const Occurrence>(shared_from_this()); p; p = p->parent_.lock())
        if (!p->light_) return false;
    return true;
}
Ptr<Occurrence> Occurrence::assemblyContext() const {
    enter("Occurrence::assemblyContext");
    return parent_.lock();
}
Ptr<Attributes> Occurrence::attributes() const {
    enter("Occurrence::attributes");
    return attributes_;
}
std::string Occurrence::entityToken() const {
    enter("Occurrence::entityToken");
    auto d = internals(component_).s_->design.lock();
    if (!d) return {};
    // The occurrence's token is built on the component's, so that one must exist first. For
    // "tok:7" the first placement is "tok:7/occ" and the second "tok:7/occ2".
    if (internals(component_).s_->token.empty()) component_->entityToken();
    // The first placement keeps the plain suffix; copies are numbered.
    std::string t = internals(component_).s_->token + "/occ" + (number_ > 1 ? std::to_string(number_) : "");
    // Registered on every call; repeating it writes the same entry again.
    d->register_token(t, std::const_pointer_cast<Base>(shared_from_this()));
    return t;
}

Ptr<core::BoundingBox3D> Occurrence::boundingBox() const {
    enter("Occurrence::boundingBox");
    // Serves only to tell an empty component early; the box returned is worked out below.
    auto local = component_->boundingBox();
    if (!local) return nullptr;
    // Transform the component's tight box corners would pad a rotated box;
    // compute from the shapes in world coordinates instead.
    Bnd_Box box;
    gp_Trsf w = detail::to_trsf(*world_transform());
    // The same walk as in Component::boundingBox(), begun with the world transform in place of the
    // identity.
    std::function<void(const Component&, const gp_Trsf&)> walk = [&](const Component& c, const gp_Trsf& t) {
        for (auto& b : internals(c).s_->bodies) {
            if (internals(b).d_->shape().IsNull()) continue;
            BRepBndLib::AddOptimal(internals(b).d_->shape().Moved(TopLoc_Location(t)), box, false, false);
        }
        for (auto& m : internals(c).s_->meshes) {
            auto bb = m->boundingBox();
            if (!bb) continue;
            auto lo = bb->minPoint(), hi = bb->maxPoint();
            for (int i = 0; i < 8; ++i)
                box.Add(gp_Pnt(i & 1 ? hi->x() : lo->x(), i & 2 ? hi->y() : lo->y(), i & 4 ? hi->z() : lo->z())
                            .Transformed(t));
        }
        for (auto& o : internals(c).s_->occurrences) walk(*o->component_, t * detail::to_trsf(*o->transform_));
    };
    walk(*component_, w);
    if (box.IsVoid()) return nullptr;
    double x0, y0, z0, x1, y1, z1;
    box.Get(x0, y0, z0, x1, y1, z1);
    return core::BoundingBox3D::create(Point3D::create(x0, y0, z0), Point3D::create(x1, y1, z1));
}

// Marks this occurrence, its proxies and what its component holds, going down through the
// occurrences inside. It marks the component as well, so deleteMe() calls it only when no other
// placement keeps that component.
void Occurrence::invalidate_tree() {
    for (auto& p : proxies_) p->invalidate();
    for (auto& [k, p] : proxy_of_) p->invalidate();
    auto& cs = *internals(component_).s_;
    for (auto& o : cs.occurrences) o->invalidate_tree();
    for (auto& b : cs.bodies) {
        // A body knows its proxies weakly, so those already freed are passed over.
        for (auto& w : internals(b).d_->proxies)
            if (auto p = w.lock()) p->invalidate();
        b->invalidate();
    }
    for (auto& m : cs.meshes) m->invalidate();
    for (auto& s : cs.sketches) s->invalidate();
    for (auto& p : cs.planes) p->invalidate();
    for (auto& f : internals(cs.features).all_) f->invalidate();
    component_->invalidate();
    invalidate();
}

bool Occurrence::deleteMe() {
    if (refused(enter("Occurrence::deleteMe"))) return false;
    auto parent = parent_component_.lock();
    auto design = internals(component_).s_->design.lock();
    // The parent's list may hold the last pointer to this occurrence. Without this one, the erase
    // below could destroy the object while its method still runs.
    Ptr<Occurrence> keep = std::static_pointer_cast<Occurrence>(shared_from_this());
    if (parent) {
        auto& v = internals(parent).s_->occurrences;
        v.erase(std::remove(v.begin(), v.end(), keep), v.end());
    }
    auto& cs = *internals(component_).s_;
    // This placement must be out before the others are counted, or the component would always seem
    // to be in use. Expired entries go in the same pass.
    std::erase_if(cs.placements, [&](const std::weak_ptr<Occurrence>& w) {
        auto o = w.lock();
        return !o || o == keep;
    });
    if (auto others = detail::placements_of(*component_); !others.empty()) {
        // Another placement keeps the component: only this copy and its
        // proxies go, and the component's frame is the next placement's.
        cs.occurrence = others.front();
        for (auto& p : proxies_) p->invalidate();
        for (auto& [k, p] : proxy_of_) p->invalidate();
        invalidate();
        return true;
    }
    if (design) {
        // The component goes with its last occurrence, and so do the
        // components placed inside it.
        std::vector<const Component*> gone;
        // Collects addresses first and erases after, since the design's list is flat and the
        // components inside may stand anywhere in it.
        std::function<void(const Component&)> collect = [&](const Component& c) {
            gone.push_back(&c);
            for (auto& o : internals(c).s_->occurrences) collect(*o->component_);
        };
        collect(*component_);
        auto& comps = internals(design).s_->components;
        comps.erase(std::remove_if(comps.begin(), comps.end(),
                                   [&](const Ptr<Component>& c) {
                                       return std::find(gone.begin(), gone.end(), c.get()) != gone.end();
                                   }),
                    comps.end());
    }
    // The design's list no longer owns these components, but `keep` holds this occurrence, which
    // holds its component, and so on down, so the walk still meets live objects.
    invalidate_tree();
    return true;
}

// ---- the design ------------------------------------------------------------------------------------

Design::Design() { s_ = std::make_unique<detail::DesignState>(); }
Design::~Design() = default;

// The design is put into a shared pointer before anything else, as the root component and `self`
// refer back to it.
Ptr<Design> Design::create() {
    auto d = Ptr<Design>(new Design);
    d->s_->self = d;
    d->s_->root = detail::make_component(d, "Root");
    internals(d->s_->root).s_->id = "component-root";
    // The root is in the list like any other component, so a new design has a componentCount() of
    // 1, and the name "Root" counts as taken.
    d->s_->components.push_back(d->s_->root);
    d->s_->components_view = make_view<Components>("Components", &d->s_->components);
    d->s_->params = std::make_shared<UserParameters>();
    // Bound by raw pointer for the reason given at feature_list(): the binding belongs to the
    // object it reads.
    d->s_->params->bind("UserParameters",
                        [p = d->s_->params.get()]() -> const std::vector<Ptr<UserParameter>>& { return internals(p).list_; });
    d->s_->appearances = std::make_shared<core::Appearances>();
    internals(d->s_->appearances).design_ = true;
    internals(d->s_->appearances).owner_name_ = "design";
    return d;
}

Ptr<Design> Design::cast(const Ptr<Base>& b) { return std::dynamic_pointer_cast<Design>(b); }
// Enters under the base class's name, so a fault for this call must be set as
// "Product::productType".
std::string Design::productType() const {
    enter("Product::productType");
    return "DesignProductType";
}

// The first source that applies wins: the profile's error, then a fault's value, then the
// profile's fixed value, then a misleading value left by a change, and last the intent really
// held.
int Design::designIntent() const {
    auto f = enter("Design::designIntent");
    const auto& p = profile_store();
    if (p.intent_read_throws) throw HostError(*p.intent_read_throws, "Design::designIntent: the host has no design intents");
    if (f && f->effect == test::Effect::Value) return f->value.get<int>();
    if (p.intent_read_value) return *p.intent_read_value;
    return s_->shown_intent >= 0 ? s_->shown_intent : s_->intent;
}

bool Design::designIntent(DesignIntentTypes t) { return designIntent(static_cast<int>(t)); }

// The range test comes before the profile's rules, so a number outside 0 to 2 throws whatever the
// profile says. The rules "refuse" and "throw" leave the intent as it was.
bool Design::designIntent(int t) {
    auto f = enter("Design::designIntent");
    if (refused(f)) return false;
    if (t < 0 || t > 2) throw invalid_arg("Design::designIntent: no such intent " + std::to_string(t));
    const auto& p = profile_store();
    // Rules are looked up by the intent really held and the one wanted, not by what a misled read
    // shows. A pair without a rule is accepted.
    auto it = p.transitions.find({s_->intent, t});
    std::string rule = it == p.transitions.end() ? "accept" : it->second;
    if (rule == "refuse") return false;
    if (rule == "throw") throw HostError(ErrorKind::Refused, "Design::designIntent: the host refused the change");
    s_->intent = t;
    // Cleared on every accepted change, so a misleading value from an earlier one does not linger.
    // With the rule "mislead:1" on a change from 2 to 0, the design holds 0 and reads as 1;
    // substr(8) skips "mislead:".
    s_->shown_intent = -1;
    if (rule.rfind("mislead:", 0) == 0) s_->shown_intent = std::stoi(rule.substr(8));
    return true;
}

Ptr<Component> Design::rootComponent() const {
    enter("Design::rootComponent");
    return s_->root;
}
Ptr<Components> Design::allComponents() const {
    enter("Design::allComponents");
    return s_->components_view;
}
Ptr<UserParameters> Design::userParameters() const {
    enter("Design::userParameters");
    return s_->params;
}
Ptr<core::Appearances> Design::appearances() const {
    enter("Design::appearances");
    return s_->appearances;
}
Ptr<Attributes> Design::attributes() const {
    enter("Design::attributes");
    return s_->attributes;
}
std::size_t Design::componentCount() const {
    enter("Design::componentCount");
    return s_->components.size();
}
std::size_t Design::sketchCount() const {
    enter("Design::sketchCount");
    std::size_t n = 0;
    for (auto& c : s_->components) n += internals(c).s_->sketches.size();
    return n;
}
std::size_t Design::bodyCount() const {
    enter("Design::bodyCount");
    std::size_t n = 0;
    for (auto& c : s_->components) n += internals(c).s_->bodies.size();
    return n;
}

// Gives one entity or none. The table holds weak pointers, so an unknown token, a freed entity and
// a deleted one still held somewhere all give the same empty list.
std::vector<Ptr<Base>> Design::findEntityByToken(std::string_view token) const {
    enter("Design::findEntityByToken");
    auto it = s_->tokens.find(token);
    if (it == s_->tokens.end()) return {};
    auto p = it->second.lock();
    if (!p || !p->isValid()) return {};
    return {p};
}

std::string Design::token_for(const Base* b) const {
    (void)b;
    // Counts across all designs of the process, so no two tokens are alike. A second call for the
    // same entity gives a new text, so callers have to keep the first.
    static long counter = 0;
    return "tok:" + std::to_string(++counter);
}
void Design::register_token(const std::string& token, const Ptr<Base>& b) const { s_->tokens[token] = b; }

// `self` is the component being renamed, left out of the search, or null for a new one. With "Arm"
// and "Arm (1)" taken, "Arm" becomes "Arm (2)". The loop ends because the design holds a finite
// number of names.
std::string Design::unique_component_name(std::string_view wanted, const Component* self) const {
    auto taken = [&](const std::string& n) {
        for (auto& c : s_->components)
            if (c.get() != self && internals(c).name_ == n) return true;
        return false;
    };
    std::string base(wanted);
    if (!taken(base)) return base;
    for (int k = 1;; ++k) {
        std::string n = base + " (" + std::to_string(k) + ")";
        if (!taken(n)) return n;
    }
}

}  // namespace host::fusion

// ---- test controls -------------------------------------------------------------------------------------

namespace host::test {

void set_design_profile(const DesignProfile& p) { host::fusion::profile_store() = p; }
const DesignProfile& design_profile() { return host::fusion::profile_store(); }

// Starts from a default profile, so a key left out goes back to its default and does not keep an
// earlier value. Input that is not an object changes nothing.
void load_design_profile(const nlohmann::json& j) {
    if (!j.is_object()) return;
    DesignProfile p;
    // Missing, null and false all leave reading alone; any other value turns the error on, always
    // of the Unsupported kind.
    if (j.contains("intent_read_throws") && !j["intent_read_throws"].is_null() && j["intent_read_throws"] != false)
        p.intent_read_throws = ErrorKind::Unsupported;
    if (j.contains("intent_read_value")) p.intent_read_value = j.at("intent_read_value").get<int>();
    // An entry [2, 0, "refuse"] turns down the change from 2 to 0. If a pair is listed twice, the
    // later entry wins.
    if (j.contains("transitions"))
        for (auto& t : j.at("transitions"))  // [[from, to, "refuse"], ...]
            p.transitions[{t.at(0).get<int>(), t.at(1).get<int>()}] = t.at(2).get<std::string>();
    p.intent_by_name_misses = j.value("intent_by_name_misses", false);
    p.failing_component = j.value("failing_component", std::string());
    p.new_body_extrude_gives_none = j.value("new_body_extrude_gives_none", false);
    p.suffix_repeated_names = j.value("suffix_repeated_names", false);
    p.proxy_attributes = j.value("proxy_attributes", std::string());
    // Set only once the design keys are read, so an entry of the wrong type throws with the former
    // profile still in place.
    set_design_profile(p);
    MaterialProfile m;
    m.missing_white_template = j.value("missing_white_template", false);
    m.failing_appearances_library = j.value("failing_appearances_library", std::string());
    m.absent_color_flags = j.value("absent_color_flags", false);
    m.library_fixture = j.value("library_fixture", std::string());
    set_material_profile(m);
}

// Puts profiles and materials back to their defaults. Designs already made are not touched, and
// forget_cuts() is a call of its own.
void reset_model() {
    set_design_profile(DesignProfile{});
    reset_materials();
}

void forget_cuts() { fusion::detail::forget_cuts(); }

namespace {

// New designs start hybrid unless the profile names another intent.
Ptr<core::Product> make_design_product(const Ptr<core::Document>& doc) {
    auto design = fusion::Design::create();
    design->set_document(doc);
    // Anything but an integer under "design_intent" is passed over and the default stays.
    int intent = 2;
    const auto& prof = profile();
    if (prof.contains("design_intent") && prof["design_intent"].is_number_integer()) intent = prof["design_intent"].get<int>();
    // Written straight into the state: going through designIntent(t) would apply the profile's
    // transition rules to a design that is only starting.
    internals(design).s_->intent = intent;
    return design;
}

// The modelling slice makes the documents' designs and reads its profiles at
// every reset.
[[maybe_unused]] const bool design_factory_installed = (core::detail::set_design_factory(make_design_product), true);
// The reset comes first because load_design_profile() returns early on input that is not an
// object; without it the profile before would stay in force. The bool exists only so that the
// registration runs as the program starts.
[[maybe_unused]] const bool profile_registered = (on_profile([](const nlohmann::json& j) {
                                                      reset_model();
                                                      load_design_profile(j);
                                                  }),
                                                  true);

}  // namespace

}  // namespace host::test
