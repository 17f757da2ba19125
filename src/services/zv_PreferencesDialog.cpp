/*
 * Binds the dialog's fields directly to zv_Settings, with no separate apply step. The table
 * kThresholds describes each threshold by its field, getter, setter and signal, and an index from
 * 0 to 5 leads from a field's slot to its row. An edit runs from the slot through editThreshold()
 * to the settings and then to the signal, which the constructor may have connected to a receiver
 * shared by later dialogs. The constructor can fill the fields without storing anything, because
 * it listens only to signals that user input raises.
 */
#include "zv_PreferencesDialog.h"

#include "Ui_zv_PreferencesDialog.h"
#include "zv_Application.h"
#include "zv_Settings.h"

#include <QComboBox>
#include <QDir>
#include <QLineEdit>
#include <QMap>
#include <QMessageBox>
#include <QPointer>
#include <QRegularExpression>

#include <cmath>

namespace {

// A QPointer turns null when the receiver is destroyed, so a dialog made afterwards skips the
// connection instead of using a dead object.
QPointer<QObject> thresholdReceiver;
QByteArray thresholdMethod;

// Shows one decimal only: a stored 1.27 appears as "1.3". The stored value keeps its precision,
// since filling a field does not write it back.
QString thresholdText(double value) {
    return QString::number(value, 'f', 1);
}

// A threshold is a finite number above 0 ("inf" and "nan" read as numbers).
bool readThreshold(const QString& text, double& value) {
    bool ok = false;
    value = text.toDouble(&ok);
    return ok && std::isfinite(value) && value > 0;
}

} // namespace

// Plain functions rather than member pointers: one row per threshold.
struct zv_PreferencesDialog::Threshold {
    // The lambdas in the table capture nothing, so they convert to these plain pointers.
    QLineEdit* (*edit)(const Ui_zv_PreferencesDialog& ui);
    double (*read)();
    void (*write)(double value);
    void (*edited)(zv_PreferencesDialog& dialog);
    // The SIGNAL() text of the signal that `edited` emits; both must name the same one. The text
    // form is needed because the receiver's slot is known only as text.
    const char* signal;
};

// The row order is a contract: the list of slots in the constructor and the numbers in the
// catchEdited methods rely on it. Row 0 is the lower colour limit, row 5 the overall one.
const zv_PreferencesDialog::Threshold zv_PreferencesDialog::kThresholds[6] = {
    {[](const Ui_zv_PreferencesDialog& ui) { return ui.ledColorDeltaEThreshLower; },
     [] { return zv_Settings::instance()->getColorDeltaEThresholdLower(); },
     [](double value) { zv_Settings::instance()->setColorDeltaEThresholdLower(value); },
     [](zv_PreferencesDialog& dialog) { emit dialog.colorDeltaEThresholdLowerEdited(); }, SIGNAL(colorDeltaEThresholdLowerEdited())},
    {[](const Ui_zv_PreferencesDialog& ui) { return ui.ledColorDeltaEThreshUpper; },
     [] { return zv_Settings::instance()->getColorDeltaEThresholdUpper(); },
     [](double value) { zv_Settings::instance()->setColorDeltaEThresholdUpper(value); },
     [](zv_PreferencesDialog& dialog) { emit dialog.colorDeltaEThresholdUpperEdited(); }, SIGNAL(colorDeltaEThresholdUpperEdited())},
    {[](const Ui_zv_PreferencesDialog& ui) { return ui.ledNeutralDeltaEThresh; },
     [] { return zv_Settings::instance()->getNeutralDeltaEThreshold(); },
     [](double value) { zv_Settings::instance()->setNeutralDeltaEThreshold(value); },
     [](zv_PreferencesDialog& dialog) { emit dialog.neutralDeltaEThresholdEdited(); }, SIGNAL(neutralDeltaEThresholdEdited())},
    {[](const Ui_zv_PreferencesDialog& ui) { return ui.ledNeutralLightThresh; },
     [] { return zv_Settings::instance()->getNeutralLightThreshold(); },
     [](double value) { zv_Settings::instance()->setNeutralLightThreshold(value); },
     [](zv_PreferencesDialog& dialog) { emit dialog.neutralLightThresholdEdited(); }, SIGNAL(neutralLightThresholdEdited())},
    {[](const Ui_zv_PreferencesDialog& ui) { return ui.ledNeutralChromaThresh; },
     [] { return zv_Settings::instance()->getNeutralChromaThreshold(); },
     [](double value) { zv_Settings::instance()->setNeutralChromaThreshold(value); },
     [](zv_PreferencesDialog& dialog) { emit dialog.neutralChromaThresholdEdited(); }, SIGNAL(neutralChromaThresholdEdited())},
    {[](const Ui_zv_PreferencesDialog& ui) { return ui.ledOverallDeltaEThresh; },
     [] { return zv_Settings::instance()->getOverallDeltaEThreshold(); },
     [](double value) { zv_Settings::instance()->setOverallDeltaEThreshold(value); },
     [](zv_PreferencesDialog& dialog) { emit dialog.overallDeltaEThresholdEdited(); }, SIGNAL(overallDeltaEThresholdEdited())},
};

zv_PreferencesDialog::zv_PreferencesDialog(QWidget* parent, Qt::WindowFlags flags,
                                           const QString& resourcesFolder)
    : QDialog(parent, flags), ui_(std::make_unique<Ui_zv_PreferencesDialog>()),
      openingLanguage_(zv_Settings::instance()->getLanguage()) {
    // Creates the widgets, so it must come before thresholdEdit() and the connections. The opening
    // language was already taken in the initialiser list, before the user could change it.
    ui_->setupUi(this);
    // Listed in the order of kThresholds, as `index` pairs each slot with the field of that row.
    const auto editSlots = {&zv_PreferencesDialog::catchEditedColorDeltaEThresholdLower,
                        &zv_PreferencesDialog::catchEditedColorDeltaEThresholdUpper,
                        &zv_PreferencesDialog::catchEditedNeutralDeltaEThreshold,
                        &zv_PreferencesDialog::catchEditedNeutralLightThreshold,
                        &zv_PreferencesDialog::catchEditedNeutralChromaThreshold,
                        &zv_PreferencesDialog::catchEditedOverallDeltaEThreshold};
    int index = 0;
    for (auto slot : editSlots) {
        QLineEdit* edit = thresholdEdit(index);
        connect(edit, &QLineEdit::textEdited, this, slot);
        // The text is left alone while typed: "0.5" passes through an invalid "0".
        connect(edit, &QLineEdit::editingFinished, this,
                [this, index] { restoreInvalidThreshold(index); });
        ++index;
    }
    // activated() comes only from a user's choice, so the setCurrentIndex() calls below store
    // nothing.
    connect(ui_->cbbLanguage, QOverload<int>::of(&QComboBox::activated), this,
            &zv_PreferencesDialog::catchActivatedLanguage);
    connect(ui_->cbbPickerRadius, QOverload<int>::of(&QComboBox::activated), this,
            &zv_PreferencesDialog::catchActivatedPickerRadius);

    for (int i = 0; i < 6; ++i)
        thresholdEdit(i)->setText(thresholdText(kThresholds[i].read()));

    fillLanguageCombo(resourcesFolder.isEmpty() ? zv_Application::getResourcesPath()
                                                : resourcesFolder);
    // The list must be filled first, as the entry is found by its code. With "pt" stored and no
    // such entry, English is shown if listed, but the setting stays "pt" until the user picks a
    // language.
    int selected = ui_->cbbLanguage->findData(openingLanguage_);
    if (selected < 0)
        selected = ui_->cbbLanguage->findData(QStringLiteral("en"));
    if (selected >= 0)
        ui_->cbbLanguage->setCurrentIndex(selected);

    fillPickerAreaCombo();
    selected = ui_->cbbPickerRadius->findData(zv_Settings::instance()->getPickerRadius());
    // Radius 2 is in the list, so a valid entry is selected in any case: a stored 7 shows "5 x 5"
    // and remains 7 until the user chooses.
    if (selected < 0)
        selected = ui_->cbbPickerRadius->findData(2);
    ui_->cbbPickerRadius->setCurrentIndex(selected);

    // All six signals go to the one registered slot, which takes no argument and so is not told
    // which threshold changed.
    if (thresholdReceiver) {
        for (const Threshold& threshold : kThresholds)
            connect(this, threshold.signal, thresholdReceiver, thresholdMethod.constData());
    }
}

zv_PreferencesDialog::~zv_PreferencesDialog() = default;

void zv_PreferencesDialog::setThresholdReceiver(QObject* receiver, const char* method) {
    // A null method clears the receiver too, so the constructor needs to test only the receiver.
    // The method text is copied and need not outlive the call.
    thresholdReceiver = method ? receiver : nullptr;
    thresholdMethod = method ? QByteArray(method) : QByteArray();
}

QLineEdit* zv_PreferencesDialog::thresholdEdit(int index) const {
    return kThresholds[index].edit(*ui_);
}

void zv_PreferencesDialog::editThreshold(int index, const QString& text) {
    double value = 0.0;
    if (!readThreshold(text, value))
        return;
    // Stored before the signal, so that a receiver reading the settings finds the new value. This
    // happens at each valid keystroke: typing "12" stores and signals 1, then 12.
    kThresholds[index].write(value);
    kThresholds[index].edited(*this);
}

// Brings back the last valid value, not the one from the opening: deleting "35" character by
// character stores 3 on the way, and the emptied field returns to "3.0". It neither stores nor
// signals, as setText() does not raise textEdited().
void zv_PreferencesDialog::restoreInvalidThreshold(int index) {
    QLineEdit* edit = thresholdEdit(index);
    double value = 0.0;
    if (!readThreshold(edit->text(), value))
        edit->setText(thresholdText(kThresholds[index].read()));
}

// This slot and the five after it differ only in the row number they pass, which must match
// kThresholds.
void zv_PreferencesDialog::catchEditedColorDeltaEThresholdLower(const QString& text) {
    editThreshold(0, text);
}

void zv_PreferencesDialog::catchEditedColorDeltaEThresholdUpper(const QString& text) {
    editThreshold(1, text);
}

void zv_PreferencesDialog::catchEditedNeutralDeltaEThreshold(const QString& text) {
    editThreshold(2, text);
}

void zv_PreferencesDialog::catchEditedNeutralLightThreshold(const QString& text) {
    editThreshold(3, text);
}

void zv_PreferencesDialog::catchEditedNeutralChromaThreshold(const QString& text) {
    editThreshold(4, text);
}

void zv_PreferencesDialog::catchEditedOverallDeltaEThreshold(const QString& text) {
    editThreshold(5, text);
}

void zv_PreferencesDialog::fillLanguageCombo(const QString& resourcesFolder) {
    QComboBox* combo = ui_->cbbLanguage;
    combo->clear();
    // Also decides which languages are offered: a catalogue whose code has no name here is left
    // out. Built at each call, so the names follow the translators installed at that time.
    const QMap<QString, QString> names = {
        {QStringLiteral("en"), tr("english")},  {QStringLiteral("de"), tr("german")},
        {QStringLiteral("fr"), tr("french")},   {QStringLiteral("it"), tr("italian")},
        {QStringLiteral("es"), tr("spanish")},  {QStringLiteral("ja"), tr("japanese")},
        {QStringLiteral("ru"), tr("russian")},  {QStringLiteral("zh"), tr("chinese")}};
    // "velmor_de.qm" gives "de". The group also takes underscores, so "velmor_zh_TW.qm" gives
    // "zh_TW", which has no name above and is skipped.
    static const QRegularExpression pattern(QStringLiteral("velmor_(\\w+).qm"));
    const QStringList files = QDir(resourcesFolder)
                                  .entryList({QStringLiteral("velmor_*.qm")}, QDir::Files,
                                             QDir::Unsorted);
    for (const QString& file : files) {
        const QString code = pattern.match(file).captured(1);
        // The code is kept as item data, and selection and storing go by it, so neither the
        // unsorted file order nor the translated name matters.
        if (names.contains(code))
            combo->addItem(names.value(code), code);
    }
}

void zv_PreferencesDialog::fillPickerAreaCombo() {
    QComboBox* combo = ui_->cbbPickerRadius;
    combo->clear();
    // The item data is the radius r of an area 2r + 1 wide: 2 stands for "5 x 5".
    combo->addItem(QStringLiteral("1 x 1"), 0);
    combo->addItem(QStringLiteral("3 x 3"), 1);
    combo->addItem(QStringLiteral("5 x 5"), 2);
}

void zv_PreferencesDialog::catchActivatedLanguage(int index) {
    if (index < 0 || index >= ui_->cbbLanguage->count())
        return;
    const QString code = ui_->cbbLanguage->itemData(index).toString();
    zv_Settings* settings = zv_Settings::instance();
    // activated() is also raised when the current entry is picked again; the comparison spares
    // that write.
    if (code != settings->getLanguage())
        settings->setLanguage(code);
}

void zv_PreferencesDialog::catchActivatedPickerRadius(int index) {
    if (index < 0 || index >= ui_->cbbPickerRadius->count())
        return;
    bool ok = false;
    const int radius = ui_->cbbPickerRadius->itemData(index).toInt(&ok);
    zv_Settings* settings = zv_Settings::instance();
    // `ok` keeps item data that is no number, which toInt() turns into 0, from passing as the real
    // radius 0.
    if (ok && radius >= 0 && radius != settings->getPickerRadius())
        settings->setPickerRadius(radius);
}

void zv_PreferencesDialog::accept() {
    // Repeated for all fields because OK may be reached while a field still holds an unfinished
    // text.
    for (int i = 0; i < 6; ++i)
        restoreInvalidThreshold(i);
    // Comes before QDialog::accept(), so the message appears over a dialog that is still open.
    showLanguageNotice();
    QDialog::accept();
}

void zv_PreferencesDialog::showLanguageNotice() {
    const QString language = zv_Settings::instance()->getLanguage();
    // Compares with the language at opening, so going from "de" to "fr" and back gives no notice.
    if (language == openingLanguage_)
        return;
    QString notice;
    // The notice follows the newly chosen language although the old catalogues are still
    // installed. The prefix makes each source text distinct, so a catalogue can translate each one
    // separately; "en" and unlisted codes share the last branch.
    if (language == QLatin1String("de"))
        notice = tr("GERMAN: Die Spracheinstellungen werden beim nächsten Programmstart übernommen.");
    else if (language == QLatin1String("fr"))
        notice = tr("FRENCH: The changed language will take effect after the next start of the program.");
    else if (language == QLatin1String("it"))
        notice = tr("ITALIAN: The changed language will take effect after the next start of the program.");
    else if (language == QLatin1String("es"))
        notice = tr("SPANISH: The changed language will take effect after the next start of the program.");
    else if (language == QLatin1String("ja"))
        notice = tr("JAPANESE: The changed language will take effect after the next start of the program.");
    else if (language == QLatin1String("ru"))
        notice = tr("RUSSIAN: The changed language will take effect after the next start of the program.");
    else if (language == QLatin1String("zh"))
        notice = tr("CHINESE: The changed language will take effect after the next start of the program.");
    else
        notice = tr("ENGLISH: The changed language will take effect after the next start of the program.");
    QMessageBox::information(this, zv_Application::getProductName(), notice);
}
