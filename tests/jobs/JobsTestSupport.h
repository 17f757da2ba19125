#pragma once

#include "ExternalTool.h"
#include "ScopedEnv.h"
#include "TempDir.h"
#include "zv_Application.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QDomDocument>
#include <QFile>
#include <QString>

#include <memory>
#include <string>

// The program's data folders inside a private home folder, for the life of the object.
class TemplatesHome {
public:
    TemplatesHome()
        : home_("HOME", dir_.path().c_str()),
          config_("XDG_CONFIG_HOME", (dir_.path() / ".config").c_str()),
          documents_("XDG_DOCUMENTS_DIR", nullptr) {
        QDir().mkpath(templates());
    }
    QString templates() const { return zv_Application::getTemplatesPath(); }
    const TempDir& dir() const { return dir_; }

private:
    TempDir dir_;
    ScopedEnv home_;
    ScopedEnv config_;
    ScopedEnv documents_;
};

inline void writeText(const QString& path, const QByteArray& bytes) {
    QDir().mkpath(path.left(path.lastIndexOf('/')));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate)) << path.toStdString();
    file.write(bytes);
}

inline QByteArray readBytes(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The block inside a root element, parsed; the first element below the root.
inline QDomElement parsedBlock(const QString& block, QDomDocument& document) {
    QString error;
    EXPECT_TRUE(document.setContent("<root>" + block + "</root>", &error))
        << error.toStdString() << "\n"
        << block.toStdString();
    return document.documentElement().firstChildElement();
}

// libxml2's xmllint, a parser nobody here wrote, must accept the text (wrapped in a root
// element when it is a block of elements) as well-formed UTF-8 XML.
inline void expectXmllintAccepts(const QString& text, bool wrap) {
    if (!ExternalTool::available("xmllint"))
        GTEST_SKIP() << "xmllint (libxml2-utils) is not installed";
    TempDir dir;
    const std::string path = dir.file("text.xml");
    const QString document = wrap ? "<root>" + text + "</root>" : text;
    writeText(QString::fromStdString(path), document.toUtf8());
    int status = 0;
    const std::string output =
        ExternalTool::run("xmllint --noout " + ExternalTool::quote(path) + " 2>&1", &status);
    EXPECT_EQ(status, 0) << output << "\n" << text.toStdString();
}
