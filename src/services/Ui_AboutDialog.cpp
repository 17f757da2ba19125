/*
 * Builds the about box: a background label filling the fixed-size dialog and, over it, a container
 * whose layout stacks the logo and three centred text labels. The widgets are children of the
 * dialog or of that container, so they are deleted along with the dialog. setupUi ends with
 * retranslateUi, which sets the title and leaves the text labels empty for the caller to fill.
 */
#include "Ui_AboutDialog.h"

#include <QCoreApplication>
#include <QDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QPixmap>
#include <QVBoxLayout>

void Ui_AboutDialog::setupUi(QDialog* dialog) {
    dialog->setObjectName(QStringLiteral("AboutDialog"));
    dialog->resize(280, 200);
    dialog->setMinimumSize(280, 200);
    dialog->setMaximumSize(280, 200);
    // The selector goes by object name, so the grey applies to the dialog alone and not to its
    // child widgets; renaming the object would lose it.
    dialog->setStyleSheet(QStringLiteral("#AboutDialog{\nbackground-color: rgb(220, 220, 220);\n}"));

    back = new QLabel(dialog);
    back->setObjectName(QStringLiteral("back"));
    back->setGeometry(0, 0, 280, 200);

    // Created after back, so it is stacked above the picture. A margin of 12 pixels on each side
    // gives 280 - 24 = 256 by 200 - 24 = 176.
    layoutWidget = new QWidget(dialog);
    layoutWidget->setObjectName(QStringLiteral("layoutWidget"));
    layoutWidget->setGeometry(12, 12, 256, 176);
    verticalLayout = new QVBoxLayout(layoutWidget);
    verticalLayout->setObjectName(QStringLiteral("verticalLayout"));
    verticalLayout->setContentsMargins(0, 0, 0, 0);

    horizontalLayout = new QHBoxLayout();
    horizontalLayout->setObjectName(QStringLiteral("horizontalLayout"));
    label = new QLabel(layoutWidget);
    label->setObjectName(QStringLiteral("label"));
    label->setFixedSize(64, 64);
    label->setPixmap(QPixmap(QStringLiteral("app_logo.png")));
    label->setScaledContents(true);
    label->setAlignment(Qt::AlignCenter);
    horizontalLayout->addWidget(label);
    verticalLayout->addLayout(horizontalLayout);

    QFont nameFont;
    nameFont.setPointSize(13);
    nameFont.setBold(true);
    label_2 = new QLabel(layoutWidget);
    label_2->setObjectName(QStringLiteral("label_2"));
    label_2->setFont(nameFont);
    label_2->setAlignment(Qt::AlignCenter);
    verticalLayout->addWidget(label_2);

    QFont versionFont;
    versionFont.setPointSize(10);
    label_3 = new QLabel(layoutWidget);
    label_3->setObjectName(QStringLiteral("label_3"));
    label_3->setFont(versionFont);
    label_3->setAlignment(Qt::AlignCenter);
    verticalLayout->addWidget(label_3);

    label_4 = new QLabel(layoutWidget);
    label_4->setObjectName(QStringLiteral("label_4"));
    label_4->setAlignment(Qt::AlignCenter);
    label_4->setWordWrap(true);
    verticalLayout->addWidget(label_4);

    retranslateUi(dialog);
}

// Needs the widgets that setupUi creates. Calling it again empties label_2, label_3 and label_4,
// so their text has to be set anew.
void Ui_AboutDialog::retranslateUi(QDialog* dialog) {
    dialog->setWindowTitle(QCoreApplication::translate("AboutDialog", "About"));
    back->setText(QString());
    label->setText(QString());
    label_2->setText(QString());
    label_3->setText(QString());
    label_4->setText(QString());
}
