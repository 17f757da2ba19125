#pragma once

// The framework's eleven exported services, in their fixed order, as the client layer calls
// them.
struct kRYNApiTable {
    const char* (*getAppContentPath)();
    const char* (*getPrefsPath)();
    const char* (*findStyleElement)(const char* name);
    const char* (*findCustomElement)(const char* file, const char* name);
    const char* (*getPrefsValue)(const char* key, bool frameworkScope);
    void (*setPrefsValue)(const char* key, const char* value, bool frameworkScope);
    void (*splashPanel)();
    void (*aboutPanel)(const char* profilerVersion);
    void (*showHelp)();
    void (*showSupport)(const char* profilerVersion);
    void (*searchUpdate)();

    // The table of the exports of this program.
    static const kRYNApiTable& exports();
};
