// Tk operations through tkinter, and the Tcl-event wake-up of the overlay's GUI thread.
#include "overlay/tk/tk_surface.hpp"

#include <iterator>
#include <string>
#include <thread>

#if defined(_WIN32)
// MinGW's headers may define these already; a redefinition is a warning (an error with -Werror).
#ifndef NOMINMAX
#define NOMINMAX
#endif
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>
#else
#include <dlfcn.h>
#endif

#include <nanobind/stl/string.h>

#include "python/host.hpp"
#include "python/interned.hpp"

namespace deskwand::platform::tk {

using names::operator""_name;

namespace {

nb::object tkinter() { return module_attr("tk"_name); }

nb::dict kwargs3(nb::handle outline, nb::handle width, nb::handle fill) {
    nb::dict kw;
    kw["outline"] = outline;
    kw["width"] = width;
    kw["fill"] = fill;
    return kw;
}

}  // namespace

nb::object make_root() {
    nb::object root = tkinter().attr("Tk")();
    forget_default_root(root);
    return root;
}

void forget_default_root(nb::handle root) {
    nb::object module = tkinter();
    if (nb::hasattr(module, "_default_root") && module.attr("_default_root").is(root))
        module.attr("_default_root") = nb::none();
}

std::string windowing_system(nb::handle root) {
    return nb::cast<std::string>(nb::str(root.attr("tk").attr("call")("tk", "windowingsystem")));
}

void override_redirect(nb::handle root) { root.attr("overrideredirect")(true); }

void set_topmost(nb::handle root, nb::handle value) { root.attr("attributes")("-topmost", value); }

void set_transparent_colour(nb::handle root, nb::handle colour) {
    if (windowing_system(root) != "win32")
        return;  // only Tk on Windows has "-transparentcolor"
    root.attr("attributes")("-transparentcolor", colour);
}

void set_geometry(nb::handle root, nb::handle w, nb::handle h, nb::handle x, nb::handle y) {
    nb::object text = nb::str(w) + nb::str("x") + nb::str(h) + nb::str("+") + nb::str(x) + nb::str("+") + nb::str(y);
    root.attr("geometry")(text);
}

void set_background(nb::handle root, nb::handle colour) { root.attr("config")(nb::arg("bg") = colour); }

nb::object make_canvas(nb::handle root, nb::handle w, nb::handle h, nb::handle bg) {
    nb::object canvas = tkinter().attr("Canvas")(root, nb::arg("width") = w, nb::arg("height") = h,
                                                  nb::arg("highlightthickness") = 0, nb::arg("bg") = bg);
    canvas.attr("pack")(nb::arg("fill") = "both", nb::arg("expand") = true);
    return canvas;
}

void bind_escape(nb::handle root, nb::handle handler) { root.attr("bind")("<Escape>", handler); }

nb::object after(nb::handle root, nb::handle ms, nb::handle fn) { return root.attr("after")(ms, fn); }

void create_command(nb::handle root, const char *name, nb::handle fn) {
    root.attr("tk").attr("createcommand")(name, fn);
}

void delete_command(nb::handle root, const char *name) { root.attr("tk").attr("deletecommand")(name); }

void after_command(nb::handle root, nb::handle ms, const char *name) { root.attr("tk").attr("call")("after", ms, name); }

void after_cancel(nb::handle root, nb::handle job) { root.attr("after_cancel")(job); }

// The interpreter's own loop rather than root.mainloop(): a Python frame of that method would
// sit under every callback and, through tracebacks that reach it, keep the root alive.
void mainloop(nb::handle root) { root.attr("tk").attr("mainloop")(0); }

void destroy(nb::handle root) { root.attr("destroy")(); }

Handle client_window(nb::handle root) { return nb::cast<Handle>(root.attr("winfo_id")()); }

Handle frame_window(nb::handle root) {
    // wm frame answers a hexadecimal window id ("0x2a00007"), on Windows and X11 alike.
    nb::object text = root.attr("wm_frame")();
    return nb::cast<Handle>(nb::module_::import_("builtins").attr("int")(nb::str(text), 16));
}

void map_now(nb::handle root) { root.attr("update_idletasks")(); }

Handle mapped_frame(nb::handle root) {
    if (!nb::cast<bool>(nb::bool_(root.attr("winfo_ismapped")())))
        return 0;
    return frame_window(root);
}

namespace {

// tkinter's create_rectangle and create_oval come down to one interpreter call,
//   canvas.tk.getint(canvas.tk.call(canvas._w, "create", kind, x1, y1, x2, y2,
//                                   "-outline", outline, "-width", width, "-fill", fill)),
// after Python-level steps (flattening the coordinates, merging and converting the options)
// that cost more than the call itself and change nothing for plain numbers and strings. With
// such values and tkinter's own methods in place that call is made directly; anything else
// (tuples, None, callables, subclasses, a canvas or class whose methods were replaced) goes
// through tkinter.
class DirectCreate {
public:
    ~DirectCreate() {
        // Static destruction may run after the interpreter is gone: let go without releasing.
        for (auto &known : verified_)
            known.release();
    }

    bool applies(nb::handle canvas, nb::handle x1, nb::handle y1, nb::handle x2, nb::handle y2,
                 nb::handle outline, nb::handle width, nb::handle fill) {
        for (nb::handle v : {x1, y1, x2, y2})
            if (!PyLong_CheckExact(v.ptr()) && !PyFloat_CheckExact(v.ptr()))
                return false;
        for (nb::handle v : {outline, width, fill})
            if (!PyUnicode_CheckExact(v.ptr()) && !PyLong_CheckExact(v.ptr()) && !PyFloat_CheckExact(v.ptr()))
                return false;
        nb::handle type = canvas.type();
        if (!type.is(tkinter().attr("Canvas"_name)))
            return false;
        // Plain attribute look-up (no __getattribute__ or __getattr__ on the class) finds each
        // method in the canvas's own __dict__ first, else the class's function: tkinter's own
        // and not shadowed means canvas.<name> is tkinter's method bound to the canvas.
        if (reinterpret_cast<PyTypeObject *>(type.ptr())->tp_getattro != PyObject_GenericGetAttr)
            return false;
        for (std::size_t i = 0; i < std::size(names_); ++i) {
            nb::handle name = names_[i]();
            if (instance_entry(canvas, name) != nullptr)
                return false;
            nb::object method = type.attr(name);
            if (!method.is(verified_[i]) && !original(method, i))
                return false;
        }
        return true;
    }

private:
    static constexpr nb::handle (*names_[])() = {interned_name<"create_rectangle">, interned_name<"create_oval">,
                                                  interned_name<"_create">, interned_name<"_options">};
    static constexpr const char *qualnames_[] = {"Canvas.create_rectangle", "Canvas.create_oval",
                                                 "Canvas._create", "Misc._options"};

    // A plain function of tkinter's own, not a wrapper around one.
    bool original(nb::handle method, std::size_t i) {
        if (!PyFunction_Check(method.ptr()) || nb::hasattr(method, "__wrapped__"))
            return false;
        bool ours = nb::str(nb::getattr(method, "__module__", nb::none())).equal(nb::str("tkinter")) &&
                    nb::str(nb::getattr(method, "__qualname__", nb::none())).equal(nb::str(qualnames_[i]));
        if (ours)
            verified_[i] = nb::borrow(method);
        return ours;
    }

    nb::object verified_[std::size(names_)];
};

DirectCreate &direct_create() {
    static DirectCreate instance;
    return instance;
}

nb::object create_item(nb::handle kind, nb::handle canvas, nb::handle x1, nb::handle y1, nb::handle x2,
                       nb::handle y2, nb::handle outline, nb::handle width, nb::handle fill) {
    if (!direct_create().applies(canvas, x1, y1, x2, y2, outline, width, fill)) {
        nb::object method = canvas.attr(nb::str("create_") + nb::str(kind));
        return method(x1, y1, x2, y2, **kwargs3(outline, width, fill));
    }
    nb::object interp = canvas.attr("tk"_name);
    nb::object path = canvas.attr("_w"_name);
    PyObject *argv[] = {interp.ptr(), path.ptr(), "create"_name.ptr(), kind.ptr(), x1.ptr(), y1.ptr(), x2.ptr(),
                        y2.ptr(), "-outline"_name.ptr(), outline.ptr(), "-width"_name.ptr(), width.ptr(),
                        "-fill"_name.ptr(), fill.ptr()};
    nb::object id = nb::steal(PyObject_VectorcallMethod("call"_name.ptr(), argv, std::size(argv), nullptr));
    if (!id.is_valid())
        throw nb::python_error();
    return invoke_method(interp, "getint"_name, {id});
}

}  // namespace

nb::object create_rectangle(nb::handle canvas, nb::handle x1, nb::handle y1, nb::handle x2, nb::handle y2,
                            nb::handle outline, nb::handle width, nb::handle fill) {
    return create_item("rectangle"_name, canvas, x1, y1, x2, y2, outline, width, fill);
}

nb::object create_oval(nb::handle canvas, nb::handle x1, nb::handle y1, nb::handle x2, nb::handle y2,
                       nb::handle outline, nb::handle width, nb::handle fill) {
    return create_item("oval"_name, canvas, x1, y1, x2, y2, outline, width, fill);
}

void set_coords(nb::handle canvas, nb::handle item, nb::handle coords) {
    canvas.attr("coords")(item, *coords);
}

void itemconfig(nb::handle canvas, nb::handle item, nb::handle options) {
    canvas.attr("itemconfig")(item, **options);
}

void set_state(nb::handle canvas, nb::handle item, const char *state) {
    canvas.attr("itemconfigure")(item, nb::arg("state") = state);
}

nb::object item_state(nb::handle canvas, nb::handle item) { return canvas.attr("itemcget")(item, "state"); }

void delete_item(nb::handle canvas, nb::handle item) { canvas.attr("delete")(item); }

nb::handle tcl_error() {
    // The class lives as long as tkinter is imported, which is as long as the module.
    return tkinter().attr("TclError");
}

void report_callback_exception(nb::handle root, nb::handle type, nb::handle value, nb::handle tb) {
    root.attr("report_callback_exception")(type, value, tb);
}

// ---------------------------------------------------------------- wake-up through Tcl events

namespace {

// The few Tcl 8.6 declarations needed, written out so that tcl.h is not required.
struct TclEvent;
using TclEventProc = int (*)(TclEvent *, int);
struct TclEvent {
    TclEventProc proc;
    TclEvent *next;
};
struct WakeEvent {
    TclEvent header;
    Wakeup *target;
};

int wake_proc(TclEvent *event, int) { return Wakeup::service(event); }

constexpr int tcl_queue_tail = 0;
constexpr int tcl_eval_global = 0x20000;

struct TclFunctions {
    void (*thread_queue_event)(void *, TclEvent *, int) = nullptr;
    void (*thread_alert)(void *) = nullptr;
    void *(*get_current_thread)() = nullptr;
    char *(*alloc)(unsigned int) = nullptr;
    int (*eval_ex)(void *, const char *, int, int) = nullptr;
    void (*get_version)(int *, int *, int *, int *) = nullptr;
    void (*finalize_thread)() = nullptr;
    bool ok = false;
};

#if defined(_WIN32)
void *find_symbol(const char *name) {
    for (const char *dll : {"tcl86t.dll", "tcl86.dll"}) {
        HMODULE module = GetModuleHandleA(dll);
        if (module != nullptr)
            if (FARPROC f = GetProcAddress(module, name))
                return reinterpret_cast<void *>(f);
    }
    return nullptr;
}
#else
void *find_symbol(const char *name) {
    // The Tcl library tkinter is linked against; _tkinter's own handle searches its
    // dependencies, the global scope covers a Tcl linked into the executable.
    static void *tkinter_lib = [] {
        void *lib = nullptr;
        try {
            nb::gil_scoped_acquire gil;
            std::string path = nb::cast<std::string>(nb::module_::import_("_tkinter").attr("__file__"));
            lib = dlopen(path.c_str(), RTLD_LAZY | RTLD_NOLOAD);
        } catch (...) {
            lib = nullptr;
        }
        return lib;
    }();
    if (tkinter_lib != nullptr)
        if (void *f = dlsym(tkinter_lib, name))
            return f;
    return dlsym(RTLD_DEFAULT, name);
}
#endif

template <typename Fn>
void resolve(Fn &slot, const char *name) {
    slot = reinterpret_cast<Fn>(find_symbol(name));
}

const TclFunctions &tcl() {
    static const TclFunctions functions = [] {
        TclFunctions f;
        resolve(f.thread_queue_event, "Tcl_ThreadQueueEvent");
        resolve(f.thread_alert, "Tcl_ThreadAlert");
        resolve(f.get_current_thread, "Tcl_GetCurrentThread");
        resolve(f.alloc, "Tcl_Alloc");
        resolve(f.eval_ex, "Tcl_EvalEx");
        resolve(f.get_version, "Tcl_GetVersion");
        resolve(f.finalize_thread, "Tcl_FinalizeThread");
        f.ok = f.thread_queue_event && f.thread_alert && f.get_current_thread && f.alloc && f.eval_ex && f.get_version;
        if (f.ok) {
            // The declarations above are those of Tcl 8.6; Tcl 9 changed sizes and allocators.
            int major = 0, minor = 0, patch = 0, type = 0;
            f.get_version(&major, &minor, &patch, &type);
            f.ok = major == 8 && minor >= 6;
        }
        return f;
    }();
    return functions;
}

}  // namespace

bool Wakeup::available() { return tcl().ok; }

void finish_thread() {
    if (tcl().ok && tcl().finalize_thread)
        tcl().finalize_thread();
}

bool Wakeup::attach(nb::handle root, const std::string &command) {
    if (!available())
        return false;
    void *interp = reinterpret_cast<void *>(nb::cast<std::uintptr_t>(root.attr("tk").attr("interpaddr")()));
    std::lock_guard<std::mutex> lock(mutex_);
    thread_ = tcl().get_current_thread();
    interp_ = interp;
    command_ = command;
    attached_ = true;
    return true;
}

void Wakeup::detach() {
    std::lock_guard<std::mutex> lock(mutex_);
    attached_ = false;
    interp_ = nullptr;
}

bool Wakeup::attached() {
    std::lock_guard<std::mutex> lock(mutex_);
    return attached_;
}

void Wakeup::alert() {
    std::lock_guard<std::mutex> lock(mutex_);
    if (!attached_)
        return;
    if (lingering_) {
        arrivals_.fetch_add(1, std::memory_order_acq_rel);
        return;
    }
    auto now = std::chrono::steady_clock::now();
    // The drain that the queued event starts takes this work too; an event that was never
    // serviced in a long while (Tcl lost it) is replaced rather than waited for.
    if (pending_ && now - pending_since_ < std::chrono::milliseconds(50))
        return;
    pending_ = true;
    pending_since_ = now;
    const TclFunctions &f = tcl();
    // Tcl owns the event from here and frees it with its own allocator after servicing.
    auto *event = reinterpret_cast<WakeEvent *>(f.alloc(sizeof(WakeEvent)));
    event->header.proc = &wake_proc;
    event->header.next = nullptr;
    event->target = this;
    f.thread_queue_event(thread_, &event->header, tcl_queue_tail);
    f.thread_alert(thread_);
}

void Wakeup::begin_drain() {
    std::lock_guard<std::mutex> lock(mutex_);
    pending_ = false;
}

bool Wakeup::linger(std::chrono::microseconds limit, int wanted) {
    auto start = std::chrono::steady_clock::now();
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (!attached_)
            return false;
        lingering_ = true;
        arrivals_.store(0, std::memory_order_relaxed);
    }
    const int enough_arrivals = wanted < 1 ? 1 : wanted;
    auto enough = [&] { return arrivals_.load(std::memory_order_acquire) >= enough_arrivals; };
    // Spin (yielding): producers about to post again hand over without a wake-up, and they
    // still get the CPUs they need to do so.
    while (!enough() && std::chrono::steady_clock::now() < start + limit)
        std::this_thread::yield();
    std::lock_guard<std::mutex> lock(mutex_);
    lingering_ = false;
    return arrivals_.load(std::memory_order_relaxed) > 0;  // alerts count under this mutex
}

// Runs on the GUI thread inside Tcl's event dispatch (so inside tkinter's mainloop, which
// gives up the GIL around it). Evaluating the registered command goes through tkinter, which
// takes the GIL and reports a failing callback like any other Tk callback.
int Wakeup::service(void *event) {
    Wakeup *self = reinterpret_cast<WakeEvent *>(event)->target;
    void *interp = nullptr;
    std::string command;
    {
        std::lock_guard<std::mutex> lock(self->mutex_);
        self->pending_ = false;
        if (!self->attached_)
            return 1;
        interp = self->interp_;
        command = self->command_;
    }
    tcl().eval_ex(interp, command.c_str(), -1, tcl_eval_global);
    return 1;
}

}  // namespace deskwand::platform::tk
