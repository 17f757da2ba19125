/*
 * Reads a freshly built profile back, sends the fit's device values through it, and accepts it
 * only while its mean difference stays near the mean the fit reported. A profile on disk passes
 * through build, checkWritten and check, one in memory through buildInMemory and checkInMemory;
 * both roads meet in checkBytes, which picks throughIcc or throughDcp. The colours come back in
 * the order of report.device, because checkBytes pairs them with report.referenceLab by index. A
 * refused file is replaced or removed, and a refused buffer is freed.
 */
#include "kRYN_ProfileCheck.h"

#include "ColourLog.h"
#include "base/ResultCodes.h"
#include "builders/EngineEntry.h"
#include "colorimetry/ColourMaths.h"
#include "kRYN_ColorProfileDCP.h"

#include <QByteArray>
#include <QFile>
#include <QSaveFile>
#include <QString>
#include <QtDebug>

#include <lcms2.h>

#include <algorithm>
#include <array>
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <vector>

namespace {

using LabList = std::vector<std::array<float, 3>>;

// The cast through uint8_t comes first because char may be signed: 0xFF would otherwise widen to
// 0xFFFFFFFF and spoil the higher bytes. Bytes 00 00 02 0C give 524. The caller makes sure that at
// + 3 lies inside the array.
uint32_t bigEndian32(const QByteArray& bytes, int at) {
    const auto byte = [&bytes](int i) { return uint32_t(uint8_t(bytes[i])); };
    return byte(at) << 24 | byte(at + 1) << 16 | byte(at + 2) << 8 | byte(at + 3);
}

// Every tag reads whole, and the file is as long as its header says: Little CMS leaves out a
// tag that lies beyond the end and falls back from a missing table to the matrix tags, which
// would hide a damaged file from the figures.
bool readsWhole(cmsHPROFILE profile, const QByteArray& bytes) {
    // The tag table follows the 128-byte ICC header and begins with its 4-byte count, so anything
    // under 132 bytes is refused before either field is read.
    constexpr int kTagTable = 128;
    if (bytes.size() < kTagTable + 4 || bigEndian32(bytes, 0) != uint32_t(bytes.size()))
        return false;
    const cmsInt32Number count = cmsGetTagCount(profile);
    // A tag that Little CMS left out when opening makes its count smaller than the one stored in
    // the file, and that shows here.
    if (count <= 0 || uint32_t(count) != bigEndian32(bytes, kTagTable))
        return false;
    for (cmsInt32Number i = 0; i < count; ++i) {
        const cmsTagSignature signature = cmsGetTagSignature(profile, cmsUInt32Number(i));
        // With a null buffer the call only tells the size; the second call must then deliver
        // exactly that many bytes. A size of 0 counts as a damaged tag.
        const cmsUInt32Number size = cmsReadRawTag(profile, signature, nullptr, 0);
        std::vector<char> tag(size);
        if (size == 0 || cmsReadRawTag(profile, signature, tag.data(), size) != size)
            return false;
    }
    return true;
}

// The report's device values through an ICC profile, relative colorimetric, to L*a*b* D50.
bool throughIcc(const QByteArray& bytes, const FitReport& report, LabList& lab) {
    cmsHPROFILE profile = cmsOpenProfileFromMem(bytes.constData(), cmsUInt32Number(bytes.size()));
    if (!profile)
        return false;
    if (!readsWhole(profile, bytes)) {
        cmsCloseProfile(profile);
        return false;
    }
    cmsHPROFILE labProfile = cmsCreateLab4Profile(nullptr);
    // The double RGB format takes 0 to 1, hence the division by 255 below (a device value of 51
    // goes in as 0.2), and the double Lab format gives plain L*, a* and b* without any encoding.
    cmsHTRANSFORM transform =
        labProfile ? cmsCreateTransform(profile, TYPE_RGB_DBL, labProfile, TYPE_Lab_DBL,
                                        INTENT_RELATIVE_COLORIMETRIC, 0)
                   : nullptr;
    if (transform) {
        for (const auto& device : report.device) {
            const double in[3] = {device[0] / 255.0, device[1] / 255.0, device[2] / 255.0};
            cmsCIELab out;
            cmsDoTransform(transform, in, &out, 1);
            lab.push_back({float(out.L), float(out.a), float(out.b)});
        }
        cmsDeleteTransform(transform);
    }
    if (labProfile)
        cmsCloseProfile(labProfile);
    cmsCloseProfile(profile);
    return transform != nullptr;
}

// The report's device values through a DNG camera profile as the colour core evaluates it for
// the quality screen (matrix, tone curve, hue/saturation map). The profile leaves the exposure
// to the raw converter, so the result is scaled to give the mapped white its reference
// luminance, as the fit has it.
bool throughDcp(const QByteArray& bytes, const FitReport& report, LabList& lab) {
    const std::unique_ptr<kRYN_ColorProfileDCP> profile(kRYN_ColorProfileDCP::openFromData(bytes));
    // The sign is tested before the cast, since -1 as size_t would be a huge index. The same index
    // is used on referenceLab below, which holds because checkBytes has compared the two sizes
    // before calling.
    if (!profile || report.whiteIndex < 0 || size_t(report.whiteIndex) >= report.device.size())
        return false;
    std::vector<std::array<double, 3>> rgb, XYZ;
    for (const auto& device : report.device)
        rgb.push_back({device[0] / 255.0, device[1] / 255.0, device[2] / 255.0});
    if (!profile->evaluate(rgb, XYZ))
        return false;
    float whiteXYZ[3];
    LabToXYZD50(report.referenceLab[size_t(report.whiteIndex)].data(), whiteXYZ);
    const double whiteY = XYZ[size_t(report.whiteIndex)][1];
    // Written as a negation so that NaN is refused along with zero and negative values; an
    // infinite luminance would make the scale 0 and turn every colour black.
    if (!(whiteY > 0.0) || !std::isfinite(whiteY))
        return false;
    // One factor serves all three components of every colour, so chromaticity is kept. With a
    // reference Y of 0.9 and an evaluated Y of 0.45, everything is doubled.
    const double scale = whiteXYZ[1] / whiteY;
    for (const auto& colour : XYZ) {
        const float scaled[3] = {float(colour[0] * scale), float(colour[1] * scale),
                                 float(colour[2] * scale)};
        std::array<float, 3> Lab{};
        XYZToLabD50Unclamped(scaled, Lab.data());
        lab.push_back(Lab);
    }
    return true;
}

} // namespace

// A fit with mean 2.0 gets 0.3 on top of its tolerance, one with mean 40 gets 6. A NaN mean makes
// the allowance NaN, which checkBytes then refuses.
float kRYN_ProfileCheck::allowedDifference(const FitReport& report) {
    return report.fileTolerance + kPoorFitSlack * std::fabs(report.mean);
}

int16_t kRYN_ProfileCheck::build(const ProfileBuildRequest* request) {
    // Without options there is nowhere to install a report, and without a path nothing to read
    // back, so the engine alone answers such a request.
    if (!request || !request->options || !request->outputPath)
        return RunProfileBuild(request);
    // The profile the build replaces, put back should the new one fail its check.
    QFile existing(QString::fromUtf8(request->outputPath));
    // Read before the engine runs, as the build may overwrite this file. hadProfile keeps an
    // existing but empty file apart from no file: the first is put back, the second leads to
    // removal.
    const bool hadProfile = existing.open(QIODevice::ReadOnly);
    const QByteArray before = hadProfile ? existing.readAll() : QByteArray();
    existing.close();

    FitReport report;
    BuildOptions& options = *request->options;
    FitReport* const installed = options.fitReport;
    // The engine fills a local report, so the check has one even when the caller installed none.
    // The caller's pointer goes back right after the call, ahead of every return, because the
    // options outlive this stack object.
    options.fitReport = &report;
    const int16_t code = RunProfileBuild(request);
    options.fitReport = installed;
    if (code != EngineResult::Success)
        return code;
    if (installed)
        *installed = report;
    if (report.device.empty()) {
        qCWarning(lcColour,
                  "kRYN_ProfileCheck::build: the engine handed out no fit; %s is not checked",
                  request->outputPath);
        return code;
    }
    float figures[2] = {0.0f, 0.0f};
    const int16_t checked = checkWritten(request->outputPath, options.dngProfile != 0, report,
                                         hadProfile ? &before : nullptr, figures);
    if (checked != EngineResult::Success)
        return checked;
    // Replaced only after the check has passed, so the file's figures never stand beside a
    // refusal.
    if (request->results) {
        request->results->values[0] = figures[0];
        request->results->values[1] = figures[1];
    }
    return code;
}

int16_t kRYN_ProfileCheck::checkWritten(const char* path, bool dcp, const FitReport& report,
                                        const QByteArray* previous, float figures[2]) {
    const int16_t code = check(path, dcp, report, figures);
    // With a null path check has already refused, and there is no file to restore or remove.
    if (code == EngineResult::Success || !path)
        return code;
    const QString name = QString::fromUtf8(path);
    if (!previous) {
        if (!QFile::remove(name))
            qCWarning(lcColour, "kRYN_ProfileCheck::checkWritten: cannot remove %s", path);
        return code;
    }
    // QSaveFile writes to a temporary file and replaces the target only on commit, so a failed
    // write leaves no half-written profile. Trouble here is only logged; the caller still gets the
    // code of the check.
    QSaveFile restored(name);
    if (!restored.open(QIODevice::WriteOnly) || restored.write(*previous) != previous->size() ||
        !restored.commit())
        qCWarning(lcColour,
                  "kRYN_ProfileCheck::checkWritten: cannot put the previous profile back at %s",
                  path);
    return code;
}

int16_t kRYN_ProfileCheck::check(const char* path, bool dcp, const FitReport& report,
                                 float figures[2]) {
    QFile file(QString::fromUtf8(path ? path : ""));
    // A null path or a file that does not open gives empty bytes, which checkBytes refuses, so
    // these cases share its diagnostic and result code.
    const QByteArray bytes = path && file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    return checkBytes(bytes, dcp, report, figures, path ? path : "(no path)");
}

int16_t kRYN_ProfileCheck::checkBytes(const QByteArray& bytes, bool dcp, const FitReport& report,
                                      float figures[2], const char* name, bool quietRefusal) {
    LabList lab;
    // The order matters: the sizes are compared before a conversion indexes referenceLab, and an
    // empty report is refused before the mean divides by the number of colours. This refusal is a
    // warning even with quietRefusal.
    if (bytes.isEmpty() || report.device.empty() ||
        report.device.size() != report.referenceLab.size() ||
        !(dcp ? throughDcp(bytes, report, lab) : throughIcc(bytes, report, lab))) {
        qCWarning(lcColour, "kRYN_ProfileCheck::checkBytes: %s cannot be read back as %s", name,
                  dcp ? "a DNG camera profile" : "an ICC profile");
        return EngineResult::FileDisagrees;
    }
    double sum = 0.0;
    float maximum = 0.0f;
    for (size_t i = 0; i < lab.size(); ++i) {
        const float d =
            selectDeltaE(report.deltaEFormula, lab[i].data(), report.referenceLab[i].data());
        sum += d;
        // A NaN difference becomes the maximum and stays there, because std::max returns its first
        // argument when the comparison is false. With the arguments swapped, the next finite
        // difference would hide it.
        maximum = std::isfinite(d) ? std::max(maximum, d) : d;
    }
    figures[0] = float(sum / double(lab.size()));
    figures[1] = maximum;
    const float apart = std::fabs(figures[0] - report.mean);
    // The negated comparison also refuses when either side is NaN. With a tolerance of 0.5 and a
    // fit mean of 2.0 the allowance is 0.8: a file mean of 2.7 passes and 2.9 is refused. The
    // maximum is reported but does not decide.
    if (!std::isfinite(figures[0]) || !(apart <= allowedDifference(report))) {
        const QByteArray line =
            QString::asprintf(
                "kRYN_ProfileCheck::checkBytes: %s gives mean %.3f, maximum %.3f on %d patches; "
                "the fit reported %.3f, %.3f (formula %d): the profile does not hold the fit",
                name, double(figures[0]), double(figures[1]), int(lab.size()),
                double(report.mean), double(report.maximum), int(report.deltaEFormula))
                .toUtf8();
        if (quietRefusal)
            qCDebug(lcColour, "%s", line.constData());
        else
            qCWarning(lcColour, "%s", line.constData());
        return EngineResult::FileDisagrees;
    }
    return EngineResult::Success;
}

int16_t kRYN_ProfileCheck::buildInMemory(uint8_t** outBuffer, uint32_t* outSize, const char* name,
                                         const char* copyright, int count, const uint8_t* skip,
                                         const char* controls, const double* device,
                                         const double* reference, int reserved, bool quick,
                                         float* meanOut, float* secondOut, void* progressContext,
                                         QuickProgressFunction progress,
                                         QuickAbortFunction abortQuery) {
    FitReport report;
    const int16_t code = BuildInMemoryProfile(
        outBuffer, outSize, name, copyright, count, skip, controls, device, reference, reserved,
        quick, meanOut, secondOut, progressContext, progress, abortQuery, &report);
    // The check needs a finished buffer and its size; otherwise the engine's code goes back and
    // the outputs stay as the engine left them.
    if (code != EngineResult::Success || !outBuffer || !*outBuffer || !outSize)
        return code;
    if (report.device.empty()) {
        qCWarning(lcColour,
                  "kRYN_ProfileCheck::buildInMemory: the engine handed out no fit; the profile is "
                  "not checked");
        return code;
    }
    return checkInMemory(outBuffer, outSize, report, meanOut, secondOut);
}

// On success the buffer stays with the caller. On refusal it is released here with std::free, so
// it must come from malloc or its kin.
int16_t kRYN_ProfileCheck::checkInMemory(uint8_t** outBuffer, uint32_t* outSize,
                                         const FitReport& report, float* meanOut,
                                         float* secondOut) {
    if (!outBuffer || !outSize)
        return EngineResult::CouldNotStart;
    float figures[2] = {0.0f, 0.0f};
    // fromRawData does not copy, so the buffer has to live until checkBytes returns; it is freed
    // only afterwards. The size is capped because the length is passed as an int.
    const QByteArray bytes = QByteArray::fromRawData(reinterpret_cast<const char*>(*outBuffer),
                                                     int(std::min<uint32_t>(*outSize, INT32_MAX)));
    const int16_t checked =
        checkBytes(bytes, false, report, figures, "the in-memory profile", true);
    if (checked != EngineResult::Success) {
        // The build handed out the fit's figures; they belong to no profile now.
        std::free(*outBuffer);
        *outBuffer = nullptr;
        *outSize = 0;
        if (meanOut)
            *meanOut = kNoFigure;
        if (secondOut)
            *secondOut = kNoFigure;
        return checked;
    }
    // From here the caller sees what the profile itself gives, in place of the fit's figures.
    if (meanOut)
        *meanOut = figures[0];
    if (secondOut)
        *secondOut = figures[1];
    return EngineResult::Success;
}
