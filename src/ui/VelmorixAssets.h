#pragma once

// Makes the resources' pictures and fonts available to the screens and items: links the
// "velmor_assets" resources in, registers every font under ":/assets/fonts/" and sets "Georgia",
// which the screens ask for and Debian does not ship, to "DejaVu Serif". Needs the application
// object; the fonts are registered on the first call only. False when a font could not be
// registered (the screens then fall back to system fonts).
bool loadVelmorixAssets();
