// Every test makes and ends its own application. Qt's offscreen platform leaves its screen objects
// behind when the application goes away, and fontconfig keeps its caches to the end of the
// process; that is their affair, not a fault of the code under test.
extern "C" const char* __lsan_default_suppressions() {
    return "leak:libqoffscreen.so\nleak:QScreen::QScreen\nleak:QPlatformScreen::QPlatformScreen\n"
           "leak:QWindowSystemInterface::handleScreenAdded\nleak:libfontconfig.so\n";
}
