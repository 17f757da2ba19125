/*
 * Drives the preferences dialog through its child widgets, found by object name, and compares what
 * it shows and signals with what ends up in the shared settings object. The fixture fills a
 * temporary folder with catalogue files, whose path goes to the dialogs, and gives the settings a
 * known start. A dialog takes its contents from the settings when it is constructed, so a test
 * that needs another stored value sets it first. Typing and choosing change the settings at once,
 * while leaving a field or pressing OK deals with text that is no valid threshold.
 */
#include "EventWait.h"
#include "ModalCloser.h"
#include "TempDir.h"
#include "zv_PreferencesDialog.h"
#include "zv_Settings.h"

#include <gtest/gtest.h>

#include <QComboBox>
#include <QLineEdit>
#include <QMessageBox>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>

#include <vector>

namespace {

// The program's catalogues that make the language list, with names that must not count.
class PreferencesTest : public ::testing::Test {
protected:
    // Saves six settings before changing three of them; the other thresholds are changed by single
    // tests. Of the four files written here, the language list is expected to show "de" and "fr".
    void SetUp() override {
        for (const char* name : {"velmor_de.qm", "velmor_fr.qm", "velmor_xx.qm", "velmor_de.txt"})
            resources_.write(name, "");
        zv_Settings* settings = zv_Settings::instance();
        // The order of these four values is the contract with TearDown(), which reads them back by
        // index. A new threshold has to be added at the same place in both.
        saved_ = {settings->getColorDeltaEThresholdUpper(), settings->getNeutralLightThreshold(),
                  settings->getNeutralChromaThreshold(), settings->getOverallDeltaEThreshold()};
        savedLanguage_ = settings->getLanguage();
        savedRadius_ = settings->getPickerRadius();
        // Known start values: the threshold shows as "5.0", "de" has a catalogue in the folder,
        // and radius 1 belongs to "3 x 3".
        settings->setColorDeltaEThresholdUpper(5.0);
        settings->setLanguage("de");
        settings->setPickerRadius(1);
    }
    // The settings store is the test program's: the next test finds it as it was.
    void TearDown() override {
        zv_Settings* settings = zv_Settings::instance();
        settings->setColorDeltaEThresholdUpper(saved_[0]);
        settings->setNeutralLightThreshold(saved_[1]);
        settings->setNeutralChromaThreshold(saved_[2]);
        settings->setOverallDeltaEThreshold(saved_[3]);
        settings->setLanguage(savedLanguage_);
        settings->setPickerRadius(savedRadius_);
    }
    QString resources() const { return QString::fromStdString(resources_.path().string()); }

    // The catalogue files exist as long as the fixture, so dialogs built at any point of a test
    // find them.
    TempDir resources_;
    std::vector<double> saved_;
    QString savedLanguage_;
    int savedRadius_ = 0;
};

// Types into the field key by key, because the setting follows the text with each valid
// intermediate value and not just the final one.
TEST_F(PreferencesTest, ValidThresholdsAreStoredAsTyped) {
    struct Case {
        const char* typed;
        std::vector<double> stored; // the setting at each signal
    };
    // "7." reads as 7; "0" and "0." are refused while typing, without taking the field back.
    const Case cases[] = {{"7.5", {7.0, 7.0, 7.5}}, {"0.5", {0.5}}, {"12", {1.0, 12.0}}};
    // Traced for "7.5": the keys give "7", "7." and "7.5", so the signal comes three times with
    // 7.0, 7.0 and 7.5. For "0.5" the first two texts are refused, which leaves the single value
    // 0.5.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        // The case before has left its own number in the settings; without this the field would
        // not start at "5.0".
        zv_Settings::instance()->setColorDeltaEThresholdUpper(5.0);
        zv_PreferencesDialog dialog(nullptr, {}, resources());
        auto* edit = dialog.findChild<QLineEdit*>("ledColorDeltaEThreshUpper");
        ASSERT_NE(edit, nullptr);
        EXPECT_EQ(edit->text(), "5.0");
        std::vector<double> stored;
        // The slot reads the setting while the signal is being delivered. The expected lists
        // therefore hold only if the dialog stores the new value before it emits.
        QObject::connect(&dialog, &zv_PreferencesDialog::colorDeltaEThresholdUpperEdited, [&] {
            stored.push_back(zv_Settings::instance()->getColorDeltaEThresholdUpper());
        });
        // Watches a neighbouring threshold's signal, to catch a field that is wired to the wrong
        // one.
        QSignalSpy others(&dialog, &zv_PreferencesDialog::colorDeltaEThresholdLowerEdited);
        // With the old text selected, the first key replaces it instead of adding to "5.0".
        edit->selectAll();
        QTest::keyClicks(edit, c.typed);
        EXPECT_EQ(stored, c.stored);
        EXPECT_EQ(edit->text(), c.typed);
        // Emitted by hand, so the test needs no keyboard focus. A valid text stays as typed: "12"
        // does not turn into "12.0".
        emit edit->editingFinished();
        EXPECT_EQ(edit->text(), c.typed);
        EXPECT_EQ(others.count(), 0);
    }
}

// Runs the texts twice, put in at once and typed, since typing also passes through the prefixes of
// a text.
TEST_F(PreferencesTest, InvalidThresholdsStoreNothingAndComeBackWhenLeft) {
    struct Case {
        const char* text;
        bool typeable; // no prefix of the text is a valid threshold
    };
    // "1e999" and "5,5" cannot be typed here: their first keys, "1" and "5", are valid thresholds
    // and would be stored on the way.
    const Case cases[] = {{"", true},      {"-", true},    {"0", true},
                          {"-3", true},    {"abc", true},  {"inf", true},
                          {"nan", true},   {"1e999", false}, {"5,5", false}};
    for (const Case& c : cases) {
        for (bool typed : {false, true}) {
            if (typed && !c.typeable)
                continue;
            SCOPED_TRACE(std::string(c.text) + (typed ? " typed" : " pasted"));
            zv_Settings::instance()->setNeutralLightThreshold(3.14);
            zv_PreferencesDialog dialog(nullptr, {}, resources());
            auto* edit = dialog.findChild<QLineEdit*>("ledNeutralLightThresh");
            ASSERT_NE(edit, nullptr);
            QSignalSpy spy(&dialog, &zv_PreferencesDialog::neutralLightThresholdEdited);
            edit->selectAll();
            if (typed) {
                // Empties the field first. For the text "" keyClicks() sends no key at all, so the
                // old number would otherwise stay.
                QTest::keyClick(edit, Qt::Key_Backspace);
                QTest::keyClicks(edit, c.text);
            } else {
                // insert() replaces the selection in one step, so the dialog never sees a prefix
                // by itself.
                edit->insert(c.text);
            }
            EXPECT_EQ(edit->text(), c.text);
            EXPECT_EQ(spy.count(), 0);
            // The exact value matters: the field shows 3.14 as "3.1", and storing that rounded
            // text would lose digits without any edit by the user.
            EXPECT_EQ(zv_Settings::instance()->getNeutralLightThreshold(), 3.14);
            emit edit->editingFinished();
            // The text comes back from the setting with one decimal, so 3.14 gives "3.1".
            EXPECT_EQ(edit->text(), "3.1");
        }
    }
}

// Calls accept() without editingFinished, so OK has to put the field back itself. The dialog still
// closes as accepted; the invalid text does not hold it open.
TEST_F(PreferencesTest, OkPutsBackInvalidThresholds) {
    zv_Settings::instance()->setOverallDeltaEThreshold(2.0);
    zv_PreferencesDialog dialog(nullptr, {}, resources());
    auto* edit = dialog.findChild<QLineEdit*>("ledOverallDeltaEThresh");
    edit->selectAll();
    edit->insert("-");
    dialog.accept();
    EXPECT_EQ(edit->text(), "2.0");
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
}

TEST_F(PreferencesTest, ThresholdSignalsReachTheRegisteredReceiver) {
    // Any slot without arguments stands in for the facade's: a running timer's stop().
    QTimer timer;
    // The receiver is registered on the class, not on a dialog, and before the dialog is
    // constructed. It stays in force for later dialogs until it is replaced.
    zv_PreferencesDialog::setThresholdReceiver(&timer, SLOT(stop()));
    {
        // 100 seconds, far longer than the test takes. The timer cannot run out by itself, so
        // finding it inactive means that the signal called stop().
        timer.start(100000);
        zv_PreferencesDialog dialog(nullptr, {}, resources());
        auto* edit = dialog.findChild<QLineEdit*>("ledNeutralChromaThresh");
        edit->selectAll();
        QTest::keyClicks(edit, "4");
        EXPECT_FALSE(timer.isActive());
    }
    // Clears the receiver before the local timer is destroyed; otherwise dialogs of later tests
    // would be given a pointer to a dead object.
    zv_PreferencesDialog::setThresholdReceiver(nullptr, nullptr);
    // The signal has stopped the timer, so it must run again before the opposite can be checked.
    timer.start(100000);
    zv_PreferencesDialog dialog(nullptr, {}, resources());
    auto* edit = dialog.findChild<QLineEdit*>("ledNeutralChromaThresh");
    edit->selectAll();
    QTest::keyClicks(edit, "6");
    EXPECT_TRUE(timer.isActive());
}

TEST_F(PreferencesTest, LanguageListAndSelection) {
    zv_PreferencesDialog dialog(nullptr, {}, resources());
    auto* combo = dialog.findChild<QComboBox*>("cbbLanguage");
    ASSERT_EQ(combo->count(), 2);
    QStringList codes = {combo->itemData(0).toString(), combo->itemData(1).toString()};
    // Sorted because the order of the list is not part of what is tested.
    codes.sort();
    EXPECT_EQ(codes, QStringList({"de", "fr"}));
    EXPECT_EQ(combo->currentData().toString(), "de");

    // "it" has no catalogue in the folder. The list then stands on its first entry, but opening
    // the dialog must not write that entry into the settings.
    zv_Settings::instance()->setLanguage("it");
    zv_PreferencesDialog italian(nullptr, {}, resources());
    EXPECT_EQ(italian.findChild<QComboBox*>("cbbLanguage")->currentIndex(), 0);
    EXPECT_EQ(zv_Settings::instance()->getLanguage(), "it");

    // A folder that does not exist gives an empty list, and the dialog can still be built.
    zv_PreferencesDialog empty(nullptr, {}, resources() + "/missing");
    EXPECT_EQ(empty.findChild<QComboBox*>("cbbLanguage")->count(), 0);
}

TEST_F(PreferencesTest, PickerAreaSelection) {
    struct Case {
        int stored;
        const char* shown;
    };
    // The shown side is 2 * radius + 1: radius 0 gives 1 and radius 1 gives 3. The stored 7 is
    // beyond the list and shows as its largest area, 5 x 5.
    for (const Case& c : {Case{0, "1 x 1"}, Case{1, "3 x 3"}, Case{7, "5 x 5"}}) {
        zv_Settings::instance()->setPickerRadius(c.stored);
        zv_PreferencesDialog dialog(nullptr, {}, resources());
        auto* combo = dialog.findChild<QComboBox*>("cbbPickerRadius");
        EXPECT_EQ(combo->currentText(), c.shown);
        // Stands for the user picking the second entry, which stores radius 1.
        emit combo->activated(1);
        EXPECT_EQ(zv_Settings::instance()->getPickerRadius(), 1);
    }
}

// The notice depends on the language the dialog was opened with, not on whether the list was
// touched.
TEST_F(PreferencesTest, OkTellsOfANewLanguageOnly) {
    QString notice;
    QString title;
    {
        zv_PreferencesDialog dialog(nullptr, {}, resources());
        auto* combo = dialog.findChild<QComboBox*>("cbbLanguage");
        emit combo->activated(combo->findData("fr"));
        EXPECT_EQ(zv_Settings::instance()->getLanguage(), "fr");
        // Registered before accept(), because the message box appears during that call. An ASSERT
        // in here leaves the lambda only, and the empty strings then fail the checks below.
        inspectNextModal([&](QWidget* modal) {
            auto* box = qobject_cast<QMessageBox*>(modal);
            ASSERT_NE(box, nullptr);
            notice = box->text();
            title = box->windowTitle();
        });
        dialog.accept();
    }
    EXPECT_EQ(notice,
              "FRENCH: The changed language will take effect after the next start of the program.");
    EXPECT_EQ(title, "Velmorix");

    // This dialog opens with "fr" already stored. Going to "de" and back to "fr" ends where it
    // began, so OK has nothing to tell.
    zv_PreferencesDialog dialog(nullptr, {}, resources());
    auto* combo = dialog.findChild<QComboBox*>("cbbLanguage");
    emit combo->activated(combo->findData("de"));
    emit combo->activated(combo->findData("fr"));
    bool inspected = false;
    bool shown = true;
    // Two flags are needed: one says that the callback has run, the other whether it was given a
    // box. Without the first, a callback that never ran could not be told from a missing box.
    inspectNextModal([&](QWidget* modal) {
        inspected = true;
        shown = modal != nullptr;
    });
    dialog.accept();
    // Waits for the callback, which refers to local variables and so has to run before the test
    // returns.
    ASSERT_TRUE(waitForEvent([&inspected] { return inspected; }));
    EXPECT_FALSE(shown);
}

} // namespace
