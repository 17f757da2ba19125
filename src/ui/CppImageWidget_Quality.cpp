/*
 * Measures how closely a profile renders the shots of the chart and turns the colour differences
 * into figures, marks on the patches and a PDF report. evaluateProfile gives the profile to the
 * grid item, visits the targets, adds their histograms up in statistics_ and ends in
 * catchStatistics or showNoFigures, which both announce the change. currentStatistics_ points into
 * statistics_ and feeds the slider's limit, so the two have to be changed together. The report
 * takes its numbers from the same grid item.
 */
#include "CppImageWidget.h"

#include "CppImageWidget_Private.h"
#include "DeltaEHistogram.h"
#include "UiLog.h"
#include "kRYN_CameraProfiles.h"
#include "kRYN_ColorFactories.h"
#include "kRYN_ColorProfileIF.h"
#include "zv_Application.h"
#include "zv_ImagePatchGridWidget.h"
#include "zv_Job.h"
#include "zv_Report.h"
#include "zv_Settings.h"
#include "zv_jobExpertSettingsIF.h"

#include <QDebug>
#include <QDesktopServices>
#include <QFileDialog>
#include <QFileInfo>
#include <QStandardPaths>
#include <QUrl>

#include <algorithm>

namespace {

// The camera illuminant setting that takes two shots: the first at D65, the others under A.
constexpr int kTwoIlluminants = 1;

} // namespace

// Without figures the mean is 0.0, which would pass any positive threshold, so hasFigures_ is
// asked first. A mean equal to the threshold passes.
bool CppImageWidget::deltaEIsGood() const {
    return hasFigures_ && meanDeltaE_ <= zv_Settings::instance()->getOverallDeltaEThreshold();
}

bool CppImageWidget::isRawDcpJob() const {
    const zv_Job* job = boundJob();
    return job && job->areAllChartImagesRaw() && !job->isC1InsteadOfDCP();
}

// The pointer is reset first because it refers to a histogram that statistics_ owns. The texts and
// hasFigures_ stay as they are until catchStatistics or showNoFigures replaces them.
void CppImageWidget::clearStatistics() {
    currentStatistics_ = nullptr;
    statistics_.clear();
}

// Returns whether the grid item now shows the photo through a profile. When the path is empty or
// the file cannot be opened, the former profile is removed, so that no colours of an earlier
// choice stay on screen.
bool CppImageWidget::setDisplayProfileFromFile(const QString& profilePath) {
    if (!gridItem_)
        return false;
    if (profilePath.isEmpty()) {
        gridItem_->clearImageProfile();
        return false;
    }
    QString path = profilePath;
    const zv_Job* job = boundJob();
    if (isRawDcpJob() || (job && job->isChartFileDCPData())) {
        // The camera profile of the same base name is preferred: for "/x/Cam.icc" it is "Cam.dcp"
        // in the camera profile folder. If that file does not exist, the path given is opened.
        const QString dcp = kRYN_getCameraProfileFolder() + QLatin1Char('/') +
                            QFileInfo(profilePath).completeBaseName() + QStringLiteral(".dcp");
        if (QFileInfo::exists(dcp))
            path = dcp;
    }
    // The profile is owned here and deleted on return, so the plain pointer handed to the grid
    // item is good only for the length of that call.
    std::unique_ptr<kRYN_ColorProfileIF> profile(kRYN_openColorProfile(path));
    if (profile)
        gridItem_->setImageProfile(profile.get());
    else
        gridItem_->clearImageProfile();
    return profile != nullptr;
}

// An empty path is allowed: it removes the profile and shows a hint to choose one. The path is
// remembered before anything is opened, so it is kept even for a profile that cannot be read.
void CppImageWidget::evaluateProfile(const QString& profilePath) {
    // The kind of a profile just made is noted again once it is evaluated.
    kindNote_.clear();
    evaluatedProfilePath_ = profilePath;
    const bool profiled = setDisplayProfileFromFile(profilePath);
    if (gridItem_)
        gridItem_->setDeltaColorsEnabled(profiled);
    zv_Job* job = boundJob();
    VelmorixQt* owner = facade();
    if (!job || !owner)
        return;
    clearStatistics();
    // Without a profile the photos are compared with nothing: any figure would be made up.
    if (!profiled) {
        showNoFigures(profilePath.isEmpty()
                          ? QStringLiteral("Nothing to compare: choose a profile under "
                                           "COMPARE PROFILE.")
                          : QStringLiteral("Nothing to compare: the profile \"%1\" could not "
                                           "be read.")
                                .arg(QFileInfo(profilePath).fileName()));
        return;
    }
    const bool twoIlluminants =
        job->getExpertSettings()->getCameraIlluminantEnum() == kTwoIlluminants;
    const int targets = job->targetInfos().size();
    for (int i = 0; i < targets; ++i) {
        if (!job->targetInfos().at(i))
            continue;
        // With two illuminants the first target forms group 0 and all later ones group 1, so three
        // targets go to 0, 1, 1. Otherwise all share group 0. loadShot picks the set by the same
        // numbering.
        const size_t group = twoIlluminants && i > 0 ? 1 : 0;
        // If the first target was skipped as null, group 1 is needed while the list is still
        // empty; the loop then adds both slots, so the index keeps its meaning.
        while (statistics_.size() <= group)
            statistics_.push_back(std::make_unique<Histogram>());
        // The statistics are read after the selection because the grid item holds those of the
        // target being shown.
        owner->selectTarget4Profiling(i);
        const Histogram* measured = gridItem_ ? gridItem_->getStatistics() : nullptr;
        if (!measured || measured->isEmpty())
            continue;
        Histogram& sum = *statistics_[group];
        // Counts of the same difference add up: 3 patches in one target and 2 in another make 5.
        // The mean and the quantiles are thus weighted by patches, not by targets.
        for (auto it = measured->constBegin(); it != measured->constEnd(); ++it)
            sum[it.key()] += it.value();
    }
    // A group without patches becomes null but keeps its place, so that index 1 still stands for
    // the second illuminant. Users of statistics_ therefore have to test for null.
    for (auto& set : statistics_) {
        if (set && set->isEmpty())
            set.reset();
    }
    currentStatistics_ = statistics_.empty() ? nullptr : statistics_.front().get();
    if (currentStatistics_)
        catchStatistics(histogramQuantile(*currentStatistics_, 0.1),
                        histogramMean(*currentStatistics_),
                        histogramQuantile(*currentStatistics_, 0.9));
    else
        showNoFigures(QStringLiteral("No patch could be measured through the profile \"%1\".")
                          .arg(QFileInfo(profilePath).fileName()));
    // The loop leaves the last target it visited selected; the view goes back to the first.
    if (targets > 0 && job->targetInfos().first())
        owner->selectTarget4Profiling(0);
}

// The slider's position is a share of the patches: at 0.9 the limit is the difference that 90% of
// them do not exceed. Without statistics the value shown is empty.
void CppImageWidget::applySliderLimit() {
    const double q = currentStatistics_ ? histogramQuantile(*currentStatistics_, qaSliderValue_)
                                        : 0.0;
    if (gridItem_) {
        // At the ends of the slider no patch, or every patch, is marked.
        const double d = qaSliderValue_ <= 0.0 ? -0.05 : qaSliderValue_ >= 1.0 ? 0.05 : 0.0;
        // At position 1 with a largest difference of 3.2 the limit is 3.25; at position 0 with
        // 0.02 it would be -0.03 and is held at 0. The value shown to the user is the quantile
        // without this shift.
        gridItem_->setDeltaColorsLimitForShow(std::max(q + d, 0.0));
        // A new limit switches every class on in the grid item; a class the user switched off
        // stays off, as its toggle says.
        gridItem_->setGreenDeltaColorsEnabled(greenDelta_);
        gridItem_->setYellowDeltaColorsEnabled(yellowDelta_);
        gridItem_->setRedDeltaColorsEnabled(redDelta_);
    }
    deltaEValue_ = currentStatistics_ ? QString::number(q, 'f', 1) : QString();
}

// currentStatistics_ has to point to the set these figures come from before the call, because the
// slider's limit is worked out from it anew. loadShot calls this too when it changes to the set of
// another illuminant.
void CppImageWidget::catchStatistics(double p10, double mean, double p90) {
    applySliderLimit();
    const QString metric =
        job_ ? job_->getExpertSettings()->getProfileOptimization() : QString();
    deltaLabel_ = job_ ? metric + QLatin1Char(':') : QStringLiteral("ΔE:");
    meanDeltaE_ = mean;
    hasFigures_ = true;
    deltaENote_.clear();
    const QString basis = figuresBasis();
    // Gives two lines, for example "10%/mean/90% ΔE: 0.6 / 1.4 / 2.9" and below it the metric in
    // brackets, followed by the basis of the figures if there is one.
    deltaEStatistics_ =
        QStringLiteral("10%/mean/90% ΔE:") + QLatin1Char(' ') + QString::number(p10, 'f', 1) +
        QStringLiteral(" / ") + QString::number(mean, 'f', 1) + QStringLiteral(" / ") +
        QString::number(p90, 'f', 1) + QLatin1Char('\n') + QLatin1Char('(') + metric +
        (basis.isEmpty() ? QString() : QStringLiteral(", ") + basis) + QLatin1Char(')');
    emit signalDeltaEChanged();
}

// The counterpart of catchStatistics: it empties what that one fills and puts the reason in its
// place, so that figures and note are never shown together.
void CppImageWidget::showNoFigures(const QString& note) {
    hasFigures_ = false;
    meanDeltaE_ = 0.0;
    deltaEValue_.clear();
    deltaLabel_.clear();
    deltaEStatistics_.clear();
    deltaENote_ = note;
    emit signalDeltaEChanged();
}

void CppImageWidget::qaSliderChanged(double value) {
    qCDebug(lcUi) << "qaSliderChanged=" << value;
    qaSliderValue_ = value;
    applySliderLimit();
    emit signalDeltaEChanged();
}

// Nothing is measured again: deltaEIsGood reads the threshold at each call, so a repaint and the
// signal are enough.
void CppImageWidget::catchDeltaEThresholdsChanged() {
    if (gridItem_) {
        // While suspended the repaint waits for the end of the orientation search.
        gridItem_->requestRepaint();
    }
    emit signalDeltaEChanged();
}

// Shows the shot through a profile of its own: the chart file itself if it is an ICC file,
// otherwise the profile embedded in the image. The embedded one is passed over when the job has a
// transfer function. If none can be opened, the image is shown without a profile.
void CppImageWidget::applyChartImageProfile() {
    if (!gridItem_)
        return;
    zv_Job* job = boundJob();
    if (!job) {
        gridItem_->clearImageProfile();
        return;
    }
    std::unique_ptr<kRYN_ColorProfileIF> profile;
    if (job->isChartFileICC()) {
        profile.reset(kRYN_openColorProfile(job->getChartImagePath(job->getCurrentTargetIndex())));
    } else if (!job->hasTransferFunction()) {
        const QByteArray& embedded = job->getChartImageProfileBytes();
        if (!embedded.isEmpty())
            profile.reset(kRYN_openColorProfileFromData(embedded));
    }
    if (!profile) {
        gridItem_->clearImageProfile();
        return;
    }
    // Slider and limit are set together, as applySliderLimit is not called here: the slider stands
    // at its end and the limit of 1000 is far above usual colour differences, so no patch is left
    // out.
    qaSliderValue_ = 1.0;
    gridItem_->setDeltaColorsLimitForShow(1000.0);
    // Every class is marked again, and the toggles say so.
    setGreenDeltaChecked(true);
    setYellowDeltaChecked(true);
    setRedDeltaChecked(true);
    gridItem_->setImageProfile(profile.get());
}

void CppImageWidget::writeReport() {
    const QString folder = zv_Application::firstExistingFolder(
        {zv_Application::getDesktopPath(),
         QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation),
         zv_Application::getHomePath()});
    const QString suggested = folder + QLatin1Char('/') +
                              (job_ ? job_->getProfileName() : QString()) + QLatin1String(".pdf");
    // A name typed without ending gets ".pdf" from the dialogue itself, which then also asks
    // before replacing a file of the completed name.
    QFileDialog dialog(nullptr, QStringLiteral("PDF Report File Name"), suggested,
                       QStringLiteral("PDF Documents (*.pdf)"));
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setDefaultSuffix(QStringLiteral("pdf"));
    dialog.selectFile(suggested);
    // A cancelled dialogue and an empty selection both give an empty string, so the one test below
    // covers both.
    const QString chosen =
        dialog.exec() == QDialog::Accepted ? dialog.selectedFiles().value(0) : QString();
    if (!chosen.isEmpty() && gridItem_)
        writeReportTo(chosen);
}

// The notes are appended to the profile type in a fixed order, giving "type - kind note - figures
// basis"; an empty note leaves no dash behind.
zv_ReportStatistics CppImageWidget::reportStatistics() const {
    if (!gridItem_)
        return zv_ReportStatistics();
    zv_ReportStatistics statistics = gridItem_->reportStatistics();
    if (!kindNote_.isEmpty())
        statistics.profileTypeText += QStringLiteral(" - ") + kindNote_;
    if (const QString basis = figuresBasis(); !basis.isEmpty())
        statistics.profileTypeText += QStringLiteral(" - ") + tr("figures %1").arg(basis);
    return statistics;
}

// Returns true only when the PDF has been written. A missing grid item or an empty path gives
// false without a message; a failed write is also shown to the user.
bool CppImageWidget::writeReportTo(const QString& path) {
    if (!gridItem_ || path.isEmpty())
        return false;
    zv_Report report;
    report.setStatistics(reportStatistics());
    if (!report.writePdf(path)) {
        // Nothing is shown for a report that is not there.
        if (VelmorixQt* owner = facade())
            owner->alertCritical(QStringLiteral("Could not write the report"), path);
        return false;
    }
    showInExplorer(path);
    return true;
}

void CppImageWidget::showInExplorer(const QString& path) {
    if (path.isEmpty())
        return;
    // The folder that holds the file, then the file in the system's viewer.
    QDesktopServices::openUrl(QUrl::fromLocalFile(QFileInfo(path).absolutePath()));
    QDesktopServices::openUrl(QUrl::fromLocalFile(path));
}

// The flag is stored before the signal, so a receiver that reads it back gets the new value. The
// marks are not touched here; applySliderLimit hands the flag to the grid item. The other two
// setters work the same way.
void CppImageWidget::setGreenDeltaChecked(bool checked) {
    greenDelta_ = checked;
    emit signalGreenDeltaChecked(checked);
    qCDebug(lcUi) << "green delta toggled to: " << (checked ? "true" : "false");
}

void CppImageWidget::setYellowDeltaChecked(bool checked) {
    yellowDelta_ = checked;
    emit signalYellowDeltaChecked(checked);
    qCDebug(lcUi) << "yellow delta toggled to: " << (checked ? "true" : "false");
}

void CppImageWidget::setRedDeltaChecked(bool checked) {
    redDelta_ = checked;
    emit signalRedDeltaChecked(checked);
    qCDebug(lcUi) << "red delta toggled to: " << (checked ? "true" : "false");
}
