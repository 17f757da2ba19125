/*
 * Finds ICC profile files on disk, filters them by the device class and colour space in their
 * headers, and pairs each with a name to show. The list functions build on one another: the input
 * list normalizes its colour spaces and asks for the general list, which names what the
 * installed-profile search keeps. That search walks the folders with collectProfileFiles. In both
 * filters an empty set means no restriction.
 */
#include "kRYN_ProfileLists.h"

#include "kRYN_ColorProfileIF.h"
#include "kRYN_ColorProfile_Lcms.h"

#include <QDir>
#include <QFileInfo>
#include <QSet>

#include <memory>

namespace {

// Four ASCII spaces, the single value that every unrecognised signature is turned into.
constexpr quint32 fourSpaces = 0x20202020;

bool isOneOf(quint32 signature, std::initializer_list<quint32> known) {
    for (quint32 k : known)
        if (k == signature)
            return true;
    return false;
}

// Goes depth first: the files of subfolders come before the folder's own, each group sorted by
// name. Folders are remembered by canonical path, which resolves links, so a link back to a parent
// ends the recursion instead of looping.
void collectProfileFiles(const QString& folder, QSet<QString>& visited, QStringList& out) {
    const QFileInfo info(folder);
    const QString canonical = info.canonicalFilePath();
    // The canonical path is empty for a folder that does not exist, so absent search folders are
    // passed over silently.
    if (canonical.isEmpty() || !info.isDir() || visited.contains(canonical))
        return;
    visited.insert(canonical);
    const QDir dir(folder);
    const QFileInfoList subfolders =
        dir.entryInfoList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name);
    for (const QFileInfo& sub : subfolders)
        collectProfileFiles(sub.absoluteFilePath(), visited, out);
    // Without QDir::CaseSensitive the patterns also match endings such as .ICC.
    const QFileInfoList files = dir.entryInfoList(
        {QStringLiteral("*.icc"), QStringLiteral("*.icm")}, QDir::Files, QDir::Name);
    for (const QFileInfo& file : files)
        out << file.absoluteFilePath();
}

} // namespace

quint32 kRYN_normalizeColorSpace(quint32 signature) {
    // The match is exact, including case and the trailing space: "RGB " is kept, while "rgb "
    // becomes four spaces.
    return isOneOf(signature, {kRYN_fourCC("GRAY"), kRYN_fourCC("RGB "), kRYN_fourCC("Lab "),
                               kRYN_fourCC("XYZ "), kRYN_fourCC("CMY "), kRYN_fourCC("CMYK"),
                               kRYN_fourCC("HLS "), kRYN_fourCC("HSV "), kRYN_fourCC("Luv "),
                               kRYN_fourCC("YCbr"), kRYN_fourCC("Yxy "), kRYN_fourCC("3CLR"),
                               kRYN_fourCC("4CLR"), kRYN_fourCC("5CLR"), kRYN_fourCC("6CLR"),
                               kRYN_fourCC("7CLR"), kRYN_fourCC("8CLR")})
               ? signature
               : fourSpaces;
}

quint32 kRYN_normalizeDeviceClass(quint32 signature) {
    return isOneOf(signature, {kRYN_fourCC("scnr"), kRYN_fourCC("mntr"), kRYN_fourCC("prtr"),
                               kRYN_fourCC("link"), kRYN_fourCC("spac"), kRYN_fourCC("abst"),
                               kRYN_fourCC("nmcl")})
               ? signature
               : fourSpaces;
}

// The order counts: it sets the order of the results, and a folder reachable from two of these is
// listed under the first.
QStringList kRYN_profileSearchFolders() {
    return {kRYN_ColorProfile_Lcms::colorDirectory(), QDir::homePath() + "/.color/icc",
            QStringLiteral("/usr/local/share/color/icc"), QStringLiteral("/usr/share/color/icc")};
}

QStringList kRYN_findProfileFiles(const QString& folder) {
    QSet<QString> visited;
    QStringList files;
    collectProfileFiles(folder, visited, files);
    return files;
}

QStringList kRYN_findInstalledProfiles(const kRYN_SignatureSet& classes,
                                       const kRYN_SignatureSet& colorSpaces) {
    // One visited set over all folders: a folder linked into another is listed once.
    QSet<QString> visited;
    QStringList files;
    for (const QString& folder : kRYN_profileSearchFolders())
        collectProfileFiles(folder, visited, files);

    QStringList kept;
    for (const QString& path : files) {
        const kRYN_ColorProfile_Lcms profile(path);
        quint32 deviceClass = 0;
        quint32 colorSpace = 0;
        // A file whose header cannot be read is dropped, whatever its ending says. The signatures
        // are compared as rawHeader gives them, without normalizing.
        if (!profile.rawHeader(&deviceClass, &colorSpace))
            continue;
        if (!classes.empty() && !classes.count(deviceClass))
            continue;
        if (!colorSpaces.empty() && !colorSpaces.count(colorSpace))
            continue;
        kept << path;
    }
    return kept;
}

kRYN_ProfileList kRYN_getProfileList(const kRYN_SignatureSet& classes,
                                     const kRYN_SignatureSet& colorSpaces) {
    kRYN_ProfileList list;
    for (const QString& path : kRYN_findInstalledProfiles(classes, colorSpaces)) {
        const std::unique_ptr<kRYN_ColorProfile_Lcms> profile(kRYN_ColorProfile_Lcms::open(path));
        // A profile that does not open or has no description stays in the list under its file name
        // up to the first dot, so "press.v2.icc" shows as "press".
        QString name = profile ? profile->description() : QString();
        if (name.isEmpty())
            name = QFileInfo(path).baseName();
        list.emplace_back(name, path);
    }
    return list;
}

kRYN_ProfileList kRYN_getInputProfileListFor(const kRYN_SignatureSet& colorSpaces) {
    kRYN_SignatureSet normalized;
    // Unknown spaces are turned into four spaces rather than left out: dropping the only entry
    // would empty the set, and an empty set lets every colour space through.
    for (quint32 space : colorSpaces)
        normalized.insert(kRYN_normalizeColorSpace(space));
    return kRYN_getProfileList({kRYN_fourCC("scnr")}, normalized);
}

QString kRYN_getDisplayProfilePath(int) {
    return {};
}
