// Makers of the plain controls that the windows create in code, so every
// window names its controls the same way (tests and tools find them by
// their objectName).
#pragma once

#include <QString>

class QLabel;
class QPushButton;
class QWidget;

// A push button named `AName` on `AParent` with the caption `AText`.
QPushButton* MakeButton(const QString& AName, QWidget* AParent, const QString& AText = {});

// A label named `AName` on `AParent`. Given a text it is sized to it; without
// one it keeps the default size until its window lays it out.
QLabel* MakeLabel(const QString& AName, QWidget* AParent, const QString& AText = {});
