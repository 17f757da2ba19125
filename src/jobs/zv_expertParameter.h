#pragma once

#include <QString>

// One expert parameter of a job. Its effective value is the temporary value while an edit in the
// screens is pending (not empty), else the committed value, which alone is written to files.
struct zv_expertParameter {
    QString value;
    QString temporaryValue;
    bool locked = false;
    // The locked flag itself is fixed: neither files nor the screens change it.
    bool lockFixed = false;
    // Left out of the text for the screens.
    bool hidden = false;
    // "Expert" + the parameter's name; also its element name in files.
    QString key;
    QString uiId;
    // "itemAll", "itemCamera", "itemC1", "itemIcc" or "itemC1Icc".
    QString group;
    // Display order in the screens, lower first.
    int order = 0;

    const QString& effectiveValue() const {
        return temporaryValue.isEmpty() ? value : temporaryValue;
    }
};
