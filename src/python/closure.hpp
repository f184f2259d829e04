// Python callables around C++ lambdas, lighter to make than nanobind functions.
#pragma once

#include <memory>
#include <type_traits>
#include <utility>

#include <nanobind/nanobind.h>

namespace deskwand {

namespace nb = nanobind;

// The C++ side of a closure: its body, run with the GIL held.
class ClosureBody {
public:
    virtual ~ClosureBody() = default;
    virtual nb::object run() = 0;
};

// A callable taking no arguments that runs `body`. Errors leave it as Python exceptions, C++
// ones translated as nanobind translates them for its own functions.
nb::object make_closure_object(std::unique_ptr<ClosureBody> body);

// The overlay posts one or two callables per operation to its GUI thread: a full nanobind
// function (overload table, signature, GC header) costs about a microsecond to make and free,
// this a small allocation.
template <typename Fn>
nb::object closure(Fn &&fn) {
    struct Body final : ClosureBody {
        explicit Body(Fn &&f) : fn(std::forward<Fn>(f)) {}
        std::decay_t<Fn> fn;
        nb::object run() override {
            if constexpr (std::is_void_v<decltype(fn())>) {
                fn();
                return nb::none();
            } else {
                return nb::object(fn());
            }
        }
    };
    return make_closure_object(std::make_unique<Body>(std::forward<Fn>(fn)));
}

}  // namespace deskwand
