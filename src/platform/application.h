// SPDX-License-Identifier: MIT
// The application-wide services of our GUI layer: the tick count, processing and
// waiting for window messages, the screen size, the busy cursor, minimising every
// window, the hint display time, the application's title and its top-level error
// handler.
#pragma once

#include <QSize>
#include <chrono>
#include <cstdint>
#include <exception>
#include <functional>
#include <string>

class QWidget;

namespace zarvin::platform {

// Milliseconds of a steady clock, wrapping at 2^32 like the system tick count.
std::uint32_t GetTickCount();

// Lets every pending window message be handled once.
void ProcessMessages();

// Sleeps in the event loop until a message arrives or the tick count reaches `tick`
// (at the very moment it does), then handles what is pending. Uses no CPU while
// waiting; returns at once when the tick count is already there.
void WaitForMessagesUntilTick(std::uint32_t tick);

// Sleeps in the event loop until a message arrives, then handles what is pending.
// Uses no CPU while waiting.
void WaitForMessages();

// Width and height of the primary screen in pixels, task bar included.
QSize ScreenSize();

// The hourglass cursor over every window of the application, or the default one.
void SetBusyCursor(bool busy);
bool BusyCursorShown();

// Minimises every visible window of the application; nothing if all already are.
void MinimizeApplication();

// How long a control's hint stays on the screen, in milliseconds.
void SetHintHidePause(int milliseconds);
int HintHidePause();

// The executable's name without folder and extension, first letter upper-case and
// the rest lower-case ("zarvin" gives "Zarvin").
std::string TitleFromExecutablePath(const std::string& path);
std::string ApplicationTitle();

// Whether the windowing system lets a program place its windows, keep one above the
// others and hand the activation to one of its windows. Wayland leaves all of that
// to the compositor: there these requests are skipped without a word.
bool ClientPlacesWindows();

// Makes `window` the active window, where the windowing system lets a program do so.
void ActivateWindow(QWidget& window);

// Calls `handler` once, from the event loop, `delay` after `window` (shown or about to
// be) is first exposed on the screen, that is once its contents can be seen. A window
// that is exposed already counts from now.
void WhenFirstExposed(QWidget& window, std::chrono::milliseconds delay,
                      std::function<void()> handler);

// Ends the application's message loop (the main window has closed).
void TerminateApplication();

// The top-level error handler: hands the failure's text to the handler installed
// with SetFailureHandler (the player's failure route); without one, shows the text
// followed by "." in a message box captioned with the application's title (stop
// icon, OK).
void HandleException(std::exception_ptr failure);
// Installs the handler for HandleException; nullptr restores the message box.
void SetFailureHandler(std::function<void(const std::string& text)> handler);

// Runs a handler that Qt calls; a failure it raises goes to the top-level handler
// instead of crossing the event loop.
template <class Handler>
void Guarded(Handler&& handler) noexcept {
    try {
        handler();
    } catch (...) {
        HandleException(std::current_exception());
    }
}

}  // namespace zarvin::platform
