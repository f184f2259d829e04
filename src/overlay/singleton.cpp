// The process-wide overlay: _OverlaySingleton behind a re-entrant lock and a weak reference.
#include "overlay/definitions.hpp"
#include "overlay/overlay_parts.hpp"
#include "python/class_builder.hpp"
#include "python/gil.hpp"
#include "python/host.hpp"
#include "python/truth.hpp"

namespace deskwand {

namespace {

constexpr const char *get_doc =
    "获取（或创建）全局唯一 Overlay。\n"
    "如果已有实例但已经关闭，会自动重建。\n"
    "kwargs 会在首次创建时传入 Overlay(**kwargs)。\n"
    "后续调用忽略 kwargs（如需改变参数，请先显式 close）。";

constexpr const char *close_doc = "关闭并清空全局实例。";

constexpr const char *get_overlay_doc =
    "便捷函数：获取全局 Overlay 单例。\n"
    "示例：ov = get_overlay(click_through=True)";

// Holds the class's lock for a scope; RLock.acquire gives up the GIL while it blocks.
class Held {
public:
    // The lock is the class attribute _lock, an RLock, so a thread already holding it can enter
    // get or close again.
    explicit Held(nb::handle cls) : lock_(cls.attr("_lock")) {
        exit_safe([&] { lock_.attr("acquire")(); });
    }
    // A failed release cannot leave a destructor, so it is reported as unraisable, with the lock
    // as context.
    ~Held() {
        try {
            lock_.attr("release")();
        } catch (nb::python_error &e) {
            e.discard_as_unraisable(lock_);
        }
    }
    Held(const Held &) = delete;
    Held &operator=(const Held &) = delete;

private:
    nb::object lock_;
};

// _instance_ref is a weak reference; calling it answers the overlay, or None once the overlay has
// been collected.
nb::object current(nb::handle cls) {
    nb::object ref = cls.attr("_instance_ref");
    return ref.is_none() ? nb::none() : ref();
}

nb::object get_held(nb::handle cls, nb::kwargs kwargs) {
    Held held(cls);
    overlay::ParkingDeferred not_with_the_lock;
    nb::object inst = current(cls);
    // A new Overlay is made when there is none, the old one was collected, or its _running is
    // false. Only this path uses kwargs.
    if (inst.is_none() || !truth(inst.attr("_running"))) {
        nb::object fresh = module_attr("Overlay")(**kwargs);
        fresh.attr("start")();
        inst = fresh;
        // The reference is stored only after start succeeds, so a failed start leaves the previous
        // reference in place. Only a weak reference is kept, so once callers drop the overlay, the
        // next get builds another.
        cls.attr("_instance_ref") = module_attr("weakref").attr("ref")(inst);
    }
    return inst;
}

nb::object get(nb::handle cls, nb::kwargs kwargs) {
    try {
        return get_held(cls, kwargs);
    } catch (nb::python_error &) {
        overlay::park_if_left_behind();  // at exit, with the lock released (see start())
        throw;
    }
}

// With no live instance, close does nothing. Otherwise the reference is cleared whether
// Overlay.close raises or not.
void close(nb::handle cls) {
    Held held(cls);
    nb::object inst = current(cls);
    if (inst.is_none())
        return;
    try {
        inst.attr("close")();
    } catch (nb::python_error &) {
        cls.attr("_instance_ref") = nb::none();
        throw;
    }
    cls.attr("_instance_ref") = nb::none();
}

}  // namespace

void define_singleton(nb::module_ &m) {
    ClassBuilder singleton("_OverlaySingleton", nullptr);
    singleton.attribute("_lock", module_attr("threading").attr("RLock")())
        .attribute("_instance_ref", nb::none())
        .annotation("_instance_ref", "weakref.ReferenceType[Overlay] | None")
        .class_method("get", "(cls, **kwargs) -> Overlay", get_doc, &get, nb::arg("cls"), nb::arg("kwargs"))
        .class_method("close", "(cls)", close_doc, &close, nb::arg("cls"));
    m.attr("_OverlaySingleton") = singleton.build();

    // _OverlaySingleton is looked up on the module at each call, so a replacement class takes
    // effect.
    m.attr("get_overlay") =
        module_function("get_overlay", "(**kwargs) -> Overlay", get_overlay_doc,
                        [](nb::kwargs kwargs) { return module_attr("_OverlaySingleton").attr("get")(**kwargs); });
}

}  // namespace deskwand
