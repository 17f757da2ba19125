#include "FuzzInput.h"
#include "PatchIF.h"
#include "Target.h"

#include <QString>

#include <algorithm>
#include <set>

// A chart as the job loads it: reference inspected, definition read, reference loaded. The bytes
// before the first form feed are the definition and those after it the reference; without a form
// feed one text serves as both.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const char* bytes = reinterpret_cast<const char*>(data);
    const char* split = std::find(bytes, bytes + size, '\f');
    const QString definition = QString::fromLatin1(bytes, static_cast<int>(split - bytes));
    const QString reference =
        split == bytes + size
            ? definition
            : QString::fromLatin1(split + 1, static_cast<int>(bytes + size - split - 1));

    Target target;
    std::set<PatchIF*> patches;
    if (target.loadReferenceFromISO12642(reference, 1) == TargetIF::Ok) {
        const TargetIF::statusE status = target.loadDefFromISO12642(definition);
        for (int i = 0; target.patchAt(i); ++i)
            patches.insert(target.patchAt(i));
        if (status == TargetIF::Ok)
            target.loadReferenceFromISO12642(reference, 2);
    }
    // The Target never deletes its patches; the job does.
    for (PatchIF* patch : patches)
        delete patch;
    return 0;
}
