#pragma once

#include "MessageLog.h"
#include "ScopedEnv.h"
#include "TempDir.h"

#include "VelmorixQt.h"
#include "VelmorixStart.h"
#include "zv_Application.h"
#include "zv_Settings.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QQmlApplicationEngine>
#include <QSettings>

#include <lcms2.h>

#include <memory>

// Writes an input-class profile with the given description to `path`; false when it failed.
inline bool writeInputProfile(const QString& path, const char* description) {
    cmsHPROFILE profile = cmsCreate_sRGBProfile();
    cmsSetDeviceClass(profile, cmsSigInputClass);
    cmsMLU* text = cmsMLUalloc(nullptr, 1);
    cmsMLUsetASCII(text, "en", "US", description);
    cmsWriteTag(profile, cmsSigProfileDescriptionTag, text);
    cmsMLUfree(text);
    const bool saved = cmsSaveProfileToFile(profile, QFile::encodeName(path).constData());
    cmsCloseProfile(profile);
    return saved;
}

// A fresh home per test: its own documents (the jobs folder) and an empty settings store.
class FacadeTest : public ::testing::Test {
protected:
    FacadeTest() {
        zv_Settings::destroy();
        QSettings().clear();
    }
    ~FacadeTest() override {
        facade.reset();
        zv_Settings::destroy();
        QSettings().clear();
    }

    // Copies the fixture job file `fixture` into the jobs folder as `name`.xml.
    void addJob(const QString& name, const QString& fixture = QStringLiteral("Studio 5.xml")) {
        QDir().mkpath(zv_Application::getJobsPath());
        ASSERT_TRUE(QFile::copy(QStringLiteral(VELMOR_FIXTURE_DIR "/jobs/") + fixture,
                                jobPath(name)));
    }
    // The fixture's job with its 24-patch chart only, making a camera profile (no Capture One
    // film curve).
    void addCameraJob(const QString& name) {
        QByteArray text = readAll(QStringLiteral(VELMOR_FIXTURE_DIR "/jobs/Studio 5.xml"));
        text.replace("<Job_IsC1InsteadOfDCP>true", "<Job_IsC1InsteadOfDCP>false");
        const int second = text.indexOf("<targetdescription>", text.indexOf("</targetdescription>"));
        ASSERT_GT(second, 0);
        text.remove(second, text.indexOf("</targetdescription>", second) + 20 - second);
        QDir().mkpath(zv_Application::getJobsPath());
        QFile file(jobPath(name));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(text);
    }
    static QString jobPath(const QString& name) {
        return zv_Application::getJobsPath() + QLatin1Char('/') + name + QLatin1String(".xml");
    }
    VelmorixQt& start() {
        facade = std::make_unique<VelmorixQt>();
        facade->init(QString());
        return *facade;
    }
    // The facade started as the program starts it, screens loaded, with the program's own
    // command line unless one is given; null without the program's application object.
    std::unique_ptr<QQmlApplicationEngine> startProgram(const QStringList& commandLine = {}) {
        auto* application = qobject_cast<zv_Application*>(QCoreApplication::instance());
        if (!application) {
            ADD_FAILURE() << "the tests run without the program's application object";
            return nullptr;
        }
        facade = std::make_unique<VelmorixQt>();
        if (!commandLine.isEmpty())
            facade->setCommandLine(commandLine);
        return startVelmorix(*application, *facade, QString());
    }
    static QByteArray readAll(const QString& path) {
        QFile file(path);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
    }
    // True when xmllint accepts the file; skips the test loudly without the tool.
    static bool xmllintAccepts(const QString& path) {
        QProcess lint;
        lint.start(QStringLiteral("xmllint"), {QStringLiteral("--noout"), path});
        if (!lint.waitForStarted())
            return false;
        lint.waitForFinished();
        return lint.exitStatus() == QProcess::NormalExit && lint.exitCode() == 0;
    }
    QString alert(const char* kind) const {
        return facade->currentJob.value(QStringLiteral("alert%1Title").arg(kind)).toString();
    }

    TempDir home;
    ScopedEnv homeEnv{"HOME", home.path().c_str()};
    std::unique_ptr<VelmorixQt> facade;
};
