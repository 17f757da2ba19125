/*
 * Builds the support panel at a fixed 400 by 300, with an empty text label inset by 10 pixels over
 * a background label of full size.
 */
#include "Ui_SupportDialog.h"

#include <QCoreApplication>
#include <QDialog>
#include <QLabel>

void Ui_SupportDialog::setupUi(QDialog* dialog) {
    dialog->setObjectName(QStringLiteral("SupportDialog"));
    dialog->resize(400, 300);
    dialog->setMinimumSize(400, 300);
    dialog->setMaximumSize(400, 300);
    dialog->setStyleSheet(
        QStringLiteral("#SupportDialog{\nbackground-color: rgb(220, 220, 220);\n}"));

    label = new QLabel(dialog);
    label->setObjectName(QStringLiteral("label"));
    label->setGeometry(10, 10, 380, 280);
    QFont font;
    font.setPointSize(10);
    label->setFont(font);
    label->setScaledContents(true);
    label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    label->setIndent(5);

    back = new QLabel(dialog);
    back->setObjectName(QStringLiteral("back"));
    back->setGeometry(0, 0, 400, 300);

    // back is created after label and would cover it; raising label last puts the text on top.
    back->raise();
    label->raise();
    retranslateUi(dialog);
}

// A later call clears the support text, which then has to be set again.
void Ui_SupportDialog::retranslateUi(QDialog* dialog) {
    dialog->setWindowTitle(QCoreApplication::translate("SupportDialog", "Support"));
    label->setText(QString());
    back->setText(QString());
}
