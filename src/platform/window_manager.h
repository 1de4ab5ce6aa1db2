// SPDX-License-Identifier: MIT
// What the player tells an X11 window manager directly, where Qt has no call for it,
// and what it asks of it: the frame extents a window has or will have, an empty
// window name, and a window that offers no close, minimise or maximise. Off X11 (the
// offscreen platform, a build without xcb) there is no window manager to talk to:
// Present() is false and the rest does nothing.
#pragma once

#include <QMargins>
#include <QRect>
#include <QWidget>
#include <optional>

namespace zarvin::platform::wm {

// The application runs on X11 and a window manager that follows the extended window
// manager hints manages the screen.
bool Present();

// What a window was last asked to be; the window manager's frame extents count as
// its answer once they fit it.
struct FrameRequest {
    bool framed = true;      // a caption bar and border (false: none)
    bool maximized = false;  // the maximised state, which has a frame of its own

    friend bool operator==(const FrameRequest&, const FrameRequest&) = default;
};

// One reading of a top-level window's frame extents as the window manager reports them
// (_NET_FRAME_EXTENTS): the border and caption bar around its client area.
struct FrameReading {
    std::optional<QMargins> extents;  // nothing without a window manager or an answer
    bool fits = false;                // they fit the request (and the state it shows)
};

// Reads the frame extents once, without waiting. The window manager answers
// asynchronously, after the window is first shown or its border or state changed, so
// a caller polls through its event loop until a reading fits (form.h); for a window it
// has not framed yet this asks for them (_NET_REQUEST_FRAME_EXTENTS), once per
// `asked`.
FrameReading FrameExtents(const QWidget& window, FrameRequest request, bool& asked);

// Asks for the window's client area at `client` (screen coordinates) whatever Qt
// believes the window's geometry to be: a request Qt sent earlier from a geometry it
// held then (a resize while the window was still maximised, with the maximised
// position) reaches the window manager after ours otherwise, when Qt takes ours for
// one it has already made.
void MoveClient(const QWidget& window, const QRect& client);

// Gives the window an empty name. Qt replaces an empty window title by the
// application's name, which the window manager would show in the caption bar.
void SetEmptyName(const QWidget& window);

// Tells the window manager that the window offers no close, minimise or maximise
// (no boxes and no such entries in its window menu); it can still be moved. Qt's
// hints allow every function as soon as none of those boxes is asked for.
void SetMoveOnly(const QWidget& window);

}  // namespace zarvin::platform::wm
