/*
 * Keeps a job's expert parameters in a map sorted by key and turns their texts into the codes the
 * profiling run reads. The constructor fills the map with defaults; reading a file, editing and
 * locking then change those entries without adding others. Text getters look up the effective
 * value, so a pending edit shows through, and most code getters pass that text through a table
 * with a fall-back. Two writers leave the map unchanged: the file block takes committed values in
 * key order, the text for the screens takes effective values in display order, filtered by profile
 * kind, lock and hidden flag.
 */
#include "zv_jobExpertSettings.h"

#include "XmlHelper.h"
#include "XmlText.h"
#include "colorimetry/csContext.h"

#include <QVector>

#include <utility>

namespace {

// These keys are both the map keys and the element names in job files, so changing one makes
// values saved under the old name unreadable. Their alphabetical order is also the order of the
// exported block and the input order of sortByOrder.
const QString kProfileTypeCamera = QStringLiteral("ExpertProfileTypeCamera");
const QString kProfileTypeC1 = QStringLiteral("ExpertProfileTypeC1");
const QString kProfileTypeICC = QStringLiteral("ExpertProfileTypeICC");
const QString kProfileOptimization = QStringLiteral("ExpertProfileOptimization");
const QString kQualityControl = QStringLiteral("ExpertQualityControl");
const QString kShading = QStringLiteral("ExpertShading");
const QString kBatchMode = QStringLiteral("ExpertBatchMode");
const QString kIlluminantCamera = QStringLiteral("ExpertIlluminantCamera");
const QString kIlluminantICC = QStringLiteral("ExpertIlluminantICC");
const QString kExposureOffset = QStringLiteral("ExpertExposureOffset");
const QString kWhitePoint = QStringLiteral("ExpertWhitePoint");
const QString kConnectionSpace = QStringLiteral("ExpertConnectionSpace");
const QString kGrayWeight = QStringLiteral("ExpertGrayWeight");
const QString kObserver = QStringLiteral("ExpertObserver");

const QString kGroupAll = QStringLiteral("itemAll");
const QString kGroupCamera = QStringLiteral("itemCamera");
const QString kGroupC1 = QStringLiteral("itemC1");
const QString kGroupIcc = QStringLiteral("itemIcc");
const QString kGroupC1Icc = QStringLiteral("itemC1Icc");

// The Greek capital delta that starts the optimization texts; readFromXML puts it back where a
// file holds "?" instead.
const QString kDelta = QString(QChar(0x0394));

template <typename Code> struct TextCode {
    const char* text;
    Code code;
};

// The code of a whole, case-sensitive text; the fall-back for any other text. Texts are UTF-8.
template <typename Code, size_t N>
Code codeOf(const QString& text, const TextCode<Code> (&table)[N], Code fallback) {
    // The row texts need fromUtf8: "ΔE 76" holds a two-byte letter, which a Latin-1 conversion
    // would turn into two characters, so it would match no effective value.
    for (const TextCode<Code>& row : table) {
        if (text == QString::fromUtf8(row.text))
            return row.code;
    }
    return fallback;
}

const TextCode<int> kCameraProfileTypes[] = {
    {"Art Repro / Archival", 0}, {"Repro+", 4}, {"Photography", 1}};
const TextCode<int> kICCProfileTypes[] = {
    {"Art Repro / Archival", 0}, {"Photography", 1}, {"Scanner", 3}, {"Grayscale", 10}};
const TextCode<int> kOptimizations[] = {
    {"ΔE 76", 0}, {"ΔE 94", 1}, {"ΔE 2000", 2}, {"ΔE 2000L", 3}};
const TextCode<int> kCameraIlluminants[] = {{"As Shot", 0}, {"D65 + Std. Illuminant A", 1}};
// "D50" and "CIE_D50" give the same code. The codes of the F series are counted up from F1, for
// example "CIE_F5" is F1 + 4, so the enumerators F1 to F12 must stay consecutive in csContext.
const TextCode<int> kICCIlluminants[] = {
    {"D50", csContext::D50},        {"CIE_A", csContext::A},         {"CIE_B", csContext::B},
    {"CIE_C", csContext::C},        {"CIE_D50", csContext::D50},     {"CIE_D55", csContext::D55},
    {"CIE_D65", csContext::D65},    {"CIE_D75", csContext::D75},     {"CIE_E", csContext::E},
    {"CIE_F1", csContext::F1},      {"CIE_F2", csContext::F1 + 1},   {"CIE_F3", csContext::F1 + 2},
    {"CIE_F4", csContext::F1 + 3},  {"CIE_F5", csContext::F1 + 4},   {"CIE_F6", csContext::F1 + 5},
    {"CIE_F7", csContext::F1 + 6},  {"CIE_F8", csContext::F1 + 7},   {"CIE_F9", csContext::F1 + 8},
    {"CIE_F10", csContext::F1 + 9}, {"CIE_F11", csContext::F1 + 10}, {"CIE_F12", csContext::F12}};
const TextCode<double> kExposureOffsets[] = {
    {"None", 0.0}, {"0.5", 0.5}, {"1", 1.0}, {"1.5", 1.5}, {"2", 2.0}};
const TextCode<bool> kConnectionSpaces[] = {{"XYZ", true}, {"Lab", false}};
const TextCode<int> kGrayWeights[] = {{"Auto", 0}, {"More", 1}, {"Much More", 2}};
const TextCode<int> kObservers[] = {{"2-Degree", 0}, {"10-Degree", 1}};

// The C1 profile type is this constant whatever the parameter text says, which also fixes the
// answers of the two isC1ProfileType methods.
constexpr int kC1ProfileType = 7;

// These two parameters belong to the group for all profile kinds, but callers can leave them out
// of the lock check and of the text for the screens.
bool isIlluminantOrObserver(const QString& key) {
    return key == kIlluminantICC || key == kObserver;
}

using ParameterList = QVector<const zv_expertParameter*>;

// Strictly less: for equal orders it is false both ways round. The scans in sortByOrder therefore
// stop at elements equal to the pivot, which influences where equal entries end up.
bool orderBefore(const zv_expertParameter* a, const zv_expertParameter* b) {
    return a->order < b->order;
}

// Quicksort with a median-of-three pivot, comparing the order alone. It is not stable, and the
// screens' sequence of parameters with equal order is the one this exact partitioning yields.
void sortByOrder(ParameterList& list, int start, int end) {
    // The range is half-open, from start up to but not including end. Each round places one pivot
    // for good, sorts the left part by recursion and goes on with the right part in the loop.
    for (;;) {
        const int span = end - start;
        if (span < 2)
            return;
        const int last = end - 1;
        int low = start;
        int high = last - 1;
        const int pivot = start + span / 2;
        // Three compare-and-swap steps leave the smallest of the first, middle and last element in
        // front, the median in the middle and the largest at the end. With two elements the first
        // step is already the whole sort, with three elements all three steps are.
        if (orderBefore(list[last], list[start]))
            std::swap(list[last], list[start]);
        if (span == 2)
            return;
        if (orderBefore(list[pivot], list[start]))
            std::swap(list[pivot], list[start]);
        if (orderBefore(list[last], list[pivot]))
            std::swap(list[last], list[pivot]);
        if (span == 3)
            return;
        // The median waits in the last slot, where the two scans can't move it, since high starts
        // one slot before it.
        std::swap(list[pivot], list[last]);
        while (low < high) {
            while (low < high && orderBefore(list[low], list[last]))
                ++low;
            while (high > low && orderBefore(list[last], list[high]))
                --high;
            if (low >= high)
                break;
            // Both elements are on the wrong side or equal to the pivot. Equal ones are swapped
            // too, which is one reason why the sort is not stable.
            std::swap(list[low], list[high]);
            ++low;
            --high;
        }
        // The scans can meet on an element that was not compared yet. If it is smaller than the
        // pivot, it belongs to the left part, so the pivot's slot is the next one.
        if (orderBefore(list[low], list[last]))
            ++low;
        // The pivot moves to its final slot low, and neither part below contains it. With the
        // defaults, the first pivot is the white point with order 4; it ends up before the camera
        // illuminant, also 4, although key order has them the other way round. A stable sort would
        // change that sequence on the screens.
        std::swap(list[last], list[low]);
        sortByOrder(list, start, low);
        start = low + 1;
    }
}

QString boolText(bool value) {
    return value ? QStringLiteral("true") : QStringLiteral("false");
}

} // namespace

zv_jobExpertSettings::zv_jobExpertSettings() {
    resetToDefaults();
}

void zv_jobExpertSettings::resetToDefaults() {
    // Key and group refer to the constants above; the other texts are UTF-8 literals, converted
    // when the parameter is built.
    struct Default {
        const QString& key;
        const char* uiId;
        const QString& group;
        int order;
        const char* value;
        bool locked;
    };
    const Default defaults[] = {
        {kProfileTypeCamera, "profileTypeCamera", kGroupCamera, 0, "Art Repro / Archival", true},
        {kProfileTypeICC, "profileTypeICC", kGroupIcc, 0, "Art Repro / Archival", false},
        {kProfileOptimization, "profileOptimization", kGroupAll, 1, "ΔE 2000", false},
        {kIlluminantICC, "ICCIlluminant", kGroupAll, 2, "CIE_D50", false},
        {kObserver, "observer", kGroupAll, 3, "2-Degree", false},
        {kIlluminantCamera, "cameraIlluminant", kGroupCamera, 4, "As Shot", true},
        {kExposureOffset, "exposureOffset", kGroupCamera, 5, "None", false},
        {kWhitePoint, "whitePoint", kGroupIcc, 4, "None", true},
    };
    // Starting from an empty map also drops pending edits and hidden flags, because each parameter
    // is built anew.
    parameters_.clear();
    for (const Default& d : defaults) {
        zv_expertParameter p;
        p.key = d.key;
        p.uiId = QString::fromUtf8(d.uiId);
        p.group = d.group;
        p.order = d.order;
        p.value = QString::fromUtf8(d.value);
        // The locked defaults are exactly the ones whose lock nobody may change.
        p.locked = d.locked;
        p.lockFixed = d.locked;
        parameters_.insert(p.key, p);
    }
}

QString zv_jobExpertSettings::getValue(const QString& key) const {
    const auto it = parameters_.constFind(key);
    // The text getters below all come through here. A temporary value that is not empty wins, so
    // the codes derived from these texts follow a pending edit before it is committed.
    return it == parameters_.constEnd() ? QString() : it->effectiveValue();
}

const zv_expertParameter* zv_jobExpertSettings::parameter(const QString& key) const {
    const auto it = parameters_.constFind(key);
    // The pointer leads into the map and must not outlive this object. Fetch it again after a
    // change: if the map's data were shared with a copy, the change gives this object its own
    // data, and the old pointer still shows the former ones.
    return it == parameters_.constEnd() ? nullptr : &*it;
}

QString zv_jobExpertSettings::getProfileTypeCamera() const {
    return getValue(kProfileTypeCamera);
}
QString zv_jobExpertSettings::getProfileTypeC1() const {
    return getValue(kProfileTypeC1);
}
QString zv_jobExpertSettings::getProfileTypeICC() const {
    return getValue(kProfileTypeICC);
}
QString zv_jobExpertSettings::getProfileOptimization() const {
    return getValue(kProfileOptimization);
}
QString zv_jobExpertSettings::getQualityControl() const {
    return getValue(kQualityControl);
}
QString zv_jobExpertSettings::getShading() const {
    return getValue(kShading);
}
QString zv_jobExpertSettings::getBatchMode() const {
    return getValue(kBatchMode);
}
QString zv_jobExpertSettings::getIlluminantCamera() const {
    return getValue(kIlluminantCamera);
}
QString zv_jobExpertSettings::getIlluminantICC() const {
    return getValue(kIlluminantICC);
}
QString zv_jobExpertSettings::getExposureOffset() const {
    return getValue(kExposureOffset);
}
QString zv_jobExpertSettings::getWhitePoint() const {
    return getValue(kWhitePoint);
}
QString zv_jobExpertSettings::getConnectionSpace() const {
    // The defaults hold no parameter for this key, so the text is empty and isConnectionSpaceXYZ
    // answers with its fall-back, true.
    return getValue(kConnectionSpace);
}
QString zv_jobExpertSettings::getGrayWeight() const {
    return getValue(kGrayWeight);
}
QString zv_jobExpertSettings::getObserver() const {
    return getValue(kObserver);
}
bool zv_jobExpertSettings::getExtraFlag() const {
    return extraFlag_;
}

int zv_jobExpertSettings::getCameraProfileTypeEnum() const {
    return codeOf(getProfileTypeCamera(), kCameraProfileTypes, 0);
}

int zv_jobExpertSettings::getC1ProfileTypeEnum() const {
    return kC1ProfileType;
}

// True with the fixed type 7, while isC1ProfileType6Or8Or9 is false for it.
bool zv_jobExpertSettings::isC1ProfileType7Or8() const {
    const int type = getC1ProfileTypeEnum();
    return type == 7 || type == 8;
}

bool zv_jobExpertSettings::isC1ProfileType6Or8Or9() const {
    const int type = getC1ProfileTypeEnum();
    return type == 6 || type == 8 || type == 9;
}

int zv_jobExpertSettings::getICCProfileTypeEnum() const {
    return codeOf(getProfileTypeICC(), kICCProfileTypes, 0);
}

int zv_jobExpertSettings::getOptimizationEnum() const {
    // An unknown text counts as "ΔE 2000", the default. That is why readFromXML repairs a lost
    // delta: "?E 76" would match no row and give 2 instead of 0.
    return codeOf(getProfileOptimization(), kOptimizations, 2);
}

int zv_jobExpertSettings::getCameraIlluminantEnum() const {
    return codeOf(getIlluminantCamera(), kCameraIlluminants, 0);
}

int zv_jobExpertSettings::getICCIlluminantEnum() const {
    // The match is exact, so "D65" without its "CIE_" prefix gives the custom code, while "D50"
    // has a row of its own.
    return codeOf(getIlluminantICC(), kICCIlluminants, static_cast<int>(csContext::Custom));
}

double zv_jobExpertSettings::getExposureOffsetValue() const {
    // The texts are looked up, not parsed as numbers: "1.5" gives 1.5, but "1.50" is no row and
    // gives 0.0.
    return codeOf(getExposureOffset(), kExposureOffsets, 0.0);
}

bool zv_jobExpertSettings::isConnectionSpaceXYZ() const {
    return codeOf(getConnectionSpace(), kConnectionSpaces, true);
}

int zv_jobExpertSettings::getGrayWeightEnum() const {
    return codeOf(getGrayWeight(), kGrayWeights, 0);
}

int zv_jobExpertSettings::getObserverEnum() const {
    return codeOf(getObserver(), kObservers, 0);
}

bool zv_jobExpertSettings::isWhitePointAutoExposure() const {
    return getWhitePoint() == QLatin1String("Auto Exposure");
}

bool zv_jobExpertSettings::isAllLocked(bool trimCamera, bool trimC1, bool trimIcc,
                                       bool includeIlluminantAndObserver) const {
    for (const zv_expertParameter& p : parameters_) {
        if (!includeIlluminantAndObserver && isIlluminantOrObserver(p.key))
            continue;
        // A parameter shared by several profile kinds counts as long as one of those kinds is not
        // trimmed. With camera and C1 trimmed, the groups "itemAll", "itemC1Icc" and "itemIcc"
        // still count. A parameter in some other group always counts.
        bool relevant = true;
        if (p.group == kGroupCamera)
            relevant = !trimCamera;
        else if (p.group == kGroupC1)
            relevant = !trimC1;
        else if (p.group == kGroupIcc)
            relevant = !trimIcc;
        else if (p.group == kGroupC1Icc)
            relevant = !(trimC1 && trimIcc);
        else if (p.group == kGroupAll)
            relevant = !(trimCamera && trimC1 && trimIcc);
        if (relevant && !p.locked)
            return false;
    }
    // Also the answer when no parameter was relevant, for instance with all three kinds trimmed.
    return true;
}

// A group without parameters counts as locked; the defaults put none into "itemC1" or "itemC1Icc".
bool zv_jobExpertSettings::allLockedInGroup(const QString& group) const {
    for (const zv_expertParameter& p : parameters_) {
        if (p.group == group && !p.locked)
            return false;
    }
    return true;
}

// The methods from here on build on each other: a profile kind is locked when its own group and
// the groups it shares with other kinds are. Unlike isAllLocked, they always count the ICC
// illuminant and the observer.
bool zv_jobExpertSettings::isAllLockedAll() const {
    return allLockedInGroup(kGroupAll);
}

bool zv_jobExpertSettings::isAllLockedC1Icc() const {
    return isAllLockedAll() && allLockedInGroup(kGroupC1Icc);
}

bool zv_jobExpertSettings::isAllLockedIcc() const {
    return isAllLockedC1Icc() && allLockedInGroup(kGroupIcc);
}

bool zv_jobExpertSettings::isAllLockedCamera() const {
    return isAllLockedAll() && allLockedInGroup(kGroupCamera);
}

bool zv_jobExpertSettings::isAllLockedC1() const {
    return isAllLockedC1Icc() && allLockedInGroup(kGroupC1);
}

// Drops the pending edits without committing them; the effective values fall back to the committed
// ones.
void zv_jobExpertSettings::clearTemporaries() {
    for (zv_expertParameter& p : parameters_)
        p.temporaryValue.clear();
}

// The result points into the map, so callers change the stored parameter directly. It is null for
// an unknown uiId.
zv_expertParameter* zv_jobExpertSettings::firstWithUIId(const QString& uiId) {
    for (zv_expertParameter& p : parameters_) {
        if (p.uiId == uiId)
            return &p;
    }
    return nullptr;
}

void zv_jobExpertSettings::setLockedByUIId(const QString& uiId, bool locked) {
    zv_expertParameter* p = firstWithUIId(uiId);
    if (p && !p->lockFixed)
        p->locked = locked;
}

void zv_jobExpertSettings::hideConnectionSpaceFor(const QString& profileTypeICC) {
    const auto it = parameters_.find(kConnectionSpace);
    // The flag is set both ways, so a type other than "Scanner" shows the parameter again. Without
    // a connection space parameter nothing happens.
    if (it != parameters_.end())
        it->hidden = profileTypeICC == QLatin1String("Scanner");
}

void zv_jobExpertSettings::applyProfileTypeICCRule(const QString& uiId, const QString& text,
                                                   bool temporary) {
    // An empty text written as the temporary value ends the pending edit, because an empty
    // temporary value counts as none.
    zv_expertParameter* p = firstWithUIId(uiId);
    if (!p)
        return;
    (temporary ? p->temporaryValue : p->value) = text;
    // The rule follows the text just written, whether temporary or committed, so the screens react
    // before the edit is committed.
    if (uiId == QLatin1String("profileTypeICC"))
        hideConnectionSpaceFor(text);
}

QString zv_jobExpertSettings::makeExportXMLString() const {
    QString block = QStringLiteral("\t<ExpertSettings>\n");
    // Pending edits are left out: a file saved during an edit holds the last committed texts.
    // Hidden parameters are written too.
    for (const zv_expertParameter& p : parameters_) {
        block += "\t\t<" + p.key;
        // Only a set lock is written; readFromXML takes anything but "true" as unlocked.
        if (p.locked)
            block += QLatin1String(" locked='true'");
        block += ">" + escapeXmlText(p.value) + "</" + p.key + ">\n";
    }
    block += QLatin1String("\t</ExpertSettings>\n");
    return block;
}

void zv_jobExpertSettings::readFromXML(const QDomElement& element) {
    for (zv_expertParameter& p : parameters_) {
        // Goes in as the attribute name and is compared as the attribute's value after the call,
        // so it must be set afresh for each parameter.
        QString locked = QStringLiteral("locked");
        const QString text = checkAndReadTagToText(element, p.key, &locked);
        // Without text, neither the value nor the lock changes, so a file cannot set a value to
        // empty.
        if (text.isEmpty())
            continue;
        // The temporary value stays, so a pending edit still hides the value read here.
        p.value = text;
        if (!p.lockFixed)
            p.locked = locked == QLatin1String("true");
    }
    // A file saved in an 8-bit encoding lost the Greek letter of "ΔE ...".
    const auto optimization = parameters_.find(kProfileOptimization);
    // Repairs whichever text is in effect, the pending edit or else the committed value: "?E 2000"
    // becomes "ΔE 2000" and matches its table row again. Just the first character is replaced.
    if (optimization != parameters_.end()) {
        QString& effective = optimization->temporaryValue.isEmpty() ? optimization->value
                                                                    : optimization->temporaryValue;
        if (effective.startsWith(QLatin1Char('?')))
            effective.replace(0, 1, kDelta);
    }
    if (getProfileTypeICC() == QLatin1String("Scanner"))
        hideConnectionSpaceFor(QStringLiteral("Scanner"));
}

QString zv_jobExpertSettings::makeUIXMLString(bool trimLocked, bool includeIlluminantAndObserver,
                                              const QString& profileKind) const {
    // An empty kind trims nothing, and "DCP" keeps only the camera entries. Any other unknown
    // text, such as "icc" in lower case, trims all three kinds.
    const bool anyKind = profileKind.isEmpty();
    const bool trimCamera = !(anyKind || profileKind == QLatin1String("DCP"));
    const bool trimC1 = !(anyKind || profileKind == QLatin1String("C1"));
    const bool trimIcc = !(anyKind || profileKind == QLatin1String("ICC"));

    ParameterList sequence;
    // Pointers are enough, since the map does not change while this const method runs.
    for (const zv_expertParameter& p : parameters_)
        sequence.append(&p);
    sortByOrder(sequence, 0, sequence.size());

    auto entry = [&](const zv_expertParameter& p, const QString& group, bool trimmed) {
        // A dropped entry is an empty string, so the callers below can join the results without
        // checking them.
        if (trimmed || (trimLocked && p.locked) || p.hidden)
            return QString();
        return "<" + group + "><name>" + escapeXmlText(p.uiId) + "</name><value>" +
               escapeXmlText(p.effectiveValue()) + "</value><locked>" + boolText(p.locked) +
               "</locked><lockFixed>" + boolText(p.lockFixed) + "</lockFixed></" + group + ">";
    };

    QString text = QStringLiteral("<expertSettings>\n");
    for (const zv_expertParameter* p : sequence) {
        if (!includeIlluminantAndObserver && isIlluminantOrObserver(p->key))
            continue;
        // A shared parameter is written once per kind that is left, under that kind's group name;
        // "itemAll" itself never appears as an element. With an empty kind the observer comes
        // three times, with "ICC" once, as "itemIcc".
        if (p->group == kGroupAll) {
            text += entry(*p, kGroupCamera, trimCamera) + entry(*p, kGroupC1, trimC1) +
                    entry(*p, kGroupIcc, trimIcc);
        } else if (p->group == kGroupC1Icc) {
            text += entry(*p, kGroupC1, trimC1) + entry(*p, kGroupIcc, trimIcc);
        } else {
            const bool trimmed = (p->group == kGroupCamera && trimCamera) ||
                                 (p->group == kGroupC1 && trimC1) ||
                                 (p->group == kGroupIcc && trimIcc);
            text += entry(*p, p->group, trimmed);
        }
    }
    text += QLatin1String("</expertSettings>\n");
    return text;
}
