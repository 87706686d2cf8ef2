/*
 * Answers whether see-through windows will blend on this desktop, asking the X server when the
 * application runs on X11. A test's answer comes first, then any platform without an X11
 * connection counts as blending, and only then are the screens queried. Nothing is cached, so each
 * X11 query waits for replies from the server.
 */
#include "Controls/TqKitTranslucency.h"

#include <QtGui/qguiapplication_platform.h>
#include <QtCore/QByteArray>
#include <QtGui/QGuiApplication>

#include <xcb/xcb.h>

#include <cstdint>
#include <cstdlib>
#include <memory>

namespace {

// An empty optional means no override, which is distinct from an override of false.
std::optional<bool>& translucencyAnswerForTesting() {
    static std::optional<bool> answer;
    return answer;
}

// Whether a compositing manager owns the selection of any of the display's
// screens.
bool x11ScreenComposited(xcb_connection_t* connection) {
    int index = 0;
    for (auto it = xcb_setup_roots_iterator(xcb_get_setup(connection)); it.rem;
         xcb_screen_next(&it), ++index) {
        const QByteArray name = "_NET_WM_CM_S" + QByteArray::number(index);
        // The reply is allocated by xcb and must be released with free(). The argument 1 asks only
        // for an existing atom, so the query creates none; a failed request gives null and is
        // treated like a missing atom.
        const std::unique_ptr<xcb_intern_atom_reply_t, decltype(&std::free)> atom(
            xcb_intern_atom_reply(
                connection,
                xcb_intern_atom(connection, 1, static_cast<std::uint16_t>(name.size()),
                                name.constData()),
                nullptr),
            &std::free);
        if (!atom || atom->atom == XCB_ATOM_NONE) {
            continue;  // nobody ever claimed it
        }
        const std::unique_ptr<xcb_get_selection_owner_reply_t, decltype(&std::free)> owner(
            xcb_get_selection_owner_reply(connection,
                                          xcb_get_selection_owner(connection, atom->atom), nullptr),
            &std::free);
        if (owner && owner->owner != XCB_NONE) {
            return true;
        }
    }
    return false;
}

}  // namespace

namespace tq {

bool desktopBlendsWindows() {
    if (const auto& answer = translucencyAnswerForTesting()) {
        return *answer;
    }
    auto* application = qobject_cast<QGuiApplication*>(QCoreApplication::instance());
    auto* x11 = application != nullptr
                    ? application->nativeInterface<QNativeInterface::QX11Application>()
                    : nullptr;
    if (x11 == nullptr || x11->connection() == nullptr) {
        return true;
    }
    return x11ScreenComposited(x11->connection());
}

void setDesktopBlendsWindowsForTesting(std::optional<bool> answer) {
    translucencyAnswerForTesting() = answer;
}

}  // namespace tq
