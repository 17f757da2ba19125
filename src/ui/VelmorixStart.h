#pragma once

#include <QString>

#include <memory>

class QQmlApplicationEngine;
class VelmorixQt;
class zv_Application;

// Brings up the screens once the application object and the framework exist: the facade's
// initialisation, the QML engine with the facade and its maps as context properties, the first
// screen, and the intro message. The engine is the caller's; it must go before the facade.
std::unique_ptr<QQmlApplicationEngine> startVelmorix(zv_Application& application,
                                                     VelmorixQt& facade,
                                                     const QString& programPath);
