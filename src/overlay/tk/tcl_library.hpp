// Tcl's C functions, taken from the Tcl library tkinter already loaded (no Tcl headers needed).
#pragma once

namespace deskwand::tk {

// The few Tcl 8.6 declarations needed, written out so that tcl.h is not required.
struct TclEvent;
using TclEventProc = int (*)(TclEvent *, int);
struct TclEvent {
    TclEventProc proc;
    TclEvent *next;
};

inline constexpr int tcl_queue_tail = 0;
inline constexpr int tcl_eval_global = 0x20000;

struct TclFunctions {
    void (*thread_queue_event)(void *, TclEvent *, int) = nullptr;
    void (*thread_alert)(void *) = nullptr;
    void *(*get_current_thread)() = nullptr;
    char *(*alloc)(unsigned int) = nullptr;
    int (*eval_ex)(void *, const char *, int, int) = nullptr;
    void (*get_version)(int *, int *, int *, int *) = nullptr;
    void (*finalize_thread)() = nullptr;
    void (*set_std_channel)(void *, int) = nullptr;
    // Every function but finalize_thread and set_std_channel was found, in a Tcl 8.6.
    bool ok = false;
};

// Resolved once, on first use.
const TclFunctions &tcl();

#if !defined(_WIN32)
// A function of the libraries _tkinter is linked against (Tcl, Tk, and theirs: Xlib, Xft,
// libXrender), or of the executable; null when none has it.
void *tkinter_library_symbol(const char *name);
#endif

// Lets Tcl forget the calling thread once no interpreter of it is left. Tcl finds a thread's
// event queue by thread id, and ids are reused: a queue left behind by an ended thread would
// swallow events meant for a later thread with the same id.
void finish_thread();

// Keeps Tcl on the calling thread from wrapping the process's standard handles in channels of
// its own; call it before the thread's first interpreter is made. Tcl on Windows closes the
// handles it wrapped when the thread ends unless they are still the standard handles then;
// a handle the program swapped in meanwhile and closed since (pytest's output capture does
// both) has been closed already, its number perhaps reused for another file, and that file
// is closed under its owner. The overlay never writes through Tcl's standard channels.
void forgo_standard_channels();

}  // namespace deskwand::tk
