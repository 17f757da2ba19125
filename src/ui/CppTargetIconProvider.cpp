#include "CppTargetIconProvider.h"

#include "UiLog.h"
#include "VelmorixQt.h"
#include "zv_Job.h"

#include <QDebug>
#include <QRegularExpression>
#include <QUrl>

#include <algorithm>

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

const QString kWorkingJobPrefix = QStringLiteral("current/");

// The picture of the working job's target `name`, at `index` when it stands there (clones share
// their chart's picture); a null pixmap when the job holds no such chart.
QPixmap workingTargetPixmap(const zv_Job& job, int index, const QString& name) {
    const zv_targetInfoList& targets = job.targetInfos();
    if (index < 0 || index >= targets.size() || targets.at(index)->name != name) {
        const auto named =
            std::find_if(targets.begin(), targets.end(),
                         [&name](const zv_targetInfo* t) { return t->name == name; });
        if (named == targets.end())
            return QPixmap();
        index = int(named - targets.begin());
    }
    return job.getTargetPixmap(index);
}

// "current/<index>/<name>": the index and the encoded chart name of a target of the job being
// worked on, however it is named and whether or not it is saved yet.
QPixmap workingJobPicture(const zv_Job& job, const QString& id) {
    const QStringList parts = id.mid(kWorkingJobPrefix.size()).split(QLatin1Char('/'));
    if (parts.size() != 2)
        return QPixmap();
    bool isNumber = false;
    const int index = parts.at(0).toInt(&isNumber);
    if (!isNumber)
        return QPixmap();
    return workingTargetPixmap(job, index, decodedName(parts.at(1)));
}

} // namespace

CppTargetIconProvider::CppTargetIconProvider() : QQuickImageProvider(QQuickImageProvider::Pixmap) {}

QString CppTargetIconProvider::fallbackPicturePath() {
    return QStringLiteral(":/images/wrong-image.png");
}

QString CppTargetIconProvider::workingJobPictureUrl(const QString& targetName, int targetIndex) {
    return QStringLiteral("image://targets/") + kWorkingJobPrefix + QString::number(targetIndex) +
           QLatin1Char('/') + QString::fromLatin1(QUrl::toPercentEncoding(targetName));
}

QPixmap CppTargetIconProvider::requestPixmap(const QString& id, QSize* size, const QSize&) {
    if (size)
        *size = QSize(100, 50);
    QPixmap pixmap;
    const VelmorixQt* facade = VelmorixQt::instance();
    if (id.startsWith(kWorkingJobPrefix)) {
        if (facade)
            pixmap = workingJobPicture(*facade->workingJob(), id);
    } else {
        const TargetIconId parsed = parseId(id);
        const zv_Job* job = !parsed.jobName.isEmpty() && parsed.indexValid && facade
                                ? facade->findJob(parsed.jobName)
                                : nullptr;
        if (job)
            pixmap = job->getTargetPixmap(parsed.targetIndex);
    }
    if (pixmap.isNull()) {
        qCWarning(lcUi) << "CppTargetIconProvider: no target picture for" << id;
        pixmap.load(fallbackPicturePath());
    }
    if (size)
        *size = pixmap.size();
    return pixmap;
}
