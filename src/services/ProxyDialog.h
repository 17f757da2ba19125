#pragma once

#include "Ui_ProxyDialog.h"

#include <QDialog>

class QSettings;

// Edits the proxy keys of the framework-scope store ("puseproxy", "phost", "pport", "ptype",
// "plogin", "puser", "ppassword") for the update check. The store is borrowed and must outlive
// the dialog. Values are written only when the dialog ends: OK stores a complete proxy, or
// switches the proxy off when host or port is missing or the port is not 1 to 65535; Cancel,
// Escape and closing the window switch it off. Each write is synced to a file that only its
// owner may read (FrameworkScopeStore.h). The password is stored scrambled, never in clear.
class ProxyDialog : public QDialog, private Ui_ProxyDialog {
    Q_OBJECT
public:
    ProxyDialog(QWidget* parent, QSettings* store);

    // Cancels like the Cancel button.
    void reject() override;

public slots:
    void pOK();
    void pCancel();
    void pNeedLogin();

private:
    QSettings* store_;
};
