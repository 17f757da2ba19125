#include "CppTargetIconProvider.h"

#include "UiLog.h"
#include "VelmorixQt.h"
#include "zv_Job.h"

#include <QDebug>
#include <QRegularExpression>
#include <QUrl>

namespace {

struct TargetIconId {
    QString jobName;
    int targetIndex = 0;
    // False when the index is a number that names no target: negative or beyond int.
    bool indexValid = true;
};

// The job name as the URL carried it: the engine hands the id over partly decoded, partly not.
QString decodedName(const QString& text) {
    return QUrl::fromPercentEncoding(text.toUtf8());
}

// Split at the last "."; text after it that is not a number asks for the first target.
TargetIconId parseId(const QString& id) {
    TargetIconId parsed;
    const int dot = id.lastIndexOf(QLatin1Char('.'));
    if (dot < 0) {
        parsed.jobName = decodedName(id);
        return parsed;
    }
    parsed.jobName = decodedName(id.left(dot));
    const QString indexText = id.mid(dot + 1);
    static const QRegularExpression number(QStringLiteral("^[+-]?[0-9]+$"));
    if (!number.match(indexText).hasMatch())
        return parsed;
    bool fits = false;
    const int index = indexText.toInt(&fits);
    // The job reads -1 as "the current target": an id names a target, never the current one.
    parsed.indexValid = fits && index >= 0;
    parsed.targetIndex = parsed.indexValid ? index : 0;
    return parsed;
}

} // namespace

CppTargetIconProvider::CppTargetIconProvider() : QQuickImageProvider(QQuickImageProvider::Pixmap) {}

QString CppTargetIconProvider::fallbackPicturePath() {
    return QStringLiteral(":/images/wrong-image.png");
}

QString CppTargetIconProvider::pictureUrl(const QString& jobName, int targetIndex) {
    return QStringLiteral("image://targets/") + QString::fromLatin1(QUrl::toPercentEncoding(jobName)) +
           QLatin1Char('.') + QString::number(targetIndex);
}

QPixmap CppTargetIconProvider::requestPixmap(const QString& id, QSize* size, const QSize&) {
    if (size)
        *size = QSize(100, 50);
    const TargetIconId parsed = parseId(id);
    const VelmorixQt* facade = VelmorixQt::instance();
    const zv_Job* job = !parsed.jobName.isEmpty() && parsed.indexValid && facade
                            ? facade->findJob(parsed.jobName)
                            : nullptr;
    // The job being made, or just saved under its name, is not listed yet: the screens ask for
    // its pictures all the same, and a fallback once shown stays in their cache.
    if (!job && !parsed.jobName.isEmpty() && parsed.indexValid && facade) {
        if (facade->currentJob.value(QStringLiteral("name")).toString() == parsed.jobName)
            job = facade->workingJob();
    }
    QPixmap pixmap;
    if (job) {
        pixmap = job->getTargetPixmap(parsed.targetIndex);
    } else {
        qCWarning(lcUi) << "CppTargetIconProvider: no target picture for" << id;
        pixmap.load(fallbackPicturePath());
    }
    if (size)
        *size = pixmap.size();
    return pixmap;
}
