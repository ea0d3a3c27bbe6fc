#include "window_manager.h"

#include <xcb/xcb.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <optional>

namespace rivarad::office {

namespace {

// The states of a window in the WM_STATE property the window manager keeps on it.
constexpr std::uint32_t kNormalState = 1;
constexpr std::uint32_t kIconicState = 3;

struct ConnectionCloser {
    void operator()(xcb_connection_t* connection) const { xcb_disconnect(connection); }
};
using XConnection = std::unique_ptr<xcb_connection_t, ConnectionCloser>;

struct FreeDeleter {
    void operator()(void* p) const { std::free(p); }
};
template <typename T>
using Reply = std::unique_ptr<T, FreeDeleter>;

XConnection Connect(xcb_screen_t** screen) {
    if (std::getenv("DISPLAY") == nullptr) {
        return nullptr;
    }
    int screenNumber = 0;
    XConnection connection(xcb_connect(nullptr, &screenNumber));
    if (!connection || xcb_connection_has_error(connection.get()) != 0) {
        return nullptr;
    }
    auto roots = xcb_setup_roots_iterator(xcb_get_setup(connection.get()));
    for (int i = 0; i < screenNumber && roots.rem > 0; ++i) {
        xcb_screen_next(&roots);
    }
    if (roots.rem <= 0) {
        return nullptr;
    }
    *screen = roots.data;
    return connection;
}

std::optional<xcb_atom_t> Atom(xcb_connection_t* connection, const char* name) {
    Reply<xcb_intern_atom_reply_t> reply(xcb_intern_atom_reply(
        connection,
        xcb_intern_atom(connection, 0, static_cast<std::uint16_t>(std::strlen(name)), name),
        nullptr));
    if (!reply) {
        return std::nullopt;
    }
    return reply->atom;
}

// The window's WM_STATE as its window manager set it; none for a window that is not there, or
// that no window manager looks after (on another display, or not shown yet).
std::optional<std::uint32_t> WmState(xcb_connection_t* connection, xcb_window_t window,
                                     xcb_atom_t wmState) {
    Reply<xcb_get_property_reply_t> reply(xcb_get_property_reply(
        connection, xcb_get_property(connection, 0, window, wmState, wmState, 0, 2), nullptr));
    if (!reply || reply->format != 32 || xcb_get_property_value_length(reply.get()) < 4) {
        return std::nullopt;
    }
    return *static_cast<const std::uint32_t*>(xcb_get_property_value(reply.get()));
}

// Waits until the server has handled every request sent; false when the connection broke.
bool Flushed(xcb_connection_t* connection) {
    Reply<xcb_get_input_focus_reply_t> reply(
        xcb_get_input_focus_reply(connection, xcb_get_input_focus(connection), nullptr));
    return reply != nullptr && xcb_connection_has_error(connection) == 0;
}

}  // namespace

// The request a client makes to have its window iconified (as Xlib's XIconifyWindow): a
// WM_CHANGE_STATE message to the root window, which only the window manager receives.
bool MinimizeThroughWindowManager(std::uint32_t window) {
    xcb_screen_t* screen = nullptr;
    XConnection connection = Connect(&screen);
    if (!connection) {
        return false;
    }
    const auto wmState = Atom(connection.get(), "WM_STATE");
    const auto changeState = Atom(connection.get(), "WM_CHANGE_STATE");
    if (!wmState || !changeState ||
        WmState(connection.get(), window, *wmState) != std::optional(kNormalState)) {
        return false;
    }
    xcb_client_message_event_t message{};
    message.response_type = XCB_CLIENT_MESSAGE;
    message.format = 32;
    message.window = window;
    message.type = *changeState;
    message.data.data32[0] = kIconicState;
    xcb_send_event(connection.get(), 0, screen->root,
                   XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                   reinterpret_cast<const char*>(&message));
    return Flushed(connection.get());
}

// A minimized window is restored by mapping it again: the window manager gives it back its
// place, its size and its maximized state.
bool RestoreThroughWindowManager(std::uint32_t window) {
    xcb_screen_t* screen = nullptr;
    XConnection connection = Connect(&screen);
    if (!connection) {
        return false;
    }
    const auto wmState = Atom(connection.get(), "WM_STATE");
    if (!wmState || WmState(connection.get(), window, *wmState) != std::optional(kIconicState)) {
        return false;
    }
    xcb_map_window(connection.get(), window);
    return Flushed(connection.get());
}

}  // namespace rivarad::office
