#include "CppImageWidget.h"

CppImageWidget::CppImageWidget(QQuickItem* parent) : QQuickPaintedItem(parent) {}

CppImageWidget::~CppImageWidget() = default;

void CppImageWidget::paint(QPainter*) {}

void CppImageWidget::setShot(const QString& shot) { shot_ = shot; }

void CppImageWidget::setAction(const QString& action) { action_ = action; }
