#include "VelmorMac/Shell/MacX11Desktop.h"

#include <QGuiApplication>
#include <QPainterPath>
#include <QRegion>
#include <QTransform>
#include <QWindow>
#include <xcb/xcb.h>
#include <xcb/xfixes.h>

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

namespace velmor {
namespace {

xcb_connection_t* x11Connection() {
    const auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    return x11 ? x11->connection() : nullptr;
}

struct Free {
    void operator()(void* reply) const { std::free(reply); }
};
template <typename Reply>
using Owned = std::unique_ptr<Reply, Free>;

xcb_atom_t atom(xcb_connection_t* connection, const std::string& name) {
    const Owned<xcb_intern_atom_reply_t> reply(xcb_intern_atom_reply(
        connection, xcb_intern_atom(connection, 0, std::uint16_t(name.size()), name.data()),
        nullptr));
    return reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
}

/// The root window of the screen that the application shows on, and that screen's number.
std::pair<xcb_window_t, int> rootOfDefaultScreen(xcb_connection_t* connection) {
    // The display's name ends in ".N" where it names a screen other than the first.
    const QByteArray display = qgetenv("DISPLAY");
    const qsizetype dot = display.lastIndexOf('.');
    const qsizetype colon = display.lastIndexOf(':');
    int number = dot > colon ? display.mid(dot + 1).toInt() : 0;
    xcb_screen_iterator_t screens = xcb_setup_roots_iterator(xcb_get_setup(connection));
    for (int index = 0; screens.rem > 0; ++index, xcb_screen_next(&screens))
        if (index == number)
            return {screens.data->root, number};
    number = 0;
    return {xcb_setup_roots_iterator(xcb_get_setup(connection)).data->root, number};
}

/// The XFixes extension's data, once this client has told the server which version it speaks: the
/// server answers a request of the extension only after that, whoever else in the process asked.
const xcb_query_extension_reply_t* xfixes(xcb_connection_t* connection) {
    const xcb_query_extension_reply_t* fixes = xcb_get_extension_data(connection, &xcb_xfixes_id);
    if (!fixes || !fixes->present)
        return nullptr;
    static const bool spoken = [connection] {
        const Owned<xcb_xfixes_query_version_reply_t> version(xcb_xfixes_query_version_reply(
            connection,
            xcb_xfixes_query_version(connection, XCB_XFIXES_MAJOR_VERSION,
                                     XCB_XFIXES_MINOR_VERSION),
            nullptr));
        return version != nullptr;
    }();
    return spoken ? fixes : nullptr;
}

} // namespace

MacCompositing::MacCompositing() {
    xcb_connection_t* connection = x11Connection();
    if (!connection)
        return;
    const auto [root, screen] = rootOfDefaultScreen(connection);
    selection_ = atom(connection, "_NET_WM_CM_S" + std::to_string(screen));
    const Owned<xcb_get_selection_owner_reply_t> owner(xcb_get_selection_owner_reply(
        connection, xcb_get_selection_owner(connection, selection_), nullptr));
    active_ = owner && owner->owner != XCB_NONE;

    // Where the server can't tell of a new owner, what was found at start holds.
    const xcb_query_extension_reply_t* fixes = xfixes(connection);
    if (!fixes)
        return;
    selectionEvent_ = fixes->first_event + XCB_XFIXES_SELECTION_NOTIFY;
    xcb_xfixes_select_selection_input(connection, root, selection_,
                                      XCB_XFIXES_SELECTION_EVENT_MASK_SET_SELECTION_OWNER |
                                          XCB_XFIXES_SELECTION_EVENT_MASK_SELECTION_WINDOW_DESTROY |
                                          XCB_XFIXES_SELECTION_EVENT_MASK_SELECTION_CLIENT_CLOSE);
    xcb_flush(connection);
    qGuiApp->installNativeEventFilter(this);
}

MacCompositing::~MacCompositing() {
    if (selectionEvent_ >= 0)
        qGuiApp->removeNativeEventFilter(this);
}

bool MacCompositing::nativeEventFilter(const QByteArray& type, void* message, qintptr*) {
    if (type != "xcb_generic_event_t")
        return false;
    const auto* event = static_cast<const xcb_generic_event_t*>(message);
    if ((event->response_type & ~0x80) != selectionEvent_)
        return false;
    const auto* notify = static_cast<const xcb_xfixes_selection_notify_event_t*>(message);
    if (notify->selection != selection_)
        return false;
    // A manager that gives way to another is followed by its successor's notice.
    const bool active = notify->subtype == XCB_XFIXES_SELECTION_EVENT_SET_SELECTION_OWNER &&
                        notify->owner != XCB_NONE;
    if (active != active_) {
        active_ = active;
        if (onChange)
            onChange();
    }
    // The toolkit follows the selection too.
    return false;
}

void skipTaskbarAndPager(QWindow& window) {
    xcb_connection_t* connection = x11Connection();
    if (!connection)
        return;
    const auto id = xcb_window_t(window.winId());
    const xcb_atom_t state = atom(connection, "_NET_WM_STATE");
    std::vector<xcb_atom_t> states;
    const Owned<xcb_get_property_reply_t> reply(xcb_get_property_reply(
        connection, xcb_get_property(connection, 0, id, state, XCB_ATOM_ATOM, 0, 1024), nullptr));
    if (reply && reply->format == 32 && reply->type == XCB_ATOM_ATOM) {
        const auto* held = static_cast<const xcb_atom_t*>(xcb_get_property_value(reply.get()));
        states.assign(held, held + reply->value_len);
    }
    for (const char* name : {"_NET_WM_STATE_SKIP_TASKBAR", "_NET_WM_STATE_SKIP_PAGER"})
        if (const xcb_atom_t wanted = atom(connection, name);
            std::ranges::find(states, wanted) == states.end())
            states.push_back(wanted);
    xcb_change_property(connection, XCB_PROP_MODE_REPLACE, id, state, XCB_ATOM_ATOM, 32,
                        std::uint32_t(states.size()), states.data());
    xcb_flush(connection);
}

void takeClicksWithin(QWindow& window, const QPainterPath& area) {
    xcb_connection_t* connection = x11Connection();
    if (!connection || !window.handle())
        return;
    if (!xfixes(connection))
        return;
    // The window's input shape, in the display's own pixels, is where the server delivers clicks.
    xcb_xfixes_region_t region = XCB_NONE;
    if (!area.isEmpty()) {
        const double scale = window.devicePixelRatio();
        const QRegion pixels(
            QTransform::fromScale(scale, scale).map(area).toFillPolygon().toPolygon());
        std::vector<xcb_rectangle_t> rectangles;
        for (const QRect& rectangle : pixels)
            rectangles.push_back({std::int16_t(rectangle.x()), std::int16_t(rectangle.y()),
                                  std::uint16_t(rectangle.width()),
                                  std::uint16_t(rectangle.height())});
        region = xcb_generate_id(connection);
        xcb_xfixes_create_region(connection, region, std::uint32_t(rectangles.size()),
                                 rectangles.data());
    }
    xcb_xfixes_set_window_shape_region(connection, xcb_window_t(window.winId()), XCB_SHAPE_SK_INPUT,
                                       0, 0, region);
    if (region != XCB_NONE)
        xcb_xfixes_destroy_region(connection, region);
    xcb_flush(connection);
}

} // namespace velmor
