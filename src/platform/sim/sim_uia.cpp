// The simulated UI Automation core: element trees under the simulated windows, requests, patterns and failures.
#include "platform/sim/sim_uia.hpp"

#include <algorithm>
#include <bit>
#include <chrono>
#include <memory>
#include <stdexcept>
#include <thread>

#include "platform/sim/call_names.hpp"
#include "platform/uia_tree.hpp"
#include "platform/win_constants.hpp"

namespace deskwand::platform::sim {

namespace {

namespace pattern = uia::pattern;
namespace prop = uia::prop;
using uia::HResult;

// Holds just the element's id. id_of turns any ElementRef it gets back into a SimRef with no
// check, so every ref passed into this core must be one that fill made here.
class SimRef final : public uia::ElementRef {
public:
    explicit SimRef(ElementId id) : id(id) {}
    ElementId id;
};

constexpr int window_control_type = 50032;  // UIA_WindowControlTypeId
constexpr int pane_control_type = 50033;    // UIA_PaneControlTypeId

// Ids at or above first_element_id are provider elements kept in nodes_. Smaller nonzero ids are
// window handles, and 0 stands for the desktop root.
bool is_element_id(ElementId id) { return id >= first_element_id; }

// An injected Windows error code becomes the HRESULT that carries it, as HRESULT_FROM_WIN32 does.
HResult as_hresult(unsigned long code) {
    // A code with the top bit set is already an HRESULT and passes unchanged. Any other code keeps
    // its low 16 bits under the 0x8007 prefix, so 2 becomes 0x80070002.
    if (code & 0x80000000ul)
        return static_cast<HResult>(code);
    return static_cast<HResult>(0x80070000u | (code & 0xFFFFu));
}

// Only A to Z are folded, by adding 32. Other characters must match exactly, and the sizes are
// compared first so that std::equal never reads past the end of b.
bool same_ascii_case(std::u16string_view a, std::u16string_view b) {
    auto lower = [](char16_t c) { return c >= u'A' && c <= u'Z' ? static_cast<char16_t>(c + 32) : c; };
    return a.size() == b.size() &&
           std::equal(a.begin(), a.end(), b.begin(), [&](char16_t x, char16_t y) { return lower(x) == lower(y); });
}

// The control type UI Automation's proxies give the standard Windows controls.
int window_control_type_of(const WindowInfo &info) {
    // A window with no parent is always a Window. A child window is matched by class name ignoring
    // ASCII case, so "BUTTON" maps like "Button", and any class not in the table is a Pane.
    if (info.parent == 0)
        return window_control_type;
    struct Known {
        std::u16string_view class_name;
        int control_type;
    };
    static constexpr Known known[] = {
        {u"Button", 50000},  {u"Edit", 50004},          {u"Static", 50020},        {u"ComboBox", 50003},
        {u"ListBox", 50008}, {u"SysListView32", 50008}, {u"SysTreeView32", 50023}, {u"msctls_progress32", 50012},
    };
    for (const Known &k : known)
        if (same_ascii_case(info.class_name, k.class_name))
            return k.control_type;
    return pane_control_type;
}

// Half-open on both axes: a point on the left or top edge is inside, one on the right or bottom
// edge is not. intersects is strict too, so two rects that only share an edge do not intersect.
bool contains(const Rect &r, Point p) { return r.left <= p.x && p.x < r.right && r.top <= p.y && p.y < r.bottom; }

bool intersects(const Rect &a, const Rect &b) {
    return a.left < b.right && b.left < a.right && a.top < b.bottom && b.top < a.bottom;
}

}  // namespace

// These are the patterns an element gets when its spec names none, in both add_element and
// update_element. A type not listed gets no pattern, so perform answers not_supported for every
// action on it.
unsigned default_patterns(int control_type) {
    switch (control_type) {
    case 50000: return pattern::invoke;                                                            // Button
    case 50002: return pattern::toggle;                                                            // CheckBox
    case 50003: return pattern::expand_collapse | pattern::value;                                  // ComboBox
    case 50004: return pattern::value;                                                             // Edit
    case 50005: return pattern::invoke;                                                            // Hyperlink
    case 50007: return pattern::selection_item | pattern::scroll_item;                             // ListItem
    case 50008: return pattern::scroll;                                                            // List
    case 50011: return pattern::invoke | pattern::expand_collapse;                                 // MenuItem
    case 50013: return pattern::selection_item;                                                    // RadioButton
    case 50019: return pattern::selection_item;                                                    // TabItem
    case 50023: return pattern::scroll;                                                            // Tree
    case 50024: return pattern::selection_item | pattern::expand_collapse | pattern::scroll_item;  // TreeItem
    case 50028: return pattern::scroll;                                                            // DataGrid
    case 50029: return pattern::selection_item | pattern::scroll_item;                             // DataItem
    case 50030: return pattern::scroll;                                                            // Document
    case 50031: return pattern::invoke | pattern::expand_collapse;                                 // SplitButton
    default: return 0;
    }
}

SimUia &simulated_uia() {
    // Never destroyed, like the desktop it serves: daemon threads may still be inside a call.
    static SimUia &core = *std::make_unique<SimUia>(simulated_desktop()).release();
    return core;
}

// A static_cast with no check, so it relies on the precondition stated on SimRef.
ElementId SimUia::id_of(const uia::ElementRef &element) { return static_cast<const SimRef &>(element).id; }

// ---------------------------------------------------------------- set-up

void SimUia::reset() {
    // next_id_ is kept, so ids keep rising after a reset. A ref handed out before the reset then
    // names no element and gets element_not_available, never a new element.
    Lock lock(mutex_);
    nodes_.clear();
    roots_.clear();
    delays_.clear();
    killed_.clear();
    focus_ = 0;
    requests_ = 0;
    provider_calls_ = 0;
}

// The parent is a window handle or an element. 0 is refused even though exists(0) holds, so
// nothing hangs directly off the desktop root. A rect of zero width or height is allowed.
ElementId SimUia::add_element(ElementId parent, const ElementSpec &spec) {
    Lock lock(mutex_);
    if (parent == 0 || !exists(parent))
        throw std::invalid_argument("no window or element " + std::to_string(parent) + " to add an element to");
    if (spec.rect.right < spec.rect.left || spec.rect.bottom < spec.rect.top)
        throw std::invalid_argument("an element's rect needs right >= left and bottom >= top");
    if (uia::control_type_name(spec.control_type).empty())
        throw std::invalid_argument("not a UI Automation control type: " + std::to_string(spec.control_type));
    const ElementId id = next_id_++;
    ElementInfo info;
    info.spec = spec;
    info.patterns = spec.patterns ? *spec.patterns : default_patterns(spec.control_type);
    // The element records the nearest window above it: its parent's window when the parent is an
    // element, otherwise the parent handle itself.
    info.window = is_element_id(parent) ? nodes_.at(parent).window : parent;
    info.parent = parent;
    // Elements directly under a window are kept in roots_, keyed by that window. children_of lists
    // them after the window's child windows.
    if (is_element_id(parent))
        nodes_.at(parent).children.push_back(id);
    else
        roots_[parent].push_back(id);
    nodes_.emplace(id, std::move(info));
    return id;
}

// The whole spec is replaced and the patterns are recomputed from it. The parent, window and
// children stay as they were.
void SimUia::update_element(ElementId id, const ElementSpec &spec) {
    Lock lock(mutex_);
    if (!is_element_id(id) || !exists(id))
        throw std::invalid_argument("no element " + std::to_string(id));
    if (uia::control_type_name(spec.control_type).empty())
        throw std::invalid_argument("not a UI Automation control type: " + std::to_string(spec.control_type));
    ElementInfo &info = nodes_.at(id);
    info.spec = spec;
    info.patterns = spec.patterns ? *spec.patterns : default_patterns(spec.control_type);
}

void SimUia::remove_element(ElementId id) {
    Lock lock(mutex_);
    if (!is_element_id(id) || !exists(id))
        throw std::invalid_argument("no element " + std::to_string(id));
    // The element is first unlinked from its siblings, in nodes_ or in roots_.
    const ElementInfo &info = nodes_.at(id);
    std::vector<ElementId> &siblings =
        is_element_id(info.parent) ? nodes_.at(info.parent).children : roots_[info.parent];
    siblings.erase(std::remove(siblings.begin(), siblings.end(), id), siblings.end());
    std::vector<ElementId> gone{id};
    // This is a breadth-first collection of every descendant. gone grows while it is walked, so an
    // index is used because insert can move the vector's storage. Removing A with child B and
    // grandchild C gives {A}, then {A,B}, then {A,B,C}. A focus_ left on a removed id is caught by
    // GetFocusedElement's exists check.
    for (std::size_t i = 0; i < gone.size(); ++i) {
        const ElementInfo &g = nodes_.at(gone[i]);
        gone.insert(gone.end(), g.children.begin(), g.children.end());
    }
    for (ElementId g : gone)
        nodes_.erase(g);
}

ElementInfo SimUia::element_info(ElementId id) const {
    Lock lock(mutex_);
    if (!is_element_id(id) || !exists(id))
        throw std::invalid_argument("no element " + std::to_string(id));
    // Returns a copy made under the lock, so the caller keeps it after later changes.
    return nodes_.at(id);
}

void SimUia::set_focus(ElementId id) {
    Lock lock(mutex_);
    if (id != 0 && !exists(id))
        throw std::invalid_argument("no window or element " + std::to_string(id));
    // Setting 0 clears the focus. GetFocusedElement then falls back to the top-most shown window.
    focus_ = id;
}

void SimUia::set_delay(Handle top_level, double seconds) {
    Lock lock(mutex_);
    std::optional<WindowInfo> info = window(top_level);
    if (!info || info->parent != 0)
        throw std::invalid_argument("the delay belongs to a top-level window (the application's provider)");
    // Written as !(seconds >= 0) so that NaN is refused along with negative values. open finds the
    // delay by walking up to the top-level window, so it slows every element under that window.
    if (!(seconds >= 0))
        throw std::invalid_argument("the delay must be a number of seconds >= 0");
    delays_[top_level] = seconds;
}

void SimUia::kill_provider(Handle top_level) {
    {
        Lock lock(mutex_);
        std::optional<WindowInfo> info = window(top_level);
        if (!info || info->parent != 0)
            throw std::invalid_argument("a provider is killed through its top-level window");
        // The window and its child windows are recorded before destroy_window, while child_windows
        // can still list them. open checks killed_ before exists, so requests on these handles
        // then get rpc_server_unavailable instead of element_not_available.
        killed_.push_back(top_level);
        for (Handle child : desktop_.child_windows(top_level))
            killed_.push_back(child);
    }
    desktop_.destroy_window(top_level);
}

std::uint64_t SimUia::request_count() const {
    Lock lock(mutex_);
    return requests_;
}

std::uint64_t SimUia::provider_calls() const {
    Lock lock(mutex_);
    return provider_calls_;
}

// ---------------------------------------------------------------- the tree

std::optional<WindowInfo> SimUia::window(Handle hwnd) const {
    // The desktop throws invalid_argument for an unknown handle. Here that becomes an empty
    // optional, so callers treat a vanished window as absent.
    try {
        return desktop_.window_info(hwnd);
    } catch (const std::invalid_argument &) {
        return std::nullopt;
    }
}

bool SimUia::exists(ElementId id) const {
    // The desktop root always exists. An element exists only while its window does, so destroying
    // a window hides its elements without removing them from nodes_.
    if (id == 0)
        return true;
    if (!is_element_id(id))
        return desktop_.IsWindow(id);
    auto it = nodes_.find(id);
    return it != nodes_.end() && desktop_.IsWindow(it->second.window);
}

// An element id must still be in nodes_, since at() throws for an unknown one.
Handle SimUia::window_of(ElementId id) const { return is_element_id(id) ? nodes_.at(id).window : id; }

std::vector<ElementId> SimUia::children_of(ElementId id) const {
    std::vector<ElementId> out;
    // The desktop's children are its visible top-level windows in z-order. A window's children are
    // its child windows followed by its root elements.
    if (id == 0) {
        for (Handle top : desktop_.z_order())
            if (desktop_.IsWindowVisible(top))
                out.push_back(top);
    } else if (!is_element_id(id)) {
        for (Handle child : desktop_.child_windows(id))
            out.push_back(child);
        auto it = roots_.find(id);
        if (it != roots_.end())
            out.insert(out.end(), it->second.begin(), it->second.end());
    } else {
        out = nodes_.at(id).children;
    }
    return out;
}

std::optional<ElementId> SimUia::parent_of(ElementId id) const {
    if (id == 0)
        return std::nullopt;
    if (is_element_id(id))
        return nodes_.at(id).parent;
    std::optional<WindowInfo> info = window(id);
    // A window with no parent, or one the desktop no longer knows, reports 0, the desktop. Only
    // the desktop itself has no parent.
    return info ? info->parent : 0;
}

bool SimUia::window_shown(Handle hwnd) const {
    if (!desktop_.IsWindowVisible(hwnd))
        return false;
    // Walks up from the window to its top-level window. A minimized window, or one whose info is
    // gone, makes the whole chain count as not shown.
    for (Handle h = hwnd; h != 0;) {
        std::optional<WindowInfo> info = window(h);
        if (!info || info->show == ShowState::minimized)
            return false;
        h = info->parent;
    }
    return true;
}

bool SimUia::offscreen(ElementId id) const {
    if (id == 0)
        return false;
    if (!is_element_id(id))
        return !window_shown(id);
    const ElementInfo &info = nodes_.at(id);
    if (info.spec.offscreen || !window_shown(info.window))
        return true;
    // Scrolled out of a scrolling ancestor's view, or inside an element that is offscreen.
    for (ElementId up = info.parent; is_element_id(up); up = nodes_.at(up).parent) {
        const ElementInfo &ancestor = nodes_.at(up);
        if (ancestor.spec.offscreen)
            return true;
        if ((ancestor.patterns & pattern::scroll) && !intersects(info.spec.rect, ancestor.spec.rect))
            return true;
    }
    return false;
}

// The provider calls one element's properties cost: one each, the pattern set one per pattern.
static std::uint64_t property_calls(unsigned properties) {
    // Every property bit except patterns costs one call, and asking for patterns costs one call
    // per pattern. So name, rect and patterns together cost 2 + pattern_count.
    constexpr unsigned pattern_count = uia::pattern_index::count;  // the Is*PatternAvailable properties read
    return static_cast<std::uint64_t>(std::popcount(properties & ~prop::patterns)) +
           ((properties & prop::patterns) ? pattern_count : 0);
}

// Each property comes from one of three sources: the element's spec for a node, the window's info
// for a window, or a fixed desktop value for id 0. fetched records what was asked so the reader
// knows which fields are meaningful.
void SimUia::fill(ElementId id, unsigned properties, uia::ElementData &data) {
    provider_calls_ += property_calls(properties);
    data.ref = std::make_shared<SimRef>(id);
    data.fetched = properties;
    std::optional<WindowInfo> info;
    const ElementInfo *node = nullptr;
    if (is_element_id(id))
        node = &nodes_.at(id);
    else if (id != 0)
        info = window(id);
    const bool desktop = id == 0;
    if (properties & prop::name)
        data.name = node ? node->spec.name : info ? info->text : u"Desktop";
    if (properties & prop::control_type)
        data.control_type = node ? node->spec.control_type : info ? window_control_type_of(*info) : pane_control_type;
    if (properties & prop::class_name)
        data.class_name = node ? node->spec.class_name : info ? info->class_name : u"#32769";
    if (properties & prop::rect) {
        if (node) {
            data.rect = node->spec.rect;
        } else if (info) {
            data.rect = info->rect;
        } else {
            // The desktop's rect covers the virtual screen spanning all monitors.
            data.rect = virtual_screen_of(desktop_.monitors());
        }
    }
    if (properties & prop::process_id) {
        // An element reports its window's process. For a window, owner equals id, so the info
        // fetched above is reused instead of asked for again.
        const Handle owner = desktop ? 0 : window_of(id);
        std::optional<WindowInfo> owner_info = owner == id ? info : window(owner);
        data.process_id = owner_info ? owner_info->process_id : 0;
    }
    // Provider elements have no window handle of their own.
    if (properties & prop::hwnd)
        data.hwnd = node ? 0 : id;
    if (properties & prop::is_enabled)
        data.is_enabled = node ? node->spec.enabled : true;
    if (properties & prop::is_offscreen)
        data.is_offscreen = offscreen(id);
    if (properties & prop::runtime_id) {
        // An element's 64-bit id is split into high and low 32-bit halves. A window gets a
        // two-part id built from its handle.
        if (node)
            data.runtime_id = {7, static_cast<std::int32_t>(id >> 32), static_cast<std::int32_t>(id & 0xFFFFFFFF)};
        else
            data.runtime_id = {42, static_cast<std::int32_t>(id)};
    }
    if (properties & prop::patterns)
        data.patterns = node ? node->patterns : 0;
    // The value and the toggle state are reported only when the element has the matching pattern;
    // otherwise they are empty or 0.
    if (properties & prop::value)
        data.value = node && (node->patterns & pattern::value) ? node->spec.value : u"";
    if (properties & prop::toggle_state)
        data.toggle_state = node && (node->patterns & pattern::toggle) ? node->spec.toggle_state : 0;
    // The properties a test gives: a provider element's as given, a window's and the desktop's
    // empty.
#define DESKWAND_SIM_FILL_computed(field)
// DESKWAND_UIA_PROPERTIES calls DESKWAND_SIM_FILL once per property, and its sim argument picks
// one of these two macros. Computed properties expand to nothing because they are filled above.
// Given properties are copied from the spec or left default-constructed, which needs the spec and
// the data to use the same field names.
#define DESKWAND_SIM_FILL_given(field)                                                                                 \
    if (properties & prop::field)                                                                                      \
        data.field = node ? node->spec.field : decltype(data.field){};
#define DESKWAND_SIM_FILL(field, id, kind, carried, sim, ...) DESKWAND_SIM_FILL_##sim(field)
    DESKWAND_UIA_PROPERTIES(DESKWAND_SIM_FILL)
#undef DESKWAND_SIM_FILL
#undef DESKWAND_SIM_FILL_given
#undef DESKWAND_SIM_FILL_computed
}

// flatten_subtree walks down to request.depth. Each element it reaches costs one provider call,
// plus whatever its properties cost in fill, and children_of supplies each element's children.
void SimUia::subtree(ElementId root, const uia::CacheRequest &request, std::vector<uia::ElementData> &out) {
    uia::flatten_subtree(
        root, request.depth, out,
        [&](ElementId id, uia::ElementData &data) {
            ++provider_calls_;  // reaching the element
            fill(id, request.properties, data);
            return uia::hresult::ok;
        },
        [&](ElementId id, std::vector<ElementId> &kids) {
            kids = children_of(id);
            return uia::hresult::ok;
        });
}

ElementId SimUia::deepest_at(Point point) const {
    ElementId hit = 0;
    // Takes the first top-level window in z-order that is shown and holds the point. Windows that
    // are both layered and transparent are skipped, as if clicks pass through them.
    for (Handle top : desktop_.z_order()) {
        std::optional<WindowInfo> info = window(top);
        if (!info || !window_shown(top) || !contains(info->rect, point))
            continue;
        // Windows that let clicks through (layered and transparent, like an overlay) are looked through.
        if ((info->exstyle & WS_EX_LAYERED) && (info->exstyle & WS_EX_TRANSPARENT))
            continue;
        hit = top;
        break;
    }
    if (hit == 0)
        return 0;
    // Descends by taking the first child that holds the point and is not offscreen, until no child
    // does. Child windows come before elements in children_of, so a child window wins over an
    // element that overlaps it. With no window hit, 0, the desktop, is returned.
    for (bool deeper = true; deeper;) {
        deeper = false;
        for (ElementId child : children_of(hit)) {
            std::optional<Rect> rect;
            if (is_element_id(child))
                rect = nodes_.at(child).spec.rect;
            else if (std::optional<WindowInfo> info = window(child))
                rect = info->rect;
            if (rect && contains(*rect, point) && !offscreen(child)) {
                hit = child;
                deeper = true;
                break;
            }
        }
    }
    return hit;
}

// ---------------------------------------------------------------- requests

HResult SimUia::open(Lock &lock, CallId call, std::vector<EventArg> args, ElementId target, unsigned timeout_ms) {
    // Every request counts, including failed ones. An injected error is returned before any other
    // check.
    ++requests_;
    if (unsigned long injected = desktop_.record_call(call, std::move(args)))
        return as_hresult(injected);
    // An element id that is no longer in nodes_ gives no home window, so the killed check is
    // skipped and exists reports the element as missing.
    const Handle home = !is_element_id(target) ? target : nodes_.count(target) ? nodes_.at(target).window : 0;
    if (home != 0 && std::find(killed_.begin(), killed_.end(), home) != killed_.end())
        return uia::hresult::rpc_server_unavailable;
    if (!exists(target))
        return uia::hresult::element_not_available;
    // The provider is the application that owns the element's top-level window.
    Handle top = window_of(target);
    // Walks up the parents to the top-level window, whose delay applies.
    for (std::optional<WindowInfo> info = window(top); info && info->parent != 0; info = window(top))
        top = info->parent;
    auto slow = delays_.find(top);
    if (slow == delays_.end() || slow->second <= 0)
        return uia::hresult::ok;
    // Copied: the delays may change (or a reset empty them) while this request waits.
    const double delay = slow->second;
    const double limit = timeout_ms / 1000.0;
    // The lock is released during the sleep so that other threads can use the core meanwhile. With
    // a 2 s delay and a 500 ms timeout, it sleeps 0.5 s and returns timeout. With a 0.2 s delay
    // and a 1000 ms timeout, it sleeps 0.2 s and then rechecks the target, which may have been
    // removed while unlocked. A delay equal to the limit also times out.
    lock.unlock();
    std::this_thread::sleep_for(std::chrono::duration<double>(std::min(delay, limit)));
    lock.lock();
    if (delay >= limit)
        return uia::hresult::timeout;
    return exists(target) ? uia::hresult::ok : uia::hresult::element_not_available;
}

HResult SimUia::ElementFromHandle(Handle hwnd, const uia::CacheRequest &request, std::vector<uia::ElementData> &out) {
    Lock lock(mutex_);
    // A null handle or an element id is refused with invalid_argument. The request is still
    // counted and recorded, but an injected failure is not applied to it.
    if (hwnd == 0 || is_element_id(hwnd)) {
        ++requests_;
        desktop_.record_call("ElementFromHandle", {static_cast<std::int64_t>(hwnd), request.depth});
        return uia::hresult::invalid_argument;
    }
    HResult hr =
        open(lock, "ElementFromHandle", {static_cast<std::int64_t>(hwnd), request.depth}, hwnd, request.timeout_ms);
    if (hr == uia::hresult::ok)
        subtree(hwnd, request, out);
    return hr;
}

HResult SimUia::ElementFromPoint(Point point, const uia::CacheRequest &request, std::vector<uia::ElementData> &out) {
    Lock lock(mutex_);
    const ElementId hit = deepest_at(point);
    HResult hr = open(lock, "ElementFromPoint", {point.x, point.y}, hit, request.timeout_ms);
    if (hr == uia::hresult::ok)
        subtree(hit, uia::CacheRequest::alone(request.timeout_ms, request.properties), out);
    return hr;
}

HResult SimUia::GetFocusedElement(const uia::CacheRequest &request, std::vector<uia::ElementData> &out) {
    Lock lock(mutex_);
    ElementId focused = focus_;
    // With no focus set, or a focus that no longer exists, the top-most shown window counts as
    // focused. With none shown, the desktop does.
    if (focused == 0 || !exists(focused)) {
        focused = 0;
        for (Handle top : desktop_.z_order())
            if (window_shown(top)) {
                focused = top;
                break;
            }
    }
    HResult hr = open(lock, "GetFocusedElement", {}, focused, request.timeout_ms);
    if (hr == uia::hresult::ok)
        subtree(focused, uia::CacheRequest::alone(request.timeout_ms, request.properties), out);
    return hr;
}

HResult SimUia::BuildUpdatedCache(const uia::ElementRef &element, const uia::CacheRequest &request,
                                  std::vector<uia::ElementData> &out) {
    Lock lock(mutex_);
    const ElementId id = id_of(element);
    HResult hr = open(lock, "BuildUpdatedCache", {id, request.depth}, id, request.timeout_ms);
    if (hr == uia::hresult::ok)
        subtree(id, request, out);
    return hr;
}

HResult SimUia::GetParentElement(const uia::ElementRef &element, const uia::CacheRequest &request,
                                 std::vector<uia::ElementData> &out) {
    Lock lock(mutex_);
    const ElementId id = id_of(element);
    HResult hr = open(lock, "GetParentElement", {id}, id, request.timeout_ms);
    // out stays empty here. It also stays empty for the desktop, which has no parent.
    if (hr == uia::hresult::rpc_server_unavailable)
        return uia::hresult::ok;  // no parent, as a core answers for a dead provider's element
    if (hr != uia::hresult::ok)
        return hr;
    if (std::optional<ElementId> parent = parent_of(id))
        subtree(*parent, uia::CacheRequest::alone(request.timeout_ms, request.properties), out);
    return hr;
}

HResult SimUia::GetCurrentPropertyValue(const uia::ElementRef &element, unsigned property, unsigned timeout_ms,
                                        uia::ElementData &out) {
    Lock lock(mutex_);
    const ElementId id = id_of(element);
    HResult hr = open(lock, "GetCurrentPropertyValue", {id, static_cast<std::int64_t>(property)}, id, timeout_ms);
    // out is left untouched, which the caller reads as an empty value.
    if (hr == uia::hresult::rpc_server_unavailable)
        return uia::hresult::ok;  // an empty value, as a core answers for a dead provider's element
    if (hr == uia::hresult::ok)
        fill(id, property, out);
    return hr;
}

HResult SimUia::BuildUpdatedCacheEach(const std::vector<std::shared_ptr<uia::ElementRef>> &elements,
                                      const uia::CacheRequest &request, std::vector<uia::ElementData> &out) {
    Lock lock(mutex_);
    // Only the first element goes through open, so only its window's delay, kill and injected
    // failure decide for the whole batch. An empty batch targets the desktop.
    const ElementId first = elements.empty() ? 0 : id_of(*elements.front());
    HResult hr =
        open(lock, "BuildUpdatedCacheEach", {static_cast<std::int64_t>(elements.size())}, first, request.timeout_ms);
    if (hr == uia::hresult::element_not_available)
        hr = uia::hresult::ok;  // the first one is gone: it is left out like any other
    if (hr != uia::hresult::ok)
        return hr;
    const uia::CacheRequest alone = uia::CacheRequest::alone(request.timeout_ms, request.properties);
    // Every element that no longer exists is skipped silently, and the others are returned one by
    // one without their subtrees.
    for (const std::shared_ptr<uia::ElementRef> &e : elements)
        if (exists(id_of(*e)))
            subtree(id_of(*e), alone, out);
    return hr;
}

HResult SimUia::CallPattern(const uia::ElementRef &element, uia::Action action, const std::u16string &text,
                            unsigned timeout_ms) {
    Lock lock(mutex_);
    const ElementId id = id_of(element);
    // The recorded arguments are the id, plus the text for set_value or the direction for either
    // scroll.
    std::vector<EventArg> args{id};
    if (action == uia::Action::set_value)
        args.emplace_back(text);
    if (action == uia::Action::scroll_up || action == uia::Action::scroll_down)
        args.emplace_back(std::u16string(action == uia::Action::scroll_up ? u"up" : u"down"));
    CallId call = "Invoke";
    switch (action) {
    case uia::Action::invoke: call = "Invoke"; break;
    case uia::Action::set_value: call = "SetValue"; break;
    case uia::Action::toggle: call = "Toggle"; break;
    case uia::Action::select: call = "Select"; break;
    case uia::Action::expand: call = "Expand"; break;
    case uia::Action::collapse: call = "Collapse"; break;
    case uia::Action::scroll_into_view: call = "ScrollIntoView"; break;
    case uia::Action::scroll_up:
    case uia::Action::scroll_down: call = "Scroll"; break;
    }
    HResult hr = open(lock, call, std::move(args), id, timeout_ms);
    if (hr != uia::hresult::ok)
        return hr;
    // One provider call is counted for the action itself, and only once open succeeded.
    ++provider_calls_;
    return perform(id, action, text);
}

// ---------------------------------------------------------------- what the patterns do

void SimUia::shift_content(ElementId scroller, long dy) {
    // Moves every descendant of the scroller, but not the scroller itself, by dy, walking
    // breadth-first as remove_element does.
    std::vector<ElementId> content = nodes_.at(scroller).children;
    for (std::size_t i = 0; i < content.size(); ++i) {
        ElementInfo &item = nodes_.at(content[i]);
        item.spec.rect.top += dy;
        item.spec.rect.bottom += dy;
        content.insert(content.end(), item.children.begin(), item.children.end());
    }
}

HResult SimUia::perform(ElementId id, uia::Action action, const std::u16string &text) {
    // The element must have the pattern the action needs. Windows never support any action.
    if (!is_element_id(id) || !(nodes_.at(id).patterns & uia::pattern_of(action)))
        return uia::hresult::not_supported;
    ElementInfo &node = nodes_.at(id);
    const bool scrolling = action == uia::Action::scroll_into_view || action == uia::Action::scroll_up ||
                           action == uia::Action::scroll_down;
    // A disabled element refuses every action except scrolling.
    if (!scrolling && !node.spec.enabled)
        return uia::hresult::element_not_enabled;
    switch (action) {
    case uia::Action::invoke: break;
    case uia::Action::set_value: node.spec.value = text; break;
    case uia::Action::toggle: node.spec.toggle_state = node.spec.toggle_state == 0 ? 1 : 0; break;
    case uia::Action::select:
        // One selected item among its siblings, as a single-selection container keeps it.
        for (ElementId sibling : is_element_id(node.parent) ? nodes_.at(node.parent).children : roots_[node.parent])
            nodes_.at(sibling).spec.selected = sibling == id;
        break;
    case uia::Action::expand: node.spec.expanded = true; break;
    case uia::Action::collapse: node.spec.expanded = false; break;
    case uia::Action::scroll_into_view:
        // Only the nearest scrolling ancestor moves. When the item starts above the view or is
        // taller than it, its top is aligned with the view's top; otherwise, when it ends below
        // the view, its bottom is aligned. For a view spanning 100 to 300 and an item spanning 350
        // to 370, the shift is -70, putting the item at 280 to 300.
        for (ElementId up = node.parent; is_element_id(up); up = nodes_.at(up).parent) {
            const ElementInfo &view = nodes_.at(up);
            if (!(view.patterns & pattern::scroll))
                continue;
            const Rect &r = node.spec.rect;
            if (r.top < view.spec.rect.top || r.bottom - r.top > view.spec.rect.bottom - view.spec.rect.top)
                shift_content(up, view.spec.rect.top - r.top);
            else if (r.bottom > view.spec.rect.bottom)
                shift_content(up, view.spec.rect.bottom - r.bottom);
            break;
        }
        break;
    case uia::Action::scroll_up:
    case uia::Action::scroll_down: {
        // The content moves by one step at most, and never past its own ends.
        if (node.children.empty())
            break;
        // Finds the top and bottom of all content under the scroller, at any depth.
        long top = 0, bottom = 0;
        bool first = true;
        std::vector<ElementId> content = node.children;
        for (std::size_t i = 0; i < content.size(); ++i) {
            const ElementInfo &item = nodes_.at(content[i]);
            top = first ? item.spec.rect.top : std::min(top, item.spec.rect.top);
            bottom = first ? item.spec.rect.bottom : std::max(bottom, item.spec.rect.bottom);
            first = false;
            content.insert(content.end(), item.children.begin(), item.children.end());
        }
        if (action == uia::Action::scroll_up)
            shift_content(id, std::clamp(node.spec.rect.top - top, 0L, node.spec.scroll_step));
        else
            shift_content(id, -std::clamp(bottom - node.spec.rect.bottom, 0L, node.spec.scroll_step));
        break;
    }
    }
    return uia::hresult::ok;
}

}  // namespace deskwand::platform::sim
