// Text on X11: asks libXrender for RENDER on a Tk display before Xft registers itself there.
#include "overlay/tk/x11_text.hpp"

#include <cstdint>

#include "overlay/tk/tcl_library.hpp"

namespace deskwand::tk {

#if defined(_WIN32)
void prepare_text_drawing(nb::handle) {}
#else
namespace {

using MainWindowFn = void *(*)(void *interp);
using RenderQueryFn = int (*)(void *display, int *event_base, int *error_base);

}  // namespace

void prepare_text_drawing(nb::handle widget) {
    static const auto main_window = reinterpret_cast<MainWindowFn>(tkinter_library_symbol("Tk_MainWindow"));
    static const auto render_query = reinterpret_cast<RenderQueryFn>(tkinter_library_symbol("XRenderQueryExtension"));
    if (main_window == nullptr || render_query == nullptr)
        return;
    nb::object address = widget.attr("tk").attr("interpaddr")();
    void *window = main_window(reinterpret_cast<void *>(nb::cast<std::uintptr_t>(address)));
    if (window == nullptr)
        return;
    // Tk_Display(window): every Tk window structure begins with its Display pointer.
    void *display = *static_cast<void **>(window);
    if (display == nullptr)
        return;
    // After the first time only a look-up in libXrender's list of displays.
    int event_base = 0, error_base = 0;
    render_query(display, &event_base, &error_base);
}
#endif

}  // namespace deskwand::tk
