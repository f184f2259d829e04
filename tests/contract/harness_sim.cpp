// Contract harness for the simulated desktop: windows and observations through its set-up API.
#include <algorithm>

#include "harness.hpp"
#include "platform/sim/sim_desktop.hpp"

namespace contract {
namespace {

namespace sim = deskwand::platform::sim;

// Backs the contract's Harness with an in-process simulated desktop: every set-up call and
// observation goes to the one SimDesktop member, which also serves as the WinApi under test.
class SimHarness final : public Harness {
public:
    SimHarness() {
        // Two monitors, the second left of the primary, so that the virtual screen starts at
        // a negative x and differs from the primary one.
        desktop_.set_monitors({{0, 0, 1920, 1080}, {-1280, 0, 1280, 1024}});
    }

    WinApi &api() override { return desktop_; }

    // Converts each simulated monitor's width and height into right and bottom edges, so {-1280,
    // 0, 1280, 1024} becomes the rect {-1280, 0, 0, 1024}.
    std::vector<Rect> monitors() override {
        std::vector<Rect> rects;
        for (const sim::Monitor &m : desktop_.monitors())
            rects.push_back(Rect{m.left, m.top, m.left + m.width, m.top + m.height});
        return rects;
    }

    TestWindows create_windows(const Rect &rect) override { return make_windows(rect, 0); }

    // Another process's windows differ only in their process id here.
    TestWindows foreign_windows(const Rect &rect, std::uint8_t red, std::uint8_t green, std::uint8_t blue) override {
        TestWindows windows = make_windows(rect, foreign_process_id);
        paint(windows.top, red, green, blue);
        return windows;
    }

    // Creates the top window, then an edit and a button as its children, all tagged with
    // process_id; create_windows passes 0 and foreign_windows passes foreign_process_id.
    TestWindows make_windows(const Rect &rect, unsigned long process_id) {
        sim::WindowSpec top;
        top.rect = rect;
        top.class_name = top_class_name;
        top.text = top_title;
        top.process_id = process_id;
        TestWindows windows;
        windows.top = desktop_.create_window(top);
        // Children are placed relative to the top window's client origin, so that origin must be
        // read after the top window exists.
        const Point origin = client_origin(windows.top);
        auto child = [&](long x, long y, long width, long height, const char16_t *class_name, const char16_t *text) {
            sim::WindowSpec spec;
            spec.class_name = class_name;
            spec.text = text;
            spec.process_id = process_id;
            // With origin (x0, y0), the edit child at (10, 10) sized 200 by 24 covers
            // x0+10..x0+210 and y0+10..y0+34.
            spec.rect = Rect{origin.x + x, origin.y + y, origin.x + x + width, origin.y + y + height};
            spec.client_offset = Point{2, 2};
            spec.parent = windows.top;
            return desktop_.create_window(spec);
        };
        windows.edit = child(10, 10, 200, 24, u"Edit", u"");
        windows.button = child(10, 44, 100, 28, u"Button", button_text);
        return windows;
    }

    void destroy_window(Handle hwnd) override { desktop_.destroy_window(hwnd); }

    Point client_origin(Handle hwnd) override { return desktop_.window_info(hwnd).client_origin; }

    ShowState show_state(Handle hwnd) override {
        switch (desktop_.window_info(hwnd).show) {
        case sim::ShowState::normal: return ShowState::normal;
        case sim::ShowState::minimized: return ShowState::minimized;
        case sim::ShowState::maximized: return ShowState::maximized;
        case sim::ShowState::hidden: return ShowState::hidden;
        }
        // Reached only by a value outside the four enumerators handled above.
        return ShowState::hidden;
    }

    // The simulated windows handle each message as it is sent or posted, so what they saw is
    // the record of the message calls addressed to them.
    std::vector<Seen> seen(Handle hwnd, std::vector<unsigned> kinds) override {
        std::vector<Seen> matching;
        for (const sim::Event &event : desktop_.events()) {
            if (event.name != "SendMessage" && event.name != "PostMessage")
                continue;
            // Message events are read as four integer arguments: window, message, wparam and
            // lparam; events with any other count are skipped.
            if (event.args.size() != 4)
                continue;
            // std::get throws std::bad_variant_access if the argument does not hold an int64.
            auto number = [&](std::size_t i) { return std::get<std::int64_t>(event.args[i]); };
            if (number(0) != hwnd)
                continue;
            auto msg = static_cast<unsigned>(number(1));
            if (std::find(kinds.begin(), kinds.end(), msg) == kinds.end())
                continue;
            // Matches keep the order of the event log.
            matching.push_back(Seen{msg, static_cast<WParam>(number(2)), static_cast<LParam>(number(3))});
        }
        return matching;
    }

    // Nothing to wait for here, because the simulated windows handle messages at the moment they
    // are sent or posted.
    void settle(Handle) override {}

    // Always 0, matching the button_controls difference reported by differs.
    int button_clicks(const TestWindows &) override { return 0; }

    void set_busy(Handle hwnd, std::chrono::milliseconds delay) override {
        // The simulator takes the delay in seconds, so 250 ms becomes 0.25.
        desktop_.set_message_delay(hwnd, std::chrono::duration<double>(delay).count());
    }

    void paint(Handle hwnd, std::uint8_t red, std::uint8_t green, std::uint8_t blue) override {
        desktop_.set_pixels(hwnd, sim::Color{red, green, blue});
    }

    std::optional<std::u16string> clipboard_text() override { return desktop_.clipboard_text(); }
    // The argument is not passed on: every call holds the clipboard until release_clipboard.
    void hold_clipboard(bool) override { desktop_.hold_clipboard(true); }
    void release_clipboard() override { desktop_.hold_clipboard(false); }

    std::string differs(Limit limit) override {
        if (limit == Limit::button_controls)
            return "the simulated desktop has no push-button controls: its windows act as edit controls";
        // An empty string means the simulation behaves like the native desktop for this limit.
        return {};
    }

private:
    // Non-zero, so foreign windows differ from those of create_windows, which use process id 0.
    static constexpr unsigned long foreign_process_id = 0x7A11;
    sim::SimDesktop desktop_;
};

}  // namespace

HarnessFactory simulated_harness() {
    // Each call of the maker gives a fresh SimHarness with its own desktop and the two-monitor
    // layout.
    return {"simulated", [] { return std::unique_ptr<Harness>(std::make_unique<SimHarness>()); }};
}

}  // namespace contract
