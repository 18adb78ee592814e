// Host-internal helpers for members that handle the quiet fault effects
// (Refuse, Null, Value) themselves.
#pragma once

#include <optional>
#include <string>

#include "host/base.h"

namespace host::core::detail {

using Fault = std::optional<test::Fault>;

inline bool refused(const Fault& f) { return f && f->effect == test::Effect::Refuse; }
inline bool nulled(const Fault& f) { return f && f->effect == test::Effect::Null; }

template <class T>
std::optional<T> valued(const Fault& f) {
    if (f && f->effect == test::Effect::Value) return f->value.get<T>();
    return std::nullopt;
}

// Base::enter for members that make or look up something by id: a fault rule
// may select the call by that id (its object_name) as well as by the object.
inline Fault enter_as(const Base& self, std::string_view member, std::string_view id) {
    if (!self.isValid()) throw HostError(ErrorKind::InvalidObject, std::string(member) + ": the object is no longer valid");
    return test::consult(member, &self, id);
}

// The error of an argument a member refuses, and of a call that failed.
inline HostError bad_argument(const std::string& message) { return HostError(ErrorKind::InvalidArgument, message); }
inline HostError failed(const std::string& message) { return HostError(ErrorKind::Failed, message); }

// Throws HostError(kind, message).
[[noreturn]] inline void fail(ErrorKind kind, const std::string& message) { throw HostError(kind, message); }

}  // namespace host::core::detail
