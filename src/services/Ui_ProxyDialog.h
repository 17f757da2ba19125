/*
 * Lays out the proxy dialog at fixed pixel positions instead of with layouts: host and port in the
 * top row, the type below, then the login switch with its two fields, and the buttons at the
 * bottom. setupUi creates the widgets as children of the dialog, which owns them, and finishes
 * with retranslateUi for the visible texts. The member pointers are null until setupUi has run, so
 * a dialog using this class has to call it first.
 */
#pragma once

#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QDialog>
#include <QDialogButtonBox>
#include <QIntValidator>
#include <QLabel>
#include <QLineEdit>

// The widgets of the proxy dialog on a fixed 400 by 240 box; texts in the context "ProxyDialog".
class Ui_ProxyDialog {
public:
    QLabel* back = nullptr;
    QCheckBox* checkBoxNeedLogin = nullptr;
    QLineEdit* lineEditHost = nullptr;
    QLineEdit* lineEditPort = nullptr;
    QLabel* labelDot = nullptr;
    QLineEdit* lineEditUser = nullptr;
    QLineEdit* lineEditPassword = nullptr;
    QLabel* labelUser = nullptr;
    QLabel* labelPassword = nullptr;
    QLabel* labelType = nullptr;
    QComboBox* comboBoxType = nullptr;
    QDialogButtonBox* buttonBox = nullptr;
    // Captions the host field, not a password; labelPassword_3 likewise captions the port field.
    QLabel* labelPassword_2 = nullptr;
    QLabel* labelPassword_3 = nullptr;

    void setupUi(QDialog* dialog) {
        dialog->setObjectName(QStringLiteral("ProxyDialog"));
        dialog->setFixedSize(400, 240);
        // Blocks input to the application's other windows even when the dialog is opened with
        // show() rather than exec().
        dialog->setWindowModality(Qt::ApplicationModal);
        dialog->setStyleSheet(
            QStringLiteral("#ProxyDialog{\nbackground-color: rgb(220, 220, 220);\n}"));

        // Comes first so that the widgets made after it are stacked on top of the background.
        back = label(dialog, "back", {0, 0, 400, 240}, Qt::AlignLeft | Qt::AlignTop);
        checkBoxNeedLogin = new QCheckBox(dialog);
        checkBoxNeedLogin->setObjectName(QStringLiteral("checkBoxNeedLogin"));
        checkBoxNeedLogin->setGeometry(20, 96, 370, 24);
        QFont checkFont = checkBoxNeedLogin->font();
        checkFont.setPointSize(12);
        checkBoxNeedLogin->setFont(checkFont);
        // The row closes up without gaps: host ends at 134 + 160 = 294, the colon spans 294 to
        // 306, and port ends at 306 + 74 = 380, which is also the right edge of the button box.
        lineEditHost = lineEdit(dialog, "lineEditHost", {134, 24, 160, 24});
        lineEditPort = lineEdit(dialog, "lineEditPort", {306, 24, 74, 24});
        // Owned by the field it checks. An empty field counts as unfinished, so hasAcceptableInput
        // is false for it too.
        lineEditPort->setValidator(new QIntValidator(1, 65535, lineEditPort));
        labelDot = label(dialog, "labelDot", {294, 24, 12, 24}, Qt::AlignCenter);
        lineEditUser = lineEdit(dialog, "lineEditUser", {134, 130, 200, 24});
        lineEditPassword = lineEdit(dialog, "lineEditPassword", {134, 162, 200, 24});
        lineEditPassword->setEchoMode(QLineEdit::Password);
        labelUser = label(dialog, "labelUser", {0, 130, 130, 24}, Qt::AlignRight | Qt::AlignVCenter);
        labelPassword =
            label(dialog, "labelPassword", {0, 162, 130, 24}, Qt::AlignRight | Qt::AlignVCenter);
        labelType = label(dialog, "labelType", {0, 60, 130, 24}, Qt::AlignRight | Qt::AlignVCenter);
        comboBoxType = new QComboBox(dialog);
        comboBoxType->setObjectName(QStringLiteral("comboBoxType"));
        comboBoxType->setGeometry(134, 60, 120, 24);
        // These texts must stay untranslated and in this order: ProxyDialog stores the chosen text
        // and selects SOCKS5 by index 1 on loading.
        comboBoxType->addItem(QStringLiteral("HTTP"));
        comboBoxType->addItem(QStringLiteral("SOCKS5"));
        buttonBox = new QDialogButtonBox(dialog);
        buttonBox->setObjectName(QStringLiteral("buttonBox"));
        buttonBox->setGeometry(190, 200, 190, 30);
        buttonBox->setStandardButtons(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
        labelPassword_2 =
            label(dialog, "labelPassword_2", {0, 24, 130, 24}, Qt::AlignRight | Qt::AlignVCenter);
        labelPassword_3 =
            label(dialog, "labelPassword_3", {306, 4, 74, 18}, Qt::AlignRight | Qt::AlignBottom);

        retranslateUi(dialog);
    }

    void retranslateUi(QDialog* dialog) {
        // The German texts are the lookup keys of the translations and what shows when none is
        // installed; changing one here detaches it from its translations.
        dialog->setWindowTitle(tr("Proxy-Server Konfiguration"));
        checkBoxNeedLogin->setText(tr("Kennwort für Proxy-Server erforderlich"));
        labelDot->setText(QStringLiteral(":"));
        labelUser->setText(tr("Benutzername:"));
        labelPassword->setText(tr("Kennwort:"));
        labelType->setText(tr("Typ:"));
        labelPassword_2->setText(tr("Adresse:"));
        labelPassword_3->setText(tr("Port:"));
    }

private:
    static QString tr(const char* text) { return QCoreApplication::translate("ProxyDialog", text); }

    static QLabel* label(QDialog* dialog, const char* name, const QRect& geometry,
                         Qt::Alignment alignment) {
        auto* widget = new QLabel(dialog);
        widget->setObjectName(QLatin1String(name));
        widget->setGeometry(geometry);
        widget->setAlignment(alignment);
        return widget;
    }

    static QLineEdit* lineEdit(QDialog* dialog, const char* name, const QRect& geometry) {
        auto* widget = new QLineEdit(dialog);
        widget->setObjectName(QLatin1String(name));
        widget->setGeometry(geometry);
        return widget;
    }
};
