// Finds Tcl's C functions in the library tkinter loaded: by module handle on Windows, dlsym elsewhere.
#include "overlay/tk/tcl_library.hpp"

#include <string>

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

#include <nanobind/nanobind.h>
#include <nanobind/stl/string.h>

namespace deskwand::tk {

namespace nb = nanobind;

#if !defined(_WIN32)
void *tkinter_library_symbol(const char *name) {
    // The libraries tkinter is linked against: _tkinter's own handle searches its
    // dependencies, the global scope covers a Tcl or Tk linked into the executable.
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

namespace {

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
void *find_symbol(const char *name) { return tkinter_library_symbol(name); }
#endif

template <typename Fn>
void resolve(Fn &slot, const char *name) {
    slot = reinterpret_cast<Fn>(find_symbol(name));
}

}  // namespace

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
        resolve(f.set_std_channel, "Tcl_SetStdChannel");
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

void finish_thread() {
    if (tcl().ok && tcl().finalize_thread)
        tcl().finalize_thread();
}

void forgo_standard_channels() {
    if (!tcl().ok || !tcl().set_std_channel)
        return;
    constexpr int tcl_stdin = 1 << 1, tcl_stdout = 1 << 2, tcl_stderr = 1 << 3;
    for (int which : {tcl_stdin, tcl_stdout, tcl_stderr})
        tcl().set_std_channel(nullptr, which);  // "no such channel" on this thread, never made
}

}  // namespace deskwand::tk
