/*
 * Loads the stored proxy settings into the fields on construction and writes them back when the
 * dialog ends. Every ending goes through pOK or pCancel, and both write the on/off key, sync the
 * store and only then close the dialog. The last dialog to end therefore decides whether the proxy
 * is on.
 */
#include "ProxyDialog.h"

#include "FrameworkPanelLook.h"
#include "FrameworkScopeStore.h"
#include "ProxyPassword.h"

#include <QSettings>

ProxyDialog::ProxyDialog(QWidget* parent, QSettings* store) : QDialog(parent), store_(store) {
    setupUi(this);
    applyFrameworkPanelLook(*this, *back);

    lineEditHost->setText(store_->value(QStringLiteral("phost")).toString());
    lineEditPort->setText(store_->value(QStringLiteral("pport")).toString());
    // Index 1 is SOCKS5 by the order in which setupUi adds the items; an absent or unknown type
    // falls back to HTTP at 0.
    comboBoxType->setCurrentIndex(
        store_->value(QStringLiteral("ptype")).toString() == QLatin1String("SOCKS5") ? 1 : 0);
    checkBoxNeedLogin->setChecked(store_->value(QStringLiteral("plogin")).toBool());
    // setChecked does not emit clicked, so the login fields need this direct call to start out
    // enabled or disabled correctly.
    pNeedLogin();
    lineEditUser->setText(store_->value(QStringLiteral("puser")).toString());
    lineEditPassword->setText(
        descrambleProxyPassword(store_->value(QStringLiteral("ppassword")).toByteArray()));

    connect(buttonBox, &QDialogButtonBox::accepted, this, &ProxyDialog::pOK);
    connect(buttonBox, &QDialogButtonBox::rejected, this, &ProxyDialog::pCancel);
    connect(checkBoxNeedLogin, &QCheckBox::clicked, this, &ProxyDialog::pNeedLogin);
}

void ProxyDialog::pNeedLogin() {
    const bool login = checkBoxNeedLogin->isChecked();
    for (QWidget* widget : {static_cast<QWidget*>(labelUser), static_cast<QWidget*>(lineEditUser),
                            static_cast<QWidget*>(labelPassword),
                            static_cast<QWidget*>(lineEditPassword)})
        widget->setEnabled(login);
}

void ProxyDialog::pOK() {
    const QString host = lineEditHost->text().trimmed();
    // The validator lets half-typed ports such as "0" or "70000" stay in the field.
    if (host.isEmpty() || !lineEditPort->hasAcceptableInput()) {
        // Only the switch changes here: host, port and the rest keep their earlier stored values
        // and reappear next time.
        store_->setValue(QStringLiteral("puseproxy"), false);
    } else {
        store_->setValue(QStringLiteral("puseproxy"), true);
        store_->setValue(QStringLiteral("phost"), host);
        store_->setValue(QStringLiteral("pport"), lineEditPort->text());
        store_->setValue(QStringLiteral("ptype"), comboBoxType->currentText());
        store_->setValue(QStringLiteral("plogin"), checkBoxNeedLogin->isChecked());
        // With the login off, a user name and password stored earlier stay in the store and are
        // shown again, disabled, next time.
        if (checkBoxNeedLogin->isChecked()) {
            store_->setValue(QStringLiteral("puser"), lineEditUser->text());
            store_->setValue(QStringLiteral("ppassword"),
                             scrambleProxyPassword(lineEditPassword->text()));
        }
    }
    syncFrameworkScopeStore(*store_);
    accept();
}

void ProxyDialog::pCancel() {
    store_->setValue(QStringLiteral("puseproxy"), false);
    syncFrameworkScopeStore(*store_);
    // The qualified call is needed: plain reject() would reach the override below, which calls
    // pCancel again without end.
    QDialog::reject();
}

void ProxyDialog::reject() {
    pCancel();
}
