#pragma once

#include "TempDir.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QLocale>
#include <QString>

#include <atomic>
#include <string>

// A temporary program folder with "Resources", for the framework and the controller, and the
// process-wide state they change (application names, default locale) put back after each test.
class BrandingFixture : public ::testing::Test {
protected:
    BrandingFixture() { QDir().mkpath(folder() + "/Resources"); }
    ~BrandingFixture() override {
        QCoreApplication::setOrganizationName(organisation_);
        QCoreApplication::setApplicationName(application_);
        QCoreApplication::setOrganizationDomain(domain_);
        QLocale::setDefault(locale_);
    }

    QString folder() const { return QString::fromStdString(dir_.path().string()); }
    // Writes `bytes` to `relative` below the program folder, making its folders.
    QString write(const QString& relative, const std::string& bytes) const {
        const QString path = folder() + '/' + relative;
        QDir().mkpath(QFileInfo(path).absolutePath());
        dir_.write(relative.toStdString(), bytes);
        return path;
    }
    // A branding file of `elements` (XML text) under the root "applicationstyle".
    static std::string style(const std::string& elements) {
        return "<?xml version=\"1.0\"?>\n<applicationstyle>" + elements + "</applicationstyle>\n";
    }
    // A prefdomain no other test uses, so each test has its own preference stores.
    static std::string uniqueDomain() {
        static std::atomic<int> counter{0};
        return "test" + std::to_string(QCoreApplication::applicationPid()) + "x" +
               std::to_string(counter++);
    }

private:
    TempDir dir_;
    QString organisation_ = QCoreApplication::organizationName();
    QString application_ = QCoreApplication::applicationName();
    QString domain_ = QCoreApplication::organizationDomain();
    QLocale locale_;
};
