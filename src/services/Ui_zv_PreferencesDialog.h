/*
 * Gives a dialog class its set of widget pointers and two methods that work on a dialog passed in
 * by the caller. The pointers start out null, so code must not use them before setupUi.
 */
#pragma once

// Forward declarations are enough for pointers; code that calls a widget's methods has to include
// that widget's own header.
class QComboBox;
class QDialog;
class QDialogButtonBox;
class QGridLayout;
class QLabel;
class QLineEdit;
class QSpacerItem;

// The preferences dialog's widgets: six threshold rows, the picker area, the language and OK.
class Ui_zv_PreferencesDialog {
public:
    // Plain pointers without a destructor here: this class deletes none of its widgets.
    QGridLayout* gridLayout = nullptr;
    QLabel* lblColorDeltaEThreshLower = nullptr;
    QLineEdit* ledColorDeltaEThreshLower = nullptr;
    QLabel* lblColorDeltaEThreshUpper = nullptr;
    QLineEdit* ledColorDeltaEThreshUpper = nullptr;
    QLabel* lblNeutralDeltaEThresh = nullptr;
    QLineEdit* ledNeutralDeltaEThresh = nullptr;
    QLabel* lblNeutralLightThresh = nullptr;
    QLineEdit* ledNeutralLightThresh = nullptr;
    QLabel* lblNeutralChromaThresh = nullptr;
    QLineEdit* ledNeutralChromaThresh = nullptr;
    QLabel* lblOverallDeltaEThresh = nullptr;
    QLineEdit* ledOverallDeltaEThresh = nullptr;
    QLabel* lblPickerRadius = nullptr;
    QComboBox* cbbPickerRadius = nullptr;
    QLabel* lblLanguage = nullptr;
    QComboBox* cbbLanguage = nullptr;
    QSpacerItem* verticalSpacer = nullptr;
    QDialogButtonBox* buttonBox = nullptr;

    void setupUi(QDialog* dialog);
    void retranslateUi(QDialog* dialog);
};
