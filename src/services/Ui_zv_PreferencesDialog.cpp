/*
 * Builds the preferences form as a grid with captions in column 0 and editors in column 1, one
 * setting per row. addLabel and addEditor create, name and place each widget; row numbers are
 * passed by hand, so inserting a setting means renumbering the rows after it, including the spacer
 * and the button row. The editors come out empty, as no values, validators or list entries are set
 * here. Signals are connected at the end, once the widgets exist.
 */
#include "Ui_zv_PreferencesDialog.h"

#include <QComboBox>
#include <QCoreApplication>
#include <QDialog>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMetaObject>
#include <QSpacerItem>

namespace {

// The dialog owns the label; the grid only positions it.
QLabel* addLabel(QDialog* dialog, QGridLayout* grid, const char* name, int row) {
    auto* label = new QLabel(dialog);
    label->setObjectName(QLatin1String(name));
    grid->addWidget(label, row, 0);
    return label;
}

// Editor has to be a QWidget type that can be constructed from its parent alone; here it is
// QLineEdit or QComboBox.
template <typename Editor>
Editor* addEditor(QDialog* dialog, QGridLayout* grid, const char* name, int row) {
    auto* editor = new Editor(dialog);
    editor->setObjectName(QLatin1String(name));
    grid->addWidget(editor, row, 1);
    return editor;
}

} // namespace

void Ui_zv_PreferencesDialog::setupUi(QDialog* dialog) {
    dialog->setObjectName(QStringLiteral("zv_PreferencesDialog"));
    // Only the starting size: the dialog can be resized and the grid follows.
    dialog->resize(461, 317);
    gridLayout = new QGridLayout(dialog);
    gridLayout->setObjectName(QStringLiteral("gridLayout"));

    lblColorDeltaEThreshLower = addLabel(dialog, gridLayout, "lblColorDeltaEThreshLower", 0);
    ledColorDeltaEThreshLower =
        addEditor<QLineEdit>(dialog, gridLayout, "ledColorDeltaEThreshLower", 0);
    lblColorDeltaEThreshUpper = addLabel(dialog, gridLayout, "lblColorDeltaEThreshUpper", 1);
    ledColorDeltaEThreshUpper =
        addEditor<QLineEdit>(dialog, gridLayout, "ledColorDeltaEThreshUpper", 1);
    lblNeutralDeltaEThresh = addLabel(dialog, gridLayout, "lblNeutralDeltaEThresh", 2);
    ledNeutralDeltaEThresh = addEditor<QLineEdit>(dialog, gridLayout, "ledNeutralDeltaEThresh", 2);
    lblNeutralLightThresh = addLabel(dialog, gridLayout, "lblNeutralLightThresh", 3);
    ledNeutralLightThresh = addEditor<QLineEdit>(dialog, gridLayout, "ledNeutralLightThresh", 3);
    lblNeutralChromaThresh = addLabel(dialog, gridLayout, "lblNeutralChromaThresh", 4);
    ledNeutralChromaThresh = addEditor<QLineEdit>(dialog, gridLayout, "ledNeutralChromaThresh", 4);
    lblOverallDeltaEThresh = addLabel(dialog, gridLayout, "lblOverallDeltaEThresh", 5);
    ledOverallDeltaEThresh = addEditor<QLineEdit>(dialog, gridLayout, "ledOverallDeltaEThresh", 5);
    lblPickerRadius = addLabel(dialog, gridLayout, "lblPickerRadius", 6);
    cbbPickerRadius = addEditor<QComboBox>(dialog, gridLayout, "cbbPickerRadius", 6);
    lblLanguage = addLabel(dialog, gridLayout, "lblLanguage", 7);
    cbbLanguage = addEditor<QComboBox>(dialog, gridLayout, "cbbLanguage", 7);

    // Row 8 takes the surplus height when the dialog is enlarged, which keeps the settings
    // together at the top and the button at the bottom.
    verticalSpacer = new QSpacerItem(20, 0, QSizePolicy::Minimum, QSizePolicy::Expanding);
    gridLayout->addItem(verticalSpacer, 8, 1);

    buttonBox = new QDialogButtonBox(dialog);
    buttonBox->setObjectName(QStringLiteral("buttonBox"));
    buttonBox->setOrientation(Qt::Horizontal);
    buttonBox->setStandardButtons(QDialogButtonBox::Ok);
    gridLayout->addWidget(buttonBox, 9, 0, 1, 2);

    retranslateUi(dialog);
    QObject::connect(buttonBox, &QDialogButtonBox::accepted, dialog, &QDialog::accept);
    QObject::connect(buttonBox, &QDialogButtonBox::rejected, dialog, &QDialog::reject);
    // Connects slots of the dialog named on_, object name, underscore and signal to the matching
    // child. It therefore has to follow the creation and naming above, and changing an object name
    // drops such a connection.
    QMetaObject::connectSlotsByName(dialog);
}

// Touches only the title and the captions, so it can run again after a language change without
// losing what was entered.
void Ui_zv_PreferencesDialog::retranslateUi(QDialog* dialog) {
    const auto tr = [](const char* text) {
        return QCoreApplication::translate("zv_PreferencesDialog", text);
    };
    dialog->setWindowTitle(tr("Preferences Dialog"));
    // The increment sign is part of the translation key, so a translation has to be filed under
    // the text that includes it.
    lblColorDeltaEThreshLower->setText(tr("\u2206E in Color Patches: green until"));
    lblColorDeltaEThreshUpper->setText(tr("\u2206E in Color Patches: red starting from"));
    lblNeutralDeltaEThresh->setText(tr("\u2206E in Neutral Patches: red starting from"));
    lblNeutralLightThresh->setText(tr("Lightness in Neutral Patches: red starting from"));
    lblNeutralChromaThresh->setText(tr("Chroma in Neutral Patches: red starting from"));
    lblOverallDeltaEThresh->setText(tr("Overall \u2206E Average: red starting from"));
    lblPickerRadius->setText(tr("Picker Area"));
    lblLanguage->setText(tr("Language"));
}
