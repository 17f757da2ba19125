#pragma once

#include <QDialog>
#include <QString>

#include <memory>

class QLineEdit;
class Ui_zv_PreferencesDialog;

// The preferences: six colour-difference thresholds of quality control, the colour picker's
// area and the language. Every change is stored the moment it is made; closing keeps them. A
// threshold text is stored while it is typed whenever it reads as a finite positive number; an
// invalid text is left to the user until the field is left or OK pressed, when the stored value
// comes back. A new language takes effect at the next start, which OK tells the user.
class zv_PreferencesDialog : public QDialog {
    Q_OBJECT
public:
    // `resourcesFolder` holds the program's catalogues "velmor_<code>.qm" that make the language
    // list; empty: the program's resources folder.
    explicit zv_PreferencesDialog(QWidget* parent = nullptr, Qt::WindowFlags flags = {},
                                  const QString& resourcesFolder = QString());
    ~zv_PreferencesDialog() override;

    // The receiver of the six threshold signals in every dialog made later, as a SLOT() text of
    // a slot without arguments; the program registers its facade once at start. Null clears it.
    static void setThresholdReceiver(QObject* receiver, const char* method);

signals:
    void colorDeltaEThresholdLowerEdited();
    void colorDeltaEThresholdUpperEdited();
    void neutralDeltaEThresholdEdited();
    void neutralLightThresholdEdited();
    void neutralChromaThresholdEdited();
    void overallDeltaEThresholdEdited();

public slots:
    void accept() override;
    void catchEditedColorDeltaEThresholdLower(const QString& text);
    void catchEditedColorDeltaEThresholdUpper(const QString& text);
    void catchEditedNeutralDeltaEThreshold(const QString& text);
    void catchEditedNeutralLightThreshold(const QString& text);
    void catchEditedNeutralChromaThreshold(const QString& text);
    void catchEditedOverallDeltaEThreshold(const QString& text);
    void catchActivatedLanguage(int index);
    void catchActivatedPickerRadius(int index);

private:
    struct Threshold;
    static const Threshold kThresholds[6];

    void fillLanguageCombo(const QString& resourcesFolder);
    void fillPickerAreaCombo();
    // Stores the text of threshold `index` when it is a finite positive number and signals it.
    void editThreshold(int index, const QString& text);
    // Puts the stored value back into a field whose text is not a valid threshold.
    void restoreInvalidThreshold(int index);
    QLineEdit* thresholdEdit(int index) const;
    void showLanguageNotice();

    std::unique_ptr<Ui_zv_PreferencesDialog> ui_;
    QString openingLanguage_;
};
