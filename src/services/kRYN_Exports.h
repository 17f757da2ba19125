#pragma once

// The framework's services as plain, unmangled entry points exported by name from the program.
// Texts in and out are UTF-8; a null argument counts as an empty text. A returned text is owned
// by the framework and stays valid until the next call of the same function. Without a
// framework (no application object) the texts are empty and the others do nothing.

#define KRYN_EXPORT extern "C" __attribute__((visibility("default")))

KRYN_EXPORT const char* kRYN_getAppContentPath();
KRYN_EXPORT const char* kRYN_getPrefsPath();
KRYN_EXPORT const char* kRYN_findStyleElement(const char* name);
KRYN_EXPORT const char* kRYN_findCustomElement(const char* file, const char* name);
KRYN_EXPORT const char* kRYN_getPrefsValue(const char* key, bool frameworkScope);
KRYN_EXPORT void kRYN_setPrefsValue(const char* key, const char* value, bool frameworkScope);
KRYN_EXPORT void kRYN_splashPanel();
KRYN_EXPORT void kRYN_aboutPanel(const char* profilerVersion);
KRYN_EXPORT void kRYN_showHelp();
KRYN_EXPORT void kRYN_showSupport(const char* profilerVersion);
KRYN_EXPORT void kRYN_searchUpdate();
