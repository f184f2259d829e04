// How every public callable is handed to nanobind: any object for every parameter, exit-safe.
#pragma once

#include <tuple>
#include <type_traits>
#include <utility>

#include <nanobind/nanobind.h>

#include "python/gil.hpp"

namespace deskwand {

namespace nb = nanobind;

namespace public_callable_detail {

template <typename T>
struct params_of : params_of<decltype(&std::remove_cvref_t<T>::operator())> {};
template <typename R, typename... A>
struct params_of<R (*)(A...)> {
    using result = R;
    using type = std::tuple<A...>;
};
template <typename R, typename... A>
struct params_of<R(A...)> : params_of<R (*)(A...)> {};
template <typename R, typename... A>
struct params_of<R (&)(A...)> : params_of<R (*)(A...)> {};
template <typename C, typename R, typename... A>
struct params_of<R (C::*)(A...) const> : params_of<R (*)(A...)> {};
template <typename C, typename R, typename... A>
struct params_of<R (C::*)(A...)> : params_of<R (*)(A...)> {};

template <typename T>
constexpr bool is_var =
    std::is_same_v<std::remove_cvref_t<T>, nb::args> || std::is_same_v<std::remove_cvref_t<T>, nb::kwargs>;

// Object references accept any object; the body converts them and fails with the host's own
// error, where a Python `def` would, instead of nanobind's "incompatible function arguments".
template <typename T>
constexpr bool accepts_any_object = is_var<T> || std::is_same_v<std::remove_cvref_t<T>, nb::handle> ||
                                    std::is_same_v<std::remove_cvref_t<T>, nb::object>;

// The annotation made to accept None as well: nanobind refuses None for every parameter
// whose annotation does not say so, before the body could decide.
template <typename A>
auto accepting_none(const A &a) {
    if constexpr (!nb::detail::arg_traits<A>::is_arg) {
        return a;
    } else {
        using traits = nb::detail::arg_traits<A>;
        constexpr uint32_t flags = traits::flags | static_cast<uint32_t>(nb::detail::cast_flags::accepts_none);
        if constexpr (traits::has_default)
            return nb::arg_v_t<flags, traits::locked>(static_cast<const nb::arg_t<traits::flags, traits::locked> &>(a),
                                                      nb::object(a.value));
        else
            return a.none();
    }
}

// The body, counted as a call inside the module (where a thread parks once the interpreter's
// exit has begun), with the forced unwind of a thread ended by the exiting interpreter
// stopped before it reaches nanobind's catch-all (see gil.hpp).
template <typename Func, typename R, typename... A>
auto guarded(Func &&f, std::tuple<A...> *) {
    return [f = std::forward<Func>(f)](A... a) -> R {
        InsideModule inside;
        return exit_safe([&]() -> R { return f(std::forward<A>(a)...); });
    };
}

}  // namespace public_callable_detail

// nb::cpp_function for a public callable. Every parameter must be an object reference and
// every named parameter accepts None: the checks run at compile time,
// so no public callable can reject an argument before its own steps run.
template <typename Func, typename... Extra>
nb::object public_cpp_function(Func &&f, const Extra &...extra) {
    namespace d = public_callable_detail;
    using params = typename d::params_of<std::remove_reference_t<Func>>::type;
    using result = typename d::params_of<std::remove_reference_t<Func>>::result;
    constexpr bool all_objects = []<typename... A>(std::tuple<A...> *) {
        return (d::accepts_any_object<A> && ...);
    }(static_cast<params *>(nullptr));
    static_assert(all_objects,
                  "a public callable takes its parameters as nb::handle / nb::object and "
                  "converts them itself, with the host's errors");
    constexpr std::size_t named = []<typename... A>(std::tuple<A...> *) {
        return ((d::is_var<A> ? 0 : 1) + ... + 0);
    }(static_cast<params *>(nullptr));
    constexpr std::size_t annotated = ((nb::detail::arg_traits<Extra>::is_arg ? 1 : 0) + ... + 0);
    static_assert(annotated == named || annotated == std::tuple_size_v<params>,
                  "give every parameter of a public callable an nb::arg annotation, so it "
                  "can accept None");
    return nb::cpp_function(d::guarded<Func, result>(std::forward<Func>(f), static_cast<params *>(nullptr)),
                            d::accepting_none(extra)...);
}

}  // namespace deskwand
