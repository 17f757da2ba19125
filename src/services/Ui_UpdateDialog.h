/*
 * Lays out the update dialog at fixed positions: a message area and a progress display in the
 * upper part, two options at the lower left and the button at the lower right. Message and
 * progress widgets occupy the same space and nothing here hides either, so the code using them has
 * to choose which to show. setupUi must run before the members are used, and it sets the texts
 * through retranslateUi.
 */
#pragma once

#include <QCheckBox>
#include <QCoreApplication>
#include <QDialog>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>

// The widgets of the update dialog on a fixed 400 by 200 box; texts in the context "UpdateDialog".
class Ui_UpdateDialog {
public:
    QLabel* back = nullptr;
    QLabel* label = nullptr;
    QPushButton* okButton = nullptr;
    QProgressBar* progressBar = nullptr;
    QLabel* progressLabel = nullptr;
    // The option for automatic searching; checkBox_2 is the one for the proxy configuration.
    QCheckBox* checkBox = nullptr;
    QCheckBox* checkBox_2 = nullptr;

    void setupUi(QDialog* dialog) {
        dialog->setObjectName(QStringLiteral("UpdateDialog"));
        dialog->setFixedSize(400, 200);
        dialog->setStyleSheet(
            QStringLiteral("#UpdateDialog{\nbackground-color: rgb(220, 220, 220);\n}"));

        back = new QLabel(dialog);
        back->setObjectName(QStringLiteral("back"));
        back->setGeometry(0, 0, 400, 200);
        back->setAlignment(Qt::AlignLeft | Qt::AlignTop);

        label = new QLabel(dialog);
        label->setObjectName(QStringLiteral("label"));
        label->setGeometry(20, 16, 360, 108);
        label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
        label->setIndent(0);
        label->setWordWrap(true);
        label->setFont(pointSized(label->font(), 10));

        progressLabel = new QLabel(dialog);
        progressLabel->setObjectName(QStringLiteral("progressLabel"));
        // Covers y 30 to 52, and the bar covers 60 to 80, both within the message label's 16 to
        // 124.
        progressLabel->setGeometry(20, 30, 360, 22);

        progressBar = new QProgressBar(dialog);
        progressBar->setObjectName(QStringLiteral("progressBar"));
        progressBar->setGeometry(20, 60, 360, 20);
        // A new QProgressBar is in a reset state below its minimum; 0 makes it an empty bar in the
        // default range of 0 to 100.
        progressBar->setValue(0);
        progressBar->setTextVisible(false);

        checkBox = new QCheckBox(dialog);
        checkBox->setObjectName(QStringLiteral("checkBox"));
        checkBox->setGeometry(20, 130, 270, 24);
        checkBox->setFont(pointSized(checkBox->font(), 12));

        checkBox_2 = new QCheckBox(dialog);
        checkBox_2->setObjectName(QStringLiteral("checkBox_2"));
        checkBox_2->setGeometry(20, 160, 270, 24);
        checkBox_2->setFont(pointSized(checkBox_2->font(), 12));

        okButton = new QPushButton(dialog);
        okButton->setObjectName(QStringLiteral("okButton"));
        // The options end at x = 290, so a button starting at 300 does not overlap them.
        okButton->setGeometry(300, 158, 80, 28);

        retranslateUi(dialog);
    }

    void retranslateUi(QDialog* dialog) {
        dialog->setWindowTitle(tr("Nach Updates suchen..."));
        okButton->setText(tr("Ok"));
        progressLabel->setText(tr("Suche nach Updates..."));
        checkBox->setText(tr("Automatisch nach Updates suchen"));
        checkBox_2->setText(tr("Proxy Server Konfiguration"));
    }

private:
    static QString tr(const char* text) { return QCoreApplication::translate("UpdateDialog", text); }

    // Works on a copy of the widget's own font, so family and style are kept and only the size
    // changes.
    static QFont pointSized(QFont font, int points) {
        font.setPointSize(points);
        return font;
    }
};
