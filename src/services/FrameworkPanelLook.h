#pragma once

class QLabel;
class QWidget;

// The look the framework's panels share: the picture "about.png" from the application folder's
// "Resources" (else "Resources/pics_oem") as window icon, and "Resources/libkRYNFramework/
// background.png" shown by the panel's background label. Missing pictures leave both empty.
void applyFrameworkPanelLook(QWidget& panel, QLabel& background);
