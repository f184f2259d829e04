// The simulated desktop's UI Automation core: element trees attached to its windows, served as a provider would.
#pragma once

#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "platform/sim/sim_desktop.hpp"
#include "platform/uia_api.hpp"

namespace deskwand::platform::sim {

// Element ids live above every window handle, so one number names a window's element or a
// provider element (0 is the desktop's root element).
using ElementId = std::int64_t;
inline constexpr ElementId first_element_id = ElementId{1} << 40;

// A provider element as a test describes it.
struct ElementSpec {
    std::u16string name;
    int control_type = 50033;  // UIA_PaneControlTypeId
    std::u16string class_name;
    Rect rect;
    bool enabled = true;
    bool offscreen = false;            // also offscreen when scrolled out of its scrolling ancestor
    std::optional<unsigned> patterns;  // bits of uia::pattern; none: those its control type has
    std::u16string value;
    int toggle_state = 0;
    bool selected = false;
    bool expanded = false;
    long scroll_step = 40;  // pixels one small scroll moves a scrolling element's content
    // The properties a test gives as they stand (rows of uia_properties.hpp marked `given`).
#define DESKWAND_SIM_FIELD_computed(kind, field)
#define DESKWAND_SIM_FIELD_given(kind, field) uia::property_field_t<uia::PropertyKind::kind> field{};
#define DESKWAND_SIM_FIELD(field, id, kind, carried, sim, ...) DESKWAND_SIM_FIELD_##sim(kind, field)
    DESKWAND_UIA_PROPERTIES(DESKWAND_SIM_FIELD)
#undef DESKWAND_SIM_FIELD
#undef DESKWAND_SIM_FIELD_given
#undef DESKWAND_SIM_FIELD_computed
};

// A provider element as the desktop holds it.
struct ElementInfo {
    ElementSpec spec;
    unsigned patterns = 0;
    Handle window = 0;     // the window whose element tree holds it
    ElementId parent = 0;  // the parent element (the window's handle when directly under it)
    std::vector<ElementId> children;
};

// The patterns a control of this type has when a test names none (those of the standard
// controls: a button invokes, an edit has a value, a list item is selected and scrolled to...).
unsigned default_patterns(int control_type);

class SimUia final : public uia::UiaApi {
public:
    explicit SimUia(SimDesktop &desktop) : desktop_(desktop) {}

    // ---- Set-up and inspection (the deskwand.simulated module). Throws std::invalid_argument
    // for unknown windows or elements and impossible requests.
    void reset();
    // Adds an element under a window (parent is its handle) or under an element, after the
    // children already there.
    ElementId add_element(ElementId parent, const ElementSpec &spec);
    void update_element(ElementId id, const ElementSpec &spec);
    void remove_element(ElementId id);  // its descendants go with it
    ElementInfo element_info(ElementId id) const;
    // The element the keyboard focus is on (0: the frontmost window's element).
    void set_focus(ElementId id);
    // Every request to the elements of this top-level window's tree takes this long; a
    // request gives up with UIA_E_TIMEOUT once its own time limit has passed.
    void set_delay(Handle top_level, double seconds);
    // The application that owns this top-level window is killed: its windows are destroyed and
    // its elements answer as a real core answers for a provider whose process died, which is not
    // "element not available": requests fail with RPC_S_SERVER_UNAVAILABLE, a parent request
    // succeeds with no parent, and a property read now succeeds with an empty value.
    void kill_provider(Handle top_level);

    // ---- UiaApi.
    const char *backend_name() const override { return "simulated"; }
    uia::HResult ElementFromHandle(Handle hwnd, const uia::CacheRequest &request,
                                   std::vector<uia::ElementData> &out) override;
    uia::HResult ElementFromPoint(Point point, const uia::CacheRequest &request,
                                  std::vector<uia::ElementData> &out) override;
    uia::HResult GetFocusedElement(const uia::CacheRequest &request, std::vector<uia::ElementData> &out) override;
    uia::HResult BuildUpdatedCache(const uia::ElementRef &element, const uia::CacheRequest &request,
                                   std::vector<uia::ElementData> &out) override;
    uia::HResult GetParentElement(const uia::ElementRef &element, const uia::CacheRequest &request,
                                  std::vector<uia::ElementData> &out) override;
    uia::HResult GetCurrentPropertyValue(const uia::ElementRef &element, unsigned property, unsigned timeout_ms,
                                         uia::ElementData &out) override;
    uia::HResult BuildUpdatedCacheEach(const std::vector<std::shared_ptr<uia::ElementRef>> &elements,
                                       const uia::CacheRequest &request, std::vector<uia::ElementData> &out) override;
    uia::HResult CallPattern(const uia::ElementRef &element, uia::Action action, const std::u16string &text,
                             unsigned timeout_ms) override;
    std::uint64_t request_count() const override;
    // The calls the providers served, counted as a core that asks the provider for each
    // property of each element serves them (Wine's does): one call to reach each element a
    // request returns, one per property it fetches (the pattern set: one per pattern), one per
    // pattern call. What a request costs in the application's process, not in the client.
    std::uint64_t provider_calls() const;

    // The id an element reference of this backend stands for.
    static ElementId id_of(const uia::ElementRef &element);

private:
    using Lock = std::unique_lock<std::mutex>;

    // Opens a request: counts and records it, applies an injected failure, waits for a slow
    // provider (the lock let go meanwhile) and checks that the element still exists.
    uia::HResult open(Lock &lock, CallId call, std::vector<EventArg> args, ElementId target, unsigned timeout_ms);
    bool exists(ElementId id) const;
    Handle window_of(ElementId id) const;  // the window whose tree holds it (the window itself)
    std::vector<ElementId> children_of(ElementId id) const;
    std::optional<ElementId> parent_of(ElementId id) const;
    std::optional<WindowInfo> window(Handle hwnd) const;
    bool window_shown(Handle hwnd) const;  // visible, and neither it nor an ancestor minimized
    bool offscreen(ElementId id) const;
    void fill(ElementId id, unsigned properties, uia::ElementData &data);
    void subtree(ElementId root, const uia::CacheRequest &request, std::vector<uia::ElementData> &out);
    ElementId deepest_at(Point point) const;
    void shift_content(ElementId scroller, long dy);
    uia::HResult perform(ElementId id, uia::Action action, const std::u16string &text);

    SimDesktop &desktop_;
    mutable std::mutex mutex_;
    std::map<ElementId, ElementInfo> nodes_;
    std::map<Handle, std::vector<ElementId>> roots_;  // each window's provider elements
    std::map<Handle, double> delays_;
    std::vector<Handle> killed_;  // the windows of killed providers (handles are not reused)
    ElementId focus_ = 0;
    ElementId next_id_ = first_element_id;
    std::uint64_t requests_ = 0;
    std::uint64_t provider_calls_ = 0;
};

// The one simulated UI Automation core of the process, on the simulated desktop.
SimUia &simulated_uia();

}  // namespace deskwand::platform::sim
