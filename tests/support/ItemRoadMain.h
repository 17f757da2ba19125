#pragma once

#include "PrivateHome.h"

#include "kRYN_XmlSettings.h"
#include "zv_Application.h"

#include <gtest/gtest.h>

#include <QByteArray>

// The main of a program of item roads: off-screen Qt over a private home, the settings format
// and the program's application object, then every test.
inline int runItemRoadTests(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    qputenv("QT_QUICK_BACKEND", "software");
    PrivateHome home;
    kRYN_xmlSettingsFormat();
    zv_Application application(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
