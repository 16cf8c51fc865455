/*
 * Creates a push button or label on `AParent`, which owns it as its Qt child, under a fixed
 * objectName. A label given text is also resized to fit that text.
 */
#include "widgets/VornCtrlUtils.h"

#include <QLabel>
#include <QPushButton>

QPushButton* MakeButton(const QString& AName, QWidget* AParent, const QString& AText) {
    auto* button = new QPushButton(AText, AParent);
    button->setObjectName(AName);
    return button;
}

QLabel* MakeLabel(const QString& AName, QWidget* AParent, const QString& AText) {
    auto* label = new QLabel(AText, AParent);
    label->setObjectName(AName);
    if (!AText.isEmpty())
        label->adjustSize();
    return label;
}
