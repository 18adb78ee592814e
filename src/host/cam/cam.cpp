/*
 * Models setups, operations and simulated toolpath generation behind the CAM product's handle
 * objects. The handles reach shared state records, which own downwards and point back up by weak
 * links. A generation computes its outcomes at once, together with the versions it saw, and only
 * their publication waits for the polls or seconds the test profile asks for. Later edits raise a
 * version or change the operation order, and a toolpath counts as valid while the recorded picture
 * still equals the present one. Calls meet the fault rules through enter(), while internal code
 * reads the state directly.
 */
#include "host/cam/cam.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <set>
#include <utility>

#include "host/cam/internal.h"
#include "host/cam/vertical_probe.h"
#include "host/core/application.h"
#include "host/core/fault_helpers.h"
#include "host/fusion/brep.h"
#include "host/fusion/design.h"
#include "host/core/controls.h"
#include "util/clock.h"

namespace host::cam {

using core::detail::bad_argument;
using core::detail::nulled;
using core::detail::refused;
using core::detail::valued;

namespace detail {

// These reach a handle's state without enter(), so internal code is neither counted nor struck by
// a fault rule, and can still read the state of an invalidated handle.
const std::shared_ptr<OperationState>& state_of(const Operation& op) { return internals(op).s_; }
const std::shared_ptr<SetupState>& state_of(const Setup& setup) { return internals(setup).s_; }
const std::shared_ptr<CamState>& state_of(const CAM& cam) { return internals(cam).s_; }

namespace {


// Weak, so that the list does not keep a product alive; a function-local static, so that it exists
// as soon as a first caller needs it, even during static initialisation.
std::vector<std::weak_ptr<CamState>>& products() {
    static std::vector<std::weak_ptr<CamState>> all;
    return all;
}

void invalidate_operation(OperationState& op) {
    invalidate_parameters(op.params);
    // The state may outlive its handle, so self can be gone. Handles still held elsewhere throw
    // InvalidObject from here on.
    if (auto self = op.self.lock()) self->invalidate();
}

void invalidate_setup(SetupState& s) {
    for (const auto& op : s.ops) invalidate_operation(*state_of(*op));
    s.ops.clear();
    invalidate_parameters(s.params);
    if (s.ops_view) s.ops_view->invalidate();
    if (s.all_view) s.all_view->invalidate();
    if (auto self = s.self.lock()) self->invalidate();
}

// Runs on a test reset: handles kept from an earlier test then throw instead of acting on a dead
// product, and the emptied list lets the next test start afresh.
void invalidate_all() {
    for (const auto& w : products())
        if (auto cam = w.lock()) {
            for (const auto& s : cam->setups) invalidate_setup(*state_of(*s));
            cam->setups.clear();
            invalidate_programs(*cam);
            if (cam->setups_view) cam->setups_view->invalidate();
        }
    products().clear();
}

[[maybe_unused]] const bool reset_registered = (test::on_reset(invalidate_all), true);

Ptr<core::Product> make_product(const Ptr<core::Document>&) {
    auto cam = std::make_shared<CAM>();
    auto& s = internals(cam).s_;
    s->self = cam;
    const Ptr<const Base> root = cam;
    s->setups_view = std::make_shared<Setups>();
    set_root(*s->setups_view, root);
    // The state owns the view, so the view refers back weakly; two owning links would keep both
    // alive for good.
    internals(s->setups_view).cam_ = s;
    products().push_back(s);
    return cam;
}

// The CAM module makes the documents' CAM products from now on.
[[maybe_unused]] const bool factory_installed = (core::detail::set_cam_factory(make_product), true);

const char* kind_title(StrategyKind k) {
    switch (k) {
        case StrategyKind::Drill: return "Drill";
        case StrategyKind::Contour: return "2D Contour";
        case StrategyKind::Pocket: return "2D Pocket";
        case StrategyKind::Slot: return "Slot";
    }
    return "Operation";
}

Catalogue catalogue_of(StrategyKind k) {
    switch (k) {
        case StrategyKind::Drill: return Catalogue::Drill;
        case StrategyKind::Contour: return Catalogue::Contour;
        case StrategyKind::Pocket: return Catalogue::Pocket;
        case StrategyKind::Slot: return Catalogue::Slot;
    }
    return Catalogue::Contour;
}

// The strategies this host build knows: the profile's "cam_strategies", or
// the four the host models.
std::vector<std::string> known_strategies() {
    // An array in the profile replaces the default list as a whole. Entries that are not strings
    // are dropped, and an empty array leaves no strategy that createInput accepts.
    const auto& p = test::profile();
    auto it = p.find("cam_strategies");
    if (it != p.end() && it->is_array()) {
        std::vector<std::string> v;
        for (const auto& s : *it)
            if (s.is_string()) v.push_back(s.get<std::string>());
        return v;
    }
    return {"drill", "pocket2d", "contour2d", "slot"};
}

// Matches by substring, first hit wins: "pocket2d" gives Pocket, and a name holding both "slot"
// and "contour" gives Slot. A listed name with none of the four words gives nullopt, which
// createInput treats as unknown.
std::optional<StrategyKind> kind_of_strategy(std::string_view s) {
    if (s.find("drill") != std::string_view::npos) return StrategyKind::Drill;
    if (s.find("slot") != std::string_view::npos) return StrategyKind::Slot;
    if (s.find("pocket") != std::string_view::npos) return StrategyKind::Pocket;
    if (s.find("contour") != std::string_view::npos) return StrategyKind::Contour;
    return std::nullopt;
}

bool is_model(const Ptr<Base>& e) { return fusion::BRepBody::cast(e) || fusion::Occurrence::cast(e); }

void check_models(const std::vector<Ptr<Base>>& m) {
    for (const auto& e : m) {
        if (!e || !e->isValid()) throw bad_argument("a setup model is missing or deleted");
        if (!is_model(e)) throw bad_argument("a setup's models are bodies and occurrences, not " + e->objectType());
    }
}

// The operations before `op` in its setup, as (id, version).
std::vector<std::pair<std::int64_t, int>> earlier_ops(const OperationState& op, const SetupState& setup) {
    // Keeping ids with versions makes an edit, insertion, removal or reordering before op show up
    // as a difference. For A (id 1, version 0), B (id 2, version 3) and C, the list of C is
    // {(1,0), (2,3)}; with C moved before B it becomes {(1,0)}.
    std::vector<std::pair<std::int64_t, int>> out;
    for (const auto& o : setup.ops) {
        const auto& e = state_of(*o);
        if (e.get() == &op) break;
        out.push_back({e->id, e->version});
    }
    return out;
}

// Hands each operation its outcome with the versions recorded at the start, not the present ones.
// An operation whose parameters changed while the generation was pending therefore gets a toolpath
// that is already out of date, and one deleted meanwhile is skipped.
void publish(Generation& g) {
    if (g.published) return;
    g.published = true;
    for (std::size_t i = 0; i < g.ops.size(); ++i) {
        auto op = g.ops[i].lock();
        if (!op) continue;
        auto self = op->self.lock();
        if (!self || !self->isValid()) continue;
        op->generated = true;
        op->outcome = g.outcomes[i];
        op->gen_version = g.versions[i];
        op->gen_setup_version = g.setup_versions[i];
        op->gen_models = g.models[i];
        op->gen_earlier = g.earlier[i];
    }
}

// polls is the number of isGenerationCompleted calls a generation must see, seconds the time it
// must last; both have to be met, and never overrules them. The defaults of zero mean finished at
// once.
struct Policy {
    bool never = false;
    int polls = 0;
    double seconds = 0;
};
Policy policy() {
    Policy p;
    p.never = test::profile_flag("generation_never");
    if (auto k = profile_number("generation_polls")) p.polls = static_cast<int>(*k);
    if (auto t = profile_number("generation_seconds")) p.seconds = *t;
    return p;
}

bool complete(const Generation& g, const Policy& p) {
    if (p.never) return false;
    return g.polls >= p.polls && util::clock().monotonic() - g.start >= p.seconds;
}

// Computes the outcomes right here; only publish() makes them visible. The asked operations keep
// the caller's order in the result, but are cut in their setup's order, since each one depends on
// the floors left by those before it.
std::shared_ptr<Generation> start(CamState& cam, const std::vector<std::shared_ptr<OperationState>>& ops) {
    auto g = std::make_shared<Generation>();
    g->start = util::clock().monotonic();
    // Keeps the host calls made while cutting out of the counters and away from the fault rules.
    test::InternalCalls internal;
    std::map<const SetupState*, Frame> frames;
    std::set<const OperationState*> asked;
    for (const auto& op : ops) asked.insert(op.get());
    std::map<const OperationState*, Outcome> made;
    for (const auto& op : ops) {
        auto setup = op->setup.lock();
        if (!setup) continue;
        // The whole setup is worked through when its first operation comes up; its other asked
        // operations find their outcome in made.
        auto [it, fresh] = frames.try_emplace(setup.get());
        if (fresh) {
            it->second = frame_of(*setup);
            // The setup's operations in its order up to the last one asked
            // for, each cut over the floors of those before it: their fresh
            // toolpaths, the published ones still valid, or ones made here
            // for that alone.
            std::size_t last = 0;
            // last is one past the final asked index. With five operations and the second and
            // fourth asked for, it is 4: the first and third are visited for their floors, the
            // fifth not at all.
            for (std::size_t j = 0; j < setup->ops.size(); ++j)
                if (asked.count(state_of(*setup->ops[j]).get())) last = j + 1;
            motion::Floors floors(it->second.stock_min[2]);
            it->second.probes = std::make_shared<LaidProbes>();
            for (std::size_t j = 0; j < last; ++j) {
                const auto& e = state_of(*setup->ops[j]);
                Outcome o;
                // Asked comes before valid, so an operation named by the caller is made anew even
                // if its toolpath still holds.
                if (asked.count(e.get()))
                    o = made[e.get()] = generate(*e, *setup, it->second, floors);
                else if (toolpath_valid(*e))
                    o = e->outcome;
                else
                    o = generate(*e, *setup, it->second, floors);
                // The floors take the tool's radius: a diameter of 1.2 is passed as 0.6. An
                // outcome without data leaves the floors as they were for the next operation.
                if (o.data) floors.add(o.data->path, o.data->tool_diameter / 2);
            }
            it->second.probes.reset();
        }
        // These lists run in parallel and publish() reads them by index, so each operation adds
        // one entry to every one. An operation named twice takes two places with the same outcome.
        g->ops.push_back(op);
        g->outcomes.push_back(made[op.get()]);
        g->versions.push_back(op->version);
        g->setup_versions.push_back(setup->version);
        g->models.push_back(model_versions(*setup));
        g->earlier.push_back(earlier_ops(*op, *setup));
    }
    // With the default policy the toolpaths are published before the caller gets the future.
    // Otherwise the product keeps the generation in pending, so one that waits for time alone can
    // finish even if the future is dropped.
    if (complete(*g, policy()))
        publish(*g);
    else
        cam.pending.push_back(g);
    return g;
}

}  // namespace

void invalidate_parameters(const Ptr<CAMParameters>& params) {
    if (!params) return;
    for (const auto& p : internals(params).items_) {
        if (auto v = internals(p).value_) v->invalidate();
        p->invalidate();
    }
    params->invalidate();
}

// Flattens an operation, a setup or a collection of both into a list in the order given. Nothing
// is merged: a setup listed beside one of its own operations yields that operation twice, and a
// setup without operations adds nothing.
std::vector<std::shared_ptr<OperationState>> operations_in(const Ptr<Base>& what, const CamState& cam) {
    std::vector<std::shared_ptr<OperationState>> out;
    auto take = [&](const Ptr<Base>& e) {
        if (auto op = Operation::cast(e)) {
            if (!op->isValid()) throw HostError(ErrorKind::InvalidObject, "the operation is no longer valid");
            out.push_back(state_of(*op));
        } else if (auto s = Setup::cast(e)) {
            if (!s->isValid()) throw HostError(ErrorKind::InvalidObject, "the setup is no longer valid");
            for (const auto& o : state_of(*s)->ops) out.push_back(state_of(*o));
        } else {
            throw bad_argument("expected setups or operations, not " + (e ? e->objectType() : std::string("nothing")));
        }
    };
    if (auto c = core::ObjectCollection::cast(what))
        for (const auto& e : c->items()) take(e);
    else
        take(what);
    for (const auto& op : out) {
        auto setup = op->setup.lock();
        auto owner = setup ? setup->cam.lock() : nullptr;
        if (owner.get() != &cam) throw bad_argument("the operation belongs to another document's CAM product");
    }
    return out;
}

void settle(CamState& cam) {
    const Policy p = policy();
    // Looking at a toolpath is not a poll. A generation that asks for polls is left to
    // isGenerationCompleted; one that waits for time alone is published here once its seconds are
    // over.
    for (auto& g : cam.pending)
        if (p.polls == 0 && complete(*g, p)) publish(*g);
    cam.pending.erase(std::remove_if(cam.pending.begin(), cam.pending.end(),
                                     [](const std::shared_ptr<Generation>& g) { return g->published; }),
                      cam.pending.end());
}

bool toolpath_valid(const OperationState& op) {
    if (!op.generated || !op.outcome.data) return false;
    auto setup = op.setup.lock();
    if (!setup) return false;
    // The four comparisons cover the operation's own parameters and tool, the setup's parameters,
    // the models, and the operations before it. A change to any one makes the toolpath stale
    // without touching the stored outcome.
    return op.gen_version == op.version && op.gen_setup_version == setup->version &&
           op.gen_models == model_versions(*setup) && op.gen_earlier == earlier_ops(op, *setup);
}

}  // namespace detail

using detail::CamState;
using detail::OperationState;
using detail::SetupState;
using detail::StrategyKind;

// ---- CAM ----------------------------------------------------------------------------

CAM::CAM() { s_ = std::make_shared<CamState>(); }
CAM::~CAM() = default;

Ptr<CAM> CAM::cast(const Ptr<Base>& b) { return std::dynamic_pointer_cast<CAM>(b); }
std::string CAM::productType() const {
    // The returned fault is dropped: Throw and Absent rules still strike, since consult throws
    // them, but the other effects change nothing here.
    enter("Product::productType");
    return "CAMProductType";
}
Ptr<Setups> CAM::setups() const {
    if (nulled(enter("CAM::setups"))) return nullptr;
    return s_->setups_view;
}

Ptr<GenerateToolpathFuture> CAM::generateToolpath(const Ptr<Base>& operationsOrSetups) {
    if (nulled(enter("CAM::generateToolpath"))) return nullptr;
    if (test::profile_flag("generation_throws"))
        throw HostError(ErrorKind::Failed, "toolpath generation could not be started");
    if (!operationsOrSetups) throw bad_argument("nothing to generate");
    auto ops = detail::operations_in(operationsOrSetups, *s_);
    auto f = std::make_shared<GenerateToolpathFuture>();
    detail::set_root(*f, std::static_pointer_cast<const Base>(shared_from_this()));
    internals(f).g_ = detail::start(*s_, ops);
    return f;
}

Ptr<GenerateToolpathFuture> CAM::generateAllToolpaths(bool skipValid) {
    if (nulled(enter("CAM::generateAllToolpaths"))) return nullptr;
    if (test::profile_flag("generate_all_throws"))
        throw HostError(ErrorKind::Failed, "toolpath generation could not be started");
    // Settled first, so that skipValid sees the toolpaths whose waiting time has just passed.
    detail::settle(*s_);
    std::vector<std::shared_ptr<OperationState>> ops;
    for (const auto& s : s_->setups)
        for (const auto& o : detail::state_of(*s)->ops) {
            const auto& st = detail::state_of(*o);
            if (skipValid && detail::toolpath_valid(*st)) continue;
            ops.push_back(st);
        }
    auto f = std::make_shared<GenerateToolpathFuture>();
    detail::set_root(*f, std::static_pointer_cast<const Base>(shared_from_this()));
    internals(f).g_ = detail::start(*s_, ops);
    return f;
}

// Adds up path times at feedScale percent, the rapid moves between operations, and the tool
// changes. One operation without a valid toolpath fails the whole call, so no partial sum is
// returned.
Ptr<MachiningTime> CAM::getMachiningTime(const Ptr<Base>& operations, double feedScale, double rapidFeed,
                                         double toolChangeTime) const {
    if (nulled(enter("CAM::getMachiningTime"))) return nullptr;
    if (!std::isfinite(feedScale) || feedScale <= 0) throw bad_argument("the feed scale must be a positive percentage");
    if (!std::isfinite(rapidFeed) || rapidFeed <= 0) throw bad_argument("the rapid feed must be positive (cm/s)");
    if (!std::isfinite(toolChangeTime) || toolChangeTime < 0)
        throw bad_argument("the tool change time must be zero or more seconds");
    if (!operations) throw bad_argument("no operations given");
    detail::settle(*s_);
    auto ops = detail::operations_in(operations, *s_);
    double seconds = 0, feed = 0, rapid = 0;
    int changes = 0;
    const OperationState* prev = nullptr;
    for (const auto& op : ops) {
        if (!detail::toolpath_valid(*op)) throw HostError(ErrorKind::Failed, "'" + op->name + "' has no valid toolpath");
        const auto& d = *op->outcome.data;
        const auto t = motion::totals(d.path, d.feeds, feedScale, rapidFeed);
        seconds += t.seconds;
        feed += t.cutting_length + t.plunge_length;
        rapid += t.rapid_length;
        if (prev) {
            // Tools are compared as pointers, and the first tool is not a change: tools A, B, B
            // give one. Two equal tools held as separate objects count as different.
            if (prev->tool != op->tool) ++changes;
            // From the end of one operation to the start of the next, at
            // rapid speed, when both work in the same setup's coordinates.
            if (prev->setup.lock() == op->setup.lock()) {
                const auto a = prev->outcome.data->path.end(), b = d.path.start;
                // A straight line: 30 cm in x and 40 cm in y make 50 cm, which at a rapid feed of
                // 100 cm/s adds half a second.
                const double l = std::sqrt((a.x - b.x) * (a.x - b.x) + (a.y - b.y) * (a.y - b.y) + (a.z - b.z) * (a.z - b.z));
                rapid += l;
                seconds += l / rapidFeed;
            }
        }
        prev = op.get();
    }
    seconds += changes * toolChangeTime;
    return std::make_shared<MachiningTime>(seconds, feed, rapid, changes);
}

// ---- the future ---------------------------------------------------------------------------

bool GenerateToolpathFuture::isGenerationCompleted() const {
    auto f = enter("GenerateToolpathFuture::isGenerationCompleted");
    if (auto v = valued<bool>(f)) return *v;
    // A forced answer returns before the poll is counted. The present call counts itself: with
    // three polls required and no time, the third call is the first to return true, and it
    // publishes the toolpaths.
    ++g_->polls;
    if (!g_->published && detail::complete(*g_, detail::policy())) detail::publish(*g_);
    return g_->published;
}
int GenerateToolpathFuture::numberOfCompleted() const {
    auto f = enter("GenerateToolpathFuture::numberOfCompleted");
    if (auto v = valued<int>(f)) return *v;
    const int n = static_cast<int>(g_->ops.size());
    if (g_->published) return n;
    const auto p = detail::policy();
    if (p.never) return 0;
    // The slower of the two measures decides. Four operations with 3 of 8 polls and half the time
    // gone give floor(4 * 0.375) = 1. Asking does not count as a poll and publishes nothing, so
    // the answer can reach n before the toolpaths are visible.
    double done = 1;
    if (p.polls > 0) done = std::min(done, static_cast<double>(g_->polls) / p.polls);
    if (p.seconds > 0) done = std::min(done, (util::clock().monotonic() - g_->start) / p.seconds);
    return std::clamp(static_cast<int>(std::floor(n * done)), 0, n);
}
int GenerateToolpathFuture::numberOfOperations() const {
    auto f = enter("GenerateToolpathFuture::numberOfOperations");
    if (auto v = valued<int>(f)) return *v;
    return static_cast<int>(g_->ops.size());
}

// ---- setups ---------------------------------------------------------------------------------

OperationTypes SetupInput::operationType() const {
    enter("SetupInput::operationType");
    return type_;
}
std::vector<Ptr<Base>> SetupInput::models() const {
    enter("SetupInput::models");
    return models_;
}
bool SetupInput::models(const std::vector<Ptr<Base>>& m) {
    // The list and the collection overloads share one member name with the getter, so a rule's nth
    // counts calls of all three. The profile can refuse this overload alone.
    if (refused(enter("SetupInput::models"))) return false;
    if (test::profile_flag("setup_models_list_refused"))
        throw HostError(ErrorKind::InvalidArgument, "this build takes a setup's models as an ObjectCollection only");
    // Checked before the assignment, so a bad entry leaves the earlier models in place.
    detail::check_models(m);
    models_ = m;
    return true;
}
bool SetupInput::models(const Ptr<core::ObjectCollection>& m) {
    if (refused(enter("SetupInput::models"))) return false;
    if (!m) throw bad_argument("no models given");
    detail::check_models(m->items());
    models_ = m->items();
    return true;
}

std::size_t Setups::count() const {
    if (auto v = valued<std::size_t>(enter("Setups::count"))) return *v;
    auto cam = cam_.lock();
    return cam ? cam->setups.size() : 0;
}
Ptr<Setup> Setups::item(std::size_t i) const {
    if (nulled(enter("Setups::item"))) return nullptr;
    auto cam = cam_.lock();
    return cam && i < cam->setups.size() ? cam->setups[i] : nullptr;
}
Ptr<Setup> Setups::itemByName(std::string_view name) const {
    if (nulled(enter_named("Setups::itemByName", name))) return nullptr;
    if (auto cam = cam_.lock())
        for (const auto& s : cam->setups)
            if (detail::state_of(*s)->name == name) return s;
    return nullptr;
}
core::SnapshotIterator<Setup> Setups::begin() const {
    auto cam = cam_.lock();
    return core::SnapshotIterator<Setup>(cam ? cam->setups : std::vector<Ptr<Setup>>{});
}
Ptr<SetupInput> Setups::createInput(OperationTypes type) {
    if (nulled(enter("Setups::createInput"))) return nullptr;
    if (type != OperationTypes::MillingOperation)
        throw HostError(ErrorKind::Unsupported, "this host makes milling setups only");
    auto in = std::make_shared<SetupInput>();
    internals<CamObject>(in).root_ = root_;
    internals(in).type_ = type;
    internals(in).setups_ = std::static_pointer_cast<Setups>(std::const_pointer_cast<Base>(shared_from_this()));
    return in;
}

namespace {
// Finds a free name if the profile asks for it: with "Setup1" and "Setup1 (1)" taken, "Setup1"
// becomes "Setup1 (2)". self is left out of the search, so a setup can be given its own name
// again.
std::string setup_name(const CamState& cam, const Setup* self, std::string wanted) {
    if (!test::design_profile().suffix_repeated_names) return wanted;
    auto taken = [&](const std::string& n) {
        for (const auto& s : cam.setups)
            if (s.get() != self && detail::state_of(*s)->name == n) return true;
        return false;
    };
    if (!taken(wanted)) return wanted;
    for (int k = 1;; ++k) {
        std::string n = wanted + " (" + std::to_string(k) + ")";
        if (!taken(n)) return n;
    }
}
}  // namespace

Ptr<Setup> Setups::add(const Ptr<SetupInput>& input) {
    if (nulled(enter("Setups::add"))) return nullptr;
    auto cam = cam_.lock();
    if (!input || !input->isValid()) throw bad_argument("no setup input given");
    if (internals(input).setups_.lock().get() != this) throw bad_argument("the setup input belongs to another product");
    if (internals(input).used_) throw bad_argument("the setup input was added already");
    internals(input).used_ = true;
    auto setup = std::make_shared<Setup>();
    internals<CamObject>(setup).root_ = root_;
    auto st = std::make_shared<SetupState>();
    internals(setup).s_ = st;
    st->self = setup;
    st->cam = cam;
    st->type = internals(input).type_;
    st->models = internals(input).models_;
    // The counter only rises: after Setup2 is deleted the next one is still Setup3.
    st->name = setup_name(*cam, setup.get(), "Setup" + std::to_string(++cam->setup_counter));
    st->params = detail::make_parameters(detail::Catalogue::Setup, "", root_, st->name);
    // The state owns the parameters and they hold the callback, so a strong pointer here would
    // form a cycle and neither would be freed.
    std::weak_ptr<SetupState> w = st;
    detail::set_changed(*st->params, [w] {
        if (auto s = w.lock()) ++s->version;
    });
    for (bool flat : {false, true}) {
        auto view = std::make_shared<Operations>();
        internals<CamObject>(view).root_ = root_;
        internals(view).setup_ = st;
        internals(view).flattened_ = flat;
        (flat ? st->all_view : st->ops_view) = view;
    }
    cam->setups.push_back(setup);
    return setup;
}

Ptr<Setup> Setup::cast(const Ptr<Base>& b) { return std::dynamic_pointer_cast<Setup>(b); }
std::string Setup::name() const {
    enter("Setup::name");
    return s_->name;
}
bool Setup::name(std::string_view n) {
    if (refused(enter("Setup::name"))) return false;
    auto cam = s_->cam.lock();
    // The stored name can differ from the one asked for. Renaming leaves the version alone, so
    // toolpaths stay valid.
    s_->name = cam ? setup_name(*cam, this, std::string(n)) : std::string(n);
    internals(s_->params).owner_name_ = s_->name;
    return true;
}
std::string Setup::test_name() const { return s_ ? s_->name : std::string(); }
OperationTypes Setup::operationType() const {
    enter("Setup::operationType");
    return s_->type;
}
Ptr<core::ObjectCollection> Setup::models() const {
    if (nulled(enter("Setup::models"))) return nullptr;
    // Placed after enter(), so the call itself is counted but the building of the collection is
    // not. The caller gets a new collection without deleted models; adding to it does not change
    // the setup.
    test::InternalCalls internal;
    auto c = core::ObjectCollection::create();
    for (const auto& m : s_->models)
        if (m && m->isValid()) c->add(m);
    return c;
}
Ptr<CAMParameters> Setup::parameters() const {
    if (nulled(enter("Setup::parameters"))) return nullptr;
    return s_->params;
}
Ptr<Operations> Setup::operations() const {
    if (nulled(enter("Setup::operations"))) return nullptr;
    return s_->ops_view;
}
Ptr<Operations> Setup::allOperations() const {
    if (nulled(enter("Setup::allOperations"))) return nullptr;
    return s_->all_view;
}
bool Setup::deleteMe() {
    if (refused(enter("Setup::deleteMe"))) return false;
    // The product's list may hold the last pointer to this setup; keep holds it alive while the
    // state is still in use below.
    auto keep = shared_from_this();
    if (auto cam = s_->cam.lock()) {
        auto& v = cam->setups;
        v.erase(std::remove_if(v.begin(), v.end(), [&](const Ptr<Setup>& s) { return s.get() == this; }), v.end());
    }
    detail::invalidate_setup(*s_);
    return true;
}

// ---- operations ---------------------------------------------------------------------------

std::size_t Operations::count() const {
    if (auto v = valued<std::size_t>(enter("Operations::count"))) return *v;
    auto s = setup_.lock();
    return s ? s->ops.size() : 0;
}
Ptr<Operation> Operations::item(std::size_t i) const {
    if (nulled(enter("Operations::item"))) return nullptr;
    auto s = setup_.lock();
    return s && i < s->ops.size() ? s->ops[i] : nullptr;
}
Ptr<Operation> Operations::itemByName(std::string_view name) const {
    if (nulled(enter_named("Operations::itemByName", name))) return nullptr;
    if (auto s = setup_.lock())
        for (const auto& o : s->ops)
            if (detail::state_of(*o)->name == name) return o;
    return nullptr;
}
core::SnapshotIterator<Operation> Operations::begin() const {
    auto s = setup_.lock();
    return core::SnapshotIterator<Operation>(s ? s->ops : std::vector<Ptr<Operation>>{});
}

Ptr<OperationInput> Operations::createInput(std::string_view strategy) {
    if (nulled(enter_named("Operations::createInput", strategy))) return nullptr;
    const auto known = detail::known_strategies();
    const bool listed = std::find(known.begin(), known.end(), strategy) != known.end();
    const auto kind = detail::kind_of_strategy(strategy);
    if (!listed || !kind) {
        const auto& p = test::profile();
        if (p.contains("unknown_strategy") && p["unknown_strategy"] == "null") return nullptr;
        throw HostError(ErrorKind::Unsupported, "this build knows no strategy '" + std::string(strategy) + "'");
    }
    auto in = std::make_shared<OperationInput>();
    internals<CamObject>(in).root_ = root_;
    auto& f = internals(in);
    f.strategy_ = std::string(strategy);
    f.kind_ = *kind;
    f.setup_ = setup_;
    f.params_ = detail::make_parameters(detail::catalogue_of(*kind), strategy, root_, std::string(strategy));
    return in;
}

Ptr<Operation> Operations::add(const Ptr<OperationInput>& input) {
    if (nulled(enter("Operations::add"))) return nullptr;
    auto setup = setup_.lock();
    if (!input || !input->isValid()) throw bad_argument("no operation input given");
    auto& f = internals(input);
    if (f.setup_.lock() != setup) throw bad_argument("the operation input belongs to another setup");
    if (f.used_) throw bad_argument("the operation input was added already");
    f.used_ = true;
    auto cam = setup->cam.lock();
    auto op = std::make_shared<Operation>();
    internals<CamObject>(op).root_ = root_;
    auto st = std::make_shared<OperationState>();
    internals(op).s_ = st;
    st->self = op;
    st->setup = setup;
    st->strategy = f.strategy_;
    st->kind = f.kind_;
    st->tool = f.tool_;
    // The input's own parameters object is handed to the operation, not a copy. A pointer taken
    // from the input goes on editing the operation, and once the callback below is set, its
    // changes raise the operation's version.
    st->params = f.params_;
    st->id = cam ? cam->next_op_id++ : 0;
    // Numbered per kind across the whole product, and a display name uses up a number too: after a
    // first drill called "Holes", the next unnamed one is Drill2.
    const int n = cam ? ++cam->op_counters[static_cast<int>(f.kind_)] : 1;
    st->name = f.display_name_.empty() ? std::string(detail::kind_title(f.kind_)) + std::to_string(n) : f.display_name_;
    internals(st->params).owner_name_ = st->name;
    std::weak_ptr<OperationState> w = st;
    detail::set_changed(*st->params, [w] {
        if (auto s = w.lock()) ++s->version;
    });
    // Joining at the end leaves the lists of earlier operations unchanged, so existing toolpaths
    // stay valid.
    setup->ops.push_back(op);
    return op;
}

std::string OperationInput::strategy() const {
    enter("OperationInput::strategy");
    return strategy_;
}
Ptr<Tool> OperationInput::tool() const {
    enter("OperationInput::tool");
    return tool_;
}
bool OperationInput::tool(const Ptr<Tool>& t) {
    if (refused(enter("OperationInput::tool"))) return false;
    // A null tool is accepted and clears the choice; only a deleted one is refused.
    if (t && !t->isValid()) throw HostError(ErrorKind::InvalidObject, "the tool is no longer valid");
    tool_ = t;
    return true;
}
std::string OperationInput::displayName() const {
    enter("OperationInput::displayName");
    return display_name_;
}
bool OperationInput::displayName(std::string_view n) {
    if (refused(enter("OperationInput::displayName"))) return false;
    display_name_ = std::string(n);
    return true;
}
Ptr<CAMParameters> OperationInput::parameters() const {
    if (nulled(enter("OperationInput::parameters"))) return nullptr;
    return params_;
}

Ptr<Operation> Operation::cast(const Ptr<Base>& b) { return std::dynamic_pointer_cast<Operation>(b); }
std::string Operation::test_name() const { return s_ ? s_->name : std::string(); }
std::string Operation::name() const {
    enter("Operation::name");
    return s_->name;
}
bool Operation::name(std::string_view n) {
    if (refused(enter("Operation::name"))) return false;
    s_->name = std::string(n);
    internals(s_->params).owner_name_ = s_->name;
    return true;
}
std::string Operation::strategy() const {
    enter("Operation::strategy");
    return s_->strategy;
}
Ptr<CAMParameters> Operation::parameters() const {
    if (nulled(enter("Operation::parameters"))) return nullptr;
    return s_->params;
}
Ptr<Tool> Operation::tool() const {
    if (nulled(enter("Operation::tool"))) return nullptr;
    return s_->tool;
}
bool Operation::tool(const Ptr<Tool>& t) {
    if (refused(enter("Operation::tool"))) return false;
    if (t && !t->isValid()) throw HostError(ErrorKind::InvalidObject, "the tool is no longer valid");
    // Setting the same tool object again keeps the toolpath valid; another object, or null in
    // place of a tool, makes it stale.
    if (t != s_->tool) ++s_->version;
    s_->tool = t;
    return true;
}
Ptr<Setup> Operation::parentSetup() const {
    if (nulled(enter("Operation::parentSetup"))) return nullptr;
    auto s = s_->setup.lock();
    return s ? s->self.lock() : nullptr;
}
bool Operation::hasToolpath() const {
    auto f = enter("Operation::hasToolpath");
    if (auto v = valued<bool>(f)) return *v;
    if (auto s = s_->setup.lock())
        if (auto cam = s->cam.lock()) detail::settle(*cam);
    // True for an outdated toolpath too; isToolpathValid also asks whether it still matches. A
    // generation that ended without data counts as none.
    return s_->generated && s_->outcome.data != nullptr;
}
bool Operation::isToolpathValid() const {
    auto f = enter("Operation::isToolpathValid");
    if (auto v = valued<bool>(f)) return *v;
    if (auto s = s_->setup.lock())
        if (auto cam = s->cam.lock()) detail::settle(*cam);
    test::InternalCalls internal;
    return detail::toolpath_valid(*s_);
}
bool Operation::isSuppressed() const {
    auto f = enter("Operation::isSuppressed");
    // Nothing here suppresses an operation, so only a Value rule can make this true.
    if (auto v = valued<bool>(f)) return *v;
    return false;
}
std::int64_t Operation::operationId() const {
    enter("Operation::operationId");
    return s_->id;
}

namespace {
// Moves `self` to stand before (or after) `other` in their setup's tree.
bool move_op(const std::shared_ptr<OperationState>& self, const Ptr<Operation>& other, bool after) {
    if (!other || !other->isValid()) throw bad_argument("no operation to move next to");
    auto setup = self->setup.lock();
    const auto& o = detail::state_of(*other);
    if (!setup || o->setup.lock() != setup) throw bad_argument("operations move within their own setup only");
    if (o == self) return true;
    // Moving raises no version. The changed order alone makes affected toolpaths stale, because an
    // operation's list of earlier ones no longer matches; moving it back makes them valid again if
    // nothing else changed.
    auto& v = setup->ops;
    auto me = std::find_if(v.begin(), v.end(), [&](const Ptr<Operation>& x) { return detail::state_of(*x) == self; });
    Ptr<Operation> keep = *me;
    v.erase(me);
    // Searched after the erase, which shifts the positions. Moving A after C in A, B, C leaves B,
    // C, finds C, and inserts behind it: B, C, A.
    auto at = std::find(v.begin(), v.end(), other);
    v.insert(after ? at + 1 : at, keep);
    return true;
}
}  // namespace

bool Operation::moveBefore(const Ptr<Operation>& other) {
    if (refused(enter("Operation::moveBefore"))) return false;
    return move_op(s_, other, false);
}
bool Operation::moveAfter(const Ptr<Operation>& other) {
    if (refused(enter("Operation::moveAfter"))) return false;
    return move_op(s_, other, true);
}
bool Operation::deleteMe() {
    if (refused(enter("Operation::deleteMe"))) return false;
    auto keep = shared_from_this();
    if (auto setup = s_->setup.lock()) {
        auto& v = setup->ops;
        // Later operations of the setup lose an entry from their earlier list, so their toolpaths
        // become stale.
        v.erase(std::remove_if(v.begin(), v.end(), [&](const Ptr<Operation>& x) { return x.get() == this; }), v.end());
    }
    detail::invalidate_operation(*s_);
    return true;
}

}  // namespace host::cam
