/*
 * Host calls pass through Base::enter, which checks that the object is alive and hands the call to
 * consult; there it is counted, logged if asked, and matched against the fault rules in the order
 * they were added. Rules, counters and log sit in one registry shared by the whole process, while
 * the depth that switches consult off belongs to each thread.
 */
#include "host/base.h"

#include <algorithm>
#include <map>
#include <vector>

namespace host {

std::string_view kind_name(ErrorKind kind) {
    switch (kind) {
        case ErrorKind::Failed: return "Failed";
        case ErrorKind::Refused: return "Refused";
        case ErrorKind::InvalidObject: return "InvalidObject";
        case ErrorKind::InvalidArgument: return "InvalidArgument";
        case ErrorKind::Unsupported: return "Unsupported";
        case ErrorKind::NoSuchMember: return "NoSuchMember";
        case ErrorKind::Injected: return "Injected";
    }
    return "Failed";
}

HostError::HostError(ErrorKind kind, const std::string& message) : std::runtime_error(message), kind_(kind) {}

namespace test {
namespace {

struct RuleState {
    int id;
    FaultRule rule;
    int matched = 0;   // calls that matched member and object
    int applied = 0;   // times the effect was applied
};

struct Registry {
    std::vector<RuleState> rules;
    int next_id = 1;
    std::map<std::string, std::size_t, std::less<>> counters;
    bool logging = false;
    std::vector<std::string> log;
};

Registry& reg() {
    static Registry r;
    return r;
}

// A depth rather than a flag, so that the end of an inner InternalCalls does not switch counting
// back on under an outer one.
thread_local int internal_depth = 0;

}  // namespace

InternalCalls::InternalCalls() { ++internal_depth; }
InternalCalls::~InternalCalls() { --internal_depth; }

int add_fault(FaultRule rule) {
    auto& r = reg();
    r.rules.push_back(RuleState{r.next_id, std::move(rule)});
    return r.next_id++;
}

void remove_fault(int id) {
    auto& rules = reg().rules;
    rules.erase(std::remove_if(rules.begin(), rules.end(), [&](const RuleState& s) { return s.id == id; }), rules.end());
}

void clear_faults() { reg().rules.clear(); }
bool any_faults() noexcept { return !reg().rules.empty(); }

std::size_t call_count(std::string_view member) {
    auto& c = reg().counters;
    auto it = c.find(member);
    return it == c.end() ? 0 : it->second;
}

void reset_counters() { reg().counters.clear(); }
void log_calls(bool on) { reg().logging = on; }
const std::vector<std::string>& call_log() { return reg().log; }

// next_id is left alone, so an id kept from before the reset cannot remove a rule added after it.
void reset_all() {
    auto& r = reg();
    r.rules.clear();
    r.counters.clear();
    r.logging = false;
    r.log.clear();
}

std::optional<Fault> consult(std::string_view member, const void* object, std::string_view object_name) {
    if (internal_depth > 0) return std::nullopt;
    auto& r = reg();
    // Counted before the rules are tried, so a call that a rule makes throw is counted and logged
    // as well.
    auto it = r.counters.find(member);
    if (it == r.counters.end()) {
        r.counters.emplace(std::string(member), 1);
    } else {
        ++it->second;
    }
    if (r.logging) r.log.emplace_back(member);
    for (auto& s : r.rules) {
        const FaultRule& f = s.rule;
        if (f.member != member) continue;
        if (f.object && f.object != object) continue;
        if (!f.object_name.empty() && f.object_name != object_name) continue;
        ++s.matched;
        // With nth = 3, from_nth and count = 2, matches 1 and 2 pass, 3 and 4 meet the effect, and
        // from 5 on the count is used up and later rules get their turn.
        bool applies = f.nth == 0 || s.matched == f.nth || (f.from_nth && s.matched >= f.nth);
        if (!applies) continue;
        if (f.count >= 0 && s.applied >= f.count) continue;
        // The first rule that applies ends the search, so the rules after it do not count this
        // call as a match.
        ++s.applied;
        switch (f.effect) {
            case Effect::Throw: throw HostError(f.kind, f.message);
            case Effect::Absent: throw HostError(ErrorKind::NoSuchMember, std::string(member) + " is not available");
            default: return Fault{f.effect, f.value};
        }
    }
    return std::nullopt;
}

}  // namespace test

namespace core {

std::optional<test::Fault> Base::enter(std::string_view member) const {
    if (!valid_) throw HostError(ErrorKind::InvalidObject, std::string(member) + ": the object is no longer valid");
    // Without rules the object's name is not needed, so the virtual test_name() is not called.
    if (!test::any_faults()) {
        test::consult(member, nullptr, {});  // counts only
        return std::nullopt;
    }
    return test::consult(member, this, test_name());
}

}  // namespace core
}  // namespace host
