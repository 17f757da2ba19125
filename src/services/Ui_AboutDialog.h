#pragma once

class QDialog;
class QHBoxLayout;
class QLabel;
class QVBoxLayout;
class QWidget;

// The about box's widgets: the background picture under a column of the logo, the name line,
// the version lines and the copyright text.
class Ui_AboutDialog {
public:
    QLabel* back = nullptr;
    QWidget* layoutWidget = nullptr;
    QVBoxLayout* verticalLayout = nullptr;
    QHBoxLayout* horizontalLayout = nullptr;
    QLabel* label = nullptr;
    QLabel* label_2 = nullptr;
    QLabel* label_3 = nullptr;
    QLabel* label_4 = nullptr;

    void setupUi(QDialog* dialog);
    void retranslateUi(QDialog* dialog);
};
