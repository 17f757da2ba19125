/*
 * Forwards C calls to the framework, converting arguments with text() and results with keep().
 * Each entry point asks kRYNFramework::instance() anew, so the first call may itself build the
 * framework, with its branding and catalogues.
 */
#include "kRYN_Exports.h"

#include "kRYNFramework.h"

#include <QDir>
#include <QString>

#include <string>

namespace {

// Null becomes a null QString, for which isEmpty() holds: kRYN_aboutPanel(nullptr) therefore shows
// the "libversion" element.
QString text(const char* utf8) {
    return utf8 ? QString::fromUtf8(utf8) : QString();
}

// Keeps `value` in the buffer of one export until that export's next call.
const char* keep(std::string& buffer, const QString& value) {
    // The assignment may move or overwrite the characters, which is why the pointer returned
    // earlier from this buffer ends here.
    buffer = value.toStdString();
    return buffer.c_str();
}

} // namespace

const char* kRYN_getAppContentPath() {
    // Each export has its own buffer, so a result of one survives calls of the others; two results
    // of the same export must be copied in between.
    static std::string buffer;
    kRYNFramework* framework = kRYNFramework::instance();
    return keep(buffer, framework ? QDir::toNativeSeparators(framework->getAppContentPath())
                                  : QString());
}

const char* kRYN_getPrefsPath() {
    static std::string buffer;
    kRYNFramework* framework = kRYNFramework::instance();
    return keep(buffer,
                framework ? QDir::toNativeSeparators(framework->getPrefsPath()) : QString());
}

const char* kRYN_findStyleElement(const char* name) {
    static std::string buffer;
    kRYNFramework* framework = kRYNFramework::instance();
    return keep(buffer, framework ? framework->findStyleElement(text(name)) : QString());
}

const char* kRYN_findCustomElement(const char* file, const char* name) {
    static std::string buffer;
    kRYNFramework* framework = kRYNFramework::instance();
    return keep(buffer,
                framework ? framework->kRYNFindCustomElement(text(file), text(name)) : QString());
}

const char* kRYN_getPrefsValue(const char* key, bool frameworkScope) {
    static std::string buffer;
    kRYNFramework* framework = kRYNFramework::instance();
    return keep(buffer, framework ? framework->getPrefsValue(text(key), frameworkScope) : QString());
}

// A null value is stored as an empty text; it does not remove the key.
void kRYN_setPrefsValue(const char* key, const char* value, bool frameworkScope) {
    if (kRYNFramework* framework = kRYNFramework::instance())
        framework->setPrefsValue(text(key), text(value), frameworkScope);
}

void kRYN_splashPanel() {
    if (kRYNFramework* framework = kRYNFramework::instance())
        framework->splashPanel();
}

// There is no parent widget to pass from C. The call returns once the modal box is closed.
void kRYN_aboutPanel(const char* profilerVersion) {
    if (kRYNFramework* framework = kRYNFramework::instance())
        framework->aboutPanel(nullptr, text(profilerVersion));
}

void kRYN_showHelp() {
    if (kRYNFramework* framework = kRYNFramework::instance())
        framework->showHelp();
}

void kRYN_showSupport(const char* profilerVersion) {
    if (kRYNFramework* framework = kRYNFramework::instance())
        framework->showSupport(nullptr, text(profilerVersion));
}

// Counts as asked for by the user; the automatic check is started by splashPanel().
void kRYN_searchUpdate() {
    if (kRYNFramework* framework = kRYNFramework::instance())
        framework->searchUpdate(nullptr, true);
}
