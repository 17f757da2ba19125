#pragma once

#include <QByteArray>

// Reads the display profile that colour-managed X11 desktops publish in the root window's
// _ICC_PROFILE property. Talks to the X server named by DISPLAY directly, so it answers even
// before (or without) a Qt window.
class kRYN_X11DisplayProfile {
public:
    // The property's bytes for the default screen; empty when it is unset, when there is no X
    // server, or when the running Qt application draws through another platform (offscreen,
    // Wayland), whose screen the X server does not describe.
    static QByteArray rootWindowProfile();
};
