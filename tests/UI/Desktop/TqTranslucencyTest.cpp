#include <gtest/gtest.h>

#include <xcb/xcb.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <optional>

#include "Controls/TqKitTranslucency.h"

// Whether the test rig's X display blends see-through windows: Xvfb runs
// no compositing manager until a client claims the screen's compositing
// selection, as a compositor does when it starts.

namespace {

// A compositing manager, as far as the selection goes: it owns
// "_NET_WM_CM_S0" through a window of its own while it lives.
class CompositorStandIn {
public:
    CompositorStandIn() : connection_(xcb_connect(nullptr, nullptr)) {
        const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(connection_)).data;
        window_ = xcb_generate_id(connection_);
        xcb_create_window(connection_, XCB_COPY_FROM_PARENT, window_, screen->root, 0, 0, 1, 1, 0,
                          XCB_WINDOW_CLASS_INPUT_ONLY, XCB_COPY_FROM_PARENT, 0, nullptr);
        const char* name = "_NET_WM_CM_S0";
        xcb_intern_atom_reply_t* atom = xcb_intern_atom_reply(
            connection_,
            xcb_intern_atom(connection_, 0, static_cast<std::uint16_t>(std::strlen(name)), name),
            nullptr);
        selection_ = atom->atom;
        std::free(atom);
        xcb_set_selection_owner(connection_, window_, selection_, XCB_CURRENT_TIME);
        roundTrip();
    }
    ~CompositorStandIn() { xcb_disconnect(connection_); }

    // The compositor stops: it gives the selection up.
    void stop() {
        xcb_set_selection_owner(connection_, XCB_NONE, selection_, XCB_CURRENT_TIME);
        roundTrip();
    }

private:
    // The server has the requests before anyone asks.
    void roundTrip() {
        std::free(
            xcb_get_input_focus_reply(connection_, xcb_get_input_focus(connection_), nullptr));
    }

    xcb_atom_t selection_ = XCB_ATOM_NONE;
    xcb_connection_t* connection_;
    xcb_window_t window_ = 0;
};

}  // namespace

TEST(TqTranslucencyTest, SeeThroughWindowsBlendOnlyWhileACompositorRuns) {
    EXPECT_FALSE(tq::desktopBlendsWindows()) << "the rig's display runs no compositor";
    CompositorStandIn compositor;
    EXPECT_TRUE(tq::desktopBlendsWindows());
    compositor.stop();
    EXPECT_FALSE(tq::desktopBlendsWindows());
    tq::setDesktopBlendsWindowsForTesting(true);
    EXPECT_TRUE(tq::desktopBlendsWindows());
    tq::setDesktopBlendsWindowsForTesting(std::nullopt);
}
