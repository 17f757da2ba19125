/*
 * Reads, edits and saves ICC profiles through Little CMS. The constructors turn bytes or a path
 * into a handle plus a kind, memory or file, and the static factories hand out only objects that
 * pass isValid(). Tag readers fetch raw big-endian bytes and decode them here; tag writers change
 * the profile inside Little CMS and set a modified flag. That flag decides whether data()
 * serializes the handle or returns the stored bytes, and whether saveChanges(), which the
 * destructor also calls, rewrites the file. Helper XYZ, Lab and sRGB profiles are written to disk
 * when their folder is first asked for.
 */
#include "kRYN_ColorProfile_Lcms.h"

#include "ColourLog.h"
#include "kRYN_ProfileLists.h"
#include "kRYN_X11DisplayProfile.h"

#include "data/ProfileOutputFile.h"
#include "data/RegularFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMutex>
#include <QMutexLocker>
#include <QSet>
#include <QStandardPaths>
#include <QtDebug>

#include <lcms2.h>

#include <atomic>
#include <cmath>
#include <cstdint>
#include <mutex>
#include <string>
#include <string_view>
#include <utility>

namespace {

// Shared by the whole process and copied into writable_ when a profile is opened, so a later
// change affects only profiles opened after it.
std::atomic<bool> readOnlyFlag{false};

// The largest look-up-table profiles stay far below this.
constexpr std::size_t kMaxProfileBytes = std::size_t{256} << 20;

// Little CMS reports every refused file on its own channel; the factories' only report is their
// null result, so its messages are silenced once for the process.
void quietLcms(cmsContext, cmsUInt32Number, const char*) {}

// The handler is set on Little CMS's global context, the one the constructors use by passing a
// null context.
void silenceLcmsOnce() {
    static std::once_flag once;
    std::call_once(once, [] { cmsSetLogErrorHandler(quietLcms); });
}

cmsHPROFILE handleOf(void* handle) {
    return static_cast<cmsHPROFILE>(handle);
}

// Does no bounds check: the caller must make sure that offset + 4 lies within the array. The bytes
// 'd', 'e', 's', 'c' give 0x64657363, the same number as kRYN_fourCC("desc"), so tag types can be
// compared directly.
quint32 bigEndian32(const QByteArray& bytes, qint64 offset) {
    const auto* p = reinterpret_cast<const quint8*>(bytes.constData()) + offset;
    return (quint32(p[0]) << 24) | (quint32(p[1]) << 16) | (quint32(p[2]) << 8) | quint32(p[3]);
}

// Overwrites four bytes in place, most significant first; they must already exist in the array.
void putBigEndian32(QByteArray& bytes, qint64 offset, quint32 v) {
    for (int i = 0; i < 4; ++i)
        bytes[int(offset + i)] = char(quint8(v >> (24 - 8 * i)));
}

// The cast to a signed type must come before the division, or negative values would turn into
// large positive ones: 0xFFFF0000 becomes -65536 and so -1.0, and 0x00018000 becomes 1.5.
double s15Fixed16(quint32 raw) {
    return static_cast<qint32>(raw) / 65536.0;
}

// Keeps the interface's error convention in one place; callers that take no error code pass null.
void setError(int* error, bool ok) {
    if (error)
        *error = ok ? 0 : -1;
}

// Whole profile bytes of a profile that Little CMS holds, or empty.
QByteArray saveToMemory(cmsHPROFILE profile) {
    // The first call, with a null buffer, only asks for the size; the second fills a buffer of
    // that size.
    cmsUInt32Number size = 0;
    if (!profile || !cmsSaveProfileToMem(profile, nullptr, &size) || size == 0)
        return {};
    QByteArray bytes(int(size), '\0');
    if (!cmsSaveProfileToMem(profile, bytes.data(), &size))
        return {};
    bytes.resize(int(size));
    return bytes;
}

// Takes over the handle and closes it even when serializing fails, so the caller must not use it
// afterwards. A null handle gives an empty array.
QByteArray serializeAndClose(cmsHPROFILE profile) {
    const QByteArray bytes = saveToMemory(profile);
    if (profile)
        cmsCloseProfile(profile);
    return bytes;
}

// The length is passed explicitly because profile bytes contain NULs. The view borrows the array's
// memory, which must outlive the call.
bool writeFileAtomically(const QString& path, const QByteArray& bytes) {
    return ProfileOutputFile::writeWhole(
        QFile::encodeName(path).toStdString(),
        std::string_view(bytes.constData(), static_cast<size_t>(bytes.size())));
}

const QString genericXYZName = QStringLiteral("Generic XYZ Profile.icc");
const QString genericLabName = QStringLiteral("Generic Lab Profile.icc");
const QString sRGBName = QStringLiteral("sRGB Color Space Profile.icm");

// The program converts through these three profiles and expects them in its helper folder.
// They are made once per directory and process; the lock keeps two threads from writing one file.
void installBuiltInProfiles(const QString& directory) {
    // The lock stays held while the files are written, so a second thread asking for the same
    // folder waits until they are there.
    static QMutex mutex;
    static QSet<QString> done;
    QMutexLocker lock(&mutex);
    if (done.contains(directory))
        return;
    if (!QDir().mkpath(directory)) {
        qCWarning(lcColour) << Q_FUNC_INFO << "cannot create" << directory;
        return;
    }
    const std::pair<const QString*, cmsHPROFILE (*)()> builtIns[] = {
        {&genericXYZName, [] { return cmsCreateXYZProfile(); }},
        {&genericLabName, [] { return cmsCreateLab4Profile(nullptr); }},
        {&sRGBName, [] { return cmsCreate_sRGBProfile(); }},
    };
    bool complete = true;
    for (const auto& [name, create] : builtIns) {
        const QString path = directory + *name;
        // A file that already exists is kept as it is; its contents are not compared with the
        // built-in profile.
        if (QFileInfo::exists(path))
            continue;
        const QByteArray bytes = serializeAndClose(create());
        if (bytes.isEmpty() || !writeFileAtomically(path, bytes))
            complete = false;
    }
    // The folder is remembered only when no file failed. After a failure the next call tries again
    // and skips the files that were written.
    if (complete)
        done.insert(directory);
}

} // namespace

kRYN_ColorProfile_Lcms::kRYN_ColorProfile_Lcms(const QByteArray& bytes) : bytes_(bytes) {
    // Our copy must not follow the caller's array if the caller changes it later.
    bytes_.detach();
    if (bytes_.isEmpty())
        return;
    silenceLcmsOnce();
    // The permission is fixed at opening; writeWholeTag and writeXYZTag look at this copy and not
    // at the global flag.
    writable_ = !readOnlyFlag;
    handle_ = cmsOpenProfileFromMemTHR(nullptr, bytes_.constData(), cmsUInt32Number(bytes_.size()));
    if (handle_)
        kind_ = Kind::Memory;
}

kRYN_ColorProfile_Lcms::kRYN_ColorProfile_Lcms(const QString& path)
    : path_(QDir::fromNativeSeparators(path)) {
    // Little CMS gets the path only after the check, with its limit of 256 MiB, has answered Read.
    // An early return leaves the object without a handle and therefore invalid.
    if (path_.isEmpty() || RegularFile::check(QFile::encodeName(path_).constData(),
                                              kMaxProfileBytes) != RegularFile::Read)
        return;
    silenceLcmsOnce();
    writable_ = !readOnlyFlag;
    // Always "r": Little CMS's "w" would start an empty profile in place of the file's.
    handle_ = cmsOpenProfileFromFileTHR(nullptr, QFile::encodeName(path_).constData(), "r");
    if (handle_)
        kind_ = Kind::File;
}

// Opens the source afresh rather than sharing its handle, since each object closes its own. A file
// profile is read again from its path, so the copy holds what the file holds; a memory profile
// goes through data(), which includes changed tags. After the swap the temporary has no handle,
// and its destructor does nothing. Another kind of profile, or an invalid one, leaves this object
// invalid.
kRYN_ColorProfile_Lcms::kRYN_ColorProfile_Lcms(const kRYN_ColorProfileIF& other) {
    const auto* source = dynamic_cast<const kRYN_ColorProfile_Lcms*>(&other);
    if (!source || !source->isValid())
        return;
    if (source->kind_ == Kind::File) {
        kRYN_ColorProfile_Lcms reopened(source->path_);
        swap(reopened);
    } else {
        kRYN_ColorProfile_Lcms reopened(source->data());
        swap(reopened);
    }
}

// Saving must come before closing, because saveChanges() serializes the profile from the open
// handle.
kRYN_ColorProfile_Lcms::~kRYN_ColorProfile_Lcms() {
    if (!handle_)
        return;
    // Callers that must know whether the changes reached the file call saveChanges() first.
    if (!saveChanges())
        qCWarning(lcColour) << Q_FUNC_INFO << "changes to" << path_ << "were not saved";
    cmsCloseProfile(handleOf(handle_));
}

// A changed memory profile also gives true: it has no file to update, and data() returns its
// changes. The flag is cleared only after a successful write, which is what makes another try
// possible.
bool kRYN_ColorProfile_Lcms::saveChanges() {
    if (!handle_ || kind_ != Kind::File || !modified_)
        return true;
    const QByteArray bytes = saveToMemory(handleOf(handle_));
    if (bytes.isEmpty() || !writeFileAtomically(path_, bytes))
        return false;
    modified_ = false;
    return true;
}

// Handle, kind, path and bytes belong together and must move as one. If the handle were left out,
// the copying constructor's temporary would close the profile that the new object is meant to
// keep.
void kRYN_ColorProfile_Lcms::swap(kRYN_ColorProfile_Lcms& other) {
    std::swap(bytes_, other.bytes_);
    std::swap(path_, other.path_);
    std::swap(kind_, other.kind_);
    std::swap(handle_, other.handle_);
    std::swap(writable_, other.writable_);
    std::swap(modified_, other.modified_);
}

namespace {

// The argument's type picks the constructor: bytes, path or another profile. Constructors report
// failure only through isValid(), so this is where an invalid object becomes null; deleting it
// also closes a handle it may hold.
template <typename Arg> kRYN_ColorProfile_Lcms* validOrNull(const Arg& arg) {
    auto* profile = new kRYN_ColorProfile_Lcms(arg);
    if (profile->isValid())
        return profile;
    delete profile;
    return nullptr;
}

} // namespace

kRYN_ColorProfile_Lcms* kRYN_ColorProfile_Lcms::openFromData(const QByteArray& bytes) {
    return validOrNull(bytes);
}

kRYN_ColorProfile_Lcms* kRYN_ColorProfile_Lcms::open(const QString& path) {
    return validOrNull(path);
}

kRYN_ColorProfile_Lcms* kRYN_ColorProfile_Lcms::copy(const kRYN_ColorProfileIF* other) {
    return other ? validOrNull(*other) : nullptr;
}

kRYN_ColorProfile_Lcms* kRYN_ColorProfile_Lcms::openGenericXYZ() {
    return openGenericXYZProfile();
}

kRYN_ColorProfile_Lcms* kRYN_ColorProfile_Lcms::openGenericLab() {
    return openGenericLabProfile();
}

kRYN_ColorProfile_Lcms* kRYN_ColorProfile_Lcms::openDisplay() {
    return openPrimaryScreen();
}

void kRYN_ColorProfile_Lcms::setReadOnly(bool readOnly) {
    readOnlyFlag = readOnly;
}

bool kRYN_ColorProfile_Lcms::isReadOnly() {
    return readOnlyFlag;
}

// Ends in a slash so that a file name can be appended directly. The path is returned even when the
// folder could not be created.
QString kRYN_ColorProfile_Lcms::colorDirectory() {
    const QString directory =
        QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) +
        QStringLiteral("/icc/");
    if (!QDir().mkpath(directory))
        qCWarning(lcColour) << Q_FUNC_INFO << "cannot create" << directory;
    return directory;
}

// Each call makes sure the helper files are installed, which after a first success costs only a
// set lookup. The path comes back even if installing failed; opening a file missing there then
// gives null.
QString kRYN_ColorProfile_Lcms::helperProfileDirectory() {
    const QString directory =
        QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) +
        QStringLiteral("/velmorix/helper-profiles/");
    installBuiltInProfiles(directory);
    return directory;
}

QString kRYN_ColorProfile_Lcms::genericXYZProfilePath() {
    return helperProfileDirectory() + genericXYZName;
}

QString kRYN_ColorProfile_Lcms::genericLabProfilePath() {
    return helperProfileDirectory() + genericLabName;
}

QString kRYN_ColorProfile_Lcms::sRGBProfilePath() {
    return helperProfileDirectory() + sRGBName;
}

kRYN_ColorProfile_Lcms* kRYN_ColorProfile_Lcms::openGenericXYZProfile() {
    return open(genericXYZProfilePath());
}

kRYN_ColorProfile_Lcms* kRYN_ColorProfile_Lcms::openGenericLabProfile() {
    return open(genericLabProfilePath());
}

// The result is a memory profile, so filePath() is empty and changed tags are not written back to
// the screen's profile.
kRYN_ColorProfile_Lcms* kRYN_ColorProfile_Lcms::openPrimaryScreen() {
    const QByteArray bytes = kRYN_X11DisplayProfile::rootWindowProfile();
    return bytes.isEmpty() ? nullptr : openFromData(bytes);
}

// Built anew in memory on each call, without touching the helper folder.
QByteArray kRYN_ColorProfile_Lcms::builtInSRGBProfile() {
    return serializeAndClose(cmsCreate_sRGBProfile());
}

// Gives the header's codes as stored, whereas deviceClass() and dataColorSpace() pass them through
// the normalizing functions. Either pointer may be null.
bool kRYN_ColorProfile_Lcms::rawHeader(quint32* deviceClass, quint32* colorSpace) const {
    if (!handle_)
        return false;
    if (deviceClass)
        *deviceClass = cmsGetDeviceClass(handleOf(handle_));
    if (colorSpace)
        *colorSpace = cmsGetColorSpace(handleOf(handle_));
    return true;
}

bool kRYN_ColorProfile_Lcms::isValid() const {
    if (!handle_)
        return false;
    switch (kind_) {
    case Kind::File:
        // A file profile turns invalid once its file is gone, even though the handle is still
        // open.
        return QFileInfo::exists(path_);
    case Kind::Memory:
        return !bytes_.isEmpty();
    case Kind::None:
        break;
    }
    return false;
}

// Without a handle the normalizing function receives 0; pcs() and deviceClass() work the same way.
quint32 kRYN_ColorProfile_Lcms::dataColorSpace() const {
    return kRYN_normalizeColorSpace(handle_ ? cmsGetColorSpace(handleOf(handle_)) : 0);
}

quint32 kRYN_ColorProfile_Lcms::pcs() const {
    return kRYN_normalizeColorSpace(handle_ ? cmsGetPCS(handleOf(handle_)) : 0);
}

quint32 kRYN_ColorProfile_Lcms::deviceClass() const {
    return kRYN_normalizeDeviceClass(handle_ ? cmsGetDeviceClass(handleOf(handle_)) : 0);
}

QByteArray kRYN_ColorProfile_Lcms::serialized() const {
    return saveToMemory(handleOf(handle_));
}

QByteArray kRYN_ColorProfile_Lcms::data() const {
    // Changed tags live only in Little CMS's copy until it is saved.
    if (modified_)
        return serialized();
    // An unchanged file profile is read from disk again, which gives the file's own bytes instead
    // of Little CMS's serialization. If the file can no longer be read, the result is empty.
    if (kind_ == Kind::File) {
        std::string bytes;
        if (RegularFile::read(QFile::encodeName(path_).constData(), kMaxProfileBytes, bytes) !=
            RegularFile::Read)
            return {};
        return QByteArray(bytes.data(), static_cast<int>(bytes.size()));
    }
    return kind_ == Kind::Memory ? bytes_ : QByteArray();
}

// path_ is also set when opening failed, so the kind has to be checked.
QString kRYN_ColorProfile_Lcms::filePath() const {
    return kind_ == Kind::File ? path_ : QString();
}

bool kRYN_ColorProfile_Lcms::saveAs(const QString& path) const {
    // The bytes are in hand before the target is touched, so saving onto the profile's own file
    // cannot lose it.
    const QByteArray bytes = data();
    if (bytes.isEmpty())
        return false;
    return writeFileAtomically(path, bytes);
}

// Builds the maker's name followed by a tag name and its text for each tag found. With only 'targ'
// present and holding "abc", the result is the maker's name, NUL, "targ", NUL, "abc".
QByteArray kRYN_ColorProfile_Lcms::privateData() const {
    QList<QByteArray> entries{QByteArrayLiteral("Tolvenaris")};
    for (const char* name : {"Exif", "wofl", "targ"}) {
        QString text;
        const quint32 signature = bigEndian32(QByteArray::fromRawData(name, 4), 0);
        if (readTextTag(signature, text)) {
            entries << QByteArray(name) << text.toUtf8();
        }
    }
    // One entry means that only the maker's name is there and no tag was found.
    if (entries.size() == 1)
        return {};
    QByteArray joined = entries.first();
    for (int i = 1; i < entries.size(); ++i)
        joined += '\0' + entries[i];
    return joined;
}

// Asks for the size first, then reads. Sizes above INT32_MAX are refused because the array is
// sized with an int. `out` may already be resized when a short read gives false, so use it only on
// true.
bool kRYN_ColorProfile_Lcms::readWholeTag(quint32 signature, QByteArray& out) const {
    if (!handle_)
        return false;
    const cmsTagSignature tag = static_cast<cmsTagSignature>(signature);
    const cmsUInt32Number size = cmsReadRawTag(handleOf(handle_), tag, nullptr, 0);
    if (size == 0 || size > cmsUInt32Number(INT32_MAX))
        return false;
    out.resize(int(size));
    return cmsReadRawTag(handleOf(handle_), tag, out.data(), size) == size;
}

// Both writeXYZTag and writeTag end here, so the write permission is enforced and the modified
// flag set in one place. The bytes must be the complete tag, including its type signature and
// reserved bytes. Nothing reaches a file until saveChanges().
bool kRYN_ColorProfile_Lcms::writeWholeTag(quint32 signature, const QByteArray& bytes) {
    if (!handle_ || !writable_ || bytes.isEmpty())
        return false;
    if (!cmsWriteRawTag(handleOf(handle_), static_cast<cmsTagSignature>(signature),
                        bytes.constData(), cmsUInt32Number(bytes.size())))
        return false;
    modified_ = true;
    return true;
}

QString kRYN_ColorProfile_Lcms::description() const {
    QByteArray tag;
    // Twelve bytes cover the type, the reserved word and the count, so the reads at offsets 0 and
    // 8 stay inside the tag.
    if (!readWholeTag(kRYN_fourCC("desc"), tag) || tag.size() < 12)
        return {};
    const qint64 size = tag.size();
    const quint32 type = bigEndian32(tag, 0);
    if (type == kRYN_fourCC("desc")) {
        // Held in 64 bits so that the check cannot wrap: a count of 0xFFFFFFFF plus 12 would be 11
        // in 32 bits and pass.
        const qint64 count = bigEndian32(tag, 8);
        if (count == 0 || count + 12 > size)
            return {};
        const char* text = tag.constData() + 12;
        // The count normally includes the terminating NUL, so the text ends at the first NUL or,
        // if there is none, after count bytes.
        return QString::fromLatin1(text, int(qstrnlen(text, uint(count))));
    }
    if (type == kRYN_fourCC("mluc")) {
        // Record count at 8, record size at 12, the first record's length and offset at 20, 24.
        if (size < 28 || bigEndian32(tag, 8) == 0)
            return {};
        // Only the first record is used, whatever its language. The offset counts from the start
        // of the tag, and the 64-bit sum below cannot wrap.
        const qint64 length = bigEndian32(tag, 20);
        const qint64 offset = bigEndian32(tag, 24);
        if (offset + length > size)
            return {};
        QString text;
        text.reserve(int(length / 2));
        // The text is big-endian UTF-16. The condition drops an odd last byte: a length of 5 reads
        // the pairs at 0 and 2 and stops.
        for (qint64 i = 0; i + 1 < length; i += 2) {
            const auto* p = reinterpret_cast<const quint8*>(tag.constData()) + offset + i;
            text.append(QChar(ushort((p[0] << 8) | p[1])));
        }
        return text;
    }
    return {};
}

// Stops at the first colorant that cannot be read; those before it have already been written to
// the caller's arrays.
bool kRYN_ColorProfile_Lcms::colorants(double* red, double* green, double* blue) const {
    const std::pair<double*, const char*> targets[] = {
        {red, "rXYZ"}, {green, "gXYZ"}, {blue, "bXYZ"}};
    for (const auto& [out, name] : targets) {
        if (!out)
            continue;
        const quint32 signature = bigEndian32(QByteArray::fromRawData(name, 4), 0);
        if (!readXYZTag(signature, out, nullptr))
            return false;
    }
    return true;
}

bool kRYN_ColorProfile_Lcms::colorantMatrix(double* matrix) const {
    return matrix && colorants(matrix, matrix + 3, matrix + 6);
}

bool kRYN_ColorProfile_Lcms::matrix3x3(double* matrix) const {
    if (!matrix)
        return false;
    // Read into a local array first, because colorants() may fail after filling part of its output
    // and the caller's matrix must stay untouched then.
    double rows[9] = {};
    if (!colorantMatrix(rows))
        return false;
    // Transposes colorant rows into columns: red's Y, at rows[1], goes to matrix[3], the first
    // entry of the Y row.
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c)
            matrix[r * 3 + c] = rows[c * 3 + r];
    return true;
}

bool kRYN_ColorProfile_Lcms::evaluateTRC(QVector<double>* curves, double* gammas, bool* isGamma,
                                         bool* isIdentity) const {
    if (!curves)
        return false;
    // The outputs are reset before reading so that they hold defined values even when the result
    // is false. `curves` must point to three vectors, and each array given must have three
    // entries.
    for (int c = 0; c < 3; ++c) {
        curves[c].clear();
        if (gammas)
            gammas[c] = 0.0;
        if (isGamma)
            isGamma[c] = false;
        if (isIdentity)
            isIdentity[c] = false;
    }
    return readCurveTag(kRYN_fourCC("rTRC"), curves, gammas);
}

// An 'sf32' tag has 8 bytes of type and reserved data, then 4 bytes per number, so nine numbers
// need 8 + 36 = 44 bytes. With a null `out` this only tests that such a tag is there.
bool kRYN_ColorProfile_Lcms::readNumberArrayTag(quint32 signature, double* out) const {
    QByteArray tag;
    if (!readWholeTag(signature, tag) || tag.size() < 44 ||
        bigEndian32(tag, 0) != kRYN_fourCC("sf32"))
        return false;
    if (out) {
        for (int i = 0; i < 9; ++i)
            out[i] = s15Fixed16(bigEndian32(tag, 8 + 4 * i));
    }
    return true;
}

bool kRYN_ColorProfile_Lcms::readTextTag(quint32 signature, QString& text) const {
    QByteArray tag;
    if (!readWholeTag(signature, tag) || tag.size() < 12 ||
        bigEndian32(tag, 0) != kRYN_fourCC("text"))
        return false;
    // The characters begin after the 8 bytes of type and reserved data. The search for the NUL is
    // limited to the rest of the tag, so text without a terminator is accepted too.
    const char* start = tag.constData() + 8;
    text = QString::fromLatin1(start, int(qstrnlen(start, uint(tag.size() - 8))));
    return true;
}

// Twenty bytes hold the 8-byte tag head and one XYZ triple. Little CMS copies no more than the
// buffer holds, so a longer tag also succeeds and its first triple is used. With a null `xyz` the
// call only tests for the tag.
bool kRYN_ColorProfile_Lcms::readXYZTag(quint32 signature, double* xyz, int* error) const {
    QByteArray head(20, '\0');
    const bool ok =
        handle_ && cmsReadRawTag(handleOf(handle_), static_cast<cmsTagSignature>(signature),
                                 head.data(), cmsUInt32Number(head.size())) == 20;
    if (ok && xyz) {
        for (int i = 0; i < 3; ++i)
            xyz[i] = s15Fixed16(bigEndian32(head, 8 + 4 * i));
    }
    setError(error, ok);
    return ok;
}

// Changes the first triple of an existing tag; a missing tag is not created. The edits are made in
// a local copy, so a NaN in a later component leaves the profile unchanged.
bool kRYN_ColorProfile_Lcms::writeXYZTag(quint32 signature, const double* xyz, int* error) {
    QByteArray tag;
    bool ok = xyz && writable_ && readWholeTag(signature, tag) && tag.size() >= 20;
    for (int i = 0; ok && i < 3; ++i) {
        // NaN has to be caught here: its comparisons below are all false, so it would pass the
        // limits and reach the integer cast, which is undefined for it.
        if (std::isnan(xyz[i])) {
            ok = false;
            break;
        }
        // s15Fixed16 holds -32768 .. 32767.99998; larger values are held at the ends.
        const double fixed = std::floor(xyz[i] * 65536.0 + 0.5);
        // Rounded and limited as a double, because casting a value outside the range of qint32 is
        // undefined. For example, 0.9642 becomes 63190, stored as 0x0000F6D6, while 40000 is held
        // at 0x7FFFFFFF.
        const double held = fixed < INT32_MIN ? INT32_MIN : (fixed > INT32_MAX ? INT32_MAX : fixed);
        putBigEndian32(tag, 8 + 4 * i, quint32(qint32(held)));
    }
    // The rest of the tag is kept, so its size does not change.
    ok = ok && writeWholeTag(signature, tag);
    setError(error, ok);
    return ok;
}

// *size is both input and output. With a buffer it must hold the capacity on entry; when the tag
// does not fit, the call fails and leaves *size and the buffer as they were.
bool kRYN_ColorProfile_Lcms::readTag(quint32 signature, quint32* size, void* buffer,
                                     int* error) const {
    bool ok = false;
    if (handle_ && size && cmsIsTag(handleOf(handle_), static_cast<cmsTagSignature>(signature))) {
        const cmsTagSignature tag = static_cast<cmsTagSignature>(signature);
        const cmsUInt32Number tagSize = cmsReadRawTag(handleOf(handle_), tag, nullptr, 0);
        if (tagSize == 0) {
            ok = false;
        } else if (!buffer) {
            *size = tagSize;
            ok = true;
        } else if (tagSize <= *size) {
            ok = cmsReadRawTag(handleOf(handle_), tag, buffer, tagSize) == tagSize;
            if (ok)
                *size = tagSize;
        }
    }
    setError(error, ok);
    return ok;
}

// *size is only read here. The limit keeps the conversion to int from overflowing, and the bytes
// replace the whole tag, whereas writeXYZTag keeps the part it does not change.
bool kRYN_ColorProfile_Lcms::writeTag(quint32 signature, quint32* size, const void* buffer,
                                      int* error) {
    const bool ok =
        size && buffer && *size > 0 && *size <= quint32(INT32_MAX) &&
        writeWholeTag(signature, QByteArray(static_cast<const char*>(buffer), int(*size)));
    setError(error, ok);
    return ok;
}
