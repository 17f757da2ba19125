#include "zv_Job.h"

#include "Illuminant.h"
#include "JobsLog.h"
#include "NameRefusal.h"
#include "PatchIF.h"
#include "TransferFunction.h"
#include "data/Config.h"
#include "kRYN_CameraProfiles.h"
#include "kRYN_ColorCurve.h"
#include "kRYN_ColorFactories.h"
#include "requests/TargetTable.h"
#include "zv_ProfilingThreadMgr.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <optional>
#include <utility>
#include <vector>

namespace {

void copyLatin1(char* destination, const QString& text) {
    const QByteArray bytes = text.left(TargetTable::kTextSize - 1).toLatin1();
    std::memcpy(destination, bytes.constData(), size_t(bytes.size()));
}

// ICC 'text' and DNG ASCII tags hold 7-bit ASCII: the copyright and registered signs and the
// delta of the colour-difference names ("ΔE 2000") are spelt out, letters lose their accents,
// line breaks and tabs stay, and any other character becomes "?".
QByteArray profileAscii(const QString& text) {
    QString spelt = text;
    spelt.replace(QChar(0x00A9), QLatin1String("(c)"))
        .replace(QChar(0x00AE), QLatin1String("(R)"))
        .replace(QChar(0x0394), QLatin1String("Delta"))
        .replace(QChar(0x2206), QLatin1String("Delta"));
    QByteArray ascii;
    for (const QChar c : spelt.normalized(QString::NormalizationForm_KD)) {
        if (c.category() == QChar::Mark_NonSpacing)
            continue;
        const bool kept = (c.unicode() >= 0x20 && c.unicode() < 0x7F) || c == QLatin1Char('\n') ||
                          c == QLatin1Char('\r') || c == QLatin1Char('\t');
        ascii += kept ? char(c.unicode()) : '?';
    }
    return ascii;
}

QString configText(const std::string& text) {
    return QString::fromUtf8(text.data(), int(text.size()));
}

// The spectrum of a custom illuminant file; none, with a diagnostic, when it does not load or
// its range is unusable.
std::unique_ptr<Spectrum> loadIlluminantSpectrum(const QString& path) {
    Illuminant illuminant;
    QString error;
    if (illuminant.loadFromFile(path, error) != IlluminantIF::NoError) {
        qCWarning(lcJobs, "zv_Job::createProfile: illuminant %s: %s", qUtf8Printable(path),
                  qUtf8Printable(error));
        return nullptr;
    }
    const int start = illuminant.start();
    const int end = illuminant.end();
    const int step = illuminant.step();
    if (start <= 0 || end <= 0 || step <= 0 || end < start) {
        qCWarning(lcJobs,
                  "zv_Job::createProfile: illuminant %s has the unusable range %d to %d by %d",
                  qUtf8Printable(path), start, end, step);
        return nullptr;
    }
    const int count = (end - start) / step + 1;
    std::vector<float> values(static_cast<size_t>(count));
    for (int i = 0; i < count; ++i)
        values[size_t(i)] = float(illuminant.value(i));
    return std::make_unique<Spectrum>(values.data(), uint32_t(count), uint32_t(start),
                                      uint32_t(step));
}

constexpr int kToneEntries = 65536;

// The film curve's inverse (film value to linear), or nothing when the spline gives none.
std::optional<kRYN_Spline1> inverseFilmCurve(const kRYN_Spline1* filmCurve) {
    if (!filmCurve || filmCurve->isEmpty())
        return std::nullopt;
    kRYN_Spline1 inverse = filmCurve->inverted();
    if (inverse.count() < 2)
        return std::nullopt;
    inverse.calculate(true);
    return inverse;
}

// The tone curve that undoes the film curve, as the engine takes it: the inverted spline itself
// at every 16-bit film value, so that the darks, where the film curve is steepest, are undone as
// exactly as the lights. Null when the spline gives no curve.
std::unique_ptr<TransferFunction> toneCurveFromFilmCurve(const kRYN_Spline1* filmCurve) {
    std::optional<kRYN_Spline1> inverse = inverseFilmCurve(filmCurve);
    if (!inverse)
        return nullptr;
    std::vector<uint16_t> entries(kToneEntries);
    for (int i = 0; i < kToneEntries; ++i) {
        const double linear = inverse->value(i / double(kToneEntries - 1), 1.0);
        entries[size_t(i)] = uint16_t(std::lround(std::clamp(linear, 0.0, 1.0) * 65535.0));
    }
    return std::make_unique<TransferFunction>(kToneEntries, entries.data());
}

// One channel's patches as the Capture One TIFF and the shot give them: the TIFF's value and the
// shot's linear value through the white factors, both 0..1.
using FilmPairs = std::vector<std::pair<double, double>>;

// Each channel's pairs of the patches of a target measured on its Capture One TIFF.
void addFilmPairs(const TargetIF& target, std::array<FilmPairs, 3>* pairs) {
    if (!target.factorsValid(3))
        return;
    for (int i = 0; i < target.rows() * target.columns(); ++i) {
        const PatchIF* patch = target.patchAt(i);
        if (!patch || patch->type() == PatchIF::kIgnoredType || patch->valueCount() < 3)
            continue;
        for (int c = 0; c < 3; ++c) {
            const double film = patch->value2(c) / 65535.0;
            const double linear = patch->value(c) / 65535.0 * target.factor(unsigned(c));
            if (std::isfinite(film) && std::isfinite(linear))
                (*pairs)[size_t(c)].emplace_back(film, linear);
        }
    }
}

// The grey patches of a target measured on its Capture One TIFF: each channel's TIFF value and
// the shot's linear value through the white factors, both 0..1.
void addC1TifGreys(const TargetIF& target, std::vector<zv_C1TifGrey>* greys) {
    if (!target.factorsValid(3))
        return;
    for (int i = 0; i < target.rows() * target.columns(); ++i) {
        const PatchIF* patch = target.patchAt(i);
        if (!patch || patch->type() == PatchIF::kIgnoredType || patch->valueCount() < 3 ||
            !patch->control().startsWith(QLatin1String("GB")))
            continue;
        zv_C1TifGrey grey;
        bool finite = true;
        for (int c = 0; c < 3; ++c) {
            grey.tiff[c] = patch->value2(c) / 65535.0;
            grey.shot[c] = patch->value(c) / 65535.0 * target.factor(unsigned(c));
            finite = finite && std::isfinite(grey.tiff[c]) && std::isfinite(grey.shot[c]);
        }
        if (finite)
            greys->push_back(grey);
    }
}

// The tone curves, one per channel, for a profile fitted on the values of Capture One TIFFs
// whose greys are not neutral (exported with another white balance than the chart white's).
// The one film curve is drawn from the greys' channels together; through it each channel of
// such a TIFF is off proportional to the shot by a share that changes along the range, most in
// the toe, which no matrix takes up: the profile then misreads even the white. Each channel's
// curve is the inverse film curve times the ratio of the shot's value to it, taken at every
// patch and drawn between the patches along the TIFF's value (held beyond the first and the
// last). One scale for all channels keeps the brightest end within range. Null where the greys
// are neutral: the one film curve is then every channel's, and the ratios would only put back
// each patch's noise, which on a dark shot lies a tenth off the curve in the darkest channels
// (Capture One's mean over a patch is not its curve of the shot's mean). Null too when a channel
// has no pair or the film curve no inverse.
std::unique_ptr<TransferFunction> toneCurvesFromTiffValues(const kRYN_Spline1* filmCurve,
                                                           std::array<FilmPairs, 3> pairs,
                                                           const std::vector<zv_C1TifGrey>& greys) {
    std::optional<kRYN_Spline1> inverse = inverseFilmCurve(filmCurve);
    if (!inverse || zv_Job::c1TifGreysNeutral(greys, *inverse))
        return nullptr;
    std::array<std::vector<std::pair<double, double>>, 3> ratios;
    double top = 1.0;
    for (size_t c = 0; c < 3; ++c) {
        std::sort(pairs[c].begin(), pairs[c].end());
        for (const auto& [film, linear] : pairs[c]) {
            const double undone = inverse->value(film, 1.0);
            if (!(undone > 0.0) || !(linear > 0.0) || !(film < 1.0))
                continue;
            // Patches of one film value (repeated greys) share their ratio.
            if (!ratios[c].empty() && film - ratios[c].back().first < 1e-9)
                continue;
            ratios[c].emplace_back(film, linear / undone);
        }
        if (ratios[c].empty())
            return nullptr;
        top = std::max(top, ratios[c].back().second);
    }
    std::array<std::vector<uint16_t>, 3> entries;
    for (size_t c = 0; c < 3; ++c) {
        const auto& points = ratios[c];
        entries[c].resize(kToneEntries);
        size_t next = 0;
        double highest = 0.0;
        for (int i = 0; i < kToneEntries; ++i) {
            const double film = i / double(kToneEntries - 1);
            while (next < points.size() && points[next].first <= film)
                ++next;
            double ratio = 0.0;
            if (next == 0)
                ratio = points.front().second;
            else if (next == points.size())
                ratio = points.back().second;
            else {
                const auto& [film0, ratio0] = points[next - 1];
                const auto& [film1, ratio1] = points[next];
                ratio = ratio0 + (film - film0) / (film1 - film0) * (ratio1 - ratio0);
            }
            // A rising curve, even where two patches of near film values disagree.
            highest = std::max(highest, inverse->value(film, 1.0) * ratio / top);
            entries[c][size_t(i)] = uint16_t(std::lround(std::clamp(highest, 0.0, 1.0) * 65535.0));
        }
    }
    return std::make_unique<TransferFunction>(kToneEntries, entries[0].data(), entries[1].data(),
                                              entries[2].data());
}

} // namespace

void zv_Job::initDefaultFilmCurve() {
    static const double points[][2] = {
        {0.0, 0.0},
        {0.004623483634699016, 5.0},
        {0.013885709925993743, 15.0},
        {0.03544670786602579, 35.0},
        {0.06646829938200961, 55.0},
        {0.13116655222400245, 85.0},
        {0.25130083161669337, 125.0},
        {0.4101472495613031, 165.0},
        {0.5311665522240024, 190.0},
        {0.7143663691157397, 220.0},
        {0.8663309681849394, 240.0},
        {0.9533531700617991, 250.0},
        {1.0, 255.0},
    };
    for (const auto& p : points)
        defaultFilmCurve_.setPoint(p[0], p[1] / 255.0);
    defaultFilmCurve_.calculate(true);
}

QString zv_Job::makeProfileFileName(const QString& name, const QString& extension, int n,
                                    bool numbered) {
    QString fileName = name;
    if (numbered)
        fileName += QLatin1Char('_') + QString::number(n + 1);
    return fileName + QLatin1Char('.') + extension;
}

bool zv_Job::makeOutputFileNames(const QString& profileFileName, QString* referencePath,
                                 QString* measurementPath) {
    const QString folder = configText(Config::instance()->tempFolder());
    if (folder.isEmpty() || !QDir().mkpath(folder) || !QFileInfo(folder).isDir()) {
        qCWarning(lcJobs, "zv_Job: no temporary folder for the profile's data (\"%s\")",
                  qUtf8Printable(folder));
        return false;
    }
    const QString base = folder + QLatin1Char('/') +
                         zv_ProfilingThreadMgr::intermediateBaseName(profileFileName);
    *referencePath = base + QStringLiteral(".cie");
    *measurementPath = base + QStringLiteral(".pix");
    return true;
}

int zv_Job::outputProfileType() const {
    const bool allRaw = areAllChartImagesRaw();
    if (allChartImagesHaveTransferFunction() ||
        (allRaw && isC1InsteadOfDCP() && !isChartFileDCPData()))
        return 2;
    return allRaw || isChartFileDCPData() ? 1 : 0;
}

bool zv_Job::makesCameraProfile() const {
    return (areAllChartImagesRaw() && !isC1InsteadOfDCP()) || isChartFileDCPData();
}

QString zv_Job::getProfileFolder() const {
    return makesCameraProfile() ? kRYN_getCameraProfileFolder() : kRYN_getProfileFolder(2);
}

bool zv_Job::doesProfileFileExist(const QString& name) const {
    // Without a folder the name would be looked up in the working folder.
    const QString folder = getProfileFolder();
    if (folder.isEmpty() || !nameRefusal(name).isEmpty())
        return false;
    const QString extension = makesCameraProfile() ? QStringLiteral(".dcp") : QStringLiteral(".icc");
    return QFileInfo(folder + name + extension).isFile();
}

bool zv_Job::filmCurveApplies() const {
    return areAllChartImagesRaw() && isC1InsteadOfDCP() && !isChartFileICC() && !isChartFileTXT();
}

const kRYN_BezierLut* zv_Job::getFilmCurveBezier() const {
    return filmCurveApplies() && !filmCurveBezier_.isEmpty() ? &filmCurveBezier_ : nullptr;
}

const kRYN_Spline1* zv_Job::getFilmCurveSpline() const {
    if (!filmCurveApplies())
        return nullptr;
    return filmCurveSpline_.isEmpty() ? &defaultFilmCurve_ : &filmCurveSpline_;
}

void zv_Job::setFilmCurveBezier(const kRYN_BezierLut& curve) {
    filmCurveBezier_ = curve;
    filmCurveBezier_.build();
}

void zv_Job::setFilmCurveSpline(const kRYN_Spline1& curve) {
    filmCurveSpline_ = curve;
    filmCurveSpline_.calculate(true);
}

QString zv_Job::filmCurveFileBase(const QString& name) {
    return QString(name).remove(QLatin1Char(' '));
}

bool zv_Job::hasFilmCurve(const QString& name) const {
    // The file is named without the blanks; that is the name that must stay in the folder.
    const QString base = filmCurveFileBase(name);
    if (const QString why = nameRefusal(base); !why.isEmpty()) {
        qCWarning(lcJobs, "zv_Job::hasFilmCurve: \"%s\" is no film-curve name: %s",
                  qUtf8Printable(name), qUtf8Printable(why));
        return false;
    }
    if (filmCurveFolder_.isEmpty() || !QDir().mkpath(filmCurveFolder_))
        return false;
    const QString fileName = base + QStringLiteral(".xml");
    const QDir folder(filmCurveFolder_);
    if (!folder.entryList({QStringLiteral("*.xml")}, QDir::Files).contains(fileName))
        return false;
    return !kRYN_ColorCurve(folder.filePath(fileName)).isChannelEmpty(0);
}

QString zv_Job::filmCurveFile(const QString& name) const {
    const QString base = filmCurveFileBase(name.isEmpty() ? getProfileBaseName() : name);
    if (const QString why = nameRefusal(base); !why.isEmpty()) {
        qCWarning(lcJobs, "zv_Job: \"%s\" is no film-curve name: %s", qUtf8Printable(base),
                  qUtf8Printable(why));
        return QString();
    }
    if (filmCurveFolder_.isEmpty() || !QDir().mkpath(filmCurveFolder_))
        return QString();
    return filmCurveFolder_ + QLatin1Char('/') + base + QStringLiteral(".xml");
}

QString zv_Job::filmCurveStoreRefusal() const {
    // A camera name that cannot name a file is the cause; else the folder is.
    if (const QString why = nameRefusal(filmCurveFileBase(getProfileBaseName())); !why.isEmpty())
        return why;
    return QStringLiteral("The folder %1 cannot be written.")
        .arg(QDir::toNativeSeparators(filmCurveFolder_));
}

bool zv_Job::saveFilmCurve(const kRYN_ColorCurve& curve, const QString& name) {
    QString path = filmCurveFile(name);
    if (path.isEmpty())
        return false;
    if (QFileInfo::exists(path)) {
        const QString extracted = filmCurveFolder_ + QStringLiteral("/Extracted");
        if (!QDir().mkpath(extracted))
            return false;
        path = extracted + QLatin1Char('/') + QFileInfo(path).fileName();
    }
    // A curve left by an earlier extraction may stand at that path: only the save itself tells.
    return curve.save(path);
}

int zv_Job::createProfile(QString& profileFileName, bool xyzConnectionSpace, int metric,
                          csContext::Illuminant illuminant, const QString& illuminantFile,
                          const ProfileSettingsRecord* settings, bool applyFactors,
                          const kRYN_BezierLut* filmBezier, const kRYN_Spline1* filmSpline,
                          double gamma, double targetMaximum, int rotation) {
    zv_ProfilingThreadMgr* manager = zv_ProfilingThreadMgr::instance();
    if (manager->isRunning()) {
        qCWarning(lcJobs, "zv_Job::createProfile: a profile is being computed already");
        return 5;
    }
    illuminantSpectrum_.reset();
    const int previousTarget = currentTargetIndex_;
    struct RestoreTarget {
        zv_Job* job;
        int index;
        ~RestoreTarget() { job->setCurrentTargetIndex(index); }
    } restore{this, previousTarget};

    profileFileName = makeProfileFileName(profileName_, profileExtension_, 0, false);
    // The name becomes the profile's file and the run's temporary files: nothing is written
    // under a name that would leave their folders.
    if (const QString why = nameRefusal(profileName_); !why.isEmpty()) {
        qCWarning(lcJobs, "zv_Job::createProfile: \"%s\" cannot name a profile: %s",
                  qUtf8Printable(profileName_), qUtf8Printable(why));
        return 6;
    }
    QString referencePath;
    QString measurementPath;
    if (!makeOutputFileNames(profileFileName, &referencePath, &measurementPath))
        return 1;

    auto table = std::make_unique<TargetTable>();
    bool allSpectral = true;
    for (const zv_targetInfo* info : targets_) {
        if (!info->hasSpectralReference(nullptr)) {
            allSpectral = false;
            break;
        }
    }
    const csContext::Observer settingsObserver =
        settings && settings->observer == 1 ? csContext::CIE1964_10Degree
                                            : csContext::CIE1931_2Degree;
    const csContext::Observer observer =
        allSpectral ? settingsObserver : csContext::CIE1931_2Degree;
    const csContext::Illuminant writerIlluminant = allSpectral ? illuminant : csContext::D50;

    // Fitted on the values the profile will be given, where every target has them.
    const TargetIF::DeviceValues deviceValues = fitsOnCaptureOneTiffValues()
                                                    ? TargetIF::DeviceValues::CaptureOneTiff
                                                    : TargetIF::DeviceValues::Photograph;
    unsigned long setCount = 0;
    unsigned long referencePosition = 0;
    unsigned long measurementPosition = 0;
    bool written = true;
    bool suspicious = false;
    std::array<FilmPairs, 3> filmPairs;
    std::vector<zv_C1TifGrey> greys;
    const int targetCount = targets_.size();
    for (int k = 0; k < targetCount && written && !suspicious; ++k) {
        setCurrentTargetIndex(k);
        if (deviceValues == TargetIF::DeviceValues::CaptureOneTiff) {
            addFilmPairs(*getCurrentTarget(), &filmPairs);
            addC1TifGreys(*getCurrentTarget(), &greys);
        }
        const zv_targetInfo* info = targets_.at(k);
        if (k < TargetTable::kMaxTargets) {
            table->firstPatch[k] = int32_t(setCount);
            copyLatin1(table->vendor[k], info->vendor);
            copyLatin1(table->name[k], info->name);
            table->patches[k] = info->patches;
            table->pages[k] = info->pages;
            table->rows[k] = info->rows;
            table->columns[k] = info->columns;
            ++table->count;
        }
        written = getCurrentTarget()->saveForProfile(
            referencePath, measurementPath, k == 0, k == targetCount - 1, setCount,
            referencePosition, measurementPosition, observer, writerIlluminant, illuminantFile,
            suspicious, applyFactors, filmBezier, filmSpline, gamma, targetMaximum, !allSpectral,
            deviceValues);
    }
    if (!written)
        return 1;
    if (suspicious)
        return 2;
    if (setCount == 0)
        return 3;

    const QString folder = getProfileFolder();
    if (!QDir().mkpath(folder) || !QFileInfo(folder).isDir()) {
        qCWarning(lcJobs, "zv_Job::createProfile: cannot create the profile folder \"%s\"",
                  qUtf8Printable(folder));
        return 4;
    }

    const zv_targetInfo* last = getCurrentTargetInfo();
    const bool transmissive = last && last->isTransmissive;
    const bool negative = last && last->isNegative;

    std::unique_ptr<Spectrum> spectrum;
    if (illuminant != csContext::Custom) {
        const csContext context(illuminant, settingsObserver);
        if (const Spectrum* s = context.illuminantSpectrum())
            spectrum = std::make_unique<Spectrum>(*s);
    } else if (!illuminantFile.isEmpty()) {
        spectrum = loadIlluminantSpectrum(illuminantFile);
    }
    setIlluminantSpectrum(spectrum.get());

    std::unique_ptr<TransferFunction> toneCurve;
    if (deviceValues == TargetIF::DeviceValues::CaptureOneTiff)
        toneCurve = toneCurvesFromTiffValues(filmSpline, std::move(filmPairs), greys);
    if (!toneCurve)
        toneCurve = toneCurveFromFilmCurve(filmSpline);
    const TransferFunction* tone = toneCurve.get();
    if (!tone && hasTransferFunction())
        tone = &getTransferFunction();

    QString outputPath = QDir::toNativeSeparators(folder);
    if (!outputPath.endsWith(QLatin1Char('/')))
        outputPath += QLatin1Char('/');
    outputPath += profileFileName;

    const QByteArray jobText = profileAscii(makeJobTextForProfile(true));
    const QByteArray imageInformation = profileAscii(makeImageInfosXMLString());
    const QByteArray cameraModel = getHasselbladSuffixName().toUtf8();
    // The copyright the user typed in the custom information, else the program's own line.
    const QString ownCopyright = jobInfo_.item(QStringLiteral("COPYRIGHT")).trimmed();
    const QByteArray copyright = ownCopyright.isEmpty()
                                     ? QByteArray::fromStdString(Config::instance()->baseString())
                                     : profileAscii(ownCopyright);
    const std::string& workingFolder = Config::instance()->tempFolder();

    // A refused entry would leave an empty table, whose run makes no profile.
    if (!manager->setJobCount(1) ||
        !manager->setJob(0, QFile::encodeName(referencePath).constData(),
                         QFile::encodeName(measurementPath).constData(),
                         QFile::encodeName(outputPath).constData(), transmissive, negative, false,
                         false, xyzConnectionSpace, cameraProfile_, false, metric,
                         cameraModel.constData(), spectrum.get(), nullptr, tone, table.get(),
                         settings, workingFolder.c_str(), copyright.constData(),
                         imageInformation.constData(), jobText.constData())) {
        qCWarning(lcJobs, "zv_Job::createProfile: the profiling run refused the profile's data");
        return 7;
    }
    savePatchGrid(rotation);
    manager->start();
    return 0;
}
