#pragma once

#include <lcms2.h>

#include <QString>
#include <QStringList>

#include <string>

// The data rows of an ICC profile's 'targ' tag: the measurement data the engine was given, as it
// embeds them in the profile (one patch a row). Empty when the profile does not open or has none.
inline QStringList embeddedMeasurementRows(const QString& path) {
    cmsHPROFILE profile = cmsOpenProfileFromFile(path.toLocal8Bit().constData(), "r");
    if (!profile)
        return {};
    QStringList rows;
    if (const auto* text = static_cast<const cmsMLU*>(cmsReadTag(profile, cmsSigCharTargetTag))) {
        const cmsUInt32Number size = cmsMLUgetASCII(text, "en", "US", nullptr, 0);
        std::string bytes(size, '\0');
        cmsMLUgetASCII(text, "en", "US", bytes.data(), size);
        const QString all = QString::fromLatin1(bytes.c_str());
        const QString begin = QStringLiteral("\nBEGIN_DATA\n");
        const int first = all.indexOf(begin);
        const int end = all.indexOf(QLatin1String("\nEND_DATA"), first + 1);
        if (first >= 0 && end > first)
            rows = all.mid(first + begin.size(), end - first - begin.size()).split(QLatin1Char('\n'));
    }
    cmsCloseProfile(profile);
    return rows;
}
