#pragma once

#include <QGuiApplication>
#include <QtGlobal>

#include <tiffio.h>

// Images hold pixmaps, and pixmaps, even null ones, need a QGuiApplication: the first call makes
// one that lives to the end of the process, later calls do nothing. libtiff's messages for every
// broken file would slow the run down, so they are silenced.
inline void startFuzzGuiApplication(const char* programName) {
    static int argc = 1;
    static char* argv[] = {const_cast<char*>(programName), nullptr};
    static QGuiApplication* application = nullptr;
    if (application)
        return;
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    application = new QGuiApplication(argc, argv);
    TIFFSetErrorHandler(nullptr);
    TIFFSetWarningHandler(nullptr);
}
