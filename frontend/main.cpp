/*
 * Runs the Qt application: applies the style sheet and shows the main form with the command-line
 * arguments after the program name.
 */
#include <QApplication>

#include "resources/VornStyle.h"
#include "run/MainFrm.h"

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    app.setStyleSheet(VornStyleSheet());
    TMainForm form({}, QApplication::arguments().mid(1));
    form.show();
    return QApplication::exec();
}
