/*
 * Builds the user interface in a fixed order: resources and QML types, then the facade, then the
 * engine with its context properties, and the main screen last. The application's intro signal is
 * connected to the facade early but sent only after the screen is loaded.
 */
#include "VelmorixStart.h"

#include "CppImageWidget.h"
#include "CppTargetIconProvider.h"
#include "CppZoomedArea.h"
#include "UiLog.h"
#include "VelmorixAssets.h"
#include "VelmorixQt.h"
#include "XmlListModel.h"
#include "zv_Application.h"
#include "zv_Settings.h"

#include <QQmlApplicationEngine>
#include <QQmlContext>
#include <QQmlEngine>
#include <QUrl>

std::unique_ptr<QQmlApplicationEngine> startVelmorix(zv_Application& application,
                                                     VelmorixQt& facade,
                                                     const QString& programPath) {
    // The screens live in this static library's resources, which the linker drops unless named.
    Q_INIT_RESOURCE(qml);
    // The types must be registered before the load below, because the screens' imports are
    // resolved while they are loaded.
    qmlRegisterType<CppZoomedArea>("CppZoomedArea", 1, 0, "CppZoomedArea");
    qmlRegisterType<CppImageWidget>("CppImage", 1, 0, "CppImageWidget");
    XmlListModel::registerQmlTypes();
    if (!loadVelmorixAssets())
        qCWarning(lcUi, "Velmorix: a font of the resources could not be registered");
    facade.init(programPath);
    QObject::connect(&application, &zv_Application::setShowIntroMessage, &facade,
                     &VelmorixQt::showIntroMenuActivated);

    auto engine = std::make_unique<QQmlApplicationEngine>();
    // The engine owns its image providers.
    engine->addImageProvider(QStringLiteral("targets"), new CppTargetIconProvider);
    QQmlContext* context = engine->rootContext();
    // The properties are set before loading, so the first evaluation of the bindings finds them.
    // The engine keeps plain pointers to the facade and its members.
    context->setContextProperty(QStringLiteral("VelmorixQt"), &facade);
    context->setContextProperty(QStringLiteral("props"), &facade.props);
    context->setContextProperty(QStringLiteral("allJobs"), &facade.allJobs);
    context->setContextProperty(QStringLiteral("allEnabledJobs"), &facade.allEnabledJobs);
    context->setContextProperty(QStringLiteral("allTargets"), &facade.allTargets);
    context->setContextProperty(QStringLiteral("allSets"), &facade.allSets);
    context->setContextProperty(QStringLiteral("allProfiles"), &facade.allProfiles);
    context->setContextProperty(QStringLiteral("currentJob"), &facade.currentJob);
    context->setContextProperty(QStringLiteral("qaPatchInfo"), &facade.qaPatchInfo);
    context->setContextProperty(QStringLiteral("qaColorPicker"), &facade.qaColorPicker);
    engine->load(QUrl(QStringLiteral("qrc:/qml/main.qml")));

    // Sent after the load, so that handlers in the screens exist. It reaches them through
    // showIntroMenuActivated, which passes it on as the facade's own signal.
    emit application.setShowIntroMessage(zv_Settings::instance()->getShowIntro());
    return engine;
}
