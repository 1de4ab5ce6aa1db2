// SPDX-License-Identifier: MIT
#include "platform/window_manager.h"

#ifdef ZARVIN_HAVE_XCB
#include <xcb/xcb.h>

#include <QGuiApplication>
#include <array>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string_view>
#endif

namespace zarvin::platform::wm {

#ifdef ZARVIN_HAVE_XCB

namespace {

// Reads and writes window properties on the X server through Qt's own xcb connection, so that
// requests made here and by Qt share one queue. The public functions look up the connection and
// the native window afresh on each call and do nothing when either is missing; the atoms are
// cached between calls. Reads wait for the server's reply, which the caller owns and must free,
// hence the owning pointers; writes are flushed at once because xcb only buffers them. Without
// xcb, stubs with the same signatures take over.
struct FreeReply {
    void operator()(void* reply) const { std::free(reply); }
};
using PropertyReply = std::unique_ptr<xcb_get_property_reply_t, FreeReply>;

// Null when there is no application object yet or its platform is not X11. AtomsOf passes that
// null on, so callers that test its result need no test of their own for the connection.
xcb_connection_t* Connection() {
    auto* x11 = qGuiApp == nullptr ? nullptr
                                   : qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    return x11 == nullptr ? nullptr : x11->connection();
}

xcb_window_t Root(xcb_connection_t* c) {
    const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
    return screen == nullptr ? 0 : screen->root;
}

xcb_atom_t Atom(xcb_connection_t* c, std::string_view name) {
    // The 0 asks the server to create an atom it does not know, so XCB_ATOM_NONE comes back only
    // when the request itself fails.
    const auto cookie = xcb_intern_atom(c, 0, static_cast<std::uint16_t>(name.size()), name.data());
    std::unique_ptr<xcb_intern_atom_reply_t, FreeReply> reply(
        xcb_intern_atom_reply(c, cookie, nullptr));
    return reply ? reply->atom : xcb_atom_t{XCB_ATOM_NONE};
}

PropertyReply Property(xcb_connection_t* c, xcb_window_t window, xcb_atom_t property,
                       xcb_atom_t type, std::uint32_t longs) {
    // Offset and length count 32-bit units: a `longs` of 4 reads at most 16 bytes. The first 0
    // keeps the property in place after reading.
    const auto cookie = xcb_get_property(c, 0, window, property, type, 0, longs);
    return PropertyReply(xcb_get_property_reply(c, cookie, nullptr));
}

// The atoms used here, looked up once per connection.
struct Atoms {
    xcb_connection_t* connection = nullptr;
    xcb_atom_t supportingWmCheck = XCB_ATOM_NONE;
    xcb_atom_t frameExtents = XCB_ATOM_NONE;
    xcb_atom_t requestFrameExtents = XCB_ATOM_NONE;
    xcb_atom_t wmState = XCB_ATOM_NONE;
    xcb_atom_t maximizedVert = XCB_ATOM_NONE;
    xcb_atom_t maximizedHorz = XCB_ATOM_NONE;
    xcb_atom_t wmName = XCB_ATOM_NONE;
    xcb_atom_t utf8String = XCB_ATOM_NONE;
    xcb_atom_t motifHints = XCB_ATOM_NONE;
};

const Atoms* AtomsOf(xcb_connection_t* c) {
    static Atoms atoms;
    if (c == nullptr) return nullptr;
    // Each lookup costs a round trip to the server, and atoms hold good only for the server that
    // gave them, so the set is filled once and again if the connection changes.
    if (atoms.connection != c) {
        atoms.connection = c;
        atoms.supportingWmCheck = Atom(c, "_NET_SUPPORTING_WM_CHECK");
        atoms.frameExtents = Atom(c, "_NET_FRAME_EXTENTS");
        atoms.requestFrameExtents = Atom(c, "_NET_REQUEST_FRAME_EXTENTS");
        atoms.wmState = Atom(c, "_NET_WM_STATE");
        atoms.maximizedVert = Atom(c, "_NET_WM_STATE_MAXIMIZED_VERT");
        atoms.maximizedHorz = Atom(c, "_NET_WM_STATE_MAXIMIZED_HORZ");
        atoms.wmName = Atom(c, "_NET_WM_NAME");
        atoms.utf8String = Atom(c, "UTF8_STRING");
        atoms.motifHints = Atom(c, "_MOTIF_WM_HINTS");
    }
    return &atoms;
}

// The native window of a created top-level widget; 0 when it has none yet.
xcb_window_t NativeWindow(const QWidget& window) {
    // Tested first so that merely asking for the id never relies on a native window that Qt has
    // not created.
    if (!window.testAttribute(Qt::WA_WState_Created)) return 0;
    return static_cast<xcb_window_t>(window.internalWinId());
}

std::optional<QMargins> ReadExtents(xcb_connection_t* c, const Atoms& a, xcb_window_t window) {
    const PropertyReply reply = Property(c, window, a.frameExtents, XCB_ATOM_CARDINAL, 4);
    // A missing property still yields a reply, with type none and length 0, so the type, format
    // and length are all checked before the four values are copied.
    if (!reply || reply->type != XCB_ATOM_CARDINAL || reply->format != 32 ||
        xcb_get_property_value_length(reply.get()) != 16) {
        return std::nullopt;
    }
    std::array<std::uint32_t, 4> v{};  // left, right, top, bottom
    std::memcpy(v.data(), xcb_get_property_value(reply.get()), sizeof v);
    // Frame extents are a few dozen pixels; anything else is not an answer to trust.
    for (const std::uint32_t e : v) {
        // The values are unsigned, so a -1 stored by mistake reads as 4294967295 and is refused
        // here, before the conversion to int.
        if (e > 4096) return std::nullopt;
    }
    // QMargins takes left, top, right, bottom, unlike the property. Values {4, 5, 24, 6} become
    // left 4, top 24, right 5, bottom 6.
    return QMargins(static_cast<int>(v[0]), static_cast<int>(v[2]), static_cast<int>(v[1]),
                    static_cast<int>(v[3]));
}

// Whether the window manager shows the window maximised (nothing when it says nothing).
bool ShownMaximized(xcb_connection_t* c, const Atoms& a, xcb_window_t window) {
    const PropertyReply reply = Property(c, window, a.wmState, XCB_ATOM_ATOM, 32);
    if (!reply || reply->type != XCB_ATOM_ATOM || reply->format != 32) return false;
    const int count = xcb_get_property_value_length(reply.get()) / 4;
    const auto* states = static_cast<const xcb_atom_t*>(xcb_get_property_value(reply.get()));
    bool vert = false;
    bool horz = false;
    for (int i = 0; i < count; ++i) {
        vert = vert || states[i] == a.maximizedVert;
        horz = horz || states[i] == a.maximizedHorz;
    }
    // Both directions are needed: a window stretched only vertically does not count as maximised.
    return vert && horz;
}

void RequestExtents(xcb_connection_t* c, const Atoms& a, xcb_window_t window) {
    xcb_client_message_event_t message{};
    message.response_type = XCB_CLIENT_MESSAGE;
    message.format = 32;
    message.window = window;
    message.type = a.requestFrameExtents;
    // The event goes to the root window with the substructure masks, which is how it reaches the
    // window manager; message.window names the window it concerns.
    xcb_send_event(c, 0, Root(c),
                   XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY | XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT,
                   reinterpret_cast<const char*>(&message));
    xcb_flush(c);
}

}  // namespace

bool Present() {
    xcb_connection_t* c = Connection();
    const Atoms* a = AtomsOf(c);
    if (a == nullptr) return false;
    const PropertyReply reply = Property(c, Root(c), a->supportingWmCheck, XCB_ATOM_WINDOW, 1);
    return reply && reply->type == XCB_ATOM_WINDOW &&
           xcb_get_property_value_length(reply.get()) == 4;
}

FrameReading FrameExtents(const QWidget& window, FrameRequest request, bool& asked) {
    xcb_connection_t* c = Connection();
    const Atoms* a = AtomsOf(c);
    const xcb_window_t native = NativeWindow(window);
    // Present() is asked on each reading, so a window manager that starts later is noticed by the
    // next poll.
    if (a == nullptr || native == 0 || !Present()) return {};
    // Requests made so far (a new border, a new state) must reach the window manager
    // before its answer is read.
    xcb_flush(c);
    FrameReading reading;
    const bool maximized = window.isVisible() && ShownMaximized(c, *a, native);
    reading.extents = ReadExtents(c, *a, native);
    // `asked` belongs to the caller and is only set here, so repeated polls send one request until
    // the caller clears it.
    if (!reading.extents && !asked) {
        RequestExtents(c, *a, native);
        asked = true;
    }
    const bool framed = reading.extents && !reading.extents->isNull();
    // Missing extents never fit, while extents of four zeros do fit a request for no frame. The
    // maximised state is compared only for a visible window; a hidden one is judged by its frame
    // alone.
    reading.fits = reading.extents && framed == request.framed &&
                   (!window.isVisible() || maximized == request.maximized);
    return reading;
}

void MoveClient(const QWidget& window, const QRect& client) {
    xcb_connection_t* c = Connection();
    const xcb_window_t native = NativeWindow(window);
    if (c == nullptr || native == 0 || client.width() <= 0 || client.height() <= 0) return;
    // Qt gives its windows static gravity: the position is the client area's, in the
    // screen's own pixels.
    const qreal ratio = window.devicePixelRatioF();
    // At a ratio of 1.5, x = 101 becomes 152. A negative position wraps in the unsigned value, and
    // the server reads it back as signed.
    const auto native_px = [ratio](int v) { return static_cast<std::uint32_t>(qRound(v * ratio)); };
    const std::array<std::uint32_t, 4> values{native_px(client.x()), native_px(client.y()),
                                              native_px(client.width()),
                                              native_px(client.height())};
    // The values must stand in the order of the mask bits, lowest first: x, y, width, height.
    xcb_configure_window(c, native,
                         XCB_CONFIG_WINDOW_X | XCB_CONFIG_WINDOW_Y | XCB_CONFIG_WINDOW_WIDTH |
                             XCB_CONFIG_WINDOW_HEIGHT,
                         values.data());
    xcb_flush(c);
}

void SetEmptyName(const QWidget& window) {
    xcb_connection_t* c = Connection();
    const Atoms* a = AtomsOf(c);
    const xcb_window_t native = NativeWindow(window);
    if (a == nullptr || native == 0) return;
    // Zero length leaves the property present but empty. WM_NAME is emptied as well, for it is the
    // older name a window manager may fall back on.
    xcb_change_property(c, XCB_PROP_MODE_REPLACE, native, a->wmName, a->utf8String, 8, 0, "");
    xcb_change_property(c, XCB_PROP_MODE_REPLACE, native, XCB_ATOM_WM_NAME, XCB_ATOM_STRING, 8, 0,
                        "");
    xcb_flush(c);
}

void SetMoveOnly(const QWidget& window) {
    xcb_connection_t* c = Connection();
    const Atoms* a = AtomsOf(c);
    const xcb_window_t native = NativeWindow(window);
    if (a == nullptr || native == 0) return;
    // The Motif window manager hints: flags, functions, decorations, input mode, status.
    constexpr std::uint32_t kFunctionsGiven = 1u << 0;
    constexpr std::uint32_t kDecorationsGiven = 1u << 1;
    constexpr std::uint32_t kFunctionMove = 1u << 2;
    constexpr std::uint32_t kDecorBorder = 1u << 1;
    constexpr std::uint32_t kDecorTitle = 1u << 3;
    // This makes flags 3, functions 4 and decorations 10, replacing the whole property. Format 32
    // means that the length passed below counts elements, not bytes.
    const std::array<std::uint32_t, 5> hints{kFunctionsGiven | kDecorationsGiven, kFunctionMove,
                                             kDecorBorder | kDecorTitle, 0, 0};
    xcb_change_property(c, XCB_PROP_MODE_REPLACE, native, a->motifHints, a->motifHints, 32,
                        static_cast<std::uint32_t>(hints.size()), hints.data());
    xcb_flush(c);
}

#else  // no xcb: no window manager to talk to

bool Present() {
    return false;
}
// The reading never fits and `asked` stays as it was, so a caller that polls for a fit needs
// Present() or a limit to end its wait.
FrameReading FrameExtents(const QWidget&, FrameRequest, bool&) {
    return {};
}
void MoveClient(const QWidget&, const QRect&) {}
void SetEmptyName(const QWidget&) {}
void SetMoveOnly(const QWidget&) {}

#endif

}  // namespace zarvin::platform::wm
