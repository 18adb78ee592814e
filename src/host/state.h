// Host-internal: the state behind a host object. A host class keeps its data
// in a private base struct (declared by MORVEL_HOST_STATE in its header), so
// that callers outside the host reach the model only through its public
// members, each of which goes through Base::enter. The host's own .cpp files
// include this header to read and write that state directly.
#pragma once

#include <memory>
#include <type_traits>

#include "host/base.h"

namespace host {

struct StateAccess {
    template <class Owner>
    static typename Owner::HostState& of(Owner& x) {
        return x;
    }
    template <class Owner>
    static const typename Owner::HostState& of(const Owner& x) {
        return x;
    }
};

// internals(x).field_ reads or writes a field of x's own class;
// internals<Base>(x) one of a base class that keeps state of its own.
template <class Owner = void, class T>
    requires std::is_base_of_v<core::Base, T>
auto& internals(T& x) {
    if constexpr (std::is_void_v<Owner>)
        return StateAccess::of<std::remove_const_t<T>>(x);
    else
        return StateAccess::of<Owner>(x);
}
template <class Owner = void, class T>
auto& internals(T* x) {
    return internals<Owner>(*x);
}
template <class Owner = void, class T>
auto& internals(const std::shared_ptr<T>& x) {
    return internals<Owner>(*x);
}

}  // namespace host
