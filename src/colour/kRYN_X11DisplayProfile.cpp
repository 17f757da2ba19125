/*
 * Opens its own connection to the X server, finds the default screen's root window and reads the
 * profile property from it piece by piece. Each request waits for its reply before the next step
 * uses it. Smart pointers release the connection and the replies on every return path, and a step
 * that fails yields an empty array.
 */
#include "kRYN_X11DisplayProfile.h"

#include <QGuiApplication>

#include <xcb/xcb.h>

#include <cstdlib>
#include <memory>

namespace {

// xcb_connect returns an object even when connecting fails, and that one has to be disconnected
// too.
struct ConnectionCloser {
    void operator()(xcb_connection_t* c) const { xcb_disconnect(c); }
};

// Profiles are a few kilobytes to a few megabytes; this bounds what a broken server can make us
// allocate.
constexpr uint32_t maxProfileBytes = 64u << 20;
// Property lengths are requested in 32-bit units, so one request fetches at most 1 MiB.
constexpr uint32_t chunkWords = 1u << 18;

// The returned screen points into the connection's setup data and is valid only while the
// connection is open.
xcb_screen_t* screenOf(xcb_connection_t* connection, int number) {
    xcb_screen_iterator_t it = xcb_setup_roots_iterator(xcb_get_setup(connection));
    for (int i = 0; it.rem > 0; ++i, xcb_screen_next(&it))
        if (i == number)
            return it.data;
    return nullptr;
}

} // namespace

QByteArray kRYN_X11DisplayProfile::rootWindowProfile() {
    if (qGuiApp && QGuiApplication::platformName() != QLatin1String("xcb"))
        return {};
    const char* display = std::getenv("DISPLAY");
    if (!display || !*display)
        return {};
    int screenNumber = 0;
    std::unique_ptr<xcb_connection_t, ConnectionCloser> connection(
        xcb_connect(display, &screenNumber));
    if (xcb_connection_has_error(connection.get()))
        return {};
    xcb_screen_t* screen = screenOf(connection.get(), screenNumber);
    if (!screen)
        return {};

    static const char atomName[] = "_ICC_PROFILE";
    // The argument 1 asks for an existing atom only: if no client has ever made it, the reply is
    // XCB_ATOM_NONE and nothing is created on the server.
    std::unique_ptr<xcb_intern_atom_reply_t, decltype(&std::free)> atom(
        xcb_intern_atom_reply(connection.get(),
                              xcb_intern_atom(connection.get(), 1, sizeof atomName - 1, atomName),
                              nullptr),
        &std::free);
    if (!atom || atom->atom == XCB_ATOM_NONE)
        return {};

    QByteArray bytes;
    uint32_t offsetWords = 0;
    for (;;) {
        std::unique_ptr<xcb_get_property_reply_t, decltype(&std::free)> reply(
            xcb_get_property_reply(connection.get(),
                                   xcb_get_property(connection.get(), 0, screen->root, atom->atom,
                                                    XCB_ATOM_ANY, offsetWords, chunkWords),
                                   nullptr),
            &std::free);
        // An unset property is reported with format 0, so this also covers a missing profile.
        if (!reply || reply->format != 8)
            return {};
        const int length = xcb_get_property_value_length(reply.get());
        if (length < 0 || uint32_t(bytes.size()) + uint32_t(length) > maxProfileBytes)
            return {};
        bytes.append(static_cast<const char*>(xcb_get_property_value(reply.get())), length);
        // The empty-reply test ends the loop even if the server keeps reporting bytes left.
        if (reply->bytes_after == 0 || length == 0)
            break;
        // Offsets count words too. Data remains only after a full piece, so the division is exact:
        // a 2.5 MiB profile is read at offsets 0, 262144 and 524288.
        offsetWords += uint32_t(length) / 4;
    }
    return bytes;
}
