// The headless host's object model: shared pointers, the one error type, the
// base of every host class, and the hooks through which tests make any host
// call fail.
#pragma once

#include <cstddef>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

namespace host {
struct StateAccess;
}

// Inside a host class's private section: the class keeps its state in the
// struct FIELDS (a private base), which only the host's own code reaches,
// through host::internals() of src/host/state.h. Every public member goes
// through Base::enter; the state does not.
#define MORVEL_HOST_STATE(FIELDS)                   \
    friend struct ::host::StateAccess;              \
    using HostState = FIELDS;

// Declares a host class's type text: the static classType() and the
// objectType() override, both "host::<NS>::<NAME>". Every concrete host
// class starts its public section with it.
#define MORVEL_HOST_CLASS(NS, NAME)                                     \
    static std::string classType() { return "host::" NS "::" #NAME; } \
    std::string objectType() const override { return classType(); }

namespace host {

template <class T>
using Ptr = std::shared_ptr<T>;

enum class ErrorKind { Failed, Refused, InvalidObject, InvalidArgument, Unsupported, NoSuchMember, Injected };

// "Failed", "Refused", ... as written above.
std::string_view kind_name(ErrorKind kind);

// Every failing host call throws this. what() is a one-line message.
class HostError : public std::runtime_error {
public:
    HostError(ErrorKind kind, const std::string& message);
    ErrorKind kind() const noexcept { return kind_; }

private:
    ErrorKind kind_;
};

namespace test {

// What an applied fault rule does to the call it meets.
enum class Effect {
    Throw,   // throw HostError(kind, message)
    Refuse,  // setters return false, nothing changes
    Null,    // lookups, copies, casts return nullptr
    Absent,  // the member is missing: HostError(NoSuchMember)
    Value,   // the member returns `value` (a design intent, a size of 0)
};

struct FaultRule {
    std::string member;              // "BRepBody::boundingBox"
    const void* object = nullptr;    // one object only, by pointer
    std::string object_name;         // or by the object's test name (body or component name, token)
    // When the rule applies, counting the calls that match member and object:
    // nth == 0 means every call; else the nth call only, or (from_nth) that call and every later one.
    int nth = 0;
    bool from_nth = false;
    int count = -1;                  // at most this many applications (-1: unbounded)
    Effect effect = Effect::Throw;
    ErrorKind kind = ErrorKind::Injected;
    std::string message = "injected failure";
    nlohmann::json value;            // for Effect::Value
};

// The fault a call met, for members that handle Refuse, Null and Value themselves.
struct Fault {
    Effect effect;
    nlohmann::json value;
};

int add_fault(FaultRule rule);       // returns the rule's id
void remove_fault(int id);
void clear_faults();
bool any_faults() noexcept;

// Per-member call counters (always kept) and an optional call log.
std::size_t call_count(std::string_view member);
void reset_counters();
void log_calls(bool on);
const std::vector<std::string>& call_log();

// Consults the rules for one call. Throws for Throw and Absent; returns the
// fault for the other effects, or nullopt when no rule applies.
std::optional<Fault> consult(std::string_view member, const void* object, std::string_view object_name);

// Clears every rule, counter and log entry (between tests).
void reset_all();

// While one of these lives, host calls are neither counted nor met by fault
// rules: the host uses it when it builds its own content (the first
// Application::get() builds the toolbar through the same members the add-in
// calls), so that a rule aimed at the add-in's calls never strikes the host.
class InternalCalls {
public:
    InternalCalls();
    ~InternalCalls();
    InternalCalls(const InternalCalls&) = delete;
    InternalCalls& operator=(const InternalCalls&) = delete;
};

}  // namespace test

namespace core {

// Base of every host class.
class Base : public std::enable_shared_from_this<Base> {
public:
    virtual ~Base() = default;
    Base() = default;
    Base(const Base&) = delete;
    Base& operator=(const Base&) = delete;

    // The class's type text, equal to its static classType().
    virtual std::string objectType() const = 0;
    // False once the entity is deleted or consumed.
    bool isValid() const noexcept { return valid_; }

    // Host-internal: marks the entity deleted. Every later call but isValid throws.
    void invalidate() noexcept { valid_ = false; }

    // The name a fault rule may select this object by (body, component or input name).
    virtual std::string test_name() const { return {}; }

protected:
    // Every public member starts here: throws InvalidObject on a deleted
    // object, counts the call, and applies the test rules that match it.
    std::optional<test::Fault> enter(std::string_view member) const;

private:
    bool valid_ = true;
};

}  // namespace core
}  // namespace host
