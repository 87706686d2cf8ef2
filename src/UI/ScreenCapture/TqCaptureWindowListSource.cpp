/*
 * Lists over XCB the windows that show on the X server, with a rectangle on the root and a layer
 * number for each, topmost first within an X screen. read() takes the window manager's stacking
 * list where there is one and the root's children otherwise; each window is then filtered,
 * measured and ranked by its type. Requests are answered one at a time, and a window can vanish
 * between two of them, so a missing reply means that the window is skipped or the property counts
 * as empty.
 */
#include "UI/ScreenCapture/TqCaptureDesktop.h"

#include <QtGui/qguiapplication_platform.h>
#include <QtGui/QGuiApplication>

#include <xcb/xcb.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <optional>

namespace {

// XCB hands out replies allocated with malloc and owned by the caller, so they need free and not
// delete.
struct XcbFree {
    void operator()(void* p) const { std::free(p); }
};
template <class T>
using XcbReply = std::unique_ptr<T, XcbFree>;

// This is Qt's own connection, so it must not be closed here. When Qt does not run on X11 the
// native interface is null, and read() returns an empty list.
xcb_connection_t* captureConnection() {
    auto* app = qobject_cast<QGuiApplication*>(QCoreApplication::instance());
    if (app == nullptr) {
        return nullptr;
    }
    auto* x11 = app->nativeInterface<QNativeInterface::QX11Application>();
    return x11 != nullptr ? x11->connection() : nullptr;
}

// The argument 1 asks for existing atoms only: a name unknown to the server gives XCB_ATOM_NONE
// instead of being created, and captureProperty32 turns that into an empty list.
xcb_atom_t captureAtom(xcb_connection_t* connection, const char* name) {
    XcbReply<xcb_intern_atom_reply_t> reply(xcb_intern_atom_reply(
        connection,
        xcb_intern_atom(connection, 1, static_cast<std::uint16_t>(std::strlen(name)), name),
        nullptr));
    return reply ? reply->atom : xcb_atom_t{XCB_ATOM_NONE};
}

std::string captureAtomName(xcb_connection_t* connection, xcb_atom_t atom) {
    XcbReply<xcb_get_atom_name_reply_t> reply(
        xcb_get_atom_name_reply(connection, xcb_get_atom_name(connection, atom), nullptr));
    if (!reply) {
        return {};
    }
    // The name in the reply has no terminating null, so its length has to be passed along.
    return std::string(xcb_get_atom_name_name(reply.get()),
                       static_cast<std::size_t>(xcb_get_atom_name_name_length(reply.get())));
}

// A property of 32-bit values (windows, atoms, cardinals).
std::vector<std::uint32_t> captureProperty32(xcb_connection_t* connection, xcb_window_t window,
                                             xcb_atom_t property, xcb_atom_t type) {
    if (property == XCB_ATOM_NONE) {
        return {};
    }
    // The length argument counts 32-bit units, so 4096 allows for as many values, or 16384 bytes.
    XcbReply<xcb_get_property_reply_t> reply(xcb_get_property_reply(
        connection, xcb_get_property(connection, 0, window, property, type, 0, 4096), nullptr));
    // An unset property comes back with format 0 and ends here. One of another type comes back
    // without its value, so the count below is 0.
    if (!reply || reply->format != 32) {
        return {};
    }
    const auto* values = static_cast<const std::uint32_t*>(xcb_get_property_value(reply.get()));
    // The length is in bytes here, so 16 bytes make 4 values.
    const int count = xcb_get_property_value_length(reply.get()) / 4;
    return std::vector<std::uint32_t>(values, values + std::max(count, 0));
}

// Looked up once per read() and shared by its windows, which saves round trips to the server for
// each of them.
struct CaptureAtoms {
    explicit CaptureAtoms(xcb_connection_t* c)
        : clientListStacking(captureAtom(c, "_NET_CLIENT_LIST_STACKING")),
          frameExtents(captureAtom(c, "_NET_FRAME_EXTENTS")),
          windowType(captureAtom(c, "_NET_WM_WINDOW_TYPE")),
          supportingWmCheck(captureAtom(c, "_NET_SUPPORTING_WM_CHECK")) {}
    xcb_atom_t clientListStacking;
    xcb_atom_t frameExtents;
    xcb_atom_t windowType;
    xcb_atom_t supportingWmCheck;
};

// The window's place on the root and its layer; none when it does not show.
std::optional<TqCaptureWindowInfo> captureWindowInfo(xcb_connection_t* connection,
                                                     xcb_window_t root, xcb_window_t window,
                                                     const CaptureAtoms& atoms, bool framed) {
    XcbReply<xcb_get_window_attributes_reply_t> attributes(xcb_get_window_attributes_reply(
        connection, xcb_get_window_attributes(connection, window), nullptr));
    // Viewable means that the window and all its ancestors are mapped, so one inside an unmapped
    // frame drops out as well. Input-only windows have no pixels to show.
    if (!attributes || attributes->map_state != XCB_MAP_STATE_VIEWABLE ||
        attributes->_class == XCB_WINDOW_CLASS_INPUT_ONLY) {
        return std::nullopt;
    }
    XcbReply<xcb_get_geometry_reply_t> geometry(
        xcb_get_geometry_reply(connection, xcb_get_geometry(connection, window), nullptr));
    XcbReply<xcb_translate_coordinates_reply_t> place(xcb_translate_coordinates_reply(
        connection, xcb_translate_coordinates(connection, window, root, 0, 0), nullptr));
    if (!geometry || !place) {
        return std::nullopt;
    }
    const qreal border = geometry->border_width;
    // The translated point is the corner inside the border, and the size leaves the border out: a
    // 300 x 200 window at (100, 50) with a border of 2 gives 304 x 204 at (98, 48).
    QRectF bounds(place->dst_x - border, place->dst_y - border, geometry->width + 2 * border,
                  geometry->height + 2 * border);
    if (framed) {
        // left, right, top, bottom
        const auto extents =
            captureProperty32(connection, window, atoms.frameExtents, XCB_ATOM_CARDINAL);
        if (extents.size() == 4) {
            // Extents of 4, 4, 28 and 4 turn 300 x 200 at (100, 50) into 308 x 232 at (96, 22).
            // The casts come before the minus because negating an unsigned 4 would wrap to
            // 4294967292.
            bounds.adjust(-static_cast<qreal>(extents[0]), -static_cast<qreal>(extents[2]),
                          extents[1], extents[3]);
        }
    }
    TqCaptureWindowInfo info;
    info.bounds = bounds;
    const auto types = captureProperty32(connection, window, atoms.windowType, XCB_ATOM_ATOM);
    // A window may name several types in order of preference; the first decides, and a window
    // without one gets layer 0.
    info.layer =
        types.empty()
            ? 0
            : TqCaptureWindowListSource::layerOfType(captureAtomName(connection, types[0]));
    return info;
}

}  // namespace

// A type not in the table, or the empty name of a failed lookup, gets 0 like a normal window. The
// table is built on the first call and kept.
std::int32_t TqCaptureWindowListSource::layerOfType(const std::string& windowType) {
    static const std::map<std::string, std::int32_t> layers = {
        {"_NET_WM_WINDOW_TYPE_DESKTOP", -1},       {"_NET_WM_WINDOW_TYPE_NORMAL", 0},
        {"_NET_WM_WINDOW_TYPE_DIALOG", 0},         {"_NET_WM_WINDOW_TYPE_UTILITY", 0},
        {"_NET_WM_WINDOW_TYPE_TOOLBAR", 0},        {"_NET_WM_WINDOW_TYPE_SPLASH", 5},
        {"_NET_WM_WINDOW_TYPE_DOCK", 20},          {"_NET_WM_WINDOW_TYPE_MENU", 24},
        {"_NET_WM_WINDOW_TYPE_DROPDOWN_MENU", 24}, {"_NET_WM_WINDOW_TYPE_POPUP_MENU", 101},
        {"_NET_WM_WINDOW_TYPE_COMBO", 101},        {"_NET_WM_WINDOW_TYPE_TOOLTIP", 102},
        {"_NET_WM_WINDOW_TYPE_NOTIFICATION", 103}, {"_NET_WM_WINDOW_TYPE_DND", 104},
    };
    const auto found = layers.find(windowType);
    return found == layers.end() ? 0 : found->second;
}

std::vector<TqCaptureWindowInfo> TqCaptureWindowListSource::read() {
    xcb_connection_t* connection = captureConnection();
    if (connection == nullptr) {
        return {};
    }
    const CaptureAtoms atoms(connection);
    std::vector<TqCaptureWindowInfo> windows;
    for (auto it = xcb_setup_roots_iterator(xcb_get_setup(connection)); it.rem;
         xcb_screen_next(&it)) {
        const xcb_window_t root = it.data->root;
        // A window manager names its check window; its stacking list runs
        // from the bottom to the top.
        const bool managed =
            !captureProperty32(connection, root, atoms.supportingWmCheck, XCB_ATOM_WINDOW).empty();
        std::vector<std::uint32_t> stack =
            managed ? captureProperty32(connection, root, atoms.clientListStacking, XCB_ATOM_WINDOW)
                    : std::vector<std::uint32_t>();
        // Also tells what the stack holds: client windows, whose frame has to be added from the
        // extents, or the root's direct children, which are measured as they are.
        const bool framed = managed && !stack.empty();
        if (!framed) {
            XcbReply<xcb_query_tree_reply_t> tree(
                xcb_query_tree_reply(connection, xcb_query_tree(connection, root), nullptr));
            if (tree) {
                const xcb_window_t* children = xcb_query_tree_children(tree.get());
                // The server lists children from bottom to top as well, so both sources have the
                // same order. The ids are copied because the reply is freed at the end of this
                // block.
                stack.assign(children, children + xcb_query_tree_children_length(tree.get()));
            }
        }
        // Walked backwards to put the topmost window first: a stack of 3, 7, 9 is returned as 9,
        // 7, 3, less those that do not show.
        for (auto window = stack.rbegin(); window != stack.rend(); ++window) {
            if (auto info = captureWindowInfo(connection, root, *window, atoms, framed)) {
                windows.push_back(*info);
            }
        }
    }
    return windows;
}
