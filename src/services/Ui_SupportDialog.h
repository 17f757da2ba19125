#pragma once

class QDialog;
class QLabel;

// The support panel's widgets: the support text over the background picture.
class Ui_SupportDialog {
public:
    QLabel* label = nullptr;
    QLabel* back = nullptr;

    void setupUi(QDialog* dialog);
    void retranslateUi(QDialog* dialog);
};
