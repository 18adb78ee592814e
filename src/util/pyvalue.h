// Values as the add-in's messages and logs print them: numbers in shortest
// round-trip form ("1.0", "0.1", "1e-05"), True/False/None, quoted strings,
// lists "[1, 2]" and tuples "(1.5, 'a')".
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

namespace util {

// Shortest round-trip text of a double, always with a point or an exponent: "1.0", "0.1",
// "1e-05", "1e+16", "-0.0", "inf", "-inf", "nan". Exponent form below 1e-4
// and from 1e16 up.
std::string repr(double x);
std::string repr(std::int64_t x);
inline std::string repr(int x) { return repr(static_cast<std::int64_t>(x)); }
// "True" / "False".
std::string repr(bool b);
// A string as a quoted literal: 'abc', "it's", with \n, \t, \\ and \xNN escapes.
std::string repr(std::string_view s);
inline std::string repr(const char* s) { return repr(std::string_view(s)); }
inline std::string repr(const std::string& s) { return repr(std::string_view(s)); }

struct PyValue;
using PyList = std::vector<PyValue>;

// A dynamically typed value for messages: none, bool, integer, real, text,
// list or tuple.
struct PyValue {
    struct None {};
    struct Tuple {
        std::vector<PyValue> items;
    };
    std::variant<None, bool, std::int64_t, double, std::string, PyList, Tuple> v;

    PyValue() : v(None{}) {}
    PyValue(std::nullptr_t) : v(None{}) {}
    PyValue(std::nullopt_t) : v(None{}) {}
    PyValue(bool b) : v(b) {}
    template <class T, std::enable_if_t<std::is_integral_v<T> && !std::is_same_v<T, bool> && !std::is_same_v<T, char>, int> = 0>
    PyValue(T i) : v(static_cast<std::int64_t>(i)) {}
    PyValue(float d) : v(static_cast<double>(d)) {}
    PyValue(double d) : v(d) {}
    PyValue(const char* s) : v(std::string(s)) {}
    PyValue(std::string s) : v(std::move(s)) {}
    PyValue(std::string_view s) : v(std::string(s)) {}
    PyValue(PyList l) : v(std::move(l)) {}
    PyValue(Tuple t) : v(std::move(t)) {}
    template <class T>
    PyValue(const std::optional<T>& o) : v(None{}) {
        if (o) *this = PyValue(*o);
    }
    template <class T>
    PyValue(const std::vector<T>& xs) : v(PyList{}) {
        auto& l = std::get<PyList>(v);
        for (const auto& x : xs) l.emplace_back(x);
    }
    template <class A, class B>
    PyValue(const std::pair<A, B>& p) : v(Tuple{{PyValue(p.first), PyValue(p.second)}}) {}
    template <class... Ts>
    PyValue(const std::tuple<Ts...>& t) : v(Tuple{}) {
        std::apply([&](const auto&... xs) { (std::get<Tuple>(v).items.emplace_back(xs), ...); }, t);
    }

    bool is_none() const { return std::holds_alternative<None>(v); }
};

// A tuple value: tuple(1.5, "a") prints as (1.5, 'a').
template <class... Ts>
PyValue tuple(const Ts&... xs) {
    return PyValue(PyValue::Tuple{{PyValue(xs)...}});
}

// str(): strings unquoted, everything else as repr.
std::string str(const PyValue& x);
// repr(): strings quoted; containers show their elements' repr.
std::string repr(const PyValue& x);

}  // namespace util
