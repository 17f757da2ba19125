/*
 * Fills one constant table with the export functions by position, so the entries must keep the
 * member order of kRYNApiTable.
 */
#include "kRYNApiTable.h"

#include "kRYN_Exports.h"

const kRYNApiTable& kRYNApiTable::exports() {
    static const kRYNApiTable table = {
        kRYN_getAppContentPath, kRYN_getPrefsPath,   kRYN_findStyleElement,
        kRYN_findCustomElement, kRYN_getPrefsValue,  kRYN_setPrefsValue,
        kRYN_splashPanel,       kRYN_aboutPanel,     kRYN_showHelp,
        kRYN_showSupport,       kRYN_searchUpdate};
    return table;
}
