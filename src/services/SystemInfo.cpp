/*
 * Reads the system data once, in the constructor; the getters then return that snapshot.
 */
#include "SystemInfo.h"

#include <QRegularExpression>
#include <QSysInfo>

#include <algorithm>

SystemInfo::SystemInfo() : productName_(QSysInfo::prettyProductName()) {
    const QString kernel = QSysInfo::kernelVersion();
    // The second and third numbers are optional, so "6.1" gives 6, 1 and 0; a string with no
    // leading number gives three zeros, since toUInt on an empty capture yields 0.
    static const QRegularExpression numbers(QStringLiteral("^(\\d+)(?:\\.(\\d+))?(?:\\.(\\d+))?"));
    const QRegularExpressionMatch match = numbers.match(kernel);
    major_ = match.captured(1).toUInt();
    minor_ = match.captured(2).toUInt();
    build_ = match.captured(3).toUInt();
    is64Bit_ = QSysInfo::currentCpuArchitecture().contains(QLatin1String("64"));

    const std::wstring text =
        QStringLiteral("%1 (Build %2)\n").arg(kernel).arg(build_).toStdWString();
    const size_t length = std::min<size_t>(text.size(), kServicePackLength - 1);
    std::copy_n(text.begin(), length, servicePack_);
    servicePack_[length] = L'\0';
}

void SystemInfo::servicePack(wchar_t* out) const {
    if (!out)
        return;
    std::copy_n(servicePack_, kServicePackLength, out);
}
